#pragma once
// TSyncFetchPause: the pace of a synchronous fetch's progress on the main thread.
//
// A synchronous fetch of many rows would freeze the window until its last row. The fetch's
// progress event calls Step with what reports the count so far; at most every IntervalMs the
// report runs and then the pending events other than the user's input: the window is painted and
// shows how far the fetch has come, while nothing the user does can start another run in the
// middle of this one. Main thread only.
#include <QCoreApplication>
#include <QElapsedTimer>

class TSyncFetchPause {
public:
    static constexpr qint64 IntervalMs = 100;
    TSyncFetchPause() { FClock.start(); }
    // The next pause is a whole interval from now (a new fetch begins).
    void Restart() { FClock.restart(); }
    template <class F> void Step(F&& report) {
        if (FClock.elapsed() < IntervalMs)
            return;
        report();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FClock.restart();
    }

private:
    QElapsedTimer FClock;
};
