// Values are held as the database gave them: two rows that differ only beyond what a grid shows
// are still told apart when an edit is posted back with their original values.
#include "Platform/Data/ChangeLog.h"
#include "Platform/Data/DataError.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniProvider.h"
#include "UniTestSupport.h"

namespace {

// A resolver as a back end would build it: SQL from each result column's base table, base
// column and key flag, every original value bound as a parameter, exactly one row affected.
TResolver RowResolver(TUniConnection& c, const std::vector<TUniColumnInfo>& columns, bool byKey) {
    // The returned function keeps references to the connection and the column list, so both must
    // outlive the apply that calls it. Only byKey is copied.
    return [&c, &columns, byKey](const TDeltaRecord& d) {
        QString table;
        QStringList where, set;
        // Each record gets a query of its own, so no parameter from the previous statement is
        // carried over.
        TUniQuery q(&c);
        // Values wait here until the whole statement is built, because a parameter can only be
        // bound once the text that names it is set.
        std::vector<std::pair<QString, TUniValue>> binds;
        // Delta fields and result columns are paired by position. A column list shorter than the
        // record makes at() throw instead of reading past the end.
        for (int i = 0; i < d.FieldCount(); ++i) {
            const TUniColumnInfo& col = columns.at(size_t(i));
            // A result column without a base column, such as an expression, has nothing in a table
            // to write to or search by, so it appears in neither SET nor WHERE.
            if (col.BaseColumn.isEmpty())
                continue;
            // The last column with a base column decides the table, so the query is expected to
            // read from a single one.
            table = col.BaseTable;
            const QString name = UniQuoteIdentifier(col.BaseColumn);
            // Only changed fields are written. When the test edits note, field 1, this yields note
            // = :s1 with the new value, and v stays out of SET. The prefixes s and w keep the new
            // and the original value of one column apart as parameters.
            if (d.Status() == TUpdateStatus::usModified && d.Changed(i)) {
                set << QStringLiteral("%1 = :s%2").arg(name).arg(i);
                binds.emplace_back(QStringLiteral("s%1").arg(i), UniValueOfDelta(d, i, false, &col));
            }
            // This test comes after the SET part on purpose: in the key form a changed column that
            // is no key must still be written, it just does not help to find the row.
            if (byKey && !col.IsKey)
                continue;
            const TUniValue old = UniValueOfDelta(d, i, true, &col);
            // In SQL a comparison with NULL by = is never true, so a NULL original needs IS NULL
            // and binds no parameter.
            if (old.IsNull()) {
                where << name + QStringLiteral(" IS NULL");
            } else {
                where << QStringLiteral("%1 = :w%2").arg(name).arg(i);
                binds.emplace_back(QStringLiteral("w%1").arg(i), old);
            }
        }
        // Without a condition the statement could not be limited to one row. This is also where
        // the key form ends when no column carries the key flag.
        if (table.isEmpty() || where.isEmpty())
            throw EDatabaseError(QStringLiteral("no base table or no key"));
        // Every status other than usDeleted ends up as an UPDATE; the tests here post only deletes
        // and edits.
        const QString sql = d.Status() == TUpdateStatus::usDeleted
                                ? QStringLiteral("DELETE FROM %1 WHERE %2")
                                      .arg(UniQuoteIdentifier(table), where.join(" AND "))
                                : QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                      .arg(UniQuoteIdentifier(table), set.join(", "), where.join(" AND "));
        q.SetSQL(sql);
        for (const auto& [n, v] : binds)
            q.ParamByName(n).SetValue(v);
        q.Execute();
        // Zero rows means the original value did not survive the round trip, two means it matched
        // the neighbour as well. The count alone does not prove the right row was hit: a value cut
        // from .123456 to .123 would match just the other row, which is why the tests also count
        // by value afterwards.
        if (q.RowsAffected() != 1)
            throw EDatabaseError(QStringLiteral("%1 rows affected by %2").arg(q.RowsAffected()).arg(sql));
    };
}

// First is the value of the row that gets changed, Second that of the row that must stay as it is.
// Both are pasted into SQL as written, so text values carry their own quotes and NULL stands bare.
struct TExactCase {
    const char* Name;
    const char* Engine; // "SQLite" or "PostgreSQL"
    // May be empty, which in SQLite declares a column without a type.
    const char* Decl;   // the column type
    const char* First;  // SQL literals of the two values
    const char* Second;
    // In ExactCases it is false exactly where Second is NULL.
    bool Key; // whether the value column can be the primary key
};

// Lets GoogleTest print a failing parameter by its case name instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const TExactCase& c) {
    return o << c.Name;
}

