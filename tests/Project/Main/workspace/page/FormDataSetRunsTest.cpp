// Runs of the result page as the editor frame starts them, over real databases, asynchronous and
// synchronous: "一括実行" of several lines, a run asked for while another runs, statements with
// parameters, and results with pending edits that a command or a new open would close.
#include "ResultPageFixture.h"

#include "Platform/Core/DialogService.h"
#include "Platform/Ui/ActionList.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace page_test;

// The scripted double, with a hook that runs when a message whose text holds a given piece is
// shown (a user acting while that dialog is up).
class THookedDialogs final : public IDialogService {
public:
    // The piece of message text that sets off Hook. Both are set by the test before the run
    // starts.
    QString When;
    std::function<void()> Hook;
    // Installs itself as the program's dialog service, and the destructor puts the scripted one
    // back, so the object's scope is exactly the time during which the hook can fire.
    THookedDialogs() { SetDialogService(this); }
    ~THookedDialogs() override { SetDialogService(&ScriptedDialogs()); }
    TModalResult MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx,
                            const QString& caption, QObject* parent) override {
        if (Hook && message.contains(When)) {
            // The hook is moved out and cleared before it is called, so it runs once at most: a
            // message shown by the hook itself comes through here again and must not start it a
            // second time.
            auto hook = std::move(Hook);
            Hook = nullptr;
            hook();
        }
        // The message is passed on only after the hook has finished. Dialogs raised within the
        // hook therefore take their scripted answers first, and the outer message takes the next
        // one.
        return ScriptedDialogs().MessageDlg(message, type, buttons, helpCtx, caption, parent);
    }
    int MessageBox(const QString& text, const QString& caption, unsigned flags) override {
        return ScriptedDialogs().MessageBox(text, caption, flags);
    }
    bool InputQuery(const QString& caption, const QStringList& prompts, QStringList& values,
                    const TInputCloseQueryFunc& closeQuery) override {
        return ScriptedDialogs().InputQuery(caption, prompts, values, closeQuery);
    }
};

// Helpers for driving the page through its editor frame. The tests run for every database
// provider, and most of them loop over asynchronous and synchronous execution on the same page, so
// each pass has to restore the rows it changed.
class PageRuns : public ResultPage {
protected:
    TFrameSql& Frame() { return *FPage->FrSql; }
    void SetEditor(const QString& text) { Frame().Editor1->SetText(text); }
    // As the user clicks it: the action's own handler, errors to the application handler.
    void Click(TAction* a) {
        // Refreshes the enabled state first, since the text or the run state may have changed
        // since the last update. A failed assertion leaves only this helper, not the calling test.
        a->Update();
        ASSERT_TRUE(a->Enabled()) << a->Caption().toStdString();
        a->Action()->trigger();
    }
    void UseSync() {
        // The mode is held in two places, for the connection's node and for the page's own module.
        // Both are switched, so that commands and selects agree.
        TUnidacConnectionMod::SetAsyncExec(FNode, false);
        FPage->DsMod()->SetAsyncMode(false);
    }
    void UseMode(bool async) {
        if (async)
            UseAsync();
        else
            UseSync();
    }
    // The texts of the dialogs shown since the last Clear.
    QStringList Shown() const {
        QStringList texts;
        for (const TShownDialog& d : ScriptedDialogs().Shown())
            texts << d.Text;
        return texts;
    }
    bool ShownStartsWith(const QString& head) const {
        for (const QString& t : Shown())
            if (t.startsWith(head))
                return true;
        return false;
    }
    // Edits a case kept are dropped quietly before the next case opens anew.
    void DropKeptEdits() {
        // The data set does not exist before the first open, so that is tested before Ds() is
        // used.
        if (FPage->DsMod()->DataSet() && Ds().Active())
            FPage->DsMod()->CancelUpdates();
    }
    // The state every run must leave behind, whether it succeeded, failed, was refused or was
    // cancelled: no wait cursor, the data set's controls enabled again and the run commands
    // available.
    void ExpectNothingLeftOn() {
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a wait cursor stayed on";
        if (FPage->DsMod()->DataSet())
            EXPECT_FALSE(Ds().ControlsDisabled());
        // The run commands are disabled or enabled only on an update, so one is forced before they
        // are read.
        Frame().ActionList1->UpdateActions();
        EXPECT_TRUE(Frame().ActSQLExecute->Enabled());
        EXPECT_TRUE(Frame().ActLineExecute->Enabled());
    }
};

