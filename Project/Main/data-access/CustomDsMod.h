#pragma once
// TCustomDsMod: the result-set module of one result page (or of a tool that runs statements). It
// owns the dataset a query's rows land in, decides the record limit of each fetch, starts the
// automatic transaction of a run, chooses between the synchronous and the asynchronous path, asks
// for parameter values, measures the SQL and response times, keeps the page's SQL history and
// forwards the dataset's open, close and fetch events to the page. The back ends supply the
// dataset and the access-layer work through the virtual operations below (slot order).
//
// Contract:
// - Two-phase life. The constructor binds the connection module (stored only), builds the owned
//   members (ModuleSrc, SqlHistoryCds opened empty) and the initial values; the factory then calls
//   AfterConstruction(), which runs the virtual part (SetConnectionMod of the back end, the
//   connection's limits). The owner calls BeforeDestruction() before freeing a module (running
//   asynchronous work is broken with force, script results closed and released).
// - Messages and questions go through the dialog service only.
// - Pending edits are never dropped silently: whatever closes a result that holds unapplied
//   changes (a new limit, a refresh, a new open, a command or a mode switch that closes it) asks
//   "未反映の変更があります..." first (ConfirmDropPendingChanges): Yes applies them and goes on only
//   when they reached the database, No discards them and goes on, Cancel keeps the result as it is
//   (the new limit then applies to the next open; an open, a command or a mode switch ends with
//   EAbort).
// - One run at a time: an open, a command or a script asked for while an asynchronous run of the
//   module is going on is refused with a message saying what runs (ShowRunActive) and changes
//   nothing (a command or a script ends with EAbort).
// - ApplyUpdates answers whether the changes reached the database (false after an error or an
//   abort; the error has been shown, or re-raised in temporary mode).
// - Record-limit prompt data: FetchedCount() (rows in the result) and MoreRowsExist() (the
//   server has rows the limit left out) let the page decide whether to ask for a larger limit.
// - Everything runs on the main thread; asynchronous back ends marshal their events to it.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TCustomDsMod;

// ---- the dataset classes of the program ----

// The hidden calculated Boolean field every result carries: true when the row has pending
// changes (modified, inserted or deleted but not yet applied). Grids hide it, copies skip it.
inline constexpr const char* MyDataSetModifiedFieldName = "MyDataSet_Modified";

// The field types a query parameter may be given (the parameter frame's choices).
bool IsParamFieldType(TFieldType type);
const std::vector<TFieldType>& ParamFieldTypes();

// Adds "MyDataSet_Modified" to a dataset when it has none (calculated, invisible, hidden,
// Boolean, computed for any row from its update status). Returns the field.
TField* AddModifiedField(TDataSet& dataSet);

// Makes the fields of the columns a posted change cannot write read-only (writable: one flag per
// field definition, as UniWritableColumns gives it), so the grid and the record view refuse the
// edit before it is typed instead of the apply dropping or refusing it. A result none of whose
// columns knows its table is left as it is: the apply says why it cannot post it.
void ProtectUnwritableFields(TDataSet& dataSet, const std::vector<bool>& writable);

// The client dataset of the program: a memory table that carries "MyDataSet_Modified" while
// AutoModifiedFeild is on (the default); with it off, OnAfterCreateFields fires at every open once
// the field definitions of the new rows are known. UseUnicode makes Oracle CLOB columns wide-memo fields.
class TMyClientDataSet : public TMemTable {
public:
    TMyClientDataSet();
    bool AutoModifiedFeild() const { return FAutoModifiedFeild; }
    void SetAutoModifiedFeild(bool v);
    bool UseUnicode() const { return FUseUnicode; }
    void SetUseUnicode(bool v) { FUseUnicode = v; }
    // Rows per fetch round a provider hands this table; -1: all.
    int64_t PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int64_t v) { FPacketRecords = v; }
    std::function<void(TDataSet&)> OnAfterCreateFields;

protected:
    void InternalOpen() override;

private:
    bool FAutoModifiedFeild = true;
    bool FUseUnicode = false;
    int64_t FPacketRecords = -1;
};

// The query of the program: its own result table (DataSet()) carries "MyDataSet_Modified" while
// AutoModifiedFeild is on (the default); the field survives every rebuild of the data fields.
class TMyUniQuery : public TUniQuery {
public:
    explicit TMyUniQuery(TUniConnection* connection = nullptr);
    bool AutoModifiedFeild() const { return FAutoModifiedFeild; }
    void SetAutoModifiedFeild(bool v);

private:
    bool FAutoModifiedFeild = true;
};

