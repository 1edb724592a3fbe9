#pragma once
// TUniScript: runs a text of several statements one by one on a connection.
//
// Contract:
// - The text is split with the connection's dialect (SplitUniScript). Statements run in order;
//   ExecuteNext runs one and answers false when none is left, Execute runs the rest.
// - BeforeExecute may hand over a query: the statement then runs in it (rows of a select stay
//   in that query for the caller). Otherwise an internal query runs it and drops its rows.
// - A failing statement asks OnError for an action: eaFail / eaException (default) raise the
//   error and stop; eaAbort stops silently (EAbort); eaContinue goes on with the next statement.
//   A cancelled statement (EUniCancelled) always stops and raises.
// - AfterExecute reports each statement with its rows affected. The rows of a select in the
//   caller's query can be taken there (TUniQuery::TakeDataSet), so each result keeps its own table.
// - PostgreSQL: a COPY ... FROM STDIN takes the lines that follow it in the text, from the line
//   after the statement up to a line holding only "\." (as psql does); they are its data and
//   never run as statements. COPY ... TO STDOUT gives its lines as a one-column text result
//   (in the caller's query, else dropped). A COPY the server refuses is an error like any
//   other, for OnError to decide on.
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"

#include <functional>
#include <memory>
#include <vector>

enum class TErrorAction { eaAbort, eaFail, eaException, eaContinue };

class TUniScript {
public:
    explicit TUniScript(TUniConnection* connection = nullptr) : FConnection(connection) {}

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* c) {
        FConnection = c;
        Reset();
    }
    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& text) {
        FSQL = text;
        Reset();
    }
    const QStringList& SpecificOptions() const { return FSpecificOptions; }
    void SetSpecificOptions(const QStringList& lines) { FSpecificOptions = lines; }

    std::function<void(TUniScript&, const TUniScriptStatement&, TUniQuery*& resultQuery)> BeforeExecute;
    std::function<void(TUniScript&, const TUniScriptStatement&, int64_t rowsAffected)> AfterExecute;
    std::function<void(TUniScript&, const TUniScriptStatement&, const EUniError&, TErrorAction&)> OnError;

    // The statements of the text (split on first use).
    const std::vector<TUniScriptStatement>& Statements();
    int CurrentIndex() const { return FNext; }
    bool ExecuteNext();
    void Execute();
    // Starts again at the first statement.
    void Reset() {
        FSplit = false;
        FNext = 0;
    }

    // Breaks the running statement (any thread).
    void Break();

private:
    TUniConnection* FConnection = nullptr; // Not owned.
    QString FSQL;
    QStringList FSpecificOptions;
    bool FSplit = false;
    std::vector<TUniScriptStatement> FStatements;
    std::vector<int> FCopyIndex;       // per statement: index into FCopyData, or -1
    std::vector<QByteArray> FCopyData; // the data lines of each COPY ... FROM STDIN
    int FNext = 0;
    std::unique_ptr<TUniQuery> FOwnQuery;
};
