#include "Platform/Uni/UniMetaData.h"

void TUniMetaData::SetMetaDataKind(const QString& kind) {
    Close();
    FKind = kind;
    FRestrictions.clear();
    if (!Connection() || !Connection()->Connected())
        return;
    for (const QString& n : Connection()->Driver().MetaDataRestrictions(kind))
        FRestrictions << n + u'=';
    if (kind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0)
        FRestrictions << QStringLiteral("METADATA_NAME=");
}

void TUniMetaData::SetRestriction(const QString& name, const QString& value) {
    for (QString& line : FRestrictions) {
        const qsizetype eq = line.indexOf(u'=');
        if (line.left(eq < 0 ? line.size() : eq).compare(name, Qt::CaseInsensitive) == 0) {
            line = line.left(eq < 0 ? line.size() : eq) + u'=' + value;
            return;
        }
    }
    FRestrictions << name + u'=' + value;
}

QString TUniMetaData::Restriction(const QString& name) const {
    for (const QString& line : FRestrictions) {
        const qsizetype eq = line.indexOf(u'=');
        if (line.left(eq < 0 ? line.size() : eq).compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

QStringList TUniMetaData::MetaDataKinds() {
    if (!Connection())
        return {};
    return Connection()->Driver().MetaDataKinds();
}

void TUniMetaData::BeforeStatement() {
    TUniDriverConnection& d = Connection()->Driver();
    if (FKind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0) {
        // Built from the driver's own lists, each value bound.
        const bool dollar = Connection()->PlaceholderStyle() == TUniPlaceholderStyle::psDollar;
        const QString filter = Restriction(QStringLiteral("METADATA_NAME"));
        QStringList selects;
        std::vector<TUniBindValue> binds;
        const bool numbered = Connection()->PlaceholderStyle() == TUniPlaceholderStyle::psQuestionNumbered;
        auto mark = [&]() {
            const int n = int(binds.size());
            return dollar     ? QStringLiteral("$%1::text").arg(n)
                   : numbered ? QStringLiteral("?%1").arg(n)
                              : QStringLiteral("?");
        };
        for (const QString& kind : d.MetaDataKinds()) {
            if (!filter.isEmpty() && kind.compare(filter, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& r : d.MetaDataRestrictions(kind)) {
                binds.push_back(TUniBindValue{TUniValue::FromText(kind), TUniDataType::dtMemo});
                const QString a = mark();
                binds.push_back(TUniBindValue{TUniValue::FromText(r), TUniDataType::dtMemo});
                const QString b = mark();
                selects << d.SelectTextsSql(
                    {a, b}, {QStringLiteral("METADATA_NAME"), QStringLiteral("RESTRICTION_NAME")});
            }
        }
        if (selects.isEmpty())
            selects << d.SelectTextsSql(
                           {QStringLiteral("''"), QStringLiteral("''")},
                           {QStringLiteral("METADATA_NAME"), QStringLiteral("RESTRICTION_NAME")}) +
                           QStringLiteral(" WHERE 1 = 0");
        SetDriverStatement(selects.join(QStringLiteral(" UNION ALL ")), std::move(binds));
        return;
    }
    std::vector<std::pair<QString, QString>> values;
    for (const QString& line : FRestrictions) {
        const qsizetype eq = line.indexOf(u'=');
        values.emplace_back(line.left(eq < 0 ? line.size() : eq).trimmed(),
                            eq < 0 ? QString() : line.mid(eq + 1));
    }
    TUniMetaDataQuery q = d.MetaDataQuery(FKind, values);
    SetDriverStatement(q.Sql, std::move(q.Binds));
}
