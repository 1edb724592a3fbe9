// Type mapping, parameter binding, value reading and COPY text of the PostgreSQL driver.
#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"

#include "Platform/Uni/Drivers/Postgres/PostgresInternal.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace pgdriver;

// Translates between PostgreSQL's type OIDs and text formats and the driver's generic columns and
// values. On the way in, PostgresMapType describes a result column and keeps its OID in TypeCode,
// and ReadValue later picks its parser by that code. On the way out, MakeBinds asks BindOid for
// each parameter's type and lays values out in parallel arrays for libpq, while
// PostgresAppendCopyValue writes a single value as COPY text. ExactKindOfOid serves both
// directions, so date values are read and bound under the same kinds. The functions share no state
// beyond their arguments.
void PostgresMapType(unsigned oid, int typmod, TUniColumnInfo& c) {
    c.TypeCode = int(oid);
    // Cleared first because many branches below set none of these; a reused column info would
    // otherwise keep the sizes of an earlier type.
    c.Size = c.Precision = c.Scale = 0;
    auto set = [&](TUniDataType t, const char* name) {
        c.DataType = t;
        c.TypeName = QString::fromLatin1(name);
    };
    switch (oid) {
    case kBool:
        set(TUniDataType::dtBoolean, "bool");
        break;
    case kInt2:
        set(TUniDataType::dtSmallInt, "int2");
        // For integers and floats Precision counts binary digits (float4 has 24 in its mantissa,
        // float8 has 53); for numeric it counts decimal digits.
        c.Precision = 16;
        break;
    case kInt4:
        set(TUniDataType::dtInteger, "int4");
        c.Precision = 32;
        break;
    case kInt8:
        set(TUniDataType::dtLargeInt, "int8");
        c.Precision = 64;
        break;
    // An oid is an unsigned 32-bit number, so its upper half would not fit a signed 32-bit
    // integer.
    case kOid:
        set(TUniDataType::dtLargeInt, "oid");
        break;
    case kFloat4:
        set(TUniDataType::dtFloat, "float4");
        c.Precision = 24;
        break;
    case kFloat8:
        set(TUniDataType::dtFloat, "float8");
        c.Precision = 53;
        break;
    case kNumeric:
        set(TUniDataType::dtNumeric, "numeric");
        // The modifier packs precision into the high 16 bits and scale into the low 16, plus an
        // offset of 4. numeric(10,2) arrives as 655366: less 4 that is 655362, which gives 10 and
        // 2. Plain numeric has no modifier and leaves both at 0.
        if (typmod >= 4) {
            c.Precision = ((typmod - 4) >> 16) & 0xffff;
            c.Scale = (typmod - 4) & 0xffff;
        }
        break;
    case kMoney:
        set(TUniDataType::dtString, "money");
        c.Size = 32;
        break;
    case kBpchar:
        set(TUniDataType::dtFixedChar, "bpchar");
        // The length carries the same offset of 4: char(10) arrives with typmod 14.
        c.Size = typmod >= 4 ? typmod - 4 : 1;
        break;
    case kChar:
        set(TUniDataType::dtFixedChar, "char");
        c.Size = 1;
        break;
    case kVarchar:
        // varchar without a length has no limit: a memo, never a negative size.
        if (typmod >= 4) {
            set(TUniDataType::dtString, "varchar");
            c.Size = typmod - 4;
        } else {
            set(TUniDataType::dtMemo, "varchar");
        }
        break;
    case kName:
        set(TUniDataType::dtString, "name");
        c.Size = 63;
        break;
    case kText:
        set(TUniDataType::dtMemo, "text");
        break;
    case kJson:
        set(TUniDataType::dtMemo, "json");
        break;
    case kJsonb:
        set(TUniDataType::dtMemo, "jsonb");
        break;
    case kXml:
        set(TUniDataType::dtMemo, "xml");
        break;
    case kBytea:
        set(TUniDataType::dtBlob, "bytea");
        break;
    case kDate:
        set(TUniDataType::dtDate, "date");
        break;
    case kTime:
        set(TUniDataType::dtTime, "time");
        break;
    case kTimetz:
        set(TUniDataType::dtTime, "timetz");
        break;
    case kTimestamp:
        set(TUniDataType::dtDateTime, "timestamp");
        break;
    case kTimestamptz:
        set(TUniDataType::dtDateTime, "timestamptz");
        break;
    case kInterval:
        set(TUniDataType::dtString, "interval");
        c.Size = 64;
        break;
    case kUuid:
        set(TUniDataType::dtGuid, "uuid");
        c.Size = 38;
        break;
    // TypeName is not touched here, so it stays as the caller left it. ReadValue has no parser for
    // such a type either and delivers its text.
    default:
        c.DataType = TUniDataType::dtMemo;
        break;
    }
}

