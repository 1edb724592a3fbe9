// What a user reaches of the editor's "SQL生成" sub-menu on a table page: the INSERT texts of
// every row, of the selected rows and of the current row, and the UPDATE of the current row, put
// on the clipboard and run back on the same engine, store and find exactly the page's rows.
#include "UserPathFixture.h"

#include "Platform/Grid/GridBandedView.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QClipboard>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace user_paths {
namespace {

class GenerateSqlUserPath : public UserPath {
protected:
    // The table of the page, with values that a careless literal would change.
    void MakeTable(const QString& name) {
        const bool pg = IsPostgres();
        Sql(QStringLiteral("CREATE TABLE %1 (番号 BIGINT NOT NULL PRIMARY KEY, 文字 TEXT, 画像 %2, 実数 %3)")
                .arg(name, pg ? "BYTEA" : "BLOB", pg ? "DOUBLE PRECISION" : "REAL"));
    }
    void FillTable() {
        MakeTable(QStringLiteral("生成表"));
        const QString bytes = IsPostgres() ? QStringLiteral("decode('00FF275C0A0D', 'hex')")
                                           : QStringLiteral("X'00FF275C0A0D'");
        Sql(QStringLiteral(
                "INSERT INTO 生成表 VALUES (9223372036854775807, 'O''Neil \"x\"\n2行目  ', %1, "
                "0.30000000000000004), (-9223372036854775808, '日本語: C:\\dir\\ '';--', NULL, NULL),"
                " (0, NULL, %1, -1e-300)")
                .arg(bytes));
    }
    // Runs a generation command of the page's editor; answers the clipboard's text.
    QString Generate(TFormDataSet& page, TAction* act) {
        QApplication::clipboard()->clear();
        const size_t before = ScriptedDialogs().Shown().size();
        ScriptedDialogs().ExpectMessage(mrOk);
        EXPECT_TRUE(Run(page, act));
        EXPECT_EQ(ScriptedDialogs().Shown().size(), before + 1);
        if (ScriptedDialogs().Shown().size() > before) {
            EXPECT_EQ(ScriptedDialogs().Shown().back().Text, "クリップボードに貼り付けました。");
        }
        return QApplication::clipboard()->text();
    }
    // Each statement of a list ("...;" lines) on a connection of the test's own.
    void RunStatements(const QString& text) {
        for (QString sql : text.split(QStringLiteral(";\r\n"), Qt::SkipEmptyParts))
            Sql(sql);
    }
    void ExpectSameRows(const QString& table, const QString& copy, size_t count) {
        const TRowsSink src = Rows(QStringLiteral("SELECT * FROM %1 ORDER BY 番号").arg(table));
        const TRowsSink dst = Rows(QStringLiteral("SELECT * FROM %1 ORDER BY 番号").arg(copy));
        ASSERT_EQ(dst.Rows.size(), count);
        for (size_t r = 0; r < dst.Rows.size(); ++r) {
            size_t s = 0;
            while (s < src.Rows.size() && src.Rows[s][0].ToText() != dst.Rows[r][0].ToText())
                ++s;
            ASSERT_LT(s, src.Rows.size()) << dst.Rows[r][0].ToText().toStdString();
            for (size_t c = 0; c < src.Rows[s].size(); ++c) {
                EXPECT_EQ(dst.Rows[r][c].IsNull(), src.Rows[s][c].IsNull()) << r << "/" << c;
                EXPECT_EQ(dst.Rows[r][c].ToText(), src.Rows[s][c].ToText()) << r << "/" << c;
            }
        }
    }
    // The page's table moves aside as the original, and an empty table of the same name takes
    // its place, so that the generated statements (which name the page's table) fill a copy.
    void MoveAside() {
        Sql(QStringLiteral("ALTER TABLE 生成表 RENAME TO 生成表元"));
        MakeTable(QStringLiteral("生成表"));
    }
};

TEST_P(GenerateSqlUserPath, TheSubMenusAreReachableAndFollowTheResult) {
    FillTable();
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* sqlPage = NewSqlPage(*w);
    ASSERT_NE(sqlPage, nullptr);
    TFrameSql* fr = sqlPage->FrSql;
    // Without a result the statements cannot be made; the class holder stays available.
    fr->ActionList1->UpdateActions();
    EXPECT_FALSE(fr->ActCreateInsertSqlAllValue->Enabled());
    EXPECT_FALSE(fr->ActCreateSql->Enabled());
    EXPECT_FALSE(fr->PopCreateSql->menuAction()->isEnabled());
    EXPECT_TRUE(fr->ActCreateClass->Enabled());
    EXPECT_TRUE(fr->ActCreateClassCS->Enabled());
    QMenu context;
    ASSERT_TRUE(fr->FillEditorContextMenu(context));
    EXPECT_TRUE(context.actions().contains(fr->PopCreateSql->menuAction()));
    EXPECT_TRUE(context.actions().contains(fr->PopCreateClass->menuAction()));
    EXPECT_TRUE(fr->ToolBar1->findChild<QToolButton*>("BtnCreateSql"));
    EXPECT_TRUE(fr->PopCreateSql->actions().contains(fr->ActCreateUpdateSqlOnValue->Action()));
    EXPECT_TRUE(fr->PopCreateClass->actions().contains(fr->ActCreateClassCS->Action()));

    ASSERT_TRUE(Select(*sqlPage, QStringLiteral("SELECT 番号, 文字 FROM 生成表 ORDER BY 番号")));
    fr->ActionList1->UpdateActions();
    EXPECT_TRUE(fr->ActCreateInsertSqlAllValue->Enabled());
    EXPECT_TRUE(fr->PopCreateSql->menuAction()->isEnabled());
    SaveScreenshot(w, QStringLiteral("generate_sql_window"));
    fr->PopCreateSql->adjustSize();
    SaveScreenshot(fr->PopCreateSql, QStringLiteral("generate_sql_menu"));
    // An SQL page names no table: the statements and the class say "テーブル名".
    const QString insert = Generate(*sqlPage, fr->ActCreateInsertSql);
    EXPECT_TRUE(insert.contains(QStringLiteral("テーブル名"))) << insert.toStdString();
    EXPECT_TRUE(insert.contains(QStringLiteral(":番号"))) << insert.toStdString();
    const QString cls = Generate(*sqlPage, fr->ActCreateClassCS);
    EXPECT_TRUE(cls.contains(QStringLiteral("テーブル名"))) << cls.toStdString();
    EXPECT_TRUE(cls.contains(QStringLiteral("番号"))) << cls.toStdString();
}

TEST_P(GenerateSqlUserPath, ReadOnlyFieldsAreLeftOutOnlyWhenTheUserSaysSo) {
    FillTable();
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    // A computed column has no base column to write to: the result holds it read-only.
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 番号, 番号 / 2 AS 計算 FROM 生成表 ORDER BY 番号")));
    TField* computed = Ds(*page) ? Ds(*page)->FieldByName(QStringLiteral("計算")) : nullptr;
    ASSERT_NE(computed, nullptr);
    ASSERT_TRUE(computed->ReadOnly());
    for (const int answer : {int(mrYes), int(mrNo)}) {
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(answer);
        ScriptedDialogs().ExpectMessage(mrOk);
        QApplication::clipboard()->clear();
        ASSERT_TRUE(Run(*page, page->FrSql->ActCreateInsertSql));
        ASSERT_EQ(MessagesShown(), (QStringList{QStringLiteral("ReadOnlyのフィールドを除外してよいですか？"),
                                                QStringLiteral("クリップボードに貼り付けました。")}));
        const QString text = QApplication::clipboard()->text();
        EXPECT_TRUE(text.contains(QStringLiteral("番号"))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("計算")), answer == mrNo) << text.toStdString();
    }
}

