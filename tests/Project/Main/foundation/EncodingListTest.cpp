/*
 * Checks two kinds of work: filling the lists of encodings and code pages a user picks from, and
 * finding the encoding of a text from its bytes. Detection is tested twice over case tables: first
 * on byte arrays, where each case says itself whether the text goes on past the sample, then on
 * real files, where the length around DetectSampleSize decides it. Both tables lean on the rule
 * that a character cut by the sample end is forgiven, while one cut by the end of the text is not.
 * An encoding that is null, with code page 0, stands for no answer.
 */
#include "Project/Main/foundation/EncodingList.h"

#include "Platform/Text/TextLines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Appends whole units and then cuts, so the result has exactly size bytes and may end inside a
// unit. With the nine bytes of three Japanese characters and size 20000, 2223 units give 20007
// bytes, and the cut leaves two bytes of a last character. The unit must not be empty, or the loop
// would not end for a positive size.
QByteArray Repeat(const QByteArray& unit, qsizetype size) {
    QByteArray out;
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

TEST(EncodingList, EncodingListRows) {
    // The stale row has to vanish: filling replaces what the list held and does not append to it.
    TEncodingItems list{{"stale", TEncoding()}};
    FillEncodingList(list, true);
    const TEncodingItems expected{
        {"自動判定", TEncoding()},
        {"ANSI", TEncoding::ANSI()},
        {"ASCII", TEncoding::ASCII()},
        {"UNICODE", TEncoding::Unicode()},
        {"Big Endian Unicode", TEncoding::BigEndianUnicode()},
        {"UTF-8", TEncoding::UTF8()},
        {"UTF-7", TEncoding::UTF7()},
    };
    EXPECT_EQ(list, expected);
    // The flag decides only the first row, the one for automatic detection, so the second fill on
    // the same list must equal the first without it.
    FillEncodingList(list, false);
    EXPECT_EQ(list, expected.mid(1));
}

TEST(EncodingList, CodePageListRows) {
    TCodePageItems list;
    // Starts at a value no row has, so the 0 expected below must have been written by the call.
    int selected = -1;
    FillCodePageList(list, true, selected);
    EXPECT_EQ(selected, 0);
    // 47 is seven leading rows plus 40 numbered code pages. Fatal, because the indexes below would
    // be out of range in a shorter list.
    ASSERT_EQ(list.size(), 47);
    const TCodePageItems head{
        {"自動判定", 0},
        {"ANSI", 65001},
        {"ASCII", 20127},
        {"Unicode　(BOM付)", 1200},
        {"Big Endian Unicode　(BOM付)", 1201},
        {"UTF-8　(BOM付)", 65001},
        {"UTF-7", 65000},
        {"932 : 日本語 (シフト JIS)", 932},
        {"1200 : Unicode (UTF-16)", 1200},
        {"65001 : Unicode (UTF-8)", 65001},
        {"708 : アラビア語 (ASMO 708)", 708},
    };
    EXPECT_EQ(list.mid(0, head.size()), head);
    // The offset 7 skips the leading rows, so 33 and 34 are positions among the numbered code
    // pages. These two rows differ only at the end of their texts.
    EXPECT_EQ(list[7 + 33], (TCodePageItem{"50221 : 日本語 (JIS 1 バイト カタカナ可)", 50221}));
    EXPECT_EQ(list[7 + 34], (TCodePageItem{"50222 : 日本語 (JIS 1 バイト カタカナ可 - SO/SI)", 50222}));
    EXPECT_EQ(list.last(), (TCodePageItem{"65000 : Unicode (UTF-7)", 65000}));

    TCodePageItems plain;
    FillCodePageList(plain, false, selected);
    // Without the flag all seven leading rows go, not just the one for automatic detection.
    EXPECT_EQ(plain, list.mid(7));
    // Every code page offered can be used.
    for (const TCodePageItem& item : plain) {
        SCOPED_TRACE(item.Text.toStdString());
        // The text up to the first blank must be the number itself: "932 : ..." gives 932.
        EXPECT_EQ(item.Text.section(u' ', 0, 0).toInt(), item.CodePage);
        EXPECT_EQ(TEncoding::GetEncoding(item.CodePage).CodePage(), item.CodePage);
    }
}

TEST(EncodingList, DetectEncodingOfSamples) {
    const QString japanese = QStringLiteral("SELECT 名前, 住所 FROM 顧客 WHERE 区分 = 'ア';\r\n");
    const QByteArray utf8 = japanese.toUtf8();
    struct Case {
        const char* Name;
        QByteArray Sample;
        int CodePage; // 0: none
        bool ByBom = false;
        // Compared only when not null. It tells apart encodings that share a code page: 65001 is
        // expected both as UTF8(), for a text with a mark, and as ANSI(), for one without.
        TEncoding Exact = TEncoding();
        bool Cut = false; // the text goes on past the sample
    };
    // The order of checks shows in the short samples. E3 81 82 41 E3 81 starts with a valid UTF-8
    // character but ends in a cut one; as the whole text it is not UTF-8, yet its bytes pair up as
    // E381, 8241, E381, which Shift-JIS accepts, so 932 is expected. Plain ASCII also ends up as
    // 932.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"utf8 mark", "\xEF\xBB\xBF" + utf8, 65001, true, TEncoding::UTF8()},
        {"utf16le mark", EncodeText(japanese, TEncoding::Unicode()), 1200, true},
        {"utf16be mark", EncodeText(japanese, TEncoding::BigEndianUnicode()), 1201, true},
        {"iso-2022-jp kanji in",
         "abc\x1b$B"
         "F|K\\\x1b(B",
         50221},
        {"iso-2022-jp escape alone", "\x1b$B", 50221},
        {"iso-2022-jp katakana escape", "x\x1b(I1", 50221},
        // Found without a mark: the forms that write none.
        {"utf16le without mark", TEncoding::Unicode().Encode(u"SELECT 1 FROM t;"), 1200, false,
         TEncoding::Unicode().WithoutPreamble()},
        {"utf16be without mark", TEncoding::BigEndianUnicode().Encode(u"SELECT 1 FROM t;"), 1201, false,
         TEncoding::BigEndianUnicode().WithoutPreamble()},
        {"odd length is not utf16", TEncoding::Unicode().Encode(u"SELECT") + "x", 932},
        {"japanese utf8", utf8, 65001, false, TEncoding::ANSI()},
        {"utf8 cut by the sample end", utf8 + "\xE3\x81", 65001, false, TEncoding(), true},
        // Plain text up to the sample end, where the first Japanese character is cut: the two bytes
        // would pass as one Shift-JIS character.
        {"ascii then utf8 cut by the sample end", "SELECT 1;\r\n\xE3\x81", 65001, false, TEncoding(), true},
        {"utf8 cut after a bad sequence", utf8 + "\xE3\x28\xA1" + "\xE3", 0, false, TEncoding(), true},
        // The sample is the whole text: a cut sequence is the writer's, so the text is not UTF-8.
        {"whole text ending in a cut sequence", "\xE3\x81\x82\x41\xE3\x81", 932},
        {"whole text, only sequence cut", "SELECT 1;\r\n\xE3\x81", 932},
        {"whole text cut in a four-byte sequence", "ab\xF0\x9F\x98", 0},
        {"whole utf8 text ending in a cut sequence", utf8 + "\xE3\x81", 0},
        {"utf8 overlong is not utf8", "abc\xC0\x80", 0},
        {"utf8 surrogate is not utf8", "abc\xED\xA0\x80", 0},
        {"euc-jp", TEncoding::GetEncoding(20932).Encode(japanese), 20932},
        {"shift-jis", TEncoding::GetEncoding(932).Encode(japanese), 932},
        {"shift-jis half-width katakana", "abc\xB1 \xB2", 932},
        {"plain ascii", "SELECT * FROM t1;\r\n", 932},
        {"shift-jis lead byte at the end", "abc\x93\xFA\x93", 0},
        {"undecidable", "\x80\x80\xFF\xFF", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the case.
        bool byBom = !c.ByBom;
        const TEncoding enc = DetectEncoding(c.Sample, &byBom, c.Cut);
        EXPECT_EQ(enc.CodePage(), c.CodePage);
        EXPECT_EQ(byBom, c.ByBom);
        if (!c.Exact.IsNull()) {
            EXPECT_EQ(enc, c.Exact);
        }
    }
}

TEST(EncodingList, DetectFileEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.sql");
    struct Case {
        const char* Name;
        QByteArray Bytes;
        int CodePage;
    };
    // 16384 is not a multiple of 3, so the sample ends inside a three-byte character; the byte
    // after the sample completes it.
    const QByteArray longUtf8 = Repeat(QStringLiteral("あいう").toUtf8(), 20000);
    // The lengths do the work here. DetectSampleSize - 2 dashes put the first two bytes of a
    // character at the very end of the sample: if the file stops there, the sequence is broken and
    // 932 is expected; one more byte in the file makes it 65001. Fewer than four bytes give no
    // encoding, even when they are a complete mark.
    const Case cases[] = {
        {"three bytes give none", "\x1b$B", 0},
        {"three bytes of mark give none", "\xEF\xBB\xBF", 0},
        {"four bytes of escape", "\x1b$B!", 50221},
        {"plain ascii", "SELECT 1;\r\n", 932},
        {"utf8 longer than the sample, cut inside a character", longUtf8, 65001},
        {"ascii up to the sample end, then utf8",
         Repeat("-", DetectSampleSize - 2) + QStringLiteral("あいう").toUtf8(), 65001},
        {"only the sample is read", "SELECT 1;" + Repeat(" ", 16384) + "\xFF\xFF", 932},
        {"the whole file ends in a cut sequence", "\xE3\x81\x82\x41\xE3\x81", 932},
        {"a file exactly as long as the sample, cut at its end",
         Repeat("-", DetectSampleSize - 2) + "\xE3\x81", 932},
        {"a file one byte longer than the sample completes the sequence",
         Repeat("-", DetectSampleSize - 2) + "\xE3\x81\x82", 65001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SaveBytesToFile(path, c.Bytes);
        EXPECT_EQ(DetectFileEncoding(path).CodePage(), c.CodePage);
    }
    // Proves the premise of the long UTF-8 case: the last byte of the sample starts a character
    // and the next byte belongs to it. If the sample size changes, this shows whether the case
    // still cuts a character.
    EXPECT_EQ(QByteArray(longUtf8.constData() + DetectSampleSize - 1, 2), QByteArray("\xE3\x81"));
    EXPECT_TRUE(DetectFileEncoding(dir.filePath("missing.sql")).IsNull());
    EXPECT_TRUE(DetectFileEncoding(dir.path()).IsNull());
    const QString fifo = dir.filePath("fifo.sql");
    // Fatal, because without the FIFO the null result below would only repeat the missing file
    // case. Opening a FIFO for reading normally blocks until a writer appears, so a wrong order of
    // checks would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(DetectFileEncoding(fifo).IsNull()) << "a FIFO is not waited on";
    // Reading /dev/zero never reaches an end. The link shows that a device is turned down even
    // when reached through an ordinary file name.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.sql")));
    EXPECT_TRUE(DetectFileEncoding(dir.filePath("zero.sql")).IsNull());
}

} // namespace
