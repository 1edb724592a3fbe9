// Connection strings as ODBC reads them, and the profiles of the providers that run through an
// ODBC driver: which driver each needs, the items of its connection string, its quoting.
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"

#include "Platform/Uni/UniProviders.h"

#include <odbcinst.h>

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The value is trimmed, so an option holding only blanks counts as not set.
QString OptionOf(const TUniConnectParams& p, const char* name) {
    return UniOptionValue(p.Options, p.Provider, TSpecificOptionType::soConnection, QString::fromLatin1(name))
        .trimmed();
}

bool OptionTrue(const TUniConnectParams& p, const char* name) {
    return UniOptionBool(p.Options, p.Provider, TSpecificOptionType::soConnection, QString::fromLatin1(name));
}

// Keywords of a connection string are not case-sensitive, so "uid" and "UID" are the same key.
bool HasKey(const std::vector<TOdbcConnectionItem>& items, const QString& key) {
    for (const auto& i : items)
        if (i.Key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An empty value is left out and a key already present is kept, so the first one added wins.
// OdbcConnectionString relies on this to let the user's own string override the separate fields.
void Add(std::vector<TOdbcConnectionItem>& items, const char* key, const QString& value) {
    if (!value.isEmpty() && !HasKey(items, QString::fromLatin1(key)))
        items.push_back({QString::fromLatin1(key), value});
}

} // namespace

// Reads "DSN=a;PWD={p;}}q}" as DSN with "a" and PWD with "p;}q". Repeated keys are kept in their
// order. ok turns false only for a quoted value that never closes; the items, that one included,
// are returned all the same.
std::vector<TOdbcConnectionItem> OdbcSplitConnectionString(const QString& s, bool* ok) {
    std::vector<TOdbcConnectionItem> items;
    if (ok)
        *ok = true;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        // The key runs to '=' (or to the end of the item when there is none).
        qsizetype k = i;
        while (k < n && s[k] != u'=' && s[k] != u';')
            ++k;
        const QString key = s.mid(i, k - i).trimmed();
        QString value;
        i = k;
        if (i < n && s[i] == u'=') {
            ++i;
            // Blanks after '=' are skipped before looking for a quote, so "PWD= {x}" is still read
            // as a quoted value.
            while (i < n && IsBlank(s[i]))
                ++i;
            if (i < n && (s[i] == u'{' || s[i] == u'"' || s[i] == u'\'')) {
                // Braces close with a different character than they open with; for the two quote
                // marks the same character does both.
                const QChar close = s[i] == u'{' ? QChar(u'}') : s[i];
                qsizetype j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (s[j] == close) {
                        if (j + 1 < n && s[j + 1] == close) { // doubled: one literal character
                            value += close;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        ++j;
                        break;
                    }
                    // Inside quotes ';' and '=' are ordinary text and are copied like any other
                    // character.
                    value += s[j++];
                }
                if (!closed && ok)
                    *ok = false;
                i = j;
                // Whatever follows the closing brace up to ';' is no part of the value.
                while (i < n && s[i] != u';')
                    ++i;
            } else {
                qsizetype j = i;
                while (j < n && s[j] != u';')
                    ++j;
                // An unquoted value loses the blanks around it; OdbcConnectionValue therefore
                // braces values where these matter.
                value = s.mid(i, j - i).trimmed();
                i = j;
            }
        }
        // This step is also what gets past an empty item as in ";;"; without it the loop would
        // stay on the same semicolon for ever.
        if (i < n && s[i] == u';')
            ++i;
        // An item without a key, such as "=x" or a stray semicolon, is dropped; a key without '='
        // is kept with an empty value.
        if (!key.isEmpty())
            items.push_back({key, value});
    }
    return items;
}

// The counterpart of OdbcSplitConnectionString: a value that would not be read back as it stands
// is put in braces. A leading quote mark counts, because the splitter would take it as the start
// of a quoted value.
QString OdbcConnectionValue(const QString& v) {
    const bool brace = v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.contains(u'=') ||
                       (!v.isEmpty() &&
                        (IsBlank(v.front()) || IsBlank(v.back()) || v.front() == u'"' || v.front() == u'\''));
    if (!brace)
        return v;
    QString r = v;
    // Only the closing brace is doubled, as it alone could end the value early: "a}b;" becomes
    // "{a}}b;}".
    r.replace(u'}', QStringLiteral("}}"));
    return u'{' + r + u'}';
}

