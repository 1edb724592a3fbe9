/*
 * Converts field values between three shapes: the raw form a row stores, the public form made of
 * Qt types, and text. RawToPublic, PublicToRaw, RawToText and CompareRaw branch on the field
 * type's storage kind, and TryToExact brings dates and times to the exact form. Decimals travel as
 * text in the point form, so their digits never pass through a double once normalised. The process
 * format settings are read at the moment of conversion and decide which decimal separator is
 * accepted or shown. Failure is a false result or a null pointer in the lower-level helpers, and
 * an EConvertError in PublicToRaw.
 */
#include "Platform/Data/DataConvert.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/FormatSettings.h"

#include "Platform/Data/DataError.h"
#include "Platform/Data/Utf8Text.h"
#include <QLocale>
#include <QTimeZone>

#include <QRegularExpression>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <cstring>

namespace DataConvert {

QDateTime ToQDateTime(TDateTime value) {
    return DateTimeToQDateTime(value);
}

TDateTime FromQDateTime(const QDateTime& value) {
    return QDateTimeToDateTime(value);
}

TDateTime FromQDate(const QDate& value) {
    return QDateToDateTime(value);
}

TDateTime FromQTime(const QTime& value) {
    // The result is a fraction of a day, so 06:00 gives 0.25. An invalid QTime counts zero
    // milliseconds and so reads as midnight.
    return double(value.msecsSinceStartOfDay()) / double(MSecsPerDay);
}

QString DateTimeToText(TFieldType type, TDateTime value) {
    if (type == TFieldType::ftDate)
        return DateToStr(value);
    if (type == TFieldType::ftTime)
        return TimeToStr(value);
    return DateTimeToStr(value);
}

namespace {

// Year-first forms ("2024-02-29", "2024/02/29T13:45") that read the same whatever the settings.
bool TryYearFirst(const QString& text, TDateTime& value) {
    // Groups 1 to 3 hold the date and 4 to 7 the time. Both halves are optional, and the ^
    // alternative lets a time stand alone, while a time after a date needs white space or a T
    // before it.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2}))?(?:(?:\s+|T|^)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    auto m = re.match(text);
    // With both halves optional, blank text matches the pattern too, so at least a year or an hour
    // must have been captured.
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return false;
    double result = 0;
    if (m.capturedLength(1) > 0) {
        QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return false;
        result = FromQDate(d);
    }
    if (m.capturedLength(4) > 0) {
        // The fraction is padded on the right because its digits count from the point: ".5"
        // becomes "500", which is 500 ms and not 5. Seconds that were left out are an empty
        // capture, which toInt turns into 0.
        int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
        QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        if (!t.isValid())
            return false;
        // In a TDateTime before day zero the whole part carries the sign and the time still counts
        // away from zero, so day -1 at 06:00 is -1.25, not -0.75.
        result = result >= 0 ? result + FromQTime(t) : result - FromQTime(t);
    }
    // Written only once both halves have been checked, so a refused text leaves the caller's value
    // alone here.
    value = result;
    return true;
}

} // namespace

bool TryTextToDateTime(const QString& text, TDateTime& value) {
    // The settings' own formats go first. The year-first reading is tried only for text they
    // refuse.
    return TryStrToDateTime(text, value) || TryYearFirst(text, value);
}

QString FloatToText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return FloatToStr(value);
}

namespace {

// The settings' decimal separator when it is one that text can be read with: not the point
// itself, nor a character a number is spelt with.
QChar OtherDecimalSeparator() {
    const QChar d = FormatSettings().DecimalSeparator;
    // A null answer tells the callers that there is nothing to swap and the point is the only
    // separator. Letting a digit, a sign or a space through would make the replacements below
    // corrupt numbers.
    if (d.isNull() || d == u'.' || d.isLetterOrNumber() || d == u'+' || d == u'-' || d.isSpace())
        return QChar();
    return d;
}

} // namespace

QString NumberTextToPointForm(const QString& text) {
    const QChar d = OtherDecimalSeparator();
    // Only a single separator can be a decimal point. With "," as the separator "1,5" becomes
    // "1.5", while "1,234,567" and "1,234.5" come back unchanged and are left for the number
    // parser to refuse.
    if (d.isNull() || text.count(d) != 1 || text.contains(u'.'))
        return text;
    QString s = text;
    s.replace(d, u'.');
    return s;
}

