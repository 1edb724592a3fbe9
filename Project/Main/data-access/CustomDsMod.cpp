/*
 * Implements the shared part of a result module, with back ends filling in the access work through
 * virtual calls. An open, refresh or limit change first passes through ConfirmDropPendingChanges,
 * so unapplied edits are applied, discarded or kept before the result closes. Commands and scripts
 * go through ChooseAsyncRun, which picks the synchronous or asynchronous hook from the
 * connection's mode and transaction state. ApplyUpdates wraps the back end's posting in an
 * automatic transaction when none is open. FConnectionMod, FAsyncMode and the record-limit fields
 * are the state these paths share; AfterConstruction must run before use and BeforeDestruction
 * before freeing.
 */
#include "Project/Main/data-access/CustomDsMod.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/Ticks.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QDateTime>
#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// ---------------------------------------------------------------- parameter field types

const std::vector<TFieldType>& ParamFieldTypes() {
    using T = TFieldType;
    // Built once on the first call and shared afterwards, so callers may keep the returned
    // reference.
    static const std::vector<TFieldType> types{
        T::ftUnknown,   T::ftString,     T::ftSmallint, T::ftInteger,   T::ftWord,   T::ftBoolean,
        T::ftFloat,     T::ftCurrency,   T::ftBCD,      T::ftDate,      T::ftTime,   T::ftDateTime,
        T::ftFixedChar, T::ftWideString, T::ftLargeint, T::ftTimeStamp, T::ftFMTBcd, T::ftFixedWideChar,
        T::ftLongWord,  T::ftShortint,   T::ftExtended};
    return types;
}

bool IsParamFieldType(TFieldType type) {
    for (TFieldType t : ParamFieldTypes())
        if (t == type)
            return true;
    return false;
}

// ---------------------------------------------------------------- the dataset classes

TField* AddModifiedField(TDataSet& dataSet) {
    const QString name = QString::fromLatin1(MyDataSetModifiedFieldName);
    if (TField* f = dataSet.FindField(name))
        return f;
    TField* f = dataSet.AddCalculatedField(name, TFieldType::ftBoolean);
    f->SetVisible(false);
    f->SetHidden(true);
    f->SetReadOnly(true);
    // Computed from the row's update status, for any row, so a grid can read it without moving.
    f->SetOnCalcRow([](const TDataSet& ds, TRowId row) -> QVariant {
        return QVariant(ds.UpdateStatusOf(row) != TUpdateStatus::usUnmodified);
    });
    return f;
}

void ProtectUnwritableFields(TDataSet& dataSet, const std::vector<bool>& writable) {
    // With an empty list or one holding no true flag there is nothing to tell the columns apart
    // by, and locking them would make the whole result read-only.
    if (std::find(writable.begin(), writable.end(), true) == writable.end())
        return;
    for (TField* f : dataSet.Fields()) {
        // FieldNo is used as a zero-based index into writable. With writable = {true, false}, the
        // field numbered 1 becomes read-only, while a field numbered 2 lies past the end and keeps
        // its state. Calculated fields, the modified flag among them, are passed over because they
        // have no column to write.
        const int column = f->FieldNo();
        if (!f->Calculated() && column >= 0 && size_t(column) < writable.size() && !writable[size_t(column)])
            f->SetReadOnly(true);
    }
}

TMyClientDataSet::TMyClientDataSet() {
    AddModifiedField(*this);
}

void TMyClientDataSet::SetAutoModifiedFeild(bool v) {
    FAutoModifiedFeild = v;
    if (v)
        AddModifiedField(*this);
    else if (TField* f = FindField(QString::fromLatin1(MyDataSetModifiedFieldName)))
        // A calculated field cannot be taken back out; switched off it computes nothing visible.
        f->SetOnCalcRow([](const TDataSet&, TRowId) { return QVariant(false); });
}

