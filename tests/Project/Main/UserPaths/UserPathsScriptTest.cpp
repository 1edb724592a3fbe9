// Scripts run in the script window, opened from a page's "スクリプト実行" (the page's text, run at
// once) and from the main window's command (empty): one tab per statement with the statement's
// rows only where it returned some, a failing statement with the user going on or stopping, a
// cancel of a long script and the next run on the same window, a long script's progress, and
// scripts in the dialect of the engine (dollar-quoted bodies and COPY data, a trigger body).
#include "UserPathFixture.h"

#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "tests/support/Screenshot.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace user_paths;

// Fixture for one script scenario: SetUp makes the table scr_t, a connected main window and one
// SQL page, and the helpers drive the page's script window and read its state back. A test reaches
// the database by two routes, the window under test and the fixture's Sql and Scalar, so results
// can be checked without relying on the grid.
class UserPathScript : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so both outcomes
        // must be checked here. Otherwise the lines below would go on to create a table and open a
        // window without a prepared connection.
        if (FSkipped || HasFatalFailure())
            return;
        // The tests insert by position, so the column order matters: id first, then name.
        Sql(QStringLiteral("CREATE TABLE scr_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))"));
        FWindow = ConnectWindow();
        ASSERT_TRUE(FWindow && FWindow->Connected());
        FPage = NewSqlPage(*FWindow);
        // A fatal failure inside SetUp makes googletest leave out the test body, which is why the
        // tests use FWindow and FPage without checking them again.
        ASSERT_TRUE(FPage);
    }
    // Dereferences FPage, so it may be called only after SetUp has passed its last assertion.
    TFrameSql& Frame() { return *FPage->FrSql; }
    // Update comes first so that Enabled reflects the present state of the window and not that of
    // the last idle pass. ASSERT_TRUE returns from Click alone: after a failed click the test is
    // marked as failed but its next lines still run.
    static void Click(TAction* a) {
        a->Update();
        ASSERT_TRUE(a->Enabled()) << a->Caption().toStdString();
        a->Action()->trigger();
    }
    // Until no script of the window's module runs any more (at most inMs).
    static bool WaitScript(TFormScript* form, int inMs = 60000) {
        // The loop body runs at least once, so events are handled even for a tiny limit. The limit
        // is compared between passes, so a handler that blocks inside Settle is not interrupted by
        // it.
        QElapsedTimer t;
        t.start();
        do {
            Settle();
            if (!form || !form->ScriptRunning())
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        } while (t.elapsed() < inMs);
        // One more round after the loop lets work queued by the ending script be handled before
        // the test looks at the window. The state is then read afresh, so a script ending in this
        // round still counts as finished. A null form counts as finished too, so callers must
        // check the pointer themselves.
        Settle();
        return !form || !form->ScriptRunning();
    }
    // The editor's "スクリプト実行" with the text in the page's editor; the page's script window.
    TFormScript* RunFromPage(const QString& script) {
        // The text has to be in the editor before the click, because the click starts the run at
        // once. The result of WaitScript is dropped: a script still running after 60 seconds is
        // not reported here and shows up in the caller's checks of messages and tabs. FormScript
        // is read again for the return value, after the waiting.
        Type(*FPage, script);
        Click(Frame().ActScriptExecute);
        WaitIdle(FPage);
        WaitScript(Frame().FormScript());
        return Frame().FormScript();
    }
    // Reads the tab bar, which holds one page of tabs at a time. For a long script this list is
    // therefore shorter than ResultCount().
    static QStringList TabCaptions(TFormScript& f) {
        QStringList l;
        for (int i = 0; i < f.TabCntScriptResult->Bar->count(); ++i)
            l << f.TabCntScriptResult->Bar->tabText(i);
        return l;
    }
    // Compares the beginning of each message, so a message that carries further details after the
    // given text is found as well.
    bool Shown(const QString& head) const {
        for (const QString& t : MessagesShown())
            if (t.startsWith(head))
                return true;
        return false;
    }
    QString ShownText() const { return MessagesShown().join(QStringLiteral(" | ")); }
    // The tabs that show a grid, each with its row count.
    static std::vector<std::pair<int, int>> GridTabs(TFormScript& f) {
        std::vector<std::pair<int, int>> tabs;
        // Each result has to be selected before the grid can be asked, since one grid and one
        // model serve whichever result is shown. The walk leaves the last tab selected, so a test
        // that wants another one must select it again afterwards. isVisibleTo asks about the grid
        // relative to the form, regardless of whether the form itself is on screen.
        for (int i = 0; i < f.ResultCount(); ++i) {
            f.TabCntScriptResult->SetCurrentIndex(i);
            EXPECT_EQ(f.ShownResult(), i);
            if (f.GrvMain->isVisibleTo(&f))
                tabs.emplace_back(i, f.GridModel()->rowCount());
        }
        return tabs;
    }
    // The state a window must return to after a run, whether it succeeded, failed or was
    // cancelled. The editor must hold text when this is called, because an empty editor disables
    // the action.
    void ExpectUsable(TFormScript& f) {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a wait cursor stayed on";
        f.ActSQLExecute->Update();
        EXPECT_TRUE(f.ActSQLExecute->Enabled());
        // The same action carries the cancel caption during a run, so this caption shows that the
        // window has left the running state.
        EXPECT_EQ(f.ActSQLExecute->Caption(), QStringLiteral("スクリプト実行"));
        EXPECT_FALSE(f.PrgScript->isVisibleTo(&f));
    }
    // A statement that does not end within any limit used here. The sleep lasts 600 seconds, and
    // the recursive query has no stop condition while max() needs every row before it can answer.
    // A test that uses it must cancel it.
    QString SlowStatement() const {
        return IsPostgres()
                   ? QStringLiteral("SELECT pg_sleep(600)")
                   : QStringLiteral("CREATE TABLE slow_t AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                    "SELECT x + 1 FROM c) SELECT max(x) AS m FROM c");
    }

    TFormMain* FWindow = nullptr;
    TFormDataSet* FPage = nullptr;
};