bool TryTypedNumberToPointForm(const QString& text, QString& pointForm) {
    const QChar d = OtherDecimalSeparator();
    // With "," for decimals and "." for thousands, a typed "1.500" is refused and "1,500" becomes
    // "1.500". When the point itself is the decimal separator, d is null and nothing is refused
    // here.
    if (!d.isNull() && text.contains(u'.') &&
        (text.contains(d) || FormatSettings().ThousandSeparator == u'.'))
        return false;
    // Only the separator has been dealt with: a true result does not mean that the text is a
    // number, so the caller still has to parse it.
    pointForm = NumberTextToPointForm(text);
    return true;
}

QString DecimalToText(const QString& normal) {
    const QChar d = OtherDecimalSeparator();
    if (d.isNull())
        return normal;
    QString s = normal;
    // Expects normalised text, which holds one point at most. "NaN" and "Infinity" hold none and
    // pass unchanged.
    s.replace(u'.', d);
    return s;
}

bool TryTextToFloat(const QString& text, double& value) {
    bool ok = false;
    double v = NumberTextToPointForm(text.trimmed()).toDouble(&ok);
    if (ok)
        value = v;
    return ok;
}

namespace {

// Compared by code unit because QChar::isDigit also accepts the digits of other scripts, which
// must not get into normal text.
bool IsAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The plain form most values take ("-12.50", "007"): sign, digits, point, digits, nothing else.
// Handled without the regular expression (loaders pass every decimal cell through here); false
// leaves any other spelling to the full parser.
bool TryNormalisePlainDecimal(const QString& text, QString& normal) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == u'+' || p[i] == u'-'))
        negative = p[i++] == u'-';
    qsizetype intStart = i;
    while (i < n && IsAsciiDigit(p[i]))
        ++i;
    const qsizetype intEnd = i;
    qsizetype fracStart = i, fracEnd = i;
    if (i < n && p[i] == u'.') {
        fracStart = ++i;
        while (i < n && IsAsciiDigit(p[i]))
            ++i;
        fracEnd = i;
    }
    // Anything left over, such as a space or an exponent, goes to the full parser, and so does
    // text without a digit, such as "-" or ".". Nothing has been written to normal yet.
    if (i != n || (intEnd == intStart && fracEnd == fracStart))
        return false;
    // Stops at the last digit so that "000" keeps one zero, while "007" becomes "7".
    while (intEnd - intStart > 1 && p[intStart] == u'0')
        ++intStart;
    normal.clear();
    normal.reserve(n + 1);
    if (negative)
        normal += u'-';
    // No digits before the point, as in ".5", still gives a leading zero: "0.5".
    if (intEnd == intStart)
        normal += u'0';
    else
        normal.append(p + intStart, intEnd - intStart);
    // Trailing zeros of the fraction are kept, so "-12.50" stays as it is, and a bare final point
    // is dropped: "5." gives "5".
    if (fracEnd > fracStart) {
        normal += u'.';
        normal.append(p + fracStart, fracEnd - fracStart);
    }
    if (normal == QLatin1String("-0"))
        normal = QStringLiteral("0");
    return true;
}

} // namespace

