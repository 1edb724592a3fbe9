/*
 * Drives a banded grid view through real mouse, key, paint and context menu events and checks
 * geometry, selection, sorting, editing, grouping and drawing against a small in-memory table.
 * Data runs from the table through the dataset model and the controller to the view, and edits,
 * deletions and record moves are checked in both directions. Each test starts with Bind(), which
 * fills the table, wires the chain and shows the window, since cell and header rectangles mean
 * something only once the view is laid out. Tests that change columns or bands directly then call
 * Changed(), and option changes go through a copy handed back with SetOptions(). Expected rows and
 * columns follow from the repeating value pattern that Fill() writes.
 */
#include "Platform/Grid/GridBandedView.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridColumnChooser.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ID, NAME, DEPT, KIND, PRICE, NOTE: NAME grows longer on row `longRow` (when given).
void Fill(TMemTable& t, int rows, int longRow = -1) {
    // The order of these definitions is a contract: the appender below addresses fields by
    // position, 0 for ID up to 5 for NOTE. A field inserted in the middle shifts the numbers that
    // come after it.
    t.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 60);
    t.FieldDefs().Add(QStringLiteral("DEPT"), TFieldType::ftWideString, 10);
    t.FieldDefs().Add(QStringLiteral("KIND"), TFieldType::ftWideString, 10);
    t.FieldDefs().Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideString, 20);
    t.CreateDataSet();
    static const char16_t* depts[] = {u"営業部", u"開発部", u"総務部"};
    static const char16_t* kinds[] = {u"A", u"B"};
    // The appender is told the row count up front, takes one Post() per row and is closed by
    // Finish() after the loop.
    TRowAppender a = t.BeginAppend(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        a.SetInt32(0, i + 1);
        // The number in the name wraps at 1000, so in the big tables row 1000 is called 名前0 again;
        // names are unique only up to 1000 rows. The long name keeps the full row number, which
        // the best-fit test needs to rebuild the exact text.
        const QString name = i == longRow ? QStringLiteral("とても長い名前がここにあります_%1").arg(i)
                                          : QStringLiteral("名前%1").arg(i % 1000);
        a.SetText(1, name);
        // DEPT changes on each row and repeats after three, while KIND changes every three rows
        // and repeats after six. Row 4 gets depts[1] and kinds[1], that is 開発部 and B; row 6 gets
        // 営業部 and A. With 12 rows each department therefore owns four rows, two of each kind, and
        // the grouping and merging tests count on that.
        a.SetText(2, QStringView(depts[i % 3]));
        a.SetText(3, QStringView(kinds[(i / 3) % 2]));
        a.SetFloat(4, 10.0 + i);
        // Rows 0, 4, 8 and so on never set NOTE, so the column holds NULLs from the first row on,
        // which gives the best-fit test its NULL marker to measure.
        if (i % 4 != 0)
            a.SetText(5, QStringLiteral("備考"));
        a.Post();
    }
    a.Finish();
}

// Shared fixture with a fresh table and view for each test. The member order matters: the
// controller is built on the address of the model, and destruction runs backwards, so the view
// goes first, then the controller, the model and the table, and nothing outlives what it was
// connected to.
struct BandedView : ::testing::Test {
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller{&model};
    TGridBandedTableView view;

    // The order is table, model, controller, columns, window: the columns are made from the
    // fields, so the dataset has to be reachable through the controller by then. Showing the
    // window and running the event loop once lets pending resize and layout events arrive before a
    // test asks for a rectangle.
    void Bind(int rows, int longRow = -1) {
        Fill(table, rows, longRow);
        model.SetDataSet(&table);
        view.SetController(&controller);
        view.CreateColumnsForFields();
        view.resize(640, 360);
        view.show();
        QApplication::processEvents();
    }
    // Turns a field name into the column's index in the set. That index is not the screen
    // position: after bands or drags rearrange the columns, DisplayColumns() gives the order on
    // screen.
    int Col(const char* field) const { return view.Columns().IndexOfField(QString::fromLatin1(field)); }
    // Left fixed band with ID, scrolling band with NAME, DEPT, KIND, PRICE, right fixed band with NOTE.
    void ThreeBands() {
        // Adding bands, moving columns and setting widths happen inside one update bracket, so the
        // half-built arrangement is not treated as finished. The four scrolling columns get 160
        // each, 640 in total, as wide as the whole window; together with the two fixed bands they
        // must overflow and give the scroll bar a range.
        TGridColumnSet& set = view.Columns();
        set.BeginUpdate();
        set.Band(0).Caption = QStringLiteral("明細");
        const int left = set.AddBand(TGridBand{QStringLiteral("固定左"), true, TGridFixedKind::fkLeft});
        const int right = set.AddBand(TGridBand{QStringLiteral("固定右"), true, TGridFixedKind::fkRight});
        set.MoveColumn(Col("ID"), left, 0);
        set.MoveColumn(Col("NOTE"), right, 0);
        for (const char* f : {"NAME", "DEPT", "KIND", "PRICE"})
            set.Column(Col(f)).Width = 160;
        // Widths and captions are written straight into the column and band objects, so the set
        // has to be told with Changed() that something is different.
        set.Changed();
        set.EndUpdate();
    }
    // Works only for a cell that is on screen: a column scrolled under a fixed band has an empty
    // rectangle, and its centre is no place to click.
    QPoint CellCentre(int row, int column) const { return view.CellRect(row, column).center(); }
    void Click(QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Mouse events go to the viewport because the view's rectangles are in viewport
        // coordinates. Key events in the tests go to the view itself instead.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, pos);
    }
};

