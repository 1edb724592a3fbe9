#include "Platform/Uni/UniTypes.h"

#include "Platform/Data/Utf8Text.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstring>

const char* UniDataTypeName(TUniDataType t) {
    switch (t) {
    case TUniDataType::dtUnknown: return "dtUnknown";
    case TUniDataType::dtBoolean: return "dtBoolean";
    case TUniDataType::dtSmallInt: return "dtSmallInt";
    case TUniDataType::dtInteger: return "dtInteger";
    case TUniDataType::dtLargeInt: return "dtLargeInt";
    case TUniDataType::dtFloat: return "dtFloat";
    case TUniDataType::dtNumeric: return "dtNumeric";
    case TUniDataType::dtString: return "dtString";
    case TUniDataType::dtFixedChar: return "dtFixedChar";
    case TUniDataType::dtMemo: return "dtMemo";
    case TUniDataType::dtBlob: return "dtBlob";
    case TUniDataType::dtDate: return "dtDate";
    case TUniDataType::dtTime: return "dtTime";
    case TUniDataType::dtDateTime: return "dtDateTime";
    case TUniDataType::dtGuid: return "dtGuid";
    }
    return "dtUnknown";
}

namespace {
constexpr qint64 kJulianOfZero = 2415019; // QDate julian day of 1899-12-30
constexpr qint64 kMsPerDay = 86400000;

void Split(double v, qint64& day, qint64& ms) {
    // Before 1899-12-30 the integral part counts days back while the fraction still runs forward.
    double ip;
    double frac = std::modf(v, &ip);
    day = qint64(ip);
    ms = qint64(std::llround(std::fabs(frac) * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += v < 0 ? -1 : 1;
    }
}
} // namespace

QString UniDateTimeToIso(double value, TUniDataType kind) {
    qint64 day, ms;
    Split(value, day, ms);
    const QDate d = QDate::fromJulianDay(kJulianOfZero + day);
    const int h = int(ms / 3600000), mi = int(ms / 60000 % 60), s = int(ms / 1000 % 60), z = int(ms % 1000);
    QString time = QStringLiteral("%1:%2:%3").arg(h, 2, 10, QChar('0')).arg(mi, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    if (z)
        time += QStringLiteral(".%1").arg(z, 3, 10, QChar('0'));
    const QString date = QStringLiteral("%1-%2-%3").arg(d.year(), 4, 10, QChar('0')).arg(d.month(), 2, 10, QChar('0')).arg(d.day(), 2, 10, QChar('0'));
    if (kind == TUniDataType::dtDate)
        return date;
    if (kind == TUniDataType::dtTime)
        return time;
    return date + u' ' + time;
}

bool UniIsoToDateTime(const QString& text, double& value) {
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(-?\d{1,6})-(\d{1,2})-(\d{1,2}))?(?:(?:^|[ T])\s*(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(?:Z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return false;
    double days = 0;
    if (m.capturedLength(1)) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        days = double(d.toJulianDay() - kJulianOfZero);
    }
    double frac = 0;
    if (m.capturedLength(4)) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        if (h > 24 || mi > 59 || s > 60)
            return false;
        double msec = 0;
        if (m.capturedLength(7)) {
            const QString f = (m.captured(7) + "000").left(3);
            msec = f.toInt();
        }
        frac = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + msec) / kMsPerDay;
    }
    // Dates before the zero day keep a forward-running time fraction.
    value = days < 0 ? days - frac : days + frac;
    return true;
}

QString TUniValue::ToText() const {
    switch (Kind) {
    case vkNull: return QString();
    case vkBool: return Bool ? QStringLiteral("true") : QStringLiteral("false");
    case vkInt: return QString::number(Int);
    case vkFloat: return QString::number(Float, 'g', QLocale::FloatingPointShortest);
    case vkText: return Text;
    case vkBytes: return QStringLiteral("\\x") + QString::fromLatin1(Bytes.toHex());
    case vkDateTime: return ExactToIso(DateTime, DateKind);
    case vkUtf8View: return Utf8ToText(View, ViewLength);
    }
    return QString();
}

bool TUniValue::operator==(const TUniValue& o) const {
    if (Kind != o.Kind)
        return false;
    switch (Kind) {
    case vkNull: return true;
    case vkBool: return Bool == o.Bool;
    case vkInt: return Int == o.Int;
    case vkFloat: return Float == o.Float || (std::isnan(Float) && std::isnan(o.Float));
    case vkDateTime: return DateKind == o.DateKind && DateTime == o.DateTime;
    case vkText: return Text == o.Text;
    case vkBytes: return Bytes == o.Bytes;
    case vkUtf8View: return QByteArrayView(View, ViewLength) == QByteArrayView(o.View, o.ViewLength);
    }
    return false;
}

QString IsolationLevelName(TCRIsolationLevel level) {
    switch (level) {
    case TCRIsolationLevel::ilReadCommitted: return QStringLiteral("ilReadCommitted");
    case TCRIsolationLevel::ilReadUnCommitted: return QStringLiteral("ilReadUnCommitted");
    case TCRIsolationLevel::ilRepeatableRead: return QStringLiteral("ilRepeatableRead");
    case TCRIsolationLevel::ilIsolated: return QStringLiteral("ilIsolated");
    case TCRIsolationLevel::ilSnapshot: return QStringLiteral("ilSnapshot");
    case TCRIsolationLevel::ilCustom: return QStringLiteral("ilCustom");
    }
    return QString();
}

bool IsolationLevelFromName(const QString& name, TCRIsolationLevel& level) {
    for (int i = 0; i <= int(TCRIsolationLevel::ilCustom); ++i)
        if (IsolationLevelName(TCRIsolationLevel(i)) == name) {
            level = TCRIsolationLevel(i);
            return true;
        }
    return false;
}

namespace {
bool Digits(const char*& p, const char* end, int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
        if (p >= end || *p < '0' || *p > '9')
            return false;
        out = out * 10 + (*p++ - '0');
    }
    return true;
}
} // namespace

