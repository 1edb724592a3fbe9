/*
 * Checks the conversion of date-time values to text and back, and the arithmetic behind them: a
 * value counts days from 1899-12-30, with the time of day as its fraction. Format and parse rules
 * run as tables whose rows become named tests; errors, round trips and range limits have tests of
 * their own. Calls that pass no settings use the shared global ones, so a test that changes those
 * must put them back. The later tests cover exact values counted in microseconds and hold the
 * strict ISO reader against the general reader and the writer.
 */
#include "Platform/Core/DateUtils.h"

#include "Platform/Core/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 2024-03-05 (a Tuesday) 14:07:09.045
TDateTime sample() {
    // The fields all differ, so a swapped pair shows up in the output. Month, day, minute and
    // second have one digit, which tells padded from unpadded forms, and hour 14 tells the 24-hour
    // clock from the 12-hour one.
    return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
}

// Only the month and day names are replaced. Separators, date formats and the am/pm texts stay
// those of the defaults, which is why some expected texts below are still Japanese.
TFormatSettings englishNames() {
    TFormatSettings s = DefaultFormatSettings();
    s.ShortMonthNames =
        QStringList{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.LongMonthNames = QStringList{"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    // The list starts at Sunday, in step with DayOfWeek, where Sunday is 1: the sample's Tuesday
    // is day 3 and takes the third name.
    s.ShortDayNames = QStringList{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.LongDayNames =
        QStringList{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return s;
}

// One row of the format table. Format and Expected are read as UTF-8, so both may hold characters
// outside ASCII.
struct FormatCase {
    const char* Name;
    const char* Format;
    TDateTime Value;
    const char* Expected;
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormatDateTimeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, Formats) {
    const FormatCase& c = GetParam();
    // The settings are passed in, so the result does not depend on what the global settings hold
    // at that moment.
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Format), c.Value, englishNames()),
              QString::fromUtf8(c.Expected));
}

// The meaning of mm depends on what comes before it: in "mm hh mm ss mm" only the one right after
// the hours is minutes (07), the other two are the month (03). An am/pm token turns hours to the
// 12-hour clock, but not when it is quoted. For -1.25 the day is -1 and the fraction still runs
// forward from midnight, giving 1899/12/29 06:00. A fraction of 0.99999999999 is less than a
// microsecond short of midnight, so rounding to milliseconds carries it over to 00:00:00.000.
const FormatCase formatCases[] = {
    {"FourDigitYear", "yyyy", sample(), "2024"},
    {"TwoDigitYear", "yy", sample(), "24"},
    {"SingleYIsTwoDigits", "y", sample(), "24"},
    {"ThreeYIsFourDigits", "yyy", sample(), "2024"},
    {"MonthAndDayUnpadded", "m d", sample(), "3 5"},
    {"MonthAndDayPadded", "mm dd", sample(), "03 05"},
    {"UpperCaseMonth", "yyyy/MM/dd", sample(), "2024/03/05"},
    {"MonthNames", "mmm mmmm", sample(), "Mar March"},
    {"DayNames", "ddd dddd", sample(), "Tue Tuesday"},
    {"ShortAndLongDateFormats", "ddddd|dddddd", sample(), "2024/03/05|2024年3月5日"},
    {"TimeUnpadded", "h:n:s", EncodeDateTime(2024, 3, 5, 4, 7, 9, 5), "4:7:9"},
    {"TimePadded", "hh:nn:ss.zzz", sample(), "14:07:09.045"},
    {"MillisecondsUnpadded", "z", sample(), "45"},
    {"MinutesAfterHours", "hh:mm", sample(), "14:07"},
    {"MinutesOnlyRightAfterHours", "mm hh mm ss mm", sample(), "03 14 07 09 03"},
    {"LogFileStamp", "yyMMddhhmmsszzz", sample(), "240305140709045"},
    {"BackupStamp", "yyyymmddhhnnsszzz", sample(), "20240305140709045"},
    {"AmPmLower", "h am/pm", sample(), "2 pm"},
    {"AmPmUpper", "h AM/PM", EncodeDateTime(2024, 3, 5, 9, 0, 0, 0), "9 AM"},
    {"AmPmMidnightIsTwelve", "h:nn am/pm", EncodeDate(2024, 3, 5), "12:00 am"},
    {"AmPmNoonIsTwelvePm", "h a/p", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), "12 p"},
    {"AmPmLocaleStrings", "hh ampm", sample(), "02 午後"},
    {"HoursWithoutAmPmAre24", "hh 'am/pm'", sample(), "14 am/pm"},
    {"QuotedLiterals", "'yyyy' \"hh\" yyyy", sample(), "yyyy hh 2024"},
    {"OtherCharactersLiteral", "[yyyy年]", sample(), "[2024年]"},
    {"ShortAndLongTime", "t|tt", sample(), "14:07|14:07:09"},
    {"CWithTime", "c", sample(), "2024/03/05 14:07:09"},
    {"CAtMidnight", "c", EncodeDate(2024, 3, 5), "2024/03/05"},
    {"BeforeEpoch", "yyyy/mm/dd hh:nn", -1.25, "1899/12/29 06:00"},
    {"RoundsToMillisecond", "hh:nn:ss.zzz", EncodeDate(2024, 3, 5) + 0.99999999999, "00:00:00.000"},
};

