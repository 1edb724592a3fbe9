#pragma once
// TUnidacCleintDsMod: the result-set module of a UniDAC connection. A select's rows are held
// either by a client dataset fed through a provider from a query (the normal, record-limited
// mode) or by a query that keeps every row itself (the native, unlimited mode). Commands and
// scripts run on the page's connection or, asynchronously, through the module's TUnidacThread on a
// second session. Results are saved and loaded as files and streams.
//
// Contract:
// - Made by TUnidacConnectionMod::MakeDatsetMod (owned by the page, listed in the connection
//   module's module list); the factory calls AfterConstruction(), the owner BeforeDestruction().
// - The module's dataset is ModuleDsCds (normal selects, loaded ".cds" files: kind 21),
//   NativeDsQry's table (native selects) or NativeLoadDsQry (loaded native files): kind 22.
// - Posting: the client dataset through ModulePrv (every statement affects exactly one row or the
//   whole apply is undone and the change log stays), by all columns when the saved connection
//   says WhereAll, by the key columns otherwise; the native table through UniApplyUpdates. The
//   values are bound typed by the columns of the result shown, whichever open read it (sync or
//   async, client or native); a loaded result file binds by its fields' own types.
// - Commands report the driver's real count of changed rows; a statement that changes none
//   reports 0 (never -1).
// - The server-side record count is asked only for a plain SELECT (the query decides); any other
//   statement runs once.
// - Record-limit prompt data: FetchedCount() and MoreRowsExist() (the cursor still had rows when
//   the limit stopped the fetch, or the server's count is above the rows fetched).
// - Result files: ".xml" (any case) saves the client dataset as our XML, any other name as our
//   binary packet; "MyCommandText" carries the SQL. Native results are saved as XML.
// - Every member runs on the main thread.
#include "Platform/Uni/UniProvider.h"
#include "Platform/Uni/UniScript.h"
#include "Project/Main/data-access/CustomDsMod.h"

#include <QElapsedTimer>
#include <memory>

class TUnidacConnectionMod;
class TUnidacThread;

class TUnidacCleintDsMod : public TCustomDsMod {
public:
    TUnidacCleintDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod);
    ~TUnidacCleintDsMod() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- overridden slots, in slot order ----
    QString GetSQL() override { return FSql; }
    QString GetSortFields() override;
    bool GetConnectionConnected() override;
    QString GetScript() override { return ModuleScp.SQL(); }
    int64_t GetRecordCount() override;
    void SetModuleConnection(TDataSet* DataSet) override;
    void SetAsyncMode(bool Value) override;
    void SetCacheUpdateMode(bool Value) override { TCustomDsMod::SetCacheUpdateMode(Value); }
    bool GetIsAsyncMode() override;
    void SetSQL(const QString& Value) override;
    void SetSortFields(const QString& Value) override;
    void SetScript(const QString& Value) override;
    void SetConnectionMod(TCustomConnectionMod* Value) override;
    void DoApplyUpdates() override;
    void ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList& Params) override;
    using TCustomDsMod::ExecuteImpl;
    void ExecuteScriptImpl(const TScriptResultProc& inProc) override;
    void DoExecute_Sync(int64_t& RowsAffected) override;
    void DoExecute_ASync() override;
    void DoExecuteScript_Sync(const TScriptResultProc& inProc) override;
    void DoExecuteScript_ASync(const TScriptResultProc& inProc) override;
    bool AsyncExecuting() override;
    bool AsyncSelectExecuting() override;
    bool AsyncCommandExecuting() override;
    bool AsyncScriptExecuting() override;
    bool ApplyUpdatesEnabled() override;
    bool DataSetExecuteEnabled() override;
    void SortColumn(const TSortList& inNextSortList) override;
    using TCustomDsMod::GetParamListByDs;
    TParamList GetParamListByDs(TDataSet* DataSet, const QString& SQL) override;
    TParamList GetParamListByCom(const QString& SQL) override;
    bool UpdateStatus() override;
    QString GetLoadDefaultFileExt() override { return QStringLiteral(".cds"); }
    QString GetLoadFileFilter() override;
    QString GetSaveDefaultFileExt() override;
    QString GetSaveFileFilter() override;
    int GetDsModType() override;
    void OnConnect() override;
    void OffConnect() override;
    void DataSetOpen(std::function<void()> inFinished = {}) override;
    void DataSetRefresh() override { TCustomDsMod::DataSetRefresh(); }
    void DoRefresh() override;
    void AsyncSelectExecuteCancel(bool inForceTerminate) override;
    void AsyncCommandExecuteCancel(bool inForceTerminate) override;
    void AsyncScriptExecuteCancel(bool inForceTerminate) override;
    void LoadFromFile(const QString& FileName) override;
    void SaveToFile(const QString& FileName) override;
    void LoadFromStream(QIODevice& AStream, int ADsModType) override;
    void SaveToStream(QIODevice& AStream) override;
    using TCustomDsMod::ParamValueToDataSet;
    void ParamValueToDataSet(TDataSet* DataSet, const TParamList& List) override;
    void ParamValueToCommand(const TParamList& List) override;
    void CancelUpdates() override;
    void RevertRecord() override;
    bool MoreRowsExist() override;

    TUnidacThread& UnidacThread() { return *FUnidacThread; }
    const TSortList& OldSortList() const { return FOldSortList; }

    // ---- owned components ----
    TMyUniQuery ModuleDsQry;
    TUniProvider ModulePrv{&ModuleDsQry};
    TMyClientDataSet ModuleDsCds;
    TMyUniQuery NativeDsQry;
    TMemTable NativeLoadDsQry;
    TUniQuery ModuleQry;
    TUniScript ModuleScp;

