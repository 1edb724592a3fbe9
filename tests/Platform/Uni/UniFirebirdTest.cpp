// What is Firebird's own: its exact types, text and binary blobs, its script dialect (SET TERM,
// PSQL bodies), generators, the isolation levels and the provider's options.
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniProviders.h"
#include "Platform/Uni/UniScript.h"
#include "Platform/Uni/UniSql.h"
#include "UniTestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace {

class UniFirebird : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!FbServerConfigured(&why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        Db = std::make_unique<TFbTestDatabase>();
        C = MakeFbConnection(Db->Path);
        C->Connect();
    }
    void TearDown() override { C.reset(); }
    std::unique_ptr<TFbTestDatabase> Db;
    std::unique_ptr<TUniConnection> C;
};

struct TExactCase {
    const char* Name;
    const char* Type;
    const char* Literal;
    const char* Text; // ToText of the fetched value; null: NULL
    TUniDataType DataType;
};

// Each value comes back as Firebird holds it: decimals from their scaled integers, timestamps to
// the ten-thousandth of a second, CHAR with its blanks, an empty text apart from NULL.
TEST_F(UniFirebird, ValuesComeBackExactly) {
    const TExactCase cases[] = {
        {"Numeric18", "NUMERIC(18,4)", "-12345678901234.5678", "-12345678901234.5678",
         TUniDataType::dtNumeric},
        {"NumericSmallNegative", "NUMERIC(4,2)", "-0.05", "-0.05", TUniDataType::dtNumeric},
        {"NumericTrailingZeros", "DECIMAL(9,3)", "12.5", "12.500", TUniDataType::dtNumeric},
        {"BigintMin", "BIGINT", "-9223372036854775808", "-9223372036854775808", TUniDataType::dtLargeInt},
        {"Smallint", "SMALLINT", "-32768", "-32768", TUniDataType::dtSmallInt},
        {"TimestampTicks", "TIMESTAMP", "'2026-01-02 03:04:05.1234'", "2026-01-02 03:04:05.1234",
         TUniDataType::dtDateTime},
        {"TimeTicks", "TIME", "'23:59:59.9999'", "23:59:59.9999", TUniDataType::dtTime},
        {"OldDate", "DATE", "'0001-01-01'", "0001-01-01", TUniDataType::dtDate},
        {"BooleanFalse", "BOOLEAN", "FALSE", "false", TUniDataType::dtBoolean},
        {"BooleanNull", "BOOLEAN", "NULL", nullptr, TUniDataType::dtBoolean},
        {"CharKeepsBlanks", "CHAR(5)", "'ab'", "ab   ", TUniDataType::dtFixedChar},
        {"CharOfWideCharacters", "CHAR(3)", "'日本'", "日本 ", TUniDataType::dtFixedChar},
        {"EmptyIsNotNull", "VARCHAR(10)", "''", "", TUniDataType::dtString},
        {"TextBlob", "BLOB SUB_TYPE TEXT", "'テキスト'", "テキスト", TUniDataType::dtMemo},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString table = QStringLiteral("ex%1").arg(n++);
        Exec(*C, QStringLiteral("CREATE TABLE %1 (v %2)").arg(table, QString::fromLatin1(c.Type)));
        Exec(*C, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, QString::fromUtf8(c.Literal)));
        TUniQuery q(C.get());
        q.SetTrimFixedChar(false);
        q.SetSQL(QStringLiteral("SELECT v FROM %1").arg(table));
        TRowsSink r;
        q.Open(r);
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_STREQ(UniDataTypeName(r.Columns[0].DataType), UniDataTypeName(c.DataType));
        if (!c.Text) {
            EXPECT_TRUE(r.Rows[0][0].IsNull());
            continue;
        }
        ASSERT_FALSE(r.Rows[0][0].IsNull());
        EXPECT_EQ(r.Rows[0][0].ToText(), QString::fromUtf8(c.Text));
    }
}

