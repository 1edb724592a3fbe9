/*
 * Checks how TSyntAnalyzer cuts SQL text into styled tokens and how it keeps its word lists and
 * styles. The helpers walk a UTF-8 buffer: they call NextToken at a byte position and step on by
 * the Length it returns. StyleRuns joins neighbouring tokens of one style and is held against a
 * hand-written table. ScannerTokens keeps tokens apart with their rule and is held against
 * TReferenceLexer, over the same table and over generated texts. The later tests change words,
 * colours and fonts and count the RulesChanged and StylesChanged signals with spies.
 */
#include "Platform/Editor/SyntAnalyzer.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <random>

namespace {

// The text split into runs of one style, written as Style:text | Style:text.
QString StyleRuns(const TSyntAnalyzer& a, const QString& text) {
    // The analyzer takes bytes, so pos and Length count UTF-8 bytes here, not QString characters.
    const QByteArray u = text.toUtf8();
    QStringList runs;
    int runStyle = -1;
    QByteArray run;
    for (qsizetype pos = 0; pos < u.size();) {
        const TSyntToken t = a.NextToken(u.constData(), u.size(), pos);
        // A token without length would leave pos where it is and loop for ever; the returned text
        // fails the comparison instead and tells where it stopped.
        if (t.Length <= 0)
            return QStringLiteral("<no progress at %1>").arg(pos);
        // A run closes when the style changes, not at each token: "(*)" is three symbol tokens but
        // comes out as one "Symbol:(*)". The start value -1 means no run is open yet, so nothing
        // is written before the first token.
        if (t.Style != runStyle && runStyle >= 0) {
            runs << SyntStyleName(runStyle) + u':' + QString::fromUtf8(run);
            run.clear();
        }
        runStyle = t.Style;
        // Raw bytes are gathered and decoded once per run, so a character cut between two tokens
        // of one style would go unnoticed here. ScannerTokens decodes each token alone and would
        // show it.
        run += u.mid(pos, t.Length);
        pos += t.Length;
    }
    // The last run has no style change after it to close it. Empty text leaves runStyle at -1 and
    // gives an empty string.
    if (runStyle >= 0)
        runs << SyntStyleName(runStyle) + u':' + QString::fromUtf8(run);
    return runs.join(QStringLiteral(" | "));
}

// One row of the table that both the style test and the comparison with the reference lexer read.
// Text and Runs are decoded as UTF-8, so this source has to stay in UTF-8 for the Japanese rows.
struct TRunCase {
    // Becomes part of the test's name, so it may hold letters and digits but no spaces, and must
    // be unique in the table.
    const char* Name;
    const char* Text;
    const char* Runs;
};

// clang-format off
const TRunCase kRunCases[] = {
    {"DoubledDoubleQuotes", "\"a\"\"b\" x", "String:\"a\"\"b\" | Default:  | Identifier:x"},
    {"DoubledSingleQuotes", "'it''s'", "String:'it''s'"},
    {"BackQuotes", "`col` = 1", "String:`col` | Default:  | Symbol:= | Default:  | Number:1"},
    {"UnterminatedStringEndsAtLineEnd", "'abc\nselect", "String:'abc | Default:\n | Keyword:select"},
    {"UnterminatedStringEndsBeforeCrLf", "\"abc\r\nx", "String:\"abc | Default:\r\n | Identifier:x"},
    {"QuoteInsideLineComment", "-- it's\nx", "Comment:-- it's | Default:\n | Identifier:x"},
    {"BlockCommentSpansLines", "/* a\nb */x", "Comment:/* a\nb */ | Identifier:x"},
    {"NestedLookingCommentEndsAtFirstClose", "/* a /* b */ c */",
     "Comment:/* a /* b */ | Default:  | Identifier:c | Default:  | Symbol:*/"},
    {"UnterminatedBlockCommentRunsToEnd", "x /* a\nb", "Identifier:x | Default:  | Comment:/* a\nb"},
    {"QuoteInsideBlockComment", "/* 'a */ b", "Comment:/* 'a */ | Default:  | Identifier:b"},
    {"CommentMarkInsideString", "'/* a' b", "String:'/* a' | Default:  | Identifier:b"},
    {"MinusAndLineComment", "a-b--c", "Identifier:a | Symbol:- | Identifier:b | Comment:--c"},
    {"SlashAndBlockComment", "a/b/*c*/", "Identifier:a | Symbol:/ | Identifier:b | Comment:/*c*/"},
    {"OuterJoinPlus", "a.x(+) = b.x",
     "Identifier:a | Symbol:. | Identifier:x | Symbol Ext:(+) | Default:  | Symbol:= | Default:  | "
     "Identifier:b | Symbol:. | Identifier:x"},
    {"OuterJoinMinus", "x(-)", "Identifier:x | Symbol Ext:(-)"},
    {"ParenthesisPlusNumber", "(+1)", "Symbol:(+ | Number:1 | Symbol:)"},
    {"TwoCharacterOperators", "a<>b!=c^=d<=e>=f",
     "Identifier:a | Symbol:<> | Identifier:b | Symbol:!= | Identifier:c | Symbol:^= | Identifier:d | "
     "Symbol:<= | Identifier:e | Symbol:>= | Identifier:f"},
    {"LoneCaretAndBang", "a^b!c", "Identifier:a | Default:^ | Identifier:b | Default:! | Identifier:c"},
    {"BracketedNames", "[Order Details].[ID]", "Identifier Ext:[Order Details] | Symbol:. | Identifier Ext:[ID]"},
    {"BracketWithOperatorIsNoName", "[a-b]", "Default:[ | Identifier:a | Symbol:- | Identifier:b | Default:]"},
    {"EmptyBrackets", "[]", "Identifier Ext:[]"},
    {"JapaneseBracketedName", "[顧客 名]", "Identifier Ext:[顧客 名]"},
    {"JapaneseNameIsDefault", "select 顧客名, a列 from t",
     "Keyword:select | Default: 顧客名 | Symbol:, | Default:  | Identifier:a列 | Default:  | Keyword:from | "
     "Default:  | Identifier:t"},
    {"JapaneseLettersContinueAWord", "as顧客 as", "Identifier:as顧客 | Default:  | Keyword:as"},
    {"FloatWithNegativeExponent", "1.5e-3", "Number:1.5e-3"},
    {"FloatWithUpperExponent", "1.5E+3", "Number:1.5E+3"},
    {"FloatTwoDigitsExponent", "15e3", "Number:15e3"},
    {"SingleDigitExponentIsNoFloat", "1e5", "Number:1 | Identifier:e5"},
    {"FloatThenDot", "12.34.5", "Number:12.34 | Symbol:. | Number:5"},
    {"TrailingDot", "1.", "Number:1 | Symbol:."},
    {"LeadingDot", ".5", "Symbol:. | Number:5"},
    {"ExponentWithoutDigits", "1.5e", "Number:1.5 | Identifier:e"},
    {"ExponentSignWithoutDigits", "22e-", "Number:22 | Identifier:e | Symbol:-"},
    {"NumberThenLetters", "123abc", "Number:123 | Identifier:abc"},
    {"KeywordsInMixedCase", "SeLeCt Count(*) FrOm t WHERE x Is NoT NuLL",
     "Keyword:SeLeCt | Default:  | Function:Count | Symbol:(*) | Default:  | Keyword:FrOm | Default:  | "
     "Identifier:t | Default:  | Keyword:WHERE | Default:  | Identifier:x | Default:  | Keyword:Is | "
     "Default:  | Keyword:NoT | Default:  | Keyword:NuLL"},
    {"Expressions", "CASE WHEN a THEN 1 ELSE 2 END",
     "Expression:CASE | Default:  | Expression:WHEN | Default:  | Identifier:a | Default:  | "
     "Expression:THEN | Default:  | Number:1 | Default:  | Expression:ELSE | Default:  | Number:2 | "
     "Default:  | Expression:END"},
    {"FunctionExtWins", "Decode(x) substr", "Function Ext:Decode | Symbol:( | Identifier:x | Symbol:) | Default:  | Function:substr"},
    {"UnderscoreIdentifier", "_tmp1 x_2", "Identifier:_tmp1 | Default:  | Identifier:x_2"},
    {"KeywordPrefixIsNoKeyword", "selected fromage", "Identifier:selected | Default:  | Identifier:fromage"},
};
// clang-format on

class SyntAnalyzerRuns : public ::testing::TestWithParam<TRunCase> {};

// Each row gets a fresh analyzer, so the expected runs rest on the default word lists and no row
// can influence another.
TEST_P(SyntAnalyzerRuns, GivesTheStyleRuns) {
    TSyntAnalyzer a;
    EXPECT_EQ(StyleRuns(a, QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Runs));
}

INSTANTIATE_TEST_SUITE_P(Sql, SyntAnalyzerRuns, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The rules written as regular expressions and matched the slow way: anchored at each position,
// in rule order, the first match wins. "\w" is spelt out as the Unicode word class, "\d" as ASCII
// digits, the case-insensitive letters as both cases, and "end of text" as \z.
struct TReferenceLexer {
    // Rule number and pattern in order of priority. Tokens stops at the first pattern that
    // matches, so moving an entry changes the result.
    std::vector<std::pair<int, QRegularExpression>> Rules;

    // Builds the patterns with multiline matching, where $ matches at each line end. Strings rely
    // on that to stop at the end of their line when no closing quote follows. The block comment
    // needs \z instead, or an unterminated one would end at its first line break.
    TReferenceLexer() {
        // Letters, digits, combining marks and connecting punctuation of any script. They may
        // continue a name but not start one: "as顧客" is one identifier, while "顧客名" matches no rule
        // and falls out character by character.
        const QString w = QStringLiteral("\\p{L}\\p{N}\\p{M}\\p{Pc}");
        // An invalid pattern would match nothing and show up merely as puzzling mismatches, so it
        // is reported here with its text.
        const auto add = [this](int rule, const QString& pattern) {
            QRegularExpression re(pattern, QRegularExpression::MultilineOption);
            EXPECT_TRUE(re.isValid()) << pattern.toStdString();
            Rules.emplace_back(rule, re);
        };
        // (*ANYCRLF) makes both CR and LF end a line, so in "abc\r\n the string stops before the
        // CR; it has to stand at the start of the pattern. The match is lazy, so a doubled quote
        // is not an escape: "a""b" gives two string tokens side by side, which StyleRuns shows as
        // one run.
        add(trString, QStringLiteral("(*ANYCRLF)\".*?(\"|$)"));
        add(trString2, QStringLiteral("(*ANYCRLF)'.*?('|$)"));
        add(trString3, QStringLiteral("(*ANYCRLF)`.*?(`|$)"));
        add(trComment, QStringLiteral("(?s)/\\*.*?(\\*/|\\z)"));
        add(trComment2, QStringLiteral("(*ANYCRLF)--.*"));
        // Has to come before the single symbols, or "<=" would be read as "<" and "=". "(+"
        // without its closing parenthesis doesn't match here, so "(+1)" falls through to the
        // single symbols "(" and "+".
        add(trSymbol2, QStringLiteral("!=|<>|\\^=|<=|>=|\\(\\+\\)|\\(-\\)"));
        add(trSymbol, QStringLiteral("[/,.;:()=<>+\\-*]"));
        add(trIdentifier, QStringLiteral("[a-zA-Z_][%1]*").arg(w));
        // Between the brackets stand word characters and plain spaces, or nothing at all, so "[]"
        // is a name. In "[a-b]" the minus breaks the match; the bracket is then an unmatched
        // character and a, - and b are read on their own.
        add(trIdentifierExt, QStringLiteral("\\[[%1\\x20]*\\]").arg(w));
        // Has to come before the integer rule, which would take the digits in front of the dot.
        // The exponent form wants at least two digits before the e, with or without a dot among
        // them: "15e3" and "1.5e-3" match, "1e5" doesn't and becomes the integer 1 and the name
        // e5. "1.5e" has no exponent digits, so the second form takes 1.5 and leaves the e.
        add(trFloat, QStringLiteral("[0-9]+\\.?[0-9]+[eE][+\\-]?[0-9]+|[0-9]+\\.[0-9]+"));
        add(trInteger, QStringLiteral("[0-9]+"));
        add(trAlias, QStringLiteral("[a-zA-Z_][%1]*").arg(w));
    }

    // Tokens as "rule:text", one per matched token or unmatched character.
    QStringList Tokens(const QString& text) const {
        // Unlike the scanner, this walks UTF-16 units. The positions of the two differ, so the
        // comparison is made on the decoded text of the tokens.
        QStringList out;
        for (qsizetype pos = 0; pos < text.size();) {
            qsizetype len = 0;
            int rule = trNone;
            for (const auto& [r, re] : Rules) {
                // Anchored at pos: an unanchored search would find a token further on and hide the
                // characters skipped on the way.
                const auto m = re.match(text, pos, QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
                if (m.hasMatch() && m.capturedLength() > 0) {
                    rule = r;
                    len = m.capturedLength();
                    break;
                }
            }
            // A character no rule takes becomes a token of its own. One outside the basic plane,
            // such as 😀, fills two units and has to stay whole, or its halves would not compare
            // equal to the scanner's text.
            if (rule == trNone)
                len = text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
            out << QString::number(rule) + u':' + text.mid(pos, len);
            pos += len;
        }
        return out;
    }
};

// Writes the scanner's tokens in the "rule:text" form of TReferenceLexer::Tokens, so that the two
// lists can be compared directly. Neighbours are not joined, so a token split in the wrong place
// shows even when its style is right.
QStringList ScannerTokens(const TSyntAnalyzer& a, const QString& text) {
    const QByteArray u = text.toUtf8();
    QStringList out;
    for (qsizetype pos = 0; pos < u.size();) {
        const TSyntToken t = a.NextToken(u.constData(), u.size(), pos);
        // The marker stays in the list, so the comparison fails and still shows the tokens found
        // before the standstill.
        if (t.Length <= 0) {
            out << QStringLiteral("<no progress>");
            break;
        }
        out << QString::number(t.Rule) + u':' + QString::fromUtf8(u.mid(pos, t.Length));
        pos += t.Length;
    }
    return out;
}

// Ties the reference lexer to the hand-written table: a wrong pattern in it shows here by the name
// of the row, before the generated texts are looked into.
TEST(SyntAnalyzerScanner, MatchesTheRulesOnTheCaseTable) {
    TSyntAnalyzer a;
    TReferenceLexer ref;
    for (const TRunCase& c : kRunCases) {
        const QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(ScannerTokens(a, text), ref.Tokens(text)) << c.Name;
    }
}

// Texts drawn from the characters the rules care about, so every rule meets its neighbours.
TEST(SyntAnalyzerScanner, MatchesTheRulesOnGeneratedTexts) {
    // Quotes, brackets, operators and line breaks open or end tokens. The wide digit １, the wide
    // underscore ＿ and the combining accent can continue a name but start neither a number nor a
    // name, and 😀 matches no rule.
    const QStringList alphabet = {
        "a", "Z", "_", "e",  "E",  "x",  "1",  "0",  ".",  "+", "-",      "*", "/", "(",
        ")", "[", "]", " ",  "\n", "\r", "'",  "\"", "`",  "!", "=",      "<", ">", "^",
        ",", ";", ":", "顧", "ー", "１", "＿", "é",  "\t", "#", "\u0301", "😀",
    };
    TSyntAnalyzer a;
    TReferenceLexer ref;
    // The fixed seed gives the same texts on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> len(0, 30);
    int mismatches = 0;
    // Stops after five mismatches, as one wrong rule would otherwise flood the log. A drawn length
    // of 0 also tests the empty text.
    for (int i = 0; i < 3000 && mismatches < 5; ++i) {
        QString text;
        for (int n = len(gen); n > 0; --n)
            text += alphabet.at(pick(gen));
        const QStringList got = ScannerTokens(a, text);
        const QStringList want = ref.Tokens(text);
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "text: " << text.toStdString() << "\n scanner:   " << got.join(" ").toStdString()
                          << "\n reference: " << want.join(" ").toStdString();
        }
    }
}

TEST(SyntAnalyzerWords, AddedEntriesAreSplitLowerCasedAndKeptOnce) {
    TSyntAnalyzer a;
    QSignalSpy rules(&a, &TSyntAnalyzer::RulesChanged);
    // "PARTITION BY" and "ORDER BY" both bring in "by", and "select" is a keyword already; all
    // three entries arrive in one call and send one signal.
    a.AddWords(TSyntWordRule::wrKeyword, {"PARTITION BY", "ORDER BY", "select"});
    const QStringList words = a.Words(TSyntWordRule::wrKeyword);
    EXPECT_EQ(words.count("by"), 1);
    EXPECT_EQ(words.count("select"), 1);
    EXPECT_TRUE(words.contains("partition"));
    EXPECT_EQ(rules.count(), 1);
    EXPECT_EQ(StyleRuns(a, "Partition"), "Keyword:Partition");
    a.AddWords(TSyntWordRule::wrKeyword, {"BY"});
    EXPECT_EQ(rules.count(), 1) << "nothing new, no restyle";
}

TEST(SyntAnalyzerWords, TheLaterListWinsForAWordInTwoLists) {
    TSyntAnalyzer a;
    // By default max is a keyword. Once MAX is listed as a function too, the function style wins,
    // whatever the case of the word in the text.
    EXPECT_EQ(StyleRuns(a, "max"), "Keyword:max");
    a.AddWords(TSyntWordRule::wrFunction, {"MAX", "ROW_NUMBER"});
    EXPECT_EQ(StyleRuns(a, "max row_number"), "Function:max | Default:  | Function:row_number");
}

TEST(SyntAnalyzerStyles, NamesAreTheStyleNames) {
    const QStringList names = {"Default",      "Keyword",     "Function",   "Function Ext",   "Number",
                               "String",       "Expression",  "Identifier", "Identifier Ext", "Symbol",
                               "Symbol Ext",   "Alias",       "Comment",    "Table",          "Current Block",
                               "Marked block", "Current Line"};
    // Stops the test on a difference in size, since the loop indexes names up to ssStyleCount. The
    // position in the list is the style number.
    ASSERT_EQ(names.size(), ssStyleCount);
    for (int i = 0; i < ssStyleCount; ++i) {
        EXPECT_EQ(SyntStyleName(i), names.at(i));
        EXPECT_EQ(SyntStyleByName(names.at(i)), i);
    }
    // The lookup minds the case of the name and gives -1 for one it doesn't know.
    EXPECT_EQ(SyntStyleByName("keyword"), -1);
}

TEST(SyntAnalyzerStyles, AssignCopiesStylesFontAndWords) {
    TSyntAnalyzer a;
    a.SetStyleTextColor(ssKeyword, QColor(0x77, 0x88, 0xFF));
    a.SetStyleBgColor(ssMarkedBlock, QColor(0x6F, 0x66, 0x28));
    a.SetStyleFontStyle(ssComment, fsItalic | fsBold);
    a.SetDefaultFont(QFont("Noto Sans Mono CJK JP", 13));
    a.AddWords(TSyntWordRule::wrFunction, {"NVL"});

    TSyntAnalyzer white;
    QSignalSpy styles(&white, &TSyntAnalyzer::StylesChanged);
    white.Assign(a);
    // Assign changes colours, font styles and the font, yet listeners restyle once.
    EXPECT_EQ(styles.count(), 1);
    for (int s = 0; s < ssStyleCount; ++s)
        EXPECT_EQ(white.Style(s), a.Style(s)) << SyntStyleName(s).toStdString();
    EXPECT_EQ(white.DefaultFont(), a.DefaultFont());
    EXPECT_EQ(StyleRuns(white, "nvl"), "Function:nvl");

    // The copy is recoloured on its own.
    white.SetStyleTextColor(ssKeyword, QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(a.Style(ssKeyword).TextColor, QColor(0x77, 0x88, 0xFF));
    // StyleFont puts the style's italic and bold flags on the default font, which is where the 13
    // points come from.
    EXPECT_TRUE(white.StyleFont(ssComment).italic());
    EXPECT_TRUE(white.StyleFont(ssComment).bold());
    EXPECT_EQ(white.StyleFont(ssComment).pointSize(), 13);
}

TEST(SyntAnalyzerStyles, AnUpdateSendsEachChangeOnceAtItsEnd) {
    TSyntAnalyzer a;
    QSignalSpy styles(&a, &TSyntAnalyzer::StylesChanged);
    QSignalSpy rules(&a, &TSyntAnalyzer::RulesChanged);
    a.BeginUpdate();
    a.BeginUpdate();
    for (int s = 0; s < ssStyleCount; ++s)
        a.SetStyleTextColor(s, QColor(0x12, 0x34, s));
    a.AddWords(TSyntWordRule::wrKeyword, {"MERGE"});
    // Updates nest: this call closes the inner one, and the signals wait for the outer one.
    a.EndUpdate();
    EXPECT_EQ(styles.count(), 0);
    EXPECT_EQ(rules.count(), 0);
    a.EndUpdate();
    EXPECT_EQ(styles.count(), 1);
    EXPECT_EQ(rules.count(), 1);
    a.EndUpdate(); // unmatched: nothing
    // Outside an update a change is sent at once. The count goes from 1 to 2, so the unmatched
    // EndUpdate before it neither sent a signal nor held this one back.
    a.SetStyleFontStyle(ssKeyword, 0);
    EXPECT_EQ(styles.count(), 2);
}

} // namespace
