#pragma once
// TGridBandedTableView: the banded table view every result page, tool window and list of the
// program shows its rows in. It paints everything itself on a scroll area (no item views), so a
// million-row result costs only the rows on screen.
//
// Contract:
// - Rows come from a TGridDataController (not owned; SetController). The view owns its column
//   set and options; a change of either re-lays the view out. Bands are single-row: each band is
//   one header cell over its columns, laid side by side (multi-row band layouts are not drawn).
// - Left fixed bands, the scrolling bands and right fixed bands, in that order; the fixed parts
//   stay when the view scrolls sideways, a separator of FixedBandSeparatorWidth pixels between
//   each fixed part and the scrolling part. The right part keeps to the right edge when the
//   columns are wider than the view, and follows the last column otherwise.
// - Rows, from top to bottom: group-by box, band headers, column headers, the rows (data rows,
//   group rows, group footers), the footer, the navigator; each strip only when its option is on.
//   Rows scroll vertically by whole rows (the scroll bar counts lines).
// - Focus: a focused row (view row of the controller, -1 when there is none) and a focused column
//   (column set index). Moving the focus to a data row moves the dataset's current record there
//   when the dataset browses; a move of the dataset's record moves the focus.
// - Selection (TGridBandedSelection): with MultiSelect, Ctrl+click toggles a row, Shift+click and
//   Shift+keys select from the anchor; a click or a key without modifiers selects only the focused
//   row. With CellMultiSelect the same rules select cell rectangles across every band (left,
//   scrolling and right alike) and the columns are remembered in selection order.
// - Sorting: a header click cycles the column none -> ascending -> descending -> none; without
//   Shift the other columns lose their sort. When OnColumnHeaderClick is set the view only calls
//   it. Whenever the sorted columns of the set differ from what the controller was last given,
//   the controller gets the new keys and OnSortingChanged is called; grouping likewise
//   (GroupIndex of the columns).
// - Begin/EndUpdate nest; nothing is painted inside; the outermost EndUpdate lays out and paints.
// - Editing: Enter or F2 (or a click on the focused cell, a double click) opens the cell's editor
//   (CreateGridEditor); the editor's Commit writes through the model's setData when the user
//   changed the value, Cancel (Escape) closes it without writing; Tab commits and moves on.
//   Editing off, group rows, columns without a field and read-only or calculated fields do not
//   edit. Down on the last row appends a record (Appending, grid mode); Escape outside an editor
//   cancels the dataset's pending edit or insert.
// - Focus moved from code (SetFocusedRow/Column) leaves the selection alone; the mouse and keys
//   select as described above.
// - The find panel (SetFindPanel, not owned) sits above the rows and feeds the controller; the
//   view gives the controller its visible columns as the find columns.
// - Hit tests and context menus (OnContextPopup) name the element under a viewport point.
#include "Platform/Grid/GridBandedSelection.h"
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Grid/GridTypes.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TGridDataController;
class TGridInplaceEditor;
class TGridFindPanel;
class TDataSource;
class QMenu;
class QTimer;

// One cell being painted (OnCustomDrawCell).
struct TGridCellInfo {
    QRect Rect;
    int Row = -1;      // view row
    int Column = -1;   // column set index
    int ModelRow = -1; // model row
    QVariant Value;
    QString DisplayText;
    bool Selected = false;
    bool Focused = false;
    bool IsNull = false;
    // Row parity of the view row (odd rows first: row 0 is odd, as people count from one).
    bool Odd = false;
};

struct TGridBandHeaderInfo {
    QRect Rect;
    int Band = -1;
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Hot = false;
    bool Pressed = false;
};

enum class TGridHitKind : uint8_t {
    hkNone,
    hkGroupByBox,
    hkBandHeader,
    hkColumnHeader,
    hkIndicator, // the indicator cell of a row, or the corner above the indicators (Row -1)
    hkCell,
    hkGroupRow,
    hkGroupFooter,
    hkFooter,
    hkNavigator,
};