// The order gives each step its own evidence: tab 0 is the INSERT, tab 1 the SELECT with one row,
// tab 2 the UPDATE. The SELECT runs before the UPDATE, so the grid's row was read as 東京 while the
// table ends with 大阪.
const QString kThreeStatements = QStringLiteral("INSERT INTO scr_t VALUES (1, '東京');\n"
                                                "SELECT id, name FROM scr_t ORDER BY id;\n"
                                                "UPDATE scr_t SET name = '大阪' WHERE id = 1;\n");

TEST_P(UserPathScript, ThreeStatementsGiveATabEachAndOnlyTheSelectAGrid) {
    // The answer is queued before the run because the message box opens during it, when the test
    // has no chance to respond.
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormScript* form = RunFromPage(kThreeStatements);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("スクリプト:") + Frame().TabName());
    EXPECT_EQ(form->Editor1->Text(), kThreeStatements);
    ASSERT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(form->PnlResult->isVisibleTo(form));
    const auto grids = GridTabs(*form);
    ASSERT_EQ(grids.size(), 1u);
    // The pair is tab index and row count: tab 1, the SELECT, with the one row the INSERT before
    // it added.
    EXPECT_EQ(grids[0], std::make_pair(1, 1));
    // GridTabs left tab 2 selected, so the SELECT's tab is chosen again before its statement text
    // is read.
    form->TabCntScriptResult->SetCurrentIndex(1);
    EXPECT_TRUE(form->EditorSub->Text().contains(QStringLiteral("SELECT id, name FROM scr_t")));
    // Read from the table and not from the grid: the new name proves that the statement after the
    // SELECT ran too.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM scr_t WHERE id = 1")), QStringLiteral("大阪"));
    ExpectUsable(*form);
    SaveScreenshot(form, QStringLiteral("script_window_") + QString::fromLatin1(GetParam().Name));

    // The same window takes the next run; a script without rows shows no grid anywhere.
    ScriptedDialogs().ExpectMessage(mrOk);
    // The DELETE removes a row but returns none, so it gets a tab and no grid. The single caption
    // "0" also shows that the three tabs of the first run were replaced, not added to.
    RunFromPage(QStringLiteral("DELETE FROM scr_t;\n"));
    EXPECT_EQ(Frame().FormScript(), form);
    EXPECT_EQ(TabCaptions(*form), QStringList{"0"});
    EXPECT_TRUE(GridTabs(*form).empty());
    EXPECT_EQ(FPage->ScriptResultCount(), 1);
}

