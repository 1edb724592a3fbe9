#pragma once
// The dialog service of the running program: Qt message boxes and a small input dialog, with the
// Japanese button texts the program shows ("はい", "いいえ", "OK", "キャンセル", "中止", "再試行", "無視",
// "すべて", "すべていいえ", "すべてはい", "ヘルプ", "閉じる").
//
// - MessageDlg: icon by kind; an empty caption becomes the kind's caption ("警告", "エラー", "情報",
//   "確認"; the application name for custom). Buttons appear in the set's order (Yes, No, OK,
//   Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help, Close); the default button is OK,
//   else Yes, else the first; Escape and the window's close button give Cancel when offered,
//   else No, else OK (mrCancel when none of them is offered). Help closes the box with mrHelp;
//   the help context travels as the box's "helpContext" property.
// - MessageBox: the same box for the flags' buttons and icon; MB_DEFBUTTON2/3 choose the default.
// - InputQuery: one labelled line edit per prompt, OK and キャンセル; OK asks closeQuery first and
//   stays open when it refuses.
// The parent (a QWidget) centres the dialog; without one the active window does.
#include "Platform/Core/DialogService.h"

class QWidget;

class TWidgetDialogService final : public IDialogService {
public:
    TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                            const QString& caption, QObject* parent) override;
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override;
    bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                    const TInputCloseQueryFunc& closeQuery) override;
};

// The caption a message dialog of this kind has when none is given.
QString MsgDlgTypeCaption(TMsgDlgType type);
// The text on a button.
QString MsgDlgButtonText(TMsgDlgBtn button);
