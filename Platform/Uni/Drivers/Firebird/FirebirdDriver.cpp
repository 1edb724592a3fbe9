#include "Platform/Uni/Drivers/Firebird/FirebirdDriver.h"

#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/Drivers/Firebird/FirebirdInternal.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniSql.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

using namespace fbdriver;

namespace {

const QString kProvider = QStringLiteral("InterBase");

class TFbCursor;

// A statement handle freed when it goes out of scope.
struct TStmtGuard {
    isc_stmt_handle H = 0;
    ~TStmtGuard() {
        if (H) {
            TFbStatus st;
            isc_dsql_free_statement(&st, &H, DSQL_drop);
        }
    }
    isc_stmt_handle Release() {
        const isc_stmt_handle h = H;
        H = 0;
        return h;
    }
};

// The client library runs threads of its own and, left to its teardown, ends its timer thread
// only while the process is already going down, beside whatever else runs at exit (a sanitizer's
// leak check then fails). Once a session has been opened, the exit ends the client first: its
// sessions close and its threads are joined before the process's own teardown.
void EndTheClientAtExit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { fb_shutdown(5000, fb_shutrsn_app_stopped); }); });
}

// Adds a string item to a parameter block.
void PutItem(QByteArray& block, char item, const QByteArray& value) {
    block += item;
    block += char(std::min<qsizetype>(value.size(), 255));
    block += value.left(255);
}

int StatementType(isc_stmt_handle* stmt) {
    TFbStatus st;
    const char item = isc_info_sql_stmt_type;
    char buf[16] = {0};
    if (isc_dsql_sql_info(&st, stmt, 1, &item, sizeof buf, buf))
        RaiseStatus(st.S);
    if (buf[0] != isc_info_sql_stmt_type)
        return 0;
    const short len = short(isc_vax_integer(buf + 1, 2));
    return int(isc_vax_integer(buf + 3, len));
}

// Rows inserted, updated and deleted by the statement's last execution.
int64_t RecordCount(isc_stmt_handle* stmt) {
    TFbStatus st;
    const char item = isc_info_sql_records;
    char buf[64] = {0};
    if (isc_dsql_sql_info(&st, stmt, 1, &item, sizeof buf, buf))
        RaiseStatus(st.S);
    if (buf[0] != isc_info_sql_records)
        return -1;
    int64_t n = 0;
    const char* p = buf + 3;
    const char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        const char kind = *p++;
        const short len = short(isc_vax_integer(p, 2));
        p += 2;
        if (len < 0 || p + len > end)
            break;
        const int64_t count = isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(p), len);
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count ||
            kind == isc_info_req_delete_count)
            n += count;
        p += len;
    }
    return n;
}

class TFbConnection : public TUniDriverConnection {
public:
    ~TFbConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        const auto opt = [&](const char* name) {
            return UniOptionValue(p.Options, kProvider, TSpecificOptionType::soConnection,
                                  QString::fromLatin1(name))
                .trimmed();
        };
        const QString dialect = opt("SQLDialect");
        if (!dialect.isEmpty() && dialect != u"3")
            throw EUniError(
                QStringLiteral("SQL ダイアレクト %1 には対応していません。SQLDialect は 3 にしてください。")
                    .arg(dialect));
        QString charset = opt("Charset");
        if (charset.isEmpty())
            charset = QStringLiteral("UTF8");
        if (charset.compare(u"UTF8", Qt::CaseInsensitive) != 0 &&
            charset.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
            throw EUniError(
                QStringLiteral("文字セット %1 には対応していません。Charset は UTF8 にしてください。")
                    .arg(charset));
        QByteArray dpb;
        dpb += char(isc_dpb_version1);
        if (!p.Username.isEmpty())
            PutItem(dpb, isc_dpb_user_name, p.Username.toUtf8());
        if (!p.Password.isEmpty())
            PutItem(dpb, isc_dpb_password, p.Password.toUtf8());
        PutItem(dpb, isc_dpb_lc_ctype, "UTF8");
        dpb += char(isc_dpb_sql_dialect);
        dpb += char(1);
        dpb += char(3);
        dpb += char(isc_dpb_utf8_filename);
        dpb += char(0);
        const QString role = opt("Role");
        if (!role.isEmpty())
            PutItem(dpb, isc_dpb_sql_role_name, role.toUtf8());
        const int timeout = opt("ConnectionTimeout").toInt();
        if (timeout > 0) {
            dpb += char(isc_dpb_connect_timeout);
            dpb += char(4);
            for (int i = 0; i < 4; ++i)
                dpb += char((timeout >> (8 * i)) & 0xff);
        }
        QByteArray target = p.Database.toUtf8();
        if (!p.Server.isEmpty())
            target = p.Server.toUtf8() + (p.Port > 0 ? '/' + QByteArray::number(p.Port) : QByteArray()) +
                     ':' + target;
        TFbStatus st;
        isc_db_handle db = 0;
        if (isc_attach_database(&st, 0, target.constData(), &db, short(dpb.size()), dpb.constData())) {
            // The attach never had a session: a refusal, not a lost connection.
            throw EUniError(StatusMessage(st.S), int(st.Code()));
        }
        EndTheClientAtExit();
        std::lock_guard<std::mutex> g(FLock);
        FDb = db;
        FLost = false;
    }

