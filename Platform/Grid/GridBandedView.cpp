/*
 * Draws banded columns over a controller's rows and turns mouse, key and editor input into focus,
 * selection, sorting, grouping and dataset changes. Controller signals and column changes lead to
 * RebuildLines, which maps rows and group footers to screen lines, and to Relayout, which stores
 * column positions for the left, scrolling and right parts. Painting, hit testing and scrolling
 * read those stored results, so they must be current before a rectangle is asked for. The focused
 * row and the dataset's current record follow each other, with FInFocusChange breaking the circle.
 * Between BeginUpdate and EndUpdate layout work is marked in FDirty and done at the end.
 */
#include "Platform/Grid/GridBandedView.h"

#include "Platform/Grid/GridDisplayText.h"

#include "Platform/Core/Format.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridColumnChooser.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <climits>

namespace {

constexpr int EmptyBandWidth = 100; // a band without visible columns still shows its header
constexpr int GroupIndent = 18;     // per grouped column, left of the cells
constexpr int SizingGrip = 4;       // pixels left of a header's right edge that size the column
constexpr int NavigatorButtonWidth = 24;
// Text inset on each side of a cell. Best fit, eliding, alignment and the find highlights all
// count with it, so they stay in step when it changes.
constexpr int CellMargin = 3;

// The result indexes FPartWidth and the running positions in Relayout: 0 left, 1 scrolling, 2
// right. A kind other than left or right falls into the scrolling part.
int PartOf(TGridFixedKind kind) {
    switch (kind) {
    case TGridFixedKind::fkLeft:
        return 0;
    case TGridFixedKind::fkRight:
        return 2;
    default:
        return 1;
    }
}

// An invalid colour means "not set", so calls can be nested to try one source after another.
QColor Pick(const QColor& own, const QColor& fallback) {
    return own.isValid() ? own : fallback;
}

// Decides whether SummaryText may send a value through a number format; a date or a string is
// shown as its own text even when a format is set.
bool IsNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

TGridBandedTableView::TGridBandedTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    std::fill(std::begin(FNavigatorVisible), std::end(FNavigatorVisible), true);
    FColumns.Reset();
    // Connected after Reset, so the view hears nothing while its first column set is being made.
    FColumns.OnChanged = [this] { ColumnsChangedInternal(); };
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button down would not arrive, and mouseMoveEvent could not
    // show the sizing cursor over a header edge.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // dirty rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    ApplyFontMetrics();
}

TGridBandedTableView::~TGridBandedTableView() {
    // The panel is a child and goes with the view: it must not call back into a view half gone.
    if (FFindPanel)
        disconnect(FFindPanel, nullptr, this, nullptr);
    // Disconnected before it is deleted, so that nothing the editor signals on its way out reaches
    // CommitEditor or HideEditor.
    if (FEditor) {
        FEditor->disconnect(this);
        delete FEditor.data();
    }
    // Members are destroyed after this body, so the callback that captured this view is dropped
    // before FColumns goes.
    FColumns.OnChanged = nullptr;
}

// ---- data

void TGridBandedTableView::SetController(TGridDataController* controller) {
    if (FController)
        FController->disconnect(this);
    // The editor's row and column belong to the old controller, so its value is dropped, not
    // written.
    HideEditor(false);
    FController = controller;
    if (FFindPanel)
        FFindPanel->SetController(controller);
    // With these records cleared, SyncSortAndGroups sees each non-empty list as new and sends it
    // to the new controller. An empty list equals the cleared record and is not sent.
    FAppliedSort.clear();
    FAppliedGroups.clear();
    FAppliedFindColumns.clear();
    if (controller) {
        connect(controller, &TGridDataController::RowsReset, this, [this] { ControllerReset(); });
        connect(controller, &TGridDataController::RowsAppended, this,
                [this](int first, int count) { ControllerAppended(first, count); });
        connect(controller, &TGridDataController::RowsChanged, viewport(),
                [this](int, int) { viewport()->update(); });
        connect(controller, &QObject::destroyed, this, [this] { ControllerReset(); });
    }
    // Runs before ControllerReset, so that the lines are built after the controller has been given
    // its groups and sort.
    SyncSortAndGroups();
    ControllerReset();
}

TGridDataController* TGridBandedTableView::Controller() const {
    return FController.data();
}

// Can be called again at any time: a field that already has a column is skipped, so that column
// keeps its width, caption and place. Without a controller or a model nothing happens.
void TGridBandedTableView::CreateColumnsForFields() {
    TDataSetModel* model = FController ? FController->Model() : nullptr;
    if (!model)
        return;
    const QFontMetrics fm(font());
    FColumns.BeginUpdate();
    for (int i = 0; i < model->columnCount(); ++i) {
        const TField* f = model->FieldAt(i);
        if (!f || FColumns.IndexOfField(f->FieldName()) >= 0)
            continue;
        TGridColumn c;
        c.FieldName = f->FieldName();
        c.Caption = f->DisplayLabel();
        c.Visible = f->Visible();
        // A field without a display width counts as ten characters. With an average character of 7
        // pixels, 20 characters give 20 * 7 + 6 + 1 = 147, while 60 would give 427 and are held at
        // 320.
        const int chars = f->DisplayWidth() > 0 ? f->DisplayWidth() : 10;
        // Wide text fields would push everything else off screen; best fit widens them on demand.
        c.Width = std::clamp(fm.averageCharWidth() * chars + 2 * CellMargin + 1, c.MinWidth, 320);
        // The caption is applied after the limit and can lift the width past it: a caption 330
        // pixels wide gives 330 + 6 + 12 = 348.
        c.Width = std::max(c.Width, fm.horizontalAdvance(c.Caption) + 2 * CellMargin + 12);
        c.AutoWidth = c.Width;
        FColumns.AddColumn(c);
    }
    FColumns.EndUpdate();
}

// ---- options and colours

void TGridBandedTableView::SetOptions(const TGridViewOptions& options) {
    const bool cellModeChanged = options.CellMultiSelect != FOptions.CellMultiSelect;
    FOptions = options;
    // Row mode and cell mode read the selection differently (cell mode needs rows and columns
    // together), so a selection made in one mode is not carried into the other.
    if (cellModeChanged)
        FSelection.Clear();
    if (!FOptions.Editing)
        HideEditor(false);
    // Group footers come and go with the option.
    if (FUpdateCount > 0)
        FDirty = true;
    else
        RebuildLines();
    // The group box, headers, footer and navigator take their height from the room for rows, so
    // the scroll ranges have to be worked out again.
    Relayout();
    emit OptionsChanged();
}

void TGridBandedTableView::SetGridPalette(const TGridPalette& palette) {
    FPalette = palette;
    viewport()->update();
}

void TGridBandedTableView::SetStyles(const TGridViewStyles& styles) {
    // The old height is kept for comparison: styles that change nothing but colours need a repaint
    // and no new layout.
    const int rowHeight = FRowHeight;
    FStyles = styles;
    ApplyFontMetrics();
    if (FRowHeight != rowHeight)
        Relayout();
    viewport()->update();
}

void TGridBandedTableView::SetNavigatorButtonVisible(TGridNavigatorButton button, bool visible) {
    FNavigatorVisible[int(button)] = visible;
    viewport()->update();
}

bool TGridBandedTableView::NavigatorButtonVisible(TGridNavigatorButton button) const {
    return FNavigatorVisible[int(button)];
}

// ---- update

void TGridBandedTableView::BeginUpdate() {
    // Calls nest. The outermost one alone is passed on to FColumns, so each BeginUpdate needs its
    // EndUpdate, also when an exception passes through.
    if (FUpdateCount++ == 0)
        FColumns.BeginUpdate();
}

void TGridBandedTableView::EndUpdate() {
    // A call without its BeginUpdate is ignored, which keeps the counter from going below zero.
    if (FUpdateCount == 0)
        return;
    // The counter is already zero when FColumns.EndUpdate runs, so a change reported from there is
    // laid out at once instead of being marked in FDirty.
    if (--FUpdateCount > 0)
        return;
    FColumns.EndUpdate(); // may report a change: laid out below in any case
    if (FDirty) {
        FDirty = false;
        RebuildLines();
    }
    Relayout();
}

void TGridBandedTableView::ColumnsChangedInternal() {
    // The range test comes first, since columns may have been removed and FEditColumn may point
    // past the end. An editor whose column is gone or hidden closes without writing.
    if (FEditor && (FEditColumn >= FColumns.ColumnCount() || !FColumns.Column(FEditColumn).Visible))
        HideEditor(false);
    if (FFocusedColumn >= FColumns.ColumnCount())
        FFocusedColumn = -1;
    // Runs before Relayout, because the group indent that enters the scroll range is taken from
    // the controller's group columns.
    SyncSortAndGroups();
    if (FUpdateCount == 0)
        Relayout();
    emit ColumnsChanged();
}

// Translates the sorted, grouped and displayed columns into model columns and sends the controller
// just the lists that differ from the last ones sent, so a mere change of width does not sort
// again. A column whose field the model does not have is left out of all three lists.
void TGridBandedTableView::SyncSortAndGroups() {
    if (!FController)
        return;
    std::vector<std::pair<int, bool>> sort;
    for (int c : FColumns.SortedColumns()) {
        const int mc = ModelColumnOf(c);
        if (mc >= 0)
            sort.emplace_back(mc, FColumns.Column(c).SortOrder == TGridSortOrder::soDescending);
    }
    std::vector<int> groups;
    for (int c : FColumns.GroupedColumns()) {
        const int mc = ModelColumnOf(c);
        if (mc >= 0)
            groups.push_back(mc);
    }
    // The find panel looks at what people see.
    std::vector<int> findColumns;
    for (int c : FColumns.DisplayColumns()) {
        const int mc = ModelColumnOf(c);
        if (mc >= 0)
            findColumns.push_back(mc);
    }
    if (findColumns != FAppliedFindColumns) {
        FAppliedFindColumns = findColumns;
        FController->SetFindColumns(findColumns);
    }
    // Recorded before the call, as with the sort below: if the controller's answer leads back
    // here, the list already counts as sent and the call is not repeated.
    if (groups != FAppliedGroups) {
        FAppliedGroups = groups;
        FController->SetGroupColumns(groups);
    }
    if (sort != FAppliedSort) {
        // Recorded before anyone hears of it: a handler that changes the sort again comes back here.
        FAppliedSort = sort;
        std::vector<TGridSortKey> keys;
        for (const auto& [column, descending] : sort)
            keys.push_back(TGridSortKey{column, descending});
        FController->SetSortKeys(keys);
        // Told for each change of the sort that was sent, whether it came from a header click or
        // from code.
        if (OnSortingChanged)
            OnSortingChanged();
    }
}

void TGridBandedTableView::ControllerReset() {
    // The dataset behind the model may have changed: follow its current record.
    TDataSet* ds = FController && FController->Model() ? FController->Model()->DataSet() : nullptr;
    // The view listens to the dataset through a source of its own, made on the first reset and
    // kept from then on.
    if (!FSource) {
        FSource = std::make_unique<TDataSource>();
        // Both a scroll and a change of state, such as the start of an insert, can put the current
        // record on another row, so both lead to DataSetScrolled.
        FSource->OnDataEvent = [this](TDataSource&, TDataEvent e, intptr_t) {
            if (e == TDataEvent::deDataSetScroll || e == TDataEvent::deUpdateState)
                DataSetScrolled();
        };
    }
    if (FSource->DataSet() != ds)
        FSource->SetDataSet(ds);
    // Lines and layout can wait for EndUpdate, but the selection is cut at once so that it does
    // not name rows past the new end.
    if (FUpdateCount > 0) {
        FDirty = true;
        FSelection.RowsChanged(RowCount());
        return;
    }
    // Comes before the focus work below, since DataSetScrolled scrolls to a row and LineOfRow
    // reads the lines built here.
    RebuildLines();
    const int count = RowCount();
    FSelection.RowsChanged(count);
    if (FSelectAnchorRow >= count)
        FSelectAnchorRow = FSelectAnchorColumn = -1;
    // The editor's row no longer exists, so there is nothing to write its value to.
    if (FEditor && FEditRow >= count)
        HideEditor(false);
    // With focus on row 9 and four rows left, the focus goes to row 3; with no rows it becomes -1.
    // The next test gives a view that has rows but no focus its first row.
    if (FFocusedRow >= count)
        FFocusedRow = count - 1;
    if (FFocusedRow < 0 && count > 0)
        FFocusedRow = 0;
    // The focus stays with the dataset's current record (after a new order, an insert, a cancel).
    if (ds && ds->Active())
        DataSetScrolled();
    // Until a column has been focused, the first displayed one is taken, so that the keys have a
    // cell to start from.
    if (FFocusedColumn < 0) {
        const std::vector<int> cols = FColumns.DisplayColumns();
        if (!cols.empty())
            FFocusedColumn = cols.front();
    }
    // Comes last: it also moves the editor to its cell's new rectangle or closes it when the cell
    // is no longer on screen.
    Relayout();
}

void TGridBandedTableView::ControllerAppended(int first, int) {
    if (FUpdateCount > 0) {
        FDirty = true;
        return;
    }
    // Without group footers a line number equals its row number, and appended rows need no new
    // mapping.
    if (FUseLines)
        RebuildLines();
    // The first rows to arrive in an empty view give it a focused row; later batches leave the
    // focus where it is.
    const bool focused = FFocusedRow < 0 && RowCount() > 0;
    if (focused)
        FFocusedRow = 0;
    UpdateScrollRangeSoon();
    // The dataset's current record may be among the rows that have just arrived.
    DataSetScrolled();
    // Rows appended below the last line shown change nothing painted but the scroll bar (which
    // repaints itself); a view that fills up as a fetch goes on is not painted again for each
    // batch of rows it does not show. Group lines and footer sums take every row.
    if (focused || FUseLines || FOptions.Footer || first <= TopLine() + VisibleRowCount())
        viewport()->update();
}

void TGridBandedTableView::DataSetScrolled() {
    // FocusChangedTo sets this flag while it moves the dataset itself. Without the test, the
    // scroll event it causes would come back here and change the focus in the middle of that move.
    if (FInFocusChange || !FController || !FController->Model())
        return;
    TDataSetModel* model = FController->Model();
    TDataSet* ds = model->DataSet();
    if (!ds || !ds->Active())
        return;
    const int modelRow = model->CurrentRow();
    // The current record goes from dataset to model row to view row. When the controller has no
    // view row for it, the focus stays where it was.
    const int row = modelRow >= 0 ? FController->RowOfModelRow(modelRow) : -1;
    if (row < 0 || row == FFocusedRow)
        return;
    const int prev = FFocusedRow;
    // Set directly and not through MoveFocus, so that the selection stays as it is and the dataset
    // is not moved in return.
    FFocusedRow = row;
    MakeRowVisible(row);
    viewport()->update();
    if (OnFocusedRecordChanged)
        OnFocusedRecordChanged(prev, row);
}

// ---- lines

int TGridBandedTableView::RowCount() const {
    return FController ? FController->RowCount() : 0;
}

