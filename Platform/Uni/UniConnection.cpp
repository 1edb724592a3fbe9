/*
 * Runs one database session: it opens the provider's driver, passes each server call through a
 * shared error policy, and lets another thread cancel running statements. Connect builds and opens
 * a driver before storing it in FDriver, whose presence is what being connected means. Calls then
 * fetch it through Driver and run inside Guard, which reports errors and drops a lost session.
 * Statement runs register with BeginRun, mark themselves executing with TRunScope and finish with
 * EndRun, so Break can tell which run to stop. FBreakLock protects the driver pointer and that
 * bookkeeping, and events are raised without holding it.
 */
#include "Platform/Uni/UniConnection.h"

#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniQuery.h"

#include <algorithm>

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
    try {
        if (Connected()) {
            // Events belong to owners that may already be gone; close quietly.
            BeforeDisconnect = nullptr;
            AfterDisconnect = nullptr;
            Disconnect();
        }
    } catch (...) {
        // A destructor cannot raise; the server ends a session whose close did not arrive.
    }
    // Queries may outlive the connection, so their back pointers are cleared rather than left
    // dangling.
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->FConnection = nullptr;
}

QString TUniConnection::SpecificOption(const QString& name) const {
    return UniOptionValue(FSpecificOptions, FProviderName, TSpecificOptionType::soConnection, name);
}

int TUniConnection::EffectivePort() const {
    if (FPort > 0)
        return FPort;
    // Zero means no port is known, either because the provider is not registered or because its
    // default is 0. Description then leaves the port out.
    const TUniProviderInfo* p = FindUniProvider(FProviderName);
    return p ? p->DefaultPort : 0;
}

QString TUniConnection::Description() const {
    QStringList parts;
    parts << QStringLiteral("Provider=%1").arg(FProviderName);
    // The server field of an ODBC connection may be a whole connection string with password
    // items of its own.
    if (!FServer.isEmpty())
        parts << QStringLiteral("Server=%1")
                     .arg(FServer.contains(u'=') ? OdbcMaskConnectionString(FServer) : FServer);
    if (EffectivePort() > 0)
        parts << QStringLiteral("Port=%1").arg(EffectivePort());
    if (!FDatabase.isEmpty())
        parts << QStringLiteral("Database=%1").arg(FDatabase);
    if (!FUsername.isEmpty())
        parts << QStringLiteral("User=%1").arg(FUsername);
    return parts.join(QStringLiteral("; "));
}

void TUniConnection::ApplyDataTypeMap(std::vector<TUniColumnInfo>& columns) const {
    if (FDataTypeMap.empty())
        return;
    for (TUniColumnInfo& c : columns)
        for (const TUniDataTypeRule& rule : FDataTypeMap)
            if (c.TypeName.compare(rule.DBType, Qt::CaseInsensitive) == 0) {
                c.DataType = rule.FieldType;
                // Stops at the first match so that later rules for the same type name have no
                // effect. A column that matches no rule keeps the type the driver gave it.
                break;
            }
}

TUniConnectionError TUniConnection::ErrorRecord(const EUniError& e) const {
    TUniConnectionError r;
    r.ClassName = QString::fromLatin1(e.ClassName());
    r.ErrorCode = e.ErrorCode();
    r.SqlState = e.SqlState();
    r.Message = e.Message();
    if (const Exception* inner = e.InnerException())
        r.InnerMessage = inner->Message();
    r.Where = Description();
    return r;
}

void TUniConnection::Trace(TUniTraceFlag flag, const QString& text, const QString& params) const {
    // Checked first so that no time goes into masking passwords and building an event when no
    // monitor is active.
    if (!TUniSQLMonitor::AnyActive())
        return;
    TUniSQLMonitor::Notify(TUniMonitorEvent{this, flag, UniMaskPasswords(text), params});
}

// Reports an error but does not raise it; the callers throw afterwards. The monitor is told first,
// so it has the error even if an OnError handler throws.
void TUniConnection::HandleError(const EUniError& e) {
    Trace(TUniTraceFlag::tfError, e.Message());
    if (OnError)
        OnError(*this, e);
}

