/*
 * Carries numbered messages through Qt's event queue and runs deferred work from a zero-interval
 * timer. PostMessage wraps its arguments in a TMessage, which the receiver's TMessageMap later
 * hands to the registered handler. The idle functions pass through onMain to one IdleDispatcher,
 * so its request list, handler map and set of removed ids are used on the main thread and need no
 * lock. Exceptions from handlers and idle work end in HandleCurrentException, so one failure does
 * not stop the work after it.
 */
#include "Platform/Core/Messages.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <set>
#include <vector>

void PostMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam) {
    // Checked before the receiver, so a bad number raises even when the receiver is null.
    if (msg < WM_USER || msg > QEvent::MaxUser)
        throw EArgumentException(QStringLiteral("message number %1 is outside the user range").arg(msg));
    if (!receiver)
        return;
    // postEvent takes ownership of the event and deletes it after delivery, so it must come from
    // the heap.
    QCoreApplication::postEvent(receiver, new TMessage(msg, wParam, lParam));
}

bool TMessageMap::Dispatch(QEvent* e) {
    const int type = int(e->type());
    if (type < WM_USER || type > QEvent::MaxUser)
        return false;
    // Another QEvent class may use the same type number; the cast keeps it from being read as a
    // TMessage.
    auto* message = dynamic_cast<TMessage*>(e);
    if (!message)
        return false;
    auto it = FHandlers.find(type);
    if (it == FHandlers.end())
        return false;
    const THandler handler = it->second; // the handler may replace itself while it runs
    try {
        handler(*message);
    } catch (...) {
        HandleCurrentException();
    }
    return true;
}

namespace {

// From a worker this only queues fn and returns, so the effect may come after the caller has moved
// on.
void onMain(std::function<void()> fn) {
    if (IsMainThread())
        fn();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

class IdleDispatcher {
public:
    static IdleDispatcher& instance() {
        static IdleDispatcher d;
        return d;
    }

    void wake() {
        // The application object owns the timer, and the QPointer turns null when it is deleted.
        if (!FTimer) {
            FTimer = new QTimer(QCoreApplication::instance());
            FTimer->setSingleShot(true);
            FTimer->setInterval(0);
            QObject::connect(FTimer, &QTimer::timeout, [this] { run(); });
        }
        // A timer already running is left alone, so several wakes before it fires give one run.
        if (!FTimer->isActive())
            FTimer->start();
    }

    void request(QObject* context, int key, std::function<void()> work) {
        for (Request& r : FRequests) {
            // HasContext is compared too, because a destroyed context also reads as null: a
            // request with no context and key 3 would otherwise land in the dead context's entry
            // for key 3 and be dropped by run().
            if (r.HasContext == (context != nullptr) && r.Context == context && r.Key == key) {
                r.Work = std::move(work);
                wake();
                return;
            }
        }
        FRequests.push_back({QPointer<QObject>(context), context != nullptr, key, std::move(work)});
        wake();
    }

    // Ids are drawn on the calling thread, so a worker gets its id at once; the handler itself is
    // added on the main thread.
    static int nextId() {
        static std::atomic<int> next{1};
        return next++;
    }

    void add(int id, std::function<void()> handler) {
        // A removal that came first (a forwarded addition still on its way) wins.
        if (FRemovedEarly.erase(id))
            return;
        FHandlers.emplace(id, std::move(handler));
    }

    void remove(int id) {
        if (!FHandlers.erase(id))
            FRemovedEarly.insert(id);
    }

private:
    struct Request {
        QPointer<QObject> Context;
        bool HasContext;
        int Key;
        std::function<void()> Work;
    };

    void run() {
        std::vector<Request> requests;
        // Work that calls request() again fills the fresh list and waits for the next run, so this
        // loop ends and its vector stays unchanged.
        requests.swap(FRequests);
        for (Request& r : requests) {
            if (r.HasContext && !r.Context)
                continue;
            try {
                r.Work();
            } catch (...) {
                HandleCurrentException();
            }
        }
        // Handlers may add or remove entries while they run, so the pass walks a copy of the ids.
        std::vector<int> ids;
        for (const auto& [id, h] : FHandlers)
            ids.push_back(id);
        for (int id : ids) {
            auto it = FHandlers.find(id); // an earlier handler may have removed this one
            if (it == FHandlers.end())
                continue;
            // The copy keeps the callable alive if the handler removes itself.
            const std::function<void()> h = it->second;
            try {
                h();
            } catch (...) {
                HandleCurrentException();
            }
        }
    }

    QPointer<QTimer> FTimer;
    std::vector<Request> FRequests;
    std::map<int, std::function<void()>> FHandlers;
    std::set<int> FRemovedEarly;
};

} // namespace

void RunWhenIdle(QObject* context, int key, std::function<void()> work) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    onMain([guard, hasContext, key, work = std::move(work)]() mutable {
        // The context may have died on the way here; passing its null pointer on would make the
        // work look context-free and run it.
        if (hasContext && !guard)
            return;
        IdleDispatcher::instance().request(guard.data(), key, std::move(work));
    });
}

int AddIdleHandler(std::function<void()> handler) {
    const int id = IdleDispatcher::nextId();
    onMain([id, handler = std::move(handler)]() mutable {
        IdleDispatcher::instance().add(id, std::move(handler));
    });
    return id;
}

void RemoveIdleHandler(int id) {
    onMain([id] { IdleDispatcher::instance().remove(id); });
}

void WakeIdle() {
    onMain([] { IdleDispatcher::instance().wake(); });
}
