/*
 * Builds a dialog in which the user opens a definition workbook in a viewer and points at cells,
 * whose positions are written into address edits as "column:row". FPicks ties each pick action to
 * its button, edit, value label and prompt; PickExecute switches a pick on or off, and the
 * viewer's mouse handler then fills the edit of the pick that is checked. FFileLoading makes the
 * viewer's events count for nothing until the dialog is first shown and while a workbook loads.
 * The chosen file format decides which of the folder and sheet-name controls are visible.
 */
#include "Project/Main/data-access/ui/TableDefSetteiUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/DialogFilter.h"
#include "Platform/Ui/RadioGroup.h"
#include "Platform/Ui/WorkbookView.h"
#include "Project/Main/data-access/ui/SelectSheetUnit.h"

#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both texts are UTF-8 bytes and need QString::fromUtf8. Each serves as the tooltip of an edit's
// button and as the caption of the chooser that button opens.
const char* const TableDefFileCaption = "開く(&O)...";
const char* const TableDefFolderCaption = "テーブル定義ファイルの保存先フォルダーを指定";

// The object name is the action's name with its first three letters exchanged, so "ActTableName"
// gives "BtnTableName". Text and checked state follow the action through setDefaultAction, so
// handlers change the action and not the button.
QToolButton* TableDefPickButton(TAction* action, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("Btn") + action->Name().mid(3));
    b->setDefaultAction(action->Action());
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QLineEdit* TableDefAddressEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Room for five column digits and seven row digits, enough for the last cell of an .xlsx
    // sheet, 16384:1048576, plus 12 pixels.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000:0000000")) + 12);
    return e;
}

QLabel* TableDefValueLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(120);
    // With the Ignored policy a long cell text does not widen the column; the minimum width above
    // still holds.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

QString TFormTableDefSettei::FileFilter() {
    return DialogFilter(QStringLiteral("Excel ブック (*.xls *.xlsx)|*.xls;*.xlsx|All files (*.*)|*.*"));
}

// ---- form definition ----

TFormTableDefSettei::TFormTableDefSettei(QWidget* AOwner) : QDialog(AOwner) {
    // Set before any widget exists, so viewer events during construction are ignored; showEvent
    // clears it.
    FFileLoading = true;
    CreateForm();
    FTableDefMode = TTableDefMode::tdFileList;
    // The radio index is the mode's distance from tdFileList, here 0. ApplyModeLayout is called as
    // well, so the layout is right even if setting the index raises no change signal.
    RGTeigiMode->SetItemIndex(int(TTableDefMode::tdFileList) - int(TTableDefMode::tdFileList));
    ApplyModeLayout();
    LbMessage->clear();
}

TFormTableDefSettei::~TFormTableDefSettei() = default;

