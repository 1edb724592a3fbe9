#pragma once
// The sort keys of a loaded-mode grid: each sorted column's values extracted once into compact
// keys, so that sorting and grouping compare keys, not cells.
//
// - Columns of stored data give 64-bit order-preserving keys read straight from the store:
//   numbers as numbers, dates and times as instants, texts as the first bytes of their ICU
//   collation key (the user's locale, case ignored), bytes as their first bytes. Keys that tie
//   and may still differ (longer texts, bytes) are told apart by the full collation key or the
//   bytes, computed only for the rows that tie.
// - Other columns (calculated, variant, decimal) compare their values: NULL, numbers (dates and
//   times included), texts, bytes, in that order; NaN above every other number.
// - The keys are those of the stored rows: a record being edited sorts by its stored values, the
//   record being inserted as NULL.
// Also the summaries of a column over a run of rows, compared and added the same way.
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridTypes.h"

#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TGridSortKey;
class TColumnStore;

// Locale-aware, case-insensitive comparison of texts (an ICU collator of the user's locale).
class TGridCollation {
public:
    TGridCollation();
    ~TGridCollation();
    TGridCollation(const TGridCollation&) = delete;
    TGridCollation& operator=(const TGridCollation&) = delete;
    // The full collation key of a text (compares with std::string's operator<).
    std::string Key(QStringView text) const;
    std::string KeyOfUtf8(std::string_view text) const;
    // The first 8 (or, with low, 16) bytes of the key as big-endian numbers; true when the key
    // was no longer.
    bool PrefixOfUtf8(std::string_view text, uint64_t& high, uint64_t* low = nullptr) const;
    int Compare(QStringView a, QStringView b) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

class TGridSortKeys {
public:
    TGridSortKeys(const TDataSetModel& model, const std::vector<TGridSortKey>& keys);
    ~TGridSortKeys();
    TGridSortKeys(const TGridSortKeys&) = delete;
    TGridSortKeys& operator=(const TGridSortKeys&) = delete;

    int Count() const { return int(FLevels.size()); }
    int Column(int level) const { return FLevels[size_t(level)].Column; }
    // Sorts model rows by every level, stably (equal rows keep their order in rows).
    void Sort(std::vector<int32_t>& rows);
    // The values of one level at two model rows are equal (as the order sees them).
    bool Equal(int level, int32_t a, int32_t b);

    // The value of a model row's cell as the summaries read it (the edit buffer for the record
    // being edited or inserted).
    static QVariant CellValue(const TDataSetModel& model, int row, int column);

private:
    struct TLevel {
        int Column = -1;
        bool Descending = false;
        bool Fast = false;
        // Fast levels: by model row, the key and its rank (0 NULL, 1 value; bit 0x80: the key
        // may tie with a different value).
        // Left uninitialised until written (fresh pages of a million rows cost more than the
        // keys): every row is written before it is read.
        std::unique_ptr<uint64_t[]> Key;
        std::unique_ptr<uint8_t[]> Rank;
        const TColumnStore* Store = nullptr; // Not owned; the dataset's column, for ties.
        bool Text = false;                   // ties: collation keys (else bytes)
        std::vector<uint32_t> FullRef;       // by model row: index + 1 into Full, 0 when not made
        std::vector<std::string> Full;
        // Other levels: by model row, the kind (0 NULL, 1 number, 2 NaN, 3 text, 4 bytes), the
        // number, or the index into Blobs (collation keys of texts, bytes as they are).
        std::vector<long double> Number;
        std::vector<int32_t> Slot;
        std::vector<std::string> Blobs;
    };
    void ExtractTexts(TLevel& level, int first, int last, const TGridCollation& collation);
    void SortRange(int level, std::vector<int32_t>::iterator first, std::vector<int32_t>::iterator last);
    const std::string& FullKey(TLevel& level, int32_t row);
    static int CompareValues(const TLevel& level, int32_t a, int32_t b);

    TGridCollation FCollation;
    std::vector<TRowId> FIds; // by model row; InvalidRowId for the inserting record
    std::vector<TLevel> FLevels;
};

// A summary of a column over model rows [first, last): NULLs skipped; count counts the rest; sum
// and average of numbers (an invalid QVariant when there is none); min and max by the sort's order.
QVariant GridSummaryOf(const TDataSetModel& model, std::vector<int32_t>::const_iterator first,
                       std::vector<int32_t>::const_iterator last, int column, TGridSummaryKind kind);