// The two values of a pair lie so close that a lossy conversion merges them. As doubles,
// 9223372036854775807 and 9223372036854775806 both become 9223372036854775808; with milliseconds
// only, .123456 and .123 are the same. Where the second value is NULL, the risk is that an unusual
// value such as NaN or text in an INTEGER column is fetched as NULL and then finds the NULL row.
const TExactCase ExactCases[] = {
    {"PgTimestampMicroVsMilli", "PostgreSQL", "timestamp", "'2024-01-01 12:34:56.123456'",
     "'2024-01-01 12:34:56.123'", true},
    {"PgTimestampYearPast9999", "PostgreSQL", "timestamp", "'12345-06-07 00:00:00.000001'",
     "'12345-06-07 00:00:00'", true},
    {"PgTimestamptzBC", "PostgreSQL", "timestamptz", "'0044-03-15 12:00:00+00 BC'",
     "'0044-03-15 12:00:00+00'", true},
    {"PgTimestamptzMicro", "PostgreSQL", "timestamptz", "'2024-01-01 12:34:56.999999+09'",
     "'2024-01-01 12:34:57+09'", true},
    {"PgTimeJustBeforeMidnight", "PostgreSQL", "time", "'23:59:59.9999'", "'00:00'", true},
    {"PgTimeEndOfDay", "PostgreSQL", "time", "'24:00:00'", "'00:00'", true},
    {"PgTimetz", "PostgreSQL", "timetz", "'12:34:56.5+09'", "'12:34:56.5+00'", true},
    {"PgNumericNaN", "PostgreSQL", "numeric", "'NaN'", "NULL", false},
    {"PgNumeric38Digits", "PostgreSQL", "numeric(38,18)", "'12345678901234567890.123456789012345678'",
     "'12345678901234567890.123456789012345679'", true},
    {"PgFloatInfinity", "PostgreSQL", "float8", "'Infinity'", "NULL", false},
    {"PgFloatMinusInfinity", "PostgreSQL", "float8", "'-Infinity'", "NULL", false},
    {"PgFloatNaN", "PostgreSQL", "float8", "'NaN'", "NULL", false},
    {"PgFloat4", "PostgreSQL", "float4", "'0.1'", "'0.1000001'", true},
    {"PgDateBC", "PostgreSQL", "date", "'0200-01-01 BC'", "'0200-01-01'", true},
    {"PgDateInfinity", "PostgreSQL", "date", "'infinity'", "NULL", false},
    {"PgTimestampMinusInfinity", "PostgreSQL", "timestamp", "'-infinity'", "NULL", false},
    {"PgBigint", "PostgreSQL", "bigint", "9223372036854775807", "9223372036854775806", true},
    {"PgCharBlanks", "PostgreSQL", "char(5)", "'ab'", "'abc'", true},
    {"SqliteCharBlanks", "SQLite", "CHAR(5)", "'ab   '", "'ab'", true},
    {"SqliteDatetimeTZ", "SQLite", "DATETIME", "'2024-01-01T12:34:56Z'", "'2024-01-01 12:34:56'", true},
    {"SqliteDatetimeMicro", "SQLite", "DATETIME", "'2024-01-01 12:34:56.123456'", "'2024-01-01 12:34:56.123'",
     true},
    {"SqliteTextInInteger", "SQLite", "INTEGER", "'n/a'", "NULL", false},
    {"SqliteTextInJson", "SQLite", "JSON", "'{\"a\":1}'", "NULL", false},
    {"SqliteTextInDate", "SQLite", "DATE", "'someday'", "NULL", false},
    {"SqliteNumericTiny", "SQLite", "NUMERIC", "1e-20", "0", true},
    {"SqliteDatetimeDayNumber", "SQLite", "DATETIME", "2460311.5", "2460311.5000001", true},
    {"SqliteTimeShort", "SQLite", "TIME", "'12:34'", "'12:34:00'", true},
    {"SqliteBlobInText", "SQLite", "TEXT", "X'6162'", "'ab'", true},
    {"SqliteRealBeyondInt64", "SQLite", "INTEGER", "1e30", "NULL", false},
    {"SqliteIntBeyond32Bits", "SQLite", "INT", "3000000000", "3000000001", true},
    {"SqliteYesInBoolean", "SQLite", "BOOLEAN", "'yes'", "NULL", false},
    {"SqliteUntyped", "SQLite", "", "7.5", "7", true},
};