// Keys are written as they are, only values are quoted. An item that was read without '=' comes
// back as "key=".
QString OdbcJoinConnectionString(const std::vector<TOdbcConnectionItem>& items) {
    QStringList parts;
    for (const auto& i : items)
        parts << i.Key + u'=' + OdbcConnectionValue(i.Value);
    return parts.join(u';');
}

// Tests for a part of the key, so variants such as "NewPassword" count as well as "PWD".
bool OdbcIsPasswordKey(const QString& key) {
    const QString k = key.trimmed().toLower();
    return k.contains(QLatin1String("pwd")) || k.contains(QLatin1String("password"));
}

// Splitting and joining also normalises spacing and quotes, so the result is for display and need
// not equal the input elsewhere. A password whose quote never closes takes in the rest of the
// text, and all of that is replaced.
QString OdbcMaskConnectionString(const QString& text) {
    std::vector<TOdbcConnectionItem> items = OdbcSplitConnectionString(text);
    for (auto& i : items)
        if (OdbcIsPasswordKey(i.Key))
            i.Value = QStringLiteral("***");
    return OdbcJoinConnectionString(items);
}

const TOdbcProfile& OdbcProfileOf(const QString& provider) {
    // Static, so the references handed out stay valid; OdbcServerProfileOf passes them on.
    static const std::vector<TOdbcProfile> profiles = {
        {QStringLiteral("ODBC"), QString(), false, false, false, QString()},
        {QStringLiteral("SQL Server"), QStringLiteral("FreeTDS"), true, true, false, QStringLiteral("7.4"),
         TUniSavepointStyle::ssTransactSql},
        {QStringLiteral("ASE"), QStringLiteral("FreeTDS"), true, true, false, QStringLiteral("5.0"),
         TUniSavepointStyle::ssTransactSql},
        {QStringLiteral("Oracle"), QStringLiteral("Oracle"), true, false, false, QString(),
         TUniSavepointStyle::ssNoRelease},
        {QStringLiteral("DB2"), QStringLiteral("DB2"), true, false, false, QString(),
         TUniSavepointStyle::ssStandard},
        {QStringLiteral("Advantage"), QStringLiteral("Advantage"), true, false, false, QString(),
         TUniSavepointStyle::ssNone},
        {QStringLiteral("Access"), QStringLiteral("MDBTools"), true, true, true, QString(),
         TUniSavepointStyle::ssNone},
    };
    for (const auto& p : profiles)
        if (p.Provider == provider)
            return p;
    // An unknown provider name is treated as plain ODBC. That entry therefore has to stay first in
    // the list.
    return profiles.front();
}

const TOdbcProfile& OdbcServerProfileOf(const TOdbcProfile& route, const QString& dbmsName) {
    // A named provider route has already settled the server; only the plain ODBC route is refined
    // by the name the server reports.
    if (route.Provider != u"ODBC")
        return route;
    // Servers reached through a plain data source that none of the provider routes stands for.
    static const TOdbcProfile mySql{QStringLiteral("MySQL"),
                                    QString(),
                                    false,
                                    false,
                                    false,
                                    QString(),
                                    TUniSavepointStyle::ssStandard,
                                    TUniLiteralStyle::lsBackslashEscapes,
                                    QStringLiteral("SELECT CONNECTION_ID()"),
                                    QStringLiteral("KILL QUERY %1")};
    static const TOdbcProfile postgres{QStringLiteral("PostgreSQL"),
                                       QString(),
                                       false,
                                       false,
                                       false,
                                       QString(),
                                       TUniSavepointStyle::ssStandard,
                                       TUniLiteralStyle::lsPostgresEscape};
    const QString n = dbmsName.trimmed().toUpper();
    if (n.contains(u"MYSQL") || n.contains(u"MARIADB"))
        return mySql;
    if (n.contains(u"POSTGRES"))
        return postgres;
    // Tested before "SQL SERVER", so a name containing both, such as "Sybase SQL Server", is taken
    // as ASE.
    if (n.contains(u"ADAPTIVE SERVER") || n.contains(u"SYBASE"))
        return OdbcProfileOf(QStringLiteral("ASE"));
    if (n.contains(u"SQL SERVER"))
        return OdbcProfileOf(QStringLiteral("SQL Server"));
    if (n.startsWith(u"ORACLE"))
        return OdbcProfileOf(QStringLiteral("Oracle"));
    // Matches at the start only, as DB2 adds its platform after the name, for example
    // "DB2/LINUXX8664".
    if (n.startsWith(u"DB2"))
        return OdbcProfileOf(QStringLiteral("DB2"));
    if (n.contains(u"ADVANTAGE"))
        return OdbcProfileOf(QStringLiteral("Advantage"));
    if (n == u"ACCESS" || n.contains(u"MDBTOOLS") || n.contains(u"MS ACCESS"))
        return OdbcProfileOf(QStringLiteral("Access"));
    // An unrecognised server keeps the plain ODBC profile.
    return route;
}

