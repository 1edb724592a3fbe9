// The SQLite driver in the conformance suite: a fresh database file per test.
#include "UniTestSupport.h"

namespace {

struct TSqliteFixture : TUniDriverFixture {
    QTemporaryDir Dir;
    const char* Name() const override { return "SQLite"; }
    QString SchemaName() const override { return QStringLiteral("main"); }
    std::unique_ptr<TUniConnection> Open(QString&) override {
        auto c = MakeSqliteConnection(Dir.filePath("test.db"));
        c->Connect();
        return c;
    }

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
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            // SQLite integer columns hold 64-bit values whatever their declared width.
            {"SMALLINT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
            {"INT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
            {"INTEGER", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
            {"REAL", TUniDataType::dtFloat, 0, 0, 0, TFieldType::ftFloat},
            {"NUMERIC(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"VARCHAR(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"CHAR(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"TEXT", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"BLOB", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"DATE", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"TIME", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"DATETIME", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    QString TrueLiteral() const override { return QStringLiteral("1"); }
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id INT, i BIGINT, f REAL, n NUMERIC(20,6), b BOOLEAN, s TEXT, bl BLOB, d DATE, ts DATETIME)");
    }
    // A NUMERIC column with a fraction keeps a REAL.
    bool ExactDecimals() const override { return false; }
    QString NativeOnlySql() const override {
        return QStringLiteral("SELECT ? AS a, ?3 AS b, @x AS c, $y AS d");
    }
    bool NativeOnlyRuns() const override { return true; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT ? AS a, :b AS b", "?"},
                {"SELECT :b AS b, ?1 AS a", "?1"},
                {"SELECT @x AS a, :b AS b", "@x"},
                {"INSERT INTO mix VALUES (?, :b)", "?"}};
    }
    QString PrimaryKeyIndexName() const override { return QStringLiteral("sqlite_autoindex_orders_1"); }
    void ExpectSyntaxError(const EUniError& e) const override {
        EXPECT_EQ(e.ErrorCode(), 1); // SQLITE_ERROR
    }
    QString TriggerScript() const override {
        return QStringLiteral(
            "CREATE TABLE s1 (id INTEGER PRIMARY KEY, t TEXT);\n"
            "CREATE TRIGGER s1_bump AFTER INSERT ON s1 BEGIN UPDATE s1 SET t = t || ';x' WHERE id = NEW.id; END;\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 5; }
    TUniDialectScript DialectScript() const override {
        TUniDialectScript s = TUniDriverFixture::DialectScript();
        // Bracketed and backquoted names, a trigger body whose statements and CASE ... END hold ';'.
        s.Script += QStringLiteral(
            "CREATE TABLE [odd;name] (`x;y` int);\n"
            "CREATE TRIGGER sc_t AFTER INSERT ON sc WHEN NEW.id = 6 BEGIN\n"
            "  INSERT INTO [odd;name] VALUES (7);\n"
            "  UPDATE sc SET t = t || CASE WHEN NEW.id = 6 THEN ';end' ELSE 'x;' END WHERE id = NEW.id;\n"
            "END;\n"
            "INSERT INTO sc VALUES (6, 'a;b');\n"
            "INSERT INTO sc SELECT 7, `x;y` || ';' FROM [odd;name] -- the trigger's row\n");
        s.Statements += 4;
        s.Rows << QStringLiteral("a;b;end") << QStringLiteral("7;");
        return s;
    }
};

const TUniFixtureRegistration registration("SQLite", 10, [] { return std::make_shared<TSqliteFixture>(); });

} // namespace
