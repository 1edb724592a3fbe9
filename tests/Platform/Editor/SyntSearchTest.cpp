/*
 * Checks text search on two levels: SyntFindText and SyntReplacementText on bare strings, then the
 * replace, find and mark methods of TSyntaxMemo with the same option sets. Two tables of cases
 * feed parameterised tests; sequences in which one call starts where the last one stopped have
 * tests of their own. Each editor test builds its own memo, so they share only the constants.
 * Positions count characters, not bytes, which the Japanese samples would reveal.
 */
#include "Platform/Editor/SyntSearch.h"

#include "Platform/Editor/SyntaxMemo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

struct TFindCase {
    const char* Name;
    const char16_t* Text;
    const char16_t* Pattern;
    TSyntSearchOptions Options;
    // A forward search takes no match that starts before From. A backward one takes none that
    // reaches past it: in "ab ab ab" with From 7 the last "ab" covers 6 to 8, so the hit is at 3.
    int From;
    int Start; // -1: not found
    int Length;
};

class SyntFindTextTest : public testing::TestWithParam<TFindCase> {};

TEST_P(SyntFindTextTest, FindsTheExpectedMatch) {
    const TFindCase& c = GetParam();
    const TSyntMatch m =
        SyntFindText(QString::fromUtf16(c.Text), QString::fromUtf16(c.Pattern), c.Options, c.From);
    EXPECT_EQ(m.Start, c.Start);
    if (c.Start >= 0) {
        EXPECT_EQ(m.Length, c.Length);
    }
}

// The flags are filled by position: match case, whole word, regular expression, backward.
// Reordering the fields of TSyntSearchOptions would still compile and quietly change what these
// constants ask for.
const TSyntSearchOptions kPlain{};
const TSyntSearchOptions kCase{true, false, false, false};
const TSyntSearchOptions kWord{false, true, false, false};
const TSyntSearchOptions kRegExp{false, false, true, false};
const TSyntSearchOptions kBack{false, false, false, true};

// Kanji count as word characters, so in "顧客ID ID" a whole-word search passes over the ID at 2 and
// takes the one at 5. An empty pattern gives no match rather than a match of length 0.
const TFindCase kFindCases[] = {
    {"IgnoresCaseByDefault", u"select Name from T", u"NAME", kPlain, 0, 7, 4},
    {"MatchCaseSkipsOtherCase", u"name NAME Name", u"Name", kCase, 0, 10, 4},
    {"MatchCaseNotFound", u"name NAME", u"Name", kCase, 0, -1, 0},
    {"WholeWordSkipsPartOfWord", u"ID_NO, ID", u"ID", kWord, 0, 7, 2},
    {"WholeWordJapaneseNeighbours", u"顧客ID ID", u"ID", kWord, 0, 5, 2},
    {"FromSkipsEarlierMatches", u"a a a", u"a", kPlain, 1, 2, 1},
    {"RegExpDigits", u"T1 T22 T333", u"T\\d{3}", kRegExp, 0, 7, 4},
    {"RegExpIgnoresCase", u"Select", u"^s.l", kRegExp, 0, 0, 3},
    {"BackwardFindsLastBeforeFrom", u"ab ab ab", u"ab", kBack, 7, 3, 2},
    {"BackwardNothingBefore", u"ab ab", u"ab", kBack, 1, -1, 0},
    {"EmptyPatternNeverMatches", u"abc", u"", kPlain, 0, -1, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, SyntFindTextTest, testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntSearchTest, InvalidRegularExpressionSaysSo) {
    EXPECT_THROW(SyntFindText(QStringLiteral("a"), QStringLiteral("(a"), kRegExp, 0), ESyntSearchError);
}

TEST(SyntSearchTest, RegExpReplacementTakesGroups) {
    // The match carries its groups along: \1 is x and \2 is 12, and a doubled backslash yields a
    // single one. Without the regular expression option the replacement is taken literally.
    const TSyntMatch m = SyntFindText(QStringLiteral("x = 12"), QStringLiteral("(\\w) = (\\d+)"), kRegExp, 0);
    EXPECT_EQ(SyntReplacementText(m, QStringLiteral("\\2 = \\1 \\\\"), kRegExp), QStringLiteral("12 = x \\"));
    EXPECT_EQ(SyntReplacementText(m, QStringLiteral("\\2"), kPlain), QStringLiteral("\\2"));
}

// ---- on the editor ----

struct TReplaceCase {
    const char* Name;
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* Replace;
    TSyntSearchOptions Options;
    int Count;
    const char16_t* Expected;
};

class SyntaxMemoReplaceAllTest : public testing::TestWithParam<TReplaceCase> {};

TEST_P(SyntaxMemoReplaceAllTest, ReplacesEveryMatchOnce) {
    const TReplaceCase& c = GetParam();
    TSyntaxMemo memo;
    memo.SetText(QString::fromUtf16(c.Text));
    EXPECT_EQ(memo.ReplaceAll(QString::fromUtf16(c.Pattern), QString::fromUtf16(c.Replace), c.Options),
              c.Count);
    EXPECT_EQ(memo.Text(), QString::fromUtf16(c.Expected));
    // One undo has to bring back the whole old text, however many matches were replaced. With a
    // count of 0 there is no such step to take back.
    if (c.Count > 0) {
        memo.undo();
        EXPECT_EQ(memo.Text(), QString::fromUtf16(c.Text)) << "one undo step";
    }
}

// Inserted text is not searched again: "a" to "aa" in "a b a" counts 2 and ends, where a rescan
// would keep finding a new "a". In "ab" the pattern x* matches only with length 0, and such
// matches are neither counted nor replaced.
const TReplaceCase kReplaceCases[] = {
    {"ReplacementHoldsTheSearchText", u"a b a", u"a", u"aa", kPlain, 2, u"aa b aa"},
    {"ReplacementHoldsItTwice", u"x", u"x", u"xxx", kPlain, 1, u"xxx"},
    {"MatchCaseLeavesOtherCase", u"Id id ID", u"id", u"no", kCase, 1, u"Id no ID"},
    {"IgnoreCaseTakesAll", u"Id id ID", u"id", u"no", kPlain, 3, u"no no no"},
    {"WholeWordOnly", u"ID ID_NO 顧客ID ID", u"ID", u"KEY", kWord, 2, u"KEY ID_NO 顧客ID KEY"},
    {"RegExpWithGroups", u"T1, T22", u"T(\\d+)", u"TAB_\\1", kRegExp, 2, u"TAB_1, TAB_22"},
    {"RegExpEmptyMatchesEnd", u"ab", u"x*", u"-", kRegExp, 0, u"ab"},
    {"NothingFound", u"abc", u"z", u"y", kPlain, 0, u"abc"},
    {"JapaneseText", u"顧客 顧客名", u"顧客", u"取引先", kPlain, 2, u"取引先 取引先名"},
};
INSTANTIATE_TEST_SUITE_P(Cases, SyntaxMemoReplaceAllTest, testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntaxMemoReplaceTest, ReplaceHonoursMatchCase) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("Name name"));
    memo.SetSelection(0, 4); // "Name" is selected, but the search is for "name" with Match case
    // The selection is replaced only if it is itself a match under the given options. Otherwise
    // the call just selects the next match and returns false, so the change takes a second call.
    EXPECT_FALSE(memo.ReplaceSelection(QStringLiteral("name"), QStringLiteral("X"), kCase));
    EXPECT_EQ(memo.Text(), QStringLiteral("Name name"));
    EXPECT_EQ(memo.SelText(), QStringLiteral("name")) << "the next match is selected";
    EXPECT_TRUE(memo.ReplaceSelection(QStringLiteral("name"), QStringLiteral("X"), kCase));
    EXPECT_EQ(memo.Text(), QStringLiteral("Name X"));
}

