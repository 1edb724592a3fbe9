/*
 * Checks TEncoding, which converts between QString and bytes by code page number, and
 * IsWellFormedUtf8, which only judges bytes. Each supported code page makes a round trip, and
 * tables then fix exact bytes, error reports and byte-order marks. Encode and Decode don't stop at
 * bad input: they put in a substitute and record the count and first position in an optional
 * report. The last tests use the decoder's report as the reference for IsWellFormedUtf8, on short
 * sequences placed around block edges and on long random text.
 */
#include "Platform/Text/Encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct RoundTripCase {
    int CodePage;
    const char16_t* Sample; // text the code page can hold besides plain ASCII
};
// Cases print as their code page, so test names stay the same from run to run.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << "cp" << c.CodePage;
}

class EncodingRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EncodingRoundTrip, EncodesAndDecodesItsOwnScript) {
    const RoundTripCase c = GetParam();
    const TEncoding enc = TEncoding::GetEncoding(c.CodePage);
    ASSERT_FALSE(enc.IsNull());
    EXPECT_EQ(enc.CodePage(), c.CodePage);
    // ASCII stands on both sides of the sample, so code pages that switch character sets by escape
    // sequences must switch there and back before the line end.
    const QString text =
        QStringLiteral("SELECT * FROM t1; -- ") + QString::fromUtf16(c.Sample) + QStringLiteral("\r\n");
    TEncodeReport er;
    const QByteArray bytes = enc.Encode(text, &er);
    EXPECT_TRUE(er.Clean()) << "unmappable at " << er.FirstUnmappableIndex;
    TDecodeReport dr;
    EXPECT_EQ(enc.Decode(bytes, &dr), text);
    EXPECT_TRUE(dr.Clean()) << "invalid at " << dr.FirstInvalidOffset;
}

// Keep the numbers ascending and unique: the list is compared in order with SupportedCodePages(),
// and each number becomes a test name. The sample for 50220 leaves out half-width katakana because
// that code page writes them full-width and they would not come back the same. The one for 65000
// holds a plus sign, which starts an encoded run in UTF-7 and so needs escaping itself.
const RoundTripCase kRoundTrips[] = {
    {708, u"مرحبا"},      {720, u"مرحبا"},      {852, u"Łódź"},          {862, u"שלום"},
    {866, u"Привет"},     {874, u"ภาษาไทย"},    {932, u"日本語ｶﾀｶﾅ\\~"}, {936, u"简体中文"},
    {949, u"한국어"},     {950, u"繁體中文"},   {1200, u"日本語𠀋"},     {1201, u"日本語𠀋"},
    {1250, u"Łódź"},      {1251, u"Привет"},    {1252, u"café"},         {1253, u"Ελληνικά"},
    {1254, u"Türkçe ğ"},  {1255, u"שלום"},      {1256, u"مرحبا"},        {1257, u"Lietuvių"},
    {1258, u"Đơư₫"},      {20127, u"plain"},    {20866, u"Привет"},      {20932, u"日本語"},
    {21866, u"Привіт"},   {28592, u"Łódź"},     {28593, u"Ħ ġ"},         {28594, u"Lietuvių"},
    {28595, u"Привет"},   {28596, u"مرحبا"},    {28597, u"Ελληνικά"},    {28598, u"שלום"},
    {38598, u"שלום"},     {50220, u"日本語"},   {50221, u"日本語ｶﾀｶﾅ"},  {50222, u"日本語ｶﾀｶﾅ"},
    {50225, u"한국어"},   {51932, u"日本語"},   {51949, u"한국어"},      {52936, u"简体中文"},
    {65000, u"日本語+x"}, {65001, u"日本語𠀋"},
};

INSTANTIATE_TEST_SUITE_P(EveryCodePage, EncodingRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return "cp" + std::to_string(info.param.CodePage); });

TEST(Encoding, TableCoversEveryRoundTripCase) {
    QList<int> tested;
    for (const auto& c : kRoundTrips)
        tested.append(c.CodePage);
    // QList compares element by element, so a code page added to the encoder without a sample here
    // fails, and so does one in another place.
    EXPECT_EQ(TEncoding::SupportedCodePages(), tested);
}

TEST(Encoding, ShiftJisKeepsBackslashAndTilde) {
    // Some Shift-JIS tables map bytes 5C and 7E to the yen sign and the overline, which would
    // spoil paths such as this one.
    const TEncoding sjis = TEncoding::GetEncoding(932);
    EXPECT_EQ(sjis.Decode(QByteArray("C:\\dir~1")), QStringLiteral("C:\\dir~1"));
    EXPECT_EQ(sjis.Encode(u"\\~"), QByteArray("\x5C\x7E"));
    EXPECT_EQ(sjis.Encode(u"表"), QByteArray("\x95\x5C")); // trail byte 5C stays inside the character
}

