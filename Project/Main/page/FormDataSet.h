#pragma once
// TFormDataSet: a result page. It pairs the SQL editor frame with the result grid, owns the page's
// result-set module, opens SQL through it and, after every open, sets up the grid and the status
// texts and asks for a larger record limit when the limit left rows on the server.
//
// Contract:
// - WM_USER+3 (DoOpen) runs the module's open; WM_USER+4 runs the after-open work. Both come from
//   the message loop, so a module event never re-enters the page in the middle of its own open.
// - One run at a time: a select, a command, a script or a line-by-line run asked for while another
//   run of the page is going on (asynchronous on the module's worker, or synchronous and not yet
//   returned) is refused with a message saying what runs, before anything of the page changes.
// - A new open over a result with pending changes asks first (the module's question): Yes applies
//   them, No discards them, Cancel keeps the result and opens nothing. CanCloseResult asks the
//   same before the page goes.
// - The page disables the dataset's controls before an open and enables exactly as often as it
//   disabled them when the open ends, failed or not.
// - Destruction first detaches the module's events and breaks a running asynchronous run (the
//   module's BeforeDestruction); only then are the frames and the module freed. The module's worker
//   completions are guarded by the module itself, so nothing calls a freed page back.
// - Main thread only.
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"

#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class TFrameValueList;
class TFrameFieldList;
class TFormDataSet;

inline constexpr int WM_DOOPEN = QEvent::User + 3;
inline constexpr int WM_AFTEROPEN = QEvent::User + 4;

enum class TCsvType { ctComma, ctCommaNonQuote, ctTab };

// What a page asks of the main window that owns it. TFormMain implements it; tests use a double.
class IFormDataSetMain {
public:
    virtual ~IFormDataSetMain() = default;
    // The page is the one on the window's active tab.
    virtual bool IsActiveFormDataSet(const TFormDataSet& inPage) const = 0;
    // Panel inPanel (0-8) of the window's status bar takes the text.
    virtual void SetMainStatusText(int inPanel, const QString& inText) = 0;
    // The fetch-settings command for the table at inDBTableIndex of the connection's table list.
    virtual void ShowFetchSettings(TFormDataSet& inPage, int inDBTableIndex) = 0;
    // The export options dialog: the target workbook and whether a title row is drawn; false when
    // the user cancelled.
    virtual bool GetExcelOutOption(QString& outBookName, bool& outWithTableName) = 0;
    // The workbook name an export returned, offered by the next export.
    virtual void SetCurrentExcelBookName(const QString& inBookName) = 0;
    // What the page's own field list asks of the window (find or add a table page, float the
    // list); none: its open commands do nothing.
    virtual IFieldListMainForm* FieldListMainForm() { return nullptr; }
    // The window's edit popup for the page's SQL editor (its commands work on the focused
    // editor); none: the editor shows no popup.
    virtual QMenu* EditorPopupMenu() { return nullptr; }
    // Runs the window's command behind an editor key map command (find, replace, find next) when
    // the window's own shortcut could not see the key; answers whether one ran.
    virtual bool RunEditorCommand(int inCommand) {
        Q_UNUSED(inCommand);
        return false;
    }
};

// Calls inProc with every child of inOwner that is a page, in child order.
void ForEachFormDataSet(QObject* inOwner, const std::function<void(TFormDataSet&)>& inProc);