    void Close() override;
    bool IsOpen() const override { return FDb != 0; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override;

    void StartTransaction(TCRIsolationLevel level) override {
        Db();
        if (FTr)
            throw EUniError(QStringLiteral("トランザクションはすでに開始されています。"));
        FTr = Begin(level);
    }
    void Commit() override { EndExplicit(true); }
    void Rollback() override { EndExplicit(false); }
    bool InTransaction() override { return FTr != 0; }

    // The request goes out only while a round trip of ours is in flight, and the end of that
    // round trip waits for it under the same lock. The engine keeps a cancel that found nothing
    // to interrupt and would raise it in the next call of the attachment, so a round trip
    // during which one was sent clears it (fb_cancel_disable, then enable) before anything else
    // is sent: a break reaches the statement it was sent for or none.
    // Two things of the client and the server decide when the request may go out:
    // - The client library takes a cancel only while one of its calls is running on the
    //   attachment and answers "nothing to cancel" otherwise. Our round trip begins before its
    //   call enters the library, so that answer during our trip means the call has not started
    //   yet (or has just returned): the request is made again until the call takes it or the
    //   trip ends.
    // - A cancel that reaches the server while it is only starting the statement can be lost
    //   there, and the statement then ignores every later cancel and runs to its end. So the
    //   request goes out only once the trip has run for a short while; a break that comes
    //   earlier waits for that moment, or for the end of the trip, whichever is first (a trip
    //   that ends instead has its run stopped at the next trip, which checks the request).
    void Break() override {
        uint64_t trip = 0;
        for (bool first = true;; first = false) {
            std::chrono::steady_clock::duration wait = std::chrono::microseconds(200);
            {
                std::lock_guard<std::mutex> g(FLock);
                if (!FDb || !FBusy || (!first && FTrip != trip))
                    return;
                trip = FTrip;
                const auto age = std::chrono::steady_clock::now() - FTripStart;
                if (age < CancelSettleTime) {
                    wait = std::min<std::chrono::steady_clock::duration>(CancelSettleTime - age,
                                                                         std::chrono::milliseconds(1));
                } else {
                    TFbStatus st;
                    if (!fb_cancel_operation(&st, &FDb, fb_cancel_raise)) {
                        FCancelSent = true;
                        return;
                    }
                    if (st.Code() != isc_nothing_to_cancel)
                        throw EUniError(StatusMessage(st.S), int(st.Code()));
                }
            }
            std::this_thread::sleep_for(wait);
        }
    }

    QString ServerVersion() override {
        return ScalarText("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE");
    }
    QString ServerVersionFull() override {
        TFbStatus st;
        const char item = isc_info_firebird_version;
        char buf[512] = {0};
        if (isc_database_info(&st, &DbRef(), 1, &item, sizeof buf, buf))
            RaiseStatus(st.S);
        if (buf[0] != isc_info_firebird_version)
            return ServerVersion();
        // A count of texts, each with its length; the first is the server's.
        const int len = static_cast<unsigned char>(buf[4]);
        return QString::fromUtf8(buf + 5, len);
    }
    QString ClientVersion() override {
        return QStringLiteral("%1.%2")
            .arg(isc_get_client_major_version())
            .arg(isc_get_client_minor_version());
    }
    // A Firebird server does not list its databases.
    QStringList GetDatabaseNames() override { return {}; }

    QStringList MetaDataKinds() override { return UniMetaKindNames(MetaKinds()); }
    QStringList MetaDataRestrictions(const QString& kind) override {
        return UniMetaKindRestrictions(MetaKinds(), kind);
    }
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override {
        TUniMetaDataQuery q = UniMetaKindQuery(MetaKinds(), kind, restrictions, TUniDataType::dtString);
        // With a table named, its rows are looked up by the catalogs' index on the relation name:
        // the trimmed comparison alone (and the branch for no name) read every table's rows, so
        // one table's columns cost as much as all of them. The padded name equals the given one
        // exactly when the trimmed one does.
        for (const auto& [name, value] : restrictions)
            if (name.compare(QLatin1String("TABLE_NAME"), Qt::CaseInsensitive) == 0 && !value.isEmpty()) {
                static const QRegularExpression byName(QStringLiteral(
                    "\\(r\\.tname IS NULL OR TRIM\\((\\w+)\\.RDB\\$RELATION_NAME\\) = r\\.tname\\)"));
                q.Sql.replace(
                    byName,
                    QStringLiteral(
                        "(\\1.RDB$RELATION_NAME = r.tname AND TRIM(\\1.RDB$RELATION_NAME) = r.tname)"));
            }
        return q;
    }

    // Firebird selects from a table always, and needs the type of a placeholder it selects.
    QString SelectTextsSql(const QStringList& values, const QStringList& aliases, bool noRow) const override {
        QStringList items;
        for (qsizetype i = 0; i < values.size(); ++i)
            items << QStringLiteral("CAST(%1 AS VARCHAR(255)) AS %2").arg(values[i], aliases.value(i));
        return QStringLiteral("SELECT %1 FROM RDB$DATABASE%2")
            .arg(items.join(QStringLiteral(", ")), noRow ? QStringLiteral(" WHERE 1 = 0") : QString());
    }

    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                const std::vector<TUniColumnInfo>& columns,
                                                const QStringList& options) override;