TEST_P(UserPathScript, AFailedStatementTheUserGoesOnPastIsMarkedAndNoSuccessIsSaid) {
    ScriptedDialogs().ExpectMessage(mrNo); // the stop question: go on
    TFormScript* form = RunFromPage(QStringLiteral("INSERT INTO scr_t VALUES (1, 'a');\n"
                                                   "INSERT INTO no_such_table VALUES (2);\n"
                                                   "INSERT INTO scr_t VALUES (3, 'c');\n"));
    ASSERT_NE(form, nullptr);
    // Exactly one message means that the question about the failure was the last word: no
    // completion message followed it.
    ASSERT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
    EXPECT_TRUE(
        MessagesShown()[0].startsWith(QStringLiteral("以下のステートメントでエラーが発生しました。")));
    EXPECT_FALSE(Shown(QStringLiteral("実行しました。")));
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(form->TabCntScriptResult->Marked(0));
    // The mark belongs to the failed statement alone; its neighbours on both sides are checked so
    // that a mark shifted by one place would be noticed.
    EXPECT_TRUE(form->TabCntScriptResult->Marked(1));
    EXPECT_FALSE(form->TabCntScriptResult->Marked(2));
    form->TabCntScriptResult->SetCurrentIndex(1);
    EXPECT_TRUE(form->LbError->isVisibleTo(form));
    EXPECT_TRUE(form->LbError->text().contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive))
        << form->LbError->text().toStdString();
    SaveScreenshot(form, QStringLiteral("script_window_failed_") + QString::fromLatin1(GetParam().Name));
    // Moving to a statement that succeeded must hide the error label again, or the old error would
    // seem to belong to it.
    form->TabCntScriptResult->SetCurrentIndex(2);
    EXPECT_FALSE(form->LbError->isVisibleTo(form));
    // Rows 1 and 3 make the count 2: the failure neither undid the statement before it nor kept
    // the one after it from running.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t")), QStringLiteral("2"));
    ExpectUsable(*form);
}

TEST_P(UserPathScript, StoppingAtAFailedStatementShowsTheErrorAndNoTabs) {
    // A first run leaves tabs behind: the stopped run must clear them.
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormScript* form = RunFromPage(kThreeStatements);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->ResultCount(), 3);
    // The checks below count the messages of the second run alone, so the first run's completion
    // message must be out of the record by then.
    ScriptedDialogs().Clear();
    // The two answers are used in the order in which the boxes appear, so the question must be
    // queued before the error.
    ScriptedDialogs().ExpectMessage(mrYes); // the stop question: stop
    ScriptedDialogs().ExpectMessage(mrOk);  // the error
    RunFromPage(QStringLiteral("INSERT INTO scr_t VALUES (2, 'b');\n"
                               "INSERT INTO no_such_table VALUES (3);\n"
                               "INSERT INTO scr_t VALUES (4, 'd');\n"));
    ASSERT_EQ(MessagesShown().size(), 2) << ShownText().toStdString();
    // Index 0 is the stop question and index 1 the error shown after it.
    EXPECT_TRUE(MessagesShown()[1].contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive))
        << ShownText().toStdString();
    EXPECT_FALSE(Shown(QStringLiteral("実行しました。")));
    // The first statement of this run succeeded, yet a stopped run lists no results at all.
    EXPECT_EQ(form->ResultCount(), 0);
    EXPECT_FALSE(form->PnlResult->isVisibleTo(form));
    // Row 4 stands after the failure and must not exist. Whether row 2, inserted before the
    // failure, stays is not asserted.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t WHERE id = 4")), QStringLiteral("0"));
    ExpectUsable(*form);
}

