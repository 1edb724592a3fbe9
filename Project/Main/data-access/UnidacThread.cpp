#include "Project/Main/data-access/UnidacThread.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/MainThread.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniProvider.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniScript.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/MessageDialogs.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> GRunningWorkers{0};

// Rounds of breaks a pool task adds after a cancel: a break that landed between two driver calls
// (a script between statements, a select between its count and its rows) is repeated.
constexpr int BreakAllRounds = 6;
// Then slower rounds while the run's body still works, for about a second: a server may drop a
// cancel that reaches it before it has read the statement (PostgreSQL does), and a driver sends
// another for the same round trip only after a pause of its own (20 ms for PostgreSQL).
constexpr int BreakLateRounds = 40;
constexpr std::chrono::milliseconds BreakLateInterval{25};

const QString& CancelledText() {
    static const QString text = QStringLiteral("実行はキャンセルされました。");
    return text;
}

} // namespace

std::unique_ptr<TUniConnection> CloneAsyncConnection(const TUniConnection& source) {
    std::unique_ptr<TUniConnection> c = source.Clone();
    // A second session must never share its server-side cursor state with the page's.
    static const QString mars = QStringLiteral("MultipleActiveResultSets");
    QStringList lines = c->SpecificOptions();
    for (QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString name = line.left(eq).trimmed();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0)
            name = name.mid(dot + 1).trimmed();
        if (name.compare(mars, Qt::CaseInsensitive) == 0)
            line = line.left(eq + 1) + QStringLiteral("False");
    }
    c->SetSpecificOptions(lines);
    c->SetDisconnectedMode(true);
    return c;
}

// What every run of one TUnidacThread shares with its workers.
struct TUnidacThread::TShared {
    std::mutex ExecutingLock; // guards the three flags
    bool SelectExecuting = false;
    bool CommandExecuting = false;
    bool ScriptExecuting = false;
    // The owner exists. Every step a worker sends to the main thread reads it there first.
    std::shared_ptr<std::atomic<bool>> Alive = std::make_shared<std::atomic<bool>>(true);
    // Main thread only: the owner is being destroyed (no continuation, no message any more).
    bool Destroying = false;

    bool& FlagOf(TRunKind kind) {
        return kind == TRunKind::rkSelect    ? SelectExecuting
               : kind == TRunKind::rkCommand ? CommandExecuting
                                             : ScriptExecuting;
    }
    void SetFlag(TRunKind kind, bool on) {
        std::lock_guard<std::mutex> g(ExecutingLock);
        FlagOf(kind) = on;
    }
    bool Flag(TRunKind kind) {
        std::lock_guard<std::mutex> g(ExecutingLock);
        return FlagOf(kind);
    }
    bool Any() {
        std::lock_guard<std::mutex> g(ExecutingLock);
        return SelectExecuting || CommandExecuting || ScriptExecuting;
    }
};

namespace {
// A statement of a run: it refuses to start once the run was cancelled. The check runs inside the
// statement's run on the session, so a cancel either comes before it (and is seen here) or finds
// the run begun (and the driver break reaches it).
class TAsyncQuery : public TUniQuery {
public:
    TAsyncQuery(TUniConnection* connection, std::function<bool()> breaked)
        : TUniQuery(connection), FBreaked(std::move(breaked)) {}

protected:
    void BeforeStatement() override {
        if (FBreaked())
            throw EUniCancelled(CancelledText());
    }

private:
    std::function<bool()> FBreaked;
};
} // namespace

// One run: the cloned session and the components on it, the caller's components it works for,
// and its outcome. Shared by the owner and the worker; the worker alone uses the session and its
// components while the run is active, the main thread alone touches the caller's components.
struct TUnidacThread::TRun {
    TRunKind Kind = TRunKind::rkSelect;
    std::shared_ptr<TShared> Shared;
    std::unique_ptr<TUniConnection> Connection; // Owned; declared first, so it goes last.
    std::unique_ptr<TAsyncQuery> Query;         // the select or the command
    std::unique_ptr<TUniProvider> Provider;     // the select's reader
    std::unique_ptr<TUniScript> Script;
    std::unique_ptr<TAsyncQuery> StatementQuery; // the running statement of a script

    // Guards Breaked and the worker's commit-or-rollback decision.
    std::mutex BreakLock;
    bool Breaked = false;
    std::atomic<bool> RolledBack{false};

