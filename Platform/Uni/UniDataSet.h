#pragma once
// Between the access layer and the dataset layer: field types of result columns, a row sink that
// fills a memory table, and values of dataset fields for parameters and the loader.
//
// Contract:
// - UniFieldType maps a column to the field type its values are kept in: text types to the wide
//   string types (sized) or ftWideMemo (unbounded), exact numerics to ftFMTBcd (text storage, no
//   digit lost), dates and times to ftDate/ftTime/ftDateTime, bytes to ftBlob.
// - TUniMemTableSink rebuilds the table's field definitions from the columns at Start and
//   appends each row through the table's bulk path; each fetch round ends with the rows visible.
//   A statement without result columns leaves the table closed.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniQuery.h"

#include <optional>

TFieldType UniFieldType(const TUniColumnInfo& column);
// Field type -> the layer's type, for parameters typed by field type.
TUniDataType UniDataTypeOfField(TFieldType type);
void UniColumnToFieldDef(const TUniColumnInfo& column, TFieldDef& def);

class TUniMemTableSink : public TUniRowSink {
public:
    explicit TUniMemTableSink(TMemTable& table) : FTable(table) {}
    void Start(const std::vector<TUniColumnInfo>& columns) override;
    void Append(const std::vector<TUniValue>& row) override;
    void FetchRoundEnd(bool allFetched) override;
    bool AcceptsUtf8View() const override { return true; }

private:
    TMemTable& FTable; // Not owned.
    std::vector<TStorageKind> FKinds;
    std::vector<TFieldType> FTypes;
    std::optional<TRowAppender> FAppender;
    QByteArray FScratch;
};

// The value of a field of the current record (NULL as Null).
TUniValue UniValueOfField(const TField& field);