// Checks the layout rule for fixed bands: they keep their rectangles whatever the scroll position,
// and CellRect() gives only the part of a scrolling cell that is left visible between them.
TEST_F(BandedView, FixedBandsStayWhileTheMiddleScrolls) {
    Bind(50);
    ThreeBands();
    const QRect id = view.CellRect(0, Col("ID"));
    const QRect note = view.CellRect(0, Col("NOTE"));
    const QRect name = view.CellRect(0, Col("NAME"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_FALSE(note.isEmpty());
    // The columns are wider than the view: the right band keeps to the right edge.
    EXPECT_EQ(note.right(), view.viewport()->width() - 1);
    EXPECT_EQ(name.left(), id.right() + 1 + view.Options().FixedBandSeparatorWidth);
    ASSERT_GT(view.horizontalScrollBar()->maximum(), 0);
    const QRect idHeader = view.ColumnHeaderRect(Col("ID"));
    view.horizontalScrollBar()->setValue(100);
    EXPECT_EQ(view.CellRect(0, Col("ID")), id);
    EXPECT_EQ(view.CellRect(0, Col("NOTE")), note);
    EXPECT_EQ(view.ColumnHeaderRect(Col("ID")), idHeader);
    // NAME scrolled under the left band: only what is right of it shows, never over it.
    const QRect scrolled = view.CellRect(0, Col("NAME"));
    EXPECT_EQ(scrolled.left(), name.left());
    // With 100 of NAME's 160 pixels under the left band, 60 remain; the visible part still begins
    // where the column began, and DEPT starts 60 pixels after that.
    EXPECT_EQ(scrolled.width(), 160 - 100);
    EXPECT_EQ(view.CellRect(0, Col("DEPT")).left(), name.left() + 160 - 100);
    // 200 is more than NAME's 160, so the whole column is under the band and its rectangle has to
    // be empty, not negative in width or drawn over ID.
    view.horizontalScrollBar()->setValue(200);
    EXPECT_TRUE(view.CellRect(0, Col("NAME")).isEmpty());
    // To the end: the last scrolling column ends right before the right band's separator.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    const QRect price = view.CellRect(0, Col("PRICE"));
    EXPECT_EQ(price.right() + 1 + view.Options().FixedBandSeparatorWidth, note.left());
    // Narrow columns: the right band follows the last column instead of the edge.
    for (const char* f : {"NAME", "DEPT", "KIND", "PRICE"})
        view.Columns().Column(Col(f)).Width = 40;
    view.Columns().Changed();
    // Four columns of 40 take 160 pixels and fit beside the fixed bands, so the scroll range
    // collapses to 0 and the offset left over from before must not shift the cells any more.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.CellRect(0, Col("NOTE")).left(),
              view.CellRect(0, Col("PRICE")).right() + 1 + view.Options().FixedBandSeparatorWidth);
    EXPECT_LT(view.CellRect(0, Col("NOTE")).right(), view.viewport()->width() - 1);
}

// Switches on the optional parts of the view and then asks HitTest() about one point in each kind
// of element. The table of cases also fixes which of row, column and band are filled in; those
// that do not apply are -1, as with the footer, which names its column but no band.
TEST_F(BandedView, HitTestNamesEveryElement) {
    Bind(30);
    ThreeBands();
    TGridViewOptions o = view.Options();
    o.GroupByBox = true;
    o.Footer = true;
    o.Navigator = true;
    view.SetOptions(o);
    // Gives the footer something to show, a sum under PRICE, while the footer case itself probes
    // the cell under NOTE.
    view.Columns().Column(Col("PRICE")).FooterSummary.Kind = TGridSummaryKind::skSum;
    view.Columns().Changed();
    const int id = Col("ID"), note = Col("NOTE");
    const int leftBand = view.Columns().FirstBandOfKind(TGridFixedKind::fkLeft);
    struct TCase {
        const char* Name;
        QPoint At;
        TGridHitKind Kind;
        int Row, Column, Band;
    } cases[] = {
        {"GroupByBox", QPoint(300, 5), TGridHitKind::hkGroupByBox, -1, -1, -1},
        {"BandHeader", view.BandHeaderRect(leftBand).center(), TGridHitKind::hkBandHeader, -1, -1, leftBand},
        {"ColumnHeader", view.ColumnHeaderRect(note).center(), TGridHitKind::hkColumnHeader, -1, note,
         view.Columns().Column(note).BandIndex},
        {"Cell", CellCentre(2, id), TGridHitKind::hkCell, 2, id, leftBand},
        {"CellRightBand", CellCentre(3, note), TGridHitKind::hkCell, 3, note,
         view.Columns().Column(note).BandIndex},
        {"Indicator", view.IndicatorRect(4).center(), TGridHitKind::hkIndicator, 4, -1, -1},
        {"Footer", view.FooterRect(note).center(), TGridHitKind::hkFooter, -1, note, -1},
        {"Navigator", view.NavigatorButtonRect(TGridNavigatorButton::nbNext).center(),
         TGridHitKind::hkNavigator, -1, -1, -1},
        {"Outside", QPoint(-5, -5), TGridHitKind::hkNone, -1, -1, -1},
    };
    for (const TCase& c : cases) {
        // Adds the case name to a failure message, since the checks in the loop share the same
        // lines for all cases.
        SCOPED_TRACE(c.Name);
        const TGridHitInfo hit = view.HitTest(c.At);
        EXPECT_EQ(int(hit.Kind), int(c.Kind));
        EXPECT_EQ(hit.Row, c.Row);
        EXPECT_EQ(hit.Column, c.Column);
        EXPECT_EQ(hit.Band, c.Band);
    }
    EXPECT_EQ(view.HitTest(view.NavigatorButtonRect(TGridNavigatorButton::nbLast).center()).NavigatorButton,
              int(TGridNavigatorButton::nbLast));
    const QRect header = view.ColumnHeaderRect(id);
    // The sizing edge belongs to the header on its left: one pixel inside the right border still
    // hits ID's header, with the flag set, while the centre is for clicking and dragging only.
    EXPECT_TRUE(view.HitTest(QPoint(header.right() - 1, header.center().y())).SizingEdge);
    EXPECT_FALSE(view.HitTest(header.center()).SizingEdge);
    // Below the last row there is nothing.
    view.resize(640, 40 * view.RowHeight());
    const QPoint below(CellCentre(29, id).x(), CellCentre(29, id).y() + 2 * view.RowHeight());
    ASSERT_LT(below.y(), view.FooterRect(note).top());
    EXPECT_EQ(int(view.HitTest(below).Kind), int(TGridHitKind::hkNone));
}

// Group footers take up a row's height on screen but have no row number of their own, so screen
// position and row index drift apart. The test works out pixel positions by hand from one data
// cell to check that HitTest() accounts for this.
TEST_F(BandedView, GroupRowsAndGroupFootersAreHit) {
    Bind(12);
    // Both tests that group rows leave grid mode before they do so; the controller then holds the
    // groups and numbers group rows and data rows in one sequence.
    controller.SetGridMode(false);
    view.GroupByColumn(Col("DEPT"), -1);
    view.GroupByColumn(Col("KIND"), -1);
    ASSERT_EQ(controller.GroupColumns().size(), 2u);
    controller.ExpandAll();
    // Footers switched on once the groups are there.
    TGridViewOptions o = view.Options();
    o.GroupFooters = TGridGroupFooters::gfAlwaysVisible;
    view.SetOptions(o);
    // A negative model row marks a visible row without a record behind it, here the first group
    // header.
    ASSERT_LT(controller.ModelRow(0), 0);
    // Row 0 opens the first department, row 1 its first kind, row 2 is data.
    const QRect data = view.CellRect(2, Col("NAME"));
    ASSERT_FALSE(data.isEmpty());
    // Walks up from the data in row 2 by two row heights, then half a row down, to land in the
    // middle of row 0. No footer can lie in between, since both groups have only just been opened.
    const int y0 = data.top() - 2 * view.RowHeight() + view.RowHeight() / 2;
    TGridHitInfo hit = view.HitTest(QPoint(data.center().x(), y0));
    EXPECT_EQ(int(hit.Kind), int(TGridHitKind::hkGroupRow));
    EXPECT_EQ(hit.Row, 0);
    // The first kind group of the first department holds two rows; its footer follows them.
    const TGridRowInfo kind = controller.RowInfo(1);
    // DataRowCount is 2 here, so the point lies two and a half row heights below the top of row 2:
    // past data rows 2 and 3 and in the middle of the inner footer. The hit reports row 1, the
    // group row that the footer sums up.
    const int footerY = data.top() + kind.DataRowCount * view.RowHeight() + view.RowHeight() / 2;
    hit = view.HitTest(QPoint(data.center().x(), footerY));
    EXPECT_EQ(int(hit.Kind), int(TGridHitKind::hkGroupFooter));
    EXPECT_EQ(hit.Row, 1);
    // Collapsing everything leaves the outer group rows, each followed by its footer.
    view.CollapseAll();
    const QRect first = view.IndicatorRect(0);
    EXPECT_EQ(int(view.HitTest(QPoint(100, first.center().y() + view.RowHeight())).Kind),
              int(TGridHitKind::hkGroupFooter));
    // The second group row starts two row heights below the first although its index is only one
    // higher, because the footer of the first lies between them.
    EXPECT_EQ(view.IndicatorRect(1).top(), first.top() + 2 * view.RowHeight());
}

// With cell selection on, a Shift click spans a rectangle between the anchor and the clicked cell.
// Its columns are counted in display order across the bands, not by index or by pixels, so it also
// covers columns that are scrolled out of sight.
TEST_F(BandedView, CellRectangleSpansTheFrozenBandsInDisplayOrder) {
    Bind(40);
    ThreeBands();
    TGridViewOptions o = view.Options();
    o.CellMultiSelect = true;
    o.MultiSelect = true;
    view.SetOptions(o);
    // The anchor is right and above, the second click left and below, so the rectangle is drawn
    // backwards across the columns; rows and columns must still come out in ascending display
    // order.
    Click(CellCentre(2, Col("NOTE")));
    Click(CellCentre(5, Col("ID")), Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
    const std::vector<int> shown = view.Columns().DisplayColumns();
    EXPECT_EQ(view.SelectedColumns(), shown); // ID, the scrolling four, NOTE
    EXPECT_TRUE(view.Selection().IsCellSelected(4, Col("KIND")));
    EXPECT_FALSE(view.Selection().IsCellSelected(6, Col("KIND")));
    // The same rectangle by keys while the middle is scrolled away.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    Click(CellCentre(1, Col("ID")));
    // From ID in the fixed band, Right goes to the next column in display order, which is NAME,
    // even though NAME is hidden under the band at this scroll position.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(view.SelectedColumns(), (std::vector<int>{Col("ID"), Col("NAME")}));
    // Ctrl adds a cell; its column follows in selection order.
    Click(CellCentre(8, Col("NOTE")), Qt::ControlModifier);
    EXPECT_EQ(view.SelectedColumns(), (std::vector<int>{Col("ID"), Col("NAME"), Col("NOTE")}));
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1, 2, 8}));
    // A plain click starts again.
    Click(CellCentre(3, Col("DEPT")));
    EXPECT_EQ(view.SelectedColumns(), (std::vector<int>{Col("DEPT")}));
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{3}));
}

