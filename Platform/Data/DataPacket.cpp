/*
 * Turns a row store with its parameters into bytes and back, in a binary form and an XML form.
 * Both writers take the record order from Plan, which places changed and unchanged rows in one
 * sequence and expresses the change log as positions in it. Both readers build the field
 * definitions first, create a store from them, fill one new row per record and pass its state to a
 * StateTracker, whose Finish must run after the last record to rebuild the log. Read chooses the
 * form from the first bytes. The writer and reader of a form walk the same sequence and must
 * change together.
 */
#include "Platform/Data/DataPacket.h"

#include "Platform/Data/DataError.h"
#include "Platform/Data/Utf8Text.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace DataPacket {

namespace {

// Eight bytes without a terminating zero, so sizeof Magic is exactly what is written, compared and
// skipped.
const char Magic[8] = {'O', 'V', 'D', 'S', 'P', 'K', 'T', '\x1A'};
// 2: date and time cells are exact (microseconds, zone, BC, infinity), variant cells keep their
// storage class. Packets of version 1 (TDateTime numbers) are still read.
constexpr uint16_t Version = 2;
// Lower bound for both readers. The binary reader accepts up to OriginVersion, the XML reader up
// to Version.
constexpr uint16_t OldestVersion = 1;
// 3: a field definition may carry where its column came from (attribute bit HasOrigin, then the
// base schema, table and column). Written only when a definition has an origin, so packets
// without one stay readable by readers of version 2. XML carries the origin as optional
// attributes and keeps version 2.
constexpr uint16_t OriginVersion = 3;
// Bits 1, 2 and 4 of the attribute byte hold Required, ReadOnly and Hidden. With this bit set,
// three more strings follow the display label.
constexpr uint8_t HasOrigin = 8;
// Valid only together with HasOrigin: the writer sets it under that condition and the reader
// refuses it alone.
constexpr uint8_t InKeyAttr = 16;
// The binary reader tests the stored count against this before it reads a definition; the XML
// reader, which has no count, tests before adding each field.
constexpr uint32_t MaxFields = 4096;
// The whole state byte of a record holding original values. Other records use the low two bits for
// TUpdateStatus plus HasOriginal, at most 7, so the two kinds cannot be confused.
constexpr uint8_t OriginalRecord = 0x80;
// Announces that the next record holds the original values of this one. It sits just above the two
// status bits, so a TUpdateStatus value above 3 would collide with it.
constexpr uint8_t HasOriginal = 0x04;
// Our XML never nests more than five elements deep; anything far deeper is refused before it
// could cost more than a few checks.
constexpr int MaxXmlDepth = 256;

// InKey alone counts as an origin, because its bit may not stand without HasOrigin. Such a field
// is written with three empty strings.
bool HasFieldOrigin(const TFieldDef& d) {
    return !d.BaseSchema.isEmpty() || !d.BaseTable.isEmpty() || !d.BaseColumn.isEmpty() || d.InKey;
}

// Being noreturn, it may end a function or a switch branch that would otherwise have to return a
// value, as in GetParam.
[[noreturn]] void Damaged(const QString& why) {
    throw EDatabaseError(QStringLiteral("Damaged data packet: %1").arg(why));
}

// Kept apart from Damaged because the packet may be intact and merely larger than the caller's
// limit.
[[noreturn]] void TooManyRows(uint64_t maxRows) {
    throw EDatabaseError(QStringLiteral("The data packet holds more than %1 rows").arg(maxRows));
}

// A packet whose counts or lengths ask for more memory than there is fails like a damaged one,
// with the layer's own error, whichever allocation ran out.
template <class Read> TPacket MemoryFailuresAreErrors(Read read) {
    // Errors that read throws itself, such as those of Damaged, match neither handler and pass
    // through unchanged.
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw EDatabaseError(QStringLiteral("Not enough memory to load the data packet"));
    } catch (const std::length_error&) {
        Damaged(QStringLiteral("a length beyond what memory can hold"));
    }
}

// Records in storage order: every live row and every logged row, each logged modified or
// deleted row followed by its original. Log order is kept as record ordinals.
struct Layout {
    // Originals are not listed here; the writers look them up through OriginalOf while writing the
    // row they belong to.
    std::vector<TRowId> rows;
    // Indexes into rows, not row ids, in the order of the store's log. Row ids are given out anew
    // on loading, so they could not be stored.
    std::vector<uint32_t> logOrdinals;
};

// Example: row 0 is modified, row 1 is its original, row 2 is deleted, and the log is 2, 0. Row 1
// is neither live nor changed and is skipped, so rows becomes 0, 2 and logOrdinals becomes 1, 0.
Layout Plan(const TRowStore& store) {
    Layout l;
    std::unordered_map<TRowId, uint32_t> ordinal;
    for (TRowId r = 0; r < store.RowSpan(); ++r) {
        if (!store.IsLive(r) && store.Status(r) == TUpdateStatus::usUnmodified)
            continue; // originals, reverted inserts, garbage
        // Taken before the push, so it is the index the row is about to get. StateTracker::records
        // numbers the rows the same way on loading.
        ordinal[r] = uint32_t(l.rows.size());
        l.rows.push_back(r);
    }
    // A logged row that was not planned has no ordinal and is left out, since the readers refuse
    // an entry that names no record.
    for (TRowId r : store.Log()) {
        auto it = ordinal.find(r);
        if (it != ordinal.end())
            l.logOrdinals.push_back(it->second);
    }
    return l;
}

// ---------------------------------------------------------------- binary writer

class Writer {
public:
    // The bytes are copied into room the writer grows itself: a packet is millions of small
    // pieces, which QByteArray's append takes through its general insert. Take() gives the packet.
    void Raw(const void* p, size_t n) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n == 0)
            return;
        // Grows to the largest of the need, 4096 and double the present room, so the copying on
        // growth stays proportional to the packet size. With 4096 bytes of room and 4000 used,
        // adding 200 gives 8192.
        if (FLength + n > size_t(FOut.size()))
            FOut.resize(qsizetype(std::max(FLength + n, std::max<size_t>(4096, size_t(FOut.size()) * 2))));
        std::memcpy(FOut.data() + FLength, p, n);
        FLength += n;
    }
    // Cuts off the unused room and gives the buffer away. FLength is not reset, so Take must be
    // the last call on a writer.
    QByteArray Take() {
        FOut.truncate(qsizetype(FLength));
        return std::move(FOut);
    }
    // Copies the value's memory as it stands, in the byte order of the machine, so T must be a
    // plain number. Callers name T explicitly, which fixes the stored width whatever type the
    // argument has.
    template <class T> void Put(T v) { Raw(&v, sizeof v); }
    void Str(const QString& s) {
        QByteArray u = TextToWtf8(s);
        Bytes(std::string_view(u.constData(), size_t(u.size())));
    }
    // Writes a 32-bit length and then the bytes, the layout Reader::Bytes expects.
    void Bytes(std::string_view b) {
        // Lengths are stored in 32 bits; a longer value would be cut and the packet unreadable.
        if (b.size() > std::numeric_limits<uint32_t>::max())
            throw EDatabaseError(
                QStringLiteral("A value of %1 bytes is too long for a data packet").arg(b.size()));
        Put<uint32_t>(uint32_t(b.size()));
        Raw(b.data(), b.size());
    }

private:
    // Its size is the room available, not the amount written; bytes from FLength onward are
    // meaningless until Take cuts them off.
    QByteArray FOut;
    size_t FLength = 0;
};

