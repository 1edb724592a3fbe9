/*
 * Answers what a connection-settings page needs to know about one provider, by combining flags
 * from the provider registry with names found in local configuration files. The free functions
 * each read one source and return plain lists, empty when nothing is found. ReloadInfo picks the
 * source by provider name and stores the result with that name, and GetServerList reads again only
 * when the stored name no longer matches. Database aliases are not stored, so they are read from
 * disk on every call. No server is contacted here.
 */
#include "Platform/Uni/UniConnectDialog.h"

#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniProviders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sql.h>
#include <sqlext.h>

namespace {

// Trims the name, drops an empty one and ignores case when looking for duplicates, so the first
// spelling found stays. Adding " Sales " and then "SALES" leaves the single entry "Sales".
void AddServerOnce(QStringList& list, const QString& name) {
    const QString n = name.trimmed();
    if (!n.isEmpty() && !list.contains(n, Qt::CaseInsensitive))
        list << n;
}

QString HomeConfFile(const char* name) {
    return QDir::home().filePath(QString::fromLatin1(name));
}

// An unset variable and an empty one both come back as an empty string, which the callers take as
// the sign to use their default path.
QString ConfEnvPath(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

// Reads an ini-style file section by section: onSection(name) for each "[name]", onValue(key,
// value) for each "key = value" line. Comments start with '#' or ';'.
template <class FSection, class FValue>
void ReadConnectIniFile(const QString& path, FSection&& onSection, FValue&& onValue) {
    QFile f(path);
    // A file that is missing or cannot be opened counts as an empty one: no callback runs and no
    // error is raised.
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // The bracket must close after at least one character, so "[]" and an unclosed "[abc"
            // report no section. For "[main]" close is 5, and the four characters from position 1
            // give "main".
            if (close > 1)
                onSection(line.mid(1, close - 1).trimmed());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The split is at the first '=', so a value may contain more of them: "options=a=b" gives
        // the key "options" and the value "a=b". A line with nothing before the '=' is dropped.
        if (eq > 0)
            onValue(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

// These names are compared with case, unlike the server names and keys elsewhere in this file, so
// they must match the registry's spelling exactly.
bool ProviderOpensFile(const QString& provider) {
    return provider == u"SQLite" || provider == u"Access" || provider == u"DBF";
}

} // namespace

QStringList OdbcDataSourceNames() {
    QStringList names;
    SQLHENV env = nullptr;
    // Without an environment handle nothing can be listed, and the caller gets an empty list
    // rather than an error.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // The driver manager refuses to list data sources until the environment has declared its ODBC
    // version, so this must come before the loop.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
    SQLCHAR dsn[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT dsnLen = 0, descriptionLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST; // user and system data sources
    // The first result that is not a success ends the loop, normally the end of the list, and the
    // names gathered so far are kept. A description too long for its buffer still counts as
    // success, so it does not cut the list short.
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, dsn, SQLSMALLINT(sizeof dsn), &dsnLen, description,
                                        SQLSMALLINT(sizeof description), &descriptionLen))) {
        AddServerOnce(names, QString::fromUtf8(reinterpret_cast<const char*>(dsn)));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QStringList FreeTdsServerNames() {
    QString path = ConfEnvPath("FREETDSCONF");
    // A path from the environment that does not exist is passed over for the home file, then for
    // the system-wide one. Only one file is read; their sections are not merged.
    if (path.isEmpty() || !QFileInfo::exists(path))
        path = HomeConfFile(".freetds.conf");
    if (!QFileInfo::exists(path))
        path = QStringLiteral("/etc/freetds/freetds.conf");
    QStringList names;
    ReadConnectIniFile(
        path,
        [&](const QString& section) {
            // The global section holds defaults for every server, not a server.
            if (section.compare(QLatin1String("global"), Qt::CaseInsensitive) != 0)
                AddServerOnce(names, section);
        },
        [](const QString&, const QString&) {});
    return names;
}

// Reads both the user's file and the system's, in that order, so the user's hosts come first and a
// host named in both appears once. Setting a variable replaces the default path of its own file
// only.
QStringList PgServiceHosts() {
    QStringList files;
    const QString user = ConfEnvPath("PGSERVICEFILE");
    files << (user.isEmpty() ? HomeConfFile(".pg_service.conf") : user);
    const QString sysconf = ConfEnvPath("PGSYSCONFDIR");
    files << (sysconf.isEmpty() ? QStringLiteral("/etc/postgresql-common/pg_service.conf")
                                : QDir(sysconf).filePath(QStringLiteral("pg_service.conf")));
    QStringList hosts;
    for (const QString& file : files)
        ReadConnectIniFile(
            file, [](const QString&) {},
            [&](const QString& key, const QString& value) {
                // A service may name several hosts, tried in order.
                if (key.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0)
                    for (const QString& h : value.split(u','))
                        AddServerOnce(hosts, h);
            });
    return hosts;
}

QStringList FirebirdDatabaseAliases() {
    QStringList files;
    const QString root = ConfEnvPath("FIREBIRD");
    if (!root.isEmpty())
        files << QDir(root).filePath(QStringLiteral("databases.conf"));
    const QDir etc(QStringLiteral("/etc/firebird"));
    // Version folders are tried in descending name order, for example "4.0" before "3.0", after
    // the folder the environment names. A missing /etc/firebird yields no entries.
    for (const QString& version :
         etc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        files << etc.filePath(version + QStringLiteral("/databases.conf"));
    QStringList aliases;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&f);
        int depth = 0; // inside a database's own "{ ... }" settings
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'{')) {
                ++depth;
                continue;
            }
            if (line.startsWith(u'}')) {
                // Clamping at zero keeps a stray closing brace harmless: at a depth of -1 the test
                // for depth 0 below would reject the aliases that follow.
                depth = qMax(0, depth - 1);
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            // Only lines outside braces name an alias. In "emp = /data/emp.fdb" the part before
            // '=' is kept and AddServerOnce trims it to "emp".
            if (depth == 0 && eq > 0)
                AddServerOnce(aliases, line.left(eq));
        }
        break; // the first file found is the server's
    }
    return aliases;
}

