// The ODBC driver's own behaviour: connection strings as ODBC reads them, the profiles of the
// providers routed through it (their connection strings, quoting, isolation statements, script
// dialect), and the messages of a missing driver, a closed port and a read-only file.
#include "OdbcFixture.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniSql.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Items is the expected result in order, and it is compared for a failing text as well: the
// unterminated row expects Ok to be false and still wants UID=a and PWD=abc, so the splitter hands
// back what it had read up to the end of the text.
struct TSplitConnCase {
    const char* Name;
    const char* Text;
    std::vector<TOdbcConnectionItem> Items;
    bool Ok = true;
};

TEST(UniOdbc, ConnectionStringsAreTokenisedAsOdbcDefinesThem) {
    const TSplitConnCase cases[] = {
        {"PlainItems", "DSN=sales;UID=ann", {{"DSN", "sales"}, {"UID", "ann"}}},
        {"BlanksAroundKeysAndValues", " DSN = my source ; UID= ann ", {{"DSN", "my source"}, {"UID", "ann"}}},
        {"EmptyItemsSkipped", ";;DSN=a;;", {{"DSN", "a"}}},
        {"BracesHoldSemicolonsAndEquals", "PWD={a;b=c};X=1", {{"PWD", "a;b=c"}, {"X", "1"}}},
        {"DoubledClosingBrace", "PWD={a}}b};X=2", {{"PWD", "a}b"}, {"X", "2"}}},
        {"BracesKeepBlanks", "PWD={ x };Y=", {{"PWD", " x "}, {"Y", ""}}},
        {"DoubleQuotesHoldSemicolons", "Database=\"c:\\a;b\";Z=3", {{"Database", "c:\\a;b"}, {"Z", "3"}}},
        {"DriverNameInBraces",
         "Driver={PostgreSQL Unicode};Server=h",
         {{"Driver", "PostgreSQL Unicode"}, {"Server", "h"}}},
        {"UnterminatedBrace", "UID=a;PWD={abc", {{"UID", "a"}, {"PWD", "abc"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool ok = true;
        const auto items = OdbcSplitConnectionString(QString::fromUtf8(c.Text), &ok);
        EXPECT_EQ(ok, c.Ok);
        // An ASSERT, because the loop below indexes c.Items with the positions of the returned
        // items; with differing sizes it could read past the end of the shorter list.
        ASSERT_EQ(items.size(), c.Items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Key, c.Items[i].Key);
            EXPECT_EQ(items[i].Value, c.Items[i].Value);
        }
        // Written back and read again, every value comes out as it went in.
        EXPECT_TRUE(OdbcSplitConnectionString(OdbcJoinConnectionString(items)) == items);
    }
}

TEST(UniOdbc, PasswordItemsNeverReachTheLog) {
    // The braced and the quoted value both hold a semicolon. A mask that stopped at the first one
    // would turn {se;cret x} into a hidden start followed by a readable "cret x}", which is why
    // "cret" is searched for on its own below. MyPwd shows that a key merely ending in Pwd is
    // masked too.
    const QString text = QStringLiteral("DSN=a;PWD={se;cret x};Password=\"q;w\";MyPwd=zz;UID=ann");
    const QString masked = OdbcMaskConnectionString(text);
    for (const char* secret : {"se;cret", "cret", "q;w", "zz"})
        EXPECT_FALSE(masked.contains(QLatin1String(secret))) << secret << " in " << masked.toStdString();
    // The other half of the rule: items that are no passwords stay readable, so the log still
    // tells who connected.
    EXPECT_TRUE(masked.contains("UID=ann"));
    // The monitor masks the connection string the same way when it shows the server field.
    const QString logged =
        UniMaskPasswords(QStringLiteral("Connect: Provider=ODBC; Server=DSN=a;PWD={se;cret x};UID=b"));
    EXPECT_FALSE(logged.contains("cret")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("UID=b"));
}

// Port 0 and an empty Database mean "not given", and the expected string then has no item for
// them: "sales", 0, "" becomes DSN=sales with neither PORT nor DATABASE. Expected is the whole
// string, so the order of the items and the spelling of their keys are checked along with the
// values.
struct TProfileCase {
    const char* Provider;
    const char* Server;
    int Port;
    const char* Database;
    QStringList Options;
    const char* Expected;
};

TEST(UniOdbc, EachProfileBuildsTheConnectionStringOfItsDriver) {
    const TProfileCase cases[] = {
        {"ODBC", "sales", 0, "", {}, "DSN=sales;UID=ann;PWD={p;w}"},
        {"ODBC",
         "Driver={SQLite3};Database=/tmp/x.db",
         0,
         "",
         {},
         "Driver=SQLite3;Database=/tmp/x.db;UID=ann;PWD={p;w}"},
        {"ODBC",
         "",
         0,
         "db1",
         {"DriverName=PostgreSQL Unicode"},
         "DRIVER=PostgreSQL Unicode;DATABASE=db1;UID=ann;PWD={p;w}"},
        {"SQL Server",
         "10.0.0.5",
         1433,
         "shop",
         {"ApplicationName=Orvanta", "MultipleActiveResultSets=True"},
         "DRIVER=FreeTDS;SERVER=10.0.0.5;PORT=1433;DATABASE=shop;TDS_Version=7.4;ClientCharset=UTF-8;APP=Orvanta;"
         "MARS_Connection=Yes;UID=ann;PWD={p;w}"},
        {"ASE",
         "syb",
         5000,
         "",
         {"Charset=cp932"},
         "DRIVER=FreeTDS;SERVER=syb;PORT=5000;TDS_Version=5.0;ClientCharset=cp932;UID=ann;PWD={p;w}"},
        {"Oracle",
         "orahost",
         1521,
         "",
         {"DriverName=Oracle 21 ODBC driver"},
         "DRIVER=Oracle 21 ODBC driver;DBQ=orahost:1521;UID=ann;PWD={p;w}"},
        {"DB2",
         "db2host",
         50000,
         "SAMPLE",
         {"Schema=APP"},
         "DRIVER=DB2;HOSTNAME=db2host;PORT=50000;PROTOCOL=TCPIP;DATABASE=SAMPLE;CURRENTSCHEMA=APP;UID=ann;PWD={p;w}"},
        {"Access", "", 0, "/data/a;b.mdb", {}, "DRIVER=MDBTools;DBQ={/data/a;b.mdb};UID=ann;PWD={p;w}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Server);
        TUniConnectParams p;
        p.Provider = QString::fromUtf8(c.Provider);
        p.Server = QString::fromUtf8(c.Server);
        p.Port = c.Port;
        p.Database = QString::fromUtf8(c.Database);
        p.Username = QStringLiteral("ann");
        // The semicolon forces braces, so each expected string ends in PWD={p;w}. Values that need
        // none are written bare even if they came in braces: Driver={SQLite3} in the server field
        // comes out as Driver=SQLite3.
        p.Password = QStringLiteral("p;w");
        // The table gives options in the provider's own names, and they are resolved before the
        // string is built. For SQL Server, MultipleActiveResultSets=True ends up as
        // MARS_Connection=Yes and ApplicationName=Orvanta as APP=Orvanta; for DB2, Schema=APP ends
        // up as CURRENTSCHEMA=APP.
        p.Options = ResolveUniOptions(p.Provider, TSpecificOptionType::soConnection, c.Options);
        EXPECT_EQ(OdbcConnectionString(p), QString::fromUtf8(c.Expected));
    }
}

TEST(UniOdbc, SqlServerProfileQuotesWithBracketsAndSetsEveryIsolationLevel) {
    const TOdbcProfile& ss = OdbcProfileOf("SQL Server");
    // Inside brackets the closing one is doubled, so a]b becomes [a]]b]; left single, it would end
    // the name after the a.
    EXPECT_EQ(OdbcQuoteName(ss, "a]b"), "[a]]b]");
    // A qualified name is cut at its dot and each part quoted by itself. Quoting it in one piece
    // would give [dbo.order items], a single name with a dot in it.
    EXPECT_EQ(OdbcQuoteQualifiedName(ss, "dbo.order items"), "[dbo].[order items]");
    EXPECT_EQ(OdbcQuoteName(OdbcProfileOf("ODBC"), "a\"b"), "\"a\"\"b\"");
    // The two servers differ in one row: ilSnapshot is SNAPSHOT on SQL Server, while the ASE
    // profile answers with SERIALIZABLE. ilIsolated is SERIALIZABLE on both.
    const struct {
        TCRIsolationLevel Level;
        const char* SqlServer;
        const char* Ase;
    } cases[] = {
        {TCRIsolationLevel::ilReadCommitted, "READ COMMITTED", "READ COMMITTED"},
        {TCRIsolationLevel::ilReadUnCommitted, "READ UNCOMMITTED", "READ UNCOMMITTED"},
        {TCRIsolationLevel::ilRepeatableRead, "REPEATABLE READ", "REPEATABLE READ"},
        {TCRIsolationLevel::ilIsolated, "SERIALIZABLE", "SERIALIZABLE"},
        {TCRIsolationLevel::ilSnapshot, "SNAPSHOT", "SERIALIZABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(IsolationLevelName(c.Level).toStdString());
        EXPECT_EQ(OdbcIsolationStatement(ss, c.Level),
                  QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + QLatin1String(c.SqlServer));
        EXPECT_EQ(OdbcIsolationStatement(OdbcProfileOf("ASE"), c.Level),
                  QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + QLatin1String(c.Ase));
        EXPECT_TRUE(OdbcIsolationStatement(OdbcProfileOf("ODBC"), c.Level).isEmpty())
            << "the ODBC attribute serves";
    }
    // Both providers share one dialect, so the script and parameter rules tested next with
    // sdSqlServer hold for ASE as well.
    EXPECT_EQ(FindUniDriver("SQL Server")->Dialect, TUniSqlDialect::sdSqlServer);
    EXPECT_EQ(FindUniDriver("ASE")->Dialect, TUniSqlDialect::sdSqlServer);
}

// Statements holds the texts without the semicolon that ended them, so "EXEC p;" is expected as
// "EXEC p". A procedure or trigger body is the exception: it ends at the GO line, not at a
// semicolon, and keeps its own, as in "... SELECT 2; END;". The GO lines themselves appear in no
// statement.
struct TTsqlSplitCase {
    const char* Name;
    const char* Script;
    std::vector<const char*> Statements;
};

TEST(UniOdbc, TsqlScriptsSplitAtGoLinesAndKeepBodiesWhole) {
    const TTsqlSplitCase cases[] = {
        {"GoLines", "SELECT 1\nGO\nSELECT 2\ngo\nSELECT 3", {"SELECT 1", "SELECT 2", "SELECT 3"}},
        {"SemicolonsStillEndStatements", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"BracketedNamesHoldSemicolonsAndBrackets",
         "SELECT [a;]]b] FROM t; SELECT 2",
         {"SELECT [a;]]b] FROM t", "SELECT 2"}},
        {"NestedComments",
         "SELECT 1 /* a; /* b; */ c; */; SELECT 2",
         {"SELECT 1 /* a; /* b; */ c; */", "SELECT 2"}},
        {"SlashIsNoSeparator", "SELECT 4\n/\n2", {"SELECT 4\n/\n2"}},
        {"ProcedureBodyRunsToGo",
         "CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END;\nGO\nEXEC p;",
         {"CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END;", "EXEC p"}},
        {"CreateOrAlterTrigger",
         "CREATE OR ALTER TRIGGER tr ON t AFTER INSERT AS BEGIN UPDATE t SET a = 1; END\nGO\nSELECT 1",
         {"CREATE OR ALTER TRIGGER tr ON t AFTER INSERT AS BEGIN UPDATE t SET a = 1; END", "SELECT 1"}},
        {"GoInsideALiteralIsText", "SELECT 'a\nGO\nb'; SELECT 2", {"SELECT 'a\nGO\nb'", "SELECT 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Collected first and compared as one list, so a statement too many, one too few or a
        // changed order fails as surely as a wrong text.
        std::vector<std::string> got;
        for (const auto& s : SplitUniScript(QString::fromUtf8(c.Script), TUniSqlDialect::sdSqlServer))
            got.push_back(s.Text.toStdString());
        EXPECT_EQ(got, std::vector<std::string>(c.Statements.begin(), c.Statements.end()));
    }
    // ':name' parameters are found outside brackets only; '?' is the native placeholder.
    const TUniParsedSql p = ParseUniSql("SELECT [x:y], :a, '?:b' FROM t WHERE c = ?",
                                        TUniSqlDialect::sdSqlServer, TUniPlaceholderStyle::psQuestion);
    // The name list holds a alone: the colon in [x:y] belongs to a bracketed name, the one in
    // '?:b' to a literal, and the bare ? after "c =" adds no entry.
    EXPECT_EQ(p.Names, QStringList{"a"});
    EXPECT_EQ(p.Native, "?");
}

// Oracle, DB2 and Advantage need the user's own ODBC driver; without it the message says which
// provider wants which driver, and the saved settings stay editable.
TEST(UniOdbc, AMissingDriverIsNamedWithItsProvider) {
    // Driver is the name the message must show, and the rows cover its three sources: the
    // provider's default when no option is given, the DriverName option when there is one, and for
    // plain ODBC the Driver item of the connection string. The rows assume a machine where no
    // driver is registered under these names.
    const struct {
        const char* Provider;
        QStringList Options;
        const char* Driver;
    } cases[] = {
        {"Oracle", {}, "Oracle"},
        {"DB2", {}, "DB2"},
        {"Advantage", {}, "Advantage"},
        {"Oracle", {"DriverName=Oracle 21 ODBC driver"}, "Oracle 21 ODBC driver"},
        {"ODBC", {}, "No Such Driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Provider) + " " + c.Driver);
        const TUniProviderInfo* info = FindUniProvider(c.Provider);
        // An ASSERT, since the next two checks go through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->Available);
        EXPECT_NE(info->FindOption(TSpecificOptionType::soConnection, "DriverName"), nullptr);
        TUniConnection conn;
        conn.SetProviderName(c.Provider);
        // For the ODBC provider the server field carries a whole connection string, and its Driver
        // item names the driver to look for. The other providers take a host name there, which is
        // never reached because the driver is looked for first.
        conn.SetServer(qstrcmp(c.Provider, "ODBC") == 0 ? QStringLiteral("Driver={No Such Driver};Server=x")
                                                        : QStringLiteral("dbhost"));
        conn.SetSpecificOptions(c.Options);
        try {
            conn.Connect();
            // Reached only when Connect returns without raising. An exception that is no EUniError
            // passes the handler below and fails the test as well.
            ADD_FAILURE() << "connected";
        } catch (const EUniError& e) {
            EXPECT_EQ(e.Message(), OdbcMissingDriverMessage(c.Provider, c.Driver));
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Provider)));
        }
        EXPECT_FALSE(conn.Connected());
    }
}

// No SQL Server can run here: a connect to a loopback port that nobody listens on fails at once
// with a message naming the provider and the address.
TEST(UniOdbc, AClosedPortFailsWithAClearMessage) {
    int port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed, so sin_port is 0 and bind lets the system choose a free port; getsockname then
        // reads the choice back into the same structure. A fixed number could belong to a service
        // that runs on this machine.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer and then overwrites it with the length
        // of the address, so it has to be set beforehand.
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        // The port is stored in network byte order; without ntohs a little-endian machine would
        // try another port than the one just reserved.
        port = ntohs(a.sin_port);
        close(fd); // bound but never listening, and closed: nothing answers there
    }
    for (const char* provider : {"SQL Server", "ASE"}) {
        SCOPED_TRACE(provider);
        TUniConnection conn;
        conn.SetProviderName(provider);
        conn.SetServer("127.0.0.1");
        conn.SetPort(port);
        conn.SetUsername("sa");
        conn.SetPassword("not-in-messages");
        // Puts a limit on the wait should the port not refuse at once.
        conn.SetSpecificOptions({"ConnectionTimeout=5"});
        try {
            conn.Connect();
            ADD_FAILURE() << "connected";
        } catch (const EUniError& e) {
            // A machine without FreeTDS fails before any address is tried, so the checks below
            // would say nothing there. GTEST_SKIP leaves the whole test, not just this round of
            // the loop; both providers are routed through FreeTDS, so the second one would meet
            // the same message.
            if (e.Message() == OdbcMissingDriverMessage(provider, "FreeTDS"))
                GTEST_SKIP() << "FreeTDS's ODBC driver (tdsodbc) is not installed";
            // The Japanese sentence says that a connection to the named provider could not be
            // made, with address and port in full-width brackets. It is searched for, not compared
            // whole, so the message may carry more text around it.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("「%1」に接続できませんでした（127.0.0.1:%2）")
                                                 .arg(QString::fromUtf8(provider))
                                                 .arg(port)))
                << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("not-in-messages"));
        }
    }
}