// The numeric values are stored in packets. A new tag belongs at the end, as inserting one would
// change the meaning of existing packets.
enum ParamTag : uint8_t { ptNull, ptBool, ptInt, ptFloat, ptString, ptBytes, ptDateTime };

// Writes a tag and then a payload whose form the tag decides. Integers are widened to 64 bits and
// floats to double, so they come back in the wide type. A type without a case of its own, such as
// an unsigned 64-bit integer, is stored as its text and comes back as a string.
void PutParam(Writer& w, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        w.Put<uint8_t>(ptNull);
        break;
    case QMetaType::Bool:
        w.Put<uint8_t>(ptBool);
        w.Put<uint8_t>(v.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        w.Put<uint8_t>(ptInt);
        w.Put<int64_t>(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        w.Put<uint8_t>(ptFloat);
        w.Put<double>(v.toDouble());
        break;
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        w.Put<uint8_t>(ptBytes);
        w.Bytes(std::string_view(b.constData(), size_t(b.size())));
        break;
    }
    case QMetaType::QDateTime:
        w.Put<uint8_t>(ptDateTime);
        w.Str(v.toDateTime().toString(Qt::ISODateWithMs));
        break;
    default:
        w.Put<uint8_t>(ptString);
        w.Str(v.toString());
        break;
    }
}

// A record is the state byte, one NULL bit per column, then the values that are not NULL in column
// order. Nothing in it names a column, so GetRecordValues must visit the same columns with the
// same storage kinds.
void PutRecord(Writer& w, const TRowStore& store, TRowId r, uint8_t state) {
    w.Put<uint8_t>(state);
    // The bit count is rounded up to whole bytes below: 10 columns give (10 + 7) / 8 = 2 bytes.
    int n = store.ColumnCount();
    // The null bits of a record of up to 256 columns on the stack, without an allocation each.
    const size_t bytes = size_t((n + 7) / 8);
    uint8_t small[32] = {};
    std::vector<uint8_t> large;
    uint8_t* nulls = small;
    if (bytes > sizeof small) {
        large.assign(bytes, 0);
        nulls = large.data();
    }
    // Column c uses bit c % 8 of byte c / 8, so a NULL in column 10 sets the value 4 in byte 1.
    for (int c = 0; c < n; ++c)
        if (store.Column(c).IsNull(r))
            nulls[size_t(c / 8)] |= uint8_t(1u << (c % 8));
    w.Raw(nulls, bytes);
    for (int c = 0; c < n; ++c) {
        const TColumnStore& col = store.Column(c);
        if (col.IsNull(r))
            continue;
        switch (col.Kind()) {
        case TStorageKind::skBoolean:
            w.Put<uint8_t>(col.Bool(r));
            break;
        case TStorageKind::skInt32:
            w.Put<int32_t>(col.Int32(r));
            break;
        case TStorageKind::skInt64:
            w.Put<int64_t>(col.Int64(r));
            break;
        case TStorageKind::skFloat:
            w.Put<double>(col.Float(r));
            break;
        case TStorageKind::skDateTime:
            // The two members are written one by one, 12 bytes together, so padding in the struct
            // cannot reach the packet.
            w.Put<int64_t>(col.Exact(r).Micros);
            w.Put<int32_t>(col.Exact(r).Zone);
            break;
        case TStorageKind::skVariant:
            // The class comes first because it decides the form of what follows: eight raw bytes
            // for an integer or real, a length and bytes for the others.
            w.Put<uint8_t>(uint8_t(col.Class(r)));
            if (col.Class(r) == TVariantClass::vcInteger || col.Class(r) == TVariantClass::vcReal)
                w.Put<int64_t>(col.Int64(r)); // a real's bits
            else
                w.Bytes(col.Bytes(r));
            break;
        case TStorageKind::skText:
        case TStorageKind::skBytes:
            w.Bytes(col.Bytes(r));
            break;
        }
    }
}

// ---------------------------------------------------------------- binary reader

class Reader {
public:
    // Keeps bare pointers into the array, which must outlive the reader and the views Bytes
    // returns.
    explicit Reader(const QByteArray& d) : p(d.constData()), end(d.constData() + d.size()) {}
    const char* p;
    const char* end;
    // Cannot wrap around, because p is moved forward only after Need has confirmed the bytes are
    // there.
    size_t Left() const { return size_t(end - p); }
    // Compares counts instead of forming p + n, which could point far beyond the buffer when n
    // comes from a damaged length.
    void Need(size_t n, const char* what) const {
        if (Left() < n)
            Damaged(QStringLiteral("unexpected end in %1").arg(QLatin1String(what)));
    }
    // Copies through memcpy because values follow each other without alignment in the packet.
    template <class T> T Get(const char* what) {
        Need(sizeof(T), what);
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    // Returns a view into the packet, without a copy. The length is checked against what is left
    // first, so a huge damaged length fails here before anything is allocated for it.
    std::string_view Bytes(const char* what) {
        uint32_t n = Get<uint32_t>(what);
        Need(n, what);
        std::string_view s(p, n);
        p += n;
        return s;
    }
    QString Str(const char* what) {
        auto s = Bytes(what);
        return Wtf8ToText(QByteArrayView(s.data(), qsizetype(s.size())));
    }
};

// Counterpart of PutParam. The tag is read first and selects how the rest is read; a tag outside
// ParamTag ends in an error, because the length of its payload would be unknown.
QVariant GetParam(Reader& r) {
    switch (r.Get<uint8_t>("parameter")) {
    case ptNull:
        return QVariant();
    case ptBool:
        return r.Get<uint8_t>("parameter") != 0;
    case ptInt:
        return qlonglong(r.Get<int64_t>("parameter"));
    case ptFloat:
        return r.Get<double>("parameter");
    case ptString:
        return r.Str("parameter");
    case ptBytes: {
        auto b = r.Bytes("parameter");
        return QByteArray(b.data(), qsizetype(b.size()));
    }
    case ptDateTime:
        return QDateTime::fromString(r.Str("parameter"), Qt::ISODateWithMs);
    default:
        Damaged(QStringLiteral("unknown parameter type"));
    }
}

// Reads what PutRecord wrote after the state byte, which the caller has already taken. The row
// must be fresh from NewRow, since NULL columns are skipped and not cleared here.
void GetRecordValues(Reader& rd, TRowStore& store, TRowId row, uint16_t version) {
    int n = store.ColumnCount();
    size_t nb = size_t((n + 7) / 8);
    rd.Need(nb, "record");
    // Points into the packet itself and stays usable while rd.p moves on through the values.
    const uint8_t* nulls = reinterpret_cast<const uint8_t*>(rd.p);
    rd.p += nb;
    for (int c = 0; c < n; ++c) {
        if (nulls[c / 8] & (1u << (c % 8)))
            continue; // NewRow made it NULL
        TColumnStore& col = store.Column(c);
        switch (col.Kind()) {
        case TStorageKind::skBoolean:
            col.SetBool(row, rd.Get<uint8_t>("value") != 0);
            break;
        case TStorageKind::skInt32:
            col.SetInt32(row, rd.Get<int32_t>("value"));
            break;
        case TStorageKind::skInt64:
            col.SetInt64(row, rd.Get<int64_t>("value"));
            break;
        case TStorageKind::skFloat:
            col.SetFloat(row, rd.Get<double>("value"));
            break;
        case TStorageKind::skDateTime:
            // Version 1 stored one double counting days. It is converted according to the column's
            // type, and a number that cannot be converted is refused.
            if (version < 2) {
                const double days = rd.Get<double>("value");
                TExactDateTime v;
                if (!TryExactFromDateTime(days, ExactKindOf(store.ColumnType(c)), v))
                    Damaged(QStringLiteral("date of field '%1' out of range (%2 days)")
                                .arg(store.Defs()[c].Name)
                                .arg(days));
                col.SetExact(row, v);
                break;
            }
            {
                TExactDateTime v;
                v.Micros = rd.Get<int64_t>("value");
                v.Zone = rd.Get<int32_t>("value");
                // Both limits are inclusive: a time equal to MicrosPerDay is accepted, one
                // microsecond more is not. The Zone range is tested only when HasZone says the
                // value has one.
                const bool isTime = ExactKindOf(store.ColumnType(c)) == TExactKind::ekTime;
                if ((v.HasZone() && (v.Zone > 86400 || v.Zone < -86400)) ||
                    (isTime && (v.Micros < 0 || v.Micros > MicrosPerDay)))
                    Damaged(QStringLiteral("bad date or time of field '%1'").arg(store.Defs()[c].Name));
                col.SetExact(row, v);
            }
            break;
        case TStorageKind::skVariant: {
            // Version 1 had no class byte, so nothing is read for it and the value takes the text
            // path. Reading a byte here would shift everything after it.
            const uint8_t cls = version < 2 ? uint8_t(TVariantClass::vcText) : rd.Get<uint8_t>("value");
            switch (TVariantClass(cls)) {
            case TVariantClass::vcInteger:
                col.SetVariantInteger(row, rd.Get<int64_t>("value"));
                break;
            case TVariantClass::vcReal: {
                // These are the bits of a double carried in an integer, so they are copied and not
                // converted numerically.
                const int64_t bits = rd.Get<int64_t>("value");
                double d;
                std::memcpy(&d, &bits, sizeof d);
                col.SetVariantReal(row, d);
                break;
            }
            case TVariantClass::vcText:
            case TVariantClass::vcBlob: {
                auto b = rd.Bytes("value");
                col.SetVariantBytes(row, TVariantClass(cls), b.data(), b.size());
                break;
            }
            // The class byte comes straight from the packet and may match no enumerator; without
            // this branch the length of the value would be unknown.
            default:
                Damaged(QStringLiteral("bad variant class of field '%1'").arg(store.Defs()[c].Name));
            }
            break;
        }
        case TStorageKind::skText:
        case TStorageKind::skBytes: {
            auto b = rd.Bytes("value");
            col.SetBytes(row, b.data(), b.size());
            break;
        }
        }
    }
}

// ---------------------------------------------------------------- shared by both readers

// Checks one record's state against what came before and restores its flags.
struct StateTracker {
    TRowStore& store;
    // The changed row whose original must be the very next record, or InvalidRowId when none is
    // awaited.
    TRowId pendingOriginalFor = InvalidRowId;
    // Rows in stored order without their originals. The index in this list is the ordinal that the
    // change log refers to.
    std::vector<TRowId> records;

