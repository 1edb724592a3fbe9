// Results that name their rows exactly are saved ("保存") from the grid a user types into: a view
// over one table by that table's key, a row with a single-precision value by every column. The
// row read is the one that changes, checked on a connection of the test's own.
#include "UserPathFixture.h"

namespace {

using namespace user_paths;

class UserPathView : public UserPath {
protected:
    // Rows are found by their key alone, so the view's key is what the save needs.
    void ConfigureConnection(TXMLConnectionType& node) override {
        TUnidacConnectionMod::SetWhereAll(node, false);
    }
};

TEST_P(UserPathView, AnEditOfAViewOverOneTableIsSavedToItsRow) {
    Sql("CREATE VIEW 社員一覧 AS SELECT 社員番号, 氏名 FROM 社員 WHERE 社員番号 > 0");
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 社員番号, 氏名 FROM 社員一覧 ORDER BY 社員番号")));
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_TRUE(ds->Locate(QStringLiteral("社員番号"), 2));
    Settle();
    ASSERT_TRUE(EditCell(*page, 1, QStringLiteral("氏名"), QStringLiteral("佐藤 次郎")));
    ScriptedDialogs().Clear();
    Apply(*page);
    EXPECT_EQ(MessagesShown(), QStringList());
    EXPECT_EQ(ds->ChangeCount(), 0);
    QStringList rows;
    for (const auto& row : Rows("SELECT 社員番号, 氏名 FROM 社員 ORDER BY 社員番号").Rows)
        rows << row.at(0).ToText() + u'|' + row.at(1).ToText();
    EXPECT_EQ(rows, (QStringList{"1|山田 太郎", "2|佐藤 次郎"}));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathView, ::testing::ValuesIn(UserCases()), UserCaseName);

class UserPathWhereAll : public UserPath {
protected:
    // Rows are found by every column they show, a single-precision one among them.
    void ConfigureConnection(TXMLConnectionType& node) override {
        TUnidacConnectionMod::SetWhereAll(node, true);
    }
};

// A single-precision value is compared in its own precision, so the row it was read from is found
// whichever way the result was read.
TEST_P(UserPathWhereAll, ARowWithASinglePrecisionValueIsSavedToItsRow) {
    Sql("CREATE TABLE 測定 (番号 INTEGER NOT NULL PRIMARY KEY, 値 REAL, メモ VARCHAR(20))");
    Sql("INSERT INTO 測定 VALUES (1, 0.1, 'a'), (2, 0.2, 'b')");
    TFormMain* w = ConnectWindow();
    ASSERT_NE(w, nullptr);
    TFormDataSet* page = NewSqlPage(*w);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Select(*page, QStringLiteral("SELECT 番号, 値, メモ FROM 測定 ORDER BY 番号")));
    TDataSet* ds = Ds(*page);
    ASSERT_TRUE(ds && ds->Active());
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_TRUE(ds->Locate(QStringLiteral("番号"), 2));
    Settle();
    ASSERT_TRUE(EditCell(*page, 1, QStringLiteral("メモ"), QStringLiteral("測り直し")));
    ScriptedDialogs().Clear();
    Apply(*page);
    EXPECT_EQ(MessagesShown(), QStringList());
    EXPECT_EQ(ds->ChangeCount(), 0);
    QStringList rows;
    for (const auto& row : Rows("SELECT 番号, メモ FROM 測定 ORDER BY 番号").Rows)
        rows << row.at(0).ToText() + u'|' + row.at(1).ToText();
    EXPECT_EQ(rows, (QStringList{"1|a", "2|測り直し"}));
}

INSTANTIATE_TEST_SUITE_P(All, UserPathWhereAll, ::testing::ValuesIn(UserCases()), UserCaseName);

} // namespace