TEST_P(GenerateSqlUserPath, InsertsOfAllRowsStoreTheSameRows) {
    FillTable();
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("生成表"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    const QString text = Generate(*page, page->FrSql->ActCreateInsertSqlAllValue);
    EXPECT_EQ(text.count(QStringLiteral(";\r\n")), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("生成表"))) << text.toStdString();
    MoveAside();
    RunStatements(text);
    ExpectSameRows(QStringLiteral("生成表元"), QStringLiteral("生成表"), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 文字 FROM 生成表 WHERE 番号 = 9223372036854775807")),
              "O'Neil \"x\"\n2行目  ");
}

TEST_P(GenerateSqlUserPath, InsertsOfTheSelectedRowsOrOfTheCurrentRowStoreThoseRows) {
    FillTable();
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("生成表"));
    ASSERT_NE(page, nullptr);
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    ASSERT_NE(page->FrDBGrid->cxGTVSpeed, nullptr);

    // Nothing selected: one INSERT of the current row, over several lines.
    page->FrDBGrid->cxGTVSpeed->Selection().Clear();
    const QString current = ds->FieldByName(QStringLiteral("番号"))->AsString();
    const QString one = Generate(*page, page->FrSql->ActCreateInsertSqlOneValue);
    EXPECT_FALSE(one.contains(u';')) << one.toStdString();
    EXPECT_GT(one.count(QStringLiteral("\r\n")), 2) << one.toStdString();

    // Two rows selected: one line each.
    page->FrDBGrid->cxGTVSpeed->Selection().SelectRow(0);
    page->FrDBGrid->cxGTVSpeed->Selection().SelectRow(2);
    const QString two = Generate(*page, page->FrSql->ActCreateInsertSqlOneValue);
    EXPECT_EQ(two.count(QStringLiteral(";\r\n")), 2) << two.toStdString();

    MoveAside();
    Sql(one);
    ExpectSameRows(QStringLiteral("生成表元"), QStringLiteral("生成表"), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 番号 FROM 生成表")), current);
    Sql(QStringLiteral("DELETE FROM 生成表"));
    RunStatements(two);
    ExpectSameRows(QStringLiteral("生成表元"), QStringLiteral("生成表"), 2);
}

TEST_P(GenerateSqlUserPath, TheUpdateOfTheCurrentRowFindsExactlyThatRow) {
    FillTable();
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("生成表"));
    ASSERT_NE(page, nullptr);
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    const QString withParams = Generate(*page, page->FrSql->ActCreateUpdateSql);
    EXPECT_TRUE(withParams.contains(QStringLiteral(":番号_W"))) << withParams.toStdString();
    QStringList updates;
    for (ds->First(); !ds->Eof(); ds->Next())
        updates << Generate(*page, page->FrSql->ActCreateUpdateSqlOnValue);
    ASSERT_EQ(updates.size(), 3);
    // Each one, run as a command of an SQL page, changes its one row.
    TFormDataSet* sqlPage = NewSqlPage(*w);
    ASSERT_NE(sqlPage, nullptr);
    for (const QString& update : updates) {
        ScriptedDialogs().ExpectMessage(mrOk);
        ASSERT_TRUE(Command(*sqlPage, update)) << update.toStdString();
        EXPECT_EQ(ScriptedDialogs().Shown().back().Text, "1件処理されました。") << update.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(All, GenerateSqlUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
} // namespace user_paths