TEST(Encoding, JisCodePagesWriteHalfWidthKatakanaTheirOwnWay) {
    struct Case {
        int CodePage;
        QByteArray Bytes;
        QString ReadBack;
    };
    // The same two characters in three forms. 50220 turns them into full-width ones, two bytes
    // each after ESC $ B, and keeps the voiced mark separate. 50221 selects the katakana set with
    // ESC ( I, and 50222 shifts with 0E and back with 0F; both write 36 5E, the single-byte codes
    // B6 DE without their high bit. The last literal is split so that the 6 is not read as part of
    // the hex escape.
    const Case cases[] = {
        {50220, QByteArray("a\x1B$B%+!+\x1B(B"), QStringLiteral("aカ゛")},
        {50221, QByteArray("a\x1B(I6^\x1B(B"), QStringLiteral("aｶﾞ")},
        {50222,
         QByteArray("a\x0E"
                    "6^\x0F"),
         QStringLiteral("aｶﾞ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.CodePage);
        const TEncoding enc = TEncoding::GetEncoding(c.CodePage);
        TEncodeReport report;
        EXPECT_EQ(enc.Encode(u"aｶﾞ", &report), c.Bytes);
        EXPECT_TRUE(report.Clean());
        EXPECT_EQ(enc.Decode(c.Bytes), c.ReadBack);
    }
    // Mixed text keeps its order and reports unmappable characters at their own index.
    TEncodeReport report;
    const QByteArray bytes = TEncoding::GetEncoding(50221).Encode(u"日ｱ本\U0001F600", &report);
    EXPECT_EQ(bytes, QByteArray("\x1B$BF|\x1B(B\x1B(I1\x1B(B\x1B$BK\\\x1B(B?"));
    // The emoji takes two UTF-16 units but counts as one character and gives one question mark.
    // Three units stand before it, hence index 3.
    EXPECT_EQ(report.UnmappableCount, 1);
    EXPECT_EQ(report.FirstUnmappableIndex, 3);
}

TEST(Encoding, UnknownCodePageNamesItself) {
    try {
        TEncoding::GetEncoding(12345);
        FAIL() << "no error";
    } catch (const EEncodingError& e) {
        EXPECT_TRUE(e.Message().contains(u"12345")) << e.Message().toStdString();
    }
    EXPECT_FALSE(TEncoding::IsAvailable(12345));
    EXPECT_TRUE(TEncoding::IsAvailable(932));
}

TEST(Encoding, DecodeReportsInvalidBytes) {
    struct Case {
        const char* Name;
        int CodePage;
        QByteArray Bytes;
        QString Text;
        qsizetype Count;
        qsizetype First;
    };
    // A character cut short counts once: E3 81 at the end is one fault at offset 2. Bytes that
    // can't form a character count singly, so the surrogate ED A0 80 gives 3 and the overlong C0
    // AF gives 2. Offsets count bytes, with -1 for none. A mark at the start is decoded like other
    // text and not removed. The UTF-16 case passes its length because the literal holds a zero
    // byte.
    const Case cases[] = {
        {"clean utf8", 65001, QByteArray("a\xE3\x81\x82"), QStringLiteral("aあ"), 0, -1},
        {"utf8 keeps a mark", 65001, QByteArray("\xEF\xBB\xBFx"), QStringLiteral("\uFEFFx"), 0, -1},
        {"utf8 replacement character is valid", 65001, QByteArray("\xEF\xBF\xBD"), QStringLiteral("\uFFFD"),
         0, -1},
        {"utf8 surrogate", 65001, QByteArray("a\xED\xA0\x80"), QString(), 3, 1},
        {"utf8 overlong", 65001, QByteArray("\xC0\xAFz"), QString(), 2, 0},
        {"stray byte", 65001,
         QByteArray("A\xFF"
                    "B"),
         QStringLiteral("A\uFFFDB"), 1, 1},
        {"cut at end", 65001, QByteArray("AB\xE3\x81"), QStringLiteral("AB\uFFFD"), 1, 2},
        {"two faults", 65001, QByteArray("\x80x\xC0\xAF"), QString(), 3, 0},
        {"sjis lone lead", 932, QByteArray("x\x81"), QStringLiteral("x\uFFFD"), 1, 1},
        {"ascii high", 20127, QByteArray("a\xC1"), QString(), 1, 1},
        {"odd utf16", 1200, QByteArray("a\0b", 3), QStringLiteral("a\uFFFD"), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDecodeReport report;
        const QString text = TEncoding::GetEncoding(c.CodePage).Decode(c.Bytes, &report);
        // A null Text marks cases where only the report is checked.
        if (!c.Text.isNull()) {
            EXPECT_EQ(text, c.Text);
        }
        EXPECT_EQ(report.InvalidCount, c.Count);
        EXPECT_EQ(report.FirstInvalidOffset, c.First);
    }
}

TEST(Encoding, EncodeReportsUnmappableCharacters) {
    TEncodeReport report;
    EXPECT_EQ(TEncoding::GetEncoding(1252).Encode(u"aあb漢", &report), QByteArray("a?b?"));
    EXPECT_EQ(report.UnmappableCount, 2);
    EXPECT_EQ(report.FirstUnmappableIndex, 1);

    // The report still holds 2 from the call before. A count of 1 shows that Encode starts it
    // afresh and does not add up.
    EXPECT_EQ(TEncoding::ASCII().Encode(u"é", &report), QByteArray("?"));
    EXPECT_EQ(report.UnmappableCount, 1);

    EXPECT_EQ(TEncoding::GetEncoding(932).Encode(u"日本", &report), QByteArray("\x93\xFA\x96\x7B"));
    EXPECT_TRUE(report.Clean());
}

TEST(Encoding, StandardEncodingsAndTheirMarks) {
    struct Case {
        const char* Name;
        TEncoding Enc;
        int CodePage;
        QByteArray Preamble;
    };
    const Case cases[] = {
        {"ANSI is UTF-8 without mark", TEncoding::ANSI(), 65001, QByteArray()},
        {"ASCII", TEncoding::ASCII(), 20127, QByteArray()},
        {"UTF-16 LE", TEncoding::Unicode(), 1200, QByteArray("\xFF\xFE")},
        {"UTF-16 BE", TEncoding::BigEndianUnicode(), 1201, QByteArray("\xFE\xFF")},
        {"UTF-8", TEncoding::UTF8(), 65001, QByteArray("\xEF\xBB\xBF")},
        {"UTF-7", TEncoding::UTF7(), 65000, QByteArray()},
        {"by number 65001", TEncoding::GetEncoding(65001), 65001, QByteArray("\xEF\xBB\xBF")},
        {"932", TEncoding::GetEncoding(932), 932, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Enc.CodePage(), c.CodePage);
        EXPECT_EQ(c.Enc.Preamble(), c.Preamble);
    }
    // Both have code page 65001, so comparing has to take the mark into account as well.
    EXPECT_NE(TEncoding::ANSI(), TEncoding::UTF8());
    // The forms without a mark.
    EXPECT_EQ(TEncoding::UTF8().WithoutPreamble(), TEncoding::ANSI());
    for (const TEncoding& e : {TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
        const TEncoding bare = e.WithoutPreamble();
        EXPECT_EQ(bare.CodePage(), e.CodePage());
        EXPECT_TRUE(bare.Preamble().isEmpty());
        EXPECT_NE(bare, e);
        // Encode leaves the mark out in both forms. Whoever writes a file has to put Preamble() in
        // front.
        EXPECT_EQ(bare.Encode(u"A"), e.Encode(u"A"));
    }
    // An encoding that has no mark comes back equal to itself, and a null one stays null.
    EXPECT_EQ(TEncoding::GetEncoding(932).WithoutPreamble(), TEncoding::GetEncoding(932));
    EXPECT_TRUE(TEncoding().WithoutPreamble().IsNull());
    EXPECT_EQ(TEncoding::Default(), TEncoding::ANSI());
    EXPECT_TRUE(TEncoding().IsNull());
    EXPECT_EQ(TEncoding::BigEndianUnicode().Encode(u"A"), QByteArray("\0A", 2));
}

TEST(Encoding, DetectBom) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int Length;
        TEncoding Found;
    };
    // A mark counts only when complete: EF BB alone gives length 0 and leaves a null encoding. The
    // UTF-16 samples pass their length because of the zero bytes in them.
    const Case cases[] = {
        {"utf8", QByteArray("\xEF\xBB\xBFx"), 3, TEncoding::UTF8()},
        {"utf16le", QByteArray("\xFF\xFEx\0", 4), 2, TEncoding::Unicode()},
        {"utf16be", QByteArray("\xFE\xFF\0x", 4), 2, TEncoding::BigEndianUnicode()},
        {"cut utf8 mark", QByteArray("\xEF\xBB"), 0, TEncoding()},
        {"none", QByteArray("abc"), 0, TEncoding()},
        {"empty", QByteArray(), 0, TEncoding()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEncoding found;
        EXPECT_EQ(TEncoding::DetectBom(c.Bytes, found), c.Length);
        EXPECT_EQ(found, c.Found);
    }
}

} // namespace

namespace {

QByteArray Bytes(std::initializer_list<unsigned char> values) {
    QByteArray bytes;
    for (unsigned char v : values)
        bytes += char(v);
    return bytes;
}

bool DecodesCleanly(const QByteArray& bytes) {
    TDecodeReport report;
    TEncoding::UTF8().Decode(bytes, &report);
    return report.Clean();
}

// One string of padding with the sequence at the given place.
QByteArray Placed(const QByteArray& sequence, qsizetype at, qsizetype length) {
    // A sequence that runs past the end makes the array longer: four bytes at 93 in a length of 96
    // give 97.
    QByteArray bytes(length, 'a');
    bytes.replace(at, sequence.size(), sequence);
    return bytes;
}

} // namespace

// The check must agree with the decoder on every byte sequence: alone (checked a byte at a time)
// and placed across the 32-byte blocks that long input is checked in, where a character's bytes
// fall into two blocks or into the rest after the last block.
TEST(Encoding, WellFormedUtf8AgreesWithTheDecoder) {
    // All 65536 pairs come first. They cover two-byte characters completely, as well as ASCII next
    // to any other byte.
    std::vector<QByteArray> sequences;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            sequences.push_back(Bytes({(unsigned char)a, (unsigned char)b}));
    // Bytes from each class that matters to a lead or trail byte, in threes and fours.
    const unsigned char kinds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
    for (unsigned char a : kinds)
        for (unsigned char b : kinds)
            for (unsigned char c : kinds) {
                sequences.push_back(Bytes({a, b, c}));
                if (a >= 0xF0) // four-byte leads and what only looks like one
                    for (unsigned char d : {0x41, 0x80, 0x8F, 0x90, 0xBF, 0xC2, 0xE3, 0xF0})
                        sequences.push_back(Bytes({a, b, c, d}));
            }
    int wellFormed = 0;
    for (const QByteArray& sequence : sequences) {
        const bool expected = DecodesCleanly(sequence);
        wellFormed += expected;
        ASSERT_EQ(IsWellFormedUtf8(sequence.constData(), sequence.size()), expected)
            << sequence.toHex().data();
        // Starts at 30, 31, 62 and 63 make longer sequences cross the edges at 32 and 64, and 64
        // begins a block. At 93 three bytes end exactly with the third block, while a fourth falls
        // into the rest behind it. The last place ends each sequence with the text, so a character
        // cut short has nothing after it.
        for (qsizetype at : {qsizetype(0), qsizetype(30), qsizetype(31), qsizetype(62), qsizetype(63),
                             qsizetype(64), qsizetype(93), 96 - sequence.size()}) {
            // ASCII neither ends nor goes on with a character, so the padding changes nothing.
            const QByteArray bytes = Placed(sequence, at, 96);
            ASSERT_EQ(IsWellFormedUtf8(bytes.constData(), bytes.size()), expected)
                << sequence.toHex().data() << " at " << at;
        }
    }
    EXPECT_GT(wellFormed, 1000); // the table holds well-formed sequences, not only faults
}

// Long mostly well-formed text with a fault here and there, of every kind of character.
TEST(Encoding, WellFormedUtf8AgreesWithTheDecoderOnLongText) {
    // All of these are well formed, including the highest code point, F4 8F BF BF, and the
    // noncharacter EF BF BF, which a strict check might wrongly turn down.
    const QByteArray pieces[] = {"a",
                                 "0123456789abcdef",
                                 "\xC3\xA9",
                                 "\xE6\x9D\xB1",
                                 "\xEF\xBB\xBF",
                                 "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF",
                                 "\xEF\xBF\xBF"};
    // In order: a trail byte alone, an overlong form, a surrogate, a value above the highest code
    // point, a character cut short, and a byte that UTF-8 never uses.
    const QByteArray faults[] = {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x9D", "\xFE"};
    // The fixed seed repeats the same texts on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(42);
    int faulty = 0;
    for (int t = 0; t < 3000; ++t) {
        QByteArray bytes;
        const int count = int(random() % 120);
        for (int k = 0; k < count; ++k)
            bytes += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0) {
            // The + 1 allows a place behind the last byte and avoids a division by zero when no
            // pieces were drawn. The place may lie inside a character, so the expected result is
            // taken from the decoder and not from this branch.
            bytes.insert(qsizetype(random() % (bytes.size() + 1)), faults[random() % std::size(faults)]);
        }
        const bool expected = DecodesCleanly(bytes);
        faulty += !expected;
        ASSERT_EQ(IsWellFormedUtf8(bytes.constData(), bytes.size()), expected) << bytes.toHex().data();
    }
    // About half of the 3000 texts get a fault, so far fewer than 1500 would mean that the test
    // had stopped trying bad input.
    EXPECT_GT(faulty, 1000);
}