bool TryNormaliseDecimal(const QString& text, QString& normal) {
    // The quick scan settles unspaced numbers without an exponent. What goes on from here is a
    // special value, text with white space around it, an exponent form or no number at all.
    if (TryNormalisePlainDecimal(text, normal))
        return true;
    {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0) {
            normal = QStringLiteral("NaN");
            return true;
        }
        for (const char* inf : {"infinity", "+infinity", "inf", "+inf"})
            if (t.compare(QLatin1String(inf), Qt::CaseInsensitive) == 0) {
                normal = QStringLiteral("Infinity");
                return true;
            }
        for (const char* inf : {"-infinity", "-inf"})
            if (t.compare(QLatin1String(inf), Qt::CaseInsensitive) == 0) {
                normal = QStringLiteral("-Infinity");
                return true;
            }
    }
    // Either digit group may be empty so that ".5" and "5." match. The check below then turns away
    // text with no digits at all, such as "." or "e5".
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*$)"));
    auto m = re.match(text);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    if (m.capturedLength(4) > 0) {
        // The exponent moves the point over the digits as written: no float in between, so
        // 1e-20 stays 1e-20 and 38 digits stay 38 digits.
        bool ok = false;
        const int exp = m.captured(4).toInt(&ok);
        // Limits the zeros added below: without it a short text such as "1e999999999" would ask
        // for a gigabyte of digits. An exponent too large for an int fails through ok.
        if (!ok || exp > 4000 || exp < -4000)
            return false;
        QString digits = m.captured(2) + m.captured(3);
        // Point is the position of the decimal point within digits and may fall outside them.
        // "1.5e3" gives digits "15" and point 4, and "1.5e-3" gives the same digits and point -2.
        int point = int(m.captured(2).size()) + exp; // digits before the point
        // The point lies left of the digits: "15" with point -2 becomes "0015" with point 0, which
        // ends as "0.0015".
        if (point < 0) {
            digits.prepend(QString(-point, QLatin1Char('0')));
            point = 0;
        }
        // The point lies right of the digits: "15" with point 4 becomes "1500".
        if (point > digits.size())
            digits.append(QString(point - digits.size(), QLatin1Char('0')));
        QString intPart = digits.left(point), frac = digits.mid(point);
        while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
            intPart.remove(0, 1);
        if (intPart.isEmpty())
            intPart = QStringLiteral("0");
        // An exponent form does not keep its trailing zeros, unlike the plain form: "1.50e0" gives
        // "1.5" but "1.50" stays "1.50".
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        normal = (m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + intPart;
        if (!frac.isEmpty())
            normal += QLatin1Char('.') + frac;
        if (normal == QLatin1String("-0"))
            normal = QStringLiteral("0");
        return true;
    }
    // Without an exponent only white space kept the text from the quick scan, so the same rules
    // apply again: " 007.50 " gives "7.50".
    QString intPart = m.captured(2);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    QString frac = m.captured(3);
    normal = (m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) + intPart;
    if (!frac.isEmpty())
        normal += QLatin1Char('.') + frac;
    if (normal == QLatin1String("-0"))
        normal = QStringLiteral("0");
    return true;
}

QVariant RawToPublic(TFieldType type, const QVariant& raw) {
    // A database NULL is handed out as an invalid QVariant, whatever type the raw value carried.
    if (raw.isNull())
        return QVariant();
    if (StorageKindOf(type) != TStorageKind::skDateTime || raw.typeId() != qMetaTypeId<TExactDateTime>())
        return raw;
    const TExactDateTime v = raw.value<TExactDateTime>();
    const TExactKind kind = ExactKindOf(type);
    TExactParts p;
    // Values that Qt's types cannot represent leave as ISO text. Hour 24 is tested by itself
    // because QTime ends at 23:59:59.999. The order matters, since p may be read only after
    // DecodeExact has succeeded.
    if (!DecodeExact(v, kind, p) || p.Hour == 24 || p.Year > 999999 || p.Year < -999999)
        return ExactToIso(v, kind);
    // Year 0 becomes -1 and year -43 becomes -44. TryToExact adds the one back on the way in, so
    // the two must change together.
    const QDate date(int(p.Year <= 0 ? p.Year - 1 : p.Year), p.Month, p.Day); // QDate has no year 0
    // QTime counts milliseconds, so the division cuts 123456 microseconds to 123 ms without
    // rounding.
    const QTime time(p.Hour, p.Minute, p.Second, p.Micro / 1000);
    if (kind == TExactKind::ekDate)
        return date;
    if (kind == TExactKind::ekTime)
        return time;
    // The zone is an offset from UTC in seconds. A value without one becomes a QDateTime in local
    // time, which TryToExact later reads back as having no zone.
    if (v.HasZone())
        return QDateTime(date, time, Qt::OffsetFromUTC, v.Zone);
    return QDateTime(date, time);
}

