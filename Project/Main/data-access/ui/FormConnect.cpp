/*
 * Runs the modal connection dialog and builds the texts about a connection, with passwords
 * filtered out. The dialog stacks four pages whose index doubles as the TPanelMode value and
 * decides which open action, path field and schema box count. ShowModal fills the fields and
 * enters the event loop; afterwards the getters report the choice straight from the widgets. Edits
 * on the pages lead to UpdateActions, which enables the buttons. ListConnectNames refills the name
 * box from SettingInfo, and opening a database connection writes the name to the stored history
 * before the dialog closes.
 */
#include "Project/Main/data-access/ui/FormConnect.h"

#include "Project/Main/data-access/ui/ConnectSetteiUnit.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/DialogFilter.h"
#include "Platform/Ui/SkinController.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Kept as narrow literals, so each use goes through QString::fromUtf8.
const char* const SchemaCaption = "スキーマ情報を再取得する。";
const char* const Note64Bit = "※64bit版Office環境では64bit版Orvantaを使用してください。";
// Counts the older entries kept besides the chosen name, so a stored history holds at most 21
// names.
const int MaxHistoryAfterChosen = 20;

QLabel* NoteLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QToolButton* BrowseButton(QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    return b;
}

// Gives a default-constructed element when there is no settings object or document. ReadHistory,
// ShowModal and ListConnectNames test IsNull on the result before they read from it.
TXMLSystemType SettingsSystem() {
    if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
        return TXMLSystemType();
    return SettingInfo->IXMLSetting().System();
}

// Copies the names into a list of their own, in stored order. SaveConnectHistory depends on that
// copy, because it deletes the stored entries before it writes the new ones.
QStringList ReadHistory() {
    QStringList out;
    const TXMLSystemType system = SettingsSystem();
    if (system.IsNull())
        return out;
    const TXMLConnectHistoryType history = system.Application().ConnectHistory();
    for (int i = 0; i < history.Count(); ++i)
        out << history.Items(i);
    return out;
}

} // namespace

// Puts the chosen name first and lets the others follow in their old order, without blanks or
// repeats. Choosing "B" with a history of "A", "B", "", "C" gives "B", "A", "C". The chosen name
// itself is not checked for being blank.
QStringList NextConnectHistory(const QString& name, const QStringList& previous) {
    QStringList next{name};
    for (const QString& entry : previous) {
        // The size includes the chosen name, so the loop stops at 21 entries: the chosen one and
        // 20 older ones.
        if (next.size() > MaxHistoryAfterChosen)
            break;
        // The comparison is case-sensitive, so "Sales" and "sales" stay as two entries.
        if (entry.trimmed().isEmpty() || entry == name || next.contains(entry))
            continue;
        next << entry;
    }
    return next;
}

// ---- form definition ----

TFormConnect::TFormConnect(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
    // The editor sits behind a replaceable callback, and the edit and new handlers do nothing when
    // it is empty. currentName is passed by reference and afterwards holds the name to select in
    // the box.
    OnEditConnection = [](QWidget* parent, const QString& name, bool isNew, QString& currentName) {
        return EditSavedConnection(parent, name, isNew, currentName);
    };
}

TFormConnect::~TFormConnect() = default;

