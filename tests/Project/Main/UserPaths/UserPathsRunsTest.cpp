// Runs as a user starts them from a page of the main window: "一括実行" of several lines, a run
// asked for while another runs, statements with parameters, and results with unapplied edits that
// a command, a new open or closing the page would drop.
#include "UserPathFixture.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"

#include <QAction>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

using namespace user_paths;

// The scripted double, with a hook that runs when a message holding a given text is shown: a user
// acting while that dialog is up.
class THookedDialogs final : public IDialogService {
public:
    // Matched as a substring anywhere in the message, not as a prefix or the whole text.
    QString When;
    // Runs at most once for each time it is set: MessageDlg empties it before calling it.
    std::function<void()> Hook;
    // The object is the application's dialog service for as long as it lives, so its scope decides
    // which dialogs can fire the hook. The destructor puts back the scripted double by name, not
    // whatever service was set before.
    THookedDialogs() { SetDialogService(this); }
    ~THookedDialogs() override { SetDialogService(&ScriptedDialogs()); }
    // A copy's destructor would put the scripted double back while the first object was still
    // meant to be in place.
    THookedDialogs(const THookedDialogs&) = delete;
    THookedDialogs& operator=(const THookedDialogs&) = delete;
    // The hook runs before the message is handed on, so a message shown from inside the hook takes
    // the next scripted answer first and the outer message takes the one after it. Answers must be
    // queued in that inner-to-outer order.
    TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                            const QString& caption, QObject* parent) override {
        if (Hook && message.contains(When)) {
            // Taken out and emptied before the call, so a message with the same text shown from
            // inside the hook cannot start it again. The explicit nullptr matters because a
            // moved-from std::function is not guaranteed to be empty.
            auto hook = std::move(Hook);
            Hook = nullptr;
            hook();
        }
        return ScriptedDialogs().MessageDlg(message, type, buttons, helpCtx, caption, parent);
    }
    // Message boxes and input queries go straight to the scripted double; the hook does not look
    // at their text.
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override {
        return ScriptedDialogs().MessageBox(text, caption, flags);
    }
    bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                    const TInputCloseQueryFunc& closeQuery) override {
        return ScriptedDialogs().InputQuery(caption, prompts, values, closeQuery);
    }
};