TEST(SyntaxMemoReplaceTest, ReplaceGoesOnAfterTheReplacement) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("a a"));
    memo.SetSelection(0, 1);
    EXPECT_TRUE(memo.ReplaceSelection(QStringLiteral("a"), QStringLiteral("aa"), kPlain));
    EXPECT_EQ(memo.Text(), QStringLiteral("aa a"));
    EXPECT_EQ(memo.SelStart(), 3) << "the inserted text is not found again";
}

TEST(SyntaxMemoFindTest, FindNextWalksForwardAndBackward) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("表 a 表 a"));
    memo.SetSelection(0, 0);
    ASSERT_TRUE(memo.FindNext(QStringLiteral("a"), kPlain));
    EXPECT_EQ(memo.SelStart(), 2);
    ASSERT_TRUE(memo.FindNext(QStringLiteral("a"), kPlain));
    EXPECT_EQ(memo.SelStart(), 6);
    // The search does not wrap. After the failed call the position is still the match at 6, so the
    // backward search reaches 2.
    EXPECT_FALSE(memo.FindNext(QStringLiteral("a"), kPlain));
    ASSERT_TRUE(memo.FindNext(QStringLiteral("a"), kBack));
    EXPECT_EQ(memo.SelStart(), 2);
}

TEST(SyntaxMemoFindTest, MarkAllAndGoToTheNextMark) {
    TSyntaxMemo memo;
    memo.SetText(QStringLiteral("id, 顧客id, id"));
    EXPECT_EQ(memo.MarkAll(QStringLiteral("id"), kPlain), 3);
    EXPECT_EQ(memo.SearchMarks().size(), 3);
    memo.SetSelection(0, 0);
    // A mark right at the caret counts, so the first jump stays at 0. The next ones go to 6 and
    // 10, and unlike FindNext the fourth starts over.
    ASSERT_TRUE(memo.GotoNextSearchMark());
    EXPECT_EQ(memo.SelStart(), 0);
    ASSERT_TRUE(memo.GotoNextSearchMark());
    EXPECT_EQ(memo.SelStart(), 6);
    ASSERT_TRUE(memo.GotoNextSearchMark());
    EXPECT_EQ(memo.SelStart(), 10);
    ASSERT_TRUE(memo.GotoNextSearchMark());
    EXPECT_EQ(memo.SelStart(), 0) << "wraps to the first";
}

} // namespace
