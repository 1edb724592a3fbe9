// The connect-dialog service: which settings each provider uses, the servers read from the files
// the client libraries read (odbc.ini, freetds.conf, pg_service.conf, databases.conf) in folders
// the test makes, and the database a listing starts from.
#include "Platform/Uni/UniConnectDialog.h"

#include "Platform/Uni/UniConnection.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

// An environment variable set for the life of the object, restored afterwards.
class TEnvScope {
public:
    // The old value is captured before it is overwritten. FOld stays empty when the variable did
    // not exist, which is not the same as a variable that was set to an empty string.
    TEnvScope(const char* name, const QString& value) : FName(name) {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    // A variable that was absent before is removed again, so later tests in the same process see
    // the environment they would have seen without this one.
    ~TEnvScope() {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    // A copy would restore the variable a second time, possibly while the first scope is still in
    // use.
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* FName;
    std::optional<QByteArray> FOld;
};

// An ASSERT macro returns only from the function it stands in, so a failed open ends this helper
// while the calling test runs on. The file is flushed and closed when f goes out of scope, before
// the caller reads it.
void WriteConfFile(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// User stands for the password as well: the test checks both settings against this one flag.
struct TEnabledCase {
    const char* Provider;
    bool User, Server, Database, Port;
};

// googletest finds this by argument lookup and prints the provider's name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const TEnabledCase& c, std::ostream* os) {
    *os << c.Provider;
}

class UniConnectDialogEnabled : public ::testing::TestWithParam<TEnabledCase> {};

TEST_P(UniConnectDialogEnabled, SettingsFollowTheProvider) {
    TUniConnection c;
    c.SetProviderName(QString::fromUtf8(GetParam().Provider));
    TUniConnectDialog d(&c);
    EXPECT_EQ(d.UserEnabled(), GetParam().User);
    EXPECT_EQ(d.PasswordEnabled(), GetParam().User);
    EXPECT_EQ(d.ServerEnabled(), GetParam().Server);
    EXPECT_EQ(d.DatabaseEnabled(), GetParam().Database);
    EXPECT_EQ(d.PortEnabled(), GetParam().Port);
}

// The last argument makes the provider's name part of the test's name, where googletest takes only
// letters, digits and underscores. A provider with a space, such as SQL Server, would need its
// name changed in that lambda.
INSTANTIATE_TEST_SUITE_P(Providers, UniConnectDialogEnabled,
                         ::testing::Values(TEnabledCase{"PostgreSQL", true, true, true, true},
                                           TEnabledCase{"SQLite", false, false, true, false},
                                           TEnabledCase{"DBF", false, false, true, false},
                                           TEnabledCase{"ODBC", true, true, false, false},
                                           TEnabledCase{"Oracle", true, true, false, true},
                                           TEnabledCase{"Access", true, false, true, false},
                                           TEnabledCase{"MongoDB", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.Provider); });

TEST(UniConnectDialog, OdbcServersAreTheDataSourcesOfOdbcIni) {
    // The folder is declared before the environment scopes, so it is destroyed after them and the
    // variables never point to a deleted folder.
    QTemporaryDir dir;
    WriteConfFile(dir.filePath("odbcinst.ini"), "[SQLite3]\nDriver=libsqlite3odbc.so\n");
    WriteConfFile(dir.filePath("odbc.ini"), "[system_dsn]\nDriver=SQLite3\nDatabase=/tmp/a.db\n");
    WriteConfFile(dir.filePath("user.ini"), "[user_dsn]\nDriver=SQLite3\nDatabase=/tmp/b.db\n"
                                            "[second]\nDriver=SQLite3\n");
    TEnvScope sys("ODBCSYSINI", dir.path());
    TEnvScope user("ODBCINI", dir.filePath("user.ini"));
    TUniConnection c;
    c.SetProviderName("ODBC");
    TUniConnectDialog d(&c);
    const QStringList servers = d.GetServerList();
    // Only membership is checked, which leaves the order of user and system sources open.
    EXPECT_TRUE(servers.contains("user_dsn")) << servers.join(",").toStdString();
    EXPECT_TRUE(servers.contains("second"));
    EXPECT_TRUE(servers.contains("system_dsn"));

    // Stored information is read again on request.
    WriteConfFile(dir.filePath("user.ini"), "[renamed]\nDriver=SQLite3\n");
    // The file already holds only [renamed], yet the list still comes from the earlier reading
    // until ReloadInfo is called.
    EXPECT_FALSE(d.GetServerList().contains("renamed"));
    d.ReloadInfo();
    EXPECT_TRUE(d.GetServerList().contains("renamed"));
    EXPECT_FALSE(d.GetServerList().contains("user_dsn"));
}

TEST(UniConnectDialog, SqlServerAndAseServersAreTheSectionsOfFreeTdsConf) {
    QTemporaryDir dir;
    WriteConfFile(dir.filePath("freetds.conf"),
                  "[global]\n  tds version = auto\n; a comment\n"
                  "[egServer73]\n  host = ntmachine.example.com\n  port = 1433\n"
                  "# another\n[sybase_prod]\n  host = 10.0.0.5\n");
    TEnvScope conf("FREETDSCONF", dir.filePath("freetds.conf"));
    for (const char* provider : {"SQL Server", "ASE"}) {
        TUniConnection c;
        c.SetProviderName(QString::fromUtf8(provider));
        TUniConnectDialog d(&c);
        // The sections come in file order. [global] holds common settings and is left out, and
        // comment lines with either a semicolon or a hash mark add nothing.
        EXPECT_EQ(d.GetServerList(), (QStringList{"egServer73", "sybase_prod"})) << provider;
        EXPECT_EQ(d.DefaultDatabase(), "master");
    }
}

TEST(UniConnectDialog, PostgresServersAreLocalhostAndTheServiceHosts) {
    QTemporaryDir dir;
    WriteConfFile(dir.filePath("user_service.conf"), "[sales]\nhost=db1.example,db2.example\nport=5433\n"
                                                     "[local]\nhost=localhost\n");
    WriteConfFile(dir.filePath("pg_service.conf"), "[reporting]\nhost = report.example\ndbname=r\n");
    TEnvScope user("PGSERVICEFILE", dir.filePath("user_service.conf"));
    TEnvScope sys("PGSYSCONFDIR", dir.path());
    TUniConnection c;
    c.SetProviderName("PostgreSQL");
    TUniConnectDialog d(&c);
    // The hosts are listed, not the service names: localhost first, then the user's file, then the
    // system file. The host value of [sales] is split at its comma into two entries, and the
    // localhost of [local] is not listed twice.
    EXPECT_EQ(d.GetServerList(), (QStringList{"localhost", "db1.example", "db2.example", "report.example"}));
    EXPECT_EQ(d.DefaultDatabase(), "postgres");

    // The same dialog is kept and ReloadInfo is not called, so the list cached for PostgreSQL must
    // be dropped because of the new provider alone.
    c.SetProviderName("SQLite");
    EXPECT_TRUE(d.GetServerList().isEmpty()) << "a provider change is noticed; a file has no server";
    EXPECT_EQ(d.DefaultDatabase(), "");
}

TEST(UniConnectDialog, FirebirdAliasesComeFromDatabasesConf) {
    QTemporaryDir dir;
    WriteConfFile(dir.filePath("databases.conf"), "# aliases\nemployee.fdb = $(dir_sampleDb)/employee.fdb\n"
                                                  "employee = $(dir_sampleDb)/employee.fdb\n"
                                                  "security.db = $(dir_secDb)/security3.fdb\n{\n"
                                                  "  RemoteAccess = false\n}\n");
    TEnvScope root("FIREBIRD", dir.path());
    TUniConnection c;
    c.SetProviderName("InterBase");
    TUniConnectDialog d(&c);
    // Two aliases for one database file are both kept, in file order. RemoteAccess has the same
    // "name = value" form as an alias, and only the braces around it tell them apart.
    EXPECT_EQ(d.DatabaseAliases(), (QStringList{"employee.fdb", "employee", "security.db"}))
        << "settings inside a database's braces are no aliases";
    EXPECT_EQ(d.GetServerList(), QStringList{"localhost"});
    c.SetProviderName("PostgreSQL");
    EXPECT_TRUE(d.DatabaseAliases().isEmpty());
}

TEST(UniConnectDialog, WithoutAConnectionEverythingIsEnabledAndNothingListed) {
    TUniConnectDialog d;
    EXPECT_TRUE(d.UserEnabled());
    EXPECT_TRUE(d.DatabaseEnabled());
    EXPECT_TRUE(d.GetServerList().isEmpty());
    // With no connection to close, this call only has to return without failing.
    d.CloseConnection();
}

} // namespace