// Gives each test a connected window with one SQL page and a table of five known rows. Helpers
// click commands and wait for them through FPage, dialogs are answered from a queue filled before
// the click, and results are checked with separate SQL as well as on the page.
class UserPathRuns : public UserPath {
protected:
    void SetUp() override {
        UserPath::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the state has to be
        // checked here before the database is used.
        if (FSkipped || HasFatalFailure())
            return;
        // The primary key is relied on later: inserting id 1 again is how the synchronous script
        // is made to fail.
        Sql(QStringLiteral(
            "CREATE TABLE runs_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), qty INTEGER)"));
        // The quantities add up to 150, the sum that shows no row was touched by a refused
        // statement.
        Sql(QStringLiteral("INSERT INTO runs_t VALUES (1, '東京', 10), (2, '大阪', 20), (3, '名古屋', 30), "
                           "(4, '札幌', 40), (5, '福岡', 50)"));
        FWindow = ConnectWindow();
        ASSERT_TRUE(FWindow && FWindow->Connected());
        FPage = NewSqlPage(*FWindow);
        ASSERT_TRUE(FPage);
    }
    TFrameSql& Frame() { return *FPage->FrSql; }
    // As the user clicks it: the command's own handler, errors to the application's handler.
    void Click(TAction* a) {
        // The enabled state is refreshed first, so the assertion reads the state of this moment.
        // If it fails, only Click returns; the calling test goes on.
        a->Update();
        ASSERT_TRUE(a->Enabled()) << a->Caption().toStdString();
        a->Action()->trigger();
    }
    // For runs expected to end by themselves. A slow statement must be started with Click alone,
    // since this would wait for an end that comes only by cancel.
    void ClickAndWait(TAction* a) {
        Click(a);
        WaitIdle(FPage);
    }
    // Opens as the editor's select commands do, in a record mode of the caller's choice.
    void OpenSelect(const QString& sql, TCurrentMaxRecordCount mode = TCurrentMaxRecordCount::cmrCurrentAll) {
        Type(*FPage, sql);
        FPage->OpenDataSet(sql, TSelectMode::smSQL, true, -1, mode);
        WaitIdle(FPage);
    }
    // Dereferences without a check, so where the page may have no dataset yet, callers test
    // Ds(*FPage) first.
    TDataSet& Result() { return *Ds(*FPage); }
    // Row 0 is id 1 because the selects used with it order by id. The edit stays on the page: the
    // last assertion makes sure there is an unapplied change, without which no question would be
    // due.
    void EditFirstName(const QString& text) {
        ASSERT_TRUE(EditCell(*FPage, 0, QStringLiteral("name"), text));
        Result().CheckBrowseMode();
        ASSERT_TRUE(FPage->DsMod()->HasPendingChanges());
    }
    // Compares only the start of each message, so details that follow the fixed text, such as a
    // statement or a driver's error, do not matter.
    bool Shown(const QString& head) const {
        for (const QString& t : MessagesShown())
            if (t.startsWith(head))
                return true;
        return false;
    }
    QString ShownText() const { return MessagesShown().join(QStringLiteral(" | ")); }
    // What a run leaves behind once it has ended: no wait cursor, the result's controls and the
    // page's run commands given back.
    void ExpectNothingLeftOn() {
        // Qt returns null here only when each override cursor set has been restored, so one
        // missing restore is enough to fail.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a wait cursor stayed on";
        if (TDataSet* d = Ds(*FPage)) {
            EXPECT_FALSE(d->ControlsDisabled());
        }
        // The actions are refreshed before they are read; otherwise the checks could see the
        // states set during the run.
        Frame().ActionList1->UpdateActions();
        EXPECT_TRUE(Frame().ActSelectExecute->Enabled());
        EXPECT_TRUE(Frame().ActSQLExecute->Enabled());
        EXPECT_TRUE(Frame().ActLineExecute->Enabled());
        EXPECT_EQ(Frame().ActSQLExecute->Caption(), QStringLiteral("コマンド実行"));
    }
    // The SQLite recursion has no end condition, and max(x) can give no row until it ends, so the
    // select keeps running until it is cancelled. On PostgreSQL the sleep of 600 seconds serves
    // the same purpose.
    QString SlowSelect() const {
        return IsPostgres()
                   ? QStringLiteral("SELECT pg_sleep(600)")
                   : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                    "SELECT max(x) FROM c");
    }
    // The SQLite form is a statement rather than a select, and names slow_t, which the test drops
    // after each case.
    QString SlowStatement() const {
        return IsPostgres()
                   ? QStringLiteral("SELECT pg_sleep(600)")
                   : QStringLiteral("CREATE TABLE slow_t AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                    "SELECT x + 1 FROM c) SELECT max(x) AS m FROM c");
    }

    TFormMain* FWindow = nullptr;
    // The helpers all work on this page, so a test that opens another page must point it there
    // before using them.
    TFormDataSet* FPage = nullptr;
};

// ---------------------------------------------------------------- 一括実行

TEST_P(UserPathRuns, ALineRunOfThreeLinesRunsThemAllInOrder) {
    // Each line builds on the one before: 'a', then 'ab', then 'abc'. Swapping the two updates
    // would give 'acb', and an update run before the insert would leave its letter out.
    Type(*FPage, QStringLiteral("INSERT INTO runs_t (id, name, qty) VALUES (10, 'a', 1)\n"
                                "UPDATE runs_t SET name = name || 'b' WHERE id = 10\n"
                                "UPDATE runs_t SET name = name || 'c' WHERE id = 10\n"));
    // Answers the confirmation asked before the lines run. It is the only message expected, so an
    // error report would make the count 2.
    ScriptedDialogs().ExpectMessage(mrYes);
    ClickAndWait(Frame().ActLineExecute);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM runs_t WHERE id = 10")), QStringLiteral("abc"));
    EXPECT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
    ExpectNothingLeftOn();
}

