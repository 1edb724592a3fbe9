// Where the ODBC driver says a result column came from, and what a posted edit then writes: over
// MariaDB in the server's default SQL mode, names quoted the server's own way and a table of
// another database posted to that database; over SQLite, a set operation (UNION, INTERSECT,
// EXCEPT, in the statement or in a view it reads) names no table, since the driver would name
// the first branch's for the rows of every branch. Every outcome is checked with the native
// driver on a session of its own.
#include "OdbcFixture.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniProvider.h"
#include "UniMySqlSupport.h"

#include <QTemporaryDir>

namespace {

QStringList Rows(TUniConnection& c, const QString& sql) {
    const TRowsSink r = Fetch(c, sql);
    QStringList out;
    for (const auto& row : r.Rows) {
        QStringList cells;
        for (const TUniValue& v : row)
            cells << (v.IsNull() ? QStringLiteral("NULL") : v.ToText());
        out << cells.join(u'|');
    }
    return out;
}

void EditText(TMemTable& t, const char* keyField, int key, const char* field, const QString& value) {
    ASSERT_TRUE(t.Locate(QString::fromLatin1(keyField), key));
    t.Edit();
    t.FieldByName(QString::fromLatin1(field))->SetAsString(value);
    t.Post();
}

// ---------------------------------------------------------------- MariaDB

class OdbcMariaOrigins : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!OdbcDsnConfigured("MY", "MariaDB", &why) || !MyServerConfigured(&why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        Db = MyFreshDatabaseWithDefaultCollation(QString());
        Other = MyFreshDatabaseWithDefaultCollation(QStringLiteral("_other"));
        C = MakeOdbcConnection(QStringLiteral("DSN=%1;DATABASE=%2").arg(OdbcTestDsn("MY"), Db),
                               TestServerValue("MY", "USER"), TestServerValue("MY", "PASSWORD"));
        C->Connect();
        Native = MakeMyConnection(Db);
        Native->Connect();
    }
    void TearDown() override {
        C.reset();
        if (Native) {
            for (const QString& db : {Db, Other})
                if (!db.isEmpty())
                    Exec(*Native, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        }
    }
    // A database of the test's own in the server's default collation for its character set.
    static QString MyFreshDatabaseWithDefaultCollation(const QString& suffix) {
        const QString db = TestSchemaName() + suffix;
        auto admin = MakeMyConnection();
        admin->Connect();
        Exec(*admin, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        Exec(*admin, QStringLiteral("CREATE DATABASE `%1`").arg(db));
        return db;
    }

    QString Db, Other;
    std::unique_ptr<TUniConnection> C, Native;
};

// The test server runs as a MariaDB installation does by default: double quotes write strings,
// and text compares without regard to case. Either setting changed would hide a wrong quoting or
// a row found by the wrong value.
TEST_F(OdbcMariaOrigins, TheSessionKeepsTheServersDefaultModeAndCollation) {
    const TRowsSink r = Fetch(*C, "SELECT @@SESSION.sql_mode AS m, @@collation_database AS c");
    EXPECT_FALSE(r.At(0, "m").ToText().contains("ANSI_QUOTES")) << r.At(0, "m").ToText().toStdString();
    EXPECT_FALSE(r.At(0, "c").ToText().endsWith("_bin")) << r.At(0, "c").ToText().toStdString();
}

// Names are quoted with backquotes, an embedded one doubled: the edits of a table whose names
// need quoting go through in the default mode, each to its own row.
TEST_F(OdbcMariaOrigins, EditsPostUnderTheServersOwnQuoting) {
    Exec(*Native, "CREATE TABLE `my t` (`the id` int NOT NULL PRIMARY KEY, `a``b` varchar(10))");
    Exec(*Native, "INSERT INTO `my t` VALUES (1, 'one'), (2, 'two')");
    TUniQuery q(C.get());
    q.SetSQL("SELECT `the id`, `a``b` FROM `my t`");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    ASSERT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[0].BaseTable, "my t");
    EXPECT_EQ(t.FieldDefs()[1].BaseColumn, "a`b");
    EXPECT_TRUE(t.FieldDefs()[0].InKey);
    EditText(t, "the id", 2, "a`b", QStringLiteral("TWO"));
    p.ApplyUpdates(t);
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Rows(*Native, "SELECT * FROM `my t` ORDER BY 1"), (QStringList{"1|one", "2|TWO"}));
    // A delete and an insert the same way.
    ASSERT_TRUE(t.Locate("the id", 1));
    t.Delete();
    t.AppendRecord({3, QStringLiteral("three")});
    p.ApplyUpdates(t);
    EXPECT_EQ(Rows(*Native, "SELECT * FROM `my t` ORDER BY 1"), (QStringList{"2|TWO", "3|three"}));
}

