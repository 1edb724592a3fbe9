/*
 * Picks the OLE DB provider and matching extended properties for Excel files, and caches the
 * choice behind a mutex for the life of the process.
 */
#include "Project/Main/data-access/CheckExcelVersion.h"

#include "Platform/Ado/AdoProviders.h"

#include <mutex>

namespace {
std::mutex gCacheLock;
bool gCached = false;
QString gProvider;
QString gExtendedProperties;
} // namespace

void ChooseExcelOleDbProvider(const QStringList& providerNames, QString& provider,
                              QString& extendedProperties) {
    if (providerNames.contains(QStringLiteral("Microsoft.Jet.OLEDB.4.0"), Qt::CaseInsensitive)) {
        provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
        extendedProperties = QStringLiteral("Excel 8.0");
    } else {
        // Also the answer when neither provider is installed.
        provider = QStringLiteral("Microsoft.ACE.OLEDB.12.0");
        extendedProperties = QStringLiteral("Excel 12.0");
    }
}

void GetExcelOleDbProvider(QString& provider) {
    const std::lock_guard<std::mutex> lock(gCacheLock);
    // The provider list is read once; later calls reuse the result.
    if (!gCached) {
        QStringList names;
        GetProviderNames(names);
        ChooseExcelOleDbProvider(names, gProvider, gExtendedProperties);
        gCached = true;
    }
    provider = gProvider;
}

QString ExcelOleDbExtendedProperties() {
    const std::lock_guard<std::mutex> lock(gCacheLock);
    // Empty until GetExcelOleDbProvider has run, since only that call fills the cache.
    return gExtendedProperties;
}
