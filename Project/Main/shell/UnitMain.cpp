/*
 * Builds and runs one main window: its commands, ribbon, status bar, side panes and application
 * menu, its connection, and the questions asked before it closes. Construction has two stages,
 * because MakeFormMain calls AfterConstruction on the finished object to add the side frames,
 * fonts, skin and idle handler. Connecting goes from the shared connect dialog through
 * ConnectExecute and DoConnectExecute to FDatMod; OnAfterConnect and OnAfterDisconnect then fill
 * or clear the panes, status bar and title. The windows share the list of live windows, used for
 * error display and menu refreshes, and the settings document. Teardown follows a strict order in
 * BeforeDestruction, since pages and lists read data that FDatMod holds.
 */
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/shell/MainGuarded.h"
#include "Project/Main/shell/ProjectUnit.h"

#include "Platform/Ado/AdoConnection.h"
#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/DockManager.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/ProgramImages.h"
#include "Platform/Ui/Ribbon.h"
#include "Platform/Ui/SkinController.h"
#include "Platform/Ui/StatusBar.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/ui/ConnectSetteiUnit.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QString ProgramCaption = QStringLiteral("オルヴァンタ(x86)");

// The live main windows, oldest first: the newest one shows the errors no handler caught.
std::vector<TFormMain*>& LiveMainForms() {
    // The list holds plain pointers and owns nothing. The constructor appends a window and
    // BeforeDestruction removes it, so back() is the newest window that is still whole.
    static std::vector<TFormMain*> forms;
    return forms;
}

// The saved connections may have changed (the connect dialog and the editor it opens): every
// application menu on screen lists them again.
void RefreshVisibleBackstages() {
    // The refresh is posted, not called, so it runs from each window's event loop through the
    // WM_REFRESHBACKSTAGE handler instead of inside the dialog code that caused it.
    for (TFormMain* m : LiveMainForms())
        if (m->AppMenuVisible())
            PostMessage(m, WM_REFRESHBACKSTAGE);
}

// The ADO layer ends a connect whose login the user cancelled with this error; it is a cancel,
// not a failure, and shows nothing.
bool IsCancelledLogin(const Exception& E) {
    // The error is recognised by its type and its exact text. If the ADO layer's wording changes,
    // this string must change with it, or a cancelled login will be shown as an error.
    return dynamic_cast<const EADOError*>(&E) &&
           E.Message() == QStringLiteral("接続はキャンセルされました。");
}

// What the window never shows: the silent cancel, invalid operations, a cancelled login.
bool IsSilent(const Exception& E) {
    return dynamic_cast<const EAbort*>(&E) || dynamic_cast<const EInvalidOperation*>(&E) ||
           IsCancelledLogin(E);
}

// A quarter of the window, never narrower than the panes' filter rows and list columns need to be
// read, and never more than two fifths of the window.
int SidePaneStartWidth(int windowWidth) {
    // For a width of 1000 the quarter is 250, which the lower bound lifts to 260; for 1600 it is
    // 400 and stays. For 500 both bounds are 200, so the result is 200. Taking the minimum in the
    // lower bound keeps it from exceeding the upper one, which std::clamp requires.
    return std::clamp(windowWidth / 4, std::min(260, windowWidth * 2 / 5), windowWidth * 2 / 5);
}

// Gives a default-constructed node when no settings document is loaded, so callers test IsNull()
// before they read or write through the result.
TXMLSystemType SettingsSystem() {
    if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
        return TXMLSystemType();
    return SettingInfo->IXMLSetting().System();
}

} // namespace

// Every error that reaches the application's handler while a main window exists is shown once,
// by the newest window; without one the frame's own handler takes it.
void MainFormsExceptionHandler(const Exception& E) {
    if (!LiveMainForms().empty()) {
        LiveMainForms().back()->ApplicationEventsException(E);
        return;
    }
    if (FormMdiMain) {
        FormMdiMain->ApplicationEventsException(E);
        return;
    }
    // No window is there to filter on this path, so the silent kinds are dropped here.
    if (!IsSilent(E))
        ShowExceptionMessage(E);
}

