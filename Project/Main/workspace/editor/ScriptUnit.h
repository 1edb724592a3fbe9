#pragma once
// TFormScript: the window "スクリプト" that runs a text of several statements on the connection
// and shows one result tab per statement: the statement's text and, when it returned rows, its
// rows in a grid.
//
// Contract:
// - Created with the window's connection holder and, optionally, a result-set module (an editor
//   frame hands its page's module). Without one, the first run asks the connection module for a
//   module owned by the window, which keeps it for its life.
// - "スクリプト実行" runs the whole editor text through the module's ExecuteScript, under the
//   wait cursor; the tabs of the last run are cleared first. Enabled while the holder's
//   connection is connected and the editor holds text. While an asynchronous script of the
//   module runs it reads "キャンセル" and cancels that script (the module's
//   AsyncScriptExecuteCancel); the window then takes the next run as usual.
// - A connection whose back end cannot run scripts is told so in a message; nothing runs.
// - The completion hands the results back on the main thread; a window closed in between is never
//   called. One tab per result, captioned with its position ("0", "1", ...); the result area
//   shows only when there is a tab. A statement the user let the script go on past is marked
//   (red caption, its error under the statement text), and then the run does not say
//   "実行しました。", which is said only when every statement ran. A run the user stopped at a
//   failed statement shows no tabs (the error has been shown).
// - The tab bar holds one page of ResultTabPage tabs at a time (the arrows beside it turn the
//   pages), so a run of ten thousand statements builds its tabs at once. The grid is bound only
//   for the shown tab and shows only when that statement's rows are open; its columns are fitted
//   over at most 20 rows.
// - While a script runs the tool bar shows how many statements have run of how many.
// - Files: "開く" loads one file in the chosen encoding (automatic detection without one; bytes
//   the encoding cannot read are read again in the default encoding). Dropped files are loaded
//   one after the other, the last one staying; a file that fails is skipped. "名前を付けて保存"
//   writes in the chosen encoding and makes the document saved under that file; "上書き保存"
//   (Ctrl+S) writes a saved document's file again in its encoding. File errors reach the
//   application's error display.
// - The editors' context menu is the one OnEditorPopup hands (the window's edit commands).
#include "Platform/Text/Encoding.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IDatMod;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class TDataSetModel;
class TEditorScrollBar;
class TGridBandedTableView;
class TGridDataController;
class TSqlData;
class TSyntaxMemo;

// The result tabs of a run, captioned with the statement's position. A bar of ten thousand tabs
// takes most of a minute to build, so the bar holds one page of tabs at a time.
class TScriptResultTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int ResultTabPage = 200;
    explicit TScriptResultTabs(QWidget* parent = nullptr);

    // count tabs, the ones whose error text is not empty marked; shows the first page.
    void SetResults(int count, const std::vector<QString>& errors);
    int Count() const { return FCount; }
    // The statement of the selected tab, -1 without tabs.
    int CurrentIndex() const;
    // Turns to the page holding index and selects its tab.
    void SetCurrentIndex(int index);
    // The first statement of the page shown.
    int PageFirst() const { return FPageFirst; }
    void NextPage();
    void PriorPage();
    bool Marked(int index) const;

    QTabBar* Bar = nullptr;
    QToolButton* BtnPrior = nullptr;
    QToolButton* BtnNext = nullptr;
    QLabel* LbPage = nullptr;

signals:
    void CurrentChanged(int index);

private:
    void ShowPage(int first, int select);
    int FCount = 0;
    int FPageFirst = 0;
    bool FFilling = false;
    std::vector<QString> FErrors;
};

class TFormScript : public TCommonForm, public ISkinForm {
    Q_OBJECT
public:
    // ADsMod and ADatMod are not owned; ADsMod may be null (a module is made on the first run).
    TFormScript(QWidget* AOwner, TCustomDsMod* ADsMod, IDatMod* ADatMod);
    ~TFormScript() override;

    void SQLExecute();
    void SQLSlice();
    void ApplySkin() override;

