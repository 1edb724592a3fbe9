#pragma once
// TFormMain: the window the user works in. One ribbon window per connection, with its own taskbar
// entry (no Qt parent; the frame TFormMdiMain keeps it in its list and frees it), bound to at most
// one connection through its own holder TDatMod.
//
// The class is built in three units:
// - UnitMain.cpp: the form definition, construction, the side frames, the connection life cycle
//   and the holder's events, captions, the status bar, transactions and the connection commands,
//   fonts, skins, dropped files, the close query, destruction and the window's messages.
// - UnitMainPages.cpp (and its siblings): the result pages, the tab history, the page commands,
//   the current table and the side lists, query builders and tool windows, the view, project and
//   window commands, the application menu's lists and the window-list menu.
//
// Contract:
// - Life: the frame (or a test) constructs the window, then calls AfterConstruction() (the part of
//   construction that reaches virtuals and the frames); destruction runs BeforeDestruction() from
//   the destructor's first line, which stores the layout, disconnects, frees the tool windows,
//   pages and holder and posts WM_MAINFORMCLOSED to the frame with this window and the
//   close-project flag.
// - The close query asks about an open transaction (commit, roll back, cancel), breaks running
//   work, then asks "終了してよろしいですか？". A failing commit refuses the close (the user's
//   transaction stays open). The frame hears the answer through SetCancelClose. The last main
//   window of the frame stores its position and writes the settings file.
// - Captions follow the connection: its name when connected, name + ":切断" after a disconnect.
// - Dropped files (any length of path) open as SQL in the active page, one new SQL page made first
//   when there is none; an error of one file does not stop the others.
// - An exception that reaches a handler of this window is shown once through ShowExceptionMessage
//   (EAbort and a cancelled login are silent).
// - Commands of tool windows that are not built yet exist with their captions and images and stay
//   disabled (their update handler says so).
// - Main thread only.
#include "Platform/Core/Messages.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/schema/DBTreeViewUnit.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/TableListUnit.h"
#include "Project/Main/shell/FormFloatUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/TabHistory.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class TAction;
class TActionList;
class TBackstage;
class TBackstageGallery;
class TBackstageSelector;
class TFormConnect;
class TFormDataSet;
class TFormFloat;
class TMainPageLinks;
class TMyEditCopy;
class TMyEditCut;
class TMyEditPaste;
class TMyEditSelectAll;
class TMyEditUndo;
class TMySyntEditSearchFind;
class TMySyntEditSearchNext;
class TMySyntEditSearchReplace;
class TFrameFieldList;
class TFrameSql;
class TImageList;
class TPageControl;
class TRibbon;
class TStatusBar;
class TDockManager;
class QDockWidget;
class QToolButton;

inline constexpr int WM_PROJECTLOADED = WM_USER + 5;
inline constexpr int WM_CONNECTEXECUTE = WM_USER + 9;
inline constexpr int WM_FIRSTSHOW = WM_USER + 13;
inline constexpr int WM_REFRESHBACKSTAGE = WM_USER + 15;

// The nine status panels of a main window (the page's own panels have the same count).
inline constexpr int MainStatusPanelCount = 9;

// The ids of the side panes in the dock manager.
inline const QString DPnlSyutokuId = QStringLiteral("DPnlSyutoku");
inline const QString DPnlTreeId = QStringLiteral("DPnlTree");
inline const QString DPnlFieldId = QStringLiteral("DPnlField");

// The frame's factory of main windows: a window constructed and completed (AfterConstruction).
IMainForm* MakeFormMain(TFormMdiMain& frame, bool IsStart);

