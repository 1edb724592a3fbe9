// The compiled date formats against the general formatter: same text for every format they take,
// and a refusal (for the fallback) for every format or value they do not.
#include "Platform/Core/DateUtils.h"
#include "Platform/Core/FormatSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TExactDateTime Exact(qint64 y, int mo, int d, int h, int mi, int s, int micro, TExactKind kind,
                     qint32 zone = TExactDateTime::NoZone) {
    TExactParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Micro = micro;
    TExactDateTime v;
    EXPECT_TRUE(TryEncodeExact(p, kind, zone, v));
    return v;
}

struct TFormatCase {
    const char16_t* ShortDate;
    const char16_t* LongTime;
    bool DateCompiled, TimeCompiled;
};

TEST(ExactTextFormat, WritesWhatExactToStrShowsForEveryFormatItTakes) {
    const TFormatCase cases[] = {
        {u"yyyy/mm/dd", u"h:nn:ss", true, true},
        {u"yyyy/mm/dd", u"hh:nn:ss.zzz", true, true},
        {u"yy/m/d", u"h:m:s", true, true},                   // m after h is the minute
        {u"yyyy'年'm'月'd'日'", u"h'時'nn'分'", true, true}, // quoted Japanese literals
        {u"\"<\"yyyy-mm-dd\">\"", u"hh\"h\"", true, true},
        {u"dd.mm.yyyy", u"t", true, true},            // t: the short time form inside the long one
        {u"ddddd", u"hh:nn", true, true},             // ddddd: the short date form itself
        {u"yyyy/mm/dd", u"hh:nn:ss'x'c", true, true}, // c inside the time: nested, ends
        {u"c", u"hh:nn", true, true},                 // a date form naming c ends at its depth
        {u"yyyy/mm/dd", u"", true, true},             // no time form: nothing after the date
        {u"yyyy/mm/dd", u"h:nn:ss AM/PM", true, false},
        {u"yyyy/mm/dd", u"ampm h:nn", true, false},
        {u"d mmm yyyy", u"h:nn", false, true},
        {u"dddd yyyy/mm/dd", u"h:nn", false, true},
    };
    const TExactDateTime moments[] = {
        Exact(2024, 3, 9, 0, 0, 0, 0, TExactKind::ekDateTime),
        Exact(2024, 3, 9, 13, 5, 7, 123456, TExactKind::ekDateTime),
        Exact(2024, 12, 31, 23, 59, 59, 999999, TExactKind::ekDateTime),
        Exact(2024, 12, 31, 0, 0, 0, 999, TExactKind::ekDateTime), // below a millisecond: midnight
        Exact(1, 1, 1, 9, 0, 0, 0, TExactKind::ekDateTime),
        Exact(12345, 6, 7, 8, 9, 10, 0, TExactKind::ekDateTime),
        Exact(1899, 12, 30, 0, 0, 1, 0, TExactKind::ekDateTime),
    };
    for (const TFormatCase& c : cases) {
        TFormatSettings s = DefaultFormatSettings();
        s.ShortDateFormat = QString::fromUtf16(c.ShortDate);
        s.LongTimeFormat = QString::fromUtf16(c.LongTime);
        s.ShortTimeFormat = QStringLiteral("hh:nn");
        s.DateSeparator = u'/';
        s.TimeSeparator = u'：'; // a separator outside ASCII comes out as its UTF-8 bytes
        for (TExactKind kind : {TExactKind::ekDate, TExactKind::ekTime, TExactKind::ekDateTime}) {
            const TExactTextFormat f(kind, s);
            SCOPED_TRACE((s.ShortDateFormat + QStringLiteral(" | ") + s.LongTimeFormat +
                          QStringLiteral(" | ") + QString::number(int(kind)))
                             .toStdString());
            const bool compiled = kind == TExactKind::ekDate   ? c.DateCompiled
                                  : kind == TExactKind::ekTime ? c.TimeCompiled
                                                               : c.DateCompiled && c.TimeCompiled;
            EXPECT_EQ(f.Compiled(), compiled);
            std::vector<char> out(size_t(f.MaxBytes()) + 1);
            for (TExactDateTime m : moments) {
                TExactDateTime v = m;
                if (kind != TExactKind::ekDateTime) {
                    // The same instants as a date (midnight) or a time of day.
                    TExactParts p;
                    DecodeExact(m, TExactKind::ekDateTime, p);
                    v = kind == TExactKind::ekDate
                            ? Exact(p.Year, p.Month, p.Day, 0, 0, 0, 0, kind)
                            : Exact(2000, 1, 1, p.Hour, p.Minute, p.Second, p.Micro, kind);
                }
                const char* end = f.Write(v, out.data());
                if (!f.Compiled()) {
                    EXPECT_EQ(end, nullptr);
                    continue;
                }
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(QByteArray(out.data(), qsizetype(end - out.data())),
                          ExactToStr(v, kind, s).toUtf8());
            }
        }
    }
}

