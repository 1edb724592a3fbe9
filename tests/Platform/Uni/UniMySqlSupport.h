#pragma once
// Sessions on the MariaDB test server for the MySQL driver's tests: each test in a database of
// its own (so tests may run in parallel).
#include "UniTestSupport.h"

// True when the MariaDB test server's coordinates are set; otherwise explains why in why.
inline bool MyServerConfigured(QString* why = nullptr) {
    return TestServerConfigured("MY", "MariaDB", why);
}

// A connection to the test server, not yet connected, on database (none when empty).
inline std::unique_ptr<TUniConnection> MakeMyConnection(const QString& database = QString()) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("MySQL");
    c->SetServer(TestServerValue("MY", "HOST"));
    c->SetPort(TestServerValue("MY", "PORT").toInt());
    c->SetUsername(TestServerValue("MY", "USER"));
    c->SetPassword(TestServerValue("MY", "PASSWORD"));
    c->SetDatabase(database);
    return c;
}

// Drops and creates a database for the running test; answers its name.
inline QString MyFreshDatabase() {
    const QString db = TestSchemaName();
    auto admin = MakeMyConnection();
    admin->Connect();
    Exec(*admin, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
    // Binary comparison without padding: the default collations take different emoji, a
    // character with and without a modifier, and texts that differ in trailing blanks for equal,
    // so a value could not be found exactly.
    Exec(*admin,
         QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin").arg(db));
    return db;
}

// Readies the end of the test server's session id from a connection of its own: the answer
// kills it (KILL CONNECTION marks the session) and returns once the server no longer lists it.
inline std::function<void()> MySessionKiller(int64_t id) {
    std::shared_ptr<TUniConnection> killer = MakeMyConnection();
    killer->Connect();
    return [killer, id] {
        try {
            Exec(*killer, QStringLiteral("KILL CONNECTION %1").arg(id));
        } catch (const EUniError& e) {
            if (e.ErrorCode() != 1094) // already gone
                throw;
        }
        for (int i = 0; i < 100000; ++i) {
            TUniQuery q(killer.get());
            q.SetSQL("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = :id");
            q.ParamByName("id").SetAsInteger(id);
            TRowsSink r;
            q.Open(r);
            if (r.At(0, "n").Int == 0)
                return;
        }
        ADD_FAILURE() << "the killed session did not end";
    };
}