namespace {
// Days from 1899-12-30 to a proleptic Gregorian date (year 1..9999), by the civil-days formula.
qint64 DaysFromZero(int y, int m, int d) {
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 693899; // 693899: the civil day number of 1899-12-30 counted from 0000-03-01
}

bool ValidDate(int y, int m, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap);
}

inline bool Digit2(const char* p, int& out) {
    if (unsigned(p[0] - '0') > 9 || unsigned(p[1] - '0') > 9)
        return false;
    out = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// The forms nearly every stored value takes: "yyyy-mm-dd", then optionally ' ' or 'T',
// "hh:nn:ss" and ".f..." to the end. False sends the text to the general parser, which also
// gives the answer for dates that do not exist.
bool TryParseCommonIso(const char* p, int length, double& value) {
    if (length != 10 && length < 19)
        return false;
    int y1, y2, mo, d;
    if (!Digit2(p, y1) || !Digit2(p + 2, y2) || p[4] != '-' || !Digit2(p + 5, mo) || p[7] != '-' || !Digit2(p + 8, d))
        return false;
    const int y = y1 * 100 + y2;
    if (!ValidDate(y, mo, d))
        return false;
    const double days = double(DaysFromZero(y, mo, d));
    double frac = 0;
    if (length > 10) {
        int h, mi, s;
        if ((p[10] != ' ' && p[10] != 'T') || !Digit2(p + 11, h) || p[13] != ':' || !Digit2(p + 14, mi) || p[16] != ':' ||
            !Digit2(p + 17, s))
            return false;
        double ms = 0;
        if (length > 19) {
            if (p[19] != '.' || length == 20)
                return false;
            // Digit by digit as the general parser does, so both round to the same millisecond.
            double scale = 100;
            for (int i = 20; i < length; ++i) {
                if (unsigned(p[i] - '0') > 9)
                    return false;
                ms += (p[i] - '0') * scale;
                scale /= 10;
            }
            ms = std::floor(ms + 0.5);
        }
        frac = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / kMsPerDay;
    }
    value = days < 0 ? days - frac : days + frac;
    return true;
}
} // namespace