    // Used by cursors and the loader.
    isc_db_handle& DbRef() {
        Db();
        return FDb;
    }
    void Db() {
        if (!FDb && FLost)
            throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。"));
        if (!FDb)
            throw EUniError(QStringLiteral("データベースに接続されていません。"));
    }
    isc_tr_handle& ExplicitTr() { return FTr; }

    // Every round trip starts here: busy first, so a Break() from now on is delivered, then the
    // run's own request, so one that came before is not lost.
    void BeginTrip() {
        {
            std::lock_guard<std::mutex> g(FLock);
            FBusy = true;
            ++FTrip;
            FTripStart = std::chrono::steady_clock::now();
        }
        if (CancelRequested()) {
            EndTrip();
            throw EUniCancelled(UniCancelledMessage());
        }
    }
    void EndTrip() {
        bool sent;
        {
            std::lock_guard<std::mutex> g(FLock);
            FBusy = false;
            sent = FCancelSent;
            FCancelSent = false;
        }
        if (sent && FDb) {
            TFbStatus st;
            fb_cancel_operation(&st, &FDb, fb_cancel_disable);
            fb_cancel_operation(&st, &FDb, fb_cancel_enable);
        }
    }
    // Raises the error of a failed call; a lost attachment is given up first.
    [[noreturn]] void Fail(const TFbStatus& st) {
        if (StatusIsLost(st.S))
            MarkLost();
        RaiseStatus(st.S);
    }
    void MarkLost();
    // Server warnings that came with a successful call.
    void Warnings(const TFbStatus& st) {
        if (st.S[0] == 1 && st.S[1] == 0 && st.S[2] == isc_arg_warning && OnInfoMessage)
            OnInfoMessage(StatusMessage(st.S + 2));
    }

    isc_tr_handle Begin(TCRIsolationLevel level) {
        static const char readCommitted[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_wait};
        static const char concurrency[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                           isc_tpb_wait};
        static const char consistency[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_consistency,
                                           isc_tpb_wait};
        const char* tpb = readCommitted;
        short len = sizeof readCommitted;
        switch (level) {
        case TCRIsolationLevel::ilRepeatableRead:
        case TCRIsolationLevel::ilSnapshot:
            tpb = concurrency; // Firebird's snapshot
            len = sizeof concurrency;
            break;
        case TCRIsolationLevel::ilIsolated:
            tpb = consistency; // a snapshot that locks the tables it reads
            len = sizeof consistency;
            break;
        default:
            break; // read uncommitted reads committed rows: Firebird has no dirty reads
        }
        isc_tr_handle tr = 0;
        TFbStatus st;
        BeginTrip();
        const ISC_STATUS r = isc_start_transaction(&st, &tr, 1, &DbRef(), len, tpb);
        EndTrip();
        if (r)
            Fail(st);
        return tr;
    }
    // Ends a transaction of ours; false (the handle released) when the server refused.
    void EndTr(isc_tr_handle& tr, bool commit) {
        if (!tr)
            return;
        TFbStatus st;
        ISC_STATUS r;
        if (commit) {
            BeginTrip();
            r = isc_commit_transaction(&st, &tr);
            EndTrip();
        } else {
            // A rollback gives work up and is never a round trip a break may stop: it also ends
            // the transaction of a cursor whose run was just cancelled. Left open, that
            // transaction would hold the server's session (the detach refuses while a
            // transaction is active) and its snapshot until the program ends.
            r = isc_rollback_transaction(&st, &tr);
        }
        if (r) {
            if (commit) {
                // A commit that failed (a deferred constraint) leaves the transaction open: it is
                // rolled back so nothing half-done stays behind, and the error says why.
                TFbStatus ignored;
                isc_rollback_transaction(&ignored, &tr);
            }
            tr = 0;
            Fail(st);
        }
    }
    void EndExplicit(bool commit) {
        DetachCursors(&FTr);
        isc_tr_handle& tr = FTr;
        if (!tr)
            return;
        EndTr(tr, commit);
    }

    void Register(TFbCursor* c) { FCursors.insert(c); }
    void Unregister(TFbCursor* c) { FCursors.erase(c); }
    // Ends the cursors that read in the transaction tr (all of them when null).
    void DetachCursors(const isc_tr_handle* tr);

private:
    QString ScalarText(const char* sql);

