/*
 * Lets SQLite step through a .dbf file as a table, giving each field the storage class its
 * column's declared type calls for. An owner registers the module and hands out ids for file
 * descriptions; a table declared with an id shares ownership of that description. A scan opens its
 * own descriptors on its first filter call, compares the table file with the stamp taken at header
 * time, then reads records in blocks, while column calls decode one field and convert it.
 * Conversions that are not plainly exact go back to SQLite through one reused statement, so the
 * owner must stay attached while its tables are read.
 */
#include "Platform/Uni/Drivers/Dbf/DbfFileTable.h"

#include "Platform/Core/DateUtils.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniSql.h"

#include <QFile>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Shared by all scans of the process. Relaxed increments are enough because no other data is
// published through this counter.
std::atomic<int64_t> gRecordsRead{0};

// Identifies one state of one file. The default Size of -1 matches no real file, so a stamp that
// was never filled cannot pass for a valid one.
struct TStat {
    qint64 Size = -1, ModifiedNs = 0, Inode = 0;
    bool operator==(const TStat&) const = default;
};

// Asks the descriptor, not the path, so the answer is about the file actually opened even after
// another file was renamed over its name. On failure s is left untouched and errno holds the
// reason.
bool StatOf(int fd, TStat& s) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    s.Size = st.st_size;
    s.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Inode = qint64(st.st_ino);
    return true;
}

QString ChangedWhileRead(const QString& path) {
    return QStringLiteral(
               "ファイル「%1」は読み込み中に他のプログラムが変更しました。もう一度実行してください。")
        .arg(path);
}

// Reads n bytes at offset of fd, then checks the file is still the one opened (stamp): a file
// written over in place raises instead of giving bytes of two versions.
void ReadChecked(int fd, const TStat& stamp, const QString& path, qint64 offset, char* out, qint64 n) {
    // pread may return fewer bytes than asked for, so the loop continues from what has arrived; it
    // leaves the descriptor's own position alone.
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EDbfError(QStringLiteral("ファイル「%1」を読めません: %2")
                                .arg(path, QString::fromLocal8Bit(strerror(errno))));
        // End of file before n bytes means the file is now shorter than the layout the caller
        // computed its offset from, so this is reported as a change and not as a read error.
        if (got == 0)
            throw EDbfError(ChangedWhileRead(path));
        done += got;
    }
    // The stamp is taken after the bytes are in, so a change made before or during the read shows
    // up here. Checking first would miss a write that lands between the check and the read.
    TStat now;
    if (!StatOf(fd, now) || !(now == stamp))
        throw EDbfError(ChangedWhileRead(path));
}

// Sole owner of a descriptor. Copying is forbidden because two owners would close the same number
// twice, and the second close could hit an unrelated file opened in between.
class TFd {
public:
    TFd() = default;
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() { Close(); }
    // Releases a descriptor held from before, so reopening does not leak. On failure Get() gives
    // -1 and errno is left for the caller's message.
    bool Open(const QString& path) {
        Close();
        FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        return FFd >= 0;
    }
    void Close() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    int Get() const { return FFd; }

private:
    int FFd = -1;
};

// The memo file of one scan, read where a value needs it.
class TFileMemo : public TDbfMemoSource {
public:
    // Borrows fd without owning it: the cursor's MemoFile has to stay open as long as this object
    // is used.
    TFileMemo(int fd, const TStat& stamp, const QString& path) : FFd(fd), FStamp(stamp), FPath(path) {}
    // The size comes from the stamp and not from a new query, so bounds checked against it belong
    // to the same file state that ReadAt verifies.
    qint64 Size() const override { return FStamp.Size; }
    void ReadAt(qint64 offset, char* out, qint64 n) const override {
        ReadChecked(FFd, FStamp, FPath, offset, out, n);
    }

private:
    int FFd;
    TStat FStamp;
    QString FPath;
};