TEST_P(UserPathScript, CancelStopsALongScriptAndTheNextRunOnTheWindowWorks) {
    if (!GetParam().Async)
        GTEST_SKIP() << "a synchronous script holds the window until it ends: there is nothing to cancel";
    // The slow statement sits between two inserts, so one statement is finished and one still
    // pending when the cancel comes.
    Type(*FPage, QStringLiteral("INSERT INTO scr_t VALUES (1, 'a');\n") + SlowStatement() +
                     QStringLiteral(";\nINSERT INTO scr_t VALUES (2, 'b');\n"));
    // RunFromPage cannot be used here, because it waits for the script to end. In the asynchronous
    // case the click returns while the script runs.
    Click(Frame().ActScriptExecute);
    TFormScript* form = Frame().FormScript();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->ScriptRunning());
    // The slow statement is under way once its result is listed.
    QElapsedTimer t;
    t.start();
    // A cancel sent earlier could land before the slow statement had started and would then test
    // something else. Two entries mean that the first INSERT is done and the second statement has
    // begun.
    while (form->DsMod()->ScriptResult().size() < 2 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    form->ActSQLExecute->Update();
    EXPECT_EQ(form->ActSQLExecute->Caption(), QStringLiteral("キャンセル"));
    EXPECT_TRUE(form->PrgScript->isVisibleTo(form));
    // The window stays responsive while the script runs.
    EXPECT_TRUE(form->ActSQLExecute->Enabled());
    // The caption was just seen to be the cancel one, so this click on the same action stops the
    // script and does not start another.
    Click(form->ActSQLExecute);
    ASSERT_TRUE(WaitScript(form, 20000)) << "the script did not stop";
    // The clock has been running since before the wait for the second entry, so the 30 seconds
    // cover that wait as well as the stopping.
    EXPECT_LT(t.elapsed(), 30000);
    // A cancel is the user's own wish: neither the completion message nor an error box may appear.
    EXPECT_TRUE(MessagesShown().isEmpty()) << ShownText().toStdString();
    EXPECT_EQ(form->ResultCount(), 0);
    // The pending INSERT must not run once the slow statement has been broken off.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t WHERE id = 2")), QStringLiteral("0"));
    ExpectUsable(*form);

    // The session is intact: the next script on the same window runs whole.
    Sql(QStringLiteral("DROP TABLE IF EXISTS slow_t"));
    ScriptedDialogs().ExpectMessage(mrOk);
    form->Editor1->SetText(
        QStringLiteral("INSERT INTO scr_t VALUES (3, 'c');\nSELECT count(*) FROM scr_t;\n"));
    // The action is back in its run state, so the same click that cancelled before now starts the
    // new text.
    Click(form->ActSQLExecute);
    WaitScript(form);
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1"}));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t WHERE id = 3")), QStringLiteral("1"));
    ExpectUsable(*form);
}

TEST_P(UserPathScript, TheMainWindowsCommandOpensTheWindowEmptyAndRunsOnItsConnection) {
    // A fixed title makes the expected caption predictable, since the script window's caption is
    // built from the main window's title.
    FWindow->setWindowTitle(QStringLiteral("SALES"));
    FWindow->ActScriptExec->Update();
    ASSERT_TRUE(FWindow->ActScriptExec->Enabled());
    ASSERT_TRUE(FWindow->ActScriptExec->Execute());
    TFormScript* form = nullptr;
    // The page may have a script window of its own, and hidden forms can remain among the
    // top-level widgets. Both are passed over, so the visible one that remains is the window the
    // command opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TFormScript*>(w); f && f != Frame().FormScript() && f->isVisible())
            form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SALES:スクリプト"));
    EXPECT_TRUE(form->Editor1->Text().isEmpty());
    form->ActSQLExecute->Update();
    EXPECT_FALSE(form->ActSQLExecute->Enabled()) << "an empty editor has nothing to run";
    // A second use shows the same window, captioned once, and restores it when minimised.
    form->showMinimized();
    // Running the command again must not append the suffix to the caption a second time, which the
    // unchanged title below confirms.
    FWindow->ActScriptExec->Execute();
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("SALES:スクリプト"));

    ScriptedDialogs().ExpectMessage(mrOk);
    form->Editor1->SetText(kThreeStatements);
    Click(form->ActSQLExecute);
    ASSERT_TRUE(WaitScript(form));
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    ASSERT_NE(form->DsMod(), nullptr);
    // Separate modules keep the two windows' scripts and results apart even though both belong to
    // the same connection.
    EXPECT_NE(form->DsMod(), FPage->DsMod()) << "the main window's script window runs on its own module";
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1", "2"}));
    const auto grids = GridTabs(*form);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0], std::make_pair(1, 1));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM scr_t WHERE id = 1")), QStringLiteral("大阪"));
    ExpectUsable(*form);
}

