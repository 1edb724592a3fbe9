#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/Utf8Text.h"
#include "Platform/Uni/UniProviders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>

namespace {

[[noreturn]] void RaiseSqlite(sqlite3* db, int rc, const QString& context = QString()) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg = context + QStringLiteral(": ") + msg;
    if ((rc & 0xff) == SQLITE_INTERRUPT)
        throw EUniCancelled(QStringLiteral("実行がキャンセルされました。"), code);
    throw EUniError(msg, code);
}

int ParenNumber(const QString& inner, int index) {
    const QStringList parts = inner.split(u',');
    if (index >= parts.size())
        return 0;
    return parts[index].trimmed().toInt();
}

} // namespace

void SqliteMapDeclaredType(const QString& declared, TUniColumnInfo& c) {
    c.TypeName = declared;
    const QString t = declared.trimmed().toUpper();
    QString base = t, inner;
    const qsizetype p = t.indexOf(u'(');
    if (p >= 0) {
        base = t.left(p).trimmed();
        const qsizetype q = t.indexOf(u')', p);
        inner = t.mid(p + 1, (q < 0 ? t.size() : q) - p - 1);
    }
    c.Size = c.Precision = c.Scale = 0;
    if (t.isEmpty()) {
        c.DataType = TUniDataType::dtUnknown;
        return;
    }
    static const QRegularExpression word(QStringLiteral("\\s+"));
    const QString first = base.split(word).value(0);
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == QLatin1String(n) || first == QLatin1String(n))
                return true;
        return false;
    };
    // Every integer column of SQLite holds 64-bit integers whatever its declared width.
    if (is({"BOOLEAN", "BOOL", "BIT"}))
        c.DataType = TUniDataType::dtBoolean;
    else if (is({"TINYINT", "SMALLINT", "INT2", "INT", "MEDIUMINT", "INT4", "INTEGER", "BIGINT", "INT8",
                 "UNSIGNED"}))
        c.DataType = TUniDataType::dtLargeInt;
    else if (is({"REAL", "DOUBLE", "FLOAT", "DOUBLE PRECISION"}))
        c.DataType = TUniDataType::dtFloat;
    else if (is({"NUMERIC", "DECIMAL", "NUMBER", "MONEY", "CURRENCY"})) {
        c.DataType = TUniDataType::dtNumeric;
        c.Precision = ParenNumber(inner, 0);
        c.Scale = ParenNumber(inner, 1);
    } else if (is({"DATE"}))
        c.DataType = TUniDataType::dtDate;
    else if (is({"TIME"}))
        c.DataType = TUniDataType::dtTime;
    else if (is({"DATETIME", "TIMESTAMP"}))
        c.DataType = TUniDataType::dtDateTime;
    else if (is({"GUID", "UUID", "UNIQUEIDENTIFIER"})) {
        c.DataType = TUniDataType::dtGuid;
        c.Size = 38;
    } else if (is({"CHAR", "NCHAR", "CHARACTER", "NATIVE CHARACTER"}) && !inner.isEmpty()) {
        c.DataType = TUniDataType::dtFixedChar;
        c.Size = ParenNumber(inner, 0);
    } else if (base.contains(QLatin1String("CHAR")) && !inner.isEmpty()) {
        c.DataType = TUniDataType::dtString;
        c.Size = ParenNumber(inner, 0);
    } else if (is({"BLOB", "BINARY", "VARBINARY", "IMAGE", "BYTEA"}))
        c.DataType = TUniDataType::dtBlob;
    // SQLite's affinity rules for the rest.
    else if (t.contains(QLatin1String("INT")))
        c.DataType = TUniDataType::dtLargeInt;
    else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
             t.contains(QLatin1String("TEXT")))
        c.DataType = TUniDataType::dtMemo;
    else if (t.contains(QLatin1String("BLOB")))
        c.DataType = TUniDataType::dtBlob;
    else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
             t.contains(QLatin1String("DOUB")))
        c.DataType = TUniDataType::dtFloat;
    else
        c.DataType = TUniDataType::dtNumeric;
}

namespace {

class TSqliteConnection;

// Which call of ours into SQLite is executing, for Break() from another thread, and the check of
// the run's cancel request before each call.
//
// sqlite3_interrupt stays in force until no statement of the handle is active any more, so it
// would also stop a later statement while an open query keeps its statement active. It is
// therefore sent only while one of our calls executes and no other statement of ours is active;
// then its effect ends with that statement. Everything else is stopped by the progress handler,
// which asks the run of the executing call alone.
class TSqliteGate {
public:
    std::mutex Lock;                             // guards every member below
    sqlite3* Db = nullptr;                       // the open handle, null while closed
    const TUniDriverConnection* Owner = nullptr; // whose bound run is asked
    int Active = 0;                              // our statements that stand on a row

    // Runs one call (prepare, step, exec) as executing; raises EUniCancelled instead when the
    // run asked to stop. stepperActive: the call steps a statement counted in Active. Answers
    // whether an interrupt was sent while it ran.
    template <class F> bool Run(bool stepperActive, F&& call) {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (Owner)
                Owner->CheckCancel();
            FExecuting = true;
            FStepperActive = stepperActive;
            FInterrupted = false;
        }
        struct TEnd {
            TSqliteGate& G;
            bool& Interrupted;
            ~TEnd() {
                std::lock_guard<std::mutex> g(G.Lock);
                G.FExecuting = false;
                Interrupted = G.FInterrupted;
                G.FInterrupted = false;
            }
        };
        bool interrupted = false;
        {
            TEnd end{*this, interrupted};
            call();
        }
        return interrupted;
    }
    void Break() {
        std::lock_guard<std::mutex> g(Lock);
        if (Db && FExecuting && Active - (FStepperActive ? 1 : 0) == 0) {
            sqlite3_interrupt(Db);
            FInterrupted = true;
        }
    }
    void SetActive(bool& flag, bool on) {
        if (flag == on)
            return;
        flag = on;
        std::lock_guard<std::mutex> g(Lock);
        Active += on ? 1 : -1;
    }
    static int Progress(void* arg) {
        const auto* gate = static_cast<TSqliteGate*>(arg);
        return gate->Owner && gate->Owner->CancelRequested() ? 1 : 0;
    }

private:
    bool FExecuting = false;
    bool FStepperActive = false;
    bool FInterrupted = false;
};

