#pragma once
// Shared vocabulary of the data access layer: values, column descriptions, isolation levels,
// option kinds, monitor flags and the layer's errors.
//
// Contract:
// - TUniValue is one cell or parameter value. Kind says which member holds it; Null has none.
//   Numeric values of exact types (NUMERIC/DECIMAL) travel as text so no digit is lost.
//   Dates and times (vkDateTime) are exact: DateTime (TExactDateTime: microseconds, zone, BC
//   years, infinity) with DateKind saying whether it is a date, a time of day or both; Float
//   carries the same moment as a TDateTime number for code that computes with it.
//   A driver hands every value over in the class the database gave it: a value that a column's
//   declared type cannot hold (text in an INTEGER column of SQLite) comes as what it is, never
//   as NULL and never converted.
//   ServerType is the server's type code of the column a value belongs to (PostgreSQL type OID),
//   0 when none: a driver that has type codes binds the value as that type (so a float4 or a
//   timetz original finds its row).
// - EUniError carries the server's message, its numeric code (0 when the server gives none) and
//   the SQLSTATE where the driver has one. It never carries a password.
// - EUniCancelled is the outcome of Break(): a statement that was interrupted on purpose. It is a
//   distinct class so callers can tell a cancel from a failure.
// - EUniConnectionLost: the session went away (server gone, backend terminated); the connection
//   object is disconnected and may be connected again.
#include "Platform/Core/DateUtils.h"
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

enum class TUniDataType {
    dtUnknown,
    dtBoolean,
    dtSmallInt,
    dtInteger,
    dtLargeInt,
    dtFloat,
    dtNumeric,   // exact decimal, value as text
    dtString,    // text with a declared maximum length (Size)
    dtFixedChar, // blank-padded text of fixed length (Size)
    dtMemo,      // text without a length limit
    dtBlob,      // bytes
    dtDate,
    dtTime,
    dtDateTime,
    dtGuid,
};
const char* UniDataTypeName(TUniDataType t);

struct TUniValue {
    // vkUtf8View: text as UTF-8 bytes owned by the driver, valid until the cursor's next Fetch;
    // only handed to sinks that ask for it (TUniRowSink::AcceptsUtf8View).
    enum TKind : uint8_t { vkNull, vkBool, vkInt, vkFloat, vkText, vkBytes, vkDateTime, vkUtf8View };
    TKind Kind = vkNull;
    TExactKind DateKind = TExactKind::ekDateTime;
    bool Bool = false;
    // vkText that is the exact decimal text of a numeric value (FromDecimal): bound as a number,
    // SQLite taking it as the integer or real it spells exactly (the class it stored it in).
    bool Decimal = false;
    int ServerType = 0;
    int64_t Int = 0;
    double Float = 0; // also the TDateTime of vkDateTime
    QString Text;
    QByteArray Bytes;
    const char* View = nullptr;
    int ViewLength = 0;
    TExactDateTime DateTime;

    TUniValue() = default;
    static TUniValue Null() { return {}; }
    static TUniValue FromBool(bool v) {
        TUniValue r;
        r.Kind = vkBool;
        r.Bool = v;
        return r;
    }
    static TUniValue FromInt(int64_t v) {
        TUniValue r;
        r.Kind = vkInt;
        r.Int = v;
        return r;
    }
    static TUniValue FromFloat(double v) {
        TUniValue r;
        r.Kind = vkFloat;
        r.Float = v;
        return r;
    }
    static TUniValue FromText(const QString& v) {
        TUniValue r;
        r.Kind = vkText;
        r.Text = v;
        return r;
    }
    static TUniValue FromDecimal(const QString& v) {
        TUniValue r = FromText(v);
        r.Decimal = true;
        return r;
    }
    static TUniValue FromBytes(const QByteArray& v) {
        TUniValue r;
        r.Kind = vkBytes;
        r.Bytes = v;
        return r;
    }
    // A TDateTime number, rounded to the microsecond.
    static TUniValue FromDateTime(double v) {
        TUniValue r;
        r.Kind = vkDateTime;
        r.Float = v;
        r.DateTime = ExactFromDateTime(v, TExactKind::ekDateTime);
        return r;
    }
    static TUniValue FromExact(const TExactDateTime& v, TExactKind kind) {
        TUniValue r;
        r.Kind = vkDateTime;
        r.DateKind = kind;
        r.DateTime = v;
        r.Float = ExactToDateTime(v, kind);
        return r;
    }

