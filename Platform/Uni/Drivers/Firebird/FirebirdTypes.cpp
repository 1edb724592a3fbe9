// Types of the Firebird driver: errors from status vectors, the described buffers, reading a
// fetched cell exactly and binding a parameter value.
#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/Drivers/Firebird/FirebirdInternal.h"

#include <cstring>

namespace fbdriver {

// Each fb_interpret call writes one line into buf and moves p to the next part of the vector; it
// returns 0 at the end. p is a separate cursor, so the caller's status stays usable for the
// SQLSTATE and the code.
QString StatusMessage(const ISC_STATUS* status) {
    QStringList lines;
    const ISC_STATUS* p = status;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &p) > 0)
        lines << Utf8ToText(buf, qsizetype(std::strlen(buf)));
    return lines.join(u'\n');
}

// Walks the vector until isc_arg_end. A success vector (1, 0, 0) passes one pair, matches nothing
// and gives false.
bool StatusIsLost(const ISC_STATUS* status) {
    // Any of the codes of the vector: the network layer puts its own after the primary one.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        // Only gds arguments carry error codes. A number or string argument is skipped, as its
        // value could equal one of these codes by chance.
        if (p[0] == isc_arg_gds) {
            switch (p[1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_shutdown:
            case isc_att_shutdown:
            case isc_net_server_shutdown:
            case isc_bad_db_handle:
                return true;
            default:
                break;
            }
        }
        // Every argument is a (kind, value) pair, except isc_arg_cstring: (kind, length, text).
        p += p[0] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// Collects the message, SQLSTATE and code first, then picks the exception class. It does not
// return, so callers such as ReadBlob must release their handles before calling it.
void RaiseStatus(const ISC_STATUS* status) {
    const QString msg = StatusMessage(status);
    char state[FB_SQLSTATE_SIZE] = {0};
    fb_sqlstate(state, status);
    const QString sqlState = QString::fromLatin1(state);
    const int code = int(status[1]);
    // Cancellation is tested before loss and by the primary code alone, so a cancelled operation
    // is reported as such even if a later code in the vector speaks of the connection.
    if (status[1] == isc_cancelled)
        throw EUniCancelled(UniCancelledMessage() + u'\n' + msg, code, sqlState);
    if (StatusIsLost(status))
        throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。") + u'\n' + msg, code,
                                 sqlState);
    throw EUniError(msg, code, sqlState);
}

// sqln is the capacity of the area, sqld the count a describe reports. At least one variable is
// reserved, so n = 0 still gives an area that can be described into.
TFbSqlda::TFbSqlda(int n) {
    if (n < 1)
        n = 1;
    // XSQLDA is a header followed by n variables, hence raw storage of computed size. The trailing
    // () zeroes it, so sqld is 0 until a describe fills it.
    FStorage.reset(new char[XSQLDA_LENGTH(n)]());
    FDa = reinterpret_cast<XSQLDA*>(FStorage.get());
    FDa->version = SQLDA_VERSION1;
    FDa->sqln = short(n);
}

// True means the old area was replaced by an empty one and the statement must be described again
// before Count, Var or Allocate are of use. With sqln 1 and sqld 5, the new area holds 5 variables
// and its sqld is 0.
bool TFbSqlda::Fit() {
    if (FDa->sqld <= FDa->sqln)
        return false;
    // Read before the reset, which frees the memory FDa still points to.
    const int n = FDa->sqld;
    FStorage.reset(new char[XSQLDA_LENGTH(n)]());
    FDa = reinterpret_cast<XSQLDA*>(FStorage.get());
    FDa->version = SQLDA_VERSION1;
    FDa->sqln = short(n);
    return true;
}

namespace {
// Bytes the buffer of a variable needs. The lowest bit of sqltype only says whether NULL is
// possible, so it is masked off first. VARCHAR data starts with a 2-byte length, which sqllen does
// not count.
size_t VarSize(const XSQLVAR& v) {
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        return size_t(v.sqllen) + 2;
    case SQL_TEXT:
        return size_t(v.sqllen);
    case SQL_SHORT:
        return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 4;
    case SQL_BOOLEAN:
        return 1;
    default:
        // Eight bytes cover 64-bit integers, doubles, timestamps and blob ids; a wider type gets
        // its own sqllen, so 16 stays 16.
        return v.sqllen > 8 ? size_t(v.sqllen) : 8;
    }
}
} // namespace