bool IsChangeStatement(sqlite3_stmt* st) {
    if (sqlite3_stmt_readonly(st))
        return false;
    const char* sql = sqlite3_sql(st);
    if (!sql)
        return false;
    QString s = QString::fromUtf8(sql);
    qsizetype i = 0;
    // skip blanks and comments before the first keyword
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype j = UniSqlSkipToken(s, i, TUniSqlDialect::sdSQLite);
        if (j > i && (s[i] == u'-' || s[i] == u'/')) {
            i = j;
            continue;
        }
        break;
    }
    qsizetype e = i;
    while (e < s.size() && s[e].isLetter())
        ++e;
    const QString kw = s.mid(i, e - i).toUpper();
    return kw == u"INSERT" || kw == u"UPDATE" || kw == u"DELETE" || kw == u"REPLACE" || kw == u"WITH";
}

void Bind(sqlite3* db, sqlite3_stmt* st, int index, const TUniBindValue& b) {
    const TUniValue& v = b.Value;
    int rc = SQLITE_OK;
    switch (v.Kind) {
    case TUniValue::vkNull:
        rc = sqlite3_bind_null(st, index);
        break;
    case TUniValue::vkBool:
        rc = sqlite3_bind_int(st, index, v.Bool ? 1 : 0);
        break;
    case TUniValue::vkInt:
        rc = sqlite3_bind_int64(st, index, v.Int);
        break;
    case TUniValue::vkFloat:
        rc = sqlite3_bind_double(st, index, v.Float);
        break;
    case TUniValue::vkText: {
        const QByteArray u = v.Text.toUtf8();
        if (v.Decimal) {
            // An exact decimal goes in the class SQLite stores such a number in.
            int64_t i;
            double d;
            const TSqliteDecimalClass kind = SqliteDecimalClass({u.constData(), size_t(u.size())}, i, d);
            if (kind == TSqliteDecimalClass::Integer) {
                rc = sqlite3_bind_int64(st, index, i);
                break;
            }
            if (kind == TSqliteDecimalClass::Real) {
                rc = sqlite3_bind_double(st, index, d);
                break;
            }
        }
        rc = sqlite3_bind_text64(st, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    case TUniValue::vkUtf8View:
        rc = sqlite3_bind_text64(st, index, v.View, sqlite3_uint64(v.ViewLength), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    case TUniValue::vkBytes:
        rc = sqlite3_bind_blob64(st, index, v.Bytes.constData(), sqlite3_uint64(v.Bytes.size()),
                                 SQLITE_TRANSIENT);
        break;
    case TUniValue::vkDateTime: {
        // The canonical text a date column holds (a fetched date is typed only when it is spelt so).
        const TExactKind kind = UniExactKindOf(b.DataType, v.DateKind);
        char text[64];
        const int n = ExactToIsoAscii(UniExactOf(v, kind), kind, text);
        rc = sqlite3_bind_text64(st, index, text, sqlite3_uint64(n), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        RaiseSqlite(db, rc);
}

void BindAll(sqlite3* db, sqlite3_stmt* st, const std::vector<TUniBindValue>& params) {
    const int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; ++i) {
        // "?NNN" placeholders name the parameter's position directly.
        int pos = i;
        if (const char* name = sqlite3_bind_parameter_name(st, i); name && name[0] == '?' && name[1])
            pos = std::atoi(name + 1);
        if (pos >= 1 && size_t(pos) <= params.size())
            Bind(db, st, i, params[size_t(pos - 1)]);
        else
            sqlite3_bind_null(st, i);
    }
}

// Words of an SQL text outside literals and comments, case-folded: bare words and the contents
// of quoted names ("x", [x], `x`). Sets compound when a bare UNION, INTERSECT or EXCEPT occurs.
void CollectSqlWords(const QString& sql, QSet<QString>& words, bool& compound) {
    for (const TUniSqlToken& t : UniSqlOriginTokens(sql, TUniSqlDialect::sdSQLite)) {
        if (!t.Quoted && (t.Text == u"(" || t.Text == u")" || t.Text == u","))
            continue;
        if (!t.Quoted && (t.Text == u"union" || t.Text == u"intersect" || t.Text == u"except"))
            compound = true;
        words.insert(t.Text);
    }
}

// The definitions (CREATE VIEW texts) of the views of one database, by case-folded name.
using TSqliteViewBodies = QHash<QString, QStringList>;
// Fills the view definitions of every attached database; false when they cannot be read (and
// sets interrupted when a Break stopped the look-up).
using TSqliteViewReader =
    std::function<bool(std::vector<const TSqliteViewBodies*>& views, bool& interrupted)>;

// True when the origin SQLite reports for a result column may not be where the row's value came
// from. For a compound select (UNION, INTERSECT, EXCEPT) it reports the table of one arm for the
// rows of every arm, whether the compound is the statement itself, sits in a subquery or common
// table expression, or is the body of a view the statement reads (at any depth of views). Outside
// compounds a column reference names one column of one row source, and SQLite follows it through
// subqueries and views to the table it reads, as PostgreSQL does. The test is conservative: a
// compound anywhere in the statement (say in a WHERE subquery) withholds every origin, and so
// does a view whose definition cannot be read. interrupted is set when a Break stopped a look-up.
bool OriginsUncertain(const QString& sql, const TSqliteViewReader& readViews, bool& interrupted) {
    QSet<QString> words;
    bool compound = false;
    CollectSqlWords(sql, words, compound);
    if (compound)
        return true;
    // The views of every attached database, then the definitions of those the text names,
    // following names in those definitions in turn.
    std::vector<const TSqliteViewBodies*> views;
    if (!readViews(views, interrupted))
        return true;
    std::erase_if(views, [](const TSqliteViewBodies* v) { return v->isEmpty(); });
    if (views.empty())
        return false;
    QSet<QString> visited;
    QStringList pending(words.begin(), words.end());
    while (!pending.isEmpty()) {
        const QString word = pending.takeLast();
        if (visited.contains(word))
            continue;
        visited.insert(word);
        for (const TSqliteViewBodies* inDb : views) {
            const auto it = inDb->constFind(word);
            if (it == inDb->constEnd())
                continue;
            for (const QString& body : it.value()) {
                QSet<QString> more;
                CollectSqlWords(body, more, compound);
                if (compound)
                    return true;
                for (const QString& w : more)
                    if (!visited.contains(w))
                        pending << w;
            }
        }
    }
    return false;
}

class TSqliteCursor : public TUniDriverCursor {
public:
    // readViews is null when the columns' origins are not asked for.
    TSqliteCursor(sqlite3* db, sqlite3_stmt* st, TUniExecMode mode, const TSqliteViewReader* readViews)
        : FDb(db), FSt(st) {
        const bool extended = readViews != nullptr;
        (void)mode;
        const int n = sqlite3_column_count(st);
        FColumns.resize(size_t(n));
        FUntyped.assign(size_t(n), false);
        bool originsUncertain = false;
        if (extended) {
            bool anyOrigin = false;
            for (int i = 0; i < n && !anyOrigin; ++i)
                anyOrigin = sqlite3_column_table_name(st, i) != nullptr;
            const char* sql = sqlite3_sql(st);
            try {
                originsUncertain =
                    anyOrigin && (!sql || OriginsUncertain(QString::fromUtf8(sql), *readViews, FInterrupted));
            } catch (...) {
                sqlite3_finalize(st); // no destructor runs for a cursor whose constructor throws
                throw;
            }
        }
        for (int i = 0; i < n; ++i) {
            TUniColumnInfo& c = FColumns[size_t(i)];
            c.Name = Utf8ToText(QByteArrayView(sqlite3_column_name(st, i)));
            const char* decl = sqlite3_column_decltype(st, i);
            SqliteMapDeclaredType(decl ? QString::fromUtf8(decl) : QString(), c);
            FUntyped[size_t(i)] = c.DataType == TUniDataType::dtUnknown;
            if (extended && !originsUncertain) {
                const char* dbName = sqlite3_column_database_name(st, i);
                const char* table = sqlite3_column_table_name(st, i);
                const char* origin = sqlite3_column_origin_name(st, i);
                if (table && origin) {
                    c.BaseSchema = QString::fromUtf8(dbName ? dbName : "main");
                    c.BaseTable = QString::fromUtf8(table);
                    c.BaseColumn = QString::fromUtf8(origin);
                    int notNull = 0, pk = 0, autoinc = 0;
                    if (sqlite3_table_column_metadata(db, dbName, table, origin, nullptr, nullptr, &notNull,
                                                      &pk, &autoinc) == SQLITE_OK) {
                        c.IsKey = pk != 0;
                        c.Nullable = notNull == 0;
                    }
                }
            }
        }
        FEof = true;
    }

    // Runs the statement up to its first row (or its end for statements without rows). May
    // throw; the cursor still owns and finalizes the statement.
    void Start(TUniExecMode mode) {
        // A Break that stopped the column-origin look-up belongs to this statement.
        if (FInterrupted)
            RaiseSqlite(nullptr, SQLITE_INTERRUPT);
        if (mode == TUniExecMode::emDescribe || !FSt)
            return;
        FEof = false;
        sqlite3_stmt* st = FSt;
        const int n = int(FColumns.size());
        Step();
        if (n == 0) {
            // A statement without a result: run it to its end now.
            while (!FEof)
                Step();
            if (IsChangeStatement(st))
                FRowsAffected = sqlite3_changes64(FDb);
        }
        // Columns without a declared type stay dtUnknown: each of their values keeps its own
        // storage class (a variant field), as the rows of one expression may differ in class.
        if (mode == TUniExecMode::emExecute && n > 0) {
            while (!FEof)
                Step();
        }
    }
    ~TSqliteCursor() override { Close(); }

    const std::vector<TUniColumnInfo>& Columns() const override { return FColumns; }
    int64_t RowsAffected() const override { return FRowsAffected; }
    bool Eof() const override { return FEof; }

    bool Fetch(std::vector<TUniValue>& row) override {
        if (FEof || !FSt)
            return false;
        if (!FHasRow) {
            Step();
            if (FEof)
                return false;
        }
        const int n = int(FColumns.size());
        row.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            Read(i, row[size_t(i)]);
        FHasRow = false;
        return true;
    }

    void Close() override {
        if (FSt) {
            sqlite3_finalize(FSt);
            FSt = nullptr;
        }
        if (FGate)
            FGate->SetActive(FActive, false);
        FEof = true;
    }

    // Steps go through the connection's gate (Break, cancel checks). Not owned.
    void SetGate(TSqliteGate* gate) { FGate = gate; }

private:
    void Step() {
        int rc = SQLITE_OK;
        bool interrupted = false;
        try {
            if (FGate)
                interrupted = FGate->Run(FActive, [&] { rc = sqlite3_step(FSt); });
            else
                rc = sqlite3_step(FSt);
        } catch (...) {
            FHasRow = false;
            FEof = true;
            throw;
        }
        if (rc == SQLITE_ROW && interrupted) {
            // The interrupt holds while this statement stays active and would stop every later
            // one: end it here, it was aimed at this statement's run.
            sqlite3_reset(FSt);
            if (FGate)
                FGate->SetActive(FActive, false);
            FHasRow = false;
            FEof = true;
            throw EUniCancelled(UniCancelledMessage(), SQLITE_INTERRUPT);
        }
        if (FGate)
            FGate->SetActive(FActive, rc == SQLITE_ROW);
        if (rc == SQLITE_ROW) {
            FHasRow = true;
        } else if (rc == SQLITE_DONE) {
            FHasRow = false;
            FEof = true;
        } else {
            FHasRow = false;
            FEof = true;
            // sqlite3_step's own code is generic after a failed step; the handle holds the real one.
            RaiseSqlite(FDb, sqlite3_errcode(FDb) == SQLITE_OK ? rc : sqlite3_errcode(FDb));
        }
    }

    void SetUtf8Views(bool on) override { FViews = on; }

    void ReadText(int i, TUniValue& v) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FSt, i));
        const int len = sqlite3_column_bytes(FSt, i);
        v.SetUtf8(p, len, FViews); // a view stays valid until the next step, which is the next Fetch
    }

    // Each value comes in the storage class SQLite holds it in, whatever the declared type:
    // text in an INTEGER column is text, a real in a DATE column a real, a blob in a TEXT column
    // bytes. Only two kinds are typed further, and only where that is exact: 0 and 1 in a
    // BOOLEAN column are booleans, and text in a date or time column that is spelt in the
    // canonical ISO form (what binding writes back, byte for byte) is a date-time.
    void Read(int i, TUniValue& v) {
        const int storage = sqlite3_column_type(FSt, i);
        if (storage == SQLITE_NULL) {
            v.Kind = TUniValue::vkNull;
            return;
        }
        const TUniDataType declared =
            FUntyped[size_t(i)] ? TUniDataType::dtUnknown : FColumns[size_t(i)].DataType;
        switch (declared) {
        case TUniDataType::dtBoolean:
            if (storage == SQLITE_INTEGER) {
                const sqlite3_int64 n = sqlite3_column_int64(FSt, i);
                if (n == 0 || n == 1) {
                    v.Kind = TUniValue::vkBool;
                    v.Bool = n == 1;
                    return;
                }
            }
            break;
        case TUniDataType::dtDate:
        case TUniDataType::dtTime:
        case TUniDataType::dtDateTime:
            if (storage == SQLITE_TEXT) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FSt, i));
                const int len = sqlite3_column_bytes(FSt, i);
                const TExactKind kind = UniExactKindOf(declared, TExactKind::ekDateTime);
                TExactDateTime d;
                char back[64];
                // Most stored dates are in the plain form, which is canonical whenever it is valid.
                if (TryPlainIsoToExact(p, len, kind, d) ||
                    (len < 48 && TryIsoToExact(p, len, kind, d) && !d.IsInfinite() &&
                     ExactToIsoAscii(d, kind, back) == len && std::memcmp(back, p, size_t(len)) == 0)) {
                    v.Kind = TUniValue::vkDateTime;
                    v.DateKind = kind;
                    v.DateTime = d;
                    v.Float = ExactToDateTime(d, kind);
                    return;
                }
            }
            break;
        default:
            break;
        }
        switch (storage) {
        case SQLITE_INTEGER:
            v.Kind = TUniValue::vkInt;
            v.Int = sqlite3_column_int64(FSt, i);
            return;
        case SQLITE_FLOAT:
            v.Kind = TUniValue::vkFloat;
            v.Float = sqlite3_column_double(FSt, i);
            return;
        case SQLITE_TEXT:
            ReadText(i, v);
            return;
        default: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(FSt, i));
            const int len = sqlite3_column_bytes(FSt, i);
            v.Kind = TUniValue::vkBytes;
            if (len == 0) {
                v.Bytes = QByteArray();
                return;
            }
            // The row's buffer from the previous fetch is reused when no one kept that value, so
            // a sink that copies the bytes out costs no allocation per cell.
            v.Bytes.resize(len);
            std::memcpy(v.Bytes.data(), p, size_t(len));
            return;
        }
        }
    }

    sqlite3* FDb;
    sqlite3_stmt* FSt;
    std::vector<TUniColumnInfo> FColumns;
    std::vector<bool> FUntyped;
    bool FViews = false;
    bool FHasRow = false;
    bool FEof = false;
    bool FInterrupted = false;
    int64_t FRowsAffected = -1;
    TSqliteGate* FGate = nullptr;
    bool FActive = false; // counted in the gate's Active
};