// SQLite's affinity letter of a declared type (the rules of its documentation, in their order).
char AffinityOf(const QString& decl) {
    // The order of the tests decides when several match: "POINT" contains "INT" and gives D before
    // anything else is tried. "VARCHAR(20)" gives B (text), an empty type A (blob), "DOUBLE" E
    // (real), and "DATE" or "DECIMAL(10,2)" match nothing and fall to C (numeric).
    const QString t = decl.toUpper();
    if (t.contains(QLatin1String("INT")))
        return 'D';
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
        t.contains(QLatin1String("TEXT")))
        return 'B';
    if (t.contains(QLatin1String("BLOB")) || t.isEmpty())
        return 'A';
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("DOUB")))
        return 'E';
    return 'C';
}

// What SQLite stores for a real in a column of NUMERIC, INTEGER or REAL affinity: an integer when
// the real is one and lies inside the 64-bit range (its own test, bounds excluded).
bool IntegerOfReal(double r, int64_t& out) {
    constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
    constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
    // The range is tested before the cast because converting an out-of-range double to int64_t is
    // undefined. NaN would slip through both tests, so callers must sort it out first, as
    // ResultReal does.
    int64_t ix;
    if (r <= double(minInt))
        ix = minInt;
    else if (r >= double(maxInt))
        ix = maxInt;
    else
        ix = int64_t(r);
    // 3.0 casts to 3 and compares equal, so it becomes an integer; 2.5 casts to 2, differs and
    // stays a real. The two clamped bounds are refused even when they compare equal.
    if (r == double(ix) && ix > minInt && ix < maxInt) {
        out = ix;
        return true;
    }
    return false;
}

// Whether SQLite could read the text as a number: blanks, a sign, digits, one point and an
// exponent, a sign only first or right after the exponent mark. False only where it surely
// cannot (a date such as "2024-01-02").
bool MaybeNumber(const char* p, int n) {
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            any = true;
        } else if (c == '+' || c == '-') {
            // Looks back over blanks to what precedes the sign. In "2024-01-02" the first '-'
            // follows '4', so the text is refused; in "1e-5" it follows the exponent mark, and in
            // " -5" nothing but a blank, so both go on.
            int j = i - 1;
            while (j >= 0 && (p[j] == ' ' || (p[j] >= '\t' && p[j] <= '\r')))
                --j;
            if (j >= 0 && p[j] != 'e' && p[j] != 'E')
                return false;
        } else if (!(c == '.' || c == 'e' || c == 'E' || c == ' ' || (c >= '\t' && c <= '\r'))) {
            return false;
        }
    }
    // At least one digit is required, so an empty text, blanks alone or "." are not numbers.
    return any;
}

// A plain decimal ("-12.50", "7") whose value SQLite's own conversion is known to give exactly:
// at most 15 significant digits and at most 4 decimals once trailing zeros go (the quotient of
// two exact doubles, which no rounding of SQLite's wider intermediate can move). False otherwise.
bool PlainDecimal(const char* p, int n, TDbfFileTables::TStored& out) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Traced for "-12.50": the integer part is "12", the fraction "50" shrinks to "5", so k is 1,
    // s is 125 and the result is the real -12.5. "7.00" loses its whole fraction, k is 0 and the
    // result is the integer 7.
    int i = 0;
    const bool negative = n > 0 && p[0] == '-';
    if (negative)
        ++i;
    const int intStart = i;
    while (i < n && digit(p[i]))
        ++i;
    const int intEnd = i;
    int fracStart = i, fracEnd = i;
    if (i < n && p[i] == '.') {
        fracStart = ++i;
        while (i < n && digit(p[i]))
            ++i;
        fracEnd = i;
        if (fracEnd == fracStart)
            return false;
    }
    // Anything left over, such as an exponent or a blank, and a missing integer part, as in ".5",
    // is not plain. Returning false only sends the text to the slower path through SQLite.
    if (i != n || intEnd == intStart)
        return false;
    while (fracEnd > fracStart && p[fracEnd - 1] == '0')
        --fracEnd;
    const int k = fracEnd - fracStart;
    if (k > 4)
        return false;
    uint64_t s = 0;
    int significant = 0;
    // Accumulates digits into s across both parts. Leading zeros do not count as significant, so
    // "0.05" has one significant digit. The limit of 15 keeps s below 2^53, where a double holds
    // every integer exactly, and rules out overflow of s.
    auto take = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            const int d = p[j] - '0';
            if (s == 0 && d == 0)
                continue;
            if (++significant > 15)
                return false;
            s = s * 10 + uint64_t(d);
        }
        return true;
    };
    if (!take(intStart, intEnd) || !take(fracStart, fracEnd))
        return false;
    if (k == 0) {
        out.Type = SQLITE_INTEGER;
        out.Int = negative ? -int64_t(s) : int64_t(s);
        return true;
    }
    // Indexed by k, which the check above keeps at 4 or less. Both operands are exact, so the one
    // division is the only rounding step.
    static const double pow10[] = {1, 10, 100, 1000, 10000};
    const double q = double(s) / pow10[k];
    out.Type = SQLITE_FLOAT;
    out.Real = negative ? -q : q;
    return true;
}

