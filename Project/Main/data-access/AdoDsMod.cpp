/*
 * Runs selects and commands over an ADO connection and keeps the result open for editing, sorting,
 * refreshing and transfer to files or streams. DataSetOpen drives ModuleDs, whose events lead back
 * here: before the open they settle parameters, row limit and lock type and start the log entry,
 * afterwards they restore the sort and complete the entry. Commands run separately in ModuleQry.
 * The command type steers much of this: cmdFile marks a loaded result, which is neither logged as
 * a statement nor written back row by row. FFileOpen and FRefreshing tell the event handlers which
 * kind of open is under way.
 */
#include "Project/Main/data-access/AdoDsMod.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/Ticks.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Commands and selects may run long on a server; the layer's 30 seconds would cut them off.
constexpr int kCommandTimeout = 500;

// The layer's own Exception carries its text as a QString; the what() bytes of other exceptions
// are decoded with the local 8-bit code page.
QString ErrorText(const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromLocal8Bit(e.what());
}

// A temporary file of its own in the system's temporary folder; the file goes with the object.
std::unique_ptr<QTemporaryFile> NewTemporaryFile() {
    auto f =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/orvanta_result_XXXXXX.adt"));
    // QTemporaryFile creates the file and replaces the X's with a unique part only on open(), so
    // fileName() is usable for callers after this succeeds.
    if (!f->open())
        throw Exception(QStringLiteral("一時ファイルを作成できません: %1").arg(f->errorString()));
    return f;
}

} // namespace

// ---------------------------------------------------------------- the query class

TMyADOQuery::TMyADOQuery(TADOConnection* connection) : TADOQuery(connection) {
    // FAutoModifiedFeild starts out true without the setter having run, so the constructor adds
    // the field itself.
    AddModifiedField(*this);
}

void TMyADOQuery::SetAutoModifiedFeild(bool v) {
    FAutoModifiedFeild = v;
    if (v)
        AddModifiedField(*this);
    else if (TField* f = FindField(QString::fromLatin1(MyDataSetModifiedFieldName)))
        // A calculated field cannot be taken back out; switched off it computes nothing visible.
        f->SetOnCalcRow([](const TDataSet&, TRowId) { return QVariant(false); });
}

// ---------------------------------------------------------------- life

TAdoDsMod::TAdoDsMod(QObject* AOwner, TCustomConnectionMod* AConnectionMod)
    : TCustomDsMod(AOwner, AConnectionMod) {
    ModuleQry.SetCommandTimeout(kCommandTimeout);
    ModuleDs.SetCommandTimeout(kCommandTimeout);
    // The base class works on the result through this pointer; the object itself is a member here
    // and is not handed over.
    FModuleDs = &ModuleDs;
    BindModuleDs();
}

// The handlers capture this, and ModuleDs is destroyed only after this body and after the members
// declared below it. They are unhooked first so that a close during that destruction cannot call
// into a half-destroyed module.
TAdoDsMod::~TAdoDsMod() {
    ModuleSrc.SetDataSet(nullptr);
    ModuleDs.BeforeOpen = nullptr;
    ModuleDs.AfterOpen = nullptr;
    ModuleDs.BeforeClose = nullptr;
    ModuleDs.AfterClose = nullptr;
    ModuleDs.AfterPost = nullptr;
    ModuleDs.AfterDelete = nullptr;
    ModuleDs.OnFetchProgress = nullptr;
}

// Gives null when no connection module is set or when it is of another kind; callers check for
// that.
TAdoConnectionMod* TAdoDsMod::AdoConnectionMod() const {
    return dynamic_cast<TAdoConnectionMod*>(FConnectionMod);
}