// The DriverName option overrides the profile's default. For plain ODBC there is no default, so
// the result can be empty.
QString OdbcDriverNameOf(const TUniConnectParams& p) {
    const TOdbcProfile& profile = OdbcProfileOf(p.Provider);
    const QString named = OptionOf(p, "DriverName");
    if (!named.isEmpty())
        return named;
    return profile.DefaultDriver;
}

QString OdbcMissingDriverMessage(const QString& provider, const QString& driver) {
    // Shown to the user: the provider needs the named ODBC driver, which is not installed; install
    // it or set DriverName to an installed one. Both values go into a single arg call, so a "%2"
    // inside the provider's name is not replaced in turn.
    return QStringLiteral(
               "プロバイダー「%1」の接続には ODBC ドライバー「%2」が必要ですが、インストールされていません。"
               "ドライバーをインストールするか、接続設定の DriverName にインストール済みのドライバー名を指定してください。")
        .arg(provider, driver);
}

QString OdbcConnectionString(const TUniConnectParams& p) {
    const TOdbcProfile& profile = OdbcProfileOf(p.Provider);
    std::vector<TOdbcConnectionItem> items;
    const QString driver = OdbcDriverNameOf(p);
    if (profile.Provider == u"ODBC") {
        // The server field holds a data source name or a whole driver connection string.
        if (p.Server.contains(u'='))
            items = OdbcSplitConnectionString(p.Server);
        else if (!p.Server.trimmed().isEmpty())
            items.push_back({QStringLiteral("DSN"), p.Server.trimmed()});
        else if (!driver.isEmpty())
            items.push_back({QStringLiteral("DRIVER"), driver});
        // A DATABASE already in the user's string stands, since Add does not replace a key.
        Add(items, "DATABASE", p.Database);
    } else {
        items.push_back({QStringLiteral("DRIVER"), driver});
        // A port of 0 or less means not set; the empty text makes Add leave the item out.
        const QString port = p.Port > 0 ? QString::number(p.Port) : QString();
        if (profile.Provider == u"SQL Server" || profile.Provider == u"ASE") {
            Add(items, "SERVER", p.Server);
            Add(items, "PORT", port);
            Add(items, "DATABASE", p.Database);
            // FreeTDS needs the protocol version that fits the server: the profile has 7.4 for SQL
            // Server and 5.0 for ASE.
            Add(items, "TDS_Version", profile.TdsVersion);
            // Text in and out as UTF-8 whatever the server's code page.
            Add(items, "ClientCharset",
                OptionOf(p, "Charset").isEmpty() ? QStringLiteral("UTF-8") : OptionOf(p, "Charset"));
            Add(items, "APP", OptionOf(p, "ApplicationName"));
            if (OptionTrue(p, "MultipleActiveResultSets"))
                Add(items, "MARS_Connection", QStringLiteral("Yes"));
            if (OptionTrue(p, "Authentication"))
                Add(items, "Trusted_Connection", QStringLiteral("Yes"));
        } else if (profile.Provider == u"Oracle") {
            // host[:port]/service as the Oracle driver reads DBQ.
            QString dbq = p.Server;
            // The port is added only to a bare host: "db1" with 1521 gives "db1:1521". A server
            // text that already has ':' or '/' is used as written.
            if (!port.isEmpty() && !dbq.isEmpty() && !dbq.contains(u':') && !dbq.contains(u'/'))
                dbq += u':' + port;
            Add(items, "DBQ", dbq);
        } else if (profile.Provider == u"DB2") {
            Add(items, "HOSTNAME", p.Server);
            Add(items, "PORT", port);
            Add(items, "PROTOCOL", QStringLiteral("TCPIP"));
            Add(items, "DATABASE", p.Database);
            Add(items, "CURRENTSCHEMA", OptionOf(p, "Schema"));
        } else if (profile.Provider == u"Advantage") {
            Add(items, "DataDirectory", p.Database.isEmpty() ? p.Server : p.Database);
            static const QStringList types{"stNativeFile", "stLocal", "stRemote", "stInternet"};
            const int type = int(types.indexOf(OptionOf(p, "ServerTypes")));
            // The index maps to the values 1, 2 and 4: unset or unknown (-1), stNativeFile (0) and
            // stLocal (1) give 1, stRemote (2) gives 2 and stInternet (3) gives 4.
            Add(items, "ServerTypes", type <= 1 ? QStringLiteral("1") : QString::number(type == 2 ? 2 : 4));
            static const QStringList tables{"dtAdvantage", "dtVisualFoxPro", "dtClipper", "dtDBF"};
            const int table = int(tables.indexOf(OptionOf(p, "DefaultType")));
            static const char* const tableNames[] = {"Advantage", "Visual FoxPro", "Clipper", "FoxPro"};
            // Both lists must keep the same order: dtDBF at index 3 selects "FoxPro". An unset or
            // unknown type gives -1 and falls back to the first name.
            Add(items, "DefaultType", QString::fromLatin1(tableNames[table < 0 ? 0 : table]));
        } else if (profile.Provider == u"Access") {
            Add(items, "DBQ", p.Database.isEmpty() ? p.Server : p.Database);
        }
    }
    // Added last, so a UID or PWD inside the user's own connection string takes precedence over
    // the login fields.
    Add(items, "UID", p.Username);
    Add(items, "PWD", p.Password);
    return OdbcJoinConnectionString(items);
}

