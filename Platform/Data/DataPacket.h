#pragma once
// Data packets: a memory table's definitions, rows, NULLs, change log and optional parameters as
// bytes, in our binary format or our XML. Read() recognises the format by content.
//
// Packets come from files and are untrusted: every count, length and index is checked before it
// is used, and damaged input raises EDatabaseError ("Damaged data packet: ..."), as do XML nested
// deeper than 256 elements and input that needs more memory than there is (an allocation failure
// never escapes as std::bad_alloc).
#include "Platform/Data/RowStore.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace DataPacket {

using TParams = std::vector<std::pair<QString, QVariant>>;

struct TPacket {
    std::shared_ptr<TRowStore> Store;
    TParams Params;
};

// Packets of at least this many rows are written in row ranges side by side; the bytes are the
// same either way.
constexpr size_t ParallelRecordRows = 50000;
QByteArray WriteBinary(const TRowStore& store, const TParams& params);
QByteArray WriteXml(const TRowStore& store, const TParams& params);
// maxRows bounds the records read (an edited row's original counts as one): a packet with more
// raises EDatabaseError ("The data packet holds more than N rows") before they are read, for
// readers of files that hold at most so many (a schema cache).
constexpr uint64_t AnyRows = ~uint64_t(0);
TPacket Read(const QByteArray& data, uint64_t maxRows = AnyRows);
TPacket ReadBinary(const QByteArray& data, uint64_t maxRows = AnyRows);
TPacket ReadXml(const QByteArray& data, uint64_t maxRows = AnyRows);

} // namespace DataPacket
