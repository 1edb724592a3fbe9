/*
 * Turns a dataset model into the rows a grid view shows, either passed straight through (grid
 * mode) or sorted, searched and grouped here (loaded mode). Setters and model signals only mark
 * caches stale and emit a signal; in loaded mode the next read calls Ensure(), which rebuilds the
 * stale stages in turn: order, matches, filtered rows with groups, then the flat list of view
 * rows. The vectors hold model row numbers, so a change in the model's rows makes them all stale.
 * Cell values are read from the model when asked for, and summaries are cached until rows or
 * values change.
 */
#include "Platform/Grid/GridDataController.h"

#include "Platform/Data/RowStore.h"
#include "Platform/Grid/GridSortKeys.h"

#include <algorithm>
#include <numeric>

// The caches hold model row numbers, so a layout change is handled like a reset: the same number
// may now mean another record.
TGridDataController::TGridDataController(TDataSetModel* model, QObject* parent)
    : QObject(parent), FModel(model) {
    connect(FModel, &QAbstractItemModel::modelReset, this, &TGridDataController::ModelReset);
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ModelRowsInserted(first, last); });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { ModelRowsRemoved(); });
    connect(FModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) { ModelDataChanged(tl.row(), br.row()); });
    connect(FModel, &QAbstractItemModel::layoutChanged, this, &TGridDataController::ModelReset);
    connect(FModel, &QObject::destroyed, this, [this] {
        // The model went first: nothing is read from it any more.
        disconnect(FModel, nullptr, this, nullptr);
        // From here ModelRowCount() gives 0 and RowCount() follows it. The disconnect has to come
        // first because it still needs the pointer.
        FModel = nullptr;
        Invalidate();
        emit RowsReset();
    });
}

TGridDataController::~TGridDataController() = default;

// ---------------------------------------------------------------- settings

void TGridDataController::SetGridMode(bool on) {
    if (FGridMode == on)
        return;
    FGridMode = on;
    Invalidate();
    emit RowsReset();
}

// There is no test for equal keys, so setting the same keys again sorts or requests again. Grid
// mode stores them too, and they take effect if loaded mode is switched on later.
void TGridDataController::SetSortKeys(const std::vector<TGridSortKey>& keys) {
    FSortKeys = keys;
    if (FGridMode) {
        emit SortingRequested(FSortKeys);
        return;
    }
    Invalidate();
    emit RowsReset();
}

// Only the matches and what follows from them are dropped. FValid stays as it is, so a new search
// text filters the existing order without another sort.
void TGridDataController::SetFind(const QString& text, bool filter) {
    if (text == FFindText && filter == FFindFilter)
        return;
    FFindText = text;
    FFindFilter = filter;
    FQuery.Parse(text);
    FMatchValid = false;
    InvalidateRows();
    emit RowsReset();
}

void TGridDataController::SetFindColumns(const std::vector<int>& columns) {
    if (columns == FFindColumns)
        return;
    FFindColumns = columns;
    // Without a query the columns have no effect on the rows, so they are just kept for the next
    // SetFind().
    if (FQuery.IsEmpty())
        return;
    FMatchValid = false;
    InvalidateRows();
    emit RowsReset();
}

// Group columns are the leading sort keys, so a change needs the full Invalidate() and not just
// InvalidateRows(). In grid mode they are only stored; SetGridMode(false) invalidates and so
// brings them into effect.
void TGridDataController::SetGroupColumns(const std::vector<int>& columns) {
    if (columns == FGroupColumns)
        return;
    FGroupColumns = columns;
    if (FGridMode)
        return;
    Invalidate();
    emit RowsReset();
}

// ---------------------------------------------------------------- model changes

void TGridDataController::ModelReset() {
    Invalidate();
    emit RowsReset();
}

// The model has already grown when this runs. If 3 rows join 10 at the end, first is 10, last is
// 12 and rowCount() is 13, so RowsAppended(10, 3) goes out. An insertion further up shifts later
// rows and needs a reset.
void TGridDataController::ModelRowsInserted(int first, int last) {
    Invalidate();
    if (FGridMode && FModel && last == FModel->rowCount() - 1)
        emit RowsAppended(first, last - first + 1);
    else
        emit RowsReset();
}

void TGridDataController::ModelRowsRemoved() {
    Invalidate();
    emit RowsReset();
}

