/*
 * Exercises TSyntaxMemo together with TSyntAnalyzer, mostly by changing something through their
 * own methods and reading back through SendScintilla what the editor really draws with.
 * Highlighting tests follow a fixed order: attach an analyzer, set the text, force the styling
 * with StyleRest, then ask StyleOf for the style at a word. Colour tests compare setter, getter
 * and Scintilla's own value. The last tests grab the widget, either to save sample pictures or to
 * check the pixels of gutter markers.
 */
#include "Platform/Editor/SyntaxMemo.h"

#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Editor/SyntLexer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Sci = QsciScintillaBase;

// Scintilla keeps colours as 0xBBGGRR.
QColor SciColor(long bgr) {
    // For example 0xFF8877 becomes QColor(0x77, 0x88, 0xFF): the lowest byte is red.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Styles whatever the editor has not styled yet, as painting would.
void StyleRest(TSyntaxMemo& m) {
    // Scintilla styles lazily, as text comes into view, and an edit moves the styled end back to
    // where it happened. Starting at that end and going on to -1, the end of the document, covers
    // what is stale without touching the rest, so a test also sees whether the lexer can resume in
    // the middle.
    m.SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(m.SendScintilla(Sci::SCI_GETENDSTYLED)),
                    -1L);
}

// The style name at the first occurrence of needle (counted from its `skip`th occurrence).
QString StyleOf(TSyntaxMemo& m, const QString& needle, int skip = 0) {
    const QString text = m.Text();
    // Starting at -1 makes the first lookup begin at 0; each further one begins a character after
    // the last hit.
    qsizetype at = -1;
    for (int i = 0; i <= skip; ++i)
        at = text.indexOf(needle, at + 1);
    // A missing word comes back as readable text, so the failing comparison names it.
    if (at < 0)
        return QStringLiteral("<no %1>").arg(needle);
    // Scintilla counts UTF-8 bytes while indexOf counts characters, hence BytePos. Only the style
    // of the first character of needle is read.
    return SyntStyleName(static_cast<int>(
        m.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(m.BytePos(static_cast<int>(at))))));
}

// Members are destroyed in reverse order, so Memo goes first and its analyzer outlives it. Keep
// Analyzer declared above Memo.
class SyntaxMemoTest : public ::testing::Test {
protected:
    TSyntAnalyzer Analyzer;
    TSyntaxMemo Memo;
    void SetUp() override { Memo.SetSyntAnalyzer(&Analyzer); }
    void Load(const QString& text) {
        Memo.SetText(text);
        StyleRest(Memo);
    }
    void InsertAt(const QString& before, const QString& what) {
        const int at = static_cast<int>(Memo.Text().indexOf(before));
        // A failed ASSERT ends only this helper, not the test that called it, and needs a function
        // that returns void.
        ASSERT_GE(at, 0) << before.toStdString();
        Memo.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(Memo.BytePos(at)),
                           what.toUtf8().constData());
        StyleRest(Memo);
    }
};

TEST_F(SyntaxMemoTest, TypingInsideAMultiLineCommentKeepsTheRestOfItAComment) {
    Load("select 1\n/* a\nb\nc */ select 2\nfrom t");
    ASSERT_EQ(StyleOf(Memo, "c */"), "Comment");
    ASSERT_EQ(StyleOf(Memo, "select 2"), "Keyword");
    // The edit falls on the last line of the comment, whose own text does not show that it began
    // earlier. Styling that resumes here has to know that the line starts inside a comment.
    InsertAt("c */", "x");
    EXPECT_EQ(StyleOf(Memo, "xc"), "Comment");
    EXPECT_EQ(StyleOf(Memo, "*/"), "Comment");
    EXPECT_EQ(StyleOf(Memo, "select 2"), "Keyword");
    EXPECT_EQ(StyleOf(Memo, "from"), "Keyword");
}

