/*
 * Shows SQL log text in an editor, taken from the connection's SQL log, from its monitor log or
 * from a file. These sources all end in SetEditorText, which replaces the whole content, so the
 * view is a snapshot until the next refresh; AddLog is the one path that appends. The connection
 * is looked up through FDatMod whenever a command needs it, and without one refresh and clear do
 * nothing. The constructor's order matters: widgets, commands, dialog, scroll bar keeper, skin,
 * since later steps use what earlier ones made.
 */
#include "Project/Main/workspace/editor/LogUnit.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/SqlLogFile.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int kFormLogBorderWidth = 5;
// ActLog and ActMonitor share this group number, which makes them alternatives: checking one
// unchecks the other.
constexpr int kFormLogSourceGroup = 1;

} // namespace

TFormLog::TFormLog(QWidget* AOwner, TDatMod* inDatMod) : TCommonForm(AOwner), FDatMod(inDatMod) {
    CreateForm();
    CreateActions();
    CreateOpenDialog();
    // The keeper receives the editor and both bars as plain pointers, so it can be made only after
    // CreateForm, and the destructor has to drop it before those widgets go.
    FEditorScrollBar = std::make_unique<TEditorScrollBar>(Editor1, ScrollBarY, ScrollBarX);
    ApplySkin();
}

TFormLog::~TFormLog() {
    // The keeper goes before the editor and bars it watches.
    FEditorScrollBar.reset();
}

// ---- form definition ----

void TFormLog::CreateForm() {
    setObjectName(QStringLiteral("FormLog"));
    setWindowTitle(OwnCaption());
    // The window takes the application font as every tool window does (TCommonForm sets none of
    // its own, so a later change of the application font reaches it too).
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFormLogBorderWidth, kFormLogBorderWidth, kFormLogBorderWidth,
                               kFormLogBorderWidth);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);

    PnlEditor = new QWidget;
    PnlEditor->setObjectName(QStringLiteral("PnlEditor"));
    PnlEditor->setAutoFillBackground(true);
    auto* grid = new QGridLayout(PnlEditor);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    Editor1 = new TSyntaxMemo;
    Editor1->setObjectName(QStringLiteral("Editor1"));
    // A log is no document of the user's: its lines have no saved or modified state.
    Editor1->SetTrackLineStates(false);
    // The bars are separate widgets laid out next to the editor. Nothing here links them to it;
    // that is the job of the keeper made in the constructor.
    ScrollBarY = new QScrollBar(Qt::Vertical);
    ScrollBarY->setObjectName(QStringLiteral("ScrollBarY"));
    ScrollBarX = new QScrollBar(Qt::Horizontal);
    ScrollBarX->setObjectName(QStringLiteral("ScrollBarX"));
    auto* pnlX = new QWidget;
    auto* xl = new QHBoxLayout(pnlX);
    xl->setContentsMargins(0, 0, 0, 0);
    xl->addWidget(ScrollBarX);
    grid->addWidget(Editor1, 0, 0);
    grid->addWidget(ScrollBarY, 0, 1);
    // Spans both columns, so the horizontal bar also runs under the vertical one.
    grid->addWidget(pnlX, 1, 0, 1, 2);
    layout->addWidget(PnlEditor, 1);

    // Without the shared module the editor keeps its own defaults, with no SQL highlighting and no
    // shared key mapping, but the window still works.
    if (ComMod) {
        Editor1->SetSyntAnalyzer(ComMod->SyntAnalSQL);
        ComMod->SyntKeyMapping1.Apply(*Editor1);
    }
    // Centred on the main window it belongs to.
    if (QWidget* owner = Owner()) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormLog::CreateActions() {
    ActionList1 = new TActionList(this);
    // Refresh and the two source toggles run the same RefreshExecute, which looks up the checked
    // source itself. Picking a source therefore reloads the view at once, with no separate
    // refresh.
    RegisterCommands(*ActionList1, {
                                       {.Id = "FileOpen1",
                                        .Bind = &FileOpen1,
                                        .Caption = QStringLiteral("開く"),
                                        .Execute = [this] { FileOpenExecute(); },
                                        .Hint = QStringLiteral("開く|既存のファイルを開きます")},
                                       {.Id = "ActRefresh",
                                        .Bind = &ActRefresh,
                                        .Caption = QStringLiteral("更新"),
                                        .Execute = [this] { RefreshExecute(); }},
                                       {.Id = "ActClear",
                                        .Bind = &ActClear,
                                        .Caption = QStringLiteral("クリア"),
                                        .Execute = [this] { ClearExecute(); }},
                                       {.Id = "ActLog",
                                        .Bind = &ActLog,
                                        .Caption = QStringLiteral("SQLログ"),
                                        .Execute = [this] { RefreshExecute(); },
                                        .GroupIndex = kFormLogSourceGroup,
                                        .AutoCheck = true,
                                        .Checked = true},
                                       {.Id = "ActMonitor",
                                        .Bind = &ActMonitor,
                                        .Caption = QStringLiteral("SQLモニター"),
                                        .Execute = [this] { RefreshExecute(); },
                                        .GroupIndex = kFormLogSourceGroup,
                                        .AutoCheck = true},
                                   });
    AddCommands(ToolBar1, *ActionList1,
                {"FileOpen1", "-", "ActRefresh", "ActClear", "-", "ActLog", "ActMonitor"});

    // The menu entries carry their own access keys; they run the same commands.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Triggers the command's own action instead of calling its method, so a disabled command stays
    // without effect from this menu too. The target pointer is copied when the entry is made, so
    // the commands have to be registered before.
    const auto entry = [this](const QString& caption, TAction* target) {
        QAction* item = PopupMenu1->addAction(caption);
        connect(item, &QAction::triggered, this, [target] { target->Action()->trigger(); });
        return item;
    };
    entry(QStringLiteral("更新(&Z)"), ActRefresh);
    entry(QStringLiteral("クリア(&Y)"), ActClear);
    // Replaces the editor's built-in context menu with PopupMenu1. The position arrives in editor
    // coordinates, hence the mapping to the screen.
    Editor1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Editor1->mapToGlobal(at)); });
}