// Summaries depend on cell values and go at once, while the order, the find matches and the groups
// stay as built.
void TGridDataController::ModelDataChanged(int firstRow, int lastRow) {
    FSummaries.clear();
    if (FGridMode) {
        emit RowsChanged(firstRow, lastRow);
        return;
    }
    // The order is kept (a row does not jump away under the user's hands); its cells are told.
    if (!FValid) {
        // With no order built there are no view rows to name, and asking RowOfModelRow() would
        // force a whole sort inside the signal.
        emit RowsReset();
        return;
    }
    // Neighbouring model rows can lie far apart in the view, so each is told by itself. With the
    // order {2, 0, 1}, a change of model rows 0 to 1 is sent as view rows 1 and 2. Rows filtered
    // out or inside a collapsed group give -1 and are skipped.
    for (int m = firstRow; m <= lastRow; ++m) {
        int r = RowOfModelRow(m);
        if (r >= 0)
            emit RowsChanged(r, r);
    }
}

void TGridDataController::Invalidate() {
    FValid = false;
    FMatchValid = false;
    FKeys.reset();
    InvalidateRows();
}

// Summaries must go together with the rows: their keys contain group indexes, which BuildGroups()
// hands out anew.
void TGridDataController::InvalidateRows() {
    FRowsValid = false;
    FFlatValid = false;
    FViewOfModelValid = false;
    FSummaries.clear();
}

// ---------------------------------------------------------------- building the rows

int TGridDataController::ModelRowCount() const {
    return FModel ? FModel->rowCount() : 0;
}

// Builds the key list that makes each group a contiguous run. Grouping by column 3 with sort keys
// 1 ascending and 3 descending gives 3 descending, then 1 ascending. Columns outside the model are
// left out.
std::vector<TGridSortKey> TGridDataController::EffectiveKeys() const {
    std::vector<TGridSortKey> keys;
    const int columns = FModel ? FModel->columnCount() : 0;
    auto valid = [columns](int c) { return c >= 0 && c < columns; };
    for (int g : FGroupColumns) {
        if (!valid(g))
            continue;
        TGridSortKey k{g, false};
        for (const TGridSortKey& s : FSortKeys)
            if (s.Column == g) {
                k.Descending = s.Descending;
                break;
            }
        keys.push_back(k);
    }
    for (const TGridSortKey& s : FSortKeys) {
        if (!valid(s.Column))
            continue;
        // A column that already orders the rows cannot break a tie further down, so its later keys
        // are dropped.
        bool dup = std::any_of(keys.begin(), keys.end(),
                               [&s](const TGridSortKey& k) { return k.Column == s.Column; });
        if (!dup)
            keys.push_back(s);
    }
    return keys;
}

// Brings the caches up to date, each stage marking the next one stale. Loaded-mode code must call
// this before it reads the vectors; it is const because they are mutable caches. In grid mode or
// without a model it does nothing.
void TGridDataController::Ensure() const {
    if (FGridMode || !FModel)
        return;
    if (!FValid) {
        const int n = ModelRowCount();
        // The sort starts from the model's own order, which is what lets a stable sort leave equal
        // keys in that order.
        FOrder.resize(size_t(n));
        std::iota(FOrder.begin(), FOrder.end(), 0);
        FKeys = std::make_unique<TGridSortKeys>(*FModel, EffectiveKeys());
        FKeys->Sort(FOrder);
        // The record being inserted has no values to sort by yet: it stays after the sorted rows,
        // where the user typing it expects it.
        if (const int inserting = FModel->InsertingRow(); inserting >= 0 && FKeys->Count() > 0) {
            // The rotation moves one element to the end and keeps the rest in sequence: with row 7
            // being inserted, {4, 7, 2, 5} becomes {4, 2, 5, 7}.
            auto it = std::find(FOrder.begin(), FOrder.end(), inserting);
            if (it != FOrder.end())
                std::rotate(it, it + 1, FOrder.end());
        }
        // The keys are kept only while grouping needs them to find where groups end.
        if (FGroupColumns.empty())
            FKeys.reset();
        FValid = true;
        FRowsValid = false;
    }
    if (!FMatchValid) {
        // An empty FMatch means that there is no find, and Rows() then returns FOrder.
        FMatch.clear();
        if (!FQuery.IsEmpty()) {
            const int n = ModelRowCount();
            FMatch.resize(size_t(n));
            // The plan is made once for the whole pass, so the field checks are not repeated for
            // each row.
            const std::vector<TFindColumn> plan = FindPlan();
            for (int m = 0; m < n; ++m)
                FMatch[size_t(m)] = RowMatches(m, plan) ? 1 : 0;
        }
        FMatchValid = true;
        FRowsValid = false;
    }
    if (!FRowsValid) {
        // This test has to agree with the one in Rows(): whenever that picks FOrder, FRows is
        // unused and stays empty.
        if (FMatch.empty() || !FFindFilter) {
            FRows.clear(); // the order itself (Rows())
        } else {
            FRows.clear();
            // FMatch is indexed by model row, not by position. The order {2, 0, 1} with matches
            // {1, 0, 1} leaves {2, 0}.
            for (int32_t m : FOrder)
                if (FMatch[size_t(m)])
                    FRows.push_back(m);
        }
        // Groups store positions in Rows(), so the filtered rows must be final before this call.
        BuildGroups();
        FRowsValid = true;
        FFlatValid = false;
        FViewOfModelValid = false;
        FSummaries.clear();
    }
    // The flat list is a stage of its own so that expanding or collapsing a group rebuilds this
    // list alone.
    if (!FFlatValid) {
        BuildFlat();
        FFlatValid = true;
        FViewOfModelValid = false;
    }
}

