// The RTF reader and writer: what a RichEdit-style value holds (Japanese text in the document's code
// page, bold, italic, underline, colour, \uN, paragraphs, tabs and line breaks), groups it does not
// model kept byte for byte, edits written back as RTF, and damaged or hostile input.
#include "Platform/Text/RtfText.h"

#include "tests/support/QtPrint.h"
#include <gtest/gtest.h>
#include <ostream>

// Lets gtest and the "<< out" messages show byte arrays as readable text. It is declared in the
// global namespace, where Qt's default build puts QByteArray, so that argument-dependent lookup
// finds it from inside gtest's own templates. Going through std::string keeps the full length,
// embedded NUL bytes included.
inline std::ostream& operator<<(std::ostream& os, const QByteArray& s) {
    return os << s.toStdString();
}

namespace {

const QByteArray WordPad =
    "{\\rtf1\\ansi\\ansicpg932\\deff0\\nouicompat\\deflang1033\\deflangfe1041"
    "{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}{\\f1\\fnil\\fcharset0 Calibri;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Riched20 10.0.19041;}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang1041\\'93\\'fa\\'96\\'7b\\'8c\\'ea {\\b bold} \\i it\\i0  "
    "\\ul under\\ulnone  \\cf1 red\\cf0\\par\r\n"
    "\\pard\\qc\\f1 centre \\u12354? \\{x\\}\\tab y\\line z\\par\r\n"
    "}\r\n";

// Matches the whole text of a run, spaces included, and returns the first hit. The pointer goes
// into p.Runs, so it is good only while that paragraph lives and its runs are not added to or
// removed. Null means no such run, hence the ASSERT_TRUE before each use.
const TRtfRun* RunWith(const TRtfParagraph& p, const QString& text) {
    for (const TRtfRun& r : p.Runs)
        if (r.Text == text)
            return &r;
    return nullptr;
}

TEST(RtfText, ReadsTextFormatsAndParagraphs) {
    const TRtfReadResult r = ReadRtf(WordPad);
    ASSERT_TRUE(r.IsRtf);
    ASSERT_TRUE(r.Editable) << r.Problem;
    const TRtfDocument& d = r.Document;
    ASSERT_EQ(d.Paragraphs.size(), 2u);
    EXPECT_TRUE(d.EndsWithPar);
    // Paragraphs are joined with "\n" and the last one adds none; \line becomes U+2028, which
    // keeps it distinct from a paragraph break. The first space after a control word only ends
    // that word, so "\i0" followed by two spaces yields one space of text.
    EXPECT_EQ(d.PlainText(), QStringLiteral("日本語 bold it under red\ncentre \u3042 {x}\ty\u2028z"));
    const TRtfParagraph& p0 = d.Paragraphs[0];
    // Extra holds the paragraph controls the model has no field for, in source order. The \pard
    // that starts the paragraph is not among them.
    EXPECT_EQ(p0.Extra, QByteArray("\\sa200\\sl276\\slmult1"));
    // The space belongs to this run: a hex escape takes no delimiter, so the blank after \'ea is
    // text, and the run ends only where the bold group opens.
    const TRtfRun* jp = RunWith(p0, QStringLiteral("日本語 "));
    ASSERT_TRUE(jp);
    EXPECT_EQ(jp->Format.Extra, QByteArray("\\f0\\fs22\\lang1041"));
    EXPECT_FALSE(jp->Format.Bold);
    const TRtfRun* bold = RunWith(p0, QStringLiteral("bold"));
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->Format.Bold);
    const TRtfRun* italic = RunWith(p0, QStringLiteral("it"));
    ASSERT_TRUE(italic);
    EXPECT_TRUE(italic->Format.Italic);
    const TRtfRun* under = RunWith(p0, QStringLiteral("under"));
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->Format.Underline);
    const TRtfRun* red = RunWith(p0, QStringLiteral("red"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->Format.Color, 1);
    ASSERT_EQ(d.Colors.size(), 3u);
    // The leading semicolon of the table makes an entry without a colour, so entry 0 is empty,
    // \cf1 is red and three semicolons give three entries.
    EXPECT_FALSE(d.Colors[0].has_value());
    EXPECT_EQ(*d.Colors[1], (TRtfColor{255, 0, 0}));
    EXPECT_EQ(d.Paragraphs[1].Extra, QByteArray("\\qc"));
    // The header is kept as it was, colour table aside.
    EXPECT_TRUE(d.Prolog.startsWith("\\rtf1\\ansi\\ansicpg932\\deff0"));
    EXPECT_TRUE(d.Prolog.contains(
        "{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}{\\f1\\fnil\\fcharset0 Calibri;}}"));
    EXPECT_TRUE(d.Prolog.contains("{\\*\\generator Riched20 10.0.19041;}\\viewkind4\\uc1 "));
    // The table is held in Colors and written from there; a second copy in the prolog would put it
    // in the output twice.
    EXPECT_FALSE(d.Prolog.contains("colortbl"));
}