TEST_P(UserPathRuns, ALineRunStopsAtTheFailingSecondLineAndNamesIt) {
    // Ids 10 and 12 stand on either side of the failing line, so their counts tell what ran before
    // it and whether anything ran after it.
    Type(*FPage, QStringLiteral("INSERT INTO runs_t (id, name, qty) VALUES (10, 'a', 1)\n"
                                "INSERT INTO no_such_table VALUES (11)\n"
                                "INSERT INTO runs_t (id, name, qty) VALUES (12, 'c', 3)\n"));
    // The first answer is for the confirmation, the second for the error report, which is why the
    // report is read at index 1.
    ScriptedDialogs().ExpectMessage(mrYes);
    ScriptedDialogs().ExpectMessage(mrOk);
    ClickAndWait(Frame().ActLineExecute);
    ASSERT_EQ(MessagesShown().size(), 2) << ShownText().toStdString();
    EXPECT_TRUE(MessagesShown()[1].startsWith(QStringLiteral("2行目でエラーが発生しました。")))
        << ShownText().toStdString();
    EXPECT_TRUE(MessagesShown()[1].contains(QStringLiteral("no_such_table")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM runs_t WHERE id = 10")), QStringLiteral("1"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM runs_t WHERE id = 12")), QStringLiteral("0"));
    ExpectNothingLeftOn();
}

// ---------------------------------------------------------------- a run during a run

enum class TRun { Select, Command, Script, Lines };

// Gives the button for a kind of run. For a command or a script the same button also cancels the
// run in progress, so the test uses this both to start and to end one.
TAction* RunAction(TFrameSql& f, TRun r) {
    switch (r) {
    case TRun::Select:
        return f.ActSelectExecute;
    case TRun::Command:
        return f.ActSQLExecute;
    case TRun::Script:
        return f.ActScriptExecute;
    case TRun::Lines:
        return f.ActLineExecute;
    }
    return nullptr;
}

// The insert leaves a trace if it is wrongly run: the count of id 99 would be 1 instead of 0. The
// select would replace the five-row result with a single row.
QString SecondText(TRun r) {
    return r == TRun::Select ? QStringLiteral("SELECT id FROM runs_t WHERE id = 1")
                             : QStringLiteral("INSERT INTO runs_t VALUES (99, 'x', 0)");
}

