/*
 * Translates between several type vocabularies and the ADO one. Three mappers turn an ODBC type
 * code, a declared SQLite column type or a data access layer type into an ADO data type code, and
 * each ends in a fixed fallback, so a caller gets a code for unknown input instead of an error.
 * The rest converts isolation levels and schema rowset kinds to and from their names, using lists
 * whose positions equal the enumerator values. Those lists and the enums in the header must
 * therefore change together. Nothing here keeps mutable state, and the functions can be called in
 * any order.
 */
#include "Platform/Ado/AdoTypes.h"

#include <array>

namespace {
// ODBC's SQL_* codes (sql.h, sqlext.h), spelt here so this unit needs no ODBC header.
enum : int {
    SQL_CHAR_ = 1,
    SQL_NUMERIC_ = 2,
    SQL_DECIMAL_ = 3,
    SQL_INTEGER_ = 4,
    SQL_SMALLINT_ = 5,
    SQL_FLOAT_ = 6,
    SQL_REAL_ = 7,
    SQL_DOUBLE_ = 8,
    // Has the same value as SQL_DATE_, so only one of the two can be a case label in a switch;
    // AdoTypeOfOdbcSqlType uses SQL_DATE_.
    SQL_DATETIME_ = 9,
    SQL_VARCHAR_ = 12,
    SQL_TYPE_DATE_ = 91,
    SQL_TYPE_TIME_ = 92,
    SQL_TYPE_TIMESTAMP_ = 93,
    SQL_LONGVARCHAR_ = -1,
    SQL_BINARY_ = -2,
    SQL_VARBINARY_ = -3,
    SQL_LONGVARBINARY_ = -4,
    SQL_BIGINT_ = -5,
    SQL_TINYINT_ = -6,
    SQL_BIT_ = -7,
    SQL_WCHAR_ = -8,
    SQL_WVARCHAR_ = -9,
    SQL_WLONGVARCHAR_ = -10,
    SQL_GUID_ = -11,
    // SQL Server's own code for its time type, outside the range of the standard ODBC codes.
    SQL_SS_TIME2_ = -154,
    SQL_DATE_ = 9, // ODBC 2 codes
    SQL_TIME_ = 10,
    SQL_TIMESTAMP_ = 11,
};
} // namespace

// The unsigned flag matters only for the four integer types; for other codes it is ignored. For
// example, 4 gives adInteger, or adUnsignedInt with the flag set, while 8 gives adDouble either
// way.
int AdoTypeOfOdbcSqlType(int t, bool isUnsigned) {
    switch (t) {
    case SQL_CHAR_:
        return adChar;
    case SQL_VARCHAR_:
        return adVarChar;
    case SQL_LONGVARCHAR_:
        return adLongVarChar;
    case SQL_WCHAR_:
        return adWChar;
    case SQL_WVARCHAR_:
        return adVarWChar;
    case SQL_WLONGVARCHAR_:
        return adLongVarWChar;
    case SQL_NUMERIC_:
    case SQL_DECIMAL_:
        return adNumeric;
    case SQL_INTEGER_:
        return isUnsigned ? adUnsignedInt : adInteger;
    case SQL_SMALLINT_:
        return isUnsigned ? adUnsignedSmallInt : adSmallInt;
    case SQL_TINYINT_:
        return isUnsigned ? adUnsignedTinyInt : adTinyInt;
    case SQL_BIGINT_:
        return isUnsigned ? adUnsignedBigInt : adBigInt;
    case SQL_REAL_:
        return adSingle;
    // ODBC's FLOAT is a double precision type, unlike REAL, so it shares adDouble with DOUBLE.
    case SQL_FLOAT_:
    case SQL_DOUBLE_:
        return adDouble;
    case SQL_BIT_:
        return adBoolean;
    case SQL_DATE_: // also SQL_DATETIME, the verbose code of the date types
    case SQL_TYPE_DATE_:
        return adDBDate;
    // The ODBC 2 and ODBC 3 codes for a type share a result, so it does not matter which
    // generation of codes a driver reports.
    case SQL_TIME_:
    case SQL_TYPE_TIME_:
    case SQL_SS_TIME2_:
        return adDBTime;
    case SQL_TIMESTAMP_:
    case SQL_TYPE_TIMESTAMP_:
        return adDBTimeStamp;
    case SQL_BINARY_:
        return adBinary;
    case SQL_VARBINARY_:
        return adVarBinary;
    case SQL_LONGVARBINARY_:
        return adLongVarBinary;
    case SQL_GUID_:
        return adGUID;
    default:
        return adVariant;
    }
}

