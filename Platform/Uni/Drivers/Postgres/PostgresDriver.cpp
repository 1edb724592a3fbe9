#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"

#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/UniProviders.h"

#include <QHash>
#include <QLocale>
#include <libpq-fe.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

constexpr unsigned kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
                   kText = 25, kOid = 26, kJson = 114, kXml = 142, kFloat4 = 700, kFloat8 = 701, kMoney = 790,
                   kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                   kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700, kUuid = 2950,
                   kJsonb = 3802;

} // namespace

void PostgresMapType(unsigned oid, int typmod, TUniColumnInfo& c) {
    c.TypeCode = int(oid);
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
    default:
        c.DataType = TUniDataType::dtMemo;
        break;
    }
}

void PostgresAppendCopyValue(QByteArray& out, const TUniValue& v, TUniDataType columnType) {
    auto appendEscaped = [&](const QByteArray& s) {
        out.reserve(out.size() + s.size() + 8);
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
        out.append(text, ExactToIsoAscii(UniExactOf(v, kind), kind, text));
        return;
    }
    }
}

namespace {

class TPgConnection;

QString ResultMessage(const PGresult* res, PGconn* conn) {
    if (res) {
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        if (primary) {
            QString m = QString::fromUtf8(primary);
            if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL))
                m += u'\n' + QString::fromUtf8(detail);
            if (const char* hint = PQresultErrorField(res, PG_DIAG_MESSAGE_HINT))
                m += u'\n' + QString::fromUtf8(hint);
            return m;
        }
        const char* m = PQresultErrorMessage(res);
        if (m && *m)
            return QString::fromUtf8(m).trimmed();
    }
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// Raises the error of a failed result (or of the connection when res is null).
[[noreturn]] void RaisePg(PGconn* conn, const PGresult* res) {
    const QString msg = ResultMessage(res, conn);
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QString sqlState = state ? QString::fromLatin1(state) : QString();
    if (sqlState == u"57014")
        throw EUniCancelled(QStringLiteral("実行がキャンセルされました。") + u'\n' + msg, 0, sqlState);
    // The server ends the session only with a FATAL or PANIC report: an ERROR of class 08 (a bind
    // message with the wrong number of values for the user's own $n) leaves it usable.
    const char* severity = res ? PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    const bool sessionEnds = !severity || qstrcmp(severity, "ERROR") != 0;
    if (PQstatus(conn) == CONNECTION_BAD ||
        (sessionEnds && (sqlState.startsWith(u"08") || sqlState == u"57P01" || sqlState == u"57P02" ||
                         sqlState == u"57P03")))
        throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。") + u'\n' + msg, 0,
                                 sqlState);
    throw EUniError(msg, 0, sqlState);
}

struct TPgBinds {
    std::vector<Oid> Types;
    std::vector<QByteArray> Data;
    std::vector<const char*> Values;
    std::vector<int> Lengths;
    std::vector<int> Formats;
};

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
    default:
        return 0;
    }
}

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

int HexVal(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void DecodeBytea(const char* p, int len, QByteArray& out) {
    if (len >= 2 && p[0] == '\\' && p[1] == 'x') {
        out.resize((len - 2) / 2);
        char* d = out.data();
        int j = 0;
        for (int i = 2; i + 1 < len; i += 2)
            d[j++] = char((HexVal(p[i]) << 4) | HexVal(p[i + 1]));
        out.resize(j);
        return;
    }
    size_t n = 0;
    unsigned char* u = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &n);
    out = QByteArray(reinterpret_cast<const char*>(u), qsizetype(n));
    PQfreemem(u);
}

void ReadValue(const PGresult* res, int row, int col, const TUniColumnInfo& c, TUniValue& v,
               bool views = false) {
    if (PQgetisnull(res, row, col)) {
        v.Kind = TUniValue::vkNull;
        return;
    }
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
        if (TryIsoToExact(p, len, kind, v.DateTime)) {
            v.Kind = TUniValue::vkDateTime;
            v.DateKind = kind;
            v.Float = ExactToDateTime(v.DateTime, kind);
            return;
        }
        break; // another DateStyle set by the user: the text as the server wrote it
    }
    default:
        break;
    }
    if (views) { // the result stays alive until the next Fetch
        v.Kind = TUniValue::vkUtf8View;
        v.View = p;
        v.ViewLength = len;
        return;
    }
    v.Kind = TUniValue::vkText;
    v.Text = Utf8ToText(p, len);
}

class TPgCursor;