class TSqliteLoader : public TUniDriverLoader {
public:
    TSqliteLoader(sqlite3* db, const QString& table, const std::vector<TUniColumnInfo>& columns)
        : FDb(db), FColumns(columns) {
        QStringList names, marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            names << UniQuoteIdentifier(columns[i].Name);
            marks << QStringLiteral("?%1").arg(i + 1);
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(UniQuoteQualifiedName(table), names.join(u','), marks.join(u','))
                                   .toUtf8();
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &FSt, nullptr);
        if (rc != SQLITE_OK)
            RaiseSqlite(db, rc);
        FOwnTransaction = sqlite3_get_autocommit(db) != 0;
        if (FOwnTransaction)
            Exec("BEGIN");
    }
    ~TSqliteLoader() override {
        if (FSt)
            sqlite3_finalize(FSt);
        if (FOwnTransaction && !FDone)
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void PutRow(const std::vector<TUniValue>& row) override {
        for (size_t i = 0; i < FColumns.size(); ++i) {
            TUniBindValue b;
            b.DataType = FColumns[i].DataType;
            if (i < row.size())
                b.Value = row[i];
            Bind(FDb, FSt, int(i + 1), b);
        }
        int rc = SQLITE_OK;
        if (FGate)
            FGate->Run(false, [&] { rc = sqlite3_step(FSt); });
        else
            rc = sqlite3_step(FSt);
        sqlite3_reset(FSt);
        if (rc != SQLITE_DONE)
            RaiseSqlite(FDb, sqlite3_errcode(FDb) == SQLITE_OK ? rc : sqlite3_errcode(FDb));
    }
    // Steps go through the connection's gate, so Break() reaches a load. Not owned.
    void SetGate(TSqliteGate* gate) { FGate = gate; }
    void Finish() override {
        sqlite3_finalize(FSt);
        FSt = nullptr;
        if (FOwnTransaction)
            Exec("COMMIT");
        FDone = true;
    }
    void Cancel() override {
        if (FSt) {
            sqlite3_finalize(FSt);
            FSt = nullptr;
        }
        if (FOwnTransaction && !FDone)
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        FDone = true;
    }

private:
    void Exec(const char* sql) {
        const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            RaiseSqlite(FDb, rc);
    }
    sqlite3* FDb;
    std::vector<TUniColumnInfo> FColumns;
    sqlite3_stmt* FSt = nullptr;
    bool FOwnTransaction = false;
    bool FDone = false;
    TSqliteGate* FGate = nullptr;
};

