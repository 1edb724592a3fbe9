#pragma once
// The ODBC driver (unixODBC). It serves the ODBC provider (a data source name or a driver
// connection string in the server field) and the providers that reach their database through
// an ODBC driver the user installed: SQL Server and ASE (FreeTDS), Oracle, DB2, Advantage, and
// Access (mdbtools, read only). Each of those has a profile: the ODBC driver it needs, how its
// connection string is made, its quoting and its isolation statements.
#include "Platform/Uni/UniDriver.h"

#include <functional>
#include <vector>

// The registry entries: ODBC with its generic-dialect routes, and SQL Server/ASE (T-SQL dialect).
TUniDriverEntry OdbcDriverEntry();
TUniDriverEntry OdbcSqlServerDriverEntry();

// One "key=value" item of an ODBC connection string.
struct TOdbcConnectionItem {
    QString Key;
    QString Value;
    bool operator==(const TOdbcConnectionItem&) const = default;
};
// Splits a connection string as ODBC defines it: items end at ';', a value that starts with '{'
// runs to its matching '}' ("}}" inside stands for '}') and may hold ';' and '='; blanks around
// keys and unbraced values are dropped; empty items are skipped. A value in double or single
// quotes keeps ';' inside as well (drivers that follow the OLE DB habit read it so). ok is false
// for an unterminated brace or quote (the rest of the text is then the value).
std::vector<TOdbcConnectionItem> OdbcSplitConnectionString(const QString& text, bool* ok = nullptr);
// The value as it must be written in a connection string: braced when it holds ';', '{', '}',
// '=' or leading/trailing blanks, with '}' doubled.
QString OdbcConnectionValue(const QString& value);
QString OdbcJoinConnectionString(const std::vector<TOdbcConnectionItem>& items);
// Reads a value of the driver manager's configuration: key of section in file ("odbc.ini" for
// data sources, "odbcinst.ini" for drivers); empty when it is not set.
using TOdbcIniLookup = std::function<QString(const QString& section, const QString& key, const char* file)>;
// The items a connection string gains so that its driver streams a result instead of reading it
// whole before the first row: the PostgreSQL driver (psqlODBC) reads through a cursor
// (UseDeclareFetch=1) unless the connection string or its data source says otherwise. Empty for
// other drivers and where the user chose.
std::vector<TOdbcConnectionItem> OdbcStreamingItems(const std::vector<TOdbcConnectionItem>& items,
                                                    const TOdbcIniLookup& lookup);
// The lookup through unixODBC's own configuration files.
QString OdbcIniValue(const QString& section, const QString& key, const char* file);
// True for keys whose value is a password (PWD, Password, any key that contains "pwd" or
// "password", in any case).
bool OdbcIsPasswordKey(const QString& key);
// The text for logs and messages: every password item's value replaced by "***".
QString OdbcMaskConnectionString(const QString& text);

// What differs between the providers that run through this driver.
struct TOdbcProfile {
    QString Provider;
    QString DefaultDriver;    // ODBC driver asked for when the DriverName option is empty
    bool NeedsDriver = false; // the connection string names the driver (no data source name)
    bool Brackets = false;    // identifiers quoted as [name]
    bool ReadOnly = false;    // the files are opened read-only
    QString TdsVersion;       // FreeTDS protocol version ("7.4" SQL Server, "5.0" ASE)
    TUniSavepointStyle Savepoints = TUniSavepointStyle::ssStandard;
    // How the server reads a backslash in a string literal; lsBackslashEscapes: by the session's
    // mode, asked of the server (MySQL/MariaDB's NO_BACKSLASH_ESCAPES).
    TUniLiteralStyle Literals = TUniLiteralStyle::lsStandard;
    // Where the server's ODBC drivers cannot take SQLCancel from another thread safely (they
    // close the statement's cursor when they find the session between two of its calls, which
    // races the call that is just ending): the query that gives this session's id, and the
    // statement (%1: that id) that ends what the session runs, sent from a second session.
    // Empty: SQLCancel.
    QString SessionIdQuery = QString();
    QString KillStatement = QString();
};
// The profile of a provider this driver serves; the ODBC provider's for any other name.
const TOdbcProfile& OdbcProfileOf(const QString& provider);
// The server a session of this route reaches, by the name its ODBC driver gives the DBMS
// (SQL_DBMS_NAME): a provider route is its own server; a plain data source is the server its
// driver names (SQL Server, ASE, Oracle, DB2, Access, Advantage, MySQL/MariaDB, PostgreSQL), or
// the route's profile for any other. Only its savepoints and literals are read from it.
const TOdbcProfile& OdbcServerProfileOf(const TOdbcProfile& route, const QString& dbmsName);
// The driver connection string for the connection parameters.
QString OdbcConnectionString(const TUniConnectParams& params);
// The ODBC driver a provider needs under these options (empty for a plain ODBC data source).
QString OdbcDriverNameOf(const TUniConnectParams& params);
// The message raised when the ODBC driver a provider needs is not installed.
QString OdbcMissingDriverMessage(const QString& provider, const QString& driver);
// An identifier quoted in the profile's way, the closing quote doubled: in brackets where the
// profile has them, else in quote (the server's own quote character; null: double quotes).
QString OdbcQuoteName(const TOdbcProfile& profile, const QString& name, QChar quote = QChar());
// A possibly schema-qualified name quoted part by part.
QString OdbcQuoteQualifiedName(const TOdbcProfile& profile, const QString& name, QChar quote = QChar());
// The statement that sets the isolation level of the next transaction where the profile sets it
// by SQL (T-SQL: snapshot has no ODBC attribute); empty where the ODBC attribute serves.
QString OdbcIsolationStatement(const TOdbcProfile& profile, TCRIsolationLevel level);
// Raises the read-only message when the profile is read-only and sql would write.
void OdbcCheckWritable(const TOdbcProfile& profile, const QString& sql, const QString& file);
QString OdbcReadOnlyMessage(const QString& file);