    bool IsNull() const { return Kind == vkNull; }
    void Clear() {
        Kind = vkNull;
        Decimal = false;
        Text.clear();
        Bytes.clear();
    }
    // Text of a fetched cell: a view of the driver's buffer (valid until its next Fetch) when the
    // sink takes views, else a copy.
    void SetUtf8(const char* data, int length, bool asView);
    // Text form used by the monitor, COPY and text protocols: ISO dates, '.' decimals, "true"/"false".
    QString ToText() const;
    bool operator==(const TUniValue& o) const;
};

// One result column as the driver describes it.
struct TUniColumnInfo {
    QString Name;
    QString TypeName;  // the server's own type name ("varchar", "INTEGER", ...)
    int TypeCode = -1; // server type code where there is one (PostgreSQL type OID), else -1
    TUniDataType DataType = TUniDataType::dtUnknown;
    int Size = 0;      // maximum length for text types, 0 when unbounded or not text
    int Precision = 0; // digits for numeric types
    int Scale = 0;
    bool Nullable = true;
    // Where the column comes from, when the driver knows it (for posting edits back).
    QString BaseSchema;
    QString BaseTable;
    QString BaseColumn;
    bool IsKey = false; // part of the base table's primary key
};

enum class TCRIsolationLevel {
    ilReadCommitted,
    ilReadUnCommitted,
    ilRepeatableRead,
    ilIsolated,
    ilSnapshot,
    ilCustom
};
QString IsolationLevelName(TCRIsolationLevel level);
// False when the name is no member (exact, case-sensitive).
bool IsolationLevelFromName(const QString& name, TCRIsolationLevel& level);

enum class TSpecificOptionType { soConnection, soDataSet, soScript, soLoader };

// Monitor event kinds; the ordinals are those the SQL log shows by name.
enum class TUniTraceFlag {
    tfQPrepare,
    tfQExecute,
    tfQFetch,
    tfError,
    tfStmt,
    tfConnect,
    tfTransact,
    tfBlob,
    tfService,
    tfMisc,
    tfParams,
    tfObjDestroy,
    tfPool
};

enum class TUniParamDirection { pdInput, pdOutput, pdInputOutput, pdResult };

class EUniError : public Exception {
public:
    explicit EUniError(const QString& message = QString(), int errorCode = 0,
                       const QString& sqlState = QString())
        : Exception(message), FErrorCode(errorCode), FSqlState(sqlState) {}
    int ErrorCode() const { return FErrorCode; }
    const QString& SqlState() const { return FSqlState; }
    const char* ClassName() const override { return "EUniError"; }
    std::shared_ptr<Exception> Clone() const override { return std::make_shared<EUniError>(*this); }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FErrorCode;
    QString FSqlState;
};
ORVANTA_EXCEPTION_CLASS(EUniCancelled, EUniError)
ORVANTA_EXCEPTION_CLASS(EUniConnectionLost, EUniError)

// The exact value of a vkDateTime value as the given kind: a date keeps the day, a time of day the
// time (and zone); a time asked for as a date-time is that time on 1899-12-30.
TExactDateTime UniExactOf(const TUniValue& value, TExactKind kind);
TExactKind UniExactKindOf(TUniDataType type, TExactKind otherwise);

// A finite float as normal decimal text (what decimal fields store: "-12.5", "0.000123", no
// exponent), from its shortest round-trip digits, written to out (room for 32 chars); the length,
// or 0 when the value needs the general conversion (non-finite, or spelt with an exponent by the
// general text form).
int UniFloatToDecimalText(double value, char* out);