    isc_db_handle FDb = 0;
    isc_tr_handle FTr = 0; // the explicit transaction; 0 when statements commit by themselves
    bool FLost = false;
    std::mutex FLock; // guards FBusy, FCancelSent and the handle Break() uses
    bool FBusy = false;
    bool FCancelSent = false;
    uint64_t FTrip = 0; // counts round trips, so a break asks again only within the same one
    std::chrono::steady_clock::time_point FTripStart;
    // How long a round trip runs before a cancel is sent to it. On a loaded machine a cancel sent
    // 6 ms into the run of a statement could still be lost; of 600 sent after 50 ms, none was.
    static constexpr std::chrono::milliseconds CancelSettleTime{50};
    std::set<TFbCursor*> FCursors; // Not owned; each cursor unregisters itself when it closes.
};

class TFbCursor : public TUniDriverCursor {
public:
    TFbCursor(TFbConnection& owner) : FOwner(owner) {}
    ~TFbCursor() override { Close(); }

    std::vector<TUniColumnInfo> FColumns;
    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    bool Eof() const override { return FEof; }
    bool Truncated() const override { return FTruncated; }
    void SetUtf8Views(bool on) override { FViews = on; }

    // Takes the executed statement and, for an auto-committed one, its transaction.
    void Start(isc_stmt_handle stmt, isc_tr_handle autoTr, std::unique_ptr<TFbSqlda> out) {
        FStmt = stmt;
        FAutoTr = autoTr;
        FAuto = autoTr != 0;
        FOut = std::move(out);
        FEof = false;
        FOwner.Register(this);
    }
    // A singleton row (EXECUTE PROCEDURE, INSERT ... RETURNING) that is already in out.
    void StartSingleton(std::unique_ptr<TFbSqlda> out, isc_tr_handle autoTr) {
        FOut = std::move(out);
        FAutoTr = autoTr;
        FAuto = autoTr != 0;
        FSingleton = true;
        FEof = false;
        FOwner.Register(this);
    }
    isc_tr_handle* Tr() { return FAuto ? &FAutoTr : &FOwner.ExplicitTr(); }
    bool UsesTr(const isc_tr_handle* tr) const { return !tr || (!FAuto && tr == &FOwner.ExplicitTr()); }

    bool Fetch(std::vector<TUniValue>& row) override {
        if (FEof)
            return false;
        if (FOwner.CancelRequested()) {
            End(false);
            throw EUniCancelled(UniCancelledMessage());
        }
        const int n = int(FColumns.size());
        row.resize(size_t(n));
        if (FSingleton) {
            FSingleton = false;
            FSingletonDone = true;
            ReadRow(row);
            return true;
        }
        if (FSingletonDone) {
            End(true, true);
            return false;
        }
        TFbStatus st;
        FOwner.BeginTrip();
        const ISC_STATUS r = isc_dsql_fetch(&st, &FStmt, SQL_DIALECT_V6, FOut->Get());
        if (r == 100) {
            FOwner.EndTrip();
            End(true, true);
            return false;
        }
        if (r) {
            FOwner.EndTrip();
            End(false);
            FOwner.Fail(st);
        }
        try {
            ReadRow(row);
        } catch (...) {
            FOwner.EndTrip();
            End(false);
            throw;
        }
        FOwner.EndTrip();
        return true;
    }

    void Close() override {
        if (!FEof || FStmt || FAutoTr)
            End(FEof);
        FEof = true;
    }
    void Detach() {
        if (!FEof)
            FTruncated = true;
        End(false);
    }

private:
    void ReadRow(std::vector<TUniValue>& row) {
        const int n = int(FColumns.size());
        for (int i = 0; i < n; ++i)
            ReadValue(FOut->Var(i), FColumns[size_t(i)], row[size_t(i)], FViews, &FOwner.DbRef(), Tr());
    }
    // Frees the statement and ends its own transaction: committed when the rows were read to
    // their end, rolled back when they were given up. A transaction whose commit did not go
    // through is rolled back, never left open on the server. With report, the error of that
    // commit is raised: what the statement wrote (an INSERT ... RETURNING, a procedure's work)
    // is then gone, and the run must not end as done. Otherwise errors are dropped (the rows are
    // given up anyway), except a lost attachment, which the next call reports.
    void End(bool complete, bool report = false) {
        FEof = true;
        FOwner.Unregister(this);
        if (FStmt) {
            TFbStatus st;
            isc_dsql_free_statement(&st, &FStmt, DSQL_drop);
            FStmt = 0;
        }
        if (FAutoTr) {
            try {
                FOwner.EndTr(FAutoTr, complete);
            } catch (const EUniError&) {
                if (FAutoTr) {
                    // The commit was stopped by a break before it went out.
                    TFbStatus ignored;
                    isc_rollback_transaction(&ignored, &FAutoTr);
                }
                FAutoTr = 0;
                if (report)
                    throw;
            }
            FAutoTr = 0;
        }
    }