// A bound value reaches the column exactly and finds its row again.
TEST_F(UniFirebird, BoundValuesFindTheirRow) {
    Exec(*C, "CREATE TABLE bv (n NUMERIC(18,4), ts TIMESTAMP, c CHAR(4))");
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO bv VALUES (:n, :ts, :c)");
    ins.ParamByName("n").SetValue(TUniValue::FromDecimal("-98765432109876.5432"));
    TExactDateTime ts;
    ASSERT_TRUE(TryIsoToExact(QStringLiteral("2026-06-30 12:34:56.7891"), TExactKind::ekDateTime, ts));
    ins.ParamByName("ts").SetValue(TUniValue::FromExact(ts, TExactKind::ekDateTime));
    ins.ParamByName("c").SetValue(TUniValue::FromText("x  "));
    ins.Execute();
    TUniQuery sel(C.get());
    sel.SetSQL("SELECT COUNT(*) AS k FROM bv WHERE n = :n AND ts = :ts AND c = :c");
    sel.ParamByName("n").SetValue(TUniValue::FromDecimal("-98765432109876.5432"));
    sel.ParamByName("ts").SetValue(TUniValue::FromExact(ts, TExactKind::ekDateTime));
    sel.ParamByName("c").SetValue(TUniValue::FromText("x"));
    TRowsSink rows;
    sel.Open(rows);
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.At(0, "k").Int, 1);
}

// Text blobs come as text and binary ones as bytes, both longer than one segment.
TEST_F(UniFirebird, TextAndBinaryBlobsStreamInSegments) {
    Exec(*C, "CREATE TABLE bl (id INTEGER, t BLOB SUB_TYPE TEXT, b BLOB SUB_TYPE BINARY)");
    QString text;
    for (int i = 0; i < 30000; ++i)
        text += QStringLiteral("日本%1").arg(i % 10);
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) & 0xff);
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO bl VALUES (1, :t, :b)");
    ins.ParamByName("t").SetAsString(text);
    ins.ParamByName("b").SetAsBytes(bytes);
    ins.Execute();
    const TRowsSink r = Fetch(*C, "SELECT t, b FROM bl");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "t").Kind, TUniValue::vkText);
    EXPECT_EQ(r.At(0, "t").Text, text);
    EXPECT_EQ(r.At(0, "b").Kind, TUniValue::vkBytes);
    EXPECT_TRUE(r.At(0, "b").Bytes == bytes);
    EXPECT_EQ(r.Columns[0].DataType, TUniDataType::dtMemo);
    EXPECT_EQ(r.Columns[1].DataType, TUniDataType::dtBlob);
}

struct TFirebirdSplitCase {
    const char* Name;
    const char* Script;
    std::vector<const char*> Statements;
};

