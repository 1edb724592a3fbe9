// Scripts through the result-set module on MariaDB and Firebird, synchronously and on the module's
// worker: a DELIMITER block with a procedure body and a SET TERM block run whole, a failed
// statement the user goes on past is marked, a stop is told apart from a run, the progress is
// told before each statement, and a cancelled long script leaves the module ready for the next.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SqliteTestConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

struct TDialectCase {
    const char* Name;
    const char* Engine; // "MySQL" or "InterBase"
    bool Async;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints the parameter;
// without it the struct would appear in the output as raw bytes.
void PrintTo(const TDialectCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each test gets its own connection, table and module. SetUp stores them in the fixture, Run and
// WaitEnd drive the module, and TearDown takes them apart again in a fixed order.
class ScriptDialect : public ::testing::TestWithParam<TDialectCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        QString why, param;
        const bool my = IsMy();
        if (my ? !MyServerConfigured(&why) : !FbServerConfigured(&why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        if (my) {
            param = UnidacTestLines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                                     "Port=" + TestServerValue("MY", "PORT"), "Database=" + MyFreshDatabase(),
                                     "Username=" + TestServerValue("MY", "USER"),
                                     "Password=" + TestServerValue("MY", "PASSWORD")});
        } else {
            // The Firebird database object has to outlive the connection opened on its path, so it
            // is a member here and goes last in TearDown. On MariaDB it stays null.
            FFb = std::make_unique<TFbTestDatabase>();
            param = UnidacTestLines({"ProviderName=InterBase", "Server=" + TestServerValue("FB", "HOST"),
                                     "Port=" + TestServerValue("FB", "PORT"), "Database=" + FFb->Path,
                                     "Username=" + TestServerValue("FB", "USER"),
                                     "Password=" + TestServerValue("FB", "PASSWORD")});
        }
        // Copied into a local so that the settings callback below can capture the plain value
        // instead of the fixture.
        const bool async = GetParam().Async;
        // The schema fetch of a connect to an empty database asks and warns; no concern here.
        for (int i = 0; i < 4; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        FDb.Connect(NewSetting(), QStringLiteral("スクリプト方言"), param, QString(),
                    [async](TXMLConnectionType& node) { TUnidacConnectionMod::SetAsyncExec(node, async); });
        // A failed assertion in SetUp keeps GoogleTest from running the test body, so no test
        // meets a null or closed connection.
        ASSERT_TRUE(FDb.Conn && FDb.Conn->Connected());
        FDb.Sql(QStringLiteral("CREATE TABLE dl_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))"));
    }
    // The order is the reverse of the building: the module works on FDb's connection and goes
    // first, then the connection, then the database it was open on.
    void TearDown() override {
        FModule.Free();
        FDb.Stop();
        FFb.reset();
    }
    // Engine is a char pointer, and comparing it with == directly would compare addresses, so it
    // is turned into a string first.
    bool IsMy() const { return std::string(GetParam().Engine) == "MySQL"; }
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FDb.Conn); }
    // Runs the script as the script window does; true when the completion was called.
    bool Run(const QString& script, std::vector<std::pair<int, int>>* progress = nullptr) {
        bool called = false;
        // The handler is set anew for each Run, so one that holds the vector of an earlier call
        // never serves a later script. With a null progress it does nothing.
        Mod().OnScriptProgress = [progress](TCustomDsMod&, int done, int total) {
            if (progress)
                progress->emplace_back(done, total);
        };
        Mod().SetScript(script);
        // The callback writes to a local by reference. The result is therefore read only after
        // WaitEnd, and stays false when the module never calls back.
        Mod().ExecuteScript([&](TScriptResultList&) { called = true; });
        WaitEnd();
        return called;
    }
    // Pumps the main thread's events while the module is busy, up to inMs. It reports nothing on a
    // timeout, so a caller that cares has to check the state itself.
    void WaitEnd(int inMs = 60000) {
        QElapsedTimer t;
        t.start();
        while (Mod().AsyncExecuting() && t.elapsed() < inMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // One more pass delivers what was still queued when the busy flag went down.
        QCoreApplication::processEvents();
    }

    TSqlLogAutoSaveOff FNoLogSave;
    std::unique_ptr<TFbTestDatabase> FFb;
    TUnidacTestConnection FDb;
    TModuleHolder<TUnidacCleintDsMod> FModule;
};

const TDialectCase kCases[] = {
    {"MariaDB_sync", "MySQL", false},
    {"MariaDB_async", "MySQL", true},
    {"Firebird_sync", "InterBase", false},
    {"Firebird_async", "InterBase", true},
};

