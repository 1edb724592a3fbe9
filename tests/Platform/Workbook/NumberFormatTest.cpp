// The text a cell shows for its number under its number format.
#include "Platform/Workbook/NumberFormat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct TFormatCase {
    // Becomes the last part of the test's name, so it must be unique in the table and without
    // spaces.
    const char* Name;
    const char* Code;
    double Value;
    const char* Shown;
    // Left out by every case but System1904, which counts its days from 1904.
    bool Date1904 = false;
};
// GoogleTest finds this by the type of its argument, which works because both are in the same
// namespace. Without it a case would be printed as raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) {
    *os << c.Name;
}

class CellNumberFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(CellNumberFormat, ShowsTheNumberAsTheSpreadsheetDoes) {
    const TFormatCase& c = GetParam();
    // Both strings are converted as UTF-8, since some codes and results hold Japanese text. The
    // code and value are added to a failure because the test's name shows neither.
    EXPECT_EQ(FormatCellNumber(c.Value, QString::fromUtf8(c.Code), c.Date1904), QString::fromUtf8(c.Shown))
        << c.Code << " " << c.Value;
}

// Dates are day numbers and times are fractions of a day: 65.0 / 86400 is 65 seconds, which m:ss
// shows as 1:05, and 1.5 under [h]:mm:ss is 36 hours. The double nearest to 1.005 lies a little
// below it, so rounding the binary value would give 1.00 and not the 1.01 expected. A percent
// format multiplies by 100, and 1e308 then no longer fits a double, hence #NUM!.
const TFormatCase kCases[] = {
    // General: at most 11 characters, then scientific notation.
    {"GeneralZero", "General", 0, "0"},
    {"GeneralFraction", "General", 1234.5, "1234.5"},
    {"GeneralBinaryNoise", "General", 0.1 + 0.2, "0.3"},
    {"GeneralThird", "General", 1.0 / 3, "0.333333333"},
    {"GeneralElevenDigits", "General", 12345678901, "12345678901"},
    {"GeneralTwelveDigits", "General", 123456789012, "1.23457E+11"},
    {"GeneralNegative", "General", -1.5, "-1.5"},
    {"GeneralTiny", "General", 0.0000123456, "1.23456E-05"},
    {"GeneralEmptyCode", "", 42, "42"},
    // Digits, rounding half away from zero on the decimal value.
    {"IntegerRoundsUp", "0", 2.5, "3"},
    {"IntegerNegative", "0", -2.5, "-3"},
    {"TwoDecimalsHalf", "0.00", 0.125, "0.13"},
    {"TwoDecimalsDecimalHalf", "0.00", 1.005, "1.01"},
    {"Grouping", "#,##0", 1234567, "1,234,567"},
    {"GroupingNegative", "#,##0", -1234, "-1,234"},
    {"GroupingZero", "#,##0", 0, "0"},
    {"GroupingDecimals", "#,##0.00", 1234.5, "1,234.50"},
    {"ScaledByThousand", "#,##0,", 1234567, "1,235"},
    {"OptionalDecimals", "0.0#", 1.25, "1.25"},
    {"OptionalDecimalsTrimmed", "0.0#", 1.5, "1.5"},
    {"RequiredDecimal", "0.0#", 1, "1.0"},
    {"NoLeadingZero", "#.##", 0.5, ".5"},
    {"PostalCode", "000-0000", 1234567, "123-4567"},
    {"LeadingZeros", "00000", 42, "00042"},
    {"Percent", "0%", 0.256, "26%"},
    {"PercentDecimals", "0.00%", 0.12345, "12.35%"},
    {"Scientific", "0.00E+00", 12345, "1.23E+04"},
    {"ScientificSmall", "0.00E+00", 0.00012, "1.20E-04"},
    {"Engineering", "##0.0E+0", 12345, "12.3E+3"},
    {"PaddingUnderscore", "0_);(0)", 5, "5 "},
    // Sections.
    {"NegativeSection", "0;(0)", -3, "(3)"},
    {"ZeroSection", "0;(0);\"zero\"", 0, "zero"},
    {"RedNegative", "#,##0;[Red]-#,##0", -5, "-5"},
    {"Condition", "[>=100]\"big\";0", 150, "big"},
    {"ConditionElse", "[>=100]\"big\";0", 7, "7"},
    {"Currency", "\"¥\"#,##0", 1500, "¥1,500"},
    {"CurrencyTag", "[$¥-411]#,##0", 1500, "¥1,500"},
    {"LiteralSuffix", "#,##0\"円\"", 2500, "2,500円"},
    {"EscapedSuffix", "0\\k\\g", 3, "3kg"},
    {"FractionOneDigit", "# ?/?", 1.5, "1 1/2"},
    {"TextFormatShowsTheNumber", "@", 12, "12"},
    // Dates and times (1900 system).
    {"Date", "yyyy/m/d", 46006, "2025/12/15"},
    {"DatePadded", "yyyy/mm/dd hh:mm:ss", 45658.5, "2025/01/01 12:00:00"},
    {"TwoDigitYear", "yy-mm-dd", 45658, "25-01-01"},
    {"MonthNames", "d-mmm-yy", 45658, "1-Jan-25"},
    {"MonthLong", "mmmm", 45658, "January"},
    {"MinuteAfterHour", "h:mm", 0.5 + 5.0 / 1440, "12:05"},
    {"MinuteBeforeSecond", "m:ss", 65.0 / 86400, "1:05"},
    {"TwelveHourClock", "h:mm AM/PM", 0.75, "6:00 PM"},
    {"Midnight", "h:mm AM/PM", 0, "12:00 AM"},
    {"ShortAmPm", "h a/p", 0.25, "6 a"},
    {"Elapsed", "[h]:mm:ss", 1.5, "36:00:00"},
    {"SecondFraction", "mm:ss.0", 1.2 / 86400, "00:01.2"},
    {"RoundsToTheSecond", "h:mm:ss", 0.99999999, "0:00:00"},
    {"DayNames", "ddd dddd", 45658, "Wed Wednesday"},
    {"JapaneseDayName", "aaaa", 45658, "水曜日"},
    {"JapaneseDayShort", "(aaa)", 45658, "(水)"},
    {"ReiwaFirstDay", "ggge\"年\"m\"月\"d\"日\"", 43586, "令和1年5月1日"},
    {"HeiseiLastDay", "ggge\"年\"m\"月\"d\"日\"", 43585, "平成31年4月30日"},
    {"EraLetter", "ge.m.d", 43586, "R1.5.1"},
    {"JapaneseYearMonth", "yyyy\"年\"m\"月\"", 45658, "2025年1月"},
    {"FictitiousLeapDay", "yyyy/m/d", 60, "1900/2/29"},
    {"BeforeTheLeapDay", "yyyy/m/d", 59, "1900/2/28"},
    {"AfterTheLeapDay", "yyyy/m/d", 61, "1900/3/1"},
    {"System1904", "yyyy/m/d", 0, "1904/1/1", true},
    {"NegativeDate", "yyyy/m/d", -1, "########"},
    // Numbers at the ends of what a double holds, which a crafted file can give.
    {"PercentBeyondTheLargestNumber", "0.00%", 1e308, "#NUM!"},
    {"ScientificBelowTheSmallestNormal", "0.00E+00", 5e-324, "4.94E-324"},
    {"ScientificLargest", "0.00E+00", 1.7976931348623157e308, "1.80E+308"},
    {"NotANumber", "0.00", std::nan(""), "#NUM!"},
    {"GeneralBelowTheSmallestNormal", "General", 5e-324, "4.94066E-324"},
    {"FractionOfTheLargestNumbers", "# ?/?", 1e20, "100000000000000000000"},
    {"FractionWithoutAWholePart", "?/?", 1e20, "100000000000000000000/1"},
    {"FractionWithTwelveDenominatorDigits", "# ?/????????????", 0.5, "1/2"},
};
// Each test is named after its case instead of a running number, so a case keeps its name when
// others are added before it.
INSTANTIATE_TEST_SUITE_P(Codes, CellNumberFormat, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CellNumberFormatBuiltIns, JapaneseDefaultsAndDateDetection) {
    EXPECT_EQ(BuiltInNumberFormat(0), "General");
    EXPECT_EQ(BuiltInNumberFormat(14), "yyyy/m/d");
    EXPECT_EQ(FormatCellNumber(46006, BuiltInNumberFormat(14)), "2025/12/15");
    EXPECT_EQ(FormatCellNumber(46006.75, BuiltInNumberFormat(22)), "2025/12/15 18:00");
    EXPECT_EQ(FormatCellNumber(45658, BuiltInNumberFormat(31)), "2025年1月1日");
    EXPECT_EQ(FormatCellNumber(1234.5, BuiltInNumberFormat(4)), "1,234.50");
    // An id with no format here gives an empty code, not General.
    EXPECT_TRUE(BuiltInNumberFormat(23).isEmpty());
    // A month alone, the era letters and elapsed hours in brackets count as dates too.
    for (const char* code : {"yyyy/m/d", "[h]:mm", "h:mm AM/PM", "ggge", "mmm"})
        EXPECT_TRUE(IsDateNumberFormat(QString::fromUtf8(code))) << code;
    // General, E+00 and the quoted yen contain letters that date codes also use, so a search for
    // letters alone would take them for dates.
    for (const char* code : {"General", "0.00E+00", "0%", "#,##0", "@", "\"yen\"0"})
        EXPECT_FALSE(IsDateNumberFormat(QString::fromUtf8(code))) << code;
}

