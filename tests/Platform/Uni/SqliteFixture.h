/*
 * Gives the conformance suite the SQL text and the expected results it needs to run on SQLite, by
 * overriding the hooks of the general driver fixture. The first struct holds only dialect:
 * statements, literals and an index name, with no connection. The second adds a temporary folder,
 * opens a database file inside it and supplies what depends on the driver itself, such as
 * placeholder rules and error codes. The folder belongs to the fixture, so the fixture has to
 * outlive the connection it opened.
 */
#pragma once
// The SQL of the conformance fixtures whose statements run on SQLite: the SQLite driver itself,
// the DBF driver's SQLite mirror and SQLite through ODBC.
#include "UniTestSupport.h"

struct TSqliteSqlFixture : TUniDriverFixture {
    // The recursion has no end condition, so count(*) never yields its row and the statement ends
    // only when something stops it.
    QString LongStatement() const override {
        return QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    }
    QString Series(int n) const override {
        return QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                              "SELECT n, 'row ' || n AS label FROM c")
            .arg(n);
    }
    QString ShortWork() const override {
        return QStringLiteral(
            "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000) SELECT count(*) FROM c");
    }
    QString TrueLiteral() const override { return QStringLiteral("1"); }
    // A NUMERIC column with a fraction keeps a REAL.
    bool ExactDecimals() const override { return false; }
    // SQLite itself names the index behind a composite primary key; this is the first automatic
    // one of the table orders.
    QString PrimaryKeyIndexName() const override { return QStringLiteral("sqlite_autoindex_orders_1"); }
};

// The SQLite driver's own fixture, also the base of the DBF driver's: a fresh folder per test.
struct TSqliteFixture : TSqliteSqlFixture {
    QTemporaryDir Dir;
    const char* Name() const override { return "SQLite"; }
    QString SchemaName() const override { return QStringLiteral("main"); }
    // The skip reason stays untouched, since a file database needs no server; a failing Connect
    // raises instead of returning null.
    std::unique_ptr<TUniConnection> Open(QString&) override {
        auto c = MakeSqliteConnection(Dir.filePath("test.db"));
        c->Connect();
        return c;
    }
    std::vector<TUniTypeCase> TypeCases() const override;
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id INT, i BIGINT, f REAL, n NUMERIC(20,6), b BOOLEAN, s TEXT, bl BLOB, d DATE, ts DATETIME)");
    }
    QString NativeOnlySql() const override {
        return QStringLiteral("SELECT ? AS a, ?3 AS b, @x AS c, $y AS d");
    }
    bool NativeOnlyRuns() const override { return true; }
    // Each pair holds a statement and the native marker that the refusal message has to quote.
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT ? AS a, :b AS b", "?"},
                {"SELECT :b AS b, ?1 AS a", "?1"},
                {"SELECT @x AS a, :b AS b", "@x"},
                {"INSERT INTO mix VALUES (?, :b)", "?"}};
    }
    void ExpectSyntaxError(const EUniError& e) const override {
        EXPECT_EQ(e.ErrorCode(), 1); // SQLITE_ERROR
    }
    QString TriggerScript() const override {
        return QStringLiteral(
            "CREATE TABLE s1 (id INTEGER PRIMARY KEY, t TEXT);\n"
            "CREATE TRIGGER s1_bump AFTER INSERT ON s1 BEGIN UPDATE s1 SET t = t || ';x' WHERE id = NEW.id; END;\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    // The trigger with its body counts as one statement: two creates and three inserts.
    size_t TriggerScriptStatements() const override { return 5; }
    TUniDialectScript DialectScript() const override;
};