class TPgConnection : public TUniDriverConnection {
public:
    ~TPgConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        const auto opt = [&](const char* name) {
            return UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                  QString::fromLatin1(name));
        };
        std::vector<std::pair<QByteArray, QByteArray>> kv;
        if (!p.Server.isEmpty())
            kv.emplace_back("host", p.Server.toUtf8());
        if (p.Port > 0)
            kv.emplace_back("port", QByteArray::number(p.Port));
        if (!p.Database.isEmpty())
            kv.emplace_back("dbname", p.Database.toUtf8());
        if (!p.Username.isEmpty())
            kv.emplace_back("user", p.Username.toUtf8());
        kv.emplace_back("password",
                        p.Password.toUtf8()); // empty: no password from the environment files either
        kv.emplace_back("client_encoding", "UTF8");
        // Dates in ISO form and floats in their shortest exact digits: what fetch reads exactly.
        kv.emplace_back("options", "-c DateStyle=ISO,YMD -c extra_float_digits=1");
        const QString timeout = opt("ConnectionTimeout").trimmed();
        if (!timeout.isEmpty() && timeout != u"0")
            kv.emplace_back("connect_timeout", timeout.toUtf8());
        const QString app = opt("ApplicationName");
        kv.emplace_back("application_name", app.isEmpty() ? QByteArray("Orvanta") : app.toUtf8());
        static const QHash<QString, QByteArray> ssl{
            {"smDisable", "disable"}, {"smAllow", "allow"},        {"smPrefer", "prefer"},
            {"smRequire", "require"}, {"smVerifyCA", "verify-ca"}, {"smVerifyFull", "verify-full"}};
        const QString sslMode = opt("SSLMode");
        if (ssl.contains(sslMode))
            kv.emplace_back("sslmode", ssl.value(sslMode));
        std::vector<const char*> keys, values;
        for (const auto& [k, v] : kv) {
            keys.push_back(k.constData());
            values.push_back(v.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (!conn)
            throw EUniError(QStringLiteral("PostgreSQL への接続に失敗しました（メモリー不足）。"));
        if (PQstatus(conn) != CONNECTION_OK) {
            const QString msg = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            PQfinish(conn);
            throw EUniError(msg);
        }
        // Notices and warnings go to the connection's info-message event and the monitor.
        PQsetNoticeReceiver(conn, &TPgConnection::NoticeReceived, this);
        {
            std::lock_guard<std::mutex> g(FLock);
            FConn = conn;
            FCancel = PQgetCancel(conn);
        }
        try {
            const QString schema = opt("Schema").trimmed();
            if (!schema.isEmpty())
                Exec("SELECT set_config('search_path', quote_ident($1::text) || ', public', false)",
                     {TUniBindValue{TUniValue::FromText(schema), TUniDataType::dtMemo}});
        } catch (...) {
            Close();
            throw;
        }
    }

    void Close() override;
    bool IsOpen() const override { return FConn != nullptr; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override;

    void StartTransaction(TCRIsolationLevel level) override {
        const char* sql = "BEGIN ISOLATION LEVEL READ COMMITTED";
        switch (level) {
        case TCRIsolationLevel::ilReadUnCommitted:
            sql = "BEGIN ISOLATION LEVEL READ UNCOMMITTED";
            break;
        case TCRIsolationLevel::ilRepeatableRead:
        case TCRIsolationLevel::ilSnapshot:
            sql = "BEGIN ISOLATION LEVEL REPEATABLE READ";
            break; // a snapshot
        case TCRIsolationLevel::ilIsolated:
            sql = "BEGIN ISOLATION LEVEL SERIALIZABLE";
            break;
        default:
            break;
        }
        Exec(sql, {});
    }
    void Commit() override { Exec("COMMIT", {}); }
    void Rollback() override { Exec("ROLLBACK", {}); }
    bool InTransaction() override {
        if (!FConn)
            return false;
        switch (PQtransactionStatus(FConn)) {
        case PQTRANS_INTRANS:
        case PQTRANS_INERROR:
            FInTx = true;
            break;
        case PQTRANS_IDLE:
            FInTx = false;
            break;
        default:
            break; // a statement is streaming: the last known state holds
        }
        return FInTx;
    }

    // The request goes out only while a round trip of ours is in flight, and the end of that
    // round trip (SetBusy(false)) waits for it under the same lock. libpq's PQcancel returns
    // once the server has taken the request and signalled the backend; a backend that is idle
    // then (it finished the statement and waits for the next) discards the signal, because the
    // server ignores a cancel that arrives while it reads a command. So a request can only
    // reach the statement it was sent for or none: the next statement is sent after it.
    void Break() override {
        QString failure;
        if (!SendCancel(failure))
            throw EUniError(failure);
    }
    // False with the reason when the request could not be delivered.
    bool SendCancel(QString& failure) {
        std::lock_guard<std::mutex> g(FLock);
        if (!FCancel || !FBusy.load())
            return true; // nothing in flight: a cancel now could hit the next statement
        char err[256] = {0};
        if (PQcancel(FCancel, err, sizeof err))
            return true;
        failure = QString::fromUtf8(err).trimmed();
        return false;
    }

    QString ServerVersion() override {
        const char* v = FConn ? PQparameterStatus(FConn, "server_version") : nullptr;
        return v ? QString::fromUtf8(v).section(u' ', 0, 0) : QString();
    }
    QString ServerVersionFull() override { return ScalarText("SELECT version()"); }
    QString ClientVersion() override {
        const int v = PQlibVersion();
        return QStringLiteral("%1.%2").arg(v / 10000).arg(v % 10000);
    }
    QStringList GetDatabaseNames() override {
        QStringList names;
        auto c = Execute(
            QStringLiteral(
                "SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate ORDER BY 1"),
            {}, TUniExecMode::emStream, false);
        std::vector<TUniValue> row;
        while (c->Fetch(row))
            names << row[0].Text;
        return names;
    }

    QStringList MetaDataKinds() override;
    QStringList MetaDataRestrictions(const QString& kind) override;
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override;
    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                const std::vector<TUniColumnInfo>& columns,
                                                const QStringList& options) override;

    // Used by cursors and the loader.
    PGconn* Conn() {
        if (!FConn && FLost)
            throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。"));
        if (!FConn)
            throw EUniError(QStringLiteral("データベースに接続されていません。"));
        return FConn;
    }
    // Under the lock Break() holds while its request is in flight: the end of a round trip
    // waits for a cancel request that is on its way, so it cannot reach the next statement.
    void SetBusy(bool b) {
        std::lock_guard<std::mutex> g(FLock);
        FBusy.store(b);
    }
    // The session cannot be freed (a COPY that will not end, a broken protocol state): the
    // handle is given up and later calls raise EUniConnectionLost.
    void MarkLost() {
        FActive = nullptr;
        FLost = FreeSession() || FLost;
    }
    // Takes the session's handles out under the lock, so that a Break() meanwhile finds none, and
    // frees them. True when there was a session.
    bool FreeSession() {
        PGconn* conn;
        PGcancel* cancel;
        {
            std::lock_guard<std::mutex> g(FLock);
            conn = FConn;
            cancel = FCancel;
            FConn = nullptr;
            FCancel = nullptr;
            FBusy.store(false);
        }
        if (cancel)
            PQfreeCancel(cancel);
        if (conn)
            PQfinish(conn);
        return conn != nullptr;
    }
    // Sends the data of a COPY ... FROM STDIN, or refuses it for want of data (refused then
    // tells RaiseResult that the server's "COPY failed" is our refusal, not a cancel).
    void FeedCopy(PGconn* conn, bool hasInput, const QByteArray& data, bool& refused);
    // Raises the error of a failed result (null: of the session).
    [[noreturn]] void RaiseResult(PGconn* conn, const PGresult* r, bool copyRefused);
    [[noreturn]] void RaiseLost(const QString& why) {
        MarkLost();
        throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。") + u'\n' + why);
    }
    // Reads every result left on the session. A COPY still waiting for data is ended with a
    // failure, lines of a COPY TO are read and dropped, so this never spins on a COPY state.
    // False when the session could not be freed.
    bool Drain(PGconn* conn) {
        while (PGresult* r = PQgetResult(conn)) {
            const auto st = PQresultStatus(r);
            PQclear(r);
            if (!EndCopyState(conn, st))
                return false;
        }
        return PQstatus(conn) != CONNECTION_BAD;
    }
    // Deals with a COPY state a result reports; false when the session is stuck in it.
    bool EndCopyState(PGconn* conn, ExecStatusType st) {
        if (st == PGRES_COPY_IN)
            return PQputCopyEnd(conn, "COPY abandoned by the client") == 1;
        if (st == PGRES_COPY_OUT) {
            char* buf = nullptr;
            int n;
            while ((n = PQgetCopyData(conn, &buf, 0)) > 0)
                PQfreemem(buf);
            return n == -1;
        }
        return st != PGRES_COPY_BOTH;
    }
    static void NoticeReceived(void* arg, const PGresult* res) {
        auto* self = static_cast<TPgConnection*>(arg);
        if (!self->OnInfoMessage || !res)
            return;
        QString text;
        if (const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) {
            text = QString::fromUtf8(primary);
            if (const char* detail = PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL))
                text += u'\n' + QString::fromUtf8(detail);
            if (const char* hint = PQresultErrorField(res, PG_DIAG_MESSAGE_HINT))
                text += u'\n' + QString::fromUtf8(hint);
        } else {
            text = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        }
        try {
            self->OnInfoMessage(text);
        } catch (...) {
            // Nothing may unwind through libpq; a failing handler loses only its message.
        }
    }
    // Ends a streaming cursor that still holds the session.
    void ReleaseSession();
    TPgCursor* FActive = nullptr; // Not owned; the cursor streaming on the session, if any.

    void Exec(const char* sql, const std::vector<TUniBindValue>& params) {
        auto c = Execute(QString::fromUtf8(sql), params, TUniExecMode::emExecute, false);
        c->Close();
    }
    QString ScalarText(const char* sql) {
        auto c = Execute(QString::fromUtf8(sql), {}, TUniExecMode::emStream, false);
        std::vector<TUniValue> row;
        return c->Fetch(row) && !row.empty() ? row[0].ToText() : QString();
    }
    // Fills base table, column, key and type names for described columns.
    // Fills base table, column, key and type names for described columns; true when it ran
    // statements of its own.
    bool ResolveColumns(std::vector<TUniColumnInfo>& cols,
                        const std::vector<std::pair<unsigned, int>>& origins, bool extended);

