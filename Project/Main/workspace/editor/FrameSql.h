#pragma once
// TFrameSql: the SQL editing half of a result page. A syntax editor with SQL highlighting, a row
// of tabs (one TSqlData each), the commands that run the text as a select, a command or a script,
// the "@" and "?" marker rewriting, the parameter frame beside the editor, SQL files with their
// encodings and the recent-file list, and the editing conveniences of the editor.
//
// The frame reaches its page only through ISqlFramePage, which the page implements; without a
// page (or before it is set) every run command does nothing.
//
// Contract (beyond the commands' own texts):
// - The document list and the tabs always have the same length and order; before any tab switch
//   the editor is saved into the current document (SaveMemo), after it the chosen one is loaded.
// - Renaming a tab changes its caption only (a table tab that gets a name becomes an ordinary
//   tab); the document keeps its file path, so the next save writes where the file came from.
// - Opening a file: the encoding is detected when none is given; bytes the encoding cannot read
//   are read once more in the default encoding, and the tab keeps the encoding that read them.
// - Saving: the whole text is encoded first; a character the tab's encoding cannot hold is
//   reported (error, OK) before anything is written and the file stays as it was; otherwise the
//   file is replaced atomically. A failed save leaves the tab unsaved-looking as before.
// - Parameters: a statement with parameters shows the page's parameter frame beside the editor;
//   a new list of names stops the run for the user to fill in values, the same names run with
//   the values of the frame. A value that cannot be written stops the run with its message and
//   keeps the frame open. Without a frame (no page) such a statement is refused with a message.
// - "一括実行" runs every non-blank line in order on the connection; the first line that fails
//   stops the run with a message naming its line number and its error.
// - Markers: with "@ パラメータ対応" every "@" of the code (not inside literals, quoted names or
//   comments) becomes ":"; with "? パラメータ対応" every "?" of the code becomes :P1, :P2, ...
//   (SqlParamMarker.h). The two exclude each other.
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/Encoding.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/workspace/editor/SqlData.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QScrollBar;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class TDataSet;
class TEditorScrollBar;
class IDatMod;
class TCustomDsMod;
class TFormScript;
class TFormSqlHistrory;
class TSettingInfo;
class TSyntCompletionPopup;
class TColumnCompletionIndex;

// The parameter frame as the editor frame uses it (the page makes it).
class ISqlParamFrame {
public:
    virtual ~ISqlParamFrame() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetCommandMode(bool inCommandMode) = 0;
    // Takes the statement's parameters; answers whether the list changed.
    virtual bool SetParamList(const TParamList& inParamList) = 0;
    virtual void FocusParamGrid() = 0;
    virtual void ParamValueToDataSet() = 0;
};

