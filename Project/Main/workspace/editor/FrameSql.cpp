/*
 * Runs an SQL editing pane: a tab bar over one shared syntax editor, with commands that execute
 * the text, open and save it, and switch parameter styles. Documents live in FSqlList in the same
 * order as the tabs; the editor holds the text of only one, the tab FCurrentTab, so a switch
 * stores the editor into that document and then loads the chosen one. FSwitching silences the tab
 * bar's change signal while code rearranges tabs itself. Execution goes through the page set as
 * FParentFormDataSet, which may be null and is tested before use. When a statement has parameters,
 * OnDataSetParam shows the parameter frame beside the editor and decides whether the run may go
 * on.
 */
#include "Project/Main/workspace/editor/FrameSql.h"
#include "Project/Main/foundation/ui/EncodingFileDialog.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/SqlParamMarker.h"
#include "Project/Main/workspace/SqlTextFile.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "Project/Main/workspace/editor/FormCode.h"
#include "Project/Main/workspace/editor/FormSqlHistrory.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "Project/Main/workspace/editor/SqlColumnCompletion.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Serves as the editor's indentation width, its tab width and the step of the block indent
// commands. They share one constant so that Tab, automatic indentation and unindenting land on the
// same columns.
constexpr int kBlockIndent = 5;
// Picture index of a table tab in cxImageList1. RenameSQLTab also compares it with the stored tab
// data to recognise such a tab, so it acts as a marker as well as a picture.
constexpr int kTableImage = 2;
const QString kFileFilter = QStringLiteral("SQL files (*.sql，*.txt) (*.sql *.txt);;すべて (*.*) (*)");

// Strips the folder and only the last suffix, so a path ending in "a.b.sql" gives the caption
// "a.b".
QString BaseName(const QString& path) {
    return QFileInfo(path).completeBaseName();
}

// A file dialog with the encoding list of the program below the file name.
bool RunFileDialog(QWidget* parent, bool open, QStringList& files, TEncoding& encoding) {
    // Several files may be chosen, so names travel as a list for opening and saving alike; a save
    // caller puts its one name in and takes the first back.
    return RunEncodingFileDialog(
        parent, {.Open = open, .Multiple = true, .Filter = kFileFilter, .DefaultSuffix = "sql"}, files,
        encoding);
}

} // namespace

// The order matters: the actions and tool bars attach to widgets that CreateForm makes, and the
// scroll bar keeper needs the editor and both scroll bars. The two file choosers are plain
// function members, so they can be replaced after construction without touching the commands that
// call them.
TFrameSql::TFrameSql(QWidget* AOwner) : QWidget(AOwner) {
    CreateForm();
    CreateActions();
    Editor1->SetText(QString());
    // Starts in the state DoActBreakUpdate expects when no select is running. That method returns
    // at once if the visibility already matches, so this and the visible select button must agree
    // from the beginning.
    ActBreak->SetVisible(false);
    FEditorScrollBar = std::make_unique<TEditorScrollBar>(Editor1, ScrollBarY, ScrollBarX);
    // A pane without a page counts as active; with one, the page's own answer decides.
    FEditorScrollBar->OnCheckActive = [this](TEditorScrollBar&, bool& active) {
        active = !FParentFormDataSet || FParentFormDataSet->IsActivePage();
    };
    OnChooseOpenFiles = [this](QStringList& files, TEncoding& encoding) {
        return RunFileDialog(this, true, files, encoding);
    };
    OnChooseSaveFile = [this](QString& fileName, TEncoding& encoding) {
        // The single name is wrapped in a list for the dialog. On cancel the function returns
        // before the assignment, so the caller's file name stays as it was.
        QStringList files{fileName};
        if (!RunFileDialog(this, false, files, encoding))
            return false;
        fileName = files.front();
        return true;
    };
}

TFrameSql::~TFrameSql() {
    // The keeper and the windows go before the widgets they watch.
    FEditorScrollBar.reset();
    FFormSqlHistrory.reset();
    FreeFormScript();
}

TFormScript* TFrameSql::FormScript() const {
    return FFormScript.data();
}

// Creates the script window on first use and returns the same one afterwards; the two modules
// passed on later calls are ignored until FreeFormScript has dropped it.
TFormScript* TFrameSql::MakeFormScript(TCustomDsMod* ADsMod, IDatMod* ADatMod) {
    if (!FFormScript)
        FFormScript = new TFormScript(this, ADsMod, ADatMod);
    return FFormScript;
}

// Deleting a null pointer does nothing, so calling this without a script window is harmless.
// Clearing the member lets MakeFormScript build a new window.
void TFrameSql::FreeFormScript() {
    delete FFormScript.data();
    FFormScript = nullptr;
}

// ---- form definition ----