TEST_F(SyntaxMemoTest, KeysTypedInsideACommentKeepItAComment) {
    Load("/* first\nsecond\nthird */ where");
    Memo.SetSelection(static_cast<int>(Memo.Text().indexOf("third")), 0);
    // Real key events take the path of a user's typing, unlike InsertAt, which puts the text in by
    // a direct Scintilla message.
    QTest::keyClicks(&Memo, "and ");
    StyleRest(Memo);
    ASSERT_TRUE(Memo.Text().contains("and third"));
    EXPECT_EQ(StyleOf(Memo, "and"), "Comment");
    EXPECT_EQ(StyleOf(Memo, "where"), "Keyword");
}

TEST_F(SyntaxMemoTest, ClosingACommentRestylesTheLinesAfterIt) {
    Load("/* a\nselect\nfrom\n");
    ASSERT_EQ(StyleOf(Memo, "from"), "Comment");
    InsertAt("\nselect", " */");
    EXPECT_EQ(StyleOf(Memo, "select"), "Keyword");
    EXPECT_EQ(StyleOf(Memo, "from"), "Keyword");
}

TEST_F(SyntaxMemoTest, OpeningACommentTurnsTheFollowingLinesIntoIt) {
    Load("select\nfrom\nwhere");
    // This comment is never closed, so it runs to the end of the text.
    InsertAt("from", "/*");
    EXPECT_EQ(StyleOf(Memo, "from"), "Comment");
    EXPECT_EQ(StyleOf(Memo, "where"), "Comment");
    EXPECT_EQ(StyleOf(Memo, "select"), "Keyword");
}

TEST_F(SyntaxMemoTest, AddedWordsRestyleTheText) {
    Load("select nvl(a, 0)");
    ASSERT_EQ(StyleOf(Memo, "nvl"), "Identifier");
    // There is no StyleRest after this call: the analyzer's change must make the editor restyle by
    // itself. The word is given as NVL and matches nvl, so case does not count.
    Analyzer.AddWords(TSyntWordRule::wrFunction, {"NVL"});
    EXPECT_EQ(StyleOf(Memo, "nvl"), "Function");
}

TEST_F(SyntaxMemoTest, SelectionAndCaretCountCharacters) {
    Memo.SetText(QString::fromUtf8("あいう\nabc"));
    // Each kana takes three bytes in UTF-8, so characters 1 to 3 are bytes 3 to 9 in Scintilla.
    // The caret ends up behind the selection, at column 3.
    Memo.SetSelection(1, 2);
    EXPECT_EQ(Memo.SelText(), QString::fromUtf8("いう"));
    EXPECT_EQ(Memo.SelStart(), 1);
    EXPECT_EQ(Memo.SelLength(), 2);
    EXPECT_EQ(Memo.CaretPos(), QPoint(3, 0));
    Memo.SetSelText("X");
    EXPECT_EQ(Memo.Text(), QString::fromUtf8("あX\nabc"));
    Memo.SetCaretPos(QPoint(2, 1));
    EXPECT_EQ(Memo.CaretPos(), QPoint(2, 1));
    // A column past the end of the line is cut to its length, here 3.
    Memo.SetCaretPos(QPoint(99, 1));
    EXPECT_EQ(Memo.CaretPos(), QPoint(3, 1));
    Memo.SetReadOnly(true);
    EXPECT_TRUE(Memo.ReadOnly());
    QTest::keyClicks(&Memo, "z");
    EXPECT_EQ(Memo.Text(), QString::fromUtf8("あX\nabc"));
}

// A double click selects the word under the mouse; Japanese letters belong to words as they do
// for the highlighter.
TEST_F(SyntaxMemoTest, WordsOfTheEditorIncludeJapaneseLetters) {
    Load(QString::fromUtf8("select a.顧客名_1, x"));
    const int at = Memo.BytePos(static_cast<int>(Memo.Text().indexOf(QString::fromUtf8("客"))));
    // The last argument, 1, makes Scintilla stop at the first character that is not a word
    // character. From 客 the start runs back to the dot and the end forward to the comma.
    const long start = Memo.SendScintilla(Sci::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(at), 1L);
    const long end = Memo.SendScintilla(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(at), 1L);
    Memo.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(start), end);
    EXPECT_EQ(Memo.SelText(), QString::fromUtf8("顧客名_1"));
}