private:
    TUnidacConnectionMod* UniConnectionMod() const;
    void SetupDataSets();
    void HookClient(bool on);
    void HookNative(bool on);
    void HookClientOpen();
    void HookLoadedClose(TDataSet& ds);
    void PrepareClientDataSetOpen();
    void PrepareNativeOpen();
    void DataSetOpen_Sync(const std::function<void()>& inFinished, bool native);
    void DataSetOpen_ASync(const std::function<void()>& inFinished);
    void SetClientUseUnicode();
    bool IsNativeDs() const;
    bool IsClientDs() const;

    void ModuleDsQryBeforeOpen(TUniQuery& DataSet);
    void LogOpenStart(TUniQuery& DataSet);
    // The cursor answered: the rows start to arrive (fetch start).
    void ModuleDsQryAfterOpen();
    // The client dataset holds its packet: the result is open (Query: the query that ran it).
    void ModuleDsCdsAfterOpen(TUniQuery& Query);
    void NativeDsQryAfterOpen(TUniQuery& DataSet);
    void ModuleDsBeforeClose(TDataSet& DataSet);
    void ModuleDsAfterClose(TDataSet& DataSet);
    void ModuleDsAfterPost(TDataSet& DataSet);
    void ModuleScpBeforeExecute(const TUniScriptStatement& Statement, TUniQuery*& ResultQuery);
    void ModuleScpError(const TUniScriptStatement& Statement, const EUniError& E, TErrorAction& Action);
    // Hands the rows of the statement that just ran to its script result.
    void FinishScriptStatement();
    void WaitCursor(bool on);
    // Tells OnFetchProgress the rows an asynchronous select has in its table now.
    void ReportFetchProgress();

    TUniConnection* FMainConnection = nullptr; // Not owned: the connection module's MainConnection.
    TSortList FOldSortList;
    QString FOldSortFeild;
    int64_t FQueryedRecCount = 0;
    std::unique_ptr<TUnidacThread> FUnidacThread;
    QString FSql;
    int FLogNumber = 0;
    // Whether the rows of the last client open stopped at the limit with more on the server.
    bool FMoreRowsKnown = false;
    bool FMoreRows = false;
    int64_t FLastFetchLimit = -1;
    // The current open is a refresh (kept until its rows are in, also when that is later).
    bool FOpenIsRefresh = false;
    // The current open reached its open step (the packet is in the client dataset).
    bool FPacketOpened = false;
    // A cancel was asked for while the current asynchronous select was fetching.
    bool FSelectBreakRequested = false;
    // The count of an asynchronous select last told to OnFetchProgress, and when.
    QElapsedTimer FProgressClock;
    int64_t FProgressReported = -1;
    // The query running the current script statement on this thread (its rows go to the result).
    std::unique_ptr<TUniQuery> FScriptQuery;
    TScriptResult* FScriptCurrent = nullptr; // Not owned: the last entry of FScriptResult.
    // The columns the native result's rows were read with, for typed binds of its posts.
    TUniResultColumns FNativeResult;
};
