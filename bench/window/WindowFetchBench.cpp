// A table of 1,000,000 rows x 8 columns opened in a page of the real main window (offscreen), as
// the table list's open command does it, with the record limiter off, asynchronously or
// synchronously. It prints when the first rows were in the table and when the grid first painted
// them, when the open ended, the CPU seconds of the whole process, its peak memory, the longest
// time the window did not answer (a 5 ms timer's longest gap; until the last row, where it began,
// and from the first row to the last) and the longest time the status did not change while rows
// arrived.
//
// Usage: WindowFetchBench prepare <engine> <work folder> [rows]
//        WindowFetchBench run <engine> <async|sync> <work folder> [rows [opens]]
//   engine: SQLite (a file in the work folder) or PostgreSQL (ORVANTA_TEST_PG_*, schema
//   bench_window). Each run goes in a process of its own, so the peak memory is its own; with
//   "opens" above 1 the page is closed after each open and the table opened again in the same
//   process (the later opens no longer pay for fonts, glyphs and pictures made once).
#include "Platform/Data/DataSet.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Fonts.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/OrvantaDxSettings.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/schema/TableListUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "bench/support/BenchConnection.h"
#include "bench/support/BenchData.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

const QString ConnName = QStringLiteral("ベンチ接続");
const QString TableName = QStringLiteral("bench_rows");
const QString PgSchema = QStringLiteral("bench_window");

QString SqliteFile(const QString& work) {
    return QDir(work).filePath(QStringLiteral("window-bench.db"));
}

std::unique_ptr<TUniConnection> Connection(const QString& engine, const QString& work, bool withSchema) {
    return BenchConnection(engine, SqliteFile(work), withSchema ? PgSchema : QString());
}

void Exec(TUniConnection& c, const QString& sql) {
    BenchExec(c, sql);
}

// Eight columns of the usual kinds: integers, a real, short and Japanese texts, a timestamp, a
// decimal. The rows come from the engine's own generator, so making them is quick.
int Prepare(const QString& engine, const QString& work, int rows) {
    if (BenchIsPg(engine)) {
        auto admin = Connection(engine, work, false);
        admin->Connect();
        Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(PgSchema));
        Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(PgSchema));
        Exec(*admin, QStringLiteral("CREATE TABLE %1.%2 (id INTEGER PRIMARY KEY, qty INTEGER, price DOUBLE "
                                    "PRECISION, code VARCHAR(20), name VARCHAR(40), note VARCHAR(60), "
                                    "created TIMESTAMP, amount NUMERIC(12,2))")
                         .arg(PgSchema, TableName));
        Exec(*admin,
             QStringLiteral("INSERT INTO %1.%2 SELECT i, i %% 1000, i * 0.25, 'C' || lpad(i::text, 10, '0'), "
                            "'品名' || (i %% 5000) || 'テスト', 'note of row ' || i || ' データ', "
                            "TIMESTAMP '2024-01-01' + i * INTERVAL '1 second', (i %% 100000) / 100.0 "
                            "FROM generate_series(1, %3) AS g(i)")
                 .arg(PgSchema, TableName)
                 .arg(rows)
                 .replace(QLatin1String("%%"), QLatin1String("%")));
        Exec(*admin, QStringLiteral("ANALYZE %1.%2").arg(PgSchema, TableName));
        return 0;
    }
    QFile::remove(SqliteFile(work));
    auto c = Connection(engine, work, false);
    c->Connect();
    Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, qty INTEGER, price REAL, code "
                            "VARCHAR(20), name VARCHAR(40), note VARCHAR(60), created DATETIME, amount "
                            "NUMERIC(12,2))")
                 .arg(TableName));
    Exec(*c, QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %2) "
                            "INSERT INTO %1 SELECT i, i % 1000, i * 0.25, 'C' || printf('%010d', i), "
                            "'品名' || (i % 5000) || 'テスト', 'note of row ' || i || ' データ', "
                            "datetime('2024-01-01', '+' || i || ' seconds'), (i % 100000) / 100.0 FROM g")
                 .arg(TableName)
                 .arg(rows));
    return 0;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Notes the first paint of a grid viewport once the grid has rows.
class TPaintWatch : public QObject {
public:
    std::function<void()> OnPaint;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const bool r = QObject::eventFilter(o, e);
        if (e->type() == QEvent::Paint && OnPaint)
            OnPaint();
        return r;
    }
};