    TFbConnection& FOwner;
    isc_stmt_handle FStmt = 0;
    isc_tr_handle FAutoTr = 0;
    bool FAuto = false;
    std::unique_ptr<TFbSqlda> FOut;
    bool FViews = false;
    bool FEof = true;
    bool FTruncated = false;
    bool FSingleton = false, FSingletonDone = false;
    int64_t FRowsAffected = -1;
    friend class TFbConnection;
};

void TFbConnection::DetachCursors(const isc_tr_handle* tr) {
    const std::set<TFbCursor*> cursors = FCursors;
    for (TFbCursor* c : cursors)
        if (c->UsesTr(tr))
            c->Detach();
}

void TFbConnection::MarkLost() {
    // The server may have stopped answering on this attachment while its socket stays open, and
    // every call that waits for a reply (the rollback of a cursor's transaction, the detach) would
    // then wait forever. Closing the client's side first makes each of them fail at once.
    if (FDb) {
        TFbStatus abort;
        fb_cancel_operation(&abort, &FDb, fb_cancel_abort);
    }
    DetachCursors(nullptr);
    isc_db_handle db;
    {
        std::lock_guard<std::mutex> g(FLock);
        db = FDb;
        FDb = 0;
        FBusy = false;
    }
    TFbStatus st;
    if (FTr)
        fb_disconnect_transaction(&st, &FTr);
    FTr = 0;
    if (db)
        isc_detach_database(&st, &db);
    FLost = true;
}

void TFbConnection::Close() {
    DetachCursors(nullptr);
    TFbStatus st;
    // A transaction whose rollback failed keeps its handle until the attachment is gone.
    isc_tr_handle tr = FTr;
    FTr = 0;
    if (tr && FDb)
        isc_rollback_transaction(&st, &tr);
    isc_db_handle db;
    {
        std::lock_guard<std::mutex> g(FLock);
        db = FDb;
        FDb = 0;
        FBusy = false;
        FCancelSent = false;
    }
    if (db && isc_detach_database(&st, &db)) {
        // A session that is gone cannot be detached; its handle is freed all the same.
        TFbStatus ignored;
        if (tr)
            fb_disconnect_transaction(&ignored, &tr);
    }
    FLost = false;
}

QString TFbConnection::ScalarText(const char* sql) {
    auto c = Execute(QString::fromLatin1(sql), {}, TUniExecMode::emStream, false);
    std::vector<TUniValue> row;
    QString r;
    if (c->Fetch(row) && !row.empty())
        r = row[0].ToText();
    c->Close();
    return r;
}

// Describes the result columns of a prepared statement.
void DescribeColumns(TFbSqlda& out, std::vector<TUniColumnInfo>& cols) {
    const int n = out.Count();
    cols.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = out.Var(i);
        TUniColumnInfo& c = cols[size_t(i)];
        c.Name = Utf8ToText(v.aliasname, v.aliasname_length);
        const int type = v.sqltype & ~1;
        const int charset = (type == SQL_TEXT || type == SQL_VARYING) ? (v.sqlsubtype & 0xff) : 0;
        FirebirdMapType(type, v.sqlsubtype, v.sqlscale, v.sqllen, charset, c);
        c.Nullable = (v.sqltype & 1) != 0;
        if (v.relname_length > 0 && v.sqlname_length > 0) {
            c.BaseTable = Utf8ToText(v.relname, v.relname_length);
            c.BaseColumn = Utf8ToText(v.sqlname, v.sqlname_length);
        }
    }
}

