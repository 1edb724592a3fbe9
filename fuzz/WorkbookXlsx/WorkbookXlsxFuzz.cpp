// Workbooks arrive from outside. Any archive must load or be refused with EWorkbookError; what
// loads must answer every cell it reports, and merged areas within the sheet.
#include "Platform/Workbook/Workbook.h"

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
    for (int i = 0; i < book.SheetCount(); ++i) {
        const TWorksheet& s = book.Sheet(i);
        if (s.LastRow() >= 1048576 || s.LastColumn() >= 16384)
            abort();
        for (int r = 0; r <= s.LastRow() && r < 64; ++r)
            for (int c = 0; c <= s.LastColumn() && c < 64; ++c)
                (void)s.Text(c, r);
        // The index answers as a look through the areas would: each area's top-left cell lies
        // in the first area holding it, and a window over the sheet meets every area in it.
        const std::vector<TCellArea>& areas = s.MergedAreas();
        for (size_t k = 0; k < areas.size() && k < 2000; ++k) {
            const TCellArea* at = s.MergedAreaAt(areas[k].Left, areas[k].Top);
            size_t first = 0;
            while (first < areas.size() && !areas[first].Contains(areas[k].Left, areas[k].Top))
                ++first;
            if (at != &areas[first])
                abort();
        }
        if (s.MergedAreasMeeting(0, 0, 16383, 1048575).size() != areas.size())
            abort();
        for (const TCellArea& a : s.MergedAreas())
            if (a.Left < 0 || a.Top < 0 || a.Right >= 16384 || a.Bottom >= 1048576)
                abort();
    }
    return 0;
}
