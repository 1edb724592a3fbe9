/*
 * Checks the find panel's query language in two ways: which rows a query lets through, and which
 * pieces of a text it marks. Matching cases run against one fixed set of rows and list the row
 * numbers expected, while highlighting cases bring their own text. A separate test looks at the
 * parsed terms themselves, since both results rest on them.
 */
#include "Platform/Grid/FindPanelQuery.h"

#include <gtest/gtest.h>

namespace {

// The rows every query is matched against: the cells' display texts.
const std::vector<QStringList>& Rows() {
    // Built on the first call and kept, so the returned reference stays valid. The expected lists
    // name these rows by position, so a new row belongs at the end, and queries that match
    // everything need its number added.
    static const std::vector<QStringList> rows{
        {"Tokyo", QString::fromUtf8("東京都"), "100"},
        {"Osaka", QString::fromUtf8("大阪府"), "250"},
        {"New York", "NY", "100 200"},
        {"tokyo tower", "", "333"},
    };
    return rows;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The row numbers must be ascending, because the test collects them in that order.
struct QueryCase {
    const char* name;
    const char* query; // UTF-8
    std::vector<int> matches;
};

class FindPanelQueries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(FindPanelQueries, MatchTheRowsTheSyntaxSays) {
    TFindPanelQuery q(QString::fromUtf8(GetParam().query));
    std::vector<int> got;
    for (int r = 0; r < int(Rows().size()); ++r)
        if (q.Matches(Rows()[size_t(r)]))
            got.push_back(r);
    EXPECT_EQ(got, GetParam().matches) << GetParam().query;
}

// Plain terms need only one hit among them, even beside a required term: "+tokyo osaka" finds
// nothing, because rows 0 and 3 have tokyo but not osaka. An excluded term drops a row whichever
// cell holds it, so "-100" removes rows 0 and 2. "tokyo_" finds only row 3, where the blank is the
// character it needs; in row 0 the text ends there. A lone plus makes no condition and lets all
// rows through.
INSTANTIATE_TEST_SUITE_P(
    Syntax, FindPanelQueries,
    ::testing::Values(
        QueryCase{"Empty", "", {0, 1, 2, 3}}, QueryCase{"Blanks", "   ", {0, 1, 2, 3}},
        QueryCase{"OneWord", "tokyo", {0, 3}}, QueryCase{"CaseIgnored", "TOKYO", {0, 3}},
        QueryCase{"PartOfACell", "sak", {1}}, QueryCase{"AnyPlainTerm", "osaka tokyo", {0, 1, 3}},
        QueryCase{"TwoRequired", "+tokyo +tower", {3}}, QueryCase{"RequiredAndPlain", "+tokyo osaka", {}},
        QueryCase{"RequiredAndMatchingPlain", "+tokyo tower", {3}},
        QueryCase{"Excluded", "tokyo -tower", {0}}, QueryCase{"OnlyExcluded", "-tokyo", {1, 2}},
        QueryCase{"ExcludedInAnyCell", "-100", {1, 3}}, QueryCase{"QuotesKeepBlanks", "\"new york\"", {2}},
        QueryCase{"WordsWithoutQuotes", "york new", {2}}, QueryCase{"QuotedWordsInOrder", "\"york new\"", {}},
        QueryCase{"ExcludedQuoted", "-\"new york\" +100", {0}}, QueryCase{"RequiredQuoted", "+\"o t\"", {3}},
        QueryCase{"UnderscoreIsOneCharacter", "t_kyo", {0, 3}},
        QueryCase{"UnderscoreNeedsACharacter", "tokyo_", {3}}, QueryCase{"PercentIsAnyRun", "t%wer", {3}},
        QueryCase{"PercentMayBeEmpty", "tok%yo", {0, 3}}, QueryCase{"PercentInsideACellOnly", "1%0", {0, 2}},
        QueryCase{"OnlyPercent", "%", {0, 1, 2, 3}}, QueryCase{"Japanese", "東京", {0}},
        QueryCase{"JapaneseRequiredExcluded", "+東京 -100", {}},
        QueryCase{"JapaneseAndLatin", "+大阪 osaka", {1}}, QueryCase{"LonePlus", "+", {0, 1, 2, 3}},
        QueryCase{"NoRowHasIt", "kyoto", {}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(FindPanelQuery, ParsesKindsAndQuotedTerms) {
    TFindPanelQuery q(QStringLiteral("+Abc -\"d e\" f%g"));
    ASSERT_EQ(q.Terms().size(), 3u);
    EXPECT_EQ(q.Terms()[0].Kind, TFindPanelQuery::TTermKind::tkRequired);
    // Term text is stored in lower case without its sign or quotes, while the blank inside the
    // quotes is kept.
    EXPECT_EQ(q.Terms()[0].Text, "abc");
    EXPECT_EQ(q.Terms()[1].Kind, TFindPanelQuery::TTermKind::tkExcluded);
    EXPECT_EQ(q.Terms()[1].Text, "d e");
    EXPECT_EQ(q.Terms()[2].Kind, TFindPanelQuery::TTermKind::tkPlain);
    // The wildcard spans "yy" between F and G. In the second text both letters are there but in
    // the wrong order.
    EXPECT_TRUE(q.TermMatches(2, "xFyyGz"));
    EXPECT_FALSE(q.TermMatches(2, "gf"));
}

// Each piece is a start and a length, not a start and an end: "tower" in "Tokyo Tower" is {6, 5}.
struct HighlightCase {
    const char* name;
    const char* query;
    const char* text;
    std::vector<std::pair<int, int>> pieces;
};

class FindPanelHighlights : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(FindPanelHighlights, MarkWhatTheTermsMatch) {
    TFindPanelQuery q(QString::fromUtf8(GetParam().query));
    EXPECT_EQ(q.Highlights(QString::fromUtf8(GetParam().text)), GetParam().pieces);
}

// Pieces come in text order, not term order: "tower +tok" gives the piece at 0 before the one at
// 6. A leading percent would match from the start of the text, but only the "yo" at 3 is marked.
// Positions count characters, not bytes, so the second Japanese character starts at 1.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FindPanelHighlights,
    ::testing::Values(HighlightCase{"Word", "tokyo", "Tokyo Tower", {{0, 5}}},
                      HighlightCase{"EveryOccurrence", "o", "Tokyo", {{1, 1}, {4, 1}}},
                      HighlightCase{"TwoTerms", "tower +tok", "Tokyo Tower", {{0, 3}, {6, 5}}},
                      HighlightCase{"ExcludedNotMarked", "-tower yo", "Tokyo Tower", {{3, 2}}},
                      HighlightCase{"Wildcards", "t_w%r", "Tokyo Tower", {{6, 5}}},
                      HighlightCase{"LeadingPercentAddsNothing", "%yo", "Tokyo", {{3, 2}}},
                      HighlightCase{"Japanese", "京", "東京都", {{1, 1}}},
                      HighlightCase{"None", "kyoto", "Tokyo", {}}),
    [](const ::testing::TestParamInfo<HighlightCase>& info) { return std::string(info.param.name); });

} // namespace