// A Shift range is rebuilt from the anchor each time instead of being added to. A plain or Ctrl
// click sets the anchor; Shift clicks and Shift keys move only the other end.
TEST_F(BandedView, ShiftRangesGrowFromTheAnchor) {
    Bind(40);
    TGridViewOptions o = view.Options();
    o.MultiSelect = true;
    view.SetOptions(o);
    Click(CellCentre(3, Col("NAME")));
    Click(CellCentre(7, Col("NAME")), Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{3, 4, 5, 6, 7}));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    // The anchor is still row 3, so the range turns round: rows 4 to 8 drop out and 1 to 3 take
    // their place.
    Click(CellCentre(1, Col("NAME")), Qt::ShiftModifier); // round the anchor
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1, 2, 3}));
    Click(CellCentre(10, Col("NAME")), Qt::ControlModifier);
    // Only the range that belongs to the new anchor, 10 to 12, is formed; rows 1 to 3 were there
    // before the Ctrl click and stay.
    Click(CellCentre(12, Col("NAME")), Qt::ShiftModifier); // the anchor moved to the Ctrl row
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1, 2, 3, 10, 11, 12}));
    // Focusing rows from code (an owner walking the selection) keeps the selection.
    view.SetFocusedRow(2);
    view.SetFocusedRow(11);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1, 2, 3, 10, 11, 12}));
    // A plain key, unlike SetFocusedRow(), replaces the selection. The focus was set to 11 from
    // code, so Down lands on 12 and leaves it as the only selected row.
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{12}));
    EXPECT_EQ(view.FocusedRow(), 12);
}

