/*
 * Turns the saved connections, the connection history and a list of recent files into gallery
 * entries, narrowed by a filter text. The three list functions walk their source, test each name
 * with PassesFilter and build the entries; both connection lists leave the details to
 * ConnectionEntry, which reads them from the saved settings. Nothing is cached, so each call
 * reflects the settings of that moment.
 */
#include "Project/Main/shell/BackstageLists.h"

#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The value of "key=" in the saved UniDAC lines; the key compares without regard to case, as the
// connection module reads it.
QString LineValue(const QString& lines, const QString& key) {
    // The equals sign belongs to the prefix, so the key "Server" does not match a line such as
    // "ServerPort=1". The first matching line wins and the value keeps any further equals signs:
    // "Server=a=b" gives "a=b". A missing key gives an empty string.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
        QString l = line;
        // Splitting at the line feed leaves a carriage return at the end of lines saved with both;
        // it would otherwise become part of the value.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.startsWith(prefix, Qt::CaseInsensitive))
            return l.mid(prefix.size());
    }
    return QString();
}

TXMLConnectHistoryType ConnectHistory(TSettingInfo& setting) {
    return setting.IXMLSetting().System().Application().ConnectHistory();
}

} // namespace

bool PassesFilter(const QString& text, const QString& filter) {
    return filter.isEmpty() || text.contains(filter, Qt::CaseInsensitive);
}

TBackstageEntry ConnectionEntry(TSettingInfo& setting, const QString& connectionName) {
    TBackstageEntry entry;
    entry.Caption = connectionName;
    entry.ImageIndex = ConnectionGalleryImage;
    const TXMLConnectionType node = setting.GetConnectionXMLNode(connectionName, false);
    // A name without a saved node, such as a history entry whose connection was deleted, still
    // gets its caption and picture.
    if (node.IsNull())
        return entry;
    switch (setting.GetConnectionType(connectionName)) {
    case TConnectionType::ctAdo: {
        const QString text = TAdoConnectionMod::GetConnectionStr(node);
        entry.Description = TAdoConnectionMod::GetConnectionStringValue(text, QStringLiteral("Provider")) +
                            QStringLiteral(":   ") +
                            TAdoConnectionMod::GetConnectionStringValue(text, QStringLiteral("Data Source"));
        entry.Hint = TAdoConnectionMod::GetConnectionStringValue(text, QStringLiteral("Initial Catalog"));
        break;
    }
    case TConnectionType::ctUnidac: {
        const QString lines = TUnidacConnectionMod::GetConnectionStr(node);
        // The separator is added even when a key is missing, so with neither value present the
        // description is just the separator.
        entry.Description = LineValue(lines, QStringLiteral("ProviderName")) + QStringLiteral(":   ") +
                            LineValue(lines, QStringLiteral("Server"));
        entry.Hint = LineValue(lines, QStringLiteral("Database"));
        break;
    }
    case TConnectionType::ctNon:
        break;
    }
    return entry;
}

TConnectionGalleryEntries ConnectionGalleryEntries(TSettingInfo& setting, const QString& filter) {
    TConnectionGalleryEntries result;
    const TXMLConnectHistoryType history = ConnectHistory(setting);
    const QStringList& saved = setting.ConnectList();
    int counted = 0;
    // The limit applies to names that pass the filter, not to entries listed. If two of the first
    // six passing names are no longer saved, Recent ends up with four entries and the seventh name
    // is not looked at.
    for (int i = 0; i < history.Count() && counted < ConnectionGalleryRecentMax; ++i) {
        const QString name = history.Items(i);
        if (!PassesFilter(name, filter))
            continue;
        ++counted;
        // This comparison is exact, unlike the filter: a history name that differs from the saved
        // one only in case is not listed.
        if (!name.isEmpty() && saved.contains(name))
            result.Recent.append(ConnectionEntry(setting, name));
    }
    for (int i = saved.size() - 1; i >= 0; --i)
        if (PassesFilter(saved[i], filter))
            result.All.append(ConnectionEntry(setting, saved[i]));
    return result;
}

// Unlike the Recent part of the gallery, this has no upper limit and does not ask whether the
// connection is still saved.
QList<TBackstageEntry> RecentConnectionEntries(TSettingInfo& setting, const QString& filter) {
    QList<TBackstageEntry> result;
    const TXMLConnectHistoryType history = ConnectHistory(setting);
    for (int i = 0; i < history.Count(); ++i) {
        const QString name = history.Items(i);
        if (!name.isEmpty() && PassesFilter(name, filter))
            result.append(ConnectionEntry(setting, name));
    }
    return result;
}

QList<TBackstageEntry> RecentFileEntries(const TXMLStringListType& list, const QString& filter) {
    QList<TBackstageEntry> result;
    for (int i = 0; i < list.Count(); ++i) {
        const QString path = list.Items(i);
        if (path.isEmpty() || !PassesFilter(path, filter))
            continue;
        TBackstageEntry entry;
        // Only the last extension is dropped: "report.2.sql" becomes "report.2". The filter was
        // tested against the whole path, so a folder name can match as well.
        entry.Caption = QFileInfo(path).completeBaseName();
        entry.Description = path;
        entry.ImageIndex = RecentFileImage;
        result.append(entry);
    }
    return result;
}