// ---------------------------------------------------------------- 一括実行

TEST_P(PageRuns, ALineRunRunsEveryLineInOrder) {
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        // Removes the row that the former pass inserted, otherwise the insert with id 10 would hit
        // the primary key.
        Sql("DELETE FROM page_t WHERE id >= 10");
        UseMode(async);
        // Each line is a statement of its own without a semicolon, and the empty line is passed
        // over. The name becomes "abc" only when the three statements run in this order: insert
        // "a", append "b", append "c".
        SetEditor("INSERT INTO page_t (id, name, qty) VALUES (10, 'a', 1)\n"
                  "UPDATE page_t SET name = name || 'b' WHERE id = 10\n"
                  "\n"
                  "UPDATE page_t SET name = name || 'c' WHERE id = 10\n");
        ScriptedDialogs().Clear();
        // The confirmation before a line run. It is the only dialog expected: success is not
        // reported by a message of its own.
        ScriptedDialogs().ExpectMessage(mrYes);
        Click(Frame().ActLineExecute);
        // Waits until the asynchronous run has ended; the database is read only after that.
        Settle();
        EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 10"), QStringLiteral("abc"));
        EXPECT_EQ(Shown().size(), 1) << Shown().join(u'|').toStdString();
        ExpectNothingLeftOn();
    }
}

TEST_P(PageRuns, ALineRunStopsAtTheFirstFailingLineAndNamesIt) {
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        Sql("DELETE FROM page_t WHERE id >= 10");
        UseMode(async);
        // The middle line fails because the table does not exist. The lines around it insert
        // different ids, so the table shows which of them ran.
        SetEditor("INSERT INTO page_t (id, name, qty) VALUES (10, 'a', 1)\n"
                  "INSERT INTO no_such_table VALUES (11)\n"
                  "INSERT INTO page_t (id, name, qty) VALUES (12, 'c', 3)\n");
        ScriptedDialogs().Clear();
        // Two answers in the order of the dialogs: yes to the confirmation, then OK to the error
        // message.
        ScriptedDialogs().ExpectMessage(mrYes);
        ScriptedDialogs().ExpectMessage(mrOk);
        Click(Frame().ActLineExecute);
        Settle();
        ASSERT_EQ(Shown().size(), 2);
        // Lines are counted from 1 in the message, and the text of the database error follows,
        // which names the missing table.
        EXPECT_TRUE(Shown()[1].startsWith(QStringLiteral("2行目でエラーが発生しました。")))
            << Shown()[1].toStdString();
        EXPECT_TRUE(Shown()[1].contains(QStringLiteral("no_such_table")));
        // The line before the failure keeps its effect: it is not rolled back, while the line
        // after it is never started.
        EXPECT_EQ(Scalar("SELECT count(*) FROM page_t WHERE id = 10"), QStringLiteral("1"));
        EXPECT_EQ(Scalar("SELECT count(*) FROM page_t WHERE id = 12"), QStringLiteral("0"));
        ExpectNothingLeftOn();
    }
}

// ---------------------------------------------------------------- a run during a run

QString SlowStatement(const TUnidacTestCase& c) {
    // A command that will not end within the test. For SQLite it is a recursion without a limit,
    // wrapped in CREATE TABLE so that it runs as a command and not as a select. For PostgreSQL it
    // is a sleep of 600 seconds. Either way the test has to cancel it.
    return std::string(c.Name) == "SQLite"
               ? QStringLiteral(
                     "CREATE TABLE slow_t AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                     "FROM c) SELECT max(x) AS m FROM c")
               : QStringLiteral("SELECT pg_sleep(600)");
}

