// Builds a memory table of a million rows of eight columns, then sorts, filters, reads every
// field of every row and sorts a clone; does the same load, sort and filter in an in-memory
// SQLite database; prints the times, the ratios, the peak memory and the payload size.
//
// DataSetBench [rows]   (default 1000000)
#include "Platform/Data/MemTable.h"
#include "bench/support/BenchData.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// One record in plain form, refilled for each row so that the strings can reuse their buffers.
// When nNull is set, n still holds a drawn number, and the loaders must store NULL instead.
struct Row {
    int32_t i1, i2;
    double f;
    std::string t20, t40;
    double dt;
    bool nNull;
    int32_t n;
    char blob[16];
    int blobSize;
};

// Every random value comes from g in a fixed order, so two generators that start in the same state
// produce the same rows. Both loads depend on this: adding or reordering a draw changes all later
// values, but for both sides alike.
void MakeRow(Gen& g, int64_t i, Row& r) {
    r.i1 = int32_t(i);
    // Values run from 0 to 999, so the filter's I2 >= 100 accepts 900 of the 1000 possible values.
    r.i2 = int32_t(g.Next() % 1000);
    r.f = double(g.Next() % 1000000) / 1000.0;
    g.Text(r.t20, 20);
    g.Text(r.t40, 40);
    // Gives 40000.0 to 44999.999 in steps of 0.001; a draw of 2500000 becomes 42500.0.
    r.dt = 40000.0 + double(g.Next() % 5000000) / 1000.0;
    r.nNull = g.Next() % 10 == 0;
    r.n = int32_t(g.Next() % 100000);
    // The length is 8 to 16 bytes. The upper end equals both the size of blob and the declared
    // size of field B, so the three must change together.
    r.blobSize = 8 + int(g.Next() % 9);
    for (int k = 0; k < r.blobSize; ++k)
        r.blob[k] = char(g.Next());
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Accepts SQLITE_ROW and SQLITE_DONE besides SQLITE_OK because sqlite3_step reports success with
// them. Any other code prints the message and ends the program with exit code 1.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // The SQLite query further down repeats this condition by hand; the two must stay the same,
    // since the exit code compares their row counts.
    const char* filter = "I2 >= 100 AND T40 LIKE '%デ%'";
    std::printf("rows: %lld\n", (long long)rows);

    // Taken before the table exists, so that the memory the process already uses can be subtracted
    // from the peak.
    long baseKb = StatusKb("VmRSS:");
    TMemTable t;
    t.FieldDefs().Add("I1", TFieldType::ftInteger);
    t.FieldDefs().Add("I2", TFieldType::ftInteger);
    t.FieldDefs().Add("F", TFieldType::ftFloat);
    t.FieldDefs().Add("T20", TFieldType::ftWideString, 20);
    t.FieldDefs().Add("T40", TFieldType::ftWideString, 40);
    t.FieldDefs().Add("DT", TFieldType::ftDateTime);
    t.FieldDefs().Add("N", TFieldType::ftInteger);
    t.FieldDefs().Add("B", TFieldType::ftVarBytes, 16);
    t.CreateDataSet();

    Gen g;
    Row r;
    uint64_t payload = 0;
    auto t0 = std::chrono::steady_clock::now();
    {
        // The inner block ends the appender's life before the clock is read, so any work it does
        // on destruction counts as load time.
        TRowAppender a = t.BeginAppend(size_t(rows));
        for (int64_t i = 0; i < rows; ++i) {
            MakeRow(g, i, r);
            a.SetInt32(0, r.i1);
            a.SetInt32(1, r.i2);
            a.SetFloat(2, r.f);
            a.SetUtf8(3, r.t20.data(), r.t20.size());
            a.SetUtf8(4, r.t40.data(), r.t40.size());
            a.SetDateTime(5, r.dt);
            // For a null N the column is simply not set before Post.
            if (!r.nNull)
                a.SetInt32(6, r.n);
            a.SetBytes(7, r.blob, size_t(r.blobSize));
            a.Post();
            // Counts raw data only. A row with texts of 30 and 60 bytes, a 10-byte blob and a
            // non-null N adds 24 for the four fixed columns, 4 for N and 100 for the rest, 128 in
            // all.
            payload += 4 + 4 + 8 + r.t20.size() + r.t40.size() + 8 + (r.nNull ? 0 : 4) + size_t(r.blobSize);
        }
    }
    // Includes the time spent in MakeRow, as the SQLite load time does, so the load ratio compares
    // generating plus storing on both sides.
    double load = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    // This order is not reset afterwards, so the filter step and the full read below run with it
    // in place.
    t.SetIndexFieldNames("T20");
    double sort = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    t.SetFilter(QString::fromUtf8(filter));
    t.SetFiltered(true);
    double filt = Seconds(t0);
    // Counted after the clock is read but while the filter is still on; the filter then goes off
    // so that the read below visits every row.
    int filtered = t.RecordCount();
    t.SetFiltered(false);

    t0 = std::chrono::steady_clock::now();
    // The fields are fetched once, in the order they were defined, which keeps the lookup out of
    // the per-row loop.
    TField* f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = t.Fields()[i];
    // The totals are printed in the check line, so the values read are really used and the reads
    // cannot be optimised away.
    int64_t sum = 0;
    double fsum = 0;
    size_t chars = 0, nulls = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        sum += f[0]->AsInteger() + f[1]->AsInteger();
        fsum += f[2]->AsFloat() + f[5]->AsDateTime();
        chars += size_t(f[3]->AsString().size() + f[4]->AsString().size());
        if (f[6]->IsNull())
            ++nulls;
        else
            sum += f[6]->AsInteger();
        chars += size_t(f[7]->AsBytes().size());
    }
    double iterate = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    TMemTable clone;
    // The clone is made inside the timed span, so this figure is cloning plus sorting, while the
    // next one is a re-sort of the same clone.
    clone.CloneCursor(t, true);
    clone.SetIndexFieldNames("DT DESC;I1");
    double cloneSort = Seconds(t0);
    // A first field of a thousand values: most comparisons are decided by the second.
    t0 = std::chrono::steady_clock::now();
    clone.SetIndexFieldNames("I2;T20");
    double tiedSort = Seconds(t0);

    // VmHWM is the highest resident size so far. It must be read before SQLite opens, or the
    // second copy of the data would count as the dataset's memory.
    long peakKb = StatusKb("VmHWM:");
    size_t storeBytes = t.MemoryBytes();
    std::printf("check: %lld %.1f %zu %zu\n", (long long)sum, fsum, chars, nulls);

    // ---- SQLite in memory
    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db, "open");
    Check(
        sqlite3_exec(
            db,
            "CREATE TABLE t(i1 INTEGER, i2 INTEGER, f REAL, t20 TEXT, t40 TEXT, dt REAL, n INTEGER, b BLOB)",
            nullptr, nullptr, nullptr),
        db, "create");
    // A fresh generator, not the used g, so that the rows start again from the first one.
    Gen g2;
    t0 = std::chrono::steady_clock::now();
    // One transaction covers all inserts; without it SQLite would commit after each row and the
    // load time would mostly measure that.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
    for (int64_t i = 0; i < rows; ++i) {
        MakeRow(g2, i, r);
        sqlite3_bind_int(ins, 1, r.i1);
        sqlite3_bind_int(ins, 2, r.i2);
        sqlite3_bind_double(ins, 3, r.f);
        // SQLITE_TRANSIENT makes SQLite take its own copy, because r is overwritten by the next
        // MakeRow. Parameters count from 1, unlike the appender's columns.
        sqlite3_bind_text(ins, 4, r.t20.data(), int(r.t20.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, r.t40.data(), int(r.t40.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 6, r.dt);
        if (r.nNull)
            sqlite3_bind_null(ins, 7);
        else
            sqlite3_bind_int(ins, 7, r.n);
        sqlite3_bind_blob(ins, 8, r.blob, r.blobSize, SQLITE_TRANSIENT);
        Check(sqlite3_step(ins), db, "insert");
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    double sLoad = Seconds(t0);

    // Steps through the whole result and counts the rows without reading a column, so ORDER BY has
    // to deliver its complete order.
    auto runQuery = [db](const char* sql, int64_t& count) {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "prepare");
        count = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ++count;
        // The loop ends on any code but SQLITE_ROW; SQLITE_DONE passes here, and an error stops
        // the program instead of leaving a short count.
        Check(rc, db, "step");
        sqlite3_finalize(st);
    };
    int64_t n1 = 0, n2 = 0;
    t0 = std::chrono::steady_clock::now();
    runQuery("SELECT rowid FROM t ORDER BY t20", n1);
    double sSort = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    runQuery("SELECT rowid FROM t WHERE i2 >= 100 AND t40 LIKE '%デ%'", n2);
    double sFilt = Seconds(t0);
    sqlite3_close(db);

    std::printf("\n%-34s %10s %10s %8s\n", "step", "dataset s", "sqlite s", "ratio");
    // The ratio is dataset time over SQLite time, so 0.50 means the dataset needed half as long.
    std::printf("%-34s %10.3f %10.3f %8.2f\n", "load (append / INSERT)", load, sLoad, load / sLoad);
    std::printf("%-34s %10.3f %10.3f %8.2f\n", "sort by T20", sort, sSort, sort / sSort);
    std::printf("%-34s %10.3f %10.3f %8.2f\n", "filter expression", filt, sFilt, filt / sFilt);
    std::printf("%-34s %10.3f\n", "iterate, read every field", iterate);
    std::printf("%-34s %10.3f\n", "clone, sort clone DT DESC;I1", cloneSort);
    std::printf("%-34s %10.3f\n", "clone, sort clone I2;T20", tiedSort);
    std::printf("filter rows: dataset %d, sqlite %lld; sorted rows sqlite %lld\n", filtered, (long long)n2,
                (long long)n1);
    std::printf("\npayload:            %8.1f MB\n", double(payload) / 1048576.0);
    std::printf("store (all cursors): %8.1f MB\n", double(storeBytes) / 1048576.0);
    // The status values are in kB: a growth of 204800 prints as 200.0 MB, and it is turned into
    // bytes before the division by the payload.
    std::printf("peak RSS growth:     %8.1f MB  (%.2f x payload)\n", double(peakKb - baseKb) / 1024.0,
                double(peakKb - baseKb) * 1024.0 / double(payload));
    // Exit code 2 means the two filters kept different numbers of rows, in which case the filter
    // times do not compare equal work.
    return filtered == n2 ? 0 : 2;
}