TEST_P(UserPathScript, ALongScriptShowsProgressAndItsTabsComeInPages) {
    // More statements than two pages of tabs; how fast a long script runs is the benchmark's.
    const int n = 2 * TScriptResultTabs::ResultTabPage + 50;
    QString script;
    // arg() replaces both places marked %1, so i = 7 gives the row (7, 'n7'). Every statement text
    // is thus unique, which lets the last tab be recognised further down.
    for (int i = 0; i < n; ++i)
        script += QStringLiteral("INSERT INTO scr_t VALUES (%1, 'n%1');\n").arg(i);
    // While it runs: the progress seen by a timer of the window's event loop.
    int maxProgress = -1, progressTotal = -1;
    // The probe writes to the two locals above through references. They are declared before the
    // timer and so outlive it.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The script window may not exist yet when the timer fires, hence the check for null.
        // Values are taken while the bar is visible, so what it holds after the run does not
        // count.
        if (TFormScript* f = Frame().FormScript(); f && f->PrgScript->isVisibleTo(f)) {
            maxProgress = std::max(maxProgress, f->PrgScript->value());
            progressTotal = f->PrgScript->maximum();
        }
    });
    ScriptedDialogs().ExpectMessage(mrOk);
    Type(*FPage, script);
    Click(Frame().ActScriptExecute);
    // A synchronous script is already over when Click returns, so the probe would have nothing to
    // see. Progress is therefore asserted in the asynchronous branch alone.
    probe.start();
    TFormScript* form = Frame().FormScript();
    ASSERT_NE(form, nullptr);
    if (GetParam().Async) {
        ASSERT_TRUE(WaitScript(form, 300000));
        probe.stop();
        // The start value of -1 means that the bar was never seen, and 0 that it was seen without
        // moving. Either one fails here.
        EXPECT_GT(maxProgress, 0) << "no progress was shown while the script ran";
        // The bar counts statements, so its maximum is the number of statements in the script.
        EXPECT_EQ(progressTotal, n);
    } else {
        probe.stop();
        WaitIdle(FPage);
    }
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    ASSERT_EQ(form->ResultCount(), n);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t")), QString::number(n));
    // One page of tabs at a time, captioned with the statement's place.
    TScriptResultTabs& tabs = *form->TabCntScriptResult;
    // All n results are kept, but the bar carries tabs for one page of them.
    EXPECT_EQ(tabs.Bar->count(), TScriptResultTabs::ResultTabPage);
    EXPECT_EQ(tabs.Bar->tabText(0), QStringLiteral("0"));
    // Going to the next page also selects its first result. With a page size of P, the bar now
    // starts at caption P and the window shows result P.
    tabs.BtnNext->click();
    EXPECT_EQ(tabs.PageFirst(), TScriptResultTabs::ResultTabPage);
    EXPECT_EQ(tabs.Bar->tabText(0), QString::number(TScriptResultTabs::ResultTabPage));
    EXPECT_EQ(form->ShownResult(), TScriptResultTabs::ResultTabPage);
    // SetCurrentIndex takes the statement's index in the whole script, not a position on the bar,
    // and turns to the page that holds it. The caption is therefore looked up through the bar's
    // own current index.
    tabs.SetCurrentIndex(n - 1);
    EXPECT_EQ(tabs.Bar->tabText(tabs.Bar->currentIndex()), QString::number(n - 1));
    EXPECT_TRUE(form->EditorSub->Text().contains(QStringLiteral("'n%1'").arg(n - 1)));
    EXPECT_FALSE(form->GrvMain->isVisibleTo(form));
    ExpectUsable(*form);
}

