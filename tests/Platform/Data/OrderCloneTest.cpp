/*
 * Checks how in-memory tables order, filter and share their rows. Small tables with repeated and
 * NULL values are sorted by field lists or index definitions and the resulting ID sequence is
 * compared. Cloned cursors see the same rows as their source but keep their own order, filter and
 * position, so edits made through one are checked through the other. A final test compares many
 * generated rows against a plain stable sort written out here.
 */
#include "DataTestSupport.h"

#include "Platform/Data/DataError.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// NAME and AMOUNT with repeats and NULLs, so that multi-field orders and stability show.
std::vector<TestRow> OrderRows() {
    // NAME has two rows each for NULL, "a" and "b", plus a capital "B" that only joins "b" when
    // case is ignored. The expected sequences below depend on these values and on this row order.
    return {{1, u"b", 2}, {2, nullptr, 1}, {3, u"a", 2}, {4, u"b", 1},
            {5, u"a", 1}, {6, nullptr, 2}, {7, u"B", 1}};
}

// An index field list and the IDs it must produce, NULLs and ties included.
struct OrderCase {
    const char* name;
    const char* index;
    std::vector<int> ids;
};
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

class Orders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Orders, SortStablyWithNullsLowest) {
    TMemTable t;
    MakeTable(t, OrderRows());
    t.SetIndexFieldNames(QString::fromLatin1(GetParam().index));
    EXPECT_EQ(Ids(t), GetParam().ids);
}