// Restriction values bound as ?1.. in the order of the kind's restriction names; NULL matches all.
//
// A table whose key is its rowid (a column declared INTEGER PRIMARY KEY) has no index for the key:
// the kinds list that key as an index and a constraint of its own, under a name no user object
// can have (names beginning with "sqlite_" are the engine's).
#define SQLITE_ROWID_KEY_NAME "'sqlite_rowid_' || t.name"
#define SQLITE_ROWID_KEY_TABLE                                                                               \
    "t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"                                          \
    " AND EXISTS (SELECT 1 FROM pragma_table_info(t.name, t.schema) k WHERE k.pk > 0)"                       \
    " AND NOT EXISTS (SELECT 1 FROM pragma_index_list(t.name, t.schema) p WHERE p.origin = 'pk')"

// The tables and views a kind reads, as (schema, name, type) rows named t. Without a table name
// (?3) that is pragma_table_list, every table of every attached database. With one, ?6 holds the
// databases where a table of exactly that name stands, found by the connection's name look-up
// (TSqliteNames) as a JSON array of [schema, type] pairs: pragma_table_list would walk every table
// of the schema for each use, and SQLite's own look-up by name ignores case.
#define SQLITE_TABLES                                                                                        \
    "(SELECT schema, name, type FROM pragma_table_list WHERE ?6 IS NULL UNION ALL"                           \
    " SELECT json_extract(j.value, '$[0]'), ?3, json_extract(j.value, '$[1]') FROM json_each(?6) j) t"