// An update edits only note, so in both kinds of change the value under test serves purely to find
// the row.
enum class TPost { Delete, Update };

// The parameter holds the case, whether v is the primary key, and the kind of change, in that
// order; the name generator below relies on the same order.
class UniExactValues : public ::testing::TestWithParam<std::tuple<TExactCase, bool, TPost>> {
protected:
    void SetUp() override {
        const TExactCase& c = std::get<0>(GetParam());
        F = MakeUniDriverFixture(c.Engine);
        QString skip;
        // The test body uses C unchecked, so a missing connection has to be dealt with here, with
        // the reason left in skip.
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
    }
    // Engine is a plain char pointer, so it is wrapped for a comparison of the text and not of
    // addresses.
    bool Pg() const { return QLatin1String(std::get<0>(GetParam()).Engine) == QLatin1String("PostgreSQL"); }
    int Count(const QString& where) {
        return int(Fetch(*C, QStringLiteral("SELECT count(*) AS n FROM w WHERE ") + where).At(0, "n").Int);
    }
    // Compares so that NULL equals NULL, since the literal may be NULL and v = NULL would count no
    // row. SQLite's IS accepts any value on its right; PostgreSQL needs IS NOT DISTINCT FROM. The
    // database evaluates the literal itself, so the check does not depend on the client
    // conversions being tested.
    QString Is(const char* literal) const {
        return QString::fromLatin1(Pg() ? "v IS NOT DISTINCT FROM %1" : "v IS %1")
            .arg(QLatin1String(literal));
    }
    // Declared before C, so the connection is destroyed before the test lets go of the fixture
    // that opened it.
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C;
};

// Two rows with the same note are stored, the first is changed in memory and posted through
// RowResolver, and SQL counts then show which row was hit.
TEST_P(UniExactValues, APostedChangeFindsExactlyItsOwnRow) {
    const auto& [c, byKey, post] = GetParam();
    // All cases share the table name w with different column types, so what an earlier case left
    // has to go first.
    Exec(*C, "DROP TABLE IF EXISTS w");
    Exec(*C, QStringLiteral("CREATE TABLE w (v %1%2, note varchar(20))")
                 .arg(QLatin1String(c.Decl), byKey ? " PRIMARY KEY" : ""));
    // Both rows get the same note, so in the where-all form v alone can tell them apart.
    Exec(*C, QStringLiteral("INSERT INTO w VALUES (%1, 'same')").arg(QLatin1String(c.First)));
    Exec(*C, QStringLiteral("INSERT INTO w VALUES (%1, 'same')").arg(QLatin1String(c.Second)));
    // Guards the case itself: if the database held both literals equal, finding the right row
    // would prove nothing.
    ASSERT_EQ(Count(Is(c.First)), 1) << "the two values are not told apart by the database";

    TUniQuery q(C.get());
    // For a freshly filled table both orders give back the insertion order, so record 0 holds
    // First. In SQLite a column declared exactly INTEGER PRIMARY KEY is the rowid itself, so a key
    // case with that type would be sorted by value instead; INT does not have this effect.
    q.SetSQL(QStringLiteral("SELECT v, note FROM w ORDER BY %1").arg(Pg() ? "ctid" : "rowid"));
    q.Open();
    TMemTable& t = q.DataSet();
    ASSERT_EQ(t.RecordCount(), 2);
    // The resolver refers to this vector, so it must stay alive until ApplyUpdates returns.
    const std::vector<TUniColumnInfo> columns = q.Columns();
    ASSERT_EQ(columns.size(), 2u);
    // With no base column reported, the resolver would leave v out and search by note alone, which
    // matches both rows.
    ASSERT_EQ(columns[0].BaseColumn, "v");
    ASSERT_EQ(columns[0].IsKey, byKey);
    // A value wrongly fetched as NULL turns into v IS NULL and hits the neighbour in the pairs
    // with NULL. The test goes on after this failure, so the log also shows what the post did.
    EXPECT_FALSE(t.Fields()[0]->IsNull()) << "a value that is not NULL was fetched as NULL";
    t.First();
    if (post == TPost::Delete) {
        t.Delete();
    } else {
        t.Edit();
        t.FieldByName("note")->SetAsString("changed");
        t.Post();
    }
    // The resolver notices a wrong row count only after its statement has run, so the transaction
    // is what allows the change to be undone.
    C->StartTransaction(TCRIsolationLevel::ilReadCommitted);
    try {
        t.ApplyUpdates(RowResolver(*C, columns, byKey));
        C->Commit();
    } catch (const Exception& e) {
        C->Rollback();
        // FAIL leaves the test, so the counts below are reached only after a commit.
        FAIL() << e.Message().toStdString();
    }
    if (post == TPost::Delete) {
        // One row left and Second still present together mean that the row with First is the one
        // that went.
        EXPECT_EQ(Count("1 = 1"), 1);
        EXPECT_EQ(Count(Is(c.Second)), 1) << "the other row was deleted";
    } else {
        // The edited row must still hold First exactly, so this also catches a post that altered v
        // along with note.
        EXPECT_EQ(Count(Is(c.First) + " AND note = 'changed'"), 1) << "the row edited was not changed";
        EXPECT_EQ(Count(Is(c.Second) + " AND note = 'same'"), 1) << "the other row was changed";
    }
}