bool TryToExact(TFieldType type, const QVariant& v, TExactDateTime& r) {
    const TExactKind kind = ExactKindOf(type);
    // Writes midnight of the day into r, without a zone. An invalid QDate is refused before
    // anything is encoded.
    auto fromDate = [&](const QDate& d) {
        TExactParts p;
        p.Year = d.year() < 0 ? d.year() + 1 : d.year();
        p.Month = d.month();
        p.Day = d.day();
        return d.isValid() && TryEncodeExact(p, TExactKind::ekDate, TExactDateTime::NoZone, r);
    };
    auto timeMicros = [](const QTime& t) { return qint64(t.msecsSinceStartOfDay()) * 1000; };
    if (v.typeId() == qMetaTypeId<TExactDateTime>()) {
        r = v.value<TExactDateTime>();
        if (kind == TExactKind::ekDate && !r.IsInfinite()) {
            // A date keeps its day only.
            const qint64 q = r.Micros / MicrosPerDay - (r.Micros % MicrosPerDay < 0 ? 1 : 0);
            r.Micros = q * MicrosPerDay;
            r.Zone = TExactDateTime::NoZone;
        }
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        // A time field takes the time of day alone and drops both the day and the zone.
        if (kind == TExactKind::ekTime) {
            r = TExactDateTime{timeMicros(dt.time()), TExactDateTime::NoZone};
            return true;
        }
        if (!fromDate(dt.date()))
            return false;
        if (kind == TExactKind::ekDateTime) {
            // Added to the midnight fromDate has just stored, so it has to come after that call. A
            // date field skips this step and stays at midnight.
            r.Micros += timeMicros(dt.time());
            // Plain local time is wall-clock time with no stated zone, so r.Zone stays NoZone. The
            // other specs carry an offset worth keeping.
            if (dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC ||
                dt.timeSpec() == Qt::TimeZone)
                r.Zone = dt.offsetFromUtc();
        }
        return true;
    }
    case QMetaType::QDate:
        // A date says nothing about the time of day, so it is refused rather than read as
        // midnight.
        if (kind == TExactKind::ekTime)
            return false;
        return fromDate(v.toDate());
    case QMetaType::QTime:
        if (!v.toTime().isValid())
            return false;
        // For a date or date-time field the time becomes a fraction of TDateTime day zero, so it
        // lands on that day.
        r = kind == TExactKind::ekTime ? TExactDateTime{timeMicros(v.toTime()), TExactDateTime::NoZone}
                                       : ExactFromDateTime(FromQTime(v.toTime()), kind);
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Numbers are taken as TDateTime day counts. A NaN has no place on that scale and is
        // refused before the conversion.
        if (std::isnan(v.toDouble()))
            return false;
        return TryExactFromDateTime(v.toDouble(), kind, r);
    default: {
        const QString text = v.toString();
        // The exact reading comes first, so text it accepts does not go through a double. Only
        // text it refuses is tried in the settings' formats.
        if (TryStrToExact(text, kind, r))
            return true;
        double d = 0;
        if (!TryTextToDateTime(text, d))
            return false;
        return TryExactFromDateTime(d, kind, r);
    }
    }
}

namespace {

[[noreturn]] void BadValue(TFieldType type, const QVariant& v) {
    // Both texts go into a single arg call, so a "%2" inside the offending value is not taken for
    // a placeholder. As the function never returns, callers carry on after a failed check without
    // a fallback.
    throw EConvertError(
        QStringLiteral("'%1' is not a valid %2 value").arg(v.toString(), FieldTypeName(type)));
}

qlonglong ToInteger(TFieldType type, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        double d = v.toDouble();
        // The limits lie just inside the 64-bit range of about 9.22e18, so llround cannot
        // overflow. It rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            BadValue(type, v);
        return qlonglong(std::llround(d));
    }
    default: {
        bool ok = false;
        // The whole text must be a base-10 integer: " 42 " passes after trimming, while "42.0" and
        // empty text raise the error.
        qlonglong r = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            BadValue(type, v);
        return r;
    }
    }
}

} // namespace