// In brackets only the closing one is doubled: "a]b" becomes "[a]]b]". The quote argument has no
// effect on such profiles.
QString OdbcQuoteName(const TOdbcProfile& profile, const QString& name, QChar quote) {
    if (!profile.Brackets)
        return UniQuoteIdentifier(name, TUniSqlDialect::sdGeneric, quote);
    QString r = name;
    r.replace(u']', QStringLiteral("]]"));
    return u'[' + r + u']';
}

QString OdbcQuoteQualifiedName(const TOdbcProfile& profile, const QString& name, QChar quote) {
    if (!profile.Brackets)
        return UniQuoteQualifiedName(name, TUniSqlDialect::sdGeneric, quote);
    // A name already in brackets or quotes stays as the user wrote it; else each part is quoted.
    if (name.startsWith(u'[') || name.startsWith(u'"'))
        return name.contains(u'[') && name.endsWith(u']') ? name : OdbcQuoteName(profile, name);
    // Each part gets its own brackets, so dbo.Orders becomes [dbo].[Orders] and not one name
    // containing a dot.
    QStringList parts;
    for (const QString& part : name.split(u'.'))
        parts << OdbcQuoteName(profile, part);
    return parts.join(u'.');
}

// An empty result means there is no statement to run for this profile.
QString OdbcIsolationStatement(const TOdbcProfile& profile, TCRIsolationLevel level) {
    if (!profile.Brackets || profile.ReadOnly)
        return QString();
    // Also the result for levels the switch does not name.
    const char* name = "READ COMMITTED";
    switch (level) {
    case TCRIsolationLevel::ilReadUnCommitted:
        name = "READ UNCOMMITTED";
        break;
    case TCRIsolationLevel::ilRepeatableRead:
        name = "REPEATABLE READ";
        break;
    case TCRIsolationLevel::ilIsolated:
        name = "SERIALIZABLE";
        break;
    case TCRIsolationLevel::ilSnapshot:
        // ASE has no snapshot isolation; its strictest level keeps the reads as stable.
        name = profile.Provider == u"ASE" ? "SERIALIZABLE" : "SNAPSHOT";
        break;
    default:
        break;
    }
    return QStringLiteral("SET TRANSACTION ISOLATION LEVEL %1").arg(QLatin1String(name));
}

