#pragma once
// Row storage shared by a memory table and its clones.
//
// Values live column by column: fixed-size values in typed vectors, text (UTF-8) and bytes in a
// chunked arena addressed by one 64-bit reference per cell, NULLs in one bitmap per column. Rows
// are addressed by TRowId; a row never moves, so row ids stay valid bookmarks. Cursors (datasets)
// keep their own vectors of row ids for order and filter.
//
// The store also keeps the change log of cached updates: each row has an update status, and a
// modified row keeps a hidden copy of its original values (another row, never in a cursor). The
// log lists the changed rows in the order of their first change.
//
// One thread at a time uses a store and every dataset over it.
#include "Platform/Data/FieldDefs.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

using TRowId = uint32_t;
constexpr TRowId InvalidRowId = 0xFFFFFFFFu;

enum class TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// Text and bytes of one column: chunks growing to 1 MB, larger values in a chunk of their own, so that growth
// never copies what is already stored.
class TByteArena {
public:
    // Stores the bytes and returns a reference that Get() resolves.
    uint64_t Put(const char* data, size_t size);
    std::string_view Get(uint64_t ref) const;
    void Clear();
    size_t AllocatedBytes() const { return FAllocated; }

private:
    static constexpr size_t ChunkSize = size_t(1) << 20;
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t capacity = 0;
    };
    std::vector<Chunk> FChunks;
    size_t FUsed = 0; // bytes used in the last small chunk
    int FOpen = -1;   // index of the chunk taking small values, -1 for none
    size_t FAllocated = 0;
};

class TColumnStore {
public:
    explicit TColumnStore(TStorageKind kind) : FKind(kind) {}
    TStorageKind Kind() const { return FKind; }

    void Resize(size_t rows); // new rows are NULL
    void Reserve(size_t rows);
    size_t Rows() const { return FRows; }

    bool IsNull(TRowId r) const { return (FNulls[r >> 6] >> (r & 63)) & 1u; }
    void SetNull(TRowId r) { FNulls[r >> 6] |= uint64_t(1) << (r & 63); }

    bool Bool(TRowId r) const { return FBool[r] != 0; }
    int32_t Int32(TRowId r) const { return FI32[r]; }
    int64_t Int64(TRowId r) const { return FI64[r]; }
    double Float(TRowId r) const { return FF64[r]; }
    // Text (UTF-8) or bytes of a non-NULL cell.
    std::string_view Bytes(TRowId r) const { return FArena.Get(FRefs[r]); }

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

    // Copies one cell within the column (the arena reference is shared, not the bytes).
    void CopyCell(TRowId from, TRowId to);
    void Clear();
    // Bytes held: vectors, bitmap and arena.
    size_t MemoryBytes() const;

private:
    void ClearNull(TRowId r) { FNulls[r >> 6] &= ~(uint64_t(1) << (r & 63)); }

    TStorageKind FKind;
    size_t FRows = 0;
    std::vector<uint64_t> FNulls;
    std::vector<uint8_t> FBool;
    std::vector<int32_t> FI32;
    std::vector<int64_t> FI64;
    std::vector<double> FF64;
    std::vector<uint64_t> FRefs;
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
    TRowId NewRow();
    // Live rows are the ones a cursor may show (not deleted, not an original copy).
    bool IsLive(TRowId r) const { return (FFlags[r] & LiveFlag) != 0; }
    TUpdateStatus Status(TRowId r) const { return TUpdateStatus((FFlags[r] >> 2) & 3u); }
    size_t LiveRowCount() const { return FLiveCount; }

    // Cell values as variants (edit buffers, persistence, Locate).
    QVariant CellValue(TRowId r, int col) const;
    // Converts and stores; a NULL variant stores NULL. Raises EConvertError for a bad value.
    void SetCellValue(TRowId r, int col, const QVariant& v);
    void CopyRow(TRowId from, TRowId to);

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
    const std::vector<TRowId>& Log() const { return FLog; }
    int ChangeCount() const { return int(FLog.size()); }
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
    void SetLogOrder(std::vector<TRowId> log) { FLog = std::move(log); }

private:
    static constexpr uint8_t LiveFlag = 1;
    static constexpr uint8_t HiddenFlag = 2;
    void SetStatus(TRowId r, TUpdateStatus s) { FFlags[r] = uint8_t((FFlags[r] & 3u) | (uint8_t(s) << 2)); }
    void SetLive(TRowId r, bool live);
    void RemoveFromLog(TRowId r);

    TFieldDefs FDefs;
    std::vector<TColumnStore> FColumns;
    std::vector<uint8_t> FFlags;
    size_t FLiveCount = 0;
    bool FLogChanges = true;
    std::vector<TRowId> FLog;
    std::unordered_map<TRowId, TRowId> FOriginals;
    std::vector<TDataSet*> FCursors; // Not owned; each cursor removes itself when it closes.
};
