/*
 * Lets a driver answer its metadata calls from one table of kinds, searched row by row without
 * regard to case. The same row gives the restriction names and the statement, so the names a
 * caller sees are the ones UniMetaKindQuery binds. CheckCancel turns a set cancel flag of the
 * bound run into an exception with the shared message.
 */
#include "Platform/Uni/UniDriver.h"

QStringList UniMetaKindNames(const std::vector<TUniMetaKind>& kinds) {
    QStringList r;
    for (const auto& k : kinds)
        r << QString::fromLatin1(k.Name);
    r << QStringLiteral("Restrictions");
    return r;
}

QStringList UniMetaKindRestrictions(const std::vector<TUniMetaKind>& kinds, const QString& kind) {
    for (const auto& k : kinds)
        if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            return k.Restrictions;
    return {};
}

TUniMetaDataQuery UniMetaKindQuery(const std::vector<TUniMetaKind>& kinds, const QString& kind,
                                   const std::vector<std::pair<QString, QString>>& restrictions,
                                   TUniDataType bindType) {
    for (const auto& k : kinds) {
        if (kind.compare(QLatin1String(k.Name), Qt::CaseInsensitive) != 0)
            continue;
        TUniMetaDataQuery q;
        q.Sql = QString::fromLatin1(k.Sql);
        for (const QString& name : k.Restrictions) {
            TUniBindValue b;
            b.DataType = bindType;
            // No break: the last non-empty value for a name wins. The bind is pushed even without
            // one, or later placeholders would take the wrong values.
            for (const auto& r : restrictions)
                if (r.first.compare(name, Qt::CaseInsensitive) == 0 && !r.second.isEmpty())
                    b.Value = TUniValue::FromText(r.second);
            q.Binds.push_back(b);
        }
        return q;
    }
    throw EUniError(QStringLiteral("メタデータの種類「%1」はサポートされていません。").arg(kind));
}

QString UniCancelledMessage() {
    return QStringLiteral("実行がキャンセルされました。");
}

void TUniDriverConnection::CheckCancel() const {
    if (CancelRequested())
        throw EUniCancelled(UniCancelledMessage());
}
