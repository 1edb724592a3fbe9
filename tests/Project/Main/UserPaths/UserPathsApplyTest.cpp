// Edits posted from a result page ("保存") reach the database exactly as the grid shows them: a
// column the apply cannot write (a joined table's, one chosen twice, an expression) is read-only
// in the grid and in the record view before the user types, and the base table's own columns are
// written with its key. Checked on a connection of the test's own.
#include "UserPathFixture.h"

#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridEditors.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

using namespace user_paths;

class UserPathApply : public UserPath {
protected:
    // What a user gets on the record view's line of the field (current row): its in-place editor,
    // or nullptr when the line cannot be edited.
    static TGridInplaceEditor* RecordEditor(TFormDataSet& page, const QString& field) {
        TGridCardView* card = page.FrValueList ? page.FrValueList->cxDBCValue : nullptr;
        if (!card)
            return nullptr;
        card->HideEditor(false);
        for (int c = 0; c < card->Columns().ColumnCount(); ++c)
            if (card->Columns().Column(c).FieldName.compare(field, Qt::CaseInsensitive) == 0) {
                if (card->FocusedRow() < 0)
                    card->SetFocusedRow(0);
                card->SetFocusedColumn(c);
                card->ShowEditor();
                return card->Editor();
            }
        return nullptr;
    }
    // Types the text into the record view's line of the field and confirms it with Enter.
    static bool TypeInRecordView(TFormDataSet& page, const QString& field, const QString& text) {
        TGridInplaceEditor* editor = RecordEditor(page, field);
        QLineEdit* line = editor ? editor->findChild<QLineEdit*>() : nullptr;
        if (!line)
            return false;
        line->selectAll();
        // A key press that carries the text, as an input method delivers Japanese.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(line, &key);
        page.FrValueList->cxDBCValue->HideEditor(true);
        Settle();
        return true;
    }
    // The grid's text of the fields, row by row ("a|b|c").
    static QStringList GridRows(TFormDataSet& page, const QStringList& fields) {
        QStringList rows;
        TDataSetModel* m = Model(page);
        for (int r = 0; m && r < m->rowCount(); ++r) {
            QStringList cells;
            for (const QString& f : fields) {
                const int c = Column(page, f);
                cells << (c < 0 ? QStringLiteral("<no column>")
                                : m->index(r, c).data(Qt::DisplayRole).toString());
            }
            rows << cells.join(u'|');
        }
        return rows;
    }
    // The same statement's rows as the database holds them now.
    QStringList DbRows(const QString& sql) {
        QStringList rows;
        for (const auto& row : Rows(sql).Rows) {
            QStringList cells;
            for (const TUniValue& v : row)
                cells << (v.IsNull() ? QString() : v.ToText());
            rows << cells.join(u'|');
        }
        return rows;
    }
};

struct TApplyCase {
    const char* Name;
    const char* Sql;
    QString Locked;          // the column that cannot be written
    QStringList LockedShown; // what the grid shows in it, as fetched
    bool ByRecordView;       // the edit is typed into the record view, else into the grid
};

std::vector<TApplyCase> ApplyCases() {
    return {
        {"JoinedTable",
         "SELECT s.社員番号, s.氏名, b.部署名 FROM 社員 s JOIN 部署 b ON b.部署コード = s.部署コード "
         "ORDER BY s.社員番号",
         "部署名",
         {"営業", "開発"},
         false},
        {"RepeatedColumn",
         "SELECT 社員番号, 氏名, 氏名 AS 氏名2 FROM 社員 ORDER BY 社員番号",
         "氏名2",
         {"山田 太郎", "佐藤 花子"},
         true},
        {"Expression",
         "SELECT 社員番号, 氏名, 部署コード + 10 AS 次コード FROM 社員 ORDER BY 社員番号",
         "次コード",
         {"11", "12"},
         false},
    };
}

TEST_P(UserPathApply, AColumnTheApplyCannotWriteIsReadOnlyAndTheRestIsSaved) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    for (const TApplyCase& c : ApplyCases()) {
        SCOPED_TRACE(c.Name);
        Sql("UPDATE 社員 SET 氏名 = '佐藤 花子' WHERE 社員番号 = 2");
        TFormDataSet* page = NewSqlPage(*w);
        ASSERT_NE(page, nullptr);
        const QString sql = QString::fromUtf8(c.Sql);
        ASSERT_TRUE(Select(*page, sql));
        TDataSet* ds = Ds(*page);
        ASSERT_TRUE(ds && ds->Active());
        ASSERT_EQ(ds->RecordCount(), 2);
        ASSERT_TRUE(ds->Locate(QStringLiteral("社員番号"), 2));
        Settle();

        // Neither the grid nor the record view takes typing in the column it cannot write.
        EXPECT_FALSE(EditCell(*page, 1, c.Locked, QStringLiteral("書けない")));
        EXPECT_EQ(RecordEditor(*page, c.Locked), nullptr);
        EXPECT_EQ(ds->ChangeCount(), 0);
        // The base table's own column takes it, in the grid and in the record view alike.
        EXPECT_NE(RecordEditor(*page, QStringLiteral("氏名")), nullptr);
        page->FrValueList->cxDBCValue->HideEditor(false);
        if (c.ByRecordView)
            ASSERT_TRUE(TypeInRecordView(*page, QStringLiteral("氏名"), QStringLiteral("佐藤 次郎")));
        else
            ASSERT_TRUE(EditCell(*page, 1, QStringLiteral("氏名"), QStringLiteral("佐藤 次郎")));

        ScriptedDialogs().Clear();
        Apply(*page);
        EXPECT_EQ(MessagesShown(), QStringList());
        EXPECT_EQ(ds->ChangeCount(), 0);
        EXPECT_EQ(DbRows("SELECT 社員番号, 氏名, 部署コード FROM 社員 ORDER BY 社員番号"),
                  (QStringList{"1|山田 太郎|1", "2|佐藤 次郎|2"}));
        EXPECT_EQ(DbRows("SELECT 部署コード, 部署名 FROM 部署 ORDER BY 部署コード"),
                  (QStringList{"1|営業", "2|開発"}));
        // What the grid shows in the base table's columns is what the table holds; the locked
        // column still shows what was fetched.
        EXPECT_EQ(GridRows(*page, {QStringLiteral("社員番号"), QStringLiteral("氏名")}),
                  DbRows("SELECT 社員番号, 氏名 FROM 社員 ORDER BY 社員番号"));
        EXPECT_EQ(GridRows(*page, {c.Locked}), c.LockedShown);
    }
}

// The table page's result is its table: every column stays writable and its edits are saved.
TEST_P(UserPathApply, ATablePageKeepsEveryColumnWritable) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
    ASSERT_NE(page, nullptr);
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    for (TField* f : ds->Fields()) {
        if (!f->Calculated()) {
            EXPECT_FALSE(f->ReadOnly()) << f->FieldName().toStdString();
        }
    }
    ASSERT_TRUE(ds->Locate(QStringLiteral("社員番号"), 1));
    Settle();
    ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("部署コード"), QStringLiteral("2")));
    ASSERT_TRUE(TypeInRecordView(*page, QStringLiteral("氏名"), QStringLiteral("山田 一郎")));
    Apply(*page);
    EXPECT_EQ(MessagesShown(), QStringList());
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_EQ(DbRows("SELECT 社員番号, 氏名, 部署コード FROM 社員 ORDER BY 社員番号"),
              (QStringList{"1|山田 一郎|2", "2|佐藤 花子|2"}));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathApply, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
