// Times the table-definition lookups over COLUMNS column definitions (default 20000, 20 to a
// table): every column is looked up once as applying the definitions to the schema tables does it
// (GetFieldInfo, GetTableInfo, GetJapaneseFieldName), then as many columns that no table defines,
// which fall back to the other tables' columns of the same name. Prints one line per measurement:
//   <label> <seconds> <lookups per second> <columns>
//   bench/tabledef/run [COLUMNS]
#include "Platform/Data/Field.h"
#include "Project/Main/data-access/TableDefUnit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

template <class F> double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString TableName(int t) {
    return QStringLiteral("T_TABLE_%1").arg(t, 5, 10, QLatin1Char('0'));
}
QString ColumnName(int t, int c) {
    // Half the column names repeat across tables (codes, dates), half are the table's own.
    return c % 2 == 0 ? QStringLiteral("COMMON_%1").arg(c) : QStringLiteral("COL_%1_%2").arg(t).arg(c);
}

} // namespace

int main(int argc, char** argv) {
    const int columns = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int perTable = 20;
    const int tables = (columns + perTable - 1) / perTable;
    TDatModTableDef def;
    TMemTable& tableList = def.ExcelTableListClt();
    TMemTable& fieldList = def.ExcelFeildListClt();
    tableList.CreateDataSet();
    fieldList.CreateDataSet();
    const double fill = Seconds([&] {
        for (int t = 0; t < tables; ++t)
            tableList.AppendRecord({t, QStringLiteral("dbo"), TableName(t), QStringLiteral("表%1").arg(t),
                                    QStringLiteral("説明")});
        for (int i = 0; i < columns; ++i) {
            const int t = i / perTable, c = i % perTable;
            // The last table's columns have no Japanese names: they ask the other tables.
            const QString japanese = t == tables - 1 ? QString() : QStringLiteral("列%1").arg(i);
            fieldList.AppendRecord({i, TableName(t), QStringLiteral("表%1").arg(t), ColumnName(t, c),
                                    japanese, QStringLiteral("備考")});
        }
    });
    std::printf("fill %.3f %.0f %d\n", fill, columns / fill, columns);

    int found = 0;
    const double apply = Seconds([&] {
        for (int i = 0; i < columns; ++i) {
            const int t = i / perTable, c = i % perTable;
            QString jt, jc, comment, unused;
            // Lower case, as a database that folds names gives them.
            const QString table = TableName(t).toLower(), column = ColumnName(t, c).toLower();
            found += def.GetFieldInfo(table, column, jt, jc, comment);
            def.GetTableInfo(table, jt, unused);
            found += !def.GetJapaneseFieldName(table, column).isEmpty();
        }
    });
    std::printf("apply %.3f %.0f %d\n", apply, columns / apply, columns);

    const double undefined = Seconds([&] {
        for (int i = 0; i < columns; ++i)
            found +=
                !def.GetJapaneseFieldName(QStringLiteral("t_other"), ColumnName(0, i % perTable)).isEmpty();
    });
    std::printf("fallback %.3f %.0f %d\n", undefined, columns / undefined, columns);
    return found > 0 ? 0 : 1;
}