// Builds the list of screen lines when group footers are shown. With group row 0, data rows 1 and
// 2, group row 3 and data row 4, both groups expanded, the lines are row 0, 1, 2, footer of 0, row
// 3, 4, footer of 3. When no footers are needed the list stays empty, FUseLines is false and a
// line is its row.
void TGridBandedTableView::RebuildLines() {
    FLines.clear();
    FUseLines = false;
    if (!FController || FController->GroupColumns().empty() ||
        FOptions.GroupFooters == TGridGroupFooters::gfInvisible)
        return;
    FUseLines = true;
    const bool always = FOptions.GroupFooters == TGridGroupFooters::gfAlwaysVisible;
    const int n = FController->RowCount();
    // A guess at the number of footers, to spare regrowth; more than n / 8 of them just makes the
    // vector grow.
    FLines.reserve(size_t(n) + size_t(n) / 8);
    struct TOpen {
        int Row, Level;
        bool Expanded;
    };
    std::vector<TOpen> open;
    // Ends the open groups at this level or deeper, innermost first, so the footer of a subgroup
    // stands above that of its parent. A collapsed group gets a footer just with gfAlwaysVisible.
    // The footer line carries the number of the last row above it, which keeps FLines sorted by
    // Row.
    auto close = [&](int level, int lastRow) {
        while (!open.empty() && open.back().Level >= level) {
            if (always || open.back().Expanded)
                FLines.push_back(TLine{lastRow, open.back().Row, open.back().Level});
            open.pop_back();
        }
    };
    for (int r = 0; r < n; ++r) {
        if (FController->ModelRow(r) < 0) {
            const TGridRowInfo info = FController->RowInfo(r);
            // A new group row ends its siblings and everything nested in them, but leaves its
            // parents open. This must happen before its own line is added, so that the old footers
            // come above it.
            close(info.Level, r - 1);
            open.push_back(TOpen{r, info.Level, info.Expanded});
        }
        FLines.push_back(TLine{r, -1, 0});
    }
    // The lowest possible level closes whatever is still open after the last row.
    close(INT_MIN, n - 1);
}

int TGridBandedTableView::LineCount() const {
    return FUseLines ? int(FLines.size()) : RowCount();
}

// GroupRow is -1 on an ordinary row and holds the group's header row on a footer line. While
// footers are in use, at() throws for a line out of range.
TGridBandedTableView::TLine TGridBandedTableView::LineAt(int line) const {
    if (FUseLines)
        return FLines.at(size_t(line));
    return TLine{line, -1, 0};
}

int TGridBandedTableView::LineOfRow(int row) const {
    if (!FUseLines)
        return row;
    auto it =
        std::lower_bound(FLines.begin(), FLines.end(), row, [](const TLine& l, int r) { return l.Row < r; });
    while (it != FLines.end() && it->Row == row && it->GroupRow >= 0)
        ++it;
    return it == FLines.end() ? -1 : int(it - FLines.begin());
}

int TGridBandedTableView::TopLine() const {
    // The vertical bar counts lines, not pixels, so its value is the line painted at RowsTop.
    return verticalScrollBar()->value();
}

// When the view starts on a group footer, the next real row below it is the answer; -1 when no row
// follows.
int TGridBandedTableView::TopRow() const {
    const int n = LineCount();
    for (int l = TopLine(); l < n; ++l) {
        const TLine line = LineAt(l);
        if (line.GroupRow < 0)
            return line.Row;
    }
    return -1;
}

void TGridBandedTableView::SetTopRow(int row) {
    // A range that has not yet caught up with the last rows would hold the value short of them.
    if (FScrollRangeTimer && FScrollRangeTimer->isActive())
        UpdateScrollBars();
    // The scroll bar holds the value within its range, so one of the last rows comes into view
    // without reaching the top.
    const int line = LineOfRow(row);
    if (line >= 0)
        verticalScrollBar()->setValue(line);
}

// ---- geometry

void TGridBandedTableView::ApplyFontMetrics() {
    // A style sheet's content or header font may be taller than the view's own: every strip keeps
    // one height, so the tallest decides.
    int height = QFontMetrics(font()).height();
    for (const QString& role : {GridStyleRole::Content, GridStyleRole::Header})
        if (const TStyle* s = StyleOf(role); s && s->Font)
            height = std::max(height, QFontMetrics(*s->Font).height());
    // Six pixels on top of the tallest font leave room around the text: a font 15 high gives rows
    // of 21. Headers, footer, navigator and group box all build their heights on this value.
    FRowHeight = height + 6;
}

QFont TGridBandedTableView::RoleFont(const QString& role) const {
    const TStyle* s = StyleOf(role);
    return s && s->Font ? *s->Font : font();
}

// Each further group hangs 8 pixels lower, the same step as in GroupByBoxItems. With rows of 21,
// no group or one gives 12 + 21 + 4 = 37, and three give 37 + 2 * 8 = 53.
int TGridBandedTableView::GroupByBoxHeight() const {
    if (!FOptions.GroupByBox)
        return 0;
    const int n = std::max<int>(1, int(FColumns.GroupedColumns().size()));
    return 12 + FRowHeight + (n - 1) * 8 + 4;
}

int TGridBandedTableView::BandHeaderTop() const {
    return GroupByBoxHeight();
}

// The strips stack downwards, each top built on the one before. A strip that is switched off adds
// nothing, so its top equals that of the next strip and the range between them is empty in
// HitTest.
int TGridBandedTableView::ColumnHeaderTop() const {
    return BandHeaderTop() + (FOptions.BandHeaders ? FRowHeight + 2 : 0);
}

int TGridBandedTableView::RowsTop() const {
    return ColumnHeaderTop() + (FOptions.ColumnHeaders ? FRowHeight + 2 : 0);
}

// The lower strips stack upwards from the viewport's bottom edge. With a height of 400 and rows of
// 21, the navigator starts at 375 and the footer at 350; the rows get what lies between RowsTop
// and there.
int TGridBandedTableView::NavigatorTop() const {
    return viewport()->height() - (FOptions.Navigator ? FRowHeight + 4 : 0);
}

int TGridBandedTableView::FooterTop() const {
    return NavigatorTop() - (FOptions.Footer ? FRowHeight + 4 : 0);
}

int TGridBandedTableView::RowsBottom() const {
    return FooterTop();
}

int TGridBandedTableView::IndicatorWidth() const {
    return FOptions.Indicator ? 14 : 0;
}

int TGridBandedTableView::GroupIndentWidth() const {
    // Counted from the controller's groups and not from the columns, so the indent fits the rows
    // that are being painted.
    return FController ? GroupIndent * int(FController->GroupColumns().size()) : 0;
}

// The x of a part's left edge in viewport coordinates. The left part starts after the indicator
// and the group indent, the middle part moves with the horizontal bar, and the right part stays
// put. A separator takes room just where its fixed part has a width.
int TGridBandedTableView::PartOrigin(int part) const {
    const int sep = FOptions.FixedBandSeparatorWidth;
    const int start = IndicatorWidth() + GroupIndentWidth();
    const int leftSep = FPartWidth[0] > 0 ? sep : 0;
    const int rightSep = FPartWidth[2] > 0 ? sep : 0;
    const int middle = start + FPartWidth[0] + leftSep;
    switch (part) {
    case 0:
        return start;
    case 1:
        return middle - horizontalScrollBar()->value();
    default: {
        // The right part sticks to the viewport's edge when the columns do not fit and follows the
        // last column when they do. With the middle starting at 116 and 300 wide, a right part of
        // 80 and a separator of 2, a viewport of 400 gives 320 and one of 800 gives 418. At 150 it
        // stops at 118, so that it does not slide over the left part.
        const int glued = viewport()->width() - FPartWidth[2];
        return std::max(middle + rightSep, std::min(glued, middle + FPartWidth[1] + rightSep));
    }
    }
}

int TGridBandedTableView::PartClipLeft(int part) const {
    // The middle part's origin moves with scrolling, but its visible window does not, so the edge
    // is measured from the fixed part on its left.
    if (part == 1)
        return PartOrigin(0) + FPartWidth[0] + (FPartWidth[0] > 0 ? FOptions.FixedBandSeparatorWidth : 0);
    return PartOrigin(part);
}

int TGridBandedTableView::PartClipRight(int part) const {
    // The window of the middle part ends before the separator that belongs to the right part.
    if (part == 1)
        return PartOrigin(2) - (FPartWidth[2] > 0 ? FOptions.FixedBandSeparatorWidth : 0);
    return PartOrigin(part) + FPartWidth[part];
}

void TGridBandedTableView::Relayout() {
    if (FUpdateCount > 0) {
        FDirty = true;
        return;
    }
    FGeom.clear();
    FBandGeom.clear();
    // One running position per part. FGeom is filled in display order, and DisplayPos, keyboard
    // moves and cell rectangles take that order as left to right.
    int x[3] = {0, 0, 0};
    // Without bands all the columns go into the scrolling part, marked with band -1.
    if (FColumns.BandCount() == 0) {
        for (int c : FColumns.DisplayColumns()) {
            const TGridColumn& col = FColumns.Column(c);
            const int w = std::max(col.Width, col.MinWidth);
            FGeom.push_back(TColumnGeom{c, -1, 1, x[1], w});
            x[1] += w;
        }
    } else {
        for (int b : FColumns.DisplayBands()) {
            const int part = PartOf(FColumns.Band(b).Fixed);
            const int start = x[part];
            // Positions are relative to the part and know nothing of scrolling; PartOrigin adds
            // that when a rectangle is made. So scrolling needs no new layout.
            for (int c : FColumns.BandColumns(b)) {
                const TGridColumn& col = FColumns.Column(c);
                const int w = std::max(col.Width, col.MinWidth);
                FGeom.push_back(TColumnGeom{c, b, part, x[part], w});
                x[part] += w;
            }
            // A band that added no column gets a width of its own. After a band with columns of 80
            // and 60, an empty one in the same part starts at 140 and ends at 240.
            if (x[part] == start)
                x[part] += EmptyBandWidth;
            FBandGeom.push_back(TBandGeom{b, part, start, x[part] - start});
        }
    }
    // Must come before UpdateScrollBars and CellRect, which both work from FPartWidth.
    std::copy(std::begin(x), std::end(x), std::begin(FPartWidth));
    UpdateScrollBars();
    if (FEditor) {
        // An editor follows its cell. When the cell has left the screen, the value is written and
        // the editor closes, as it would otherwise float over other cells.
        const QRect r = CellRect(FEditRow, FEditColumn);
        if (r.isEmpty())
            HideEditor(true);
        else
            FEditor->setGeometry(r);
    }
    viewport()->update();
}

void TGridBandedTableView::UpdateScrollRangeSoon() {
    // Each change of the range repaints the scroll bar; rows arriving in many batches a second
    // move its handle by a hair each time, so the range follows them a few times a second.
    constexpr qint64 IntervalMs = 200;
    // An update that is already waiting will read the line count when it fires, so later batches
    // need nothing of their own.
    if (FScrollRangeTimer && FScrollRangeTimer->isActive())
        return;
    // The first range of a view that had none shows the scroll bar, and the view's width changes
    // with it: that one is set at once.
    const qint64 since = FScrollRangeClock.isValid() ? FScrollRangeClock.elapsed() : IntervalMs;
    if (since >= IntervalMs || verticalScrollBar()->maximum() == 0) {
        UpdateScrollBars();
        return;
    }
    if (!FScrollRangeTimer) {
        FScrollRangeTimer = new QTimer(this);
        FScrollRangeTimer->setSingleShot(true);
        connect(FScrollRangeTimer, &QTimer::timeout, this, [this] { UpdateScrollBars(); });
    }
    // Waits for the rest of the interval: when the last update was 60 ms ago, the timer runs for
    // 140 ms.
    FScrollRangeTimer->start(int(IntervalMs - since));
}

