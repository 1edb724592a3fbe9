/*
 * Keeps rows column by column, with one flag byte per row and a log of changed rows. A row number
 * indexes the flags and every column; text and bytes lie in a column's arena, and the row holds
 * only a 64-bit reference to them. SetCellValue does not log anything, so NoteModify has to run
 * before the first new value is written, while the old ones can still be copied to a hidden row.
 * Reverting copies that row back, and merging discards it and keeps the current values.
 */
#include "Platform/Data/RowStore.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {
// A chunk number has to fit in the bits of a reference from ChunkIndexShift upwards.
constexpr size_t MaxChunks = size_t(1) << (64 - TByteArena::ChunkIndexShift);
} // namespace

// Both ways of allocating give zeroed memory, and failure raises std::bad_alloc. The size alone
// decides between mmap and calloc, so Release must be given the same size again.
char* RowStoreMemory::Allocate(size_t bytes) {
    if (bytes == HugeBlockBytes) {
        // Twice the size mapped, then the unaligned ends given back: the block starts on a huge
        // page boundary. Pages are made present only when written.
        const size_t span = 2 * HugeBlockBytes;
        void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            const auto base = reinterpret_cast<uintptr_t>(m);
            // Rounds up to a block boundary, which needs HugeBlockBytes to be a power of two.
            // Counted in blocks, a mapping from 0.25 to 2.25 gives a start of 1 and an end of 2;
            // the 0.75 before and the 0.25 after are unmapped.
            const uintptr_t start = (base + HugeBlockBytes - 1) & ~uintptr_t(HugeBlockBytes - 1);
            if (start > base)
                munmap(m, start - base);
            const uintptr_t end = start + HugeBlockBytes;
            if (base + span > end)
                munmap(reinterpret_cast<void*>(end), base + span - end);
            auto* p = reinterpret_cast<char*>(start);
#ifdef MADV_HUGEPAGE
            madvise(p, HugeBlockBytes, MADV_HUGEPAGE); // advice only: without it, normal pages
#endif
            return p;
        }
        throw std::bad_alloc();
    }
    // calloc may return null for zero bytes, so at least one is asked for and null can only mean
    // failure.
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

void RowStoreMemory::Release(char* p, size_t bytes) noexcept {
    if (!p)
        return;
    if (bytes == HugeBlockBytes)
        munmap(p, bytes);
    else
        std::free(p);
}

// Stores a value and returns its reference: chunk number on top, offset from bit 24, length in the
// low bits. Five bytes put at offset 100 of chunk 2 give chunk 2, offset 100, length 5, and FUsed
// becomes 105.
uint64_t TByteArena::PutOther(const char* data, size_t size) {
    // A long value gets a chunk of its own with its real length in the first eight bytes, and the
    // reference carries LongLength as a marker. FOpen is left alone, so short values go on filling
    // the open chunk.
    if (size >= ChunkSize || size >= LongLength) {
        Chunk c;
        c.capacity = size + sizeof(uint64_t);
        c.data = TStoreBlock(c.capacity);
        uint64_t len = size;
        std::memcpy(c.data.get(), &len, sizeof len);
        if (size)
            std::memcpy(c.data.get() + sizeof len, data, size);
        FAllocated += c.capacity;
        FChunks.push_back(std::move(c));
        return (uint64_t(FChunks.size() - 1) << ChunkIndexShift) | LongLength;
    }
    if (FOpen < 0 || FUsed + size > FChunks[size_t(FOpen)].capacity)
        OpenChunk(size);
    uint64_t ref = (uint64_t(FOpen) << ChunkIndexShift) | (uint64_t(FUsed) << 24) | uint64_t(size);
    // An empty value may come with a null pointer, which memcpy does not allow even for zero
    // bytes.
    if (size)
        std::memcpy(FChunks[size_t(FOpen)].data.get() + FUsed, data, size);
    FUsed += size;
    return ref;
}