// mdbtools reads Access files and never writes them: a writing statement is refused with the
// read-only message before it reaches the driver.
TEST(UniOdbc, AccessFilesAreReadOnly) {
    const TOdbcProfile& access = OdbcProfileOf("Access");
    EXPECT_TRUE(access.ReadOnly);
    // Several rows put something in front of the deciding word: blanks and a bracket before
    // SELECT, a line comment, a block comment before DELETE. A check that looked at the first
    // characters alone would misjudge them, and the lower-case update shows that case does not
    // count.
    const struct {
        const char* Sql;
        bool Writes;
    } cases[] = {
        {"SELECT * FROM t", false},         {"  (SELECT 1)", false},      {"-- note\nSELECT 1", false},
        {"INSERT INTO t VALUES (1)", true}, {"update t set a = 1", true}, {"/* x */ DELETE FROM t", true},
        {"CREATE TABLE u (a int)", true},   {"DROP TABLE t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        if (c.Writes) {
            try {
                OdbcCheckWritable(access, QString::fromUtf8(c.Sql), "/data/shop.mdb");
                ADD_FAILURE() << "not refused";
            } catch (const EUniError& e) {
                EXPECT_EQ(e.Message(), OdbcReadOnlyMessage("/data/shop.mdb"));
                // The wording for "read-only" is checked separately, because the comparison above
                // uses the same function that builds the message and would still hold if its text
                // lost these words.
                EXPECT_TRUE(e.Message().contains("読み取り専用"));
            }
        } else {
            EXPECT_NO_THROW(OdbcCheckWritable(access, QString::fromUtf8(c.Sql), "/data/shop.mdb"));
        }
        // The refusal hangs on the profile, not on the statement: under the plain ODBC profile
        // even the INSERT, UPDATE and DROP rows pass.
        EXPECT_NO_THROW(OdbcCheckWritable(OdbcProfileOf("ODBC"), QString::fromUtf8(c.Sql), "x"));
    }
}