// An asynchronous first run leaves the test free to click again once Click has returned. A
// synchronous one holds the test inside the click until it ends, so there the second click is made
// from the dialog hook.
TEST_P(UserPathRuns, ASecondRunDuringARunIsRefusedAndChangesNothing) {
    struct TCase {
        const char* Name;
        TRun First, Second;
    };
    // The command and script buttons cancel their own kind of run: that is no second run.
    const TCase asyncCases[] = {
        {"command during a select", TRun::Select, TRun::Command},
        {"script during a select", TRun::Select, TRun::Script},
        {"select during a select", TRun::Select, TRun::Select},
        {"line run during a select", TRun::Select, TRun::Lines},
        {"select during a command", TRun::Command, TRun::Select},
        {"script during a command", TRun::Command, TRun::Script},
        {"line run during a command", TRun::Command, TRun::Lines},
        {"select during a script", TRun::Script, TRun::Select},
        {"command during a script", TRun::Script, TRun::Command},
        {"line run during a script", TRun::Script, TRun::Lines},
    };
    // A synchronous script stops at a failing statement to ask; a run asked for while that
    // question is up is refused.
    const TCase syncCases[] = {
        {"select during a script", TRun::Script, TRun::Select},
        {"command during a script", TRun::Script, TRun::Command},
        {"line run during a script", TRun::Script, TRun::Lines},
    };
    // Indexed by the value of TRun, so the order must follow the enum. Lines has no entry, and no
    // case may use it as the first run.
    const QString names[] = {QStringLiteral("セレクト"), QStringLiteral("コマンド"),
                             QStringLiteral("スクリプト")};
    std::vector<TCase> cases;
    if (GetParam().Async)
        cases.assign(std::begin(asyncCases), std::end(asyncCases));
    else
        cases.assign(std::begin(syncCases), std::end(syncCases));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts the case with no messages and no leftover answers; the checks below count from
        // zero, and the asynchronous branch queues more answers than a cancel may use.
        ScriptedDialogs().Clear();
        OpenSelect(QStringLiteral("SELECT id, name, qty FROM runs_t ORDER BY id"));
        ASSERT_TRUE(Result().Active());
        ASSERT_EQ(Result().RecordCount(), 5);
        if (GetParam().Async) {
            // The script text gets a closing semicolon; the select and the command are typed
            // without one.
            Type(*FPage, c.First == TRun::Select   ? SlowSelect()
                         : c.First == TRun::Script ? SlowStatement() + QStringLiteral(";\n")
                                                   : SlowStatement());
            Click(c.First == TRun::Select ? Frame().ActSelectExecute10 : RunAction(Frame(), c.First));
            // The first run must still be going here, or the second would rightly be accepted and
            // the case would prove nothing.
            ASSERT_TRUE(FPage->DsMod()->AsyncExecuting());
            // Taken before the second text is typed, so the later comparison shows that the
            // refused run did not replace the running statement, although the editor keeps the new
            // text.
            const QString sqlBefore = FPage->DsMod()->SQL();
            Type(*FPage, SecondText(c.Second));
            ScriptedDialogs().ExpectMessage(mrOk);
            Click(RunAction(Frame(), c.Second));
            ASSERT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
            // The refusal names the run in progress, not the one asked for: with a command first,
            // index 1 gives "コマンドを実行中です。".
            EXPECT_TRUE(MessagesShown()[0].startsWith(names[int(c.First)] + QStringLiteral("を実行中です。")))
                << ShownText().toStdString();
            EXPECT_TRUE(FPage->DsMod()->AsyncExecuting());
            EXPECT_EQ(FPage->DsMod()->SQL(), sqlBefore);
            EXPECT_EQ(Frame().Editor1->Text(), SecondText(c.Second));
            if (c.First != TRun::Select) {
                // A command or a script beside the result keeps it.
                ASSERT_TRUE(Result().Active());
                EXPECT_EQ(Result().RecordCount(), 5);
            }
            // The first run ends by its cancel; whatever it says then is answered.
            for (int i = 0; i < 4; ++i)
                ScriptedDialogs().ExpectMessage(mrOk);
            // A select is ended with ActBreak; a command or script is ended by clicking its own
            // button a second time.
            Click(c.First == TRun::Select ? Frame().ActBreak : RunAction(Frame(), c.First));
            WaitIdle(FPage);
        } else {
            // The first statement fails on the duplicate id 1 and brings up the question; the
            // second shows afterwards whether the script went on.
            Type(*FPage, QStringLiteral("INSERT INTO runs_t VALUES (1, 'dup', 0);\n"
                                        "UPDATE runs_t SET qty = 7 WHERE id = 2;\n"));
            // Lives to the end of this branch, so the next case starts with the scripted double in
            // place again.
            THookedDialogs hooked;
            hooked.When = QStringLiteral("以下のステートメントでエラーが発生しました。");
            hooked.Hook = [&] {
                Type(*FPage, SecondText(c.Second));
                Click(RunAction(Frame(), c.Second));
            };
            // The refusal comes while the error question is up; No then goes on with the rest.
            ScriptedDialogs().ExpectMessage(mrOk);
            ScriptedDialogs().ExpectMessage(mrNo);
            ClickAndWait(Frame().ActScriptExecute);
            EXPECT_TRUE(Shown(QStringLiteral("スクリプトを実行中です。"))) << ShownText().toStdString();
            // The 7 shows that the refused run did not stop the script: its second statement still
            // ran after the answer No.
            EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM runs_t WHERE id = 2")), QStringLiteral("7"));
            ASSERT_TRUE(Result().Active());
            EXPECT_EQ(Result().RecordCount(), 5);
            // Back to 20, so that in the next case a 7 can only come from that case's own script.
            Sql(QStringLiteral("UPDATE runs_t SET qty = 20 WHERE id = 2"));
        }
        EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM runs_t WHERE id = 99")), QStringLiteral("0"));
        ExpectNothingLeftOn();
        // A slow_t left behind would make the next CREATE TABLE fail at once instead of running
        // until its cancel.
        Sql(QStringLiteral("DROP TABLE IF EXISTS slow_t"));
    }
    ScriptedDialogs().Clear();
}