// Runs work at once and shows what it throws. Qt event handlers and slots wrap their bodies in it
// because an exception must not travel through Qt's event loop. Since work runs before Guard
// returns, lambdas passed to it may capture locals by reference. A failure does not reach the
// caller, so a result has to be preset to the value that is right on failure, as closeEvent does.
template <class F> void TFormMain::Guard(F&& work) {
    try {
        work();
    } catch (const Exception& e) {
        ApplicationEventsException(e);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// ---- form definition ----

void TFormMain::CreateForm() {
    // The order matters: images and commands come before the ribbon, which looks commands up by
    // id; the ribbon tab comes before its buttons and gallery; PnlCenter comes before the
    // application menu, which becomes one of its pages. The side frames are not made here but in
    // AfterConstruction.
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(ProgramCaption);
    resize(1000, 700);
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);

    ActionList1 = new TActionList(this);
    // The program's shared image lists are used when they exist. Otherwise the window makes its
    // own set as its child, which is freed with it.
    if (ComMod && ComMod->ImageLists) {
        ImageList1 = ComMod->ImageLists->ImLAll;
        ImageListLarge = ComMod->ImageLists->ImLAll2;
    } else {
        auto* lists = new TProgramImageLists(this);
        ImageList1 = lists->ImLAll;
        ImageListLarge = lists->ImLAll2;
    }
    ActionList1->SetImages(ImageList1);

    CreateConnectionCommands();
    CreatePageCommands();

    Ribbon1 = new TRibbon(this);
    Ribbon1->setObjectName(QStringLiteral("Ribbon1"));
    Ribbon1->SetLargeImages(ImageListLarge);
    Ribbon1->SetApplicationCaption(QStringLiteral("ファイル"));
    RibbonTabMain = Ribbon1->AddTab(QStringLiteral("ホーム"));
    Ribbon1->SetTabHeadersVisible(false);
    connect(Ribbon1, &TRibbon::ApplicationButtonClicked, this, [this] { Guard([this] { ShowAppMenu(); }); });
    setMenuWidget(Ribbon1);
    CreateConnectionRibbon();
    CreatePageRibbon();
    SkinGallery = Ribbon1->AddSkinGallery(RibbonTabMain, QStringLiteral("スキン"));
    connect(Ribbon1, &TRibbon::SkinGalleryChanged, this, [this](const QString& name) {
        Guard([this, &name] {
            if (FMdiMain)
                FMdiMain->ChangeSkin(name);
            else if (ComMod)
                ComMod->SetSKin(name);
        });
    });

    CreateStatusBar();

    PnlCenter = new QStackedWidget(this);
    PnlCenter->setObjectName(QStringLiteral("PnlCenter"));
    PageCont = new TPageControl(PnlCenter);
    PageCont->setObjectName(QStringLiteral("PageCont"));
    PageCont->SetImages(ImageList1);
    // Stays hidden while there are no pages; ShowMainPanels and SetEmptyMode show it once it has
    // some.
    PageCont->hide();
    auto* pageHolder = new QWidget(PnlCenter);
    auto* pageLayout = new QVBoxLayout(pageHolder);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(PageCont);
    PnlCenter->addWidget(pageHolder);
    CreateBackstage();
    // A stack asks for the largest minimum of all its pages; the hidden application menu's would
    // then hold the pages (and the side panes beside them) to its width. Only the shown page
    // counts.
    const auto sizeByShownPage = [this](int shown) {
        for (int i = 0; i < PnlCenter->count(); ++i) {
            QWidget* page = PnlCenter->widget(i);
            const auto policy = i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            page->setSizePolicy(policy, policy);
        }
        PnlCenter->updateGeometry();
    };
    connect(PnlCenter, &QStackedWidget::currentChanged, this, sizeByShownPage);
    // The pages were added before the signal was connected, so the rule has to be applied once by
    // hand for the page already shown.
    sizeByShownPage(PnlCenter->currentIndex());
    setCentralWidget(PnlCenter);
    ConnectPageControl();

    CreateDocking();
}

// Describes the connection and transaction commands as table rows: id, the member that receives
// the action, caption, image, what it runs and what updates its state. The ids are looked up again
// as strings in CreateConnectionRibbon, so a renamed id must change in both places. Some commands
// share an update rule: ActRefreshSchemaFromDB uses that of ActDisConnect, ActRollBack that of
// ActCommit, and ActOutPutTableDef that of ActConnectionInfo. Changing one of these rules
// therefore affects both commands.
void TFormMain::CreateConnectionCommands() {
    // Each caption is its hint too.
    const auto row = [](const char* id, TAction** bind, const QString& caption, int image,
                        std::function<void()> execute, std::function<void(TAction&)> update) {
        return TCommandDef{.Id = id,
                           .Bind = bind,
                           .Caption = caption,
                           .Execute = std::move(execute),
                           .Update = std::move(update),
                           .Hint = caption,
                           .ImageIndex = image};
    };
    // These two wrap a member function as a closure over this window, without or with the action
    // as argument, which is the form a command row takes.
    const auto run = [this](void (TFormMain::*handler)()) { return [this, handler] { (this->*handler)(); }; };
    const auto rule = [this](void (TFormMain::*handler)(TAction*)) {
        return [this, handler](TAction& a) { (this->*handler)(&a); };
    };
    // Made apart from the table because row() has no parameter for visibility. The command is
    // registered like the others but starts invisible.
    TCommandDef outPutTableDef =
        row("ActOutPutTableDef", &ActOutPutTableDef, QStringLiteral("テーブル定義出力"), 13,
            run(&TFormMain::ActOutPutTableDefExecute), rule(&TFormMain::ActConnectionInfoUpdate));
    outPutTableDef.Visible = false;
    RegisterCommands(
        *ActionList1,
        {
            row("ActConnect", &ActConnect, QStringLiteral("接続"), 1, {}, rule(&TFormMain::ActConnectUpdate)),
            row("ActSelectConnect", &ActSelectConnect, QStringLiteral("接続選択"), 2,
                run(&TFormMain::ActSelectConnectExecute), {}),
            row("ActEditConnect", &ActEditConnect, QStringLiteral("接続設定"), 3,
                run(&TFormMain::ActEditConnectExecute), rule(&TFormMain::ActEditConnectUpdate)),
            row("ActDisConnect", &ActDisConnect, QStringLiteral("切断"), 1,
                run(&TFormMain::ActDisConnectExecute), rule(&TFormMain::ActDisConnectUpdate)),
            row("ActReconnect", &ActReconnect, QStringLiteral("再接続"), 4,
                run(&TFormMain::ActReconnectExecute), rule(&TFormMain::ActReconnectUpdate)),
            row("ActRefreshSchemaFromDB", &ActRefreshSchemaFromDB, QStringLiteral("スキーマ再取得"), 11,
                run(&TFormMain::ActRefreshSchemaFromDBExecute), rule(&TFormMain::ActDisConnectUpdate)),
            row("ActReadTableDef", &ActReadTableDef, QStringLiteral("テーブル定義更新"), 12,
                run(&TFormMain::ActReadTableDefExecute), rule(&TFormMain::ActReadTableDefUpdate)),
            outPutTableDef,
            row("ActConnectionInfo", &ActConnectionInfo, QStringLiteral("接続情報"), 5,
                run(&TFormMain::ActConnectionInfoExecute), rule(&TFormMain::ActConnectionInfoUpdate)),
            row("ActTrans", &ActTrans, QStringLiteral("トランザクション"), 20, {},
                rule(&TFormMain::ActTransUpdate)),
            row("ActBeginTrans", &ActBeginTrans, QStringLiteral("スタートトランザクション"), 14,
                run(&TFormMain::ActBeginTransExecute), rule(&TFormMain::ActBeginTransUpdate)),
            row("ActCommit", &ActCommit, QStringLiteral("コミット"), 15, run(&TFormMain::ActCommitExecute),
                rule(&TFormMain::ActCommitUpdate)),
            row("ActRollBack", &ActRollBack, QStringLiteral("ロールバック"), 16,
                run(&TFormMain::ActRollBackExecute), rule(&TFormMain::ActCommitUpdate)),
        });
}

// Needs the registered commands and RibbonTabMain. ActConnect and ActTrans have no work of their
// own in the command table; they are the faces of two drop-down buttons whose menus hold the real
// commands.
void TFormMain::CreateConnectionRibbon() {
    MenuConnect = new QMenu(this);
    AddCommands(MenuConnect, *ActionList1,
                {"ActSelectConnect", "ActReconnect", "ActDisConnect", "ActEditConnect", "ActConnectionInfo",
                 "ActRefreshSchemaFromDB", "ActReadTableDef", "ActOutPutTableDef"});
    Ribbon1->AddLargeButton(RibbonTabMain, &CommandById(*ActionList1, QStringLiteral("ActConnect")),
                            TRibbon::TButtonKind::DropDown, MenuConnect);
    MenuTrans = new QMenu(this);
    AddCommands(MenuTrans, *ActionList1, {"ActBeginTrans", "ActCommit", "ActRollBack"});
    Ribbon1->AddLargeButton(RibbonTabMain, &CommandById(*ActionList1, QStringLiteral("ActTrans")),
                            TRibbon::TButtonKind::DropDown, MenuTrans);
    Ribbon1->AddSeparator(RibbonTabMain);
}

// The bar must exist before its widths are set, because they are measured in its own font. It
// stays hidden until ShowMainPanels.
void TFormMain::CreateStatusBar() {
    StatusBar1 = new TStatusBar(this, MainStatusPanelCount);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    SetStatusPanelWidths();
    setStatusBar(StatusBar1);
    StatusBar1->hide();
}

// Called when the bar is made and again from SetFont, since the fitted widths depend on the font.
void TFormMain::SetStatusPanelWidths() {
    // The first four are fixed; the counts and times get room for the longest text they usually
    // show in the bar's font, so "取得完了:00:00:00.000" is not cut.
    const QFontMetrics fm(StatusBar1->font());
    // The sample's width plus 12 pixels, but at least 100: a sample 150 pixels wide gives 162, one
    // of 60 gives 100.
    const auto fit = [&fm](const char* sample) {
        return std::max(100, fm.horizontalAdvance(QString::fromUtf8(sample)) + 12);
    };
    // One entry per panel, in panel order. The loop below reads MainStatusPanelCount entries, so
    // the array must grow whenever that constant does.
    const int widths[] = {140,
                          100,
                          90,
                          90,
                          100,
                          fit("9,999,999 レコード"),
                          fit("取得：9,999,999 件"),
                          fit("取得完了:00:00:00.000"),
                          -1};
    for (int i = 0; i < MainStatusPanelCount; ++i)
        StatusBar1->SetPanelWidth(i, widths[i]);
}

// Makes the two left panes, tabbed together and hidden, as empty shells. CreateSideFrames later
// puts the lists into Splitter1 and the tree into the layout of treeHolder, so both must already
// exist when it runs.
void TFormMain::CreateDocking() {
    DockManager1 = new TDockManager(this);
    PnlSyutoku = new QWidget;
    PnlSyutoku->setObjectName(QStringLiteral("PnlSyutoku"));
    PnlSyutokuLayout = new QVBoxLayout(PnlSyutoku);
    PnlSyutokuLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, PnlSyutoku);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    PnlSyutokuLayout->addWidget(Splitter1);
    DPnlSyutoku =
        DockManager1->AddPane(DPnlSyutokuId, QStringLiteral("取得設定"), PnlSyutoku, Qt::LeftDockWidgetArea);
    auto* treeHolder = new QWidget;
    treeHolder->setObjectName(QStringLiteral("PnlTree"));
    auto* treeLayout = new QVBoxLayout(treeHolder);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    DPnlTree =
        DockManager1->AddPane(DPnlTreeId, QStringLiteral("ツリー表示"), treeHolder, Qt::LeftDockWidgetArea);
    tabifyDockWidget(DPnlSyutoku, DPnlTree);
    // Closing a side pane only tucks it away to the strip; the user brings it back from there.
    DockManager1->OnCloseQuery = [this](const QString& id) {
        // Returning false refuses the close once the pane has been set to hide itself; any other
        // pane closes normally.
        if (id == DPnlSyutokuId || id == DPnlTreeId) {
            DockManager1->SetAutoHide(id, true);
            return false;
        }
        return true;
    };
    DPnlSyutoku->hide();
    DPnlTree->hide();
}

