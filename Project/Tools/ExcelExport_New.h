#pragma once
// Export of grids into a worksheet of the running spreadsheet application: attach to it (or start
// it), reuse an open workbook by name and add a sheet to it, write the rows, format and frame the
// table, and leave the application open and visible for the user.
//
// Contract:
// - TCustomExcelExport owns the link (TSpreadsheetApplication and its book and sheet). Connect
//   attaches the application (a new instance with ConnectNewInstance), finds the workbook named
//   BookName among the open ones or adds one, adds or names the sheet (SheetName, free names
//   "_1" ... "_199" after a taken one), and prepares it; any failure releases the link (the
//   application is quit only when this exporter started it and was asked for a new instance) and
//   raises Exception with FailureMessage() followed by the cause. Where no spreadsheet application
//   is installed Connect fails the same way.
// - ExportExecute: Connect, DoExportExecute, then DisConnect(false) unless KeepConnect, also when
//   the export raised. DisConnect(false) turns screen updating back on and shows the application;
//   DisConnect(true) closes the workbook unsaved and quits an application this exporter started.
//   Destroying an exporter calls DisConnect(false) and never raises; it never quits an
//   application the user had running.
// - SetSheetName replaces : \ ? [ ] / * by "_" (names the spreadsheet refuses) and keeps 31
//   characters; a numbered name ("_12") is cut so that the whole name keeps to 31 characters.
// - TcxGridExcelExport writes the visible columns of a grid view: header row, one worksheet row per
//   record, number formats per column, a framed table with a coloured header, frozen panes and
//   fitted columns. Numbers are written as numbers when a double holds them exactly (else as text,
//   so that no digit is lost), dates and times as the spreadsheet's date numbers with their
//   fractions, everything else as text. A text longer than the spreadsheet's cell limit is cut and
//   a message names the cell. Failures while writing are shown in a message box; the partly
//   written sheet stays.
// - TGridExcelCompareExport writes a comparison grid (text cells with fixed rows and columns) and
//   colours the cells that differ from the other grid.
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"
#include "Project/Tools/ExportCommon.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

enum class TBorderWeight { bwHairline, bwThin, bwMedium, bwThick };

// Border indexes of the spreadsheet object model.
inline constexpr int xlEdgeLeft = 7;
inline constexpr int xlEdgeTop = 8;
inline constexpr int xlEdgeBottom = 9;
inline constexpr int xlEdgeRight = 10;
inline constexpr int xlInsideVertical = 11;
inline constexpr int xlInsideHorizontal = 12;

class TCustomExcelExport;

// A cell range of the held worksheet; unassigned (Sheet nullptr) when none is held.
struct TExcelRange {
    TSpreadsheetSheet* Sheet = nullptr; // Not owned.
    TSheetRect Rect;
    bool Assigned() const { return Sheet != nullptr; }
};

class TWorkSheet {
public:
    explicit TWorkSheet(TCustomExcelExport* AOwner) : FOwner(AOwner) {}
    // Binds the workbook's sheet of that name; false when there is none.
    bool ConnectTo(const QString& Name);
    void DisConnect();
    bool Connected() const { return FConnected; }
    QString Name() const { return FName; }
    TExcelRange GetCellA1(const QString& Aaddress);
    TExcelRange GetCellXY(int X, int Y);
    TExcelRange GetCellRC(int Row, int Col);

private:
    std::unique_ptr<TSpreadsheetSheet> FExcelWorksheet;
    bool FConnected = false;
    QString FName;
    TCustomExcelExport* FOwner; // Not owned; owns this object.
};

class TCustomExcelExport {
public:
    TCustomExcelExport();
    virtual ~TCustomExcelExport();
    TCustomExcelExport(const TCustomExcelExport&) = delete;
    TCustomExcelExport& operator=(const TCustomExcelExport&) = delete;

    static QString FailureMessage();

    bool Connect();
    void ExportExecute();
    void DisConnect(bool inClose);
    void WorkBookDisConnect(bool inClose);
    void ClearEventHandler();

    bool ConnectNewInstance() const { return FConnectNewInstance; }
    void SetConnectNewInstance(bool v) { FConnectNewInstance = v; }
    bool KeepConnect() const { return FKeepConnect; }
    void SetKeepConnect(bool v) { FKeepConnect = v; }
    const QString& BookName() const { return FBookName; }
    void SetBookName(const QString& v) { FBookName = v; }
    const QString& SheetName() const { return FSheetName; }
    void SetSheetName(const QString& Value);
    int FontSize() const { return FFontSize; }
    void SetFontSize(int v) { FFontSize = v; }
    bool ApplicationConnected() const { return FApplicationConnected; }
    bool BookConnected() const { return FBookConnected; }
    // The program that serves the automation, chosen at construction; empty when none is installed.
    const QString& ExcelClassName() const { return FExcelClassName; }