void TUniConnection::Connect() {
    if (Connected())
        return;
    {
        // From here a Break on another thread is remembered in FConnectBreak instead of finding
        // nothing to stop.
        std::lock_guard<std::mutex> g(FBreakLock);
        FConnecting = true;
    }
    bool ok = false;
    // Ends the connecting state on each way out, including an exception from an event handler. It
    // holds a reference to ok, so it sees the value at the moment of leaving.
    struct TConnectEnd {
        TUniConnection& C;
        bool& Ok;
        ~TConnectEnd() {
            std::lock_guard<std::mutex> g(C.FBreakLock);
            C.FConnecting = false;
            if (!Ok)
                C.FConnectBreak = false; // nothing follows on a session that did not open
        }
    } end{*this, ok};
    if (BeforeConnect)
        BeforeConnect(*this); // EAbort passes through: a silent cancel
    const TUniProviderInfo* info = FindUniProvider(FProviderName);
    if (!info) {
        EUniError e(QStringLiteral("プロバイダー「%1」は存在しません。").arg(FProviderName));
        HandleError(e);
        throw e;
    }
    std::unique_ptr<TUniDriverConnection> driver = CreateUniDriverConnection(FProviderName);
    if (!driver) {
        EUniError e(QStringLiteral("プロバイダー「%1」はこのビルドでは使用できません。").arg(FProviderName));
        HandleError(e);
        throw e;
    }
    // The handler works on copies, so one that throws leaves the stored user and password as they
    // were. After a normal return its answers are stored, and a later Connect or Clone starts from
    // them.
    QString user = FUsername, password = FPassword;
    if (OnLogin) {
        OnLogin(*this, user, password);
        FUsername = user;
        FPassword = password;
    }
    TUniConnectParams params;
    params.Provider = FProviderName;
    params.Server = FServer;
    params.Port = EffectivePort();
    params.Database = FDatabase;
    params.Username = user;
    params.Password = password;
    params.Options = ResolveUniOptions(FProviderName, TSpecificOptionType::soConnection, FSpecificOptions);
    Trace(TUniTraceFlag::tfConnect, QStringLiteral("Connect: ") + Description());
    try {
        driver->Open(params);
    } catch (const EUniError& e) {
        HandleError(e);
        throw;
    }
    // Capturing this is sound because the connection owns the driver and can be neither copied nor
    // moved.
    driver->OnInfoMessage = [this](const QString& text) { DeliverInfo(text); };
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        FDriver = std::move(driver);
        // In disconnected mode a running statement may itself have caused this connect. Its
        // TRunScope found no driver to bind to then, so the innermost run is bound here; without
        // it the new driver would not know which run its calls belong to.
        FDriver->BindRun(FExecuting.empty() ? nullptr : FExecuting.back());
    }
    // Set before AfterConnect, so a handler that throws leaves the session open and a break noted
    // during the connect still waits for the next run.
    ok = true;
    if (AfterConnect)
        AfterConnect(*this);
}

void TUniConnection::DeliverInfo(const QString& text) {
    Trace(TUniTraceFlag::tfMisc, QStringLiteral("Notice: ") + text);
    if (OnInfoMessage)
        OnInfoMessage(*this, text);
}

std::shared_ptr<TUniConnection::TRunState> TUniConnection::BeginRun() {
    auto run = std::make_shared<TRunState>();
    std::lock_guard<std::mutex> g(FBreakLock);
    // Serials start at 1 and grow under the lock, so Break can compare them with the counter to
    // tell runs that had begun from later ones.
    run->Serial = ++FRunSerial;
    if (FConnectBreak) {
        // The break that came while the session was being opened was meant for this statement.
        run->Requested = true;
        FConnectBreak = false;
    }
    // The list holds a bare pointer, so the caller must keep the returned object alive until
    // EndRun has removed it.
    FRuns.push_back(run.get());
    return run;
}

void TUniConnection::EndRun(const std::shared_ptr<TRunState>& run) {
    if (!run)
        return;
    // Waits for a Break() in progress, so its request to the server has been dealt with before
    // anything else can start on the session.
    std::lock_guard<std::mutex> g(FBreakLock);
    FRuns.erase(std::remove(FRuns.begin(), FRuns.end(), run.get()), FRuns.end());
}

