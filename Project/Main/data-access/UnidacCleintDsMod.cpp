/*
 * Runs selects, commands and scripts over one database connection and exposes the result of a
 * select, or of a loaded file, through FModuleDs. That pointer names the client dataset, the
 * native query's table or the loaded native table, and much of the code branches on which it is.
 * An open first prepares SQL, parameters and row limit, then either blocks in the synchronous path
 * or hands the query to FUnidacThread and finishes in its end callback. Event hooks tie datasets
 * and queries to logging, sorting, progress and applying of edits, so they are swapped whenever
 * the kind of result changes.
 */
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/Ticks.h"
#include "Platform/Uni/UniDataSet.h"
#include "Project/Main/data-access/SyncFetchPause.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacThread.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Key under which the saves put the SQL text into a client packet and the loads look for it. With
// another key, files already saved would come back without their SQL.
const QString kMyCommandText = QStringLiteral("MyCommandText");
// GetDsModType hands out these two numbers and LoadFromStream takes one back to choose the
// dataset. There, a number other than kClientDsModType is read as native.
constexpr int kClientDsModType = 21;
constexpr int kNativeDsModType = 22;

// The platform's own exceptions carry their text as it is. Other standard exceptions offer bytes,
// which are decoded with the local 8-bit encoding so that Japanese messages stay legible.
QString ErrorText(const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// Takes the extension without its dot. Just the part after the last dot counts and case does not:
// "result.old.CDS" matches "cds".
bool HasExtension(const QString& fileName, const char* ext) {
    return QFileInfo(fileName).suffix().compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

// A synchronous fetch reports its count and lets the window be painted a few times a second
// (TSyncFetchPause) for as long as the query's progress event is its own.
class TSyncFetchProgress {
public:
    // Keeps the handler the query had and puts its own in place until the end of the scope. The
    // query is held by reference and has to outlive this object.
    TSyncFetchProgress(TUniQuery& query, std::function<void(int64_t fetched)> report)
        : FQuery(query), FOld(query.OnFetchProgress) {
        query.OnFetchProgress = [this, report = std::move(report)](TUniQuery&, int64_t fetched) {
            FPause.Step([&] {
                if (report)
                    report(fetched);
            });
        };
    }
    // Runs when the open throws as well, so the query is not left calling a handler whose object
    // is gone.
    ~TSyncFetchProgress() { FQuery.OnFetchProgress = FOld; }
    // The installed handler holds this object's address. A copy would not be the one the query
    // calls, yet its destructor would restore the old handler too early.
    TSyncFetchProgress(const TSyncFetchProgress&) = delete;
    TSyncFetchProgress& operator=(const TSyncFetchProgress&) = delete;

private:
    TUniQuery& FQuery;
    std::function<void(TUniQuery&, int64_t)> FOld;
    TSyncFetchPause FPause;
};

} // namespace

// ---------------------------------------------------------------- life

TUnidacCleintDsMod::TUnidacCleintDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod)
    : TCustomDsMod(AOwner, AConnectionMod) {
    ModuleDsQry.SetAutoModifiedFeild(false);
    NativeDsQry.SetTrimFixedChar(false);
    FUnidacThread = std::make_unique<TUnidacThread>(this);
    // The last argument is a reference: the handler puts a fresh query there, and the statement's
    // rows land in an object this module owns.
    ModuleScp.BeforeExecute = [this](TUniScript&, const TUniScriptStatement& st, TUniQuery*& q) {
        ModuleScpBeforeExecute(st, q);
    };
    ModuleScp.AfterExecute = [this](TUniScript&, const TUniScriptStatement&, int64_t) {
        FinishScriptStatement();
    };
    // The handler's answer goes back through action and decides whether the script stops or
    // carries on.
    ModuleScp.OnError = [this](TUniScript&, const TUniScriptStatement& st, const EUniError& e,
                               TErrorAction& action) { ModuleScpError(st, e, action); };
    // The client dataset is the current result from the start, so the methods that ask which kind
    // is active have an answer before the first open.
    FModuleDs = &ModuleDsCds;
    // The rows of an asynchronous select may be shown while they arrive; until the last is in
    // they stay as the server sent them, whatever path a change would come by.
    const auto refuseWhileFetching = [this](TDataSet&) {
        if (AsyncSelectExecuting())
            throw Exception(QStringLiteral("セレクトを実行中です。") + kCrLf +
                            QStringLiteral("終わるのを待つか、キャンセルしてから実行してください。"));
    };
    // HookClient leaves these three events alone, so the refusal stays in force whichever hooks
    // are on. The other datasets need none, since the asynchronous open fills just this one.
    ModuleDsCds.BeforeEdit = refuseWhileFetching;
    ModuleDsCds.BeforeInsert = refuseWhileFetching;
    ModuleDsCds.BeforeDelete = refuseWhileFetching;
}

TUnidacCleintDsMod::~TUnidacCleintDsMod() {
    // Freed by its owner without BeforeDestruction: the same care, without any callback. The
    // thread goes first: a run still active is broken and let go before the components it was
    // handed disappear.
    FDestroyed = true;
    FUnidacThread.reset();
    // The source lets go while the datasets still exist; they are destroyed after this body has
    // run.
    ModuleSrc.SetDataSet(nullptr);
    // The hooks capture this module. Cleared here, they cannot call into it when the datasets are
    // closed by their own destruction.
    HookClient(false);
    HookNative(false);
}

void TUnidacCleintDsMod::AfterConstruction() {
    TCustomDsMod::AfterConstruction();
}

// The thread goes before the script query, which a run might still be using. From here on
// FUnidacThread is null, which is why OffConnect and the run queries test it first.
void TUnidacCleintDsMod::BeforeDestruction() {
    TCustomDsMod::BeforeDestruction();
    FUnidacThread.reset();
    FScriptQuery.reset();
}

// Gives null when there is no connection module or it is of another kind. Callers use this as the
// test for whether provider options can be read at all.
TUnidacConnectionMod* TUnidacCleintDsMod::UniConnectionMod() const {
    return dynamic_cast<TUnidacConnectionMod*>(FConnectionMod);
}

void TUnidacCleintDsMod::SetConnectionMod(TCustomConnectionMod* Value) {
    // The base call comes first because UniConnectionMod looks at FConnectionMod, which has to
    // name the new module by then.
    TCustomDsMod::SetConnectionMod(Value);
    TUnidacConnectionMod* uni = UniConnectionMod();
    if (uni) {
        // Points into the connection module and owns nothing, so it must be replaced when that
        // module is. The other branch sets it to null for that reason.
        FMainConnection = &uni->MainConnection;
        ModuleDsQry.SetConnection(FMainConnection);
        ModuleQry.SetConnection(FMainConnection);
        ModuleScp.SetConnection(FMainConnection);
        NativeDsQry.SetConnection(FMainConnection);
        SetupDataSets();
    } else {
        FMainConnection = nullptr;
        ModuleDsQry.SetConnection(nullptr);
        ModuleQry.SetConnection(nullptr);
        ModuleScp.SetConnection(nullptr);
        NativeDsQry.SetConnection(nullptr);
    }
}

