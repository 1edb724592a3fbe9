// The wait dialog over a real schema fetch, offscreen: a cancel while the worker is inside a long
// driver call ends the call at once, the dialog closes with Cancel, the schema tables are left
// consistent and the connection stays usable. The dialog is also rendered for people to look at.
#include "SchemaTestSupport.h"

#include "Platform/Core/MainThread.h"
#include "Platform/Uni/UniMonitor.h"
#include "Project/Main/foundation/ui/ThreadWaitDlg.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <atomic>

namespace {

// The wait dialog as the application installs it.
QPointer<TThreadWaitDlg> CurrentDialog;

TThreadWaitResult RunWithDialog(const std::function<bool()>& threadFunc,
                                const std::function<void()>& breakProc) {
    TThreadWaitDlg dlg;
    CurrentDialog = &dlg;
    dlg.ThreadFunc = threadFunc;
    dlg.BreakProc = breakProc;
    const int r = dlg.ShowModal();
    return r == TThreadWaitDlg::mrCancel ? TThreadWaitResult::twCancel
           : r == TThreadWaitDlg::mrOk   ? TThreadWaitResult::twOK
                                         : TThreadWaitResult::twNo;
}

class WaitDialog : public ::testing::TestWithParam<TSchemaConnectionMod::TEngine>,
                   protected SchemaFixtureBase {
protected:
    void SetUp() override {
        if (GetParam() == TEngine::Postgres)
            SCHEMA_REQUIRE_PG();
        Start(GetParam());
        ConnectionModHooks.RunThreadWait = RunWithDialog;
    }
    void TearDown() override {
        ConnectionModHooks.RunThreadWait = nullptr;
        Stop();
    }
};

std::string EngineName(const ::testing::TestParamInfo<TSchemaConnectionMod::TEngine>& info) {
    return info.param == TSchemaConnectionMod::TEngine::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(WaitDialog, CancelDuringALongDriverCallClosesTheDialogAndLeavesTheConnectionUsable) {
    const QString marker = QStringLiteral("/* long schema call */");
    FMod->SlowSql = (GetParam() == TEngine::Sqlite
                         ? QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r"
                                          " WHERE i < 4000000000) SELECT count(*) FROM r ")
                         : QStringLiteral("SELECT pg_sleep(600) ")) +
                    marker;
    TUniSQLMonitor monitor;
    std::atomic<bool> pressed{false};
    QString labelAtRun, labelAfterCancel;
    monitor.OnSQL = [&](const TUniMonitorEvent& e) {
        if (!e.Text.contains(marker) || pressed.exchange(true))
            return;
        // On the worker, inside the run of the long statement: the main thread presses Cancel.
        runOnMainSync([&] {
            ASSERT_TRUE(CurrentDialog);
            labelAtRun = CurrentDialog->LbTitle->text();
            SaveScreenshot(CurrentDialog, QStringLiteral("ThreadWaitDlg-running"));
            CurrentDialog->CancelBtnClick();
            labelAfterCancel = CurrentDialog->LbTitle->text();
            SaveScreenshot(CurrentDialog, QStringLiteral("ThreadWaitDlg-cancelling"));
        });
    };
    monitor.SetActive(true);
    ScriptedDialogs().ExpectMessage(mrOk); // "スキーマの取得に失敗しました。" after the cancel
    const bool read = FMod->ReadDBInfo(true, false);
    monitor.SetActive(false);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(read);
    EXPECT_EQ(labelAtRun, "実行中");
    EXPECT_EQ(labelAfterCancel, "キャンセル待機中");
    EXPECT_FALSE(CurrentDialog) << "the dialog is gone once the worker ended";
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith("スキーマの取得に失敗しました。"));
    // Consistent: the table list is open and empty, nothing half-imported; no cache was written.
    EXPECT_TRUE(FMod->TableSchemaClt().Active());
    EXPECT_TRUE(FMod->TableSchemaClt().IsEmpty());
    EXPECT_FALSE(QFileInfo(FMod->GetSchemaFileName()).exists());
    EXPECT_FALSE(FMod->ForceCancelConnect());
    // Usable: the next statement runs (the break belonged to the long one alone), and a new
    // fetch through the dialog completes.
    EXPECT_EQ(FMod->Count(QStringLiteral("%1.customers").arg(SchemaB())), 0);
    FMod->SlowSql.clear();
    EXPECT_TRUE(FMod->ReadDBInfo(true, false));
    EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
}

TEST_P(WaitDialog, CancelDuringTheColumnImportCachesNothingAndTheNextConnectAsksTheServer) {
    int columnRows = 0;
    FMod->OnRow = [&](TDataSet&, bool isTable) {
        if (isTable || ++columnRows != 3)
            return;
        // On the worker, between two column rows: the user presses Cancel.
        runOnMainSync([&] {
            ASSERT_TRUE(CurrentDialog);
            CurrentDialog->CancelBtnClick();
        });
    };
    EXPECT_TRUE(FMod->ReadDBInfo(false, false)); // the table list was whole and stays
    FMod->OnRow = nullptr;
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_FALSE(QFileInfo(FMod->GetSchemaFileName()).exists());
    EXPECT_TRUE(FMod->FieldSchemaClt().IsEmpty());
    EXPECT_TRUE(FMod->AsistList().contains(QStringLiteral("customers")));
    // The disconnect writes no cache either; the columns of a table come with its display, once.
    FMod->SaveSchema();
    EXPECT_FALSE(QFileInfo(FMod->GetSchemaFileName()).exists());
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("品目"));
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{"品目|item_id", "品目|label"}));
    const int requests = FMod->TableRequests;
    EXPECT_TRUE(FMod->ReadDBInfo(false, false));
    EXPECT_EQ(FMod->TableRequests, requests + 1);
    EXPECT_TRUE(QFileInfo(FMod->GetSchemaFileName()).isFile());
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}).count("品目|label"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, WaitDialog,
                         ::testing::Values(TSchemaConnectionMod::TEngine::Sqlite,
                                           TSchemaConnectionMod::TEngine::Postgres),
                         EngineName);

TEST(ThreadWaitDlgForm, CaptionLabelAndButton) {
    TThreadWaitDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "スキーマ取得");
    EXPECT_EQ(dlg.LbTitle->text(), "実行中");
    EXPECT_EQ(dlg.CancelBtn->text(), "キャンセル");
    EXPECT_FALSE(dlg.Canceled());
    EXPECT_FALSE(dlg.ThreadResult());
}

} // namespace
