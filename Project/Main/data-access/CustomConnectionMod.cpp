/*
 * Holds what a database connection does whatever the back end: it keeps the schema in three memory
 * tables, reads the options of the bound connection node, starts and ends automatic transactions,
 * logs statements, and looks up table and column names. A connect takes an options snapshot, then
 * clears what belonged to the former schema, reads the schema into the memory tables and builds
 * the table list from their rows. A disconnect saves the schema first and closes the tables
 * afterwards. A statement passes through the transaction check before the back end's own Do...
 * method runs it, and the caller ends the automatic transaction with the commit or rollback check.
 * Log lines go to a list in memory, and for synchronous statements also to a file that is opened
 * when a connection is bound.
 */
#include "Project/Main/data-access/CustomConnectionMod.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/Format.h"
#include "Platform/Core/Paths.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QDir>
#include <QFileInfo>

TConnectionModHooks ConnectionModHooks;

// ---- time helpers ----

QString FormatMilliseconds(qint64 ms) {
    // The remainder is padded to three digits, so 12045 ms reads 12.045秒 and not 12.45秒.
    return Format(QStringLiteral("%d.%.3d秒"), {ms / 1000, ms % 1000});
}

// Each unit is what remains after the larger one: Time 3723004 gives hour 1, minute 62 - 60 = 2,
// second 3723 - 62 * 60 = 3 and 4 ms, so 01:02:03.004. The date part is ignored. The log methods
// use it to show a time of day.
QString FormatDuration(const TTimeStamp& stamp) {
    const qint64 t = stamp.Time;
    const qint64 hours = t / 3600000;
    return Format(QStringLiteral("%0.2d:%0.2d:%0.2d.%.3d"),
                  {hours, t / 60000 - hours * 60, t / 1000 - (t / 60000) * 60, t % 1000});
}

QString FormatLogTime(const TTimeStamp& stamp) {
    // The date is converted with a zero time, so a Time of more than one day, which
    // AddMilliseconds can produce, does not move the printed date.
    const TDateTime day = TimeStampToDateTime(TTimeStamp{stamp.Date, 0});
    const qint64 t = stamp.Time;
    return Format(QStringLiteral("%s %d:%2d:%2d.%.3d"),
                  {FormatDateTime(QStringLiteral("yyyy/MM/dd"), day), t / 3600000, (t / 60000) % 60,
                   (t / 1000) % 60, t % 1000});
}

TTimeStamp AddMilliseconds(const TTimeStamp& stamp, qint64 n) {
    // The day is not carried: a statement started two seconds before midnight that ran for five
    // ends at hour 24 of its start date when formatted, since the formatters do not reduce the
    // hours by 24.
    return TTimeStamp{stamp.Date, stamp.Time + n};
}

TTimeStamp NowTimeStamp() {
    return DateTimeToTimeStamp(Now());
}

// Turns a connection name into a single file name part. Separators and control characters become
// an underscore one for one, and then pairs of dots do too: "a/../b" becomes "a_.._b" and then
// "a____b".
QString SafeFileNameComponent(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (c == u'/' || c == u'\\' || u < 0x20 || u == 0x7F)
            out += u'_';
        else
            out += c;
    }
    // Two dots in a row are the parent folder wherever a later join might split the name.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("__"));
    // An empty name or a lone dot would not name a file of its own, so both become an underscore.
    if (out.isEmpty() || out == QLatin1String("."))
        out = QStringLiteral("_");
    return out;
}

namespace {

// Cuts blanks, tabs and line ends from the end only, so the indentation of a statement's first
// line stays in the log.
QString TrimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && (s[n - 1] == u' ' || s[n - 1] == u'\t' || s[n - 1] == u'\r' || s[n - 1] == u'\n'))
        --n;
    return s.left(n);
}

// Declares the columns only; the tables become usable when EnsureSchemaTableOpen creates their
// data sets. Other methods here find these columns by their literal names and read a column they
// can't find as empty, so a renamed column shows up as missing data and not as an error.
void DefineSchemaTables(TMemTable& tables, TMemTable& fields, TMemTable& indexes) {
    using enum TFieldType;
    // Size 0 stands for types that need no length, and an empty label leaves the column without a
    // display text of its own.
    auto add = [](TMemTable& t, const char* name, TFieldType type, int size = 0, bool hidden = false,
                  const QString& label = QString()) {
        TFieldDef& d = t.FieldDefs().Add(QString::fromLatin1(name), type, size);
        d.Hidden = hidden;
        d.DisplayLabel = label;
    };
    const QString jp = QStringLiteral("日本語名");
    add(tables, "TABLE_CATALOG", ftWideString, 128);
    add(tables, "TABLE_SCHEMA", ftWideString, 128);
    add(tables, "TABLE_TYPE", ftWideString, 50);
    add(tables, "TABLE_NO", ftInteger, 0, true);
    add(tables, "TABLE_NAME", ftWideString, 128);
    add(tables, "JAPANESE_TABLE_NAME", ftWideString, 128);
    add(tables, "COMMENT", ftWideString, 200);
    add(tables, "GotFieldInfo", ftBoolean);
    add(tables, "GotIndexInfo", ftBoolean);

    add(fields, "TABLE_NO", ftInteger, 0, true);
    add(fields, "COLUMN_NO", ftInteger, 0, true);
    add(fields, "TABLE_CATALOG", ftWideString, 128);
    add(fields, "TABLE_SCHEMA", ftWideString, 128);
    add(fields, "TABLE_NAME", ftWideString, 128);
    add(fields, "JAPANESE_TABLE_NAME", ftWideString, 128, false, jp);
    add(fields, "COLUMN_NAME", ftWideString, 128);
    add(fields, "JAPANESE_COLUMN_NAME", ftWideString, 128, false, jp);
    add(fields, "IS_PRIMARY", ftBoolean);
    add(fields, "IS_NULLABLE", ftBoolean);
    add(fields, "DATA_TYPE", ftInteger);
    add(fields, "DATA_TYPE_NAME", ftWideString, 30);
    add(fields, "CHARACTER_MAXIMUM_LENGTH", ftInteger);
    add(fields, "NUMERIC_PRECISION", ftInteger);
    add(fields, "NUMERIC_SCALE", ftInteger);
    add(fields, "Visible", ftBoolean);
    add(fields, "WhereCheck", ftBoolean);
    add(fields, "WhereOperation", ftWideString, 8);
    add(fields, "WhereValue", ftWideString, 80);
    add(fields, "OrderValue", ftSmallint);
    add(fields, "OrderKind", ftSmallint);
    add(fields, "COMMENT", ftWideString, 200);
    add(fields, "SIZE", ftWideString, 20);
    add(fields, "IS_FIXEDCHAR", ftBoolean);
    add(fields, "DEFAULT_VALUE", ftString, 50);

    add(indexes, "TABLE_NO", ftInteger, 0, true);
    add(indexes, "COLUMN_NO", ftInteger, 0, true);
    add(indexes, "TABLE_CATALOG", ftWideString, 128);
    add(indexes, "TABLE_SCHEMA", ftWideString, 128);
    add(indexes, "TABLE_NAME", ftWideString, 128);
    add(indexes, "JAPANESE_TABLE_NAME", ftWideString, 128, false, jp);
    add(indexes, "INDEX_NAME", ftWideString, 128);
    add(indexes, "COLUMN_NAME", ftWideString, 128, false, QStringLiteral("物理名"));
    add(indexes, "JAPANESE_COLUMN_NAME", ftWideString, 128, false, jp);
    add(indexes, "IS_PRIMARY", ftBoolean, 0, false, QStringLiteral("ﾌﾟﾗｲﾏﾘ"));
    add(indexes, "IS_UNIQUE", ftBoolean, 0, false, QStringLiteral("ﾕﾆｰｸ"));
    add(indexes, "SORT_ORDER", ftString, 20, false, QStringLiteral("並び順"));
    add(indexes, "COMMENT", ftWideString, 200, false, QStringLiteral("備考"));

    // The schema is the program's own record of the database, never applied anywhere: edits
    // (the field list's ticks, the imports' flags) change the rows directly, and no loaded row
    // ever shows as a pending change.
    for (TMemTable* t : {&tables, &fields, &indexes})
        t->SetLogChangesOnOpen(false);
}

