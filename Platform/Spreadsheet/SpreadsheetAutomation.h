#pragma once
// Automation of a running spreadsheet application: the application, its open workbooks, their
// worksheets and cell ranges, as an export drives them. On this platform the application is
// LibreOffice Calc, reached over its UNO bridge on a named pipe.
//
// Contract:
// - TSpreadsheetApplication::Attach connects to the instance listening on the user's pipe
//   (SpreadsheetLaunchOptions().PipeName), starting one with that pipe when none listens;
//   StartNew starts an instance of its own (own pipe and profile) that only this object uses.
//   Both raise ESpreadsheetError when no spreadsheet application is installed, when it cannot be
//   started, or when it does not answer within the options' time-out. Programs are started from an
//   argument list, never through a shell.
// - StartedByUs() tells whether this object started the instance; Quit ends only such an
//   instance (an instance the user had open is left alone) and does nothing after the first time.
// - Rows and columns are 1-based, as in the application's own object model. A rectangle covers
//   Col1..Col2 and Row1..Row2 inclusive.
// - SetRow writes one row of values; rows written one after another into the same columns travel
//   to the application in blocks (one call per block), and any other call on the sheet, Flush, or
//   ending screen updating sends what is pending first. A text longer than MaxCellText is refused
//   with ESpreadsheetError: callers cut texts themselves.
// - Colours are 0xRRGGBB.
// - Number formats take the codes of the spreadsheet formats ("#,##0.00;[赤]-#,##0.00",
//   "yyyy/mm/dd hh:mm:ss", "@"); Japanese colour names are understood.
// - Every failure of the application (gone, refusing a call) raises ESpreadsheetError with its
//   reason. Objects may outlive the application: their calls then raise.
// - Destroying any of these objects never raises and never closes or quits anything.
#include "Platform/Core/Exception.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

ORVANTA_EXCEPTION_CLASS(ESpreadsheetError, Exception)
// The application went away under a call (it was closed, or it ended with its last document):
// a caller that attached to it may attach again, which starts one when none runs.
ORVANTA_EXCEPTION_CLASS(ESpreadsheetGone, ESpreadsheetError)

struct TSheetValue {
    enum class TKind : unsigned char { svEmpty, svNumber, svText };
    TKind Kind = TKind::svEmpty;
    double Number = 0;
    QString Text;
    static TSheetValue FromNumber(double v) {
        TSheetValue r;
        r.Kind = TKind::svNumber;
        r.Number = v;
        return r;
    }
    static TSheetValue FromText(const QString& v) {
        TSheetValue r;
        r.Kind = TKind::svText;
        r.Text = v;
        return r;
    }
    bool operator==(const TSheetValue&) const = default;
};
using TSheetRow = std::vector<TSheetValue>;

struct TSheetRect {
    int Col1 = 1, Row1 = 1, Col2 = 1, Row2 = 1;
};

enum class TSheetEdge : unsigned char {
    seLeft,
    seTop,
    seBottom,
    seRight,
    seInsideVertical,
    seInsideHorizontal
};
enum class TSheetLineWeight : unsigned char { lwHairline, lwThin, lwMedium, lwThick };

class TSpreadsheetSheet {
public:
    virtual ~TSpreadsheetSheet();
    static constexpr int MaxCellText = 32767;
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxRows = 1048576;

    virtual QString Name() = 0;
    virtual void SetName(const QString& name) = 0;
    // Makes the sheet the one the window shows.
    virtual void Activate() = 0;
    virtual void SetFontSize(int points) = 0; // every cell of the sheet
    virtual void Select(const TSheetRect& rect) = 0;
    virtual void SelectAll() = 0;
    // The rows above and the columns left of the cell stay in view.
    virtual void FreezePanes(int col, int row) = 0;
    // The first scrolling cell of the window's frozen panes; false when nothing is frozen.
    virtual bool FrozenAt(int& col, int& row) = 0;
    virtual void SetRow(int row, int col, const TSheetRow& values) = 0;
    virtual void Flush() = 0;
    virtual TSheetRow Row(int row, int col, int count) = 0;
    // The used area: Row2 < Row1 when the sheet is empty.
    virtual TSheetRect UsedRange() = 0;
    virtual void SetCell(int row, int col, const TSheetValue& value) = 0;
    virtual void SetColumnNumberFormat(int col, const QString& code) = 0;
    virtual void SetBold(const TSheetRect& rect, bool bold) = 0;
    virtual void SetBorder(const TSheetRect& rect, TSheetEdge edge, TSheetLineWeight weight,
                           quint32 colour) = 0;
    virtual void SetInteriorColour(const TSheetRect& rect, quint32 colour) = 0;
    virtual void AutoFitColumns(int col1, int col2) = 0;
    virtual void Merge(const TSheetRect& rect) = 0;
};

class TSpreadsheetBook {
public:
    virtual ~TSpreadsheetBook();
    // The name the application shows for the workbook (its title).
    virtual QString Name() = 0;
    virtual int SheetCount() = 0;
    virtual std::unique_ptr<TSpreadsheetSheet> Sheet(int index) = 0; // 1-based
    // nullptr when no sheet has exactly that name.
    virtual std::unique_ptr<TSpreadsheetSheet> SheetByName(const QString& name) = 0;
    // A new sheet after the last one; an empty name lets the application choose one. A name in use
    // raises ESpreadsheetError.
    virtual std::unique_ptr<TSpreadsheetSheet> AddSheetAfterLast(const QString& name) = 0;
    virtual void DeleteSheet(const QString& name) = 0;
    // Saves a copy in the format the extension names (.xlsx, .ods, .csv, .pdf); the workbook stays
    // as it is.
    virtual void SaveCopyAs(const QString& fileName) = 0;
    virtual void Close(bool save) = 0;
};

class TSpreadsheetApplication {
public:
    virtual ~TSpreadsheetApplication();
    static std::unique_ptr<TSpreadsheetApplication> Attach();
    static std::unique_ptr<TSpreadsheetApplication> StartNew();
    // Whether this build can drive a spreadsheet application at all, and the program when one is
    // installed (empty otherwise).
    static bool Supported();
    static QString InstalledProgram();

    virtual bool StartedByUs() const = 0;
    virtual int BookCount() = 0;
    virtual std::unique_ptr<TSpreadsheetBook> Book(int index) = 0; // 1-based
    virtual std::unique_ptr<TSpreadsheetBook> AddBook() = 0;
    virtual void SetScreenUpdating(bool on) = 0;
    virtual void SetVisible(bool on) = 0;
    virtual void SetDisplayAlerts(bool on) = 0;
    virtual void Quit() = 0;
};

// How instances are found and started. Tests point these at an instance of their own.
struct TSpreadsheetLaunchOptions {
    // The pipe of the shared instance; empty: "orvanta-calc-" + the user's name.
    QString PipeName;
    // The program; empty: soffice from the PATH or LibreOffice's usual folder.
    QString Program;
    // Started instances run without windows (tests, benchmarks); documents are then hidden.
    bool Headless = false;
    // Profile folder for the shared instance when started by us; empty: the user's own profile.
    QString ProfileDir;
    // How long to wait for a started instance to answer.
    int StartTimeoutMs = 60000;
};
TSpreadsheetLaunchOptions& SpreadsheetLaunchOptions();
QString SpreadsheetPipeName();
