#pragma once
// Row storage shared by a memory table and its clones.
//
// Values live column by column: fixed-size values in typed vectors, text (UTF-8) and bytes in a
// chunked arena addressed by one 64-bit reference per cell, NULLs in one bitmap per column. Date
// and time columns hold TExactDateTime cells; a variant column holds each cell's storage class
// (TVariantClass) with its 64-bit integer, real, text or bytes.
//
// Raw cell values (CellValue / SetCellValue, the edit buffers): bool, int, qlonglong, double,
// QString (text and decimal text), QByteArray, TExactDateTime for date and time columns; for a
// variant column qlonglong, double, QString or QByteArray by the cell's class. Rows
// are addressed by TRowId; a row never moves, so row ids stay valid bookmarks. Cursors (datasets)
// keep their own vectors of row ids for order and filter.
//
// The store also keeps the change log of cached updates: each row has an update status, and a
// modified row keeps a hidden copy of its original values (another row, never in a cursor). The
// log lists the changed rows in the order of their first change.
//
// One thread at a time uses a store and every dataset over it.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/FieldDefs.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

using TRowId = uint32_t;
constexpr TRowId InvalidRowId = 0xFFFFFFFFu;

enum class TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// Memory of the blocks a store fills as rows arrive (column chunks, arena chunks), zeroed. A block
// of exactly HugeBlockBytes is mapped on its own, aligned to its size and offered to the kernel
// for a transparent huge page: a bulk append writes all of it soon anyway, and one fault per
// 2 MB in place of one per 4 KB page (and the shorter page walks) is most of the time of filling
// fresh memory, on virtual machines above all. Other sizes come from the heap.
namespace RowStoreMemory {
constexpr size_t HugeBlockBytes = size_t(2) << 20;
char* Allocate(size_t bytes);
void Release(char* p, size_t bytes) noexcept;
} // namespace RowStoreMemory

// A zeroed block from RowStoreMemory, owned.
class TStoreBlock {
public:
    TStoreBlock() = default;
    explicit TStoreBlock(size_t bytes) : FData(RowStoreMemory::Allocate(bytes)), FBytes(bytes) {}
    TStoreBlock(TStoreBlock&& o) noexcept : FData(o.FData), FBytes(o.FBytes) {
        o.FData = nullptr;
        o.FBytes = 0;
    }
    TStoreBlock& operator=(TStoreBlock&& o) noexcept {
        if (this != &o) {
            RowStoreMemory::Release(FData, FBytes);
            FData = o.FData;
            FBytes = o.FBytes;
            o.FData = nullptr;
            o.FBytes = 0;
        }
        return *this;
    }
    TStoreBlock(const TStoreBlock&) = delete;
    TStoreBlock& operator=(const TStoreBlock&) = delete;
    ~TStoreBlock() { RowStoreMemory::Release(FData, FBytes); }
    char* get() const { return FData; }

private:
    char* FData = nullptr;
    size_t FBytes = 0;
};

// Text and bytes of one column: chunks growing to 2 MB, larger values in a chunk of their own, so that growth
// never copies what is already stored.
class TByteArena {
public:
    // Stores the bytes and returns a reference that Get() resolves. A value that fits the open
    // chunk is copied inline (a bulk fetch stores one per text cell); the rest go out of line.
    uint64_t Put(const char* data, size_t size) {
        if (FOpen >= 0 && size < ChunkSize && FUsed + size <= FOpenCapacity) {
            const uint64_t ref =
                (uint64_t(FOpen) << ChunkIndexShift) | (uint64_t(FUsed) << 24) | uint64_t(size);
            if (size)
                std::memcpy(FOpenData + FUsed, data, size);
            FUsed += size;
            return ref;
        }
        return PutOther(data, size);
    }
    std::string_view Get(uint64_t ref) const;
    // Room for up to maxSize bytes at the end of the open chunk, to be written in place; nullptr when
    // maxSize is too large for a small chunk (use Put). Commit stores the first `size` bytes written.
    char* Begin(size_t maxSize);
    uint64_t Commit(size_t size);
    void Clear();
    size_t AllocatedBytes() const { return FAllocated; }

