#include "Platform/Uni/Drivers/MySql/MySqlDriver.h"

#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/Drivers/MySql/MySqlInternal.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniSql.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

using namespace mydriver;

namespace {

const QString kProvider = QStringLiteral("MySQL");

QString LostMessage() {
    return QStringLiteral("サーバーとの接続が切断されました。");
}

bool IsLostCode(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED ||
           code == ER_CONNECTION_KILLED || code == ER_SERVER_SHUTDOWN;
}

// Raises the error a client call reported: a cancel for an interrupted statement, a lost session
// when the server went away, else the server's error with its code and SQLSTATE.
[[noreturn]] void RaiseMy(unsigned code, const char* message, const char* state) {
    const QString msg = Utf8ToText(QByteArrayView(message ? message : ""));
    const QString sqlState =
        state && *state && std::strcmp(state, "00000") != 0 ? QString::fromLatin1(state) : QString();
    if (code == ER_QUERY_INTERRUPTED)
        throw EUniCancelled(UniCancelledMessage() + u'\n' + msg, int(code), sqlState);
    if (IsLostCode(code))
        throw EUniConnectionLost(LostMessage() + u'\n' + msg, int(code), sqlState);
    throw EUniError(msg, int(code), sqlState);
}

// The first keyword of a statement, past blanks, comments and opening parentheses.
QString FirstKeyword(const QString& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
            continue;
        }
        const qsizetype skip = UniSqlSkipToken(sql, i, TUniSqlDialect::sdMySQL);
        if (skip > i) {
            i = skip;
            continue;
        }
        break;
    }
    qsizetype j = i;
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// The server's OK packet counts rows for every statement (0 for DDL): only statements that change
// rows report a count, the others -1 as on every other driver.
bool CountsRows(const QString& sql) {
    const QString k = FirstKeyword(sql);
    return k == u"INSERT" || k == u"UPDATE" || k == u"DELETE" || k == u"REPLACE" || k == u"LOAD";
}

// The local-file handler of every session: it never opens the file a server names.
int RefuseLocalInit(void** ptr, const char*, void*) {
    *ptr = nullptr;
    return 1;
}
int RefuseLocalRead(void*, char*, unsigned int) {
    return -1;
}
void RefuseLocalEnd(void*) {}
int RefuseLocalError(void*, char* message, unsigned int length) {
    std::snprintf(message, length, "%s", "LOAD DATA LOCAL is not allowed: the client sends no files");
    return 2068; // CR_LOAD_DATA_LOCAL_INFILE_REJECTED
}

struct TMyConnectError {
    unsigned Code = 0;
    QString Message, State;
};

// One session with the settings of params (also the side session that sends KILL QUERY).
MYSQL* ConnectSession(const TUniConnectParams& p, TMyConnectError& err) {
    const auto opt = [&](const char* name) {
        return UniOptionValue(p.Options, kProvider, TSpecificOptionType::soConnection,
                              QString::fromLatin1(name))
            .trimmed();
    };
    // Text always travels as utf8mb4, which holds every character of every other character set
    // (the server converts); a setting naming another one cannot be honoured.
    const QString charset = opt("Charset");
    if (!charset.isEmpty() && charset.compare(u"utf8mb4", Qt::CaseInsensitive) != 0 &&
        charset.compare(u"utf8", Qt::CaseInsensitive) != 0 &&
        charset.compare(u"utf8mb3", Qt::CaseInsensitive) != 0) {
        err.Message = QStringLiteral("文字セット「%1」は使えません。テキストは常に utf8mb4 でやり取りします"
                                     "（Charset は空か utf8mb4 にしてください）。")
                          .arg(charset);
        return nullptr;
    }
    const QString protocol = opt("Protocol");
    if (!protocol.isEmpty() && protocol != u"mpDefault" && protocol != u"mpTCP" && protocol != u"mpSocket" &&
        protocol != u"mpSSL") {
        err.Message =
            QStringLiteral("プロトコル「%1」は使えません（mpDefault, mpTCP, mpSocket, mpSSL のいずれか）。")
                .arg(protocol);
        return nullptr;
    }
    MYSQL* m = mysql_init(nullptr);
    if (!m) {
        err.Message = QStringLiteral("MySQL への接続に失敗しました（メモリー不足）。");
        return nullptr;
    }
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    bool ok = false;
    const unsigned timeout = opt("ConnectionTimeout").toUInt(&ok);
    if (ok && timeout > 0)
        mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (UniOptionBool(p.Options, kProvider, TSpecificOptionType::soConnection, QStringLiteral("Compress")))
        mysql_options(m, MYSQL_OPT_COMPRESS, nullptr);
    QByteArray host = p.Server.toUtf8(), socket;
    if (host.startsWith('/')) { // a socket file
        socket = host;
        host = "localhost";
    }
    if (protocol == u"mpTCP" || protocol == u"mpSSL") {
        const unsigned proto = MYSQL_PROTOCOL_TCP;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &proto);
    } else if (protocol == u"mpSocket") {
        const unsigned proto = MYSQL_PROTOCOL_SOCKET;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &proto);
    }
    if (protocol == u"mpSSL") {
        // Encrypted or not at all, with a server certificate the system trusts: the client
        // enforces TLS only together with the check, and TLS without it would not keep a
        // stranger off the line anyway.
        const my_bool on = 1;
        // A client library that takes neither (one built without TLS) would connect in clear.
        for (const mysql_option tls : {MYSQL_OPT_SSL_ENFORCE, MYSQL_OPT_SSL_VERIFY_SERVER_CERT})
            if (mysql_options(m, tls, &on) != 0) {
                err.Message =
                    QStringLiteral("MySQL クライアントライブラリーが暗号化（TLS）の設定を受け付けませんでした"
                                   "（%1）。暗号化なしでは接続しません。")
                        .arg(tls == MYSQL_OPT_SSL_ENFORCE
                                 ? QStringLiteral("MYSQL_OPT_SSL_ENFORCE")
                                 : QStringLiteral("MYSQL_OPT_SSL_VERIFY_SERVER_CERT"));
                mysql_close(m);
                return nullptr;
            }
    }
    // Files are never sent on a server's request: LOAD DATA LOCAL stays off, and should a
    // server ask all the same, the handler below refuses without opening anything.
    const unsigned int noLocal = 0;
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noLocal);
    mysql_set_local_infile_handler(m, &RefuseLocalInit, &RefuseLocalRead, &RefuseLocalEnd, &RefuseLocalError,
                                   nullptr);
    const QByteArray user = p.Username.toUtf8(), password = p.Password.toUtf8(), db = p.Database.toUtf8();
    // Rows matched, not only those whose values changed: an edit that posts a row's own values
    // still finds its one row.
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            password.constData(), db.isEmpty() ? nullptr : db.constData(),
                            unsigned(p.Port > 0 ? p.Port : 0),
                            socket.isEmpty() ? nullptr : socket.constData(), flags)) {
        err.Code = mysql_errno(m);
        err.Message = Utf8ToText(QByteArrayView(mysql_error(m)));
        err.State = QString::fromLatin1(mysql_sqlstate(m));
        mysql_close(m);
        return nullptr;
    }
    return m;
}