TEST(UniFirebirdScript, SetTermAndPsqlBodiesSplitWhole) {
    const TFirebirdSplitCase cases[] = {
        {"SetTermAndBack",
         "SET TERM ^ ;\nCREATE PROCEDURE p AS BEGIN EXIT; END^\nSET TERM ; ^\nSELECT 1 FROM RDB$DATABASE;",
         {"CREATE PROCEDURE p AS BEGIN EXIT; END", "SELECT 1 FROM RDB$DATABASE"}},
        {"ExecuteBlockWithoutSetTerm",
         "EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 2) DO BEGIN i = i + 1; END END;\nCOMMIT;",
         {"EXECUTE BLOCK AS DECLARE i INT = 0; BEGIN WHILE (i < 2) DO BEGIN i = i + 1; END END", "COMMIT"}},
        {"CaseEndInsideABody",
         "CREATE OR ALTER TRIGGER t FOR x BEFORE INSERT AS BEGIN NEW.a = CASE WHEN 1 = 1 THEN 'e;' END; END;"
         " INSERT INTO x VALUES (1);",
         {"CREATE OR ALTER TRIGGER t FOR x BEFORE INSERT AS BEGIN NEW.a = CASE WHEN 1 = 1 THEN 'e;' END; END",
          "INSERT INTO x VALUES (1)"}},
        {"AlterWithoutBody",
         "ALTER TRIGGER t INACTIVE; SELECT 2 FROM RDB$DATABASE;",
         {"ALTER TRIGGER t INACTIVE", "SELECT 2 FROM RDB$DATABASE"}},
        {"WordsInLiteralsAndComments",
         "SELECT 'BEGIN' FROM RDB$DATABASE; /* set term ^ ; */ SELECT \"end\" FROM t; -- begin\nSELECT 3 FROM t;",
         {"SELECT 'BEGIN' FROM RDB$DATABASE", "/* set term ^ ; */ SELECT \"end\" FROM t",
          "-- begin\nSELECT 3 FROM t"}},
        {"ArraySubscriptIsNoQuote",
         "SELECT a[1] FROM t; SELECT 2 FROM t;",
         {"SELECT a[1] FROM t", "SELECT 2 FROM t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto got = SplitUniScript(QString::fromUtf8(c.Script), TUniSqlDialect::sdFirebird);
        ASSERT_EQ(got.size(), c.Statements.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].Text, QString::fromUtf8(c.Statements[i]));
    }
}

// A script with SET TERM creates a procedure that the next statements use.
TEST_F(UniFirebird, AScriptWithSetTermRuns) {
    TUniScript s(C.get());
    s.SetSQL("CREATE TABLE sc (v INTEGER);\n"
             "SET TERM ^ ;\n"
             "CREATE PROCEDURE fill (n INTEGER) AS DECLARE i INTEGER = 0; BEGIN\n"
             "  WHILE (i < n) DO BEGIN i = i + 1; INSERT INTO sc VALUES (:i); END\n"
             "END^\n"
             "SET TERM ; ^\n"
             "EXECUTE PROCEDURE fill 4;\n"
             "EXECUTE BLOCK AS BEGIN INSERT INTO sc VALUES (10); END;\n");
    ASSERT_EQ(s.Statements().size(), 4u);
    s.Execute();
    EXPECT_EQ(Fetch(*C, "SELECT SUM(v) AS s FROM sc").At(0, "s").Int, 20);
}

// "_" and "%" in a restriction are the characters themselves; names come without their padding;
// generators are listed as sequences.
TEST_F(UniFirebird, MetadataTakesRestrictionsAsDataAndListsGenerators) {
    Exec(*C, "CREATE TABLE A_B (id INTEGER)");
    Exec(*C, "CREATE TABLE AXB (id INTEGER)");
    Exec(*C, "CREATE TABLE \"A%B\" (id INTEGER)");
    Exec(*C, "CREATE SEQUENCE SEQ_1");
    Exec(*C, "CREATE SEQUENCE SEQX1");
    struct TCase {
        const char* Kind;
        const char* Restriction;
        const char* Value;
        const char* Column;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"Tables", "TABLE_NAME", "A_B", "TABLE_NAME", {"A_B"}},
        {"Tables", "TABLE_NAME", "A%B", "TABLE_NAME", {"A%B"}},
        {"Tables", "TABLE_NAME", "", "TABLE_NAME", {"A%B", "AXB", "A_B"}},
        {"Columns", "TABLE_NAME", "A%B", "COLUMN_NAME", {"ID"}},
        {"Sequences", "SEQUENCE_NAME", "SEQ_1", "SEQUENCE_NAME", {"SEQ_1"}},
        {"Sequences", "SEQUENCE_NAME", "", "SEQUENCE_NAME", {"SEQX1", "SEQ_1"}}, // in code point order
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Value);
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QString::fromLatin1(c.Kind));
        md.SetRestriction(QString::fromLatin1(c.Restriction), QString::fromLatin1(c.Value));
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i)
            got << r.At(i, c.Column).ToText();
        EXPECT_EQ(got, c.Expected);
    }
}