// Every case in the where-all form, and in the key form where the value can be a key.
std::vector<std::tuple<TExactCase, bool, TPost>> AllForms() {
    // A case that can be a key yields four tests, both forms times both changes; any other yields
    // two.
    std::vector<std::tuple<TExactCase, bool, TPost>> out;
    for (const TExactCase& c : ExactCases)
        for (bool byKey : {false, true})
            for (TPost post : {TPost::Delete, TPost::Update})
                if (!byKey || c.Key)
                    out.emplace_back(c, byKey, post);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Values, UniExactValues, ::testing::ValuesIn(AllForms()),
                         [](const ::testing::TestParamInfo<std::tuple<TExactCase, bool, TPost>>& i) {
                             // GoogleTest requires unique names of letters, digits and
                             // underscores, so a new case needs a Name not yet used in its table.
                             // An example is PgTimetz_ByKey_Delete.
                             return std::string(std::get<0>(i.param).Name) +
                                    (std::get<1>(i.param) ? "_ByKey" : "_WhereAll") +
                                    (std::get<2>(i.param) == TPost::Delete ? "_Delete" : "_Update");
                         });

// The same pairs read and posted through the ODBC data sources, by the data layer's own apply.
// Where the driver cannot give a value back exactly, the column is refused for posting (the change
// named, the log kept) instead of finding another row.
struct TOdbcExactCase {
    const char* Name;
    const char* Fixture; // ODBC_SQLite, ODBC_PostgreSQL or ODBC_MariaDB
    const char* Decl;
    const char* First;
    const char* Second;
    // Not just a matter of NULL here: SQLite refuses text in an INTEGER PRIMARY KEY, so 'n/a'
    // beside 7 is tested in the where-all form only.
    bool Key;
    // Applies to a case as a whole, in both update modes and for delete and update alike.
    bool Refused; // the driver cannot hold the value exactly: the apply refuses
};

std::ostream& operator<<(std::ostream& o, const TOdbcExactCase& c) {
    return o << c.Name;
}