// Appends one value only; the tabs between columns and the newline after a row are the caller's.
// columnType matters just for bytes and date-times, the other kinds are written from the value
// alone.
void PostgresAppendCopyValue(QByteArray& out, const TUniValue& v, TUniDataType columnType) {
    auto appendEscaped = [&](const QByteArray& s) {
        out.reserve(out.size() + s.size() + 8);
        // Going byte by byte is correct for UTF-8, since the bytes of a multi-byte character are
        // all above the ASCII range and cannot match a case.
        for (char ch : s) {
            switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
                break;
            }
        }
    };
    switch (v.Kind) {
    case TUniValue::vkNull:
        // The null marker goes out unescaped. A text that happens to consist of the same two
        // characters gets its backslash doubled by appendEscaped, so the two stay distinct.
        out += "\\N";
        return;
    case TUniValue::vkBool:
        out += v.Bool ? 't' : 'f';
        return;
    case TUniValue::vkInt:
        out += QByteArray::number(qlonglong(v.Int));
        return;
    case TUniValue::vkFloat:
        if (std::isnan(v.Float))
            out += "NaN";
        else if (std::isinf(v.Float))
            out += v.Float > 0 ? "Infinity" : "-Infinity";
        else
            out += QByteArray::number(v.Float, 'g', QLocale::FloatingPointShortest);
        return;
    case TUniValue::vkText:
        appendEscaped(v.Text.toUtf8());
        return;
    case TUniValue::vkUtf8View:
        appendEscaped(QByteArray(v.View, v.ViewLength));
        return;
    case TUniValue::vkBytes:
        // Hex digits need no escaping: the bytes 01 FF become \\x01ff, which COPY reduces to
        // \x01ff before bytea reads it. For a column of another type the bytes are taken as text
        // already in the server's encoding.
        if (columnType == TUniDataType::dtBlob || columnType == TUniDataType::dtUnknown) {
            out += "\\\\x"; // bytea's hex form, its backslash escaped for COPY
            out += v.Bytes.toHex();
        } else {
            appendEscaped(v.Bytes);
        }
        return;
    case TUniValue::vkDateTime: {
        const TExactKind kind = UniExactKindOf(columnType, v.DateKind);
        char text[64];
        // The arguments are evaluated before append runs, so the buffer is filled by the time it
        // is copied, and the returned length makes a terminator unnecessary.
        out.append(text, ExactToIsoAscii(UniExactOf(v, kind), kind, text));
        return;
    }
    }
}