// Needs a Unidac connection module: uni is used without a test, and SetConnectionMod calls this
// just in the branch where it has one. The datasets are closed before their options change.
void TUnidacCleintDsMod::SetupDataSets() {
    ModuleDsCds.Close();
    NativeDsQry.Close();
    NativeLoadDsQry.Close();
    TUnidacConnectionMod* uni = UniConnectionMod();
    QStringList options;
    try {
        uni->SetSpecificOptions(TSpecificOptionType::soDataSet, options);
    } catch (const std::exception& e) {
        // A failure to read the options is shown and setup goes on with whatever the list holds by
        // then.
        ShowExceptionMessage(e);
    }
    ModuleDsQry.SetAutoModifiedFeild(false);
    uni->SetDataSetOptions(ModuleDsQry);
    ModuleDsQry.SetSpecificOptions(options);
    ModuleDsCds.SetAutoModifiedFeild(true);
    // Without connection information or a node for it, updates find their row by key alone. The
    // mode is kept in ModulePrv, but native results use it as well: DoApplyUpdates reads it from
    // there.
    bool whereAll = false;
    if (uni->ConnectionInfo() && !uni->ConnectionInfo()->ConnetionNode().IsNull())
        whereAll = TUnidacConnectionMod::GetWhereAll(uni->ConnectionInfo()->ConnetionNode());
    ModulePrv.SetUpdateMode(whereAll ? TUniUpdateMode::upWhereAll : TUniUpdateMode::upWhereKeyOnly);
    NativeDsQry.SetAutoModifiedFeild(true);
    NativeDsQry.SetQueryRecCount(false);
    NativeDsQry.SetSpecificOptions(options);
    // No result is open now, so the hooks come off. The next open or load puts on those that fit
    // its kind.
    HookClient(false);
    HookNative(false);
    FModuleDs = &ModuleDsCds;
}

void TUnidacCleintDsMod::SetModuleConnection(TDataSet*) {
    // A native result, fetched or loaded, goes with the closes below: its pending changes first.
    if (FModuleDs && FModuleDs != &ModuleDsCds)
        CheckDropPendingChanges();
    // The queries are closed before they are given their connection again. ModuleDsCds is not
    // among them, so a client result stays open.
    ModuleDsQry.Close();
    NativeDsQry.Close();
    NativeLoadDsQry.Close();
    ModuleDsQry.SetConnection(FMainConnection);
    NativeDsQry.SetConnection(FMainConnection);
}

// Counterpart of OffConnect, which takes the connection away from the same four components.
// Options are not read again here; that happens in SetupDataSets.
void TUnidacCleintDsMod::OnConnect() {
    ModuleDsQry.SetConnection(FMainConnection);
    ModuleQry.SetConnection(FMainConnection);
    ModuleScp.SetConnection(FMainConnection);
    NativeDsQry.SetConnection(FMainConnection);
}

void TUnidacCleintDsMod::OffConnect() {
    TCustomDsMod::OffConnect();
    // A run still active is broken by force before anything it may be using is closed or loses its
    // connection.
    if (FUnidacThread)
        FUnidacThread->BreakExec(true);
    // Closed while its hooks are still on, so the page hears of the close.
    if (FModuleDs)
        FModuleDs->Close();
    ModuleDsQry.SetConnection(nullptr);
    ModuleQry.Close();
    ModuleQry.SetConnection(nullptr);
    ModuleScp.SetConnection(nullptr);
    NativeDsQry.Close();
    NativeLoadDsQry.Close();
    NativeDsQry.SetConnection(nullptr);
}

// ---------------------------------------------------------------- hooks

void TUnidacCleintDsMod::HookClient(bool on) {
    if (on) {
        // The open events stand in a method of their own because the asynchronous open needs them
        // alone while the rows are still arriving.
        HookClientOpen();
        ModuleDsCds.BeforeClose = [this](TDataSet& d) { ModuleDsBeforeClose(d); };
        ModuleDsCds.AfterClose = [this](TDataSet& d) { ModuleDsAfterClose(d); };
        // A deleted row is sent the same way as a posted one, so both events share
        // ModuleDsAfterPost.
        ModuleDsCds.AfterDelete = [this](TDataSet& d) { ModuleDsAfterPost(d); };
        ModuleDsCds.AfterPost = [this](TDataSet& d) { ModuleDsAfterPost(d); };
    } else {
        // Clears what HookClientOpen sets as well. A call with false followed by HookClientOpen
        // therefore leaves the open events and nothing else.
        ModuleDsQry.BeforeOpen = nullptr;
        ModuleDsQry.AfterOpen = nullptr;
        ModuleDsCds.BeforeClose = nullptr;
        ModuleDsCds.AfterClose = nullptr;
        ModuleDsCds.AfterOpen = nullptr;
        ModuleDsCds.AfterDelete = nullptr;
        ModuleDsCds.AfterPost = nullptr;
    }
}

// Native events are split between the query, which knows when the open starts and ends, and its
// table, which knows of closes, posts and deletes. Both halves have to be switched together.
void TUnidacCleintDsMod::HookNative(bool on) {
    TMemTable& t = NativeDsQry.DataSet();
    if (on) {
        NativeDsQry.BeforeOpen = [this](TUniQuery& q) { ModuleDsQryBeforeOpen(q); };
        NativeDsQry.AfterOpen = [this](TUniQuery& q) { NativeDsQryAfterOpen(q); };
        // The table opens when the cursor has answered, before its rows are read.
        t.AfterOpen = [this](TDataSet&) { ModuleDsQryAfterOpen(); };
        t.BeforeClose = [this](TDataSet& d) { ModuleDsBeforeClose(d); };
        t.AfterClose = [this](TDataSet& d) { ModuleDsAfterClose(d); };
        t.AfterDelete = [this](TDataSet& d) { ModuleDsAfterPost(d); };
        t.AfterPost = [this](TDataSet& d) { ModuleDsAfterPost(d); };
    } else {
        NativeDsQry.BeforeOpen = nullptr;
        NativeDsQry.AfterOpen = nullptr;
        t.AfterOpen = nullptr;
        t.BeforeClose = nullptr;
        t.AfterClose = nullptr;
        t.AfterDelete = nullptr;
        t.AfterPost = nullptr;
    }
}

void TUnidacCleintDsMod::HookClientOpen() {
    // The provider opens the client dataset as soon as the cursor has answered and then hands
    // over the packet; the query reports itself opened once that packet is in. So the table's open
    // is the moment the rows start to arrive, and the query's the moment the result is open.
    ModuleDsQry.BeforeOpen = [this](TUniQuery& q) { ModuleDsQryBeforeOpen(q); };
    ModuleDsCds.AfterOpen = [this](TDataSet&) { ModuleDsQryAfterOpen(); };
    ModuleDsQry.AfterOpen = [this](TUniQuery& q) { ModuleDsCdsAfterOpen(q); };
}

// A loaded result gets the close events but no post or delete events, so editing one of its rows
// sends nothing to the server by itself.
void TUnidacCleintDsMod::HookLoadedClose(TDataSet& ds) {
    ds.BeforeClose = [this](TDataSet& d) { ModuleDsBeforeClose(d); };
    ds.AfterClose = [this](TDataSet& d) { ModuleDsAfterClose(d); };
}

// ---------------------------------------------------------------- simple slots

QString TUnidacCleintDsMod::GetSortFields() {
    // SortColumn sorts the client dataset through a named index, so the name is looked up first
    // and turned into its fields. Without a name the plain field list is the sort, and a name with
    // no definition gives an empty string.
    if (IsClientDs()) {
        if (ModuleDsCds.IndexName().isEmpty())
            return ModuleDsCds.IndexFieldNames();
        const TIndexDef* def = ModuleDsCds.IndexDefs().Find(ModuleDsCds.IndexName());
        return def ? def->Fields : QString();
    }
    return FModuleDs ? FModuleDs->IndexFieldNames() : QString();
}

void TUnidacCleintDsMod::SetSortFields(const QString& Value) {
    if (FModuleDs)
        FModuleDs->SetIndexFieldNames(Value);
}

bool TUnidacCleintDsMod::GetConnectionConnected() {
    return ModuleDsQry.Connection() && ModuleDsQry.Connection()->Connected();
}