TEST_F(SyntaxMemoTest, StylesTakeTheAnalyzerColoursAndTheEditorsForTheRest) {
    Memo.SetBackgroundColor(QColor(0x20, 0x20, 0x20));
    Memo.SetTextColor(QColor(0xEE, 0xEE, 0xEE));
    // Only the keyword gets a colour of its own. Identifier and default text have none in the
    // analyzer and so must show the editor's text colour, and the keyword's background must still
    // be the editor's.
    Analyzer.SetStyleTextColor(ssKeyword, QColor(0x77, 0x88, 0xFF));
    auto fore = [&](int s) {
        return SciColor(Memo.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(s)));
    };
    auto back = [&](int s) {
        return SciColor(Memo.SendScintilla(Sci::SCI_STYLEGETBACK, static_cast<unsigned long>(s)));
    };
    EXPECT_EQ(fore(ssKeyword), QColor(0x77, 0x88, 0xFF));
    EXPECT_EQ(fore(ssIdentifier), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(fore(ssDefault), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(back(ssKeyword), QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(back(Sci::STYLE_DEFAULT), QColor(0x20, 0x20, 0x20));
    Analyzer.SetStyleBgColor(ssString, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(back(ssString), QColor(0x11, 0x22, 0x33));
    Analyzer.SetStyleFontStyle(ssNumber, fsBold);
    // QScintilla hands the Qt weight over negated.
    EXPECT_EQ(std::abs(Memo.SendScintilla(Sci::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(ssNumber))),
              static_cast<long>(QFont::Bold));
}

struct TColourPoint {
    const char* Name;
    // std::function takes a member function pointer as well as a lambda, with the editor as the
    // first argument, so both kinds fit in one table.
    std::function<void(TSyntaxMemo&, const QColor&)> Set;
    std::function<QColor(TSyntaxMemo&)> Get;
    std::function<QColor(TSyntaxMemo&)> Shown; // what the editor draws with
};

QColor MarginBack(TSyntaxMemo& m, int margin) {
    return SciColor(m.SendScintilla(Sci::SCI_GETMARGINBACKN, static_cast<unsigned long>(margin)));
}
QColor IndicatorFore(TSyntaxMemo& m, int ind) {
    return SciColor(m.SendScintilla(Sci::SCI_INDICGETFORE, static_cast<unsigned long>(ind)));
}

// A fresh editor has no colour for the bookmark band, so the gutter colour shows there until
// SetGutterBandColor gives it one. For LineNumberUnder, Ruler and RulerText the Shown entry is the
// getter again, so those rows prove only that the value is kept.
const TColourPoint kColourPoints[] = {
    {"Background", &TSyntaxMemo::SetBackgroundColor, &TSyntaxMemo::BackgroundColor,
     [](TSyntaxMemo& m) { return SciColor(m.SendScintilla(Sci::SCI_STYLEGETBACK, 0UL)); }},
    {"Text", &TSyntaxMemo::SetTextColor, &TSyntaxMemo::TextColor,
     [](TSyntaxMemo& m) { return SciColor(m.SendScintilla(Sci::SCI_STYLEGETFORE, 0UL)); }},
    {"SearchMarkText", &TSyntaxMemo::SetSearchMarkTextColor, &TSyntaxMemo::SearchMarkTextColor,
     [](TSyntaxMemo& m) { return IndicatorFore(m, TSyntaxMemo::kIndicatorSearchMarkText); }},
    {"SearchMark", &TSyntaxMemo::SetSearchMarkColor, &TSyntaxMemo::SearchMarkColor,
     [](TSyntaxMemo& m) { return IndicatorFore(m, TSyntaxMemo::kIndicatorSearchMark); }},
    {"GutterShowsInBandsWithoutColour", &TSyntaxMemo::SetGutterColor, &TSyntaxMemo::GutterColor,
     [](TSyntaxMemo& m) { return MarginBack(m, TSyntaxMemo::kMarginBookmarks); }},
    {"GutterSeparator", &TSyntaxMemo::SetGutterSeparatorColor, &TSyntaxMemo::GutterSeparatorColor,
     [](TSyntaxMemo& m) { return MarginBack(m, TSyntaxMemo::kMarginSeparator); }},
    {"BookmarkBand", [](TSyntaxMemo& m, const QColor& c) { m.SetGutterBandColor(1, c); },
     [](TSyntaxMemo& m) { return m.GutterBandColor(1); },
     [](TSyntaxMemo& m) { return MarginBack(m, TSyntaxMemo::kMarginBookmarks); }},
    {"LineNumber", &TSyntaxMemo::SetLineNumberColor, &TSyntaxMemo::LineNumberColor,
     [](TSyntaxMemo& m) {
         return SciColor(
             m.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(Sci::STYLE_LINENUMBER)));
     }},
    {"LineNumberUnder", &TSyntaxMemo::SetLineNumberUnderColor, &TSyntaxMemo::LineNumberUnderColor,
     &TSyntaxMemo::LineNumberUnderColor},
    {"UnchangedLine", &TSyntaxMemo::SetUnchangedLineColor, &TSyntaxMemo::UnchangedLineColor,
     [](TSyntaxMemo& m) { return MarginBack(m, TSyntaxMemo::kMarginLineStates); }},
    {"Ruler", &TSyntaxMemo::SetRulerColor, &TSyntaxMemo::RulerColor, &TSyntaxMemo::RulerColor},
    {"RulerText", &TSyntaxMemo::SetRulerTextColor, &TSyntaxMemo::RulerTextColor,
     &TSyntaxMemo::RulerTextColor},
};

class SyntaxMemoColours : public ::testing::TestWithParam<TColourPoint> {};

TEST_P(SyntaxMemoColours, SetterTakesEffect) {
    TSyntAnalyzer a;
    TSyntaxMemo m;
    m.SetSyntAnalyzer(&a);
    // With two colours in turn, neither a default that happens to fit nor a setter that works only
    // once can pass. The three channels differ within each colour, so swapped red and blue would
    // show as well.
    for (const QColor& c : {QColor(0x12, 0x34, 0x56), QColor(0xFE, 0xDC, 0xBA)}) {
        GetParam().Set(m, c);
        EXPECT_EQ(GetParam().Get(m), c);
        EXPECT_EQ(GetParam().Shown(m), c);
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, SyntaxMemoColours, ::testing::ValuesIn(kColourPoints),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SyntaxMemoGutter, LastBandShowsTheMiddleOfItsGradient) {
    TSyntaxMemo m;
    m.SetGutterBandColor(1, QColor(0x40, 0x40, 0x40));
    // The margin has a single flat colour, so the gradient is reduced to its middle, channel by
    // channel: 0x40 and 0x80 give 0x60, 0x40 and 0x60 give 0x50, and 0x40 stays.
    m.SetGutterLastBandGradientEnd(QColor(0x80, 0x60, 0x40));
    EXPECT_EQ(m.GutterLastBandGradientEnd(), QColor(0x80, 0x60, 0x40));
    EXPECT_EQ(MarginBack(m, TSyntaxMemo::kMarginBookmarks), QColor(0x60, 0x50, 0x40));
}

TEST(SyntaxMemoGutter, LineNumbersSitOnTheBandColourWhateverTheirUnderColour) {
    TSyntaxMemo m;
    m.SetGutterColor(QColor(0x10, 0x10, 0x10));
    const auto numberBack = [&] {
        return SciColor(
            m.SendScintilla(Sci::SCI_STYLEGETBACK, static_cast<unsigned long>(Sci::STYLE_LINENUMBER)));
    };
    EXPECT_EQ(numberBack(), QColor(0x10, 0x10, 0x10));
    // Band 0 holds the line numbers. Its own colour takes precedence over the gutter colour, which
    // served until now.
    m.SetGutterBandColor(0, QColor(0x20, 0x20, 0x20));
    EXPECT_EQ(numberBack(), QColor(0x20, 0x20, 0x20));
    // The under-colour is derived from the number colour; as a background it would hide them.
    m.SetLineNumberUnderColor(QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(numberBack(), QColor(0x20, 0x20, 0x20));
}

TEST(SyntaxMemoSearchMarks, MarksAreKeptAsCharacterRangesUntilCleared) {
    TSyntaxMemo m;
    m.SetText(QString::fromUtf8("顧客 select 顧客"));
    m.AddSearchMark(0, 2);
    // The second 顧客 starts at character 10 but at byte 14, so a range kept in bytes would not
    // compare equal.
    m.AddSearchMark(10, 2);
    EXPECT_EQ(m.SearchMarks(), (QVector<TSyntTextRange>{{0, 2}, {10, 2}}));
    m.ClearSearchMarks();
    EXPECT_TRUE(m.SearchMarks().isEmpty());
}

TEST(SyntaxMemoAnalyzer, MarkedBlockAndCurrentLineColourTheSelectionAndCaretLine) {
    TSyntAnalyzer a;
    TSyntaxMemo m;
    m.SetSyntAnalyzer(&a);
    // The analyzer is already attached, so the change has to reach the editor without another call
    // on it.
    a.SetStyleBgColor(ssCurrentLine, QColor(0x30, 0x30, 0x30));
    EXPECT_TRUE(m.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE));
    EXPECT_EQ(SciColor(m.SendScintilla(Sci::SCI_GETCARETLINEBACK)), QColor(0x30, 0x30, 0x30));
    // A current line in the editor's own background is no highlight at all.
    a.SetStyleBgColor(ssCurrentLine, m.BackgroundColor());
    EXPECT_FALSE(m.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE));
}

TEST(SyntaxMemoAnalyzer, EditorsSharingAnAnalyzerFollowItsChanges) {
    TSyntAnalyzer a;
    TSyntAnalyzer white;
    TSyntaxMemo m1;
    TSyntaxMemo m2;
    TSyntaxMemo m3;
    m1.SetSyntAnalyzer(&a);
    m2.SetSyntAnalyzer(&a);
    // Assign copies the settings as they are now and sets up no link. Later changes to the first
    // analyzer must not reach m3, which keeps the old keyword colour and does not know NVL.
    white.Assign(a);
    m3.SetSyntAnalyzer(&white);
    for (TSyntaxMemo* m : {&m1, &m2, &m3}) {
        m->SetText("select nvl(x)");
        StyleRest(*m);
    }
    // Both changes are made within one update. Again no StyleRest follows, so EndUpdate must lead
    // both attached editors to new colours and a new styling.
    a.BeginUpdate();
    a.SetStyleTextColor(ssKeyword, QColor(0x77, 0xAA, 0xFF));
    a.AddWords(TSyntWordRule::wrFunction, {"NVL"});
    a.EndUpdate();
    const auto fore = [](TSyntaxMemo& m, int s) {
        return SciColor(m.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(s)));
    };
    for (TSyntaxMemo* m : {&m1, &m2}) {
        EXPECT_EQ(fore(*m, ssKeyword), QColor(0x77, 0xAA, 0xFF));
        EXPECT_EQ(StyleOf(*m, "nvl"), "Function");
    }
    EXPECT_EQ(fore(m3, ssKeyword), QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(StyleOf(m3, "nvl"), "Identifier");
}

TEST(SyntaxMemoAnalyzer, ADestroyedAnalyzerLeavesTheDefaultStyle) {
    TSyntaxMemo m;
    {
        // The inner block destroys the analyzer while the editor lives on. The editor must drop
        // its pointer, and text set afterwards gets the default style instead of going through a
        // dead object.
        TSyntAnalyzer a;
        m.SetSyntAnalyzer(&a);
        m.SetText("select");
        StyleRest(m);
        ASSERT_EQ(StyleOf(m, "select"), "Keyword");
    }
    EXPECT_EQ(m.SyntAnalyzer(), nullptr);
    m.SetText("select 1");
    StyleRest(m);
    EXPECT_EQ(StyleOf(m, "select"), "Default");
}

TEST(SyntaxMemoLexer, LinesInsideACommentRecordThatTheyStartInsideIt) {
    TSyntAnalyzer a;
    TSyntaxMemo m;
    m.SetSyntAnalyzer(&a);
    m.SetText("x\n/* a\nb\n*/\ny");
    StyleRest(m);
    QList<long> states;
    for (long l = 0; l < m.SendScintilla(Sci::SCI_GETLINECOUNT); ++l)
        states << m.SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(l));
    EXPECT_EQ(states, (QList<long>{0, 0, 1, 1, 0}));
}

// Renders the sample editor to a PNG for a person to look at.
void SaveShot(QWidget& w, const QString& name) {
    const QString dir = QStringLiteral(ORVANTA_SCREENSHOT_DIR);
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(dir);
    // grab renders the widget even though it has not been shown.
    const QImage img = w.grab().toImage();
    ASSERT_FALSE(img.isNull());
    ASSERT_TRUE(img.save(dir + u'/' + name + QStringLiteral(".png")));
}

// The sample brings together cases that are hard to colour: a bracketed name with a blank in it, a
// quote doubled inside a string, a number with an exponent, and a block comment over two lines.
const char* const kSample = "-- 顧客ごとの売上（2024年）\n"
                            "SELECT c.[顧客 名], COUNT(*) AS 件数, SUM(o.amount) * 1.5e-3 AS total\n"
                            "  FROM customers c\n"
                            "  LEFT JOIN orders o ON o.customer_id = c.id(+)\n"
                            " WHERE c.name LIKE 'O''Brien%' AND o.status <> \"closed\"\n"
                            "   AND CASE WHEN o.flag = 1 THEN 'y' ELSE 'n' END = 'y'\n"
                            "/* 集計は\n   月ごと */ GROUP BY c.[顧客 名]\n"
                            " ORDER BY 2 DESC;\n";

// No colour is asserted here; the test fails only if a picture cannot be made or saved. The
// analyzer colours single styles, while the memo's setters cover plain text, background, marks and
// gutter.
TEST(SyntaxMemoScreenshot, SampleEditorInLightAndDarkColours) {
    TSyntAnalyzer a;
    a.AddWords(TSyntWordRule::wrKeyword, {"DESC", "GROUP BY", "ORDER BY", "LEFT JOIN"});
    a.AddWords(TSyntWordRule::wrFunction, {"SUM", "COUNT"});
    TSyntaxMemo m;
    m.resize(760, 260);
    m.SetSyntAnalyzer(&a);
    m.SetText(QString::fromUtf8(kSample));
    m.AddSearchMark(static_cast<int>(m.Text().indexOf("customers")), 9);
    m.SetGutterColor(QColor(0xF0, 0xF0, 0xF0));
    m.SetLineNumberColor(QColor(0x60, 0x60, 0x60));
    m.SetLineNumberUnderColor(QColor(0xE4, 0xE4, 0xE4));
    m.SetCaretPos(QPoint(0, 1));
    SaveShot(m, "SyntaxMemo-light");

    // The dark editor colours (editor luminance class 0).
    a.SetStyleTextColor(ssKeyword, QColor(0x77, 0x88, 0xFF));
    a.SetStyleTextColor(ssFunction, QColor(0x77, 0x88, 0xFF));
    a.SetStyleTextColor(ssFunctionExt, QColor(0x77, 0x88, 0xFF));
    for (int s : {ssNumber, ssString, ssExpression})
        a.SetStyleTextColor(s, QColor(0x55, 0xBB, 0xFF));
    a.SetStyleTextColor(ssIdentifierExt, QColor(0xFF, 0x99, 0x77));
    a.SetStyleTextColor(ssSymbol, QColor(0xFF, 0x55, 0x55));
    a.SetStyleTextColor(ssComment, QColor(0x50, 0xA0, 0xA0));
    a.SetStyleBgColor(ssMarkedBlock, QColor(0x6F, 0x66, 0x28));
    m.SetBackgroundColor(QColor(0x1E, 0x1E, 0x1E));
    m.SetTextColor(QColor(0xDC, 0xDC, 0xDC));
    m.SetSearchMarkColor(QColor(0x25, 0x72, 0x70));
    m.SetSearchMarkTextColor(QColor(0xDC, 0xDC, 0xDC));
    m.SetGutterColor(QColor(0x2D, 0x2D, 0x30));
    m.SetGutterBandColor(1, QColor(0x3C, 0x3C, 0x3C));
    m.SetGutterLastBandGradientEnd(QColor(0x5A, 0x5A, 0x5A));
    m.SetGutterSeparatorColor(QColor(0x55, 0x55, 0x55));
    m.SetLineNumberColor(QColor(0xA0, 0xA0, 0xA0));
    m.SetLineNumberUnderColor(QColor(0x33, 0x33, 0x33));
    m.SetUnchangedLineColor(QColor(0x45, 0x45, 0x45));
    // Selecting "orders" brings the marked-block colour set above into the dark picture.
    m.SetSelection(static_cast<int>(m.Text().indexOf("orders")), 6);
    SaveShot(m, "SyntaxMemo-dark");
}

} // namespace