class TMyCursor;

class TMyConnection : public TUniDriverConnection {
public:
    ~TMyConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        TMyConnectError err;
        MYSQL* m = ConnectSession(p, err);
        if (!m)
            throw EUniError(err.Message, int(err.Code), err.State == u"00000" ? QString() : err.State);
        std::lock_guard<std::mutex> g(FLock);
        FConn = m;
        FThreadId = mysql_thread_id(m);
        FParams = p;
        FLost = false;
    }

    void Close() override;
    bool IsOpen() const override { return FConn != nullptr; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override;

    void StartTransaction(TCRIsolationLevel level) override {
        const char* set = nullptr;
        switch (level) {
        case TCRIsolationLevel::ilReadCommitted:
            set = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
            break;
        case TCRIsolationLevel::ilReadUnCommitted:
            set = "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED";
            break;
        case TCRIsolationLevel::ilRepeatableRead:
        case TCRIsolationLevel::ilSnapshot:
            set = "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ";
            break;
        case TCRIsolationLevel::ilIsolated:
            set = "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE";
            break;
        case TCRIsolationLevel::ilCustom:
            break; // the session's own level
        }
        if (set)
            Exec(set);
        // A snapshot is taken at once, not at the first read.
        Exec(level == TCRIsolationLevel::ilSnapshot ? "START TRANSACTION WITH CONSISTENT SNAPSHOT"
                                                    : "START TRANSACTION");
    }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override { Exec("ROLLBACK"); }
    bool InTransaction() override {
        if (!FConn)
            return false;
        unsigned int status = 0;
        if (mariadb_get_infov(FConn, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
            return false;
        return (status & SERVER_STATUS_IN_TRANS) != 0;
    }

    // The session's mode comes with every answer of the server (its status flags), so a
    // literal is written for the mode the session is in now without a round trip.
    QString StringLiteral(const QString& text) override {
        unsigned int status = 0;
        const bool noEscapes = FConn &&
                               mariadb_get_infov(FConn, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0 &&
                               (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
        return UniStringLiteral(text, noEscapes ? TUniLiteralStyle::lsStandard
                                                : TUniLiteralStyle::lsBackslashEscapes);
    }

    // KILL QUERY goes out from a second session of the same login, only while a round trip of
    // ours is in flight, and the end of that round trip (SetBusy(false)) waits for it under the
    // same lock: the server has marked the statement before the next statement can be sent, and
    // it clears a mark left on a session that was already idle when it takes the next command.
    void Break() override {
        QString failure;
        if (!SendKill(failure))
            throw EUniError(failure);
    }
    // The server forgets a KILL QUERY that reaches it before the session has begun the statement
    // (it clears the mark when it takes a command), and the client cannot see that moment: while
    // the same round trip is still in flight, the kill is sent again a few times.
    bool SendKill(QString& failure) {
        uint64_t trip = 0;
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FConn || !FBusy.load())
                return true; // nothing in flight: a kill now could reach the next statement
            trip = FTrip;
            if (!KillOnce(failure))
                return false;
        }
        // Polled finely so a statement that stops at the first kill is not kept waiting for.
        using namespace std::chrono;
        const auto sent = steady_clock::now();
        int resends = 0;
        for (;;) {
            std::this_thread::sleep_for(milliseconds(5));
            std::lock_guard<std::mutex> g(FLock);
            if (!FConn || !FBusy.load() || FTrip != trip || FAnswered)
                return true; // the statement ended, or the server has taken it and seen the kill
            const auto waited = steady_clock::now() - sent;
            if (waited > milliseconds(500))
                return true;
            if ((resends == 0 && waited > milliseconds(20)) || (resends == 1 && waited > milliseconds(120))) {
                ++resends;
                if (!KillOnce(failure))
                    return false;
            }
        }
    }
    // One KILL QUERY for the session's statement; FLock is held.
    bool KillOnce(QString& failure) {
        const QByteArray sql = "KILL QUERY " + QByteArray::number(qulonglong(FThreadId));
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!FSide) {
                TMyConnectError err;
                FSide = ConnectSession(FParams, err);
                if (!FSide) {
                    failure = QStringLiteral("キャンセル要求を送れませんでした。\n") + err.Message;
                    return false;
                }
            }
            if (mysql_real_query(FSide, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) {
                FKilled.store(true);
                return true;
            }
            const unsigned code = mysql_errno(FSide);
            if (code == ER_NO_SUCH_THREAD)
                return true; // the session ended meanwhile: nothing left to stop
            failure = QStringLiteral("キャンセル要求を送れませんでした。\n") +
                      Utf8ToText(QByteArrayView(mysql_error(FSide)));
            mysql_close(FSide); // a side session that broke is made anew once
            FSide = nullptr;
        }
        return false;
    }

    QString ServerVersion() override {
        if (!FConn)
            return QString();
        return QString::fromUtf8(mysql_get_server_info(FConn)).section(u'-', 0, 0);
    }
    QString ServerVersionFull() override {
        return ScalarText("SELECT CONCAT(VERSION(), ' ', @@version_comment)");
    }
    QString ClientVersion() override { return QString::fromUtf8(mysql_get_client_info()); }
    QStringList GetDatabaseNames() override {
        QStringList names;
        auto c = Execute(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY 1"), {},
                         TUniExecMode::emStream, false);
        std::vector<TUniValue> row;
        while (c->Fetch(row))
            names << row[0].ToText();
        return names;
    }

    QStringList MetaDataKinds() override { return UniMetaKindNames(MetaKinds()); }
    QStringList MetaDataRestrictions(const QString& kind) override {
        return UniMetaKindRestrictions(MetaKinds(), kind);
    }
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override {
        return ExpandMetaQuery(UniMetaKindQuery(MetaKinds(), kind, restrictions));
    }
    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                const std::vector<TUniColumnInfo>& columns,
                                                const QStringList& options) override;

    // Used by cursors and the loader.
    MYSQL* Conn() {
        if (!FConn && FLost)
            throw EUniConnectionLost(LostMessage());
        if (!FConn)
            throw EUniError(QStringLiteral("データベースに接続されていません。"));
        return FConn;
    }
    void SetBusy(bool b) {
        std::lock_guard<std::mutex> g(FLock);
        if (b) {
            ++FTrip;
            FAnswered = false;
        }
        FBusy.store(b);
    }
    // The server has taken the statement and answered it: a kill from now on is not forgotten.
    void MarkAnswered() {
        std::lock_guard<std::mutex> g(FLock);
        FAnswered = true;
    }
    // Busy first, so a Break() from now on is delivered, then the run's own request, so one
    // that came before is not lost.
    void BeginTrip() {
        FKilled.store(false);
        SetBusy(true);
        if (CancelRequested()) {
            SetBusy(false);
            throw EUniCancelled(UniCancelledMessage());
        }
    }
    // Raises the session's error; a lost session is given up first.
    [[noreturn]] void RaiseConn(MYSQL* m) {
        const unsigned code = mysql_errno(m);
        const QByteArray msg = mysql_error(m), state = mysql_sqlstate(m);
        if (IsLostCode(code))
            MarkLost();
        RaiseKilledOr(code, msg, state);
    }
    [[noreturn]] void RaiseStmt(MYSQL_STMT* st) {
        const unsigned code = mysql_stmt_errno(st);
        const QByteArray msg = mysql_stmt_error(st), state = mysql_stmt_sqlstate(st);
        if (IsLostCode(code))
            MarkLost();
        RaiseKilledOr(code, msg, state);
    }
    // A KILL QUERY that reached the server during this round trip can surface as another error
    // than "interrupted" (a storage engine that was opening a table reports its own failure):
    // the statement failed because it was cancelled, and is reported so.
    [[noreturn]] void RaiseKilledOr(unsigned code, const QByteArray& msg, const QByteArray& state) {
        if (FKilled.load() && !IsLostCode(code))
            throw EUniCancelled(UniCancelledMessage() + u'\n' + Utf8ToText(QByteArrayView(msg)), int(code),
                                QString::fromLatin1(state));
        RaiseMy(code, msg.constData(), state.constData());
    }
    // The session is gone: its handles are freed and later calls raise EUniConnectionLost.
    void MarkLost() {
        FActive = nullptr;
        FLost = FreeSession() || FLost;
    }
    bool FreeSession() {
        MYSQL *conn, *side;
        {
            std::lock_guard<std::mutex> g(FLock);
            conn = FConn;
            side = FSide;
            FConn = FSide = nullptr;
            FBusy.store(false);
        }
        if (side)
            mysql_close(side);
        if (conn)
            mysql_close(conn);
        return conn != nullptr;
    }
    // Reads and drops every further result of a statement (a CALL gives several).
    void DrainResults(MYSQL* m) {
        while (mysql_more_results(m)) {
            if (mysql_next_result(m) > 0)
                return;
            if (MYSQL_RES* r = mysql_use_result(m))
                mysql_free_result(r);
        }
    }
    // The server's warnings of the statement just ended, to OnInfoMessage.
    void ReportWarnings(MYSQL* m) {
        if (!OnInfoMessage || mysql_warning_count(m) == 0)
            return;
        if (mysql_real_query(m, "SHOW WARNINGS", 13) != 0)
            return;
        MYSQL_RES* r = mysql_store_result(m);
        if (!r)
            return;
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
            const QString text =
                QStringLiteral("%1 %2: %3")
                    .arg(QString::fromUtf8(row[0] ? row[0] : ""), QString::fromUtf8(row[1] ? row[1] : ""),
                         Utf8ToText(QByteArrayView(row[2] ? row[2] : "")));
            try {
                OnInfoMessage(text);
            } catch (...) {
                // A failing handler loses only its message.
            }
        }
        mysql_free_result(r);
    }
    void ReleaseSession();
    TMyCursor* FActive = nullptr; // Not owned; the cursor streaming on the session, if any.

    void Exec(const char* sql) {
        Execute(QString::fromUtf8(sql), {}, TUniExecMode::emExecute, false)->Close();
    }
    QString ScalarText(const char* sql) {
        auto c = Execute(QString::fromUtf8(sql), {}, TUniExecMode::emStream, false);
        std::vector<TUniValue> row;
        const QString r = c->Fetch(row) && !row.empty() ? row[0].ToText() : QString();
        c->Close();
        return r;
    }

