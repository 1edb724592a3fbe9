#pragma once
// TCustomConnectionMod: the program's model of one live connection, independent of the access
// layer: its options, table list, schema tables, table definitions and parameter history, its
// open/close sequence and events, statement numbering, automatic transactions and the SQL log.
// The back ends fill in the access-layer work through the virtual operations below (in slot
// order); the base keeps the policy (state checks, events, logging, transaction rules).
//
// Contract:
// - Two-phase life. The constructor only builds members; the factory calls AfterConstruction()
//   (the module joins ConnectionModList) and the owner calls BeforeDestruction() before freeing
//   it (SetConnected(false), which runs the disconnect sequence of the back end, then
//   OnAfterDestroy). No virtual runs from a constructor or the destructor; the destructor only
//   leaves ConnectionModList (a backstop) and switches the log file off without writing. A
//   module freed without BeforeDestruction (by ConnectionModList at exit) is closed by its back
//   end's own destructor, which must not call back into the base.
// - Options are read on every access from the bound Connection element on the main thread with
//   the read-or-default rule (a missing element is written with its default). At every connect
//   (DoBeforeConnect) and every binding they are also copied into a plain snapshot, the only form
//   a worker (schema fetch, asynchronous runs) reads: OptionsSnapshot() is safe from any thread.
// - Connect: the back end's before-connect handler calls DoBeforeConnect (a silent EAbort while
//   ForceCancelConnect is set), its after-connect handler DoAfterConnect: counters and lists
//   reset, ReadDBInfo and MakeDBTableList when a connection is bound, then OnAfterConnect.
//   Disconnect: DoBeforeDisconnect (the schema cache is written unless TemporaryMode), then
//   DoAfterDisconnect: table definitions closed, UserID cleared, OnAfterDisconnect, and the
//   index, column and table schema tables closed in that order.
// - Automatic transactions: CheckStartAutoTransaction (statements, scripts, applied updates)
//   starts one when no transaction is open, the mode is not atNone and the module is not in
//   temporary mode; AutoTransactionStarted is true exactly when it started one, so the commit and
//   rollback checks never end a transaction that was not started for them (nor one that does
//   not exist). CheckStartSelectTransaction (opening or refreshing a select) starts one under
//   atAlways whenever none is open, temporary mode included, and leaves it to the user.
//   LoaderExecute starts one under atAlways outside temporary mode when none is open.
// - SQL log: GetLogNumber numbers statements from 1 per module. The LogOut... writers add the
//   blocks of the in-memory SqlLog and, when the entry is not asynchronous and the log file is
//   active, the file records; while LoadingData nothing is written (except the one-argument
//   LogOutMessage, which only goes to the file). The log file is opened when the module is bound
//   (SetConnectionInfo) with AutoSqlLogSave on: in GetLogDir(), named after the connection name
//   made one safe file-name component, its first record the back end's connection description
//   with every password item removed (one tokeniser for ';'-separated and line-separated items).
//   Any failure leaves the module without a log file, silently.
// - GetLogDir(): "Logs" in the program folder when that folder is writable, else "Logs" in the
//   per-user data folder beside the settings file.
// - Messages go through the dialog service only; the hourglass cursor through
//   ConnectionModHooks. Everything but OptionsSnapshot() and the schema-fetch stop flag is used
//   on the main thread.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/MemTable.h"
#include "Project/Main/data-access/SchemaTables.h"
#include "Project/Main/data-access/SqlLogFile.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TTableRowIndex;
class TRowsByTableNo;

class TCustomConnectionMod;
class TStreamBackup;

// ---- time helpers (64-bit milliseconds; nothing is reduced modulo 24 hours) ----
// Format("%d.%.3d秒", [ms div 1000, ms mod 1000]).
QString FormatMilliseconds(qint64 ms);
// The time part as hh:mm:ss.zzz with the hours counted past 24.
QString FormatDuration(const TTimeStamp& stamp);
// "yyyy/MM/dd" of the date part, then " h:mm:ss.zzz" with the hours unpadded and minutes and
// seconds right-aligned in two characters padded with blanks.
QString FormatLogTime(const TTimeStamp& stamp);
// The stamp with n added to its time part (no carry into the date).
TTimeStamp AddMilliseconds(const TTimeStamp& stamp, qint64 n);
// Now as a time stamp.
TTimeStamp NowTimeStamp();