// The name becomes the last part of the test name, as in
// Engines/ScriptDialect.ABlockWithItsOwnTerminatorRunsWhole/MariaDB_sync, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptDialect, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(ScriptDialect, ABlockWithItsOwnTerminatorRunsWhole) {
    QString script;
    // The body holds semicolons both as statement ends and inside the literal 'a;b'. A splitter
    // that ignored the terminator change would cut the procedure apart at one of them.
    if (IsMy())
        script = QStringLiteral("DELIMITER //\n"
                                "CREATE PROCEDURE dl_add(IN p INT)\n"
                                "BEGIN\n"
                                "    INSERT INTO dl_t VALUES (p, 'a;b');\n"
                                "    INSERT INTO dl_t VALUES (p + 1, 'c');\n"
                                "END//\n"
                                "DELIMITER ;\n"
                                "CALL dl_add(10);\n"
                                "SELECT COUNT(*) AS n FROM dl_t;\n");
    else
        script = QStringLiteral("SET TERM ^ ;\n"
                                "CREATE PROCEDURE dl_add (p INTEGER) AS\n"
                                "BEGIN\n"
                                "    INSERT INTO dl_t VALUES (:p, 'a;b');\n"
                                "    INSERT INTO dl_t VALUES (:p + 1, 'c');\n"
                                "END^\n"
                                "SET TERM ; ^\n"
                                "EXECUTE PROCEDURE dl_add(10);\n"
                                "SELECT COUNT(*) AS n FROM dl_t;\n");
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(Run(script, &progress));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_FALSE(Mod().ScriptStopped());
    auto& results = Mod().ScriptResult();
    // Three results for the procedure, the call and the select: the two lines that switch the
    // terminator are no statements and leave no result.
    ASSERT_EQ(results.size(), 3u);
    for (auto& r : results)
        EXPECT_FALSE(r->Failed) << r->SQL.toStdString();
    // The second INSERT with its inner semicolon must stand in the first result, which shows that
    // the body was not cut before it. The two spellings are those of the two dialects.
    EXPECT_TRUE(results[0]->SQL.contains(QStringLiteral("INSERT INTO dl_t VALUES (p + 1, 'c');")) ||
                results[0]->SQL.contains(QStringLiteral("INSERT INTO dl_t VALUES (:p + 1, 'c');")))
        << results[0]->SQL.toStdString();
    ASSERT_TRUE(results[2]->DataSet && results[2]->DataSet->Active());
    // The call with 10 inserts ids 10 and 11, so the count is 2.
    EXPECT_EQ(results[2]->DataSet->Fields()[0]->AsString(), QStringLiteral("2"));
    EXPECT_EQ(FDb.Scalar(QStringLiteral("SELECT name FROM dl_t WHERE id = 10")), QStringLiteral("a;b"));
    // The pairs are statements done and total. As they come before each statement, the last is {2,
    // 3} and there is no {3, 3}.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST_P(ScriptDialect, AFailedStatementIsMarkedAndAStopIsNoRun) {
    const QString script = QStringLiteral("INSERT INTO dl_t VALUES (1, 'a');\n"
                                          "INSERT INTO no_such_table VALUES (2);\n"
                                          "INSERT INTO dl_t VALUES (3, 'c');\n");
    // The answer No lets the script go on after the failed statement; Yes, further down, stops it.
    ScriptedDialogs().ExpectMessage(mrNo);
    ASSERT_TRUE(Run(script));
    auto& results = Mod().ScriptResult();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0]->Failed);
    EXPECT_TRUE(results[1]->Failed);
    EXPECT_TRUE(results[1]->ErrorMessage.contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive))
        << results[1]->ErrorMessage.toStdString();
    EXPECT_FALSE(results[2]->Failed);
    EXPECT_FALSE(Mod().ScriptStopped());
    // Rows 1 and 3 are in the table: the failure in between neither undid the first nor held back
    // the third.
    EXPECT_EQ(FDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM dl_t")), QStringLiteral("2"));

    // The second pass inserts the same primary keys, so the rows of the first have to go before
    // it.
    FDb.Sql(QStringLiteral("DELETE FROM dl_t"));
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrYes); // stop
    ScriptedDialogs().ExpectMessage(mrOk);  // the error, shown by the worker in the asynchronous run
    if (GetParam().Async) {
        Run(script);
    } else {
        // In the synchronous run the error leaves Run as an exception instead of a second dialog,
        // so only the question is to be answered.
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrYes);
        EXPECT_THROW(Run(script), EUniError);
        // The exception left Run before its own WaitEnd, so the wait is made up for here.
        WaitEnd();
    }
    EXPECT_TRUE(Mod().ScriptStopped());
    // Only the statement after the stop is checked; whether row 1 stays is left open.
    EXPECT_EQ(FDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM dl_t WHERE id = 3")), QStringLiteral("0"));
}

TEST_P(ScriptDialect, ACancelledLongScriptLeavesTheModuleReadyForTheNext) {
    if (!GetParam().Async)
        GTEST_SKIP() << "a synchronous script cannot be cancelled";
    if (!IsMy())
        GTEST_SKIP() << "Firebird has no sleeping statement to hold a script with";
    // The sleep of 600 seconds is far longer than any bound below, so the script can end in time
    // only through the cancel.
    Mod().SetScript(QStringLiteral("INSERT INTO dl_t VALUES (1, 'a');\nSELECT SLEEP(600);\n"
                                   "INSERT INTO dl_t VALUES (2, 'b');\n"));
    bool called = false;
    Mod().ExecuteScript([&](TScriptResultList&) { called = true; });
    QElapsedTimer t;
    t.start();
    // Two results are taken as the sign that the script has reached its second statement, the
    // sleep.
    while (Mod().ScriptResult().size() < 2 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_TRUE(Mod().AsyncScriptExecuting());
    Mod().AsyncScriptExecuteCancel(false);
    WaitEnd(20000);
    EXPECT_FALSE(Mod().AsyncScriptExecuting());
    // The timer has run since before the wait for the second statement, so the limit covers that
    // wait and the cancel together.
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_FALSE(called) << "a cancelled script hands nothing back";
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(FDb.Scalar(QStringLiteral("SELECT COUNT(*) FROM dl_t WHERE id = 2")), QStringLiteral("0"));
    // The same module runs this script. Id 3 was not used by the cancelled one, so the insert
    // cannot clash with a row left behind.
    ASSERT_TRUE(
        Run(QStringLiteral("INSERT INTO dl_t VALUES (3, 'c');\nSELECT COUNT(*) FROM dl_t WHERE id = 3;\n")));
    ASSERT_EQ(Mod().ScriptResult().size(), 2u);
    EXPECT_EQ(Mod().ScriptResult()[1]->DataSet->Fields()[0]->AsString(), QStringLiteral("1"));
}

} // namespace
