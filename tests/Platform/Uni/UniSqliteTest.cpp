// Behaviour that belongs to the SQLite driver.
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/Drivers/Sqlite/SqliteDriver.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniScript.h"
#include "UniTestSupport.h"

#include <QFile>
#include <sqlite3.h>

namespace {

class UniSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        C = MakeSqliteConnection(Dir.filePath("t.db"));
        C->Connect();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TUniConnection> C;
};

TEST_F(UniSqlite, AFileThatIsNoDatabaseGivesAClearErrorAndAllowsAReconnect) {
    const QString bad = Dir.filePath("notes.db");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("These are just some notes, not a database file at all.\n").repeated(50));
    f.close();
    auto c = MakeSqliteConnection(bad);
    try {
        c->Connect();
        ADD_FAILURE() << "connected to a text file";
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("not a database")) << e.Message().toStdString();
        EXPECT_EQ(e.ErrorCode(), 26); // SQLITE_NOTADB
    }
    EXPECT_FALSE(c->Connected());
    c->SetDatabase(Dir.filePath("good.db"));
    c->Connect();
    EXPECT_TRUE(c->Connected());
}

// A list read row by row that fails halfway is an error, never a shorter list.
TEST_F(UniSqlite, TheConnectionsTypeRulesDescribeItsColumnsAndGoWithItsClones) {
    Exec(*C, "CREATE TABLE r (a VARCHAR(10), b INTEGER)");
    Exec(*C, "INSERT INTO r VALUES ('x', 1)");
    TUniQuery q(C.get());
    q.SetSQL("SELECT a, b FROM r");
    q.Prepare();
    ASSERT_EQ(q.Columns().size(), 2u);
    const TUniDataType a = q.Columns()[0].DataType, b = q.Columns()[1].DataType;
    ASSERT_NE(a, TUniDataType::dtMemo);
    C->DataTypeMap().push_back({QStringLiteral("varchar(10)"), TUniDataType::dtMemo});
    q.Prepare();
    EXPECT_EQ(q.Columns()[0].DataType, TUniDataType::dtMemo);
    EXPECT_EQ(q.Columns()[1].DataType, b);
    q.Open();
    EXPECT_EQ(q.DataSet().Fields()[0]->DataType(), TFieldType::ftWideMemo);
    EXPECT_EQ(q.DataSet().Fields()[0]->AsString(), "x");
    q.Close();
    EXPECT_EQ(C->Clone()->DataTypeMap().size(), 1u);
    C->DataTypeMap().clear();
    q.Prepare();
    EXPECT_EQ(q.Columns()[0].DataType, a);
}

TEST_F(UniSqlite, AnErrorRecordHoldsWhatTheErrorLogNeedsAndNoPassword) {
    C->SetPassword("record-secret");
    try {
        Exec(*C, "SELEC 1");
        ADD_FAILURE() << "ran a misspelt statement";
    } catch (const EUniError& e) {
        const TUniConnectionError r = C->ErrorRecord(e);
        EXPECT_EQ(r.ClassName, "EUniError");
        EXPECT_EQ(r.ErrorCode, e.ErrorCode());
        EXPECT_NE(r.ErrorCode, 0);
        EXPECT_EQ(r.Message, e.Message());
        EXPECT_TRUE(r.Where.contains("Provider=SQLite")) << r.Where.toStdString();
        EXPECT_FALSE(r.Where.contains("record-secret"));
    }
}

