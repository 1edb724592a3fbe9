// The metadata kinds of the MySQL driver: one information_schema query each. Names compare
// exactly (as bytes, so neither case folding nor "_" and "%" widen a match); a restriction that
// is not given (NULL) matches all.
#include "Platform/Uni/Drivers/MySql/MySqlInternal.h"

namespace mydriver {

// "(?n IS NULL OR col = ?n)" compared as bytes: information_schema's own collation ignores case.
// The plain equality beside the byte one is what lets the server read only the database or table
// named: with the byte comparison alone it read every database's tables (and opened each one's
// definition for the columns) and kept the rows asked for afterwards.
#define MY_EQ(col, n) "(?" #n " IS NULL OR (" col " = ?" #n " AND " col " = CAST(?" #n " AS BINARY)))"

// The client protocol's number of a type by its information_schema name (the numbers a result
// column of that type carries).
#define MY_TYPE_CODE(t)                                                                                          \
    "CAST(CASE " t " WHEN 'decimal' THEN 246 WHEN 'tinyint' THEN 1 WHEN 'smallint' THEN 2 WHEN 'int' THEN 3"     \
    " WHEN 'integer' THEN 3 WHEN 'float' THEN 4 WHEN 'double' THEN 5 WHEN 'real' THEN 5 WHEN 'timestamp' THEN 7" \
    " WHEN 'bigint' THEN 8 WHEN 'mediumint' THEN 9 WHEN 'date' THEN 10 WHEN 'time' THEN 11"                      \
    " WHEN 'datetime' THEN 12 WHEN 'year' THEN 13 WHEN 'bit' THEN 16 WHEN 'json' THEN 245"                       \
    " WHEN 'enum' THEN 247 WHEN 'set' THEN 248 WHEN 'tinyblob' THEN 249 WHEN 'tinytext' THEN 249"                \
    " WHEN 'mediumblob' THEN 250 WHEN 'mediumtext' THEN 250 WHEN 'longblob' THEN 251 WHEN 'longtext' THEN 251"   \
    " WHEN 'blob' THEN 252 WHEN 'text' THEN 252 WHEN 'varchar' THEN 253 WHEN 'varbinary' THEN 253"               \
    " WHEN 'char' THEN 254 WHEN 'binary' THEN 254 ELSE 255 END AS SIGNED)"

// A table's comment. The server fills the comment of a relation without a storage engine with
// words of its own: "VIEW" for every view (a view has no comment), and the error that kept it
// from reading a damaged table or a view whose tables are gone. Those read as no comment.
#define MY_TABLE_COMMENT(t) "CASE WHEN " t ".ENGINE IS NULL THEN '' ELSE " t ".TABLE_COMMENT END"

const std::vector<TUniMetaKind>& MetaKinds() {
    static const std::vector<TUniMetaKind> kinds = {
        {"Tables",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         "SELECT t.TABLE_CATALOG AS TABLE_CATALOG, t.TABLE_SCHEMA AS TABLE_SCHEMA, t.TABLE_NAME AS TABLE_NAME,"
         " CASE WHEN t.TABLE_TYPE IN ('VIEW', 'SYSTEM VIEW') THEN 'VIEW' ELSE 'TABLE' END AS TABLE_TYPE,"
         " " MY_TABLE_COMMENT(
             "t") " AS DESCRIPTION"
                  " FROM information_schema.TABLES t WHERE " MY_EQ("t.TABLE_CATALOG", 1) " AND " MY_EQ(
                      "t.TABLE_SCHEMA",
                      2) " AND " MY_EQ("t.TABLE_NAME",
                                       3) " AND (?4 IS NULL OR UPPER(?4) = CASE WHEN t.TABLE_TYPE IN ('VIEW', 'SYSTEM VIEW') THEN 'VIEW' ELSE 'TABLE' END)"
                                          " ORDER BY 2, 3"},
        {"Columns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         "SELECT c.TABLE_CATALOG AS TABLE_CATALOG, c.TABLE_SCHEMA AS TABLE_SCHEMA, c.TABLE_NAME AS TABLE_NAME,"
         " COALESCE(t.TABLE_COMMENT, '') AS TABLE_DESCRIPTION,"
         " c.COLUMN_NAME AS COLUMN_NAME, CAST(c.ORDINAL_POSITION AS SIGNED) AS POSITION,"
         " " MY_TYPE_CODE(
             "c.DATA_TYPE") " AS DATA_TYPE, c.DATA_TYPE AS COLUMN_TYPENAME,"
                            " CAST(c.CHARACTER_MAXIMUM_LENGTH AS SIGNED) AS DATA_LENGTH,"
                            " CAST(c.NUMERIC_PRECISION AS SIGNED) AS DATA_PRECISION, CAST(c.NUMERIC_SCALE AS SIGNED) AS DATA_SCALE,"
                            " CASE WHEN c.IS_NULLABLE = 'YES' THEN 1 ELSE 0 END AS NULLABLE, c.COLUMN_DEFAULT AS DEFAULT_VALUE,"
                            " c.COLUMN_COMMENT AS DESCRIPTION, c.COLUMN_TYPE AS COLUMN_TYPE"
                            " FROM information_schema.COLUMNS c"
                            // A join, not a subquery per column: the server builds its table list once
                            // instead of once for every column of every table (seconds on a server
                            // with a few hundred tables). The list is a derived table with the same
                            // restrictions (DISTINCT keeps it from being merged into the join), so the
                            // server reads the definitions of the tables asked for only; a plain join
                            // opened every table of every database, also for one table's columns. The
                            // plain equalities let it look the table up; the binary ones keep the
                            // match exact. Only the tables with a comment are in the list (a table
                            // without one reads as the empty comment it has): the server holds the
                            // list in a temporary table with room for the longest comment in every
                            // row, which for tens of thousands of tables went to disk and cost more
                            // than reading the columns. Relations without a storage engine
                            // (views, unreadable tables) have only the server's words there
                            // (MY_TABLE_COMMENT) and stay out as well.
                            " LEFT JOIN (SELECT DISTINCT TABLE_SCHEMA, TABLE_NAME, TABLE_COMMENT"
                            "  FROM information_schema.TABLES WHERE " MY_EQ("TABLE_CATALOG", 1) " AND " MY_EQ(
                                "TABLE_SCHEMA",
                                2) " AND " MY_EQ("TABLE_NAME",
                                                 3) " AND LENGTH(TABLE_COMMENT) > 0 AND ENGINE IS NOT NULL) t"
                                                    " ON t.TABLE_SCHEMA = c.TABLE_SCHEMA"
                                                    " AND t.TABLE_NAME = c.TABLE_NAME"
                                                    " AND CAST(t.TABLE_SCHEMA AS BINARY) = CAST(c.TABLE_SCHEMA AS BINARY)"
                                                    " AND CAST(t.TABLE_NAME AS BINARY) = CAST(c.TABLE_NAME AS BINARY)"
                                                    " WHERE " MY_EQ("c.TABLE_CATALOG", 1) " AND " MY_EQ(
                                                        "c.TABLE_SCHEMA",
                                                        2) " AND " MY_EQ("c.TABLE_NAME",
                                                                         3) " AND " MY_EQ("c.COLUMN_NAME",
                                                                                          4) " ORDER BY 2, 3, 6"},
        {"Indexes",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         "SELECT s.TABLE_CATALOG AS TABLE_CATALOG, s.TABLE_SCHEMA AS TABLE_SCHEMA, s.TABLE_NAME AS TABLE_NAME,"
         " s.TABLE_CATALOG AS INDEX_CATALOG, s.INDEX_SCHEMA AS INDEX_SCHEMA, s.INDEX_NAME AS INDEX_NAME,"
         " CASE WHEN MIN(s.NON_UNIQUE) = 0 THEN 1 ELSE 0 END AS `UNIQUE`,"
         " CASE WHEN s.INDEX_NAME = 'PRIMARY' THEN 1 ELSE 0 END AS PRIMARY_KEY"
         " FROM information_schema.STATISTICS s WHERE " MY_EQ("s.TABLE_CATALOG", 1) " AND " MY_EQ(
             "s.TABLE_SCHEMA",
             2) " AND " MY_EQ("s.TABLE_NAME",
                              3) " AND " MY_EQ("s.INDEX_NAME",
                                               4) " GROUP BY s.TABLE_CATALOG, s.TABLE_SCHEMA, s.TABLE_NAME, s.INDEX_SCHEMA, s.INDEX_NAME"
                                                  " ORDER BY 2, 3, 6"},
        {"IndexColumns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         "SELECT s.TABLE_CATALOG AS TABLE_CATALOG, s.TABLE_SCHEMA AS TABLE_SCHEMA, s.TABLE_NAME AS TABLE_NAME,"
         " s.INDEX_NAME AS INDEX_NAME, s.COLUMN_NAME AS COLUMN_NAME, CAST(s.SEQ_IN_INDEX AS SIGNED) AS COLUMN_POSITION,"
         " CASE WHEN s.COLLATION = 'D' THEN 'DESC' ELSE 'ASC' END AS SORT_ORDER,"
         " CASE WHEN s.NON_UNIQUE = 0 THEN 1 ELSE 0 END AS `UNIQUE`"
         " FROM information_schema.STATISTICS s WHERE " MY_EQ("s.TABLE_CATALOG", 1) " AND " MY_EQ(
             "s.TABLE_SCHEMA",
             2) " AND " MY_EQ("s.TABLE_NAME",
                              3) " AND " MY_EQ("s.INDEX_NAME",
                                               4) " AND (?5 IS NULL OR (s.NON_UNIQUE = 0) = (LOWER(?5) IN ('1', 'true')))"
                                                  " ORDER BY 2, 3, 4, 6"},
        {"Constraints",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         "SELECT tc.CONSTRAINT_CATALOG AS TABLE_CATALOG, tc.TABLE_SCHEMA AS TABLE_SCHEMA, tc.TABLE_NAME AS TABLE_NAME,"
         " tc.CONSTRAINT_NAME AS CONSTRAINT_NAME, tc.CONSTRAINT_TYPE AS CONSTRAINT_TYPE"
         " FROM information_schema.TABLE_CONSTRAINTS tc WHERE " MY_EQ("tc.CONSTRAINT_CATALOG", 1) " AND " MY_EQ(
             "tc.TABLE_SCHEMA",
             2) " AND " MY_EQ("tc.TABLE_NAME",
                              3) " AND " MY_EQ("tc.CONSTRAINT_NAME",
                                               4) " AND (?5 IS NULL OR tc.CONSTRAINT_TYPE = UPPER(?5))"
                                                  " ORDER BY 2, 3, 4"},
        {"Procedures",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         "SELECT r.ROUTINE_CATALOG AS PROCEDURE_CATALOG, r.ROUTINE_SCHEMA AS PROCEDURE_SCHEMA,"
         " r.ROUTINE_NAME AS PROCEDURE_NAME, r.ROUTINE_TYPE AS PROCEDURE_TYPE, r.ROUTINE_COMMENT AS DESCRIPTION"
         " FROM information_schema.ROUTINES r WHERE " MY_EQ("r.ROUTINE_CATALOG", 1) " AND " MY_EQ(
             "r.ROUTINE_SCHEMA", 2) " AND " MY_EQ("r.ROUTINE_NAME",
                                                  3) " AND (?4 IS NULL OR r.ROUTINE_TYPE = UPPER(?4))"
                                                     " ORDER BY 2, 3"},
        {"ProcedureParameters",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         "SELECT p.SPECIFIC_CATALOG AS PROCEDURE_CATALOG, p.SPECIFIC_SCHEMA AS PROCEDURE_SCHEMA,"
         " p.SPECIFIC_NAME AS PROCEDURE_NAME, COALESCE(p.PARAMETER_NAME, '') AS PARAMETER_NAME,"
         " CAST(p.ORDINAL_POSITION AS SIGNED) AS POSITION,"
         " CASE p.PARAMETER_MODE WHEN 'OUT' THEN 'OUT' WHEN 'INOUT' THEN 'IN/OUT' WHEN 'IN' THEN 'IN' ELSE 'OUT' END AS DIRECTION,"
         " p.DATA_TYPE AS DATA_TYPE, CAST(p.CHARACTER_MAXIMUM_LENGTH AS SIGNED) AS DATA_LENGTH,"
         " CAST(p.NUMERIC_PRECISION AS SIGNED) AS DATA_PRECISION, CAST(p.NUMERIC_SCALE AS SIGNED) AS DATA_SCALE"
         " FROM information_schema.PARAMETERS p WHERE " MY_EQ("p.SPECIFIC_CATALOG", 1) " AND " MY_EQ(
             "p.SPECIFIC_SCHEMA",
             2) " AND " MY_EQ("p.SPECIFIC_NAME",
                              3) " AND (?4 IS NULL OR COALESCE(p.PARAMETER_NAME, '') = CAST(?4 AS BINARY))"
                                 " ORDER BY 2, 3, 5"},
        {"Databases", {}, "SELECT SCHEMA_NAME AS DATABASE_NAME FROM information_schema.SCHEMATA ORDER BY 1"},
    };
    return kinds;
}

TUniMetaDataQuery ExpandMetaQuery(const TUniMetaDataQuery& q) {
    TUniMetaDataQuery r;
    const QString& s = q.Sql;
    r.Sql.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'?' && i + 1 < s.size() && s[i + 1].isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            while (j < s.size() && s[j].isDigit())
                n = n * 10 + s[j++].digitValue();
            r.Sql += u'?';
            r.Binds.push_back(n >= 1 && size_t(n) <= q.Binds.size() ? q.Binds[size_t(n - 1)]
                                                                    : TUniBindValue());
            i = j - 1;
            continue;
        }
        r.Sql += s[i];
    }
    return r;
}

} // namespace mydriver
