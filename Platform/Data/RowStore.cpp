#include "Platform/Data/RowStore.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"

#include <algorithm>
#include <cstring>

// Reference layout: chunk index (20 bits) | offset in the chunk (20 bits) | length (24 bits).
// A value of ChunkSize bytes or more gets a chunk of its own with its 64-bit length in front.
namespace {
constexpr uint64_t LongLength = 0xFFFFFFu;
}

uint64_t TByteArena::Put(const char* data, size_t size) {
    if (size >= ChunkSize || size >= LongLength) {
        Chunk c;
        c.capacity = size + sizeof(uint64_t);
        c.data.reset(new char[c.capacity]);
        uint64_t len = size;
        std::memcpy(c.data.get(), &len, sizeof len);
        if (size)
            std::memcpy(c.data.get() + sizeof len, data, size);
        FAllocated += c.capacity;
        FChunks.push_back(std::move(c));
        return (uint64_t(FChunks.size() - 1) << 44) | LongLength;
    }
    if (FOpen < 0 || FUsed + size > FChunks[size_t(FOpen)].capacity) {
        // Chunks grow from 4 KB to 1 MB, so that small tables stay small.
        size_t capacity = FOpen < 0 ? size_t(4096) : std::min(ChunkSize, FChunks[size_t(FOpen)].capacity * 2);
        while (capacity < size)
            capacity *= 2;
        capacity = std::min(capacity, ChunkSize);
        Chunk c;
        c.capacity = capacity;
        c.data.reset(new char[capacity]);
        FAllocated += capacity;
        FChunks.push_back(std::move(c));
        FOpen = int(FChunks.size() - 1);
        FUsed = 0;
    }
    if (FChunks.size() >= (size_t(1) << 20))
        throw EDatabaseError(QStringLiteral("Column data exceeds the storage limit"));
    uint64_t ref = (uint64_t(FOpen) << 44) | (uint64_t(FUsed) << 24) | uint64_t(size);
    if (size)
        std::memcpy(FChunks[size_t(FOpen)].data.get() + FUsed, data, size);
    FUsed += size;
    return ref;
}

std::string_view TByteArena::Get(uint64_t ref) const {
    size_t chunk = size_t(ref >> 44);
    size_t len = size_t(ref & LongLength);
    if (len == LongLength) {
        const char* p = FChunks[chunk].data.get();
        uint64_t real = 0;
        std::memcpy(&real, p, sizeof real);
        return std::string_view(p + sizeof real, size_t(real));
    }
    if (len == 0)
        return std::string_view();
    size_t off = size_t((ref >> 24) & 0xFFFFFu);
    return std::string_view(FChunks[chunk].data.get() + off, len);
}

void TByteArena::Clear() {
    FChunks.clear();
    FUsed = 0;
    FOpen = -1;
    FAllocated = 0;
}

void TColumnStore::Resize(size_t rows) {
    FNulls.resize((rows + 63) / 64, ~uint64_t(0));
    // Bits past the old end in the last word must read NULL too.
    for (size_t r = FRows; r < rows && (r & 63); ++r)
        FNulls[r >> 6] |= uint64_t(1) << (r & 63);
    switch (FKind) {
    case TStorageKind::skBoolean:
        FBool.resize(rows);
        break;
    case TStorageKind::skInt32:
        FI32.resize(rows);
        break;
    case TStorageKind::skInt64:
        FI64.resize(rows);
        break;
    case TStorageKind::skFloat:
    case TStorageKind::skDateTime:
        FF64.resize(rows);
        break;
    case TStorageKind::skText:
    case TStorageKind::skBytes:
        FRefs.resize(rows);
        break;
    }
    FRows = rows;
}

void TColumnStore::Reserve(size_t rows) {
    FNulls.reserve((rows + 63) / 64);
    switch (FKind) {
    case TStorageKind::skBoolean:
        FBool.reserve(rows);
        break;
    case TStorageKind::skInt32:
        FI32.reserve(rows);
        break;
    case TStorageKind::skInt64:
        FI64.reserve(rows);
        break;
    case TStorageKind::skFloat:
    case TStorageKind::skDateTime:
        FF64.reserve(rows);
        break;
    case TStorageKind::skText:
    case TStorageKind::skBytes:
        FRefs.reserve(rows);
        break;
    }
}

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
    case TStorageKind::skDateTime:
        FF64[to] = FF64[from];
        break;
    case TStorageKind::skText:
    case TStorageKind::skBytes:
        FRefs[to] = FRefs[from];
        break;
    }
    ClearNull(to);
}

void TColumnStore::Clear() {
    FRows = 0;
    FNulls = {};
    FBool = {};
    FI32 = {};
    FI64 = {};
    FF64 = {};
    FRefs = {};
    FArena.Clear();
}

size_t TColumnStore::MemoryBytes() const {
    return FNulls.capacity() * 8 + FBool.capacity() + FI32.capacity() * 4 + FI64.capacity() * 8 +
           FF64.capacity() * 8 + FRefs.capacity() * 8 + FArena.AllocatedBytes();
}

