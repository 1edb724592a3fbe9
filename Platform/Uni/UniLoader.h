#pragma once
// TUniLoader: bulk insert of many rows into one table.
//
// Contract:
// - Columns are the table's own (CreateColumns describes the table) unless set beforehand.
// - Load() pulls values through OnGetColumnData (column index, 1-based row number, value to
//   fill, end flag); setting the end flag ends the load before that row. OnProgress reports
//   whole percents when RowCount is known.
// - PostgreSQL loads through COPY FROM STDIN, SQLite through one prepared INSERT (inside its own
//   transaction when the caller has none). A failing row raises EUniError; rows of a load that
//   failed are not kept, and a transaction the caller started is left to the caller.
#include "Platform/Uni/UniConnection.h"

#include <functional>

class TDataSet;
#include <vector>

class TUniLoader {
public:
    explicit TUniLoader(TUniConnection* connection = nullptr) : FConnection(connection) {}

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* c) { FConnection = c; }
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& name) {
        FTableName = name;
        FColumns.clear();
    }
    const QStringList& SpecificOptions() const { return FSpecificOptions; }
    void SetSpecificOptions(const QStringList& lines) { FSpecificOptions = lines; }

    std::vector<TUniColumnInfo>& Columns() { return FColumns; }
    void CreateColumns();

    // Rows expected, for progress; 0 when unknown.
    int64_t RowCount() const { return FRowCount; }
    void SetRowCount(int64_t n) { FRowCount = n; }

    std::function<void(TUniLoader&, int column, int64_t row, TUniValue& value, bool& eof)> OnGetColumnData;
    std::function<void(TUniLoader&, int percent)> OnProgress;

    void Load();
    // Every record of the dataset in view order; fields are matched to columns by name (a column
    // without a field gets NULL). Progress runs over the dataset's record count. The dataset's
    // position is restored afterwards.
    void LoadFromDataSet(TDataSet& dataSet);
    // Pull form for other sources: next(row) fills one row and answers false at the end.
    void LoadRows(const std::function<bool(std::vector<TUniValue>& row)>& next);
    int64_t LoadedRows() const { return FLoaded; }

private:
    void Progress(int64_t row);

    TUniConnection* FConnection = nullptr; // Not owned.
    QString FTableName;
    QStringList FSpecificOptions;
    std::vector<TUniColumnInfo> FColumns;
    int64_t FRowCount = 0;
    int64_t FLoaded = 0;
    int FLastPercent = -1;
};
