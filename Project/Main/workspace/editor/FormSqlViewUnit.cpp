#include "Project/Main/workspace/editor/FormSqlViewUnit.h"
#include "Project/Main/foundation/ui/EncodingFileDialog.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Text/TextLines.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/DialogFilter.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/workspace/SqlEditorText.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "Project/Main/workspace/SqlTextFile.h"
#include "Project/Main/workspace/editor/EditorScrollBar.h"
#include "Project/Main/workspace/editor/MyEditActions.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr int kSqlViewIndent = 5;
constexpr int kSqlViewBorder = 5;

bool RunSaveDialog(QWidget* parent, QString& fileName, TEncoding& encoding) {
    QStringList files{fileName};
    if (!RunEncodingFileDialog(
            parent,
            {.Open = false,
             .Filter = DialogFilter(QStringLiteral("SQL files (*.sql，*.txt)|*.sql;*.txt|すべて (*.*)|*.*")),
             .DefaultSuffix = "sql"},
            files, encoding))
        return false;
    fileName = files.front();
    return true;
}

} // namespace

// ---- the tab document ----

namespace FormSqlViewUnit {

void TSqlData::LoadEditer(TSyntaxMemo& Editer) const {
    Editer.setUpdatesEnabled(false);
    struct TRestore {
        TSyntaxMemo& E;
        ~TRestore() { E.setUpdatesEnabled(true); }
    } restore{Editer};
    Editer.SetText(SQL.join(Editer.LineBreakText()));
    Editer.LoadState(EditorState);
    const int n = std::min(int(LineStates.size()), Editer.LineCount());
    for (int i = 0; i < n; ++i)
        Editer.SetLineState(i, LineStates[i]);
}

void TSqlData::SaveEditer(const TSyntaxMemo& Editer) {
    SQL = SplitLines(Editer.Text());
    EditorState = Editer.SaveState();
    LineStates.clear();
    for (int i = 0; i < Editer.LineCount(); ++i)
        LineStates << Editer.LineState(i);
}

} // namespace FormSqlViewUnit

// ---- the window ----

TFormSqlView::TFormSqlView(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
    CreateActions();
    FEditorScrollBar = std::make_unique<TEditorScrollBar>(Editor1, ScrollBarY, ScrollBarX);
    OnChooseSaveFile = [this](QString& fileName, TEncoding& encoding) {
        return RunSaveDialog(this, fileName, encoding);
    };
    ApplySkin();
    PnlTab->hide();
}

TFormSqlView::~TFormSqlView() {
    // The keeper goes before the editor and bars it watches.
    FEditorScrollBar.reset();
}

void TFormSqlView::CreateForm() {
    setObjectName(QStringLiteral("FormSqlView"));
    setWindowTitle(QStringLiteral("SQL"));
    resize(720, 520);
    TFontValues app;
    AssignAppFont(app);
    setFont(FontOfValues(app));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);

    PnlTab = new QWidget;
    PnlTab->setObjectName(QStringLiteral("PnlTab"));
    auto* tabLayout = new QVBoxLayout(PnlTab);
    tabLayout->setContentsMargins(kSqlViewBorder, kSqlViewBorder, kSqlViewBorder, kSqlViewBorder);
    tabLayout->setSpacing(0);
    TabControl1 = new QTabBar;
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(true);
    TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    tabLayout->addWidget(TabControl1);

    const TEditorPanel panel = MakeEditorPanel();
    Editor1 = panel.Editor;
    ScrollBarY = panel.ScrollBarY;
    ScrollBarX = panel.ScrollBarX;
    Editor1->setIndentationWidth(kSqlViewIndent);
    Editor1->setTabWidth(kSqlViewIndent);
    tabLayout->addWidget(panel.Panel, 1);
    layout->addWidget(PnlTab, 1);

    // Ctrl with the wheel zooms by 1.1 a step: the editor itself does it and consumes the event.

    connect(TabControl1, &QTabBar::currentChanged, this, [this](int) {
        if (FSwitching)
            return;
        try {
            StoreCurrentTab();
            LoadCurrentTab();
        } catch (...) {
            HandleCurrentException();
        }
    });
}