// The order matters: the actions come first because the panel's buttons are bound to them, and
// FPicks comes last because it copies the pointers of both.
void TFormTableDefSettei::CreateForm() {
    setObjectName(QStringLiteral("FormTableDefSettei"));
    setWindowTitle(QStringLiteral("テーブル定義設定"));
    setModal(true);

    ActionList = new TActionList(this);
    ActOpen = ActionList->Add(QStringLiteral("ActOpen"));
    ActOpen->SetCaption(QStringLiteral("開く"));
    ActOpen->OnExecute = [this](TAction*) { ActOpenExecute(); };
    struct TPickDef {
        // Address of the form's member, so that the loop below can create each action and store it
        // in its place.
        TAction** Action;
        const char* Name;
        const char* Caption;
        const char* Prompt;
    };
    // The order of the rows is fixed by FPicks at the end of this method, which takes the prompts
    // by index. The prompts are string literals, so their pointers stay valid after this local
    // array is gone.
    const TPickDef picks[] = {
        {&ActSelectSheetTable, "ActSelectSheetTable", "テーブル一覧 シート名",
         "テーブル一覧のシートを選択してください。"},
        {&ActTableSchema, "ActTableSchema", "物理スキーマ名",
         "テーブル一覧中のスキーマ列の開始セルを選択してください。"},
        {&ActTableName, "ActTableName", "物理テーブル名",
         "テーブル一覧中の物理テーブル名の開始セルを選択してください。"},
        {&ActTableJapanseName, "ActTableJapanseName", "論理テーブル名",
         "テーブル一覧中の論理テーブル名の開始セルを選択してください。"},
        {&ActTableBikou, "ActTableBikou", "備考", "テーブル一覧中の備考の開始セルを選択してください。"},
        {&ActFieldName, "ActFieldName", "物理フィールド名",
         "フィールド定義シート中の物理フィールド名の開始セルを選択してください。"},
        {&ActFieldJapaneseName, "ActFieldJapaneseName", "論理フィールド名",
         "フィールド定義シート中の論理フィールド名の開始セルを選択してください。"},
        {&ActFieldBikou, "ActFieldBikou", "備考",
         "フィールド定義シート中の備考の開始セルを選択してください。"},
    };
    for (const TPickDef& d : picks) {
        TAction* a = ActionList->Add(QString::fromLatin1(d.Name));
        a->SetCaption(QString::fromUtf8(d.Caption));
        // The eight pick actions share one group; ActOpen is left out of it.
        a->SetGroupIndex(1);
        // One handler serves all picks and tells them apart by the sender.
        a->OnExecute = [this](TAction* sender) { PickExecute(sender); };
        *d.Action = a;
    }

    QWidget* settings = CreateSettingsPanel();

    SsBook = new TWorkbookView(this);
    SsBook->setObjectName(QStringLiteral("SsBook"));
    SsBook->setMinimumSize(420, 300);
    connect(SsBook, &TWorkbookView::GridMousePressed, this,
            [this](const QPoint& pos, Qt::MouseButton button) {
                // Exceptions are handled inside the slot, since they must not travel through Qt's
                // signal delivery.
                try {
                    SsBookMouseDown(pos, button);
                } catch (...) {
                    HandleCurrentException();
                }
            });
    connect(SsBook, &TWorkbookView::SheetChanged, this, [this] {
        try {
            SsBookSheetChanged();
        } catch (...) {
            HandleCurrentException();
        }
    });

    LbMessage = new QLabel(this);
    LbMessage->setObjectName(QStringLiteral("LbMessage"));
    QFont bold = LbMessage->font();
    bold.setBold(true);
    LbMessage->setFont(bold);
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Keeps Cancel from becoming the default button when it gets the focus, so Enter still means
    // OK.
    BtnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* body = new QHBoxLayout;
    body->addWidget(settings);
    // The viewer takes the extra width when the dialog grows; the settings panel has a fixed one.
    body->addWidget(SsBook, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LbMessage, 1);
    bottom->addWidget(BtnOK);
    bottom->addWidget(BtnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(bottom);
    resize(1000, 640);

    // A pick without edit and label stands for the sheet name instead of a cell, and
    // SsBookMouseDown relies on that null. A new pick needs a row here as well as in the array
    // above, with the matching prompt index.
    FPicks = {
        {ActSelectSheetTable, BtnSelectSheetTable, nullptr, nullptr, picks[0].Prompt},
        {ActTableSchema, BtnTableSchema, EdTableSchema, LbTableSchema, picks[1].Prompt},
        {ActTableName, BtnTableName, EdTableName, LbTableName, picks[2].Prompt},
        {ActTableJapanseName, BtnTableJapanseName, EdTableJapaneseName, LbTableJapaneseName, picks[3].Prompt},
        {ActTableBikou, BtnTableBikou, EdTableBikou, LbTableBikou, picks[4].Prompt},
        {ActFieldName, BtnFieldName, EdFieldName, LbFieldName, picks[5].Prompt},
        {ActFieldJapaneseName, BtnFieldJapaneseName, EdFieldJapaneseName, LbFieldJapaneseName,
         picks[6].Prompt},
        {ActFieldBikou, BtnFieldBikou, EdFieldBikou, LbFieldBikou, picks[7].Prompt},
    };
}

// Creates the controls and their inner layouts and returns the panel, which CreateForm places
// beside the viewer. It uses the actions without checking them, so they must exist already.
QWidget* TFormTableDefSettei::CreateSettingsPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PnlSettings"));
    panel->setFixedWidth(440);

    RGTeigiMode = new TRadioGroup(QStringLiteral("テーブル定義ファイル形式"), panel);
    RGTeigiMode->setObjectName(QStringLiteral("RGTeigiMode"));
    // The items must stay in the order of TTableDefMode from tdFileList on, because
    // RGTeigiModeClick turns the index into a mode by adding it.
    RGTeigiMode->SetItems({QStringLiteral("１ファイル完結　（テーブル一覧シート有）"),
                           QStringLiteral("１ファイル完結　（テーブル一覧シート無）"),
                           QStringLiteral("１ファイル１テーブル　（フォルダ指定")});
    // Connected after the items are set. The handler reaches ApplyModeLayout, which uses labels
    // and edits that are created further down.
    connect(RGTeigiMode, &TRadioGroup::ItemIndexChanged, this, [this] { RGTeigiModeClick(); });

    LbFolderName = new QLabel(QStringLiteral("テーブル定義フォルダ名"), panel);
    LbFolderName->setObjectName(QStringLiteral("LbFolderName"));
    DeFolderName = new QLineEdit(panel);
    DeFolderName->setObjectName(QStringLiteral("DeFolderName"));
    // The icon sits inside the edit at its right end; the action returned is owned by the edit.
    DeFolderNameButton =
        DeFolderName->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    DeFolderNameButton->setObjectName(QStringLiteral("DeFolderNameButton"));
    DeFolderNameButton->setToolTip(QString::fromUtf8(TableDefFolderCaption));
    connect(DeFolderNameButton, &QAction::triggered, this, [this] {
        try {
            DeFolderNameButtonClick();
        } catch (...) {
            HandleCurrentException();
        }
    });
    LbFolderName->setBuddy(DeFolderName);

    LbFileName = new QLabel(panel);
    LbFileName->setObjectName(QStringLiteral("LbFileName"));
    FeFileName = new QLineEdit(panel);
    FeFileName->setObjectName(QStringLiteral("FeFileName"));
    FeFileNameButton = FeFileName->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                             QLineEdit::TrailingPosition);
    FeFileNameButton->setObjectName(QStringLiteral("FeFileNameButton"));
    FeFileNameButton->setToolTip(QString::fromUtf8(TableDefFileCaption));
    connect(FeFileNameButton, &QAction::triggered, this, [this] {
        try {
            FeFileNameButtonClick();
        } catch (...) {
            HandleCurrentException();
        }
    });
    LbFileName->setBuddy(FeFileName);
    BtnOpen = new QToolButton(panel);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setDefaultAction(ActOpen->Action());
    BtnOpen->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto* files = new QGridLayout;
    files->addWidget(LbFolderName, 0, 0, 1, 2);
    files->addWidget(DeFolderName, 1, 0, 1, 2);
    files->addWidget(LbFileName, 2, 0, 1, 2);
    files->addWidget(FeFileName, 3, 0);
    files->addWidget(BtnOpen, 3, 1);

    // A widget of its own, so that ApplyModeLayout can hide the button and the edit together.
    PnlTableListSheet = new QWidget(panel);
    PnlTableListSheet->setObjectName(QStringLiteral("PnlTableListSheet"));
    BtnSelectSheetTable = TableDefPickButton(ActSelectSheetTable, PnlTableListSheet);
    EdTableListSheet = new QLineEdit(PnlTableListSheet);
    EdTableListSheet->setObjectName(QStringLiteral("EdTableListSheet"));
    auto* listSheet = new QHBoxLayout(PnlTableListSheet);
    listSheet->setContentsMargins(0, 0, 0, 0);
    listSheet->addWidget(BtnSelectSheetTable, 2);
    listSheet->addWidget(EdTableListSheet, 3);

    // A group of pick rows: button, address, value; with the column headings above.
    auto makeGroup = [panel](const QString& name) {
        auto* g = new QGroupBox(panel);
        g->setObjectName(name);
        auto* grid = new QGridLayout(g);
        // The headings take row 0, which is why the rows added below are numbered from 1.
        grid->addWidget(new QLabel(QStringLiteral("セル座標"), g), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("セル値（参考）"), g), 0, 2);
        // The button and the value share the spare width 2 to 3; the address column between them
        // has no stretch, as its edits are of fixed width.
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(2, 3);
        return std::pair{g, grid};
    };
    auto addRow = [](QGridLayout* grid, int row, QToolButton* button, QLineEdit* edit, QLabel* value) {
        grid->addWidget(button, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(value, row, 2);
    };
    auto [table, tableGrid] = makeGroup(QStringLiteral("GbTable"));
    // No title is set here, because it depends on the mode and comes from ApplyModeLayout.
    GbTable = table;
    EdTableSchema = TableDefAddressEdit(QStringLiteral("EdTableSchema"), table);
    EdTableName = TableDefAddressEdit(QStringLiteral("EdTableName"), table);
    EdTableJapaneseName = TableDefAddressEdit(QStringLiteral("EdTableJapaneseName"), table);
    EdTableBikou = TableDefAddressEdit(QStringLiteral("EdTableBikou"), table);
    LbTableSchema = TableDefValueLabel(QStringLiteral("LbTableSchema"), table);
    LbTableName = TableDefValueLabel(QStringLiteral("LbTableName"), table);
    LbTableJapaneseName = TableDefValueLabel(QStringLiteral("LbTableJapaneseName"), table);
    LbTableBikou = TableDefValueLabel(QStringLiteral("LbTableBikou"), table);
    BtnTableSchema = TableDefPickButton(ActTableSchema, table);
    BtnTableName = TableDefPickButton(ActTableName, table);
    BtnTableJapanseName = TableDefPickButton(ActTableJapanseName, table);
    BtnTableBikou = TableDefPickButton(ActTableBikou, table);
    addRow(tableGrid, 1, BtnTableSchema, EdTableSchema, LbTableSchema);
    addRow(tableGrid, 2, BtnTableName, EdTableName, LbTableName);
    addRow(tableGrid, 3, BtnTableJapanseName, EdTableJapaneseName, LbTableJapaneseName);
    addRow(tableGrid, 4, BtnTableBikou, EdTableBikou, LbTableBikou);

    auto [field, fieldGrid] = makeGroup(QStringLiteral("GbField"));
    GbField = field;
    // This title is the same in every mode, so it is set once.
    GbField->setTitle(QStringLiteral("フィールド一覧　設定　（開始セル）"));
    EdFieldName = TableDefAddressEdit(QStringLiteral("EdFieldName"), field);
    EdFieldJapaneseName = TableDefAddressEdit(QStringLiteral("EdFieldJapaneseName"), field);
    EdFieldBikou = TableDefAddressEdit(QStringLiteral("EdFieldBikou"), field);
    LbFieldName = TableDefValueLabel(QStringLiteral("LbFieldName"), field);
    LbFieldJapaneseName = TableDefValueLabel(QStringLiteral("LbFieldJapaneseName"), field);
    LbFieldBikou = TableDefValueLabel(QStringLiteral("LbFieldBikou"), field);
    BtnFieldName = TableDefPickButton(ActFieldName, field);
    BtnFieldJapaneseName = TableDefPickButton(ActFieldJapaneseName, field);
    BtnFieldBikou = TableDefPickButton(ActFieldBikou, field);
    addRow(fieldGrid, 1, BtnFieldName, EdFieldName, LbFieldName);
    addRow(fieldGrid, 2, BtnFieldJapaneseName, EdFieldJapaneseName, LbFieldJapaneseName);
    addRow(fieldGrid, 3, BtnFieldBikou, EdFieldBikou, LbFieldBikou);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(RGTeigiMode);
    column->addLayout(files);
    column->addWidget(PnlTableListSheet);
    column->addWidget(GbTable);
    column->addWidget(GbField);
    // Takes up the free height, so the groups stay together at the top when others are hidden.
    column->addStretch(1);
    return panel;
}