// Fills the panes made by CreateDocking. It runs after the constructor because the frames need
// FDatMod, Splitter1 and DPnlTree.
void TFormMain::CreateSideFrames() {
    FrTableList = new TFrameTableList(Splitter1);
    FrTableList->setObjectName(QStringLiteral("FrTableList"));
    FrTableList->setMinimumHeight(120);
    FrTableList->SetDatMod(FDatMod);
    // The list's open commands open its selected table here (Enter in its tree runs ActOpenTable).
    const std::pair<TAction*, TCurrentMaxRecordCount> opens[] = {
        {FrTableList->ActOpenTable10, TCurrentMaxRecordCount::cmr10},
        {FrTableList->ActOpenTable100, TCurrentMaxRecordCount::cmr100},
        {FrTableList->ActOpenTableNative, TCurrentMaxRecordCount::cmrNative},
        {FrTableList->ActOpenTable, TCurrentMaxRecordCount::cmrAll}};
    for (const auto& [action, mode] : opens) {
        // Each handler keeps its own copy of the mode, so the four commands still differ after the
        // loop has ended.
        const TCurrentMaxRecordCount m = mode;
        action->OnExecute = [this, m](TAction*) { MainGuarded([this, m] { OpenTableActionExecute(m); }); };
    }
    Splitter1->addWidget(FrTableList);
    FrFieldList = new TFrameFieldList(Splitter1);
    FrFieldList->setObjectName(QStringLiteral("FrFieldList"));
    Splitter1->addWidget(FrFieldList);
    // Extra height goes to the field list, while the table list above keeps its size when the pane
    // is resized.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    FrFieldList->SetDatMod(FDatMod);
    FrFieldList->SetMainForm(FieldListMainForm());

    // Created without a parent; adding it to the pane's layout gives it one. BeforeDestruction
    // still deletes it explicitly, ahead of FDatMod, which it was given here.
    FFormDBTreeView = new TFormDBTreeView;
    FFormDBTreeView->setObjectName(QStringLiteral("FormDBTreeView"));
    FFormDBTreeView->SetDatMod(FDatMod);
    FFormDBTreeView->SetMainForm(this);
    FFormDBTreeView->ClearTree();
    DPnlTree->widget()->layout()->addWidget(FFormDBTreeView);
}

void TFormMain::CreateBackstage() {
    BackstageView = new TBackstage(PnlCenter);
    BackstageView->setObjectName(QStringLiteral("BackstageView"));
    // Takes the member pointer by reference, so the call both creates the page and stores it. The
    // margins leave room around the lists that CreateBackstageLists puts in.
    const auto page = [this](QWidget*& w, const char* name) {
        w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(12, 12, 12, 12);
    };
    page(TabConnect, "TabConnect");
    page(TabRecent, "TabRecent");
    page(TabTool, "TabTool");
    BackstageTabConnect = BackstageView->AddTab(QStringLiteral("接続"), TabConnect);
    BackstageTabRecent = BackstageView->AddTab(QStringLiteral("最近使ったアイテム"), TabRecent);
    BackstageTabTool = BackstageView->AddTab(QStringLiteral("ツール"), TabTool);
    CreateBackstageLists();
    PnlCenter->addWidget(BackstageView);
}

// ---- construction and destruction ----

IMainForm* MakeFormMain(TFormMdiMain& frame, bool IsStart) {
    // The constructor alone leaves a window without side frames, registration or idle handler, so
    // windows are to be made through this function. The window has WA_DeleteOnClose and frees
    // itself when it closes; the caller must not delete it after that.
    auto* w = new TFormMain(&frame, IsStart);
    w->AfterConstruction();
    return w;
}