    // Must be called once per record in stored order, with an original directly after its changed
    // record. A state of 5, for example, splits into status 1 (5 & 3) and HasOriginal (5 & 4),
    // while 8 is refused because it has a bit outside both.
    void Record(TRowId row, uint8_t state) {
        if (state == OriginalRecord) {
            if (pendingOriginalFor == InvalidRowId)
                Damaged(QStringLiteral("original values without a changed record"));
            // Not live and unmodified is the combination Plan skips, so an original is not written
            // as a row of its own when the store is saved again.
            store.SetRowState(row, TUpdateStatus::usUnmodified, false);
            store.SetOriginal(pendingOriginalFor, row);
            pendingOriginalFor = InvalidRowId;
            return;
        }
        if (pendingOriginalFor != InvalidRowId)
            Damaged(QStringLiteral("missing original values"));
        uint8_t statusBits = state & 3u;
        bool hasOriginal = (state & HasOriginal) != 0;
        if ((state & ~uint8_t(3u | HasOriginal)) != 0)
            Damaged(QStringLiteral("unknown record state"));
        auto status = TUpdateStatus(statusBits);
        // Together with the next check this gives the rule: a modified record must have an
        // original, a deleted one may have one, and inserted or unmodified ones must not.
        if (hasOriginal && status != TUpdateStatus::usModified && status != TUpdateStatus::usDeleted)
            Damaged(QStringLiteral("original values for an unchanged record"));
        if (status == TUpdateStatus::usModified && !hasOriginal)
            Damaged(QStringLiteral("modified record without original values"));
        bool live = status != TUpdateStatus::usDeleted;
        // SetRowState appends to the log; the log order is set again afterwards.
        if (status == TUpdateStatus::usUnmodified)
            store.SetRowState(row, status, true);
        else
            SetFlagsOnly(row, status, live);
        // Originals returned earlier and do not reach this line, so they use up no ordinal.
        records.push_back(row);
        if (hasOriginal)
            pendingOriginalFor = row;
    }
    void SetFlagsOnly(TRowId row, TUpdateStatus status, bool live) { store.SetRowState(row, status, live); }
    // Accepts the log only if it lists the changed records exactly once each. With five records of
    // which 1 and 3 changed, 3, 1 is accepted, while 3, 3 and 3, 0 and a lone 3 are refused.
    void Finish(const std::vector<uint32_t>& logOrdinals) {
        // The last record may have announced an original that did not follow; no later Record call
        // would notice that.
        if (pendingOriginalFor != InvalidRowId)
            Damaged(QStringLiteral("missing original values"));
        // Rebuild the log in the stored order; every changed record must be listed once.
        std::vector<TRowId> log;
        std::vector<bool> seen(records.size(), false);
        for (uint32_t o : logOrdinals) {
            if (o >= records.size() || seen[o])
                Damaged(QStringLiteral("bad change log entry"));
            seen[o] = true;
            if (store.Status(records[o]) == TUpdateStatus::usUnmodified)
                Damaged(QStringLiteral("change log names an unchanged record"));
            log.push_back(records[o]);
        }
        size_t changed = 0;
        for (TRowId r : records)
            if (store.Status(r) != TUpdateStatus::usUnmodified)
                ++changed;
        // Repeated and unchanged entries were refused above, so equal counts are enough to prove
        // that no changed record is absent from the log.
        if (changed != log.size())
            Damaged(QStringLiteral("change log incomplete"));
        ReplaceLog(log);
    }
    void ReplaceLog(const std::vector<TRowId>& log) { store.SetLogOrder(log); }
};

} // namespace
} // namespace DataPacket

