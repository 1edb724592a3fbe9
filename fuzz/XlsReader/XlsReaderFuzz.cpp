// .xls files arrive from outside. Any compound file must load or be refused with EWorkbookError;
// what loads must answer every cell it reports (its text under its number format included), and
// merged areas within the sheet.
#include "Platform/Workbook/Workbook.h"
#include "fuzz/WorkbookSheetChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TWorkbook book;
    TWorkbookLimits limits;
    // Keep every run small; the caps themselves are what is tested.
    limits.MaxPartBytes = 4 << 20;
    limits.MaxCells = 1 << 20;
    limits.MaxTexts = 1 << 18;
    limits.MaxTextBytes = 16 << 20;
    try {
        book.LoadXls(bytes, limits);
    } catch (const EWorkbookError&) {
        return 0;
    }
    for (int i = 0; i < book.SheetCount(); ++i)
        CheckLoadedSheet(book.Sheet(i));
    return 0;
}
