#pragma once
// Between the access layer and the dataset layer: field types of result columns, a row sink that
// fills a memory table, and values of dataset fields for parameters and the loader.
//
// Contract:
// - UniFieldType maps a column to the field type its values are kept in: text types to the wide
//   string types (sized) or ftWideMemo (unbounded), exact numerics to ftFMTBcd (text storage, no
//   digit lost; NaN and the infinities included), dates and times to ftDate/ftTime/ftDateTime
//   (exact: microseconds, zone, BC, infinity), bytes to ftBlob, a column without a type (SQLite
//   expressions) to ftVariant, whose cells keep their own storage class.
// - TUniMemTableSink rebuilds the table's field definitions from the columns at Start and
//   appends each row through the table's bulk path; each fetch round ends with the rows visible.
//   A statement without result columns leaves the table closed. Every value is held exactly as
//   the driver gave it: when a value comes that the column's type cannot hold exactly (text in
//   an INTEGER column, a real in a DATE column, a blob in a TEXT column, a date not spelt in the
//   column's canonical form), the column becomes ftVariant in place (TMemTable::
//   ConvertColumnToVariant) and the value keeps its class. Nothing that is not NULL becomes NULL
//   and no value fails the fetch. Fixed-length text keeps its blanks; with TrimFixedChar the
//   fields only show it trimmed (TField::SetTrimDisplay).
// - UniValueOfField / UniValueOfDelta give the exact stored value, in the class that holds it
//   (a decimal as its exact text, marked TUniValue::Decimal so that the driver binds it as a
//   number: SQLite in the class it stored it in), for parameters, loaders and resolvers.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniRowSink.h"

#include <functional>
#include <optional>

TFieldType UniFieldType(const TUniColumnInfo& column);
// Field type -> the layer's type, for parameters typed by field type.
TUniDataType UniDataTypeOfField(TFieldType type);
// The layer's type -> the field type a value of it is kept in (the reverse of UniDataTypeOfField;
// text types as the unbounded wide types, since a parameter has no declared length).
TFieldType FieldTypeOfUniDataType(TUniDataType type);
// Also copies where the column came from (base schema, table, column and key flag).
void UniColumnToFieldDef(const TUniColumnInfo& column, TFieldDef& def);

class TUniMemTableSink : public TUniRowSink {
public:
    explicit TUniMemTableSink(TMemTable& table) : FTable(table) {}
    void Start(const std::vector<TUniColumnInfo>& columns) override;
    void Append(const std::vector<TUniValue>& row) override { Append(row.data(), row.size()); }
    // The same for a row of count values held anywhere (a batch handed over from another thread).
    void Append(const TUniValue* row, size_t count);
    void FetchRoundEnd(bool allFetched) override;
    bool AcceptsUtf8View() const override { return true; }
    // The fixed-length text fields made at Start show their values without trailing blanks.
    void SetTrimFixedChar(bool v) { FTrimFixedChar = v; }
    // Told at Start once the table's fields were rebuilt from the columns, before any row.
    std::function<void(TMemTable&)> OnFieldsCreated;

private:
    TMemTable& FTable; // Not owned.
    std::vector<TStorageKind> FKinds;
    std::vector<TFieldType> FTypes;
    std::optional<TRowAppender> FAppender;
    QByteArray FScratch;
    std::string FDecimal;
    bool FTrimFixedChar = false;
    // Stores v in its typed column; false when the column's type cannot hold it exactly.
    bool PutTyped(TRowAppender& a, int i, const TUniValue& v);
    void PutVariant(TRowAppender& a, int i, const TUniValue& v);
};

// The value of a field of the current record (NULL as Null).
TUniValue UniValueOfField(const TField& field);
// A raw stored value (RowStore.h) of a field of the type as the layer's value.
TUniValue UniValueOfRaw(TFieldType type, const QVariant& raw);
// Field i of a logged change, original or current, exactly as stored; with the column it came
// from, typed as that column (its server type code) for the driver.
class TDeltaRecord;
TUniValue UniValueOfDelta(const TDeltaRecord& delta, int field, bool original,
                          const TUniColumnInfo* column = nullptr);
