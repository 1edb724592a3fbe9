/*
 * Runs the SQL script of an editor on the current connection and shows the outcome of its
 * statements as numbered tabs with a read-only statement view, an error line and a grid. The
 * execute command clears the old results, takes a data module, gives it the editor's text and
 * receives progress and completion through callbacks. Completion fills the tab strip, and a change
 * of tab rebuilds the lower half from the module's result list. The result data belongs to the
 * module, so the grid has to be detached before the module is deleted. Loading, saving, formatting
 * and file drops work on the upper editor, with file name and encoding kept beside it for the next
 * save.
 */
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "Project/Main/foundation/ui/EncodingFileDialog.h"

#include "Platform/Core/Exception.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "Project/Main/workspace/SqlTextFile.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "Project/Main/workspace/editor/SqlData.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Used for both the indentation width and the tab width in MakeEditor, so one indent step and one
// tab cover the same number of columns.
constexpr int kScriptBlockIndent = 5;
constexpr int kBestFitRows = 20;
const QString kScriptFileFilter = QStringLiteral("SQL files (*.sql，*.txt) (*.sql *.txt);;すべて (*.*) (*)");
// The same red as the #C00000 in the style sheet of LbError; change the two together to keep a
// failed tab and its message alike.
const QColor kFailedTabColor(0xC0, 0x00, 0x00);

// The file dialog of the window with the program's encoding list below the file name.
bool RunScriptFileDialog(QWidget* parent, bool open, QStringList& files, TEncoding& encoding) {
    // Opening and saving share this call, so filter, default suffix and encoding list stay the
    // same for both; the flag open alone tells them apart.
    return RunEncodingFileDialog(parent, {.Open = open, .Filter = kScriptFileFilter, .DefaultSuffix = "sql"},
                                 files, encoding);
}

} // namespace

// ---------------------------------------------------------------- result tabs

TScriptResultTabs::TScriptResultTabs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabCntScriptResult"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    BtnPrior = new QToolButton;
    BtnPrior->setObjectName(QStringLiteral("BtnPrior"));
    BtnPrior->setArrowType(Qt::LeftArrow);
    BtnPrior->setAutoRaise(true);
    Bar = new QTabBar;
    Bar->setObjectName(QStringLiteral("TabBarScriptResult"));
    Bar->setExpanding(false);
    Bar->setUsesScrollButtons(true);
    Bar->setDrawBase(false);
    BtnNext = new QToolButton;
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setArrowType(Qt::RightArrow);
    BtnNext->setAutoRaise(true);
    LbPage = new QLabel;
    LbPage->setObjectName(QStringLiteral("LbPage"));
    layout->addWidget(BtnPrior);
    layout->addWidget(Bar, 1);
    layout->addWidget(BtnNext);
    layout->addWidget(LbPage);
    connect(BtnPrior, &QToolButton::clicked, this, [this] { PriorPage(); });
    connect(BtnNext, &QToolButton::clicked, this, [this] { NextPage(); });
    // Filling the bar changes its current tab several times. Those steps are held back by
    // FFilling, and ShowPage reports the net change itself; a click by the user passes straight
    // through.
    connect(Bar, &QTabBar::currentChanged, this, [this](int) {
        if (!FFilling)
            emit CurrentChanged(CurrentIndex());
    });
    // Brings the empty strip into its resting state: no tabs, with the page buttons and the page
    // label hidden.
    SetResults(0, {});
}

// Starts again at the first page with result 0 selected, or with nothing selected when there are
// no results. A negative count is taken as 0.
void TScriptResultTabs::SetResults(int count, const std::vector<QString>& errors) {
    FCount = count < 0 ? 0 : count;
    FErrors = errors;
    // FErrors gets exactly one entry per result: missing texts become empty, which means not
    // failed, and surplus ones are dropped. ShowPage and Marked rely on this when they index it by
    // result number.
    FErrors.resize(size_t(FCount));
    ShowPage(0, FCount > 0 ? 0 : -1);
}

// Answers the number of the result in the whole list, not the position in the bar: on a page that
// begins at 100, the tab at position 5 is result 105. Without a current tab the answer is -1.
int TScriptResultTabs::CurrentIndex() const {
    const int i = Bar->currentIndex();
    return i < 0 ? -1 : FPageFirst + i;
}

