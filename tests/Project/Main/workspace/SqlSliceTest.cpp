/*
 * Tests the SQL formatter from four sides: golden cases read from a data file, single cases for
 * literals, names and stray closing words, size and time limits on extreme shapes, and random
 * texts. Nearly all of them go through one wrapper that returns the formatted text, and compare it
 * in a form where line ends are visible. The golden file is parsed into cases while the tests are
 * being registered, and once more by a test that checks the file itself. The random test relies on
 * formatting moving text about without losing or reordering characters.
 */
#include "Project/Main/workspace/SqlSlice.h"

#include "Project/Main/foundation/SqlKeywords.h"

#include "tests/support/Growth.h"
#include "tests/support/Stress.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <random>

namespace {

// The defaults give the plain layout: all four options off and an empty converter, which leaves
// names as written.
QString Format(const QString& text, bool noCaseBreak = false, bool noCaseWhenBreak = false,
               bool orOnNewLine = false, bool noCommaSubSelectBreak = false,
               const TSqlNameConverter& converter = {}) {
    QString out;
    SQLSlice(text, out, noCaseBreak, noCaseWhenBreak, orOnNewLine, noCommaSubSelectBreak, converter);
    return out;
}

// The expected output written as lines: every line ends with CR LF.
QString Lines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + "\r\n";
    return text;
}