int64_t TUnidacCleintDsMod::GetRecordCount() {
    if (!FModuleDs || !FModuleDs->Active())
        return 0;
    // The server's count wins over the loaded rows: with 500 rows loaded out of 12000 counted, the
    // answer is 12000. A value of -1 means that no count was asked for. While an open is under way
    // the field is 0, and so is the answer.
    if (IsClientDs() && ModuleDsQry.QueryRecCount() && FQueryedRecCount >= 0)
        return FQueryedRecCount;
    return FModuleDs->RecordCount();
}

// Goes from certain to guessed: what the fetch itself reported, then the server's count against
// the loaded rows, then whether the limit was reached. By that last rule, 500 rows under a limit
// of 500 mean there may be more, and 499 mean there are none.
bool TUnidacCleintDsMod::MoreRowsExist() {
    if (!IsClientDs() || !ModuleDsCds.Active())
        return false;
    if (FMoreRowsKnown)
        return FMoreRows;
    if (ModuleDsQry.QueryRecCount() && FQueryedRecCount >= 0)
        return FQueryedRecCount > ModuleDsCds.RecordCount();
    // An asynchronous fetch that filled its limit: the server may have more.
    return FLastFetchLimit > 0 && ModuleDsCds.RecordCount() >= FLastFetchLimit;
}

void TUnidacCleintDsMod::SetAsyncMode(bool Value) {
    // Kept before the base call, so that a real switch can be told from setting the same mode
    // again.
    const bool was = FAsyncMode;
    TCustomDsMod::SetAsyncMode(Value);
    // The result belongs to the mode it was fetched in. A run that keeps the mode (a command
    // beside the result) leaves the result and its pending edits alone; a switch asks about them
    // first, and Cancel keeps both the mode and the result.
    if (FAsyncMode == was)
        return;
    if (!ConfirmDropPendingChanges()) {
        // Set directly: going through SetAsyncMode again would look like another switch and ask
        // the user a second time.
        FAsyncMode = was;
        Abort();
    }
    if (FModuleDs)
        FModuleDs->Close();
    // The source is left empty on purpose. The end of an asynchronous open binds it again if
    // nobody has done so by then.
    ModuleSrc.SetDataSet(nullptr);
}

bool TUnidacCleintDsMod::GetIsAsyncMode() {
    return FUnidacThread && FUnidacThread->AsyncExecuting();
}

// Answers for a run of whatever kind; the three methods below ask about one kind each. With the
// thread object gone, the answer is false.
bool TUnidacCleintDsMod::AsyncExecuting() {
    return FUnidacThread && FUnidacThread->AsyncExecuting();
}

bool TUnidacCleintDsMod::AsyncSelectExecuting() {
    return FUnidacThread && FUnidacThread->AsyncSelectExecuting();
}

bool TUnidacCleintDsMod::AsyncCommandExecuting() {
    return FUnidacThread && FUnidacThread->AsyncCommandExecuting();
}

bool TUnidacCleintDsMod::AsyncScriptExecuting() {
    return FUnidacThread && FUnidacThread->AsyncScriptExecuting();
}

void TUnidacCleintDsMod::AsyncSelectExecuteCancel(bool inForceTerminate) {
    // Marks a cancel asked for by the caller, as against a run that failed. It is set before the
    // break because the end callback reads it to decide whether partly fetched rows may stay.
    if (AsyncSelectExecuting())
        FSelectBreakRequested = true;
    if (FUnidacThread)
        FUnidacThread->BreakExec(inForceTerminate);
}

// Commands and scripts need no such mark, since just a select can leave part of a result behind.
// All three cancels break the same runner.
void TUnidacCleintDsMod::AsyncCommandExecuteCancel(bool inForceTerminate) {
    if (FUnidacThread)
        FUnidacThread->BreakExec(inForceTerminate);
}

void TUnidacCleintDsMod::AsyncScriptExecuteCancel(bool inForceTerminate) {
    if (FUnidacThread)
        FUnidacThread->BreakExec(inForceTerminate);
}

void TUnidacCleintDsMod::SetSQL(const QString& Value) {
    // The text waits here until the next open hands it to the query. It is also what the saves
    // store with a client result.
    FSql = Value;
    TCustomDsMod::SetSQL(Value);
}

void TUnidacCleintDsMod::SetScript(const QString& Value) {
    ModuleScp.SetSQL(Value);
    TCustomDsMod::SetScript(Value);
}

// The kind of result is told by address, not by type. A loaded XML result is neither client nor
// native here, which is what keeps it out of the update paths.
bool TUnidacCleintDsMod::IsClientDs() const {
    return FModuleDs == &ModuleDsCds;
}

// DataSet() is not const, hence the cast. Just the address is compared and nothing is changed.
bool TUnidacCleintDsMod::IsNativeDs() const {
    return FModuleDs == &const_cast<TMyUniQuery&>(NativeDsQry).DataSet();
}

// A loaded XML result also counts as native here, and LoadFromStream turns that number back into
// the loaded table.
int TUnidacCleintDsMod::GetDsModType() {
    return IsClientDs() ? kClientDsModType : kNativeDsModType;
}

bool TUnidacCleintDsMod::DataSetExecuteEnabled() {
    return FMainConnection && FMainConnection->Connected() && !AsyncSelectExecuting() &&
           !AsyncCommandExecuting();
}

// Speaks of the current row alone; ApplyUpdatesEnabled asks about the whole result.
bool TUnidacCleintDsMod::UpdateStatus() {
    return FModuleDs && FModuleDs->Active() && FModuleDs->UpdateStatus() != TUpdateStatus::usUnmodified;
}

bool TUnidacCleintDsMod::ApplyUpdatesEnabled() {
    if (!FModuleDs || !FModuleDs->Active())
        return false;
    const TDataSetState s = FModuleDs->State();
    // A row still being typed counts as a change although it is not in the change log yet.
    const bool editing = s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
    if (IsClientDs())
        return editing || ModuleDsCds.ChangeCount() > 0;
    if (IsNativeDs())
        return editing || FModuleDs->Modified() || FModuleDs->ChangeCount() > 0;
    // A loaded native result belongs to no table, so there is nothing to apply.
    return false;
}

void TUnidacCleintDsMod::CancelUpdates() {
    if (FModuleDs && FModuleDs->Active() && (IsClientDs() || IsNativeDs())) {
        // The edit in progress is dropped first, then the changes already posted. RevertRecord
        // keeps the same order but gives back one row.
        FModuleDs->Cancel();
        FModuleDs->CancelUpdates();
    }
}

void TUnidacCleintDsMod::RevertRecord() {
    if (FModuleDs && FModuleDs->Active() && (IsClientDs() || IsNativeDs())) {
        FModuleDs->Cancel();
        FModuleDs->RevertRecord();
    }
}

QString TUnidacCleintDsMod::GetLoadFileFilter() {
    return QStringLiteral("標準形式(*.cds)|*.cds|UnidacNative形式(*.xml)|*.xml|すべて(*.*)|*.*");
}

// The extension matters on the way back: LoadFromFile chooses the dataset by it.
QString TUnidacCleintDsMod::GetSaveDefaultFileExt() {
    return IsClientDs() ? QStringLiteral(".cds") : QStringLiteral(".xml");
}

QString TUnidacCleintDsMod::GetSaveFileFilter() {
    return IsClientDs() ? QStringLiteral("標準形式(*.cds)|*.cds|すべて(*.*)|*.*")
                        : QStringLiteral("UnidacNative形式(*.xml)|*.xml|すべて(*.*)|*.*");
}

// ---------------------------------------------------------------- parameters

TParamList TUnidacCleintDsMod::GetParamListByDs(TDataSet* DataSet, const QString& SQL) {
    TParamList list;
    // The client dataset has no parameters of its own; they belong to the query behind it. A
    // pointer other than the native table is therefore taken to mean ModuleDsQry.
    TUniQuery& q = DataSet == &NativeDsQry.DataSet() ? static_cast<TUniQuery&>(NativeDsQry) : ModuleDsQry;
    TUnidacConnectionMod::DoGetParamList(q.Params(), SQL, list);
    return list;
}