TEST_F(UniSqlite, AListWhoseStepFailsRaisesInsteadOfEndingEarly) {
    EXPECT_EQ(C->GetDatabaseNames(), QStringList{"main"});
    Exec(*C, QStringLiteral("ATTACH DATABASE '%1' AS other").arg(Dir.filePath("other.db")));
    EXPECT_EQ(C->GetDatabaseNames(), (QStringList{"main", "other"}));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The third row overflows: the step fails after two rows were read.
    const char* sql = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5)"
                      " SELECT CASE WHEN n = 3 THEN abs(-9223372036854775807 - 1) ELSE n END FROM c";
    try {
        const QStringList got = SqliteFirstColumnTexts(db, sql);
        ADD_FAILURE() << "answered " << got.join(",").toStdString();
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("overflow")) << e.Message().toStdString();
    }
    EXPECT_EQ(SqliteFirstColumnTexts(db, "SELECT 'a' UNION ALL SELECT 'b'"), (QStringList{"a", "b"}));
    sqlite3_close(db);
}

TEST_F(UniSqlite, AMissingFileIsNotCreatedUnlessAsked) {
    auto c = MakeSqliteConnection(Dir.filePath("missing.db"));
    c->SetSpecificOptions({});
    EXPECT_THROW(c->Connect(), EUniError);
    EXPECT_FALSE(QFile::exists(Dir.filePath("missing.db")));
}

TEST_F(UniSqlite, UnknownProviderAndProviderWithoutDriverAreNamed) {
    TUniConnection c;
    c.SetProviderName("Oracle");
    try {
        c.Connect();
        ADD_FAILURE();
    } catch (const EUniError& e) {
        EXPECT_TRUE(e.Message().contains("Oracle"));
    }
    c.SetProviderName("MongoDB");
    EXPECT_THROW(c.Connect(), EUniError);
}

// What the suite's metadata cases leave to SQLite: attached databases are schemas of their own,
// defaults are shown as declared, and the databases kind lists the attached ones.
TEST_F(UniSqlite, MetadataOfTheFixture) {
    const QString other = Dir.filePath("other.db");
    Exec(*C, "CREATE TABLE orders (shop INT, no INT, note TEXT DEFAULT 'none', PRIMARY KEY (shop, no))");
    Exec(*C, "CREATE VIEW v_orders AS SELECT shop, no FROM orders");
    Exec(*C, QStringLiteral("ATTACH DATABASE '%1' AS other").arg(other));
    Exec(*C, "CREATE TABLE other.orders (id INT)");

    TUniMetaData md(C.get());
    md.SetMetaDataKind("Tables");
    EXPECT_EQ(md.Restrictions(),
              (QStringList{"TABLE_CATALOG=", "TABLE_SCHEMA=", "TABLE_NAME=", "TABLE_TYPE="}));
    TRowsSink r;
    md.Open(r);
    QStringList names;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        names << r.At(i, "TABLE_SCHEMA").Text + "." + r.At(i, "TABLE_NAME").Text + ":" +
                     r.At(i, "TABLE_TYPE").Text;
    EXPECT_EQ(names, (QStringList{"main.orders:TABLE", "main.v_orders:VIEW", "other.orders:TABLE"}));

    md.SetRestriction("TABLE_SCHEMA", "other");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 1u);

    md.SetMetaDataKind("Columns");
    md.SetRestriction("TABLE_SCHEMA", "main");
    md.SetRestriction("TABLE_NAME", "orders");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 3u);
    EXPECT_EQ(r.At(2, "DEFAULT_VALUE").Text, "'none'");

    md.SetMetaDataKind("Databases");
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.At(1, "DATABASE_NAME").Text, "other");
}