// Selects a result by its number in the whole list, turning to its page first if needed. A number
// out of range leaves the selection as it is.
void TScriptResultTabs::SetCurrentIndex(int index) {
    if (index < 0 || index >= FCount)
        return;
    // The integer division rounds down to the start of the page: with pages of 100, index 250
    // gives 250 / 100 * 100 = 200.
    const int first = index / ResultTabPage * ResultTabPage;
    if (first != FPageFirst) {
        ShowPage(first, index);
        return;
    }
    // On the page already shown, the bar's own signal announces the change, so nothing is emitted
    // here.
    Bar->setCurrentIndex(index - FPageFirst);
}

// Moves to the first result of the following page; on the last page it does nothing.
void TScriptResultTabs::NextPage() {
    if (FPageFirst + ResultTabPage < FCount)
        ShowPage(FPageFirst + ResultTabPage, FPageFirst + ResultTabPage);
}

void TScriptResultTabs::PriorPage() {
    if (FPageFirst > 0)
        ShowPage(FPageFirst - ResultTabPage, FPageFirst - ResultTabPage);
}

// A result counts as failed when its error text is not empty, which is why ScriptDone puts in a
// stand-by text for a failure without a message.
bool TScriptResultTabs::Marked(int index) const {
    return index >= 0 && index < FCount && !FErrors[size_t(index)].isEmpty();
}

// Rebuilds the bar with the results from first up to the end of the page and selects the result
// numbered select. The arguments are numbers in the whole list, and first has to be a multiple of
// ResultTabPage, as SetCurrentIndex compares page starts.
void TScriptResultTabs::ShowPage(int first, int select) {
    // Taken before the tabs and FPageFirst change, since CurrentIndex is computed from both.
    const int before = CurrentIndex();
    {
        FFilling = true;
        // The flag falls at the end of this block, before CurrentChanged is emitted below, and
        // also if filling is left by an exception.
        const auto done = qScopeGuard([this] { FFilling = false; });
        Bar->setUpdatesEnabled(false);
        while (Bar->count() > 0)
            Bar->removeTab(Bar->count() - 1);
        FPageFirst = first;
        const int last = std::min(FCount, first + ResultTabPage);
        for (int i = first; i < last; ++i) {
            const int tab = Bar->addTab(QString::number(i));
            if (!FErrors[size_t(i)].isEmpty()) {
                Bar->setTabTextColor(tab, kFailedTabColor);
                Bar->setTabToolTip(tab, FErrors[size_t(i)]);
            }
        }
        if (select >= first && select < last)
            Bar->setCurrentIndex(select - first);
        Bar->setUpdatesEnabled(true);
    }
    // A bar filled while hidden keeps the height of its empty state until told.
    Bar->updateGeometry();
    updateGeometry();
    // With a single page the buttons and the label would have no use, so they show only when the
    // results exceed one page.
    const bool paged = FCount > ResultTabPage;
    BtnPrior->setVisible(paged);
    BtnNext->setVisible(paged);
    LbPage->setVisible(paged);
    BtnPrior->setEnabled(FPageFirst > 0);
    BtnNext->setEnabled(FPageFirst + ResultTabPage < FCount);
    // The label uses the zero-based numbers of the tabs: with pages of 100 and 250 results, the
    // third page reads "200-249 / 250".
    if (paged)
        LbPage->setText(QStringLiteral("%1-%2 / %3")
                            .arg(FPageFirst)
                            .arg(std::min(FCount, FPageFirst + ResultTabPage) - 1)
                            .arg(FCount));
    // An empty list is reported even when the index was -1 before, so the listener clears its
    // view. When new results replace old ones under the same index, nothing is emitted, and the
    // caller has to refresh the view itself.
    if (CurrentIndex() != before || FCount == 0)
        emit CurrentChanged(CurrentIndex());
}

// ---------------------------------------------------------------- the window