// Scopes nest when one run starts another, so each pushes itself on top and the driver's calls
// belong to the newest. They must end in reverse order, as the destructor simply pops the last
// entry.
TUniConnection::TRunScope::TRunScope(TUniConnection& c, TRunState* run) : C(c) {
    std::lock_guard<std::mutex> g(C.FBreakLock);
    C.FExecuting.push_back(run);
    if (C.FDriver)
        C.FDriver->BindRun(run);
}

TUniConnection::TRunScope::~TRunScope() {
    std::lock_guard<std::mutex> g(C.FBreakLock);
    C.FExecuting.pop_back();
    // Hands the driver back to the outer run, or to none when this was the outermost. The driver
    // may have gone or been replaced since the scope began, so it is looked up again.
    if (C.FDriver)
        C.FDriver->BindRun(C.FExecuting.empty() ? nullptr : C.FExecuting.back());
}

void TUniConnection::Disconnect() {
    if (!Connected())
        return;
    if (BeforeDisconnect)
        BeforeDisconnect(*this);
    // Queries close while the driver is still there to serve them. The loop walks a copy, so a
    // query that attaches or detaches meanwhile cannot upset it.
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->Close();
    Trace(TUniTraceFlag::tfConnect, QStringLiteral("Disconnect: ") + Description());
    DropSession();
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        FConnectBreak = false;
    }
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

// Shared by the orderly Disconnect and by Guard after a lost connection. Queries are told first,
// then the driver goes; calling it without a session is harmless.
void TUniConnection::DropSession() {
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->EndWithLostSession();
    std::unique_ptr<TUniDriverConnection> old;
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        // The pointer is taken under the lock but closed after its release. Break holds the same
        // lock while it uses the driver, so it finds either a live driver or none, and a slow
        // close does not hold it up.
        old = std::move(FDriver);
    }
    if (old) {
        try {
            old->Close();
        } catch (...) {
            // The session is already lost; closing what is left of it can only fail, and changes nothing.
        }
    }
}

// Must be called before Guard, not inside it: Connect already reports its own failures, and Guard
// would send the same error to OnError a second time.
TUniDriverConnection& TUniConnection::Driver() {
    if (!FDriver && FDisconnectedMode)
        Connect();
    if (!FDriver)
        throw EUniError(QStringLiteral("データベースに接続されていません。"));
    return *FDriver;
}

TUniSqlDialect TUniConnection::Dialect() const {
    const TUniDriverEntry* d = FindUniDriver(FProviderName);
    return d ? d->Dialect : TUniSqlDialect::sdGeneric;
}

TUniPlaceholderStyle TUniConnection::PlaceholderStyle() const {
    const TUniDriverEntry* d = FindUniDriver(FProviderName);
    return d ? d->Placeholders : TUniPlaceholderStyle::psQuestion;
}

void TUniConnection::StartTransaction() {
    StartTransaction(FIsolationLevel);
}

void TUniConnection::StartTransaction(TCRIsolationLevel level) {
    TUniDriverConnection& d = Driver();
    Trace(TUniTraceFlag::tfTransact, QStringLiteral("Start transaction: ") + IsolationLevelName(level));
    Guard([&] { d.StartTransaction(level); });
}

void TUniConnection::Commit() {
    TUniDriverConnection& d = Driver();
    Trace(TUniTraceFlag::tfTransact, QStringLiteral("Commit"));
    Guard([&] { d.Commit(); });
}

void TUniConnection::Rollback() {
    TUniDriverConnection& d = Driver();
    Trace(TUniTraceFlag::tfTransact, QStringLiteral("Rollback"));
    // Told also when the rollback failed: the session has no transaction of ours either way.
    struct TTell {
        TUniConnection& C;
        ~TTell() {
            if (C.OnRollback)
                C.OnRollback(C);
        }
    } tell{*this};
    // If the session is lost here, Guard drops it before the exception leaves, so OnRollback then
    // finds the connection already disconnected.
    Guard([&] { d.Rollback(); });
}

// Looks at FDriver directly, so merely asking does not open a session in disconnected mode.
bool TUniConnection::InTransaction() {
    if (!FDriver)
        return false;
    return Guard([&] { return FDriver->InTransaction(); });
}

QString TUniConnection::StringLiteral(const QString& text) {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.StringLiteral(text); });
}

