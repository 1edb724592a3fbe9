// Rows appended at the end of a result the standard view shows (a fetch going on): rows that come
// into sight are painted, rows that arrive below a full view only extend the scroll range.
#include "GridModelFixture.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

std::vector<TGridFixtureRow> ArrivingRows(int first, int count) {
    std::vector<TGridFixtureRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(TGridFixtureRow{first + i, u"到着", 1.5});
    return rows;
}

TEST(BandedViewAppend, RowsComingIntoSightArePaintedAndRowsBelowAFullViewOnlyExtendTheScrollRange) {
    TMemTable table;
    MakeGridTable(table, ArrivingRows(1, 3));
    TDataSetModel model;
    model.SetDataSet(&table);
    TGridDataController controller(&model);
    controller.SetGridMode(true);
    TGridBandedTableView view;
    view.SetController(&controller);
    view.CreateColumnsForFields();
    view.resize(640, 360);
    view.show();
    QApplication::processEvents();
    const int visible = view.VisibleRowCount();
    ASSERT_GT(visible, 5);

    // Into the empty part of the view: painted.
    int painted = view.PaintCount();
    AppendGridRows(table, ArrivingRows(4, 2));
    QApplication::processEvents();
    EXPECT_EQ(view.RowCount(), 5);
    EXPECT_GT(view.PaintCount(), painted);

    // Filling the view and beyond: painted, as the first of them are in sight.
    painted = view.PaintCount();
    AppendGridRows(table, ArrivingRows(6, visible * 2));
    QApplication::processEvents();
    EXPECT_GT(view.PaintCount(), painted);
    const int rangeBefore = view.verticalScrollBar()->maximum();
    EXPECT_GT(rangeBefore, 0);

    // Below the full view: nothing shown changes, the scroll range grows.
    painted = view.PaintCount();
    AppendGridRows(table, ArrivingRows(6 + visible * 2, 1000));
    QApplication::processEvents();
    EXPECT_EQ(view.RowCount(), 5 + visible * 2 + 1000);
    EXPECT_EQ(view.PaintCount(), painted);
    // The range follows a batch that came right after another a moment later, once.
    QElapsedTimer wait;
    wait.start();
    while (view.verticalScrollBar()->maximum() != rangeBefore + 1000 && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), rangeBefore + 1000);
    EXPECT_EQ(view.PaintCount(), painted);

    // Scrolled to the end, the last of them are there.
    view.SetTopRow(view.RowCount() - 1);
    QApplication::processEvents();
    EXPECT_GT(view.PaintCount(), painted);
    EXPECT_FALSE(view.CellRect(view.RowCount() - 1, 0).isEmpty());

    // A view scrolled to its end paints the rows that arrive right below the last one shown.
    painted = view.PaintCount();
    AppendGridRows(table, ArrivingRows(view.RowCount() + 1, 3));
    QApplication::processEvents();
    EXPECT_GT(view.PaintCount(), painted);
}

} // namespace