// A snapshot sees the database as it was when it began; read committed sees later commits. (The
// isolated level, a snapshot with table reservations, would make the other session wait.)
TEST_F(UniFirebird, IsolationLevelsAreFirebirds) {
    Exec(*C, "CREATE TABLE iso (id INTEGER)");
    auto other = C->Clone();
    other->Connect();
    for (auto [level, seesLater] : {std::pair{TCRIsolationLevel::ilReadCommitted, true},
                                    std::pair{TCRIsolationLevel::ilSnapshot, false},
                                    std::pair{TCRIsolationLevel::ilRepeatableRead, false}}) {
        SCOPED_TRACE(IsolationLevelName(level).toStdString());
        C->StartTransaction(level);
        const int64_t before = Fetch(*C, "SELECT COUNT(*) AS n FROM iso").At(0, "n").Int;
        Exec(*other, "INSERT INTO iso VALUES (1)");
        const int64_t after = Fetch(*C, "SELECT COUNT(*) AS n FROM iso").At(0, "n").Int;
        C->Commit();
        EXPECT_EQ(after, seesLater ? before + 1 : before);
    }
}

// A count ("n") about one server session (":id") seen from another. Each count runs in a
// transaction of its own, so it sees a fresh snapshot of the monitoring tables.
int64_t CountFor(TUniConnection& watcher, const char* sql, int64_t id) {
    TUniQuery q(&watcher);
    q.SetSQL(sql);
    q.ParamByName("id").SetAsInteger(id);
    TRowsSink r;
    q.Open(r);
    return r.At(0, "n").Int;
}

// A fetch given up by a break ends its own transaction, so nothing of it stays open on the
// server, and the disconnect that follows ends the session. A transaction left behind would make
// the server refuse the detach and keep the session and its snapshot until the program ends.
TEST_F(UniFirebird, ACancelledFetchLeavesNoTransactionAndTheSessionEndsOnDisconnect) {
    const int64_t id = Fetch(*C, "SELECT CURRENT_CONNECTION AS id FROM RDB$DATABASE").At(0, "id").Int;
    auto watcher = MakeFbConnection(Db->Path);
    watcher->Connect();
    auto count = [&](const char* sql) { return CountFor(*watcher, sql, id); };
    TUniQuery q(C.get());
    q.SetSQL("EXECUTE BLOCK RETURNS (n INTEGER) AS BEGIN n = 1; WHILE (n <= 100000) DO BEGIN SUSPEND; "
             "n = n + 1; END END");
    q.SetFetchLimit(10);
    TRowsSink rows;
    q.Open(rows);
    ASSERT_FALSE(q.Fetched());
    C->Break();
    EXPECT_THROW(q.FetchAll(), EUniCancelled);
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :id"), 0)
        << "the cancelled fetch's transaction is still open";
    C->Disconnect();
    EXPECT_EQ(count("SELECT COUNT(*) AS n FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"), 0)
        << "the session outlived the disconnect";
}

// A statement whose result is read as rows commits its own transaction after the last row. When
// that commit is refused, what the statement wrote is gone, so the run must fail rather than end
// as if done, and the transaction must not stay open on the server.
TEST_F(UniFirebird, ARefusedCommitAfterTheLastRowFailsTheRunAndLeavesNoTransaction) {
    Exec(*C, "CREATE TABLE neg (v INTEGER)");
    Exec(*C, "CREATE EXCEPTION e_neg 'negative values are refused at commit'");
    Exec(*C, "CREATE TRIGGER neg_commit ON TRANSACTION COMMIT AS BEGIN "
             "IF (EXISTS (SELECT 1 FROM neg WHERE v < 0)) THEN EXCEPTION e_neg; END");
    const int64_t id = Fetch(*C, "SELECT CURRENT_CONNECTION AS id FROM RDB$DATABASE").At(0, "id").Int;
    auto watcher = MakeFbConnection(Db->Path);
    watcher->Connect();
    const struct {
        const char* Name;
        const char* Sql;
    } cases[] = {
        {"a singleton result", "INSERT INTO neg VALUES (-1) RETURNING v"},
        {"a cursor",
         "EXECUTE BLOCK RETURNS (v INTEGER) AS BEGIN INSERT INTO neg VALUES (-2); v = -2; SUSPEND; END"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TUniQuery q(C.get());
        q.SetSQL(c.Sql);
        TRowsSink rows;
        try {
            q.Open(rows);
            q.FetchAll();
            ADD_FAILURE() << "the run ended as done, though its commit was refused";
        } catch (const EUniError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("negative values are refused")))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Fetch(*watcher, "SELECT COUNT(*) AS n FROM neg").At(0, "n").Int, 0);
        EXPECT_EQ(CountFor(*watcher,
                           "SELECT COUNT(*) AS n FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = :id", id),
                  0)
            << "the statement's transaction is still open";
    }
}