namespace pgdriver {

namespace {
// Answers 0 to 15 for a hex digit of either case and -1 for any other character.
int HexVal(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Picks the type announced to the server in three steps: the type the value was fetched with, then
// the declared type of the parameter, then the kind of the value. 0 leaves the choice to the
// server. Bytes skip the first step.
Oid BindOid(const TUniBindValue& b) {
    // The original of a fetched value goes as its column's own type: a float4 compared as
    // float8, or a timetz as time, would never find its row.
    if (b.Value.ServerType > 0 && b.Value.Kind != TUniValue::vkBytes)
        return Oid(b.Value.ServerType);
    switch (b.DataType) {
    case TUniDataType::dtBoolean:
        return kBool;
    case TUniDataType::dtSmallInt:
        return kInt2;
    case TUniDataType::dtInteger:
        return kInt4;
    case TUniDataType::dtLargeInt:
        return kInt8;
    case TUniDataType::dtFloat:
        return kFloat8;
    case TUniDataType::dtNumeric:
        return kNumeric;
    case TUniDataType::dtBlob:
        return kBytea;
    case TUniDataType::dtDate:
        return kDate;
    case TUniDataType::dtTime:
        return kTime;
    case TUniDataType::dtDateTime:
        return kTimestamp;
    case TUniDataType::dtGuid:
        return kUuid;
    case TUniDataType::dtString:
    case TUniDataType::dtFixedChar:
    case TUniDataType::dtMemo:
        return 0; // let the server type it from where it is used
    case TUniDataType::dtUnknown:
        break;
    }
    switch (b.Value.Kind) {
    case TUniValue::vkText:
        // An exact decimal travels as text but is announced as numeric, so the server does not
        // have to infer its type.
        return b.Value.Decimal ? kNumeric : 0;
    case TUniValue::vkBool:
        return kBool;
    case TUniValue::vkInt:
        return kInt8;
    case TUniValue::vkFloat:
        return kFloat8;
    case TUniValue::vkBytes:
        return kBytea;
    case TUniValue::vkDateTime:
        return b.Value.DateKind == TExactKind::ekDate   ? kDate
               : b.Value.DateKind == TExactKind::ekTime ? (b.Value.DateTime.HasZone() ? kTimetz : kTime)
               : b.Value.DateTime.HasZone()             ? kTimestamptz
                                                        : kTimestamp;
    // A null or a UTF-8 view says nothing about its type, so the server infers it from the
    // context.
    default:
        return 0;
    }
}

// otherwise is the answer for an OID that is no date or time type, including 0 for a type left to
// the server.
TExactKind ExactKindOfOid(Oid oid, TExactKind otherwise) {
    switch (oid) {
    case kDate:
        return TExactKind::ekDate;
    case kTime:
    case kTimetz:
        return TExactKind::ekTime;
    case kTimestamp:
    case kTimestamptz:
        return TExactKind::ekDateTime;
    default:
        return otherwise;
    }
}

// The five arrays run parallel, one entry per parameter. Values points into the buffers of Data,
// so Data must stay alive and unchanged for as long as the pointers are in use.
TPgBinds MakeBinds(const std::vector<TUniBindValue>& params) {
    TPgBinds b;
    const size_t n = params.size();
    b.Types.resize(n);
    b.Data.resize(n);
    b.Values.resize(n);
    b.Lengths.resize(n);
    b.Formats.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TUniValue& v = params[i].Value;
        b.Types[i] = BindOid(params[i]);
        b.Formats[i] = 0;
        switch (v.Kind) {
        case TUniValue::vkNull:
            break;
        case TUniValue::vkBool:
            b.Data[i] = v.Bool ? "t" : "f";
            break;
        case TUniValue::vkInt:
            b.Data[i] = QByteArray::number(qlonglong(v.Int));
            break;
        case TUniValue::vkFloat:
            b.Data[i] = std::isnan(v.Float) ? QByteArray("NaN")
                        : std::isinf(v.Float)
                            ? QByteArray(v.Float > 0 ? "Infinity" : "-Infinity")
                            : QByteArray::number(v.Float, 'g', QLocale::FloatingPointShortest);
            break;
        case TUniValue::vkText:
            b.Data[i] = v.Text.toUtf8();
            break;
        case TUniValue::vkUtf8View:
            b.Data[i] = QByteArray(v.View, v.ViewLength);
            break;
        case TUniValue::vkBytes:
            b.Data[i] = v.Bytes;
            b.Formats[i] = 1; // binary: bytes go as they are
            if (b.Types[i] == 0)
                b.Types[i] = kBytea;
            break;
        case TUniValue::vkDateTime: {
            // Exact ISO text: microseconds, zone, BC and infinity as the server reads them.
            const TExactKind kind =
                ExactKindOfOid(b.Types[i], UniExactKindOf(params[i].DataType, v.DateKind));
            char text[64];
            b.Data[i] = QByteArray(text, ExactToIsoAscii(UniExactOf(v, kind), kind, text));
            break;
        }
        }
        // Taken only after Data[i] has its final content, as a later assignment would leave the
        // pointer stale. A null pointer is what libpq sends as SQL NULL; an empty string still has
        // a non-null constData and so stays an empty string.
        if (v.Kind == TUniValue::vkNull) {
            b.Values[i] = nullptr;
            b.Lengths[i] = 0;
        } else {
            b.Values[i] = b.Data[i].constData();
            b.Lengths[i] = int(b.Data[i].size());
        }
    }
    return b;
}

// Accepts both output forms of bytea. In the hex form \x01ff has length 6 and gives (6 - 2) / 2 =
// 2 bytes; anything without the \x prefix is read as the older escape form.
void DecodeBytea(const char* p, int len, QByteArray& out) {
    if (len >= 2 && p[0] == '\\' && p[1] == 'x') {
        out.resize((len - 2) / 2);
        // Asking for writable data detaches the array, so a copy of an earlier row's bytes that
        // someone kept is not overwritten.
        char* d = out.data();
        int j = 0;
        for (int i = 2; i + 1 < len; i += 2)
            d[j++] = char((HexVal(p[i]) << 4) | HexVal(p[i + 1]));
        out.resize(j);
        return;
    }
    size_t n = 0;
    // Needs a zero-terminated input, which PQgetvalue supplies. The result is libpq's allocation:
    // it is copied into out first and then released with PQfreemem.
    unsigned char* u = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &n);
    out = QByteArray(reinterpret_cast<const char*>(u), qsizetype(n));
    PQfreemem(u);
}

// Turns one field, sent by the server in text format, into a value. For a null only Kind is set
// and the other members keep what they held, so readers must check Kind first.
void ReadValue(const PGresult* res, int row, int col, const TUniColumnInfo& c, TUniValue& v, bool views) {
    // Has to be asked before the text is fetched: PQgetvalue returns an empty string for a null,
    // which looks the same as a real empty string.
    if (PQgetisnull(res, row, col)) {
        v.Kind = TUniValue::vkNull;
        return;
    }
    // The text belongs to res and ends with a zero byte, which the strtoll, strcmp and strtod
    // calls below rely on.
    const char* p = PQgetvalue(res, row, col);
    const int len = PQgetlength(res, row, col);
    switch (c.TypeCode) {
    case kBool:
        v.Kind = TUniValue::vkBool;
        v.Bool = p[0] == 't';
        return;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        v.Kind = TUniValue::vkInt;
        v.Int = std::strtoll(p, nullptr, 10);
        return;
    case kFloat4:
    case kFloat8:
        v.Kind = TUniValue::vkFloat;
        if (std::strcmp(p, "NaN") == 0)
            v.Float = NAN;
        else if (std::strcmp(p, "Infinity") == 0)
            v.Float = INFINITY;
        else if (std::strcmp(p, "-Infinity") == 0)
            v.Float = -INFINITY;
        else
            v.Float = std::strtod(p, nullptr);
        return;
    case kBytea:
        v.Kind = TUniValue::vkBytes;
        DecodeBytea(p, len, v.Bytes);
        return;
    case kDate:
    case kTime:
    case kTimetz:
    case kTimestamp:
    case kTimestamptz: {
        // Exactly: microseconds, the zone of timestamptz and timetz, BC dates, 24:00:00 and the
        // infinities (the session writes ISO dates; see Open).
        const TExactKind kind = ExactKindOfOid(Oid(c.TypeCode), TExactKind::ekDateTime);
        // Kind is set only once parsing has succeeded; otherwise control leaves the switch and the
        // field is delivered as text.
        if (TryIsoToExact(p, len, kind, v.DateTime)) {
            v.Kind = TUniValue::vkDateTime;
            v.DateKind = kind;
            v.Float = ExactToDateTime(v.DateTime, kind);
            return;
        }
        break; // another DateStyle set by the user: the text as the server wrote it
    }
    // numeric comes this way too, so its digits are kept as written instead of being rounded to a
    // double.
    default:
        break;
    }
    v.SetUtf8(p, len, views); // the result stays alive until the next Fetch
}

} // namespace pgdriver
