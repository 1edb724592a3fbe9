/*
 * Turns a metadata kind and its "Name=Value" restriction lines into the statement the query runs.
 * Setting a kind replaces the lines, so values are set after it; BeforeStatement then splits the
 * lines into pairs and has the driver build the statement and its binds. The kind "Restrictions"
 * takes another path unless the driver lists restrictions for it: the statement is put together
 * here from the driver's own lists.
 */
#include "Platform/Uni/UniMetaData.h"

#include "Platform/Uni/UniDriver.h"

void TUniMetaData::SetMetaDataKind(const QString& kind) {
    Close();
    FKind = kind;
    FRestrictions.clear();
    // The kind is kept without a connection, but no names are loaded; SetRestriction can still add
    // lines.
    if (!Connection())
        return;
    QStringList names;
    if (Connection()->Connected()) {
        names = Connection()->Driver().MetaDataRestrictions(kind);
    } else if (const auto driver = CreateUniDriverConnection(Connection()->ProviderName())) {
        // The restriction names are the driver's own lists: an unopened driver knows them too.
        names = driver->MetaDataRestrictions(kind);
    }
    for (const QString& n : names)
        FRestrictions << n + u'=';
    // Gives the caller a line for the filter that BeforeStatement reads, even when the driver
    // names no restriction for this kind.
    if (kind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0 &&
        !FRestrictions.contains(QStringLiteral("METADATA_NAME=")))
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
    // A name the kind did not list is added rather than refused.
    FRestrictions << name + u'=' + value;
}

QString TUniMetaData::Restriction(const QString& name) const {
    for (const QString& line : FRestrictions) {
        // Only the first '=' separates, so a value may contain more: "TABLE_NAME=a=b" splits at 10
        // into TABLE_NAME and "a=b". A line without '=' is a bare name with an empty value.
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
    // A driver that lists the restrictions itself (it names the kind's own restriction) answers
    // it like any other kind.
    if (FKind.compare(QLatin1String("Restrictions"), Qt::CaseInsensitive) == 0 &&
        d.MetaDataRestrictions(FKind).isEmpty()) {
        // Built from the driver's own lists, each value bound.
        const TUniPlaceholderStyle style = Connection()->PlaceholderStyle();
        const TUniSqlDialect dialect = Connection()->Dialect();
        const QString filter = Restriction(QStringLiteral("METADATA_NAME"));
        QStringList selects;
        std::vector<TUniBindValue> binds;
        // Numbers a placeholder by the binds pushed so far, so each call must directly follow its
        // push. The first pair gets 1 and 2, the second 3 and 4.
        auto mark = [&]() {
            const int n = int(binds.size());
            switch (style) {
            case TUniPlaceholderStyle::psDollar:
                return QStringLiteral("$%1::text").arg(n);
            case TUniPlaceholderStyle::psQuestionNumbered:
                return QStringLiteral("?%1").arg(n);
            case TUniPlaceholderStyle::psQuestion:
                break;
            }
            return QStringLiteral("?"); // positional: the binds are in the order of the marks
        };
        const QString metaName = UniQuoteIdentifier(QStringLiteral("METADATA_NAME"), dialect);
        const QString restrictionName = UniQuoteIdentifier(QStringLiteral("RESTRICTION_NAME"), dialect);
        for (const QString& kind : d.MetaDataKinds()) {
            if (!filter.isEmpty() && kind.compare(filter, Qt::CaseInsensitive) != 0)
                continue;
            // A kind without restrictions adds no select and so does not appear in the result.
            for (const QString& r : d.MetaDataRestrictions(kind)) {
                binds.push_back(TUniBindValue{TUniValue::FromText(kind), TUniDataType::dtMemo});
                const QString a = mark();
                binds.push_back(TUniBindValue{TUniValue::FromText(r), TUniDataType::dtMemo});
                const QString b = mark();
                selects << d.SelectTextsSql({a, b}, {metaName, restrictionName}, false);
            }
        }
        // Nothing matched the filter, or no kind has restrictions. A select without rows still
        // gives the result its two columns, where joining an empty list would leave no statement
        // at all.
        if (selects.isEmpty())
            selects << d.SelectTextsSql({QStringLiteral("''"), QStringLiteral("''")},
                                        {metaName, restrictionName}, true);
        // The selects are joined in the order their binds were pushed, which positional
        // placeholders depend on.
        SetDriverStatement(selects.join(QStringLiteral(" UNION ALL ")), std::move(binds));
        return;
    }
    std::vector<std::pair<QString, QString>> values;
    for (const QString& line : FRestrictions) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the name is trimmed. " TABLE_NAME = x" gives TABLE_NAME and " x", and the blank
        // stays part of the value to match.
        values.emplace_back(line.left(eq < 0 ? line.size() : eq).trimmed(),
                            eq < 0 ? QString() : line.mid(eq + 1));
    }
    TUniMetaDataQuery q = d.MetaDataQuery(FKind, values);
    SetDriverStatement(q.Sql, std::move(q.Binds));
}