// The selection is kept as intervals, so selecting 200000 rows costs one entry and not one per
// row.
TEST_F(BandedView, SelectAllOfManyRowsIsOneInterval) {
    Bind(200000);
    TGridViewOptions o = view.Options();
    o.MultiSelect = true;
    view.SetOptions(o);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(view.Selection().Intervals().size(), 1u);
    EXPECT_EQ(view.Selection().Count(), 200000);
    EXPECT_TRUE(view.Selection().IsSelected(199999));
    // Rows going away take their selection with them.
    table.Last();
    table.Delete();
    EXPECT_EQ(view.Selection().Count(), 199999);
}

// Follows the sort state of a header through ascending, descending and none, and checks both ends
// of the chain: the columns' SortOrder in the view and the key list that the controller sends out.
TEST_F(BandedView, HeaderClicksCycleThreeStatesAndShiftAddsColumns) {
    Bind(20);
    std::vector<std::vector<TGridSortKey>> requested;
    QObject::connect(&controller, &TGridDataController::SortingRequested,
                     [&](const std::vector<TGridSortKey>& keys) { requested.push_back(keys); });
    int changes = 0;
    view.OnSortingChanged = [&] { ++changes; };
    const int name = Col("NAME"), dept = Col("DEPT"), price = Col("PRICE");
    auto order = [&](int c) { return view.Columns().Column(c).SortOrder; };
    Click(view.ColumnHeaderRect(name).center());
    EXPECT_EQ(order(name), TGridSortOrder::soAscending);
    Click(view.ColumnHeaderRect(name).center());
    EXPECT_EQ(order(name), TGridSortOrder::soDescending);
    Click(view.ColumnHeaderRect(name).center());
    EXPECT_EQ(order(name), TGridSortOrder::soNone);
    Click(view.ColumnHeaderRect(name).center());
    Click(view.ColumnHeaderRect(dept).center()); // without Shift: NAME loses its sort
    EXPECT_EQ(order(name), TGridSortOrder::soNone);
    EXPECT_EQ(order(dept), TGridSortOrder::soAscending);
    // Shift keeps DEPT as the first key and takes PRICE through two steps of its own cycle, to
    // descending as the second key.
    Click(view.ColumnHeaderRect(price).center(), Qt::ShiftModifier);
    Click(view.ColumnHeaderRect(price).center(), Qt::ShiftModifier);
    EXPECT_EQ(order(dept), TGridSortOrder::soAscending);
    EXPECT_EQ(order(price), TGridSortOrder::soDescending);
    EXPECT_EQ(view.Columns().SortedColumns(), (std::vector<int>{dept, price}));
    ASSERT_FALSE(requested.empty());
    // This reference points into a vector that grows with each sort request, so it may be read
    // only until the next header click.
    const std::vector<TGridSortKey>& last = requested.back();
    ASSERT_EQ(last.size(), 2u);
    // The keys sent out carry the model's field index, while the view's own lists carry column
    // indexes; the two are compared with their own kind.
    EXPECT_EQ(last[0].Column, model.FieldIndex(QStringLiteral("DEPT")));
    EXPECT_FALSE(last[0].Descending);
    EXPECT_EQ(last[1].Column, model.FieldIndex(QStringLiteral("PRICE")));
    EXPECT_TRUE(last[1].Descending);
    EXPECT_EQ(changes, int(requested.size()));
    // Shift on the primary column takes only it out.
    Click(view.ColumnHeaderRect(dept).center(), Qt::ShiftModifier);
    Click(view.ColumnHeaderRect(dept).center(), Qt::ShiftModifier);
    EXPECT_EQ(view.Columns().SortedColumns(), (std::vector<int>{price}));
    EXPECT_EQ(view.Columns().Column(price).SortIndex, 0);
    // An owner's handler replaces the view's own sorting.
    int heard = -1;
    // Once a handler is set, the click is only reported to it: NAME stays unsorted and PRICE keeps
    // its old order.
    view.OnColumnHeaderClick = [&](int column) { heard = column; };
    Click(view.ColumnHeaderRect(name).center());
    EXPECT_EQ(heard, name);
    EXPECT_EQ(order(name), TGridSortOrder::soNone);
    EXPECT_EQ(order(price), TGridSortOrder::soDescending);
}

