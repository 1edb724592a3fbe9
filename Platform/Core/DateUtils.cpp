#include "Platform/Core/DateUtils.h"

#include "Platform/Core/Exception.h"

#include <cmath>

namespace {

qint64 julianOf18991230() {
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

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

struct Formatter {
    const TFormatSettings& S;
    TDateTime Value;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    QString Out;

    Formatter(const TFormatSettings& s, TDateTime v) : S(s), Value(v) {
        DecodeDateTime(v, Year, Month, Day, Hour, Min, Sec, MSec);
    }

    void number(int n, int digits) { Out += QString::number(n).rightJustified(digits, QLatin1Char('0')); }

    static bool startsWithCI(const QString& f, int i, const char* what) {
        const QString w = QString::fromLatin1(what);
        return f.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
    }

    static QString nameAt(const QStringList& names, int index) {
        return index >= 0 && index < names.size() ? names[index] : QString();
    }

    void append(const QString& f, int level) {
        if (level > 2) // a format naming itself through c, t or ddddd must not recurse forever
            return;
        QChar lastToken = QLatin1Char(' ');
        int i = 0;
        const int n = f.size();
        while (i < n) {
            const QChar starter = f[i];
            QChar token = starter.toUpper();
            if (token.unicode() < 128 && token.isLetter()) {
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                lastToken = token;
            }
            auto count = [&]() {
                int c = 1;
                while (i + c < n && f[i + c].toUpper() == starter.toUpper())
                    ++c;
                return c;
            };
            switch (token.unicode()) {
            case 'Y': {
                const int c = count();
                if (c <= 2)
                    number(Year % 100, 2);
                else
                    number(Year, 4);
                i += c;
                break;
            }
            case 'M': {
                const int c = count();
                if (c <= 2)
                    number(Month, c);
                else if (c == 3)
                    Out += nameAt(S.ShortMonthNames, Month - 1);
                else
                    Out += nameAt(S.LongMonthNames, Month - 1);
                i += c;
                break;
            }
            case 'D': {
                const int c = count();
                if (c <= 2)
                    number(Day, c);
                else if (c == 3)
                    Out += nameAt(S.ShortDayNames, DayOfWeek(Value) - 1);
                else if (c == 4)
                    Out += nameAt(S.LongDayNames, DayOfWeek(Value) - 1);
                else if (c == 5)
                    append(S.ShortDateFormat, level + 1);
                else
                    append(S.LongDateFormat, level + 1);
                i += c;
                break;
            }
            case 'H': {
                const int c = count();
                bool twelve = false;
                bool quoted = false;
                QChar quote;
                for (int j = i + c; j < n; ++j) {
                    const QChar ch = f[j];
                    if (quoted) {
                        if (ch == quote)
                            quoted = false;
                        continue;
                    }
                    if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                        quoted = true;
                        quote = ch;
                    } else if (ch == QLatin1Char('a') || ch == QLatin1Char('A')) {
                        twelve = startsWithCI(f, j, "AM/PM") || startsWithCI(f, j, "A/P") ||
                                 startsWithCI(f, j, "AMPM");
                        break;
                    } else if (ch == QLatin1Char('h') || ch == QLatin1Char('H')) {
                        break;
                    }
                }
                int h = Hour;
                if (twelve) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                number(h, qMin(c, 2));
                i += c;
                break;
            }
            case 'N': {
                const int c = count();
                number(Min, qMin(c, 2));
                i += c;
                break;
            }
            case 'S': {
                const int c = count();
                number(Sec, qMin(c, 2));
                i += c;
                break;
            }
            case 'Z': {
                const int c = count();
                number(MSec, qMin(c, 3));
                i += c;
                break;
            }
            case 'T': {
                const int c = count();
                append(c == 1 ? S.ShortTimeFormat : S.LongTimeFormat, level + 1);
                i += c;
                break;
            }
            case 'C': {
                const int c = count();
                append(S.ShortDateFormat, level + 1);
                if (Hour != 0 || Min != 0 || Sec != 0 || MSec != 0) {
                    Out += QLatin1Char(' ');
                    append(S.LongTimeFormat, level + 1);
                }
                i += c;
                break;
            }
            case 'A': {
                const bool pm = Hour >= 12;
                if (startsWithCI(f, i, "AM/PM")) {
                    Out += f.mid(pm ? i + 3 : i, 2);
                    i += 5;
                } else if (startsWithCI(f, i, "A/P")) {
                    Out += f.mid(pm ? i + 2 : i, 1);
                    i += 3;
                } else if (startsWithCI(f, i, "AMPM")) {
                    Out += pm ? S.TimePMString : S.TimeAMString;
                    i += 4;
                } else {
                    Out += starter;
                    ++i;
                }
                break;
            }
            case '/':
                Out += S.DateSeparator;
                ++i;
                break;
            case ':':
                Out += S.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                int j = i + 1;
                while (j < n && f[j] != starter)
                    ++j;
                Out += f.mid(i + 1, j - i - 1);
                i = j < n ? j + 1 : n;
                break;
            }
            default:
                Out += starter;
                ++i;
                break;
            }
        }
    }
};