// The frame is only remembered in FMdiMain and is not the Qt parent, so this is a top-level window
// and Qt does not delete it together with the frame.
TFormMain::TFormMain(TFormMdiMain* AOwner, bool IsStart)
    : QMainWindow(nullptr), FMdiMain(AOwner), FIsStart(IsStart) {
    setAttribute(Qt::WA_DeleteOnClose);
    FMessages.On(WM_PROJECTLOADED, [this](TMessage& m) { WMProjectLoaded(m); });
    FMessages.On(WM_CONNECTEXECUTE, [this](TMessage& m) { WMConnectExecute(m); });
    FMessages.On(WM_FIRSTSHOW, [this](TMessage& m) { WMFirstShow(m); });
    FMessages.On(WM_REFRESHBACKSTAGE, [this](TMessage&) { RefreshBackstage(); });
    // The last argument selects the overload: with a mode, the dialog opens in the mode already
    // set on it; without one, it starts from the current connection.
    ShowConnectDialog = [](TFormConnect& dialog, TCustomConnectionMod* inCurrent, bool inWithMode) {
        return inWithMode ? dialog.ShowModal(dialog.ConnectionMode()) : dialog.ShowModal(inCurrent);
    };
    // FDatMod is read when the hook runs, not when it is set, which is why the hook may be
    // installed before FDatMod exists.
    OnEditConnection = [this](QWidget* parent, const QString& projectName, const QString& name,
                              bool isTemporary, QString& newName) {
        return EditWindowConnection(parent, projectName, FDatMod->ConnectionNode(), name, isTemporary,
                                    newName);
    };
    InstallProjectHooks(*this);
    FDatMod = new TDatMod(this, this);
    CreateForm();
    // From here on this window is the one that shows uncaught errors, so it joins the list only
    // after its widgets have been built.
    LiveMainForms().push_back(this);
    SetApplicationExceptionHandler(&MainFormsExceptionHandler);
}

void TFormMain::AfterConstruction() {
    // The side frames are made before the font and skin steps, which would otherwise skip them
    // because their pointers are still null. Each of these steps has its own try block, so a
    // failure in one does not prevent the next.
    TFormRegistry::Instance().RegisterForm(this);
    CreateSideFrames();
    Ribbon1->SetGallerySkin(CurrentSkinName());
    // The look is a nicety: a window that cannot take it still works.
    try {
        SetRibbonColorScheme();
    } catch (...) {
        // The default colours stay.
    }
    try {
        SetFont();
    } catch (...) {
        // The default font stays.
    }
    try {
        ApplySkin();
    } catch (...) {
        // The default skin stays.
    }
    BackstageView->SetActiveTab(BackstageTabConnect);
    // Added last, so idle work meets a complete window. The handler holds a plain pointer to this
    // window, so its id is kept and BeforeDestruction removes it.
    FIdleHandler = AddIdleHandler([this] { Guard([this] { IdleWork(); }); });
}

TFormMain::~TFormMain() {
    BeforeDestruction();
}

void TFormMain::BeforeDestruction() {
    // A second call does nothing, so the teardown may run ahead of the destructor, which calls it
    // again.
    if (FDestructionDone)
        return;
    FDestructionDone = true;
    // With this flag up, closeEvent accepts without asking and OpenMainFormCount still counts this
    // window.
    FDestroying = true;
    if (FIdleHandler)
        RemoveIdleHandler(FIdleHandler);
    FIdleHandler = 0;
    // Leaving the list before the risky steps sends later errors to another window or to the
    // frame, not to one that is half taken down.
    auto& live = LiveMainForms();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    try {
        StoreLayoutAndDisconnect();
    } catch (...) {
        HandleCurrentException();
    }
    // The QPointers turn null when their widget has already gone, and deleting null does nothing,
    // so tool windows closed earlier need no special case.
    for (QPointer<QWidget>* w : {&FFormLog, &FFormSchemaView, &FFormSchemaIni, &FFormParamQuery, &FFormScript,
                                 &FFormBulkInsert, &FFormStoredProc, &FFormExcelOutOption})
        delete w->data();
    delete FFormQueryBuilder.data();
    delete FFormQueryBuilderCommon.data();
    delete FFormDBTreeView;
    FFormDBTreeView = nullptr;
    // The pages go before FDatMod is deleted, because they too may work on its connection module.
    FreeAllPages();
    // The side lists read the module's schema tables: they go before the holder frees them.
    delete FrFieldList;
    FrFieldList = nullptr;
    delete FrTableList;
    FrTableList = nullptr;
    delete FDatMod;
    FDatMod = nullptr;
    FHistory.Clear();
    // The message is handled after this window has gone, so the pointer in it only serves to
    // identify the window and must not be followed. It is cast to QWidget* first because the class
    // has several bases and another base's address could differ; the receiver has to compare it as
    // a QWidget*.
    if (FMdiMain)
        PostMessage(FMdiMain, WM_MAINFORMCLOSED, qintptr(static_cast<QWidget*>(this)),
                    FClosingProcect ? 1 : 0);
}

void TFormMain::StoreLayoutAndDisconnect() {
    if (MenuWindowList)
        MenuWindowList->clear();
    const TXMLSystemType sys = SettingsSystem();
    // A maximised or minimised window stores nothing here, since its heights are not those of
    // normal use. The height of the SQL pane is taken only from the active window.
    if (windowState() == Qt::WindowNoState && !sys.IsNull()) {
        TFormDataSet* page = ActivePage();
        if (page && page->FrSql && QApplication::activeWindow() == this)
            sys.FrSql().SetFrSql_Height(page->FrSql->height());
        // Only the last window writes the file; the others leave their values in memory for it.
        if (OpenMainFormCount() <= 1)
            SettingInfo->SaveDocument();
    }
    // The connection is closed whatever the window state was, and after the layout has been read
    // from the still existing page.
    if (TCustomConnectionMod* mod = ConnectionMod()) {
        mod->Close();
        mod->TableDef().DBClose();
    }
}

int TFormMain::OpenMainFormCount() const {
    // BeforeDestruction takes the window out of the list before asking, so it is added back here.
    // With two windows open and one being destroyed, that is 1 + 1 = 2, and the closing window
    // does not take itself for the last one. Before destruction the list still contains it and
    // nothing is added.
    if (!FMdiMain)
        return int(LiveMainForms().size()) + (FDestroying ? 1 : 0);
    return int(FMdiMain->MainForms().size());
}

// ---- properties ----

TCustomConnectionMod* TFormMain::ConnectionMod() const {
    return FDatMod ? FDatMod->ConnectionMod() : nullptr;
}

bool TFormMain::Connected() const {
    TCustomConnectionMod* mod = ConnectionMod();
    return mod && mod->Connected();
}

void TFormMain::SetEmptyMode(bool v) {
    FEmptyMode = v;
    // The ribbon stays: its application button is how an empty window gets to a connection.
    PageCont->setVisible(!v && PageCont->count() > 0);
}

void TFormMain::SetProjectLoading(bool v) {
    // Starting a load drops the old pages and the history before the flag goes up; ending it only
    // lowers the flag.
    if (v) {
        ClosePages(false);
        FHistory.Clear();
    }
    FProjectLoading = v;
}

void TFormMain::PostConnectExecute() {
    PostMessage(this, WM_CONNECTEXECUTE);
}

// ---- messages and events ----

