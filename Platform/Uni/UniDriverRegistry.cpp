// The drivers of this build. A new driver adds its entry here and nothing elsewhere.
#include "Platform/Uni/Drivers/Dbf/DbfDriver.h"
#include "Platform/Uni/Drivers/Firebird/FirebirdDriver.h"
#include "Platform/Uni/Drivers/MySql/MySqlDriver.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/Drivers/Postgres/PostgresDriver.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniDriver.h"

namespace {
const std::vector<TUniDriverEntry>& Drivers() {
    // Built on the first call and const from then on, so the pointers FindUniDriver returns into
    // it stay valid while the program runs.
    static const std::vector<TUniDriverEntry> drivers = {
        SqliteDriverEntry(), PostgresDriverEntry(),      FirebirdDriverEntry(), DbfDriverEntry(),
        OdbcDriverEntry(),   OdbcSqlServerDriverEntry(), MySqlDriverEntry()};
    return drivers;
}
} // namespace

const TUniDriverEntry* FindUniDriver(const QString& provider) {
    // Searched in list order: if two entries named the same provider, the earlier one would serve
    // it.
    for (const TUniDriverEntry& d : Drivers())
        if (d.Providers.contains(provider))
            return &d;
    return nullptr;
}

std::unique_ptr<TUniDriverConnection> CreateUniDriverConnection(const QString& provider) {
    const TUniDriverEntry* d = FindUniDriver(provider);
    // Runs the entry's factory on each call; the caller owns the connection it returns.
    return d ? d->Create() : nullptr;
}
