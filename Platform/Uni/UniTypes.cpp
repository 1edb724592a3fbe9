#include "Platform/Uni/UniTypes.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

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
    case vkDateTime: return UniDateTimeToIso(Float, TUniDataType::dtDateTime);
    case vkUtf8View: return QString::fromUtf8(View, ViewLength);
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
    case vkFloat:
    case vkDateTime: return Float == o.Float;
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

bool UniParseDateTime(const char* text, int length, double& value) {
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