// Affinity and Types are parallel to the declared columns and are indexed by SQLite's column
// number. Owner is a plain pointer and must outlive the table; Source is shared, so removing its
// id does not disturb a table already connected.
struct TVtab : sqlite3_vtab {
    TDbfFileTables* Owner = nullptr;
    std::shared_ptr<TDbfFileSource> Source;
    std::vector<char> Affinity;      // of each column
    std::vector<TUniDataType> Types; // as the mirror's loader types each column
};

// Member order matters on destruction: Reader goes first, then the Memo it reads through, then the
// descriptors that Memo borrows.
struct TCursor : sqlite3_vtab_cursor {
    std::shared_ptr<TDbfFileSource> Source;
    TFd File, MemoFile;
    TStat Stamp, MemoStamp;
    std::unique_ptr<TFileMemo> Memo;
    std::unique_ptr<TDbfRecordReader> Reader;
    QByteArray Buffer;
    qint64 BufferFirst = 0, BufferCount = 0;
    qint64 Record = -1; // index in the file
    sqlite3_int64 Rowid = 0;
    bool Opened = false;
    TUniValue Value;

    // Valid only while Record lies inside the buffered block, which Advance ensures before it
    // returns on a live record. The pointer dies with the next refill.
    const char* Current() const {
        return Buffer.constData() + (Record - BufferFirst) * Source->Def.RecordLength;
    }
};

// SQLite takes over zErrMsg and frees it with its own allocator, hence sqlite3_mprintf. An earlier
// message is freed first so that repeated failures do not leak.
int Fail(sqlite3_vtab* vtab, const QString& message) {
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

// SQLite stopped one of our own conversions on the statement's behalf (a Break): the statement
// ends as interrupted, not as failed.
struct TInterrupted {};

// Runs a callback body and turns these exceptions into result codes, since they must not unwind
// through SQLite's C frames. The message gets the path in front unless it already starts with it.
template <class F> int Guard(sqlite3_vtab* vtab, const QString& path, F&& f) {
    try {
        f();
        return SQLITE_OK;
    } catch (const TInterrupted&) {
        return SQLITE_INTERRUPT;
    } catch (const Exception& e) {
        return Fail(vtab,
                    e.Message().startsWith(path) ? e.Message() : path + QStringLiteral(": ") + e.Message());
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
}

int VtConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* owner = static_cast<TDbfFileTables*>(aux);
    // The first three arguments are the module, database and table names; the text in parentheses
    // comes fourth. A missing or non-numeric id becomes 0, which Find does not know because Add
    // starts at 1.
    const int id = argc > 3 ? std::atoi(argv[3]) : 0;
    std::shared_ptr<TDbfFileSource> source = owner->Find(id);
    if (!source) {
        *err = sqlite3_mprintf("dbf_file: unknown file %d", id);
        return SQLITE_ERROR;
    }
    QStringList columns;
    for (qsizetype i = 0; i < source->Names.size(); ++i)
        columns << UniQuoteIdentifier(source->Names[i]) + u' ' + source->Decls.value(i);
    const QByteArray decl =
        QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(QStringLiteral(", "))).toUtf8();
    const int rc = sqlite3_declare_vtab(db, decl.constData());
    if (rc != SQLITE_OK)
        return rc;
    auto* v = new (std::nothrow) TVtab();
    if (!v)
        return SQLITE_NOMEM;
    v->Owner = owner;
    v->Source = source;
    // Names, Decls and the fields of Def must run in the same order and number, because VtColumn
    // uses one index for the field, its type and its affinity.
    for (const QString& d : source->Decls) {
        v->Affinity.push_back(AffinityOf(d));
        TUniColumnInfo c;
        SqliteMapDeclaredType(d, c);
        v->Types.push_back(c.DataType);
    }
    *out = v;
    return SQLITE_OK;
}