    // Loads the file into the editor (null encoding: detected) and records it in the document.
    void LoadFile(const QString& AFileName, const TEncoding& inEncoding);
    // Loads each file in turn; a file that fails is skipped.
    void LoadDroppedFiles(const QStringList& inFiles);
    void SaveFileAs(const QString& inFileName, const TEncoding& inEncoding);
    void FileSave();

    // The module runs go through (the one given, or the one made); null before the first run.
    TCustomDsMod* DsMod() const { return FDsMod; }
    IDatMod* DatMod() const { return FDatMod; }
    TSqlData* SqlData() const { return FSqlData.get(); }
    // Results of the last run the window shows (the module owns them).
    int ResultCount() const { return TabCntScriptResult ? TabCntScriptResult->Count() : 0; }
    TScriptResult* Result(int index) const;
    // Shows the statement and rows of that result (-1: none).
    void ShowResultTab(int index);
    int ShownResult() const { return FShownResult; }
    // The connection module is about to go: a module the window made on it goes first (its
    // statements stand on that connection), and the results it showed with it.
    void OffConnect(TCustomConnectionMod& Sender);
    // An asynchronous script of the window's module is running.
    bool ScriptRunning() const;
    TDataSetModel* GridModel() const { return FModel.get(); }

    // The file dialogs (tests answer them): the chosen files and encoding, false when cancelled.
    std::function<bool(QStringList& outFiles, TEncoding& outEncoding)> OnChooseOpenFiles;
    std::function<bool(QString& ioFileName, TEncoding& ioEncoding)> OnChooseSaveFile;
    // The context menu of both editors; none: no menu.
    std::function<QMenu*()> OnEditorPopup;

    // Components (form definition).
    QToolBar* ToolBar1 = nullptr;
    QToolButton* BtnFile = nullptr;
    QMenu* PopFile = nullptr;
    QProgressBar* PrgScript = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PnlEditor = nullptr;
    TSyntaxMemo* Editor1 = nullptr;
    QScrollBar* ScrollBarY = nullptr;
    QScrollBar* ScrollBarX = nullptr;
    QWidget* PnlResult = nullptr;
    TScriptResultTabs* TabCntScriptResult = nullptr;
    QSplitter* Splitter2 = nullptr;
    QWidget* PnlSub = nullptr;
    TSyntaxMemo* EditorSub = nullptr;
    QScrollBar* ScrollBarSubY = nullptr;
    QScrollBar* ScrollBarSubX = nullptr;
    QLabel* LbError = nullptr;
    TGridBandedTableView* GrvMain = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActSQLExecute = nullptr;
    TAction* ActSQLSlice = nullptr;
    TAction* ActNoPrinted = nullptr;
    TAction* ActOpenFile = nullptr;
    TAction* ActSaveFileAs = nullptr;
    TAction* ActFileSave = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateForm();
    void CreateActions();
    TSyntaxMemo* MakeEditor(const char* name, QScrollBar*& barY, QScrollBar*& barX, QWidget*& panel);
    TCustomConnectionMod* ConnectionMod() const;
    // The module to run with; made on the first run when none was given.
    TCustomDsMod* RunModule(TCustomConnectionMod& conn);
    void ClearResults();
    void ScriptDone(TScriptResultList& Results);
    void ScriptProgress(int Done, int Total);
    void EndProgress();
    void PopupEditorMenu(TSyntaxMemo* editor, const QPoint& pos);

    IDatMod* FDatMod = nullptr;    // Not owned; the window's connection holder.
    QPointer<TCustomDsMod> FDsMod; // Owned only when FOwnsDsMod (made by the first run).
    bool FOwnsDsMod = false;
    std::unique_ptr<TSqlData> FSqlData;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBar;
    std::unique_ptr<TEditorScrollBar> FEditorScrollBarSub;
    std::unique_ptr<TDataSetModel> FModel;
    std::unique_ptr<TGridDataController> FController;
    int FShownResult = -1;
    bool FSyncRunning = false;
    QElapsedTimer FProgressPainted;
    QAction* FPrgScriptAction = nullptr; // Owned by ToolBar1.
};