// Shows CR and LF so a failing comparison says where the lines differ.
std::string Visible(const QString& text) {
    QString v = text;
    // The real line feed stays after its mark, so a failure message still breaks where the text
    // does: a, CR LF, b prints as a<CR><LF> and then b on the next line.
    v.replace("\r", "<CR>").replace("\n", "<LF>\n");
    return v.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Golden cases from tests/data/formatter/golden.txt

struct GoldenCase {
    std::string Name;
    bool NoCaseBreak = false;
    bool NoCaseWhenBreak = false;
    bool OrOnNewLine = false;
    bool NoCommaSubSelectBreak = false;
    QString Input;
    QString Expected;
};

std::vector<GoldenCase> LoadGoldenCases() {
    // Opened without text mode, so a CR in the file would stay on its line. The section marks are
    // compared exactly, which means the golden file itself must use bare LF; other line ends are
    // asked for with an eol: header.
    QFile file(QStringLiteral(ORVANTA_TEST_DATA "/formatter/golden.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    std::vector<GoldenCase> cases;
    // The section being read. Anything before the first "=== " line falls under None and is
    // skipped.
    enum { None, Header, Input, Expected } part = None;
    QStringList input, expected;
    QString eol;
    // Closes the case read last, and does nothing before the first one. Input lines are joined,
    // not ended, so two lines with eol lf give "a\nb" with no break after b, while each expected
    // line gets its CR LF.
    auto finish = [&] {
        if (cases.empty())
            return;
        cases.back().Input = input.join(eol);
        cases.back().Expected = Lines(expected);
        input.clear();
        expected.clear();
    };
    for (const QString& line : lines) {
        if (line.startsWith("=== ")) {
            // This must come before eol is reset below, because the closing case is joined with
            // its own line end.
            finish();
            cases.emplace_back();
            cases.back().Name = line.mid(4).trimmed().toStdString();
            eol = "\r\n";
            part = Header;
        } else if (part == None || (part == Header && line.startsWith('#'))) {
            // A # line is a remark only in the header; within input or expected text it is
            // content.
            continue;
        } else if (line == "--- input") {
            part = Input;
        } else if (line == "--- expected") {
            part = Expected;
        } else if (part == Header && line.startsWith("options:")) {
            // Names are matched whole and split at blanks. An option that isn't listed is set to
            // false, and an unknown name has no effect.
            const QStringList names = line.mid(8).split(' ', Qt::SkipEmptyParts);
            GoldenCase& c = cases.back();
            c.NoCaseBreak = names.contains("noCaseBreak");
            c.NoCaseWhenBreak = names.contains("noCaseWhenBreak");
            c.OrOnNewLine = names.contains("orOnNewLine");
            c.NoCommaSubSelectBreak = names.contains("noCommaSubSelectBreak");
        } else if (part == Header && line.startsWith("eol:")) {
            const QString kind = line.mid(4).trimmed();
            // Anything other than lf or cr, such as a misspelt kind, means CR LF.
            eol = kind == "lf" ? "\n" : kind == "cr" ? "\r" : "\r\n";
        } else if (part == Input) {
            input.append(line);
        } else if (part == Expected) {
            // Blank lines between cases are not part of the expected output.
            expected.append(line);
        }
    }
    // No "=== " line follows the last case, so it has to be closed here.
    finish();
    // Trailing blank lines of an expected block separate cases.
    for (GoldenCase& c : cases) {
        // Takes off one line break at a time until a single one is left: an expected text of a and
        // two blank lines shrinks to a with its CR LF. A golden case therefore cannot demand blank
        // lines at the end of the output.
        while (c.Expected.endsWith("\r\n\r\n"))
            c.Expected.chop(2);
        // A block with blank lines only has come down to one line break, which stands for empty
        // output.
        if (c.Expected == "\r\n")
            c.Expected.clear();
    }
    return cases;
}

// GoogleTest finds this by argument lookup and prints the name; without it, the parameter would
// appear as a dump of the struct's bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.Name;
}

class SqlSliceGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SqlSliceGolden, FormatsAsExpected) {
    const GoldenCase& c = GetParam();
    const QString out =
        Format(c.Input, c.NoCaseBreak, c.NoCaseWhenBreak, c.OrOnNewLine, c.NoCommaSubSelectBreak);
    EXPECT_EQ(Visible(out), Visible(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlSliceGolden, ::testing::ValuesIn(LoadGoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.Name; });

TEST(SqlSliceGoldenFile, IsReadAndHoldsTheCases) {
    const auto cases = LoadGoldenCases();
    // A file that can't be opened yields an empty list, not an error, so the count is what reveals
    // it. The lower bound leaves room to add cases without touching this line.
    ASSERT_GE(cases.size(), 30u) << "tests/data/formatter/golden.txt missing or unreadable";
    for (const GoldenCase& c : cases)
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_]+$").match(QString::fromStdString(c.Name)).hasMatch())
            << c.Name;
}

// ---------------------------------------------------------------------------------------------
// Literals, quoted names and comments are the user's data.

TEST(SqlSlice, LiteralOverSeveralLinesKeepsItsLineBreaksAndBlanks) {
    // The semicolon in the literal must not end the statement, and the literal's further lines get
    // no indentation, since added blanks would change the value. Only the form of the break may
    // change: the lone LF in the quoted name comes out as CR LF.
    const QString out = Format("insert into t values ('a;\r\n   b  \r\n\r\nc', \"x  \ny\")");
    EXPECT_EQ(Visible(out), Visible(Lines({"INSERT INTO", "     t", "VALUES", "(", "     'a;", "   b  ", "",
                                           "c'", "   , \"x  ", "y\"", ")"})));
}

TEST(SqlSlice, NameConverterSeesNamesOnly) {
    QStringList seen;
    const TSqlNameConverter converter = [&seen](const QString& name) {
        seen.append(name);
        return "<" + name + ">";
    };
    const QString out =
        Format("select t.a, \"Col\" c, count(*) n from tbl where x = 'tbl' and y = 10 -- tbl\r\n"
               "/* tbl */ order by 1",
               false, false, false, false, converter);
    EXPECT_EQ(Visible(out),
              Visible(Lines({"SELECT", "     <t.a>", "   , <\"Col\"> <c>", "   , <count> (*) <n>", "FROM",
                             "     <tbl>", "WHERE", "     <x> = 'tbl'", " AND <y> = 10", "-- tbl",
                             "/* tbl */", "ORDER BY", "     1"})));
    // Names arrive in text order, a dotted name in one piece and a quoted one with its quotes.
    // Function names and aliases count as names; the literal 'tbl', the number 10 and both
    // comments do not.
    EXPECT_EQ(seen, QStringList({"t.a", "\"Col\"", "c", "count", "n", "tbl", "x", "y"}));
}

TEST(SqlSlice, NameConverterAlsoReachesWindowsAndOneLineSubSelects) {
    const TSqlNameConverter converter = [](const QString& name) { return name.toUpper(); };
    // The fourth flag keeps the sub-select after the comma on one line. Names in lower case such
    // as grp, seq, v and u show that the converter is applied on these one-line paths as well.
    const QString out =
        Format("select row_number() over(partition by grp order by seq) rn, (select max(v) from u) m from t",
               false, false, false, true, converter);
    EXPECT_EQ(Visible(out), Visible(Lines({"SELECT", " ROW_NUMBER() OVER(PARTITION BY GRP ORDER BY SEQ) RN",
                                           "   , (SELECT MAX (V) FROM U) M", "FROM", "     T"})));
}

TEST(SqlSlice, NameConverterLeavesBracketedNamesAndPrefixedLiteralsAlone) {
    QStringList seen;
    const TSqlNameConverter converter = [&seen](const QString& name) {
        seen.append(name);
        return "<" + name + ">";
    };
    const QString out = Format("select [Col A], `b c`, t.[d], E'x', N'y', x'1F' from t", false, false, false,
                               false, converter);
    EXPECT_EQ(Visible(out), Visible(Lines({"SELECT", "     [Col A]", "   , `b c`", "   , t.[d]", "   , E'x'",
                                           "   , N'y'", "   , x'1F'", "FROM", "     <t>"})));
    // One bracketed part is enough to keep a whole dotted word from the converter: t.[d] is not
    // offered even for its plain t. Double-quoted names, by contrast, do reach it.
    EXPECT_EQ(seen, QStringList({"t"}));
}

// A bracketed or back-quoted name over several lines is one word however the lines end: it keeps
// its line breaks and blanks, the backslash-t in it stays text, and no converter sees it.
TEST(SqlSlice, NameOverSeveralLinesIsOneWord) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(Visible(eol));
        QStringList seen;
        const TSqlNameConverter converter = [&seen](const QString& name) {
            seen.append(name);
            return "<" + name + ">";
        };
        // arg fills in each %1, so the back-quoted name holds two breaks in a row and the expected
        // output has an empty line within it. The comma and the word from inside the brackets
        // would otherwise start new lines.
        const QString text = QString("select t.[a , from%1 x\\ty].z, `b%1%1c` from u").arg(eol);
        const QString out = Format(text, false, false, false, false, converter);
        EXPECT_EQ(Visible(out), Visible(Lines({"SELECT", "     t.[a , from", " x\\ty].z", "   , `b", "", "c`",
                                               "FROM", "     <u>"})));
        EXPECT_EQ(seen, QStringList({"u"}));
    }
    // One that never closes is ordinary text.
    EXPECT_EQ(Visible(Format("select [a\r\nfrom t")),
              Visible(Lines({"SELECT", "     [a", "FROM", "     t"})));
}

