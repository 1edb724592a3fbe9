// Fetch benchmarks of the data access layer, printed side by side with the command-line clients
// and a plain C loop. Each contender runs in a child process so its time and peak memory are its
// own (wait4's rusage).
//
//   UniFetchBench <work folder>     PostgreSQL parts run when ORVANTA_TEST_PG_* are set, Firebird
//                                   parts when ORVANTA_TEST_FB_* are
//   UniFetchBench <work folder> sqlite the SQLite driver only
//   UniFetchBench <work folder> sqlite-dataset the SQLite fetch into a memory table alone, in this
//                                   process (for a profiler; run the sqlite part once first)
//   UniFetchBench <work folder> sqlite-floor the plain C loop alone, in this process
//   UniFetchBench <work folder> dbf the DBF driver only
//   UniFetchBench <work folder> dbf-limited a 100-row open of 1M and 5M rows x 8 columns, read
//                                   through the file against the table read whole first
//   UniFetchBench <work folder> odbc the ODBC driver only (the PostgreSQL tables of a former run
//                                   are kept)
#include "Platform/Core/SafeFile.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"
#include "Platform/Uni/Drivers/Dbf/DbfFileTable.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniQuery.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The SQLite and DBF tables are built only when their files are absent, so a changed count shows
// there only after the old files in the work folder are deleted. The PostgreSQL and Firebird parts
// rebuild their tables when they run.
constexpr int kRows = 1000000;
constexpr int kBigRows = 10000000;
// Used by the SQLite full fetches and the limited DBF opens; the other contenders run once.
constexpr int kRepeats = 3;

// The driver and query alone: rows are read and converted, then dropped.
long long FetchDriverOnly(TUniConnection& c, const QString& sql) {
    // Open is given a sink instead of filling the query's own dataset, so the difference to
    // FetchIntoDataSet is the cost of building the memory table.
    TUniQuery q(&c);
    q.SetSQL(sql);
    TCountSink sink;
    q.Open(sink);
    return sink.Rows;
}

// The callers here leave limit at 0, and their figures are meant for the whole table. The result
// comes from the filled dataset, not from a counter of the driver, so it tells how many rows
// really arrived in memory.
long long FetchIntoDataSet(TUniConnection& c, const QString& sql, int64_t limit = 0) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.SetFetchLimit(limit);
    q.Open();
    return q.DataSet().RecordCount();
}

// Fetches select whole beside an engine's own client: rows dropped by the driver, then into a
// memory table, each printed against the client's figures.
void FetchBesideClient(const std::function<void(TUniConnection&)>& connect, const char* select,
                       const char* clientLabel, const TResult& client) {
    // The connection is made inside the child, never handed over from the parent, so no two
    // processes share one socket or handle. The connect therefore counts in the child's figures,
    // as it does in those of the command-line client.
    const TResult ours = InChild([&] {
        TUniConnection c;
        connect(c);
        return FetchIntoDataSet(c, select);
    });
    const TResult driverOnly = InChild([&] {
        TUniConnection c;
        connect(c);
        return FetchDriverOnly(c, select);
    });
    // The client is printed first because the two lines below it are set against its figures.
    Print(clientLabel, client);
    Print("TUniQuery::Open, rows dropped (driver only)", driverOnly, &client);
    Print("TUniQuery::Open into a memory table", ours, &client);
}

// Opens the big table with a 100-row limit; the rows the client read.
long long LimitedOpenOfBig(const std::function<void(TUniConnection&)>& connect) {
    TUniConnection c;
    connect(c);
    TUniQuery q(&c);
    q.SetSQL("SELECT g FROM big");
    q.SetFetchLimit(100);
    q.Open();
    // Taken while the query is still open. It counts the rows the client read, which can exceed
    // the 100 asked for when a driver fetches in larger blocks.
    const long long rows = q.FetchedCount();
    q.Close();
    return rows;
}

