#pragma once
// The .xls reader: the BIFF8 (and BIFF5) workbook stream of a compound file, read into a workbook
// through a sink.
//
// Contract:
// - ReadXlsWorkbook reads the whole file's bytes. A file that is no BIFF5/BIFF8 workbook, one
//   protected by a password, or a damaged one (records cut short or running past their stream, a
//   sheet whose position holds no sheet, a text or string table that ends early, a cell beyond
//   the sheet limits, a string index out of range) raises EWorkbookError; the sink may then hold
//   part of the workbook, which the caller throws away.
// - Sheets come in the workbook's order with their names and hidden state (hidden and very hidden
//   are both hidden); chart sheets, macro sheets and modules hold no cells and are not listed.
// - Cells: NUMBER, RK and MULRK give numbers; LABEL, LABELSST and RSTRING texts; BOOLERR
//   booleans and errors; FORMULA its cached result (a number, the text of the STRING record
//   after it, a boolean, an error or an empty text). Blanks hold no value. A cell's number format
//   is its XF's: the code of the FORMAT record of that id, or else the built-in code of the id
//   (see BuiltInNumberFormat), as the .xlsx reader does. DATEMODE 1 is the 1904 date system.
//   MERGEDCELLS give the merged areas.
// - Texts: BIFF8 holds UTF-16 or its one-byte (Latin-1) form, switching between the two where a
//   text runs on into a CONTINUE record; BIFF5 holds bytes of the CODEPAGE record's code page.
// - The work stays in proportion to the stream: each record is read once, each sheet's
//   position is checked against the sheets the stream holds, counts are checked against the bytes
//   that are really there. limits.MaxPartBytes caps the workbook stream; MaxSheets (sheets listed, charts
//   too), MaxCells, MaxTexts and MaxTextBytes end the load with EWorkbookError naming the limit as soon as it
//   is passed.
#include "Platform/Workbook/Workbook.h"

#include <cstdint>

// Where the reader puts what it reads.
class TXlsSink {
public:
    virtual ~TXlsSink() = default;
    virtual void SetDate1904(bool on) = 0;
    // The index a cell uses for a number format code.
    virtual uint32_t AddFormat(const QString& code) = 0;
    // The index a cell uses for a text.
    virtual int32_t AddString(const QString& text) = 0;
    virtual void BeginSheet(const QString& name, bool hidden) = 0;
    virtual void Cell(int col, int row, TCellKind kind, double number, bool boolean, int32_t text,
                      uint32_t format) = 0;
    virtual void Merge(const TCellArea& area) = 0;
    virtual void EndSheet() = 0;
};

void ReadXlsWorkbook(const QByteArray& fileBytes, const TWorkbookLimits& limits, TXlsSink& sink);
