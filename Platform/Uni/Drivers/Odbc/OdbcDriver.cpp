#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"

#include "Platform/Uni/Drivers/Odbc/OdbcInternal.h"
#include "Platform/Uni/UniProviders.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace odbcdriver;

namespace odbcdriver {

namespace {

struct TDiagRecord {
    QString State;
    int Native = 0;
    QString Message;
};

std::vector<TDiagRecord> Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<TDiagRecord> out;
    if (!handle)
        return out;
    for (SQLSMALLINT i = 1; i <= 20; ++i) {
        SQLWCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLWCHAR msg[1024];
        const SQLRETURN rc =
            SQLGetDiagRecW(type, handle, i, state, &native, msg, SQLSMALLINT(std::size(msg)), &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        msg[std::size(msg) - 1] = 0;
        const QString text = FromWz(msg, qsizetype(std::size(msg)));
        out.push_back({FromWz(state, 5), int(native), text.trimmed()});
    }
    return out;
}

bool IsCancelDiag(const TDiagRecord& d) {
    // HY008: the ODBC code; 57014: PostgreSQL's; 1317/70100: MariaDB's "query execution was
    // interrupted"; SQLite's interrupt comes as a plain error saying so.
    return d.State == u"HY008" || d.State == u"57014" || d.Native == 1317 || d.State == u"70100" ||
           (d.Native == 9 /* SQLITE_INTERRUPT */ && d.Message.contains(u"interrupt", Qt::CaseInsensitive));
}

bool IsLostDiag(const TDiagRecord& d) {
    // 08S01 communication link failure, 08003 not connected, 08007 link failed in a transaction;
    // MariaDB reports a gone server as 2006/2013 under HY000.
    return d.State == u"08S01" || d.State == u"08003" || d.State == u"08007" || d.Native == 2006 ||
           d.Native == 2013 || d.State == u"57P01";
}

} // namespace

void RaiseDiag(SQLSMALLINT type, SQLHANDLE handle, const QString& context, bool* lost, bool cancelAsked) {
    const std::vector<TDiagRecord> recs = Diagnostics(type, handle);
    // A driver may answer a cancel with a bare error (psqlodbc does, now and then): with the
    // run's cancel asked for, that error is the cancel.
    if (recs.empty() && cancelAsked)
        throw EUniCancelled(UniCancelledMessage());
    QStringList lines;
    if (!context.isEmpty())
        lines << context;
    for (const auto& r : recs)
        if (!r.Message.isEmpty() && !lines.contains(r.Message))
            lines << r.Message;
    if (recs.empty())
        lines << QStringLiteral("ODBC ドライバーがエラーを返しましたが、診断情報がありません。");
    const TDiagRecord first = recs.empty() ? TDiagRecord{} : recs.front();
    const QString message = lines.join(u'\n');
    for (const auto& r : recs)
        if (IsCancelDiag(r))
            throw EUniCancelled(UniCancelledMessage() + u'\n' + message, r.Native, r.State);
    for (const auto& r : recs)
        if (IsLostDiag(r)) {
            if (lost)
                *lost = true;
            throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。") + u'\n' + message,
                                     r.Native, r.State);
        }
    throw EUniError(message, first.Native, first.State);
}

QStringList InfoMessages(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList out;
    for (const auto& r : Diagnostics(type, handle))
        if (!r.Message.isEmpty() && r.State != u"01004") // 01004: our own buffer was short
            out << r.Message;
    return out;
}

} // namespace odbcdriver

namespace {

bool Ok(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The first word of a statement (past blanks, comments and opening parentheses), upper case.
QString FirstWord(const QString& sql) {
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == u'('))
            ++i;
        const qsizetype skip = UniSqlSkipToken(sql, i, TUniSqlDialect::sdGeneric);
        if (skip == i || (i < n && sql[i] != u'-' && sql[i] != u'/'))
            break;
        i = skip;
    }
    qsizetype j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == u'_'))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// Whether the text ends inside a line comment ("SELECT 1 -- note"). A driver may wrap the text in
// a statement of its own (PostgreSQL's declares a cursor for it and appends to it), and such a
// comment would swallow what the driver appends.
bool EndsInLineComment(const QString& sql) {
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype next = UniSqlSkipToken(sql, i, TUniSqlDialect::sdGeneric);
        if (next == i) {
            ++i;
            continue;
        }
        if (next >= n)
            return sql[i] == u'-' && sql[n - 1] != u'\n' && sql[n - 1] != u'\r';
        i = next;
    }
    return false;
}

// Statements whose row count is a count of changed rows; the count drivers give for others
// (DDL, SET) is no such thing.
bool CountsRows(const QString& sql) {
    static const QStringList dml{"INSERT", "UPDATE", "DELETE", "MERGE", "REPLACE", "UPSERT", "WITH"};
    return dml.contains(FirstWord(sql));
}

// The words of a statement outside its literals and comments, case-folded; a quoted name counts
// as a word (a view's name may be written quoted) but never as a keyword. compound is set when a
// set operator (UNION, INTERSECT, EXCEPT, MINUS) stands among the words.
void StatementWords(const QString& sql, TUniSqlDialect dialect, QSet<QString>& words, bool& compound) {
    for (const TUniSqlToken& t : UniSqlOriginTokens(sql, dialect)) {
        if (!t.Quoted && (t.Text == u"(" || t.Text == u")" || t.Text == u","))
            continue;
        if (!t.Quoted &&
            (t.Text == u"union" || t.Text == u"intersect" || t.Text == u"except" || t.Text == u"minus"))
            compound = true;
        words.insert(t.Text);
    }
}

void MapType(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits, TUniColumnInfo& c) {
    c.TypeCode = type;
    c.Size = c.Precision = c.Scale = 0;
    switch (type) {
    case SQL_BIT:
        c.DataType = TUniDataType::dtBoolean;
        break;
    case SQL_TINYINT:
        c.DataType = TUniDataType::dtSmallInt;
        c.Precision = 8;
        break;
    case SQL_SMALLINT:
        c.DataType = TUniDataType::dtSmallInt;
        c.Precision = 16;
        break;
    case SQL_INTEGER:
        c.DataType = TUniDataType::dtInteger;
        c.Precision = 32;
        break;
    case SQL_BIGINT:
        c.DataType = TUniDataType::dtLargeInt;
        c.Precision = 64;
        break;
    case SQL_REAL:
        c.DataType = TUniDataType::dtFloat;
        c.Precision = 24;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        c.DataType = TUniDataType::dtFloat;
        c.Precision = 53;
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        c.DataType = TUniDataType::dtNumeric;
        c.Precision = int(size);
        c.Scale = digits;
        break;
    case SQL_CHAR:
    case SQL_WCHAR:
        c.DataType = TUniDataType::dtFixedChar;
        c.Size = int(size);
        break;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        // A length beyond any real declaration is the driver's way of saying "unbounded".
        if (size == 0 || size > 65535) {
            c.DataType = TUniDataType::dtMemo;
        } else {
            c.DataType = TUniDataType::dtString;
            c.Size = int(size);
        }
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        c.DataType = TUniDataType::dtMemo;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        c.DataType = TUniDataType::dtBlob;
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        c.DataType = TUniDataType::dtDate;
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154: // SQL_SS_TIME2
        c.DataType = TUniDataType::dtTime;
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        c.DataType = TUniDataType::dtDateTime;
        break;
    case SQL_GUID:
        c.DataType = TUniDataType::dtGuid;
        c.Size = 38;
        break;
    default:
        // Intervals, zoned timestamps, XML and the drivers' own types come as text.
        c.DataType = TUniDataType::dtMemo;
        break;
    }
}

class TOdbcConnection;

// The engines whose ODBC drivers need values read or bound in a form of their own.
enum class TOdbcEngine {
    oeOther,
    // SQLite: a value keeps its own storage class whatever the column's declared type, and the
    // driver converts each from its text, so values are read as that text and given their class.
    oeSqlite,
    oePostgres,
};

// Frees a statement handle of the session when the scope ends, also on a throw (through the
// session, which knows whether it has freed the handle itself meanwhile).
struct TStmtFree {
    TOdbcConnection& C;
    SQLHSTMT S;
    ~TStmtFree();
};

// A parameter value in the C type that keeps it exact, with the SQL type it is sent as.
struct TParamBuf {
    SQLSMALLINT CType = SQL_C_WCHAR, SqlType = SQL_WVARCHAR, Digits = 0;
    SQLULEN Size = 0;
    QByteArray Data;
    SQLLEN Len = 0; // bytes, or SQL_NULL_DATA
};
// The buffer of parameter no of stmt for param (a NULL takes the type the driver describes), for
// a driver of engine.
void PrepareParam(SQLHSTMT stmt, SQLUSMALLINT no, const TUniBindValue& param, TParamBuf& out,
                  TOdbcEngine engine);

// A statement handle and its result. Each value is read in the C type that keeps it exact
// (integers as 64 bits, decimals as text, text as UTF-16). Where the driver allows it, rows
// come in blocks into bound column arrays (BindBlocks); long values and the values a bound
// buffer was too short for are read with SQLGetData.
class TOdbcCursor : public TUniDriverCursor {
public:
    // The cursor is attached to its session until it closes or the session lets it go
    // (Detach): only while attached does it touch the session or its statement.
    TOdbcCursor(TOdbcConnection& owner, SQLHSTMT stmt);
    ~TOdbcCursor() override { Close(); }

    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    bool Fetch(std::vector<TUniValue>& row) override;
    int64_t RowsAffected() const override { return FRowsAffected; }
    bool Eof() const override { return FEof; }
    bool Truncated() const override { return FTruncated; }
    void Close() override;

    // Describes the result columns of the statement sql (after prepare or execute).
    void Describe(bool extended, const QString& sql = QString());
    // Binds the columns that have a bounded size to arrays of a block of rows, as far as the
    // driver's SQLGetData extensions (gd) let the other columns still be read (positioned: it
    // reads them from any row of a block, after SQLSetPos); rows then come a block per SQLFetch.
    // Without it (or where nothing can be bound) rows come one at a time.
    void BindBlocks(SQLUINTEGER gd, bool positioned);
    // Ends the rows early because the session is needed for another statement.
    void EndEarly() {
        if (!FEof) {
            FTruncated = true;
            Close();
        }
    }
    // The session frees the statement itself (it closes, or it was lost: then rows still to
    // come are reported as lost at the next fetch). The cursor touches neither afterwards.
    void Detach(bool lost) {
        if (!FStmt)
            return;
        if (!FEof) {
            FTruncated = !lost;
            FLostRows = lost;
        }
        FEof = true;
        FStmt = nullptr;
    }

    TOdbcConnection& FOwner;
    SQLHSTMT FStmt;
    std::vector<TUniColumnInfo> FColumns;
    int64_t FRowsAffected = -1;
    bool FEof = false;
    bool FTruncated = false;
    bool FLostRows = false; // the session went while rows were still to come
    // Parameter buffers: they must stay where SQLBindParameter saw them until the execute.
    std::vector<QByteArray> FParamData;
    std::vector<SQLLEN> FParamLengths;
    std::vector<uint16_t> FWideBuf;
    QByteArray FByteBuf;

private:
    // A column bound to an array of the block: values of ElemBytes each, their length
    // indicators. Wide: UTF-16 text whose buffer may turn out too short for a value.
    struct TBound {
        SQLSMALLINT CType = 0;
        SQLLEN ElemBytes = 0;
        bool Wide = false;
        std::vector<char> Data;
        std::vector<SQLLEN> Ind;
    };
    bool FetchBlock();
    // Whether the origins the driver reported for the columns of sql may name a table the rows
    // did not come from.
    bool OriginsUncertain(const QString& sql);
    // Positions the driver on row (0-based) of the block, for SQLGetData.
    void PositionOn(SQLULEN row);
    void ReadBound(size_t col, SQLULEN row, TUniValue& v);
    void ReadValue(SQLUSMALLINT col, const TUniColumnInfo& c, TUniValue& v);
    // Whether the values of a column are read as their text: dates and moments (no ODBC
    // structure holds a BC year, an infinity, a zone or a value that is no date at all), and
    // every value but bytes on SQLite (see TOdbcEngine).
    bool ReadsText(const TUniColumnInfo& c) const;
    // Leaves the base column out of the result columns whose values the driver cannot give back
    // exactly, so that a posted change never looks for a row by them: it is refused instead.
    void RefuseInexactColumns(const std::set<std::pair<QString, QString>>& tables);
    bool ReadWide(SQLUSMALLINT col, QString& out);
    bool ReadBytes(SQLUSMALLINT col, QByteArray& out);

    // The block: per column its array (empty CType: read with SQLGetData), the rows the last
    // SQLFetch brought, the row of them that comes next and the row the driver is positioned on.
    std::vector<TBound> FBound;
    SQLULEN FBlockSize = 1;
    SQLULEN FFetched = 0;
    SQLULEN FNextRow = 0;
    SQLULEN FPositioned = 0;
    bool FBlocks = false;
    std::vector<SQLUSMALLINT> FRowStatus;
    std::exception_ptr FBlockError; // raised once the rows before the failed one are read
};

// Rows held in memory (the shaped result of a catalog call).
class TMemCursor : public TUniDriverCursor {
public:
    std::vector<TUniColumnInfo> Cols;
    std::vector<TOdbcRow> Rows;
    size_t Next = 0;
    const std::vector<TUniColumnInfo>& Columns() const override { return Cols; }
    bool Fetch(std::vector<TUniValue>& row) override {
        if (Next >= Rows.size())
            return false;
        row = Rows[Next++];
        row.resize(Cols.size());
        return true;
    }
    int64_t RowsAffected() const override { return -1; }
    bool Eof() const override { return Next >= Rows.size(); }
    void Close() override { Next = Rows.size(); }
};

