/*
 * Checks posted messages and idle work, both of which run from the main thread's event loop and
 * not inside the call that requests them. Each test queues something, turns the loop with
 * processUntil or processFor, and then looks at what ran. Exceptions thrown by handlers end up in
 * the application exception handler, which HandlerGuard replaces to record them. Requests made on
 * workers must still run on the main thread.
 */
#include "Platform/Core/Messages.h"

#include "Platform/Core/ExceptionHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int WM_TEST = WM_USER + 7;
constexpr int WM_OTHER = WM_USER + 8;

class Receiver : public QObject {
public:
    TMessageMap Messages;
    // The message map gets the first look; events it does not take must still reach QObject, which
    // handles queued calls and deferred deletion there.
    bool event(QEvent* e) override { return Messages.Dispatch(e) || QObject::event(e); }
};

// Turns the loop for a fixed time, for checks that something does not happen, where there is no
// condition to wait for.
void processFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Processes events until pred holds (at most 5 s, so a loaded machine does not fail the test).
template <class P> bool processUntil(P pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// The installed handler captures this, so the destructor must take it out before Shown is gone.
// Declare the guard before whatever may raise errors during the test.
struct HandlerGuard {
    std::vector<QString> Shown;
    HandlerGuard() {
        SetApplicationExceptionHandler([this](const Exception& e) { Shown.push_back(e.Message()); });
    }
    ~HandlerGuard() { SetApplicationExceptionHandler(nullptr); }
};

TEST(Messages, PostedNeverSentAndCarriesParameters) {
    Receiver r;
    std::vector<std::tuple<int, qintptr, qintptr>> got;
    r.Messages.On(WM_TEST, [&](TMessage& m) { got.emplace_back(m.Msg(), m.WParam, m.LParam); });
    PostMessage(&r, WM_TEST, 11, -22);
    PostMessage(&r, WM_OTHER, 1, 2); // no handler: passed on to the receiver's own handling
    EXPECT_TRUE(got.empty()) << "a posted message waits for the event loop";
    processUntil([&] { return !got.empty(); });
    // Keeps going after the first arrival, so that an unwanted second delivery would show in the
    // count.
    processFor(20);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_tuple(int(QEvent::User) + 7, qintptr(11), qintptr(-22)));
}

TEST(Messages, HandlerErrorsGoToTheApplicationHandlerAndAbortIsSilent) {
    HandlerGuard guard;
    Receiver r;
    r.Messages.On(WM_TEST, [](TMessage& m) {
        if (m.WParam == 1)
            throw EConvertError("壊れた値");
        Abort();
    });
    PostMessage(&r, WM_TEST, 1, 0);
    // The first message raises an error and the second aborts; only the first may appear in Shown.
    PostMessage(&r, WM_TEST, 2, 0);
    processUntil([&] { return !guard.Shown.empty(); });
    processFor(20);
    EXPECT_EQ(guard.Shown, std::vector<QString>{"壊れた値"});
}

TEST(Messages, DestroyedReceiverDropsItsMessagesAndRangeIsChecked) {
    int calls = 0;
    auto r = std::make_unique<Receiver>();
    r->Messages.On(WM_TEST, [&](TMessage&) { ++calls; });
    PostMessage(r.get(), WM_TEST);
    // The receiver dies while its message is still queued; Qt removes the posted events of a
    // destroyed object.
    r.reset();
    processFor(20);
    EXPECT_EQ(calls, 0);
    // The number 5 lies below the user range and is refused at once, whereas a null receiver with
    // a valid number is no error.
    EXPECT_THROW(PostMessage(nullptr, 5), EArgumentException);
    EXPECT_NO_THROW(PostMessage(nullptr, WM_TEST));
}

