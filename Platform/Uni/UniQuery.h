#pragma once
// TUniQuery: one statement with `:name` parameters on a TUniConnection.
//
// Contract:
// - SetSQL parses the parameters (ParamCheck on): names outside literals, comments and casts;
//   parameters whose names stay keep their type and value. The database's own placeholders
//   ("?", "$1", "@x" ...) are not parameters of the query: a statement with only those runs as
//   written; one that mixes them with `:name` parameters is refused when it is run, before
//   anything reaches the database.
// - Prepare() describes the result columns without fetching a row (Columns()).
// - Execute() runs the statement to its end; RowsAffected() is the driver's real count
//   (-1 for statements that change no rows).
// - Open(sink) streams rows into the sink, at most FetchLimit rows (0: all). Rows are read as
//   they arrive; a limit costs only the rows read plus one look-ahead that tells whether more
//   exist (Fetched()). FetchNext/FetchAll continue from there. OnFetchProgress is told every
//   FetchRows rows and at the end of each round.
// - Open() streams into the query's own memory table (DataSet()): typed fields made from the
//   result columns (UniFieldType), rows appended through the table's bulk path.
// - Close() ends the cursor and closes DataSet(). A disconnect closes every query of the
//   connection.
// - Errors are EUniError / EUniCancelled / EUniConnectionLost as raised by the driver; the query
//   is closed afterwards and may be opened again.
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniParams.h"
#include "Platform/Uni/UniRowSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMemTable;
class TUniMemTableSink;

class TUniQuery {
public:
    explicit TUniQuery(TUniConnection* connection = nullptr);
    virtual ~TUniQuery();
    TUniQuery(const TUniQuery&) = delete;
    TUniQuery& operator=(const TUniQuery&) = delete;

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* c);

    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& sql);
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool v) { FParamCheck = v; }
    TUniParams& Params() { return FParams; }
    const TUniParams& Params() const { return FParams; }
    TUniParam& ParamByName(const QString& name) { return FParams.ParamByName(name); }

    // Dataset option lines for the provider ("Name=Value").
    const QStringList& SpecificOptions() const { return FSpecificOptions; }
    void SetSpecificOptions(const QStringList& lines) { FSpecificOptions = lines; }
    bool TrimFixedChar() const { return FTrimFixedChar; }
    void SetTrimFixedChar(bool v) { FTrimFixedChar = v; }
    int64_t FetchLimit() const { return FFetchLimit; }
    void SetFetchLimit(int64_t rows) { FFetchLimit = rows < 0 ? 0 : rows; }
    // The caller reads no row past FetchLimit after Open (it closes instead): the driver may then
    // have the server produce only those rows and the look-ahead, and FetchNext after the open
    // raises. Without it a limited open may go on fetching.
    bool FetchLimitFinal() const { return FFetchLimitFinal; }
    void SetFetchLimitFinal(bool v) { FFetchLimitFinal = v; }
    int FetchRows() const { return FFetchRows; }
    void SetFetchRows(int rows) { FFetchRows = rows < 1 ? 1 : rows; }
    std::function<void(TUniQuery&, int64_t fetchedRows)> OnFetchProgress;
    // Open (either form): BeforeOpen before the statement runs (it may change the SQL and the
    // parameters; a throw ends the open before anything reaches the database); AfterOpen once the
    // cursor is open and the first round was read (the columns are known); OnFetchComplete when
    // the last row has been read (the cursor has ended).
    std::function<void(TUniQuery&)> BeforeOpen;
    std::function<void(TUniQuery&)> AfterOpen;
    std::function<void(TUniQuery&)> OnFetchComplete;
    // After the fields of the table the rows go into were rebuilt at an open, before any row is
    // added: DataSet() for Open(), the provider's table for TUniProvider::Open. For fields of the
    // caller's own (calculated fields).
    std::function<void(TUniQuery&, TMemTable&)> OnAfterCreateFields;
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t v) { FTag = v; }

    // Server-side record count: with QueryRecCount on, Open first counts the rows of a plain
    // SELECT (one statement that is a SELECT, or WITH ... SELECT whose parts are all SELECTs, without
    // FOR UPDATE / INTO) as SELECT COUNT(*) over it with the same parameters. Any other statement
    // is never run twice: its count stays -1. A select the server refuses to count as a derived
    // table (a repeated column name on some servers) still opens, its count -1.
    bool QueryRecCount() const { return FQueryRecCount; }
    void SetQueryRecCount(bool v) { FQueryRecCount = v; }
    // The count of the last open; -1 when it was not counted.
    int64_t ServerRecordCount() const { return FServerRecordCount; }
    // Whether the statement may be counted by running it once more as a COUNT (see above).
    static bool IsCountableSelect(const QString& sql, TUniSqlDialect dialect);

    void Prepare();
    bool Prepared() const { return FPrepared; }
    const std::vector<TUniColumnInfo>& Columns() const { return FColumns; }

    void Execute();
    int64_t RowsAffected() const { return FRowsAffected; }

    void Open(TUniRowSink& sink);
    // Opens into DataSet().
    void Open();
    // The query's own result table (created on first use). Owned by the query.
    TMemTable& DataSet();
    // Hands the rows kept in DataSet() to the caller (a script result owns its own table); the
    // query closes its cursor first and makes a new, empty table on next use. Null when the query
    // never made one.
    std::unique_ptr<TMemTable> TakeDataSet();
    // Fetch up to rows more (0: the rest). Returns the number fetched.
    int64_t FetchNext(int64_t rows);
    void FetchAll() { FetchNext(0); }
    void Close();

    bool Active() const { return FActive; }
    bool Fetched() const { return FFetched; }
    // The rows ended early: another statement on a session that cannot interleave ended them.
    bool Truncated() const { return FTruncated; }
    int64_t FetchedCount() const { return FFetchedCount; }

    void Break();

    // Data for a COPY ... FROM STDIN that the next Execute or Open runs: the lines as psql
    // would send them, each ending in a line feed. Without it such a COPY fails with a clear
    // error (there is no input to read from).
    void SetCopyData(const QByteArray& data) {
        FCopyData = data;
        FHasCopyData = true;
    }

