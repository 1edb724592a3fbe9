// The asynchronous runner against SQLite (a file database, so the cloned session sees the data)
// and the PostgreSQL test server: cancels before, during and after the server call, failures,
// scripts asking their error handler, a second run refused, and an owner that gives up waiting
// while its worker still runs (the test build runs under the address sanitizer).
#include "Project/Main/data-access/UnidacThread.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/MainThread.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniProvider.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniScript.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "UniTestSupport.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/Stress.h"

#include "tests/support/QtPrint.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Keeps the main thread's events flowing until cond holds; false when the (generous) bound ran
// out first.
bool WaitUntil(const std::function<bool()>& cond, int boundMs = 120000) {
    QDeadlineTimer deadline(boundMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        // A nested event loop instead of a plain sleep: the worker calls handlers on the main
        // thread and waits for them, so a blocked main thread would hold up the very run being
        // waited for.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The worker count is static and can be asked after the runner is gone, which the tests with a
// destroyed owner need. The posted events are delivered even when the wait timed out; the result
// tells whether it did.
bool WaitForWorkers() {
    const bool done = WaitUntil([] { return TUnidacThread::RunningWorkers() == 0; });
    QCoreApplication::sendPostedEvents();
    return done;
}

// A statement that runs far longer than any test waits (until it is broken), on both servers.
const QString& LongCount() {
    // The word RECURSIVE in this text is what the monitor in TThreadFixture::Open looks for, so a
    // change of the statement has to keep it or change the monitor too.
    static const QString sql =
        QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                       "WHERE x < 2000000000) SELECT count(*) FROM c");
    return sql;
}

struct TDb {
    const char* Name;
    bool Pg;
};
const TDb Databases[] = {{"SQLite", false}, {"PostgreSQL", true}};
void PrintTo(const TDb& db, std::ostream* os) {
    *os << db.Name;
}

// One database with a table t(id, v) of three rows, a connected main session and the runner.
class TThreadFixture {
public:
    // Returns false, with the reason in why, only when the PostgreSQL server is not configured;
    // the caller then skips. Nothing has been created by then, and the destructor copes with a
    // null Thread.
    bool Open(const TDb& db, QString& why) {
        if (db.Pg) {
            if (!PgServerConfigured(&why))
                return false;
            Main = MakePgConnection(PgFreshSchema());
        } else {
            Main = MakeSqliteConnection(Dir.filePath(QStringLiteral("thread.db")));
        }
        Main->Connect();
        Exec(*Main, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v VARCHAR(20))"));
        Exec(*Main, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
        Parent.SetConnection(Main.get());
        ParentScript.SetConnection(Main.get());
        Thread = std::make_unique<TUnidacThread>(nullptr);
        // Sets LongStarted when a session other than the main one executes the long statement. The
        // main session's own queries and the short statements of a script are filtered out, so the
        // flag means that the worker has handed the long statement over.
        Monitor.OnSQL = [this](const TUniMonitorEvent& e) {
            if (e.Sender != Main.get() && e.Flag == TUniTraceFlag::tfQExecute && e.Text.contains("RECURSIVE"))
                LongStarted.store(true);
        };
        Monitor.SetActive(true);
        return true;
    }
    // The monitor goes off first because its callback uses this object. Then the runner is
    // destroyed and its workers are awaited, before the connection and the components they worked
    // with are destroyed as members.
    ~TThreadFixture() {
        Monitor.SetActive(false);
        Thread.reset();
        WaitForWorkers();
    }

    // The main session still answers and holds exactly the rows the test expects.
    QString Rows() {
        // Reads through the main session, so it also shows that this session is still usable. The
        // result looks like "1=a,2=b,3=c" and is empty for an empty table; the ORDER BY keeps it
        // comparable.
        TUniQuery q(Main.get());
        q.SetSQL(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
        q.Open();
        QStringList out;
        for (q.DataSet().First(); !q.DataSet().Eof(); q.DataSet().Next())
            out << q.DataSet().Fields()[0]->AsString() + u'=' + q.DataSet().Fields()[1]->AsString();
        return out.join(u',');
    }

    // Declared first and so destroyed last: the directory with the SQLite file is removed only
    // after the connection to it is gone.
    QTemporaryDir Dir;
    std::unique_ptr<TUniConnection> Main;
    TUniQuery Parent;
    TUniProvider ParentProvider{&Parent};
    TMemTable Table;
    TUniScript ParentScript;
    std::vector<std::unique_ptr<TScriptResult>> Results;
    std::unique_ptr<TUnidacThread> Thread;
    TUniSQLMonitor Monitor;
    // Atomic, so that the monitor may set it from another thread while the main thread polls it.
    std::atomic<bool> LongStarted{false};
};

// ---- cancel, 100 times (under stress; a few otherwise) for each kind of run and each moment ----

enum class TKind { Select, Command, Script };
// The values of TKind and TWhen index the name tables in CancelCaseName, so a new or moved value
// needs the same change there.
enum class TWhen { Before, During, After };
struct TCancelCase {
    TDb Db;
    TKind Kind;
    TWhen When;
};
void PrintTo(const TCancelCase& c, std::ostream* os) {
    *os << c.Db.Name << " kind " << int(c.Kind) << " when " << int(c.When);
}
std::string CancelCaseName(const ::testing::TestParamInfo<TCancelCase>& info) {
    static const char* kinds[] = {"Select", "Command", "Script"};
    static const char* whens[] = {"Before", "During", "After"};
    return std::string(info.param.Db.Name) + "_" + kinds[int(info.param.Kind)] + "_" +
           whens[int(info.param.When)];
}
// Builds each combination: 2 databases, 3 kinds of run and 3 moments make 18 cases.
std::vector<TCancelCase> CancelCases() {
    std::vector<TCancelCase> cases;
    for (const TDb& db : Databases)
        for (TKind k : {TKind::Select, TKind::Command, TKind::Script})
            for (TWhen w : {TWhen::Before, TWhen::During, TWhen::After})
                cases.push_back({db, k, w});
    return cases;
}

class UnidacThreadCancel : public ::testing::TestWithParam<TCancelCase> {};

TEST_P(UnidacThreadCancel, NoHangNoErrorShownAndBothSessionsStayUsable) {
    const TCancelCase c = GetParam();
    TThreadFixture f;
    QString why;
    if (!f.Open(c.Db, why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    // A cancel asked for at once usually comes before the worker reaches the server; the
    // statement is a long one all the same, so a worker that got there first is still stopped.
    const bool longRun = c.When != TWhen::After;
    const int Rounds = StressRounds(6, 100);
    for (int i = 0; i < Rounds; ++i) {
        SCOPED_TRACE(i);
        // Has to be reset before the run starts. With the flag of the last round still up, the
        // wait for the long statement would end at once and the break would come too early.
        f.LongStarted = false;
        int continued = 0;
        const auto cont = [&] { ++continued; };
        // Only a command that runs to its end has something to tell. In the other cases no answer
        // is prepared and a dialog counts as a failure below.
        const bool expectCount = c.Kind == TKind::Command && c.When == TWhen::After;
        if (expectCount)
            ScriptedDialogs().ExpectMessage(mrOk);
        switch (c.Kind) {
        case TKind::Select:
            f.Parent.SetSQL(longRun ? LongCount() : QStringLiteral("SELECT id, v FROM t ORDER BY id"));
            f.Thread->GetData(nullptr, &f.Parent, &f.ParentProvider, &f.Table, -1, false, cont);
            break;
        case TKind::Command:
            // The command would change every row; a cancelled one leaves them as they were.
            f.Parent.SetSQL(longRun ? QStringLiteral("UPDATE t SET v = CAST((") + LongCount() +
                                          ") AS VARCHAR(20))"
                                    : QStringLiteral("UPDATE t SET v = v"));
            f.Thread->Execute(f.Main.get(), &f.Parent, true, cont);
            break;
        case TKind::Script:
            // The records of the round before are dropped so that the size checked below belongs
            // to this run alone.
            f.Results.clear();
            // The first INSERT gives a cancelled run something to undo: row 100 must be gone
            // afterwards. A run that finishes deletes rows 100 and 101 itself, so the next round
            // can insert the same keys again.
            f.ParentScript.SetSQL(QStringLiteral("INSERT INTO t (id, v) VALUES (100, 'x');\n") +
                                  (longRun ? LongCount() : QStringLiteral("SELECT id FROM t")) +
                                  QStringLiteral(";\nINSERT INTO t (id, v) VALUES (101, 'y');\n") +
                                  (longRun ? QString() : QStringLiteral("DELETE FROM t WHERE id >= 100;\n")));
            f.Thread->ExecuteScript(f.Main.get(), &f.ParentScript, &f.Results, true, cont);
            break;
        }
        // The runner counts as busy as soon as the starting call returns, so a break right after
        // it meets an active run.
        ASSERT_TRUE(f.Thread->AsyncExecuting());
        // Even rounds only ask for the break and wait below; odd rounds force it, and the run must
        // then be over when BreakExec returns.
        const bool force = i % 2 == 1;
        if (c.When == TWhen::Before) {
            f.Thread->BreakExec(force);
        } else if (c.When == TWhen::During) {
            // Without this wait the break could come before the worker has reached the server,
            // which is the Before case.
            ASSERT_TRUE(WaitUntil([&] { return f.LongStarted.load(); }))
                << "the long statement never started";
            f.Thread->BreakExec(force);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !f.Thread->AsyncExecuting(); }));
            // A break of a runner that is already idle must change nothing: the continuation count
            // and the results checked below are those of a finished run.
            f.Thread->BreakExec(force);
        }
        if (force) {
            EXPECT_FALSE(f.Thread->AsyncExecuting()) << "a forced break returned before the run ended";
        }
        ASSERT_TRUE(WaitUntil([&] { return !f.Thread->AsyncExecuting(); })) << "the run hangs";

        // Selects and commands always continue; a cancelled script does not.
        const bool cancelled = c.When != TWhen::After;
        // The conditional binds last, so this reads as (script and cancelled) ? 0 : 1.
        EXPECT_EQ(continued, c.Kind == TKind::Script && cancelled ? 0 : 1);
        if (expectCount) {
            // Fatal, because back() on an empty list in the next line would be undefined
            // behaviour.
            ASSERT_FALSE(ScriptedDialogs().Shown().empty());
            // The update sets v to itself, which still counts the three rows of the table as
            // processed.
            EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("3件処理されました。"));
        } else {
            EXPECT_TRUE(ScriptedDialogs().Shown().empty())
                << "shown: " << ScriptedDialogs().Shown().front().Text.toStdString();
        }
        if (c.Kind == TKind::Select && !cancelled) {
            EXPECT_EQ(f.Table.RecordCount(), 3);
        }
        if (c.Kind == TKind::Script && !cancelled) {
            // Insert, select, insert and delete: one record for each statement of the short
            // script.
            EXPECT_EQ(f.Results.size(), 4u);
        }
        // Dialogs of this round must not be counted in the next one.
        ScriptedDialogs().Clear();
        // An EXPECT does not leave the test, so without this check one fault would be repeated in
        // every later round.
        if (HasFatalFailure() || HasFailure())
            break;
    }
    // Nothing a cancelled run did stays, and the main session still works.
    EXPECT_EQ(f.Rows(), QStringLiteral("1=a,2=b,3=c"));
    // A clone made after all that runs normally.
    int continued = 0;
    // The last run completes and reports its single row, so it needs an answer; afterwards only
    // row 2 has changed, to 'z'.
    ScriptedDialogs().ExpectMessage(mrOk);
    f.Parent.SetSQL(QStringLiteral("UPDATE t SET v = 'z' WHERE id = 2"));
    f.Thread->Execute(f.Main.get(), &f.Parent, true, [&] { ++continued; });
    ASSERT_TRUE(WaitUntil([&] { return continued == 1 && !f.Thread->AsyncExecuting(); }));
    ASSERT_FALSE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("1件処理されました。"));
    EXPECT_EQ(f.Rows(), QStringLiteral("1=a,2=z,3=c"));
}

