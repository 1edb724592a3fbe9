#include "Platform/Data/DataConvert.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Format.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/Utf8Text.h"

#include <QRegularExpression>
#include <cmath>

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
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})[/\-.](\d{1,2})[/\-.](\d{1,2}))?(?:(?:\s+|T|^)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    auto m = re.match(text);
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
        int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
        QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        if (!t.isValid())
            return false;
        result = result >= 0 ? result + FromQTime(t) : result - FromQTime(t);
    }
    value = result;
    return true;
}

} // namespace

bool TryTextToDateTime(const QString& text, TDateTime& value) {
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
    if (d.isNull() || d == u'.' || d.isLetterOrNumber() || d == u'+' || d == u'-' || d.isSpace())
        return QChar();
    return d;
}

} // namespace

QString NumberTextToPointForm(const QString& text) {
    const QChar d = OtherDecimalSeparator();
    if (d.isNull() || text.count(d) != 1 || text.contains(u'.'))
        return text;
    QString s = text;
    s.replace(d, u'.');
    return s;
}

bool TryTypedNumberToPointForm(const QString& text, QString& pointForm) {
    const QChar d = OtherDecimalSeparator();
    if (!d.isNull() && text.contains(u'.') &&
        (text.contains(d) || FormatSettings().ThousandSeparator == u'.'))
        return false;
    pointForm = NumberTextToPointForm(text);
    return true;
}

QString DecimalToText(const QString& normal) {
    const QChar d = OtherDecimalSeparator();
    if (d.isNull())
        return normal;
    QString s = normal;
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

bool IsAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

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
    if (i != n || (intEnd == intStart && fracEnd == fracStart))
        return false;
    while (intEnd - intStart > 1 && p[intStart] == u'0')
        ++intStart;
    normal.clear();
    normal.reserve(n + 1);
    if (negative)
        normal += u'-';
    if (intEnd == intStart)
        normal += u'0';
    else
        normal.append(p + intStart, intEnd - intStart);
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
    if (TryNormalisePlainDecimal(text, normal))
        return true;
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*$)"));
    auto m = re.match(text);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    if (m.capturedLength(4) > 0) {
        // Exponent forms come from floats: keep their value, not their spelling.
        double v = text.trimmed().toDouble();
        normal = QString::number(v, 'f', 15);
        while (normal.contains(QLatin1Char('.')) &&
               (normal.endsWith(QLatin1Char('0')) || normal.endsWith(QLatin1Char('.'))))
            normal.chop(1);
        return true;
    }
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
    if (raw.isNull())
        return QVariant();
    switch (type) {
    case TFieldType::ftDate:
        return ToQDateTime(raw.toDouble()).date();
    case TFieldType::ftTime:
        return ToQDateTime(raw.toDouble()).time();
    default:
        if (StorageKindOf(type) == TStorageKind::skDateTime)
            return ToQDateTime(raw.toDouble());
        return raw;
    }
}

namespace {

[[noreturn]] void BadValue(TFieldType type, const QVariant& v) {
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
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            BadValue(type, v);
        return qlonglong(std::llround(d));
    }
    default: {
        bool ok = false;
        qlonglong r = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            BadValue(type, v);
        return r;
    }
    }
}

double ToDateTime(TFieldType type, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return FromQDateTime(v.toDateTime());
    case QMetaType::QDate:
        return FromQDate(v.toDate());
    case QMetaType::QTime:
        return FromQTime(v.toTime());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toDouble();
    default: {
        double d = 0;
        if (!TryTextToDateTime(v.toString(), d))
            BadValue(type, v);
        return d;
    }
    }
}

} // namespace

QVariant PublicToRaw(TFieldType type, const QVariant& value) {
    if (value.isNull() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return QVariant();
    switch (StorageKindOf(type)) {
    case TStorageKind::skBoolean:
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
        if (v < INT32_MIN || v > INT32_MAX)
            BadValue(type, value);
        return int(v);
    }
    case TStorageKind::skInt64:
        return ToInteger(type, value);
    case TStorageKind::skFloat: {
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
    case TStorageKind::skDateTime:
        return ToDateTime(type, value);
    case TStorageKind::skText:
        if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd) {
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
        return value.toString();
    case TStorageKind::skBytes:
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
        return DateTimeToText(type, raw.toDouble());
    case TStorageKind::skText:
        if (type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd)
            return DecimalToText(raw.toString());
        return raw.toString();
    case TStorageKind::skBytes:
        return Utf8ToText(raw.toByteArray());
    }
    return QString();
}

} // namespace DataConvert