class TOdbcConnection : public TUniDriverConnection {
public:
    ~TOdbcConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override;
    // Every statement handle goes before the connection handle that made it: the cursors still
    // open let go of theirs first, so none of them can touch a freed session afterwards.
    void Close() override {
        if (FActive)
            FActive->EndEarly();
        ReleaseStatements(false);
        SQLHDBC dbc, side;
        SQLHENV env, sideEnv;
        {
            std::lock_guard<std::mutex> g(FLock);
            dbc = FDbc;
            env = FEnv;
            side = FSide;
            sideEnv = FSideEnv;
            FDbc = nullptr;
            FEnv = nullptr;
            FSide = nullptr;
            FSideEnv = nullptr;
            FBusy = nullptr;
        }
        FreeSession(side, sideEnv);
        if (dbc) {
            if (FInTx)
                SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        FInTx = false;
    }
    bool IsOpen() const override { return FDbc != nullptr; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override;

    void StartTransaction(TCRIsolationLevel level) override;
    void Commit() override { EndTransaction(SQL_COMMIT); }
    void Rollback() override { EndTransaction(SQL_ROLLBACK); }
    bool InTransaction() override { return FInTx; }

    // A cancel goes out only while a call of ours on that statement is in flight, and the end
    // of that call (EndTrip) waits for it under the same lock, so it can reach the statement it
    // was sent for or none: never one that starts later (on an idle statement SQLCancel would
    // close its cursor instead).
    //
    // A driver may forget a cancel that comes before it has begun the work of the call (SQLite's
    // driver interrupts a statement that is not stepping yet, and SQLite clears the interrupt when
    // the step starts), and the caller cannot see that moment: while the same call is still in
    // flight, the cancel is sent again a few times.
    //
    // No cancel goes out while the call in flight is a fetch: drivers that serve rows from a
    // result they hold (SQLite's, MariaDB's) take a cancel outside an execute for a close of the
    // cursor and free the rows under the fetch. The run then stops at the next row, which the
    // cursor checks before it reads one. Where the server's ODBC drivers cannot take SQLCancel
    // from another thread at all (the profile names the server's own statement instead), the
    // busy session is never touched: the server is told from a second session of ours, which is
    // opened outside the lock so the statement's thread never waits for its connect.
    void Break() override {
        SQLHSTMT st = nullptr;
        uint64_t trip = 0;
        QString connection;
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FBusy || FBusyFetch)
                return;
            if (!FServer->KillStatement.isEmpty() && !FSide)
                connection = FConnectionString;
        }
        if (!connection.isEmpty()) {
            SQLHENV env = nullptr;
            SQLHDBC dbc = nullptr;
            QString failure;
            if (OpenSession(connection, env, dbc, failure)) {
                std::lock_guard<std::mutex> g(FLock);
                if (!FSide && FDbc) {
                    FSide = dbc;
                    FSideEnv = env;
                    dbc = nullptr;
                    env = nullptr;
                }
            }
            FreeSession(dbc, env);
        }
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FBusy || FBusyFetch)
                return;
            st = FBusy;
            trip = FTrip;
            CancelOnce();
        }
        using namespace std::chrono;
        const auto sent = steady_clock::now();
        int resends = 0;
        for (;;) {
            std::this_thread::sleep_for(milliseconds(1));
            std::lock_guard<std::mutex> g(FLock);
            if (FBusy != st || FTrip != trip)
                return; // the call ended
            const auto waited = steady_clock::now() - sent;
            if (waited > milliseconds(500))
                return;
            if ((resends == 0 && waited > milliseconds(20)) || (resends == 1 && waited > milliseconds(120))) {
                ++resends;
                CancelOnce();
            }
        }
    }
    // One cancel of the statement in flight; FLock is held.
    void CancelOnce() {
        if (!FServer->KillStatement.isEmpty()) {
            KillOnce();
            return;
        }
        const SQLRETURN rc = SQLCancel(FBusy);
        if (!Ok(rc)) {
            QStringList why;
            for (const QString& m : InfoMessages(SQL_HANDLE_STMT, FBusy))
                why << m;
            throw EUniError(QStringLiteral("実行のキャンセルを要求できませんでした。") + u'\n' +
                            why.join(u'\n'));
        }
    }
    // The server's own statement that ends what this session runs, sent from the side session
    // (opened when first needed, opened once more when it broke); FLock is held.
    void KillOnce() {
        if (FSessionId.isEmpty())
            throw EUniError(QStringLiteral("実行のキャンセルを要求できませんでした。") + u'\n' +
                            QStringLiteral("セッションの識別子がわかりません。"));
        const QString sql = FServer->KillStatement.arg(FSessionId);
        QString failure;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!FSide && !OpenSide(failure))
                break;
            SQLHSTMT st = nullptr;
            if (Ok(SQLAllocHandle(SQL_HANDLE_STMT, FSide, &st))) {
                const SQLRETURN rc = SQLExecDirectW(st, W(sql), SQLINTEGER(sql.size()));
                SQLINTEGER native = 0;
                if (!Ok(rc) && rc != SQL_NO_DATA) {
                    SQLWCHAR state[6] = {0};
                    SQLSMALLINT len = 0;
                    SQLGetDiagRecW(SQL_HANDLE_STMT, st, 1, state, &native, nullptr, 0, &len);
                    failure = InfoMessages(SQL_HANDLE_STMT, st).join(u'\n');
                }
                SQLFreeHandle(SQL_HANDLE_STMT, st);
                // 1094: the session has ended meanwhile, so nothing is left to stop.
                if (Ok(rc) || rc == SQL_NO_DATA || native == 1094)
                    return;
            }
            // A side session that broke is made anew once.
            FreeSession(FSide, FSideEnv);
            FSide = nullptr;
            FSideEnv = nullptr;
        }
        throw EUniError(QStringLiteral("実行のキャンセルを要求できませんでした。") + u'\n' + failure);
    }
    // The side session, on an environment of its own; FLock is held.
    bool OpenSide(QString& failure) { return OpenSession(FConnectionString, FSideEnv, FSide, failure); }
    static bool OpenSession(const QString& connection, SQLHENV& outEnv, SQLHDBC& outDbc, QString& failure) {
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
            failure = QStringLiteral("ODBC の環境を作成できませんでした（unixODBC）。");
            return false;
        }
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
        if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            failure = QStringLiteral("ODBC の接続ハンドルを作成できませんでした。");
            return false;
        }
        SQLWCHAR out[1024];
        SQLSMALLINT outLen = 0;
        if (!Ok(SQLDriverConnectW(dbc, nullptr, W(connection), SQLSMALLINT(connection.size()), out,
                                  SQLSMALLINT(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT))) {
            failure = InfoMessages(SQL_HANDLE_DBC, dbc).join(u'\n');
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            return false;
        }
        outDbc = dbc;
        outEnv = env;
        return true;
    }
    static void FreeSession(SQLHDBC dbc, SQLHENV env) {
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    QString ServerVersion() override { return InfoText(SQL_DBMS_VER); }
    QString ServerVersionFull() override { return InfoText(SQL_DBMS_NAME) + u' ' + InfoText(SQL_DBMS_VER); }
    QString ClientVersion() override {
        return QStringLiteral("unixODBC %1, %2 %3")
            .arg(InfoText(SQL_DM_VER), InfoText(SQL_DRIVER_NAME), InfoText(SQL_DRIVER_VER));
    }
    QStringList GetDatabaseNames() override {
        QStringList names;
        auto c = RunCatalog(QStringLiteral("Databases"), {});
        std::vector<TUniValue> row;
        while (c->Fetch(row))
            names << row[0].ToText();
        return names;
    }

    QStringList MetaDataKinds() override {
        QStringList r;
        for (const auto& k : CatalogKinds())
            if (!k.Hidden)
                r << QString::fromLatin1(k.Name);
        r << QStringLiteral("Restrictions");
        return r;
    }
    QStringList MetaDataRestrictions(const QString& kind) override {
        // The driver lists the restrictions itself: no statement could list them on every
        // database behind ODBC.
        if (kind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0)
            return {QStringLiteral("METADATA_NAME")};
        for (const auto& k : CatalogKinds())
            if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
                return k.Restrictions;
        return {};
    }
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override {
        if (kind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0) {
            TUniMetaDataQuery q;
            q.Sql = CatalogMarker(QStringLiteral("Restrictions"));
            q.Binds.resize(1);
            for (const auto& r : restrictions)
                if (r.first.compare(QLatin1String("METADATA_NAME"), Qt::CaseInsensitive) == 0 &&
                    !r.second.isEmpty())
                    q.Binds[0].Value = TUniValue::FromText(r.second);
            return q;
        }
        for (const auto& k : CatalogKinds()) {
            if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) != 0)
                continue;
            TUniMetaDataQuery q;
            q.Sql = CatalogMarker(QString::fromLatin1(k.Name));
            for (const QString& name : k.Restrictions) {
                TUniBindValue b;
                for (const auto& r : restrictions)
                    if (r.first.compare(name, Qt::CaseInsensitive) == 0 && !r.second.isEmpty())
                        b.Value = TUniValue::FromText(r.second);
                q.Binds.push_back(b);
            }
            return q;
        }
        throw EUniError(QStringLiteral("メタデータの種類「%1」はサポートされていません。").arg(kind));
    }

    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table,
                                                const std::vector<TUniColumnInfo>& columns,
                                                const QStringList& options) override;

    // --- used by cursors and the loader
    SQLHDBC Dbc() {
        if (!FDbc && FLost)
            throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。"));
        if (!FDbc)
            throw EUniError(QStringLiteral("データベースに接続されていません。"));
        return FDbc;
    }
    SQLHSTMT NewStatement() {
        SQLHSTMT st = nullptr;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, Dbc(), &st)))
            Raise(SQL_HANDLE_DBC, FDbc);
        FStatements.push_back(st);
        return st;
    }
    // Frees a statement handle of this session, unless the session has freed it already (it
    // closed or was lost meanwhile).
    void FreeStatement(SQLHSTMT st) {
        const auto it = std::find(FStatements.begin(), FStatements.end(), st);
        if (it == FStatements.end())
            return;
        FStatements.erase(it);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    void CursorOpened(TOdbcCursor* c) { FCursors.push_back(c); }
    // Lets every cursor go and frees every statement handle of the session.
    void ReleaseStatements(bool lost) {
        FActive = nullptr;
        for (TOdbcCursor* c : std::exchange(FCursors, {}))
            c->Detach(lost);
        for (SQLHSTMT st : std::exchange(FStatements, {}))
            SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    // A call on stmt begins: from now on a Break() reaches it; a break asked before is not lost.
    void BeginTrip(SQLHSTMT st, bool fetch = false) {
        {
            std::lock_guard<std::mutex> g(FLock);
            FBusy = st;
            FBusyFetch = fetch;
            ++FTrip;
        }
        if (CancelRequested()) {
            EndTrip();
            throw EUniCancelled(UniCancelledMessage());
        }
    }
    void EndTrip() {
        std::lock_guard<std::mutex> g(FLock);
        FBusy = nullptr;
    }
    // Raises the diagnostics of handle; a lost session is given up (later calls say so).
    [[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE h, const QString& context = QString()) {
        bool lost = false;
        try {
            RaiseDiag(type, h, context, &lost, CancelRequested());
        } catch (...) {
            if (lost)
                MarkLost();
            throw;
        }
    }
    void MarkLost() {
        ReleaseStatements(true);
        Close();
        FLost = true;
    }
    void Info(SQLSMALLINT type, SQLHANDLE h) {
        if (!OnInfoMessage)
            return;
        for (const QString& m : InfoMessages(type, h))
            OnInfoMessage(m);
    }
    void CursorClosed(TOdbcCursor* c) {
        if (FActive == c)
            FActive = nullptr;
        FCursors.erase(std::remove(FCursors.begin(), FCursors.end(), c), FCursors.end());
    }
    const TOdbcProfile& Profile() const { return *FProfile; }
    TOdbcEngine Engine() const { return FEngine; }

    TUniSavepointStyle SavepointStyle() override { return FServer->Savepoints; }
    // The quote the driver reports for its server (MariaDB's: backquotes, which the server reads
    // in every SQL mode); a driver that reports none leaves it to the dialect.
    QChar IdentifierQuote() override { return FIdentQuote.size() == 1 ? FIdentQuote[0] : QChar(); }
    // Catalogs stand for what other engines call schemas (MySQL's databases).
    bool SchemasAsCatalogs() const { return FSchemasAsCatalogs; }
    // The server is SQLite (whose driver reports an origin for every column of a set operation).
    bool SqliteServer() const { return FDbmsName.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0; }
    // The dialect of the server's own statements, for reading their text.
    TUniSqlDialect ServerDialect() const {
        if (FServer->Provider == u"MySQL")
            return TUniSqlDialect::sdMySQL;
        if (FServer->Provider == u"PostgreSQL")
            return TUniSqlDialect::sdPostgreSQL;
        if (FServer->Brackets)
            return TUniSqlDialect::sdSqlServer;
        return SqliteServer() ? TUniSqlDialect::sdSQLite : TUniSqlDialect::sdGeneric;
    }
    // The session's current catalog; empty when the driver does not say.
    QString CurrentCatalog() {
        if (!FDbc)
            return QString();
        SQLWCHAR buf[256] = {0};
        SQLINTEGER len = 0;
        if (!Ok(SQLGetConnectAttrW(FDbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf - 2, &len)))
            return QString();
        return FromWz(buf, 255);
    }
    QString StringLiteral(const QString& text) override {
        if (FServer->Literals != TUniLiteralStyle::lsBackslashEscapes || !text.contains(u'\\'))
            return UniStringLiteral(text, FServer->Literals);
        return UniStringLiteral(text, NoBackslashEscapes() ? TUniLiteralStyle::lsStandard
                                                           : TUniLiteralStyle::lsBackslashEscapes);
    }
    // Whether the MySQL/MariaDB session reads backslashes as plain characters now (its sql_mode
    // may change with any statement, so it is asked each time). While a cursor holds the only
    // statement the driver allows, the last answer stands; before any, escapes are assumed, which
    // keeps the literal closed in either mode.
    bool NoBackslashEscapes() {
        if (FDbc && !(FActive && FMaxActive == 1)) {
            try {
                FNoBackslashEscapes = ScalarText(QStringLiteral("SELECT @@SESSION.sql_mode"))
                                              .toUpper()
                                              .contains(u"NO_BACKSLASH_ESCAPES")
                                          ? 1
                                          : 0;
            } catch (const EUniConnectionLost&) {
                throw;
            } catch (const EUniError&) {
                // The last answer stands.
            }
        }
        return FNoBackslashEscapes == 1;
    }
    // The first column of the first row of sql as text, run on a statement of its own.
    QString ScalarText(const QString& sql) {
        SQLHSTMT st = NewStatement();
        const TStmtFree freeStmt{*this, st};
        BeginTrip(st);
        SQLRETURN rc = SQLExecDirectW(st, W(sql), SQLINTEGER(sql.size()));
        if (Ok(rc))
            rc = SQLFetch(st);
        SQLWCHAR buf[1024] = {0};
        SQLLEN len = 0;
        if (Ok(rc))
            rc = SQLGetData(st, 1, SQL_C_WCHAR, buf, sizeof buf - sizeof(SQLWCHAR), &len);
        EndTrip();
        if (!Ok(rc))
            Raise(SQL_HANDLE_STMT, st);
        return len == SQL_NULL_DATA ? QString() : FromWz(buf, qsizetype(std::size(buf)) - 1);
    }
    SQLUSMALLINT MaxActive() const { return FMaxActive; }
    // Whether the driver takes arrays of parameter sets (SQL_ATTR_PARAMSET_SIZE).
    bool ParamArrays() const { return FParamArrayRowCounts != 0; }
    // Whether SQLGetData reads the row of a block that SQLSetPos chose. One driver that claims
    // SQL_GD_BLOCK answers "no data" there for a column it read on an earlier row of the block:
    // the driver is asked once, on two rows of its type list.
    bool PositionedReads() {
        if (FPositionedReads < 0) {
            FPositionedReads = 0;
            if (FGetDataExtensions & SQL_GD_BLOCK) {
                SQLHSTMT st = NewStatement();
                SQLULEN fetched = 0;
                SQLSMALLINT types[2] = {0, 0};
                SQLLEN ind[2] = {0, 0};
                SQLWCHAR name[128];
                SQLLEN len = 0;
                if (Ok(SQLSetStmtAttrW(st, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(2)), 0)) &&
                    Ok(SQLSetStmtAttrW(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
                    Ok(SQLGetTypeInfoW(st, SQL_ALL_TYPES)) &&
                    Ok(SQLBindCol(st, 2, SQL_C_SSHORT, types, sizeof types[0], ind)) && Ok(SQLFetch(st)) &&
                    fetched == 2 && Ok(SQLGetData(st, 1, SQL_C_WCHAR, name, sizeof name, &len)) &&
                    Ok(SQLSetPos(st, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
                    // The column read on the first row, then on the second.
                    const SQLRETURN rc = SQLGetData(st, 1, SQL_C_WCHAR, name, sizeof name, &len);
                    FPositionedReads = Ok(rc) && len != SQL_NULL_DATA ? 1 : 0;
                }
                FreeStatement(st);
            }
        }
        return FPositionedReads == 1;
    }
    std::unique_ptr<TUniDriverCursor> RunCatalog(const QString& kind,
                                                 const std::vector<TUniBindValue>& binds);
    // The columns of every table of a PostgreSQL server behind the driver, or of one schema's
    // tables: see the definition.
    template <class Run>
    void PostgresColumns(const TOdbcRestrictions& rs, const Run& run, const TOdbcCatalogKind& kind,
                         std::vector<TOdbcRow>& rows);
    void BindParams(TOdbcCursor& c, const std::vector<TUniBindValue>& params);
    // Runs sql to its end on a statement of its own.
    void ExecDirect(const QString& sql) {
        SQLHSTMT st = NewStatement();
        const TStmtFree freeStmt{*this, st};
        BeginTrip(st);
        const SQLRETURN rc = SQLExecDirectW(st, W(sql), SQLINTEGER(sql.size()));
        EndTrip();
        if (!Ok(rc) && rc != SQL_NO_DATA)
            Raise(SQL_HANDLE_STMT, st);
    }

private:
    QString InfoText(SQLUSMALLINT what) {
        if (!FDbc)
            return QString();
        SQLWCHAR buf[256] = {0};
        SQLSMALLINT len = 0;
        if (!InfoRead(SQLGetInfoW(FDbc, what, buf, sizeof buf - 2, &len), what))
            return QString();
        return FromWz(buf, 255);
    }
    SQLUINTEGER InfoInt(SQLUSMALLINT what) {
        SQLUINTEGER v = 0;
        if (!InfoRead(SQLGetInfoW(FDbc, what, &v, sizeof v, nullptr), what))
            return 0;
        return v;
    }
    SQLUSMALLINT InfoShort(SQLUSMALLINT what) {
        SQLUSMALLINT v = 0;
        if (!InfoRead(SQLGetInfoW(FDbc, what, &v, sizeof v, nullptr), what))
            return 0;
        return v;
    }
    // Whether SQLGetInfoW answered. A driver that does not know the information type (HY096) or
    // does not offer what it describes (HYC00; S1096 and S1C00 from older ones) has none of it,
    // and the zero or empty answer says so; any other failure is raised with the driver's reason.
    bool InfoRead(SQLRETURN rc, SQLUSMALLINT what) {
        if (Ok(rc))
            return true;
        const std::vector<TDiagRecord> recs = Diagnostics(SQL_HANDLE_DBC, FDbc);
        if (!recs.empty()) {
            const QString& state = recs.front().State;
            if (state == u"HY096" || state == u"HYC00" || state == u"S1096" || state == u"S1C00")
                return false;
        }
        Raise(SQL_HANDLE_DBC, FDbc,
              QStringLiteral("ODBC ドライバーの情報（種類 %1）を読めませんでした。").arg(what));
    }
    void EndTransaction(SQLSMALLINT how) {
        SQLHDBC dbc = Dbc();
        if (FActive)
            FActive->EndEarly();
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, how);
        if (!Ok(rc))
            Raise(SQL_HANDLE_DBC, dbc);
        // One driver answers a commit on a session that has gone with success: the work is lost
        // all the same, and saying so is the only honest answer.
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (Ok(SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE) {
            MarkLost();
            throw EUniConnectionLost(
                QStringLiteral("サーバーとの接続が切断されました。トランザクションは終了できませんでした。"));
        }
        FInTx = false;
        SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_ON), 0);
    }
    // Installed drivers whose name is name or, when exact is false, contains it.
    QString FindInstalledDriver(const QString& name, bool exact);

    std::mutex FLock;         // guards FBusy against Break() and the handles against Close()
    SQLHSTMT FBusy = nullptr; // the statement a call of ours is in flight on
    bool FBusyFetch = false;  // that call is a fetch
    uint64_t FTrip = 0;       // counts calls, so a cancel is repeated only for the one it was meant for
    SQLHENV FEnv = nullptr;
    SQLHDBC FDbc = nullptr;
    // The second session that sends the server's kill statement (guarded); see Break().
    SQLHENV FSideEnv = nullptr;
    SQLHDBC FSide = nullptr;
    QString FSessionId;                 // the server's id of this session, for the kill statement
    QString FConnectionString;          // what the side session connects with
    std::vector<SQLHSTMT> FStatements;  // every statement handle not freed yet
    std::vector<TOdbcCursor*> FCursors; // Not owned: the cursors still attached
    bool FLost = false;
    bool FInTx = false;
    QString FIdentQuote;             // its identifier quote character
    QString FPatternEscape;          // its escape character of search patterns
    bool FSchemasAsCatalogs = false; // it has catalogs (databases) and no schemas
    QString FDbmsName;               // the server's product name (SQL_DBMS_NAME)
    SQLUINTEGER FTxnOptions = 0;
    SQLUSMALLINT FMaxActive = 0;
    SQLUINTEGER FGetDataExtensions = 0;   // what SQLGetData can still read beside bound columns
    int FPositionedReads = -1;            // PositionedReads(): -1 not asked yet
    SQLUINTEGER FParamArrayRowCounts = 0; // 0: the driver says nothing of parameter arrays
    const TOdbcProfile* FProfile = &OdbcProfileOf(QStringLiteral("ODBC"));
    const TOdbcProfile* FServer = FProfile;     // the server behind the route (OdbcServerProfileOf)
    int FNoBackslashEscapes = -1;               // NoBackslashEscapes(): the last answer, -1 none yet
    TOdbcEngine FEngine = TOdbcEngine::oeOther; // the engine behind the driver (SQL_DBMS_NAME)
    QString FFile;                              // the database file of a read-only profile (for its message)
    TOdbcCursor* FActive = nullptr; // Not owned: the open cursor on a driver with one active statement
};

TStmtFree::~TStmtFree() {
    C.FreeStatement(S);
}

TOdbcCursor::TOdbcCursor(TOdbcConnection& owner, SQLHSTMT stmt) : FOwner(owner), FStmt(stmt) {
    owner.CursorOpened(this);
}

QString TOdbcConnection::FindInstalledDriver(const QString& name, bool exact) {
    SQLWCHAR desc[512], attrs[2048];
    SQLSMALLINT dlen = 0, alen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    while (Ok(SQLDriversW(FEnv, dir, desc, SQLSMALLINT(std::size(desc)), &dlen, attrs,
                          SQLSMALLINT(std::size(attrs)), &alen))) {
        dir = SQL_FETCH_NEXT;
        desc[std::size(desc) - 1] = 0;
        const QString d = FromWz(desc, qsizetype(std::size(desc)));
        if (exact ? d.compare(name, Qt::CaseInsensitive) == 0 : d.contains(name, Qt::CaseInsensitive))
            return d;
    }
    return QString();
}

void TOdbcConnection::Open(const TUniConnectParams& p) {
    Close();
    FLost = false;
    FProfile = &OdbcProfileOf(p.Provider);
    const TOdbcProfile& profile = *FProfile;
    if (profile.Provider == u"SQL Server") {
        const auto opt = [&](const char* name) {
            return UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                  QString::fromLatin1(name));
        };
        if (opt("Provider").compare(QLatin1String("prCompact"), Qt::CaseInsensitive) == 0 ||
            opt("OLEDBProvider").compare(QLatin1String("prCompact"), Qt::CaseInsensitive) == 0)
            throw EUniError(QStringLiteral(
                "SQL Server Compact Edition のファイルは、この環境では開けません（Provider=prCompact）。"));
    }
    SQLHENV env = nullptr;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw EUniError(QStringLiteral("ODBC の環境を作成できませんでした（unixODBC）。"));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    {
        std::lock_guard<std::mutex> g(FLock);
        FEnv = env;
    }
    QString connection = OdbcConnectionString(p);
    // The driver a connection names must be installed; saying which one is missing is clearer
    // than the driver manager's "data source name not found".
    std::vector<TOdbcConnectionItem> items = OdbcSplitConnectionString(connection);
    for (auto& item : items) {
        if (item.Key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) != 0 || item.Value.contains(u'/'))
            continue;
        const bool exact = profile.Provider == u"ODBC" ||
                           !UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                           QStringLiteral("DriverName"))
                                .trimmed()
                                .isEmpty();
        const QString found = FindInstalledDriver(item.Value, exact);
        if (found.isEmpty()) {
            Close();
            throw EUniError(OdbcMissingDriverMessage(p.Provider, item.Value));
        }
        item.Value = found;
    }
    // Options that make the driver stream results, where the user set none: a limited open then
    // reads only the rows it shows.
    for (auto& extra : OdbcStreamingItems(items, OdbcIniValue))
        items.push_back(std::move(extra));
    connection = OdbcJoinConnectionString(items);
    if (profile.ReadOnly)
        FFile = p.Database.isEmpty() ? p.Server : p.Database;

    SQLHDBC dbc = nullptr;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        Close();
        throw EUniError(QStringLiteral("ODBC の接続ハンドルを作成できませんでした。"));
    }
    const QString timeout = UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                           QStringLiteral("ConnectionTimeout"))
                                .trimmed();
    if (!timeout.isEmpty())
        SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, SQLPOINTER(SQLULEN(timeout.toUInt())), 0);
    if (profile.ReadOnly)
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, SQLPOINTER(SQL_MODE_READ_ONLY), 0);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, W(connection), SQLSMALLINT(connection.size()), out,
                                           SQLSMALLINT(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
        QString where = p.Server;
        if (profile.Provider != u"ODBC" && p.Port > 0)
            where += u':' + QString::number(p.Port);
        if (profile.Provider == u"ODBC")
            where = OdbcMaskConnectionString(connection);
        try {
            RaiseDiag(SQL_HANDLE_DBC, dbc,
                      QStringLiteral("「%1」に接続できませんでした（%2）。").arg(p.Provider, where));
        } catch (EUniError& e) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            Close();
            QString m = e.Message();
            if (!p.Password.isEmpty())
                m.replace(p.Password, QStringLiteral("***"));
            throw EUniError(m, e.ErrorCode(), e.SqlState());
        }
    }
    {
        std::lock_guard<std::mutex> g(FLock);
        FDbc = dbc;
    }
    if (rc == SQL_SUCCESS_WITH_INFO)
        Info(SQL_HANDLE_DBC, dbc);
    try {
        FTxnOptions = InfoInt(SQL_TXN_ISOLATION_OPTION);
        FMaxActive = InfoShort(SQL_MAX_CONCURRENT_ACTIVITIES);
        FGetDataExtensions = InfoInt(SQL_GETDATA_EXTENSIONS);
        FParamArrayRowCounts = InfoInt(SQL_PARAM_ARRAY_ROW_COUNTS);
        FPositionedReads = -1;
        FIdentQuote = InfoText(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
        FPatternEscape = InfoText(SQL_SEARCH_PATTERN_ESCAPE);
        FSchemasAsCatalogs = InfoInt(SQL_SCHEMA_USAGE) == 0 && InfoInt(SQL_CATALOG_USAGE) != 0;
        FDbmsName = InfoText(SQL_DBMS_NAME).trimmed();
    } catch (...) {
        Close(); // a session whose driver cannot describe itself is not kept half open
        throw;
    }
    FServer = &OdbcServerProfileOf(profile, FDbmsName);
    FEngine = FDbmsName.contains(u"SQLite", Qt::CaseInsensitive)       ? TOdbcEngine::oeSqlite
              : FDbmsName.contains(u"PostgreSQL", Qt::CaseInsensitive) ? TOdbcEngine::oePostgres
                                                                       : TOdbcEngine::oeOther;
    FNoBackslashEscapes = -1;
    {
        std::lock_guard<std::mutex> g(FLock);
        FConnectionString = connection;
        FSessionId.clear();
    }
    try {
        if (!FServer->SessionIdQuery.isEmpty()) {
            const QString id = ScalarText(FServer->SessionIdQuery).trimmed();
            std::lock_guard<std::mutex> g(FLock);
            FSessionId = id;
        }
        if (profile.Provider == u"Oracle") {
            const QString schema = UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                                  QStringLiteral("Schema"))
                                       .trimmed();
            if (!schema.isEmpty())
                ExecDirect(
                    QStringLiteral("ALTER SESSION SET CURRENT_SCHEMA = %1").arg(UniQuoteIdentifier(schema)));
        }
    } catch (...) {
        Close();
        throw;
    }
}