INSTANTIATE_TEST_SUITE_P(Runs, UnidacThreadCancel, ::testing::ValuesIn(CancelCases()), CancelCaseName);

// ---- outcomes of single runs ----

class UnidacThreadRun : public ::testing::TestWithParam<TDb> {
protected:
    void SetUp() override {
        QString why;
        if (!F.Open(GetParam(), why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
    }
    // Tells only that the runner is idle or that the bound ran out; whether the run succeeded is
    // up to the checks of each test.
    bool WaitIdle() {
        return WaitUntil([&] { return !F.Thread->AsyncExecuting(); });
    }
    TThreadFixture F;
};

std::string DbName(const ::testing::TestParamInfo<TDb>& info) {
    return info.param.Name;
}

TEST_P(UnidacThreadRun, AFailingSelectShowsItsErrorOnceContinuesAndHandsTheEventsBack) {
    int queryEvents = 0, tableEvents = 0, continued = 0;
    // The four handlers count their calls, so that after the run the test can tell whether these
    // very handlers are back in place.
    F.Parent.BeforeOpen = [&](TUniQuery&) { ++queryEvents; };
    F.Parent.AfterOpen = [&](TUniQuery&) { ++queryEvents; };
    F.Table.BeforeOpen = [&](TDataSet&) { ++tableEvents; };
    F.Table.AfterOpen = [&](TDataSet&) { ++tableEvents; };
    F.Parent.SetSQL(QStringLiteral("SELECT * FROM no_such_table"));
    ScriptedDialogs().ExpectMessage(mrOk);
    // The continuation comes even though the select failed, and on the main thread, where it may
    // touch the components.
    F.Thread->GetData(nullptr, &F.Parent, &F.ParentProvider, &F.Table, -1, false, [&] {
        ++continued;
        EXPECT_TRUE(IsMainThread());
    });
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(continued, 1);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains("no_such_table"));
    // The parents have their own events again: they fire on a plain open of their own.
    queryEvents = tableEvents = 0;
    ASSERT_TRUE(F.Parent.BeforeOpen && F.Parent.AfterOpen && F.Table.BeforeOpen && F.Table.AfterOpen);
    // The handlers are called directly. Each counter goes from 0 to 1 only if the test's own
    // handler is installed, not one the run had put in its place.
    F.Parent.BeforeOpen(F.Parent);
    F.Table.AfterOpen(F.Table);
    EXPECT_EQ(queryEvents, 1);
    EXPECT_EQ(tableEvents, 1);
}

TEST_P(UnidacThreadRun, ASelectFillsTheTableAndTheParentsEventsFireOnTheMainThread) {
    std::vector<QString> seen;
    F.Parent.BeforeOpen = [&](TUniQuery& q) {
        EXPECT_TRUE(IsMainThread());
        // The handler gets the query the run works with, not the parent it was set on, so code in
        // such a handler has to use its argument.
        EXPECT_NE(&q, &F.Parent) << "the parent sees the run's own query";
        seen.push_back("query before");
    };
    F.Parent.AfterOpen = [&](TUniQuery&) {
        EXPECT_TRUE(IsMainThread());
        seen.push_back("query after");
    };
    F.Table.AfterOpen = [&](TDataSet&) {
        EXPECT_TRUE(IsMainThread());
        seen.push_back("table after");
    };
    F.Parent.SetSQL(QStringLiteral("SELECT id, v FROM t WHERE id >= :low ORDER BY id"));
    // The value has to reach the run's own query as well: with low = 2 the rows 2 and 3 come back,
    // and the first of them holds 'b'.
    F.Parent.ParamByName("low").SetAsInteger(2);
    int continued = 0;
    F.Thread->GetData(nullptr, &F.Parent, &F.ParentProvider, &F.Table, -1, false, [&] { ++continued; });
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    ASSERT_EQ(F.Table.RecordCount(), 2);
    F.Table.First();
    EXPECT_EQ(F.Table.Fields()[1]->AsString(), QStringLiteral("b"));
    EXPECT_EQ(F.Thread->GetRecordCount(), 2);
    ASSERT_GE(seen.size(), 2u);
    // Only the start of the sequence is fixed. The table's event must be among the rest, but its
    // place after the query's events is not checked.
    EXPECT_EQ(seen.front(), QStringLiteral("query before"));
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("table after")), seen.end());
}