TFormScript::TFormScript(QWidget* AOwner, TCustomDsMod* ADsMod, IDatMod* ADatMod)
    : TCommonForm(AOwner), FDatMod(ADatMod), FDsMod(ADsMod) {
    // The order matters: CreateActions puts its commands into the tool bar made by CreateForm, the
    // scroll bar keepers need the finished editors and bars, and ApplySkin reaches the keepers
    // only once they exist.
    CreateForm();
    CreateActions();
    Editor1->clear();
    FSqlData = std::make_unique<TSqlData>();
    FEditorScrollBar = std::make_unique<TEditorScrollBar>(Editor1, ScrollBarY, ScrollBarX);
    FEditorScrollBarSub = std::make_unique<TEditorScrollBar>(EditorSub, ScrollBarSubY, ScrollBarSubX);
    ApplySkin();
    // File choice goes through these two function members, so a caller can put another chooser in
    // their place. Answering false means cancelled.
    OnChooseOpenFiles = [this](QStringList& files, TEncoding& encoding) {
        return RunScriptFileDialog(this, true, files, encoding);
    };
    OnChooseSaveFile = [this](QString& fileName, TEncoding& encoding) {
        // The list carries the present name into the dialog and brings the chosen one back;
        // fileName stays unchanged on cancel.
        QStringList files{fileName};
        if (!RunScriptFileDialog(this, false, files, encoding))
            return false;
        fileName = files.front();
        return true;
    };
}

TFormScript::~TFormScript() {
    // The grid lets go of the result it shows before the module that owns it can go.
    FModel->SetDataSet(nullptr);
    // The module may outlive the window when it was passed in, so its progress hook is taken off
    // in either case.
    if (FDsMod)
        FDsMod->OnScriptProgress = nullptr;
    // Only a module made by RunModule is deleted here; one given to the constructor stays with its
    // owner.
    if (FOwnsDsMod && FDsMod) {
        FDsMod->BeforeDestruction();
        delete FDsMod.data();
    }
    // The keepers go before the editors and bars they watch.
    FEditorScrollBar.reset();
    FEditorScrollBarSub.reset();
}

// ---- form definition ----

TSyntaxMemo* TFormScript::MakeEditor(const char* name, QScrollBar*& barY, QScrollBar*& barX,
                                     QWidget*& panel) {
    // The panel holds the editor together with its two separate scroll bars. They are handed back
    // through the reference parameters, and the caller places the panel and names the parts.
    const TEditorPanel p = MakeEditorPanel();
    panel = p.Panel;
    barY = p.ScrollBarY;
    barX = p.ScrollBarX;
    TSyntaxMemo* editor = p.Editor;
    editor->setObjectName(QString::fromLatin1(name));
    editor->setIndentationWidth(kScriptBlockIndent);
    editor->setTabWidth(kScriptBlockIndent);
    // The component's own popup is replaced by the window's edit commands.
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this, editor](const QPoint& pos) { PopupEditorMenu(editor, pos); });
    // Files dropped on an editor are the window's; dragged text stays the editor's.
    editor->viewport()->installEventFilter(this);
    return editor;
}