// ---- parsing --------------------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

DateOrder dateOrderOf(const QString& shortDateFormat) {
    bool quoted = false;
    QChar quote;
    for (QChar ch : shortDateFormat) {
        if (quoted) {
            if (ch == quote)
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quoted = true;
            quote = ch;
            continue;
        }
        switch (ch.toUpper().unicode()) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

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
            if (yearLen <= 2) {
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
        return TryEncodeDate(y, m, d, result);
    }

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
                if (Pos < Text.size() && Text[Pos] == S.DecimalSeparator) {
                    ++Pos;
                    int p = Pos;
                    int scale = 100;
                    while (p < Text.size() && Text[p] >= QLatin1Char('0') && Text[p] <= QLatin1Char('9')) {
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
            if (hour == 0 || hour > 12)
                return false;
            if (hour == 12)
                hour = 0;
            hour += base;
        }
        blanks();
        return TryEncodeTime(hour, min, sec, msec, result);
    }
};

QString invalidMessage(const char* what, const QString& text) {
    return QStringLiteral("'%1' は正しい%2ではありません").arg(text, QString::fromUtf8(what));
}

} // namespace

bool IsLeapYear(int year) {
    return QDate::isLeapYear(year);
}

int DaysInAMonth(int year, int month) {
    if (month < 1 || month > 12)
        return 0;
    return QDate(year, month, 1).daysInMonth();
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = double(QDate(year, month, day).toJulianDay() - julianOf18991230());
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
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
    return d >= 0 ? d + t : d - t;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // Values from outside (a corrupt cell, NaN) are held to the years 1..9999 rather than
    // overflowing the millisecond count.
    constexpr double first = -693593.0;        // 0001-01-01
    constexpr double last = 2958465.99999999;  // 9999-12-31 23:59:59.999
    if (!std::isfinite(value))
        value = 0;
    value = qBound(first, value, last);
    const qint64 ms = qint64(std::llround(value * double(MSecsPerDay)));
    TTimeStamp r;
    r.Date = int(DateDelta + ms / MSecsPerDay);
    r.Time = (ms < 0 ? -ms : ms) % MSecsPerDay;
    return r;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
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
    return int(((day % 7) + 7) % 7) + 1;
}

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
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime QDateToDateTime(const QDate& value) {
    if (!value.isValid())
        return 0;
    return double(value.toJulianDay() - julianOf18991230());
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid())
        return 0;
    const double d = QDateToDateTime(value.date());
    const double t = double(value.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    return d >= 0 ? d + t : d - t;
}

QString FormatDateTime(const QString& format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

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
    if (!sc.time(t) || !sc.atEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& value) {
    return TryStrToDateTime(text, value, FormatSettings());
}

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
