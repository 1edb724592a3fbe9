#pragma once
// TUniProvider: a memory table as the result of a TUniQuery, filled in packets, and the posting of
// the table's cached changes back to the base table of its columns.
//
// Contract:
// - Open(table, packetRecords) opens the query (its BeforeOpen / AfterOpen fire) and makes the
//   table its result: field definitions from the result columns, with where each came from
//   (TFieldDef::BaseSchema/BaseTable/BaseColumn/InKey), the fields rebuilt (the query's
//   OnAfterCreateFields is told), then at most packetRecords rows (<= 0: all). The table opens,
//   with its BeforeOpen / AfterOpen, also when the result has no row. GetNextPacket adds more.
// - With a marshal, Open runs the query on the calling (worker) thread and every touch of the
//   table (definitions, open, each round of appended rows) runs through the marshal, which runs
//   its function on the table's thread and returns when it has run. Rows go over in rounds of
//   at most 1,000 rows or 50 ms of fetching, so the table's thread shows the first rows while the
//   rest arrive. `alive` (optional) is read inside each marshalled step: false means the table is
//   gone; the step then does nothing and the fetch stops (the cursor is closed, Open returns).
// - ApplyUpdates posts the table's change log on a connection (default: the query's), one
//   statement per change in the log's order: UPDATE / DELETE find their row by the key columns
//   (upWhereKeyOnly) or by every column that can be compared (upWhereAll); INSERT lists the
//   columns that have a value. Names are quoted with the connection's quoting, values are bound
//   as parameters, and a NULL original is compared with IS NULL. The base table is that of the
//   first column that has one; only its columns are written, each once, and a change that holds a
//   value for any other column (another table's, a repeated or a computed one) refuses the apply
//   naming the row and the column (UniWritableColumns says which). upWhereKeyOnly never falls back to
//   other columns: a result without a key column of its table refuses with a clear message.
// - Every statement must affect exactly one row: the statement's own count as the driver reports
//   it, which on every driver leaves out the rows its triggers change and counts a row found even
//   when it already held the new values (SQLite: sqlite3_changes; PostgreSQL: the command tag;
//   MariaDB/MySQL: affected rows with CLIENT_FOUND_ROWS, i.e. rows matched; Firebird: the
//   statement's own record counts). Otherwise, or on any error, every
//   statement of this apply is undone (its own transaction is rolled back, or, inside the
//   caller's transaction, a savepoint taken at the start), the change log stays as it was, and
//   EUniUpdateError names the failing change and why. The savepoint takes the server's form
//   (TUniConnection::SavepointStyle); where the engine has none, the statements that went
//   through stay in the caller's transaction and the error says so (UniNoSavepointMessage). On success the
//   log is merged: the rows become unmodified, and the own transaction is committed before that.
// - One thread at a time uses a provider; Open with a marshal is the one case where the query's
//   thread and the table's thread differ.
#include "Platform/Data/ChangeLog.h"
#include "Platform/Data/FieldDefs.h"
#include "Platform/Uni/UniQuery.h"

#include <atomic>
#include <functional>
#include <memory>

class TMemTable;
class TDataSet;

enum class TUniUpdateMode { upWhereAll, upWhereKeyOnly };

// A posted change that failed: which one (0-based index in apply order), on which table, and why
// ("0 rows", "N rows" or the driver's message). The message says all of it for the user.
class EUniUpdateError : public EUniError {
public:
    EUniUpdateError(const QString& message, int rowIndex, const QString& tableName, const QString& reason,
                    int errorCode = 0, const QString& sqlState = QString())
        : EUniError(message, errorCode, sqlState), FRowIndex(rowIndex), FTableName(tableName),
          FReason(reason) {}
    int RowIndex() const { return FRowIndex; }
    const QString& TableName() const { return FTableName; }
    const QString& Reason() const { return FReason; }
    const char* ClassName() const override { return "EUniUpdateError"; }
    std::shared_ptr<Exception> Clone() const override { return std::make_shared<EUniUpdateError>(*this); }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FRowIndex = -1;
    QString FTableName;
    QString FReason;
};

// Runs fn on the thread that owns the table and returns when it has run; empty: fn is called
// directly.
using TUniMarshal = std::function<void(const std::function<void()>& fn)>;

class TUniMarshalSink;