// A missing column and a null value both give an empty string, so callers can't tell the two
// apart.
QString FieldText(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

} // namespace

// ---- life ----

TCustomConnectionMod::TCustomConnectionMod(QObject* AOwner)
    : QObject(AOwner), FTableDefMod(std::make_unique<TDatModTableDef>()),
      FTableSchemaClt(std::make_unique<TMemTable>()), FFieldSchemaClt(std::make_unique<TMemTable>()),
      FIndexSchemaClt(std::make_unique<TMemTable>()) {
    DefineSchemaTables(*FTableSchemaClt, *FFieldSchemaClt, *FIndexSchemaClt);
}

TCustomConnectionMod::~TCustomConnectionMod() {
    // Freed without BeforeDestruction (an owner that skipped it): no virtual can run here, so the
    // back end's own destructor closes its connection; the list must not keep a dangling entry.
    ConnectionModList().Remove(this);
    FLogFile.SwitchOff();
    FDBTableList.clear();
}

void TCustomConnectionMod::AfterConstruction() {
    // The flag is set before anything else is done, so a second call returns here and does not
    // enter the module in the list twice.
    if (FConstructed)
        return;
    FConstructed = true;
    FSchemaDs = FindSchemaDs();
    ConnectionModList().Add(this);
}

void TCustomConnectionMod::BeforeDestruction() {
    if (FDestroying)
        return;
    FDestroying = true;
    // The module leaves the list before it disconnects, so code that walks the list during the
    // disconnect no longer meets a module that is going away. The destructor removes it again for
    // owners that never came through here.
    ConnectionModList().Remove(this);
    try {
        // Disconnecting happens here and not in the destructor because the object is still whole
        // and the back end's overrides can still run.
        SetConnected(false);
    } catch (...) {
        // Closing must go on: the disconnect's error is shown, the module is freed all the same.
        HandleCurrentException();
    }
    // The listener is told last, and also when the disconnect failed, since the catch above does
    // not pass the error on.
    if (OnAfterDestroy)
        OnAfterDestroy(*this);
}

// ---- connect and disconnect ----

void TCustomConnectionMod::DoBeforeConnect() {
    // A forced cancel ends the attempt before the options are read again, so the former snapshot
    // stays.
    if (FForceCancelConnect)
        Abort();
    // The options were also read when the connection was bound; reading them again picks up
    // settings changed between then and this connect.
    TakeOptionsSnapshot();
}

// Runs after a connect and also from RefreshSchemaFromDB. The counters, the completion lists and
// the type map belong to the former schema, so they are cleared before ReadDBInfo gets its turn.
void TCustomConnectionMod::DoAfterConnect() {
    FsiTablesOK = false;
    FColNo = 0;
    FIndexNo = 0;
    FTableNo = 0;
    FAsistList.clear();
    FAsistDisplay.clear();
    FDataTypeMap.clear();
    {
        // The inner block ends the wait cursor before OnAfterConnect runs, so a listener that
        // shows a dialog does not show it under a wait cursor.
        TModuleWaitCursor wait;
        if (FConnectionInfo) {
            // The order matters: MakeDBTableList copies the rows of the table schema, so it has to
            // follow ReadDBInfo. With no connection bound neither runs, but OnAfterConnect is
            // still called.
            ReadDBInfo(FDoGetSchemaFromDB, FTemporaryMode);
            MakeDBTableList();
        }
    }
    if (OnAfterConnect)
        OnAfterConnect(*this);
}

// The schema must be saved at this point because DoAfterDisconnect closes the tables that hold it.
// A temporary connection leaves nothing behind.
void TCustomConnectionMod::DoBeforeDisconnect() {
    if (!FTemporaryMode)
        SaveSchema();
}

void TCustomConnectionMod::DoAfterDisconnect() {
    FTableDefMod->DBClose();
    FUserID.clear();
    // Listeners are called before the schema tables close, so they can still read the rows. The
    // row indexes go last, together with the tables they belong to.
    if (OnAfterDisconnect)
        OnAfterDisconnect(*this);
    FIndexSchemaClt->Close();
    FFieldSchemaClt->Close();
    FTableSchemaClt->Close();
    FTableRowIndex.reset();
    FFieldRowIndex.reset();
}

// A table that is already open keeps its rows; only a closed one is created anew, from the columns
// declared in DefineSchemaTables.
void TCustomConnectionMod::EnsureSchemaTableOpen(TMemTable& table) {
    if (!table.Active())
        table.CreateDataSet();
}

// Reader and writer of the flag take the same lock, so a schema read in one thread can be told to
// stop from another.
bool TCustomConnectionMod::StopGetSchemaFromDB() const {
    std::lock_guard lock(FBreakCriticalSection);
    return FStopGetSchemaFromDB;
}

