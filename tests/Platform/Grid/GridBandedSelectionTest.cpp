/*
 * Checks the grid's row and column selection, which stores rows as intervals with both ends
 * included instead of one entry per row. The parameterised test adds and removes ranges and
 * compares what is left; the others cover select-all, shift ranges round an anchor, a shrinking
 * row count and selected columns.
 */
#include "Platform/Grid/GridBandedSelection.h"

#include <gtest/gtest.h>

namespace {

using TIntervals = std::vector<std::pair<int, int>>;

// Turns the intervals into plain pairs, so that a whole selection can be compared with a written
// list in one expectation.
TIntervals Of(const TGridBandedSelection& s) {
    TIntervals out;
    for (const auto& i : s.Intervals())
        out.emplace_back(i.First, i.Last);
    return out;
}

// All additions are applied before the first removal, whatever a case lists.
struct TIntervalCase {
    const char* Name;
    TIntervals Added;
    TIntervals Removed;
    TIntervals Expected;
};

class SelectionIntervals : public ::testing::TestWithParam<TIntervalCase> {};

TEST_P(SelectionIntervals, StaySortedDisjointAndNotTouching) {
    TGridBandedSelection s;
    for (const auto& [first, last] : GetParam().Added)
        s.Add(first, last);
    for (const auto& [first, last] : GetParam().Removed)
        s.Remove(first, last);
    EXPECT_EQ(Of(s), GetParam().Expected);
    // Both ends belong to an interval, hence the + 1: {0, 3} and {6, 9} make 8 rows.
    int64_t count = 0;
    for (const auto& [first, last] : GetParam().Expected)
        count += last - first + 1;
    EXPECT_EQ(s.Count(), count);
    for (const auto& [first, last] : GetParam().Expected) {
        EXPECT_TRUE(s.IsSelected(first));
        EXPECT_TRUE(s.IsSelected(last));
        // The rows just outside must be free. For an interval that starts at 0 this also asks
        // about row -1, which must simply be unselected.
        EXPECT_FALSE(s.IsSelected(first - 1));
        EXPECT_FALSE(s.IsSelected(last + 1));
    }
}

// Ranges that touch are joined, while one free row keeps them apart. In BridgeJoinsThree, {2, 10}
// overlaps all three earlier ranges and leaves {1, 11}. Removing {9, 12} from {0, 9} takes only
// row 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionIntervals,
    ::testing::Values(
        TIntervalCase{"Single", {{3, 3}}, {}, {{3, 3}}},
        TIntervalCase{"ReversedBounds", {{9, 4}}, {}, {{4, 9}}},
        TIntervalCase{"TouchingMerge", {{1, 2}, {3, 4}}, {}, {{1, 4}}},
        TIntervalCase{"GapStays", {{1, 2}, {4, 5}}, {}, {{1, 2}, {4, 5}}},
        TIntervalCase{"BridgeJoinsThree", {{1, 2}, {6, 7}, {10, 11}, {2, 10}}, {}, {{1, 11}}},
        TIntervalCase{"InsertedBetween", {{1, 1}, {9, 9}, {5, 5}}, {}, {{1, 1}, {5, 5}, {9, 9}}},
        TIntervalCase{"RemoveSplits", {{0, 9}}, {{4, 5}}, {{0, 3}, {6, 9}}},
        TIntervalCase{"RemoveEdges", {{0, 9}}, {{0, 0}, {9, 12}}, {{1, 8}}},
        TIntervalCase{"RemoveAcross", {{0, 2}, {5, 7}, {10, 12}}, {{2, 10}}, {{0, 1}, {11, 12}}},
        TIntervalCase{"NegativeClipped", {{-5, 1}}, {}, {{0, 1}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Selection, SelectAllOfAMillionRowsIsOneInterval) {
    TGridBandedSelection s;
    s.SelectAll(1000000);
    ASSERT_EQ(s.Intervals().size(), 1u);
    EXPECT_EQ(s.Count(), 1000000);
    EXPECT_TRUE(s.IsSelected(999999));
    EXPECT_FALSE(s.IsSelected(1000000));
    s.DeselectRow(500000);
    EXPECT_EQ(s.Intervals().size(), 2u);
    EXPECT_EQ(s.Count(), 999999);
    // The argument limits the list, so a caller need not unfold a million rows to get the first
    // three.
    EXPECT_EQ(s.Rows(3), (std::vector<int>{0, 1, 2}));
}

TEST(Selection, ShiftRangesReplaceTheLastRangeAndKeepCtrlRows) {
    TGridBandedSelection s;
    s.SelectRow(2); // Ctrl-selected before
    // The anchor stays at 10 through all three calls, and each ShiftTo drops the range of the one
    // before. Row 2 was selected separately and stays.
    s.SetAnchor(10);
    s.ShiftTo(14);
    EXPECT_EQ(Of(s), (TIntervals{{2, 2}, {10, 14}}));
    s.ShiftTo(7); // the range turns round the anchor
    EXPECT_EQ(Of(s), (TIntervals{{2, 2}, {7, 10}}));
    s.ShiftTo(10);
    EXPECT_EQ(Of(s), (TIntervals{{2, 2}, {10, 10}}));
}

TEST(Selection, RowsPastTheEndGoWhenRowsChange) {
    TGridBandedSelection s;
    s.Add(5, 20);
    s.SetAnchor(18);
    // The argument is the new number of rows, so the last valid row is 9. The interval is cut
    // there and the anchor moves from 18 to 9.
    s.RowsChanged(10);
    EXPECT_EQ(Of(s), (TIntervals{{5, 9}}));
    EXPECT_EQ(s.Anchor(), 9);
    s.RowsChanged(0);
    EXPECT_TRUE(s.Empty());
}

TEST(Selection, ColumnsKeepSelectionOrderAndAreListedOnce) {
    TGridBandedSelection s;
    s.SetColumns({4, 1, 4, 2});
    s.AddColumn(0);
    s.AddColumn(1);
    // The second 4 and the later 1 are ignored and keep their first places; 0 is new and goes to
    // the end.
    EXPECT_EQ(s.Columns(), (std::vector<int>{4, 1, 2, 0}));
    s.SelectRow(3);
    // A cell needs both its row and its column selected: (3, 3) fails on the column and (4, 2) on
    // the row.
    EXPECT_TRUE(s.IsCellSelected(3, 2));
    EXPECT_FALSE(s.IsCellSelected(3, 3));
    EXPECT_FALSE(s.IsCellSelected(4, 2));
}

} // namespace