void TByteArena::OpenChunk(size_t size) {
    if (FChunks.size() >= MaxChunks)
        throw EDatabaseError(QStringLiteral("Column data exceeds the storage limit"));
    // Chunks grow from 4 KB to 2 MB, so that small tables stay small.
    size_t capacity = FOpen < 0 ? size_t(4096) : std::min(ChunkSize, FChunks[size_t(FOpen)].capacity * 2);
    // A first value of 10000 bytes takes the capacity from 4096 through 8192 to 16384. Callers
    // pass sizes below ChunkSize, so the cap that follows still leaves enough room.
    while (capacity < size)
        capacity *= 2;
    capacity = std::min(capacity, ChunkSize);
    Chunk c;
    c.capacity = capacity;
    c.data = TStoreBlock(capacity);
    FAllocated += capacity;
    FChunks.push_back(std::move(c));
    // Whatever was free in the previous open chunk stays unused. FOpen, FOpenData, FOpenCapacity
    // and FUsed describe the same chunk and must change together.
    FOpen = int(FChunks.size() - 1);
    FOpenData = FChunks.back().data.get();
    FOpenCapacity = capacity;
    FUsed = 0;
}

// Returns space for up to maxSize bytes but does not claim it: Commit must follow before anything
// else is stored, or the same bytes would be given out again. Null means the value is too long for
// a shared chunk.
char* TByteArena::Begin(size_t maxSize) {
    if (maxSize >= ChunkSize || maxSize >= LongLength)
        return nullptr;
    if (FOpen < 0 || FUsed + maxSize > FChunks[size_t(FOpen)].capacity)
        OpenChunk(maxSize);
    return FChunks[size_t(FOpen)].data.get() + FUsed;
}

// The size may not exceed what Begin was asked for. After Begin(30) and Commit(10), FUsed moves by
// 10 and the other 20 bytes remain available.
uint64_t TByteArena::Commit(size_t size) {
    uint64_t ref = (uint64_t(FOpen) << ChunkIndexShift) | (uint64_t(FUsed) << 24) | uint64_t(size);
    FUsed += size;
    return ref;
}

std::string_view TByteArena::Get(uint64_t ref) const {
    size_t chunk = size_t(ref >> ChunkIndexShift);
    size_t len = size_t(ref & LongLength);
    // The marker means that the real length stands at the start of the chunk, with the data right
    // behind it.
    if (len == LongLength) {
        const char* p = FChunks[chunk].data.get();
        uint64_t real = 0;
        std::memcpy(&real, p, sizeof real);
        return std::string_view(p + sizeof real, size_t(real));
    }
    // An empty value is answered without looking at a chunk, so its offset and chunk number do not
    // matter.
    if (len == 0)
        return std::string_view();
    size_t off = size_t((ref >> 24) & OffsetMask);
    return std::string_view(FChunks[chunk].data.get() + off, len);
}

// References handed out earlier mean nothing after this, so the owner has to drop them at the same
// time, as TColumnStore::Clear does.
void TByteArena::Clear() {
    FChunks.clear();
    FUsed = 0;
    FOpen = -1;
    FOpenData = nullptr;
    FOpenCapacity = 0;
    FAllocated = 0;
}