// In SQLite 0.1 + 0.2 is 0.30000000000000004, which at fifteen digits reads 0.3 like its
// neighbour, hence the refusal. The untyped pair differs only in being text or number.
// 18446744073709551615 has the same 64 bits as -1 when read as signed. char(65279) and \FEFF put a
// byte order mark before the text, which is lost if a conversion strips it.
const TOdbcExactCase OdbcExactCases[] = {
    {"SqliteTextInInteger", "ODBC_SQLite", "INTEGER", "'n/a'", "NULL", false, false},
    {"SqliteTextInIntegerBesideNumber", "ODBC_SQLite", "INTEGER", "'n/a'", "7", false, false},
    {"SqliteTextInDate", "ODBC_SQLite", "DATE", "'someday'", "NULL", false, false},
    {"SqliteDateNotCanonical", "ODBC_SQLite", "DATE", "'2024-01-01 00:00:00'", "'2024-01-01'", true, false},
    {"SqliteDatetimeMicro", "ODBC_SQLite", "DATETIME", "'2024-01-01 12:34:56.123456'",
     "'2024-01-01 12:34:56.123'", true, false},
    {"SqliteDatetimeTZ", "ODBC_SQLite", "DATETIME", "'2024-01-01T12:34:56Z'", "'2024-01-01 12:34:56'", true,
     false},
    {"SqliteTimestampMicro", "ODBC_SQLite", "TIMESTAMP", "'2024-01-01 12:34:56.000001'",
     "'2024-01-01 12:34:56'", true, false},
    {"SqliteTimeMicro", "ODBC_SQLite", "TIME", "'12:34:56.000001'", "'12:34:56'", true, false},
    {"SqliteCharBlanks", "ODBC_SQLite", "CHAR(5)", "'ab   '", "'ab'", true, false},
    {"SqliteByteOrderMark", "ODBC_SQLite", "VARCHAR(10)", "char(65279) || 'ab'", "'ab'", true, false},
    {"SqliteEmptyVersusNull", "ODBC_SQLite", "VARCHAR(10)", "''", "NULL", false, false},
    {"SqliteIntBeyond32Bits", "ODBC_SQLite", "INTEGER", "3000000000", "3000000001", true, false},
    {"SqliteBigint", "ODBC_SQLite", "BIGINT", "9223372036854775807", "9223372036854775806", true, false},
    {"SqliteYesInBoolean", "ODBC_SQLite", "BOOLEAN", "'yes'", "NULL", false, false},
    {"SqliteRealBeyondFifteenDigits", "ODBC_SQLite", "REAL", "0.1 + 0.2", "0.3", true, true},
    {"SqliteNumericBeyondFifteenDigits", "ODBC_SQLite", "NUMERIC", "0.1 + 0.2", "0.3", true, true},
    {"SqliteUntyped", "ODBC_SQLite", "", "'7'", "7", true, true},
    {"PgDateBC", "ODBC_PostgreSQL", "date", "'0200-01-01 BC'", "'0200-01-01'", true, true},
    {"PgDateInfinity", "ODBC_PostgreSQL", "date", "'infinity'", "current_date", true, true},
    {"PgDateMinusInfinity", "ODBC_PostgreSQL", "date", "'-infinity'", "'0001-01-01 BC'", true, true},
    {"PgTimestampInfinity", "ODBC_PostgreSQL", "timestamp", "'infinity'", "'9999-12-31 00:00:00'", true,
     true},
    {"PgTimestampMinusInfinity", "ODBC_PostgreSQL", "timestamp", "'-infinity'", "'4713-01-01 00:00:00 BC'",
     true, true},
    {"PgTimestampMicroVsMilli", "ODBC_PostgreSQL", "timestamp", "'2024-01-01 12:34:56.123456'",
     "'2024-01-01 12:34:56.123'", true, true},
    {"PgTimestampBC", "ODBC_PostgreSQL", "timestamp", "'0044-03-15 12:00:00 BC'", "'0044-03-15 12:00:00'",
     true, true},
    {"PgTimestamptzMicro", "ODBC_PostgreSQL", "timestamptz", "'2024-01-01 12:34:56.999999+09'",
     "'2024-01-01 12:34:57+09'", true, true},
    {"PgTimestamptzBC", "ODBC_PostgreSQL", "timestamptz", "'0044-03-15 12:00:00+00 BC'",
     "'0044-03-15 12:00:00+00'", true, true},
    {"PgTimeMicro", "ODBC_PostgreSQL", "time", "'23:59:59.999999'", "'23:59:59'", true, false},
    {"PgNumericNaN", "ODBC_PostgreSQL", "numeric", "'NaN'", "NULL", false, false},
    {"PgNumeric38Digits", "ODBC_PostgreSQL", "numeric(38,18)", "'12345678901234567890.123456789012345678'",
     "'12345678901234567890.123456789012345679'", true, false},
    {"PgFloatNaN", "ODBC_PostgreSQL", "float8", "'NaN'", "NULL", false, false},
    {"PgFloatInfinity", "ODBC_PostgreSQL", "float8", "'Infinity'", "'-Infinity'", true, false},
    {"PgFloat17Digits", "ODBC_PostgreSQL", "float8", "0.1::float8 + 0.2::float8", "0.3", true, false},
    {"PgFloat4", "ODBC_PostgreSQL", "float4", "'0.1'", "'0.1000001'", true, false},
    {"PgBigint", "ODBC_PostgreSQL", "bigint", "9223372036854775807", "9223372036854775806", true, false},
    {"PgCharBlanks", "ODBC_PostgreSQL", "char(5)", "'ab'", "'abc'", true, false},
    {"PgByteOrderMark", "ODBC_PostgreSQL", "varchar(10)", "U&'\\FEFFab'", "'ab'", true, false},
    {"PgEmptyVersusNull", "ODBC_PostgreSQL", "varchar(10)", "''", "NULL", false, false},
    {"MyZeroDate", "ODBC_MariaDB", "date", "'0000-00-00'", "NULL", false, false},
    {"MyZeroDateBesideADate", "ODBC_MariaDB", "date", "'0000-00-00'", "'2024-01-01'", true, false},
    {"MyZeroDatetime", "ODBC_MariaDB", "datetime(6)", "'0000-00-00 00:00:00'", "NULL", false, false},
    {"MyDatetimeMicro", "ODBC_MariaDB", "datetime(6)", "'2024-01-01 12:34:56.123456'",
     "'2024-01-01 12:34:56.123'", true, false},
    {"MyTimeBeyondADay", "ODBC_MariaDB", "time", "'838:59:59'", "'-838:59:59'", true, false},
    {"MyUnsignedBigintMax", "ODBC_MariaDB", "bigint unsigned", "18446744073709551615", "18446744073709551614",
     true, false},
    {"MyUnsignedBigintBesideMinusOne", "ODBC_MariaDB", "bigint unsigned", "18446744073709551615", "0", true,
     false},
    {"MyDecimal38Digits", "ODBC_MariaDB", "decimal(38,18)", "12345678901234567890.123456789012345678",
     "12345678901234567890.123456789012345679", true, false},
    {"MyDouble17Digits", "ODBC_MariaDB", "double", "0.1e0 + 0.2e0", "0.3e0", true, false},
    {"MyEmptyVersusNull", "ODBC_MariaDB", "varchar(10)", "''", "NULL", false, false},
};

