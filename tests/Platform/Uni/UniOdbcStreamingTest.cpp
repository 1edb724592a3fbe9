// Results that ODBC drivers stream: the options a connection gains so that its driver reads a
// result as it is fetched (a limited open then reads only the rows it shows), and that a choice
// of the user's stands.
#include "OdbcFixture.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"
#include "Platform/Uni/UniQuery.h"

#include <map>

namespace {

// A driver manager configuration: the test's own odbc.ini and odbcinst.ini entries.
struct TFakeIni {
    std::map<std::tuple<QString, QString, QString>, QString> Values;
    QString operator()(const QString& section, const QString& key, const char* file) const {
        const auto it = Values.find({section, key, QString::fromLatin1(file)});
        return it == Values.end() ? QString() : it->second;
    }
};

TEST(UniOdbcStreaming, ThePostgresDriverReadsThroughACursorUnlessTheUserChose) {
    TFakeIni ini;
    ini.Values[{"pg", "Driver", "odbc.ini"}] = "PostgreSQL Unicode";
    ini.Values[{"pg-all", "Driver", "odbc.ini"}] = "PostgreSQL Unicode";
    ini.Values[{"pg-all", "UseDeclareFetch", "odbc.ini"}] = "0";
    ini.Values[{"maria", "Driver", "odbc.ini"}] = "MariaDB Unicode";
    ini.Values[{"PostgreSQL Unicode", "Driver", "odbcinst.ini"}] =
        "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
    ini.Values[{"MariaDB Unicode", "Driver", "odbcinst.ini"}] = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
    struct TCase {
        const char* Name;
        const char* Connection;
        bool Streams; // UseDeclareFetch=1 is added
    };
    const TCase cases[] = {
        {"DataSourceOfTheDriver", "DSN=pg;UID=ann", true},
        {"DriverByRegisteredName", "DRIVER={PostgreSQL Unicode};Servername=h", true},
        {"DriverByLibraryPath", "Driver=/opt/odbc/psqlodbca.so;Servername=h", true},
        {"ChosenInTheConnectionString", "DSN=pg;usedeclarefetch=0", false},
        {"ChosenInTheDataSource", "DSN=pg-all", false},
        {"AnotherDriver", "DSN=maria", false},
        {"AnotherDriverByName", "DRIVER={MariaDB Unicode}", false},
        {"UnknownDataSource", "DSN=nowhere", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto extra =
            OdbcStreamingItems(OdbcSplitConnectionString(QString::fromUtf8(c.Connection)), ini);
        if (c.Streams)
            EXPECT_EQ(extra, (std::vector<TOdbcConnectionItem>{{"UseDeclareFetch", "1"}}));
        else
            EXPECT_TRUE(extra.empty());
    }
}

// The statement the server last had from the session pid, seen from a session of its own.
QString LastStatementOf(const QString& pid) {
    auto watcher = MakePgConnection();
    watcher->Connect();
    TUniQuery q(watcher.get());
    q.SetSQL(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = :pid"));
    q.ParamByName("pid").SetAsInteger(pid.toInt());
    TRowsSink rows;
    q.Open(rows);
    return rows.Rows.empty() ? QString() : rows.Rows[0][0].ToText();
}

// A limited open through psqlODBC, whose own default reads the whole result at execute: the
// connection has the driver read through a cursor, so the server hands over a block at a time,
// unless the connection string asks for the whole result.
TEST(UniOdbcStreaming, ALimitedOpenThroughThePostgresDriverReadsOnlyABlock) {
    QString why;
    if (!OdbcDsnConfigured("PG", "PostgreSQL", &why) || !PgServerConfigured(&why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    // The driver named without the data source, whose entry sets the cursor reads itself.
    const QString base =
        QStringLiteral("DRIVER={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3")
            .arg(TestServerValue("PG", "HOST"), TestServerValue("PG", "PORT"), TestServerValue("PG", "DB"));
    struct TCase {
        const char* Name;
        const char* Extra;
        bool ThroughCursor;
    };
    const TCase cases[] = {{"DriverDefault", "", true}, {"WholeResultAsked", ";UseDeclareFetch=0", false}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        auto c = MakeOdbcConnection(base + QString::fromLatin1(k.Extra), TestServerValue("PG", "USER"),
                                    TestServerValue("PG", "PASSWORD"));
        c->Connect();
        const QString pid =
            Fetch(*c, QStringLiteral("SELECT pg_backend_pid() AS p")).Rows.at(0).at(0).ToText();
        TUniQuery q(c.get());
        q.SetSQL(QStringLiteral("SELECT g FROM generate_series(1, 200000) g"));
        q.SetFetchLimit(10);
        q.Open();
        EXPECT_EQ(q.DataSet().RecordCount(), 10);
        EXPECT_FALSE(q.Fetched());
        const QString last = LastStatementOf(pid);
        EXPECT_EQ(last.contains(QLatin1String("fetch "), Qt::CaseInsensitive), k.ThroughCursor)
            << last.toStdString();
        // The rest of the result still comes, every row once.
        q.FetchAll();
        EXPECT_EQ(q.DataSet().RecordCount(), 200000);
        q.Close();
    }
}

// The rows a MariaDB session has sent so far, asked on the session itself.
int64_t RowsSent(TUniConnection& c) {
    return Fetch(c, QStringLiteral("SHOW SESSION STATUS LIKE 'Rows_sent'"))
        .Rows.at(0)
        .at(1)
        .ToText()
        .toLongLong();
}

// The MariaDB driver reads a whole result at execute, whatever is fetched of it. A limited open
// that promises to read no further (the ADO dataset's MaxRecords) has the server send only the
// rows shown and the look-ahead; one that may fetch on later still gets every row when it does.
TEST(UniOdbcStreaming, AFinalLimitHasTheMariaDbServerSendOnlyTheRowsShown) {
    QString why;
    if (!OdbcDsnConfigured("MY", "MariaDB", &why) || !TestServerConfigured("MY", "MariaDB", &why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    auto c = MakeOdbcConnection(QStringLiteral("DSN=") + OdbcTestDsn("MY"), TestServerValue("MY", "USER"),
                                TestServerValue("MY", "PASSWORD"));
    c->Connect();
    struct TCase {
        const char* Name;
        bool Final;
    };
    // The promise belongs to its open alone: the open after it reads on as before.
    for (const TCase& k : {TCase{"NeverMore", true}, TCase{"MayFetchOn", false}}) {
        SCOPED_TRACE(k.Name);
        const int64_t before = RowsSent(*c);
        TUniQuery q(c.get());
        q.SetSQL(QStringLiteral("SELECT seq FROM seq_1_to_200000"));
        q.SetFetchLimit(100);
        q.SetFetchLimitFinal(k.Final);
        q.Open();
        EXPECT_EQ(q.DataSet().RecordCount(), 100);
        EXPECT_FALSE(q.Fetched()) << "the look-ahead still says more rows exist";
        const int64_t sent = RowsSent(*c) - before;
        if (k.Final) {
            // The rows shown, the look-ahead and the few the session's own look-ups send.
            EXPECT_LT(sent, 1000);
            EXPECT_THROW(q.FetchAll(), EUniError);
            EXPECT_EQ(q.DataSet().RecordCount(), 100);
        } else {
            EXPECT_GE(sent, 200000);
            q.FetchAll();
            EXPECT_EQ(q.DataSet().RecordCount(), 200000);
            q.DataSet().Last();
            EXPECT_EQ(q.DataSet().Fields()[0]->AsInteger(), 200000);
        }
        q.Close();
    }
}

} // namespace