QVariant PublicToRaw(TFieldType type, const QVariant& value) {
    // A null string or byte array is not treated as NULL but goes on as an empty value. A text
    // field then stores empty text, and an integer field raises the error.
    if (value.isNull() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return QVariant();
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
        // QVariant's own toBool takes nearly every text as true, "f" among them, so text is
        // matched against the accepted spellings and anything else raises.
        if (value.typeId() == QMetaType::QString) {
            QString s = value.toString().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ||
                s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0") ||
                s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
                return false;
            BadValue(type, value);
        }
        return value.toBool();
    case TStorageKind::skInt32: {
        qlonglong v = ToInteger(type, value);
        // Checked on the 64-bit value before it is narrowed: 2147483648 raises instead of wrapping
        // to a negative int.
        if (v < INT32_MIN || v > INT32_MAX)
            BadValue(type, value);
        return int(v);
    }
    case TStorageKind::skInt64:
        return ToInteger(type, value);
    case TStorageKind::skFloat: {
        // Text goes through TryTextToFloat so that the settings' decimal separator is understood.
        // QVariant's conversion knows the point only.
        if (value.typeId() == QMetaType::QString) {
            double d = 0;
            if (!TryTextToFloat(value.toString(), d))
                BadValue(type, value);
            return d;
        }
        bool ok = false;
        double d = value.toDouble(&ok);
        if (!ok)
            BadValue(type, value);
        return d;
    }
    case TStorageKind::skDateTime: {
        TExactDateTime exact;
        if (!TryToExact(type, value, exact))
            BadValue(type, value);
        return QVariant::fromValue(exact);
    }
    case TStorageKind::skVariant:
        // A variant cell ends up as qlonglong, double, QByteArray or QString, the classes
        // VariantRank sorts by. An unsigned 64-bit value is not among the integer cases and
        // becomes text, which keeps numbers above the signed range intact.
        switch (value.typeId()) {
        case QMetaType::Bool:
            return qlonglong(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
            return value.toLongLong();
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QByteArray:
            return value.toByteArray();
        default:
            if (value.typeId() == qMetaTypeId<TExactDateTime>())
                return ExactToIso(value.value<TExactDateTime>(), TExactKind::ekDateTime);
            if (value.typeId() == QMetaType::QDateTime)
                return value.toDateTime().toString(Qt::ISODateWithMs);
            return value.toString();
        }
    case TStorageKind::skText:
        if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd) {
            // Seventeen significant digits tell any two doubles apart, so 0.1 is stored as
            // 0.10000000000000001. Large and small values come out with an exponent, which
            // TryNormaliseDecimal then spells out.
            QString text = value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                               : NumberTextToPointForm(value.toString());
            QString normal;
            if (!TryNormaliseDecimal(text, normal))
                BadValue(type, value);
            return normal;
        }
        if (value.typeId() == QMetaType::QByteArray)
            return Utf8ToText(value.toByteArray());
        if (value.typeId() == QMetaType::Double)
            return FloatToText(value.toDouble());
        if (StorageKindOf(type) == TStorageKind::skText && (value.typeId() == QMetaType::QDateTime))
            return DateTimeToText(TFieldType::ftDateTime, FromQDateTime(value.toDateTime()));
        if (value.typeId() == qMetaTypeId<TExactDateTime>())
            return ExactToIso(value.value<TExactDateTime>(), TExactKind::ekDateTime);
        return value.toString();
    case TStorageKind::skBytes:
        // Text is stored as its UTF-8 bytes, which RawToText decodes again with Utf8ToText.
        if (value.typeId() == QMetaType::QString)
            return value.toString().toUtf8();
        return value.toByteArray();
    }
    return QVariant();
}

QString RawToText(TFieldType type, const QVariant& raw) {
    if (raw.isNull())
        return QString();
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
        return raw.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TStorageKind::skInt32:
    case TStorageKind::skInt64:
        return QString::number(raw.toLongLong());
    case TStorageKind::skFloat:
        return FloatToText(raw.toDouble());
    case TStorageKind::skDateTime:
        return ExactToStr(raw.value<TExactDateTime>(), ExactKindOf(type));
    case TStorageKind::skText:
        // Decimals are stored with a point and get the settings' separator only here. Ordinary
        // text must not have its points replaced.
        if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)
            return DecimalToText(raw.toString());
        return raw.toString();
    case TStorageKind::skBytes:
        return Utf8ToText(raw.toByteArray());
    case TStorageKind::skVariant:
        return VariantText(raw);
    }
    return QString();
}

