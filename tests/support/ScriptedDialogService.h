#pragma once
// The dialog service every test runs with: it records each dialog and answers from a queue.
//
// - ExpectMessage(result) queues the answer to the next message dialog or message box (a modal
//   result, or an ID* value for a box; they share their numbers).
// - ExpectInput(values, ok) queues the answer to the next input query: ok = true presses OK with
//   these values (the close-query callback, when given, sees them; a refusal consumes the next
//   queued input answer, as a user who corrects the entry), ok = false presses Cancel.
// - A dialog with no queued answer, or with an answer of the other kind, fails the running test;
//   it is then answered like a dismissed dialog (mrCancel / IDCANCEL / false).
// - Every test starts with an empty queue and record; answers still queued when a test ends fail it.
#include "Platform/Core/DialogService.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

struct TShownDialog {
    enum TKind { MessageDlg, MessageBox, InputQuery };
    TKind Kind = MessageDlg;
    QString Text; // message text; for an input query its prompts joined by "\n"
    QString Caption;
    TMsgDlgType DlgType = TMsgDlgType::mtCustom; // for boxes, the kind their icon flags stand for
    TMsgDlgButtons Buttons;                      // for boxes, the buttons of their flags
    unsigned Flags = 0;                          // boxes only
    int HelpCtx = 0;
    QStringList Prompts; // input queries only
    QStringList Values;  // input queries: the values the dialog opened with
    int Result = 0;      // what the double answered (1/0 for input queries)
};

class TScriptedDialogService final : public IDialogService {
public:
    void ExpectMessage(int result);
    void ExpectInput(const QStringList& values, bool ok = true);

    const std::vector<TShownDialog>& Shown() const { return FShown; }
    // Answers queued and not yet used.
    int Pending() const { return int(FAnswers.size()); }
    void Clear();

    TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                            const QString& caption, QObject* parent) override;
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                    const TInputCloseQueryFunc& closeQuery) override;

private:
    struct TAnswer {
        bool Input = false;
        int Result = 0;
        QStringList Values;
        bool Ok = false;
    };
    bool takeAnswer(bool input, const QString& what, TAnswer& answer);

    std::deque<TAnswer> FAnswers;
    std::vector<TShownDialog> FShown;
};

// The double installed for the running test.
TScriptedDialogService& ScriptedDialogs();

// Called by the shared test main: installs the double and the listener that resets and checks it.
void InstallScriptedDialogs();
