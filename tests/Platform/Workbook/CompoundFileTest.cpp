// Compound files the tests write, read back, then damaged one table at a time.
#include "Platform/Workbook/CompoundFile.h"
#include "Platform/Workbook/Workbook.h"

#include "tests/Platform/Workbook/CompoundFileWriter.h"
#include "tests/support/QtPrint.h"
#include <functional>
#include <gtest/gtest.h>

namespace {

// The bytes step by 31, an odd number, so any 256 in a row are all different: seed 1 gives 1, 32,
// 63. The streams below that use different seeds differ at every position, so one read in place of
// another is noticed.
QByteArray Pattern(qsizetype size, int seed) {
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

TEST(CompoundFile, ReadsLargeAndSmallStreamsOfBothVersions) {
    for (int shift : {9, 12}) {
        SCOPED_TRACE(shift);
        // The sizes fall on both sides of the writer's limit of 4096 bytes: 70000 takes 137
        // sectors of 512 or 18 of 4096, 1000 takes 16 mini sectors with the last one padded, and
        // 64 fills one mini sector exactly.
        const QByteArray big = Pattern(70000, 1), small = Pattern(1000, 2), tiny = Pattern(64, 3);
        const TCfbFile f = WriteCompoundFile(
            {{"Workbook", big}, {"\x05SummaryInformation", small}, {"Ctls", tiny}, {"Empty", QByteArray()}},
            shift);
        const TCompoundFile cf(f.Bytes);
        EXPECT_EQ(cf.StreamNames(), (QStringList{"Workbook", "\x05SummaryInformation", "Ctls", "Empty"}));
        QByteArray out;
        ASSERT_TRUE(cf.ReadStream("workbook", out, 1 << 20)) << "names compare without case";
        EXPECT_EQ(out, big);
        ASSERT_TRUE(cf.ReadStream("\x05SummaryInformation", out, 1 << 20));
        EXPECT_EQ(out, small) << "from the mini stream";
        ASSERT_TRUE(cf.ReadStream("Ctls", out, 1 << 20));
        EXPECT_EQ(out, tiny);
        ASSERT_TRUE(cf.ReadStream("Empty", out, 1 << 20));
        EXPECT_TRUE(out.isEmpty());
        // A missing name gives false, while a stream over the cap, tried below with one byte less
        // than its size, has to throw.
        EXPECT_FALSE(cf.ReadStream("Book", out, 1 << 20));
        EXPECT_FALSE(cf.HasStream("Root Entry")) << "the root is no stream";
        try {
            cf.ReadStream("Workbook", out, 69999);
            ADD_FAILURE() << "read past the cap";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().contains("大きすぎ")) << e.Message().toStdString();
        }
    }
}

// Past 109 sectors of allocation table (a file of about 7 MB) the master table goes on in sectors
// of its own.
TEST(CompoundFile, ReadsAllocationTablesBeyondTheHeader) {
    // 8 MiB is 16384 sectors of 512 bytes, and the directory adds one. At 128 entries a sector the
    // table needs 130 sectors to cover these, itself and one master sector, 21 more than the
    // header lists.
    const QByteArray big = Pattern(8 << 20, 9);
    const TCfbFile f = WriteCompoundFile({{"Workbook", big}});
    ASSERT_GT(f.FatSectors.size(), 109u);
    QByteArray out;
    ASSERT_TRUE(TCompoundFile(f.Bytes).ReadStream("Workbook", out, 16 << 20));
    EXPECT_EQ(out, big);
}

struct TDamage {
    // Also chooses the input: a name that starts with MasterTable gets a larger first stream.
    const char* Name;
    std::function<void(TCfbFile&)> Apply;
    const char* Says;
};

TEST(CompoundFile, DamagedTablesAreRefusedAsDamaged) {
    // Stream 0 spans sectors; stream 1 lives in the mini stream, which spans sectors too.
    const std::vector<TCfbStream> streams = {
        {"Workbook", Pattern(20000, 4)}, {"Small", Pattern(3000, 5)}, {"Other", Pattern(10, 6)}};
    // With sectors of 512 bytes the first stream takes sectors 0 to 39, the mini stream 40 to 45,
    // its table 46, the directory 47 and the allocation table 48. Directory entry 0 is the root
    // and stream i has entry i + 1. StreamChainLoops, for example, makes sector 5 lead back to
    // sector 2.
    const TDamage cases[] = {
        {"StreamChainLoops", [](TCfbFile& f) { f.SetU32(f.FatEntry(f.Starts[0] + 5), f.Starts[0] + 2); },
         "循環"},
        {"StreamChainPointsAtItself", [](TCfbFile& f) { f.SetU32(f.FatEntry(f.Starts[0]), f.Starts[0]); },
         "循環"},
        {"StreamChainLeavesTheFile", [](TCfbFile& f) { f.SetU32(f.FatEntry(f.Starts[0]), 0x00FFFFFF); },
         "ファイルの外"},
        {"StreamChainEndsEarly", [](TCfbFile& f) { f.SetU32(f.FatEntry(f.Starts[0] + 3), 0xFFFFFFFE); },
         "途中で終わって"},
        {"StreamChainRunsIntoAFreeSector",
         [](TCfbFile& f) { f.SetU32(f.FatEntry(f.Starts[0] + 3), 0xFFFFFFFF); }, "途中で切れて"},
        {"StreamLongerThanTheFile", [](TCfbFile& f) { f.SetU32(f.DirEntry(1) + 0x78, 0x7FFFFFF0); },
         "収まりません"},
        {"DirectoryChainLoops",
         [](TCfbFile& f) { f.SetU32(f.FatEntry(f.DirectorySector), f.DirectorySector); }, "ディレクトリ"},
        {"DirectoryTreeLoops", [](TCfbFile& f) { f.SetU32(f.DirEntry(2) + 0x48, 1); }, "木が循環"},
        {"DirectorySiblingIsTheRoot", [](TCfbFile& f) { f.SetU32(f.DirEntry(1) + 0x44, 0); }, "循環"},
        {"DirectoryEntryOutOfRange", [](TCfbFile& f) { f.SetU32(f.DirEntry(0) + 0x4C, 100000); }, "範囲外"},
        {"NoRootEntry", [](TCfbFile& f) { f.Bytes[f.DirEntry(0) + 0x42] = 2; }, "ルート"},
        {"MiniChainLoops", [](TCfbFile& f) { f.SetU32(f.MiniFatEntry(f.Starts[1]), f.Starts[1]); }, "循環"},
        {"MiniChainLeavesTheMiniStream", [](TCfbFile& f) { f.SetU32(f.MiniFatEntry(f.Starts[1]), 5000); },
         "ファイルの外"},
        {"MiniStreamChainLoops",
         [](TCfbFile& f) { f.SetU32(f.FatEntry(f.MiniStreamSector), f.MiniStreamSector); }, "ミニストリーム"},
        {"MiniTableChainLoops", [](TCfbFile& f) { f.SetU32(f.FatEntry(f.MiniFatSector), f.MiniFatSector); },
         "ミニセクター"},
        {"TableCountBeyondTheFile", [](TCfbFile& f) { f.SetU32(0x2C, 0x7FFFFFFF); }, "収まりません"},
        {"TableSectorOutsideTheFile", [](TCfbFile& f) { f.SetU32(0x4C, 0x00FFFFFF); }, "ファイルの外"},
        {"MasterTableLoops",
         [](TCfbFile& f) {
             // More tables than the header holds, continued in a sector whose successor is itself.
             const uint32_t sectors = uint32_t(f.Bytes.size() / f.SectorSize() - 1);
             // The header lists 109 tables and one master sector 127 more, so only a count above
             // 236 makes the link to a further master sector matter. The larger stream gives 304
             // sectors. A failed assertion leaves only this lambda.
             ASSERT_GT(sectors, 109u + 127u);
             f.SetU32(0x2C, sectors);
             // The second sector of stream 0 is passed off as a master sector, so its pattern
             // bytes stand where table sector numbers belong.
             f.SetU32(0x44, f.Starts[0] + 1);
             // The last of a master sector's 128 entries names the next one, here itself.
             f.SetU32(f.SectorOffset(f.Starts[0] + 1) + 127 * 4, f.Starts[0] + 1);
         },
         "循環"},
        {"MasterTableEndsEarly",
         [](TCfbFile& f) { f.SetU32(0x2C, uint32_t(f.Bytes.size() / f.SectorSize() - 1)); }, "途中で切れて"},
        {"HeaderCutShort", [](TCfbFile& f) { f.Bytes.truncate(300); }, "見出し"},
        {"FileCutShort", [](TCfbFile& f) { f.Bytes.truncate(f.Bytes.size() / 2); }, "ファイルの外"},
        {"OddSectorSize", [](TCfbFile& f) { f.Bytes[0x1E] = 10; }, "見出しが正しくありません"},
        {"WrongByteOrder", [](TCfbFile& f) { f.Bytes[0x1C] = 0; }, "見出しが正しくありません"},
    };
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TCfbStream> s = streams;
        if (std::string_view(c.Name).starts_with("MasterTable"))
            s[0].Bytes = Pattern(150000, 7);
        TCfbFile f = WriteCompoundFile(s);
        c.Apply(f);
        try {
            const TCompoundFile cf(f.Bytes);
            QByteArray out;
            // Every stream is read, as a damaged chain may show only there. The cap of 1 GiB is
            // below the 0x7FFFFFF0 bytes that StreamLongerThanTheFile claims, which still has to
            // be reported as damage, not as a stream too large.
            for (const QString& name : cf.StreamNames())
                cf.ReadStream(name, out, 1 << 30);
            ADD_FAILURE() << "read";
        } catch (const EWorkbookError& e) {
            EXPECT_TRUE(e.Message().startsWith("ブックが壊れています。")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
        }
    }
}

// What is past the sectors a stream needs is not followed: a file whose chains run on (into a loop
// or free sectors) after the stream's last sector still reads.
TEST(CompoundFile, ChainsAreFollowedOnlyAsFarAsTheirStreams) {
    TCfbFile f = WriteCompoundFile({{"Workbook", Pattern(5000, 8)}});
    const uint32_t last = f.Starts[0] + 9; // 5000 bytes: ten sectors
    // The end mark is replaced, so sector 9 leads back to sector 0 and a reader looking for the
    // end mark would never finish.
    f.SetU32(f.FatEntry(last), f.Starts[0]);
    const TCompoundFile cf(f.Bytes);
    QByteArray out;
    ASSERT_TRUE(cf.ReadStream("Workbook", out, 1 << 20));
    // Ten sectors hold 5120 bytes, so the 120 bytes of padding must be cut off.
    EXPECT_EQ(out, Pattern(5000, 8));
}

} // namespace
