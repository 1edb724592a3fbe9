/*
 * Sends a question to the service installed through SetDialogService, or to a built-in fallback
 * that logs the text and picks an answer from the buttons on offer. DialogService() looks at the
 * installed pointer on each call, so a replacement takes effect with the next question. Two free
 * functions split message-box flags into a dialog kind and a button set.
 */
#include "Platform/Core/DialogService.h"

#include <QDebug>

IDialogService::~IDialogService() = default;

namespace {

class NullDialogService final : public IDialogService {
public:
    TModalResult MessageDlg(const QString& message, TMsgDlgType, TMsgDlgButtons buttons, int,
                            const QString& caption, QObject*) override {
        qWarning().noquote() << "dialog without a dialog service:" << caption << message;
        // Cancel is tested before No, so mbYesNoCancel answers mrCancel and mbYesNo answers mrNo.
        if (buttons.Contains(TMsgDlgBtn::mbCancel))
            return mrCancel;
        if (buttons.Contains(TMsgDlgBtn::mbNo))
            return mrNo;
        return mrOk;
    }
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override {
        qWarning().noquote() << "message box without a dialog service:" << caption << text;
        // The mask drops icon and default-button bits: MB_YESNO | MB_ICONQUESTION is 0x24 and
        // leaves 0x04, MB_YESNO.
        switch (flags & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
        }
    }
    // Behaves like a cancelled dialog: values stay as they were and the close query is not called.
    bool InputQuery(const QString& caption, const QStringList& prompts, QStringList&,
                    const TInputCloseQueryFunc&) override {
        qWarning().noquote() << "input query without a dialog service:" << caption << prompts;
        return false;
    }
};

NullDialogService& nullService() {
    static NullDialogService s;
    return s;
}

// Not owned, so an installed service must stay alive until it is replaced or reset to null.
IDialogService* current = nullptr;

} // namespace

TMsgDlgType MessageBoxKind(unsigned flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return TMsgDlgType::mtError;
    case MB_ICONQUESTION:
        return TMsgDlgType::mtConfirmation;
    case MB_ICONEXCLAMATION:
        return TMsgDlgType::mtWarning;
    case MB_ICONASTERISK:
        return TMsgDlgType::mtInformation;
    // Flags without an icon (0 after masking) end here too.
    default:
        return TMsgDlgType::mtCustom;
    }
}

TMsgDlgButtons MessageBoxButtons(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return mbOKCancel;
    case MB_ABORTRETRYIGNORE:
        return mbAbortRetryIgnore;
    case MB_YESNOCANCEL:
        return mbYesNoCancel;
    case MB_YESNO:
        return mbYesNo;
    case MB_RETRYCANCEL:
        return TMsgDlgButtons{TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel};
    default:
        return TMsgDlgButtons{TMsgDlgBtn::mbOK};
    }
}

IDialogService& DialogService() {
    return current ? *current : nullService();
}

void SetDialogService(IDialogService* service) {
    current = service;
}