TEST(SqlSlice, NoConverterLeavesNamesAsTheyAre) {
    EXPECT_EQ(Format("select MyCol from MyTable"), Lines({"SELECT", "     MyCol", "FROM", "     MyTable"}));
}

// ---------------------------------------------------------------------------------------------
// The state stack: a pop with nothing to pop changes nothing, so what follows formats as it would
// alone.

TEST(SqlSlice, StrayClosingWordsLeaveLaterStatementsAlone) {
    // The reference layout. Each prefix closes or ends something that was never opened, and the
    // statement after it must still come out exactly like this.
    const QString alone = Format("select a, b from t where x = 1 and y = 2");
    const struct {
        const char* Prefix;
        const char* Expected;
    } cases[] = {
        {"grant select on t to u;", "     grant\r\nSELECT\r\n  ON t to u;\r\n\r\n"},
        {"create index i on t(a);", "CREATE index i\r\n  ON t (a)\r\n;\r\n\r\n"},
        {") ) end ;", ")) END\r\n;\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Prefix);
        const QString out =
            Format(QString::fromLatin1(c.Prefix) + "\r\nselect a, b from t where x = 1 and y = 2");
        // Fatal, because the next check cuts the output at the length of this prefix and would
        // compare the wrong part if it did not match.
        ASSERT_TRUE(out.startsWith(QString::fromLatin1(c.Expected))) << Visible(out);
        EXPECT_EQ(Visible(out.mid(qstrlen(c.Expected))), Visible(alone));
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

TEST(SqlSlice, IndentCountsLevelsOfFiveAndTheWidthBelowText) {
    // With true the width is 5 per level; with false it is one level more, less the optional third
    // argument: (1 + 1) * 5 - 2 = 8. Negative levels count as 0, which leaves 5 or nothing.
    EXPECT_EQ(Indent(0, true), "");
    EXPECT_EQ(Indent(2, true), QString(10, ' '));
    EXPECT_EQ(Indent(1, false), QString(10, ' '));
    EXPECT_EQ(Indent(1, false, 2), QString(8, ' '));
    EXPECT_EQ(Indent(-3, false), QString(5, ' '));
    EXPECT_EQ(Indent(-3, true), "");
}

TEST(SqlSlice, IndentStopsGrowingPastSixtyFourLevels) {
    EXPECT_EQ(Indent(64, true), QString(320, ' '));
    EXPECT_EQ(Indent(65, true), QString(320, ' '));
    // The level is capped before the extra one is added: (64 + 1) * 5 - 2 = 323.
    EXPECT_EQ(Indent(100000, false, 2), QString(323, ' '));
}

// ---------------------------------------------------------------------------------------------
// Hostile shapes: deep nesting and long runs, as generated SQL or a pasted file may hold them.

QString NestedCase(int depth) {
    // Each CASE sits in the THEN branch of the one around it. Depth 2 gives: select case when a =
    // 0 then case when a = 1 then 0 else 1 end else 1 end from t.
    QString s = QStringLiteral("select ");
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral("case when a = %1 then ").arg(i);
    s += QStringLiteral("0");
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral(" else 1 end");
    return s + QStringLiteral(" from t");
}

// Depth 2 gives: select a from (select a from (select 1) x) x.
QString NestedSubSelects(int depth) {
    QString s;
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral("select a from (");
    s += QStringLiteral("select 1");
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral(") x");
    return s;
}

// Returns the widest run of leading blanks found on a line, not the length of a line.
int LongestLineIndent(const QString& out) {
    int longest = 0;
    for (const QStringView line : QStringView(out).split(u'\n')) {
        int blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        longest = std::max(longest, blanks);
    }
    return longest;
}

TEST(SqlSliceHostile, DeepNestingKeepsTheOutputWithinAFewTimesTheInput) {
    const int depth = StressRun() ? 10000 : 500;
    for (const QString& in : {NestedCase(depth), NestedSubSelects(depth)}) {
        const QString out = Format(in);
        // Each level may add a few lines of its own, with at most 64 levels of indentation before
        // each: some 90 times "select a from (". Uncapped, the indentation alone grows with the
        // depth: over a thousand times the input at this depth.
        EXPECT_LT(out.size(), 120 * in.size()) << out.size() << " for " << in.size();
        // 325 blanks is the widest indentation the cap allows: 64 levels and the one added below
        // text.
        EXPECT_LE(LongestLineIndent(out), 64 * 5 + 5);
        // Case is folded because keywords are put in upper case; blanks and line breaks are
        // dropped because only those may be added or removed.
        const auto nonBlank = [](const QString& t) {
            QString r;
            for (const QChar c : t)
                if (!c.isSpace())
                    r += c.toLower();
            return r;
        };
        EXPECT_EQ(nonBlank(out), nonBlank(in)) << "every character kept, in order";
    }
}

TEST(SqlSliceHostile, NestingBelowTheLimitIsIndentedAsBefore) {
    // Sixty levels of sub-select still indent level by level.
    EXPECT_GT(LongestLineIndent(Format(NestedSubSelects(60))), 5 * 55);
}

TEST(SqlSliceHostile, RunsOfBracketsAndNestingTakeTimeInProportionToTheirLength) {
    const int scale = StressRun() ? 10 : 1;
    // In each shape the text grows in step with n. A nested level takes roughly 20 to 40
    // characters, hence n / 20 levels. The unclosed brackets and back quotes matter most: looking
    // for a partner to the end of the text from each one would take quadratic time.
    const struct {
        const char* name;
        QString (*make)(int);
    } shapes[] = {
        {"brackets",
         [](int n) { return QStringLiteral("select ") + QString(n, u'[') + QStringLiteral(" from t"); }},
        {"closed brackets",
         [](int n) { return QStringLiteral("select ") + QString(n, u'[') + QString(n, u']'); }},
        {"back quotes",
         [](int n) { return QStringLiteral("select ") + QString(n, u'`') + QStringLiteral("a"); }},
        {"case", [](int n) { return NestedCase(n / 20); }},
        {"sub-selects", [](int n) { return NestedSubSelects(n / 20); }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Linear work takes about four times as long for four times the text, quadratic work about
        // sixteen times. Building the text is timed too, but it is itself linear.
        const double growth = GrowthByFour([&shape](int n) { (void)Format(shape.make(n)); }, 10000 * scale);
        EXPECT_LT(growth, LinearGrowthBound) << "x" << growth << " for four times the text";
    }
}

TEST(SqlSlice, SliceStringsReplacesTheTargetLinesAlsoInPlace) {
    QStringList lines{"select a from t;", "select b", "from u"};
    // Source and target are the same list, so the source must be read in full before the target is
    // cleared. The empty entry separates the two statements; the final line break adds no entry.
    SQLSliceStrings(lines, lines);
    EXPECT_EQ(lines,
              QStringList({"SELECT", "     a", "FROM", "     t;", "", "SELECT", "     b", "FROM", "     u"}));

    QStringList target{"old"};
    // Blank input must empty the target; the old entry may not survive.
    SQLSliceStrings(QStringList{"  "}, target);
    EXPECT_TRUE(target.isEmpty());

    QStringList options{"select case when a=1 then 2 end c from t"};
    // The third argument keeps the CASE expression on one line.
    SQLSliceStrings(options, target, true);
    EXPECT_EQ(target, QStringList({"SELECT", "     CASE WHEN a=1 THEN 2 END c", "FROM", "     t"}));
}

TEST(SqlSlice, ReplaceMarkerWithLineBreak) {
    // The markers are visible text, a backslash and a letter, not control characters. Matches are
    // taken from the left without overlap, so aaa with marker aa leaves one a. With marker \n the
    // text \r before it stays as text, and an empty marker changes nothing.
    const struct {
        const char* Text;
        const char* Marker;
        const char* Expected;
    } cases[] = {
        {"a\\nb", "\\n", "a\r\nb"},
        {"a\\r\\nb\\r\\n", "\\r\\n", "a\r\nb\r\n"},
        {"a\\r\\nb", "\\n", "a\\r\r\nb"},
        {"aaa", "aa", "\r\na"},
        {"abc", "", "abc"},
        {"", "\\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + c.Marker);
        EXPECT_EQ(ReplaceMarkerWithLineBreak(c.Text, c.Marker), QString(c.Expected));
    }
}

// ---------------------------------------------------------------------------------------------
// Robustness: random texts made of the keyword tables and SQL punctuation. Formatting only
// re-lays text out, so the non-blank characters come out in order (keyword casing aside).

QString NonBlankUpper(const QString& text) {
    QString result;
    for (QChar c : text)
        if (!c.isSpace())
            result.append(c.toUpper());
    return result;
}

// True when got is in with nothing but some backslash-t pairs left out: those outside literals
// and comments became line breaks.
bool SameApartFromTabMarks(const QString& in, const QString& got) {
    // Walks both texts together and skips a pair in the input only where they differ. For A\TB
    // against AB, the A matches, \T is skipped and B matches. The pair is spelled with a capital T
    // because both texts were put in upper case first.
    qsizetype i = 0, j = 0;
    while (i < in.size()) {
        if (j < got.size() && in.at(i) == got.at(j)) {
            ++i;
            ++j;
        } else if (QStringView(in).mid(i, 2) == u"\\T") {
            i += 2;
        } else {
            return false;
        }
    }
    // Characters left over in got were added by the formatter, which counts as a failure.
    return j == got.size();
}

TEST(SqlSliceRobustness, RandomTextsKeepTheirCharacters) {
    QStringList pieces{"(",          ")",      ",",   ";",     "'",  "\"",     "'abc'",   "'a''b'",
                       "'C:\\temp'", "\"Q\"",  "--",  "-- c",  "/*", "*/",     "/* c */", "a",
                       "b1",         "t.x",    "=",   "1",     "N",  "NOLOCK", "MERGE",   "SIBLINGS",
                       "DENSE_RANK", "NOWAIT", "ALL", "[a b]", "[x", "]",      "`c, d`",  "E",
                       "X'1F'",      "e'\\''", "U&",  "_utf8"};
    auto addTable = [&pieces](const auto& table) {
        for (const char* entry : table)
            pieces.append(QString::fromLatin1(entry));
    };
    addTable(ClauseKeywords);
    addTable(LineKeywords);
    addTable(PartitionKeyword);
    addTable(StatementHeads);
    addTable(InlineKeywords);
    addTable(JoinWords);
    addTable(FunctionNames);
    addTable(WindowHeads);
    // The blank is listed three times to be drawn more often. The empty separator glues pieces
    // together, which forms new words: a and b1 become ab1.
    const QStringList separators{" ", " ", " ", "", "\r\n", "\n", "\t", "  "};

    // The seed is fixed and the standard defines the generator's output, so each run tries the
    // same texts. A change to the pieces, the separators or the order of the draws gives a
    // different set.
    std::mt19937 random(20261215);
    for (int run = 0; run < 3000; ++run) {
        const int count = 1 + int(random() % 40);
        QString text;
        for (int i = 0; i < count; ++i) {
            QString piece = pieces.at(int(random() % pieces.size()));
            if (random() % 2)
                piece = piece.toLower();
            text += piece + separators.at(int(random() % separators.size()));
        }
        const bool o1 = random() % 2, o2 = random() % 2, o3 = random() % 2, o4 = random() % 2;
        SCOPED_TRACE(Visible(text));
        const QString out = Format(text, o1, o2, o3, o4);

        ASSERT_TRUE(out.isEmpty() || out.endsWith("\r\n")) << Visible(out);
        // Matches a CR without LF after it or an LF without CR before it, so each break in the
        // output must be a full CR LF, even inside literals.
        ASSERT_FALSE(out.contains(QRegularExpression("\r(?!\n)|(?<!\r)\n"))) << Visible(out);
        const QString in = NonBlankUpper(text);
        const QString got = NonBlankUpper(out);
        const QString trimmed = text.trimmed();
        // A text that starts and ends with a quote may lose that outer pair: 'a' may come out as A
        // once in upper case. The size check rules out a text that is one single quote, which
        // passes both tests but has no pair to drop.
        const bool unwrapped = trimmed.startsWith('\'') && trimmed.endsWith('\'') && in.size() >= 2 &&
                               SameApartFromTabMarks(in.mid(1, in.size() - 2), got);
        ASSERT_TRUE(SameApartFromTabMarks(in, got) || unwrapped)
            << "in:  " << in.toStdString() << "\nout: " << got.toStdString();
    }
}

} // namespace
