/*
 * Exercises the controller that stands between a dataset model and the grid views, in both of its
 * modes. In grid mode it passes the model's rows through and just asks its owner for a sort order;
 * in loaded mode it sorts, filters, groups and summarises the rows itself and leaves the dataset's
 * order alone. The fixtures chain table, model and controller, and the tests change the table, the
 * keys or the find text and compare rows, signals and sums. View rows and model rows are numbered
 * separately, with -1 for a row that has no counterpart. The two last tests fill tables of their
 * own, for size and for special values.
 */
#include "GridModelFixture.h"

#include "Platform/Grid/GridDataController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace {

// One name and one amount are NULL, in different rows. The other amounts add up to 6, the starting
// value in the summary test below.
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
    // Grid mode is what a new controller starts with; this fixture relies on it and doesn't set
    // it.
    ASSERT_TRUE(controller.GridMode());
    ASSERT_EQ(controller.RowCount(), 4);
    EXPECT_EQ(controller.ModelRow(2), 2);
    EXPECT_EQ(controller.RowOfModelRow(3), 3);
    EXPECT_EQ(controller.Data(0, 1).toString(), "cherry");
    EXPECT_EQ(controller.RowInfo(1).Kind, TGridRowKind::rkData);

    QSignalSpy requested(&controller, &TGridDataController::SortingRequested);
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    // A key is a column and a descending flag: by NAME downwards, then by ID upwards. In this mode
    // the call leads to one request signal and no change of rows.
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
    // Descending order puts the NULL name last, and its data reads as an empty string.
    EXPECT_EQ(controller.Data(3, 1).toString(), QString());
}

TEST_F(GridModeController, AppendedRowsAndChangedCellsAreForwarded) {
    QSignalSpy appended(&controller, &TGridDataController::RowsAppended);
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    QSignalSpy changed(&controller, &TGridDataController::RowsChanged);
    AppendGridRows(table, {{5, u"date", 5}});
    ASSERT_EQ(appended.count(), 1);
    // The signal carries the first new row and the number of rows. No reset may come with it, as a
    // view would have to rebuild everything for one fetched row.
    EXPECT_EQ(appended[0][0].toInt(), 4);
    EXPECT_EQ(appended[0][1].toInt(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(controller.RowCount(), 5);
    ASSERT_TRUE(model.setData(model.index(2, 1), QStringLiteral("banana")));
    // An edit may be announced more than once, so the test asks for at least one signal and looks
    // at the last, whose range starts and ends at row 2.
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.back()[0].toInt(), 2);
    EXPECT_EQ(changed.back()[1].toInt(), 2);
}

TEST_F(GridModeController, FooterSummariesFollowEditsAndFetches) {
    // The NULL amount is skipped: 3 + 1 + 2 = 6. The edit turns 3 into 10 and gives 13, the
    // appended 7 gives 20, so a sum kept from an earlier call would be noticed.
    EXPECT_EQ(controller.FooterSummary(2, TGridSummaryKind::skSum), QVariant(6.0));
    ASSERT_TRUE(model.setData(model.index(0, 2), 10));
    EXPECT_EQ(controller.FooterSummary(2, TGridSummaryKind::skSum), QVariant(13.0));
    AppendGridRows(table, {{5, u"date", 7}});
    EXPECT_EQ(controller.FooterSummary(2, TGridSummaryKind::skSum), QVariant(20.0));
    // Five rows, but one amount is NULL, and the count takes in values, not rows.
    EXPECT_EQ(controller.FooterSummary(2, TGridSummaryKind::skCount), QVariant(qlonglong(4)));
}

} // namespace