private:
    MYSQL* FConn = nullptr;
    MYSQL* FSide = nullptr; // the session that sends KILL QUERY; made on the first break
    unsigned long FThreadId = 0;
    TUniConnectParams FParams;
    std::mutex FLock; // guards FConn, FSide and FBusy against Break() from another thread
    std::atomic<bool> FBusy{false};
    bool FAnswered = false; // the server has answered the current trip's statement (rows may still come)
    uint64_t FTrip = 0;     // counts round trips, so a kill is repeated only for the one it was meant for
    std::atomic<bool> FKilled{false}; // a KILL QUERY was delivered during the current round trip
    bool FLost = false;
};

struct TMyDone : TUniDriverCursor {
    int64_t N;
    std::vector<TUniColumnInfo> Cols;
    explicit TMyDone(int64_t n, std::vector<TUniColumnInfo> cols = {}) : N(n), Cols(std::move(cols)) {}
    const std::vector<TUniColumnInfo>& Columns() const override { return Cols; }
    bool Fetch(std::vector<TUniValue>&) override { return false; }
    int64_t RowsAffected() const override { return N; }
    bool Eof() const override { return true; }
    void Close() override {}
};

// The server names a derived table or common table expression as the column's table (with the
// connection's database), so an edit would be posted to a real table that happens to have that
// name; and a column read through a materialised view comes with its table but no database, so
// which database's table it is stays unknown. Neither origin is certain: both are withheld.
void WithholdUncertainOrigins(const QStringList& derived, std::vector<TUniColumnInfo>& cols) {
    for (TUniColumnInfo& c : cols) {
        if (c.BaseTable.isEmpty())
            continue;
        if (c.BaseSchema.isEmpty() || derived.contains(c.BaseTable.toCaseFolded())) {
            c.BaseSchema.clear();
            c.BaseTable.clear();
            c.BaseColumn.clear();
            c.IsKey = false;
        }
    }
}

