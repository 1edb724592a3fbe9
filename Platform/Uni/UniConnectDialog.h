#pragma once
// TUniConnectDialog: what a connection-settings page asks of the access layer about the provider
// of one connection: which of the user, password, server, database and port settings mean
// something for it, the servers this machine knows of, and the database a listing connects to.
//
// Contract:
// - The provider is that of Connection() (not owned; it must outlive the object or be replaced).
//   Without a connection, or for a name the registry does not know, every setting is enabled and
//   no server is listed.
// - Enabled settings follow the registry: user and password (SupportsUser), server
//   (SupportsServer), port (SupportsPort), database (SupportsDatabases, and for the providers that
//   open a file or folder named in the database setting: SQLite, Access, DBF).
// - ReloadInfo() re-reads the stored information of the connection's current provider; until the
//   first call, and after the provider changed, GetServerList() reads it itself. Sources:
//   ODBC: the data source names of odbc.ini, user and system (SQLDataSources); SQL Server and
//   ASE: the server sections of freetds.conf ($FREETDSCONF, ~/.freetds.conf,
//   /etc/freetds/freetds.conf); PostgreSQL and Redshift: "localhost" and the hosts named by the
//   services of pg_service.conf ($PGSERVICEFILE or ~/.pg_service.conf, $PGSYSCONFDIR/
//   pg_service.conf or /etc/postgresql-common/pg_service.conf); MySQL: "localhost" and the
//   server's local socket files that exist; any other server provider: "localhost". Each name
//   once, in the order found.
// - DefaultDatabase(): the database a connection lists the server's databases from when none is
//   set: "postgres" (PostgreSQL, Redshift), "master" (SQL Server, ASE), empty otherwise.
// - DatabaseAliases(): the aliases of Firebird's databases.conf ($FIREBIRD/databases.conf, else
//   /etc/firebird/<version>/databases.conf), for InterBase, whose servers cannot list databases.
// - CloseConnection() disconnects the connection when it is connected.
#include <QString>
#include <QStringList>

class TUniConnection;

class TUniConnectDialog {
public:
    explicit TUniConnectDialog(TUniConnection* connection = nullptr) : FConnection(connection) {}

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* connection) { FConnection = connection; }

    void ReloadInfo();
    bool UserEnabled() const;
    bool PasswordEnabled() const;
    bool ServerEnabled() const;
    bool DatabaseEnabled() const;
    bool PortEnabled() const;
    QStringList GetServerList();
    QString DefaultDatabase() const;
    QStringList DatabaseAliases() const;
    void CloseConnection();

private:
    QString Provider() const;

    TUniConnection* FConnection; // Not owned.
    QString FLoadedProvider;
    bool FLoaded = false;
    QStringList FServers;
};

// The sources above, on their own.
QStringList OdbcDataSourceNames();
QStringList FreeTdsServerNames();
QStringList PgServiceHosts();
QStringList FirebirdDatabaseAliases();
