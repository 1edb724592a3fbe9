// How long the column list after "t." takes to fill: a column table of 50,000 columns (25 tables
// of 2,000), the first lookup (which builds the index) and then repeated lookups of one table of
// 2,000 columns, display lines included, with and without the logical names and remarks. The
// budget is one frame (16 ms) per lookup.
//
//   ColumnCompletionBench [--tables=25] [--columns=2000] [--rounds=50]
#include "Platform/Data/MemTable.h"
#include "Project/Main/workspace/editor/SqlColumnCompletion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the first argument that starts with "--name=" and returns the number after it. The
// fallback covers only a missing argument: text that is not a number comes back as 0 from toInt.
int Option(const QStringList& args, const char* name, int fallback) {
    const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
    for (const QString& a : args)
        if (a.startsWith(prefix))
            return a.mid(prefix.size()).toInt();
    return fallback;
}

// Field order matters here: the appender addresses fields by position, from TABLE_CATALOG at 0 to
// DATA_TYPE at 7. Position 0 is left unset in every row.
void MakeColumns(TMemTable& t, int tables, int columns) {
    for (const char* name : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME",
                             "JAPANESE_COLUMN_NAME", "DATA_TYPE_NAME", "COMMENT"})
        t.FieldDefs().Add(QString::fromLatin1(name), TFieldType::ftWideString, 128);
    t.FieldDefs().Add(QStringLiteral("DATA_TYPE"), TFieldType::ftInteger);
    t.CreateDataSet();
    const char* types[] = {"INTEGER", "VARCHAR", "NUMERIC", "TIMESTAMP", "BOOLEAN"};
    // Both factors are widened before the multiplication, so large option values do not overflow
    // int.
    TRowAppender app(t, size_t(tables) * size_t(columns));
    for (int i = 0; i < tables; ++i)
        for (int c = 0; c < columns; ++c) {
            app.SetText(1, QStringLiteral("main"));
            app.SetText(2, QStringLiteral("TABLE_%1").arg(i));
            app.SetText(3, QStringLiteral("COLUMN_%1_%2").arg(i).arg(c));
            app.SetText(4, QStringLiteral("列%1").arg(c));
            app.SetText(5, QString::fromLatin1(types[c % 5]));
            app.SetText(6, QStringLiteral("備考 %1").arg(c));
            // The type name and the code in field 7 both come from c % 5 and must stay in step.
            // Column 7 gets NUMERIC and code 2, which typeOf in main maps to ftBCD.
            app.SetInt32(7, c % 5);
            app.Post();
        }
    app.Finish();
}

// Works on its own copy, so the sort leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: index 25 of 50.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int tables = Option(args, "tables", 25), columns = Option(args, "columns", 2000),
              rounds = Option(args, "rounds", 50);
    TMemTable fields;
    MakeColumns(fields, tables, columns);
    const TColumnTypeMapper typeOf = [](int code, const QString&) {
        static const TFieldType map[] = {TFieldType::ftInteger, TFieldType::ftWideString, TFieldType::ftBCD,
                                         TFieldType::ftDateTime, TFieldType::ftBoolean};
        // The clamp keeps a code outside 0 to 4 from reading past the table.
        return map[std::clamp(code, 0, 4)];
    };
    TColumnCompletionIndex index;
    QStringList insert, display;
    // Position 9 is just after the dot in "SELECT t.", where the user would be typing. The alias
    // leads to the middle table: TABLE_12 of 25.
    const TSqlTableRef ref =
        ResolveCompletionTable(QStringLiteral("SELECT t. FROM TABLE_%1 AS t").arg(tables / 2), 9);
    QElapsedTimer timer;
    timer.start();
    FillColumnEntries(fields, index, ref, false, typeOf, insert, display);
    const double first = timer.nsecsElapsed() / 1e6;
    std::printf("columns in schema: %d, in table: %d\n", tables * columns, int(insert.size()) - 1);
    std::printf("first lookup (index built): %.2f ms\n", first);
    // Both passes reuse the index filled by the first lookup, so these times leave out its
    // construction.
    for (bool japanese : {false, true}) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            timer.restart();
            FillColumnEntries(fields, index, ref, japanese, typeOf, insert, display);
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("lookup of %d columns%s: median %.2f ms, worst %.2f ms (budget 16 ms)\n",
                    int(insert.size()) - 1, japanese ? " with logical names" : "", Median(times),
                    *std::max_element(times.begin(), times.end()));
    }
    // Fails the run if the index was built again, since the repeated lookups would then have timed
    // rebuilding as well.
    return index.BuildCount() == 1 ? 0 : 1;
}
