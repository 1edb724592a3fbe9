// The program's start-up as orvanta runs it, timed from the moment the process was spawned
// (ORVANTA_BENCH_T0: CLOCK_REALTIME in nanoseconds, taken by the script just before it starts the
// process) to the first idle moment after the first main window is shown and exposed.
//
// Usage: StartupBench [--stay] [--screenshot file.png] [program arguments...]
//   --stay        keep running after the figure is printed (for a window finder to see it)
//   --screenshot  write a picture of the screen (the window when there is no screen to grab)
// Prints "first-window-idle-ms <value>" on stdout.
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/shell/MdiMainUnit.h"

#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

qint64 nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Wakes the idle check whenever a window is shown, exposed or painted.
class TWindowWatch : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Expose || e->type() == QEvent::Show || e->type() == QEvent::Paint)
            WakeIdle();
        return QObject::eventFilter(o, e);
    }
};

} // namespace

int main(int argc, char** argv) {
    const qint64 t0 =
        qEnvironmentVariableIsSet("ORVANTA_BENCH_T0") ? qgetenv("ORVANTA_BENCH_T0").toLongLong() : nowNs();
    bool stay = false;
    QString screenshot;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--stay"))
            stay = true;
        else if (a == QLatin1String("--screenshot") && i + 1 < argc)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        else
            arguments << a;
    }

    TOrvantaApplication app(argc, argv);
    int status = 0;
    {
        TOrvantaStartup startup(arguments);
        if (!startup.Start())
            return 1;
        TFormMdiMain* frame = startup.Frame();
        TWindowWatch watch;
        app.installEventFilter(&watch);
        bool done = false;
        const int idle = AddIdleHandler([&] {
            if (done)
                return;
            for (IMainForm* f : frame->MainForms()) {
                QWidget* w = f->Window();
                if (!w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
                    continue;
                done = true;
                const double ms = double(nowNs() - t0) / 1e6;
                std::printf("first-window-idle-ms %.1f\n", ms);
                std::fflush(stdout);
                if (!screenshot.isEmpty()) {
                    QPixmap shot;
                    if (QScreen* s = w->screen())
                        shot = s->grabWindow(0);
                    if (shot.isNull())
                        shot = w->grab();
                    shot.save(screenshot);
                }
                if (!stay)
                    frame->ActTerminate->Execute();
                return;
            }
        });
        status = app.exec();
        RemoveIdleHandler(idle);
        app.removeEventFilter(&watch);
        startup.Shutdown();
    }
    return status;
}
