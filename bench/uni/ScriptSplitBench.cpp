// Script splitting as the script doubles: INSERT statements (one in ten with a string holding a
// ';', one in fifty a trigger-like BEGIN ... END body on SQLite), split for each dialect, and a
// PostgreSQL dump whose every tenth statement is a COPY with data lines. Prints microseconds per
// statement, which should stay about the same from one size to the next.
//
// ScriptSplitBench [largest statements]   (default 100000)
#include "Platform/Uni/UniSql.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString Script(int statements, bool sqliteBodies) {
    QString s;
    for (int i = 0; i < statements; ++i) {
        if (sqliteBodies && i % 50 == 49)
            s += QStringLiteral(
                     "CREATE TRIGGER tr%1 AFTER INSERT ON t BEGIN UPDATE t SET a = %1; DELETE FROM u; END;\n")
                     .arg(i);
        else if (i % 10 == 9)
            s += QStringLiteral("INSERT INTO t VALUES (%1, 'semi;colon %1');\n").arg(i);
        else
            s += QStringLiteral("INSERT INTO t VALUES (%1, 'row %1');\n").arg(i);
    }
    return s;
}

QString Dump(int statements) {
    QString s;
    for (int i = 0; i < statements; ++i) {
        if (i % 10 == 9)
            s += QStringLiteral("COPY t (a, b) FROM stdin;\n%1\tx;y\n%1\t'z\n\\.\n").arg(i);
        else
            s += QStringLiteral("INSERT INTO t VALUES (%1, 'row %1');\n").arg(i);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::printf("%12s %12s %12s %12s %12s   (microseconds per statement)\n", "statements", "generic",
                "postgresql", "sqlite", "pg dump");
    for (int n = largest / 8; n <= largest; n *= 2) {
        const QString plain = Script(n, false);
        const QString bodies = Script(n, true);
        const QString dump = Dump(n);
        size_t count = 0;
        const double generic =
            Seconds([&] { count += SplitUniScript(plain, TUniSqlDialect::sdGeneric).size(); });
        const double pg =
            Seconds([&] { count += SplitUniScript(plain, TUniSqlDialect::sdPostgreSQL).size(); });
        const double lite =
            Seconds([&] { count += SplitUniScript(bodies, TUniSqlDialect::sdSQLite).size(); });
        const double copies = Seconds([&] {
            // The dump's data lines are found the way a script run finds them.
            count += SplitUniScript(dump, TUniSqlDialect::sdPostgreSQL,
                                    [&](const TUniScriptStatement& st) -> qsizetype {
                                        if (!st.Text.startsWith(QStringLiteral("COPY")))
                                            return -1;
                                        const qsizetype end =
                                            dump.indexOf(QStringLiteral("\n\\.\n"), st.Offset);
                                        return end < 0 ? -1 : end + 4;
                                    })
                         .size();
        });
        std::printf("%12d %12.3f %12.3f %12.3f %12.3f\n", n, generic * 1e6 / n, pg * 1e6 / n, lite * 1e6 / n,
                    copies * 1e6 / n);
        if (count != size_t(n) * 4)
            std::fprintf(stderr, "ScriptSplitBench: %zu statements split, %d expected\n", count, n * 4);
    }
    return 0;
}