TUniSavepointStyle TUniConnection::SavepointStyle() {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.SavepointStyle(); });
}

QChar TUniConnection::IdentifierQuote() {
    if (!FDriver)
        return QChar();
    return Guard([&] { return FDriver->IdentifierQuote(); });
}

QString TUniConnection::ServerVersion() {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.ServerVersion(); });
}

QString TUniConnection::ServerVersionFull() {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.ServerVersionFull(); });
}

QString TUniConnection::ClientVersion() {
    if (FDriver)
        return FDriver->ClientVersion();
    // Without a session a temporary driver is created just to answer this and is never opened. A
    // provider with no usable driver gives an empty text.
    std::unique_ptr<TUniDriverConnection> d = CreateUniDriverConnection(FProviderName);
    return d ? d->ClientVersion() : QString();
}

QStringList TUniConnection::GetDatabaseNames() {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.GetDatabaseNames(); });
}

void TUniConnection::Break() {
    // Runs that begin after this point are never reached by this call.
    const uint64_t begun = FRunSerial.load();
    Trace(TUniTraceFlag::tfMisc, QStringLiteral("Break"));
    QString failure;
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        bool deliver = false;
        TRunState* target = nullptr;
        // Searches from the innermost run outwards and skips those begun too late. With runs 3 and
        // 5 executing and begun at 4, run 3 is marked but the driver is not interrupted, because
        // its current work belongs to run 5; run 3 stops at its own next check.
        for (auto it = FExecuting.rbegin(); it != FExecuting.rend() && !target; ++it)
            if (*it && (*it)->Serial <= begun)
                target = *it;
        if (target) {
            target->Requested = true;
            // The driver interrupts what is in flight: only when that is the run aimed at.
            deliver = target == FExecuting.back();
        } else if (FExecuting.empty() && !FRuns.empty()) {
            // Nothing executes: the open queries whose rows are pending stop at their next fetch.
            for (TRunState* r : FRuns) {
                // Several queries can have rows pending at once, and each one begun in time is
                // marked. One driver call then serves them all.
                if (r->Serial <= begun) {
                    r->Requested = true;
                    deliver = true;
                }
            }
        } else if (FExecuting.empty() && FConnecting) {
            // Kept for the next BeginRun, which turns it into a request on that run. A failed
            // connect or a Disconnect clears it.
            FConnectBreak = true;
        } else if (FExecuting.empty()) {
            deliver = true; // work outside statement runs (a load): the driver checks what is in flight
        }
        if (deliver && FDriver) {
            // The error is only noted here and raised after the lock is released, so a monitor
            // handler never runs while FBreakLock is held. That mutex is not recursive, and a
            // handler needing it would block forever.
            try {
                FDriver->Break();
            } catch (const EUniError& e) {
                failure = e.Message();
            }
        }
    }
    if (!failure.isEmpty()) {
        EUniError e(QStringLiteral("キャンセル要求を送信できませんでした。") + u'\n' + failure);
        // Reported to the monitor only; OnError is not called for a request that could not be
        // delivered.
        Trace(TUniTraceFlag::tfError, e.Message());
        throw e;
    }
}

// The copy starts disconnected, with its own lock and run counter, so breaking one session does
// not touch the other. It has no OnLogin handler and connects with the user and password stored at
// this moment.
std::unique_ptr<TUniConnection> TUniConnection::Clone() const {
    auto c = std::make_unique<TUniConnection>();
    c->FProviderName = FProviderName;
    c->FServer = FServer;
    c->FPort = FPort;
    c->FDatabase = FDatabase;
    c->FUsername = FUsername;
    c->FPassword = FPassword;
    c->FSpecificOptions = FSpecificOptions;
    c->FDataTypeMap = FDataTypeMap;
    c->FIsolationLevel = FIsolationLevel;
    c->FDisconnectedMode = FDisconnectedMode;
    return c;
}

void TUniConnection::Attach(TUniQuery* q) {
    // Attaching twice changes nothing, so each query is closed or told of a lost session once per
    // pass.
    if (std::find(FQueries.begin(), FQueries.end(), q) == FQueries.end())
        FQueries.push_back(q);
}

void TUniConnection::Detach(TUniQuery* q) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), q), FQueries.end());
}
