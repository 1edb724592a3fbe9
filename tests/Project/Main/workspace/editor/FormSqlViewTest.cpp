// The SQL viewer: tabs by name, storing and loading each tab's text on a switch, closing tabs,
// formatting the selection or the whole text, saving in a chosen encoding.
#include "Project/Main/workspace/editor/FormSqlViewUnit.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/Encoding.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Collects the captions in tab order, so one comparison checks the number, names and order of the
// tabs.
QStringList Captions(const TFormSqlView& v) {
    QStringList l;
    for (int i = 0; i < v.TabCount(); ++i)
        l << v.TabCaption(i);
    return l;
}

// A known name selects its tab and replaces the text there: the third call goes back to tab 0 and
// adds nothing.
TEST(FormSqlViewTest, AddingTheSameNameTwiceKeepsOneTabWithTheSecondText) {
    TFormSqlView v;
    v.AddSql(QStringLiteral("V1"), QStringLiteral("SELECT 1"));
    v.AddSql(QStringLiteral("V2"), QStringLiteral("SELECT 2"));
    v.AddSql(QStringLiteral("V1"), QStringLiteral("SELECT 3"));
    EXPECT_EQ(Captions(v), (QStringList{"V1", "V2"}));
    EXPECT_EQ(v.TabIndex(), 0);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("SELECT 3"));
    // The other tab kept its own text through the switches.
    v.SelectTab(1);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("SELECT 2"));
    v.SelectTab(0);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("SELECT 3"));
}

TEST(FormSqlViewTest, AnEmptyNameIsNumberedAfterTheTabCount) {
    TFormSqlView v;
    v.AddSql(QStringLiteral("A"), QStringLiteral("x"));
    v.AddSql(QStringLiteral("B"), QStringLiteral("y"));
    v.AddSql(QString(), QStringLiteral("z"));
    // The number is the count including the new tab: two tabs are there, so the third becomes
    // SQL3.
    EXPECT_EQ(Captions(v), (QStringList{"A", "B", "SQL3"}));
}

// Typing changes only the editor. The text reaches the tab's stored entry when another tab takes
// over, here through AddSql.
TEST(FormSqlViewTest, AnEditKeptInOneTabSurvivesASwitch) {
    TFormSqlView v;
    v.AddSql(QStringLiteral("A"), QStringLiteral("SELECT a"));
    v.Editor1->SetText(QStringLiteral("SELECT a2\nFROM t"));
    v.AddSql(QStringLiteral("B"), QStringLiteral("SELECT b"));
    v.SelectTab(0);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("SELECT a2\nFROM t"));
    // The store holds the text as a list of lines without their breaks, so one line feed gives two
    // entries.
    EXPECT_EQ(v.SqlList()[0]->SQL, (QStringList{"SELECT a2", "FROM t"}));
}

// With B deleted from A, B, C the index stays 1 and now means C. Deleting C leaves no tab at 1, so
// the index drops to 0.
TEST(FormSqlViewTest, ClosingTabsSelectsTheOneInItsPlaceAndTheLastHidesTheTabs) {
    TFormSqlView v;
    v.AddSql(QStringLiteral("A"), QStringLiteral("a"));
    v.AddSql(QStringLiteral("B"), QStringLiteral("b"));
    v.AddSql(QStringLiteral("C"), QStringLiteral("c"));
    v.SelectTab(1);
    // The enabled states are worked out in UpdateActions(), so it is called before each check of
    // Enabled().
    v.ActionList1->UpdateActions();
    ASSERT_TRUE(v.ActSQLTabDelete->Enabled());
    v.ActSQLTabDelete->Execute();
    EXPECT_EQ(Captions(v), (QStringList{"A", "C"}));
    EXPECT_EQ(v.TabIndex(), 1);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("c"));
    ASSERT_EQ(v.SqlList().size(), 2u);
    // The last tab: the one before it becomes current.
    v.ActSQLTabDelete->Execute();
    EXPECT_EQ(v.TabIndex(), 0);
    EXPECT_EQ(v.Editor1->Text(), QStringLiteral("a"));
    v.ActSQLTabDelete->Execute();
    EXPECT_EQ(v.TabCount(), 0);
    EXPECT_TRUE(v.SqlList().empty());
    // The editor is shared by the tabs, so closing the last one has to clear it as well.
    EXPECT_TRUE(v.Editor1->Text().isEmpty());
    EXPECT_TRUE(v.PnlTab->isHidden());
    v.ActionList1->UpdateActions();
    EXPECT_FALSE(v.ActSQLTabDelete->Enabled());
    EXPECT_FALSE(v.ActFileSave->Enabled());
    EXPECT_FALSE(v.ActSQLSlice->Enabled());
}