enum class TGridNavigatorButton : uint8_t {
    nbFirst,
    nbPriorPage,
    nbPrior,
    nbNext,
    nbNextPage,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbSaveBookmark,
    nbGotoBookmark,
};
inline constexpr int GridNavigatorButtonCount = 13;

struct TGridHitInfo {
    TGridHitKind Kind = TGridHitKind::hkNone;
    int Row = -1;    // view row (cells, indicators, group rows, group footers: the group's row)
    int Column = -1; // column set index (headers, cells, footers)
    int Band = -1;   // band index (band and column headers, cells)
    int NavigatorButton = -1;
    bool SizingEdge = false;   // on the right edge of a column header (drag sizes the column)
    bool ExpandButton = false; // on a group row's expand button
};

class TGridBandedTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TGridBandedTableView(QWidget* parent = nullptr);
    ~TGridBandedTableView() override;

    // ---- data
    void SetController(TGridDataController* controller);
    TGridDataController* Controller() const;
    // One column per model field that has none (matched by field name): caption the display
    // label, visible as the field, width from the field's display width.
    void CreateColumnsForFields();

    // ---- columns, options, colours
    TGridColumnSet& Columns() { return FColumns; }
    const TGridColumnSet& Columns() const { return FColumns; }
    const TGridViewOptions& Options() const { return FOptions; }
    void SetOptions(const TGridViewOptions& options);
    const TGridPalette& GridPalette() const { return FPalette; }
    void SetGridPalette(const TGridPalette& palette);
    // Styles by GridStyleRole (an unset role, or an unset part of one, paints with the palette).
    void SetStyles(const TGridViewStyles& styles);
    const TGridViewStyles& Styles() const { return FStyles; }
    void SetNavigatorButtonVisible(TGridNavigatorButton button, bool visible);
    bool NavigatorButtonVisible(TGridNavigatorButton button) const;

    // ---- update
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // Frames the rows area was painted; the benchmark and tests read it.
    int PaintCount() const { return FPaintCount; }

    // ---- geometry
    int RowHeight() const { return FRowHeight; }
    int RowCount() const; // view rows (the controller's)
    int TopRow() const;   // first view row on screen (-1 when none)
    void SetTopRow(int row);
    int VisibleRowCount() const; // whole lines that fit
    void MakeRowVisible(int row);
    void MakeColumnVisible(int column);
    // Rectangles in viewport coordinates; empty when not on screen.
    QRect CellRect(int row, int column) const;
    QRect ColumnHeaderRect(int column) const;
    QRect BandHeaderRect(int band) const;
    QRect FooterRect(int column) const;
    QRect IndicatorRect(int row) const;
    QRect NavigatorButtonRect(TGridNavigatorButton button) const;
    // In viewport coordinates.
    TGridHitInfo HitTest(QPoint pos) const;

    // ---- focus (set from code: the selection stays as it is)
    int FocusedRow() const { return FFocusedRow; }
    int FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedRow(int row);
    void SetFocusedColumn(int column);
    // The focused row's model row (-1 for none or a group row).
    int FocusedModelRow() const;

    // ---- selection
    TGridBandedSelection& Selection() { return FSelection; }
    const TGridBandedSelection& Selection() const { return FSelection; }
    // The selected rows; with none selected, the focused data row.
    std::vector<int> SelectedRows() const;
    // Cell mode: the selected columns in selection order; row mode: the visible columns in
    // display order.
    std::vector<int> SelectedColumns() const;
    void SelectAll();
    void ClearSelection();
    // Cell mode: selects the rectangle between two cells (display order decides the columns).
    void SelectCells(int anchorRow, int anchorColumn, int row, int column, bool keep = false);

    // ---- sort, group, merge
    // Sets a column's sort as a header click would; add keeps the other columns' sort.
    void CycleSort(int column, bool add);
    void GroupByColumn(int column, int position); // position among the grouped columns; -1: last
    void UngroupColumn(int column);
    void ExpandAll();
    void CollapseAll();
    void SetRowExpanded(int row, bool expanded);

    // ---- widths
    // Widest display text over BestFitMaxRowCount rows (all when 0) and the caption.
    void ApplyBestFit(int column);
    void ApplyBestFitAll();
    int BestFitWidth(int column) const;

    // ---- bands
    // Adds a band at the end of the scrolling bands and scrolls to it; returns its index.
    int AddBand(const QString& caption);
    // Columns up to (left) or from (right) the given column go into that side's first fixed band
    // (made when there is none); off moves them back into the first scrolling band.
    void SetFixedColumns(int column, TGridFixedKind side, bool on);

    // ---- editing
    bool Editing() const;
    bool ShowEditor(); // the focused cell; false when it cannot be edited
    void HideEditor(bool commit);
    TGridInplaceEditor* ActiveEditor() const;

    // ---- the find panel (not owned: it becomes the view's child while set, shown above the rows)
    void SetFindPanel(TGridFindPanel* panel);
    TGridFindPanel* FindPanel() const;
    void ShowFindPanel(bool show);

    // ---- chooser
    // Shows the column chooser tool window (made once, owned by the view).
    void ShowColumnChooser(const QString& caption);

    // ---- hooks
    std::function<void(QPainter&, const TGridCellInfo&, bool& done)> OnCustomDrawCell;
    std::function<void(QPainter&, const TGridBandHeaderInfo&, bool& done)> OnCustomDrawBandHeader;
    std::function<void(int prevRow, int row)> OnFocusedRecordChanged;
    std::function<void(int prevColumn, int column)> OnFocusedItemChanged;
    std::function<void(int row, int column)> OnCellClick;
    std::function<void(int row, int column)> OnCellDblClick;
    std::function<void(QKeyEvent*, bool& handled)> OnKeyDown;
    std::function<void(QMouseEvent*, const TGridHitInfo&, bool& handled)> OnMouseDown;
    std::function<void(const TGridHitInfo&, QPoint global)> OnContextPopup;
    std::function<void()> OnSortingChanged;
    std::function<void(int column)> OnColumnHeaderClick;
    std::function<void(TGridNavigatorButton button, bool& handled)> OnNavigatorClick;