void TUnidacCleintDsMod::ParamValueToDataSet(TDataSet* DataSet, const TParamList& List) {
    TUniQuery& q = DataSet == &NativeDsQry.DataSet() ? static_cast<TUniQuery&>(NativeDsQry) : ModuleDsQry;
    // The values need the connection module to be converted for the provider's parameters. Without
    // one the query keeps those it has.
    if (TUnidacConnectionMod* uni = UniConnectionMod())
        uni->DoParamValueToDataSet(q.Params(), List, true);
}

// An empty SQL keeps the statement ModuleQry already holds. ExecuteImpl relies on that, having set
// the text just before.
TParamList TUnidacCleintDsMod::GetParamListByCom(const QString& SQL) {
    if (!SQL.isEmpty())
        ModuleQry.SetSQL(SQL);
    TParamList list;
    TUnidacConnectionMod::DoGetParamList(ModuleQry.Params(), QString(), list);
    return list;
}

void TUnidacCleintDsMod::ParamValueToCommand(const TParamList& List) {
    if (TUnidacConnectionMod* uni = UniConnectionMod())
        uni->DoParamValueToDataSet(ModuleQry.Params(), List, true);
}

// ---------------------------------------------------------------- open

void TUnidacCleintDsMod::DataSetOpen(std::function<void()> inFinished) {
    // A run still going on owns the module: a second one is refused before anything changes.
    if (const QString running = ActiveRunName(); !running.isEmpty()) {
        ShowRunActive(running);
        return;
    }
    TCustomDsMod::DataSetOpen(inFinished);
    // An asynchronous refresh opens after the refresh call has returned: the open itself
    // remembers that it is one, so the kept sort comes back with its rows.
    FOpenIsRefresh = FRefreshing;
    // A fresh open forgets the sort of the last result, while a refresh needs it again once the
    // rows are back.
    if (!FRefreshing) {
        FOldSortList.clear();
        FOldSortFeild.clear();
    }
    // Set again by ModuleDsCdsAfterOpen when the whole packet is in. The asynchronous end callback
    // takes a false value as a broken or failed fetch.
    FPacketOpened = false;
    FInTranzaction = FConnectionMod && FConnectionMod->InTransaction();
    const bool native = FCurrentMaxRecordCount == TCurrentMaxRecordCount::cmrNative;
    if (native)
        PrepareNativeOpen();
    else
        PrepareClientDataSetOpen();
    // Outside asynchronous mode the open blocks without a question. In asynchronous mode with a
    // transaction open, Yes switches to the blocking path and No stays asynchronous.
    bool sync = !FAsyncMode;
    if (FAsyncMode && FInTranzaction)
        sync = MyMessageDlg(
                   QStringLiteral("トランザクション内で実行しますか？") + kCrLf + kCrLf +
                       QStringLiteral("トランザクション内では同期実行のため実行キャンセルができません。") +
                       kCrLf,
                   TMsgDlgType::mtWarning, mbYesNo) == mrYes;
    // A native fetch has no asynchronous form, so agreeing means blocking. If the transaction
    // question was already answered with Yes, sync is set and this one is skipped.
    if (!sync && native) {
        if (MyMessageDlg(QStringLiteral("Native取得は同期実行のため実行キャンセルができません。") + kCrLf +
                             kCrLf + QStringLiteral("よろしいですか？") + kCrLf,
                         TMsgDlgType::mtWarning, mbOKCancel) != mrOk)
            return;
        sync = true;
    }
    if (sync)
        DataSetOpen_Sync(inFinished, native);
    else
        DataSetOpen_ASync(inFinished);
}

void TUnidacCleintDsMod::PrepareClientDataSetOpen() {
    // The SQL has to be in the query before GetParamListByDs runs, since the parameter list is
    // read from that query.
    ModuleDsQry.SetSQL(FSql);
    PrepareDataSet(&ModuleDsCds);
    // A refresh keeps filter and parameter values as they were and does not ask. In a fresh open,
    // refusing the parameters ends it here by Abort, before anything is sent.
    if (!FRefreshing) {
        ModuleDsCds.SetFiltered(false);
        if (OnDataSetParam) {
            TParamList list = GetParamListByDs(&ModuleDsCds, QString());
            if (!AskDataSetParam(list))
                Abort();
        }
    }
    ModuleDsQry.SetFetchRows(25);
    if (TUnidacConnectionMod* uni = UniConnectionMod())
        uni->SetDataSetOptions(ModuleDsQry);
    bool unchanged = false;
    // When unchanged comes back true, the packet size in force stays. The exception is a negative
    // size, meaning no limit, while the limiter is on: with -1 in force and FMaxRecordCount at
    // 1000, the open asks for 1000 rows.
    const int64_t limit = FetchLimitOfOpen(unchanged);
    if (FRecordCountLimiter || FCurrentMaxRecordCount != TCurrentMaxRecordCount::cmrAll) {
        ModuleDsQry.SetQueryRecCount(QueryRecCount());
        if (!unchanged)
            ModuleDsCds.SetPacketRecords(limit);
        else if (FRecordCountLimiter && ModuleDsCds.PacketRecords() < 0)
            // No mode chosen yet: the limiter still holds; a first open never fetches unlimited.
            ModuleDsCds.SetPacketRecords(FMaxRecordCount);
    } else {
        // With no limit the loaded rows are the whole result, so a separate count from the server
        // would tell nothing new.
        ModuleDsQry.SetQueryRecCount(false);
        ModuleDsCds.SetPacketRecords(-1);
    }
    // Comes last, so the handler meets the final SQL, parameters and limit.
    if (OnBeforeOpen)
        OnBeforeOpen(*this, &ModuleDsCds);
}

// Sets no row limit, unlike the client path, because DataSetOpen_Sync reads a native result to its
// end with FetchAll.
void TUnidacCleintDsMod::PrepareNativeOpen() {
    NativeDsQry.SetSQL(FSql);
    PrepareDataSet(&NativeDsQry.DataSet());
    // Read again at each open, since the connection's setting may have changed since the last one.
    // Without a connection nothing is trimmed.
    NativeDsQry.SetTrimFixedChar(FConnectionMod && FConnectionMod->TrimFixedChar());
    if (!FRefreshing) {
        if (NativeDsQry.DataSet().Active())
            NativeDsQry.DataSet().SetFiltered(false);
        if (OnDataSetParam) {
            TParamList list = GetParamListByDs(&NativeDsQry.DataSet(), QString());
            if (!AskDataSetParam(list))
                Abort();
        }
    }
    if (OnBeforeOpen)
        OnBeforeOpen(*this, &NativeDsQry.DataSet());
}

// On for Oracle with the UseUnicode option at TRUE, in whatever case it is written. It is set to
// false explicitly otherwise, because the same dataset serves one connection after another and
// would keep the old value.
void TUnidacCleintDsMod::SetClientUseUnicode() {
    bool on = false;
    if (TUnidacConnectionMod* uni = UniConnectionMod())
        on = uni->ProviderType() == TProviderType::ptOracle &&
             uni->GetSpecificOption(QStringLiteral("UseUnicode"))
                     .compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    ModuleDsCds.SetUseUnicode(on);
}

// The cursor hooks are optional. Each begin needs its end, which is why the synchronous open
// switches the cursor back in its normal path and in both catch blocks.
void TUnidacCleintDsMod::WaitCursor(bool on) {
    if (on && ConnectionModHooks.BeginWaitCursor)
        ConnectionModHooks.BeginWaitCursor();
    else if (!on && ConnectionModHooks.EndWaitCursor)
        ConnectionModHooks.EndWaitCursor();
}

