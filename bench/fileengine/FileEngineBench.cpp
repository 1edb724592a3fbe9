// Loads a workbook of 100,000 rows x 10 columns and a CSV file of the same size into the file
// engine and prints the times: the workbook's read alone, then the whole load of each.
#include "Platform/Ado/FileEngine/FileEngine.h"
#include "Platform/Workbook/Workbook.h"
#include "Platform/Workbook/WorkbookWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("big.xlsx"));
    {
        // The scope ends the writer before the file is read back.
        TWorkbookWriter w(book);
        // Cells are addressed by sheet, column, row. Row 0 holds the headings that HDR=Yes
        // expects, so the data starts at row 1.
        const int s = w.AddSheet(QStringLiteral("データ"));
        for (int c = 0; c < 10; ++c)
            w.WriteText(s, c, 0, QStringLiteral("列%1").arg(c + 1));
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < 10; ++c)
                if (c % 2)
                    w.WriteNumber(s, c, r, r * 1.25 + c);
                else
                    w.WriteText(s, c, r, QStringLiteral("値%1-%2").arg(r).arg(c));
        w.Save();
    }
    const QString folder = dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(folder);
    {
        QByteArray csv = "a,b,c,d,e,f,g,h,i,j\n";
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < 10; ++c) {
                csv += c % 2 ? QByteArray::number(r * 1.25 + c) : "\"v" + QByteArray::number(r) + "\"";
                // A comma follows columns 0 to 8 and a line feed column 9, which ends the row.
                csv += c < 9 ? ',' : '\n';
            }
        // Leaving this scope closes the file and flushes what is still buffered, so the load below
        // sees all of it.
        QFile f(folder + QStringLiteral("/big.csv"));
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
            return 1;
    }
    QElapsedTimer t;
    t.start();
    {
        // Read and thrown away, to show how much of the engine's load is the reading itself.
        TWorkbook b;
        b.LoadFromFile(book);
    }
    // restart returns the time so far and sets the clock to zero, so each figure covers only its
    // own step.
    const qint64 readOnly = t.restart();
    const TFileEngineDatabase wb = OpenFileEngineDatabase(
        {QStringLiteral("Microsoft.ACE.OLEDB.12.0"), book, QStringLiteral("Excel 12.0;HDR=Yes"), QString()});
    const qint64 workbook = t.restart();
    // The text source is opened by its folder, not by the name of the CSV file.
    const TFileEngineDatabase text =
        OpenFileEngineDatabase({QStringLiteral("Microsoft.Jet.OLEDB.4.0"), folder,
                                QStringLiteral("text;HDR=Yes;FMT=Delimited"), QString()});
    const qint64 csvLoad = t.elapsed();
    std::printf("%d rows x 10 columns\n", rows);
    std::printf("workbook read alone      %6lld ms\n", static_cast<long long>(readOnly));
    std::printf("workbook into the engine %6lld ms\n", static_cast<long long>(workbook));
    std::printf("csv into the engine      %6lld ms\n", static_cast<long long>(csvLoad));
    return 0;
}