// ---- shared records and events ----
struct TTableInfo {
    int TableNo = 0;
    QString SchemaName;
    QString CatalogName;
    QString TableTypeName;
    QString TableName;
    QString JapaneseTableName;
    QString Comment;
};
using TTableInfoList = std::vector<TTableInfo>;

struct TParamInfo {
    QString ParamName;
    TFieldType FieldType = TFieldType::ftUnknown;
    QVariant Value;
    int Size = 0;
};
using TParamList = std::vector<TParamInfo>;

enum class TTransactionType { ttStart, ttCommit, ttRollBack };
enum class TMySchemaType { stTable, stColumn, stIndex };

using TConnectionEvent = std::function<void(TCustomConnectionMod& Sender)>;
using TTransactionEvent = std::function<void(TCustomConnectionMod& Sender, TTransactionType TransactionType)>;
using TDataSetParamEvent =
    std::function<void(TCustomConnectionMod& Sender, TParamList& ParamList, bool& ParameterChanged)>;
using TLoaderGetDataEvent =
    std::function<void(TCustomConnectionMod& Sender, const QString& AColName, TFieldType AFieldType, int ACol,
                       int ARow, QVariant& Value, bool& IsEOF)>;
using TLoaderProgressingEvent = std::function<void(TCustomConnectionMod& Sender, int APercent)>;
using TDataTypeMap = QHash<QString, TFieldType>;

// What a result-set module listed in the connection module's module list offers it.
class IConnectionDsMod {
public:
    virtual ~IConnectionDsMod() = default;
    virtual void BreakAsyncExec() = 0;
    // The connection's record limits are read again before the next run.
    virtual void MarkConnectionLimitsUnloaded() {}
};

// The options of a saved connection as one plain value: what a worker reads.
struct TConnectionOptions {
    bool BlankToNull = true;
    bool TrimFixedChar = false;
    TAutoTransactionMode AutoTransactionMode = TAutoTransactionMode::atNone;
    bool AutoCommit = true;
    bool CacheUpdateMode = true;
    bool RecordCountLimiter = false;
    int MaxRecordCount = 100000;
    bool AllColumnSchema = true;
    bool TemporaryMode = false;
    bool operator==(const TConnectionOptions&) const = default;
};

// The GUI side's share: the hourglass cursor around the after-connect work. Empty hooks are
// skipped.
struct TConnectionModHooks {
    std::function<void()> BeginWaitCursor;
    std::function<void()> EndWaitCursor;
    // The wait dialog of the schema fetch (ThreadFunc on a worker, BreakProc on cancel); empty:
    // a plain worker without a dialog.
    TThreadWaitRun RunThreadWait;
    // The tags of the first condition of the SQL analyzer's "Keyword" rule, for completion.
    std::function<QStringList()> KeywordRuleTags;
};
extern TConnectionModHooks ConnectionModHooks;

// The hooks' hourglass for the span of one piece of work, restored however it ends.
class TModuleWaitCursor {
public:
    TModuleWaitCursor() {
        if (ConnectionModHooks.BeginWaitCursor)
            ConnectionModHooks.BeginWaitCursor();
    }
    ~TModuleWaitCursor() {
        if (ConnectionModHooks.EndWaitCursor)
            ConnectionModHooks.EndWaitCursor();
    }
    TModuleWaitCursor(const TModuleWaitCursor&) = delete;
    TModuleWaitCursor& operator=(const TModuleWaitCursor&) = delete;
};

// One safe file-name component from a name (a connection name): path separators, control
// characters and ".." become "_", an empty result or "." becomes "_", so the name can never
// leave the folder it is put in.
QString SafeFileNameComponent(const QString& name);

