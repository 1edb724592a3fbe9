/*
 * Builds a compound file in memory and returns its bytes together with the sector numbers needed
 * to find each table again. WriteCompoundFile appends whole sectors to a body while a parallel
 * list records each one's successor, so a sector's number is its index in that list. Stream data
 * goes first, then the mini stream, its table and the directory, and last the allocation table,
 * because the later parts record where the earlier ones begin. A test takes an offset from
 * FatEntry, MiniFatEntry or DirEntry and overwrites it with SetU32, which changes nothing else in
 * the file.
 */
#pragma once
// Compound files written by the tests: the given streams in the root storage, every table in a
// known place, so that a test can damage exactly one thing (a chain, the directory, a count).
// Streams shorter than 4096 bytes go into the mini stream, as writers do.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

struct TCfbStream {
    QString Name;
    QByteArray Bytes;
};

struct TCfbFile {
    QByteArray Bytes;
    int Shift = 9;                // sector size 512 (version 3) or 4096 with 12 (version 4)
    // For an empty stream this is the end mark, which names no sector.
    std::vector<uint32_t> Starts; // the first sector (mini sector for small streams) of each
    std::vector<uint32_t> FatSectors;
    uint32_t DirectorySector = 0; // first sector of the directory
    uint32_t MiniFatSector = 0xFFFFFFFE;
    uint32_t MiniStreamSector = 0xFFFFFFFE;