void TOdbcConnection::StartTransaction(TCRIsolationLevel level) {
    SQLHDBC dbc = Dbc();
    const QString statement = OdbcIsolationStatement(*FProfile, level);
    if (!statement.isEmpty()) {
        ExecDirect(statement);
    } else {
        // The level asked for, or the next stricter one the driver offers.
        static const SQLUINTEGER order[] = {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED,
                                            SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE};
        int want = 1;
        switch (level) {
        case TCRIsolationLevel::ilReadUnCommitted:
            want = 0;
            break;
        case TCRIsolationLevel::ilRepeatableRead:
        case TCRIsolationLevel::ilSnapshot: // a snapshot of the reads
            want = 2;
            break;
        case TCRIsolationLevel::ilIsolated:
            want = 3;
            break;
        default:
            break;
        }
        for (int i = want; i < 4; ++i)
            if (FTxnOptions & order[i]) {
                if (!Ok(SQLSetConnectAttrW(dbc, SQL_ATTR_TXN_ISOLATION, SQLPOINTER(SQLULEN(order[i])), 0)))
                    Raise(SQL_HANDLE_DBC, dbc);
                break;
            }
    }
    if (!Ok(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, SQLPOINTER(SQL_AUTOCOMMIT_OFF), 0)))
        Raise(SQL_HANDLE_DBC, dbc);
    FInTx = true;
}

// --- parameters