QString TUniConnectDialog::Provider() const {
    return FConnection ? FConnection->ProviderName() : QString();
}

// Rebuilds the list from scratch, so names from an earlier provider cannot linger. An unknown
// provider, or one without server support, leaves it empty.
void TUniConnectDialog::ReloadInfo() {
    const QString provider = Provider();
    FServers.clear();
    const TUniProviderInfo* p = FindUniProvider(provider);
    if (p && p->SupportsServer) {
        if (provider == u"ODBC") {
            FServers = OdbcDataSourceNames();
        } else if (provider == u"SQL Server" || provider == u"ASE") {
            FServers = FreeTdsServerNames();
        } else if (provider == u"PostgreSQL" || provider == u"Redshift") {
            AddServerOnce(FServers, QStringLiteral("localhost"));
            for (const QString& h : PgServiceHosts())
                AddServerOnce(FServers, h);
        } else if (provider == u"MySQL") {
            AddServerOnce(FServers, QStringLiteral("localhost"));
            for (const char* socket :
                 {"/run/mysqld/mysqld.sock", "/var/run/mysqld/mysqld.sock", "/tmp/mysql.sock"}) {
                const QFileInfo f(QString::fromLatin1(socket));
                if (f.exists())
                    AddServerOnce(FServers, f.filePath());
            }
        } else {
            AddServerOnce(FServers, QStringLiteral("localhost"));
        }
    }
    // Recorded even when nothing was found, so an empty result is also kept and GetServerList does
    // not search again on each call.
    FLoadedProvider = provider;
    FLoaded = true;
}

bool TUniConnectDialog::UserEnabled() const {
    const TUniProviderInfo* p = FindUniProvider(Provider());
    return !p || p->SupportsUser;
}

bool TUniConnectDialog::PasswordEnabled() const {
    return UserEnabled();
}

bool TUniConnectDialog::ServerEnabled() const {
    const TUniProviderInfo* p = FindUniProvider(Provider());
    return !p || p->SupportsServer;
}

bool TUniConnectDialog::DatabaseEnabled() const {
    const TUniProviderInfo* p = FindUniProvider(Provider());
    // The file-opening providers need the database field for their path even where the registry
    // says they have no list of databases.
    return !p || p->SupportsDatabases || ProviderOpensFile(p->Name);
}

bool TUniConnectDialog::PortEnabled() const {
    const TUniProviderInfo* p = FindUniProvider(Provider());
    return !p || p->SupportsPort;
}

QStringList TUniConnectDialog::GetServerList() {
    // A changed provider is noticed by name only. Changes in the configuration files stay unseen
    // until ReloadInfo is called.
    if (!FLoaded || FLoadedProvider != Provider())
        ReloadInfo();
    return FServers;
}

QString TUniConnectDialog::DefaultDatabase() const {
    const QString provider = Provider();
    if (provider == u"PostgreSQL" || provider == u"Redshift")
        return QStringLiteral("postgres");
    if (provider == u"SQL Server" || provider == u"ASE")
        return QStringLiteral("master");
    return QString();
}

QStringList TUniConnectDialog::DatabaseAliases() const {
    return Provider() == u"InterBase" ? FirebirdDatabaseAliases() : QStringList();
}

void TUniConnectDialog::CloseConnection() {
    if (FConnection && FConnection->Connected())
        FConnection->Disconnect();
}
