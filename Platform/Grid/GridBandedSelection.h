#pragma once
// The selection of a banded view, apart from the widget: rows as a set of intervals (selecting all
// of a million rows is one interval, not a million entries), an anchor for Shift ranges, and in
// cell-rectangle mode the selected columns in the order they were selected.
//
// Contract:
// - Rows are the view's rows (the data controller's order). Intervals are kept sorted, disjoint
//   and not touching; every operation keeps them so.
// - SelectRange(anchor, row) without keep replaces the selection by the rows between the two,
//   both included; with keep it adds them. ShiftTo extends from the anchor: the rows the last
//   Shift range added are replaced by the new range, what was selected before (Ctrl) stays.
// - Columns (cell mode only) are column indexes of the view's column set; a rectangle contributes
//   its columns left to right in display order, columns added with Ctrl follow in click order;
//   a column is listed once.
// - RowsChanged(count) after the view's rows were re-read drops rows at or past count.
#include <cstdint>
#include <vector>

class TGridBandedSelection {
public:
    struct TInterval {
        int First;
        int Last; // included
    };

    void Clear();
    bool Empty() const { return FRows.empty(); }
    bool IsSelected(int row) const;
    // Rows selected, counted over the intervals (no per-row cost).
    int64_t Count() const;
    const std::vector<TInterval>& Intervals() const { return FRows; }
    // The selected rows in ascending order (what copying walks); limit caps the list.
    std::vector<int> Rows(int64_t limit = INT64_MAX) const;

    void SelectRow(int row) { Add(row, row); }
    void DeselectRow(int row) { Remove(row, row); }
    void ToggleRow(int row);
    void Add(int first, int last);
    void Remove(int first, int last);
    void SelectAll(int rowCount);

    int Anchor() const { return FAnchor; }
    void SetAnchor(int row) {
        FAnchor = row;
        FShiftFirst = FShiftLast = -1;
    }
    void SelectRange(int anchor, int row, bool keep);
    // Extends from the anchor to row, replacing the rows the previous ShiftTo added.
    void ShiftTo(int row);

    // ---- cell mode
    const std::vector<int>& Columns() const { return FColumns; }
    bool IsColumnSelected(int column) const;
    void SetColumns(std::vector<int> columns);
    void AddColumn(int column);
    void ClearColumns() { FColumns.clear(); }
    bool IsCellSelected(int row, int column) const { return IsSelected(row) && IsColumnSelected(column); }

    void RowsChanged(int rowCount);

private:
    std::vector<TInterval> FRows;
    std::vector<int> FColumns;
    int FAnchor = -1;
    int FShiftFirst = -1, FShiftLast = -1;
};