void PrepareParam(SQLHSTMT stmt, SQLUSMALLINT no, const TUniBindValue& param, TParamBuf& out,
                  TOdbcEngine engine) {
    {
        const TUniValue& v = param.Value;
        QByteArray& data = out.Data;
        SQLLEN& len = out.Len;
        SQLSMALLINT& ctype = out.CType;
        SQLSMALLINT& sqltype = out.SqlType;
        SQLSMALLINT& digits = out.Digits;
        SQLULEN& size = out.Size;
        ctype = SQL_C_WCHAR;
        sqltype = SQL_WVARCHAR;
        digits = 0;
        size = 0;
        data.clear();
        len = 0;
        const auto put = [&](const void* p, size_t bytes) {
            data = QByteArray(static_cast<const char*>(p), qsizetype(bytes));
        };
        switch (v.Kind) {
        case TUniValue::vkNull: {
            // The column's own type where the driver can say it, so a NULL fits any column.
            SQLSMALLINT t = 0, d = 0, nul = 0;
            SQLULEN s = 0;
            if (Ok(SQLDescribeParam(stmt, no, &t, &s, &d, &nul)) && t != 0) {
                sqltype = t;
                size = s;
                digits = d;
            } else {
                sqltype = SQL_VARCHAR;
                size = 1;
            }
            ctype = SQL_C_DEFAULT;
            if (sqltype == SQL_LONGVARBINARY || sqltype == SQL_VARBINARY || sqltype == SQL_BINARY)
                ctype = SQL_C_BINARY;
            else
                ctype = SQL_C_CHAR;
            if (size == 0)
                size = 1;
            data = QByteArray(8, '\0');
            len = SQL_NULL_DATA;
            break;
        }
        case TUniValue::vkBool: {
            const unsigned char b = v.Bool ? 1 : 0;
            put(&b, 1);
            ctype = SQL_C_BIT;
            sqltype = SQL_BIT;
            size = 1;
            len = 1;
            break;
        }
        case TUniValue::vkInt: {
            const SQLBIGINT x = v.Int;
            put(&x, sizeof x);
            ctype = SQL_C_SBIGINT;
            sqltype = SQL_BIGINT;
            size = 19;
            len = sizeof x;
            break;
        }
        case TUniValue::vkFloat: {
            const double x = v.Float;
            put(&x, sizeof x);
            ctype = SQL_C_DOUBLE;
            sqltype = SQL_DOUBLE;
            size = 15;
            len = sizeof x;
            break;
        }
        case TUniValue::vkDateTime: {
            // As its text, typed as the moment it is: no ODBC structure holds a BC year, an
            // infinity, a zone or a fraction finer than the driver's own, and the server reads
            // its own spelling back exactly. SQLite keeps a moment as that very text.
            const TExactKind kind = UniExactKindOf(param.DataType, v.DateKind);
            char text[64];
            const int n = ExactToIsoAscii(UniExactOf(v, kind), kind, text);
            data = QByteArray(text, n);
            ctype = SQL_C_CHAR;
            // PostgreSQL's driver would put the text through its own dates; ODBC's time type has no
            // fraction, so a driver converting to it refuses (MariaDB's: "Datetime field
            // overflow") or cuts a time's microseconds, while every server reads the text exactly.
            if (engine == TOdbcEngine::oeSqlite || engine == TOdbcEngine::oePostgres ||
                kind == TExactKind::ekTime)
                sqltype = SQL_VARCHAR;
            else
                sqltype = kind == TExactKind::ekDate   ? SQL_TYPE_DATE
                          : kind == TExactKind::ekTime ? SQL_TYPE_TIME
                                                       : SQL_TYPE_TIMESTAMP;
            size = SQLULEN(std::max(n, 1));
            digits = kind == TExactKind::ekDate ? 0 : 6;
            len = n;
            break;
        }
        case TUniValue::vkBytes:
            data = v.Bytes;
            ctype = SQL_C_BINARY;
            sqltype = data.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            size = SQLULEN(std::max<qsizetype>(1, data.size()));
            len = data.size();
            break;
        case TUniValue::vkText:
        case TUniValue::vkUtf8View: {
            const QString text = v.Kind == TUniValue::vkText ? v.Text : v.ToText();
            if (v.Decimal || param.DataType == TUniDataType::dtNumeric) {
                data = text.toLatin1();
                ctype = SQL_C_CHAR;
                sqltype = SQL_NUMERIC;
                qsizetype digitsBefore = 0, digitsAfter = 0;
                const qsizetype dot = text.indexOf(u'.');
                for (qsizetype k = 0; k < text.size(); ++k)
                    if (text[k].isDigit())
                        (dot >= 0 && k > dot ? digitsAfter : digitsBefore)++;
                size = SQLULEN(std::max<qsizetype>(1, digitsBefore + digitsAfter));
                digits = SQLSMALLINT(digitsAfter);
                len = data.size();
                break;
            }
            data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            ctype = SQL_C_WCHAR;
            sqltype = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            size = SQLULEN(std::max<qsizetype>(1, text.size()));
            len = data.size();
            break;
        }
        }
        if (data.isEmpty())
            data = QByteArray(2, '\0'); // a valid address for an empty value
    }
}

void TOdbcConnection::BindParams(TOdbcCursor& c, const std::vector<TUniBindValue>& params) {
    const size_t n = params.size();
    c.FParamData.assign(n, QByteArray());
    c.FParamLengths.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const SQLUSMALLINT no = SQLUSMALLINT(i + 1);
        TParamBuf b;
        PrepareParam(c.FStmt, no, params[i], b, FEngine);
        c.FParamData[i] = std::move(b.Data);
        c.FParamLengths[i] = b.Len;
        QByteArray& data = c.FParamData[i];
        const SQLRETURN rc =
            SQLBindParameter(c.FStmt, no, SQL_PARAM_INPUT, b.CType, b.SqlType, b.Size, b.Digits, data.data(),
                             SQLLEN(data.size()), &c.FParamLengths[i]);
        if (!Ok(rc))
            Raise(SQL_HANDLE_STMT, c.FStmt,
                  QStringLiteral("パラメーター %1 を設定できませんでした。").arg(no));
    }
}

// --- statements

std::unique_ptr<TUniDriverCursor> TOdbcConnection::Execute(const QString& sql,
                                                           const std::vector<TUniBindValue>& params,
                                                           TUniExecMode mode, bool extended) {
    const int64_t cap = TakeRowCap();
    const QString kind = CatalogKindOf(sql);
    if (!kind.isEmpty())
        return RunCatalog(kind, params);
    Dbc();
    OdbcCheckWritable(*FProfile, sql, FFile);
    if (FActive && FMaxActive == 1)
        FActive->EndEarly();
    CheckCancel();
    PositionedReads(); // asked before the statement has rows pending
    auto c = std::make_unique<TOdbcCursor>(*this, NewStatement());
    SQLHSTMT st = c->FStmt;
    // The comment ends where the text does, whatever a driver puts after it.
    const QString text = EndsInLineComment(sql) ? sql + u'\n' : sql;
    // Rows the caller will never read are not made at all where the driver takes the attribute
    // (the MariaDB driver otherwise reads the whole result at execute, and reads the attribute as
    // it prepares); a driver that does not take it reads them as it did.
    if (cap > 0 && mode == TUniExecMode::emStream)
        SQLSetStmtAttrW(st, SQL_ATTR_MAX_ROWS, SQLPOINTER(SQLULEN(cap)), 0);
    BeginTrip(st);
    SQLRETURN rc = SQLPrepareW(st, W(text), SQLINTEGER(text.size()));
    EndTrip();
    if (!Ok(rc))
        Raise(SQL_HANDLE_STMT, st);
    BindParams(*c, params);
    if (mode == TUniExecMode::emDescribe) {
        c->Describe(extended, sql);
        c->FEof = true;
        return c;
    }
    BeginTrip(st);
    rc = SQLExecute(st);
    EndTrip();
    if (!Ok(rc) && rc != SQL_NO_DATA)
        Raise(SQL_HANDLE_STMT, st);
    if (rc == SQL_SUCCESS_WITH_INFO)
        Info(SQL_HANDLE_STMT, st);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    if (mode == TUniExecMode::emExecute || cols == 0) {
        int64_t affected = -1;
        if (cols == 0 && CountsRows(sql)) {
            // The counts of every statement of the text.
            for (;;) {
                SQLLEN n = -1;
                if (Ok(SQLRowCount(st, &n)) && n >= 0)
                    affected = (affected < 0 ? 0 : affected) + n;
                if (SQLMoreResults(st) != SQL_SUCCESS)
                    break;
            }
        }
        c->FRowsAffected = affected;
        c->FEof = true;
        c->Close();
        return c;
    }
    // A cancel that reached the execute as it ended may have closed the cursor in the driver:
    // the rows of a cancelled run are not read.
    CheckCancel();
    c->Describe(extended, sql);
    c->BindBlocks(FGetDataExtensions, PositionedReads());
    FActive = c.get();
    return c;
}

bool TOdbcCursor::OriginsUncertain(const QString& sql) {
    // A row of a set operation may come from any branch, while a driver that reports origins from
    // the statement's text (SQLite's) names the first branch's table for all of them. The test
    // is conservative: a set operator anywhere in the text withholds every origin.
    QSet<QString> words;
    bool compound = false;
    StatementWords(sql, FOwner.ServerDialect(), words, compound);
    if (compound || sql.trimmed().isEmpty())
        return true;
    if (!FOwner.SqliteServer())
        return false;
    // SQLite's driver also follows views to the tables they read: a view the statement reads
    // (at any depth) that holds a set operation withholds them too. Without a second statement
    // to read the views with, nothing is certain.
    if (FOwner.MaxActive() == 1)
        return true;
    QHash<QString, QStringList> views; // folded name -> the definitions of the views of that name
    {
        SQLHSTMT st = FOwner.NewStatement();
        const TStmtFree freeStmt{FOwner, st};
        const QString list =
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'view' "
                           "UNION ALL SELECT name, sql FROM sqlite_temp_master WHERE type = 'view'");
        FOwner.BeginTrip(st);
        SQLRETURN rc = SQLExecDirectW(st, W(list), SQLINTEGER(list.size()));
        FOwner.EndTrip();
        if (!Ok(rc))
            return true;
        const auto text = [&](SQLUSMALLINT col, QString& out) {
            out.clear();
            SQLWCHAR buf[2048];
            for (;;) {
                SQLLEN ind = 0;
                const SQLRETURN r = SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof buf, &ind);
                if (r == SQL_NO_DATA || (Ok(r) && ind == SQL_NULL_DATA))
                    return true;
                if (!Ok(r))
                    return false;
                out += FromWz(buf, qsizetype(std::size(buf)) - 1);
                if (r == SQL_SUCCESS)
                    return true;
            }
        };
        for (;;) {
            FOwner.BeginTrip(st);
            rc = SQLFetch(st);
            FOwner.EndTrip();
            if (rc == SQL_NO_DATA)
                break;
            QString name, body;
            if (!Ok(rc) || !text(1, name) || !text(2, body))
                return true;
            views[name.toCaseFolded()] << body;
        }
    }
    QSet<QString> visited;
    QStringList pending(words.begin(), words.end());
    while (!pending.isEmpty()) {
        const QString word = pending.takeLast();
        const auto it = views.constFind(word);
        if (it == views.constEnd() || visited.contains(word))
            continue;
        visited.insert(word);
        for (const QString& body : it.value()) {
            QSet<QString> more;
            StatementWords(body, TUniSqlDialect::sdSQLite, more, compound);
            if (compound)
                return true;
            for (const QString& w : more)
                if (!visited.contains(w))
                    pending << w;
        }
    }
    return false;
}

