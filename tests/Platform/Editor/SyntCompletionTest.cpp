/*
 * Checks the completion list of the SQL editor in two parts. ParseCompletionDisplay turns a
 * display line with codes between backslashes into an icon, columns and a style for each column.
 * TSyntCompletionPopup then filters its items by the word before the caret, takes its keys through
 * the memo and puts the chosen item in place of that word.
 */
#include "Platform/Editor/SyntCompletion.h"

#include "Platform/Editor/SyntaxMemo.h"

#include "tests/support/Screenshot.h"

#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

struct TDisplayCase {
    const char* Name;
    const char16_t* Line;
    // Icon number, column texts and one style per column. The icon is -1 when the line names none.
    TCompletionDisplay Expected;
};

class CompletionDisplayTest : public testing::TestWithParam<TDisplayCase> {};

TEST_P(CompletionDisplayTest, SplitsIntoIconColumnsAndStyles) {
    EXPECT_EQ(ParseCompletionDisplay(QString::fromUtf16(GetParam().Line)), GetParam().Expected);
}

// In the second row I3 gives icon 3, T starts a new column and S1 sets its style, so the empty
// first column has style 0 and CUSTOMER_ID style 1. Blanks around a column are dropped. A style
// code after a column's text leaves that column alone: NAME keeps 1 although S0 follows it.
const TDisplayCase kDisplayCases[] = {
    {"PlainWord", u"SELECT", {-1, {"SELECT"}, {0}}},
    {"IconAndTwoColumns", u"\\I3\\\\S0\\  \\T\\\\S1\\ CUSTOMER_ID", {3, {"", "CUSTOMER_ID"}, {0, 1}}},
    {"JapaneseColumns",
     u"\\I1\\\\S0\\  \\T\\\\S1\\ NAME \\S0\\\\T\\ 氏名 \\T\\ 顧客の名前",
     {1, {"", "NAME", "氏名", "顧客の名前"}, {0, 1, 0, 0}}},
    {"BackslashNotCode", u"a\\b", {-1, {"a\\b"}, {0}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, CompletionDisplayTest, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntCompletionPopupTest, FiltersByTheWordAndPutsTheChoiceInItsPlace) {
    TSyntaxMemo memo;
    memo.resize(400, 200);
    memo.show();
    TSyntCompletionPopup popup(&memo);
    // The two lists go together by position: the first holds what is inserted, the second what is
    // shown.
    popup.SetItems({"CUSTOMER_ID", "CUSTOMER_NAME", "ORDER_ID"},
                   {"\\I0\\\\S0\\ \\T\\\\S1\\ CUSTOMER_ID \\S0\\\\T\\ 顧客ID",
                    "\\I0\\\\S0\\ \\T\\\\S1\\ CUSTOMER_NAME \\S0\\\\T\\ 顧客名",
                    "\\I0\\\\S0\\ \\T\\\\S1\\ ORDER_ID \\S0\\\\T\\ 注文ID"});
    memo.SetText(QStringLiteral("SELECT c.cus"));
    // Position 12 is the end of the text. The word runs back to the dot, so "cus" is matched,
    // without regard to case, and ORDER_ID drops out.
    memo.SetSelection(12, 0);
    ASSERT_TRUE(popup.Popup());
    EXPECT_EQ(popup.ShownItems(), (QStringList{"CUSTOMER_ID", "CUSTOMER_NAME"}));
    EXPECT_EQ(popup.List()->columnCount(), 3);
    // For people to look at: the columns with their Japanese names.
    SaveScreenshot(&popup, QStringLiteral("completion_popup"));
    memo.setFocus();
    // The keys go to the memo, which keeps the focus while the list is open.
    QTest::keyClick(&memo, Qt::Key_Down);
    EXPECT_EQ(popup.CurrentRow(), 1);
    QTest::keyClick(&memo, Qt::Key_Return);
    // Just "cus" is replaced; "SELECT c." stays.
    EXPECT_EQ(memo.Text(), QStringLiteral("SELECT c.CUSTOMER_NAME"));
    EXPECT_FALSE(popup.isVisible());
}

TEST(SyntCompletionPopupTest, NothingFittingShowsNothing) {
    TSyntaxMemo memo;
    TSyntCompletionPopup popup(&memo);
    // Without display lines the items stand for themselves.
    popup.SetItems({"A1"}, {});
    memo.SetText(QStringLiteral("zz"));
    memo.SetSelection(2, 0);
    EXPECT_FALSE(popup.Popup());
    EXPECT_FALSE(popup.isVisible());
}

} // namespace