namespace DataPacket {

// Writes header, field definitions, parameters, logging switch, record count, records and change
// log. ReadBinaryPacket takes them in this same order, and apart from the counts and lengths
// nothing marks where a part begins.
QByteArray WriteBinary(const TRowStore& store, const TParams& params) {
    Writer w;
    w.Raw(Magic, sizeof Magic);
    const TFieldDefs& defs = store.Defs();
    bool origins = false;
    for (const TFieldDef& d : defs)
        origins = origins || HasFieldOrigin(d);
    // One field with an origin raises the version of the whole packet; the other fields still go
    // without the bit and the three strings.
    w.Put<uint16_t>(origins ? OriginVersion : Version);
    // Sixteen bits that the reader takes and ignores.
    w.Put<uint16_t>(0);
    w.Put<uint32_t>(uint32_t(defs.Count()));
    for (const TFieldDef& d : defs) {
        const bool origin = HasFieldOrigin(d);
        w.Str(d.Name);
        w.Put<uint8_t>(uint8_t(d.DataType));
        w.Put<int32_t>(d.Size);
        w.Put<int32_t>(d.Precision);
        // Example: a required, hidden field that has an origin and is in the key gives 1 + 4 + 8 +
        // 16 = 29.
        w.Put<uint8_t>(uint8_t((d.Required ? 1 : 0) | (d.ReadOnly ? 2 : 0) | (d.Hidden ? 4 : 0) |
                               (origin ? HasOrigin : 0) | (origin && d.InKey ? InKeyAttr : 0)));
        w.Str(d.DisplayLabel);
        if (origin) {
            w.Str(d.BaseSchema);
            w.Str(d.BaseTable);
            w.Str(d.BaseColumn);
        }
    }
    w.Put<uint32_t>(uint32_t(params.size()));
    for (const auto& [name, value] : params) {
        w.Str(name);
        PutParam(w, value);
    }
    w.Put<uint8_t>(store.LogChanges() ? 1 : 0);
    Layout l = Plan(store);
    // Originals count as records of their own: ten rows of which two have originals give 12. The
    // log ordinals, in contrast, count rows without originals.
    uint64_t records = 0;
    for (TRowId r : l.rows)
        records += 1 + (store.OriginalOf(r) != r && store.OriginalOf(r) != InvalidRowId ? 1 : 0);
    w.Put<uint64_t>(records);
    // Writes the rows from (included) to (excluded), each followed at once by its original. As a
    // range consists of whole rows, a row and its original cannot end up in different pieces.
    auto putRows = [&store, &l](Writer& out, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const TRowId r = l.rows[i];
            TRowId orig = store.OriginalOf(r);
            bool hasOrig = orig != r && orig != InvalidRowId;
            PutRecord(out, store, r, uint8_t(uint8_t(store.Status(r)) | (hasOrig ? HasOriginal : 0)));
            if (hasOrig)
                PutRecord(out, store, orig, OriginalRecord);
        }
    };
    // A packet of hundreds of thousands of rows (a schema cache's column list) is written in
    // row ranges side by side, each into bytes of its own, joined in row order: the same bytes
    // as one pass, in a fraction of the time. The rows are only read meanwhile.
    const size_t rowCount = l.rows.size();
    // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // At most four parts, and not more parts than rows, so no part is empty.
    const size_t parts = rowCount >= ParallelRecordRows ? std::min<size_t>(std::min(cores, 4u), rowCount) : 1;
    if (parts <= 1) {
        putRows(w, 0, rowCount);
    } else {
        // Sized in full before a thread starts. Part k touches only pieces[k] and failures[k], so
        // no lock is needed.
        std::vector<Writer> pieces(parts);
        std::vector<std::exception_ptr> failures(parts);
        std::vector<std::thread> workers;
        workers.reserve(parts - 1);
        auto writePart = [&](size_t k) {
            try {
                // The end of one part is computed like the start of the next, so the ranges meet
                // without gap or overlap. Ten rows in four parts would give the bounds 0, 2, 5, 7
                // and 10.
                putRows(pieces[k], rowCount * k / parts, rowCount * (k + 1) / parts);
            } catch (...) {
                // An exception that leaves a thread's function ends the program, so it is kept
                // here and thrown again on the calling thread.
                failures[k] = std::current_exception();
            }
        };
        for (size_t k = 1; k < parts; ++k)
            workers.emplace_back(writePart, k);
        // The calling thread does the first part itself, which is why only parts - 1 threads are
        // started.
        writePart(0);
        // Joined before a failure is thrown, because the threads use this function's local
        // variables by reference.
        for (std::thread& t : workers)
            t.join();
        // If several parts failed, the one earliest in row order is reported.
        for (const std::exception_ptr& f : failures)
            if (f)
                std::rethrow_exception(f);
        // The pieces carry no header or length, so joining them in part order gives the record
        // sequence directly.
        for (Writer& piece : pieces) {
            const QByteArray bytes = piece.Take();
            w.Raw(bytes.constData(), size_t(bytes.size()));
        }
    }
    w.Put<uint32_t>(uint32_t(l.logOrdinals.size()));
    for (uint32_t o : l.logOrdinals)
        w.Put<uint32_t>(o);
    return w.Take();
}

namespace {

// Tests every count against a limit or the bytes left before looping or reserving by it, so a
// damaged count cannot cause a long loop or a huge allocation. All errors leave by exception, and
// the partly filled store goes with them.
TPacket ReadBinaryPacket(const QByteArray& data, uint64_t maxRows) {
    Reader rd(data);
    rd.Need(sizeof Magic, "header");
    if (std::memcmp(rd.p, Magic, sizeof Magic) != 0)
        Damaged(QStringLiteral("not a data packet"));
    rd.p += sizeof Magic;
    uint16_t version = rd.Get<uint16_t>("header");
    rd.Get<uint16_t>("header");
    if (version < OldestVersion || version > OriginVersion)
        Damaged(QStringLiteral("unsupported version %1").arg(version));
    uint32_t fieldCount = rd.Get<uint32_t>("field definitions");
    if (fieldCount == 0 || fieldCount > MaxFields)
        Damaged(QStringLiteral("bad field count %1").arg(fieldCount));
    TFieldDefs defs;
    for (uint32_t i = 0; i < fieldCount; ++i) {
        QString name = rd.Str("field definitions");
        uint8_t type = rd.Get<uint8_t>("field definitions");
        int32_t size = rd.Get<int32_t>("field definitions");
        int32_t precision = rd.Get<int32_t>("field definitions");
        uint8_t attrs = rd.Get<uint8_t>("field definitions");
        QString label = rd.Str("field definitions");
        // Older versions have no origin strings. Accepting the bits there would make the reader
        // take the following bytes for strings.
        if (version < OriginVersion && (attrs & (HasOrigin | InKeyAttr)) != 0)
            Damaged(QStringLiteral("bad field attributes"));
        QString baseSchema, baseTable, baseColumn;
        if ((attrs & HasOrigin) != 0) {
            baseSchema = rd.Str("field definitions");
            baseTable = rd.Str("field definitions");
            baseColumn = rd.Str("field definitions");
        } else if ((attrs & InKeyAttr) != 0) {
            Damaged(QStringLiteral("bad field attributes"));
        }
        if (!IsValidFieldType(type))
            Damaged(QStringLiteral("unknown field type %1").arg(type));
        if (size < 0 || precision < 0)
            Damaged(QStringLiteral("bad field size"));
        // An empty or already used name is refused here, before the definition is added.
        if (name.isEmpty() || defs.IndexOf(name) >= 0)
            Damaged(QStringLiteral("bad field name"));
        TFieldDef& d = defs.Add(name, TFieldType(type), size, (attrs & 1) != 0);
        d.Precision = precision;
        d.ReadOnly = (attrs & 2) != 0;
        d.Hidden = (attrs & 4) != 0;
        d.DisplayLabel = label;
        d.BaseSchema = baseSchema;
        d.BaseTable = baseTable;
        d.BaseColumn = baseColumn;
        d.InKey = (attrs & InKeyAttr) != 0;
    }
    TPacket packet;
    uint32_t paramCount = rd.Get<uint32_t>("parameters");
    // A parameter takes more than one byte, so a count above the number of bytes left cannot be
    // true. The exact lengths are checked as the parameters are read.
    if (paramCount > rd.Left())
        Damaged(QStringLiteral("bad parameter count"));
    for (uint32_t i = 0; i < paramCount; ++i) {
        // Read in a statement of its own because the name precedes the value in the packet, and
        // C++ does not fix the order in which arguments of one call are evaluated.
        QString name = rd.Str("parameters");
        packet.Params.emplace_back(name, GetParam(rd));
    }
    auto store = std::make_shared<TRowStore>(defs);
    bool logChanges = rd.Get<uint8_t>("rows") != 0;
    uint64_t records = rd.Get<uint64_t>("rows");
    // Each record takes at least its state byte and its NULL flags.
    const uint64_t minRecordBytes = 1 + uint64_t((fieldCount + 7) / 8);
    // Dividing avoids the overflow that multiplying a damaged count could cause. With 10 fields a
    // record takes at least 1 + 2 = 3 bytes, so 300 bytes left allow at most 100 records. The
    // second test keeps row ids clear of InvalidRowId.
    if (records > rd.Left() / minRecordBytes || records >= InvalidRowId - 1)
        Damaged(QStringLiteral("bad record count"));
    // The count includes originals, so they use up part of maxRows in this form.
    if (records > maxRows)
        TooManyRows(maxRows);
    // Comes after both checks, so the room asked for is bounded by the size of the packet and by
    // the caller's limit.
    store->Reserve(size_t(records));
    StateTracker tracker{*store, InvalidRowId, {}};
    for (uint64_t i = 0; i < records; ++i) {
        uint8_t state = rd.Get<uint8_t>("record");
        TRowId row = store->NewRow();
        GetRecordValues(rd, *store, row, version);
        tracker.Record(row, state);
    }
    uint32_t logCount = rd.Get<uint32_t>("change log");
    // An entry takes four bytes.
    if (logCount > rd.Left() / 4)
        Damaged(QStringLiteral("bad change log size"));
    std::vector<uint32_t> ordinals;
    for (uint32_t i = 0; i < logCount; ++i)
        ordinals.push_back(rd.Get<uint32_t>("change log"));
    tracker.Finish(ordinals);
    // Catches a packet whose parts were read with wrong lengths yet happened to fit, as well as
    // data appended to a whole one.
    if (rd.Left() != 0)
        Damaged(QStringLiteral("trailing bytes"));
    store->SetLogChanges(logChanges);
    packet.Store = std::move(store);
    return packet;
}

} // namespace

