// Workbook reading speed: writes a ROWS x 10 workbook (text, integers, decimals, dates), then
// times loading it and visiting every cell's value. bench/workbook/run sets it beside openpyxl.
//   WorkbookBench write FILE [ROWS]
//   WorkbookBench read FILE        prints "orvanta SECONDS CELLS"
#include "Platform/Workbook/Workbook.h"
#include "Platform/Workbook/WorkbookWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

// Runs one of two modes picked by the first argument. Write mode fills a single sheet row by row
// and saves it; any other word falls through to the timed read, which loads the file and visits
// each sheet's cells by kind. An Exception from either path is printed to stderr and gives exit
// code 1, while too few arguments give 2.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    try {
        if (mode == "write") {
            // Text that atoi cannot parse gives 0, so the sheet is saved with no rows.
            const int rows = argc > 3 ? atoi(argv[3]) : 100000;
            TWorkbookWriter w(file);
            const int s = w.AddSheet("data");
            const TCellStyle date{false, "yyyy/m/d"}, money{false, "#,##0.00"};
            for (int r = 0; r < rows; ++r) {
                w.WriteNumber(s, 0, r, r);
                w.WriteText(s, 1, r, QStringLiteral("顧客 %1").arg(r));
                // Repeats after 1000 rows, unlike the column before it, whose text differs in
                // every row.
                w.WriteText(s, 2, r, QStringLiteral("name_%1").arg(r % 1000));
                w.WriteNumber(s, 3, r, r * 1.25, money);
                // The serials cycle from 45658 to 49307, so row 3650 has the first row's date
                // again.
                w.WriteDateTime(s, 4, r, 45658 + r % 3650, date);
                w.WriteNumber(s, 5, r, r % 7);
                w.WriteText(s, 6, r, QStringLiteral("備考"));
                w.WriteNumber(s, 7, r, -r / 3.0);
                w.WriteBoolean(s, 8, r, r % 2 == 0);
                w.WriteText(s, 9, r, QStringLiteral("x%1y").arg(r % 97));
            }
            w.Save();
            return 0;
        }
        QElapsedTimer t;
        // Started before the load, so the reported time covers both loading and visiting.
        t.start();
        TWorkbook b;
        b.LoadFromFile(file);
        qint64 cells = 0;
        double sum = 0;
        qsizetype chars = 0;
        for (int i = 0; i < b.SheetCount(); ++i) {
            const TWorksheet& s = b.Sheet(i);
            for (int r = 0; r <= s.LastRow(); ++r)
                for (int c = 0; c <= s.LastColumn(); ++c) {
                    switch (s.Kind(c, r)) {
                    case TCellKind::ckNumber:
                        sum += s.Number(c, r);
                        ++cells;
                        break;
                    case TCellKind::ckEmpty:
                        break;
                    // Whatever is neither number nor empty is counted through its raw text.
                    default:
                        chars += s.RawText(c, r).size();
                        ++cells;
                    }
                }
        }
        std::printf("orvanta %.3f %lld\n", t.elapsed() / 1000.0, static_cast<long long>(cells));
        // Goes to stderr so that stdout carries only the result line; printing the totals also
        // keeps the value reads from being optimized away.
        std::fprintf(stderr, "(checksum %g %lld)\n", sum, static_cast<long long>(chars));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}