// Works as a chain of tests in which the first match wins, so the order is part of the behaviour:
// exact names and prefixes come first, the broad substring tests after them. Trimming and
// upper-casing make " varchar(40) " and "VARCHAR(40)" equal. Moving a substring test up can change
// the result for types that now match earlier.
int AdoTypeOfDeclaredType(const QString& declared) {
    const QString t = declared.trimmed().toUpper();
    // What the file engine declares for its guessed columns, first.
    if (t.isEmpty())
        return adVariant;
    // Matched whole, because a prefix test for DATE would also catch DATETIME and lose its time
    // part.
    if (t == u"DATE")
        return adDBDate;
    if (t == u"TIME")
        return adDBTime;
    // A prefix test, so a precision suffix is accepted: "TIMESTAMP(6)" gives adDBTimeStamp.
    if (t.startsWith(u"DATETIME") || t.startsWith(u"TIMESTAMP"))
        return adDBTimeStamp;
    if (t.startsWith(u"BOOL") || t == u"BIT")
        return adBoolean;
    if (t.startsWith(u"CURRENCY") || t.startsWith(u"MONEY"))
        return adCurrency;
    // The sized integer names have to be tested before the INT substring below, which would
    // otherwise turn BIGINT and SMALLINT into adInteger.
    if (t == u"BIGINT")
        return adBigInt;
    if (t == u"SMALLINT" || t == u"SHORT")
        return adSmallInt;
    // A declared TINYINT counts as unsigned here, like Jet's Byte with its range of 0 to 255,
    // whereas AdoTypeOfOdbcSqlType gives adTinyInt unless the driver says unsigned.
    if (t == u"TINYINT" || t == u"BYTE")
        return adUnsignedTinyInt;
    // SQLite's affinity rules, in their order.
    if (t.contains(u"INT"))
        return adInteger;
    // The file engine declares TEXT for a column holding text past 255 characters: Jet's memo.
    if (t == u"TEXT" || t.startsWith(u"MEMO") || t.startsWith(u"LONGTEXT") || t.contains(u"CLOB"))
        return adLongVarWChar;
    // A plain TEXT has already returned as a memo, so TEXT matches here only as part of a longer
    // name. "NVARCHAR(20)" arrives here through CHAR.
    if (t.contains(u"CHAR") || t.contains(u"TEXT"))
        return adVarWChar;
    if (t.contains(u"BLOB") || t.contains(u"BINARY") || t == u"OLE")
        return adLongVarBinary;
    // The shortened stems are those of SQLite's rules; "DOUBLE PRECISION" matches through DOUB.
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB"))
        return adDouble;
    if (t.startsWith(u"NUMERIC") || t.startsWith(u"DECIMAL"))
        return adNumeric;
    return adNumeric; // SQLite's NUMERIC affinity
}

// The switch has no default label, so a compiler that checks enum switches can point out an
// enumerator added later without a case. Until it gets one, such a value falls through to
// adVariant.
int AdoTypeOfUniDataType(TUniDataType type, int size) {
    switch (type) {
    case TUniDataType::dtBoolean:
        return adBoolean;
    case TUniDataType::dtSmallInt:
        return adSmallInt;
    case TUniDataType::dtInteger:
        return adInteger;
    case TUniDataType::dtLargeInt:
        return adBigInt;
    case TUniDataType::dtFloat:
        return adDouble;
    case TUniDataType::dtNumeric:
        return adNumeric;
    case TUniDataType::dtString:
        // A string without a positive size counts as unbounded and becomes a long text. Since size
        // defaults to 0 in the declaration, a caller that leaves it out gets adLongVarWChar.
        return size > 0 ? adVarWChar : adLongVarWChar;
    case TUniDataType::dtFixedChar:
        return adWChar;
    case TUniDataType::dtMemo:
        return adLongVarWChar;
    case TUniDataType::dtBlob:
        return adLongVarBinary;
    case TUniDataType::dtDate:
        return adDBDate;
    case TUniDataType::dtTime:
        return adDBTime;
    case TUniDataType::dtDateTime:
        return adDBTimeStamp;
    case TUniDataType::dtGuid:
        return adGUID;
    case TUniDataType::dtUnknown:
        break;
    }
    return adVariant;
}

