// The road every user takes first: connect, open a table from the table list, change a cell in
// the grid, save, and see the change in the database; run a select from a new SQL page.
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

// Adds nothing to UserPath but a suite name of its own; INSTANTIATE_TEST_SUITE_P at the end runs
// each test once per entry of UserCases().
class UserPathEdit : public UserPath {};

TEST_P(UserPathEdit, ATableOpenedFromTheListTakesAnEditThatReachesTheDatabase) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
    ASSERT_TRUE(page && Ds(*page) && Ds(*page)->Active());
    ASSERT_EQ(Ds(*page)->RecordCount(), 2);

    // Row 0 must be 社員番号 1, because the check after the save looks for the new name under that
    // key.
    ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("氏名"), QStringLiteral("山田 次郎")));
    // Checked before Apply: an edit that went straight to the database would pass the queries
    // below but not this.
    EXPECT_TRUE(page->DsMod()->HasPendingChanges());
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 1")),
              QStringLiteral("山田 次郎"));
    // An UPDATE whose condition matched too many rows would pass the check above and fail here.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 2")),
              QStringLiteral("佐藤 花子"));
}

TEST_P(UserPathEdit, ASelectFromANewSqlPageShowsItsRows) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 部署コード, 部署名 FROM 部署 ORDER BY 部署コード")));
    ASSERT_TRUE(Ds(*page) && Ds(*page)->Active());
    EXPECT_EQ(Ds(*page)->RecordCount(), 2);
    TDataSetModel* m = Model(*page);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rowCount(), 2);
    // ORDER BY fixes which department is row 1; the column is looked up by name, so its position
    // does not matter.
    EXPECT_EQ(m->index(1, Column(*page, QStringLiteral("部署名"))).data().toString(), QStringLiteral("開発"));
}

struct TDisconnectCase {
    const char* Name;
    int Answer;            // to the pending-edit question
    bool Reconnect;        // "再接続" instead of "切断"
    // Tells the state at the end: the reconnect case is true as well, since it ends connected
    // again.
    bool StaysConnected;   // the connection is kept
    const char* NameAfter; // in the database afterwards
};

TEST_P(UserPathEdit, DisconnectingOverUnappliedEditsAsksFirst) {
    // The cases share one database, so their order counts: the first two expect 山田 太郎 untouched,
    // and the one that saves 山田 三郎 has to come last.
    const TDisconnectCase cases[] = {
        {"Cancel keeps the connection and the edit", mrCancel, false, true, "山田 太郎"},
        {"No drops the edit and disconnects", mrNo, false, false, "山田 太郎"},
        {"Yes saves the edit and reconnects", mrYes, true, true, "山田 三郎"},
    };
    for (const TDisconnectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormMain* w = ConnectWindow();
        ASSERT_TRUE(w && w->Connected());
        TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
        ASSERT_TRUE(page && Ds(*page) && Ds(*page)->Active());
        ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("氏名"), QStringLiteral("山田 三郎")));
        // Cleared after connecting and editing, so that the count below covers the command alone.
        // The answer is queued before Execute because the question comes up while the command
        // runs.
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(c.Answer);
        TAction* act = c.Reconnect ? w->ActReconnect : w->ActDisConnect;
        act->Update();
        act->Execute();
        Settle();
        // An assertion that stops, since the next line reads element 0; a second question would
        // fail it too.
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u) << MessagesShown().join(" | ").toStdString();
        EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("未反映の変更があります")));
        EXPECT_EQ(w->Connected(), c.StaysConnected);
        if (c.Answer == mrCancel) {
            EXPECT_TRUE(page->DsMod()->HasPendingChanges()) << "the edit is still there to save";
        }
        // In the "No" case the window is disconnected by now, so Scalar must not depend on the
        // window's connection.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 1")),
                  QString::fromUtf8(c.NameAfter));
        // Leave nothing pending for the next case's window and the teardown.
        if (TCustomDsMod* m = page->DsMod(); m && m->HasPendingChanges())
            m->CancelUpdates();
        ScriptedDialogs().Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(All, UserPathEdit, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
