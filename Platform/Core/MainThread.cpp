#include "Platform/Core/MainThread.h"

#include "Platform/Core/Exception.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {

// A call a worker hands to the main thread. The call itself goes through a queue guarded by a lock
// of ours, and its end is told back under another, so the hand-over in both directions is a
// synchronisation that thread checkers see; the blocking connection below only wakes the main
// thread and carries nothing (Qt's own queue and semaphore live in a library built without them).
struct TMainCall {
    const std::function<void()>* Fn = nullptr;
    std::mutex Lock;
    bool Ran = false;
};

std::mutex& pendingLock() {
    static std::mutex lock;
    return lock;
}

std::deque<std::shared_ptr<TMainCall>>& pendingCalls() {
    static std::deque<std::shared_ptr<TMainCall>> calls;
    return calls;
}

void RunPendingCalls() {
    for (;;) {
        std::shared_ptr<TMainCall> call;
        {
            std::lock_guard<std::mutex> g(pendingLock());
            if (pendingCalls().empty())
                return;
            call = pendingCalls().front();
            pendingCalls().pop_front();
        }
        std::lock_guard<std::mutex> g(call->Lock);
        call->Ran = true;
        (*call->Fn)();
    }
}

} // namespace

void RunOnMainThreadBlocking(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    // The application object drops calls still queued for it when it goes away (shut-down); that
    // releases this thread without fn having run, and the caller must not use a result it never got.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw EAbort(QStringLiteral("the main thread did not run the call"));
    auto call = std::make_shared<TMainCall>();
    call->Fn = &fn;
    {
        std::lock_guard<std::mutex> g(pendingLock());
        pendingCalls().push_back(call);
    }
    QMetaObject::invokeMethod(
        app, [] { RunPendingCalls(); }, Qt::BlockingQueuedConnection);
    {
        // Dropped unrun: take it back so that no later wake-up runs it after this frame is gone.
        std::lock_guard<std::mutex> g(pendingLock());
        auto& calls = pendingCalls();
        calls.erase(std::remove(calls.begin(), calls.end(), call), calls.end());
    }
    std::lock_guard<std::mutex> g(call->Lock);
    if (!call->Ran)
        throw EAbort(QStringLiteral("the main thread did not run the call"));
}
