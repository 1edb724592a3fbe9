// Data packets from files: any input either loads whole or raises EDatabaseError. A loaded
// table can be read through, cancelled back, saved and loaded again to the same content, which
// saves to the same bytes, in either format.
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TMemTable t;
    try {
        t.LoadFromBytes(bytes);
    } catch (const EDatabaseError&) {
        return 0;
    }
    for (t.First(); !t.Eof(); t.Next())
        for (TField* f : t.Fields())
            (void)f->AsString();
    QByteArray saved = t.SaveToBytes();
    TMemTable again;
    again.LoadFromBytes(saved); // what we wrote must load
    if (again.RecordCount() != t.RecordCount() || again.ChangeCount() != t.ChangeCount())
        std::abort();
    // Nothing is lost on the way: names, values and log come back exactly, so saving again
    // gives the same bytes.
    if (again.SaveToBytes() != saved)
        std::abort();
    // The XML form carries the same: whatever texts the packet held, its XML loads back to the
    // same table.
    TMemTable fromXml;
    fromXml.LoadFromBytes(t.SaveToBytes(TDataPacketFormat::dfXML));
    if (fromXml.SaveToBytes() != saved)
        std::abort();
    t.CancelUpdates();
    return 0;
}
