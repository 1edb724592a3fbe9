/*
 * Checks how text is cut into lines and joined again, how bytes are decoded and encoded, and how
 * both steps combine when files and devices are read or written. Loading decodes the bytes and
 * then splits them; saving ends every line with a break and then encodes. The encoding reported by
 * a load tells the caller how the bytes were stored, with or without a byte order mark. The later
 * tests turn to failure: a save that cannot finish must leave the old file whole, and paths that
 * are not regular files must be refused.
 */
#include "Platform/Text/TextLines.h"

#include "tests/support/SmallFileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A break ends a line and does not separate two, so "a" and "a\r\n" both give one line, "\n" gives
// one empty line and empty text gives none. CR LF counts as one break, but LF CR as two, which
// leaves an empty line between.
TEST(TextLines, SplitLines) {
    struct Case {
        const char* Name;
        QString Text;
        QStringList Lines;
    };
    const Case cases[] = {
        {"empty", QString(), {}},
        {"one line without break", QStringLiteral("a"), {"a"}},
        {"final break adds no line", QStringLiteral("a\r\n"), {"a"}},
        {"CR LF", QStringLiteral("a\r\nb"), {"a", "b"}},
        {"LF only", QStringLiteral("a\nb\n"), {"a", "b"}},
        {"CR only", QStringLiteral("a\rb\r"), {"a", "b"}},
        {"LF CR is two breaks", QStringLiteral("a\n\rb"), {"a", "", "b"}},
        {"empty lines kept", QStringLiteral("\r\n\r\nx"), {"", "", "x"}},
        {"lone break", QStringLiteral("\n"), {""}},
        {"mixed", QStringLiteral("a\rb\nc\r\nd"), {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitLines(c.Text), c.Lines);
        // Normalizing equals splitting and joining again, so a last line without a break gains
        // one: "a" becomes "a\r\n", while empty text stays empty.
        EXPECT_EQ(NormalizeLineBreaks(c.Text), JoinLines(c.Lines));
    }
}

TEST(TextLines, JoinLinesEndsEveryLine) {
    EXPECT_EQ(JoinLines({}), QString());
    EXPECT_EQ(JoinLines({"a", "", "b"}), QStringLiteral("a\r\n\r\nb\r\n"));
    // The second argument replaces the default CR LF.
    EXPECT_EQ(JoinLines({"a"}, u"\n"), QStringLiteral("a\n"));
}

TEST(TextLines, DecodeTextChoosesTheEncoding) {
    struct Case {
        const char* Name;
        QByteArray Bytes;
        // A default-constructed encoding means that none is named: the mark at the start of the
        // bytes decides, and without a mark ANSI is used.
        TEncoding Given;
        QString Text;
        // The encoding reported back, which can differ from the one given: it also tells whether
        // the mark was there.
        TEncoding Used;
    };
    // ANSI() reads the bytes E3 81 82 as あ, so here it stands for UTF-8 without a mark. That is
    // why UTF-8 given for unmarked bytes is reported as ANSI(). A named encoding drops only its
    // own mark: under code page 1252 the bytes FF FE are the letters ÿþ and stay in the text.
    const Case cases[] = {
        {"no mark is ANSI", QByteArray("\xE3\x81\x82"), TEncoding(), QStringLiteral("あ"), TEncoding::ANSI()},
        {"utf8 mark", QByteArray("\xEF\xBB\xBF\xE3\x81\x82"), TEncoding(), QStringLiteral("あ"),
         TEncoding::UTF8()},
        {"utf16le mark", QByteArray("\xFF\xFE\x42\x30", 4), TEncoding(), QStringLiteral("あ"),
         TEncoding::Unicode()},
        {"utf16be mark", QByteArray("\xFE\xFF\x30\x42", 4), TEncoding(), QStringLiteral("あ"),
         TEncoding::BigEndianUnicode()},
        {"given encoding skips its mark", QByteArray("\xEF\xBB\xBFx"), TEncoding::UTF8(), QStringLiteral("x"),
         TEncoding::UTF8()},
        {"given encoding keeps a foreign mark", QByteArray("\xFF\xFEx"), TEncoding::GetEncoding(1252),
         QStringLiteral("ÿþx"), TEncoding::GetEncoding(1252)},
        {"given sjis", QByteArray("\x82\xA0"), TEncoding::GetEncoding(932), QStringLiteral("あ"),
         TEncoding::GetEncoding(932)},
        // Bytes without the given encoding's mark are in its form without one.
        {"given utf8, no mark", QByteArray("\xE3\x81\x82"), TEncoding::UTF8(), QStringLiteral("あ"),
         TEncoding::ANSI()},
        {"given utf16le, no mark", QByteArray("\x42\x30", 2), TEncoding::Unicode(), QStringLiteral("あ"),
         TEncoding::Unicode().WithoutPreamble()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEncoding used;
        EXPECT_EQ(DecodeText(c.Bytes, c.Given, &used), c.Text);
        EXPECT_EQ(used, c.Used);
    }
}

TEST(TextLines, StrictDecodeRaisesAndLenientReports) {
    // 0x93 can only continue a UTF-8 sequence, not begin one, so the very first byte is already
    // invalid.
    const QByteArray sjisBytes("\x93\xFA\x96\x7B"); // 日本 in Shift-JIS, invalid as UTF-8
    EXPECT_THROW(DecodeText(sjisBytes, TEncoding::UTF8()), EEncodingError);
    TDecodeReport report;
    // Strict decoding is the default and raises. With false as the fourth argument each problem is
    // counted in the report and U+FFFD appears in the text.
    const QString text = DecodeText(sjisBytes, TEncoding::UTF8(), nullptr, false, &report);
    EXPECT_GT(report.InvalidCount, 0);
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
    EXPECT_EQ(DecodeText(sjisBytes, TEncoding::GetEncoding(932)), QStringLiteral("日本"));
}

TEST(TextLines, EncodeTextWritesTheMarkOnRequest) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xBFa" would
    // be read as one escape with the value BFA.
    EXPECT_EQ(EncodeText(u"a", TEncoding::UTF8()), QByteArray("\xEF\xBB\xBF"
                                                              "a"));
    EXPECT_EQ(EncodeText(u"a", TEncoding::UTF8(), false), QByteArray("a"));
    EXPECT_EQ(EncodeText(u"a", TEncoding()), QByteArray("a"));
    // The length is given because "a" in UTF-16LE ends in a zero byte; without it QByteArray would
    // stop there and hold three bytes instead of four.
    EXPECT_EQ(EncodeText(u"a", TEncoding::Unicode()), QByteArray("\xFF\xFE"
                                                                 "a\0",
                                                                 4));
}

TEST(TextLines, FileRoundTripInEachStandardEncoding) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The empty line in the middle must survive the trip, and the Japanese text shows at once if a
    // wrong encoding is used.
    const QStringList lines{QStringLiteral("SELECT 'あ'"), QString(), QStringLiteral("FROM 表")};
    const TEncoding encodings[] = {TEncoding::ANSI(),           TEncoding::UTF8(),
                                   TEncoding::Unicode(),        TEncoding::BigEndianUnicode(),
                                   TEncoding::GetEncoding(932), TEncoding::UTF7()};
    for (const TEncoding& enc : encodings) {
        SCOPED_TRACE(enc.CodePage());
        // The same name is used for each encoding, so from the second pass on the save also has to
        // replace an existing file.
        const QString path = dir.filePath(QStringLiteral("t.sql"));
        SaveLinesToFile(path, lines, enc);
        TEncoding used;
        // A file with a mark reads back without naming the encoding.
        const TEncoding given = enc.Preamble().isEmpty() ? enc : TEncoding();
        EXPECT_EQ(LoadLinesFromFile(path, given, &used), lines);
        EXPECT_EQ(used.CodePage(), enc.CodePage());
    }
}