// A table of another database keeps its database in the statement: the edit reaches that
// database's table, never the same-named one of the connection's own database.
TEST_F(OdbcMariaOrigins, ATableOfAnotherDatabaseIsPostedThere) {
    for (const QString& db : {Db, Other}) {
        Exec(*Native,
             QStringLiteral("CREATE TABLE `%1`.s17 (id int NOT NULL PRIMARY KEY, v varchar(10))").arg(db));
        Exec(*Native, QStringLiteral("INSERT INTO `%1`.s17 VALUES (1, 'a'), (2, 'b')").arg(db));
    }
    TUniQuery q(C.get());
    q.SetSQL(QStringLiteral("SELECT id, v FROM `%1`.s17").arg(Other));
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    ASSERT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[0].BaseSchema, Other);
    EXPECT_EQ(t.FieldDefs()[0].BaseTable, "s17");
    EXPECT_TRUE(t.FieldDefs()[0].InKey);
    EditText(t, "id", 1, "v", QStringLiteral("other"));
    p.ApplyUpdates(t);
    EXPECT_EQ(Rows(*Native, QStringLiteral("SELECT * FROM `%1`.s17 ORDER BY id").arg(Other)),
              (QStringList{"1|other", "2|b"}));
    EXPECT_EQ(Rows(*Native, QStringLiteral("SELECT * FROM `%1`.s17 ORDER BY id").arg(Db)),
              (QStringList{"1|a", "2|b"}));
}

// The MySQL driver reads a column's database from the server, and posts there as well.
TEST_F(OdbcMariaOrigins, TheNativeDriverPostsATableOfAnotherDatabaseThereToo) {
    for (const QString& db : {Db, Other}) {
        Exec(*Native,
             QStringLiteral("CREATE TABLE `%1`.s18 (id int NOT NULL PRIMARY KEY, v varchar(10))").arg(db));
        Exec(*Native, QStringLiteral("INSERT INTO `%1`.s18 VALUES (1, 'a')").arg(db));
    }
    TUniQuery q(Native.get());
    q.SetSQL(QStringLiteral("SELECT id, v FROM `%1`.s18").arg(Other));
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    EXPECT_EQ(t.FieldDefs()[1].BaseSchema, Other);
    EditText(t, "id", 1, "v", QStringLiteral("other"));
    p.ApplyUpdates(t);
    // Read through the ODBC session.
    EXPECT_EQ(Rows(*C, QStringLiteral("SELECT v FROM `%1`.s18").arg(Other)), QStringList{"other"});
    EXPECT_EQ(Rows(*C, QStringLiteral("SELECT v FROM `%1`.s18").arg(Db)), QStringList{"a"});
}

// ---------------------------------------------------------------- SQLite