    // Reference layout: chunk index (19 bits) | offset in the chunk (21 bits) | length (24 bits).
    // A value of ChunkSize bytes or more gets a chunk of its own with its 64-bit length in front.
    static constexpr uint64_t LongLength = 0xFFFFFFu;
    static constexpr unsigned ChunkIndexShift = 45;
    static constexpr uint64_t OffsetMask = 0x1FFFFFu;

private:
    static constexpr size_t ChunkSize = RowStoreMemory::HugeBlockBytes;
    uint64_t PutOther(const char* data, size_t size);
    void OpenChunk(size_t size);
    struct Chunk {
        TStoreBlock data;
        size_t capacity = 0;
    };
    std::vector<Chunk> FChunks;
    size_t FUsed = 0;          // bytes used in the last small chunk
    int FOpen = -1;            // index of the chunk taking small values, -1 for none
    char* FOpenData = nullptr; // that chunk's bytes and capacity
    size_t FOpenCapacity = 0;
    size_t FAllocated = 0;
};

// Fixed-size values of one column in chunks of ChunkRows values (one huge block each), so that
// growth never moves what is stored. The first chunk grows geometrically up to ChunkRows, so that
// small tables stay small. New slots read zero (T is a plain value whose zero bytes are valid).
template <class T> class TChunkedColumn {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert((sizeof(T) & (sizeof(T) - 1)) == 0, "chunks hold a power-of-two number of values");
    static constexpr unsigned Log2(size_t n) { return n <= 1 ? 0 : 1 + Log2(n / 2); }

public:
    static constexpr unsigned ChunkShift = Log2(RowStoreMemory::HugeBlockBytes / sizeof(T));
    static constexpr size_t ChunkRows = size_t(1) << ChunkShift;
    static constexpr size_t ChunkMask = ChunkRows - 1;

    T& operator[](size_t i) { return At(i >> ChunkShift)[i & ChunkMask]; }
    const T& operator[](size_t i) const { return At(i >> ChunkShift)[i & ChunkMask]; }
    size_t Capacity() const { return FCapacity; }
    // Makes room for at least `rows` values.
    void Grow(size_t rows) {
        if (rows <= FCapacity)
            return;
        if (FCapacity < ChunkRows) {
            // The one small chunk: grow it geometrically (copies at most ChunkRows values once per doubling).
            size_t cap = FCapacity ? FCapacity : 16;
            while (cap < rows && cap < ChunkRows)
                cap *= 2;
            TStoreBlock c(cap * sizeof(T));
            if (FCapacity)
                std::memcpy(c.get(), FChunks[0].get(), FCapacity * sizeof(T));
            if (FChunks.empty())
                FChunks.push_back(std::move(c));
            else
                FChunks[0] = std::move(c);
            FCapacity = cap;
        }
        while (FCapacity < rows) {
            FChunks.emplace_back(ChunkRows * sizeof(T));
            FCapacity += ChunkRows;
        }
    }
    void Clear() {
        std::vector<TStoreBlock>().swap(FChunks);
        FCapacity = 0;
    }

private:
    T* At(size_t chunk) const { return reinterpret_cast<T*>(FChunks[chunk].get()); }
    std::vector<TStoreBlock> FChunks;
    size_t FCapacity = 0;
};

class TColumnStore {
public:
    explicit TColumnStore(TStorageKind kind) : FKind(kind) {}
    TStorageKind Kind() const { return FKind; }

    // Makes room for `rows` rows; rows past those ever written read NULL.
    void Reserve(size_t rows) {
        if (rows > FCapacity)
            Grow(rows);
    }
    size_t Capacity() const { return FCapacity; }

    bool IsNull(TRowId r) const { return (FNulls[r >> 6] >> (r & 63)) & 1u; }
    void SetNull(TRowId r) { FNulls[r >> 6] |= uint64_t(1) << (r & 63); }

