#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Uni/UniProviders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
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
    if (is({"BOOLEAN", "BOOL", "BIT"})) c.DataType = TUniDataType::dtBoolean;
    else if (is({"TINYINT", "SMALLINT", "INT2", "INT", "MEDIUMINT", "INT4", "INTEGER", "BIGINT", "INT8", "UNSIGNED"}))
        c.DataType = TUniDataType::dtLargeInt;
    else if (is({"REAL", "DOUBLE", "FLOAT", "DOUBLE PRECISION"})) c.DataType = TUniDataType::dtFloat;
    else if (is({"NUMERIC", "DECIMAL", "NUMBER", "MONEY", "CURRENCY"})) {
        c.DataType = TUniDataType::dtNumeric;
        c.Precision = ParenNumber(inner, 0);
        c.Scale = ParenNumber(inner, 1);
    } else if (is({"DATE"})) c.DataType = TUniDataType::dtDate;
    else if (is({"TIME"})) c.DataType = TUniDataType::dtTime;
    else if (is({"DATETIME", "TIMESTAMP"})) c.DataType = TUniDataType::dtDateTime;
    else if (is({"GUID", "UUID", "UNIQUEIDENTIFIER"})) { c.DataType = TUniDataType::dtGuid; c.Size = 38; }
    else if (is({"CHAR", "NCHAR", "CHARACTER", "NATIVE CHARACTER"}) && !inner.isEmpty()) {
        c.DataType = TUniDataType::dtFixedChar;
        c.Size = ParenNumber(inner, 0);
    } else if (base.contains(QLatin1String("CHAR")) && !inner.isEmpty()) {
        c.DataType = TUniDataType::dtString;
        c.Size = ParenNumber(inner, 0);
    } else if (is({"BLOB", "BINARY", "VARBINARY", "IMAGE", "BYTEA"})) c.DataType = TUniDataType::dtBlob;
    // SQLite's affinity rules for the rest.
    else if (t.contains(QLatin1String("INT"))) c.DataType = TUniDataType::dtLargeInt;
    else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        c.DataType = TUniDataType::dtMemo;
    else if (t.contains(QLatin1String("BLOB"))) c.DataType = TUniDataType::dtBlob;
    else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        c.DataType = TUniDataType::dtFloat;
    else c.DataType = TUniDataType::dtNumeric;
}