bool UniParseDateTime(const char* text, int length, double& value) {
    if (TryParseCommonIso(text, length, value))
        return true;
    const char* p = text;
    const char* end = text + length;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    double days = 0, frac = 0;
    bool ok = true, hasDate = false;
    const char* save = p;
    if (length >= 10 && p[4] == '-') {
        ok = Digits(p, end, 4, y) && *p++ == '-' && Digits(p, end, 2, mo) && *p++ == '-' && Digits(p, end, 2, d);
        if (!ok)
            return UniIsoToDateTime(QString::fromUtf8(save, length), value);
        const QDate date(y, mo, d);
        if (!date.isValid())
            return false;
        days = double(date.toJulianDay() - kJulianOfZero);
        hasDate = true;
        if (p < end && (*p == ' ' || *p == 'T'))
            ++p;
    }
    if (p < end && p + 5 <= end && p[2] == ':') {
        ok = Digits(p, end, 2, h) && *p++ == ':' && Digits(p, end, 2, mi);
        if (ok && p < end && *p == ':') {
            ++p;
            ok = Digits(p, end, 2, s);
        }
        if (!ok)
            return UniIsoToDateTime(QString::fromUtf8(save, length), value);
        double ms = 0;
        if (p < end && *p == '.') {
            ++p;
            double scale = 100;
            while (p < end && *p >= '0' && *p <= '9') {
                ms += (*p++ - '0') * scale;
                scale /= 10;
            }
            ms = std::floor(ms + 0.5); // to whole milliseconds, as TDateTime keeps them
        }
        frac = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / kMsPerDay;
    } else if (!hasDate) {
        return UniIsoToDateTime(QString::fromUtf8(save, length), value);
    }
    // A zone offset ("+09", "-05:30", "Z") is accepted and dropped; anything else ("BC") is not ours.
    if (p < end && !(*p == '+' || *p == '-' || *p == 'Z'))
        return UniIsoToDateTime(QString::fromUtf8(save, length), value);
    value = days < 0 ? days - frac : days + frac;
    return true;
}

int UniFloatToDecimalText(double value, char* out) {
    if (!std::isfinite(value))
        return 0;
    // Shortest round-trip digits and their exponent: value = d.ddd * 10^exp.
    char sci[32];
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (r.ec != std::errc())
        return 0;
    const char* q = sci;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    char digits[20];
    int n = 0;
    for (; q < r.ptr && *q != 'e'; ++q)
        if (*q != '.')
            digits[n++] = *q;
    int exp = 0;
    std::from_chars(q + 1 + (q[1] == '+'), r.ptr, exp);
    // The general text form takes the shorter of plain and exponent spelling, plain on a tie;
    // only the plain one survives normalisation digit for digit, so the other goes the long way.
    const int expDigits = std::abs(exp) >= 100 ? 3 : 2;
    const int sciLength = n + (n > 1) + 2 + expDigits;
    const int plainLength = exp >= 0 ? std::max(n, exp + 1) + (n > exp + 1) : 1 - exp + n;
    if (plainLength > sciLength)
        return 0;
    char* o = out;
    if (negative && !(n == 1 && digits[0] == '0'))
        *o++ = '-';
    if (exp < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exp; --i)
            *o++ = '0';
        std::memcpy(o, digits, size_t(n));
        o += n;
    } else {
        for (int i = 0; i <= exp || i < n; ++i) {
            if (i == exp + 1)
                *o++ = '.';
            *o++ = i < n ? digits[i] : '0';
        }
    }
    return int(o - out);
}

TExactKind UniExactKindOf(TUniDataType type, TExactKind otherwise) {
    switch (type) {
    case TUniDataType::dtDate: return TExactKind::ekDate;
    case TUniDataType::dtTime: return TExactKind::ekTime;
    case TUniDataType::dtDateTime: return TExactKind::ekDateTime;
    default: return otherwise;
    }
}

TExactDateTime UniExactOf(const TUniValue& v, TExactKind kind) {
    if (v.DateKind == kind || v.DateTime.IsInfinite())
        return v.DateTime;
    if (v.DateKind == TExactKind::ekTime) // a time on the zero day, as TDateTime has it
        return ExactFromDateTime(ExactToDateTime(v.DateTime, TExactKind::ekTime), kind);
    const qint64 day = v.DateTime.Micros / MicrosPerDay - (v.DateTime.Micros % MicrosPerDay < 0 ? 1 : 0);
    if (kind == TExactKind::ekDate)
        return TExactDateTime{day * MicrosPerDay, TExactDateTime::NoZone};
    if (kind == TExactKind::ekTime)
        return TExactDateTime{v.DateTime.Micros - day * MicrosPerDay, v.DateTime.Zone};
    return v.DateTime; // a date as a date-time: its midnight
}
