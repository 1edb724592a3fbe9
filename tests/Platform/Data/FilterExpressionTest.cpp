/*
 * Runs filter texts against one small table of five rows and compares the IDs that remain visible.
 * Good expressions and malformed ones come from parameter tables, each case building its own
 * table. Setting the text alone does not parse it while filtering is off; switching Filtered on
 * does, and with filtering on a new text takes effect at once. The later tests generate very long
 * or deeply nested filters to check results, the nesting limit and the growth of running time.
 */
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"
#include "tests/support/Growth.h"
#include "tests/support/Stress.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// ID, NAME, "顧客 名" (a name with a blank), BORN (date-time), AMOUNT, FLAG, PRICE (BCD).
void MakeFilterTable(TMemTable& t) {
    // The order of these definitions is the order in which AppendRecord receives its values below,
    // so a column added here needs a value at the same place in each row.
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("NAME", TFieldType::ftWideString, 30);
    t.FieldDefs().Add(QStringLiteral("顧客 名"), TFieldType::ftWideString, 30);
    t.FieldDefs().Add("BORN", TFieldType::ftDateTime);
    t.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
    t.FieldDefs().Add("FLAG", TFieldType::ftBoolean);
    t.FieldDefs().Add("PRICE", TFieldType::ftFMTBcd, 2);
    t.CreateDataSet();
    struct R {
        int id;
        QVariant name, kokyaku, born, amount, flag, price;
    };
    auto d = [](int y, int m, int day) { return QVariant(QDate(y, m, day)); };
    // The expected IDs in the case tables depend on these values. NULLs sit in rows 3 and 4 only,
    // rows 2 and 5 share a birth date, and AMOUNT holds a positive, a zero and a negative value so
    // that comparisons with 0 separate them.
    const R rows[] = {
        {1, "Alice", QStringLiteral("山田 太郎"), d(2020, 1, 15), 10.5, true, "100.25"},
        {2, "O'Neil", QStringLiteral("佐藤"), d(2021, 6, 1), 20.0, false, "9.99"},
        {3, "alfred", QVariant(), d(2019, 12, 31), QVariant(), QVariant(), QVariant()},
        {4, QVariant(), QStringLiteral("山田 花子"), QVariant(), -5.0, true, "-1"},
        {5, "A_B%C", QStringLiteral("鈴木"), d(2021, 6, 1), 0.0, false, "1000"},
    };
    for (const R& r : rows)
        t.AppendRecord({r.id, r.name, r.kokyaku, r.born, r.amount, r.flag, r.price});
}

// Walks the visible rows from the first and collects their IDs in view order. The cursor is left
// at the end, so a caller that reads a field afterwards has to position it again.
std::vector<int> Matching(TMemTable& t) {
    std::vector<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName("ID")->AsInteger());
    return out;
}

// One filter text with the IDs it must leave, in row order; options stays 0 unless a case needs a
// filter option.
struct ExprCase {
    const char* name;
    const char16_t* expr;
    std::vector<int> ids;
    unsigned options = 0;
};
// GoogleTest finds this overload by its name and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ExprCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterExpressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(FilterExpressions, SelectTheExpectedRows) {
    TMemTable t;
    MakeFilterTable(t);
    // Options and text are both in place before filtering is switched on, so the expression is
    // first applied with the case's options.
    t.SetFilterOptions(GetParam().options);
    t.SetFilter(QString::fromUtf16(GetParam().expr));
    t.SetFiltered(true);
    EXPECT_EQ(Matching(t), GetParam().ids) << QString::fromUtf16(GetParam().expr).toStdString();
}

