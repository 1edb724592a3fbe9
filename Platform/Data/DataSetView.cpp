// The view of a dataset over its store: filter, orders and the index vector they make, how the
// view follows changes made through other cursors, and searches in it (Locate, Lookup).
#include "Platform/Data/DataSet.h"

#include "Platform/Data/DataConvert.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/FilterExpression.h"
#include "Platform/Data/Utf8Text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Names separated by ";" or ",", each trimmed, empty ones left out. Split by hand: a regular
// expression made for each call was compiled each time, and orders are set often (for every
// table shown in a field list, several times).
QStringList SplitFieldList(const QString& names) {
    QStringList out;
    // The loop runs one step past the end so that the last name is closed like the others: "A; B,"
    // gives "A" and "B", and the empty piece after the comma is dropped.
    qsizetype from = 0;
    for (qsizetype i = 0; i <= names.size(); ++i) {
        if (i < names.size() && names[i] != u';' && names[i] != u',')
            continue;
        const QStringView part = QStringView(names).mid(from, i - from).trimmed();
        if (!part.isEmpty())
            out << part.toString();
        from = i + 1;
    }
    return out;
}

// These two types are kept as text but must be ordered as numbers. Compared byte by byte, "10"
// would come before "9".
bool IsDecimalText(TFieldType t) {
    return t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
}

// A total order for doubles: NaN above every number (and equal to itself), so sorting never sees
// an inconsistent comparison.
int CmpDouble(double a, double b) {
    // With plain < a NaN would seem equal to every number while those numbers differ among
    // themselves, which breaks the strict ordering std::sort requires.
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------- view: filter and order

void TDataSet::CompileFilter() {
    // The expression is built against the current fields and store, so the store must be attached.
    // Blank text leaves no expression, which PassesFilter takes as accepting every row. The old
    // expression is dropped first, so when the constructor raises none is left; callers that must
    // keep the old one have to allow for that.
    FFilterExpr.reset();
    if (!FFilterText.trimmed().isEmpty())
        FFilterExpr = std::make_unique<TFilterExpression>(FFilterText, FFields, *FStore,
                                                          (FFilterOptions & foCaseInsensitive) != 0);
}

// Decides membership in the view: the row must be live, then satisfy the filter text, then
// OnFilterRecord. With Filtered off only the first test counts. The handler runs last, so it is
// called only for rows the text has accepted.
bool TDataSet::PassesFilter(TRowId row) {
    if (!FStore->IsLive(row))
        return false;
    if (!FFiltered)
        return true;
    if (FFilterExpr && !FFilterExpr->Matches(row))
        return false;
    if (OnFilterRecord) {
        bool accept = true;
        // The focus makes field reads in the handler return this row's values rather than the
        // cursor's. Its destructor restores the previous row even when the handler throws.
        TRowFocus focus(*this, row);
        OnFilterRecord(*this, accept);
        return accept;
    }
    return true;
}

void TDataSet::SetFilter(const QString& text) {
    if (text == FFilterText)
        return;
    // While closed or unfiltered the text is only stored, unchecked; a malformed one raises later,
    // when the filter is compiled.
    if (Active() && FFiltered) {
        // The pending edit is posted first, so the view is rebuilt from stored values and
        // CurrentRowId below names the record as it stands after the post. If the new text then
        // fails to compile, that post stays.
        CheckBrowseMode();
        std::unique_ptr<TFilterExpression> expr;
        const bool caseInsensitive = (FFilterOptions & foCaseInsensitive) != 0;
        if (!text.trimmed().isEmpty()) // raises before any change
            expr = std::make_unique<TFilterExpression>(text, FFields, *FStore, caseInsensitive);
        FFilterText = text;
        FFilterExpr = std::move(expr);
        RebuildView(CurrentRowId());
        return;
    }
    FFilterText = text;
}

void TDataSet::SetFiltered(bool on) {
    if (on == FFiltered)
        return;
    if (Active()) {
        CheckBrowseMode();
        if (on)
            CompileFilter(); // raises before anything changes
        else
            FFilterExpr.reset();
        FFiltered = on;
        RebuildView(CurrentRowId());
        return;
    }
    FFiltered = on;
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    if (options == FFilterOptions)
        return;
    // CompileFilter reads FFilterOptions, so the new options must be in place before it runs.
    // Because it drops the old expression before building, a failure has to restore the options
    // and compile again; the view itself is still untouched at that point.
    TFilterOptions old = FFilterOptions;
    FFilterOptions = options;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        try {
            CompileFilter();
        } catch (...) {
            FFilterOptions = old;
            CompileFilter();
            throw;
        }
        RebuildView(CurrentRowId());
    }
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    // Only the filter is compiled again. The sort keys stay as last parsed, and RebuildView sorts
    // with them.
    if (FFiltered)
        CompileFilter();
    RebuildView(CurrentRowId());
}