TRowStore::TRowStore(const TFieldDefs& defs) : FDefs(defs) {
    FColumns.reserve(size_t(defs.Count()));
    for (const TFieldDef& d : defs)
        FColumns.emplace_back(StorageKindOf(d.DataType));
}

void TRowStore::Reserve(size_t rows) {
    FFlags.reserve(rows);
    for (TColumnStore& c : FColumns)
        c.Reserve(rows);
}

TRowId TRowStore::NewRow() {
    if (FFlags.size() >= size_t(InvalidRowId) - 1)
        throw EDatabaseError(QStringLiteral("Too many rows"));
    TRowId r = TRowId(FFlags.size());
    FFlags.push_back(LiveFlag);
    ++FLiveCount;
    for (TColumnStore& c : FColumns)
        c.Resize(FFlags.size());
    return r;
}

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
    case TStorageKind::skDateTime:
        return c.Float(r);
    case TStorageKind::skText: {
        auto s = c.Bytes(r);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case TStorageKind::skBytes: {
        auto s = c.Bytes(r);
        return QByteArray(s.data(), qsizetype(s.size()));
    }
    }
    return QVariant();
}

void TRowStore::SetCellValue(TRowId r, int col, const QVariant& v) {
    TColumnStore& c = FColumns[size_t(col)];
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
    case TStorageKind::skDateTime:
        c.SetFloat(r, raw.toDouble());
        break;
    case TStorageKind::skText: {
        QByteArray u = raw.toString().toUtf8();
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

void TRowStore::NoteModify(TRowId r) {
    if (!FLogChanges)
        return;
    if (Status(r) != TUpdateStatus::usUnmodified)
        return; // inserted rows have no original; modified rows keep their first original
    TRowId orig = NewRow();
    CopyRow(r, orig);
    FFlags[orig] = HiddenFlag;
    --FLiveCount;
    FOriginals[r] = orig;
    SetStatus(r, TUpdateStatus::usModified);
    FLog.push_back(r);
}

void TRowStore::NoteInsert(TRowId r) {
    if (!FLogChanges)
        return;
    SetStatus(r, TUpdateStatus::usInserted);
    FLog.push_back(r);
}

void TRowStore::DeleteRow(TRowId r) {
    SetLive(r, false);
    if (!FLogChanges) {
        if (Status(r) != TUpdateStatus::usUnmodified)
            MergeRow(r);
        SetStatus(r, TUpdateStatus::usUnmodified);
        return;
    }
    switch (Status(r)) {
    case TUpdateStatus::usInserted:
        RemoveFromLog(r);
        SetStatus(r, TUpdateStatus::usUnmodified);
        break;
    case TUpdateStatus::usModified:
        SetStatus(r, TUpdateStatus::usDeleted);
        break;
    case TUpdateStatus::usUnmodified:
        SetStatus(r, TUpdateStatus::usDeleted);
        FLog.push_back(r);
        break;
    case TUpdateStatus::usDeleted:
        break;
    }
}

TRowId TRowStore::OriginalOf(TRowId r) const {
    if (Status(r) == TUpdateStatus::usInserted)
        return InvalidRowId;
    auto it = FOriginals.find(r);
    return it == FOriginals.end() ? r : it->second;
}

void TRowStore::RemoveFromLog(TRowId r) {
    auto it = std::find(FLog.begin(), FLog.end(), r);
    if (it != FLog.end())
        FLog.erase(it);
    auto o = FOriginals.find(r);
    if (o != FOriginals.end()) {
        FFlags[o->second] = 0; // the copy is garbage now
        FOriginals.erase(o);
    }
}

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

void TRowStore::RevertAll() {
    // Newest first, so that nothing depends on the order of first changes.
    while (!FLog.empty())
        RevertRow(FLog.back());
}

void TRowStore::MergeRow(TRowId r) {
    RemoveFromLog(r);
    if (Status(r) == TUpdateStatus::usDeleted)
        FFlags[r] = 0;
    SetStatus(r, TUpdateStatus::usUnmodified);
}

void TRowStore::MergeLog() {
    for (TRowId r : FLog) {
        if (Status(r) == TUpdateStatus::usDeleted)
            FFlags[r] = 0;
        SetStatus(r, TUpdateStatus::usUnmodified);
    }
    for (const auto& [row, orig] : FOriginals)
        FFlags[orig] = 0;
    FOriginals.clear();
    FLog.clear();
}

void TRowStore::Clear() {
    FFlags = {};
    FLiveCount = 0;
    FLog.clear();
    FOriginals.clear();
    for (TColumnStore& c : FColumns)
        c.Clear();
}

size_t TRowStore::MemoryBytes() const {
    size_t n = FFlags.capacity() + FLog.capacity() * 4 + FOriginals.size() * 16;
    for (const TColumnStore& c : FColumns)
        n += c.MemoryBytes();
    return n;
}

void TRowStore::SetRowState(TRowId r, TUpdateStatus status, bool live) {
    SetLive(r, live);
    if (!live && status == TUpdateStatus::usUnmodified)
        FFlags[r] = HiddenFlag;
    SetStatus(r, status);
    if (status != TUpdateStatus::usUnmodified)
        FLog.push_back(r);
}

void TRowStore::SetOriginal(TRowId r, TRowId original) {
    FOriginals[r] = original;
}