// The result columns a table's rows were read with, for typed binds of what is posted from them.
// They hold only while the table shows those very rows: once it shows others (another open of
// any reader, a loaded packet), For gives nothing, and the post binds by the fields' own types
// instead of by the types of a result no longer shown.
class TUniResultColumns {
public:
    // table has just been made from columns (one field definition per column, in order).
    void Record(const TDataSet& table, const std::vector<TUniColumnInfo>& columns);
    void Clear();
    // The recorded columns when table shows the rows they were recorded for, else null.
    const std::vector<TUniColumnInfo>* For(const TDataSet& table) const;

private:
    const TDataSet* FTable = nullptr; // Not owned; only compared.
    std::weak_ptr<const void> FRows;
    std::vector<TUniColumnInfo> FColumns;
};

class TUniProvider {
public:
    explicit TUniProvider(TUniQuery* query = nullptr);
    ~TUniProvider();
    TUniProvider(const TUniProvider&) = delete;
    TUniProvider& operator=(const TUniProvider&) = delete;

    TUniQuery* DataSet() const { return FQuery; }
    void SetDataSet(TUniQuery* q);
    TUniUpdateMode UpdateMode() const { return FUpdateMode; }
    void SetUpdateMode(TUniUpdateMode m) { FUpdateMode = m; }

    void Open(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal = {},
              std::shared_ptr<std::atomic<bool>> alive = {});
    // More rows into the table Open filled (through marshal when given); returns how many.
    int64_t GetNextPacket(TMemTable& table, int64_t packetRecords, const TUniMarshal& marshal = {},
                          std::shared_ptr<std::atomic<bool>> alive = {});
    // The cursor is open and has rows left.
    bool MoreRows() const;
    // Ends the query's cursor (the table keeps its rows).
    void Close();

    // Posts table's changes typed by the columns its shown rows were read with: this provider's
    // own open, or the one AdoptResult took over; rows from anywhere else are posted untyped.
    void ApplyUpdates(TMemTable& table, TUniConnection* connection = nullptr);

    // Told on the table's thread (inside the marshalled step) when a result's fields have been
    // made in the table, before its rows arrive.
    std::function<void(TMemTable& table, const std::vector<TUniColumnInfo>& columns)> OnResultFields;
    // table was just filled by another provider (a worker's, on a session of its own) from
    // columns: this provider posts it with those columns from now on. Table's thread.
    void AdoptResult(TMemTable& table, const std::vector<TUniColumnInfo>& columns);

private:
    friend class TUniMarshalSink;
    TUniQuery* FQuery = nullptr; // Not owned.
    TUniUpdateMode FUpdateMode = TUniUpdateMode::upWhereKeyOnly;
    std::unique_ptr<TUniMarshalSink> FSink;
    TMemTable* FTable = nullptr; // the table of the last open; not owned
    TUniResultColumns FResult;   // the columns of the rows the table shows, for typed binds
    // The table's fields were made from columns (table's thread).
    void ResultFieldsMade(TMemTable& table, const std::vector<TUniColumnInfo>& columns);
};

// Posts the change log of any table whose field definitions carry their origin (a query's own
// table, a loaded packet), as TUniProvider::ApplyUpdates does. columns, when given, are the
// result columns the definitions were made from (one per definition, in order): their server
// type codes type the bound values.
// What a failed apply inside the caller's transaction adds when the engine has no savepoints
// (SavepointStyle ssNone) and written changes went through: they stay in that transaction.
QString UniNoSavepointMessage(int written);
void UniApplyUpdates(TUniConnection& connection, TDataSet& table, TUniUpdateMode mode,
                     const std::vector<TUniColumnInfo>* columns = nullptr);

// Which result columns a posted change can write, one flag per definition: each column of the
// base table the apply posts to, once. Columns of another table, a column chosen a second time
// (the first is the one written) and computed columns are not written; a change to one of them
// makes the apply refuse, naming the row and the column, so a result should offer them read-only.
std::vector<bool> UniWritableColumns(const TFieldDefs& defs);

// One statement of a posted change, for back ends that run it themselves.
struct TUniUpdateStatement {
    QString Sql;                   // with :p0, :p1 ... parameters
    std::vector<TUniValue> Values; // the value of each parameter, in order
    QString Table;                 // the base table, as the user knows it (for messages)
};
// The statement that posts one logged change; empty Sql when there is nothing to write (a
// modified row whose table columns did not change). Raises EUniError when the table cannot be
// posted under the mode (no base table, no key column under upWhereKeyOnly) and when the change
// holds a value for a column it cannot write (see UniWritableColumns), naming the row and column.
// Names are quoted with quote, the server's own quote character (TUniConnection::IdentifierQuote),
// or in the dialect's quoting when it is null.
TUniUpdateStatement UniUpdateStatement(const TDeltaRecord& delta, const TFieldDefs& defs,
                                       TUniSqlDialect dialect, TUniUpdateMode mode,
                                       const std::vector<TUniColumnInfo>* columns = nullptr,
                                       QChar quote = QChar());