void TFormSqlView::CreateActions() {
    ActionList1 = new TActionList(this);
    const auto hasLine = EnabledWhen([this] { return Editor1->LineCount() >= 1 && !PnlTab->isHidden(); });
    const auto hasTab = EnabledWhen([this] { return TabControl1->count() > 0; });
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActFileSave",
                                        .Bind = &ActFileSave,
                                        .Caption = QStringLiteral("ファイルに保存"),
                                        .Execute = [this] { FileSaveExecute(); },
                                        .Update = hasTab},
                                       {.Id = "ActSQLSlice",
                                        .Bind = &ActSQLSlice,
                                        .Caption = QStringLiteral("整形"),
                                        .Execute = [this] { SQLSliceExecute(false, false); },
                                        .Update = hasLine},
                                       {.Id = "ActSQLSliceDontCaseKai",
                                        .Bind = &ActSQLSliceDontCaseKai,
                                        .Caption = QStringLiteral("整形(Case改行なし)"),
                                        .Execute = [this] { SQLSliceExecute(true, false); },
                                        .Update = hasLine},
                                       {.Id = "ActSQLSliceDontWhenKai",
                                        .Bind = &ActSQLSliceDontWhenKai,
                                        .Caption = QStringLiteral("整形(Case Whenで改行なし)"),
                                        .Execute = [this] { SQLSliceExecute(false, true); },
                                        .Update = hasLine},
                                       {.Id = "ActSQLSliceOrKai",
                                        .Bind = &ActSQLSliceOrKai,
                                        .Caption = QStringLiteral("ORで改行"),
                                        .Execute = [] {},
                                        .AutoCheck = true},
                                       {.Id = "ActSQLSliceSelectNoKai",
                                        .Bind = &ActSQLSliceSelectNoKai,
                                        .Caption = QStringLiteral(",(SELECT で改行しない"),
                                        .Execute = [] {},
                                        .AutoCheck = true},
                                       {.Id = "ActSQLTabDelete",
                                        .Bind = &ActSQLTabDelete,
                                        .Caption = QStringLiteral("閉じる"),
                                        .Execute = [this] { SQLTabDeleteExecute(); },
                                        .Update = hasTab},
                                   });
    ToolBar1->addAction(ActFileSave->Action());
    PopSlice = new QMenu(QStringLiteral("整形"), this);
    AddCommands(PopSlice, *ActionList1,
                {"ActSQLSlice", "ActSQLSliceDontCaseKai", "ActSQLSliceDontWhenKai", "-", "ActSQLSliceOrKai",
                 "ActSQLSliceSelectNoKai"});
    auto* sliceButton = new QToolButton;
    sliceButton->setObjectName(QStringLiteral("BtnSlice"));
    sliceButton->setText(QStringLiteral("整形"));
    sliceButton->setMenu(PopSlice);
    sliceButton->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(sliceButton);
    ToolBar1->addAction(ActSQLTabDelete->Action());

    PopupMenuTab = new QMenu(this);
    AddCommands(PopupMenuTab, *ActionList1,
                {"ActSQLSlice", "ActSQLSliceDontCaseKai", "ActSQLSliceDontWhenKai", "-", "ActSQLTabDelete"});
    connect(TabControl1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ActionList1->UpdateActions();
        PopupMenuTab->exec(TabControl1->mapToGlobal(pos));
    });
    ActionList1->UpdateActions();
}

void TFormSqlView::ApplySkin() {
    if (ComMod)
        ComMod->ApplySkinSyntaxMemo(Editor1);
    if (FEditorScrollBar)
        FEditorScrollBar->ApplySkin();
}

// ---- tabs ----

int TFormSqlView::TabCount() const {
    return TabControl1->count();
}

int TFormSqlView::TabIndex() const {
    return TabControl1->currentIndex();
}

QString TFormSqlView::TabCaption(int index) const {
    return TabControl1->tabText(index);
}

void TFormSqlView::SelectTab(int index) {
    TabControl1->setCurrentIndex(index);
}

void TFormSqlView::StoreCurrentTab() {
    if (FShownIndex < 0 || FShownIndex >= int(FSqlList.size()) || FShownIndex >= TabControl1->count())
        return;
    FormSqlViewUnit::TSqlData& doc = *FSqlList[size_t(FShownIndex)];
    doc.SaveEditer(*Editor1);
    doc.Name = TabControl1->tabText(FShownIndex);
}