void TFormScript::CreateForm() {
    setObjectName(QStringLiteral("FormScript"));
    setWindowTitle(QStringLiteral("スクリプト"));
    resize(820, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    layout->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Editor1 = MakeEditor("Editor1", ScrollBarY, ScrollBarX, PnlEditor);
    PnlEditor->setObjectName(QStringLiteral("PnlEditor"));
    ScrollBarY->setObjectName(QStringLiteral("ScrollBarY"));
    ScrollBarX->setObjectName(QStringLiteral("ScrollBarX"));
    Splitter1->addWidget(PnlEditor);

    PnlResult = new QWidget;
    PnlResult->setObjectName(QStringLiteral("PnlResult"));
    auto* rl = new QVBoxLayout(PnlResult);
    rl->setContentsMargins(0, 2, 0, 0);
    rl->setSpacing(0);
    TabCntScriptResult = new TScriptResultTabs;
    rl->addWidget(TabCntScriptResult);
    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    QWidget* subEditorPanel = nullptr;
    EditorSub = MakeEditor("EditorSub", ScrollBarSubY, ScrollBarSubX, subEditorPanel);
    subEditorPanel->setObjectName(QStringLiteral("PnlEditorSub"));
    ScrollBarSubY->setObjectName(QStringLiteral("ScrollBarSubY"));
    ScrollBarSubX->setObjectName(QStringLiteral("ScrollBarSubX"));
    // The statement of a result is shown, not edited: a change would not reach the script.
    EditorSub->SetReadOnly(true);
    EditorSub->SetTrackLineStates(false);
    PnlSub = new QWidget;
    PnlSub->setObjectName(QStringLiteral("PnlSub"));
    auto* sl = new QVBoxLayout(PnlSub);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(0);
    sl->addWidget(subEditorPanel, 1);
    LbError = new QLabel;
    LbError->setObjectName(QStringLiteral("LbError"));
    LbError->setWordWrap(true);
    LbError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LbError->setStyleSheet(QStringLiteral("QLabel { color: #C00000; padding: 2px 4px; }"));
    LbError->hide();
    sl->addWidget(LbError);
    Splitter2->addWidget(PnlSub);

    FModel = std::make_unique<TDataSetModel>();
    FController = std::make_unique<TGridDataController>(FModel.get());
    FController->SetGridMode(true);
    GrvMain = new TGridBandedTableView;
    GrvMain->setObjectName(QStringLiteral("GrvMain"));
    GrvMain->SetController(FController.get());
    TGridViewOptions o = GrvMain->Options();
    // The grid is a plain viewer of a result: no editing or appending, and no sorting or grouping
    // from the headers.
    o.Editing = false;
    o.Appending = false;
    o.BandHeaders = false;
    o.GroupByBox = false;
    o.HeaderSorting = false;
    o.BestFitMaxRowCount = kBestFitRows;
    GrvMain->SetOptions(o);
    GrvMain->hide();
    Splitter2->addWidget(GrvMain);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 3);
    rl->addWidget(Splitter2, 1);
    Splitter1->addWidget(PnlResult);
    Splitter1->setStretchFactor(0, 2);
    Splitter1->setStretchFactor(1, 3);
    // The result half stays hidden until ScriptDone has results, so the script editor has the full
    // height at first.
    PnlResult->hide();
    layout->addWidget(Splitter1, 1);

    // Connected after the grid, the model and the error label exist, because ShowResultTab touches
    // all of them.
    connect(TabCntScriptResult, &TScriptResultTabs::CurrentChanged, this,
            [this](int index) { ShowResultTab(index); });
}