// The order of construction matters. The OnUpdate handlers read fields on all four pages, so no
// update may run before the pages exist. UpdateActions returns early while BtnOpen is unset, and
// BtnOpen is created after the pages, so that guard covers the whole build-up.
void TFormConnect::CreateForm() {
    setObjectName(QStringLiteral("FormConnect"));
    setWindowTitle(QStringLiteral("接続"));
    SetCancelOnEscape(true);
    setModal(true);

    ActionList = new TActionList(this);
    ActOpenDB = ActionList->Add(QStringLiteral("ActOpenDB"));
    ActOpenExcel = ActionList->Add(QStringLiteral("ActOpenExcel"));
    ActOpenAccess = ActionList->Add(QStringLiteral("ActOpenAccess"));
    ActOpenCSV = ActionList->Add(QStringLiteral("ActOpenCSV"));
    // The four open actions share one handler, which works out from the visible page what is being
    // opened. They differ only in their names and in the conditions that enable them.
    for (TAction* a : {ActOpenDB, ActOpenExcel, ActOpenAccess, ActOpenCSV}) {
        a->SetCaption(QStringLiteral("開く"));
        a->OnExecute = [this](TAction*) { ActOpenExecute(); };
    }
    ActEditDB = ActionList->Add(QStringLiteral("ActEditDB"));
    ActEditDB->SetCaption(QStringLiteral("修正"));
    ActEditDB->OnExecute = [this](TAction*) { ActEditDBExecute(); };
    // A database can be opened or edited only under a name that is in the box's list. Typing
    // filters that list, but a complete name contains itself, so it survives its own filter and
    // keeps the actions enabled.
    ActOpenDB->OnUpdate = [this](TAction* a) { a->SetEnabled(NameListed(ConnectName())); };
    ActEditDB->OnUpdate = ActOpenDB->OnUpdate;
    ActOpenExcel->OnUpdate = [this](TAction* a) { a->SetEnabled(!EditExcelFile->text().isEmpty()); };
    ActOpenAccess->OnUpdate = [this](TAction* a) { a->SetEnabled(!EditAccessFile->text().isEmpty()); };
    ActOpenCSV->OnUpdate = [this](TAction* a) { a->SetEnabled(!EditCsvFolder->text().isEmpty()); };

    LvSelect = new QListWidget(this);
    LvSelect->setObjectName(QStringLiteral("LvSelect"));
    LvSelect->setViewMode(QListView::IconMode);
    LvSelect->setFlow(QListView::TopToBottom);
    LvSelect->setMovement(QListView::Static);
    LvSelect->setResizeMode(QListView::Adjust);
    LvSelect->setWrapping(false);
    LvSelect->setIconSize(QSize(32, 32));
    LvSelect->setGridSize(QSize(92, 64));
    LvSelect->setFixedWidth(100);
    QStyle* st = style();
    // Icons and captions stand in page order. A clicked row is cast straight to TPanelMode, so an
    // entry added or moved here needs the same change in the enum, in the pages below and in the
    // array in RefreshSchema.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_DriveNetIcon, QStyle::SP_FileIcon,
                                            QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon};
    const char* const captions[] = {"データベース", "Excel", "Access", "CSV"};
    for (int i = 0; i < 4; ++i) {
        // Some of the style's pictures come only small: all four are shown at one size.
        const QPixmap picture = st->standardIcon(icons[i]).pixmap(32, 32).scaled(32, 32, Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation);
        new QListWidgetItem(QIcon(picture), QString::fromUtf8(captions[i]), LvSelect);
    }

    PgPanel = new QStackedWidget(this);
    PgPanel->setObjectName(QStringLiteral("PgPanel"));
    // The pages must be added in TPanelMode order, because SetPanelMode uses the enum value as the
    // stack index and PanelMode casts the index back.
    PgPanel->addWidget(CreateDBPage());
    PgPanel->addWidget(CreateExcelPage());
    PgPanel->addWidget(CreateAccessPage());
    PgPanel->addWidget(CreateCSVPage());

    BtnOpen = new QPushButton(QStringLiteral("開く"), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // An auto-default button takes over the default role from BtnOpen while it has the focus, so
    // it is turned off here and on the edit and new buttons.
    BtnCancel->setAutoDefault(false);
    connect(BtnOpen, &QPushButton::clicked, this, [this] {
        if (TAction* a = CurrentOpenAction())
            a->Execute();
    });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(LvSelect);
    top->addWidget(PgPanel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOpen);
    buttons->addWidget(BtnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    // The floating history list, over the name box when shown.
    PnlHistory = new QFrame(this);
    // The frame is a child of the form but belongs to no layout, so LbRirekiClick can set its
    // geometry itself and lay it over the page.
    PnlHistory->setObjectName(QStringLiteral("PnlHistory"));
    PnlHistory->setFrameShape(QFrame::Box);
    ListBoxDbHistory = new QListWidget(PnlHistory);
    ListBoxDbHistory->setObjectName(QStringLiteral("ListBoxDbHistory"));
    auto* hl = new QVBoxLayout(PnlHistory);
    hl->setContentsMargins(1, 1, 1, 1);
    hl->addWidget(ListBoxDbHistory);
    PnlHistory->hide();
    connect(ListBoxDbHistory, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ListBoxDbHistoryClick(ListBoxDbHistory->row(item)); });

    connect(LvSelect, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SetPanelMode(TPanelMode(LvSelect->row(item)));
        // Clicking the database entry while its page is already showing changes no index, so
        // currentChanged does not fire and the history has to be hidden here.
        if (LvSelect->row(item) == int(TPanelMode::smDB))
            PnlHistory->hide();
    });
    // Covers page changes from clicks and from code alike: the history belongs to the database
    // page, and each page has its own open action.
    connect(PgPanel, &QStackedWidget::currentChanged, this, [this] {
        PnlHistory->hide();
        UpdateActions();
    });

    int selected = 0;
    TCodePageItems pages;
    FillCodePageList(pages, true, selected);
    for (const TCodePageItem& item : pages)
        CmbEncord->addItem(item.Text, item.CodePage);
    // findData gives -1 when no entry carries code page 0; std::max then falls back to the first
    // entry.
    CmbEncord->setCurrentIndex(std::max(0, CmbEncord->findData(0)));

    resize(560, 330);
    // Comes last, when all widgets, signals and actions are in place, so the first update sees a
    // complete form.
    SetPanelMode(TPanelMode::smDB);
}