// A key kept in the rowid has no index; the metadata lists it as an index and a primary key of its
// own, beside the keys that do have one.
TEST_F(UniSqlite, ARowidKeyIsListedAsTheTablesPrimaryKey) {
    Exec(*C, "CREATE TABLE r (id INTEGER PRIMARY KEY, v TEXT)");
    Exec(*C, "CREATE TABLE k (a INTEGER, b TEXT, PRIMARY KEY (a, b))");
    Exec(*C, "CREATE TABLE n (v TEXT)");
    struct TCase {
        const char* Kind;
        std::vector<const char*> Columns;
        QStringList Want;
    };
    const TCase cases[] = {
        {"Indexes",
         {"TABLE_NAME", "INDEX_NAME", "UNIQUE", "PRIMARY_KEY"},
         {"k:sqlite_autoindex_k_1:1:1", "r:sqlite_rowid_r:1:1"}},
        {"IndexColumns",
         {"TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION"},
         {"k:sqlite_autoindex_k_1:a:1", "k:sqlite_autoindex_k_1:b:2", "r:sqlite_rowid_r:id:1"}},
        {"Constraints",
         {"TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"},
         {"k:sqlite_autoindex_k_1:PRIMARY KEY", "r:sqlite_rowid_r:PRIMARY KEY"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QString::fromLatin1(c.Kind));
        md.SetRestriction("TABLE_SCHEMA", "main");
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            QStringList parts;
            for (const char* col : c.Columns)
                parts << r.At(i, col).ToText();
            got << parts.join(u':');
        }
        EXPECT_EQ(got, c.Want);
    }
    // A restriction by the key's name finds it.
    TUniMetaData md(C.get());
    md.SetMetaDataKind("IndexColumns");
    md.SetRestriction("INDEX_NAME", "sqlite_rowid_r");
    TRowsSink r;
    md.Open(r);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "COLUMN_NAME").ToText(), "id");
}

// A table named in the restriction is the only one read, in every attached database, and only
// under its name as written: the engine's own lookup ignores case, the restriction does not.
TEST_F(UniSqlite, ATableNamedInTheRestrictionGivesItsOwnRowsInEverySchemaAndOnlyInItsCase) {
    Exec(*C, "CREATE TABLE orders (id INTEGER PRIMARY KEY, code TEXT UNIQUE, n INT)");
    Exec(*C, "CREATE TABLE other (x INT)");
    Exec(*C, "ATTACH DATABASE '" + Dir.filePath("aux.db") + "' AS aux");
    Exec(*C, "CREATE TABLE aux.orders (id INT NOT NULL, PRIMARY KEY (id))");
    struct TCase {
        const char* Kind;
        const char* Table;
        const char* Column; // what each row shows beside its schema and table
        QStringList Want;
    };
    const TCase cases[] = {
        {"Tables", "orders", "TABLE_TYPE", {"aux.orders:TABLE", "main.orders:TABLE"}},
        {"Columns",
         "orders",
         "COLUMN_NAME",
         {"aux.orders:id", "main.orders:id", "main.orders:code", "main.orders:n"}},
        {"Columns", "ORDERS", "COLUMN_NAME", {}},
        {"Indexes",
         "orders",
         "INDEX_NAME",
         {"aux.orders:sqlite_autoindex_orders_1", "main.orders:sqlite_autoindex_orders_1",
          "main.orders:sqlite_rowid_orders"}},
        {"IndexColumns", "Orders", "COLUMN_NAME", {}},
        {"Constraints",
         "orders",
         "CONSTRAINT_TYPE",
         {"aux.orders:PRIMARY KEY", "main.orders:UNIQUE", "main.orders:PRIMARY KEY"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Table);
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QString::fromLatin1(c.Kind));
        md.SetRestriction("TABLE_NAME", QString::fromLatin1(c.Table));
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i)
            got << r.At(i, "TABLE_SCHEMA").ToText() + u'.' + r.At(i, "TABLE_NAME").ToText() + u':' +
                       r.At(i, c.Column).ToText();
        EXPECT_EQ(got, c.Want);
    }
}