// ---- handlers ----

void TFormTableDefSettei::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Ends the state the constructor began; from here on clicks in the viewer can fill the edits.
    FFileLoading = false;
}

void TFormTableDefSettei::RGTeigiModeClick() {
    const int index = RGTeigiMode->ItemIndex();
    // An index of -1 (nothing selected) keeps the mode as it was; index 2 gives the value two
    // after tdFileList.
    if (index >= 0)
        FTableDefMode = TTableDefMode(int(TTableDefMode::tdFileList) + index);
    ApplyModeLayout();
}

// Brings the controls in line with FTableDefMode. The folder name shows only for tdFolder, where
// the file is labelled a sample, and the list sheet only for tdFileList. Hiding an edit does not
// clear its text.
void TFormTableDefSettei::ApplyModeLayout() {
    const bool folder = FTableDefMode == TTableDefMode::tdFolder;
    const bool list = FTableDefMode == TTableDefMode::tdFileList;
    LbFolderName->setVisible(folder);
    DeFolderName->setVisible(folder);
    PnlTableListSheet->setVisible(list);
    LbFileName->setText(folder ? QStringLiteral("テーブル定義ファイル名　(サンプル)")
                               : QStringLiteral("テーブル定義ファイル名"));
    GbTable->setTitle(list ? QStringLiteral("テーブル情報 設定　（開始セル）")
                           : QStringLiteral("テーブル情報 設定"));
}

