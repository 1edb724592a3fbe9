#pragma once
// Locale-dependent formats used when dates, times and numbers become text and back.
//
// Contract:
// - FormatSettings() is the process-wide record every formatter and parser uses by default. It starts
//   as DefaultFormatSettings(). Code may read it from any thread while the main thread changes it
//   (start-up and the options dialog): each thread reads a view of its own, which takes up a
//   change at its next call once the change is published by SetFormatSettings() or
//   NotifyFormatSettingsChanged(). A reference taken from it stays valid on its own thread through
//   one such change; code that formats many values takes it anew per value or per run.
// - DefaultFormatSettings() is a fresh copy of the user's default locale, which for this program is
//   the Japanese locale: "yyyy/MM/dd", "/", ":", "午前"/"午後", month names "1月".."12月", and so on.
//   It never reflects changes made to FormatSettings().
// - SetFormatSettings() replaces the process-wide record and then calls every subscriber.
//   Code that edits FormatSettings() in place calls NotifyFormatSettingsChanged() afterwards.
// - Subscribers are called on the thread that made the change, in the order they subscribed.
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

struct TFormatSettings {
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ThousandSeparator;
    QChar DecimalSeparator;
    QString TimeAMString;
    QString TimePMString;
    QStringList ShortMonthNames; // 12 entries, January first
    QStringList LongMonthNames;  // 12 entries
    QStringList ShortDayNames;   // 7 entries, Sunday first
    QStringList LongDayNames;    // 7 entries
    // Two-digit years are read as the year within this many years before the current one (or after).
    int TwoDigitYearCenturyWindow = 50;
};

// A copy of the default locale's settings (the Japanese locale).
TFormatSettings DefaultFormatSettings();

// The process-wide settings.
TFormatSettings& FormatSettings();

// Replaces the process-wide settings and notifies the subscribers.
void SetFormatSettings(const TFormatSettings& settings);

// Calls every subscriber; for code that changed FormatSettings() in place.
void NotifyFormatSettingsChanged();

// Registers a callback run after each change; the result identifies it for unsubscribing.
int SubscribeFormatSettingsChanged(std::function<void()> callback);
void UnsubscribeFormatSettingsChanged(int id);