TEST(RtfText, WrittenDocumentReadsBackTheSame) {
    const QByteArray cases[] = {
        WordPad,
        "{\\rtf1 plain}",
        "{\\rtf1\\ansi \\b\\i\\ul all three\\b0\\i0\\ul0  none\\par}",
        "{\\rtf1{\\colortbl;\\red1\\green2\\blue3}\\cf1 no closing semicolon}",
        "{\\rtf1\\ansi\\uc0\\u8364\\u-4064 \\u55357\\u56832 surrogates}",
        "{\\rtf1\\pard\\tx720\\tx1440\\li100 tabs\\tab a\\tab b\\par\\pard second\\par\\par}",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 big {\\fs10 small} big\\par}",
        "{\\rtf1 \\~\\-\\_\\emdash\\lquote x\\rquote}",
        "{\\rtf1}",
    };
    for (const QByteArray& in : cases) {
        SCOPED_TRACE(in.toStdString());
        const TRtfReadResult r = ReadRtf(in);
        ASSERT_TRUE(r.Editable) << r.Problem;
        const QByteArray out = WriteRtf(r.Document);
        const TRtfReadResult again = ReadRtf(out);
        ASSERT_TRUE(again.Editable) << again.Problem << " in " << out;
        EXPECT_EQ(again.Document.PlainText(), r.Document.PlainText());
        EXPECT_TRUE(again.Document.Paragraphs == r.Document.Paragraphs) << out;
        EXPECT_TRUE(again.Document.Colors == r.Document.Colors);
        EXPECT_EQ(again.Document.EndsWithPar, r.Document.EndsWithPar);
        // One write must reach a fixed point: reading the output and writing it again gives the
        // same bytes, so repeated saves do not drift.
        EXPECT_EQ(WriteRtf(again.Document), out);
    }
}

TEST(RtfText, UnknownGroupsAreKeptByteForByte) {
    const QByteArray bookmark = "{\\*\\bkmkstart 見出し}";
    // Counting braces alone would end this group in the wrong place. The \{ is an escaped
    // character, and \bin4 makes the next four bytes, "}{x{", raw data; only the brace after them
    // closes the group.
    const QByteArray picture =
        "{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv \\{not a brace}}}\\pngblip\\picw1\\pich1 "
        "89504e47\\bin4 }{x{}";
    const QByteArray header = "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23;}}}";
    const QByteArray in =
        "{\\rtf1\\ansi" + header + "\\pard before" + bookmark + "middle" + picture + "\\page after\\par}";
    const TRtfReadResult r = ReadRtf(in);
    ASSERT_TRUE(r.Editable) << r.Problem;
    // Kept groups and \page add nothing to the plain text, so the three words run together.
    EXPECT_EQ(r.Document.PlainText(), QStringLiteral("beforemiddleafter"));
    EXPECT_TRUE(r.Document.Prolog.contains(header));
    // Edit the text around them: the groups stay where they were.
    TRtfDocument d = r.Document;
    for (TRtfRun& run : d.Paragraphs[0].Runs)
        if (run.Text == QStringLiteral("middle"))
            run.Text = QStringLiteral("真ん中");
    const QByteArray out = WriteRtf(d);
    EXPECT_TRUE(out.contains(header)) << out;
    EXPECT_TRUE(out.contains(bookmark)) << out;
    EXPECT_TRUE(out.contains(picture)) << out;
    // The blank must stay with the control: without it the text behind would join the word and
    // read as \pageafter.
    EXPECT_TRUE(out.contains("\\page ")) << out;
    const TRtfReadResult again = ReadRtf(out);
    ASSERT_TRUE(again.Editable) << again.Problem;
    EXPECT_EQ(again.Document.PlainText(), QStringLiteral("before真ん中after"));
    EXPECT_LT(out.indexOf(bookmark), out.indexOf(picture));
}

