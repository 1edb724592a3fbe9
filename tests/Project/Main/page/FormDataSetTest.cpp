// The result page over real databases: opens, status texts, the record-limit prompt, commands
// and scripts, asynchronous runs that are waited for, broken or outlived by the page, posted edits
// and refreshes. Questions are answered by the scripted dialog double.
#include "ResultPageFixture.h"

#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

using namespace page_test;

TEST_P(ResultPage, ASelectFillsTheGridAndTheStatusTexts) {
    // The fixture never shows the page, so isVisible() would be false for each child.
    // isVisibleTo(page) asks whether the panel would appear if the page did, and so tests the
    // panel's own hidden state before and after the first result.
    EXPECT_FALSE(FPage->findChild<QWidget*>(QStringLiteral("PnlLeft"))->isVisibleTo(FPage.get()));
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    ASSERT_TRUE(Ds().Active());
    EXPECT_EQ(Ds().RecordCount(), 5);
    EXPECT_TRUE(FPage->findChild<QWidget*>(QStringLiteral("PnlLeft"))->isVisibleTo(FPage.get()));
    EXPECT_FALSE(Ds().ControlsDisabled());
    EXPECT_EQ(FPage->StatusText(0), QStringLiteral("結果ページ接続"));
    EXPECT_EQ(FPage->StatusText(4), FPage->CurrentSqlTabCaption());
    EXPECT_EQ(FPage->StatusText(6), QStringLiteral("取得：5 件"));
    // Both times must read like 00:00:01.234. The labels are cut off by length before matching:
    // "取得完了:" is 5 characters, "応答:" is 3.
    const QRegularExpression span(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    ASSERT_TRUE(FPage->StatusText(7).startsWith(QStringLiteral("取得完了:")));
    EXPECT_TRUE(span.match(FPage->StatusText(7).mid(5)).hasMatch()) << FPage->StatusText(7).toStdString();
    ASSERT_TRUE(FPage->StatusText(8).startsWith(QStringLiteral("応答:")));
    EXPECT_TRUE(span.match(FPage->StatusText(8).mid(3)).hasMatch()) << FPage->StatusText(8).toStdString();
    // Five rows stay far below the fixture's limit of 1000, so neither a prompt nor a message may
    // appear.
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

TEST_P(ResultPage, AnAsynchronousSelectCountsItsRowsInTheStatus) {
    // This must come before Open, which reads the mode. Open then handles events until the worker
    // is done, so the counts can be checked straight afterwards.
    UseAsync();
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    ASSERT_TRUE(Ds().Active());
    EXPECT_EQ(Ds().RecordCount(), 5);
    EXPECT_EQ(FPage->StatusText(6), QStringLiteral("取得：5 件"));
    EXPECT_EQ(FMain.Status[6], QStringLiteral("取得：5 件")) << "the main window's copy";
}

TEST_P(ResultPage, AnEmptySqlSetsTheModeButOpensNothing) {
    // The table index 4 differs from the -1 that Open passes, so finding it afterwards shows that
    // the call took effect although its blank text opened nothing.
    FPage->OpenDataSet("   \n ", TSelectMode::smSQL, true, 4, TCurrentMaxRecordCount::cmrNon);
    Settle();
    EXPECT_EQ(FPage->CurrentDBTableIndex(), 4);
    EXPECT_FALSE(Ds().Active());
}

// One row of the prompt test. When Prompted is false, Answer goes unused and LimitAfter must equal
// Limit.
struct TLimitCase {
    const char* Name;
    int Limit;
    bool Prompted;
    QString Answer;    // what the user types (prompt cases)
    int LimitAfter;    // the module's limit after the prompt
    bool InvalidShown; // "無効な値です。" was shown
};

TEST_P(ResultPage, TheRecordLimitPromptAsksOnlyWhenRowsWereLeftOut) {
    // The table holds five rows: a limit of 3 leaves two out and must prompt, while a limit of 5
    // is the edge where nothing is missing and no question may come.
    const TLimitCase cases[] = {
        {"rows left out, larger limit", 3, true, "10", 10, false},
        {"rows left out, no integer", 3, true, "たくさん", 3, true},
        {"rows left out, same text", 3, true, "3", 3, false},
        {"exactly the rows there are", 5, false, "", 5, false},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // All cases share one page and one dialog double, so what the previous case showed is
        // dropped and the counts below belong to this case alone.
        ScriptedDialogs().Clear();
        SetLimit(c.Limit);
        if (c.Prompted)
            ScriptedDialogs().ExpectInput({c.Answer});
        // Text that is no integer brings a second dialog, the message, which needs its own
        // scripted answer before the open starts.
        if (c.InvalidShown)
            ScriptedDialogs().ExpectMessage(mrOk);
        Open("SELECT id, name FROM page_t ORDER BY id", TCurrentMaxRecordCount::cmrCurrentAll);
        // A changed limit is for the next select the user runs; the result it cut goes with the
        // old limit. Otherwise the result stays as it was fetched.
        const bool changed = c.LimitAfter != c.Limit;
        // With limit 3, the answer "10" changes the limit and leaves the data set closed. The
        // answers "3" and "たくさん" leave the limit at 3 and the three fetched rows open.
        EXPECT_EQ(Ds().Active(), !changed);
        if (!changed) {
            EXPECT_EQ(Ds().RecordCount(), std::min(c.Limit, 5));
        }
        int inputs = 0;
        bool invalid = false;
        for (const TShownDialog& d : ScriptedDialogs().Shown()) {
            if (d.Kind == TShownDialog::InputQuery) {
                ++inputs;
                EXPECT_EQ(d.Caption, QStringLiteral("最大レコード数設定"));
                // Values holds what the prompt offered, not what was typed: in the first case it
                // is "3" although the answer is "10".
                EXPECT_EQ(d.Values, QStringList{QString::number(c.Limit)});
            } else if (d.Text == QStringLiteral("無効な値です。"))
                invalid = true;
        }
        EXPECT_EQ(inputs, c.Prompted ? 1 : 0);
        EXPECT_EQ(invalid, c.InvalidShown);
        EXPECT_EQ(FPage->DsMod()->MaxRecordCount(), c.LimitAfter);
        // Nothing pending means each scripted answer was used, so an expected dialog that never
        // came fails here.
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
    }
}

TEST_P(ResultPage, FetchingTheRestKeepsTheLimitTheUserRaised) {
    // Two of five rows fit, so the first open prompts. The answer 100 is above the row count,
    // which lets the second open finish without a question; no answer is scripted for one.
    SetLimit(2);
    ScriptedDialogs().ExpectInput({"100"});
    Open("SELECT id FROM page_t ORDER BY id", TCurrentMaxRecordCount::cmrCurrentAll);
    // The select is not run again by itself.
    EXPECT_FALSE(Ds().Active());
    EXPECT_EQ(FPage->DsMod()->MaxRecordCount(), 100);
    // "すべて取得" again: the raised limit brings every row and stays.
    Open("SELECT id FROM page_t ORDER BY id", TCurrentMaxRecordCount::cmrCurrentAll);
    EXPECT_EQ(Ds().RecordCount(), 5);
    EXPECT_EQ(FPage->DsMod()->MaxRecordCount(), 100);
    // An explicit "all" goes back to the connection's limit.
    Open("SELECT id FROM page_t ORDER BY id", TCurrentMaxRecordCount::cmrAll);
    // 1000 is the MaxRecordCount the fixture wrote into the connection's settings, so cmrAll has
    // replaced the 100 the user typed.
    EXPECT_EQ(FPage->DsMod()->MaxRecordCount(), 1000);
}

TEST_P(ResultPage, ACommandAndAScriptReachTheDatabase) {
    // The result is the number of rows changed: ids 1 and 2. The qty of id 2 goes from 20 to 21,
    // read back through the fixture's connection rather than the page's data set.
    EXPECT_EQ(FPage->Execute("UPDATE page_t SET qty = qty + 1 WHERE id <= 2"), 2);
    EXPECT_EQ(Scalar("SELECT qty FROM page_t WHERE id = 2"), QStringLiteral("21"));
    ASSERT_TRUE(FPage->SupportsScript());
    // The page's script window runs the text and says it ran.
    ScriptedDialogs().ExpectMessage(mrOk);
    FPage->RunScript(
        QStringLiteral("スクリプト:SQL1"),
        "INSERT INTO page_t VALUES (6, '仙台', 60);\nUPDATE page_t SET name = '那覇' WHERE id = 6;\n"
        "SELECT count(*) FROM page_t;\n");
    Settle();
    // The UPDATE names the row that the INSERT before it made, so "那覇" shows that the statements
    // ran in order.
    EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 6"), QStringLiteral("那覇"));
    // Each of the three statements gives one result, the INSERT and the UPDATE as well as the
    // SELECT, yet the whole script shows a single message.
    EXPECT_EQ(FPage->ScriptResultCount(), 3);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("実行しました。"));
}

TEST_P(ResultPage, AFailedOpenGivesTheControlsBack) {
    // A good result is opened first, so the failing select has to replace a data set that is
    // already in use.
    Open("SELECT id FROM page_t ORDER BY id");
    ScriptedDialogs().ExpectMessage(mrOk);
    try {
        Open("SELECT no_such_column FROM page_t");
    } catch (const std::exception&) {
        // Whether the open also raises is not the point; the message and the controls are.
    }
    // When the open raises, Open is left before its own Settle, so the remaining events are
    // handled here before the state is checked.
    Settle();
    EXPECT_FALSE(Ds().ControlsDisabled());
    // The scripted answer may still be unused, since the test does not insist on the message.
    // Clearing it keeps it from answering a dialog of the next open.
    ScriptedDialogs().Clear();
    Open("SELECT id FROM page_t ORDER BY id");
    EXPECT_EQ(Ds().RecordCount(), 5);
    EXPECT_FALSE(Ds().ControlsDisabled());
}

TEST_P(ResultPage, AFailedAsynchronousOpenGivesTheControlsBack) {
    // The same checks as for the synchronous failure, but with the worker running the select and
    // no earlier result on the page.
    UseAsync();
    ScriptedDialogs().ExpectMessage(mrOk);
    try {
        Open("SELECT no_such_column FROM page_t");
    } catch (const std::exception&) {
        // Whether the open also raises is not the point; the message and the controls are.
    }
    Settle();
    EXPECT_FALSE(Ds().ControlsDisabled());
    ScriptedDialogs().Clear();
    Open("SELECT id FROM page_t ORDER BY id");
    EXPECT_EQ(Ds().RecordCount(), 5);
    EXPECT_FALSE(Ds().ControlsDisabled());
}

TEST_P(ResultPage, AnOpenDuringAnAsynchronousSelectIsRefusedAndChangesNothing) {
    UseAsync();
    // OpenDataSet is called directly because Open would wait for the select to end: the SQLite
    // recursion has no end and the PostgreSQL one sleeps for 600 seconds.
    FPage->OpenDataSet(SlowSelect(GetParam()), TSelectMode::smSQL, true, -1, TCurrentMaxRecordCount::cmrNon);
    ASSERT_TRUE(FPage->AsyncSelectExecuting());
    ScriptedDialogs().ExpectMessage(mrOk);
    FPage->OpenDataSet("SELECT id, name FROM page_t ORDER BY id", TSelectMode::smSQL, true, -1,
                       TCurrentMaxRecordCount::cmrNon);
    // No events are handled between the second call and this check, so the refusal must come from
    // within the call itself.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("セレクトを実行中です。")));
    // The module must still hold the slow select's text; a refused open that had already stored
    // its own SQL would fail here.
    EXPECT_EQ(FPage->DsMod()->SQL(), SlowSelect(GetParam()));
    EXPECT_TRUE(FPage->AsyncSelectExecuting());
    // A broken select may say so.
    for (int i = 0; i < 3; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    FPage->AsyncSelectExecuteCancel(false);
    // Breaking the select and the end of its worker are two steps. Settle waits until the module
    // no longer reports a run, and only then is the controls' state final.
    Settle();
    EXPECT_FALSE(Ds().ControlsDisabled());
    ScriptedDialogs().Clear();
}

TEST_P(ResultPage, APageClosedDuringAnAsynchronousRunBreaksItFirst) {
    UseAsync();
    FPage->OpenDataSet(SlowSelect(GetParam()), TSelectMode::smSQL, true, -1, TCurrentMaxRecordCount::cmrNon);
    ASSERT_TRUE(FPage->AsyncSelectExecuting());
    for (int i = 0; i < 3; ++i)
        ScriptedDialogs().ExpectMessage(mrOk);
    // The page is destroyed while its select is still running. From here on Settle cannot be used,
    // as it reads FPage, so the events are handled by hand below.
    FPage.reset();
    // Whatever the worker still delivers finds no page; the connection stays usable.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // The connection belongs to the fixture and outlives the page. A select still holding it would
    // keep this count from coming back.
    EXPECT_EQ(Scalar("SELECT count(*) FROM page_t"), QStringLiteral("5"));
}

TEST_P(ResultPage, AnEditIsPostedAndARefreshKeepsThePosition) {
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    ASSERT_EQ(Ds().RecordCount(), 5);
    Ds().SetRecNo(3);
    // There is no Post in this test: the record is still being edited when the apply command runs,
    // and the new name must reach the database all the same.
    Ds().Edit();
    Ds().FieldByName("name")->SetAsString(QStringLiteral("名古屋市"));
    EXPECT_TRUE(FPage->ActApplyUpdatesUpdate());
    FPage->ActApplyUpdatesExecute();
    EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 3"), QStringLiteral("名古屋市"));
    // A row other than the first and other than the edited one, so a refresh that jumped to the
    // top or back to the edit would be noticed. Checking RecNo and id together ties the position
    // to the right record.
    Ds().SetRecNo(4);
    ASSERT_TRUE(FPage->ActReSelectUpdate());
    FPage->ActReSelectExecute();
    Settle();
    ASSERT_TRUE(Ds().Active());
    EXPECT_EQ(Ds().RecNo(), 4);
    EXPECT_EQ(Ds().FieldByName("id")->AsInteger(), 4);
}

TEST_P(ResultPage, ClearingAStringCellFollowsTheBlankToNullSetting) {
    for (const bool blankToNull : {true, false}) {
        SCOPED_TRACE(blankToNull ? "blank to NULL" : "blank kept");
        FNode.SetBlankToNull(blankToNull);
        // The select is opened again after the setting has changed, so each pass works on a data
        // set opened under its own value.
        Open("SELECT id, name FROM page_t ORDER BY id");
        ASSERT_EQ(Ds().RecordCount(), 5);
        Ds().SetRecNo(1);
        Ds().Edit();
        Ds().FieldByName("name")->SetText(QString());
        EXPECT_EQ(Ds().FieldByName("name")->IsNull(), blankToNull);
        // Cancel drops the cleared name, so nothing is written and the second pass starts again
        // from "東京".
        Ds().Cancel();
    }
}

TEST_P(ResultPage, Screenshot) {
    if (std::string(GetParam().Name) != "SQLite")
        GTEST_SKIP() << "one picture is enough";
    // The editor's text is only there for the picture; Open is given its SQL separately and does
    // not read the editor.
    FPage->FrSql->Editor1->SetText(QStringLiteral("SELECT id, name, qty FROM page_t ORDER BY id"));
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    const QString path = SaveScreenshot(FPage.get(), QStringLiteral("ResultPage"));
    EXPECT_FALSE(path.isEmpty());
}

// Each test runs once for each connection case. The case's name becomes part of the test's name,
// where gtest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Providers, ResultPage, ::testing::ValuesIn(UnidacTestCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
