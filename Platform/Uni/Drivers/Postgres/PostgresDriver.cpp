#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"

#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/Drivers/Postgres/PostgresInternal.h"
#include "Platform/Uni/UniProviders.h"

#include <QHash>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

using namespace pgdriver;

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
    //
    // Each request costs the server a connection of its own and holds the lock until the server
    // has taken it, and the round trip's end waits for that: a second request for a round trip
    // whose backend has just been signalled (the caller's repeated breaks, the cursor's own on
    // closing) would only keep the cancelled statement from ending. One goes out again only
    // when the round trip still runs a while after the last (the backend had not read the
    // statement yet and discarded it).
    bool SendCancel(QString& failure) {
        std::lock_guard<std::mutex> g(FLock);
        if (!FCancel || !FBusy.load())
            return true; // nothing in flight: a cancel now could hit the next statement
        using namespace std::chrono;
        if (FCancelledTrip == FTripNo && steady_clock::now() - FCancelledAt < milliseconds(20))
            return true;
        char err[256] = {0};
        if (PQcancel(FCancel, err, sizeof err)) {
            FCancelledTrip = FTripNo;
            FCancelledAt = steady_clock::now();
            return true;
        }
        failure = QString::fromUtf8(err).trimmed();
        return false;
    }

    // A text with a backslash goes in an E'' string (backslashes doubled), which every session
    // reads alike whatever its standard_conforming_strings says, so a worker's session that the
    // user switched reads it as this one does. A server too old for E'' strings (Redshift
    // reports 8.0) is written for the setting it reports, escapes assumed when it reports none.
    QString StringLiteral(const QString& text) override {
        const char* version = FConn ? PQparameterStatus(FConn, "server_version") : nullptr;
        const QStringList parts = QString::fromUtf8(version ? version : "").section(u' ', 0, 0).split(u'.');
        const int major = parts.value(0).toInt(), minor = parts.value(1).toInt();
        if (major > 8 || (major == 8 && minor >= 1))
            return UniStringLiteral(text, TUniLiteralStyle::lsPostgresEscape);
        const char* v = FConn ? PQparameterStatus(FConn, "standard_conforming_strings") : nullptr;
        const bool standard = v && qstrcmp(v, "on") == 0;
        return UniStringLiteral(text, standard ? TUniLiteralStyle::lsStandard
                                               : TUniLiteralStyle::lsBackslashEscapes);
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
        if (b && !FBusy.load())
            ++FTripNo;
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
    uint64_t FTripNo = 0;        // counts round trips (guarded)
    uint64_t FCancelledTrip = 0; // the round trip the last request was delivered for (guarded)
    std::chrono::steady_clock::time_point FCancelledAt; // when that request was taken (guarded)
    bool FLost = false;                                 // the handle was given up (MarkLost)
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
                // No session any more: there is no stream left to drain.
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
            " COALESCE(a.attnum = ANY (SELECT unnest(i.indkey::int2[]) FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary), false),"
            // A view the server updates by itself (one row source, no grouping, DISTINCT or set
            // operation) and that no rule rewrites: each of its rows is one row of that source.
            " c.relkind = 'v' AND pg_relation_is_updatable(c.oid::regclass, false) & 20 = 20"
            "  AND NOT EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid AND r.rulename <> '_RETURN')"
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
    std::set<unsigned> simpleViews;
    std::vector<TUniValue> row;
    while (cur->Fetch(row)) {
        attrs.insert((quint64(row[0].Int) << 16) | quint64(row[3].Int & 0xffff),
                     TAttr{row[1].Text, row[2].Text, row[4].Text, row[5].Bool, row[6].Bool});
        if (row[7].Kind == TUniValue::vkBool && row[7].Bool)
            simpleViews.insert(unsigned(row[0].Int));
    }
    cur.reset();
    // A view has no key of its own; in a view the server updates by itself, a column that is
    // its row source's key column is the view's key (the view is still the table written, so its
    // conditions and check option hold). The definition, described as a query, says where each
    // view column comes from, through views over views too.
    for (unsigned view : simpleViews) {
        auto def = Execute(QStringLiteral("SELECT pg_get_viewdef($1::oid)"),
                           {TUniBindValue{TUniValue::FromInt(int64_t(view)), TUniDataType::dtLargeInt}},
                           TUniExecMode::emStream, false);
        QString text;
        if (def->Fetch(row) && !row.empty() && row[0].Kind != TUniValue::vkNull)
            text = row[0].ToText();
        def.reset();
        if (text.isEmpty())
            continue;
        std::unique_ptr<TUniDriverCursor> described;
        try {
            described = Execute(text, {}, TUniExecMode::emDescribe, true);
        } catch (const EUniCancelled&) {
            throw;
        } catch (const EUniError&) {
            continue; // a definition this session cannot describe gives the view no key
        }
        const std::vector<TUniColumnInfo>& defCols = described->Columns();
        for (auto it = attrs.begin(); it != attrs.end(); ++it) {
            const int attnum = int(it.key() & 0xffff);
            if ((it.key() >> 16) == view && attnum >= 1 && size_t(attnum) <= defCols.size())
                it->Key = defCols[size_t(attnum - 1)].IsKey;
        }
    }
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