// Claims no constraint, so SQLite tests the WHERE terms itself on every row of a full scan. The
// estimate counts deleted records too, and the added 1 keeps the cost above zero for an empty
// table.
int VtBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
    const auto* v = static_cast<TVtab*>(vtab);
    info->estimatedCost = double(v->Source->RecordCount) + 1;
    info->estimatedRows = v->Source->RecordCount;
    return SQLITE_OK;
}

int VtDisconnect(sqlite3_vtab* vtab) {
    sqlite3_free(vtab->zErrMsg);
    delete static_cast<TVtab*>(vtab);
    return SQLITE_OK;
}

// Touches no file yet; a failure to open surfaces in VtFilter, where it can carry a message.
int VtOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out) {
    auto* c = new (std::nothrow) TCursor();
    if (!c)
        return SQLITE_NOMEM;
    c->Source = static_cast<TVtab*>(vtab)->Source;
    *out = c;
    return SQLITE_OK;
}

int VtClose(sqlite3_vtab_cursor* cursor) {
    delete static_cast<TCursor*>(cursor);
    return SQLITE_OK;
}

// Moves to the next record that is not deleted, reading the file a block of records at a time.
void Advance(TCursor& c) {
    // Starts from the record before the wanted one: VtFilter sets Record to -1, so the first step
    // lands on 0. Running off the end leaves Record at RecordCount, which is what VtEof tests.
    const TDbfFileSource& s = *c.Source;
    const qint64 length = s.Def.RecordLength;
    for (;;) {
        ++c.Record;
        if (c.Record >= s.RecordCount)
            return;
        if (c.Record >= c.BufferFirst + c.BufferCount || c.Record < c.BufferFirst) {
            // With 100-byte records a block is 655 records, cut to what remains in the file. A
            // record longer than 65536 bytes makes the quotient 0, so the minimum of 1 keeps the
            // scan moving.
            const qint64 n = std::min<qint64>(s.RecordCount - c.Record, std::max<qint64>(1, 65536 / length));
            c.Buffer.resize(qsizetype(n * length));
            ReadChecked(c.File.Get(), c.Stamp, s.Path, s.HeaderLength + c.Record * length, c.Buffer.data(),
                        n * length);
            c.BufferFirst = c.Record;
            c.BufferCount = n;
        }
        // A deleted record takes no rowid: for live, deleted, live the rowids are 1 and 2,
        // although the file indexes are 0 and 2.
        if (c.Current()[0] == '*')
            continue;
        ++c.Rowid;
        gRecordsRead.fetch_add(1, std::memory_order_relaxed);
        return;
    }
}

int VtFilter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    auto& c = *static_cast<TCursor*>(cursor);
    const TDbfFileSource& s = *c.Source;
    return Guard(cursor->pVtab, s.Path, [&] {
        // SQLite may filter the same cursor again, for instance on the inner side of a join. The
        // open files and the buffer are then kept and only the position restarts. Opened is set
        // last, so a failed attempt is repeated in full next time.
        if (!c.Opened) {
            if (!c.File.Open(s.Path) || !StatOf(c.File.Get(), c.Stamp))
                throw EDbfError(QStringLiteral("ファイル「%1」を開けません: %2")
                                    .arg(s.Path, QString::fromLocal8Bit(strerror(errno))));
            // Record count, offsets and header length come from the earlier header read, so they
            // hold only for that exact file. The inode also catches a new file renamed over the
            // path with equal size and time.
            if (c.Stamp.Size != s.Size || c.Stamp.ModifiedNs != s.ModifiedNs || c.Stamp.Inode != s.Inode)
                throw EDbfError(ChangedWhileRead(s.Path));
            if (s.Def.HasMemo() && !s.MemoPath.isEmpty()) {
                if (!c.MemoFile.Open(s.MemoPath) || !StatOf(c.MemoFile.Get(), c.MemoStamp))
                    throw EDbfError(QStringLiteral("ファイル「%1」を開けません: %2")
                                        .arg(s.MemoPath, QString::fromLocal8Bit(strerror(errno))));
                c.Memo = std::make_unique<TFileMemo>(c.MemoFile.Get(), c.MemoStamp, s.MemoPath);
            }
            c.Reader = std::make_unique<TDbfRecordReader>(s.Def, c.Memo.get());
            c.Opened = true;
        }
        c.Record = -1;
        c.Rowid = 0;
        Advance(c);
    });
}

