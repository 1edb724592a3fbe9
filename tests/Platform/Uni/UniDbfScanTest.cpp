// A table of a DBF folder that a statement only reads is read from its file as the statement
// steps: a limited open reads about what it shows, fetching on continues from the file, and every
// value is the one the mirror's own table holds once the rows are read into it.
#include "Platform/Core/SafeFile.h"
#include "Platform/Uni/Drivers/Dbf/DbfFile.h"
#include "Platform/Uni/Drivers/Dbf/DbfFileTable.h"
#include "Platform/Uni/UniMetaData.h"
#include "UniTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>

namespace {

TDbfField Field(const char* name, char type, int length, int decimals = 0, uint8_t flags = 0) {
    TDbfField f;
    f.Name = QString::fromLatin1(name);
    f.Type = type;
    f.Length = length;
    f.Decimals = decimals;
    f.Flags = flags;
    return f;
}

// The row callback gets the numbers 0, 1, 2 and so on, and ends the table by returning false. The
// definition is taken by value, so laying out its fields works on a copy. Memo content is produced
// separately and handed out only if the caller passes a place for it.
QByteArray MakeDbf(TDbfTableDef def, const std::function<bool(int, std::vector<TUniValue>&)>& row,
                   QByteArray* memo = nullptr) {
    DbfLayoutFields(def);
    int i = 0;
    QByteArray newMemo;
    const QByteArray out = WriteDbf(
        def, [&](std::vector<TUniValue>& r) { return row(i++, r); }, QByteArray(), {}, newMemo);
    if (memo)
        *memo = newMemo;
    return out;
}

// Zero-padded to six digits, so 42 gives r000042 and the names sort as text in the same order as
// their numbers.
QString Name(int i) {
    return QStringLiteral("r%1").arg(i, 6, 10, QChar(u'0'));
}

// n rows of dBase III: NAME "r000001".., AMOUNT i * 1.25, DAY 2020-01-01 + i days.
QByteArray BigTable(int n, const QString& prefix = QString()) {
    TDbfTableDef def;
    def.Version = 0x03;
    def.Fields = {Field("NAME", 'C', 12), Field("AMOUNT", 'N', 12, 2), Field("DAY", 'D', 8)};
    return MakeDbf(def, [&](int i, std::vector<TUniValue>& r) {
        if (i >= n)
            return false;
        TExactParts parts;
        // Year, month and day each cycle on their own: i = 13 gives 2033-02-14. The day stays at
        // 28 or below, so each combination is a valid date in any month.
        parts.Year = 2020 + (i % 50);
        parts.Month = 1 + i % 12;
        parts.Day = 1 + i % 28;
        TExactDateTime d;
        TryEncodeExact(parts, TExactKind::ekDate, TExactDateTime::NoZone, d);
        // The amount is built from whole hundredths to keep floating point out of the test data.
        // For i = 0, 125 splits into 1 and 25 and gives 1.25; for i = 3, 500 gives 5 and a
        // remainder of 0, which the padding turns into 5.00.
        r = {TUniValue::FromText(prefix + Name(i + 1)),
             TUniValue::FromDecimal(QString::number((i + 1) * 125 / 100) + u'.' +
                                    QStringLiteral("%1").arg((i + 1) * 125 % 100, 2, 10, QChar(u'0'))),
             TUniValue::FromExact(d, TExactKind::ekDate)};
        return true;
    });
}

class UniDbfScan : public ::testing::Test {
protected:
    // A member of the fixture outlives the locals of a test body, so connections and queries are
    // gone before the folder is removed.
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // The new content replaces the file by a rename, so a cursor that has the old file open keeps
    // the old content. A test that needs a change in place has to write through QFile instead.
    void Write(const QString& name, const QByteArray& bytes) const { SaveFileAtomically(Path(name), bytes); }
    // Each call gives an independent connection, so a second one shows what really reached the
    // file and not what the first holds in its mirror.
    std::unique_ptr<TUniConnection> Connect() {
        auto c = std::make_unique<TUniConnection>();
        c->SetProviderName(QStringLiteral("DBF"));
        c->SetDatabase(Dir.path());
        c->Connect();
        return c;
    }
    // Whether a table is still read through its file (its rows not in the mirror).
    static bool Scanned(TUniConnection& c, const char* table) {
        // A table read through its file has an entry of its name in the temp schema, and the entry
        // is gone once the rows are in the mirror. The query names only temp.sqlite_master, so
        // asking does not itself cause the rows to be read.
        return Fetch(c, QStringLiteral("SELECT count(*) AS n FROM temp.sqlite_master WHERE name = '%1'")
                            .arg(QLatin1String(table)))
                   .At(0, "n")
                   .Int == 1;
    }
};

// Row i must hold the name numbered i + 1. The sink is indexed without a check, so callers assert
// its size first. Only the first mismatch is reported, since one shifted row would otherwise
// produce thousands of failures.
void ExpectNames(const TRowsSink& sink, size_t from, size_t to, const QString& prefix = QString()) {
    for (size_t i = from; i < to; ++i)
        if (sink.Rows[i][0].Text != prefix + Name(int(i + 1))) {
            ADD_FAILURE() << "row " << i << ": " << sink.Rows[i][0].Text.toStdString();
            return;
        }
}

// Far more rows than the fetch limits used below, so a limited open leaves most of the file
// unread.
constexpr int kBig = 6000;

TEST_F(UniDbfScan, ALimitedOpenReadsWhatItShowsAndFetchingOnReadsTheRest) {
    Write("big.dbf", BigTable(kBig));
    auto c = Connect();
    TUniQuery q(c.get());
    q.SetSQL(QStringLiteral("SELECT name, amount, day FROM big"));
    q.SetFetchLimit(100);
    TRowsSink sink;
    // Only the difference between two readings of the counter matters, whatever was read before
    // this open.
    const int64_t before = DbfRecordsRead();
    q.Open(sink);
    ASSERT_EQ(sink.Rows.size(), 100u);
    EXPECT_LE(DbfRecordsRead() - before, 200) << "a hundred rows read a hundred records and the look-ahead";
    ExpectNames(sink, 0, 100);
    // Row index 3 is the fourth record, 4 * 1.25 = 5.00. The mirror's table would hold a whole
    // number as an integer, so the scan has to give the same kind, while 1.25 in the first row
    // stays a float.
    EXPECT_EQ(sink.Rows[3][1].Kind, TUniValue::vkInt) << "5.00 is stored as the integer 5";
    EXPECT_EQ(sink.Rows[3][1].Int, 5);
    EXPECT_EQ(sink.Rows[0][1].Kind, TUniValue::vkFloat);
    EXPECT_DOUBLE_EQ(sink.Rows[0][1].Float, 1.25);
    EXPECT_EQ(sink.Rows[0][2].Kind, TUniValue::vkDateTime);
    EXPECT_TRUE(Scanned(*c, "big"));
    // A count of 0 asks for all remaining rows. They are appended to the sink given to Open, which
    // grows from 100 to 6000 rows.
    q.FetchNext(0);
    ASSERT_EQ(sink.Rows.size(), size_t(kBig));
    ExpectNames(sink, 0, size_t(kBig));
    EXPECT_TRUE(q.Fetched());
    // Naming main's table reads the rows into it: the count is the file's, never the empty table's.
    EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM main.big").At(0, "n").Int, kBig);
    EXPECT_FALSE(Scanned(*c, "big"));
}

// An edit while a limited open stays open reads the table into the mirror first and writes the
// whole file back; the open cursor goes on with the rows as the file held them when it opened.
TEST_F(UniDbfScan, AChangeAfterALimitedOpenWritesEveryRowBack) {
    Write("big.dbf", BigTable(kBig));
    auto c = Connect();
    TUniQuery q(c.get());
    q.SetSQL(QStringLiteral("SELECT name, amount FROM big"));
    q.SetFetchLimit(100);
    TRowsSink sink;
    q.Open(sink);
    ASSERT_EQ(sink.Rows.size(), 100u);
    // One change falls within the 100 rows already delivered and the other among those still to
    // come, so both sides of the cursor's position are covered.
    Exec(*c, "UPDATE big SET name = 'changed' WHERE name = 'r000050'");
    Exec(*c, "DELETE FROM big WHERE name = 'r004000'");
    q.FetchNext(0);
    // The deleted row 4000 still arrives with its old name, so the cursor sees neither change.
    ASSERT_EQ(sink.Rows.size(), size_t(kBig));
    ExpectNames(sink, 0, size_t(kBig));
    q.Close();
    // A new connection has to read the file from disk, which proves the whole table was written
    // back and not just the first 100 rows.
    auto again = Connect();
    const TRowsSink all = Fetch(*again, "SELECT name, amount FROM big ORDER BY rowid");
    ASSERT_EQ(all.Rows.size(), size_t(kBig - 1));
    // Index 49 is row 50, the changed one. Up to index 3998 the rows keep their places; index 3999
    // would have been r004000 and is now r004001, because the deleted row is gone.
    EXPECT_EQ(all.Rows[49][0].Text, "changed");
    EXPECT_EQ(all.Rows[48][0].Text, Name(49));
    EXPECT_EQ(all.Rows[3998][0].Text, Name(3999));
    EXPECT_EQ(all.Rows[3999][0].Text, Name(4001));
    // Exact comparison is sound here: the amounts are multiples of 0.25, which a double holds
    // without rounding. The sum is 22503750 for all 6000 rows less 5000 for the deleted one,
    // 22498750.
    EXPECT_EQ(Fetch(*again, "SELECT sum(amount) AS s FROM big").At(0, "s").Float,
              Fetch(*c, "SELECT sum(amount) AS s FROM big").At(0, "s").Float);
}

// Another program's file: read fresh at the next statement; an open cursor keeps reading the file
// it opened when the file is replaced, and fails rather than mix two versions when it is written
// over in place.
TEST_F(UniDbfScan, AFileChangedByAnotherProgramIsReadFreshAndNeverMixed) {
    Write("big.dbf", BigTable(kBig));
    auto c = Connect();
    EXPECT_EQ(Fetch(*c, "SELECT name FROM big LIMIT 1").At(0, "name").Text, Name(1));
    // The row count and record width are the same as before; only the prefix in the names tells
    // the two versions apart.
    Write("big.dbf", BigTable(kBig, QStringLiteral("b")));
    EXPECT_EQ(Fetch(*c, "SELECT name FROM big LIMIT 1").At(0, "name").Text, QStringLiteral("b") + Name(1));

    {
        TUniQuery q(c.get());
        q.SetSQL(QStringLiteral("SELECT name FROM big"));
        q.SetFetchLimit(100);
        TRowsSink sink;
        q.Open(sink);
        Write("big.dbf", BigTable(kBig / 2, QStringLiteral("c"))); // a new file renamed over it
        // While q is still open on the old file, a new statement on the same connection already
        // sees the 3000 rows of the new one.
        EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM big").At(0, "n").Int, kBig / 2);
        q.FetchNext(0);
        // The cursor still delivers 6000 rows with prefix b, although the file under that name now
        // has 3000 with prefix c.
        ASSERT_EQ(sink.Rows.size(), size_t(kBig));
        ExpectNames(sink, 0, size_t(kBig), QStringLiteral("b"));
    }
    {
        TUniQuery q(c.get());
        q.SetSQL(QStringLiteral("SELECT name FROM big"));
        q.SetFetchLimit(10);
        TRowsSink sink;
        q.Open(sink);
        QFile f(Path("big.dbf"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // As many rows as the version on disk, in records of fixed width, so the file keeps its
        // length and a change of size cannot give the overwrite away.
        const QByteArray other = BigTable(kBig / 2, QStringLiteral("d"));
        ASSERT_EQ(f.write(other), other.size()); // written over where it stands
        f.close();
        // A plain try block is used because the message must be looked at too: it has to name the
        // file concerned.
        try {
            q.FetchNext(0);
            ADD_FAILURE() << "rows of two versions of the file";
        } catch (const EUniError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("big.dbf"))) << e.Message().toStdString();
        }
        // Rows delivered before the failure stay in the sink, however many there are, and each
        // must come from the version the cursor opened.
        for (size_t i = 0; i < sink.Rows.size(); ++i)
            ASSERT_TRUE(sink.Rows[i][0].Text.startsWith(u'c')) << i;
    }
    // The failure belongs to the open cursor only; the next statement on the connection reads the
    // overwritten file.
    EXPECT_EQ(Fetch(*c, "SELECT name FROM big LIMIT 1").At(0, "name").Text, QStringLiteral("d") + Name(1));
}

// Values of every field type come from the file exactly as the mirror's table gives them once
// the rows are read into it: storage class, value to the bit, column types and origins.
TEST_F(UniDbfScan, EveryValueIsTheOneTheMirrorsTableHolds) {
    TDbfTableDef def;
    def.Version = 0x30;
    def.CodePage = 65001;
    def.LanguageDriver = 0;
    def.Fields = {Field("C", 'C', 20, 0, 0x02),  Field("N2", 'N', 20, 2, 0x02), Field("N6", 'N', 18, 6, 0x02),
                  Field("N0", 'N', 17, 0, 0x02), Field("F", 'F', 20, 9, 0x02),  Field("B", 'B', 8, 0, 0x02),
                  Field("I", 'I', 4, 0, 0x02),   Field("Y", 'Y', 8, 0, 0x02),   Field("D", 'D', 8, 0, 0x02),
                  Field("T", 'T', 8, 0, 0x02),   Field("L", 'L', 1, 0, 0x02),   Field("M", 'M', 4, 0, 0x02),
                  Field("G", 'M', 4, 0, 0x06)};
    // A fixed seed repeats the same data from run to run, so a reported row and column can be
    // looked at again.
    std::mt19937_64 random(39);
    auto digits = [&](int n) {
        QString s;
        for (int k = 0; k < n; ++k)
            s += QChar(u'0' + int(random() % 10));
        return s;
    };
    // Gives 1 to "whole" digits before the point, the first never zero, and exactly "scale" digits
    // after it. The arguments below must fit the field lengths: decimal(9, 9) needs at most a
    // sign, 9 digits, the point and 9 more, 20 characters, which just fills field F.
    auto decimal = [&](int whole, int scale) {
        QString s = (random() % 3 == 0 ? QStringLiteral("-") : QString()) +
                    QString::number(random() % 9 + 1) + digits(int(random() % uint64_t(whole)));
        if (scale > 0)
            s += u'.' + digits(scale);
        return s;
    };
    // Values where a careless conversion shows: a negative zero compares equal to zero but has
    // other bits, 9007199254740993 is not representable and rounds to 9007199254740992, and
    // infinity and NaN are not ordinary numbers.
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -3.0,
                               0.1,
                               1e300,
                               -2.5e-300,
                               9007199254740993.0,
                               std::numeric_limits<double>::infinity(),
                               std::nan("")};
    constexpr int rows = 600;
    QByteArray memo;
    Write("v.dbf",
          MakeDbf(
              def,
              [&](int i, std::vector<TUniValue>& r) {
                  if (i >= rows)
                      return false;
                  // The row starts with a default value in each field, so returning early leaves
                  // all of them NULL. This happens for rows 5, 22, 39 and so on.
                  r.assign(def.Fields.size(), TUniValue());
                  if (i % 17 == 5)
                      return true; // every field NULL
                  TExactParts parts;
                  parts.Year = 1 + int(random() % 9999);
                  parts.Month = 1 + int(random() % 12);
                  parts.Day = 1 + int(random() % 28);
                  parts.Hour = int(random() % 24);
                  parts.Minute = int(random() % 60);
                  parts.Second = int(random() % 60);
                  // Whole milliseconds only, from 0 to 999000 microseconds in steps of 1000.
                  parts.Micro = int(random() % 1000) * 1000;
                  TExactDateTime d, t;
                  TryEncodeExact(parts, TExactKind::ekDate, TExactDateTime::NoZone, d);
                  TryEncodeExact(parts, TExactKind::ekDateTime, TExactDateTime::NoZone, t);
                  double b;
                  if (i < int(std::size(specials)))
                      b = specials[i];
                  else {
                      // Random bits reach exponents that random decimal text would hardly ever
                      // produce. They can also form a NaN of arbitrary payload, which is replaced
                      // by 0.5.
                      const uint64_t bits = random();
                      std::memcpy(&b, &bits, 8);
                      if (std::isnan(b))
                          b = 0.5;
                  }
                  // Every seventh text looks like a number. It has to stay the text 12.50 and not
                  // become 12.5, as numeric conversion would make it. The other rows hold
                  // characters that take several bytes each.
                  r[0] = TUniValue::FromText(i % 7 == 0 ? QStringLiteral("12.50")
                                                        : QStringLiteral("文字%1").arg(i));
                  // 7.00 is a whole number written with decimals, the case in which the stored
                  // kind turns to integer.
                  r[1] = TUniValue::FromDecimal(i % 5 == 0 ? QStringLiteral("7.00") : decimal(14, 2));
                  r[2] = TUniValue::FromDecimal(i % 9 == 0 ? QStringLiteral("-0.000000") : decimal(9, 6));
                  r[3] = TUniValue::FromDecimal(decimal(15, 0));
                  r[4] = TUniValue::FromDecimal(decimal(9, int(random() % 10)));
                  r[5] = TUniValue::FromFloat(b);
                  r[6] = TUniValue::FromInt(int32_t(random()));
                  r[7] = TUniValue::FromDecimal(decimal(12, 4));
                  r[8] = TUniValue::FromExact(d, TExactKind::ekDate);
                  r[9] = TUniValue::FromExact(t, TExactKind::ekDateTime);
                  r[10] = TUniValue::FromBool(i % 2 == 0);
                  r[11] = TUniValue::FromText(i % 4 == 0 ? QString() : QStringLiteral("メモ %1").arg(i));
                  r[12] = TUniValue::FromBytes(QByteArray(i % 30, char(i)));
                  // The length runs from 0 to 29 bytes, each with the low byte of the row number.
                  // Row 256 gives 16 zero bytes, which would be lost if the content were handled
                  // as a terminated string.
                  return true;
              },
              &memo));
    // The memo content goes next to the table under the same base name, and before Connect, so the
    // driver finds both.
    Write("v.fpt", memo);
    auto c = Connect();
    // Each field is selected together with its typeof, so a difference in SQLite's storage class
    // shows even where the values look alike. With rowid, 13 fields make 27 columns.
    QStringList cols{QStringLiteral("rowid")};
    for (const TDbfField& f : def.Fields)
        cols << f.Name << QStringLiteral("typeof(%1)").arg(f.Name);
    const QString sql = QStringLiteral("SELECT %1 FROM v").arg(cols.join(u','));
    TUniQuery described(c.get());
    described.SetSQL(sql);
    // This query is prepared and never opened, so its column descriptions must be right without a
    // single row delivered. It is prepared while the table is still read through its file.
    described.Prepare();
    const TRowsSink scanned = Fetch(*c, sql);
    ASSERT_TRUE(Scanned(*c, "v"));
    // This moves the table into the mirror without changing data, so the same SQL can be run
    // against both sources and compared.
    c->StartTransaction(); // every table's rows into the mirror
    ASSERT_FALSE(Scanned(*c, "v"));
    const TRowsSink held = Fetch(*c, sql);
    c->Rollback();
    ASSERT_EQ(scanned.Rows.size(), size_t(rows));
    ASSERT_EQ(held.Rows.size(), size_t(rows));
    ASSERT_EQ(scanned.Columns.size(), held.Columns.size());
    for (size_t k = 0; k < held.Columns.size(); ++k) {
        SCOPED_TRACE(held.Columns[k].Name.toStdString());
        // Both the scanned result and the merely prepared query are compared with the columns of
        // the mirror's own table.
        for (const TUniColumnInfo* a : {&scanned.Columns[k], &described.Columns()[k]}) {
            EXPECT_EQ(a->Name, held.Columns[k].Name);
            EXPECT_EQ(a->DataType, held.Columns[k].DataType);
            EXPECT_EQ(a->Size, held.Columns[k].Size);
            EXPECT_EQ(a->Precision, held.Columns[k].Precision);
            EXPECT_EQ(a->Scale, held.Columns[k].Scale);
            EXPECT_EQ(a->BaseSchema, held.Columns[k].BaseSchema);
            EXPECT_EQ(a->BaseTable, held.Columns[k].BaseTable);
            EXPECT_EQ(a->BaseColumn, held.Columns[k].BaseColumn);
            EXPECT_EQ(a->IsKey, held.Columns[k].IsKey);
            EXPECT_EQ(a->Nullable, held.Columns[k].Nullable);
        }
    }
    int differences = 0;
    // The limit is tested once per row, which keeps a systematic error from flooding the output;
    // the row that reaches it is still compared to its end.
    for (size_t r = 0; r < size_t(rows) && differences < 10; ++r) {
        for (size_t k = 0; k < held.Columns.size(); ++k) {
            const TUniValue& a = scanned.Rows[r][k];
            const TUniValue& b = held.Rows[r][k];
            bool same = a.Kind == b.Kind;
            if (same) {
                switch (a.Kind) {
                case TUniValue::vkInt:
                    same = a.Int == b.Int;
                    break;
                case TUniValue::vkFloat:
                    // Compared as bytes because == would call 0.0 and -0.0 equal and would call a
                    // NaN different from itself.
                    same = std::memcmp(&a.Float, &b.Float, 8) == 0;
                    break;
                case TUniValue::vkBool:
                    same = a.Bool == b.Bool;
                    break;
                case TUniValue::vkBytes:
                    same = a.Bytes == b.Bytes;
                    break;
                case TUniValue::vkDateTime:
                    same = a.DateTime.Micros == b.DateTime.Micros && a.DateKind == b.DateKind;
                    break;
                // The kinds are already known to be equal here, so comparing the text form is
                // enough for the remaining ones.
                default:
                    same = a.ToText() == b.ToText();
                }
            }
            if (!same) {
                ++differences;
                ADD_FAILURE() << "row " << r << " column " << held.Columns[k].Name.toStdString() << ": "
                              << a.ToText().toStdString() << " (kind " << int(a.Kind) << ") against "
                              << b.ToText().toStdString() << " (kind " << int(b.Kind) << ")";
            }
        }
    }
}