class TCustomConnectionMod : public QObject {
public:
    explicit TCustomConnectionMod(QObject* AOwner = nullptr);
    ~TCustomConnectionMod() override;
    TCustomConnectionMod(const TCustomConnectionMod&) = delete;
    TCustomConnectionMod& operator=(const TCustomConnectionMod&) = delete;

    // Two-phase life (see the contract). A back end that overrides them calls the base.
    virtual void AfterConstruction();
    virtual void BeforeDestruction();

    // ---- virtual operations, in slot order ----
    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();
    virtual void DoBeforeConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoStartTransaction() = 0;
    virtual void DoCommit() = 0;
    virtual void DoRollback() = 0;
    virtual QString GetConnectionString() = 0;
    virtual bool GetConnected() = 0;
    virtual void SetConnected(bool Value) = 0;
    virtual void FilterSchemaByCatalogSchema(TDataSet& SchemaDs, const QString& Catalog,
                                             const QString& Schema) = 0;
    virtual void SetConnectionInfo(TConnectionInfo* Value);
    virtual TDataSet* GetColumnSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                                      const QString& TableName, const QString& IndexFieldNames) = 0;
    virtual TDataSet* GetIndexSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                                     const QString& TableName, bool& AllTables,
                                     const QString& IndexFieldNames) = 0;
    virtual bool CheckOrdinalPosition(TDataSet& SchemaDs) = 0;
    // The order (index field names: schema, table name, column number) in which the column
    // rowset just given by GetColumnSchema must be read, when its rows came in another one;
    // empty when they came in it. Only a request made while FColumnRowsInAnyOrder is set gets
    // its rows unsorted.
    virtual QString ColumnRowsOrder(const TDataSet&) { return QString(); }
    // The full fetch into the schema tables behind the wait dialog; true when it completed.
    virtual bool GetSchemaFromDB(const QString& UserID, const QString& Catalog, const QString& Schema,
                                 bool GetAllColumnSchema, bool inTemporaryMode);
    virtual bool GetSupportRecordCount() { return false; }
    virtual QString GetLoadDefaultFileExt() = 0;
    virtual QString GetLoadFileFilter() = 0;
    virtual void DoExecute(QString& SQL, const TParamList& Params);
    virtual void DoExecute(QString& SQL, int& RecordsAffected, const TParamList& Params);
    virtual int DoExecuteCommand() { return -1; }
    virtual bool IsConnected() = 0;
    virtual bool GetHasTableComment() { return false; }
    virtual bool GetAsyncMode() { return false; }
    virtual TConnectionType ConnectionType() = 0;
    virtual void Open() = 0;
    virtual void Close() {}
    virtual bool IsSchemaCatalogGyaku() { return false; }
    virtual bool IsAttMarkParam() { return false; }
    virtual bool InTransaction() = 0;
    virtual void BreakExec();
    // Every listed result-set module reads the connection's record limits again at its next run.
    void MarkConnectionLimitsUnloaded();
    virtual TDataSet* DoGetSchema(TMySchemaType inSchemaType, const QString& inCatalog,
                                  const QString& inSchema, const QString& inTable, const QString& inOption,
                                  const QString& inIndexFieldNames) = 0;
    virtual void DoGetSchemaByDataSet(TMySchemaType /*inSchemaType*/, const QString& /*inCatalog*/,
                                      const QString& /*inSchema*/, const QString& /*inTable*/,
                                      const QString& /*inOption*/, const QString& /*inIndexFieldNames*/) {}
    // Loads one table's columns and indexes when not yet loaded; errors are swallowed.
    virtual void GetScheamaOfTable(int inTableNo, const QString& inSchemaName, const QString& inCatalogName,
                                   const QString& inTableName);
    virtual bool DoGetTableSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                                  const QString& inSchema) = 0;
    virtual TDataSet* GetTableSchema(const QString& UserID, const QString& Catalog, const QString& Schema,
                                     const QString& IndexFieldNames) = 0;
    virtual bool IsSystemSchema(TDataSet& /*inSchemaDs*/, bool /*inIsTable*/) { return false; }
    virtual bool DoGetColumnSchema(TDataSet& inSchemaDs, const QString& inUserID, const QString& inCatalog,
                                   const QString& inSchema, const QString& inTable) = 0;
    virtual QString GetTypeName(int inTypeCode, int inSubTypeCode) = 0;
    virtual TFieldType TypeToFieldType(int inTypeCode, const QString& inTypeName, int inPrecision,
                                       int inScale, bool inUseBCD) = 0;
    virtual TFieldType GetFieldType(const QString& FieldName);
    virtual void AskUnknownDataType(const QString& inTableName, const QStringList& inFieldNames) = 0;
    virtual bool HasDataTypeMap() { return true; }
    // A result-set module for a page; the back end decides its owner.
    virtual QObject* MakeDatsetMod(QObject* AOwner, int AKind) = 0;
    virtual void SetIsolationLevelList(QStringList& List) = 0;
    virtual QString DefaultIsolationLevel() = 0;
    virtual TParamList GetParamListByCom(const QString& SQL) = 0;
    virtual void ParamValueToCommand(const TParamList& List) = 0;
    virtual QString TalbleTypeToName(const QVariant& TableType) { return TableType.toString(); }
    virtual void LoaderExecute(const QString& inTableName, const QStringList& inColumnNames,
                               const QStringList& inOptions, const TLoaderGetDataEvent& inOnLoaderGetData);
    virtual void LoaderExecute(const QString& inTableName, TDataSet& inDataSet, const QStringList& inOptions,
                               const TLoaderProgressingEvent& inOnLoaderProgress);
    virtual void GetConnectionInfomation(QStringList& List) = 0;
    virtual bool AsyncModeSupport() { return false; }
    virtual QString NativeDatasetName() { return QString(); }
    virtual bool CheckFetch(TDataSet& /*DataSet*/, const QString& /*DataName*/) { return true; }
    virtual QString GetViewDef(const QString& /*inSchemaName*/, const QString& /*inCatalogName*/,
                               const QString& /*inDBViewName*/) {
        return QString();
    }
    // The schema adapters of the back end (the importer calls SetTargetDataSet afterwards).
    virtual std::unique_ptr<TCustomTableSchemaData> CreateTableSchemaData(TDataSet& ARowset);
    virtual std::unique_ptr<TCustomColumnSchemaData> CreateColumnSchemaData(const QString& ATable,
                                                                            const QString& ACatalog,
                                                                            const QString& ASchema,
                                                                            TDataSet& ARowset);
    virtual std::unique_ptr<TCustomIndexSchemaData> CreateIndexSchemaData(const QString& ATable,
                                                                          const QString& ACatalog,
                                                                          const QString& ASchema,
                                                                          TDataSet& ARowset);
    // Breaks the driver call running on the connection, from any thread (the wait dialog's
    // cancel); the base has no connection of its own to break.
    virtual void BreakConnection() {}
    // A text as a string literal for SQL this connection's server will run: the server, in the
    // mode its session is in now, reads it back as exactly the text, and nothing in it can end
    // the literal. The base doubles embedded quotes (the SQL standard's only escape).
    virtual QString StringLiteral(const QString& inText);
    // A forward-only dataset over SQL, not opened; the caller frees it.
    virtual std::unique_ptr<TDataSet> MakeUniDirectDs(const QString& SQL) = 0;

    // ---- statements and transactions ----
    void Execute(QString& SQL, const TParamList& Params);
    void Execute(QString& SQL, int& RecordsAffected, const TParamList& Params);
    int ExecuteCommand();
    void StartTransaction();
    void Commit();
    void RollBack();
    void CheckStartAutoTransaction();
    void CheckCommitAutoTransaction();
    void CheckRollBackAutoTransaction();
    // Opening or refreshing a select: under atAlways a transaction starts when none is open, in
    // temporary mode too; it is never committed automatically.
    void CheckStartSelectTransaction();

    // ---- SQL log ----
    int GetLogNumber();
    void LogOutStart(int LogNumber, const TTimeStamp& StartTime, const QString& CommandText, bool AsyncMode,
                     const QString& Params);
    void LogOutEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick, quint64 EndTick,
                   bool AsyncMode);
    void LogOutOpenEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick, quint64 EndTick,
                       qint64 RecordCount, bool AsyncMode);
    void LogOutFetchStart(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick,
                          quint64 FetchStartTick, bool AsyncMode);
    void LogOutFetchEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick, quint64 FetchStartTick,
                        quint64 FetchEndTick, bool AsyncMode);
    void LogOutMessage(int LogNumber, const QString& Msg, bool AsyncMode);
    void LogOutMessage(const QString& Msg);
    void SqlMonitorAddMessage(const QString& Flag, const QString& Msg);
    static QString GetLogDir();
    const TSqlLogFile& LogFile() const { return FLogFile; }

    // ---- table list and names ----
    void MakeDBTableList();
    int GetTableIndex(const QString& inSchemaName, const QString& inCatalogName,
                      const QString& inDBTableName) const;
    QString GetDBTableName(int inDBTableIndex) const;
    QString GetDBTableNameWithSchemaCatalog(int inDBTableIndex, bool inWithSchema, bool inWithCatalog) const;
    bool IsPrimaryKey(const QString& inTableName, const QString& inColumnName);
    static TParamInfo* GetParamInfo(TParamList& inParamList, const QString& pParamName);
    QString ConvertDbNameJapanese(QString& inText, bool toJp);
    void SetIsolationLevelNode(const TXmlElement& inConnectionNode, const QString& inSettei);
    QString GetIsolationLevelNodeStr(const TXmlElement& inConnectionNode);
    // The same for a connection of inType without a module (the saved-connection editor).
    static void SetIsolationLevelNode(const TXmlElement& inConnectionNode, TConnectionType inType,
                                      const QString& inSettei);
    static QString GetIsolationLevelNodeStr(const TXmlElement& inConnectionNode, TConnectionType inType);
    // Remembers a parameter value in the common module's pick list of that name, at the top
    // unless it is the top entry already.
    void AddParamHistory(const QString& inName, const QString& inValue);
    // Reads the table definitions again and writes them into the schema tables; false when the
    // connection has no usable definitions.
    bool ApplyTableDefToSchema();
    bool RefreshTableDef();
    void RefreshSchemaFromDB();

    // The schema (tables, definitions, completion lists) after a connect: the schema tables are
    // emptied and filled by GetSchemaFromDB. The schema cache (read unless RefreshInfo or
    // inTemporaryMode) and the completion lists belong here, with the schema unit.
    bool ReadDBInfo(bool RefreshInfo, bool inTemporaryMode);
    // Writes the schema into a container (the module's own cache file when none is given).
    bool SaveSchema(TStreamBackup* inStreamBackup = nullptr);
    // The cache file of the bound connection (empty without one).
    QString GetSchemaFileName() const;
    // Whether the schema now in the tables may be written to a cache or a project: false from a
    // fetch that was stopped or failed until the next whole one (a connect or a refresh).
    bool SchemaCacheable() const { return FSchemaCacheable; }
    // Adds completion entries (HeadText is not used); see SchemaTables.h for the counting rule.
    void SetSyntComple(QStringList& List, QStringList& Display, int MaxCount, const QString& inTableName,
                       const QString& HeadText, bool TableOnly);

    // ---- properties ----
    const TTableInfoList& DBTableList() const { return FDBTableList; }
    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& v) { FUserID = v; }
    const QString& DataFileName() const { return FDataFileName; }
    void SetDataFileName(const QString& v) { FDataFileName = v; }
    const QString& CsvFolder() const { return FCsvFolder; }
    void SetCsvFolder(const QString& v) { FCsvFolder = v; }
    bool Connected() { return GetConnected(); }
    int TableNo() const { return FTableNo; }
    bool DoGetSchemaFromDB() const { return FDoGetSchemaFromDB; }
    void SetDoGetSchemaFromDB(bool v) { FDoGetSchemaFromDB = v; }
    TConnectionInfo* ConnectionInfo() const { return FConnectionInfo; }
    TDatModTableDef& TableDef() const { return *FTableDefMod; }
    bool SqlMonitorSupport() const { return FSqlMonitorSupport; }
    void SetSqlMonitorSupport(bool v) { FSqlMonitorSupport = v; }
    bool ForceCancelConnect() const { return FForceCancelConnect; }
    void SetForceCancelConnect(bool v) { FForceCancelConnect = v; }
    bool AutoTransactionStarted() const { return FAutoTransactionStarted; }
    const QString& TABLE_CATALOG_NAME() const { return FTableCatalogName; }
    const QString& TABLE_SCHEMA_NAME() const { return FTableSchemaName; }
    const QString& TABLE_NAME_NAME() const { return FTableNameName; }
    const QString& TABLE_TYPE_NAME() const { return FTableTypeName; }
    const QString& ORDINAL_POSITION_NAME() const { return FOrdinalPositionName; }
    int LogCount() const { return FLogCount; }
    void SetLogCount(int v) { FLogCount = v; }
    QStringList& SqlLog() { return FSqlLog; }
    QStringList& SqlMonitorLog() { return FSqlMonitor; }
    QStringList& AsistList() { return FAsistList; }
    QStringList& AsistDisplay() { return FAsistDisplay; }
    TDataTypeMap& DataTypeMap() { return FDataTypeMap; }
    QHash<QString, TFieldType>& ParamHistory() { return FParamHistory; }
    TDataSetParamEvent OnDataSetParam;
    bool SupportFileSave() const { return FSupportFileSave; }
    bool SupportStreamSave() const { return FSupportStreamSave; }
    bool SupportRecordCount() { return GetSupportRecordCount(); }
    QString LoadFileFilter() { return GetLoadFileFilter(); }
    QString LoadDefaultFileExt() { return GetLoadDefaultFileExt(); }
    const QString& QueryBuilderMetadata() const { return FQueryBuilderMetadata; }
    void SetQueryBuilderMetadata(const QString& v) { FQueryBuilderMetadata = v; }
    TStreamBackup* SavedSchema() const { return FSavedSchema; }
    void SetSavedSchema(TStreamBackup* v) { FSavedSchema = v; }
    bool LoadingData() const { return FLoadingData; }
    void SetLoadingData(bool v) { FLoadingData = v; }
    bool AsyncMode() { return GetAsyncMode(); }
    TAutoTransactionMode AutoTransactionMode() const;
    bool IsAutoTransaction() const { return AutoTransactionMode() != TAutoTransactionMode::atNone; }
    bool AutoCommit() const;
    bool CacheUpdateMode() const;
    bool BlankToNull() const;
    bool TrimFixedChar() const;
    int MaxRecordCount() const;
    bool RecordCountLimiter() const;
    bool AllColumnSchema() const;
    bool QueryRecCount() const { return FQueryRecCount; }
    void SetQueryRecCount(bool v) { FQueryRecCount = v; }
    bool TemporaryMode() const { return FTemporaryMode; }
    void SetTemporaryMode(bool v) { FTemporaryMode = v; }
    bool SupportScript() const { return FSupportScript; }
    bool SupportBulkInsert() const { return FSupportBulkInsert; }
    bool SupportViewDef() const { return FSupportViewDef; }
    bool HasTableComment() { return GetHasTableComment(); }
    TConnectionEvent OnAfterConnect;
    TConnectionEvent OnAfterDisconnect;
    TConnectionEvent OnAfterDestroy;
    TTransactionEvent OnTransaction;
    TLoaderGetDataEvent OnLoaderGetData;
    TLoaderProgressingEvent OnLoaderProgress;

    // The options as copied at the last connect or binding; safe from any thread.
    TConnectionOptions OptionsSnapshot() const;

    // The schema tables and the stop flag of a schema fetch.
    TMemTable& TableSchemaClt() { return *FTableSchemaClt; }
    TMemTable& FieldSchemaClt() { return *FFieldSchemaClt; }
    TMemTable& IndexSchemaClt() { return *FIndexSchemaClt; }
    // Opens an empty table from its field list when it is not open.
    static void EnsureSchemaTableOpen(TMemTable& table);
    bool StopGetSchemaFromDB() const;
    void SetStopGetSchemaFromDB(bool v);

    // Result-set modules listed by the back end; an entry disappears when its module is freed.
    void AddDsMod(QObject* module);
    int DsModCount() const;