class TFormDataSet : public QFrame,
                     public IDBGridFramePage,
                     public ISqlFramePage,
                     public IValueListPage,
                     public IFieldListPage,
                     public IFilterListPage {
    Q_OBJECT
public:
    // AFormMain: the owning main window's side (may be null in tools and tests). Not owned.
    TFormDataSet(QWidget* AOwner, IDatMod* ADatMod, TSelectMode inSelectMode,
                 IFormDataSetMain* AFormMain = nullptr);
    ~TFormDataSet() override;

    // ---- opening
    void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen, int inCuurentDBTableIndex,
                     TCurrentMaxRecordCount inMaxRecordCount) override;
    void DoOpen();
    void PnlMainShow();
    // The bottom panel (editor and field list) takes that height, and keeps it when the page is
    // resized: the grid above takes what the page gains or loses, as it does when the user drags
    // the splitter. Also before the page has its size.
    void SetBottomPanelHeight(int inHeight);
    void OnConnect();
    void OffConnect();
    // The result-set module of a module type (a project being loaded); none without a connection
    // that makes modules.
    void MakeDstMod(int inDstModType);
    // A saved result file; the page becomes a file page captioned with the file's base name.
    void LoadFromFile(const QString& inFileName);
    // An SQL file in a new editor tab, its encoding detected.
    void SQLFileOpen(const QString& AFileName);
    // Does nothing of its own but call OnClose (the floating window docks the page back with it).
    void Close();
    std::function<void(TFormDataSet& Sender)> OnClose;

    // ---- schema and side frames
    // true: the schema was replaced (re-resolve the table index and re-clone the field list);
    // false: the schema is about to be replaced (release every clone of it).
    void DoCloneCursor(bool inActive);
    void SetFieldVisible(const QString& inDBFiled, bool inVisivle) override;
    // The page's field list shows the page's table (when the list is made later, it does then).
    void SetFrFieldList();
    // The side lists (the page's own field list, and the filter list in its filter tab), made now
    // if they were not yet, with what the page has told them since it was made. Most pages never
    // show them, so they are made when first needed rather than with the page.
    TFrameFieldList* SideFieldList();
    TFrameFilterList* SideFilterList();
    // The page's own "有効" of the field list's conditions (kept by the page while the list is
    // not made).
    bool FieldConditionOn() const;
    void SetFieldConditionOn(bool inOn) override;

    // ---- display
    // Resumes (true) or suspends (false) every action list of the page and its frames.
    void EnableAction(bool inEnable);
    void CopyToMainStatus();
    void SetFont();
    void ApplySkin();
    void SetAlwaysShowEditor(bool inValue);
    void OutputCSVExecute(TCsvType inCsvType);
    // Shown while the page is in a floating window (the window sets it).
    bool Floating() const { return FFloating; }
    void SetFloating(bool v);

    // ---- commands (the handlers of the page's actions)
    void ActApplyUpdatesExecute();
    bool ActApplyUpdatesUpdate();
    void ActCancelUpdateExecute();
    void ActReSelectExecute();
    bool ActReSelectUpdate();
    // Refreshes availability and checks of the page's commands (also run at idle).
    void UpdateCommands();

    // ---- status
    QString StatusText(int inPanel) const;
    QStatusBar* StatusBar1 = nullptr;

    // ---- properties
    TCustomDsMod* DsMod() override;
    TSelectMode SelectMode() const override { return FSelectMode; }
    void SetSelectMode(TSelectMode v) { FSelectMode = v; }
    TSelectMode OriginalSelectMode() const { return FOriginalSelectMode; }
    QString Caption() const override { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    QString CurrentSqlTabCaption() const override;
    QString FileName() const override { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    TCustomConnectionMod* ConnectionMod() const override;
    IDatMod* DatMod() const { return FDatMod; }
    IFormDataSetMain* FormMain() const { return FFormMain; }
    void SetFormMain(IFormDataSetMain* v);
    const QString& SchemaName() const { return FSchemaName; }
    void SetSchemaName(const QString& v) { FSchemaName = v; }
    const QString& CatalogName() const { return FCatalogName; }
    void SetCatalogName(const QString& v) { FCatalogName = v; }
    const QString& DBTableName() const { return FDBTableName; }
    void SetDBTableName(const QString& v) { FDBTableName = v; }
    int CurrentDBTableIndex() const { return FCurrentDBTableIndex; }
    void SetCurrentDBTableIndex(int v) { FCurrentDBTableIndex = v; }
    int OriginalDBTableIndex() const override { return FOriginalDBTableIndex; }
    void SetOriginalDBTableIndex(int v) { FOriginalDBTableIndex = v; }
    bool Refreshing() const { return FRefreshing; }
    void SetRefreshing(bool v) { FRefreshing = v; }
    bool LoadingProject() const { return FLoadingProject; }
    void SetLoadingProject(bool v) { FLoadingProject = v; }
    TConnectionType ConnectionType() const { return FConnectionType; }
    // Column captions show the logical (Japanese) names; the setter re-labels the columns.
    bool JapaneseMode() const { return FJapaneseMode; }
    void SetJapaneseMode(bool v);
    // The page floats or is its main window's active page.
    bool IsActivePage() const override;
    // Before the page (and its result) goes: pending changes are applied or discarded as the user
    // says; false when the user keeps them.
    bool CanCloseResult();
    // A run of the page is going on: the message says which, and true is answered.
    bool RefuseRunWhileActive() override;
    // An asynchronous select of the page is still fetching: its first rows may be shown already,
    // and the commands that would edit, reorder or save the result wait for the last row.
    bool RowsArriving() const override;

    // ---- IValueListPage, IFieldListPage
    void AddTextToSQL(const QString& inText) override;
    // Null while the side lists are not made.
    TFrameFieldList* PageFieldList() override { return FrFieldList; }
    TFrameDBGrid* FilterListGridFrame() override { return FrDBGrid; }
    TFrameValueList* FilterListValueList() override { return FrValueList; }

    // ---- ISqlFramePage
    bool HasDsMod() const override;
    bool Connected() const override;
    bool IsImportedData() const override;
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override;
    int64_t Execute(const QString& inSQL) override;
    void ExecuteConnection(const QString& inSQL) override;
    TParamList CommandParams(const QString& inSQL) override;
    ISqlParamFrame* MakeParamFrame(QWidget* parent) override;
    bool AsyncMode() const override;
    bool AsyncSelectExecuting() const override;
    bool AsyncCommandExecuting() const override;
    bool AsyncScriptExecuting() const override;
    void AsyncSelectExecuteCancel(bool inForce) override;
    void AsyncCommandExecuteCancel(bool inForce) override;
    void AsyncScriptExecuteCancel(bool inForce) override;
    bool SupportsScript() const override;
    void RunScript(const QString& inCaption, const QString& inSQL) override;
    TDataSet* SqlHistory() const override;
    bool SupportsRecordCount() const override;
    bool RecordCountOption() const override;
    void SetRecordCountOption(bool inOn) override;
    bool ModuleLimiter(int& outMax) const override;
    bool ConnectionLimiter(int& outMax) const override;
    QString NativeDatasetName() const override;
    bool IsAttMarkParam() const override;
    TDataSet* ResultDataSet() const override;
    QString ResultTableName() const override { return FDBTableName; }
    void
    VisitSelectedRows(const std::function<void(int Count, int Index, TDataSet* DataSet)>& inAction) override;
    QMenu* EditorPopupMenu() override;
    bool RunEditorCommand(int inCommand) override;
    // The statements the last script run handed back.
    int ScriptResultCount() const;

    // ---- child frames (owned by the page's widget tree)
    TFrameDBGrid* FrDBGrid = nullptr;
    TFrameValueList* FrValueList = nullptr;
    TFrameSql* FrSql = nullptr;
    // Null until first needed (SideFieldList / SideFilterList make them).
    TFrameFieldList* FrFieldList = nullptr;
    TFrameFilterList* FrFiterList = nullptr;

    // ---- tool bar and commands (form definition)
    QToolBar* ToolBar1 = nullptr;       // Owned (child).
    QToolBar* BarFloat = nullptr;       // Owned (child); "フローティング終了", shown while floating.
    QMenu* PopCopy = nullptr;           // the grid's cell menu as a tool bar sub-menu
    QMenu* PopColWidth = nullptr;       // the grid's column width menu
    QMenu* PopView = nullptr;           // the grid's view menu
    QMenu* PopGridView = nullptr;       // the three grid modes; takes the caption of the checked one
    QMenu* PopFileOutput = nullptr;     // "ファイル出力"
    QMenu* PopMode = nullptr;           // "ﾓｰﾄﾞ"
    TActionList* ActionList1 = nullptr; // Owned (child).
    TAction *ActApplyUpdates, *ActCancelUpdate, *ActRevertRecord, *ActReSelect, *ActSyutokuJyouken;
    TAction *ActAsync, *ActCacheMode, *ActExport, *ActTabSpeed, *ActTabSyukei, *ActTabCard;
    TAction *ActTabField, *ActTabIndex, *ActTabFilter, *ActSearch, *ActFilter;
    TAction *ActOutputCSV, *ActOutputCSVNonQuote, *ActOutputCSVTab;
    TAction *ActQGSaveExcel, *ActQGSaveHTML, *ActQGSaveXML, *ActQGSaveCsv, *ActQGSaveText;
    TAction *ActSGOutputExcel, *ActEndFloat;

    // The file choosers of the exports (replaceable for tests): the name proposed in, the chosen
    // one out; the encoding only where the export has one (code page, 0 for the default). False
    // on cancel.
    std::function<bool(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt)>
        OnChooseSaveFile;
    std::function<bool(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt,
                       int& ioCodePage)>
        OnChooseExportFile;

protected:
    void customEvent(QEvent* event) override;

private:
    // Marks a synchronous run of the page while it has not returned.
    struct TRunScope {
        TFormDataSet& Page;
        QString Saved;
        TRunScope(TFormDataSet& p, const QString& name) : Page(p), Saved(p.FSyncRun) { Page.FSyncRun = name; }
        ~TRunScope() { Page.FSyncRun = Saved; }
    };
    enum class TGridExportKind { geExcel, geHtml, geXml, geCsv };
    void CreateForm();
    void CreateFieldList();
    void CreateFilterList();
    // The page's table in its field list, not narrowed.
    void ShowTableInFieldList();
    void FilterListAfterOpen();
    void FilterListReleaseClones();
    void FilterListSetFont();
    void CreateActions();
    void CreateToolBars();
    void SetGridMode(TGrvMode inMode);
    void ToggleGridFilter(bool inFilter);
    void ToggleSideTab(int inTab);
    QString ExportName() const;
    int ActiveViewColumnCount() const;
    bool CheckFetch();
    bool ChooseSaveFile(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt);
    bool ChooseExportFile(QString& ioFileName, const QString& inFilter, const QString& inDefaultExt,
                          int& ioCodePage);
    void GridExportExecute(TGridExportKind inKind);
    void TextExportExecute();
    void WorkbookExportExecute();
    void ActExportExecute();
    void ApplyLogicalNames();
    void SetBytesTextHandlers(TDataSet& d);
    void MakeDsMod(TSelectMode m, int t = -1);
    void HookDsMod(bool on);
    void AfterOpenWork(bool inRefreshing);
    // What the after-open work sets up before the grid shows a result: text handlers, logical
    // names and the table the result comes from.
    void PrepareResultDisplay(TDataSet* d);
    // The first rows of an asynchronous fetch have arrived: the grid shows them and those that
    // follow, while the work that needs every row waits for the end.
    void ShowFirstRows();
    void OpenFinished();
    void EnableOwnControls();
    void SetStatusTexts(const QString& c, TDataSet* d);
    // The running count of a fetch in progress (asynchronous rounds, synchronous steps).
    void ShowFetchProgress(int64_t inFetched);
    // The running count of an export in the status bar; inRecords < 0 clears it.
    void ShowExportProgress(const QString& inWhat, qint64 inRecords);
    // Runs an export with its running count in the status bar, taken away when it ends.
    void WithExportProgress(const QString& inWhat, const std::function<void()>& inRun);
    void AskRecordLimit();
    // Edited text follows the connection's blank-to-NULL rule and the field's size.
    void SetFieldTextHandlers(TDataSet& d);
    void FieldSetText(TField& f, const QString& t);
    void SetPanel(int i, const QString& t);

    QString FSchemaName, FCatalogName, FDBTableName, FFileName;
    bool FLoadSetting = true;
    bool FJapaneseMode = false;
    bool FFloating = false;
    IFormDataSetMain* FFormMain = nullptr; // Not owned; the window owns the page.
    TSelectMode FSelectMode = TSelectMode::smNon;
    int FCurrentDBTableIndex = -1;
    bool FRefreshing = false;
    TCustomDsMod* FDsMod = nullptr; // Owned.
    TConnectionType FConnectionType = TConnectionType::ctNon;
    IDatMod* FDatMod = nullptr;
    bool FAfterOpening = false;
    TSelectMode FOriginalSelectMode = TSelectMode::smNon;
    int FOriginalDBTableIndex = -1;
    bool FLoadingProject = false;
    QString FCaption;
    int FDisabledByPage = 0;      // DisableControls calls of ours not yet matched
    int FRefreshRecNo = -1;       // the row to come back to after a refresh
    QString FSyncRun;             // what a synchronous run of the page is doing; empty while none runs
    bool FFirstRowsShown = false; // the grid shows an asynchronous fetch's rows before its end

    int FSideTab = -1; // the field list's tab the side commands showed (0 field, 1 index, 2 filter)
    // What the side lists were told while they were not made, handed to them when they are: the
    // field and index commands of the field list hidden (a page of SQL), the page's table shown in
    // it, the open result's fields listed in the filter list, and the conditions' "有効".
    bool FSideTableTabsHidden = false;
    bool FSideShowsTable = false;
    bool FSideResultFields = false;
    std::optional<bool> FSideConditionOn;
    QSplitter* cxSplitter1 = nullptr;
    QWidget* PnlValue = nullptr;
    QSplitter* SplSql = nullptr;
    QToolBar* BarTabs = nullptr;
    QToolButton* BtnGridView = nullptr;
    QToolButton* BtnTabIndex = nullptr;
    QAction* BtnTabIndexAction = nullptr; // the bar's entry of BtnTabIndex
    QWidget* PnlLeft = nullptr;
    QWidget* PnlGrid = nullptr;
    QWidget* PnlBottom = nullptr;
    QWidget* PnlSql = nullptr;
    QSplitter* SplMain = nullptr;
    std::array<QLabel*, 9> FPanels{};
};
