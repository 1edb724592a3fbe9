// Times the grid exports on generated rows of eight columns (integer, large integer, float,
// decimal, date-time and three texts, one of them Japanese):
//   ExportBench csv ROWS OUT.csv DB.sqlite   the CSV export (rows/s, peak memory); DB gets the same
//                                            rows for sqlite3 -csv to write
//   ExportBench calc ROWS OUT.csv            the export into a headless Calc started for the run;
//                                            OUT.csv gets the same rows for Calc to open
// Prints "<label> <seconds> <rows/s> <peak MB>" lines.
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridColumnSet.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"
#include "Project/Tools/CsvExport.h"
#include "Project/Tools/ExcelExport_New.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

// VmHWM is the highest resident size the process has reached, in kB, so the result never falls
// between calls: 20480 kB gives 20. Returns 0 when the file or the line is not there.
double PeakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Elapsed time, waiting included. The steady clock keeps a change of the system time out of the
// result.
template <class F> double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString Name(int i) {
    return QStringLiteral("name-%1").arg(i);
}

// The order of the definitions fixes the positions used by the appender below and by WriteSqlite,
// which picks its binding by column number. Change them together.
void Fill(TMemTable& t, int rows) {
    TFieldDefs& d = t.FieldDefs();
    d.Add(QStringLiteral("ID"), TFieldType::ftInteger);
    d.Add(QStringLiteral("BIG"), TFieldType::ftLargeint);
    d.Add(QStringLiteral("F"), TFieldType::ftFloat);
    d.Add(QStringLiteral("N"), TFieldType::ftFMTBcd, 20);
    d.Add(QStringLiteral("TS"), TFieldType::ftDateTime);
    d.Add(QStringLiteral("NAME"), TFieldType::ftWideString, 40);
    d.Add(QStringLiteral("JA"), TFieldType::ftWideString, 40);
    d.Add(QStringLiteral("CODE"), TFieldType::ftWideString, 10);
    t.CreateDataSet();
    TRowAppender a = t.BeginAppend(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        a.SetInt32(0, i);
        // Widened before multiplying: row 3000 already gives 3,000,009,000, more than 32 bits
        // hold.
        a.SetInt64(1, int64_t(i) * 1000003);
        a.SetFloat(2, i / 7.0);
        const QByteArray n = QByteArray::number(i) + ".25";
        a.SetNormalDecimal(3, n.constData(), size_t(n.size()));
        // Date-times count in days, so dividing by 86400 moves each row on by one second.
        a.SetDateTime(4, 45000 + i / 86400.0);
        a.SetText(5, Name(i));
        a.SetText(6, u"東京都千代田区");
        // Zero-padded to three digits and repeating every 1000 rows: rows 7 and 1007 both give
        // "007".
        a.SetText(7, QStringLiteral("%1").arg(i % 1000, 3, 10, QChar(u'0')));
        a.Post();
    }
    a.Finish();
}

// Needs the table already created, because the columns are made from its fields, in field order.
void Bind(TMemTable& t, TDataSetModel& model, TGridColumnSet& columns) {
    model.SetDataSet(&t);
    for (int i = 0; i < t.FieldCount(); ++i) {
        TGridColumn c;
        c.Name = c.FieldName = c.Caption = t.Fields().Field(i)->FieldName();
        columns.AddColumn(c);
    }
}

void WriteSqlite(TMemTable& t, const QString& file) {
    // An old file would already hold table t, and the CREATE TABLE below would fail.
    QFile::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // BEGIN puts all the inserts into one transaction. Without it SQLite would commit after each
    // row, which is far slower.
    sqlite3_exec(
        db,
        "CREATE TABLE t (ID INTEGER, BIG INTEGER, F REAL, N TEXT, TS TEXT, NAME TEXT, JA TEXT, CODE TEXT);"
        "BEGIN",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (t.First(); !t.Eof(); t.Next()) {
        for (int c = 0; c < 8; ++c) {
            const TField* f = t.Fields().Field(c);
            // Fields count from 0 but SQLite parameters from 1, hence c + 1 in each binding.
            if (c == 0 || c == 1)
                sqlite3_bind_int64(st, c + 1, f->AsLargeInt());
            else if (c == 2)
                sqlite3_bind_double(st, c + 1, f->AsFloat());
            else {
                const QByteArray v = f->AsString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes. They are needed at the step below,
                // after v has gone out of scope.
                sqlite3_bind_text(st, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            }
        }
        sqlite3_step(st);
        // A stepped statement must be reset before it can take new bindings. Old bindings survive
        // the reset, but the loop replaces all eight.
        sqlite3_reset(st);
    }
    // Must come before the close: sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: ExportBench csv|calc ROWS OUT.csv [DB.sqlite]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const int rows = QByteArray(argv[2]).toInt();
    const QString out = QString::fromLocal8Bit(argv[3]);
    // Each object here points to one declared before it, so this order also ensures they are
    // destroyed before what they refer to.
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller(&model);
    TGridColumnSet columns;
    Fill(table, rows);
    Bind(table, model, columns);
    std::printf("data %.3f 0 %.1f\n", 0.0, PeakMb());
    try {
        TcxGridCsvExport csv;
        csv.SetFileName(out);
        csv.SetGrid(&columns, &controller);
        csv.SetQuoteChar(QChar());
        // Taken after the rows are in memory, so the CSV line shows only how far the export raised
        // the peak. It is 0 when the export stays below the earlier one.
        const double before = PeakMb();
        // Runs in both modes, since calc also has to leave OUT.csv behind.
        const double t = Seconds([&] { csv.ExportExecute(); });
        std::printf("orvanta-csv %.3f %.0f %.1f\n", t, rows / t, PeakMb() - before);
        if (mode == QLatin1String("csv")) {
            if (argc > 4)
                WriteSqlite(table, QString::fromLocal8Bit(argv[4]));
            return 0;
        }
        // The directory is deleted when this object leaves the try block, so the quit and the wait
        // below have to come first.
        QTemporaryDir profile;
        // A reference to shared options, so they are filled in before Attach. The process id in
        // the pipe name keeps simultaneous runs apart.
        TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
        o.Headless = true;
        o.ProfileDir = profile.path();
        o.PipeName = QStringLiteral("orvanta-bench-%1").arg(QCoreApplication::applicationPid());
        std::unique_ptr<TSpreadsheetApplication> office = TSpreadsheetApplication::Attach();
        {
            TcxGridExcelExport e;
            e.SetSheetName(QStringLiteral("bench"));
            e.SetGrid(&columns, &controller);
            const double tc = Seconds([&] { e.ExportExecute(); });
            // Unlike the CSV line, this prints the whole peak, and of this process alone.
            std::printf("orvanta-calc %.3f %.0f %.1f\n", tc, rows / tc, PeakMb());
        }
        office->Quit();
        // The office lets go of its profile a moment after it answered the quit.
        QThread::sleep(3);
    } catch (const Exception& e) {
        std::fprintf(stderr, "ExportBench: %s\n", e.what());
        return 1;
    }
    return 0;
}