QString OdbcReadOnlyMessage(const QString& file) {
    return QStringLiteral("Access ファイル「%1」は読み取り専用で開かれているため、書き込みはできません。")
        .arg(file);
}

// Throws EUniError unless the statement starts with SELECT or VALUES. The list names what may
// pass, so an unfamiliar first word, or an empty statement, is refused on a read-only profile.
void OdbcCheckWritable(const TOdbcProfile& profile, const QString& sql, const QString& file) {
    if (!profile.ReadOnly)
        return;
    // The first word of the statement, past blanks, comments and opening parentheses.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == u'('))
            ++i;
        const qsizetype skip = UniSqlSkipToken(sql, i, TUniSqlDialect::sdGeneric);
        if (skip == i || (i < n && sql[i] != u'-' && sql[i] != u'/'))
            break;
        i = skip;
    }
    qsizetype j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == u'_'))
        ++j;
    // Letters and underscores make up the word, so "select*" still gives SELECT.
    const QString word = sql.mid(i, j - i).toUpper();
    if (word == u"SELECT" || word == u"VALUES")
        return;
    throw EUniError(OdbcReadOnlyMessage(file));
}

namespace {
QString ItemValue(const std::vector<TOdbcConnectionItem>& items, const char* key) {
    for (const auto& item : items)
        if (item.Key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return item.Value.trimmed();
    return QString();
}
} // namespace

// Returns the items to add to the user's, or none when the driver is not psqlODBC or the setting
// is already made. The ini files are read only through lookup, called with section, key and file
// name.
std::vector<TOdbcConnectionItem> OdbcStreamingItems(const std::vector<TOdbcConnectionItem>& items,
                                                    const TOdbcIniLookup& lookup) {
    const QString dsn = ItemValue(items, "DSN");
    QString driver = ItemValue(items, "DRIVER");
    // A DRIVER in the connection string takes precedence; the data source is asked only when there
    // is none.
    if (driver.isEmpty() && !dsn.isEmpty())
        driver = lookup(dsn, QStringLiteral("Driver"), "odbc.ini").trimmed();
    if (driver.isEmpty())
        return {};
    // A driver's name leads to its library through the driver registry; a path is the library.
    QString library = driver;
    if (!driver.contains(u'/')) {
        // For example "PostgreSQL Unicode" may be registered with ".../psqlodbcw.so". If the name
        // is not registered, it is tested itself, which also covers a bare library file name.
        const QString registered = lookup(driver, QStringLiteral("Driver"), "odbcinst.ini").trimmed();
        if (!registered.isEmpty())
            library = registered;
    }
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole text.
    const QString file = library.mid(library.lastIndexOf(u'/') + 1);
    if (!file.startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive))
        return {};
    // psqlODBC reads the whole result into memory at execute unless it reads through a cursor;
    // a setting of the user's, in the connection string or the data source, stands.
    if (!ItemValue(items, "UseDeclareFetch").isEmpty())
        return {};
    // The lookup is made only with a data source name, since without one there is no section to
    // read.
    if (!dsn.isEmpty() && !lookup(dsn, QStringLiteral("UseDeclareFetch"), "odbc.ini").trimmed().isEmpty())
        return {};
    return {{QStringLiteral("UseDeclareFetch"), QStringLiteral("1")}};
}

QString OdbcIniValue(const QString& section, const QString& key, const char* file) {
    char buf[1024] = {};
    const QByteArray s = section.toUtf8(), k = key.toUtf8();
    // The two byte arrays are named so that their pointers stay valid during the call. The empty
    // default makes a missing key come back with length 0.
    const int n = SQLGetPrivateProfileString(s.constData(), k.constData(), "", buf, int(sizeof buf), file);
    // The length is capped at 1023, the buffer less its terminator, in case the function reports
    // more than it stored. Zero or a negative result gives a null string.
    return n > 0 ? QString::fromUtf8(buf, qMin(n, int(sizeof buf) - 1)) : QString();
}