// The order matters: the value of the running kind is used as an index into the list of words
// expected in the refusal message.
enum class TRun { Select, Command, Script, Lines };

struct TRunCase {
    const char* Name;
    TRun First;
    TRun Second;
};

// Starts a slow run, asks for a second one through the editor, and expects a single refusal that
// names the kind of the running one. Then the first is cancelled, and the database must show no
// trace of the second.
TEST_P(PageRuns, ASecondRunDuringAnAsynchronousRunIsRefusedAndChangesNothing) {
    const TRunCase cases[] = {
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
    // Indexed by TRun, so these must stay in the order Select, Command, Script. There is no word
    // for Lines, which no case uses as the first run.
    const char* running[] = {"セレクト", "コマンド", "スクリプト"};
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        UseAsync();
        // A finished result of five rows is put on the page first, so that there is something the
        // refused run could destroy.
        Open("SELECT id, name, qty FROM page_t ORDER BY id");
        ASSERT_TRUE(Ds().Active());
        switch (c.First) {
        case TRun::Select:
            SetEditor(SlowSelect(GetParam()));
            Click(Frame().ActSelectExecute10);
            // Makes sure the first run is really under way. Without this a run that ended early
            // would let the second one start, and the failure would point to the wrong place.
            ASSERT_TRUE(FPage->AsyncSelectExecuting());
            break;
        case TRun::Command:
            SetEditor(SlowStatement(GetParam()));
            Click(Frame().ActSQLExecute);
            ASSERT_TRUE(FPage->AsyncCommandExecuting());
            break;
        case TRun::Script:
            SetEditor(SlowStatement(GetParam()) + ";\n");
            Click(Frame().ActScriptExecute);
            ASSERT_TRUE(FPage->AsyncScriptExecuting());
            break;
        case TRun::Lines:
            break;
        }
        // Taken after the first run has started, because that run may itself set the SQL. The
        // refused run must not change it from here on.
        const QString sqlBefore = FPage->DsMod()->SQL();
        const QString second = c.Second == TRun::Select
                                   ? QStringLiteral("SELECT id FROM page_t WHERE id = 1")
                                   : QStringLiteral("INSERT INTO page_t VALUES (99, 'x', 0)");
        SetEditor(second);
        ScriptedDialogs().ExpectMessage(mrOk);
        switch (c.Second) {
        case TRun::Select:
            Click(Frame().ActSelectExecute);
            break;
        case TRun::Command:
            Click(Frame().ActSQLExecute);
            break;
        case TRun::Script:
            Click(Frame().ActScriptExecute);
            break;
        case TRun::Lines:
            // The refusal must come before the usual confirmation of a line run: only one answer
            // is queued, and exactly one dialog is expected.
            Click(Frame().ActLineExecute);
            break;
        }
        ASSERT_EQ(Shown().size(), 1) << Shown().join(u'|').toStdString();
        EXPECT_TRUE(Shown()[0].startsWith(QString::fromUtf8(running[int(c.First)]) +
                                          QStringLiteral("を実行中です。")))
            << Shown()[0].toStdString();
        // Nothing of the page changed: the shown result (a command or script keeps it), the SQL.
        EXPECT_EQ(FPage->DsMod()->SQL(), sqlBefore);
        // A running select has already taken the place of the old result, so the five rows can be
        // checked only beside a command or a script.
        if (c.First != TRun::Select) {
            ASSERT_TRUE(Ds().Active());
            EXPECT_EQ(Ds().RecordCount(), 5);
        }
        EXPECT_EQ(Frame().Editor1->Text(), second);
        // The first run ends by its cancel; whatever it says is answered.
        for (int i = 0; i < 4; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        // The run would not end by itself in reasonable time, so it is cancelled, and Settle then
        // waits for its end before the next case starts.
        FPage->DsMod()->BreakAsyncExec(true);
        Settle();
        EXPECT_EQ(Scalar("SELECT count(*) FROM page_t WHERE id = 99"), QStringLiteral("0"));
        ExpectNothingLeftOn();
        // The slow SQLite statement creates this table if it gets that far, and the next case
        // would then fail on the existing name.
        Sql("DROP TABLE IF EXISTS slow_t");
    }
    // Up to four answers were queued for the cancelled run and not all need to be used. The rest
    // must not answer dialogs of a later test.
    ScriptedDialogs().Clear();
}

TEST_P(PageRuns, ASecondRunDuringASynchronousRunIsRefused) {
    // A synchronous script stops at a failing statement to ask; a run asked for while that
    // question is up is refused, and the script goes on as the answer says.
    const TRun seconds[] = {TRun::Select, TRun::Command, TRun::Lines};
    for (const TRun second : seconds) {
        SCOPED_TRACE(int(second));
        ScriptedDialogs().Clear();
        UseSync();
        Open("SELECT id, name, qty FROM page_t ORDER BY id");
        // The first statement fails because id 1 exists already. The second sets a value that
        // shows whether the script went on after the question.
        SetEditor("INSERT INTO page_t VALUES (1, 'dup', 0);\nUPDATE page_t SET qty = 7 WHERE id = 2;\n");
        // Created anew for each kind of second run, and taken out of service again at the end of
        // the pass.
        THookedDialogs hooked;
        hooked.When = QStringLiteral("以下のステートメントでエラーが発生しました。");
        // Runs in the middle of the script, while its error question is up. It captures by
        // reference, which is sound because it is called only within the Click below, while these
        // variables are alive.
        hooked.Hook = [&] {
            const QString text = second == TRun::Select
                                     ? QStringLiteral("SELECT id FROM page_t WHERE id = 1")
                                     : QStringLiteral("INSERT INTO page_t VALUES (99, 'x', 0)");
            if (second == TRun::Select)
                FPage->OpenDataSet(text, TSelectMode::smSQL, true, -1, TCurrentMaxRecordCount::cmr10);
            else if (second == TRun::Command) {
                // A refused Execute shows its message and then raises EAbort. It is caught here
                // because the hook runs inside the script's own dialog call, and the exception
                // would otherwise end the script.
                try {
                    FPage->Execute(text);
                } catch (const EAbort&) {
                }
            } else {
                Frame().Editor1->SetText(text);
                Frame().LineExecute();
            }
        };
        // The refusal comes while the error question is up; then No goes on with the next statement.
        ScriptedDialogs().ExpectMessage(mrOk);
        // The second answer belongs to the script's error question, although that question came up
        // first: it is passed on only after the hook, and its refusal message, are done.
        ScriptedDialogs().ExpectMessage(mrNo);
        Click(Frame().ActScriptExecute);
        Settle();
        EXPECT_TRUE(ShownStartsWith(QStringLiteral("スクリプトを実行中です。")))
            << Shown().join(u'|').toStdString();
        EXPECT_EQ(Scalar("SELECT qty FROM page_t WHERE id = 2"), QStringLiteral("7"));
        EXPECT_EQ(Scalar("SELECT count(*) FROM page_t WHERE id = 99"), QStringLiteral("0"));
        ASSERT_TRUE(Ds().Active());
        // The result opened before the script is still there with its five rows, so the refused
        // select did not replace it.
        EXPECT_EQ(Ds().RecordCount(), 5);
        ExpectNothingLeftOn();
        // Gives the row back its first value, as the other passes and tests count on it.
        Sql("UPDATE page_t SET qty = 20 WHERE id = 2");
    }
}

// ---------------------------------------------------------------- parameters

TEST_P(PageRuns, AStatementWithParametersIsRefusedBeforeAnythingRuns) {
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        UseMode(async);
        struct TParamCase {
            const char* Name;
            TAction* Action;
            const char* Sql;
            bool Confirm; // "一括実行" asks first
        };
        // If a parameter were sent as null, ":p IS NULL" would be true for every row, and all five
        // would be changed. In the line run the first line has no parameter, yet it must not run
        // either: setting qty to 1 for id 1 would turn the sum of 150 into 141.
        const TParamCase cases[] = {
            {"select", Frame().ActSelectExecute10, "SELECT id FROM page_t WHERE id = :p", false},
            {"command", Frame().ActSQLExecute, "UPDATE page_t SET qty = 0 WHERE id = :p OR :p IS NULL",
             false},
            {"line run", Frame().ActLineExecute,
             "UPDATE page_t SET qty = 1 WHERE id = 1\nUPDATE page_t SET qty = 0 WHERE id = :p OR :p IS NULL",
             true},
        };
        for (const TParamCase& c : cases) {
            SCOPED_TRACE(c.Name);
            ScriptedDialogs().Clear();
            SetEditor(QString::fromUtf8(c.Sql));
            // A line run asks for its confirmation before the parameters are refused, so it needs
            // one more answer than the other two.
            if (c.Confirm)
                ScriptedDialogs().ExpectMessage(mrYes);
            ScriptedDialogs().ExpectMessage(mrOk);
            Click(c.Action);
            Settle();
            ASSERT_TRUE(ShownStartsWith(QStringLiteral("パラメータを含むSQLは実行できません。")))
                << Shown().join(u'|').toStdString();
            EXPECT_FALSE(ShownStartsWith(QStringLiteral("5件処理されました。")));
            // Every queued answer was used, so both the confirmation and the refusal really
            // appeared.
            EXPECT_EQ(ScriptedDialogs().Pending(), 0);
            EXPECT_EQ(Scalar("SELECT sum(qty) FROM page_t"), QStringLiteral("150"));
            // A refused select leaves no open result, while a command or a line run says nothing
            // about the result beside it. The data set may not exist at all.
            if (FPage->DsMod()->DataSet() && std::string(c.Name) == "select")
                EXPECT_FALSE(Ds().Active());
            ExpectNothingLeftOn();
        }
    }
    ScriptedDialogs().Clear();
}

