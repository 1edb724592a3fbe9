// MySQL driver benchmarks on the MariaDB test server, printed side by side with the mariadb
// command-line client: a fetch of 1,000,000 rows x 8 columns into a memory table, the 100-row
// limited open on a 10,000,000-row table, and the two ways of bulk loading (the driver's
// multi-row prepared INSERTs, and LOAD DATA LOCAL INFILE fed from a stream of our own).
// Each contender runs in a child process so its time and peak memory are its own.
//
//   MySqlFetchBench        runs when ORVANTA_TEST_MY_* are set (bench/uni/run-bench)
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniQuery.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <mysql.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRows = 1000000;
constexpr int kBigRows = 10000000;
constexpr int kLoadRows = 200000;

// Appends item to the ORVANTA_TEST_MY_ prefix, so Env("HOST") reads ORVANTA_TEST_MY_HOST. An unset
// variable gives an empty string, which main uses to tell that there is no server.
QString Env(const char* item) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_MY_") + item));
}

// Opens a connection of the caller's own: the setup block in main and each InChild body call it
// afresh, so no server session is shared across a fork.
void Connect(TUniConnection& c) {
    c.SetProviderName("MySQL");
    c.SetServer(Env("HOST"));
    c.SetPort(Env("PORT").toInt());
    c.SetUsername(Env("USER"));
    c.SetPassword(Env("PASSWORD"));
    c.SetDatabase(Env("DB"));
    c.Connect();
}

void Exec(TUniConnection& c, const QString& sql) {
    TUniQuery q(&c);
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Execute();
}

// LOAD DATA LOCAL INFILE with the client's file reader replaced by one that reads only the
// stream built here, whatever file name the server asks for; measured beside the driver's way.
struct TStream {
    QByteArray Data;
    // Offset of the next unread byte; it runs from 0 to Data.size() and only moves forward.
    qsizetype At = 0;
};