TEST(FormSqlViewTest, FormattingASelectionKeepsTheTextAroundIt) {
    TFormSqlView v;
    const QString head = QStringLiteral("-- before\n");
    const QString tail = QStringLiteral("\n-- after");
    const QString sql = QStringLiteral("select a, b from t where a = 1");
    v.AddSql(QStringLiteral("V"), head + sql + tail);
    // The arguments are start and length: the head takes 10 characters with its line feed, and the
    // statement is the next 30.
    v.Editor1->SetSelection(int(head.size()), int(sql.size()));
    v.ActionList1->UpdateActions();
    ASSERT_TRUE(v.ActSQLSlice->Enabled());
    v.ActSQLSlice->Execute();
    const QString text = v.Editor1->Text();
    EXPECT_TRUE(text.startsWith(head)) << text;
    EXPECT_TRUE(text.endsWith(tail)) << text;
    // Text left untouched would pass the two checks above; this one shows that the formatter did
    // change it.
    EXPECT_NE(text, head + sql + tail);
    EXPECT_TRUE(text.contains(QStringLiteral("SELECT"))) << text;
}

TEST(FormSqlViewTest, SavingWritesTheEditorTextInTheChosenEncoding) {
    QTemporaryDir dir;
    TFormSqlView v;
    v.AddSql(QStringLiteral("ビュー1"), QStringLiteral("SELECT '日本語'"));
    QString proposed;
    const QString path = dir.filePath(QStringLiteral("out.sql"));
    // Stands in for the file dialog. The name arrives holding the proposal, which is the tab
    // caption, and leaves holding the path to write; returning true lets the save go on.
    v.OnChooseSaveFile = [&](QString& fileName, TEncoding& encoding) {
        proposed = fileName;
        fileName = path;
        encoding = TEncoding::UTF8();
        return true;
    };
    v.ActionList1->UpdateActions();
    ASSERT_TRUE(v.ActFileSave->Enabled());
    v.ActFileSave->Execute();
    EXPECT_EQ(proposed, QStringLiteral("ビュー1"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Only the end is compared, which leaves room for a byte order mark in front of the text.
    EXPECT_TRUE(bytes.endsWith(QStringLiteral("SELECT '日本語'").toUtf8())) << bytes.toStdString();
}

// The parameter is the name of the skin to render with.
class FormSqlViewScreenshotTest : public ::testing::TestWithParam<const char*>,
                                  protected TTestProgramFolders {};

TEST_P(FormSqlViewScreenshotTest, AViewDefinition) {
    TComMod mod;
    // The global points at a local object for the length of the test and is reset at the end. Keep
    // the checks in between non-fatal: an ASSERT would return early and leave the pointer
    // dangling.
    ComMod = &mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam()));
    {
        // The inner block destroys the view while the module and its skin still exist.
        TFormSqlView v;
        v.setWindowTitle(QStringLiteral("VIEW定義"));
        v.AddSql(
            QStringLiteral("部署一覧"),
            QStringLiteral(
                "CREATE VIEW 部署一覧 AS\nSELECT 部署コード, 部署名\n  FROM 部署\n WHERE 部署コード > 0"));
        // Added last, so this is the tab whose text shows in the picture.
        v.AddSql(QStringLiteral("社員一覧"),
                 QStringLiteral("CREATE VIEW 社員一覧 AS SELECT 社員番号, 氏名 FROM 社員"));
        v.ApplySkin();
        const QString path =
            SaveScreenshot(&v, QStringLiteral("form_sql_view_") + QString::fromLatin1(GetParam()));
        // Only the existence of the file is checked; how the picture looks is left to people.
        EXPECT_TRUE(QFile::exists(path));
    }
    mod.DataModuleDestroy();
    ComMod = nullptr;
}

// The skin name becomes part of the test name, where only letters, digits and underscores are
// allowed; a skin with other characters would need converting here.
INSTANTIATE_TEST_SUITE_P(Skins, FormSqlViewScreenshotTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