QWidget* TFormConnect::CreateDBPage() {
    auto* page = new QWidget(this);
    auto* label = new QLabel(QStringLiteral("接続先"), page);
    CmbBoxConnectName = new QComboBox(page);
    CmbBoxConnectName->setObjectName(QStringLiteral("CmbBoxConnectName"));
    CmbBoxConnectName->setEditable(true);
    // With another policy, Enter could add the typed text to the list, and NameListed would then
    // accept a name that the settings do not hold.
    CmbBoxConnectName->setInsertPolicy(QComboBox::NoInsert);
    CmbBoxConnectName->setMaxVisibleItems(20);
    // The list filters as the user types; the box's own completion would fight it.
    CmbBoxConnectName->setCompleter(nullptr);
    CmbBoxConnectName->lineEdit()->installEventFilter(this);
    connect(CmbBoxConnectName, &QComboBox::currentTextChanged, this, [this] { UpdateActions(); });
    LbRireki = new QLabel(QStringLiteral("履歴"), page);
    LbRireki->setObjectName(QStringLiteral("LbRireki"));
    LbRireki->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter turns the mouse release into a call of
    // LbRirekiClick.
    LbRireki->installEventFilter(this);
    QColor link = palette().color(QPalette::Link);
    // The skin's link colour wins when the style module has a valid one; otherwise the palette's
    // link colour stays.
    if (ComMod && ComMod->dxSkinController1 && ComMod->dxSkinController1->CurrentSkin().Colors.Link.isValid())
        link = ComMod->dxSkinController1->CurrentSkin().Colors.Link;
    QPalette lp = LbRireki->palette();
    lp.setColor(QPalette::WindowText, link);
    LbRireki->setPalette(lp);
    QFont lf = LbRireki->font();
    lf.setUnderline(true);
    LbRireki->setFont(lf);

    BtnEdit = new QPushButton(QStringLiteral("修正"), page);
    BtnEdit->setObjectName(QStringLiteral("BtnEdit"));
    BtnEdit->setAutoDefault(false);
    connect(BtnEdit, &QPushButton::clicked, this, [this] { ActEditDB->Execute(); });
    BtnNew = new QPushButton(QStringLiteral("新規"), page);
    BtnNew->setObjectName(QStringLiteral("BtnNew"));
    BtnNew->setAutoDefault(false);
    connect(BtnNew, &QPushButton::clicked, this, [this] { BtnNewClick(); });
    ChkBoxSchema = new QCheckBox(QString::fromUtf8(SchemaCaption), page);
    ChkBoxSchema->setObjectName(QStringLiteral("ChkBoxSchema"));
    // Starts unticked, while the boxes on the three file pages start ticked. PresetFrom overrides
    // the box that belongs to the current connection.
    ChkBoxSchema->setChecked(false);

    auto* grid = new QGridLayout(page);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(LbRireki, 0, 2, Qt::AlignRight);
    grid->addWidget(CmbBoxConnectName, 1, 0, 1, 3);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(BtnEdit);
    row->addWidget(BtnNew);
    grid->addLayout(row, 2, 0, 1, 3);
    grid->addWidget(ChkBoxSchema, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    return page;
}

QWidget* TFormConnect::CreateExcelPage() {
    auto* page = new QWidget(this);
    EditExcelFile = new QLineEdit(page);
    EditExcelFile->setObjectName(QStringLiteral("EditExcelFile"));
    // textChanged also fires when code sets the text, so a path from the settings or from the file
    // dialog enables the open action just as typing does.
    connect(EditExcelFile, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    BtnExcelFile = BrowseButton(page, QStringLiteral("BtnExcelFile"));
    connect(BtnExcelFile, &QToolButton::clicked, this, [this] { BtnExcelFileClick(); });
    ChkBoxSchemaExcel = new QCheckBox(QString::fromUtf8(SchemaCaption), page);
    ChkBoxSchemaExcel->setObjectName(QStringLiteral("ChkBoxSchemaExcel"));
    ChkBoxSchemaExcel->setChecked(true);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("ファイル選択"), page), 0, 0, 1, 2);
    grid->addWidget(EditExcelFile, 1, 0);
    grid->addWidget(BtnExcelFile, 1, 1);
    grid->addWidget(ChkBoxSchemaExcel, 2, 0, 1, 2);
    grid->addWidget(NoteLabel(QStringLiteral("ExcelファイルをDB、各シートをテーブルとして扱います"), page), 3,
                    0, 1, 2);
    grid->addWidget(NoteLabel(QString::fromUtf8(Note64Bit), page), 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFormConnect::CreateAccessPage() {
    auto* page = new QWidget(this);
    EditAccessFile = new QLineEdit(page);
    EditAccessFile->setObjectName(QStringLiteral("EditAccessFile"));
    connect(EditAccessFile, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    BtnAccessFile = BrowseButton(page, QStringLiteral("BtnAccessFile"));
    connect(BtnAccessFile, &QToolButton::clicked, this, [this] { BtnAccessFileClick(); });
    ChkBoxSchemaAccess = new QCheckBox(QString::fromUtf8(SchemaCaption), page);
    ChkBoxSchemaAccess->setObjectName(QStringLiteral("ChkBoxSchemaAccess"));
    ChkBoxSchemaAccess->setChecked(true);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("ファイル選択"), page), 0, 0, 1, 2);
    grid->addWidget(EditAccessFile, 1, 0);
    grid->addWidget(BtnAccessFile, 1, 1);
    grid->addWidget(ChkBoxSchemaAccess, 2, 0, 1, 2);
    grid->addWidget(NoteLabel(QString::fromUtf8(Note64Bit), page), 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TFormConnect::CreateCSVPage() {
    auto* page = new QWidget(this);
    EditCsvFolder = new QLineEdit(page);
    EditCsvFolder->setObjectName(QStringLiteral("EditCsvFolder"));
    connect(EditCsvFolder, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    BtnCsvFolder = BrowseButton(page, QStringLiteral("BtnCsvFolder"));
    connect(BtnCsvFolder, &QToolButton::clicked, this, [this] { BtnCsvFolderClick(); });
    // This tick is what separates cmCSV from cmCSV_NoHead in ConnectionMode; both modes share this
    // page.
    ChkBxHeader = new QCheckBox(QStringLiteral("1行目はヘッダー"), page);
    ChkBxHeader->setObjectName(QStringLiteral("ChkBxHeader"));
    ChkBxHeader->setChecked(true);
    ChkBoxSchemaCSV = new QCheckBox(QString::fromUtf8(SchemaCaption), page);
    ChkBoxSchemaCSV->setObjectName(QStringLiteral("ChkBoxSchemaCSV"));
    ChkBoxSchemaCSV->setChecked(true);
    // Left empty here; CreateForm fills it with the code pages once all four pages are built.
    CmbEncord = new QComboBox(page);
    CmbEncord->setObjectName(QStringLiteral("CmbEncord"));
    CmbEncord->setMaxVisibleItems(20);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("フォルダー選択"), page), 0, 0, 1, 3);
    grid->addWidget(EditCsvFolder, 1, 0, 1, 2);
    grid->addWidget(BtnCsvFolder, 1, 2);
    grid->addWidget(ChkBxHeader, 2, 0, 1, 3);
    grid->addWidget(ChkBoxSchemaCSV, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("エンコード"), page), 4, 0);
    grid->addWidget(CmbEncord, 4, 1, 1, 2);
    grid->addWidget(
        NoteLabel(QStringLiteral("フォルダをDB、その中のファイルをテーブルとして扱います。"), page), 5, 0, 1,
        3);
    grid->addWidget(
        NoteLabel(QStringLiteral("※Schema.iniをフォルダ内に設置すれば型指定や固定長ファイルにも対応。"),
                  page),
        6, 0, 1, 3);
    grid->addWidget(NoteLabel(QStringLiteral("※UTF-8はBOMを付けないでください。"), page), 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(8, 1);
    return page;
}

// ---- properties ----

TPanelMode TFormConnect::PanelMode() const {
    // The stack index is the mode, which holds only while the pages are added in enum order.
    return TPanelMode(PgPanel->currentIndex());
}

// Moves the list row and the page together. Setting the row from code does not emit itemClicked,
// so the click handler is not entered again. The update at the end is needed for a page that was
// already current, since currentChanged stays silent then.
void TFormConnect::SetPanelMode(TPanelMode mode) {
    FPanelChanging = true;
    LvSelect->setCurrentRow(int(mode));
    PgPanel->setCurrentIndex(int(mode));
    FPanelChanging = false;
    UpdateActions();
}

// Derives the mode from the visible page, and on the CSV page from the header box as well: ticked
// gives cmCSV, unticked cmCSV_NoHead. Throws when the stack has no current page.
TConnectionMode TFormConnect::ConnectionMode() const {
    switch (PgPanel->currentIndex()) {
    case int(TPanelMode::smDB):
        return TConnectionMode::cmDB;
    case int(TPanelMode::smExcel):
        return TConnectionMode::cmExcel;
    case int(TPanelMode::smAccess):
        return TConnectionMode::cmAccess;
    case int(TPanelMode::smCSV):
        return ChkBxHeader->isChecked() ? TConnectionMode::cmCSV : TConnectionMode::cmCSV_NoHead;
    default:
        throw Exception(QStringLiteral("機能が選択されていません。"));
    }
}

// Both CSV modes lead to the same page and leave the header box as it is; PresetFrom sets that box
// separately.
void TFormConnect::SetConnectionMode(TConnectionMode mode) {
    switch (mode) {
    case TConnectionMode::cmDB:
        SetPanelMode(TPanelMode::smDB);
        break;
    case TConnectionMode::cmExcel:
        SetPanelMode(TPanelMode::smExcel);
        break;
    case TConnectionMode::cmCSV:
    case TConnectionMode::cmCSV_NoHead:
        SetPanelMode(TPanelMode::smCSV);
        break;
    case TConnectionMode::cmAccess:
        SetPanelMode(TPanelMode::smAccess);
        break;
    }
}

QString TFormConnect::ConnectName() const {
    return CmbBoxConnectName->currentText();
}

// Answers for the visible page only. Database and CSV modes give an empty string; the CSV path
// comes from FolderName.
QString TFormConnect::FileName() const {
    switch (ConnectionMode()) {
    case TConnectionMode::cmExcel:
        return EditExcelFile->text();
    case TConnectionMode::cmAccess:
        return EditAccessFile->text();
    default:
        return QString();
    }
}

// Writes to the field of the visible page, so the mode has to be set first. On the database and
// CSV pages the name is dropped.
void TFormConnect::SetFileName(const QString& name) {
    switch (ConnectionMode()) {
    case TConnectionMode::cmExcel:
        EditExcelFile->setText(name);
        break;
    case TConnectionMode::cmAccess:
        EditAccessFile->setText(name);
        break;
    default:
        break;
    }
}

// Unlike FileName, this gives the field's text whichever page is showing.
QString TFormConnect::FolderName() const {
    return EditCsvFolder->text();
}

// With nothing selected the result is 0, the same value CreateForm looks for when it picks the
// default entry.
int TFormConnect::CodePage() const {
    return CmbEncord->currentIndex() < 0 ? 0 : CmbEncord->currentData().toInt();
}

bool TFormConnect::RefreshSchema() const {
    // Indexed by the stack index, so the order must follow the pages.
    const QCheckBox* boxes[] = {ChkBoxSchema, ChkBoxSchemaExcel, ChkBoxSchemaAccess, ChkBoxSchemaCSV};
    const int page = PgPanel->currentIndex();
    if (page < 0 || page > 3)
        return false;
    // A disabled box counts as ticked: when the user cannot choose, the schema is read again.
    return boxes[page]->isChecked() || !boxes[page]->isEnabled();
}

// ---- showing ----

int TFormConnect::ShowModal(TCustomConnectionMod* inCurrentConnectionMod) {
    // Fills the form in layers, each able to override the one before: stored paths, then the name
    // list with its preselection, then the current connection. ListConnectNames has to run before
    // PresetFrom, because it clears the box and would wipe out the preset name.
    const TXMLSystemType system = SettingsSystem();
    if (!system.IsNull()) {
        EditExcelFile->setText(system.ExcelFileName());
        EditCsvFolder->setText(system.CsvFileName());
        EditAccessFile->setText(system.AccessFileName());
    }
    ListConnectNames();
    if (inCurrentConnectionMod)
        PresetFrom(*inCurrentConnectionMod);
    if (FNewMode) {
        // Posted rather than called, so that event() opens the editor once exec runs its loop. The
        // flag is cleared at once, so the request counts for one showing only.
        PostMessage(this, WM_FORMCONNECT_NEW);
        FNewMode = false;
    }
    UpdateActions();
    return exec();
}

// Refills the name list but loads no stored paths and presets nothing, so the page and the file
// fields stay as they were set before the call. A pending request for a new connection is dropped.
int TFormConnect::ShowModal(TConnectionMode /*inConnectMode*/) {
    ListConnectNames();
    FNewMode = false;
    UpdateActions();
    return exec();
}

// Shows the page of the given connection and copies its name or path, header setting and schema
// choice. Without connection information the form keeps what the settings supplied.
void TFormConnect::PresetFrom(TCustomConnectionMod& mod) {
    const TConnectionInfo* info = mod.ConnectionInfo();
    if (!info)
        return;
    QCheckBox* refresh = nullptr;
    switch (info->ConnectionMode()) {
    case TConnectionMode::cmDB:
        SetPanelMode(TPanelMode::smDB);
        // The box is editable, so a name missing from the list still appears as text, but
        // NameListed then keeps the open and edit actions disabled.
        CmbBoxConnectName->setCurrentText(info->ConnectionName());
        refresh = ChkBoxSchema;
        break;
    case TConnectionMode::cmExcel:
        SetPanelMode(TPanelMode::smExcel);
        EditExcelFile->setText(mod.DataFileName());
        refresh = ChkBoxSchemaExcel;
        break;
    case TConnectionMode::cmCSV:
    case TConnectionMode::cmCSV_NoHead:
        SetPanelMode(TPanelMode::smCSV);
        EditCsvFolder->setText(mod.CsvFolder());
        ChkBxHeader->setChecked(info->ConnectionMode() == TConnectionMode::cmCSV);
        refresh = ChkBoxSchemaCSV;
        break;
    case TConnectionMode::cmAccess:
        SetPanelMode(TPanelMode::smAccess);
        EditAccessFile->setText(mod.DataFileName());
        refresh = ChkBoxSchemaAccess;
        break;
    }
    // Each branch above sets refresh. A new connection mode needs a branch that does the same, or
    // this line would dereference a null pointer.
    refresh->setChecked(mod.DoGetSchemaFromDB());
}

QPoint TFormConnect::CenterOn(const QRect& parentFrame, const QSize& size, const QRect& desktop) {
    // Halves toward zero, as integer division does; never above or left of the desktop.
    const int left = parentFrame.left() + (parentFrame.width() - size.width()) / 2;
    // With a parent at left 100 and 800 wide, a form 560 wide lands at 100 + 240 / 2 = 220. With a
    // parent at left 0 and 400 wide the sum is -80, which a desktop starting at 0 raises to 0.
    const int top = parentFrame.top() + (parentFrame.height() - size.height()) / 2;
    return QPoint(std::max(left, desktop.left()), std::max(top, desktop.top()));
}

// Positions the form each time it is shown. Over a parent the limit is the virtual desktop, which
// spans all screens, so the form can follow its parent to a second monitor. Without one it is
// centred in the primary screen's available area, which leaves out task bars and the like.
void TFormConnect::showEvent(QShowEvent* e) {
    TCommonForm::showEvent(e);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (FParentFrom) {
        const QRect desktop = screen ? screen->virtualGeometry() : QRect();
        move(CenterOn(FParentFrom->frameGeometry(), frameGeometry().size(), desktop));
    } else if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

// QDialog's accept and reject both end here, so the history list is closed however the dialog
// finishes and is not still open at the next showing.
void TFormConnect::done(int r) {
    PnlHistory->hide();
    TCommonForm::done(r);
}

bool TFormConnect::event(QEvent* e) {
    if (int(e->type()) == WM_FORMCONNECT_NEW) {
        // Exceptions must not travel through Qt's event loop, so they are handled before control
        // returns to it.
        try {
            BtnNewClick();
        } catch (...) {
            HandleCurrentException();
        }
        return true;
    }
    return TCommonForm::event(e);
}

// Adds three behaviours to plain widgets: a click on the history label, Enter in the name box, and
// filtering the list while typing. Events that are not consumed go on to the base class.
bool TFormConnect::eventFilter(QObject* watched, QEvent* e) {
    if (watched == LbRireki && e->type() == QEvent::MouseButtonRelease) {
        LbRirekiClick();
        return true;
    }
    if (watched == CmbBoxConnectName->lineEdit()) {
        if (e->type() == QEvent::MouseButtonPress)
            PnlHistory->hide();
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                try {
                    // The key press is consumed after this, so it does not also reach the dialog
                    // and trigger the default button, which would run the open action a second
                    // time.
                    ActOpenDB->Execute();
                } catch (...) {
                    HandleCurrentException();
                }
                return true;
            }
        }
        // Works on the release because the line edit already contains the new character by then.
        // The flag keeps a refill from starting inside another one.
        if (e->type() == QEvent::KeyRelease && !FCmbBoxConnectNameSetting) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Enter and the arrow keys do not change the text; a refill on them would disturb
            // moving through the list.
            if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Left &&
                key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
                QLineEdit* edit = CmbBoxConnectName->lineEdit();
                // Text and cursor are saved because ListConnectNames selects an entry, which
                // overwrites the edit. If "sal" leaves only "Sales" in the list, the refill puts
                // "Sales" in the box; findText then finds no exact "sal", the index becomes -1,
                // and the typed text and cursor position are put back.
                const QString typed = edit->text();
                const int cursor = edit->cursorPosition();
                ListConnectNames(typed, QString());
                // The refill must not take away what the user is typing.
                FCmbBoxConnectNameSetting = true;
                CmbBoxConnectName->setCurrentIndex(
                    CmbBoxConnectName->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive));
                edit->setText(typed);
                edit->setCursorPosition(cursor);
                FCmbBoxConnectNameSetting = false;
                if (isVisible() && CmbBoxConnectName->count() > 0)
                    CmbBoxConnectName->showPopup();
                UpdateActions();
            }
        }
    }
    return TCommonForm::eventFilter(watched, e);
}