// Runs from the constructor and again on each change of the connection module. Assigning a handler
// replaces the previous one, so repeated binding does not make an event fire twice.
void TAdoDsMod::BindModuleDs() {
    ModuleDs.SetAutoModifiedFeild(true);
    ModuleDs.BeforeOpen = [this](TDataSet& d) { ModuleDsBeforeOpen(d); };
    ModuleDs.AfterOpen = [this](TDataSet& d) { ModuleDsAfterOpen(d); };
    ModuleDs.BeforeClose = [this](TDataSet& d) { ModuleDsBeforeClose(d); };
    ModuleDs.AfterClose = [this](TDataSet& d) { ModuleDsAfterClose(d); };
    ModuleDs.AfterPost = [this](TDataSet& d) { ModuleDsAfterPost(d); };
    // A deletion has to be written back just like a post, so both share one handler.
    ModuleDs.AfterDelete = [this](TDataSet& d) { ModuleDsAfterPost(d); };
    // Every open here is synchronous: the count is reported, and the window painted, a few times
    // a second while the rows arrive.
    ModuleDs.OnFetchProgress = [this](TCustomADODataSet& d, int64_t fetched) {
        FFetchStarted = true;
        FFetchPause.Step([&] {
            if (OnFetchProgress)
                OnFetchProgress(*this, &d, fetched, d.MaxRecords());
        });
    };
    ModuleSrc.SetDataSet(&ModuleDs);
}

// The base goes first because AdoConnectionMod() reads FConnectionMod. With a null or non-ADO
// module FMainConnection becomes null and both datasets are left without a connection.
void TAdoDsMod::SetConnectionMod(TCustomConnectionMod* Value) {
    TCustomDsMod::SetConnectionMod(Value);
    TAdoConnectionMod* ado = AdoConnectionMod();
    FMainConnection = ado ? &ado->MainConnection : nullptr;
    BindModuleDs();
    ModuleDs.SetConnection(FMainConnection);
    ModuleQry.SetConnection(FMainConnection);
}

// ---------------------------------------------------------------- simple slots

bool TAdoDsMod::GetConnectionConnected() {
    return ModuleDs.Connection() && ModuleDs.Connection()->Connected();
}

void TAdoDsMod::SetModuleConnection(TDataSet* DataSet) {
    // A command closes the shown result too: its pending changes are asked about first.
    CheckDropPendingChanges();
    ModuleDs.Close();
    // A dataset of another kind gets no connection, but the shown result has been closed by then
    // all the same.
    auto* ds = dynamic_cast<TCustomADODataSet*>(DataSet);
    if (!ds)
        return;
    // A module bound to no saved connection element has nothing to attach to.
    const bool noElement = FConnectionMod && FConnectionMod->ConnectionInfo() &&
                           FConnectionMod->ConnectionInfo()->ConnectionMode() == TConnectionMode::cmDB &&
                           FConnectionMod->ConnectionInfo()->ConnetionNode().IsNull();
    ds->SetConnection(noElement ? nullptr : FMainConnection);
}

// The lock type is picked from this mode in ModuleDsBeforeOpen, so the result is closed and the
// new mode takes hold with the next open.
void TAdoDsMod::SetCacheUpdateMode(bool Value) {
    CheckDropPendingChanges();
    TCustomDsMod::SetCacheUpdateMode(Value);
    ModuleDs.Close();
}

// Only prepares the statement; nothing runs until DataSetOpen. Setting cmdText also ends the file
// state a previous LoadFile left behind, which turns logging and immediate updates back on.
void TAdoDsMod::SetSQL(const QString& Value) {
    TCustomDsMod::SetSQL(Value);
    ModuleDs.Close();
    ModuleSrc.SetDataSet(nullptr);
    ModuleSrc.SetDataSet(&ModuleDs);
    ModuleQry.Close();
    ModuleDs.SetConnection(FMainConnection);
    ModuleDs.SetCommandType(TCommandType::cmdText);
    ModuleDs.SetSQL(Value);
}

void TAdoDsMod::SetSortFields(const QString& Value) {
    ModuleDs.SetIndexFieldNames(Value);
}

bool TAdoDsMod::UpdateStatus() {
    return ModuleDs.Active() && ModuleDs.UpdateStatus() != TUpdateStatus::usUnmodified;
}

// Asks for the lock type the result was opened with rather than the current mode flag, so the
// answer fits the rows actually shown.
bool TAdoDsMod::ApplyUpdatesEnabled() {
    return ModuleDs.Active() && ModuleDs.LockType() == TADOLockType::ltBatchOptimistic;
}

bool TAdoDsMod::DataSetExecuteEnabled() {
    return FMainConnection && FMainConnection->Connected() && !AsyncSelectExecuting() &&
           !AsyncCommandExecuting();
}

QString TAdoDsMod::GetLoadFileFilter() {
    return AdoLoadFileFilter();
}

void TAdoDsMod::OnConnect() {
    ModuleDs.SetConnection(FMainConnection);
}