void TGridBandedTableView::UpdateScrollBars() {
    // This call does the work of a waiting update, so the timer is stopped, and the clock restarts
    // so that the next batch is measured from here.
    if (FScrollRangeTimer)
        FScrollRangeTimer->stop();
    FScrollRangeClock.start();
    const int visible = std::max(1, VisibleRowCount());
    const int lines = LineCount();
    // The range ends where the last line stands at the bottom: 1000 lines with 20 visible give a
    // maximum of 980. When all lines fit, it is zero.
    verticalScrollBar()->setRange(0, std::max(0, lines - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const int sep = FOptions.FixedBandSeparatorWidth;
    // The room left for the scrolling part. A viewport of 500 with an indicator of 14, fixed parts
    // of 100 and 80 and two separators of 2 leaves 302; columns of 450 in the middle then give a
    // horizontal range up to 148.
    const int avail = viewport()->width() - IndicatorWidth() - GroupIndentWidth() - FPartWidth[0] -
                      FPartWidth[2] - (FPartWidth[0] > 0 ? sep : 0) - (FPartWidth[2] > 0 ? sep : 0);
    // The room is held at zero when the fixed parts take more than the whole width; a negative
    // value would lengthen the range beyond the columns.
    horizontalScrollBar()->setRange(0, std::max(0, FPartWidth[1] - std::max(0, avail)));
    horizontalScrollBar()->setPageStep(std::max(1, avail));
    horizontalScrollBar()->setSingleStep(20);
}

int TGridBandedTableView::VisibleRowCount() const {
    // Counts whole rows. A row cut off at the bottom is painted but not counted, so MakeRowVisible
    // scrolls until it is fully shown.
    return std::max(0, (RowsBottom() - RowsTop()) / std::max(1, FRowHeight));
}

// Null means that the column is not on display. The pointer leads into FGeom and must not be kept
// across a Relayout, which fills that list again.
const TGridBandedTableView::TColumnGeom* TGridBandedTableView::GeomOf(int column) const {
    for (const TColumnGeom& g : FGeom)
        if (g.Column == column)
            return &g;
    return nullptr;
}

int TGridBandedTableView::DisplayPos(int column) const {
    for (size_t i = 0; i < FGeom.size(); ++i)
        if (FGeom[i].Column == column)
            return int(i);
    return -1;
}

std::vector<int> TGridBandedTableView::DisplayColumnsNow() const {
    // Read from the stored layout and not from FColumns, so that an index into the result agrees
    // with DisplayPos even while a column change waits for EndUpdate.
    std::vector<int> out;
    out.reserve(FGeom.size());
    for (const TColumnGeom& g : FGeom)
        out.push_back(g.Column);
    return out;
}

// The visible piece of a column. A column from 90 to 170 in a part whose window starts at 116
// gives the 54 pixels from 116 on; one that is scrolled out altogether gives an empty rectangle,
// which callers take as not on screen.
QRect TGridBandedTableView::ColumnSpan(const TColumnGeom& g, int top, int height) const {
    const int left = PartOrigin(g.Part) + g.X;
    const QRect r(left, top, g.Width, height);
    const int clipLeft = PartClipLeft(g.Part), clipRight = PartClipRight(g.Part);
    const QRect clip(clipLeft, top, std::max(0, clipRight - clipLeft), height);
    return r.intersected(clip);
}

QRect TGridBandedTableView::CellRect(int row, int column) const {
    const TColumnGeom* g = GeomOf(column);
    const int line = LineOfRow(row);
    // An empty rectangle stands for a hidden column, a row without a line and a row above or below
    // the view alike. The editor code relies on this to know when its cell has gone.
    if (!g || line < 0 || line < TopLine())
        return {};
    const int y = RowsTop() + (line - TopLine()) * FRowHeight;
    if (y >= RowsBottom())
        return {};
    // The last row may be cut off by the footer or the viewport's edge, and so is its rectangle.
    const int h = std::min(FRowHeight, RowsBottom() - y);
    return ColumnSpan(*g, y, h);
}

QRect TGridBandedTableView::ColumnHeaderRect(int column) const {
    const TColumnGeom* g = GeomOf(column);
    if (!g || !FOptions.ColumnHeaders)
        return {};
    return ColumnSpan(*g, ColumnHeaderTop(), FRowHeight + 2);
}

QRect TGridBandedTableView::BandHeaderRect(int band) const {
    if (!FOptions.BandHeaders)
        return {};
    // A band is measured as if it were a column with index -1, so it is clipped at the edges of
    // its part in the same way.
    for (const TBandGeom& b : FBandGeom)
        if (b.Band == band)
            return ColumnSpan(TColumnGeom{-1, b.Band, b.Part, b.X, b.Width}, BandHeaderTop(), FRowHeight + 2);
    return {};
}

QRect TGridBandedTableView::FooterRect(int column) const {
    const TColumnGeom* g = GeomOf(column);
    if (!g || !FOptions.Footer)
        return {};
    return ColumnSpan(*g, FooterTop(), FRowHeight + 4);
}

QRect TGridBandedTableView::IndicatorRect(int row) const {
    if (!FOptions.Indicator)
        return {};
    const int line = LineOfRow(row);
    // A row without a line gives -1, which lies below any scroll position, so this test covers it
    // too.
    if (line < TopLine())
        return {};
    const int y = RowsTop() + (line - TopLine()) * FRowHeight;
    if (y >= RowsBottom())
        return {};
    return QRect(0, y, IndicatorWidth(), std::min(FRowHeight, RowsBottom() - y));
}

std::vector<int> TGridBandedTableView::NavigatorButtons() const {
    std::vector<int> out;
    for (int i = 0; i < GridNavigatorButtonCount; ++i)
        if (FNavigatorVisible[i])
            out.push_back(i);
    return out;
}

QRect TGridBandedTableView::NavigatorButtonRect(TGridNavigatorButton button) const {
    if (!FOptions.Navigator || !FNavigatorVisible[int(button)])
        return {};
    int x = 2;
    for (int b : NavigatorButtons()) {
        if (b == int(button))
            return QRect(x, NavigatorTop() + 2, NavigatorButtonWidth, FRowHeight);
        // Buttons stand one pixel apart, with a gap of 8 after Last and after Cancel to set off
        // the groups. The gap belongs to the button before it, so hiding that button takes its gap
        // away as well.
        x += NavigatorButtonWidth +
             (b == int(TGridNavigatorButton::nbLast) || b == int(TGridNavigatorButton::nbCancel) ? 8 : 1);
    }
    return {};
}

std::vector<QRect> TGridBandedTableView::GroupByBoxItems() const {
    std::vector<QRect> out;
    if (!FOptions.GroupByBox)
        return out;
    const QFontMetrics fm(font());
    int x = 8;
    int y = 6;
    // The result follows GroupedColumns one for one; HitTest and PaintGroupByBox use the same
    // index into both. Captions of 40 and 50 pixels give a box 60 wide at (8, 6) and one 70 wide
    // at (78, 14).
    for (int c : FColumns.GroupedColumns()) {
        const int w = fm.horizontalAdvance(FColumns.Column(c).Caption) + 2 * CellMargin + 14;
        out.emplace_back(x, y, w, FRowHeight + 2);
        x += w + 10;
        y += 8;
    }
    return out;
}

// Goes through the strips from top to bottom and answers with the first that holds the point. A
// point outside the viewport or below the last line leaves the default hit. Mouse handling, hints,
// dragging and the context menu all decide by this result.
TGridHitInfo TGridBandedTableView::HitTest(QPoint pos) const {
    TGridHitInfo hit;
    if (!viewport()->rect().contains(pos))
        return hit;
    const int y = pos.y(), x = pos.x();
    auto columnAt = [&](int top, int height) -> const TColumnGeom* {
        for (const TColumnGeom& g : FGeom)
            if (ColumnSpan(g, top, height).contains(pos))
                return &g;
        return nullptr;
    };
    if (y < GroupByBoxHeight()) {
        hit.Kind = TGridHitKind::hkGroupByBox;
        const std::vector<QRect> items = GroupByBoxItems();
        const std::vector<int> grouped = FColumns.GroupedColumns();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].contains(pos))
                hit.Column = grouped[i];
        return hit;
    }
    if (FOptions.BandHeaders && y >= BandHeaderTop() && y < ColumnHeaderTop()) {
        for (const TBandGeom& b : FBandGeom)
            if (ColumnSpan(TColumnGeom{-1, b.Band, b.Part, b.X, b.Width}, BandHeaderTop(), FRowHeight + 2)
                    .contains(pos)) {
                hit.Kind = TGridHitKind::hkBandHeader;
                hit.Band = b.Band;
            }
        return hit;
    }
    if (FOptions.ColumnHeaders && y >= ColumnHeaderTop() && y < RowsTop()) {
        // The corner above the indicator is reported without a row; mousePressEvent takes that as
        // a request to select everything.
        if (x < IndicatorWidth()) {
            hit.Kind = TGridHitKind::hkIndicator;
            return hit;
        }
        if (const TColumnGeom* g = columnAt(ColumnHeaderTop(), FRowHeight + 2)) {
            hit.Kind = TGridHitKind::hkColumnHeader;
            hit.Column = g->Column;
            hit.Band = g->Band;
            // Measured from the column's full width, not its visible piece. A header ending at 200
            // sizes from 196 on, while one cut off further left by its part's window shows no grip
            // there.
            const int right = PartOrigin(g->Part) + g->X + g->Width;
            hit.SizingEdge = x >= right - SizingGrip;
        }
        return hit;
    }
    if (y >= RowsTop() && y < RowsBottom()) {
        // Rows have one height, so the line comes from a division: with RowsTop at 60 and rows of
        // 21, y = 105 is the third line on screen.
        const int line = TopLine() + (y - RowsTop()) / FRowHeight;
        if (line >= LineCount())
            return hit;
        const TLine l = LineAt(line);
        // For a footer line the hit names the group's header row, not the data row above it, since
        // that is what the summaries are asked by.
        if (l.GroupRow >= 0) {
            hit.Kind = TGridHitKind::hkGroupFooter;
            hit.Row = l.GroupRow;
            if (const TColumnGeom* g = columnAt(y, 1))
                hit.Column = g->Column;
            return hit;
        }
        hit.Row = l.Row;
        if (x < IndicatorWidth()) {
            hit.Kind = TGridHitKind::hkIndicator;
            return hit;
        }
        if (FController && FController->ModelRow(l.Row) < 0) {
            hit.Kind = TGridHitKind::hkGroupRow;
            const TGridRowInfo info = FController->RowInfo(l.Row);
            // The button is painted 11 pixels wide at the same offset in PaintGroupLine; two more
            // pixels on each side make it easier to hit. Group rows do not move with horizontal
            // scrolling, so no scroll value enters here.
            const int bx = IndicatorWidth() + info.Level * GroupIndent + 4;
            hit.ExpandButton = x >= bx - 2 && x < bx + 13;
            return hit;
        }
        if (const TColumnGeom* g = columnAt(y, 1)) {
            hit.Kind = TGridHitKind::hkCell;
            hit.Column = g->Column;
            hit.Band = g->Band;
        }
        return hit;
    }
    if (FOptions.Footer && y >= FooterTop() && y < NavigatorTop()) {
        hit.Kind = TGridHitKind::hkFooter;
        if (const TColumnGeom* g = columnAt(y, 1))
            hit.Column = g->Column;
        return hit;
    }
    if (FOptions.Navigator && y >= NavigatorTop()) {
        hit.Kind = TGridHitKind::hkNavigator;
        for (int b : NavigatorButtons())
            if (NavigatorButtonRect(TGridNavigatorButton(b)).contains(pos))
                hit.NavigatorButton = b;
        return hit;
    }
    return hit;
}

void TGridBandedTableView::MakeRowVisible(int row) {
    // Rows may have arrived since the range was last set; the bar would stop short of them.
    if (FScrollRangeTimer && FScrollRangeTimer->isActive())
        UpdateScrollBars();
    const int line = LineOfRow(row);
    if (line < 0)
        return;
    const int visible = std::max(1, VisibleRowCount());
    if (line < TopLine())
        verticalScrollBar()->setValue(line);
    else if (line >= TopLine() + visible)
        verticalScrollBar()->setValue(line - visible + 1);
}

void TGridBandedTableView::MakeColumnVisible(int column) {
    const TColumnGeom* g = GeomOf(column);
    // Fixed columns do not scroll, and a hidden column has no place to scroll to.
    if (!g || g->Part != 1)
        return;
    // A column to the right is brought in by its right edge: at 400 with a width of 100 and a
    // window of 300, the value becomes 200. One wider than the window, say 350, stops at its left
    // edge, 400, so that the start of its text shows.
    const int avail = PartClipRight(1) - PartClipLeft(1);
    int value = horizontalScrollBar()->value();
    if (g->X < value)
        value = g->X;
    else if (g->X + g->Width > value + avail)
        value = std::min(g->X, g->X + g->Width - avail);
    horizontalScrollBar()->setValue(value);
}

// ---- colours

const TStyle* TGridBandedTableView::StyleOf(const QString& role) const {
    // No entry for the role and an entry without a style both come back as null.
    const std::optional<TStyle>* style = FStyles.Role(role);
    return style && style->has_value() ? &**style : nullptr;
}

// A style that leaves this colour unset falls through to the fallback, for which callers pass the
// palette's choice. So a style sheet may define the text colour and nothing else.
QColor TGridBandedTableView::Colour(const QString& role, bool text, const QColor& fallback) const {
    if (const TStyle* s = StyleOf(role)) {
        const QColor c = text ? s->TextColor : s->Color;
        if (c.isValid())
            return c;
    }
    return fallback;
}

QString TGridBandedTableView::SummaryText(const TGridSummary& summary, const QVariant& value) const {
    // A summary without a value leaves its box empty instead of showing a zero.
    if (summary.Kind == TGridSummaryKind::skNone || !value.isValid())
        return {};
    if (!summary.Format.isEmpty() && (IsNumeric(value) || summary.Kind == TGridSummaryKind::skCount))
        return FormatFloat(summary.Format, value.toDouble());
    // Without a format, six decimals are written and closing zeros cut off: 12.500000 becomes
    // 12.5, and 100.000000 becomes 100, because the match must reach the end of the text.
    if (value.typeId() == QMetaType::Double) {
        return QString::number(value.toDouble(), 'f', 6).remove(QRegularExpression("\\.?0+$"));
    }
    return value.toString();
}

// ---- painting

void TGridBandedTableView::paintEvent(QPaintEvent* event) {
    // Lines and column positions may not match the controller's rows while an update is open.
    if (FUpdateCount > 0)
        return;
    ++FPaintCount;
    QPainter p(viewport());
    const QPalette& pal = palette();
    // Covers everything exposed, including the space beside the columns and below the last row
    // that no later step paints.
    p.fillRect(event->rect(), Pick(FPalette.Content, pal.color(QPalette::Base)));
    p.setFont(font());
    const QRect dirty = event->rect();
    if (FOptions.GroupByBox && dirty.top() < GroupByBoxHeight())
        PaintGroupByBox(p);
    if (FOptions.BandHeaders && dirty.top() < ColumnHeaderTop())
        PaintBandHeaders(p);
    if (FOptions.ColumnHeaders && dirty.top() < RowsTop())
        PaintColumnHeaders(p);
    PaintRows(p, dirty);
    if (FOptions.Footer)
        PaintFooter(p);
    if (FOptions.Navigator)
        PaintNavigator(p);
    // Painted last, so the dragged header lies above rows, footer and navigator.
    if (FDrag == TDrag::Move)
        PaintDragged(p);
}

void TGridBandedTableView::PaintHeaderCell(QPainter& p, const QRect& r, const QString& text,
                                           Qt::Alignment align, const QString& role, const TStyle* own,
                                           bool pressed) {
    if (r.isEmpty())
        return;
    const QPalette& pal = palette();
    QColor back = Colour(role, false, Pick(FPalette.Header, pal.color(QPalette::Button)));
    QColor fore = Colour(role, true, Pick(FPalette.HeaderText, pal.color(QPalette::ButtonText)));
    // The order of choice is the column's own style, then the role's style, then the grid palette,
    // then the widget palette.
    if (own) {
        back = Pick(own->Color, back);
        fore = Pick(own->TextColor, fore);
    }
    if (pressed)
        back = back.darker(115);
    p.fillRect(r, back);
    p.setPen(Pick(FPalette.BandLine, pal.color(QPalette::Mid)));
    // Moved up and left by one pixel: the right and bottom lines fall on the last pixels inside
    // the cell, and the left and top ones on the neighbours' lines, so cells side by side share a
    // single line.
    p.drawRect(r.adjusted(-1, -1, -1, -1));
    if (text.isEmpty())
        return; // indicators and corners: no text to lay out
    p.setPen(fore);
    const TStyle* roleStyle = StyleOf(role);
    const std::optional<QFont>& font = own && own->Font ? own->Font
                                       : roleStyle      ? roleStyle->Font
                                                        : std::nullopt;
    // The painter's font is changed and put back just when a style brings one, because callers go
    // on painting with theirs.
    const bool ownFont = font.has_value();
    QFont saved;
    if (ownFont) {
        saved = p.font();
        p.setFont(*font);
    }
    const QRect tr = r.adjusted(CellMargin + 1, 0, -CellMargin - 1, 0);
    p.drawText(tr, int(align), p.fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    if (ownFont)
        p.setFont(saved);
}

// A header being dragged follows the mouse; a line shows where it would land among the headers.
void TGridBandedTableView::PaintDragged(QPainter& p) {
    // The column set may have changed while the header was being dragged.
    if (FDragColumn < 0 || FDragColumn >= FColumns.ColumnCount())
        return;
    const TGridColumn& c = FColumns.Column(FDragColumn);
    const TGridHitInfo hit = HitTest(FDragPos);
    // The mark appears where a drop would move the column: over another column's header, with
    // moving allowed, and not for a header pulled out of the group box, which is ungrouped when
    // dropped here.
    if (hit.Kind == TGridHitKind::hkColumnHeader && hit.Column != FDragColumn && FOptions.ColumnMoving &&
        !FDragFromGroupBox) {
        const TColumnGeom* g = GeomOf(hit.Column);
        if (g) {
            const int left = PartOrigin(g->Part) + g->X;
            // Uses the same halves as mouseReleaseEvent, so the mark tells the truth: over a
            // header from 200 to 280, the mouse at 250 marks 280 and at 230 marks 200.
            const int x = FDragPos.x() > left + g->Width / 2 ? left + g->Width : left;
            p.fillRect(QRect(x - 1, ColumnHeaderTop(), 3, FRowHeight + 2),
                       Pick(FPalette.Selection, palette().color(QPalette::Highlight)));
        }
    }
    const QFontMetrics fm(font());
    const int w = std::max(c.Width, fm.horizontalAdvance(c.Caption) + 2 * CellMargin + 4);
    const QRect r(FDragPos.x() - w / 2, FDragPos.y() - (FRowHeight + 2) / 2, w, FRowHeight + 2);
    p.save();
    p.setOpacity(0.75);
    PaintHeaderCell(p, r, c.Caption, Qt::AlignLeft | Qt::AlignVCenter, GridStyleRole::Header,
                    c.HeaderStyle ? &*c.HeaderStyle : nullptr, true);
    p.restore();
}

void TGridBandedTableView::PaintGroupByBox(QPainter& p) {
    const QPalette& pal = palette();
    const QRect box(0, 0, viewport()->width(), GroupByBoxHeight());
    const QColor back = Colour(GridStyleRole::GroupByBox, false, pal.color(QPalette::Window).darker(108));
    p.fillRect(box, back);
    const std::vector<int> grouped = FColumns.GroupedColumns();
    if (grouped.empty()) {
        p.setPen(Colour(GridStyleRole::GroupByBox, true, pal.color(QPalette::PlaceholderText)));
        p.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   tr("ここに列ヘッダーをドラッグすると、その列でグループ化します"));
        return;
    }
    const std::vector<QRect> items = GroupByBoxItems();
    p.setPen(Colour(GridStyleRole::GroupByBox, true, pal.color(QPalette::WindowText)));
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        // The connector shows the nesting: each level hangs below the one before.
        const QRect& a = items[i];
        const QRect& b = items[i + 1];
        // Runs from the middle of the upper box down to half the height of the next one, then
        // across to its left edge.
        p.drawLine(a.left() + a.width() / 2, a.bottom(), a.left() + a.width() / 2, b.center().y());
        p.drawLine(a.left() + a.width() / 2, b.center().y(), b.left(), b.center().y());
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const TGridColumn& c = FColumns.Column(grouped[i]);
        // PaintHeaderCell draws its frame one pixel up and left of the rectangle; the adjustment
        // keeps that line inside the item.
        PaintHeaderCell(p, items[i].adjusted(1, 1, 0, 0), c.Caption, Qt::AlignLeft | Qt::AlignVCenter,
                        GridStyleRole::Header, c.HeaderStyle ? &*c.HeaderStyle : nullptr, false);
        if (c.SortOrder != TGridSortOrder::soNone) {
            // Groups follow the column's sort direction.
            const QRect r = items[i];
            const int ax = r.right() - 10, ay = r.center().y();
            QPolygon tri;
            if (c.SortOrder == TGridSortOrder::soAscending)
                tri << QPoint(ax - 4, ay + 2) << QPoint(ax + 4, ay + 2) << QPoint(ax, ay - 3);
            else
                tri << QPoint(ax - 4, ay - 2) << QPoint(ax + 4, ay - 2) << QPoint(ax, ay + 3);
            p.setBrush(Pick(FPalette.HeaderText, pal.color(QPalette::ButtonText)));
            p.setPen(Qt::NoPen);
            p.drawPolygon(tri);
            p.setBrush(Qt::NoBrush);
        }
    }
}