std::vector<TGridDataController::TFindColumn> TGridDataController::FindPlan() const {
    std::vector<TFindColumn> plan;
    if (!FModel)
        return plan;
    std::vector<int> columns = FFindColumns;
    if (columns.empty())
        for (int c = 0; c < FModel->columnCount(); ++c)
            columns.push_back(c);
    for (int c : columns) {
        // A null Store means that the text is asked from the model, the slower way that works for
        // every column.
        TFindColumn fc{c, nullptr};
        // A plain text field shows its stored text as it is: read straight from the store.
        if (const TField* f = FModel->FieldAt(c)) {
            const TColumnStore* store = f->StoredColumn();
            if (store && store->Kind() == TStorageKind::skText && !f->OnGetText && !f->TrimDisplay() &&
                (f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftWideString))
                fc.Store = store;
        }
        plan.push_back(fc);
    }
    return plan;
}

// Tests one model row against the query. The current record in dsEdit state, and a row without a
// valid id, are read through the model even where a store is available, so the search sees the
// text the model gives for them.
bool TGridDataController::RowMatches(int modelRow, const std::vector<TFindColumn>& plan) const {
    if (!FModel)
        return false;
    const TDataSet* ds = FModel->DataSet();
    const TRowId id = FModel->RowIdAt(modelRow);
    const bool stored =
        ds && id != InvalidRowId && !(ds->State() == TDataSetState::dsEdit && id == ds->CurrentRowId());
    return FQuery.Matches(int(plan.size()), [&](int i) {
        const TFindColumn& fc = plan[size_t(i)];
        if (fc.Store && stored) {
            // NULL is searched as an empty text.
            if (fc.Store->IsNull(id))
                return QString();
            const std::string_view text = fc.Store->Bytes(id);
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        return FModel->data(FModel->index(modelRow, fc.Column), Qt::DisplayRole).toString();
    });
}

// Builds a plan for a single row; IsMatch() uses it in grid mode, where FMatch is not kept.
bool TGridDataController::RowMatches(int modelRow) const {
    return RowMatches(modelRow, FindPlan());
}

void TGridDataController::BuildGroups() const {
    FGroups.clear();
    FTopGroups.clear();
    if (FGroupColumns.empty() || !FKeys)
        return;
    // The group columns are the first keys of the order, so each group is a run of equal keys.
    const int levels = std::min(int(FGroupColumns.size()), FKeys->Count());
    // Splits [first, end) into runs of equal keys and repeats this one level deeper inside each
    // run. Values A, A, B at the top level give the ranges [0, 2) and [2, 3). Since a child range
    // never leaves its parent's, only the key of the current level has to be compared.
    std::function<void(int, int, int, int, std::vector<int>&)> build = [&](int level, int first, int end,
                                                                           int parent,
                                                                           std::vector<int>& out) {
        int at = first;
        while (at < end) {
            int next = at + 1;
            while (next < end && FKeys->Equal(level, Rows()[size_t(at)], Rows()[size_t(next)]))
                ++next;
            TGroup g;
            g.Level = level;
            g.Column = FKeys->Column(level);
            g.First = at;
            g.End = next;
            g.Parent = parent;
            // The group is addressed by index because the recursion appends to FGroups and may
            // move its elements. It must be in the vector, with its parent set, before GroupPath()
            // can be called for it.
            const int index = int(FGroups.size());
            FGroups.push_back(g);
            out.push_back(index);
            auto known = FExpansion.find(GroupPath(index));
            FGroups[size_t(index)].Expanded = known != FExpansion.end() ? known->second : FDefaultExpanded;
            if (level + 1 < levels) {
                // Children are collected in a local vector: a reference into FGroups would dangle
                // once the recursive call makes it grow.
                std::vector<int> children;
                build(level + 1, at, next, index, children);
                FGroups[size_t(index)].Children = std::move(children);
            }
            at = next;
        }
    };
    build(0, 0, int(Rows().size()), -1, FTopGroups);
}

// Walks from the group up to its outermost parent, putting each part in front. A group "Paris" of
// column 2 inside "FR" of column 0 gives 0:vFR, a separator, 2:vParis and a closing separator. No
// group index is used, so the path still fits after regrouping.
QString TGridDataController::GroupPath(int group) const {
    QString path;
    for (int g = group; g >= 0; g = FGroups[size_t(g)].Parent) {
        const TGroup& grp = FGroups[size_t(g)];
        const int m = Rows()[size_t(grp.First)];
        // The raw value decides between the marks v and n, which keeps NULL apart from a value
        // whose display text is empty.
        QVariant v = FModel->data(FModel->index(m, grp.Column), Qt::EditRole);
        QString part =
            QString::number(grp.Column) + u':' +
            (v.isValid() ? u'v' + FModel->data(FModel->index(m, grp.Column), Qt::DisplayRole).toString()
                         : QStringLiteral("n"));
        path = part + u'\x1f' + path;
    }
    return path;
}

// Lists the view rows from top to bottom. Group g is stored as -(g + 1), so that group 0 differs
// from model row 0. With group 0 expanded over rows 5 and 3 and group 1 collapsed, the list is
// {-1, 5, 3, -2}.
void TGridDataController::BuildFlat() const {
    FFlat.clear();
    if (FGroups.empty())
        return;
    std::function<void(int)> add = [&](int g) {
        FFlat.push_back(-(g + 1));
        const TGroup& grp = FGroups[size_t(g)];
        if (!grp.Expanded)
            return;
        // Only innermost groups add data rows; an outer group's range covers the same rows and
        // would list them twice.
        if (!grp.Children.empty()) {
            for (int c : grp.Children)
                add(c);
        } else {
            for (int i = grp.First; i < grp.End; ++i)
                FFlat.push_back(Rows()[size_t(i)]);
        }
    };
    for (int g : FTopGroups)
        add(g);
}

bool TGridDataController::Grouped() const {
    return !FGridMode && !FGroups.empty();
}

// ---------------------------------------------------------------- rows

int TGridDataController::RowCount() const {
    if (FGridMode || !FModel)
        return ModelRowCount();
    Ensure();
    if (!FGroupColumns.empty() && FKeys && FKeys->Count() > 0)
        return int(FFlat.size());
    return int(Rows().size());
}

// Gives -1 for a group row and for a row out of range alike.
int TGridDataController::ModelRow(int row) const {
    if (FGridMode || !FModel)
        return row >= 0 && row < ModelRowCount() ? row : -1;
    Ensure();
    if (!FGroups.empty()) {
        if (row < 0 || row >= int(FFlat.size()))
            return -1;
        int32_t v = FFlat[size_t(row)];
        return v >= 0 ? v : -1;
    }
    if (!FGroupColumns.empty() && FKeys && FKeys->Count() > 0)
        return -1; // grouped, and no row passed the filter
    return row >= 0 && row < int(Rows().size()) ? Rows()[size_t(row)] : -1;
}

int TGridDataController::GroupOfRow(int row) const {
    if (FGridMode || !FModel)
        return -1;
    Ensure();
    if (FGroups.empty() || row < 0 || row >= int(FFlat.size()))
        return -1;
    // Undoes the coding of BuildFlat(): -3 stands for group 2.
    int32_t v = FFlat[size_t(row)];
    return v < 0 ? -v - 1 : -1;
}

// The reverse map is filled on the first call after a change, then each call is a plain lookup.
// From the flat list {-1, 5, 3}, model row 5 maps to view row 1 and row 3 to view row 2; rows not
// listed keep -1.
int TGridDataController::RowOfModelRow(int modelRow) const {
    if (FGridMode || !FModel)
        return modelRow >= 0 && modelRow < ModelRowCount() ? modelRow : -1;
    Ensure();
    if (!FViewOfModelValid) {
        FViewOfModel.assign(size_t(ModelRowCount()), -1);
        const bool grouped = !FGroupColumns.empty() && FKeys && FKeys->Count() > 0;
        const std::vector<int32_t>& rows = grouped ? FFlat : Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] >= 0 && size_t(rows[i]) < FViewOfModel.size())
                FViewOfModel[size_t(rows[i])] = int32_t(i);
        FViewOfModelValid = true;
    }
    return modelRow >= 0 && size_t(modelRow) < FViewOfModel.size() ? FViewOfModel[size_t(modelRow)] : -1;
}