// The tables a restriction names are looked up in names kept from an earlier look-up while the
// schema stays as it was: each step changes the schema one way (from this session, inside a
// transaction rolled back or kept, from another session, by attaching another database under a
// name used before) and then asks what the kinds find.
TEST_F(UniSqlite, ATableNamedInTheRestrictionIsFoundAsTheSchemaNowStands) {
    Exec(*C, "CREATE TABLE orders (id INTEGER PRIMARY KEY, n INT)");
    const auto rows = [&](const char* kind, const QString& table) {
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QString::fromLatin1(kind));
        md.SetRestriction("TABLE_NAME", table);
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i)
            got << r.At(i, "TABLE_SCHEMA").ToText() + u'.' + r.At(i, "TABLE_NAME").ToText();
        got.removeDuplicates();
        return got;
    };
    const auto columns = [&](const QString& table) { return rows("Columns", table); };
    EXPECT_EQ(columns("orders"), QStringList{"main.orders"});
    EXPECT_EQ(columns("later"), QStringList{});

    Exec(*C, "CREATE TABLE later (x INT)");
    EXPECT_EQ(columns("later"), QStringList{"main.later"});
    Exec(*C, "DROP TABLE later");
    EXPECT_EQ(columns("later"), QStringList{});

    // A table made in a transaction that is rolled back is gone; another made in the next one
    // (the schema then has the same version number the first had) is there.
    Exec(*C, "BEGIN");
    Exec(*C, "CREATE TABLE undone (a INT)");
    EXPECT_EQ(columns("undone"), QStringList{"main.undone"});
    Exec(*C, "ROLLBACK");
    EXPECT_EQ(columns("undone"), QStringList{});
    Exec(*C, "BEGIN");
    Exec(*C, "CREATE TABLE kept (b INT)");
    EXPECT_EQ(columns("kept"), QStringList{"main.kept"});
    EXPECT_EQ(columns("undone"), QStringList{});
    Exec(*C, "COMMIT");
    EXPECT_EQ(columns("kept"), QStringList{"main.kept"});
    EXPECT_EQ(columns("undone"), QStringList{});

    // Another session's table.
    {
        auto other = MakeSqliteConnection(Dir.filePath("t.db"));
        other->Connect();
        Exec(*other, "CREATE TABLE theirs (c INT)");
    }
    EXPECT_EQ(columns("theirs"), QStringList{"main.theirs"});

    // A temporary table of the same name stands beside the main one.
    Exec(*C, "CREATE TEMP TABLE orders (t INT)");
    EXPECT_EQ(columns("orders"), (QStringList{"main.orders", "temp.orders"}));

    // An in-memory database attached again under the same name is another database.
    Exec(*C, "ATTACH DATABASE ':memory:' AS m");
    Exec(*C, "CREATE TABLE m.first (a INT)");
    EXPECT_EQ(columns("first"), QStringList{"m.first"});
    Exec(*C, "DETACH DATABASE m");
    Exec(*C, "ATTACH DATABASE ':memory:' AS m");
    Exec(*C, "CREATE TABLE m.second (a INT)");
    EXPECT_EQ(columns("first"), QStringList{});
    EXPECT_EQ(columns("second"), QStringList{"m.second"});

    // A view has columns but no indexes; a virtual table is listed, the tables its module keeps
    // its data in are not.
    Exec(*C, "CREATE VIEW big_orders AS SELECT id FROM orders WHERE n > 10");
    EXPECT_EQ(columns("big_orders"), QStringList{"main.big_orders"});
    EXPECT_EQ(rows("Tables", "big_orders"), QStringList{"main.big_orders"});
    EXPECT_EQ(rows("Indexes", "big_orders"), QStringList{});
    EXPECT_EQ(rows("Indexes", "orders"), QStringList{"main.orders"});
    Exec(*C, "CREATE VIRTUAL TABLE docs USING fts5(body)");
    EXPECT_EQ(columns("docs"), QStringList{"main.docs"});
    EXPECT_EQ(rows("Tables", "docs"), QStringList{"main.docs"});
    EXPECT_EQ(columns("docs_data"), QStringList{});
    EXPECT_EQ(rows("Tables", "docs_data"), QStringList{});
    // With a virtual table in the schema, a plain table is still a table.
    EXPECT_EQ(rows("Indexes", "orders"), QStringList{"main.orders"});
    EXPECT_EQ(columns("Orders"), QStringList{});
}