TEST_F(BandedView, BestFitReadsOnlyTheRowsItIsAllowed) {
    // The long name sits in row 150, outside a limit of 100 rows and inside no limit at all, so
    // the measured width tells how far the fit has read.
    Bind(300, 150);
    const QFontMetrics fm(view.font());
    const int name = Col("NAME");
    const int longText = fm.horizontalAdvance(QStringLiteral("とても長い名前がここにあります_150"));
    TGridViewOptions o = view.Options();
    o.BestFitMaxRowCount = 100;
    view.SetOptions(o);
    const int limited = view.BestFitWidth(name);
    EXPECT_LT(limited, longText);
    int widest = 0;
    // Measures the same rows that the limited fit may read, 0 to 99. The result must hold the
    // widest of them, so a fit that stopped too early would show up here.
    for (int i = 0; i < 100; ++i)
        widest = std::max(widest, fm.horizontalAdvance(QStringLiteral("名前%1").arg(i)));
    EXPECT_GE(limited, widest);
    // Zero means no limit, so row 150 is now measured. The width must hold the long text with less
    // than 20 pixels to spare.
    o.BestFitMaxRowCount = 0;
    view.SetOptions(o);
    view.ApplyBestFit(name);
    EXPECT_GE(view.Columns().Column(name).Width, longText);
    EXPECT_LT(view.Columns().Column(name).Width, longText + 20);
    // NULL cells count with their marker; a long caption wins over short values.
    const int note = Col("NOTE");
    EXPECT_GE(view.BestFitWidth(note), fm.horizontalAdvance(view.Options().NullMarker));
    view.Columns().Column(Col("ID")).Caption = QStringLiteral("とても長い見出しの列です");
    EXPECT_GE(view.BestFitWidth(Col("ID")), fm.horizontalAdvance(QStringLiteral("とても長い見出しの列です")));
}

// BeginUpdate() and EndUpdate() nest by counting: while the count is above zero the view neither
// paints nor lays out, and only the call that brings it back to zero does the work that was put
// off.
TEST_F(BandedView, NestedUpdatesPaintNothingUntilTheLastEnd) {
    Bind(10);
    // repaint() paints at once instead of queueing like update(), so the paint counter can be
    // compared right after it without running the event loop.
    view.viewport()->repaint();
    const int painted = view.PaintCount();
    ASSERT_GT(painted, 0);
    const QRect before = view.CellRect(0, Col("DEPT"));
    view.BeginUpdate();
    view.BeginUpdate();
    view.Columns().Column(Col("NAME")).Width += 50;
    view.Columns().Changed();
    view.viewport()->repaint();
    EXPECT_EQ(view.PaintCount(), painted);
    view.EndUpdate();
    view.viewport()->repaint();
    EXPECT_EQ(view.PaintCount(), painted);
    EXPECT_EQ(view.CellRect(0, Col("DEPT")), before); // laid out only at the end
    view.EndUpdate();
    EXPECT_EQ(view.CellRect(0, Col("DEPT")).left(), before.left() + 50);
    view.viewport()->repaint();
    EXPECT_EQ(view.PaintCount(), painted + 1);
    // The count stops at zero. If it went negative, the next BeginUpdate() would only bring it
    // back to zero and would no longer hold off painting.
    view.EndUpdate(); // one too many changes nothing
    EXPECT_FALSE(view.Updating());
}

TEST_F(BandedView, OnlyVisibleCellsArePaintedAndDoneSkipsTheDefault) {
    Bind(100000);
    int calls = 0, maxRow = -1;
    // The callback runs before the view's own drawing of each cell, and setting done tells the
    // view to leave that drawing out. Counting the calls shows that the work depends on the
    // window's height and not on the 100000 rows.
    view.OnCustomDrawCell = [&](QPainter& p, const TGridCellInfo& cell, bool& done) {
        ++calls;
        maxRow = std::max(maxRow, cell.Row);
        if (cell.Column == 1) {
            p.fillRect(cell.Rect, Qt::magenta);
            done = true;
        }
    };
    view.SetTopRow(50000);
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_GT(calls, 0);
    // One row more than VisibleRowCount() is allowed for a last row that is cut off by the lower
    // edge.
    EXPECT_LE(calls, (view.VisibleRowCount() + 1) * int(view.Columns().DisplayColumns().size()));
    EXPECT_LE(maxRow, 50000 + view.VisibleRowCount());
    const QRect r = view.CellRect(50001, 1);
    // The centre pixel is still magenta in the finished picture, so no default background or text
    // was painted over it afterwards.
    EXPECT_EQ(QColor(shot.pixel(r.center())), QColor(Qt::magenta));
}