void TFormScript::CreateActions() {
    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActSQLExecute",
             .Bind = &ActSQLExecute,
             .Caption = QStringLiteral("スクリプト実行"),
             .Execute =
                 [this] {
                     // One command both starts and cancels. While an asynchronous run is going on,
                     // the click asks the module to stop it and starts nothing new.
                     if (ScriptRunning()) {
                         FDsMod->AsyncScriptExecuteCancel(false);
                         return;
                     }
                     SQLExecute();
                 },
             .Update =
                 [this](TAction& a) {
                     TCustomConnectionMod* conn = ConnectionMod();
                     a.SetEnabled(conn && conn->Connected() && !Editor1->Text().isEmpty());
                     const bool running = ScriptRunning();
                     a.SetCaption(running ? QStringLiteral("キャンセル") : QStringLiteral("スクリプト実行"));
                     a.SetImageIndex(running ? 17 : 123);
                     // A cancelled run hands nothing back: its progress goes here.
                     if (!running && !FSyncRunning && FPrgScriptAction->isVisible())
                         EndProgress();
                 },
             .ImageIndex = 123},
            {.Id = "ActSQLSlice",
             .Bind = &ActSQLSlice,
             .Caption = QStringLiteral("整形"),
             .Execute = [this] { SQLSlice(); },
             .Update = EnabledWhen([this] { return !Editor1->Text().isEmpty(); })},
            {.Id = "ActNoPrinted",
             .Bind = &ActNoPrinted,
             .Caption = QStringLiteral("非表示コード"),
             .Execute =
                 [this] {
                     const bool on = ActNoPrinted->Checked();
                     // Both settings follow the one check state, so white space and line ends
                     // appear and vanish together.
                     Editor1->setWhitespaceVisibility(on ? QsciScintilla::WsVisible
                                                         : QsciScintilla::WsInvisible);
                     Editor1->setEolVisibility(on);
                 },
             .Hint = QStringLiteral("改行コード、スペース等を表示します。"),
             .AutoCheck = true},
            {.Id = "ActOpenFile",
             .Bind = &ActOpenFile,
             .Caption = QStringLiteral("開く"),
             .Execute =
                 [this] {
                     QStringList files;
                     TEncoding encoding;
                     // A missing chooser, a cancelled dialog and an empty choice all leave the
                     // editor untouched. Of several chosen files the first is loaded.
                     if (!OnChooseOpenFiles || !OnChooseOpenFiles(files, encoding) || files.isEmpty())
                         return;
                     LoadFile(files.front(), encoding);
                 }},
            {.Id = "ActSaveFileAs",
             .Bind = &ActSaveFileAs,
             .Caption = QStringLiteral("名前を付けて保存"),
             .Execute =
                 [this] {
                     // The dialog starts from the name and encoding of the text at hand, so
                     // confirming it unchanged writes the same file in the same encoding.
                     QString name = FSqlData->FileName();
                     TEncoding encoding = FSqlData->Encoding();
                     if (OnChooseSaveFile && OnChooseSaveFile(name, encoding) && !name.isEmpty())
                         SaveFileAs(name, encoding);
                 },
             .Update = EnabledWhen([this] { return !Editor1->Text().isEmpty(); })},
            {.Id = "ActFileSave",
             .Bind = &ActFileSave,
             .Caption = QStringLiteral("上書き保存"),
             .Execute = [this] { FileSave(); },
             .Update = EnabledWhen([this] { return !Editor1->Text().isEmpty() && FSqlData->Saved(); }),
             .ShortCut = QKeySequence(Qt::CTRL | Qt::Key_S)},
        });
    AddCommands(ToolBar1, *ActionList1, {"ActSQLExecute"});
    PopFile = new QMenu(this);
    PopFile->setObjectName(QStringLiteral("PopFile"));
    AddCommands(PopFile, *ActionList1, {"ActOpenFile", "ActSaveFileAs", "ActFileSave"});
    BtnFile = new QToolButton;
    BtnFile->setObjectName(QStringLiteral("BtnFile"));
    BtnFile->setText(QStringLiteral("ファイル"));
    BtnFile->setMenu(PopFile);
    // The button has no action of its own, so a press opens the menu at once.
    BtnFile->setPopupMode(QToolButton::InstantPopup);
    BtnFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addWidget(BtnFile);
    AddCommands(ToolBar1, *ActionList1, {"ActSQLSlice", "ActNoPrinted"});
    // The shortcut works wherever the focus is in the window, also while the menu is closed.
    addAction(ActFileSave->Action());
    ToolBar1->addSeparator();
    PrgScript = new QProgressBar;
    PrgScript->setObjectName(QStringLiteral("PrgScript"));
    PrgScript->setMaximumWidth(240);
    PrgScript->setFormat(QStringLiteral("%v / %m"));
    PrgScript->setVisible(false);
    // In a tool bar the widget's action decides whether it shows.
    FPrgScriptAction = ToolBar1->addWidget(PrgScript);
    FPrgScriptAction->setVisible(false);
}

// ---- state ----

TCustomConnectionMod* TFormScript::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

bool TFormScript::ScriptRunning() const {
    return FDsMod && FDsMod->AsyncScriptExecuting();
}

// Answers null for an index outside the list, which lets ShowResultTab treat -1 as "show nothing".
// The pointer is borrowed from the module's list and must not be kept beyond the module or the
// next run.
TScriptResult* TFormScript::Result(int index) const {
    if (!FDsMod || index < 0 || index >= ResultCount())
        return nullptr;
    // The index is checked against the list itself as well, so a count that differs from the list
    // cannot lead past its end.
    TScriptResultList& list = FDsMod->ScriptResult();
    return index < int(list.size()) ? list[size_t(index)].get() : nullptr;
}