// The data source itself, as registered (its own file), and a password item in the connection
// string that never reaches the monitor.
TEST(UniOdbc, ADataSourceConnectsAndItsPasswordIsNotLogged) {
    QString why;
    if (!OdbcDsnConfigured("SQLITE", "SQLite", &why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    std::vector<QString> texts;
    TUniSQLMonitor m;
    // The handler keeps a reference to texts, which is declared before the monitor and so is
    // destroyed after it. The event's text is copied because it is read only once both sessions
    // have run.
    m.OnSQL = [&](const TUniMonitorEvent& e) { texts.push_back(e.Text); };
    m.SetActive(true);
    auto c = MakeOdbcConnection(OdbcTestDsn("SQLITE"), QString(), QString());
    c->Connect();
    EXPECT_EQ(Fetch(*c, "SELECT 40 + 2 AS v").At(0, "v").Int, 42);
    EXPECT_FALSE(c->ServerVersion().isEmpty());
    c->Disconnect();
    // The first connect names the data source alone; this one passes a connection string with a
    // PWD item, so its events are the ones in which the password could show up. "cret" is the part
    // behind the semicolon, which a mask cutting there would leave.
    c->SetServer(QStringLiteral("DSN=%1;PWD={se;cret x}").arg(OdbcTestDsn("SQLITE")));
    c->Connect();
    m.SetActive(false);
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains("cret")) << t.toStdString();
}

struct TBlockCase {
    const char* Fixture;
    // CREATE TABLE blk (id, s: text the driver reports with a size some values exceed, n:
    // numeric(20,6), ts: timestamp with microseconds, k: a short text the driver binds, w: a
    // decimal of 40 digits where the driver may report fewer)
    const char* Create;
    bool ExactWide; // w comes back as the same decimal text
};

// Rows that come a block per fetch keep every value as the row-at-a-time reads did: NULL apart
// from empty text, text beyond the first plane, decimals to the last digit, timestamps to the
// microsecond, and texts longer than the size the driver reports (read again whole, never cut).
TEST(UniOdbc, RowsReadInBlocksKeepEveryValueWhole) {
    const TBlockCase cases[] = {
        {"ODBC_SQLite",
         "CREATE TABLE blk (id INTEGER, s VARCHAR(8), n NUMERIC(20,6), ts TIMESTAMP, k VARCHAR(20), w NUMERIC)",
         false},
        // The PostgreSQL driver reports an unbounded varchar as 255 characters.
        {"ODBC_PostgreSQL",
         "CREATE TABLE blk (id int, s varchar, n numeric(20,6), ts timestamp, k varchar(20), w numeric)",
         true},
        {"ODBC_MariaDB",
         "CREATE TABLE blk (id int, s varchar(600), n decimal(20,6), ts datetime(6), k varchar(20), w "
         "decimal(40,9))",
         true},
    };
    constexpr int kRows = 1500;
    // The order of the tests settles rows that match several: 35 is NULL, not empty, and 55 is
    // empty, not long. Row 11 gets 541 times x, the emoji and "11". The long texts have at most
    // 594 characters, which fits MariaDB's varchar(600) yet goes beyond the 255 that PostgreSQL's
    // driver reports and the 8 declared for SQLite.
    const auto text = [](int64_t i) -> TUniValue {
        if (i % 7 == 0)
            return TUniValue();
        if (i % 5 == 0)
            return TUniValue::FromText(QString());
        if (i % 11 == 0)
            return TUniValue::FromText(QString(530 + i % 60, u'x') + QStringLiteral("😀") +
                                       QString::number(i));
        return TUniValue::FromText(QStringLiteral("日本%1😀").arg(i));
    };
    // Row 1 gives 12345678900001.000001: 14 digits before the point and 6 after it, which fills
    // numeric(20,6). That is more than a double can hold, so a value read through one would come
    // back changed.
    const auto decimal = [](int64_t i) {
        return QStringLiteral("%1.%2").arg(12345678900000 + i).arg(i % 1000000, 6, 10, QChar(u'0'));
    };
    // 28 fixed digits, three from 100 + i % 900 and nine decimals make 40, the full width of
    // decimal(40,9). The sum stays within 100 to 999, so the length is the same in every row; row
    // 1 ends in 101.123456789.
    const auto wide = [](int64_t i) {
        return QStringLiteral("1234567890123456789012345678%1.123456789").arg(100 + i % 900);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const std::shared_ptr<TUniDriverFixture> f = MakeUniDriverFixture(c.Fixture);
        ASSERT_TRUE(f);
        QString why;
        const std::unique_ptr<TUniConnection> conn = f->Open(why);
        // An engine that cannot be opened is passed over with continue, so the others are still
        // tested. With ORVANTA_REQUIRE_SERVERS=1 its absence counts as a failure.
        if (!conn) {
            if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
                ADD_FAILURE() << why.toStdString();
            continue;
        }
        Exec(*conn, QString::fromUtf8(c.Create));
        TUniLoader l(conn.get());
        l.SetTableName(QStringLiteral("blk"));
        // The loader asks for one value at a time. Rows count from 1 and columns from 0 in the
        // order of the CREATE TABLE, so the cases below must follow that order. The data ends when
        // row 1501 is asked for, before any value is given for it.
        l.OnGetColumnData = [&](TUniLoader&, int col, int64_t row, TUniValue& v, bool& eof) {
            if (row > kRows) {
                eof = true;
                return;
            }
            switch (col) {
            case 0:
                v = TUniValue::FromInt(row);
                break;
            case 1:
                v = text(row);
                break;
            case 2:
                v = row % 13 == 0 ? TUniValue() : TUniValue::FromDecimal(decimal(row));
                break;
            case 3:
                // A date-time is a number of days, and 86400000 is the milliseconds in one day:
                // row 1234 is day 47234 plus 234 milliseconds.
                v = TUniValue::FromDateTime(46000 + row + (row % 1000) / 86400000.0);
                break;
            case 4:
                v = TUniValue::FromText(QStringLiteral("k%1").arg(row));
                break;
            default:
                v = TUniValue::FromDecimal(wide(row));
                break;
            }
        };
        l.Load();
        // The order is asked for because the checks pair position i - 1 with the values computed
        // for id i.
        const TRowsSink r = Fetch(*conn, "SELECT id, s, n, ts, k, w FROM blk ORDER BY id");
        ASSERT_EQ(r.Rows.size(), size_t(kRows));
        for (int64_t i = 1; i <= kRows; ++i) {
            const auto& row = r.Rows[size_t(i - 1)];
            SCOPED_TRACE(i);
            ASSERT_EQ(row[0].Int, i);
            const TUniValue want = text(i);
            // NULL is compared apart from the text, since the text alone need not tell a NULL row
            // such as 7 from an empty one such as 5.
            EXPECT_EQ(row[1].IsNull(), want.IsNull());
            EXPECT_EQ(row[1].ToText(), want.ToText());
            // Fixtures without exact decimals are held only to having NULL in the right rows,
            // which are the multiples of 13.
            if (f->ExactDecimals())
                EXPECT_EQ(row[2].IsNull() ? QStringLiteral("NULL") : row[2].ToText(),
                          i % 13 == 0 ? QStringLiteral("NULL") : decimal(i));
            else
                EXPECT_EQ(row[2].IsNull(), i % 13 == 0);
            EXPECT_EQ(row[3].Kind, TUniValue::vkDateTime);
            // 1e-10 of a day is about 8.6 microseconds, far below the millisecond steps of the
            // test data. Doubles of this size lie roughly 0.6 microseconds apart, so strict
            // equality would trip over rounding.
            EXPECT_NEAR(row[3].Float, 46000 + i + (i % 1000) / 86400000.0, 1e-10);
            EXPECT_EQ(row[4].ToText(), QStringLiteral("k%1").arg(i));
            if (c.ExactWide)
                EXPECT_EQ(row[5].ToText(), wide(i));
            else
                EXPECT_FALSE(row[5].IsNull());
            // Ends the loop at the first bad row instead of reporting up to 1500 of them.
            // HasFailure looks at the whole test so far, not at this row alone.
            if (HasFailure())
                break;
        }
    }
}

// Every route through the ODBC driver takes savepoints in its server's form, or none where the
// engine has none; a plain data source takes the form of the server its driver names.
TEST(UniOdbc, EachRouteTakesItsServersSavepoints) {
    // In the Dsn rows the provider is plain ODBC, so both styles have to come from the name the
    // server reports. That name varies, as in DB2/LINUXX8664 and DB2/NT64 or the two Advantage
    // names, so it cannot be matched against one fixed text. The literal style departs from the
    // standard one for MariaDB, MySQL and PostgreSQL.
    const struct {
        const char* Name;
        const char* Provider;
        const char* Dbms; // SQL_DBMS_NAME of the session
        TUniSavepointStyle Style;
        TUniLiteralStyle Literals;
    } cases[] = {
        {"SqlServer", "SQL Server", "Microsoft SQL Server", TUniSavepointStyle::ssTransactSql,
         TUniLiteralStyle::lsStandard},
        {"Ase", "ASE", "Adaptive Server Enterprise", TUniSavepointStyle::ssTransactSql,
         TUniLiteralStyle::lsStandard},
        {"Oracle", "Oracle", "Oracle", TUniSavepointStyle::ssNoRelease, TUniLiteralStyle::lsStandard},
        {"Db2", "DB2", "DB2/LINUXX8664", TUniSavepointStyle::ssStandard, TUniLiteralStyle::lsStandard},
        {"Advantage", "Advantage", "Advantage Database Server", TUniSavepointStyle::ssNone,
         TUniLiteralStyle::lsStandard},
        {"Access", "Access", "ACCESS", TUniSavepointStyle::ssNone, TUniLiteralStyle::lsStandard},
        {"DsnSqlServer", "ODBC", "Microsoft SQL Server", TUniSavepointStyle::ssTransactSql,
         TUniLiteralStyle::lsStandard},
        {"DsnAse", "ODBC", "Adaptive Server Enterprise", TUniSavepointStyle::ssTransactSql,
         TUniLiteralStyle::lsStandard},
        {"DsnOracle", "ODBC", "Oracle", TUniSavepointStyle::ssNoRelease, TUniLiteralStyle::lsStandard},
        {"DsnDb2", "ODBC", "DB2/NT64", TUniSavepointStyle::ssStandard, TUniLiteralStyle::lsStandard},
        {"DsnAccess", "ODBC", "ACCESS", TUniSavepointStyle::ssNone, TUniLiteralStyle::lsStandard},
        {"DsnAdvantage", "ODBC", "Advantage StreamlineSQL", TUniSavepointStyle::ssNone,
         TUniLiteralStyle::lsStandard},
        {"DsnMariaDB", "ODBC", "MariaDB", TUniSavepointStyle::ssStandard,
         TUniLiteralStyle::lsBackslashEscapes},
        {"DsnMySQL", "ODBC", "MySQL", TUniSavepointStyle::ssStandard, TUniLiteralStyle::lsBackslashEscapes},
        {"DsnPostgreSQL", "ODBC", "PostgreSQL", TUniSavepointStyle::ssStandard,
         TUniLiteralStyle::lsPostgresEscape},
        {"DsnSQLite", "ODBC", "SQLite", TUniSavepointStyle::ssStandard, TUniLiteralStyle::lsStandard},
        {"DsnFirebird", "ODBC", "Firebird", TUniSavepointStyle::ssStandard, TUniLiteralStyle::lsStandard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOdbcProfile& server =
            OdbcServerProfileOf(OdbcProfileOf(QString::fromUtf8(c.Provider)), QString::fromUtf8(c.Dbms));
        EXPECT_EQ(server.Savepoints, c.Style);
        EXPECT_EQ(server.Literals, c.Literals);
    }
}

} // namespace

// A driver that declares a cursor for the statement (PostgreSQL's with UseDeclareFetch=1) appends
// its own text after the user's: a statement that ends in a line comment still runs, and still
// gives its rows, parameters and all.
TEST(UniOdbc, AStatementEndingInALineCommentRunsOnACursorDeclaringDriver) {
    QString why;
    // The second check is made only if the first holds, so why carries the reason of the one that
    // failed.
    if (!OdbcDsnConfigured("PG", "PostgreSQL", &why) || !PgServerConfigured(&why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    // Fetch=2 makes the cursor deliver two rows at a time, so the five-row case takes more than
    // one fetch and shows that the cursor goes on working after its first block.
    auto c = MakeOdbcConnection(QStringLiteral("DSN=%1;UseDeclareFetch=1;Fetch=2").arg(OdbcTestDsn("PG")),
                                TestServerValue("PG", "USER"), TestServerValue("PG", "PASSWORD"));
    c->Connect();
    struct TCase {
        const char* Sql;
        int Rows;
    };
    // Text added directly behind "-- note" would become part of the comment. The rows vary the
    // ending: an empty comment, one already closed by a line break, and one after a block comment.
    // In '--' the dashes are a literal, and that statement must run unharmed.
    const TCase cases[] = {
        {"SELECT 1 AS v -- note", 1},
        {"SELECT g AS v FROM generate_series(1, 5) g -- five rows, read two at a time", 5},
        {"SELECT 1 AS v --", 1},
        {"SELECT 1 AS v -- note\n", 1},
        {"SELECT '--' AS v", 1},
        {"SELECT 1 AS v /* block */ -- and a line", 1},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Sql);
        TRowsSink rows;
        try {
            rows = Fetch(*c, QString::fromUtf8(k.Sql));
        } catch (const EUniError& e) {
            ADD_FAILURE() << e.Message().toStdString();
            // A statement that raises is recorded and left, so the remaining endings are still
            // tried.
            continue;
        }
        EXPECT_EQ(rows.Rows.size(), size_t(k.Rows));
    }
    TUniQuery q(c.get());
    // The same ending with a bound parameter: :p has to be found and sent although a comment
    // follows it, and 41 + 1 must come back as 42.
    q.SetSQL("SELECT CAST(:p AS int) + 1 AS v -- a parameter before the comment");
    q.ParamByName("p").SetValue(TUniValue::FromInt(41));
    TRowsSink sink;
    q.Open(sink);
    ASSERT_EQ(sink.Rows.size(), 1u);
    EXPECT_EQ(sink.Rows[0][0].ToText(), "42");
}