// The result is closed while its connection is still attached; only then is the connection taken
// away.
void TAdoDsMod::OffConnect() {
    TCustomDsMod::OffConnect();
    ModuleDs.Close();
    ModuleDs.SetConnection(nullptr);
}

// With synchronous runs there is no worker to stop, so cancelling just closes the result and the
// force flag has no effect.
void TAdoDsMod::AsyncSelectExecuteCancel(bool) {
    ModuleDs.Close();
}

void TAdoDsMod::AsyncCommandExecuteCancel(bool) {
    ModuleQry.Close();
}

// A result loaded from a file has no statement behind it that could deliver further rows.
bool TAdoDsMod::MoreRowsExist() {
    return ModuleDs.Active() && ModuleDs.CommandType() != TCommandType::cmdFile && ModuleDs.MoreRecords();
}

// ---------------------------------------------------------------- updates

void TAdoDsMod::DoApplyUpdates() {
    // Settles a row edit still in progress first, so that its values are part of the batch.
    ModuleDs.CheckBrowseMode();
    ModuleDs.UpdateBatch();
}

void TAdoDsMod::CancelUpdates() {
    if (!ModuleDs.Active())
        return;
    // Cancel drops the edit in progress, which is not yet in the change log; CancelBatch then
    // drops the logged changes.
    ModuleDs.Cancel();
    ModuleDs.CancelBatch();
}

void TAdoDsMod::RevertRecord() {
    if (!ModuleDs.Active())
        return;
    ModuleDs.Cancel();
    ModuleDs.RevertRecord();
}

// With cached updates the change waits in the log for ApplyUpdates; a result loaded from a file
// has no table to write to at this point.
void TAdoDsMod::ModuleDsAfterPost(TDataSet&) {
    // Without cached updates a posted or deleted row is written at once.
    if (FCacheUpdateMode || ModuleDs.CommandType() == TCommandType::cmdFile)
        return;
    // An error is shown and goes no further, so the Post or Delete that led here returns normally
    // to its caller.
    try {
        ApplyUpdates();
    } catch (const std::exception& e) {
        // Temporary mode re-raises; the change stays marked for the user to correct.
        MyMessageDlg(ErrorText(e), TMsgDlgType::mtError, TMsgDlgButtons{TMsgDlgBtn::mbOK});
    }
}

// ---------------------------------------------------------------- sorting

QString TAdoDsMod::SortText(const TSortList& inSortList) {
    // Entries keep their list order, so the first one is the leading sort key. A list whose
    // entries all have sdNon gives an empty text, which SortColumn uses to remove the sort.
    QStringList parts;
    for (const TSortItem& item : inSortList) {
        if (item.Direction == TSortDirection::sdNon)
            continue;
        parts << item.FieldName + (item.Direction == TSortDirection::sdAsc ? QStringLiteral("  ASC")
                                                                           : QStringLiteral(" DESC"));
    }
    return parts.join(u',');
}

void TAdoDsMod::SortColumn(const TSortList& inNextSortList) {
    if (!ModuleDs.Active())
        return;
    // If the dataset refuses the sort text, the result falls back to unsorted instead of passing
    // the error on.
    try {
        ModuleDs.SetIndexFieldNames(SortText(inNextSortList));
    } catch (const std::exception&) {
        ModuleDs.SetIndexFieldNames(QString());
    }
}

// ---------------------------------------------------------------- parameters

TParamList TAdoDsMod::GetParamListByDs(TDataSet* DataSet, const QString& SQL) {
    TParamList list;
    // A null dataset or one of another kind falls back to the parameters of ModuleDs.
    auto* ds = dynamic_cast<TCustomADODataSet*>(DataSet);
    TAdoConnectionMod::DoGetParamList(ds ? ds->Parameters() : ModuleDs.Parameters(), SQL, list);
    return list;
}

void TAdoDsMod::ParamValueToDataSet(TDataSet* DataSet, const TParamList& List) {
    auto* ds = dynamic_cast<TCustomADODataSet*>(DataSet);
    // Without an ADO connection module the values are dropped silently.
    if (TAdoConnectionMod* ado = AdoConnectionMod())
        ado->DoParamValueToDataSet(ds ? ds->Parameters() : ModuleDs.Parameters(), List, true);
}