void TFrameSql::CreateForm() {
    setObjectName(QStringLiteral("FrameSql"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar2 = new QToolBar(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);
    layout->addWidget(ToolBar2);

    TabCntSql = new QTabBar;
    TabCntSql->setObjectName(QStringLiteral("TabCntSql"));
    TabCntSql->setExpanding(false);
    TabCntSql->setDocumentMode(true);
    TabCntSql->setContextMenuPolicy(Qt::CustomContextMenu);
    TabCntSql->hide();
    layout->addWidget(TabCntSql);

    // The editor panel becomes the splitter's first pane and the parameter frame, added later on
    // demand, its second. ShowFrParam relies on that order when it reads the sizes by index.
    SpliParam = new QSplitter(Qt::Horizontal);
    SpliParam->setObjectName(QStringLiteral("SpliParam"));
    const TEditorPanel panel = MakeEditorPanel();
    PnlEditor = panel.Panel;
    Editor1 = panel.Editor;
    ScrollBarY = panel.ScrollBarY;
    ScrollBarX = panel.ScrollBarX;
    Editor1->setIndentationWidth(kBlockIndent);
    Editor1->setTabWidth(kBlockIndent);
    Editor1->setAutoIndent(true);
    Editor1->setBackspaceUnindents(true);
    SpliParam->addWidget(PnlEditor);
    SpliParam->setChildrenCollapsible(false);
    layout->addWidget(SpliParam, 1);

    if (ComMod) {
        ComMod->ApplySkinSyntaxMemo(Editor1);
        // Numbered badges for bookmarks 0-9. The synchronous-edit marks keep the editor's own
        // coloured pictures, which stay visible on dark skins too.
        if (TProgramImageLists* images = ComMod->ImageLists) {
            // The image list is tested in the loop condition, so a missing list ends the loop at
            // once. A number without an icon is skipped and keeps the marker picture the editor
            // already has.
            for (int i = 0; images->ImLNumber && i < TSyntaxMemo::kBookmarkCount; ++i)
                if (!images->ImLNumber->Icon(i).isNull())
                    Editor1->SetMarkerImage(TSyntaxMemo::kBookmarkMarkerFirst + i,
                                            images->ImLNumber->Icon(i).pixmap(14, 14));
        }
    }
    Editor1->OnCommand = [this](int command) { return EditorCommand(command); };
    // The editor's popup is the window's edit popup, not the editor component's own menu.
    Editor1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt reports the position of a scroll area's context menu in viewport coordinates, so it is
    // mapped from the viewport and not from the editor widget. When FillEditorContextMenu answers
    // false no menu opens.
    connect(Editor1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu;
        if (FillEditorContextMenu(menu))
            menu.exec(Editor1->viewport()->mapToGlobal(pos));
    });
    // Both objects need the filter: key presses are delivered to the editor itself, mouse events
    // to its viewport. eventFilter tells them apart by the watched object.
    Editor1->installEventFilter(this);
    Editor1->viewport()->installEventFilter(this);
    connect(TabCntSql, &QTabBar::currentChanged, this, &TFrameSql::TabChanged);
}

// Registers the commands in a table that binds each id to its member, caption, handler and
// optional update function, then builds the tool actions and the first tool bar. Handlers capture
// this and read FParentFormDataSet when they run, so the page may be set or changed after the
// table is built.
void TFrameSql::CreateActions() {
    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    auto connected = EnabledWhen([this] { return FParentFormDataSet && FParentFormDataSet->Connected(); });
    const QString hint = QStringLiteral("Ctrl+Enterで選択範囲実行");
    RegisterCommands(
        *ActionList1,
        {
            {.Id = "ActSelectExecute10",
             .Bind = &ActSelectExecute10,
             .Caption = QStringLiteral("10行取得"),
             .Execute = [this] { SelectExecute(false, TCurrentMaxRecordCount::cmr10); },
             .Update = connected,
             .Hint = hint},
            {.Id = "ActSelectExecute100",
             .Bind = &ActSelectExecute100,
             .Caption = QStringLiteral("100行取得"),
             .Execute = [this] { SelectExecute(false, TCurrentMaxRecordCount::cmr100); },
             .Update = connected,
             .Hint = hint},
            {.Id = "ActSelectExecute",
             .Bind = &ActSelectExecute,
             .Caption = QStringLiteral("すべて取得"),
             .Execute = [this] { SelectExecute(false, TCurrentMaxRecordCount::cmrCurrentAll); },
             .Update = connected,
             .Hint = hint},
            {.Id = "ActSelectExecuteNative",
             .Bind = &ActSelectExecuteNative,
             .Caption = QStringLiteral("ネイティブ実行"),
             .Execute = [this] { SelectExecute(false, TCurrentMaxRecordCount::cmrNative); },
             .Update = connected,
             .Hint = hint},
            {.Id = "ActPartSelectExecute",
             .Bind = &ActPartSelectExecute,
             .Caption = QStringLiteral("選択範囲のみセレクト実行"),
             .Execute =
                 [this] {
                     // Keeps the row limit of the page's current mode and changes only the text:
                     // the selection alone is used, never the whole editor.
                     if (FParentFormDataSet)
                         SelectExecute(true, FParentFormDataSet->CurrentMaxRecordCount());
                 },
             .Update = connected},
            {.Id = "ActRecordCount",
             .Bind = &ActRecordCount,
             .Caption = QStringLiteral("件数取得"),
             .Execute =
                 [this] {
                     if (FParentFormDataSet)
                         FParentFormDataSet->SetRecordCountOption(!FParentFormDataSet->RecordCountOption());
                 },
             .Update =
                 [this](TAction& a) {
                     a.SetEnabled(FParentFormDataSet && FParentFormDataSet->SupportsRecordCount());
                     a.SetChecked(FParentFormDataSet && FParentFormDataSet->RecordCountOption());
                 }},
            {.Id = "ActBreak",
             .Bind = &ActBreak,
             .Caption = QStringLiteral("キャンセル"),
             .Execute =
                 [this] {
                     if (FParentFormDataSet && FParentFormDataSet->AsyncSelectExecuting())
                         FParentFormDataSet->AsyncSelectExecuteCancel(false);
                 }},
            {.Id = "ActSQLExecute",
             .Bind = &ActSQLExecute,
             .Caption = QStringLiteral("コマンド実行"),
             .Execute =
                 [this] {
                     if (!FParentFormDataSet)
                         return;
                     // SqlExecute does not set the mode itself, so it is set here before the run;
                     // OnDataSetParam passes it to the parameter frame when the statement turns
                     // out to have parameters.
                     FCommandMode = true;
                     // The same button starts and cancels. While a command runs, its caption and
                     // picture change to cancel in the update below, and a click ends up here.
                     if (FParentFormDataSet->AsyncCommandExecuting()) {
                         FParentFormDataSet->AsyncCommandExecuteCancel(false);
                         return;
                     }
                     SqlExecute();
                 },
             .Update =
                 [this](TAction& a) {
                     a.SetEnabled(FParentFormDataSet && FParentFormDataSet->Connected());
                     const bool running = FParentFormDataSet && FParentFormDataSet->AsyncCommandExecuting();
                     a.SetCaption(running ? QStringLiteral("キャンセル") : QStringLiteral("コマンド実行"));
                     a.SetImageIndex(running ? 17 : 149);
                     // ActBreak has no update function of its own; its visibility, and that of the
                     // select button, is refreshed along with this command.
                     DoActBreakUpdate();
                 },
             .ImageIndex = 149},
            {.Id = "ActScriptExecute",
             .Bind = &ActScriptExecute,
             .Caption = QStringLiteral("スクリプト実行"),
             .Execute =
                 [this] {
                     if (!FParentFormDataSet)
                         return;
                     if (FParentFormDataSet->AsyncScriptExecuting()) {
                         FParentFormDataSet->AsyncScriptExecuteCancel(false);
                         return;
                     }
                     // A script always takes the whole editor text. Neither the selection nor the
                     // marker rewriting of RewriteMarkers applies here, unlike the select and
                     // command runs.
                     FParentFormDataSet->RunScript(QStringLiteral("スクリプト:") + TabName(),
                                                   Editor1->Text());
                 },
             .Update =
                 [this](TAction& a) {
                     a.SetVisible(FParentFormDataSet && FParentFormDataSet->SupportsScript());
                     a.SetEnabled(FParentFormDataSet && FParentFormDataSet->Connected());
                     const bool running = FParentFormDataSet && FParentFormDataSet->AsyncScriptExecuting();
                     a.SetCaption(running ? QStringLiteral("キャンセル") : QStringLiteral("スクリプト実行"));
                     a.SetImageIndex(running ? 17 : 123);
                 },
             .ImageIndex = 123},
            {.Id = "ActLineExecute",
             .Bind = &ActLineExecute,
             .Caption = QStringLiteral("一括実行"),
             .Execute = [this] { LineExecute(); },
             .Update = connected},
            {.Id = "ActNewSql",
             .Bind = &ActNewSql,
             .Caption = QStringLiteral("新規作成"),
             .Execute = [this] { NewSQL(); }},
            {.Id = "ActOpenSql",
             .Bind = &ActOpenSql,
             .Caption = QStringLiteral("開く"),
             .Execute =
                 [this] {
                     QStringList files;
                     TEncoding encoding;
                     if (!OnChooseOpenFiles || !OnChooseOpenFiles(files, encoding))
                         return;
                     // One encoding choice serves the whole list. If it is null, DoSQLFileOpen
                     // detects the encoding separately for each file.
                     for (const QString& f : files)
                         DoSQLFileOpen(f, encoding);
                 }},
            {.Id = "ActSaveAsSql",
             .Bind = &ActSaveAsSql,
             .Caption = QStringLiteral("名前を付けて保存"),
             .Execute =
                 [this] {
                     // The dialog is preset with the tab's file name and encoding and edits these
                     // local copies, so a cancelled dialog leaves the document's values unchanged.
                     QString name = TabFileName();
                     TEncoding encoding = TabEncoding();
                     if (OnChooseSaveFile && OnChooseSaveFile(name, encoding))
                         SaveSQLAs(name, encoding);
                 },
             .Update = EnabledWhen([this] { return !Editor1->Text().isEmpty(); })},
            {.Id = "ActSaveSql",
             .Bind = &ActSaveSql,
             .Caption = QStringLiteral("上書き保存"),
             .Execute = [this] { SaveSQL(); },
             .Update = EnabledWhen([this] { return TabSaved() && !Editor1->Text().isEmpty(); }),
             .ShortCut = QKeySequence(Qt::CTRL | Qt::Key_S)},
            {.Id = "ActRenameSql",
             .Bind = &ActRenameSql,
             .Caption = QStringLiteral("名前変更"),
             .Execute = [this] { RenameSQLTab(); },
             .Update = EnabledWhen([this] { return TabCntSql->count() > 0; })},
            {.Id = "ActCloseSql",
             .Bind = &ActCloseSql,
             .Caption = QStringLiteral("閉じる"),
             .Execute = [this] { DeleteSQLTab(); },
             .Update = EnabledWhen([this] { return TabCntSql->count() > 0; })},
            {.Id = "ActAtHennkann",
             .Bind = &ActAtHennkann,
             .Caption = QStringLiteral("@ パラメータ対応"),
             .Execute = [this] { SetAtMark(!ActAtHennkann->Checked()); }},
            {.Id = "ActQuestionMark",
             .Bind = &ActQuestionMark,
             .Caption = QStringLiteral("? パラメータ対応"),
             .Execute = [this] { SetQuestionMark(!ActQuestionMark->Checked()); }},
            {.Id = "ActQuestionToClipboard",
             .Bind = &ActQuestionToClipboard,
             .Caption = QStringLiteral("? パラメータ変換 結果をクリップボードへ"),
             .Execute =
                 [this] {
                     // Converts the selection, or the whole text without one, and puts only the
                     // result on the clipboard; the editor text is not changed.
                     const QString text = Editor1->SelText().isEmpty() ? Editor1->Text() : Editor1->SelText();
                     QApplication::clipboard()->setText(QuestionMarkToParams(text));
                     MyMessageDlg(QStringLiteral("クリップボードに貼り付けました。"),
                                  TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
                 }},
            {.Id = "ActSqlHistory",
             .Bind = &ActSqlHistory,
             .Caption = QStringLiteral("履歴"),
             .Execute = [this] { ShowSqlHistory(); }},
            {.Id = "ActCommentOut",
             .Bind = &ActCommentOut,
             .Caption = QStringLiteral("--"),
             .Execute = [this] { Editor1->ToggleLineComment(); }},
            {.Id = "ActCodeCreate",
             .Bind = &ActCodeCreate,
             .Caption = QStringLiteral("ｺｰﾄﾞ生成"),
             .Execute =
                 [this] {
                     TFormCode* form = TFormCode::Instance();
                     form->CodeCreateExecute(SplitLines(Editor1->Text()));
                     if (form->isMinimized())
                         form->showNormal();
                     form->show();
                     form->raise();
                     form->activateWindow();
                 }},
            // No visual query builder is part of this program yet, so no connection kind
            // supports it and the command stays disabled, saying why.
            {.Id = "ActSQLBuilder",
             .Bind = &ActSQLBuilder,
             .Caption = QStringLiteral("ｸｴﾘﾋﾞﾙﾀﾞｰ"),
             .Execute = [] {},
             .Update = EnabledWhen([] { return false; }),
             .Hint = QStringLiteral("クエリビルダーはまだ使えません。"),
             .ImageIndex = 36},
        });
    // These two calls come after the registration because CreateToolBar1 looks commands up by id.
    // It also places the menus PopSlice, PopCreateSql and PopCreateClass, which must exist by
    // then.
    CreateToolActions();
    CreateToolBar1();
}

void TFrameSql::CreateToolBar1() {
    // Tool bar 1: the select sub-menu, cancel, command, script, file, parameters, history.
    PopSelect = new QMenu(this);
    AddCommands(PopSelect, *ActionList1,
                {"ActSelectExecute10", "ActSelectExecute100", "ActSelectExecute", "ActSelectExecuteNative",
                 "ActPartSelectExecute", "-", "ActRecordCount"});
    connect(PopSelect, &QMenu::aboutToShow, this, &TFrameSql::UpdateSelectCaptions);
    BtnSelect = new QToolButton;
    BtnSelect->setObjectName(QStringLiteral("BtnSelect"));
    BtnSelect->setText(QStringLiteral("セレクト実行"));
    BtnSelect->setMenu(PopSelect);
    BtnSelect->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(BtnSelect);
    AddCommands(ToolBar1, *ActionList1, {"ActBreak", "ActSQLExecute", "ActScriptExecute"});

    PopFile = new QMenu(QStringLiteral("ファイル"), this);
    PopRecent = new QMenu(QStringLiteral("最近使ったファイル"), this);
    // The submenu is rebuilt each time it opens, so it shows the current list. Exceptions from
    // opening a file are handled inside the slot because they must not travel through Qt's event
    // loop.
    connect(PopRecent, &QMenu::aboutToShow, this, [this] {
        PopRecent->clear();
        for (const QString& f : RecentFiles())
            PopRecent->addAction(f, this, [this, f] {
                try {
                    DoSQLFileOpen(f, TEncoding());
                } catch (...) {
                    HandleCurrentException();
                }
            });
    });
    AddCommands(PopFile, *ActionList1,
                {"ActNewSql", "ActOpenSql", "ActSaveAsSql", "ActSaveSql", "ActRenameSql"});
    PopFile->addMenu(PopRecent);
    AddCommands(PopFile, *ActionList1, {"ActCloseSql"});
    auto* btnFile = new QToolButton;
    btnFile->setText(QStringLiteral("ファイル"));
    btnFile->setMenu(PopFile);
    btnFile->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(btnFile);

    PopParam = new QMenu(this);
    AddCommands(PopParam, *ActionList1, {"ActAtHennkann", "ActQuestionMark", "ActQuestionToClipboard"});
    BtnParam = new QToolButton;
    BtnParam->setMenu(PopParam);
    BtnParam->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(BtnParam);
    AddCommands(ToolBar1, *ActionList1,
                {"ActLineExecute", "ActSqlHistory", "ActCodeCreate", "ActSQLBuilder"});
    auto* btnSlice = new QToolButton;
    btnSlice->setObjectName(QStringLiteral("BtnSlice"));
    btnSlice->setText(QStringLiteral("整形"));
    btnSlice->setMenu(PopSlice);
    btnSlice->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(btnSlice);
    // The generation sub-menus; a button follows its menu's enabled state.
    for (QMenu* m : {PopCreateSql, PopCreateClass}) {
        auto* btn = new QToolButton;
        // Replaces the first three letters of the menu's object name: a menu named "PopCreateSql"
        // gives a button named "BtnCreateSql". The menus therefore need their object names before
        // this loop runs.
        btn->setObjectName(QStringLiteral("Btn") + m->objectName().mid(3));
        btn->setDefaultAction(m->menuAction());
        btn->setPopupMode(QToolButton::InstantPopup);
        ToolBar1->addWidget(btn);
    }
    // Reads ActAtHennkann and ActQuestionMark and writes to BtnParam, so it can run only once the
    // actions and that button exist.
    SetTbParamCaption();

    // The tab popup holds the file sub-menu's items.
    PopTab = new QMenu(this);
    // The popup borrows the very action objects of PopFile, so enabled states and handlers are
    // shared. It is refilled on each request, which picks up later changes to the file menu.
    connect(TabCntSql, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopTab->clear();
        PopTab->addActions(PopFile->actions());
        PopTab->popup(TabCntSql->mapToGlobal(pos));
    });
}

// ---- page ----

void TFrameSql::SetParentFormDataSet(ISqlFramePage* value) {
    FParentFormDataSet = value;
    ToolBar2->clear();
    for (const QString& caption : WordButtonCaptions())
        ToolBar2->addAction(caption, this, [this, caption] { WordButtonClick(caption); });
    ToolBar2->addSeparator();
    AddCommands(ToolBar2, *ActionList1, {"ActCommentOut", "ActSingle1ko", "ActDouble1ko"});
}

// Only switches the @ style on, never off. The check for an already checked action is essential
// because Execute toggles: without it a second module change would turn the option off again.
void TFrameSql::DatModChanged() {
    if (FParentFormDataSet && FParentFormDataSet->IsAttMarkParam() && !ActAtHennkann->Checked())
        ActAtHennkann->Execute();
}

QStringList TFrameSql::WordButtonCaptions() {
    return {QStringLiteral("SELECT"),   QStringLiteral("DISTINCT"), QStringLiteral("*"),
            QStringLiteral("FROM"),     QStringLiteral("WHERE"),    QStringLiteral("ORDER BY"),
            QStringLiteral("GROUP BY"), QStringLiteral("AND"),      QStringLiteral("OR")};
}

// With nothing selected the word is inserted with a trailing space, ready for typing on; a
// selection is replaced by the bare word, since the text around it usually has its spacing. The
// undo group makes the click one undo step, and the focus returns from the button to the editor.
void TFrameSql::WordButtonClick(const QString& inCaption) {
    Editor1->beginUndoAction();
    if (Editor1->SelLength() == 0)
        Editor1->SetSelText(inCaption + u' ');
    else
        Editor1->SetSelText(inCaption);
    Editor1->endUndoAction();
    Editor1->setFocus();
}

// ---- tab properties ----

TSqlData* TFrameSql::CurrentSqlData() const {
    const int i = TabCntSql->currentIndex();
    return i >= 0 && i < int(FSqlList.size()) ? FSqlList[i].get() : nullptr;
}

QString TFrameSql::TabName() const {
    return TabCntSql->currentIndex() >= 0 ? TabCntSql->tabText(TabCntSql->currentIndex()) : QString();
}
// Changes only the caption on the tab bar. SaveMemo copies the caption into the document later;
// callers that need the document's name right away set it themselves.
void TFrameSql::SetTabName(const QString& v) {
    if (TabCntSql->currentIndex() >= 0)
        TabCntSql->setTabText(TabCntSql->currentIndex(), v);
}
bool TFrameSql::TabSaved() const {
    return CurrentSqlData() && CurrentSqlData()->Saved();
}
void TFrameSql::SetTabSaved(bool v) {
    if (TSqlData* d = CurrentSqlData())
        d->SetSaved(v);
}
QString TFrameSql::TabFileName() const {
    return CurrentSqlData() ? CurrentSqlData()->FileName() : QString();
}
void TFrameSql::SetTabFileName(const QString& v) {
    if (TSqlData* d = CurrentSqlData())
        d->SetFileName(v);
}
TEncoding TFrameSql::TabEncoding() const {
    return CurrentSqlData() ? CurrentSqlData()->Encoding() : TEncoding();
}
void TFrameSql::SetTabEncoding(const TEncoding& v) {
    if (TSqlData* d = CurrentSqlData())
        d->SetEncoding(v);
}

// ---- tabs ----

void TFrameSql::SaveMemo() {
    if (FCurrentTab < 0 || FCurrentTab >= int(FSqlList.size()) || FCurrentTab >= TabCntSql->count())
        return;
    TSqlData& d = *FSqlList[FCurrentTab];
    d.SaveEditer(*Editor1);
    d.SetName(TabCntSql->tabText(FCurrentTab));
}

// Takes over a whole set of documents and destroys the old ones. The editor's content is not
// stored first, so a caller that still needs it must call SaveMemo before. An inCurrent outside
// the range leaves the tab that the bar selected by itself.
void TFrameSql::SetSqlTabs(std::vector<std::unique_ptr<TSqlData>> inTabs, int inCurrent) {
    // Removing and adding tabs makes the bar emit change signals. Handling them here would save
    // and load while the list and the bar have different lengths.
    FSwitching = true;
    while (TabCntSql->count() > 0)
        TabCntSql->removeTab(TabCntSql->count() - 1);
    FSqlList = std::move(inTabs);
    FCurrentTab = -1;
    for (int i = 0; i < int(FSqlList.size()); ++i) {
        TabCntSql->addTab(FSqlList[i]->Name());
        if (FSqlList[i]->TableMode())
            UpdateTabImage(i, kTableImage);
    }
    TabCntSql->setVisible(TabCntSql->count() > 0);
    if (inCurrent >= 0 && inCurrent < TabCntSql->count())
        TabCntSql->setCurrentIndex(inCurrent);
    FSwitching = false;
    if (TabCntSql->count() == 0) {
        // Tracking is off while the text is cleared so that the clearing is not recorded as an
        // edit, and the remaining line states are then dropped. NewSQL follows the same sequence.
        Editor1->SetTrackLineStates(false);
        Editor1->clear();
        Editor1->SetTrackLineStates(true);
        Editor1->ClearLineStates();
        return;
    }
    LoadCurrent();
}

int TFrameSql::CurrentSqlTab() const {
    return TabCntSql->currentIndex();
}

bool TFrameSql::AtHennkann() const {
    return ActAtHennkann->Checked();
}

bool TFrameSql::QuestionMark() const {
    return ActQuestionMark->Checked();
}

// Sets both options exactly as given, for restoring them from outside. The mutual exclusion kept
// by SetAtMark and SetQuestionMark is not applied here, so the caller decides on the combination.
void TFrameSql::SetParamOptions(bool inAtHennkann, bool inQuestionMark) {
    ActAtHennkann->SetChecked(inAtHennkann);
    ActQuestionMark->SetChecked(inQuestionMark);
    SetTbParamCaption();
}

// Returns the parameter frame, making it first only if inMake is true and a page exists. A new
// frame is hidden before it joins the splitter, so it appears only through ShowFrParam. The result
// is null when there is no page or the page supplies no frame.
ISqlParamFrame* TFrameSql::ParamFrame(bool inMake) {
    if (!FrParam && inMake && FParentFormDataSet) {
        FrParam = FParentFormDataSet->MakeParamFrame(SpliParam);
        if (FrParam) {
            FrParam->Widget()->hide();
            SpliParam->addWidget(FrParam->Widget());
        }
    }
    return FrParam;
}

// Replaces the editor content with the current tab's document and records that tab in FCurrentTab.
// It does not save anything, so whoever switches must have called SaveMemo while FCurrentTab still
// named the old tab. Search marks belong to the previous text and are removed.
void TFrameSql::LoadCurrent() {
    FCurrentTab = TabCntSql->currentIndex();
    if (TSqlData* d = CurrentSqlData())
        d->LoadEditer(*Editor1);
    Editor1->ClearSearchMarks();
    SetScrollBar();
}

void TFrameSql::TabChanged(int) {
    if (FSwitching)
        return;
    SaveMemo();
    LoadCurrent();
}

// An index outside the range is ignored. For another tab, setting the index is enough, because the
// bar's signal leads to TabChanged.
void TFrameSql::SelectSqlTab(int inIndex) {
    if (inIndex < 0 || inIndex >= TabCntSql->count())
        return;
    // Qt emits no change signal when the index stays the same, so the store and reload are done by
    // hand.
    if (inIndex == TabCntSql->currentIndex()) {
        SaveMemo();
        LoadCurrent();
        return;
    }
    TabCntSql->setCurrentIndex(inIndex);
}

// Gives the caller an empty editor in a tab with the wanted name. A blank ordinary tab is reused;
// otherwise a document and a tab are added. An empty name is built from the tab count before
// adding: with two tabs it becomes "SQL3".
void TFrameSql::NewSQL(const QString& inNewName, bool inTableMode, const TEncoding& inEncoding) {
    // Must come first: the test for a blank tab below reads the document's text, which is out of
    // date until the editor has been stored.
    SaveMemo();
    const QString caption =
        inNewName.isEmpty() ? QStringLiteral("SQL") + QString::number(TabCntSql->count() + 1) : inNewName;
    TSqlData* current = CurrentSqlData();
    if (TabCntSql->count() > 0 && current && !current->TableMode() && current->Text().isEmpty()) {
        TabCntSql->setTabText(TabCntSql->currentIndex(), caption);
        current->SetName(caption);
        current->SetEncoding(inEncoding);
        // A reused tab asked to hold the table's SELECT becomes the table tab, so that its picture
        // and its document agree and the page finds it again.
        if (inTableMode)
            current->SetTableMode(true);
    } else {
        auto doc = std::make_unique<TSqlData>(inTableMode);
        doc->SetName(caption);
        doc->SetEncoding(inEncoding);
        FSqlList.push_back(std::move(doc));
        // The document is already in the list and the editor was stored above, so the signal must
        // not trigger another save and load. FCurrentTab is therefore set by hand to the new
        // index.
        FSwitching = true;
        const int index = TabCntSql->addTab(caption);
        TabCntSql->show();
        TabCntSql->setCurrentIndex(index);
        FSwitching = false;
        FCurrentTab = index;
    }
    if (inTableMode)
        UpdateTabImage(TabCntSql->currentIndex(), kTableImage);
    Editor1->SetTrackLineStates(false);
    Editor1->clear();
    Editor1->SetTrackLineStates(true);
    Editor1->ClearLineStates();
    Editor1->ClearSearchMarks();
}

// Goes to the first tab in table mode. If there is none, a tab named "Table" is made only when
// inNewPage is true; otherwise the current tab stays.
void TFrameSql::SelectTablePage(bool inNewPage) {
    SaveMemo();
    for (int i = 0; i < int(FSqlList.size()); ++i)
        if (FSqlList[i]->TableMode()) {
            SelectSqlTab(i);
            return;
        }
    if (inNewPage)
        NewSQL(QStringLiteral("Table"), true, TEncoding());
}

// Closes the current tab and drops its document without asking. When the last one goes, NewSQL
// makes a fresh tab, so closing never leaves the pane without a tab.
void TFrameSql::DeleteSQLTab() {
    const int index = TabCntSql->currentIndex();
    if (index < 0)
        return;
    FSwitching = true;
    FSqlList.erase(FSqlList.begin() + index);
    TabCntSql->removeTab(index);
    // The editor still shows the closed document. Without this reset the next SaveMemo would write
    // that text into the tab that has moved up to the same index.
    FCurrentTab = -1;
    // The tab now at the same place becomes current, or the last one. With three tabs, closing
    // index 2 leaves two and selects min(2, 1) = 1, while closing index 0 selects index 0.
    if (TabCntSql->count() > 0)
        TabCntSql->setCurrentIndex(std::min(index, TabCntSql->count() - 1));
    FSwitching = false;
    if (TabCntSql->count() == 0) {
        NewSQL();
        return;
    }
    LoadCurrent();
}

void TFrameSql::RenameSQLTab() {
    if (!CurrentSqlData())
        return;
    QString name = TabName();
    if (!MyInputQuery(QStringLiteral("SQL"), QStringLiteral("名前を入力してください。"), name))
        return;
    // Only the caption changes: the file the document came from stays where the next save goes.
    if (name.isEmpty())
        return;
    SetTabName(name);
    CurrentSqlData()->SetName(name);
    // A renamed table tab becomes an ordinary one: its mode and picture are cleared, and
    // SelectTablePage no longer finds it.
    if (CurrentSqlData()->TableMode() || TabImage(TabCntSql->currentIndex()) == kTableImage) {
        CurrentSqlData()->SetTableMode(false);
        UpdateTabImage(TabCntSql->currentIndex(), -1);
    }
}

// Stores the picture index as tab data next to the icon, because TabImage cannot read an index
// back from an icon. An index of -1, or a missing image list, gives an empty icon.
void TFrameSql::UpdateTabImage(int inTabIndex, int inImageIndex) {
    if (inTabIndex < 0 || inTabIndex >= TabCntSql->count())
        return;
    TabCntSql->setTabData(inTabIndex, inImageIndex);
    QIcon icon;
    if (inImageIndex >= 0 && ComMod && ComMod->ImageLists && ComMod->ImageLists->cxImageList1)
        icon = ComMod->ImageLists->cxImageList1->Icon(inImageIndex);
    TabCntSql->setTabIcon(inTabIndex, icon);
    TabCntSql->updateGeometry();
}

// A tab that never had a picture set has no valid data and answers -1, the same value that
// UpdateTabImage stores for no picture.
int TFrameSql::TabImage(int inTabIndex) const {
    const QVariant v = TabCntSql->tabData(inTabIndex);
    return v.isValid() ? v.toInt() : -1;
}

// ---- files ----

TSettingInfo* TFrameSql::Settings() const {
    return FSettings ? FSettings : SettingInfo;
}

QStringList TFrameSql::RecentFiles() const {
    TSettingInfo* s = Settings();
    return s ? SqlHistoryFiles(s->IXMLSetting().System().Application().SqlHistory()) : QStringList();
}

void TFrameSql::AddRecent(const QString& fileName) {
    if (TSettingInfo* s = Settings())
        AddRecentSqlFile(*s, fileName);
}

// Opens the file in a tab from NewSQL, which may reuse a blank one. The saved flag, file name and
// encoding are set on the current document, so they must come after NewSQL has chosen the tab.
void TFrameSql::DoSQLFileOpen(const QString& AFileName, const TEncoding& inEncoding) {
    TEncoding encoding = inEncoding;
    if (encoding.IsNull())
        encoding = DetectFileEncoding(AFileName);
    NewSQL(BaseName(AFileName), false, encoding);
    TEncoding used;
    const QString text = LoadSqlFile(AFileName, encoding, &used);
    // Loaded text is not an edit: tracking is suspended and the states are cleared, so no line
    // appears changed after opening.
    Editor1->SetTrackLineStates(false);
    Editor1->SetText(text);
    Editor1->SetTrackLineStates(true);
    Editor1->ClearLineStates();
    Editor1->SetSelection(0, 0);
    AddRecent(AFileName);
    SetScrollBar();
    SetTabSaved(true);
    SetTabFileName(AFileName);
    // The encoding that read the bytes is the one to write them back with.
    SetTabEncoding(used);
}

// Writes the editor's text, not the document's copy, which may be older. It answers false without
// a message if the tab has no file yet, and false after showing the error if writing fails.
bool TFrameSql::SaveSQL() {
    if (!TabSaved() || TabFileName().isEmpty())
        return false;
    try {
        SaveSqlFile(TabFileName(), Editor1->Text(), TabEncoding());
    } catch (const Exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
    // Reached only after a successful write, so lines keep their changed state when saving fails.
    Editor1->MarkLinesSaved();
    AddRecent(TabFileName());
    return true;
}

// Writes first and changes the tab only afterwards, so a failed save leaves its caption, file and
// encoding alone. On success the tab is bound to the new file, which enables plain saving, and it
// stops being a table tab.
bool TFrameSql::SaveSQLAs(const QString& inFileName, const TEncoding& inEncoding) {
    try {
        SaveSqlFile(inFileName, Editor1->Text(), inEncoding);
    } catch (const Exception& e) {
        ShowExceptionMessage(e);
        return false;
    }
    SetTabName(BaseName(inFileName));
    if (TSqlData* d = CurrentSqlData()) {
        d->SetName(BaseName(inFileName));
        d->SetSaved(true);
        d->SetFileName(inFileName);
        d->SetEncoding(inEncoding);
        d->SetTableMode(false);
    }
    UpdateTabImage(TabCntSql->currentIndex(), -1);
    Editor1->MarkLinesSaved();
    AddRecent(inFileName);
    return true;
}

// ---- runs ----

QString TFrameSql::RewriteMarkers(const QString& inSQL) const {
    QString text = inSQL;
    if (ActAtHennkann->Checked())
        text = AtMarkToColon(text);
    if (ActQuestionMark->Checked())
        text = QuestionMarkToParams(text);
    return text;
}

// Runs the selection, or the whole text if nothing is selected and inPartOnly is false. The
// command mode is cleared so that the parameter frame treats the run as a select.
void TFrameSql::SelectExecute(bool inPartOnly, TCurrentMaxRecordCount inMode) {
    if (!FParentFormDataSet || !FParentFormDataSet->HasDsMod())
        return;
    FCommandMode = false;
    if (FParentFormDataSet->IsImportedData()) {
        MyMessageDlg(QStringLiteral("インポートデータです。"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    QString text = Editor1->SelText();
    if (!inPartOnly && text.isEmpty())
        text = Editor1->Text();
    text = RewriteMarkers(text);
    // Text equal to FTableSQL after normalising reopens the table with its original index; any
    // other text opens as free SQL with the index -1. Both sides are normalised in the same way,
    // and the comparison uses the text after marker rewriting.
    if (NormalizeSqlForCompare(FTableSQL) != NormalizeSqlForCompare(text))
        FParentFormDataSet->OpenDataSet(text, TSelectMode::smSQL, true, -1, inMode);
    else
        FParentFormDataSet->OpenDataSet(text, TSelectMode::smTableReOpen, true,
                                        FParentFormDataSet->OriginalDBTableIndex(), inMode);
}

// Repeats the page's current row limit for Ctrl+Enter by executing the matching action, not
// SelectExecute directly. The modes cmrNon and cmrAll both lead to the action that fetches
// everything.
void TFrameSql::SelectExecuteAction() {
    if (!FParentFormDataSet)
        return;
    switch (FParentFormDataSet->CurrentMaxRecordCount()) {
    case TCurrentMaxRecordCount::cmr10:
        ActSelectExecute10->Execute();
        break;
    case TCurrentMaxRecordCount::cmr100:
        ActSelectExecute100->Execute();
        break;
    case TCurrentMaxRecordCount::cmrNon:
    case TCurrentMaxRecordCount::cmrAll:
        ActSelectExecute->Execute();
        break;
    default:
        // A native or current-all run is not repeated by the key.
        break;
    }
}

// Runs the selection or the whole text as a command. In asynchronous mode a second call while a
// command runs cancels it.
void TFrameSql::SqlExecute() {
    if (!FParentFormDataSet)
        return;
    if (FParentFormDataSet->AsyncMode() && FParentFormDataSet->AsyncCommandExecuting()) {
        FParentFormDataSet->AsyncCommandExecuteCancel(false);
        return;
    }
    QString text = Editor1->SelText();
    if (text.isEmpty())
        text = Editor1->Text();
    const int64_t count = FParentFormDataSet->Execute(RewriteMarkers(text));
    // The count is reported only for a synchronous run; an asynchronous one need not have finished
    // when Execute returns.
    if (!FParentFormDataSet->AsyncMode())
        MyMessageDlg(QString::number(count) + QStringLiteral("件処理されました。"),
                     TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
}

// Runs each non-blank line as one statement after a confirmation. The checks for all lines come
// before the first execution, and the first error ends the run; lines executed before it are not
// undone here.
void TFrameSql::LineExecute() {
    if (!FParentFormDataSet || FParentFormDataSet->RefuseRunWhileActive())
        return;
    if (MyMessageDlg(QStringLiteral("本当に実行していい？\r一行　一SQLコマンドで記述してください。"),
                     TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
        return;
    const QStringList lines = SplitLines(Editor1->Text());
    // The lines run on the connection, which takes no values from the parameter frame: a line
    // with parameters would run with NULLs, so the whole run is refused before any line.
    FCommandMode = true;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (FParentFormDataSet->CommandParams(line).empty())
            continue;
        MyMessageDlg(QStringLiteral("パラメータを含むSQLは実行できません。"), TMsgDlgType::mtWarning,
                     {TMsgDlgBtn::mbOK});
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on each way out of the method, including the early
    // returns in the loop.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    for (int i = 0; i < lines.size(); ++i) {
        // A blank line is no statement: running it would only raise the server's syntax error.
        if (lines[i].trimmed().isEmpty())
            continue;
        try {
            FParentFormDataSet->ExecuteConnection(lines[i]);
        } catch (const EAbort&) {
            // An abort ends the run silently, without the error message of the other exceptions.
            return;
        } catch (const std::exception& e) {
            const auto* ours = dynamic_cast<const Exception*>(&e);
            // The wait cursor is lifted while the message is open and set again afterwards,
            // because the guard's destructor restores once more on return. Without the second call
            // the override stack would be popped once too often.
            QApplication::restoreOverrideCursor();
            MyMessageDlg(
                QStringLiteral("%1行目でエラーが発生しました。以降の行は実行していません。").arg(i + 1) +
                    QStringLiteral("\r\n\r\n") + lines[i].trimmed() + QStringLiteral("\r\n\r\n") +
                    (ours ? ours->Message() : QString::fromLocal8Bit(e.what())),
                TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return;
        }
    }
}

void TFrameSql::AddTextToSQL(const QString& inText) {
    Editor1->SetSelText(inText + u' ');
    Editor1->setFocus();
}

// Called with the parameters of a statement about to run; ParameterChanged set to true on return
// stops the run. A changed parameter list shows the frame and moves the focus there so that values
// can be entered. If SetParamList reports no change, the values are handed to the data set and the
// run goes on.
void TFrameSql::OnDataSetParam(QObject* Sender, const TParamList& ParamList, bool& ParameterChanged) {
    Q_UNUSED(Sender);
    // The frame is made only when there is something to enter, so statements without parameters
    // never create it.
    if (!FrParam && FParentFormDataSet && !ParamList.empty()) {
        FrParam = FParentFormDataSet->MakeParamFrame(SpliParam);
        if (FrParam) {
            FrParam->Widget()->hide();
            SpliParam->addWidget(FrParam->Widget());
        }
    }
    if (!FrParam) {
        // Without a frame to take the values every parameter would run as NULL.
        ParameterChanged = !ParamList.empty();
        if (ParameterChanged)
            MyMessageDlg(QStringLiteral("パラメータを含むSQLは実行できません。"), TMsgDlgType::mtWarning,
                         {TMsgDlgBtn::mbOK});
        return;
    }
    // The mode is set before the list so that the frame already knows whether a select or a
    // command is asking.
    FrParam->SetCommandMode(FCommandMode);
    ParameterChanged = FrParam->SetParamList(ParamList);
    if (ParamList.empty()) {
        ShowFrParam(false);
        return;
    }
    ShowFrParam(true);
    if (ParameterChanged) {
        FrParam->FocusParamGrid();
        return;
    }
    try {
        FrParam->ParamValueToDataSet();
    } catch (const EAbort&) {
        // An abort stops the run without a message, whereas the next handler also reports the
        // error.
        ParameterChanged = true;
    } catch (const std::exception&) {
        // The run stops and the frame stays open for correction; the user learns why.
        ParameterChanged = true;
        HandleCurrentException();
    }
}

void TFrameSql::ShowFrParam(bool inShow) {
    if (!FrParam)
        return;
    QWidget* w = FrParam->Widget();
    w->setVisible(inShow);
    if (inShow) {
        // The sizes are read after the visibility change. A second pane still at zero width gets
        // its minimum width from the editor: sizes of 800 and 0 with a minimum of 200 become 600
        // and 200. The lower bound of 0 covers an editor narrower than that minimum.
        const QList<int> sizes = SpliParam->sizes();
        if (sizes.size() == 2 && sizes[1] == 0)
            SpliParam->setSizes(
                {std::max(0, sizes[0] - w->minimumSizeHint().width()), w->minimumSizeHint().width()});
    }
}

// Sends an empty list through the normal path, which clears and hides an existing frame and
// creates none. The change flag has no meaning here and is dropped.
void TFrameSql::SetParamEmpty() {
    bool changed = false;
    OnDataSetParam(this, {}, changed);
}

void TFrameSql::SetActSelectTopCaption(int inMaxRecordCount) {
    ActSelectExecute->SetCaption(inMaxRecordCount > 0
                                     ? QStringLiteral("すべて取得 (リミッター:%1件)").arg(inMaxRecordCount)
                                     : QStringLiteral("すべて取得"));
}

// Refreshes the select menu just before it opens. The module's own limit wins over the
// connection's; with neither, 0 gives the caption without a limit.
void TFrameSql::UpdateSelectCaptions() {
    ActionList1->UpdateActions();
    int limit = 0;
    if (FParentFormDataSet && FParentFormDataSet->ModuleLimiter(limit))
        SetActSelectTopCaption(limit);
    else if (FParentFormDataSet && FParentFormDataSet->ConnectionLimiter(limit))
        SetActSelectTopCaption(limit);
    else
        SetActSelectTopCaption(0);
    const QString native = FParentFormDataSet ? FParentFormDataSet->NativeDatasetName() : QString();
    // The native command is named after what the page reports and hidden when that name is empty,
    // which includes the case without a page.
    ActSelectExecuteNative->SetCaption(native);
    ActSelectExecuteNative->SetVisible(!native.isEmpty());
    if (!FParentFormDataSet)
        return;
    switch (FParentFormDataSet->CurrentMaxRecordCount()) {
    case TCurrentMaxRecordCount::cmr10:
        BtnSelect->setText(QStringLiteral("セレクト実行(10行)"));
        break;
    case TCurrentMaxRecordCount::cmr100:
        BtnSelect->setText(QStringLiteral("セレクト実行(100行)"));
        break;
    case TCurrentMaxRecordCount::cmrAll:
        BtnSelect->setText(QStringLiteral("セレクト実行(すべて)"));
        break;
    case TCurrentMaxRecordCount::cmrNative:
        BtnSelect->setText(QStringLiteral("セレクト実行(無制限)"));
        break;
    // Other modes, such as cmrNon, leave the button's last caption in place.
    default:
        break;
    }
}

// Swaps the select button and the cancel command while an asynchronous select runs. It is called
// with each command update, so it returns early when nothing changed.
void TFrameSql::DoActBreakUpdate() {
    const bool running =
        FParentFormDataSet && FParentFormDataSet->AsyncMode() && FParentFormDataSet->AsyncSelectExecuting();
    if (ActBreak->Visible() == running)
        return;
    ActBreak->SetVisible(running);
    // A widget in a QToolBar is shown or hidden through the action the bar made for it, so that
    // action is searched for instead of hiding BtnSelect directly.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == BtnSelect)
            a->setVisible(!running);
}

// Switching one style on switches the other off, but switching it off leaves the other alone, so
// both may be off. SetQuestionMark mirrors this.
void TFrameSql::SetAtMark(bool on) {
    ActAtHennkann->SetChecked(on);
    if (on)
        ActQuestionMark->SetChecked(false);
    SetTbParamCaption();
}

void TFrameSql::SetQuestionMark(bool on) {
    ActQuestionMark->SetChecked(on);
    if (on)
        ActAtHennkann->SetChecked(false);
    SetTbParamCaption();
}

// The @ style is tested first and names the button if both options are set.
void TFrameSql::SetTbParamCaption() {
    BtnParam->setText(ActAtHennkann->Checked()     ? QStringLiteral("@ ﾊﾟﾗﾒｰﾀ対応")
                      : ActQuestionMark->Checked() ? QStringLiteral("? ﾊﾟﾗﾒｰﾀ対応")
                                                   : QStringLiteral("パラメータ"));
}

// The null test covers calls made before the constructor has created the scroll bar keeper.
void TFrameSql::SetScrollBar() {
    if (FEditorScrollBar)
        FEditorScrollBar->SetScrollBar();
}

void TFrameSql::SetFont(const QFont& font) {
    Editor1->SetFont(font);
    SetScrollBar();
}

// An invalid header colour keeps the panel's present window colour.
void TFrameSql::ApplySkin() {
    FEditorScrollBar->ApplySkin();
    QPalette p = PnlEditor->palette();
    if (SkinColors.HeaderColor.isValid())
        p.setColor(QPalette::Window, SkinColors.HeaderColor);
    PnlEditor->setPalette(p);
}

void TFrameSql::ApplyNoSkin() {
    if (const TSkin* skin = TSkinRegistry::Instance().Find(QStringLiteral("MySkin_Office2013LightGray")))
        TabCntSql->setPalette(skin->Palette());
    FEditorScrollBar->ApplyNoSkin();
}

// The history window is made on first use and kept. Its callback replaces the editor text with the
// chosen SQL, after NewSQL has supplied an empty tab if a new one was requested; otherwise the
// text of the current tab is overwritten.
void TFrameSql::ShowSqlHistory() {
    if (!FFormSqlHistrory) {
        FFormSqlHistrory = std::make_unique<TFormSqlHistrory>(window());
        FFormSqlHistrory->SetSqlHistroty(FParentFormDataSet ? FParentFormDataSet->SqlHistory() : nullptr);
        FFormSqlHistrory->SetSendSql([this](const QString& sql, bool newTab) {
            if (newTab)
                NewSQL();
            Editor1->SetText(sql);
        });
    }
    FFormSqlHistrory->exec();
}

// ---- editor behaviours ----

QMenu* TFrameSql::EditorPopup() {
    if (!FParentFormDataSet)
        return nullptr;
    // The popup's commands work on the focused editor: this one, from the moment it was clicked
    // (the window updates them for it when it hands the popup out).
    Editor1->setFocus(Qt::PopupFocusReason);
    return FParentFormDataSet->EditorPopupMenu();
}

// Answers true when the command was handled here and false when it is not one of the frame's.
// Search, completion and bookmark jumps return the result of the method they call.
bool TFrameSql::EditorCommand(int command) {
    // Find, replace and find next are the window's commands; their keys reach the frame only when
    // the window's shortcut did not take them (a floating page).
    if (command >= kSearchCommandFirst && command <= kSearchCommandLast)
        return FParentFormDataSet && FParentFormDataSet->RunEditorCommand(command);
    if (command == 1000) {
        ActCommentOut->Execute();
        return true;
    }
    if (command == kCompletionCommand)
        return ShowColumnCompletion();
    // The last digit is the bookmark number: 203 toggles bookmark 3, and 213 in the next range
    // jumps to it.
    if (command >= 200 && command <= 209) {
        Editor1->ToggleBookmark(command - 200);
        return true;
    }
    if (command >= 210 && command <= 219)
        return Editor1->GotoBookmark(command - 210);
    if (command == kBlockIndentCommand) {
        Editor1->BlockIndent(kBlockIndent);
        return true;
    }
    if (command == kBlockUnindentCommand) {
        Editor1->BlockUnindent(kBlockIndent);
        return true;
    }
    return false;
}

// Marks the occurrences of the selected text. The first visible line is read before and restored
// after, so marking does not move the view.
void TFrameSql::MarkWordUnderMouse() {
    const QString word = Editor1->SelText();
    if (word.isEmpty())
        return;
    const long first = Editor1->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    Editor1->MarkAll(word, TSyntSearchOptions{true, false, false, false});
    Editor1->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(first));
}

bool TFrameSql::eventFilter(QObject* watched, QEvent* event) {
    // Exceptions must not leave an event filter, since Qt does not carry them through its event
    // dispatch. They are reported below and the event counts as handled.
    try {
        if (watched == Editor1 && event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Tab && ke->modifiers() == Qt::NoModifier) {
                // On a blank line the editor gets the Tab key itself; on a line with text the key
                // indents by kBlockIndent instead of inserting a tab at the caret.
                if (Editor1->text(Editor1->CaretPos().y()).trimmed().isEmpty())
                    return false;
                Editor1->BlockIndent(kBlockIndent);
                return true;
            }
            if (ke->text() == QStringLiteral(".") && FParentFormDataSet) {
                // The list opens once the editor has put the dot in.
                QTimer::singleShot(0, this, [this] {
                    try {
                        ShowColumnCompletion();
                    } catch (...) {
                        HandleCurrentException();
                    }
                });
            }
            // The keypad flag is masked out so that Ctrl with the numeric pad's Enter works too.
            // Any further modifier, such as Shift, makes the comparison fail and leaves the key to
            // the editor.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                (ke->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
                SelectExecuteAction();
                return true;
            }
        }
        if (watched == Editor1->viewport()) {
            if (event->type() == QEvent::MouseButtonPress)
                Editor1->ClearSearchMarks();
            if (event->type() == QEvent::MouseButtonDblClick) {
                auto* me = static_cast<QMouseEvent*>(event);
                const long pos = Editor1->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                                                        static_cast<unsigned long>(me->position().x()),
                                                        static_cast<long>(me->position().y()));
                const long a = Editor1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
                const long b = Editor1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
                // A double click inside the existing selection marks that text and is consumed, so
                // the editor does not reduce the selection to one word. The position is negative
                // when the click is not close to any character, and such a click takes the normal
                // path below.
                if (pos >= 0 && a < b && pos >= a && pos <= b) {
                    MarkWordUnderMouse();
                    return true;
                }
                // The editor selects the word first; the marks follow once it has.
                QTimer::singleShot(0, this, [this] { MarkWordUnderMouse(); });
            }
        }
    } catch (...) {
        HandleCurrentException();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
