#pragma once
// The ADO datasets and the command: statements on a TADOConnection whose rows are fetched into
// memory tables of the dataset layer.
//
// Contract:
// - TCustomADODataSet is a TMemTable: Open() runs its command on the connection and holds every
//   row fetched (at most MaxRecords when it is above 0) with typed fields named by the result
//   columns (for a sheet of the file engine, by its header row). Closing drops the rows; edits
//   stay in the change log until UpdateBatch sends them to the base table (whatever the lock
//   type: a post never reaches the provider by itself).
// - CommandType: cmdText (and cmdUnknown) runs CommandText as SQL with `:name` parameters
//   (Parameters, parsed when ParamCheck is on, bound, never spliced); cmdTable and
//   cmdTableDirect open the table that CommandText names ("Sheet1$", "name#csv", a table; a name
//   already in brackets or double quotes is taken as written, any other is quoted); cmdStoredProc
//   calls the procedure CommandText names with the parameters in order (ODBC); cmdFile loads the
//   file CommandText names (a data packet saved by SaveToFile).
// - The connection's OnWillExecute runs first (it may change the text, the cursor and lock
//   types and the command type; esCancel aborts silently), then the statement, then
//   OnExecuteComplete. Errors propagate after OnExecuteComplete has seen them.
// - TADOQuery: SQL text, ExecSQL (rows affected); TADOTable: a table by name; TADOCommand runs
//   statements without a result (Execute returns the rows affected).
// - Datasets detach themselves from their connection when destroyed; a connection that closes
//   closes its datasets first; one that is destroyed leaves them open (their rows are in memory)
//   without a connection.
#include "Platform/Ado/AdoConnection.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniParams.h"

#include <functional>
#include <memory>

class TCustomADODataSet : public TMemTable {
public:
    explicit TCustomADODataSet(TADOConnection* connection = nullptr);
    ~TCustomADODataSet() override;

    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* connection);

    const QString& CommandText() const { return FCommandText; }
    void SetCommandText(const QString& text);
    TCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TCommandType type);
    TCursorType CursorType() const { return FCursorType; }
    void SetCursorType(TCursorType v) { FCursorType = v; }
    TADOLockType LockType() const { return FLockType; }
    void SetLockType(TADOLockType v) { FLockType = v; }
    TCursorLocation CursorLocation() const { return FCursorLocation; }
    void SetCursorLocation(TCursorLocation v) { FCursorLocation = v; }
    int MaxRecords() const { return FMaxRecords; }
    void SetMaxRecords(int v) { FMaxRecords = v < 0 ? 0 : v; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool v);
    TUniParams& Parameters() { return FParameters; }
    const TUniParams& Parameters() const { return FParameters; }
    TUniParam& ParamByName(const QString& name) { return FParameters.ParamByName(name); }

    // Sends the pending changes of the change log (edits, inserts and deletes made since the
    // open) to the base table of the result, in one transaction of its own unless the connection
    // has one: every change must touch exactly one row, else nothing is kept, the log stays and
    // EADOError says how many rows the change would have touched. Rows are found by the key
    // columns the driver names, else by every original value (memo and blob columns left out);
    // a NULL original matches NULL. Only columns of the base table are written, each once; a
    // change to any other column (an expression, a joined table's, a repeated one) refuses the
    // apply naming the row and the column. The file engine refuses with the read-only message.
    void UpdateBatch();
    // One flag per field definition: whether UpdateBatch writes that column (see above).
    std::vector<bool> WritableColumns() const;
    // Drops the pending changes.
    void CancelBatch() { CancelUpdates(); }
    // The result columns of the last open, as the driver described them.
    const std::vector<TUniColumnInfo>& ResultColumns() const { return FColumns; }
    // The last open of the command stopped at MaxRecords while the statement still had rows.
    bool MoreRecords() const { return FMoreRecords; }

    // Rows fetched so far are reported here every few rows and at the end.
    std::function<void(TCustomADODataSet&, int64_t fetched)> OnFetchProgress;

    // ---- for the connection's schema rowsets: the dataset opens on table's rows.
    void OpenPrepared(TMemTable& table);

    // The memory table's own ways of opening (they bypass the command).
    void CreateDataSet();
    void CloneCursor(TMemTable& source, bool reset = false);
    void LoadFromBytes(const QByteArray& data);
    void LoadFromStream(QIODevice& device);
    void LoadFromFile(const QString& fileName);

protected:
    void InternalOpen() override;
    // The statement the command stands for (cmdText: the text itself).
    QString StatementText(TCommandType type, const QString& text) const;
    // Runs a statement without a result on the connection (ExecSQL); the rows affected.
    int ExecuteStatement();

private:
    friend class TADOConnection;
    void ReparseParameters();
    // The field definitions with the origin of each column, as posting sees them.
    TFieldDefs PostingDefs() const;

    TADOConnection* FConnection = nullptr; // Not owned; cleared when the connection is destroyed.
    QString FCommandText;
    TCommandType FCommandType = TCommandType::cmdText;
    TCursorType FCursorType = TCursorType::ctKeyset;
    TADOLockType FLockType = TADOLockType::ltOptimistic;
    TCursorLocation FCursorLocation = TCursorLocation::clUseClient;
    int FMaxRecords = 0;
    int FCommandTimeout = 30;
    bool FParamCheck = true;
    TUniParams FParameters;
    std::vector<TUniColumnInfo> FColumns;
    bool FOwnOpen = false; // the memory table opens itself (a clone, a load), not the command
    bool FMoreRecords = false;
};

class TADODataSet : public TCustomADODataSet {
public:
    using TCustomADODataSet::TCustomADODataSet;
};

class TADOQuery : public TCustomADODataSet {
public:
    using TCustomADODataSet::TCustomADODataSet;
    const QString& SQL() const { return CommandText(); }
    void SetSQL(const QString& text) { SetCommandText(text); }
    // Runs the statement without a result set; the rows it changed.
    int ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

private:
    int FRowsAffected = -1;
};

class TADOTable : public TCustomADODataSet {
public:
    explicit TADOTable(TADOConnection* connection = nullptr);
    const QString& TableName() const { return CommandText(); }
    void SetTableName(const QString& name) { SetCommandText(name); }
    bool TableDirect() const { return CommandType() == TCommandType::cmdTableDirect; }
    void SetTableDirect(bool v) { SetCommandType(v ? TCommandType::cmdTableDirect : TCommandType::cmdTable); }
};

class TADOCommand {
public:
    explicit TADOCommand(TADOConnection* connection = nullptr) : FConnection(connection) {}

    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* c) { FConnection = c; }
    const QString& CommandText() const { return FCommandText; }
    void SetCommandText(const QString& text);
    TCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TCommandType type) { FCommandType = type; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool v);
    TUniParams& Parameters() { return FParameters; }
    const TUniParams& Parameters() const { return FParameters; }

    // Runs the command; the rows it changed (-1 for a statement that changes none).
    int Execute();
    void Execute(int& recordsAffected) { recordsAffected = Execute(); }

private:
    void ReparseParameters();

    TADOConnection* FConnection = nullptr; // Not owned.
    QString FCommandText;
    TCommandType FCommandType = TCommandType::cmdText;
    int FCommandTimeout = 30;
    bool FParamCheck = true;
    TUniParams FParameters;
};

// The statement that opens a table by name (quoted unless already quoted; with qualified a dotted
// name is quoted part by part).
QString AdoTableStatement(const QString& tableName, bool qualified);
