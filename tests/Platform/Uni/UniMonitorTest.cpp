// The SQL monitor called from several threads: handlers run with no lock of the monitor list held.
#include "Platform/Uni/UniMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A one-shot signal between threads. Wait gives up only after a bound that a working build never
// comes near; it is there so that a deadlock fails the test instead of hanging the run.
struct TLatch {
    std::mutex M;
    std::condition_variable Cv;
    bool Set = false;
    void Open() {
        std::lock_guard<std::mutex> g(M);
        Set = true;
        Cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> g(M);
        return Cv.wait_for(g, std::chrono::seconds(60), [&] { return Set; });
    }
};

TUniMonitorEvent Event(const char* text) {
    TUniMonitorEvent e;
    e.Flag = TUniTraceFlag::tfQExecute;
    e.Text = QString::fromLatin1(text);
    return e;
}

struct TToggleCase {
    const char* Name;
    // What the "main thread" does while a handler on a worker waits for it.
    void (*Toggle)(TUniSQLMonitor& waiting, std::unique_ptr<TUniSQLMonitor>& other);
};

class UniMonitorThreads : public ::testing::TestWithParam<TToggleCase> {};

// The handler hands its text to the main thread and waits for it (runOnMainSync), while the main
// thread is busy switching monitors: the main thread must get through.
TEST_P(UniMonitorThreads, AHandlerWaitingForTheThreadThatTogglesMonitorsDoesNotDeadlock) {
    TLatch entered, toggled, escape;
    TUniSQLMonitor waiting;
    auto other = std::make_unique<TUniSQLMonitor>();
    int otherCalls = 0;
    other->OnSQL = [&](const TUniMonitorEvent&) { ++otherCalls; };
    other->SetActive(true);
    waiting.OnSQL = [&](const TUniMonitorEvent&) {
        entered.Open();
        std::unique_lock<std::mutex> g(toggled.M);
        toggled.Cv.wait(g, [&] { return toggled.Set || escape.Set; });
    };
    waiting.SetActive(true);
    std::thread worker([&] { TUniSQLMonitor::Notify(Event("SELECT 1")); });
    std::thread mainThread([&] {
        entered.Wait();
        GetParam().Toggle(waiting, other);
        toggled.Open();
    });
    const bool got = toggled.Wait();
    if (!got) {
        ADD_FAILURE() << "the thread toggling monitors is blocked by a handler that waits for it";
        std::lock_guard<std::mutex> g(toggled.M);
        escape.Set = true;
        toggled.Cv.notify_all();
    }
    worker.join();
    mainThread.join();
}

INSTANTIATE_TEST_SUITE_P(
    Toggles, UniMonitorThreads,
    ::testing::Values(
        TToggleCase{"ActivateAnother",
                    [](TUniSQLMonitor&, std::unique_ptr<TUniSQLMonitor>&) {
                        TUniSQLMonitor m;
                        m.SetActive(true);
                    }},
        TToggleCase{"DeactivateAnother",
                    [](TUniSQLMonitor&, std::unique_ptr<TUniSQLMonitor>& o) { o->SetActive(false); }},
        TToggleCase{"DestroyAnother", [](TUniSQLMonitor&, std::unique_ptr<TUniSQLMonitor>& o) { o.reset(); }},
        TToggleCase{"DeactivateTheWaitingOne",
                    [](TUniSQLMonitor& w, std::unique_ptr<TUniSQLMonitor>&) { w.SetActive(false); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// A monitor switched off (or destroyed) while another handler of the same event runs is not
// called for that event afterwards.
TEST(UniMonitorThreadsRemoval, AMonitorRemovedWhileTheEventIsBeingDeliveredIsNotCalledAfterwards) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "deactivated");
        TLatch entered, removed;
        TUniSQLMonitor first;
        first.OnSQL = [&](const TUniMonitorEvent&) {
            entered.Open();
            removed.Wait();
        };
        first.SetActive(true);
        int secondCalls = 0;
        auto second = std::make_unique<TUniSQLMonitor>();
        second->OnSQL = [&secondCalls](const TUniMonitorEvent&) { ++secondCalls; };
        second->SetActive(true);
        std::thread worker([&] { TUniSQLMonitor::Notify(Event("SELECT 2")); });
        ASSERT_TRUE(entered.Wait());
        if (destroy)
            second.reset();
        else
            second->SetActive(false);
        removed.Open();
        worker.join();
        EXPECT_EQ(secondCalls, 0);
    }
}

TEST(UniMonitorThreadsRemoval, AHandlerMayDestroyItsOwnMonitor) {
    auto m = std::make_unique<TUniSQLMonitor>();
    int calls = 0;
    m->OnSQL = [&](const TUniMonitorEvent&) {
        ++calls;
        m.reset();
    };
    m->SetActive(true);
    TUniSQLMonitor::Notify(Event("SELECT 3"));
    TUniSQLMonitor::Notify(Event("SELECT 4"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(TUniSQLMonitor::AnyActive());
}

} // namespace