// A row out of range comes back as a data row with ModelRow -1, so callers should check that
// field.
TGridRowInfo TGridDataController::RowInfo(int row) const {
    const int g = GroupOfRow(row);
    if (g < 0) {
        TGridRowInfo info;
        info.ModelRow = ModelRow(row);
        info.Level = DataLevel();
        return info;
    }
    return GroupInfo(g, FGroups[size_t(g)].Expanded);
}

// Reads the groups and keys as they stand, so the caller must have gone through Ensure() first.
int TGridDataController::DataLevel() const {
    return !FGridMode && !FGroups.empty() && FKeys ? std::min(int(FGroupColumns.size()), FKeys->Count()) : 0;
}

// The first row stands for the whole group when its value and text are read. The expanded state is
// a parameter because ForEachRow() reports groups as open whatever their state in the view.
TGridRowInfo TGridDataController::GroupInfo(int g, bool expanded) const {
    TGridRowInfo info;
    const TGroup& grp = FGroups[size_t(g)];
    info.Kind = TGridRowKind::rkGroup;
    info.Level = grp.Level;
    info.GroupColumn = grp.Column;
    const int m = Rows()[size_t(grp.First)];
    info.GroupValue = FModel->data(FModel->index(m, grp.Column), Qt::EditRole);
    info.GroupText = info.GroupValue.isValid()
                         ? FModel->data(FModel->index(m, grp.Column), Qt::DisplayRole).toString()
                         : QString();
    info.DataRowCount = grp.End - grp.First;
    info.Expanded = expanded;
    return info;
}

