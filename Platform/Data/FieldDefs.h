#pragma once
// Field definitions: the shape of a dataset's stored columns, from which its data fields are made
// when it opens. A memory table is created from its definitions (TMemTable::CreateDataSet); data
// packets carry them.
#include "Platform/Data/FieldTypes.h"

#include <QString>
#include <vector>

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;      // characters of a string field, bytes of a bytes field, scale of BCD
    int Precision = 0; // digits of a BCD field
    bool Required = false;
    bool ReadOnly = false;
    bool Hidden = false;  // made into a field that grids and copies leave out (TField::Hidden)
    QString DisplayLabel; // empty: the name
    // Where the column came from, when the result that made the definition knew it: what posting
    // a loaded or fetched result back to its table needs. Empty for computed columns.
    QString BaseSchema;
    QString BaseTable;
    QString BaseColumn;
    bool InKey = false; // part of the base table's key
    // The server's type code of the column (TUniColumnInfo::TypeCode), -1 when unknown: a posted
    // original is bound in its column's own type, whichever reader made the definition.
    int TypeCode = -1;
};

class TFieldDefs {
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    TFieldDef& operator[](int i) { return FItems.at(size_t(i)); }
    const TFieldDef& operator[](int i) const { return FItems.at(size_t(i)); }
    // Names compare without regard to ASCII case, as field names do everywhere in the layer.
    int IndexOf(const QString& name) const;
    const TFieldDef* Find(const QString& name) const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TFieldDef> FItems;
};