// The steps form one walk: each starts from the cell where the previous one ended, so a step
// inserted or removed changes what the later ones should expect.
TEST_F(BandedView, KeysMoveTheFocusAndTabCycles) {
    Bind(100);
    TGridViewOptions o = view.Options();
    o.Appending = false; // Down on the last row stays there
    view.SetOptions(o);
    const std::vector<int> cols = view.Columns().DisplayColumns();
    view.setFocus();
    view.SetFocusedRow(0);
    view.SetFocusedColumn(cols.front());
    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Row;
        int Column;
    };
    // A page is one row less than what fits, so one row stays in sight as a link. With 12 visible
    // rows, PageDown goes from row 1 to 12 and PageUp returns to 1.
    const int page = view.VisibleRowCount() - 1;
    const TStep steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1, cols[0]},
        {Qt::Key_Right, Qt::NoModifier, 1, cols[1]},
        {Qt::Key_End, Qt::NoModifier, 1, cols.back()},
        {Qt::Key_Tab, Qt::NoModifier, 2, cols[0]}, // wraps to the next row
        {Qt::Key_Backtab, Qt::ShiftModifier, 1, cols.back()},
        {Qt::Key_Home, Qt::NoModifier, 1, cols[0]},
        {Qt::Key_PageDown, Qt::NoModifier, 1 + page, cols[0]},
        {Qt::Key_PageUp, Qt::NoModifier, 1, cols[0]},
        {Qt::Key_End, Qt::ControlModifier, 99, cols.back()},
        {Qt::Key_Down, Qt::NoModifier, 99, cols.back()},
        {Qt::Key_Home, Qt::ControlModifier, 0, cols[0]},
        {Qt::Key_Up, Qt::NoModifier, 0, cols[0]},
    };
    for (const TStep& s : steps) {
        QTest::keyClick(&view, s.Key, s.Mods);
        SCOPED_TRACE(QTest::toString(QKeySequence(int(s.Key) | int(s.Mods))));
        EXPECT_EQ(view.FocusedRow(), s.Row);
        EXPECT_EQ(view.FocusedColumn(), s.Column);
    }
    // The dataset's current record follows the focus.
    QTest::keyClick(&view, Qt::Key_Down);
    // RecNo counts from 1 and view rows from 0, so row 1 is record 2, and setting record 40 brings
    // the focus to row 39.
    EXPECT_EQ(table.RecNo(), 2);
    table.SetRecNo(40);
    EXPECT_EQ(view.FocusedRow(), 39);
}