namespace {

class TSqliteConnection;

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
        if (s[i].isSpace()) { ++i; continue; }
        const qsizetype j = UniSqlSkipToken(s, i, TUniSqlDialect::sdSQLite);
        if (j > i && (s[i] == u'-' || s[i] == u'/')) { i = j; continue; }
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
    case TUniValue::vkNull: rc = sqlite3_bind_null(st, index); break;
    case TUniValue::vkBool: rc = sqlite3_bind_int(st, index, v.Bool ? 1 : 0); break;
    case TUniValue::vkInt: rc = sqlite3_bind_int64(st, index, v.Int); break;
    case TUniValue::vkFloat: rc = sqlite3_bind_double(st, index, v.Float); break;
    case TUniValue::vkText: {
        const QByteArray u = v.Text.toUtf8();
        if (v.Decimal) {
            // An exact decimal goes in the class SQLite stores such a number in: an integer, or
            // the real that these digits are the shortest spelling of; any other decimal as text.
            const std::string_view text(u.constData(), size_t(u.size()));
            int64_t i;
            double d;
            if (DataConvert::TryExactInteger(text, i)) {
                rc = sqlite3_bind_int64(st, index, i);
                break;
            }
            if (DataConvert::TryExactReal(text, d)) {
                rc = sqlite3_bind_double(st, index, d);
                break;
            }
        }
        rc = sqlite3_bind_text64(st, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case TUniValue::vkUtf8View:
        rc = sqlite3_bind_text64(st, index, v.View, sqlite3_uint64(v.ViewLength), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case TUniValue::vkBytes:
        rc = sqlite3_bind_blob64(st, index, v.Bytes.constData(), sqlite3_uint64(v.Bytes.size()), SQLITE_TRANSIENT);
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

class TSqliteCursor : public TUniDriverCursor {
public:
    TSqliteCursor(sqlite3* db, sqlite3_stmt* st, TUniExecMode mode, bool extended) : FDb(db), FSt(st) {
        (void)mode;
        const int n = sqlite3_column_count(st);
        FColumns.resize(size_t(n));
        FUntyped.assign(size_t(n), false);
        for (int i = 0; i < n; ++i) {
            TUniColumnInfo& c = FColumns[size_t(i)];
            c.Name = QString::fromUtf8(sqlite3_column_name(st, i));
            const char* decl = sqlite3_column_decltype(st, i);
            SqliteMapDeclaredType(decl ? QString::fromUtf8(decl) : QString(), c);
            FUntyped[size_t(i)] = c.DataType == TUniDataType::dtUnknown;
            if (extended) {
                const char* dbName = sqlite3_column_database_name(st, i);
                const char* table = sqlite3_column_table_name(st, i);
                const char* origin = sqlite3_column_origin_name(st, i);
                if (table && origin) {
                    c.BaseSchema = QString::fromUtf8(dbName ? dbName : "main");
                    c.BaseTable = QString::fromUtf8(table);
                    c.BaseColumn = QString::fromUtf8(origin);
                    int notNull = 0, pk = 0, autoinc = 0;
                    if (sqlite3_table_column_metadata(db, dbName, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc) == SQLITE_OK) {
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
        FEof = true;
    }

private:
    void Step() {
        const int rc = sqlite3_step(FSt);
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
        if (FViews) { // valid until the next step, which is the next Fetch
            v.Kind = TUniValue::vkUtf8View;
            v.View = p;
            v.ViewLength = len;
            return;
        }
        v.Kind = TUniValue::vkText;
        v.Text = QString::fromUtf8(p, len);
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
        const TUniDataType declared = FUntyped[size_t(i)] ? TUniDataType::dtUnknown : FColumns[size_t(i)].DataType;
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
                if (len < 48 && TryIsoToExact(p, len, kind, d) && !d.IsInfinite() && ExactToIsoAscii(d, kind, back) == len &&
                    std::memcmp(back, p, size_t(len)) == 0) {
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
        case SQLITE_INTEGER: v.Kind = TUniValue::vkInt; v.Int = sqlite3_column_int64(FSt, i); return;
        case SQLITE_FLOAT: v.Kind = TUniValue::vkFloat; v.Float = sqlite3_column_double(FSt, i); return;
        case SQLITE_TEXT: ReadText(i, v); return;
        default: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(FSt, i));
            v.Kind = TUniValue::vkBytes;
            v.Bytes = QByteArray(p, sqlite3_column_bytes(FSt, i));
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
    int64_t FRowsAffected = -1;
};

class TSqliteLoader : public TUniDriverLoader {
public:
    TSqliteLoader(sqlite3* db, const QString& table, const std::vector<TUniColumnInfo>& columns) : FDb(db), FColumns(columns) {
        QStringList names, marks;
        for (size_t i = 0; i < columns.size(); ++i) {
            names << UniQuoteIdentifier(columns[i].Name);
            marks << QStringLiteral("?%1").arg(i + 1);
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(UniQuoteQualifiedName(table), names.join(u','), marks.join(u',')).toUtf8();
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
        const int rc = sqlite3_step(FSt);
        sqlite3_reset(FSt);
        if (rc != SQLITE_DONE)
            RaiseSqlite(FDb, sqlite3_errcode(FDb) == SQLITE_OK ? rc : sqlite3_errcode(FDb));
    }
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
};

// Restriction values bound as ?1.. in the order of the kind's restriction names; NULL matches all.
struct TMetaKind {
    const char* Name;
    QStringList Restrictions;
    const char* Sql;
};

const std::vector<TMetaKind>& MetaKinds() {
    // pragma_table_list names every table and view of every attached database.
    static const std::vector<TMetaKind> kinds = {
        {"Tables", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME,"
         " CASE t.type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE, NULL AS DESCRIPTION"
         " FROM pragma_table_list t"
         " WHERE t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND t.type IN ('table','view','virtual')"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3)"
         " AND (?4 IS NULL OR upper(?4) = CASE t.type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END)"
         " ORDER BY t.schema, t.name"},
        {"Columns", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, c.name AS COLUMN_NAME,"
         " c.cid + 1 AS POSITION, c.type AS DATA_TYPE,"
         " CASE WHEN instr(c.type,'(') > 0 AND (upper(c.type) LIKE '%CHAR%' OR upper(c.type) LIKE '%TEXT%' OR upper(c.type) LIKE '%CLOB%')"
         "  THEN CAST(substr(c.type, instr(c.type,'(') + 1) AS INTEGER) END AS DATA_LENGTH,"
         " CASE WHEN instr(c.type,'(') > 0 AND NOT (upper(c.type) LIKE '%CHAR%' OR upper(c.type) LIKE '%TEXT%' OR upper(c.type) LIKE '%CLOB%')"
         "  THEN CAST(substr(c.type, instr(c.type,'(') + 1) AS INTEGER) END AS DATA_PRECISION,"
         " CASE WHEN instr(c.type,',') > 0 THEN CAST(substr(c.type, instr(c.type,',') + 1) AS INTEGER) END AS DATA_SCALE,"
         " CASE WHEN c.\"notnull\" THEN 0 ELSE 1 END AS NULLABLE, c.dflt_value AS DEFAULT_VALUE, NULL AS DESCRIPTION"
         " FROM pragma_table_list t CROSS JOIN pragma_table_xinfo(t.name, t.schema) c"
         " WHERE t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND t.type IN ('table','view','virtual') AND c.hidden IN (0,2,3)"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3) AND (?4 IS NULL OR c.name = ?4)"
         " ORDER BY t.schema, t.name, c.cid"},
        {"Indexes", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, NULL AS INDEX_CATALOG,"
         " t.schema AS INDEX_SCHEMA, i.name AS INDEX_NAME, i.\"unique\" AS \"UNIQUE\", i.origin = 'pk' AS PRIMARY_KEY"
         " FROM pragma_table_list t CROSS JOIN pragma_index_list(t.name, t.schema) i"
         " WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3) AND (?4 IS NULL OR i.name = ?4)"
         " ORDER BY t.schema, t.name, i.name"},
        {"IndexColumns", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, i.name AS INDEX_NAME,"
         " x.name AS COLUMN_NAME, x.seqno + 1 AS COLUMN_POSITION, CASE WHEN x.\"desc\" THEN 'DESC' ELSE 'ASC' END AS SORT_ORDER,"
         " i.\"unique\" AS \"UNIQUE\""
         " FROM pragma_table_list t CROSS JOIN pragma_index_list(t.name, t.schema) i CROSS JOIN pragma_index_xinfo(i.name, t.schema) x"
         " WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND x.key = 1"
         " AND ?1 IS NULL AND (?2 IS NULL OR t.schema = ?2) AND (?3 IS NULL OR t.name = ?3) AND (?4 IS NULL OR i.name = ?4)"
         " AND (?5 IS NULL OR i.\"unique\" = CAST(?5 AS INTEGER) OR (upper(?5) = 'TRUE') = i.\"unique\")"
         " ORDER BY t.schema, t.name, i.name, x.seqno"},
        {"Constraints", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         "SELECT * FROM ("
         " SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME, i.name AS CONSTRAINT_NAME,"
         "  CASE i.origin WHEN 'pk' THEN 'PRIMARY KEY' ELSE 'UNIQUE' END AS CONSTRAINT_TYPE"
         "  FROM pragma_table_list t CROSS JOIN pragma_index_list(t.name, t.schema) i"
         "  WHERE t.type = 'table' AND i.origin IN ('pk','u') AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         " UNION ALL"
         " SELECT DISTINCT NULL, t.schema, t.name, 'FK_' || t.name || '_' || f.id, 'FOREIGN KEY'"
         "  FROM pragma_table_list t CROSS JOIN pragma_foreign_key_list(t.name, t.schema) f"
         "  WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
         ") WHERE ?1 IS NULL AND (?2 IS NULL OR TABLE_SCHEMA = ?2) AND (?3 IS NULL OR TABLE_NAME = ?3)"
         " AND (?4 IS NULL OR CONSTRAINT_NAME = ?4) AND (?5 IS NULL OR CONSTRAINT_TYPE = upper(?5))"
         " ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME"},
        {"Procedures", {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         // SQLite has no stored procedures: the columns, no rows.
         "SELECT NULL AS PROCEDURE_CATALOG, NULL AS PROCEDURE_SCHEMA, NULL AS PROCEDURE_NAME, NULL AS PROCEDURE_TYPE"
         " WHERE 0 AND ?1 IS ?2 AND ?3 IS ?4"},
        {"ProcedureParameters", {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         "SELECT NULL AS PROCEDURE_CATALOG, NULL AS PROCEDURE_SCHEMA, NULL AS PROCEDURE_NAME, NULL AS PARAMETER_NAME,"
         " NULL AS POSITION, NULL AS DIRECTION, NULL AS DATA_TYPE, NULL AS DATA_LENGTH, NULL AS DATA_PRECISION, NULL AS DATA_SCALE"
         " WHERE 0 AND ?1 IS ?2 AND ?3 IS ?4"},
        {"Databases", {},
         "SELECT name AS DATABASE_NAME FROM pragma_database_list ORDER BY seq"},
    };
    return kinds;
}

class TSqliteConnection : public TUniDriverConnection {
public:
    ~TSqliteConnection() override { Close(); }

    void Open(const TUniConnectParams& p) override {
        Close();
        const auto opt = [&](const char* name) {
            return UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection, QString::fromLatin1(name));
        };
        const auto optBool = [&](const char* name) {
            return UniOptionBool(p.Options, p.Provider, TSpecificOptionType::soConnection, QString::fromLatin1(name));
        };
        if (p.Database.isEmpty())
            throw EUniError(QStringLiteral("SQLite のデータベースファイルが指定されていません。"));
        int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        if (optBool("ReadOnly"))
            flags |= SQLITE_OPEN_READONLY;
        else
            flags |= SQLITE_OPEN_READWRITE | (optBool("ForceCreateDatabase") || p.Database == u":memory:" ? SQLITE_OPEN_CREATE : 0);
        sqlite3* db = nullptr;
        const QByteArray file = p.Database.toUtf8();
        int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
            const int code = db ? sqlite3_extended_errcode(db) : rc;
            sqlite3_close_v2(db);
            throw EUniError(QStringLiteral("%1: %2").arg(p.Database, msg), code);
        }
        sqlite3_extended_result_codes(db, 1);
        try {
            sqlite3_busy_timeout(db, opt("BusyTimeout").toInt());
            // Reading the schema tells a database from any other file right away.
            ExecOn(db, "SELECT count(*) FROM sqlite_master");
            if (!(flags & SQLITE_OPEN_READONLY))
                ExecOn(db, optBool("ForeignKeys") ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
            const QString jm = opt("JournalMode");
            if (jm.startsWith(QLatin1String("jm")) && jm != QLatin1String("jmDefault")) {
                const QByteArray mode = jm.mid(2).toUpper().toLatin1();
                static const QList<QByteArray> allowed{"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
                if (allowed.contains(mode))
                    ExecOn(db, QByteArray("PRAGMA journal_mode=" + mode).constData());
            }
        } catch (const EUniError& e) {
            sqlite3_close_v2(db);
            throw EUniError(QStringLiteral("%1: %2").arg(p.Database, e.Message()), e.ErrorCode());
        }
        std::lock_guard<std::mutex> g(FLock);
        FDb = db;
    }

    void Close() override {
        sqlite3* db;
        {
            std::lock_guard<std::mutex> g(FLock);
            db = FDb;
            FDb = nullptr;
        }
        if (db)
            sqlite3_close_v2(db); // statements still open are finalized by their cursors; v2 waits for them
    }

    bool IsOpen() const override { return FDb != nullptr; }
    TUniSqlDialect Dialect() const override { return TUniSqlDialect::sdSQLite; }
    TUniPlaceholderStyle PlaceholderStyle() const override { return TUniPlaceholderStyle::psQuestionNumbered; }

    std::unique_ptr<TUniDriverCursor> Execute(const QString& sql, const std::vector<TUniBindValue>& params, TUniExecMode mode,
                                              bool extended) override {
        const QByteArray text = sql.toUtf8();
        const char* p = text.constData();
        const char* end = p + text.size();
        std::unique_ptr<TUniDriverCursor> last;
        int64_t affected = -1;
        bool any = false;
        while (p < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            int rc = sqlite3_prepare_v2(Db(), p, int(end - p), &st, &tail);
            if (rc != SQLITE_OK)
                RaiseSqlite(Db(), rc);
            p = tail;
            if (!st) // blanks or comments only
                continue;
            const bool more = HasMore(p, end);
            if (more && mode != TUniExecMode::emExecute) {
                sqlite3_finalize(st);
                throw EUniError(QStringLiteral("一度に実行できるステートメントは一つです。複数のステートメントはスクリプトとして実行してください。"));
            }
            try {
                BindAll(Db(), st, params);
            } catch (...) {
                sqlite3_finalize(st);
                throw;
            }
            auto cursor = std::make_unique<TSqliteCursor>(Db(), st, mode, extended); // owns st from here
            cursor->Start(mode);
            any = true;
            if (cursor->RowsAffected() >= 0)
                affected = (affected < 0 ? 0 : affected) + cursor->RowsAffected();
            last = std::move(cursor);
        }
        if (!any)
            last = std::make_unique<TSqliteCursor>(Db(), nullptr, TUniExecMode::emDescribe, false);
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

    void Break() override {
        std::lock_guard<std::mutex> g(FLock);
        if (FDb)
            sqlite3_interrupt(FDb);
    }

    QString ServerVersion() override { return QString::fromLatin1(sqlite3_libversion()); }
    QString ServerVersionFull() override { return QStringLiteral("SQLite %1").arg(QString::fromLatin1(sqlite3_libversion())); }
    QString ClientVersion() override { return QString::fromLatin1(sqlite3_libversion()); }

    QStringList GetDatabaseNames() override {
        QStringList names;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(Db(), "SELECT name FROM pragma_database_list ORDER BY seq", -1, &st, nullptr) != SQLITE_OK)
            RaiseSqlite(Db(), sqlite3_errcode(Db()));
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return names;
    }

    QStringList MetaDataKinds() override {
        QStringList r;
        for (const auto& k : MetaKinds())
            r << QString::fromLatin1(k.Name);
        r << QStringLiteral("Restrictions");
        return r;
    }

    QStringList MetaDataRestrictions(const QString& kind) override {
        for (const auto& k : MetaKinds())
            if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
                return k.Restrictions;
        return {};
    }

    TUniMetaDataQuery MetaDataQuery(const QString& kind, const std::vector<std::pair<QString, QString>>& restrictions) override {
        for (const auto& k : MetaKinds()) {
            if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) != 0)
                continue;
            TUniMetaDataQuery q;
            q.Sql = QString::fromLatin1(k.Sql);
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

    std::unique_ptr<TUniDriverLoader> BeginLoad(const QString& table, const std::vector<TUniColumnInfo>& columns,
                                                const QStringList&) override {
        return std::make_unique<TSqliteLoader>(Db(), table, columns);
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

    static bool HasMore(const char* p, const char* end) {
        const QString rest = QString::fromUtf8(p, int(end - p));
        qsizetype i = 0;
        while (i < rest.size()) {
            if (rest[i].isSpace() || rest[i] == u';') { ++i; continue; }
            const qsizetype j = UniSqlSkipToken(rest, i, TUniSqlDialect::sdSQLite);
            if (j > i && (rest[i] == u'-' || rest[i] == u'/')) { i = j; continue; }
            return true;
        }
        return false;
    }

    static void ExecOn(sqlite3* db, const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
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
    std::mutex FLock; // guards FDb against Break() from another thread
};

} // namespace

std::unique_ptr<TUniDriverConnection> CreateSqliteDriverConnection() { return std::make_unique<TSqliteConnection>(); }