const std::vector<TUniMetaKind>& MetaKinds() {
    static const std::vector<TUniMetaKind> kinds = {
        {"Tables",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME,"
         " CASE t.type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, NULL AS DESCRIPTION"
         " FROM " SQLITE_TABLES
         " WHERE t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND t.type IN ('table','view','virtual')"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3)"
         " AND (?4 IS NULL OR upper(?4) = CASE t.type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END)"
         " ORDER BY t.schema, t.name"},
        {"Columns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, c.name AS COLUMN_NAME,"
         " c.cid + 1 AS POSITION, c.type AS DATA_TYPE, c.type AS COLUMN_TYPENAME,"
         " CASE WHEN instr(c.type,'(') > 0 AND (upper(c.type) LIKE '%CHAR%' OR upper(c.type) LIKE '%TEXT%' OR upper(c.type) LIKE '%CLOB%')"
         "  THEN CAST(substr(c.type, instr(c.type,'(') + 1) AS INTEGER) END AS DATA_LENGTH,"
         " CASE WHEN instr(c.type,'(') > 0 AND NOT (upper(c.type) LIKE '%CHAR%' OR upper(c.type) LIKE '%TEXT%' OR upper(c.type) LIKE '%CLOB%')"
         "  THEN CAST(substr(c.type, instr(c.type,'(') + 1) AS INTEGER) END AS DATA_PRECISION,"
         " CASE WHEN instr(c.type,',') > 0 THEN CAST(substr(c.type, instr(c.type,',') + 1) AS INTEGER) END AS DATA_SCALE,"
         " CASE WHEN c.\"notnull\" THEN 0 ELSE 1 END AS NULLABLE, c.dflt_value AS DEFAULT_VALUE, NULL AS DESCRIPTION"
         " FROM " SQLITE_TABLES " CROSS JOIN pragma_table_xinfo(t.name, t.schema) c"
         " WHERE t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND t.type IN ('table','view','virtual') AND c.hidden IN (0,2,3)"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3) AND (?4 IS NULL OR c.name = ?4)"
         " ORDER BY t.schema, t.name, c.cid"},
        {"Indexes",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         "SELECT * FROM ("
         " SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, NULL AS INDEX_CATALOG,"
         "  t.schema AS INDEX_SCHEMA, i.name AS INDEX_NAME, i.\"unique\" AS \"UNIQUE\", i.origin = 'pk' AS PRIMARY_KEY"
         "  FROM " SQLITE_TABLES " CROSS JOIN pragma_index_list(t.name, t.schema) i"
         "  WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         " UNION ALL"
         " SELECT NULL, t.schema, t.name, NULL, t.schema, " SQLITE_ROWID_KEY_NAME ", 1, 1"
         "  FROM " SQLITE_TABLES " WHERE " SQLITE_ROWID_KEY_TABLE
         ") WHERE ?1 IS NULL AND (?2 IS NULL OR TABLE_SCHEMA = ?2) AND (?3 IS NULL OR TABLE_NAME = ?3)"
         " AND (?4 IS NULL OR INDEX_NAME = ?4)"
         " ORDER BY TABLE_SCHEMA, TABLE_NAME, INDEX_NAME"},
        {"IndexColumns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         "SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, SORT_ORDER,"
         " \"UNIQUE\" FROM ("
         " SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, i.name AS INDEX_NAME,"
         "  x.name AS COLUMN_NAME, x.seqno + 1 AS COLUMN_POSITION, CASE WHEN x.\"desc\" THEN 'DESC' ELSE 'ASC' END AS SORT_ORDER,"
         "  i.\"unique\" AS \"UNIQUE\", x.seqno AS seq"
         "  FROM " SQLITE_TABLES
         " CROSS JOIN pragma_index_list(t.name, t.schema) i CROSS JOIN pragma_index_xinfo(i.name, t.schema) x"
         "  WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND x.key = 1"
         " UNION ALL"
         " SELECT NULL, t.schema, t.name, " SQLITE_ROWID_KEY_NAME ", c.name, 1, 'ASC', 1, 0"
         "  FROM " SQLITE_TABLES " CROSS JOIN pragma_table_info(t.name, t.schema) c"
         "  WHERE c.pk > 0 AND " SQLITE_ROWID_KEY_TABLE
         ") WHERE ?1 IS NULL AND (?2 IS NULL OR TABLE_SCHEMA = ?2) AND (?3 IS NULL OR TABLE_NAME = ?3)"
         " AND (?4 IS NULL OR INDEX_NAME = ?4)"
         " AND (?5 IS NULL OR \"UNIQUE\" = CAST(?5 AS INTEGER) OR (upper(?5) = 'TRUE') = \"UNIQUE\")"
         " ORDER BY TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, seq"},
        {"Constraints",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         "SELECT * FROM ("
         " SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, i.name AS CONSTRAINT_NAME,"
         "  CASE i.origin WHEN 'pk' THEN 'PRIMARY KEY' ELSE 'UNIQUE' END AS CONSTRAINT_TYPE"
         "  FROM " SQLITE_TABLES " CROSS JOIN pragma_index_list(t.name, t.schema) i"
         "  WHERE t.type = 'table' AND i.origin IN ('pk','u') AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         " UNION ALL"
         " SELECT NULL, t.schema, t.name, " SQLITE_ROWID_KEY_NAME ", 'PRIMARY KEY'"
         "  FROM " SQLITE_TABLES " WHERE " SQLITE_ROWID_KEY_TABLE " UNION ALL"
         " SELECT DISTINCT NULL, t.schema, t.name, 'FK_' || t.name || '_' || f.id, 'FOREIGN KEY'"
         "  FROM " SQLITE_TABLES " CROSS JOIN pragma_foreign_key_list(t.name, t.schema) f"
         "  WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         ") WHERE ?1 IS NULL AND (?2 IS NULL OR TABLE_SCHEMA = ?2) AND (?3 IS NULL OR TABLE_NAME = ?3)"
         " AND (?4 IS NULL OR CONSTRAINT_NAME = ?4) AND (?5 IS NULL OR CONSTRAINT_TYPE = upper(?5))"
         " ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME"},
        {"Procedures",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         // SQLite has no stored procedures: the columns, no rows.
         "SELECT NULL AS PROCEDURE_CATALOG, NULL AS PROCEDURE_SCHEMA, NULL AS PROCEDURE_NAME, NULL AS PROCEDURE_TYPE"
         " WHERE 0 AND ?1 IS ?2 AND ?3 IS ?4"},
        {"ProcedureParameters",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         "SELECT NULL AS PROCEDURE_CATALOG, NULL AS PROCEDURE_SCHEMA, NULL AS PROCEDURE_NAME, NULL AS PARAMETER_NAME,"
         " NULL AS POSITION, NULL AS DIRECTION, NULL AS DATA_TYPE, NULL AS DATA_LENGTH, NULL AS DATA_PRECISION, NULL AS DATA_SCALE"
         " WHERE 0 AND ?1 IS ?2 AND ?3 IS ?4"},
        {"Databases", {}, "SELECT name AS DATABASE_NAME FROM pragma_database_list ORDER BY seq"},
    };
    return kinds;
}

