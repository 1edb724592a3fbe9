#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// ID, NAME, "顧客 名" (a name with a blank), BORN (date-time), AMOUNT, FLAG, PRICE (BCD).
void MakeFilterTable(TMemTable& t) {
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

std::vector<int> Matching(TMemTable& t) {
    std::vector<int> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.FieldByName("ID")->AsInteger());
    return out;
}

struct ExprCase {
    const char* name;
    const char16_t* expr;
    std::vector<int> ids;
    unsigned options = 0;
};
void PrintTo(const ExprCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterExpressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(FilterExpressions, SelectTheExpectedRows) {
    TMemTable t;
    MakeFilterTable(t);
    t.SetFilterOptions(GetParam().options);
    t.SetFilter(QString::fromUtf16(GetParam().expr));
    t.SetFiltered(true);
    EXPECT_EQ(Matching(t), GetParam().ids) << QString::fromUtf16(GetParam().expr).toStdString();
}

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
        ExprCase{"BackslashIsAnOrdinaryCharacter", u"NAME LIKE 'A\\_B%'", {}}),
    [](const auto& info) { return std::string(info.param.name); });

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
    t.SetFilter(QString::fromUtf16(GetParam().expr));
    try {
        t.SetFiltered(true);
        FAIL() << "accepted";
    } catch (const EFilterError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("position %1:").arg(GetParam().position)))
            << e.Message().toStdString();
    }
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
    t.SetFilter("   ");
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 5);
}

} // namespace

namespace {

TEST(FilterExpression, DatesFollowTheProcessFormatSettings) {
    TFormatSettings saved = FormatSettings();
    TFormatSettings dmy = saved;
    dmy.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    dmy.DateSeparator = QLatin1Char('/');
    SetFormatSettings(dmy);
    TMemTable t;
    MakeFilterTable(t);
    t.SetFilter(QStringLiteral("BORN = '01/06/2021'"));
    t.SetFiltered(true);
    std::vector<int> ids = Matching(t);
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