void TUnidacCleintDsMod::DataSetOpen_Sync(const std::function<void()>& inFinished, bool native) {
    // A previous result of the other kind must not keep its hooks or its source binding.
    if (FModuleDs && FModuleDs->Active())
        FModuleDs->Close();
    if (native) {
        // The hooks are exchanged after the old result has closed, so its close events still reach
        // the page, and before the new open, whose events they have to catch.
        FModuleDs = &NativeDsQry.DataSet();
        HookClient(false);
        HookNative(true);
    } else {
        FModuleDs = &ModuleDsCds;
        HookNative(false);
        HookClient(true);
    }
    SetClientUseUnicode();
    ModuleSrc.SetDataSet(FModuleDs);
    FQueryedRecCount = 0;
    FMoreRowsKnown = false;
    FMoreRows = false;
    FInTranzaction = FConnectionMod && FConnectionMod->InTransaction();
    // Remembers whether the user's transaction was open before the select. If it was, it holds
    // work of their own and is not rolled back here.
    const bool hadTransaction = FInTranzaction;
    auto rollBackOwn = [&] {
        // A session that opened a transaction for the select itself leaves nothing behind.
        if (!FAsyncMode && !hadTransaction && FConnectionMod && FConnectionMod->InTransaction())
            FConnectionMod->RollBack();
    };
    WaitCursor(true);
    // Kept apart from FModuleDs, so each report names the dataset being filled even if a handler
    // changes the current one while the window is painted.
    TDataSet* const progressDs = FModuleDs;
    // Stays in place until the method returns. A limit that is not positive, such as -1 for all
    // rows, is reported as 0.
    TSyncFetchProgress progress(
        native ? static_cast<TUniQuery&>(NativeDsQry) : ModuleDsQry, [this, progressDs](int64_t fetched) {
            if (OnFetchProgress)
                OnFetchProgress(*this, progressDs, fetched, FLastFetchLimit > 0 ? FLastFetchLimit : 0);
        });
    try {
        if (native) {
            // Emptied before the open, so a failed one leaves no column record of the previous
            // result. The new record is what DoApplyUpdates later uses to write edits back.
            FNativeResult.Clear();
            NativeDsQry.Open();
            FNativeResult.Record(NativeDsQry.DataSet(), NativeDsQry.Columns());
            NativeDsQry.FetchAll();
            // Switched on after the last row is in, so that the log holds the user's changes and
            // not the rows just loaded.
            NativeDsQry.DataSet().SetLogChanges(true);
        } else {
            // Kept for the progress reports and for MoreRowsExist, because the packet size itself
            // may be changed before the next open.
            FLastFetchLimit = ModuleDsCds.PacketRecords();
            ModulePrv.Open(ModuleDsCds, ModuleDsCds.PacketRecords());
            // Asked before the provider closes, since the answer concerns the cursor it still has
            // open.
            FMoreRows = ModulePrv.MoreRows();
            FMoreRowsKnown = true;
            ModulePrv.Close();
        }
        WaitCursor(false);
        rollBackOwn();
    } catch (const EAbort&) {
        // An abort is a quiet end: nothing is logged or thrown on, and inFinished is not called.
        WaitCursor(false);
        FAsyncDataOpening = false;
        rollBackOwn();
        return;
    } catch (const std::exception& e) {
        WaitCursor(false);
        FAsyncDataOpening = false;
        // The provider takes part in client opens alone. It is closed here because the exception
        // skipped the close at the end of the normal path.
        if (!native)
            ModulePrv.Close();
        rollBackOwn();
        if (FConnectionMod)
            FConnectionMod->LogOutMessage(FLogNumber, ErrorText(e), FAsyncMode);
        throw;
    }
    // Stands outside the try block, so an error in the caller's own follow-up work is not logged
    // as a failed select.
    if (inFinished)
        inFinished();
}

// Returns as soon as the run has been handed to the thread object. Rows then arrive through
// OnSelectRound, a completed packet goes through ModuleDsCdsAfterOpen, and the last callback
// tidies up and tells the caller.
void TUnidacCleintDsMod::DataSetOpen_ASync(const std::function<void()>& inFinished) {
    ModuleDsCds.Close();
    ModuleSrc.SetDataSet(nullptr);
    FModuleDs = &ModuleDsCds;
    HookNative(false);
    // Close and post hooks stay off until the end callback. A partial result thrown away there
    // thus closes without telling the page of a close.
    HookClient(false);
    HookClientOpen();
    SetClientUseUnicode();
    FQueryedRecCount = 0;
    FMoreRowsKnown = false;
    FMoreRows = false;
    FLastFetchLimit = ModuleDsCds.PacketRecords();
    FSelectBreakRequested = false;
    WaitCursor(true);
    // Told after every round of rows, whether or not the page has silenced the table's observers
    // for the open.
    // The rows come in steps of a few thousand; the count is told for the first rows and then at
    // most every 50 ms, which is as often as anyone can read it (the last count comes with the
    // end of the fetch).
    FProgressClock.invalidate();
    // No record count equals -1, so an empty result also gets its closing report unless a round
    // has already told 0.
    FProgressReported = -1;
    FUnidacThread->OnSelectRound = [this](TMemTable& table) {
        if (&table != &ModuleDsCds)
            return;
        // With rows arriving at 0, 30 and 60 ms, the first round is told, the second is skipped
        // and the third is told. Rounds without rows do not start the clock and so cannot delay
        // the first real count.
        if (ModuleDsCds.RecordCount() > 0 && FProgressClock.isValid() && FProgressClock.elapsed() < 50)
            return;
        ReportFetchProgress();
    };
    // The guard turns null once the QObject is gone; FDestroyed covers the time before that, while
    // this class is already being torn down. The callback needs both, since it also captures the
    // bare pointer.
    QPointer<QObject> guard(this);
    FUnidacThread->GetData(
        FConnectionMod, &ModuleDsQry, &ModulePrv, &ModuleDsCds, ModuleDsCds.PacketRecords(),
        FConnectionMod && FConnectionMod->IsAutoTransaction(), [this, guard, inFinished] {
            // A module on its way out calls no page back.
            if (!guard || FDestroyed)
                return;
            FAsyncDataOpening = false;
            WaitCursor(false);
            // A run broken or failed while its rows were arriving leaves part of a result:
            // shown as if whole, it would look complete, so it goes without a word. Only
            // a cancel keeps the rows its caller already shows, when the caller hears of
            // the end and finishes its work on them: they are whole rows as the server
            // sent them, and the result says that more were left.
            if (!FPacketOpened && ModuleDsCds.Active()) {
                if (FSelectBreakRequested && inFinished && ModuleSrc.DataSet() == &ModuleDsCds) {
                    FMoreRows = true;
                    FMoreRowsKnown = true;
                    // ModuleDsCdsAfterOpen did not run for a broken fetch, so the end time has to
                    // be taken here.
                    FSqlEndTickCount = GetTickCount64();
                } else {
                    ModuleDsCds.Close();
                }
            }
            // The result now has its final form and may be edited, so close, post and delete
            // events are listened to from here on.
            HookClient(true);
            // A page may have bound the source itself to show rows while they arrived; that
            // binding is left alone.
            if (!ModuleSrc.DataSet())
                ModuleSrc.SetDataSet(&ModuleDsCds);
            if (inFinished)
                inFinished();
        });
}

void TUnidacCleintDsMod::ReportFetchProgress() {
    const int64_t count = ModuleDsCds.RecordCount();
    if (count > 0)
        FProgressClock.start();
    // Lets ModuleDsCdsAfterOpen see whether the final count has already been told, so it is not
    // reported twice.
    FProgressReported = count;
    if (OnFetchProgress)
        OnFetchProgress(*this, &ModuleDsCds, count, FLastFetchLimit > 0 ? FLastFetchLimit : 0);
}