void TFormSqlView::LoadCurrentTab() {
    const int index = TabControl1->currentIndex();
    FShownIndex = index;
    if (index < 0 || index >= int(FSqlList.size())) {
        ClearEditor();
        PnlTab->hide();
        FShownIndex = -1;
        return;
    }
    FSqlList[size_t(index)]->LoadEditer(*Editor1);
    if (FEditorScrollBar)
        FEditorScrollBar->SetScrollBar();
}

void TFormSqlView::ClearEditor() {
    Editor1->ClearSearchMarks();
    Editor1->SetText(QString());
    Editor1->ClearLineStates();
}

void TFormSqlView::AddSql(const QString& inNewName, const QString& inSql) {
    StoreCurrentTab();
    int found = -1;
    for (int i = 0; i < TabControl1->count(); ++i)
        if (TabControl1->tabText(i) == inNewName) {
            found = i;
            break;
        }
    FSwitching = true;
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{FSwitching};
    if (found >= 0) {
        TabControl1->setCurrentIndex(found);
    } else {
        auto doc = std::make_unique<FormSqlViewUnit::TSqlData>();
        doc->Name = inNewName.isEmpty() ? QStringLiteral("SQL") + QString::number(TabControl1->count() + 1)
                                        : inNewName;
        FSqlList.push_back(std::move(doc));
        found = TabControl1->addTab(FSqlList.back()->Name);
        TabControl1->setCurrentIndex(found);
    }
    FShownIndex = found;
    ClearEditor();
    Editor1->SetText(inSql);
    PnlTab->show();
    if (FEditorScrollBar)
        FEditorScrollBar->SetScrollBar();
    ActionList1->UpdateActions();
}

void TFormSqlView::SQLTabDeleteExecute() {
    const int index = TabControl1->currentIndex();
    if (index < 0)
        return;
    {
        FSwitching = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FSwitching};
        if (index < int(FSqlList.size()))
            FSqlList.erase(FSqlList.begin() + index);
        TabControl1->removeTab(index);
        FShownIndex = -1;
        if (TabControl1->count() > 0)
            TabControl1->setCurrentIndex(std::min(index, TabControl1->count() - 1));
    }
    LoadCurrentTab();
    ActionList1->UpdateActions();
}

// ---- commands ----

void TFormSqlView::SQLSliceExecute(bool inNoCaseBreak, bool inNoCaseWhenBreak) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    const bool selection = Editor1->SelLength() >= 1;
    const QStringList source = SplitLines(selection ? Editor1->SelText() : Editor1->Text());
    QStringList formatted;
    SQLSliceStrings(source, formatted, inNoCaseBreak, inNoCaseWhenBreak, ActSQLSliceOrKai->Checked(),
                    ActSQLSliceSelectNoKai->Checked(), {});
    Editor1->setUpdatesEnabled(false);
    Editor1->beginUndoAction();
    struct TEndEdit {
        TSyntaxMemo& E;
        ~TEndEdit() {
            E.endUndoAction();
            E.setUpdatesEnabled(true);
        }
    } endEdit{*Editor1};
    const QString eol = Editor1->LineBreakText();
    if (selection) {
        // The formatted lines start where the selection starts: later lines take that column.
        ReplaceSelectionIndented(*Editor1, formatted, eol);
        return;
    }
    QString text;
    for (const QString& l : formatted)
        text += l + eol;
    Editor1->selectAll();
    Editor1->SetSelText(text);
    const int end = int(Editor1->Text().size());
    Editor1->SetSelection(end, 0);
}

void TFormSqlView::FileSaveExecute() {
    const int index = TabControl1->currentIndex();
    if (index < 0)
        return;
    QString fileName = TabControl1->tabText(index);
    TEncoding encoding;
    if (!OnChooseSaveFile || !OnChooseSaveFile(fileName, encoding))
        return;
    SaveSqlFile(fileName, Editor1->Text(), encoding);
    if (index < int(FSqlList.size())) {
        FSqlList[size_t(index)]->FileName = fileName;
        FSqlList[size_t(index)]->Saved = true;
    }
}