void TFormScript::ApplySkin() {
    if (ComMod) {
        ComMod->ApplySkinSyntaxMemo(Editor1);
        ComMod->ApplySkinSyntaxMemo(EditorSub);
    }
    if (FEditorScrollBar)
        FEditorScrollBar->ApplySkin();
    if (FEditorScrollBarSub)
        FEditorScrollBarSub->ApplySkin();
}

// ---- the run ----

TCustomDsMod* TFormScript::RunModule(TCustomConnectionMod& conn) {
    if (!FDsMod) {
        FDsMod = static_cast<TCustomDsMod*>(conn.MakeDatsetMod(this, 0));
        // Ownership is noted only for a module made here; the destructor and OffConnect decide by
        // it whether to delete.
        FOwnsDsMod = FDsMod != nullptr;
    }
    return FDsMod;
}

// Lets go of everything tied to a connection that is closing. A notice from another connection
// than the module's is ignored.
void TFormScript::OffConnect(TCustomConnectionMod& Sender) {
    if (!FDsMod || FDsMod->ConnectionMod() != &Sender)
        return;
    // This comes before the deletion because the grid may still show a data set that the module
    // owns.
    ClearResults();
    FDsMod->OnScriptProgress = nullptr;
    if (FOwnsDsMod) {
        FDsMod->BeforeDestruction();
        delete FDsMod.data();
        // With the pointer cleared, the next run makes a new module through RunModule.
        FDsMod = nullptr;
        FOwnsDsMod = false;
    }
}

// Detaches the grid and empties the lower editor first, then removes the tabs. The empty tab strip
// reports index -1 and runs ShowResultTab again, which changes nothing more.
void TFormScript::ClearResults() {
    ShowResultTab(-1);
    TabCntScriptResult->SetResults(0, {});
    PnlResult->hide();
}

