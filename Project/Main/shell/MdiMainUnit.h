#pragma once
// TFormMdiMain: the application frame. It is the program's main form but is never shown: it owns
// every main window, creates and reuses them, opens connections and projects into them, owns the
// application-wide tool windows, keeps the recent-projects list, applies fonts and skins to all
// windows, runs the exit sequence and shows the errors that arise while no main window exists.
//
// Contract:
// - Construction: caption "オルヴァンタ(x86)", IsFirstShow true, no main window; SetFont runs
//   (its errors are ignored) and WM_STARTUP is posted to the frame, whose handler opens the first,
//   empty start window. Until that message ran, the idle check never closes the frame.
// - Main windows come from the factory (TFormMain by default; SetMainFormFactory replaces it for
//   tests); the frame owns them: a window leaves
//   MainForms() by itself when its widget is destroyed, and the frame's destruction frees those
//   still open. A window posts WM_MAINFORMCLOSED from its destruction with WParam = its Window()
//   (used for identity only, never dereferenced) and LParam 1 when the close-project command
//   closed it.
// - GetOrCreateMainForm(name, IsStart, emptyMode): reuses the only window when it is in empty
//   mode, else creates one; the window's empty mode is the caller's emptyMode (how it was opened:
//   the start window is empty; CreateNewMainForm's "未接続", a connection and a project are not), never
//   guessed from the name, which a folder ending in "/" may leave empty while connected.
// - Closing the frame (CloseFrame) runs OnCloseFrame (default: QCoreApplication::quit, which ends
//   the message loop) once; Closed() tells that it happened.
// - The exit sequence (ActTerminate) asks every main window in turn, in the screen's order (the
//   window activated last first, then those never activated in the order they opened); the
//   first that refuses (SetCancelClose(true) from its close query) stops the walk, the windows
//   asked before it are closed and the frame stays. A request for the exit sequence while it runs
//   is ignored. SetFont goes through the forms in the same order.
// - Tool windows that this program does not have yet (data comparison, DB copy, DB comparison,
//   CSV editor, JSON/XML parser, directory list, code generation) keep their commands with
//   caption and image, disabled. The options dialog and the about box come through settable
//   hooks (OnShowSettei, OnShowAbout: TFormSettei and TFormAbout unless replaced), each command
//   disabled while its hook is unset. SetFont gives the frame itself the application font first.
// - Help (ActShowHelp): "Orvanta.chm" in the program folder, by its absolute path (never the
//   current folder), opens at its table of contents in the frame's help viewer, the frame owning
//   the window; a missing or unreadable file says so and opens nothing. The frame's destruction
//   closes every help window the viewer opened before anything else goes.
// - Must be used from the main thread.
#include "Platform/Core/Messages.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Exception;
class IDialogService;
class TAction;
class TComMod;
class TCommonMod;
class TActionList;
class TFormConnect;
class TFormMdiMain;
class THelpViewer;

// What the frame needs of a main window. TFormMain implements it; tests use a small double.
class IMainForm {
public:
    virtual ~IMainForm() = default;
    virtual QWidget* Window() = 0; // the top-level widget (no Qt parent; owned by the frame's list)
    virtual bool EmptyMode() const = 0;
    virtual void SetEmptyMode(bool v) = 0;
    virtual void SaveFormPos(bool doSave) = 0;
    virtual void CheckClose() = 0; // front, close app menu, process events, ask to close
    virtual void SetFont() = 0;
    virtual void ApplySkin() = 0;
    virtual void PostConnectExecute() = 0;  // posts WM_CONNECTEXECUTE to itself
    virtual void SetClosingProject(bool) {} // optional
};

using TMainFormFactory = std::function<IMainForm*(TFormMdiMain& frame, bool IsStart)>;

inline constexpr int WM_STARTUP = QEvent::User + 11, WM_MAINFORMCLOSED = QEvent::User + 12,
                     WM_TERMINATEAPP = QEvent::User + 18;

// The stored MainForm values; a missing one takes the window's current value.
struct TStoredFormPos {
    std::optional<int> Top;
    std::optional<int> Left;
    std::optional<int> Width;
    std::optional<int> Height;
};

// Where a main window goes: the stored rectangle (sides below 100 become 800 wide / 600 high),
// fitted into the screen nearest to it (the primary one when none is near, screens[0]), then, for
// a window that is not the start window, moved 25 pixels right and down. Without screens the
// current rectangle stays. screens: the screens' full bounds, the primary first.
QRect MainFormRect(const TStoredFormPos& stored, const QRect& current, const QList<QRect>& screens,
                   bool IsStart);
