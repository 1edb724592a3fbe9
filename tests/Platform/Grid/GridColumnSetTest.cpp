#include "Platform/Grid/GridColumnSet.h"

#include <gtest/gtest.h>

namespace {

TGridColumn Col(const QString& field, int band = 0) {
    TGridColumn c;
    c.FieldName = field;
    c.BandIndex = band;
    return c;
}

QStringList Names(const TGridColumnSet& set, const std::vector<int>& columns) {
    QStringList out;
    for (int c : columns)
        out << set.Column(c).Name;
    return out;
}

// Three bands: a scrolling one made first, a right and a left fixed one made later, so item order
// and display order differ.
struct BandedSet : ::testing::Test {
    TGridColumnSet set;
    void SetUp() override {
        set.Reset();
        set.AddBand(TGridBand{"Right", true, TGridFixedKind::fkRight});
        set.AddBand(TGridBand{"Left", true, TGridFixedKind::fkLeft});
        set.AddColumn(Col("A"));
        set.AddColumn(Col("R", 1));
        set.AddColumn(Col("B"));
        set.AddColumn(Col("L", 2));
    }
};

TEST_F(BandedSet, DisplayOrderIsLeftThenScrollingThenRight) {
    EXPECT_EQ(Names(set, set.DisplayColumns()), (QStringList{"L", "A", "B", "R"}));
    set.Column(0).Visible = false;
    set.Band(2).Visible = false;
    set.Changed();
    EXPECT_EQ(Names(set, set.DisplayColumns()), (QStringList{"B", "R"}));
}

TEST_F(BandedSet, MovingAColumnRenumbersBothBands) {
    set.MoveColumn(2, 2, 0); // B to the front of the left band
    EXPECT_EQ(Names(set, set.DisplayColumns()), (QStringList{"B", "L", "A", "R"}));
    EXPECT_EQ(set.Column(0).ColPosition, 0);
    EXPECT_EQ(set.Column(3).ColPosition, 1);
    set.MoveColumn(2, 0, 99); // back, past the end: last of the scrolling band
    EXPECT_EQ(Names(set, set.DisplayColumns()), (QStringList{"L", "A", "B", "R"}));
}

TEST_F(BandedSet, RemovingABandKeepsItsColumnsAndTheLastBandStays) {
    ASSERT_TRUE(set.RemoveBand(1)); // the right band: R joins the first band, the left band is now 1
    EXPECT_EQ(set.Column(3).BandIndex, 1);
    EXPECT_EQ(Names(set, set.DisplayColumns()), (QStringList{"L", "A", "B", "R"}));
    ASSERT_TRUE(set.RemoveBand(1));
    EXPECT_FALSE(set.RemoveBand(0));
    EXPECT_EQ(set.BandCount(), 1);
    EXPECT_EQ(set.ColumnCount(), 4);
}

TEST_F(BandedSet, ChangesInsideAnUpdateAreHeardOnceAtTheOutermostEnd) {
    int heard = 0;
    set.OnChanged = [&] { ++heard; };
    set.BeginUpdate();
    set.BeginUpdate();
    set.AddColumn(Col("C"));
    set.ClearSorting();
    set.EndUpdate();
    EXPECT_EQ(heard, 0);
    set.EndUpdate();
    EXPECT_EQ(heard, 1);
    set.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(heard, 1);
}

TEST_F(BandedSet, SortAndGroupRanks) {
    set.Column(2).SortOrder = TGridSortOrder::soDescending;
    set.Column(2).SortIndex = 0;
    set.Column(0).SortOrder = TGridSortOrder::soAscending; // no rank: after the ranked ones
    set.Column(1).SortOrder = TGridSortOrder::soAscending;
    set.Column(1).SortIndex = 1;
    set.Column(3).GroupIndex = 1;
    set.Column(0).GroupIndex = 0;
    EXPECT_EQ(Names(set, set.SortedColumns()), (QStringList{"B", "R", "A"}));
    EXPECT_EQ(Names(set, set.GroupedColumns()), (QStringList{"A", "L"}));
    set.ClearSorting();
    EXPECT_TRUE(set.SortedColumns().empty());
}

} // namespace
