// Behaviour that belongs to the PostgreSQL driver.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniMetaData.h"
#include "UniTestSupport.h"

#include <QElapsedTimer>
#include <thread>

namespace {

class UniPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        UNI_REQUIRE_PG();
        Schema = PgFreshSchema();
        C = MakePgConnection(Schema);
        C->Connect();
    }
    QString Schema;
    std::unique_ptr<TUniConnection> C;
};

TEST_F(UniPostgres, RefusedLoginIsClearNeverShowsThePasswordAndAllowsAReconnect) {
    auto c = MakePgConnection();
    const QString right = c->Password();
    c->SetPassword("wrong-secret-XYZ");
    std::vector<QString> logged;
    c->OnError = [&](TUniConnection&, const EUniError& e) { logged.push_back(e.Message()); };
    try {
        c->Connect();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("password authentication failed")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("wrong-secret-XYZ"));
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_FALSE(c->Connected());
    c->SetPassword(right);
    c->Connect();
    EXPECT_TRUE(c->Connected());
}

TEST_F(UniPostgres, PortZeroOrMinusOneMeansTheDefault) {
    TUniConnection c;
    c.SetProviderName("PostgreSQL");
    for (int p : {0, -1}) {
        c.SetPort(p);
        EXPECT_EQ(c.EffectivePort(), 5432);
    }
    c.SetProviderName("Redshift");
    EXPECT_EQ(c.EffectivePort(), 5439);
    c.SetPort(6543);
    EXPECT_EQ(c.EffectivePort(), 6543);
}