// Goes through the life of an in-place editor: F2 or Enter opens it, Return and Tab write the
// value, Escape throws it away.
TEST_F(BandedView, AnEditTypedAtTheKeyboardReachesTheDataset) {
    Bind(20);
    view.setFocus();
    view.SetFocusedColumn(Col("NAME"));
    view.SetFocusedRow(3);
    QTest::keyClick(&view, Qt::Key_F2);
    ASSERT_TRUE(view.Editing());
    // While editing, the keyboard focus is in the editor and not in the view, so the test finds it
    // as the focus widget and sends its keys there. It is looked up again for each edit, because
    // an earlier pointer need not survive the closing of its editor.
    QWidget* edit = QApplication::focusWidget();
    ASSERT_NE(edit, nullptr);
    QLineEdit* line = qobject_cast<QLineEdit*>(edit);
    ASSERT_NE(line, nullptr);
    line->selectAll();
    line->insert(QStringLiteral("新しい名前"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_FALSE(view.Editing());
    const TRowId row = table.RowIdAt(3);
    EXPECT_EQ(table.FieldByName(QStringLiteral("NAME"))->AsStringAt(row), QStringLiteral("新しい名前"));
    // Escape leaves the value as it was; Enter opens the editor too.
    view.SetFocusedRow(4);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(view.Editing());
    line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    line->insert(QStringLiteral("捨てる"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_FALSE(view.Editing());
    EXPECT_EQ(table.FieldByName(QStringLiteral("NAME"))->AsStringAt(table.RowIdAt(4)),
              QStringLiteral("名前4"));
    // Tab in the editor writes the value and moves to the next cell.
    view.SetFocusedRow(5);
    QTest::keyClick(&view, Qt::Key_F2);
    line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    line->insert(QStringLiteral("タブ"));
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_EQ(table.FieldByName(QStringLiteral("NAME"))->AsStringAt(table.RowIdAt(5)),
              QStringLiteral("タブ"));
    // The display order is still ID, NAME, DEPT, so Tab from NAME, at position 1, ends on position
    // 2.
    EXPECT_EQ(view.FocusedColumn(), view.Columns().DisplayColumns()[2]);
    // A read-only field takes no editor.
    table.FieldByName(QStringLiteral("NAME"))->SetReadOnly(true);
    view.SetFocusedColumn(Col("NAME"));
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_FALSE(view.Editing());
    view.SetFocusedColumn(Col("DEPT"));
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_TRUE(view.Editing());
    // Closes the DEPT editor first, so that the last check can only be about a new editor being
    // opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Editing off: nothing opens.
    TGridViewOptions o = view.Options();
    o.Editing = false;
    view.SetOptions(o);
    QTest::keyClick(&view, Qt::Key_F2);
    EXPECT_FALSE(view.Editing());
}

TEST_F(BandedView, BandsAndFixedColumnsAndTheChooser) {
    Bind(10);
    // Columns up to DEPT go into a new left band; off puts them back in front.
    view.SetFixedColumns(Col("DEPT"), TGridFixedKind::fkLeft, true);
    const int left = view.Columns().FirstBandOfKind(TGridFixedKind::fkLeft);
    ASSERT_GE(left, 0);
    EXPECT_EQ(view.Columns().BandColumns(left), (std::vector<int>{Col("ID"), Col("NAME"), Col("DEPT")}));
    const std::vector<int> order = view.Columns().DisplayColumns();
    view.SetFixedColumns(Col("DEPT"), TGridFixedKind::fkLeft, false);
    // Switching the fixing off empties and hides the left band but does not remove it, so the
    // index in left stays valid and the display order is the same as before.
    EXPECT_TRUE(view.Columns().BandColumns(left).empty());
    EXPECT_FALSE(view.Columns().Band(left).Visible);
    EXPECT_EQ(view.Columns().DisplayColumns(), order);
    // A new band shows as the last scrolling band.
    const int added = view.AddBand(QStringLiteral("追加"));
    EXPECT_FALSE(view.BandHeaderRect(added).isEmpty());
    // The chooser lists what it may offer and hides what is unchecked.
    view.Columns().Column(Col("KIND")).InChooser = false;
    view.Columns().Changed();
    view.ShowColumnChooser(QStringLiteral("列表示設定"));
    auto* chooser = view.findChild<TGridColumnChooser*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("列表示設定"));
    // KIND is left out of the list, so the list is one shorter than the column set and its rows no
    // longer match column indexes; ColumnOfRow() does the translation.
    EXPECT_EQ(chooser->List()->count(), view.Columns().ColumnCount() - 1);
    chooser->List()->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(view.Columns().Column(chooser->ColumnOfRow(1)).Visible);
    EXPECT_TRUE(view.ColumnHeaderRect(chooser->ColumnOfRow(1)).isEmpty());
    // The other direction: a change made in the column set has to bring the open chooser's check
    // mark back after Changed().
    view.Columns().Column(chooser->ColumnOfRow(1)).Visible = true;
    view.Columns().Changed();
    EXPECT_EQ(chooser->List()->item(1)->checkState(), Qt::Checked);
}

} // namespace

namespace {

// Sends context menu events straight to the viewport and checks that the popup callback gets the
// same hit information as HitTest() gives. An offset of one pixel would name the element above,
// which is why the header and the cell are probed on their top pixel row.
TEST_F(BandedView, AContextMenuTellsWhatIsUnderTheMouse) {
    Bind(20);
    ThreeBands();
    std::vector<TGridHitInfo> heard;
    view.OnContextPopup = [&](const TGridHitInfo& hit, QPoint) { heard.push_back(hit); };
    const int left = view.Columns().FirstBandOfKind(TGridFixedKind::fkLeft);
    // The first pixel row of each element: a menu opened there is about that element.
    const QRect header = view.ColumnHeaderRect(Col("NOTE"));
    const QRect cell = view.CellRect(4, Col("DEPT"));
    const QPoint points[] = {view.BandHeaderRect(left).center(), QPoint(header.left() + 1, header.top()),
                             QPoint(cell.left() + 1, cell.top())};
    for (const QPoint& at : points) {
        // The event needs the point twice, in viewport coordinates for the hit test and in global
        // ones for placing a menu.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &menu);
    }
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(int(heard[0].Kind), int(TGridHitKind::hkBandHeader));
    EXPECT_EQ(heard[0].Band, left);
    EXPECT_EQ(int(heard[1].Kind), int(TGridHitKind::hkColumnHeader));
    EXPECT_EQ(heard[1].Column, Col("NOTE"));
    EXPECT_EQ(int(heard[2].Kind), int(TGridHitKind::hkCell));
    EXPECT_EQ(heard[2].Row, 4);
    EXPECT_EQ(heard[2].Column, Col("DEPT"));
}

TEST_F(BandedView, HeadersAreDraggedToMoveSizeAndGroup) {
    Bind(12);
    controller.SetGridMode(false);
    TGridViewOptions o = view.Options();
    o.GroupByBox = true;
    view.SetOptions(o);
    // Press, a move to halfway, a move to the target, release: the view sees the mouse travelling
    // before it is let go, as in a drag by hand.
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view.viewport(), (from + to) / 2);
        QTest::mouseMove(view.viewport(), to);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, to);
    };
    // NAME dropped on the right half of KIND goes after it; on the way the header follows the
    // mouse (a picture for people to judge).
    const QRect kind = view.ColumnHeaderRect(Col("KIND"));
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.ColumnHeaderRect(Col("NAME")).center());
    QTest::mouseMove(view.viewport(), QPoint(kind.right() - 3, kind.center().y() + 4));
    SaveScreenshot(&view, QStringLiteral("grid_header_drag"));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        view.ColumnHeaderRect(Col("NAME")).center());
    EXPECT_EQ(view.Columns().DisplayColumns()[1], Col("NAME")); // dropped on itself: nothing moved
    // The target lies three pixels inside KIND's right border, so in its right half, which means
    // after KIND; the left half would stand for the place before it. The rectangle taken earlier
    // is still right because the first drop moved nothing.
    drag(view.ColumnHeaderRect(Col("NAME")).center(), QPoint(kind.right() - 3, kind.center().y()));
    const std::vector<int> order = view.Columns().DisplayColumns();
    EXPECT_EQ(order, (std::vector<int>{Col("ID"), Col("DEPT"), Col("KIND"), Col("NAME"), Col("PRICE"),
                                       Col("NOTE")}));
    EXPECT_EQ(view.SelectedRows().size(), 1u); // dragging sorted nothing and selected nothing more
    EXPECT_TRUE(view.Columns().SortedColumns().empty());
    // The right edge of a header sizes its column.
    const QRect id = view.ColumnHeaderRect(Col("ID"));
    const int width = view.Columns().Column(Col("ID")).Width;
    // The mouse goes from right - 1 to right + 29, a distance of 30 pixels, and the column grows
    // by just that much, so the place where the edge was grabbed adds no jump.
    drag(QPoint(id.right() - 1, id.center().y()), QPoint(id.right() + 29, id.center().y()));
    EXPECT_EQ(view.Columns().Column(Col("ID")).Width, width + 30);
    // Into the group-by box: the rows are grouped by it; out again: no more.
    drag(view.ColumnHeaderRect(Col("DEPT")).center(), QPoint(200, 8));
    EXPECT_EQ(view.Columns().GroupedColumns(), (std::vector<int>{Col("DEPT")}));
    ASSERT_EQ(controller.GroupColumns().size(), 1u);
    EXPECT_EQ(controller.GroupColumns()[0], model.FieldIndex(QStringLiteral("DEPT")));
    EXPECT_LT(controller.ModelRow(0), 0);
    // Picks up the header that now lies in the group-by box and drops it over the rows. Both the
    // view's list and the controller's must be empty afterwards.
    drag(QPoint(20, 14), view.CellRect(1, Col("NAME")).center());
    EXPECT_TRUE(view.Columns().GroupedColumns().empty());
    EXPECT_TRUE(controller.GroupColumns().empty());
}