// Rows of one statement as they arrive: a plain statement's result read with mysql_use_result,
// or an unbuffered prepared statement's. Either holds the session until its rows end.
class TMyCursor : public TUniDriverCursor {
public:
    explicit TMyCursor(TMyConnection& owner) : FOwner(owner) {}
    ~TMyCursor() override { Close(); }

    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    int64_t RowsAffected() const override { return -1; }
    bool Eof() const override { return FEof; }
    bool Truncated() const override { return FTruncated; }
    void SetUtf8Views(bool on) override { FViews = on; }

    void SetColumns(MYSQL_FIELD* fields, unsigned n) {
        FColumns.resize(n);
        FKinds.resize(n);
        for (unsigned i = 0; i < n; ++i)
            FKinds[i] = MapField(fields[i], FColumns[i]);
        WithholdUncertainOrigins(FDerived, FColumns);
        FFields = fields;
    }
    // Names the statement gives its derived tables (UniSqlDerivedNames), before Start.
    void SetDerivedNames(QStringList names) { FDerived = std::move(names); }

    void StartText(MYSQL_RES* res) {
        FRes = res;
        SetColumns(mysql_fetch_fields(res), mysql_num_fields(res));
        Stream();
    }

    void StartStmt(MYSQL_STMT* st, MYSQL_RES* meta) {
        FStmt = st;
        FMeta = meta;
        SetColumns(mysql_fetch_fields(meta), mysql_num_fields(meta));
        const size_t n = FColumns.size();
        FBinds.assign(n, MYSQL_BIND());
        FBuffers.assign(n, QByteArray());
        FInts.assign(n, 0);
        FDoubles.assign(n, 0);
        FFloats.assign(n, 0);
        FTimes.assign(n, MYSQL_TIME());
        FLengths.assign(n, 0);
        FNulls.assign(n, 0);
        FErrors.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            MYSQL_BIND& b = FBinds[i];
            std::memset(&b, 0, sizeof b);
            b.length = &FLengths[i];
            b.is_null = &FNulls[i];
            b.error = &FErrors[i];
            switch (FKinds[i]) {
            case TMyReadKind::rkInt:
            case TMyReadKind::rkBool:
            case TMyReadKind::rkUnsigned:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &FInts[i];
                b.is_unsigned = (FFields[i].flags & UNSIGNED_FLAG) != 0;
                break;
            case TMyReadKind::rkFloat:
                b.buffer_type = MYSQL_TYPE_FLOAT;
                b.buffer = &FFloats[i];
                break;
            case TMyReadKind::rkDouble:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &FDoubles[i];
                break;
            case TMyReadKind::rkDate:
            case TMyReadKind::rkTime:
            case TMyReadKind::rkDateTime:
                b.buffer_type = FKinds[i] == TMyReadKind::rkDate   ? MYSQL_TYPE_DATE
                                : FKinds[i] == TMyReadKind::rkTime ? MYSQL_TYPE_TIME
                                                                   : MYSQL_TYPE_DATETIME;
                b.buffer = &FTimes[i];
                b.buffer_length = sizeof(MYSQL_TIME);
                break;
            default: {
                // Text and bytes: a buffer that grows to the longest value met (see Fetch).
                const unsigned long want =
                    std::min<unsigned long>(std::max<unsigned long>(FFields[i].length, 16), 4096);
                FBuffers[i].resize(qsizetype(want));
                b.buffer_type = FKinds[i] == TMyReadKind::rkText || FKinds[i] == TMyReadKind::rkDecimal
                                    ? MYSQL_TYPE_STRING
                                    : MYSQL_TYPE_BLOB;
                b.buffer = FBuffers[i].data();
                b.buffer_length = want;
                break;
            }
            }
        }
        if (mysql_stmt_bind_result(st, FBinds.data()))
            Fail();
        Stream();
    }

    bool Fetch(std::vector<TUniValue>& row) override {
        if (FEof)
            return false;
        if (FOwner.CancelRequested()) {
            // Asked to stop while rows were pending: end the rows here, whatever is on the wire.
            Close();
            throw EUniCancelled(UniCancelledMessage());
        }
        const size_t n = FColumns.size();
        row.resize(n);
        if (FRes) {
            MYSQL_ROW r = mysql_fetch_row(FRes);
            if (!r) {
                if (mysql_errno(FOwner.Conn()) != 0)
                    Fail();
                Finish();
                return false;
            }
            const unsigned long* lengths = mysql_fetch_lengths(FRes);
            for (size_t i = 0; i < n; ++i)
                ReadTextCell(FKinds[i], r[i], lengths[i], row[i], FViews);
            return true;
        }
        const int rc = mysql_stmt_fetch(FStmt);
        if (rc == MYSQL_NO_DATA) {
            Finish();
            return false;
        }
        if (rc == 1)
            Fail();
        bool rebind = false;
        for (size_t i = 0; i < n; ++i) {
            TUniValue& v = row[i];
            v.Decimal = false;
            if (FNulls[i]) {
                v.Kind = TUniValue::vkNull;
                continue;
            }
            switch (FKinds[i]) {
            case TMyReadKind::rkInt:
                v.Kind = TUniValue::vkInt;
                v.Int = FBinds[i].is_unsigned ? int64_t(static_cast<unsigned long long>(FInts[i])) : FInts[i];
                break;
            case TMyReadKind::rkBool:
                if (FInts[i] == 0 || FInts[i] == 1) {
                    v.Kind = TUniValue::vkBool;
                    v.Bool = FInts[i] == 1;
                } else {
                    v.Kind = TUniValue::vkInt;
                    v.Int = FInts[i];
                }
                break;
            case TMyReadKind::rkUnsigned: {
                char buf[24];
                const auto e =
                    std::to_chars(buf, buf + sizeof buf, static_cast<unsigned long long>(FInts[i]));
                v.Kind = TUniValue::vkText;
                v.Text = QString::fromLatin1(buf, int(e.ptr - buf));
                v.Decimal = true;
                break;
            }
            case TMyReadKind::rkFloat: {
                // The float's own shortest digits, as the text protocol gives them.
                char buf[32];
                const auto e = std::to_chars(buf, buf + sizeof buf, FFloats[i]);
                double d = 0;
                std::from_chars(buf, e.ptr, d);
                v.Kind = TUniValue::vkFloat;
                v.Float = d;
                break;
            }
            case TMyReadKind::rkDouble:
                v.Kind = TUniValue::vkFloat;
                v.Float = FDoubles[i];
                break;
            case TMyReadKind::rkDate:
            case TMyReadKind::rkTime:
            case TMyReadKind::rkDateTime:
                ReadTimeCell(FKinds[i], FTimes[i], v);
                break;
            default: {
                const unsigned long len = FLengths[i];
                if (len > FBinds[i].buffer_length) {
                    // Longer than the buffer: it grows and the value is read again whole.
                    FBuffers[i].resize(qsizetype(len));
                    FBinds[i].buffer = FBuffers[i].data();
                    FBinds[i].buffer_length = len;
                    if (mysql_stmt_fetch_column(FStmt, &FBinds[i], unsigned(i), 0))
                        Fail();
                    rebind = true;
                }
                ReadTextCell(FKinds[i], FBuffers[i].constData(), len, v, FViews);
                break;
            }
            }
        }
        if (rebind && mysql_stmt_bind_result(FStmt, FBinds.data()))
            Fail();
        return true;
    }

    // Gives the session back: stops the rest of the rows and reads what is left.
    void Close() override {
        if (!FStreaming) {
            Free();
            FEof = true;
            return;
        }
        FStreaming = false;
        if (!FEof) {
            QString ignored; // without the kill the rest is read to its end instead
            FOwner.SendKill(ignored);
        }
        MYSQL* m = nullptr;
        try {
            m = FOwner.Conn();
        } catch (...) {
            // No session any more: there is no stream left to drain.
        }
        Free();
        if (m) {
            FOwner.DrainResults(m);
            if (IsLostCode(mysql_errno(m)))
                FOwner.MarkLost();
        }
        FEof = true;
        if (FOwner.FActive == this)
            FOwner.FActive = nullptr;
        FOwner.SetBusy(false);
    }

    void Detach() {
        if (!FEof)
            FTruncated = true;
        Close();
    }