signals:
    void OptionsChanged();
    void ColumnsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct TColumnGeom {
        int Column = -1;
        int Band = -1;
        int Part = 1; // 0 left, 1 scrolling, 2 right
        int X = 0;    // from the start of its part
        int Width = 0;
    };
    struct TBandGeom {
        int Band = -1;
        int Part = 1;
        int X = 0;
        int Width = 0;
    };
    // A line on screen: a controller row or the footer of the group that a group row opens.
    struct TLine {
        int Row;      // controller row; for a footer: the last row of the group
        int GroupRow; // footer lines: the group row; -1 otherwise
        int Level;    // footer lines: the group's level
    };

    void ColumnsChangedInternal();
    void ControllerReset();
    void ControllerAppended(int first, int count);
    void Relayout();
    void RebuildLines();
    void UpdateScrollBars();
    // Rows appended: the vertical range follows now, or a little later when it changed only just.
    void UpdateScrollRangeSoon();
    void SyncSortAndGroups();
    void ApplyFontMetrics();
    int LineCount() const;
    TLine LineAt(int line) const;
    int LineOfRow(int row) const;
    int TopLine() const;

    // Strip geometry (viewport coordinates).
    int GroupByBoxHeight() const;
    int BandHeaderTop() const;
    int ColumnHeaderTop() const;
    int RowsTop() const;
    int RowsBottom() const; // exclusive
    int FooterTop() const;
    int NavigatorTop() const;
    int IndicatorWidth() const;
    int GroupIndentWidth() const;
    int PartOrigin(int part) const;
    int PartClipLeft(int part) const;
    int PartClipRight(int part) const;
    QRect ColumnSpan(const TColumnGeom& g, int top, int height) const;
    const TColumnGeom* GeomOf(int column) const;
    int DisplayPos(int column) const;
    std::vector<int> NavigatorButtons() const;
    std::vector<QRect> GroupByBoxItems() const;

    // Painting.
    void PaintGroupByBox(QPainter& p);
    void PaintBandHeaders(QPainter& p);
    void PaintColumnHeaders(QPainter& p);
    void PaintRows(QPainter& p, const QRect& dirty);
    void PaintDataLine(QPainter& p, int line, int row, int y);
    void PaintGroupLine(QPainter& p, int row, int y);
    void PaintGroupFooterLine(QPainter& p, const TLine& l, int y);
    void PaintFooter(QPainter& p);
    void PaintSummaryBox(QPainter& p, const QRect& inner, const QRect& clip, const QString& text,
                         const QColor& fore);
    void PaintNavigator(QPainter& p);
    void PaintDragged(QPainter& p);
    void PaintHeaderCell(QPainter& p, const QRect& r, const QString& text, Qt::Alignment align,
                         const QString& role, const TStyle* own, bool pressed);
    QColor Colour(const QString& role, bool text, const QColor& fallback) const;
    const TStyle* StyleOf(const QString& role) const;
    // The font of a role's style when it has one, else the view's own.
    QFont RoleFont(const QString& role) const;
    QString SummaryText(const TGridSummary& summary, const QVariant& value) const;

    // Interaction.
    void MoveFocus(int row, int column, Qt::KeyboardModifiers mods, bool fromKeys, bool select = true);
    void FocusChangedTo(int prevRow, int row, int prevColumn, int column);
    bool ColumnEditable(int column) const;
    int ModelColumnOf(int column) const;
    void CommitEditor();
    void NavigatorClicked(TGridNavigatorButton button);
    void DataSetScrolled();
    void PlaceFindPanel();
    std::vector<int> DisplayColumnsNow() const;

    TGridColumnSet FColumns;
    TGridViewOptions FOptions;
    TGridPalette FPalette;
    TGridViewStyles FStyles;
    QPointer<TGridDataController> FController;
    std::unique_ptr<TDataSource> FSource; // follows the dataset's current record
    std::vector<TColumnGeom> FGeom;       // display order
    std::vector<TBandGeom> FBandGeom;
    int FPartWidth[3] = {0, 0, 0};
    std::vector<TLine> FLines; // empty: every line is the controller row of the same number
    bool FUseLines = false;
    int FRowHeight = 20;
    int FUpdateCount = 0;
    bool FDirty = false;
    // The last scroll range set, and the later one asked for while rows stream in.
    QElapsedTimer FScrollRangeClock;
    QTimer* FScrollRangeTimer = nullptr;
    int FPaintCount = 0;
    int FFocusedRow = -1;
    int FFocusedColumn = -1;
    TGridBandedSelection FSelection;
    std::vector<int> FAppliedGroups; // model columns last given to the controller
    std::vector<int> FAppliedFindColumns;
    std::vector<std::pair<int, bool>> FAppliedSort; // (model column, descending)
    bool FNavigatorVisible[GridNavigatorButtonCount];
    QPointer<TGridInplaceEditor> FEditor;
    int FEditRow = -1, FEditColumn = -1;
    bool FInFocusChange = false;
    QVariant FSavedBookmark;
    QPointer<QWidget> FChooser;
    QPointer<TGridFindPanel> FFindPanel;

    // Mouse state.
    enum class TDrag : uint8_t { None, Size, Move, Select };
    TDrag FDrag = TDrag::None;
    int FDragColumn = -1;
    int FDragStartX = 0;
    int FDragStartWidth = 0;
    QPoint FPressPos;
    QPoint FDragPos;
    bool FPressedOnHeader = false;
    bool FDragFromGroupBox = false;
    int FSelectAnchorRow = -1, FSelectAnchorColumn = -1;
    bool FPressMovedFocus = false;
};
