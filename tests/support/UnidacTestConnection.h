#pragma once
// A saved UniDAC connection for tests over a real database: SQLite in a temporary folder, or a
// fresh schema on the PostgreSQL test server (absent server: the case answers why, and the test
// skips). The settings element, the connection view and the connected connection module live as
// long as the object (TUnidacTestConnection, SqliteTestConnection.h). Needs UniTestSupport.h
// (tests/Platform/Uni) on the include path.
#include "UniTestSupport.h"
#include "tests/support/SqliteTestConnection.h"

#include <vector>

inline const std::vector<TUnidacTestCase>& UnidacTestCases() {
    static const std::vector<TUnidacTestCase> cases = {
        SqliteTestCase(),
        {"PostgreSQL",
         [](const QString&, QString& param, QString& options, QString& why, std::shared_ptr<void>&) {
             if (!PgServerConfigured(&why))
                 return false;
             const QString schema = PgFreshSchema();
             param = UnidacTestLines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                                      "Port=" + TestServerValue("PG", "PORT"),
                                      "Database=" + TestServerValue("PG", "DB"),
                                      "Username=" + TestServerValue("PG", "USER"),
                                      "Password=" + TestServerValue("PG", "PASSWORD")});
             options = UnidacTestLines({"Schema=" + schema});
             return true;
         }},
    };
    return cases;
}