void TUnidacCleintDsMod::DoRefresh() {
    // The base has closed the result and put SQL and parameters back: it opens again the way it
    // was opened, without asking for the parameters and with the kept sort.
    DataSetOpen();
}

// ---------------------------------------------------------------- open and close events

void TUnidacCleintDsMod::LogOpenStart(TUniQuery& DataSet) {
    // Shared by selects and commands. The log number drawn here ties the later log lines to this
    // start, and FSqlStartTime must already be set by the caller.
    if (!FConnectionMod)
        return;
    FLogNumber = FConnectionMod->GetLogNumber();
    DataSet.SetTag(FLogNumber);
    ModuleDsCds.SetTag(FLogNumber);
    NativeDsQry.DataSet().SetTag(FLogNumber);
    QStringList params;
    for (int i = 0; i < DataSet.Params().Count(); ++i) {
        const TUniParam& p = DataSet.Params()[i];
        // One line for each parameter, such as ":ID=5".
        params << Format(QStringLiteral(":%s=%s"), {p.Name(), p.Value().ToText()});
    }
    FConnectionMod->LogOutStart(FLogNumber, FSqlStartTime, DataSet.SQL(), FAsyncMode, params.join(kCrLf));
}

void TUnidacCleintDsMod::ModuleDsQryBeforeOpen(TUniQuery& DataSet) {
    if (FAsyncMode && FIsSelect)
        FAsyncDataOpening = true;
    // Both clocks start together, and ModuleDsQryAfterOpen moves the second one when the cursor
    // answers. With a start at 1000, an answer at 1200 and an end at 1500, the statement took 200
    // ms and the fetch 300 ms.
    FSqlStartTickCount = FFetchStartTickCount = GetTickCount64();
    FSqlStartTime = NowTimeStamp();
    LogOpenStart(DataSet);
}

void TUnidacCleintDsMod::ModuleDsQryAfterOpen() {
    FFetchStartTickCount = GetTickCount64();
    if (FConnectionMod)
        FConnectionMod->LogOutFetchStart(FLogNumber, FSqlStartTime, FSqlStartTickCount, FFetchStartTickCount,
                                         FAsyncMode);
}

void TUnidacCleintDsMod::ModuleDsCdsAfterOpen(TUniQuery& Query) {
    // A statement without a result opens no table: there is nothing to report.
    if (!ModuleDsCds.Active())
        return;
    FSqlEndTickCount = GetTickCount64();
    FAsyncDataOpening = false;
    FPacketOpened = true;
    // A refresh sorts again by the kept list. A fresh open drops whatever index is set, so the
    // rows appear in the order the server sent them.
    if (FOpenIsRefresh && !FOldSortList.empty())
        SortColumn(FOldSortList);
    else {
        ModuleDsCds.SetIndexName(QString());
        ModuleDsCds.SetIndexFieldNames(QString());
    }
    // Query is the run's own query on the asynchronous path: it knows whether the limit stopped
    // the fetch with rows left, and the server's count when it asked for one.
    FMoreRows = Query.Active() && !Query.Fetched();
    FMoreRowsKnown = true;
    int64_t count = 0;
    if (Query.QueryRecCount() && Query.ServerRecordCount() >= 0) {
        count = Query.ServerRecordCount();
        FQueryedRecCount = count;
    } else {
        count = ModuleDsCds.RecordCount();
        // Tells GetRecordCount and MoreRowsExist that there is no server count to use and that the
        // loaded rows have to be counted.
        FQueryedRecCount = -1;
    }
    // Taken before the page's handlers run, so the closing log line depends on how this open was
    // run and not on what a handler starts.
    const bool async = AsyncSelectExecuting();
    if (FConnectionMod)
        FConnectionMod->LogOutOpenEnd(FLogNumber, FSqlStartTime, FSqlStartTickCount, FSqlEndTickCount, count,
                                      FAsyncMode);
    // Done before OnAfterOpen, so the page builds its view with the read-only columns already
    // marked.
    ProtectUnwritableFields(ModuleDsCds, UniWritableColumns(ModuleDsCds.FieldDefs()));
    if (async && FProgressReported != ModuleDsCds.RecordCount())
        ReportFetchProgress();
    if (OnAfterOpen)
        OnAfterOpen(*this, &ModuleDsCds);
    // The packet is the whole of an asynchronous fetch: it ends here, once.
    if (async && FConnectionMod)
        FConnectionMod->LogOutFetchEnd(FLogNumber, FSqlStartTime, FSqlStartTickCount, FFetchStartTickCount,
                                       GetTickCount64(), FAsyncMode);
    if (OnFetchComplete)
        OnFetchComplete(*this, &ModuleDsCds);
}

void TUnidacCleintDsMod::NativeDsQryAfterOpen(TUniQuery& Query) {
    FSqlEndTickCount = GetTickCount64();
    FAsyncDataOpening = false;
    TMemTable& t = Query.DataSet();
    if (t.Active()) {
        // A sort kept for a refresh may name a column the new result does not have. The rows are
        // then shown unsorted and the open does not fail.
        try {
            t.SetIndexFieldNames(FOpenIsRefresh ? FOldSortFeild : QString());
        } catch (const std::exception&) {
            t.SetIndexFieldNames(QString());
        }
    }
    const int64_t count = FAsyncMode ? 0 : t.RecordCount();
    if (FConnectionMod)
        FConnectionMod->LogOutOpenEnd(FLogNumber, FSqlStartTime, FSqlStartTickCount, FSqlEndTickCount, count,
                                      FAsyncMode);
    if (t.Active())
        ProtectUnwritableFields(t, UniWritableColumns(t.FieldDefs()));
    if (OnAfterOpen)
        OnAfterOpen(*this, &t);
    if (OnFetchComplete)
        OnFetchComplete(*this, &t);
}

void TUnidacCleintDsMod::ModuleDsBeforeClose(TDataSet& DataSet) {
    if (OnBeforeClose)
        OnBeforeClose(*this, &DataSet);
}

// The dataset forgets its sort with its rows. The kept copies in FOldSortList and FOldSortFeild
// are not touched, so a refresh can still bring the order back.
void TUnidacCleintDsMod::ModuleDsAfterClose(TDataSet& DataSet) {
    if (&DataSet == &ModuleDsCds)
        ModuleDsCds.SetIndexName(QString());
    else
        DataSet.SetIndexFieldNames(QString());
    if (OnAfterClose)
        OnAfterClose(*this, &DataSet);
}

