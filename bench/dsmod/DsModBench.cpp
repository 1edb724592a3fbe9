// The asynchronous open of a result page, through the whole result-set module (UniDAC back end,
// the runner's cloned session and worker, the provider's rounds to the main thread): time until
// the first 1,000 rows are visible on the main thread, time to the end, peak memory, and the time
// from a cancel request to the end of the run. Printed beside the data access layer's own
// synchronous fetch of the same rows into a memory table. Each figure comes from a child process
// of its own, so its peak memory is its own.
//
//   DsModBench <work folder>     PostgreSQL parts run when ORVANTA_TEST_PG_* are set
//   DsModBench <work folder> pg  the PostgreSQL parts alone
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/UnidacCleintDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacThread.h"

#include "BenchSupport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 1000000;
constexpr int kFirstRows = 1000;

// The module asks its connection whether pages run asynchronously; a saved connection says so in
// the settings, the benchmark says so here.
class TBenchConnectionMod : public TUnidacConnectionMod {
public:
    bool GetAsyncMode() override { return true; }
};

using TConnect = std::function<void(TUniConnection&)>;

// CPU time of every thread of this process so far.
double ProcessCpuMs() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return (double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec)) /
           1e3;
}

long PeakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct TFigures {
    double FirstMs = -1;   // first kFirstRows rows visible on the main thread
    double TotalMs = -1;   // open request to the continuation
    double CancelMs = -1;  // cancel request to the continuation
    double ConnectMs = -1; // a session's connect (what every asynchronous run pays for its clone)
    double CpuMs = -1;     // CPU time of every thread of the process from the open request to the end
    long long Rows = 0;    // rows in the module's dataset at the end
    long PeakKb = 0;
    bool Ok = false;
};

// Runs body in a child process with an application object of its own; its figures come back
// through a pipe.
TFigures InChildProcess(const std::function<TFigures()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TFigures f;
        try {
            f = body();
        } catch (const Exception& e) {
            std::fprintf(stderr, "error: %s\n", e.Message().toUtf8().constData());
        }
        if (write(fds[1], &f, sizeof f) != sizeof f)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    TFigures f;
    if (read(fds[0], &f, sizeof f) != sizeof f)
        f = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    f.Ok = f.Ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// The layer's own fetch: one synchronous open of every row into a memory table.
TFigures LayerFetch(const TConnect& connect) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TUniConnection c;
    connect(c);
    QElapsedTimer t;
    t.start();
    c.Connect();
    const double connectMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const double cpu = ProcessCpuMs();
    TUniQuery q(&c);
    q.SetSQL(kSelect);
    q.Open();
    TFigures f;
    f.TotalMs = t.nsecsElapsed() / 1e6;
    f.CpuMs = ProcessCpuMs() - cpu;
    f.ConnectMs = connectMs;
    f.Rows = q.DataSet().RecordCount();
    f.PeakKb = PeakKb();
    f.Ok = f.Rows == kRows;
    return f;
}

