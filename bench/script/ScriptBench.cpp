// A script of INSERT statements (10,000 by default) into one table run in the script window of
// the real main window (offscreen), opened by the main window's "スクリプト実行" and run by the
// window's own "スクリプト実行", asynchronously or synchronously. It prints the run's time (from
// the command to the result tabs' first paint), the CPU seconds of the whole process, its peak
// memory, and the time from the end of the script (the window's progress bar going away) to the
// result tabs' first paint.
//
// Usage: ScriptBench prepare <engine> <work folder> [statements]
//          (re)makes the empty table and writes <work>/script.sql
//        ScriptBench run <engine> <async|sync> <work folder> [statements]
//   engine: SQLite (a file in the work folder) or PostgreSQL (ORVANTA_TEST_PG_*, schema
//   bench_script). Each run goes in a process of its own, so the peak memory is its own.
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Fonts.h"
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/ui/FormConnect.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/ScriptUnit.h"
#include "bench/support/BenchConnection.h"
#include "bench/support/BenchData.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

const QString ConnName = QStringLiteral("ベンチ接続");
const QString TableName = QStringLiteral("bench_script_rows");
const QString PgSchema = QStringLiteral("bench_script");

QString SqliteFile(const QString& work) {
    return QDir(work).filePath(QStringLiteral("script-bench.db"));
}

QString ScriptFile(const QString& work) {
    return QDir(work).filePath(QStringLiteral("script.sql"));
}

std::unique_ptr<TUniConnection> Connection(const QString& engine, const QString& work) {
    return BenchConnection(engine, SqliteFile(work));
}

void Exec(TUniConnection& c, const QString& sql) {
    BenchExec(c, sql);
}

// The table's name as the script writes it: unqualified, so the window finds it through its
// connection's schema and psql through its search_path.
int Prepare(const QString& engine, const QString& work, int statements) {
    auto c = Connection(engine, work);
    if (BenchIsPg(engine)) {
        c->Connect();
        Exec(*c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(PgSchema));
        Exec(*c, QStringLiteral("CREATE SCHEMA %1").arg(PgSchema));
        Exec(*c, QStringLiteral("CREATE TABLE %1.%2 (id INTEGER PRIMARY KEY, qty INTEGER, name VARCHAR(60), "
                                "amount NUMERIC(12,2))")
                     .arg(PgSchema, TableName));
    } else {
        QFile::remove(SqliteFile(work));
        c->Connect();
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, qty INTEGER, name VARCHAR(60), "
                                "amount NUMERIC(12,2))")
                     .arg(TableName));
    }
    QFile f(ScriptFile(work));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ScriptFile(work)));
        return 1;
    }
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (int i = 1; i <= statements; ++i)
        out << QStringLiteral(
                   "INSERT INTO %1 (id, qty, name, amount) VALUES (%2, %3, '品名%4テスト', %5.%6);\n")
                   .arg(TableName)
                   .arg(i)
                   .arg(i % 1000)
                   .arg(i % 5000)
                   .arg(i % 100000)
                   .arg(i % 100, 2, 10, QLatin1Char('0'));
    return 0;
}

