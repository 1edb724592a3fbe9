/*
 * Serves named streams out of a compound file held in memory. The constructor checks the header,
 * then loads the allocation table and only then the directory, because the directory is itself a
 * chain that ReadChain follows through FFat. ReadStream looks an entry up among the root's
 * children and picks the reader by length: short streams come from the mini stream, the others
 * straight from the file's sectors. Both readers take their sector numbers from TChainWalk, which
 * stops loops and wild numbers before a byte is copied. The mini stream and its table are loaded
 * by the first short read and kept for later ones.
 */
#include "Platform/Workbook/CompoundFile.h"

#include "Platform/Workbook/WorkbookFormat.h"

#include <algorithm>

namespace {

// Table values above this are markers, not sector numbers.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// The same bit pattern as kNoStream, but this one is met in allocation tables and the other in
// directory links.
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr int kHeaderBytes = 512;
constexpr int kEntryBytes = 128;
constexpr uint32_t kMiniSectorSize = 64;

using WorkbookFormat::Damaged;

// Walks one chain of an allocation table: each sector once, each inside the table and the file.
class TChainWalk {
public:
    // Keeps a reference to the table, so the table must outlive the walk. One flag per sector
    // bounds a walk to the number of sectors there are.
    TChainWalk(const std::vector<uint32_t>& table, quint64 sectors, const QString& what, uint32_t start)
        : FTable(table), FSectors(sectors), FWhat(what), FSeen(size_t(sectors), false), FNext(start) {}

    // The next sector of the chain (the first on the first call); false at its end.
    bool Next(uint32_t& sector) {
        // The end marker is tested first because it also lies above kMaxRegularSector and would
        // otherwise be reported as a broken chain.
        const uint32_t s = FNext;
        if (s == kEndOfChain)
            return false;
        if (s > kMaxRegularSector)
            Damaged(QStringLiteral("%1のセクターの連鎖が途中で切れています。").arg(FWhat));
        // Must come before FSeen is indexed, since FSeen has exactly FSectors flags.
        if (quint64(s) >= FSectors)
            Damaged(QStringLiteral("%1のセクターの連鎖がファイルの外 (セクター %2) を指しています。")
                        .arg(FWhat)
                        .arg(s));
        // A sector met twice means a loop: with 5 leading to 7 and 7 back to 5, the third step
        // stops here.
        if (FSeen[s])
            Damaged(QStringLiteral("%1のセクターの連鎖が循環しています。").arg(FWhat));
        FSeen[s] = true;
        // A sector past the table has no successor: its chain is cut there.
        FNext = s < FTable.size() ? FTable[s] : kFreeSector;
        sector = s;
        return true;
    }

private:
    const std::vector<uint32_t>& FTable;
    const quint64 FSectors;
    const QString FWhat;
    std::vector<bool> FSeen;
    uint32_t FNext;
};

} // namespace

