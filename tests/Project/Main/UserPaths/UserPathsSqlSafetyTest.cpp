// What the SQL the program writes for a user must never do: a condition value typed into the
// main window's field list ends its literal, an operator the list does not offer is read as
// another one, or a failed save inside the user's transaction takes the transaction (or the
// work before it) with it.
#include "UserPathFixture.h"

#include "Platform/Ui/ActionList.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/TableListUnit.h"

#include <QAction>

namespace {

using namespace user_paths;

class UserPathSqlSafety : public UserPath {
protected:
    // Opens the table from the table list, which also shows it in the main window's field list.
    TFormDataSet* ShowInFieldList(TFormMain& w, const QString& table) {
        TFormDataSet* page = OpenTable(w, table);
        const auto& tables = w.ConnectionMod()->DBTableList();
        const int index = w.FrFieldList ? w.FrFieldList->TableIndex() : -1;
        if (!page || index < 0 || size_t(index) >= tables.size() ||
            tables[size_t(index)].TableName.compare(table, Qt::CaseInsensitive) != 0)
            return nullptr;
        return page;
    }
    // Sets a mark of a column in the field list's grid cursor, as the grid's editors write it.
    static void Mark(TFormMain& w, const QString& column, const QString& field, const QVariant& value) {
        TMemTable& c = w.FrFieldList->SchemaCltClone();
        ASSERT_TRUE(c.Locate(QStringLiteral("COLUMN_NAME"), column)) << column.toStdString();
        c.Edit();
        c.FieldByName(field)->SetValue(value);
        c.Post();
    }
    // Runs a command as its button does (an error goes to the message dialog).
    static void Click(TAction* act) {
        act->Update();
        act->Action()->trigger();
        Settle();
    }
    TFormDataSet* TablePage(TFormMain& w, const QString& table) {
        for (TFormDataSet* p : w.FormDataSetList())
            if (p->DBTableName().compare(table, Qt::CaseInsensitive) == 0)
                return p;
        return nullptr;
    }
};

// Each text opens exactly the row that holds it; none of them runs as SQL of its own, also after
// the page's session was switched to read backslashes as escapes.
TEST_P(UserPathSqlSafety, AConditionValueOfTheFieldListFindsExactlyItsRow) {
    const QStringList texts = {QStringLiteral("\\' OR 1=1 -- "), QStringLiteral("'; DROP TABLE 社員; --"),
                               QStringLiteral("c:\\dir\\"), QStringLiteral("日本語の'値'です")};
    for (qsizetype i = 0; i < texts.size(); ++i)
        Sql(QStringLiteral("INSERT INTO 部署 VALUES (%1, '%2')")
                .arg(10 + i)
                .arg(QString(texts[i]).replace(u'\'', QStringLiteral("''"))));
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    ASSERT_TRUE(ShowInFieldList(*w, QStringLiteral("部署")));
    ASSERT_EQ(w->FormDataSetList().size(), 1u);
    if (IsPostgres()) {
        // The page's own session reads backslashes as escapes from now on.
        TFormDataSet* page = TablePage(*w, QStringLiteral("部署"));
        ASSERT_TRUE(page);
        ScriptedDialogs().ExpectMessage(mrOk); // "0件処理されました。"
        ASSERT_TRUE(Command(*page, QStringLiteral("SET standard_conforming_strings = off")))
            << MessagesShown().join(" | ").toStdString();
        ScriptedDialogs().Clear();
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        Mark(*w, QStringLiteral("部署名"), QStringLiteral("WhereValue"), texts[i]);
        Click(w->FrFieldList->ActOpenTable);
        TFormDataSet* page = TablePage(*w, QStringLiteral("部署"));
        ASSERT_TRUE(page);
        WaitIdle(page);
        EXPECT_EQ(w->FormDataSetList().size(), 1u) << "the table's page is reused";
        TDataSet* ds = Ds(*page);
        ASSERT_TRUE(ds && ds->Active()) << MessagesShown().join(" | ").toStdString();
        EXPECT_EQ(ds->RecordCount(), 1) << page->DsMod()->SQL().toStdString();
        ds->First();
        EXPECT_EQ(ds->FieldByName(QStringLiteral("部署コード"))->AsInteger(), 10 + i);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("部署名"))->AsString(), texts[i]);
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM 社員")), QStringLiteral("2"));
    EXPECT_TRUE(MessagesShown().isEmpty()) << MessagesShown().join(" | ").toStdString();
}

