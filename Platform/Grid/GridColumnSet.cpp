/*
 * Keeps columns and bands in two vectors and works out the display, sort and group orders on
 * request as lists of indexes. The stored columns are not reordered; a move only rewrites
 * BandIndex and ColPosition, so a column's index holds until a removal. Methods that alter the set
 * end in Changed(), which calls OnChanged at once or, inside an update, leaves the call to the
 * outermost EndUpdate.
 */
#include "Platform/Grid/GridColumnSet.h"

#include <algorithm>
#include <climits>

namespace {

// Sort key that puts left-fixed bands first, scrolling ones next and right-fixed ones last. A
// value outside the enum ranks as scrolling.
int FixedRank(TGridFixedKind kind) {
    switch (kind) {
    case TGridFixedKind::fkLeft:
        return 0;
    case TGridFixedKind::fkNone:
        return 1;
    case TGridFixedKind::fkRight:
        return 2;
    }
    return 1;
}

} // namespace

int TGridColumnSet::AddColumn(TGridColumn column) {
    if (column.Name.isEmpty())
        column.Name = column.FieldName;
    // A negative position means "append": hidden columns count too, so positions 0 and 4 give 5,
    // and an empty band gives 0.
    if (column.ColPosition < 0) {
        int band = EffectiveBand(column);
        int last = -1;
        for (const TGridColumn& c : FColumns)
            if (EffectiveBand(c) == band)
                last = std::max(last, c.ColPosition);
        column.ColPosition = last + 1;
    }
    FColumns.push_back(std::move(column));
    Changed();
    return ColumnCount() - 1;
}

// The index must be valid, as it is not checked. Later columns move down by one, so indexes held
// by callers go stale.
void TGridColumnSet::RemoveColumn(int index) {
    FColumns.erase(FColumns.begin() + index);
    Changed();
}

void TGridColumnSet::ClearColumns() {
    FColumns.clear();
    Changed();
}

int TGridColumnSet::IndexOfName(const QString& name) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)].Name == name)
            return i;
    return -1;
}

int TGridColumnSet::IndexOfField(const QString& fieldName) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)].FieldName == fieldName)
            return i;
    return -1;
}

int TGridColumnSet::AddBand(TGridBand band) {
    FBands.push_back(std::move(band));
    Changed();
    return BandCount() - 1;
}

// Refuses to remove the last band. The removed band's columns go to the band that is first
// afterwards: with bands 0, 1, 2 and index 1, columns of band 1 join band 0 and those of band 2
// become band 1. With index 0 they join the former band 1.
bool TGridColumnSet::RemoveBand(int index) {
    if (BandCount() <= 1 || index < 0 || index >= BandCount())
        return false;
    FBands.erase(FBands.begin() + index);
    int target = 0;
    for (TGridColumn& c : FColumns) {
        if (c.BandIndex == index)
            c.BandIndex = target, c.ColPosition = 1 << 20; // after the target's own columns
        else if (c.BandIndex > index)
            --c.BandIndex;
    }
    // Turns the large placeholder positions into consecutive ones. The moved columns tie on that
    // value, so they follow in index order.
    Renumber(target);
    Changed();
    return true;
}

void TGridColumnSet::Reset() {
    FColumns.clear();
    FBands.clear();
    FBands.push_back(TGridBand{});
    Changed();
}

int TGridColumnSet::IndexOfBandCaption(const QString& caption) const {
    for (int i = 0; i < BandCount(); ++i)
        if (FBands[size_t(i)].Caption == caption)
            return i;
    return -1;
}

int TGridColumnSet::FirstBandOfKind(TGridFixedKind kind) const {
    for (int i = 0; i < BandCount(); ++i)
        if (FBands[size_t(i)].Fixed == kind)
            return i;
    return -1;
}

// A BandIndex out of range falls back to the first scrolling band, or to band 0 if there is none.
// The result is -1 only when there are no bands.
int TGridColumnSet::EffectiveBand(const TGridColumn& column) const {
    if (FBands.empty())
        return -1;
    if (column.BandIndex >= 0 && column.BandIndex < BandCount())
        return column.BandIndex;
    int scrolling = FirstBandOfKind(TGridFixedKind::fkNone);
    return scrolling >= 0 ? scrolling : 0;
}