// ---- events ----
using TDsModtNotifyEvent = std::function<void(TCustomDsMod& Sender, TDataSet* DataSet)>;
using TFetchProgressEvent =
    std::function<void(TCustomDsMod& Sender, TDataSet* DataSet, int64_t Progress, int64_t MaxProgress)>;
// Asked before a run with the statement's parameters; setting Cancel ends the run silently.
using TDsModDataSetParamEvent =
    std::function<void(TCustomDsMod& Sender, TParamList& ParamList, bool& Cancel)>;
// What a script run hands back: one result per statement (each owns its dataset).
using TScriptResultList = std::vector<std::unique_ptr<TScriptResult>>;
using TScriptResultProc = std::function<void(TScriptResultList& Results)>;
// Before each statement of a script run, on the main thread: Done statements have run of Total.
using TScriptProgressEvent = std::function<void(TCustomDsMod& Sender, int Done, int Total)>;

class TCustomDsMod : public QObject, public IConnectionDsMod {
public:
    TCustomDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod);
    ~TCustomDsMod() override;
    TCustomDsMod(const TCustomDsMod&) = delete;
    TCustomDsMod& operator=(const TCustomDsMod&) = delete;

    // Two-phase life (see the contract). A back end that overrides them calls the base.
    virtual void AfterConstruction();
    virtual void BeforeDestruction();

    // ---- virtual operations, in slot order ----
    virtual bool IsSQLEmpty();
    virtual TDataSet* GetDataSet() { return FModuleDs; }
    virtual TDataSource* GetDataSource() { return &ModuleSrc; }
    virtual bool GetDataSetConnect();
    virtual QString GetSQL() = 0;
    virtual QString GetFilter();
    virtual bool GetFiltered();
    virtual QString GetSortFields() = 0;
    virtual bool GetConnectionConnected() = 0;
    virtual QString GetScript() { return QString(); }
    virtual int64_t GetRecordCount();
    virtual void SetModuleConnection(TDataSet* DataSet) = 0;
    virtual void LoadConnectionLimits(TCustomConnectionMod* Connection);
    virtual void LoadCacheUpdateMode();
    virtual void PrepareDataSet(TDataSet* DataSet);
    virtual void SetAsyncMode(bool Value);
    virtual void SetCacheUpdateMode(bool Value) { FCacheUpdateMode = Value; }
    virtual void SetMaxRecordCount(int64_t Value);
    virtual void SetRecordCountLimiter(bool Value);
    virtual bool GetIsAsyncMode() { return false; }
    virtual int64_t GetMaxRecordCount();
    virtual void SetDataSetConnect(bool Value);
    virtual void SetSQL(const QString& Value);
    virtual void SetFilter(const QString& Value);
    virtual void SetFiltered(bool Value);
    virtual void SetSortFields(const QString& Value) = 0;
    virtual void SetScript(const QString& Value);
    virtual void SetConnectionMod(TCustomConnectionMod* Value);
    virtual void DoApplyUpdates() = 0;
    virtual void ExecuteImpl(QString& SQL, const TParamList& Params);
    virtual void ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList& Params);
    virtual void ExecuteScriptImpl(const TScriptResultProc& inProc);
    virtual void DoExecute_Sync(int64_t& /*RowsAffected*/) {}
    virtual void DoExecute_ASync() {}
    virtual void DoExecuteScript_Sync(const TScriptResultProc& /*inProc*/) {}
    virtual void DoExecuteScript_ASync(const TScriptResultProc& /*inProc*/) {}
    virtual bool AsyncExecuting() = 0;
    virtual bool AsyncSelectExecuting() = 0;
    virtual bool AsyncCommandExecuting() = 0;
    virtual bool AsyncScriptExecuting() { return false; }
    virtual bool ApplyUpdatesEnabled() = 0;
    virtual bool DataSetExecuteEnabled() = 0;
    virtual void SortColumn(const TSortList& inNextSortList) = 0;
    virtual TParamList GetParamListByDs(const QString& SQL);
    virtual TParamList GetParamListByDs(TDataSet* DataSet, const QString& SQL) = 0;
    virtual TParamList GetParamListByCom(const QString& SQL) = 0;
    // Posts the pending changes; true when they reached the database (see the contract).
    virtual bool ApplyUpdates();
    virtual bool UpdateStatus() = 0;
    virtual QString GetLoadDefaultFileExt() = 0;
    virtual QString GetLoadFileFilter() = 0;
    virtual QString GetSaveDefaultFileExt() = 0;
    virtual QString GetSaveFileFilter() = 0;
    virtual int GetDsModType() { return 0; }
    virtual void OnConnect() = 0;
    virtual void OffConnect();
    virtual void DataSetClose();
    virtual void DataSetOpen(std::function<void()> inFinished = {});
    virtual void DataSetRefresh();
    virtual void DoRefresh();
    virtual void BreakAsyncExec(bool inForceTerminate);
    virtual void AsyncSelectExecuteCancel(bool inForceTerminate) = 0;
    virtual void AsyncCommandExecuteCancel(bool inForceTerminate) = 0;
    virtual void AsyncScriptExecuteCancel(bool /*inForceTerminate*/) {}
    virtual void LoadFromFile(const QString& FileName) = 0;
    virtual void SaveToFile(const QString& FileName) = 0;
    virtual void LoadFromStream(QIODevice& AStream, int ADsModType) = 0;
    virtual void SaveToStream(QIODevice& AStream) = 0;
    virtual void ParamValueToDataSet(const TParamList& List);
    virtual void ParamValueToDataSet(TDataSet* DataSet, const TParamList& List) = 0;
    virtual void ParamValueToCommand(const TParamList& List) = 0;
    virtual void CancelUpdates() = 0;
    virtual void RevertRecord() = 0;
    // Rows the server still has beyond what the limit fetched (record-limit prompt).
    virtual bool MoreRowsExist() { return false; }

    // IConnectionDsMod: the connection module's BreakExec reaches every listed module.
    void BreakAsyncExec() override { BreakAsyncExec(true); }
    void MarkConnectionLimitsUnloaded() override { FLoadedPorp = false; }

    // ---- operations ----
    void Execute(QString& SQL, const TParamList& Params) { ExecuteImpl(SQL, Params); }
    void Execute(QString& SQL, int64_t& RecordsAffected, const TParamList& Params) {
        ExecuteImpl(SQL, RecordsAffected, Params);
    }
    void ExecuteScript(const TScriptResultProc& inProc) { ExecuteScriptImpl(inProc); }
    // MaxRecordCount := the connection's MaxRecordCount (when there is a connection).
    void ResetMaxRecordCount();
    // A row (now, SQL) in SqlHistoryCds.
    void AddSqlHistory(const QString& SQL);
    // Closes and frees the script results of the last script run.
    void ClearScriptResult();
    // True when the dataset holds changes not yet applied (edits being made included).
    bool HasPendingChanges();
    // Rows held by the result now (the fetched count of the record-limit prompt).
    int64_t FetchedCount();
    // Asks before a close would drop pending changes (see the contract); true: the result may
    // close (the changes were applied or discarded, or there were none), false: keep it.
    bool ConfirmDropPendingChanges();
    // What an asynchronous run of the module is doing: "セレクト", "コマンド", "スクリプト", or
    // empty while none runs.
    QString ActiveRunName();
    // The refusal of a run asked for while inRunning runs.
    static void ShowRunActive(const QString& inRunning);

    // ---- properties ----
    bool Refreshing() const { return FRefreshing; }
    void SetRefreshing(bool v) { FRefreshing = v; }
    bool DataSetConnect() { return GetDataSetConnect(); }
    bool ConnectionConnected() { return GetConnectionConnected(); }
    bool AsyncMode() const { return FAsyncMode; }
    bool CacheUpdateMode() const { return FCacheUpdateMode; }
    int64_t MaxRecordCount() { return GetMaxRecordCount(); }
    bool QueryRecCountEnable() const { return FQueryRecCountEnable; }
    bool QueryRecCount() const;
    bool RecordCountLimiter() const { return FRecordCountLimiter; }
    bool IsAsyncMode() { return GetIsAsyncMode(); }
    // A tool's module that must know each run's outcome before it goes on (one statement per row)
    // runs synchronously whatever the connection's mode.
    bool SyncOnly() const { return FSyncOnly; }
    void SetSyncOnly(bool v) { FSyncOnly = v; }
    bool AsyncDataOpening() const { return FAsyncDataOpening; }
    void SetAsyncDataOpening(bool v) { FAsyncDataOpening = v; }
    bool IsSelect() const { return FIsSelect; }
    QString SQL() { return GetSQL(); }
    bool Filtered() { return GetFiltered(); }
    QString Filter() { return GetFilter(); }
    QString SortFields() { return GetSortFields(); }
    TDataSet* DataSet() { return GetDataSet(); }
    TDataSource* DataSource() { return GetDataSource(); }
    TCustomConnectionMod* ConnectionMod() const { return FConnectionMod; }
    QString Script() { return GetScript(); }
    TScriptResultList& ScriptResult() { return FScriptResult; }
    // The last script run ended at a failed statement because the user chose to stop there (the
    // error has been raised or shown); its results are then no run's outcome.
    bool ScriptStopped() const { return FScriptStopped; }
    // The time part is the SQL time / response time in milliseconds (date part 0).
    TTimeStamp SQLTime() const;
    TTimeStamp ResponseTime() const;
    qint64 SQLTimeMs() const { return qint64(FSqlEndTickCount) - qint64(FSqlStartTickCount); }
    qint64 ResponseTimeMs() const { return qint64(FFetchStartTickCount) - qint64(FSqlStartTickCount); }
    int64_t RecordCount() { return GetRecordCount(); }
    bool LoadedPorp() const { return FLoadedPorp; }
    void SetLoadedPorp(bool v) { FLoadedPorp = v; }
    bool Loading() const { return FLoading; }
    TCurrentMaxRecordCount CurrentMaxRecordCount() const { return FCurrentMaxRecordCount; }
    void SetCurrentMaxRecordCount(TCurrentMaxRecordCount v) { FCurrentMaxRecordCount = v; }
    bool InTranzaction() const { return FInTranzaction; }
    const TTimeStamp& SqlStartTime() const { return FSqlStartTime; }

    TDsModtNotifyEvent OnAfterClose, OnAfterOpen, OnBeforeClose, OnBeforeOpen, OnFetchComplete;
    TFetchProgressEvent OnFetchProgress;
    TScriptProgressEvent OnScriptProgress;
    TDsModDataSetParamEvent OnDataSetParam;

    // ---- owned components ----
    TDataSource ModuleSrc;
    // ExecTime (date-time, "実行日時") and SQL (memo), opened empty at creation.
    TMemTable SqlHistoryCds;

