// The ODBC driver in the conformance suite, over three ODBC drivers registered by
// scripts/test-servers in a private registry: SQLite (a fresh file per test, through a driver
// connection string that names the data source and overrides its file), PostgreSQL (a schema of
// the test's own, set by the driver's ConnSettings) and MariaDB (a database of the test's own).
#include "OdbcFixture.h"
#include "SqliteFixture.h"

#include "Platform/Uni/UniSql.h"
#include "tests/support/OdbcDriversPinned.h"

#include <dlfcn.h>

QString OdbcTestDsn(const char* key) {
    return QString::fromLocal8Bit(qgetenv(QByteArray("ORVANTA_TEST_ODBC_") + key + "_DSN"));
}

bool OdbcDsnConfigured(const char* key, const char* label, QString* why) {
    if (!OdbcTestDsn(key).isEmpty() && !qgetenv("ODBCSYSINI").isEmpty())
        return true;
    if (why)
        *why =
            QStringLiteral(
                "ODBC data source for %1 not available: ORVANTA_TEST_ODBC_%2_DSN and ODBCSYSINI are not set "
                "(run the tests through ./test, which registers it with scripts/test-servers)")
                .arg(QString::fromUtf8(label), QString::fromLatin1(key));
    return false;
}

std::unique_ptr<TUniConnection> MakeOdbcConnection(const QString& connectionString, const QString& user,
                                                   const QString& password) {
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("ODBC");
    c->SetServer(connectionString);
    c->SetUsername(user);
    c->SetPassword(password);
    return c;
}