void TOdbcCursor::Describe(bool extended, const QString& sql) {
    SQLSMALLINT n = 0;
    if (!Ok(SQLNumResultCols(FStmt, &n)))
        FOwner.Raise(SQL_HANDLE_STMT, FStmt);
    FColumns.assign(size_t(n), TUniColumnInfo());
    const auto attr = [&](SQLUSMALLINT col, SQLUSMALLINT field) {
        SQLWCHAR buf[512] = {0};
        SQLSMALLINT len = 0;
        if (!Ok(SQLColAttributeW(FStmt, col, field, buf, sizeof buf - 2, &len, nullptr)))
            return QString();
        return FromWz(buf, 511);
    };
    std::set<std::pair<QString, QString>> tables;
    const bool asCatalogs = FOwner.SchemasAsCatalogs();
    QString current; // the session's catalog, read when a column names one
    bool currentRead = false;
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        SQLWCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeColW(FStmt, SQLUSMALLINT(i), name, SQLSMALLINT(std::size(name) - 1), &nameLen,
                                &type, &size, &digits, &nullable)))
            FOwner.Raise(SQL_HANDLE_STMT, FStmt);
        TUniColumnInfo& c = FColumns[size_t(i - 1)];
        c.Name = FromWz(name, 511);
        MapType(type, size, digits, c);
        c.TypeName = attr(SQLUSMALLINT(i), SQL_DESC_TYPE_NAME);
        if (type == SQL_BIGINT) {
            // An unsigned BIGINT reaches past what 64 signed bits hold: it comes as its exact text.
            SQLLEN isUnsigned = SQL_FALSE;
            if (Ok(SQLColAttributeW(FStmt, SQLUSMALLINT(i), SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                                    &isUnsigned)) &&
                isUnsigned == SQL_TRUE) {
                c.DataType = TUniDataType::dtNumeric;
                c.Precision = 20;
                c.Scale = 0;
            }
        }
        c.Nullable = nullable != SQL_NO_NULLS;
        if (extended) {
            c.BaseTable = attr(SQLUSMALLINT(i), SQL_DESC_BASE_TABLE_NAME);
            c.BaseColumn = attr(SQLUSMALLINT(i), SQL_DESC_BASE_COLUMN_NAME);
            c.BaseSchema = attr(SQLUSMALLINT(i), SQL_DESC_SCHEMA_NAME);
            const QString catalog =
                c.BaseTable.isEmpty() ? QString() : attr(SQLUSMALLINT(i), SQL_DESC_CATALOG_NAME);
            if (asCatalogs) {
                // The engine's databases are its catalogs: a table's database qualifies it as a
                // schema would, so an edit of a table of another database is posted there.
                if (c.BaseSchema.isEmpty())
                    c.BaseSchema = catalog;
            } else if (!catalog.isEmpty()) {
                // A posted statement names schema and table, which the server looks for in the
                // session's catalog: a table of another catalog has no origin it could post to.
                if (!currentRead) {
                    current = FOwner.CurrentCatalog();
                    currentRead = true;
                }
                if (!current.isEmpty() && catalog != current) {
                    c.BaseTable.clear();
                    c.BaseSchema.clear();
                }
            }
            if (c.BaseTable.isEmpty())
                c.BaseColumn.clear();
            if (!c.BaseTable.isEmpty())
                tables.insert({c.BaseSchema, c.BaseTable});
        }
    }
    RefuseInexactColumns(tables);
    if (!tables.empty() && FOwner.SqliteServer()) {
        // SQLite's driver names no database for a column's table, and an unqualified name finds
        // the table in the first database that has one (temp, main, then the attached ones): a
        // table is qualified with the one database that holds it, and where several hold a table
        // of that name its columns have no certain origin.
        std::set<std::pair<QString, QString>> found;
        for (const auto& [schema, table] : tables) {
            QString db = schema;
            if (db.isEmpty() && FOwner.MaxActive() != 1) {
                QString name = table;
                name.replace(u'\'', QStringLiteral("''"));
                try {
                    db = FOwner.ScalarText(
                        QStringLiteral(
                            "SELECT CASE WHEN COUNT(*) = 1 THEN MIN(schema) ELSE '' END "
                            "FROM pragma_table_list WHERE type = 'table' AND name = '%1' COLLATE NOCASE")
                            .arg(name));
                } catch (const EUniConnectionLost&) {
                    throw;
                } catch (const EUniError&) {
                    db.clear();
                }
            }
            for (auto& c : FColumns)
                if (c.BaseTable == table && c.BaseSchema == schema) {
                    c.BaseSchema = db;
                    if (db.isEmpty()) {
                        c.BaseTable.clear();
                        c.BaseColumn.clear();
                    }
                }
            if (!db.isEmpty())
                found.insert({db, table});
        }
        tables = found;
    }
    if (!tables.empty() && OriginsUncertain(sql)) {
        for (auto& c : FColumns) {
            c.BaseSchema.clear();
            c.BaseTable.clear();
            c.BaseColumn.clear();
        }
        return;
    }
    if (tables.empty() || FOwner.MaxActive() == 1)
        return;
    // Some drivers (SQLite's) give a column's label as its base column, so an alias looks like a
    // column of the table. A base column the table does not have is no origin: the column's
    // table stays known, its column does not, and a posted change never names it.
    for (const auto& [schema, table] : tables) {
        SQLHSTMT st = FOwner.NewStatement();
        const TStmtFree freeStmt{FOwner, st};
        QString s = schema, t = table;
        FOwner.BeginTrip(st);
        // Where databases are catalogs, the table's database is the catalog argument.
        const bool named = !s.isEmpty();
        SQLRETURN rc =
            SQLColumnsW(st, asCatalogs && named ? W(s) : nullptr, asCatalogs ? SQLSMALLINT(s.size()) : 0,
                        !asCatalogs && named ? W(s) : nullptr, asCatalogs ? 0 : SQLSMALLINT(s.size()), W(t),
                        SQLSMALLINT(t.size()), nullptr, 0);
        FOwner.EndTrip();
        if (!Ok(rc))
            continue; // no column information: the origins stay as the driver gave them
        QStringList names;
        bool any = false;
        while (Ok(SQLFetch(st))) {
            SQLWCHAR tbuf[512] = {0}, cbuf[512] = {0};
            SQLLEN tind = 0, cind = 0;
            // The table name is a pattern there ("_" matches any character): rows of other
            // tables are left out here.
            if (!Ok(SQLGetData(st, 3, SQL_C_WCHAR, tbuf, sizeof tbuf - 2, &tind)) || tind == SQL_NULL_DATA ||
                FromWz(tbuf, 511).compare(table, Qt::CaseInsensitive) != 0)
                continue;
            if (!Ok(SQLGetData(st, 4, SQL_C_WCHAR, cbuf, sizeof cbuf - 2, &cind)) || cind == SQL_NULL_DATA)
                continue;
            names << FromWz(cbuf, 511);
            any = true;
        }
        if (!any)
            continue;
        for (auto& c : FColumns)
            if (c.BaseTable == table && c.BaseSchema == schema && !c.BaseColumn.isEmpty() &&
                !names.contains(c.BaseColumn, Qt::CaseInsensitive))
                c.BaseColumn.clear();
    }
    // The primary keys of the base tables, for the key flag of their columns. The names are
    // plain values here (SQLPrimaryKeys takes no patterns).
    for (const auto& [schema, table] : tables) {
        SQLHSTMT st = FOwner.NewStatement();
        const TStmtFree freeStmt{FOwner, st};
        QString s = schema, t = table;
        FOwner.BeginTrip(st);
        const bool named = !s.isEmpty();
        SQLRETURN rc =
            SQLPrimaryKeysW(st, asCatalogs && named ? W(s) : nullptr, asCatalogs ? SQLSMALLINT(s.size()) : 0,
                            !asCatalogs && named ? W(s) : nullptr, asCatalogs ? 0 : SQLSMALLINT(s.size()),
                            W(t), SQLSMALLINT(t.size()));
        FOwner.EndTrip();
        if (!Ok(rc))
            continue; // no key information: the columns stay unmarked
        while (Ok(SQLFetch(st))) {
            SQLWCHAR buf[512] = {0};
            SQLLEN ind = 0;
            if (!Ok(SQLGetData(st, 4, SQL_C_WCHAR, buf, sizeof buf - 2, &ind)) || ind == SQL_NULL_DATA)
                continue;
            const QString col = FromWz(buf, 511);
            for (auto& c : FColumns)
                if (c.BaseTable == table && c.BaseSchema == schema && c.BaseColumn == col)
                    c.IsKey = true;
        }
    }
}

void TOdbcCursor::RefuseInexactColumns(const std::set<std::pair<QString, QString>>& tables) {
    if (FOwner.Engine() == TOdbcEngine::oePostgres) {
        // PostgreSQL's driver turns each date and moment into one of its own before any C type
        // sees it: a BC date comes as the AD date of that number, 'infinity' and '-infinity' as
        // ordinary moments (9999-12-31 23:59:59, '0000-00-00' ...). A value that may stand for
        // another cannot find its row.
        for (auto& c : FColumns)
            if (c.DataType == TUniDataType::dtDate || c.DataType == TUniDataType::dtDateTime)
                c.BaseColumn.clear();
        return;
    }
    if (FOwner.Engine() != TOdbcEngine::oeSqlite || tables.empty() || FOwner.MaxActive() == 1)
        return;
    // The driver hands a REAL on as SQLite's text of it, 15 digits, so two reals that differ
    // further look alike: a column the driver reports as floating point (REAL, DOUBLE, NUMERIC,
    // DECIMAL ... declared) holds such values. A column without a declared type keeps each value
    // in its own class, and the driver's text of the integer 7 is that of the text '7'.
    for (const auto& [schema, table] : tables) {
        QHash<QString, QString> declared; // column (case-folded) -> declared type
        SQLHSTMT st = FOwner.NewStatement();
        const TStmtFree freeStmt{FOwner, st};
        QString s = schema, t = table;
        FOwner.BeginTrip(st);
        const SQLRETURN rc = SQLColumnsW(st, nullptr, 0, s.isEmpty() ? nullptr : W(s), SQLSMALLINT(s.size()),
                                         W(t), SQLSMALLINT(t.size()), nullptr, 0);
        FOwner.EndTrip();
        while (Ok(rc) && Ok(SQLFetch(st))) {
            SQLWCHAR tbuf[512] = {0}, cbuf[512] = {0}, dbuf[512] = {0};
            SQLLEN tind = 0, cind = 0, dind = 0;
            if (!Ok(SQLGetData(st, 3, SQL_C_WCHAR, tbuf, sizeof tbuf - 2, &tind)) || tind == SQL_NULL_DATA ||
                FromWz(tbuf, 511).compare(table, Qt::CaseInsensitive) != 0)
                continue;
            if (!Ok(SQLGetData(st, 4, SQL_C_WCHAR, cbuf, sizeof cbuf - 2, &cind)) || cind == SQL_NULL_DATA)
                continue;
            if (!Ok(SQLGetData(st, 6, SQL_C_WCHAR, dbuf, sizeof dbuf - 2, &dind)))
                continue;
            declared.insert(FromWz(cbuf, 511).toCaseFolded(),
                            dind == SQL_NULL_DATA ? QString() : FromWz(dbuf, 511).trimmed());
        }
        for (auto& c : FColumns) {
            if (c.BaseTable != table || c.BaseSchema != schema || c.BaseColumn.isEmpty())
                continue;
            const auto it = declared.constFind(c.BaseColumn.toCaseFolded());
            const bool untyped = it != declared.constEnd() && it->isEmpty();
            if (c.DataType == TUniDataType::dtFloat || untyped)
                c.BaseColumn.clear();
        }
    }
}

void TOdbcCursor::Close() {
    if (!FStmt)
        return;
    FEof = true;
    SQLHSTMT st = FStmt;
    FStmt = nullptr;
    FOwner.CursorClosed(this);
    FOwner.FreeStatement(st);
}

void TOdbcCursor::BindBlocks(SQLUINTEGER gd, bool positioned) {
    // Without SQL_GD_ANY_COLUMN, SQLGetData reaches only the columns after the last bound one;
    // without SQL_GD_BOUND it never reads a bound column again (a value its buffer was too short
    // for); without SQL_GD_BLOCK it works only with a block of one row.
    const bool anyColumn = (gd & SQL_GD_ANY_COLUMN) != 0, again = (gd & SQL_GD_BOUND) != 0,
               inBlock = (gd & SQL_GD_BLOCK) != 0;
    const size_t n = FColumns.size();
    std::vector<TBound> bound(n);
    bool unboundSeen = false, readLater = false, anyBound = false;
    SQLLEN rowBytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const TUniColumnInfo& c = FColumns[i];
        TBound& b = bound[i];
        qsizetype chars = 0; // a text buffer: characters of UTF-16
        switch (c.DataType) {
        case TUniDataType::dtBoolean:
            b.CType = SQL_C_BIT;
            b.ElemBytes = 1;
            break;
        case TUniDataType::dtSmallInt:
        case TUniDataType::dtInteger:
        case TUniDataType::dtLargeInt:
            b.CType = SQL_C_SBIGINT;
            b.ElemBytes = sizeof(SQLBIGINT);
            break;
        case TUniDataType::dtFloat:
            b.CType = SQL_C_DOUBLE;
            b.ElemBytes = sizeof(double);
            break;
        case TUniDataType::dtNumeric:
            // Sign, point and a leading zero beside the digits; a longer text is read again.
            chars = (c.Precision > 0 && c.Precision <= 1000 ? c.Precision : 40) + 3;
            break;
        case TUniDataType::dtTime:
            chars = 32;
            break;
        case TUniDataType::dtGuid:
            chars = 40;
            break;
        case TUniDataType::dtString:
        case TUniDataType::dtFixedChar:
            // Two code units a character, for characters beyond the first plane.
            if (c.Size > 0 && c.Size <= 4000)
                chars = qsizetype(c.Size) * 2;
            break;
        default: // long values, and those of no known size: SQLGetData, piece by piece
            break;
        }
        // Values read as their text that are no text themselves: room for the longest spelling
        // of a number or a moment; a longer one (text in a typed SQLite column) is read again.
        if (ReadsText(c) && !b.Wide && chars == 0 && c.DataType != TUniDataType::dtString &&
            c.DataType != TUniDataType::dtFixedChar && c.DataType != TUniDataType::dtMemo &&
            c.DataType != TUniDataType::dtUnknown) {
            b = TBound();
            chars = 48;
        }
        if (chars > 0) {
            b.CType = SQL_C_WCHAR;
            b.Wide = true;
            b.ElemBytes = SQLLEN(chars + 1) * 2;
        }
        if ((b.Wide && !again) || (unboundSeen && !anyColumn))
            b = TBound();
        if (!b.CType) {
            unboundSeen = readLater = true;
            continue;
        }
        readLater = readLater || b.Wide;
        anyBound = true;
        rowBytes += b.ElemBytes + SQLLEN(sizeof(SQLLEN));
    }
    if (!anyBound)
        return;
    // A block of about 256 KB: few round trips, and little memory beside the rows' own.
    SQLULEN rows = SQLULEN(std::clamp<SQLLEN>(SQLLEN(262144) / rowBytes, 1, 512));
    // Long values are read from each row of a block after SQLSetPos, where the driver really
    // does that; otherwise they come one row at a time.
    if ((readLater && !inBlock) || (unboundSeen && !(inBlock && positioned)))
        rows = 1;
    const auto undo = [&] {
        SQLFreeStmt(FStmt, SQL_UNBIND);
        SQLSetStmtAttrW(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(1)), 0);
        SQLSetStmtAttrW(FStmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttrW(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        FBound.clear();
        FBlocks = false;
        FBlockSize = 1;
    };
    if (rows > 1 && !Ok(SQLSetStmtAttrW(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(rows), 0)))
        rows = 1;
    SQLULEN granted = 1;
    if (rows > 1 && Ok(SQLGetStmtAttrW(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) &&
        granted >= 1 && granted <= rows)
        rows = granted;
    else
        rows = 1;
    if (rows == 1)
        SQLSetStmtAttrW(FStmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(SQLULEN(1)), 0);
    FBlockSize = rows;
    FRowStatus.assign(rows, SQLUSMALLINT(SQL_ROW_NOROW));
    if (!Ok(SQLSetStmtAttrW(FStmt, SQL_ATTR_ROW_STATUS_PTR, FRowStatus.data(), 0)) ||
        !Ok(SQLSetStmtAttrW(FStmt, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0))) {
        undo();
        return;
    }
    FBound = std::move(bound);
    for (size_t i = 0; i < n; ++i) {
        TBound& b = FBound[i];
        if (!b.CType)
            continue;
        b.Data.assign(size_t(b.ElemBytes) * rows, 0);
        b.Ind.assign(rows, 0);
        if (!Ok(SQLBindCol(FStmt, SQLUSMALLINT(i + 1), b.CType, b.Data.data(), b.ElemBytes, b.Ind.data()))) {
            undo();
            return;
        }
    }
    FBlocks = true;
}

bool TOdbcCursor::FetchBlock() {
    FNextRow = FFetched = FPositioned = 0;
    FBlockError = nullptr;
    FOwner.BeginTrip(FStmt, true);
    const SQLRETURN rc = SQLFetch(FStmt);
    FOwner.EndTrip();
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc))
        FOwner.Raise(SQL_HANDLE_STMT, FStmt);
    if (!FBlocks || FFetched == 0 || FFetched > FBlockSize)
        FFetched = 1; // one row (a driver that keeps no count fetched one)
    if (!FBlocks)
        return true;
    // A row the driver could not read ends the rows there: those before it still count, then
    // its error is raised.
    for (SQLULEN r = 0; r < FFetched; ++r) {
        if (FRowStatus[r] == SQL_ROW_NOROW) {
            FFetched = r;
            break;
        }
        if (FRowStatus[r] != SQL_ROW_ERROR)
            continue;
        try {
            FOwner.Raise(SQL_HANDLE_STMT, FStmt, QStringLiteral("行 %1 を読み取れませんでした。").arg(r + 1));
        } catch (const EUniConnectionLost&) {
            throw;
        } catch (...) {
            FBlockError = std::current_exception();
        }
        FFetched = r;
        break;
    }
    return FFetched > 0 || FBlockError;
}