void Settle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// One open of the table in a page of its own, measured from the open command to the paint of the
// last rows; "open" counts the opens of this process (the first pays for what is made once).
int OpenOnce(TFormMain& w, const QString& engine, bool async, int rows, int open) {
    const long rssBefore = StatusKb("VmRSS:");
    QElapsedTimer clock;
    double firstRows = -1, firstPaint = -1, end = -1;
    double lastTick = 0, maxGap = 0, maxGapArriving = 0, maxGapArrivingAt = 0, maxGapStreaming = 0;
    bool allArrived = false;
    double lastStatusChange = -1, maxStatusGap = 0;
    int statusChanges = 0;
    QString lastStatus;
    TFormDataSet* page = nullptr;
    auto findPage = [&] {
        if (!page)
            for (TFormDataSet* p : w.FormDataSetList())
                if (p->DBTableName().compare(TableName, Qt::CaseInsensitive) == 0)
                    page = p;
        return page;
    };
    auto shownRows = [&]() -> int {
        TDataSetModel* m = page && page->FrDBGrid ? page->FrDBGrid->ActiveModel() : nullptr;
        return m ? m->rowCount() : 0;
    };
    TPaintWatch watch;
    watch.OnPaint = [&] {
        if (firstPaint < 0 && findPage() && shownRows() > 0)
            firstPaint = double(clock.nsecsElapsed()) / 1e6;
    };
    bool watching = false;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        maxGap = std::max(maxGap, now - lastTick);
        // Until the last row is in the table: the gaps of the fetch itself, not of the work after it.
        if (!allArrived && now - lastTick > maxGapArriving) {
            maxGapArriving = now - lastTick;
            maxGapArrivingAt = lastTick;
        }
        // From the first rows to the last: the fetch alone, without the open command before it.
        if (!allArrived && firstRows >= 0)
            maxGapStreaming = std::max(maxGapStreaming, now - lastTick);
        lastTick = now;
        if (!findPage())
            return;
        if (!watching && page->FrDBGrid) {
            for (TGridBandedTableView* v : {page->FrDBGrid->cxGTVSpeed, page->FrDBGrid->cxGTVSyukei})
                if (v)
                    v->viewport()->installEventFilter(&watch);
            watching = true;
        }
        TDataSet* d = page->DsMod() ? page->DsMod()->DataSet() : nullptr;
        const int64_t have = d && d->Active() ? d->RecordCount() : 0;
        if (firstRows < 0 && have > 0)
            firstRows = now;
        if (have >= rows)
            allArrived = true;
        // The status is watched from the first rows or the first count it shows, whichever comes
        // first (a synchronous fetch counts rows the table does not show yet).
        const QString status = page->StatusText(6);
        if (firstRows < 0 && lastStatusChange < 0 && status.startsWith(QStringLiteral("取得：")) &&
            status != QStringLiteral("取得：0 件") && end < 0)
            lastStatusChange = now;
        if ((firstRows >= 0 || lastStatusChange >= 0) && end < 0) {
            if (lastStatusChange < 0)
                lastStatusChange = firstRows;
            if (status != lastStatus) {
                lastStatus = status;
                ++statusChanges;
                maxStatusGap = std::max(maxStatusGap, now - lastStatusChange);
                lastStatusChange = now;
            }
        }
    });
    const double cpu0 = CpuSeconds();
    clock.start();
    probe.start();
    w.FrTableList->ActOpenTable->Execute();
    const double openCommand = double(clock.nsecsElapsed()) / 1e6;
    const QString want =
        QStringLiteral("取得：") + QLocale(QLocale::English).toString(rows) + QStringLiteral(" 件");
    while (clock.elapsed() < 600000) {
        // Waits for events like the program's own loop does (the probe wakes it every 5 ms).
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (findPage() && page->DsMod() && !page->DsMod()->AsyncExecuting() && shownRows() >= rows &&
            page->StatusText(6) == want) {
            end = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // The last rows' paint.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    const double cpu = CpuSeconds() - cpu0;
    const long hwm = StatusKb("VmHWM:");
    // ORVANTA_WINDOW_BENCH_GRAB=<prefix>: pictures of the window after the open, and with the
    // page's field and filter tabs shown, so that two builds can be compared pixel for pixel.
    if (const QString grab = qEnvironmentVariable("ORVANTA_WINDOW_BENCH_GRAB"); !grab.isEmpty() && page) {
        auto save = [&](const char* what) {
            Settle();
            w.grab().save(QStringLiteral("%1-%2-%3.png").arg(grab).arg(open).arg(QLatin1String(what)));
        };
        save("open");
        page->ActTabField->Execute();
        save("fields");
        page->ActTabFilter->Execute();
        save("filters");
        page->ActTabFilter->Execute();
        save("closed");
    }
    if (end < 0) {
        std::fprintf(stderr, "the open did not end: %d rows shown, status \"%s\"\n", shownRows(),
                     page ? qPrintable(page->StatusText(6)) : "");
        return 1;
    }
    if (end >= 0 && lastStatusChange >= 0)
        maxStatusGap = std::max(maxStatusGap, end - lastStatusChange);
    std::printf(
        "%-10s %-5s open %d  rows %d  open-command %5.1f ms  first-rows %7.1f ms  first-paint %7.1f ms (+%.1f)  end %8.1f ms  cpu %6.2f s  "
        "peak %6.1f MB (+%.1f)  longest-unanswered %7.1f ms (while arriving %.1f from %.1f ms, after the first "
        "rows %.1f)  status-changes %d "
        "longest-status-gap %7.1f ms\n",
        qPrintable(engine), async ? "async" : "sync", open, rows, openCommand, firstRows, firstPaint,
        firstPaint >= 0 && firstRows >= 0 ? firstPaint - firstRows : -1.0, end, cpu, double(hwm) / 1024.0,
        double(hwm - rssBefore) / 1024.0, maxGap, maxGapArriving, maxGapArrivingAt, maxGapStreaming,
        statusChanges, maxStatusGap);
    std::fflush(stdout);
    return 0;
}

int Run(const QString& engine, bool async, const QString& work, int rows, int opens) {
    ApplicationSettei.AutoSqlLogSave = false;
    TSettingInfo setting{QStringList()};
    SettingInfo = &setting;
    SaveBenchConnection(ConnName, engine, PgSchema, SqliteFile(work), async, false);

    auto frame = std::make_unique<TFormMdiMain>();
    frame->SetMainFormFactory(MakeFormMain);
    frame->OnCloseFrame = [] {};
    frame->ShowConnectDialog = [](TFormConnect& dialog) {
        dialog.SetPanelMode(TPanelMode::smDB);
        dialog.ListConnectNames(QString(), ConnName);
        return int(mrOk);
    };
    Settle();
    frame->NewConnectionExecute(nullptr, TPanelMode::smDB);
    Settle();
    TFormMain* w = nullptr;
    for (IMainForm* f : frame->MainForms())
        if (auto* m = dynamic_cast<TFormMain*>(f); m && m->ConnectionMod())
            w = m;
    if (!w || !w->FrTableList) {
        std::fprintf(stderr, "no connected window\n");
        return 1;
    }
    w->resize(1100, 760);
    w->show();
    Settle();
    int index = -1;
    const auto& tables = w->ConnectionMod()->DBTableList();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].TableName.compare(TableName, Qt::CaseInsensitive) == 0)
            index = int(i);
    if (index < 0) {
        std::fprintf(stderr, "table %s not listed (run prepare first)\n", qPrintable(TableName));
        return 1;
    }
    w->FrTableList->SetSelectedTableIndex(index);
    Settle();

    for (int open = 1; open <= opens; ++open) {
        if (OpenOnce(*w, engine, async, rows, open) != 0)
            return 1;
        // The page goes again, so the next open builds a page of its own as the first did.
        w->ActDeletePage->Execute();
        Settle();
    }
    ScriptedDialogs().Clear();
    frame.reset();
    Settle();
    SettingInfo = nullptr;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyJapaneseApplicationFont();
    // The program's own look, as its start-up settles it before the first window.
    OrvantaDxSettings();
    InstallScriptedDialogs();
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a[1] == QLatin1String("prepare"))
        return Prepare(a[2], a[3], a.size() > 4 ? a[4].toInt() : 1000000);
    if (a.size() >= 5 && a[1] == QLatin1String("run"))
        return Run(a[2], a[3] == QLatin1String("async"), a[4], a.size() > 5 ? a[5].toInt() : 1000000,
                   a.size() > 6 ? std::max(a[6].toInt(), 1) : 1);
    std::fprintf(stderr,
                 "usage: WindowFetchBench prepare <SQLite|PostgreSQL> <work> [rows]\n"
                 "       WindowFetchBench run <SQLite|PostgreSQL> <async|sync> <work> [rows [opens]]\n");
    return 2;
}