// The folder's tables show the same columns and indexes whether their rows were read or not.
TEST_F(UniDbfScan, MetadataIsTheSameBeforeAndAfterTheRowsAreRead) {
    Write("big.dbf", BigTable(10));
    auto c = Connect();
    // Flattens a metadata result into one line per row, so that two lists compare cell by cell and
    // in order.
    auto meta = [&](const char* kind) {
        TUniMetaData md(c.get());
        md.SetMetaDataKind(QString::fromLatin1(kind));
        TRowsSink sink;
        md.Open(sink);
        QStringList lines;
        for (const auto& row : sink.Rows) {
            QStringList cells;
            for (const TUniValue& v : row)
                cells << v.ToText();
            lines << cells.join(u'|');
        }
        return lines;
    };
    const QStringList tables = meta("Tables"), columns = meta("Columns"), indexes = meta("Indexes");
    EXPECT_EQ(tables.size(), 1) << tables.join(u'\n').toStdString();
    EXPECT_EQ(columns.size(), 3);
    // Listing tables, columns and indexes must not have read the rows into the mirror; otherwise
    // the comparison below would compare one state with itself.
    ASSERT_TRUE(Scanned(*c, "big"));
    // Leaves each amount as it was, but as a write it forces the rows into the mirror.
    Exec(*c, "UPDATE big SET amount = amount");
    ASSERT_FALSE(Scanned(*c, "big"));
    EXPECT_EQ(meta("Tables"), tables);
    EXPECT_EQ(meta("Columns"), columns);
    EXPECT_EQ(meta("Indexes"), indexes);
}