// Where a table of a given name stands: for each attached database whose schema holds a table or
// view of exactly that name, the database and the kind as pragma_table_list says it (table, view,
// virtual, shadow). SQLite finds tables by name without regard to case and has no index on the
// schema table, so an exact look-up would read the whole schema each time: the names of each
// database are read once and kept while its schema version stays. Only names read outside a
// transaction are kept (a schema rolled back comes back to its old version number, so a version
// seen inside one may later stand for another schema), and only of databases that cannot be
// replaced under the same name and version: main, temp and attached files (an attached in-memory
// database is looked up afresh every time).
class TSqliteNames {
public:
    struct THit {
        QString Schema, Type;
    };
    // Names of schema alone when it is not empty.
    template <class Gate>
    std::vector<THit> Find(sqlite3* db, Gate&& gate, const QString& name, const QString& schema) {
        std::vector<THit> hits;
        struct TDbRow {
            QString Name, File;
        };
        std::vector<TDbRow> dbs;
        Query(db, gate, "SELECT name, file FROM pragma_database_list ORDER BY seq", {},
              [&](sqlite3_stmt* st) {
                  dbs.push_back({Text(st, 0), Text(st, 1)});
              });
        const bool outsideTransaction = sqlite3_get_autocommit(db) != 0;
        const QByteArray utf8 = name.toUtf8();
        for (const TDbRow& d : dbs) {
            if (!schema.isEmpty() && d.Name != schema)
                continue;
            const QByteArray quoted = UniQuoteIdentifier(d.Name).toUtf8();
            const TDb* kept = Kept(db, gate, d.Name, d.File, outsideTransaction);
            char kind = 0;
            bool hasVirtual = true;
            if (kept) {
                kind = kept->Names.value(name, 0);
                hasVirtual = kept->HasVirtual;
            } else {
                Query(db, gate,
                      "SELECT name, type, rootpage FROM " + quoted +
                          ".sqlite_schema WHERE type IN ('table', 'view') AND name = ?1",
                      utf8, [&](sqlite3_stmt* st) { kind = Kind(st, 1, 2); });
            }
            if (!kind)
                continue;
            QString type = kind == 'w'   ? QStringLiteral("view")
                           : kind == 'v' ? QStringLiteral("virtual")
                                         : QStringLiteral("table");
            // A virtual table's module may keep its data in tables of its own (shadow tables),
            // which only SQLite itself can tell from other tables.
            if (kind == 't' && hasVirtual)
                Query(
                    db, gate, "SELECT type FROM pragma_table_list(?1) WHERE schema = ?2", utf8,
                    [&](sqlite3_stmt* st) { type = Text(st, 0); }, d.Name.toUtf8());
            hits.push_back({d.Name, type});
        }
        return hits;
    }
    // The definitions of the views of every attached database (views of the kept names where they
    // stand, else read now into scratch, which holds them while views is used).
    template <class Gate>
    void Views(sqlite3* db, Gate&& gate, std::vector<const TSqliteViewBodies*>& views,
               std::deque<TSqliteViewBodies>& scratch) {
        std::vector<std::pair<QString, QString>> dbs;
        Query(db, gate, "SELECT name, file FROM pragma_database_list ORDER BY seq", {},
              [&](sqlite3_stmt* st) { dbs.emplace_back(Text(st, 0), Text(st, 1)); });
        const bool outsideTransaction = sqlite3_get_autocommit(db) != 0;
        for (const auto& [name, file] : dbs) {
            if (const TDb* kept = Kept(db, gate, name, file, outsideTransaction)) {
                views.push_back(&kept->Views);
                continue;
            }
            TSqliteViewBodies& fresh = scratch.emplace_back();
            Query(db, gate,
                  "SELECT name, sql FROM " + UniQuoteIdentifier(name).toUtf8() +
                      ".sqlite_schema WHERE type = 'view'",
                  {}, [&](sqlite3_stmt* st) { fresh[Text(st, 0).toCaseFolded()] << Text(st, 1); });
            views.push_back(&fresh);
        }
    }
    void Clear() { FDbs.clear(); }

private:
    struct TDb {
        QString Name, File;
        int64_t Version;
        bool HasVirtual;
        QHash<QString, char> Names; // name -> 't' table, 'v' virtual table, 'w' view
        TSqliteViewBodies Views;
    };
    // The names of database name kept for its current schema version, read now when they may be
    // kept; null when they are neither kept nor keepable.
    template <class Gate>
    const TDb* Kept(sqlite3* db, Gate& gate, const QString& name, const QString& file,
                    bool outsideTransaction) {
        const QByteArray quoted = UniQuoteIdentifier(name).toUtf8();
        int64_t version = -1;
        Query(db, gate, "PRAGMA " + quoted + ".schema_version", {},
              [&](sqlite3_stmt* st) { version = sqlite3_column_int64(st, 0); });
        for (const TDb& k : FDbs)
            if (k.Name == name && k.File == file && k.Version == version)
                return &k;
        const bool keepable = name == u"main" || name == u"temp" || !file.isEmpty();
        if (!keepable || !outsideTransaction)
            return nullptr;
        std::erase_if(FDbs, [&](const TDb& k) { return k.Name == name; });
        TDb fresh{name, file, version, false, {}, {}};
        Query(db, gate,
              "SELECT name, type, rootpage, sql FROM " + quoted +
                  ".sqlite_schema WHERE type IN ('table', 'view')",
              {}, [&](sqlite3_stmt* st) {
                  const char kind = Kind(st, 1, 2);
                  fresh.HasVirtual = fresh.HasVirtual || kind == 'v';
                  const QString tableName = Text(st, 0);
                  if (kind == 'w')
                      fresh.Views[tableName.toCaseFolded()] << Text(st, 3);
                  fresh.Names.insert(tableName, kind);
              });
        FDbs.push_back(std::move(fresh));
        return &FDbs.back();
    }
    static QString Text(sqlite3_stmt* st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    }
    // A virtual table is a table without pages of its own.
    static char Kind(sqlite3_stmt* st, int type, int rootpage) {
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, type)), "view") == 0)
            return 'w';
        return sqlite3_column_int64(st, rootpage) == 0 ? 'v' : 't';
    }
    template <class Gate, class Row>
    static void Query(sqlite3* db, Gate& gate, const QByteArray& sql, const QByteArray& first, Row&& row,
                      const QByteArray& second = QByteArray()) {
        sqlite3_stmt* st = nullptr;
        int rc = SQLITE_OK;
        gate([&] { rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr); });
        if (rc != SQLITE_OK)
            RaiseSqlite(db, rc);
        struct TFinalize {
            sqlite3_stmt* St;
            ~TFinalize() { sqlite3_finalize(St); }
        } finalize{st};
        if (!first.isNull())
            sqlite3_bind_text(st, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
        if (!second.isNull())
            sqlite3_bind_text(st, 2, second.constData(), int(second.size()), SQLITE_TRANSIENT);
        for (;;) {
            gate([&] { rc = sqlite3_step(st); });
            if (rc != SQLITE_ROW)
                break;
            row(st);
        }
        if (rc != SQLITE_DONE)
            RaiseSqlite(db, sqlite3_errcode(db) == SQLITE_OK ? rc : sqlite3_errcode(db));
    }
    std::list<TDb> FDbs; // a list: entries stay in place while others are read afresh
};

