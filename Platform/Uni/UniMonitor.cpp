#include "Platform/Uni/UniMonitor.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// A monitor's place in the process-wide list. Notify takes the list and each handler under short
// locks and calls the handler with no lock held: a handler that waits for another thread (the
// main thread, through runOnMainSync) must never hold up a thread that toggles a monitor.
struct TUniMonitorSlot {
    std::mutex Lock;
    TUniSQLMonitor* Owner = nullptr; // null once the monitor is deactivated or destroyed
};

namespace {
std::mutex& ListLock() {
    static std::mutex m;
    return m;
}
std::vector<std::shared_ptr<TUniMonitorSlot>>& Slots() {
    static std::vector<std::shared_ptr<TUniMonitorSlot>> v;
    return v;
}
std::atomic<int> gActiveCount{0};
} // namespace

TUniSQLMonitor::TUniSQLMonitor() = default;

TUniSQLMonitor::~TUniSQLMonitor() {
    SetActive(false);
}

void TUniSQLMonitor::SetActive(bool on) {
    if (on == FActive)
        return;
    FActive = on;
    if (on) {
        FSlot = std::make_shared<TUniMonitorSlot>();
        FSlot->Owner = this;
        std::lock_guard<std::mutex> g(ListLock());
        Slots().push_back(FSlot);
        ++gActiveCount;
        return;
    }
    {
        std::lock_guard<std::mutex> g(ListLock());
        auto& v = Slots();
        v.erase(std::remove(v.begin(), v.end(), FSlot), v.end());
        --gActiveCount;
    }
    // From here no Notify takes this handler any more; one that already took it calls its copy.
    {
        std::lock_guard<std::mutex> g(FSlot->Lock);
        FSlot->Owner = nullptr;
    }
    FSlot.reset();
}

bool TUniSQLMonitor::AnyActive() {
    return gActiveCount.load() > 0;
}

void TUniSQLMonitor::Notify(const TUniMonitorEvent& e) {
    if (!AnyActive())
        return;
    std::vector<std::shared_ptr<TUniMonitorSlot>> registered;
    {
        std::lock_guard<std::mutex> g(ListLock());
        registered = Slots();
    }
    for (const auto& slot : registered) {
        // Taken just before the call, so a monitor deactivated meanwhile is skipped; the copy
        // keeps the handler alive should its monitor be destroyed while it runs.
        std::function<void(const TUniMonitorEvent&)> handler;
        {
            std::lock_guard<std::mutex> g(slot->Lock);
            if (!slot->Owner || !slot->Owner->OnSQL)
                continue;
            handler = slot->Owner->OnSQL;
        }
        try {
            handler(e);
        } catch (...) {
            // A broken log handler must not fail the statement it watches.
        }
    }
}

QString UniMaskPasswords(const QString& text) {
    // An ODBC value in braces may hold ';' and blanks: it is masked to its closing brace.
    static const QRegularExpression quoted(
        QStringLiteral(
            R"((\b(?:PASSWORD|PWD|IDENTIFIED\s+BY)\s*=?\s*)('(?:[^']|'')*'|"(?:[^"]|"")*"|\{(?:[^}]|\}\})*\}|[^\s;,)]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString r = text;
    r.replace(quoted, QStringLiteral("\\1***"));
    return r;
}