TPacket ReadBinary(const QByteArray& data, uint64_t maxRows) {
    return MemoryFailuresAreErrors([&] { return ReadBinaryPacket(data, maxRows); });
}

// ---------------------------------------------------------------- XML

namespace {

// ReadXmlPacket compares with these same words, so a change here needs the same change there.
const char* StateName(TUpdateStatus s) {
    switch (s) {
    case TUpdateStatus::usModified:
        return "modified";
    case TUpdateStatus::usInserted:
        return "inserted";
    case TUpdateStatus::usDeleted:
        return "deleted";
    default:
        return "unmodified";
    }
}

// Tells whether the text would come back from XML unchanged. Tab and line feed pass; other control
// characters, carriage return, U+FFFE, U+FFFF and lone surrogates do not. A proper surrogate pair
// passes.
bool XmlSafe(const QString& s) {
    for (QChar ch : s) {
        ushort u = ch.unicode();
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || u == 0xFFFE || u == 0xFFFF)
            return false;
        if (u == 0xD) // a bare CR would come back as LF
            return false;
    }
    // Lone surrogates cannot be written either.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (IsLoneSurrogateAt(s, i))
            return false;
    return true;
}

// A text attribute: as it is when XML can carry it, else as base64 of its bytes in the attribute
// named with "64" after it (XmlTextAttribute reads either).
void WriteXmlTextAttribute(QXmlStreamWriter& x, const QString& name, const QString& text) {
    if (XmlSafe(text))
        x.writeAttribute(name, text);
    else
        x.writeAttribute(name + QLatin1String("64"), QString::fromLatin1(TextToWtf8(text).toBase64()));
}

// Stored UTF-8 text as XML characters, or as base64 (attribute enc) when XML cannot carry it or
// the bytes are not UTF-8 (they would come back as U+FFFD).
void WriteXmlText(QXmlStreamWriter& x, std::string_view b) {
    const QString s = Utf8ToText(b.data(), qsizetype(b.size()));
    // Encoding the decoded text again shows whether decoding lost something. A lone byte 0xFF
    // decodes to U+FFFD, which encodes to three bytes, so the comparison fails and base64 is used.
    const QByteArray again = s.toUtf8();
    if (XmlSafe(s) && std::string_view(again.constData(), size_t(again.size())) == b) {
        x.writeCharacters(s);
    } else {
        // Must come before the characters: an attribute can be added only while the start tag is
        // still open, so callers must not write content between opening the element and this
        // function.
        x.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
        x.writeCharacters(QString::fromLatin1(QByteArray(b.data(), qsizetype(b.size())).toBase64()));
    }
}

// Writes one element per column in column order, N for NULL and V for a value, which keeps an
// empty text apart from NULL. The elements name no column; ReadXmlValues goes by their position.
void XmlValues(QXmlStreamWriter& x, const TRowStore& store, TRowId r) {
    for (int c = 0; c < store.ColumnCount(); ++c) {
        const TColumnStore& col = store.Column(c);
        if (col.IsNull(r)) {
            x.writeEmptyElement(QStringLiteral("N"));
            continue;
        }
        x.writeStartElement(QStringLiteral("V"));
        switch (col.Kind()) {
        case TStorageKind::skBoolean:
            x.writeCharacters(col.Bool(r) ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case TStorageKind::skInt32:
            x.writeCharacters(QString::number(col.Int32(r)));
            break;
        case TStorageKind::skInt64:
            x.writeCharacters(QString::number(col.Int64(r)));
            break;
        case TStorageKind::skFloat:
            // Seventeen significant digits are enough to get the same double back; 0.1 is written
            // as 0.10000000000000001.
            x.writeCharacters(QString::number(col.Float(r), 'g', 17));
            break;
        case TStorageKind::skDateTime:
            x.writeCharacters(ExactToIso(col.Exact(r), ExactKindOf(store.ColumnType(c))));
            break;
        case TStorageKind::skVariant: {
            // Only text and blob cells are asked for bytes; integers and reals are fetched as
            // numbers below and leave this view empty.
            auto b = col.Class(r) == TVariantClass::vcText || col.Class(r) == TVariantClass::vcBlob
                         ? col.Bytes(r)
                         : std::string_view();
            switch (col.Class(r)) {
            case TVariantClass::vcInteger:
                x.writeAttribute(QStringLiteral("class"), QStringLiteral("integer"));
                x.writeCharacters(QString::number(col.Int64(r)));
                break;
            case TVariantClass::vcReal:
                x.writeAttribute(QStringLiteral("class"), QStringLiteral("real"));
                x.writeCharacters(QString::number(col.VariantReal(r), 'g', 17));
                break;
            case TVariantClass::vcText: {
                x.writeAttribute(QStringLiteral("class"), QStringLiteral("text"));
                WriteXmlText(x, b);
                break;
            }
            default:
                // A blob is base64 without an enc attribute, because the reader decodes this class
                // unconditionally.
                x.writeAttribute(QStringLiteral("class"), QStringLiteral("blob"));
                x.writeCharacters(QString::fromLatin1(QByteArray(b.data(), qsizetype(b.size())).toBase64()));
                break;
            }
            break;
        }
        case TStorageKind::skText:
            WriteXmlText(x, col.Bytes(r));
            break;
        case TStorageKind::skBytes: {
            auto b = col.Bytes(r);
            x.writeCharacters(QString::fromLatin1(QByteArray(b.data(), qsizetype(b.size())).toBase64()));
            break;
        }
        }
        x.writeEndElement();
    }
}

} // namespace

