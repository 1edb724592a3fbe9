/*
 * Keeps selected rows as sorted intervals and selected columns as a plain list in selection order.
 * Row changes come down to Add, which merges, and Remove, which cuts, so both leave the intervals
 * sorted and apart, and IsSelected can search them by halves. The Shift range fields remember what
 * the last range covered, so that ShiftTo can take it back.
 */
#include "Platform/Grid/GridBandedSelection.h"

#include <algorithm>

void TGridBandedSelection::Clear() {
    FRows.clear();
    FColumns.clear();
    FShiftFirst = FShiftLast = -1;
}

bool TGridBandedSelection::IsSelected(int row) const {
    // The first interval that ends at or after the row.
    auto it = std::lower_bound(FRows.begin(), FRows.end(), row,
                               [](const TInterval& i, int r) { return i.Last < r; });
    return it != FRows.end() && it->First <= row;
}

int64_t TGridBandedSelection::Count() const {
    int64_t n = 0;
    for (const TInterval& i : FRows)
        n += int64_t(i.Last) - i.First + 1;
    return n;
}

std::vector<int> TGridBandedSelection::Rows(int64_t limit) const {
    std::vector<int> out;
    out.reserve(size_t(std::min<int64_t>(Count(), limit)));
    for (const TInterval& i : FRows)
        for (int r = i.First; r <= i.Last; ++r) {
            if (int64_t(out.size()) >= limit)
                return out;
            out.push_back(r);
        }
    return out;
}

void TGridBandedSelection::ToggleRow(int row) {
    if (IsSelected(row))
        Remove(row, row);
    else
        Add(row, row);
}

void TGridBandedSelection::Add(int first, int last) {
    if (first > last)
        std::swap(first, last);
    if (first < 0)
        first = 0;
    if (last < first)
        return;
    // Intervals that overlap or touch [first, last] merge into it.
    auto lo = std::lower_bound(FRows.begin(), FRows.end(), first,
                               [](const TInterval& i, int r) { return int64_t(i.Last) + 1 < r; });
    // The neighbour test runs in 64 bits, so a range ending at INT32_MAX does not overflow. With
    // 2-4 and 8-9 stored, adding 5-7 touches both and leaves the single interval 2-9.
    auto hi = lo;
    while (hi != FRows.end() && int64_t(hi->First) <= int64_t(last) + 1) {
        first = std::min(first, hi->First);
        last = std::max(last, hi->Last);
        ++hi;
    }
    lo = FRows.erase(lo, hi);
    FRows.insert(lo, TInterval{first, last});
}

void TGridBandedSelection::Remove(int first, int last) {
    if (first > last)
        std::swap(first, last);
    std::vector<TInterval> out;
    out.reserve(FRows.size() + 1);
    // An interval that reaches past both ends is split: removing 4-5 from 2-9 leaves 2-3 and 6-9.
    // The comparisons before each piece keep first - 1 and last + 1 within int.
    for (const TInterval& i : FRows) {
        if (i.Last < first || i.First > last) {
            out.push_back(i);
            continue;
        }
        if (i.First < first)
            out.push_back(TInterval{i.First, first - 1});
        if (i.Last > last)
            out.push_back(TInterval{last + 1, i.Last});
    }
    FRows.swap(out);
}

void TGridBandedSelection::SelectAll(int rowCount) {
    FRows.clear();
    FShiftFirst = FShiftLast = -1;
    if (rowCount > 0)
        FRows.push_back(TInterval{0, rowCount - 1});
}

void TGridBandedSelection::SelectRange(int anchor, int row, bool keep) {
    if (!keep)
        FRows.clear();
    FAnchor = anchor;
    Add(anchor, row);
    FShiftFirst = std::min(anchor, row);
    FShiftLast = std::max(anchor, row);
}

void TGridBandedSelection::ShiftTo(int row) {
    if (FAnchor < 0)
        FAnchor = row;
    // The previous Shift range goes out before the new one comes in: with the anchor at 2, moving
    // from row 5 to row 3 removes 2-5 and adds 2-3.
    if (FShiftFirst >= 0)
        Remove(FShiftFirst, FShiftLast);
    Add(FAnchor, row);
    FShiftFirst = std::min(FAnchor, row);
    FShiftLast = std::max(FAnchor, row);
}

bool TGridBandedSelection::IsColumnSelected(int column) const {
    return std::find(FColumns.begin(), FColumns.end(), column) != FColumns.end();
}

void TGridBandedSelection::SetColumns(std::vector<int> columns) {
    FColumns.clear();
    for (int c : columns)
        AddColumn(c);
}

void TGridBandedSelection::AddColumn(int column) {
    if (!IsColumnSelected(column))
        FColumns.push_back(column);
}

void TGridBandedSelection::RowsChanged(int rowCount) {
    if (rowCount <= 0) {
        FRows.clear();
    } else {
        Remove(rowCount, INT32_MAX);
    }
    // With no rows left this gives -1, the value for no anchor.
    if (FAnchor >= rowCount)
        FAnchor = rowCount - 1;
    FShiftFirst = FShiftLast = -1;
}