// An empty SQL leaves the command text alone and reads the parameters it already has;
// DoExecute_Sync relies on this after setting the statement itself.
TParamList TAdoDsMod::GetParamListByCom(const QString& SQL) {
    if (!SQL.isEmpty())
        ModuleQry.SetSQL(SQL);
    TParamList list;
    TAdoConnectionMod::DoGetParamList(ModuleQry.Parameters(), QString(), list);
    return list;
}

void TAdoDsMod::ParamValueToCommand(const TParamList& List) {
    if (TAdoConnectionMod* ado = AdoConnectionMod())
        ado->DoParamValueToDataSet(ModuleQry.Parameters(), List, true);
}

// ---------------------------------------------------------------- open

void TAdoDsMod::DataSetOpen(std::function<void()> inFinished) {
    TCustomDsMod::DataSetOpen(inFinished);
    // Kept in a member and called at the end of this method; an aborted or failed open never
    // reaches that call.
    FFinished = inFinished;
    // Opening again runs the statement again (a new limit, new parameters); the base has asked
    // before pending edits go.
    if (ModuleDs.Active()) {
        // The edit in progress is discarded explicitly before the close.
        ModuleDs.Cancel();
        ModuleDs.Close();
    }
    try {
        TModuleWaitCursor wait;
        // ModuleDsBeforeOpen and ModuleDsAfterOpen both run inside this call, so whatever they
        // throw lands in the handlers below.
        ModuleDs.Open();
    } catch (const EAbort&) {
        // A declined parameter prompt arrives here as EAbort: the open ends quietly, with no log
        // entry and no error to the caller.
        FAsyncDataOpening = false;
        return;
    } catch (const std::exception& e) {
        FAsyncDataOpening = false;
        // The tag still holds the number LogStart gave the statement, which ties the error to its
        // start entry.
        if (FConnectionMod)
            FConnectionMod->LogOutMessage(int(ModuleDs.Tag()), ErrorText(e), false);
        throw;
    }
    // Every open is synchronous here: the rows are all there now.
    if (FFinished)
        FFinished();
}

// Draws a new number and stores it in the dataset's tag, where the end and error entries pick it
// up. Parameters are logged one per line: id with value 5 and name with value X give ":id=5" and
// ":name=X".
void TAdoDsMod::LogStart(TCustomADODataSet& DataSet) {
    if (!FConnectionMod)
        return;
    DataSet.SetTag(FConnectionMod->GetLogNumber());
    QStringList params;
    for (int i = 0; i < DataSet.Parameters().Count(); ++i) {
        const TUniParam& p = DataSet.Parameters()[i];
        params << Format(QStringLiteral(":%s=%s"), {p.Name(), p.Value().ToText()});
    }
    FConnectionMod->LogOutStart(int(DataSet.Tag()), FSqlStartTime, DataSet.CommandText(), false,
                                params.join(kCrLf));
}

void TAdoDsMod::ModuleDsBeforeOpen(TDataSet&) {
    // FFileOpen covers the load in progress, the command type a file result that is opened again
    // later.
    const bool fromFile = FFileOpen || ModuleDs.CommandType() == TCommandType::cmdFile;
    if (!fromFile)
        PrepareDataSet(&ModuleDs);
    else
        LoadCacheUpdateMode();
    // The sort of the last result may name columns this one lacks; AfterOpen puts it back for
    // a refresh.
    ModuleDs.SetIndexFieldNames(QString());
    // A refresh keeps the filter and the parameter values of the last run; a fresh select drops
    // the filter and asks for the values.
    if (!FRefreshing && !fromFile) {
        ModuleDs.SetFiltered(false);
        if (OnDataSetParam) {
            TParamList list = GetParamListByDs(&ModuleDs, QString());
            if (!AskDataSetParam(list))
                Abort();
        }
    }
    bool unchanged = false;
    const int64_t limit = FetchLimitOfOpen(unchanged);
    // A negative limit becomes 0, which stands for no limit, and a limit beyond the int range is
    // capped: -1 gives 0, 200 stays 200, 5000000000 gives 2147483647.
    if (!unchanged)
        ModuleDs.SetMaxRecords(limit < 0 ? 0 : int(qMin<int64_t>(limit, INT_MAX)));
    else if (FRecordCountLimiter && FMaxRecordCount > 0 && ModuleDs.MaxRecords() == 0)
        // No mode chosen yet: the limiter still holds; a first open never fetches unlimited.
        ModuleDs.SetMaxRecords(int(qMin<int64_t>(FMaxRecordCount, INT_MAX)));
    // Batch locking collects changes for ApplyUpdates; with the other type ModuleDsAfterPost
    // writes each row at once.
    ModuleDs.SetLockType(FCacheUpdateMode ? TADOLockType::ltBatchOptimistic : TADOLockType::ltOptimistic);
    if (OnBeforeOpen)
        OnBeforeOpen(*this, &ModuleDs);
    // The clocks start last, so time spent in the parameter prompt or in OnBeforeOpen does not
    // count as running time.
    FFetchPause.Restart();
    FSqlStartTime = NowTimeStamp();
    FSqlStartTickCount = FFetchStartTickCount = GetTickCount64();
    if (!fromFile)
        LogStart(ModuleDs);
}

