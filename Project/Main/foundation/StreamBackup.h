#pragma once
// A container of up to one hundred named byte streams, each zlib-compressed or stored, plus a
// list of Name=Value pairs, kept as one file or one stream. Project files and schema caches are
// such containers, and containers nest inside entries of other containers.
//
// Layout (integers 32-bit little-endian, offsets from the start): the 13 bytes "BackupStreams";
// the entry count minus one; 100 directory entries of 76 bytes (size, position, level, name as 32
// UTF-16LE units, NUL-terminated, at most 30 characters, upper-cased); the blocks from offset 7617
// in the order they were added. Levels: -1 stored, 1 zlib level 1, 2 zlib's default, 3 zlib level
// 9; a level of 0 or below is read as stored, so level 0 writes stored blocks. The pairs are the
// last entry, "INNERVALUES": lines Name=Value, each ending with CR LF, in ANSI (UTF-8).
//
// Contract:
// - Streams are QByteArray (the whole content) or QIODevice (a random-access device: AddStream
//   reads it whole from its first byte, SaveToStream writes at its position, LoadFromStream reads
//   from its position to its end).
// - One object serves one purpose: fill it (AddStream, SetValue) and save it once, or load it and
//   read it (GetStream, ExistData, GetValue). Saving adds "INNERVALUES", so a second save fails with
//   the duplicate-name error; adding to a loaded container raises EInvalidOperation instead of
//   overwriting the loaded blocks.
// - AddStream with 100 entries held shows the warning "データの数が多すぎます。" through the dialog
//   service and adds nothing (returns false). Saving with 100 entries held raises
//   EStreamBackupError and writes nothing, since the pairs could not be stored.
// - Loading checks the magic ("ファイルが違います。", the buffer is emptied), then that the
//   directory is present and that every entry with a stored name lies inside the image (a slot
//   without a name is unused, whatever else it holds), behind the directory and without
//   overlapping another entry's block (blocks of zero bytes aside), since a writer lays the blocks
//   one after another; reading an entry inflates at most MaxEntrySize() bytes (and never more than
//   zlib's greatest ratio allows for the block), all entries together at most MaxTotalSize()
//   bytes (an entry read again counts once), and requires the zlib stream to end inside its block. The
//   Name=Value list is inflated only when a value is first asked for (GetValue, SetValue), and never past
//   MaxValuesSize. A damaged image, or one that needs more memory than there is, raises EStreamBackupError.
//   LoadExecue reads only a regular file (a FIFO or a device is refused with EFileStreamError, without
//   blocking).
// - Entry names are upper-cased character by character (the simple mapping, so "ß" stays one
//   character) and stored cut to 30 UTF-16 units, never inside a surrogate pair; lookups
//   upper-case the same way and compare the whole name (then, for older files, the name
//   upper-cased as a whole string).
// - SaveExecue asks "上書きしますか？" when CheckOverWrite is set and the file exists (No ends
//   silently) and replaces the file through SaveFileAtomically: a failed save, a full disk
//   included, raises and leaves the old file as it was.
//   File errors raise EFileStreamError.
#include "Platform/Core/Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

ORVANTA_EXCEPTION_CLASS(EStreamBackupError, Exception)

struct TFileInfo {
    qint32 Size = 0;
    qint32 Position = 0;
    qint32 CompressLevel = 0;
    std::array<char16_t, 32> Name{};
};

struct TDataList {
    qint32 NumberOfFiles = 0;
    std::array<TFileInfo, 100> FileInfo{};
};

class TStreamBackup : public QObject {
public:
    static constexpr int MaxEntries = 100;
    static constexpr int MagicSize = 13;
    static constexpr int EntrySize = 76;
    static constexpr int DataListSize = 4 + MaxEntries * EntrySize; // 7604
    static constexpr int DataOffset = MagicSize + DataListSize;     // 7617
    static constexpr qint64 DefaultMaxEntrySize = qint64(1) << 30;
    static constexpr qint64 DefaultMaxTotalSize = qint64(4) << 30;
    // The Name=Value list holds a few lines; it is never inflated past this.
    static constexpr qint64 MaxValuesSize = qint64(256) << 10;
    // Positions are 32-bit, so no image is larger.
    static constexpr qint64 MaxImageSize = 0x7FFFFFFF;

    explicit TStreamBackup(QObject* owner = nullptr);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    bool CheckOverWrite() const { return FCheckOverWrite; }
    void SetCheckOverWrite(bool Value) { FCheckOverWrite = Value; }
    int CompressLevel() const { return FCompressLevel; }
    void SetCompressLevel(int Value);
    // The most bytes one entry may inflate to when it is read.
    qint64 MaxEntrySize() const { return FMaxEntrySize; }
    void SetMaxEntrySize(qint64 Value) { FMaxEntrySize = Value; }
    // The most bytes the entries of one loaded image may inflate to, all of them together.
    qint64 MaxTotalSize() const { return FMaxTotalSize; }
    void SetMaxTotalSize(qint64 Value) { FMaxTotalSize = Value; }

    void ClearData();
    bool AddStream(const QString& inName, const QByteArray& inStream);
    bool AddStream(const QString& inName, QIODevice& inStream);
    bool ExistData(const QString& inName) const;
    void GetStream(const QString& inName, QByteArray& outStream) const;
    void GetStream(const QString& inName, QIODevice& outStream) const;
    void SetValue(const QString& Name, const QString& Value);
    QString GetValue(const QString& Name) const;

    void SaveExecue();
    void SaveToStream(QIODevice& inStream);
    void LoadExecue();
    void LoadFromStream(QIODevice& inStream);
    void LoadFromBytes(const QByteArray& image);

    // The directory as it stands (filled in by a save, read by a load).
    const TDataList& DataList() const { return FDataList; }
    int Count() const { return FCount; }

private:
    int FindEntry(const QString& upperName) const;
    // The entry of a name as a caller gives it, or -1.
    int LookUp(const QString& inName) const;
    QByteArray BuildImage();
    void OpenImage();
    // Raises when two entries' blocks share a byte.
    void CheckBlocksApart() const;
    // limit (when not negative) bounds the entry's size after inflation, below MaxEntrySize.
    QByteArray ReadEntry(int index, qint64 limit = -1) const;
    // Reads the loaded Name=Value list on first use.
    void ReadValues() const;

    QString FFileName;
    QByteArray FSourceStreams;
    bool FCheckOverWrite = true;
    int FCompressLevel = 1;
    TDataList FDataList;
    int FCount = 0;
    qint64 FEndPos = 0;
    mutable QStringList FValues;
    mutable int FValuesIndex = -1; // the loaded list's entry until it is read, else -1
    bool FLoaded = false;
    qint64 FMaxEntrySize = DefaultMaxEntrySize;
    qint64 FMaxTotalSize = DefaultMaxTotalSize;
    // What each entry of the loaded image inflated to when it was read, and their sum.
    mutable std::array<qint64, MaxEntries> FInflated{};
    mutable qint64 FInflatedTotal = 0;
};

// The text's UTF-16LE code units, written at the stream's position without length or terminator.
void StringToStream(QIODevice& stream, const QString& text);
// The whole stream (from its start) as UTF-16LE text of size / 2 characters; any error: empty.
void StreamToString(QIODevice& stream, QString& text);