// Here the second parameter is the update mode handed to the apply, in place of the flag for a
// hand-written resolver.
class UniOdbcExactValues
    : public ::testing::TestWithParam<std::tuple<TOdbcExactCase, TUniUpdateMode, TPost>> {
protected:
    void SetUp() override {
        const TOdbcExactCase& c = std::get<0>(GetParam());
        F = MakeUniDriverFixture(c.Fixture);
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
        // The check reads counts on a session of its own.
        Check = F->Open(skip);
        // The first connection succeeded, so a second one that does not open is a failure and no
        // reason to skip.
        ASSERT_TRUE(Check);
        // CONCAT adds to the modes already in force instead of replacing them.
        if (My()) {
            // The statements of the apply quote names in double quotes.
            Exec(*C, "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')");
            // A session setting reaches only its own connection, so it is made on each of the two.
            Exec(*Check, "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')");
        }
    }
    bool Pg() const {
        return QLatin1String(std::get<0>(GetParam()).Fixture) == QLatin1String("ODBC_PostgreSQL");
    }
    bool My() const {
        return QLatin1String(std::get<0>(GetParam()).Fixture) == QLatin1String("ODBC_MariaDB");
    }
    // Because Check is a separate session, it sees the changes only once they are committed. Going
    // through text makes the result independent of the type in which a driver delivers the count.
    int Count(const QString& where) {
        return int(Fetch(*Check, QStringLiteral("SELECT count(*) AS n FROM w WHERE ") + where)
                       .At(0, "n")
                       .ToText()
                       .toInt());
    }
    // MariaDB has its own operator for a comparison in which NULL equals NULL, so three spellings
    // are needed.
    QString Is(const char* literal) const {
        return QString::fromLatin1(Pg()   ? "v IS NOT DISTINCT FROM %1"
                                   : My() ? "v <=> %1"
                                          : "v IS %1")
            .arg(QLatin1String(literal));
    }
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C, Check;
};