// Looks up the declared precision of exact numeric columns and the primary-key columns of the
// base tables (the describe gives neither).
void ResolveColumns(TFbConnection& conn, std::vector<TUniColumnInfo>& cols) {
    QStringList tables;
    for (const auto& c : cols)
        if (!c.BaseTable.isEmpty() && !tables.contains(c.BaseTable))
            tables << c.BaseTable;
    if (tables.isEmpty())
        return;
    QStringList marks;
    std::vector<TUniBindValue> binds;
    for (const QString& t : tables) {
        marks << QStringLiteral("?");
        binds.push_back(TUniBindValue{TUniValue::FromText(t), TUniDataType::dtString});
    }
    auto cur = conn.Execute(
        QStringLiteral(
            "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_PRECISION,"
            " CASE WHEN EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS k JOIN RDB$INDEX_SEGMENTS s"
            "  ON s.RDB$INDEX_NAME = k.RDB$INDEX_NAME WHERE k.RDB$RELATION_NAME = rf.RDB$RELATION_NAME"
            "  AND k.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME)"
            " THEN 1 ELSE 0 END"
            " FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
            " WHERE rf.RDB$RELATION_NAME IN (%1)")
            .arg(marks.join(u',')),
        binds, TUniExecMode::emStream, false);
    struct TAttr {
        int Precision;
        bool Key;
    };
    QHash<QString, TAttr> attrs;
    std::vector<TUniValue> row;
    while (cur->Fetch(row))
        attrs.insert(row[0].Text + u'\n' + row[1].Text, TAttr{int(row[2].Int), row[3].Int != 0});
    cur.reset();
    // A view has no key of its own. In a view that reads one table alone (a single context:
    // no join, no union, no subquery over another relation), a column that is that table's key
    // column, as the view's definition says, finds one row of the view. The view stays the
    // relation written: whether it can be updated is the server's to say.
    auto keys = conn.Execute(
        QStringLiteral(
            "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME)"
            " FROM RDB$RELATION_FIELDS rf JOIN RDB$VIEW_RELATIONS vr"
            "  ON vr.RDB$VIEW_NAME = rf.RDB$RELATION_NAME AND vr.RDB$VIEW_CONTEXT = rf.RDB$VIEW_CONTEXT"
            " WHERE rf.RDB$RELATION_NAME IN (%1) AND rf.RDB$BASE_FIELD IS NOT NULL"
            " AND (SELECT COUNT(*) FROM RDB$VIEW_RELATIONS c WHERE c.RDB$VIEW_NAME = rf.RDB$RELATION_NAME) = 1"
            " AND EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS k JOIN RDB$INDEX_SEGMENTS s"
            "  ON s.RDB$INDEX_NAME = k.RDB$INDEX_NAME WHERE k.RDB$RELATION_NAME = vr.RDB$RELATION_NAME"
            "  AND k.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND s.RDB$FIELD_NAME = rf.RDB$BASE_FIELD)")
            .arg(marks.join(u',')),
        binds, TUniExecMode::emStream, false);
    while (keys->Fetch(row)) {
        auto it = attrs.find(row[0].Text + u'\n' + row[1].Text);
        if (it != attrs.end())
            it->Key = true;
    }
    keys.reset();
    for (auto& c : cols) {
        if (c.BaseTable.isEmpty())
            continue;
        const auto it = attrs.constFind(c.BaseTable + u'\n' + c.BaseColumn);
        if (it == attrs.constEnd())
            continue;
        c.IsKey = it->Key;
        if (c.DataType == TUniDataType::dtNumeric && it->Precision > 0)
            c.Precision = it->Precision;
    }
}

struct TDone : TUniDriverCursor {
    int64_t N;
    std::vector<TUniColumnInfo> Cols;
    explicit TDone(int64_t n, std::vector<TUniColumnInfo> cols = {}) : N(n), Cols(std::move(cols)) {}
    const std::vector<TUniColumnInfo>& Columns() const override { return Cols; }
    bool Fetch(std::vector<TUniValue>&) override { return false; }
    int64_t RowsAffected() const override { return N; }
    bool Eof() const override { return true; }
    void Close() override {}
};