void TCustomConnectionMod::SetStopGetSchemaFromDB(bool v) {
    std::lock_guard lock(FBreakCriticalSection);
    FStopGetSchemaFromDB = v;
}

// Brings the table definitions into the loaded schema without asking the database again. When
// ApplyTableDefToSchema reports that nothing was applied, the result is false and the lists, the
// saved schema and the listeners are left alone.
bool TCustomConnectionMod::RefreshTableDef() {
    TModuleWaitCursor wait;
    FTableSchemaClt->DisableControls();
    FFieldSchemaClt->DisableControls();
    FIndexSchemaClt->DisableControls();
    bool applied = false;
    // Controls are disabled during the update and must be enabled again on both ways out, or the
    // bound views would stay frozen after an error. The exception then goes on to the caller.
    try {
        applied = ApplyTableDefToSchema();
    } catch (...) {
        FIndexSchemaClt->EnableControls();
        FFieldSchemaClt->EnableControls();
        FTableSchemaClt->EnableControls();
        throw;
    }
    FIndexSchemaClt->EnableControls();
    FFieldSchemaClt->EnableControls();
    FTableSchemaClt->EnableControls();
    if (!applied)
        return false;
    // The completion offers the Japanese names just read: the lists are made again, since the
    // words already in them would otherwise keep their old display lines.
    FAsistList.clear();
    FAsistDisplay.clear();
    SetSyntComple(FAsistList, FAsistDisplay, 20000, QString(), QString(), false);
    // The table list holds copies of the Japanese names and comments, so it is rebuilt once the
    // rows have changed, and before listeners are told.
    MakeDBTableList();
    SaveSchema();
    // No connect took place; the same event is reused so that listeners read the changed schema
    // again.
    if (OnAfterConnect)
        OnAfterConnect(*this);
    return true;
}

// Keeps the newest value first. Only the first entry is compared, so repeating the last value adds
// nothing, but using A, then B, then A again gives A, B, A.
void TCustomConnectionMod::AddParamHistory(const QString& inName, const QString& inValue) {
    if (!CommonMod)
        return;
    QStringList& list = CommonMod->ParamPickList(inName);
    if (list.isEmpty() || list.first() != inValue)
        list.prepend(inValue);
}