void TGridBandedTableView::PaintBandHeaders(QPainter& p) {
    const int top = BandHeaderTop(), h = FRowHeight + 2;
    // Fills the stretch above the indicator and the group indent, where no band reaches.
    const QRect lead(0, top, IndicatorWidth() + GroupIndentWidth(), h);
    if (!lead.isEmpty())
        PaintHeaderCell(p, lead, {}, Qt::AlignLeft, GridStyleRole::BandHeader, nullptr, false);
    for (const TBandGeom& b : FBandGeom) {
        const QRect r = ColumnSpan(TColumnGeom{-1, b.Band, b.Part, b.X, b.Width}, top, h);
        if (r.isEmpty())
            continue;
        const TGridBand& band = FColumns.Band(b.Band);
        TGridBandHeaderInfo info;
        // The full band, also where it is scrolled out of sight. With the painter clipped to the
        // visible piece, the caption slides along with the columns instead of being laid out again
        // in what is left.
        info.Rect = QRect(PartOrigin(b.Part) + b.X, top, b.Width, h);
        info.Band = b.Band;
        info.Caption = band.Caption;
        info.Alignment = band.HeaderAlignment;
        // A handler that leaves this false gets the standard header painted over whatever it drew.
        bool done = false;
        if (OnCustomDrawBandHeader) {
            p.save();
            p.setClipRect(r);
            OnCustomDrawBandHeader(p, info, done);
            p.restore();
        }
        if (!done) {
            p.save();
            p.setClipRect(r);
            PaintHeaderCell(p, info.Rect, band.Caption, band.HeaderAlignment, GridStyleRole::BandHeader,
                            nullptr, false);
            p.restore();
        }
    }
}

void TGridBandedTableView::PaintColumnHeaders(QPainter& p) {
    const int top = ColumnHeaderTop(), h = FRowHeight + 2;
    const QRect lead(0, top, IndicatorWidth() + GroupIndentWidth(), h);
    if (!lead.isEmpty())
        PaintHeaderCell(p, lead, {}, Qt::AlignLeft, GridStyleRole::Header, nullptr, false);
    const QPalette& pal = palette();
    for (const TColumnGeom& g : FGeom) {
        // Tells whether anything of the header is visible and serves as the clip; the header
        // itself is laid out over its full width, so a half-scrolled caption is cut and not elided
        // anew.
        const QRect clip = ColumnSpan(g, top, h);
        if (clip.isEmpty())
            continue;
        const TGridColumn& c = FColumns.Column(g.Column);
        const QRect r(PartOrigin(g.Part) + g.X, top, g.Width, h);
        p.save();
        p.setClipRect(clip);
        const bool sorted = c.SortOrder != TGridSortOrder::soNone;
        // The pressed look lasts until the press becomes a drag or the button is released.
        const bool pressed = FDrag == TDrag::None && FPressedOnHeader && FDragColumn == g.Column;
        PaintHeaderCell(p, sorted ? r.adjusted(0, 0, -12, 0) : r, c.Caption, Qt::AlignLeft | Qt::AlignVCenter,
                        GridStyleRole::Header, c.HeaderStyle ? &*c.HeaderStyle : nullptr, pressed);
        if (sorted) {
            // The arrow sits in a strip of the header's own colour at its right end.
            const QRect strip(r.right() - 12, r.top(), 13, r.height());
            QColor back =
                Colour(GridStyleRole::Header, false, Pick(FPalette.Header, pal.color(QPalette::Button)));
            if (c.HeaderStyle)
                back = Pick(c.HeaderStyle->Color, back);
            p.fillRect(strip.adjusted(0, 0, -1, -1), back);
            p.setPen(Pick(FPalette.BandLine, pal.color(QPalette::Mid)));
            p.drawLine(strip.right() - 1, strip.top(), strip.right() - 1, strip.bottom());
            p.drawLine(strip.left() - 1, strip.bottom() - 1, strip.right(), strip.bottom() - 1);
            const int ax = strip.center().x() - 1, ay = strip.center().y();
            QPolygon tri;
            if (c.SortOrder == TGridSortOrder::soAscending)
                tri << QPoint(ax - 4, ay + 2) << QPoint(ax + 4, ay + 2) << QPoint(ax, ay - 3);
            else
                tri << QPoint(ax - 4, ay - 2) << QPoint(ax + 4, ay - 2) << QPoint(ax, ay + 3);
            p.setPen(Qt::NoPen);
            p.setBrush(Colour(GridStyleRole::Header, true,
                              Pick(FPalette.HeaderText, pal.color(QPalette::ButtonText))));
            p.drawPolygon(tri);
            p.setBrush(Qt::NoBrush);
        }
        p.restore();
    }
    // Separators between the fixed parts and the scrolling part.
    const int sep = FOptions.FixedBandSeparatorWidth;
    // Painted after the headers, from the bands down to the end of the rows, and just beside a
    // fixed part that has a width.
    if (sep > 0) {
        const QColor line = Pick(FPalette.BandLine, pal.color(QPalette::Dark));
        const int bottom = RowsBottom();
        const int top0 = BandHeaderTop();
        if (FPartWidth[0] > 0)
            p.fillRect(QRect(PartOrigin(0) + FPartWidth[0], top0, sep, bottom - top0), line);
        if (FPartWidth[2] > 0)
            p.fillRect(QRect(PartOrigin(2) - sep, top0, sep, bottom - top0), line);
    }
}

void TGridBandedTableView::PaintRows(QPainter& p, const QRect& dirty) {
    if (!FController)
        return;
    const int top = RowsTop(), bottom = RowsBottom();
    const int lines = LineCount();
    int y = top;
    p.save();
    // The clip keeps a half-visible last row out of the footer and confines the work to the
    // exposed area.
    p.setClipRect(QRect(0, top, viewport()->width(), bottom - top).intersected(dirty));
    for (int line = TopLine(); line < lines && y < bottom; ++line, y += FRowHeight) {
        // A line outside the exposed area is skipped, not ended with a break, since the loop must
        // still move y on for the lines below.
        if (y + FRowHeight <= dirty.top() || y > dirty.bottom())
            continue;
        const TLine l = LineAt(line);
        // Tested first, because a footer line carries the number of the row above it and would
        // otherwise be painted as that row once more.
        if (l.GroupRow >= 0)
            PaintGroupFooterLine(p, l, y);
        else if (!FController->GroupColumns().empty() && FController->ModelRow(l.Row) < 0)
            PaintGroupLine(p, l.Row, y);
        else
            PaintDataLine(p, line, l.Row, y);
    }
    // The separators run through the rows as well.
    const int sep = FOptions.FixedBandSeparatorWidth;
    if (sep > 0) {
        const QColor lineColour = Pick(FPalette.BandLine, palette().color(QPalette::Dark));
        // The separators end with the last painted line, so they do not run through the empty
        // space below the rows.
        const int end = std::min(y, bottom);
        if (FPartWidth[0] > 0)
            p.fillRect(QRect(PartOrigin(0) + FPartWidth[0], top, sep, end - top), lineColour);
        if (FPartWidth[2] > 0)
            p.fillRect(QRect(PartOrigin(2) - sep, top, sep, end - top), lineColour);
    }
    p.restore();
}

void TGridBandedTableView::PaintDataLine(QPainter& p, int line, int row, int y) {
    const QPalette& pal = palette();
    const int modelRow = FController->ModelRow(row);
    TDataSetModel* model = FController->Model();
    // Counted from one, as people read: the first row has index 0 and is an odd row.
    const bool odd = row % 2 == 0;
    // Focus inside the cell editor counts as focus in the grid, so the selection does not turn
    // pale while a cell is being edited.
    const bool active = hasFocus() || (FEditor && FEditor->isAncestorOf(QApplication::focusWidget()));
    const bool cellMode = FOptions.CellMultiSelect;
    // When nothing is selected, the focused row is shown as selected. In cell mode the same
    // question is answered for each cell further down.
    const bool rowSelected =
        !cellMode && (FSelection.IsSelected(row) || (FSelection.Empty() && row == FFocusedRow));
    // The indicator and the group indent.
    if (FOptions.Indicator) {
        const QRect ir(0, y, IndicatorWidth(), FRowHeight);
        PaintHeaderCell(p, ir, {}, Qt::AlignLeft, GridStyleRole::Indicator, nullptr, false);
        if (row == FFocusedRow) {
            p.setPen(Qt::NoPen);
            p.setBrush(Colour(GridStyleRole::Indicator, true,
                              Pick(FPalette.HeaderText, pal.color(QPalette::ButtonText))));
            const QPoint c = ir.center();
            // The model marks the inserting row through a role, and any cell of the row answers
            // it, so column 0 is asked.
            const bool inserting =
                model && model->data(model->index(modelRow, 0), GridRole::Inserting).toBool();
            const TDataSet* ds = model ? model->DataSet() : nullptr;
            const bool editing = FEditor || (ds && ds->State() == TDataSetState::dsEdit);
            if (inserting) {
                p.setPen(p.brush().color());
                p.drawText(ir, Qt::AlignCenter, QStringLiteral("*"));
            } else if (editing) {
                // An I-beam: the record is being edited.
                p.drawRect(c.x() - 1, c.y() - 5, 2, 10);
                p.drawRect(c.x() - 3, c.y() - 5, 6, 1);
                p.drawRect(c.x() - 3, c.y() + 4, 6, 1);
            } else {
                QPolygon tri;
                tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 3, c.y())
                    << QPoint(c.x() - 2, c.y() + 4);
                p.drawPolygon(tri);
            }
            p.setBrush(Qt::NoBrush);
        }
    }
    // The strip under the group levels has the colour of the group rows, so a group and its rows
    // look like one block.
    const int indent = GroupIndentWidth();
    if (indent > 0)
        p.fillRect(
            QRect(IndicatorWidth(), y, indent, FRowHeight),
            Colour(GridStyleRole::Group, false, Pick(FPalette.Group, pal.color(QPalette::AlternateBase))));

    const QColor gridLine = Pick(FPalette.GridLine, pal.color(QPalette::Midlight));
    const QColor content =
        Colour(GridStyleRole::Content, false, Pick(FPalette.Content, pal.color(QPalette::Base)));
    const QColor contentText =
        Colour(GridStyleRole::Content, true, Pick(FPalette.ContentText, pal.color(QPalette::Text)));
    // Colours are laid over each other: content first, then the odd or even style, with the
    // column's own style and the selection applied cell by cell below. Each one that is not set
    // lets the one beneath show through.
    const QColor parityBack =
        Colour(odd ? GridStyleRole::ContentOdd : GridStyleRole::ContentEven, false, content);
    const QColor parityText =
        Colour(odd ? GridStyleRole::ContentOdd : GridStyleRole::ContentEven, true, contentText);
    const QString selRole = active ? GridStyleRole::Selection : GridStyleRole::Inactive;
    const QColor selBack =
        Colour(selRole, false,
               active ? Pick(FPalette.Selection, pal.color(QPalette::Highlight))
                      : Pick(FPalette.Inactive, pal.color(QPalette::Inactive, QPalette::Highlight)));
    const QColor selText = Colour(
        selRole, true,
        active ? Pick(FPalette.SelectionText, pal.color(QPalette::HighlightedText))
               : Pick(FPalette.InactiveText, pal.color(QPalette::Inactive, QPalette::HighlightedText)));
    int status = 0;
    // The update status belongs to the record, so it is read once per row and not for each cell.
    if (model && modelRow >= 0)
        status = model->data(model->index(modelRow, 0), GridRole::UpdateStatus).toInt();
    const bool modified =
        status == int(TUpdateStatus::usModified) || status == int(TUpdateStatus::usInserted);

    const bool finding = !FController->FindText().isEmpty();
    const QFont rowFont = RoleFont(GridStyleRole::Content);
    const QFont savedFont = p.font();
    p.setFont(rowFont);
    const QFontMetrics fm(rowFont);
    // Centres the text by its font height. In a row of 21 with a font 15 high and an ascent of 12,
    // the baseline lies at y + 3 + 12.
    const int baseline = y + (FRowHeight - fm.height()) / 2 + fm.ascent();
    for (const TColumnGeom& g : FGeom) {
        const QRect clip = ColumnSpan(g, y, FRowHeight);
        if (clip.isEmpty())
            continue;
        const QRect r(PartOrigin(g.Part) + g.X, y, g.Width, FRowHeight);
        const TGridColumn& col = FColumns.Column(g.Column);
        // A column without a field of the model gives -1: its cells stay empty, but they are still
        // filled, framed and offered to OnCustomDrawCell.
        const int mc = ModelColumnOf(g.Column);
        const bool selected = cellMode
                                  ? (FSelection.IsCellSelected(row, g.Column) ||
                                     (FSelection.Empty() && row == FFocusedRow && g.Column == FFocusedColumn))
                                  : rowSelected;
        const bool focused = row == FFocusedRow && g.Column == FFocusedColumn;

        // Merged cells: a cell equal to the one above continues its block; only the block's first
        // row on screen shows the text, and no line separates the block's rows.
        bool continues = false, continuesBelow = false;
        QString text;
        bool isNull = false;
        if (mc >= 0) {
            // The display text comes through a function that reads a given role for this cell, so
            // the same routine serves painting, merging and best fit, and they agree on what the
            // text is.
            text = GridCellDisplayText(col, [&](int role) { return FController->Data(row, mc, role); });
            isNull = FController->Data(row, mc, GridRole::IsNull).toBool();
        }
        if (col.MergeCells && mc >= 0) {
            // Group rows and footers end a merged block. The null state is compared besides the
            // text, so an empty string does not merge with a null whose display text is empty as
            // well.
            auto sameAs = [&](int otherLine) {
                if (otherLine < 0 || otherLine >= LineCount())
                    return false;
                const TLine o = LineAt(otherLine);
                if (o.GroupRow >= 0 || FController->ModelRow(o.Row) < 0)
                    return false;
                return FController->Data(o.Row, mc, GridRole::IsNull).toBool() == isNull &&
                       GridCellDisplayText(
                           col, [&](int role) { return FController->Data(o.Row, mc, role); }) == text;
            };
            continues = sameAs(line - 1);
            continuesBelow = sameAs(line + 1);
        }
        // Only cells cut by a part's edge need a clip; the others are painted as they are.
        const bool partial = clip != r;
        if (partial) {
            p.save();
            p.setClipRect(clip);
        }
        TGridCellInfo info;
        info.Rect = r;
        info.Row = row;
        info.Column = g.Column;
        info.ModelRow = modelRow;
        info.DisplayText = text;
        info.Selected = selected;
        info.Focused = focused;
        info.IsNull = isNull;
        info.Odd = odd;
        bool done = false;
        // The value is read just when a handler is there to use it. A handler that sets done
        // replaces background and text; the grid lines and the focus frame are painted in either
        // case.
        if (OnCustomDrawCell) {
            if (mc >= 0)
                info.Value = FController->Data(row, mc, Qt::EditRole);
            p.save();
            OnCustomDrawCell(p, info, done);
            p.restore();
        }
        if (!done) {
            QColor back = selected ? selBack : parityBack;
            QColor fore = selected ? selText : parityText;
            // The selection wins over a column's own colours, so a selected row looks the same
            // across all columns.
            if (col.ContentStyle && !selected) {
                back = Pick(col.ContentStyle->Color, back);
                fore = Pick(col.ContentStyle->TextColor, fore);
            }
            // The colour for modified records is put on after the column style and also takes
            // precedence over the null colour below.
            if (modified)
                fore = selected ? Pick(FPalette.ModifiedSelectedText, fore)
                                : Colour(GridStyleRole::Modified, true,
                                         Pick(FPalette.ModifiedText, QColor(0xC0, 0x20, 0x20)));
            QString shown = text;
            if (isNull) {
                shown = FOptions.NullMarker;
                if (!modified)
                    fore = selected ? fore : Pick(FPalette.NullText, pal.color(QPalette::PlaceholderText));
            }
            if (finding && !selected && mc >= 0) {
                // The pieces the find text matches stand out.
                p.fillRect(r, back);
                for (const auto& [start, length] : FController->FindHighlights(text)) {
                    const int x0 = r.left() + CellMargin + fm.horizontalAdvance(text.left(start));
                    const int w = fm.horizontalAdvance(text.mid(start, length));
                    p.fillRect(QRect(x0, r.top() + 2, w, r.height() - 4),
                               Colour(GridStyleRole::IncSearch, false,
                                      Pick(FPalette.FindHighlight, QColor(255, 200, 60))));
                }
                // An invalid colour keeps the fill below from covering the highlights just
                // painted.
                back = QColor();
            }
            if (back.isValid())
                p.fillRect(r, back);
            // When a merged block began above the view, the first line on screen shows its text;
            // otherwise the block would look empty.
            if (!continues || line == TopLine()) {
                p.setPen(fore);
                // One line at the baseline: the text layout engine is only needed for eliding.
                const QRect tr = r.adjusted(CellMargin, 0, -CellMargin, 0);
                // Text drawn at a point is a single line, so line breaks and tabs become blanks
                // first.
                if (shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r')) ||
                    shown.contains(QLatin1Char('\t'))) {
                    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
                    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
                }
                int w = fm.horizontalAdvance(shown);
                // Measured again after eliding, since the shortened text decides the position of
                // right-aligned and centred cells.
                if (w > tr.width()) {
                    shown = fm.elidedText(shown, Qt::ElideRight, tr.width());
                    w = fm.horizontalAdvance(shown);
                }
                int x = tr.left();
                // QRect::right() is the last pixel inside, hence the + 1: with pixels 103 to 196
                // and a text of 40, x is 157 and the text ends exactly at 196.
                if (col.Alignment & Qt::AlignRight)
                    x = tr.right() + 1 - w;
                else if (col.Alignment & Qt::AlignHCenter)
                    x = tr.left() + (tr.width() - w) / 2;
                p.drawText(QPoint(x, baseline), shown);
            }
        }
        // Grid lines: right edge always, bottom edge unless the merged block goes on.
        p.setPen(gridLine);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (!continuesBelow)
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // The dotted frame shows which cell takes the keys; with the editor open, the editor
        // itself shows that.
        if (focused && active && !FEditor) {
            QPen pen(selected ? selText : contentText);
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
        if (partial)
            p.restore();
    }
    p.setFont(savedFont);
}