TEST(ExactTextFormat, ValuesWithAZoneBeforeYearOneOrInfiniteAreLeftToTheGeneralFormatter) {
    const TFormatSettings s = DefaultFormatSettings();
    const TExactTextFormat moment(TExactKind::ekDateTime, s);
    const TExactTextFormat date(TExactKind::ekDate, s);
    const TExactTextFormat time(TExactKind::ekTime, s);
    ASSERT_TRUE(moment.Compiled());
    std::vector<char> out(size_t(std::max({moment.MaxBytes(), date.MaxBytes(), time.MaxBytes()})) + 1);
    EXPECT_EQ(moment.Write(Exact(2024, 1, 2, 3, 4, 5, 0, TExactKind::ekDateTime, 9 * 3600), out.data()),
              nullptr);
    EXPECT_EQ(time.Write(Exact(2000, 1, 1, 3, 4, 5, 0, TExactKind::ekTime, 3600), out.data()), nullptr);
    EXPECT_EQ(moment.Write(Exact(0, 3, 15, 0, 0, 0, 0, TExactKind::ekDateTime), out.data()), nullptr);
    EXPECT_EQ(date.Write(Exact(-43, 3, 15, 0, 0, 0, 0, TExactKind::ekDate), out.data()), nullptr);
    EXPECT_EQ(moment.Write(TExactDateTime{TExactDateTime::PlusInfinity, TExactDateTime::NoZone}, out.data()),
              nullptr);
    // A date shows no zone, so a date with one is written here, as ExactToStr shows it.
    const TExactDateTime zoned = Exact(2024, 1, 2, 0, 0, 0, 0, TExactKind::ekDate, 3600);
    const char* end = date.Write(zoned, out.data());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(QByteArray(out.data(), qsizetype(end - out.data())),
              ExactToStr(zoned, TExactKind::ekDate, s).toUtf8());
    // A time of day of 24:00:00 (as a database may hand it over).
    const TExactDateTime endOfDay{MicrosPerDay, TExactDateTime::NoZone};
    end = time.Write(endOfDay, out.data());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(QByteArray(out.data(), qsizetype(end - out.data())),
              ExactToStr(endOfDay, TExactKind::ekTime, s).toUtf8());
}

TEST(ExactTextFormat, ConsecutiveValuesOfOtherDaysAreEachTheirOwnDate) {
    // The formatter remembers the last date it worked out: values going back and forth between
    // days must not take one another's.
    const TFormatSettings s = DefaultFormatSettings();
    const TExactTextFormat f(TExactKind::ekDateTime, s);
    std::vector<char> out(size_t(f.MaxBytes()) + 1);
    for (const TExactDateTime& v : {Exact(2024, 2, 28, 23, 0, 0, 0, TExactKind::ekDateTime),
                                    Exact(2024, 2, 29, 1, 0, 0, 0, TExactKind::ekDateTime),
                                    Exact(2024, 2, 28, 2, 0, 0, 0, TExactKind::ekDateTime),
                                    Exact(1999, 12, 31, 0, 0, 0, 0, TExactKind::ekDateTime),
                                    Exact(2024, 2, 29, 0, 0, 0, 0, TExactKind::ekDateTime)}) {
        const char* end = f.Write(v, out.data());
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(QByteArray(out.data(), qsizetype(end - out.data())),
                  ExactToStr(v, TExactKind::ekDateTime, s).toUtf8());
    }
}

} // namespace
