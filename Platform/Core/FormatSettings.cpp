#include "Platform/Core/FormatSettings.h"

#include <QMutex>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace {

// Workers format values while the main thread may assign the settings, so no thread reads a record
// another thread writes. Each change is published as an immutable snapshot with a new generation;
// every thread formats with a view of its own, which it replaces by a copy of the latest snapshot
// when the generation moved since its last look. The thread that changes the settings edits its
// own view and publishes it, so its in-place edits are seen at once by itself and by the others
// after NotifyFormatSettingsChanged().
struct Published {
    QMutex Lock;
    std::shared_ptr<const TFormatSettings> Snapshot;
    std::atomic<quint64> Generation{1};
};

Published& published() {
    static Published p;
    return p;
}

struct ThreadView {
    quint64 Generation = 0;
    std::unique_ptr<TFormatSettings> Current;
    // The view before the last refresh stays alive one refresh longer, so a reference a caller
    // took before a nested call refreshed the view still points at a whole record.
    std::unique_ptr<TFormatSettings> Previous;
};

ThreadView& threadView() {
    thread_local ThreadView view;
    return view;
}

void publish(const TFormatSettings& settings, ThreadView& view) {
    auto snapshot = std::make_shared<const TFormatSettings>(settings);
    Published& p = published();
    QMutexLocker lock(&p.Lock);
    p.Snapshot = std::move(snapshot);
    view.Generation = p.Generation.load(std::memory_order_relaxed) + 1;
    p.Generation.store(view.Generation, std::memory_order_release);
}

struct Subscribers {
    QMutex Lock;
    int NextId = 1;
    std::map<int, std::function<void()>> Callbacks;
};

Subscribers& subscribers() {
    static Subscribers s;
    return s;
}

} // namespace

TFormatSettings DefaultFormatSettings() {
    TFormatSettings s;
    s.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    s.LongDateFormat = QStringLiteral("yyyy'年'M'月'd'日'");
    s.ShortTimeFormat = QStringLiteral("h:mm");
    s.LongTimeFormat = QStringLiteral("h:mm:ss");
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ThousandSeparator = QLatin1Char(',');
    s.DecimalSeparator = QLatin1Char('.');
    s.TimeAMString = QStringLiteral("午前");
    s.TimePMString = QStringLiteral("午後");
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames << QString::number(m) + QStringLiteral("月");
        s.LongMonthNames << QString::number(m) + QStringLiteral("月");
    }
    const QString days = QStringLiteral("日月火水木金土");
    for (QChar d : days) {
        s.ShortDayNames << QString(d);
        s.LongDayNames << QString(d) + QStringLiteral("曜日");
    }
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings& FormatSettings() {
    ThreadView& view = threadView();
    Published& p = published();
    if (view.Current && view.Generation == p.Generation.load(std::memory_order_acquire))
        return *view.Current;
    std::shared_ptr<const TFormatSettings> snapshot;
    quint64 generation;
    {
        QMutexLocker lock(&p.Lock);
        if (!p.Snapshot)
            p.Snapshot = std::make_shared<const TFormatSettings>(DefaultFormatSettings());
        snapshot = p.Snapshot;
        generation = p.Generation.load(std::memory_order_relaxed);
    }
    view.Previous = std::move(view.Current);
    view.Current = std::make_unique<TFormatSettings>(*snapshot);
    view.Generation = generation;
    return *view.Current;
}

void SetFormatSettings(const TFormatSettings& settings) {
    FormatSettings() = settings;
    NotifyFormatSettingsChanged();
}

void NotifyFormatSettingsChanged() {
    publish(FormatSettings(), threadView());
    // Copy first: a subscriber may subscribe or unsubscribe while it runs.
    std::vector<std::function<void()>> callbacks;
    {
        Subscribers& s = subscribers();
        QMutexLocker lock(&s.Lock);
        for (const auto& [id, cb] : s.Callbacks)
            callbacks.push_back(cb);
    }
    for (const auto& cb : callbacks)
        cb();
}

int SubscribeFormatSettingsChanged(std::function<void()> callback) {
    Subscribers& s = subscribers();
    QMutexLocker lock(&s.Lock);
    const int id = s.NextId++;
    s.Callbacks.emplace(id, std::move(callback));
    return id;
}

void UnsubscribeFormatSettingsChanged(int id) {
    Subscribers& s = subscribers();
    QMutexLocker lock(&s.Lock);
    s.Callbacks.erase(id);
}