namespace {

struct TOdbcSqliteFixture : TSqliteSqlFixture {
    QTemporaryDir Dir;
    const char* Name() const override { return "ODBC_SQLite"; }
    QString SchemaName() const override { return QString(); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        if (!OdbcDsnConfigured("SQLITE", "SQLite", &skip))
            return nullptr;
        auto c = MakeOdbcConnection(
            QStringLiteral("DSN=%1;Database={%2}").arg(OdbcTestDsn("SQLITE"), Dir.filePath("test.db")),
            QString(), QString());
        c->Connect();
        return c;
    }
    std::vector<TUniTypeCase> TypeCases() const override {
        // What the SQLite ODBC driver makes of each declared type: it reports NUMERIC as a double
        // and CHAR as VARCHAR.
        return {
            {"BOOLEAN", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"SMALLINT", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"INTEGER", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"BIGINT", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"DOUBLE", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"NUMERIC(12,3)", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"VARCHAR(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"CHAR(5)", TUniDataType::dtString, 5, 0, 0, TFieldType::ftWideString},
            {"TEXT", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"BLOB", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"DATE", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"TIME", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"TIMESTAMP", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id INTEGER, i BIGINT, f DOUBLE, n NUMERIC(20,6), b BOOLEAN, s TEXT, "
            "bl BLOB, d DATE, ts TIMESTAMP)");
    }
    QString NativeOnlySql() const override { return QStringLiteral("SELECT ? AS a"); }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT ? AS a, :b AS b", "?"}, {"INSERT INTO mix VALUES (:b, ?)", "?"}};
    }
    // What the SQLite ODBC driver's catalog functions say: NUMERIC(10,2) as size 2 with 10
    // digits, every index column ascending, no name for the primary key, and a unique index as
    // the primary key of a table that has none.
    QStringList MetaExpected(const char* caseName, const QStringList& common) const override {
        if (qstrcmp(caseName, "ColumnDetails") == 0)
            return {QStringLiteral("2:10:0")};
        if (qstrcmp(caseName, "IndexColumns") == 0)
            return {QStringLiteral("orders_code:code:ASC"),
                    QStringLiteral("sqlite_autoindex_orders_1:shop:ASC"),
                    QStringLiteral("sqlite_autoindex_orders_1:num:ASC")};
        if (qstrcmp(caseName, "PrimaryKeys") == 0)
            return {QString()};
        if (qstrcmp(caseName, "AnUnderscoreInTheTableName") == 0 && common == QStringList{"a_b:UNIQUE"})
            return {QStringLiteral("a_b:PRIMARY KEY")};
        return common;
    }
    // It gives the alias as the base column.
    bool StatementTextBeyondTheFirstPlane() const override { return false; }
    bool ReportsFixedChar() const override { return false; }
    bool BaseColumnsOfAliases() const override { return false; }
    // It turns characters beyond the first plane in the text of a statement into others, so
    // names holding them cannot be created as written.
    bool NamesBeyondTheFirstPlane() const override { return false; }
    void ExpectSyntaxError(const EUniError& e) const override { EXPECT_EQ(e.ErrorCode(), 1); }
    QString TriggerScript() const override {
        // The generic dialect: the trigger runs to the GO line.
        return QStringLiteral(
            "CREATE TABLE s1 (id INTEGER PRIMARY KEY, t TEXT);\n"
            "CREATE TRIGGER s1_bump AFTER INSERT ON s1 BEGIN UPDATE s1 SET t = t || ';x' WHERE id = NEW.id; END;\nGO\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 5; }
    // The SQLite ODBC driver looks for a second statement after each ';' outside literals,
    // comments included, and refuses the text when it finds one: the script's comments hold
    // none.
    TUniDialectScript DialectScript() const override {
        TUniDialectScript s = TUniDriverFixture::DialectScript();
        s.Script.replace(QStringLiteral("sc; with"), QStringLiteral("sc, with"))
            .replace(QStringLiteral("block; comment"), QStringLiteral("block comment"))
            .replace(QStringLiteral("inside; */"), QStringLiteral("inside */"))
            .replace(QStringLiteral("trailing; comment"), QStringLiteral("trailing comment"));
        return s;
    }
};

struct TOdbcPgFixture : TUniDriverFixture {
    QString Schema;
    const char* Name() const override { return "ODBC_PostgreSQL"; }
    QString SchemaName() const override { return Schema; }
    QString Password() const override { return TestServerValue("PG", "PASSWORD"); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        if (!OdbcDsnConfigured("PG", "PostgreSQL", &skip) || !PgServerConfigured(&skip))
            return nullptr;
        const QString user = TestServerValue("PG", "USER"), password = TestServerValue("PG", "PASSWORD");
        if (Schema.isEmpty()) {
            // In the data source's own database, made fresh for the test.
            Schema = TestSchemaName();
            auto admin = MakeOdbcConnection(QStringLiteral("DSN=%1").arg(OdbcTestDsn("PG")), user, password);
            admin->Connect();
            Exec(*admin, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(Schema)));
            Exec(*admin, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(Schema)));
        }
        // The driver runs ConnSettings on every session it opens, clones included; booleans as
        // booleans, not as the text the driver gives by default.
        auto c = MakeOdbcConnection(
            QStringLiteral("DSN=%1;BoolsAsChar=0;ConnSettings={SET search_path TO %2, public}")
                .arg(OdbcTestDsn("PG"), Schema),
            user, password);
        c->Connect();
        return c;
    }
    QString LongStatement() const override { return QStringLiteral("SELECT pg_sleep(30)"); }
    QString Series(int n) const override {
        return QStringLiteral("SELECT g AS n, 'row ' || g AS label FROM generate_series(1, %1) g").arg(n);
    }
    QString ShortWork() const override {
        return QStringLiteral("SELECT count(*) FROM generate_series(1, 3000)");
    }
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"boolean", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"smallint", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"integer", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"bigint", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"real", TUniDataType::dtFloat, 0, 24, 0, TFieldType::ftFloat},
            {"double precision", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"numeric(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"varchar(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"char(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"text", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"bytea", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"date", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"time", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"timestamp", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
            {"uuid", TUniDataType::dtGuid, 38, 0, 0, TFieldType::ftGuid},
        };
    }
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id int, i bigint, f double precision, n numeric(20,6), b boolean, "
            "s text, bl bytea, d date, ts timestamp)");
    }
    QString NativeOnlySql() const override { return QStringLiteral("SELECT ?::int AS v"); }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT ?::int AS a, :b::int AS b", "?"}, {"INSERT INTO mix VALUES (:b, ?)", "?"}};
    }
    QString PrimaryKeyIndexName() const override { return QStringLiteral("orders_pkey"); }
    // The PostgreSQL ODBC driver lists the columns of indexes beside those of tables when no
    // table is named.
    QStringList MetaExpected(const char* caseName, const QStringList& common) const override {
        if (qstrcmp(caseName, "OneColumnOfEveryTable") == 0)
            return common + QStringList{QStringLiteral("axb_pkey:c_d"), QStringLiteral("i_1:c_d"),
                                        QStringLiteral("ix1:c_d")};
        return common;
    }
    void ExpectSyntaxError(const EUniError& e) const override { EXPECT_EQ(e.SqlState(), "42601"); }
    QString TriggerScript() const override {
        // The body as a plain string: the generic dialect knows no dollar quoting. A CREATE of a
        // function or trigger runs to the next GO line there.
        return QStringLiteral(
            "CREATE TABLE s1 (id int PRIMARY KEY, t text);\n"
            "CREATE FUNCTION bump() RETURNS trigger AS 'BEGIN NEW.t := NEW.t || '';x''; RETURN NEW; END;' LANGUAGE plpgsql;\nGO\n"
            "CREATE TRIGGER s1_bump BEFORE INSERT ON s1 FOR EACH ROW EXECUTE FUNCTION bump();\nGO\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 6; }
    QStringList RoutineFixture() const override {
        return {QStringLiteral("CREATE PROCEDURE r_1(p_1 int) LANGUAGE sql AS 'SELECT p_1 + 1'"),
                QStringLiteral("CREATE PROCEDURE rx1(px1 int) LANGUAGE sql AS 'SELECT px1 + 1'")};
    }
    // Ended from a session of the native driver; the data source reads through a cursor, so a
    // fetch after the end meets the closed session.
    std::function<void()> KillSession(TUniConnection& c, QString&) override {
        return PgSessionKiller(Fetch(c, "SELECT pg_backend_pid() AS p").At(0, "p").ToText());
    }
};

struct TOdbcMariaFixture : TUniDriverFixture {
    QString Database;
    const char* Name() const override { return "ODBC_MariaDB"; }
    QString SchemaName() const override { return Database; }
    QString Password() const override { return TestServerValue("MY", "PASSWORD"); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        if (!OdbcDsnConfigured("MY", "MariaDB", &skip) || !TestServerConfigured("MY", "MariaDB", &skip))
            return nullptr;
        const QString dsn = QStringLiteral("DSN=%1").arg(OdbcTestDsn("MY"));
        if (Database.isEmpty()) {
            Database = TestSchemaName();
            auto admin =
                MakeOdbcConnection(dsn, TestServerValue("MY", "USER"), TestServerValue("MY", "PASSWORD"));
            admin->Connect();
            Exec(*admin, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Database));
            // A collation that tells characters beyond the first plane apart (the general one
            // weighs them all alike) and trailing blanks from none.
            Exec(*admin,
                 QStringLiteral(
                     "CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_520_nopad_ci")
                     .arg(Database));
        }
        // The suite writes names in double quotes: its sessions (clones too, which take the
        // connection string) add ANSI_QUOTES to the server's default mode.
        auto c = MakeOdbcConnection(dsn + QStringLiteral(";DATABASE=") + Database +
                                        QStringLiteral(";INITSTMT={SET SESSION sql_mode = "
                                                       "CONCAT(@@sql_mode, ',ANSI_QUOTES')}"),
                                    TestServerValue("MY", "USER"), TestServerValue("MY", "PASSWORD"));
        c->Connect();
        return c;
    }
    QString LongStatement() const override {
        return QStringLiteral("SELECT BENCHMARK(4000000000, MD5('x'))");
    }
    QString Series(int n) const override {
        // seq is an unsigned BIGINT, which comes as its exact decimal text.
        return QStringLiteral(
                   "SELECT CAST(seq AS SIGNED) AS n, concat('row ', seq) AS label FROM seq_1_to_%1")
            .arg(n);
    }
    QString ShortWork() const override { return QStringLiteral("SELECT count(*) FROM seq_1_to_3000"); }
    std::vector<TUniTypeCase> TypeCases() const override {
        return {
            {"smallint", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"int", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"bigint", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"double", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"decimal(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"varchar(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"char(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"longtext", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"longblob", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"date", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"time", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"datetime(6)", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
        };
    }
    QString TrueLiteral() const override { return QStringLiteral("1"); }
    // BOOLEAN is a synonym of tinyint there, which the ODBC driver reports as an integer; the
    // truth values it reports as such are bit(1).
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id int, i bigint, f double, n decimal(20,6), b bit(1), s text, "
            "bl longblob, d date, ts datetime(6))");
    }
    QString NativeOnlySql() const override { return QStringLiteral("SELECT ? AS a"); }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        return {{"SELECT ? AS a, :b AS b", "?"}, {"INSERT INTO mix VALUES (:b, ?)", "?"}};
    }
    QString PrimaryKeyIndexName() const override { return QStringLiteral("PRIMARY"); }
    void ExpectSyntaxError(const EUniError& e) const override { EXPECT_EQ(e.ErrorCode(), 1064); }
    bool NamesBeyondTheFirstPlane() const override { return false; }
    bool KeepsCharBlanks() const override { return false; }
    QString TriggerScript() const override {
        return QStringLiteral(
            "CREATE TABLE s1 (id int PRIMARY KEY, t text);\n"
            "CREATE TRIGGER s1_bump BEFORE INSERT ON s1 FOR EACH ROW BEGIN SET NEW.t = "
            "concat(NEW.t, ';x'); END;\nGO\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO "
            "s1 VALUES (2, 'c');");
    }
    size_t TriggerScriptStatements() const override { return 5; }
    QStringList RoutineFixture() const override {
        return {QStringLiteral("CREATE PROCEDURE r_1(IN p_1 int) BEGIN END"),
                QStringLiteral("CREATE PROCEDURE rx1(IN px1 int) BEGIN END")};
    }
    // No KillSession: the MariaDB ODBC driver reads the whole result when the statement runs
    // (NO_CACHE and its option bit change nothing), so a fetch after the session was killed
    // still answers every row and never tells of the end.
};

const TUniFixtureRegistration sqlite("ODBC_SQLite", 50,
                                     [] { return std::make_shared<TOdbcSqliteFixture>(); });
const TUniFixtureRegistration pg("ODBC_PostgreSQL", 51, [] { return std::make_shared<TOdbcPgFixture>(); });
const TUniFixtureRegistration maria("ODBC_MariaDB", 52, [] { return std::make_shared<TOdbcMariaFixture>(); });

} // namespace
