/*
 * Sorts grid rows by several columns and computes summaries over a range of rows. The
 * TGridSortKeys constructor reads each sort column into a level: typed storage gives a 64-bit key
 * and a rank per row, other columns give numbers or strings. SortRange orders the rows by one
 * level and recurses into the runs that Equal finds tied, building full keys only where the 64
 * bits leave a doubt. Those full keys are read from the store during the sort, so the store must
 * live and stay unchanged until then. TGridCollation gives the text order, for sorting as well as
 * for minimum and maximum.
 */
#include "Platform/Grid/GridSortKeys.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/RowStore.h"
#include "Platform/Grid/GridDataController.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

// ---------------------------------------------------------------- collation

struct TGridCollation::TImpl {
    // Null when neither the locale nor root could be opened; the methods then take a path of their
    // own without ICU.
    UCollator* Collator = nullptr; // Owned.
};

TGridCollation::TGridCollation() : FImpl(std::make_unique<TImpl>()) {
    // The user's locale; the C locale is ICU's root order. Secondary strength: accents count,
    // case does not.
    QString name = QLocale().name();
    const QByteArray locale = name == u"C" ? QByteArray("root") : name.toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    FImpl->Collator = ucol_open(locale.constData(), &status);
    if (U_FAILURE(status) || !FImpl->Collator) {
        // ICU functions do nothing when they are handed a failed status, so it is cleared before
        // root is tried.
        status = U_ZERO_ERROR;
        FImpl->Collator = ucol_open("root", &status);
    }
    if (FImpl->Collator)
        ucol_setStrength(FImpl->Collator, UCOL_SECONDARY);
}

TGridCollation::~TGridCollation() {
    if (FImpl->Collator)
        ucol_close(FImpl->Collator);
}