void TUnidacCleintDsMod::ModuleDsAfterPost(TDataSet&) {
    // In cached mode changes gather in the dataset until they are applied by an explicit call.
    // Otherwise each post or delete is sent to the server at once.
    if (FCacheUpdateMode)
        return;
    try {
        DoApplyUpdates();
    } catch (const std::exception& e) {
        // The change stays in the dataset, marked, for the user to correct or apply again.
        MyMessageDlg(ErrorText(e), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    }
}

// ---------------------------------------------------------------- updates

void TUnidacCleintDsMod::DoApplyUpdates() {
    if (IsClientDs()) {
        // Posts a row still being edited, so that its change is part of what is sent. When the
        // call comes from ModuleDsAfterPost the row is already posted and nothing happens here.
        ModuleDsCds.CheckBrowseMode();
        ModulePrv.ApplyUpdates(ModuleDsCds, FMainConnection);
        return;
    }
    if (IsNativeDs()) {
        if (!FMainConnection)
            throw EUniError(QStringLiteral("接続されていません。"));
        TMemTable& t = NativeDsQry.DataSet();
        t.CheckBrowseMode();
        // The table alone does not say where its columns came from; that was recorded when the
        // native query opened.
        UniApplyUpdates(*FMainConnection, t, ModulePrv.UpdateMode(), FNativeResult.For(t));
        return;
    }
    // A native file result is not bound to a table: its edits stay in memory.
    if (FModuleDs)
        FModuleDs->CheckBrowseMode();
}

// ---------------------------------------------------------------- sorting

void TUnidacCleintDsMod::SortColumn(const TSortList& inNextSortList) {
    if (IsClientDs()) {
        if (!ModuleDsCds.Active())
            return;
        // Kept as given, columns without a direction included, so that a refresh can pass the same
        // list back to this method.
        FOldSortList = inNextSortList;
        ModuleDsCds.CheckBrowseMode();
        QStringList fields, desc;
        for (const TSortItem& item : inNextSortList) {
            // A column without a direction takes no part in the sort. If no other is left, the
            // index is dropped and the rows return to their natural order.
            if (item.Direction == TSortDirection::sdNon)
                continue;
            fields << item.FieldName;
            if (item.Direction == TSortDirection::sdDsc)
                desc << item.FieldName;
        }
        if (fields.isEmpty()) {
            ModuleDsCds.SetIndexName(QString());
            return;
        }
        // For A ascending and B descending this gives "A;B" as the fields and "B" as the
        // descending part.
        const QString f = fields.join(u';');
        const QString d = desc.join(u';');
        TIndexDefs& defs = ModuleDsCds.IndexDefs();
        QString found;
        // One descending column is defined by the ixDescending option; mixed or longer sorts list
        // their descending fields instead. Search and creation must follow the same rule, or an
        // existing index would not be found again.
        const bool singleDesc = fields.size() == 1 && desc.size() == 1;
        // Looks for a definition made by an earlier sort, so that going back and forth between
        // orders does not pile up indexes.
        for (int i = 0; i < defs.Count() && found.isEmpty(); ++i) {
            const TIndexDef& def = defs[i];
            if (def.Fields.compare(f, Qt::CaseInsensitive) != 0)
                continue;
            if (singleDesc ? (def.Options == ixDescending)
                           : (def.Options == 0 && def.DescFields.compare(d, Qt::CaseInsensitive) == 0))
                found = def.Name;
        }
        if (found.isEmpty()) {
            // The number of definitions makes the name: with two present, the new one is
            // "IndexName2".
            found = QStringLiteral("IndexName") + QString::number(defs.Count());
            if (singleDesc)
                defs.Add(found, f, ixDescending);
            else
                defs.Add(found, f, 0, d);
        }
        // A sort is set either by field list or by index name, so the list is emptied before the
        // name takes over.
        ModuleDsCds.SetIndexFieldNames(QString());
        ModuleDsCds.SetIndexName(found);
        return;
    }
    if (IsNativeDs()) {
        TMemTable& t = NativeDsQry.DataSet();
        if (!t.Active())
            return;
        QStringList parts;
        // A native sort is one text with a direction after each column: A ascending and B
        // descending become "A  ASC,B DESC". If the table refuses it, the rows stay unsorted.
        for (const TSortItem& item : inNextSortList)
            if (item.Direction != TSortDirection::sdNon)
                parts << item.FieldName + (item.Direction == TSortDirection::sdAsc ? QStringLiteral("  ASC")
                                                                                   : QStringLiteral(" DESC"));
        try {
            t.SetIndexFieldNames(parts.join(u','));
        } catch (const std::exception&) {
            t.SetIndexFieldNames(QString());
        }
        // Kept for a refresh, as the client dataset keeps its list.
        FOldSortFeild = t.IndexFieldNames();
    }
}

// ---------------------------------------------------------------- commands

void TUnidacCleintDsMod::ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList& Params) {
    // The runner would drop it without a word while another run goes on.
    if (const QString running = ActiveRunName(); !running.isEmpty()) {
        ShowRunActive(running);
        // DataSetOpen simply returns in this case. Here the call ends by an exception, so the
        // caller does not go on to read a row count that no statement produced.
        Abort();
    }
    PrepareDataSet(nullptr);
    // Set before the parameters are asked for, because their list is read from ModuleQry.
    ModuleQry.SetSQL(SQL);
    if (OnDataSetParam) {
        TParamList list = GetParamListByCom(QString());
        if (!AskDataSetParam(list))
            Abort();
    }
    TCustomDsMod::ExecuteImpl(SQL, RowsAffected, Params);
}

void TUnidacCleintDsMod::DoExecute_Sync(int64_t& RowsAffected) {
    FIsSelect = false;
    // The times are taken before LogOpenStart, which writes the start time into the log.
    FSqlStartTickCount = FFetchStartTickCount = GetTickCount64();
    FSqlStartTime = NowTimeStamp();
    LogOpenStart(ModuleQry);
    RowsAffected = 0;
    // A failure is logged under the number drawn above and then thrown on, so telling the user is
    // left to the caller.
    try {
        ModuleQry.Execute();
    } catch (const std::exception& e) {
        FSqlEndTickCount = GetTickCount64();
        if (FConnectionMod)
            FConnectionMod->LogOutMessage(FLogNumber, ErrorText(e), false);
        throw;
    }
    // The driver's count; a statement that changes no rows counts none (its -1 is no count).
    const int64_t n = ModuleQry.RowsAffected();
    RowsAffected = n < 0 ? 0 : n;
    FSqlEndTickCount = GetTickCount64();
    if (FConnectionMod)
        FConnectionMod->LogOutEnd(FLogNumber, FSqlStartTime, FSqlStartTickCount, FSqlEndTickCount, false);
}

// Returns before the statement has ended. ModuleQry belongs to the run until then, and the check
// at the top of ExecuteImpl keeps another command from changing its text meanwhile.
void TUnidacCleintDsMod::DoExecute_ASync() {
    FIsSelect = false;
    FUnidacThread->Execute(FMainConnection, &ModuleQry, FConnectionMod && FConnectionMod->IsAutoTransaction(),
                           [] {});
}

// ---------------------------------------------------------------- scripts

void TUnidacCleintDsMod::ExecuteScriptImpl(const TScriptResultProc& inProc) {
    // The running script still writes into the result list, and the runner would drop a script
    // asked for beside any other run without a word.
    if (const QString running = ActiveRunName(); !running.isEmpty()) {
        ShowRunActive(running);
        Abort();
    }
    ClearScriptResult();
    if (TUnidacConnectionMod* uni = UniConnectionMod()) {
        // Read for each run, so a change to the connection's script options takes effect with the
        // next script.
        QStringList options;
        uni->SetSpecificOptions(TSpecificOptionType::soScript, options);
        ModuleScp.SetSpecificOptions(options);
    }
    TCustomDsMod::ExecuteScriptImpl(inProc);
}

void TUnidacCleintDsMod::ModuleScpBeforeExecute(const TUniScriptStatement& Statement,
                                                TUniQuery*& ResultQuery) {
    // Closes off the statement before this one in case it ended without an AfterExecute call, as
    // one that failed and was skipped may have done.
    FinishScriptStatement();
    // Each statement gets a query of its own, because its table is handed over to the result list
    // afterwards.
    FScriptQuery = std::make_unique<TUniQuery>(FMainConnection);
    ResultQuery = FScriptQuery.get();
    auto result = std::make_unique<TScriptResult>();
    result->SQL = Statement.Text;
    // The pointer stays good after the move below: the list takes over ownership, but the result
    // object itself does not change place.
    FScriptCurrent = result.get();
    FScriptResult.push_back(std::move(result));
    // The first number counts from zero: the first of four statements is reported as 0 of 4.
    if (OnScriptProgress)
        OnScriptProgress(*this, int(FScriptResult.size()) - 1, int(ModuleScp.Statements().size()));
}

// Moves the rows from the statement's query into its result, which owns them from then on. A
// second call finds both pointers null and does nothing, so it may follow each way a statement can
// end.
void TUnidacCleintDsMod::FinishScriptStatement() {
    if (FScriptQuery && FScriptCurrent)
        FScriptCurrent->DataSet = FScriptQuery->TakeDataSet();
    FScriptQuery.reset();
    FScriptCurrent = nullptr;
}