// One info object is reused for successive data rows, so a visitor must copy what it wants to
// keep. It must not change the sort, find or grouping and then read rows, as that would rebuild
// the vectors being walked. In grid mode the kind of walk makes no difference.
void TGridDataController::ForEachRow(TRowWalk walk,
                                     const std::function<void(const TGridRowInfo&)>& visit) const {
    if (!FModel)
        return;
    TGridRowInfo data;
    if (FGridMode) {
        for (int m = 0, n = ModelRowCount(); m < n; ++m) {
            data.ModelRow = m;
            visit(data);
        }
        return;
    }
    Ensure();
    data.Level = DataLevel();
    if (walk == TRowWalk::rwAsShown) {
        for (int r = 0, n = RowCount(); r < n; ++r) {
            if (GroupOfRow(r) >= 0) {
                visit(RowInfo(r));
            } else {
                data.ModelRow = ModelRow(r);
                visit(data);
            }
        }
        return;
    }
    // Without groups, a walk with everything expanded is the same as the data rows alone.
    if (walk == TRowWalk::rwDataOnly || FGroups.empty()) {
        for (int32_t m : Rows()) {
            data.ModelRow = m;
            visit(data);
        }
        return;
    }
    std::function<void(int)> walkGroup = [&](int g) {
        visit(GroupInfo(g, true));
        const TGroup& grp = FGroups[size_t(g)];
        if (!grp.Children.empty()) {
            for (int c : grp.Children)
                walkGroup(c);
            return;
        }
        for (int i = grp.First; i < grp.End; ++i) {
            data.ModelRow = Rows()[size_t(i)];
            visit(data);
        }
    };
    for (int g : FTopGroups)
        walkGroup(g);
}