TEST_F(UniSqlite, TextThatIsNoDateInADateColumnStaysText) {
    Exec(*C, "CREATE TABLE d (v DATE)");
    Exec(*C, "INSERT INTO d VALUES ('2026-12-15'), ('someday')");
    const TRowsSink r = Fetch(*C, "SELECT v FROM d ORDER BY rowid");
    EXPECT_EQ(r.At(0, "v").Kind, TUniValue::vkDateTime);
    EXPECT_EQ(r.At(1, "v").Kind, TUniValue::vkText);
    EXPECT_EQ(r.At(1, "v").Text, "someday");
}

struct TShownCase {
    const char* Decl;               // the column's declared type
    const char* Values;             // the rows, as an SQL VALUES list
    std::vector<const char*> Shown; // AsString of each row, in order
};

// Whatever a column's declared type, every value shows as SQLite holds it: nothing that is not
// NULL is NULL, and no value makes the whole result fail.
TEST_F(UniSqlite, EveryValueShowsAsSqliteHoldsIt) {
    const TShownCase cases[] = {
        {"NUMERIC(10,2)",
         "(1.5), ('abc'), (9e999), (-9e999), (2), (1e-20)",
         {"1.5", "abc", "INF", "-INF", "2", "1e-20"}},
        {"DATE", "('2026-12-15'), ('someday')", {"2026-12-15", "someday"}},
        {"INTEGER", "(1), ('n/a'), (1e30)", {"1", "n/a", "1e+30"}},
        {"INT", "(3000000000), (-3000000000)", {"3000000000", "-3000000000"}},
        {"BOOLEAN", "(1), ('yes'), (0), (2)", {"1", "yes", "0", "2"}},
        {"TEXT", "('ab'), (X'FF00'), (X'6162')", {"ab", "X'FF00'", "ab"}},
        {"JSON", "('{\"a\":1}'), (3)", {"{\"a\":1}", "3"}},
        {"DATETIME",
         "('2024-01-01T12:34:56Z'), ('2024-01-01 12:34:56.123456'), (2460311.5)",
         {"2024-01-01T12:34:56Z", "2024-01-01 12:34:56.123456", "2460311.5"}},
        {"TIME", "('12:34'), ('12:34:56')", {"12:34", "12:34:56"}},
        {"CHAR(5)", "('ab   '), ('ab')", {"ab   ", "ab"}},
    };
    for (const TShownCase& c : cases) {
        SCOPED_TRACE(c.Decl);
        Exec(*C, "DROP TABLE IF EXISTS s");
        Exec(*C, QStringLiteral("CREATE TABLE s (v %1)").arg(QLatin1String(c.Decl)));
        Exec(*C, QStringLiteral("INSERT INTO s VALUES %1").arg(QString::fromUtf8(c.Values)));
        TUniQuery q(C.get());
        q.SetSQL("SELECT v FROM s ORDER BY rowid");
        ASSERT_NO_THROW(q.Open());
        TMemTable& t = q.DataSet();
        ASSERT_EQ(t.RecordCount(), int(c.Shown.size()));
        t.First();
        for (const char* e : c.Shown) {
            SCOPED_TRACE(t.RecNo());
            EXPECT_FALSE(t.Fields()[0]->IsNull());
            EXPECT_EQ(t.Fields()[0]->AsString(), QString::fromUtf8(e));
            t.Next();
        }
    }
}

TEST_F(UniSqlite, AnExpressionShowsEachValueInItsOwnClass) {
    Exec(*C, "CREATE TABLE p (price REAL, qty INTEGER)");
    Exec(*C, "INSERT INTO p VALUES (0, 3), (2.5, 3), (0.5, 5)");
    TUniQuery q(C.get());
    q.SetSQL(
        "SELECT CASE WHEN price = 0 THEN 0 ELSE price * qty END AS total, 'x' || qty AS label FROM p ORDER BY rowid");
    q.Open();
    TMemTable& t = q.DataSet();
    EXPECT_EQ(t.Fields()[0]->DataType(), TFieldType::ftVariant);
    std::vector<QString> got;
    for (t.First(); !t.Eof(); t.Next())
        got.push_back(t.Fields()[0]->AsString());
    EXPECT_EQ(got, (std::vector<QString>{"0", "7.5", "2.5"}));
    t.First();
    EXPECT_EQ(t.Fields()[0]->Value().typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.Fields()[1]->AsString(), "x3");
}

