#pragma once
// TFormSelectSheet ("シート選択"): the sheets of a table-definition workbook and the column
// headings of one of them, as the workbook provider reads them (each sheet a table whose first row
// names the columns). The saved-connection editor uses it for the layouts that name sheets and
// headings: SetSheetNameList fills a drop-down of sheet names, SetFieldName lets the user choose a
// sheet and a heading.
//
// Contract:
// - The workbook is found where the table-definition model finds a saved connection's workbook
//   (ResolveTableDefWorkbook); one that does not exist gives empty lists and no message.
// - Sheet names come from the tables schema rowset, headings from the columns schema rowset
//   restricted to the sheet's table ("name$"), both in rowset order; one trailing "$" is removed
//   from every name (a name ending in "$$" keeps one).
// - The workbook connection is open only while a list is read: it is closed, and the hourglass
//   taken away, however the read ends; errors of the provider then reach the caller (when the
//   user changes the sheet, the application's error handler).
// - The heading label and chooser are disabled until a sheet's headings have come back (at least
//   one); choosing another sheet reloads the headings.
// - SetFieldName selects ASheetName when it is listed (no sheet otherwise, and so no headings),
//   then AValue among the headings, shows the dialog modally, and on OK gives the chosen sheet and
//   heading (true); otherwise both stay as they were (false).
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class TDatModTableDef;

class TFormSelectSheet : public TCommonForm {
public:
    explicit TFormSelectSheet(QWidget* AOwner = nullptr);
    ~TFormSelectSheet() override;

    void SetSheetNameList(const QString& inFileName, QStringList& AValues);
    bool SetFieldName(const QString& inFileName, QString& ASheetName, QString& AValue);

    // Handlers (what the controls do).
    void CmbSheetChange();

    // Components (form definition).
    QLabel* LbSheet = nullptr;
    QComboBox* CmbSheet = nullptr;
    QLabel* LbField = nullptr;
    QComboBox* CmbField = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void CreateForm();
    TDatModTableDef& DatModTableDef();
    // Reads the sheet names of FFileName into list; own: the list is CmbSheet's, whose text
    // before the read is chosen again when still listed.
    void ReadSheetNames(QStringList& list);
    void FillSheetCombo();
    // Fills CmbField with the headings of the sheet CmbSheet shows.
    void FillFieldCombo();

    QString FFileName;
    std::unique_ptr<TDatModTableDef> FDatModTableDef; // Owned; made on first use.
};

// The definition workbook a name in the settings stands for, as the table-definition model finds it
// for a saved connection: ResolveDefFilePath against the program folder, then the folder of the
// settings file SettingInfo holds (when there is one).
QString ResolveTableDefWorkbook(const QString& name);

// The name a schema rowset gives for a sheet or heading, with one trailing "$" removed.
QString SheetNameOfRowsetName(const QString& name);
