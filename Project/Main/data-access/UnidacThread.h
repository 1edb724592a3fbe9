#pragma once
// TUnidacThread: runs one statement at a time away from the main thread, so that the user keeps
// working and can cancel it: a select that fills a memory table, a command, or a script.
//
// Contract:
// - Every run works on a second session cloned from the caller's connection just before it
//   starts ("MultipleActiveResultSets" forced to "False", disconnected mode), and on a
//   short-lived worker thread of its own. Everything a run hands to the caller's objects (the
//   parents' open events, the rows of a select, script results, error questions, errors) reaches
//   the main thread through runOnMainSync; the end step (flags, continuation, the rows-affected
//   message) runs on the main thread after the worker has finished.
// - A run requested while one is active is ignored: nothing happens, the continuation is not
//   called.
// - Errors are shown once, on the main thread, while the worker waits; an error that follows a
//   cancel request is dropped. A failed select or command still calls its continuation; a script
//   calls it unless it was cancelled or an error escaped the worker.
// - BreakExec: the driver break, and rounds of breaks from a pool task until the run ends (a
//   break landing between two statements of a script still stops it). With force the call waits,
//   keeping the main thread's events flowing, for at most ForcedWaitRounds() rounds of about 1 ms.
//   A cancel that comes before the worker's commit-or-rollback decision always rolls back.
// - Lifetime: what the worker uses (the cloned session, its queries, the flags) is owned jointly by
//   this object and the worker. Destroying this object while a run is active breaks it with force,
//   hands the parents their events back and, once the bounded wait is over, lets go: the worker
//   finishes on its own, every step it still sends to the main thread does nothing, the
//   continuation is never called, and a break of a run whose owner is gone does nothing.
//   The components handed to a run (connection, query, provider, table, script, result list)
//   must outlive this object or the end of the run, whichever comes first; the caller does not
//   change the result list of a script while its run is active.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TCustomConnectionMod;
class TMemTable;
class TScriptResult;
class TUniConnection;
class TUniProvider;
class TUniQuery;
class TUniScript;

// The second session of a run: a clone of source's settings (Clone), its option
// "MultipleActiveResultSets" (when present, with or without a provider prefix) set to "False",
// in disconnected mode.
std::unique_ptr<TUniConnection> CloneAsyncConnection(const TUniConnection& source);

class TUnidacThread {
public:
    explicit TUnidacThread(QObject* AOwner);
    ~TUnidacThread();
    TUnidacThread(const TUnidacThread&) = delete;
    TUnidacThread& operator=(const TUnidacThread&) = delete;

    // Opens inClientDataSet asynchronously with the SQL, parameters and options of inUniQuery
    // (which stays on the caller's connection and is not run): at most inPacketRecords rows
    // (<= 0: all), handed to the main thread in rounds. The parents' open events are held back
    // during the run and called on the main thread with the run's own query / the table; they
    // are handed back when the table has opened, and at the end of the run in any case.
    // inProvider is the caller's own provider of the table; the run reads through its own and
    // hands inProvider the columns of the rows it puts in the table (AdoptResult), on the main
    // thread, as soon as the table is made from them.
    // The automatic transaction flag is not used for selects.
    void GetData(TCustomConnectionMod* inConnectionMod, TUniQuery* inUniQuery, TUniProvider* inProvider,
                 TMemTable* inClientDataSet, int64_t inPacketRecords, bool inAutoTransactionMode,
                 std::function<void()> inResultProc);
    // Runs the statement of inUniQuery (SQL and parameters) on a clone of inConnection. After
    // success (committed when it ran in its own transaction) the continuation runs and the
    // message "<n>件処理されました。" shows the rows affected (0 when the driver counts none);
    // after a failure, a cancel or a rollback no such message is shown.
    void Execute(TUniConnection* inConnection, TUniQuery* inUniQuery, bool inAutoTransactionMode,
                 std::function<void()> inResultProc);
    // Runs inUniScript's text on a clone of inConnection, statement by statement. Before each
    // statement a TScriptResult with its text is appended to inScriptResult; when the statement
    // has ended its DataSet receives the table of its rows (inactive when it returned none).
    // A failing statement asks inUniScript's OnError on the main thread. inProgress (when set)
    // hears on the main thread, right after each result is appended, how many statements have
    // run and how many the script holds.
    void ExecuteScript(TUniConnection* inConnection, TUniScript* inUniScript,
                       std::vector<std::unique_ptr<TScriptResult>>* inScriptResult,
                       bool inAutoTransactionMode, std::function<void()> inResultProc,
                       std::function<void(int Done, int Total)> inProgress = {});
    // Main thread, after each round of a select's rows has reached its table (the table's record
    // count includes them), while the run is active: for a running count.
    std::function<void(TMemTable& inTable)> OnSelectRound;
    // Main thread. Cancels the active run; with inForceTerminate waits for its end step (bounded).
    void BreakExec(bool inForceTerminate);

    // The server's count of the last select when its query counted (QueryRecCount), else the
    // record count of the table of the last select; 0 without one.
    int64_t GetRecordCount();
    bool AsyncExecuting();
    bool AsyncSelectExecuting();
    bool AsyncCommandExecuting();
    bool AsyncScriptExecuting();
    // The query of the latest command run (null before the first). Owned by this object.
    TUniQuery* AsyncCommand();
    // Rows affected by the latest command that succeeded (-1 before one did).
    int64_t RowsAffected() const;

    // Rounds of the forced wait (each about 1 ms of waiting after processing pending events).
    int ForcedWaitRounds() const { return FForcedWaitRounds; }
    void SetForcedWaitRounds(int rounds) { FForcedWaitRounds = rounds < 0 ? 0 : rounds; }
    static constexpr int DefaultForcedWaitRounds = 10001;

    // Threads of every TUnidacThread (workers, and the break rounds after a cancel) that have not
    // finished yet, their owners gone or not (for a clean shut-down).
    static int RunningWorkers();

private:
    struct TRun;
    struct TShared;
    enum class TRunKind { rkSelect, rkCommand, rkScript };
    // A new run over a clone of source (main thread); null while a run is active.
    std::shared_ptr<TRun> NewRun(TRunKind kind, const TUniConnection& source);
    // Marks the run active and starts its worker, which runs body, then the end step.
    void StartRun(const std::shared_ptr<TRun>& run, std::function<void(TRun&)> body);
    // Main thread, after the worker's body: flags, the parents' events, messages, continuation.
    void EndStep(const std::shared_ptr<TRun>& run);
    // The forced wait: true when the run's end step has run.
    bool WaitForEnd(const std::shared_ptr<TRun>& run);

    QObject* FOwner; // Not owned.
    // Jointly owned with every worker: the flags and the liveness token.
    std::shared_ptr<TShared> FShared;
    // The latest run of any kind, of a select and of a command (kept after their end for
    // GetRecordCount, AsyncCommand and RowsAffected). Jointly owned with their workers.
    std::shared_ptr<TRun> FRun, FLastSelect, FLastCommand;
    int FForcedWaitRounds = DefaultForcedWaitRounds;
    int64_t FRowsAffected = -1;
};