    // Written by the worker before it asks for the end step, read by the end step.
    bool Cancelled = false; // the run stopped (or rolled back) because of a cancel
    bool Succeeded = false; // a command or script ran to its end and its work stands
    int64_t RowsAffected = -1;
    std::exception_ptr Escaped; // an error the body did not handle
    std::atomic<int64_t> ServerCount{-1};
    std::atomic<bool> BodyDone{false}; // the worker has left the run's body

    // Main thread only.
    bool Ended = false;
    int InMainStep = 0; // depth of the worker's calls running on the main thread now
    std::function<void()> ResultProc;
    TUniQuery* ParentQuery = nullptr;          // Not owned.
    TMemTable* ParentTable = nullptr;          // Not owned.
    TUniProvider* ParentProvider = nullptr;    // Not owned.
    std::function<void(TMemTable&)> RoundDone; // the owner's OnSelectRound when the run began
    std::function<void(TUniQuery&)> ParentQueryBeforeOpen, ParentQueryAfterOpen;
    std::function<void(TDataSet&)> ParentTableBeforeOpen, ParentTableAfterOpen;
    bool QueryEventsHeld = false, TableEventsHeld = false;
    int64_t PacketRecords = -1;
    std::function<void(TUniScript&, const TUniScriptStatement&, const EUniError&, TErrorAction&)>
        ParentScriptOnError;
    std::vector<std::unique_ptr<TScriptResult>>* ParentResults = nullptr; // Not owned.
    TScriptResult* CurrentResult = nullptr;                               // in *ParentResults
    bool AutoTransaction = false;

    bool IsBreaked() {
        std::lock_guard<std::mutex> g(BreakLock);
        return Breaked;
    }
    // Runs fn on the main thread and waits; nothing happens once the owner is gone.
    template <class F> void OnMain(F&& fn) {
        const std::shared_ptr<std::atomic<bool>> alive = Shared->Alive;
        runOnMainSync([&] {
            if (!alive->load())
                return;
            struct TDepth {
                int& N;
                ~TDepth() { --N; }
            } depth{++InMainStep};
            fn();
        });
    }
    std::function<bool()> BreakedProbe() {
        return [this] { return IsBreaked(); };
    }

    // Main thread: the caller's components get their own events back.
    void RestoreQueryEvents() {
        if (QueryEventsHeld && ParentQuery) {
            ParentQuery->BeforeOpen = ParentQueryBeforeOpen;
            ParentQuery->AfterOpen = ParentQueryAfterOpen;
        }
        QueryEventsHeld = false;
    }
    void RestoreParentEvents() {
        RestoreQueryEvents();
        if (TableEventsHeld && ParentTable) {
            ParentTable->BeforeOpen = ParentTableBeforeOpen;
            ParentTable->AfterOpen = ParentTableAfterOpen;
        }
        TableEventsHeld = false;
    }

    // Worker, with the caught error: shown once on the main thread unless a cancel was asked for.
    void CaughtError(std::exception_ptr error) {
        if (IsBreaked())
            return;
        try {
            OnMain([&] {
                try {
                    std::rethrow_exception(error);
                } catch (const EAbort&) {
                    // An abort is the silent error: there is nothing to show.
                } catch (const Exception& e) {
                    ShowExceptionMessage(e);
                } catch (const std::exception& e) {
                    ShowExceptionMessage(e);
                }
            });
        } catch (...) {
            // The main thread is going away: nobody is left to tell.
        }
    }

    // Worker: the open transaction of the session ends; a cancel asked for before the decision
    // rolls it back. The commit or rollback itself runs outside the lock (its rollback event
    // calls the main thread).
    void FinishTransaction() {
        if (!Connection->InTransaction()) {
            Cancelled = IsBreaked();
            return;
        }
        bool breaked;
        {
            std::lock_guard<std::mutex> g(BreakLock);
            breaked = Breaked;
        }
        Cancelled = breaked;
        if (breaked)
            Connection->Rollback();
        else
            Connection->Commit();
    }
    // Worker, after an error: an open transaction of the session is undone.
    void RollbackAfterError() {
        try {
            if (Connection->Connected() && Connection->InTransaction())
                Connection->Rollback();
        } catch (...) {
            // The run's own error is what is shown; the session closes at the run's end, which undoes its
            // transaction.
        }
    }

    // Worker: the rows of the statement just run go to its script result on the main thread.
    void HandOverStatement() {
        if (!StatementQuery)
            return;
        std::unique_ptr<TMemTable> table = StatementQuery->TakeDataSet();
        OnMain([&] {
            if (CurrentResult) {
                CurrentResult->DataSet = std::move(table);
                CurrentResult = nullptr;
            }
        });
    }
};

