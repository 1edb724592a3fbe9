// The ODBC driver under two threads: breaks from another thread that land while the statement's
// thread is inside the driver (in a fetch, in an execute), and sessions ended from outside while
// a statement runs, over every ODBC data source scripts/test-servers registers. Whatever the
// driver can or cannot take concurrently, a break ends the run it meets as cancelled and nothing
// after it, and a lost session leaves no handle behind that a later call could touch.
#include "OdbcFixture.h"
#include "UniMySqlSupport.h"

#include "Platform/Uni/UniMonitor.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

namespace {

std::vector<std::string> OdbcFixtureNames() {
    std::vector<std::string> names;
    for (const std::string& n : UniDriverFixtureNames())
        if (n.rfind("ODBC_", 0) == 0)
            names.push_back(n);
    return names;
}

uint64_t Seed() {
    bool ok = false;
    const uint64_t given = qEnvironmentVariable("ORVANTA_TEST_SEED").toULongLong(&ok);
    return ok ? given : (std::random_device{}() | (uint64_t(std::random_device{}()) << 32));
}

void SpinFor(std::chrono::microseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
    }
}

class UniOdbcThreads : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        F = MakeUniDriverFixture(GetParam());
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
    }
    // Ends c's session from a connection of the engine's own client, or null (with why).
    std::function<void()> Killer(TUniConnection& c, QString& why) {
        if (GetParam() == "ODBC_MariaDB") {
            if (!MyServerConfigured(&why))
                return {};
            return MySessionKiller(Fetch(c, "SELECT CONNECTION_ID() AS id").At(0, "id").Int);
        }
        return F->KillSession(c, why);
    }
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C;
};

// A thread that spins until it is told to break, waits a drawn number of microseconds and then
// breaks: a break that lands anywhere in the next few driver calls, inside them included.
class TSpinningBreaker {
public:
    explicit TSpinningBreaker(TUniConnection& c) : C(c), T([this] { Loop(); }) {}
    ~TSpinningBreaker() {
        Stop = true;
        T.join();
    }
    void Arm(int delayUs) {
        Delay = delayUs;
        Done = false;
        Go = true;
    }
    void WaitDone() {
        while (!Done.load())
            std::this_thread::yield();
    }
    QString Error;

private:
    void Loop() {
        while (!Stop.load()) {
            if (!Go.load()) {
                std::this_thread::yield();
                continue;
            }
            Go = false;
            SpinFor(std::chrono::microseconds(Delay.load()));
            try {
                C.Break();
            } catch (const Exception& e) {
                Error = e.Message();
            }
            Done = true;
        }
    }
    TUniConnection& C;
    std::atomic<bool> Go{false}, Done{false}, Stop{false};
    std::atomic<int> Delay{0};
    std::thread T; // last: starts once the members it uses exist
};

// Breaks that land while the rows are being fetched, at drawn rows and after drawn delays, so
// that many land inside the driver's fetch. Each ends its run as cancelled (the run is kept
// alive until the break has returned), the next statement runs whole, and the session stays.
TEST_P(UniOdbcThreads, BreaksDuringFetchesCancelThatFetchAndNothingAfterIt) {
    const uint64_t seed = Seed();
    std::cout << "break moments from seed " << seed << " (ORVANTA_TEST_SEED=" << seed << " repeats them)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    TSpinningBreaker breaker(*C);
    const int total = 3000;
    for (int round = 0; round < 24; ++round) {
        const int at = int(std::uniform_int_distribution<int>(1, total - 1)(random));
        const int delay = int(std::uniform_int_distribution<int>(0, 400)(random));
        SCOPED_TRACE(QStringLiteral("round %1: a break %2 us after row %3")
                         .arg(round)
                         .arg(delay)
                         .arg(at)
                         .toStdString());
        struct TSink : TRowsSink {
            std::function<void(size_t)> OnRow;
            void Append(const std::vector<TUniValue>& row) override {
                TRowsSink::Append(row);
                OnRow(Rows.size());
            }
        } rows;
        rows.OnRow = [&](size_t n) {
            if (int(n) == at)
                breaker.Arm(delay);
            if (int(n) == total)
                breaker.WaitDone(); // the run lasts until the break has landed
        };
        TUniQuery q(C.get());
        q.SetSQL(F->Series(total));
        bool cancelled = false;
        try {
            q.Open(rows);
        } catch (const EUniCancelled&) {
            cancelled = true;
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a cancel: " << e.ClassName() << " " << e.Message().toStdString();
        }
        breaker.WaitDone();
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(q.Active());
        EXPECT_GE(int(rows.Rows.size()), at);
        EXPECT_TRUE(breaker.Error.isEmpty()) << breaker.Error.toStdString();
        const TRowsSink next = Fetch(*C, F->SelectValues(QStringLiteral("%1 AS v").arg(round)));
        ASSERT_EQ(next.Rows.size(), 1u);
        EXPECT_EQ(next.At(0, "v").Int, round);
    }
}