int VtNext(sqlite3_vtab_cursor* cursor) {
    auto& c = *static_cast<TCursor*>(cursor);
    return Guard(cursor->pVtab, c.Source->Path, [&] { Advance(c); });
}

int VtEof(sqlite3_vtab_cursor* cursor) {
    const auto& c = *static_cast<TCursor*>(cursor);
    return c.Record >= c.Source->RecordCount ? 1 : 0;
}

int VtRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out) {
    *out = static_cast<TCursor*>(cursor)->Rowid;
    return SQLITE_OK;
}

// A number as the column of affinity aff stores it.
void ResultInt(sqlite3_context* ctx, TDbfFileTables& owner, int64_t i, char aff) {
    if (aff == 'E')
        sqlite3_result_double(ctx, double(i));
    else if (aff == 'B') {
        const QByteArray t = owner.TextOf(true, i, 0);
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else
        sqlite3_result_int64(ctx, i);
}

// The real 2.0 becomes the text "2.0" under B, stays a real under A and E, and becomes the integer
// 2 under C and D. 2.5 stays a real under all but B.
void ResultReal(sqlite3_context* ctx, TDbfFileTables& owner, double d, char aff) {
    if (std::isnan(d)) {
        sqlite3_result_null(ctx); // SQLite binds NaN as NULL
        return;
    }
    int64_t ix;
    switch (aff) {
    case 'B': {
        const QByteArray t = owner.TextOf(false, 0, d);
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case 'A':
        sqlite3_result_double(ctx, d);
        return;
    case 'E':
        // Stored as the integer it equals, read back as a real: -0.0 comes back as 0.0.
        sqlite3_result_double(ctx, IntegerOfReal(d, ix) ? double(ix) : d);
        return;
    default:
        if (IntegerOfReal(d, ix))
            sqlite3_result_int64(ctx, ix);
        else
            sqlite3_result_double(ctx, d);
        return;
    }
}

// Affinities A and B never turn text into a number, so "12.50" stays as written there, while C
// gives 12.5. Text that does not convert is stored with its original bytes. SQLITE_TRANSIENT makes
// SQLite copy them, since callers pass buffers that end with their own call.
void ResultText(sqlite3_context* ctx, TDbfFileTables& owner, const char* p, int n, char aff) {
    if (aff == 'A' || aff == 'B' || !MaybeNumber(p, n)) {
        sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT);
        return;
    }
    TDbfFileTables::TStored s;
    if (!PlainDecimal(p, n, s))
        s = owner.NumericAffinity(p, n, aff);
    switch (s.Type) {
    case SQLITE_INTEGER:
        if (aff == 'E')
            sqlite3_result_double(ctx, double(s.Int));
        else
            sqlite3_result_int64(ctx, s.Int);
        return;
    case SQLITE_FLOAT:
        ResultReal(ctx, owner, s.Real, aff);
        return;
    default:
        sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT);
        return;
    }
}