TUnidacThread::TUnidacThread(QObject* AOwner) : FOwner(AOwner), FShared(std::make_shared<TShared>()) {}

TUnidacThread::~TUnidacThread() {
    FShared->Destroying = true;
    if (AsyncExecuting())
        BreakExec(true);
    // The parents keep nothing of ours, whether or not the wait saw the run end.
    if (FLastSelect)
        FLastSelect->RestoreParentEvents();
    // From here a worker still running sends nothing more to the main thread.
    FShared->Alive->store(false);
}

int TUnidacThread::RunningWorkers() {
    return GRunningWorkers.load();
}

bool TUnidacThread::AsyncExecuting() {
    return FShared->Any();
}
bool TUnidacThread::AsyncSelectExecuting() {
    return FShared->Flag(TRunKind::rkSelect);
}
bool TUnidacThread::AsyncCommandExecuting() {
    return FShared->Flag(TRunKind::rkCommand);
}
bool TUnidacThread::AsyncScriptExecuting() {
    return FShared->Flag(TRunKind::rkScript);
}

TUniQuery* TUnidacThread::AsyncCommand() {
    return FLastCommand ? FLastCommand->Query.get() : nullptr;
}

int64_t TUnidacThread::RowsAffected() const {
    return FRowsAffected;
}

int64_t TUnidacThread::GetRecordCount() {
    if (!FLastSelect)
        return 0;
    if (FLastSelect->Query && FLastSelect->Query->QueryRecCount() && FLastSelect->ServerCount.load() >= 0)
        return FLastSelect->ServerCount.load();
    if (FLastSelect->ParentTable && FShared->Alive->load())
        return FLastSelect->ParentTable->RecordCount();
    return 0;
}

std::shared_ptr<TUnidacThread::TRun> TUnidacThread::NewRun(TRunKind kind, const TUniConnection& source) {
    if (AsyncExecuting())
        return nullptr;
    auto run = std::make_shared<TRun>();
    run->Kind = kind;
    run->Shared = FShared;
    run->Connection = CloneAsyncConnection(source);
    TRun* r = run.get();
    run->Connection->OnRollback = [r](TUniConnection&) {
        r->RolledBack.store(true);
        if (r->Shared->Any())
            return;
        try {
            r->OnMain([] {
                MyMessageDlg(QStringLiteral("ロールバックしました。"), TMsgDlgType::mtError,
                             {TMsgDlgBtn::mbOK});
            });
        } catch (...) {
            // The owner is gone: there is nobody left to tell.
        }
    };
    return run;
}

void TUnidacThread::StartRun(const std::shared_ptr<TRun>& run, std::function<void(TRun&)> body) {
    FRun = run;
    FShared->SetFlag(run->Kind, true);
    ++GRunningWorkers;
    try {
        std::thread([this, run = std::shared_ptr<TRun>(run), body = std::move(body)]() mutable {
            try {
                body(*run);
            } catch (...) {
                run->Escaped = std::current_exception();
            }
            run->BodyDone = true;
            // The session ends on the thread that used it.
            try {
                if (run->Provider)
                    run->Provider->Close();
                run->Connection->Disconnect();
            } catch (...) {
                // The run's outcome is settled; a session that will not close cleanly is let go with the run.
            }
            try {
                // `this` is used only while the owner is alive, which OnMain checks on the main
                // thread, where the owner is destroyed.
                run->OnMain([&] { EndStep(run); });
            } catch (...) {
                // The owner is gone: there is no end step left to run.
            }
            body = nullptr;
            run.reset();
            --GRunningWorkers;
        }).detach();
    } catch (...) {
        --GRunningWorkers;
        FShared->SetFlag(run->Kind, false);
        throw;
    }
}

