#pragma once
// The entries of the application menu's galleries, computed from the settings without widgets.
//
// Contract:
// - PassesFilter: the text contains the filter, without regard to case; an empty filter passes
//   everything.
// - ConnectionGalleryEntries: Recent walks the connection history from the first entry; each
//   entry that passes the filter counts and the walk stops after six counted entries; a counted
//   entry is listed only when it is not blank and names a saved connection. All lists every saved
//   connection name, from the last to the first, that passes the filter.
// - ConnectionEntry: caption the name, image 6. An ADO connection describes itself with its
//   string's Provider, ":   " and Data Source, hint Initial Catalog; a UniDAC connection with its
//   ProviderName, ":   " and Server, hint Database. Other connections have neither.
// - RecentConnectionEntries: every non-blank history entry that passes the filter, as above
//   (whether the connection still exists or not).
// - RecentFileEntries: every non-blank entry that passes the filter; caption the file name without
//   folder and extension, description the full path, image 7.
#include "Project/Main/foundation/XMLSettingType.h"

#include <QList>
#include <QString>

class TSettingInfo;

struct TBackstageEntry {
    QString Caption;
    QString Description;
    QString Hint;
    int ImageIndex = -1;
};

inline constexpr int ConnectionGalleryRecentMax = 6;
inline constexpr int ConnectionGalleryImage = 6;
inline constexpr int RecentFileImage = 7;

struct TConnectionGalleryEntries {
    QList<TBackstageEntry> Recent;
    QList<TBackstageEntry> All;
};

bool PassesFilter(const QString& text, const QString& filter);
TBackstageEntry ConnectionEntry(TSettingInfo& setting, const QString& connectionName);
TConnectionGalleryEntries ConnectionGalleryEntries(TSettingInfo& setting, const QString& filter);
QList<TBackstageEntry> RecentConnectionEntries(TSettingInfo& setting, const QString& filter);
QList<TBackstageEntry> RecentFileEntries(const TXMLStringListType& list, const QString& filter);