// Descending order reverses the keys but not the ties: under NAME DESC the two "b" rows stay 1, 4
// as they were added, and the NULL rows 2, 6 move to the end. Without case folding "B" sorts
// before "a", which is why row 7 follows the NULLs in ascending order.
INSTANTIATE_TEST_SUITE_P(
    Cases, Orders,
    ::testing::Values(OrderCase{"None", "", {1, 2, 3, 4, 5, 6, 7}},
                      OrderCase{"TextAscNullsFirstStable", "NAME", {2, 6, 7, 3, 5, 1, 4}},
                      OrderCase{"TextDescNullsLast", "NAME DESC", {1, 4, 3, 5, 7, 2, 6}},
                      OrderCase{"TwoFields", "NAME;AMOUNT", {2, 6, 7, 5, 3, 4, 1}},
                      OrderCase{"MixedDirectionsWithComma", "AMOUNT DESC, NAME ASC", {6, 3, 1, 2, 7, 5, 4}},
                      OrderCase{"CaseOfNamesIgnored", "name;id desc", {6, 2, 7, 5, 3, 4, 1}},
                      OrderCase{"BlankPartsAndSpacesIgnored", " NAME ; ;AMOUNT ,", {2, 6, 7, 5, 3, 4, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Orders, IndexDefinitionsWithDescendingAndCaseInsensitiveFields) {
    TMemTable t;
    MakeTable(t, OrderRows());
    // The last argument names the fields that run downwards, so NAME ascends while AMOUNT
    // descends.
    TIndexDef& def = t.IndexDefs().Add("IndexName0", "NAME;AMOUNT", 0, "AMOUNT");
    // Set before the index is selected, so the sort already folds case. "B" then ties with "b",
    // and rows 1, 4, 7 come out by AMOUNT 2, 1, 1, the last two in row order.
    def.CaseInsFields = "NAME";
    t.SetIndexName("IndexName0");
    EXPECT_EQ(Ids(t), (std::vector<int>{6, 2, 3, 5, 1, 4, 7}));
    t.IndexDefs().Add("ByIdDesc", "ID", ixDescending);
    t.SetIndexName("ByIdDesc");
    EXPECT_EQ(Ids(t), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_THROW(t.SetIndexName("Missing"), EDatabaseError);
    EXPECT_EQ(t.IndexName(), QStringLiteral("ByIdDesc")); // a failed change keeps the order
    // A field list naming an unknown field is refused in the same way, without disturbing the
    // index in use.
    EXPECT_THROW(t.SetIndexFieldNames("NOPE"), EDatabaseError);
    EXPECT_EQ(Ids(t), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
}

TEST(Orders, ChangingTheOrderKeepsTheCurrentRecord) {
    TMemTable t;
    MakeTable(t, OrderRows());
    t.SetRecNo(3); // ID 3
    // Sorted by AMOUNT and then ID the rows run 2, 4, 5, 7, 1, 3, 6, so the record with ID 3 moves
    // from place 3 to place 6 and the cursor moves with it.
    t.SetIndexFieldNames("AMOUNT;ID");
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(t.RecNo(), 6);
}

TEST(Clones, KeepTheirOwnOrderFilterAndPositionWhileTheSourceIsEdited) {
    TMemTable src;
    MakeTable(src, OrderRows());
    src.SetIndexFieldNames("ID DESC");
    TMemTable clone;
    // Passing true makes the clone start without the source's order and filter, so the two cursors
    // can be set up differently over the same rows.
    clone.CloneCursor(src, true);
    clone.SetIndexFieldNames("NAME;ID");
    clone.SetFilter("AMOUNT = 1");
    clone.SetFiltered(true);
    EXPECT_EQ(Ids(clone), (std::vector<int>{2, 7, 5, 4}));
    // Puts the clone on a row that the following edit does not touch, so a change of its current
    // record would show.
    clone.Locate("ID", 5);

    // Edit through the source: the clone re-sorts and re-filters that row, stays on its record.
    src.Locate("ID", 1);
    src.Edit();
    // The new AMOUNT brings row 1 into the clone's filter, and the name "0" places it after the
    // NULL and before "B", giving 2, 1, 7, 5, 4.
    src.FieldByName("AMOUNT")->SetAsFloat(1);
    src.FieldByName("NAME")->SetAsString("0");
    src.Post();
    // Read before Ids is called, so that walking the clone cannot disturb the position being
    // checked.
    EXPECT_EQ(clone.FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(clone.FieldByName("ID")->AsInteger(), 5);
    std::vector<int> expect{2, 1, 7, 5, 4};
    EXPECT_EQ(Ids(clone), expect);

    // Insert and delete through the source.
    src.Append();
    src.FieldByName("ID")->SetAsInteger(8);
    src.FieldByName("NAME")->SetAsString("a");
    src.FieldByName("AMOUNT")->SetAsFloat(1);
    src.Post();
    src.Locate("ID", 7);
    src.Delete();
    // Row 8 ties with row 5 on the name "a" and follows it by ID; row 7 is gone from both cursors.
    EXPECT_EQ(Ids(clone), (std::vector<int>{2, 1, 5, 8, 4}));
    EXPECT_EQ(Ids(src), (std::vector<int>{8, 6, 5, 4, 3, 2, 1}));

    // A row edited through the clone is seen by the source.
    clone.Locate("ID", 4);
    clone.Edit();
    clone.FieldByName("NAME")->SetAsString("変更");
    clone.Post();
    ASSERT_TRUE(src.Locate("ID", 4));
    EXPECT_EQ(src.FieldByName("NAME")->AsString(), QStringLiteral("変更"));
    // Both cursors report the same number of changes, whichever of them made the edit.
    EXPECT_EQ(src.ChangeCount(), clone.ChangeCount());
}

TEST(Clones, TakeOverSettingsUnlessReset) {
    TMemTable src;
    MakeTable(src, OrderRows());
    src.SetIndexFieldNames("NAME");
    src.SetFilter("AMOUNT = 2");
    src.SetFiltered(true);
    // The filtered order is 6, 3, 1, so the source stands on ID 1. A clone that started at its
    // first row would show 6 instead.
    src.Last();
    TMemTable same;
    // Without the reset argument the clone takes over order, filter and current record.
    same.CloneCursor(src);
    EXPECT_EQ(same.FieldByName("ID")->AsInteger(), src.FieldByName("ID")->AsInteger());
    EXPECT_EQ(Ids(same), Ids(src));
    TMemTable fresh;
    // With the reset the clone shows all seven rows in the order they were added, starting at the
    // first.
    fresh.CloneCursor(src, true);
    EXPECT_EQ(fresh.RecordCount(), 7);
    EXPECT_EQ(fresh.FieldByName("ID")->AsInteger(), 1);
    // Emptying through one cursor empties them all; closing the source leaves the clone working.
    src.Close();
    EXPECT_EQ(fresh.RecordCount(), 7);
    fresh.EmptyDataSet();
    EXPECT_EQ(same.RecordCount(), 0);
    EXPECT_TRUE(same.Eof());
}

TEST(Clones, BulkAppendReachesEveryCursorInItsOrder) {
    TMemTable src;
    MakeTable(src, {{5, u"e", 0}, {1, u"a", 0}});
    TMemTable clone;
    clone.CloneCursor(src, true);
    clone.SetIndexFieldNames("ID");
    {
        // The inner scope ends the appender before either order is read. Column 0 is ID; the new
        // rows go to the end of the unordered source and into sorted places in the clone.
        TRowAppender a = src.BeginAppend();
        for (int id : {4, 2, 3}) {
            a.SetInt32(0, id);
            a.Post();
        }
    }
    EXPECT_EQ(Ids(clone), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ids(src), (std::vector<int>{5, 1, 4, 2, 3}));
}

TEST(Filters, PredicateAndExpressionTogether) {
    TMemTable t;
    MakeTable(t, OrderRows());
    // The handler and the expression must both accept a row. AMOUNT = 1 holds for 2, 4, 5 and 7,
    // of which the handler keeps the odd IDs 5 and 7.
    t.OnFilterRecord = [](TDataSet& ds, bool& accept) {
        accept = ds.FieldByName("ID")->AsInteger() % 2 == 1;
    };
    t.SetFilter("AMOUNT = 1");
    t.SetFiltered(true);
    EXPECT_EQ(Ids(t), (std::vector<int>{5, 7}));
    // Filtering is already on, so the text is parsed during this call and the error comes from
    // SetFilter itself.
    EXPECT_THROW(t.SetFilter("AMOUNT = = 1"), EFilterError);
    EXPECT_EQ(t.Filter(), QStringLiteral("AMOUNT = 1")); // a bad text does not replace the good one
    EXPECT_EQ(Ids(t), (std::vector<int>{5, 7}));
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 7);
    // A posted record the filter rejects leaves the view.
    t.SetFiltered(true);
    t.First();
    t.Edit();
    // The first visible row is ID 5; its new AMOUNT of 3 no longer satisfies the expression, so
    // Post takes it out of the view.
    t.FieldByName("AMOUNT")->SetAsFloat(3);
    t.Post();
    EXPECT_EQ(Ids(t), (std::vector<int>{7}));
}

} // namespace

namespace {

// The row is deleted through the clone while the source holds unposted changes to it. Post must
// raise an error, return the source to browsing and write the pending name to no row, neither
// reviving row 3 nor changing a neighbour.
TEST(Clones, AnEditWhoseRowAnotherCursorDeletedIsRefused) {
    TMemTable src;
    MakeTable(src, OrderRows());
    TMemTable clone;
    clone.CloneCursor(src, true);
    src.Locate("ID", 3);
    src.Edit();
    src.FieldByName("NAME")->SetAsString("edited");
    clone.Locate("ID", 3);
    clone.Delete();
    EXPECT_THROW(src.Post(), EDatabaseError);
    EXPECT_EQ(src.State(), TDataSetState::dsBrowse);
    for (src.First(); !src.Eof(); src.Next())
        EXPECT_NE(src.FieldByName("NAME")->AsString(), QStringLiteral("edited"));
    EXPECT_EQ(src.RecordCount(), 6);
}

TEST(Filters, ExpressionsSeeFieldsCalculatedByOnCalcFields) {
    TMemTable t;
    // The calculated field and its handler are set up before the table is made, so both exist when
    // rows are first read.
    t.AddCalculatedField("TWICE", TFieldType::ftInteger);
    t.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName("TWICE")->SetAsInteger(ds.FieldByName("ID")->AsInteger() * 2);
    };
    MakeTable(t, OrderRows());
    // The handler doubles ID, so the first row to reach 10 is ID 5.
    t.SetFilter("TWICE >= 10");
    t.SetFiltered(true);
    EXPECT_EQ(Ids(t), (std::vector<int>{5, 6, 7}));
    t.First();
    EXPECT_EQ(t.FieldByName("TWICE")->AsInteger(), 10);
}

} // namespace

namespace {

TEST(Orders, NotANumberSortsAboveEveryNumberWhateverTheKeys) {
    TMemTable t;
    MakeTable(t,
              {{1, u"x", 2}, {2, u"y", std::nan("")}, {3, u"X", -1}, {4, u"y", -std::nan("")}, {5, u"x", 1}});
    t.SetIndexFieldNames("AMOUNT");
    // Both NaN values tie whatever their sign, so rows 2 and 4 keep their row order above the
    // largest number.
    EXPECT_EQ(Ids(t), (std::vector<int>{3, 5, 1, 2, 4}));
    t.IndexDefs().Add("CI", "NAME;AMOUNT", ixCaseInsensitive);
    t.SetIndexName("CI"); // the path without prefix keys
    EXPECT_EQ(Ids(t), (std::vector<int>{3, 5, 1, 2, 4}));
    // The name "Y" equals "y" under this index and 0 sorts below NaN, so the new row lands between
    // row 1 and row 2.
    t.Append(); // placed by the same order
    t.FieldByName("ID")->SetAsInteger(6);
    t.FieldByName("NAME")->SetAsString("Y");
    t.FieldByName("AMOUNT")->SetAsFloat(0);
    t.Post();
    EXPECT_EQ(Ids(t), (std::vector<int>{3, 5, 1, 6, 2, 4}));
}

} // namespace

namespace {

// Short texts, texts of eight bytes and more, texts ending in or holding a zero character, floats
// of both zeros and NaN and NULLs in both, repeated many times: the order of every field list must
// be the plain comparison of the fields, ties in row order.
TEST(Orders, RepeatedFirstFieldsOrderByTheFollowingFieldsExactly) {
    // The null QString stands for a NULL cell, distinct from the text without characters after it.
    // Explicit lengths keep the embedded and trailing zero characters, which a conversion from a
    // terminated string would cut off.
    const QString names[] = {QString(),
                             QStringLiteral(""),
                             QStringLiteral("a"),
                             QStringLiteral("ab"),
                             QStringView(u"ab\0", 3).toString(),
                             QStringView(u"a\0b", 3).toString(),
                             QStringLiteral("abcdefgh"),
                             QStringView(u"abcdefgh\0", 9).toString(),
                             QStringLiteral("abcdefghi"),
                             QStringLiteral("abcdefga"),
                             QStringLiteral("日本"),
                             QStringLiteral("b")};
    // The two zeros compare equal, so rows holding them must be separated by the next field or by
    // row order.
    const double amounts[] = {1, 2, -0.0, 0.0, std::nan(""), -1.5};
    struct Row {
        int Id;
        QString Name;
        double Amount;
    };
    std::vector<Row> rows;
    // A fixed seed gives the same rows on every run, so a failure can be repeated. The shift drops
    // the lowest bits, which vary least in a generator of this kind.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // Twelve names and six amounts make 72 pairs for 600 rows, about eight rows a pair, so ties
    // reach the last field of each order.
    for (int id = 1; id <= 600; ++id)
        rows.push_back({id, names[next() % std::size(names)], amounts[next() % std::size(amounts)]});

    TMemTable t;
    MakeTable(t, {});
    {
        TRowAppender a = t.BeginAppend(rows.size());
        for (const Row& r : rows) {
            a.SetInt32(0, r.Id);
            // A value that is not set reads as NULL, which is how the null name gets into the
            // table.
            if (!r.Name.isNull())
                a.SetText(1, r.Name);
            a.SetFloat(2, r.Amount);
            a.Post();
        }
        a.Finish();
    }
    // The reference rule for names: NULL is lowest and equal to NULL, otherwise the UTF-8 bytes
    // decide, so "ab" comes before "ab" followed by a zero character.
    auto compareNames = [](const QString& a, const QString& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        return ua < ub ? -1 : (ub < ua ? 1 : 0);
    };
    // NaN needs its own branch because < and > are both false for it, which would make it tie with
    // each number and break the sort's ordering rules.
    auto compareAmounts = [](double a, double b) {
        const bool na = std::isnan(a), nb = std::isnan(b);
        if (na || nb)
            return na == nb ? 0 : (na ? 1 : -1);
        return a < b ? -1 : (a > b ? 1 : 0);
    };
    // The flags repeat in plain form what the index text says, for the reference sort to use. A
    // new case needs both to agree.
    struct Case {
        const char* Index;
        bool AmountFirst, NameDescending, AmountDescending, ThenIdDescending;
    };
    for (const Case& c :
         {Case{"NAME", false, false, false, false}, Case{"NAME;AMOUNT", false, false, false, false},
          Case{"NAME DESC;AMOUNT", false, true, false, false},
          Case{"NAME;AMOUNT DESC", false, false, true, false},
          Case{"AMOUNT;NAME DESC", true, true, false, false},
          Case{"AMOUNT DESC;NAME", true, false, true, false},
          Case{"NAME;AMOUNT;ID DESC", false, false, false, true},
          Case{"AMOUNT DESC;NAME DESC;ID DESC", true, true, true, true}}) {
        SCOPED_TRACE(c.Index);
        // "NAME" and "NAME;AMOUNT" carry the same flags, so the text itself tells whether amounts
        // take part.
        const bool nameOnly = QByteArray(c.Index) == "NAME";
        std::vector<Row> expected = rows;
        // Rows were built with rising IDs, and a stable sort keeps that order for full ties, just
        // as the table must.
        std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
            // The sign flips the result for descending fields, which also moves NULL to the end; a
            // tie stays 0 and passes to the next field.
            const int n = compareNames(a.Name, b.Name) * (c.NameDescending ? -1 : 1);
            const int m = nameOnly ? 0 : compareAmounts(a.Amount, b.Amount) * (c.AmountDescending ? -1 : 1);
            const int first = c.AmountFirst ? m : n, second = c.AmountFirst ? n : m;
            if (first != 0)
                return first < 0;
            if (second != 0)
                return second < 0;
            // False for both argument orders means a tie, left in row order unless the case ends
            // in ID DESC.
            return c.ThenIdDescending && a.Id > b.Id;
        });
        std::vector<int> ids;
        for (const Row& r : expected)
            ids.push_back(r.Id);
        // The same table is sorted again for each case, so a new order must not depend on the one
        // before it.
        t.SetIndexFieldNames(QString::fromLatin1(c.Index));
        EXPECT_EQ(Ids(t), ids);
    }
}

} // namespace