void TCustomConnectionMod::RefreshSchemaFromDB() {
    // Rebuilding the schema of a closed connection would empty the tables and tell every
    // listener a connect happened that did not: the message is the whole answer.
    if (!IsConnected()) {
        MyMessageDlg(QStringLiteral("接続されていません。"), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return;
    }
    // Runs the whole after-connect path, so the completion lists are emptied, the schema is read
    // again and OnAfterConnect reaches the listeners just as after a real connect.
    DoAfterConnect();
}

// ---- binding, options and the log file ----

TXMLConnectionType TCustomConnectionMod::BoundNode() const {
    // Gives a null node when no connection is bound. The option readers below test for that and
    // return a fixed default.
    return FConnectionInfo ? FConnectionInfo->ConnetionNode() : TXMLConnectionType();
}

// The pointer is stored first because both calls after it read it. Null is allowed: the options
// then take their unbound defaults and no log file is opened. The module's destructor does not
// free the object.
void TCustomConnectionMod::SetConnectionInfo(TConnectionInfo* Value) {
    FConnectionInfo = Value;
    TakeOptionsSnapshot();
    OpenLogFile();
}

TAutoTransactionMode TCustomConnectionMod::AutoTransactionMode() const {
    const TXMLConnectionType node = BoundNode();
    if (node.IsNull())
        return TAutoTransactionMode::atNone;
    // A bound connection without this setting also means atNone, so no automatic transaction
    // starts unless it is asked for.
    return StrToAutoTransactionMode(
        GetChildStrDef(node, QStringLiteral("AutoTransactionMode"), QStringLiteral("atNone")),
        TAutoTransactionMode::atNone);
}

bool TCustomConnectionMod::AutoCommit() const {
    const TXMLConnectionType node = BoundNode();
    // Automatic commit is the default both without a binding and without a setting; the commit and
    // rollback checks ask this each time they run.
    return node.IsNull() ? true : GetChildBoolDef(node, QStringLiteral("AutoCommit"), true);
}

bool TCustomConnectionMod::CacheUpdateMode() const {
    const TXMLConnectionType node = BoundNode();
    return node.IsNull() ? true : GetChildBoolDef(node, QStringLiteral("CacheUpdate"), true);
}

bool TCustomConnectionMod::BlankToNull() const {
    const TXMLConnectionType node = BoundNode();
    return node.IsNull() ? true : GetChildBoolDef(node, QStringLiteral("BlankToNull"), true);
}

bool TCustomConnectionMod::TrimFixedChar() const {
    const TXMLConnectionType node = BoundNode();
    return node.IsNull() ? false : GetChildBoolDef(node, QStringLiteral("TrimFixedChar"), false);
}

int TCustomConnectionMod::MaxRecordCount() const {
    const TXMLConnectionType node = BoundNode();
    return node.IsNull() ? 100000 : GetChildIntDef(node, QStringLiteral("MaxRecordCount"), 100000);
}

bool TCustomConnectionMod::RecordCountLimiter() const {
    const TXMLConnectionType node = BoundNode();
    // The two defaults differ here: false when nothing is bound, but true when a connection is
    // bound and its node has no such setting.
    return node.IsNull() ? false : GetChildBoolDef(node, QStringLiteral("RecordCountLimiter"), true);
}

bool TCustomConnectionMod::AllColumnSchema() const {
    const TXMLConnectionType node = BoundNode();
    return node.IsNull() ? true : GetChildBoolDef(node, QStringLiteral("AllColumnSchema"), true);
}

// Copies the node's settings into one plain value, so that another thread can use them without
// touching the XML node. A setting changed later does not reach the snapshot until the next
// binding or connect, while the single readers above see it at once.
void TCustomConnectionMod::TakeOptionsSnapshot() {
    TConnectionOptions o;
    o.BlankToNull = BlankToNull();
    o.TrimFixedChar = TrimFixedChar();
    o.AutoTransactionMode = AutoTransactionMode();
    o.AutoCommit = AutoCommit();
    o.CacheUpdateMode = CacheUpdateMode();
    o.RecordCountLimiter = RecordCountLimiter();
    o.MaxRecordCount = MaxRecordCount();
    o.AllColumnSchema = AllColumnSchema();
    o.TemporaryMode = FTemporaryMode;
    // The lock is taken only now, after the node has been read, so a reader in another thread
    // waits for no more than one assignment.
    std::lock_guard lock(FOptionsLock);
    FOptions = o;
}

// Returns a copy made under the lock, so the caller holds one consistent set of options even if a
// new snapshot is taken meanwhile.
TConnectionOptions TCustomConnectionMod::OptionsSnapshot() const {
    std::lock_guard lock(FOptionsLock);
    return FOptions;
}

QString TCustomConnectionMod::GetLogDir() {
    // The program folder is the place the user looks for logs; an installed program's folder is
    // usually not writable, and then the logs go beside the per-user settings.
    const QString programDir = ProgramDir();
    const QFileInfo logs(programDir + QStringLiteral("/Logs"));
    // An existing Logs entry must itself be a writable folder, so a plain file of that name leads
    // to the per-user place. If there is none, the program folder must be writable, because Logs
    // still has to be created in it. Nothing is created here; OpenLogFile does that.
    if (logs.exists() ? (logs.isDir() && logs.isWritable())
                      : QFileInfo(programDir).isDir() && QFileInfo(programDir).isWritable())
        return logs.filePath();
    return UserDataDir() + QStringLiteral("/Logs");
}

// Called at each binding, but the file is named only once: while a file name is set, a further
// binding goes on writing to the same file. With saving switched off the log is cleared.
void TCustomConnectionMod::OpenLogFile() {
    try {
        if (!ApplicationSettei.AutoSqlLogSave) {
            FLogFile.Clear();
            return;
        }
        if (!FLogFile.FileName().isEmpty() || !FConnectionInfo)
            return;
        const QString dir = GetLogDir();
        if (!QFileInfo(dir).isDir())
            QDir().mkpath(dir);
        // The folder is tested again because mkpath may have failed; in that case no file name is
        // set, and a later binding tries again.
        if (!QFileInfo(dir).isDir() || !ApplicationSettei.AutoSqlLogSave)
            return;
        const QString name = FConnectionInfo->ConnectionName();
        // The name is made fit for a file and followed by the time down to the millisecond, which
        // keeps logs of the same connection apart.
        const QString fileName = IncludeTrailingPathDelimiter(dir) + SafeFileNameComponent(name) +
                                 FormatDateTime(QStringLiteral("yyMMddhhmmsszzz"), Now()) +
                                 QStringLiteral(".Log");
        FLogFile.SetFileName(fileName);
        FLogFile.SetActive(true);
        FLogFile.SetAutoSave(true);
        // The first record tells which connection the log belongs to. The connection string goes
        // through the password removal before it is written; keep that step if this record
        // changes.
        FLogFile.Add(FormatDateTime(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"), Now()),
                     u'(' + name + QStringLiteral(") ConnectionString"),
                     AdoRemovePasswordItemsFromDescription(GetConnectionString()));
    } catch (...) {
        // A log that can't be opened must not stop the binding, so the error is dropped and the
        // log is left cleared.
        FLogFile.Clear();
    }
}

void TCustomConnectionMod::AddFileRecord(const QString& time, const QString& title,
                                         const QString& description) {
    // This is the one gate to the file: the log methods call it without testing whether a file is
    // open.
    if (FLogFile.Active())
        FLogFile.Add(time, title, description);
}

// ---- statements and transactions ----

void TCustomConnectionMod::Execute(QString& SQL, const TParamList& Params) {
    // The transaction has to be open before the back end runs the statement. It is not ended here:
    // the caller follows with CheckCommitAutoTransaction or, after an error,
    // CheckRollBackAutoTransaction.
    CheckStartAutoTransaction();
    DoExecute(SQL, Params);
}

void TCustomConnectionMod::Execute(QString& SQL, int& RecordsAffected, const TParamList& Params) {
    CheckStartAutoTransaction();
    DoExecute(SQL, RecordsAffected, Params);
}

int TCustomConnectionMod::ExecuteCommand() {
    CheckStartAutoTransaction();
    return DoExecuteCommand();
}

// The base version runs nothing and reports nothing; a back end supplies the real work.
void TCustomConnectionMod::DoExecute(QString&, const TParamList&) {}

// As above, and RecordsAffected keeps the value the caller put in.
void TCustomConnectionMod::DoExecute(QString&, int&, const TParamList&) {}

void TCustomConnectionMod::StartTransaction() {
    // The listener is told only after the back end has started the transaction; an exception from
    // it skips the event.
    DoStartTransaction();
    if (OnTransaction)
        OnTransaction(*this, TTransactionType::ttStart);
}

void TCustomConnectionMod::Commit() {
    DoCommit();
    // Cleared only once the commit has succeeded. If DoCommit throws, the flag stays set, and a
    // following CheckRollBackAutoTransaction can still roll the transaction back.
    FAutoTransactionStarted = false;
    if (OnTransaction)
        OnTransaction(*this, TTransactionType::ttCommit);
}

void TCustomConnectionMod::RollBack() {
    DoRollback();
    FAutoTransactionStarted = false;
    if (OnTransaction)
        OnTransaction(*this, TTransactionType::ttRollBack);
}

void TCustomConnectionMod::CheckStartAutoTransaction() {
    // Within an open transaction the flag is left as it is. A transaction the user started stays
    // the user's to end, while an automatic one still open from an earlier statement remains
    // marked as automatic.
    if (InTransaction())
        return;
    // The flag says a transaction was started for the statement, so the checks after it commit
    // or roll back only that one: in temporary mode none starts, and none may be ended.
    FAutoTransactionStarted = false;
    if (IsAutoTransaction() && !FTemporaryMode) {
        // The flag is set after the start, so a start that throws leaves it false and the later
        // checks have nothing to end.
        StartTransaction();
        FAutoTransactionStarted = true;
    }
}

// With AutoCommit off the automatic transaction stays open, and the user ends it through Commit or
// RollBack.
void TCustomConnectionMod::CheckCommitAutoTransaction() {
    if (FAutoTransactionStarted && AutoCommit())
        Commit();
}

void TCustomConnectionMod::CheckRollBackAutoTransaction() {
    // The same test as for the commit: with AutoCommit off, a failed statement does not undo the
    // earlier work in the open transaction.
    if (FAutoTransactionStarted && AutoCommit())
        RollBack();
}

// Queries get a transaction only in the atAlways mode. FAutoTransactionStarted is not set here, so
// the commit and rollback checks do not take this transaction for one begun for a statement.
void TCustomConnectionMod::CheckStartSelectTransaction() {
    if (AutoTransactionMode() == TAutoTransactionMode::atAlways && !InTransaction())
        StartTransaction();
}

void TCustomConnectionMod::LoaderExecute(const QString&, const QStringList&, const QStringList&,
                                         const TLoaderGetDataEvent&) {
    // The base part only makes sure of the transaction and ignores its arguments; it loads no rows
    // and calls no event.
    if (AutoTransactionMode() == TAutoTransactionMode::atAlways && !FTemporaryMode && !InTransaction())
        StartTransaction();
}

void TCustomConnectionMod::LoaderExecute(const QString&, TDataSet&, const QStringList&,
                                         const TLoaderProgressingEvent&) {
    if (AutoTransactionMode() == TAutoTransactionMode::atAlways && !FTemporaryMode && !InTransaction())
        StartTransaction();
}

// Doubles each single quote and puts quotes around the result: it's becomes 'it''s', and an empty
// text becomes ''. Other characters pass through unchanged.
QString TCustomConnectionMod::StringLiteral(const QString& inText) {
    QString v = inText;
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
}

void TCustomConnectionMod::BreakExec() {
    // Entries may have been destroyed since they were added, in which case the guarded pointer is
    // null; the cast gives null for these and for objects without the interface, and both are
    // skipped.
    for (const QPointer<QObject>& p : FDsModList)
        if (auto* mod = dynamic_cast<IConnectionDsMod*>(p.data()))
            mod->BreakAsyncExec();
}

void TCustomConnectionMod::MarkConnectionLimitsUnloaded() {
    for (const QPointer<QObject>& p : FDsModList)
        if (auto* mod = dynamic_cast<IConnectionDsMod*>(p.data()))
            mod->MarkConnectionLimitsUnloaded();
}

void TCustomConnectionMod::AddDsMod(QObject* module) {
    // Entries of destroyed modules are dropped at each addition, which keeps the list from growing
    // over a long session. Null and a module already listed are ignored.
    FDsModList.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
    if (module && !FDsModList.contains(module))
        FDsModList.append(module);
}

// Counts only modules that still exist, since dead entries stay in the list until the next
// AddDsMod.
int TCustomConnectionMod::DsModCount() const {
    int n = 0;
    for (const QPointer<QObject>& p : FDsModList)
        n += p.isNull() ? 0 : 1;
    return n;
}

// ---- SQL log ----

int TCustomConnectionMod::GetLogNumber() {
    // Numbers start at 1. A caller passes the same number to the start, end, fetch and error
    // lines, which is how the lines of one statement are matched in the log.
    return ++FLogCount;
}

void TCustomConnectionMod::LogOutStart(int LogNumber, const TTimeStamp& StartTime, const QString& CommandText,
                                       bool AsyncMode, const QString& Params) {
    // Statements run while FLoadingData is set stay out of the log; the other numbered log methods
    // make the same test, so a start line is not left without its end.
    if (FLoadingData)
        return;
    const QString sql = TrimRight(CommandText);
    FSqlLog << QString()
            << Format(QStringLiteral("---------------------[No.%d]---------------------"), {LogNumber}) << sql
            << QString();
    if (!Params.isEmpty())
        FSqlLog << Params << QString();
    FSqlLog << Format(QStringLiteral(">No.%d Start      %s"), {LogNumber, FormatDuration(StartTime)});
    // Asynchronous statements appear only in the memory log; the file record is written for
    // synchronous ones.
    if (AsyncMode)
        return;
    // The leading line break puts the statement on its own line below the record's title. Here
    // both ends are trimmed, while the memory log keeps the indentation at the start.
    QString description = QStringLiteral("\r\n") + sql.trimmed();
    if (!Params.isEmpty())
        description += QStringLiteral("\r\n\r\n") + TrimRight(Params);
    AddFileRecord(FormatLogTime(StartTime), QStringLiteral("No.%1 Start").arg(LogNumber), description);
}

void TCustomConnectionMod::LogOutEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick,
                                     quint64 EndTick, bool AsyncMode) {
    if (FLoadingData)
        return;
    // The end time is the start time plus the tick difference, not a new reading of the clock, so
    // the time and the duration on a line agree: a start at 10:00:00.000 with ticks 5000 and 6250
    // gives 10:00:01.250 and 1.250秒.
    const qint64 elapsed = qint64(EndTick - StartTick);
    const TTimeStamp at = AddMilliseconds(StartTime, elapsed);
    const QString description = QStringLiteral("実行時間      : ") + FormatMilliseconds(elapsed);
    FSqlLog << Format(QStringLiteral(">No.%d End        %s   %s"),
                      {LogNumber, FormatDuration(at), description});
    if (!AsyncMode)
        AddFileRecord(FormatLogTime(at), QStringLiteral("No.%1 End      ").arg(LogNumber), description);
}

void TCustomConnectionMod::LogOutOpenEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick,
                                         quint64 EndTick, qint64 RecordCount, bool AsyncMode) {
    if (FLoadingData)
        return;
    const qint64 elapsed = qint64(EndTick - StartTick);
    const TTimeStamp at = AddMilliseconds(StartTime, elapsed);
    QString description;
    // The asynchronous line leaves out the record count and does not use RecordCount. The
    // synchronous one adds it with digit grouping, so 12345 reads 12,345.
    if (AsyncMode)
        description =
            QStringLiteral("実行時間      : ") + Format(QStringLiteral("%s "), {FormatMilliseconds(elapsed)});
    else
        description = QStringLiteral("実行時間      : ") +
                      Format(QStringLiteral("%s  "), {FormatMilliseconds(elapsed)}) +
                      QStringLiteral("件数 : ") + FormatFloat(QStringLiteral("0,"), double(RecordCount));
    FSqlLog << Format(QStringLiteral(">No.%d Opened     %s   %s"),
                      {LogNumber, FormatDuration(at), description});
    if (!AsyncMode)
        AddFileRecord(FormatLogTime(at), QStringLiteral("No.%1 End").arg(LogNumber), description);
}

