/*
 * Stands in for the user in tests: answers wait in one queue and are taken from its front, and
 * each dialog leaves a record with the result it was given. The three dialog methods share
 * takeAnswer, which reports a missing or mismatched answer as a test failure and returns false, so
 * that the caller falls back to the dismissed result. One instance serves the whole process, and a
 * listener empties it around each test.
 */
#include "tests/support/ScriptedDialogService.h"

#include <gtest/gtest.h>

void TScriptedDialogService::ExpectMessage(int result) {
    TAnswer a;
    a.Result = result;
    FAnswers.push_back(a);
}

void TScriptedDialogService::ExpectInput(const QStringList& values, bool ok) {
    TAnswer a;
    a.Input = true;
    a.Values = values;
    a.Ok = ok;
    FAnswers.push_back(a);
}

void TScriptedDialogService::Clear() {
    FAnswers.clear();
    FShown.clear();
}

// Writes answer only when it returns true. An answer of the wrong kind is still used up, so it
// cannot block later dialogs: with an input answer queued before a message answer, the first
// message fails, the second is answered.
bool TScriptedDialogService::takeAnswer(bool input, const QString& what, TAnswer& answer) {
    if (FAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
        return false;
    }
    if (FAnswers.front().Input != input) {
        ADD_FAILURE() << "dialog of another kind than the queued answer: " << what.toStdString();
        FAnswers.pop_front();
        return false;
    }
    answer = FAnswers.front();
    FAnswers.pop_front();
    return true;
}

TModalResult TScriptedDialogService::MessageDlg(const QString& message, TMsgDlgType type,
                                                TMsgDlgButtons buttons, int helpCtx, const QString& caption,
                                                QObject*) {
    TShownDialog d;
    d.Kind = TShownDialog::MessageDlg;
    d.Text = message;
    d.Caption = caption;
    d.DlgType = type;
    d.Buttons = buttons;
    d.HelpCtx = helpCtx;
    TAnswer a;
    d.Result = takeAnswer(false, QStringLiteral("message \"%1\"").arg(message), a) ? a.Result : mrCancel;
    FShown.push_back(d);
    return d.Result;
}

int TScriptedDialogService::MessageBox(const QString& text, const QString& caption, unsigned flags) {
    TShownDialog d;
    d.Kind = TShownDialog::MessageBox;
    d.Text = text;
    d.Caption = caption;
    d.Flags = flags;
    d.DlgType = MessageBoxKind(flags);
    d.Buttons = MessageBoxButtons(flags);
    TAnswer a;
    d.Result = takeAnswer(false, QStringLiteral("message box \"%1\"").arg(text), a) ? a.Result : IDCANCEL;
    FShown.push_back(d);
    return d.Result;
}

bool TScriptedDialogService::InputQuery(const QString& caption, const QStringList& prompts,
                                        QStringList& values, const TInputCloseQueryFunc& closeQuery) {
    TShownDialog d;
    d.Kind = TShownDialog::InputQuery;
    d.Text = prompts.join(QLatin1Char('\n'));
    d.Caption = caption;
    d.Prompts = prompts;
    d.Values = values;
    const QString what = QStringLiteral("input query \"%1\"").arg(caption);
    bool ok = false;
    TAnswer a;
    // Each pass takes one queued input. With "" and then "abc" queued and a closeQuery refusing
    // empty text, the second pass returns "abc"; had the queue run out, values would stay
    // untouched.
    while (takeAnswer(true, what, a)) {
        if (!a.Ok)
            break;
        if (a.Values.size() != prompts.size()) {
            ADD_FAILURE() << "queued input has " << a.Values.size() << " values for " << prompts.size()
                          << " prompts: " << what.toStdString();
            break;
        }
        if (!closeQuery || closeQuery(a.Values)) {
            values = a.Values;
            ok = true;
            break;
        }
    }
    d.Result = ok ? 1 : 0;
    FShown.push_back(d);
    return ok;
}

namespace {

TScriptedDialogService& instance() {
    static TScriptedDialogService s;
    return s;
}

class ScriptedDialogsListener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        instance().Clear();
        // Set again for each test, so a service that one test installed does not carry over to the
        // next.
        SetDialogService(&instance());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Must come before Clear, which would discard the leftovers unseen.
        if (instance().Pending() > 0)
            ADD_FAILURE() << instance().Pending() << " queued dialog answer(s) were never used";
        instance().Clear();
    }
};

} // namespace

TScriptedDialogService& ScriptedDialogs() {
    return instance();
}

void InstallScriptedDialogs() {
    // The listener appended below belongs to GoogleTest, which deletes it.
    SetDialogService(&instance());
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScriptedDialogsListener);
}
