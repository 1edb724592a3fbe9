/*
 * Checks the edit, search and replace actions against three kinds of text control: a syntax memo,
 * a one-line box and a plain text box. The fixture puts all three in one window and each test
 * focuses one of them, because the actions find their target through the focus. Tests of
 * availability call Update first, since Enabled gives the state worked out by the last Update,
 * then Execute and look at the control or the clipboard. Search tests fill the dialogs' boxes and
 * click their buttons, and queue an answer before a click or command that should raise a message.
 */
#include "Project/Main/workspace/editor/MyEditActions.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with an editor and an edit box; the focus is moved by the tests.
class EditActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layout is installed on Window, so addWidget makes each control a child of Window.
        // Window deletes them, and the raw pointers below must not be deleted by a test.
        auto* layout = new QVBoxLayout(&Window);
        Memo = new TSyntaxMemo;
        Line = new QLineEdit;
        Plain = new QPlainTextEdit;
        layout->addWidget(Memo);
        layout->addWidget(Line);
        layout->addWidget(Plain);
        Window.show();
        Window.activateWindow();
    }
    // Setting the focus in an inactive window merely records the wish, so the window is made
    // active as well before the check. A failed ASSERT here leaves this helper, not the test that
    // called it.
    void Focus(QWidget* w) {
        w->setFocus();
        QApplication::setActiveWindow(&Window);
        ASSERT_EQ(QApplication::focusWidget(), w);
    }

    QWidget Window;
    TSyntaxMemo* Memo = nullptr;
    QLineEdit* Line = nullptr;
    QPlainTextEdit* Plain = nullptr;
    // The actions take this list's address and are locals of the test bodies, so they are gone
    // before the fixture destroys the list.
    TActionList List;
};