private:
    PGconn* FConn = nullptr;
    PGcancel* FCancel = nullptr;
    std::mutex FLock; // guards FConn/FCancel against Break() from another thread
    std::atomic<bool> FBusy{false};
    bool FLost = false; // the handle was given up (MarkLost)
    bool FInTx = false;
    QHash<unsigned, QString> FTypeNames; // names of types outside the built-in table
};

class TPgCursor : public TUniDriverCursor {
public:
    TPgCursor(TPgConnection& owner, TUniExecMode mode) : FOwner(owner), FMode(mode) {}
    ~TPgCursor() override { Close(); }

    std::vector<TUniColumnInfo> FColumns;
    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    bool Eof() const override { return FEof; }
    bool Truncated() const override { return FTruncated; }

    // Single-row mode: the first result, already read, gives the columns. takeColumns: the
    // statement was not described first, so the first result's description is the columns'.
    void StartStream(bool takeColumns = false) {
        FOwner.FActive = this;
        FStreaming = true;
        FEof = false;
        FTakeColumns = takeColumns;
        Next();
    }

    void SetUtf8Views(bool on) override { FViews = on; }

    bool Fetch(std::vector<TUniValue>& row) override {
        if (FPrevious) { // views into it end here
            PQclear(FPrevious);
            FPrevious = nullptr;
        }
        if (FEof)
            return false;
        if (FOwner.CancelRequested()) {
            // Asked to stop while rows were pending: end the rows here, whatever is on the wire.
            Close();
            throw EUniCancelled(UniCancelledMessage());
        }
        if (FCopyOut)
            return FetchCopyLine(row);
        if (!FCurrent) {
            Next();
            if (FEof)
                return false;
            if (FCopyOut)
                return FetchCopyLine(row);
        }
        const int n = int(FColumns.size());
        row.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            ReadValue(FCurrent, 0, i, FColumns[size_t(i)], row[size_t(i)], FViews);
        FPrevious = FCurrent;
        FCurrent = nullptr;
        return true;
    }

    // Gives the session back: cancels the rest of the rows and reads what is left.
    void Close() override {
        if (FCurrent) {
            PQclear(FCurrent);
            FCurrent = nullptr;
        }
        if (FPrevious) {
            PQclear(FPrevious);
            FPrevious = nullptr;
        }
        if (FStreaming) {
            FStreaming = false;
            PGconn* conn = nullptr;
            try {
                conn = FOwner.Conn();
            } catch (...) {
            }
            if (conn) {
                if (!FEof) {
                    QString ignored; // without the cancel the rest is read to its end instead
                    FOwner.SendCancel(ignored);
                }
                if (!FOwner.Drain(conn))
                    FOwner.MarkLost();
            }
            if (FOwner.FActive == this)
                FOwner.FActive = nullptr;
            FOwner.SetBusy(false);
        }
        FEof = true;
    }

