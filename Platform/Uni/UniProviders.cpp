/*
 * Holds the catalogue of database providers with their default port, feature flags and options,
 * and works out option values from saved text lines. Build makes the catalogue once, at the first
 * UniProviders call, and name and option lookups hand out pointers into that one list. Saved lines
 * have the form Provider.Name=Value or Name=Value; ParseUniOptionLine splits them and FindLine
 * picks the one that counts. ResolveUniOptions and UniOptionValue let a saved line win over the
 * catalogue's default, and UniOptionBool reads the result as a flag. Values pass through as text
 * and are not checked against an option's allowed list.
 */
#include "Platform/Uni/UniProviders.h"

#include "Platform/Uni/UniDriver.h"

namespace {

// The spellings must stay in step with BoolOpt's defaults and with the words UniOptionBool
// recognises. The list is initialized dynamically, so the first UniProviders call belongs after
// static initialization, when Build can copy it.
const QStringList kBool{"False", "True"};

// The texts are decoded as UTF-8. An empty allowed list goes with options whose value is free text
// or a number.
TUniOptionInfo Opt(const char* name, const char* def, QStringList allowed, const char* hint) {
    return TUniOptionInfo{QString::fromUtf8(name), QString::fromUtf8(def), std::move(allowed),
                          QString::fromUtf8(hint)};
}
// The default is stored as text like that of other options, so flags take the same path through
// saved lines and reach a bool only in UniOptionBool.
TUniOptionInfo BoolOpt(const char* name, bool def, const char* hint) {
    return Opt(name, def ? "True" : "False", kBool, hint);
}

// Port 0 stands for a provider without a port: Base("SQLite", 0) gives SupportsPort false,
// Base("MySQL", 3306) gives true. The other Supports flags keep the struct's defaults until a
// block in Build clears them.
TUniProviderInfo Base(const char* name, int port) {
    TUniProviderInfo p;
    p.Name = QString::fromUtf8(name);
    p.DefaultPort = port;
    p.SupportsPort = port != 0;
    return p;
}

// Shared by PostgreSQL and Redshift, so an option added or a default changed here shows up in both
// entries. Each caller gets its own copy.
TUniOptionList PostgresConnectionOptions() {
    return {
        Opt("Schema", "", {}, "The schema searched first for unqualified names (search_path)."),
        Opt("ConnectionTimeout", "15", {},
            "Seconds to wait for the server when connecting; 0 waits without limit."),
        Opt("ApplicationName", "", {}, "Name the server shows for this session."),
        Opt("SSLMode", "smPrefer",
            {"smDisable", "smAllow", "smPrefer", "smRequire", "smVerifyCA", "smVerifyFull"},
            "Whether and how the connection is encrypted."),
    };
}

// Each entry is built in a scope of its own and copied into the list, so a block must finish
// setting p before its push_back. The order of the blocks is the order UniProviderNames reports.
std::vector<TUniProviderInfo> Build() {
    std::vector<TUniProviderInfo> list;

    {
        auto p = Base("Access", 0);
        // Unlike for SQLite and DBF, which also clear SupportsUser, the user flag is left alone
        // here.
        p.SupportsServer = false;
        p.SupportsDatabases = false;
        // Through mdbtools' ODBC driver, which reads files and never writes them.
        p.ConnectionOptions = {
            Opt("DriverName", "", {}, "ODBC driver for Access files (empty: the installed MDBTools driver)."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("Advantage", 6262);
        p.ConnectionOptions = {
            Opt("DriverName", "", {},
                "ODBC driver of Advantage (empty: an installed driver named Advantage)."),
            Opt("ServerTypes", "stNativeFile", {"stNativeFile", "stLocal", "stRemote", "stInternet"},
                "Server kinds tried, in order."),
            Opt("DefaultType", "dtAdvantage", {"dtAdvantage", "dtVisualFoxPro", "dtClipper", "dtDBF"},
                "Table type of free tables."),
            Opt("ConnectionTimeout", "15", {}, "Seconds to wait for the server when connecting."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("ASE", 5000);
        // Through FreeTDS's ODBC driver (TDS 5.0), text as UTF-8 unless Charset names another.
        p.ConnectionOptions = {
            Opt("DriverName", "", {}, "ODBC driver (empty: FreeTDS)."),
            Opt("Charset", "", {}, "Character set of the session (empty: UTF-8)."),
            Opt("ApplicationName", "", {}, "Name the server shows for this session."),
            Opt("ConnectionTimeout", "15", {}, "Seconds to wait for the server when connecting."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("DB2", 50000);
        p.ConnectionOptions = {
            Opt("DriverName", "", {}, "ODBC driver of DB2 (empty: an installed driver named DB2)."),
            Opt("Schema", "", {}, "Default schema of unqualified names."),
            Opt("ConnectionTimeout", "15", {}, "Seconds to wait for the server when connecting."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("InterBase", 3050);
        p.ConnectionOptions = {
            Opt("Charset", "UTF8", {"UTF8"}, "Character set of the session (UTF8 for Unicode)."),
            Opt("Role", "", {}, "SQL role of the session."),
            Opt("SQLDialect", "3", {"3"}, "SQL dialect."),
            Opt("ConnectionTimeout", "0", {},
                "Seconds to wait for the server when connecting; 0 uses the client's own limit."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the precision and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("MySQL", 3306);
        p.ConnectionOptions = {
            Opt("Charset", "", {"", "utf8mb4"},
                "Character set of the session: text always travels as utf8mb4 (empty means the same)."),
            Opt("Protocol", "mpDefault", {"mpDefault", "mpTCP", "mpSocket", "mpSSL"},
                "Network protocol: TCP, the local socket (a server name starting with / names its file), "
                "or TCP encrypted with TLS, with a server certificate the system trusts (refused otherwise)."),
            Opt("ConnectionTimeout", "15", {},
                "Seconds to wait for the server when connecting; 0 waits without limit."),
            BoolOpt("Compress", false, "Compress the traffic."),
        };
        // No DataSetOptions are set for this provider, so asking for ExtendedFieldsInfo without a
        // saved line ends at the caller's fallback in UniOptionValue, not at a default from the
        // catalogue.
        p.LoaderOptions = {Opt("RowsPerQuery", "0", {}, "Rows per multi-row INSERT; 0 chooses by size.")};
        list.push_back(p);
    }
    {
        // The server field holds a data source name or a driver connection string; text is
        // always exchanged as UTF-16 with the driver.
        auto p = Base("ODBC", 0);
        // SupportsServer is not cleared although the port is 0, because the server field carries
        // the data source.
        p.SupportsDatabases = false;
        p.ConnectionOptions = {
            Opt("DriverName", "", {}, "ODBC driver name when no data source is named."),
            Opt("ConnectionTimeout", "15", {}, "Seconds to wait for the server when connecting."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("Oracle", 1521);
        p.SupportsDatabases = false;
        p.ConnectionOptions = {
            // The settings page switches these; the ODBC route always talks Unicode to the driver.
            BoolOpt("Direct", false, "Connect without the Oracle client."),
            BoolOpt("UseUnicode", false, "Exchange text with the server as Unicode."),
            BoolOpt("UnicodeEnvironment", false, "Run the client environment in Unicode (error texts)."),
            Opt("DriverName", "", {}, "ODBC driver of Oracle (empty: an installed driver named Oracle)."),
            Opt("Schema", "", {}, "Default schema of unqualified names."),
            Opt("ConnectionTimeout", "0", {}, "Seconds to wait for the server when connecting."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("PostgreSQL", 5432);
        p.ConnectionOptions = PostgresConnectionOptions();
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        p.LoaderOptions = {
            Opt("BufferSize", "65536", {}, "Bytes collected before they are sent to the server.")};
        list.push_back(p);
    }
    {
        // The name contains a space, and lookups compare it exactly. In a saved line such as "SQL
        // Server.Provider=prSQL" the inner space survives, since parsing trims only the ends of
        // the part before the equals sign.
        auto p = Base("SQL Server", 1433);
        // Through FreeTDS's ODBC driver (TDS 7.4) whichever client is named; prCompact files
        // cannot be opened here and say so.
        p.ConnectionOptions = {
            Opt("Provider", "prAuto",
                {"prAuto", "prSQL", "prNativeClient", "prMSOLEDB", "prDirect", "prCompact"},
                "Client used to reach the server."),
            Opt("OLEDBProvider", "prAuto", {"prAuto", "prSQL", "prNativeClient", "prMSOLEDB", "prCompact"},
                "OLE DB provider (prCompact for Compact Edition files)."),
            BoolOpt("MultipleActiveResultSets", false, "Allow several open result sets on one session."),
            Opt("DriverName", "", {}, "ODBC driver (empty: FreeTDS)."),
            Opt("ApplicationName", "", {}, "Name the server shows for this session."),
            Opt("ConnectionTimeout", "15", {}, "Seconds to wait for the server when connecting."),
            BoolOpt("Authentication", false, "Use the operating system login."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("SQLite", 0);
        p.SupportsServer = false;
        p.SupportsDatabases = false;
        p.SupportsUser = false;
        // BusyTimeout counts milliseconds, while the ConnectionTimeout of the server providers
        // counts seconds.
        p.ConnectionOptions = {
            BoolOpt("ForceCreateDatabase", false, "Create the database file when it does not exist."),
            BoolOpt("ReadOnly", false, "Open the database file read-only."),
            Opt("BusyTimeout", "5000", {}, "Milliseconds to wait for a lock held by another process."),
            BoolOpt("ForeignKeys", true, "Enforce foreign keys."),
            Opt("JournalMode", "jmDefault",
                {"jmDefault", "jmDelete", "jmTruncate", "jmPersist", "jmMemory", "jmWAL", "jmOff"},
                "Journal mode of the database."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("DBF", 0);
        p.SupportsServer = false;
        p.SupportsDatabases = false;
        p.SupportsUser = false;
        // CodePage has no allowed list because it takes numbers besides cpDefault.
        p.ConnectionOptions = {
            Opt("DBFFormat", "dfAuto",
                {"dfAuto", "dfdBaseIII", "dfdBaseIV", "dfdBaseV", "dfVisualFoxPro", "dfClipper"},
                "Family of the files CREATE TABLE makes (dfAuto: Visual FoxPro); existing files keep "
                "their own. dfClipper also reads character fields longer than 255."),
            Opt("CodePage", "cpDefault", {},
                "Code page of the text in the files: cpDefault takes each file's language-driver byte "
                "(UTF-8 when it has none); a number such as 932 reads and writes every file in it."),
        };
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        list.push_back(p);
    }
    {
        auto p = Base("Redshift", 5439);
        p.ConnectionOptions = PostgresConnectionOptions();
        p.DataSetOptions = {
            BoolOpt("ExtendedFieldsInfo", true, "Look up the base table, column and key of result columns.")};
        // Only the connection options are shared with PostgreSQL; these loader options are written
        // out twice, so a new BufferSize default has to be set in both entries.
        p.LoaderOptions = {
            Opt("BufferSize", "65536", {}, "Bytes collected before they are sent to the server.")};
        list.push_back(p);
    }
    // A provider is available exactly when a driver of this build registered it.
    for (TUniProviderInfo& p : list)
        p.Available = FindUniDriver(p.Name) != nullptr;
    // Availability was filled in on the finished list's own elements, by reference. A driver
    // therefore has to be registered before the first UniProviders call to be counted.
    return list;
}

} // namespace

// The reference points into this object and lives as long as it does. No entry in Build fills
// ScriptOptions.
const TUniOptionList& TUniProviderInfo::Options(TSpecificOptionType kind) const {
    switch (kind) {
    case TSpecificOptionType::soConnection:
        return ConnectionOptions;
    case TSpecificOptionType::soDataSet:
        return DataSetOptions;
    case TSpecificOptionType::soScript:
        return ScriptOptions;
    case TSpecificOptionType::soLoader:
        return LoaderOptions;
    }
    // Reached only for a value outside the four enumerators; the switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return ConnectionOptions;
}

// Option names match in any case, unlike provider names. The pointer leads into this object's
// list, and null means the kind has no such option.
const TUniOptionInfo* TUniProviderInfo::FindOption(TSpecificOptionType kind, const QString& name) const {
    for (const auto& o : Options(kind))
        if (o.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// The function-local static is built once even when several threads call at the same time, and it
// is const afterwards, so pointers and references into it hold until the program ends.
const std::vector<TUniProviderInfo>& UniProviders() {
    static const std::vector<TUniProviderInfo> list = Build();
    return list;
}

// Lists every catalogue entry, including those whose Available is false; callers that want usable
// providers have to check that flag themselves.
QStringList UniProviderNames() {
    QStringList names;
    for (const auto& p : UniProviders())
        names << p.Name;
    return names;
}

// The comparison is case-sensitive: "MySQL" is found, "mysql" gives null.
const TUniProviderInfo* FindUniProvider(const QString& name) {
    for (const auto& p : UniProviders())
        if (p.Name == name)
            return &p;
    return nullptr;
}

// "MySQL.Compress=True" gives Prefix "MySQL", Name "Compress" and Value "True"; without a dot
// before the equals sign, Prefix stays empty and the line applies to every provider.
TUniOptionLine ParseUniOptionLine(const QString& line) {
    TUniOptionLine r;
    // Splitting at the first equals sign lets a value contain more of them: "DriverName=a=b" gives
    // the value "a=b".
    const qsizetype eq = line.indexOf(u'=');
    QString name = (eq < 0 ? line : line.left(eq)).trimmed();
    // The value keeps its spaces, so "BusyTimeout= 100" yields " 100"; only the name is trimmed. A
    // line without an equals sign gets a null value.
    r.Value = eq < 0 ? QString() : line.mid(eq + 1);
    // The dot is looked for after the value has been cut off, so a dot in a value, as in
    // "Schema=a.b", is not taken for a provider prefix.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0) {
        r.Prefix = name.left(dot);
        name = name.mid(dot + 1);
    }
    r.Name = name;
    return r;
}

namespace {
// The value of the last line that names the option and applies to the provider.
bool FindLine(const QStringList& lines, const QString& provider, const QString& name, QString& value) {
    // The result tells a line with an empty value from no line at all. Without a match, value is
    // left untouched.
    bool found = false;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const TUniOptionLine l = ParseUniOptionLine(line);
        // The prefix must match the provider's exact case, so "mysql.Compress=True" is skipped for
        // MySQL.
        if (!l.Prefix.isEmpty() && l.Prefix != provider)
            continue;
        // The loop goes on after a match so that the last one wins. A prefix gives no precedence:
        // "MySQL.Compress=True" followed by "Compress=False" ends as "False". The option kind
        // plays no part, so equal names in two kinds would share a line.
        if (l.Name.compare(name, Qt::CaseInsensitive) == 0) {
            value = l.Value;
            found = true;
        }
    }
    return found;
}
} // namespace

// Walks the catalogue, not the saved lines: the result has one line per option of the kind, in
// catalogue order and spelling and without prefix, and saved lines for other options drop out. For
// SQLite's soDataSet, "extendedfieldsinfo=False" and "BusyTimeout=100" give just
// "ExtendedFieldsInfo=False". An unknown provider gives an empty list.
QStringList ResolveUniOptions(const QString& provider, TSpecificOptionType kind,
                              const QStringList& savedLines) {
    QStringList out;
    const TUniProviderInfo* p = FindUniProvider(provider);
    if (!p)
        return out;
    for (const auto& o : p->Options(kind)) {
        QString v;
        // The default applies only when no line matches; a saved "ConnectionTimeout=" stays empty
        // and does not become 15.
        if (!FindLine(savedLines, provider, o.Name, v))
            v = o.Default;
        // The two-argument arg replaces both markers in one pass, so a value that itself contains
        // %1 or %2 comes through unchanged.
        out << QStringLiteral("%1=%2").arg(o.Name, v);
    }
    return out;
}

// Precedence is saved line, catalogue default, then fallback. The line is searched first, so it
// counts even when the catalogue does not know the option or the provider.
QString UniOptionValue(const QStringList& lines, const QString& provider, TSpecificOptionType kind,
                       const QString& name, const QString& fallback) {
    QString v;
    if (FindLine(lines, provider, name, v))
        return v;
    if (const TUniProviderInfo* p = FindUniProvider(provider))
        if (const TUniOptionInfo* o = p->FindOption(kind, name))
            return o->Default;
    return fallback;
}

// The caller's fallback serves twice: when nothing names the option, and when the text found is
// neither True, False, 1 nor 0. With "ForeignKeys=yes" for SQLite and fallback false the result is
// false, although the catalogue's default is True.
bool UniOptionBool(const QStringList& lines, const QString& provider, TSpecificOptionType kind,
                   const QString& name, bool fallback) {
    const QString v = UniOptionValue(lines, provider, kind, name, fallback ? "True" : "False").trimmed();
    if (v.compare("True", Qt::CaseInsensitive) == 0 || v == "1")
        return true;
    if (v.compare("False", Qt::CaseInsensitive) == 0 || v == "0")
        return false;
    return fallback;
}