// ---------------------------------------------------------------- pending edits

struct TPendingCase {
    const char* Name;
    // The button pressed when asked about the unsaved changes.
    int Answer;
    bool Applied; // the edit reached the database
    bool Ran;     // the command or the new open went ahead
};

// Yes writes the edit and goes on, No throws it away and goes on, and Cancel stops the action and
// leaves the edit pending on the page.
const TPendingCase PendingCases[] = {
    {"apply", mrYes, true, true},
    {"discard", mrNo, false, true},
    {"cancel", mrCancel, false, false},
};

// The command works on id 5 and the pending edit on id 1, so the two effects can be told apart in
// the database: whether the edit was written, and whether the command ran.
TEST_P(PageRuns, ACommandBesideANativeResultWithPendingEditsAsksFirst) {
    for (const bool async : {true, false}) {
        for (const TPendingCase& c : PendingCases) {
            SCOPED_TRACE(std::string(async ? "asynchronous, " : "synchronous, ") + c.Name);
            // Puts back what the former case may have written, since an applied edit and an
            // executed command both stay in the table.
            Sql("UPDATE page_t SET name = '東京', qty = 10 WHERE id = 1");
            Sql("UPDATE page_t SET qty = 50 WHERE id = 5");
            // The cancelled case leaves its edit on the page. It is dropped here, because the open
            // below would otherwise ask about it and use up an answer.
            DropKeptEdits();
            ScriptedDialogs().Clear();
            UseMode(async);
            // A native fetch cannot be cancelled: the asynchronous path says so first.
            if (async)
                ScriptedDialogs().ExpectMessage(mrOk);
            Open("SELECT id, name, qty FROM page_t ORDER BY id", TCurrentMaxRecordCount::cmrNative);
            ASSERT_TRUE(Ds().Active());
            Ds().First();
            Ds().Edit();
            Ds().FieldByName("name")->SetAsString("編集");
            // Post ends the edit in the data set only. The change is pending until it is applied,
            // and the database still has the old name.
            Ds().Post();
            SetEditor("UPDATE page_t SET qty = qty + 1 WHERE id = 5");
            // Forgets the notice about the native fetch, so that the first dialog counted below is
            // the question about the pending edits.
            ScriptedDialogs().Clear();
            ScriptedDialogs().ExpectMessage(c.Answer);
            if (c.Ran)
                ScriptedDialogs().ExpectMessage(mrOk); // "1件処理されました。"
            Click(Frame().ActSQLExecute);
            Settle();
            ASSERT_GE(Shown().size(), 1);
            EXPECT_TRUE(Shown()[0].startsWith(QStringLiteral("未反映の変更があります。")))
                << Shown()[0].toStdString();
            EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 1"),
                      c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
            // 51 when the command ran once on the restored 50.
            EXPECT_EQ(Scalar("SELECT qty FROM page_t WHERE id = 5"),
                      c.Ran ? QStringLiteral("51") : QStringLiteral("50"));
            if (!c.Ran) {
                // After Cancel the result must still be open and still hold the edit, so the user
                // loses nothing.
                ASSERT_TRUE(Ds().Active());
                EXPECT_GT(Ds().ChangeCount(), 0);
            }
            EXPECT_EQ(ScriptedDialogs().Pending(), 0);
            ExpectNothingLeftOn();
        }
    }
    ScriptedDialogs().Clear();
}