std::vector<int> TGridColumnSet::DisplayBands() const {
    std::vector<int> bands;
    for (int i = 0; i < BandCount(); ++i)
        if (FBands[size_t(i)].Visible)
            bands.push_back(i);
    // Position counts only among bands of the same fixed kind; equal positions keep index order.
    std::stable_sort(bands.begin(), bands.end(), [this](int a, int b) {
        const TGridBand& x = FBands[size_t(a)];
        const TGridBand& y = FBands[size_t(b)];
        if (FixedRank(x.Fixed) != FixedRank(y.Fixed))
            return FixedRank(x.Fixed) < FixedRank(y.Fixed);
        return x.Position < y.Position;
    });
    return bands;
}

std::vector<int> TGridColumnSet::BandColumns(int band, bool visibleOnly) const {
    std::vector<int> columns;
    for (int i = 0; i < ColumnCount(); ++i) {
        const TGridColumn& c = FColumns[size_t(i)];
        if (EffectiveBand(c) == band && (!visibleOnly || c.Visible))
            columns.push_back(i);
    }
    std::stable_sort(columns.begin(), columns.end(), [this](int a, int b) {
        return FColumns[size_t(a)].ColPosition < FColumns[size_t(b)].ColPosition;
    });
    return columns;
}

std::vector<int> TGridColumnSet::DisplayColumns() const {
    // Without bands EffectiveBand gives -1 for every column, so asking for band -1 collects them
    // all.
    if (FBands.empty())
        return BandColumns(-1);
    std::vector<int> columns;
    for (int band : DisplayBands()) {
        std::vector<int> own = BandColumns(band);
        columns.insert(columns.end(), own.begin(), own.end());
    }
    return columns;
}

// Closes gaps while keeping the order: 0, 3, 7 become 0, 1, 2. Hidden columns are numbered too, so
// they keep their place when shown again.
void TGridColumnSet::Renumber(int band) {
    std::vector<int> columns = BandColumns(band, false);
    for (size_t i = 0; i < columns.size(); ++i)
        FColumns[size_t(columns[i])].ColPosition = int(i);
}

void TGridColumnSet::MoveColumn(int index, int band, int position) {
    TGridColumn& moved = FColumns.at(size_t(index));
    // Read before BandIndex is overwritten, since the old band is needed for renumbering below.
    int from = EffectiveBand(moved);
    std::vector<int> target = BandColumns(band, false);
    target.erase(std::remove(target.begin(), target.end(), index), target.end());
    // The position counts hidden columns and applies after the moved one is taken out: in A, B, C,
    // moving A to 1 gives B, A, C.
    position = std::clamp(position, 0, int(target.size()));
    target.insert(target.begin() + position, index);
    moved.BandIndex = band;
    for (size_t i = 0; i < target.size(); ++i)
        FColumns[size_t(target[i])].ColPosition = int(i);
    if (from != band && from >= 0)
        Renumber(from);
    Changed();
}

std::vector<int> TGridColumnSet::SortedColumns() const {
    std::vector<int> columns;
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)].SortOrder != TGridSortOrder::soNone)
            columns.push_back(i);
    // SortIndex values 1, -1, 0 on columns 0, 1, 2 give the order 2, 0, 1.
    std::stable_sort(columns.begin(), columns.end(), [this](int a, int b) {
        int x = FColumns[size_t(a)].SortIndex, y = FColumns[size_t(b)].SortIndex;
        // A sorted column without a rank goes after the ranked ones.
        return (x < 0 ? INT_MAX : x) < (y < 0 ? INT_MAX : y);
    });
    return columns;
}

std::vector<int> TGridColumnSet::GroupedColumns() const {
    std::vector<int> columns;
    for (int i = 0; i < ColumnCount(); ++i)
        if (FColumns[size_t(i)].GroupIndex >= 0)
            columns.push_back(i);
    std::stable_sort(columns.begin(), columns.end(), [this](int a, int b) {
        return FColumns[size_t(a)].GroupIndex < FColumns[size_t(b)].GroupIndex;
    });
    return columns;
}

void TGridColumnSet::ClearSorting() {
    for (TGridColumn& c : FColumns)
        c.SortOrder = TGridSortOrder::soNone, c.SortIndex = -1;
    Changed();
}

void TGridColumnSet::EndUpdate() {
    // A call without an open update does nothing. FPending is cleared before OnChanged runs, so an
    // update opened and closed inside the handler does not repeat the call unless it changes
    // something.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) {
        FPending = false;
        if (OnChanged)
            OnChanged();
    }
}

void TGridColumnSet::Changed() {
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    if (OnChanged)
        OnChanged();
}