bool TFormMain::event(QEvent* e) {
    // The window's own messages are tried first; whatever Dispatch does not take goes on to Qt.
    return FMessages.Dispatch(e) || QMainWindow::event(e);
}

void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window appears again, for instance after being
    // minimised; the flag keeps FormShow to the first.
    if (!FShownOnce) {
        FShownOnce = true;
        Guard([this] { FormShow(); });
    }
}

void TFormMain::FormShow() {
    // Tracking starts only after the stored position has been applied, so the move and resize
    // events of building and placing the window do not overwrite it.
    LoadFormPos();
    FTrackPosition = true;
    SaveFormPos(false);
    if (FMdiMain && FMdiMain->IsFirstShow()) {
        FMdiMain->SetIsFirstShow(false);
        // Posted so that the application menu opens after the window has finished showing. The
        // frame's flag is cleared first, so only one window does this.
        PostMessage(this, WM_FIRSTSHOW);
    }
}

void TFormMain::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (FTrackPosition)
        StorePosition();
}

void TFormMain::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    if (FTrackPosition)
        StorePosition();
}

void TFormMain::StorePosition() {
    // Only the normal geometry is remembered. A maximised window keeps the last normal rectangle
    // in FFormPos, and that is what SaveFormPos stores.
    if (windowState() == Qt::WindowNoState)
        FFormPos = geometry();
    SaveFormPos(false);
}

void TFormMain::WMFirstShow(TMessage&) {
    ShowAppMenu();
}

void TFormMain::WMConnectExecute(TMessage&) {
    if (!FMdiMain)
        return;
    // Uses the values the frame's connect dialog already holds, without showing it.
    ConnectExecute(*FMdiMain->FormConnect(), true);
}

void TFormMain::WMProjectLoaded(TMessage& Msg) {
    ShowMainPanels();
    const int count = PageCont->count();
    // With WParam 1, LParam is the index of the page to select: of three pages, 2 selects the
    // last, while 3 or -1 leaves the selection alone. With any other WParam the first page is
    // selected.
    if (Msg.WParam == 1) {
        if (Msg.LParam >= 0 && Msg.LParam < count)
            PageCont->setCurrentIndex(int(Msg.LParam));
    } else if (count > 0) {
        PageCont->setCurrentIndex(0);
    }
    SetInfo();
    ShowMainPanels();
}

void TFormMain::ApplicationEventsException(const Exception& E) {
    if (IsSilent(E))
        return;
    ShowExceptionMessage(E);
}

// ---- position ----

void TFormMain::LoadFormPos() {
    setGeometry(MainFormRect(geometry(), FIsStart));
    FFormPos = geometry();
}

void TFormMain::SaveFormPos(bool doSave) {
    // Writes the remembered rectangle into the settings in memory, and to the file only when
    // doSave is set. An invalid rectangle leaves the stored values untouched.
    const TXMLSystemType sys = SettingsSystem();
    if (sys.IsNull())
        return;
    if (FFormPos.isValid()) {
        const TXMLMainFormType pos = sys.MainForm();
        pos.SetTop(FFormPos.top());
        pos.SetLeft(FFormPos.left());
        pos.SetWidth(FFormPos.width());
        pos.SetHeight(FFormPos.height());
    }
    if (doSave)
        SettingInfo->SaveDocument();
}

// ---- connecting ----

void TFormMain::ConnectExecute(TFormConnect& pFormConnect, bool inShowPanel) {
    try {
        DoConnectExecute(pFormConnect.ConnectionMode(), pFormConnect.ConnectName(), pFormConnect.FolderName(),
                         pFormConnect.FileName(), pFormConnect.CodePage(), pFormConnect.RefreshSchema(),
                         false);
    } catch (const Exception& e) {
        // A cancelled or silent failure ends here with the title and menu unchanged, and the
        // method returns normally. Callers that need to know whether a connection exists must ask
        // Connected(). Other errors go on to the caller.
        if (IsSilent(e))
            return;
        throw;
    }
    setWindowTitle(FDatMod->ConnectionName());
    // A window that has just connected shows its work, not the menu it was connected from.
    CloseAppMenu();
    if (inShowPanel)
        ShowMainPanels();
}

void TFormMain::DoConnectExecute(TConnectionMode inConnectMode, const QString& inConnectionName,
                                 const QString& inFolderName, const QString& inFileName, int inCodePage,
                                 bool inDoGetSchemaFromDB, bool inProjectLoading,
                                 TConnectionInfo* inConnectionInfo) {
    FDatMod->DoConnectExecute(inConnectMode, inConnectionName, inFolderName, inFileName, inCodePage,
                              inDoGetSchemaFromDB, inProjectLoading, inConnectionInfo);
    // Set after the connect, because only then is the module in use known. The QPointer turns null
    // when the window goes, so a module that lives longer calls nothing.
    if (TCustomConnectionMod* mod = ConnectionMod()) {
        QPointer<TFormMain> self(this);
        mod->OnTransaction = [self](TCustomConnectionMod& Sender, TTransactionType) {
            if (self)
                self->OnTransaction(Sender);
        };
    }
}

bool TFormMain::ShowFormConnect(QWidget* inParentFrom) {
    // False means that there is no frame or that the dialog was not accepted. True means it was
    // accepted, not that the connect succeeded, since ConnectExecute swallows a cancelled login.
    if (!FMdiMain)
        return false;
    TFormConnect& dialog = *FMdiMain->FormConnect();
    dialog.SetParentFrom(inParentFrom);
    const int result = ShowConnectDialog(dialog, ConnectionMod(), false);
    // Done before the result is looked at, because connections can be edited from the dialog and
    // stay changed even when it is cancelled.
    RefreshVisibleBackstages();
    if (result != mrOk)
        return false;
    ConnectExecute(dialog, true);
    return true;
}

bool TFormMain::ShowFormConnect(TConnectionMode inConnectMode, bool inShowPanel, QWidget* inParentFrom) {
    if (!FMdiMain)
        return false;
    TFormConnect& dialog = *FMdiMain->FormConnect();
    dialog.SetParentFrom(inParentFrom);
    // The dialog is shared and keeps its values between uses, so the mode is set before each
    // showing of this kind.
    dialog.SetConnectionMode(inConnectMode);
    const int result = ShowConnectDialog(dialog, ConnectionMod(), true);
    RefreshVisibleBackstages();
    if (result != mrOk)
        return false;
    ConnectExecute(dialog, inShowPanel);
    return true;
}

bool TFormMain::ShowFormConnect(TConnectionMode inConnectMode, const QString& inFileName,
                                QWidget* inParentFrom) {
    if (!FMdiMain)
        return false;
    TFormConnect& dialog = *FMdiMain->FormConnect();
    dialog.SetParentFrom(inParentFrom);
    dialog.SetConnectionMode(inConnectMode);
    // The file name is entered before the dialog opens, so the user can confirm or change it
    // there.
    dialog.SetFileName(inFileName);
    const int result = ShowConnectDialog(dialog, ConnectionMod(), true);
    RefreshVisibleBackstages();
    if (result != mrOk)
        return false;
    ConnectExecute(dialog, true);
    return true;
}

