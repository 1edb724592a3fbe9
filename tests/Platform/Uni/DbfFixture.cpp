// The DBF driver in the conformance suite: an empty folder per test, filled by the suite's own
// CREATE TABLE statements (each a .dbf file). SQL runs on the driver's SQLite mirror.
#include "UniTestSupport.h"

namespace {

struct TDbfFixture : TUniDriverFixture {
    QTemporaryDir Dir;
    const char* Name() const override { return "DBF"; }
    QString SchemaName() const override { return QStringLiteral("main"); }
    std::unique_ptr<TUniConnection> Open(QString&) override {
        auto c = std::make_unique<TUniConnection>();
        c->SetProviderName(QStringLiteral("DBF"));
        c->SetDatabase(Dir.path());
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
    // The mirror keeps the declared types of the session's own tables (the file holds the nearest
    // DBF field of each; UniDbfTest checks what a file read again gives).
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"SMALLINT", TUniDataType::dtLargeInt, 0, 0, 0, TFieldType::ftLargeint},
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
    // The mirror is SQLite: a NUMERIC column with a fraction keeps a REAL.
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
        EXPECT_EQ(e.ErrorCode(), 1); // SQLITE_ERROR from the mirror
    }
    QString TriggerScript() const override {
        return QStringLiteral(
            "CREATE TABLE s1 (id INTEGER PRIMARY KEY, t TEXT);\n"
            "CREATE TRIGGER s1_bump AFTER INSERT ON s1 BEGIN UPDATE s1 SET t = t || ';x' WHERE id = NEW.id; END;\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 5; }
};

const TUniFixtureRegistration registration("DBF", 60, [] { return std::make_shared<TDbfFixture>(); });

} // namespace