struct TCommandCase {
    const char* Name;
    const char* Sql;
    bool AutoTransaction;
    const char* Message; // the information shown after the run; empty: none
    bool Error;          // an error is shown
};
// The cases run one after another on the same table, so the final rows are their sum: rows 1 and 2
// become 'q', and neither the DDL nor the two failures change t.
const TCommandCase CommandCases[] = {
    {"UpdateInTransaction", "UPDATE t SET v = 'q' WHERE id <= 2", true, "2件処理されました。", false},
    {"UpdateWithoutTransaction", "UPDATE t SET v = 'q' WHERE id <= 2", false, "2件処理されました。", false},
    // A statement that counts no rows reports none, never "-1".
    {"DdlCountsNoRows", "CREATE TABLE t2 (a INTEGER)", false, "0件処理されました。", false},
    // A failure reports the error and no success, in a transaction or not.
    {"FailureWithoutTransaction", "UPDATE no_such_table SET a = 1", false, "", true},
    {"FailureInTransaction", "UPDATE no_such_table SET a = 1", true, "", true},
};

TEST_P(UnidacThreadRun, ACommandReportsItsRealRowsOnlyAfterSuccess) {
    for (const TCommandCase& cc : CommandCases) {
        SCOPED_TRACE(cc.Name);
        ScriptedDialogs().Clear();
        // Each case shows exactly one dialog, either the row count or the error, so one answer is
        // enough.
        ScriptedDialogs().ExpectMessage(mrOk);
        F.Parent.SetSQL(QString::fromUtf8(cc.Sql));
        int continued = 0;
        F.Thread->Execute(F.Main.get(), &F.Parent, cc.AutoTransaction, [&] { ++continued; });
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(continued, 1);
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        const TShownDialog& d = ScriptedDialogs().Shown()[0];
        if (cc.Error) {
            EXPECT_EQ(d.DlgType, TMsgDlgType::mtError);
            // The error must not come with a count of processed rows, as that would read like a
            // success.
            EXPECT_FALSE(d.Text.contains(QStringLiteral("件処理されました")));
        } else {
            EXPECT_EQ(d.DlgType, TMsgDlgType::mtInformation);
            EXPECT_EQ(d.Text, QString::fromUtf8(cc.Message));
        }
    }
    EXPECT_EQ(F.Rows(), QStringLiteral("1=q,2=q,3=c"));
}

