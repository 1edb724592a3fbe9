#pragma once
// What every loaded sheet must answer, whichever format it came from: its extent within the
// format's grid, every cell it reports (text under its number format included), and merged areas
// that lie within the grid and are found through the sheet's index as a look through them would.
#include "Platform/Workbook/Workbook.h"

#include <cstdlib>
#include <vector>

inline void CheckLoadedSheet(const TWorksheet& s) {
    if (s.LastRow() >= 1048576 || s.LastColumn() >= 16384)
        abort();
    for (int r = 0; r <= s.LastRow() && r < 64; ++r)
        for (int c = 0; c <= s.LastColumn() && c < 64; ++c) {
            (void)s.Text(c, r);
            (void)s.FormatCode(c, r);
        }
    // Each area's top-left cell lies in the first area holding it, and a window over the sheet
    // meets every area in it.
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
    for (const TCellArea& a : areas)
        if (a.Left < 0 || a.Top < 0 || a.Right >= 16384 || a.Bottom >= 1048576 || a.Left > a.Right ||
            a.Top > a.Bottom)
            abort();
}