protected:
    // The fetch limit of the next open (see the record-limit rule): -1 for no limit, or the
    // limit; `unchanged` is set when the mode leaves the limit as it was.
    int64_t FetchLimitOfOpen(bool& unchanged);
    // The close of a result with pending changes asks first; Cancel ends the caller with EAbort.
    void CheckDropPendingChanges();
    // Asks OnDataSetParam with the list; true when the run may go on (cancel: false).
    bool AskDataSetParam(TParamList& List);
    // The automatic-transaction question of an asynchronous run inside a transaction; true: run
    // synchronously inside it.
    bool AskRunInTransaction(const QString& Message);
    bool ChooseAsyncRun();
    bool TemporaryMode() const;
    void SetLoading(bool v) { FLoading = v; }

    TCustomConnectionMod* FConnectionMod = nullptr; // Not owned; cleared when it is destroyed.
    QPointer<QObject> FConnectionModGuard;
    TTimeStamp FSqlStartTime;
    quint64 FSqlStartTickCount = 0, FFetchStartTickCount = 0, FSqlEndTickCount = 0;
    bool FRefreshing = false;
    bool FAsyncDataOpening = false;
    bool FIsSelect = true;
    bool FAsyncMode = false;
    bool FCacheUpdateMode = true;
    int64_t FMaxRecordCount = 100000;
    bool FQueryRecCountEnable = false;
    bool FRecordCountLimiter = true;
    TDataSet* FModuleDs = nullptr; // Not owned; one of the back end's datasets.
    TScriptResultList FScriptResult;
    bool FScriptStopped = false;
    bool FLoadedPorp = false;
    bool FInTranzaction = false;
    TCurrentMaxRecordCount FCurrentMaxRecordCount = TCurrentMaxRecordCount::cmrNon;
    bool FLoading = false;
    bool FDestroyed = false;
    bool FSyncOnly = false;
};