    qsizetype SectorSize() const { return qsizetype(1) << Shift; }
    // The header takes up the first block, so sector 0 begins at byte 512 or 4096.
    qsizetype SectorOffset(uint32_t s) const { return (qsizetype(s) + 1) * SectorSize(); }
    // Where the table entry for a sector, a mini sector or a directory entry lies.
    qsizetype FatEntry(uint32_t s) const {
        // At 128 entries a table sector, sector 200 has entry 72 of FatSectors[1], 288 bytes in.
        const uint32_t per = uint32_t(SectorSize() / 4);
        return SectorOffset(FatSectors[s / per]) + 4 * qsizetype(s % per);
    }
    // Counts on a mini table being there, which takes a small stream that is not empty, and on its
    // sectors being consecutive.
    qsizetype MiniFatEntry(uint32_t m) const {
        const uint32_t per = uint32_t(SectorSize() / 4);
        return SectorOffset(MiniFatSector + m / per) + 4 * qsizetype(m % per);
    }
    qsizetype DirEntry(int i) const {
        const int per = int(SectorSize() / 128);
        return SectorOffset(DirectorySector + uint32_t(i / per)) + 128 * qsizetype(i % per);
    }
    uint32_t U32(qsizetype at) const {
        const auto* p = reinterpret_cast<const uchar*>(Bytes.constData()) + at;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    void SetU32(qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    }
};

inline TCfbFile WriteCompoundFile(const std::vector<TCfbStream>& streams, int shift = 9) {
    constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD;
    TCfbFile f;
    f.Shift = shift;
    const qsizetype ss = f.SectorSize();
    const uint32_t perFat = uint32_t(ss / 4);
    auto sectorsFor = [ss](qsizetype bytes) { return uint32_t((bytes + ss - 1) / ss); };

    // Entry i tells what follows sector i of body, so the two must grow together, one entry for
    // each sector appended.
    std::vector<uint32_t> fat;
    QByteArray body; // the sectors after the header
    auto chain = [&](const QByteArray& data) -> uint32_t {
        const uint32_t n = sectorsFor(data.size());
        if (n == 0)
            return kEnd;
        const uint32_t first = uint32_t(fat.size());
        // Three sectors from 10 on get the entries 11, 12 and the end mark.
        for (uint32_t i = 0; i < n; ++i)
            fat.push_back(i + 1 < n ? first + i + 1 : kEnd);
        QByteArray padded = data;
        padded.append(QByteArray(qsizetype(n) * ss - data.size(), '\0'));
        body += padded;
        return first;
    };

    QByteArray mini;
    std::vector<uint32_t> miniFat;
    f.Starts.resize(streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        const QByteArray& b = streams[i].Bytes;
        if (b.size() >= 4096) {
            f.Starts[i] = chain(b);
        } else if (b.isEmpty()) {
            f.Starts[i] = kEnd;
        } else {
            const uint32_t n = uint32_t((b.size() + 63) / 64);
            const uint32_t first = uint32_t(miniFat.size());
            for (uint32_t k = 0; k < n; ++k)
                miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
            mini += b;
            mini.append(QByteArray(qsizetype(n) * 64 - b.size(), '\0'));
            f.Starts[i] = first;
        }
    }
    // The mini stream is complete only after the loop. It is then stored like a large stream, and
    // the root entry gives its start and size.
    f.MiniStreamSector = chain(mini);
    if (!miniFat.empty()) {
        QByteArray table;
        for (uint32_t v : miniFat)
            for (int k = 0; k < 4; ++k)
                table += char((v >> (8 * k)) & 0xFF);
        // Filling with 0xFF bytes marks the unused entries as free.
        while (table.size() % ss)
            table += char(0xFF);
        f.MiniFatSector = chain(table);
    }

    auto put16 = [](QByteArray& b, qsizetype at, uint16_t v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    auto put32 = [](QByteArray& b, qsizetype at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = char((v >> (8 * k)) & 0xFF);
    };
    const int entries = int(streams.size()) + 1;
    const int perDirSector = int(ss / 128);
    QByteArray dir(qsizetype((entries + perDirSector - 1) / perDirSector) * ss, '\0');
    // Unused entries need this too: a link of zero would name entry 0, the root.
    for (int i = 0; i < dir.size() / 128; ++i) {
        put32(dir, 128 * i + 0x44, kFree);
        put32(dir, 128 * i + 0x48, kFree);
        put32(dir, 128 * i + 0x4C, kFree);
    }
    auto entry = [&](int i, const QString& name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                     quint64 size) {
        const qsizetype at = 128 * qsizetype(i);
        for (int c = 0; c < name.size() && c < 31; ++c)
            put16(dir, at + 2 * c, name[c].unicode());
        // The length is in bytes and counts the closing zero: the ten characters of Root Entry
        // give 22. Names are cut at 31 characters so that they fit the 64 bytes before this field.
        put16(dir, at + 0x40, uint16_t(2 * (std::min<int>(int(name.size()), 31) + 1)));
        dir[at + 0x42] = char(type);
        dir[at + 0x43] = 1; // black
        put32(dir, at + 0x48, right);
        put32(dir, at + 0x4C, child);
        put32(dir, at + 0x74, start);
        put32(dir, at + 0x78, uint32_t(size));
        put32(dir, at + 0x7C, uint32_t(size >> 32));
    };
    entry(0, QStringLiteral("Root Entry"), 5, kFree, streams.empty() ? kFree : 1, f.MiniStreamSector,
          quint64(mini.size()));
    // The entries form a list through their right links instead of a branching tree: with three
    // streams, 1 leads to 2, 2 to 3, and 3 to none.
    for (int i = 0; i < int(streams.size()); ++i)
        entry(i + 1, streams[size_t(i)].Name, 2, i + 2 < entries ? uint32_t(i + 2) : kFree, kFree,
              f.Starts[size_t(i)], quint64(streams[size_t(i)].Bytes.size()));
    f.DirectorySector = chain(dir);

    // The allocation table covers itself and the master table's own sectors (needed past the
    // 109 table sectors the header holds) as well.
    uint32_t fatCount = 0, difatCount = 0;
    // Each table sector added needs an entry of its own, so the count rises until it covers
    // everything. With 16385 sectors of 512 bytes before it, 129 give 16512 entries for 16515
    // sectors, and 130 are enough.
    for (;;) {
        difatCount = fatCount > 109 ? (fatCount - 109 + perFat - 2) / (perFat - 1) : 0;
        if (qsizetype(fatCount) * perFat >= qsizetype(fat.size()) + fatCount + difatCount)
            break;
        ++fatCount;
    }
    // These numbers and firstDifat come from the size of fat, so they must be taken before the
    // entries below are added.
    for (uint32_t i = 0; i < fatCount; ++i)
        f.FatSectors.push_back(uint32_t(fat.size() + i));
    const uint32_t firstDifat = uint32_t(fat.size() + fatCount);
    fat.insert(fat.end(), fatCount, kFatSect);
    fat.insert(fat.end(), difatCount, 0xFFFFFFFC);
    while (fat.size() % perFat)
        fat.push_back(kFree);
    for (uint32_t v : fat)
        for (int k = 0; k < 4; ++k)
            body += char((v >> (8 * k)) & 0xFF);
    for (uint32_t d = 0; d < difatCount; ++d) {
        QByteArray sector(ss, '\0');
        // The last slot is kept for the link, so a sector of 512 bytes lists 127 tables.
        for (uint32_t j = 0; j + 1 < perFat; ++j) {
            const size_t i = 109 + size_t(d) * (perFat - 1) + j;
            put32(sector, 4 * qsizetype(j), i < f.FatSectors.size() ? f.FatSectors[i] : kFree);
        }
        put32(sector, ss - 4, d + 1 < difatCount ? firstDifat + d + 1 : kEnd);
        body += sector;
    }

    QByteArray header(ss, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(header, 0x18, 0x3E);
    put16(header, 0x1A, shift == 12 ? 4 : 3);
    put16(header, 0x1C, 0xFFFE);
    put16(header, 0x1E, uint16_t(shift));
    put16(header, 0x20, 6);
    put32(header, 0x28, shift == 12 ? sectorsFor(dir.size()) : 0);
    put32(header, 0x2C, fatCount);
    put32(header, 0x30, f.DirectorySector);
    put32(header, 0x38, 4096);
    put32(header, 0x3C, f.MiniFatSector);
    put32(header, 0x40, miniFat.empty() ? 0 : sectorsFor(qsizetype(miniFat.size()) * 4));
    put32(header, 0x44, difatCount ? firstDifat : kEnd);
    put32(header, 0x48, difatCount);
    // The 109 numbers from 0x4C on end exactly at byte 512; further ones are in the master sectors
    // written above.
    for (int i = 0; i < 109; ++i)
        put32(header, 0x4C + 4 * i, i < int(fatCount) ? f.FatSectors[size_t(i)] : kFree);
    f.Bytes = header + body;
    return f;
}
