// The road every user takes first: connect, open a table from the table list, change a cell in
// the grid, save, and see the change in the database; run a select from a new SQL page.
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

class UserPathEdit : public UserPath {};

TEST_P(UserPathEdit, ATableOpenedFromTheListTakesAnEditThatReachesTheDatabase) {
    TFormMain* w = ConnectWindow();
    ASSERT_TRUE(w && w->Connected());
    TFormDataSet* page = OpenTable(*w, QStringLiteral("社員"));
    ASSERT_TRUE(page && Ds(*page) && Ds(*page)->Active());
    ASSERT_EQ(Ds(*page)->RecordCount(), 2);

    ASSERT_TRUE(EditCell(*page, 0, QStringLiteral("氏名"), QStringLiteral("山田 次郎")));
    EXPECT_TRUE(page->DsMod()->HasPendingChanges());
    Apply(*page);
    EXPECT_FALSE(page->DsMod()->HasPendingChanges()) << MessagesShown().join(" | ").toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT 氏名 FROM 社員 WHERE 社員番号 = 1")),
              QStringLiteral("山田 次郎"));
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
    EXPECT_EQ(m->index(1, Column(*page, QStringLiteral("部署名"))).data().toString(), QStringLiteral("開発"));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathEdit, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
