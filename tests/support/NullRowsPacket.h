#pragma once
// A packet of rows, all NULL, in the structure of a table: a few bytes a row, which compress to
// almost nothing, the shape of a small file that would take gigabytes to read.
#include "Platform/Data/MemTable.h"
#include "Platform/Data/RowStore.h"

#include <QByteArray>

#include <cstdint>

inline QByteArray NullRowsPacket(const TMemTable& like, uint64_t rows) {
    TMemTable t;
    t.FieldDefs() = like.FieldDefs();
    t.CreateDataSet();
    const QByteArray none = t.SaveToBytes();
    TRowAppender a = t.BeginAppend();
    a.Post();
    a.Finish();
    t.MergeChangeLog();
    const QByteArray one = t.SaveToBytes();
    // Both end in the row count (8 bytes), the rows and the log count (4 bytes).
    const QByteArray record = one.mid(none.size() - 4, one.size() - none.size());
    QByteArray out = none.left(none.size() - 12);
    out.append(reinterpret_cast<const char*>(&rows), 8);
    out.reserve(out.size() + qsizetype(rows) * record.size() + 4);
    for (uint64_t i = 0; i < rows; ++i)
        out.append(record);
    out.append(QByteArray(4, '\0'));
    return out;
}
