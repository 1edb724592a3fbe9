/*
 * Lists the sheets of an Excel workbook, and the column headings of one sheet, by opening the
 * workbook as a database and reading its schema rowsets. SetSheetNameList and SetFieldName first
 * store the file name that the later reads use. Each read opens the connection, copies the names
 * into a string list and lets a guard close everything again, so no control depends on an open
 * rowset. The sheet chooser has to be set before the headings are read, because FillFieldCombo
 * takes the sheet from its current text.
 */
#include "Project/Main/data-access/ui/SelectSheetUnit.h"

#include "Platform/Ado/AdoDataSet.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/WaitCursor.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Closes the workbook connection however a read of a schema rowset ends, before the hourglass
// goes (the guard is made after the cursor, so it is undone first).
class TSelectSheetConnectionGuard {
public:
    explicit TSelectSheetConnectionGuard(TDatModTableDef& dm) : FDm(dm) {}
    ~TSelectSheetConnectionGuard() {
        try {
            // The rowset goes before the connection it was read through.
            FDm.ADOSchemaTableDs().Close();
            FDm.ADOCntExcel().Close();
        } catch (...) {
            // Closing an in-memory session does not fail; nothing may leave a destructor.
        }
    }
    // A copy would close the same connection a second time, possibly while the first guard's read
    // is still going on.
    TSelectSheetConnectionGuard(const TSelectSheetConnectionGuard&) = delete;
    TSelectSheetConnectionGuard& operator=(const TSelectSheetConnectionGuard&) = delete;

private:
    // Not owned; the form holds the module as a member, so it outlives a guard local to one read.
    TDatModTableDef& FDm;
};

// Opens the workbook on the model's connection; false when the file does not exist.
bool OpenSelectSheetWorkbook(TDatModTableDef& dm, const QString& fileName) {
    const QString file = ResolveTableDefWorkbook(fileName);
    // Checked before the connection is touched, so a missing workbook is an ordinary false and not
    // a provider error.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    // An ADO connection takes a new connection string only while it is closed.
    dm.ADOCntExcel().Close();
    dm.ADOCntExcel().SetConnectionString(MakeExcelConnectionString(file));
    dm.ADOCntExcel().Open();
    return true;
}

} // namespace

QString ResolveTableDefWorkbook(const QString& name) {
    QString settingsFolder;
    // Without settings, or with settings that have no file name, the folder stays empty and is
    // passed on that way.
    if (SettingInfo && !SettingInfo->FileName().isEmpty())
        settingsFolder = QFileInfo(SettingInfo->FileName()).absolutePath();
    return ResolveDefFilePath(name, settingsFolder);
}

// "Sheet1$" becomes "Sheet1", "A$$" becomes "A$", and a name without the sign comes back
// unchanged.
QString SheetNameOfRowsetName(const QString& name) {
    return name.endsWith(u'$') ? name.chopped(1) : name;
}

// ---- form definition ----

TFormSelectSheet::TFormSelectSheet(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
}

// Defined here because the unique_ptr member needs the complete TDatModTableDef to delete it, and
// the header only declares that class.
TFormSelectSheet::~TFormSelectSheet() = default;