QString VariantText(const QVariant& raw) {
    switch (raw.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(raw.toLongLong());
    case QMetaType::Double: {
        const double d = raw.toDouble();
        if (!std::isfinite(d))
            return FloatToText(d);
        // As the database shows a real: its shortest round-trip digits, with the settings' separator.
        QString t = QString::number(d, 'g', QLocale::FloatingPointShortest);
        if (FormatSettings().DecimalSeparator != QLatin1Char('.'))
            t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        return t;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = raw.toByteArray();
        // Stateless makes a sequence cut off at the end of the bytes an error, where a decoder
        // with state would wait for more input.
        QStringDecoder dec(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInvalidToNull);
        // Decode is lazy: the work happens in this assignment to a QString, so hasError means
        // something only after it.
        QString t = dec.decode(b);
        bool clean = !dec.hasError();
        // Control characters other than tab, line feed and carriage return mark the bytes as
        // binary even when they are valid UTF-8: the bytes 00 41 show as X'0041'.
        for (QChar c : t)
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                clean = false;
        if (clean)
            return t;
        return QStringLiteral("X'") + QString::fromLatin1(b.toHex().toUpper()) + QLatin1Char('\'');
    }
    default:
        return raw.toString();
    }
}

namespace {

// Sign, integer digits without leading zeros, fraction digits without trailing zeros.
struct TDecimalParts {
    int special = 0; // 0 number, -1 -Infinity, 1 Infinity, 2 NaN
    bool negative = false;
    // Views into the text given to SplitDecimal, which has to outlive this struct.
    std::string_view intDigits, fracDigits;
};

// Expects normalised text and does not validate it: the special names must be spelt exactly, and
// characters after the number are ignored. "-12.50" gives negative, "12" and "5", and "0.5" gives
// empty integer digits and "5".
TDecimalParts SplitDecimal(std::string_view s) {
    TDecimalParts p;
    if (s == "NaN") {
        p.special = 2;
        return p;
    }
    if (s == "Infinity") {
        p.special = 1;
        return p;
    }
    if (s == "-Infinity") {
        p.special = -1;
        return p;
    }
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        p.negative = s[i++] == '-';
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    size_t intEnd = i;
    while (start < intEnd && s[start] == '0')
        ++start;
    p.intDigits = s.substr(start, intEnd - start);
    if (i < s.size() && s[i] == '.') {
        size_t f = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        size_t fe = i;
        while (fe > f && s[fe - 1] == '0')
            --fe;
        p.fracDigits = s.substr(f, fe - f);
    }
    if (p.intDigits.empty() && p.fracDigits.empty())
        p.negative = false; // -0 is 0
    return p;
}

int CompareMagnitude(const TDecimalParts& a, const TDecimalParts& b) {
    // Without leading zeros the longer integer part is the larger one, so "100" beats "99" before
    // any digit is compared.
    if (a.intDigits.size() != b.intDigits.size())
        return a.intDigits.size() < b.intDigits.size() ? -1 : 1;
    if (int c = a.intDigits.compare(b.intDigits))
        return c < 0 ? -1 : 1;
    // Fraction digits compare as text because they line up at the point: "5" is above "49", and a
    // prefix such as "5" is below "51". With trailing zeros gone, equal fractions are equal
    // strings.
    if (int c = a.fracDigits.compare(b.fracDigits))
        return c < 0 ? -1 : 1;
    return 0;
}

} // namespace

int CompareDecimal(std::string_view a, std::string_view b) {
    const TDecimalParts pa = SplitDecimal(a), pb = SplitDecimal(b);
    // The codes -1, 0, 1 and 2 already stand in sort order, so comparing them places -Infinity,
    // numbers, Infinity and NaN.
    if (pa.special || pb.special)
        return pa.special == pb.special                                                  ? 0
               : (pa.special == 0 ? 0 : pa.special) < (pb.special == 0 ? 0 : pb.special) ? -1
                                                                                         : 1;
    if (pa.negative != pb.negative)
        return pa.negative ? -1 : 1;
    // For two negative numbers the order of magnitudes turns round: -2 against -1 gives 1 here and
    // -1 as the result.
    const int m = CompareMagnitude(pa, pb);
    return pa.negative ? -m : m;
}