void TFormTableDefSettei::ActOpenExecute() {
    FFileLoading = true;
    // Clears the flag in a destructor so that this also happens when loading throws; otherwise the
    // viewer would go on ignoring clicks.
    struct TLoadingEnd {
        bool& Flag;
        ~TLoadingEnd() { Flag = false; }
    } end{FFileLoading};
    // The name is resolved for loading only; the edit keeps what the user entered.
    SsBook->LoadFromFile(ResolveTableDefWorkbook(FeFileName->text()));
}

void TFormTableDefSettei::PickExecute(TAction* sender) {
    // A second click on the same button switches its pick off again, and clicks in the viewer then
    // change nothing.
    sender->SetChecked(!sender->Checked());
    // Some skins draw a checked tool button barely apart from the others: the caption of the one
    // that waits for a cell is bold as well.
    for (const TPick& p : FPicks) {
        // The font is set for each button, not just the sender's, so a button whose action is no
        // longer checked loses its bold.
        QFont f = p.Button->font();
        f.setBold(p.Action->Checked());
        p.Button->setFont(f);
    }
    // Cleared first, so switching a pick off leaves no prompt behind.
    LbMessage->clear();
    if (!sender->Checked())
        return;
    for (const TPick& p : FPicks)
        if (p.Action == sender)
            LbMessage->setText(QString::fromUtf8(p.Prompt));
}