bool TCompoundFile::HasSignature(const QByteArray& bytes) {
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// Reads a little-endian number byte by byte, so neither the offset's alignment nor the machine's
// byte order matters.
quint32 TCompoundFile::U32(qsizetype offset) const {
    // A short last sector reads as free entries past its end.
    if (offset < 0 || offset + 4 > FBytes.size())
        return kFreeSector;
    const auto* p = reinterpret_cast<const uchar*>(FBytes.constData()) + offset;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The signature is tested before the length, so a short file of another kind is reported as no
// workbook rather than as a damaged one.
TCompoundFile::TCompoundFile(const QByteArray& bytes) : FBytes(bytes) {
    if (!HasSignature(bytes))
        WorkbookFormat::Fail(QStringLiteral("xls 形式のブックではありません。"));
    if (bytes.size() < kHeaderBytes)
        Damaged(QStringLiteral("複合ファイルの見出しが途中で切れています。"));
    const auto* h = reinterpret_cast<const uchar*>(bytes.constData());
    const uint16_t byteOrder = uint16_t(h[0x1C] | h[0x1D] << 8);
    FSectorShift = uint16_t(h[0x1E] | h[0x1F] << 8);
    const uint16_t miniShift = uint16_t(h[0x20] | h[0x21] << 8);
    // Shifts 9 and 12 give sectors of 512 and 4096 bytes. The mini shift must be 6 because
    // kMiniSectorSize is fixed at 64.
    if (byteOrder != 0xFFFE || (FSectorShift != 9 && FSectorShift != 12) || miniShift != 6)
        Damaged(QStringLiteral("複合ファイルの見出しが正しくありません。"));
    FSectorSize = 1u << FSectorShift;
    FMiniCutoff = U32(0x38);
    FFirstMiniFat = U32(0x3C);
    // Sector n begins at (n + 1) sectors: the header fills the first one.
    const quint64 size = quint64(bytes.size());
    // Rounds up so that a short last sector counts: 1300 bytes with 512-byte sectors leave 788
    // after the header, hence 2 sectors. The size test keeps the unsigned subtraction from
    // wrapping.
    FSectorCount = size > FSectorSize ? (size - FSectorSize + FSectorSize - 1) / FSectorSize : 0;
    ReadAllocationTable();
    ReadDirectory();
}

void TCompoundFile::ReadAllocationTable() {
    const uint32_t fatSectors = U32(0x2C);
    // Bounds the header's count by the file before it is used to reserve memory.
    if (quint64(fatSectors) > FSectorCount)
        Damaged(QStringLiteral("セクター割り当て表の数 %1 がファイルに収まりません。").arg(fatSectors));
    // The master table: 109 entries in the header, then a chain of its own sectors, each ending
    // with the number of the next.
    std::vector<uint32_t> fat;
    fat.reserve(fatSectors);
    // The 109 entries run from 0x4C to byte 511, the very end of the 512 header bytes already
    // checked for.
    for (int i = 0; i < 109 && fat.size() < fatSectors; ++i)
        fat.push_back(U32(0x4C + 4 * i));
    uint32_t next = U32(0x44);
    std::vector<bool> seen(size_t(FSectorCount), false);
    // The last number of a master sector is the link to the next one, so a 512-byte sector holds
    // 127 entries and not 128.
    const uint32_t perSector = FSectorSize / 4 - 1;
    while (fat.size() < fatSectors) {
        // Entries are still owed here, so an end marker is as wrong as any other marker.
        if (next > kMaxRegularSector)
            Damaged(QStringLiteral("マスター割り当て表が途中で切れています。"));
        if (quint64(next) >= FSectorCount)
            Damaged(
                QStringLiteral("マスター割り当て表がファイルの外 (セクター %1) を指しています。").arg(next));
        if (seen[next])
            Damaged(QStringLiteral("マスター割り当て表のセクターの連鎖が循環しています。"));
        seen[next] = true;
        // Sector 3 of 512 bytes, for example, starts at (3 + 1) * 512 = 2048.
        const qsizetype base = qsizetype((quint64(next) + 1) << FSectorShift);
        for (uint32_t j = 0; j < perSector && fat.size() < fatSectors; ++j)
            fat.push_back(U32(base + 4 * qsizetype(j)));
        next = U32(base + 4 * qsizetype(perSector));
    }
    const uint32_t perFat = FSectorSize / 4;
    FFat.reserve(size_t(fatSectors) * perFat);
    // The order of the master entries matters: with 512-byte sectors the first table sector
    // describes sectors 0 to 127, the next one 128 to 255, and so on.
    for (uint32_t s : fat) {
        if (quint64(s) >= FSectorCount)
            Damaged(QStringLiteral("セクター割り当て表がファイルの外 (セクター %1) にあります。").arg(s));
        const qsizetype base = qsizetype((quint64(s) + 1) << FSectorShift);
        for (uint32_t j = 0; j < perFat; ++j)
            FFat.push_back(U32(base + 4 * qsizetype(j)));
    }
}

// Copies sector after sector until size bytes are gathered. A chain that runs on beyond the size
// is accepted, and with size 0 the start sector is not even looked at.
QByteArray TCompoundFile::ReadChain(uint32_t start, qint64 size, const QString& what) const {
    QByteArray out;
    if (size > 0)
        out.reserve(qsizetype(size));
    TChainWalk walk(FFat, FSectorCount, what, start);
    uint32_t s = 0;
    while ((size < 0 || out.size() < size) && walk.Next(s)) {
        const qsizetype at = qsizetype((quint64(s) + 1) << FSectorShift);
        // The last sector of the file may be short. The walk only yields sectors that start inside
        // the file, so at least one byte is left.
        qsizetype n = std::min<qsizetype>(FSectorSize, FBytes.size() - at);
        // Cuts the last piece to the stream's length: 1000 bytes in 512-byte sectors are taken as
        // 512 and 488.
        if (size >= 0)
            n = std::min<qsizetype>(n, qsizetype(size) - out.size());
        out.append(FBytes.constData() + at, n);
    }
    if (size >= 0 && out.size() < size)
        Damaged(QStringLiteral("%1のセクターの連鎖が途中で終わっています。").arg(what));
    return out;
}

void TCompoundFile::ReadDirectory() {
    // The directory is read to the end of its chain, and an incomplete entry at its tail is
    // dropped by the division below.
    const QByteArray dir = ReadChain(U32(0x30), -1, QStringLiteral("ディレクトリ"));
    const qsizetype count = dir.size() / kEntryBytes;
    if (count == 0)
        Damaged(QStringLiteral("ディレクトリがありません。"));
    FEntries.resize(size_t(count));
    const bool version3 = FSectorShift == 9;
    for (qsizetype i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const uchar*>(dir.constData()) + i * kEntryBytes;
        auto u32 = [e](int at) {
            return quint32(e[at]) | quint32(e[at + 1]) << 8 | quint32(e[at + 2]) << 16 |
                   quint32(e[at + 3]) << 24;
        };
        TEntry& t = FEntries[size_t(i)];
        t.Type = e[0x42];
        if (t.Type != 1 && t.Type != 2 && t.Type != 5) {
            t.Type = 0; // unused: its other fields mean nothing
            continue;
        }
        // The stored length is in bytes and counts the closing zero: 22 bytes make 10 characters.
        // It is capped at 64 because the name field ends there.
        const int nameBytes = std::min<int>(e[0x40] | e[0x41] << 8, 64);
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        t.Name.reserve(chars);
        for (int c = 0; c < chars; ++c)
            t.Name += QChar(char16_t(e[2 * c] | e[2 * c + 1] << 8));
        t.Left = u32(0x44);
        t.Right = u32(0x48);
        t.Child = u32(0x4C);
        t.Start = u32(0x74);
        // Version 3 files may hold anything in the size's upper half.
        t.Size = quint64(u32(0x78)) | (version3 ? 0 : quint64(u32(0x7C)) << 32);
    }
    if (FEntries[0].Type != 5)
        Damaged(QStringLiteral("ディレクトリにルートの項目がありません。"));
    // The root's children are a tree of siblings; each entry is visited once.
    std::vector<bool> seen(FEntries.size(), false);
    std::vector<uint32_t> stack{FEntries[0].Child};
    // Marks the root as visited, so a link back to it is reported as a loop.
    seen[0] = true;
    // An explicit stack instead of recursion, as a one-sided tree can be as deep as the directory
    // is long. Child links are not followed, which keeps the contents of nested storages out.
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        if (i == kNoStream)
            continue;
        if (i >= FEntries.size() || FEntries[i].Type == 0)
            Damaged(QStringLiteral("ディレクトリの項目番号 %1 が範囲外です。").arg(i));
        if (seen[i])
            Damaged(QStringLiteral("ディレクトリの木が循環しています。"));
        seen[i] = true;
        FRootChildren.push_back(i);
        stack.push_back(FEntries[i].Left);
        stack.push_back(FEntries[i].Right);
    }
    // The walk yields tree order; sorting by index restores directory order, which StreamNames
    // shows and which decides between equal names in FindStream.
    std::sort(FRootChildren.begin(), FRootChildren.end());
}

void TCompoundFile::ReadMiniStream() const {
    if (FMiniRead)
        return;
    FMiniRead = true;
    // The root entry has no stream of its own: its start and size describe the mini stream, which
    // lies in ordinary sectors.
    const TEntry& root = FEntries[0];
    if (root.Size > quint64(FBytes.size()))
        Damaged(QStringLiteral("ミニストリームの長さ %1 がファイルに収まりません。").arg(root.Size));
    FMiniStream = ReadChain(root.Start, qint64(root.Size), QStringLiteral("ミニストリーム"));
    const QByteArray table = ReadChain(FFirstMiniFat, -1, QStringLiteral("ミニセクター割り当て表"));
    FMiniFat.resize(size_t(table.size() / 4));
    for (size_t i = 0; i < FMiniFat.size(); ++i) {
        const auto* p = reinterpret_cast<const uchar*>(table.constData()) + 4 * i;
        FMiniFat[i] = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
}

// Follows a chain as ReadChain does, but through FMiniFat and inside FMiniStream instead of the
// file.
QByteArray TCompoundFile::ReadMiniChain(uint32_t start, qint64 size, const QString& what) const {
    ReadMiniStream();
    QByteArray out;
    out.reserve(qsizetype(size));
    // Rounded up like FSectorCount: a mini stream of 130 bytes has 3 mini sectors, the last with 2
    // bytes.
    const quint64 sectors = (quint64(FMiniStream.size()) + kMiniSectorSize - 1) / kMiniSectorSize;
    TChainWalk walk(FMiniFat, sectors, what, start);
    uint32_t s = 0;
    while (out.size() < size && walk.Next(s)) {
        // No header precedes the mini stream, so sector n starts at n * 64 without the extra one.
        const qsizetype at = qsizetype(s) * kMiniSectorSize;
        const qsizetype n = std::min<qsizetype>(
            {qsizetype(kMiniSectorSize), FMiniStream.size() - at, qsizetype(size) - out.size()});
        out.append(FMiniStream.constData() + at, n);
    }
    if (out.size() < size)
        Damaged(QStringLiteral("%1のセクターの連鎖が途中で終わっています。").arg(what));
    return out;
}

// The pointer leads into FEntries, which is not changed after construction, so it holds as long as
// the object does. Storages of the same name are passed over.
const TCompoundFile::TEntry* TCompoundFile::FindStream(const QString& name) const {
    for (size_t i : FRootChildren)
        if (FEntries[i].Type == 2 && FEntries[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return &FEntries[i];
    return nullptr;
}

QStringList TCompoundFile::StreamNames() const {
    QStringList out;
    for (size_t i : FRootChildren)
        if (FEntries[i].Type == 2)
            out << FEntries[i].Name;
    return out;
}

bool TCompoundFile::HasStream(const QString& name) const {
    return FindStream(name) != nullptr;
}

bool TCompoundFile::ReadStream(const QString& name, QByteArray& out, qint64 maxBytes) const {
    out.clear();
    const TEntry* e = FindStream(name);
    if (!e)
        return false;
    const QString what = QStringLiteral("ストリーム「%1」").arg(e->Name);
    // Comes before the casts to qint64 below, so that a huge unsigned length cannot turn negative
    // there.
    if (e->Size > quint64(FBytes.size()))
        Damaged(QStringLiteral("%1の長さ %2 がファイルに収まりません。").arg(what).arg(e->Size));
    if (qint64(e->Size) > maxBytes)
        WorkbookFormat::Fail(QStringLiteral("%1が大きすぎます。").arg(what));
    // The comparison is strict: with a cutoff of 4096, a stream of 4095 bytes is in the mini
    // stream and one of 4096 in ordinary sectors.
    out = e->Size < FMiniCutoff ? ReadMiniChain(e->Start, qint64(e->Size), what)
                                : ReadChain(e->Start, qint64(e->Size), what);
    return true;
}