// Unlike the test above, this one opens no transaction and supplies no resolver: UniApplyUpdates
// is handed the connection, the mode and the columns, and the outcome is judged from the other
// session.
TEST_P(UniOdbcExactValues, APostedChangeFindsExactlyItsOwnRowOrIsRefused) {
    const auto& [c, mode, post] = GetParam();
    const bool byKey = mode == TUniUpdateMode::upWhereKeyOnly;
    Exec(*C, "DROP TABLE IF EXISTS w");
    // The column ord records the insertion order for sorting. It is not selected, so it never
    // becomes part of the record or of the search condition.
    Exec(*C, QStringLiteral("CREATE TABLE w (v %1%2, note varchar(20), ord int)")
                 .arg(QLatin1String(c.Decl), byKey ? " PRIMARY KEY" : ""));
    Exec(*C, QStringLiteral("INSERT INTO w VALUES (%1, 'same', 1)").arg(QLatin1String(c.First)));
    Exec(*C, QStringLiteral("INSERT INTO w VALUES (%1, 'same', 2)").arg(QLatin1String(c.Second)));
    ASSERT_EQ(Count(Is(c.First)), 1) << "the two values are not told apart by the database";

    TUniQuery q(C.get());
    q.SetSQL("SELECT v, note FROM w ORDER BY ord");
    q.Open();
    TMemTable& t = q.DataSet();
    ASSERT_EQ(t.RecordCount(), 2);
    const std::vector<TUniColumnInfo> columns = q.Columns();
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(columns[0].BaseTable, "w");
    // For a refused column only the base table is required; whether the base column and key flag
    // are reported is left open.
    if (!c.Refused) {
        ASSERT_EQ(columns[0].BaseColumn, "v");
        ASSERT_EQ(columns[0].IsKey, byKey);
    }
    t.First();
    EXPECT_FALSE(t.Fields()[0]->IsNull()) << "a value that is not NULL was fetched as NULL";
    if (post == TPost::Delete) {
        t.Delete();
    } else {
        t.Edit();
        t.FieldByName("note")->SetAsString("changed");
        t.Post();
    }
    // Stays empty when the apply succeeds, so the text doubles as the success flag. Only EUniError
    // counts as a refusal; any other exception escapes and fails the test.
    QString refusal;
    try {
        UniApplyUpdates(*C, t, mode, &columns);
    } catch (const EUniError& e) {
        refusal = e.Message();
    }
    // A refusal must leave everything as it was: the change still in the log, and both rows with
    // note 'same'. A delete or an edit that got through would bring that count down to 1.
    if (c.Refused) {
        EXPECT_FALSE(refusal.isEmpty()) << "a value the driver cannot give back exactly was posted";
        EXPECT_EQ(t.ChangeCount(), 1) << "the refused change left the log";
        EXPECT_EQ(Count("note = 'same'"), 2) << "a refused apply changed rows";
        return;
    }
    // Stops here if a value expected to be exact was refused, with the message as the reason,
    // since the counts would only repeat the failure.
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    if (post == TPost::Delete) {
        EXPECT_EQ(Count("1 = 1"), 1);
        EXPECT_EQ(Count(Is(c.Second)), 1) << "the other row was deleted";
    } else {
        EXPECT_EQ(Count(Is(c.First) + " AND note = 'changed'"), 1) << "the row edited was not changed";
        EXPECT_EQ(Count(Is(c.Second) + " AND note = 'same'"), 1) << "the other row was changed";
    }
}

// Pairs each case with the update modes as AllForms does with its flag: where-all for every case,
// key-only just where Key is set.
std::vector<std::tuple<TOdbcExactCase, TUniUpdateMode, TPost>> OdbcForms() {
    std::vector<std::tuple<TOdbcExactCase, TUniUpdateMode, TPost>> out;
    for (const TOdbcExactCase& c : OdbcExactCases)
        for (TUniUpdateMode mode : {TUniUpdateMode::upWhereAll, TUniUpdateMode::upWhereKeyOnly})
            for (TPost post : {TPost::Delete, TPost::Update})
                if (mode == TUniUpdateMode::upWhereAll || c.Key)
                    out.emplace_back(c, mode, post);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Values, UniOdbcExactValues, ::testing::ValuesIn(OdbcForms()),
    [](const ::testing::TestParamInfo<std::tuple<TOdbcExactCase, TUniUpdateMode, TPost>>& i) {
        // Some case names, such as PgDateBC, occur in both tables; the differing suite names keep
        // the full test names apart.
        return std::string(std::get<0>(i.param).Name) +
               (std::get<1>(i.param) == TUniUpdateMode::upWhereKeyOnly ? "_ByKey" : "_WhereAll") +
               (std::get<2>(i.param) == TPost::Delete ? "_Delete" : "_Update");
    });

} // namespace