// Works in two passes: the first computes offsets, the second sets the pointers once FData has its
// final size, since growing the vector would move it. Calling it again replaces the buffers, so
// earlier sqldata pointers and text views into them become invalid.
void TFbSqlda::Allocate() {
    const int n = FDa->sqld;
    size_t total = 0;
    std::vector<size_t> at(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        at[size_t(i)] = total;
        // Rounds up to a multiple of 8: a VARCHAR of 40 bytes needs 42 and takes 48. It keeps
        // values aligned and gives a 1-byte BOOLEAN parameter room for the 8-byte integer or
        // double BindValues may store there.
        total += (VarSize(FDa->sqlvar[i]) + 7) & ~size_t(7);
    }
    FData.assign(total + 8, 0);
    FNulls.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = FDa->sqlvar[i];
        v.sqldata = FData.data() + at[size_t(i)];
        v.sqlind = &FNulls[size_t(i)];
        // Marks the variable as nullable, so that its indicator is used in both directions: the
        // server sets it on fetch, and BindValues can send NULL even for a parameter described as
        // not nullable.
        v.sqltype = short(v.sqltype | 1);
    }
}

} // namespace fbdriver

using namespace fbdriver;

// Builds the text from digits alone, so no floating-point rounding occurs: 12345 with scale -2
// gives 123.45. A positive scale appends zeros, 5 with scale 2 giving 500, while 0 stays a single
// 0.
QString FirebirdScaledText(int64_t value, int scale) {
    if (scale >= 0) {
        QString r = QString::number(value);
        if (value != 0)
            r += QString(scale, u'0');
        return r;
    }
    const bool negative = value < 0;
    // Digits of the magnitude, without overflow for the smallest value.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    char digits[32];
    int len = 0;
    do {
        digits[len++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    const int places = -scale;
    // Pads with zeros until one digit stands before the point: -5 with scale -2 has the digit 5,
    // becomes 005 and is written as -0.05.
    while (len <= places)
        digits[len++] = '0';
    QString r;
    r.reserve(len + 2);
    if (negative)
        r += u'-';
    for (int i = len - 1; i >= 0; --i) {
        r += QChar(digits[i]);
        if (i == places)
            r += u'.';
    }
    return r;
}

// Size, Precision and Scale are cleared first, so a reused column keeps nothing from an earlier
// type. Each case sets only the fields that apply to it.
void FirebirdMapType(int sqlType, int subType, int scale, int length, int charset, TUniColumnInfo& c) {
    const int bytesPerChar = charset == kCsUtf8 ? 4 : charset == kCsUnicodeFss ? 3 : 1;
    c.Size = 0;
    c.Precision = 0;
    c.Scale = 0;
    c.TypeCode = sqlType;
    // Runs after the case has set the plain integer type and overrides it for scaled or
    // NUMERIC/DECIMAL columns. digits is the count of decimal digits the storage can always hold,
    // as the declared precision is not among the arguments: SQL_LONG with scale -2 becomes NUMERIC
    // with precision 9 and scale 2.
    auto exact = [&](const char* intName, int digits) {
        if (scale < 0 || subType == 1 || subType == 2) {
            c.DataType = TUniDataType::dtNumeric;
            c.TypeName = QString::fromLatin1(subType == 2 ? "DECIMAL" : "NUMERIC");
            c.Precision = digits;
            c.Scale = -scale;
        } else {
            c.TypeName = QString::fromLatin1(intName);
        }
    };
    switch (sqlType) {
    case SQL_SHORT:
        c.DataType = TUniDataType::dtSmallInt;
        c.Precision = 16;
        exact("SMALLINT", 4);
        break;
    case SQL_LONG:
        c.DataType = TUniDataType::dtInteger;
        c.Precision = 32;
        exact("INTEGER", 9);
        break;
    case SQL_INT64:
        c.DataType = TUniDataType::dtLargeInt;
        c.Precision = 64;
        exact("BIGINT", 18);
        break;
    case SQL_FLOAT:
        c.DataType = TUniDataType::dtFloat;
        c.TypeName = QStringLiteral("FLOAT");
        c.Precision = 24;
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        c.DataType = TUniDataType::dtFloat;
        c.TypeName = QStringLiteral("DOUBLE PRECISION");
        c.Precision = 53;
        if (scale < 0) { // a NUMERIC of dialect 1 kept as double
            c.DataType = TUniDataType::dtNumeric;
            c.TypeName = QStringLiteral("NUMERIC");
            c.Precision = 15;
            c.Scale = -scale;
        }
        break;
    case SQL_TEXT:
        if (charset == kCsOctets) {
            c.DataType = TUniDataType::dtBlob;
            c.TypeName = QStringLiteral("BINARY");
            c.Size = length;
        } else {
            c.DataType = TUniDataType::dtFixedChar;
            c.TypeName = QStringLiteral("CHAR");
            // The described length is in bytes for the widest characters: CHAR(10) in UTF8 has
            // length 40 and Size 10. ReadValue needs this Size to cut off the padding.
            c.Size = length / bytesPerChar;
        }
        break;
    case SQL_VARYING:
        if (charset == kCsOctets) {
            c.DataType = TUniDataType::dtBlob;
            c.TypeName = QStringLiteral("VARBINARY");
            c.Size = length;
        } else {
            c.DataType = TUniDataType::dtString;
            c.TypeName = QStringLiteral("VARCHAR");
            c.Size = length / bytesPerChar;
        }
        break;
    case SQL_TIMESTAMP:
        c.DataType = TUniDataType::dtDateTime;
        c.TypeName = QStringLiteral("TIMESTAMP");
        break;
    case SQL_TYPE_DATE:
        c.DataType = TUniDataType::dtDate;
        c.TypeName = QStringLiteral("DATE");
        break;
    case SQL_TYPE_TIME:
        c.DataType = TUniDataType::dtTime;
        c.TypeName = QStringLiteral("TIME");
        break;
    case SQL_BOOLEAN:
        c.DataType = TUniDataType::dtBoolean;
        c.TypeName = QStringLiteral("BOOLEAN");
        break;
    case SQL_BLOB:
        c.DataType = subType == 1 ? TUniDataType::dtMemo : TUniDataType::dtBlob;
        c.TypeName = QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
        break;
    case SQL_NULL:
        c.DataType = TUniDataType::dtString;
        c.TypeName = QStringLiteral("NULL");
        break;
    default:
        // Arrays and types of later servers: their bytes as the server sends them.
        c.DataType = TUniDataType::dtBlob;
        c.TypeName = QStringLiteral("RDB$FIELD_TYPE: %1?").arg(sqlType);
        break;
    }
}

namespace fbdriver {

namespace {

// The Firebird day 0 (1858-11-17, the modified Julian day 0) as days from 2000-01-01.
const qint64 kDayZero = ExactDaysFromCivil(1858, 11, 17);
// Firebird's times count ten-thousandths of a second.
constexpr qint64 kMicrosPerTick = 100;

// Shifts the day count to the 2000-01-01 origin of TExactDateTime. Firebird day 51544 is
// 2000-01-01 and becomes 0; the ticks of the day are then added as microseconds.
TExactDateTime FromFb(ISC_DATE date, ISC_TIME time) {
    return TExactDateTime{(qint64(date) + kDayZero) * MicrosPerDay + qint64(time) * kMicrosPerTick,
                          TExactDateTime::NoZone};
}

// The cell holds only the blob's id; the content is fetched here with extra round trips, so db and
// tr must be the handles of a live attachment and transaction.
void ReadBlob(XSQLVAR& var, bool text, TUniValue& v, isc_db_handle* db, isc_tr_handle* tr) {
    TFbStatus st;
    isc_blob_handle blob = 0;
    ISC_QUAD id;
    std::memcpy(&id, var.sqldata, sizeof id);
    if (isc_open_blob2(&st, db, tr, &blob, &id, 0, nullptr))
        RaiseStatus(st.S);
    QByteArray data;
    char buf[65535];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS r = isc_get_segment(&st, &blob, &got, sizeof buf, buf);
        // isc_segment means the segment was longer than buf and its rest comes with the next call.
        // Both results carry got valid bytes; stopping at isc_segment would cut the blob short.
        if (r == 0 || r == isc_segment) {
            data.append(buf, got);
            continue;
        }
        if (r == isc_segstr_eof)
            break;
        // Closing writes to a vector of its own, so that st still holds the read error when it is
        // raised.
        TFbStatus ignored;
        isc_close_blob(&ignored, &blob);
        RaiseStatus(st.S);
    }
    if (isc_close_blob(&st, &blob))
        RaiseStatus(st.S);
    if (text) {
        v.Kind = TUniValue::vkText;
        v.Text = Utf8ToText(data);
    } else {
        v.Kind = TUniValue::vkBytes;
        v.Bytes = std::move(data);
    }
}

// Length in bytes of the first n characters of a UTF-8 text (all of it when it has fewer).
int Utf8PrefixBytes(const char* p, int len, int n) {
    int i = 0, chars = 0;
    while (i < len && chars < n) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        // The lead byte tells the length of the character: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++chars;
    }
    // A character cut off at the end can carry i past len, so the result is capped to the bytes
    // present.
    return i < len ? i : len;
}

} // namespace

void ReadValue(XSQLVAR& var, const TUniColumnInfo& c, TUniValue& v, bool views, isc_db_handle* db,
               isc_tr_handle* tr) {
    // Reset up front because v may be a reused cell; only a scaled integer sets it again.
    v.Decimal = false;
    if (var.sqlind && *var.sqlind == -1) {
        v.Kind = TUniValue::vkNull;
        return;
    }
    const char* p = var.sqldata;
    const int scale = var.sqlscale;
    // A scaled integer becomes exact decimal text, since a double could not hold every value:
    // 12345 with scale -2 is stored as the text 123.45 with Decimal set.
    auto integer = [&](int64_t x) {
        if (scale < 0) {
            v.Kind = TUniValue::vkText;
            v.Text = FirebirdScaledText(x, scale);
            v.Decimal = true;
        } else {
            v.Kind = TUniValue::vkInt;
            v.Int = x;
        }
    };
    switch (var.sqltype & ~1) {
    case SQL_SHORT: {
        int16_t x;
        std::memcpy(&x, p, 2);
        integer(x);
        return;
    }
    case SQL_LONG: {
        int32_t x;
        std::memcpy(&x, p, 4);
        integer(x);
        return;
    }
    case SQL_INT64: {
        int64_t x;
        std::memcpy(&x, p, 8);
        integer(x);
        return;
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, 4);
        v.Kind = TUniValue::vkFloat;
        v.Float = x;
        return;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, 8);
        v.Kind = TUniValue::vkFloat;
        v.Float = x;
        return;
    }
    case SQL_BOOLEAN:
        v.Kind = TUniValue::vkBool;
        v.Bool = *p != 0;
        return;
    case SQL_TEXT: {
        // The low byte of sqlsubtype is the character set id and the high byte the collation, so
        // the mask is needed before comparing.
        if ((var.sqlsubtype & 0xff) == kCsOctets) {
            v.Kind = TUniValue::vkBytes;
            v.Bytes = QByteArray(p, var.sqllen);
            return;
        }
        // The buffer is blank-padded to the bytes of the longest characters: the value is its
        // first Size characters, its own trailing blanks included.
        const int len =
            c.Size > 0 && c.Size < var.sqllen ? Utf8PrefixBytes(p, var.sqllen, c.Size) : var.sqllen;
        // For CHAR(3) in UTF8 the buffer has 12 bytes; 'ab' arrives with ten blanks and its first
        // 3 characters, 'ab' and one blank, are kept. With views set the text refers to the row
        // buffer, which the next fetch overwrites.
        v.SetUtf8(p, len, views);
        return;
    }
    case SQL_VARYING: {
        uint16_t len;
        std::memcpy(&len, p, 2);
        if ((var.sqlsubtype & 0xff) == kCsOctets) {
            v.Kind = TUniValue::vkBytes;
            v.Bytes = QByteArray(p + 2, len);
            return;
        }
        v.SetUtf8(p + 2, len, views);
        return;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        v = TUniValue::FromExact(FromFb(ts.timestamp_date, ts.timestamp_time), TExactKind::ekDateTime);
        return;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        v = TUniValue::FromExact(FromFb(d, 0), TExactKind::ekDate);
        return;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        // Counts from midnight, so no day origin is added here.
        v = TUniValue::FromExact(TExactDateTime{qint64(t) * kMicrosPerTick, TExactDateTime::NoZone},
                                 TExactKind::ekTime);
        return;
    }
    case SQL_BLOB:
        ReadBlob(var, var.sqlsubtype == 1, v, db, tr);
        return;
    default:
        v.Kind = TUniValue::vkBytes;
        v.Bytes = QByteArray(p, int(VarSize(var)));
        return;
    }
}

