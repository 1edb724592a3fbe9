// The metadata kinds of the ODBC driver: each is one or more catalog functions (SQLTables,
// SQLColumns, SQLStatistics, SQLPrimaryKeys, SQLForeignKeys, SQLProcedures,
// SQLProcedureColumns) and a shaper that turns their rows into the kind's columns. Names are
// passed as identifiers (SQL_ATTR_METADATA_ID), so "_" and "%" in them are plain characters;
// the shapers compare every restriction exactly as well, for drivers that fold or match loosely.
#include "Platform/Uni/Drivers/Odbc/OdbcInternal.h"

namespace odbcdriver {

// Restriction names are matched without regard to case and the first match wins. A name that was
// not given returns a null string, which isEmpty() also reports as empty, so an absent restriction
// and a blank one act alike in the callers.
QString TOdbcRestrictions::Get(const char* name) const {
    for (const auto& [k, v] : Values)
        if (k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}

namespace {

// SQL NULL and a column past the end of a short row both read as empty text. A shaper can
// therefore use fixed column positions even when a driver returns fewer columns, and a NULL name
// fails a non-empty restriction in Matches.
QString Text(const TOdbcRow& r, size_t i) {
    return i < r.size() && !r[i].IsNull() ? r[i].ToText() : QString();
}
// Hands the value on with its kind unchanged; a position past the row's end gives a null value
// instead of an out-of-range read.
TUniValue Value(const TOdbcRow& r, size_t i) {
    return i < r.size() ? r[i] : TUniValue();
}
bool IsNullAt(const TOdbcRow& r, size_t i) {
    return i >= r.size() || r[i].IsNull();
}
// NULL, a missing column and text that does not parse as a number all come back as 0. Where 0 has
// a meaning of its own, as SQL_NO_NULLS does, the caller has to test IsNullAt first.
int64_t Int(const TOdbcRow& r, size_t i) {
    if (i >= r.size() || r[i].IsNull())
        return 0;
    // Drivers may deliver the same catalog number as an integer or as text, so whatever is not of
    // integer kind is parsed from its trimmed text.
    if (r[i].Kind == TUniValue::vkInt)
        return r[i].Int;
    return r[i].ToText().trimmed().toLongLong();
}
// Keeps NULL apart from a real 0, which Int alone cannot do. Text that is present but not numeric
// still becomes 0.
TUniValue IntOrNull(const TOdbcRow& r, size_t i) {
    return IsNullAt(r, i) ? TUniValue() : TUniValue::FromInt(Int(r, i));
}

// An empty restriction matches all; any other matches exactly.
bool Matches(const TOdbcRestrictions& rs, const char* name, const QString& value) {
    // The comparison is case-sensitive: a restriction "Orders" rejects a row named "orders", even
    // when the driver returned it.
    const QString want = rs.Get(name);
    return want.isEmpty() || want == value;
}

// The row lies in the catalog and schema the restrictions name (columns given by their
// positions). Drivers take the catalog argument loosely: the PostgreSQL driver ignores it (its
// rows are always of the session's database), the MariaDB driver compares it without regard to
// case, and the SQLite driver, which has no catalogs, ignores it too; so a catalog that names
// another database, or the database in another case, would bring the wrong rows.
bool InPlace(const TOdbcRow& in, const TOdbcRestrictions& rs, const char* catalog, size_t catalogCol,
             const char* schema, size_t schemaCol) {
    // Column positions count from 0, one less than the numbers in the ODBC reference. They are
    // parameters because the place differs by function: 0 and 1 for most, but 4 and 5 for the
    // referencing table of SQLForeignKeys.
    return Matches(rs, catalog, Text(in, catalogCol)) && Matches(rs, schema, Text(in, schemaCol));
}

// The argument of a name for a catalog function: null (all) when the restriction is empty.
struct TArg {
    // P hands the driver a pointer obtained from this text, so the TArg has to live until the
    // catalog function returns. That is why the calls below keep their arguments in named locals.
    QString Text;
    // True by default so that an empty initialiser, as Arg returns it for an empty restriction,
    // already means a null argument.
    bool Null = true;
};
// Only a non-empty value goes through the quote callback; quoting an empty one would turn "no
// restriction" into a search for a name.
TArg Arg(const TOdbcRestrictions& rs, const char* name, const std::function<QString(const QString&)>& quote) {
    const QString v = rs.Get(name);
    if (v.isEmpty())
        return {};
    return {quote(v), false};
}
// Pairs with L: both test the same flag, so a null pointer goes with length 0.
SQLWCHAR* P(TArg& a) {
    return a.Null ? nullptr : W(a.Text);
}
// The length is that of the quoted text, in UTF-16 units and without a terminator, not that of the
// restriction the caller gave.
SQLSMALLINT L(const TArg& a) {
    return a.Null ? 0 : SQLSMALLINT(a.Text.size());
}

// Types whose COLUMN_SIZE is reported as a length. The long character and binary types are not
// listed, so their size is left out of the shaped rows.
bool IsLengthType(int64_t t) {
    switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
        return true;
    default:
        return false;
    }
}
// Types whose COLUMN_SIZE is reported as a precision. Date and time types are in neither group, so
// they get no length, precision or scale.
bool IsPrecisionType(int64_t t) {
    switch (t) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return true;
    default:
        return false;
    }
}

// Size, precision and scale of a catalog row's type (columns given by their positions).
void TypeDetails(const TOdbcRow& in, size_t typeCol, size_t sizeCol, size_t digitsCol, TOdbcRow& out) {
    // Exactly three values are appended whatever the type, because the columns that follow depend
    // on their position. SQL_VARCHAR of size 40 gives 40, null, null; SQL_DECIMAL of size 10 with
    // 2 digits gives null, 10, 2; SQL_TYPE_DATE gives three nulls.
    const int64_t t = Int(in, typeCol);
    out.push_back(IsLengthType(t) ? IntOrNull(in, sizeCol) : TUniValue());
    out.push_back(IsPrecisionType(t) ? IntOrNull(in, sizeCol) : TUniValue());
    out.push_back(IsPrecisionType(t) ? IntOrNull(in, digitsCol) : TUniValue());
}

// SQL Server numbers procedures ("name;1"); the number is no part of the name.
QString ProcedureName(const QString& s) {
    // Cuts the last ";" and what follows when that is digits only: "calc;1" becomes "calc", while
    // "calc;x" is kept whole. With a position above 0 required, ";1" is not cut down to an empty
    // name.
    const qsizetype semi = s.lastIndexOf(u';');
    if (semi > 0) {
        // Starts as false when nothing follows the semicolon, so "calc;" keeps its semicolon
        // although the loop finds no character to object to.
        bool digits = semi + 1 < s.size();
        for (qsizetype i = semi + 1; i < s.size(); ++i)
            digits = digits && s[i].isDigit();
        if (digits)
            return s.left(semi);
    }
    return s;
}

const QStringList kTableRestrictions{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"};

// A kind that hands on a catalog function's rows as the function gives them (its own column
// names), keeping the rows whose named columns equal the restrictions exactly (columns[i] is the
// result column of restriction i, -1 for one the function applies itself).
TOdbcCatalogKind RawKind(const char* name, const QStringList& restrictions, const QStringList& columns,
                         const std::vector<int>& checked, TOdbcCatalogKind::TCall call, bool perTable) {
    // The shaper is left empty here and set below, as it needs the number of declared columns. The
    // initialiser is positional, so its order must follow the fields of TOdbcCatalogKind.
    TOdbcCatalogKind k{name, restrictions, columns, std::move(call), {}, {}, perTable};
    const qsizetype width = columns.size();
    // The captures are copies, since the kind ends up in a static list and outlives the arguments
    // of this call.
    k.Shape = [restrictions, checked, width](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
        // Stops at the shorter of the two lists. With an empty checked list, as for
        // ODBC.SQLSchemas and ODBC.SQLGetTypeInfo, each row is kept.
        for (size_t i = 0; i < checked.size() && i < size_t(restrictions.size()); ++i) {
            // Procedure names are marked -1 too: the raw row may hold "calc;1", which an exact
            // comparison with "calc" would reject.
            if (checked[i] < 0)
                continue;
            const QString want = rs.Get(restrictions[qsizetype(i)].toLatin1().constData());
            if (!want.isEmpty() && want != Text(in, size_t(checked[i])))
                return false;
        }
        // The row is brought to the declared width: extra columns a driver appends are cut off and
        // missing ones are filled with null values, so values and column names stay in step.
        out = in;
        out.resize(size_t(width));
        return true;
    };
    k.Hidden = true;
    return k;
}

} // namespace

// The list is built on the first call and shared afterwards, so the reference stays valid for the
// rest of the program. In each kind the call starts a catalog function on the given statement, and
// the shaper then takes one result row at a time: it returns false to drop the row, or fills out
// in the order of the kind's column names and returns true. The lambdas hold no state of their own
// between calls; statement, restrictions and quoting come in as arguments.
const std::vector<TOdbcCatalogKind>& CatalogKinds() {
    using Q = std::function<QString(const QString&)>;
    static const std::vector<TOdbcCatalogKind> kinds = {
        {"Tables",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "DESCRIPTION"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             // These three go out as quoted identifiers. The driver's answer is only a first
             // selection, which the shaper checks again.
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q);
             // The type is a list of values, never an identifier.
             QString type = rs.Get("TABLE_TYPE").toUpper();
             // Without a type restriction the driver is asked for these two types, which spares
             // fetching system tables and synonyms that the shaper would drop.
             if (type.isEmpty())
                 type = QStringLiteral("TABLE,VIEW");
             return SQLTablesW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab), W(type),
                               SQLSMALLINT(type.size()));
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // Drivers name ordinary tables "TABLE" or "BASE TABLE".
             QString type = Text(in, 3).toUpper();
             // Done before the type is compared or written out, so a "BASE TABLE" row satisfies
             // the restriction "table" and is shown as "TABLE".
             if (type == u"BASE TABLE")
                 type = QStringLiteral("TABLE");
             // Drops other types even if the driver returns them unasked. A restriction such as
             // "SYSTEM TABLE" therefore yields no rows from this kind; ODBC.SQLTables passes such
             // types on.
             if (type != u"TABLE" && type != u"VIEW")
                 return false;
             if (!InPlace(in, rs, "TABLE_CATALOG", 0, "TABLE_SCHEMA", 1) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 2)))
                 return false;
             // The whole restriction is compared as one type name without regard to case: "view"
             // keeps views and drops tables.
             if (!rs.Get("TABLE_TYPE").isEmpty() && rs.Get("TABLE_TYPE").toUpper() != type)
                 return false;
             // Writes the normalised type instead of the driver's own; input column 4 is REMARKS.
             out = {Value(in, 0), Value(in, 1), Value(in, 2), TUniValue::FromText(type), Value(in, 4)};
             return true;
         },
         {1, 2},
         false},
        {"Columns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE",
          "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE", "DESCRIPTION",
          "COLUMN_TYPENAME"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             // SQLColumns accepts all four names as arguments, so the driver can narrow the result
             // down to a single column before the shaper sees it.
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q), col = Arg(rs, "COLUMN_NAME", q);
             return SQLColumnsW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab), P(col), L(col));
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             if (!InPlace(in, rs, "TABLE_CATALOG", 0, "TABLE_SCHEMA", 1) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 2)) || !Matches(rs, "COLUMN_NAME", Text(in, 3)))
                 return false;
             // The SQL data type's number, with the data source's own name of the type beside it.
             out = {Value(in, 0), Value(in, 1),      Value(in, 2),
                    Value(in, 3), IntOrNull(in, 16), IntOrNull(in, 4)};
             // Must run at this point: six values are already in out, and the three added here
             // fill DATA_LENGTH, DATA_PRECISION and DATA_SCALE. The inputs are DATA_TYPE,
             // COLUMN_SIZE and DECIMAL_DIGITS.
             TypeDetails(in, 4, 6, 8, out);
             // The NULL test comes first because Int would turn NULL into 0, which is
             // SQL_NO_NULLS. SQL_NO_NULLS gives 0; SQL_NULLABLE and SQL_NULLABLE_UNKNOWN both give
             // 1.
             out.push_back(IsNullAt(in, 10) ? TUniValue()
                                            : TUniValue::FromInt(Int(in, 10) == SQL_NO_NULLS ? 0 : 1));
             // COLUMN_DEF, at 12, goes out before REMARKS, at 11, because the kind lists
             // DEFAULT_VALUE ahead of DESCRIPTION.
             out.push_back(Value(in, 12));
             out.push_back(Value(in, 11));
             out.push_back(Value(in, 5));
             return true;
         },
         {1, 2, 4},
         false},
        {"Indexes",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_CATALOG", "INDEX_SCHEMA", "INDEX_NAME",
          "UNIQUE"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             // SQLStatistics has no argument for an index name, so INDEX_NAME is applied by the
             // shaper alone.
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q);
             // SQL_QUICK lets the driver leave out cardinality and page counts that are not at
             // hand; the shaper uses neither.
             return SQLStatisticsW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab), SQL_INDEX_ALL,
                                   SQL_QUICK);
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // One row per index: its first column.
             if (Int(in, 6) == SQL_TABLE_STAT || IsNullAt(in, 5) || Int(in, 7) != 1)
                 return false;
             if (!InPlace(in, rs, "TABLE_CATALOG", 0, "TABLE_SCHEMA", 1) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 2)) || !Matches(rs, "INDEX_NAME", Text(in, 5)))
                 return false;
             // SQLStatistics reports no catalog for the index itself, so the table's catalog fills
             // INDEX_CATALOG, and INDEX_QUALIFIER fills INDEX_SCHEMA. The last value inverts
             // NON_UNIQUE: 0 there becomes UNIQUE 1.
             out = {Value(in, 0),
                    Value(in, 1),
                    Value(in, 2),
                    Value(in, 0),
                    Value(in, 4),
                    Value(in, 5),
                    TUniValue::FromInt(Int(in, 3) == 0 ? 1 : 0)};
             return true;
         },
         {1, 2, 5},
         true},
        {"IndexColumns",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "UNIQUE"},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION",
          "SORT_ORDER", "UNIQUE"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q);
             const QString unique = rs.Get("UNIQUE").toLower();
             // Only "1" and "true" let the driver filter. For other values, "0" included, the full
             // set is fetched and the shaper picks, since SQLStatistics has no option for
             // non-unique indexes alone.
             const bool onlyUnique = unique == u"1" || unique == u"true";
             return SQLStatisticsW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab),
                                   onlyUnique ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK);
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // A SQL_TABLE_STAT row describes the table, not an index, and has no index name.
             // Unlike in Indexes, the ordinal is not tested, so an index over two columns gives
             // two rows.
             if (Int(in, 6) == SQL_TABLE_STAT || IsNullAt(in, 5))
                 return false;
             if (!InPlace(in, rs, "TABLE_CATALOG", 0, "TABLE_SCHEMA", 1) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 2)) || !Matches(rs, "INDEX_NAME", Text(in, 5)))
                 return false;
             const bool unique = Int(in, 3) == 0;
             const QString want = rs.Get("UNIQUE").toLower();
             // A non-empty value other than "1" or "true" asks for non-unique indexes. With "0"
             // and a unique index the test reads false != true, and the row is dropped.
             if (!want.isEmpty() && (want == u"1" || want == u"true") != unique)
                 return false;
             // Column 7 is the column's place in the index and column 8 its name. Only "D" in
             // ASC_OR_DESC gives DESC; a NULL, from a driver that reports no order, is shown as
             // ASC.
             out = {Value(in, 0),
                    Value(in, 1),
                    Value(in, 2),
                    Value(in, 5),
                    Value(in, 8),
                    IntOrNull(in, 7),
                    TUniValue::FromText(Text(in, 9).toUpper() == u"D" ? QStringLiteral("DESC")
                                                                      : QStringLiteral("ASC")),
                    TUniValue::FromInt(unique ? 1 : 0)};
             return true;
         },
         {1, 2, 3, 5},
         true},
        {"Constraints",
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q);
             // The first call of the kind delivers primary keys. Neither the constraint's name nor
             // its type is an argument of SQLPrimaryKeys, so both are left to the shaper.
             return SQLPrimaryKeysW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab));
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // Column 4 is KEY_SEQ. Keeping only sequence 1 turns a key over three columns into
             // one constraint row instead of three.
             if (Int(in, 4) != 1 || !InPlace(in, rs, "TABLE_CATALOG", 0, "TABLE_SCHEMA", 1) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 2)) || !Matches(rs, "CONSTRAINT_NAME", Text(in, 5)))
                 return false;
             const QString type = rs.Get("CONSTRAINT_TYPE").toUpper();
             // With the restriction "FOREIGN KEY" this shaper drops each of its rows, and the
             // result comes from the second call alone.
             if (!type.isEmpty() && type != u"PRIMARY KEY")
                 return false;
             out = {Value(in, 0), Value(in, 1), Value(in, 2), Value(in, 5),
                    TUniValue::FromText(QStringLiteral("PRIMARY KEY"))};
             return true;
         },
         {1, 2, 3},
         true,
         // Foreign keys: the second call of the kind.
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                  tab = Arg(rs, "TABLE_NAME", q);
             // The first three names, those of the referenced table, stay null, so the result is
             // the keys that the named table holds, not the keys that point to it. ODBC requires a
             // table name on at least one of the two sides.
             return SQLForeignKeysW(st, nullptr, 0, nullptr, 0, nullptr, 0, P(cat), L(cat), P(sch), L(sch),
                                    P(tab), L(tab));
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // The positions differ from the primary key rows: the referencing table is at 4 to 6,
             // KEY_SEQ at 8 and FK_NAME at 11. Again sequence 1 stands for the whole key.
             if (Int(in, 8) != 1 || !InPlace(in, rs, "TABLE_CATALOG", 4, "TABLE_SCHEMA", 5) ||
                 !Matches(rs, "TABLE_NAME", Text(in, 6)) || !Matches(rs, "CONSTRAINT_NAME", Text(in, 11)))
                 return false;
             const QString type = rs.Get("CONSTRAINT_TYPE").toUpper();
             if (!type.isEmpty() && type != u"FOREIGN KEY")
                 return false;
             out = {Value(in, 4), Value(in, 5), Value(in, 6), Value(in, 11),
                    TUniValue::FromText(QStringLiteral("FOREIGN KEY"))};
             return true;
         },
         true},
        {"Procedures",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"},
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE", "DESCRIPTION"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             TArg cat = Arg(rs, "PROCEDURE_CATALOG", q), sch = Arg(rs, "PROCEDURE_SCHEMA", q),
                  proc = Arg(rs, "PROCEDURE_NAME", q);
             return SQLProceduresW(st, P(cat), L(cat), P(sch), L(sch), P(proc), L(proc));
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             // Stripped before the comparison and used in the output as well, so "calc;1" is found
             // under "calc" and shown that way.
             const QString name = ProcedureName(Text(in, 2));
             if (!InPlace(in, rs, "PROCEDURE_CATALOG", 0, "PROCEDURE_SCHEMA", 1) ||
                 !Matches(rs, "PROCEDURE_NAME", name))
                 return false;
             // SQL_PT_UNKNOWN and a NULL type count as procedures; only an explicit
             // SQL_PT_FUNCTION makes a function.
             const QString type =
                 Int(in, 7) == SQL_PT_FUNCTION ? QStringLiteral("FUNCTION") : QStringLiteral("PROCEDURE");
             // SQLProcedures takes no type argument, so this restriction can be applied only to
             // the returned rows.
             const QString want = rs.Get("PROCEDURE_TYPE").toUpper();
             if (!want.isEmpty() && want != type)
                 return false;
             out = {Value(in, 0), Value(in, 1), TUniValue::FromText(name), TUniValue::FromText(type),
                    Value(in, 6)};
             return true;
         },
         {1, 2},
         false},
        {"ProcedureParameters",
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME"},
         {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PARAMETER_NAME", "POSITION",
          "DIRECTION", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE"},
         [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
             // The parameter name is left to the shaper: the PostgreSQL driver finds no parameter
             // at all when the call names one.
             TArg cat = Arg(rs, "PROCEDURE_CATALOG", q), sch = Arg(rs, "PROCEDURE_SCHEMA", q),
                  proc = Arg(rs, "PROCEDURE_NAME", q);
             return SQLProcedureColumnsW(st, P(cat), L(cat), P(sch), L(sch), P(proc), L(proc), nullptr, 0);
         },
         [](const TOdbcRow& in, const TOdbcRestrictions& rs, TOdbcRow& out) {
             const QString name = ProcedureName(Text(in, 2));
             if (!InPlace(in, rs, "PROCEDURE_CATALOG", 0, "PROCEDURE_SCHEMA", 1) ||
                 !Matches(rs, "PROCEDURE_NAME", name) || !Matches(rs, "PARAMETER_NAME", Text(in, 3)))
                 return false;
             // The default also covers a NULL or unknown parameter type, which reaches the default
             // branch of the switch.
             const char* dir = "IN";
             switch (Int(in, 4)) {
             case SQL_PARAM_INPUT_OUTPUT:
                 dir = "IN/OUT";
                 break;
             // Return values and result set columns arrive among the parameters and are reported
             // as OUT.
             case SQL_PARAM_OUTPUT:
             case SQL_RESULT_COL:
             case SQL_RETURN_VALUE:
                 dir = "OUT";
                 break;
             default:
                 break;
             }
             // DATA_TYPE here is the data source's type name, whereas the Columns kind gives the
             // type's number. Going through Text turns a NULL name, which an unnamed return value
             // may have, into empty text.
             out = {Value(in, 0),
                    Value(in, 1),
                    TUniValue::FromText(name),
                    TUniValue::FromText(Text(in, 3)),
                    IntOrNull(in, 17),
                    TUniValue::FromText(QString::fromLatin1(dir)),
                    Value(in, 6)};
             // The positions are one higher than in the Columns kind, because COLUMN_TYPE stands
             // before DATA_TYPE in these rows.
             TypeDetails(in, 5, 7, 9, out);
             return true;
         },
         {1, 2, 4},
         false},
        {"Databases",
         {},
         {"DATABASE_NAME"},
         [](SQLHSTMT st, const TOdbcRestrictions&, const Q&) {
             const QString all = QString::fromLatin1(SQL_ALL_CATALOGS);
             // SQL_ALL_CATALOGS with an empty schema and an empty table name is the special form
             // of SQLTables that lists catalogs. The two have to be empty strings; null pointers
             // would mean "not restricted".
             return SQLTablesW(st, W(all), SQLSMALLINT(all.size()), W(QStringLiteral("")), 0,
                               W(QStringLiteral("")), 0, nullptr, 0);
         },
         [](const TOdbcRow& in, const TOdbcRestrictions&, TOdbcRow& out) {
             // A source without catalogs may answer with a NULL or blank name, which is not a
             // database to list.
             if (Text(in, 0).isEmpty())
                 return false;
             out = {Value(in, 0)};
             return true;
         },
         {0},
         false},
        RawKind(
            "ODBC.SQLTables", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"},
            {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}, {0, 1, 2, -1},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                     tab = Arg(rs, "TABLE_NAME", q);
                // The type is a list of values, never an identifier; empty: every type.
                QString type = rs.Get("TABLE_TYPE");
                // The type list goes out as the user gave it, without the upper-casing and the
                // default of the Tables kind. A null pointer with length 0 asks for every type.
                return SQLTablesW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab),
                                  type.isEmpty() ? nullptr : W(type), SQLSMALLINT(type.size()));
            },
            false),
        RawKind(
            "ODBC.SQLSchemas", {}, {"TABLE_CAT", "TABLE_SCHEM"}, {},
            [](SQLHSTMT st, const TOdbcRestrictions&, const Q&) {
                // SQL_ALL_SCHEMAS is a pattern; read as an identifier it names no schema.
                SQLSetStmtAttrW(st, SQL_ATTR_METADATA_ID, SQLPOINTER(SQL_FALSE), 0);
                const QString all = QString::fromLatin1(SQL_ALL_SCHEMAS);
                // As with catalogs, the empty catalog and table name make this the listing form of
                // SQLTables. SQLTables reads the identifier setting when it runs, so that setting
                // has to be changed before this call.
                return SQLTablesW(st, W(QStringLiteral("")), 0, W(all), SQLSMALLINT(all.size()),
                                  W(QStringLiteral("")), 0, nullptr, 0);
            },
            false),
        RawKind(
            "ODBC.SQLColumns", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"},
            {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE",
             "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF",
             "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"},
            {0, 1, 2, 3},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                     tab = Arg(rs, "TABLE_NAME", q), col = Arg(rs, "COLUMN_NAME", q);
                return SQLColumnsW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab), P(col), L(col));
            },
            false),
        RawKind(
            "ODBC.SQLStatistics", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"},
            {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
             "ORDINAL_POSITION", "COLUMN_NAME", "ASC_OR_DESC", "CARDINALITY", "PAGES", "FILTER_CONDITION"},
            {0, 1, 2},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                     tab = Arg(rs, "TABLE_NAME", q);
                // ODBC requires a table name for SQLStatistics, unlike for SQLTables or
                // SQLColumns; this kind passes true for perTable, as do the primary and foreign
                // key kinds.
                return SQLStatisticsW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab), SQL_INDEX_ALL,
                                      SQL_QUICK);
            },
            true),
        RawKind(
            "ODBC.SQLPrimaryKeys", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"},
            {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}, {0, 1, 2},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                     tab = Arg(rs, "TABLE_NAME", q);
                return SQLPrimaryKeysW(st, P(cat), L(cat), P(sch), L(sch), P(tab), L(tab));
            },
            true),
        // By the referencing (foreign key) table.
        RawKind(
            "ODBC.SQLForeignKeys", {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME"},
            {"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_CAT", "FKTABLE_SCHEM",
             "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ", "UPDATE_RULE", "DELETE_RULE", "FK_NAME", "PK_NAME",
             "DEFERRABILITY"},
            {4, 5, 6},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "TABLE_CATALOG", q), sch = Arg(rs, "TABLE_SCHEMA", q),
                     tab = Arg(rs, "TABLE_NAME", q);
                // Rows are checked at positions 4, 5 and 6, the referencing table, to agree with
                // the side named in this call.
                return SQLForeignKeysW(st, nullptr, 0, nullptr, 0, nullptr, 0, P(cat), L(cat), P(sch), L(sch),
                                       P(tab), L(tab));
            },
            true),
        RawKind(
            "ODBC.SQLProcedures", {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME"},
            {"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "NUM_INPUT_PARAMS", "NUM_OUTPUT_PARAMS",
             "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"},
            {0, 1, -1},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "PROCEDURE_CATALOG", q), sch = Arg(rs, "PROCEDURE_SCHEMA", q),
                     proc = Arg(rs, "PROCEDURE_NAME", q);
                // The driver's match on the name stands here, and the rows keep the name as the
                // driver writes it, number included.
                return SQLProceduresW(st, P(cat), L(cat), P(sch), L(sch), P(proc), L(proc));
            },
            false),
        RawKind(
            "ODBC.SQLProcedureColumns",
            {"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "COLUMN_NAME"},
            {"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE", "DATA_TYPE",
             "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX", "NULLABLE",
             "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH",
             "ORDINAL_POSITION", "IS_NULLABLE"},
            {0, 1, -1, 3},
            [](SQLHSTMT st, const TOdbcRestrictions& rs, const Q& q) {
                TArg cat = Arg(rs, "PROCEDURE_CATALOG", q), sch = Arg(rs, "PROCEDURE_SCHEMA", q),
                     proc = Arg(rs, "PROCEDURE_NAME", q), col = Arg(rs, "COLUMN_NAME", q);
                // Here the column name does go to the driver, unlike in ProcedureParameters, so
                // what comes back depends on the driver's own matching before the exact check at
                // position 3.
                return SQLProcedureColumnsW(st, P(cat), L(cat), P(sch), L(sch), P(proc), L(proc), P(col),
                                            L(col));
            },
            false),
        RawKind(
            "ODBC.SQLGetTypeInfo", {},
            {"TYPE_NAME", "DATA_TYPE", "COLUMN_SIZE", "LITERAL_PREFIX", "LITERAL_SUFFIX", "CREATE_PARAMS",
             "NULLABLE", "CASE_SENSITIVE", "SEARCHABLE", "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE",
             "AUTO_UNIQUE_VALUE", "LOCAL_TYPE_NAME", "MINIMUM_SCALE", "MAXIMUM_SCALE"},
            {},
            [](SQLHSTMT st, const TOdbcRestrictions&, const Q&) {
                // SQLGetTypeInfo defines more columns than the fifteen named above; the resize in
                // RawKind cuts the rest.
                return SQLGetTypeInfoW(st, SQL_ALL_TYPES);
            },
            false),
    };
    return kinds;
}

// Packs a kind's name into text that can travel where a statement is expected; CatalogKindOf takes
// it out again.
QString CatalogMarker(const QString& kind) {
    // A NUL first: no statement the user writes starts so.
    return QStringLiteral("\u0000odbc-catalog:") + kind;
}

QString CatalogKindOf(const QString& sql) {
    // QStringLiteral takes its length from the literal, so the leading NUL is kept. Built from a
    // plain char pointer the prefix would end at the NUL and be empty, and every statement would
    // then seem to start with it.
    static const QString prefix = QStringLiteral("\u0000odbc-catalog:");
    // The prefix is 14 characters long, so the marker of "Columns" gives back "Columns". Ordinary
    // SQL gives a null string, by which the caller can tell the two apart.
    return sql.startsWith(prefix) ? sql.mid(prefix.size()) : QString();
}

} // namespace odbcdriver
