// Type mapping, value reading and parameter binding of the MySQL driver.
#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/Drivers/MySql/MySqlInternal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mariadb_ctype.h>

namespace mydriver {

namespace {

// The length is passed along, so the bytes need no terminator. A null pointer gives a null
// QString, which lets MapField pass on names the server left out.
QString FieldText(const char* p, unsigned int len) {
    return p ? Utf8ToText(QByteArrayView(p, qsizetype(len))) : QString();
}

// Gives the widest character of the character set in bytes, for example 4 for utf8mb4. An unknown
// set counts as 1, so the result is at least 1 and MapField can divide by it.
int CharMaxLen(unsigned int charsetnr) {
    const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(charsetnr);
    return cs && cs->char_maxlen > 0 ? int(cs->char_maxlen) : 1;
}

// Decimal text of an unsigned value, without a sign.
void SetUnsignedText(TUniValue& v, unsigned long long u) {
    // The largest 64-bit value has 20 digits, so 24 bytes hold any result. std::to_chars writes no
    // terminator, which is why the length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, u);
    v.Kind = TUniValue::vkText;
    v.Text = QString::fromLatin1(buf, int(r.ptr - buf));
    // The Decimal mark makes MakeBinds send this text back as a decimal instead of a string.
    v.Decimal = true;
}

// BIT values come as raw bytes, highest first, not as digits: the bytes 01 02 give 1 * 256 + 2 =
// 258. Eight bytes fill the accumulator, which matches the widest BIT; an empty value reads as 0.
void SetBitsValue(TUniValue& v, const char* p, unsigned long len, bool asBool) {
    unsigned long long u = 0;
    for (unsigned long i = 0; i < len; ++i)
        u = (u << 8) | static_cast<unsigned char>(p[i]);
    if (asBool && u <= 1) {
        v.Kind = TUniValue::vkBool;
        v.Bool = u == 1;
    } else if (u <= static_cast<unsigned long long>(INT64_MAX)) {
        // The bound keeps the cast below from turning negative: 9223372036854775807 is still an
        // integer, while 9223372036854775808 becomes exact text.
        v.Kind = TUniValue::vkInt;
        v.Int = int64_t(u);
    } else {
        SetUnsignedText(v, u);
    }
}

// Takes plain ASCII, as the date and time formatting here produces. It leaves Decimal alone, so
// the caller must have cleared it.
void SetText(TUniValue& v, const QByteArray& text) {
    v.Kind = TUniValue::vkText;
    v.Text = QString::fromLatin1(text);
}

} // namespace

// Describes one result column in c and returns how its cells are to be decoded. The two answers
// are separate: DataType and TypeName tell the outside what the column is, while the read kind
// picks the branch in ReadTextCell or ReadTimeCell. Every type code gets an answer, with text or
// bytes as the fallback.
TMyReadKind MapField(const MYSQL_FIELD& f, TUniColumnInfo& c) {
    c.Name = FieldText(f.name, f.name_length);
    c.TypeCode = int(f.type);
    // Types without a length or digits leave these at 0, so they are reset for a c that was filled
    // before.
    c.Size = c.Precision = c.Scale = 0;
    c.Nullable = !(f.flags & NOT_NULL_FLAG);
    c.IsKey = (f.flags & PRI_KEY_FLAG) != 0;
    c.BaseSchema.clear();
    c.BaseTable.clear();
    c.BaseColumn.clear();
    // A computed column such as an expression has no original table. Its base names then stay
    // empty, as cleared above.
    if (f.org_table && f.org_table_length > 0) {
        c.BaseSchema = FieldText(f.db, f.db_length);
        c.BaseTable = FieldText(f.org_table, f.org_table_length);
        c.BaseColumn = FieldText(f.org_name, f.org_name_length);
    }
    const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const bool binary = f.charsetnr == 63;
    // The server gives the length in bytes: VARCHAR(50) in utf8mb4 reports 200, and 200 / 4 = 50
    // characters.
    const int chars = int(f.length / unsigned(CharMaxLen(f.charsetnr)));
    auto set = [&](TUniDataType t, const char* name) {
        c.DataType = t;
        c.TypeName = QString::fromLatin1(name);
    };
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        if (f.length == 1) { // BOOLEAN is TINYINT(1)
            set(TUniDataType::dtBoolean, "tinyint(1)");
            return TMyReadKind::rkBool;
        }
        set(TUniDataType::dtSmallInt, isUnsigned ? "tinyint unsigned" : "tinyint");
        c.Precision = 8;
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_SHORT:
        // Unsigned values reach 65535, past a signed 16-bit integer, so the column is declared one
        // type wider. Precision counts bits for the integer types.
        if (isUnsigned) {
            set(TUniDataType::dtInteger, "smallint unsigned");
            c.Precision = 32;
        } else {
            set(TUniDataType::dtSmallInt, "smallint");
            c.Precision = 16;
        }
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_INT24:
        set(TUniDataType::dtInteger, isUnsigned ? "mediumint unsigned" : "mediumint");
        c.Precision = 32;
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_LONG:
        // As with SMALLINT, the unsigned range (up to 4294967295) needs the next wider signed
        // type.
        if (isUnsigned) {
            set(TUniDataType::dtLargeInt, "int unsigned");
            c.Precision = 64;
        } else {
            set(TUniDataType::dtInteger, "int");
            c.Precision = 32;
        }
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_LONGLONG:
        if (isUnsigned) { // up to 18446744073709551615: exact text, as int64 cannot hold it
            set(TUniDataType::dtNumeric, "bigint unsigned");
            // Decimal digits here, not bits, because the column is declared numeric:
            // 18446744073709551615 has 20 of them.
            c.Precision = 20;
            return TMyReadKind::rkUnsigned;
        }
        set(TUniDataType::dtLargeInt, "bigint");
        c.Precision = 64;
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_YEAR:
        set(TUniDataType::dtSmallInt, "year");
        c.Precision = 16;
        return TMyReadKind::rkInt;
    case MYSQL_TYPE_FLOAT:
        set(TUniDataType::dtFloat, "float");
        c.Precision = 24;
        return TMyReadKind::rkFloat;
    case MYSQL_TYPE_DOUBLE:
        set(TUniDataType::dtFloat, "double");
        c.Precision = 53;
        return TMyReadKind::rkDouble;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        set(TUniDataType::dtNumeric, "decimal");
        c.Scale = int(f.decimals);
        // The reported length includes the decimal point and, for signed columns, the sign.
        // DECIMAL(10,2) reports 12, so 12 - 1 - 1 = 10; its unsigned form reports 11, so 11 - 1 -
        // 0 = 10.
        c.Precision = int(f.length) - (f.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        if (c.Precision < 0)
            c.Precision = 0;
        return TMyReadKind::rkDecimal;
    case MYSQL_TYPE_BIT:
        if (f.length == 1) {
            set(TUniDataType::dtBoolean, "bit(1)");
            return TMyReadKind::rkBitBool;
        }
        // The length of a BIT column is in bits. Up to 63 bits fit a non-negative int64, and
        // SetBitsValue applies the same limit to each value.
        if (f.length < 64) {
            set(TUniDataType::dtLargeInt, "bit");
            c.Precision = 64;
        } else { // BIT(64) can exceed int64: exact text
            set(TUniDataType::dtNumeric, "bit");
            c.Precision = 20;
        }
        return TMyReadKind::rkBits;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        set(TUniDataType::dtDate, "date");
        return TMyReadKind::rkDate;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        set(TUniDataType::dtTime, "time");
        return TMyReadKind::rkTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
        set(TUniDataType::dtDateTime, "datetime");
        return TMyReadKind::rkDateTime;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        set(TUniDataType::dtDateTime, "timestamp");
        return TMyReadKind::rkDateTime;
    case MYSQL_TYPE_JSON:
        set(TUniDataType::dtMemo, "json");
        return TMyReadKind::rkText;
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        set(TUniDataType::dtString, f.type == MYSQL_TYPE_ENUM ? "enum" : "set");
        c.Size = chars;
        return TMyReadKind::rkText;
    case MYSQL_TYPE_STRING:
        if (binary) {
            set(TUniDataType::dtBlob, "binary");
            return TMyReadKind::rkBytes;
        }
        // ENUM and SET columns arrive under the CHAR type code and are known only by their flags,
        // so this test has to come before the plain char case.
        if (f.flags & (ENUM_FLAG | SET_FLAG)) {
            set(TUniDataType::dtString, (f.flags & ENUM_FLAG) ? "enum" : "set");
            c.Size = chars;
            return TMyReadKind::rkText;
        }
        set(TUniDataType::dtFixedChar, "char");
        c.Size = chars;
        return TMyReadKind::rkText;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        if (binary) {
            set(TUniDataType::dtBlob, "varbinary");
            return TMyReadKind::rkBytes;
        }
        set(TUniDataType::dtString, "varchar");
        c.Size = chars;
        return TMyReadKind::rkText;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        // TEXT and BLOB share the type code; the binary character set (63) tells them apart.
        if (binary) {
            set(TUniDataType::dtBlob, "blob");
            return TMyReadKind::rkBytes;
        }
        set(TUniDataType::dtMemo, "text");
        return TMyReadKind::rkText;
    case MYSQL_TYPE_GEOMETRY:
        set(TUniDataType::dtBlob, "geometry");
        return TMyReadKind::rkBytes;
    default:
        set(TUniDataType::dtMemo, "");
        // A column of the NULL type can carry the binary character set as well; it is kept as text
        // rather than bytes.
        return binary && f.type != MYSQL_TYPE_NULL ? TMyReadKind::rkBytes : TMyReadKind::rkText;
    }
}

// Decodes a cell the server sent as characters, by the kind MapField chose for its column. Only a
// null pointer means NULL: a valid pointer with length 0 is an empty value. The bytes need no
// terminator, since each branch works with len.
void ReadTextCell(TMyReadKind kind, const char* p, unsigned long len, TUniValue& v, bool views) {
    // v may still hold the cell of an earlier row. A Decimal mark left over from it would make
    // MakeBinds send an ordinary text as a decimal.
    v.Decimal = false;
    if (!p) {
        v.Kind = TUniValue::vkNull;
        return;
    }
    switch (kind) {
    case TMyReadKind::rkInt: {
        long long x = 0;
        // std::from_chars ignores the locale and stops at the first character that is no digit. If
        // nothing can be parsed, x keeps its 0.
        std::from_chars(p, p + len, x);
        v.Kind = TUniValue::vkInt;
        v.Int = x;
        return;
    }
    case TMyReadKind::rkBool: {
        long long x = 0;
        std::from_chars(p, p + len, x);
        if (x == 0 || x == 1) {
            v.Kind = TUniValue::vkBool;
            v.Bool = x == 1;
        } else { // a TINYINT(1) may hold any small integer: it stays what it is
            v.Kind = TUniValue::vkInt;
            v.Int = x;
        }
        return;
    }
    case TMyReadKind::rkUnsigned:
    case TMyReadKind::rkDecimal:
        v.Kind = TUniValue::vkText;
        // The digits are kept as sent, so 1.50 keeps its trailing zero and no value passes through
        // a double.
        v.Text = QString::fromLatin1(p, int(len));
        v.Decimal = true;
        return;
    case TMyReadKind::rkBits:
    case TMyReadKind::rkBitBool:
        SetBitsValue(v, p, len, kind == TMyReadKind::rkBitBool);
        return;
    case TMyReadKind::rkFloat:
    case TMyReadKind::rkDouble: {
        // The server writes the shortest digits that give the value back.
        double d = 0;
        std::from_chars(p, p + len, d);
        v.Kind = TUniValue::vkFloat;
        v.Float = d;
        return;
    }
    case TMyReadKind::rkDate:
    case TMyReadKind::rkTime:
    case TMyReadKind::rkDateTime: {
        const TExactKind ek = kind == TMyReadKind::rkDate   ? TExactKind::ekDate
                              : kind == TMyReadKind::rkTime ? TExactKind::ekTime
                                                            : TExactKind::ekDateTime;
        if (TryIsoToExact(p, int(len), ek, v.DateTime)) {
            v.Kind = TUniValue::vkDateTime;
            v.DateKind = ek;
            // The floating-point form is set together with the exact one, so both describe the
            // same moment.
            v.Float = ExactToDateTime(v.DateTime, ek);
            return;
        }
        // A zero date ('0000-00-00'), a date with a zero month or day, or a time beyond a day
        // ('-12:00:00', '838:59:59'): no moment, so the text as the server wrote it, never NULL.
        v.Kind = TUniValue::vkText;
        v.Text = QString::fromLatin1(p, int(len));
        return;
    }
    case TMyReadKind::rkBytes:
        v.Kind = TUniValue::vkBytes;
        v.Bytes = QByteArray(p, qsizetype(len));
        return;
    case TMyReadKind::rkText:
        v.SetUtf8(p, int(len), views);
        return;
    }
}

// Counterpart of ReadTextCell for cells that arrive as a MYSQL_TIME structure. What is no valid
// moment becomes text spelt like the server's own, so both ways of reading agree on such values.
// There is no NULL case here: the caller has to deal with NULL first. A kind other than date or
// time is treated as a date with time.
void ReadTimeCell(TMyReadKind kind, const MYSQL_TIME& t, TUniValue& v) {
    v.Decimal = false;
    char buf[64];
    // Microseconds are padded to six digits, since 500 means .000500 and not .500. Without a
    // fraction nothing is appended.
    const QByteArray frac =
        t.second_part ? QByteArray(".") + QByteArray::number(qulonglong(t.second_part)).rightJustified(6, '0')
                      : QByteArray();
    if (kind == TMyReadKind::rkTime) {
        // A long TIME is split into days and hours: 34 days and 22 hours give 34 * 24 + 22 = 838
        // hours.
        const unsigned long hours = t.day * 24 + t.hour;
        if (t.neg || hours >= 24) {
            std::snprintf(buf, sizeof buf, "%s%02lu:%02u:%02u", t.neg ? "-" : "", hours, t.minute, t.second);
            SetText(v, QByteArray(buf) + frac);
            return;
        }
    } else if (t.year == 0 || t.month == 0 || t.day == 0) {
        // A zero year, month or day names no calendar date, so the parts are written out as they
        // are, for example 0000-00-00. This must happen before the encoding below.
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
        QByteArray text(buf);
        if (kind == TMyReadKind::rkDateTime) {
            std::snprintf(buf, sizeof buf, " %02u:%02u:%02u", t.hour, t.minute, t.second);
            text += QByteArray(buf) + frac;
        }
        SetText(v, text);
        return;
    }
    const TExactKind ek = kind == TMyReadKind::rkDate   ? TExactKind::ekDate
                          : kind == TMyReadKind::rkTime ? TExactKind::ekTime
                                                        : TExactKind::ekDateTime;
    TExactParts parts;
    // Only the parts that belong to the kind are filled; the others keep the defaults of
    // TExactParts.
    if (ek != TExactKind::ekTime) {
        parts.Year = t.year;
        parts.Month = int(t.month);
        parts.Day = int(t.day);
    }
    if (ek != TExactKind::ekDate) {
        parts.Hour = int(t.hour);
        parts.Minute = int(t.minute);
        parts.Second = int(t.second);
        parts.Micro = int(t.second_part);
    }
    if (TryEncodeExact(parts, ek, TExactDateTime::NoZone, v.DateTime)) {
        v.Kind = TUniValue::vkDateTime;
        v.DateKind = ek;
        v.Float = ExactToDateTime(v.DateTime, ek);
        return;
    }
    // Whatever the encoder refuses still ends as text, so v does not keep the value of an earlier
    // cell.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    SetText(v, QByteArray(buf) + frac);
}

// Fills one MYSQL_BIND per parameter, in order. The binds hold pointers into the other arrays of
// b, so b must stay alive, and its arrays must not be resized, until the statement has executed.
void MakeBinds(const std::vector<TUniBindValue>& params, TMyBinds& b) {
    const size_t n = params.size();
    // All arrays get their final size before the loop takes any address. Growing one later could
    // move its elements and leave earlier binds pointing at freed memory.
    b.Binds.assign(n, MYSQL_BIND());
    b.Data.assign(n, QByteArray());
    b.Times.assign(n, MYSQL_TIME());
    b.Ints.assign(n, 0);
    b.Floats.assign(n, 0);
    b.Singles.assign(n, 0);
    b.Flags.assign(n, 0);
    b.Lengths.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const TUniValue& v = params[i].Value;
        MYSQL_BIND& m = b.Binds[i];
        // Zeroing also leaves the unsigned flag off, so integers are sent as signed, and clears
        // pointers that a given kind does not set.
        std::memset(&m, 0, sizeof m);
        auto bytes = [&](enum_field_types type, QByteArray data) {
            // The data is moved to its final place before its address is taken. The non-const
            // data() call then detaches a shared QByteArray, so the bind points at a buffer that b
            // alone owns.
            b.Data[i] = std::move(data);
            b.Lengths[i] = static_cast<unsigned long>(b.Data[i].size());
            m.buffer_type = type;
            m.buffer = b.Data[i].data();
            m.buffer_length = b.Lengths[i];
            m.length = &b.Lengths[i];
        };
        switch (v.Kind) {
        case TUniValue::vkNull:
            m.buffer_type = MYSQL_TYPE_NULL;
            break;
        case TUniValue::vkBool:
            b.Flags[i] = v.Bool ? 1 : 0;
            m.buffer_type = MYSQL_TYPE_TINY;
            m.buffer = &b.Flags[i];
            break;
        case TUniValue::vkInt:
            b.Ints[i] = v.Int;
            m.buffer_type = MYSQL_TYPE_LONGLONG;
            m.buffer = &b.Ints[i];
            break;
        case TUniValue::vkFloat:
            // A FLOAT column's value read back as the double nearest its digits is no FLOAT
            // value: compared as a double it never equals the column. In the column's own width
            // it is the stored value again. A value beyond that width goes as a double, for the
            // server to refuse.
            if (v.ServerType == MYSQL_TYPE_FLOAT && std::isfinite(v.Float) &&
                std::fabs(v.Float) <= double(std::numeric_limits<float>::max())) {
                b.Singles[i] = float(v.Float);
                m.buffer_type = MYSQL_TYPE_FLOAT;
                m.buffer = &b.Singles[i];
                break;
            }
            b.Floats[i] = v.Float;
            m.buffer_type = MYSQL_TYPE_DOUBLE;
            m.buffer = &b.Floats[i];
            break;
        case TUniValue::vkText:
            // An exact decimal goes as a decimal, so the server never rounds it through a double.
            bytes(v.Decimal ? MYSQL_TYPE_NEWDECIMAL : MYSQL_TYPE_STRING, v.Text.toUtf8());
            break;
        case TUniValue::vkUtf8View:
            // This constructor copies the viewed bytes, so the bind does not depend on how long
            // the viewed memory lives.
            bytes(MYSQL_TYPE_STRING, QByteArray(v.View, v.ViewLength));
            break;
        case TUniValue::vkBytes:
            bytes(MYSQL_TYPE_BLOB, v.Bytes);
            break;
        case TUniValue::vkDateTime: {
            // This one kind steers everything below: which fields are filled, the time_type and
            // the buffer type. They have to agree with each other.
            const TExactKind kind = UniExactKindOf(params[i].DataType, v.DateKind);
            const TExactDateTime exact = UniExactOf(v, kind);
            TExactParts p;
            if (!DecodeExact(exact, kind, p) || p.Year < 0 || p.Year > 9999) {
                // No MySQL temporal holds it (infinity, BC): the text, for the server to judge.
                char text[64];
                // The inner call fills the local buffer and returns the length, and QByteArray
                // then copies it, so nothing points at text once the block ends.
                bytes(MYSQL_TYPE_STRING, QByteArray(text, ExactToIsoAscii(exact, kind, text)));
                break;
            }
            MYSQL_TIME& t = b.Times[i];
            // Fields outside the kind stay zero, as does the negative flag: a date carries no time
            // and a time carries no date.
            std::memset(&t, 0, sizeof t);
            if (kind != TExactKind::ekTime) {
                t.year = unsigned(p.Year);
                t.month = unsigned(p.Month);
                t.day = unsigned(p.Day);
            }
            if (kind != TExactKind::ekDate) {
                t.hour = unsigned(p.Hour);
                t.minute = unsigned(p.Minute);
                t.second = unsigned(p.Second);
                t.second_part = static_cast<unsigned long>(p.Micro);
            }
            t.time_type = kind == TExactKind::ekDate   ? MYSQL_TIMESTAMP_DATE
                          : kind == TExactKind::ekTime ? MYSQL_TIMESTAMP_TIME
                                                       : MYSQL_TIMESTAMP_DATETIME;
            m.buffer_type = kind == TExactKind::ekDate   ? MYSQL_TYPE_DATE
                            : kind == TExactKind::ekTime ? MYSQL_TYPE_TIME
                                                         : MYSQL_TYPE_DATETIME;
            // The structure lives in b.Times, not on the stack, because the client library reads
            // it only at execute.
            m.buffer = &t;
            m.buffer_length = sizeof t;
            break;
        }
        }
    }
}

} // namespace mydriver