namespace {

// Creates a blob, writes the data in pieces and returns the id to bind. The id belongs to the
// transaction tr, so the statement must run in the same one.
ISC_QUAD WriteBlob(const QByteArray& data, isc_db_handle* db, isc_tr_handle* tr) {
    TFbStatus st;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    if (isc_create_blob2(&st, db, tr, &blob, &id, 0, nullptr))
        RaiseStatus(st.S);
    constexpr qsizetype kSegment = 32768;
    for (qsizetype at = 0; at < data.size(); at += kSegment) {
        // A segment length is an unsigned short, hence the pieces: 70000 bytes go as 32768, 32768
        // and 4464.
        const auto n = static_cast<unsigned short>(std::min(kSegment, data.size() - at));
        if (isc_put_segment(&st, &blob, n, data.constData() + at)) {
            // Cancelling discards the half-written blob; the separate vector keeps the write error
            // in st for RaiseStatus.
            TFbStatus ignored;
            isc_cancel_blob(&ignored, &blob);
            RaiseStatus(st.S);
        }
    }
    if (isc_close_blob(&st, &blob))
        RaiseStatus(st.S);
    return id;
}

ISC_TIMESTAMP ToFb(const TExactDateTime& e) {
    // Division truncates towards zero, so an instant before 2000-01-01 with a part of a day needs
    // one day less. Micros = -1 gives day -1 and a rest of one day minus 1 microsecond, which is
    // 1999-12-31 at tick 863999999.
    const qint64 day = e.Micros / MicrosPerDay - (e.Micros % MicrosPerDay < 0 ? 1 : 0);
    const qint64 rest = e.Micros - day * MicrosPerDay;
    ISC_TIMESTAMP ts;
    ts.timestamp_date = ISC_DATE(day - kDayZero);
    ts.timestamp_time = ISC_TIME(rest / kMicrosPerTick);
    return ts;
}

} // namespace

