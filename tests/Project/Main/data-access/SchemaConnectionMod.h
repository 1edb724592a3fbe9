/*
 * Answers the schema requests of an import by running one of two catalog queries, picked by
 * Engine, and handing back the open dataset on its first row. The table, column and index requests
 * each keep a query of their own, and Run closes, refills and reopens it, so a returned dataset
 * lasts until the next request of the same kind. The public flags bend what a request returns and
 * the counters record how often it was asked; a test sets the flags before a fetch and compares
 * the counters around it. IsSystemSchema both filters system tables and calls the test's OnRow
 * hook while the import stands on a row.
 */
#pragma once
// A back end of the tests whose schema requests are real catalog queries, on SQLite (two
// attached databases as the two schemas, remarks from a table of the fixture) or PostgreSQL (two
// schemas of the test's own, remarks from COMMENT ON), answering rowsets with the column names the
// base adapters read. The system schemas come back too, so their filter is exercised.
#include "SqliteConnectionMod.h"

#include <atomic>
#include <functional>

class TSchemaConnectionMod : public TSqliteConnectionMod {
public:
    enum class TEngine { Sqlite, Postgres };

    explicit TSchemaConnectionMod(const QString& file) : TSqliteConnectionMod(file) {}

    // Selects only the SQL text and the system-schema rule, so it has to agree with the server
    // that Conn is connected to.
    TEngine Engine = TEngine::Sqlite;
    // Goes into the IN list built by PgSchemaFilter. Left empty, PostgreSQL answers with its
    // system schemas alone; the SQLite queries don't look at it.
    QStringList Schemas; // PostgreSQL: the schemas of the test (besides the system ones)
    // A statement run before the table query inside the same request (a long driver call).
    QString SlowSql;
    // Raised on entry, before any SQL runs, so a request that then fails is counted too.
    int TableRequests = 0, ColumnRequests = 0, IndexRequests = 0;
    // Called for every rowset row the imports look at (table rows with isTable true).
    std::function<void(TDataSet&, bool isTable)> OnRow;
    // Also reported to the caller through the all argument of GetIndexSchema.
    bool IndexAllTables = false;     // answer every table's indexes to a one-table request
    // Run wraps the query so that the rowset keeps its columns and loses its rows.
    bool EmptyTableList = false;     // a catalog whose table rowset comes back empty
    bool ColumnsOfAllTables = false; // a column rowset that cannot be narrowed to one table

    // The qualified call goes straight to TCustomConnectionMod, past any override in
    // TSqliteConnectionMod, so the import uses the catalog requests below.
    bool GetSchemaFromDB(const QString& UserID, const QString& Catalog, const QString& Schema, bool all,
                         bool temporary) override {
        ++SchemaFetches;
        return TCustomConnectionMod::GetSchemaFromDB(UserID, Catalog, Schema, all, temporary);
    }
    void BreakConnection() override { Conn.Break(); }
    // PostgreSQL rows are judged by schema and SQLite rows by table name, because SQLite keeps its
    // own tables inside each database: sqlite_schema in main is a system row, customers in main is
    // not.
    bool IsSystemSchema(TDataSet& ds, bool isTable) override {
        // Runs before the verdict, so system rows reach the hook as well. An exception thrown by
        // the hook leaves through here into the import.
        if (OnRow)
            OnRow(ds, isTable);
        const QString schema = ds.FieldByName(QStringLiteral("TABLE_SCHEMA"))->AsString();
        const QString name = ds.FieldByName(QStringLiteral("TABLE_NAME"))->AsString();
        if (Engine == TEngine::Postgres)
            return schema == u"pg_catalog" || schema == u"information_schema";
        // SQLite reserves the sqlite_ prefix for its internal tables; _comments is the table the
        // column query reads remarks from.
        return name.startsWith(QLatin1String("sqlite_")) || name == u"_comments";
    }
    bool CheckOrdinalPosition(TDataSet& ds) override {
        return ds.FindField(QStringLiteral("ORDINAL_POSITION")) != nullptr;
    }
    // Connected() is tested first so that a closed connection is not asked about its transaction.
    bool InTransaction() override { return Conn.Connected() && Conn.InTransaction(); }

