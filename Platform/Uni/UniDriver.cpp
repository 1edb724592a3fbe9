#include "Platform/Uni/UniDriver.h"

#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"

std::unique_ptr<TUniDriverConnection> CreateUniDriverConnection(const QString& provider) {
    if (provider == QLatin1String("SQLite"))
        return CreateSqliteDriverConnection();
    if (provider == QLatin1String("PostgreSQL") || provider == QLatin1String("Redshift"))
        return CreatePostgresDriverConnection();
    return nullptr;
}

QString UniCancelledMessage() { return QStringLiteral("実行がキャンセルされました。"); }

void TUniDriverConnection::CheckCancel() const {
    if (CancelRequested())
        throw EUniCancelled(UniCancelledMessage());
}
