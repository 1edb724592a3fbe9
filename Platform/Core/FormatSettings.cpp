#include "Platform/Core/FormatSettings.h"

#include <QMutex>
#include <map>
#include <vector>

namespace {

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
    static TFormatSettings settings = DefaultFormatSettings();
    return settings;
}

void SetFormatSettings(const TFormatSettings& settings) {
    FormatSettings() = settings;
    NotifyFormatSettingsChanged();
}

void NotifyFormatSettingsChanged() {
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