// ---- the names and the history ----

void TFormConnect::ListConnectNames(const QString& filter, const QString& select) {
    // Rebuilds the box from the settings. The filter matches anywhere in a name regardless of
    // case, and an empty filter keeps all names. The sort is case-sensitive, so "B" comes before
    // "a".
    FCmbBoxConnectNameSetting = true;
    QStringList names;
    if (SettingInfo)
        for (const QString& n : SettingInfo->ConnectList())
            if (filter.isEmpty() || n.contains(filter, Qt::CaseInsensitive))
                names << n;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    CmbBoxConnectName->clear();
    CmbBoxConnectName->addItems(names);
    // The name to select is the one asked for, or else the last connected one from the settings.
    QString wanted = select;
    if (wanted.isEmpty()) {
        const TXMLSystemType system = SettingsSystem();
        if (!system.IsNull())
            wanted = system.ConnectedName();
    }
    const int at = CmbBoxConnectName->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the wanted name is not in the filtered list, the first entry is taken, and with an
    // empty list none. If "prod" was last connected and the filter leaves "test1" and "test2",
    // "test1" is selected.
    CmbBoxConnectName->setCurrentIndex(at >= 0 ? at : (names.isEmpty() ? -1 : 0));
    FCmbBoxConnectNameSetting = false;
    UpdateActions();
}