class TSqliteConnection : public TUniDriverConnection {
public:
    TSqliteConnection() { FGate.Owner = this; }
    ~TSqliteConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        const auto opt = [&](const char* name) {
            return UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                  QString::fromLatin1(name));
        };
        const auto optBool = [&](const char* name) {
            return UniOptionBool(p.Options, p.Provider, TSpecificOptionType::soConnection,
                                 QString::fromLatin1(name));
        };
        if (p.Database.isEmpty())
            throw EUniError(QStringLiteral("SQLite のデータベースファイルが指定されていません。"));
        int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        if (optBool("ReadOnly"))
            flags |= SQLITE_OPEN_READONLY;
        else
            flags |= SQLITE_OPEN_READWRITE |
                     (optBool("ForceCreateDatabase") || p.Database == u":memory:" ? SQLITE_OPEN_CREATE : 0);
        sqlite3* db = nullptr;
        const QByteArray file = p.Database.toUtf8();
        int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            const int code = db ? sqlite3_extended_errcode(db) : rc;
            sqlite3_close_v2(db);
            throw EUniError(QStringLiteral("%1: %2").arg(p.Database, msg), code);
        }
        sqlite3_extended_result_codes(db, 1);
        // Every 1000 virtual machine steps the executing statement asks its own run.
        sqlite3_progress_handler(db, 1000, &TSqliteGate::Progress, &FGate);
        try {
            sqlite3_busy_timeout(db, opt("BusyTimeout").toInt());
            // Reading the header tells a database from any other file right away. Not the schema
            // itself: SQLite reads every table's definition the first time a statement needs one,
            // and with tens of thousands of tables that takes seconds (each definition looks its
            // name up among those read before, in a hash table SQLite keeps small). A connect that
            // shows the tables from the schema cache needs none of it; the first statement that
            // does pays it, on its own run, where it can be followed and cancelled.
            ExecOn(db, "PRAGMA schema_version");
            if (!(flags & SQLITE_OPEN_READONLY))
                ExecOn(db, optBool("ForeignKeys") ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
            const QString jm = opt("JournalMode");
            if (jm.startsWith(QLatin1String("jm")) && jm != QLatin1String("jmDefault")) {
                const QByteArray mode = jm.mid(2).toUpper().toLatin1();
                static const QList<QByteArray> allowed{"DELETE", "TRUNCATE", "PERSIST",
                                                       "MEMORY", "WAL",      "OFF"};
                if (allowed.contains(mode))
                    ExecOn(db, QByteArray("PRAGMA journal_mode=" + mode).constData());
            }
        } catch (const EUniError& e) {
            sqlite3_close_v2(db);
            throw EUniError(QStringLiteral("%1: %2").arg(p.Database, e.Message()), e.ErrorCode());
        }
        std::lock_guard<std::mutex> g(FGate.Lock);
        FDb = db;
        FGate.Db = db;
        FGate.Active = 0;
    }

    void Close() override {
        sqlite3* db;
        {
            std::lock_guard<std::mutex> g(FGate.Lock);
            db = FDb;
            FDb = nullptr;
            FGate.Db = nullptr;
        }
        FNames.Clear();
        if (db)
            sqlite3_close_v2(db); // statements still open are finalized by their cursors; v2 waits for them
    }

    bool IsOpen() const override { return FDb != nullptr; }
    sqlite3* Handle() const { return FDb; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params,
                                              TUniExecMode mode, bool extended) override {
        QByteArray noCopy; // SQLite has no COPY: data given for one is dropped with its statement
        TakeCopyInput(noCopy);
        const QByteArray text = sql.toUtf8();
        const char* p = text.constData();
        const char* end = p + text.size();
        // Views are looked up as the statement was prepared, without the gate: a Break stops the
        // look-up through the progress handler and is raised as the statement starts.
        const TSqliteViewReader readViews = [this](std::vector<const TSqliteViewBodies*>& views,
                                                   bool& interrupted) {
            try {
                FNames.Views(
                    Db(), [](auto&& call) { call(); }, views, FViewScratch);
                return true;
            } catch (const EUniCancelled&) {
                interrupted = true;
            } catch (const EUniError&) {
            }
            return false;
        };
        std::unique_ptr<TUniDriverCursor> last;
        int64_t affected = -1;
        bool any = false;
        while (p < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            int rc = SQLITE_OK;
            sqlite3* db = Db();
            FGate.Run(false, [&] { rc = sqlite3_prepare_v2(db, p, int(end - p), &st, &tail); });
            if (rc != SQLITE_OK)
                RaiseSqlite(Db(), rc);
            p = tail;
            if (!st) // blanks or comments only
                continue;
            const bool more = HasMore(p, end);
            if (more && mode != TUniExecMode::emExecute) {
                sqlite3_finalize(st);
                throw EUniError(QStringLiteral(
                    "一度に実行できるステートメントは一つです。複数のステートメントはスクリプトとして実行してください。"));
            }
            try {
                BindAll(Db(), st, params);
            } catch (...) {
                sqlite3_finalize(st);
                throw;
            }
            FViewScratch.clear();
            auto cursor =
                std::make_unique<TSqliteCursor>(Db(), st, mode,
                                                extended ? &readViews : nullptr); // owns st from here
            cursor->SetGate(&FGate);
            cursor->Start(mode);
            any = true;
            if (cursor->RowsAffected() >= 0)
                affected = (affected < 0 ? 0 : affected) + cursor->RowsAffected();
            last = std::move(cursor);
        }
        if (!any)
            last = std::make_unique<TSqliteCursor>(Db(), nullptr, TUniExecMode::emDescribe, nullptr);
        if (mode == TUniExecMode::emExecute)
            return std::make_unique<TAffected>(affected, std::move(last));
        return last;
    }

    void StartTransaction(TCRIsolationLevel level) override {
        // SQLite transactions are serializable whatever is asked; an isolated one takes the write
        // lock at once so it cannot fail later on a lock upgrade.
        ExecOn(Db(), level == TCRIsolationLevel::ilIsolated ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void Commit() override { ExecOn(Db(), "COMMIT"); }
    void Rollback() override { ExecOn(Db(), "ROLLBACK"); }
    bool InTransaction() override { return FDb && sqlite3_get_autocommit(FDb) == 0; }

    void Break() override { FGate.Break(); }

    QString ServerVersion() override { return QString::fromLatin1(sqlite3_libversion()); }
    QString ServerVersionFull() override {
        return QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion()));
    }
    QString ClientVersion() override { return QString::fromLatin1(sqlite3_libversion()); }

    QStringList GetDatabaseNames() override {
        QStringList names;
        sqlite3* db = Db();
        FGate.Run(false, [&] {
            names = SqliteFirstColumnTexts(db, "SELECT name FROM pragma_database_list ORDER BY seq");
        });
        return names;
    }

    QStringList MetaDataKinds() override { return UniMetaKindNames(MetaKinds()); }
    QStringList MetaDataRestrictions(const QString& kind) override {
        return UniMetaKindRestrictions(MetaKinds(), kind);
    }
    TUniMetaDataQuery MetaDataQuery(const QString& kind,
                                    const std::vector<std::pair<QString, QString>>& restrictions) override {
        TUniMetaDataQuery q = UniMetaKindQuery(MetaKinds(), kind, restrictions);
        if (!q.Sql.contains(QLatin1String("?6")))
            return q;
        // The kinds that read tables: ?2 is the schema, ?3 the table name.
        TUniBindValue where;
        if (!q.Binds[2].Value.IsNull()) {
            sqlite3* db = Db();
            QJsonArray hits;
            for (const auto& h : FNames.Find(
                     db, [&](auto&& call) { FGate.Run(false, call); }, q.Binds[2].Value.Text,
                     q.Binds[1].Value.IsNull() ? QString() : q.Binds[1].Value.Text))
                hits.append(QJsonArray{h.Schema, h.Type});
            where.Value =
                TUniValue::FromText(QString::fromUtf8(QJsonDocument(hits).toJson(QJsonDocument::Compact)));
        }
        q.Binds.resize(5); // ?6 whatever the kind's number of restrictions
        q.Binds.push_back(where);
        return q;
    }

    std::unique_ptr<TUniDriverLoader>
    BeginLoad(const QString& table, const std::vector<TUniColumnInfo>& columns, const QStringList&) override {
        auto loader = std::make_unique<TSqliteLoader>(Db(), table, columns);
        loader->SetGate(&FGate);
        return loader;
    }