// What the editor frame asks of its page and the page's result-set and connection modules.
class ISqlFramePage {
public:
    virtual ~ISqlFramePage() = default;
    virtual bool IsActivePage() const { return true; }
    virtual bool HasDsMod() const = 0;
    virtual bool Connected() const = 0;
    // A file page whose result set is not a client data set.
    virtual bool IsImportedData() const { return false; }
    virtual TCurrentMaxRecordCount CurrentMaxRecordCount() const = 0;
    virtual int OriginalDBTableIndex() const { return -1; }
    virtual void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen,
                             int inCuurentDBTableIndex, TCurrentMaxRecordCount inMaxRecordCount) = 0;
    // The result-set module's Execute; answers the records affected.
    virtual int64_t Execute(const QString& inSQL) = 0;
    // The connection module's Execute (the line-by-line run).
    virtual void ExecuteConnection(const QString& inSQL) { Execute(inSQL); }
    // The parameters of a statement of the line-by-line run (empty: none).
    virtual TParamList CommandParams(const QString& inSQL) {
        Q_UNUSED(inSQL);
        return {};
    }
    // A run of the page is going on: the page has said which, and true is answered.
    virtual bool RefuseRunWhileActive() { return false; }
    virtual bool AsyncMode() const { return false; }
    virtual bool AsyncSelectExecuting() const { return false; }
    virtual bool AsyncCommandExecuting() const { return false; }
    virtual bool AsyncScriptExecuting() const { return false; }
    virtual void AsyncSelectExecuteCancel(bool) {}
    virtual void AsyncCommandExecuteCancel(bool) {}
    virtual void AsyncScriptExecuteCancel(bool) {}
    virtual bool SupportsScript() const { return false; }
    // Runs the text in the frame's script window (made by the page on first use).
    virtual void RunScript(const QString& inCaption, const QString& inSQL) {
        Q_UNUSED(inCaption);
        Q_UNUSED(inSQL);
    }
    virtual TDataSet* SqlHistory() const { return nullptr; }
    virtual bool SupportsRecordCount() const { return false; }
    virtual bool RecordCountOption() const { return false; }
    virtual void SetRecordCountOption(bool) {}
    // The limiter of the page's module or of the connection: on, and its limit.
    virtual bool ModuleLimiter(int& outMax) const {
        Q_UNUSED(outMax);
        return false;
    }
    virtual bool ConnectionLimiter(int& outMax) const {
        Q_UNUSED(outMax);
        return false;
    }
    virtual QString NativeDatasetName() const { return {}; }
    virtual bool IsAttMarkParam() const { return false; }
    // The page's connection module (name conversion, column completion); none without one.
    virtual TCustomConnectionMod* ConnectionMod() const { return nullptr; }
    // The page's result set, whose rows the generation commands write; none without a result.
    virtual TDataSet* ResultDataSet() const { return nullptr; }
    // The table the page shows (empty when the result is not one table's).
    virtual QString ResultTableName() const { return {}; }
    // Makes each row selected in the page's grid current in turn and calls inAction with their
    // count and its index; with no row selected, calls it once for the current row with count 0.
    virtual void
    VisitSelectedRows(const std::function<void(int Count, int Index, TDataSet* DataSet)>& inAction) {
        if (TDataSet* ds = ResultDataSet())
            inAction(0, 0, ds);
    }
    // The edit popup of the editor (the window's editing commands); none: no popup.
    virtual QMenu* EditorPopupMenu() { return nullptr; }
    // A key map command of the editor that the frame does not run itself (find, replace, find
    // next), handed to the window's command; answers whether one ran.
    virtual bool RunEditorCommand(int inCommand) {
        Q_UNUSED(inCommand);
        return false;
    }
    // Made once, on first need; owned by the frame's widget tree once returned.
    virtual ISqlParamFrame* MakeParamFrame(QWidget* parent) {
        Q_UNUSED(parent);
        return nullptr;
    }
};