TEST_P(UserPathScript, AScriptInTheEnginesDialectRunsWhole) {
    // Both scripts end with their one SELECT, so the checks below can expect a single grid on the
    // last tab, whatever the engine.
    QString script;
    int statements = 0;
    QString lastValue;
    if (IsPostgres()) {
        // The shape of a dump: settings, a function whose dollar-quoted body holds semicolons and
        // quotes, a table and its COPY data, then a use of both.
        script = QStringLiteral("SET client_encoding = 'UTF8';\n"
                                "SET standard_conforming_strings = on;\n"
                                "CREATE FUNCTION scr_double(x integer) RETURNS integer\n"
                                "    LANGUAGE plpgsql\n"
                                "    AS $_$\n"
                                "BEGIN\n"
                                "    -- a comment; with a semicolon and a 'quote\n"
                                "    RETURN x * 2;\n"
                                "END;\n"
                                "$_$;\n"
                                "CREATE TABLE dump_t (id integer, name text);\n"
                                "COPY dump_t (id, name) FROM stdin;\n"
                                "1\t東京\n"
                                "2\ta;b\n"
                                "3\t\\N\n"
                                "\\.\n"
                                "SELECT scr_double(count(*)::integer) AS v FROM dump_t;\n");
        // Two SETs, the function, the table, the COPY with its data and the SELECT make six. A
        // split at a semicolon inside the function body or the data would give more.
        statements = 6;
        // COPY loads three rows and the function doubles their count: 3 * 2 = 6. That it equals
        // the number of statements is a coincidence.
        lastValue = QStringLiteral("6");
    } else {
        script = QStringLiteral("CREATE TABLE trg_log (msg TEXT);\n"
                                "CREATE TRIGGER scr_trg AFTER INSERT ON scr_t BEGIN\n"
                                "    INSERT INTO trg_log VALUES ('added; ' || NEW.name);\n"
                                "    INSERT INTO trg_log VALUES ('twice');\n"
                                "END;\n"
                                "INSERT INTO scr_t VALUES (5, 'e');\n"
                                "SELECT count(*) AS v FROM trg_log;\n");
        // The table, the trigger with its whole body, the INSERT and the SELECT make four. The
        // semicolons inside BEGIN and END must not separate statements.
        statements = 4;
        // One INSERT into scr_t fires the trigger once, and its body adds two rows to trg_log.
        lastValue = QStringLiteral("2");
    }
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormScript* form = RunFromPage(script);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    ASSERT_EQ(form->ResultCount(), statements);
    const auto grids = GridTabs(*form);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].first, statements - 1);
    form->TabCntScriptResult->SetCurrentIndex(statements - 1);
    TDataSetModel* m = form->GridModel();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), lastValue);
    if (IsPostgres()) {
        // The semicolon in the COPY data must arrive as part of the value.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM dump_t WHERE id = 2")), QStringLiteral("a;b"));
        // \N is COPY's notation for NULL, so the row must hold a real null, which Scalar gives as
        // "<null>", and not the two characters.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM dump_t WHERE id = 3")), QStringLiteral("<null>"));
    } else {
        // Ordering by rowid picks the row the trigger wrote first, whose text has a semicolon
        // inside a quoted string.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT msg FROM trg_log ORDER BY rowid LIMIT 1")),
                  QStringLiteral("added; e"));
    }
}

INSTANTIATE_TEST_SUITE_P(All, UserPathScript, ::testing::ValuesIn(UserCases()), UserCaseName);

// ---------------------------------------------------------------- MariaDB

class UserPathScriptMariaDb : public UserPathScript {};

// Both entries use the same engine and differ in how the script is run, so each test here runs
// once per way.
const TUserCase kMariaDbCases[] = {
    {"MariaDB_async", "MySQL", true},
    {"MariaDB_sync", "MySQL", false},
};