class OdbcSqliteOrigins : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!OdbcDsnConfigured("SQLITE", "SQLite", &why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        File = Dir.filePath("origins.db");
        Native = MakeSqliteConnection(File);
        Native->Connect();
        Exec(*Native, "CREATE TABLE a (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
        Exec(*Native, "CREATE TABLE b (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
        Exec(*Native, "INSERT INTO a VALUES (1, 'a1')");
        Exec(*Native, "INSERT INTO b VALUES (1, 'b1')");
        Exec(*Native, "CREATE VIEW ab AS SELECT id, v FROM a UNION ALL SELECT id, v FROM b");
        Exec(*Native, "CREATE VIEW over_ab AS SELECT id, v FROM ab");
        Exec(*Native, "CREATE VIEW only_a AS SELECT id, v FROM a");
        C = MakeOdbcConnection(QStringLiteral("DSN=%1;Database={%2}").arg(OdbcTestDsn("SQLITE"), File),
                               QString(), QString());
        C->Connect();
    }

    QTemporaryDir Dir;
    QString File;
    std::unique_ptr<TUniConnection> Native, C;
};

// A row of a set operation may come from any branch, and the driver names the first branch's
// table for all of them: such a result names no table, wherever the set operation sits, and an
// edit of it is refused with nothing written.
TEST_F(OdbcSqliteOrigins, ASetOperationNamesNoTableAndItsEditsAreRefused) {
    const char* statements[] = {
        "SELECT id, v FROM a UNION ALL SELECT id, v FROM b",
        "SELECT id, v FROM a UNION SELECT id, v FROM b",
        "SELECT * FROM (SELECT id, v FROM a UNION ALL SELECT id, v FROM b) u",
        "SELECT id, v FROM a INTERSECT SELECT id, v FROM a",
        "SELECT id, v FROM a EXCEPT SELECT id, v FROM b",
        "SELECT id, v FROM ab",
        "SELECT id, v FROM \"over_ab\"",
        "SELECT id, v FROM a WHERE id IN (SELECT id FROM b UNION SELECT 7)",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        TUniQuery q(C.get());
        q.SetSQL(QString::fromLatin1(sql));
        TUniProvider p(&q);
        TMemTable t;
        p.Open(t, 0);
        for (const TFieldDef& d : t.FieldDefs())
            EXPECT_TRUE(d.BaseTable.isEmpty() && d.BaseColumn.isEmpty())
                << d.Name.toStdString() << " from " << d.BaseTable.toStdString();
        t.Last();
        t.Edit();
        t.FieldByName("v")->SetAsString(QStringLiteral("edited"));
        t.Post();
        EXPECT_THROW(p.ApplyUpdates(t), EUniError);
        EXPECT_EQ(Rows(*Native, "SELECT v FROM a UNION ALL SELECT v FROM b"), (QStringList{"a1", "b1"}));
    }
}

// Without a set operation the origins stay, through a view too, and an edit reaches its row.
TEST_F(OdbcSqliteOrigins, APlainSelectKeepsItsOrigins) {
    for (const char* sql :
         {"SELECT id, v FROM a", "SELECT id, v FROM only_a", "SELECT id, v AS \"union\" FROM a"}) {
        SCOPED_TRACE(sql);
        TUniQuery q(C.get());
        q.SetSQL(QString::fromLatin1(sql));
        TUniProvider p(&q);
        TMemTable t;
        p.Open(t, 0);
        ASSERT_EQ(t.FieldDefs().Count(), 2);
        EXPECT_EQ(t.FieldDefs()[0].BaseTable, "a");
        EXPECT_EQ(t.FieldDefs()[0].BaseColumn, "id");
    }
    TUniQuery q(C.get());
    q.SetSQL("SELECT id, v FROM a");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    EditText(t, "id", 1, "v", QStringLiteral("A1"));
    p.ApplyUpdates(t);
    EXPECT_EQ(Rows(*Native, "SELECT v FROM a UNION ALL SELECT v FROM b"), (QStringList{"A1", "b1"}));
}

// A table of an attached database is posted to that database or not at all: never to the
// same-named table of the main one.
TEST_F(OdbcSqliteOrigins, ATableOfAnAttachedDatabaseIsNeverPostedToTheMainOne) {
    const QString aux = Dir.filePath("aux.db");
    Exec(*Native, QStringLiteral("ATTACH DATABASE '%1' AS aux").arg(aux));
    Exec(*Native, "CREATE TABLE aux.a (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
    Exec(*Native, "INSERT INTO aux.a VALUES (1, 'x1')");
    Exec(*C, QStringLiteral("ATTACH DATABASE '%1' AS aux").arg(aux));
    TUniQuery q(C.get());
    q.SetSQL("SELECT id, v FROM aux.a");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    EditText(t, "id", 1, "v", QStringLiteral("edited"));
    try {
        p.ApplyUpdates(t);
        EXPECT_EQ(Rows(*Native, "SELECT v FROM aux.a"), QStringList{"edited"});
    } catch (const EUniError&) {
        EXPECT_EQ(Rows(*Native, "SELECT v FROM aux.a"), QStringList{"x1"});
    }
    EXPECT_EQ(Rows(*Native, "SELECT v FROM main.a"), QStringList{"a1"});
    // A table only the attached database holds is posted there.
    Exec(*Native, "CREATE TABLE aux.only_aux (id INTEGER NOT NULL PRIMARY KEY, v TEXT)");
    Exec(*Native, "INSERT INTO aux.only_aux VALUES (1, 'y1')");
    TUniQuery q2(C.get());
    q2.SetSQL("SELECT id, v FROM only_aux");
    TUniProvider p2(&q2);
    TMemTable t2;
    p2.Open(t2, 0);
    EXPECT_EQ(t2.FieldDefs()[1].BaseSchema, "aux");
    EditText(t2, "id", 1, "v", QStringLiteral("Y1"));
    p2.ApplyUpdates(t2);
    EXPECT_EQ(Rows(*Native, "SELECT v FROM aux.only_aux"), QStringList{"Y1"});
}

// ---------------------------------------------------------------- every ODBC data source

// Over each data source: a set operation of two tables with the same keys names no table and
// writes nothing; a select of one table names it, with its key, and its edit reaches that row.
class OdbcOrigins : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        F = MakeUniDriverFixture(GetParam());
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
        // What the tests see, through a session of their own.
        Check = F->Open(skip);
        Exec(*C, "CREATE TABLE oa (id int NOT NULL PRIMARY KEY, v varchar(10))");
        Exec(*C, "CREATE TABLE ob (id int NOT NULL PRIMARY KEY, v varchar(10))");
        Exec(*C, "INSERT INTO oa VALUES (1, 'a1')");
        Exec(*C, "INSERT INTO ob VALUES (1, 'b1')");
    }
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C, Check;
};