    bool Bool(TRowId r) const { return FBool[r] != 0; }
    int32_t Int32(TRowId r) const { return FI32[r]; }
    int64_t Int64(TRowId r) const { return FI64[r]; }
    double Float(TRowId r) const { return FF64[r]; }
    // Text (UTF-8) or bytes of a non-NULL cell.
    std::string_view Bytes(TRowId r) const { return FArena.Get(FRefs[r]); }
    const TExactDateTime& Exact(TRowId r) const { return FExact[r]; }
    // Variant cells: the class, then Int64 (vcInteger), VariantReal (vcReal) or Bytes (vcText, vcBlob).
    TVariantClass Class(TRowId r) const {
        return IsNull(r) ? TVariantClass::vcNull : TVariantClass(FBool[r]);
    }
    double VariantReal(TRowId r) const {
        double d;
        std::memcpy(&d, &FI64[r], sizeof d);
        return d;
    }

    void SetBool(TRowId r, bool v) {
        FBool[r] = v ? 1 : 0;
        ClearNull(r);
    }
    void SetInt32(TRowId r, int32_t v) {
        FI32[r] = v;
        ClearNull(r);
    }
    void SetInt64(TRowId r, int64_t v) {
        FI64[r] = v;
        ClearNull(r);
    }
    void SetFloat(TRowId r, double v) {
        FF64[r] = v;
        ClearNull(r);
    }
    void SetBytes(TRowId r, const char* data, size_t size) {
        FRefs[r] = FArena.Put(data, size);
        ClearNull(r);
    }
    void SetExact(TRowId r, const TExactDateTime& v) {
        FExact[r] = v;
        ClearNull(r);
    }
    void SetVariantInteger(TRowId r, int64_t v) {
        FBool[r] = uint8_t(TVariantClass::vcInteger);
        SetInt64(r, v);
    }
    void SetVariantReal(TRowId r, double v) {
        FBool[r] = uint8_t(TVariantClass::vcReal);
        std::memcpy(&FI64[r], &v, sizeof v);
        ClearNull(r);
    }
    void SetVariantBytes(TRowId r, TVariantClass cls, const char* data, size_t size) {
        FBool[r] = uint8_t(cls);
        SetBytes(r, data, size);
    }
    // Writes text or bytes straight into the arena: BeginBytes gives room for up to maxSize bytes
    // (nullptr when the value is too large for that, then use SetBytes); CommitBytes stores the
    // first `size` of them as the cell's value.
    char* BeginBytes(size_t maxSize) { return FArena.Begin(maxSize); }
    void CommitBytes(TRowId r, size_t size) {
        FRefs[r] = FArena.Commit(size);
        ClearNull(r);
    }

    // Copies one cell within the column (the arena reference is shared, not the bytes).
    void CopyCell(TRowId from, TRowId to);
    void Clear();
    // Bytes held: value chunks, bitmap and arena.
    size_t MemoryBytes() const;

private:
    void ClearNull(TRowId r) { FNulls[r >> 6] &= ~(uint64_t(1) << (r & 63)); }
    void Grow(size_t rows);

    TStorageKind FKind;
    size_t FCapacity = 0;
    std::vector<uint64_t> FNulls; // one bit per row, set = NULL; every bit past the last row is set
    TChunkedColumn<uint8_t> FBool;
    TChunkedColumn<int32_t> FI32;
    TChunkedColumn<int64_t> FI64;
    TChunkedColumn<double> FF64;
    TChunkedColumn<uint64_t> FRefs;
    TChunkedColumn<TExactDateTime> FExact;
    TByteArena FArena;
};

class TDataSet;

class TRowStore {
public:
    explicit TRowStore(const TFieldDefs& defs);

    const TFieldDefs& Defs() const { return FDefs; }
    int ColumnCount() const { return int(FColumns.size()); }
    TColumnStore& Column(int i) { return FColumns[size_t(i)]; }
    const TColumnStore& Column(int i) const { return FColumns[size_t(i)]; }
    TFieldType ColumnType(int i) const { return FDefs[i].DataType; }

    // Every row ever made, including deleted rows and hidden originals.
    TRowId RowSpan() const { return TRowId(FFlags.size()); }
    void Reserve(size_t rows);
    // A new row with every value NULL, live, unmodified.
    TRowId NewRow() {
        if (FFlags.size() >= FColumnCapacity)
            GrowColumns(FFlags.size() + 1);
        TRowId r = TRowId(FFlags.size());
        FFlags.push_back(LiveFlag);
        ++FLiveCount;
        return r;
    }
    // Live rows are the ones a cursor may show (not deleted, not an original copy).
    bool IsLive(TRowId r) const { return (FFlags[r] & LiveFlag) != 0; }
    TUpdateStatus Status(TRowId r) const { return TUpdateStatus((FFlags[r] >> 2) & 3u); }
    size_t LiveRowCount() const { return FLiveCount; }