void TMyClientDataSet::InternalOpen() {
    // The base open runs first because the loop below works on the field definitions it leaves
    // behind.
    TMemTable::InternalOpen();
    if (FUseUnicode) {
        // Oracle CLOB columns become wide memos before the fields are made.
        for (int i = 0; i < FieldDefs().Count(); ++i)
            if (FieldDefs()[i].DataType == TFieldType::ftOraClob)
                FieldDefs()[i].DataType = TFieldType::ftWideMemo;
    }
    // Nothing in the program sets it: it fires once the definitions of the new open are known.
    if (!FAutoModifiedFeild && OnAfterCreateFields)
        OnAfterCreateFields(*this);
}

TMyUniQuery::TMyUniQuery(TUniConnection* connection) : TUniQuery(connection) {
    AddModifiedField(DataSet());
    // A table made anew (a handed-over result leaves a fresh one) gets the field at its open.
    OnAfterCreateFields = [this](TUniQuery&, TMemTable& table) {
        // The handler is given whichever table was opened, so it compares addresses and adds the
        // field only to this query's current result table.
        if (FAutoModifiedFeild && &table == &DataSet())
            AddModifiedField(table);
    };
}

void TMyUniQuery::SetAutoModifiedFeild(bool v) {
    FAutoModifiedFeild = v;
    if (v)
        AddModifiedField(DataSet());
    else if (TField* f = DataSet().FindField(QString::fromLatin1(MyDataSetModifiedFieldName)))
        f->SetOnCalcRow([](const TDataSet&, TRowId) { return QVariant(false); });
}

// ---------------------------------------------------------------- life

TCustomDsMod::TCustomDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod)
    : QObject(AOwner), FConnectionMod(AConnectionMod), FConnectionModGuard(AConnectionMod) {
    // The order of these two definitions matters: AddSqlHistory appends its values by position,
    // time first and statement second.
    SqlHistoryCds.FieldDefs().Add(QStringLiteral("ExecTime"), TFieldType::ftDateTime).DisplayLabel =
        QStringLiteral("実行日時");
    SqlHistoryCds.FieldDefs().Add(QStringLiteral("SQL"), TFieldType::ftMemo);
    // The history is the program's own record: its rows never wait to be applied.
    SqlHistoryCds.SetLogChangesOnOpen(false);
    SqlHistoryCds.CreateDataSet();
}

TCustomDsMod::~TCustomDsMod() {
    ModuleSrc.SetDataSet(nullptr);
}

void TCustomDsMod::AfterConstruction() {
    // Hands the stored pointer back through the virtual setter, so a back end's override gets to
    // see it; called from the constructor, the override would not be reached. The limits are read
    // afterwards, from the same connection.
    SetConnectionMod(FConnectionMod);
    LoadConnectionLimits(FConnectionMod);
}

void TCustomDsMod::BeforeDestruction() {
    // A second call returns here. The flag is raised before any work starts, so a call that comes
    // back in while a run is being cancelled does nothing either.
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (AsyncExecuting())
        BreakAsyncExec(true);
    ClearScriptResult();
    FConnectionMod = nullptr;
}

// ---------------------------------------------------------------- simple slots

bool TCustomDsMod::IsSQLEmpty() {
    return GetSQL().trimmed().isEmpty();
}

bool TCustomDsMod::GetDataSetConnect() {
    TDataSet* ds = GetDataSource()->DataSet();
    return ds && ds->Active();
}

QString TCustomDsMod::GetFilter() {
    return FModuleDs ? FModuleDs->Filter() : QString();
}

bool TCustomDsMod::GetFiltered() {
    return FModuleDs && FModuleDs->Filtered();
}

int64_t TCustomDsMod::GetRecordCount() {
    return FModuleDs && FModuleDs->Active() ? FModuleDs->RecordCount() : 0;
}

void TCustomDsMod::LoadConnectionLimits(TCustomConnectionMod* Connection) {
    // Without a connection, or in temporary mode, the module runs unlimited: -1 stands for no
    // limit, and both the limiter and the record-count query are off.
    if (!Connection || Connection->TemporaryMode()) {
        FMaxRecordCount = -1;
        FRecordCountLimiter = false;
        FQueryRecCountEnable = false;
        return;
    }
    FMaxRecordCount = Connection->MaxRecordCount();
    FRecordCountLimiter = Connection->RecordCountLimiter();
    FQueryRecCountEnable = Connection->SupportRecordCount();
}