// Writes Fields, Params and Rows in this fixed order, each present even when empty, as
// ReadXmlPacket asks for them one after the other.
QByteArray WriteXml(const TRowStore& store, const TParams& params) {
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(1);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("DataPacket"));
    x.writeAttribute(QStringLiteral("version"), QString::number(Version));
    x.writeStartElement(QStringLiteral("Fields"));
    for (const TFieldDef& d : store.Defs()) {
        x.writeEmptyElement(QStringLiteral("Field"));
        WriteXmlTextAttribute(x, QStringLiteral("name"), d.Name);
        x.writeAttribute(QStringLiteral("type"), FieldTypeMemberName(d.DataType));
        // This and the following attributes are left out when they hold their default. The reader
        // puts 0, false or an empty text for an absent attribute, so the defaults on both sides
        // must agree.
        if (d.Size)
            x.writeAttribute(QStringLiteral("size"), QString::number(d.Size));
        if (d.Precision)
            x.writeAttribute(QStringLiteral("precision"), QString::number(d.Precision));
        if (d.Required)
            x.writeAttribute(QStringLiteral("required"), QStringLiteral("1"));
        if (d.ReadOnly)
            x.writeAttribute(QStringLiteral("readOnly"), QStringLiteral("1"));
        if (d.Hidden)
            x.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
        if (!d.DisplayLabel.isEmpty())
            WriteXmlTextAttribute(x, QStringLiteral("label"), d.DisplayLabel);
        if (!d.BaseSchema.isEmpty())
            WriteXmlTextAttribute(x, QStringLiteral("baseSchema"), d.BaseSchema);
        if (!d.BaseTable.isEmpty())
            WriteXmlTextAttribute(x, QStringLiteral("baseTable"), d.BaseTable);
        if (!d.BaseColumn.isEmpty())
            WriteXmlTextAttribute(x, QStringLiteral("baseColumn"), d.BaseColumn);
        // Stands on its own here, without the condition on an origin that the binary form has.
        if (d.InKey)
            x.writeAttribute(QStringLiteral("inKey"), QStringLiteral("1"));
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("Params"));
    for (const auto& [name, value] : params) {
        x.writeStartElement(QStringLiteral("Param"));
        WriteXmlTextAttribute(x, QStringLiteral("name"), name);
        QString type, text;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            type = QStringLiteral("null");
            break;
        case QMetaType::Bool:
            type = QStringLiteral("bool");
            text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
            type = QStringLiteral("int");
            text = QString::number(value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            type = QStringLiteral("float");
            text = QString::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            type = QStringLiteral("bytes");
            text = QString::fromLatin1(value.toByteArray().toBase64());
            break;
        case QMetaType::QDateTime:
            type = QStringLiteral("datetime");
            text = value.toDateTime().toString(Qt::ISODateWithMs);
            break;
        default:
            text = value.toString();
            // For parameters the type itself says that the text is base64; there is no enc
            // attribute.
            type = XmlSafe(text) ? QStringLiteral("string") : QStringLiteral("string64");
            if (type == QLatin1String("string64"))
                text = QString::fromLatin1(TextToWtf8(text).toBase64());
        }
        x.writeAttribute(QStringLiteral("type"), type);
        x.writeCharacters(text);
        x.writeEndElement();
    }
    x.writeEndElement();
    Layout l = Plan(store);
    // Turns the log around, from position to ordinal into ordinal to position. Ordinals 1, 0 give
    // position 1 for row 0 and position 0 for row 1; rows not in the log keep -1.
    std::vector<int64_t> logPos(l.rows.size(), -1);
    for (size_t i = 0; i < l.logOrdinals.size(); ++i)
        logPos[l.logOrdinals[i]] = int64_t(i);
    x.writeStartElement(QStringLiteral("Rows"));
    x.writeAttribute(QStringLiteral("logChanges"),
                     store.LogChanges() ? QStringLiteral("1") : QStringLiteral("0"));
    for (size_t i = 0; i < l.rows.size(); ++i) {
        TRowId r = l.rows[i];
        x.writeStartElement(QStringLiteral("Row"));
        TUpdateStatus s = store.Status(r);
        // An unmodified row gets neither attribute, and the reader takes a row without a state as
        // unmodified.
        if (s != TUpdateStatus::usUnmodified) {
            x.writeAttribute(QStringLiteral("state"), QLatin1String(StateName(s)));
            x.writeAttribute(QStringLiteral("log"), QString::number(logPos[i]));
        }
        TRowId orig = store.OriginalOf(r);
        // Written before the row's own values because the reader accepts an Original element only
        // ahead of the first value.
        if (orig != r && orig != InvalidRowId) {
            x.writeStartElement(QStringLiteral("Original"));
            XmlValues(x, store, orig);
            x.writeEndElement();
        }
        XmlValues(x, store, r);
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    // The texts above are all ones XML can carry; a writer error would still mean a packet that
    // does not load back, which must not be saved as if it were whole.
    if (x.hasError())
        throw EDatabaseError(QStringLiteral("The data packet could not be written as XML"));
    return out;
}

namespace {

// A stream reader that tracks nesting and turns faults into packet errors with a line number.
// Tokens must be taken through Next, Child or Text, since reading from x directly would leave
// depth wrong.
class XmlIn {
public:
    explicit XmlIn(const QByteArray& data) : x(data) {}
    QXmlStreamReader x;
    int depth = 0; // elements open around the reader's position