private:
    // Execute's result for emExecute: the summed count over all statements of the text.
    class TAffected : public TUniDriverCursor {
    public:
        TAffected(int64_t n, std::unique_ptr<TUniDriverCursor> last) : FN(n), FLast(std::move(last)) {}
        const std::vector<TUniColumnInfo>& Columns() const override { return FLast->Columns(); }
        bool Fetch(std::vector<TUniValue>&) override { return false; }
        int64_t RowsAffected() const override { return FN; }
        bool Eof() const override { return true; }
        void Close() override { FLast->Close(); }

    private:
        int64_t FN;
        std::unique_ptr<TUniDriverCursor> FLast;
    };

    // Whether anything but ASCII blanks, ';' and comments follows (SQLite reads any other character
    // as part of a token): scanned in place, so a text of many statements is looked at once in all,
    // not once per statement.
    static bool HasMore(const char* p, const char* end) {
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == ';' || c == ' ' || (c >= '\t' && c <= '\r')) {
                ++p;
            } else if (c == '-' && p + 1 < end && p[1] == '-') {
                while (p < end && *p != '\n')
                    ++p;
            } else if (c == '/' && p + 1 < end && p[1] == '*') {
                const char* close = p + 2;
                while (close + 1 < end && !(close[0] == '*' && close[1] == '/'))
                    ++close;
                p = close + 1 < end ? close + 2 : end;
            } else {
                return true;
            }
        }
        return false;
    }

    void ExecOn(sqlite3* db, const char* sql) {
        char* err = nullptr;
        int rc = SQLITE_OK;
        FGate.Run(false, [&] { rc = sqlite3_exec(db, sql, nullptr, nullptr, &err); });
        if (rc != SQLITE_OK) {
            sqlite3_free(err);
            RaiseSqlite(db, rc);
        }
    }

    sqlite3* Db() {
        if (!FDb)
            throw EUniError(QStringLiteral("データベースに接続されていません。"));
        return FDb;
    }

    sqlite3* FDb = nullptr;
    TSqliteGate FGate;                          // guards FDb against Break() from another thread
    TSqliteNames FNames;                        // of the open handle; cleared when it closes
    std::deque<TSqliteViewBodies> FViewScratch; // views read for one statement outside FNames
};

} // namespace

TUniDriverEntry SqliteDriverEntry() {
    return {{QStringLiteral("SQLite")},
            TUniSqlDialect::sdSQLite,
            TUniPlaceholderStyle::psQuestionNumbered,
            [] { return std::unique_ptr<TUniDriverConnection>(std::make_unique<TSqliteConnection>()); }};
}

TSqliteDecimalClass SqliteDecimalClass(std::string_view digits, int64_t& i, double& d) {
    if (DataConvert::TryExactInteger(digits, i))
        return TSqliteDecimalClass::Integer;
    if (DataConvert::TryExactReal(digits, d))
        return TSqliteDecimalClass::Real;
    return TSqliteDecimalClass::Text;
}

sqlite3* SqliteHandleOf(TUniDriverConnection& connection) {
    auto* c = dynamic_cast<TSqliteConnection*>(&connection);
    return c ? c->Handle() : nullptr;
}

QStringList SqliteFirstColumnTexts(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        RaiseSqlite(db, sqlite3_errcode(db));
    struct TFinalize {
        sqlite3_stmt* St;
        ~TFinalize() { sqlite3_finalize(St); }
    } finalize{st};
    QStringList texts;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        texts << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                   sqlite3_column_bytes(st, 0));
    // A step that fails ends the list early: that is an error, never a shorter list.
    if (rc != SQLITE_DONE)
        RaiseSqlite(db, sqlite3_errcode(db) == SQLITE_OK ? rc : sqlite3_errcode(db));
    return texts;
}