// ---- gutter pictures, made when a marker is first added ----

namespace {

bool HasPicture(TSyntaxMemo& m, int marker) {
    // A picture may be held as a pixmap or as an RGBA image, and either one counts. Any other
    // symbol means that no picture has been set for the marker.
    const long symbol = m.SendScintilla(Sci::SCI_MARKERSYMBOLDEFINED, static_cast<unsigned long>(marker));
    return symbol == Sci::SC_MARK_PIXMAP || symbol == Sci::SC_MARK_RGBAIMAGE;
}

// The colour in the middle of the bookmark band on the first line of a shown editor.
QColor BookmarkBandCentre(TSyntaxMemo& m) {
    QCoreApplication::processEvents();
    const QImage shot = m.grab().toImage();
    const int x =
        m.marginWidth(TSyntaxMemo::kMarginLineNumbers) + m.marginWidth(TSyntaxMemo::kMarginBookmarks) / 2;
    const int y = static_cast<int>(m.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL)) / 2;
    return shot.pixelColor(x, y);
}

QPixmap Solid(const QColor& c) {
    // A single colour throughout means that a small shift or scaling of the picture does not
    // change the pixel read from it.
    QPixmap p(14, 14);
    p.fill(c);
    return p;
}

} // namespace

TEST(SyntaxMemoGutterPictures, EveryBookmarkAndSyncMarkShowsAPictureWhenAdded) {
    TSyntaxMemo m;
    m.SetText(QStringLiteral("SELECT a, a\nFROM t\nWHERE a > 0\n"));
    for (int i = 0; i < TSyntaxMemo::kBookmarkCount; ++i) {
        m.SetBookmark(i, i % 3);
        EXPECT_TRUE(HasPicture(m, TSyntaxMemo::kBookmarkMarkerFirst + i)) << "bookmark " << i;
    }
    m.SetSelection(0, static_cast<int>(QStringLiteral("SELECT a, a\nFROM t").size()));
    ASSERT_EQ(m.SyncSelectionMarkerLine(), 1);
    EXPECT_TRUE(HasPicture(m, TSyntaxMemo::kMarkerSyncSelection));
    // The click brings in a second marker, for the end of the range, whose picture must then exist
    // too.
    ASSERT_TRUE(m.SyncEditGutterClick(1));
    EXPECT_TRUE(HasPicture(m, TSyntaxMemo::kMarkerSyncRangeEnd));
}

TEST(SyntaxMemoGutterPictures, TheOwnersPictureIsShownWhetherGivenBeforeOrAfterTheBookmarkIsSet) {
    TSyntaxMemo m;
    m.resize(300, 120);
    m.SetText(QStringLiteral("SELECT 1\n"));
    // The picture is given before the marker is in use. Adding the bookmark later must not put the
    // built-in picture over the owner's.
    m.SetMarkerImage(TSyntaxMemo::kBookmarkMarkerFirst + 3, Solid(Qt::red));
    m.show();
    m.SetBookmark(3, 0);
    EXPECT_EQ(BookmarkBandCentre(m), QColor(Qt::red)) << "given before the bookmark was set";
    m.SetMarkerImage(TSyntaxMemo::kBookmarkMarkerFirst + 3, Solid(Qt::green));
    EXPECT_EQ(BookmarkBandCentre(m), QColor(Qt::green)) << "given while the bookmark is shown";
    // Clearing removes the bookmark from its line but not the picture of its marker, so green has
    // to return.
    m.ClearBookmark(3);
    m.SetBookmark(3, 0);
    EXPECT_EQ(BookmarkBandCentre(m), QColor(Qt::green)) << "set again";
}
