#pragma once
// TUniDirectDataSet: a read-once dataset over one statement of a TUniConnection, for tools that
// run their own SELECT and walk its rows First/Next until Eof.
//
// Contract:
// - The dataset owns its query (Query()); SetSQL/SQL reach it. Nothing runs until Open.
// - Open runs the statement and fills the table with every row of the result, fields made from
//   the result columns and values exact as the query gives them (the memory-table sink). The
//   rows are held in memory once read: the dataset is walked forward, but nothing stops a caller
//   from moving back over what was read.
// - Errors are those of the query (EUniError ...); after one the dataset and its query are
//   closed and the connection is left as the query leaves it. A statement that gives no result
//   columns raises EDatabaseError and leaves the dataset closed.
// - Close closes the query too; the dataset may be opened again (the statement runs anew).
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniQuery.h"

class TUniDirectDataSet : public TMemTable {
public:
    explicit TUniDirectDataSet(TUniConnection* connection);
    ~TUniDirectDataSet() override;

    TUniQuery& Query() { return FQuery; }
    const QString& SQL() const { return FQuery.SQL(); }
    void SetSQL(const QString& sql) { FQuery.SetSQL(sql); }

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    TUniQuery FQuery;
    TUniMemTableSink FSink{*this};
    bool FRunning = false; // inside the query's open, whose sink opens this table itself
};