// The value as the mirror's loader binds it, stored under the column's affinity.
void ResultStored(sqlite3_context* ctx, TDbfFileTables& owner, const TUniValue& v, TUniDataType type,
                  char aff) {
    switch (v.Kind) {
    case TUniValue::vkNull:
        sqlite3_result_null(ctx);
        return;
    case TUniValue::vkBool:
        ResultInt(ctx, owner, v.Bool ? 1 : 0, aff);
        return;
    case TUniValue::vkInt:
        ResultInt(ctx, owner, v.Int, aff);
        return;
    case TUniValue::vkFloat:
        ResultReal(ctx, owner, v.Float, aff);
        return;
    case TUniValue::vkText: {
        const QByteArray u = v.Text.toUtf8();
        if (v.Decimal) {
            int64_t i;
            double d;
            // A decimal classed as Text leaves only this inner switch and goes on to ResultText,
            // where the column's affinity still applies.
            switch (SqliteDecimalClass({u.constData(), size_t(u.size())}, i, d)) {
            case TSqliteDecimalClass::Integer:
                ResultInt(ctx, owner, i, aff);
                return;
            case TSqliteDecimalClass::Real:
                ResultReal(ctx, owner, d, aff);
                return;
            case TSqliteDecimalClass::Text:
                break;
            }
        }
        ResultText(ctx, owner, u.constData(), int(u.size()), aff);
        return;
    }
    case TUniValue::vkUtf8View:
        ResultText(ctx, owner, v.View, v.ViewLength, aff);
        return;
    // Affinity does not change a blob, so the bytes go out as they are whatever the column's type.
    case TUniValue::vkBytes:
        sqlite3_result_blob64(ctx, v.Bytes.constData(), sqlite3_uint64(v.Bytes.size()), SQLITE_TRANSIENT);
        return;
    // The date goes out as ISO text of the kind set by the column's type and the value itself.
    // Under a numeric affinity MaybeNumber refuses it at the first '-' after a digit, so it stays
    // text.
    case TUniValue::vkDateTime: {
        const TExactKind kind = UniExactKindOf(type, v.DateKind);
        char text[64];
        const int n = ExactToIsoAscii(UniExactOf(v, kind), kind, text);
        ResultText(ctx, owner, text, n, aff);
        return;
    }
    }
    sqlite3_result_null(ctx);
}

int VtColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i) {
    auto& c = *static_cast<TCursor*>(cursor);
    auto* vtab = static_cast<TVtab*>(cursor->pVtab);
    return Guard(cursor->pVtab, c.Source->Path, [&] {
        // Decodes just the requested field, so a damaged memo reference fails the statement only
        // if that column is asked for. Value belongs to the cursor and is overwritten by each
        // call.
        c.Reader->Read(c.Current(), size_t(i), c.Value);
        ResultStored(ctx, *vtab->Owner, c.Value, vtab->Types[size_t(i)], vtab->Affinity[size_t(i)]);
    });
}

// Callbacks left null are features the table lacks; without xUpdate SQLite refuses writes. As
// xCreate and xConnect are the same function, SQLite also accepts the bare module name as a table,
// and VtConnect then gets no id and reports an unknown file.
sqlite3_module gModule = [] {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = VtConnect;
    m.xConnect = VtConnect;
    m.xBestIndex = VtBestIndex;
    m.xDisconnect = VtDisconnect;
    m.xDestroy = VtDisconnect;
    m.xOpen = VtOpen;
    m.xClose = VtClose;
    m.xFilter = VtFilter;
    m.xNext = VtNext;
    m.xEof = VtEof;
    m.xColumn = VtColumn;
    m.xRowid = VtRowid;
    return m;
}();

} // namespace

TDbfFileTables::~TDbfFileTables() {
    Detach();
}

// SQLite keeps this as the module's argument, so the object must stay alive as long as tables can
// be connected or read through db.
void TDbfFileTables::Attach(sqlite3* db) {
    Detach();
    FDb = db;
    if (sqlite3_create_module_v2(db, "dbf_file", &gModule, this, nullptr) != SQLITE_OK)
        throw EUniError(QString::fromUtf8(sqlite3_errmsg(db)));
}

// The statement must be finalized before the handle closes, or the close is refused or deferred.
// Connected tables keep their own sources; new ones find no id. FNextId is not reset, so an old id
// does not come to mean another file.
void TDbfFileTables::Detach() {
    if (FEcho)
        sqlite3_finalize(FEcho);
    FEcho = nullptr;
    FDb = nullptr;
    std::lock_guard<std::mutex> g(FLock);
    FSources.clear();
}