TEST_P(PageRuns, ANewOpenOverPendingEditsAsksFirst) {
    for (const bool async : {true, false}) {
        for (const TPendingCase& c : PendingCases) {
            SCOPED_TRACE(std::string(async ? "asynchronous, " : "synchronous, ") + c.Name);
            Sql("UPDATE page_t SET name = '東京' WHERE id = 1");
            DropKeptEdits();
            ScriptedDialogs().Clear();
            UseMode(async);
            Open("SELECT id, name, qty FROM page_t ORDER BY id");
            ASSERT_TRUE(Ds().Active());
            Ds().First();
            Ds().Edit();
            Ds().FieldByName("name")->SetAsString("編集");
            Ds().Post();
            // Gives two rows where the first result has five, so the row count alone tells which
            // of the two is on the page.
            SetEditor("SELECT id, name FROM page_t WHERE id <= 2 ORDER BY id");
            ScriptedDialogs().ExpectMessage(c.Answer);
            Click(Frame().ActSelectExecute);
            Settle();
            // Only the question appears: a select that goes ahead reports nothing, so unlike the
            // command case no further answer is queued.
            ASSERT_EQ(Shown().size(), 1) << Shown().join(u'|').toStdString();
            EXPECT_TRUE(Shown()[0].startsWith(QStringLiteral("未反映の変更があります。")));
            EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 1"),
                      c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
            ASSERT_TRUE(Ds().Active());
            // 2 after apply or discard, 5 when the open was cancelled and the old result stayed.
            EXPECT_EQ(Ds().RecordCount(), c.Ran ? 2 : 5);
            if (!c.Ran)
                EXPECT_GT(Ds().ChangeCount(), 0);
            ExpectNothingLeftOn();
        }
    }
    ScriptedDialogs().Clear();
}