void TUnidacCleintDsMod::ModuleScpError(const TUniScriptStatement& Statement, const EUniError& E,
                                        TErrorAction& Action) {
    // Called on the main thread in both paths; the failing statement's result is the last one.
    if (!FScriptResult.empty() && FScriptResult.back()) {
        FScriptResult.back()->Failed = true;
        FScriptResult.back()->ErrorMessage = E.Message();
    }
    const int answer =
        MyMessageDlg(QStringLiteral("以下のステートメントでエラーが発生しました。") + kCrLf +
                         QStringLiteral("処理を終了しますか？") + kCrLf + kCrLf + Statement.Text,
                     TMsgDlgType::mtWarning, mbYesNo);
    // Yes ends the script, No goes on with the next statement. The failed one stays in the list
    // with its message either way.
    Action = answer == mrYes ? TErrorAction::eaFail : TErrorAction::eaContinue;
    FScriptStopped = Action == TErrorAction::eaFail;
}

void TUnidacCleintDsMod::DoExecuteScript_Sync(const TScriptResultProc& inProc) {
    FIsSelect = false;
    ModuleScp.SetConnection(FMainConnection);
    // Starts from the first statement again, wherever an earlier run stopped.
    ModuleScp.Reset();
    try {
        // The loop has no body because each step does its work through the BeforeExecute,
        // AfterExecute and OnError handlers.
        while (ModuleScp.ExecuteNext()) {
        }
    } catch (...) {
        // Rows already fetched by the failing statement are moved to its result before the error
        // goes on. The caller's inProc is not called in that case.
        FinishScriptStatement();
        throw;
    }
    FinishScriptStatement();
    if (inProc)
        inProc(FScriptResult);
}

void TUnidacCleintDsMod::DoExecuteScript_ASync(const TScriptResultProc& inProc) {
    FIsSelect = false;
    // As in the asynchronous open, both callbacks test the guard and FDestroyed before they touch
    // the module. The run writes straight into FScriptResult, so the list must not be cleared
    // before it ends.
    QPointer<QObject> guard(this);
    FUnidacThread->ExecuteScript(
        FMainConnection, &ModuleScp, &FScriptResult, FConnectionMod && FConnectionMod->IsAutoTransaction(),
        [this, guard, inProc] {
            if (guard && !FDestroyed && inProc)
                inProc(FScriptResult);
        },
        [this, guard](int Done, int Total) {
            if (guard && !FDestroyed && OnScriptProgress)
                OnScriptProgress(*this, Done, Total);
        });
}

// ---------------------------------------------------------------- files and streams

void TUnidacCleintDsMod::SaveToFile(const QString& FileName) {
    if (!FModuleDs || !FModuleDs->Active())
        return;
    if (IsClientDs()) {
        ModuleDsCds.CheckBrowseMode();
        // The SQL travels inside the packet, so that LoadFromFile can restore it together with the
        // rows.
        ModuleDsCds.SetOptionalParam(kMyCommandText, FSql);
        ModuleDsCds.SaveToFile(FileName, HasExtension(FileName, "xml") ? TDataPacketFormat::dfXML
                                                                       : TDataPacketFormat::dfBinary);
        return;
    }
    // Native results, fetched or loaded, are kept as XML.
    auto* t = static_cast<TMemTable*>(FModuleDs);
    t->CheckBrowseMode();
    t->SaveToFile(FileName, TDataPacketFormat::dfXML);
}

// A stream has no file name to tell its format, so whoever keeps it needs the GetDsModType value
// to pass to LoadFromStream later.
void TUnidacCleintDsMod::SaveToStream(QIODevice& AStream) {
    if (!FModuleDs || !FModuleDs->Active())
        return;
    if (IsClientDs()) {
        ModuleDsCds.CheckBrowseMode();
        ModuleDsCds.SetOptionalParam(kMyCommandText, FSql);
        ModuleDsCds.SaveToStream(AStream, TDataPacketFormat::dfBinary);
        return;
    }
    // What is not the client dataset is either the native query's table or the loaded one, and
    // both are TMemTable.
    auto* t = static_cast<TMemTable*>(FModuleDs);
    t->CheckBrowseMode();
    t->SaveToStream(AStream, TDataPacketFormat::dfXML);
}

void TUnidacCleintDsMod::LoadFromFile(const QString& FileName) {
    struct TLoadingScope {
        TUnidacCleintDsMod& M;
        explicit TLoadingScope(TUnidacCleintDsMod& m) : M(m) { M.SetLoading(true); }
        // Clears the loading state when a load throws, too.
        ~TLoadingScope() { M.SetLoading(false); }
    } loading(*this);
    // The extension alone decides the path. A file with neither extension is left unread and the
    // current result stays open.
    if (HasExtension(FileName, "cds")) {
        if (FModuleDs)
            FModuleDs->Close();
        // Removed after the old result has closed but before the file is read, so its close is
        // still announced while the load is not logged as a select.
        HookClient(false);
        HookNative(false);
        ModuleDsCds.LoadFromFile(FileName);
        ProtectUnwritableFields(ModuleDsCds, UniWritableColumns(ModuleDsCds.FieldDefs()));
        HookLoadedClose(ModuleDsCds);
        FModuleDs = &ModuleDsCds;
        ModuleSrc.SetDataSet(FModuleDs);
        FSql = ModuleDsCds.GetOptionalParam(kMyCommandText).toString();
        if (OnAfterOpen)
            OnAfterOpen(*this, FModuleDs);
    } else if (HasExtension(FileName, "xml")) {
        if (FModuleDs)
            FModuleDs->Close();
        HookClient(false);
        HookNative(false);
        // A separate table from the fetched native result. IsNativeDs is false for it, and so its
        // edits stay in memory.
        NativeLoadDsQry.LoadFromFile(FileName);
        HookLoadedClose(NativeLoadDsQry);
        FModuleDs = &NativeLoadDsQry;
        ModuleSrc.SetDataSet(FModuleDs);
        // SaveToFile puts no SQL into native XML, so the text of the previous result must not
        // remain as if it belonged to this one.
        FSql.clear();
        if (OnAfterOpen)
            OnAfterOpen(*this, FModuleDs);
    }
}

void TUnidacCleintDsMod::LoadFromStream(QIODevice& AStream, int ADsModType) {
    struct TLoadingScope {
        TUnidacCleintDsMod& M;
        explicit TLoadingScope(TUnidacCleintDsMod& m) : M(m) { M.SetLoading(true); }
        ~TLoadingScope() { M.SetLoading(false); }
    } loading(*this);
    ModuleDsCds.Close();
    NativeDsQry.Close();
    HookClient(false);
    HookNative(false);
    // The number should come from GetDsModType at the time of saving: client streams are binary
    // packets, native ones XML, and the stream is not examined to tell them apart.
    if (ADsModType == kClientDsModType) {
        ModuleDsCds.LoadFromStream(AStream);
        ProtectUnwritableFields(ModuleDsCds, UniWritableColumns(ModuleDsCds.FieldDefs()));
        HookLoadedClose(ModuleDsCds);
        FModuleDs = &ModuleDsCds;
        FSql = ModuleDsCds.GetOptionalParam(kMyCommandText).toString();
    } else {
        NativeLoadDsQry.LoadFromStream(AStream);
        HookLoadedClose(NativeLoadDsQry);
        FModuleDs = &NativeLoadDsQry;
    }
    // Bound after the load, so the source moves straight to a filled dataset, and before
    // OnAfterOpen, whose handler finds it in place.
    ModuleSrc.SetDataSet(FModuleDs);
    if (OnAfterOpen)
        OnAfterOpen(*this, FModuleDs);
}