TEST_F(UniSqlite, SeveralStatementsInOneOpenAreRefusedButExecuteRunsThemAll) {
    TUniQuery q(C.get());
    q.SetSQL("CREATE TABLE m (x INT); INSERT INTO m VALUES (1); INSERT INTO m VALUES (2);");
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 2);
    q.SetSQL("SELECT 1; SELECT 2");
    TRowsSink r;
    EXPECT_THROW(q.Open(r), EUniError);
}

// A result column has a base table only where its values certainly come from that table's rows:
// a compound select reports its first arm's table for the rows of every arm, so an edit of a
// row from the second arm would be posted to the first table.
struct TOriginCase {
    const char* Name;
    const char* Sql;
    const char* Table0; // expected base table of the first and second result column
    const char* Table1;
};

void PrintTo(const TOriginCase& c, std::ostream* os) {
    *os << c.Name;
}

class UniSqliteOrigin : public UniSqlite, public ::testing::WithParamInterface<TOriginCase> {};

TEST_P(UniSqliteOrigin, BaseTableOnlyWhereTheOriginIsCertain) {
    Exec(*C, "CREATE TABLE t1 (id INTEGER PRIMARY KEY, v TEXT)");
    Exec(*C, "CREATE TABLE t2 (id INTEGER PRIMARY KEY, v TEXT)");
    Exec(*C, "CREATE VIEW v_union AS SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2");
    Exec(*C, "CREATE VIEW \"v over v\" AS SELECT * FROM v_union");
    Exec(*C, "CREATE VIEW v_plain AS SELECT id, v FROM t2 WHERE id > 0");
    Exec(*C, "CREATE TEMP VIEW v_temp AS SELECT id, v FROM t1 EXCEPT SELECT id, v FROM t2");
    Exec(*C, "INSERT INTO t1 VALUES (1, 'a'); INSERT INTO t2 VALUES (1, 'b')");
    const TOriginCase& c = GetParam();
    TUniQuery q(C.get());
    q.SetSQL(QString::fromUtf8(c.Sql));
    q.Prepare();
    ASSERT_EQ(q.Columns().size(), 2u);
    const char* want[] = {c.Table0, c.Table1};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TUniColumnInfo& col = q.Columns()[i];
        EXPECT_EQ(col.BaseTable.toStdString(), std::string(want[i]));
        if (*want[i]) {
            EXPECT_EQ(col.BaseColumn, i == 0 ? "id" : "v");
            EXPECT_EQ(col.IsKey, i == 0);
        } else {
            EXPECT_TRUE(col.BaseColumn.isEmpty());
            EXPECT_FALSE(col.IsKey);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UniSqliteOrigin,
    ::testing::Values(
        TOriginCase{"PlainSelect", "SELECT id, v FROM t2", "t2", "t2"},
        TOriginCase{"UnionAll", "SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2", "", ""},
        TOriginCase{"Union", "SELECT id, v FROM t1 UNION SELECT id, v FROM t2", "", ""},
        TOriginCase{"Intersect", "SELECT id, v FROM t1 INTERSECT SELECT id, v FROM t2", "", ""},
        TOriginCase{"Except", "SELECT id, v FROM t1 except SELECT id, v FROM t2", "", ""},
        TOriginCase{"UnionAllOrdered",
                    "SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2 ORDER BY 1 LIMIT 5", "", ""},
        TOriginCase{"Join", "SELECT t2.id, t1.v FROM t1 JOIN t2 ON t2.id = t1.id", "t2", "t1"},
        TOriginCase{"SubqueryInFrom", "SELECT s.id, s.v FROM (SELECT id, v FROM t2 WHERE v <> 'x') s", "t2",
                    "t2"},
        TOriginCase{"CompoundSubqueryInFrom",
                    "SELECT * FROM (SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2)", "", ""},
        TOriginCase{"CompoundCommonTableExpression",
                    "WITH c AS (SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2) SELECT id, v FROM c", "",
                    ""},
        TOriginCase{"ViewOverACompound", "SELECT id, v FROM v_union", "", ""},
        TOriginCase{"ViewOverAViewOverACompound", "SELECT * FROM main.\"v over v\"", "", ""},
        TOriginCase{"TempViewOverACompound", "SELECT * FROM V_TEMP", "", ""},
        TOriginCase{"PlainView", "SELECT id, v FROM v_plain", "t2", "t2"},
        TOriginCase{"CompoundWordsInLiteralsAndNamesOnly",
                    "SELECT id, v AS \"union all\" FROM t2 WHERE v <> 'x UNION y' -- except\n", "t2", "t2"},
        TOriginCase{"Expressions", "SELECT id + 0, upper(v) FROM t2", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The views a statement reads are known from the schema as it stands when the statement is
// prepared: a view created, replaced or dropped since the last statement counts, and so does a
// change made in an open transaction, and one rolled back no longer does.
TEST_F(UniSqliteOrigin, ViewsCountAsTheSchemaStandsWhenTheStatementIsPrepared) {
    Exec(*C, "CREATE TABLE t1 (id INTEGER PRIMARY KEY, v TEXT)");
    Exec(*C, "CREATE TABLE t2 (id INTEGER PRIMARY KEY, v TEXT)");
    Exec(*C, "CREATE VIEW inner_v AS SELECT id, v FROM t1");
    Exec(*C, "CREATE VIEW outer_v AS SELECT id, v FROM Inner_V");
    Exec(*C, "ATTACH DATABASE ':memory:' AS mem");
    const auto baseTable = [&](const char* sql) {
        TUniQuery q(C.get());
        q.SetSQL(QString::fromUtf8(sql));
        q.Prepare();
        return q.Columns().at(0).BaseTable.toStdString();
    };
    const char* compoundInner = "CREATE VIEW inner_v AS SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2";
    const struct {
        const char* Name;
        const char* Change; // run before the statement, null for none
        const char* Sql;
        const char* Table; // base table of the first column
    } steps[] = {
        {"view over a view", nullptr, "SELECT * FROM outer_v", "t1"},
        {"inner view replaced by a compound", "DROP VIEW inner_v", nullptr, ""},
        {nullptr, compoundInner, "SELECT * FROM outer_v", ""},
        {"inner view dropped", "DROP VIEW inner_v", "SELECT * FROM t1", "t1"},
        {"plain inner view again", "CREATE VIEW inner_v AS SELECT id, v FROM t2", "SELECT * FROM outer_v",
         "t2"},
        {"compound made in a transaction", "BEGIN", nullptr, ""},
        {nullptr, "DROP VIEW inner_v", nullptr, ""},
        {nullptr, compoundInner, "SELECT * FROM outer_v", ""},
        {"the same inside the transaction", nullptr, "SELECT * FROM outer_v", ""},
        {"rolled back", "ROLLBACK", "SELECT * FROM outer_v", "t2"},
        // The schema rolled back and one made afterwards come to the same version number.
        {"rolled back and made again otherwise", "BEGIN", nullptr, ""},
        {nullptr, "DROP VIEW inner_v", nullptr, ""},
        {nullptr, compoundInner, "SELECT * FROM outer_v", ""},
        {nullptr, "ROLLBACK", nullptr, ""},
        {nullptr, "DROP VIEW inner_v", nullptr, ""},
        {nullptr, "CREATE VIEW inner_v AS SELECT id, v FROM t1", "SELECT * FROM outer_v", "t1"},
        {"compound committed", "BEGIN", nullptr, ""},
        {nullptr, "DROP VIEW inner_v", nullptr, ""},
        {nullptr, compoundInner, nullptr, ""},
        {nullptr, "COMMIT", "SELECT * FROM outer_v", ""},
        {"a view added in an attached in-memory database", "CREATE TABLE mem.a (id INTEGER PRIMARY KEY)",
         nullptr, ""},
        {nullptr, "CREATE VIEW mem.m_v AS SELECT id FROM a EXCEPT SELECT id FROM a",
         "SELECT id, v FROM t2 WHERE id NOT IN (SELECT id FROM m_v)", ""},
        {"and replaced by a plain one", "DROP VIEW mem.m_v", nullptr, ""},
        {nullptr, "CREATE VIEW mem.m_v AS SELECT id FROM a",
         "SELECT id, v FROM t2 WHERE id NOT IN (SELECT id FROM m_v)", "t2"},
    };
    const char* name = "";
    for (const auto& s : steps) {
        name = s.Name ? s.Name : name;
        SCOPED_TRACE(name);
        if (s.Change)
            Exec(*C, QString::fromUtf8(s.Change));
        if (s.Sql) {
            EXPECT_EQ(baseTable(s.Sql), std::string(s.Table)) << s.Sql;
        }
    }
}

// Many parameters through the whole path on the real database (SQLite allows 32766).
TEST_F(UniSqlite, ThirtyThousandParametersBindEachToItsOwnPlace) {
    constexpr int count = 30000;
    QString sql = QStringLiteral("WITH v(x) AS (VALUES ");
    for (int i = 0; i < count; ++i)
        sql += QStringLiteral("%1(:p%2)").arg(i ? QStringLiteral(",") : QString()).arg(i);
    sql += QStringLiteral(") SELECT count(*) AS n, sum(x) AS s, max(x) AS m FROM v");
    TUniQuery q(C.get());
    q.SetSQL(sql);
    ASSERT_EQ(q.Params().Count(), count);
    for (int i = 0; i < count; ++i)
        q.ParamByName(QStringLiteral("p%1").arg(i)).SetAsInteger(int64_t(i) * 3);
    TRowsSink rows;
    q.Open(rows);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.At(0, "n").Int, count);
    EXPECT_EQ(rows.At(0, "s").Int, int64_t(3) * count * (count - 1) / 2);
    EXPECT_EQ(rows.At(0, "m").Int, int64_t(3) * (count - 1));
}

// A query runs one statement: what follows it may only be blanks, ';' and
// comments; anything else is a second statement, which only a script may run.
TEST_F(UniSqlite, AQueryTakesOneStatementWithOnlyBlanksAndCommentsAfterIt) {
    const struct {
        const char* Name;
        const char* Sql;
        bool Accepted;
    } cases[] = {
        {"trailing semicolons", "SELECT 1 AS v;;", true},
        {"line comment", "SELECT 1 AS v; -- done\n", true},
        {"block comment", "SELECT 1 AS v; /* a; b */ ;", true},
        {"unclosed block comment", "SELECT 1 AS v; /* open", true},
        {"ideographic space, which SQLite reads as a token", "SELECT 1 AS v;\u3000\n", false},
        {"second statement", "SELECT 1 AS v; SELECT 2", false},
        {"second after a comment", "SELECT 1 AS v; /* x */ SELECT 2", false},
        {"a lone minus", "SELECT 1 AS v; -", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TUniQuery q(C.get());
        q.SetSQL(QString::fromUtf8(c.Sql));
        TRowsSink rows;
        if (c.Accepted) {
            q.Open(rows);
            ASSERT_EQ(rows.Rows.size(), 1u);
            EXPECT_EQ(rows.At(0, "v").Int, 1);
        } else {
            EXPECT_THROW(q.Open(rows), EUniError);
        }
    }
}

} // namespace
