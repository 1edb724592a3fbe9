#pragma once
// Small tables the model and controller tests make for themselves.
#include "Platform/Data/MemTable.h"

#include <QString>
#include <optional>
#include <vector>

// A table ID (integer), NAME (wide string 40), AMOUNT (float, NULL when absent).
struct TGridFixtureRow {
    int Id;
    const char16_t* Name; // nullptr: NULL
    std::optional<double> Amount;
};

inline void MakeGridTable(TMemTable& t, const std::vector<TGridFixtureRow>& rows) {
    t.Close();
    t.FieldDefs().Clear();
    t.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 40);
    t.FieldDefs().Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    t.CreateDataSet();
    TRowAppender a = t.BeginAppend(rows.size());
    for (const TGridFixtureRow& r : rows) {
        a.SetInt32(0, r.Id);
        if (r.Name)
            a.SetText(1, QStringView(r.Name));
        if (r.Amount)
            a.SetFloat(2, *r.Amount);
        a.Post();
    }
    a.Finish();
}

// Appends rows behind the cursors' backs, as a fetch does.
inline void AppendGridRows(TMemTable& t, const std::vector<TGridFixtureRow>& rows) {
    TRowAppender a = t.BeginAppend(rows.size());
    for (const TGridFixtureRow& r : rows) {
        a.SetInt32(0, r.Id);
        if (r.Name)
            a.SetText(1, QStringView(r.Name));
        if (r.Amount)
            a.SetFloat(2, *r.Amount);
        a.Post();
    }
    a.Finish();
}
