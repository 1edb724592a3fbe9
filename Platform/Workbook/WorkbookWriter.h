#pragma once
// .xlsx workbooks written with libxlsxwriter, for exports.
//
// Contract:
// - Sheets are added by name; a name is cleaned of the characters a workbook forbids ([ ] : * ? /
//   \ become "_", leading and trailing apostrophes are dropped, an empty name becomes "Sheet"), cut
//   to 31 characters, and made unique without regard to case by a " (2)", " (3)" ... suffix that
//   still fits in 31 characters. SheetName tells the name a sheet got.
// - Cells are addressed by sheet index, column and row from 0; addresses beyond the sheet limits
//   raise EWorkbookError. Text is written as UTF-8; numbers, booleans, date-times (as serial
//   numbers with a date format) and blanks keep their types.
// - A style is a bold flag and a number format code; equal styles share one format.
// - Save writes a temporary file and moves it over the target only when the whole workbook was
//   written (SaveFileAtomically); any failure raises EWorkbookError and leaves an old file whole.
//   A writer saves once.
#include "Platform/Core/DateUtils.h"
#include "Platform/Workbook/Workbook.h"

#include <QString>
#include <memory>

struct TCellStyle {
    bool Bold = false;
    QString NumberFormat; // empty: General
    bool operator==(const TCellStyle&) const = default;
};

class TWorkbookWriter {
public:
    explicit TWorkbookWriter(const QString& fileName);
    ~TWorkbookWriter();
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;

    int AddSheet(const QString& name);
    QString SheetName(int sheet) const;
    int SheetCount() const;

    void WriteText(int sheet, int col, int row, const QString& text, const TCellStyle& style = {});
    void WriteNumber(int sheet, int col, int row, double value, const TCellStyle& style = {});
    void WriteBoolean(int sheet, int col, int row, bool value, const TCellStyle& style = {});
    // Defaults to the format "yyyy/m/d h:mm:ss" when the style names none.
    void WriteDateTime(int sheet, int col, int row, TDateTime value, const TCellStyle& style = {});
    void WriteBlank(int sheet, int col, int row, const TCellStyle& style = {});
    // A merged area showing text in its top-left cell.
    void Merge(int sheet, const TCellArea& area, const QString& text, const TCellStyle& style = {});
    void SetColumnWidth(int sheet, int col, double characters);
    // Keeps the first rows in view while scrolling.
    void FreezeRows(int sheet, int rows);
    void HideSheet(int sheet);

    void Save();

    // The cleaned, unique sheet name for name among taken (exposed for tests and callers that
    // name sheets ahead).
    static QString CleanSheetName(const QString& name, const QStringList& taken);

private:
    struct TImpl;
    std::unique_ptr<TImpl> D;
};