// The row's Name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Tokens, FormatDateTimeTest, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Slash and colon in a format are placeholders for the separators in the settings; inside quotes
// they are copied as they are.
TEST(FormatDateTime, SlashAndColonStandForCurrentSeparators) {
    TFormatSettings s = DefaultFormatSettings();
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", sample(), s), "2024-03-05 14.07");
    EXPECT_EQ(FormatDateTime("'a/b:c' yyyy", sample(), s), "a/b:c 2024");

    // This is a copy, while FormatSettings() gives access to the global object itself. The check
    // before the restore is an EXPECT, not an ASSERT, so a mismatch still reaches the line that
    // puts the settings back.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = '.';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", sample()), "2024.03.05");
    FormatSettings() = saved;
}

// "c" stands for the short date, a blank and the long time, and "ddddd" for the short date format,
// so a short date format of "ddddd" would expand without end if nothing stopped it.
TEST(FormatDateTime, SelfReferringFormatEnds) {
    TFormatSettings s = DefaultFormatSettings();
    s.ShortDateFormat = "ddddd";
    s.LongTimeFormat = "hh:nn:ss";
    // The date format names itself: its expansion stops and yields nothing, the time part stays.
    EXPECT_EQ(FormatDateTime("c", sample(), s), " 14:07:09");
    s.ShortDateFormat = "yyyy/mm/dd";
    // One named format leading to another is no loop: "dddddd" expands to the long format, that to
    // the short one, and the date comes out in full.
    s.LongDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("dddddd", sample(), s), "2024/03/05");
}

// ---- parsing --------------------------------------------------------------------------------

int currentYear() {
    return QDate::currentDate().year();
}

// The year a two-digit year stands for: the one within [current - 50, current + 49].
int windowYear(int yy) {
    // Puts yy in the century of the window's oldest year, then moves it up a century if it falls
    // before the window. With 2024 as the current year the window opens at 1974: 74 gives 1974,
    // while 73 gives 1973, which is too early and becomes 2073.
    int y = (currentYear() - 50) / 100 * 100 + yy;
    if (y < currentYear() - 50)
        y += 100;
    return y;
}

// One row of the parse table: the text, the short date format that sets the field order, and the
// fields expected. A text with a time alone expects 1899-12-30, the date of day zero.
struct ParseCase {
    const char* Name;
    const char* ShortDateFormat;
    const char* Text;
    int Year, Month, Day, Hour, Min, Sec, MSec; // Year 0: the current year
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.Name;
}

class StrToDateTimeTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrToDateTimeTest, Parses) {
    const ParseCase& c = GetParam();
    TFormatSettings s = DefaultFormatSettings();
    s.ShortDateFormat = c.ShortDateFormat;
    const int year = c.Year ? c.Year : currentYear();
    const TDateTime expected = EncodeDateTime(year, c.Month, c.Day, c.Hour, c.Min, c.Sec, c.MSec);
    const TDateTime got = StrToDateTime(QString::fromUtf8(c.Text), s);
    // Comparing the texts leaves out differences smaller than a millisecond and makes a failure
    // readable as dates instead of raw day numbers.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", got),
              FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", expected));
}