INSTANTIATE_TEST_SUITE_P(DataSources, OdbcOrigins,
                         ::testing::Values("ODBC_SQLite", "ODBC_PostgreSQL", "ODBC_MariaDB"),
                         [](const auto& info) { return info.param; });

TEST_P(OdbcOrigins, OnlyAColumnOfCertainOriginIsPosted) {
    {
        TUniQuery q(C.get());
        q.SetSQL("SELECT id, v FROM oa UNION ALL SELECT id, v FROM ob");
        TUniProvider p(&q);
        TMemTable t;
        p.Open(t, 0);
        ASSERT_EQ(t.RecordCount(), 2);
        for (const TFieldDef& d : t.FieldDefs())
            EXPECT_TRUE(d.BaseTable.isEmpty())
                << d.Name.toStdString() << " from " << d.BaseTable.toStdString();
        t.Last();
        t.Edit();
        t.FieldByName("v")->SetAsString(QStringLiteral("edited"));
        t.Post();
        EXPECT_THROW(p.ApplyUpdates(t), EUniError);
        EXPECT_EQ(Rows(*Check, "SELECT v FROM oa UNION ALL SELECT v FROM ob"), (QStringList{"a1", "b1"}));
    }
    TUniQuery q(C.get());
    q.SetSQL("SELECT id, v FROM ob");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    ASSERT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[1].BaseTable.toLower(), "ob");
    EXPECT_EQ(t.FieldDefs()[1].BaseColumn.toLower(), "v");
    EXPECT_TRUE(t.FieldDefs()[0].InKey);
    EditText(t, "id", 1, "v", QStringLiteral("B1"));
    p.ApplyUpdates(t);
    EXPECT_EQ(Rows(*Check, "SELECT v FROM oa UNION ALL SELECT v FROM ob"), (QStringList{"a1", "B1"}));
}

} // namespace
