/*
 * Converts dates and times between three forms: TDateTime, a double counting days from 1899-12-30;
 * TExactDateTime, whole microseconds from 2000-01-01 with an optional zone; and text. Formatter
 * walks a display format to write either kind of value, and TExactTextFormat turns the same walk
 * into a list of steps that Write replays for each value. Scanner reads text typed in the order
 * and separators of the settings, while TryIsoToExact and TryPlainIsoToExact read ISO text. The
 * Try functions report bad input by returning false, and the Encode and StrTo functions wrap them
 * and throw EConvertError. Before day zero a TDateTime keeps its time of day as a positive
 * fraction, so many conversions branch on the sign of the day.
 */
#include "Platform/Core/DateUtils.h"

#include "Platform/Core/Exception.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Qt counts Julian days, so this offset turns a QDate into a TDateTime day number and back. The
// static is worked out on the first call and reused.
qint64 julianOf18991230() {
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// Division rounded down. C++ rounds towards zero, so -1 / 86400000 gives 0, while the day holding
// the millisecond before midnight is -1. The divisor must not be zero.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QDate dateOfDays(qint64 daysSince1899) {
    return QDate::fromJulianDay(julianOf18991230() + daysSince1899);
}

// ---- formatting ---------------------------------------------------------------------------

// The index of the first character of f from `from` on, outside '...' and "..." literals, for
// which pred holds; -1 when there is none.
template <class Pred> int FirstUnquoted(const QString& f, int from, Pred pred) {
    // An opening quote is closed by the same character alone, so a " inside '...' is plain text. A
    // quote left open hides the rest of the format and the answer is -1.
    bool quoted = false;
    QChar quote;
    for (int j = from; j < f.size(); ++j) {
        const QChar ch = f[j];
        if (quoted) {
            if (ch == quote)
                quoted = false;
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quoted = true;
            quote = ch;
        } else if (pred(ch)) {
            return j;
        }
    }
    return -1;
}