TEST_P(PageRuns, ClosingAPageWithPendingEditsAsksFirst) {
    for (const TPendingCase& c : PendingCases) {
        SCOPED_TRACE(c.Name);
        Sql("UPDATE page_t SET name = '東京' WHERE id = 1");
        DropKeptEdits();
        ScriptedDialogs().Clear();
        Open("SELECT id, name, qty FROM page_t ORDER BY id");
        Ds().First();
        Ds().Edit();
        Ds().FieldByName("name")->SetAsString("編集");
        Ds().Post();
        ScriptedDialogs().ExpectMessage(c.Answer);
        // CanCloseResult asks the question itself and returns whether closing may go on: true
        // after apply and discard, false after cancel.
        EXPECT_EQ(FPage->CanCloseResult(), c.Ran);
        EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 1"),
                  c.Applied ? QStringLiteral("編集") : QStringLiteral("東京"));
        // Edits remain exactly when closing was refused: applying and discarding both leave no
        // pending change.
        EXPECT_EQ(Ds().ChangeCount() > 0, !c.Ran);
    }
    ScriptedDialogs().Clear();
}

// Each test above runs once per provider in the list, with the provider's name in the test name.
INSTANTIATE_TEST_SUITE_P(Providers, PageRuns, ::testing::ValuesIn(UnidacTestCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
