/*
 * Brings the program up and down and runs the hidden frame that keeps the list of main windows.
 * TOrvantaStartup installs the handlers, hooks and modules, then makes the frame, whose posted
 * WM_STARTUP message opens the first, empty window. Connections, projects and plain new windows
 * all pass through GetOrCreateMainForm, which takes over a single window still in empty mode and
 * otherwise asks the factory for one. The exit command, a window's closing message and the idle
 * check all end in CloseFrame, which acts once. The free functions before the frame work out
 * placement, titles, history and switches from their arguments, so they need no window.
 */
#include "Project/Main/shell/MdiMainUnit.h"

#include "Project/Main/shell/SetteiUnit.h"
#include "Project/Main/shell/UnitAbout.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/Paths.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/Fonts.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/HelpViewer.h"
#include "Platform/Ui/Localizer.h"
#include "Platform/Ui/ProgramImages.h"
#include "Platform/Ui/Ribbon.h"
#include "Platform/Ui/WaitCursor.h"
#include "Platform/Ui/WidgetDialogService.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/data-access/ui/LoginDialog.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/foundation/ui/OrvantaDxSettings.h"
#include "Project/Main/foundation/ui/ThreadWaitDlg.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/KeyMapUnit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>

#include <algorithm>

#if defined(__linux__)
#include <sched.h>
#endif

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TFormMdiMain* FormMdiMain = nullptr;