    // The arguments are ignored: the answer is the whole table list, and the import filters it.
    TDataSet* GetTableSchema(const QString&, const QString&, const QString&, const QString&) override {
        ++TableRequests;
        if (!SlowSql.isEmpty()) {
            TUniQuery slow(&Conn);
            // Keeps a colon in the statement, such as a PostgreSQL cast, from being read as a
            // parameter.
            slow.SetParamCheck(false);
            slow.SetSQL(SlowSql);
            slow.Open();
            slow.FetchAll();
        }
        // The plus signs bind tighter than the conditional, so the schema filter and the ORDER BY
        // 2, 3 join the PostgreSQL text only; the SQLite text has its own ORDER BY. PostgreSQL
        // folds unquoted names to lower case, hence the quoted aliases. Materialized views are
        // reported as VIEW and partitioned tables as TABLE.
        return Run(Engine == TEngine::Sqlite
                       ? QStringLiteral(
                             "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME,"
                             " upper(t.type) AS TABLE_TYPE FROM pragma_table_list t"
                             " WHERE t.type IN ('table','view') AND t.schema <> 'temp'"
                             " ORDER BY t.schema, t.name")
                       : QStringLiteral(
                             "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\","
                             " c.relname AS \"TABLE_NAME\", CASE WHEN c.relkind IN ('v','m') THEN 'VIEW'"
                             " ELSE 'TABLE' END AS \"TABLE_TYPE\" FROM pg_class c JOIN pg_namespace n"
                             " ON n.oid = c.relnamespace WHERE c.relkind IN ('r','p','v','m')") +
                             PgSchemaFilter() + QStringLiteral(" ORDER BY 2, 3"),
                   QString(), QString(), FTables, EmptyTableList);
    }
    // An empty table or schema turns its condition off, so one text serves both a single table and
    // the whole catalog. Run takes the table before the schema, the reverse of this signature, and
    // both are strings, so a swap would still compile.
    TDataSet* GetColumnSchema(const QString&, const QString&, const QString& schema, const QString& table,
                              const QString&) override {
        ++ColumnRequests;
        // SQLite counts columns from 0, so cid 0 becomes position 1. PostgreSQL stores a char or
        // varchar limit plus 4: varchar(20) has atttypmod 24 and gives 20, while -1 (no limit)
        // gives NULL. Its attnum > 0 and attisdropped conditions leave out system columns and
        // dropped ones. ORDER BY 2, 3, 6 means schema, table, column position.
        return Run(
            Engine == TEngine::Sqlite
                ? QStringLiteral(
                      "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME,"
                      " (SELECT m.comment FROM main._comments m WHERE m.tbl = t.name AND m.col IS NULL)"
                      " AS TABLE_COMMENT, c.name AS COLUMN_NAME, c.cid + 1 AS ORDINAL_POSITION,"
                      " c.type AS DATA_TYPE_NAME, CASE WHEN c.\"notnull\" THEN 0 ELSE 1 END AS IS_NULLABLE,"
                      " c.dflt_value AS COLUMN_DEFAULT, (SELECT m.comment FROM main._comments m"
                      " WHERE m.tbl = t.name AND m.col = c.name) AS COLUMN_COMMENT"
                      " FROM pragma_table_list t CROSS JOIN pragma_table_info(t.name, t.schema) c"
                      " WHERE t.type IN ('table','view') AND t.schema <> 'temp'"
                      " AND (:t = '' OR t.name = :t) AND (:s = '' OR t.schema = :s)"
                      " ORDER BY t.schema, t.name, c.cid")
                : QStringLiteral(
                      "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\","
                      " c.relname AS \"TABLE_NAME\", obj_description(c.oid, 'pg_class') AS \"TABLE_COMMENT\","
                      " a.attname AS \"COLUMN_NAME\", a.attnum::int AS \"ORDINAL_POSITION\","
                      " format_type(a.atttypid, NULL) AS \"DATA_TYPE_NAME\", a.atttypid::int AS \"DATA_TYPE\","
                      " CASE WHEN a.atttypid IN (1042, 1043) AND a.atttypmod >= 4 THEN a.atttypmod - 4 END"
                      " AS \"CHARACTER_MAXIMUM_LENGTH\", NOT a.attnotnull AS \"IS_NULLABLE\","
                      " pg_get_expr(ad.adbin, ad.adrelid) AS \"COLUMN_DEFAULT\","
                      " col_description(c.oid, a.attnum) AS \"COLUMN_COMMENT\""
                      " FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
                      " JOIN pg_namespace n ON n.oid = c.relnamespace"
                      " LEFT JOIN pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum"
                      " WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r','p','v','m')"
                      " AND (CAST(:t AS text) = '' OR c.relname = CAST(:t AS text))"
                      " AND (CAST(:s AS text) = '' OR n.nspname = CAST(:s AS text))") +
                      PgSchemaFilter() + QStringLiteral(" ORDER BY 2, 3, 6"),
            ColumnsOfAllTables ? QString() : table, ColumnsOfAllTables ? QString() : schema, FColumns);
    }
    TDataSet* GetIndexSchema(const QString&, const QString&, const QString& schema, const QString& table,
                             bool& all, const QString&) override {
        ++IndexRequests;
        all = IndexAllTables;
        // With both strings empty the conditions on :t and :s let every table through.
        const QString t = IndexAllTables ? QString() : table, s = IndexAllTables ? QString() : schema;
        return Run(
            Engine == TEngine::Sqlite
                ? QStringLiteral(
                      "SELECT NULL AS TABLE_CATALOG, t.schema AS TABLE_SCHEMA, t.name AS TABLE_NAME,"
                      " i.name AS INDEX_NAME, x.name AS COLUMN_NAME, x.seqno + 1 AS ORDINAL_POSITION,"
                      " CASE WHEN x.\"desc\" THEN 'DESC' ELSE 'ASC' END AS SORT_ORDER,"
                      " i.\"unique\" AS \"UNIQUE\", i.origin = 'pk' AS PRIMARY_KEY"
                      " FROM pragma_table_list t CROSS JOIN pragma_index_list(t.name, t.schema) i"
                      " CROSS JOIN pragma_index_xinfo(i.name, t.schema) x"
                      " WHERE t.type = 'table' AND x.key = 1 AND t.schema <> 'temp'"
                      " AND (:t = '' OR t.name = :t) AND (:s = '' OR t.schema = :s)"
                      " ORDER BY t.schema, t.name, i.name, x.seqno")
                : QStringLiteral(
                      "SELECT current_database() AS \"TABLE_CATALOG\", n.nspname AS \"TABLE_SCHEMA\","
                      " c.relname AS \"TABLE_NAME\", ic.relname AS \"INDEX_NAME\", a.attname AS \"COLUMN_NAME\","
                      " k.ord::int AS \"ORDINAL_POSITION\", 'ASC' AS \"SORT_ORDER\", i.indisunique AS \"UNIQUE\","
                      " i.indisprimary AS \"PRIMARY_KEY\" FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid"
                      " JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class ic ON ic.oid = i.indexrelid"
                      " CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord)"
                      " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum"
                      " WHERE (CAST(:t AS text) = '' OR c.relname = CAST(:t AS text))"
                      " AND (CAST(:s AS text) = '' OR n.nspname = CAST(:s AS text))") +
                      PgSchemaFilter() + QStringLiteral(" ORDER BY 2, 3, 4, 6"),
            t, s, FIndexes);
    }

private:
    // Starts with AND, so it can only follow an existing WHERE. Schemas of a and b give: AND
    // (n.nspname IN ('pg_catalog', 'information_schema', 'a', 'b')).
    QString PgSchemaFilter() const {
        QString list;
        for (const QString& s : Schemas)
            list += (list.isEmpty() ? QString() : QStringLiteral(", ")) + u'\'' + s + u'\'';
        return QStringLiteral(" AND (n.nspname IN ('pg_catalog', 'information_schema'") +
               (list.isEmpty() ? QString() : QStringLiteral(", ") + list) + QStringLiteral("))");
    }
    // One query per kind, reused, as a back end keeps its schema rowsets: what the fetch was
    // given stays valid until the fetch closes it.
    TDataSet* Run(const QString& sql, const QString& table, const QString& schema, TUniQuery& q,
                  bool noRows = false) {
        // Ends the rowset handed out earlier from this query; callers must not hold on to it
        // across requests of one kind.
        q.Close();
        // A condition that is never true around the whole query keeps the column names and types
        // while returning no row.
        q.SetSQL(noRows ? QStringLiteral("SELECT * FROM (") + sql + QStringLiteral(") AS t WHERE 1 = 0")
                        : sql);
        // The table list has no parameters, and asking for one by name would not fit it. The texts
        // that have :t also have :s, so one test covers both.
        if (sql.contains(QLatin1String(":t"))) {
            q.ParamByName(QStringLiteral("t")).SetAsString(table);
            q.ParamByName(QStringLiteral("s")).SetAsString(schema);
        }
        q.Open();
        q.FetchAll();
        // Fetching may leave the cursor past the first row, and the import reads from where it
        // stands.
        q.DataSet().First();
        return &q.DataSet();
    }
    // Conn belongs to the base class, so it exists before these queries and outlives them. Three
    // separate queries let a column request run without closing the table rowset.
    TUniQuery FTables{&Conn}, FColumns{&Conn}, FIndexes{&Conn};
};
