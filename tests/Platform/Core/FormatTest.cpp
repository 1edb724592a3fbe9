/*
 * Checks text formatting at three levels: Format with its percent directives, FormatFloat with
 * digit patterns, and FloatToStr without a pattern. The FormatFloat cases sit in a table that
 * drives one parameterized test, so a new pattern needs only a new row. Directives that do not fit
 * their arguments must raise EConvertError and not produce partial text.
 */
#include "Platform/Core/Format.h"

#include "Platform/Core/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, DirectivesTheProgramUses) {
    EXPECT_EQ(Format("%d.%.3d秒", {12, 5}), "12.005秒");
    EXPECT_EQ(Format("%0.2d:%0.2d:%0.2d.%.3d", {25, 3, 4, 7}), "25:03:04.007");
    // Width pads with blanks and precision with zeros: 5 under %2d gives " 5", while 45 under %.3d
    // gives "045".
    EXPECT_EQ(Format("%s %d:%2d:%2d.%.3d", {"2024/03/05", 9, 5, 17, 45}), "2024/03/05 9: 5:17.045");
    EXPECT_EQ(Format(">No.%d Start      %s", {3, QString("00:00:01.000")}), ">No.3 Start      00:00:01.000");
    EXPECT_EQ(Format("%d件実行し、%dレコード影響を受けました。", {2, 10}),
              "2件実行し、10レコード影響を受けました。");
    EXPECT_EQ(Format("%x|%.4x|%X", {255, 255, 4096}), "FF|00FF|1000");
    // The int -1 is widened to 64 bits before it is read as unsigned, hence 2^64 - 1 and not 2^32
    // - 1.
    EXPECT_EQ(Format("%u|%u", {7u, -1}), "7|18446744073709551615");
    EXPECT_EQ(Format("100%% %s", {"done"}), "100% done");
    EXPECT_EQ(Format("[%5s][%-5s][%.2s]", {"ab", "ab", "abcdef"}), "[   ab][ab   ][ab]");
    // Precision counts digits without the sign, so -5 becomes "-005"; width counts the sign too,
    // so -42 gets two blanks to fill five places.
    EXPECT_EQ(Format("%.3d|%5d|%-4d|", {-5, -42, 7}), "-005|  -42|7   |");
    EXPECT_EQ(Format("%d", {1234567890123LL}), "1234567890123");
    EXPECT_EQ(Format("%.2f", {3.14159}), "3.14");
    EXPECT_EQ(Format("no directives", {}), "no directives");
}

TEST(Format, MismatchRaisesConvertError) {
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s", {5}), EConvertError);
    EXPECT_THROW(Format("%d %d", {5}), EConvertError);
    EXPECT_THROW(Format("%q", {5}), EConvertError);
    EXPECT_THROW(Format("trailing %", {}), EConvertError);
}

struct FloatCase {
    const char* Name;
    const char* Pattern;
    double Value;
    const char* Expected;
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, Formats) {
    const FloatCase& c = GetParam();
    // The default settings are passed explicitly, so the expected separators do not depend on what
    // is currently assigned.
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Pattern), c.Value, DefaultFormatSettings()),
              QString::fromUtf8(c.Expected));
}

const FloatCase floatCases[] = {
    {"GroupedInteger", "0,", 1234567, "1,234,567"},
    {"GroupedZero", "0,", 0, "0"},
    {"GroupedNegative", "0,", -1234, "-1,234"},
    {"GroupedRoundsFraction", "0,", 1234.5, "1,235"},
    {"GroupedHuge", "0,", 1e20, "100,000,000,000,000,000,000"},
    {"HashGroupsBelowThousand", "#,##0", 999, "999"},
    {"HashGroupsThousand", "#,##0", 1000, "1,000"},
    {"OptionalDecimalsTrimmed", "#,##0.###", 1234.5, "1,234.5"},
    {"OptionalDecimalsRounded", "#,##0.###", 1234.56789, "1,234.568"},
    {"OptionalDecimalsZero", "#,##0.###", 0, "0"},
    {"FixedDecimals", "0.000", 1.5, "1.500"},
    {"RoundsDecimalHalfUp", "0.000", 2.0005, "2.001"},
    {"RoundsBinaryTieUp", "0.00", 0.125, "0.13"},
    {"RoundingCarries", "0.00", 9.999, "10.00"},
    {"TinyNegativeHasNoSign", "0.00", -0.0001, "0.00"},
    {"LiteralPrefix", "取得：#,##0", 12345, "取得：12,345"},
    {"LiteralSuffix", "#,##0 件", 5, "5 件"},
    {"QuotedLiteral", "'#'0", 5, "#5"},
    {"MinimumIntegerDigits", "00", 5, "05"},
    {"NoIntegerPlaceholderBeforePoint", "#.##", 0.5, ".5"},
    {"MoreDigitsThanPlaceholders", "0", 12345, "12345"},
    {"NegativeSection", "0;(0)", -5, "(5)"},
    {"ZeroSection", "0;(0);'zero'", 0, "zero"},
    {"EmptyNegativeSectionUsesFirst", "0;;z", -5, "-5"},
    {"EmptyPattern", "", 1.5, "1.5"},
};

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatFloatTest, ::testing::ValuesIn(floatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FormatFloat, UsesSeparatorsOfSettings) {
    TFormatSettings s = DefaultFormatSettings();
    s.ThousandSeparator = '.';
    s.DecimalSeparator = ',';
    // In the pattern the comma still means grouping and the point still means decimals; the
    // settings decide only which characters are written.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, s), "1.234,50");
}

TEST(FloatToStr, ShortestForm) {
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(-2.5), "-2.5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(1e-5), "1E-5");
    EXPECT_EQ(FloatToStr(100), "100");
}

} // namespace