void TFormScript::SQLExecute() {
    TWaitCursor wait;
    // The old results go before the checks below, so they vanish even when the run cannot start.
    ClearResults();
    TCustomConnectionMod* conn = ConnectionMod();
    if (!conn)
        return;
    if (!conn->SupportScript()) {
        MyMessageDlg(QStringLiteral("この接続ではスクリプトを実行できません。"), TMsgDlgType::mtError,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    TCustomDsMod* mod = RunModule(*conn);
    if (!mod)
        return;
    // The window can be destroyed while the run is under way. The callbacks therefore hold a
    // guarded pointer, which turns null by then, and not the bare this.
    QPointer<TFormScript> guard(this);
    mod->OnScriptProgress = [guard](TCustomDsMod&, int Done, int Total) {
        if (guard)
            guard->ScriptProgress(Done, Total);
    };
    // The whole text of the editor is run, whatever is selected.
    mod->SetScript(Editor1->Text());
    // Set for either kind of run, since it is not known beforehand whether ExecuteScript returns
    // at once. ScriptProgress and the code below tell the two apart by ScriptRunning.
    FSyncRunning = true;
    // An invalid timer makes the first progress report paint immediately.
    FProgressPainted.invalidate();
    // Runs when ExecuteScript has returned or thrown. If an asynchronous run is still going on,
    // the bar stays and ScriptDone ends it later; otherwise the run is over and the bar goes now.
    // The final update sets the caption to match.
    const auto done = qScopeGuard([this, guard] {
        if (!guard)
            return;
        FSyncRunning = false;
        if (!ScriptRunning())
            EndProgress();
        ActSQLExecute->Update();
    });
    // The completion may arrive before this call returns or long afterwards; ScriptDone has to
    // work in both cases.
    mod->ExecuteScript([guard](TScriptResultList& Results) {
        if (guard)
            guard->ScriptDone(Results);
    });
}

void TFormScript::ScriptProgress(int Done, int Total) {
    // The bar's layout follows its action on its next pass; the widget shows at once.
    FPrgScriptAction->setVisible(true);
    PrgScript->setVisible(true);
    PrgScript->setMaximum(Total);
    PrgScript->setValue(Done);
    // A synchronous run holds the event loop: the bar is painted now and then by hand.
    if (FSyncRunning && !ScriptRunning() &&
        (!FProgressPainted.isValid() || FProgressPainted.elapsed() > 100)) {
        PrgScript->repaint();
        FProgressPainted.start();
    }
}

// Hides both the tool bar action and the widget, the counterpart of ScriptProgress. Several paths
// may call it for the same run, and a repeated call does no harm.
void TFormScript::EndProgress() {
    FPrgScriptAction->setVisible(false);
    PrgScript->setVisible(false);
    PrgScript->reset();
}

// Takes over a finished run: ends the progress, turns the results into tabs, brings the window
// forward and reports success if no statement failed.
void TFormScript::ScriptDone(TScriptResultList& Results) {
    ActSQLExecute->Update();
    EndProgress();
    // A stop at a failed statement is the error's outcome (shown already), not a run's.
    if (FDsMod && FDsMod->ScriptStopped())
        return;
    std::vector<QString> errors;
    errors.reserve(Results.size());
    bool failed = false;
    for (const auto& r : Results) {
        // A null entry counts as not failed but still takes its place, so that tab numbers and
        // positions in the result list stay equal.
        const bool f = r && r->Failed;
        failed = failed || f;
        // The tabs recognise a failure by a non-empty text, so a failure without a message gets
        // the general word for error; otherwise its tab would look successful.
        errors.push_back(f ? (r->ErrorMessage.isEmpty() ? QStringLiteral("エラー") : r->ErrorMessage)
                           : QString());
    }
    TabCntScriptResult->SetResults(int(Results.size()), errors);
    PnlResult->setVisible(!Results.empty());
    // Called directly because the tab strip stays silent when its index has not changed, although
    // the results behind it are new.
    ShowResultTab(TabCntScriptResult->CurrentIndex());
    // A minimized window has to be restored; show alone would leave it minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    // The message comes last, so the results are already visible behind it. After a failure the
    // red tabs and the error line speak instead.
    if (!failed)
        MyMessageDlg(QStringLiteral("実行しました。"), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

// Shows one result: its statement, its error text and, if its data set is open, the rows. An index
// without a result empties the view.
void TFormScript::ShowResultTab(int index) {
    // The old data set is detached first, so the columns are never rebuilt while the grid still
    // reads from it.
    FModel->SetDataSet(nullptr);
    FShownResult = -1;
    TScriptResult* r = Result(index);
    if (!r) {
        GrvMain->hide();
        LbError->hide();
        EditorSub->clear();
        return;
    }
    FShownResult = index;
    TDataSet* ds = r->DataSet.get();
    // A failed statement, or one that returns no rows set, may have no open data set; then the
    // grid is hidden and the statement is still shown.
    const bool open = ds && ds->Active();
    GrvMain->BeginUpdate();
    {
        // Ends the grid's update even when something in this block throws.
        const auto endUpdate = qScopeGuard([this] { GrvMain->EndUpdate(); });
        TGridColumnSet& cols = GrvMain->Columns();
        cols.BeginUpdate();
        // The columns of the previous result go before the new data set arrives, as another
        // statement generally has other fields.
        cols.ClearColumns();
        FModel->SetDataSet(open ? ds : nullptr);
        if (open) {
            const TFields& fields = ds->Fields();
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* f = fields[i];
                // Fields marked as not visible get no column, so the grid can have fewer columns
                // than the data set has fields.
                if (!f || !f->Visible())
                    continue;
                TGridColumn c;
                c.FieldName = f->FieldName();
                c.Caption = f->DisplayLabel();
                cols.AddColumn(c);
            }
        }
        cols.EndUpdate();
        EditorSub->SetText(r->SQL);
    }
    GrvMain->setVisible(open);
    LbError->setText(r->Failed ? QStringLiteral("エラー: ") + r->ErrorMessage : QString());
    LbError->setVisible(r->Failed);
    // Done after the update has ended and the grid is visible, so the widths are fitted to the new
    // columns and rows.
    if (open)
        GrvMain->ApplyBestFitAll();
}

// ---- the editor's text ----

void TFormScript::SQLSlice() {
    QStringList formatted;
    SQLSliceStrings(SplitLines(Editor1->Text()), formatted);
    Editor1->setUpdatesEnabled(false);
    // Painting resumes on every way out, so an exception cannot leave the editor frozen.
    const auto done = qScopeGuard([this] { Editor1->setUpdatesEnabled(true); });
    Editor1->SetText(formatted.join(Editor1->LineBreakText()));
    Editor1->setCursorPosition(0, 0);
    // Empties the undo history, so undo does not lead back to the text before formatting.
    Editor1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void TFormScript::PopupEditorMenu(TSyntaxMemo* editor, const QPoint& pos) {
    // The menu comes from outside through OnEditorPopup and is not deleted here. Without the
    // function, or when it answers null, no menu opens.
    QMenu* menu = OnEditorPopup ? OnEditorPopup() : nullptr;
    if (!menu)
        return;
    // The window's commands act on the focused editor.
    editor->setFocus();
    // For a scroll area the requested position is in viewport coordinates, so the viewport does
    // the mapping.
    menu->exec(editor->viewport()->mapToGlobal(pos));
}

// ---- files ----

void TFormScript::LoadFile(const QString& AFileName, const TEncoding& inEncoding) {
    TEncoding used;
    // Reading comes first: if it throws, the text, file name and encoding at hand are all still
    // the old ones.
    const QString text = LoadSqlFile(AFileName, inEncoding, &used);
    Editor1->SetText(text);
    Editor1->ClearLineStates();
    Editor1->setCursorPosition(0, 0);
    FSqlData->SetFileName(AFileName);
    FSqlData->SetSaved(true);
    // The encoding reported by the loader is kept, not the requested one, so that FileSave writes
    // with the encoding the file was read in.
    FSqlData->SetEncoding(used);
}

void TFormScript::LoadDroppedFiles(const QStringList& inFiles) {
    // The files go one after another into the same editor, so the last readable one remains.
    // Dropping a.sql, b.sql and an unreadable c.sql ends with b.sql.
    for (const QString& f : inFiles) {
        try {
            LoadFile(f, TEncoding());
        } catch (const std::exception&) {
            // A file that cannot be read is skipped; the next one is tried.
        }
    }
}

void TFormScript::SaveFileAs(const QString& inFileName, const TEncoding& inEncoding) {
    // Written first, so a failure that throws leaves the name, the encoding and the line marks as
    // they were.
    SaveSqlFile(inFileName, Editor1->Text(), inEncoding);
    // Only the last suffix is cut off: "report.v2.sql" gives the name "report.v2".
    FSqlData->SetName(QFileInfo(inFileName).completeBaseName());
    FSqlData->SetFileName(inFileName);
    FSqlData->SetSaved(true);
    FSqlData->SetTableMode(false);
    FSqlData->SetEncoding(inEncoding);
    Editor1->MarkLinesSaved();
}

void TFormScript::FileSave() {
    // Without a file from an earlier load or save there is no target, and nothing is written.
    // SaveFileAs has to come first in that case.
    if (!FSqlData->Saved() || FSqlData->FileName().isEmpty())
        return;
    // Uses the remembered encoding, so an overwrite does not change how the file is encoded.
    SaveSqlFile(FSqlData->FileName(), Editor1->Text(), FSqlData->Encoding());
    Editor1->MarkLinesSaved();
}

// ---- dropped files ----

void TFormScript::showEvent(QShowEvent* event) {
    setAcceptDrops(true);
    TCommonForm::showEvent(event);
}

// Takes file drags away from the editors' viewports. Returning true keeps the event from the
// editor, which would otherwise handle the drop itself; a drag without URLs passes on.
bool TFormScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both event types.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (e->mimeData() && e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* e = static_cast<QDropEvent*>(event);
        if (e->mimeData() && e->mimeData()->hasUrls()) {
            dropEvent(e);
            return true;
        }
    }
    return TCommonForm::eventFilter(watched, event);
}

void TFormScript::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Handles drops on the window itself and those that eventFilter passes on from the editors.
void TFormScript::dropEvent(QDropEvent* event) {
    QStringList files;
    if (event->mimeData())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    // URLs that are not local files are left out. If none remain, as with a link dragged from a
    // browser, the drop is not accepted and the text stays.
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    LoadDroppedFiles(files);
}