protected:
    // Called first by Prepare, Execute and Open: subclasses that build their statement
    // themselves (metadata) set it here.
    virtual void BeforeStatement() {}
    // A statement already in the driver's placeholder form with its values in order; SetSQL
    // leaves this mode.
    void SetDriverStatement(const QString& driverSql, std::vector<TUniBindValue> binds);
    // Whether the driver looks up the base table, column and key of each result column (the
    // dataset option ExtendedFieldsInfo, on by default): what an edit is posted back through.
    virtual bool ExtendedFieldsInfo() const;

private:
    friend class TUniConnection;
    friend class TUniProvider;
    // Runs the record count of a plain SELECT (see QueryRecCount) inside the open's run.
    void CountRecords();
    std::vector<TUniBindValue> Binds(const TUniParsedSql& parsed) const;
    TUniParsedSql Parsed() const;
    // Closes what is open and begins a statement run (see TUniConnection::Break).
    void StartRun();
    // Ends the run; a break asked for it afterwards reaches nothing.
    void FinishRun();
    // The checks, tracing and driver call every run starts with (inside the run's scope).
    std::unique_ptr<TUniDriverCursor> Run(TUniExecMode mode, TUniTraceFlag trace, bool extendedInfo);
    void ReleaseCursor();
    // The session the cursor stood on is gone: the query ends as after its own failed fetch
    // (inactive, its dataset keeping the rows read so far), so that nobody waits for rows that
    // can no longer come.
    void EndWithLostSession();
    void ApplyTrim(std::vector<TUniValue>& row) const;
    [[noreturn]] void FailOpen();

    TUniConnection* FConnection = nullptr; // Not owned; cleared when the connection is destroyed.
    QString FSQL;
    bool FDriverStatement = false;
    std::vector<TUniBindValue> FDriverBinds;
    bool FParamCheck = true;
    TUniParams FParams;
    QStringList FSpecificOptions;
    bool FTrimFixedChar = true;
    int64_t FFetchLimit = 0;
    bool FFetchLimitFinal = false;
    bool FCappedOpen = false; // the open cursor's rows end at FFetchLimit and the look-ahead
    int FFetchRows = 25;
    bool FPrepared = false;
    std::vector<TUniColumnInfo> FColumns;
    int64_t FRowsAffected = -1;
    std::shared_ptr<TUniConnection::TRunState> FRun; // the statement run in progress, if any
    bool FStartingRun = false;                       // inside BeforeStatement of a new run
    std::unique_ptr<TUniDriverCursor> FCursor;       // Owned; the open cursor.
    TUniRowSink* FSink = nullptr;                    // Not owned.
    bool FActive = false;
    bool FFetched = false;
    bool FTruncated = false;
    int64_t FFetchedCount = 0;
    bool FHasLookAhead = false;
    std::vector<TUniValue> FLookAhead;
    std::vector<TUniValue> FRow;
    QByteArray FCopyData;
    bool FHasCopyData = false;
    intptr_t FTag = 0;
    bool FQueryRecCount = false;
    int64_t FServerRecordCount = -1;
    bool FOpening = false;                       // inside the first round of Open
    std::unique_ptr<TMemTable> FDataSet;         // Owned.
    std::unique_ptr<TUniMemTableSink> FDataSink; // Owned; writes into FDataSet.
};