// The position of a name must equal the value of its TIsolationLevel enumerator, because the two
// functions below convert by index alone. Inserting a level in the enum without doing so here
// would shift the names after it.
const QStringList& IsolationLevelNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList names{"ilUnspecified",    "ilChaos",           "ilReadUncommitted",
                                   "ilBrowse",         "ilCursorStability", "ilReadCommitted",
                                   "ilRepeatableRead", "ilSerializable",    "ilIsolated"};
    return names;
}

QString IsolationLevelName(TIsolationLevel level) {
    // QStringList::value returns an empty string for an index out of range, so a bad cast gives no
    // name rather than a failed access.
    return IsolationLevelNames().value(int(level));
}

// Leaves level untouched when the name is unknown, so a caller can preset a default.
// "ilReadCommitted" is found at index 5, which is the value of that enumerator.
bool IsolationLevelFromName(const QString& name, TIsolationLevel& level) {
    const qsizetype i = IsolationLevelNames().indexOf(name);
    if (i < 0)
        return false;
    level = TIsolationLevel(i);
    return true;
}

// Narrows nine levels to four. The result is a different enum that reuses some enumerator names,
// so keep the qualifiers when editing.
TCRIsolationLevel IsolationLevelOf(TIsolationLevel level) {
    switch (level) {
    case TIsolationLevel::ilChaos:
    case TIsolationLevel::ilReadUncommitted:
    case TIsolationLevel::ilBrowse:
        return TCRIsolationLevel::ilReadUnCommitted;
    case TIsolationLevel::ilRepeatableRead:
        return TCRIsolationLevel::ilRepeatableRead;
    case TIsolationLevel::ilSerializable:
    case TIsolationLevel::ilIsolated:
        return TCRIsolationLevel::ilIsolated;
    case TIsolationLevel::ilUnspecified:
    case TIsolationLevel::ilCursorStability:
    case TIsolationLevel::ilReadCommitted:
        break;
    }
    // Also the result for a value outside the enum, so an invalid level ends as read committed.
    return TCRIsolationLevel::ilReadCommitted;
}

namespace {
// Indexed by the TSchemaInfo value, so the order must follow the enum: siTables is 20 in both.
// Extra names fail to compile, but a missing one would leave a null pointer at the end of the
// array, so SchemaInfoCount, the enum and this list have to grow together.
const std::array<const char*, SchemaInfoCount> kSchemaNames = {"siAsserts",
                                                               "siCatalogs",
                                                               "siCharacterSets",
                                                               "siCollations",
                                                               "siColumns",
                                                               "siCheckConstraints",
                                                               "siConstraintColumnUsage",
                                                               "siConstraintTableUsage",
                                                               "siKeyColumnUsage",
                                                               "siReferentialConstraints",
                                                               "siTableConstraints",
                                                               "siColumnsDomainUsage",
                                                               "siIndexes",
                                                               "siColumnPrivileges",
                                                               "siTablePrivileges",
                                                               "siUsagePrivileges",
                                                               "siProcedures",
                                                               "siSchemata",
                                                               "siSQLLanguages",
                                                               "siStatistics",
                                                               "siTables",
                                                               "siTranslations",
                                                               "siProviderTypes",
                                                               "siViews",
                                                               "siViewColumnUsage",
                                                               "siViewTableUsage",
                                                               "siProcedureParameters",
                                                               "siForeignKeys",
                                                               "siPrimaryKeys",
                                                               "siProcedureColumns",
                                                               "siDBInfoKeywords",
                                                               "siDBInfoLiterals",
                                                               "siCubes",
                                                               "siDimensions",
                                                               "siHierarchies",
                                                               "siLevels",
                                                               "siMeasures",
                                                               "siProperties",
                                                               "siMembers",
                                                               "siProviderSpecific"};
} // namespace

QString SchemaInfoName(TSchemaInfo kind) {
    const int i = int(kind);
    // The range is checked before indexing because std::array's operator[] does no checking of its
    // own; a value outside the enum gives a null QString.
    return i >= 0 && i < SchemaInfoCount ? QString::fromLatin1(kSchemaNames[size_t(i)]) : QString();
}

// Searches the names in order and turns the matching index back into the enumerator, the inverse
// of SchemaInfoName. On failure kind keeps its former value.
bool SchemaInfoFromName(const QString& name, TSchemaInfo& kind) {
    for (int i = 0; i < SchemaInfoCount; ++i)
        if (name == QLatin1String(kSchemaNames[size_t(i)])) {
            kind = TSchemaInfo(i);
            return true;
        }
    return false;
}