// The same for the running application: the settings' MainForm element and the screens.
QRect MainFormRect(const QRect& current, bool IsStart);

// The recent-projects list after adding inFileName: it first, then the earlier entries that are
// not blank, not inFileName and not already taken (exact comparisons, untrimmed), at most ten.
QStringList NextProjectHistory(const QString& inFileName, const QStringList& previous);

// The window name of a connect-dialog choice: the connection name (cmDB), the file-name part of
// the file (cmExcel, cmAccess), the last non-empty component of the folder (cmCSV, cmCSV_NoHead).
// A path with characters that are not allowed in paths (NUL) raises EArgumentException.
QString ConnectWindowName(TConnectionMode mode, const QString& connectName, const QString& fileName,
                          const QString& folderName);

// The settings-file name of a command line ("/S:" in any case, the last one, trimmed); empty
// without one.
QString SettingsFileArgument(const QStringList& arguments);
// Whether the command line holds the switch BDE ("/" or "-", any case).
bool HasBdeSwitch(const QStringList& arguments);
// Pins the process to the first processor it may run on; errors are ignored. True when it was set.
bool PinToFirstProcessor();

// The text shown for an error while no main window exists: each message of the chain joined with
// "\r\n", "." after each one whose text so far ends in a character above ".".
QString FrameExceptionText(const Exception& E);

// The help file's absolute path: "Orvanta.chm" in the program folder.
QString HelpFilePath();

class TFormMdiMain : public QWidget {
public:
    explicit TFormMdiMain(QWidget* parent = nullptr);
    ~TFormMdiMain() override;

    // The window factory (MakeFormMain unless replaced); without one no main window can be opened
    // (GetOrCreateMainForm returns null).
    void SetMainFormFactory(TMainFormFactory factory) { FMainFormFactory = std::move(factory); }
    const TMainFormFactory& MainFormFactory() const { return FMainFormFactory; }

    void SetFont();
    void CreateNewMainForm();
    void AddProjectHistory(const QString& inFileName);
    void OpenConnect(const QString& ConnectName, const std::function<void()>& inAcion = {},
                     const std::function<void()>& inCancelAcion = {});
    void OpenProject(const QString& AFileName, const std::function<void()>& inAcion = {});
    void NewConnectionExecute(QWidget* inParentFrom, TPanelMode inPanelMode,
                              const std::function<void()>& inAcion = {},
                              const std::function<void()>& inCancelAcion = {});
    IMainForm* GetOrCreateMainForm(const QString& Name, bool IsStart, bool emptyMode);
    IMainForm* GetOrCreateMainForm(const QString& Name, bool IsStart) {
        return GetOrCreateMainForm(Name, IsStart, Name.isEmpty());
    }
    // The skin gallery of a main window: the style module applies the skin, every main window
    // follows, and the name is stored and saved (only when a settings document exists).
    void ChangeSkin(const QString& inSkinName);

    // The project loader (load inFileName into window); without one a project cannot be opened.
    using TProjectLoader = std::function<void(IMainForm& window, const QString& inFileName)>;
    void SetProjectLoader(TProjectLoader loader) { FProjectLoader = std::move(loader); }
    bool CanOpenProject() const { return bool(FProjectLoader); }

    // The window whose position a new window starts from (the active main window); replaceable
    // for tests. Default: the main window whose widget is the active window.
    std::function<IMainForm*()> ActiveMainForm;

    // The shared connect dialog, created on first use with the frame as its owner.
    TFormConnect* FormConnect();
    // Runs the connect dialog modally (replaceable for tests); the default shows FormConnect().
    std::function<int(TFormConnect& dialog)> ShowConnectDialog;

    bool IsFirstShow() const { return FIsFirstShow; }
    void SetIsFirstShow(bool v) { FIsFirstShow = v; }
    bool CancelClose() const { return FCancelClose; }
    void SetCancelClose(bool v) { FCancelClose = v; }
    bool Closing() const { return FClosing; }
    bool StartupDone() const { return FStartupDone; }
    QList<IMainForm*> MainForms() const;

    void CloseFrame();
    bool Closed() const { return FClosed; }
    std::function<void()> OnCloseFrame;

    // What runs the tool windows that live elsewhere; an unset hook leaves its command disabled.
    std::function<void()> OnShowSettei;
    std::function<void()> OnShowAbout;
    // The help windows the frame opened (ActShowHelp).
    THelpViewer& HelpViewer() const { return *FHelpViewer; }