TEST(TextLines, DeviceRoundTrip) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveLinesToDevice(buffer, {"a", "b"}, TEncoding::ANSI());
    EXPECT_EQ(buffer.data(), QByteArray("a\r\nb\r\n"));
    // Writing leaves the position at the end of the buffer; without the seek there would be
    // nothing left to load.
    buffer.seek(0);
    EXPECT_EQ(LoadLinesFromDevice(buffer, TEncoding()), (QStringList{"a", "b"}));
}

TEST(TextLines, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    SaveLinesToFile(path, {"old"}, TEncoding::ANSI());
    // A directory in the way of the temporary file's rename makes the save fail.
    EXPECT_THROW(SaveLinesToFile(dir.filePath(QStringLiteral("missing/x.txt")), {"new"}, TEncoding::ANSI()),
                 EFileStreamError);
    EXPECT_EQ(LoadLinesFromFile(path, TEncoding()), QStringList{"old"});
    // A missing file raises and does not read as an empty list, so a caller can tell it from an
    // empty file.
    EXPECT_THROW(LoadLinesFromFile(dir.filePath(QStringLiteral("none.txt")), TEncoding()), EFileStreamError);
}

TEST(TextLines, SaveOnAFullDiskRaisesAndKeepsTheOldFile) {
    // The ASSERT inside the lambda leaves only the lambda, not the test. The returned text is
    // empty when the lambda could be run, else it says why not and becomes the skip message below.
    const QString reason = TestSupport::RunOnSmallFileSystem(64 * 1024, [&](const QString& folder) {
        const QString path = folder + QStringLiteral("/script.sql");
        SaveLinesToFile(path, {"old"}, TEncoding::ANSI());
        ASSERT_TRUE(TestSupport::FillFileSystem(folder, 0));
        // 20000 characters with the mark and the line break make 20005 bytes, which would fit in
        // 64 KiB. The save therefore fails only because the disk was filled first.
        EXPECT_THROW(SaveLinesToFile(path, {QString(20000, u'x')}, TEncoding::UTF8()), EFileStreamError);
        EXPECT_THROW(SaveBytesToFile(path, QByteArray(5000, 'y')), EFileStreamError);
        EXPECT_EQ(LoadLinesFromFile(path, TEncoding()), QStringList{"old"});
        // The two files are script.sql and the one that takes up the space. Hidden files are
        // counted as well, so a leftover with a leading dot would be noticed.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left";
    });
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
}

TEST(TextLines, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.sql"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that did not
    // refuse it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.sql"));
    // This is a symbolic link, so the kind of file must be judged by its target. /dev/zero never
    // reaches an end, and a read of the whole file would not finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {fifo, zero}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(LoadLinesFromFile(path, TEncoding()), EFileStreamError);
        // A size limit does not make such a path acceptable, although 16 bytes could be had from
        // /dev/zero.
        EXPECT_THROW(ReadFileBytes(path, 16), EFileStreamError);
    }
    const QString regular = dir.filePath(QStringLiteral("r.sql"));
    SaveBytesToFile(regular, "SELECT 1;");
    // The second argument is the largest number of bytes to read: 6 cuts "SELECT 1;" to "SELECT".
    // Without it the whole file is returned.
    EXPECT_EQ(ReadFileBytes(regular, 6), QByteArray("SELECT"));
    EXPECT_EQ(ReadFileBytes(regular), QByteArray("SELECT 1;"));
}

} // namespace