class TFrameSql : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSql(QWidget* AOwner = nullptr);
    ~TFrameSql() override;

    // Not owned; outlives the frame.
    ISqlFramePage* ParentFormDataSet() const { return FParentFormDataSet; }
    void SetParentFormDataSet(ISqlFramePage* value);
    // The holder changed: with a module whose IsAttMarkParam is true, "@" becomes checked.
    void DatModChanged();
    QString TableSQL() const { return FTableSQL; }
    void SetTableSQL(const QString& v) { FTableSQL = v; }
    const std::vector<std::unique_ptr<TSqlData>>& SqlList() const { return FSqlList; }
    bool CommandMode() const { return FCommandMode; }

    QString TabName() const;
    void SetTabName(const QString& v);
    bool TabSaved() const;
    void SetTabSaved(bool v);
    QString TabFileName() const;
    void SetTabFileName(const QString& v);
    TEncoding TabEncoding() const;
    void SetTabEncoding(const TEncoding& v);
    TSqlData* CurrentSqlData() const;

    // Tabs.
    void NewSQL(const QString& inNewName = {}, bool inTableMode = false, const TEncoding& inEncoding = {});
    void SelectSqlTab(int inIndex);
    void SelectTablePage(bool inNewPage);
    void SaveMemo();
    // A project being loaded: the tab list becomes these documents (a table-mode one with the
    // table picture), the tab bar shows only with a tab, and the tab at inCurrent (when it is one)
    // is selected and loaded into the editor.
    void SetSqlTabs(std::vector<std::unique_ptr<TSqlData>> inTabs, int inCurrent);
    int CurrentSqlTab() const;
    // The "@" and "?" parameter options, as a project stores them.
    bool AtHennkann() const;
    bool QuestionMark() const;
    void SetParamOptions(bool inAtHennkann, bool inQuestionMark);
    // The parameter frame; with inMake it is made (hidden) when the page can make one.
    ISqlParamFrame* ParamFrame(bool inMake = false);
    void DeleteSQLTab();
    void RenameSQLTab();
    void UpdateTabImage(int inTabIndex, int inImageIndex);
    int TabImage(int inTabIndex) const;

    // Files.
    void DoSQLFileOpen(const QString& AFileName, const TEncoding& inEncoding = {});
    // Answers whether the file was written.
    bool SaveSQL();
    bool SaveSQLAs(const QString& inFileName, const TEncoding& inEncoding);
    // The recent-file list of the settings (default: the process's settings object).
    TSettingInfo* Settings() const;
    void SetSettings(TSettingInfo* s) { FSettings = s; }
    QStringList RecentFiles() const;

    // Runs.
    void SelectExecute(bool inPartOnly, TCurrentMaxRecordCount inMode);
    void SelectExecuteAction();
    void SqlExecute();
    void LineExecute();
    // The text of a select or command run after the marker rewriting.
    QString RewriteMarkers(const QString& inSQL) const;
    void AddTextToSQL(const QString& inText);
    void OnDataSetParam(QObject* Sender, const TParamList& ParamList, bool& ParameterChanged);
    void ShowFrParam(bool inShow);
    void SetParamEmpty();
    void SetActSelectTopCaption(int inMaxRecordCount);
    void DoActBreakUpdate();
    void SetTbParamCaption();
    void UpdateSelectCaptions();
    void SetScrollBar();
    void SetFont(const QFont& font);
    void ApplySkin();
    void ApplyNoSkin();
    void ShowSqlHistory();
    // The edit popup the editor shows on a right click, its commands updated for this editor;
    // none without a window.
    QMenu* EditorPopup();
    // The menu of a right click in the editor: the edit popup's commands and the tool sub-menu
    // "整形"; false (menu untouched) without a window.
    bool FillEditorContextMenu(QMenu& menu);
    // Key map commands of the editor that are the window's: find, replace, find next.
    static constexpr int kSearchCommandFirst = 300;
    static constexpr int kSearchCommandLast = 302;
    // The key map's "show completion list" command.
    static constexpr int kCompletionCommand = 401;
    // The key map's block indent and unindent.
    static constexpr int kBlockIndentCommand = 720;
    static constexpr int kBlockUnindentCommand = 721;

    // Components (form definition).
    QTabBar* TabCntSql = nullptr;
    TSyntaxMemo* Editor1 = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QScrollBar* ScrollBarX = nullptr;
    QSplitter* SpliParam = nullptr;
    QWidget* PnlEditor = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolButton* BtnSelect = nullptr;
    QMenu* PopSelect = nullptr;
    QMenu* PopFile = nullptr;
    QMenu* PopRecent = nullptr;
    QMenu* PopParam = nullptr;
    QMenu* PopTab = nullptr;
    QToolButton* BtnParam = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActSelectExecute10 = nullptr;
    TAction* ActSelectExecute100 = nullptr;
    TAction* ActSelectExecute = nullptr;
    TAction* ActSelectExecuteNative = nullptr;
    TAction* ActPartSelectExecute = nullptr;
    TAction* ActRecordCount = nullptr;
    TAction* ActBreak = nullptr;
    TAction* ActSQLExecute = nullptr;
    TAction* ActScriptExecute = nullptr;
    TAction* ActLineExecute = nullptr;
    TAction* ActNewSql = nullptr;
    TAction* ActOpenSql = nullptr;
    TAction* ActSaveAsSql = nullptr;
    TAction* ActSaveSql = nullptr;
    TAction* ActRenameSql = nullptr;
    TAction* ActCloseSql = nullptr;
    TAction* ActAtHennkann = nullptr;
    TAction* ActQuestionMark = nullptr;
    TAction* ActQuestionToClipboard = nullptr;
    TAction* ActSqlHistory = nullptr;
    TAction* ActCommentOut = nullptr;
    TAction* ActCodeCreate = nullptr;
    TAction* ActSQLBuilder = nullptr;

    // Editor tools (FrameSqlTools.cpp): formatting, text conversions, the column completion.
    TAction* ActSQLSlice = nullptr;
    TAction* ActSQLSliceDontCaseKai = nullptr;
    TAction* ActSQLSliceDontWhenKai = nullptr;
    TAction* ActSQLSliceOrKai = nullptr;
    TAction* ActSQLSliceSelectNoKai = nullptr;
    TAction* ActSQLSliceJapaneseToDB = nullptr;
    TAction* ActSQLSliceDBToJapanese = nullptr;
    TAction* Actntokai = nullptr;
    TAction* Actrntokai = nullptr;
    TAction* ActSingle1ko = nullptr;
    TAction* ActDouble1ko = nullptr;
    TAction* ActNoPrinted = nullptr;
    TAction* ActCommandText = nullptr;
    // Statements and classes generated from the page's result, to the clipboard.
    TAction* ActCreateInsertSql = nullptr;
    TAction* ActCreateInsertSqlOneValue = nullptr;
    TAction* ActCreateInsertSqlAllValue = nullptr;
    TAction* ActCreateUpdateSql = nullptr;
    TAction* ActCreateUpdateSqlOnValue = nullptr;
    TAction* ActCreateSql = nullptr;
    TAction* ActCreateClassCS = nullptr;
    TAction* ActCreateClass = nullptr;
    QMenu* PopCreateSql = nullptr;
    QMenu* PopCreateClass = nullptr;
    QMenu* PopSlice = nullptr;
    // The column list that opens after "." and on the completion key; a child of the frame.
    TSyntCompletionPopup* AutoCompletePopup = nullptr;
    // Formats the selection (or the whole text) with the checked options.
    void SQLSliceExecute(bool inNoCaseBreak, bool inNoCaseWhenBreak);
    // Turns the literal two- or four-character marker (backslash n, backslash r backslash n) of
    // the selection (or the whole text) into line breaks.
    void LiteralLineBreakExecute(const QString& inMarker);
    // Every pair of inQuote in the whole text becomes one.
    void UndoubleExecute(QChar inQuote);
    void CommandTextExecute();
    // The INSERT and UPDATE texts of the page's rows, and the class text, to the clipboard.
    void CreateInsertSqlExecute();
    void CreateInsertSqlOneValueExecute();
    void CreateInsertSqlAllValueExecute();
    void CreateUpdateSqlExecute(bool inWithValues);
    void CreateClassCSExecute();
    // Fills the popup with the columns of the table before the "." at the caret (or the
    // connection's general list) and shows it; false when nothing was shown.
    bool ShowColumnCompletion();

    // The words of tool bar 2, in order.
    static QStringList WordButtonCaptions();
    void WordButtonClick(const QString& inCaption);

    TEditorScrollBar* EditorScrollBar() const { return FEditorScrollBar.get(); }
    TFormSqlHistrory* FormSqlHistrory() const { return FFormSqlHistrory.get(); }
    // The frame's script window: null until MakeFormScript made it (once; later calls hand the
    // same window). Owned by the frame; FreeFormScript frees it (the page does, before its module
    // goes).
    TFormScript* FormScript() const;
    TFormScript* MakeFormScript(TCustomDsMod* ADsMod, IDatMod* ADatMod);
    void FreeFormScript();

    // The file choosers (replaceable for tests): answer false on cancel.
    std::function<bool(QStringList& outFiles, TEncoding& outEncoding)> OnChooseOpenFiles;
    std::function<bool(QString& ioFileName, TEncoding& ioEncoding)> OnChooseSaveFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    // The tool bar and its sub-menus, placed by command id.
    void CreateToolBar1();
    void CreateToolActions();
    void ReplaceEditorText(const QStringList& inLines, bool inSelection, bool inReindent);
    void CreateGenerationActions();
    // The generation commands' table name, and whether read-only fields are left out (asked
    // once when a visible field is read-only).
    QString GenerationTableName() const;
    bool AskOmitReadOnly(TDataSet& inDataSet) const;
    void TabChanged(int index);
    void LoadCurrent();
    void SetAtMark(bool on);
    void SetQuestionMark(bool on);
    void AddRecent(const QString& fileName);
    void MarkWordUnderMouse();
    bool EditorCommand(int command);

    bool FCtrEnter = false;
    std::vector<std::unique_ptr<TSqlData>> FSqlList;
    ISqlFramePage* FParentFormDataSet = nullptr;
    bool FCommandMode = false;
    QString FTableSQL;
    bool FScrollPosSetting = false;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBar;
    std::unique_ptr<TFormSqlHistrory> FFormSqlHistrory;
    QPointer<TFormScript> FFormScript;
    ISqlParamFrame* FrParam = nullptr; // Its widget is a child of SpliParam.
    TSettingInfo* FSettings = nullptr;
    int FCurrentTab = -1;
    bool FSwitching = false;
    std::unique_ptr<TColumnCompletionIndex> FColumnIndex;
};