// Gives the first checked pick in table order, or null when none is checked. The pointer leads
// into FPicks, so it must not be kept across a change of that table.
const TFormTableDefSettei::TPick* TFormTableDefSettei::CheckedPick() const {
    for (const TPick& p : FPicks)
        if (p.Action->Checked())
            return &p;
    return nullptr;
}

// Writes the clicked cell into the checked pick's edit, whichever mouse button was used. The pick
// stays checked, so another click replaces the address.
void TFormTableDefSettei::SsBookMouseDown(const QPoint& pos, Qt::MouseButton button) {
    Q_UNUSED(button);
    if (FFileLoading)
        return;
    const TPick* pick = CheckedPick();
    // Without a checked pick a click has no effect on the settings, and without a sheet there is
    // no cell to find.
    if (!pick || !SsBook->ActiveWorksheet())
        return;
    // The sheet's geometry is unzoomed; the pointer's position is not.
    const QPoint logical(pos.x() * 100 / SsBook->Zoom(), pos.y() * 100 / SsBook->Zoom());
    // At a zoom of 150 a click at x = 300 was turned into 300 * 100 / 150 = 200. A position that
    // hits no cell ends the method with the edits unchanged.
    int col = -1, row = -1;
    if (!SsBook->CellAt(logical, col, row))
        return;
    // A click anywhere in a merged area counts as its top left cell, which is where a workbook
    // keeps the area's value.
    if (const TCellArea* area = SsBook->MergedAreaAt(col, row)) {
        col = area->Left;
        row = area->Top;
    }
    // The pick for the list sheet has no address edit: a click on any cell takes the name of the
    // sheet shown.
    if (!pick->Edit) {
        EdTableListSheet->setText(SsBook->ActiveSheetName());
        return;
    }
    // The viewer counts from 0 and the address from 1, column first: col 2 and row 4 give "3:5".
    pick->Edit->setText(QString::asprintf("%d:%d", col + 1, row + 1));
    // For reference beside the address; CellText takes the indexes counted from 0.
    pick->Value->setText(SsBook->CellText(col, row));
}

// While the list-sheet pick is checked, changing the sheet is enough to enter its name, without a
// click on a cell. The loading flag keeps a change raised during a load from overwriting the name
// already entered.
void TFormTableDefSettei::SsBookSheetChanged() {
    if (FFileLoading || !ActSelectSheetTable->Checked())
        return;
    EdTableListSheet->setText(SsBook->ActiveSheetName());
}

void TFormTableDefSettei::FeFileNameButtonClick() {
    const QString caption = QString::fromUtf8(TableDefFileCaption);
    QString chosen;
    // When this hook is set it replaces the file dialog; it gets the same caption, current text
    // and filter, and an empty result means nothing was chosen.
    if (OnChooseFile) {
        chosen = OnChooseFile(this, caption, FeFileName->text(), FileFilter());
    } else {
        QFileDialog dlg(this, caption, FeFileName->text(), FileFilter());
        dlg.setFileMode(QFileDialog::ExistingFile);
        if (!FeFileName->text().isEmpty())
            dlg.selectFile(FeFileName->text());
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first();
    }
    // Cancelling leaves chosen empty and the edit as it was. Choosing a file only enters its name;
    // the workbook is loaded by ActOpenExecute.
    if (!chosen.isEmpty())
        FeFileName->setText(chosen);
}

void TFormTableDefSettei::DeFolderNameButtonClick() {
    const QString caption = QString::fromUtf8(TableDefFolderCaption);
    // The same arrangement for the folder: the hook if there is one, else the platform's folder
    // dialog, which returns an empty string on cancel.
    const QString chosen = OnChooseFolder
                               ? OnChooseFolder(this, caption, DeFolderName->text())
                               : QFileDialog::getExistingDirectory(this, caption, DeFolderName->text());
    if (!chosen.isEmpty())
        DeFolderName->setText(chosen);
}
