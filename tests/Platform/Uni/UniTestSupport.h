#pragma once
// Connections for the database tests: a fresh SQLite file per test, and a PostgreSQL session on
// the test cluster inside a schema of the test's own (so tests may run in parallel).
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"

#include "Platform/Data/FieldTypes.h"

#include "tests/support/QtPrint.h"
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Rows collected from an open query.
struct TRowsSink : TUniRowSink {
    std::vector<TUniColumnInfo> Columns;
    std::vector<std::vector<TUniValue>> Rows;
    int Rounds = 0;
    bool AllFetched = false;
    void Start(const std::vector<TUniColumnInfo>& columns) override {
        Columns = columns;
        Rows.clear();
    }
    void Append(const std::vector<TUniValue>& row) override { Rows.push_back(row); }
    void FetchRoundEnd(bool all) override {
        ++Rounds;
        AllFetched = all;
    }
    int Col(const QString& name) const;
    const TUniValue& At(size_t row, const QString& column) const {
        return Rows.at(row).at(size_t(Col(column)));
    }
};

// True when the test server whose coordinates scripts/test-servers exports as
// ORVANTA_TEST_<key>_HOST/PORT/USER/DB (and _PASSWORD) is set; otherwise explains why, naming the
// server by label.
bool TestServerConfigured(const char* key, const char* label, QString* why = nullptr);
// The variable ORVANTA_TEST_<key>_<item> as text.
QString TestServerValue(const char* key, const char* item);
// True when the PostgreSQL test server's coordinates are set; otherwise explains why in why.
bool PgServerConfigured(QString* why = nullptr);

