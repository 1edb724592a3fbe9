#pragma once
// A grid over a table with every kind of field the exports treat differently.
#include "Platform/Core/DateUtils.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridDataController.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TExportGrid {
    TMemTable Table;
    TDataSetModel Model;
    TGridDataController Controller{&Model};
    TGridColumnSet Columns;

    // Columns for every field of the table, captions = field names, in field order.
    void Bind() {
        Model.SetDataSet(&Table);
        Columns.Reset();
        for (int i = 0; i < Table.FieldCount(); ++i) {
            TGridColumn c;
            c.Name = Table.Fields().Field(i)->FieldName();
            c.FieldName = c.Name;
            c.Caption = c.Name;
            Columns.AddColumn(c);
        }
    }
    // A table of text columns filled from rows of texts (nullptr-free; empty stays empty text).
    void Texts(const QStringList& names, const std::vector<QStringList>& rows) {
        Table.Close();
        Table.FieldDefs().Clear();
        for (const QString& n : names)
            Table.FieldDefs().Add(n, TFieldType::ftWideString, 100000);
        Table.CreateDataSet();
        TRowAppender a = Table.BeginAppend(rows.size());
        for (const QStringList& r : rows) {
            for (int c = 0; c < r.size(); ++c)
                a.SetText(c, r.at(c));
            a.Post();
        }
        a.Finish();
        Bind();
    }
};

inline TExactDateTime ExactOf(int y, int mo, int d, int h, int mi, int s, int micro, TExactKind kind) {
    TExactParts p;
    p.Year = y;
    p.Month = mo;
    p.Day = d;
    p.Hour = h;
    p.Minute = mi;
    p.Second = s;
    p.Micro = micro;
    TExactDateTime v;
    TryEncodeExact(p, kind, TExactDateTime::NoZone, v);
    return v;
}