protected:
    // Capabilities and column names: set by the back end's constructor.
    bool FSupportFileSave = false;
    bool FSupportStreamSave = false;
    bool FSupportScript = false;
    bool FSupportBulkInsert = false;
    bool FSupportViewDef = false;
    bool FSqlMonitorSupport = false;
    QString FTableCatalogName, FTableSchemaName, FTableNameName, FTableTypeName, FOrdinalPositionName;
    // The back end's schema rowset ("SchemaDs"). Not owned.
    TDataSet* FSchemaDs = nullptr;
    // The back end's schema rowset, found when the module is created (AfterConstruction).
    virtual TDataSet* FindSchemaDs() { return nullptr; }

    bool FsiTablesOK = false;
    // Set by the whole fetch around its column request, when its import puts the rows in order
    // itself: the back end may then answer them in any order and say which (ColumnRowsOrder).
    bool FColumnRowsInAnyOrder = false;
    // Lookups over the table and column lists for the loads of one table, kept between loads so
    // showing a table costs its own rows, not a pass over every table's; each is checked against
    // its list before use and rebuilt when the list changed. Null until the first load.
    std::shared_ptr<TTableRowIndex> FTableRowIndex;
    std::shared_ptr<TRowsByTableNo> FFieldRowIndex;
    int FColNo = 0, FIndexNo = 0, FTableNo = 0;