std::unique_ptr<TUniDriverCursor> TFbConnection::Execute(const QString& sql,
                                                         const std::vector<TUniBindValue>& params,
                                                         TUniExecMode mode, bool extended) {
    isc_db_handle& db = DbRef();
    const QByteArray text = sql.toUtf8();
    // Outside an explicit transaction each statement runs in one of its own, committed when it
    // ends (for a cursor: when its rows have been read).
    isc_tr_handle autoTr = FTr ? 0 : Begin(TCRIsolationLevel::ilReadCommitted);
    isc_tr_handle* tr = FTr ? &FTr : &autoTr;
    TStmtGuard stmt;
    auto out = std::make_unique<TFbSqlda>(20);
    TFbSqlda in(std::max<int>(1, int(params.size())));
    std::vector<QByteArray> store;
    int type = 0;
    try {
        TFbStatus st;
        BeginTrip();
        ISC_STATUS r = isc_dsql_allocate_statement(&st, &db, &stmt.H);
        if (!r)
            r = isc_dsql_prepare(&st, tr, &stmt.H, 0, text.constData(), SQL_DIALECT_V6, out->Get());
        if (!r && out->Fit())
            r = isc_dsql_describe(&st, &stmt.H, SQL_DIALECT_V6, out->Get());
        if (!r)
            r = isc_dsql_describe_bind(&st, &stmt.H, SQL_DIALECT_V6, in.Get());
        if (!r && in.Fit())
            r = isc_dsql_describe_bind(&st, &stmt.H, SQL_DIALECT_V6, in.Get());
        EndTrip();
        if (r)
            Fail(st);
        Warnings(st);
        type = StatementType(&stmt.H);
        // Without any values the server refuses the statement itself (it names what is missing).
        if (!params.empty() && size_t(in.Count()) != params.size())
            throw EUniError(
                QStringLiteral("ステートメントのパラメーターは %1 個ですが、値が %2 個渡されました。")
                    .arg(in.Count())
                    .arg(params.size()));
    } catch (...) {
        if (autoTr) {
            TFbStatus ignored;
            isc_rollback_transaction(&ignored, &autoTr);
        }
        throw;
    }

    auto cursor = std::make_unique<TFbCursor>(*this);
    DescribeColumns(*out, cursor->FColumns);
    // For a UNION the describe names the first arm's relation for the rows of every arm; a
    // posted edit of a row of another arm would find the first relation's row with that key.
    // Derived tables and common table expressions over a UNION already come without a relation,
    // and a view is named itself, but a set operation anywhere in the text withholds every
    // origin: where a column's rows come from is then no longer certain.
    if (UniSqlHasSetOperation(sql, TUniSqlDialect::sdFirebird))
        for (TUniColumnInfo& c : cursor->FColumns) {
            c.BaseSchema.clear();
            c.BaseTable.clear();
            c.BaseColumn.clear();
        }
    // From here on the statement and the auto transaction belong to the cursor or end here.
    auto finish = [&](bool commit) {
        if (stmt.H) {
            TFbStatus st;
            isc_dsql_free_statement(&st, &stmt.H, DSQL_drop);
            stmt.H = 0;
        }
        if (autoTr)
            EndTr(autoTr, commit);
    };
    try {
        if (extended && !cursor->FColumns.empty())
            ResolveColumns(*this, cursor->FColumns);
        const bool select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        if (mode == TUniExecMode::emDescribe) {
            finish(true);
            return std::make_unique<TDone>(-1, std::move(cursor->FColumns));
        }
        if (type == isc_info_sql_stmt_commit || type == isc_info_sql_stmt_rollback) {
            // The session's transaction is ours to end, so the handle stays in step.
            finish(true);
            if (FTr)
                EndExplicit(type == isc_info_sql_stmt_commit);
            return std::make_unique<TDone>(-1);
        }
        if (type == isc_info_sql_stmt_start_trans) {
            finish(true);
            if (FTr)
                throw EUniError(QStringLiteral("トランザクションはすでに開始されています。"));
            TFbStatus st;
            BeginTrip();
            const ISC_STATUS r =
                isc_dsql_execute_immediate(&st, &db, &FTr, 0, text.constData(), SQL_DIALECT_V6, nullptr);
            EndTrip();
            if (r)
                Fail(st);
            return std::make_unique<TDone>(-1);
        }
        const bool hasIn = !params.empty() && in.Count() > 0;
        if (hasIn)
            BindValues(in, params, store, &db, tr);
        TFbStatus st;
        if (select) {
            out->Allocate();
            BeginTrip();
            const ISC_STATUS r =
                isc_dsql_execute(&st, tr, &stmt.H, SQL_DIALECT_V6, hasIn ? in.Get() : nullptr);
            EndTrip();
            if (r)
                Fail(st);
            Warnings(st);
            if (mode == TUniExecMode::emExecute) {
                finish(true);
                return std::make_unique<TDone>(-1);
            }
            const isc_tr_handle own = autoTr;
            autoTr = 0;
            cursor->Start(stmt.Release(), own, std::move(out));
            return cursor;
        }
        const bool rows = out->Count() > 0; // a singleton result: EXECUTE PROCEDURE, RETURNING
        if (rows)
            out->Allocate();
        BeginTrip();
        const ISC_STATUS r = isc_dsql_execute2(&st, tr, &stmt.H, SQL_DIALECT_V6, hasIn ? in.Get() : nullptr,
                                               rows ? out->Get() : nullptr);
        EndTrip();
        if (r)
            Fail(st);
        Warnings(st);
        int64_t affected = -1;
        if (type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
            type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure)
            affected = RecordCount(&stmt.H);
        if (rows && mode == TUniExecMode::emStream) {
            // The row is read while the statement's transaction is still open (its blobs).
            cursor->FRowsAffected = affected;
            TFbStatus ignored;
            isc_dsql_free_statement(&ignored, &stmt.H, DSQL_drop);
            stmt.H = 0;
            const isc_tr_handle own = autoTr;
            autoTr = 0;
            cursor->StartSingleton(std::move(out), own);
            return cursor;
        }
        finish(true);
        return std::make_unique<TDone>(affected);
    } catch (...) {
        try {
            finish(false);
        } catch (const EUniError&) {
            // The statement's own error, raised just below, is the one to report; a failing clean-up would
            // hide it.
        }
        throw;
    }
}