// The plain C loop over the bench table: what reading the rows costs before we do anything with them.
long long FloorLoop(const QString& file) {
    sqlite3* db = nullptr;
    // Opened read-only, so an absent file is not created here: the sqlite part has to have built
    // bench.db before.
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    // sink gathers something from each value, so that reading the columns has a visible use.
    long long rows = 0, sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The 8 has to match the number of columns kSelect returns. The type is asked for before
        // the value is read, because SQLite leaves it undefined after a converting read.
        for (int i = 0; i < 8; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                sink += sqlite3_column_int64(st, i);
                break;
            case SQLITE_FLOAT:
                sink += (long long)sqlite3_column_double(st, i);
                break;
            case SQLITE_TEXT:
                // Length plus first byte makes SQLite hand out the text itself. An empty text is
                // fine here, since SQLite ends texts with a zero byte and [0] reads that.
                sink += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i)[0]);
                break;
            // NULL and blob values add nothing, but their row still counts.
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Both arms give rows; the test only makes sink a value that is used.
    return sink ? rows : rows;
}

// Builds the database file once, then measures four ways to read the same table, with the plain
// loop as the yardstick for the others, and last a limited open of the big table.
void SqliteBench(const QString& dir) {
    const QString file = dir + "/bench.db";
    if (!QFile::exists(file)) {
        TUniConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(file);
        // Without a rollback journal the bulk fill writes less to disk, at the price of rollback,
        // which data that can be generated again does not need.
        c.SetSpecificOptions({"ForceCreateDatabase=True", "JournalMode=jmOff"});
        c.Connect();
        TUniQuery q(&c);
        q.SetSQL(
            "CREATE TABLE bench (id INTEGER PRIMARY KEY, qty INT, price REAL, name VARCHAR(40), note TEXT, amount NUMERIC(12,2), created DATETIME, flag BOOLEAN)");
        q.Execute();
        // The recursion stops once n reaches kRows, so ids run from 1 to kRows without gaps. Row
        // 1000, for example, gets qty 0, price 250.0, amount 1010.0, created at Unix time
        // 1700001000 and flag 0.
        q.SetSQL(
            QStringLiteral(
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                "INSERT INTO bench SELECT n, n % 1000, n * 0.25, 'name ' || n, 'a somewhat longer note for row ' || n, "
                "round(n * 1.01, 2), datetime(1700000000 + n, 'unixepoch'), n % 2 FROM c")
                .arg(kRows));
        q.Execute();
        // A single narrow column keeps the file small for its row count; the table serves only to
        // show whether a limited open stops early.
        q.SetSQL("CREATE TABLE big (g INTEGER)");
        q.Execute();
        q.SetSQL(
            QStringLiteral(
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) INSERT INTO big SELECT n FROM c")
                .arg(kBigRows));
        q.Execute();
    }
    std::printf("SQLite: %d rows x 8 columns from a file database (medians of %d runs by CPU time)\n", kRows,
                kRepeats);
    // Each repeat gets a child of its own, so no run inherits the heap of the one before it. The
    // file stays in the system's cache between runs, though, which is why the median is taken and
    // not the first run.
    const TResult floor = Median(kRepeats, [&] { return InChild([&] { return FloorLoop(file); }); });
    const TResult shell = Median(kRepeats, [&] { return Command({"sqlite3", file, kSelect}); });
    const TResult ours = Median(kRepeats, [&] {
        return InChild([&] {
            TUniConnection c;
            c.SetProviderName("SQLite");
            c.SetDatabase(file);
            c.Connect();
            return FetchIntoDataSet(c, kSelect);
        });
    });
    const TResult driverOnly = Median(kRepeats, [&] {
        return InChild([&] {
            TUniConnection c;
            c.SetProviderName("SQLite");
            c.SetDatabase(file);
            c.Connect();
            return FetchDriverOnly(c, kSelect);
        });
    });
    Print("plain sqlite3_step loop (floor)", floor);
    Print("sqlite3 shell > /dev/null", shell, &floor);
    Print("TUniQuery::Open, rows dropped (driver only)", driverOnly, &floor);
    Print("TUniQuery::Open into a memory table", ours, &floor);
    // A zero time would make the divisions meaningless, so the line is left out then. A zero floor
    // prints as 0.00x instead. With 0.9 s of CPU for ours and 0.3 s for the floor, the first
    // figure reads 3.00x.
    if (shell.Seconds > 0 && shell.CpuSeconds > 0)
        std::printf("  ours / floor: %.2fx cpu; ours / shell: %.2fx time, %.2fx cpu\n",
                    floor.CpuSeconds > 0 ? ours.CpuSeconds / floor.CpuSeconds : 0.0,
                    ours.Seconds / shell.Seconds, ours.CpuSeconds / shell.CpuSeconds);
    const TResult limited = InChild([&] {
        TUniConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(file);
        c.Connect();
        TUniQuery q(&c);
        q.SetSQL("SELECT g FROM big");
        q.SetFetchLimit(100);
        q.Open();
        // The cast gives this lambda the same return type as the other children, long long.
        return (long long)q.FetchedCount();
    });
    std::printf("SQLite: 100-row limit on a %d-row table\n", kBigRows);
    Print("limited open", limited);
}

