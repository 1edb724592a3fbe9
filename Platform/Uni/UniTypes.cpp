/*
 * Converts and compares the data layer's cell values, and spells its data types and isolation
 * levels as their enumerator names. A TUniValue is read through its Kind: SetUtf8 fills one as a
 * copy or a view, and ToText and operator== then pick the member that Kind selects. Dates held as
 * exact microseconds are re-cut into a date, a time or both by UniExactOf, whose target kind can
 * come from UniExactKindOf. UniFloatToDecimalText works apart from TUniValue, writing into a
 * buffer the caller supplies.
 */
#include "Platform/Uni/UniTypes.h"

#include "Platform/Data/Utf8Text.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstring>

// The switch has no default, so compilers that check enum switches can warn when a new type lacks
// a name; the return after it covers a number cast to the enum that matches no member.
const char* UniDataTypeName(TUniDataType t) {
    switch (t) {
    case TUniDataType::dtUnknown:
        return "dtUnknown";
    case TUniDataType::dtBoolean:
        return "dtBoolean";
    case TUniDataType::dtSmallInt:
        return "dtSmallInt";
    case TUniDataType::dtInteger:
        return "dtInteger";
    case TUniDataType::dtLargeInt:
        return "dtLargeInt";
    case TUniDataType::dtFloat:
        return "dtFloat";
    case TUniDataType::dtNumeric:
        return "dtNumeric";
    case TUniDataType::dtString:
        return "dtString";
    case TUniDataType::dtFixedChar:
        return "dtFixedChar";
    case TUniDataType::dtMemo:
        return "dtMemo";
    case TUniDataType::dtBlob:
        return "dtBlob";
    case TUniDataType::dtDate:
        return "dtDate";
    case TUniDataType::dtTime:
        return "dtTime";
    case TUniDataType::dtDateTime:
        return "dtDateTime";
    case TUniDataType::dtGuid:
        return "dtGuid";
    }
    return "dtUnknown";
}

// Only Kind and the members of the chosen form are written, so what an earlier use left in the
// others stays there and must not be read without checking Kind.
void TUniValue::SetUtf8(const char* data, int length, bool asView) {
    if (asView) {
        Kind = vkUtf8View;
        // Only the pointer is kept, so the bytes must outlive each use of this value.
        View = data;
        ViewLength = length;
        return;
    }
    Kind = vkText;
    Text = Utf8ToText(data, length);
}

// Null gives a null QString, which compares equal to empty text, so a caller that must tell them
// apart has to check IsNull first.
QString TUniValue::ToText() const {
    switch (Kind) {
    case vkNull:
        return QString();
    case vkBool:
        return Bool ? QStringLiteral("true") : QStringLiteral("false");
    case vkInt:
        return QString::number(Int);
    case vkFloat:
        return QString::number(Float, 'g', QLocale::FloatingPointShortest);
    case vkText:
        return Text;
    case vkBytes:
        // Lower-case hex after a literal \x: the bytes 01 FF become \x01ff.
        return QStringLiteral("\\x") + QString::fromLatin1(Bytes.toHex());
    case vkDateTime:
        return ExactToIso(DateTime, DateKind);
    case vkUtf8View:
        return Utf8ToText(View, ViewLength);
    }
    return QString();
}

// Values of different kinds are never equal, even when they read alike: integer 1 differs from
// float 1.0, and a UTF-8 view differs from a vkText with the same characters. ServerType and
// Decimal take no part.
bool TUniValue::operator==(const TUniValue& o) const {
    if (Kind != o.Kind)
        return false;
    switch (Kind) {
    case vkNull:
        return true;
    case vkBool:
        return Bool == o.Bool;
    case vkInt:
        return Int == o.Int;
    case vkFloat:
        // NaN is unequal to itself in C++; the extra test makes two NaN cells count as the same
        // value.
        return Float == o.Float || (std::isnan(Float) && std::isnan(o.Float));
    case vkDateTime:
        return DateKind == o.DateKind && DateTime == o.DateTime;
    case vkText:
        return Text == o.Text;
    case vkBytes:
        return Bytes == o.Bytes;
    case vkUtf8View:
        return QByteArrayView(View, ViewLength) == QByteArrayView(o.View, o.ViewLength);
    }
    return false;
}