void TFormMain::ShowMainPanels() {
    // isHidden() tells whether the widget itself was hidden, not whether it is on screen, so the
    // test also works before the window has been shown.
    if (!DPnlSyutoku->isHidden() && !StatusBar1->isHidden())
        return;
    // Repainting is held back until all parts are in place, so the intermediate layouts are not
    // drawn.
    setUpdatesEnabled(false);
    StatusBar1->show();
    DPnlSyutoku->show();
    DPnlTree->show();
    PageCont->setVisible(PageCont->count() > 0);
    DPnlSyutoku->raise();
    // The dock starts at its contents' minimum, which cuts the filter boxes, the list columns and
    // the two tab captions; the first time it appears it gets a width the panes can be read in.
    // Later the user's own width stays.
    if (!FSidePanesSized) {
        FSidePanesSized = true;
        // The dock takes sizes once the layout has placed it, after this event.
        QMetaObject::invokeMethod(
            this, [this] { resizeDocks({DPnlSyutoku}, {SidePaneStartWidth(width())}, Qt::Horizontal); },
            Qt::QueuedConnection);
    }
    setUpdatesEnabled(true);
    if (FrFieldList)
        FrFieldList->ShowTab(FrFieldList->TabField);
}

void TFormMain::OnAfterConnect(TCustomConnectionMod& Sender) {
    // Sets up the window for a new connection. The side frames and the tree are tested because
    // they are made later than the window itself.
    if (FFormDBTreeView)
        FFormDBTreeView->ClearTree();
    UpdateTransactionAction();
    if (FrFieldList)
        FrFieldList->SetUseJapaneseDef(FDatMod->GetJapaneseModeEnabled());
    if (FrTableList) {
        FrTableList->SetUseJapaneseDef(FDatMod->GetJapaneseModeEnabled());
        FrTableList->SetList();
    }
    SetCmbBoxTableList();

    const QString name = FDatMod->ConnectionName();
    const TConnectionMode mode =
        Sender.ConnectionInfo() ? Sender.ConnectionInfo()->ConnectionMode() : TConnectionMode::cmDB;
    // A database connection shows its name; the other modes show only the last part of the path,
    // so "/data/sales.csv" becomes "sales.csv". A module without connection information counts as
    // a database.
    StatusBar1->SetPanelText(0, mode == TConnectionMode::cmDB ? name : QFileInfo(name).fileName());
    StatusBar1->SetPanelText(1, Sender.UserID());
    const TXMLConnectionType node = FDatMod->ConnectionNode();
    StatusBar1->SetPanelText(2, node.IsNull() ? QString() : node.Catalog());
    StatusBar1->SetPanelText(3, node.IsNull() ? QString() : node.Schema());

    setWindowTitle(name);
    for (TFormFloat* f : FloatWindows())
        f->setWindowTitle(name);
    DoCloneCursor(true);
    ShowMainPanels();
}

void TFormMain::OnAfterDisconnect(TCustomConnectionMod&) {
    // The reverse of OnAfterConnect. The cloned cursors are switched off before the side lists are
    // cleared.
    DoCloneCursor(false);
    UpdateTransactionAction();
    CloseSchemaView();
    ClearSideLists();
    FNeedSetSyutokuSettei = false;
    StatusBar1->ClearPanels(0, MainStatusPanelCount - 1);
    setWindowTitle(DisconnectedCaption());
}

QString TFormMain::DisconnectedCaption() const {
    // A connection named "sales" gives "sales:切断". Without a module or a saved node only the last
    // word remains.
    const TXMLConnectionType node = FDatMod ? FDatMod->ConnectionNode() : TXMLConnectionType();
    if (!node.IsNull())
        return node.ConnectionName() + QStringLiteral(":切断");
    return QStringLiteral("切断");
}

void TFormMain::OnConnectionModDestroy(TCustomConnectionMod& Sender) {
    // Pages and the script window drop their hold on the module before it goes. Pages that use
    // another connection keep theirs.
    for (TFormDataSet* page : FormDataSetList())
        if (page->ConnectionMod() == &Sender)
            page->OffConnect();
    if (auto* script = qobject_cast<TFormScript*>(FFormScript.data()))
        script->OffConnect(Sender);
}

void TFormMain::OnTransaction(TCustomConnectionMod&) {
    UpdateTransactionAction();
}

void TFormMain::DoCloneCursor(bool inActive) {
    if (FrFieldList)
        FrFieldList->DoCloneCursor(inActive);
    // Only pages that share this window's connection module are switched; a page with a connection
    // of its own keeps its cursor. Without a module no page is touched.
    TCustomConnectionMod* mine = ConnectionMod();
    for (TFormDataSet* page : FormDataSetList()) {
        IDatMod* dat = page->DatMod();
        if (mine && dat && dat->GetConnectionMod() == mine)
            page->DoCloneCursor(inActive);
    }
}

// ---- status bar and title ----

void TFormMain::SetMainStatusText(int inPanel, const QString& inText) {
    // A panel number outside the bar is ignored.
    if (inPanel >= 0 && inPanel < StatusBar1->PanelCount())
        StatusBar1->SetPanelText(inPanel, inText);
}

void TFormMain::SetInfo() {
    // The active page writes its own texts. Without one, the panels from 2 on are emptied, while 0
    // and 1 keep the connection's name and user. Panel 4 then supplies the application title, so
    // it has to be read after this step.
    if (TFormDataSet* page = ActivePage())
        page->CopyToMainStatus();
    else
        StatusBar1->ClearPanels(2, MainStatusPanelCount - 1);
    const QString title = StatusBar1->PanelText(4);
    SetApplicationTitle(title.isEmpty() ? QStringLiteral("Orvanta x86") : title);
}

// ---- transactions ----

void TFormMain::UpdateTransactionAction() {
    // Brings the transaction button in line with the module's real state. It runs after each
    // begin, commit and rollback, and from the hook set in DoConnectExecute, so changes made
    // elsewhere show too.
    TCustomConnectionMod* mod = ConnectionMod();
    const bool inTrans = mod && mod->Connected() && mod->InTransaction();
    ActTrans->SetImageIndex(inTrans ? 18 : 20);
    ActTrans->SetCaption(inTrans ? QStringLiteral("トランザクション中") : QStringLiteral("トランザクション"));
    ActTrans->SetEnabled(mod && mod->Connected());
}

void TFormMain::ActBeginTransExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    // The state is tested again here, because the command's enabled state may be older than the
    // last change.
    if (mod && mod->Connected() && !mod->InTransaction())
        mod->StartTransaction();
    UpdateTransactionAction();
}

void TFormMain::ActBeginTransUpdate(TAction* Sender) {
    TCustomConnectionMod* mod = ConnectionMod();
    Sender->SetEnabled(mod && mod->Connected() && !mod->InTransaction());
}