TEST_F(UniPostgres, VersionsAreReported) {
    EXPECT_TRUE(C->ServerVersion().startsWith("15.")) << C->ServerVersion().toStdString();
    EXPECT_TRUE(C->ServerVersionFull().startsWith("PostgreSQL 15"));
    EXPECT_FALSE(C->ClientVersion().isEmpty());
    EXPECT_TRUE(C->GetDatabaseNames().contains(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB"))));
}

TEST_F(UniPostgres, ValueTooLargeForItsColumn) {
    Exec(*C, "CREATE TABLE small (v varchar(3), n smallint)");
    TUniQuery q(C.get());
    q.SetSQL("INSERT INTO small (v) VALUES (:v)");
    q.ParamByName("v").SetAsString("abcd");
    try {
        q.Execute();
        ADD_FAILURE();
    } catch (const EUniError& e) {
        EXPECT_EQ(e.SqlState(), "22001");
        EXPECT_TRUE(e.Message().contains("too long")) << e.Message().toStdString();
    }
    q.SetSQL("INSERT INTO small (n) VALUES (:n)");
    q.ParamByName("n").SetAsInteger(100000);
    EXPECT_THROW(q.Execute(), EUniError);
    EXPECT_EQ(Fetch(*C, "SELECT count(*) AS n FROM small").At(0, "n").Int, 0);
}

TEST_F(UniPostgres, DroppedConnectionMidFetchIsReportedAndTheObjectReconnects) {
    const QString pid = Fetch(*C, "SELECT pg_backend_pid() AS p").At(0, "p").ToText();
    TUniQuery q(C.get());
    q.SetSQL("SELECT g, repeat('x', 200) FROM generate_series(1, 2000000) g");
    q.SetFetchLimit(10);
    TRowsSink rows;
    q.Open(rows);
    ASSERT_FALSE(q.Fetched());
    auto killer = MakePgConnection();
    killer->Connect();
    Exec(*killer, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    bool lost = false;
    try {
        q.FetchAll();
    } catch (const EUniConnectionLost&) {
        lost = true;
    } catch (const EUniError& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(C->Connected());
    EXPECT_FALSE(q.Active());
    C->Connect();
    EXPECT_EQ(Fetch(*C, "SELECT 5 AS v").At(0, "v").Int, 5);
}

TEST_F(UniPostgres, ALimitedOpenLeavesTheRestAndFreesTheSessionForTheNextStatement) {
    Exec(*C, "CREATE TABLE big AS SELECT g FROM generate_series(1, 200000) g");
    TUniQuery q(C.get());
    q.SetSQL("SELECT g FROM big");
    q.SetFetchLimit(100);
    TRowsSink rows;
    q.Open(rows);
    EXPECT_EQ(rows.Rows.size(), 100u);
    EXPECT_FALSE(q.Fetched());
    // Another statement on the same session ends the pending rows first.
    EXPECT_EQ(Fetch(*C, "SELECT 1 AS one").At(0, "one").Int, 1);
    EXPECT_LE(q.FetchNext(10), 1) << "at most the row already read ahead";
    EXPECT_TRUE(q.Fetched());
    EXPECT_TRUE(q.Truncated()) << "a cut-short result says so";
}

TEST_F(UniPostgres, BreakAfterTheStatementFinishedDoesNothingHarmful) {
    EXPECT_EQ(Fetch(*C, "SELECT 1 AS v").At(0, "v").Int, 1);
    C->Break();
    C->Break();
    EXPECT_EQ(Fetch(*C, "SELECT pg_sleep(0.2), 2 AS v").At(0, "v").Int, 2);
}

TEST_F(UniPostgres, SchemaOptionPutsTheSchemaFirst) {
    Exec(*C, "CREATE TABLE here (id int)");
    EXPECT_EQ(Fetch(*C, "SELECT current_schema() AS s").At(0, "s").Text, Schema);
}

TEST_F(UniPostgres, MetadataOfTheFixture) {
    const QString s2 = Schema + "_b";
    Exec(*C, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s2));
    Exec(*C, QStringLiteral("CREATE SCHEMA %1").arg(s2));
    Exec(*C, "CREATE TABLE orders (shop int, no int, note text DEFAULT 'none', amount numeric(10,2) NOT NULL, code varchar(8), memo varchar, PRIMARY KEY (shop, no))");
    Exec(*C, "COMMENT ON TABLE orders IS '注文'");
    Exec(*C, "COMMENT ON COLUMN orders.amount IS '金額'");
    Exec(*C, "CREATE UNIQUE INDEX orders_code ON orders (code DESC)");
    Exec(*C, "CREATE VIEW v_orders AS SELECT shop, no FROM orders");
    Exec(*C, "CREATE TABLE \"o'neil\" (id int PRIMARY KEY, name text)");
    Exec(*C, "CREATE TABLE measures (at date NOT NULL, v int) PARTITION BY RANGE (at)");
    Exec(*C, "CREATE TABLE measures_2026 PARTITION OF measures FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')");
    Exec(*C, QStringLiteral("CREATE TABLE %1.orders (id int)").arg(s2));
    Exec(*C, "CREATE FUNCTION add_one(x int, OUT y int) AS 'SELECT x + 1' LANGUAGE sql");

    TUniMetaData md(C.get());
    md.SetMetaDataKind("Tables");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    TRowsSink r;
    md.Open(r);
    QStringList names;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        names << r.At(i, "TABLE_NAME").Text + ":" + r.At(i, "TABLE_TYPE").Text;
    EXPECT_EQ(names, (QStringList{"measures:TABLE", "o'neil:TABLE", "orders:TABLE", "v_orders:VIEW"})) << "partitions are not listed";
    EXPECT_EQ(r.At(2, "DESCRIPTION").Text, "注文");

    md.SetRestriction("TABLE_SCHEMA", "");
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    EXPECT_EQ(r.Rows.size(), 2u) << "both schemas' orders";

    md.SetMetaDataKind("Columns");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 6u);
    EXPECT_EQ(r.At(2, "DEFAULT_VALUE").Text, "'none'::text");
    EXPECT_EQ(r.At(3, "DATA_PRECISION").Int, 10);
    EXPECT_EQ(r.At(3, "DATA_SCALE").Int, 2);
    EXPECT_EQ(r.At(3, "NULLABLE").Int, 0);
    EXPECT_EQ(r.At(3, "DESCRIPTION").Text, "金額");
    EXPECT_EQ(r.At(4, "DATA_LENGTH").Int, 8);
    EXPECT_TRUE(r.At(5, "DATA_LENGTH").IsNull()) << "unbounded varchar has no length, never a negative one";
    EXPECT_EQ(r.At(5, "DATA_TYPE").Text, "varchar");

    md.SetMetaDataKind("Columns");
    md.SetRestriction("TABLE_NAME", "o'neil");
    md.Open(r);
    EXPECT_EQ(r.Rows.size(), 2u);

    md.SetMetaDataKind("IndexColumns");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    QStringList idx;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        idx << r.At(i, "INDEX_NAME").Text + ":" + r.At(i, "COLUMN_NAME").Text + ":" + r.At(i, "SORT_ORDER").Text;
    EXPECT_EQ(idx, (QStringList{"orders_code:code:DESC", "orders_pkey:shop:ASC", "orders_pkey:no:ASC"}));

    md.SetMetaDataKind("Indexes");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_TRUE(r.At(0, "UNIQUE").Bool);

    md.SetMetaDataKind("Constraints");
    md.SetRestriction("TABLE_SCHEMA", Schema);
    md.SetRestriction("CONSTRAINT_TYPE", "PRIMARY KEY");
    md.Open(r);
    QStringList pks;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        pks << r.At(i, "TABLE_NAME").Text + ":" + r.At(i, "CONSTRAINT_NAME").Text;
    EXPECT_EQ(pks, (QStringList{"o'neil:o'neil_pkey", "orders:orders_pkey"}));

    md.SetMetaDataKind("Procedures");
    md.SetRestriction("PROCEDURE_SCHEMA", Schema);
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "PROCEDURE_NAME").Text, "add_one");

    md.SetMetaDataKind("ProcedureParameters");
    md.SetRestriction("PROCEDURE_SCHEMA", Schema);
    md.SetRestriction("PROCEDURE_NAME", "add_one");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.At(0, "PARAMETER_NAME").Text, "x");
    EXPECT_EQ(r.At(1, "DIRECTION").Text, "OUT");

    md.SetMetaDataKind("Restrictions");
    md.Open(r);
    EXPECT_GE(r.Rows.size(), 20u);

    // A restriction value is data: quotes and SQL in it find nothing and break nothing.
    md.SetMetaDataKind("Tables");
    md.SetRestriction("TABLE_NAME", "x' OR '1'='1");
    md.Open(r);
    EXPECT_EQ(r.Rows.size(), 0u);
    Exec(*C, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(s2));
}

} // namespace