// Breaks that land while the server runs a long statement, at drawn delays after its execute
// began: each ends that statement promptly as cancelled, and the statement after it runs.
TEST_P(UniOdbcThreads, BreaksDuringALongStatementCancelItPromptly) {
    const uint64_t seed = Seed();
    std::cout << "break delays from seed " << seed << " (ORVANTA_TEST_SEED=" << seed << " repeats them)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    TSpinningBreaker breaker(*C);
    TUniSQLMonitor m;
    std::atomic<int> delay{0};
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfQExecute)
            breaker.Arm(delay.load());
    };
    m.SetActive(true);
    for (int round = 0; round < 6; ++round) {
        delay = int(std::uniform_int_distribution<int>(0, 30000)(random));
        SCOPED_TRACE(QStringLiteral("round %1: a break %2 us into the run")
                         .arg(round)
                         .arg(delay.load())
                         .toStdString());
        TUniQuery q(C.get());
        q.SetSQL(F->LongStatement());
        const auto start = std::chrono::steady_clock::now();
        bool cancelled = false;
        try {
            TRowsSink rows;
            q.Open(rows);
        } catch (const EUniCancelled&) {
            cancelled = true;
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a cancel: " << e.ClassName() << " " << e.Message().toStdString();
        }
        breaker.WaitDone();
        EXPECT_TRUE(cancelled);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(breaker.Error.isEmpty()) << breaker.Error.toStdString();
        m.SetActive(false);
        const TRowsSink next = Fetch(*C, F->SelectValues(QStringLiteral("%1 AS v").arg(round)));
        m.SetActive(true);
        ASSERT_EQ(next.Rows.size(), 1u);
        EXPECT_EQ(next.At(0, "v").Int, round);
    }
    m.SetActive(false);
}

// The session is ended from outside while a long statement runs and other queries of the
// connection still hold their statements: the statement fails as a lost session, every query
// ends without touching the freed session, and the connection connects again and works.
TEST_P(UniOdbcThreads, ASessionKilledDuringAStatementLeavesNoHandleBehind) {
    QString why;
    if (!Killer(*C, why))
        GTEST_SKIP() << why.toStdString();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        const std::function<void()> kill = Killer(*C, why);
        ASSERT_TRUE(kill) << why.toStdString();
        // Queries with their statements still open when the session goes.
        TUniQuery pending(C.get()), described(C.get());
        pending.SetSQL(F->Series(100000));
        pending.SetFetchLimit(5);
        TRowsSink pendingRows;
        pending.Open(pendingRows);
        described.SetSQL(F->Series(10));
        described.Prepare();
        std::thread killer;
        TUniSQLMonitor m;
        m.OnSQL = [&](const TUniMonitorEvent& e) {
            if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfQExecute && !killer.joinable())
                killer = std::thread(kill);
        };
        m.SetActive(true);
        try {
            TUniQuery q(C.get());
            q.SetSQL(F->LongStatement());
            q.Execute();
            ADD_FAILURE() << "went on after the session ended";
        } catch (const EUniConnectionLost&) {
            // The lost session is the expected ending.
        } catch (const Exception& e) {
            ADD_FAILURE() << "not a lost session: " << e.ClassName() << " " << e.Message().toStdString();
        }
        m.SetActive(false);
        if (killer.joinable())
            killer.join();
        try {
            pending.FetchAll();
        } catch (const EUniError&) {
            // Raising or not, the query's state below is what this case is about.
        }
        EXPECT_FALSE(pending.Active() && !pending.Fetched());
        EXPECT_FALSE(C->Connected());
        pending.Close();
        described.Close();
        C->Connect();
        EXPECT_EQ(Fetch(*C, F->SelectValues(QStringLiteral("%1 AS v").arg(round))).At(0, "v").Int, round);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, UniOdbcThreads, ::testing::ValuesIn(OdbcFixtureNames()),
                         [](const auto& info) { return info.param; });

} // namespace