TEST(Idle, RequestsAreCoalescedAndRunAfterQueuedEvents) {
    Receiver r;
    std::vector<QString> order;
    r.Messages.On(WM_TEST, [&](TMessage&) { order.push_back("message"); });
    PostMessage(&r, WM_TEST);
    RunWhenIdle(&r, 1, [&] { order.push_back("first"); });
    // Same context and same key: this request replaces the work of the one before, so "first"
    // never appears, while key 2 keeps its own entry.
    RunWhenIdle(&r, 1, [&] { order.push_back("latest"); });
    RunWhenIdle(&r, 2, [&] { order.push_back("other key"); });
    EXPECT_TRUE(order.empty());
    processUntil([&] { return order.size() >= 3; });
    EXPECT_EQ(order, (std::vector<QString>{"message", "latest", "other key"}));
    processFor(10);
    EXPECT_EQ(order.size(), 3u) << "idle work runs once";
}

TEST(Idle, WorkOfDestroyedContextIsDroppedAndErrorsAreHandled) {
    HandlerGuard guard;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    RunWhenIdle(context.get(), 1, [&] { ++runs; });
    // Key 1 is used here as well, but without a context, so it does not replace the request above.
    RunWhenIdle(nullptr, 1, [] { throw Exception("待機中の失敗"); });
    RunWhenIdle(nullptr, 2, [&] { ++runs; });
    // Destroyed before the loop turns, so its increment is lost and only key 2 brings runs to 1.
    // The error raised under key 1 must not stop key 2 from running.
    context.reset();
    processUntil([&] { return runs >= 1 && !guard.Shown.empty(); });
    processFor(20);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(guard.Shown, std::vector<QString>{"待機中の失敗"});
}

TEST(Idle, StandingHandlerRunsOncePerWake) {
    int runs = 0;
    const int id = AddIdleHandler([&] { ++runs; });
    // Three wakes before the loop gets control add up to a single run; the wake after that run
    // counts anew.
    WakeIdle();
    WakeIdle();
    WakeIdle();
    processUntil([&] { return runs >= 1; });
    processFor(20);
    EXPECT_EQ(runs, 1);
    WakeIdle();
    processUntil([&] { return runs >= 2; });
    EXPECT_EQ(runs, 2);
    RemoveIdleHandler(id);
    WakeIdle();
    processFor(30);
    EXPECT_EQ(runs, 2);
}

TEST(Idle, RequestFromWorkerRunsOnMainThread) {
    QThread* ranOn = nullptr;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { RunWhenIdle(nullptr, 9, [&] { ranOn = QThread::currentThread(); }); }));
    worker->start();
    // The worker has ended before any event is processed here, so the request must outlive the
    // thread that made it.
    worker->wait();
    processUntil([&] { return ranOn != nullptr; });
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(Idle, StandingHandlerAddedAndRemovedFromWorkerRunsOnMainThread) {
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<int> runs{0};
    int id = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        id = AddIdleHandler([&] {
            ranOn = QThread::currentThread();
            ++runs;
        });
        WakeIdle();
    }));
    worker->start();
    // Waiting for the thread also makes its write to the plain int id visible before the remover
    // reads it.
    worker->wait();
    EXPECT_TRUE(processUntil([&] { return runs >= 1; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    std::unique_ptr<QThread> remover(QThread::create([&] {
        RemoveIdleHandler(id);
        WakeIdle();
    }));
    remover->start();
    remover->wait();
    processFor(30);
    // Taken after the loop has settled, so the comparison covers only the wake that follows the
    // removal.
    const int before = runs;
    WakeIdle();
    processFor(30);
    EXPECT_EQ(runs, before);
}

TEST(Idle, HandlerRemovedBeforeItsForwardedAdditionArrivesNeverRuns) {
    int runs = 0;
    int id = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] { id = AddIdleHandler([&] { ++runs; }); }));
    worker->start();
    worker->wait();
    RemoveIdleHandler(id); // on the main thread, before the worker's addition was delivered
    WakeIdle();
    // Delivers the late addition; it must find its id already removed, or the handler would stay
    // registered with references to this test's locals.
    processFor(30);
    EXPECT_EQ(runs, 0);
}

} // namespace