void TOdbcCursor::PositionOn(SQLULEN row) {
    if (FBlockSize <= 1 || FPositioned == row)
        return;
    if (!Ok(SQLSetPos(FStmt, SQLSETPOSIROW(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        FOwner.Raise(SQL_HANDLE_STMT, FStmt);
    FPositioned = row;
}

bool TOdbcCursor::Fetch(std::vector<TUniValue>& row) {
    if (FLostRows)
        throw EUniConnectionLost(QStringLiteral("サーバーとの接続が切断されました。"));
    if (FEof || !FStmt)
        return false;
    try {
        // A break asked for while rows of a block are still at hand stops the rows there, as one
        // that met a round trip does.
        FOwner.CheckCancel();
        if (FNextRow >= FFetched) {
            if (FBlockError)
                std::rethrow_exception(FBlockError);
            if (!FetchBlock()) {
                Close();
                return false;
            }
            if (FFetched == 0)
                std::rethrow_exception(FBlockError);
        }
        const SQLULEN r = FNextRow++;
        row.resize(FColumns.size());
        for (size_t i = 0; i < FColumns.size(); ++i) {
            if (FBlocks && FBound[i].CType) {
                ReadBound(i, r, row[i]);
            } else {
                PositionOn(r);
                ReadValue(SQLUSMALLINT(i + 1), FColumns[i], row[i]);
            }
        }
    } catch (...) {
        Close();
        throw;
    }
    return true;
}

bool TOdbcCursor::ReadWide(SQLUSMALLINT col, QString& out) {
    // Long values come in pieces; each call returns what fits and says whether more follows.
    out.clear();
    if (FWideBuf.size() < 4096)
        FWideBuf.resize(4096);
    for (bool first = true;; first = false) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(FStmt, col, SQL_C_WCHAR, FWideBuf.data(), SQLLEN(FWideBuf.size() * 2), &ind);
        if (rc == SQL_NO_DATA && first && FBlockSize > 1)
            throw EUniError(
                QStringLiteral(
                    "列 %1 の値が列の長さを超えていますが、ODBC ドライバーが値を読み直せませんでした。")
                    .arg(col));
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc))
            FOwner.Raise(SQL_HANDLE_STMT, FStmt);
        if (ind == SQL_NULL_DATA)
            return false;
        const qsizetype room = qsizetype(FWideBuf.size()) - 1; // less the terminator
        const qsizetype got = ind == SQL_NO_TOTAL || ind / 2 > room ? room : ind / 2;
        out.append(reinterpret_cast<const QChar*>(FWideBuf.data()), got);
        if (rc == SQL_SUCCESS)
            return true;
        if (ind != SQL_NO_TOTAL && ind / 2 > room && FWideBuf.size() < 1u << 20)
            FWideBuf.resize(std::min<size_t>(size_t(ind / 2 - room) + 2, 1u << 20));
    }
}

bool TOdbcCursor::ReadBytes(SQLUSMALLINT col, QByteArray& out) {
    out.clear();
    if (FByteBuf.size() < 65536)
        FByteBuf.resize(65536);
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(FStmt, col, SQL_C_BINARY, FByteBuf.data(), FByteBuf.size(), &ind);
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc))
            FOwner.Raise(SQL_HANDLE_STMT, FStmt);
        if (ind == SQL_NULL_DATA)
            return false;
        const qsizetype got = ind == SQL_NO_TOTAL || ind > FByteBuf.size() ? FByteBuf.size() : qsizetype(ind);
        out.append(FByteBuf.constData(), got);
        if (rc == SQL_SUCCESS)
            return true;
        if (ind != SQL_NO_TOTAL && ind > FByteBuf.size())
            out.reserve(qsizetype(ind) + out.size());
    }
}

// A value in SQLite's own storage class, from the driver's text of it: an integer spelt as
// SQLite spells one, a real, or else the text as it is (text in a column of another declared
// type stays text, never NULL).
TUniValue SqliteStoredValue(TUniDataType type, const QString& text) {
    const QByteArray a = text.toLatin1();
    const char* p = a.constData();
    const qsizetype n = a.size();
    const bool ascii = !text.isEmpty() && QString::fromLatin1(a) == text;
    if (ascii) {
        int64_t i = 0;
        const auto r = std::from_chars(p, p + n, i);
        const qsizetype digits0 = p[0] == '-' ? 1 : 0;
        if (r.ec == std::errc() && r.ptr == p + n && n > digits0 && (p[digits0] != '0' || n == digits0 + 1) &&
            !(digits0 == 1 && i == 0)) {
            if (type == TUniDataType::dtBoolean && (i == 0 || i == 1))
                return TUniValue::FromBool(i == 1);
            return TUniValue::FromInt(i);
        }
        double d = 0;
        const auto f = std::from_chars(p, p + n, d);
        if (f.ec == std::errc() && f.ptr == p + n && (p[0] == '-' || (p[0] >= '0' && p[0] <= '9')) &&
            std::strpbrk(p, ".eE") != nullptr)
            return TUniValue::FromFloat(d);
    }
    return TUniValue::FromText(text);
}

// A value the driver gave as text: decimals keep every digit it has; a time of day keeps its
// fraction (the time structure of ODBC has none); a date or moment keeps its BC year, its
// infinity, its zone and its microseconds, and one that is no moment stays its text (a zero
// date). stored: the text is SQLite's, where the value is the text exactly as it is stored, so
// only a moment spelt in its canonical form is a moment.
TUniValue TextValue(const TUniColumnInfo& c, const QString& text, bool stored) {
    switch (c.DataType) {
    case TUniDataType::dtNumeric:
        return stored ? SqliteStoredValue(c.DataType, text) : TUniValue::FromDecimal(text.trimmed());
    case TUniDataType::dtDate:
    case TUniDataType::dtTime:
    case TUniDataType::dtDateTime: {
        const TExactKind kind = c.DataType == TUniDataType::dtDate   ? TExactKind::ekDate
                                : c.DataType == TUniDataType::dtTime ? TExactKind::ekTime
                                                                     : TExactKind::ekDateTime;
        const QString spelt = stored ? text : text.trimmed();
        TExactDateTime e;
        if (TryIsoToExact(spelt, kind, e) && (!stored || ExactToIso(e, kind) == text))
            return TUniValue::FromExact(e, kind);
        return stored ? SqliteStoredValue(c.DataType, text) : TUniValue::FromText(text);
    }
    case TUniDataType::dtBoolean:
    case TUniDataType::dtSmallInt:
    case TUniDataType::dtInteger:
    case TUniDataType::dtLargeInt:
    case TUniDataType::dtFloat:
        if (stored)
            return SqliteStoredValue(c.DataType, text);
        break;
    default:
        break;
    }
    return TUniValue::FromText(text);
}

void TOdbcCursor::ReadBound(size_t col, SQLULEN row, TUniValue& v) {
    const TBound& b = FBound[col];
    const SQLLEN ind = b.Ind[row];
    v.Clear();
    if (ind == SQL_NULL_DATA)
        return;
    const char* p = b.Data.data() + size_t(b.ElemBytes) * row;
    if (b.Wide) {
        if (ind == SQL_NO_TOTAL || ind < 0 || ind > b.ElemBytes - 2) {
            // The buffer was too short: the whole value again, never the part that fitted.
            PositionOn(row);
            ReadValue(SQLUSMALLINT(col + 1), FColumns[col], v);
            return;
        }
        v = TextValue(FColumns[col], QString(reinterpret_cast<const QChar*>(p), qsizetype(ind / 2)),
                      FOwner.Engine() == TOdbcEngine::oeSqlite);
        return;
    }
    switch (b.CType) {
    case SQL_C_BIT:
        v = TUniValue::FromBool(*p != 0);
        break;
    case SQL_C_SBIGINT: {
        SQLBIGINT x;
        std::memcpy(&x, p, sizeof x);
        v = TUniValue::FromInt(x);
        break;
    }
    case SQL_C_DOUBLE: {
        double x;
        std::memcpy(&x, p, sizeof x);
        v = TUniValue::FromFloat(x);
        break;
    }
    default:
        break;
    }
}

bool TOdbcCursor::ReadsText(const TUniColumnInfo& c) const {
    if (c.DataType == TUniDataType::dtDate || c.DataType == TUniDataType::dtDateTime)
        return true;
    return FOwner.Engine() == TOdbcEngine::oeSqlite && c.DataType != TUniDataType::dtBlob;
}

void TOdbcCursor::ReadValue(SQLUSMALLINT col, const TUniColumnInfo& c, TUniValue& v) {
    v.Clear();
    SQLLEN ind = 0;
    SQLRETURN rc = SQL_SUCCESS;
    if (ReadsText(c)) {
        QString text;
        if (ReadWide(col, text))
            v = TextValue(c, text, FOwner.Engine() == TOdbcEngine::oeSqlite);
        return;
    }
    switch (c.DataType) {
    case TUniDataType::dtBoolean: {
        unsigned char b = 0;
        rc = SQLGetData(FStmt, col, SQL_C_BIT, &b, sizeof b, &ind);
        if (Ok(rc) && ind != SQL_NULL_DATA)
            v = TUniValue::FromBool(b != 0);
        break;
    }
    case TUniDataType::dtSmallInt:
    case TUniDataType::dtInteger:
    case TUniDataType::dtLargeInt: {
        SQLBIGINT x = 0;
        rc = SQLGetData(FStmt, col, SQL_C_SBIGINT, &x, sizeof x, &ind);
        if (Ok(rc) && ind != SQL_NULL_DATA)
            v = TUniValue::FromInt(x);
        break;
    }
    case TUniDataType::dtFloat: {
        double x = 0;
        rc = SQLGetData(FStmt, col, SQL_C_DOUBLE, &x, sizeof x, &ind);
        if (Ok(rc) && ind != SQL_NULL_DATA)
            v = TUniValue::FromFloat(x);
        break;
    }
    case TUniDataType::dtBlob: {
        QByteArray bytes;
        if (ReadBytes(col, bytes))
            v = TUniValue::FromBytes(bytes);
        return;
    }
    default: {
        QString text;
        if (ReadWide(col, text))
            v = TextValue(c, text, FOwner.Engine() == TOdbcEngine::oeSqlite);
        return;
    }
    }
    if (!Ok(rc))
        FOwner.Raise(SQL_HANDLE_STMT, FStmt);
}

// ODBC has no call for UNIQUE constraints: a unique index of the table is one, unless it is
// the primary key's own (over exactly its columns).
template <class TRun>
void AddUniqueConstraints(const TOdbcRestrictions& t, const TRun& run, TMemCursor& out) {
    const QString type = t.Get("CONSTRAINT_TYPE").toUpper();
    if (!type.isEmpty() && type != u"UNIQUE")
        return;
    QStringList keyColumns;
    std::vector<std::pair<TOdbcRow, QStringList>> indexes; // (catalog, schema, table, name), columns
    run(
        [](SQLHSTMT st, const TOdbcRestrictions& rs, const std::function<QString(const QString&)>& q) {
            const QString c = q(rs.Get("TABLE_CATALOG")), s = q(rs.Get("TABLE_SCHEMA")),
                          n = q(rs.Get("TABLE_NAME"));
            return SQLPrimaryKeysW(st, c.isEmpty() ? nullptr : W(c), SQLSMALLINT(c.size()),
                                   s.isEmpty() ? nullptr : W(s), SQLSMALLINT(s.size()), W(n),
                                   SQLSMALLINT(n.size()));
        },
        [&](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow&) {
            if (in.size() > 3 && !in[3].IsNull() && in[2].ToText() == rs.Get("TABLE_NAME"))
                keyColumns << in[3].ToText();
            return false;
        },
        t);
    run(
        [](SQLHSTMT st, const TOdbcRestrictions& rs, const std::function<QString(const QString&)>& q) {
            const QString c = q(rs.Get("TABLE_CATALOG")), s = q(rs.Get("TABLE_SCHEMA")),
                          n = q(rs.Get("TABLE_NAME"));
            return SQLStatisticsW(st, c.isEmpty() ? nullptr : W(c), SQLSMALLINT(c.size()),
                                  s.isEmpty() ? nullptr : W(s), SQLSMALLINT(s.size()), W(n),
                                  SQLSMALLINT(n.size()), SQL_INDEX_UNIQUE, SQL_QUICK);
        },
        [&](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow&) {
            if (in.size() < 9 || in[5].IsNull() || in[8].IsNull() || in[2].ToText() != rs.Get("TABLE_NAME"))
                return false;
            if (in[6].Kind == TUniValue::vkInt && in[6].Int == SQL_TABLE_STAT)
                return false;
            if (in[3].ToText().trimmed() != u"0") // NON_UNIQUE
                return false;
            const QString name = in[5].ToText();
            const QString want = rs.Get("CONSTRAINT_NAME");
            if (!want.isEmpty() && want != name)
                return false;
            for (auto& [key, columns] : indexes)
                if (key[3].ToText() == name) {
                    columns << in[8].ToText();
                    return false;
                }
            indexes.push_back({{in[0], in[1], in[2], in[5]}, {in[8].ToText()}});
            return false;
        },
        t);
    keyColumns.sort();
    for (auto& [key, columns] : indexes) {
        columns.sort();
        if (columns == keyColumns)
            continue;
        out.Rows.push_back({key[0], key[1], key[2], key[3], TUniValue::FromText(QStringLiteral("UNIQUE"))});
    }
}

// --- catalog calls

// Orders catalog rows by the kind's sort columns: whole numbers by value, names in the order a
// reader expects whatever their case (MariaDB's PRIMARY), then by case. Each row's key is made
// once; a schema of many thousand tables has hundreds of thousands of column rows. Rows that
// already come in that order (a catalog statement that sorts them) are left as they are after
// one pass, which folds only the names that differ from the row before.
namespace {
struct TCatalogKeyPart {
    bool IsInt = false;
    int64_t Int = 0;
    QString Text;
    QString Folded; // compared first: folding once per row, not once per comparison
};
TCatalogKeyPart CatalogKeyPart(const TUniValue& v, bool fold) {
    TCatalogKeyPart k;
    k.IsInt = v.Kind == TUniValue::vkInt;
    if (k.IsInt) {
        k.Int = v.Int;
        k.Text = QString::number(v.Int); // a number beside a text compares as its text
    } else {
        k.Text = v.ToText();
    }
    if (fold)
        k.Folded = k.Text.toCaseFolded();
    return k;
}
// <0, 0, >0 as part a sorts before, with or after part b (Folded filled in both, or the texts
// equal).
int CompareCatalogKeyParts(const TCatalogKeyPart& a, const TCatalogKeyPart& b) {
    if (a.IsInt && b.IsInt)
        return a.Int < b.Int ? -1 : a.Int > b.Int ? 1 : 0;
    if (a.Text == b.Text)
        return 0;
    const int cmp = QString::compare(a.Folded, b.Folded);
    return cmp != 0 ? cmp : QString::compare(a.Text, b.Text);
}
bool CatalogRowsInOrder(const std::vector<TOdbcRow>& rows, const std::vector<int>& order) {
    for (size_t r = 1; r < rows.size(); ++r) {
        for (int i : order) {
            TCatalogKeyPart a = CatalogKeyPart(rows[r - 1][size_t(i)], false),
                            b = CatalogKeyPart(rows[r][size_t(i)], false);
            if (!(a.IsInt && b.IsInt) && a.Text != b.Text) {
                a.Folded = a.Text.toCaseFolded();
                b.Folded = b.Text.toCaseFolded();
            }
            const int cmp = CompareCatalogKeyParts(a, b);
            if (cmp > 0)
                return false;
            if (cmp < 0)
                break;
        }
    }
    return true;
}
} // namespace

