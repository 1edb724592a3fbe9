#pragma once
// The vocabulary of the ADO layer: ADO data type codes, command types, cursor settings, isolation
// levels, schema rowset kinds and event statuses, with the names the program shows and stores.
//
// Contract:
// - The ad* constants are the ADO DataTypeEnum codes (the DATA_TYPE of the OLE DB schema
//   rowsets and the type of a recordset field).
// - AdoTypeOfOdbcSqlType maps an ODBC SQL_* type (SQLColumns' DATA_TYPE, SQLDescribeCol) to the
//   ADO code OLE DB's ODBC provider reports for it: SQL_CHAR adChar, SQL_VARCHAR adVarChar,
//   SQL_LONGVARCHAR adLongVarChar, the W forms the adW* codes, SQL_DECIMAL and SQL_NUMERIC
//   adNumeric, SQL_INTEGER adInteger (adUnsignedInt when unsigned),
//   SQL_TYPE_TIMESTAMP adDBTimeStamp, SQL_GUID adGUID ...; unknown codes give adVariant.
// - AdoTypeOfDeclaredType maps a column type as SQLite declares it (the file engine's tables) by
//   SQLite's affinity rules, text as the Jet providers report a sheet's or a text file's text
//   (VARCHAR(n) and CHAR adVarWChar; TEXT, which the file engine declares for text past 255
//   characters, MEMO, LONGTEXT and CLOB adLongVarWChar); AdoTypeOfUniDataType maps a result column of the
//   data access layer.
// - TIsolationLevel lists ADO's isolation levels in the order the program offers them;
//   IsolationLevelOf gives the data access layer's level for each (the nearest one that is at
//   least as strict: ilChaos, ilReadUncommitted and ilBrowse read uncommitted; ilUnspecified,
//   ilCursorStability and ilReadCommitted read committed; ilRepeatableRead repeatable read;
//   ilSerializable and ilIsolated serializable).
// - TSchemaInfo has the 40 schema rowset kinds in their declaration order (siAsserts first,
//   siProviderSpecific last); SchemaInfoName gives each member's name.
#include "Platform/Uni/UniTypes.h"

#include <QString>
#include <QStringList>

// ADO DataTypeEnum.
enum TDataTypeEnum : int {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adIDispatch = 9,
    adError = 10,
    adBoolean = 11,
    adVariant = 12,
    adIUnknown = 13,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adFileTime = 64,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adUserDefined = 132,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adDBFileTime = 137,
    adPropVariant = 138,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

int AdoTypeOfOdbcSqlType(int sqlType, bool isUnsigned = false);
int AdoTypeOfDeclaredType(const QString& declaredType);
int AdoTypeOfUniDataType(TUniDataType type, int size = 0);

enum class TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };
enum class TCursorLocation { clUseServer, clUseClient };
enum class TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum class TADOLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum class TEventStatus { esOK, esErrorsOccurred, esCantDeny, esCancel, esUnwantedEvent };
enum class TConnectOption { coConnectUnspecified, coAsyncConnect };
enum class TExecuteOption { eoAsyncExecute, eoAsyncFetch, eoAsyncFetchNonBlocking, eoExecuteNoRecords };

enum class TIsolationLevel {
    ilUnspecified,
    ilChaos,
    ilReadUncommitted,
    ilBrowse,
    ilCursorStability,
    ilReadCommitted,
    ilRepeatableRead,
    ilSerializable,
    ilIsolated
};
// The nine names in list order.
const QStringList& IsolationLevelNames();
QString IsolationLevelName(TIsolationLevel level);
// False when name is none of the nine (exact comparison).
bool IsolationLevelFromName(const QString& name, TIsolationLevel& level);
TCRIsolationLevel IsolationLevelOf(TIsolationLevel level);

enum class TSchemaInfo {
    siAsserts,
    siCatalogs,
    siCharacterSets,
    siCollations,
    siColumns,
    siCheckConstraints,
    siConstraintColumnUsage,
    siConstraintTableUsage,
    siKeyColumnUsage,
    siReferentialConstraints,
    siTableConstraints,
    siColumnsDomainUsage,
    siIndexes,
    siColumnPrivileges,
    siTablePrivileges,
    siUsagePrivileges,
    siProcedures,
    siSchemata,
    siSQLLanguages,
    siStatistics,
    siTables,
    siTranslations,
    siProviderTypes,
    siViews,
    siViewColumnUsage,
    siViewTableUsage,
    siProcedureParameters,
    siForeignKeys,
    siPrimaryKeys,
    siProcedureColumns,
    siDBInfoKeywords,
    siDBInfoLiterals,
    siCubes,
    siDimensions,
    siHierarchies,
    siLevels,
    siMeasures,
    siProperties,
    siMembers,
    siProviderSpecific
};
inline constexpr int SchemaInfoCount = 40;
QString SchemaInfoName(TSchemaInfo kind);
// False when name is no member (exact comparison).
bool SchemaInfoFromName(const QString& name, TSchemaInfo& kind);
