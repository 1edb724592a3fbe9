// How long a cancel of an asynchronous open takes, through the whole result-set module (the
// runner's cloned session and worker, the provider's rounds to the main thread): the time from
// the cancel call to the run's end (its continuation on the main thread), for cancels at drawn
// moments of a long select (while the server computes the rows, while they stream in), per
// driver. Prints the median and the 95th percentile of each driver.
//
//   CancelLatencyBench [rounds]   the server drivers run when scripts/test-servers has exported
//                                 their coordinates (bench/dsmod/run-cancel starts them)
#include "Project/Main/data-access/UnidacCleintDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

class TBenchConnectionMod : public TUnidacConnectionMod {
public:
    bool GetAsyncMode() override { return true; }
};

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

struct TDriver {
    const char* Name;
    const char* Needs; // the variable that must be set; null for none
    std::function<void(TUniConnection&)> Set;
    QString Sql;
};

void SetServer(TUniConnection& c, const char* provider, const char* key) {
    const QByteArray k(key);
    c.SetProviderName(provider);
    c.SetServer(Env("ORVANTA_TEST_" + k + "_HOST"));
    c.SetPort(qgetenv("ORVANTA_TEST_" + k + "_PORT").toInt());
    c.SetUsername(Env("ORVANTA_TEST_" + k + "_USER"));
    c.SetPassword(Env("ORVANTA_TEST_" + k + "_PASSWORD"));
    c.SetDatabase(Env("ORVANTA_TEST_" + k + "_DB"));
}

void SetOdbc(TUniConnection& c, const char* dsnVar, const char* key) {
    c.SetProviderName("ODBC");
    c.SetServer(QStringLiteral("DSN=") + Env(dsnVar));
    if (key) {
        const QByteArray k(key);
        c.SetUsername(Env("ORVANTA_TEST_" + k + "_USER"));
        c.SetPassword(Env("ORVANTA_TEST_" + k + "_PASSWORD"));
    }
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// One asynchronous open cancelled delayMs after it was asked for; the time from the cancel call
// to the continuation, or -1 when the run ended before the cancel.
double CancelOnce(TBenchConnectionMod& mod, const QString& sql, int delayMs) {
    auto* ds = static_cast<TUnidacCleintDsMod*>(mod.MakeDatsetMod(nullptr, 0));
    ds->SetSQL(sql);
    QElapsedTimer c;
    bool finished = false;
    double ms = -1;
    ds->DataSetOpen([&] {
        if (c.isValid())
            ms = c.nsecsElapsed() / 1e6;
        finished = true;
    });
    QTimer::singleShot(delayMs, [&] {
        if (finished)
            return;
        c.start();
        ds->AsyncSelectExecuteCancel(false);
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ds->BeforeDestruction();
    delete ds;
    while (TUnidacThread::RunningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 40;
    QTemporaryDir dir;
    const QString sqliteFile = dir.filePath("cancel-bench.db");
    const QString sqliteSeries =
        QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000000) "
                       "SELECT n, 'row ' || n AS label FROM c");
    const QString pgSeries =
        QStringLiteral("SELECT g AS n, 'row ' || g AS label FROM generate_series(1, 3000000) g");
    const QString mySeries =
        QStringLiteral("SELECT seq AS n, concat('row ', seq) AS label FROM seq_1_to_3000000");
    const std::vector<TDriver> drivers = {
        {"SQLite", nullptr,
         [&](TUniConnection& c) {
             c.SetProviderName("SQLite");
             c.SetDatabase(sqliteFile);
             c.SetSpecificOptions({"ForceCreateDatabase=True"});
         },
         sqliteSeries},
        {"PostgreSQL", "ORVANTA_TEST_PG_HOST", [](TUniConnection& c) { SetServer(c, "PostgreSQL", "PG"); },
         pgSeries},
        {"MySQL (MariaDB)", "ORVANTA_TEST_MY_HOST", [](TUniConnection& c) { SetServer(c, "MySQL", "MY"); },
         mySeries},
        {"InterBase (Firebird)", "ORVANTA_TEST_FB_HOST",
         [](TUniConnection& c) { SetServer(c, "InterBase", "FB"); },
         QStringLiteral(
             "SELECT a.rdb$type AS n, b.rdb$type_name AS label FROM rdb$types a CROSS JOIN rdb$types b "
             "CROSS JOIN rdb$types d")},
        {"ODBC (SQLite)", "ORVANTA_TEST_ODBC_SQLITE_DSN",
         [&](TUniConnection& c) {
             c.SetProviderName("ODBC");
             c.SetServer(
                 QStringLiteral("DSN=%1;Database={%2}").arg(Env("ORVANTA_TEST_ODBC_SQLITE_DSN"), sqliteFile));
         },
         sqliteSeries},
        {"ODBC (PostgreSQL)", "ORVANTA_TEST_ODBC_PG_DSN",
         [](TUniConnection& c) { SetOdbc(c, "ORVANTA_TEST_ODBC_PG_DSN", "PG"); }, pgSeries},
        {"ODBC (MariaDB)", "ORVANTA_TEST_ODBC_MY_DSN",
         [](TUniConnection& c) { SetOdbc(c, "ORVANTA_TEST_ODBC_MY_DSN", "MY"); }, mySeries},
    };
    std::mt19937 random(12345);
    std::printf(
        "cancel of an asynchronous open, cancel call to the run's end (%d cancels each, at 0-150 ms)\n",
        rounds);
    for (const TDriver& d : drivers) {
        if (d.Needs && qgetenv(d.Needs).isEmpty()) {
            std::printf("  %-22s skipped (%s not set)\n", d.Name, d.Needs);
            continue;
        }
        try {
            TBenchConnectionMod mod;
            d.Set(mod.MainConnection);
            mod.MainConnection.Connect();
            std::vector<double> times;
            int early = 0;
            for (int i = 0; i < rounds; ++i) {
                const double ms = CancelOnce(mod, d.Sql, int(random() % 151));
                if (ms < 0)
                    ++early;
                else
                    times.push_back(ms);
            }
            std::printf("  %-22s p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms  (%zu cancels", d.Name,
                        Percentile(times, 0.5), Percentile(times, 0.95), Percentile(times, 1.0),
                        times.size());
            if (early)
                std::printf(", %d runs ended first", early);
            std::printf(")\n");
        } catch (const Exception& e) {
            std::printf("  %-22s error: %s\n", d.Name, e.Message().toUtf8().constData());
        }
    }
    return 0;
}
