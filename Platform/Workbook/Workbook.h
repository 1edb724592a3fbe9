#pragma once
// Spreadsheet workbooks read into memory: .xlsx (Office Open XML) and .xls (BIFF5 and BIFF8 in a
// compound file).
//
// Contract:
// - LoadFromFile reads the whole workbook or nothing: on any error the workbook is left empty
//   and EWorkbookError says what was wrong (a file that is no workbook, a damaged archive, a
//   part that is missing or malformed). Outside files are untrusted: the file and each archive
//   part have size caps, the unpacked size of a part is checked against its cap while it is
//   read (so a zip bomb stops there), XML with a document type declaration is refused (no
//   entity is ever expanded), a cell reference beyond the sheet limits (16,384 columns,
//   1,048,576 rows) or a shared-string index out of range is an error.
// - Sheets keep the workbook's order, names and hidden state. Cells are addressed by column and
//   row counted from 0. A cell holds a number, a text, a boolean or an error, and the number
//   format that shows it; Text gives the text a user sees (see NumberFormat.h), and inside a
//   merged area the text of its top-left cell.
// - .xls files give the same: values, number formats (dates are numbers under a date format, in
//   the 1900 or 1904 system), merged areas, hidden sheets; see XlsReader.h. A damaged .xls file
//   (a sector chain that loops or leaves the file, a record cut short) is refused as damaged.
#include "Platform/Core/Exception.h"
#include "Platform/Workbook/MergedAreaIndex.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

ORVANTA_EXCEPTION_CLASS(EWorkbookError, Exception)

enum class TCellKind : uint8_t { ckEmpty, ckNumber, ckText, ckBoolean, ckError };

struct TCellArea {
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // inclusive, from 0
    bool Contains(int col, int row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
};

class TWorkbook;

// Caps for outside files: the file and each part unpacked from an .xlsx archive or the workbook
// stream of an .xls file (bytes), and
// what the whole workbook may hold, checked as it is read (a small file whose parts unpack to
// tens of millions of cells or strings stops at the cap, not when memory runs out): sheets,
// cells of all sheets, texts (shared strings, inline and error texts) and their characters (as
// UTF-16 bytes). Each ends the load with EWorkbookError naming the cap. Sheets are capped at
// 4,096: far more than a workbook made by hand holds, while a sheet list of a small hostile file
// (an .xls sheet entry takes a dozen bytes) cannot grow into millions of sheets, each a table of
// the file engine and a tab of its own.
//
// What a loaded workbook takes stays within twice what it holds: 24 bytes a cell, 8 bytes a row
// that holds cells, 2 bytes a text character and 64 bytes a text (its QString and heap block),
// so the default caps keep it below about 1.3 GB. That holds while it is read too: a sheet's
// cells arrive in blocks and are moved into one vector of their exact number at the end, so
// the cells never take more than twice their 24 bytes, not the three times of a vector that
// doubles as it grows.
struct TWorkbookLimits {
    qint64 MaxFileBytes = qint64(1) << 30;
    qint64 MaxPartBytes = qint64(1) << 30;
    qint64 MaxSheets = 4096;
    qint64 MaxCells = 16'000'000;
    qint64 MaxTexts = 4'000'000;
    qint64 MaxTextBytes = qint64(256) << 20;
};

class TWorksheet {
public:
    const QString& Name() const { return FName; }
    bool Hidden() const { return FHidden; }
    // The last row and column that hold a cell; -1 for an empty sheet.
    int LastRow() const { return FLastRow; }
    int LastColumn() const { return FLastColumn; }
    // The first row and column that hold a cell (the top left of the used range); -1 when empty.
    int FirstRow() const { return FFirstRow; }
    int FirstColumn() const { return FFirstColumn; }
    const std::vector<TCellArea>& MergedAreas() const { return FMerged; }

