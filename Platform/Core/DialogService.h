#pragma once
// The one way GUI-free code asks the user something: message dialogs, message boxes and input
// queries go through the process-wide IDialogService.
//
// Contract:
// - DialogService() is never null: until SetDialogService() installs one, a fallback answers every
//   question without showing anything (the Cancel/No-like answer: mrCancel, or mrNo / mrOk when the
//   buttons offer no Cancel; IDCANCEL-like for boxes; false for input) and writes the text to the
//   Qt warning log. The application installs the Widgets implementation at start-up, tests the
//   scripted double. The service is called on the main thread only (workers use runOnMainSync).
// - SetDialogService does not take ownership; passing nullptr restores the fallback.
// - Modal results and message-box results share their numbers: mrOk = IDOK = 1 ... mrNo = IDNO = 7.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of buttons: TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn b : buttons)
            FBits |= bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (FBits & bit(b)) != 0; }
    constexpr TMsgDlgButtons& operator<<(TMsgDlgBtn b) {
        FBits |= bit(b);
        return *this;
    }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr unsigned Bits() const { return FBits; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr unsigned bit(TMsgDlgBtn b) { return 1u << unsigned(b); }
    unsigned FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry,
                                                   TMsgDlgBtn::mbIgnore};

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// Message-box flags: one button group, one icon, one default button may be or-ed together.
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr unsigned MB_YESNOCANCEL = 0x00000003;
inline constexpr unsigned MB_YESNO = 0x00000004;
inline constexpr unsigned MB_RETRYCANCEL = 0x00000005;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_ICONHAND = 0x00000010;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x00000040;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x00000000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x00000200;
inline constexpr unsigned MB_DEFMASK = 0x00000F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The dialog kind and button set a message box's flags stand for (the button group and the icon).
TMsgDlgType MessageBoxKind(unsigned flags);
TMsgDlgButtons MessageBoxButtons(unsigned flags);

// Receives the values when the user presses OK; returning false keeps the dialog open.
using TInputCloseQueryFunc = std::function<bool(const QStringList& values)>;

class IDialogService {
public:
    virtual ~IDialogService();

    // caption empty: the kind's standard caption. parent (a window, may be null) centres the dialog.
    virtual TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                    int helpCtx, const QString& caption, QObject* parent) = 0;
    // The pressed button as IDOK, IDCANCEL, IDYES ...
    virtual int MessageBox(const QString& text, const QString& caption, unsigned flags) = 0;
    // prompts and values are pairs (values has as many entries as prompts). OK: returns true with
    // values replaced by the texts entered (after closeQuery, when given, accepted them); Cancel:
    // returns false and leaves values unchanged.
    virtual bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                            const TInputCloseQueryFunc& closeQuery) = 0;
};

IDialogService& DialogService();
void SetDialogService(IDialogService* service);