private:
    friend class TSchemaWork;
    void TakeOptionsSnapshot();
    void OpenLogFile();
    void AddFileRecord(const QString& time, const QString& title, const QString& description);
    TXMLConnectionType BoundNode() const;

    TTableInfoList FDBTableList;
    TStreamBackup* FSavedSchema = nullptr; // Not owned.
    bool FLoadingData = false;
    bool FForceCancelConnect = false;
    QString FQueryBuilderMetadata;
    bool FQueryRecCount = false;
    QString FUserID;
    QString FCsvFolder, FDataFileName;
    int FLogCount = 0;
    bool FDoGetSchemaFromDB = false;
    bool FStopGetSchemaFromDB = false;
    // Set by the fetch on the worker (read on the main thread once the wait has ended): the table
    // phase, and the column phase when it ran, went to their end without a stop or an error.
    bool FTablePhaseWhole = false, FFetchWhole = false;
    void DiscardPartialFetch();
    bool FSchemaCacheable = true;
    mutable std::mutex FBreakCriticalSection; // guards FStopGetSchemaFromDB only
    std::unique_ptr<TDatModTableDef> FTableDefMod;
    TConnectionInfo* FConnectionInfo = nullptr; // Not owned; the settings object keeps it.
    QStringList FSqlLog, FSqlMonitor, FAsistList, FAsistDisplay;
    TDataTypeMap FDataTypeMap;
    QHash<QString, TFieldType> FParamHistory;
    bool FTemporaryMode = false;
    bool FAutoTransactionStarted = false;
    QList<QPointer<QObject>> FDsModList; // Not owned; a freed module's entry reads null.
    std::unique_ptr<TMemTable> FTableSchemaClt, FFieldSchemaClt, FIndexSchemaClt;
    TSqlLogFile FLogFile;
    mutable std::mutex FOptionsLock; // guards FOptions
    TConnectionOptions FOptions;
    bool FConstructed = false;
    bool FDestroying = false;
};