    void Detach() {
        if (!FEof)
            FTruncated = true;
        Close();
    }

    void SetColumnsFrom(const PGresult* res) {
        const int n = PQnfields(res);
        FColumns.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            TUniColumnInfo& c = FColumns[size_t(i)];
            c.Name = Utf8ToText(QByteArrayView(PQfname(res, i)));
            PostgresMapType(PQftype(res, i), PQfmod(res, i), c);
        }
    }

    // COPY FROM STDIN: the data the caller gave, or none (then the COPY fails, clearly).
    bool FHasCopyInput = false;
    QByteArray FCopyInput;

private:
    bool FetchCopyLine(std::vector<TUniValue>& row) {
        PGconn* conn = FOwner.Conn();
        char* buf = nullptr;
        const int n = PQgetCopyData(conn, &buf, 0);
        if (n > 0) {
            int len = n;
            if (len > 0 && buf[len - 1] == '\n')
                --len;
            row.resize(1);
            row[0].Kind = TUniValue::vkText;
            row[0].Text = Utf8ToText(buf, len);
            PQfreemem(buf);
            return true;
        }
        FCopyOut = false;
        if (n == -2)
            FailStream(conn, nullptr);
        Next(); // the COPY's own result: its row count, or the error that ended it
        return false;
    }

    void Next() {
        PGconn* conn = FOwner.Conn();
        PGresult* r = PQgetResult(conn);
        if (!r) {
            FinishStream();
            return;
        }
        if (FTakeColumns &&
            (PQresultStatus(r) == PGRES_SINGLE_TUPLE || PQresultStatus(r) == PGRES_TUPLES_OK)) {
            SetColumnsFrom(r);
            FTakeColumns = false;
        }
        switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE:
            FCurrent = r;
            return;
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK: {
            const char* tuples = PQcmdTuples(r);
            if (tuples && *tuples && PQresultStatus(r) == PGRES_COMMAND_OK)
                FRowsAffected = std::strtoll(tuples, nullptr, 10);
            PQclear(r);
            FinishStream();
            return;
        }
        case PGRES_EMPTY_QUERY:
            PQclear(r);
            FinishStream();
            return;
        case PGRES_COPY_OUT:
            // COPY ... TO STDOUT: its lines are the rows of one text column.
            PQclear(r);
            FCopyOut = true;
            FColumns.assign(1, TUniColumnInfo());
            FColumns[0].Name = QStringLiteral("COPY");
            FColumns[0].TypeName = QStringLiteral("text");
            FColumns[0].DataType = TUniDataType::dtMemo;
            return;
        case PGRES_COPY_IN:
            PQclear(r);
            FOwner.FeedCopy(conn, FHasCopyInput, FCopyInput, FCopyRefused);
            Next();
            return;
        default:
            FailStream(conn, r);
        }
    }

    // Reads the session free before raising, so it can run the next statement.
    [[noreturn]] void FailStream(PGconn* conn, PGresult* r) {
        FStreaming = false;
        FEof = true;
        FCopyOut = false;
        if (FOwner.FActive == this)
            FOwner.FActive = nullptr;
        try {
            FOwner.RaiseResult(conn, r, FCopyRefused);
        } catch (...) {
            if (r)
                PQclear(r);
            const bool freed = FOwner.Drain(conn);
            FOwner.SetBusy(false);
            if (!freed)
                FOwner.RaiseLost(QStringLiteral("COPY の状態から戻れません。"));
            throw;
        }
    }

    void FinishStream() {
        PGconn* conn = FOwner.Conn();
        const bool freed = FOwner.Drain(conn);
        FStreaming = false;
        FEof = true;
        FOwner.SetBusy(false);
        if (FOwner.FActive == this)
            FOwner.FActive = nullptr;
        if (!freed)
            FOwner.RaiseLost(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    }

    TPgConnection& FOwner;
    TUniExecMode FMode;
    PGresult* FCurrent = nullptr;
    PGresult* FPrevious = nullptr; // the row last handed out, kept for its views
    bool FViews = false;
    bool FStreaming = false;
    bool FEof = true;
    bool FTruncated = false;
    bool FTakeColumns = false;
    bool FCopyOut = false;
    bool FCopyRefused = false; // we ended a COPY FROM STDIN for want of data
    int64_t FRowsAffected = -1;
};

void TPgConnection::ReleaseSession() {
    if (FActive)
        FActive->Detach();
}

void TPgConnection::Close() {
    ReleaseSession();
    FreeSession();
    FInTx = false;
    FLost = false;
    FTypeNames.clear();
}

// Waits for a result of a synchronous step, keeping Break() armed meanwhile.
PGresult* Await(TPgConnection& owner, PGconn* conn, bool sent) {
    if (!sent) {
        owner.SetBusy(false);
        RaisePg(conn, nullptr);
    }
    PGresult* last = nullptr;
    PGresult* error = nullptr;
    bool stuck = false;
    while (PGresult* r = PQgetResult(conn)) {
        const auto st = PQresultStatus(r);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) {
            PQclear(r);
            if (!owner.EndCopyState(conn, st)) {
                stuck = true;
                break;
            }
            continue;
        }
        if ((st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE) && !error) {
            error = r;
            continue;
        }
        if (last)
            PQclear(last);
        last = r;
    }
    owner.SetBusy(false);
    if (stuck) {
        const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (last)
            PQclear(last);
        if (error)
            PQclear(error);
        owner.RaiseLost(why);
    }
    if (error) {
        if (last)
            PQclear(last);
        try {
            RaisePg(conn, error);
        } catch (...) {
            PQclear(error);
            throw;
        }
    }
    if (!last && PQstatus(conn) == CONNECTION_BAD)
        RaisePg(conn, nullptr);
    return last;
}

struct TResultGuard {
    PGresult* R;
    ~TResultGuard() {
        if (R)
            PQclear(R);
    }
};