TEST(RtfText, AnEditWithANewColourExtendsTheTableAndKeepsItsEntries) {
    const QByteArray in =
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\ctint10\\red0\\green128\\blue0;}x\\par}";
    TRtfReadResult r = ReadRtf(in);
    ASSERT_TRUE(r.Editable) << r.Problem;
    TRtfDocument& d = r.Document;
    ASSERT_EQ(d.Colors.size(), 3u);
    // A colour already in the table gives its existing index and adds nothing, unlike the blue
    // below, which is appended as entry 3.
    EXPECT_EQ(d.ColorIndex(TRtfColor{255, 0, 0}), 1);
    TRtfRun run;
    run.Text = QStringLiteral("青");
    // The colour is looked up on the same document that is written later, since the index means
    // something only in that document's table.
    run.Format.Color = d.ColorIndex(TRtfColor{0, 0, 255});
    run.Format.Bold = true;
    EXPECT_EQ(run.Format.Color, 3);
    d.Paragraphs[0].Runs.push_back(run);
    const QByteArray out = WriteRtf(d);
    EXPECT_TRUE(out.contains("{\\colortbl;\\red255\\green0\\blue0;\\ctint10\\red0\\green128\\blue0;"
                             "\\red0\\green0\\blue255;}"))
        << out;
    const TRtfReadResult again = ReadRtf(out);
    ASSERT_TRUE(again.Editable);
    const TRtfRun* blue = RunWith(again.Document.Paragraphs[0], QStringLiteral("青"));
    ASSERT_TRUE(blue);
    EXPECT_TRUE(blue->Format.Bold);
    EXPECT_EQ(*again.Document.Colors[size_t(blue->Format.Color)], (TRtfColor{0, 0, 255}));
}

// The rejected inputs include a start cut off inside the \rtf word and one without the backslash.
// Blanks and line breaks before the opening brace are accepted, as the last check shows.
TEST(RtfText, NotRtfIsSaidSo) {
    for (const QByteArray& in : {QByteArray(), QByteArray("plain text"), QByteArray("<p>html</p>"),
                                 QByteArray("{\\rt"), QByteArray("{rtf1}")}) {
        EXPECT_FALSE(ReadRtf(in).IsRtf) << in;
        EXPECT_FALSE(LooksLikeRtf(in)) << in;
    }
    EXPECT_TRUE(LooksLikeRtf("\r\n {\\rtf1}"));
}

struct TDamagedCase {
    // Becomes the last part of the gtest name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* Name;
    QByteArray Input;
    // Null skips the comparison of the text and leaves only the flags and the message to be
    // checked.
    const char* ShownText; // what is still shown, read-only
};

class RtfDamaged : public ::testing::TestWithParam<TDamagedCase> {};

// Damaged input still counts as RTF: IsRtf stays true, Editable turns false and Problem carries a
// full Japanese sentence, while the text read so far remains available.
TEST_P(RtfDamaged, IsShownReadOnlyWithAReason) {
    const TDamagedCase& c = GetParam();
    const TRtfReadResult r = ReadRtf(c.Input);
    EXPECT_TRUE(r.IsRtf);
    EXPECT_FALSE(r.Editable);
    EXPECT_FALSE(r.Problem.isEmpty());
    EXPECT_TRUE(r.Problem.endsWith(u'。')) << r.Problem;
    if (c.ShownText) {
        EXPECT_EQ(r.Document.PlainText(), QString::fromUtf8(c.ShownText));
    }
}