class TFormMain : public QMainWindow,
                  public IMainForm,
                  public IConnectionWindow,
                  public IFormDataSetMain,
                  public IFormFloatOwner,
                  public IDBTreeMainForm {
    Q_OBJECT
public:
    // AOwner is the frame (kept in FMdiMain, never the Qt parent). IsStart: the start window.
    TFormMain(TFormMdiMain* AOwner, bool IsStart);
    ~TFormMain() override;
    // The construction steps that reach the frames and virtuals; run once by whoever constructs.
    void AfterConstruction();

    // ---- IMainForm
    QWidget* Window() override { return this; }
    bool EmptyMode() const override { return FEmptyMode; }
    void SetEmptyMode(bool v) override;
    void SaveFormPos(bool doSave) override;
    void CheckClose() override;
    void SetFont() override;
    void ApplySkin() override;
    void PostConnectExecute() override;
    void SetClosingProject(bool v) override { FClosingProcect = v; }

    // ---- IFormDataSetMain (the rest in the pages' section)
    void SetMainStatusText(int inPanel, const QString& inText) override;
    // ---- IFormFloatOwner (the rest in the pages' section)
    TStatusBar* MainStatusBar() override { return StatusBar1; }

    // ---- IDBTreeMainForm: the database tree's open commands
    void OpenTreeTable(const QString& inCaption, const QString& inSQL,
                       TCurrentMaxRecordCount inMaxRecordCount) override;

    // ---- IConnectionWindow
    void OnAfterConnect(TCustomConnectionMod& Sender) override;
    void OnAfterDisconnect(TCustomConnectionMod& Sender) override;
    void OnConnectionModDestroy(TCustomConnectionMod& Sender) override;

    // ---- connection and lifecycle (UnitMain.cpp)
    void ConnectExecute(TFormConnect& pFormConnect, bool inShowPanel);
    void DoConnectExecute(TConnectionMode inConnectMode, const QString& inConnectionName,
                          const QString& inFolderName, const QString& inFileName, int inCodePage,
                          bool inDoGetSchemaFromDB, bool inProjectLoading,
                          TConnectionInfo* inConnectionInfo = nullptr);
    // The shared connect dialog (made on first use, owned by the frame), centred on inParentFrom;
    // each returns whether it connected (false: the dialog was cancelled).
    bool ShowFormConnect(QWidget* inParentFrom);
    bool ShowFormConnect(TConnectionMode inConnectMode, bool inShowPanel, QWidget* inParentFrom);
    bool ShowFormConnect(TConnectionMode inConnectMode, const QString& inFileName, QWidget* inParentFrom);
    void SetStatusPanelWidths(); // for the bar's current font
    void ShowMainPanels();
    void SetInfo();
    void DoCloneCursor(bool inActive);
    void UpdateTransactionAction();
    void LoadFormPos();
    // The close query: whether the window may close now (asks, breaks, tells the frame).
    bool FormCloseQuery();
    void SetRibbonColorScheme();
    // The name the ribbon's colour scheme takes: "Silver" for the native style, else the skin's.
    QString RibbonColorSchemeName() const;
    // The skin the gallery starts with: the stored one, else the one in use.
    QString CurrentSkinName() const;
    // Opens each file as SQL in the active page (a new SQL page first when there is none).
    void DropFiles(const QStringList& inFileNames);
    // The caption after a disconnect: the saved connection's name + ":切断", else "切断".
    QString DisconnectedCaption() const;

    TFormMdiMain* MdiMain() const { return FMdiMain; }
    bool IsStart() const { return FIsStart; }
    TDatMod* DatMod() const { return FDatMod; }
    TCustomConnectionMod* ConnectionMod() const;
    bool Connected() const;
    bool ClosingProject() const { return FClosingProcect; }
    bool ProjectLoading() const { return FProjectLoading; }
    void SetProjectLoading(bool v);
    const QString& ProjectFileName() const { return FProjectFileName; }
    void SetProjectFileName(const QString& v) { FProjectFileName = v; }
    // The window's last normal rectangle (stored on each resize, written by SaveFormPos(true)).
    QRect FormPos() const { return FFormPos; }

    // ---- components of the form definition (UnitMain.cpp)
    TActionList* ActionList1 = nullptr; // Owned (child).

    // ---- the editing and search commands of the editors (UnitMainEdit.cpp): they work on the
    // focused editor, whichever page or window holds it, and fill the SQL editors' popup.
    TActionList* EditActionList = nullptr; // Owned (child).
    TMyEditCopy* ActEditCopy = nullptr;
    TMyEditCut* ActEditCut = nullptr;
    TMyEditPaste* ActEditPaste = nullptr;
    TMyEditSelectAll* ActEditSelectAll = nullptr;
    TMyEditUndo* ActEditUndo = nullptr;
    TAction* ActEditRedo = nullptr;
    TAction* ActEditIndent = nullptr;
    TAction* ActEditUnindent = nullptr;
    TAction* ActEditUpperCase = nullptr;
    TAction* ActEditLowerCase = nullptr;
    TAction* ActToggleBookmark[5] = {}; // bookmarks 1-5
    TAction* ActGotoBookmark[5] = {};
    TAction* ActRangeAdd = nullptr;    // the selection becomes a synchronous-edit range
    TAction* ActRangeRemove = nullptr; // the range ending on the caret line goes
    TMySyntEditSearchFind* ActSyntSearchFind = nullptr;
    TMySyntEditSearchReplace* ActSyntSearchReplace = nullptr;
    TMySyntEditSearchNext* ActSyntSearchNext = nullptr;
    QMenu* PopEditor = nullptr; // the SQL editors' popup
    // IFormDataSetMain: the popup with its commands updated for the focused editor.
    QMenu* EditorPopupMenu() override;
    bool RunEditorCommand(int inCommand) override;
    TImageList* ImageList1 = nullptr;     // Not owned: the program's small pictures.
    TImageList* ImageListLarge = nullptr; // Not owned: the program's large pictures.
    TRibbon* Ribbon1 = nullptr;
    int RibbonTabMain = 0;              // the ribbon's one tab (headers hidden)
    QToolButton* SkinGallery = nullptr; // the ribbon's skin gallery; a pick goes to the frame
    TStatusBar* StatusBar1 = nullptr;
    TDockManager* DockManager1 = nullptr;
    QDockWidget* DPnlSyutoku = nullptr; // "取得設定": table list above, field list below
    QDockWidget* DPnlTree = nullptr;    // "ツリー表示": the database tree
    QWidget* PnlSyutoku = nullptr;      // the content of DPnlSyutoku
    QVBoxLayout* PnlSyutokuLayout = nullptr;
    QSplitter* Splitter1 = nullptr;      // sizes the table list against the field list
    QStackedWidget* PnlCenter = nullptr; // the page control, or the backstage while it is open
    TPageControl* PageCont = nullptr;
    TBackstage* BackstageView = nullptr;
    int BackstageTabConnect = 0;   // "接続"
    int BackstageTabRecent = 1;    // "最近使ったアイテム"
    int BackstageTabTool = 2;      // "ツール"
    QWidget* TabConnect = nullptr; // the pages of the three tabs (filled by CreateBackstageLists)
    QWidget* TabRecent = nullptr;
    QWidget* TabTool = nullptr;
    QMenu* MenuConnect = nullptr; // ActConnect's drop-down
    QMenu* MenuTrans = nullptr;   // ActTrans's drop-down

    // The side frames. The table list and the database tree keep their places (empty panels)
    // until their units exist.
    TFrameFieldList* FrFieldList = nullptr;     // Owned (child of PnlSyutoku).
    TFrameTableList* FrTableList = nullptr;     // Owned (child of PnlSyutoku).
    TFormDBTreeView* FFormDBTreeView = nullptr; // Owned (content of DPnlTree).

    // ---- connection commands (UnitMain.cpp)
    TAction* ActConnect = nullptr;             // "接続" (drop-down holder; image 0 connected, else 1)
    TAction* ActSelectConnect = nullptr;       // "接続選択"
    TAction* ActEditConnect = nullptr;         // "接続設定"
    TAction* ActDisConnect = nullptr;          // "切断"
    TAction* ActReconnect = nullptr;           // "再接続"
    TAction* ActRefreshSchemaFromDB = nullptr; // "スキーマ再取得"
    TAction* ActReadTableDef = nullptr;        // "テーブル定義更新"
    TAction* ActOutPutTableDef = nullptr;      // "テーブル定義出力" (not visible)
    TAction* ActConnectionInfo = nullptr;      // "接続情報"
    TAction* ActTrans = nullptr;               // "トランザクション" (drop-down holder)
    TAction* ActBeginTrans = nullptr;          // "スタートトランザクション"
    TAction* ActCommit = nullptr;              // "コミット"
    TAction* ActRollBack = nullptr;            // "ロールバック"

    void ActSelectConnectExecute();
    void ActEditConnectExecute();
    void ActEditConnectUpdate(TAction* Sender);
    void ActDisConnectExecute();
    // Every page lets go of its result: unapplied edits are applied or dropped as the user answers;
    // false when the user kept one (nothing was closed).
    bool PagesLetGoOfResults();
    // Shared by ActDisConnect, ActShowAllSchema, ActParamQuery and ActRefreshSchemaFromDB.
    void ActDisConnectUpdate(TAction* Sender);
    void ActReconnectExecute();
    void ActReconnectUpdate(TAction* Sender); // also ActSaveProject's
    void ActRefreshSchemaFromDBExecute();
    void ActReadTableDefExecute();
    void ActReadTableDefUpdate(TAction* Sender);
    void ActOutPutTableDefExecute();
    void ActConnectionInfoExecute();
    void ActConnectionInfoUpdate(TAction* Sender);
    void ActBeginTransExecute();
    void ActBeginTransUpdate(TAction* Sender);
    void ActCommitExecute();
    void ActRollBackExecute();
    void ActCommitUpdate(TAction* Sender); // also ActRollBack's
    void ActTransUpdate(TAction* Sender);
    void ActConnectUpdate(TAction* Sender);

    // The saved-connection editor of ActEditConnect: edits name (temporary: a file connection's
    // element) and returns whether it closed with OK, giving its connection name. Empty: no editor
    // is available, the command says so.
    std::function<bool(QWidget* parent, const QString& projectName, const QString& name, bool isTemporary,
                       QString& newName)>
        OnEditConnection;
    // Runs the shared connect dialog modally: with the current module (inWithMode false) or with
    // the mode and file preset by the caller. Replaceable for tests; the default shows it.
    std::function<int(TFormConnect& dialog, TCustomConnectionMod* inCurrent, bool inWithMode)>
        ShowConnectDialog;
    // Which of the frame's windows are open (the last window stores its position); default: the
    // frame's list.
    int OpenMainFormCount() const;

    // ---- pages, commands and menus (UnitMainPages.cpp, UnitMainCommands.cpp, UnitMainBackstage.cpp)
    // Public operations used by the pages, the side frames, the floating window and the tools.
    TFormDataSet* ADDDataSetForm(const QString& inSchemaName, const QString& inCatalogName,
                                 const QString& inTabeleName, bool inCreateNewSQLTab,
                                 TSelectMode inSelectMode, bool inShowMainPanel,
                                 const QString& inTabTitle = QString());
    void DockToPage(TFormDataSet* inFormDataSet) override;
    void SelectPage(TFormDataSet* inFormDataSet);
    TFormDataSet* GetFormDataSets(const QString& inSchemaName, const QString& inCatalogName,
                                  const QString& inTabeleName);
    TFormDataSet* GetCurrentFormDataSet();
    TFormDataSet* GetActivePageFormDataSet();
    // The page of the active tab whether or not this window is the active form.
    TFormDataSet* ActivePage() const;
    void AddTextToSQL(const QString& inText);
    void OpenTable(int inDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount);
    void FloatFieldList();
    void DockFieldList();
    void ShowQueryBuilder();
    void ShowQueryBuilder(TFrameSql* inFrameSql, const QString& inSql);
    void QueryBuilderMetadataRefreshed(QObject* Sender);
    bool GetExcelOutOption(QString& outBookName, bool& outWithTableName) override;
    QString MakeFormDataSetName(int inDBTableIndex);
    void SetCmbBoxTableList();
    const QString& CurrentExcelBookName() const { return FCurrentExcelBookName; }
    void SetCurrentExcelBookName(const QString& v) override { FCurrentExcelBookName = v; }
    // IFormDataSetMain and IFormFloatOwner.
    bool IsActiveFormDataSet(const TFormDataSet& inPage) const override;
    void ShowFetchSettings(TFormDataSet& inPage, int inDBTableIndex) override;
    bool OwnsPage(const TFormDataSet* inFormDataSet) const override;
    // What the field list reaches (its table pages, the pin); lives as long as the window.
    IFieldListMainForm* FieldListMainForm();
    // A new docked table page for the field list (select mode smTable, its SQL tabs removed).
    TFormDataSet* AddTablePage(const QString& inSchemaName, const QString& inCatalogName,
                               const QString& inTableName);
    // Every page of this window, docked or floating, in the order they were made.
    std::vector<TFormDataSet*> FormDataSetList() const;
    QObject* FormQueryBuilder() const { return FFormQueryBuilder; }
    int PageCount() const { return FPageCount; }
    // "SQLログ表示": this window's SQL log window, made on first use with the window's holder,
    // captioned after this window, shown (restored when minimised) and refreshed each time.
    void ActShowSqlLogExecute();

    // Hooks of the form definition: the page, view, project, tool and window commands and their
    // ribbon buttons (after the connection commands), the backstage's lists and buttons inside
    // TabConnect/TabRecent/TabTool, and the page control's signals.
    void CreatePageCommands();
    void CreatePageRibbon();
    void CreateBackstageLists();
    void ConnectPageControl();
    // Every page of the window leaves its connection and is freed (the destruction's part).
    void FreeAllPages();
    // The floating page windows of this window (they take its caption).
    std::vector<TFormFloat*> FloatWindows() const;

    // Page change and tab history.
    void PageContChange();
    void RecordTabHistory();
    void PruneTabHistory();
    void ClosePages(bool inKeepActive);
    void ActPageBackExecute();
    void ActPageFowardExecute();

    // Current table and the side lists.
    bool SetCurrentTableIndex(int inIndex);
    void ApplyCurrentTable();
    void SyncFieldListTable();
    void OpenTableByIndex(int inIndex, TCurrentMaxRecordCount inMaxRecordCount);
    void OpenTableActionExecute(TCurrentMaxRecordCount inMaxRecordCount);
    void ClearSideLists();
    void CloseSchemaView();
    // The idle work: the side lists follow FCurrentTableIndex.
    void IdleWork();

    // Application menu.
    void ShowAppMenu();
    void CloseAppMenu();
    bool AppMenuVisible() const;
    void RefreshBackstage(); // WM_REFRESHBACKSTAGE
    void FillConnectionGallery(const QString& inFilter);
    void FillRecentLists();
    void BackstageTabLayout();

    // Window-list menu.
    void ActWindowListPopup();
    void ActShowFormExecute(QObject* inTag);

    // Commands of pages, view, project and window, tool windows and the application menu.
    TAction* ActNewSQLPage = nullptr;      // "新規ページ"
    TAction* ActDeletePage = nullptr;      // "このページを閉じる"
    TAction* ActDeleteOtherPage = nullptr; // "すべての残りのページを閉じる"
    TAction* ActDeleteAllPage = nullptr;   // "すべてのページを閉じる"
    TAction* ActPageNameChange = nullptr;  // "タブ名変更"
    TAction* ActPageMove = nullptr;        // "位置変更"
    TAction* ActPageFloat = nullptr;       // "フローティング"
    TAction* ActPageBack = nullptr;
    TAction* ActPageFoward = nullptr;
    TAction* ActDataImprot = nullptr;      // "データ読込"
    TAction* ActDataSetSave = nullptr;     // "保存"
    TAction* ActPageJyouken = nullptr;     // "取得条件"
    TAction* ActPageJyoukenPage = nullptr; // "取得条件ページ"
    TAction* ActShowJyouken = nullptr;
    TAction* ActTree = nullptr;              // "ツリー表示"
    TAction* ActQueryBuilder = nullptr;      // "クエリビルダー"
    TAction* ActShowAllSchema = nullptr;     // "スキーマ情報"
    TAction* ActShowSqlLog = nullptr;        // "SQLログ表示"
    TAction* ActShowMakeSchemaIni = nullptr; // "CSV読込用スキーマ生成"
    TAction* ActParamQuery = nullptr;        // "パラメータクエリ一括実行"
    // Makes (once), captions and shows the parameterised-query window (ActParamQuery).
    void ShowParamQuery();
    TAction* ActScriptExec = nullptr;        // "スクリプト実行"
    TAction* ActBulkInsert = nullptr;        // "バルクインサート"
    TAction* ActStoredProc = nullptr;        // "ストアードプロシージャ"
    TAction* ActShowVeiwDefForm = nullptr;   // "View定義"
    TAction* ActJapanese = nullptr;          // "論理名表示"
    TAction* ActShowNull = nullptr;          // "<NULL>を表示"
    TAction* ActEditEnterSync = nullptr;     // "エディット選択同期"
    TAction* ActStyleEdit = nullptr;         // "スタイル編集"
    TAction* ActZoomIn = nullptr;            // "拡大"
    TAction* ActZoomOut = nullptr;           // "縮小"
    TAction* ActAlwaysShowEdit = nullptr;    // "常に編集モード"
    TAction* ActOpenProject = nullptr;       // "プロジェクトを開く"
    TAction* ActOpenProjectRibbon = nullptr; // "プロジェクトを開く" (application menu)
    TAction* ActSaveProject = nullptr;       // "プロジェクトを保存"
    TAction* ActCloseProject = nullptr;      // "プロジェクトを閉じる"
    TAction* ActClose = nullptr;             // "終了" (this window)
    TAction* ActExit = nullptr;              // "終了" (the application)
    TAction* ActShowAppMenu = nullptr;       // "メニュー"
    TAction* ActShowAppMenu2 = nullptr;      // "アプリケーションメニュー"
    TAction* ActSettei = nullptr;            // "設定"
    TAction* ActAbout = nullptr;             // "情報"
    TAction* ActShowHelp = nullptr;          // "ヘルプ"
    TAction* ActShowKeyMap = nullptr;        // "SQLエディタのキー操作"
    TAction* ActAllSave = nullptr;           // "一括保存" (hidden)
    TAction* ActConnectDB = nullptr;         // "データベース"
    TAction* ActConnectExcel = nullptr;      // "Excel"
    TAction* ActConnectAccess = nullptr;     // "Access"
    TAction* ActConnectCSV = nullptr;        // "CSV"
    TAction* ActConnectNon = nullptr;        // "接続無し"
    TAction* ActWindowList = nullptr;        // "ウィンドウ"
    TAction* ActShowForm = nullptr;          // "ActShowForm"
    QMenu* PopupMenuPage = nullptr;          // the page tabs' popup
    QMenu* MenuWindowList = nullptr;         // ActWindowList's drop-down

    // The application menu's lists.
    TBackstageGallery* RbvgConnectionList = nullptr;
    TBackstageGallery* RbvgRecentConnectionList = nullptr;
    TBackstageGallery* RbvgRecentProjectList = nullptr;
    TBackstageGallery* RbvgRecentSqlFileList = nullptr;
    TBackstageGallery* RbvgToolList = nullptr;
    QLineEdit* EdConnectFilter = nullptr;
    QLineEdit* EdRecentFilter = nullptr;
    QLineEdit* EdProjectFilter = nullptr;
    QLineEdit* EdSqlFileFilter = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // ---- UnitMain.cpp
    void CreateForm();
    void CreateConnectionCommands();
    void CreateConnectionRibbon();
    void CreateStatusBar();
    void CreateDocking();
    void CreateSideFrames();
    void CreateBackstage();
    void FormShow();
    void StoreLayoutAndDisconnect();
    void BeforeDestruction();
    void WMProjectLoaded(TMessage& Msg);
    void WMConnectExecute(TMessage& Msg);
    void WMFirstShow(TMessage& Msg);
    void OnTransaction(TCustomConnectionMod& Sender);
    void ApplicationEventsException(const Exception& E);
    friend void MainFormsExceptionHandler(const Exception& E);
    void StorePosition();
    // Runs work; every exception but a silent cancel is shown once.
    template <class F> void Guard(F&& work);

    TMessageMap FMessages;
    TFormMdiMain* FMdiMain = nullptr; // Not owned: the frame outlives its windows.
    bool FIsStart = false;
    int FCurrentTableIndex = -1;
    QString FCurrentExcelBookName;
    bool FNeedSetSyutokuSettei = false;
    int FPageCount = 0;
    TDatMod* FDatMod = nullptr; // Owned (child); freed in BeforeDestruction.
    int FMouseClickPageIndex = -1;
    // The tool windows, each made on first use and freed with the window. Not yet built kinds stay
    // null and their commands disabled.
    QPointer<QWidget> FFormLog, FFormSchemaView, FFormSchemaIni, FFormParamQuery, FFormScript,
        FFormBulkInsert, FFormStoredProc, FFormExcelOutOption;
    QPointer<QObject> FFormQueryBuilder, FFormQueryBuilderCommon;
    QDockWidget* FDPnlField = nullptr; // the floating panel of the field list (DPnlFieldId)
    QString FProjectFileName;
    bool FClosingProcect = false;
    int FTableIndex = 0;
    bool FEmptyMode = false;
    bool FProjectLoading = false;
    bool FDestroying = false;
    bool FShownOnce = false;
    bool FSidePanesSized = false; // the side panes got their starting width
    bool FTrackPosition = false;  // the resize handler is attached after the first show
    bool FDestructionDone = false;
    QRect FFormPos;
    int FIdleHandler = 0;

    // ---- pages, commands and menus (UnitMainPages.cpp ...)
    // Pages held by identity: the page control's id of the sheet that holds each docked page.
    struct TPageEntry {
        QPointer<TFormDataSet> Page;
        quint64 SheetId = 0; // 0: the page floats
    };
    friend class TMainPageLinks;
    TPageEntry* FindEntry(const TFormDataSet* inPage);
    const TPageEntry* FindEntry(const TFormDataSet* inPage) const;
    quint64 SheetOf(const TFormDataSet* inPage) const;
    TFormDataSet* PageOfSheet(quint64 inSheetId) const;
    // Leaves the connection, breaking an asynchronous run of the page first, and frees the page.
    void FreePage(TFormDataSet* inPage);
    void UpdateTabImages();
    int TabImageOf(const TFormDataSet* inPage) const;
    void PageTabMouse(QEvent* e);
    void CreateToolWindowCommands();
    void CreateViewCommands();
    void CreateProjectCommands();
    void CreateEditCommands();
    void RefillGallery(TBackstageGallery* gallery, const QString& inFilter);
    void ConnectionItemChosen(const QString& inName);
    void SqlFileItemChosen(const QString& inFileName);
    void ZoomForms(int inMul, int inDiv);

    std::vector<TPageEntry> FFormDataSetList;
    std::vector<QPointer<TFormFloat>> FFloatList;
    TTabHistory FHistory; // tab ids in activation order
    bool FHistoryMoving = false;
    bool FPageChangeSuspended = false;                  // the page control's change handling is off (a flag)
    std::unique_ptr<IFieldListMainForm> FFieldListMain; // made by FieldListMainForm()
    TMainPageLinks* FLinks = nullptr;              // the same object as FFieldListMain; also watches the tabs
    TBackstageSelector* FRecentSelector = nullptr; // the recent tab's lists: connections, projects, SQL files
    QWidget* FSharedHeader = nullptr;              // the header group that moves onto the active tab
    QLabel* FHeaderTitle = nullptr;

public:
    // Loading a file into this window and saving it (the project unit's, filled at construction;
    // replaceable for tests). Without them the project commands are disabled.
    std::function<void(TFormMain& window, const QString& inFileName)> OnLoadProject;
    std::function<void(TFormMain& window, const QString& inFileName, bool inWithData)> OnSaveProject;
    // The file chooser of the open and save commands (replaceable for tests): the proposed name in,
    // the chosen one out; false on cancel.
    std::function<bool(QString& ioFileName, const QString& inTitle, const QString& inFilter,
                       const QString& inDefaultExt, bool inSave)>
        OnChooseFile;
    // The back/forward history (read by tests and the commands' update handlers).
    const TTabHistory& History() const { return FHistory; }
    // Moves the page out of its tab into a floating window; returns the window.
    TFormFloat* FloatPage(TFormDataSet* inPage);
    // The page control's accept predicate for a dragged tab.
    bool AcceptsDraggedPage(TPageControl* inSource, quint64 inPageId) const;
    // A tool window's caption as it is opened: this window's caption, ":" and the tool's own.
    void ToolWindowCaption(QWidget* inTool, const QString& inOwnCaption);
    // Renames the active page (what ActPageNameChange runs after asking).
    void RenameActivePage(const QString& inCaption);
    void ActDeletePageExecute();
    void ActNewSQLPageExecute();
    void ActDataImprotExecute();
    void ActZoomInExecute();
    void ActZoomOutExecute();
    void ActOpenProjectExecute();
    // Loads a project file into this window (what the open commands run after the file is chosen).
    void LoadProjectFile(const QString& inFileName);
    void ActSaveProjectExecute();
};