TEST_P(UnidacThreadRun, AScriptWhoseSecondStatementFailsAsksTheHandlerOnTheMainThread) {
    struct TChoice {
        const char* Name;
        TErrorAction Action;
        bool AutoTransaction;
        // The failed statement leaves a record too. A stop at the second statement thus gives 2
        // records, and going on to the end gives 3.
        size_t Results;   // TScriptResult records gathered
        const char* Rows; // the table afterwards
        bool ErrorShown;
    };
    const TChoice choices[] = {
        // Stop: the rest is not run, the automatic transaction is rolled back, the error shows once.
        {"Fail", TErrorAction::eaFail, true, 2, "1=a,2=b,3=c", true},
        {"Abort", TErrorAction::eaAbort, true, 2, "1=a,2=b,3=c", false},
        // Outside a transaction (PostgreSQL refuses every statement of a failed transaction).
        {"Continue", TErrorAction::eaContinue, false, 3, "1=a,2=b,3=c,7=s,8=u", false},
    };
    for (const TChoice& ch : choices) {
        SCOPED_TRACE(ch.Name);
        ScriptedDialogs().Clear();
        F.Results.clear();
        int asked = 0;
        QString askedFor;
        // The handler decides how the run goes on through its last parameter. The text is copied
        // out because the statement is only a reference into the call.
        F.ParentScript.OnError = [&](TUniScript&, const TUniScriptStatement& st, const EUniError&,
                                     TErrorAction& action) {
            ++asked;
            EXPECT_TRUE(IsMainThread());
            askedFor = st.Text;
            action = ch.Action;
        };
        // Only the middle statement fails, so the handler is asked once. Row 7 comes before the
        // failure and row 8 after it, which makes a rollback and a continuation visible in the
        // table.
        F.ParentScript.SetSQL(QStringLiteral("INSERT INTO t (id, v) VALUES (7, 's');\n"
                                             "INSERT INTO no_such_table VALUES (1);\n"
                                             "INSERT INTO t (id, v) VALUES (8, 'u');\n"));
        if (ch.ErrorShown)
            ScriptedDialogs().ExpectMessage(mrOk);
        int continued = 0;
        F.Thread->ExecuteScript(F.Main.get(), &F.ParentScript, &F.Results, ch.AutoTransaction, [&] {
            ++continued;
            // The continuation sees the records gathered so far.
            EXPECT_EQ(F.Results.size(), ch.Results);
        });
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(askedFor.contains("no_such_table"));
        EXPECT_EQ(continued, 1);
        EXPECT_EQ(F.Results.size(), ch.Results);
        if (!F.Results.empty()) {
            EXPECT_TRUE(F.Results[0]->SQL.contains("VALUES (7"));
        }
        EXPECT_EQ(ScriptedDialogs().Shown().size(), ch.ErrorShown ? 1u : 0u);
        EXPECT_EQ(F.Rows(), QString::fromUtf8(ch.Rows));
        // Removes rows 7 and 8 where the run kept them, so each choice starts from the same three
        // rows and the inserts do not clash.
        Exec(*F.Main, QStringLiteral("DELETE FROM t WHERE id > 3"));
    }
}