// The protocol's parameter count is 16 bits wide.
constexpr size_t kMaxParams = 65535;
// libpq (before 16) takes a parameter description longer than 30,000 bytes for a lost protocol
// and drops the session: 4 bytes a parameter allow 7,498 described parameters.
constexpr size_t kMaxDescribedParams = 7498;
constexpr int kCopyChunk = 1 << 20;

void TPgConnection::FeedCopy(PGconn* conn, bool hasInput, const QByteArray& data, bool& refused) {
    int sent = 1;
    if (!hasInput) {
        refused = true;
        sent = PQputCopyEnd(conn, "COPY FROM STDIN: no data was given");
    } else {
        for (qsizetype at = 0; at < data.size() && sent == 1; at += kCopyChunk)
            sent = PQputCopyData(conn, data.constData() + at,
                                 int(std::min<qsizetype>(kCopyChunk, data.size() - at)));
        // A refused chunk means the server ended the COPY; its result says why.
        const int ended = PQputCopyEnd(conn, nullptr);
        if (sent == 1)
            sent = ended;
        else if (PQstatus(conn) != CONNECTION_BAD)
            sent = 1;
    }
    if (sent != 1) {
        // The COPY could not be ended: the session cannot run anything else.
        const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        RaiseLost(why);
    }
}

void TPgConnection::RaiseResult(PGconn* conn, const PGresult* r, bool copyRefused) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (copyRefused && state && std::strcmp(state, "57014") == 0)
        // The server reports our refusal as a cancelled COPY; it is no cancel of the user's.
        throw EUniError(
            QStringLiteral("COPY ... FROM STDIN に渡すデータがありません。"
                           "データ行は、スクリプトの中で COPY 文の次の行から \\. の行までに書いてください。"),
            0, QStringLiteral("57014"));
    RaisePg(conn, r);
}