// FLock covers the map and the counter. It does not cover FEcho, which belongs to the work running
// on the handle.
int TDbfFileTables::Add(std::shared_ptr<TDbfFileSource> source) {
    std::lock_guard<std::mutex> g(FLock);
    const int id = ++FNextId;
    FSources[id] = std::move(source);
    return id;
}

void TDbfFileTables::Remove(int id) {
    std::lock_guard<std::mutex> g(FLock);
    FSources.erase(id);
}

std::shared_ptr<TDbfFileSource> TDbfFileTables::Find(int id) const {
    std::lock_guard<std::mutex> g(FLock);
    const auto it = FSources.find(id);
    return it == FSources.end() ? nullptr : it->second;
}

TDbfFileTables::TStored TDbfFileTables::NumericAffinity(const char* text, int length, char aff) {
    TStored out;
    // Text is the answer unless SQLite finds a number; the caller then stores the original text.
    out.Type = SQLITE_TEXT;
    if (!FEcho && sqlite3_prepare_v2(FDb, "SELECT ?1", -1, &FEcho, nullptr) != SQLITE_OK)
        throw EDbfError(QString::fromUtf8(sqlite3_errmsg(FDb)));
    sqlite3_bind_text(FEcho, 1, text, length, SQLITE_TRANSIENT);
    if (const int rc = sqlite3_step(FEcho); rc != SQLITE_ROW) {
        // Reset on every path, because a statement still in mid-step refuses the next bind.
        sqlite3_reset(FEcho);
        if (rc == SQLITE_INTERRUPT)
            throw TInterrupted();
        throw EDbfError(QString::fromUtf8(sqlite3_errmsg(FDb)));
    }
    // sqlite3_column_value gives an unprotected value that also ends with the reset. The copy is
    // protected, as sqlite3_value_numeric_type needs, outlives the reset and must be freed here.
    sqlite3_value* v = sqlite3_value_dup(sqlite3_column_value(FEcho, 0));
    sqlite3_reset(FEcho);
    if (!v)
        throw std::bad_alloc();
    // SQLite's own conversion of the text; a column's affinity then also makes an integral real
    // an integer.
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_INTEGER:
        out.Type = SQLITE_INTEGER;
        out.Int = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        int64_t ix;
        // A text that converts to the real 1000.0 becomes the integer 1000 for affinity C or D,
        // while E keeps the real.
        if (aff != 'E' && IntegerOfReal(d, ix)) {
            out.Type = SQLITE_INTEGER;
            out.Int = ix;
        } else {
            out.Type = SQLITE_FLOAT;
            out.Real = d;
        }
        break;
    }
    default:
        break;
    }
    sqlite3_value_free(v);
    return out;
}

// isInt chooses which of i and d is bound; the other is ignored. SQLite formats the number itself,
// so the digits match what a TEXT column would hold.
QByteArray TDbfFileTables::TextOf(bool isInt, int64_t i, double d) {
    if (!FEcho && sqlite3_prepare_v2(FDb, "SELECT ?1", -1, &FEcho, nullptr) != SQLITE_OK)
        throw EDbfError(QString::fromUtf8(sqlite3_errmsg(FDb)));
    if (isInt)
        sqlite3_bind_int64(FEcho, 1, i);
    else
        sqlite3_bind_double(FEcho, 1, d);
    QByteArray out;
    const int rc = sqlite3_step(FEcho);
    // The text belongs to the statement and is gone after the reset, so it is copied into out
    // first.
    if (rc == SQLITE_ROW)
        out = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(FEcho, 0)),
                         sqlite3_column_bytes(FEcho, 0));
    sqlite3_reset(FEcho);
    if (rc == SQLITE_INTERRUPT)
        throw TInterrupted();
    if (rc != SQLITE_ROW)
        throw EDbfError(QString::fromUtf8(sqlite3_errmsg(FDb)));
    return out;
}

int64_t DbfRecordsRead() {
    return gRecordsRead.load();
}

// Adds n in one step, for code that reads records without going through Advance.
void DbfCountRecordsRead(int64_t n) {
    gRecordsRead.fetch_add(n, std::memory_order_relaxed);
}
