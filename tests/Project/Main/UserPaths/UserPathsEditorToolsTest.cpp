// The SQL editor's tools as a user reaches them on a real page of the main window: typing a dot
// after an alias opens the list of that table's columns from the connection's schema, Return puts
// the chosen column in; the quote and comment buttons of the editor's tool bar change the text and
// undo puts it back.
#include "UserPathFixture.h"

#include "Platform/Editor/SyntCompletion.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "tests/support/Screenshot.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>

namespace {

using namespace user_paths;

// Gives each test an empty table tl_emp to write SQL against. The tests drive Editor1 of a new SQL
// page by key events, tool bar actions or menu actions and compare its whole text after each step.
class UserPathEditorTools : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be asked for here before any SQL runs.
        if (FSkipped || HasFatalFailure())
            return;
        Sql(QStringLiteral(
            "CREATE TABLE tl_emp (emp_id INTEGER NOT NULL PRIMARY KEY, emp_name VARCHAR(40))"));
    }
    // sendEvent delivers the key at once, so its effect can be checked on return. A key that types
    // something needs its text passed as well; Down and Return do without.
    static void Key(QWidget* to, int key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
    }
};

TEST_P(UserPathEditorTools, ADotAfterAnAliasListsTheTablesColumnsAndReturnInsertsOne) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    TFrameSql* frame = page->FrSql;
    frame->Editor1->SetText(QStringLiteral("SELECT e FROM tl_emp AS e"));
    // "SELECT e" is eight characters long, so offset 8 with length 0 puts the caret right behind
    // the alias, where the dot goes.
    frame->Editor1->SetSelection(8, 0);
    frame->Editor1->setFocus();
    Key(frame->Editor1, Qt::Key_Period, QStringLiteral("."));
    Settle();
    ASSERT_TRUE(frame->AutoCompletePopup->isVisible());
    const QStringList shown = frame->AutoCompletePopup->ShownItems();
    // At least "*" and the two columns of tl_emp.
    ASSERT_GE(shown.size(), 3) << shown.join(u',').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("*"));
    EXPECT_TRUE(shown.contains(QStringLiteral("emp_id")));
    EXPECT_TRUE(shown.contains(QStringLiteral("emp_name")));
    SaveScreenshot(frame->AutoCompletePopup, QStringLiteral("user_completion_popup"));
    // One Down per entry above the wanted one: with *, emp_id, emp_name the index is 2 and Down is
    // pressed twice. This counts on the list opening with its first entry selected. The keys go to
    // the editor, which has the focus, not to the popup.
    const int row = int(shown.indexOf(QStringLiteral("emp_name")));
    for (int i = 0; i < row; ++i)
        Key(frame->Editor1, Qt::Key_Down);
    Key(frame->Editor1, Qt::Key_Return);
    // The typed "e." stays and only the column name is added behind it.
    EXPECT_EQ(frame->Editor1->Text(), QStringLiteral("SELECT e.emp_name FROM tl_emp AS e"));
    // The completed text runs.
    ASSERT_TRUE(Run(*page, frame->ActSelectExecute));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    // The table has no rows, so the result is recognised by its field and not by a record count.
    EXPECT_NE(Ds(*page)->FindField(QStringLiteral("emp_name")), nullptr);
}

TEST_P(UserPathEditorTools, TheToolBarsQuoteAndCommentButtonsChangeTheTextAndUndoPutsItBack) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    TFrameSql* frame = page->FrSql;
    // Holds a doubled quote of both kinds, so the single-quote button can be seen to turn '' into
    // ' and to leave "" alone.
    const QString before = QStringLiteral("SELECT 'it''s' AS \"a\"\"b\"");
    frame->Editor1->SetText(before);
    QAction* single = nullptr;
    QAction* comment = nullptr;
    // The buttons are found by their exact captions, leading space and full-width characters
    // included; a changed caption ends the test at the null checks.
    for (QAction* a : frame->ToolBar2->actions()) {
        if (a->text() == QStringLiteral(" ’ １重化"))
            single = a;
        if (a->text() == QStringLiteral("--"))
            comment = a;
    }
    ASSERT_NE(single, nullptr);
    ASSERT_NE(comment, nullptr);
    single->trigger();
    EXPECT_EQ(frame->Editor1->Text(), QStringLiteral("SELECT 'it's' AS \"a\"\"b\""));
    comment->trigger();
    EXPECT_EQ(frame->Editor1->Text(), QStringLiteral("--SELECT 'it's' AS \"a\"\"b\""));
    // One undo for each button, so each must make its change as a single undo step.
    frame->Editor1->undo();
    frame->Editor1->undo();
    EXPECT_EQ(frame->Editor1->Text(), before);
}

TEST_P(UserPathEditorTools, TheRightClickMenuOffersTheFormatterWhichFormatsTheSelection) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    w->show();
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    TFrameSql* frame = page->FrSql;
    frame->Editor1->SetText(QStringLiteral("select emp_id from tl_emp"));
    // The menu is only filled, not opened: exec() would wait for a user.
    QMenu menu;
    ASSERT_TRUE(frame->FillEditorContextMenu(menu));
    QMenu* tools = nullptr;
    // The submenu and the entry inside it have the same caption; a->menu() tells the submenu
    // apart.
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == QStringLiteral("整形"))
            tools = a->menu();
    ASSERT_NE(tools, nullptr);
    QAction* format = nullptr;
    for (QAction* a : tools->actions())
        if (a->text() == QStringLiteral("整形"))
            format = a;
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->isEnabled());
    format->trigger();
    // The test selects nothing itself, and the whole statement is expected back formatted:
    // keywords in upper case on their own lines, names indented by five spaces, a line break at
    // the end.
    EXPECT_EQ(frame->Editor1->Text(), QStringLiteral("SELECT\n     emp_id\nFROM\n     tl_emp\n"));
    // A single undo must bring back the whole text, so the formatter may not replace it piece by
    // piece.
    frame->Editor1->undo();
    EXPECT_EQ(frame->Editor1->Text(), QStringLiteral("select emp_id from tl_emp"));
    // The formatted text runs.
    format->trigger();
    ASSERT_TRUE(Run(*page, frame->ActSelectExecute));
    EXPECT_TRUE(Ds(*page) && Ds(*page)->Active());
}

INSTANTIATE_TEST_SUITE_P(All, UserPathEditorTools, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
