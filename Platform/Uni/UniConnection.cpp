#include "Platform/Uni/UniConnection.h"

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
    }
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->FConnection = nullptr;
}

QString TUniConnection::SpecificOption(const QString& name) const {
    return UniOptionValue(FSpecificOptions, FProviderName, TSpecificOptionType::soConnection, name);
}

int TUniConnection::EffectivePort() const {
    if (FPort > 0)
        return FPort;
    const TUniProviderInfo* p = FindUniProvider(FProviderName);
    return p ? p->DefaultPort : 0;
}

QString TUniConnection::Description() const {
    QStringList parts;
    parts << QStringLiteral("Provider=%1").arg(FProviderName);
    if (!FServer.isEmpty())
        parts << QStringLiteral("Server=%1").arg(FServer);
    if (EffectivePort() > 0)
        parts << QStringLiteral("Port=%1").arg(EffectivePort());
    if (!FDatabase.isEmpty())
        parts << QStringLiteral("Database=%1").arg(FDatabase);
    if (!FUsername.isEmpty())
        parts << QStringLiteral("User=%1").arg(FUsername);
    return parts.join(QStringLiteral("; "));
}

void TUniConnection::Trace(TUniTraceFlag flag, const QString& text, const QString& params) const {
    if (!TUniSQLMonitor::AnyActive())
        return;
    TUniSQLMonitor::Notify(TUniMonitorEvent{this, flag, UniMaskPasswords(text), params});
}

void TUniConnection::HandleError(const EUniError& e) {
    Trace(TUniTraceFlag::tfError, e.Message());
    if (OnError)
        OnError(*this, e);
}

void TUniConnection::Connect() {
    if (Connected())
        return;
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
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        FDriver = std::move(driver);
    }
    if (AfterConnect)
        AfterConnect(*this);
}

void TUniConnection::Disconnect() {
    if (!Connected())
        return;
    if (BeforeDisconnect)
        BeforeDisconnect(*this);
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->Close();
    Trace(TUniTraceFlag::tfConnect, QStringLiteral("Disconnect: ") + Description());
    DropSession();
    if (AfterDisconnect)
        AfterDisconnect(*this);
}

void TUniConnection::DropSession() {
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries))
        q->ReleaseCursor();
    std::unique_ptr<TUniDriverConnection> old;
    {
        std::lock_guard<std::mutex> g(FBreakLock);
        old = std::move(FDriver);
    }
    if (old) {
        try {
            old->Close();
        } catch (...) {
        }
    }
}

TUniDriverConnection& TUniConnection::Driver() {
    if (!FDriver && FDisconnectedMode)
        Connect();
    if (!FDriver)
        throw EUniError(QStringLiteral("データベースに接続されていません。"));
    return *FDriver;
}

TUniSqlDialect TUniConnection::Dialect() const {
    if (FDriver)
        return FDriver->Dialect();
    if (FProviderName == QLatin1String("SQLite"))
        return TUniSqlDialect::sdSQLite;
    if (FProviderName == QLatin1String("PostgreSQL") || FProviderName == QLatin1String("Redshift"))
        return TUniSqlDialect::sdPostgreSQL;
    return TUniSqlDialect::sdGeneric;
}

void TUniConnection::StartTransaction() { StartTransaction(FIsolationLevel); }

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
    Guard([&] { d.Rollback(); });
}

bool TUniConnection::InTransaction() {
    if (!FDriver)
        return false;
    return Guard([&] { return FDriver->InTransaction(); });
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
    std::unique_ptr<TUniDriverConnection> d = CreateUniDriverConnection(FProviderName);
    return d ? d->ClientVersion() : QString();
}

QStringList TUniConnection::GetDatabaseNames() {
    TUniDriverConnection& d = Driver();
    return Guard([&] { return d.GetDatabaseNames(); });
}

void TUniConnection::Break() {
    std::lock_guard<std::mutex> g(FBreakLock);
    if (FDriver)
        FDriver->Break();
}

std::unique_ptr<TUniConnection> TUniConnection::Clone() const {
    auto c = std::make_unique<TUniConnection>();
    c->FProviderName = FProviderName;
    c->FServer = FServer;
    c->FPort = FPort;
    c->FDatabase = FDatabase;
    c->FUsername = FUsername;
    c->FPassword = FPassword;
    c->FSpecificOptions = FSpecificOptions;
    c->FIsolationLevel = FIsolationLevel;
    c->FDisconnectedMode = FDisconnectedMode;
    return c;
}

void TUniConnection::Attach(TUniQuery* q) {
    if (std::find(FQueries.begin(), FQueries.end(), q) == FQueries.end())
        FQueries.push_back(q);
}

void TUniConnection::Detach(TUniQuery* q) {
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), q), FQueries.end());
}
