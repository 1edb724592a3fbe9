// The metadata kinds of the Firebird driver: one query over the RDB$ tables each. The
// restriction values are bound once each, in the order of the kind's restriction names, into a
// one-row table r that the query joins (NULL matches all); names compare exactly, so "_" and "%"
// in a restriction are the characters themselves. Names are trimmed of their CHAR padding.
// Firebird has neither catalogs nor schemas: their restrictions are accepted and do not filter,
// their columns are NULL. System objects are left out.
#include "Platform/Uni/Drivers/Firebird/FirebirdInternal.h"

namespace fbdriver {

// Turns one restriction into a named column of the one-row table r: FB_R("tname") becomes CAST(?
// AS VARCHAR(255)) AS tname. The query can then read r.tname twice, in the NULL test and in the
// comparison, while one value is bound. The CAST is needed because a bare ? in a select list gives
// the server no type to describe. BindValues fills the markers by position, so the FB_R uses of a
// query must stand in the order of its restriction names; a swapped pair would filter on the wrong
// value. The argument has to be a string literal, since the pieces are joined by literal
// concatenation.
#define FB_R(n) "CAST(? AS VARCHAR(255)) AS " n
// Stands in for a catalog or schema column. The CAST gives the NULL a text type, so the column is
// described as VARCHAR instead of an untyped NULL. These columns also hold their place in the
// select list, and the ORDER BY clauses count on that: in Tables the two of them are columns 1 and
// 2, which makes TABLE_NAME column 3, and in Indexes two more at 4 and 5 make INDEX_NAME column 6.
// Dropping one would silently change what ORDER BY 3 or ORDER BY 3, 6 sorts on, so the numbers
// must be changed along with the columns.
#define FB_NONE "CAST(NULL AS VARCHAR(63))"
// The type text of a field by its type and subtype codes.
#define FB_TYPE(f)                                                                                            \
    "CASE " f ".RDB$FIELD_TYPE"                                                                               \
    " WHEN 7 THEN CASE " f                                                                                    \
    ".RDB$FIELD_SUB_TYPE WHEN 1 THEN 'NUMERIC' WHEN 2 THEN 'DECIMAL' ELSE 'SMALLINT' END"                     \
    " WHEN 8 THEN CASE " f                                                                                    \
    ".RDB$FIELD_SUB_TYPE WHEN 1 THEN 'NUMERIC' WHEN 2 THEN 'DECIMAL' ELSE 'INTEGER' END"                      \
    " WHEN 9 THEN 'QUAD' WHEN 10 THEN 'FLOAT' WHEN 11 THEN 'D_FLOAT' WHEN 12 THEN 'DATE' WHEN 13 THEN 'TIME'" \
    " WHEN 14 THEN 'CHAR'"                                                                                    \
    " WHEN 16 THEN CASE " f                                                                                   \
    ".RDB$FIELD_SUB_TYPE WHEN 0 THEN 'BIGINT' WHEN 1 THEN 'NUMERIC' WHEN 2 THEN 'DECIMAL'"                    \
    " ELSE 'INT64' END"                                                                                       \
    " WHEN 17 THEN 'BOOLEAN' WHEN 23 THEN 'BOOLEAN' WHEN 24 THEN 'DECFLOAT' WHEN 26 THEN 'INT128'"            \
    " WHEN 27 THEN 'DOUBLE' WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR' WHEN 40 THEN 'CSTRING'"           \
    " WHEN 45 THEN 'BLOB_ID' WHEN 261 THEN 'BLOB SUB_TYPE ' || " f ".RDB$FIELD_SUB_TYPE"                      \
    " ELSE 'RDB$FIELD_TYPE: ' || " f ".RDB$FIELD_TYPE || '?' END"
// Characters for text, bytes otherwise.
#define FB_LENGTH(f)                                                                                         \
    "CASE WHEN " f ".RDB$FIELD_TYPE IN (14, 37, 40) THEN COALESCE(" f ".RDB$CHARACTER_LENGTH, " f            \
    ".RDB$FIELD_LENGTH) ELSE " f ".RDB$FIELD_LENGTH END"
// Precision in the unit that suits the type. An integer field with subtype 1 or 2, or with a
// negative scale, reports its declared decimal digits, so NUMERIC(5,2) stored in a 32-bit field
// gives 5. That test has to come first, because the later branches match the same type codes and
// would answer 32 bits. Plain integers give 16, 32 or 64 bits, FLOAT 24 and DOUBLE 53, the same
// numbers FirebirdMapType uses. For a result column FirebirdMapType has no declared precision to
// go by and reports the storage maximum, 9 for the same NUMERIC(5,2). With no ELSE, text and date
// types yield NULL.
#define FB_PRECISION(f)                                                                                      \
    "CASE WHEN " f ".RDB$FIELD_TYPE IN (7, 8, 16) AND (" f ".RDB$FIELD_SUB_TYPE IN (1, 2) OR " f             \
    ".RDB$FIELD_SCALE < 0) THEN " f ".RDB$FIELD_PRECISION"                                                   \
    " WHEN " f ".RDB$FIELD_TYPE = 7 THEN 16 WHEN " f ".RDB$FIELD_TYPE = 8 THEN 32 WHEN " f                   \
    ".RDB$FIELD_TYPE = 16 THEN 64"                                                                           \
    " WHEN " f ".RDB$FIELD_TYPE = 10 THEN 24 WHEN " f ".RDB$FIELD_TYPE = 27 THEN 53 END"
// The system tables keep the scale as zero or a negative power of ten, so the sign is turned: a
// NUMERIC(9,2) field holds -2 and reports 2, a plain INTEGER holds 0 and reports 0.
// FirebirdMapType turns the sign in the same way, which keeps the scale of a metadata row equal to
// the scale of a fetched column. Types other than 7, 8 and 16 fall out of the CASE and give NULL,
// meaning that no scale applies, as distinct from a scale of zero. The minus is pasted directly
// before the alias, so f must be a plain table alias.
#define FB_SCALE(f) "CASE WHEN " f ".RDB$FIELD_TYPE IN (7, 8, 16) THEN -" f ".RDB$FIELD_SCALE END"

// Hands out a list of entries, each made of a kind's name, its restriction names and its SQL. The
// restricted queries share one pattern: r is selected from RDB$DATABASE, which has exactly one
// row, so CROSS JOIN r adds the bound values to each row without multiplying rows. Each filter
// then has the form r.x IS NULL OR column = r.x. The number of ? markers must equal the number of
// restriction names, including the catalog and schema markers that no WHERE clause reads. To add a
// restriction, put its name, its FB_R and its condition in together, at the same position.
const std::vector<TUniMetaKind>& MetaKinds() {
    // Built on the first call. Details to keep when editing the queries: stored positions start at
    // 0, so + 1 makes the first column 1. NULLABLE and DEFAULT_VALUE take the column's own setting
    // first and fall back to that of its domain through COALESCE. The character set is joined with
    // LEFT JOIN, because an INTEGER column matches none and an inner join would drop its row. The
    // UNIQUE restriction arrives as text: '1' or 'true' in any case selects unique indexes, any
    // other non-NULL text the non-unique ones. RDB$PACKAGE_NAME IS NULL leaves out routines that
    // belong to a package.
    static const std::vector<TUniMetaKind> kinds = {
        {"Tables",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("tname") ", " FB_R(
             "ttype") " FROM RDB$DATABASE),"
                      " t AS (SELECT TRIM(rel.RDB$RELATION_NAME) AS tname,"
                      "  TRIM(CASE WHEN rel.RDB$VIEW_BLR IS NULL THEN 'TABLE' ELSE 'VIEW' END) AS ttype, rel.RDB$DESCRIPTION AS descr"
                      "  FROM RDB$RELATIONS rel WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0)"
                      " SELECT " FB_NONE " AS TABLE_CATALOG, " FB_NONE
                      " AS TABLE_SCHEMA, t.tname AS TABLE_NAME,"
                      " t.ttype AS TABLE_TYPE, t.descr AS DESCRIPTION"
                      " FROM t CROSS JOIN r WHERE (r.tname IS NULL OR t.tname = r.tname)"
                      " AND (r.ttype IS NULL OR UPPER(r.ttype) = t.ttype)"
                      " ORDER BY 3"},
        {"Columns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("tname") ", " FB_R(
             "cname") " FROM RDB$DATABASE)"
                      " SELECT " FB_NONE " AS TABLE_CATALOG, " FB_NONE
                      " AS TABLE_SCHEMA, TRIM(rf.RDB$RELATION_NAME) AS TABLE_NAME,"
                      " rel.RDB$DESCRIPTION AS TABLE_DESCRIPTION,"
                      " TRIM(rf.RDB$FIELD_NAME) AS COLUMN_NAME, rf.RDB$FIELD_POSITION + 1 AS \"POSITION\","
                      " f.RDB$FIELD_TYPE AS DATA_TYPE, " FB_TYPE(
                          "f") " AS COLUMN_TYPENAME, f.RDB$FIELD_SUB_TYPE AS DATA_SUBTYPE,"
                               " " FB_LENGTH("f") " AS DATA_LENGTH, " FB_PRECISION("f") " AS DATA_PRECISION, " FB_SCALE(
                                   "f") " AS DATA_SCALE,"
                                        " CASE WHEN COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) = 1 THEN 0 ELSE 1 END AS NULLABLE,"
                                        " TRIM(cs.RDB$CHARACTER_SET_NAME) AS FIELD_CHARSET,"
                                        " COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS DEFAULT_VALUE,"
                                        " f.RDB$VALIDATION_SOURCE AS FIELD_CHECK, rf.RDB$DESCRIPTION AS DESCRIPTION"
                                        " FROM RDB$RELATION_FIELDS rf"
                                        " JOIN RDB$RELATIONS rel ON rel.RDB$RELATION_NAME = rf.RDB$RELATION_NAME"
                                        " JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                                        " LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
                                        " AND f.RDB$FIELD_TYPE IN (14, 37, 40, 261)"
                                        " CROSS JOIN r"
                                        " WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0"
                                        " AND (r.tname IS NULL OR TRIM(rf.RDB$RELATION_NAME) = r.tname)"
                                        " AND (r.cname IS NULL OR TRIM(rf.RDB$FIELD_NAME) = r.cname)"
                                        " ORDER BY 3, 6"},
        {"Indexes",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("tname") ", " FB_R(
             "iname") " FROM RDB$DATABASE)"
                      " SELECT " FB_NONE " AS TABLE_CATALOG, " FB_NONE
                      " AS TABLE_SCHEMA, TRIM(i.RDB$RELATION_NAME) AS TABLE_NAME,"
                      " " FB_NONE " AS INDEX_CATALOG, " FB_NONE
                      " AS INDEX_SCHEMA, TRIM(i.RDB$INDEX_NAME) AS INDEX_NAME,"
                      " COALESCE(i.RDB$UNIQUE_FLAG, 0) AS \"UNIQUE\","
                      " CASE WHEN EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
                      "  AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') THEN 1 ELSE 0 END AS PRIMARY_KEY,"
                      " TRIM(CASE WHEN COALESCE(i.RDB$INDEX_TYPE, 0) = 1 THEN 'DESC' ELSE 'ASC' END) AS SORT_ORDER"
                      " FROM RDB$INDICES i JOIN RDB$RELATIONS rel ON rel.RDB$RELATION_NAME = i.RDB$RELATION_NAME CROSS JOIN r"
                      " WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0"
                      " AND (r.tname IS NULL OR TRIM(i.RDB$RELATION_NAME) = r.tname)"
                      " AND (r.iname IS NULL OR TRIM(i.RDB$INDEX_NAME) = r.iname)"
                      " ORDER BY 3, 6"},
        {"IndexColumns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("tname") ", " FB_R("iname") ", " FB_R(
             "uniq") " FROM RDB$DATABASE)"
                     " SELECT " FB_NONE " AS TABLE_CATALOG, " FB_NONE
                     " AS TABLE_SCHEMA, TRIM(i.RDB$RELATION_NAME) AS TABLE_NAME,"
                     " TRIM(i.RDB$INDEX_NAME) AS INDEX_NAME, TRIM(s.RDB$FIELD_NAME) AS COLUMN_NAME,"
                     " s.RDB$FIELD_POSITION + 1 AS COLUMN_POSITION,"
                     " TRIM(CASE WHEN COALESCE(i.RDB$INDEX_TYPE, 0) = 1 THEN 'DESC' ELSE 'ASC' END) AS SORT_ORDER,"
                     " COALESCE(i.RDB$UNIQUE_FLAG, 0) AS \"UNIQUE\""
                     " FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
                     " JOIN RDB$RELATIONS rel ON rel.RDB$RELATION_NAME = i.RDB$RELATION_NAME CROSS JOIN r"
                     " WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0"
                     " AND (r.tname IS NULL OR TRIM(i.RDB$RELATION_NAME) = r.tname)"
                     " AND (r.iname IS NULL OR TRIM(i.RDB$INDEX_NAME) = r.iname)"
                     " AND (r.uniq IS NULL OR COALESCE(i.RDB$UNIQUE_FLAG, 0) ="
                     "  CASE WHEN LOWER(r.uniq) IN ('1', 'true') THEN 1 ELSE 0 END)"
                     " ORDER BY 3, 4, 6"},
        {"Constraints",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("tname") ", " FB_R("kname") ", " FB_R(
             "ktype") " FROM RDB$DATABASE)"
                      " SELECT " FB_NONE " AS TABLE_CATALOG, " FB_NONE
                      " AS TABLE_SCHEMA, TRIM(c.RDB$RELATION_NAME) AS TABLE_NAME,"
                      " TRIM(c.RDB$CONSTRAINT_NAME) AS CONSTRAINT_NAME, TRIM(c.RDB$CONSTRAINT_TYPE) AS CONSTRAINT_TYPE,"
                      " TRIM(c.RDB$INDEX_NAME) AS INDEX_NAME"
                      " FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$RELATIONS rel ON rel.RDB$RELATION_NAME = c.RDB$RELATION_NAME"
                      " CROSS JOIN r WHERE COALESCE(rel.RDB$SYSTEM_FLAG, 0) = 0"
                      " AND (r.tname IS NULL OR TRIM(c.RDB$RELATION_NAME) = r.tname)"
                      " AND (r.kname IS NULL OR TRIM(c.RDB$CONSTRAINT_NAME) = r.kname)"
                      " AND (r.ktype IS NULL OR TRIM(c.RDB$CONSTRAINT_TYPE) = UPPER(r.ktype))"
                      " ORDER BY 3, 4"},
        {"Procedures",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("pname") ", " FB_R(
             "ptype") " FROM RDB$DATABASE),"
                      " p AS (SELECT TRIM(RDB$PROCEDURE_NAME) AS pname, 'PROCEDURE' AS ptype, RDB$DESCRIPTION AS descr"
                      "  FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"
                      "  UNION ALL SELECT TRIM(RDB$FUNCTION_NAME), 'FUNCTION', RDB$DESCRIPTION"
                      "  FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL)"
                      " SELECT " FB_NONE " AS PROCEDURE_CATALOG, " FB_NONE
                      " AS PROCEDURE_SCHEMA, p.pname AS PROCEDURE_NAME,"
                      " p.ptype AS PROCEDURE_TYPE, p.descr AS DESCRIPTION"
                      " FROM p CROSS JOIN r WHERE (r.pname IS NULL OR p.pname = r.pname)"
                      " AND (r.ptype IS NULL OR UPPER(r.ptype) = p.ptype)"
                      " ORDER BY 3"},
        {"ProcedureParameters",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R("pname") ", " FB_R(
             "aname") " FROM RDB$DATABASE)"
                      " SELECT " FB_NONE " AS PROCEDURE_CATALOG, " FB_NONE " AS PROCEDURE_SCHEMA,"
                      " TRIM(pp.RDB$PROCEDURE_NAME) AS PROCEDURE_NAME, TRIM(pp.RDB$PARAMETER_NAME) AS PARAMETER_NAME,"
                      " pp.RDB$PARAMETER_NUMBER + 1 AS \"POSITION\","
                      " CASE pp.RDB$PARAMETER_TYPE WHEN 1 THEN 'OUT' ELSE 'IN' END AS DIRECTION,"
                      " " FB_TYPE("f") " AS DATA_TYPE, " FB_LENGTH("f") " AS DATA_LENGTH, " FB_PRECISION(
                          "f") " AS DATA_PRECISION,"
                               " " FB_SCALE(
                                   "f") " AS DATA_SCALE"
                                        " FROM RDB$PROCEDURE_PARAMETERS pp JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE CROSS JOIN r"
                                        " WHERE COALESCE(pp.RDB$SYSTEM_FLAG, 0) = 0 AND pp.RDB$PACKAGE_NAME IS NULL"
                                        " AND (r.pname IS NULL OR TRIM(pp.RDB$PROCEDURE_NAME) = r.pname)"
                                        " AND (r.aname IS NULL OR TRIM(pp.RDB$PARAMETER_NAME) = r.aname)"
                                        " ORDER BY 3, pp.RDB$PARAMETER_TYPE, 5"},
        // Generators, which Firebird also calls sequences.
        {"Sequences",
         {"SEQUENCE_CATALOG", "SEQUENCE_SCHEMA", "SEQUENCE_NAME"},
         "WITH r AS (SELECT " FB_R("cat") ", " FB_R("sch") ", " FB_R(
             "gname") " FROM RDB$DATABASE)"
                      " SELECT " FB_NONE " AS SEQUENCE_CATALOG, " FB_NONE " AS SEQUENCE_SCHEMA,"
                      " TRIM(g.RDB$GENERATOR_NAME) AS SEQUENCE_NAME, g.RDB$INITIAL_VALUE AS INITIAL_VALUE,"
                      " g.RDB$GENERATOR_INCREMENT AS INCREMENT, g.RDB$DESCRIPTION AS DESCRIPTION"
                      " FROM RDB$GENERATORS g CROSS JOIN r WHERE COALESCE(g.RDB$SYSTEM_FLAG, 0) = 0"
                      " AND (r.gname IS NULL OR TRIM(g.RDB$GENERATOR_NAME) = r.gname)"
                      " ORDER BY 3"},
        {"Databases", {}, "SELECT RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') AS DATABASE_NAME FROM RDB$DATABASE"},
    };
    // The reference points at a function-local static, so it stays valid between calls and callers
    // can keep it or pointers to its entries without copying the SQL. The initialisation is
    // thread-safe by the language rules and the vector is const, so concurrent readers need no
    // lock. The last entry, Databases, differs from the others: its restriction list is empty and
    // its query has no ? marker, so there is nothing to bind, and selecting from the one-row
    // RDB$DATABASE yields exactly one row. Quoted aliases such as "POSITION" and "UNIQUE" are
    // keywords in Firebird and must keep their quotes.
    return kinds;
}

} // namespace fbdriver