// A statement that would read a file again for every row of a loop around it (a self-join, a
// correlated subquery, a join of two files) reads the tables into the mirror first, where they get
// automatic indexes; one that reads each file once reads the files.
TEST_F(UniDbfScan, OnlyStatementsThatReadAFileOnceReadItThroughTheFile) {
    struct TCase {
        const char* Name;
        const char* Sql;
        int64_t Answer;
        bool Scanned; // big still read through its file afterwards
    };
    // The names and the amounts are unique within a file, so each join or EXISTS finds one partner
    // per row and counts 500. EXPLAIN returns plan rows instead of a count, hence -1 for no check;
    // it runs nothing, so even the plan of a self-join leaves big with its file.
    const TCase cases[] = {
        {"Plain", "SELECT count(*) FROM big", 500, true},
        {"Sorted", "SELECT count(*) FROM (SELECT name FROM big ORDER BY amount DESC)", 500, true},
        {"OuterOfAJoinWithATableOfTheSession", "SELECT count(*) FROM big JOIN session s ON s.name = big.name",
         500, true},
        {"Explained", "EXPLAIN QUERY PLAN SELECT * FROM big a JOIN big b ON a.name = b.name", -1, true},
        {"SelfJoin", "SELECT count(*) FROM big a JOIN big b ON a.name = b.name", 500, false},
        {"Correlated",
         "SELECT count(*) FROM big a WHERE EXISTS (SELECT 1 FROM big b WHERE b.amount = a.amount)", 500,
         false},
        {"TwoFiles", "SELECT count(*) FROM big JOIN other ON other.name = big.name", 500, false},
        {"NamingMain", "SELECT count(*) FROM main.big", 500, false},
    };
    // Files and connection are made anew for each case, because a table once read into the mirror
    // would spoil the starting state of the next case.
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        Write("big.dbf", BigTable(500));
        Write("other.dbf", BigTable(500));
        auto c = Connect();
        Exec(*c, "CREATE TEMP TABLE session AS SELECT 'x' AS name");
        // Builds the same names as the files: for i = 42, the last six characters of 00000042 give
        // r000042. The row x from the CREATE statement matches none of them, so the join with
        // session counts 500 and not 501.
        Exec(
            *c,
            "INSERT INTO session WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "SELECT 'r' || substr('000000' || i, -6) FROM n");
        // Creating and filling a table of the session must leave big untouched, or the check after
        // the statement would prove nothing.
        ASSERT_TRUE(Scanned(*c, "big"));
        const TRowsSink r = Fetch(*c, QString::fromLatin1(k.Sql));
        ASSERT_FALSE(r.Rows.empty());
        if (k.Answer >= 0) {
            EXPECT_EQ(r.Rows[0][0].Int, k.Answer);
        }
        EXPECT_EQ(Scanned(*c, "big"), k.Scanned);
    }
}

// A break during a fetch through the file cancels that statement alone.
TEST_F(UniDbfScan, ABreakStopsAReadThroughTheFileAndNothingElse) {
    Write("big.dbf", BigTable(kBig));
    auto c = Connect();
    TUniQuery q(c.get());
    q.SetSQL(QStringLiteral("SELECT name FROM big"));
    q.SetFetchRows(50);
    // Runs inside Open, which has no fetch limit here and would otherwise go on to the end of the
    // file. The break is asked for at the first report of 100 rows or more.
    q.OnFetchProgress = [&](TUniQuery&, int64_t n) {
        if (n >= 100)
            c->Break();
    };
    TRowsSink sink;
    EXPECT_THROW(q.Open(sink), EUniCancelled);
    EXPECT_LT(sink.Rows.size(), size_t(kBig));
    EXPECT_TRUE(Scanned(*c, "big"));
    // The cancellation must not linger on the connection: the next statement runs to its end and
    // counts all 6000 rows.
    EXPECT_EQ(Fetch(*c, "SELECT count(*) AS n FROM big").At(0, "n").Int, kBig);
}

} // namespace