// da must hold the described parameter types on entry. They decide how each value is sent, and the
// variables are then rewritten to the type actually used.
void BindValues(TFbSqlda& da, const std::vector<TUniBindValue>& params, std::vector<QByteArray>& store,
                isc_db_handle* db, isc_tr_handle* tr) {
    da.Allocate();
    store.clear();
    store.reserve(params.size());
    for (int i = 0; i < da.Count(); ++i) {
        XSQLVAR& var = da.Var(i);
        // A parameter without a supplied value gets a default-constructed TUniValue, so params may
        // be shorter than the described count.
        const TUniValue& v = size_t(i) < params.size() ? params[size_t(i)].Value : TUniValue();
        // Saved now, because the lambdas below overwrite sqltype.
        const int declared = var.sqltype & ~1;
        *var.sqlind = 0;
        auto asInt64 = [&](int64_t x) {
            var.sqltype = SQL_INT64 | 1;
            var.sqlscale = 0;
            var.sqllen = 8;
            std::memcpy(var.sqldata, &x, 8);
        };
        auto asBytes = [&](QByteArray data, int charset) {
            // A value that fits a VARCHAR goes as one: the server writes it into the blob itself,
            // without the round trips of creating one from here.
            if (declared == SQL_BLOB && data.size() > 32765) {
                const ISC_QUAD id = WriteBlob(data, db, tr);
                std::memcpy(var.sqldata, &id, sizeof id);
                return;
            }
            // With the 2-byte length in front, 32765 bytes make 32767, the largest value of a
            // short. Longer data is possible only for a blob parameter, handled above.
            if (data.size() > 32765)
                throw EUniError(QStringLiteral("パラメーター %1 の値が長すぎます（%2 バイト）。")
                                    .arg(i + 1)
                                    .arg(data.size()));
            QByteArray buf(2, '\0');
            const uint16_t len = uint16_t(data.size());
            std::memcpy(buf.data(), &len, 2);
            buf += data;
            store.push_back(std::move(buf));
            var.sqltype = SQL_VARYING | 1;
            var.sqlsubtype = short(charset);
            var.sqlscale = 0;
            var.sqllen = short(len);
            // Points into the QByteArray held by store, not into da's own buffer, so store must
            // not be cleared before the statement has run.
            var.sqldata = store.back().data();
        };
        switch (v.Kind) {
        case TUniValue::vkNull:
            *var.sqlind = -1;
            break;
        case TUniValue::vkBool:
        case TUniValue::vkInt: {
            const int64_t x = v.Kind == TUniValue::vkBool ? (v.Bool ? 1 : 0) : v.Int;
            if (declared == SQL_BOOLEAN)
                *var.sqldata = x != 0 ? 1 : 0;
            else if (declared == SQL_BLOB || declared == SQL_TEXT || declared == SQL_VARYING)
                asBytes(v.Kind == TUniValue::vkBool ? QByteArray(v.Bool ? "TRUE" : "FALSE")
                                                    : QByteArray::number(x),
                        kCsUtf8);
            else
                asInt64(x);
            break;
        }
        case TUniValue::vkFloat:
            if (declared == SQL_BLOB) {
                asBytes(v.ToText().toUtf8(), kCsUtf8);
            } else {
                // Sent as a double for text parameters too, leaving the conversion to the server.
                // The 8-byte rounding in Allocate provides the room.
                var.sqltype = SQL_DOUBLE | 1;
                var.sqlscale = 0;
                var.sqllen = 8;
                std::memcpy(var.sqldata, &v.Float, 8);
            }
            break;
        case TUniValue::vkText:
        case TUniValue::vkUtf8View: {
            const QByteArray utf8 =
                v.Kind == TUniValue::vkText ? v.Text.toUtf8() : QByteArray(v.View, v.ViewLength);
            asBytes(utf8, kCsUtf8);
            break;
        }
        case TUniValue::vkBytes:
            // The OCTETS character set marks the data as raw bytes, so the server does not
            // transliterate them as text.
            asBytes(v.Bytes, kCsOctets);
            break;
        case TUniValue::vkDateTime: {
            if (v.DateTime.IsInfinite())
                throw EUniError(QStringLiteral("Firebird は無限大の日付を扱えません。"));
            switch (declared) {
            case SQL_TYPE_DATE: {
                // Only the day half is copied, as a DATE buffer takes 4 bytes. sqltype stays as
                // described.
                const ISC_TIMESTAMP ts = ToFb(UniExactOf(v, TExactKind::ekDate));
                std::memcpy(var.sqldata, &ts.timestamp_date, sizeof ts.timestamp_date);
                break;
            }
            case SQL_TYPE_TIME: {
                const TExactDateTime t = UniExactOf(v, TExactKind::ekTime);
                // Ticks are 100 microseconds, so finer digits are cut, not rounded: 1234567
                // microseconds become 12345 ticks.
                const ISC_TIME x = ISC_TIME(t.Micros / kMicrosPerTick);
                std::memcpy(var.sqldata, &x, sizeof x);
                break;
            }
            case SQL_TEXT:
            case SQL_VARYING:
            case SQL_BLOB:
                asBytes(v.ToText().toUtf8(), kCsUtf8);
                break;
            default: {
                // For a TIMESTAMP parameter, and for other types not listed above, the full
                // timestamp is sent and the server converts it if it can.
                const ISC_TIMESTAMP ts = ToFb(UniExactOf(v, TExactKind::ekDateTime));
                var.sqltype = SQL_TIMESTAMP | 1;
                var.sqlscale = 0;
                var.sqllen = sizeof ts;
                std::memcpy(var.sqldata, &ts, sizeof ts);
                break;
            }
            }
            break;
        }
        }
    }
}

} // namespace fbdriver