    TCellKind Kind(int col, int row) const;
    // The number of a number cell (dates are serial numbers); 0 for others.
    double Number(int col, int row) const;
    // The value as text without its number format: a text cell's text, "TRUE"/"FALSE", an error
    // code ("#N/A"), a number in General form; empty for an empty cell.
    QString RawText(int col, int row) const;
    // The number format code of the cell ("General" when none).
    QString FormatCode(int col, int row) const;
    // The text the cell shows; inside a merged area that of the area's top-left cell; empty when
    // the address lies outside the sheet or no cell is there.
    QString Text(int col, int row) const;
    // The same without following merged areas.
    QString OwnText(int col, int row) const;
    // The merged area holding the cell (the first in the sheet's order), or null; through an
    // index, so asking cell by cell costs O(log^2 n) per cell, not a look through every area.
    const TCellArea* MergedAreaAt(int col, int row) const;
    // The indexes into MergedAreas() of the areas meeting the cells [c0..c1] x [r0..r1], each
    // once, in the sheet's order.
    std::vector<int> MergedAreasMeeting(int c0, int r0, int c1, int r1) const;
    // The columns from firstCol to lastCol that hold a cell in the row, in order, appended to
    // out: reading a sparse sheet costs its cells, not its rectangle.
    void RowColumns(int row, int firstCol, int lastCol, std::vector<int>& out) const;
    // The first row from row on that holds a cell; -1 when none does.
    int NextRowWithCells(int row) const;
    // The last row holding a cell in the columns from firstCol to lastCol; -1 when none does.
    int LastRowIn(int firstCol, int lastCol) const;

private:
    friend class TWorkbook;

    friend struct TWorkbookBuilder;
    struct TCell { // 24 bytes: a million cells take 24 MB
        int32_t Row;
        uint16_t Col;
        TCellKind Kind;
        bool BoolValue;
        uint32_t Format;   // index into the workbook's format codes
        int32_t TextIndex; // into the workbook's strings (text and error cells)
        double Number;
    };
    const TCell* Find(int col, int row) const;
    // The cells of the row, as indexes into FCells; false when the row holds none.
    bool RowCells(int row, size_t& first, size_t& last) const;

    const TWorkbook* FBook = nullptr;
    QString FName;
    bool FHidden = false;
    int FLastRow = -1, FLastColumn = -1;
    int FFirstRow = -1, FFirstColumn = -1;
    std::vector<TCell> FCells;       // sorted by row, then column
    std::vector<int32_t> FRows;      // the rows that hold cells, in order
    std::vector<uint32_t> FRowStart; // index of each of those rows' first cell; the cell count at the end
    std::vector<TCellArea> FMerged;
    TMergedAreaIndex FMergeIndex; // over FMerged
};

class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    // By the file's first bytes (a zip archive or a BIFF compound file), not by its extension.
    void LoadFromFile(const QString& fileName, const TWorkbookLimits& limits = {});
    // An .xlsx archive held in memory.
    void LoadXlsx(const QByteArray& bytes, const TWorkbookLimits& limits = {});
    // An .xls compound file held in memory.
    void LoadXls(const QByteArray& bytes, const TWorkbookLimits& limits = {});
    void Clear();

    const QString& FileName() const { return FFileName; }
    int SheetCount() const { return int(FSheets.size()); }
    const TWorksheet& Sheet(int index) const { return *FSheets.at(size_t(index)); }
    QStringList SheetNames() const;
    // The index of the sheet of that name (exact comparison), -1 when none.
    int IndexOfSheet(const QString& name) const;
    bool Date1904() const { return FDate1904; }

private:
    friend class TWorksheet;
    friend struct TWorkbookBuilder;
    QString FFileName;
    bool FDate1904 = false;
    std::vector<std::unique_ptr<TWorksheet>> FSheets;
    std::vector<QString> FStrings; // shared, inline and error texts
    std::vector<QString> FFormats; // number format codes by index; 0 is General
};