// Checks the entries now in the box, not the settings, so the answer depends on the last refill.
// Case counts: "sales" does not match "Sales".
bool TFormConnect::NameListed(const QString& name) const {
    return !name.isEmpty() &&
           CmbBoxConnectName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void TFormConnect::SaveConnectHistory(const QString& name) {
    if (!SettingInfo || SettingInfo->IXMLSetting().IsNull())
        return;
    // The new list has to be complete before the loop below empties the stored one it is built
    // from.
    const QStringList next = NextConnectHistory(name, ReadHistory());
    const TXMLConnectHistoryType history = SettingInfo->IXMLSetting().System().Application().ConnectHistory();
    // Deleting index 0 until nothing is left keeps the index valid while the list shrinks.
    while (history.Count() > 0)
        history.Delete(0);
    for (const QString& entry : next)
        history.Add(entry);
    SettingInfo->SaveDocument();
    SettingInfo->DoLoadSetting();
}

// Reads the history again on each click, so a name saved since the last showing is included.
void TFormConnect::LbRirekiClick() {
    ListBoxDbHistory->clear();
    ListBoxDbHistory->addItems(ReadHistory());
    // The box sits inside a page and the frame directly on the form, so the position is converted
    // to form coordinates. raise() then lifts the frame above the page stack.
    const QPoint at = CmbBoxConnectName->mapTo(this, QPoint(0, 0));
    PnlHistory->raise();
    PnlHistory->show();
    // Every entry in view up to ten of them; more scroll.
    const int rows = std::clamp(ListBoxDbHistory->count(), 1, 10);
    // sizeHintForRow gives -1 for an empty list, so the font height takes over, and the lower
    // bound of one row keeps the frame open.
    const int rowHeight =
        std::max(ListBoxDbHistory->sizeHintForRow(0), ListBoxDbHistory->fontMetrics().height() + 4);
    // Three entries of 20 pixels with a frame width of 1 give 3 * 20 + 2 + 4 = 66; 25 such entries
    // are capped at ten rows and give 206.
    const int height = rows * rowHeight + 2 * ListBoxDbHistory->frameWidth() + 4;
    PnlHistory->setGeometry(at.x(), at.y(), CmbBoxConnectName->width(), height);
}

void TFormConnect::ListBoxDbHistoryClick(int row) {
    PnlHistory->hide();
    if (row < 0 || row >= ListBoxDbHistory->count())
        return;
    const QString name = ListBoxDbHistory->item(row)->text();
    // A history name may have been deleted from the settings or hidden by the current filter. The
    // box then keeps its text and selection.
    const int at = CmbBoxConnectName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        CmbBoxConnectName->setCurrentIndex(at);
    UpdateActions();
}

bool TFormConnect::HistoryVisible() const {
    // isVisibleTo tells whether the list would show if the form did, so the answer is also right
    // while the form itself is hidden.
    return PnlHistory->isVisibleTo(const_cast<TFormConnect*>(this));
}

// ---- actions ----

TAction* TFormConnect::CurrentOpenAction() const {
    // Returns null for an unknown page where ConnectionMode throws, because UpdateActions calls it
    // on ordinary changes. Both callers test the result.
    switch (PgPanel->currentIndex()) {
    case int(TPanelMode::smDB):
        return ActOpenDB;
    case int(TPanelMode::smExcel):
        return ActOpenExcel;
    case int(TPanelMode::smAccess):
        return ActOpenAccess;
    case int(TPanelMode::smCSV):
        return ActOpenCSV;
    default:
        return nullptr;
    }
}

void TFormConnect::UpdateActions() {
    if (!ActionList || !BtnOpen)
        return;
    // The OnUpdate handlers must run first: the buttons are not bound to the actions and only copy
    // the Enabled state worked out here.
    ActionList->UpdateActions();
    TAction* open = CurrentOpenAction();
    BtnOpen->setEnabled(open && open->Enabled());
    BtnEdit->setEnabled(ActEditDB->Enabled());
}

void TFormConnect::ActOpenExecute() {
    TWaitCursor wait;
    // Only database names go into the history. Saving comes before accept, so if it throws, the
    // dialog stays open.
    if (ConnectionMode() == TConnectionMode::cmDB)
        SaveConnectHistory(ConnectName());
    accept();
}

void TFormConnect::ActEditDBExecute() {
    if (!OnEditConnection)
        return;
    QString current = ConnectName();
    // The callback's result is not looked at: the list is reloaded whether or not the edit was
    // confirmed. current starts as the present name, so an editor that leaves it alone keeps the
    // same entry selected.
    OnEditConnection(this, ConnectName(), false, current);
    if (SettingInfo)
        SettingInfo->GetConnectListFromXML();
    ListConnectNames(QString(), current);
}

// Reached from the button and from the posted message. Unlike editing, a false result ends it
// here, and the list and the typed text stay untouched.
void TFormConnect::BtnNewClick() {
    if (!OnEditConnection)
        return;
    QString current;
    if (!OnEditConnection(this, QString(), true, current))
        return;
    if (SettingInfo)
        SettingInfo->GetConnectListFromXML();
    ListConnectNames(QString(), current);
}

// Written as alternating captions and patterns split by "|". DialogFilter turns this into the form
// QFileDialog takes, so a new type needs both parts.
QString TFormConnect::ExcelFileFilter() {
    return DialogFilter(QStringLiteral(
        "Excel ブック (*.xls; *.xlsx)|*.xls;*.xlsx;*.xlsm|Excel 97-2003 ブック (*.xls)|*.xls|Excel 2007-  "
        "ブック (*.xlsx)|*.xlsx|Excel 2007-  ブック (*.xlsm)|*.xlsm|すべてのファイル (*.*)|*.*"));
}

QString TFormConnect::AccessFileFilter() {
    return DialogFilter(
        QStringLiteral("Accessファイル (*.mdb; *.accdb)|*.mdb;*.accdb|Access 97-2003 (*.mdb)|*.mdb|"
                       "Access 2007- (*.accdb)|*.accdb|すべてのファイル (*.*)|*.*"));
}

namespace {

// Returns an empty string when the user cancels, which the callers take as "keep the present
// path".
QString ChooseFileWithDialog(QWidget* parent, const QString& start, const QString& filter,
                             const QString& suffix) {
    QFileDialog dlg(parent, QString(), start, filter);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Completes a name typed without an extension: "book" becomes "book.xls" when the suffix is
    // xls.
    dlg.setDefaultSuffix(suffix);
    if (!start.isEmpty())
        dlg.selectFile(start);
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                             : QString();
}

} // namespace

// A callback set in OnChooseFile takes the place of the dialog and gets the same start path,
// filter and suffix. It must follow the same rule: an empty result leaves the field unchanged.
void TFormConnect::BtnExcelFileClick() {
    const QString chosen = OnChooseFile
                               ? OnChooseFile(this, EditExcelFile->text(), ExcelFileFilter(), "xls")
                               : ChooseFileWithDialog(this, EditExcelFile->text(), ExcelFileFilter(), "xls");
    if (!chosen.isEmpty())
        EditExcelFile->setText(chosen);
}

void TFormConnect::BtnAccessFileClick() {
    const QString chosen =
        OnChooseFile ? OnChooseFile(this, EditAccessFile->text(), AccessFileFilter(), "mdb")
                     : ChooseFileWithDialog(this, EditAccessFile->text(), AccessFileFilter(), "mdb");
    if (!chosen.isEmpty())
        EditAccessFile->setText(chosen);
}

void TFormConnect::BtnCsvFolderClick() {
    const QString caption = QStringLiteral("CSVファイルがあるフォルダーを選択してください。");
    // getExistingDirectory also returns an empty string on cancel, so both routes share the test
    // below.
    const QString chosen = OnChooseFolder
                               ? OnChooseFolder(this, caption, EditCsvFolder->text())
                               : QFileDialog::getExistingDirectory(this, caption, EditCsvFolder->text());
    if (!chosen.isEmpty())
        EditCsvFolder->setText(chosen);
}

// ---- the connection information window ----

TFormConnectionInfo::TFormConnectionInfo(QWidget* AOwner) : TCommonForm(AOwner) {
    setObjectName(QStringLiteral("FormConnectionInfo"));
    setWindowTitle(QStringLiteral("接続情報"));
    SetCancelOnEscape(true);
    PageControl = new QTabWidget(this);
    MemoInfo = new QPlainTextEdit(PageControl);
    MemoSetting = new QPlainTextEdit(PageControl);
    // Wrapping is off, so long connection strings and XML lines stay on one line and scroll
    // sideways.
    for (QPlainTextEdit* m : {MemoInfo, MemoSetting}) {
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    PageControl->addTab(MemoInfo, QStringLiteral("接続情報"));
    PageControl->addTab(MemoSetting, QStringLiteral("接続設定"));
    PageControl->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    resize(560, 420);
}

void TFormConnectionInfo::showEvent(QShowEvent* e) {
    TCommonForm::showEvent(e);
    // The window returns to the first tab at each showing, whichever tab was open before.
    PageControl->setCurrentIndex(0);
    // Centred on its owner without the desktop limit that CenterOn applies; with no owner the
    // position is left alone.
    if (QWidget* owner = Owner()) {
        const QRect f = owner->frameGeometry();
        move(f.left() + (f.width() - width()) / 2, f.top() + (f.height() - height()) / 2);
    }
}

QString ConnectionInfoText(TCustomConnectionMod& mod) {
    // The lines are joined first, so the password filter sees the whole text in one pass.
    QStringList lines;
    mod.GetConnectionInfomation(lines);
    // The back ends leave passwords out already; the window does not rely on it.
    return AdoRemovePasswordItemsFromDescription(lines.join(u'\n'));
}

namespace {

// Walks the tree depth first and rewrites text and CDATA nodes in place. QDom objects are handles
// to shared nodes, so the change reaches the tree although the node is passed by value.
void StripPasswords(QDomNode node) {
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText() || child.isCDATASection()) {
            QDomCharacterData text = child.toCharacterData();
            text.setData(AdoRemovePasswordItemsFromDescription(text.data()));
        } else {
            StripPasswords(child);
        }
    }
}

} // namespace

// Works on a deep copy in a document of its own. Filtering the live node would remove the
// passwords from the settings themselves, and the next save would lose them. A null node gives an
// empty string.
QString ConnectionSettingText(const TXmlElement& connectionNode) {
    if (connectionNode.IsNull())
        return QString();
    QDomDocument doc;
    QDomNode copy = doc.importNode(connectionNode.DomElement(), true);
    doc.appendChild(copy);
    // The copy is still a handle to the node just appended, so filtering it changes what toString
    // writes out.
    StripPasswords(copy);
    return doc.toString(2);
}
