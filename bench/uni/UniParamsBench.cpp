// Parameter handling figures: parse, list and bind a statement of n parameters, each used twice,
// for growing n. Linear handling shows as a constant time per parameter.
//
//   UniParamsBench
#include "Platform/Uni/UniParams.h"
#include "Platform/Uni/UniSql.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

int main() {
    std::printf("%10s %12s %12s %12s %14s\n", "params", "parse ms", "rebuild ms", "lookup ms",
                "ns per param");
    for (int n : {1000, 10000, 70000, 200000}) {
        QString sql = QStringLiteral("INSERT INTO t VALUES (");
        for (int i = 0; i < n; ++i)
            sql += (i ? QStringLiteral(", :p") : QStringLiteral(":p")) + QString::number(i);
        sql += QStringLiteral(") RETURNING ");
        for (int i = n - 1; i >= 0; --i)
            sql += QStringLiteral(":P") + QString::number(i) + (i ? QStringLiteral(", ") : QString());

        QElapsedTimer t;
        t.start();
        const TUniParsedSql parsed =
            ParseUniSql(sql, TUniSqlDialect::sdPostgreSQL, TUniPlaceholderStyle::psDollar);
        const double parseMs = t.nsecsElapsed() / 1e6;

        t.restart();
        TUniParams params;
        params.Rebuild(parsed.Names);
        const double rebuildMs = t.nsecsElapsed() / 1e6;

        // What a run does: every name of the statement looked up for its value.
        t.restart();
        int64_t found = 0;
        for (const QString& name : parsed.Names)
            found += params.FindParam(name) != nullptr;
        const double lookupMs = t.nsecsElapsed() / 1e6;

        const double perParam = (parseMs + rebuildMs + lookupMs) * 1e6 / n;
        std::printf("%10d %12.2f %12.2f %12.2f %14.0f%s\n", n, parseMs, rebuildMs, lookupMs, perParam,
                    found == n && parsed.Names.size() == n ? "" : "  (wrong count)");
    }
    return 0;
}