void TFormSelectSheet::CreateForm() {
    setObjectName(QStringLiteral("FormSelectSheet"));
    setWindowTitle(QStringLiteral("シート選択"));
    SetCancelOnEscape(true);
    setModal(true);

    LbSheet = new QLabel(QStringLiteral("フィールド設定で参照するシートを選択してください。"), this);
    LbSheet->setObjectName(QStringLiteral("LbSheet"));
    CmbSheet = new QComboBox(this);
    CmbSheet->setObjectName(QStringLiteral("CmbSheet"));
    CmbSheet->setEditable(false);
    LbField = new QLabel(QStringLiteral("列名を選択してください。"), this);
    LbField->setObjectName(QStringLiteral("LbField"));
    CmbField = new QComboBox(this);
    CmbField->setObjectName(QStringLiteral("CmbField"));
    CmbField->setEditable(false);
    LbField->setEnabled(false);
    CmbField->setEnabled(false);
    LbSheet->setBuddy(CmbSheet);
    LbField->setBuddy(CmbField);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so the code
    // that presets the sheet has to load the headings itself. The exception is caught here because
    // it must not pass through Qt's event loop.
    connect(CmbSheet, &QComboBox::activated, this, [this] {
        try {
            CmbSheetChange();
        } catch (...) {
            HandleCurrentException();
        }
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(LbSheet);
    main->addWidget(CmbSheet);
    main->addSpacing(8);
    main->addWidget(LbField);
    main->addWidget(CmbField);
    main->addStretch(1);
    main->addLayout(buttons);
    setMinimumWidth(380);
}

// ---- handlers ----

TDatModTableDef& TFormSelectSheet::DatModTableDef() {
    if (!FDatModTableDef)
        FDatModTableDef = std::make_unique<TDatModTableDef>();
    return *FDatModTableDef;
}

void TFormSelectSheet::ReadSheetNames(QStringList& list) {
    list.clear();
    TDatModTableDef& dm = DatModTableDef();
    TWaitCursor wait;
    TSelectSheetConnectionGuard guard(dm);
    if (!OpenSelectSheetWorkbook(dm, FFileName))
        return;
    TADODataSet& ds = dm.ADOSchemaTableDs();
    dm.ADOCntExcel().OpenSchema(TSchemaInfo::siTables, {}, {}, ds);
    if (ds.IsEmpty())
        return;
    // The field is looked up once; its value follows the current row as the loop moves on.
    TField* name = ds.FieldByName(QStringLiteral("TABLE_NAME"));
    for (ds.First(); !ds.Eof(); ds.Next())
        list << SheetNameOfRowsetName(name->AsString());
}

void TFormSelectSheet::SetSheetNameList(const QString& inFileName, QStringList& AValues) {
    FFileName = inFileName;
    LbField->setEnabled(false);
    CmbField->setEnabled(false);
    ReadSheetNames(AValues);
}

void TFormSelectSheet::FillSheetCombo() {
    // Taken before clear(), which would lose the text.
    const QString kept = CmbSheet->currentText();
    const QSignalBlocker block(CmbSheet);
    CmbSheet->clear();
    QStringList names;
    try {
        ReadSheetNames(names);
    } catch (...) {
        CmbSheet->setCurrentIndex(-1);
        throw;
    }
    CmbSheet->addItems(names);
    // addItems on an empty chooser selects the first entry by itself. The explicit index puts back
    // the earlier sheet, or gives -1 (no sheet) when it is no longer listed.
    CmbSheet->setCurrentIndex(names.indexOf(kept));
}

void TFormSelectSheet::FillFieldCombo() {
    // Emptied and disabled before the read, so that an early return or an exception cannot leave
    // the headings of another sheet on show.
    CmbField->clear();
    LbField->setEnabled(false);
    CmbField->setEnabled(false);
    if (CmbSheet->currentIndex() < 0)
        return;
    const QString sheet = CmbSheet->currentText();
    TDatModTableDef& dm = DatModTableDef();
    TWaitCursor wait;
    TSelectSheetConnectionGuard guard(dm);
    if (!OpenSelectSheetWorkbook(dm, FFileName))
        return;
    TADODataSet& ds = dm.ADOSchemaTableDs();
    // The restrictions run catalog, schema, table; the first two are left open. The "$" that was
    // cut from the rowset name is put back, so "Sheet1" asks for the table "Sheet1$".
    dm.ADOCntExcel().OpenSchema(TSchemaInfo::siColumns, {QVariant(), QVariant(), sheet + u'$'}, {}, ds);
    TField* name = ds.FieldByName(QStringLiteral("COLUMN_NAME"));
    QStringList headings;
    for (ds.First(); !ds.Eof(); ds.Next())
        headings << SheetNameOfRowsetName(name->AsString());
    CmbField->addItems(headings);
    // Undoes the automatic choice of the first heading, so that nothing is selected until the
    // caller or the user selects it.
    CmbField->setCurrentIndex(-1);
    if (!headings.isEmpty()) {
        LbField->setEnabled(true);
        CmbField->setEnabled(true);
    }
}

void TFormSelectSheet::CmbSheetChange() {
    FillFieldCombo();
}

bool TFormSelectSheet::SetFieldName(const QString& inFileName, QString& ASheetName, QString& AValue) {
    FFileName = inFileName;
    FillSheetCombo();
    // This overrides the sheet FillSheetCombo kept from an earlier call. An unlisted name gives
    // -1, and FillFieldCombo then returns with an empty, disabled heading list.
    CmbSheet->setCurrentIndex(CmbSheet->findText(ASheetName, Qt::MatchExactly | Qt::MatchCaseSensitive));
    FillFieldCombo();
    CmbField->setCurrentIndex(CmbField->findText(AValue, Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (exec() != QDialog::Accepted)
        return false;
    // With no selection currentText is empty, so OK can hand back empty strings.
    ASheetName = CmbSheet->currentText();
    AValue = CmbField->currentText();
    return true;
}