namespace {

// Names differ from their code-point order only by case ("Banana" sorts between the apples and
// "cherry" when case is ignored), amounts from their text order (10 after 3).
std::vector<TGridFixtureRow> FiveRows() {
    return {{1, u"cherry", 3},
            {2, u"apple", std::nullopt},
            {3, u"Banana", 1},
            {4, nullptr, 2},
            {5, u"apple", 10}};
}

// These are column numbers of the model and have to follow the order in which the fixture table
// defines its fields.
enum : int { cId, cName, cAmount };

struct LoadedController : ::testing::Test {
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller{&model};
    void SetUp() override {
        MakeGridTable(table, FiveRows());
        model.SetDataSet(&table);
        // Switched after the dataset is attached, so the controller takes over rows that the model
        // already has.
        controller.SetGridMode(false);
    }
    // The ID of each view row; group rows as "G<text>/<count>".
    QStringList Rows() const {
        // Writing the whole view as one list lets a test compare order, grouping, expansion and
        // filtering at once. "Gapple/2" is a group with two records, "5" the record with that ID.
        QStringList out;
        for (int r = 0; r < controller.RowCount(); ++r) {
            TGridRowInfo info = controller.RowInfo(r);
            if (info.Kind == TGridRowKind::rkGroup)
                out << QStringLiteral("G%1/%2")
                           .arg(info.GroupValue.isValid() ? info.GroupText : "NULL")
                           .arg(info.DataRowCount);
            else
                out << controller.Data(r, cId).toString();
        }
        return out;
    }
    // Group rows move when others are expanded or the sorting changes, so the tests look them up
    // by text each time. A result of -1 means that the group isn't there.
    int GroupRow(const QString& text) const {
        for (int r = 0; r < controller.RowCount(); ++r)
            if (controller.RowInfo(r).Kind == TGridRowKind::rkGroup &&
                controller.RowInfo(r).GroupText == text)
                return r;
        return -1;
    }
};

struct SortCase {
    const char* name;
    // A key written without its second value sorts ascending.
    std::vector<TGridSortKey> keys;
    QStringList ids;
};

class LoadedSort : public LoadedController, public ::testing::WithParamInterface<SortCase> {};

TEST_P(LoadedSort, OrdersRowsStablyWithNullFirst) {
    QSignalSpy requested(&controller, &TGridDataController::SortingRequested);
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    controller.SetSortKeys(GetParam().keys);
    // In loaded mode the controller sorts by itself, so the owner gets no request and the views
    // get one reset.
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(Rows(), GetParam().ids);
    // The dataset itself keeps its order.
    EXPECT_EQ(table.FieldByName("ID")->ValueAt(table.RowIdAt(0)).toInt(), 1);
}

// Rows 2 and 5 are both "apple", which makes stability visible: 2 stays before 5 in descending
// order too, so a reversed ascending result would fail. NULL is lowest, first ascending and last
// descending. In TwoKeys the amounts decide between the apples, and 10 comes before NULL.
INSTANTIATE_TEST_SUITE_P(
    Keys, LoadedSort,
    ::testing::Values(
        SortCase{"None", {}, {"1", "2", "3", "4", "5"}},
        SortCase{"TextIgnoringCase", {{cName}}, {"4", "2", "5", "3", "1"}},
        SortCase{"TextDescendingNullLastEqualsKeepOrder", {{cName, true}}, {"1", "3", "2", "5", "4"}},
        SortCase{"NumbersAsNumbers", {{cAmount}}, {"2", "3", "4", "1", "5"}},
        SortCase{"NumbersDescending", {{cAmount, true}}, {"5", "1", "4", "3", "2"}},
        SortCase{"TwoKeys", {{cName}, {cAmount, true}}, {"4", "5", "2", "3", "1"}},
        SortCase{"IntegerDescending", {{cId, true}}, {"5", "4", "3", "2", "1"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST_F(LoadedController, ModelChangesResortLazily) {
    controller.SetSortKeys({{cAmount}});
    QSignalSpy reset(&controller, &TGridDataController::RowsReset);
    AppendGridRows(table, {{6, u"fig", 0}});
    // How many resets the append causes is left open; what counts is that the new row is then in
    // its sorted place, with amount 0 after the NULL.
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(Rows(), (QStringList{"2", "6", "3", "4", "1", "5"}));
    // An edited cell keeps its row where it is until the next sort.
    const int row = controller.RowOfModelRow(4); // ID 5
    ASSERT_EQ(row, 5);
    // An amount of -1 would belong in second place, right after the NULL. The record stays at view
    // row 5 and shows the new value there, so it doesn't jump away from the user who edits it.
    ASSERT_TRUE(model.setData(model.index(4, cAmount), -1));
    EXPECT_EQ(controller.RowOfModelRow(4), 5);
    EXPECT_EQ(controller.Data(5, cAmount).toInt(), -1);
}

TEST_F(LoadedController, TheRecordBeingInsertedStaysAfterTheSortedRows) {
    controller.SetSortKeys({{cName}});
    // The insert starts in the middle of the table, so a last place in the view can't come from
    // the table's own order.
    table.SetRecNo(3);
    table.Insert();
    ASSERT_EQ(controller.RowCount(), 6);
    // The new record has no name yet and would sort to the top with the other NULL. It is kept
    // below the sorted rows until posted or cancelled.
    EXPECT_TRUE(controller.Data(5, cId, GridRole::Inserting).toBool());
    EXPECT_EQ(controller.Data(0, cId).toInt(), 4); // NULL name first, as before
    table.Cancel();
    EXPECT_EQ(Rows(), (QStringList{"4", "2", "5", "3", "1"}));
}

TEST_F(LoadedController, FindFiltersOrMarksRows) {
    // Descending IDs make view rows differ from model rows, so mixing up the two would show.
    controller.SetSortKeys({{cId, true}});
    controller.SetFind("apple", true);
    EXPECT_EQ(Rows(), (QStringList{"5", "2"}));
    // Model row 0 is the cherry, which the filter hides, so it has no view row.
    EXPECT_EQ(controller.RowOfModelRow(0), -1);
    controller.SetFind("apple", false);
    ASSERT_EQ(Rows(), (QStringList{"5", "4", "3", "2", "1"}));
    std::vector<bool> matches;
    for (int r = 0; r < controller.RowCount(); ++r)
        matches.push_back(controller.IsMatch(r));
    // The positions are view rows: the apples with IDs 5 and 2 stand at 0 and 3.
    EXPECT_EQ(matches, (std::vector<bool>{true, false, false, true, false}));
    // Only the columns the view shows are looked at.
    controller.SetFind("+3", true);
    // Record 3 is found by its ID and record 1 by its amount of 3.
    EXPECT_EQ(Rows(), (QStringList{"3", "1"}));
    controller.SetFindColumns({cAmount});
    // Changing the columns applies the standing find text again without another SetFind; without
    // the ID column just the amount matches.
    EXPECT_EQ(Rows(), (QStringList{"1"}));
    controller.SetFind(QString(), true);
    EXPECT_EQ(controller.RowCount(), 5);
}

TEST_F(LoadedController, GroupsInValueOrderCollapsedUntilExpanded) {
    controller.SetGroupColumns({cName});
    EXPECT_EQ(Rows(), (QStringList{"GNULL/1", "Gapple/2", "GBanana/1", "Gcherry/1"}));
    // A group row stands for no single record, hence -1 in this direction as well.
    EXPECT_EQ(controller.ModelRow(1), -1);
    EXPECT_EQ(controller.RowOfModelRow(1), -1); // inside a collapsed group
    controller.SetExpanded(GroupRow("apple"), true);
    EXPECT_EQ(Rows(), (QStringList{"GNULL/1", "Gapple/2", "2", "5", "GBanana/1", "Gcherry/1"}));
    // Model row 4 is ID 5, which follows the NULL group, the apple group and record 2.
    EXPECT_EQ(controller.RowOfModelRow(4), 3);
    EXPECT_EQ(controller.RowInfo(2).Level, 1);
    EXPECT_EQ(controller.RowInfo(1).Level, 0);
    EXPECT_TRUE(controller.RowInfo(1).Expanded);

    // The sort key of a grouped column gives the groups' direction; the other keys order the rows
    // inside; the expanded group stays expanded.
    controller.SetSortKeys({{cName, true}, {cAmount, true}});
    // The apple group moved from row 1 to row 2 and is still open, so expansion isn't tied to a
    // row number. Inside it the amount 10 now comes before NULL.
    EXPECT_EQ(Rows(), (QStringList{"Gcherry/1", "GBanana/1", "Gapple/2", "5", "2", "GNULL/1"}));

    controller.CollapseAll();
    EXPECT_EQ(controller.RowCount(), 4);
    controller.ExpandAll();
    // Four groups and five records.
    EXPECT_EQ(controller.RowCount(), 9);
}

TEST_F(LoadedController, TwoGroupLevels) {
    // A second apple with the amount 10 gives one inner group more than one record.
    AppendGridRows(table, {{6, u"apple", 10}});
    controller.SetGroupColumns({cName, cAmount});
    controller.ExpandAll();
    // The number on an outer group counts its records and not its subgroups: the three apples lie
    // in two groups, one with NULL and one with 10.
    EXPECT_EQ(Rows(), (QStringList{"GNULL/1", "G2/1", "4", "Gapple/3", "GNULL/1", "2", "G10/2", "5", "6",
                                   "GBanana/1", "G1/1", "3", "Gcherry/1", "G3/1", "1"}));
    EXPECT_EQ(controller.RowInfo(4).Level, 1);
    EXPECT_EQ(controller.RowInfo(4).GroupColumn, cAmount);
    // Records are one level deeper than the innermost group, so with two group columns they are at
    // 2.
    EXPECT_EQ(controller.RowInfo(5).Level, 2);
    // A find that empties a group leaves the group out.
    controller.SetFind("-banana", true);
    EXPECT_EQ(GroupRow("Banana"), -1);
    // The full list has 15 rows. Banana takes three with it: its own group, the group for its
    // amount and the record.
    EXPECT_EQ(controller.RowCount(), 12);
}

struct SummaryCase {
    const char* name;
    TGridSummaryKind kind;
    QVariant footer;      // every row
    QVariant apples;      // the "apple" group: amounts NULL and 10
    QVariant nullAmounts; // the group of NULL amounts: nothing counts
};

class LoadedSummary : public LoadedController, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(LoadedSummary, SkipsNulls) {
    const SummaryCase& c = GetParam();
    EXPECT_EQ(controller.FooterSummary(cAmount, c.kind), c.footer);
    controller.SetGroupColumns({cName});
    EXPECT_EQ(controller.GroupSummary(GroupRow("apple"), cAmount, c.kind), c.apples);
    controller.SetGroupColumns({cAmount});
    // Grouped by amount, the NULL group comes first, so row 0 is the one with nothing to sum. The
    // check guards that assumption.
    ASSERT_EQ(controller.RowInfo(0).GroupValue, QVariant());
    EXPECT_EQ(controller.GroupSummary(0, cAmount, c.kind), c.nullAmounts);
    // The footer counts the rows the find lets through.
    controller.SetGroupColumns({});
    // This find leaves exactly the records of the apple group, so the same expected value serves
    // for the footer.
    controller.SetFind("apple", true);
    EXPECT_EQ(controller.FooterSummary(cAmount, c.kind), c.apples);
}

// Amounts 3, 1, 2 and 10 add up to 16, and the average is 16 / 4 = 4 because the NULL row isn't in
// the divisor. For NULLs alone the count is 0, but the other kinds give an empty QVariant, so that
// "no value" differs from a real 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadedSummary,
    ::testing::Values(SummaryCase{"Sum", TGridSummaryKind::skSum, 16.0, 10.0, QVariant()},
                      SummaryCase{"Count", TGridSummaryKind::skCount, qlonglong(4), qlonglong(1),
                                  qlonglong(0)},
                      SummaryCase{"Min", TGridSummaryKind::skMin, 1.0, 10.0, QVariant()},
                      SummaryCase{"Max", TGridSummaryKind::skMax, 10.0, 10.0, QVariant()},
                      SummaryCase{"Average", TGridSummaryKind::skAverage, 4.0, 10.0, QVariant()}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST_F(LoadedController, IntegerSumsStayIntegers) {
    // The IDs 1 to 5 add up to 15, held as a 64-bit integer and not as a double.
    EXPECT_EQ(controller.FooterSummary(cId, TGridSummaryKind::skSum), QVariant(qlonglong(15)));
    // Text has no sum and yields an empty value, whereas minimum, maximum and count work on it.
    EXPECT_EQ(controller.FooterSummary(cName, TGridSummaryKind::skSum), QVariant());
    // The minimum ignores case like the sort does; by code points "Banana" would come before
    // "apple".
    EXPECT_EQ(controller.FooterSummary(cName, TGridSummaryKind::skMin).toString(), "apple");
    EXPECT_EQ(controller.FooterSummary(cName, TGridSummaryKind::skMax).toString(), "cherry");
    EXPECT_EQ(controller.FooterSummary(cName, TGridSummaryKind::skCount), QVariant(qlonglong(4)));
}

} // namespace

namespace {

// Enough rows for the sort to split its work, texts whose collation keys share far more than
// their first bytes, and pairs of texts equal but for case: the order must be the numbers', the
// two rows of a pair in model order, either direction.
TEST(LoadedSortLarge, LongSharedPrefixesAndCaseTwinsKeepAStableOrder) {
    constexpr int pairs = 35000;
    TMemTable table;
    table.FieldDefs().Add("ID", TFieldType::ftInteger);
    table.FieldDefs().Add("NAME", TFieldType::ftWideString, 60);
    table.CreateDataSet();
    {
        // The inner scope ends the appender's life before the model is put on the table.
        TRowAppender a = table.BeginAppend(size_t(pairs) * 2);
        for (int i = 0; i < pairs * 2; ++i) {
            // Numbers run backwards through the model, twins far apart.
            const int number = pairs - 1 - (i % pairs);
            // Padding to six digits makes text order equal number order, since "000010" follows
            // "000009". The twins i = 0 and i = 35000 both get 034999, the second in capitals.
            QString name =
                QStringLiteral("Shared Prefix Of Every Row %1").arg(number, 6, 10, QLatin1Char('0'));
            if (i >= pairs)
                name = name.toUpper();
            // ID holds the model position, from which the check below works out both the number
            // and which twin it is.
            a.SetInt32(0, i);
            a.SetText(1, name);
            a.Post();
        }
    }
    TDataSetModel model;
    model.SetDataSet(&table);
    TGridDataController controller(&model);
    controller.SetGridMode(false);
    for (bool desc : {false, true}) {
        SCOPED_TRACE(desc ? "descending" : "ascending");
        controller.SetSortKeys({{1, desc}});
        ASSERT_EQ(controller.RowCount(), pairs * 2);
        // Stops at the first wrong row; otherwise one misplaced row could produce tens of
        // thousands of failures.
        bool ordered = true;
        for (int r = 0; r < pairs * 2 && ordered; ++r) {
            const int id = controller.Data(r, 0).toInt();
            const int number = pairs - 1 - (id % pairs);
            // Each number fills two neighbouring rows, hence r / 2. Row 5 expects number 2
            // ascending and 34999 - 2 = 34997 descending.
            const int expectedNumber = desc ? pairs - 1 - r / 2 : r / 2;
            const bool first = r % 2 == 0;
            // The lower-case twin has the smaller ID and comes first in both directions, so a
            // descending sort made by reversing the ascending one fails here.
            ordered = number == expectedNumber && (id < pairs) == first;
            EXPECT_TRUE(ordered) << "row " << r << " id " << id;
        }
    }
}

} // namespace

namespace {

// Dates before the epoch and before the common era, booleans and 64-bit integers beyond a
// double's precision keep their order.
TEST(LoadedSortKinds, DatesBooleansAndLargeIntegers) {
    TMemTable table;
    table.FieldDefs().Add("ID", TFieldType::ftInteger);
    table.FieldDefs().Add("AT", TFieldType::ftDateTime);
    table.FieldDefs().Add("FLAG", TFieldType::ftBoolean);
    table.FieldDefs().Add("BIG", TFieldType::ftLargeint);
    table.CreateDataSet();
    struct R {
        int id;
        std::optional<double> at;
        std::optional<bool> flag;
        int64_t big;
    };
    // The values sit close together on purpose. Rows 1 and 5 share a day and differ in its
    // fraction, the time of day; the large integers of rows 1 and 2 differ by 1 and become the
    // same number as a double. The minimum and maximum of int64_t would overflow a comparison by
    // subtraction.
    const std::vector<R> rows{{1, 45293.5, true, (int64_t(1) << 60) + 1},
                              {2, 36525.0, false, (int64_t(1) << 60)},
                              {3, std::nullopt, std::nullopt, -5},
                              {4, -700000.0, true, std::numeric_limits<int64_t>::min()},
                              {5, 45293.25, false, std::numeric_limits<int64_t>::max()}};
    {
        TRowAppender a = table.BeginAppend(rows.size());
        for (const R& r : rows) {
            a.SetInt32(0, r.id);
            // A value left unset stays NULL, which puts record 3 in front in the first two sorts.
            if (r.at)
                a.SetDateTime(1, *r.at);
            if (r.flag)
                a.SetBool(2, *r.flag);
            a.SetInt64(3, r.big);
            a.Post();
        }
    }
    TDataSetModel model;
    model.SetDataSet(&table);
    TGridDataController controller(&model);
    controller.SetGridMode(false);
    auto ids = [&] {
        std::vector<int> out;
        for (int r = 0; r < controller.RowCount(); ++r)
            out.push_back(controller.Data(r, 0).toInt());
        return out;
    };
    controller.SetSortKeys({{1}});
    // After the NULL comes the negative date, then 36525, then 45293.25 before 45293.5.
    EXPECT_EQ(ids(), (std::vector<int>{3, 4, 2, 5, 1}));
    controller.SetSortKeys({{2}, {1, true}});
    // NULL, false, true, and inside equal flags the later date first: 5 before 2, then 1 before 4.
    EXPECT_EQ(ids(), (std::vector<int>{3, 5, 2, 1, 4}));
    controller.SetSortKeys({{3}});
    // Record 2 has to precede record 1. Compared as doubles the two would tie and stay in model
    // order, 1 before 2.
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1, 5}));
    // The smallest date is the negative one in table row 3; the NULL of record 3 doesn't count as
    // a minimum.
    EXPECT_EQ(controller.FooterSummary(1, TGridSummaryKind::skMin),
              table.FieldByName("AT")->ValueAt(table.RowIdAt(3)));
}

} // namespace