// Comparisons follow three-valued logic: for row 3, whose AMOUNT is NULL, both AMOUNT > 0 and its
// negation are unknown, so NOT (AMOUNT > 0) leaves only 4 and 5. AND binds tighter than OR, so ID
// = 1 OR ID = 2 AND NAME = 'x' keeps row 1; grouped the other way it would keep nothing. Text is
// ordered by character code, which puts "alfred" above 'B'.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterExpressions,
    ::testing::Values(
        ExprCase{"IntegerEquals", u"ID = 2", {2}}, ExprCase{"IntegerNotEqual", u"ID <> 2", {1, 3, 4, 5}},
        ExprCase{"BangEqual", u"ID != 2", {1, 3, 4, 5}}, ExprCase{"Ranges", u"ID >= 2 AND ID < 4", {2, 3}},
        ExprCase{"LiteralOnTheLeft", u"3 <= ID", {3, 4, 5}},
        ExprCase{"NegativeNumber", u"AMOUNT > -10.5", {1, 2, 4, 5}},
        ExprCase{"FloatVersusDecimal", u"AMOUNT = 10.5", {1}},
        ExprCase{"DoubledQuote", u"NAME = 'O''Neil'", {2}},
        ExprCase{"TextIsCaseSensitive", u"NAME = 'alice'", {}},
        ExprCase{"TextCaseInsensitiveOption", u"NAME = 'alice'", {1}, foCaseInsensitive},
        ExprCase{"TextOrdering", u"NAME < 'B'", {1, 5}}, ExprCase{"LikePrefix", u"NAME LIKE 'Al%'", {1}},
        ExprCase{"LikeIgnoringCase", u"NAME LIKE 'al%'", {1, 3}, foCaseInsensitive},
        ExprCase{"LikeUnderscoreIsOneCharacter", u"NAME LIKE '_lfre_'", {3}},
        ExprCase{"LikeInside", u"NAME LIKE '%e%'", {1, 2, 3}},
        ExprCase{"NotLike", u"NAME NOT LIKE 'A%'", {2, 3}},
        ExprCase{"LikeJapanesePattern", u"[顧客 名] LIKE '山田%'", {1, 4}},
        ExprCase{"LikeUnderscoreOnJapanese", u"[顧客 名] LIKE '__'", {2, 5}},
        ExprCase{"BracketedJapaneseName", u"[顧客 名] = '佐藤'", {2}},
        ExprCase{"IsNull", u"NAME IS NULL", {4}}, ExprCase{"IsNotNull", u"AMOUNT IS NOT NULL", {1, 2, 4, 5}},
        ExprCase{"EqualsNullMeansIsNull", u"NAME = NULL", {4}},
        ExprCase{"NotEqualNullMeansIsNotNull", u"BORN <> NULL", {1, 2, 3, 5}},
        ExprCase{"NullNeverCompares", u"AMOUNT < 100 OR AMOUNT >= 100", {1, 2, 4, 5}},
        ExprCase{"NotOfUnknownIsNotTrue", u"NOT (AMOUNT > 0)", {4, 5}},
        ExprCase{"DateLiteral", u"BORN = '2021/06/01'", {2, 5}},
        ExprCase{"DateRange", u"BORN >= '2020/01/01' AND BORN < '2021/01/01'", {1}},
        ExprCase{"DateWithTime", u"BORN < '2019/12/31 00:00:01'", {3}},
        ExprCase{"BooleanLiteral", u"FLAG = TRUE", {1, 4}},
        ExprCase{"BooleanText", u"FLAG = 'False'", {2, 5}}, ExprCase{"BooleanFieldAlone", u"FLAG", {1, 4}},
        ExprCase{"DecimalComparesAsNumber", u"PRICE > 10", {1, 5}},
        ExprCase{"DecimalQuoted", u"PRICE = '9.99'", {2}},
        ExprCase{"Precedence", u"ID = 1 OR ID = 2 AND NAME = 'x'", {1}},
        ExprCase{"Parentheses", u"(ID = 1 OR ID = 2) AND NAME LIKE 'O%'", {2}},
        ExprCase{"KeywordsInAnyCase", u"id = 1 or Name is null", {1, 4}},
        ExprCase{"NotNot", u"not not ID = 3", {3}}, ExprCase{"FieldVersusField", u"ID < AMOUNT", {1, 2}},
        ExprCase{"MultiLineFromFilterList", u"NAME LIKE 'A%'\r\nAND ID = 5\r\n", {5}},
        ExprCase{"LiteralsOnly", u"1 = 1", {1, 2, 3, 4, 5}},
        ExprCase{"BackslashIsAnOrdinaryCharacter", u"NAME LIKE 'A\\_B%'", {}},
        ExprCase{"DateVersusNumber", u"BORN < 43831", {3}},
        ExprCase{"DateVersusANumberPastEveryDate", u"BORN < 1111111111111111111114", {1, 2, 3, 5}},
        ExprCase{"DateBeyondANumberPastEveryDate", u"BORN > 1111111111111111111114", {}},
        ExprCase{"DateVersusANumberBeforeEveryDate", u"BORN >= -1e300", {1, 2, 3, 5}},
        ExprCase{"DateVersusDaysPastTheLastDay", u"1e15 > BORN", {1, 2, 3, 5}},
        ExprCase{"DateNotEqualToANumberPastEveryDate", u"BORN <> 9.3e18", {1, 2, 3, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Positions count characters from 1. When something is missing at the end, the position is one
// past the last character: "ID =" has four characters and reports 5. An unclosed quote or bracket
// is reported where it opens.
struct BadCase {
    const char* name;
    const char16_t* expr;
    int position;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedFilters : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedFilters, RaiseNamingThePosition) {
    TMemTable t;
    MakeFilterTable(t);
    // Outside the try block on purpose: with filtering off, the bad text is stored without being
    // parsed, so no exception may come from here.
    t.SetFilter(QString::fromUtf16(GetParam().expr));
    try {
        t.SetFiltered(true);
        FAIL() << "accepted";
    } catch (const EFilterError& e) {
        // The colon after the number keeps position 1 from also matching 11.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("position %1:").arg(GetParam().position)))
            << e.Message().toStdString();
    }
    // A refused filter must leave the table as it was, with filtering off and all five rows
    // visible.
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.RecordCount(), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFilters,
    ::testing::Values(
        BadCase{"UnknownField", u"NOPE = 1", 1}, BadCase{"UnterminatedString", u"NAME = 'abc", 8},
        BadCase{"MissingOperand", u"ID =", 5}, BadCase{"MissingOperator", u"ID 1", 4},
        BadCase{"DanglingAnd", u"ID = 1 AND", 11}, BadCase{"UnclosedParenthesis", u"(ID = 1", 8},
        BadCase{"StrayParenthesis", u"ID = 1)", 7}, BadCase{"BadDate", u"BORN = '2021/13/45'", 8},
        BadCase{"NumberFieldWithText", u"ID = 'x'", 6}, BadCase{"UnclosedBracket", u"[顧客 名 = 1", 1},
        BadCase{"BadCharacter", u"ID = 1 ; ID = 2", 8}, BadCase{"IsWithoutNull", u"ID IS 1", 7},
        BadCase{"NonBooleanAlone", u"NAME", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterExpression, EmptyTextFiltersNothing) {
    TMemTable t;
    MakeFilterTable(t);
    // Blanks alone count as no filter, so switching it on neither raises an error nor hides a row.
    t.SetFilter("   ");
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 5);
}

} // namespace

namespace {

TEST(FilterExpression, DatesFollowTheProcessFormatSettings) {
    // The settings belong to the whole process, so they are saved here and put back before the
    // checks; otherwise later tests would read dates day first.
    TFormatSettings saved = FormatSettings();
    TFormatSettings dmy = saved;
    dmy.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    dmy.DateSeparator = QLatin1Char('/');
    SetFormatSettings(dmy);
    TMemTable t;
    MakeFilterTable(t);
    // Read day first this is 1 June 2021, the date of rows 2 and 5. Read month first it would be 6
    // January and match nothing.
    t.SetFilter(QStringLiteral("BORN = '01/06/2021'"));
    t.SetFiltered(true);
    std::vector<int> ids = Matching(t);
    // Matching left the cursor at the end; going back to the first visible row, ID 2, gives
    // AsString a date to show.
    t.First();
    QString shown = t.FieldByName("BORN")->AsString();
    t.SetFilter(QStringLiteral("BORN < '2020-01-01'")); // year-first text reads the same everywhere
    std::vector<int> isoIds = Matching(t);
    SetFormatSettings(saved);
    EXPECT_EQ(ids, (std::vector<int>{2, 5}));
    EXPECT_EQ(shown, QStringLiteral("01/06/2021"));
    EXPECT_EQ(isoIds, (std::vector<int>{3}));
}

} // namespace

namespace {

// Filters generated by other programs or pasted from a long list: chains of one operator as long
// as the list, and nesting deeper than anyone writes by hand.

QString OrList(int terms) {
    // Terms start at ID = 2 and count upwards, so row 1 never matches and any list of four or more
    // terms selects rows 2 to 5.
    QString s;
    // An estimate of 14 characters a term: four for " OR ", five for "ID = " and five digits.
    // Longer numbers only make the string grow again.
    s.reserve(terms * 14);
    for (int i = 0; i < terms; ++i) {
        if (i)
            s += QStringLiteral(" OR ");
        s += QStringLiteral("ID = %1").arg(i + 2);
    }
    return s;
}

// Puts count negations before the operand without parentheses, so the nesting limit is not what
// these texts test.
QString Nots(int count, const QString& operand) {
    QString s;
    s.reserve(count * 4 + operand.size());
    for (int i = 0; i < count; ++i)
        s += QStringLiteral("NOT ");
    return s + operand;
}

QString Nested(int depth, const QString& inner) {
    return QString(depth, QLatin1Char('(')) + inner + QString(depth, QLatin1Char(')'));
}

// Builds a fresh table for each filter, so no call depends on the filter or position left by an
// earlier one.
std::vector<int> Apply(const QString& filter) {
    TMemTable t;
    MakeFilterTable(t);
    t.SetFilter(filter);
    t.SetFiltered(true);
    return Matching(t);
}

// Multiplies the sizes by ten in a stress run. The factor is even or one, so it leaves an even
// base count even, which the parity test needs.
int HostileScale() {
    return StressRun() ? 10 : 1;
}

TEST(FilterExpressionHostile, AHundredThousandOrTermsFilterLikeAShortList) {
    const int terms = 100000 * HostileScale();
    EXPECT_EQ(Apply(OrList(terms)), (std::vector<int>{2, 3, 4, 5}));
    // The last of the 1000 terms becomes ID = 1001 AND NAME IS NULL, which is false for all rows,
    // while the terms for 2 to 5 still hold by themselves.
    EXPECT_EQ(Apply(OrList(1000) + QStringLiteral(" AND NAME IS NULL")), (std::vector<int>{2, 3, 4, 5}))
        << "AND binds tighter: only the last term takes the condition";
    // With the list in parentheses the condition applies to the whole of it, and only row 4 has a
    // NULL name.
    EXPECT_EQ(Apply(QStringLiteral("(") + OrList(terms) + QStringLiteral(") AND NAME IS NULL")),
              (std::vector<int>{4}));
}

// The excluded numbers begin at 11, above any ID in the table, so ID > 1 alone decides the result
// however long the chain is.
TEST(FilterExpressionHostile, AHundredThousandAndTermsFilterLikeAShortList) {
    const int terms = 100000 * HostileScale();
    QString s;
    for (int i = 0; i < terms; ++i)
        s += i ? QStringLiteral(" AND ID <> %1").arg(i + 10) : QStringLiteral("ID > 1");
    EXPECT_EQ(Apply(s), (std::vector<int>{2, 3, 4, 5}));
    // Row 3 drops out because its AMOUNT is NULL, rows 4 and 5 because -5 and 0 are not above 0.
    EXPECT_EQ(Apply(s + QStringLiteral(" AND AMOUNT > 0")), (std::vector<int>{2})) << "unknown is not true";
}

TEST(FilterExpressionHostile, AHundredThousandNotsKeepTheirParity) {
    // Even in both scales, so count negations cancel out and count + 1 leave exactly one.
    const int count = 100000 * HostileScale();
    EXPECT_EQ(Apply(Nots(count, QStringLiteral("ID = 3"))), (std::vector<int>{3}));
    EXPECT_EQ(Apply(Nots(count + 1, QStringLiteral("ID = 3"))), (std::vector<int>{1, 2, 4, 5}));
    // NOT of unknown stays unknown however many there are.
    EXPECT_EQ(Apply(Nots(count + 1, QStringLiteral("AMOUNT > 0"))), (std::vector<int>{4, 5}));
    EXPECT_EQ(Apply(Nots(count, QStringLiteral("AMOUNT > 0"))), (std::vector<int>{1, 2}));
}

// Fixes the accepted side of the limit: 256 open parentheses are still read, both plain and with a
// NOT and an OR at each level.
TEST(FilterExpressionHostile, NestingUpToTheLimitIsRead) {
    EXPECT_EQ(Apply(Nested(256, QStringLiteral("ID = 3"))), (std::vector<int>{3}));
    QString mixed;
    // Each level compares ID with 100 or more, which is false for all five rows, so a level only
    // negates what it encloses. After 256 levels the value is that of ID = 3 again.
    for (int i = 0; i < 256; ++i)
        mixed += QStringLiteral("NOT (ID = %1 OR ").arg(100 + i);
    mixed += QStringLiteral("ID = 3") + QString(256, QLatin1Char(')'));
    EXPECT_EQ(Apply(mixed), (std::vector<int>{3})) << "an even number of NOTs around terms that never hold";
}

TEST(FilterExpressionHostile, NestingPastTheLimitIsRefusedAtItsParenthesis) {
    // The first depth is one past the limit, the second far past it. Both must be refused at the
    // 257th parenthesis, so the error place does not depend on how many follow.
    for (int depth : {257, 12000 * HostileScale()}) {
        TMemTable t;
        MakeFilterTable(t);
        t.SetFilter(Nested(depth, QStringLiteral("ID = 3")));
        try {
            t.SetFiltered(true);
            // Records the failure without leaving the test, so the second depth is still tried.
            ADD_FAILURE() << depth << " levels accepted";
        } catch (const EFilterError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("position 257:"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("256"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(t.Filtered());
        EXPECT_EQ(t.RecordCount(), 5);
    }
}

TEST(FilterExpressionHostile, LongChainsTakeTimeInProportionToTheirLength) {
    TMemTable t;
    MakeFilterTable(t);
    // Filtering is switched on with no text yet, so each SetFilter inside the timed function
    // parses and applies its expression immediately.
    t.SetFiltered(true);
    const auto run = [&t](int terms) {
        t.SetFilter(OrList(terms));
        ASSERT_EQ(t.RecordCount(), 4);
        // Clears the filter so that the next measured run starts from the same unfiltered table.
        t.SetFilter(QString());
    };
    // Compares the time for a base length with the time for four times that length. A ratio is
    // used because absolute times differ between machines; quadratic work would show as a factor
    // near sixteen.
    const double growth = GrowthByFour(run, 10000 * HostileScale());
    EXPECT_LT(growth, LinearGrowthBound) << "x" << growth << " for four times the terms";
}

} // namespace
