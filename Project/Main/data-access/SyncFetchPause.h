#pragma once
// TSyncFetchPause: the pace of a synchronous fetch's progress on the main thread.
//
// A synchronous fetch of many rows would freeze the window until its last row. The fetch's
// progress event calls Step with what reports the count so far; at the first call and then at
// most every IntervalMs the report runs and then the pending events other than the user's input:
// the window is painted and shows how far the fetch has come, while nothing the user does can
// start another run in the middle of this one. Main thread only.
#include <QCoreApplication>
#include <QElapsedTimer>

class TSyncFetchPause {
public:
    static constexpr qint64 IntervalMs = 100;
    // A new fetch begins: its first progress is reported at once, so a count shows as soon as the
    // first rows are in, however quick the whole fetch; the next a whole interval after it.
    void Restart() { FClock.invalidate(); }
    template <class F> void Step(F&& report) {
        if (FClock.isValid() && FClock.elapsed() < IntervalMs)
            return;
        report();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FClock.start();
    }

private:
    QElapsedTimer FClock;
};