// Returns the seconds for the whole path, since the clock starts before the text is built and
// stops after the connection is closed; -1 when the connection fails.
double LoadThroughLocalInfile(const char* table, int rows) {
    QElapsedTimer t;
    t.start();
    TStream stream;
    // Rows count from 1, as in LoadBenchRows, so both ways load the same values. Row 3 starts with
    // id 3, qty 3 and price 0.75.
    for (int64_t row = 1; row <= rows; ++row) {
        for (int col = 0; col < 8; ++col) {
            if (col)
                stream.Data += '\t';
            const TUniValue v = BenchCell(col, row);
            // MySQL's boolean is a tinyint, so the flag is sent as a digit: row 3 gives 3 % 2 = 1.
            // The generated names and notes hold no tab, newline or backslash, so nothing is
            // escaped.
            stream.Data += v.Kind == TUniValue::vkBool ? QByteArray(v.Bool ? "1" : "0") : v.ToText().toUtf8();
        }
        stream.Data += '\n';
    }
    MYSQL* m = mysql_init(nullptr);
    const unsigned int on = 1;
    // Options go between mysql_init and mysql_real_connect, because LOCAL INFILE support is agreed
    // on while connecting.
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &on);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, Env("HOST").toUtf8().constData(), Env("USER").toUtf8().constData(),
                            Env("PASSWORD").toUtf8().constData(), Env("DB").toUtf8().constData(),
                            unsigned(Env("PORT").toInt()), nullptr, 0)) {
        std::printf("  LOCAL INFILE: %s\n", mysql_error(m));
        mysql_close(m);
        return -1;
    }
    // The last argument, &stream, reaches the first callback as user; what that one stores in *ptr
    // is handed to the others. The stream must therefore outlive the LOAD query.
    mysql_set_local_infile_handler(
        m,
        [](void** ptr, const char*, void* user) {
            *ptr = user;
            return 0;
        },
        [](void* ptr, char* buf, unsigned int len) {
            auto* s = static_cast<TStream*>(ptr);
            // Copies no more than is left. With 10 bytes left and a len of 4 the calls return 4,
            // 4, 2 and then 0, which the client library takes as the end of the file.
            const qsizetype n = std::min<qsizetype>(len, s->Data.size() - s->At);
            std::memcpy(buf, s->Data.constData() + s->At, size_t(n));
            s->At += n;
            return int(n);
        },
        [](void*) {},
        [](void*, char* msg, unsigned int len) {
            std::snprintf(msg, len, "stream error");
            return 1;
        },
        &stream);
    // The C++ escapes leave '\t', '\\' and '\n' in the SQL, which the server reads as a tab, one
    // backslash and a newline, matching the separators written above.
    const QByteArray sql =
        QByteArray("LOAD DATA LOCAL INFILE 'stream' INTO TABLE ") + table +
        " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n'";
    // mysql_query returns nonzero on failure, so the first failing statement stops the chain:
    // COMMIT is not sent after a failed LOAD, and mysql_error describes the statement that failed.
    if (mysql_query(m, "START TRANSACTION") || mysql_query(m, sql.constData()) || mysql_query(m, "COMMIT"))
        std::printf("  LOCAL INFILE: %s\n", mysql_error(m));
    mysql_close(m);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (Env("HOST").isEmpty()) {
        std::printf("MySQL: skipped (ORVANTA_TEST_MY_* not set; run bench/uni/run-bench)\n");
        return 0;
    }
    {
        // This connection lives only in this block, so it is gone before the first fork below.
        TUniConnection c;
        Connect(c);
        for (const char* t : {"bench", "big", "load_a", "load_b"})
            Exec(c, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QString::fromLatin1(t)));
        const char* columns = "(id int PRIMARY KEY, qty int, price double, name varchar(40), note text, "
                              "amount decimal(12,2), created datetime(6), flag boolean)";
        for (const char* t : {"bench", "load_a", "load_b"})
            Exec(c, QStringLiteral("CREATE TABLE %1 %2")
                        .arg(QString::fromLatin1(t), QString::fromLatin1(columns)));
        std::printf("MySQL: bulk load of %d rows x 8 columns\n", kLoadRows);
        std::printf("  %-44s %8.3f s\n", "loader: multi-row prepared INSERTs",
                    LoadBenchRows(c, "load_a", kLoadRows));
        std::printf("  %-44s %8.3f s\n", "LOAD DATA LOCAL INFILE from a stream",
                    LoadThroughLocalInfile("load_b", kLoadRows));
        const double t = LoadBenchRows(c, "bench", kRows);
        std::printf("MySQL: loader filled %d rows x 8 columns in %.3f s\n", kRows, t);
        // seq_1_to_N is a virtual table of MariaDB's Sequence engine, so the server makes the rows
        // itself and none are sent from here.
        Exec(c,
             QStringLiteral("CREATE TABLE big (g bigint) AS SELECT seq AS g FROM seq_1_to_%1").arg(kBigRows));
    }
    std::printf("MySQL: %d rows x 8 columns from the test server\n", kRows);
    // The password is joined to -p because the client would take a separate word as the database
    // name. This run is the base for the ratios printed below.
    const TResult client = Command({"mariadb", "--no-defaults", "-B", "-h", Env("HOST"), "-P", Env("PORT"),
                                    "-u", Env("USER"), "-p" + Env("PASSWORD"), Env("DB"), "-e", kSelect});
    const TResult quick =
        Command({"mariadb", "--no-defaults", "-B", "--quick", "-h", Env("HOST"), "-P", Env("PORT"), "-u",
                 Env("USER"), "-p" + Env("PASSWORD"), Env("DB"), "-e", kSelect});
    // Counts the rows without storing them, so the gap between this and the next run is the cost
    // of the memory table.
    const TResult driverOnly = InChild([] {
        TUniConnection c;
        Connect(c);
        TUniQuery q(&c);
        q.SetSQL(kSelect);
        TCountSink sink;
        q.Open(sink);
        return sink.Rows;
    });
    const TResult ours = InChild([] {
        TUniConnection c;
        Connect(c);
        TUniQuery q(&c);
        q.SetSQL(kSelect);
        q.Open();
        return (long long)q.DataSet().RecordCount();
    });
    Print("mariadb -B -e ... > /dev/null", client);
    Print("mariadb -B --quick -e ... > /dev/null", quick, &client);
    Print("TUniQuery::Open, rows dropped (driver only)", driverOnly, &client);
    Print("TUniQuery::Open into a memory table", ours, &client);
    std::printf("MySQL: 100-row limit on a %d-row table\n", kBigRows);
    // The row count printed is the driver's FetchedCount, not the table's size, so it shows how
    // far the fetch went before Close.
    const TResult limited = InChild([] {
        TUniConnection c;
        Connect(c);
        TUniQuery q(&c);
        q.SetSQL("SELECT g FROM big");
        q.SetFetchLimit(100);
        q.Open();
        const long long rows = q.FetchedCount();
        q.Close();
        return rows;
    });
    Print("limited open and close (rows the client read)", limited);
    return 0;
}