void TCustomConnectionMod::LogOutFetchStart(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick,
                                            quint64 FetchStartTick, bool AsyncMode) {
    if (FLoadingData)
        return;
    // This is the wait from the start of the statement to its first fetch, not the length of the
    // fetch itself.
    const qint64 d = qint64(FetchStartTick - StartTick);
    const TTimeStamp at = AddMilliseconds(StartTime, d);
    const QString description = QStringLiteral("Fetch開始まで : ") + FormatMilliseconds(d);
    FSqlLog << Format(QStringLiteral(">No.%d FetchStart %s   %s"),
                      {LogNumber, FormatDuration(at), description});
    if (!AsyncMode)
        AddFileRecord(FormatLogTime(at), QStringLiteral("No.%1 FetchStart").arg(LogNumber), description);
}

void TCustomConnectionMod::LogOutFetchEnd(int LogNumber, const TTimeStamp& StartTime, quint64 StartTick,
                                          quint64 FetchStartTick, quint64 FetchEndTick, bool AsyncMode) {
    if (FLoadingData)
        return;
    // Two different bases are used: the time of day counts from the statement's start, the
    // duration from the start of the fetch. With ticks 1000, 1200 and 1500 the line shows the
    // start time plus 500 ms and a duration of 0.300秒.
    const TTimeStamp at = AddMilliseconds(StartTime, qint64(FetchEndTick - StartTick));
    const QString description =
        QStringLiteral("Fetch実行時間 : ") + FormatMilliseconds(qint64(FetchEndTick - FetchStartTick));
    FSqlLog << Format(QStringLiteral(">No.%d FetchEnd   %s   %s"),
                      {LogNumber, FormatDuration(at), description});
    if (!AsyncMode)
        AddFileRecord(FormatLogTime(at), QStringLiteral("No.%1 FetchEnd").arg(LogNumber), description);
}

