#pragma once
// Date-time values and their text forms.
//
// Value types:
// - TDateTime is a double: whole days since 1899-12-30 plus the time of day as a fraction, so code
//   may add and subtract days as numbers. Before 1899-12-30 the fraction still counts forwards from
//   midnight (-1.25 is 1899-12-29 06:00), as the formatters and encoders here treat it.
// - TTimeStamp splits a moment into a day number (Date: 1 is 0001-01-01) and milliseconds (Time).
//   Time is a 64-bit count that is NOT reduced modulo 24 hours: a duration or a time stamp moved by
//   AddMilliseconds-style arithmetic keeps its hours beyond 24 exactly. TimeStampToDateTime folds
//   surplus days into the date.
//
// Formatting (FormatDateTime) understands these tokens, letters in any case:
//   c            ShortDateFormat, then a blank and LongTimeFormat unless the time is midnight
//   d dd         day without / with a leading zero;  ddd dddd  short / long day name
//   ddddd dddddd ShortDateFormat / LongDateFormat
//   m mm         month (minutes when the previous letter token was an hour);  mmm mmmm  month names
//   yy yyyy      two-digit / four-digit year (y behaves as yy, yyy as yyyy)
//   h hh         hour (12-hour clock when an am/pm token follows before the next hour token)
//   n nn, s ss   minute, second;  z zzz  milliseconds without padding / in three digits
//   t tt         ShortTimeFormat / LongTimeFormat
//   am/pm a/p    the letters as written in the format, for the half of the day
//   ampm         TimeAMString / TimePMString
//   /  :         DateSeparator / TimeSeparator
//   'x' "x"      literal text; every other character is copied as it stands
//
// Parsing (StrToDateTime and friends), after surrounding blanks:
// - a date is two or three numbers separated by DateSeparator, read in the order in which
//   ShortDateFormat names day, month and year (month-day-year when it names none);
//   two numbers take the current year; a year of one or two digits is placed in the
//   TwoDigitYearCenturyWindow window (window 50 in 2026: 76..99 -> 1976..1999, 00..75 -> 2000..2075);
// - a time is hours, optionally ":" minutes, optionally ":" seconds, optionally DecimalSeparator and
//   the fraction of a second (read as a fraction: ".5" is 500 ms), with AM/PM (or TimeAMString /
//   TimePMString) before or after it, in which case the hour must be 1..12;
// - StrToDateTime takes a date, a date followed by a time, or a time alone; StrToDate a date only;
//   StrToTime a time only. Anything left over makes the text invalid.
// - Invalid text raises EConvertError (the Try... forms return false instead).
#include "Platform/Core/FormatSettings.h"

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QtGlobal>
#include <limits>
#include <string>
#include <vector>

using TDateTime = double;

struct TTimeStamp {
    int Date = 0;    // days since 0000-12-31: 1 is 0001-01-01
    qint64 Time = 0; // milliseconds since midnight; not reduced modulo 24 hours
};

constexpr qint64 MSecsPerDay = 86400000;
constexpr int DateDelta = 693594; // TTimeStamp.Date of 1899-12-30

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Raise EConvertError for values out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Rounded to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// Local wall-clock time without time-zone arithmetic; an invalid QDateTime gives 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime QDateToDateTime(const QDate& value);

QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
// ShortDateFormat + " " + LongTimeFormat, the time left out at midnight.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);

bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);

// ---- exact values ------------------------------------------------------------------------------
//
// A TDateTime double cannot hold every microsecond of every year, nor infinity, BC dates or the
// zone a value came with. TExactDateTime holds what a database gives, exactly:
// - Micros: microseconds since 2000-01-01 00:00:00 of the proleptic Gregorian calendar, with
//   astronomical years (year 0 is 1 BC, -43 is 44 BC), so BC dates and years past 9999 keep their
//   value; for a time of day, the microseconds since midnight, 0 .. 86,400,000,000 (24:00:00 is a
//   time of its own). PlusInfinity and MinusInfinity stand for 'infinity' and '-infinity'.
// - Zone: the offset east of UTC in seconds the value was written with, or NoZone. Micros is the
//   wall-clock time as written in that zone (never converted), so the text comes back as it was.
// Order (CompareExact): -infinity, then finite values by their instant (a value with a zone by its
// UTC time, one without by its wall clock), equal instants by zone (none first), then +infinity.
// Equality is exact: the same instant written in two zones is two values.
struct TExactDateTime {
    static constexpr qint64 PlusInfinity = std::numeric_limits<qint64>::max();
    static constexpr qint64 MinusInfinity = std::numeric_limits<qint64>::min();
    static constexpr qint32 NoZone = std::numeric_limits<qint32>::min();
    qint64 Micros = 0;
    qint32 Zone = NoZone;
    bool IsInfinite() const { return Micros == PlusInfinity || Micros == MinusInfinity; }
    bool HasZone() const { return Zone != NoZone; }
    bool operator==(const TExactDateTime&) const = default;
};
Q_DECLARE_METATYPE(TExactDateTime)

// Which parts a value has: a date, a time of day, or both.
enum class TExactKind : quint8 { ekDate, ekTime, ekDateTime };

constexpr qint64 MicrosPerDay = qint64(86400) * 1000000;

struct TExactParts {
    qint64 Year = 2000; // astronomical: 0 is 1 BC
    int Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Micro = 0;
};