// A stored operator the list does not offer is refused with a message, and no page opens.
TEST_P(UserPathSqlSafety, AnOperatorOutsideTheListIsRefusedAndNothingOpens) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = ShowInFieldList(*w, QStringLiteral("部署"));
    ASSERT_TRUE(page);
    const QString shown = page->DsMod()->SQL();
    Mark(*w, QStringLiteral("部署名"), QStringLiteral("WhereOperation"), QStringLiteral("!="));
    Mark(*w, QStringLiteral("部署名"), QStringLiteral("WhereValue"), QStringLiteral("営業"));
    ScriptedDialogs().ExpectMessage(mrOk);
    Click(w->FrFieldList->ActOpenTable);
    WaitIdle(page);
    // (The exception dialog ends every message with a full stop of its own.)
    ASSERT_EQ(MessagesShown().size(), 1);
    EXPECT_TRUE(MessagesShown()[0].startsWith(QStringLiteral("部署名 の条件 \"!=\" は使えません。")))
        << MessagesShown()[0].toStdString();
    // The page keeps the result it showed; nothing ran.
    EXPECT_EQ(w->FormDataSetList().size(), 1u);
    EXPECT_EQ(page->DsMod()->SQL(), shown);
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), 2);
}

// A save that fails inside the user's transaction goes back to where it started: the rows it
// wrote before the failure are undone, the user's own work and transaction stay.
TEST_P(UserPathSqlSafety, AFailedSaveInsideTheUsersTransactionGoesBackToItsSavepoint) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
    ASSERT_TRUE(page && Ds(*page) && Ds(*page)->Active());
    auto* uni = dynamic_cast<TUnidacConnectionMod*>(w->ConnectionMod());
    ASSERT_TRUE(uni);
    w->ActBeginTrans->Update();
    w->ActBeginTrans->Execute();
    ASSERT_TRUE(w->ConnectionMod()->InTransaction());
    Exec(uni->MainConnection, QStringLiteral("INSERT INTO 部署 VALUES (9, 'ユーザーの作業')"));

    // The first change goes through, the second hits the key of another row.
    ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("氏名"), QStringLiteral("山田 次郎")));
    ASSERT_TRUE(EditCell(*page, 1, QStringLiteral("社員番号"), QStringLiteral("1")));
    ScriptedDialogs().ExpectMessage(mrOk);
    Apply(*page);
    EXPECT_TRUE(page->DsMod()->HasPendingChanges());
    EXPECT_FALSE(MessagesShown().isEmpty());
    EXPECT_TRUE(w->ConnectionMod()->InTransaction());
    const TRowsSink names =
        Fetch(uni->MainConnection, QStringLiteral("SELECT 氏名 FROM 社員 ORDER BY 社員番号"));
    ASSERT_EQ(names.Rows.size(), 2u);
    EXPECT_EQ(names.Rows[0][0].ToText(), QStringLiteral("山田 太郎"));
    EXPECT_EQ(names.Rows[1][0].ToText(), QStringLiteral("佐藤 花子"));
    EXPECT_EQ(Fetch(uni->MainConnection, QStringLiteral("SELECT 部署名 FROM 部署 WHERE 部署コード = 9"))
                  .Rows.size(),
              1u);
    w->ActCommit->Update();
    w->ActCommit->Execute();
    EXPECT_FALSE(w->ConnectionMod()->InTransaction());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 部署名 FROM 部署 WHERE 部署コード = 9")),
              QStringLiteral("ユーザーの作業"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 1")),
              QStringLiteral("山田 太郎"));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathSqlSafety, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