TEST_P(UnidacThreadRun, AScriptsSelectHandsItsRowsToItsResult) {
    F.ParentScript.SetSQL(QStringLiteral("SELECT id, v FROM t ORDER BY id;\nUPDATE t SET v = v;\n"));
    int continued = 0;
    F.Thread->ExecuteScript(F.Main.get(), &F.ParentScript, &F.Results, false, [&] { ++continued; });
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(continued, 1);
    // One record per statement, in script order, so the select is at index 0. Its data set must
    // stay open after the run, as the rows are read from it here.
    ASSERT_EQ(F.Results.size(), 2u);
    ASSERT_TRUE(F.Results[0]->DataSet);
    EXPECT_TRUE(F.Results[0]->DataSet->Active());
    EXPECT_EQ(F.Results[0]->DataSet->RecordCount(), 3);
}

TEST_P(UnidacThreadRun, ASecondRunWhileOneIsActiveIsIgnored) {
    int first = 0, second = 0;
    F.Parent.SetSQL(QStringLiteral("UPDATE t SET v = CAST((") + LongCount() + ") AS VARCHAR(20))");
    F.Thread->Execute(F.Main.get(), &F.Parent, true, [&] { ++first; });
    // Makes sure the first command is really at work on the server before the others are tried.
    ASSERT_TRUE(WaitUntil([&] { return F.LongStarted.load(); }));
    TUniQuery other(F.Main.get());
    // Each refused run would empty the table if it were carried out, so the rows checked at the
    // end show that none was.
    other.SetSQL(QStringLiteral("DELETE FROM t"));
    F.Thread->Execute(F.Main.get(), &other, false, [&] { ++second; });
    F.Thread->GetData(nullptr, &other, &F.ParentProvider, &F.Table, -1, false, [&] { ++second; });
    F.ParentScript.SetSQL(QStringLiteral("DELETE FROM t;"));
    F.Thread->ExecuteScript(F.Main.get(), &F.ParentScript, &F.Results, false, [&] { ++second; });
    // The state still describes the first run, a command; the refused select and script must not
    // have changed it.
    EXPECT_TRUE(F.Thread->AsyncCommandExecuting());
    EXPECT_FALSE(F.Thread->AsyncSelectExecuting());
    EXPECT_FALSE(F.Thread->AsyncScriptExecuting());
    F.Thread->BreakExec(true);
    EXPECT_FALSE(F.Thread->AsyncExecuting());
    ASSERT_TRUE(WaitForWorkers());
    // The broken command continues once, while the refused runs never call their continuations at
    // all.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(F.Results.empty());
    EXPECT_EQ(F.Rows(), QStringLiteral("1=a,2=b,3=c"));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// The owner goes away from inside a call its worker is waiting for (a dialog's loop lets the user
// close the page), so the bounded wait cannot see the run end: the worker then carries on alone,
// and neither the owner nor the components it handed over may be touched any more.
TEST_P(UnidacThreadRun, AScriptOutlivingItsOwnerTouchesNothingOfIt) {
    // The results and the script live on the heap so that the test can destroy them while the
    // worker is still under way. A later access would then hit freed memory, which the address
    // sanitizer reports.
    auto results = std::make_unique<std::vector<std::unique_ptr<TScriptResult>>>();
    auto script = std::make_unique<TUniScript>(F.Main.get());
    int continued = 0;
    script->OnError = [&](TUniScript&, const TUniScriptStatement&, const EUniError&, TErrorAction& action) {
        // The worker waits for this handler to return, so it cannot end while the handler destroys
        // its owner. A small number of rounds keeps that hopeless wait short.
        F.Thread->SetForcedWaitRounds(3);
        F.Thread.reset();
        results.reset();
        // The answer is to go on, yet the run was broken when its owner went, so this must not
        // bring the next statements to execution.
        action = TErrorAction::eaContinue;
    };
    // The failing statement comes first so that the handler is reached before anything has
    // changed; row 9 would show that the worker had gone on.
    script->SetSQL(QStringLiteral("INSERT INTO no_such_table VALUES (1);\nSELECT id FROM t;\n"
                                  "INSERT INTO t (id, v) VALUES (9, 'w');\n"));
    F.Thread->ExecuteScript(F.Main.get(), script.get(), results.get(), false, [&] { ++continued; });
    ASSERT_TRUE(WaitUntil([&] { return !F.Thread; }));
    // The script is destroyed only here because its own OnError is running in the handler above.
    // The wait before this line has ended, so the handler has returned.
    script.reset();
    ASSERT_TRUE(WaitForWorkers());
    // With its owner gone the run has nobody to report to, so neither the continuation nor a
    // dialog may come.
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    // The owner's end broke the run: the worker stopped before the next statement.
    EXPECT_EQ(F.Rows(), QStringLiteral("1=a,2=b,3=c"));
}

TEST_P(UnidacThreadRun, ASelectOutlivingItsOwnerTouchesNothingOfIt) {
    auto query = std::make_unique<TUniQuery>(F.Main.get());
    auto provider = std::make_unique<TUniProvider>(query.get());
    auto table = std::make_unique<TMemTable>();
    int continued = 0;
    // The worker waits for this event as it does for the script's error handler. The table and
    // provider go from inside it, but the query has to stay until its own handler has returned.
    query->BeforeOpen = [&](TUniQuery&) {
        F.Thread->SetForcedWaitRounds(3);
        F.Thread.reset();
        table.reset();
        provider.reset();
    };
    query->SetSQL(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
    F.Thread->GetData(nullptr, query.get(), provider.get(), table.get(), -1, false, [&] { ++continued; });
    ASSERT_TRUE(WaitUntil([&] { return !F.Thread; }));
    // The page's query goes too; its events were handed back before the owner went.
    EXPECT_TRUE(query->BeforeOpen != nullptr);
    // By now the handler has returned, and the worker has to finish without the parent query.
    query.reset();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

TEST_P(UnidacThreadRun, DestroyingTheOwnerDuringASelectBreaksItAndCallsNothing) {
    F.Parent.SetSQL(LongCount());
    int continued = 0;
    F.Thread->GetData(nullptr, &F.Parent, &F.ParentProvider, &F.Table, -1, false, [&] { ++continued; });
    ASSERT_TRUE(WaitUntil([&] { return F.LongStarted.load(); }));
    // Here the owner goes while the worker is busy on the server and not waiting for the main
    // thread, so its end has to break the statement; the count would otherwise run on past the
    // wait below.
    F.Thread.reset();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(continued, 0);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(F.Rows(), QStringLiteral("1=a,2=b,3=c"));
}

INSTANTIATE_TEST_SUITE_P(Db, UnidacThreadRun, ::testing::ValuesIn(Databases), DbName);

// ---- the second session ----

TEST(UnidacThreadClone, TheSecondSessionNeverUsesMultipleActiveResultSets) {
    struct TCase {
        const char* Name;
        QStringList Source;
        QStringList Clone;
    };
    const TCase cases[] = {
        {"Plain",
         {"MultipleActiveResultSets=True", "ApplicationName=x"},
         {"MultipleActiveResultSets=False", "ApplicationName=x"}},
        {"ProviderPrefixAndCase",
         {"SQL Server.multipleactiveresultsets=true"},
         {"SQL Server.multipleactiveresultsets=False"}},
        {"AlreadyOff", {"MultipleActiveResultSets=False"}, {"MultipleActiveResultSets=False"}},
        {"Absent", {"ApplicationName=x"}, {"ApplicationName=x"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUniConnection source;
        source.SetProviderName(QStringLiteral("SQL Server"));
        source.SetServer(QStringLiteral("db1"));
        source.SetDatabase(QStringLiteral("sales"));
        source.SetUsername(QStringLiteral("u"));
        source.SetPassword(QStringLiteral("p"));
        source.SetSpecificOptions(c.Source);
        std::unique_ptr<TUniConnection> clone = CloneAsyncConnection(source);
        EXPECT_EQ(clone->SpecificOptions(), c.Clone);
        // The source must keep its own options, because the main session goes on using them.
        EXPECT_EQ(source.SpecificOptions(), c.Source);
        EXPECT_TRUE(clone->DisconnectedMode());
        EXPECT_EQ(clone->Server(), QStringLiteral("db1"));
        EXPECT_EQ(clone->Database(), QStringLiteral("sales"));
        // The password is carried over too, as the clone has to sign in on its own when it
        // connects later.
        EXPECT_EQ(clone->Password(), QStringLiteral("p"));
        EXPECT_FALSE(clone->Connected());
    }
}

} // namespace
