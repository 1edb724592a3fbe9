#include "GridModelFixture.h"

#include "Platform/Grid/GridDataController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

std::vector<TGridFixtureRow> FourRows() {
    return {{1, u"cherry", 3}, {2, u"apple", std::nullopt}, {3, u"Banana", 1}, {4, nullptr, 2}};
}

struct GridModeController : ::testing::Test {
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller{&model};
    void SetUp() override {
        MakeGridTable(table, FourRows());
        model.SetDataSet(&table);
    }
};

TEST_F(GridModeController, RowsAreTheModelRowsAndSortingIsOnlyRequested) {
    ASSERT_TRUE(controller.GridMode());
    ASSERT_EQ(controller.RowCount(), 4);
    EXPECT_EQ(controller.ModelRow(2), 2);
    EXPECT_EQ(controller.RowOfModelRow(3), 3);
    EXPECT_EQ(controller.Data(0, 1).toString(), "cherry");
    EXPECT_EQ(controller.RowInfo(1).Kind, TGridRowKind::rkData);

    QSignalSpy requested(&controller, &TGridDataController::SortingRequested);
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    controller.SetSortKeys({{1, true}, {0, false}});
    ASSERT_EQ(requested.count(), 1);
    const auto keys = requested[0][0].value<std::vector<TGridSortKey>>();
    EXPECT_EQ(keys, (std::vector<TGridSortKey>{{1, true}, {0, false}}));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(controller.Data(0, 1).toString(), "cherry"); // unchanged until the owner orders

    // The owner orders the dataset; the model resets and so does the controller.
    table.SetIndexFieldNames("NAME DESC");
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(controller.Data(0, 1).toString(), "cherry");
    EXPECT_EQ(controller.Data(3, 1).toString(), QString());
}

TEST_F(GridModeController, AppendedRowsAndChangedCellsAreForwarded) {
    QSignalSpy appended(&controller, &TGridDataController::RowsAppended);
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    QSignalSpy changed(&controller, &TGridDataController::RowsChanged);
    AppendGridRows(table, {{5, u"date", 5}});
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(appended[0][0].toInt(), 4);
    EXPECT_EQ(appended[0][1].toInt(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(controller.RowCount(), 5);
    ASSERT_TRUE(model.setData(model.index(2, 1), QStringLiteral("banana")));
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.back()[0].toInt(), 2);
    EXPECT_EQ(changed.back()[1].toInt(), 2);
}

} // namespace