private:
    void Stream() {
        FStreaming = true;
        FEof = false;
        FOwner.FActive = this;
    }

    void Free() {
        if (FRes) {
            mysql_free_result(FRes); // reads the rows still on the wire
            FRes = nullptr;
        }
        if (FMeta) {
            mysql_free_result(FMeta);
            FMeta = nullptr;
        }
        if (FStmt) {
            mysql_stmt_close(FStmt);
            FStmt = nullptr;
        }
    }

    // The rows ended: the session is free for the next statement.
    void Finish() {
        MYSQL* m = FOwner.Conn();
        Free();
        FOwner.DrainResults(m);
        FStreaming = false;
        FEof = true;
        if (FOwner.FActive == this)
            FOwner.FActive = nullptr;
        FOwner.SetBusy(false);
        FOwner.ReportWarnings(m);
    }

    // Raises the error that ended the rows, after freeing the session for the next statement.
    [[noreturn]] void Fail() {
        MYSQL* m = FOwner.Conn();
        unsigned code;
        QByteArray msg, state;
        if (FStmt) {
            code = mysql_stmt_errno(FStmt);
            msg = mysql_stmt_error(FStmt);
            state = mysql_stmt_sqlstate(FStmt);
        } else {
            code = mysql_errno(m);
            msg = mysql_error(m);
            state = mysql_sqlstate(m);
        }
        FStreaming = false;
        FEof = true;
        if (FOwner.FActive == this)
            FOwner.FActive = nullptr;
        if (IsLostCode(code)) {
            Free(); // before the session: an unbuffered result refers to it
            FOwner.MarkLost();
        } else {
            Free();
            FOwner.DrainResults(m);
            FOwner.SetBusy(false);
        }
        RaiseMy(code, msg.constData(), state.constData());
    }

    TMyConnection& FOwner;
    std::vector<TUniColumnInfo> FColumns;
    std::vector<TMyReadKind> FKinds;
    MYSQL_FIELD* FFields = nullptr; // Not owned; lives with FRes or FMeta.
    QStringList FDerived;
    MYSQL_RES* FRes = nullptr;   // a plain statement's rows
    MYSQL_STMT* FStmt = nullptr; // a prepared statement's
    MYSQL_RES* FMeta = nullptr;  // its result description
    std::vector<MYSQL_BIND> FBinds;
    std::vector<QByteArray> FBuffers;
    std::vector<long long> FInts;
    std::vector<double> FDoubles;
    std::vector<float> FFloats;
    std::vector<MYSQL_TIME> FTimes;
    std::vector<unsigned long> FLengths;
    std::vector<my_bool> FNulls, FErrors;
    bool FViews = false;
    bool FStreaming = false;
    bool FEof = true;
    bool FTruncated = false;
};