// Days since 2000-01-01 of a proleptic Gregorian date, and back (any year int64 can hold).
qint64 ExactDaysFromCivil(qint64 year, int month, int day);
void ExactCivilFromDays(qint64 days, qint64& year, int& month, int& day);
// False for an impossible date or time (month 13, 25:00, 24:00:01 ...); 24:00:00 is allowed.
bool TryEncodeExact(const TExactParts& parts, TExactKind kind, qint32 zone, TExactDateTime& value);
// False for the infinities. A time of day has only its time parts set (24:00:00 as hour 24).
bool DecodeExact(const TExactDateTime& value, TExactKind kind, TExactParts& parts);
int CompareExact(const TExactDateTime& a, const TExactDateTime& b);

// To and from TDateTime (wall clock; the zone is dropped). The infinities give +-HUGE_VAL. A
// TDateTime is rounded to the nearest microsecond.
TDateTime ExactToDateTime(const TExactDateTime& value, TExactKind kind);
// A date past the days an exact value holds (some 290,000 years either way) is held to the last
// one; outside input that may hold such a value reads through TryExactFromDateTime instead.
TExactDateTime ExactFromDateTime(TDateTime value, TExactKind kind);
// False for a finite date or moment past the days an exact value holds (a time of day takes any
// finite value: only its fraction counts). NaN gives the zero value, as ExactFromDateTime does.
bool TryExactFromDateTime(TDateTime value, TExactKind kind, TExactDateTime& result);

// ISO text as the databases write it: "2024-01-02", "12:34:56.5", "2024-01-02 12:34:56.123456+09",
// "0044-03-15 BC", "12345-01-01 00:00:00", "infinity". The fraction has no trailing zeros; a zone
// is "+09", "+05:30" or "+05:30:15"; BC comes last, as PostgreSQL writes it.
QString ExactToIso(const TExactDateTime& value, TExactKind kind);
// Writes the same text as ExactToIso into out (room for 48 chars); answers its length.
int ExactToIsoAscii(const TExactDateTime& value, TExactKind kind, char* out);
// Reads ISO text: a date of four or more year digits, 'T' or a blank, a time "hh:mm[:ss[.f]]"
// (at most six fraction digits: more would not be exact), a zone ("Z", "+hh", "+hh:mm",
// "+hhmm", "+hh:mm:ss"), a trailing " BC", or "infinity" / "-infinity". ekDate takes a date (a
// midnight time may follow), ekTime a time, ekDateTime a date with an optional time. False for
// anything else.
bool TryIsoToExact(const char* text, int length, TExactKind kind, TExactDateTime& value);
bool TryIsoToExact(const QString& text, TExactKind kind, TExactDateTime& value);
// The plain canonical spellings alone, read without the general parser: "yyyy-mm-dd" (ekDate),
// "hh:mm:ss" (ekTime, up to 24:00:00) and "yyyy-mm-dd hh:mm:ss" (ekDateTime), years 0001-9999,
// no fraction, no zone. True when text is one of them and names a real date and time, which is
// then exactly the text ExactToIsoAscii writes for the value; false otherwise (text of another
// spelling may still be valid: ask TryIsoToExact).
bool TryPlainIsoToExact(const char* text, int length, TExactKind kind, TExactDateTime& value);

// Display text by the format settings: ShortDateFormat for a date, LongTimeFormat for a time, both
// for a moment (the time left out at midnight), then the zone and " BC" when the value has them.
// Parts the format does not show are cut off, never rounded into the next second, day or year;
// years past 9999 show all their digits.
QString ExactToStr(const TExactDateTime& value, TExactKind kind);
QString ExactToStr(const TExactDateTime& value, TExactKind kind, const TFormatSettings& settings);
QString FormatExact(const QString& format, const TExactDateTime& value, TExactKind kind,
                    const TFormatSettings& settings);
// A display format read once for many values of one kind (an export's column): Write gives the
// UTF-8 bytes of the text ExactToStr gives with the same settings, without a QString per value.
// Formats of numbers, separators and literals are read so; one naming months or days, or showing
// AM/PM, is not (Compiled() false), and neither are values with a zone, before year 1 or infinite:
// Write then answers nullptr and the caller falls back on ExactToStr.
class TExactTextFormat {
public:
    TExactTextFormat(TExactKind kind, const TFormatSettings& settings);
    bool Compiled() const { return FCompiled; }
    // Bytes Write may need at most.
    int MaxBytes() const { return FMaxBytes; }
    // Writes at out (room for MaxBytes()); answers the end of the text, or nullptr. One thread at a
    // time: it remembers the last date it worked out.
    char* Write(const TExactDateTime& value, char* out) const;

private:
    enum class TOp : unsigned char {
        opText,
        opYear2,
        opYear,
        opMonth,
        opDay,
        opHour,
        opMinute,
        opSecond,
        opMilli,
        opSkipAtMidnight
    };
    struct TStep {
        TOp Op;
        unsigned char Digits;     // numbers: the least digits; opSkipAtMidnight: the steps it skips
        int Offset = 0, Size = 0; // opText: the bytes in FText
    };
    bool Add(const QString& format, int level, const TFormatSettings& settings);
    void AddText(const QString& text);
    void AddNumber(TOp op, int digits);

    TExactKind FKind;
    bool FCompiled = true;
    int FMaxBytes = 0;
    std::vector<TStep> FSteps;
    size_t FJoinFrom = 0; // the first step a text may join
    std::string FText;
    // The calendar date of the last value written (Write is for one thread at a time).
    mutable qint64 FLastDays = std::numeric_limits<qint64>::min();
    mutable qint64 FLastYear = 0;
    mutable int FLastMonth = 0, FLastDay = 0;
};

// Reads display text (the settings' forms, then ISO); false when it is neither.
bool TryStrToExact(const QString& text, TExactKind kind, TExactDateTime& value);
