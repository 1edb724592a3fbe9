#pragma once
// TAdoDsMod: the result-set module of an ADO connection (saved "ADO" connections and file
// connections). Selects run in ModuleDs with cached (batch) or immediate updates, commands in
// ModuleQry; every statement is logged; results sort in memory and are saved and loaded as files
// and streams.
//
// Contract:
// - Made by TAdoConnectionMod::MakeDatsetMod, owned by the connection module (not listed in its
//   module list); the factory calls AfterConstruction(), the user BeforeDestruction().
// - The ADO connection reports no asynchronous support: every run is synchronous, the Async...
//   answers are false and the continuation of DataSetOpen runs once the rows are there.
// - Posting follows the ADO layer's batch apply (TCustomADODataSet::UpdateBatch): every change
//   must touch exactly one row, else nothing of the apply is kept and the change log stays. With
//   CacheUpdateMode off each posted or deleted row is applied at once; a failed one stays marked
//   in the result, with the error shown.
// - Commands report the driver's count of changed rows; a statement that changes none reports 0.
// - Record-limit prompt data: FetchedCount() and MoreRowsExist() (the limit stopped the fetch
//   while the statement still had rows), as for every back end.
// - Result files are our own packets of the dataset layer, with their change logs: ".XML" (any
//   case) our XML, any other name our binary packet (the "ADTG" choice of the file dialogs).
//   Streams go through a temporary file of QTemporaryFile, gone afterwards in every case.
// - Everything runs on the main thread.
#include "Platform/Ado/AdoDataSet.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/SyncFetchPause.h"

#include <functional>

class TAdoConnectionMod;

// The query of the program's ADO results: it carries "MyDataSet_Modified" while
// AutoModifiedFeild is on (the default).
class TMyADOQuery : public TADOQuery {
public:
    explicit TMyADOQuery(TADOConnection* connection = nullptr);
    bool AutoModifiedFeild() const { return FAutoModifiedFeild; }
    void SetAutoModifiedFeild(bool v);

private:
    bool FAutoModifiedFeild = true;
};

class TAdoDsMod : public TCustomDsMod {
public:
    TAdoDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod);
    ~TAdoDsMod() override;

    // ---- overridden slots, in slot order ----
    QString GetSQL() override { return ModuleDs.SQL(); }
    QString GetSortFields() override { return ModuleDs.IndexFieldNames(); }
    bool GetConnectionConnected() override;
    void SetModuleConnection(TDataSet* DataSet) override;
    void SetCacheUpdateMode(bool Value) override;
    bool GetIsAsyncMode() override { return false; }
    void SetSQL(const QString& Value) override;
    void SetSortFields(const QString& Value) override;
    void SetConnectionMod(TCustomConnectionMod* Value) override;
    void DoApplyUpdates() override;
    void ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList& Params) override;
    using TCustomDsMod::ExecuteImpl;
    void DoExecute_Sync(int64_t& RowsAffected) override;
    bool AsyncExecuting() override { return false; }
    bool AsyncSelectExecuting() override { return false; }
    bool AsyncCommandExecuting() override { return false; }
    bool ApplyUpdatesEnabled() override;
    bool DataSetExecuteEnabled() override;
    void SortColumn(const TSortList& inNextSortList) override;
    using TCustomDsMod::GetParamListByDs;
    TParamList GetParamListByDs(TDataSet* DataSet, const QString& SQL) override;
    TParamList GetParamListByCom(const QString& SQL) override;
    bool UpdateStatus() override;
    QString GetLoadDefaultFileExt() override { return QStringLiteral(".ADT"); }
    QString GetLoadFileFilter() override;
    QString GetSaveDefaultFileExt() override { return QStringLiteral(".ADT"); }
    QString GetSaveFileFilter() override { return GetLoadFileFilter(); }
    int GetDsModType() override { return 1; }
    void OnConnect() override;
    void OffConnect() override;
    void DataSetOpen(std::function<void()> inFinished = {}) override;
    void DataSetRefresh() override;
    void AsyncSelectExecuteCancel(bool inForceTerminate) override;
    void AsyncCommandExecuteCancel(bool inForceTerminate) override;
    void LoadFromFile(const QString& FileName) override;
    void SaveToFile(const QString& FileName) override;
    void LoadFromStream(QIODevice& AStream, int ADsModType) override;
    void SaveToStream(QIODevice& AStream) override;
    using TCustomDsMod::ParamValueToDataSet;
    void ParamValueToDataSet(TDataSet* DataSet, const TParamList& List) override;
    void ParamValueToCommand(const TParamList& List) override;
    void CancelUpdates() override;
    void RevertRecord() override;
    // The limit stopped the last open with rows left (record-limit prompt).
    bool MoreRowsExist() override;

    // The sort text a sort list stands for ("A  ASC,C DESC"; entries without direction left out).
    static QString SortText(const TSortList& inSortList);

    // ---- owned components ----
    TADOQuery ModuleQry;
    TMyADOQuery ModuleDs;

private:
    TAdoConnectionMod* AdoConnectionMod() const;
    void BindModuleDs();
    void ModuleDsBeforeOpen(TDataSet& DataSet);
    void ModuleDsAfterOpen(TDataSet& DataSet);
    void ModuleDsBeforeClose(TDataSet& DataSet);
    void ModuleDsAfterClose(TDataSet& DataSet);
    void ModuleDsAfterPost(TDataSet& DataSet);
    // The start entry of a statement run on dataSet: a new statement number in its tag.
    void LogStart(TCustomADODataSet& DataSet);
    // Opens the result from a packet file; KeepName: the file is the result's source.
    void LoadFile(const QString& FileName, bool KeepName);

    TADOConnection* FMainConnection = nullptr; // Not owned: the connection module's MainConnection.
    QString FOldSortFeild;
    bool FASyncModuleDs = false;
    bool FFetchStarted = false;
    TSyncFetchPause FFetchPause; // paces the progress of an open's fetch
    std::function<void()> FFinished;
    QString FExecSql;       // the statement ExecuteImpl hands to DoExecute_Sync
    bool FFileOpen = false; // the dataset is opening from a file
};