namespace {

// Most reals a database hands over are short decimals (prices, quantities, measures): their digits
// are one integer of ten-thousandths, taken when it reads back as the very same double. Below 1e9
// a step of 1e-4 is wider than two units in the last place, so only the nearest integer can read
// back, and its trailing zeros dropped give the shortest digits. Anything else takes the general way.
char* ShortRealToDecimal(double value, char* o) {
    const double a = std::fabs(value);
    // Written as a negated "less than" so that NaN is turned away along with large values and the
    // infinities. Zero is left to the general way, which also drops the sign of -0.
    if (!(a < 1e9) || value == 0)
        return nullptr;
    // Adding a half makes the cast round to nearest. For 12.5 m is 125000 and reads back as 12.5,
    // while 0.00001 gives m = 0, fails the test below and takes the general way.
    const auto m = static_cast<uint64_t>(a * 10000 + 0.5);
    if (double(m) / 10000 != a)
        return nullptr;
    // Divisions by constants only: a division by a variable costs more than the rest together.
    uint32_t frac = uint32_t(m % 10000);
    // K counts the fraction digits still to be written: 5000 shrinks to 5 with k = 1, and 500
    // shrinks to 5 with k = 2.
    int k = 4;
    while (k > 0 && frac % 10 == 0) {
        frac /= 10;
        --k;
    }
    if (value < 0)
        *o++ = '-';
    o = std::to_chars(o, o + 24, m / 10000).ptr;
    if (k > 0) {
        *o++ = '.';
        // Filled from the right over exactly k places, so leading zeros of the fraction survive: 5
        // with k = 2 is written as "05", as in 0.05.
        for (int d = k - 1; d >= 0; --d) {
            o[d] = char('0' + frac % 10);
            frac /= 10;
        }
        o += k;
    }
    return o;
}

} // namespace

// Writes no terminating zero, so the text ends at the returned pointer. The quick way writes
// nothing when it declines, so the general way starts again at out.
char* RealToDecimal(double value, char* out) {
    if (char* end = ShortRealToDecimal(value, out))
        return end;
    if (!std::isfinite(value))
        return nullptr;
    char sci[40];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double, at most 17 of them.
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (r.ec != std::errc())
        return nullptr;
    const char* q = sci;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    char digits[24];
    int n = 0;
    // Gathers the digits without the point and stops at the "e": 1.25e-07 leaves "125" here and -7
    // for exp.
    for (; q < r.ptr && *q != 'e' && n < 20; ++q)
        if (*q != '.')
            digits[n++] = *q;
    int exp = 0;
    // From_chars does not accept a leading plus, so it is stepped over. A minus is left for it to
    // read.
    std::from_chars(q + 1 + (q[1] == '+'), r.ptr, exp);
    char* o = out;
    // Tested before the sign is written, so negative zero comes out as "0".
    if (n == 1 && digits[0] == '0') {
        *o++ = '0';
        return o;
    }
    // Plain notation: at most ~330 characters for the smallest and largest doubles.
    if (negative)
        *o++ = '-';
    if (exp < 0) {
        *o++ = '0';
        *o++ = '.';
        // Fills the places between the point and the first digit: for 1.25e-7 six zeros are
        // written, giving 0.000000125.
        for (int k = -1; k > exp; --k)
            *o++ = '0';
        std::memcpy(o, digits, size_t(n));
        o += n;
    } else if (exp + 1 >= n) {
        std::memcpy(o, digits, size_t(n));
        o += n;
        // All digits lie before the point and zeros fill the rest: 1.5e20 writes "15" and then 19
        // zeros.
        for (int k = n; k <= exp; ++k)
            *o++ = '0';
    } else {
        // The point falls inside the digits: 1234567890.125 has exp 9, so ten digits go before it
        // and three after.
        std::memcpy(o, digits, size_t(exp + 1));
        o += exp + 1;
        *o++ = '.';
        std::memcpy(o, digits + exp + 1, size_t(n - exp - 1));
        o += n - exp - 1;
    }
    return o;
}

bool RealToDecimal(double value, std::string& out) {
    char buf[RealToDecimalMaxChars];
    const char* end = RealToDecimal(value, buf);
    if (!end) {
        out.clear();
        return false;
    }
    out.assign(buf, size_t(end - buf));
    return true;
}