QVariant TGridDataController::Data(int row, int column, int role) const {
    const int m = ModelRow(row);
    if (m < 0 || !FModel)
        return QVariant();
    return FModel->data(FModel->index(m, column), role);
}

// Group rows and rows out of range are refused first, so an empty query accepts data rows only.
bool TGridDataController::IsMatch(int row) const {
    const int m = ModelRow(row);
    if (m < 0)
        return false;
    if (FQuery.IsEmpty())
        return true;
    if (FGridMode)
        return RowMatches(m);
    Ensure();
    return size_t(m) < FMatch.size() && FMatch[size_t(m)];
}

std::vector<std::pair<int, int>> TGridDataController::FindHighlights(const QString& text) const {
    return FQuery.Highlights(text);
}

// ---------------------------------------------------------------- groups

void TGridDataController::SetExpanded(int row, bool expanded) {
    const int g = GroupOfRow(row);
    if (g < 0 || FGroups[size_t(g)].Expanded == expanded)
        return;
    // The group is changed in place and its path remembered, so the choice outlives the next
    // BuildGroups(). Group indexes and ranges do not move, which is why the cached summaries can
    // stay.
    FGroups[size_t(g)].Expanded = expanded;
    FExpansion[GroupPath(g)] = expanded;
    FFlatValid = false;
    FViewOfModelValid = false;
    emit RowsReset();
}

// Clearing the remembered paths removes the single exceptions, and the new default covers groups
// built later. Groups that exist already are set directly, since a valid FGroups is not rebuilt
// here.
void TGridDataController::ExpandAll() {
    FDefaultExpanded = true;
    FExpansion.clear();
    for (TGroup& g : FGroups)
        g.Expanded = true;
    FFlatValid = false;
    FViewOfModelValid = false;
    emit RowsReset();
}

// The mirror of ExpandAll(): afterwards only the outermost group rows are listed until one is
// expanded.
void TGridDataController::CollapseAll() {
    FDefaultExpanded = false;
    FExpansion.clear();
    for (TGroup& g : FGroups)
        g.Expanded = false;
    FFlatValid = false;
    FViewOfModelValid = false;
    emit RowsReset();
}

// ---------------------------------------------------------------- summaries

QVariant TGridDataController::FooterSummary(int column, TGridSummaryKind kind) const {
    if (!FModel)
        return QVariant();
    Ensure();
    // Painted with every footer: computed once per change of the rows or their values.
    const uint64_t key = (uint64_t(uint32_t(column)) << 8) | uint64_t(kind);
    auto it = FSummaries.find(key);
    if (it != FSummaries.end())
        return it->second;
    QVariant v;
    if (FGridMode) {
        // Grid mode never fills FOrder, so a list of all model rows is made for this one
        // calculation.
        std::vector<int32_t> all(static_cast<size_t>(ModelRowCount()));
        std::iota(all.begin(), all.end(), 0);
        v = GridSummaryOf(*FModel, all.begin(), all.end(), column, kind);
    } else {
        // Rows inside collapsed groups count too, because Rows() does not depend on expansion.
        v = GridSummaryOf(*FModel, Rows().begin(), Rows().end(), column, kind);
    }
    FSummaries.emplace(key, v);
    return v;
}

// Gives an invalid value for anything but a group row. The cache key holds the kind in the low 8
// bits, the column in the next 32 and the group index plus one from bit 40 up. The added one keeps
// group 0 apart from the footer, whose keys have zeros there: column 3 and kind 1 give 769 for the
// footer, and 2^40 + 769 for group 0.
QVariant TGridDataController::GroupSummary(int row, int column, TGridSummaryKind kind) const {
    const int g = GroupOfRow(row);
    if (g < 0)
        return QVariant();
    const uint64_t key =
        (uint64_t(uint32_t(g) + 1) << 40) | (uint64_t(uint32_t(column)) << 8) | uint64_t(kind);
    auto it = FSummaries.find(key);
    if (it != FSummaries.end())
        return it->second;
    const TGroup& grp = FGroups[size_t(g)];
    // The group's First and End are positions in Rows(), so the range takes in the rows of its
    // nested groups as well.
    QVariant v = GridSummaryOf(*FModel, Rows().begin() + grp.First, Rows().begin() + grp.End, column, kind);
    FSummaries.emplace(key, v);
    return v;
}
