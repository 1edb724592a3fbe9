// Workbooks arrive from outside. Any archive must load or be refused with EWorkbookError; what
// loads must answer every cell it reports, and merged areas within the sheet.
#include "Platform/Workbook/Workbook.h"
#include "fuzz/WorkbookSheetChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TWorkbook book;
    TWorkbookLimits limits;
    limits.MaxPartBytes = 4 << 20; // keeps every run small; the caps themselves are what is tested
    limits.MaxCells = 100000;
    limits.MaxTexts = 50000;
    limits.MaxTextBytes = 1 << 20;
    try {
        book.LoadXlsx(bytes, limits);
    } catch (const EWorkbookError&) {
        return 0;
    }
    for (int i = 0; i < book.SheetCount(); ++i)
        CheckLoadedSheet(book.Sheet(i));
    return 0;
}