    bool IsExistSheet(const QString& inSheetName);
    void DeleteSheet(const QString& inSheetName, bool inLeftMatch);
    void DrawLine(int inX1, int inY1, int inX2, int inY2, TBorderWeight inWeight, int inBorderIndex);
    void SetMerge(int inX1, int inY1, int inX2, int inY2);
    TExcelRange GetCellA1(const QString& Aaddress);
    TExcelRange GetCellXY(int X, int Y);
    TExcelRange GetCellRC(int Row, int Col);
    TExcelRange GetTemplateCell(const QString& inName);
    TSheetValue GetCellValue(const QString& Name);
    void SetCellValue(const QString& Name, const TSheetValue& Value);
    TWorkSheet* GetWorksheet(const QString& Name);
    // "$A$1" style address of column X, row Y (1-based); empty when no application is held.
    QString CellAddress(int X, int Y) const;

    // The held objects, for the exports and for tests; nullptr when not held.
    TSpreadsheetApplication* Application() const { return FExcelApplication.get(); }
    TSpreadsheetBook* Workbook() const { return FExcelWorkbook.get(); }
    TSpreadsheetSheet* Worksheet() const { return FExcelWorksheet.get(); }

    // Callback slots kept for the exporters' users; the exports of this program set none.
    std::function<void()> OnBeforeRecordOut, OnNewSheet, OnGetValue, OnGetText, OnEof, OnNewSheetName;

protected:
    virtual void DoExportExecute() = 0;
    virtual void DoBeforeWorkBookDisConnect() {}
    void ReleaseSheet();
    bool FindBook();
    void AddSheet();
    void DrawTableFrame(int inTop, int inRowCount, int inColCount);
    // A message box with the text (the failures of the writing steps).
    static void ShowPlainMessage(const QString& text);

    bool FConnectNewInstance = false;
    bool FKeepConnect = false;
    bool FApplicationConnected = false;
    bool FBookConnected = false;
    std::unique_ptr<TSpreadsheetApplication> FExcelApplication;
    std::unique_ptr<TSpreadsheetBook> FExcelWorkbook;
    std::unique_ptr<TSpreadsheetSheet> FExcelWorksheet;
    std::unique_ptr<TWorkSheet> FWorkSheet;
    QString FBookName;
    QString FSheetName;
    TSheetRect FUsedRange{1, 1, 1, 0};
    int FFontSize = 9;
    bool FDecimal;
    bool FUseText = true;
    QString FExcelClassName;

private:
    void ConnectSteps();
    friend class TWorkSheet;
};

class TcxGridExcelExport : public TCustomExcelExport {
public:
    static constexpr int MaxColumns = 256;

    // Both not owned; they must outlive ExportExecute. nullptr: no grid.
    void SetGrid(const TGridColumnSet* columns, const TGridDataController* controller) {
        FColumns = columns;
        FController = controller;
    }
    bool UseText() const { return FUseText; }
    void SetUseText(bool v) { FUseText = v; }
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }
    bool DrawTitle() const { return FDrawTitle; }
    void SetDrawTitle(bool v) { FDrawTitle = v; }
    qint64 RecordCount() const { return FRecordCount; }
    // Called with the number of records written so far, every few thousand records and at the end.
    std::function<void(qint64 records)> OnProgress;

protected:
    void DoExportExecute() override;

private:
    void ExportGrid(int t);
    void WriteRows(const TGridExportSource& source, int t, QStringList& cutCells);

    const TGridColumnSet* FColumns = nullptr;
    const TGridDataController* FController = nullptr;
    bool FDrawTitle = false;
    qint64 FRecordCount = 0;
};

// What the comparison export reads of a comparison grid.
class TCompareGrid {
public:
    virtual ~TCompareGrid() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int FixedCols() const = 0;
    virtual int FixedRows() const = 0;
    virtual QString Cells(int col, int row) const = 0;
};

class TGridExcelCompareExport : public TCustomExcelExport {
public:
    static constexpr quint32 DifferenceColour = 0xFFFF96; // red 255, green 255, blue 150

    // Not owned; they must outlive ExportExecute.
    void SetGrid(const TCompareGrid* v) { FGrid = v; }
    void SetRefGrid(const TCompareGrid* v) { FRefGrid = v; }
    void SetTargetField(const QStringList& v) { FTargetField = v; }
    // The compared dataset's fields, one per data column of the grid (not owned).
    void SetDataFields(const std::vector<const TField*>& v) { FDataFields = v; }
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }

protected:
    void DoExportExecute() override;

private:
    const TCompareGrid* FGrid = nullptr;
    const TCompareGrid* FRefGrid = nullptr;
    QStringList FTargetField;
    std::vector<const TField*> FDataFields;
};

// The number format a worksheet column gets for a field; empty: the sheet's default.
QString ExcelColumnFormat(const TField* field, bool decimal);
// Column letters of a 1-based column number ("A", "Z", "AA", ...).
QString ExcelColumnName(int col);