// Down on the last row starts an insert in the dataset, which shows as a sixth row with the focus
// on it. Escape cancels the insert, so the row goes again and the focus returns to row 4.
TEST_F(BandedView, MovingBelowTheLastRowAppendsAndEscapeTakesItBack) {
    Bind(5);
    view.setFocus();
    view.SetFocusedColumn(Col("NAME"));
    view.SetFocusedRow(4);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(table.State(), TDataSetState::dsInsert);
    EXPECT_EQ(view.RowCount(), 6);
    EXPECT_EQ(view.FocusedRow(), 5);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(view.RowCount(), 5);
    EXPECT_EQ(view.FocusedRow(), 4);
    // Without appending the focus stays on the last row.
    TGridViewOptions o = view.Options();
    o.Appending = false;
    view.SetOptions(o);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(view.FocusedRow(), 4);
}

} // namespace

namespace {

TEST_F(BandedView, EqualNeighboursMergeIntoOneCell) {
    Bind(12); // KIND runs A A A B B B ...
    // White cells and red lines make the picture readable by program: a red pixel on a cell's
    // bottom row is a grid line, and anything but white inside the cell is text.
    TGridPalette palette;
    palette.Content = Qt::white;
    palette.GridLine = Qt::red;
    view.SetGridPalette(palette);
    view.Columns().Column(Col("KIND")).MergeCells = true;
    view.Columns().Changed();
    const QImage shot = view.viewport()->grab().toImage();
    auto colour = [&](QPoint p) { return QColor(shot.pixel(p)); };
    auto blank = [&](const QRect& r) {
        // Leaves out the outer pixels, where grid lines may run, so that only the inside of the
        // cell decides whether it is blank.
        for (int y = r.top() + 1; y < r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right() - 1; ++x)
                if (colour(QPoint(x, y)) != QColor(Qt::white))
                    return false;
        return true;
    };
    // Rows 3 to 5 are one block (the focused row 0 is painted selected, so it is left out).
    const QRect kind3 = view.CellRect(3, Col("KIND")), kind4 = view.CellRect(4, Col("KIND"));
    const QRect kind5 = view.CellRect(5, Col("KIND")), kind6 = view.CellRect(6, Col("KIND"));
    // Inside a block no line separates the rows and only the first row shows the text.
    EXPECT_EQ(colour(QPoint(kind3.center().x(), kind3.bottom())), QColor(Qt::white));
    // Row 5 is the last B and row 6 starts the next A block, so the line comes back at the bottom
    // of row 5 and the text in row 6.
    EXPECT_EQ(colour(QPoint(kind5.center().x(), kind5.bottom())), QColor(Qt::red));
    EXPECT_FALSE(blank(kind3));
    EXPECT_TRUE(blank(kind4));
    EXPECT_TRUE(blank(kind5));
    EXPECT_FALSE(blank(kind6));
    // Columns that do not merge keep every line.
    const QRect note3 = view.CellRect(3, Col("DEPT"));
    EXPECT_EQ(colour(QPoint(note3.center().x(), note3.bottom())), QColor(Qt::red));
    // Scrolled into the middle of a block, its first row on screen shows the text.
    view.SetTopRow(4);
    // Asks whether the view really took row 4 as its top row, since with 12 rows the scroll range
    // depends on how many fit in the window. Row 4 is in the middle of the B block and was blank
    // before; as the first row on screen it has to carry the text.
    if (view.TopRow() == 4) {
        const QImage again = view.viewport()->grab().toImage();
        const QRect top = view.CellRect(4, Col("KIND"));
        bool text = false;
        for (int y = top.top() + 1; y < top.bottom(); ++y)
            for (int x = top.left() + 1; x < top.right() - 1; ++x)
                text = text || QColor(again.pixel(x, y)) != QColor(Qt::white);
        EXPECT_TRUE(text);
    }
}

} // namespace

namespace {

// A style sheet's fonts are what the rows and headers are drawn in, and the rows grow to hold them.
TEST_F(BandedView, StyleFontsDrawTheRowsAndHeadersAndSizeTheRows) {
    // Measures the row height with the plain font first, as the value that has to come back when
    // the styles are taken away.
    Bind(5);
    const int plain = view.RowHeight();
    TGridViewStyles styles;
    TStyle content;
    content.Name = QStringLiteral("c");
    QFont big = view.font();
    // Doubling the size and adding 4 makes the font clearly larger than the default, for example 9
    // points become 22, so the row height has to change.
    big.setPointSize(view.font().pointSize() * 2 + 4);
    content.Font = big;
    styles.Content = content;
    int drawnSize = 0;
    view.OnCustomDrawCell = [&](QPainter& p, const TGridCellInfo&, bool&) {
        // Reads the font from the painter itself, so the check covers what the cell is drawn with
        // and not just what the style holds. Each cell overwrites the value and the last one drawn
        // is compared.
        drawnSize = p.font().pointSize();
    };
    view.SetStyles(styles);
    EXPECT_GT(view.RowHeight(), plain);
    // The row height follows from the font: its line height plus 6 pixels.
    EXPECT_EQ(view.RowHeight(), QFontMetrics(big).height() + 6);
    view.viewport()->grab();
    EXPECT_EQ(drawnSize, big.pointSize());
    // An empty set of styles takes the font away again, and the rows must shrink back instead of
    // keeping the largest height so far.
    view.SetStyles(TGridViewStyles());
    EXPECT_EQ(view.RowHeight(), plain);
}

} // namespace