std::unique_ptr<TUniDriverCursor> TPgConnection::Execute(const QString& sql,
                                                         const std::vector<TUniBindValue>& params,
                                                         TUniExecMode mode, bool extended) {
    QByteArray copyInput; // this statement's, whatever happens next
    bool hasCopyInput = TakeCopyInput(copyInput);
    ReleaseSession();
    PGconn* conn = Conn();
    if (params.size() > kMaxParams)
        throw EUniError(
            QStringLiteral(
                "パラメーターが %1 個あります。PostgreSQL のステートメントに渡せるパラメーターは %2 個までです。")
                .arg(params.size())
                .arg(kMaxParams));
    const QByteArray text = sql.toUtf8();
    TPgBinds b = MakeBinds(params);
    const int n = int(params.size());
    auto cursor = std::make_unique<TPgCursor>(*this, mode);
    cursor->FHasCopyInput = hasCopyInput;
    cursor->FCopyInput = copyInput;
    // Every round trip starts here: busy first, so a Break() from now on is delivered, then the
    // run's own request, so one that came before is not lost.
    const auto beginTrip = [&] {
        SetBusy(true);
        if (CancelRequested()) {
            SetBusy(false);
            throw EUniCancelled(UniCancelledMessage());
        }
    };

    if (mode == TUniExecMode::emExecute) {
        beginTrip();
        int64_t affected = -1;
        bool sent;
        if (n == 0) // a plain query may hold several statements
            sent = PQsendQuery(conn, text.constData());
        else
            sent = PQsendQueryParams(conn, text.constData(), n, b.Types.data(), b.Values.data(),
                                     b.Lengths.data(), b.Formats.data(), 0);
        if (!sent)
            SetBusy(false);
        // Sum the counts of every statement of the text.
        if (!sent)
            RaisePg(conn, nullptr);
        PGresult* error = nullptr;
        bool refused = false, stuck = false;
        try {
            while (PGresult* r = PQgetResult(conn)) {
                const auto st = PQresultStatus(r);
                if (st == PGRES_FATAL_ERROR || st == PGRES_BAD_RESPONSE) {
                    if (!error)
                        error = r;
                    else
                        PQclear(r);
                    continue;
                }
                if (st == PGRES_COPY_IN) {
                    PQclear(r);
                    FeedCopy(conn, hasCopyInput, copyInput, refused);
                    hasCopyInput = false; // one COPY of the text takes the data
                    continue;
                }
                if (st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) { // Execute keeps no rows
                    PQclear(r);
                    if (!EndCopyState(conn, st)) {
                        stuck = true;
                        break;
                    }
                    continue;
                }
                const char* tuples = PQcmdTuples(r);
                if (st == PGRES_COMMAND_OK && tuples && *tuples)
                    affected = (affected < 0 ? 0 : affected) + std::strtoll(tuples, nullptr, 10);
                PQclear(r);
            }
        } catch (...) {
            if (error)
                PQclear(error);
            throw;
        }
        SetBusy(false);
        if (stuck) {
            if (error)
                PQclear(error);
            RaiseLost(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
        }
        if (error) {
            TResultGuard g{error};
            RaiseResult(conn, error, refused);
        }
        if (PQstatus(conn) == CONNECTION_BAD)
            RaisePg(conn, nullptr);
        FInTx = PQtransactionStatus(conn) == PQTRANS_INTRANS || PQtransactionStatus(conn) == PQTRANS_INERROR;
        struct TDone : TUniDriverCursor {
            int64_t N;
            std::vector<TUniColumnInfo> None;
            explicit TDone(int64_t n) : N(n) {}
            const std::vector<TUniColumnInfo>& Columns() const override { return None; }
            bool Fetch(std::vector<TUniValue>&) override { return false; }
            int64_t RowsAffected() const override { return N; }
            bool Eof() const override { return true; }
            void Close() override {}
        };
        return std::make_unique<TDone>(affected);
    }

    if (params.size() > kMaxDescribedParams) {
        // Too many parameters to describe the statement: its columns come with its first
        // result, without base tables (the look-ups cannot run while the rows stream).
        if (mode == TUniExecMode::emDescribe)
            throw EUniError(
                QStringLiteral(
                    "パラメーターが %1 個あるため、実行せずに列の情報を得ることはできません（%2 個まで）。")
                    .arg(params.size())
                    .arg(kMaxDescribedParams));
        beginTrip();
        if (!PQsendQueryParams(conn, text.constData(), n, b.Types.data(), b.Values.data(), b.Lengths.data(),
                               b.Formats.data(), 0)) {
            SetBusy(false);
            RaisePg(conn, nullptr);
        }
        PQsetSingleRowMode(conn);
        cursor->StartStream(true);
        return cursor;
    }

    // Describe first (unnamed statement), so result columns can be resolved before rows stream.
    beginTrip();
    { TResultGuard g{Await(*this, conn, PQsendPrepare(conn, "", text.constData(), n, b.Types.data()))}; }
    beginTrip();
    TResultGuard desc{Await(*this, conn, PQsendDescribePrepared(conn, ""))};
    if (!desc.R)
        RaisePg(conn, nullptr);
    cursor->SetColumnsFrom(desc.R);
    std::vector<std::pair<unsigned, int>> origins;
    for (int i = 0; i < PQnfields(desc.R); ++i)
        origins.emplace_back(unsigned(PQftable(desc.R, i)), PQftablecol(desc.R, i));
    // The look-ups run statements of their own, which replace the unnamed one: parse again then.
    const bool lookedUp = ResolveColumns(cursor->FColumns, origins, extended);
    if (mode == TUniExecMode::emDescribe)
        return cursor;

    beginTrip();
    const bool sent =
        lookedUp ? PQsendQueryParams(conn, text.constData(), n, b.Types.data(), b.Values.data(),
                                     b.Lengths.data(), b.Formats.data(), 0)
                 : PQsendQueryPrepared(conn, "", n, b.Values.data(), b.Lengths.data(), b.Formats.data(), 0);
    if (!sent) {
        SetBusy(false);
        RaisePg(conn, nullptr);
    }
    PQsetSingleRowMode(conn);
    cursor->StartStream();
    return cursor;
}

bool TPgConnection::ResolveColumns(std::vector<TUniColumnInfo>& cols,
                                   const std::vector<std::pair<unsigned, int>>& origins, bool extended) {
    bool ran = false;
    // Names of types outside the built-in table (domains, enums, arrays ...).
    QStringList unknown;
    for (auto& c : cols)
        if (c.TypeName.isEmpty() && !FTypeNames.contains(unsigned(c.TypeCode)))
            unknown << QString::number(c.TypeCode);
    if (!unknown.isEmpty()) {
        auto cur = Execute(
            QStringLiteral(
                "SELECT oid::int8, format_type(oid, NULL) FROM pg_type WHERE oid = ANY($1::oid[])"),
            {TUniBindValue{TUniValue::FromText(u'{' + unknown.join(u',') + u'}'), TUniDataType::dtMemo}},
            TUniExecMode::emStream, false);
        std::vector<TUniValue> row;
        while (cur->Fetch(row))
            FTypeNames.insert(unsigned(row[0].Int), row[1].Text);
        ran = true;
    }
    for (auto& c : cols)
        if (c.TypeName.isEmpty())
            c.TypeName = FTypeNames.value(unsigned(c.TypeCode));
    if (!extended)
        return ran;
    std::set<unsigned> tables;
    for (const auto& o : origins)
        if (o.first != 0)
            tables.insert(o.first);
    if (tables.empty())
        return ran;
    QStringList ids;
    for (unsigned t : tables)
        ids << QString::number(t);
    auto cur = Execute(
        QStringLiteral(
            "SELECT c.oid::int8, n.nspname::text, c.relname::text, a.attnum::int, a.attname::text, a.attnotnull,"
            " COALESCE(a.attnum = ANY (SELECT unnest(i.indkey::int2[]) FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary), false)"
            " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
            " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
            " WHERE c.oid = ANY($1::oid[])"),
        {TUniBindValue{TUniValue::FromText(u'{' + ids.join(u',') + u'}'), TUniDataType::dtMemo}},
        TUniExecMode::emStream, false);
    struct TAttr {
        QString Schema, Table, Column;
        bool NotNull, Key;
    };
    QHash<quint64, TAttr> attrs;
    std::vector<TUniValue> row;
    while (cur->Fetch(row))
        attrs.insert((quint64(row[0].Int) << 16) | quint64(row[3].Int & 0xffff),
                     TAttr{row[1].Text, row[2].Text, row[4].Text, row[5].Bool, row[6].Bool});
    for (size_t i = 0; i < cols.size() && i < origins.size(); ++i) {
        if (origins[i].first == 0 || origins[i].second <= 0)
            continue;
        const auto it =
            attrs.constFind((quint64(origins[i].first) << 16) | quint64(origins[i].second & 0xffff));
        if (it == attrs.constEnd())
            continue;
        cols[i].BaseSchema = it->Schema;
        cols[i].BaseTable = it->Table;
        cols[i].BaseColumn = it->Column;
        cols[i].Nullable = !it->NotNull;
        cols[i].IsKey = it->Key;
    }
    return true;
}

class TPgLoader : public TUniDriverLoader {
public:
    TPgLoader(TPgConnection& owner, const QString& table, const std::vector<TUniColumnInfo>& columns,
              int bufferSize)
        : FOwner(owner), FColumns(columns), FBufferSize(bufferSize < 1024 ? 1024 : bufferSize) {
        owner.ReleaseSession();
        PGconn* conn = owner.Conn();
        QStringList names;
        for (const auto& c : columns)
            names << UniQuoteIdentifier(c.Name);
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                   .arg(UniQuoteQualifiedName(table), names.join(u','))
                                   .toUtf8();
        owner.SetBusy(true);
        PGresult* r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            owner.SetBusy(false);
            TResultGuard g{r};
            RaisePg(conn, r);
        }
        PQclear(r);
        FOpen = true;
    }
    ~TPgLoader() override {
        if (FOpen)
            Cancel();
    }
    void PutRow(const std::vector<TUniValue>& row) override {
        for (size_t i = 0; i < FColumns.size(); ++i) {
            if (i)
                FBuffer += '\t';
            PostgresAppendCopyValue(FBuffer, i < row.size() ? row[i] : TUniValue(), FColumns[i].DataType);
        }
        FBuffer += '\n';
        if (FBuffer.size() >= FBufferSize)
            Flush();
    }
    void Finish() override {
        Flush();
        PGconn* conn = FOwner.Conn();
        FOpen = false;
        if (PQputCopyEnd(conn, nullptr) != 1) {
            // The session may still hold the COPY: read it free (the server's error says why),
            // or give it up; it never stays busy.
            const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            if (PQstatus(conn) == CONNECTION_BAD)
                FOwner.RaiseLost(why);
            TResultGuard g{Await(FOwner, conn, true)};
            throw EUniError(why);
        }
        TResultGuard g{Await(FOwner, conn, true)};
    }
    void Cancel() override {
        if (!FOpen)
            return;
        FOpen = false;
        PGconn* conn = nullptr;
        try {
            conn = FOwner.Conn();
        } catch (...) {
            return;
        }
        const bool ended = PQputCopyEnd(conn, "load cancelled") == 1;
        const bool freed = ended && FOwner.Drain(conn);
        FOwner.SetBusy(false);
        if (!freed)
            FOwner.MarkLost(); // the next statement reports the lost session
    }

private:
    void Flush() {
        if (FBuffer.isEmpty())
            return;
        PGconn* conn = FOwner.Conn();
        if (PQputCopyData(conn, FBuffer.constData(), int(FBuffer.size())) != 1) {
            // The server ended the COPY (an error on its side): its result says why.
            FOpen = false;
            PQputCopyEnd(conn, nullptr);
            TResultGuard g{Await(FOwner, conn, true)};
            RaisePg(conn, nullptr);
        }
        FBuffer.clear();
    }

    TPgConnection& FOwner;
    std::vector<TUniColumnInfo> FColumns;
    QByteArray FBuffer;
    qsizetype FBufferSize;
    bool FOpen = false;
};

