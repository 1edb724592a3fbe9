/*
 * Checks three rewrites of SQL text: at-sign markers into colon markers, question marks into
 * numbered parameters, and line layout into a form fit for comparison. Each has its own
 * parameterised suite, fed by a table of cases that share one struct. Whole strings are compared,
 * so text a rewrite must leave alone is checked along with what it changes.
 */
#include "Project/Main/workspace/SqlParamMarker.h"

#include <gtest/gtest.h>

namespace {

struct TMarkerCase {
    const char* Name;
    const char16_t* Sql;
    const char16_t* Expected;
};

class AtMarkToColonTest : public testing::TestWithParam<TMarkerCase> {};

TEST_P(AtMarkToColonTest, RewritesOnlyTheCode) {
    const TMarkerCase& c = GetParam();
    EXPECT_EQ(AtMarkToColon(QString::fromUtf16(c.Sql)), QString::fromUtf16(c.Expected));
}

// A marker counts only outside literals, quoted names and comments. A doubled quote does not end
// its literal, so the @ of @home is still inside; an unclosed literal runs to the end of the text
// and keeps its @.
const TMarkerCase kAtCases[] = {
    {"Plain", u"SELECT * FROM T WHERE ID = @ID AND N = @N", u"SELECT * FROM T WHERE ID = :ID AND N = :N"},
    {"MailAddressLiteral", u"SELECT * FROM T WHERE MAIL = 'a@b.com' AND ID = @ID",
     u"SELECT * FROM T WHERE MAIL = 'a@b.com' AND ID = :ID"},
    {"DoubledQuoteInsideLiteral", u"WHERE A = 'it''s @home' AND B = @B",
     u"WHERE A = 'it''s @home' AND B = :B"},
    {"QuotedName", u"SELECT \"a@b\", [x@y], `p@q` FROM T WHERE C = @C",
     u"SELECT \"a@b\", [x@y], `p@q` FROM T WHERE C = :C"},
    {"LineComment", u"SELECT 1 -- mail me @home\r\nWHERE A = @A",
     u"SELECT 1 -- mail me @home\r\nWHERE A = :A"},
    {"BlockComment", u"SELECT /* @x\r\n@y */ @Z", u"SELECT /* @x\r\n@y */ :Z"},
    {"UnclosedLiteral", u"WHERE A = @A AND B = 'x@", u"WHERE A = :A AND B = 'x@"},
    {"JapaneseName", u"WHERE 顧客名 = @顧客", u"WHERE 顧客名 = :顧客"},
};
INSTANTIATE_TEST_SUITE_P(Cases, AtMarkToColonTest, testing::ValuesIn(kAtCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class QuestionMarkToParamsTest : public testing::TestWithParam<TMarkerCase> {};

TEST_P(QuestionMarkToParamsTest, NumbersTheMarkersOfTheCode) {
    const TMarkerCase& c = GetParam();
    EXPECT_EQ(QuestionMarkToParams(QString::fromUtf16(c.Sql)), QString::fromUtf16(c.Expected));
}

// Here line ends change too: a lone LF becomes CR LF, and non-empty text gains one at its end. One
// counter serves the whole text, so the ? after the line break becomes :P3, not :P1.
const TMarkerCase kQuestionCases[] = {
    {"CounterRunsAcrossLines", u"WHERE A = ? AND B = ?\nAND C = ?",
     u"WHERE A = :P1 AND B = :P2\r\nAND C = :P3\r\n"},
    {"LiteralKeepsItsMark", u"WHERE A = 'why?' AND B = ?", u"WHERE A = 'why?' AND B = :P1\r\n"},
    {"CommentKeepsItsMark", u"-- which one?\nWHERE A = ? /* or ? */",
     u"-- which one?\r\nWHERE A = :P1 /* or ? */\r\n"},
    {"QuotedNameKeepsItsMark", u"SELECT \"ok?\" FROM T WHERE A = ?",
     u"SELECT \"ok?\" FROM T WHERE A = :P1\r\n"},
    {"NoMarkStillEndsWithLineBreak", u"SELECT 1", u"SELECT 1\r\n"},
    {"EmptyStaysEmpty", u"", u""},
};
INSTANTIATE_TEST_SUITE_P(Cases, QuestionMarkToParamsTest, testing::ValuesIn(kQuestionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class NormalizeSqlTest : public testing::TestWithParam<TMarkerCase> {};

TEST_P(NormalizeSqlTest, TrimsEachLine) {
    const TMarkerCase& c = GetParam();
    EXPECT_EQ(NormalizeSqlForCompare(QString::fromUtf16(c.Sql)), QString::fromUtf16(c.Expected));
}

// Lines are trimmed, then joined with one blank. An empty line inside still counts as a piece and
// so leaves two blanks, while a final line break adds none.
const TMarkerCase kNormalizeCases[] = {
    {"LinesGainedBlanks", u"  SELECT *  \r\n\tFROM T  ", u"SELECT * FROM T"},
    {"SameAsTrimmed", u"SELECT *\r\nFROM T\r\n", u"SELECT * FROM T"},
    {"BlankLineInside", u"SELECT *\r\n\r\nFROM T", u"SELECT *  FROM T"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NormalizeSqlTest, testing::ValuesIn(kNormalizeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