// One step of a display format: the character as written, its letter as a token (an m right
// after an h is read as n, the minutes) and how many of that letter follow in any case.
struct TFormatStep {
    QChar Starter;
    QChar Token;
    int Run = 1;
};
// lastToken carries over from one call to the next within a format. Characters that are not
// letters leave it alone, so in "hh:mm" the colon does not break the link and mm becomes minutes.
// It is then N, so a further mm is read as the month again.
TFormatStep ReadFormatStep(const QString& f, int i, QChar& lastToken) {
    TFormatStep step{f[i], f[i].toUpper()};
    if (step.Token.unicode() < 128 && step.Token.isLetter()) {
        if (step.Token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
            step.Token = QLatin1Char('N');
        lastToken = step.Token;
    }
    const int n = int(f.size());
    // The run is counted for any character, not just letters. AppendFormatLiteral ignores it and
    // moves by its own count, so "//" gives two separators.
    while (i + step.Run < n && f[i + step.Run].toUpper() == step.Starter.toUpper())
        ++step.Run;
    return step;
}

// A step that is no date or time part, appended as it shows: a separator of the settings, quoted
// text without its quotes, or the character itself; i moves past it.
void AppendFormatLiteral(const QString& f, int& i, const TFormatSettings& s, QString& out) {
    const QChar starter = f[i];
    const int n = int(f.size());
    if (starter == QLatin1Char('/')) {
        out += s.DateSeparator;
        ++i;
    } else if (starter == QLatin1Char(':')) {
        out += s.TimeSeparator;
        ++i;
    } else if (starter == QLatin1Char('\'') || starter == QLatin1Char('"')) {
        // An unclosed quote takes the text up to the end of the format, and i then stops at n
        // rather than one past it. Letters inside quotes are skipped here, so they do not reach
        // ReadFormatStep or change lastToken.
        int j = i + 1;
        while (j < n && f[j] != starter)
            ++j;
        out += f.mid(i + 1, j - i - 1);
        i = j < n ? j + 1 : n;
    } else {
        out += starter;
        ++i;
    }
}

// Expands one format into Out. S is a reference, so the settings must outlive the object. The
// fields are filled once by a constructor and then only read, so nested formats append to the same
// Out from the same values.
struct Formatter {
    const TFormatSettings& S;
    TDateTime Value;
    qint64 Year = 0;
    int Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    int Dow = 1; // 1 = Sunday
    QString Out;

    Formatter(const TFormatSettings& s, TDateTime v) : S(s), Value(v) {
        int y;
        DecodeDateTime(v, y, Month, Day, Hour, Min, Sec, MSec);
        Year = y;
        Dow = DayOfWeek(v);
    }
    // From exact parts: the year as it is to be shown (BC years counted back from 1).
    Formatter(const TFormatSettings& s, qint64 year, int month, int day, int hour, int min, int sec, int msec,
              int dow)
        : S(s), Value(0), Year(year), Month(month), Day(day), Hour(hour), Min(min), Sec(sec), MSec(msec),
          Dow(dow) {}

    // Pads with zeros on the left but does not cut: month 12 with one digit still gives "12", and
    // month 3 with two gives "03".
    void number(qint64 n, int digits) { Out += QString::number(n).rightJustified(digits, QLatin1Char('0')); }

    // When fewer characters remain than the word has, mid returns a shorter string and the
    // comparison fails, so no bounds check is needed.
    static bool startsWithCI(const QString& f, int i, const char* what) {
        const QString w = QString::fromLatin1(what);
        return f.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    }

    // Gives an empty string when the settings hold fewer names than expected, so a short list
    // drops the name instead of reading past its end.
    static QString nameAt(const QStringList& names, int index) {
        return index >= 0 && index < names.size() ? names[index] : QString();
    }

    // Levels 0, 1 and 2 are expanded and a deeper one writes nothing. With "C" at level 0, the
    // short date format runs at level 1 and a ddddd inside it at level 2, where a further ddddd is
    // dropped.
    void append(const QString& f, int level) {
        if (level > 2) // a format naming itself through c, t or ddddd must not recurse forever
            return;
        // Each nested format starts afresh, so an h in the outer format does not turn an m in the
        // inner one into minutes.
        QChar lastToken = QLatin1Char(' ');
        int i = 0;
        const int n = f.size();
        while (i < n) {
            const TFormatStep step = ReadFormatStep(f, i, lastToken);
            const QChar token = step.Token;
            const int c = step.Run;
            switch (token.unicode()) {
            case 'Y':
            case 'M':
            case 'D':
                appendDatePart(token, c, level);
                i += c;
                break;
            case 'H':
                appendHour(c, TwelveHourFollows(f, i + c));
                i += c;
                break;
            case 'N':
            case 'S':
            case 'Z':
            case 'T':
            case 'C':
                appendTimePart(token, c, level);
                i += c;
                break;
            case 'A':
                // Advances by what appendAmPm used, not by the run length: the run of "AM/PM" is
                // 1, but five characters are taken.
                i += appendAmPm(f, i);
                break;
            default:
                AppendFormatLiteral(f, i, S, Out);
                break;
            }
        }
    }

    // y, m and d runs of length c.
    void appendDatePart(QChar token, int c, int level) {
        switch (token.unicode()) {
        case 'Y':
            // One or two y give the last two digits, so 2005 becomes "05". Three or more give at
            // least four.
            if (c <= 2)
                number(Year % 100, 2);
            else
                number(Year, 4);
            break;
        case 'M':
            if (c <= 2)
                number(Month, c);
            else if (c == 3)
                Out += nameAt(S.ShortMonthNames, Month - 1);
            else
                Out += nameAt(S.LongMonthNames, Month - 1);
            break;
        default: // 'D'
            // Up to two d give the day number, three and four its name, and five or more bring in
            // a whole date format one level deeper.
            if (c <= 2)
                number(Day, c);
            else if (c == 3)
                Out += nameAt(S.ShortDayNames, Dow - 1);
            else if (c == 4)
                Out += nameAt(S.LongDayNames, Dow - 1);
            else if (c == 5)
                append(S.ShortDateFormat, level + 1);
            else
                append(S.LongDateFormat, level + 1);
            break;
        }
    }

    // Whether the first a or h after a run of h (outside quotes) starts AM/PM, A/P or AMPM: the
    // hour is then shown on the twelve-hour clock.
    static bool TwelveHourFollows(const QString& f, int from) {
        const int j = FirstUnquoted(f, from, [](QChar ch) {
            return ch.toLower() == QLatin1Char('a') || ch.toLower() == QLatin1Char('h');
        });
        // The nearest a or h decides. In "h:nn am/pm" the a comes first and the hour is on the
        // twelve-hour clock; when another h comes first, this hour keeps the 24-hour clock.
        return j >= 0 && f[j].toLower() == QLatin1Char('a') &&
               (startsWithCI(f, j, "AM/PM") || startsWithCI(f, j, "A/P") || startsWithCI(f, j, "AMPM"));
    }

    void appendHour(int c, bool twelve) {
        int h = Hour;
        // On the twelve-hour clock 0 shows as 12, 12 stays 12 and 13 shows as 1.
        if (twelve) {
            if (h == 0)
                h = 12;
            else if (h > 12)
                h -= 12;
        }
        number(h, qMin(c, 2));
    }

    // n, s, z, t and c runs of length c.
    void appendTimePart(QChar token, int c, int level) {
        switch (token.unicode()) {
        case 'N':
            number(Min, qMin(c, 2));
            break;
        case 'S':
            number(Sec, qMin(c, 2));
            break;
        case 'Z':
            // Milliseconds are padded but not shortened: 5 is "5" for z and "005" for zzz, while
            // 120 is "120" for both.
            number(MSec, qMin(c, 3));
            break;
        case 'T':
            append(c == 1 ? S.ShortTimeFormat : S.LongTimeFormat, level + 1);
            break;
        default: // 'C'
            append(S.ShortDateFormat, level + 1);
            // At exactly midnight the general format shows the date alone, without the space.
            // TExactTextFormat copies this rule with its opSkipAtMidnight step, so the two must
            // change together.
            if (Hour != 0 || Min != 0 || Sec != 0 || MSec != 0) {
                Out += QLatin1Char(' ');
                append(S.LongTimeFormat, level + 1);
            }
            break;
        }
    }

    // AM/PM, A/P or AMPM at i (any case), or a plain "a"; answers the characters used.
    int appendAmPm(const QString& f, int i) {
        const bool pm = Hour >= 12;
        if (startsWithCI(f, i, "AM/PM")) {
            // The marker is copied out of the format itself, so its case is kept: at 15:00 "am/pm"
            // gives "pm" and "AM/PM" gives "PM". AMPM below takes the strings of the settings
            // instead.
            Out += f.mid(pm ? i + 3 : i, 2);
            return 5;
        }
        if (startsWithCI(f, i, "A/P")) {
            Out += f.mid(pm ? i + 2 : i, 1);
            return 3;
        }
        if (startsWithCI(f, i, "AMPM")) {
            Out += pm ? S.TimePMString : S.TimeAMString;
            return 4;
        }
        Out += f[i];
        return 1;
    }
};

// ---- parsing --------------------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first unquoted d, m or y settles the order: "yyyy/MM/dd" is YMD and "dd.MM.yyyy" is DMY. A
// format with none of them counts as MDY.
DateOrder dateOrderOf(const QString& shortDateFormat) {
    const int j = FirstUnquoted(shortDateFormat, 0, [](QChar ch) {
        const char16_t u = ch.toUpper().unicode();
        return u == 'D' || u == 'M' || u == 'Y';
    });
    if (j < 0)
        return DateOrder::MDY;
    switch (shortDateFormat[j].toUpper().unicode()) {
    case 'D':
        return DateOrder::DMY;
    case 'Y':
        return DateOrder::YMD;
    default:
        return DateOrder::MDY;
    }
}

// Reads typed text from left to right. Each reader skips blanks first and moves Pos past what it
// accepted. A failed date or time leaves Pos partway through, so a caller that wants another
// reading starts again with a new Scanner. Text and S are references and must outlive it.
struct Scanner {
    const QString& Text;
    const TFormatSettings& S;
    int Pos = 0;

    Scanner(const QString& t, const TFormatSettings& s) : Text(t), S(s) {}

    bool atEnd() const { return Pos >= Text.size(); }

    void blanks() {
        while (Pos < Text.size() && Text[Pos].isSpace())
            ++Pos;
    }

    // Up to four digits: a longer run is not a date or time component.
    bool number(int& value, int& digits) {
        blanks();
        int p = Pos;
        int v = 0;
        while (p < Text.size() && p - Pos < 4 && Text[p] >= QLatin1Char('0') && Text[p] <= QLatin1Char('9')) {
            v = v * 10 + (Text[p].unicode() - '0');
            ++p;
        }
        // Refuses an empty run and a fifth digit: "20240" fails rather than being read as 2024
        // with a 0 left over. On failure value, digits and the start of the number are untouched.
        if (p == Pos || (p < Text.size() && Text[p] >= QLatin1Char('0') && Text[p] <= QLatin1Char('9')))
            return false;
        digits = p - Pos;
        value = v;
        Pos = p;
        return true;
    }

    bool character(QChar c) {
        blanks();
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }

    bool string(const QString& s) {
        blanks();
        // An empty string would match anywhere, so a setting with no AM or PM text must be refused
        // here or each time would seem to carry that marker.
        if (!s.isEmpty() && Text.mid(Pos, s.size()).compare(s, Qt::CaseInsensitive) == 0) {
            Pos += s.size();
            return true;
        }
        return false;
    }

    bool date(TDateTime& result) {
        int n1, l1, n2, l2, n3, l3;
        if (!number(n1, l1) || !character(S.DateSeparator) || !number(n2, l2))
            return false;
        int y, m, d;
        int yearLen = 4;
        const DateOrder order = dateOrderOf(S.ShortDateFormat);
        // The third number is optional. Without a second separator the two numbers are day and
        // month of the current year, in the order of the settings, with YMD read as month then
        // day.
        if (character(S.DateSeparator)) {
            if (!number(n3, l3))
                return false;
            switch (order) {
            case DateOrder::MDY:
                y = n3, yearLen = l3, m = n1, d = n2;
                break;
            case DateOrder::DMY:
                y = n3, yearLen = l3, m = n2, d = n1;
                break;
            default:
                y = n1, yearLen = l1, m = n2, d = n3;
                break;
            }
            // The length as typed decides, not the value: "24" is put into a century, "0024" stays
            // the year 24.
            if (yearLen <= 2) {
                // The window slides with the current year. In 2024 with a window of 50, current is
                // 1974 and century 1900: 80 becomes 1980, while 30 is below 74 and moves on to
                // 2030. With a window of 0 the year falls in the current century.
                int current = QDate::currentDate().year() - S.TwoDigitYearCenturyWindow;
                int century = (current / 100) * 100;
                if (S.TwoDigitYearCenturyWindow > 0 && y < current % 100)
                    century += 100;
                y += century;
            }
        } else {
            y = QDate::currentDate().year();
            if (order == DateOrder::DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        // The numbers have not been range-checked so far. TryEncodeDate refuses a month 13 or a 30
        // February.
        return TryEncodeDate(y, m, d, result);
    }

    // The base is what gets added to the hour, 0 or 12. The markers of the settings are tried
    // before the plain AM and PM, and base is left as it was when none matches.
    bool halfOfDay(int& base) {
        if (string(S.TimeAMString) || string(QStringLiteral("AM"))) {
            base = 0;
            return true;
        }
        if (string(S.TimePMString) || string(QStringLiteral("PM"))) {
            base = 12;
            return true;
        }
        return false;
    }

    bool time(TDateTime& result) {
        // The marker may stand before or after the time. -1 means none has been found yet, so the
        // text behind the digits is searched only when nothing stood in front.
        int base = -1;
        halfOfDay(base);
        int hour, min = 0, sec = 0, msec = 0, len;
        if (!number(hour, len))
            return false;
        if (character(S.TimeSeparator)) {
            if (!number(min, len))
                return false;
            if (character(S.TimeSeparator)) {
                if (!number(sec, len))
                    return false;
                // The decimal separator must follow the seconds directly, because no blanks are
                // skipped here.
                if (Pos < Text.size() && Text[Pos] == S.DecimalSeparator) {
                    ++Pos;
                    int p = Pos;
                    int scale = 100;
                    while (p < Text.size() && Text[p] >= QLatin1Char('0') && Text[p] <= QLatin1Char('9')) {
                        // The first digit counts hundreds of milliseconds: ".5" is 500 and ".05"
                        // is 50. After three digits scale reaches 0, so further digits are read
                        // but add nothing and ".1239" gives 123.
                        msec += (Text[p].unicode() - '0') * scale;
                        scale /= 10;
                        ++p;
                    }
                    if (p == Pos)
                        return false;
                    Pos = p;
                }
            }
        }
        if (base < 0)
            halfOfDay(base);
        if (base >= 0) {
            // With a marker the hour must be 1 to 12. 12 counts as 0 before the base is added, so
            // 12 AM is 0, 12 PM is 12 and 3 PM is 15.
            if (hour == 0 || hour > 12)
                return false;
            if (hour == 12)
                hour = 0;
            hour += base;
        }
        // Skips trailing blanks so that the callers can test atEnd straight away.
        blanks();
        return TryEncodeTime(hour, min, sec, msec, result);
    }
};

QString invalidMessage(const char* what, const QString& text) {
    // Both values go into one arg call, which replaces them in a single pass, so a "%2" inside the
    // user's text is shown as typed.
    return QStringLiteral("'%1' は正しい%2ではありません").arg(text, QString::fromUtf8(what));
}

} // namespace

bool IsLeapYear(int year) {
    return QDate::isLeapYear(year);
}

// Gives 0 for a month outside 1 to 12, so a day compared with the result is refused. The year is
// handed to QDate, for which a year 0 does not exist.
int DaysInAMonth(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    return QDate(year, month, 1).daysInMonth();
}

// Accepts the years 1 to 9999 and leaves result alone on failure. 1899-12-30 gives 0, 1900-01-01
// gives 2 and 2000-01-01 gives 36526.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = double(QDate(year, month, day).toJulianDay() - julianOf18991230());
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    // The largest count, 86399999 milliseconds, fits an int. 06:00 is 21600000 of 86400000, so
    // 0.25.
    result = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(
            QStringLiteral("日付の値が正しくありません (%1/%2/%3)").arg(year).arg(month).arg(day));
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(
            QStringLiteral("時刻の値が正しくありません (%1:%2:%3.%4)").arg(hour).arg(min).arg(sec).arg(msec));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before day zero the time is taken away, because the fraction is read without its sign:
    // 1899-12-29 06:00 is -1 - 0.25 = -1.25, not -0.75.
    return d >= 0 ? d + t : d - t;
}

// Splits a value into a day number, where 1 is 0001-01-01, and the milliseconds of that day.
// DecodeDate and DecodeTime both go through this one rounding, so they agree near midnight:
// 1.9999999999 decodes as day 2 at 00:00, not as day 1 with hour 24.
TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // Values from outside (a corrupt cell, NaN) are held to the years 1..9999 rather than
    // overflowing the millisecond count.
    constexpr double first = -693593.0;       // 0001-01-01
    constexpr double last = 2958465.99999999; // 9999-12-31 23:59:59.999
    // NaN and both infinities become day zero, 1899-12-30. This must come before qBound, which
    // cannot order a NaN.
    if (!std::isfinite(value))
        value = 0;
    value = qBound(first, value, last);
    const qint64 ms = qint64(std::llround(value * double(MSecsPerDay)));
    TTimeStamp r;
    r.Date = int(DateDelta + ms / MSecsPerDay);
    // The division above rounds towards zero and the time drops its sign, which fits the form of
    // negative values: -1.25 is -108000000 ms, giving day -1 and 21600000 ms, 06:00.
    r.Time = (ms < 0 ? -ms : ms) % MSecsPerDay;
    return r;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    // Time may lie outside one day, and floorDiv carries the surplus into the day: -1 ms becomes
    // the day before with 86399999 ms left.
    const qint64 days = qint64(stamp.Date) - DateDelta + floorDiv(stamp.Time, MSecsPerDay);
    const qint64 rest = stamp.Time - floorDiv(stamp.Time, MSecsPerDay) * MSecsPerDay;
    const double fraction = double(rest) / double(MSecsPerDay);
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const TTimeStamp ts = DateTimeToTimeStamp(value);
    const QDate d = dateOfDays(qint64(ts.Date) - DateDelta);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    const qint64 t = DateTimeToTimeStamp(value).Time;
    hour = int(t / 3600000);
    min = int(t / 60000 % 60);
    sec = int(t / 1000 % 60);
    msec = int(t % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
    // Day 1 (0001-01-01) was a Monday.
    const qint64 day = DateTimeToTimeStamp(value).Date;
    // Turns the day number into 1 for Sunday to 7 for Saturday: day 1 gives 1 % 7 + 1 = 2, Monday.
    // Formatter subtracts 1 to index the day names.
    return int(((day % 7) + 7) % 7) + 1;
}

// Reads the clock once, so date and time belong to the same moment. Adding Date and Time from two
// calls could straddle midnight.
TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date() {
    return QDateToDateTime(QDate::currentDate());
}

TDateTime Time() {
    const QTime t = QTime::currentTime();
    return double(t.msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QDateTime DateTimeToQDateTime(TDateTime value) {
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    // The result is in local time, the default of this QDateTime constructor. Values outside the
    // years 1 to 9999 have been held to that range by the decoding.
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

// An invalid date gives 0, which is also the value of 1899-12-30, so a caller that must tell them
// apart has to test isValid itself.
TDateTime QDateToDateTime(const QDate& value) {
    if (!value.isValid())
        return 0;
    return double(value.toJulianDay() - julianOf18991230());
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid())
        return 0;
    // Takes the date and clock time as the QDateTime shows them in its own time zone. Nothing is
    // converted to local time.
    const double d = QDateToDateTime(value.date());
    const double t = double(value.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    return d >= 0 ? d + t : d - t;
}

QString FormatDateTime(const QString& format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

// An empty format stands for "C", the general date and time. DateToStr and TimeToStr come through
// here too, so an empty setting has the same effect for them.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    Formatter f(settings, value);
    f.append(format.isEmpty() ? QStringLiteral("C") : format, 0);
    return f.Out;
}

QString DateTimeToStr(TDateTime value) {
    return DateTimeToStr(value, FormatSettings());
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(QStringLiteral("C"), value, settings);
}

QString DateToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

QString TimeToStr(TDateTime value) {
    return FormatDateTime(FormatSettings().LongTimeFormat, value);
}

bool TryStrToDate(const QString& text, TDateTime& value) {
    return TryStrToDate(text, value, FormatSettings());
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    Scanner sc(text, settings);
    // Parsed into a local first, so value keeps its old content when the text turns out to have
    // something left at its end.
    TDateTime d;
    if (!sc.date(d))
        return false;
    sc.character(settings.DateSeparator); // a trailing separator ("2024/3/5/") is tolerated
    sc.blanks();
    if (!sc.atEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value) {
    return TryStrToTime(text, value, FormatSettings());
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    Scanner sc(text, settings);
    TDateTime t;
    // time has already skipped trailing blanks, so anything left here is unknown text and the
    // whole is refused.
    if (!sc.time(t) || !sc.atEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value) {
    return TryStrToDateTime(text, value, FormatSettings());
}

// Reads a date, a date with a time, or a time alone. When the first reading fails, the whole text
// is tried as a time from its start, and the result then lies on day zero, such as 0.25 for
// "6:00".
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings) {
    Scanner sc(text, settings);
    TDateTime d, t = 0;
    if (sc.date(d)) {
        sc.character(settings.DateSeparator);
        sc.blanks();
        if (sc.atEnd() || (sc.time(t) && sc.atEnd())) {
            value = d >= 0 ? d + t : d - t;
            return true;
        }
    }
    return TryStrToTime(text, value, settings);
}

TDateTime StrToDateTime(const QString& text) {
    return StrToDateTime(text, FormatSettings());
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings) {
    TDateTime r;
    if (!TryStrToDateTime(text, r, settings))
        throw EConvertError(invalidMessage("日付と時刻", text));
    return r;
}

TDateTime StrToDate(const QString& text) {
    return StrToDate(text, FormatSettings());
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings) {
    TDateTime r;
    if (!TryStrToDate(text, r, settings))
        throw EConvertError(invalidMessage("日付", text));
    return r;
}

TDateTime StrToTime(const QString& text) {
    return StrToTime(text, FormatSettings());
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings) {
    TDateTime r;
    if (!TryStrToTime(text, r, settings))
        throw EConvertError(invalidMessage("時刻", text));
    return r;
}

// ---- exact values ------------------------------------------------------------------------------

namespace {

constexpr qint64 kDaysFrom1899To2000 = 36526; // TDateTime 0 (1899-12-30) to 2000-01-01
// The largest day count whose microseconds fit a qint64, 106751991, less one. The spare day leaves
// room to add a time of day of up to 24:00 without overflow.
constexpr qint64 kMaxExactDays = std::numeric_limits<qint64>::max() / MicrosPerDay - 1;

// Rounded down so that a moment before 2000 falls into its own day: -1 microsecond is day -1, with
// 86399999999 microseconds left over, 23:59:59.999999.
qint64 exactFloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Years are counted through zero here, so 0 stands for 1 BC and is a leap year. The remainders are
// made non-negative first; 1900 is no leap year and 2000 is.
bool exactLeap(qint64 y) {
    const qint64 r4 = ((y % 4) + 4) % 4, r100 = ((y % 100) + 100) % 100, r400 = ((y % 400) + 400) % 400;
    return r4 == 0 && (r100 != 0 || r400 == 0);
}

// m must be 1 to 12, as it indexes the table. Both callers test the month before they ask.
int exactMonthDays(qint64 y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 ? 28 + exactLeap(y) : days[m - 1];
}

// Writes v without a terminating zero and returns the place after it. v must not be negative. The
// two branches handle the usual widths without a loop; longer numbers are written in full, so a
// year 12345 keeps its five digits.
char* putDigits(char* o, qint64 v, int minDigits) {
    // The fields of a date and a time: two digits, or a year's four.
    if (minDigits == 2 && v >= 0 && v < 100) {
        o[0] = char('0' + v / 10);
        o[1] = char('0' + v % 10);
        return o + 2;
    }
    if (minDigits == 4 && v >= 0 && v < 10000) {
        o[0] = char('0' + v / 1000);
        o[1] = char('0' + v / 100 % 10);
        o[2] = char('0' + v / 10 % 10);
        o[3] = char('0' + v % 10);
        return o + 4;
    }
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < minDigits; ++i)
        *o++ = '0';
    while (n > 0)
        *o++ = tmp[--n];
    return o;
}

// The zone is in seconds, positive east of UTC. Minutes and seconds appear only when needed: 32400
// gives "+09" and 19800 gives "+05:30".
char* putZone(char* o, qint32 zone) {
    *o++ = zone < 0 ? '-' : '+';
    const qint32 a = zone < 0 ? -zone : zone;
    o = putDigits(o, a / 3600, 2);
    if (a % 3600) {
        *o++ = ':';
        o = putDigits(o, a / 60 % 60, 2);
        if (a % 60) {
            *o++ = ':';
            o = putDigits(o, a % 60, 2);
        }
    }
    return o;
}

char* putTime(char* o, const TExactParts& t) {
    o = putDigits(o, t.Hour, 2);
    *o++ = ':';
    o = putDigits(o, t.Minute, 2);
    *o++ = ':';
    o = putDigits(o, t.Second, 2);
    // A zero must not enter the loop below, which would divide it by ten without end.
    if (t.Micro) {
        *o++ = '.';
        int v = t.Micro, digits = 6;
        // Trailing zeros go and digits keeps the place value: 120000 becomes 12 with two digits,
        // ".12", and 5000 becomes 5 with three, ".005".
        while (v % 10 == 0) {
            v /= 10;
            --digits;
        }
        o = putDigits(o, v, digits);
    }
    return o;
}

} // namespace

// Days from 2000-01-01, negative before it. The arguments must already be a real date, since
// nothing is checked here.
qint64 ExactDaysFromCivil(qint64 y, int m, int d) {
    // The year is taken to start in March, so that a leap day is the last day of its year and does
    // not shift the months after it. January and February belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // Months count from March as 0, and (153 * month + 2) / 5 gives the days before each: 0, 31,
    // 61 and so on. 1 January is month 10, so 306 days in.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days. 719468 moves day zero to 1970-01-01 and 10957 on to
    // 2000-01-01. For that date: era 4, doe 146037, and 584388 + 146037 - 719468 - 10957 = 0.
    return era * 146097 + doe - 719468 - 10957;
}

// The reverse of ExactDaysFromCivil. Day 0 gives era 4 and doe 146037, then year of era 399 and
// day of year 306, which is month 10 from March and day 1: January, so the year is raised from
// 1999 to 2000.
void ExactCivilFromDays(qint64 z, qint64& year, int& month, int& day) {
    z += 719468 + 10957;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. Without this, the last days of
    // a long run of years would be counted into the next year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// Checks the parts that the kind uses and packs them; a date ignores the time fields and a time
// the date fields. value is written only on success.
bool TryEncodeExact(const TExactParts& p, TExactKind kind, qint32 zone, TExactDateTime& value) {
    qint64 time = 0;
    if (kind != TExactKind::ekDate) {
        if (p.Hour < 0 || p.Hour > 24 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
            p.Micro < 0 || p.Micro > 999999)
            return false;
        // Hour 24 is allowed as 24:00:00 exactly. For a date and time it becomes midnight of the
        // next day, for a time alone it stays a full day of microseconds.
        if (p.Hour == 24 && (p.Minute || p.Second || p.Micro))
            return false;
        time = ((qint64(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000000 + p.Micro;
    }
    qint64 days = 0;
    if (kind != TExactKind::ekTime) {
        // The month is tested before exactMonthDays uses it as an index. The year bound is coarse
        // and keeps the day arithmetic small; the check on days below is the tighter one.
        if (p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > exactMonthDays(p.Year, p.Month) ||
            p.Year > 300000 || p.Year < -300000)
            return false;
        days = ExactDaysFromCivil(p.Year, p.Month, p.Day);
        if (days > kMaxExactDays || days < -kMaxExactDays)
            return false;
    }
    value.Micros = days * MicrosPerDay + time;
    value.Zone = zone;
    return true;
}

bool DecodeExact(const TExactDateTime& v, TExactKind kind, TExactParts& p) {
    if (v.IsInfinite())
        return false;
    qint64 rem = v.Micros;
    p = TExactParts();
    // Exactly one full day is let through and decodes as hour 24, so 24:00:00 survives a round
    // trip. Other values outside the day are reduced to a time within it.
    if (kind == TExactKind::ekTime && (rem < 0 || rem > MicrosPerDay))
        rem = rem - exactFloorDiv(rem, MicrosPerDay) * MicrosPerDay; // a time of day, whatever was stored
    if (kind != TExactKind::ekTime) {
        // Rounding down keeps rem between 0 and one day also for dates before 2000, so the fields
        // below come out non-negative.
        const qint64 days = exactFloorDiv(v.Micros, MicrosPerDay);
        rem = v.Micros - days * MicrosPerDay;
        ExactCivilFromDays(days, p.Year, p.Month, p.Day);
    }
    p.Hour = int(rem / 3600000000LL);
    p.Minute = int(rem / 60000000 % 60);
    p.Second = int(rem / 1000000 % 60);
    p.Micro = int(rem % 1000000);
    return true;
}

// Orders by the moment in UTC, then by zone, so that finite values compare equal only when both
// fields match. 10:00+09 and 01:00+00 are the same moment, and the one with the smaller zone comes
// first.
int CompareExact(const TExactDateTime& a, const TExactDateTime& b) {
    if (a.Micros == b.Micros && a.Zone == b.Zone)
        return 0;
    auto rank = [](const TExactDateTime& v) {
        return v.Micros == TExactDateTime::MinusInfinity  ? 0
               : v.Micros == TExactDateTime::PlusInfinity ? 2
                                                          : 1;
    };
    const int ra = rank(a), rb = rank(b);
    // Infinities are settled by rank alone, so two of the same sign are equal whatever their
    // zones, and they never reach the arithmetic below.
    if (ra != rb || ra != 1)
        return ra < rb ? -1 : ra > rb ? 1 : 0;
    // Micros holds the local time, so the zone is taken off to get UTC. This is done in 128 bits
    // because a value near the end of the range could overflow 64. A value without a zone is
    // compared as if it were UTC.
    const __int128 ia = __int128(a.Micros) - (a.HasZone() ? __int128(a.Zone) * 1000000 : 0);
    const __int128 ib = __int128(b.Micros) - (b.HasZone() ? __int128(b.Zone) * 1000000 : 0);
    if (ia != ib)
        return ia < ib ? -1 : 1;
    if (a.Zone != b.Zone)
        return a.Zone < b.Zone ? -1 : 1;
    return a.Micros < b.Micros ? -1 : a.Micros > b.Micros ? 1 : 0;
}

// The zone is dropped and the local time kept. A double cannot hold each microsecond of a distant
// date, so going there and back may change the last digits.
TDateTime ExactToDateTime(const TExactDateTime& v, TExactKind kind) {
    if (v.Micros == TExactDateTime::PlusInfinity)
        return HUGE_VAL;
    if (v.Micros == TExactDateTime::MinusInfinity)
        return -HUGE_VAL;
    if (kind == TExactKind::ekTime)
        return double(v.Micros) / double(MicrosPerDay);
    const qint64 days = exactFloorDiv(v.Micros, MicrosPerDay);
    const double frac = double(v.Micros - days * MicrosPerDay) / double(MicrosPerDay);
    const qint64 d = days + kDaysFrom1899To2000;
    // Before the zero day the integral part counts back while the fraction still runs forward.
    return d >= 0 ? double(d) + frac : double(d) - frac;
}

// Clamps dates beyond the exact range to its ends, where TryExactFromDateTime refuses them
// instead. NaN gives a default TExactDateTime, infinities keep their sign, and the result carries
// no zone set here.
TExactDateTime ExactFromDateTime(TDateTime value, TExactKind kind) {
    TExactDateTime r;
    if (std::isnan(value))
        return r;
    if (std::isinf(value)) {
        r.Micros = value > 0 ? TExactDateTime::PlusInfinity : TExactDateTime::MinusInfinity;
        return r;
    }
    double ip;
    // modf gives both parts the sign of the value. The day keeps it and the fraction loses it:
    // -1.25 is day -1 and 0.25, 06:00.
    const double frac = std::fabs(std::modf(value, &ip));
    qint64 micros = qint64(std::llround(frac * double(MicrosPerDay)));
    if (kind == TExactKind::ekTime) {
        // The day part is ignored for a time. A fraction that rounds up to the whole day is kept
        // as 24:00 rather than wrapping to 00:00.
        r.Micros = std::min(micros, MicrosPerDay);
        return r;
    }
    // Held to the range in floating point first: converting a day count past what qint64 holds
    // would be undefined, and a result file or a typed filter can hold one.
    constexpr double firstDay = double(-kMaxExactDays + kDaysFrom1899To2000);
    constexpr double lastDay = double(kMaxExactDays);
    qint64 day = qint64(std::clamp(ip, firstDay, lastDay));
    if (micros >= MicrosPerDay) {
        micros -= MicrosPerDay;
        day += value < 0 ? -1 : 1;
    }
    // The carry above may have stepped one day past the range. After this clamp, subtracting 36526
    // stays within kMaxExactDays on both sides, so the product below fits.
    day = std::clamp(day, -kMaxExactDays + kDaysFrom1899To2000, kMaxExactDays);
    r.Micros = (day - kDaysFrom1899To2000) * MicrosPerDay + (kind == TExactKind::ekDate ? 0 : micros);
    return r;
}

bool TryExactFromDateTime(TDateTime value, TExactKind kind, TExactDateTime& result) {
    // NaN and infinities skip the range test, because ExactFromDateTime has its own results for
    // them. Written as "not inside", the test also refuses the two end values themselves.
    if (kind != TExactKind::ekTime && std::isfinite(value) &&
        !(value > double(-kMaxExactDays + kDaysFrom1899To2000) && value < double(kMaxExactDays)))
        return false;
    result = ExactFromDateTime(value, kind);
    return true;
}

// Writes no terminating zero and returns the length. The caller supplies the room: a six-digit
// year, microseconds, a full zone such as "+05:30:15" and " BC" come to 40 characters.
int ExactToIsoAscii(const TExactDateTime& v, TExactKind kind, char* out) {
    char* o = out;
    if (v.IsInfinite()) {
        const char* s = v.Micros == TExactDateTime::PlusInfinity ? "infinity" : "-infinity";
        const size_t n = std::strlen(s);
        std::memcpy(o, s, n);
        return int(n);
    }
    TExactParts p;
    DecodeExact(v, kind, p);
    const bool bc = kind != TExactKind::ekTime && p.Year <= 0;
    if (kind != TExactKind::ekTime) {
        // Year 0 is shown as 1 BC and -43 as 44 BC. The era goes to the very end, after time and
        // zone, where TryIsoToExact looks for it.
        o = putDigits(o, bc ? 1 - p.Year : p.Year, 4);
        *o++ = '-';
        o = putDigits(o, p.Month, 2);
        *o++ = '-';
        o = putDigits(o, p.Day, 2);
    }
    if (kind == TExactKind::ekDateTime)
        *o++ = ' ';
    if (kind != TExactKind::ekDate)
        o = putTime(o, p);
    if (v.HasZone() && kind != TExactKind::ekDate)
        o = putZone(o, v.Zone);
    if (bc) {
        std::memcpy(o, " BC", 3);
        o += 3;
    }
    return int(o - out);
}

QString ExactToIso(const TExactDateTime& v, TExactKind kind) {
    char buf[64];
    return QString::fromLatin1(buf, ExactToIsoAscii(v, kind, buf));
}

namespace {

bool isoDigits(const char*& p, const char* end, int minCount, int maxCount, qint64& out) {
    out = 0;
    int n = 0;
    while (p < end && n < maxCount && *p >= '0' && *p <= '9') {
        out = out * 10 + (*p++ - '0');
        ++n;
    }
    // Fails when there are too few digits or when another follows the last allowed one, so "123"
    // is not read as 12. p has moved even then, so the callers give up on failure.
    return n >= minCount && !(p < end && n == maxCount && *p >= '0' && *p <= '9');
}

// Compares the whole rest of the text, ignoring case. word itself must be in lower case, since
// only the text is lowered.
bool isoWord(const char* p, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    if (size_t(end - p) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(p[i])) != word[i])
            return false;
    return true;
}

} // namespace

// Accepts ISO text more loosely than TryPlainIsoToExact: blanks around it, one-digit months and
// hours, fractions, zones, infinities and BC. The text need not end in a zero, so each read is
// preceded by a test against end.
bool TryIsoToExact(const char* text, int length, TExactKind kind, TExactDateTime& value) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    // Nine is the length of "+infinity", the longest word accepted. A time cannot be infinite, so
    // it skips this.
    if (kind != TExactKind::ekTime && end - p <= 9 && end > p &&
        (*p == 'i' || *p == 'I' || *p == '+' || *p == '-')) {
        if (isoWord(p, end, "infinity") || isoWord(p, end, "+infinity")) {
            value = TExactDateTime{TExactDateTime::PlusInfinity, TExactDateTime::NoZone};
            return true;
        }
        if (isoWord(p, end, "-infinity")) {
            value = TExactDateTime{TExactDateTime::MinusInfinity, TExactDateTime::NoZone};
            return true;
        }
    }
    bool bc = false;
    // The era is cut off first, so the rest can be read from left to right as if it were not
    // there.
    if (kind != TExactKind::ekTime && end - p > 3 && end[-3] == ' ' && (end[-2] == 'B' || end[-2] == 'b') &&
        (end[-1] == 'C' || end[-1] == 'c')) {
        bc = true;
        end -= 3;
    }
    TExactParts parts;
    qint64 n;
    if (kind != TExactKind::ekTime) {
        if (!isoDigits(p, end, 4, 9, parts.Year) || p >= end || *p++ != '-')
            return false;
        if (!isoDigits(p, end, 1, 2, n) || p >= end || *p++ != '-')
            return false;
        parts.Month = int(n);
        if (!isoDigits(p, end, 1, 2, n))
            return false;
        parts.Day = int(n);
        if (bc) {
            // There is no year 0 BC. Otherwise 1 BC becomes 0 and 44 BC becomes -43, the counting
            // that exactLeap and ExactDaysFromCivil use.
            if (parts.Year == 0)
                return false;
            parts.Year = 1 - parts.Year;
        }
    }
    qint32 zone = TExactDateTime::NoZone;
    // The time is optional after a date, and its absence means midnight. For ekDate a time part is
    // read as well, but must then prove to be zero and without a zone.
    const bool wantsTime = kind == TExactKind::ekTime || (p < end && (*p == ' ' || *p == 'T'));
    if (wantsTime) {
        if (kind != TExactKind::ekTime)
            ++p;
        if (!isoDigits(p, end, 1, 2, n) || p >= end || *p++ != ':')
            return false;
        parts.Hour = int(n);
        if (!isoDigits(p, end, 2, 2, n))
            return false;
        parts.Minute = int(n);
        if (p < end && *p == ':') {
            ++p;
            if (!isoDigits(p, end, 2, 2, n))
                return false;
            parts.Second = int(n);
            if (p < end && *p == '.') {
                ++p;
                const char* f = p;
                if (!isoDigits(p, end, 1, 6, n))
                    return false; // more than six digits would not be held exactly
                // Scales up to microseconds by the number of digits read: ".5" is multiplied by
                // ten five times and gives 500000.
                for (qint64 k = p - f; k < 6; ++k)
                    n *= 10;
                parts.Micro = int(n);
            }
        }
        if (p < end && (*p == 'Z' || *p == 'z')) {
            ++p;
            // Z is stored as a zone of zero seconds, not as NoZone, so the value is later written
            // with "+00".
            zone = 0;
        } else if (p < end && (*p == '+' || *p == '-')) {
            const bool minus = *p++ == '-';
            qint64 h = 0, m = 0, s = 0;
            if (!isoDigits(p, end, 2, 2, h))
                return false;
            // The colon before the minutes is optional, so "+05", "+0530" and "+05:30" all work;
            // seconds need theirs.
            if (p < end && *p == ':')
                ++p;
            if (p < end && *p >= '0' && *p <= '9') {
                if (!isoDigits(p, end, 2, 2, m))
                    return false;
                if (p < end && *p == ':') {
                    ++p;
                    if (!isoDigits(p, end, 2, 2, s))
                        return false;
                }
            }
            if (h > 15 || m > 59 || s > 59)
                return false;
            // The sign covers all parts together: "-03:30" is -(10800 + 1800) = -12600 seconds.
            zone = qint32((h * 3600 + m * 60 + s) * (minus ? -1 : 1));
        }
        if (kind == TExactKind::ekDate &&
            (parts.Hour || parts.Minute || parts.Second || parts.Micro || zone != TExactDateTime::NoZone))
            return false;
    }
    // Anything unread means the text is not this format, so a valid beginning is not enough.
    if (p != end)
        return false;
    if (kind == TExactKind::ekDate)
        zone = TExactDateTime::NoZone;
    return TryEncodeExact(parts, kind, zone, value);
}

namespace {
// Two ASCII digits at p as their value, or -1.
inline int plainTwoDigits(const char* p) {
    // A character below '0' wraps to a large unsigned number, so one comparison catches both sides
    // of the digit range.
    const unsigned a = unsigned(p[0]) - '0', b = unsigned(p[1]) - '0';
    return a < 10 && b < 10 ? int(a * 10 + b) : -1;
}

// Reads ten characters without looking at a length, so the caller must have checked it. Testing
// the month first keeps exactMonthDays within its table.
bool plainDate(const char* p, qint64& days) {
    if (p[4] != '-' || p[7] != '-')
        return false;
    const int hi = plainTwoDigits(p), lo = plainTwoDigits(p + 2), month = plainTwoDigits(p + 5),
              day = plainTwoDigits(p + 8);
    if (hi < 0 || lo < 0 || month < 1 || month > 12 || day < 1)
        return false;
    const int year = hi * 100 + lo;
    // Year 0000 is refused here, although TryIsoToExact takes it as 1 BC.
    if (year == 0 || day > exactMonthDays(year, month))
        return false;
    days = ExactDaysFromCivil(year, month, day);
    return true;
}

// A time of day alone may be the day's end, 24:00:00 (a moment writes it as the next midnight).
bool plainTime(const char* p, bool dayEnd, qint64& micros) {
    if (p[2] != ':' || p[5] != ':')
        return false;
    const int hour = plainTwoDigits(p), minute = plainTwoDigits(p + 3), second = plainTwoDigits(p + 6);
    if (hour < 0 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    if (hour > 23 && !(dayEnd && hour == 24 && minute == 0 && second == 0))
        return false;
    micros = ((qint64(hour) * 60 + minute) * 60 + second) * 1000000;
    return true;
}
} // namespace

// The quick path for the exact shapes "2024-03-05", "06:00:00" and the two joined by one space.
// False means just that the text has another shape or a bad field; a fraction or a zone, for
// instance, needs TryIsoToExact. Four-digit years lie far inside the range, so no overflow test is
// needed.
bool TryPlainIsoToExact(const char* text, int length, TExactKind kind, TExactDateTime& value) {
    qint64 days = 0, micros = 0;
    switch (kind) {
    case TExactKind::ekDate:
        if (length != 10 || !plainDate(text, days))
            return false;
        break;
    case TExactKind::ekTime:
        if (length != 8 || !plainTime(text, true, micros))
            return false;
        break;
    case TExactKind::ekDateTime:
        if (length != 19 || text[10] != ' ' || !plainDate(text, days) || !plainTime(text + 11, false, micros))
            return false;
        break;
    }
    value.Micros = days * MicrosPerDay + micros;
    value.Zone = TExactDateTime::NoZone;
    return true;
}

bool TryIsoToExact(const QString& text, TExactKind kind, TExactDateTime& value) {
    // The limit counts blanks too, so a value padded beyond 64 characters is refused here although
    // the other overload would trim it.
    if (text.size() > 64)
        return false;
    const QByteArray a = text.toLatin1();
    return TryIsoToExact(a.constData(), int(a.size()), kind, value);
}

QString FormatExact(const QString& format, const TExactDateTime& v, TExactKind kind,
                    const TFormatSettings& settings) {
    if (v.IsInfinite())
        return v.Micros == TExactDateTime::PlusInfinity ? QStringLiteral("infinity")
                                                        : QStringLiteral("-infinity");
    TExactParts p;
    DecodeExact(v, kind, p);
    const bool bc = kind != TExactKind::ekTime && p.Year <= 0;
    const qint64 days = kind == TExactKind::ekTime ? 0 : exactFloorDiv(v.Micros, MicrosPerDay);
    // Gives 1 for Sunday to 7 for Saturday, as DayOfWeek does: day 0 is (0 + 7 + 6) % 7 + 1 = 7.
    // Adding 7 first lifts the negative remainders of days before 2000.
    const int dow = int(((days % 7) + 7 + 6) % 7) + 1; // 2000-01-01 was a Saturday
    // Display formats have no letter finer than milliseconds, so the microseconds are cut, not
    // rounded: 999999 shows as 999 and cannot spill into the next second.
    Formatter f(settings, bc ? 1 - p.Year : p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second,
                p.Micro / 1000, dow);
    f.append(format.isEmpty() ? QStringLiteral("C") : format, 0);
    if (v.HasZone() && kind != TExactKind::ekDate) {
        char buf[16];
        f.Out += QLatin1Char(' ') + QString::fromLatin1(buf, int(putZone(buf, v.Zone) - buf));
    }
    if (bc)
        f.Out += QStringLiteral(" BC");
    return f.Out;
}

// Compiles the format that ExactToStr would use for this kind. When Add meets a part it cannot
// compile, FCompiled is false and Write returns nullptr, whatever steps were recorded before that.
TExactTextFormat::TExactTextFormat(TExactKind kind, const TFormatSettings& settings) : FKind(kind) {
    // The same walk as Formatter::append, recording what it would write instead of writing it.
    switch (kind) {
    case TExactKind::ekDate:
        FCompiled = Add(settings.ShortDateFormat.isEmpty() ? QStringLiteral("C") : settings.ShortDateFormat,
                        0, settings);
        break;
    case TExactKind::ekTime:
        FCompiled = Add(settings.LongTimeFormat.isEmpty() ? QStringLiteral("C") : settings.LongTimeFormat, 0,
                        settings);
        break;
    case TExactKind::ekDateTime:
        FCompiled = Add(QStringLiteral("C"), 0, settings);
        break;
    }
}

void TExactTextFormat::AddText(const QString& text) {
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    // Text that directly follows text lengthens the last step instead of adding one. Steps before
    // FJoinFrom are closed: lengthening one of them would put later text under a midnight skip.
    if (FSteps.size() > FJoinFrom && FSteps.back().Op == TOp::opText &&
        FSteps.back().Offset + FSteps.back().Size == int(FText.size())) {
        FSteps.back().Size += int(bytes.size());
    } else {
        FSteps.push_back({TOp::opText, 0, int(FText.size()), int(bytes.size())});
    }
    FText.append(bytes.constData(), size_t(bytes.size()));
    // Adds up an upper bound for the output of one Write, counting also the steps that midnight
    // skips.
    FMaxBytes += int(bytes.size());
}

void TExactTextFormat::AddNumber(TOp op, int digits) {
    FSteps.push_back({op, (unsigned char)digits});
    // The largest qint64 has 19 digits, so 20 bytes are enough for a number that is not negative.
    FMaxBytes += 20;
}

bool TExactTextFormat::Add(const QString& f, int level, const TFormatSettings& settings) {
    if (level > 2)
        return true;
    QChar lastToken = QLatin1Char(' ');
    QString literal;
    // Literal characters gather until a step that is not text comes, and are written out before it
    // so that the order is kept.
    auto flush = [&] {
        AddText(literal);
        literal.clear();
    };
    int i = 0;
    const int n = int(f.size());
    while (i < n) {
        const TFormatStep step = ReadFormatStep(f, i, lastToken);
        const QChar token = step.Token;
        const int c = step.Run;
        switch (token.unicode()) {
        case 'Y':
            flush();
            AddNumber(c <= 2 ? TOp::opYear2 : TOp::opYear, c <= 2 ? 2 : 4);
            i += c;
            break;
        case 'M':
            if (c > 2)
                return false; // month names
            flush();
            AddNumber(TOp::opMonth, c);
            i += c;
            break;
        case 'D':
            if (c == 3 || c == 4)
                return false; // day names
            flush();
            if (c <= 2)
                AddNumber(TOp::opDay, c);
            else if (!Add(c == 5 ? settings.ShortDateFormat : settings.LongDateFormat, level + 1, settings))
                return false;
            i += c;
            break;
        case 'H':
            // No AM/PM is compiled, so the hour is on the 24-hour clock.
            flush();
            AddNumber(TOp::opHour, qMin(c, 2));
            i += c;
            break;
        case 'N':
        case 'S':
        case 'Z':
            flush();
            AddNumber(token == QLatin1Char('N')   ? TOp::opMinute
                      : token == QLatin1Char('S') ? TOp::opSecond
                                                  : TOp::opMilli,
                      qMin(c, token == QLatin1Char('Z') ? 3 : 2));
            i += c;
            break;
        case 'T':
            flush();
            if (!Add(c == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat, level + 1, settings))
                return false;
            i += c;
            break;
        case 'C': {
            flush();
            if (!Add(settings.ShortDateFormat, level + 1, settings))
                return false;
            // The skip step goes in before the length of the time part is known, and its count is
            // filled in afterwards. With "hh:nn:ss" the space, three numbers and two colons make
            // six steps.
            const size_t skip = FSteps.size();
            FSteps.push_back({TOp::opSkipAtMidnight, 0});
            AddText(QStringLiteral(" "));
            if (!Add(settings.LongTimeFormat, level + 1, settings))
                return false;
            const size_t steps = FSteps.size() - skip - 1;
            // The count is kept in the one-byte Digits field, so a longer time part cannot be
            // compiled.
            if (steps > 255)
                return false;
            FSteps[skip].Digits = (unsigned char)steps;
            // Text after the time is written at midnight too: it must not join the skipped steps.
            FJoinFrom = FSteps.size();
            i += c;
            break;
        }
        case 'A':
            // A plain a, which Formatter would copy as text, also ends up here, so such a format
            // is not compiled either.
            return false; // AM/PM and its hour
        default:
            AppendFormatLiteral(f, i, settings, literal);
            break;
        }
    }
    flush();
    return true;
}

namespace {
// v (not negative) in at least `digits` digits, zeros in front.
char* putPadded(char* out, qint64 v, int digits) {
    if (v < 100 && digits <= 2) {
        // Months, days, hours, minutes and seconds: one or two digits, no loop.
        if (v >= 10 || digits == 2) {
            out[0] = char('0' + v / 10);
            out[1] = char('0' + v % 10);
            return out + 2;
        }
        out[0] = char('0' + v);
        return out + 1;
    }
    int n = 1;
    for (qint64 t = v; t >= 10; t /= 10)
        ++n;
    for (; digits > n; --digits)
        *out++ = '0';
    // Filled from the last digit to the first, since dividing by ten yields the digits in that
    // order.
    for (int k = n - 1; k >= 0; --k, v /= 10)
        out[k] = char('0' + v % 10);
    return out + n;
}
} // namespace

// Writes UTF-8 without a terminating zero and returns the end, or nullptr when the value needs
// what no step can show; the caller must then format it another way. Though const, it updates the
// cached day, so two threads must not call it on one object at the same time.
char* TExactTextFormat::Write(const TExactDateTime& v, char* out) const {
    if (!FCompiled || v.IsInfinite() || (v.HasZone() && FKind != TExactKind::ekDate))
        return nullptr;
    TExactParts p;
    if (FKind == TExactKind::ekTime) {
        DecodeExact(v, FKind, p);
    } else {
        // Rows of one day follow each other often: the calendar is worked out once for them.
        const qint64 days = exactFloorDiv(v.Micros, MicrosPerDay);
        if (days != FLastDays) {
            ExactCivilFromDays(days, FLastYear, FLastMonth, FLastDay);
            FLastDays = days;
        }
        // Such years need the " BC" that FormatExact adds, and their number counted back from 1.
        if (FLastYear <= 0)
            return nullptr;
        p.Year = FLastYear;
        p.Month = FLastMonth;
        p.Day = FLastDay;
        const qint64 rem = v.Micros - days * MicrosPerDay;
        p.Hour = int(rem / 3600000000LL);
        p.Minute = int(rem / 60000000 % 60);
        p.Second = int(rem / 1000000 % 60);
        p.Micro = int(rem % 1000000);
    }
    // Cut to milliseconds before midnight is tested, as in FormatExact: 00:00:00.000400 counts as
    // midnight and shows the date alone.
    const int milli = p.Micro / 1000;
    const bool midnight = p.Hour == 0 && p.Minute == 0 && p.Second == 0 && milli == 0;
    // The numbers by their step, so that a step is a text, a number or the midnight skip: three
    // branches taken the same way row after row, where a switch over nine jumps would miss often.
    const qint64 numbers[] = {0, p.Year % 100, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, milli};
    // The enumerator's value is the index into numbers, so their orders must match. The assertion
    // pins only the two ends; swapping two enumerators between them would still compile.
    static_assert(int(TOp::opYear2) == 1 && int(TOp::opMilli) == 8);
    for (size_t i = 0; i < FSteps.size(); ++i) {
        const TStep& s = FSteps[i];
        if (s.Op == TOp::opText) {
            for (int k = 0; k < s.Size; ++k)
                out[k] = FText[size_t(s.Offset + k)];
            out += s.Size;
        } else if (s.Op == TOp::opSkipAtMidnight) {
            if (midnight)
                i += s.Digits;
        } else {
            out = putPadded(out, numbers[int(s.Op)], s.Digits);
        }
    }
    return out;
}

QString ExactToStr(const TExactDateTime& v, TExactKind kind, const TFormatSettings& settings) {
    switch (kind) {
    case TExactKind::ekDate:
        return FormatExact(settings.ShortDateFormat, v, kind, settings);
    case TExactKind::ekTime:
        return FormatExact(settings.LongTimeFormat, v, kind, settings);
    case TExactKind::ekDateTime:
        break;
    }
    // "C" shows date and time and leaves the time out at midnight, like DateTimeToStr.
    return FormatExact(QStringLiteral("C"), v, kind, settings);
}

QString ExactToStr(const TExactDateTime& v, TExactKind kind) {
    return ExactToStr(v, kind, FormatSettings());
}

bool TryStrToExact(const QString& text, TExactKind kind, TExactDateTime& value) {
    // ISO comes first because it does not depend on the settings and keeps microseconds and zone.
    // The second reading goes through TDateTime, which has no zone and was parsed to milliseconds.
    if (TryIsoToExact(text, kind, value))
        return true;
    TDateTime d = 0;
    bool ok = kind == TExactKind::ekDate   ? TryStrToDate(text, d)
              : kind == TExactKind::ekTime ? TryStrToTime(text, d)
                                           : TryStrToDateTime(text, d);
    if (!ok)
        return false;
    value = ExactFromDateTime(d, kind);
    return true;
}