void TGridBandedTableView::PaintGroupLine(QPainter& p, int row, int y) {
    const QPalette& pal = palette();
    const TGridRowInfo info = FController->RowInfo(row);
    const bool focused = row == FFocusedRow;
    const bool selected = FSelection.IsSelected(row) || (FSelection.Empty() && focused);
    if (FOptions.Indicator) {
        const QRect ir(0, y, IndicatorWidth(), FRowHeight);
        PaintHeaderCell(p, ir, {}, Qt::AlignLeft, GridStyleRole::Indicator, nullptr, false);
        if (focused) {
            const QPoint c = ir.center();
            QPolygon tri;
            tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 3, c.y()) << QPoint(c.x() - 2, c.y() + 4);
            p.setPen(Qt::NoPen);
            p.setBrush(Pick(FPalette.HeaderText, pal.color(QPalette::ButtonText)));
            p.drawPolygon(tri);
            p.setBrush(Qt::NoBrush);
        }
    }
    const QColor groupBack =
        Colour(GridStyleRole::Group, false, Pick(FPalette.Group, pal.color(QPalette::AlternateBase)));
    // Group rows are indented by level, 18 pixels each: with an indicator of 14, level 0 starts at
    // 14 and level 1 at 32.
    const int x0 = IndicatorWidth() + info.Level * GroupIndent;
    p.fillRect(QRect(IndicatorWidth(), y, viewport()->width(), FRowHeight), groupBack);
    // The bar ends with the last column or at the viewport's edge, whichever comes first, but not
    // before the place where the scrolling part starts.
    const int right = std::max(PartOrigin(2) + FPartWidth[2], PartClipLeft(1));
    const QRect band(x0, y, std::max(0, right - x0), FRowHeight);
    QColor fore = Colour(GridStyleRole::Group, true, Pick(FPalette.GroupText, pal.color(QPalette::Text)));
    if (selected) {
        const bool active = hasFocus();
        p.fillRect(band, active
                             ? Pick(FPalette.Selection, pal.color(QPalette::Highlight))
                             : Pick(FPalette.Inactive, pal.color(QPalette::Inactive, QPalette::Highlight)));
        fore = active ? Pick(FPalette.SelectionText, pal.color(QPalette::HighlightedText))
                      : Pick(FPalette.InactiveText, pal.color(QPalette::Inactive, QPalette::HighlightedText));
    }
    p.setPen(Pick(FPalette.GridLine, pal.color(QPalette::Mid)));
    p.drawLine(x0, y + FRowHeight - 1, right, y + FRowHeight - 1);
    // The expand button.
    const QRect btn(x0 + 4, y + (FRowHeight - 11) / 2, 11, 11);
    p.setPen(fore);
    p.drawRect(btn.adjusted(0, 0, -1, -1));
    p.drawLine(btn.left() + 2, btn.center().y(), btn.right() - 2, btn.center().y());
    // The upright stroke turns the minus of an expanded group into the plus of a collapsed one.
    if (!info.Expanded)
        p.drawLine(btn.center().x(), btn.top() + 2, btn.center().x(), btn.bottom() - 2);
    int column = -1;
    // The group names a model column, and the caption sits on the view's column. Several columns
    // may show the same field, so the match must also be grouped; the last match is kept.
    for (int c = 0; c < FColumns.ColumnCount(); ++c)
        if (ModelColumnOf(c) == info.GroupColumn && FColumns.Column(c).GroupIndex >= 0)
            column = c;
    const QString caption = column >= 0 ? FColumns.Column(column).Caption : QString();
    // The group of records without a value shows the null marker in place of its text.
    const QString value = info.GroupValue.isValid() ? info.GroupText : FOptions.NullMarker;
    const QString text = tr("%1 : %2 (%3件)").arg(caption, value).arg(info.DataRowCount);
    const QRect tr = QRect(btn.right() + 6, y, std::max(0, right - btn.right() - 8), FRowHeight);
    QFont bold = p.font();
    bold.setBold(true);
    p.save();
    p.setFont(bold);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text, Qt::ElideRight, tr.width()));
    p.restore();
}

void TGridBandedTableView::PaintGroupFooterLine(QPainter& p, const TLine& l, int y) {
    const QPalette& pal = palette();
    if (FOptions.Indicator)
        PaintHeaderCell(p, QRect(0, y, IndicatorWidth(), FRowHeight), {}, Qt::AlignLeft,
                        GridStyleRole::Indicator, nullptr, false);
    const QColor groupBack =
        Colour(GridStyleRole::Group, false, Pick(FPalette.Group, pal.color(QPalette::AlternateBase)));
    p.fillRect(QRect(IndicatorWidth(), y, GroupIndentWidth(), FRowHeight), groupBack);
    const QColor back =
        Colour(GridStyleRole::Footer, false, Pick(FPalette.Footer, pal.color(QPalette::Button)));
    const QColor fore =
        Colour(GridStyleRole::Footer, true, Pick(FPalette.FooterText, pal.color(QPalette::ButtonText)));
    // One level further in than the group's header row, so the footer lines up with what the group
    // contains.
    const int x0 = IndicatorWidth() + (l.Level + 1) * GroupIndent;
    const int right = std::max(PartOrigin(2) + FPartWidth[2], PartClipLeft(1));
    p.fillRect(QRect(x0, y, std::max(0, right - x0), FRowHeight), back);
    p.setPen(Pick(FPalette.GridLine, pal.color(QPalette::Mid)));
    p.drawLine(x0, y + FRowHeight - 1, right, y + FRowHeight - 1);
    for (const TColumnGeom& g : FGeom) {
        const TGridColumn& col = FColumns.Column(g.Column);
        // Most work is saved here: a column without a group summary asks the controller for
        // nothing.
        if (col.GroupSummary.Kind == TGridSummaryKind::skNone)
            continue;
        QRect clip = ColumnSpan(g, y, FRowHeight);
        clip.setLeft(std::max(clip.left(), x0));
        if (clip.isEmpty())
            continue;
        const int mc = ModelColumnOf(g.Column);
        if (mc < 0)
            continue;
        // The value is asked by the group's header row, not by l.Row, which is the last row above
        // the footer.
        const QString text =
            SummaryText(col.GroupSummary, FController->GroupSummary(l.GroupRow, mc, col.GroupSummary.Kind));
        const QRect r(PartOrigin(g.Part) + g.X, y, g.Width, FRowHeight);
        PaintSummaryBox(p, r.adjusted(2, 2, -2, -2), clip, text, fore);
    }
}

// A summary value right-aligned in a framed box, clipped to the visible part of its column.
void TGridBandedTableView::PaintSummaryBox(QPainter& p, const QRect& inner, const QRect& clip,
                                           const QString& text, const QColor& fore) {
    // Text that is too long loses its left end, as the right end is the one lined up with the
    // column. The box keeps its full width and is cut by the clip, so it scrolls with its column.
    p.save();
    p.setClipRect(clip);
    p.setPen(Pick(FPalette.BandLine, palette().color(QPalette::Mid)));
    p.drawRect(inner.adjusted(0, 0, -1, -1));
    p.setPen(fore);
    p.drawText(inner.adjusted(CellMargin, 0, -CellMargin, 0), Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text, Qt::ElideLeft, inner.width() - 2 * CellMargin));
    p.restore();
}

void TGridBandedTableView::PaintFooter(QPainter& p) {
    const QPalette& pal = palette();
    const int top = FooterTop(), h = FRowHeight + 4;
    const QColor back =
        Colour(GridStyleRole::Footer, false, Pick(FPalette.Footer, pal.color(QPalette::Button)));
    const QColor fore =
        Colour(GridStyleRole::Footer, true, Pick(FPalette.FooterText, pal.color(QPalette::ButtonText)));
    p.fillRect(QRect(0, top, viewport()->width(), h), back);
    p.setPen(Pick(FPalette.BandLine, pal.color(QPalette::Mid)));
    p.drawLine(0, top, viewport()->width(), top);
    // Without a controller the strip is still filled and framed, just without values.
    if (!FController)
        return;
    for (const TColumnGeom& g : FGeom) {
        const TGridColumn& col = FColumns.Column(g.Column);
        const int mc = ModelColumnOf(g.Column);
        // Tested in this order of cost: a column that has no summary or no field is left before
        // its rectangle is worked out.
        if (col.FooterSummary.Kind == TGridSummaryKind::skNone || mc < 0)
            continue;
        const QRect clip = ColumnSpan(g, top, h);
        if (clip.isEmpty())
            continue;
        const QRect r(PartOrigin(g.Part) + g.X, top, g.Width, h);
        const QString text =
            SummaryText(col.FooterSummary, FController->FooterSummary(mc, col.FooterSummary.Kind));
        PaintSummaryBox(p, r.adjusted(2, 3, -2, -2), clip, text, fore);
    }
}

void TGridBandedTableView::PaintNavigator(QPainter& p) {
    const QPalette& pal = palette();
    const int top = NavigatorTop();
    p.fillRect(QRect(0, top, viewport()->width(), viewport()->height() - top), pal.color(QPalette::Window));
    const QColor fore = pal.color(QPalette::ButtonText);
    for (int b : NavigatorButtons()) {
        const QRect r = NavigatorButtonRect(TGridNavigatorButton(b));
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QPoint c = r.center();
        p.setPen(QPen(fore, 1.5));
        p.setBrush(fore);
        // Smooth edges are switched on after the button's frame is drawn and off again after the
        // symbol, so the straight frames stay sharp.
        p.setRenderHint(QPainter::Antialiasing, true);
        // Draws an arrowhead around the button's centre, moved sideways by dx. The page buttons
        // draw two of them 6 pixels apart, and First and Last add an upright stroke.
        auto left = [&](int dx) {
            p.drawPolygon(QPolygon() << QPoint(c.x() + dx + 3, c.y() - 4) << QPoint(c.x() + dx - 2, c.y())
                                     << QPoint(c.x() + dx + 3, c.y() + 4));
        };
        auto right = [&](int dx) {
            p.drawPolygon(QPolygon() << QPoint(c.x() + dx - 3, c.y() - 4) << QPoint(c.x() + dx + 2, c.y())
                                     << QPoint(c.x() + dx - 3, c.y() + 4));
        };
        switch (TGridNavigatorButton(b)) {
        case TGridNavigatorButton::nbFirst:
            left(1);
            p.drawLine(c.x() - 4, c.y() - 4, c.x() - 4, c.y() + 4);
            break;
        case TGridNavigatorButton::nbPriorPage:
            left(-2), left(4);
            break;
        case TGridNavigatorButton::nbPrior:
            left(0);
            break;
        case TGridNavigatorButton::nbNext:
            right(0);
            break;
        case TGridNavigatorButton::nbNextPage:
            right(-3), right(3);
            break;
        case TGridNavigatorButton::nbLast:
            right(-1);
            p.drawLine(c.x() + 4, c.y() - 4, c.x() + 4, c.y() + 4);
            break;
        case TGridNavigatorButton::nbInsert:
            p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
            p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
            break;
        case TGridNavigatorButton::nbDelete:
            p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
            break;
        case TGridNavigatorButton::nbEdit:
            p.drawPolygon(QPolygon() << QPoint(c.x() - 4, c.y() + 3) << QPoint(c.x() + 4, c.y() + 3)
                                     << QPoint(c.x(), c.y() - 3));
            break;
        case TGridNavigatorButton::nbPost:
            // Without the brush the tick stays an open line. The Goto bookmark uses the same means
            // to differ from the filled Save bookmark.
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygon() << QPoint(c.x() - 5, c.y()) << QPoint(c.x() - 1, c.y() + 4)
                                      << QPoint(c.x() + 5, c.y() - 4));
            break;
        case TGridNavigatorButton::nbCancel:
            p.drawLine(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
            p.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
            break;
        case TGridNavigatorButton::nbSaveBookmark:
            p.drawPolygon(QPolygon() << QPoint(c.x() - 3, c.y() - 5) << QPoint(c.x() + 3, c.y() - 5)
                                     << QPoint(c.x() + 3, c.y() + 5) << QPoint(c.x(), c.y() + 2)
                                     << QPoint(c.x() - 3, c.y() + 5));
            break;
        case TGridNavigatorButton::nbGotoBookmark:
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygon() << QPoint(c.x() - 3, c.y() - 5) << QPoint(c.x() + 3, c.y() - 5)
                                     << QPoint(c.x() + 3, c.y() + 5) << QPoint(c.x(), c.y() + 2)
                                     << QPoint(c.x() - 3, c.y() + 5));
            break;
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
    }
}

