#pragma once
// TGridDataController: the rows a grid view shows, over a TDataSetModel.
//
// Contract:
// - Grid mode (the default): the rows are the model's rows in the dataset's own order and filter.
//   Sorting is only requested (SortingRequested); the owner orders the dataset and the model
//   resets. Rows the model appends at its end arrive as RowsAppended, other row changes as
//   RowsReset, cell changes as RowsChanged.
// - Loaded mode: the sort, the find filter and the grouping are done here over vectors of model
//   row numbers; the values themselves are never copied, except the sort keys, extracted once per
//   sort. Sorting is stable (equal keys keep the model's order); NULL is lowest (first ascending,
//   last descending); numbers compare as numbers, dates and times as instants, texts by a
//   locale-aware, case-insensitive compare. Any row change of the model re-sorts lazily (on the
//   next read) and resets the view (RowsReset).
// - Grouping (loaded mode): by model columns, outermost first; the groups of a level in value
//   order (the direction of the column's sort key when it is also sorted, else ascending), the
//   rows inside by the sort keys. A group row precedes its content; only expanded groups show
//   their content. New groups start collapsed (expanded after ExpandAll, until CollapseAll);
//   regrouping and re-sorting keep the expansion of groups whose path of values is unchanged.
// - The find (loaded mode, FindPanelQuery syntax) runs over the display texts of the columns
//   given by SetFindColumns (all model columns when none are given). With filter on, rows that
//   do not match are left out (and so are groups left empty); with it off every row stays and
//   IsMatch tells which rows match.
// - Summaries count the rows that pass the find filter (footer) or lie in a group (group row);
//   NULL values are skipped; count counts non-NULL values; sum, min, max and average of no
//   value give an invalid QVariant.
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/FindPanelQuery.h"
#include "Platform/Grid/GridSortKeys.h"

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

enum class TGridRowKind : uint8_t { rkData, rkGroup };

struct TGridRowInfo {
    TGridRowKind Kind = TGridRowKind::rkData;
    int Level = 0;         // group nesting depth of the row (data rows: number of grouped columns)
    int ModelRow = -1;     // data rows: the model row; group rows: -1
    int GroupColumn = -1;  // group rows: the model column grouped by at this level
    QVariant GroupValue;   // group rows: the value (invalid: NULL)
    QString GroupText;     // group rows: the display text of the value
    int DataRowCount = 0;  // group rows: data rows inside (after the filter)
    bool Expanded = false; // group rows
};

struct TGridSortKey {
    int Column;
    bool Descending = false;
    bool operator==(const TGridSortKey&) const = default;
};

class TGridDataController : public QObject {
    Q_OBJECT
public:
    explicit TGridDataController(TDataSetModel* model, QObject* parent = nullptr); // model not owned
    ~TGridDataController() override;
    TDataSetModel* Model() const { return FModel; }

    void SetGridMode(bool on); // default true
    bool GridMode() const { return FGridMode; }

    // Grid mode: does not sort; emits SortingRequested(keys) for the owner. Loaded mode: sorts.
    void SetSortKeys(const std::vector<TGridSortKey>& keys);
    const std::vector<TGridSortKey>& SortKeys() const { return FSortKeys; }

    // Loaded mode: the find panel. Filter true: rows that do not match are hidden; false: all
    // rows stay, IsMatch / FindHighlights tell what to highlight. Empty text: no find.
    void SetFind(const QString& text, bool filter);
    QString FindText() const { return FFindText; }
    bool FindFilters() const { return FFindFilter; }
    // The model columns the find looks at (the view's visible columns); empty: every column.
    void SetFindColumns(const std::vector<int>& columns);
    // A view row matches the current find (true for every data row when there is no find; false
    // for group rows).
    bool IsMatch(int row) const;
    // [start, length) pieces of text that a term of the current find matches (for highlighting).
    std::vector<std::pair<int, int>> FindHighlights(const QString& text) const;

    // Loaded mode: grouping by model columns, outermost first.
    void SetGroupColumns(const std::vector<int>& columns);
    const std::vector<int>& GroupColumns() const { return FGroupColumns; }
    void SetExpanded(int row, bool expanded); // a group row
    void ExpandAll();
    void CollapseAll();

    // The rows the view shows (group rows and the data rows of expanded groups).
    int RowCount() const;
    TGridRowInfo RowInfo(int row) const;
    int ModelRow(int row) const;           // -1 for a group row
    int RowOfModelRow(int modelRow) const; // -1 when filtered out or inside a collapsed group
    QVariant Data(int row, int column, int role = Qt::DisplayRole) const; // a data row's cell

