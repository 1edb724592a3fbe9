/*
 * Pins what GetSqlKeywordList appends to a caller's list: table entries in table order, skipping
 * those the list already holds whatever their letter case, so that a second call changes nothing.
 */
#include "Project/Main/foundation/SqlKeywords.h"

#include <gtest/gtest.h>

TEST(SqlKeywords, EmptyListGetsEveryDistinctEntryInTableOrder) {
    QStringList list;
    GetSqlKeywordList(list);
    ASSERT_EQ(list.size(), 84); // 85 entries, "CREATE TABLE" twice
    EXPECT_EQ(list.first(), "SELECT");
    EXPECT_EQ(list.at(38 - 1), "GO"); // the clause keywords come first, without the second "CREATE TABLE"
    EXPECT_EQ(list.at(38), "INTERSECT");
    EXPECT_EQ(list.at(38 + 16), "WITH");
    EXPECT_EQ(list.last(), "PRIOR");
    EXPECT_EQ(list.count("CREATE TABLE"), 1);
    EXPECT_FALSE(list.contains("PARTITION BY"));
    EXPECT_FALSE(list.contains("ROW_NUMBER"));
}

TEST(SqlKeywords, EntriesAlreadyHeldAreSkippedWithoutRegardToCase) {
    QStringList list{"select", "MyTable", "Order By"};
    GetSqlKeywordList(list);
    // Three held entries plus 84 less two: "select" and "Order By" match table entries, "MyTable"
    // matches none and keeps its place.
    EXPECT_EQ(list.size(), 3 + 84 - 2);
    EXPECT_EQ(list.mid(0, 4), QStringList({"select", "MyTable", "Order By", "SELECT DISTINCT"}));
    EXPECT_EQ(list.count("ORDER BY"), 0);
    // A second call adds nothing.
    const QStringList before = list;
    GetSqlKeywordList(list);
    EXPECT_EQ(list, before);
}