static void SortCatalogRows(std::vector<TOdbcRow>& rows, const std::vector<int>& order) {
    if (order.empty() || rows.size() < 2 || CatalogRowsInOrder(rows, order))
        return;
    std::vector<std::vector<TCatalogKeyPart>> keys(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        keys[r].reserve(order.size());
        for (int i : order)
            keys[r].push_back(CatalogKeyPart(rows[r][size_t(i)], true));
    }
    std::vector<size_t> index(rows.size());
    for (size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        const auto& x = keys[a];
        const auto& y = keys[b];
        for (size_t i = 0; i < x.size(); ++i)
            if (const int cmp = CompareCatalogKeyParts(x[i], y[i]); cmp != 0)
                return cmp < 0;
        return false;
    });
    std::vector<TOdbcRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : index)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

std::unique_ptr<TUniDriverCursor> TOdbcConnection::RunCatalog(const QString& kindName,
                                                              const std::vector<TUniBindValue>& binds) {
    if (kindName.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0) {
        auto out = std::make_unique<TMemCursor>();
        for (const char* name : {"METADATA_NAME", "RESTRICTION_NAME"}) {
            TUniColumnInfo c;
            c.Name = QString::fromLatin1(name);
            c.DataType = TUniDataType::dtMemo;
            out->Cols.push_back(c);
        }
        const QString only = !binds.empty() && !binds[0].Value.IsNull() ? binds[0].Value.ToText() : QString();
        for (const auto& k : CatalogKinds())
            if (!k.Hidden &&
                (only.isEmpty() || only.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0))
                for (const QString& r : k.Restrictions)
                    out->Rows.push_back(
                        {TUniValue::FromText(QString::fromLatin1(k.Name)), TUniValue::FromText(r)});
        return out;
    }
    const TOdbcCatalogKind* kind = nullptr;
    for (const auto& k : CatalogKinds())
        if (kindName.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            kind = &k;
    if (!kind)
        throw EUniError(QStringLiteral("メタデータの種類「%1」はサポートされていません。").arg(kindName));
    Dbc();
    CheckCancel();
    const bool positioned = PositionedReads(); // asked before a catalog call has rows pending
    TOdbcRestrictions rs;
    for (size_t i = 0; i < size_t(kind->Restrictions.size()); ++i)
        rs.Values.emplace_back(kind->Restrictions[qsizetype(i)], i < binds.size() && !binds[i].Value.IsNull()
                                                                     ? binds[i].Value.ToText()
                                                                     : QString());
    auto out = std::make_unique<TMemCursor>();
    for (const QString& name : kind->Columns) {
        TUniColumnInfo c;
        c.Name = name;
        c.DataType = TUniDataType::dtMemo;
        out->Cols.push_back(c);
    }
    // Runs one function of the kind and keeps the rows its shaper takes. Names go as identifiers
    // (SQL_ATTR_METADATA_ID, quoted), so "_" and "%" in them are plain characters. A driver that
    // ignores the attribute finds nothing for the quoted name; the call is then made again with
    // each name as a pattern, which matches the name itself among others, and the shaper keeps
    // the exact matches. A name holding the escape character goes as no filter at all there.
    const auto run = [&](const TOdbcCatalogKind::TCall& call, const TOdbcCatalogKind::TShape& shape,
                         const TOdbcRestrictions& r) {
        bool named = false;
        for (const auto& v : r.Values)
            named = named || !v.second.isEmpty();
        for (int pass = 0; pass < 2; ++pass) {
            TOdbcCursor c(*this, NewStatement());
            const bool asIds = pass == 0 && !kind->PerTable &&
                               Ok(SQLSetStmtAttrW(c.FStmt, SQL_ATTR_METADATA_ID, SQLPOINTER(SQL_TRUE), 0));
            const QString quote = FIdentQuote.isEmpty() ? QStringLiteral("\"") : FIdentQuote;
            const std::function<QString(const QString&)> arg = [&](const QString& v) {
                if (kind->PerTable)
                    return v; // a plain value
                if (asIds) {
                    QString q = v;
                    q.replace(quote, quote + quote);
                    return quote + q + quote;
                }
                if (!FPatternEscape.isEmpty() && v.contains(FPatternEscape))
                    return QStringLiteral("%");
                return v;
            };
            BeginTrip(c.FStmt);
            const SQLRETURN rc = call(c.FStmt, r, arg);
            EndTrip();
            // A driver that splices the quoted identifier into a query of its own may fail on it
            // (MariaDB's, where the server reads double quotes as names): the names then go as
            // patterns.
            if (!Ok(rc) && asIds)
                continue;
            if (!Ok(rc))
                Raise(SQL_HANDLE_STMT, c.FStmt);
            c.Describe(false);
            // Catalog columns are read as text and integers whatever the driver calls them. Names
            // of a known size are fetched a block of rows at a time (a schema of many thousand
            // tables has hundreds of thousands of column rows); a longer value is read again.
            for (auto& col : c.FColumns) {
                if (col.DataType == TUniDataType::dtSmallInt || col.DataType == TUniDataType::dtInteger ||
                    col.DataType == TUniDataType::dtLargeInt)
                    continue;
                const bool sized =
                    (col.DataType == TUniDataType::dtString || col.DataType == TUniDataType::dtFixedChar) &&
                    col.Size > 0 && col.Size <= 512;
                col.DataType = sized ? TUniDataType::dtString : TUniDataType::dtMemo;
            }
            c.BindBlocks(FGetDataExtensions, positioned);
            std::vector<TUniValue> in;
            TOdbcRow shaped;
            const size_t before = out->Rows.size();
            while (c.Fetch(in))
                if (shape(in, r, shaped))
                    out->Rows.push_back(shaped);
            if (!asIds || !named || out->Rows.size() > before)
                break;
        }
    };
    if (FSchemasAsCatalogs) {
        // Where databases take the place of schemas (MariaDB), the schema the user names is the
        // catalog; such drivers refuse a schema argument.
        for (auto& [k, v] : rs.Values) {
            if (!k.endsWith(u"_SCHEMA") || v.isEmpty())
                continue;
            const QString cat = k.left(k.size() - 6) + QStringLiteral("CATALOG");
            for (auto& [k2, v2] : rs.Values)
                if (k2 == cat && v2.isEmpty())
                    v2 = v;
            v.clear();
        }
    }
    if (FEngine == TOdbcEngine::oePostgres && qstrcmp(kind->Name, "Columns") == 0 &&
        rs.Get("TABLE_NAME").isEmpty()) {
        // A server that only looks like PostgreSQL to the driver may lack what the catalog
        // statement reads: the driver's own function answers then.
        bool read = false;
        try {
            PostgresColumns(rs, run, *kind, out->Rows);
            read = true;
        } catch (const EUniCancelled&) {
            throw;
        } catch (const EUniConnectionLost&) {
            throw;
        } catch (const EUniError&) {
            out->Rows.clear();
        }
        if (read) {
            SortCatalogRows(out->Rows, kind->SortBy);
            return out;
        }
    }
    std::vector<TOdbcRestrictions> targets{rs};
    if (kind->PerTable && rs.Get("TABLE_NAME").isEmpty()) {
        // The function needs a table: once for each table the other restrictions leave.
        targets.clear();
        std::vector<TUniBindValue> tb(4);
        if (!rs.Get("TABLE_CATALOG").isEmpty())
            tb[0].Value = TUniValue::FromText(rs.Get("TABLE_CATALOG"));
        if (!rs.Get("TABLE_SCHEMA").isEmpty())
            tb[1].Value = TUniValue::FromText(rs.Get("TABLE_SCHEMA"));
        tb[3].Value = TUniValue::FromText(QStringLiteral("TABLE"));
        auto tables = RunCatalog(QStringLiteral("Tables"), tb);
        std::vector<TUniValue> row;
        while (tables->Fetch(row)) {
            TOdbcRestrictions t = rs;
            for (auto& [k, v] : t.Values) {
                if (k == u"TABLE_CATALOG")
                    v = row[0].ToText();
                else if (k == u"TABLE_SCHEMA")
                    v = row[1].ToText();
                else if (k == u"TABLE_NAME")
                    v = row[2].ToText();
            }
            targets.push_back(t);
        }
    }
    // A constraint type asked for leaves out the calls whose rows are all of other types: the
    // MariaDB driver reads foreign keys from the information schema of every table it has,
    // seconds at ten thousand tables, for a table whose primary key alone is wanted.
    const QString constraintType = rs.Get("CONSTRAINT_TYPE").toUpper();
    const bool constraints = qstrcmp(kind->Name, "Constraints") == 0 && !constraintType.isEmpty();
    const bool first = !constraints || constraintType == u"PRIMARY KEY",
               second = !constraints || constraintType == u"FOREIGN KEY";
    for (const auto& t : targets) {
        if (first)
            run(kind->Call, kind->Shape, t);
        if (kind->Call2 && second)
            run(kind->Call2, kind->Shape2, t);
        if (kind->UniqueIndexes)
            AddUniqueConstraints(t, run, *out);
    }
    SortCatalogRows(out->Rows, kind->SortBy);
    return out;
}

// SQLColumns of psqlODBC reads every table's columns through a catalog query of its own, which
// takes seconds for ten thousand tables where the system catalogs answer in a fraction of one.
// For a read of all columns (of the database or of one schema) the rows come from the catalogs
// in the layout of SQLColumns, and what the driver makes of each type (its SQL type, name, size
// and digits, which follow the data source's options) is asked of the driver itself, by
// SQLColumns of one column of each type and modifier. The shaper then makes them the kind's rows
// as it does the driver's own. The schema restriction is bound; the relations are those the
// driver lists when no table is named (tables, views, materialized views, foreign and
// partitioned tables, and also indexes, sequences and composite types, outside the system
// schemas), their columns numbered in order from 1 as the driver numbers them (a dropped column
// leaves no gap).
template <class Run>
void TOdbcConnection::PostgresColumns(const TOdbcRestrictions& rs, const Run& run,
                                      const TOdbcCatalogKind& kind, std::vector<TOdbcRow>& rows) {
    const QString schema = rs.Get("TABLE_SCHEMA");
    std::vector<TUniBindValue> binds(2);
    for (auto& b : binds) {
        b.DataType = TUniDataType::dtString;
        if (!schema.isEmpty())
            b.Value = TUniValue::FromText(schema);
    }
    std::vector<TOdbcRow> raw;
    // The relations the driver lists, outside the system schemas, in the schema asked for.
    const QString where = QStringLiteral(" JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                         " WHERE c.relkind IN ('r', 'v', 'm', 'f', 'p', 'i', 'I', 'S', 'c')"
                                         " AND n.nspname NOT IN ('pg_catalog', 'information_schema')"
                                         " AND (CAST(? AS text) IS NULL OR n.nspname = ?)");
    // Defaults and comments, which few columns have, come by statements of their own: the
    // columns' rows then hold only values of a bounded size, which the driver hands over a block
    // of rows at a time.
    QHash<QPair<qint64, qint64>, TUniValue> defaults, comments;
    const auto readTexts = [&](const QString& sql, QHash<QPair<qint64, qint64>, TUniValue>& into) {
        auto cur = Execute(sql, binds, TUniExecMode::emStream, false);
        std::vector<TUniValue> r;
        while (cur->Fetch(r))
            into.insert({r[0].ToText().toLongLong(), r[1].ToText().toLongLong()}, r[2]);
    };
    readTexts(QStringLiteral("SELECT d.adrelid, d.adnum, pg_catalog.pg_get_expr(d.adbin, d.adrelid)"
                             " FROM pg_catalog.pg_attrdef d"
                             " JOIN pg_catalog.pg_class c ON c.oid = d.adrelid") +
                  where,
              defaults);
    readTexts(QStringLiteral("SELECT ds.objoid, ds.objsubid, ds.description FROM pg_catalog.pg_description ds"
                             " JOIN pg_catalog.pg_class c ON c.oid = ds.objoid"
                             "  AND ds.classoid = 'pg_catalog.pg_class'::pg_catalog.regclass"
                             "  AND ds.objsubid > 0") +
                  where,
              comments);
    // The relations' names come once each, and each column's row names its relation by number:
    // a name is then made once for all the columns of its relation. The relations are put in the
    // kind's order by a key of their own and each one's columns by their number, which leaves the
    // rows in order at a fraction of the cost of sorting each row, and numbers the columns from 1
    // as the driver does (a dropped column leaves no gap).
    const TUniValue database = TUniValue::FromText(ScalarText(QStringLiteral("SELECT current_database()")));
    struct TRelation {
        TUniValue Schema, Table;
        TCatalogKeyPart SchemaKey, TableKey;
        std::vector<std::pair<qint64, TOdbcRow>> Columns; // by number
    };
    std::vector<TRelation> relations;
    QHash<qint64, size_t> relationOf; // oid -> its place in relations
    {
        auto cur =
            Execute(QStringLiteral("SELECT c.oid, n.nspname, c.relname FROM pg_catalog.pg_class c") + where,
                    binds, TUniExecMode::emStream, false);
        std::vector<TUniValue> r;
        while (cur->Fetch(r)) {
            relationOf.insert(r[0].ToText().toLongLong(), relations.size());
            relations.push_back({r[1], r[2], CatalogKeyPart(r[1], true), CatalogKeyPart(r[2], true), {}});
        }
    }
    {
        auto cur =
            Execute(QStringLiteral("SELECT c.oid, a.attname, a.atttypid, a.atttypmod, a.attnotnull, a.attnum,"
                                   " a.atthasdef"
                                   " FROM pg_catalog.pg_class c"
                                   " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
                                   "  AND NOT a.attisdropped") +
                        where,
                    binds, TUniExecMode::emStream, false);
        std::vector<TUniValue> r;
        while (cur->Fetch(r)) {
            const qint64 oid = r[0].ToText().toLongLong();
            const auto relation = relationOf.constFind(oid);
            if (relation == relationOf.constEnd())
                continue; // made after the relations were read
            TRelation& rel = relations[*relation];
            const qint64 attnum = r[5].ToText().toLongLong();
            const QPair<qint64, qint64> key{oid, attnum};
            const bool hasDefault =
                r[6].Kind == TUniValue::vkBool
                    ? r[6].Bool
                    : r[6].ToText() == u"1" || r[6].ToText().startsWith(u't', Qt::CaseInsensitive);
            // catalog, schema, table, column, type, modifier, not null, default, comment, number
            rel.Columns.push_back(
                {attnum,
                 {database, rel.Schema, rel.Table, std::move(r[1]), std::move(r[2]), std::move(r[3]),
                  std::move(r[4]), hasDefault ? defaults.value(key) : TUniValue(), comments.value(key),
                  TUniValue()}});
        }
    }
    std::stable_sort(relations.begin(), relations.end(), [](const TRelation& a, const TRelation& b) {
        const int cmp = CompareCatalogKeyParts(a.SchemaKey, b.SchemaKey);
        return cmp != 0 ? cmp < 0 : CompareCatalogKeyParts(a.TableKey, b.TableKey) < 0;
    });
    for (TRelation& rel : relations) {
        std::sort(rel.Columns.begin(), rel.Columns.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        int64_t position = 0;
        for (auto& [attnum, row] : rel.Columns) {
            row[9] = TUniValue::FromInt(++position);
            raw.push_back(std::move(row));
        }
    }
    relations.clear();
    // One column of each type and modifier, as the driver describes it.
    struct TType {
        TOdbcRow Driver; // the driver's SQLColumns row
        bool Found = false;
        TOdbcRow Shaped[2]; // the kind's row of a column of the type: not null, nullable
    };
    std::map<std::pair<int64_t, int64_t>, TType> types;
    const auto number = [](const TUniValue& v) {
        return v.Kind == TUniValue::vkInt ? v.Int : v.ToText().trimmed().toLongLong();
    };
    const auto typeKey = [&](const TOdbcRow& r) { return std::make_pair(number(r[4]), number(r[5])); };
    // The restriction to the one column a catalog row names.
    const auto oneColumn = [](const TOdbcRow& r) {
        TOdbcRestrictions one;
        one.Values = {{QStringLiteral("TABLE_CATALOG"), QString()},
                      {QStringLiteral("TABLE_SCHEMA"), r[1].ToText()},
                      {QStringLiteral("TABLE_NAME"), r[2].ToText()},
                      {QStringLiteral("COLUMN_NAME"), r[3].ToText()}};
        return one;
    };
    for (const TOdbcRow& r : raw) {
        TType& t = types[typeKey(r)];
        if (t.Found)
            continue;
        const TOdbcRestrictions one = oneColumn(r);
        const auto keep = [&](const TOdbcRow& in, const TOdbcRestrictions&, TOdbcRow&) {
            if (!t.Found && in.size() > 8 && in[1].ToText() == r[1].ToText() &&
                in[2].ToText() == r[2].ToText() && in[3].ToText() == r[3].ToText()) {
                t.Driver = in;
                t.Found = true;
            }
            return false;
        };
        run(kind.Call, keep, one);
    }
    // Whether the driver gives the columns' comments (psqlODBC leaves them empty), asked of one
    // commented column.
    bool remarks = false;
    for (const TOdbcRow& r : raw) {
        if (r[8].IsNull() || r[8].ToText().isEmpty())
            continue;
        const TOdbcRestrictions one = oneColumn(r);
        const auto probe = [&](const TOdbcRow& in, const TOdbcRestrictions&, TOdbcRow&) {
            remarks = remarks || (in.size() > 11 && in[3].ToText() == r[3].ToText() && !in[11].IsNull() &&
                                  in[11].ToText() == r[8].ToText());
            return false;
        };
        run(kind.Call, probe, one);
        break;
    }
    // The kind's row of each type is made once (for a nullable column and for one that is not),
    // and each column takes its type's row with its own place, names, number, default and
    // comment; the restrictions are compared as the shaper compares them.
    const auto at = [&](const char* name) { return size_t(kind.Columns.indexOf(QLatin1String(name))); };
    const size_t place[] = {at("TABLE_CATALOG"), at("TABLE_SCHEMA"), at("TABLE_NAME"), at("COLUMN_NAME")};
    const size_t position = at("POSITION"), defaultValue = at("DEFAULT_VALUE"),
                 description = at("DESCRIPTION");
    const QString wanted[] = {rs.Get("TABLE_CATALOG"), rs.Get("TABLE_SCHEMA"), rs.Get("TABLE_NAME"),
                              rs.Get("COLUMN_NAME")};
    const TOdbcRestrictions none;
    for (auto& [key, t] : types) {
        if (!t.Found)
            continue;
        TOdbcRow in = t.Driver;
        in.resize(std::max<size_t>(in.size(), 18));
        for (int nullable = 0; nullable < 2; ++nullable) {
            in[10] = TUniValue::FromInt(nullable ? SQL_NULLABLE : SQL_NO_NULLS);
            t.Shaped[nullable] = TOdbcRow();
            if (!kind.Shape(in, none, t.Shaped[nullable]))
                t.Shaped[nullable].clear();
        }
    }
    for (const TOdbcRow& r : raw) {
        const TType& t = types[typeKey(r)];
        if (!t.Found)
            continue; // a column the driver does not list (dropped meanwhile)
        bool keep = true;
        for (size_t i = 0; i < 4 && keep; ++i)
            keep = wanted[i].isEmpty() || (!r[i].IsNull() && r[i].ToText() == wanted[i]);
        const bool notNull =
            r[6].Kind == TUniValue::vkBool
                ? r[6].Bool
                : r[6].ToText() == u"1" || r[6].ToText().startsWith(u't', Qt::CaseInsensitive);
        const TOdbcRow& shaped = t.Shaped[notNull ? 0 : 1];
        if (!keep || shaped.size() != size_t(kind.Columns.size()))
            continue;
        TOdbcRow out = shaped;
        for (size_t i = 0; i < 4; ++i)
            out[place[i]] = r[i];
        out[position] = TUniValue::FromInt(number(r[9]));
        out[defaultValue] = r[7];
        if (remarks)
            out[description] = r[8];
        rows.push_back(std::move(out));
    }
}

// --- the loader: one prepared INSERT, its parameters bound again for each row, in one
// transaction of its own unless the caller has one.

class TOdbcLoader : public TUniDriverLoader {
public:
    TOdbcLoader(TOdbcConnection& owner, const QString& table, const std::vector<TUniColumnInfo>& columns)
        : FOwner(owner), FColumns(columns) {
        OdbcCheckWritable(owner.Profile(), QStringLiteral("INSERT"), table);
        QStringList names, marks;
        for (const auto& c : columns) {
            names << OdbcQuoteName(owner.Profile(), c.Name, owner.IdentifierQuote());
            marks << QStringLiteral("?");
        }
        FSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(OdbcQuoteQualifiedName(owner.Profile(), table, owner.IdentifierQuote()),
                        names.join(u','), marks.join(u','));
        FOwnTx = !owner.InTransaction();
        if (FOwnTx)
            owner.StartTransaction(TCRIsolationLevel::ilReadCommitted);
        FCursor = std::make_unique<TOdbcCursor>(owner, owner.NewStatement());
        // Arrays of parameter sets where the driver says how it counts their rows.
        if (owner.ParamArrays())
            FArraySize = 500;
        owner.BeginTrip(FCursor->FStmt);
        const SQLRETURN rc = SQLPrepareW(FCursor->FStmt, W(FSql), SQLINTEGER(FSql.size()));
        owner.EndTrip();
        if (!Ok(rc)) {
            SQLHSTMT st = FCursor->FStmt;
            try {
                owner.Raise(SQL_HANDLE_STMT, st);
            } catch (...) {
                Cancel();
                throw;
            }
        }
    }
    ~TOdbcLoader() override {
        if (FCursor)
            Cancel();
    }
    void PutRow(const std::vector<TUniValue>& row) override {
        if (FArraySize <= 1) {
            PutOne(row);
            return;
        }
        FPending.push_back(row);
        FPending.back().resize(FColumns.size());
        for (const TUniValue& v : FPending.back())
            FPendingBytes += size_t(v.Kind == TUniValue::vkBytes ? v.Bytes.size() : v.Text.size() * 2) + 16;
        if (FPending.size() >= FArraySize || FPendingBytes >= kArrayBytes)
            Flush();
    }
    void Finish() override {
        Flush();
        FCursor.reset();
        if (FOwnTx) {
            FOwnTx = false;
            FOwner.Commit();
        }
    }
    void Cancel() override {
        FPending.clear();
        FCursor.reset();
        if (FOwnTx) {
            FOwnTx = false;
            try {
                FOwner.Rollback();
            } catch (...) {
                // Cancelling must not raise over its cause; rows the rollback did not reach were never
                // committed.
            }
        }
    }

private:
    static constexpr size_t kArrayBytes = 4u << 20; // values held for one execute at most
    // Sends the rows held: as one array of parameter sets where their values allow it (each
    // column's values of one C type), otherwise one execute per row.
    void Flush() {
        if (FPending.empty())
            return;
        std::vector<std::vector<TUniValue>> rows;
        rows.swap(FPending);
        FPendingBytes = 0;
        if (rows.size() > 1 && ExecuteArray(rows))
            return;
        for (const auto& row : rows)
            PutOne(row);
    }
    bool ExecuteArray(const std::vector<std::vector<TUniValue>>& rows) {
        const size_t n = rows.size(), cols = FColumns.size();
        SQLHSTMT st = FCursor->FStmt;
        std::vector<TParamBuf> head(cols);
        std::vector<std::vector<TParamBuf>> values(cols, std::vector<TParamBuf>(n));
        std::vector<SQLLEN> elem(cols, 1);
        // The long form of a type where some values of a column need it and others do not.
        const auto family = [](SQLSMALLINT t) {
            return t == SQL_WLONGVARCHAR ? SQL_WVARCHAR : t == SQL_LONGVARBINARY ? SQL_VARBINARY : t;
        };
        for (size_t c = 0; c < cols; ++c) {
            bool any = false;
            for (size_t r = 0; r < n; ++r) {
                if (rows[r][c].IsNull())
                    continue;
                TParamBuf& b = values[c][r];
                PrepareParam(st, SQLUSMALLINT(c + 1), {rows[r][c], FColumns[c].DataType}, b, FOwner.Engine());
                elem[c] = std::max<SQLLEN>(elem[c], SQLLEN(b.Data.size()));
                if (!any) {
                    head[c] = b;
                    head[c].Data.clear();
                    any = true;
                    continue;
                }
                if (b.CType != head[c].CType || family(b.SqlType) != family(head[c].SqlType))
                    return false;
                if (b.SqlType == SQL_WLONGVARCHAR || b.SqlType == SQL_LONGVARBINARY)
                    head[c].SqlType = b.SqlType;
                // A decimal column holds the most digits before the point and after it that any
                // of its values has.
                const SQLULEN before =
                    std::max(head[c].Size - SQLULEN(head[c].Digits), b.Size - SQLULEN(b.Digits));
                head[c].Digits = std::max(head[c].Digits, b.Digits);
                head[c].Size = std::max(head[c].Size,
                                        b.SqlType == SQL_NUMERIC ? before + SQLULEN(head[c].Digits) : b.Size);
            }
            if (!any) {
                PrepareParam(st, SQLUSMALLINT(c + 1), {TUniValue(), FColumns[c].DataType}, head[c],
                             FOwner.Engine());
                elem[c] = std::max<SQLLEN>(1, SQLLEN(head[c].Data.size()));
            }
        }
        if (!Ok(SQLSetStmtAttrW(st, SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQL_PARAM_BIND_BY_COLUMN), 0)) ||
            !Ok(SQLSetStmtAttrW(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(n)), 0))) {
            SQLSetStmtAttrW(st, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(1)), 0);
            FArraySize = 1; // the driver takes one set of parameters only
            return false;
        }
        FArrays = true;
        FStatus.assign(n, SQL_PARAM_UNUSED);
        FProcessed = 0;
        SQLSetStmtAttrW(st, SQL_ATTR_PARAM_STATUS_PTR, FStatus.data(), 0);
        SQLSetStmtAttrW(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed, 0);
        FData.assign(cols, {});
        FInd.assign(cols, {});
        for (size_t c = 0; c < cols; ++c) {
            FData[c].assign(size_t(elem[c]) * n, 0);
            FInd[c].assign(n, SQL_NULL_DATA);
            for (size_t r = 0; r < n; ++r) {
                if (rows[r][c].IsNull())
                    continue;
                const TParamBuf& b = values[c][r];
                std::memcpy(FData[c].data() + size_t(elem[c]) * r, b.Data.constData(), size_t(b.Data.size()));
                FInd[c][r] = b.Len;
            }
            const SQLRETURN rc = SQLBindParameter(st, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, head[c].CType,
                                                  head[c].SqlType, std::max<SQLULEN>(1, head[c].Size),
                                                  head[c].Digits, FData[c].data(), elem[c], FInd[c].data());
            if (!Ok(rc))
                FOwner.Raise(SQL_HANDLE_STMT, st,
                             QStringLiteral("パラメーター %1 を設定できませんでした。").arg(c + 1));
        }
        FOwner.BeginTrip(st);
        const SQLRETURN rc = SQLExecute(st);
        FOwner.EndTrip();
        if (!Ok(rc) && rc != SQL_NO_DATA)
            FOwner.Raise(SQL_HANDLE_STMT, st);
        // A driver may go on past a failed set and answer "with info": every set must have gone in.
        for (SQLUSMALLINT status : FStatus)
            if (status == SQL_PARAM_ERROR)
                FOwner.Raise(SQL_HANDLE_STMT, st);
        return true;
    }
    void PutOne(const std::vector<TUniValue>& row) {
        if (FArrays) {
            SQLSetStmtAttrW(FCursor->FStmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(1)), 0);
            SQLSetStmtAttrW(FCursor->FStmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
            SQLSetStmtAttrW(FCursor->FStmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
            FArrays = false;
        }
        std::vector<TUniBindValue> binds(FColumns.size());
        for (size_t i = 0; i < FColumns.size(); ++i) {
            binds[i].Value = i < row.size() ? row[i] : TUniValue();
            binds[i].DataType = FColumns[i].DataType;
        }
        FOwner.BindParams(*FCursor, binds);
        FOwner.BeginTrip(FCursor->FStmt);
        const SQLRETURN rc = SQLExecute(FCursor->FStmt);
        FOwner.EndTrip();
        if (!Ok(rc) && rc != SQL_NO_DATA)
            FOwner.Raise(SQL_HANDLE_STMT, FCursor->FStmt);
    }

    TOdbcConnection& FOwner;
    std::vector<TUniColumnInfo> FColumns;
    QString FSql;
    bool FOwnTx = false;
    std::unique_ptr<TOdbcCursor> FCursor;
    // Rows go in arrays of FArraySize parameter sets where the driver takes them (1: one row per
    // execute). The arrays stay where SQLBindParameter saw them until the execute.
    size_t FArraySize = 1;
    bool FArrays = false; // the statement is set up for an array
    std::vector<std::vector<TUniValue>> FPending;
    size_t FPendingBytes = 0;
    std::vector<std::vector<char>> FData;
    std::vector<std::vector<SQLLEN>> FInd;
    std::vector<SQLUSMALLINT> FStatus;
    SQLULEN FProcessed = 0;
};

std::unique_ptr<TUniDriverLoader> TOdbcConnection::BeginLoad(const QString& table,
                                                             const std::vector<TUniColumnInfo>& columns,
                                                             const QStringList&) {
    Dbc();
    if (FActive && FMaxActive == 1)
        FActive->EndEarly();
    return std::make_unique<TOdbcLoader>(*this, table, columns);
}

} // namespace

TUniDriverEntry OdbcDriverEntry() {
    return {{QStringLiteral("ODBC"), QStringLiteral("Oracle"), QStringLiteral("DB2"),
             QStringLiteral("Advantage"), QStringLiteral("Access")},
            TUniSqlDialect::sdGeneric,
            TUniPlaceholderStyle::psQuestion,
            [] { return std::unique_ptr<TUniDriverConnection>(std::make_unique<TOdbcConnection>()); }};
}

TUniDriverEntry OdbcSqlServerDriverEntry() {
    return {{QStringLiteral("SQL Server"), QStringLiteral("ASE")},
            TUniSqlDialect::sdSqlServer,
            TUniPlaceholderStyle::psQuestion,
            [] { return std::unique_ptr<TUniDriverConnection>(std::make_unique<TOdbcConnection>()); }};
}
