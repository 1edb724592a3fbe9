#include "Platform/Uni/UniMonitor.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::recursive_mutex& Lock() {
    static std::recursive_mutex m;
    return m;
}
std::vector<TUniSQLMonitor*>& Monitors() {
    static std::vector<TUniSQLMonitor*> v;
    return v;
}
std::atomic<int> gActiveCount{0};
} // namespace

TUniSQLMonitor::TUniSQLMonitor() = default;

TUniSQLMonitor::~TUniSQLMonitor() { SetActive(false); }

void TUniSQLMonitor::SetActive(bool on) {
    std::lock_guard<std::recursive_mutex> g(Lock());
    if (on == FActive)
        return;
    FActive = on;
    auto& v = Monitors();
    if (on) {
        v.push_back(this);
        ++gActiveCount;
    } else {
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        --gActiveCount;
    }
}

bool TUniSQLMonitor::AnyActive() { return gActiveCount.load() > 0; }

void TUniSQLMonitor::Notify(const TUniMonitorEvent& e) {
    if (!AnyActive())
        return;
    std::lock_guard<std::recursive_mutex> g(Lock());
    // A handler may remove monitors: walk a copy and skip those gone meanwhile.
    const std::vector<TUniSQLMonitor*> copy = Monitors();
    for (TUniSQLMonitor* m : copy) {
        const auto& v = Monitors();
        if (std::find(v.begin(), v.end(), m) == v.end() || !m->OnSQL)
            continue;
        try {
            m->OnSQL(e);
        } catch (...) {
            // A broken log handler must not fail the statement it watches.
        }
    }
}

QString UniMaskPasswords(const QString& text) {
    static const QRegularExpression quoted(
        QStringLiteral(R"((\b(?:PASSWORD|PWD|IDENTIFIED\s+BY)\s*=?\s*)('(?:[^']|'')*'|"(?:[^"]|"")*"|[^\s;,)]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString r = text;
    r.replace(quoted, QStringLiteral("\\1***"));
    return r;
}