TEST(CellNumberFormatText, TextCellsUseTheTextSection) {
    EXPECT_EQ(FormatCellText("abc", "@"), "abc");
    // The last of four sections is for text: its @ is replaced by the cell's text, and the
    // brackets come from the quoted parts.
    EXPECT_EQ(FormatCellText("abc", "0;0;0;\"[\"@\"]\""), "[abc]");
    // A code with only a number section leaves text as it is.
    EXPECT_EQ(FormatCellText("abc", "0.00"), "abc");
}

TEST(CellSerialNumbers, ConvertBothWaysAroundTheLeapDayOf1900) {
    TDateTime dt = 0;
    ASSERT_TRUE(SerialToDateTime(45658, false, dt));
    // For 1 January 2025 the serial and the TDateTime are the same number. Serials count a 29
    // February 1900 that the calendar lacks, so for days before it the two differ by one.
    EXPECT_EQ(dt, 45658);
    ASSERT_TRUE(SerialToDateTime(1, false, dt));
    EXPECT_EQ(DateTimeToStr(dt).left(10), DateTimeToStr(EncodeDate(1900, 1, 1)).left(10));
    EXPECT_EQ(DateTimeToSerial(EncodeDate(1900, 2, 28)), 59);
    // The two days follow each other in the calendar, yet their serials are 59 and 61: 60 belongs
    // to the day that never was, which FictitiousLeapDay above shows as 1900/2/29.
    EXPECT_EQ(DateTimeToSerial(EncodeDate(1900, 3, 1)), 61);
    ASSERT_TRUE(SerialToDateTime(0, true, dt));
    EXPECT_EQ(dt, EncodeDate(1904, 1, 1));
    // A serial below zero is refused through the return value, not by an exception.
    EXPECT_FALSE(SerialToDateTime(-1, false, dt));
}

} // namespace