// ---------------------------------------------------------------- parameters

TEST_P(UserPathRuns, AStatementWithParametersStopsForItsValuesBeforeAnythingRuns) {
    struct TCase {
        const char* Name;
        TRun Run;
        const char* Sql;
        bool Refused; // the line-by-line run takes no values: it is refused with a message
    };
    // The IS NULL parts make a run with unset parameters visible: the condition would hold for all
    // five rows and the sum would fall to 0. In the line run the first line has no parameter; if
    // it ran before the refusal, row 1 would go from 10 to 1 and the sum from 150 to 141.
    const TCase cases[] = {
        {"select", TRun::Select, "SELECT id FROM runs_t WHERE id = :p", false},
        {"command", TRun::Command, "UPDATE runs_t SET qty = 0 WHERE id = :q OR :q IS NULL", false},
        {"line run", TRun::Lines,
         "UPDATE runs_t SET qty = 1 WHERE id = 1\nUPDATE runs_t SET qty = 0 WHERE id = :p OR :p IS NULL",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        Type(*FPage, QString::fromUtf8(c.Sql));
        if (c.Run == TRun::Lines)
            ScriptedDialogs().ExpectMessage(mrYes); // "本当に実行していい？"
        if (c.Refused)
            ScriptedDialogs().ExpectMessage(mrOk);
        ClickAndWait(RunAction(Frame(), c.Run));
        // Checked both ways: the line run must show this refusal, and the select and the command
        // must not.
        EXPECT_EQ(Shown(QStringLiteral("パラメータを含むSQLは実行できません。")), c.Refused)
            << ShownText().toStdString();
        EXPECT_FALSE(Shown(QStringLiteral("5件処理されました。")));
        // No answer is left over, so the line run showed both its confirmation and its refusal.
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT sum(qty) FROM runs_t")), QStringLiteral("150"));
        // The page may have no dataset at all at this point, which is as good as an inactive one.
        if (c.Run == TRun::Select && Ds(*FPage)) {
            EXPECT_FALSE(Result().Active());
        }
        ExpectNothingLeftOn();
    }
    ScriptedDialogs().Clear();
}

// ---------------------------------------------------------------- pending edits

struct TAnswerCase {
    const char* Name;
    int Answer;
    // Applied and Went differ only for "discard": the edit is lost, yet the action goes ahead.
    bool Applied; // the edit reached the database
    bool Went;    // the command, the open or the close went ahead
};

const TAnswerCase AnswerCases[] = {
    {"apply", mrYes, true, true},
    {"discard", mrNo, false, true},
    {"cancel", mrCancel, false, false},
};

// The edit changes the name of row 1 and the command the quantity of row 5, so each can be read
// alone. Apply ends with 編集 and 51, discard with 東京 and 51, cancel with 東京 and 50.
TEST_P(UserPathRuns, ACommandBesideAResultWithPendingEditsAsksFirst) {
    // A native (unlimited) result and a result file loaded into the page: a command closes both.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("runs.xml"));
    for (const bool loaded : {false, true}) {
        for (const TAnswerCase& c : AnswerCases) {
            // A loaded file's rows belong to no table: there is nothing to apply its edits to.
            if (loaded && c.Applied)
                continue;
            SCOPED_TRACE(std::string(loaded ? "loaded file, " : "native result, ") + c.Name);
            // Undoes the previous case directly in the database: an applied edit leaves 編集 in row
            // 1, and a command that ran leaves 51 in row 5.
            Sql(QStringLiteral("UPDATE runs_t SET name = '東京' WHERE id = 1"));
            Sql(QStringLiteral("UPDATE runs_t SET qty = 50 WHERE id = 5"));
            // After a cancelled case the result is still open with its edit; unless that is
            // dropped, the next open would bring up the question too early.
            if (Ds(*FPage) && Result().Active())
                FPage->DsMod()->CancelUpdates();
            ScriptedDialogs().Clear();
            // A native fetch cannot be cancelled: the asynchronous path says so first.
            if (GetParam().Async)
                ScriptedDialogs().ExpectMessage(mrOk);
            OpenSelect(QStringLiteral("SELECT id, name, qty FROM runs_t ORDER BY id"),
                       TCurrentMaxRecordCount::cmrNative);
            ASSERT_TRUE(Result().Active());
            if (loaded) {
                // The result is written out and read back into the same page, so the loaded case
                // works with the same five rows as the native one.
                FPage->DsMod()->SaveToFile(file);
                FPage->LoadFromFile(file);
                WaitIdle(FPage);
                ASSERT_TRUE(Result().Active());
                ASSERT_EQ(Result().RecordCount(), 5);
            }
            EditFirstName(QStringLiteral("編集"));
            Type(*FPage, QStringLiteral("UPDATE runs_t SET qty = qty + 1 WHERE id = 5"));
            // Drops the messages shown while opening, so that index 0 below is the question about
            // the edit.
            ScriptedDialogs().Clear();
            ScriptedDialogs().ExpectMessage(c.Answer);
            if (c.Went)
                ScriptedDialogs().ExpectMessage(mrOk); // "1件処理されました。"
            ClickAndWait(Frame().ActSQLExecute);
            ASSERT_GE(MessagesShown().size(), 1);
            EXPECT_TRUE(MessagesShown()[0].startsWith(QStringLiteral("未反映の変更があります。")))
                << ShownText().toStdString();
            EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM runs_t WHERE id = 1")),
                      c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
            EXPECT_EQ(Scalar(QStringLiteral("SELECT qty FROM runs_t WHERE id = 5")),
                      c.Went ? QStringLiteral("51") : QStringLiteral("50"));
            if (!c.Went) {
                ASSERT_TRUE(Result().Active());
                EXPECT_TRUE(FPage->DsMod()->HasPendingChanges());
            }
            // Where the command went ahead, this also proves that its own message came after the
            // question.
            EXPECT_EQ(ScriptedDialogs().Pending(), 0);
            ExpectNothingLeftOn();
        }
    }
    ScriptedDialogs().Clear();
}

// The two selects differ in size, so the row count tells which result is on the page: 5 rows for
// the old one, 2 for the new one with id <= 2.
TEST_P(UserPathRuns, ANewOpenFromTheEditorOverPendingEditsAsksFirst) {
    for (const TAnswerCase& c : AnswerCases) {
        SCOPED_TRACE(c.Name);
        Sql(QStringLiteral("UPDATE runs_t SET name = '東京' WHERE id = 1"));
        if (Ds(*FPage) && Result().Active())
            FPage->DsMod()->CancelUpdates();
        ScriptedDialogs().Clear();
        ASSERT_TRUE(Select(*FPage, QStringLiteral("SELECT id, name, qty FROM runs_t ORDER BY id")));
        ASSERT_TRUE(Result().Active());
        EditFirstName(QStringLiteral("編集"));
        Type(*FPage, QStringLiteral("SELECT id, name FROM runs_t WHERE id <= 2 ORDER BY id"));
        ScriptedDialogs().ExpectMessage(c.Answer);
        ClickAndWait(Frame().ActSelectExecute);
        ASSERT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
        EXPECT_TRUE(MessagesShown()[0].startsWith(QStringLiteral("未反映の変更があります。")));
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM runs_t WHERE id = 1")),
                  c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
        ASSERT_TRUE(Result().Active());
        EXPECT_EQ(Result().RecordCount(), c.Went ? 2 : 5);
        // Only the cancelled open keeps the edit; applying and discarding both leave the page with
        // nothing pending.
        EXPECT_EQ(FPage->DsMod()->HasPendingChanges(), !c.Went);
        ExpectNothingLeftOn();
    }
    ScriptedDialogs().Clear();
}

TEST_P(UserPathRuns, ClosingAPageWithPendingEditsAsksFirst) {
    for (const TAnswerCase& c : AnswerCases) {
        SCOPED_TRACE(c.Name);
        Sql(QStringLiteral("UPDATE runs_t SET name = '東京' WHERE id = 1"));
        ScriptedDialogs().Clear();
        // Each case needs a page of its own, since two of the three answers close it.
        TFormDataSet* page = NewSqlPage(*FWindow);
        ASSERT_TRUE(page);
        FPage = page;
        ASSERT_TRUE(Select(*FPage, QStringLiteral("SELECT id, name, qty FROM runs_t ORDER BY id")));
        EditFirstName(QStringLiteral("編集"));
        // Counted after the case's page was added, so a close that goes ahead gives one less.
        const size_t pages = FWindow->FormDataSetList().size();
        ScriptedDialogs().ExpectMessage(c.Answer);
        // ClickAndWait is not used because it would wait on FPage, which this action may have just
        // closed.
        FWindow->ActDeletePage->Update();
        FWindow->ActDeletePage->Action()->trigger();
        Settle();
        ASSERT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
        EXPECT_TRUE(MessagesShown()[0].startsWith(QStringLiteral("未反映の変更があります。")));
        EXPECT_EQ(FWindow->FormDataSetList().size(), c.Went ? pages - 1 : pages);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM runs_t WHERE id = 1")),
                  c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
        // Only here may FPage still be used: after the other answers its page is gone.
        if (!c.Went) {
            // The page stays with its edits; they go quietly before the next case.
            EXPECT_TRUE(FPage->DsMod()->HasPendingChanges());
            FPage->DsMod()->CancelUpdates();
        }
    }
    ScriptedDialogs().Clear();
}

TEST_P(UserPathRuns, ClosingTheWindowWithPendingEditsAsksFirstAndCancelKeepsIt) {
    ASSERT_TRUE(Select(*FPage, QStringLiteral("SELECT id, name, qty FROM runs_t ORDER BY id")));
    EditFirstName(QStringLiteral("編集"));
    ScriptedDialogs().ExpectMessage(mrCancel);
    // QWidget::close returns false when the window refuses to close, which is what the answer
    // Cancel must lead to.
    EXPECT_FALSE(FWindow->close());
    Settle();
    ASSERT_EQ(MessagesShown().size(), 1) << ShownText().toStdString();
    EXPECT_TRUE(MessagesShown()[0].startsWith(QStringLiteral("未反映の変更があります。")));
    EXPECT_TRUE(FWindow->Connected());
    ASSERT_TRUE(Result().Active());
    EXPECT_TRUE(FPage->DsMod()->HasPendingChanges());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT name FROM runs_t WHERE id = 1")), QStringLiteral("東京"));
    // The one scripted answer is used up, so the edit is dropped to leave nothing to ask about
    // when the window goes away.
    FPage->DsMod()->CancelUpdates();
}

// Runs each test once for every entry of UserCases(), with SetUp building the table and the page
// anew each time; the tests branch on the entry's Async value and on IsPostgres().
INSTANTIATE_TEST_SUITE_P(All, UserPathRuns, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