// ---- resizing and scrolling

void TGridBandedTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Comes before UpdateScrollBars, since the panel's margin changes the height of the viewport
    // that the ranges are worked out from.
    PlaceFindPanel();
    UpdateScrollBars();
    if (FEditor) {
        const QRect r = CellRect(FEditRow, FEditColumn);
        if (!r.isEmpty())
            FEditor->setGeometry(r);
    }
}

void TGridBandedTableView::scrollContentsBy(int, int) {
    // Moves the editor along with its cell. When the cell is scrolled away, the value is written
    // and the editor closes.
    if (FEditor) {
        const QRect r = CellRect(FEditRow, FEditColumn);
        if (r.isEmpty())
            HideEditor(true);
        else
            FEditor->setGeometry(r);
    }
    // The whole viewport is repainted and not shifted, because headers, fixed parts and footer
    // stay in place while the rest moves.
    viewport()->update();
}

void TGridBandedTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font changes the row height, and with it all strips and scroll ranges; a new
        // palette or style needs no more than the repaint below.
        ApplyFontMetrics();
        Relayout();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

bool TGridBandedTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && FOptions.ColumnHeaderHints) {
        auto* he = static_cast<QHelpEvent*>(event);
        // The help event's position is in viewport coordinates, as HitTest expects. Leaving the
        // headers, or reaching one without a hint, takes the old hint away.
        const TGridHitInfo hit = HitTest(he->pos());
        if (hit.Kind == TGridHitKind::hkColumnHeader && !FColumns.Column(hit.Column).Hint.isEmpty())
            QToolTip::showText(he->globalPos(), FColumns.Column(hit.Column).Hint, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TGridBandedTableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Selected rows have other colours with and without the focus, so gaining and losing it both
    // repaint.
    viewport()->update();
}

void TGridBandedTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- focus

int TGridBandedTableView::FocusedModelRow() const {
    // Gives -1 for a group row too, since that has no record, and for a focus that lies past the
    // current rows.
    return FController && FFocusedRow >= 0 && FFocusedRow < RowCount() ? FController->ModelRow(FFocusedRow)
                                                                       : -1;
}

// Moving the focus from code leaves the selection alone: an owner walking the selected rows
// focuses each in turn.
void TGridBandedTableView::SetFocusedRow(int row) {
    MoveFocus(row, FFocusedColumn, Qt::NoModifier, false, false);
}

void TGridBandedTableView::SetFocusedColumn(int column) {
    MoveFocus(FFocusedRow, column, Qt::NoModifier, false, false);
}

void TGridBandedTableView::FocusChangedTo(int prevRow, int row, int prevColumn, int column) {
    if (row != prevRow) {
        // The dataset's current record follows the focus, so that record views and commands that
        // read the current record see the focused row.
        TDataSetModel* model = FController ? FController->Model() : nullptr;
        TDataSet* ds = model ? model->DataSet() : nullptr;
        const int modelRow = FocusedModelRow();
        // Just a browsing dataset is moved. While it edits or inserts, its record stays and the
        // focus goes on alone.
        if (ds && ds->State() == TDataSetState::dsBrowse && modelRow >= 0) {
            // Goes through the row id, as the model's row number and the dataset's view index need
            // not be equal. RecNo counts from one, so index 4 is record 5; a dataset already there
            // is not moved again.
            const int index = ds->IndexOfRow(model->RowIdAt(modelRow));
            if (index >= 0 && ds->RecNo() != index + 1) {
                // Keeps DataSetScrolled quiet during the move. The flag must also fall when
                // SetRecNo throws, or the view would stop following the dataset for good.
                FInFocusChange = true;
                try {
                    ds->SetRecNo(index + 1);
                } catch (...) {
                    FInFocusChange = false;
                    throw;
                }
                FInFocusChange = false;
            }
        }
        // Handlers run after the dataset has been moved, so they find the focused record as the
        // current one.
        if (OnFocusedRecordChanged)
            OnFocusedRecordChanged(prevRow, row);
    }
    if (column != prevColumn && OnFocusedItemChanged)
        OnFocusedItemChanged(prevColumn, column);
}

void TGridBandedTableView::MoveFocus(int row, int column, Qt::KeyboardModifiers mods, bool fromKeys,
                                     bool select) {
    // All focus moves from keys, clicks and the focus setters pass through here. Callers may hand
    // over rows out of range, such as row - page: the row is brought to the nearest end, or to -1
    // when there are no rows.
    const int count = RowCount();
    if (count == 0) {
        row = -1;
    } else {
        row = std::clamp(row, 0, count - 1);
    }
    // A column that is not on display falls back to the one that has the focus, or to the first
    // displayed one when that is hidden as well.
    if (column < 0 || column >= FColumns.ColumnCount() || DisplayPos(column) < 0)
        column =
            FGeom.empty() ? -1 : (DisplayPos(FFocusedColumn) >= 0 ? FFocusedColumn : FGeom.front().Column);
    const int prevRow = FFocusedRow, prevColumn = FFocusedColumn;
    // The editor is written and closed before the focus leaves its cell.
    if (FEditor && (row != FEditRow || column != FEditColumn))
        HideEditor(true);
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool cellMode = FOptions.CellMultiSelect;
    if (row >= 0 && select) {
        if (cellMode) {
            // Shift spans a rectangle from the anchor cell. With no anchor yet, the cell that had
            // the focus until now becomes the anchor, so the first Shift move already takes in two
            // cells.
            if (shift) {
                if (FSelectAnchorRow < 0) {
                    FSelectAnchorRow = prevRow >= 0 ? prevRow : row;
                    FSelectAnchorColumn = prevColumn >= 0 ? prevColumn : column;
                }
                SelectCells(FSelectAnchorRow, FSelectAnchorColumn, row, column, false);
            } else if (ctrl && !fromKeys) {
                // Ctrl and a click add one row and one column. Ctrl with the keys moves the focus
                // and leaves the selection untouched, in both modes.
                FSelection.SelectRow(row);
                FSelection.AddColumn(column);
                FSelectAnchorRow = row, FSelectAnchorColumn = column;
            } else if (!ctrl) {
                FSelectAnchorRow = row, FSelectAnchorColumn = column;
                SelectCells(row, column, row, column, false);
            }
        } else if (FOptions.MultiSelect) {
            // Clicking row 2 and then Shift-clicking row 5 selects 2-5; a further Shift-click on
            // row 3 leaves 2-3, because ShiftTo takes back the previous range.
            if (shift) {
                if (FSelection.Anchor() < 0)
                    FSelection.SetAnchor(prevRow >= 0 ? prevRow : row);
                FSelection.ShiftTo(row);
            } else if (ctrl && !fromKeys) {
                FSelection.ToggleRow(row);
                FSelection.SetAnchor(row);
            } else if (!ctrl) {
                FSelection.Clear();
                FSelection.SelectRow(row);
                FSelection.SetAnchor(row);
            }
        }
    }
    // The new focus is stored before scrolling and before FocusChangedTo, which reads FFocusedRow
    // and runs the handlers; those must find the view in its new state.
    FFocusedRow = row;
    FFocusedColumn = column;
    if (row >= 0)
        MakeRowVisible(row);
    if (column >= 0)
        MakeColumnVisible(column);
    viewport()->update();
    FocusChangedTo(prevRow, row, prevColumn, column);
}

// ---- selection

std::vector<int> TGridBandedTableView::SelectedRows() const {
    // A selection may hold group rows, since these can be clicked like others; callers that need
    // records check ModelRow. Just the fallback to the focused row asks for a data row itself.
    if (!FSelection.Empty())
        return FSelection.Rows();
    // Without a controller RowCount is zero, so the condition ends before FController is used.
    if (FFocusedRow >= 0 && FFocusedRow < RowCount() && FController->ModelRow(FFocusedRow) >= 0)
        return {FFocusedRow};
    return {};
}

std::vector<int> TGridBandedTableView::SelectedColumns() const {
    if (FOptions.CellMultiSelect) {
        // In cell mode the columns come in the order they were selected; with none selected, the
        // focused column stands in for them.
        if (!FSelection.Columns().empty())
            return FSelection.Columns();
        if (FFocusedColumn >= 0)
            return {FFocusedColumn};
        return {};
    }
    return FColumns.DisplayColumns();
}

void TGridBandedTableView::SelectAll() {
    FSelection.SelectAll(RowCount());
    // A cell counts as selected when both its row and its column are, so in cell mode all
    // displayed columns must be listed too.
    if (FOptions.CellMultiSelect)
        FSelection.SetColumns(DisplayColumnsNow());
    viewport()->update();
}

void TGridBandedTableView::ClearSelection() {
    FSelection.Clear();
    FSelectAnchorRow = FSelectAnchorColumn = -1;
    viewport()->update();
}

void TGridBandedTableView::SelectCells(int anchorRow, int anchorColumn, int row, int column, bool keep) {
    FSelection.SelectRange(anchorRow, row, keep);
    // The rectangle is taken in display positions, not column indexes: with columns shown in the
    // order 3, 0, 2, going from 0 to 2 covers columns 0 and 2.
    int a = DisplayPos(anchorColumn), b = DisplayPos(column);
    // When one of the columns is not on display, the rows are selected and the list of columns
    // stays as it was.
    if (a < 0 || b < 0) {
        viewport()->update();
        return;
    }
    if (a > b)
        std::swap(a, b);
    std::vector<int> cols;
    for (int i = a; i <= b; ++i)
        cols.push_back(FGeom[size_t(i)].Column);
    if (keep) {
        for (int c : cols)
            FSelection.AddColumn(c);
    } else {
        FSelection.SetColumns(cols);
    }
    viewport()->update();
}

// ---- sort and groups

void TGridBandedTableView::CycleSort(int column, bool add) {
    if (column < 0 || column >= FColumns.ColumnCount())
        return;
    const TGridSortOrder was = FColumns.Column(column).SortOrder;
    // The round is none, ascending, descending and none again.
    const TGridSortOrder next = was == TGridSortOrder::soNone        ? TGridSortOrder::soAscending
                                : was == TGridSortOrder::soAscending ? TGridSortOrder::soDescending
                                                                     : TGridSortOrder::soNone;
    FColumns.BeginUpdate();
    // Without add, the other columns lose their sort, so the clicked one becomes the sole key.
    if (!add)
        for (int c = 0; c < FColumns.ColumnCount(); ++c)
            if (c != column) {
                FColumns.Column(c).SortOrder = TGridSortOrder::soNone;
                FColumns.Column(c).SortIndex = -1;
            }
    TGridColumn& col = FColumns.Column(column);
    if (next == TGridSortOrder::soNone) {
        col.SortOrder = next;
        col.SortIndex = -1;
    } else if (was == TGridSortOrder::soNone) {
        // A column new to the sort goes behind the rest: with two columns numbered 0 and 1, the
        // largest int puts it third, and the loop below turns that into 2.
        col.SortIndex = INT_MAX; // after the others; renumbered below
        col.SortOrder = next;
    } else {
        col.SortOrder = next;
    }
    const std::vector<int> sorted = FColumns.SortedColumns();
    for (size_t i = 0; i < sorted.size(); ++i)
        FColumns.Column(sorted[i]).SortIndex = int(i);
    // Fields of a column are changed through a reference, which nobody hears of; this call reports
    // them, inside the update so that the whole change counts as one.
    FColumns.Changed();
    FColumns.EndUpdate();
}

void TGridBandedTableView::GroupByColumn(int column, int position) {
    if (column < 0 || column >= FColumns.ColumnCount())
        return;
    std::vector<int> grouped = FColumns.GroupedColumns();
    // Taken out first, so position counts among the other grouped columns. With 4, 7, 2 grouped,
    // moving 2 to position 0 gives 2, 4, 7.
    grouped.erase(std::remove(grouped.begin(), grouped.end(), column), grouped.end());
    // A position out of range, such as -1, means behind the last group.
    if (position < 0 || position > int(grouped.size()))
        position = int(grouped.size());
    grouped.insert(grouped.begin() + position, column);
    FColumns.BeginUpdate();
    for (size_t i = 0; i < grouped.size(); ++i)
        FColumns.Column(grouped[i]).GroupIndex = int(i);
    FColumns.Changed();
    FColumns.EndUpdate();
}

void TGridBandedTableView::UngroupColumn(int column) {
    if (column < 0 || column >= FColumns.ColumnCount() || FColumns.Column(column).GroupIndex < 0)
        return;
    FColumns.BeginUpdate();
    FColumns.Column(column).GroupIndex = -1;
    // Numbers the remaining groups without a gap: with 4, 7, 2 grouped, taking out 4 makes 7 the
    // level 0 and 2 the level 1.
    const std::vector<int> grouped = FColumns.GroupedColumns();
    for (size_t i = 0; i < grouped.size(); ++i)
        FColumns.Column(grouped[i]).GroupIndex = int(i);
    FColumns.Changed();
    FColumns.EndUpdate();
}

void TGridBandedTableView::ExpandAll() {
    if (FController)
        FController->ExpandAll();
}

void TGridBandedTableView::CollapseAll() {
    if (FController)
        FController->CollapseAll();
}

void TGridBandedTableView::SetRowExpanded(int row, bool expanded) {
    // A data row or a row out of range is ignored, so callers need not check.
    if (FController && row >= 0 && row < RowCount() && FController->ModelRow(row) < 0)
        FController->SetExpanded(row, expanded);
}

int TGridBandedTableView::ModelColumnOf(int column) const {
    // -1 covers a missing controller or model, a bad index and a field the model does not have. A
    // result of zero or more therefore proves that FController and its model are there.
    if (!FController || !FController->Model() || column < 0 || column >= FColumns.ColumnCount())
        return -1;
    const QString& field = FColumns.Column(column).FieldName;
    // Looked up by name each time, so a model whose fields have changed order needs no update
    // here.
    return field.isEmpty() ? -1 : FController->Model()->FieldIndex(field);
}

// ---- widths

int TGridBandedTableView::BestFitWidth(int column) const {
    if (column < 0 || column >= FColumns.ColumnCount())
        return 0;
    const TGridColumn& col = FColumns.Column(column);
    const QFontMetrics fm(font());
    QFontMetrics headerFm = fm;
    if (col.HeaderStyle && col.HeaderStyle->Font)
        headerFm = QFontMetrics(*col.HeaderStyle->Font);
    // The caption, with room for the sort arrow.
    int widest = headerFm.horizontalAdvance(col.Caption) + 2 * (CellMargin + 1) + 14;
    const int mc = ModelColumnOf(column);
    if (FController && mc >= 0) {
        // Measuring reads each row's text, so a limit keeps large sets quick. It counts view rows,
        // group rows included; zero or less means all of them.
        const int count = RowCount();
        const int limit =
            FOptions.BestFitMaxRowCount > 0 ? std::min(count, FOptions.BestFitMaxRowCount) : count;
        const int nullWidth = fm.horizontalAdvance(FOptions.NullMarker);
        for (int r = 0; r < limit; ++r) {
            if (FController->ModelRow(r) < 0)
                continue;
            // A null cell is as wide as the marker painted in its place.
            const int w = FController->Data(r, mc, GridRole::IsNull).toBool()
                              ? nullWidth
                              : fm.horizontalAdvance(GridCellDisplayText(
                                    col, [&](int role) { return FController->Data(r, mc, role); }));
            // The text's width plus both insets and two pixels: 80 gives 88.
            widest = std::max(widest, w + 2 * CellMargin + 2);
        }
        // Summaries are framed inside their cell: two pixels each side and the frame.
        const int boxed = 2 * CellMargin + 6;
        if (FOptions.Footer && col.FooterSummary.Kind != TGridSummaryKind::skNone)
            widest = std::max(
                widest, fm.horizontalAdvance(SummaryText(
                            col.FooterSummary, FController->FooterSummary(mc, col.FooterSummary.Kind))) +
                            boxed);
        // Group summaries are measured at the group rows found within the same limit, so one
        // further down can be wider than its column.
        if (FOptions.GroupFooters != TGridGroupFooters::gfInvisible &&
            col.GroupSummary.Kind != TGridSummaryKind::skNone)
            for (int r = 0; r < limit; ++r)
                if (FController->ModelRow(r) < 0)
                    widest = std::max(widest, fm.horizontalAdvance(SummaryText(
                                                  col.GroupSummary,
                                                  FController->GroupSummary(r, mc, col.GroupSummary.Kind))) +
                                                  boxed);
    }
    return std::max(widest, col.MinWidth);
}

void TGridBandedTableView::ApplyBestFit(int column) {
    if (column < 0 || column >= FColumns.ColumnCount())
        return;
    FColumns.Column(column).Width = BestFitWidth(column);
    FColumns.Changed();
}

void TGridBandedTableView::ApplyBestFitAll() {
    // All widths are set within one update, so the view is laid out once and not for every column.
    FColumns.BeginUpdate();
    for (int c : FColumns.DisplayColumns())
        FColumns.Column(c).Width = BestFitWidth(c);
    FColumns.Changed();
    FColumns.EndUpdate();
}

// ---- bands

int TGridBandedTableView::AddBand(const QString& caption) {
    TGridBand band;
    band.Caption = caption;
    // The new band goes behind the last scrolling one: with scrolling bands at 0 and 1 it gets
    // position 2. Fixed bands do not count.
    int position = 0;
    for (int b = 0; b < FColumns.BandCount(); ++b)
        if (FColumns.Band(b).Fixed == TGridFixedKind::fkNone)
            position = std::max(position, FColumns.Band(b).Position + 1);
    band.Position = position;
    const int index = FColumns.AddBand(band);
    // The new band needs its place in FBandGeom before the view can scroll to it. Inside an open
    // update there is no layout yet, and the view does not scroll.
    Relayout();
    // The bar cuts the value to its range, so this scrolls far enough to the right for the new
    // band to show.
    for (const TBandGeom& g : FBandGeom)
        if (g.Band == index && g.Part == 1)
            horizontalScrollBar()->setValue(g.X + g.Width);
    return index;
}

void TGridBandedTableView::SetFixedColumns(int column, TGridFixedKind side, bool on) {
    if (side == TGridFixedKind::fkNone)
        return;
    FColumns.BeginUpdate();
    int fixed = FColumns.FirstBandOfKind(side);
    int scrolling = FColumns.FirstBandOfKind(TGridFixedKind::fkNone);
    if (on) {
        // A column that is not on display has no position, and then nothing is fixed.
        const int pos = DisplayPos(column);
        if (pos >= 0) {
            if (fixed < 0) {
                TGridBand band;
                band.Fixed = side;
                fixed = FColumns.AddBand(band);
            }
            FColumns.Band(fixed).Visible = true;
            std::vector<int> moved;
            // Everything from the edge up to the given column is fixed, not that column alone.
            // With 5, 1, 3, 8 shown, fixing 3 on the left moves 5, 1 and 3; on the right it moves
            // 3 and 8. The list is copied before the first move, as moving changes the order.
            const std::vector<int> shown = DisplayColumnsNow();
            for (int i = 0; i < int(shown.size()); ++i)
                if (side == TGridFixedKind::fkLeft ? i <= pos : i >= pos)
                    moved.push_back(shown[size_t(i)]);
            for (size_t i = 0; i < moved.size(); ++i)
                FColumns.MoveColumn(moved[i], fixed, int(i));
        }
    } else if (fixed >= 0) {
        // The columns need somewhere to go, so a scrolling band is made when there is none.
        if (scrolling < 0) {
            TGridBand band;
            scrolling = FColumns.AddBand(band);
        }
        const std::vector<int> moved = FColumns.BandColumns(fixed, false);
        // Columns from the left go to the front of the scrolling band and those from the right to
        // its end, keeping their order, so they stay about where they were on screen.
        int at = side == TGridFixedKind::fkLeft ? 0 : int(FColumns.BandColumns(scrolling, false).size());
        for (int c : moved)
            FColumns.MoveColumn(c, scrolling, at++);
        // The band is hidden and not removed; the next call that fixes columns on this side finds
        // it and shows it again.
        FColumns.Band(fixed).Visible = false;
    }
    FColumns.Changed();
    FColumns.EndUpdate();
}

// ---- editing

bool TGridBandedTableView::ColumnEditable(int column) const {
    const int mc = ModelColumnOf(column);
    // Past this test the model exists, because ModelColumnOf gives -1 without one.
    if (!FOptions.Editing || mc < 0)
        return false;
    // Read-only and calculated fields take no editor: what it gave back could not be stored.
    const TField* field = FController->Model()->FieldAt(mc);
    return field && !field->ReadOnly() && !field->Calculated();
}

TGridInplaceEditor* TGridBandedTableView::ActiveEditor() const {
    return FEditor.data();
}

bool TGridBandedTableView::Editing() const {
    return !FEditor.isNull();
}

bool TGridBandedTableView::ShowEditor() {
    // An editor that is already open counts as success.
    if (FEditor)
        return true;
    const int row = FFocusedRow, column = FFocusedColumn;
    if (!FController || row < 0 || FController->ModelRow(row) < 0 || !ColumnEditable(column))
        return false;
    // Scrolling comes before CellRect, which gives an empty rectangle for a cell out of view.
    MakeRowVisible(row);
    MakeColumnVisible(column);
    const QRect r = CellRect(row, column);
    if (r.isEmpty())
        return false;
    TDataSetModel* model = FController->Model();
    const int mc = ModelColumnOf(column);
    TGridInplaceEditor* editor = CreateGridEditor(FColumns.Column(column), model->FieldAt(mc), viewport());
    if (!editor)
        return false;
    // Row and column are kept beside the editor, because the focus may have moved on by the time
    // the value is written.
    FEditor = editor;
    FEditRow = row;
    FEditColumn = column;
    editor->SetColumnIndex(column);
    editor->SetValue(GridEditorStartValue(*editor, model->FieldAt(mc),
                                          model->RowIdAt(FController->ModelRow(row)),
                                          FController->Data(row, mc, Qt::EditRole)));
    editor->setGeometry(r);
    // Connected after the start value is set, so that setting it cannot commit or cancel the
    // editor.
    connect(editor, &TGridInplaceEditor::Commit, this, [this] { CommitEditor(); });
    connect(editor, &TGridInplaceEditor::Cancel, this, [this] { HideEditor(false); });
    editor->installEventFilter(this);
    // The keys go to the widget inside the editor that has the focus, so the filter for Tab is
    // needed on the children as well.
    for (QWidget* w : editor->findChildren<QWidget*>())
        w->installEventFilter(this);
    editor->show();
    editor->setFocus();
    viewport()->update();
    return true;
}

void TGridBandedTableView::CommitEditor() {
    HideEditor(true);
}

void TGridBandedTableView::HideEditor(bool commit) {
    if (!FEditor)
        return;
    TGridInplaceEditor* editor = FEditor.data();
    // Forgotten first: the editor's focus loss while it goes must not commit a second time.
    FEditor = nullptr;
    editor->disconnect(this);
    // Asked before hide(), which takes the focus away. The view takes it back just when the editor
    // had it, and does not steal it from another widget.
    const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus();
    // Rows may have gone since the editor opened; a value whose row no longer exists is dropped.
    if (commit && FController && FController->Model() && FEditRow < RowCount()) {
        const int modelRow = FController->ModelRow(FEditRow);
        const int mc = ModelColumnOf(FEditColumn);
        // An editor left untouched writes nothing: opening and closing a cell never posts.
        if (modelRow >= 0 && mc >= 0 && editor->Modified()) {
            // The model writes and posts the record and reports a failure through its OnError.
            // This may reset the view, which is in order here, since FEditor is already null.
            TDataSetModel* model = FController->Model();
            model->setData(model->index(modelRow, mc), editor->Value(), Qt::EditRole);
        }
    }
    editor->hide();
    // Deleted later, because this may run inside a signal or a key event of the editor itself.
    editor->deleteLater();
    if (hadFocus)
        setFocus();
    viewport()->update();
}

bool TGridBandedTableView::eventFilter(QObject* watched, QEvent* event) {
    if (FEditor && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Tab together with Ctrl or Alt is left to the editor and to Qt.
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) && FOptions.TabCycles &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Tab leaves the editor for the next cell with its value written.
            HideEditor(true);
            // The view handles a copy of the key itself, with the focus still on the cell just
            // left, and returning true keeps the editor from acting on the original.
            QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers());
            keyPressEvent(&copy);
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TGridBandedTableView::focusNextPrevChild(bool next) {
    // Qt asks this function first and sends Tab on as a key press when it declines. With an editor
    // open or without rows, Tab leaves the view in the usual way.
    if (FOptions.TabCycles && !FEditor && RowCount() > 0)
        return false; // Tab moves between cells (keyPressEvent)
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- find panel

TGridFindPanel* TGridBandedTableView::FindPanel() const {
    return FFindPanel.data();
}

void TGridBandedTableView::SetFindPanel(TGridFindPanel* panel) {
    if (FFindPanel == panel)
        return;
    // The old panel is disconnected and nothing more; what becomes of it is up to the caller.
    if (FFindPanel)
        disconnect(FFindPanel, nullptr, this, nullptr);
    FFindPanel = panel;
    if (panel) {
        // As a child the panel is destroyed with the view. Changing the parent hides a widget,
        // hence the show() below.
        panel->setParent(this);
        panel->SetController(FController);
        connect(panel, &TGridFindPanel::CloseRequested, this, [this] {
            PlaceFindPanel();
            setFocus();
        });
        connect(panel, &QObject::destroyed, this, [this] { PlaceFindPanel(); });
        panel->show();
    }
    PlaceFindPanel();
}

void TGridBandedTableView::ShowFindPanel(bool show) {
    if (!FFindPanel)
        return;
    FFindPanel->setVisible(show);
    PlaceFindPanel();
    if (show)
        FFindPanel->Edit()->setFocus();
}

void TGridBandedTableView::PlaceFindPanel() {
    // The returned value becomes the viewport's top margin, so the headers start below the panel.
    // All geometry here is in viewport coordinates and needs no correction for it.
    setViewportMargins(0, TGridFindPanel::PlaceAtTop(FFindPanel, contentsRect()), 0, 0);
}

// ---- chooser

void TGridBandedTableView::ShowColumnChooser(const QString& caption) {
    // Made on first use and kept; it is filled anew each time it is shown, so it reflects the
    // columns as they are now.
    if (!FChooser)
        FChooser = new TGridColumnChooser(this);
    auto* chooser = static_cast<TGridColumnChooser*>(FChooser.data());
    chooser->setWindowTitle(caption);
    chooser->Refresh();
    chooser->show();
    chooser->raise();
}

// ---- navigator

void TGridBandedTableView::NavigatorClicked(TGridNavigatorButton button) {
    bool handled = false;
    // The owner is asked first and can take over a button completely.
    if (OnNavigatorClick)
        OnNavigatorClick(button, handled);
    if (handled)
        return;
    TDataSetModel* model = FController ? FController->Model() : nullptr;
    TDataSet* ds = model ? model->DataSet() : nullptr;
    // One row less than the view holds, so that a row from the old page stays in sight for
    // orientation.
    const int page = std::max(1, VisibleRowCount() - 1);
    switch (button) {
    case TGridNavigatorButton::nbFirst:
        SetFocusedRow(0);
        break;
    case TGridNavigatorButton::nbPriorPage:
        // The result may lie before the first row or, for the other buttons, past the last;
        // MoveFocus brings it into range. These buttons leave the selection alone.
        SetFocusedRow(FFocusedRow - page);
        break;
    case TGridNavigatorButton::nbPrior:
        SetFocusedRow(FFocusedRow - 1);
        break;
    case TGridNavigatorButton::nbNext:
        SetFocusedRow(FFocusedRow + 1);
        break;
    case TGridNavigatorButton::nbNextPage:
        SetFocusedRow(FFocusedRow + page);
        break;
    case TGridNavigatorButton::nbLast:
        SetFocusedRow(RowCount() - 1);
        break;
    case TGridNavigatorButton::nbInsert:
        if (ds && ds->Active() && FOptions.Editing)
            ds->Insert();
        break;
    case TGridNavigatorButton::nbDelete:
        if (ds && ds->Active() && FOptions.Editing && FocusedModelRow() >= 0)
            ds->Delete();
        break;
    case TGridNavigatorButton::nbEdit:
        if (ds && ds->Active() && FOptions.Editing)
            ShowEditor();
        break;
    case TGridNavigatorButton::nbPost:
        // The open editor is written first, so that its value is part of the record. Writing posts
        // by itself, which is why the state is looked at afterwards: there may be nothing left to
        // post.
        HideEditor(true);
        if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
            ds->Post();
        break;
    case TGridNavigatorButton::nbCancel:
        // The editor's text is dropped first, then the changes in the record.
        HideEditor(false);
        if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
            ds->Cancel();
        break;
    case TGridNavigatorButton::nbSaveBookmark:
        // The bookmark holds the record's id and not its row number, so it finds the record again
        // after sorting or grouping.
        if (FocusedModelRow() >= 0)
            FSavedBookmark = QVariant::fromValue(qulonglong(model->RowIdAt(FocusedModelRow())));
        break;
    case TGridNavigatorButton::nbGotoBookmark:
        if (FSavedBookmark.isValid() && model) {
            const int modelRow = model->RowOfRowId(TRowId(FSavedBookmark.toULongLong()));
            // Nothing happens when the record is gone or has no row in the view, for instance
            // after a filter.
            const int row = modelRow >= 0 ? FController->RowOfModelRow(modelRow) : -1;
            if (row >= 0)
                SetFocusedRow(row);
        }
        break;
    }
    viewport()->update();
}

// ---- keys

void TGridBandedTableView::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    if (OnKeyDown)
        OnKeyDown(event, handled);
    if (handled)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const int row = FFocusedRow;
    const bool groupRow = FController && row >= 0 && row < RowCount() && FController->ModelRow(row) < 0;
    const std::vector<int> cols = DisplayColumnsNow();
    // Is -1 when no displayed column has the focus; column() then turns the step to the right into
    // the first column.
    const int pos = DisplayPos(FFocusedColumn);
    const int page = std::max(1, VisibleRowCount() - 1);
    // Holds the position within the displayed columns, so Left on the first and Right on the last
    // column stay where they are.
    auto column = [&](int p) {
        return cols.empty() ? -1 : cols[size_t(std::clamp(p, 0, int(cols.size()) - 1))];
    };
    // Keys move the focus; Shift extends the selection, Ctrl keeps it.
    const Qt::KeyboardModifiers moveMods = mods & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Up:
        MoveFocus(row - 1, FFocusedColumn, moveMods, true);
        return;
    case Qt::Key_Down: {
        // Moving below the last row appends one, as the navigator's insert would.
        TDataSet* ds = FController && FController->Model() ? FController->Model()->DataSet() : nullptr;
        // Needs a plain Down on the last row of a browsing dataset, with editing and appending
        // allowed. An empty grid passes too: its focus -1 equals 0 - 1, so Down adds the first
        // record.
        if (row == RowCount() - 1 && !groupRow && !moveMods && FOptions.Appending && FOptions.Editing && ds &&
            ds->State() == TDataSetState::dsBrowse && FController->GridMode()) {
            ds->Append();
            return;
        }
        MoveFocus(row + 1, FFocusedColumn, moveMods, true);
        return;
    }
    case Qt::Key_PageUp:
        MoveFocus(row - page, FFocusedColumn, moveMods, true);
        return;
    case Qt::Key_PageDown:
        MoveFocus(row + page, FFocusedColumn, moveMods, true);
        return;
    case Qt::Key_Home:
        // Ctrl is taken out of the modifiers here: it has already chosen the jump, and left in it
        // would keep the selection from following. Shift still extends.
        if (ctrl)
            MoveFocus(0, column(0), moveMods & ~Qt::ControlModifier, true);
        else
            MoveFocus(row, column(0), moveMods, true);
        return;
    case Qt::Key_End:
        if (ctrl)
            MoveFocus(RowCount() - 1, column(int(cols.size()) - 1), moveMods & ~Qt::ControlModifier, true);
        else
            MoveFocus(row, column(int(cols.size()) - 1), moveMods, true);
        return;
    case Qt::Key_Left:
        // On a group row the arrows close and open the group instead of changing the column.
        if (groupRow) {
            SetRowExpanded(row, false);
            return;
        }
        MoveFocus(row, column(pos - 1), moveMods, true);
        return;
    case Qt::Key_Right:
        if (groupRow) {
            SetRowExpanded(row, true);
            return;
        }
        MoveFocus(row, column(pos + 1), moveMods, true);
        return;
    case Qt::Key_Plus:
        if (groupRow) {
            SetRowExpanded(row, true);
            return;
        }
        break;
    case Qt::Key_Minus:
        if (groupRow) {
            SetRowExpanded(row, false);
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (!FOptions.TabCycles || cols.empty())
            break;
        // Qt usually reports Shift+Tab as Backtab; both forms go backwards.
        const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        int p = pos + (back ? -1 : 1), r = row;
        // Past the last column Tab goes on with the first column of the next row: with five
        // columns, from position 4 to position 0. In the very last cell it stays, and so does
        // going back from the very first.
        if (p >= int(cols.size())) {
            if (r + 1 < RowCount())
                p = 0, ++r;
            else
                p = int(cols.size()) - 1;
        } else if (p < 0) {
            if (r > 0)
                p = int(cols.size()) - 1, --r;
            else
                p = 0;
        }
        // Shift means backwards here, so it is not passed on; otherwise it would extend the
        // selection.
        MoveFocus(r, column(p), Qt::NoModifier, true);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (groupRow) {
            SetRowExpanded(row, !FController->RowInfo(row).Expanded);
            return;
        }
        ShowEditor();
        return;
    case Qt::Key_F2:
        ShowEditor();
        return;
    case Qt::Key_Escape: {
        TDataSet* ds = FController && FController->Model() ? FController->Model()->DataSet() : nullptr;
        // Reached when the view itself has the focus. Escape inside the editor comes as its Cancel
        // signal and drops just the editor's value.
        if (ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert))
            ds->Cancel();
        return;
    }
    case Qt::Key_A:
        if (ctrl && (FOptions.MultiSelect || FOptions.CellMultiSelect)) {
            SelectAll();
            return;
        }
        break;
    case Qt::Key_Space:
        // With Ctrl the keys move the focus without selecting; this selects or deselects the row
        // they have arrived at.
        if (ctrl && FOptions.MultiSelect && !FOptions.CellMultiSelect && row >= 0) {
            FSelection.ToggleRow(row);
            viewport()->update();
            return;
        }
        break;
    default:
        break;
    }
    // Typing into a cell opens its editor with the key.
    if (FOptions.ImmediateEditor && !event->text().isEmpty() && event->text().at(0).isPrint() && !ctrl &&
        ShowEditor()) {
        // ShowEditor has moved the focus into the editor, so the typed key is sent there again and
        // the first character is not lost.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FEditor.data();
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(target, &copy);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- mouse

void TGridBandedTableView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const TGridHitInfo hit = HitTest(pos);
    bool handled = false;
    if (OnMouseDown)
        OnMouseDown(event, hit, handled);
    if (handled)
        return;
    setFocus(Qt::MouseFocusReason);
    // Whatever an earlier press left behind is cleared first; the cases below set just what this
    // press starts.
    FPressPos = pos;
    FDrag = TDrag::None;
    FPressedOnHeader = false;
    FDragFromGroupBox = false;
    FPressMovedFocus = false;
    if (event->button() != Qt::LeftButton) {
        // A right click on a row that is not selected focuses it first, so its menu acts on it.
        if (event->button() == Qt::RightButton &&
            (hit.Kind == TGridHitKind::hkCell || hit.Kind == TGridHitKind::hkIndicator) && hit.Row >= 0) {
            const bool inSelection = FOptions.CellMultiSelect ? FSelection.IsCellSelected(hit.Row, hit.Column)
                                                              : FSelection.IsSelected(hit.Row);
            if (!inSelection)
                MoveFocus(hit.Row, hit.Column >= 0 ? hit.Column : FFocusedColumn, Qt::NoModifier, false);
        }
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (hit.Kind) {
    case TGridHitKind::hkColumnHeader:
        FDragColumn = hit.Column;
        // The grip at the right edge starts sizing at once. Elsewhere the press stays open:
        // mouseMoveEvent may turn it into a drag, and otherwise the release makes it a click.
        if (hit.SizingEdge && FOptions.ColumnSizing) {
            FDrag = TDrag::Size;
            FDragStartX = pos.x();
            FDragStartWidth = FColumns.Column(hit.Column).Width;
        } else {
            FPressedOnHeader = true;
        }
        viewport()->update();
        break;
    case TGridHitKind::hkGroupByBox:
        if (hit.Column >= 0) {
            FDragColumn = hit.Column;
            FPressedOnHeader = true;
            FDragFromGroupBox = true;
        }
        break;
    case TGridHitKind::hkCell: {
        // Asked before MoveFocus, after which every clicked cell would have the focus.
        const bool wasFocused = hit.Row == FFocusedRow && hit.Column == FFocusedColumn;
        MoveFocus(hit.Row, hit.Column, mods, false);
        FPressMovedFocus = !wasFocused;
        // From here a move with the button down spans a rectangle from this cell. With Shift held
        // the old anchor stays in force.
        if (FOptions.CellMultiSelect && !(mods & Qt::ShiftModifier)) {
            FDrag = TDrag::Select;
            FSelectAnchorRow = hit.Row;
            FSelectAnchorColumn = hit.Column;
        }
        if (OnCellClick)
            OnCellClick(hit.Row, hit.Column);
        // The first click focuses a cell and the next one on it opens the editor, so clicking
        // through rows does not start editing.
        if (wasFocused && !mods && FOptions.Editing)
            ShowEditor();
        break;
    }
    case TGridHitKind::hkIndicator:
        // An indicator hit without a row is the corner in the header strip, which selects
        // everything.
        if (hit.Row >= 0)
            MoveFocus(hit.Row, FFocusedColumn, mods, false);
        else if (FOptions.MultiSelect || FOptions.CellMultiSelect)
            SelectAll();
        break;
    case TGridHitKind::hkGroupRow:
        MoveFocus(hit.Row, FFocusedColumn, mods, false);
        if (hit.ExpandButton)
            SetRowExpanded(hit.Row, !FController->RowInfo(hit.Row).Expanded);
        break;
    case TGridHitKind::hkNavigator:
        if (hit.NavigatorButton >= 0)
            NavigatorClicked(TGridNavigatorButton(hit.NavigatorButton));
        break;
    default:
        break;
    }
}

void TGridBandedTableView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (FDrag == TDrag::Size) {
        TGridColumn& c = FColumns.Column(FDragColumn);
        // Worked out from the width and position at the press, so small steps do not add up to an
        // error. From width 120 at x 300, the mouse at 340 gives 160; far to the left the width
        // stops at MinWidth.
        c.Width = std::max(c.MinWidth, FDragStartWidth + pos.x() - FDragStartX);
        FColumns.Changed();
        return;
    }
    // A press turns into a drag after Qt's usual distance, so a hand that trembles a little still
    // makes a click.
    if (FPressedOnHeader && (FOptions.ColumnMoving || FOptions.GroupByBox) &&
        (pos - FPressPos).manhattanLength() > QApplication::startDragDistance()) {
        FDrag = TDrag::Move;
        FPressedOnHeader = false;
        FDragPos = pos;
        viewport()->setCursor(Qt::DragMoveCursor);
        viewport()->update();
        return;
    }
    if (FDrag == TDrag::Move) {
        FDragPos = pos;
        viewport()->update();
        return;
    }
    if (FDrag == TDrag::Select && (event->buttons() & Qt::LeftButton)) {
        const TGridHitInfo hit = HitTest(pos);
        if (hit.Kind == TGridHitKind::hkCell) {
            // SelectCells has made the selection, so the focus is set here directly; MoveFocus
            // without Shift would reduce it to a single cell.
            SelectCells(FSelectAnchorRow, FSelectAnchorColumn, hit.Row, hit.Column, false);
            const int prevRow = FFocusedRow, prevColumn = FFocusedColumn;
            FFocusedRow = hit.Row;
            FFocusedColumn = hit.Column;
            FocusChangedTo(prevRow, FFocusedRow, prevColumn, FFocusedColumn);
        }
        return;
    }
    // With no button down, the cursor alone changes, to show where a column can be sized.
    if (event->buttons() == Qt::NoButton) {
        const TGridHitInfo hit = HitTest(pos);
        const bool sizing =
            hit.Kind == TGridHitKind::hkColumnHeader && hit.SizingEdge && FOptions.ColumnSizing;
        viewport()->setCursor(sizing ? Qt::SplitHCursor : Qt::ArrowCursor);
    }
}

void TGridBandedTableView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The state is copied and cleared first, so a handler called below finds no drag going on.
    const TDrag drag = FDrag;
    const bool click = FPressedOnHeader;
    const int column = FDragColumn;
    FDrag = TDrag::None;
    FPressedOnHeader = false;
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update(); // the dragged header goes
    if (click && !FDragFromGroupBox && column >= 0) {
        // A header click: the owner's handler, or the view's own three-state sort.
        if (OnColumnHeaderClick)
            OnColumnHeaderClick(column);
        else if (FOptions.HeaderSorting)
            CycleSort(column, event->modifiers() & Qt::ShiftModifier);
        viewport()->update();
        return;
    }
    if (click && FDragFromGroupBox && column >= 0) {
        // A click on a grouped column in the box turns its groups round.
        CycleSort(column, true);
        // A grouped column should keep a direction: from descending the first call leads to none,
        // and the second goes on to ascending.
        if (FColumns.Column(column).SortOrder == TGridSortOrder::soNone)
            CycleSort(column, true);
        return;
    }
    if (drag != TDrag::Move || column < 0) {
        viewport()->update();
        return;
    }
    const TGridHitInfo hit = HitTest(pos);
    if (hit.Kind == TGridHitKind::hkGroupByBox) {
        if (!FOptions.GroupByBox)
            return;
        // The column goes before the first item whose middle lies to the right of the mouse, and
        // behind the last when there is none.
        int position = -1;
        const std::vector<QRect> items = GroupByBoxItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (pos.x() < items[i].center().x()) {
                position = int(i);
                break;
            }
        std::vector<int> grouped = FColumns.GroupedColumns();
        const auto at = std::find(grouped.begin(), grouped.end(), column);
        // GroupByColumn takes the column out before it counts, so a target behind its old place
        // moves down by one. With 4, 7, 2 grouped, dropping 4 before 2 gives position 2, corrected
        // to 1, and the result 7, 4, 2.
        if (at != grouped.end() && position > int(at - grouped.begin()))
            --position;
        GroupByColumn(column, position);
        return;
    }
    // Dropped anywhere outside the box, a grouped column leaves the groups.
    if (FDragFromGroupBox) {
        UngroupColumn(column);
        return;
    }
    if (!FOptions.ColumnMoving)
        return;
    if (hit.Kind == TGridHitKind::hkColumnHeader && hit.Column != column) {
        const std::vector<int> inBand = FColumns.BandColumns(hit.Band, false);
        // The place is counted within the target's band; the right half of the header means behind
        // it, the left half before it.
        int position = int(std::find(inBand.begin(), inBand.end(), hit.Column) - inBand.begin());
        const QRect r = ColumnHeaderRect(hit.Column);
        const TColumnGeom* g = GeomOf(hit.Column);
        const int left = g ? PartOrigin(g->Part) + g->X : r.left();
        if (pos.x() > left + (g ? g->Width : r.width()) / 2)
            ++position;
        const TGridColumn& moved = FColumns.Column(column);
        const auto own = std::find(inBand.begin(), inBand.end(), column);
        // The same correction as for groups, needed when the column moves within its band. With 1,
        // 3, 5 in the band, dropping 1 on the right half of 3 gives 2, then 1, and the order 3, 1,
        // 5.
        if (moved.BandIndex == hit.Band && own != inBand.end() && int(own - inBand.begin()) < position)
            --position;
        // Band -1 stands for a layout without bands, and 0 is passed in its place.
        FColumns.MoveColumn(column, hit.Band < 0 ? 0 : hit.Band, position);
    } else if (hit.Kind == TGridHitKind::hkBandHeader && hit.Band >= 0) {
        // Dropped on a band's header, the column goes to the end of that band, which also lets an
        // empty band take its first column.
        FColumns.MoveColumn(column, hit.Band, INT_MAX);
    }
}

void TGridBandedTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const TGridHitInfo hit = HitTest(event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    switch (hit.Kind) {
    case TGridHitKind::hkColumnHeader:
        // Fits the column to its contents; a double click elsewhere on a header does nothing more.
        if (hit.SizingEdge && FOptions.ColumnSizing)
            ApplyBestFit(hit.Column);
        break;
    case TGridHitKind::hkCell:
        if (OnCellDblClick)
            OnCellDblClick(hit.Row, hit.Column);
        // The owner's handler runs first, and the editor then opens on whatever cell has the
        // focus.
        if (FOptions.Editing)
            ShowEditor();
        break;
    case TGridHitKind::hkGroupRow:
        // The expand button has already acted on the press; acting here as well would turn the
        // group back.
        if (!hit.ExpandButton)
            SetRowExpanded(hit.Row, !FController->RowInfo(hit.Row).Expanded);
        break;
    default:
        break;
    }
}

void TGridBandedTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (!OnContextPopup) {
        // Ignored, the event goes on to the parent, which may have a menu of its own.
        event->ignore();
        return;
    }
    // Mouse menus come through the viewport in its coordinates; the menu key comes to the view
    // itself and opens at the focused cell.
    QPoint pos = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // When the focused cell is out of view its rectangle is empty, and the position that came
        // with the event is used.
        const QRect r = CellRect(FFocusedRow, FFocusedColumn);
        if (!r.isEmpty())
            pos = r.center();
    }
    // The handler gets the hit, so that it can choose the menu, and a screen position to open it
    // at.
    OnContextPopup(HitTest(pos), viewport()->mapToGlobal(pos));
    event->accept();
}
