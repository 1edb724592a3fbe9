#pragma once
// The sort keys of a loaded-mode grid: each sorted column's values extracted once into compact
// keys (numbers as numbers, dates and times as instants, texts as locale collation keys without
// case, bytes as bytes), so that sorting and grouping compare keys, not cells. Also the summaries
// of a column over a run of rows, compared and added the same way.
//
// Order of kinds within a column (a variant column may mix them): NULL, numbers (dates and times
// included), texts, bytes. NaN is above every other number.
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridTypes.h"

#include <QByteArray>
#include <QCollator>
#include <QVariant>
#include <cstdint>
#include <vector>

struct TGridSortKey;

class TGridSortKeys {
public:
    TGridSortKeys(const TDataSetModel& model, const std::vector<TGridSortKey>& keys);
    ~TGridSortKeys();
    TGridSortKeys(const TGridSortKeys&) = delete;
    TGridSortKeys& operator=(const TGridSortKeys&) = delete;

    int Count() const { return int(FLevels.size()); }
    int Column(int level) const { return FLevels[size_t(level)].Column; }
    // Sorts model rows by every level, stably (equal rows keep their order in rows).
    void Sort(std::vector<int32_t>& rows) const;
    // The values of one level at two model rows are equal (as the order sees them).
    bool Equal(int level, int32_t a, int32_t b) const { return CompareAt(level, a, b) == 0; }

    // The value of a model row's cell as the sort reads it (the edit buffer for the record being
    // edited or inserted).
    static QVariant CellValue(const TDataSetModel& model, int row, int column);

private:
    struct TLevel {
        int Column = -1;
        bool Descending = false;
        std::vector<uint8_t> Rank;       // by model row: 0 NULL, 1 number, 2 NaN, 3 text, 4 bytes
        std::vector<long double> Number; // numbers (empty when the column holds none)
        std::vector<int32_t> Slot;       // texts: index into Texts; bytes: into Bytes
        std::vector<QCollatorSortKey> Texts;
        std::vector<QByteArray> Bytes;
    };
    // Ascending comparison of one level's values (the direction is applied by the callers).
    int CompareAt(int level, int32_t a, int32_t b) const;
    int CompareRows(int32_t a, int32_t b) const;

    std::vector<TLevel> FLevels;
};

// A summary of a column over model rows [first, last): NULLs skipped; count counts the rest; sum
// and average of numbers (an invalid QVariant when there is none); min and max by the sort's order.
QVariant GridSummaryOf(const TDataSetModel& model, std::vector<int32_t>::const_iterator first,
                       std::vector<int32_t>::const_iterator last, int column, TGridSummaryKind kind);