    // Every row in order, for exports: as the view shows them, with every group expanded, or the
    // data rows alone (every row that passes the find filter, in the order, without group rows).
    enum class TRowWalk : uint8_t { rwAsShown, rwAllExpanded, rwDataOnly };
    void ForEachRow(TRowWalk walk, const std::function<void(const TGridRowInfo& row)>& visit) const;

    // Summaries over the rows that pass the find filter (footer) or a group row's rows.
    QVariant FooterSummary(int column, TGridSummaryKind kind) const;
    QVariant GroupSummary(int row, int column, TGridSummaryKind kind) const;

signals:
    void RowsReset();                        // re-read everything
    void RowsAppended(int first, int count); // rows [first, first+count) added at the end (grid mode)
    void RowsChanged(int first, int last);   // cell values of these view rows changed
    void SortingRequested(const std::vector<TGridSortKey>& keys); // grid mode

private:
    struct TGroup {
        int Level = 0;
        int Column = -1;
        int First = 0; // range in FRows (the filtered, ordered data rows)
        int End = 0;
        int Parent = -1;
        bool Expanded = false;
        std::vector<int> Children; // groups of the next level
    };

    void ModelReset();
    void ModelRowsInserted(int first, int last);
    void ModelRowsRemoved();
    void ModelDataChanged(int firstRow, int lastRow);
    // Everything is rebuilt on the next read (order, matches, rows, groups).
    void Invalidate();
    // The rows, groups and summaries are rebuilt on the next read; the order and matches stay.
    void InvalidateRows();
    void Ensure() const;
    void BuildGroups() const;
    void BuildFlat() const;
    bool Grouped() const;
    int ModelRowCount() const;
    // The keys of the order: the group columns, then the sort keys not grouped by.
    std::vector<TGridSortKey> EffectiveKeys() const;
    // How the find reads a column: straight from the store (plain text fields, whose display
    // text is the stored text) or through the model.
    struct TFindColumn {
        int Column;
        const TColumnStore* Store; // Not owned; the dataset's column, or nullptr.
    };
    std::vector<TFindColumn> FindPlan() const;
    bool RowMatches(int modelRow, const std::vector<TFindColumn>& plan) const;
    bool RowMatches(int modelRow) const;
    // The ordered data rows that pass the filter.
    const std::vector<int32_t>& Rows() const { return FMatch.empty() || !FFindFilter ? FOrder : FRows; }
    // The group shown at a view row, -1 for data rows.
    int GroupOfRow(int row) const;
    TGridRowInfo GroupInfo(int group, bool expanded) const;
    // The level of data rows: the number of group levels in effect.
    int DataLevel() const;
    // The value path of a group (the values of it and its parents): the key of its expansion.
    QString GroupPath(int group) const;

    TDataSetModel* FModel; // Not owned; outlives the controller or the controller is unbound by it.
    bool FGridMode = true;
    std::vector<TGridSortKey> FSortKeys;
    std::vector<int> FGroupColumns;
    std::vector<int> FFindColumns;
    QString FFindText;
    bool FFindFilter = true;
    TFindPanelQuery FQuery;

    // Loaded mode, built lazily.
    mutable bool FValid = false;      // FOrder and FKeys
    mutable bool FMatchValid = false; // FMatch
    mutable bool FRowsValid = false;  // FRows, FGroups
    mutable bool FFlatValid = false;  // FFlat
    mutable bool FViewOfModelValid = false;
    mutable std::unique_ptr<TGridSortKeys> FKeys; // the keys FOrder was sorted by
    mutable std::vector<int32_t> FOrder;          // every model row, sorted
    mutable std::vector<uint8_t> FMatch;          // by model row: matches the find (empty: no find)
    mutable std::vector<int32_t> FRows;           // the ordered rows that pass the filter (empty: FOrder)
    mutable std::vector<TGroup> FGroups;          // every group; the outermost ones are FTopGroups
    mutable std::vector<int> FTopGroups;
    mutable std::vector<int32_t> FFlat;        // grouped view rows: >= 0 a model row, < 0 group -(index + 1)
    mutable std::vector<int32_t> FViewOfModel; // model row -> view row, -1 when not shown
    mutable std::unordered_map<uint64_t, QVariant> FSummaries; // (group, column, kind) -> value
    std::map<QString, bool> FExpansion; // group path -> expanded, kept across regrouping
    bool FDefaultExpanded = false;
};
