/*
 * Fills a sheet of a running spreadsheet application from a grid. ExportExecute attaches to the
 * application or starts one, picks the workbook and sheet, lets the subclass write through
 * DoExportExecute, and then lets go unless the connection is to be kept. The connection state and
 * the current sheet are shared by all the steps, so cells and borders can be reached only while
 * connected. Written rows may be pending until a flush, which therefore comes before the table is
 * framed and before the sheet is released. The grid exporters show errors while writing in a
 * message; connection errors reach the caller.
 */
#include "Project/Tools/ExcelExport_New.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/DialogService.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/FieldTypes.h"
#include "Project/Tools/CsvExport.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace {

// Shows the wait cursor for the life of the object. Whether a GUI application exists is decided
// once, in FOn, so the restore always matches the override; in a console program neither happens.
class TExcelWaitCursor {
public:
    TExcelWaitCursor() : FOn(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (FOn)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TExcelWaitCursor() {
        if (FOn)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool FOn;
};

// The program's own exceptions carry their text as a QString; the text of others is read as UTF-8.
QString ExceptionText(const std::exception& e) {
    if (const Exception* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// The spreadsheet's palette entry 15 (the header colour): grey 25%.
constexpr quint32 HeaderColour = 0xC0C0C0;
constexpr quint32 Black = 0x000000;

TSheetLineWeight LineWeightOf(TBorderWeight w) {
    switch (w) {
    case TBorderWeight::bwHairline:
        return TSheetLineWeight::lwHairline;
    case TBorderWeight::bwThin:
        return TSheetLineWeight::lwThin;
    case TBorderWeight::bwMedium:
        return TSheetLineWeight::lwMedium;
    case TBorderWeight::bwThick:
        return TSheetLineWeight::lwThick;
    }
    // Reached only by a value outside the enumerators, which then draws as a thin line.
    return TSheetLineWeight::lwThin;
}

// False for an unknown index, and edge is then left untouched, so callers must test the result
// before using it.
bool EdgeOf(int borderIndex, TSheetEdge& edge) {
    switch (borderIndex) {
    case xlEdgeLeft:
        edge = TSheetEdge::seLeft;
        return true;
    case xlEdgeTop:
        edge = TSheetEdge::seTop;
        return true;
    case xlEdgeBottom:
        edge = TSheetEdge::seBottom;
        return true;
    case xlEdgeRight:
        edge = TSheetEdge::seRight;
        return true;
    case xlInsideVertical:
        edge = TSheetEdge::seInsideVertical;
        return true;
    case xlInsideHorizontal:
        edge = TSheetEdge::seInsideHorizontal;
        return true;
    default:
        return false;
    }
}

// A number is written as a number only when the double the sheet holds is that number exactly;
// otherwise its digits are kept as text.
TSheetValue NumberValue(const QVariant& v, const QString& asText) {
    bool exact = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        d = v.toDouble();
        // Infinities and NaN cannot stand in a cell as numbers, so they go out as text.
        exact = std::isfinite(d);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // These types have at most 32 bits and fit the 53 bits of a double's precision without
        // loss.
        d = v.toDouble();
        exact = true;
        break;
    case QMetaType::LongLong: {
        const qlonglong n = v.toLongLong();
        d = double(n);
        // Above 2^53 neighbouring integers share a double: 9007199254740993 would become
        // 9007199254740992. Such values keep their digits as text.
        exact = n >= -(qlonglong(1) << 53) && n <= (qlonglong(1) << 53);
        break;
    }
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        d = double(n);
        exact = n <= (qulonglong(1) << 53);
        break;
    }
    // Other types are judged by their text. It must read as a decimal and then convert exactly; if
    // either step fails, exact stays false and asText is written.
    default: {
        QString normal;
        if (DataConvert::TryNormaliseDecimal(v.toString(), normal))
            exact = DataConvert::TryExactReal(normal.toStdString(), d);
        break;
    }
    }
    return exact ? TSheetValue::FromNumber(d) : TSheetValue::FromText(asText);
}

// Reads the stored value directly when the column store has the date-time kind and that is also
// the field's kind; otherwise the field's value is converted. A value that cannot be converted, is
// infinite or has no finite serial is written as asText.
TSheetValue DateValue(const TField* field, TRowId row, const QString& asText) {
    const TFieldType type = field->DataType();
    TExactDateTime exact;
    if (const TColumnStore* store = field->StoredColumn();
        store && store->Kind() == StorageKindOf(type) &&
        StorageKindOf(type) == StorageKindOf(TFieldType::ftDateTime))
        exact = store->Exact(row);
    else if (!DataConvert::TryToExact(type, field->ValueAt(row), exact))
        return TSheetValue::FromText(asText);
    if (exact.IsInfinite())
        return TSheetValue::FromText(asText);
    // The cell receives a plain number; it shows as a date because ExcelColumnFormat gives these
    // columns a date format.
    const TDateTime serial = ExactToDateTime(exact, ExactKindOf(type));
    return std::isfinite(serial) ? TSheetValue::FromNumber(serial) : TSheetValue::FromText(asText);
}

} // namespace

// ---------------------------------------------------------------- TWorkSheet

bool TWorkSheet::ConnectTo(const QString& Name) {
    // A repeated call with the same name keeps the handle and does not search the workbook again.
    if (FConnected && FName == Name)
        return true;
    // The old sheet is let go before the search, so a name that is not found leaves the object
    // disconnected with an empty name, not on the previous sheet.
    DisConnect();
    if (!FOwner->FExcelWorkbook)
        return false;
    FExcelWorksheet = FOwner->FExcelWorkbook->SheetByName(Name);
    FConnected = FExcelWorksheet != nullptr;
    FName = FConnected ? Name : QString();
    return FConnected;
}

// Ranges handed out earlier hold a plain pointer to this sheet handle and must not be used after
// this call.
void TWorkSheet::DisConnect() {
    FExcelWorksheet.reset();
    FConnected = false;
    FName.clear();
}

// An "A1" cell address ("$" signs allowed) as its column and row, 1-based.
static bool ParseA1(const QString& address, int& col, int& row) {
    // Three letters and seven digits at most keep both results well inside an int (ZZZ is 18278).
    // The sheet's own limits are not checked here.
    static const QRegularExpression a1(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch m = a1.match(address.trimmed());
    if (!m.hasMatch())
        return false;
    // Base 26 with A as 1 and no zero digit: "AB" gives 1, then 1 * 26 + 2 = 28.
    col = 0;
    for (QChar c : m.captured(1).toUpper())
        col = col * 26 + (c.unicode() - u'A' + 1);
    row = m.captured(2).toInt();
    return true;
}

// Gives an unassigned range when not connected. Both corners are the same cell, in the order
// column, row, column, row.
TExcelRange TWorkSheet::GetCellXY(int X, int Y) {
    if (!FConnected)
        return {};
    return {FExcelWorksheet.get(), {X, Y, X, Y}};
}

TExcelRange TWorkSheet::GetCellRC(int Row, int Col) {
    return GetCellXY(Col, Row);
}

TExcelRange TWorkSheet::GetCellA1(const QString& Aaddress) {
    int col = 0, row = 0;
    if (!ParseA1(Aaddress, col, row))
        return {};
    return GetCellXY(col, row);
}

// ---------------------------------------------------------------- TCustomExcelExport

TCustomExcelExport::TCustomExcelExport()
    : FDecimal(SystemCurrencyDecimalsIsTwo()),
      FExcelClassName(TSpreadsheetApplication::Supported() ? TSpreadsheetApplication::InstalledProgram()
                                                           : QString()) {}

TCustomExcelExport::~TCustomExcelExport() {
    // Freeing an exporter leaves the application open for the user and must not raise.
    try {
        DisConnect(false);
    } catch (...) {
    }
}

// Leading text for connection errors; it ends with a blank line, after which Connect appends the
// cause.
QString TCustomExcelExport::FailureMessage() {
    return QStringLiteral("エクセルの操作に失敗しました。\r\n開いているエクセルを終了してください。\r\n\r\n");
}

// Characters a sheet name may not hold become underscores and the name is cut to 31 characters:
// "A/B:C" becomes "A_B_C". An empty name is kept, and a new workbook's sheet then keeps its own
// name.
void TCustomExcelExport::SetSheetName(const QString& Value) {
    QString name = Value;
    for (QChar& c : name)
        if (c == u':' || c == u'\\' || c == u'?' || c == u'[' || c == u']' || c == u'/' || c == u'*')
            c = u'_';
    FSheetName = name.left(31);
}

void TCustomExcelExport::ClearEventHandler() {
    OnBeforeRecordOut = nullptr;
    OnNewSheet = nullptr;
    OnGetValue = nullptr;
    OnGetText = nullptr;
    OnEof = nullptr;
    OnNewSheetName = nullptr;
}

// Returns true or throws, never false. A standard exception from any step first undoes the partial
// connection and then leaves as an Exception with FailureMessage before the cause.
bool TCustomExcelExport::Connect() {
    try {
        // The application attached to may go away before anything is written (closed by the
        // user, or ending with its last document while it still answered the attach): attaching
        // again, once it has gone, starts one.
        for (int attempt = 1;; ++attempt) {
            try {
                ConnectSteps();
                return true;
            } catch (const ESpreadsheetGone&) {
                // Three attempts in all, and only one when a new instance is asked for. The last
                // failure goes to the outer handler.
                if (FConnectNewInstance || attempt == 3)
                    throw;
                // Without clearing this flag, a kept connection would make ConnectSteps skip the
                // attach and go on using the application that has gone.
                FApplicationConnected = false;
                ReleaseSheet();
                FExcelWorkbook.reset();
                FExcelApplication.reset();
                // Waits 300 ms after the first failure and 600 ms after the second.
                QThread::msleep(300 * attempt);
            }
        }
    } catch (const std::exception& e) {
        const QString cause = ExceptionText(e);
        try {
            // An instance started here is closed again, while an attached one stays open for the
            // user. An error in this clean-up is dropped so that the original cause is the one
            // reported.
            DisConnect(FConnectNewInstance);
        } catch (...) {
        }
        throw Exception(FailureMessage() + cause);
    }
}

// Can be run again after a failure at any point, because each step drops its old handles before
// fetching new ones.
void TCustomExcelExport::ConnectSteps() {
    // 1. The application.
    if (!(FKeepConnect && FApplicationConnected)) {
        // Cleared before the attach, so that a throw below leaves the exporter marked as not
        // connected.
        FApplicationConnected = false;
        FExcelApplication.reset();
        if (FExcelClassName.isEmpty())
            throw ESpreadsheetError(
                QStringLiteral("表計算アプリケーション (LibreOffice Calc) がインストールされていません。"));
        FExcelApplication =
            FConnectNewInstance ? TSpreadsheetApplication::StartNew() : TSpreadsheetApplication::Attach();
        FApplicationConnected = true;
    }
    // 2. The workbook and the sheet.
    ReleaseSheet();
    FExcelWorkbook.reset();
    FBookConnected = false;
    // FindBook sets FExcelWorkbook when it succeeds. An empty name, or a workbook that is not
    // open, leads to a new workbook whose first sheet is used.
    if (!FBookName.isEmpty() && FindBook()) {
        FBookConnected = true;
        AddSheet();
    } else {
        FExcelWorkbook = FExcelApplication->AddBook();
        // Set before the sheet is named: if naming throws, WorkBookDisConnect still sees a
        // connected workbook and can close it.
        FBookConnected = true;
        FExcelWorksheet = FExcelWorkbook->Sheet(1);
        if (!FSheetName.isEmpty())
            FExcelWorksheet->SetName(FSheetName);
        else
            FSheetName = FExcelWorksheet->Name();
    }
    // Remembering the real name makes the next export of this object find the same workbook, if it
    // is still open, and add a sheet there instead of making another workbook.
    FBookName = FExcelWorkbook->Name();
    // 3. Prepare the sheet.
    FExcelWorksheet->Activate();
    // The whole sheet is selected for the font size, and the selection then goes back to A1.
    FExcelWorksheet->SelectAll();
    FExcelWorksheet->SetFontSize(FFontSize);
    FExcelWorksheet->Select({1, 1, 1, 1});
    // A snapshot taken at connection time. SetCellValue searches only this area, while
    // GetTemplateCell asks for the used area anew.
    FUsedRange = FExcelWorksheet->UsedRange();
}

// Workbooks count from 1. The name must match exactly, including case, and the first match is
// kept; the handles of the others are released as the loop goes on.
bool TCustomExcelExport::FindBook() {
    const int count = FExcelApplication->BookCount();
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<TSpreadsheetBook> book = FExcelApplication->Book(i);
        if (book->Name() == FBookName) {
            FExcelWorkbook = std::move(book);
            return true;
        }
    }
    return false;
}

void TCustomExcelExport::AddSheet() {
    QString name = FSheetName;
    if (!name.isEmpty() && IsExistSheet(name)) {
        for (int i = 1; i <= 199; ++i) {
            // A 31-character name is cut to 29 for "_1" and to 27 for "_100", so the result never
            // exceeds 31.
            const QString suffix = QStringLiteral("_%1").arg(i);
            // The number must survive the spreadsheet's length limit: the name is cut before it.
            const QString candidate = FSheetName.left(31 - suffix.size()) + suffix;
            if (!IsExistSheet(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    // With every numbered name taken the requested one is still in use and the sheet cannot be
    // named: that fails the connection.
    FExcelWorksheet = FExcelWorkbook->AddSheetAfterLast(name);
}

// Only disconnects FWorkSheet and does not destroy it, so pointers from GetWorksheet stay valid
// but give unassigned ranges until the next connection.
void TCustomExcelExport::ReleaseSheet() {
    if (FWorkSheet)
        FWorkSheet->DisConnect();
    FExcelWorksheet.reset();
}

// With FKeepConnect the connection outlives the call, on success and on failure, until DisConnect
// or the destructor.
void TCustomExcelExport::ExportExecute() {
    if (!Connect())
        return;
    try {
        DoExportExecute();
    } catch (...) {
        if (!FKeepConnect) {
            // A second error while letting go must not replace the one from the export, which is
            // rethrown below.
            try {
                DisConnect(false);
            } catch (...) {
            }
        }
        throw;
    }
    if (!FKeepConnect)
        DisConnect(false);
}

void TCustomExcelExport::WorkBookDisConnect(bool inClose) {
    if (!FApplicationConnected || !FBookConnected)
        return;
    // The sheet goes first, then the hook runs while the workbook is still held, and only then is
    // the workbook closed or released.
    ReleaseSheet();
    DoBeforeWorkBookDisConnect();
    if (inClose && FExcelWorkbook) {
        try {
            FExcelWorkbook->Close(false);
        } catch (...) {
        }
    }
    FExcelWorkbook.reset();
    FBookConnected = false;
}

// Every step is tried even when an earlier one fails. The first exception is kept and rethrown at
// the end, so the exporter is fully disconnected even when this throws.
void TCustomExcelExport::DisConnect(bool inClose) {
    std::exception_ptr failure;
    try {
        // Pending rows go out before the sheet is let go.
        if (FExcelWorksheet)
            FExcelWorksheet->Flush();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        WorkBookDisConnect(inClose);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // WorkBookDisConnect may have returned early or thrown, so the handles are dropped here in any
    // case.
    FExcelWorksheet.reset();
    FExcelWorkbook.reset();
    FBookConnected = false;
    if (FExcelApplication) {
        try {
            if (inClose) {
                // Quits only an instance this exporter started; the user's own stays.
                FExcelApplication->Quit();
            } else {
                // The exporters switch screen updating off while writing; it must be on again
                // before the application is left to the user.
                FExcelApplication->SetScreenUpdating(true);
                FExcelApplication->SetVisible(true);
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            // When Quit itself failed it is tried once more, so that a started instance is less
            // likely to be left running.
            if (inClose) {
                try {
                    FExcelApplication->Quit();
                } catch (...) {
                }
            }
        }
    }
    FExcelApplication.reset();
    FApplicationConnected = false;
    if (failure)
        std::rethrow_exception(failure);
}

bool TCustomExcelExport::IsExistSheet(const QString& inSheetName) {
    return FExcelWorkbook && FExcelWorkbook->SheetByName(inSheetName) != nullptr;
}

// With inLeftMatch every sheet whose name begins with the given text is deleted, otherwise only
// the one with exactly that name.
void TCustomExcelExport::DeleteSheet(const QString& inSheetName, bool inLeftMatch) {
    if (!FExcelWorkbook || !FExcelApplication)
        return;
    FExcelApplication->SetDisplayAlerts(false);
    // Switches the alerts on again on every way out, including an exception from a deletion. A
    // destructor must not throw, so its own errors are swallowed.
    struct TAlertsBack {
        TSpreadsheetApplication* App;
        ~TAlertsBack() {
            try {
                App->SetDisplayAlerts(true);
            } catch (...) {
            }
        }
    } back{FExcelApplication.get()};
    // Runs from the last sheet down because a deletion renumbers the sheets after it; counting up
    // would skip the one that moves into the gap.
    for (int i = FExcelWorkbook->SheetCount(); i >= 1; --i) {
        const QString name = FExcelWorkbook->Sheet(i)->Name();
        if (inLeftMatch ? name.startsWith(inSheetName) : name == inSheetName) {
            if (FExcelWorksheet && name == FSheetName)
                ReleaseSheet();
            FExcelWorkbook->DeleteSheet(name);
        }
    }
}

// The reverse of ParseA1's letters. For 28 the first turn gives B (27 % 26 = 1) and leaves 1, the
// second puts A in front: "AB". Zero or less gives an empty name.
QString ExcelColumnName(int col) {
    QString name;
    while (col > 0) {
        const int d = (col - 1) % 26;
        name.prepend(QChar(u'A' + d));
        col = (col - 1) / 26;
    }
    return name;
}

// Column 28, row 5 gives "$AB$5". The empty result for a position outside the sheet also serves
// GetCellXY as its range check.
QString TCustomExcelExport::CellAddress(int X, int Y) const {
    if (!FExcelApplication || X < 1 || Y < 1 || X > TSpreadsheetSheet::MaxColumns ||
        Y > TSpreadsheetSheet::MaxRows)
        return QString();
    return QStringLiteral("$%1$%2").arg(ExcelColumnName(X)).arg(Y);
}

// The corners may come in any order. An unknown border index, or no sheet, draws nothing.
void TCustomExcelExport::DrawLine(int inX1, int inY1, int inX2, int inY2, TBorderWeight inWeight,
                                  int inBorderIndex) {
    TSheetEdge edge;
    if (!FExcelWorksheet || !EdgeOf(inBorderIndex, edge))
        return;
    FExcelWorksheet->SetBorder({qMin(inX1, inX2), qMin(inY1, inY2), qMax(inX1, inX2), qMax(inY1, inY2)}, edge,
                               LineWeightOf(inWeight), Black);
}

void TCustomExcelExport::SetMerge(int inX1, int inY1, int inX2, int inY2) {
    if (FExcelWorksheet)
        FExcelWorksheet->Merge({qMin(inX1, inX2), qMin(inY1, inY2), qMax(inX1, inX2), qMax(inY1, inY2)});
}

// The range holds a plain pointer to the current sheet and is valid only until that sheet is
// released.
TExcelRange TCustomExcelExport::GetCellXY(int X, int Y) {
    if (!FExcelWorksheet || CellAddress(X, Y).isEmpty())
        return {};
    return {FExcelWorksheet.get(), {X, Y, X, Y}};
}

TExcelRange TCustomExcelExport::GetCellRC(int Row, int Col) {
    return GetCellXY(Col, Row);
}

TExcelRange TCustomExcelExport::GetCellA1(const QString& Aaddress) {
    int col = 0, row = 0;
    if (!ParseA1(Aaddress, col, row))
        return {};
    return GetCellXY(col, row);
}

// Finds the first cell, row by row, whose whole text is "$" and the name, ignoring case. The
// result is unassigned when there is none.
TExcelRange TCustomExcelExport::GetTemplateCell(const QString& inName) {
    if (!FExcelWorksheet)
        return {};
    const TSheetRect used = FExcelWorksheet->UsedRange();
    const QString wanted = QStringLiteral("$") + inName;
    for (int r = used.Row1; r <= used.Row2; ++r) {
        // The row starts at the first used column, so index i stands for column Col1 + i: with
        // Col1 = 3, index 2 is column 5.
        const TSheetRow row = FExcelWorksheet->Row(r, used.Col1, used.Col2 - used.Col1 + 1);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].Kind == TSheetValue::TKind::svText &&
                row[i].Text.compare(wanted, Qt::CaseInsensitive) == 0)
                return {FExcelWorksheet.get(), {used.Col1 + int(i), r, used.Col1 + int(i), r}};
    }
    return {};
}

// A missing placeholder raises an exception here, whereas SetCellValue then simply writes nothing.
TSheetValue TCustomExcelExport::GetCellValue(const QString& Name) {
    const TExcelRange cell = GetTemplateCell(Name);
    if (!cell.Assigned())
        throw Exception(QStringLiteral("$") + Name + QStringLiteral("が見つかりません。"));
    return cell.Sheet->Row(cell.Rect.Row1, cell.Rect.Col1, 1).front();
}

// Replaces every cell that holds the placeholder, with case respected. The value overwrites the
// placeholder text, so a later call with the same name normally finds nothing.
void TCustomExcelExport::SetCellValue(const QString& Name, const TSheetValue& Value) {
    if (!FExcelWorksheet || FUsedRange.Row2 < FUsedRange.Row1)
        return;
    const QString wanted = QStringLiteral("$") + Name;
    for (int r = FUsedRange.Row1; r <= FUsedRange.Row2; ++r) {
        const TSheetRow row = FExcelWorksheet->Row(r, FUsedRange.Col1, FUsedRange.Col2 - FUsedRange.Col1 + 1);
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].Kind == TSheetValue::TKind::svText && row[i].Text == wanted)
                FExcelWorksheet->SetCell(r, FUsedRange.Col1 + int(i), Value);
    }
}

// One TWorkSheet, owned by the exporter, serves all names: a second call points the object
// returned earlier at the new sheet. The result is never null, but for an unknown name it is
// disconnected.
TWorkSheet* TCustomExcelExport::GetWorksheet(const QString& Name) {
    if (!FWorkSheet)
        FWorkSheet = std::make_unique<TWorkSheet>(this);
    FWorkSheet->ConnectTo(Name);
    return FWorkSheet.get();
}

void TCustomExcelExport::DrawTableFrame(int inTop, int inRowCount, int inColCount) {
    if (inColCount < 1)
        return;
    // With the header in row 2 and 10 records the table ends in row 12; with no records it is the
    // header row alone.
    const int bottom = inTop + inRowCount; // the header row plus inRowCount data rows
    const TSheetRect table{1, inTop, inColCount, bottom};
    FExcelWorksheet->SetInteriorColour({1, inTop, inColCount, inTop}, HeaderColour);
    // The order matters: hairlines go everywhere first, then the thin outline and the thin line
    // under the header replace them where they meet.
    for (TSheetEdge e : {TSheetEdge::seLeft, TSheetEdge::seTop, TSheetEdge::seBottom, TSheetEdge::seRight,
                         TSheetEdge::seInsideVertical, TSheetEdge::seInsideHorizontal})
        FExcelWorksheet->SetBorder(table, e, TSheetLineWeight::lwHairline, Black);
    for (TSheetEdge e : {TSheetEdge::seLeft, TSheetEdge::seTop, TSheetEdge::seRight, TSheetEdge::seBottom})
        FExcelWorksheet->SetBorder(table, e, TSheetLineWeight::lwThin, Black);
    FExcelWorksheet->SetBorder({1, inTop, inColCount, inTop}, TSheetEdge::seBottom, TSheetLineWeight::lwThin,
                               Black);
    FExcelWorksheet->AutoFitColumns(1, inColCount);
    FExcelWorksheet->Select({1, 1, inColCount, bottom});
}

void TCustomExcelExport::ShowPlainMessage(const QString& text) {
    DialogService().MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0,
                               QString(), nullptr);
}

// An empty result (no field) tells the callers to leave the column's format alone. Negative
// numbers show in red, and "@" marks a text column, so that digits such as 007 keep their zeros.
QString ExcelColumnFormat(const TField* field, bool decimal) {
    if (!field)
        return QString();
    if (IsNumericFieldType(field->DataType()))
        return decimal ? QStringLiteral("#,##0.00;[赤]-#,##0.00") : QStringLiteral("#,##0;[赤]-#,##0");
    if (IsDateTimeFieldType(field->DataType()))
        return QStringLiteral("yyyy/mm/dd hh:mm:ss");
    return QStringLiteral("@");
}

// ---------------------------------------------------------------- TcxGridExcelExport

void TcxGridExcelExport::DoExportExecute() {
    // Reset before the early return, so that a run without a grid does not report the previous
    // run's count.
    FRecordCount = 0;
    if (!FColumns || !FController)
        return;
    // The number of title rows, which shifts everything below: the header is in row t + 1 and the
    // first record in row t + 2.
    const int t = FDrawTitle ? 1 : 0;
    if (FDrawTitle) {
        FExcelWorksheet->SetCell(1, 1, TSheetValue::FromText(FSheetName));
        FExcelWorksheet->SetBold({1, 1, 1, 1}, true);
    }
    TExcelWaitCursor wait;
    ExportGrid(t);
}

void TcxGridExcelExport::ExportGrid(int t) {
    const TGridExportSource source(*FColumns, *FController);
    const std::vector<TExportColumn>& columns = source.Columns();
    if (columns.empty())
        return;
    // A grid that is too wide gets a message and neither header nor records.
    if (int(columns.size()) > MaxColumns) {
        DialogService().MessageDlg(
            QStringLiteral("フィールド数: %1 \r256以下にしてください。").arg(columns.size()),
            TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK}, 0, QString(), nullptr);
        return;
    }
    QStringList cutCells;
    try {
        FExcelApplication->SetScreenUpdating(false);
        FExcelWorksheet->Activate();
        // Row t + 2 is the first that scrolls, so the title and header stay in view; starting at
        // column 1 freezes no column.
        FExcelWorksheet->FreezePanes(1, t + 2);
        TSheetRow header;
        for (size_t c = 0; c < columns.size(); ++c) {
            header.push_back(TSheetValue::FromText(columns[c].Caption.left(TSpreadsheetSheet::MaxCellText)));
            const QString format = ExcelColumnFormat(columns[c].Field, FDecimal);
            if (!format.isEmpty())
                FExcelWorksheet->SetColumnNumberFormat(int(c) + 1, format);
        }
        FExcelWorksheet->SetRow(t + 1, 1, header);
        {
            // The scope ends with the rows, so the date settings apply to the cell texts only and
            // not to the framing.
            TStartupDateFormatScope dates(FUseText);
            WriteRows(source, t, cutCells);
        }
        // The rows must be in the sheet before the columns are fitted to them. Both flushes are
        // inside the try, so their failures are shown as well.
        FExcelWorksheet->Flush();
        DrawTableFrame(t + 1, int(FRecordCount), int(columns.size()));
        FExcelWorksheet->Flush();
    } catch (const std::exception& e) {
        // The frame is skipped after an error, but rows already set stay and the record count
        // covers them.
        ShowPlainMessage(ExceptionText(e));
    }
    if (OnProgress)
        OnProgress(FRecordCount);
    if (!cutCells.isEmpty()) {
        // Names ten cells at most: with 13 cut cells the message lists ten and adds that there are
        // 3 more.
        QString names = cutCells.mid(0, 10).join(QStringLiteral(", "));
        if (cutCells.size() > 10)
            names += QStringLiteral(" ほか %1 セル").arg(cutCells.size() - 10);
        ShowPlainMessage(
            QStringLiteral("セル %1 の文字列は %2 文字を超えるため、先頭の %2 文字までを出力しました。")
                .arg(names)
                .arg(TSpreadsheetSheet::MaxCellText));
    }
}

void TcxGridExcelExport::WriteRows(const TGridExportSource& source, int t, QStringList& cutCells) {
    const std::vector<TExportColumn>& columns = source.Columns();
    const int firstRow = t + 2;
    // One buffer serves all records. Each path through the loop below assigns every cell, so
    // nothing is left over from the record before.
    TSheetRow values(columns.size());
    source.ForEachRecord([&](int modelRow, TRowId rowId) {
        const int sheetRow = firstRow + int(FRecordCount);
        // The exception ends the record loop and is shown by ExportGrid. The records before it
        // stay, and the message names the first one left out.
        if (sheetRow > TSpreadsheetSheet::MaxRows)
            throw ESpreadsheetError(
                QStringLiteral("シートの行数の上限 (%1 行) を超えるため、%2 件目以降は出力していません。")
                    .arg(TSpreadsheetSheet::MaxRows)
                    .arg(FRecordCount + 1));
        for (size_t i = 0; i < columns.size(); ++i) {
            const TExportColumn& c = columns[i];
            TSheetValue& v = values[i];
            // A null becomes an empty cell without asking for its text. A record without a valid
            // row id has no field value to read and takes the text path below.
            if (c.Field && rowId != InvalidRowId && c.Field->IsNullAt(rowId)) {
                v = TSheetValue();
                continue;
            }
            if (c.Field && rowId != InvalidRowId && IsNumericFieldType(c.Field->DataType())) {
                v = NumberValue(c.Field->ValueAt(rowId), c.Field->AsStringAt(rowId));
            } else if (c.Field && rowId != InvalidRowId && IsDateTimeFieldType(c.Field->DataType())) {
                v = DateValue(c.Field, rowId, source.CellText(c, modelRow, rowId));
            } else {
                const QString text = source.CellText(c, modelRow, rowId);
                v = text.isEmpty() ? TSheetValue() : TSheetValue::FromText(text);
            }
            if (v.Kind == TSheetValue::TKind::svText && v.Text.size() > TSpreadsheetSheet::MaxCellText) {
                // The spreadsheet refuses longer texts; the rest of the export goes on.
                qsizetype cut = TSpreadsheetSheet::MaxCellText;
                // A cut between the two halves of a surrogate pair would leave a broken character,
                // so the whole pair is dropped.
                if (v.Text.at(cut - 1).isHighSurrogate())
                    --cut;
                v.Text.truncate(cut);
                cutCells << ExcelColumnName(int(i) + 1) + QString::number(sheetRow);
            }
        }
        FExcelWorksheet->SetRow(sheetRow, 1, values);
        ++FRecordCount;
        // True at every 16384th record. The count is raised just before, so it is never zero here.
        if (OnProgress && (FRecordCount & 0x3FFF) == 0)
            OnProgress(FRecordCount);
    });
}

// ---------------------------------------------------------------- TGridExcelCompareExport

void TGridExcelCompareExport::DoExportExecute() {
    if (!FGrid)
        return;
    const int F = FGrid->FixedRows(), G = FGrid->FixedCols(), R = FGrid->RowCount(), C = FGrid->ColCount();
    try {
        FExcelApplication->SetScreenUpdating(false);
        FExcelWorksheet->Activate();
        // The fixed columns and rows stay in view: with one of each, scrolling starts at B2.
        FExcelWorksheet->FreezePanes(G + 1, F + 1);
        if (F > 0 && C > 0)
            FExcelWorksheet->SetBorder({1, F, C, F}, TSheetEdge::seBottom, TSheetLineWeight::lwThin, Black);
        if (G > 0 && R > 0)
            FExcelWorksheet->SetBorder({G, 1, G, R}, TSheetEdge::seRight, TSheetLineWeight::lwThin, Black);
        std::vector<bool> numeric(size_t(qMax(C, 0)), false);
        for (size_t i = 0; i < FDataFields.size(); ++i) {
            const QString format = ExcelColumnFormat(FDataFields[i], FDecimal);
            // Data field i belongs to grid column i + 1, counted from 0, which is sheet column i +
            // 2, counted from 1. The first field thus formats column B.
            if (!format.isEmpty())
                FExcelWorksheet->SetColumnNumberFormat(int(i) + 2, format);
            // The bound keeps the index inside numeric when there are more fields than grid
            // columns.
            if (FDataFields[i] && IsNumericFieldType(FDataFields[i]->DataType()) && int(i) + 1 < C)
                numeric[i + 1] = true;
        }
        for (int r = 0; r < R; ++r) {
            TSheetRow row;
            row.reserve(size_t(C));
            for (int c = 0; c < C; ++c) {
                QString text = FGrid->Cells(c, r).left(TSpreadsheetSheet::MaxCellText);
                double d = 0;
                QString normal;
                // Numbers of a numeric column are written as numbers, as the sheet would read them.
                if (r >= F && numeric[size_t(c)] && DataConvert::TryNormaliseDecimal(text, normal) &&
                    DataConvert::TryExactReal(normal.toStdString(), d))
                    row.push_back(TSheetValue::FromNumber(d));
                else
                    row.push_back(text.isEmpty() ? TSheetValue() : TSheetValue::FromText(text));
            }
            if (C > 0)
                FExcelWorksheet->SetRow(r + 1, 1, row);
        }
        FExcelWorksheet->Flush();
        if (FRefGrid) {
            for (int r = 0; r < R; ++r) {
                for (int c = 0; c < C; ++c) {
                    // Columns are chosen by their text in row 0; an empty FTargetField compares
                    // them all.
                    if (!FTargetField.isEmpty() && !FTargetField.contains(FGrid->Cells(c, 0)))
                        continue;
                    // Cells beyond the reference grid count as different, and the test also keeps
                    // Cells from being asked outside it. The comparison is of text, so "1.0" and
                    // "1.00" differ. Cells that only the reference grid has are not marked.
                    const bool outside = r >= FRefGrid->RowCount() || c >= FRefGrid->ColCount();
                    if (outside || FGrid->Cells(c, r) != FRefGrid->Cells(c, r))
                        FExcelWorksheet->SetInteriorColour({c + 1, r + 1, c + 1, r + 1}, DifferenceColour);
                }
            }
        }
        if (C > 0)
            FExcelWorksheet->AutoFitColumns(1, C);
    } catch (const std::exception& e) {
        ShowPlainMessage(ExceptionText(e));
    }
}
