/*
 * Sorts a provider name into one of three routes by its trimmed text, without regard to case, and
 * supplies the provider list that the refusal message quotes.
 */
#include "Platform/Ado/AdoProviders.h"

QStringList AdoProviderNames() {
    return {QStringLiteral("MSDASQL"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"),
            QStringLiteral("Microsoft.ACE.OLEDB.12.0")};
}

void GetProviderNames(QStringList& names) {
    names = AdoProviderNames();
}

TAdoRoute AdoRouteOf(const QString& provider) {
    const QString p = provider.trimmed();
    if (p.isEmpty() || p.compare(QLatin1String("MSDASQL"), Qt::CaseInsensitive) == 0 ||
        p.startsWith(QLatin1String("MSDASQL."), Qt::CaseInsensitive))
        return TAdoRoute::arOdbc;
    // The prefix ends in a dot and the rest is not looked at, so the route accepts more names than
    // AdoProviderNames lists.
    if (p.startsWith(QLatin1String("Microsoft.Jet.OLEDB."), Qt::CaseInsensitive) ||
        p.startsWith(QLatin1String("Microsoft.ACE.OLEDB."), Qt::CaseInsensitive))
        return TAdoRoute::arFileEngine;
    return TAdoRoute::arUnsupported;
}

QString AdoUnsupportedProviderMessage(const QString& provider) {
    return QStringLiteral("プロバイダー「%1」はサポートされていません。使用できるプロバイダー: %2")
        .arg(provider, AdoProviderNames().join(QStringLiteral(", ")));
}