void TFormMain::ActCommitExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    // An error from the commit is left to pass: FormCloseQuery relies on it to keep the window
    // open.
    if (mod && mod->Connected() && mod->InTransaction())
        mod->Commit();
    UpdateTransactionAction();
}

void TFormMain::ActRollBackExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    // As with the commit, an error must reach the caller, since FormCloseQuery also calls this.
    if (mod && mod->Connected() && mod->InTransaction())
        mod->RollBack();
    UpdateTransactionAction();
}

void TFormMain::ActCommitUpdate(TAction* Sender) {
    TCustomConnectionMod* mod = ConnectionMod();
    Sender->SetEnabled(mod && mod->Connected() && mod->InTransaction());
}

void TFormMain::ActTransUpdate(TAction* Sender) {
    Sender->SetEnabled(Connected());
}

void TFormMain::ActConnectUpdate(TAction* Sender) {
    Sender->SetImageIndex(Connected() ? 0 : 1);
}

// ---- connection commands ----

void TFormMain::ActSelectConnectExecute() {
    ShowFormConnect(this);
    if (Connected())
        ShowMainPanels();
}

void TFormMain::ActEditConnectExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    if (!OnEditConnection) {
        MyMessageDlg(QStringLiteral("接続設定の画面はこのプログラムにはまだありません。"),
                     TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        return;
    }
    // A temporary connection belongs to no project, so an empty project name is handed over.
    const bool temporary = FDatMod->IsTemporaryConnection();
    QString newName;
    const bool saved = OnEditConnection(this, temporary ? QString() : FDatMod->ProjectName(),
                                        FDatMod->ConnectionName(), temporary, newName);
    RefreshVisibleBackstages();
    if (!saved)
        return;
    // The name is set before the information is read again, so that it is looked up under the new
    // name.
    FDatMod->SetConnectionName(newName);
    if (TConnectionInfo* info = mod->ConnectionInfo())
        info->RefeshNodeInfo();
}

void TFormMain::ActEditConnectUpdate(TAction* Sender) {
    Sender->SetEnabled(ConnectionMod() != nullptr && bool(OnEditConnection));
}

bool TFormMain::PagesLetGoOfResults() {
    // Stops at the first page that refuses; the pages asked before it have already given their
    // answer.
    for (TFormDataSet* page : FormDataSetList())
        if (!page->CanCloseResult())
            return false;
    return true;
}

void TFormMain::ActDisConnectExecute() {
    // A disconnect closes the results read through the connection: unapplied edits go only as the
    // user says, and Cancel keeps the connection.
    if (TCustomConnectionMod* mod = ConnectionMod(); mod && mod->Connected() && PagesLetGoOfResults())
        mod->SetConnected(false);
}

void TFormMain::ActDisConnectUpdate(TAction* Sender) {
    Sender->SetEnabled(Connected());
}

void TFormMain::ActReconnectExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    // Everything the new connect needs is copied into locals first, because disconnecting and
    // reconnecting may change or replace the information object.
    TConnectionInfo* info = mod->ConnectionInfo();
    const TConnectionMode mode = info ? info->ConnectionMode() : TConnectionMode::cmDB;
    const QString name = FDatMod->ConnectionName();
    const int codePage = info ? info->CodePage() : 0;
    const QString file = info ? info->FileName() : QString();
    const QString folder = info ? info->FolderName() : QString();
    if (mod->Connected()) {
        // A refusal by a page leaves the existing connection as it was.
        if (!PagesLetGoOfResults())
            return;
        mod->SetConnected(false);
    }
    try {
        DoConnectExecute(mode, name, folder, file, codePage, false, false);
    } catch (const Exception& e) {
        if (IsSilent(e))
            return;
        throw;
    }
}

void TFormMain::ActReconnectUpdate(TAction* Sender) {
    Sender->SetEnabled(ConnectionMod() != nullptr);
}

void TFormMain::ActRefreshSchemaFromDBExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    TWaitCursor wait;
    // Everything that reads the schema tables lets go before they are fetched again: the schema
    // view, the cloned cursors, then the side lists. The flag asking for a fetch from the database
    // must be set before the refresh starts.
    CloseSchemaView();
    DoCloneCursor(false);
    ClearSideLists();
    FNeedSetSyutokuSettei = false;
    mod->SetDoGetSchemaFromDB(true);
    mod->RefreshSchemaFromDB();
}

void TFormMain::ActReadTableDefExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    TWaitCursor wait;
    DoCloneCursor(false);
    ClearSideLists();
    // When the refresh reports false, the cursors switched off above are turned on again here.
    if (!mod->RefreshTableDef())
        DoCloneCursor(true);
}

void TFormMain::ActReadTableDefUpdate(TAction* Sender) {
    TCustomConnectionMod* mod = ConnectionMod();
    TConnectionInfo* info = mod ? mod->ConnectionInfo() : nullptr;
    // The tests run from left to right, so a null info stops before it is used; a non-null info
    // also means that mod is not null.
    Sender->SetEnabled(info && !info->ConnetionNode().IsNull() &&
                       info->TableDefMode() != TTableDefMode::tdNon && mod->TableSchemaClt().Active());
}

void TFormMain::ActOutPutTableDefExecute() {
    if (TCustomConnectionMod* mod = ConnectionMod())
        mod->TableDef().SaveToFile();
}

void TFormMain::ActConnectionInfoExecute() {
    TCustomConnectionMod* mod = ConnectionMod();
    if (!mod)
        return;
    // The dialog lives on the stack and exec() holds until it is closed, so the texts are a
    // snapshot from the moment of opening.
    TFormConnectionInfo info(this);
    // Both texts leave every password out, protected or not: the window is for reading and
    // for screenshots sent to others.
    info.MemoInfo->setPlainText(ConnectionInfoText(*mod));
    info.MemoSetting->setPlainText(ConnectionSettingText(FDatMod->ConnectionNode()));
    info.exec();
}

void TFormMain::ActConnectionInfoUpdate(TAction* Sender) {
    Sender->SetEnabled(ConnectionMod() != nullptr);
}

// ---- fonts and skins ----

void TFormMain::OpenTreeTable(const QString& inCaption, const QString& inSQL,
                              TCurrentMaxRecordCount inMaxRecordCount) {
    // The caption serves as table name and page title alike. The statement is put into the page's
    // SQL text and then run, so the user sees what produced the rows; the page is selected last.
    TFormDataSet* page =
        ADDDataSetForm(QString(), QString(), inCaption, true, TSelectMode::smTable, true, inCaption);
    if (!page)
        return;
    page->AddTextToSQL(inSQL);
    page->OpenDataSet(inSQL, TSelectMode::smSQL, true, -1, inMaxRecordCount);
    SelectPage(page);
}