void TUnidacThread::EndStep(const std::shared_ptr<TRun>& run) {
    if (run->Ended)
        return;
    run->Ended = true;
    FShared->SetFlag(run->Kind, false);
    run->RestoreParentEvents();

    // The common end: a cancel ends abnormally without a word; an error that escaped the body
    // (starting the transaction, say) is shown here.
    bool normal = !run->Cancelled && !run->IsBreaked();
    if (run->Escaped) {
        normal = false;
        if (!run->IsBreaked() && !FShared->Destroying) {
            try {
                std::rethrow_exception(run->Escaped);
            } catch (const EAbort&) {
                // An abort is the silent error: there is nothing to show.
            } catch (const Exception& e) {
                ShowExceptionMessage(e);
            } catch (const std::exception& e) {
                ShowExceptionMessage(e);
            } catch (...) {
                // An error of no known kind has no message; the run still ends as failed.
            }
        }
    }
    if (FShared->Destroying)
        return;

    const std::shared_ptr<std::atomic<bool>> alive = FShared->Alive;
    const std::function<void()> resultProc = run->ResultProc;
    const auto callResultProc = [&] {
        if (!resultProc)
            return;
        try {
            resultProc();
        } catch (const EAbort&) {
            // An abort is the silent error: there is nothing to show.
        } catch (const Exception& e) {
            ShowExceptionMessage(e);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    };
    switch (run->Kind) {
    case TRunKind::rkSelect:
        callResultProc();
        break;
    case TRunKind::rkCommand: {
        // Only a command whose work stands reports its rows; a driver that counts none gives 0.
        const bool report = run->Succeeded && !run->Cancelled && !run->RolledBack.load();
        const int64_t rows = run->RowsAffected < 0 ? 0 : run->RowsAffected;
        if (report)
            FRowsAffected = run->RowsAffected;
        callResultProc();
        // The continuation may have closed the page that owns this object.
        if (report && alive->load())
            MyMessageDlg(QString::number(rows) + QStringLiteral("件処理されました。"),
                         TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        break;
    }
    case TRunKind::rkScript:
        if (normal)
            callResultProc();
        break;
    }
}

void TUnidacThread::GetData(TCustomConnectionMod* inConnectionMod, TUniQuery* inUniQuery,
                            TUniProvider* inProvider, TMemTable* inClientDataSet, int64_t inPacketRecords,
                            bool inAutoTransactionMode, std::function<void()> inResultProc) {
    (void)inAutoTransactionMode; // a select runs in no transaction of its own
    if (!inUniQuery || !inClientDataSet || AsyncExecuting())
        return;
    const TUniConnection* source = inUniQuery->Connection();
    if (auto* uniMod = dynamic_cast<TUnidacConnectionMod*>(inConnectionMod))
        source = &uniMod->MainConnection;
    if (!source)
        throw EUniError(QStringLiteral("クエリーに接続が設定されていません。"));
    std::shared_ptr<TRun> run = NewRun(TRunKind::rkSelect, *source);
    if (!run)
        return;
    TRun* r = run.get();
    r->ParentQuery = inUniQuery;
    r->ParentProvider = inProvider;
    r->ParentTable = inClientDataSet;
    r->PacketRecords = inPacketRecords;
    r->RoundDone = OnSelectRound;
    r->ResultProc = std::move(inResultProc);
    inClientDataSet->Close();

    r->ParentQueryBeforeOpen = inUniQuery->BeforeOpen;
    r->ParentQueryAfterOpen = inUniQuery->AfterOpen;
    r->ParentTableBeforeOpen = inClientDataSet->BeforeOpen;
    r->ParentTableAfterOpen = inClientDataSet->AfterOpen;

    r->Query = std::make_unique<TAsyncQuery>(r->Connection.get(), r->BreakedProbe());
    TAsyncQuery& q = *r->Query;
    if (auto* uniMod = dynamic_cast<TUnidacConnectionMod*>(inConnectionMod))
        uniMod->SetDataSetOptions(q);
    else
        q.SetTrimFixedChar(inUniQuery->TrimFixedChar());
    q.SetSpecificOptions(inUniQuery->SpecificOptions());
    q.SetQueryRecCount(inUniQuery->QueryRecCount());
    q.SetParamCheck(inUniQuery->ParamCheck());
    q.SetSQL(inUniQuery->SQL());
    q.Params().Assign(inUniQuery->Params());
    q.SetTag(inUniQuery->Tag());
    q.OnAfterCreateFields = inUniQuery->OnAfterCreateFields;
    // The query's events fire on the worker; the parent's handlers see the run's own query on
    // the main thread.
    q.BeforeOpen = [r](TUniQuery& query) {
        r->OnMain([&] {
            if (r->ParentQueryBeforeOpen)
                r->ParentQueryBeforeOpen(query);
        });
    };
    q.AfterOpen = [r](TUniQuery& query) {
        r->ServerCount.store(query.ServerRecordCount());
        r->OnMain([&] {
            if (r->ParentQueryAfterOpen)
                r->ParentQueryAfterOpen(query);
        });
    };
    r->Provider = std::make_unique<TUniProvider>(r->Query.get());
    // The caller's provider posts what this run reads: it takes the columns of the rows the
    // moment the table is made from them, so that no edit is bound with an earlier result's types.
    r->Provider->OnResultFields = [r](TMemTable& table, const std::vector<TUniColumnInfo>& columns) {
        if (r->ParentProvider)
            r->ParentProvider->AdoptResult(table, columns);
    };

    inUniQuery->BeforeOpen = nullptr;
    inUniQuery->AfterOpen = nullptr;
    r->QueryEventsHeld = true;
    // The table opens on the main thread (the provider marshals every touch of it). Its own events
    // stay ours until the end step: an event may not replace itself while it runs.
    inClientDataSet->BeforeOpen = [r](TDataSet& ds) {
        if (r->ParentTableBeforeOpen)
            r->ParentTableBeforeOpen(ds);
    };
    inClientDataSet->AfterOpen = [r](TDataSet& ds) {
        r->RestoreQueryEvents();
        if (r->ParentTableAfterOpen)
            r->ParentTableAfterOpen(ds);
    };
    r->TableEventsHeld = true;
    FLastSelect = run;

    StartRun(run, [](TRun& run) {
        try {
            TRun* rr = &run;
            // After a cancel no further round reaches the table: the fetch stops at the next
            // one instead of converting and handing over the rows still in flight.
            const TUniMarshal marshal = [rr](const std::function<void()>& fn) {
                if (rr->IsBreaked())
                    return;
                rr->OnMain([&] {
                    if (rr->IsBreaked())
                        return;
                    fn();
                    if (!rr->RoundDone || !rr->ParentTable || !rr->ParentTable->Active() || rr->IsBreaked())
                        return;
                    try {
                        rr->RoundDone(*rr->ParentTable);
                    } catch (const EAbort&) {
                    } catch (const Exception& e) {
                        ShowExceptionMessage(e);
                    } catch (const std::exception& e) {
                        ShowExceptionMessage(e);
                    }
                });
            };
            run.Provider->Open(*run.ParentTable, run.PacketRecords, marshal, run.Shared->Alive);
            run.Provider->Close();
            run.Cancelled = run.IsBreaked();
            run.Succeeded = !run.Cancelled;
        } catch (...) {
            run.Cancelled = run.IsBreaked();
            run.CaughtError(std::current_exception());
        }
    });
}

void TUnidacThread::Execute(TUniConnection* inConnection, TUniQuery* inUniQuery, bool inAutoTransactionMode,
                            std::function<void()> inResultProc) {
    if (!inConnection || !inUniQuery || AsyncExecuting())
        return;
    std::shared_ptr<TRun> run = NewRun(TRunKind::rkCommand, *inConnection);
    if (!run)
        return;
    run->Query = std::make_unique<TAsyncQuery>(run->Connection.get(), run->BreakedProbe());
    run->Query->SetParamCheck(inUniQuery->ParamCheck());
    run->Query->SetSQL(inUniQuery->SQL());
    run->Query->Params().Assign(inUniQuery->Params());
    run->ResultProc = std::move(inResultProc);
    run->AutoTransaction = inAutoTransactionMode;
    FLastCommand = run;
    StartRun(run, [](TRun& run) {
        // A failure to start the transaction escapes the body: the end step shows it.
        if (run.AutoTransaction)
            run.Connection->StartTransaction();
        try {
            run.Query->Execute();
            run.FinishTransaction();
            run.RowsAffected = run.Query->RowsAffected();
            run.Succeeded = !run.Cancelled;
        } catch (...) {
            run.Cancelled = run.IsBreaked();
            run.RollbackAfterError();
            run.CaughtError(std::current_exception());
        }
    });
}

void TUnidacThread::ExecuteScript(TUniConnection* inConnection, TUniScript* inUniScript,
                                  std::vector<std::unique_ptr<TScriptResult>>* inScriptResult,
                                  bool inAutoTransactionMode, std::function<void()> inResultProc,
                                  std::function<void(int Done, int Total)> inProgress) {
    if (!inConnection || !inUniScript || AsyncExecuting())
        return;
    std::shared_ptr<TRun> run = NewRun(TRunKind::rkScript, *inConnection);
    if (!run)
        return;
    TRun* r = run.get();
    r->ParentScriptOnError = inUniScript->OnError;
    r->ParentResults = inScriptResult;
    r->Script = std::make_unique<TUniScript>(r->Connection.get());
    r->Script->SetSpecificOptions(inUniScript->SpecificOptions());
    r->Script->SetSQL(inUniScript->SQL());
    r->Script->BeforeExecute = [r, progress = std::move(inProgress)](
                                   TUniScript& script, const TUniScriptStatement& st, TUniQuery*& target) {
        // A cancel that came between two statements stops the script before the next one.
        if (r->IsBreaked())
            throw EUniCancelled(CancelledText());
        r->StatementQuery = std::make_unique<TAsyncQuery>(r->Connection.get(), r->BreakedProbe());
        target = r->StatementQuery.get();
        // Split before the first statement ran, so the count is the script's whole.
        const int total = int(script.Statements().size());
        r->OnMain([&] {
            if (!r->ParentResults)
                return;
            auto result = std::make_unique<TScriptResult>();
            result->SQL = st.Text;
            r->CurrentResult = result.get();
            r->ParentResults->push_back(std::move(result));
            if (progress)
                progress(int(r->ParentResults->size()) - 1, total);
        });
    };
    r->Script->AfterExecute = [r](TUniScript&, const TUniScriptStatement&, int64_t) {
        r->HandOverStatement();
    };
    r->Script->OnError = [r](TUniScript& script, const TUniScriptStatement& st, const EUniError& e,
                             TErrorAction& action) {
        r->HandOverStatement();
        // After a cancel nobody is asked: the script stops with the error, which is then dropped.
        if (r->IsBreaked())
            return;
        r->OnMain([&] {
            if (r->ParentScriptOnError)
                r->ParentScriptOnError(script, st, e, action);
        });
    };
    r->ResultProc = std::move(inResultProc);
    r->AutoTransaction = inAutoTransactionMode;
    StartRun(run, [](TRun& run) {
        if (run.AutoTransaction)
            run.Connection->StartTransaction();
        try {
            run.Script->Execute();
            run.FinishTransaction();
            run.Succeeded = !run.Cancelled;
        } catch (...) {
            run.Cancelled = run.IsBreaked();
            try {
                run.HandOverStatement();
            } catch (...) {
                // The script's own error, shown below, is the one to report.
            }
            run.RollbackAfterError();
            run.CaughtError(std::current_exception());
        }
    });
}

void TUnidacThread::BreakExec(bool inForceTerminate) {
    const std::shared_ptr<TRun> run = FRun;
    if (!run)
        return;
    {
        std::lock_guard<std::mutex> g(run->BreakLock);
        run->Breaked = true;
    }
    if (run->Ended)
        return;
    // The session's break reaches whatever runs on it: the select, the command, the script's
    // statement and any cursor still pending.
    try {
        run->Connection->Break();
    } catch (const std::exception&) {
        // Not delivered: the rounds below try again.
    }
    // Rounds from a thread of their own, for a break that landed where no statement ran yet. They
    // hold the run, so its session lives as long as they do. A thread we start ourselves hands the
    // run over in a way thread checkers see (a pool's queue hides it behind the pool's own locks),
    // and it counts among the running workers until it has let go of the run.
    ++GRunningWorkers;
    try {
        std::thread([run = std::shared_ptr<TRun>(run)]() mutable {
            for (int i = 0; i < BreakAllRounds + BreakLateRounds; ++i) {
                if (run->BodyDone.load() || !run->Shared->Any() || !run->Shared->Alive->load())
                    break;
                try {
                    run->Connection->Break();
                } catch (const std::exception&) {
                    // Not delivered: the next round tries again.
                }
                if (i < BreakAllRounds)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    std::this_thread::sleep_for(BreakLateInterval);
            }
            run.reset();
            --GRunningWorkers;
        }).detach();
    } catch (...) {
        // No thread to be had: the break above is the only one this cancel sends.
        --GRunningWorkers;
    }
    if (inForceTerminate)
        WaitForEnd(run);
}

bool TUnidacThread::WaitForEnd(const std::shared_ptr<TRun>& run) {
    // The main thread keeps its events flowing, so the worker's calls to it (rows, errors, the end
    // step) complete; a driver that ignores the break cannot hang the caller for longer than this.
    // Called from inside one of the worker's calls (a dialog's loop, an event handler), the wait
    // could never see the end: the worker waits for that very call to return.
    if (run->InMainStep > 0)
        return run->Ended;
    for (int i = 0; i < FForcedWaitRounds && !run->Ended; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (run->Ended)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return run->Ended;
}