struct TOptionCase {
    const char* Name;
    const char* Option;
    const char* MessagePart;
};

// The options the provider lists are the ones the driver honours; values it cannot honour are
// refused at connect with a message naming them.
TEST_F(UniFirebird, ConnectionOptionsAreHonoured) {
    Exec(*C, "CREATE ROLE reader");
    Exec(*C, QStringLiteral("GRANT reader TO %1").arg(TestServerValue("FB", "USER")));
    const TOptionCase refused[] = {
        {"Dialect1", "SQLDialect=1", "SQLDialect"},
        {"OtherCharset", "Charset=WIN1252", "Charset"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        auto other = MakeFbConnection(Db->Path);
        other->SetSpecificOptions({QString::fromLatin1(c.Option)});
        try {
            other->Connect();
            ADD_FAILURE() << "connected";
        } catch (const EUniError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.MessagePart)))
                << e.Message().toStdString();
        }
    }
    auto withRole = MakeFbConnection(Db->Path);
    withRole->SetSpecificOptions({QStringLiteral("Role=READER")});
    withRole->Connect();
    EXPECT_EQ(Fetch(*withRole, "SELECT CURRENT_ROLE AS r FROM RDB$DATABASE").At(0, "r").ToText().trimmed(),
              "READER");
    const QStringList names = [] {
        QStringList r;
        for (const auto& o : FindUniProvider("InterBase")->ConnectionOptions)
            r << o.Name;
        return r;
    }();
    EXPECT_EQ(names, (QStringList{"Charset", "Role", "SQLDialect", "ConnectionTimeout"}));
}

int ThreadsOfTheProcess() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

int gThreadsAtStart = 0;

// Run by the next test in a process of its own: one session opened and closed, then exit. The
// count is taken by an exit handler registered before the client library was first used, so it
// runs after whatever the driver arranged for the exit and before the library's own teardown.
TEST(UniFirebirdAtExit, DISABLED_OneSessionThenExit) {
    QString why;
    if (!FbServerConfigured(&why))
        GTEST_SKIP() << why.toStdString();
    gThreadsAtStart = ThreadsOfTheProcess();
    std::atexit([] {
        std::printf("client threads at exit: %d\n", ThreadsOfTheProcess() - gThreadsAtStart);
        std::fflush(stdout);
    });
    auto c = MakeFbConnection(TestServerValue("FB", "DB"));
    c->Connect();
    EXPECT_EQ(Fetch(*c, "SELECT 1 AS v FROM RDB$DATABASE").At(0, "v").Int, 1);
    c->Disconnect();
}

// The client library keeps threads of its own; left to its teardown, its timer thread ends while
// the process is already exiting, beside the leak check of a sanitized build (which then fails).
// By the time the exit handlers run it has been ended; only the watcher of shutdown signals, which
// stays blocked until the library is unloaded, is left.
TEST(UniFirebirdAtExit, TheClientsThreadsHaveEndedWhenTheProcessExits) {
    QString why;
    if (!FbServerConfigured(&why))
        UNI_SKIP_FOR_MISSING_SERVER(why);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=UniFirebirdAtExit.DISABLED_OneSessionThenExit"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    const qsizetype at = out.indexOf(QStringLiteral("client threads at exit: "));
    ASSERT_GE(at, 0) << out.toStdString();
    const int left = out.mid(at + 24).section(u'\n', 0, 0).trimmed().toInt();
    EXPECT_LE(left, 1) << out.toStdString();
}

} // namespace