    [[noreturn]] void Fail(const QString& why) {
        Damaged(QStringLiteral("%1 (line %2)").arg(why).arg(x.lineNumber()));
    }
    QXmlStreamReader::TokenType Next() {
        auto t = x.readNext();
        // The depth is raised only for start elements, as the second half of the condition is not
        // evaluated otherwise. The 256th open element is accepted, the 257th refused.
        if (t == QXmlStreamReader::StartElement && ++depth > MaxXmlDepth)
            Fail(QStringLiteral("elements nested deeper than %1 levels").arg(MaxXmlDepth));
        if (t == QXmlStreamReader::EndElement)
            --depth;
        return t;
    }
    // Next start element inside the current one; false at its end.
    bool Child() {
        // Call it with the reader on the parent's start tag or on the end tag of the previous
        // child. Returning false has consumed the parent's end tag, so a loop over Child leaves
        // the reader ready for the parent's next sibling.
        while (!x.atEnd()) {
            auto t = Next();
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
            // The line breaks and indentation the writer adds are whitespace and are skipped;
            // other text between elements is refused.
            if (t == QXmlStreamReader::Characters && !x.isWhitespace())
                Fail(QStringLiteral("unexpected text"));
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                Fail(QStringLiteral("document type declarations are not accepted"));
        }
        // The loop also ends on a parse error, so that is reported first; otherwise the document
        // stopped inside an element.
        if (x.hasError())
            Fail(x.errorString());
        Fail(QStringLiteral("unexpected end"));
    }
    void Expect(const char* name) {
        if (x.name() != QLatin1String(name))
            Fail(QStringLiteral("<%1> expected, found <%2>").arg(QLatin1String(name), x.name().toString()));
    }
    // Reads to the end tag of the current element and refuses child elements. It moves the reader
    // on, so attributes of the element must be fetched before the call.
    QString Text() {
        QString t = x.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (x.hasError())
            Fail(x.errorString());
        // readElementText passes the end tag without going through Next, so the level counted at
        // the start tag is taken back here.
        --depth; // at the element's end tag
        return t;
    }
    // A text attribute written by WriteXmlTextAttribute.
    QString TextAttr(const char* name) {
        // The encoded form wins if present. An attribute absent in both forms gives an empty text,
        // the same as an empty one.
        auto encoded = x.attributes().value(QLatin1String(name) + QLatin1String("64"));
        if (encoded.isNull())
            return x.attributes().value(QLatin1String(name)).toString();
        auto bytes =
            QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            Fail(QStringLiteral("bad attribute %1").arg(QLatin1String(name)));
        return Wtf8ToText(*bytes);
    }
    // A negative number is accepted only when the default is negative too: size with default 0
    // refuses -5. Callers passing -1 use it to recognise an absent attribute and check the range
    // themselves.
    int IntAttr(const char* name, int def) {
        auto v = x.attributes().value(QLatin1String(name));
        if (v.isNull())
            return def;
        bool ok = false;
        int i = v.toInt(&ok);
        if (!ok || (i < 0 && def >= 0))
            Fail(QStringLiteral("bad attribute %1").arg(QLatin1String(name)));
        return i;
    }
};

// Expects the reader on the start tag of an N or V element and leaves it on the end tag. An N
// stores nothing, as the new row is already NULL in that column.
void ReadXmlValue(XmlIn& in, TRowStore& store, TRowId row, int c, int version) {
    if (in.x.name() == QLatin1String("N")) {
        in.Text();
        return;
    }
    in.Expect("V");
    // Both attributes are fetched before Text, after which the reader no longer stands on the
    // start tag.
    bool b64 = in.x.attributes().value(QLatin1String("enc")) == QLatin1String("base64");
    const QString cls = in.x.attributes().value(QLatin1String("class")).toString();
    QString t = in.Text();
    TColumnStore& col = store.Column(c);
    // Branches clear this when the text does not fit the column and then store nothing; the error
    // is raised once after the switch.
    bool ok = true;
    switch (col.Kind()) {
    case TStorageKind::skBoolean:
        if (t != QLatin1String("0") && t != QLatin1String("1"))
            ok = false;
        else
            col.SetBool(row, t == QLatin1String("1"));
        break;
    case TStorageKind::skInt32: {
        int v = t.toInt(&ok);
        if (ok)
            col.SetInt32(row, v);
        break;
    }
    case TStorageKind::skInt64: {
        qlonglong v = t.toLongLong(&ok);
        if (ok)
            col.SetInt64(row, v);
        break;
    }
    case TStorageKind::skFloat: {
        double v = t.toDouble(&ok);
        if (ok)
            col.SetFloat(row, v);
        break;
    }
    case TStorageKind::skDateTime: {
        const TExactKind kind = ExactKindOf(store.ColumnType(c));
        // Version 1 wrote the date as a number of days. A number that cannot be parsed falls
        // through to the general error, one out of range gets its own message.
        if (version < 2) {
            const double days = t.toDouble(&ok);
            TExactDateTime v;
            if (ok && !TryExactFromDateTime(days, kind, v))
                in.Fail(QStringLiteral("date of field '%1' out of range (%2 days)")
                            .arg(store.Defs()[c].Name)
                            .arg(days));
            if (ok)
                col.SetExact(row, v);
            break;
        }
        TExactDateTime v;
        ok = TryIsoToExact(t, kind, v);
        if (ok)
            col.SetExact(row, v);
        break;
    }
    case TStorageKind::skVariant:
        if (cls == QLatin1String("integer")) {
            qlonglong v = t.toLongLong(&ok);
            if (ok)
                col.SetVariantInteger(row, v);
        } else if (cls == QLatin1String("real")) {
            double v = t.toDouble(&ok);
            if (ok)
                col.SetVariantReal(row, v);
        } else if (cls == QLatin1String("blob")) {
            QByteArray b = QByteArray::fromBase64(t.toLatin1());
            col.SetVariantBytes(row, TVariantClass::vcBlob, b.constData(), size_t(b.size()));
        } else if (cls == QLatin1String("text") || (version < 2 && cls.isEmpty())) {
            // Decoded base64 is stored byte for byte without passing through a QString, which is
            // how text that is not valid UTF-8 survives. A text without a class is accepted from
            // version 1 only.
            QByteArray u = b64 ? QByteArray::fromBase64(t.toLatin1()) : t.toUtf8();
            col.SetVariantBytes(row, TVariantClass::vcText, u.constData(), size_t(u.size()));
        } else {
            ok = false;
        }
        break;
    case TStorageKind::skText: {
        QByteArray u = b64 ? QByteArray::fromBase64(t.toLatin1()) : t.toUtf8();
        col.SetBytes(row, u.constData(), size_t(u.size()));
        break;
    }
    case TStorageKind::skBytes: {
        QByteArray b = QByteArray::fromBase64(t.toLatin1());
        col.SetBytes(row, b.constData(), size_t(b.size()));
        break;
    }
    }
    if (!ok)
        in.Fail(QStringLiteral("bad value of field '%1'").arg(store.Defs()[c].Name));
}

// Fills the row from the child elements of the current one. An Original element makes a second row
// and is read by the same function; originalRow then tells the caller its id.
void ReadXmlValues(XmlIn& in, TRowStore& store, TRowId row, bool& sawOriginal, TRowId& originalRow,
                   int version) {
    int c = 0;
    while (in.Child()) {
        if (in.x.name() == QLatin1String("Original")) {
            if (c != 0 || sawOriginal)
                in.Fail(QStringLiteral("misplaced <Original>"));
            sawOriginal = true;
            originalRow = store.NewRow();
            // Passing true as already seen makes an Original inside an Original fail, so the
            // recursion goes one level deep at most.
            bool dummy = true;
            TRowId none = InvalidRowId;
            ReadXmlValues(in, store, originalRow, dummy, none, version);
            continue;
        }
        // Checked before the value is read, because c is used as a column index there.
        if (c >= store.ColumnCount())
            in.Fail(QStringLiteral("too many values"));
        ReadXmlValue(in, store, row, c++, version);
    }
    // NULL columns have an element too, so a complete row has exactly as many elements as the
    // store has columns. This holds for originals as well.
    if (c != store.ColumnCount())
        in.Fail(QStringLiteral("too few values"));
}

} // namespace

