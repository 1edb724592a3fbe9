// The asynchronous runner over the ODBC data sources scripts/test-servers registers: a cancel
// that comes while the rows of a select stream in (the worker inside the driver's fetch, or
// between two) ends the run without an error and without harm to either session, and the next
// run reads every row (the test build runs under the address sanitizer).
#include "Project/Main/data-access/UnidacThread.h"

#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniProvider.h"
#include "Platform/Uni/UniQuery.h"
#include "UniTestSupport.h"
#include "tests/support/OdbcDriversPinned.h"
#include "tests/support/ScriptedDialogService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <random>

namespace {

// Tests the condition before the first wait, so one that already holds returns at once without
// handling events. Otherwise it runs a nested event loop for about a millisecond per pass, which
// lets calls queued to the main thread get through. False means the bound ran out.
bool WaitOdbcUntil(const std::function<bool()>& cond, int boundMs = 60000) {
    QDeadlineTimer deadline(boundMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct TOdbcSource {
    const char* Name;
    const char* Key;    // ORVANTA_TEST_ODBC_<Key>_DSN
    const char* Server; // the server whose user signs in (ORVANTA_TEST_<Server>_USER); null for none
    const char* Series; // %1 rows of n
};
// Each query numbers its rows from 1 to the value put in for %1, so the row count equals that
// value. For MariaDB the number is part of the name of a sequence table, such as seq_1_to_10000.
const TOdbcSource Sources[] = {
    {"ODBC_SQLite", "SQLITE", nullptr,
     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) SELECT n, 'row ' || n AS label "
     "FROM c"},
    {"ODBC_PostgreSQL", "PG", "PG", "SELECT g AS n, 'row ' || g AS label FROM generate_series(1, %1) g"},
    {"ODBC_MariaDB", "MY", "MY", "SELECT seq AS n, concat('row ', seq) AS label FROM seq_1_to_%1"},
};
void PrintTo(const TOdbcSource& s, std::ostream* os) {
    *os << s.Name;
}

class UnidacThreadOdbc : public ::testing::TestWithParam<TOdbcSource> {
protected:
    void SetUp() override {
        const TOdbcSource& s = GetParam();
        const QString dsn =
            qEnvironmentVariable((QByteArray("ORVANTA_TEST_ODBC_") + s.Key + "_DSN").constData());
        // Both variables are needed: the name of the data source, and the directory in which the
        // driver manager looks up its configuration.
        if (dsn.isEmpty() || qEnvironmentVariableIsEmpty("ODBCSYSINI"))
            UNI_SKIP_FOR_MISSING_SERVER(
                QStringLiteral("ODBC data source %1 not registered (run through ./test)")
                    .arg(QLatin1String(s.Name)));
        Main = std::make_unique<TUniConnection>();
        Main->SetProviderName("ODBC");
        if (s.Server) {
            Main->SetServer(QStringLiteral("DSN=") + dsn);
            Main->SetUsername(TestServerValue(s.Server, "USER"));
            Main->SetPassword(TestServerValue(s.Server, "PASSWORD"));
        } else {
            // Without a server the database is a file in the temporary directory. The braces keep
            // special characters in the path from being read as part of the connection string.
            Main->SetServer(QStringLiteral("DSN=%1;Database={%2}").arg(dsn, Dir.filePath("odbc.db")));
        }
        Main->Connect();
        Parent.SetConnection(Main.get());
        Thread = std::make_unique<TUnidacThread>(nullptr);
    }
    // The runner goes first, then the workers are waited for and the posted events delivered, all
    // while the connection, query and table still exist. The members are destroyed only after
    // this.
    void TearDown() override {
        Thread.reset();
        WaitOdbcUntil([] { return TUnidacThread::RunningWorkers() == 0; });
        QCoreApplication::sendPostedEvents();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TUniConnection> Main;
    TUniQuery Parent;
    TUniProvider ParentProvider{&Parent};
    TMemTable Table;
    std::unique_ptr<TUnidacThread> Thread;
};

TEST_P(UnidacThreadOdbc, ACancelWhileRowsStreamInEndsTheRunQuietlyAndTheNextReadsEveryRow) {
    constexpr int Total = 10000;
    Parent.SetSQL(QString::fromLatin1(GetParam().Series).arg(Total));
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Between 1 and 2000 of the 10000 rows, so the cancel tends to fall at a different point
        // of the stream in each round.
        const int after = int(random() % 2000) + 1;
        int continued = 0;
        Thread->GetData(nullptr, &Parent, &ParentProvider, &Table, -1, false, [&] { ++continued; });
        ASSERT_TRUE(Thread->AsyncExecuting());
        // Also ends when the run is over before enough rows are seen; otherwise a fast run could
        // leave the loop waiting for its full bound.
        WaitOdbcUntil(
            [&] { return !Thread->AsyncExecuting() || (Table.Active() && Table.RecordCount() >= after); });
        // Odd rounds force the break and even rounds only ask for it, so both ways are used four
        // times.
        Thread->BreakExec(round % 2 == 1);
        ASSERT_TRUE(WaitOdbcUntil([&] { return !Thread->AsyncExecuting(); })) << "the run hangs";
        // A cancelled select still calls its continuation, and exactly once.
        EXPECT_EQ(continued, 1);
        EXPECT_TRUE(ScriptedDialogs().Shown().empty())
            << "shown: " << ScriptedDialogs().Shown().front().Text.toStdString();
        ScriptedDialogs().Clear();
        // An upper limit only, since the cancel may take hold at any row.
        EXPECT_LE(Table.RecordCount(), Total);
        if (HasFailure())
            break;
    }
    // The main session still answers, and a run after all that reads every row.
    EXPECT_EQ(Fetch(*Main, QStringLiteral("SELECT 7 AS v")).At(0, "v").Int, 7);
    int continued = 0;
    Thread->GetData(nullptr, &Parent, &ParentProvider, &Table, -1, false, [&] { ++continued; });
    // Waits for both the continuation and the idle state, so the test does not depend on which of
    // them comes first.
    ASSERT_TRUE(WaitOdbcUntil([&] { return continued == 1 && !Thread->AsyncExecuting(); }));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(Table.RecordCount(), Total);
}

INSTANTIATE_TEST_SUITE_P(Sources, UnidacThreadOdbc, ::testing::ValuesIn(Sources),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
