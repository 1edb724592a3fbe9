// The metadata kinds of the PostgreSQL driver: one catalog query each, restrictions bound as $n
// in the order of the kind's restriction names (NULL matches all).
#include "Platform/Uni/Drivers/Postgres/PostgresInternal.h"

namespace pgdriver {

// Pasted into the queries by literal concatenation, so each query must alias pg_namespace as n.
// The doubled backslash reaches the server as one, which LIKE reads as an escape; without it the
// underscore would match any character. The first pattern drops pg_toast and pg_toast_temp_3, the
// second pg_temp_3. Since it is ANDed in, naming such a schema as a restriction still gives no
// rows. The schemas pg_catalog and information_schema pass this filter, so the two procedure kinds
// exclude them on their own, unless the schema restriction names one of them.
#define PG_SYS "n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp\\_%'"

// Restrictions are positional: the nth name in a kind's list is $n in its query, so both must
// change together. The ::text cast gives the server a type for a parameter that may be NULL; a
// bare $1 IS NULL leaves the type undetermined. Names are compared exactly, case included, while
// the table, constraint and procedure type restrictions are upper-cased first. The catalogs
// describe the connected database, so another catalog name yields no rows instead of an error.
// ORDER BY uses select-list positions: inserting a column before POSITION in Columns, now the
// sixth, would silently change the sort.
const std::vector<TUniMetaKind>& MetaKinds() {
    // Type numbers in the SQL match the OID constants in PostgresInternal.h. A modifier carries an
    // offset of 4: varchar(20) stores 24, giving length 20; numeric(10,2) stores 655366, and
    // 655362 splits into 10 in the high 16 bits and 2 in the low. Without a modifier it is -1, so
    // both come out NULL. Partitions are listed only when a table name is given. In IndexColumns,
    // ord starts at 1 but indoption at 0, hence the minus 1. Expression keys have attnum 0 and
    // drop out in the join, so an index on (a, lower(b), c) gives positions 1 and 3.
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
         " a.attname AS \"COLUMN_NAME\", a.attnum::int AS \"POSITION\", a.atttypid::int AS \"DATA_TYPE\","
         " t.typname::text AS \"COLUMN_TYPENAME\","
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
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid and later calls cost nothing; initialization of a local static is
    // thread-safe. In ProcedureParameters, proallargtypes is NULL when a routine has only input
    // arguments, so the query falls back to proargtypes; proargmodes is then NULL too and the
    // direction becomes IN. Unnamed parameters appear as an empty name, and table result columns
    // count as OUT. Overloads share a name, so their parameters interleave under the sort by
    // position. Databases has no placeholders and must run with no parameters bound.
    return kinds;
}

} // namespace pgdriver