void TCustomDsMod::LoadCacheUpdateMode() {
    if (FConnectionMod)
        SetCacheUpdateMode(FConnectionMod->CacheUpdateMode());
}

void TCustomDsMod::PrepareDataSet(TDataSet* DataSet) {
    SetModuleConnection(DataSet);
    LoadCacheUpdateMode();
}

void TCustomDsMod::SetAsyncMode(bool Value) {
    // With no connection to ask, the wish is stored as it is. Once there is one, the mode is on
    // only if the connection supports it; asking for an unsupported mode leaves it off and shows
    // the warning.
    if (!FConnectionMod) {
        FAsyncMode = Value;
        return;
    }
    const bool supported = FConnectionMod->AsyncModeSupport();
    FAsyncMode = Value && supported;
    if (Value && !supported)
        MyMessageDlg(QStringLiteral("非同期接続はサポートしていません。"), TMsgDlgType::mtWarning,
                     TMsgDlgButtons{TMsgDlgBtn::mbOK});
}

bool TCustomDsMod::HasPendingChanges() {
    TDataSet* ds = GetDataSet();
    if (!ds || !ds->Active())
        return false;
    // A row merely put into edit state does not count until something in it was modified. Changes
    // already posted to the dataset but not applied are found by ChangeCount below.
    const TDataSetState s = ds->State();
    if ((s == TDataSetState::dsEdit || s == TDataSetState::dsInsert) && ds->Modified())
        return true;
    return ds->ChangeCount() > 0;
}