void TAdoDsMod::ModuleDsAfterOpen(TDataSet& DataSet) {
    FFetchStarted = false;
    FSqlEndTickCount = GetTickCount64();
    FAsyncDataOpening = false;
    // Only a refresh gets the earlier sort back. If the new result lacks one of its columns, the
    // failure is caught and the rows stay unsorted.
    try {
        ModuleDs.SetIndexFieldNames(FRefreshing ? FOldSortFeild : QString());
    } catch (const std::exception&) {
        ModuleDs.SetIndexFieldNames(QString());
    }
    // Opens from a file wrote no start entry, so they get no end entry either.
    if (FConnectionMod && !FFileOpen && ModuleDs.CommandType() != TCommandType::cmdFile)
        FConnectionMod->LogOutOpenEnd(int(ModuleDs.Tag()), FSqlStartTime, FSqlStartTickCount,
                                      FSqlEndTickCount, ModuleDs.RecordCount(), false);
    ProtectUnwritableFields(ModuleDs, ModuleDs.WritableColumns());
    if (OnAfterOpen)
        OnAfterOpen(*this, &DataSet);
}

void TAdoDsMod::ModuleDsBeforeClose(TDataSet& DataSet) {
    // Must be saved here, before the close: the next ModuleDsBeforeOpen clears the sort, and
    // ModuleDsAfterOpen reads this copy on a refresh.
    FOldSortFeild = ModuleDs.IndexFieldNames();
    if (OnBeforeClose)
        OnBeforeClose(*this, &DataSet);
}

void TAdoDsMod::ModuleDsAfterClose(TDataSet& DataSet) {
    if (OnAfterClose)
        OnAfterClose(*this, &DataSet);
}

// ---------------------------------------------------------------- commands

void TAdoDsMod::ExecuteImpl(QString& SQL, int64_t& RowsAffected, const TParamList& Params) {
    // DoExecute_Sync has no parameter for the statement, so it is left in this member before the
    // base takes over.
    FExecSql = SQL;
    TCustomDsMod::ExecuteImpl(SQL, RowsAffected, Params);
}

void TAdoDsMod::DoExecute_Sync(int64_t& RowsAffected) {
    FIsSelect = false;
    RowsAffected = 0;
    // The order matters: the text must be set before its parameters can be listed, and their
    // values must be in place before LogStart writes them out.
    PrepareDataSet(&ModuleQry);
    ModuleQry.SetSQL(FExecSql);
    if (OnDataSetParam) {
        TParamList list = GetParamListByCom(QString());
        if (!AskDataSetParam(list))
            Abort();
    }
    // Taken after the prompt, so the logged duration leaves out the user's typing.
    FSqlStartTime = NowTimeStamp();
    FSqlStartTickCount = GetTickCount64();
    LogStart(ModuleQry);
    // The driver's count; a statement that changes no rows counts none (its -1 is no count).
    const int n = ModuleQry.ExecSQL();
    RowsAffected = n < 0 ? 0 : n;
    FSqlEndTickCount = GetTickCount64();
    if (FConnectionMod)
        FConnectionMod->LogOutEnd(int(ModuleQry.Tag()), FSqlStartTime, FSqlStartTickCount, FSqlEndTickCount,
                                  false);
}

// ---------------------------------------------------------------- files and streams