// The digits after the seconds are a decimal fraction, not a count of milliseconds: ".5" is 500 ms
// and ".045" is 45 ms. With two date parts the year is left out and the other two keep the order
// of the format, so "5/3" under dd/MM/yyyy and "3/5" under yyyy/MM/dd are both 5 March.
const ParseCase parseCases[] = {
    {"YearFirstDate", "yyyy/MM/dd", "2024/3/5", 2024, 3, 5, 0, 0, 0, 0},
    {"PaddedWithBlanks", "yyyy/MM/dd", "  2024/03/05  ", 2024, 3, 5, 0, 0, 0, 0},
    {"DateAndMinutes", "yyyy/MM/dd", "2024/03/05 14:07", 2024, 3, 5, 14, 7, 0, 0},
    {"DateAndSeconds", "yyyy/MM/dd", "2024/03/05 14:07:09", 2024, 3, 5, 14, 7, 9, 0},
    {"FractionOfSecond", "yyyy/MM/dd", "2024/03/05 14:07:09.5", 2024, 3, 5, 14, 7, 9, 500},
    {"Milliseconds", "yyyy/MM/dd", "2024/03/05 14:07:09.045", 2024, 3, 5, 14, 7, 9, 45},
    {"PmAfterTime", "yyyy/MM/dd", "2024/03/05 2:07 PM", 2024, 3, 5, 14, 7, 0, 0},
    {"AmTwelveIsMidnight", "yyyy/MM/dd", "2024/03/05 12:30 am", 2024, 3, 5, 0, 30, 0, 0},
    {"LocalePmBeforeTime", "yyyy/MM/dd", "2024/03/05 午後2:07", 2024, 3, 5, 14, 7, 0, 0},
    {"TwoPartDateTakesCurrentYear", "yyyy/MM/dd", "3/5", 0, 3, 5, 0, 0, 0, 0},
    {"TwoPartDateWithTime", "yyyy/MM/dd", "3/5 10:00", 0, 3, 5, 10, 0, 0, 0},
    {"DayFirstOrder", "dd/MM/yyyy", "5/3/2024", 2024, 3, 5, 0, 0, 0, 0},
    {"MonthFirstOrder", "M/d/yyyy", "3/5/2024", 2024, 3, 5, 0, 0, 0, 0},
    {"DayFirstTwoPart", "dd/MM/yyyy", "5/3", 0, 3, 5, 0, 0, 0, 0},
    {"QuotedLetterDoesNotDecideOrder", "'d' yyyy/MM/dd", "2024/3/5", 2024, 3, 5, 0, 0, 0, 0},
    {"TimeAlone", "yyyy/MM/dd", "14:07:09", 1899, 12, 30, 14, 7, 9, 0},
    {"HourAlone", "yyyy/MM/dd", "9 pm", 1899, 12, 30, 21, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, StrToDateTimeTest, ::testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StrToDateTime, TwoDigitYearsUseFiftyYearWindow) {
    const int pivot = (currentYear() - 50) % 100; // the oldest two-digit year still in the window
    // The second value is the one just below the pivot and so the newest year of the window. With
    // 2024 as the current year, 74 must give 1974 and 73 must give 2073, the two ends of the
    // range.
    for (int yy : {pivot, (pivot + 99) % 100, 0, 99, 24}) {
        SCOPED_TRACE(yy);
        // The zero padding matters because the number of digits decides the reading: 0 is written
        // "00" and goes through the window, whereas "0024" below is the year 24.
        const QString text = QString("%1/1/2").arg(yy, 2, 10, QChar('0'));
        int y, m, d;
        DecodeDate(StrToDateTime(text), y, m, d);
        EXPECT_EQ(y, windowYear(yy));
        EXPECT_GE(y, currentYear() - 50);
        EXPECT_LE(y, currentYear() + 49);
    }
    int y, m, d;
    DecodeDate(StrToDate("0024/1/2"), y, m, d);
    EXPECT_EQ(y, 24) << "four digits are taken as written";
}

TEST(StrToDateTime, InvalidTextRaisesConvertError) {
    // Besides fields out of range, the list holds texts that are nearly right: an hour of 13 or 0
    // with an am/pm marker, a five-digit year, a separator other than the one set, and a time that
    // breaks off after a colon or a decimal point.
    const char* bad[] = {"",           "   ",      "abc",       "2024/13/1",
                         "2024/02/30", "25:00",    "10:60",     "2024/03/05 10:00 xyz",
                         "13:00 PM",   "0:30 AM",  "12345/1/1", "2024/3/5 10:",
                         "2024-03-05", "10:00:00."};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TDateTime v = 42;
        EXPECT_FALSE(TryStrToDateTime(QString::fromUtf8(text), v));
        EXPECT_EQ(v, 42) << "a failed parse leaves the value";
        EXPECT_THROW(StrToDateTime(QString::fromUtf8(text)), EConvertError);
    }
    // EXPECT_THROW does not hand over the exception, so the message is checked in a try block of
    // its own. FAIL() ends the test if nothing was thrown.
    try {
        StrToDateTime("2024/13/1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains("2024/13/1")) << e.Message().toStdString();
    }
}

// StrToDateTime takes a date, a time or both, but the two narrower functions refuse text that
// holds the other part.
TEST(StrToDateTime, DateAndTimeFormsAreSeparate) {
    EXPECT_THROW(StrToDate("2024/3/5 10:00"), EConvertError);
    EXPECT_THROW(StrToTime("2024/3/5"), EConvertError);
    EXPECT_EQ(StrToDate("2024/3/5"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToTime("10:30"), EncodeTime(10, 30, 0, 0));
}

// The separators set replace the usual ones and are not accepted beside them: once the dash is
// set, a date with slashes is an error.
TEST(StrToDateTime, UsesSeparatorsOfSettings) {
    TFormatSettings s = DefaultFormatSettings();
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    EXPECT_EQ(StrToDateTime("2024-3-5 10.30", s), EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
    EXPECT_THROW(StrToDateTime("2024/3/5", s), EConvertError);
}

// The order of day, month and year in typed dates is that of the short date format's first
// date letter outside quoted text.
TEST(StrToDateTime, FieldOrderFollowsTheShortDateFormat) {
    // Day and month are both 12 or less in "05/03/2024", so a wrong order would still parse and
    // give the wrong date, 3 May for 5 March. In the third row a quoted d taken as the first
    // letter would make 2005 the day.
    const struct {
        const char* Format;
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"dd/mm/yyyy", "05/03/2024", EncodeDate(2024, 3, 5)},
        {"mm/dd/yyyy", "05/03/2024", EncodeDate(2024, 5, 3)},
        {"'d' yyyy/mm/dd", "2005/03/24", EncodeDate(2005, 3, 24)},
        {"\"m\" dd/mm/yyyy", "05/03/2024", EncodeDate(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        TFormatSettings s = DefaultFormatSettings();
        s.ShortDateFormat = QString::fromLatin1(c.Format);
        s.DateSeparator = QLatin1Char('/');
        TDateTime v = 0;
        ASSERT_TRUE(TryStrToDateTime(QString::fromLatin1(c.Text), v, s));
        EXPECT_EQ(v, c.Expected);
    }
}

// Equality is exact here: reading the fields back must build the very same double. The second
// value has no milliseconds, so it also survives a text that stops at seconds.
TEST(StrToDateTime, RoundTripsWithFormat) {
    const TDateTime v = sample();
    EXPECT_EQ(StrToDateTime(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", v)), v);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0))),
              EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
}

// ---- values -----------------------------------------------------------------------------------

TEST(DateUtils, EncodeDecodeAndRanges) {
    // These fix the day numbers: 1899-12-30 is 0, so 1900-01-01 is 2. Dates that do not exist and
    // the hour 24 raise an error instead of rolling over.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    int y, m, d, h, n, s, z;
    DecodeDateTime(sample(), y, m, d, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, z}), (std::vector<int>{2024, 3, 5, 14, 7, 9, 45}));
    EXPECT_EQ(DayOfWeek(sample()), 3); // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);
}

// A time stamp holds a day number, offset by DateDelta from day zero, and the milliseconds since
// midnight, 50,829,045 for the sample. Time may exceed one day, and the surplus is carried into
// the date on the way back.
TEST(DateUtils, TimeStampKeepsHoursPastADay) {
    const TTimeStamp ts = DateTimeToTimeStamp(sample());
    EXPECT_EQ(ts.Date, DateDelta + 45356);
    EXPECT_EQ(ts.Time, ((14 * 60 + 7) * 60 + 9) * 1000 + 45);
    EXPECT_EQ(TimeStampToDateTime(ts), sample());

    TTimeStamp longRun{DateDelta, qint64(100) * 3600000 + 1}; // 100 hours and 1 ms
    EXPECT_EQ(longRun.Time / 3600000, 100);
    // 100 hours are 4 days and 4 hours, which counted from 1899-12-30 end at 04:00 on 1900-01-03.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", TimeStampToDateTime(longRun)),
              "1900/01/03 04:00:00.001");

    // For a negative value the whole part is the day and the fraction counts forward from its
    // midnight: -1.25 is day -1 at 06:00, which is 21,600,000 ms.
    const TTimeStamp before = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(before.Date, DateDelta - 1);
    EXPECT_EQ(before.Time, 6 * 3600000);
    EXPECT_EQ(TimeStampToDateTime(before), -1.25);
}

// Formatting does not fail on values outside the years 1 to 9999: it shows the nearest valid day,
// and a value that is not a number shows day zero.
TEST(DateUtils, OutOfRangeValuesAreHeldToValidYears) {
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", 1e300, DefaultFormatSettings()), "9999/12/31");
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", -1e300, DefaultFormatSettings()), "0001/01/01");
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", std::nan(""), DefaultFormatSettings()), "1899/12/30");
}

TEST(DateUtils, DaysPastAnExactValueAreRefusedOrHeldToTheLastDay) {
    const TExactKind kinds[] = {TExactKind::ekDate, TExactKind::ekDateTime};
    for (TExactKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        TExactDateTime v;
        for (double days : {1.4e88, -1.4e88, 1111111111111111111114.0, 1e15, -1e15, 1e300, -1e300}) {
            SCOPED_TRACE(days);
            EXPECT_FALSE(TryExactFromDateTime(days, kind, v));
        }
        // What cannot be refused is held to the last day on its side, never wrapped around.
        const TExactDateTime far = ExactFromDateTime(1e8, kind), farBack = ExactFromDateTime(-1e8, kind);
        // 1e8 days are 8.64e18 microseconds, still within a signed 64-bit number (about 9.22e18),
        // so they serve as the yardstick. Larger counts must come out beyond it on the same side;
        // a wrapped one could land on the wrong side.
        for (double days : {1.4e88, 1111111111111111111114.0, 9.3e18, 1e15})
            EXPECT_GT(CompareExact(ExactFromDateTime(days, kind), far), 0) << days;
        for (double days : {-1.4e88, -9.3e18, -1e15})
            EXPECT_LT(CompareExact(ExactFromDateTime(days, kind), farBack), 0) << days;
        // -693593 is 0001-01-01 and 2958465.75 is 9999-12-31 18:00. The two values of 1e8 show
        // that days far outside those years are still accepted, and that both functions then
        // agree.
        for (double days : {45000.5, -693593.0, 2958465.75, 1e8, -1e8, 0.0}) {
            ASSERT_TRUE(TryExactFromDateTime(days, kind, v)) << days;
            EXPECT_EQ(v, ExactFromDateTime(days, kind)) << days;
        }
        // Infinity has an exact value of its own, so it is accepted although the finite 1e300 is
        // refused.
        EXPECT_TRUE(TryExactFromDateTime(HUGE_VAL, kind, v));
        EXPECT_EQ(v.Micros, TExactDateTime::PlusInfinity);
    }
    TExactDateTime t;
    // A double of this size has no room for a fraction, so the 0.25 is lost in the sum. What
    // counts is that the huge day part does not make a time of day fail.
    ASSERT_TRUE(TryExactFromDateTime(1.4e88 + 0.25, TExactKind::ekTime, t)) << "only the fraction counts";
}

// What the plain reader says must be what the general reader and the way back say together: the
// text is read and written back byte for byte.
bool canonicalBySlowPath(const char* text, TExactKind kind, TExactDateTime& v) {
    const int len = int(std::strlen(text));
    char back[64];
    // The lengths are compared before the bytes, so memcmp looks only at what the writer produced.
    // On false, v may already have been changed and must not be used.
    return TryIsoToExact(text, len, kind, v) && !v.IsInfinite() && ExactToIsoAscii(v, kind, back) == len &&
           std::memcmp(back, text, size_t(len)) == 0;
}

TEST(DateUtils, PlainIsoSpellingsAgreeWithTheGeneralReaderAndTheWayBack) {
    struct Case {
        const char* Text;
        TExactKind Kind;
        bool Plain; // read by the plain reader
    };
    using K = TExactKind;
    // Plain is true where the text is exactly what the writer would produce for that kind. The
    // kind matters: 24:00:00 is accepted as a time, but not as the time part of a date-time.
    const Case cases[] = {
        {"2024-03-05 14:07:09", K::ekDateTime, true},
        {"0001-01-01 00:00:00", K::ekDateTime, true},
        {"9999-12-31 23:59:59", K::ekDateTime, true},
        {"2000-02-29 12:00:00", K::ekDateTime, true},
        {"1900-02-29 12:00:00", K::ekDateTime, false}, // not a leap year
        {"2023-02-29", K::ekDate, false},
        {"2024-02-29", K::ekDate, true},
        {"0000-01-01", K::ekDate, false}, // year 0 is written as 1 BC
        {"2024-04-31", K::ekDate, false},
        {"2024-13-01", K::ekDate, false},
        {"2024-00-10", K::ekDate, false},
        {"2024-01-00", K::ekDate, false},
        {"2024-1-05", K::ekDate, false},
        {"2024-01-05 ", K::ekDate, false},
        {" 2024-01-05", K::ekDate, false},
        {"2024/01/05", K::ekDate, false},
        {"2024-01-05T10:00:00", K::ekDateTime, false},
        {"2024-01-05 24:00:00", K::ekDateTime, false},
        {"2024-01-05 23:60:00", K::ekDateTime, false},
        {"2024-01-05 23:00:60", K::ekDateTime, false},
        {"2024-01-05 1a:00:00", K::ekDateTime, false},
        {"2024-01-05 10:00", K::ekDateTime, false},
        {"2024-01-05 10:00:00.5", K::ekDateTime, false},
        {"2024-01-05 10:00:00+09", K::ekDateTime, false},
        {"2024-01-05", K::ekDateTime,
         false}, // a date alone in a date-time column is written with its midnight
        {"14:07:09", K::ekTime, true},
        {"00:00:00", K::ekTime, true},
        {"24:00:00", K::ekTime, true}, // the end of the day
        {"24:00:01", K::ekTime, false},
        {"14:07", K::ekTime, false},
        {"-4:07:09", K::ekTime, false},
        {"2024-01-05 10:00:00", K::ekDate, false},
    };
    for (const Case& c : cases) {
        TExactDateTime plain, slow;
        const bool isPlain = TryPlainIsoToExact(c.Text, int(std::strlen(c.Text)), c.Kind, plain);
        EXPECT_EQ(isPlain, c.Plain) << c.Text;
        if (isPlain) {
            ASSERT_TRUE(canonicalBySlowPath(c.Text, c.Kind, slow)) << c.Text;
            EXPECT_EQ(plain, slow) << c.Text;
        } else if (std::strlen(c.Text) == (c.Kind == K::ekDate   ? 10
                                           : c.Kind == K::ekTime ? 8
                                                                 : 19) &&
                   canonicalBySlowPath(c.Text, c.Kind, slow)) {
            // Only texts of the fixed lengths, 10 for a date, 8 for a time and 19 for a date-time,
            // are judged here. A longer text, such as one with a fraction of a second, may be
            // refused by the plain reader without being an error.
            ADD_FAILURE() << c.Text << " is canonical but the plain reader refused it";
        }
    }
    // Every day of the plain years, at a few times: written, then read back plainly to the same value.
    for (const K kind : {K::ekDate, K::ekDateTime}) {
        const qint64 first = ExactDaysFromCivil(1, 1, 1), last = ExactDaysFromCivil(9999, 12, 31);
        // Steps of 17 days keep the run short while still trying about 215,000 dates for each
        // kind.
        for (qint64 day = first; day <= last; day += 17) {
            // The time of day is derived from the day number, so it changes from date to date. The
            // remainder is taken twice because % keeps the sign in C++: day -1 gives -1, then
            // 86399, which is 23:59:59, and not a time before midnight.
            TExactDateTime v{day * MicrosPerDay +
                                 (kind == K::ekDate ? 0 : ((day % 86400 + 86400) % 86400) * 1000000),
                             TExactDateTime::NoZone};
            char text[64];
            const int n = ExactToIsoAscii(v, kind, text);
            TExactDateTime back;
            // ASSERT stops at the first bad date, where EXPECT could report many thousands. The
            // text is printed by its length because nothing here relies on an end mark after it.
            ASSERT_TRUE(TryPlainIsoToExact(text, n, kind, back)) << std::string(text, size_t(n));
            ASSERT_EQ(back, v) << std::string(text, size_t(n));
        }
    }
}

TEST(DateUtils, QDateTimeConversions) {
    const QDateTime q(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
    EXPECT_EQ(QDateTimeToDateTime(q), sample());
    EXPECT_EQ(DateTimeToQDateTime(sample()), q);
    // An invalid QDateTime becomes 0, the same value as 1899-12-30 at midnight, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    const TDateTime now = Now();
    EXPECT_EQ(std::floor(now), Date());
}

} // namespace