void TCustomConnectionMod::LogOutMessage(int LogNumber, const QString& Msg, bool AsyncMode) {
    if (FLoadingData)
        return;
    // An error has no tick values to count from, so the clock is read once and the same moment
    // serves the memory log and the file.
    const TDateTime now = Now();
    FSqlLog << Format(QStringLiteral(">No.%d Error      %s"),
                      {LogNumber, FormatDateTime(QStringLiteral("hh:mm:ss.zzz  "), now)})
            << Msg;
    if (!AsyncMode)
        AddFileRecord(
            FormatDateTime(FormatSettings().ShortDateFormat + u' ' + FormatSettings().LongTimeFormat, now),
            FormatDateTime(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"), now),
            QStringLiteral("No.%1").arg(LogNumber) + Msg);
}

// For messages that belong to no numbered statement. They go only to the file, and they are
// written during loading too.
void TCustomConnectionMod::LogOutMessage(const QString& Msg) {
    const TDateTime now = Now();
    AddFileRecord(
        FormatDateTime(FormatSettings().ShortDateFormat + u' ' + FormatSettings().LongTimeFormat, now),
        FormatDateTime(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"), now), Msg);
}

// Writes to the monitor list, which is separate from the SQL log. An empty flag or message adds no
// line, but the time line is written in any case.
void TCustomConnectionMod::SqlMonitorAddMessage(const QString& Flag, const QString& Msg) {
    if (FLoadingData)
        return;
    FSqlMonitor << FormatDateTime(QStringLiteral("----- hh:mm:ss.zzz -----"), Now());
    if (!Flag.isEmpty())
        FSqlMonitor << Format(QStringLiteral("[%s]"), {Flag});
    if (!Msg.isEmpty())
        FSqlMonitor << Msg;
}

// ---- table list and names ----

void TCustomConnectionMod::MakeDBTableList() {
    // Indexes handed out by GetTableIndex are positions in this list, so a rebuild makes the old
    // ones void. The list stays empty when the schema table is closed or has no rows.
    FDBTableList.clear();
    TMemTable& t = *FTableSchemaClt;
    if (!t.Active() || t.IsEmpty())
        return;
    // Decides whether the catalog or the schema comes first in the display text built below.
    const bool gyaku = IsSchemaCatalogGyaku();
    t.DisableControls();
    // The loop moves the current row of a table that views are bound to, so its place is kept and
    // restored at the end.
    const TBookmark keep = t.GetBookmark();
    // The fields are found once, not by name for every table.
    TField* no = t.FindField(QStringLiteral("TABLE_NO"));
    TField* schema = t.FindField(QStringLiteral("TABLE_SCHEMA"));
    TField* catalog = t.FindField(QStringLiteral("TABLE_CATALOG"));
    TField* name = t.FindField(QStringLiteral("TABLE_NAME"));
    TField* japanese = t.FindField(QStringLiteral("JAPANESE_TABLE_NAME"));
    TField* comment = t.FindField(QStringLiteral("COMMENT"));
    TField* type = t.FindField(QStringLiteral("TABLE_TYPE"));
    auto text = [](const TField* f) { return f && !f->IsNull() ? f->AsString() : QString(); };
    FDBTableList.reserve(size_t(t.RecordCount()));
    // Most tables share their schema, catalog and type with the table before: those texts are
    // shared with it rather than held and made again for each of tens of thousands of tables.
    bool first = true;
    QString lastSchema, lastCatalog, lastType, lastTypeName;
    try {
        for (t.First(); !t.Eof(); t.Next()) {
            TTableInfo info;
            info.TableNo = no && !no->IsNull() ? no->AsInteger() : 0;
            info.SchemaName = text(schema);
            info.CatalogName = text(catalog);
            info.TableName = text(name);
            info.JapaneseTableName = text(japanese);
            info.Comment = text(comment);
            QString typeText = text(type);
            // The first flag is needed because a first row with empty schema, catalog and type
            // would equal the empty start values and be taken for a repeat.
            if (!first && info.SchemaName == lastSchema && info.CatalogName == lastCatalog &&
                typeText == lastType) {
                info.SchemaName = lastSchema;
                info.CatalogName = lastCatalog;
                info.TableTypeName = lastTypeName;
            } else {
                // The display text is the type, two blanks and the qualifier. Type TABLE, schema
                // dbo and catalog Sales give "TABLE  dbo:Sales", or "TABLE  Sales:dbo" when the
                // order is reversed. The colon appears only if both parts are there, and without
                // either the type stands alone.
                const QString& outer = gyaku ? info.CatalogName : info.SchemaName;
                const QString& inner = gyaku ? info.SchemaName : info.CatalogName;
                QString qualifier = outer;
                if (!inner.isEmpty())
                    qualifier += (qualifier.isEmpty() ? QString() : QStringLiteral(":")) + inner;
                info.TableTypeName = typeText;
                if (!qualifier.isEmpty())
                    info.TableTypeName += QStringLiteral("  ") + qualifier;
                first = false;
                lastSchema = info.SchemaName;
                lastCatalog = info.CatalogName;
                // The type text may be moved from only here, after the display text has been built
                // from it.
                lastType = std::move(typeText);
                lastTypeName = info.TableTypeName;
            }
            FDBTableList.push_back(std::move(info));
        }
    } catch (...) {
        t.EnableControls();
        throw;
    }
    if (t.BookmarkValid(keep))
        t.GotoBookmark(keep);
    t.EnableControls();
}

// An empty schema or catalog matches any, and the first table that fits wins. Names are compared
// exactly, upper and lower case included. The result is -1 when nothing fits.
int TCustomConnectionMod::GetTableIndex(const QString& inSchemaName, const QString& inCatalogName,
                                        const QString& inDBTableName) const {
    for (size_t i = 0; i < FDBTableList.size(); ++i) {
        const TTableInfo& e = FDBTableList[i];
        if (!inSchemaName.isEmpty() && inSchemaName != e.SchemaName)
            continue;
        if (!inCatalogName.isEmpty() && inCatalogName != e.CatalogName)
            continue;
        if (inDBTableName == e.TableName)
            return int(i);
    }
    return -1;
}

QString TCustomConnectionMod::GetDBTableName(int inDBTableIndex) const {
    // An index outside the list, such as the -1 of a failed GetTableIndex, gives an empty name.
    // The negative test comes first because the cast would turn -1 into a huge number.
    if (inDBTableIndex < 0 || size_t(inDBTableIndex) >= FDBTableList.size())
        return QString();
    TConnectionInfo none; // no bound connection: no quotes
    return (FConnectionInfo ? *FConnectionInfo : none)
        .AddKakoi(FDBTableList[size_t(inDBTableIndex)].TableName);
}

QString TCustomConnectionMod::GetDBTableNameWithSchemaCatalog(int inDBTableIndex, bool inWithSchema,
                                                              bool inWithCatalog) const {
    if (inDBTableIndex < 0 || size_t(inDBTableIndex) >= FDBTableList.size())
        return QString();
    const TTableInfo& e = FDBTableList[size_t(inDBTableIndex)];
    TConnectionInfo none;
    const TConnectionInfo& q = FConnectionInfo ? *FConnectionInfo : none;
    QString out;
    if (inWithSchema && !e.SchemaName.isEmpty())
        out = q.AddKakoi(e.SchemaName);
    // A dot is put only between parts that are present: a table without a catalog gives
    // dbo.Orders, with no empty part in the middle.
    if (inWithCatalog && !e.CatalogName.isEmpty())
        out += (out.isEmpty() ? QString() : QStringLiteral(".")) + q.AddKakoi(e.CatalogName);
    out += (out.isEmpty() ? QString() : QStringLiteral(".")) + q.AddKakoi(e.TableName);
    return out;
}

bool TCustomConnectionMod::IsPrimaryKey(const QString& inTableName, const QString& inColumnName) {
    TMemTable& f = *FFieldSchemaClt;
    if (!f.Active())
        return false;
    // Walk by position rather than Locate: the names are compared exactly, quotes and all. The
    // field list bound to the table keeps its current row.
    f.DisableControls();
    const TBookmark keep = f.GetBookmark();
    bool result = false;
    for (int i = 0; i < f.RecordCount(); ++i) {
        // Record numbers start at 1, hence the shift from the loop index.
        f.SetRecNo(i + 1);
        if (FieldText(f, "TABLE_NAME") == inTableName && FieldText(f, "COLUMN_NAME") == inColumnName) {
            TField* p = f.FindField(QStringLiteral("IS_PRIMARY"));
            // The first row with both names decides, and a null flag counts as not primary.
            result = p && !p->IsNull() && p->AsBoolean();
            break;
        }
    }
    if (f.BookmarkValid(keep))
        f.GotoBookmark(keep);
    f.EnableControls();
    return result;
}

// Finds the type of a column by its name alone, over all tables. If ID is an integer in two tables
// the answer is integer; if a third table holds it as text the answer is ftUnknown, as it is when
// no row has the name.
TFieldType TCustomConnectionMod::GetFieldType(const QString& FieldName) {
    TMemTable& f = *FFieldSchemaClt;
    if (!f.Active())
        return TFieldType::ftUnknown;
    // A predicate, not a filter text: a column name may hold quotes or any other character a
    // filter expression would read as syntax.
    const auto oldFilter = f.OnFilterRecord;
    const bool oldFiltered = f.Filtered();
    const QString oldText = f.Filter();
    f.DisableControls();
    TFieldType result = TFieldType::ftUnknown;
    try {
        // The user's filter text is put aside so that the predicate alone picks the rows;
        // otherwise some tables with this column could be missed.
        f.SetFilter(QString());
        // The predicate refers to the caller's string, which is valid because the old predicate is
        // put back before the method returns.
        f.OnFilterRecord = [&FieldName](TDataSet& ds, bool& accept) {
            accept = FieldText(ds, "COLUMN_NAME") == FieldName;
        };
        f.SetFiltered(true);
        bool first = true;
        for (f.First(); !f.Eof(); f.Next()) {
            TField* code = f.FindField(QStringLiteral("DATA_TYPE"));
            const TFieldType t = TypeToFieldType(code && !code->IsNull() ? code->AsInteger() : -1,
                                                 FieldText(f, "DATA_TYPE_NAME"), 0, 0, false);
            if (first) {
                result = t;
                first = false;
            } else if (t != result) {
                result = TFieldType::ftUnknown;
                break;
            }
        }
    } catch (...) {
        // An error counts as an unknown type and is not passed on, so the restoring lines below
        // run in this case too.
        result = TFieldType::ftUnknown;
    }
    // Filtering is switched off before the old predicate and text go back, so the table is not
    // filtered with a mix of old and new; the former state is set last.
    f.SetFiltered(false);
    f.OnFilterRecord = oldFilter;
    f.SetFilter(oldText);
    f.SetFiltered(oldFiltered);
    f.EnableControls();
    return result;
}

// The pointer leads into the caller's list, so it holds only until the list is changed. With
// duplicate names the first is returned, and null means no such parameter.
TParamInfo* TCustomConnectionMod::GetParamInfo(TParamList& inParamList, const QString& pParamName) {
    for (TParamInfo& p : inParamList)
        if (p.ParamName == pParamName)
            return &p;
    return nullptr;
}

namespace {

// A name without its brackets, plus whether it had any, so that Enclose can put them back round
// the converted name.
struct TBracketed {
    QString Name;
    bool Enclosed = false;
};

// "[Orders]" gives Orders and true, also with blanks around the brackets. Without a full pair the
// text comes back as it was, blanks included; the length test keeps a single bracket from counting
// as both ends.
TBracketed StripBrackets(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return {t.mid(1, t.size() - 2), true};
    return {text, false};
}

QString Enclose(const QString& name, bool enclosed) {
    return enclosed ? u'[' + name + u']' : name;
}

// The row of table whose key fields equal the values exactly; the value of the result field.
bool FindExact(TMemTable& table, const QStringList& keys, const QStringList& values, const char* resultField,
               QString& result) {
    // The search moves the table's current row and leaves it where it stopped, so the caller must
    // keep and restore the position. Keys and values are matched by index and need the same
    // length.
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecNo(i + 1);
        bool match = true;
        for (int k = 0; k < keys.size() && match; ++k)
            match = FieldText(table, keys[k].toLatin1().constData()) == values[k];
        if (match) {
            result = FieldText(table, resultField);
            return true;
        }
    }
    return false;
}

} // namespace

// Translates a name between physical and Japanese in either direction. The argument itself is not
// changed; the result is returned. With the Japanese mode off or either definition list closed,
// the text comes back untouched.
QString TCustomConnectionMod::ConvertDbNameJapanese(QString& inText, bool toJp) {
    TDatModTableDef& def = *FTableDefMod;
    if (!def.JapaneseModeEnabled() || !def.ExcelTableListClt().Active() || !def.ExcelFeildListClt().Active())
        return inText;
    TMemTable& tables = def.ExcelTableListClt();
    TMemTable& fields = def.ExcelFeildListClt();
    // One set of source and target columns covers both directions, so the searches below need not
    // know which way they go.
    const char* tableSrc = toJp ? "TABLE_NAME" : "JAPANESE_TABLE_NAME";
    const char* tableDst = toJp ? "JAPANESE_TABLE_NAME" : "TABLE_NAME";
    const char* colSrc = toJp ? "COLUMN_NAME" : "JAPANESE_COLUMN_NAME";
    const char* colDst = toJp ? "JAPANESE_COLUMN_NAME" : "COLUMN_NAME";
    const QString tSrc = QString::fromLatin1(tableSrc), cSrc = QString::fromLatin1(colSrc);

    tables.DisableControls();
    fields.DisableControls();
    const TBookmark keepT = tables.GetBookmark(), keepF = fields.GetBookmark();
    auto asTable = [&](const QString& name, QString& out) {
        return FindExact(tables, {tSrc}, {name}, tableDst, out);
    };
    // Searches the columns of all tables, so if several tables share the name, the first row found
    // gives the translation.
    auto asColumn = [&](const QString& name, QString& out) {
        return FindExact(fields, {cSrc}, {name}, colDst, out);
    };
    auto asColumnOf = [&](const QString& physicalTable, const QString& name, QString& out) {
        // The table is looked up on its physical name (the field list keeps only that one).
        return FindExact(fields, {QStringLiteral("TABLE_NAME"), cSrc}, {physicalTable, name}, colDst, out);
    };
    auto pair = [&](const QString& a, const QString& b) {
        const TBracketed first = StripBrackets(a), second = StripBrackets(b);
        QString firstOut = first.Name, secondOut = second.Name, found;
        // The first part is tried as a table. If it is one, the second is looked up among that
        // table's columns only, so a column of the same name elsewhere can't supply the wrong
        // translation.
        if (asTable(first.Name, found)) {
            firstOut = found;
            // Towards Japanese the given name is the physical one; in the other direction it is
            // the one just found.
            const QString physical = toJp ? first.Name : found;
            if (asColumnOf(physical, second.Name, found))
                secondOut = found;
        } else if (asTable(second.Name, found) || asColumn(second.Name, found)) {
            // The first part was no known table, so it may be a schema or an alias and stays as
            // written; the second part is tried as a table and then as a column.
            secondOut = found;
        }
        return Enclose(firstOut, first.Enclosed) + u'.' + Enclose(secondOut, second.Enclosed);
    };

    QString result = inText;
    const QStringList parts = inText.split(u'.');
    if (parts.size() == 3) {
        // Of three parts the first is kept as written and the other two are treated like a
        // two-part name.
        result = parts[0] + u'.' + pair(parts[1], parts[2]);
    } else if (parts.size() == 2) {
        result = pair(parts[0], parts[1]);
    } else if (parts.size() == 1 && !inText.isEmpty()) {
        const TBracketed one = StripBrackets(inText);
        QString found;
        // A lone name is tried as a table before a column, so a table wins when both carry the
        // name. Brackets are kept whether or not a translation is found.
        if (asTable(one.Name, found) || asColumn(one.Name, found))
            result = Enclose(found, one.Enclosed);
        else
            result = Enclose(one.Name, one.Enclosed);
    }
    // Four or more parts are not a name this lookup knows how to split: the text stays whole
    // rather than losing the parts after the first.
    if (tables.BookmarkValid(keepT))
        tables.GotoBookmark(keepT);
    if (fields.BookmarkValid(keepF))
        fields.GotoBookmark(keepF);
    fields.EnableControls();
    tables.EnableControls();
    return result;
}

void TCustomConnectionMod::SetIsolationLevelNode(const TXmlElement& inConnectionNode,
                                                 const QString& inSettei) {
    // Without an explicit type, the level is stored under the type of this module.
    SetIsolationLevelNode(inConnectionNode, ConnectionType(), inSettei);
}

QString TCustomConnectionMod::GetIsolationLevelNodeStr(const TXmlElement& inConnectionNode) {
    return GetIsolationLevelNodeStr(inConnectionNode, ConnectionType());
}

void TCustomConnectionMod::SetIsolationLevelNode(const TXmlElement& inConnectionNode, TConnectionType inType,
                                                 const QString& inSettei) {
    if (inConnectionNode.IsNull())
        return;
    // The level lies below a child named after the connection type, so one connection node can
    // hold a separate level for each type.
    inConnectionNode.ChildNode(ConnectionTypeToStr(inType))
        .SetChildText(QStringLiteral("IsolationLevel"), inSettei);
}

// An empty result means that no level is stored: the node is null, or the type's child or the
// level below it is missing.
QString TCustomConnectionMod::GetIsolationLevelNodeStr(const TXmlElement& inConnectionNode,
                                                       TConnectionType inType) {
    if (inConnectionNode.IsNull())
        return QString();
    const TXmlElement child = inConnectionNode.FindChild(ConnectionTypeToStr(inType));
    if (child.IsNull())
        return QString();
    const TXmlElement level = child.FindChild(QStringLiteral("IsolationLevel"));
    return level.IsNull() ? QString() : level.Text();
}