// The arrays may grow beyond the rows asked for, so FCapacity is read back from them rather than
// set to the request.
void TColumnStore::Grow(size_t rows) {
    switch (FKind) {
    case TStorageKind::skBoolean:
        FBool.Grow(rows);
        FCapacity = FBool.Capacity();
        break;
    case TStorageKind::skInt32:
        FI32.Grow(rows);
        FCapacity = FI32.Capacity();
        break;
    case TStorageKind::skInt64:
        FI64.Grow(rows);
        FCapacity = FI64.Capacity();
        break;
    case TStorageKind::skFloat:
        FF64.Grow(rows);
        FCapacity = FF64.Capacity();
        break;
    case TStorageKind::skDateTime:
        FExact.Grow(rows);
        FCapacity = FExact.Capacity();
        break;
    case TStorageKind::skText:
    case TStorageKind::skBytes:
        FRefs.Grow(rows);
        FCapacity = FRefs.Capacity();
        break;
    case TStorageKind::skVariant:
        FBool.Grow(rows);
        FI64.Grow(rows);
        FRefs.Grow(rows);
        // A variant cell is spread over three arrays, so only rows that have a slot in all three
        // count as available.
        FCapacity = std::min({FBool.Capacity(), FI64.Capacity(), FRefs.Capacity()});
        break;
    }
    // Whole words of NULL bits: a row reads NULL until a value is set.
    FNulls.resize((FCapacity + 63) / 64, ~uint64_t(0));
}

// For text and bytes only the reference is copied, and both rows then share the same bytes in the
// arena. That holds because the arena adds new values behind the old ones instead of overwriting
// them.
void TColumnStore::CopyCell(TRowId from, TRowId to) {
    if (IsNull(from)) {
        SetNull(to);
        return;
    }
    switch (FKind) {
    case TStorageKind::skBoolean:
        FBool[to] = FBool[from];
        break;
    case TStorageKind::skInt32:
        FI32[to] = FI32[from];
        break;
    case TStorageKind::skInt64:
        FI64[to] = FI64[from];
        break;
    case TStorageKind::skFloat:
        FF64[to] = FF64[from];
        break;
    case TStorageKind::skDateTime:
        FExact[to] = FExact[from];
        break;
    case TStorageKind::skText:
    case TStorageKind::skBytes:
        FRefs[to] = FRefs[from];
        break;
    case TStorageKind::skVariant:
        FBool[to] = FBool[from];
        FI64[to] = FI64[from];
        FRefs[to] = FRefs[from];
        break;
    }
    // The target may have been NULL, and would go on reading as NULL if its bit were left set.
    ClearNull(to);
}

void TColumnStore::Clear() {
    FCapacity = 0;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint64_t>().swap(FNulls);
    FBool.Clear();
    FI32.Clear();
    FI64.Clear();
    FF64.Clear();
    FRefs.Clear();
    FExact.Clear();
    FArena.Clear();
}

size_t TColumnStore::MemoryBytes() const {
    return FNulls.capacity() * 8 + FBool.Capacity() + FI32.Capacity() * 4 + FI64.Capacity() * 8 +
           FF64.Capacity() * 8 + FRefs.Capacity() * 8 + FExact.Capacity() * sizeof(TExactDateTime) +
           FArena.AllocatedBytes();
}

// Columns are made in the order of the definitions, so one index serves both FDefs and FColumns.
TRowStore::TRowStore(const TFieldDefs& defs) : FDefs(defs) {
    FColumns.reserve(size_t(defs.Count()));
    for (const TFieldDef& d : defs)
        FColumns.emplace_back(StorageKindOf(d.DataType));
}

void TRowStore::Reserve(size_t rows) {
    FFlags.reserve(rows);
    if (rows > FColumnCapacity)
        GrowColumns(rows);
}

void TRowStore::GrowColumns(size_t rows) {
    // InvalidRowId marks the absence of a row and must never become a real row number. The check
    // comes before any column has grown.
    constexpr size_t Limit = size_t(InvalidRowId) - 1;
    if (rows > Limit)
        throw EDatabaseError(QStringLiteral("Too many rows"));
    size_t capacity = Limit;
    for (TColumnStore& c : FColumns) {
        c.Reserve(rows);
        // The smallest column decides, so a row below FColumnCapacity has a slot in every column.
        capacity = std::min(capacity, c.Capacity());
    }
    // With no columns there is nothing to make room in; the limit still holds.
    FColumnCapacity = FColumns.empty() ? std::min(Limit, std::max(rows, FFlags.size() * 2)) : capacity;
}