TEST_F(EditActionsTest, CopyNeedsASelectionCutAlsoNeedsWriting) {
    TMyEditCopy copy(&List);
    TMyEditCut cut(&List);
    TMyEditDelete del(&List);
    Memo->SetText(QStringLiteral("SELECT 1"));
    Memo->SetReadOnly(true);
    Focus(Memo);
    copy.Update();
    cut.Update();
    EXPECT_FALSE(copy.Enabled()) << "read-only without selection";
    // Positions 0 to 6 cover SELECT, which is why the cut further down leaves " 1" with its
    // leading space.
    Memo->SetSelection(0, 6);
    copy.Update();
    cut.Update();
    del.Update();
    EXPECT_TRUE(copy.Enabled()) << "read-only with selection";
    EXPECT_FALSE(cut.Enabled()) << "cut stays off for read-only editors";
    EXPECT_FALSE(del.Enabled());
    Memo->SetReadOnly(false);
    // Dropping read-only does not by itself change the flag that is tested; cut has to be updated
    // again to see it.
    cut.Update();
    EXPECT_TRUE(cut.Enabled());
    ASSERT_TRUE(cut.Execute());
    EXPECT_EQ(Memo->Text(), QStringLiteral(" 1"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SELECT"));
}

TEST_F(EditActionsTest, CommandsFollowTheFocusedControl) {
    TMyEditSelectAll all(&List);
    TMyEditUndo undo(&List);
    Line->setText(QStringLiteral("abc"));
    Focus(Line);
    all.Update();
    EXPECT_TRUE(all.Enabled());
    ASSERT_TRUE(all.Execute());
    EXPECT_EQ(Line->selectedText(), QStringLiteral("abc"));
    Focus(Plain);
    all.Update();
    EXPECT_FALSE(all.Enabled()) << "the empty edit box";
    undo.Update();
    EXPECT_FALSE(undo.Enabled());
    // insertPlainText is recorded in the undo history, whereas setPlainText would clear it and
    // leave undo disabled.
    Plain->insertPlainText(QStringLiteral("x"));
    undo.Update();
    EXPECT_TRUE(undo.Enabled());
}

// One row of the replace table. All picks the button to click, and NotFound says that the click
// must raise a message, for which an answer is then queued.
struct TEditReplaceCase {
    const char* Name;
    const char16_t* Text;
    const char16_t* Find;
    const char16_t* Replace;
    bool MatchCase;
    bool All;
    const char16_t* Expected;
    bool NotFound;
};

class EditBoxReplaceTest : public EditActionsTest, public ::testing::WithParamInterface<TEditReplaceCase> {};

TEST_P(EditBoxReplaceTest, ReplacesAsTheDialogSays) {
    const TEditReplaceCase& c = GetParam();
    TMySearchReplace replace(&List);
    Plain->setPlainText(QString::fromUtf16(c.Text));
    Focus(Plain);
    replace.Update();
    ASSERT_TRUE(replace.Enabled());
    ASSERT_TRUE(replace.Execute());
    // The action hands out its dialog by a more general type; the cast proves it is the replace
    // dialog and gives access to the replace box and buttons.
    auto* d = qobject_cast<TReplaceTextDlg*>(replace.Dialog());
    ASSERT_NE(d, nullptr);
    d->SetFindText(QString::fromUtf16(c.Find));
    d->SetReplaceText(QString::fromUtf16(c.Replace));
    d->ChkMatchCase->setChecked(c.MatchCase);
    if (c.NotFound)
        ScriptedDialogs().ExpectMessage(mrOk);
    (c.All ? d->BtnReplaceAll : d->BtnReplace)->click();
    // Compared straight after the click, so the replacement has to be finished when click()
    // returns.
    EXPECT_EQ(Plain->toPlainText(), QString::fromUtf16(c.Expected));
    if (c.NotFound) {
        EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("Text not found"));
    }
    replace.Dialog()->close();
}

// In the first row "a b a" becomes "aa b aa": inserted text is not searched again, or a
// replacement containing the search text would never come to an end. In the fourth row the text
// stays "x y x", because the first click on Replace selects a match and changes nothing yet.
const TEditReplaceCase kEditReplaceCases[] = {
    {"AllWithSearchTextInReplacement", u"a b a", u"a", u"aa", false, true, u"aa b aa", false},
    {"AllHonoursMatchCase", u"Id id ID", u"id", u"no", true, true, u"Id no ID", false},
    {"AllIgnoringCase", u"Id id ID", u"id", u"no", false, true, u"no no no", false},
    {"OneSelectsFirstThenReplaces", u"x y x", u"x", u"z", false, false, u"x y x", false},
    {"NothingToReplace", u"abc", u"q", u"z", false, true, u"abc", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, EditBoxReplaceTest, ::testing::ValuesIn(kEditReplaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(EditActionsTest, EditBoxFindFirstStartsAtTheBeginning) {
    TMySearchFindFirst find(&List);
    // The next action is given the find action and takes its search text from there, so it stays
    // disabled until the dialog has supplied one.
    TMySearchFindNext next(&List, {}, &find);
    Line->setText(QStringLiteral("ab ab ab"));
    // Position 8 is the end of "ab ab ab". A forward search from the caret would find nothing, so
    // a match at 0 proves that the search began at the start.
    Line->setCursorPosition(8);
    Focus(Line);
    next.Update();
    EXPECT_FALSE(next.Enabled()) << "no find text yet";
    ASSERT_TRUE(find.Execute());
    find.Dialog()->SetFindText(QStringLiteral("ab"));
    find.Dialog()->BtnFind->click();
    EXPECT_EQ(Line->selectionStart(), 0);
    // The focus is put back on the box because the dialog may have taken it, and the action judges
    // the focused control.
    Focus(Line);
    next.Update();
    EXPECT_TRUE(next.Enabled());
    find.Dialog()->close();
}

TEST_F(EditActionsTest, SyntaxFindNextRepeatsOrWalksTheMarks) {
    TMySyntEditSearchFind find(&List);
    TMySyntEditSearchNext next(&List);
    Memo->SetText(QStringLiteral("id, id, id"));
    Focus(Memo);
    // Several marks (as a double click leaves them): F3 goes to the next mark.
    Memo->MarkAll(QStringLiteral("id"), {});
    // The three words start at 0, 4 and 8. With the first selected, the next mark is the one at 4.
    Memo->SetSelection(0, 2);
    ASSERT_TRUE(next.Execute());
    EXPECT_EQ(Memo->SelStart(), 4);
    // One mark: F3 searches again with the last search.
    ASSERT_TRUE(find.Execute());
    TFindTextDlg* d = TSyntSearchDialogs::FindDialog();
    d->SetFindText(QStringLiteral("id"));
    // The caret is set to the start before the click, so the search finds the word at 0 and
    // becomes the last search, which the next action repeats.
    Memo->SetSelection(0, 0);
    d->BtnFind->click();
    EXPECT_EQ(Memo->SelStart(), 0);
    // The marks are reduced to a single one, since the number of marks decides whether the next
    // action walks them or searches again.
    Memo->ClearSearchMarks();
    Memo->AddSearchMark(0, 2);
    Focus(Memo);
    ASSERT_TRUE(next.Execute());
    EXPECT_EQ(Memo->SelStart(), 4);
    ASSERT_TRUE(next.Execute());
    EXPECT_EQ(Memo->SelStart(), 8);
    // The match at 8 is the last one and the search does not wrap, so the third repeat ends in a
    // message whose answer must be queued beforehand.
    ScriptedDialogs().ExpectMessage(mrOk);
    ASSERT_TRUE(next.Execute());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("'id' は見つかりませんでした。"));
    d->close();
}

TEST_F(EditActionsTest, SharedReplaceDialogHonoursMatchCaseAndEnds) {
    TMySyntEditSearchReplace replace(&List);
    Memo->SetText(QStringLiteral("Name name NAME"));
    Focus(Memo);
    ASSERT_TRUE(replace.Execute());
    TReplaceTextDlg* d = TSyntSearchDialogs::ReplaceDialog();
    d->SetFindText(QStringLiteral("name"));
    d->SetReplaceText(QStringLiteral("name_name"));
    d->ChkMatchCase->setChecked(true);
    d->BtnReplaceAll->click();
    EXPECT_EQ(Memo->Text(), QStringLiteral("Name name_name NAME"));
    d->ChkMatchCase->setChecked(false);
    d->BtnReplaceAll->click();
    // Ignoring case, "Name name_name NAME" holds four matches. The two inside name_name turn it
    // into name_name_name_name, and the outer words become name_name each.
    EXPECT_EQ(Memo->Text(), QStringLiteral("name_name name_name_name_name name_name"));
    d->close();
}

} // namespace
