#pragma once
// Every row a reader holds, for comparing a whole read at once.
#include "Project/Main/foundation/CSVReader.h"

#include <QList>

inline QList<TCSVRow> AllRows(const TCSVReader& reader) {
    QList<TCSVRow> rows;
    for (int i = 0; i < reader.Count(); ++i)
        rows.append(reader.Rows(i));
    return rows;
}
