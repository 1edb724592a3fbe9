#pragma once
// Small fixtures shared by the dataset tests.
#include "Platform/Data/MemTable.h"

#include <QString>
#include <QStringList>
#include <vector>

// A table ID (integer), NAME (wide string 40), AMOUNT (float), BORN (date-time), NOTE (memo),
// FLAG (Boolean), filled through the bulk appender with rows (id, name, amount).
struct TestRow {
    int id;
    const char16_t* name; // nullptr: NULL
    double amount;
};

inline void MakeTable(TMemTable& t, const std::vector<TestRow>& rows) {
    t.Close();
    t.FieldDefs().Clear();
    t.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 40);
    t.FieldDefs().Add(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
    t.FieldDefs().Add(QStringLiteral("BORN"), TFieldType::ftDateTime);
    t.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideMemo);
    t.FieldDefs().Add(QStringLiteral("FLAG"), TFieldType::ftBoolean);
    t.CreateDataSet();
    TRowAppender a = t.BeginAppend(rows.size());
    for (const TestRow& r : rows) {
        a.SetInt32(0, r.id);
        if (r.name)
            a.SetText(1, QStringView(r.name));
        a.SetFloat(2, r.amount);
        a.Post();
    }
    a.Finish();
}

// The ID column in view order, from the first record on (moves the cursor).
inline std::vector<int> Ids(TDataSet& ds) {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back(ds.FieldByName(QStringLiteral("ID"))->AsInteger());
    return out;
}