// An asynchronous open through the module; with cancel, a cancel is asked for as soon as the
// first rows are visible.
TFigures ModuleOpen(const TConnect& connect, bool cancel) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TBenchConnectionMod mod;
    connect(mod.MainConnection);
    mod.MainConnection.Connect();
    auto* ds = static_cast<TUnidacCleintDsMod*>(mod.MakeDatsetMod(nullptr, 0));
    ds->SetSQL(kSelect);

    TFigures f;
    QElapsedTimer t, c;
    bool finished = false;
    // Looked at each time the main thread has handled what was pending: what a grid would show.
    const QMetaObject::Connection watch =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (f.FirstMs >= 0)
                return;
            TDataSet* d = ds->DataSet();
            if (d && d->Active() && d->RecordCount() >= kFirstRows) {
                f.FirstMs = t.nsecsElapsed() / 1e6;
                if (cancel) {
                    c.start();
                    ds->AsyncSelectExecuteCancel(false);
                }
            }
        });
    t.start();
    const double cpu = ProcessCpuMs();
    ds->DataSetOpen([&] {
        f.TotalMs = t.nsecsElapsed() / 1e6;
        f.CpuMs = ProcessCpuMs() - cpu;
        if (cancel && c.isValid())
            f.CancelMs = c.nsecsElapsed() / 1e6;
        finished = true;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(watch);
    f.Rows = ds->DataSet() ? ds->DataSet()->RecordCount() : 0;
    f.PeakKb = PeakKb();
    f.Ok = f.FirstMs >= 0 && (cancel ? f.CancelMs >= 0 : f.Rows == kRows);
    ds->BeforeDestruction();
    delete ds;
    while (TUnidacThread::RunningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return f;
}

void PrintLine(const char* what, const TFigures& f, const TFigures* base = nullptr) {
    std::printf("  %-46s", what);
    if (f.FirstMs >= 0)
        std::printf("  first %d rows %8.1f ms", kFirstRows, f.FirstMs);
    else
        std::printf("  %27s", "");
    std::printf("  end %9.1f ms  cpu %9.1f ms", f.TotalMs, f.CpuMs);
    if (f.CancelMs >= 0)
        std::printf("  cancel->end %6.1f ms", f.CancelMs);
    std::printf("  %7.1f MB peak  %lld rows", f.PeakKb / 1024.0, f.Rows);
    if (base && base->TotalMs > 0 && f.CancelMs < 0)
        std::printf("  (%.2fx time, %.2fx cpu, %.2fx memory)", f.TotalMs / base->TotalMs,
                    base->CpuMs > 0 ? f.CpuMs / base->CpuMs : 0.0, double(f.PeakKb) / double(base->PeakKb));
    if (f.ConnectMs >= 0)
        std::printf("  (connect %.1f ms before)", f.ConnectMs);
    if (!f.Ok)
        std::printf("  FAILED");
    std::printf("\n");
}

void Compare(const char* title, const TConnect& connect) {
    std::printf("%s: %d rows x 8 columns\n", title, kRows);
    const TFigures layer = InChildProcess([&] { return LayerFetch(connect); });
    PrintLine("TUniQuery::Open into a memory table (sync)", layer);
    for (int i = 0; i < 3; ++i) {
        const TFigures module = InChildProcess([&] { return ModuleOpen(connect, false); });
        PrintLine("module, asynchronous open", module, &layer);
    }
    for (int i = 0; i < 3; ++i) {
        const TFigures cancelled = InChildProcess([&] { return ModuleOpen(connect, true); });
        PrintLine("module, asynchronous open, cancelled", cancelled);
    }
}

QString SqliteFile(const QString& dir) {
    const QString file = dir + "/dsmod-bench.db";
    if (!QFile::exists(file)) {
        TUniConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(file);
        c.SetSpecificOptions({"ForceCreateDatabase=True", "JournalMode=jmOff"});
        c.Connect();
        TUniQuery q(&c);
        q.SetSQL(
            "CREATE TABLE bench (id INTEGER PRIMARY KEY, qty INT, price REAL, name VARCHAR(40), note TEXT, "
            "amount NUMERIC(12,2), created DATETIME, flag BOOLEAN)");
        q.Execute();
        q.SetSQL(
            QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                           "INSERT INTO bench SELECT n, n % 1000, n * 0.25, 'name ' || n, "
                           "'a somewhat longer note for row ' || n, round(n * 1.01, 2), "
                           "datetime(1700000000 + n, 'unixepoch'), n % 2 FROM c")
                .arg(kRows));
        q.Execute();
    }
    return file;
}

void SetPg(TUniConnection& c) {
    c.SetProviderName("PostgreSQL");
    c.SetServer(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")));
    c.SetPort(qgetenv("ORVANTA_TEST_PG_PORT").toInt());
    c.SetUsername(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")));
    c.SetPassword(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
    c.SetDatabase(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
}

void PgTable() {
    TUniConnection c;
    SetPg(c);
    c.Connect();
    TUniQuery q(&c);
    q.SetSQL("SELECT count(*) FROM pg_class WHERE relname = 'bench' AND relkind = 'r'");
    q.Open();
    const bool here = q.DataSet().Fields()[0]->AsInteger() > 0;
    q.Close();
    if (here) {
        q.SetSQL("SELECT count(*) FROM bench");
        q.Open();
        if (q.DataSet().Fields()[0]->AsInteger() == kRows)
            return;
        q.Close();
    }
    q.SetParamCheck(false);
    q.SetSQL(
        "DROP TABLE IF EXISTS bench; CREATE TABLE bench (id int PRIMARY KEY, qty int, price double precision, "
        "name varchar(40), note text, amount numeric(12,2), created timestamp, flag boolean)");
    q.Execute();
    LoadBenchRows(c, "bench", kRows);
    q.SetSQL("ANALYZE bench");
    q.Execute();
}

} // namespace

int main(int argc, char** argv) {
    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/orvanta-dsmod-bench";
    QDir().mkpath(dir);
    const bool pgOnly = argc > 2 && qstrcmp(argv[2], "pg") == 0;
    if (!pgOnly) {
        const QString file = SqliteFile(dir);
        Compare("SQLite (file database)", [file](TUniConnection& c) {
            c.SetProviderName("SQLite");
            c.SetDatabase(file);
        });
    }
    if (qgetenv("ORVANTA_TEST_PG_HOST").isEmpty()) {
        std::printf("PostgreSQL: skipped (ORVANTA_TEST_PG_* not set; run bench/dsmod/run)\n");
        return 0;
    }
    PgTable();
    Compare("PostgreSQL (test cluster)", SetPg);
    return 0;
}