    // The frame's handler of errors while no main window exists (installed by the program).
    void ApplicationEventsException(const Exception& E);

    // Components (form definition).
    TActionList* ActionList = nullptr; // Owned (child).
    TAction* ActDatasetSettei = nullptr;
    TAction* ActAbout = nullptr;
    TAction* ActCompare = nullptr;
    TAction* ActDBCopy = nullptr;
    TAction* ActDBCompare = nullptr;
    TAction* ActCsvEditor = nullptr;
    TAction* ActObjectView = nullptr;
    TAction* ActActiveDirectoryList = nullptr;
    TAction* ActShowCodeCreate = nullptr;
    TAction* ActShowHelp = nullptr;
    TAction* ActShowKeyMap = nullptr;
    TAction* ActTerminate = nullptr;

    // Handlers.
    void ActTerminateExecute();
    void ActShowHelpExecute();

protected:
    bool event(QEvent* e) override;

private:
    struct TMainFormEntry {
        IMainForm* Form;          // Owned through Widget.
        QPointer<QWidget> Widget; // Null once the window is gone.
    };
    void CreateForm();
    void WMStartUp(TMessage& msg);
    void WMMainFormClosed(TMessage& msg);
    void ApplicationEventsIdle();
    void pruneMainForms() const;
    IMainForm* DefaultActiveMainForm() const;
    // The main windows in the screen's order: the one activated last first.
    QList<IMainForm*> MainFormsInScreenOrder() const;

    TMessageMap FMessages;
    mutable std::vector<TMainFormEntry> FMainForms;
    TMainFormFactory FMainFormFactory;
    TProjectLoader FProjectLoader;
    QPointer<TFormConnect> FFormConnect;
    std::unique_ptr<THelpViewer> FHelpViewer; // Owned; its windows are closed first at destruction.
    bool FClosing = false;
    bool FCancelClose = false;
    bool FIsFirstShow = true;
    bool FStartupDone = false;
    bool FClosed = false;
    int FIdleHandler = 0;
};

// The frame the program made (set by it); null before and after.
extern TFormMdiMain* FormMdiMain;

// Where the program's errors go (the application's exception handler): while a main window is
// open, the newest one shows it (a TFormMain through its own handler, another window through
// ShowExceptionMessage, invalid operations not shown), else the frame does
// (ApplicationEventsException); without a frame, ShowExceptionMessage.
void ShowApplicationException(const Exception& E);

// Delivers event to receiver through app's own QApplication::notify; an exception that escapes
// goes to the application's exception handler (HandleCurrentException) and false is returned.
bool NotifyWithBackstop(QApplication& app, QObject* receiver, QEvent* event);

// QApplication::notify with the backstop: an exception that escapes an event handler goes to
// the application's exception handler and never crosses the event loop.
class TOrvantaApplication : public QApplication {
public:
    TOrvantaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's start-up and shut-down, in their order: the Japanese application font, the
// Japanese texts of the standard widgets, the exception handler, the dialog service, the hooks of
// the connection modules (wait dialog, keyword tags, login dialog), the common module (which loads
// the settings), the style module, then the hidden frame, which posts WM_STARTUP.
// Shut-down runs backwards: the frame (and every main window), the open connection modules, the
// style module, the common module, the hooks, the dialog service and the handler.
class TOrvantaStartup {
public:
    // arguments: the command line without the program name. dialogs: the service to install (not
    // owned; null: the widget dialogs).
    explicit TOrvantaStartup(const QStringList& arguments, IDialogService* dialogs = nullptr);
    ~TOrvantaStartup();
    TOrvantaStartup(const TOrvantaStartup&) = delete;
    TOrvantaStartup& operator=(const TOrvantaStartup&) = delete;

    // False when the settings could not be loaded: the error was shown and nothing after the
    // common module was made, so the program ends at once.
    bool Start(const TMainFormFactory& factory = {});
    TFormMdiMain* Frame() const { return FFrame; }
    void Shutdown();

private:
    QStringList FArguments;
    IDialogService* FDialogs;
    std::unique_ptr<IDialogService> FOwnDialogs;
    IDialogService* FPreviousDialogs = nullptr; // put back at shut-down
    std::unique_ptr<QObject> FLocalizer;        // the Japanese texts, before the first dialog can show
    std::unique_ptr<TCommonMod> FCommonMod;
    std::unique_ptr<TComMod> FComMod;
    TFormMdiMain* FFrame = nullptr; // Owned.
    bool FStarted = false;
};