// Gives bytes whose plain byte order is the order of the texts, so keys can be compared as
// std::string. Without a collator, case-folded UTF-8 takes their place.
std::string TGridCollation::Key(QStringView text) const {
    std::string key;
    if (!FImpl->Collator) {
        const QByteArray folded = text.toString().toCaseFolded().toUtf8();
        return std::string(folded.constData(), size_t(folded.size()));
    }
    // A first guess of two bytes per UTF-16 unit plus 8, and at least 32: 10 units get 32 bytes,
    // 100 get 208. ucol_getSortKey returns the size it needs even when the buffer is too small, so
    // one retry is enough.
    key.resize(size_t(std::max<qsizetype>(32, text.size() * 2 + 8)));
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    int32_t need = ucol_getSortKey(FImpl->Collator, chars, int32_t(text.size()),
                                   reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (need > int32_t(key.size())) {
        key.resize(size_t(need));
        need = ucol_getSortKey(FImpl->Collator, chars, int32_t(text.size()),
                               reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // Cuts off the unused rest of the buffer, which would otherwise take part in comparisons.
    key.resize(size_t(std::max(need, 0)));
    return key;
}

std::string TGridCollation::KeyOfUtf8(std::string_view text) const {
    return Key(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// Puts the first 8 bytes of a sort key into high and, if asked, the next 8 into low, without
// building the whole key. True means the key ended within the bytes asked for; false means that
// equal prefixes do not yet prove equal texts.
bool TGridCollation::PrefixOfUtf8(std::string_view text, uint64_t& high, uint64_t* low) const {
    uint8_t bytes[16] = {};
    const int32_t want = low ? 16 : 8;
    // Starting from want makes a missing collator return false with zero bytes: all texts tie, and
    // the full keys decide.
    int32_t got = want;
    if (FImpl->Collator) {
        UCharIterator it;
        uiter_setUTF8(&it, text.data(), int32_t(text.size()));
        uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        got = ucol_nextSortKeyPart(FImpl->Collator, &it, state, bytes, want, &status);
        if (U_FAILURE(status))
            got = want; // left to the full key
    }
    high = 0;
    // The first byte ends up highest, so comparing two integers gives the same result as comparing
    // their bytes from the left. Bytes past the end of a short key stay zero.
    for (int i = 0; i < 8; ++i)
        high = (high << 8) | bytes[i];
    if (low) {
        *low = 0;
        for (int i = 8; i < 16; ++i)
            *low = (*low << 8) | bytes[i];
    }
    return got < want;
}

// Compares two texts directly, without building keys. Minimum and maximum use it, as they compare
// each value only once.
int TGridCollation::Compare(QStringView a, QStringView b) const {
    if (!FImpl->Collator)
        return a.compare(b, Qt::CaseInsensitive);
    UCollationResult r =
        ucol_strcoll(FImpl->Collator, reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                     reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// ---------------------------------------------------------------- values

namespace {

// The order of these constants is the order of mixed values in a column: NULL, numbers, NaN,
// texts, bytes. Fast levels use only 0 for NULL and 1 for a value.
enum : uint8_t { rkNull, rkNumber, rkNaN, rkText, rkBytes };
// Added to a fast rank when the 64-bit key may not hold the whole value. It has to be masked off
// before ranks are compared.
constexpr uint8_t InexactBit = 0x80;

// Tells whether a value sorts as a number, and which. Dates become Julian days, times milliseconds
// since midnight (01:00 is 3600000) and date-times milliseconds since the epoch, so different
// types do not share one scale.
bool ToNumber(const QVariant& v, bool decimalText, long double& out) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out = (long double)v.toLongLong();
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out = (long double)v.toULongLong();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out = (long double)v.toDouble();
        return true;
    case QMetaType::QDate:
        out = (long double)v.toDate().toJulianDay();
        return true;
    case QMetaType::QTime:
        out = (long double)v.toTime().msecsSinceStartOfDay();
        return true;
    case QMetaType::QDateTime:
        out = (long double)v.toDateTime().toMSecsSinceEpoch();
        return true;
    case QMetaType::QString:
        // Applies to decimal fields only, so that 10 sorts after 9; as texts, 10 would come first.
        // A text that does not start with a number returns false, and the callers rank it as text.
        if (decimalText) {
            // Decimal text keeps its digits; long double holds more of them than double.
            const QByteArray latin = v.toString().toLatin1();
            char* end = nullptr;
            out = std::strtold(latin.constData(), &end);
            return end && end != latin.constData();
        }
        return false;
    default:
        return false;
    }
}

// NaN would come out equal to everything, so callers separate it by rank beforehand.
int CompareNumbers(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Maps doubles to integers of the same order. Positive numbers get the top bit set; negative ones
// have all bits flipped, since a larger magnitude is a smaller value. So -2 gives
// 3FFFFFFFFFFFFFFF, -1 gives 400FFFFFFFFFFFFF and 1 gives BFF0000000000000. NaN takes the highest
// key, above plus infinity.
uint64_t FloatKey(double d) {
    if (std::isnan(d))
        return ~uint64_t(0);
    if (d == 0)
        d = 0; // -0 and 0 are equal
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
}

// Flipping the sign bit puts negative values below the rest: -1 becomes 7FFFFFFFFFFFFFFF and 0
// becomes 8000000000000000.
uint64_t SignedKey(int64_t v) {
    return uint64_t(v) ^ (uint64_t(1) << 63);
}

// Subtracts the zone offset, so values with different zones compare as instants: a Zone of 3600
// takes off 3600000000 microseconds. Infinite values and those without a zone go in as they are.
// The subtraction needs 128 bits near the ends of the range, and the clamp brings it back into 64.
uint64_t InstantKey(const TExactDateTime& e) {
    __int128 instant =
        e.IsInfinite() || !e.HasZone() ? __int128(e.Micros) : __int128(e.Micros) - __int128(e.Zone) * 1000000;
    instant = std::clamp<__int128>(instant, INT64_MIN, INT64_MAX);
    return SignedKey(int64_t(instant));
}

// Short values are filled up with zero bytes, so the single byte 61 and the pair 61 00 give the
// same key. For that reason the constructor marks each of these keys inexact.
uint64_t BytesPrefix(std::string_view b) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < b.size() ? uint8_t(b[i]) : 0u);
    return key;
}

} // namespace

QVariant TGridSortKeys::CellValue(const TDataSetModel& model, int row, int column) {
    TDataSet* ds = model.DataSet();
    TField* field = model.FieldAt(column);
    if (!ds || !field)
        return QVariant();
    const TRowId id = model.RowIdAt(row);
    // Stored rows are read straight from the field; the edited or inserted record through the
    // model, which shows its buffer.
    if (id != InvalidRowId && !(ds->State() == TDataSetState::dsEdit && id == ds->CurrentRowId()))
        return field->ValueAt(id);
    return model.data(model.index(row, column), Qt::EditRole);
}

// ---------------------------------------------------------------- keys

TGridSortKeys::TGridSortKeys(const TDataSetModel& model, const std::vector<TGridSortKey>& keys) {
    const int n = model.rowCount();
    // Keys, ranks and full-key references are all indexed by the model row, as FIds is. Rows given
    // to Sort must therefore lie below the row count found here.
    FIds.resize(size_t(n));
    for (int r = 0; r < n; ++r)
        FIds[size_t(r)] = model.RowIdAt(r);
    for (const TGridSortKey& k : keys) {
        TField* field = model.FieldAt(k.Column);
        // A key without a field makes no level, so level numbers count only the keys that were
        // kept.
        if (!field)
            continue;
        TLevel level;
        level.Column = k.Column;
        level.Descending = k.Descending;
        const TColumnStore* store = field->StoredColumn();
        const bool decimalText = IsDecimalFieldType(field->DataType());
        // Variants and decimal numbers stored as text have no 64-bit key and take the slower way
        // through QVariant.
        level.Fast = store && store->Kind() != TStorageKind::skVariant &&
                     !(store->Kind() == TStorageKind::skText && decimalText);
        if (level.Fast) {
            level.Store = store;
            level.Text = store->Kind() == TStorageKind::skText;
            // Neither array is initialised, so the code below has to write both for each row, NULL
            // rows included.
            level.Key.reset(new uint64_t[size_t(n)]);
            level.Rank.reset(new uint8_t[size_t(n)]);
            for (int r = 0; r < n && !level.Text; ++r) {
                const TRowId id = FIds[size_t(r)];
                if (id == InvalidRowId || store->IsNull(id)) {
                    // The 0 is only a filler. False also has key 0, and the rank tells the two
                    // apart.
                    level.Key[size_t(r)] = 0;
                    level.Rank[size_t(r)] = rkNull;
                    continue;
                }
                uint64_t key = 0;
                uint8_t rank = 1;
                switch (store->Kind()) {
                case TStorageKind::skBoolean:
                    key = store->Bool(id) ? 1 : 0;
                    break;
                case TStorageKind::skInt32:
                    key = SignedKey(store->Int32(id));
                    break;
                case TStorageKind::skInt64:
                    key = SignedKey(store->Int64(id));
                    break;
                case TStorageKind::skFloat:
                    key = FloatKey(store->Float(id));
                    break;
                case TStorageKind::skDateTime:
                    key = InstantKey(store->Exact(id));
                    break;
                case TStorageKind::skText: // below, spread over threads
                case TStorageKind::skVariant:
                    break;
                case TStorageKind::skBytes:
                    key = BytesPrefix(store->Bytes(id));
                    rank |= InexactBit;
                    break;
                }
                level.Key[size_t(r)] = key;
                level.Rank[size_t(r)] = rank;
            }
            if (level.Text) {
                // Collation keys are the costly part of a text sort: the rows are split over a few
                // threads, each with a collator of its own; the store is only read.
                const int threads =
                    n < 65536 ? 1 : int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
                // From 65536 rows on, the count is half the hardware threads, held between 1 and
                // 4: 8 give 4, and a reported 0 gives 1.
                if (threads == 1) {
                    ExtractTexts(level, 0, n, FCollation);
                } else {
                    std::vector<std::thread> workers;
                    // Rounded up so that the slices cover every row: 100001 rows on 4 threads give
                    // 25001 each, and the last slice starts at 75003 and is cut at 100001.
                    const int step = (n + threads - 1) / threads;
                    for (int t = 1; t < threads; ++t)
                        workers.emplace_back([this, &level, t, step, n] {
                            TGridCollation collation;
                            ExtractTexts(level, t * step, std::min(n, (t + 1) * step), collation);
                        });
                    // This thread does the first slice itself with FCollation, which the workers
                    // do not touch. Slices never overlap, so no row is written twice, and the
                    // joins come before level is moved into FLevels.
                    ExtractTexts(level, 0, std::min(n, step), FCollation);
                    for (std::thread& w : workers)
                        w.join();
                }
            }
        } else {
            level.Rank.reset(new uint8_t[size_t(n)]);
            // All rows start as NULL, so the loop writes only those that have a value.
            std::fill_n(level.Rank.get(), n, uint8_t(rkNull));
            level.Slot.assign(size_t(n), -1);
            for (int r = 0; r < n; ++r) {
                const QVariant v =
                    FIds[size_t(r)] == InvalidRowId ? QVariant() : field->ValueAt(FIds[size_t(r)]);
                if (!v.isValid())
                    continue;
                long double number = 0;
                if (ToNumber(v, decimalText, number)) {
                    if (std::isnan(number)) {
                        level.Rank[size_t(r)] = rkNaN;
                        continue;
                    }
                    // Created at the first number, for all rows at once, so a column of pure text
                    // does without it.
                    if (level.Number.empty())
                        level.Number.assign(size_t(n), 0);
                    level.Number[size_t(r)] = number;
                    level.Rank[size_t(r)] = rkNumber;
                } else if (v.typeId() == QMetaType::QByteArray) {
                    const QByteArray b = v.toByteArray();
                    level.Rank[size_t(r)] = rkBytes;
                    // Taken before the blob is added, when the size is still the index the blob
                    // will get.
                    level.Slot[size_t(r)] = int32_t(level.Blobs.size());
                    level.Blobs.emplace_back(b.constData(), size_t(b.size()));
                } else {
                    level.Rank[size_t(r)] = rkText;
                    level.Slot[size_t(r)] = int32_t(level.Blobs.size());
                    level.Blobs.push_back(FCollation.Key(v.toString()));
                }
            }
        }
        FLevels.push_back(std::move(level));
    }
}

TGridSortKeys::~TGridSortKeys() = default;

// Writes only the rows from first up to but not including last, which is what lets several threads
// work on one level.
void TGridSortKeys::ExtractTexts(TLevel& level, int first, int last, const TGridCollation& collation) {
    for (int r = first; r < last; ++r) {
        const TRowId id = FIds[size_t(r)];
        if (id == InvalidRowId || level.Store->IsNull(id)) {
            level.Key[size_t(r)] = 0;
            level.Rank[size_t(r)] = rkNull;
            continue;
        }
        const bool complete = collation.PrefixOfUtf8(level.Store->Bytes(id), level.Key[size_t(r)]);
        level.Rank[size_t(r)] = complete ? 1 : uint8_t(1 | InexactBit);
    }
}

// Builds the full comparison key of a row at its first use and keeps it. FullRef holds the place
// in Full plus one, so 0 means not built yet: the first key built is Full[0] with reference 1.
// This changes the level, so makePart, which runs on several threads, must not call it.
const std::string& TGridSortKeys::FullKey(TLevel& level, int32_t row) {
    if (level.FullRef.empty())
        level.FullRef.assign(FIds.size(), 0);
    uint32_t& ref = level.FullRef[size_t(row)];
    if (ref == 0) {
        const std::string_view bytes = level.Store->Bytes(FIds[size_t(row)]);
        level.Full.push_back(level.Text ? FCollation.KeyOfUtf8(bytes) : std::string(bytes));
        ref = uint32_t(level.Full.size());
    }
    return level.Full[ref - 1];
}

// Serves the levels without fast keys. Ranks decide first; two NULLs or two NaNs reach the default
// and are equal. Texts were already turned into collation keys, so byte order suits them and raw
// bytes alike.
int TGridSortKeys::CompareValues(const TLevel& level, int32_t a, int32_t b) {
    const uint8_t ra = level.Rank[size_t(a)], rb = level.Rank[size_t(b)];
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case rkNumber:
        return CompareNumbers(level.Number[size_t(a)], level.Number[size_t(b)]);
    case rkText:
    case rkBytes: {
        const std::string& x = level.Blobs[size_t(level.Slot[size_t(a)])];
        const std::string& y = level.Blobs[size_t(level.Slot[size_t(b)])];
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
        return 0;
    }
}

// Has to agree with the order SortRange makes, because it cuts the sorted rows into the runs that
// go to the next level.
bool TGridSortKeys::Equal(int levelIndex, int32_t a, int32_t b) {
    TLevel& level = FLevels[size_t(levelIndex)];
    if (!level.Fast)
        return CompareValues(level, a, b) == 0;
    const uint8_t ra = level.Rank[size_t(a)], rb = level.Rank[size_t(b)];
    if ((ra & ~InexactBit) != (rb & ~InexactBit))
        return false;
    if ((ra & ~InexactBit) == rkNull)
        return true;
    if (level.Key[size_t(a)] != level.Key[size_t(b)])
        return false;
    // With equal keys, two exact ones are equal, and an exact and an inexact one differ, as one
    // value ends where the other goes on. Only two inexact ones need the full keys.
    if (!(ra & InexactBit) || !(rb & InexactBit))
        return (ra & InexactBit) == (rb & InexactBit);
    return FullKey(level, a) == FullKey(level, b);
}

void TGridSortKeys::Sort(std::vector<int32_t>& rows) {
    SortRange(0, rows.begin(), rows.end());
}

// Sorts by one level, then each run of rows equal at that level by the next one. Every step keeps
// the incoming order of equal rows, so the whole sort is stable.
void TGridSortKeys::SortRange(int levelIndex, std::vector<int32_t>::iterator first,
                              std::vector<int32_t>::iterator last) {
    const ptrdiff_t n = last - first;
    // Ends the recursion: fewer than two rows have nothing to order, and past the last level the
    // incoming order stands.
    if (n < 2 || levelIndex >= int(FLevels.size()))
        return;
    TLevel& level = FLevels[size_t(levelIndex)];
    const bool desc = level.Descending;
    if (level.Fast) {
        struct TItem {
            uint64_t Key;
            uint32_t Pos; // bit 31: NULL (descending) or a value (ascending), so it sorts first
            int32_t Row;
        };
        constexpr uint32_t RankBit = uint32_t(1) << 31;
        // Rows with bit 31 clear go first: ascending, that is the NULLs, and descending, the
        // values. The position decides last, so no two items are equal and std::sort, which is not
        // stable by itself, gives a stable result.
        auto less = [](const TItem& a, const TItem& b) {
            if ((a.Pos ^ b.Pos) & RankBit)
                return (a.Pos & RankBit) < (b.Pos & RankBit);
            if (a.Key != b.Key)
                return a.Key < b.Key;
            return (a.Pos & ~RankBit) < (b.Pos & ~RankBit);
        };
        // Large ranges are cut into a few parts, each made and sorted by a thread of its own, and
        // merged here; a part reads only the keys.
        const int parts = n < 65536 ? 1 : int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        std::vector<std::vector<TItem>> sortedParts(static_cast<size_t>(parts));
        auto makePart = [&](int p) {
            // Multiplying before dividing makes each part start where the one before it ends:
            // 65537 rows in 4 parts are cut at 16384, 32768 and 49152.
            const ptrdiff_t from = n * p / parts, to = n * (p + 1) / parts;
            std::vector<TItem>& items = sortedParts[size_t(p)];
            items.resize(size_t(to - from));
            for (ptrdiff_t i = from; i < to; ++i) {
                const int32_t r = first[i];
                const bool isNull = (level.Rank[size_t(r)] & ~InexactBit) == rkNull;
                // Descending order inverts the key and not the comparison, so ties still follow
                // the incoming position. That position counts from the start of the whole range,
                // which keeps the merge stable across parts.
                items[size_t(i - from)] = TItem{desc ? ~level.Key[size_t(r)] : level.Key[size_t(r)],
                                                uint32_t(i) | (isNull == desc ? RankBit : 0u), r};
            }
            std::sort(items.begin(), items.end(), less);
        };
        {
            std::vector<std::thread> workers;
            for (int p = 1; p < parts; ++p)
                workers.emplace_back(makePart, p);
            makePart(0);
            // Every part must be finished before the merge, which overwrites the rows that
            // makePart reads.
            for (std::thread& w : workers)
                w.join();
        }
        // The merge writes the rows back and notes the runs of equal keys that may still differ.
        std::vector<std::pair<ptrdiff_t, ptrdiff_t>> ties;
        std::vector<size_t> heads(static_cast<size_t>(parts), 0);
        TItem previous{};
        ptrdiff_t runStart = 0;
        // Notes a run only if it has two rows or more and an inexact key. Runs of NULLs or of
        // numbers are settled already.
        auto closeRun = [&](ptrdiff_t end) {
            if (end - runStart > 1 && (level.Rank[size_t(first[runStart])] & InexactBit))
                ties.emplace_back(runStart, end);
        };
        for (ptrdiff_t out = 0; out < n; ++out) {
            // A scan over at most four heads finds the next item. The parts hold n items together,
            // so one is left in every round and best is set.
            int best = -1;
            for (int p = 0; p < parts; ++p)
                if (heads[size_t(p)] < sortedParts[size_t(p)].size() &&
                    (best < 0 || less(sortedParts[size_t(p)][heads[size_t(p)]],
                                      sortedParts[size_t(best)][heads[size_t(best)]])))
                    best = p;
            const TItem item = sortedParts[size_t(best)][heads[size_t(best)]++];
            // A change of bit 31 ends a run as well, since a NULL and a value can share a key. The
            // run is closed before runStart moves on, while closeRun can still read its first row.
            if (out > 0 && (item.Key != previous.Key || ((item.Pos ^ previous.Pos) & RankBit))) {
                closeRun(out);
                runStart = out;
            }
            first[out] = item.Row;
            previous = item;
        }
        closeRun(n);
        sortedParts.clear();
        // Where the keys were incomplete the full keys decide, for those rows only.
        auto byFullKey = [this, &level, desc](std::vector<int32_t>::iterator from,
                                              std::vector<int32_t>::iterator to) {
            if (to - from < 2)
                return;
            // All keys are built before the sort starts, so the comparison only reads Full and
            // need not test a reference for 0.
            for (auto it = from; it != to; ++it)
                FullKey(level, *it);
            std::stable_sort(from, to, [&level, desc](int32_t a, int32_t b) {
                const std::string& x = level.Full[level.FullRef[size_t(a)] - 1];
                const std::string& y = level.Full[level.FullRef[size_t(b)] - 1];
                return desc ? y < x : x < y;
            });
        };
        for (const auto& [i, j] : ties) {
            if (!level.Text) {
                byFullKey(first + i, first + j);
                continue;
            }
            // Texts: the next 8 bytes of the collation key first, then the full keys of the rows
            // that still tie.
            std::vector<std::pair<uint64_t, int32_t>> next;
            next.reserve(size_t(j - i));
            for (ptrdiff_t k = i; k < j; ++k) {
                uint64_t high = 0, low = 0;
                // The high half is known to tie in this run and is dropped; only low brings
                // something new.
                FCollation.PrefixOfUtf8(level.Store->Bytes(FIds[size_t(first[k])]), high, &low);
                next.emplace_back(desc ? ~low : low, first[k]);
            }
            // Compares the prefix alone. Comparing whole pairs would put ties in order of row
            // number and lose the incoming order.
            std::stable_sort(next.begin(), next.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t k = 0; k < next.size(); ++k)
                first[i + ptrdiff_t(k)] = next[k].second;
            // A group of one row returns from byFullKey at once, so a text settled by its second
            // prefix costs no full key.
            for (size_t k = 0; k < next.size();) {
                size_t m = k + 1;
                while (m < next.size() && next[m].first == next[k].first)
                    ++m;
                byFullKey(first + i + ptrdiff_t(k), first + i + ptrdiff_t(m));
                k = m;
            }
        }
    } else {
        // Descending tests for c > 0 instead of negating the ascending answer, so equal rows still
        // count as not less and keep their order.
        std::stable_sort(first, last, [&level, desc](int32_t a, int32_t b) {
            const int c = CompareValues(level, a, b);
            // NULL first ascending and last descending, as the reversed order gives.
            return desc ? c > 0 : c < 0;
        });
    }
    if (levelIndex + 1 >= int(FLevels.size()))
        return;
    // Equal rows are neighbours after the sort, so comparing with the first row of a run is enough
    // to find its end.
    for (ptrdiff_t i = 0; i < n;) {
        ptrdiff_t j = i + 1;
        while (j < n && Equal(levelIndex, first[i], first[j]))
            ++j;
        if (j - i > 1)
            SortRange(levelIndex + 1, first + i, first + j);
        i = j;
    }
}

// ---------------------------------------------------------------- summaries

namespace {

// The order of the sort for two non-NULL values of one column (min and max).
int CompareSummaryValues(const QVariant& a, const QVariant& b, bool decimalText,
                         const TGridCollation& collation) {
    long double x = 0, y = 0;
    // The ranks are those of the sort, so in a column that mixes numbers and texts each number is
    // smaller than each text. For a value that is not a number, x or y stays 0 and is not used.
    const bool na = ToNumber(a, decimalText, x), nb = ToNumber(b, decimalText, y);
    auto rank = [](bool number, long double v, const QVariant& q) {
        if (number)
            return std::isnan(v) ? rkNaN : rkNumber;
        return q.typeId() == QMetaType::QByteArray ? rkBytes : rkText;
    };
    const uint8_t ra = rank(na, x, a), rb = rank(nb, y, b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case rkNumber:
        return CompareNumbers(x, y);
    case rkText:
        return collation.Compare(a.toString(), b.toString());
    case rkBytes:
        return a.toByteArray() < b.toByteArray() ? -1 : (b.toByteArray() < a.toByteArray() ? 1 : 0);
    default:
        return 0;
    }
}

} // namespace

// Rows are model row numbers, from first up to but not including last. NULLs are skipped, so a
// count counts values and not rows. Without any value a count gives 0, and the other kinds give an
// invalid QVariant.
QVariant GridSummaryOf(const TDataSetModel& model, std::vector<int32_t>::const_iterator first,
                       std::vector<int32_t>::const_iterator last, int column, TGridSummaryKind kind) {
    TField* field = model.FieldAt(column);
    if (!field || kind == TGridSummaryKind::skNone)
        return QVariant();
    const bool decimalText = IsDecimalFieldType(field->DataType());
    const bool dateTime = IsDateTimeFieldType(field->DataType());
    // Made only when a minimum or maximum has a second value to compare, so sums and counts never
    // open a collator.
    std::unique_ptr<TGridCollation> collation;
    qint64 count = 0;
    qint64 numbers = 0;
    long double sum = 0;
    bool integral = true;
    QVariant best;
    for (auto it = first; it != last; ++it) {
        const QVariant v = TGridSortKeys::CellValue(model, *it, column);
        if (!v.isValid())
            continue;
        ++count;
        switch (kind) {
        case TGridSummaryKind::skSum:
        case TGridSummaryKind::skAverage: {
            long double x = 0;
            // Date and time fields, booleans and texts that are not numbers stay out of the sum
            // and also out of numbers, the divisor of the average.
            if (dateTime || v.typeId() == QMetaType::Bool || !ToNumber(v, decimalText, x))
                break;
            ++numbers;
            sum += x;
            const int t = v.typeId();
            // A single value of another type, such as a double or a decimal text, makes the whole
            // sum a double.
            if (!(t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
                  t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::SChar ||
                  t == QMetaType::UChar))
                integral = false;
            break;
        }
        case TGridSummaryKind::skMin:
        case TGridSummaryKind::skMax: {
            if (!best.isValid()) {
                best = v;
                break;
            }
            if (!collation)
                collation = std::make_unique<TGridCollation>();
            const int c = CompareSummaryValues(v, best, decimalText, *collation);
            // Strict comparisons keep the first of several equal values: of abc and ABC, which are
            // equal here, the one met first is returned.
            if ((kind == TGridSummaryKind::skMin && c < 0) || (kind == TGridSummaryKind::skMax && c > 0))
                best = v;
            break;
        }
        default:
            break;
        }
    }
    switch (kind) {
    case TGridSummaryKind::skCount:
        return count;
    case TGridSummaryKind::skSum:
        if (numbers == 0)
            return QVariant();
        // 9.2e18 lies just below the 64-bit limit of about 9.22e18, so the cast cannot overflow.
        // Larger integer sums are returned as a rounded double.
        if (integral && std::fabs(sum) < 9.2e18L)
            return qlonglong(sum);
        return double(sum);
    case TGridSummaryKind::skAverage:
        return numbers == 0 ? QVariant() : QVariant(double(sum / (long double)numbers));
    case TGridSummaryKind::skMin:
    case TGridSummaryKind::skMax:
        return best;
    default:
        return QVariant();
    }
}