// A bulk load: rows go in batches, each one EXECUTE BLOCK of INSERTs whose parameters take the
// types of the table's columns, so a batch costs one round trip instead of one per row (several
// times faster over the network than a prepared INSERT per row). It runs in the caller's
// transaction, or in one of its own committed at the end.
class TFbLoader : public TUniDriverLoader {
public:
    TFbLoader(TFbConnection& owner, const QString& table, const std::vector<TUniColumnInfo>& columns)
        : FOwner(owner), FTable(table), FColumns(columns) {
        // The input message of a statement is limited to 64 KB: the rows of a batch stay below.
        int rowBytes = 0;
        for (const auto& c : columns) {
            switch (c.DataType) {
            case TUniDataType::dtString:
            case TUniDataType::dtFixedChar:
                rowBytes += c.Size * 4 + 4;
                break;
            default:
                rowBytes += 12;
                break;
            }
        }
        FBatch = std::clamp(48000 / std::max(1, rowBytes), 1, 200);
        if (!owner.ExplicitTr())
            FOwnTr = owner.Begin(TCRIsolationLevel::ilReadCommitted);
        FOpen = true;
    }
    ~TFbLoader() override {
        if (FOpen)
            Cancel();
    }
    void PutRow(const std::vector<TUniValue>& row) override {
        for (size_t i = 0; i < FColumns.size(); ++i)
            FPending.push_back(TUniBindValue{i < row.size() ? row[i] : TUniValue(), TUniDataType::dtUnknown});
        if (++FRows == FBatch)
            Flush();
    }
    void Finish() override {
        Flush();
        FOpen = false;
        FFull.reset();
        FLast.reset();
        if (FOwnTr)
            FOwner.EndTr(FOwnTr, true);
    }
    void Cancel() override {
        FOpen = false;
        FFull.reset();
        FLast.reset();
        if (FOwnTr) {
            TFbStatus ignored;
            isc_rollback_transaction(&ignored, &FOwnTr);
            FOwnTr = 0;
        }
    }

private:
    struct TBatchStmt {
        TStmtGuard Stmt;
        TFbSqlda In{1};
        int Rows = 0;
    };
    isc_tr_handle* Tr() { return FOwnTr ? &FOwnTr : &FOwner.ExplicitTr(); }

    std::unique_ptr<TBatchStmt> Prepare(int rows) {
        QStringList params, names, inserts;
        for (const auto& c : FColumns)
            names << UniQuoteIdentifier(c.Name);
        const QString table = UniQuoteQualifiedName(FTable);
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            for (size_t i = 0; i < FColumns.size(); ++i) {
                const QString p = QStringLiteral("p%1_%2").arg(r).arg(i);
                params << QStringLiteral("%1 TYPE OF COLUMN %2.%3 = ?").arg(p, table, names[qsizetype(i)]);
                values << u':' + p;
            }
            inserts << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                           .arg(table, names.join(u','), values.join(u','));
        }
        const QByteArray sql = QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
                                   .arg(params.join(u','), inserts.join(u' '))
                                   .toUtf8();
        auto b = std::make_unique<TBatchStmt>();
        b->Rows = rows;
        TFbStatus st;
        FOwner.BeginTrip();
        ISC_STATUS r = isc_dsql_allocate_statement(&st, &FOwner.DbRef(), &b->Stmt.H);
        if (!r)
            r = isc_dsql_prepare(&st, Tr(), &b->Stmt.H, 0, sql.constData(), SQL_DIALECT_V6, nullptr);
        if (!r)
            r = isc_dsql_describe_bind(&st, &b->Stmt.H, SQL_DIALECT_V6, b->In.Get());
        if (!r && b->In.Fit())
            r = isc_dsql_describe_bind(&st, &b->Stmt.H, SQL_DIALECT_V6, b->In.Get());
        FOwner.EndTrip();
        if (r)
            FOwner.Fail(st);
        return b;
    }

    void Flush() {
        if (FRows == 0)
            return;
        std::unique_ptr<TBatchStmt>& b = FRows == FBatch ? FFull : FLast;
        if (!b || b->Rows != FRows)
            b = Prepare(FRows);
        BindValues(b->In, FPending, FStore, &FOwner.DbRef(), Tr());
        TFbStatus st;
        FOwner.BeginTrip();
        const ISC_STATUS r = isc_dsql_execute(&st, Tr(), &b->Stmt.H, SQL_DIALECT_V6, b->In.Get());
        FOwner.EndTrip();
        FPending.clear();
        FRows = 0;
        if (r)
            FOwner.Fail(st);
    }

    TFbConnection& FOwner;
    QString FTable;
    std::vector<TUniColumnInfo> FColumns;
    int FBatch = 1;
    int FRows = 0;
    std::vector<TUniBindValue> FPending;
    std::unique_ptr<TBatchStmt> FFull, FLast;
    isc_tr_handle FOwnTr = 0;
    std::vector<QByteArray> FStore;
    bool FOpen = false;
};

std::unique_ptr<TUniDriverLoader> TFbConnection::BeginLoad(const QString& table,
                                                           const std::vector<TUniColumnInfo>& columns,
                                                           const QStringList& options) {
    (void)options;
    return std::make_unique<TFbLoader>(*this, table, columns);
}

} // namespace

TUniDriverEntry FirebirdDriverEntry() {
    return {{kProvider}, TUniSqlDialect::sdFirebird, TUniPlaceholderStyle::psQuestion, [] {
                return std::unique_ptr<TUniDriverConnection>(std::make_unique<TFbConnection>());
            }};
}