void TAdoDsMod::LoadFile(const QString& FileName, bool KeepName) {
    ModuleDs.Close();
    ModuleSrc.SetDataSet(&ModuleDs);
    // Stays in force until the next SetSQL, long after FFileOpen has been reset.
    ModuleDs.SetCommandType(TCommandType::cmdFile);
    // A file that stays is the result's source (a refresh reads it again); a temporary one is not.
    ModuleDs.SetCommandText(KeepName ? FileName : QString());
    // Resets the flag on every way out, also when the open throws; left on, it would make later
    // selects count as file loads.
    struct TFileScope {
        bool& Flag;
        explicit TFileScope(bool& f) : Flag(f) { Flag = true; }
        ~TFileScope() { Flag = false; }
    } scope(FFileOpen);
    if (KeepName)
        ModuleDs.Open();
    else
        ModuleDs.LoadFromFile(FileName);
}

void TAdoDsMod::DataSetRefresh() {
    if (ModuleDs.CommandType() != TCommandType::cmdFile) {
        TCustomDsMod::DataSetRefresh();
        return;
    }
    // A loaded result is read again from its file, once pending edits may go.
    if (ModuleDs.CommandText().isEmpty())
        return;
    // The row edit is settled before the question, so that it counts among the pending changes; a
    // refusal leaves the result as it is.
    if (ModuleDs.Active()) {
        ModuleDs.CheckBrowseMode();
        if (!ConfirmDropPendingChanges())
            return;
    }
    // Makes ModuleDsAfterOpen put the sort back that the close inside LoadFile saves.
    FRefreshing = true;
    struct TResetRefreshing {
        bool& Flag;
        ~TResetRefreshing() { Flag = false; }
    } reset{FRefreshing};
    LoadFile(ModuleDs.CommandText(), true);
}

// The loading state is held by a scope object, so it ends even if the file cannot be read.
void TAdoDsMod::LoadFromFile(const QString& FileName) {
    struct TLoadingScope {
        TAdoDsMod& M;
        explicit TLoadingScope(TAdoDsMod& m) : M(m) { M.SetLoading(true); }
        ~TLoadingScope() { M.SetLoading(false); }
    } loading(*this);
    LoadFile(FileName, true);
}

void TAdoDsMod::SaveToFile(const QString& FileName) {
    if (!ModuleDs.Active())
        return;
    ModuleDs.CheckBrowseMode();
    // Compared in upper case: "result.xml" is written as XML, while "result.adt" or a name without
    // suffix becomes binary.
    const bool xml = QFileInfo(FileName).suffix().toUpper() == u"XML";
    ModuleDs.SaveToFile(FileName, xml ? TDataPacketFormat::dfXML : TDataPacketFormat::dfBinary);
}

void TAdoDsMod::LoadFromStream(QIODevice& AStream, int) {
    struct TLoadingScope {
        TAdoDsMod& M;
        explicit TLoadingScope(TAdoDsMod& m) : M(m) { M.SetLoading(true); }
        ~TLoadingScope() { M.SetLoading(false); }
    } loading(*this);
    ModuleDs.Close();
    const std::unique_ptr<QTemporaryFile> file = NewTemporaryFile();
    const QByteArray bytes = AStream.readAll();
    // write() may only have filled the buffer, so flush() is checked too; otherwise a full disk
    // could go unnoticed until the load.
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw Exception(QStringLiteral("一時ファイルに書き込めません: %1").arg(file->errorString()));
    file->close();
    // The temporary file vanishes when this method returns, so its name must not be kept as a
    // source for refreshing.
    LoadFile(file->fileName(), false);
}

void TAdoDsMod::SaveToStream(QIODevice& AStream) {
    if (!ModuleDs.Active())
        return;
    ModuleDs.CheckBrowseMode();
    const std::unique_ptr<QTemporaryFile> file = NewTemporaryFile();
    // close() releases the handle but leaves the file on disk, so SaveToFile can write to it by
    // name.
    file->close();
    ModuleDs.SaveToFile(file->fileName(), TDataPacketFormat::dfBinary);
    QFile saved(file->fileName());
    if (!saved.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("一時ファイルを読めません: %1").arg(saved.errorString()));
    const QByteArray bytes = saved.readAll();
    // A short write counts as an error, since a truncated packet would be useless to the reader.
    if (AStream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("ストリームに書き込めません: %1").arg(AStream.errorString()));
}