TEST_P(UserPathScriptMariaDb, ADelimiterBlockWithAProcedureBodyRunsWhole) {
    ScriptedDialogs().ExpectMessage(mrOk);
    TFormScript* form = RunFromPage(QStringLiteral("DELIMITER //\n"
                                                   "CREATE PROCEDURE scr_add(IN p INT)\n"
                                                   "BEGIN\n"
                                                   "    INSERT INTO scr_t VALUES (p, 'a;b');\n"
                                                   "    INSERT INTO scr_t VALUES (p + 1, '東京');\n"
                                                   "END//\n"
                                                   "DELIMITER ;\n"
                                                   "CALL scr_add(10);\n"
                                                   "SELECT id, name FROM scr_t ORDER BY id;\n"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    // The DELIMITER lines direct the splitting and get no tab of their own. What remains is the
    // CREATE PROCEDURE, the CALL and the SELECT.
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1", "2"}));
    const auto grids = GridTabs(*form);
    ASSERT_EQ(grids.size(), 1u);
    // Tab 2 is the SELECT, and its two rows are the ones that scr_add(10) inserted with ids 10 and
    // 11.
    EXPECT_EQ(grids[0], std::make_pair(2, 2));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM scr_t WHERE id = 11")), QStringLiteral("東京"));
    ExpectUsable(*form);
}

// The cancel test of the base fixture is bound to that fixture's own suite and does not run for a
// derived class, so it is written out here for this engine.
TEST_P(UserPathScriptMariaDb, CancelStopsALongScriptAndTheNextRunOnTheWindowWorks) {
    if (!GetParam().Async)
        GTEST_SKIP() << "a synchronous script holds the window until it ends: there is nothing to cancel";
    // SlowStatement() is not used, because it gives every engine but PostgreSQL the endless
    // recursive query. A plain SLEEP also leaves no table behind, so nothing has to be dropped
    // before the next run.
    Type(*FPage, QStringLiteral("INSERT INTO scr_t VALUES (1, 'a');\nSELECT SLEEP(600);\n"
                                "INSERT INTO scr_t VALUES (2, 'b');\n"));
    Click(Frame().ActScriptExecute);
    TFormScript* form = Frame().FormScript();
    ASSERT_NE(form, nullptr);
    QElapsedTimer t;
    t.start();
    while (form->DsMod()->ScriptResult().size() < 2 && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Checked after the wait, so it shows that the script is still inside the sleep and that there
    // is something to cancel.
    ASSERT_TRUE(form->ScriptRunning());
    form->ActSQLExecute->Update();
    EXPECT_EQ(form->ActSQLExecute->Caption(), QStringLiteral("キャンセル"));
    Click(form->ActSQLExecute);
    ASSERT_TRUE(WaitScript(form, 20000)) << "the script did not stop";
    EXPECT_TRUE(MessagesShown().isEmpty()) << ShownText().toStdString();
    EXPECT_EQ(form->ResultCount(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t WHERE id = 2")), QStringLiteral("0"));
    ExpectUsable(*form);
    ScriptedDialogs().ExpectMessage(mrOk);
    // The same window and session take a new script straight after the cancel; its two tabs must
    // not be mixed with results of the broken run.
    form->Editor1->SetText(
        QStringLiteral("INSERT INTO scr_t VALUES (3, 'c');\nSELECT count(*) FROM scr_t;\n"));
    Click(form->ActSQLExecute);
    WaitScript(form);
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1"}));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM scr_t WHERE id = 3")), QStringLiteral("1"));
}

// This instantiates just the tests declared for this class; those of the base fixture stay with
// their own suite and its engines.
INSTANTIATE_TEST_SUITE_P(MariaDb, UserPathScriptMariaDb, ::testing::ValuesIn(kMariaDbCases), UserCaseName);

// ---------------------------------------------------------------- Firebird

class UserPathScriptFirebird : public UserPathScript {
protected:
    // The suite's own table is all it needs.
    void CreateUserTables() override {}
    // The answers must be queued before the base SetUp, since the connect happens inside it. Four
    // is an upper bound, not an expected count.
    void SetUp() override {
        // The schema fetch of the connect may warn about the fresh database; no concern here.
        for (int i = 0; i < 4; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        UserPathScript::SetUp();
        // Answers that the connect did not use are dropped. Left in the queue, they would be given
        // to the test's own dialogs, ahead of the answers it scripts.
        ScriptedDialogs().Clear();
    }
};

const TUserCase kFirebirdCases[] = {
    {"Firebird_async", "Firebird", true},
    {"Firebird_sync", "Firebird", false},
};

TEST_P(UserPathScriptFirebird, ASetTermBlockRunsWhole) {
    ScriptedDialogs().ExpectMessage(mrOk);
    // The colon before p marks the procedure's own parameter inside its SQL statements. It must
    // reach the server unchanged and not be taken for a value the script window has to ask for.
    TFormScript* form = RunFromPage(QStringLiteral("SET TERM ^ ;\n"
                                                   "CREATE PROCEDURE scr_add (p INTEGER) AS\n"
                                                   "BEGIN\n"
                                                   "    INSERT INTO scr_t VALUES (:p, 'a;b');\n"
                                                   "    INSERT INTO scr_t VALUES (:p + 1, '東京');\n"
                                                   "END^\n"
                                                   "SET TERM ; ^\n"
                                                   "EXECUTE PROCEDURE scr_add(10);\n"
                                                   "SELECT id, name FROM scr_t ORDER BY id;\n"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(MessagesShown(), QStringList{QStringLiteral("実行しました。")}) << ShownText().toStdString();
    // Neither SET TERM line gets a tab, which leaves the CREATE PROCEDURE, the EXECUTE PROCEDURE
    // and the SELECT.
    EXPECT_EQ(TabCaptions(*form), (QStringList{"0", "1", "2"}));
    const auto grids = GridTabs(*form);
    ASSERT_EQ(grids.size(), 1u);
    // The call with 10 inserts ids 10 and 11, so the SELECT on tab 2 has two rows.
    EXPECT_EQ(grids[0], std::make_pair(2, 2));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM scr_t WHERE id = 11")), QStringLiteral("東京"));
    ExpectUsable(*form);
}

INSTANTIATE_TEST_SUITE_P(Firebird, UserPathScriptFirebird, ::testing::ValuesIn(kFirebirdCases), UserCaseName);

} // namespace