QString IsolationLevelName(TCRIsolationLevel level) {
    switch (level) {
    case TCRIsolationLevel::ilReadCommitted:
        return QStringLiteral("ilReadCommitted");
    case TCRIsolationLevel::ilReadUnCommitted:
        return QStringLiteral("ilReadUnCommitted");
    case TCRIsolationLevel::ilRepeatableRead:
        return QStringLiteral("ilRepeatableRead");
    case TCRIsolationLevel::ilIsolated:
        return QStringLiteral("ilIsolated");
    case TCRIsolationLevel::ilSnapshot:
        return QStringLiteral("ilSnapshot");
    case TCRIsolationLevel::ilCustom:
        return QStringLiteral("ilCustom");
    }
    return QString();
}

// Tries each ordinal through IsolationLevelName, so the two directions cannot disagree. This needs
// ilCustom to stay the last member and the ordinals to have no gaps. On failure level is left
// untouched.
bool IsolationLevelFromName(const QString& name, TCRIsolationLevel& level) {
    for (int i = 0; i <= int(TCRIsolationLevel::ilCustom); ++i)
        if (IsolationLevelName(TCRIsolationLevel(i)) == name) {
            level = TCRIsolationLevel(i);
            return true;
        }
    return false;
}

// Writes no terminating zero, so the caller must use the returned length. For example, -12.5 gives
// digits 125 with exponent 1, and the point goes in before the third digit.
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
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(q + 1 + (q[1] == '+'), r.ptr, exp);
    // The general text form takes the shorter of plain and exponent spelling, plain on a tie;
    // only the plain one survives normalisation digit for digit, so the other goes the long way.
    const int expDigits = std::abs(exp) >= 100 ? 3 : 2;
    // Both lengths leave out the sign, which is the same in either form. For 0.000123 (digits 123,
    // exponent -4) both are 8, so it is written plainly; 0.0000123 needs 9 against 8 and returns
    // 0. The check also keeps the output well inside the caller's 32 characters.
    const int sciLength = n + (n > 1) + 2 + expDigits;
    const int plainLength = exp >= 0 ? std::max(n, exp + 1) + (n > exp + 1) : 1 - exp + n;
    if (plainLength > sciLength)
        return 0;
    char* o = out;
    // Negative zero is written as "0".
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
        // Runs past the digits to pad whole numbers with zeros: 1e4 has one digit and becomes
        // 10000.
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
    case TUniDataType::dtDate:
        return TExactKind::ekDate;
    case TUniDataType::dtTime:
        return TExactKind::ekTime;
    case TUniDataType::dtDateTime:
        return TExactKind::ekDateTime;
    default:
        return otherwise;
    }
}

// Reads DateKind and DateTime without checking Kind, so v must be a vkDateTime value. Infinity is
// returned as it is, since it has no day or time to split off.
TExactDateTime UniExactOf(const TUniValue& v, TExactKind kind) {
    if (v.DateKind == kind || v.DateTime.IsInfinite())
        return v.DateTime;
    if (v.DateKind == TExactKind::ekTime) // a time on the zero day, as TDateTime has it
        return ExactFromDateTime(ExactToDateTime(v.DateTime, TExactKind::ekTime), kind);
    // Division truncates toward zero, so a moment before day zero needs one day less: -1
    // microsecond belongs to day -1, which leaves the time below as the last microsecond of that
    // day rather than a negative one.
    const qint64 day = v.DateTime.Micros / MicrosPerDay - (v.DateTime.Micros % MicrosPerDay < 0 ? 1 : 0);
    if (kind == TExactKind::ekDate)
        return TExactDateTime{day * MicrosPerDay, TExactDateTime::NoZone};
    if (kind == TExactKind::ekTime)
        return TExactDateTime{v.DateTime.Micros - day * MicrosPerDay, v.DateTime.Zone};
    return v.DateTime; // a date as a date-time: its midnight
}
