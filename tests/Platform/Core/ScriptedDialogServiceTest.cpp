#include "tests/support/ScriptedDialogService.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST(ScriptedDialogs, RecordsMessagesAndAnswersInOrder) {
    ScriptedDialogs().ExpectMessage(mrYes);
    ScriptedDialogs().ExpectMessage(IDCANCEL);
    EXPECT_EQ(
        DialogService().MessageDlg("続けますか？", TMsgDlgType::mtConfirmation, mbYesNo, 7, "題", nullptr),
        mrYes);
    // A message box takes its buttons and icon from one flag word; the checks below expect these
    // split into the same DlgType and Buttons that MessageDlg records, with the raw flags kept
    // too.
    EXPECT_EQ(DialogService().MessageBox("本文", "題2", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);

    const auto& shown = ScriptedDialogs().Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Kind, TShownDialog::MessageDlg);
    EXPECT_EQ(shown[0].Text, "続けますか？");
    EXPECT_EQ(shown[0].Caption, "題");
    EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(shown[0].Buttons, mbYesNo);
    EXPECT_EQ(shown[0].HelpCtx, 7);
    EXPECT_EQ(shown[1].Kind, TShownDialog::MessageBox);
    EXPECT_EQ(shown[1].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(shown[1].Buttons, mbOKCancel);
    EXPECT_EQ(shown[1].Flags, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}

TEST(ScriptedDialogs, UnexpectedDialogFailsTheTest) {
    // The macro accepts exactly one failure, so the inner EXPECT_EQ also proves that mrCancel came
    // back: any other result would add a second failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(DialogService().MessageDlg("予期しない", TMsgDlgType::mtError,
                                                                 {TMsgDlgBtn::mbOK}, 0, "", nullptr),
                                      mrCancel),
                            "unexpected dialog: message \"予期しない\"");
    QStringList values{"a"};
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(DialogService().InputQuery("c", {"p"}, values, nullptr)),
                            "unexpected dialog");
    // The unanswered query must leave the caller's values alone.
    EXPECT_EQ(values, QStringList{"a"});
}

TEST(ScriptedDialogs, AnswerOfTheOtherKindFails) {
    ScriptedDialogs().ExpectInput({"x"});
    EXPECT_NONFATAL_FAILURE(DialogService().MessageBox("t", "c", MB_OK), "another kind");
}

TEST(ScriptedDialogs, InputHonoursCloseQueryAndCancel) {
    // The first InputQuery uses up two answers: the empty one is refused by nonEmpty, so the next
    // is tried, which makes asked 2. The third, queued with false, cancels the second InputQuery.
    ScriptedDialogs().ExpectInput({""});     // refused by the close query
    ScriptedDialogs().ExpectInput({"name"}); // accepted
    ScriptedDialogs().ExpectInput({"ignored"}, false);
    QStringList values{"old"};
    int asked = 0;
    const auto nonEmpty = [&](const QStringList& v) {
        ++asked;
        return !v[0].isEmpty();
    };
    EXPECT_TRUE(DialogService().InputQuery("入力", {"名前"}, values, nonEmpty));
    EXPECT_EQ(values, QStringList{"name"});
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(DialogService().InputQuery("入力", {"名前"}, values, nonEmpty));
    EXPECT_EQ(values, QStringList{"name"});
    // A refused answer does not count as a new dialog: three answers, two dialogs. Values holds
    // what the dialog started with, "old", not what was entered.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Values, QStringList{"old"});
    EXPECT_EQ(ScriptedDialogs().Shown()[1].Result, 0);
}

// The tests above leave shown dialogs behind; all cases of a binary share one process, so this
// fails when the listener stops clearing the record between tests.
TEST(ScriptedDialogs, EachTestStartsEmpty) {
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(ScriptedDialogs().Pending(), 0);
}
