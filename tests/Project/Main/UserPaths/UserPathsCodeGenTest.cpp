// What a user reaches of code generation through the real main window: the editor's "ｺｰﾄﾞ生成"
// opens the application's code window on the editor's lines, and INSERT statements generated
// with the values of a page's result, run with the editor's "コマンド実行", store the same rows.
#include "UserPathFixture.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/workspace/SqlCreateUnit.h"
#include "Project/Main/workspace/editor/FormCode.h"
#include "tests/support/QtPrint.h"

#include <QComboBox>
#include <QToolBar>

namespace user_paths {
namespace {

class CodeGenUserPath : public UserPath {
protected:
    // The code window is reached through a static accessor and outlives the test body, so it is
    // deleted here, before the base class tears down the rest; otherwise the next test would find
    // it open.
    void TearDown() override {
        delete TFormCode::Existing();
        UserPath::TearDown();
    }
};

TEST_P(CodeGenUserPath, TheEditorsCodeCommandOpensTheCodeWindowOnItsLines) {
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    // Three lines, the last with quotes of its own: the template wraps each line as it stands,
    // without doubling them.
    Type(*page, QStringLiteral("SELECT 氏名\r\n  FROM 社員\r\n WHERE 名 = 'O''Neil'"));
    ASSERT_NE(page->FrSql->ActCodeCreate, nullptr);
    EXPECT_TRUE(page->FrSql->ToolBar1->actions().contains(page->FrSql->ActCodeCreate->Action()));
    ASSERT_TRUE(Run(*page, page->FrSql->ActCodeCreate));
    TFormCode* form = TFormCode::Existing();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->CmbBoxTemplateName->currentText(), "Delphi");
    EXPECT_EQ(form->CodeLines(),
              (QStringList{"Add('SELECT 氏名');", "Add('  FROM 社員');", "Add(' WHERE 名 = 'O''Neil'');"}));
    // Takes the Add('...'); wrapping off again, which must give back the typed lines, indents and
    // quotes included.
    form->ActCodeDelete->Execute();
    EXPECT_EQ(form->CodeLines(), (QStringList{"SELECT 氏名", "  FROM 社員", " WHERE 名 = 'O''Neil'"}));

    // A second run replaces the source of the same window.
    Type(*page, QStringLiteral("DELETE FROM 社員"));
    ASSERT_TRUE(Run(*page, page->FrSql->ActCodeCreate));
    EXPECT_EQ(TFormCode::Existing(), form);
    EXPECT_EQ(form->MotoList(), QStringList{"DELETE FROM 社員"});
    EXPECT_EQ(form->CodeLines(), QStringList{"Add('DELETE FROM 社員');"});
}

TEST_P(CodeGenUserPath, InsertsGeneratedFromAPagesRowsStoreTheSameRows) {
    const bool pg = IsPostgres();
    // Two tables of the same shape: the first is the source, the second receives the generated
    // statements.
    for (const char* name : {"値表", "値表2"})
        Sql(QStringLiteral("CREATE TABLE %1 (番号 BIGINT NOT NULL PRIMARY KEY, 文字 TEXT, 画像 %2, 実数 %3)")
                .arg(QString::fromUtf8(name), pg ? "BYTEA" : "BLOB", pg ? "DOUBLE PRECISION" : "REAL"));
    // The same five bytes, written as each engine's own literal.
    const QString bytes =
        pg ? QStringLiteral("decode('00FF275C0A', 'hex')") : QStringLiteral("X'00FF275C0A'");
    // Values that are easily damaged on the way through SQL text: both ends of the 64-bit range, a
    // quote, a line break, trailing spaces, a backslash right before the closing quote, NULLs, and
    // a double that needs 17 digits. The one arg() fills both %1.
    Sql(QStringLiteral(
            "INSERT INTO 値表 VALUES (9223372036854775807, 'O''Neil \"x\"\n2行目  ', %1, 0.30000000000000004),"
            " (-9223372036854775808, '日本語: C:\\dir\\', NULL, NULL), (0, NULL, %1, -1e-300)")
            .arg(bytes));

    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT * FROM 値表 ORDER BY 番号")));
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    ASSERT_EQ(ds->RecordCount(), 3);
    const TSqlCreateStyle style = SqlCreateStyleOf(w->ConnectionMod());
    QStringList inserts;
    // The controls do not follow the cursor while it walks the rows. All statements are collected
    // before the first one runs, because they run on the same page that shows this result.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next())
        inserts << MakeInsertSql(*ds, QStringLiteral("値表2"), false, false, false, true, true, style);
    ds->EnableControls();
    // Each statement inserts its one row, and the command says so.
    for (const QString& sql : inserts) {
        // Each run shows one message, so one answer is queued per statement.
        ScriptedDialogs().ExpectMessage(mrOk);
        ASSERT_TRUE(Command(*page, sql)) << sql.toStdString();
    }
    EXPECT_EQ(MessagesShown(), QStringList(3, QStringLiteral("1件処理されました。")));

    const TRowsSink src = Rows(QStringLiteral("SELECT * FROM 値表 ORDER BY 番号"));
    const TRowsSink dst = Rows(QStringLiteral("SELECT * FROM 値表2 ORDER BY 番号"));
    // Stops here on a wrong count, since the loop below indexes dst by the rows of src.
    ASSERT_EQ(dst.Rows.size(), 3u);
    for (size_t r = 0; r < src.Rows.size(); ++r)
        for (size_t c = 0; c < src.Rows[r].size(); ++c) {
            // NULL is compared apart from the text, so that a NULL cannot pass for a value whose
            // text looks the same.
            EXPECT_EQ(dst.Rows[r][c].IsNull(), src.Rows[r][c].IsNull()) << r << "/" << c;
            EXPECT_EQ(dst.Rows[r][c].ToText(), src.Rows[r][c].ToText()) << r << "/" << c;
        }
    // Fixed values as well, since a fault that changed both tables' values alike would pass the
    // comparison above. Ordered by 番号, row 0 is the smallest number and row 2 the largest.
    EXPECT_EQ(dst.Rows[2][0].ToText(), "9223372036854775807");
    EXPECT_EQ(dst.Rows[2][1].ToText(), "O'Neil \"x\"\n2行目  ");
    EXPECT_EQ(dst.Rows[0][1].ToText(), "日本語: C:\\dir\\");
}

INSTANTIATE_TEST_SUITE_P(All, CodeGenUserPath, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
} // namespace user_paths