void TMyConnection::ReleaseSession() {
    if (FActive)
        FActive->Detach();
}

void TMyConnection::Close() {
    ReleaseSession();
    FreeSession();
    FLost = false;
}

// The parameter count of the protocol is 16 bits wide.
constexpr size_t kMaxParams = 65535;

struct TStmtGuard {
    MYSQL_STMT* S = nullptr;
    MYSQL_RES* Meta = nullptr;
    ~TStmtGuard() {
        if (Meta)
            mysql_free_result(Meta);
        if (S)
            mysql_stmt_close(S);
    }
};

std::unique_ptr<TUniDriverCursor> TMyConnection::Execute(const QString& sql,
                                                         const std::vector<TUniBindValue>& params,
                                                         TUniExecMode mode, bool extended) {
    (void)extended; // the protocol describes base tables and keys with every result
    ReleaseSession();
    MYSQL* m = Conn();
    if (params.size() > kMaxParams)
        throw EUniError(
            QStringLiteral(
                "パラメーターが %1 個あります。MySQL のステートメントに渡せるパラメーターは %2 個までです。")
                .arg(params.size())
                .arg(kMaxParams));
    const QByteArray text = sql.toUtf8();
    const bool counts = CountsRows(sql);

    if (params.empty() && mode != TUniExecMode::emDescribe) {
        // A plain statement: the text protocol, its rows read as they arrive.
        BeginTrip();
        if (mysql_real_query(m, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
            SetBusy(false);
            RaiseConn(m);
        }
        MarkAnswered();
        if (mysql_field_count(m) == 0) {
            const int64_t affected = counts ? int64_t(mysql_affected_rows(m)) : -1;
            DrainResults(m);
            SetBusy(false);
            ReportWarnings(m);
            return std::make_unique<TMyDone>(affected);
        }
        MYSQL_RES* res = mysql_use_result(m);
        if (!res) {
            SetBusy(false);
            RaiseConn(m);
        }
        auto cursor = std::make_unique<TMyCursor>(*this);
        cursor->SetDerivedNames(UniSqlDerivedNames(sql, TUniSqlDialect::sdMySQL));
        cursor->StartText(res);
        if (mode == TUniExecMode::emExecute) {
            std::vector<TUniValue> row;
            while (cursor->Fetch(row)) {
            }
            return std::make_unique<TMyDone>(-1);
        }
        return cursor;
    }

    TStmtGuard g;
    g.S = mysql_stmt_init(m);
    if (!g.S)
        RaiseConn(m);
    BeginTrip();
    if (mysql_stmt_prepare(g.S, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        SetBusy(false);
        RaiseStmt(g.S);
    }
    SetBusy(false);
    if (mysql_stmt_param_count(g.S) != params.size())
        throw EUniError(QStringLiteral("ステートメントのプレースホルダーは %1 個ですが、値は %2 個です。")
                            .arg(mysql_stmt_param_count(g.S))
                            .arg(params.size()));
    g.Meta = mysql_stmt_result_metadata(g.S);
    if (mode == TUniExecMode::emDescribe) {
        std::vector<TUniColumnInfo> cols;
        if (g.Meta) {
            MYSQL_FIELD* f = mysql_fetch_fields(g.Meta);
            cols.resize(mysql_num_fields(g.Meta));
            for (size_t i = 0; i < cols.size(); ++i)
                MapField(f[i], cols[i]);
            WithholdUncertainOrigins(UniSqlDerivedNames(sql, TUniSqlDialect::sdMySQL), cols);
        }
        return std::make_unique<TMyDone>(-1, std::move(cols));
    }
    TMyBinds b;
    MakeBinds(params, b);
    if (!params.empty() && mysql_stmt_bind_param(g.S, b.Binds.data()))
        RaiseStmt(g.S);
    BeginTrip();
    if (mysql_stmt_execute(g.S) != 0) {
        SetBusy(false);
        RaiseStmt(g.S);
    }
    MarkAnswered();
    if (mysql_stmt_field_count(g.S) == 0) {
        const int64_t affected = counts ? int64_t(mysql_stmt_affected_rows(g.S)) : -1;
        mysql_stmt_close(g.S);
        g.S = nullptr;
        SetBusy(false);
        if (IsLostCode(mysql_errno(m)))
            RaiseConn(m);
        ReportWarnings(m);
        return std::make_unique<TMyDone>(affected);
    }
    // The description after execute is the one the rows have (a CALL knows it only then).
    if (g.Meta)
        mysql_free_result(g.Meta);
    g.Meta = mysql_stmt_result_metadata(g.S);
    if (!g.Meta) {
        SetBusy(false);
        RaiseStmt(g.S);
    }
    auto cursor = std::make_unique<TMyCursor>(*this);
    MYSQL_STMT* st = g.S;
    MYSQL_RES* meta = g.Meta;
    g.S = nullptr;
    g.Meta = nullptr;
    cursor->SetDerivedNames(UniSqlDerivedNames(sql, TUniSqlDialect::sdMySQL));
    cursor->StartStmt(st, meta);
    if (mode == TUniExecMode::emExecute) {
        std::vector<TUniValue> row;
        while (cursor->Fetch(row)) {
        }
        return std::make_unique<TMyDone>(-1);
    }
    return cursor;
}

// Rows go as multi-row INSERTs of a prepared statement with bound values, inside a transaction
// of the loader's own when the caller has none (so a failure keeps none of the rows).
class TMyLoader : public TUniDriverLoader {
public:
    TMyLoader(TMyConnection& owner, const QString& table, const std::vector<TUniColumnInfo>& columns,
              int rowsPerQuery)
        : FOwner(owner), FColumns(columns) {
        owner.ReleaseSession();
        if (columns.empty())
            throw EUniError(QStringLiteral("ローダーの列がありません。"));
        QStringList names;
        for (const auto& c : columns)
            names << UniQuoteIdentifier(c.Name, TUniSqlDialect::sdMySQL);
        FHead = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                    .arg(UniQuoteQualifiedName(table, TUniSqlDialect::sdMySQL), names.join(u','))
                    .toUtf8();
        const size_t maxRows = kMaxParams / columns.size();
        FRowsPerQuery = rowsPerQuery > 0 ? std::min<size_t>(size_t(rowsPerQuery), maxRows)
                                         : std::min<size_t>(1000, maxRows);
        if (FRowsPerQuery == 0)
            FRowsPerQuery = 1;
        FOwnTransaction = !owner.InTransaction();
        if (FOwnTransaction)
            owner.Exec("START TRANSACTION");
        FOpen = true;
    }
    ~TMyLoader() override {
        if (FOpen)
            Cancel();
        if (FFull)
            mysql_stmt_close(FFull);
    }
    void PutRow(const std::vector<TUniValue>& row) override {
        for (size_t i = 0; i < FColumns.size(); ++i)
            FPending.push_back(TUniBindValue{i < row.size() ? row[i] : TUniValue(), FColumns[i].DataType});
        FPendingBytes += RowBytes(row);
        if (FPending.size() >= FRowsPerQuery * FColumns.size() || FPendingBytes >= kMaxBytes)
            Flush();
    }
    void Finish() override {
        Flush();
        FOpen = false;
        if (FOwnTransaction)
            FOwner.Exec("COMMIT");
    }
    void Cancel() override {
        if (!FOpen)
            return;
        FOpen = false;
        FPending.clear();
        if (FOwnTransaction) {
            try {
                FOwner.Exec("ROLLBACK");
            } catch (...) {
                // A lost session keeps nothing anyway.
            }
        }
    }

private:
    // Values are held until a statement's worth is together; a statement stays well under the
    // server's packet limit.
    static constexpr qsizetype kMaxBytes = 4 << 20;

    static qsizetype RowBytes(const std::vector<TUniValue>& row) {
        qsizetype n = 0;
        for (const TUniValue& v : row)
            n += 8 + (v.Kind == TUniValue::vkText       ? v.Text.size() * 3
                      : v.Kind == TUniValue::vkBytes    ? v.Bytes.size()
                      : v.Kind == TUniValue::vkUtf8View ? v.ViewLength
                                                        : 0);
        return n;
    }

    MYSQL_STMT* Prepare(size_t rows) {
        QByteArray sql = FHead;
        QByteArray one = "(";
        for (size_t i = 0; i < FColumns.size(); ++i)
            one += i ? ",?" : "?";
        one += ')';
        sql.reserve(sql.size() + qsizetype(rows) * (one.size() + 1));
        for (size_t r = 0; r < rows; ++r) {
            if (r)
                sql += ',';
            sql += one;
        }
        MYSQL* m = FOwner.Conn();
        MYSQL_STMT* st = mysql_stmt_init(m);
        if (!st)
            FOwner.RaiseConn(m);
        FOwner.BeginTrip();
        if (mysql_stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
            FOwner.SetBusy(false);
            TStmtGuard g{st, nullptr};
            FOwner.RaiseStmt(st);
        }
        FOwner.SetBusy(false);
        return st;
    }

    void Flush() {
        if (FPending.empty())
            return;
        const size_t rows = FPending.size() / FColumns.size();
        MYSQL_STMT* st;
        TStmtGuard once;
        if (rows == FRowsPerQuery) {
            if (!FFull)
                FFull = Prepare(rows);
            st = FFull;
        } else {
            st = once.S = Prepare(rows);
        }
        TMyBinds b;
        MakeBinds(FPending, b);
        if (mysql_stmt_bind_param(st, b.Binds.data()))
            FOwner.RaiseStmt(st);
        FOwner.BeginTrip();
        const int rc = mysql_stmt_execute(st);
        FOwner.SetBusy(false);
        if (rc != 0)
            FOwner.RaiseStmt(st);
        FPending.clear();
        FPendingBytes = 0;
    }

    TMyConnection& FOwner;
    std::vector<TUniColumnInfo> FColumns;
    QByteArray FHead;
    size_t FRowsPerQuery = 1;
    std::vector<TUniBindValue> FPending;
    qsizetype FPendingBytes = 0;
    MYSQL_STMT* FFull = nullptr; // Owned; the statement of a full batch, prepared once.
    bool FOwnTransaction = false;
    bool FOpen = false;
};

std::unique_ptr<TUniDriverLoader> TMyConnection::BeginLoad(const QString& table,
                                                           const std::vector<TUniColumnInfo>& columns,
                                                           const QStringList& options) {
    const int rows =
        UniOptionValue(options, kProvider, TSpecificOptionType::soLoader, QStringLiteral("RowsPerQuery"))
            .toInt();
    return std::make_unique<TMyLoader>(*this, table, columns, rows);
}

} // namespace

TUniDriverEntry MySqlDriverEntry() {
    return {{QStringLiteral("MySQL")}, TUniSqlDialect::sdMySQL, TUniPlaceholderStyle::psQuestion, [] {
                return std::unique_ptr<TUniDriverConnection>(std::make_unique<TMyConnection>());
            }};
}