    // Cell values as variants (edit buffers, persistence, Locate).
    QVariant CellValue(TRowId r, int col) const;
    // Converts and stores; a NULL variant stores NULL. Raises EConvertError for a bad value.
    void SetCellValue(TRowId r, int col, const QVariant& v);
    void CopyRow(TRowId from, TRowId to);
    // Turns a typed column into a variant column in place, every row (hidden originals too)
    // keeping its value in the storage class that holds it exactly: booleans and integers as
    // integers, floats as reals, decimal text as the integer or real it spells when that is exact
    // (else text), dates and times as their ISO text, text as text, bytes as bytes. The column's
    // definition becomes ftVariant. For a loader that meets a value the column's type cannot hold.
    void ConvertToVariant(int col);

    // Change log. When LogChanges is off, edits change the rows directly and leave no trace.
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool on) { FLogChanges = on; }
    // Called before the first change of a live row through Post: keeps the original values.
    void NoteModify(TRowId r);
    void NoteInsert(TRowId r);
    // Deletes a live row: an inserted row disappears, any other row stays as a deleted entry.
    void DeleteRow(TRowId r);
    // The row holding the original values of a modified or deleted row (the row itself when it
    // was never modified); InvalidRowId for an inserted row.
    TRowId OriginalOf(TRowId r) const;
    const std::vector<TRowId>& Log() const {
        CompactLog();
        return FLog;
    }
    int ChangeCount() const { return int(FLog.size() - FLogHoles); }
    // Puts one logged row back as it was: an inserted row is removed, a modified one gets its
    // original values, a deleted one comes back. Returns false when the row is not in the log.
    bool RevertRow(TRowId r);
    void RevertAll();
    // Accepts the logged changes as the data: the log empties.
    void MergeLog();
    void MergeRow(TRowId r);
    // Removes every row and the log.
    void Clear();

    size_t MemoryBytes() const;

    // Cursors over this store; each is told of changes made through another.
    std::vector<TDataSet*>& Cursors() { return FCursors; }

    // Restores a row's flags as a data packet carries them.
    void SetRowState(TRowId r, TUpdateStatus status, bool live);
    void SetOriginal(TRowId r, TRowId original);
    // Replaces the order of the log (the same rows) as a data packet stored it.
    void SetLogOrder(std::vector<TRowId> log);

private:
    static constexpr uint8_t LiveFlag = 1;
    static constexpr uint8_t HiddenFlag = 2;
    void SetStatus(TRowId r, TUpdateStatus s) { FFlags[r] = uint8_t((FFlags[r] & 3u) | (uint8_t(s) << 2)); }
    void SetLive(TRowId r, bool live);
    void RemoveFromLog(TRowId r);
    void LogPush(TRowId r);
    void ClearLog();
    // Closes the holes that removals leave in FLog and renumbers FLogPos.
    void CompactLog() const;
    void GrowColumns(size_t rows);

    TFieldDefs FDefs;
    std::vector<TColumnStore> FColumns;
    std::vector<uint8_t> FFlags;
    size_t FColumnCapacity = 0; // rows every column has room for
    size_t FLiveCount = 0;
    bool FLogChanges = true;
    // The log in the order of first changes. A removal leaves a hole (InvalidRowId) found through
    // FLogPos, so that reverting, deleting or merging one row costs the same for any log size;
    // holes are closed when they are half the log, and before the log is handed out.
    mutable std::vector<TRowId> FLog;
    mutable std::vector<uint32_t> FLogPos; // per row: its index in FLog + 1, 0 when not logged
    mutable size_t FLogHoles = 0;
    std::unordered_map<TRowId, TRowId> FOriginals;
    std::vector<TDataSet*> FCursors; // Not owned; each cursor removes itself when it closes.
};