// Skips the test with why (fails it under ORVANTA_REQUIRE_SERVERS=1, where a missing server is
// an error of the run).
#define UNI_SKIP_FOR_MISSING_SERVER(why)                                                                     \
    do {                                                                                                     \
        if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")                                                       \
            FAIL() << (why).toStdString();                                                                   \
        GTEST_SKIP() << (why).toStdString();                                                                 \
    } while (0)

// Skips (or fails under ORVANTA_REQUIRE_SERVERS=1) when the PostgreSQL test server is not set.
#define UNI_REQUIRE_PG()                                                                                     \
    do {                                                                                                     \
        QString why_;                                                                                        \
        if (!PgServerConfigured(&why_))                                                                      \
            UNI_SKIP_FOR_MISSING_SERVER(why_);                                                               \
    } while (0)

// A connection to the test cluster, not yet connected; schema is put first on its search path.
std::unique_ptr<TUniConnection> MakePgConnection(const QString& schema = QString());
// Drops and creates a schema for the running test; answers its name.
QString PgFreshSchema();
// Readies the end of the test cluster's session pid from a connection of its own: the answer
// ends it (pg_terminate_backend) and returns once the session is gone.
std::function<void()> PgSessionKiller(const QString& pid);
// A schema name of the running test (lower case, safe as an identifier).
QString TestSchemaName();

std::unique_ptr<TUniConnection> MakeSqliteConnection(const QString& file);

// True when the Firebird test server's coordinates are set; otherwise explains why in why.
bool FbServerConfigured(QString* why = nullptr);
// A database of the running test's own on the Firebird test server (dropped first when a
// previous run left it): made empty, dropped when the object goes.
struct TFbTestDatabase {
    TFbTestDatabase();
    ~TFbTestDatabase();
    QString Path; // on the server
};
// A connection to a database on the Firebird test server, not yet connected.
std::unique_ptr<TUniConnection> MakeFbConnection(const QString& path);

// Runs a statement on c.
void Exec(TUniConnection& c, const QString& sql);
// Opens sql on c and answers all rows.
TRowsSink Fetch(TUniConnection& c, const QString& sql);

// A common column type of an engine and what it maps to.
struct TUniTypeCase {
    const char* Decl;
    TUniDataType Type;
    int Size, Precision, Scale;
    TFieldType Field;
};

// A script in an engine's own dialect with the constructs that splitting must get right (quotes,
// comments, bodies), and what running it leaves.
struct TUniDialectScript {
    QString Script;    // creates table sc (id int, t of text) and fills it
    size_t Statements; // how many statements it splits into
    QStringList Rows;  // t of SELECT t FROM sc ORDER BY id afterwards
};

// A statement mixing a native placeholder with a :name parameter, and the placeholder the
// refusal must name.
struct TUniPlaceholderMix {
    const char* Sql;
    const char* Native;
};

// One driver as the conformance suite sees it: how to reach its database, and what differs
// between engines (SQL that only some understand, expectations that are the engine's own).
// Each driver's fixture lives in a file of its own and registers itself with
// TUniFixtureRegistration; the suite runs over every registered fixture.
struct TUniDriverFixture {
    virtual ~TUniDriverFixture() = default;
    virtual const char* Name() const = 0;
    // Null with a reason in skip when the database is not available.
    virtual std::unique_ptr<TUniConnection> Open(QString& skip) = 0;
    // The schema that unqualified names of the test land in ("main" on SQLite).
    virtual QString SchemaName() const = 0;
    // The password that connects again after the test replaced it; empty when none is needed.
    virtual QString Password() const { return {}; }

    // A statement that runs for a long time (seconds at least).
    virtual QString LongStatement() const = 0;
    // n rows of n (1 to n, an integer) and label ('row ' followed by n).
    virtual QString Series(int n) const = 0;
    // One short statement that still takes the server some work (a count over thousands of
    // generated rows).
    virtual QString ShortWork() const = 0;
    // The engine's common column types and what each maps to.
    virtual std::vector<TUniTypeCase> TypeCases() const = 0;
    // The literal of boolean true.
    virtual QString TrueLiteral() const { return QStringLiteral("true"); }
    // CREATE TABLE p_t (id int, i bigint, f double, n numeric(20,6), b boolean, s text,
    // bl blob of 1 MB and more, d date, ts timestamp) in the engine's own types.
    virtual QString ParamTable() const = 0;
    // Whether a numeric(p,s) column gives its value back as the exact decimal text (with its
    // scale); false where the engine keeps such values as binary floating point.
    virtual bool ExactDecimals() const { return true; }
    // A statement whose only placeholders are the engine's own; NativeOnlyRuns: whether it runs
    // as written (giving NULLs) rather than being refused by the database for lack of values.
    virtual QString NativeOnlySql() const = 0;
    virtual bool NativeOnlyRuns() const = 0;
    virtual std::vector<TUniPlaceholderMix> PlaceholderMixes() const = 0;
    // The index name that backs the primary key of table orders (shop, no).
    virtual QString PrimaryKeyIndexName() const = 0;
    // The rows a metadata case lists on this engine, where they differ from the common ones.
    virtual QStringList MetaExpected(const char* caseName, const QStringList& common) const {
        (void)caseName;
        return common;
    }
    // Whether the engine's names may hold characters beyond the first plane (emoji, CJK
    // extension B); where they may not, the suite names its objects with first-plane stand-ins.
    virtual bool NamesBeyondTheFirstPlane() const { return true; }
    // Whether the text of a statement may hold characters beyond the first plane (one ODBC driver
    // garbles them in statement text, while parameters still carry them intact).
    virtual bool StatementTextBeyondTheFirstPlane() const { return true; }
    // Whether the driver reports CHAR columns as fixed-length (one ODBC driver reports VARCHAR).
    virtual bool ReportsFixedChar() const { return true; }
    // Whether CHAR values come back with their trailing blanks (some engines strip them when
    // they read a CHAR column).
    virtual bool KeepsCharBlanks() const { return true; }
    // Whether the driver names the base column of a result column that has an alias of its own
    // (some ODBC drivers give the alias there).
    virtual bool BaseColumnsOfAliases() const { return true; }
    // Checks the engine's own code of the error raised by "SELEC 1".
    virtual void ExpectSyntaxError(const EUniError& e) const = 0;
    // A script that creates table s1 (id int primary key, t text) with a trigger whose body holds
    // ';' and appends ";x" to t of each inserted row, then inserts (1,'a;b'), (1,'dup'), (2,'c')
    // in one statement each; and how many statements it splits into.
    virtual QString TriggerScript() const = 0;
    virtual size_t TriggerScriptStatements() const = 0;
    // A script with the awkward constructs of the engine's dialect. The default has those that
    // every dialect shares: doubled quotes, ';' and comment marks inside literals, line and block
    // comments holding ';', a literal over two lines, empty statements.
    virtual TUniDialectScript DialectScript() const;
    // Statements that create two routines, r_1 and rx1, taking one integer parameter each (p_1
    // and px1); none where the engine has no stored routines (its routine kinds then list nothing).
    virtual QStringList RoutineFixture() const { return {}; }
    // Readies the end of c's session from a second connection, as an administrator would end it:
    // called while c is idle, it answers a function that kills the session when called (later,
    // while c is busy or idle) and returns once the session is gone. Null, with the reason in
    // why, where the engine has no sessions another connection could end.
    virtual std::function<void()> KillSession(TUniConnection& c, QString& why);

    // A SELECT of expressions without a table ("1 AS v").
    virtual QString SelectValues(const QString& expressions) const {
        return QStringLiteral("SELECT ") + expressions;
    }
    // One statement that inserts the rows (each a parenthesised list of values) into table.
    virtual QString InsertRows(const QString& table, const QStringList& rows) const {
        return QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, rows.join(QStringLiteral(", ")));
    }
    // The name an unquoted identifier is stored under (Firebird folds it to upper case).
    virtual QString StoredName(const QString& name) const { return name; }
    // A decimal of the most digits a numeric column of ParamTable holds (scale 6).
    virtual QString WideDecimal() const { return QStringLiteral("12345678901234.123456"); }
    // A unique index on one column in descending order.
    virtual QString UniqueDescendingIndex(const QString& name, const QString& table,
                                          const QString& column) const {
        return QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3 DESC)").arg(name, table, column);
    }
    // A word the engine's message for a syntax error holds.
    virtual QString SyntaxErrorWord() const { return QStringLiteral("syntax"); }
    // Whether the engine compares texts as if padded with blanks ('' = '  '), as SQL's PAD SPACE.
    virtual bool PadsTextInComparisons() const { return false; }
    // A text parameter where the engine must be told the type of a selected placeholder.
    virtual QString TextParameter(const QString& mark) const { return mark; }
};

using TUniFixtureFactory = std::function<std::shared_ptr<TUniDriverFixture>()>;
// Registers a fixture under its name; order decides where it comes in the list of fixtures.
struct TUniFixtureRegistration {
    TUniFixtureRegistration(const char* name, int order, TUniFixtureFactory factory);
};
// The registered fixtures' names, in order.
std::vector<std::string> UniDriverFixtureNames();
// The fixture of that name; fails the test (and answers null) for an unknown one.
std::shared_ptr<TUniDriverFixture> MakeUniDriverFixture(const std::string& name);