void TFormMain::SetFont() {
    // The frame holds the application font (the settings' choice on top of the Japanese
    // fallbacks); without a frame the application's own font is the one.
    const QFont appFont = FMdiMain ? FMdiMain->font() : QApplication::font();
    setFont(appFont);
    Ribbon1->setFont(appFont);
    StatusBar1->setFont(appFont);
    // Must follow the bar's new font, because the widths are measured in it.
    SetStatusPanelWidths();
    if (FFormDBTreeView)
        FFormDBTreeView->SetFont();
    if (FrTableList)
        FrTableList->SetFont();
    if (FrFieldList)
        FrFieldList->SetFont();
    for (TFormDataSet* page : FormDataSetList())
        page->SetFont();
}

QString TFormMain::RibbonColorSchemeName() const {
    // Without a skin controller, or when it uses the native style, the scheme is "Silver";
    // otherwise it is the current skin's name.
    if (ComMod && ComMod->dxSkinController1) {
        if (ComMod->dxSkinController1->NativeStyle())
            return QStringLiteral("Silver");
        return ComMod->dxSkinController1->CurrentSkin().Name;
    }
    return QStringLiteral("Silver");
}

void TFormMain::SetRibbonColorScheme() {
    Ribbon1->setProperty("ColorSchemeName", RibbonColorSchemeName());
}

QString TFormMain::CurrentSkinName() const {
    // The skin saved in the settings comes first, then the controller's, and an empty name when
    // neither is there.
    if (const TXMLSystemType sys = SettingsSystem(); !sys.IsNull() && !sys.Application().SkinName().isEmpty())
        return sys.Application().SkinName();
    if (ComMod && ComMod->dxSkinController1)
        return ComMod->dxSkinController1->SkinName();
    return QString();
}

void TFormMain::ApplySkin() {
    SetRibbonColorScheme();
    // The gallery shows the skin in use; setting it fires nothing.
    if (ComMod && ComMod->dxSkinController1)
        Ribbon1->SetGallerySkin(ComMod->dxSkinController1->SkinName());
    if (ComMod && ComMod->dxSkinController1)
        ComMod->dxSkinController1->ApplyToForm(this);
    if (FFormDBTreeView)
        FFormDBTreeView->ApplySkin();
    if (FrTableList)
        FrTableList->ApplySkin();
    if (FrFieldList)
        FrFieldList->ApplySkin();
    for (TFormDataSet* page : FormDataSetList())
        page->ApplySkin();
    // The labels of the application menu read on the menu's own background in every skin.
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    // Runs after the skin has been applied, or the skin could replace these colours again. The
    // search goes through all levels, so labels in every tab are reached, and only the text colour
    // of each palette changes.
    for (QLabel* label : BackstageView->findChildren<QLabel*>()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, text);
        label->setPalette(p);
    }
}

// ---- dropped files ----

void TFormMain::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers the drop only when the drag was accepted here. Any URL is accepted at this
    // point; dropEvent then keeps the local files.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(e);
}

void TFormMain::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasUrls()) {
        QMainWindow::dropEvent(e);
        return;
    }
    QStringList files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    e->acceptProposedAction();
    // A drop of nothing but web addresses gives an empty list, on which DropFiles returns at once.
    Guard([this, &files] { DropFiles(files); });
}

void TFormMain::DropFiles(const QStringList& inFileNames) {
    if (inFileNames.isEmpty())
        return;
    // Makes a page to receive the files when none is open. If there is still none afterwards, the
    // loop below ends at its first step.
    if (!ActivePage() && ActNewSQLPage)
        ActNewSQLPage->Execute();
    for (const QString& file : inFileNames) {
        // Asked anew for each file, so a change of the active page during the previous open is
        // respected.
        TFormDataSet* page = ActivePage();
        if (!page)
            break;
        // One file that cannot be read leaves the others to open.
        try {
            page->SQLFileOpen(file);
        } catch (...) {
            // A dropped file that fails is skipped without a word; the others still open.
        }
    }
    CloseAppMenu();
}

// ---- closing ----

void TFormMain::closeEvent(QCloseEvent* e) {
    if (FDestroying) {
        e->accept();
        return;
    }
    // Starts as false, so an exception caught by Guard leaves the window open.
    bool canClose = false;
    Guard([this, &canClose] { canClose = FormCloseQuery(); });
    if (canClose)
        e->accept();
    else
        e->ignore();
}

bool TFormMain::FormCloseQuery() {
    bool CanClose = true;
    // Every way out goes through here, so the frame learns of a refusal and can stop closing its
    // other windows. The last window to close also writes its position to the file.
    const auto finish = [this, &CanClose] {
        if (FMdiMain)
            FMdiMain->SetCancelClose(!CanClose);
        if (CanClose && OpenMainFormCount() <= 1)
            SaveFormPos(true);
        return CanClose;
    };
    // Only a window with nothing in it closes without questions; a page opened in the start
    // window may hold SQL the user typed.
    if (FEmptyMode && PageCont->count() == 0)
        return finish();
    // Unapplied edits of a result go only as the user says, before the transaction is settled.
    if (!PagesLetGoOfResults()) {
        CanClose = false;
        return finish();
    }

    TCustomConnectionMod* mod = ConnectionMod();
    if (mod && mod->Connected() && mod->InTransaction()) {
        const TModalResult answer = DialogService().MessageDlg(
            QStringLiteral("トランザクション中です。\nコミットしますか？"), TMsgDlgType::mtCustom,
            mbYesNoCancel, 0, windowTitle(), FMdiMain ? FMdiMain : nullptr);
        // Yes commits and No rolls back; any other answer, such as dismissing the dialog, counts
        // as Cancel and keeps both window and transaction.
        if (answer == mrCancel || (answer != mrYes && answer != mrNo)) {
            CanClose = false;
            return finish();
        }
        try {
            if (answer == mrYes)
                ActCommitExecute();
            else
                ActRollBackExecute();
        } catch (const Exception& e) {
            // The transaction is still open: closing now would throw the user's work away.
            if (!IsSilent(e))
                ShowExceptionMessage(e);
            CanClose = false;
            return finish();
        }
    }
    // A running statement is stopped before ConfirmClose decides. CanClose is still true here and
    // is read again afterwards; the connection is closed only if it stayed true, so a refused
    // close leaves it usable.
    if (mod)
        mod->BreakExec();
    ConfirmClose(this, CanClose);
    if (CanClose && mod && mod->Connected())
        mod->Close();
    return finish();
}

void TFormMain::CheckClose() {
    // The window comes to the front first, so the questions closing may ask appear over the window
    // they concern.
    raise();
    activateWindow();
    if (TCustomConnectionMod* mod = ConnectionMod(); mod && mod->ConnectionInfo())
        CloseAppMenu();
    // Lets the window repaint before close() runs the questions in FormCloseQuery. Nothing may
    // follow close(), since an accepted close also deletes the window.
    QCoreApplication::processEvents();
    close();
}