namespace {

// Pictures of the frame's commands in the application image list (ImgApp).
enum TFrameImage {
    imSettei = 1,
    imAbout = 2,
    imCompare = 3,
    imDBCopy = 4,
    imDBCompare = 5,
    imCsvEditor = 6,
    imObjectView = 7,
    imActiveDirectory = 8,
    imCodeCreate = 9,
    imHelp = 10,
    imTerminate = 11,
};

// Gives no value for a missing element, a missing child or text that is not a whole number, so the
// caller can fall back field by field: " 120 " gives 120, "12px" and an empty text give nothing.
std::optional<int> storedInt(const TXmlElement& element, const QString& name) {
    if (element.IsNull())
        return std::nullopt;
    const TXmlElement child = element.FindChild(name);
    if (child.IsNull())
        return std::nullopt;
    bool ok = false;
    const int v = child.Text().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Squared distance from a point to a rectangle (0 inside).
qint64 distanceTo(const QRect& screen, const QRect& r) {
    // Each axis adds only its own gap. With a screen covering 0 to 1919, a rectangle starting at
    // 2000 has dx = 81; if it overlaps the screen vertically, the result is 81 * 81 = 6561. The
    // 64-bit type keeps the squares from overflowing an int.
    qint64 dx = 0, dy = 0;
    if (r.right() < screen.left())
        dx = screen.left() - r.right();
    else if (r.left() > screen.right())
        dx = r.left() - screen.right();
    if (r.bottom() < screen.top())
        dy = screen.top() - r.bottom();
    else if (r.top() > screen.bottom())
        dy = r.top() - screen.bottom();
    return dx * dx + dy * dy;
}

} // namespace

// Builds the wanted rectangle, picks a screen for it, shrinks and moves it to fit there, then
// offsets it unless this is the start. Stored 1900,100 with size 800x600 on a single 1920x1080
// screen at 0,0 moves to left 1120, and to 1145,125 when IsStart is false.
QRect MainFormRect(const TStoredFormPos& stored, const QRect& current, const QList<QRect>& screens,
                   bool IsStart) {
    const int left = stored.Left.value_or(current.left());
    const int top = stored.Top.value_or(current.top());
    int width = stored.Width.value_or(current.width());
    int height = stored.Height.value_or(current.height());
    // Catches zero and negative sizes as well, so the rectangle is never empty when it is compared
    // with the screens. The limit also applies to a size taken from the current rectangle.
    if (height < 100)
        height = 600;
    if (width < 100)
        width = 800;
    QRect r(left, top, width, height);
    // Without a screen there is nothing to fit into and the monitor pointer below would stay null,
    // so the current rectangle comes back without the offset.
    if (screens.isEmpty())
        return current;
    // The screen with the largest share of the rectangle; none shared: the nearest one.
    const QRect* monitor = nullptr;
    qint64 bestArea = 0;
    for (const QRect& s : screens) {
        const QRect i = s.intersected(r);
        const qint64 area = i.isEmpty() ? 0 : qint64(i.width()) * i.height();
        // Strictly greater: of two screens with equal shares the earlier one in the list wins.
        if (area > bestArea) {
            bestArea = area;
            monitor = &s;
        }
    }
    if (!monitor) {
        // A value of -1 means that no screen has been measured yet, so the first one is taken
        // whatever its distance. As the list is not empty, monitor is set after this loop.
        qint64 best = -1;
        for (const QRect& s : screens) {
            const qint64 d = distanceTo(s, r);
            if (best < 0 || d < best) {
                best = d;
                monitor = &s;
            }
        }
    }
    const QRect& m = *monitor;
    // Shrinking has to come before moving: once the rectangle is no larger than the screen,
    // pulling in its right or bottom edge cannot push the left or top edge out again.
    if (r.width() > m.width())
        r.setWidth(m.width());
    if (r.height() > m.height())
        r.setHeight(m.height());
    if (r.left() < m.left())
        r.moveLeft(m.left());
    if (r.top() < m.top())
        r.moveTop(m.top());
    // Uses left + width because QRect::right() is one less than that sum.
    if (r.left() + r.width() > m.left() + m.width())
        r.moveLeft(m.left() + m.width() - r.width());
    if (r.top() + r.height() > m.top() + m.height())
        r.moveTop(m.top() + m.height() - r.height());
    // Applied after the fit, so the offset is kept even for a window that fills its screen; that
    // window then reaches 25 pixels past the right and bottom edges.
    if (!IsStart)
        r.translate(25, 25);
    return r;
}

// Collects the stored position and the screens for the overload above. Without settings every
// stored field stays unset and the current rectangle supplies the values.
QRect MainFormRect(const QRect& current, bool IsStart) {
    TStoredFormPos stored;
    if (SettingInfo) {
        // Read without adding the elements: a window that was never stored has none.
        const TXmlElement e = SettingInfo->IXMLSetting()
                                  .FindChild(QStringLiteral("System"))
                                  .FindChild(QStringLiteral("MainForm"));
        stored.Top = storedInt(e, QStringLiteral("Top"));
        stored.Left = storedInt(e, QStringLiteral("Left"));
        stored.Width = storedInt(e, QStringLiteral("Width"));
        stored.Height = storedInt(e, QStringLiteral("Height"));
    }
    QList<QRect> screens;
    // The primary screen goes first because the overload prefers the earlier screen on a tie.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->geometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            screens << s->geometry();
    return MainFormRect(stored, current, screens, IsStart);
}

// Puts the new file in front and drops blanks, repeats and its own older entry from the rest.
// Opening "c" with the history a, c, blank, a, b gives c, a, b. The comparison is exact, so names
// differing only in case count as different entries.
QStringList NextProjectHistory(const QString& inFileName, const QStringList& previous) {
    QStringList kept;
    for (const QString& entry : previous) {
        if (entry.trimmed().isEmpty() || entry == inFileName || kept.contains(entry))
            continue;
        kept << entry;
    }
    QStringList result{inFileName};
    // Ten older entries at most, so the list holds no more than eleven with the new one.
    result << kept.mid(0, 10);
    return result;
}

// Picks the title by the kind of connection: the connection's name for a database, the file name
// for Excel and Access, the last folder name for CSV. Throws EArgumentException when the path it
// needs contains a null character; the connection name is not checked.
QString ConnectWindowName(TConnectionMode mode, const QString& connectName, const QString& fileName,
                          const QString& folderName) {
    auto checked = [](const QString& path) {
        if (path.contains(QChar(0)))
            throw EArgumentException(QStringLiteral("パスに使えない文字が含まれています。: ") + path);
        return path;
    };
    switch (mode) {
    case TConnectionMode::cmDB:
        return connectName;
    case TConnectionMode::cmExcel:
    case TConnectionMode::cmAccess:
        return QFileInfo(checked(fileName)).fileName();
    case TConnectionMode::cmCSV:
    case TConnectionMode::cmCSV_NoHead: {
        // The folder's own name, also when the path ends with a separator.
        const QStringList parts = checked(folderName).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // "/data/csv/" gives "csv". A path without any part, such as "/" or an empty one, is
        // returned as it is.
        return parts.isEmpty() ? folderName : parts.last();
    }
    }
    // Reached only by a mode value outside the cases above.
    return connectName;
}

// The last /S: argument wins, even one with nothing after it, which clears an earlier name. The
// prefix matches in either case: "/s: my.xml " gives "my.xml". The result is empty when the switch
// is absent.
QString SettingsFileArgument(const QStringList& arguments) {
    QString name;
    for (const QString& a : arguments)
        if (a.startsWith(QStringLiteral("/S:"), Qt::CaseInsensitive))
            name = a.mid(3).trimmed();
    return name;
}

// The whole word has to match after the slash or dash, in any case: "/bde" and "-BDE" count, "BDE"
// and "/BDEX" do not.
bool HasBdeSwitch(const QStringList& arguments) {
    for (const QString& a : arguments)
        if ((a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'))) &&
            a.mid(1).compare(QStringLiteral("BDE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// True only when the restriction was really set; on systems other than Linux nothing is changed
// and the result is false. If the allowed processors are 2 and 3, it pins to 2.
bool PinToFirstProcessor() {
#if defined(__linux__)
    // The first processor this process may use, not processor 0, which a container or a task set
    // may have taken away.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The 0 stands for the calling thread. Threads it starts later inherit the restriction, those
    // already running keep theirs, so the moment of the call matters.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof(one), &one) == 0;
    }
#endif
    return false;
}

// Puts the message of the exception and of each inner one on its own line, outermost first.
QString FrameExceptionText(const Exception& E) {
    QString text;
    for (const Exception* e = &E; e; e = e->InnerException()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += e->Message();
        // Adds a full stop when the last character's code is above that of '.', as after a letter.
        // "Failed." and "Failed!" stay as they are, and so does a line left empty by an empty
        // message, because a line feed also sorts below '.'.
        if (!text.isEmpty() && text.back().unicode() > u'.')
            text += QLatin1Char('.');
    }
    return text;
}

QString HelpFilePath() {
    return IncludeTrailingPathDelimiter(QDir(ProgramDir()).absolutePath()) + QStringLiteral("Orvanta.chm");
}

// ---- the frame ----

TFormMdiMain::TFormMdiMain(QWidget* parent) : QWidget(parent), FHelpViewer(std::make_unique<THelpViewer>()) {
    // The actions have to exist before any message is handled: the WM_TERMINATEAPP handler uses
    // ActTerminate without checking it.
    CreateForm();
    FMessages.On(WM_STARTUP, [this](TMessage& m) { WMStartUp(m); });
    FMessages.On(WM_MAINFORMCLOSED, [this](TMessage& m) { WMMainFormClosed(m); });
    FMessages.On(WM_TERMINATEAPP, [this](TMessage&) { ActTerminate->Execute(); });
    // The factory and the function members set below are defaults that can be replaced from
    // outside; the frame's methods call through them.
    FMainFormFactory = &MakeFormMain;
    ActiveMainForm = [this] { return DefaultActiveMainForm(); };
    ShowConnectDialog = [](TFormConnect& dialog) { return dialog.ShowModal(nullptr); };
    FProjectLoader = [](IMainForm& window, const QString& inFileName) {
        // A window of another kind, as a replaced factory may make, is left without the project's
        // contents.
        if (auto* main = dynamic_cast<TFormMain*>(window.Window()))
            main->LoadProjectFile(inFileName);
    };
    // Only ends the event loop. The frame itself is deleted later, in TOrvantaStartup::Shutdown.
    OnCloseFrame = [] { QCoreApplication::quit(); };
    OnShowSettei = [this] { TFormSettei::ShowSettei(this); };
    OnShowAbout = [] { TFormAbout::ShowAbout(); };
    setFont(FontOfValues(ApplicationSettei.Font));
    try {
        SetFont();
    } catch (...) {
        // A font that cannot be applied leaves the default one; the program still starts.
    }
    FIdleHandler = AddIdleHandler([this] { ApplicationEventsIdle(); });
    // Posted, not called: the first window is made once the event loop runs, and by then Start has
    // had the chance to set another factory.
    PostMessage(this, WM_STARTUP);
}

TFormMdiMain::~TFormMdiMain() {
    // The handler captures this frame, so it must be gone before anything here is torn down.
    RemoveIdleHandler(FIdleHandler);
    // Help windows first, also those opened for no owner: nothing of the help outlives the frame.
    FHelpViewer->CloseAll();
    // The main windows still open go with the frame, the last opened first.
    std::vector<TMainFormEntry> forms;
    // Emptying the member first means that code which runs while a window is being deleted, and
    // asks MainForms, finds none instead of a half-destroyed one.
    forms.swap(FMainForms);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        delete it->Widget.data();
    delete FFormConnect.data();
    // The about box belongs to the application, which ends with the frame.
    delete TFormAbout::Existing();
    if (FormMdiMain == this)
        FormMdiMain = nullptr;
}

void TFormMdiMain::CreateForm() {
    setObjectName(QStringLiteral("FormMdiMain"));
    setWindowTitle(QStringLiteral("オルヴァンタ(x86)"));
    ActionList = new TActionList(this);
    // Without the image lists the commands still work, only without pictures.
    if (ComMod && ComMod->ImageLists)
        ActionList->SetImages(ComMod->ImageLists->ImgApp);
    // Each caption is its hint too. The tool windows this program does not have yet keep their
    // place in the menus, disabled.
    const auto row = [](const char* id, TAction** bind, const QString& caption, int image) {
        return TCommandDef{.Id = id, .Bind = bind, .Caption = caption, .Hint = caption, .ImageIndex = image};
    };
    const auto notYet = [&row](const char* id, TAction** bind, const QString& caption, int image) {
        TCommandDef def = row(id, bind, caption, image);
        def.Enabled = false;
        return def;
    };
    TCommandDef settei = row("ActDatasetSettei", &ActDatasetSettei, QStringLiteral("設定"), imSettei);
    settei.Execute = [this] {
        // Tested again here although Update disables the command: the action can be executed
        // before its state has been refreshed.
        if (OnShowSettei)
            OnShowSettei();
    };
    settei.Update = EnabledWhen([this] { return bool(OnShowSettei); });
    TCommandDef about = row("ActAbout", &ActAbout, QStringLiteral("情報(&U)"), imAbout);
    about.Execute = [this] {
        if (OnShowAbout)
            OnShowAbout();
    };
    about.Update = EnabledWhen([this] { return bool(OnShowAbout); });
    TCommandDef help = row("ActShowHelp", &ActShowHelp, QStringLiteral("ヘルプ"), imHelp);
    help.Execute = [this] { ActShowHelpExecute(); };
    // The key map of the SQL editors: one window for the application, whichever window asks.
    TCommandDef keyMap = row("ActShowKeyMap", &ActShowKeyMap, QStringLiteral("SQLエディタのキー操作"), -1);
    keyMap.Execute = [] { TFormKeyMap::ShowKeyMap(); };
    TCommandDef terminate = row("ActTerminate", &ActTerminate, QStringLiteral("終了"), imTerminate);
    terminate.Execute = [this] { ActTerminateExecute(); };
    RegisterCommands(
        *ActionList,
        {
            settei,
            about,
            notYet("ActCompare", &ActCompare, QStringLiteral("データ比較"), imCompare),
            notYet("ActDBCopy", &ActDBCopy, QStringLiteral("DB間テーブルコピー"), imDBCopy),
            notYet("ActDBCompare", &ActDBCompare, QStringLiteral("DB間テーブル比較"), imDBCompare),
            notYet("ActCsvEditor", &ActCsvEditor, QStringLiteral("CSVエディタ"), imCsvEditor),
            notYet("ActObjectView", &ActObjectView, QStringLiteral("JSON XML パーサー"), imObjectView),
            notYet("ActActiveDirectoryList", &ActActiveDirectoryList, QStringLiteral("Active Directory情報"),
                   imActiveDirectory),
            notYet("ActShowCodeCreate", &ActShowCodeCreate, QStringLiteral("コード生成画面"), imCodeCreate),
            help,
            keyMap,
            terminate,
        });
}

bool TFormMdiMain::event(QEvent* e) {
    // A message with a handler registered in the constructor is dealt with first; the rest goes on
    // to QWidget.
    return FMessages.Dispatch(e) || QWidget::event(e);
}

// An entry's Form pointer dangles once its widget is destroyed; only the QPointer next to it
// notices. Call this before touching any Form in the list.
void TFormMdiMain::pruneMainForms() const {
    FMainForms.erase(std::remove_if(FMainForms.begin(), FMainForms.end(),
                                    [](const TMainFormEntry& f) { return f.Widget.isNull(); }),
                     FMainForms.end());
}

// The windows still alive, in the order they were opened, so the last is the newest. The pointers
// are good only until a window is destroyed: do not keep them across code that runs events.
QList<IMainForm*> TFormMdiMain::MainForms() const {
    pruneMainForms();
    QList<IMainForm*> list;
    for (const TMainFormEntry& f : FMainForms)
        list << f.Form;
    return list;
}

QList<IMainForm*> TFormMdiMain::MainFormsInScreenOrder() const {
    const QList<QWidget*> screen = TFormRegistry::Instance().FormsByActivation();
    QList<IMainForm*> forms = MainForms();
    // A window the registry does not list (none should be) keeps its opening place after the rest.
    auto rank = [&screen](IMainForm* f) {
        const qsizetype at = screen.indexOf(f->Window());
        return at < 0 ? screen.size() : at;
    };
    // The stable sort leaves windows of equal rank, the unlisted ones, in their opening order.
    std::stable_sort(forms.begin(), forms.end(),
                     [&rank](IMainForm* a, IMainForm* b) { return rank(a) < rank(b); });
    return forms;
}

// Null when the program is not in front, and also when the active window is a dialog or tool
// window and not a main window itself.
IMainForm* TFormMdiMain::DefaultActiveMainForm() const {
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    for (IMainForm* f : MainForms())
        if (f->Window() == active)
            return f;
    return nullptr;
}

void TFormMdiMain::SetFont() {
    TWaitCursor wait;
    const QFont appFont = FontOfValues(ApplicationSettei.Font);
    const QFont gridFont = FontOfValues(SimpleGridSettei.Font);
    // The main windows take the application font from the frame: it changes first.
    setFont(appFont);
    const QList<IMainForm*> mains = MainForms();
    for (QWidget* form : TFormRegistry::Instance().FormsByActivation()) {
        form->setFont(appFont);
        auto main =
            std::find_if(mains.begin(), mains.end(), [form](IMainForm* m) { return m->Window() == form; });
        // A main window spreads the fonts through its own SetFont; the general treatment below is
        // for the other registered windows.
        if (main != mains.end()) {
            (*main)->SetFont();
            continue;
        }
        // Only tables directly on the window get the grid font; tables deeper inside keep theirs.
        // Toolbars and ribbons are found at any depth.
        for (QTableWidget* grid : form->findChildren<QTableWidget*>(Qt::FindDirectChildrenOnly))
            grid->setFont(gridFont);
        for (QToolBar* bar : form->findChildren<QToolBar*>())
            bar->setFont(appFont);
        for (TRibbon* bar : form->findChildren<TRibbon*>())
            bar->setFont(appFont);
    }
}

// Returns the window that is to show the new content, already visible, or null when there is no
// factory or it makes nothing. An empty Name leaves the title alone.
IMainForm* TFormMdiMain::GetOrCreateMainForm(const QString& Name, bool IsStart, bool emptyMode) {
    // Both an unset ActiveMainForm and a null answer from it mean that there is no position to
    // save.
    if (!IsStart)
        if (IMainForm* active = ActiveMainForm ? ActiveMainForm() : nullptr)
            active->SaveFormPos(false);
    // Has to come before the test below, which counts the entries and uses the first one's Form
    // pointer.
    pruneMainForms();
    IMainForm* form = nullptr;
    // Takeover needs exactly one window, and that one in empty mode. With two open, a new window
    // is made even if one of them is empty.
    if (FMainForms.size() == 1 && FMainForms.front().Form->EmptyMode()) {
        form = FMainForms.front().Form;
    } else {
        if (!FMainFormFactory)
            return nullptr;
        form = FMainFormFactory(*this, IsStart);
        if (!form)
            return nullptr;
        FMainForms.push_back({form, QPointer<QWidget>(form->Window())});
        // The registry keeps the screen's order (the exit sequence walks it); registering again
        // is harmless.
        TFormRegistry::Instance().RegisterForm(form->Window());
        // A window that is gone may have been the last: the idle check looks again.
        connect(form->Window(), &QObject::destroyed, this, [] { WakeIdle(); });
    }
    // Passing false ends the empty mode of a window taken over here, so the next request opens
    // another window instead of replacing its content.
    form->SetEmptyMode(emptyMode);
    if (!Name.isEmpty())
        form->Window()->setWindowTitle(Name);
    form->Window()->show();
    return form;
}

void TFormMdiMain::CreateNewMainForm() {
    // The window has a name, so it is not empty: the pages a user opens in it are asked about
    // before it closes.
    GetOrCreateMainForm(QStringLiteral("未接続"), false, false);
}

void TFormMdiMain::AddProjectHistory(const QString& inFileName) {
    if (!SettingInfo)
        return;
    const TXMLProjectHistoryType history = SettingInfo->IXMLSetting().System().Application().ProjectHistory();
    // The old entries are copied out first, because the loop below removes them from the settings
    // before the new list is written.
    QStringList previous;
    for (int i = 0; i < history.Count(); ++i)
        previous << history.Items(i);
    const QStringList next = NextProjectHistory(inFileName, previous);
    while (history.Count() > 0)
        history.Delete(0);
    for (const QString& entry : next)
        history.Add(entry);
    SettingInfo->SaveDocument();
    SettingInfo->LoadSettei();
}

// An unknown connection name only brings up the error message: neither callback runs and the
// stored name stays unchanged.
void TFormMdiMain::OpenConnect(const QString& ConnectName, const std::function<void()>& inAcion,
                               const std::function<void()>& inCancelAcion) {
    if (!SettingInfo || SettingInfo->GetConnectionType(ConnectName) == TConnectionType::ctNon) {
        MyMessageDlg(QStringLiteral("不正な接続設定です。"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // Has to be set before the dialog opens: NewConnectionExecute takes no connection name, so
    // this setting is all that carries the choice on.
    SettingInfo->IXMLSetting().System().SetConnectedName(ConnectName);
    NewConnectionExecute(nullptr, TPanelMode::smDB, inAcion, inCancelAcion);
}

// Makes the dialog on first use and keeps it for later calls. It has no Qt parent, so the frame's
// destructor deletes it.
TFormConnect* TFormMdiMain::FormConnect() {
    if (!FFormConnect) {
        FFormConnect = new TFormConnect(nullptr);
        TFormRegistry::Instance().SetFormOwner(FFormConnect, this);
    }
    return FFormConnect;
}

// Runs inCancelAcion when the dialog ends with anything but OK, and inAcion otherwise, before a
// window is looked for. Either may be empty.
void TFormMdiMain::NewConnectionExecute(QWidget* inParentFrom, TPanelMode inPanelMode,
                                        const std::function<void()>& inAcion,
                                        const std::function<void()>& inCancelAcion) {
    TFormConnect* dialog = FormConnect();
    // Set on every call because the dialog is reused and would otherwise keep the mode and parent
    // of the previous one.
    dialog->SetPanelMode(inPanelMode);
    dialog->SetParentFrom(inParentFrom);
    if (ShowConnectDialog(*dialog) != mrOk) {
        if (inCancelAcion)
            inCancelAcion();
        return;
    }
    if (inAcion)
        inAcion();
    const QString name = ConnectWindowName(dialog->ConnectionMode(), dialog->ConnectName(),
                                           dialog->FileName(), dialog->FolderName());
    // A connection is never an empty window, whatever its name turned out to be.
    if (IMainForm* form = GetOrCreateMainForm(name, false, false))
        form->PostConnectExecute();
}

void TFormMdiMain::OpenProject(const QString& AFileName, const std::function<void()>& inAcion) {
    // Without a loader nothing could be read into the window: leave every window as it is rather
    // than rename one after a file it does not show.
    if (!FProjectLoader)
        return;
    if (!QFileInfo(AFileName).isFile()) {
        MyMessageDlg(QStringLiteral("プロジェクトファイルが見つかりません。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    // Runs only after the file has been found, so a caller does not act on a project that cannot
    // be opened.
    if (inAcion)
        inAcion();
    TWaitCursor wait;
    // Only the last extension is dropped: "sales.east.xml" gives the title "sales.east".
    IMainForm* form = GetOrCreateMainForm(QFileInfo(AFileName).completeBaseName(), false, false);
    if (form && FProjectLoader)
        FProjectLoader(*form, AFileName);
}

void TFormMdiMain::ChangeSkin(const QString& inSkinName) {
    // The shared skin changes first; the windows are then asked to apply it. Without settings the
    // change still shows but is not stored.
    if (ComMod)
        ComMod->SetSKin(inSkinName);
    for (IMainForm* f : MainForms())
        f->ApplySkin();
    if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
        return;
    SettingInfo->IXMLSetting().System().Application().SetSkinName(inSkinName);
    SettingInfo->SaveDocument();
}

// Asks the main windows one after another to close and ends the program unless one of them sets
// FCancelClose meanwhile. While FClosing is set, WMMainFormClosed ignores the windows' messages,
// so the decision to end is made here alone.
void TFormMdiMain::ActTerminateExecute() {
    // A second request while the windows are being asked (a posted exit arriving while one of them
    // processes its messages) would walk the same windows again.
    if (FClosing)
        return;
    FCancelClose = false;
    FClosing = true;
    // Clears FClosing on every way out, also when CheckClose throws; left set, it would block each
    // later exit request.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FClosing};
    // Fixed copies of the list, because CheckClose can destroy windows while the loop runs. Entry
    // i of both lists is the same window, and forms[i] may be used only while windows[i] is not
    // null.
    QList<QPointer<QWidget>> windows;
    QList<IMainForm*> forms;
    for (IMainForm* f : MainFormsInScreenOrder()) {
        windows << QPointer<QWidget>(f->Window());
        forms << f;
    }
    for (int i = 0; i < forms.size(); ++i) {
        if (windows[i].isNull())
            continue;
        forms[i]->CheckClose();
        if (FCancelClose)
            break;
    }
    if (!FCancelClose)
        CloseFrame();
}

void TFormMdiMain::ActShowHelpExecute() {
    FHelpViewer->DisplayContents(HelpFilePath(), this);
}

void TFormMdiMain::CloseFrame() {
    if (FClosed)
        return;
    // Set before the hook is called, so a request that arrives from inside it returns at once.
    FClosed = true;
    if (OnCloseFrame)
        OnCloseFrame();
}

void TFormMdiMain::WMStartUp(TMessage&) {
    // From here on the idle check may end the program. If the factory makes no window, the check
    // finds an empty list and closes the frame, so no process stays behind without a window.
    FStartupDone = true;
    GetOrCreateMainForm(QString(), true, true);
    WakeIdle();
}

// WParam is the address of the window that posted the message; a nonzero low byte of LParam asks
// for a fresh empty window once none is left. While another main window is open, nothing happens
// and the program goes on.
void TFormMdiMain::WMMainFormClosed(TMessage& msg) {
    if (FClosing)
        return;
    const QList<IMainForm*> left = MainForms();
    if ((msg.LParam & 0xFF) != 0 && left.isEmpty()) {
        FIsFirstShow = true;
        GetOrCreateMainForm(QString(), true, true);
        return;
    }
    if (left.isEmpty()) {
        CloseFrame();
        return;
    }
    if (left.size() == 1 && reinterpret_cast<qintptr>(left.front()->Window()) == msg.WParam) {
        // The window that posted this is still being destroyed: give it a bounded time to go.
        for (int round = 0; round < 101 && !MainForms().isEmpty(); ++round) {
            QCoreApplication::processEvents();
            if (!MainForms().isEmpty())
                QThread::msleep(10);
        }
        // Runs whether or not the window has gone by now: the sleeps add up to about a second (101
        // times 10 ms), plus the time the events take.
        CloseFrame();
    }
}

// Covers a last window that went away without posting WM_MAINFORMCLOSED; its destroyed signal
// wakes this check.
void TFormMdiMain::ApplicationEventsIdle() {
    // Before the first window was asked for, having none is how the program starts, not a reason
    // to end it.
    if (!FStartupDone || FClosed)
        return;
    if (MainForms().isEmpty())
        CloseFrame();
}

void TFormMdiMain::ApplicationEventsException(const Exception& E) {
    MyMessageBox(FrameExceptionText(E), ApplicationTitle(), MB_ICONERROR | MB_OK);
}

// ---- the program ----

// The main windows' own handling (UnitMain): the newest window shows it.
void MainFormsExceptionHandler(const Exception& E);

// Picks who shows the error. With main windows open the newest decides: a TFormMain has its own
// handling, while any other kind drops EInvalidOperation silently and shows the rest. With a frame
// but no window the frame shows the whole chain of messages; before the frame exists the general
// message is used.
void ShowApplicationException(const Exception& E) {
    if (FormMdiMain && !FormMdiMain->MainForms().isEmpty()) {
        if (dynamic_cast<TFormMain*>(FormMdiMain->MainForms().back())) {
            MainFormsExceptionHandler(E);
            return;
        }
        if (dynamic_cast<const EInvalidOperation*>(&E))
            return;
        ShowExceptionMessage(E);
        return;
    }
    if (FormMdiMain) {
        FormMdiMain->ApplicationEventsException(E);
        return;
    }
    ShowExceptionMessage(E);
}

TOrvantaApplication::TOrvantaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setQuitOnLastWindowClosed(false);
}

bool NotifyWithBackstop(QApplication& app, QObject* receiver, QEvent* event) {
    try {
        // The qualified call bypasses the virtual override. A plain app.notify would come back
        // here through TOrvantaApplication::notify without end.
        return app.QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException();
        return false;
    }
}

bool TOrvantaApplication::notify(QObject* receiver, QEvent* event) {
    return NotifyWithBackstop(*this, receiver, event);
}

TOrvantaStartup::TOrvantaStartup(const QStringList& arguments, IDialogService* dialogs)
    : FArguments(arguments), FDialogs(dialogs) {}

TOrvantaStartup::~TOrvantaStartup() {
    Shutdown();
}

// Installs everything in the order of dependence and returns false when the settings cannot be
// loaded. The caller then must not run the event loop, as there is no frame; Shutdown still undoes
// what was set up.
bool TOrvantaStartup::Start(const TMainFormFactory& factory) {
    // Set before anything else, so that Shutdown also cleans up after a start that fails halfway.
    FStarted = true;
    // The frame is never shown and main windows come and go: the frame decides when the program
    // ends.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("オルヴァンタ"));
    SetApplicationTitle(QStringLiteral("オルヴァンタ"));
    ApplyJapaneseApplicationFont();
    // The application-wide look is settled before the first window is made, so no window starts
    // in the platform's own style and repaints once the skin arrives.
    OrvantaDxSettings();
    auto* localizer = new TLocalizer;
    localizer->SetLocale(1041);
    localizer->SetActive(true);
    FLocalizer.reset(localizer);

    // Installed before the modules are created, so that a failure in loading the settings can
    // already be reported.
    SetApplicationExceptionHandler(&ShowApplicationException);
    // Kept so that Shutdown can put it back.
    FPreviousDialogs = &DialogService();
    if (!FDialogs) {
        FOwnDialogs = std::make_unique<TWidgetDialogService>();
        FDialogs = FOwnDialogs.get();
    }
    SetDialogService(FDialogs);

    // Qt stacks override cursors, so each Begin needs its End, or the wait cursor stays.
    ConnectionModHooks.BeginWaitCursor = [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); };
    ConnectionModHooks.EndWaitCursor = [] { QGuiApplication::restoreOverrideCursor(); };
    ConnectionModHooks.RunThreadWait = [](const std::function<bool()>& threadFunc,
                                          const std::function<void()>& breakProc) {
        const int r = TThreadWaitDlg::Execute(threadFunc, breakProc);
        // Any result other than Cancel and OK counts as twNo.
        return r == TThreadWaitDlg::mrCancel ? TThreadWaitResult::twCancel
               : r == TThreadWaitDlg::mrOk   ? TThreadWaitResult::twOK
                                             : TThreadWaitResult::twNo;
    };
    ConnectionModHooks.KeywordRuleTags = [] {
        // ComMod is looked up at the time of the call because it is made only further down; until
        // then the list is empty.
        return ComMod && ComMod->SyntAnalSQL ? ComMod->SyntAnalSQL->Words(TSyntWordRule::wrKeyword)
                                             : QStringList();
    };
    InstallLoginDialog();

    FCommonMod = std::make_unique<TCommonMod>(FArguments);
    CommonMod = FCommonMod.get();
    try {
        FCommonMod->DataModuleCreate();
    } catch (...) {
        // Without settings nothing else can work: say why and end.
        HandleCurrentException();
        return false;
    }
    if (!SettingInfo)
        return false;

    // Comes before the frame, whose CreateForm takes the command pictures from ComMod.
    FComMod = std::make_unique<TComMod>();
    ComMod = FComMod.get();
    FComMod->DataModuleCreate();

    FFrame = new TFormMdiMain;
    FormMdiMain = FFrame;
    // An empty factory keeps the one set in the frame's constructor.
    if (factory)
        FFrame->SetMainFormFactory(factory);
    return true;
}

// Takes down what Start set up, users before the things they use. A second call, such as the
// destructor's after an explicit one, does nothing.
void TOrvantaStartup::Shutdown() {
    if (!FStarted)
        return;
    FStarted = false;
    // First, because it deletes the remaining main windows while the connections and modules are
    // still there. After a failed start the pointer is null and nothing happens.
    delete FFrame;
    FFrame = nullptr;
    FormMdiMain = nullptr;
    ConnectionModList().Clear();
    if (FComMod) {
        FComMod->DataModuleDestroy();
        FComMod.reset();
    }
    if (FCommonMod) {
        FCommonMod->DataModuleDestroy();
        FCommonMod.reset();
    }
    CommonMod = nullptr;
    ConnectionModHooks = TConnectionModHooks();
    FLocalizer.reset();
    // The earlier service is put back before the own one is destroyed; otherwise the global
    // setting would refer to a deleted object.
    SetDialogService(FPreviousDialogs);
    FOwnDialogs.reset();
    SetApplicationExceptionHandler({});
}