// The braces balance, so depth is the only thing wrong. At 100000 levels a reader that recursed
// for each group could run out of stack.
QByteArray Nested(int depth) {
    return "{\\rtf1 " + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
}

// Thousands of different controls, each followed by text: a run's list of controls is capped.
QByteArray ManyControls(int count) {
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < count; ++i) {
        QByteArray word;
        // Spells i in base 26 with the lowest digit first: 0 gives "a", 26 gives "ab", 27 gives
        // "bb". The isEmpty test lets 0 produce a letter, and no two values share a word. Letters
        // are used because digits would be read as the control's parameter.
        for (int n = i; n > 0 || word.isEmpty(); n /= 26)
            word += char('a' + n % 26);
        rtf += "\\zz" + word + " x";
    }
    return rtf + "}";
}

// Puts the nesting inside a \* group, which is kept as bytes instead of being read as text, so the
// depth limit is tested on that path too.
QByteArray NestedKept(int depth) {
    return "{\\rtf1 a{\\*\\x" + QByteArray(depth, '{') + QByteArray(depth, '}') + "}b}";
}

// Two kinds of input end up read-only. Where the structure breaks, reading stops and the text
// before the break is shown. Where it is sound but cannot be edited, as in Table, Field or
// BinInText, all the text is shown: \bin2 swallows "{}" and leaves "abcd". The parameter
// 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits, so it must be refused and not
// cut down.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfDamaged,
    ::testing::Values(
        TDamagedCase{"NoClosingBrace", "{\\rtf1 cut here", "cut here"},
        TDamagedCase{"CutHexByte", "{\\rtf1 ab\\'8", "ab"},
        TDamagedCase{"BadHexByte", "{\\rtf1 ab\\'zz cd}", "ab"},
        TDamagedCase{"CutControl", "{\\rtf1 ab\\", "ab"},
        TDamagedCase{"BinPastTheEnd", "{\\rtf1 ab{\\*\\x\\bin999999 12}}", "ab"},
        TDamagedCase{"BinInText", "{\\rtf1 ab\\bin2 {}cd}", "abcd"},
        TDamagedCase{"HugeParameter", "{\\rtf1 ab\\fs99999999999 cd}", "ab"},
        TDamagedCase{"ParameterOutOfRange", "{\\rtf1 ab\\fs4294967296 cd}", "ab"},
        TDamagedCase{"LongWord", "{\\rtf1 ab\\" + QByteArray(40, 'a') + " cd}", "ab"},
        TDamagedCase{"DeepNesting", Nested(100000), nullptr},
        TDamagedCase{"DeepNestingInKeptGroup", NestedKept(100000), "a"},
        TDamagedCase{"UnclosedKeptGroup", "{\\rtf1 a{\\*\\generator x}", "a"},
        TDamagedCase{"ManyControls", ManyControls(20000), nullptr},
        TDamagedCase{"TextAfterTheEnd", "{\\rtf1 a}tail", "a"},
        TDamagedCase{"Table", "{\\rtf1\\trowd\\cellx1000 a\\cell b\\cell\\row}", "a\tb\t"},
        TDamagedCase{"Field", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link"},
        TDamagedCase{"ColourTableInText", "{\\rtf1 a{\\colortbl;\\red1\\green1\\blue1;}b}", "ab"}),
    [](const ::testing::TestParamInfo<TDamagedCase>& info) { return std::string(info.param.Name); });

TEST(RtfText, UnicodeFallbackIsSkippedAndCodePageBytesDecoded) {
    const TRtfReadResult r =
        ReadRtf("{\\rtf1\\ansi\\ansicpg932\\uc2 \\u12354\\'82\\'a0x{\\uc1\\u12356?}\\'82\\'a4\\par}");
    ASSERT_TRUE(r.Editable) << r.Problem;
    EXPECT_EQ(r.Document.PlainText(), QStringLiteral("\u3042x\u3044\u3046"));
}

} // namespace