namespace {

// XML states no counts in advance, so the limits on fields and rows are tested as the elements
// arrive.
TPacket ReadXmlPacket(const QByteArray& data, uint64_t maxRows) {
    XmlIn in(data);
    TPacket packet;
    if (!in.Child())
        in.Fail(QStringLiteral("no document element"));
    in.Expect("DataPacket");
    // An absent version becomes -1 and fails the range check below.
    const int version = in.IntAttr("version", -1);
    if (version < OldestVersion || version > Version)
        in.Fail(QStringLiteral("unsupported version"));
    if (!in.Child())
        in.Fail(QStringLiteral("<Fields> missing"));
    in.Expect("Fields");
    TFieldDefs defs;
    while (in.Child()) {
        in.Expect("Field");
        auto a = in.x.attributes();
        QString name = in.TextAttr("name");
        auto type = FieldTypeFromMemberName(a.value(QLatin1String("type")));
        if (!type)
            in.Fail(QStringLiteral("unknown field type"));
        if (name.isEmpty() || defs.IndexOf(name) >= 0)
            in.Fail(QStringLiteral("bad field name"));
        if (defs.Count() >= int(MaxFields))
            in.Fail(QStringLiteral("too many fields"));
        TFieldDef& d = defs.Add(name, *type, in.IntAttr("size", 0),
                                a.value(QLatin1String("required")) == QLatin1String("1"));
        d.Precision = in.IntAttr("precision", 0);
        d.ReadOnly = a.value(QLatin1String("readOnly")) == QLatin1String("1");
        d.Hidden = a.value(QLatin1String("hidden")) == QLatin1String("1");
        d.DisplayLabel = in.TextAttr("label");
        d.BaseSchema = in.TextAttr("baseSchema");
        d.BaseTable = in.TextAttr("baseTable");
        d.BaseColumn = in.TextAttr("baseColumn");
        d.InKey = a.value(QLatin1String("inKey")) == QLatin1String("1");
        // Moves past the end of the empty Field element, so it must follow the last attribute
        // read.
        in.Text();
    }
    if (defs.Count() == 0)
        in.Fail(QStringLiteral("no fields"));
    if (!in.Child())
        in.Fail(QStringLiteral("<Params> missing"));
    in.Expect("Params");
    while (in.Child()) {
        in.Expect("Param");
        QString name = in.TextAttr("name");
        QString type = in.x.attributes().value(QLatin1String("type")).toString();
        QString t = in.Text();
        QVariant v;
        bool ok = true;
        // Leaves v as an invalid QVariant, which is what the writers store as null.
        if (type == QLatin1String("null")) {
        } else if (type == QLatin1String("bool")) {
            v = t == QLatin1String("1");
        } else if (type == QLatin1String("int")) {
            v = t.toLongLong(&ok);
        } else if (type == QLatin1String("float")) {
            v = t.toDouble(&ok);
        } else if (type == QLatin1String("bytes")) {
            v = QByteArray::fromBase64(t.toLatin1());
        } else if (type == QLatin1String("datetime")) {
            v = QDateTime::fromString(t, Qt::ISODateWithMs);
        } else if (type == QLatin1String("string")) {
            v = t;
        } else if (type == QLatin1String("string64")) {
            v = Wtf8ToText(QByteArray::fromBase64(t.toLatin1()));
        } else {
            ok = false;
        }
        if (!ok)
            in.Fail(QStringLiteral("bad parameter '%1'").arg(name));
        packet.Params.emplace_back(name, v);
    }
    if (!in.Child())
        in.Fail(QStringLiteral("<Rows> missing"));
    in.Expect("Rows");
    auto store = std::make_shared<TRowStore>(defs);
    // An absent attribute counts as switched on.
    bool logChanges = in.x.attributes().value(QLatin1String("logChanges")) != QLatin1String("0");
    StateTracker tracker{*store, InvalidRowId, {}};
    std::vector<std::pair<int64_t, uint32_t>> logEntries; // (log position, record ordinal)
    while (in.Child()) {
        in.Expect("Row");
        // Tested before the next row is created. Originals are not in tracker.records and so do
        // not count towards maxRows here.
        if (tracker.records.size() >= maxRows)
            TooManyRows(maxRows);
        // State and log position are read now because ReadXmlValues moves the reader away from the
        // Row start tag.
        QString state = in.x.attributes().value(QLatin1String("state")).toString();
        int logPos = in.IntAttr("log", -1);
        uint8_t bits;
        if (state.isEmpty() || state == QLatin1String("unmodified"))
            bits = uint8_t(TUpdateStatus::usUnmodified);
        else if (state == QLatin1String("modified"))
            bits = uint8_t(TUpdateStatus::usModified);
        else if (state == QLatin1String("inserted"))
            bits = uint8_t(TUpdateStatus::usInserted);
        else if (state == QLatin1String("deleted"))
            bits = uint8_t(TUpdateStatus::usDeleted);
        else
            in.Fail(QStringLiteral("unknown row state"));
        TRowId row = store->NewRow();
        bool sawOriginal = false;
        TRowId orig = InvalidRowId;
        ReadXmlValues(in, *store, row, sawOriginal, orig, version);
        // Taken before Record adds the row, so it is the row's index in tracker.records.
        uint32_t ordinal = uint32_t(tracker.records.size());
        // The original's values were read before the row's own, but the tracker needs the changed
        // row first and its original directly after.
        tracker.Record(row, uint8_t(bits | (sawOriginal ? HasOriginal : 0)));
        if (sawOriginal)
            tracker.Record(orig, OriginalRecord);
        if (bits != uint8_t(TUpdateStatus::usUnmodified)) {
            if (logPos < 0)
                in.Fail(QStringLiteral("changed row without log position"));
            logEntries.emplace_back(logPos, ordinal);
        }
    }
    // Closing tags of the packet, then nothing but the end of the document.
    while (!in.x.atEnd()) {
        auto t = in.Next();
        if (t == QXmlStreamReader::StartElement)
            in.Fail(QStringLiteral("unexpected element"));
    }
    if (in.x.hasError())
        in.Fail(in.x.errorString());
    // Sorted by log position, entry i must have position i, which rules out gaps and repeats. The
    // pairs (2, 0), (0, 5), (1, 3) give the ordinals 5, 3, 0, while positions 0 and 2 alone fail
    // at the second entry.
    std::sort(logEntries.begin(), logEntries.end());
    std::vector<uint32_t> ordinals;
    for (size_t i = 0; i < logEntries.size(); ++i) {
        if (logEntries[i].first != int64_t(i))
            in.Fail(QStringLiteral("bad change log positions"));
        ordinals.push_back(logEntries[i].second);
    }
    tracker.Finish(ordinals);
    store->SetLogChanges(logChanges);
    packet.Store = std::move(store);
    return packet;
}

} // namespace

TPacket ReadXml(const QByteArray& data, uint64_t maxRows) {
    return MemoryFailuresAreErrors([&] { return ReadXmlPacket(data, maxRows); });
}

// Input that starts with Magic is binary; otherwise a byte order mark and whitespace are skipped
// and a "<" means XML. Empty or blank input ends in the unknown format error.
TPacket Read(const QByteArray& data, uint64_t maxRows) {
    if (data.size() >= qsizetype(sizeof Magic) && std::memcmp(data.constData(), Magic, sizeof Magic) == 0)
        return ReadBinary(data, maxRows);
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // The skipped bytes are cut off because an XML declaration must stand at the very start of the
    // document. With nothing skipped, the data is passed on without a copy of its bytes.
    if (i < data.size() && data[i] == '<')
        return MemoryFailuresAreErrors([&] { return ReadXmlPacket(i ? data.mid(i) : data, maxRows); });
    Damaged(QStringLiteral("unknown format"));
}

} // namespace DataPacket