// Turns field names into column numbers with a direction and case rule for each. "A;B DESC" gives
// A ascending and B descending. An ASC suffix overrides allDesc, but a field named in desc ends up
// descending whatever its suffix says. Nothing in the dataset is changed, so callers can parse
// first and commit afterwards.
std::vector<TDataSet::SortKey> TDataSet::ParseKeys(const QString& fields, const QString& desc,
                                                   const QString& caseIns, bool allDesc,
                                                   bool allCaseIns) const {
    QStringList descList = SplitFieldList(desc);
    QStringList ciList = SplitFieldList(caseIns);
    auto listed = [](const QStringList& l, const QString& n) {
        for (const QString& s : l)
            if (s.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    std::vector<SortKey> keys;
    for (QString item : SplitFieldList(fields)) {
        bool d = allDesc;
        static const QRegularExpression suffix(QStringLiteral("\\s+(ASC|DESC)$"),
                                               QRegularExpression::CaseInsensitiveOption);
        auto m = suffix.match(item);
        // A field may itself be named ending in " DESC": the whole text wins when it names one.
        if (m.hasMatch() && !FFields.FindField(item)) {
            // The match starts at the white space before the word, so "Name desc" leaves "Name"
            // and sets descending.
            d = m.captured(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            item = item.left(m.capturedStart()).trimmed();
        }
        TField* f = FFields.FieldByName(item);
        // Sorting reads the store's columns directly, and a calculated field has no column there.
        if (f->Calculated())
            throw EDatabaseError(QStringLiteral("Field '%1' is calculated and cannot be indexed").arg(item));
        if (listed(descList, item))
            d = true;
        keys.push_back(SortKey{f->FieldNo(), d, allCaseIns || listed(ciList, item)});
    }
    return keys;
}

// A selected index name takes precedence over the field names. FKeys is assigned only after
// ParseKeys returns, so a raise leaves the old keys in force. With neither name set the keys are
// empty and the view stays in row id order.
void TDataSet::RebuildKeys() {
    if (!FIndexName.isEmpty()) {
        const TIndexDef* def = FIndexDefs.Find(FIndexName);
        if (!def)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(FIndexName));
        FKeys = ParseKeys(def->Fields, def->DescFields, def->CaseInsFields,
                          (def->Options & ixDescending) != 0, (def->Options & ixCaseInsensitive) != 0);
    } else {
        FKeys = ParseKeys(FIndexFieldNames, QString(), QString(), false, false);
    }
}

void TDataSet::SetIndexFieldNames(const QString& names) {
    // Names given while closed are not checked here. In both paths the index name is cleared, so
    // just one of the two ways to choose an order is in effect.
    if (!Active()) {
        FIndexFieldNames = names;
        FIndexName.clear();
        return;
    }
    CheckBrowseMode();
    std::vector<SortKey> keys = ParseKeys(names, QString(), QString(), false, false); // raises first
    FIndexFieldNames = names;
    FIndexName.clear();
    FKeys = std::move(keys);
    RebuildView(CurrentRowId());
}

void TDataSet::SetIndexName(const QString& name) {
    // RebuildKeys works from the members, so the new name has to be stored before it can be
    // tested. The old pair is kept to put both names and keys back if posting the edit or finding
    // the index raises. An empty name removes the order, since the field names are cleared too.
    QString oldName = FIndexName;
    QString oldFields = FIndexFieldNames;
    FIndexName = name;
    FIndexFieldNames.clear();
    if (!Active())
        return;
    try {
        CheckBrowseMode();
        RebuildKeys();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        RebuildKeys();
        throw;
    }
    RebuildView(CurrentRowId());
}

// Compares two rows key by key and returns at the first difference, negative when a comes first in
// the view. Zero means all compared keys are equal, and it is also the result when there are no
// keys; sorting callers then decide by row id. A caller passes fromKey above 0 only when it knows
// the earlier keys are equal.
int TDataSet::CompareRows(TRowId a, TRowId b, size_t fromKey) const {
    for (size_t i = fromKey; i < FKeys.size(); ++i) {
        const SortKey& k = FKeys[i];
        const TColumnStore& c = FStore->Column(k.Column);
        bool na = c.IsNull(a), nb = c.IsNull(b);
        int r = 0;
        if (na || nb) {
            // NULL counts as the lowest value, and the sign change at the end of the loop then
            // puts it last in a descending key.
            r = na == nb ? 0 : (na ? -1 : 1);
        } else {
            switch (c.Kind()) {
            case TStorageKind::skBoolean:
                r = int(c.Bool(a)) - int(c.Bool(b));
                break;
            case TStorageKind::skInt32:
                r = c.Int32(a) < c.Int32(b) ? -1 : (c.Int32(a) > c.Int32(b) ? 1 : 0);
                break;
            case TStorageKind::skInt64:
                r = c.Int64(a) < c.Int64(b) ? -1 : (c.Int64(a) > c.Int64(b) ? 1 : 0);
                break;
            case TStorageKind::skFloat:
                r = CmpDouble(c.Float(a), c.Float(b));
                break;
            case TStorageKind::skDateTime:
                r = CompareExact(c.Exact(a), c.Exact(b));
                break;
            case TStorageKind::skVariant:
                r = DataConvert::CompareRaw(TFieldType::ftVariant, FStore->CellValue(a, k.Column),
                                            FStore->CellValue(b, k.Column));
                // The variant comparison stands unless it found a difference between two texts
                // under a case-insensitive key. Only then does control go on to the text case,
                // which compares again with case folded.
                if (r == 0 || !k.CaseInsensitive || c.Class(a) != TVariantClass::vcText ||
                    c.Class(b) != TVariantClass::vcText)
                    break;
                [[fallthrough]];
            case TStorageKind::skText:
                if (IsDecimalText(FStore->ColumnType(k.Column))) {
                    // Exactly, to every digit: 38-digit decimals that differ in the last digit differ.
                    r = DataConvert::CompareDecimal(c.Bytes(a), c.Bytes(b));
                    break;
                }
                // Folding needs decoded text, so both values become QStrings here. Case-sensitive
                // text falls through to the byte comparison, since UTF-8 bytes sort in code point
                // order.
                if (k.CaseInsensitive) {
                    auto sa = c.Bytes(a), sb = c.Bytes(b);
                    r = Utf8ToText(sa.data(), qsizetype(sa.size()))
                            .compare(Utf8ToText(sb.data(), qsizetype(sb.size())), Qt::CaseInsensitive);
                    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
                    break;
                }
                [[fallthrough]];
            case TStorageKind::skBytes: {
                auto sa = c.Bytes(a), sb = c.Bytes(b);
                // An empty value may have no data pointer, so memcmp is called only when both have
                // bytes. If the shared part is equal the shorter value comes first: "ab" before
                // "abc".
                int m = sa.size() && sb.size()
                            ? std::memcmp(sa.data(), sb.data(), std::min(sa.size(), sb.size()))
                            : 0;
                r = m != 0 ? (m < 0 ? -1 : 1)
                           : (sa.size() < sb.size() ? -1 : (sa.size() > sb.size() ? 1 : 0));
                break;
            }
            }
        }
        if (r != 0)
            return k.Descending ? -r : r;
    }
    return 0;
}

bool TDataSet::RowLess(TRowId a, TRowId b) const {
    return CompareRows(a, b) < 0;
}

// Binary search for the position after any rows with equal keys: among keys 1, 2, 2, 3 a new 2
// goes to index 3. The view must already be in order and must not contain the row, whose changed
// values could mislead the search.
size_t TDataSet::PlaceOf(TRowId row) const {
    auto it = std::upper_bound(FView.begin(), FView.end(), row,
                               [this](TRowId x, TRowId y) { return CompareRows(x, y) < 0; });
    return size_t(it - FView.begin());
}

// Sorting compares 64-bit keys made from the first two sort fields (order-preserving for numbers,
// the first eight bytes for text), and the full rows only when those keys tie or do not hold their
// whole field; most comparisons then never touch the arena. Callers hand over ranges in ascending
// row ids.
namespace {

// The ordering key of one field of one row: NULLs (rank 0) apart from values (rank 1), then key.
struct TPrefix {
    // A NULL keeps Key 0 and Exact 1, so two NULLs tie as whole fields and the field need not be
    // compared again.
    uint64_t Key = 0;
    uint8_t Rank = 1;
    uint8_t Exact = 1; // the key is the whole field: equal keys are equal fields
};

// A prefix must sort exactly as CompareRows does. Folded text and decimal text do not follow their
// bytes, and variant cells can differ in type from row to row, so these columns are left to the
// full comparison.
bool PrefixUsable(const TColumnStore& c, bool caseInsensitive, bool decimalText) {
    return !(c.Kind() == TStorageKind::skText && (caseInsensitive || decimalText)) &&
           c.Kind() != TStorageKind::skVariant;
}

TPrefix PrefixOf(const TColumnStore& c, TRowId r, bool descending) {
    TPrefix p;
    if (c.IsNull(r)) {
        p.Rank = 0;
    } else {
        switch (c.Kind()) {
        case TStorageKind::skBoolean:
            p.Key = c.Bool(r);
            break;
        case TStorageKind::skInt32:
            // Flipping the sign bit makes unsigned order match signed order: -1 becomes
            // 0x7FFFFFFFFFFFFFFF, 0 becomes 0x8000000000000000, and 1 is one higher.
            p.Key = uint64_t(int64_t(c.Int32(r))) ^ (uint64_t(1) << 63);
            break;
        case TStorageKind::skInt64:
            p.Key = uint64_t(c.Int64(r)) ^ (uint64_t(1) << 63);
            break;
        case TStorageKind::skDateTime: {
            // The instant, clamped into 64 bits (order-preserving; ties go to CompareRows).
            const TExactDateTime& e = c.Exact(r);
            // The zone offset, in seconds, is taken off so that equal instants get equal keys:
            // 12:00 with an offset of 3600 and 11:00 with an offset of 0 agree. The subtraction is
            // done in 128 bits because it could overflow 64 near the ends of the range.
            __int128 instant = e.IsInfinite() || !e.HasZone()
                                   ? __int128(e.Micros)
                                   : __int128(e.Micros) - __int128(e.Zone) * 1000000;
            instant = std::clamp<__int128>(instant, INT64_MIN, INT64_MAX);
            p.Key = uint64_t(int64_t(instant)) ^ (uint64_t(1) << 63);
            // Different values may share an instant or a clamped limit, so equal keys must still
            // go through CompareExact.
            p.Exact = 0;
            break;
        }
        case TStorageKind::skVariant:
            p.Exact = 0;
            break;
        case TStorageKind::skFloat: {
            double d = c.Float(r);
            if (d == 0)
                d = 0; // -0 and 0 are equal
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            // Positive numbers get the top bit set, while negative ones have all bits inverted so
            // that a larger magnitude sorts lower: -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives
            // 0xBFF0000000000000. NaN takes the highest key, above infinity, in agreement with
            // CmpDouble.
            p.Key = std::isnan(d)                  ? ~uint64_t(0)
                    : (bits & (uint64_t(1) << 63)) ? ~bits
                                                   : bits | (uint64_t(1) << 63);
            break;
        }
        case TStorageKind::skText:
        case TStorageKind::skBytes: {
            auto b = c.Bytes(r);
            // The first byte goes into the highest position, so comparing the integers equals
            // comparing the bytes from the left. "ab" becomes 0x6162000000000000. A value of nine
            // bytes or more loses its tail here and is marked as not exact.
            for (size_t i = 0; i < 8; ++i)
                p.Key = (p.Key << 8) | (i < b.size() ? uint8_t(b[i]) : 0u);
            // The zero padding hides only a longer value or trailing zero bytes.
            p.Exact = b.size() <= 8 && (b.empty() || b.back() != '\0');
            break;
        }
        }
    }
    // Inverting key and rank reverses the order, NULLs included, so the sort can use plain < for
    // both directions.
    if (descending) {
        p.Key = ~p.Key;
        p.Rank = uint8_t(1 - p.Rank);
    }
    return p;
}

} // namespace

void TDataSet::SortRange(std::vector<TRowId>::iterator first, std::vector<TRowId>::iterator last) const {
    // Without keys the range keeps its ascending row ids, which is the order an unsorted view
    // shows.
    if (FKeys.empty() || last - first < 2)
        return;
    auto usable = [this](const SortKey& k) {
        return PrefixUsable(FStore->Column(k.Column), k.CaseInsensitive,
                            IsDecimalText(FStore->ColumnType(k.Column)));
    };
    if (!usable(FKeys.front())) {
        // The row id decides between equal rows. As the range arrives in ascending ids, equal rows
        // keep their relative order although std::sort alone does not promise that.
        std::sort(first, last, [this](TRowId a, TRowId b) {
            int c = CompareRows(a, b);
            return c != 0 ? c < 0 : a < b;
        });
        return;
    }
    const SortKey& k1 = FKeys.front();
    const TColumnStore& c1 = FStore->Column(k1.Column);
    // The second field's key serves only where the first one can hold its whole field (dates
    // never do), and is made only then: the items stay small for the sort.
    const bool second = FKeys.size() > 1 && usable(FKeys[1]) && c1.Kind() != TStorageKind::skDateTime;
    // The range comes in ascending row ids (storage order), so the row id as the last tie-break
    // makes this in-place sort stable without a merge buffer.
    auto sortItems = [&](auto make, auto less) {
        using TItem = decltype(make(TRowId()));
        // Each item carries its keys beside the row id, so most comparisons stay within this
        // array.
        std::vector<TItem> items;
        items.reserve(size_t(last - first));
        for (auto it = first; it != last; ++it)
            items.push_back(make(*it));
        std::sort(items.begin(), items.end(), less);
        // The row ids have all been copied into the items, so the range can be overwritten with
        // the sorted result.
        auto out = first;
        for (const TItem& item : items)
            *out++ = item.Row;
    };
    struct TOne {
        uint64_t Key;
        TRowId Row;
        uint8_t Rank, Exact;
    };
    struct TTwo {
        uint64_t Key, Key2;
        TRowId Row;
        uint8_t Rank, Exact, Rank2, Exact2;
    };
    if (!second) {
        sortItems(
            [&](TRowId r) {
                const TPrefix p = PrefixOf(c1, r, k1.Descending);
                return TOne{p.Key, r, p.Rank, p.Exact};
            },
            [this](const TOne& a, const TOne& b) {
                // Rank comes before key, because a NULL and a real value can have the same key: an
                // ascending NULL has key 0, and so does empty text.
                if (a.Rank != b.Rank)
                    return a.Rank < b.Rank;
                if (a.Key != b.Key)
                    return a.Key < b.Key;
                // A first field many rows share (a schema's name, a status) is not compared again.
                int c = CompareRows(a.Row, b.Row, a.Exact && b.Exact ? 1 : 0);
                return c != 0 ? c < 0 : a.Row < b.Row;
            });
        return;
    }
    const TColumnStore& c2 = FStore->Column(FKeys[1].Column);
    const bool descending2 = FKeys[1].Descending;
    sortItems(
        [&](TRowId r) {
            const TPrefix p = PrefixOf(c1, r, k1.Descending), q = PrefixOf(c2, r, descending2);
            return TTwo{p.Key, q.Key, r, p.Rank, p.Exact, q.Rank, q.Exact};
        },
        [this](const TTwo& a, const TTwo& b) {
            if (a.Rank != b.Rank)
                return a.Rank < b.Rank;
            if (a.Key != b.Key)
                return a.Key < b.Key;
            // The second key may be used only when the first fields are known to be equal.
            // "abcdefgh1" and "abcdefgh2" share a prefix but are not exact; going on to the second
            // key would order them by the wrong field, so CompareRows starts again from key 0.
            size_t from = 0;
            if (a.Exact && b.Exact) {
                if (a.Rank2 != b.Rank2)
                    return a.Rank2 < b.Rank2;
                if (a.Key2 != b.Key2)
                    return a.Key2 < b.Key2;
                // Two exact ties settle both fields and comparison goes on from the third; if the
                // second key is not exact, that field is compared in full.
                from = a.Exact2 && b.Exact2 ? 2 : 1;
            }
            int c = CompareRows(a.Row, b.Row, from);
            return c != 0 ? c < 0 : a.Row < b.Row;
        });
}

// Rebuilds the list of visible rows from the store and tries to leave the cursor on keepRow. FKeys
// and the filter expression must be up to date beforehand, as neither is prepared here. Observers
// are told of a data-set change at the end, whether or not the result differs.
void TDataSet::RebuildView(TRowId keepRow) {
    FView.clear();
    FView.reserve(FStore->LiveRowCount());
    TRowId span = FStore->RowSpan();
    bool simple = !FFiltered;
    // Walking the ids upward gives SortRange the ascending range it depends on for stable ties.
    for (TRowId r = 0; r < span; ++r) {
        if (!FStore->IsLive(r))
            continue;
        if (simple || PassesFilter(r))
            FView.push_back(r);
    }
    SortRange(FView.begin(), FView.end());
    // The map from row to index describes the old view and must be dropped before IndexOfRow is
    // asked.
    InvalidatePositions();
    int index = keepRow != InvalidRowId ? IndexOfRow(keepRow) : -1;
    // When the row to keep was not given or is no longer in view, the cursor goes to the first
    // record with Bof set; Eof is set as well only if the view is empty.
    if (index < 0) {
        SetCurrentIndex(FView.empty() ? -1 : 0);
        FBof = true;
        FEof = FView.empty();
    } else {
        SetCurrentIndex(index);
        FBof = FEof = false;
    }
    SendEvent(TDataEvent::deDataSetChange, 0);
}

// ---------------------------------------------------------------- changes seen through other cursors

void TDataSet::StoreRowChanged(TRowId row) {
    // The current row is remembered by id before the view changes, since indexes shift when rows
    // are taken out or put in.
    TRowId current = CurrentRowId();
    int index = IndexOfRow(row);
    bool passes = PassesFilter(row);
    // Under an order the row is taken out even if it still passes, because its new values may
    // belong elsewhere. With keys 10, 20, 30 and the 10 changed to 25, removal leaves 20, 30, and
    // PlaceOf then gives index 1. Without an order a row that still passes keeps its place.
    if (index >= 0 && (!passes || !FKeys.empty())) {
        FView.erase(FView.begin() + index);
        InvalidatePositions();
    }
    if (passes && (index < 0 || !FKeys.empty())) {
        size_t at = !FKeys.empty() ? PlaceOf(row) : (index >= 0 ? size_t(index) : FView.size());
        FView.insert(FView.begin() + qsizetype(std::min(at, FView.size())), row);
        InvalidatePositions();
    }
    int keep = IndexOfRow(current);
    if (keep >= 0) {
        SetCurrentIndex(keep);
    } else if (FView.empty()) {
        SetCurrentIndex(-1);
        FEof = FBof = true;
    } else {
        // The current row has left the view, so the cursor stays at the same index, which now
        // holds the following row, or moves back to the last one.
        SetCurrentIndex(std::clamp(FIndex, 0, int(FView.size()) - 1));
    }
    // The cached calculated values may have been worked out from the row's old contents.
    FCalcValid = false;
    SendEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::StoreRowInserted(TRowId row) {
    // A new row is not in the view yet, so it takes the path of a row that has begun to pass the
    // filter: placed by the order, or at the end without one.
    StoreRowChanged(row);
}

void TDataSet::StoreRowRemoved(TRowId row) {
    int index = IndexOfRow(row);
    // A row this cursor does not show changes nothing here, so its observers are not disturbed.
    if (index < 0)
        return;
    TRowId current = CurrentRowId();
    FView.erase(FView.begin() + index);
    InvalidatePositions();
    // If the removed row was the current one, its successor has moved into its index and becomes
    // current. When the last of three rows goes, min(2, 1) selects the new last row.
    int keep = IndexOfRow(current);
    if (keep >= 0)
        SetCurrentIndex(keep);
    else if (FView.empty()) {
        SetCurrentIndex(-1);
        FEof = FBof = true;
    } else
        SetCurrentIndex(std::min(index, int(FView.size()) - 1));
    SendEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::StoreReset() {
    // A pending edit is discarded, not posted, because the row it was based on may be gone. This
    // happens before RebuildView so that the view is rebuilt in browse state.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        FBuffer.clear();
        FModified = false;
        SetState(TDataSetState::dsBrowse);
    }
    RebuildView(CurrentRowId());
}

void TDataSet::NotifyRowsAppended(TRowId first, TRowId end) {
    if (!FStore)
        return;
    // The loop runs over its own list of cursors, and each cursor, including this one, applies its
    // own filter and order to the new rows.
    std::vector<TDataSet*> cursors = FStore->Cursors();
    for (TDataSet* c : cursors) {
        if (!c->Active())
            continue;
        bool wasEmpty = c->FView.empty();
        // The old size marks where the new rows start; it is also what observers of deRowsAppended
        // receive.
        size_t old = c->FView.size();
        for (TRowId r = first; r < end; ++r)
            if (c->PassesFilter(r) && (c->FPositionsValid ? c->IndexOfRow(r) < 0 : true))
                c->FView.push_back(r);
        // The earlier part is already in order, so only the tail is sorted and then merged: 1, 4,
        // 6 followed by 5, 2 becomes 1, 4, 6 and 2, 5, then 1, 2, 4, 5, 6. The merge is stable, so
        // existing rows stay ahead of new rows with equal keys.
        if (!c->FKeys.empty() && c->FView.size() > old) {
            auto less = [c](TRowId a, TRowId b) { return c->CompareRows(a, b) < 0; };
            c->SortRange(c->FView.begin() + qsizetype(old), c->FView.end());
            // The current row's id has to be read before the merge: sorting the tail leaves the
            // earlier indexes alone, but merging can move the current row.
            TRowId current = c->CurrentRowId();
            std::inplace_merge(c->FView.begin(), c->FView.begin() + qsizetype(old), c->FView.end(), less);
            c->InvalidatePositions();
            if (current != InvalidRowId)
                c->SetCurrentIndex(c->IndexOfRow(current));
        }
        c->InvalidatePositions();
        // A cursor that had no record now gets the first one; otherwise it would remain without a
        // position although the view has rows.
        if (wasEmpty && !c->FView.empty()) {
            c->SetCurrentIndex(0);
            c->FBof = true;
            c->FEof = false;
        }
        c->FCalcValid = false;
        // Without an order the rows before stay where they were: observers need only the new ones.
        if (c->FKeys.empty())
            c->SendEvent(TDataEvent::deRowsAppended, intptr_t(old));
        else
            c->SendEvent(TDataEvent::deDataSetChange, 0);
    }
}

void TDataSet::NotifyStoreReset() {
    if (!FStore)
        return;
    std::vector<TDataSet*> cursors = FStore->Cursors();
    for (TDataSet* c : cursors)
        if (c->Active())
            c->StoreReset();
}

// ---------------------------------------------------------------- search

namespace {

// With loPartialKey the key "Sm" matches "Smith", and an empty key matches any text that is not
// NULL.
bool TextMatches(const QString& value, const QString& key, TLocateOptions options) {
    Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (options & loPartialKey)
        return value.startsWith(key, cs);
    return value.compare(key, cs) == 0;
}

} // namespace

// Scans the view from the top and returns the index of the first row whose fields all match, or
// -1. No sort order is used to shorten the scan. The callers make sure there is one key per field.
static int FindInView(const TDataSet& ds, const TRowStore& store, const std::vector<TField*>& fields,
                      const QVariantList& keys, TLocateOptions options) {
    // Keys turned into the fields' raw form once, so the scan compares typed values.
    std::vector<QVariant> raw(fields.size());
    std::vector<bool> asText(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        TFieldType t = fields[i]->DataType();
        TStorageKind k = StorageKindOf(t);
        // Variant cells compare by their text, so 7 finds the integer 7 and the text '7' alike.
        asText[i] = k == TStorageKind::skText || k == TStorageKind::skVariant || fields[i]->Calculated();
        // An invalid key has nothing to convert; the scan below matches it against NULL cells
        // only.
        if (!keys[qsizetype(i)].isValid())
            continue;
        if (asText[i]) {
            raw[i] = keys[qsizetype(i)].toString();
            continue;
        }
        try {
            raw[i] = DataConvert::PublicToRaw(t, keys[qsizetype(i)]);
        } catch (const EConvertError&) {
            return -1; // no value of the field can equal a key it cannot hold
        }
    }
    for (int v = 0; v < ds.RecordCount(); ++v) {
        TRowId row = ds.RowIdAt(v);
        bool all = true;
        for (size_t i = 0; i < fields.size() && all; ++i) {
            const TField* f = fields[i];
            if (!keys[qsizetype(i)].isValid()) {
                all = f->IsNullAt(row);
                continue;
            }
            if (f->IsNullAt(row)) {
                all = false;
                continue;
            }
            // The search options affect only fields compared as text. Byte and typed fields need
            // full equality, so a partial key of 1 does not find the integer 12.
            if (asText[i])
                all = TextMatches(f->AsStringAt(row), raw[i].toString(), options);
            else if (StorageKindOf(f->DataType()) == TStorageKind::skBytes)
                all = store.CellValue(row, f->FieldNo()).toByteArray() == raw[i].toByteArray();
            else
                all = store.CellValue(row, f->FieldNo()) == raw[i];
        }
        if (all)
            return v;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    for (const QString& n : SplitFieldList(keyFields))
        fields.push_back(FieldByName(n));
    if (fields.empty())
        throw EDatabaseError(QStringLiteral("No key fields given"));
    // A single value is wrapped in a list when there is one field, while a list is taken as it is.
    // A plain number given for two fields turns into an empty list and fails the count check
    // below.
    QVariantList keys = fields.size() == 1 && keyValues.typeId() != QMetaType::QVariantList
                            ? QVariantList{keyValues}
                            : keyValues.toList();
    if (keys.size() != qsizetype(fields.size()))
        throw EDatabaseError(QStringLiteral("Locate needs one value per key field"));
    int index = FindInView(*this, *FStore, fields, keys, options);
    // A failed search leaves the cursor where it was and raises no scroll events, though a pending
    // edit has been posted by then.
    if (index < 0)
        return false;
    if (BeforeScroll)
        BeforeScroll(*this);
    SetCurrentIndex(index);
    FEof = FBof = false;
    AfterMove();
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
    // Posting a pending edit first lets the scan, which reads stored rows, find the values just
    // entered.
    CheckBrowseMode();
    std::vector<TField*> fields;
    for (const QString& n : SplitFieldList(keyFields))
        fields.push_back(FieldByName(n));
    QVariantList keys = fields.size() == 1 && keyValues.typeId() != QMetaType::QVariantList
                            ? QVariantList{keyValues}
                            : keyValues.toList();
    if (fields.empty() || keys.size() != qsizetype(fields.size()))
        throw EDatabaseError(QStringLiteral("Lookup needs one value per key field"));
    std::vector<TField*> results;
    for (const QString& n : SplitFieldList(resultFields))
        results.push_back(FieldByName(n));
    // Passing no options makes the match exact and case-sensitive.
    int index = FindInView(*this, *FStore, fields, keys, 0);
    if (index < 0)
        return QVariant();
    TRowId row = FView[size_t(index)];
    // One result field gives its bare value, several give a list in the order they were named.
    // Values are read by row id, so the cursor does not move and no scroll events are sent.
    if (results.size() == 1)
        return results[0]->ValueAt(row);
    QVariantList out;
    for (TField* f : results)
        out << f->ValueAt(row);
    return out;
}
