#include "Platform/Uni/UniDirectDataSet.h"

#include "Platform/Data/DataError.h"

#include <utility>

TUniDirectDataSet::TUniDirectDataSet(TUniConnection* connection) : FQuery(connection) {
    // The rows are read once for a tool and never posted back anywhere.
    SetLogChangesOnOpen(false);
}

TUniDirectDataSet::~TUniDirectDataSet() {
    // Here, while the query still exists: the base destructors make no virtual calls.
    Close();
}

void TUniDirectDataSet::InternalOpen() {
    if (FRunning) {
        // The sink has made the fields from the result columns and opens the table over them.
        TMemTable::InternalOpen();
        return;
    }
    // The inner open is part of this one: the caller hears of one open (and of no close when the
    // run fails), not of the sink's own steps.
    auto beforeOpen = std::exchange(BeforeOpen, nullptr);
    auto afterOpen = std::exchange(AfterOpen, nullptr);
    auto beforeClose = std::exchange(BeforeClose, nullptr);
    auto afterClose = std::exchange(AfterClose, nullptr);
    auto restore = [&] {
        FRunning = false;
        BeforeOpen = std::move(beforeOpen);
        AfterOpen = std::move(afterOpen);
        BeforeClose = std::move(beforeClose);
        AfterClose = std::move(afterClose);
    };
    FRunning = true;
    try {
        FQuery.Open(FSink);
        if (!Active())
            throw EDatabaseError(QStringLiteral("The statement returned no result set"));
    } catch (...) {
        // The query is closed by its own failure; the rows read before it go with the table.
        Close();
        FQuery.Close();
        restore();
        throw;
    }
    restore();
}

void TUniDirectDataSet::InternalClose() {
    FQuery.Close();
    TMemTable::InternalClose();
}
