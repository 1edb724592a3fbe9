#pragma once
// A compound file (the container of .xls workbooks): a small file system inside one file, whose
// streams are chains of sectors linked through allocation tables.
//
// Contract:
// - The constructor checks the header, reads the master allocation table, the sector allocation
//   table, the directory and (when a stream needs it) the mini stream and its table. Every sector
//   number is checked against the file and every chain is walked with a record of the sectors it
//   has passed, so a chain that loops, points outside the file or ends before its stream does, a
//   directory whose tree loops or points past its entries, and a header that lies about its
//   counts all raise EWorkbookError saying that the file is damaged. Nothing is read twice: the
//   work and the memory stay in proportion to the file's size.
// - Streams are looked up by name among the root storage's children, without regard to case
//   (as the format compares names).
// - ReadStream refuses a stream longer than maxBytes before reading it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TCompoundFile {
public:
    // The whole file; it is kept (shared, not copied) while the object lives.
    explicit TCompoundFile(const QByteArray& bytes);

    // True when bytes begin as a compound file does.
    static bool HasSignature(const QByteArray& bytes);

    // The names of the streams directly in the root storage, in directory order.
    QStringList StreamNames() const;
    // False when the root storage has no stream of that name.
    bool HasStream(const QString& name) const;
    // The stream's bytes; false when there is no such stream.
    bool ReadStream(const QString& name, QByteArray& out, qint64 maxBytes) const;

private:
    struct TEntry {
        QString Name;
        uint8_t Type = 0; // 1 storage, 2 stream, 5 root
        uint32_t Left = 0, Right = 0, Child = 0;
        uint32_t Start = 0;
        quint64 Size = 0;
    };

    quint32 U32(qsizetype offset) const;
    void ReadAllocationTable();
    void ReadDirectory();
    void ReadMiniStream() const;
    // The bytes of a chain in the sector allocation table, `size` long (the chain must hold
    // them); with size < 0 the whole chain up to its end.
    QByteArray ReadChain(uint32_t start, qint64 size, const QString& what) const;
    QByteArray ReadMiniChain(uint32_t start, qint64 size, const QString& what) const;
    const TEntry* FindStream(const QString& name) const;

    QByteArray FBytes;
    uint32_t FSectorShift = 9;
    uint32_t FSectorSize = 512;
    uint32_t FMiniCutoff = 4096;
    uint32_t FFirstMiniFat = 0;
    quint64 FSectorCount = 0; // sectors the file holds (the last one may be short)
    std::vector<uint32_t> FFat;
    std::vector<TEntry> FEntries;
    std::vector<size_t> FRootChildren; // indexes into FEntries, in directory order
    // Read on first use: most workbook streams are too long for the mini stream.
    mutable bool FMiniRead = false;
    mutable QByteArray FMiniStream;
    mutable std::vector<uint32_t> FMiniFat;
};