// Builds the dialog once, so it can remember its folder between uses, and notes where the first
// use should start. The start values are applied in FileOpenExecute and not here.
void TFormLog::CreateOpenDialog() {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setDefaultSuffix(QStringLiteral("Log"));
    // The general log folder is the fallback. If the connection has a log file, that file's folder
    // takes its place and the file is preselected.
    FOpenDialogDir = TCustomConnectionMod::GetLogDir();
    if (TCustomConnectionMod* mod = GetConnectionMod()) {
        FOpenDialogFile = mod->LogFile().FileName();
        if (!FOpenDialogFile.isEmpty())
            FOpenDialogDir = QFileInfo(FOpenDialogFile).absolutePath();
    }
    // Choosing sits behind a replaceable function, so the open command does not depend on a modal
    // dialog. An empty string means that nothing was chosen.
    OnChooseFile = [](QFileDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    };
}

// ---- the holder ----

TDatMod* TFormLog::GetDatMod() {
    // FDatMod is asked for the module instead of being returned itself; without a holder the
    // result is null.
    return FDatMod ? FDatMod->GetDatMod() : nullptr;
}

TCustomConnectionMod* TFormLog::GetConnectionMod() {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// ---- commands ----

void TFormLog::ApplySourceCommands() {
    // Offers the choice of source only when the connection supports monitoring. Without a
    // connection the commands stay as they were.
    TCustomConnectionMod* mod = GetConnectionMod();
    if (!mod)
        return;
    const bool monitor = mod->SqlMonitorSupport();
    ActLog->SetVisible(monitor);
    ActMonitor->SetVisible(monitor);
    // ActMonitor may still be checked from a time when monitoring was supported. Hidden and
    // checked, it would keep RefreshExecute on the monitor log with no visible way back, so the
    // choice returns to the SQL log.
    if (!monitor)
        ActLog->SetChecked(true);
}

void TFormLog::RefreshExecute() {
    // Has to come first: it may switch the checked source, which decides below which log is read.
    ApplySourceCommands();
    TCustomConnectionMod* mod = GetConnectionMod();
    if (!mod)
        return;
    const QStringList& items = ActLog->Checked() ? mod->SqlLog() : mod->SqlMonitorLog();
    SetEditorText(items.join(QStringLiteral("\r\n")));
}

void TFormLog::ClearExecute() {
    TCustomConnectionMod* mod = GetConnectionMod();
    if (!mod)
        return;
    // Empties the connection's own list and not just the view; otherwise the next refresh of the
    // SQL log would bring the lines back.
    mod->SqlLog().clear();
    SetEditorText(QString());
}

void TFormLog::FileOpenExecute() {
    // The dialog takes its start until the user has chosen a file in it; the log folder may have
    // been made only after this window (a dialog cannot start in a folder that does not exist),
    // and after a choice the dialog stays where the user went.
    if (!FOpenDialogUsed) {
        OpenDialog1->setDirectory(FOpenDialogDir);
        if (!FOpenDialogFile.isEmpty())
            OpenDialog1->selectFile(FOpenDialogFile);
    }
    // An unset function counts as a cancelled choice. After a cancel the view stays as it is, and
    // the start folder is applied again next time because FOpenDialogUsed is still false.
    const QString fileName = OnChooseFile ? OnChooseFile(*OpenDialog1) : QString();
    if (!fileName.isEmpty())
        FOpenDialogUsed = true;
    if (!fileName.isEmpty())
        LoadLogFile(fileName);
}

// The file replaces the view alone, not the connection's log. The next refresh, which also happens
// on each show, puts the chosen log back.
void TFormLog::LoadLogFile(const QString& inFileName) {
    SetEditorText(TSqlLogFile::ReadFileForView(inFileName));
}

void TFormLog::SetEditorText(const QString& inText) {
    // One repaint for the whole snapshot, however long the log.
    Editor1->setUpdatesEnabled(false);
    Editor1->SetText(inText);
    Editor1->setUpdatesEnabled(true);
    // A new snapshot starts at its top, wherever the caret stood in the old text.
    Editor1->SetCaretPos(QPoint(0, 0));
    // The keeper is told last, when text and caret are final. SetEditorText does not depend on it
    // and also works while there is none.
    if (FEditorScrollBar)
        FEditorScrollBar->SetScrollBar();
}

void TFormLog::AddLog(const QString& inText) {
    // Starts a new line only if the last one is still open. Adding "b" to "a" gives "a\r\nb",
    // adding it to "a\r\n" also gives "a\r\nb", and an empty text simply becomes "b". No break is
    // added after the new text, so the next call finds an open line again.
    const QString text = Editor1->Text();
    const bool lineOpen = !text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\r');
    Editor1->append(lineOpen ? QStringLiteral("\r\n") + inText : inText);
}

QStringList TFormLog::EditorLines() const {
    QStringList lines;
    const int n = Editor1->LineCount();
    for (int i = 0; i < n; ++i) {
        QString line = Editor1->text(i);
        // QScintilla returns a line together with its line end, which may be one or two
        // characters, so the loop strips until none is left: "SELECT 1\r\n" becomes "SELECT 1".
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines << line;
    }
    // The editor always has a line; an empty text is no line of the log.
    if (lines.size() == 1 && lines.front().isEmpty())
        lines.clear();
    return lines;
}

// ---- events ----

void TFormLog::showEvent(QShowEvent* event) {
    TCommonForm::showEvent(event);
    // Each show reloads the log through the same action as the button, so a window that was hidden
    // does not come back with old lines.
    ActRefresh->Action()->trigger();
}

void TFormLog::changeEvent(QEvent* event) {
    // The event comes on losing the focus as well as on gaining it; isActiveWindow picks out the
    // gain. Only the source commands are brought up to date here, so a file loaded into the view
    // survives switching windows.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ApplySourceCommands();
    TCommonForm::changeEvent(event);
}

// ---- skin ----

void TFormLog::ApplySkin() {
    if (ComMod)
        ComMod->ApplySkinSyntaxMemo(Editor1);
    if (FEditorScrollBar)
        FEditorScrollBar->ApplySkin();
    // Starts from the panel's present palette and changes one colour, so without a valid header
    // colour the panel looks as before. The colour shows because CreateForm turned on the panel's
    // background filling.
    QPalette p = PnlEditor->palette();
    if (SkinColors.HeaderColor.isValid())
        p.setColor(QPalette::Window, SkinColors.HeaderColor);
    PnlEditor->setPalette(p);
}