// The count moves only on a real change, so repeating a call does not count a row twice.
void TRowStore::SetLive(TRowId r, bool live) {
    bool was = IsLive(r);
    if (was == live)
        return;
    if (live) {
        FFlags[r] |= LiveFlag;
        ++FLiveCount;
    } else {
        FFlags[r] &= uint8_t(~LiveFlag);
        --FLiveCount;
    }
}

// NULL comes back as an invalid QVariant. Text is read as WTF-8, the counterpart of TextToWtf8 in
// SetCellValue, so that even unpaired surrogates survive the round trip.
QVariant TRowStore::CellValue(TRowId r, int col) const {
    const TColumnStore& c = FColumns[size_t(col)];
    if (c.IsNull(r))
        return QVariant();
    switch (c.Kind()) {
    case TStorageKind::skBoolean:
        return c.Bool(r);
    case TStorageKind::skInt32:
        return c.Int32(r);
    case TStorageKind::skInt64:
        return qlonglong(c.Int64(r));
    case TStorageKind::skFloat:
        return c.Float(r);
    case TStorageKind::skDateTime:
        return QVariant::fromValue(c.Exact(r));
    case TStorageKind::skText: {
        auto s = c.Bytes(r);
        return Wtf8ToText(s.data(), qsizetype(s.size()));
    }
    case TStorageKind::skBytes: {
        auto s = c.Bytes(r);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    case TStorageKind::skVariant:
        switch (c.Class(r)) {
        case TVariantClass::vcInteger:
            return qlonglong(c.Int64(r));
        case TVariantClass::vcReal:
            return c.VariantReal(r);
        case TVariantClass::vcText: {
            auto s = c.Bytes(r);
            return Wtf8ToText(s.data(), qsizetype(s.size()));
        }
        case TVariantClass::vcBlob: {
            auto s = c.Bytes(r);
            return QByteArray(s.data(), qsizetype(s.size()));
        }
        case TVariantClass::vcNull:
            break;
        }
        break;
    }
    return QVariant();
}

void TRowStore::SetCellValue(TRowId r, int col, const QVariant& v) {
    TColumnStore& c = FColumns[size_t(col)];
    // The value is converted before the cell is touched, so a conversion that throws leaves the
    // old value in place. An invalid result is stored as NULL.
    QVariant raw = DataConvert::PublicToRaw(FDefs[col].DataType, v);
    if (!raw.isValid()) {
        c.SetNull(r);
        return;
    }
    switch (c.Kind()) {
    case TStorageKind::skBoolean:
        c.SetBool(r, raw.toBool());
        break;
    case TStorageKind::skInt32:
        c.SetInt32(r, raw.toInt());
        break;
    case TStorageKind::skInt64:
        c.SetInt64(r, raw.toLongLong());
        break;
    case TStorageKind::skFloat:
        c.SetFloat(r, raw.toDouble());
        break;
    case TStorageKind::skDateTime:
        c.SetExact(r, raw.value<TExactDateTime>());
        break;
    case TStorageKind::skVariant:
        // The type of the value picks its class. A boolean becomes an integer, so true is read
        // back as 1, and a type without a case of its own is stored as its text.
        switch (raw.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Bool:
            c.SetVariantInteger(r, raw.toLongLong());
            break;
        case QMetaType::Double:
            c.SetVariantReal(r, raw.toDouble());
            break;
        case QMetaType::QByteArray: {
            QByteArray b = raw.toByteArray();
            c.SetVariantBytes(r, TVariantClass::vcBlob, b.constData(), size_t(b.size()));
            break;
        }
        default: {
            QByteArray u = TextToWtf8(raw.toString());
            c.SetVariantBytes(r, TVariantClass::vcText, u.constData(), size_t(u.size()));
            break;
        }
        }
        break;
    case TStorageKind::skText: {
        QByteArray u = TextToWtf8(raw.toString());
        c.SetBytes(r, u.constData(), size_t(u.size()));
        break;
    }
    case TStorageKind::skBytes: {
        QByteArray b = raw.toByteArray();
        c.SetBytes(r, b.constData(), size_t(b.size()));
        break;
    }
    }
}

void TRowStore::CopyRow(TRowId from, TRowId to) {
    for (TColumnStore& c : FColumns)
        c.CopyCell(from, to);
}

// The new column is built beside the old one and swapped in at the end, so an exception during the
// copying leaves the old column as it was.
void TRowStore::ConvertToVariant(int col) {
    TColumnStore& from = FColumns[size_t(col)];
    if (from.Kind() == TStorageKind::skVariant)
        return;
    const TFieldType type = FDefs[col].DataType;
    TColumnStore to(TStorageKind::skVariant);
    // The new column must offer at least FColumnCapacity rows, because the store goes on relying
    // on that figure without asking the column again.
    to.Reserve(std::max(FColumnCapacity, size_t(1)));
    const TRowId span = RowSpan();
    // The whole span is walked, hidden and deleted rows included, so that saved originals can
    // still be reverted to afterwards.
    for (TRowId r = 0; r < span; ++r) {
        // Nothing needs to be written for NULL, since a new column reads NULL until a value is
        // set.
        if (from.IsNull(r))
            continue;
        switch (from.Kind()) {
        case TStorageKind::skBoolean:
            to.SetVariantInteger(r, from.Bool(r) ? 1 : 0);
            break;
        case TStorageKind::skInt32:
            to.SetVariantInteger(r, from.Int32(r));
            break;
        case TStorageKind::skInt64:
            to.SetVariantInteger(r, from.Int64(r));
            break;
        case TStorageKind::skFloat:
            to.SetVariantReal(r, from.Float(r));
            break;
        case TStorageKind::skDateTime: {
            char buf[64];
            const int n = ExactToIsoAscii(from.Exact(r), ExactKindOf(type), buf);
            to.SetVariantBytes(r, TVariantClass::vcText, buf, size_t(n));
            break;
        }
        case TStorageKind::skText: {
            const std::string_view s = from.Bytes(r);
            int64_t i;
            double d;
            // The integer is tried before the real, and decimal text that neither accepts stays
            // text. In a plain text column "42" remains text, because only decimal types are tried
            // as numbers.
            if (IsDecimalFieldType(type) && DataConvert::TryExactInteger(s, i))
                to.SetVariantInteger(r, i);
            else if (IsDecimalFieldType(type) && DataConvert::TryExactReal(s, d))
                to.SetVariantReal(r, d);
            else
                to.SetVariantBytes(r, TVariantClass::vcText, s.data(), s.size());
            break;
        }
        case TStorageKind::skBytes:
        case TStorageKind::skVariant: {
            const std::string_view s = from.Bytes(r);
            to.SetVariantBytes(r, TVariantClass::vcBlob, s.data(), s.size());
            break;
        }
        }
    }
    from = std::move(to);
    // SetCellValue converts by the definition and stores by the column's kind, so the two must
    // change together. Size and precision described the old type.
    FDefs[col].DataType = TFieldType::ftVariant;
    FDefs[col].Size = 0;
    FDefs[col].Precision = 0;
}

// Must be called before the row's values change, as it copies them to a new row. Does nothing when
// logging is off.
void TRowStore::NoteModify(TRowId r) {
    if (!FLogChanges)
        return;
    if (Status(r) != TUpdateStatus::usUnmodified)
        return; // inserted rows have no original; modified rows keep their first original
    TRowId orig = NewRow();
    CopyRow(r, orig);
    FFlags[orig] = HiddenFlag;
    // NewRow counted the copy as live. With 10 live rows the count goes to 11 and back to 10,
    // since a saved original is not a record of the table.
    --FLiveCount;
    FOriginals[r] = orig;
    SetStatus(r, TUpdateStatus::usModified);
    LogPush(r);
}

void TRowStore::NoteInsert(TRowId r) {
    if (!FLogChanges)
        return;
    SetStatus(r, TUpdateStatus::usInserted);
    LogPush(r);
}

void TRowStore::DeleteRow(TRowId r) {
    SetLive(r, false);
    if (!FLogChanges) {
        // Without a log the deletion is final, so a row still marked from earlier logging first
        // loses its log entry and its saved original.
        if (Status(r) != TUpdateStatus::usUnmodified)
            MergeRow(r);
        SetStatus(r, TUpdateStatus::usUnmodified);
        return;
    }
    switch (Status(r)) {
    // A row inserted and deleted within the same log leaves no trace. A modified one keeps its log
    // place and original; an unmodified one is logged now and needs no copy, as its values stay
    // where they are.
    case TUpdateStatus::usInserted:
        RemoveFromLog(r);
        SetStatus(r, TUpdateStatus::usUnmodified);
        break;
    case TUpdateStatus::usModified:
        SetStatus(r, TUpdateStatus::usDeleted);
        break;
    case TUpdateStatus::usUnmodified:
        SetStatus(r, TUpdateStatus::usDeleted);
        LogPush(r);
        break;
    case TUpdateStatus::usDeleted:
        break;
    }
}

// An inserted row has no original. A row without a saved copy is its own original, which also
// covers rows deleted without having been modified.
TRowId TRowStore::OriginalOf(TRowId r) const {
    if (Status(r) == TUpdateStatus::usInserted)
        return InvalidRowId;
    auto it = FOriginals.find(r);
    return it == FOriginals.end() ? r : it->second;
}

// FLogPos holds the place in the log plus one, so that 0 can mean not logged: the third entry sits
// at FLog[2] and has position 3. A row keeps the place of its first change.
void TRowStore::LogPush(TRowId r) {
    if (FLogPos.size() <= r)
        FLogPos.resize(std::max<size_t>(size_t(r) + 1, FFlags.size()), 0);
    if (FLogPos[r] != 0)
        return; // already logged
    FLog.push_back(r);
    FLogPos[r] = uint32_t(FLog.size());
}

void TRowStore::ClearLog() {
    FLog.clear();
    std::vector<uint32_t>().swap(FLogPos);
    FLogHoles = 0;
}

void TRowStore::CompactLog() const {
    if (FLogHoles == 0)
        return;
    size_t out = 0;
    for (TRowId r : FLog) {
        if (r == InvalidRowId)
            continue;
        // Entries move down within the same vector, which works because out never overtakes the
        // reading position. From 4, hole, 9 the log becomes 4, 9, and the position of row 9 goes
        // from 3 to 2.
        FLog[out++] = r;
        FLogPos[r] = uint32_t(out);
    }
    FLog.resize(out);
    FLogHoles = 0;
}

// Only the order is replaced, and a row listed twice is logged once. Statuses and originals are
// left alone, so the caller must keep the list in step with them.
void TRowStore::SetLogOrder(std::vector<TRowId> log) {
    ClearLog();
    for (TRowId r : log)
        LogPush(r);
}

void TRowStore::RemoveFromLog(TRowId r) {
    if (r < FLogPos.size() && FLogPos[r] != 0) {
        const size_t at = FLogPos[r] - 1;
        FLogPos[r] = 0;
        if (at + 1 == FLog.size()) {
            FLog.pop_back(); // the newest change: no hole
        } else {
            FLog[at] = InvalidRowId;
            // Compacting waits for more than 64 holes that make up over half of the log, which
            // keeps the cost per removal low. With 65 holes, a log of 129 entries is compacted and
            // one of 130 is not.
            if (++FLogHoles > 64 && FLogHoles * 2 > FLog.size())
                CompactLog();
        }
    }
    // The saved original goes together with the log entry, so anything still needed from it has to
    // be copied out before this call.
    auto o = FOriginals.find(r);
    if (o != FOriginals.end()) {
        FFlags[o->second] = 0; // the copy is garbage now
        FOriginals.erase(o);
    }
}

// Returns false when there was nothing to undo. The saved values are copied back before
// RemoveFromLog, which drops the link to them.
bool TRowStore::RevertRow(TRowId r) {
    switch (Status(r)) {
    case TUpdateStatus::usUnmodified:
        return false;
    case TUpdateStatus::usInserted:
        SetLive(r, false);
        break;
    case TUpdateStatus::usModified:
    case TUpdateStatus::usDeleted: {
        auto o = FOriginals.find(r);
        // A row deleted without having been modified has no copy; its values are still intact and
        // it only needs to become live again.
        if (o != FOriginals.end())
            CopyRow(o->second, r);
        SetLive(r, true);
        break;
    }
    }
    RemoveFromLog(r);
    SetStatus(r, TUpdateStatus::usUnmodified);
    return true;
}

// The loop ends because RevertRow takes the last entry off the log. That needs every logged row to
// carry a change status, since RevertRow leaves an unmodified row where it is.
void TRowStore::RevertAll() {
    // Newest first, so that nothing depends on the order of first changes.
    while (!FLog.empty()) {
        const TRowId r = FLog.back();
        if (r == InvalidRowId) {
            FLog.pop_back();
            // Holes can surface at the end once the entries behind them are gone, and the count
            // has to follow.
            --FLogHoles;
            continue;
        }
        RevertRow(r);
    }
}

// Accepts the current state of one row: its log entry and original are dropped, and a deleted row
// loses its flags.
void TRowStore::MergeRow(TRowId r) {
    RemoveFromLog(r);
    if (Status(r) == TUpdateStatus::usDeleted)
        FFlags[r] = 0;
    SetStatus(r, TUpdateStatus::usUnmodified);
}

void TRowStore::MergeLog() {
    // The flags are set directly instead of through MergeRow, whose removal from the log could
    // compact FLog while this loop walks it. The cursors are not told here; that is up to the
    // caller.
    for (TRowId r : FLog) {
        if (r == InvalidRowId)
            continue;
        if (Status(r) == TUpdateStatus::usDeleted)
            FFlags[r] = 0;
        SetStatus(r, TUpdateStatus::usUnmodified);
    }
    for (const auto& [row, orig] : FOriginals)
        FFlags[orig] = 0;
    FOriginals.clear();
    ClearLog();
}

// Definitions, columns and the logging switch stay, so the store can take new rows straight away.
void TRowStore::Clear() {
    std::vector<uint8_t>().swap(FFlags); // frees the memory too, as the columns do
    FColumnCapacity = 0;
    FLiveCount = 0;
    ClearLog();
    FOriginals.clear();
    for (TColumnStore& c : FColumns)
        c.Clear();
}

size_t TRowStore::MemoryBytes() const {
    // Row numbers and log positions take four bytes each; 16 bytes per saved original is an
    // estimate that leaves out the overhead of the map.
    size_t n = FFlags.capacity() + FLog.capacity() * 4 + FLogPos.capacity() * 4 + FOriginals.size() * 16;
    for (const TColumnStore& c : FColumns)
        n += c.MemoryBytes();
    return n;
}

// Sets the state directly, without saving an original. A row that is neither live nor changed
// becomes hidden, which is how TRowAppender::Finish puts away an unposted row. A changed row is
// logged, but going back to unmodified does not remove an existing entry.
void TRowStore::SetRowState(TRowId r, TUpdateStatus status, bool live) {
    SetLive(r, live);
    if (!live && status == TUpdateStatus::usUnmodified)
        FFlags[r] = HiddenFlag;
    SetStatus(r, status);
    if (status != TUpdateStatus::usUnmodified)
        LogPush(r);
}

// Records only the link between the two rows. The caller has to hide the original, for instance
// with SetRowState, and a second call replaces the first link.
void TRowStore::SetOriginal(TRowId r, TRowId original) {
    FOriginals[r] = original;
}