int64_t CountRows(const QString& engine, const QString& work) {
    auto c = Connection(engine, work);
    c->Connect();
    TUniQuery q(c.get());
    q.SetSQL(QStringLiteral("SELECT count(*) FROM %1%2")
                 .arg(BenchIsPg(engine) ? PgSchema + QLatin1Char('.') : QString(), TableName));
    q.Open();
    return q.DataSet().IsEmpty() ? 0 : q.DataSet().Fields()[0]->AsLargeInt();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Calls back on the watched widgets' paints and hides.
class TEventWatch : public QObject {
public:
    std::function<void(QObject*, QEvent::Type)> OnEvent;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        const bool r = QObject::eventFilter(o, e);
        if ((e->type() == QEvent::Paint || e->type() == QEvent::Hide) && OnEvent)
            OnEvent(o, e->type());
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

int Run(const QString& engine, bool async, const QString& work, int statements) {
    ApplicationSettei.AutoSqlLogSave = false;
    TSettingInfo setting{QStringList()};
    SettingInfo = &setting;
    SaveBenchConnection(ConnName, engine, PgSchema, SqliteFile(work), async);

    QFile scriptFile(ScriptFile(work));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no %s (run prepare first)\n", qPrintable(ScriptFile(work)));
        return 1;
    }
    const QString script = QString::fromUtf8(scriptFile.readAll());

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
    if (!w) {
        std::fprintf(stderr, "no connected window\n");
        return 1;
    }
    w->resize(1100, 760);
    w->show();
    Settle();
    w->ActScriptExec->Update();
    if (!w->ActScriptExec->Enabled() || !w->ActScriptExec->Execute()) {
        std::fprintf(stderr, "the main window's script command is not available\n");
        return 1;
    }
    Settle();
    TFormScript* form = nullptr;
    for (QWidget* tl : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TFormScript*>(tl); f && f->isVisible())
            form = f;
    if (!form) {
        std::fprintf(stderr, "no script window\n");
        return 1;
    }
    form->resize(900, 700);
    form->Editor1->SetText(script);
    Settle();
    form->ActSQLExecute->Update();
    if (!form->ActSQLExecute->Enabled()) {
        std::fprintf(stderr, "the script window cannot run\n");
        return 1;
    }

    const long rssBefore = StatusKb("VmRSS:");
    QElapsedTimer clock;
    auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    double lastStart = -1, scriptEnd = -1, firstPaint = -1;
    TEventWatch watch;
    watch.OnEvent = [&](QObject* o, QEvent::Type t) {
        if (o == form->PrgScript && t == QEvent::Hide && lastStart >= 0 && scriptEnd < 0)
            scriptEnd = now();
        else if (o == form->TabCntScriptResult->Bar && t == QEvent::Paint && scriptEnd >= 0 &&
                 firstPaint < 0 && form->TabCntScriptResult->Count() > 0)
            firstPaint = now();
    };
    form->PrgScript->installEventFilter(&watch);
    form->TabCntScriptResult->Bar->installEventFilter(&watch);
    // The progress reaches the last statement as it starts (both paths report before each one).
    const QMetaObject::Connection progressed =
        QObject::connect(form->PrgScript, &QProgressBar::valueChanged, [&](int v) {
            if (v == statements - 1 && lastStart < 0)
                lastStart = now();
        });
    ScriptedDialogs().ExpectMessage(mrOk); // "実行しました。"

    const double cpu0 = CpuSeconds();
    clock.start();
    form->ActSQLExecute->Execute();
    // Waits for events like the program's own loop does; the timer only wakes it for the time limit.
    QTimer wake;
    wake.start(100);
    while (firstPaint < 0 && clock.elapsed() < 1200000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake.stop();
    // The window's widgets hide as it goes, when the watch must not look at it any more.
    watch.OnEvent = nullptr;
    form->PrgScript->removeEventFilter(&watch);
    form->TabCntScriptResult->Bar->removeEventFilter(&watch);
    QObject::disconnect(progressed);
    const double end = now();
    const double cpu = CpuSeconds() - cpu0;
    const long hwm = StatusKb("VmHWM:");
    QStringList shown;
    for (const TShownDialog& d : ScriptedDialogs().Shown())
        shown << d.Text;
    Settle();
    if (firstPaint < 0) {
        std::fprintf(stderr, "the run did not end: %d tabs, running %d\n", form->ResultCount(),
                     int(form->ScriptRunning()));
        return 1;
    }
    if (form->ResultCount() != statements || shown != QStringList{QStringLiteral("実行しました。")}) {
        std::fprintf(stderr, "the run went wrong: %d tabs of %d, messages \"%s\"\n", form->ResultCount(),
                     statements, qPrintable(shown.join(QStringLiteral(" | "))));
        return 1;
    }
    ScriptedDialogs().Clear();
    frame.reset();
    Settle();
    SettingInfo = nullptr;
    const int64_t rows = CountRows(engine, work);
    if (rows != statements) {
        std::fprintf(stderr, "%lld rows in the table, %d expected\n", static_cast<long long>(rows),
                     statements);
        return 1;
    }
    std::printf("%-10s %-5s statements %d  total %8.1f ms  cpu %6.2f s  peak %6.1f MB (+%.1f)  "
                "last-start-to-end %6.1f ms  end-to-first-paint %6.1f ms\n",
                qPrintable(engine), async ? "async" : "sync", statements, end, cpu, double(hwm) / 1024.0,
                double(hwm - rssBefore) / 1024.0, scriptEnd - lastStart, firstPaint - scriptEnd);
    // The machine-readable total for the run script's ratio.
    std::printf("total_ms=%.1f\n", end);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ApplyJapaneseApplicationFont();
    InstallScriptedDialogs();
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a[1] == QLatin1String("prepare"))
        return Prepare(a[2], a[3], a.size() > 4 ? a[4].toInt() : 10000);
    if (a.size() >= 5 && a[1] == QLatin1String("run"))
        return Run(a[2], a[3] == QLatin1String("async"), a[4], a.size() > 5 ? a[5].toInt() : 10000);
    std::fprintf(stderr, "usage: ScriptBench prepare <SQLite|PostgreSQL> <work> [statements]\n"
                         "       ScriptBench run <SQLite|PostgreSQL> <async|sync> <work> [statements]\n");
    return 2;
}