bool TryExactInteger(std::string_view text, int64_t& value) {
    // Only the spelling an integer prints as is accepted, so that storing the number loses nothing
    // of the text. "007", "-01" and "-0" are refused, and "0" passes because it is a single
    // character.
    if (text.empty() || (text.size() > 1 && text[0] == '0') ||
        (text.size() > 2 && text[0] == '-' && text[1] == '0') || text == "-0")
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "42.0" stops at the point and fails, and a number beyond 64
    // bits fails through ec. Read value only when the result is true, as a partial match has
    // already written it.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool TryExactReal(std::string_view text, double& value) {
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    std::string back;
    // The text has to be exactly what the double prints as. "1.50" comes back as "1.5" and is
    // refused, and so are "1e5" and the special values.
    if (!RealToDecimal(d, back) || back != text)
        return false;
    value = d;
    return true;
}

namespace {

int VariantRank(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return 0;
    case QMetaType::QByteArray:
        return 2;
    default:
        return 1;
    }
}

int CompareDoubles(double a, double b) {
    // NaN equals only NaN and sorts after every number.
    const bool na = std::isnan(a), nb = std::isnan(b);
    // Plain < and > would make NaN equal to every number, which breaks the consistent order that
    // sorting needs.
    if (na || nb)
        return na == nb ? 0 : na ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareNumbers(const QVariant& a, const QVariant& b) {
    const bool ia = a.typeId() != QMetaType::Double, ib = b.typeId() != QMetaType::Double;
    // Two integers are compared as integers, because doubles cannot tell 9007199254740992 from
    // 9007199254740993.
    if (ia && ib) {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (!ia && !ib)
        return CompareDoubles(a.toDouble(), b.toDouble());
    // An integer against a real: exactly, as the engine compares them.
    const qlonglong i = ia ? a.toLongLong() : b.toLongLong();
    const double d = ia ? b.toDouble() : a.toDouble();
    // Holds the order of the integer against the real. The last line turns it round when the real
    // was the first argument.
    int c;
    if (std::isnan(d))
        c = -1;
    else if (d >= 9223372036854775808.0)
        c = -1;
    else if (d < -9223372036854775808.0)
        c = 1;
    else {
        // The range tests above make this cast valid, as the real now lies within 64 bits. When
        // the whole parts are equal the fraction decides: 2 is below 2.5, and -2 is above -2.5.
        const double t = std::trunc(d);
        const qlonglong di = qlonglong(t);
        c = i < di ? -1 : i > di ? 1 : (d > t ? -1 : d < t ? 1 : 0);
    }
    return ia ? c : -c;
}

} // namespace

// Both values must be non-NULL and in the raw form of the type, as nothing is checked here. The
// result is negative, zero or positive, and not necessarily -1 or 1.
int CompareRaw(TFieldType type, const QVariant& a, const QVariant& b) {
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
        return int(a.toBool()) - int(b.toBool());
    case TStorageKind::skInt32:
    case TStorageKind::skInt64: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case TStorageKind::skFloat:
        return CompareDoubles(a.toDouble(), b.toDouble());
    case TStorageKind::skDateTime:
        return CompareExact(a.value<TExactDateTime>(), b.value<TExactDateTime>());
    case TStorageKind::skText:
        if (IsDecimalFieldType(type)) {
            // Normal decimals are plain ASCII, so Latin-1 loses nothing. The byte arrays need
            // names because the views passed on point into them.
            const QByteArray x = a.toString().toLatin1(), y = b.toString().toLatin1();
            return CompareDecimal(std::string_view(x.constData(), size_t(x.size())),
                                  std::string_view(y.constData(), size_t(y.size())));
        }
        // A case-sensitive comparison without locale rules, so the order does not depend on the
        // user's language.
        return a.toString().compare(b.toString());
    case TStorageKind::skBytes: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    case TStorageKind::skVariant: {
        // Class comes before content: every number sorts before every text, so 10 stands before
        // "1".
        const int ra = VariantRank(a), rb = VariantRank(b);
        if (ra != rb)
            return ra < rb ? -1 : 1;
        if (ra == 0)
            return CompareNumbers(a, b);
        if (ra == 1)
            return a.toString().compare(b.toString());
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    }
    return 0;
}

bool SameRaw(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // Must come before the final comparison, since QVariant's == converts between numeric types
    // and would call the integer 2 equal to 2.0.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // Compared bit by bit, so 0.0 and -0.0 count as different stored values. NaNs are matched
        // first because their bits may differ.
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

} // namespace DataConvert
