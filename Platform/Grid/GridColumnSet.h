#pragma once
// TGridColumnSet: the columns and bands of one grid view, apart from any widget, so that the
// banded view, the card view, the layouts and the exports read one description.
//
// Contract:
// - Columns are kept in item order (their index here: what saved layouts, the record clipboard
//   and per-column settings address); the display order is separate: bands sorted by fixed side
//   (left, none, right) and then by Position, and the columns of each band by ColPosition, the
//   item order breaking ties. Hidden columns and columns of hidden bands are not displayed.
// - A column whose BandIndex names no band is shown in the first band of the scrolling part
//   (or the first band at all); with no band, in display order by ColPosition.
// - Every change goes through the set's operations (or Column()/Band() followed by Changed()), so
//   observers hear it: OnChanged fires once per change, or once at the outermost EndUpdate when
//   changes happened inside Begin/EndUpdate (nested).
// - Removing a band moves its columns into the first remaining band and renumbers the bands of
//   the columns after it; the last band cannot be removed (RemoveBand returns false).
#include "Platform/Grid/GridTypes.h"

#include <functional>
#include <vector>

class TGridColumnSet {
public:
    // ---- columns
    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    const TGridColumn& Column(int index) const { return FColumns.at(size_t(index)); }
    // Writable access; call Changed() after writing.
    TGridColumn& Column(int index) { return FColumns.at(size_t(index)); }
    // Appends a column; returns its index. A column without Name takes its FieldName; a column
    // without ColPosition set (-1) goes after the last column of its band.
    int AddColumn(TGridColumn column);
    void RemoveColumn(int index);
    void ClearColumns();
    // -1 when none: matching is exact.
    int IndexOfName(const QString& name) const;
    int IndexOfField(const QString& fieldName) const;

    // ---- bands
    int BandCount() const { return static_cast<int>(FBands.size()); }
    const TGridBand& Band(int index) const { return FBands.at(size_t(index)); }
    TGridBand& Band(int index) { return FBands.at(size_t(index)); }
    int AddBand(TGridBand band);
    bool RemoveBand(int index);
    // Removes every column and leaves exactly one empty band (what an unbound banded view holds).
    void Reset();
    // -1 when none.
    int IndexOfBandCaption(const QString& caption) const;
    // The first band with that fixed side, -1 when none.
    int FirstBandOfKind(TGridFixedKind kind) const;

    // ---- order
    // Bands that are shown, in display order.
    std::vector<int> DisplayBands() const;
    // Columns that are shown, in display order (the order a user reads them left to right).
    std::vector<int> DisplayColumns() const;
    // The columns of one band in display order; visibleOnly false includes hidden ones.
    std::vector<int> BandColumns(int band, bool visibleOnly = true) const;
    // Moves a column to a band and a position among that band's columns (0 = first); the other
    // columns of both bands are renumbered from 0 in their display order.
    void MoveColumn(int index, int band, int position);
    // The sorted columns, primary first (SortIndex order, item order breaking ties).
    std::vector<int> SortedColumns() const;
    // The grouped columns, outermost first.
    std::vector<int> GroupedColumns() const;
    void ClearSorting();

    // ---- changes
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    void Changed();
    std::function<void()> OnChanged;

private:
    int EffectiveBand(const TGridColumn& column) const;
    void Renumber(int band);

    std::vector<TGridColumn> FColumns;
    std::vector<TGridBand> FBands;
    int FUpdateCount = 0;
    bool FPending = false;
};
