/*
 * Checks that runOnMainSync runs a callable on the main thread and hands its result or exception
 * back to the caller. Called on the main thread it runs at once; called on a worker it blocks
 * until the main thread processes events. The tests therefore keep the event loop turning while a
 * worker is busy, except where the queued call is meant to be dropped.
 */
#include "Platform/Core/MainThread.h"

#include "Platform/Core/Exception.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs body on a new thread while the calling thread processes events, without which a
// runOnMainSync inside body would never return. The flag is set only after body has returned, and
// the final wait lets the thread end before its QThread object is deleted.
template <class F> void onWorker(F body) {
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        body();
        done = true;
    }));
    worker->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker->wait();
}

TEST(RunOnMainSync, DirectOnMainThread) {
    QThread* ranOn = nullptr;
    const int r = runOnMainSync([&] {
        ranOn = QThread::currentThread();
        return 5;
    });
    EXPECT_EQ(r, 5);
    EXPECT_EQ(ranOn, QThread::currentThread());
    EXPECT_TRUE(IsMainThread());
}

TEST(RunOnMainSync, WorkerBlocksUntilMainThreadRanIt) {
    QThread* ranOn = nullptr;
    QString result;
    bool workerIsMain = true;
    onWorker([&] {
        workerIsMain = IsMainThread();
        // Plain variables are enough here, because the worker stands still while the main thread
        // writes them.
        result = runOnMainSync([&] {
            ranOn = QThread::currentThread();
            return QString("答え");
        });
        runOnMainSync([&] { result += "!"; });
    });
    EXPECT_FALSE(workerIsMain);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(result, "答え!");
}

TEST(RunOnMainSync, ExceptionIsRethrownInCallerWithItsType) {
    bool caught = false;
    QString message;
    onWorker([&] {
        try {
            runOnMainSync([]() -> int { throw EConvertError("変換できません"); });
        } catch (const EConvertError& e) {
            caught = true;
            message = e.Message();
        }
    });
    EXPECT_TRUE(caught);
    EXPECT_EQ(message, "変換できません");
    // The same rule on the direct path: the call is made on the main thread, and EAbort still
    // arrives with its type.
    EXPECT_THROW(runOnMainSync([] { Abort(); }), EAbort);
}

// At shut-down the application object drops the calls still queued for it, which releases the
// waiting worker without running them: the worker must not go on with a result it never got.
TEST(RunOnMainSync, CallDroppedByTheMainThreadAbortsTheWorker) {
    std::atomic<bool> done{false};
    bool ran = false;
    bool aborted = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            const QString r = runOnMainSync([&] {
                ran = true;
                return QString("never");
            });
            (void)r;
        } catch (const EAbort&) {
            aborted = true;
        }
        done = true;
    }));
    worker->start();
    // The main thread processes no events here; it drops whatever the worker queued.
    while (!done) {
        // Queued calls travel as MetaCall events, so only that kind is removed. The removal
        // repeats until the worker is done because its call may not have been posted yet on the
        // first pass.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QThread::yieldCurrentThread();
    }
    worker->wait();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(aborted);
}

} // namespace