std::unique_ptr<TUniDriverLoader> TPgConnection::BeginLoad(const QString& table,
                                                           const std::vector<TUniColumnInfo>& columns,
                                                           const QStringList& options) {
    const int buffer = UniOptionValue(options, QStringLiteral("PostgreSQL"), TSpecificOptionType::soLoader,
                                      QStringLiteral("BufferSize"))
                           .toInt();
    return std::make_unique<TPgLoader>(*this, table, columns, buffer);
}

// Restriction values are $1.. in the order of the kind's restriction names; NULL matches all.

#define PG_SYS "n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp\\_%'"

const std::vector<TUniMetaKind>& MetaKinds() {
    static const std::vector<TUniMetaKind> kinds = {
        {"Tables",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", c.relname AS \"TABLE_NAME\","
         " CASE WHEN c.relkind IN ('v','m') THEN 'VIEW' ELSE 'TABLE' END AS \"TABLE_TYPE\","
         " obj_description(c.oid, 'pg_class') AS \"DESCRIPTION\""
         " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
         " WHERE c.relkind IN ('r','p','v','m','f') AND " PG_SYS
         " AND (NOT c.relispartition OR $3::text IS NOT NULL)"
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($2::text IS NULL OR n.nspname = $2::text)"
         " AND ($3::text IS NULL OR c.relname = $3::text)"
         " AND ($4::text IS NULL OR upper($4::text) = CASE WHEN c.relkind IN ('v','m') THEN 'VIEW' ELSE 'TABLE' END)"
         " ORDER BY 2, 3"},
        {"Columns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", c.relname AS \"TABLE_NAME\","
         " obj_description(c.oid, 'pg_class') AS \"TABLE_DESCRIPTION\","
         " a.attname AS \"COLUMN_NAME\", a.attnum::int AS \"POSITION\", t.typname::text AS \"DATA_TYPE\","
         " CASE WHEN a.atttypid IN (1042, 1043) AND a.atttypmod >= 4 THEN a.atttypmod - 4"
         "  WHEN a.atttypid = 1042 THEN 1 WHEN a.atttypid = 18 THEN 1 WHEN a.atttypid = 19 THEN 63 END AS \"DATA_LENGTH\","
         " CASE WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN ((a.atttypmod - 4) >> 16) & 65535"
         "  WHEN a.atttypid = 21 THEN 16 WHEN a.atttypid = 23 THEN 32 WHEN a.atttypid = 20 THEN 64"
         "  WHEN a.atttypid = 700 THEN 24 WHEN a.atttypid = 701 THEN 53 END AS \"DATA_PRECISION\","
         " CASE WHEN a.atttypid = 1700 AND a.atttypmod >= 4 THEN (a.atttypmod - 4) & 65535"
         "  WHEN a.atttypid IN (20, 21, 23) THEN 0 END AS \"DATA_SCALE\","
         " CASE WHEN a.attnotnull THEN 0 ELSE 1 END AS \"NULLABLE\","
         " pg_get_expr(ad.adbin, ad.adrelid) AS \"DEFAULT_VALUE\", col_description(c.oid, a.attnum) AS \"DESCRIPTION\""
         " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
         " JOIN pg_type t ON t.oid = a.atttypid"
         " LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum"
         " WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r','p','v','m','f') AND " PG_SYS
         " AND (NOT c.relispartition OR $3::text IS NOT NULL)"
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($2::text IS NULL OR n.nspname = $2::text)"
         " AND ($3::text IS NULL OR c.relname = $3::text) AND ($4::text IS NULL OR a.attname = $4::text)"
         " ORDER BY 2, 3, 6"},
        {"Indexes",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", c.relname AS \"TABLE_NAME\","
         " current_database() AS \"INDEX_CATALOG\", ni.nspname AS \"INDEX_SCHEMA\", ic.relname AS \"INDEX_NAME\","
         " i.indisunique AS \"UNIQUE\", i.indisprimary AS \"PRIMARY_KEY\""
         " FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
         " JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_namespace ni ON ni.oid = ic.relnamespace"
         " WHERE " PG_SYS
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($2::text IS NULL OR n.nspname = $2::text)"
         " AND ($3::text IS NULL OR c.relname = $3::text) AND ($4::text IS NULL OR ic.relname = $4::text)"
         " ORDER BY 2, 3, 6"},
        {"IndexColumns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", c.relname AS \"TABLE_NAME\","
         " ic.relname AS \"INDEX_NAME\", a.attname AS \"COLUMN_NAME\", k.ord::int AS \"COLUMN_POSITION\","
         " CASE WHEN (i.indoption[k.ord - 1] & 1) = 1 THEN 'DESC' ELSE 'ASC' END AS \"SORT_ORDER\", i.indisunique AS \"UNIQUE\""
         " FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
         " JOIN pg_class ic ON ic.oid = i.indexrelid"
         " CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord)"
         " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
         " WHERE k.ord <= i.indnkeyatts AND " PG_SYS
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($2::text IS NULL OR n.nspname = $2::text)"
         " AND ($3::text IS NULL OR c.relname = $3::text) AND ($4::text IS NULL OR ic.relname = $4::text)"
         " AND ($5::text IS NULL OR i.indisunique = (lower($5::text) IN ('1', 'true')))"
         " ORDER BY 2, 3, 4, 6"},
        {"Constraints",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\", c.relname AS \"TABLE_NAME\","
         " con.conname AS \"CONSTRAINT_NAME\","
         " CASE con.contype WHEN 'p' THEN 'PRIMARY KEY' WHEN 'u' THEN 'UNIQUE' WHEN 'f' THEN 'FOREIGN KEY'"
         "  WHEN 'c' THEN 'CHECK' WHEN 'x' THEN 'EXCLUDE' ELSE con.contype::text END AS \"CONSTRAINT_TYPE\""
         " FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
         " WHERE " PG_SYS
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($2::text IS NULL OR n.nspname = $2::text)"
         " AND ($3::text IS NULL OR c.relname = $3::text) AND ($4::text IS NULL OR con.conname = $4::text)"
         " AND ($5::text IS NULL OR upper($5::text) = CASE con.contype WHEN 'p' THEN 'PRIMARY KEY' WHEN 'u' THEN 'UNIQUE'"
         "  WHEN 'f' THEN 'FOREIGN KEY' WHEN 'c' THEN 'CHECK' WHEN 'x' THEN 'EXCLUDE' END)"
         " ORDER BY 2, 3, 4"},
        {"Procedures",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         "SELECT current_database() AS \"PROCEDURE_CATALOG\", n.nspname AS \"PROCEDURE_SCHEMA\", p.proname AS \"PROCEDURE_NAME\","
         " CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS \"PROCEDURE_TYPE\","
         " obj_description(p.oid, 'pg_proc') AS \"DESCRIPTION\""
         " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
         " WHERE p.prokind IN ('f', 'p') AND " PG_SYS
         " AND (($2::text IS NULL AND n.nspname NOT IN ('pg_catalog', 'information_schema')) OR n.nspname = $2::text)"
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($3::text IS NULL OR p.proname = $3::text)"
         " AND ($4::text IS NULL OR upper($4::text) = CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END)"
         " ORDER BY 2, 3"},
        {"ProcedureParameters",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         "SELECT current_database() AS \"PROCEDURE_CATALOG\", n.nspname AS \"PROCEDURE_SCHEMA\", p.proname AS \"PROCEDURE_NAME\","
         " COALESCE(p.proargnames[k.ord], '') AS \"PARAMETER_NAME\", k.ord::int AS \"POSITION\","
         " CASE COALESCE(p.proargmodes[k.ord], 'i') WHEN 'o' THEN 'OUT' WHEN 'b' THEN 'IN/OUT' WHEN 't' THEN 'OUT' ELSE 'IN' END AS \"DIRECTION\","
         " format_type(k.typ, NULL) AS \"DATA_TYPE\", NULL::int AS \"DATA_LENGTH\", NULL::int AS \"DATA_PRECISION\", NULL::int AS \"DATA_SCALE\""
         " FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
         " CROSS JOIN LATERAL unnest(COALESCE(p.proallargtypes, p.proargtypes::oid[])) WITH ORDINALITY AS k(typ, ord)"
         " WHERE p.prokind IN ('f', 'p') AND " PG_SYS
         " AND (($2::text IS NULL AND n.nspname NOT IN ('pg_catalog', 'information_schema')) OR n.nspname = $2::text)"
         " AND ($1::text IS NULL OR current_database() = $1::text) AND ($3::text IS NULL OR p.proname = $3::text)"
         " AND ($4::text IS NULL OR COALESCE(p.proargnames[k.ord], '') = $4::text)"
         " ORDER BY 2, 3, 5"},
        {"Databases",
         {},
         "SELECT datname AS \"DATABASE_NAME\" FROM pg_database WHERE NOT datistemplate ORDER BY 1"},
    };
    return kinds;
}

QStringList TPgConnection::MetaDataKinds() {
    return UniMetaKindNames(MetaKinds());
}

QStringList TPgConnection::MetaDataRestrictions(const QString& kind) {
    return UniMetaKindRestrictions(MetaKinds(), kind);
}

TUniMetaDataQuery TPgConnection::MetaDataQuery(const QString& kind,
                                               const std::vector<std::pair<QString, QString>>& restrictions) {
    // Typed as text: PostgreSQL must know what an unfiltered NULL stands for.
    return UniMetaKindQuery(MetaKinds(), kind, restrictions, TUniDataType::dtMemo);
}

} // namespace

TUniDriverEntry PostgresDriverEntry() {
    return {{QStringLiteral("PostgreSQL"), QStringLiteral("Redshift")},
            TUniSqlDialect::sdPostgreSQL,
            TUniPlaceholderStyle::psDollar,
            [] { return std::unique_ptr<TUniDriverConnection>(std::make_unique<TPgConnection>()); }};
}