namespace {

struct TPgShownCase {
    const char* Type;
    const char* Literal;
    const char* Iso; // the value as held, in ISO form (date-times), or its text
};

// No value that the server gives is NULL in the table, and each is held as the server wrote it.
TEST_F(UniPostgres, EveryValueIsHeldExactlyAndNoneBecomesNull) {
    const TPgShownCase cases[] = {
        {"numeric", "'NaN'", "NaN"},
        {"numeric", "'Infinity'", "Infinity"},
        {"numeric", "'-12345678901234567890.123456789012345678'", "-12345678901234567890.123456789012345678"},
        {"float8", "'Infinity'", "INF"},
        {"float8", "'-Infinity'", "-INF"},
        {"float8", "'NaN'", "NAN"},
        {"bigint", "9223372036854775807", "9223372036854775807"},
        {"timestamp", "'2024-12-31 23:59:59.999999'", "2024-12-31 23:59:59.999999"},
        {"timestamp", "'294276-12-31 23:59:59.999999'", "294276-12-31 23:59:59.999999"},
        {"timestamptz", "'0044-03-15 12:00:00+00 BC'", "0044-03-15 12:00:00+00 BC"},
        {"date", "'4713-01-01 BC'", "4713-01-01 BC"},
        {"date", "'infinity'", "infinity"},
        {"time", "'23:59:59.9999'", "23:59:59.9999"},
        {"time", "'24:00'", "24:00:00"},
        {"timetz", "'12:34:56.5+05:30'", "12:34:56.5+05:30"},
        {"char(5)", "'ab'", "ab   "},
    };
    Exec(*C, "SET TimeZone = 'UTC'");
    for (const TPgShownCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Literal);
        TUniQuery q(C.get());
        q.SetSQL(QStringLiteral("SELECT %1::%2 AS v").arg(QLatin1String(c.Literal), QLatin1String(c.Type)));
        ASSERT_NO_THROW(q.Open());
        TField* f = q.DataSet().Fields()[0];
        ASSERT_FALSE(f->IsNull());
        const QString held = IsDateTimeFieldType(f->DataType()) ? ExactToIso(f->AsExact(), ExactKindOf(f->DataType())) : f->AsString();
        EXPECT_EQ(held, QString::fromLatin1(c.Iso));
    }
}

TEST_F(UniPostgres, ATimestampJustBeforeMidnightDisplaysInItsOwnDay) {
    TUniQuery q(C.get());
    q.SetSQL("SELECT '2024-12-31 23:59:59.9999'::timestamp AS v");
    q.Open();
    const QString shown = q.DataSet().Fields()[0]->DisplayText();
    EXPECT_TRUE(shown.startsWith("2024")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("23:59:59")) << shown.toStdString();
}

} // namespace
