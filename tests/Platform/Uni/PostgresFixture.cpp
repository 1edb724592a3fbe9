// The PostgreSQL driver in the conformance suite: a schema of the test's own on the test cluster.
#include "UniTestSupport.h"

namespace {

// Gives the suite its PostgreSQL sessions, statements and expected answers. SchemaName() is empty
// until Open() has run past the server check and stored the schema.
struct TPgFixture : TUniDriverFixture {
    QString Schema;
    const char* Name() const override { return "PostgreSQL"; }
    QString SchemaName() const override { return Schema; }
    QString Password() const override { return TestServerValue("PG", "PASSWORD"); }
    std::unique_ptr<TUniConnection> Open(QString& skip) override {
        // Without a configured server the result is null and no schema is made.
        if (!PgServerConfigured(&skip))
            return nullptr;
        // Made for the first connection only; a second Open() joins the same schema and finds the
        // tables already there.
        if (Schema.isEmpty())
            Schema = PgFreshSchema();
        auto c = MakePgConnection(Schema);
        c->Connect();
        return c;
    }

    // Unlike SLEEP() in MySQL, pg_sleep ends with an error when it is cancelled, so a plain sleep
    // will do. Left alone it returns after 30 seconds.
    QString LongStatement() const override { return QStringLiteral("SELECT pg_sleep(30)"); }
    QString Series(int n) const override {
        // Both ends are included: n = 3 gives 1, 2 and 3, and n = 0 gives no rows.
        return QStringLiteral("SELECT g AS n, 'row ' || g AS label FROM generate_series(1, %1) g").arg(n);
    }
    QString ShortWork() const override {
        return QStringLiteral("SELECT count(*) FROM generate_series(1, 3000)");
    }
    std::vector<TUniTypeCase> TypeCases() const override {
        // A missing size changes the answer: varchar(40) is a string of 40 but bare varchar a
        // memo, and bare numeric has precision and scale 0. For real and double precision, 24 and
        // 53 count binary digits. timestamp and timestamptz map to the same types.
        return {
            {"boolean", TUniDataType::dtBoolean, 0, 0, 0, TFieldType::ftBoolean},
            {"smallint", TUniDataType::dtSmallInt, 0, 16, 0, TFieldType::ftSmallint},
            {"integer", TUniDataType::dtInteger, 0, 32, 0, TFieldType::ftInteger},
            {"bigint", TUniDataType::dtLargeInt, 0, 64, 0, TFieldType::ftLargeint},
            {"real", TUniDataType::dtFloat, 0, 24, 0, TFieldType::ftFloat},
            {"double precision", TUniDataType::dtFloat, 0, 53, 0, TFieldType::ftFloat},
            {"numeric(12,3)", TUniDataType::dtNumeric, 0, 12, 3, TFieldType::ftFMTBcd},
            {"numeric", TUniDataType::dtNumeric, 0, 0, 0, TFieldType::ftFMTBcd},
            {"varchar(40)", TUniDataType::dtString, 40, 0, 0, TFieldType::ftWideString},
            {"varchar", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"char(5)", TUniDataType::dtFixedChar, 5, 0, 0, TFieldType::ftFixedWideChar},
            {"text", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"bytea", TUniDataType::dtBlob, 0, 0, 0, TFieldType::ftBlob},
            {"date", TUniDataType::dtDate, 0, 0, 0, TFieldType::ftDate},
            {"time", TUniDataType::dtTime, 0, 0, 0, TFieldType::ftTime},
            {"timestamp", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
            {"timestamptz", TUniDataType::dtDateTime, 0, 0, 0, TFieldType::ftDateTime},
            {"uuid", TUniDataType::dtGuid, 38, 0, 0, TFieldType::ftGuid},
            {"jsonb", TUniDataType::dtMemo, 0, 0, 0, TFieldType::ftWideMemo},
            {"interval", TUniDataType::dtString, 64, 0, 0, TFieldType::ftWideString},
        };
    }
    QString ParamTable() const override {
        return QStringLiteral(
            "CREATE TABLE p_t (id int, i bigint, f double precision, n numeric(20,6), b boolean, "
            "s text, bl bytea, d date, ts timestamp)");
    }
    // The cast gives the parameter its type, as nothing else in the statement does.
    QString NativeOnlySql() const override { return QStringLiteral("SELECT $1::int AS v"); }
    bool NativeOnlyRuns() const override { return false; }
    std::vector<TUniPlaceholderMix> PlaceholderMixes() const override {
        // The marker is expected as written, so $2 stays $2 even as the only native one. The casts
        // also put "::" right beside :b, where a parser must not take ":int" for a parameter.
        return {{"SELECT $1::int AS a, :b::int AS b", "$1"}, {"INSERT INTO mix VALUES (:b, $2)", "$2"}};
    }
    // The server's default name for the primary key of a table orders: the table's name and _pkey.
    QString PrimaryKeyIndexName() const override { return QStringLiteral("orders_pkey"); }
    QStringList MetaExpected(const char* caseName, const QStringList& common) const override {
        if (qstrcmp(caseName, "OneIndex") == 0)
            return {QStringLiteral("orders_code:true")};
        return common;
    }
    // 42601 is PostgreSQL's code for a syntax error; the server identifies its errors by SQLSTATE,
    // not by number.
    void ExpectSyntaxError(const EUniError& e) const override { EXPECT_EQ(e.SqlState(), "42601"); }
    QString TriggerScript() const override {
        // The order matters, as the trigger needs both the table and the function. The semicolons
        // between the $$ marks belong to the body and must not split it. The second INSERT repeats
        // key 1 and fails.
        return QStringLiteral(
            "CREATE TABLE s1 (id int PRIMARY KEY, t text);\n"
            "CREATE FUNCTION bump() RETURNS trigger AS $$ BEGIN NEW.t := NEW.t || ';x'; RETURN NEW; END; $$ LANGUAGE plpgsql;\n"
            "CREATE TRIGGER s1_bump BEFORE INSERT ON s1 FOR EACH ROW EXECUTE FUNCTION bump();\n"
            "INSERT INTO s1 VALUES (1, 'a;b');\nINSERT INTO s1 VALUES (1, 'dup');\nINSERT INTO s1 VALUES (2, 'c');");
    }
    // The table, the function, the trigger and three INSERTs; the function makes it one more than
    // in MySQL.
    size_t TriggerScriptStatements() const override { return 6; }
    TUniDialectScript DialectScript() const override {
        TUniDialectScript s = TUniDriverFixture::DialectScript();
        // Dollar quoting (tagged, nested, holding quotes and ';'), E'' strings with escaped quotes
        // and backslashes, nested block comments, Unicode escapes.
        s.Script += QStringLiteral(
            "CREATE FUNCTION sc_f(x text) RETURNS text AS $body$\n"
            "BEGIN\n"
            "  RETURN x || ';' || $$'$$; -- a quote; in a nested body\n"
            "END;\n"
            "$body$ LANGUAGE plpgsql;\n"
            "INSERT INTO sc VALUES (6, sc_f('a'));\n"
            "INSERT INTO sc VALUES (7, E'it\\'s; \\\\ here');\n"
            "/* nested /* comment; */ still; */ INSERT INTO sc VALUES (8, $q$semi;'colon$q$);\n"
            "INSERT INTO \"sc\" VALUES (9, 'a' || U&'\\0041;');\n");
        // Five statements but four rows, since CREATE FUNCTION adds none.
        s.Statements += 5;
        // sc_f('a') joins a, a semicolon and the quote from the inner $$ pair into a;' and
        // U&'\0041;' is A; so the last row reads aA;
        s.Rows << QStringLiteral("a;'") << QStringLiteral("it's; \\ here") << QStringLiteral("semi;'colon")
               << QStringLiteral("aA;");
        return s;
    }
    QStringList RoutineFixture() const override {
        // The names differ just where the other has an underscore, which a LIKE pattern takes for
        // any character.
        return {QStringLiteral("CREATE FUNCTION r_1(p_1 int) RETURNS int AS 'SELECT p_1 + 1' LANGUAGE sql"),
                QStringLiteral("CREATE FUNCTION rx1(px1 int) RETURNS int AS 'SELECT px1 + 1' LANGUAGE sql")};
    }
    std::function<void()> KillSession(TUniConnection& c, QString&) override {
        // The process id is read now, while the session still answers; the killer gets it as text
        // and not the connection.
        return PgSessionKiller(Fetch(c, "SELECT pg_backend_pid() AS p").At(0, "p").ToText());
    }
};

// The lambda builds a new fixture on each call, so no schema name carries over from one to the
// next.
const TUniFixtureRegistration postgresRegistration("PostgreSQL", 20,
                                                   [] { return std::make_shared<TPgFixture>(); });

} // namespace
