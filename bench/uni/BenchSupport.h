#pragma once
// What the data access benchmarks share: each contender runs in a child process so its time and
// peak memory are its own (wait4's rusage), the figures are printed side by side, and the bench
// table's rows are made the same way everywhere.
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniQuery.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>

#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TResult {
    double Seconds = 0;
    double CpuSeconds = 0; // user + system time of the child
    long PeakKb = 0;
    long long Rows = 0;
    bool Ok = false;
};

// Waits for the child pid started when t was: its time, peak memory and whether it ended well.
inline TResult Waited(pid_t pid, const QElapsedTimer& t) {
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    TResult r;
    r.Seconds = t.nsecsElapsed() / 1e9;
    r.PeakKb = ru.ru_maxrss;
    r.CpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Runs body in a child; the child writes its row count to a pipe.
inline TResult InChild(const std::function<long long()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long long rows = -1;
        try {
            rows = body();
        } catch (const Exception& e) {
            std::fprintf(stderr, "error: %s\n", e.Message().toUtf8().constData());
        }
        if (write(fds[1], &rows, sizeof rows) != sizeof rows)
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    long long rows = -1;
    if (read(fds[0], &rows, sizeof rows) != sizeof rows)
        rows = -1;
    close(fds[0]);
    TResult r = Waited(pid, t);
    r.Rows = rows;
    r.Ok = r.Ok && rows >= 0;
    return r;
}

// Runs a command line with stdout to /dev/null.
inline TResult Command(const QStringList& argv, const QByteArray& pgPassword = QByteArray()) {
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        if (!pgPassword.isEmpty())
            setenv("PGPASSWORD", pgPassword.constData(), 1);
        std::vector<QByteArray> args;
        for (const QString& a : argv)
            args.push_back(a.toUtf8());
        std::vector<char*> p;
        for (auto& a : args)
            p.push_back(a.data());
        p.push_back(nullptr);
        execvp(p[0], p.data());
        _exit(127);
    }
    return Waited(pid, t);
}

inline void Print(const char* what, const TResult& r, const TResult* base = nullptr) {
    std::printf("  %-44s %8.3f s %7.3f cpu s %8.1f MB peak", what, r.Seconds, r.CpuSeconds,
                r.PeakKb / 1024.0);
    if (r.Rows > 0)
        std::printf("  %lld rows", r.Rows);
    if (base && base->Seconds > 0)
        std::printf("  (%.2fx time, %.2fx cpu, %.2fx memory)", r.Seconds / base->Seconds,
                    base->CpuSeconds > 0 ? r.CpuSeconds / base->CpuSeconds : 0.0,
                    double(r.PeakKb) / double(base->PeakKb));
    if (!r.Ok)
        std::printf("  FAILED");
    std::printf("\n");
}

// The run of the median CPU time of `times` runs (a shared machine's noise in single runs is
// larger than the differences the benchmarks look for).
inline TResult Median(int times, const std::function<TResult()>& run) {
    std::vector<TResult> runs;
    for (int i = 0; i < times; ++i)
        runs.push_back(run());
    std::sort(runs.begin(), runs.end(),
              [](const TResult& a, const TResult& b) { return a.CpuSeconds < b.CpuSeconds; });
    return runs[runs.size() / 2];
}

inline const char* const kSelect = "SELECT id, qty, price, name, note, amount, created, flag FROM bench";

struct TCountSink : TUniRowSink {
    long long Rows = 0;
    void Start(const std::vector<TUniColumnInfo>&) override {}
    void Append(const std::vector<TUniValue>&) override { ++Rows; }
};

// The value of a bench row's column, as the loaders write it.
inline TUniValue BenchCell(int col, int64_t row) {
    switch (col) {
    case 0:
        return TUniValue::FromInt(row);
    case 1:
        return TUniValue::FromInt(row % 1000);
    case 2:
        return TUniValue::FromFloat(row * 0.25);
    case 3:
        return TUniValue::FromText(QStringLiteral("name %1").arg(row));
    case 4:
        return TUniValue::FromText(QStringLiteral("a somewhat longer note for row %1").arg(row));
    case 5:
        return TUniValue::FromDecimal(QString::number(row * 1.01, 'f', 2));
    case 6:
        return TUniValue::FromDateTime(45000 + row / 86400.0);
    default:
        return TUniValue::FromBool(row % 2);
    }
}

// Fills table with rows bench rows through the loader; answers the seconds it took.
inline double LoadBenchRows(TUniConnection& c, const QString& table, int rows) {
    TUniLoader l(&c);
    l.SetTableName(table);
    l.OnGetColumnData = [rows](TUniLoader&, int col, int64_t row, TUniValue& v, bool& eof) {
        if (row > rows)
            eof = true;
        else
            v = BenchCell(col, row);
    };
    QElapsedTimer t;
    t.start();
    l.Load();
    return t.nsecsElapsed() / 1e9;
}