int64_t TCustomDsMod::FetchedCount() {
    TDataSet* ds = GetDataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

bool TCustomDsMod::ConfirmDropPendingChanges() {
    if (!HasPendingChanges())
        return true;
    const int answer = MyMessageDlg(QStringLiteral("未反映の変更があります。") + kCrLf + kCrLf +
                                        QStringLiteral("変更を保存してから閉じますか？") + kCrLf +
                                        QStringLiteral("（いいえ：変更を破棄して閉じます）"),
                                    TMsgDlgType::mtConfirmation, mbYesNoCancel);
    // A true from ApplyUpdates is not enough by itself: if rows are still pending afterwards, the
    // result also stays open.
    if (answer == mrYes)
        // A failed apply has said why; the edits stay where the user can correct them.
        return ApplyUpdates() && !HasPendingChanges();
    if (answer == mrNo) {
        CancelUpdates();
        return true;
    }
    // Cancel, like any answer other than Yes or No, keeps the result.
    return false;
}

void TCustomDsMod::CheckDropPendingChanges() {
    if (!ConfirmDropPendingChanges())
        Abort();
}

QString TCustomDsMod::ActiveRunName() {
    // The first match wins, so a select is reported ahead of a command, and a command ahead of a
    // script.
    if (AsyncSelectExecuting())
        return QStringLiteral("セレクト");
    if (AsyncCommandExecuting())
        return QStringLiteral("コマンド");
    if (AsyncScriptExecuting())
        return QStringLiteral("スクリプト");
    return QString();
}

void TCustomDsMod::ShowRunActive(const QString& inRunning) {
    MyMessageDlg(inRunning + QStringLiteral("を実行中です。") + kCrLf +
                     QStringLiteral("終わるのを待つか、キャンセルしてから実行してください。"),
                 TMsgDlgType::mtWarning, TMsgDlgButtons{TMsgDlgBtn::mbOK});
}

void TCustomDsMod::SetMaxRecordCount(int64_t Value) {
    FMaxRecordCount = Value;
    // The new limit applies to the next open; edits the user declines to drop stay where they are.
    if (ConfirmDropPendingChanges())
        DataSetClose();
}

void TCustomDsMod::SetRecordCountLimiter(bool Value) {
    // Switching the limiter off must also reset the mode, because FetchLimitOfOpen applies a limit
    // when either one asks for it. Left at cmr10, the next open would still stop at 10 rows; with
    // cmrAll it gets -1.
    FRecordCountLimiter = Value;
    if (!Value)
        FCurrentMaxRecordCount = TCurrentMaxRecordCount::cmrAll;
    if (ConfirmDropPendingChanges())
        DataSetClose();
}

int64_t TCustomDsMod::GetMaxRecordCount() {
    return FRecordCountLimiter ? FMaxRecordCount : -1;
}

void TCustomDsMod::SetDataSetConnect(bool Value) {
    if (Value) {
        // Attaches the module's dataset only when the source has none, so a dataset already
        // attached is not replaced.
        if (!ModuleSrc.DataSet())
            ModuleSrc.SetDataSet(FModuleDs);
    } else {
        ModuleSrc.SetDataSet(nullptr);
    }
}

void TCustomDsMod::SetSQL(const QString& Value) {
    // The base keeps no text, only the history row. A back end that overrides this holds the
    // statement itself and returns it from GetSQL.
    AddSqlHistory(Value);
}

void TCustomDsMod::SetFilter(const QString& Value) {
    if (FModuleDs)
        FModuleDs->SetFilter(Value);
}

void TCustomDsMod::SetFiltered(bool Value) {
    if (FModuleDs)
        FModuleDs->SetFiltered(Value);
}

void TCustomDsMod::SetScript(const QString& Value) {
    AddSqlHistory(Value);
}

void TCustomDsMod::SetConnectionMod(TCustomConnectionMod* Value) {
    FConnectionMod = Value;
    FConnectionModGuard = Value;
}

bool TCustomDsMod::QueryRecCount() const {
    return FConnectionMod && FConnectionMod->QueryRecCount();
}

bool TCustomDsMod::TemporaryMode() const {
    return FConnectionMod && FConnectionMod->TemporaryMode();
}

TTimeStamp TCustomDsMod::SQLTime() const {
    return TTimeStamp{0, SQLTimeMs()};
}

TTimeStamp TCustomDsMod::ResponseTime() const {
    return TTimeStamp{0, ResponseTimeMs()};
}

void TCustomDsMod::ResetMaxRecordCount() {
    if (FConnectionMod)
        SetMaxRecordCount(FConnectionMod->MaxRecordCount());
}

void TCustomDsMod::AddSqlHistory(const QString& SQL) {
    SqlHistoryCds.AppendRecord({QDateTime::currentDateTime(), SQL});
}

void TCustomDsMod::ClearScriptResult() {
    // Datasets are closed before their owners are freed; empty entries and results without a
    // dataset are skipped.
    for (auto& r : FScriptResult)
        if (r && r->DataSet)
            r->DataSet->Close();
    FScriptResult.clear();
}

TParamList TCustomDsMod::GetParamListByDs(const QString& SQL) {
    return GetParamListByDs(FModuleDs, SQL);
}

void TCustomDsMod::ParamValueToDataSet(const TParamList& List) {
    ParamValueToDataSet(FModuleDs, List);
}

bool TCustomDsMod::AskDataSetParam(TParamList& List) {
    // With no handler attached there is nobody to ask, and the run goes on with the list as it
    // stands.
    if (!OnDataSetParam)
        return true;
    bool cancel = false;
    OnDataSetParam(*this, List, cancel);
    return !cancel;
}

bool TCustomDsMod::AskRunInTransaction(const QString& Message) {
    return MyMessageDlg(Message, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
}

int64_t TCustomDsMod::FetchLimitOfOpen(bool& unchanged) {
    unchanged = false;
    // Examples: limiter off with cmrAll gives -1; cmr10 gives 10 whether the limiter is on or off;
    // limiter on with cmrAll gives FMaxRecordCount. The initial cmrNon takes the default branch,
    // which returns FMaxRecordCount and sets unchanged.
    if (FRecordCountLimiter || FCurrentMaxRecordCount != TCurrentMaxRecordCount::cmrAll) {
        switch (FCurrentMaxRecordCount) {
        case TCurrentMaxRecordCount::cmrAll:
            return FMaxRecordCount;
        case TCurrentMaxRecordCount::cmr10:
            return 10;
        case TCurrentMaxRecordCount::cmr100:
            return 100;
        default:
            unchanged = true;
            return FMaxRecordCount;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- open, close, refresh

void TCustomDsMod::OffConnect() {
    if (AsyncSelectExecuting())
        AsyncSelectExecuteCancel(false);
    if (AsyncCommandExecuting())
        AsyncCommandExecuteCancel(false);
}

void TCustomDsMod::DataSetClose() {
    // Rows of a select still arriving belong to the dataset being closed: the run ends first.
    if (FAsyncMode && AsyncSelectExecuting())
        AsyncSelectExecuteCancel(true);
    if (TDataSet* ds = GetDataSet())
        ds->Close();
}

void TCustomDsMod::DataSetOpen(std::function<void()>) {
    // A new result replaces the old one: its changes not yet applied go only when the user says
    // so (No ends the open silently, the old result stays).
    if (!ConfirmDropPendingChanges())
        Abort();
    FIsSelect = true;
    // The limits are read once and then kept, so a limit changed on this module survives later
    // opens. MarkConnectionLimitsUnloaded clears the flag and makes the next open read them again.
    if (!FLoadedPorp) {
        LoadConnectionLimits(FConnectionMod);
        FLoadedPorp = true;
    }
    if (FConnectionMod) {
        FConnectionMod->CheckStartSelectTransaction();
        SetAsyncMode(FConnectionMod->AsyncMode());
    }
}

void TCustomDsMod::DoRefresh() {
    if (TDataSet* ds = GetDataSet())
        ds->Open();
}

void TCustomDsMod::DataSetRefresh() {
    if (IsSQLEmpty())
        return;
    if (const QString running = ActiveRunName(); !running.isEmpty()) {
        ShowRunActive(running);
        return;
    }
    TDataSet* ds = GetDataSet();
    if (ds && ds->Active()) {
        ds->CheckBrowseMode();
        // Changes not yet applied would be lost with the old result: the user decides.
        if (!ConfirmDropPendingChanges())
            return;
    }
    FRefreshing = true;
    // Clears the flag on every way out of the function, including the rethrow at the end.
    struct TResetRefreshing {
        bool& Flag;
        ~TResetRefreshing() { Flag = false; }
    } reset{FRefreshing};
    try {
        const QString sql = GetSQL();
        DataSetClose();
        // Parameter values are collected before the statement text is replaced and written back
        // after it is set again, so the reopened query runs with the values it had.
        const TParamList params = GetParamListByDs(QString());
        FIsSelect = true;
        SetSQL(QString());
        SetSQL(sql);
        ParamValueToDataSet(params);
        if (FConnectionMod)
            FConnectionMod->CheckStartSelectTransaction();
        DoRefresh();
    } catch (const EAbort&) {
        // An abort ends the refresh silently. The opening flag is cleared here and in the handler
        // below, or the module would go on reporting an open in progress.
        FAsyncDataOpening = false;
    } catch (const std::exception& e) {
        FAsyncDataOpening = false;
        if (FConnectionMod) {
            TDataSet* d = GetDataSet();
            const QString msg = dynamic_cast<const Exception*>(&e)
                                    ? static_cast<const Exception&>(e).Message()
                                    : QString::fromLocal8Bit(e.what());
            FConnectionMod->LogOutMessage(d ? int(d->Tag()) : 0, msg, FAsyncMode);
        }
        throw;
    }
}

void TCustomDsMod::BreakAsyncExec(bool) {
    AsyncSelectExecuteCancel(true);
    AsyncCommandExecuteCancel(true);
}

// ---------------------------------------------------------------- commands and scripts

// The asynchronous mode of the connection decides, except that a run inside an open transaction
// asks: Yes keeps it inside (and synchronous, so it cannot be cancelled).
bool TCustomDsMod::ChooseAsyncRun() {
    // A synchronous-only module never asks the user, but it still records whether a transaction is
    // open.
    if (FSyncOnly) {
        FAsyncMode = false;
        FInTranzaction = FConnectionMod && FConnectionMod->InTransaction();
        return false;
    }
    if (FConnectionMod) {
        SetAsyncMode(FConnectionMod->AsyncMode());
        FInTranzaction = FConnectionMod->InTransaction();
    } else {
        FInTranzaction = false;
    }
    // The answer is inverted: Yes returns false, which selects the synchronous path inside the
    // transaction, and No returns true, which runs asynchronously.
    if (FAsyncMode && FInTranzaction)
        return !AskRunInTransaction(
            QStringLiteral("トランザクション中です。") + kCrLf + kCrLf +
            QStringLiteral("トランザクション内で実行しますか？") + kCrLf +
            QStringLiteral("この場合非同期で実行できないのでキャンセルができません。") + kCrLf);
    return FAsyncMode;
}

void TCustomDsMod::ExecuteImpl(QString& SQL, const TParamList& Params) {
    int64_t rows = -1;
    ExecuteImpl(SQL, rows, Params);
}

void TCustomDsMod::ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList&) {
    // Recorded before the run starts, so a statement that fails is in the history too.
    AddSqlHistory(SQL);
    const bool async = ChooseAsyncRun();
    // Only the synchronous path receives RowsAffected. After an asynchronous start it holds what
    // the caller put in, such as the -1 of the shorter overload.
    if (async)
        DoExecute_ASync();
    else
        DoExecute_Sync(RowsAffected);
}

void TCustomDsMod::ExecuteScriptImpl(const TScriptResultProc& inProc) {
    // A back end without a script runner would otherwise end the run without a word.
    if (FConnectionMod && !FConnectionMod->SupportScript())
        throw Exception(QStringLiteral("この接続ではスクリプトを実行できません。"));
    FScriptStopped = false;
    const bool async = ChooseAsyncRun();
    // The asynchronous path leaves before the automatic transaction is started; the start, commit
    // and rollback below cover only the synchronous run.
    if (async) {
        DoExecuteScript_ASync(inProc);
        return;
    }
    if (FConnectionMod)
        FConnectionMod->CheckStartAutoTransaction();
    // The commit sits inside the try, so a failing commit is rolled back like a failing statement.
    // The catch takes every exception, aborts included, and passes it on.
    try {
        DoExecuteScript_Sync(inProc);
        if (FConnectionMod)
            FConnectionMod->CheckCommitAutoTransaction();
    } catch (...) {
        if (FConnectionMod)
            FConnectionMod->CheckRollBackAutoTransaction();
        throw;
    }
}

// ---------------------------------------------------------------- updates

bool TCustomDsMod::ApplyUpdates() {
    FIsSelect = false;
    TCustomConnectionMod* conn = FConnectionMod;
    // A transaction is started here only when the connection uses automatic ones and none is open.
    // Inside an open transaction the second half runs instead, which neither commits nor rolls
    // back.
    if (conn && conn->AutoTransactionMode() != TAutoTransactionMode::atNone && !conn->InTransaction()) {
        conn->CheckStartAutoTransaction();
        try {
            DoApplyUpdates();
            // With AutoCommit off, the transaction stays open after a successful apply.
            if (conn->AutoCommit() && conn->InTransaction())
                conn->Commit();
            return true;
        } catch (const EAbort&) {
            // AutoTransactionStarted limits the rollback to a transaction that was begun
            // automatically.
            if (conn->InTransaction() && conn->AutoTransactionStarted())
                conn->RollBack();
            return false;
        } catch (const std::exception& e) {
            // The rollback comes before the message, so the transaction is not held open while the
            // user reads it.
            if (conn->AutoCommit() && conn->InTransaction() && conn->AutoTransactionStarted())
                conn->RollBack();
            if (TemporaryMode())
                throw;
            ShowExceptionMessage(e);
            return false;
        }
    }
    try {
        DoApplyUpdates();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        if (TemporaryMode())
            throw;
        ShowExceptionMessage(e);
        return false;
    }
}