// Leaves c connected, so callers can run statements at once. It is also passed as the connect
// callback to the shared fetch helpers. A port that is unset or not a number becomes 0, since
// toInt gives 0 on failure.
void ConnectPg(TUniConnection& c) {
    c.SetProviderName("PostgreSQL");
    c.SetServer(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")));
    c.SetPort(qgetenv("ORVANTA_TEST_PG_PORT").toInt());
    c.SetUsername(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")));
    c.SetPassword(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
    c.SetDatabase(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
    c.Connect();
}

// The tables bench and big on the test cluster; with keep, those a former run made stay.
void PostgresTables(bool keep) {
    TUniConnection c;
    ConnectPg(c);
    TUniQuery q(&c);
    if (keep) {
        // to_regclass gives NULL for an unknown name where a plain reference would raise an error.
        // Both tables must be there: if either is missing, both are dropped and built again below.
        q.SetSQL("SELECT to_regclass('bench') IS NOT NULL AND to_regclass('big') IS NOT NULL AS here");
        q.Open();
        if (q.DataSet().FieldByName("here")->AsBoolean())
            return;
        // The result is closed before the same query object takes the next statement.
        q.Close();
    }
    // None of the statements below has parameters, so their text need not be searched for names
    // after a colon.
    q.SetParamCheck(false);
    q.SetSQL(
        "DROP TABLE IF EXISTS bench; DROP TABLE IF EXISTS big;"
        "CREATE TABLE bench (id int PRIMARY KEY, qty int, price double precision, name varchar(40), note text, amount numeric(12,2), created timestamp, flag boolean)");
    q.Execute();
    // The loader fills the table: COPY from a pull callback.
    const double loadSeconds = LoadBenchRows(c, "bench", kRows);
    std::printf("PostgreSQL: loader (COPY) %d rows x 8 columns: %.3f s\n", kRows, loadSeconds);
    // Filled on the server from generate_series, so no rows travel for it. ANALYZE gives the
    // planner fresh statistics at once, so the measured selects need not wait for autovacuum to
    // gather them.
    q.SetSQL(QStringLiteral(
                 "CREATE TABLE big AS SELECT g FROM generate_series(1, %1) g; ANALYZE bench; ANALYZE big")
                 .arg(kBigRows));
    q.Execute();
}

void PostgresBench() {
    const QByteArray host = qgetenv("ORVANTA_TEST_PG_HOST");
    // The host alone decides whether this part runs; the other variables are read without a check
    // and have to be set along with it.
    if (host.isEmpty()) {
        std::printf("PostgreSQL: skipped (ORVANTA_TEST_PG_* not set; run bench/uni/run-bench)\n");
        return;
    }
    const auto connect = ConnectPg;
    // A full run starts from freshly built tables. They are not dropped at the end, because
    // OdbcBench reads them afterwards.
    PostgresTables(false);
    std::printf("PostgreSQL: %d rows x 8 columns from the test cluster\n", kRows);
    // With -At psql prints bare values without alignment or headers, which keeps its formatting
    // work small. The password is handed over apart from the argument list.
    const TResult psql = Command({"psql", "-At", "-h", QString::fromLocal8Bit(host), "-p",
                                  QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PORT")), "-U",
                                  QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")), "-d",
                                  QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")), "-c", kSelect},
                                 qgetenv("ORVANTA_TEST_PG_PASSWORD"));
    FetchBesideClient(connect, kSelect, "psql -At -c ... > /dev/null", psql);
    std::printf("PostgreSQL: 100-row limit on a %d-row table\n", kBigRows);
    Print("limited open (rows = rows the client read)", InChild([&] { return LimitedOpenOfBig(connect); }));
}

// The DBF driver reads the headers of the folder's files when it connects and a table's rows
// into its SQLite mirror when a statement first uses it, so its figures are the connect plus the
// file read plus the fetch from the mirror; shapelib's dbfdump is the engine's own client.
void DbfBench(const QString& dir) {
    // The big table has a folder of its own: the driver treats a folder as the database and reads
    // the headers of its files on connect, so the bench figures stay free of it.
    const QString folder = dir + "/dbf", bigFolder = dir + "/dbf-big";
    auto connect = [](TUniConnection& c, const QString& f) {
        c.SetProviderName("DBF");
        c.SetDatabase(f);
        c.Connect();
    };
    if (!QFile::exists(folder + "/bench.dbf")) {
        QDir().mkpath(folder);
        TUniConnection c;
        connect(c, folder);
        TUniQuery q(&c);
        // note has a fixed width here, where SQLite has TEXT. The longest generated note, for row
        // 1000000, has 38 characters and fits into 60.
        q.SetSQL(
            "CREATE TABLE bench (id INTEGER, qty INT, price DOUBLE, name VARCHAR(40), note VARCHAR(60), amount NUMERIC(12,2), created DATETIME, flag BOOLEAN)");
        q.Execute();
        q.SetSQL(
            QStringLiteral(
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                "INSERT INTO bench SELECT n, n % 1000, n * 0.25, 'name ' || n, 'a somewhat longer note for row ' || n, "
                "round(n * 1.01, 2), datetime(1700000000 + n, 'unixepoch'), n % 2 FROM c")
                .arg(kRows));
        q.Execute();
    }
    if (!QFile::exists(bigFolder + "/big.dbf")) {
        QDir().mkpath(bigFolder);
        TUniConnection c;
        connect(c, bigFolder);
        TUniQuery q(&c);
        // Eight digits just hold the last value, 10000000. A kBigRows of 100000000 or more would
        // need a wider field.
        q.SetSQL("CREATE TABLE big (g NUMERIC(8,0))");
        q.Execute();
        q.SetSQL(
            QStringLiteral(
                "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) INSERT INTO big SELECT n FROM c")
                .arg(kBigRows));
        q.Execute();
    }
    std::printf("DBF: %d rows x 8 columns from a Visual FoxPro file (%.1f MB)\n", kRows,
                QFileInfo(folder + "/bench.dbf").size() / 1048576.0);
    // The file is read into memory in one piece and then parsed, with a callback that only counts.
    // Neither the mirror nor a query takes part, so this is the bare cost of decoding the records.
    const TResult floor = InChild([&] {
        // The shift is done in qint64 because 1 << 31 does not fit a 32-bit int; the value is
        // 2147483648.
        const QByteArray bytes = ReadRegularFile(folder + "/bench.dbf", qint64(1) << 31);
        long long rows = 0;
        ReadDbf(bytes, QByteArray(), TDbfReadOptions(), [&](std::vector<TUniValue>&) { ++rows; });
        return rows;
    });
    const TResult dump = Command({"dbfdump", folder + "/bench.dbf"});
    // Run separately to show how much of the figure for ours is the connect. It returns 0 because
    // no rows are fetched.
    const TResult connectOnly = InChild([&] {
        TUniConnection c;
        connect(c, folder);
        return 0LL;
    });
    const TResult ours = InChild([&] {
        TUniConnection c;
        connect(c, folder);
        return FetchIntoDataSet(c, kSelect);
    });
    Print("ReadDbf alone, rows dropped (floor)", floor);
    Print("dbfdump > /dev/null", dump, &floor);
    Print("connect (the headers read)", connectOnly, &floor);
    Print("connect + TUniQuery::Open into a memory table", ours, &floor);
    if (dump.Seconds > 0)
        std::printf("  ours / dbfdump: %.2fx time\n", ours.Seconds / dump.Seconds);
    std::printf("DBF: 100-row limit on a %d-row table\n", kBigRows);
    const TResult limited = InChild([&] {
        TUniConnection c;
        connect(c, bigFolder);
        TUniQuery q(&c);
        q.SetSQL("SELECT g FROM big");
        q.SetFetchLimit(100);
        q.Open();
        // This counts rows fetched from the query, not records read from the file; DbfLimitedBench
        // measures the latter.
        return (long long)q.FetchedCount();
    });
    Print("connect + limited open (rows = rows fetched)", limited);
}

// A dBase III file of rows x 8 columns (ID, QTY, PRICE, NAME, NOTE, AMOUNT, DAY, FLAG), written
// record by record: the header from the writer, the records spelt as dBase spells them.
void WriteWideDbf(const QString& path, int rows) {
    TDbfTableDef def;
    def.Version = 0x03;
    auto field = [](const char* name, char type, int length, int decimals = 0) {
        TDbfField f;
        f.Name = QString::fromLatin1(name);
        f.Type = type;
        f.Length = length;
        f.Decimals = decimals;
        return f;
    };
    // The widths must agree with the format string in the record loop below. Together they make
    // 108 bytes, and the leading deletion flag brings a record to 109.
    def.Fields = {field("ID", 'N', 10),   field("QTY", 'N', 5),   field("PRICE", 'N', 12, 2),
                  field("NAME", 'C', 20), field("NOTE", 'C', 40), field("AMOUNT", 'N', 12, 2),
                  field("DAY", 'D', 8),   field("FLAG", 'L', 1)};
    DbfLayoutFields(def);
    QByteArray memo;
    // The row callback reports the end at once, so the writer produces a header with no records
    // behind it.
    QByteArray head = WriteDbf(
        def, [](std::vector<TUniValue>&) { return false; }, QByteArray(), {}, memo);
    // The end-of-file mark has to go, as the records must follow the header directly. It is
    // written again after the last record.
    if (head.endsWith('\x1A'))
        head.chop(1);
    // The writer saw no rows, so the record count is patched in: header bytes 4 to 7, lowest byte
    // first. For 1000000 rows, which is 0x000F4240, the bytes become 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        head[4 + i] = char((uint32_t(rows) >> (8 * i)) & 0xff);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(head);
    QByteArray block;
    char rec[256];
    for (int n = 1; n <= rows; ++n) {
        // The leading blank marks the record as not deleted. Row 1 gets price 0.25, day 20010202
        // and flag T. Days stop at 28, so they exist in every month. The widths are only minimums:
        // a longer text would shift the fields after it, but the longest note here has 38
        // characters for a width of 40.
        const int len =
            std::snprintf(rec, sizeof rec, " %10d%5d%12.2f%-20s%-40s%12.2f%04d%02d%02d%c", n, n % 1000,
                          n * 0.25, QByteArray("name " + QByteArray::number(n)).constData(),
                          QByteArray("a somewhat longer note for row " + QByteArray::number(n)).constData(),
                          n * 1.01, 2000 + n % 25, 1 + n % 12, 1 + n % 28, n % 2 ? 'T' : 'F');
        block.append(rec, len);
        // Records are gathered and written about a megabyte at a time, so memory stays flat for
        // any row count. At 109 bytes a record, the 9620th takes the block to 1048580 bytes, over
        // the limit of 1048576.
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    // Closes the file with the end mark; the write below also takes the records left since the
    // last full block.
    block.append('\x1A');
    f.write(block);
}

// A 100-row open of a big table, as the grid's record limiter opens it: through the file (what a
// statement that only reads does), and with the table read whole into the mirror first (what
// every first use did before, and what a statement that changes the table does now).
void DbfLimitedBench(const QString& dir) {
    // Two sizes a factor of five apart show whether the cost of a limited open grows with the
    // table.
    for (const int rows : {1000000, 5000000}) {
        const QString folder = dir + QStringLiteral("/dbf-wide-%1").arg(rows);
        if (!QFile::exists(folder + "/wide.dbf")) {
            QDir().mkpath(folder);
            WriteWideDbf(folder + "/wide.dbf", rows);
        }
        std::printf("DBF: 100-row open of %d rows x 8 columns (%.1f MB), median of %d\n", rows,
                    QFileInfo(folder + "/wide.dbf").size() / 1048576.0, kRepeats);
        auto open = [&](bool whole) {
            return Median(kRepeats, [&] {
                return InChild([&] {
                    TUniConnection c;
                    c.SetProviderName("DBF");
                    c.SetDatabase(folder);
                    c.Connect();
                    // Taken after the connect, so that the difference returned below covers only
                    // the records read for the transaction and the open.
                    const int64_t before = DbfRecordsRead();
                    if (whole) {
                        c.StartTransaction(); // reads every table into the mirror
                        c.Commit();
                    }
                    TUniQuery q(&c);
                    q.SetSQL("SELECT id, qty, price, name, note, amount, day, flag FROM wide");
                    q.SetFetchLimit(100);
                    q.Open();
                    // An open that did not give exactly 100 rows reports -1, which cannot be
                    // mistaken for a number of records read.
                    if (q.FetchedCount() != 100)
                        return -1LL;
                    return (long long)(DbfRecordsRead() - before);
                });
            });
        };
        Print("through the file (rows = records read)", open(false));
        Print("read whole first (rows = records read)", open(true));
    }
}

constexpr int kLoadRows = 200000;

// The loader through an ODBC driver: kLoadRows rows x 8 columns into a fresh table.
void OdbcLoadBench(const QString& engine, const QString& connection, const QString& user,
                   const QString& password, const QString& create) {
    // The child's figures cover the whole round: connect, drop, create, load, count and drop. The
    // seconds LoadBenchRows returns are not used here.
    const TResult r = InChild([&] {
        TUniConnection c;
        c.SetProviderName("ODBC");
        c.SetServer(connection);
        c.SetUsername(user);
        c.SetPassword(password);
        c.Connect();
        TUniQuery q(&c);
        // Clears a table that an interrupted run left behind, so that the create below cannot
        // collide with it.
        q.SetSQL("DROP TABLE IF EXISTS odbc_load");
        q.Execute();
        q.SetSQL(create);
        q.Execute();
        LoadBenchRows(c, "odbc_load", kLoadRows);
        // The count is asked of the server, not taken from the loader, so the printed rows are
        // those that really reached the table.
        q.SetSQL("SELECT count(*) AS n FROM odbc_load");
        q.Open();
        const long long n = q.DataSet().FieldByName("n")->AsLargeInt();
        q.Close();
        q.SetSQL("DROP TABLE odbc_load");
        q.Execute();
        return n;
    });
    std::printf("ODBC (%s driver): loader, %d rows x 8 columns\n", engine.toUtf8().constData(), kLoadRows);
    Print("TUniLoader::Load (rows = rows in the table)", r);
}

// Through the PostgreSQL ODBC driver, on the tables PostgresBench made, beside unixODBC's isql.
void OdbcBench(const QString& dir) {
    const QByteArray dsn = qgetenv("ORVANTA_TEST_ODBC_PG_DSN");
    // Both variables are needed: the data source names the driver and server, and the user,
    // password and database come from the PostgreSQL settings.
    if (dsn.isEmpty() || qgetenv("ORVANTA_TEST_PG_HOST").isEmpty()) {
        std::printf("ODBC: skipped (ORVANTA_TEST_ODBC_PG_DSN not set; run bench/uni/run-bench)\n");
        return;
    }
    const QString user = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER"));
    const QString password = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD"));
    // The benchmark tables live in the cluster's own database. The data source reads through a
    // cursor (UseDeclareFetch=1, Fetch=1000: scripts/servers/90-odbc.sh).
    const QString base =
        QStringLiteral("DSN=%1;Database=%2;BoolsAsChar=0")
            .arg(QString::fromLocal8Bit(dsn), QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
    // extra is appended to the connection string as it is. base ends without a semicolon, so each
    // addition has to begin with one, as in ;UseDeclareFetch=0.
    auto connect = [&](TUniConnection& c, const QString& extra) {
        c.SetProviderName("ODBC");
        c.SetServer(base + extra);
        c.SetUsername(user);
        c.SetPassword(password);
        c.Connect();
    };
    std::printf("ODBC (PostgreSQL driver): %d rows x 8 columns from the test cluster\n", kRows);
    const QString script = dir + "/odbc-select.sql";
    {
        // The inner block ends the life of f, which flushes and closes the script before isql
        // reads it. isql takes one statement per line, so the newline ends the select.
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(kSelect) + "\n");
    }
    // isql reads its statements from standard input, and the redirection needs a shell. -k makes
    // it take a full connection string instead of a data source name. The four values go into one
    // arg call, so a percent sign inside one is not taken for a placeholder.
    const QString isqlLine =
        QStringLiteral("isql -b -k '%1;UID=%2;PWD=%3' < '%4'").arg(base, user, password, script);
    const TResult isql = Command({"sh", "-c", isqlLine});
    const TResult ours = InChild([&] {
        TUniConnection c;
        connect(c, QString());
        return FetchIntoDataSet(c, kSelect);
    });
    const TResult driverOnly = InChild([&] {
        TUniConnection c;
        connect(c, QString());
        return FetchDriverOnly(c, kSelect);
    });
    Print("isql -b < select > /dev/null", isql);
    Print("TUniQuery::Open, rows dropped (driver only)", driverOnly, &isql);
    Print("TUniQuery::Open into a memory table", ours, &isql);
    std::printf("ODBC (PostgreSQL driver): 100-row limit on a %d-row table\n", kBigRows);
    // The same open with three fetch settings. The empty addition leaves the data source as
    // configured; without a cursor the driver takes in the whole result before the first row is
    // handed out, so the limit cannot spare that work.
    const std::pair<const char*, const char*> limits[] = {
        {";UseDeclareFetch=1;Fetch=100", "limited open, driver fetching in blocks of 100"},
        {"", "limited open, the data source's Fetch=1000"},
        {";UseDeclareFetch=0", "limited open, driver reading all rows"}};
    for (const auto& [extra, label] : limits) {
        const TResult limited = InChild([&] {
            TUniConnection c;
            connect(c, QString::fromLatin1(extra));
            TUniQuery q(&c);
            q.SetSQL("SELECT g FROM big");
            q.SetFetchLimit(100);
            q.Open();
            const long long rows = q.FetchedCount();
            q.Close();
            return rows;
        });
        Print(label, limited);
    }
    OdbcLoadBench(QStringLiteral("PostgreSQL"), base, user, password,
                  QStringLiteral(
                      "CREATE TABLE odbc_load (id int PRIMARY KEY, qty int, price double precision, "
                      "name varchar(40), note text, amount numeric(12,2), created timestamp, flag boolean)"));
    // The MariaDB load depends on its own variable and is skipped silently without it. It has its
    // own create statement because the type names differ, such as double, datetime(6) and bit(1).
    const QByteArray myDsn = qgetenv("ORVANTA_TEST_ODBC_MY_DSN");
    if (!myDsn.isEmpty())
        OdbcLoadBench(
            QStringLiteral("MariaDB"),
            QStringLiteral("DSN=%1;DATABASE=%2")
                .arg(QString::fromLocal8Bit(myDsn), QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_MY_DB"))),
            QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_MY_USER")),
            QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_MY_PASSWORD")),
            QStringLiteral(
                "CREATE TABLE odbc_load (id int PRIMARY KEY, qty int, price double, "
                "name varchar(40), note text, amount decimal(12,2), created datetime(6), flag bit(1))"));
}

void FirebirdBench(const QString& dir) {
    const QByteArray host = qgetenv("ORVANTA_TEST_FB_HOST");
    if (host.isEmpty()) {
        std::printf("Firebird: skipped (ORVANTA_TEST_FB_* not set; run bench/uni/run-bench)\n");
        return;
    }
    const QString db = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_FB_DB"));
    // Kept as text because isql-fb needs it inside its target string, while SetPort takes a
    // number.
    const QString port = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_FB_PORT"));
    const QString user = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_FB_USER"));
    const QString password = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_FB_PASSWORD"));
    auto connect = [&](TUniConnection& c) {
        c.SetProviderName("InterBase");
        c.SetServer(QString::fromLocal8Bit(host));
        c.SetPort(port.toInt());
        c.SetUsername(user);
        c.SetPassword(password);
        c.SetDatabase(db);
        c.Connect();
    };
    {
        // The connection lives only in this block, so it is closed before the measured children
        // open theirs.
        TUniConnection c;
        connect(c);
        TUniQuery q(&c);
        // The :i in the block below is a variable of the server's own language. With parameter
        // checking on it would be taken for a query parameter and not reach the server as written.
        q.SetParamCheck(false);
        // RECREATE drops an existing table first, so the statement works on the first run and on
        // later ones.
        q.SetSQL(
            "RECREATE TABLE bench (id INTEGER PRIMARY KEY, qty INTEGER, price DOUBLE PRECISION, name VARCHAR(40),"
            " note VARCHAR(100), amount NUMERIC(12,2), created TIMESTAMP, flag BOOLEAN)");
        q.Execute();
        q.SetSQL("RECREATE TABLE big (g INTEGER)");
        q.Execute();
        // The loader fills the table: EXECUTE BLOCK batches from a pull callback.
        const double loadSeconds = LoadBenchRows(c, "BENCH", kRows);
        std::printf("Firebird: loader (EXECUTE BLOCK batches) %d rows x 8 columns: %.3f s\n", kRows,
                    loadSeconds);
        // The loop runs on the server, so the rows need no round trips. i is raised before the
        // insert, so the values run from 1 to kBigRows: a limit of 3 would give 1, 2 and 3.
        q.SetSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < %1) DO BEGIN"
                                " i = i + 1; INSERT INTO big VALUES (:i); END END")
                     .arg(kBigRows));
        q.Execute();
    }
    std::printf("Firebird: %d rows x 8 columns from the test server\n", kRows);
    const QString script = dir + "/fb-select.sql";
    {
        // As in OdbcBench, leaving the block closes the script before the client opens it. isql-fb
        // needs the semicolons to end its statements.
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray("SET HEADING OFF;\n") + kSelect + ";\n");
    }
    // The target has the form host/port:database, so host fb, port 3051 and database bench.fdb
    // give fb/3051:bench.fdb.
    const TResult isql = Command({"isql-fb", "-q", "-user", user, "-password", password, "-i", script,
                                  QString::fromLocal8Bit(host) + u'/' + port + u':' + db});
    FetchBesideClient(connect, kSelect, "isql-fb -i ... > /dev/null", isql);
    std::printf("Firebird: 100-row limit on a %d-row table\n", kBigRows);
    Print("limited open (rows = rows the client read)", InChild([&] { return LimitedOpenOfBig(connect); }));
}

} // namespace

// A second argument picks one part; a word that matches none of them falls through to the full run
// at the end.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/orvanta-uni-bench";
    // The folder has to exist before the parts start, because SQLite creates a database file but
    // not the folder around it.
    QDir().mkpath(dir);
    if (argc > 2 && qstrcmp(argv[2], "sqlite-dataset") == 0) {
        TUniConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(dir + "/bench.db");
        c.Connect();
        // With ORVANTA_BENCH_WARM set, a second fetch reuses the memory of the first (the heap
        // kept whole), which separates the cost of fresh pages from the work of the fetch.
        const bool warm = !qgetenv("ORVANTA_BENCH_WARM").isEmpty();
        if (warm) {
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            // Set before the first fetch, so that memory freed at the top of the heap goes back to
            // the system only beyond 1 GiB.
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
        }
        // Each round prints its own line; when warm, the second line is the one with the reused
        // memory.
        for (int round = 0; round < (warm ? 2 : 1); ++round) {
            QElapsedTimer t;
            t.start();
            const long long rows = FetchIntoDataSet(c, kSelect);
            std::printf("%lld rows into a memory table: %.3f s\n", rows, t.nsecsElapsed() / 1e9);
        }
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "sqlite-floor") == 0) {
        std::printf("%lld rows through the plain loop\n", FloorLoop(dir + "/bench.db"));
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "sqlite") == 0) {
        SqliteBench(dir);
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "dbf") == 0) {
        DbfBench(dir);
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "dbf-limited") == 0) {
        DbfLimitedBench(dir);
        return 0;
    }
    if (argc > 2 && qstrcmp(argv[2], "odbc") == 0) {
        // The tables must exist before OdbcBench reads them. Those of a former run are kept, which
        // saves the load; without a host OdbcBench prints its own skip message.
        if (!qgetenv("ORVANTA_TEST_PG_HOST").isEmpty())
            PostgresTables(true);
        OdbcBench(dir);
        return 0;
    }
    // PostgresBench has to come before OdbcBench, which reads the tables it leaves in the cluster.
    SqliteBench(dir);
    PostgresBench();
    FirebirdBench(dir);
    DbfBench(dir);
    DbfLimitedBench(dir);
    OdbcBench(dir);
    return 0;
}
