// Behaviour that belongs to the MySQL driver: its types, options, script dialect and quirks. The
// sessions here run in MySQL's usual SQL mode, where double quotes make strings.
#include "Platform/Uni/UniLoader.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniScript.h"
#include "Platform/Uni/UniSql.h"
#include "UniMySqlSupport.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class UniMySql : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!MyServerConfigured(&why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        Database = MyFreshDatabase();
        C = MakeMyConnection(Database);
        C->Connect();
        Exec(*C, "SET SESSION sql_mode = REPLACE(@@sql_mode, 'ANSI_QUOTES', '')");
    }
    // The rows of sql, read through the text protocol (no parameters) or a prepared statement
    // (a parameter that changes nothing).
    TRowsSink Read(const QString& sql, bool prepared) {
        TUniQuery q(C.get());
        if (prepared) {
            q.SetSQL(QStringLiteral("SELECT * FROM (%1) x WHERE :one = 1").arg(sql));
            q.ParamByName("one").SetAsInteger(1);
        } else {
            q.SetSQL(sql);
        }
        TRowsSink rows;
        q.Open(rows);
        q.FetchAll();
        return rows;
    }
    QString Database;
    std::unique_ptr<TUniConnection> C;
};

TExactDateTime Iso(const char* text, TExactKind kind) {
    TExactDateTime v;
    EXPECT_TRUE(TryIsoToExact(QString::fromLatin1(text), kind, v)) << text;
    return v;
}

struct TTypeCase {
    const char* Name;
    const char* Decl;
    const char* Literal;
    TUniValue Want;
};

TUniValue Decimal(const char* text) {
    return TUniValue::FromDecimal(QString::fromLatin1(text));
}
TUniValue Text(const QString& text) {
    return TUniValue::FromText(text);
}

// Each value comes back as exactly what the column holds, through both protocols: decimals and
// unsigned 64-bit integers as exact text, microseconds kept, BIT as its number, TEXT and BLOB told
// apart by the binary character set, and values that are no moment (zero dates, times beyond a
// day) as the server's text, never NULL.
TEST_F(UniMySql, EachTypeReadsExactlyThroughTextAndPreparedResults) {
    QByteArray bytes("\x00\xff\xfe"
                     "a\x80",
                     5);
    const TTypeCase cases[] = {
        {"Decimal", "decimal(30,10)", "12345678901234567890.0123456789",
         Decimal("12345678901234567890.0123456789")},
        {"NegativeDecimal", "decimal(5,2)", "-0.05", Decimal("-0.05")},
        {"UnsignedBigintBeyondInt64", "bigint unsigned", "18446744073709551615",
         Decimal("18446744073709551615")},
        {"Bigint", "bigint", "-9223372036854775808", TUniValue::FromInt(INT64_MIN)},
        {"Bit12", "bit(12)", "b'101010101010'", TUniValue::FromInt(2730)},
        {"Bit64", "bit(64)", "b'1111111111111111111111111111111111111111111111111111111111111111'",
         Decimal("18446744073709551615")},
        {"Bit1", "bit(1)", "b'1'", TUniValue::FromBool(true)},
        {"BooleanHoldingFive", "boolean", "5", TUniValue::FromInt(5)},
        {"BooleanFalse", "boolean", "0", TUniValue::FromBool(false)},
        {"Float", "float", "0.1", TUniValue::FromFloat(0.1)},
        {"Double", "double", "0.30000000000000004", TUniValue::FromFloat(0.30000000000000004)},
        {"DatetimeMicroseconds", "datetime(6)", "'2026-12-15 10:11:12.000123'",
         TUniValue::FromExact(Iso("2026-12-15 10:11:12.000123", TExactKind::ekDateTime),
                              TExactKind::ekDateTime)},
        {"TimestampMicroseconds", "timestamp(6) NULL", "'2001-02-03 04:05:06.5'",
         TUniValue::FromExact(Iso("2001-02-03 04:05:06.5", TExactKind::ekDateTime), TExactKind::ekDateTime)},
        {"Date", "date", "'1000-01-01'",
         TUniValue::FromExact(Iso("1000-01-01", TExactKind::ekDate), TExactKind::ekDate)},
        {"Time", "time(3)", "'23:59:59.999'",
         TUniValue::FromExact(Iso("23:59:59.999", TExactKind::ekTime), TExactKind::ekTime)},
        {"NegativeTime", "time", "'-12:30:00'", Text("-12:30:00")},
        {"TimeBeyondADay", "time", "'838:59:59'", Text("838:59:59")},
        {"ZeroDate", "date", "'0000-00-00'", Text("0000-00-00")},
        {"ZeroDatetime", "datetime", "'0000-00-00 00:00:00'", Text("0000-00-00 00:00:00")},
        {"DateWithZeroDay", "date", "'2026-05-00'", Text("2026-05-00")},
        {"FourByteText", "text", "'𠮷野家😀'", Text(QStringLiteral("𠮷野家😀"))},
        {"Json", "json", "'{\"a\": [1, \"日本\"]}'", Text(QStringLiteral("{\"a\": [1, \"日本\"]}"))},
        {"Enum", "enum('a','bcd')", "'bcd'", Text("bcd")},
        {"Set", "set('x','y')", "'y,x'", Text("x,y")},
        {"Blob", "blob", "x'00FFFE6180'", TUniValue::FromBytes(bytes)},
        {"Varbinary", "varbinary(8)", "x'00FFFE6180'", TUniValue::FromBytes(bytes)},
        {"BinaryCollationText", "varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", "'Ab'", Text("Ab")},
        {"EmptyText", "varchar(10)", "''", Text("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(*C, "DROP TABLE IF EXISTS ty");
        Exec(*C, QStringLiteral("CREATE TABLE ty (v %1)").arg(QString::fromUtf8(c.Decl)));
        Exec(*C, QStringLiteral("INSERT INTO ty VALUES (%1)").arg(QString::fromUtf8(c.Literal)));
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(prepared ? "prepared" : "text");
            const TRowsSink r = Read("SELECT v FROM ty", prepared);
            ASSERT_EQ(r.Rows.size(), 1u);
            const TUniValue& got = r.Rows[0][0];
            EXPECT_EQ(int(got.Kind), int(c.Want.Kind)) << got.ToText().toStdString();
            EXPECT_EQ(got.Decimal, c.Want.Decimal);
            EXPECT_EQ(got.ToText(), c.Want.ToText());
            if (got.Kind == TUniValue::vkDateTime) {
                EXPECT_EQ(got.DateKind, c.Want.DateKind);
                EXPECT_EQ(got.DateTime.Micros, c.Want.DateTime.Micros);
            }
            if (got.Kind == TUniValue::vkBytes) {
                EXPECT_TRUE(got.Bytes == c.Want.Bytes);
            }
        }
    }
}

// Values bound as parameters reach the column exactly: an exact decimal is no double on its way,
// microseconds and bytes stay whole.
TEST_F(UniMySql, BoundValuesArriveExactly) {
    Exec(*C,
         "CREATE TABLE pv (d decimal(30,10), u bigint unsigned, ts datetime(6), t time(6), bl blob, s text)");
    TUniQuery ins(C.get());
    ins.SetSQL("INSERT INTO pv VALUES (:d, :u, :ts, :t, :bl, :s)");
    ins.ParamByName("d").SetValue(Decimal("12345678901234567890.0123456789"));
    ins.ParamByName("u").SetValue(Decimal("18446744073709551615"));
    ins.ParamByName("ts").SetValue(TUniValue::FromExact(
        Iso("2026-12-15 10:11:12.000001", TExactKind::ekDateTime), TExactKind::ekDateTime));
    ins.ParamByName("t").SetValue(
        TUniValue::FromExact(Iso("23:59:59.999999", TExactKind::ekTime), TExactKind::ekTime));
    ins.ParamByName("bl").SetAsBytes(QByteArray("\x00\x01\xff", 3));
    ins.ParamByName("s").SetAsString(QStringLiteral("𠮷'\"\\"));
    ins.Execute();
    EXPECT_EQ(ins.RowsAffected(), 1);
    const TRowsSink r =
        Fetch(*C, "SELECT CAST(d AS CHAR) AS d, CAST(u AS CHAR) AS u, CAST(ts AS CHAR) AS ts, "
                  "CAST(t AS CHAR) AS t, HEX(bl) AS bl, s FROM pv");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.At(0, "d").ToText(), "12345678901234567890.0123456789");
    EXPECT_EQ(r.At(0, "u").ToText(), "18446744073709551615");
    EXPECT_EQ(r.At(0, "ts").ToText(), "2026-12-15 10:11:12.000001");
    EXPECT_EQ(r.At(0, "t").ToText(), "23:59:59.999999");
    EXPECT_EQ(r.At(0, "bl").ToText(), "0001FF");
    EXPECT_EQ(r.At(0, "s").ToText(), QStringLiteral("𠮷'\"\\"));
}

// A row counts when the statement matched it, whether or not its values changed: an edit that
// posts a row's own values still finds its one row.
TEST_F(UniMySql, RowsAffectedCountsMatchedRowsOnBothProtocols) {
    Exec(*C, "CREATE TABLE ra (id int PRIMARY KEY, v int)");
    Exec(*C, "INSERT INTO ra VALUES (1, 5), (2, 5), (3, 6)");
    struct TCase {
        const char* Name;
        const char* Sql;
        int64_t Rows;
    };
    const TCase cases[] = {
        {"SameValues", "UPDATE ra SET v = v", 3},
        {"OneUnchanged", "UPDATE ra SET v = 5 WHERE id IN (1, 3)", 2},
        {"None", "UPDATE ra SET v = 1 WHERE id > 100", 0},
        {"Replace", "REPLACE INTO ra VALUES (4, 1)", 1},
        {"Delete", "DELETE FROM ra WHERE id = 4", 1},
        {"Ddl", "ALTER TABLE ra ADD COLUMN w int", -1},
        {"Set", "SET @x = 1", -1},
    };
    for (const auto& c : cases) {
        for (bool prepared : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (prepared ? " prepared" : " text"));
            if (QByteArray(c.Name) == "Ddl" || QByteArray(c.Name) == "Replace" ||
                QByteArray(c.Name) == "Delete") {
                if (prepared)
                    continue; // runs once
            }
            TUniQuery q(C.get());
            if (prepared) {
                q.SetSQL(QString::fromLatin1(c.Sql) +
                         (QByteArray(c.Sql).contains("WHERE") ? " AND :t = 1" : ""));
                if (q.Params().Count() == 0)
                    continue;
                q.ParamByName("t").SetAsInteger(1);
            } else {
                q.SetSQL(QString::fromLatin1(c.Sql));
            }
            q.Execute();
            EXPECT_EQ(q.RowsAffected(), c.Rows);
        }
    }
}

// A long prepared statement (parameters bound) is stopped by a break from another thread like a
// plain one, and the session runs the next statement.
TEST_F(UniMySql, BreakStopsAPreparedStatementToo) {
    TUniQuery q(C.get());
    q.SetSQL("SELECT MAX(SHA2(seq, :bits)) FROM seq_1_to_1000000000");
    q.ParamByName("bits").SetAsInteger(256);
    std::mutex lock;
    std::condition_variable started;
    bool running = false;
    TUniSQLMonitor m;
    m.OnSQL = [&](const TUniMonitorEvent& e) {
        if (e.Sender == C.get() && e.Flag == TUniTraceFlag::tfQExecute) {
            std::lock_guard<std::mutex> g(lock);
            running = true;
            started.notify_all();
        }
    };
    m.SetActive(true);
    std::thread breaker([&] {
        std::unique_lock<std::mutex> g(lock);
        started.wait(g, [&] { return running; });
        g.unlock();
        try {
            C->Break();
        } catch (...) {
            // A break that finds nothing to stop may fail; the query's own ending is checked below.
        }
    });
    bool cancelled = false;
    try {
        TRowsSink rows;
        q.Open(rows);
    } catch (const EUniCancelled&) {
        cancelled = true;
    }
    m.SetActive(false);
    breaker.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Fetch(*C, "SELECT 5 AS v").At(0, "v").Int, 5);
}

// Rows arrive while the server is still producing them, on both protocols: with a row limit the
// statement is still running on the server after the first rows were read (a buffered result
// would have ended it), and closing the query frees the session for the next statement.
TEST_F(UniMySql, RowsStreamWhileTheServerStillSendsThem) {
    const int64_t id = Fetch(*C, "SELECT CONNECTION_ID() AS id").At(0, "id").Int;
    auto watcher = MakeMyConnection();
    watcher->Connect();
    auto command = [&] {
        TUniQuery w(watcher.get());
        w.SetSQL("SELECT COMMAND AS c FROM information_schema.PROCESSLIST WHERE ID = :id");
        w.ParamByName("id").SetAsInteger(id);
        TRowsSink r;
        w.Open(r);
        return r.Rows.empty() ? QString() : r.At(0, "c").ToText();
    };
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "text");
        TUniQuery q(C.get());
        if (prepared) {
            q.SetSQL("SELECT seq, REPEAT('x', 40) AS pad FROM seq_1_to_100000000 WHERE seq > :from");
            q.ParamByName("from").SetAsInteger(0);
        } else {
            q.SetSQL("SELECT seq, REPEAT('x', 40) AS pad FROM seq_1_to_100000000");
        }
        q.SetFetchLimit(10);
        TRowsSink rows;
        q.Open(rows);
        EXPECT_EQ(rows.Rows.size(), 10u);
        EXPECT_FALSE(q.Fetched());
        EXPECT_EQ(command(), prepared ? "Execute" : "Query") << "the statement runs on";
        q.Close();
        EXPECT_EQ(Fetch(*C, "SELECT 1 AS v").At(0, "v").Int, 1);
    }
}

// What Break() relies on: a KILL QUERY that reaches the session after its statement ended (the
// kill raced the statement's last packet) is dropped when the next statement starts, so it never
// cancels that one.
TEST_F(UniMySql, AKillQueryThatFindsTheSessionIdleReachesNoLaterStatement) {
    const int64_t id = Fetch(*C, "SELECT CONNECTION_ID() AS id").At(0, "id").Int;
    auto admin = MakeMyConnection();
    admin->Connect();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Exec(*admin, QStringLiteral("KILL QUERY %1").arg(id));
        EXPECT_EQ(Fetch(*C, "SELECT COUNT(*) AS n FROM seq_1_to_3000 WHERE seq % 7 <> 1").At(0, "n").Int,
                  2571);
    }
}

struct TMySqlSplitCase {
    const char* Name;
    const char* Script;
    std::vector<const char*> Statements;
};

TEST(UniMySqlScript, SplitsHonouringDelimiterLinesQuotesAndComments) {
    const TMySqlSplitCase cases[] = {
        {"Strings", "SELECT 'a;b'; SELECT \"c;d\"", {"SELECT 'a;b'", "SELECT \"c;d\""}},
        {"BackslashEscapes",
         "SELECT 'it\\'s;'; SELECT \"x\\\";\"",
         {"SELECT 'it\\'s;'", "SELECT \"x\\\";\""}},
        {"DoubledQuotes", "SELECT 'a'';b'; SELECT 2", {"SELECT 'a'';b'", "SELECT 2"}},
        {"Backquotes", "SELECT `a;b` FROM `t``;`; SELECT 1", {"SELECT `a;b` FROM `t``;`", "SELECT 1"}},
        {"HashComment", "SELECT 1 # ; no end\n; SELECT 2", {"SELECT 1 # ; no end", "SELECT 2"}},
        {"DashComment", "SELECT 1 -- ; no end\n; SELECT 2", {"SELECT 1 -- ; no end", "SELECT 2"}},
        {"DashesWithoutBlankAreMinus", "SELECT 1--1; SELECT 2", {"SELECT 1--1", "SELECT 2"}},
        {"BlockComment", "SELECT /* ; */ 1; SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        {"CommentOnlyPieceDropped", "# only a comment\n; SELECT 1;\n-- end\n", {"SELECT 1"}},
        {"DelimiterLines",
         "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\nDELIMITER ;\nSELECT 3;",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        {"DelimiterOfTwoSlashes",
         "delimiter //\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = ';//'; END //\n"
         "delimiter ;\nSELECT 1",
         {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN SET NEW.a = ';//'; END", "SELECT 1"}},
        {"DelimiterWordInsideAStatementIsText",
         "SELECT 1 AS delimiter; SELECT 2",
         {"SELECT 1 AS delimiter", "SELECT 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto got = SplitUniScript(QString::fromUtf8(c.Script), TUniSqlDialect::sdMySQL);
        QStringList texts, want;
        for (const auto& s : got)
            texts << s.Text;
        for (const char* s : c.Statements)
            want << QString::fromUtf8(s);
        EXPECT_EQ(texts, want);
    }
    const auto lines = SplitUniScript("SELECT 1;\nDELIMITER //\nSELECT\n2//\nDELIMITER ;\nSELECT 3;",
                                      TUniSqlDialect::sdMySQL);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].Line, 3);
    EXPECT_EQ(lines[2].Line, 6);
}

TEST(UniMySqlScript, ParametersAreFoundOutsideQuotesAndCommentsOnly) {
    const TUniParsedSql p = ParseUniSql(
        "SELECT `:no`, ':no', \":no\", 'x\\':no', @v := :a # :no\n, :b -- :no\n FROM t WHERE c = ?",
        TUniSqlDialect::sdMySQL, TUniPlaceholderStyle::psQuestion);
    EXPECT_EQ(p.Names, (QStringList{"a", "b"}));
    EXPECT_EQ(p.Native, "?");
    EXPECT_EQ(UniQuoteQualifiedName("db.t", TUniSqlDialect::sdMySQL), "`db`.`t`");
    EXPECT_EQ(UniQuoteQualifiedName("db.t`x", TUniSqlDialect::sdMySQL), "`db.t``x`")
        << "no text outside quotes";
    EXPECT_EQ(UniQuoteQualifiedName("`a.b`.c", TUniSqlDialect::sdMySQL), "`a.b`.`c`");
}

// Restrictions match names exactly: "_" and "%" are characters of the name and the case counts,
// although information_schema itself compares without regard to case.
TEST_F(UniMySql, MetadataRestrictionsMatchNamesExactly) {
    for (const char* t : {"a_b", "axb", "a%c", "abc", "Abc"})
        Exec(*C, QStringLiteral("CREATE TABLE `") + QString::fromLatin1(t) +
                     "` (id int PRIMARY KEY, `c_1` int, `c%1` int)");
    struct TCase {
        const char* Kind;
        const char* Restriction;
        const char* Value;
        const char* Column;
        QStringList Want;
    };
    const TCase cases[] = {
        {"Tables", "TABLE_NAME", "a_b", "TABLE_NAME", {"a_b"}},
        {"Tables", "TABLE_NAME", "a%c", "TABLE_NAME", {"a%c"}},
        {"Tables", "TABLE_NAME", "Abc", "TABLE_NAME", {"Abc"}},
        {"Tables", "TABLE_NAME", "ABC", "TABLE_NAME", {}},
        {"Columns", "COLUMN_NAME", "c_1", "COLUMN_NAME", {"c_1", "c_1", "c_1", "c_1", "c_1"}},
        {"Columns", "COLUMN_NAME", "c%1", "COLUMN_NAME", {"c%1", "c%1", "c%1", "c%1", "c%1"}},
        {"Constraints", "TABLE_NAME", "a%c", "CONSTRAINT_TYPE", {"PRIMARY KEY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " " + c.Value);
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QString::fromLatin1(c.Kind));
        md.SetRestriction("TABLE_SCHEMA", Database);
        md.SetRestriction(QString::fromLatin1(c.Restriction), QString::fromLatin1(c.Value));
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i)
            got << r.At(i, c.Column).ToText();
        EXPECT_EQ(got, c.Want);
    }
    // The list of kinds and restriction names is a statement of its own, also without ANSI quotes.
    TUniMetaData kinds(C.get());
    kinds.SetMetaDataKind("Restrictions");
    kinds.SetRestriction("METADATA_NAME", "Tables");
    TRowsSink r;
    kinds.Open(r);
    ASSERT_EQ(r.Rows.size(), 4u);
    EXPECT_EQ(r.At(2, "RESTRICTION_NAME").ToText(), "TABLE_NAME");
}

// Every column row carries its table's comment as the server keeps it: the text of a commented
// table, blanks as blanks, an empty text (not NULL) for a table without one, and a table's rows
// only for that table, whose name differs in case alone. A view has no comment: the "VIEW" the
// server puts in its place, and the error it puts there for a view whose table is gone, are not
// comments; nor in the table list.
TEST_F(UniMySql, ColumnRowsCarryTheirTablesComment) {
    Exec(*C, "CREATE TABLE noted (id int, v int) COMMENT = '注文の表'");
    Exec(*C, "CREATE TABLE Noted (id int) COMMENT = 'upper'");
    Exec(*C, "CREATE TABLE blank (id int) COMMENT = '  '");
    Exec(*C, "CREATE TABLE plain (id int)");
    Exec(*C, "CREATE TABLE doomed (id int) COMMENT = 'gone soon'");
    Exec(*C, "CREATE VIEW seen AS SELECT id FROM noted");
    Exec(*C, "CREATE VIEW orphan AS SELECT id FROM doomed");
    Exec(*C, "DROP TABLE doomed");
    const auto text = [](const TUniValue& v) {
        return v.IsNull() ? QStringLiteral("<null>") : u'[' + v.ToText() + u']';
    };
    {
        TUniMetaData md(C.get());
        md.SetMetaDataKind(QStringLiteral("Columns"));
        md.SetRestriction("TABLE_SCHEMA", Database);
        TRowsSink r;
        md.Open(r);
        QStringList got;
        for (size_t i = 0; i < r.Rows.size(); ++i)
            got << r.At(i, "TABLE_NAME").ToText() + u'.' + r.At(i, "COLUMN_NAME").ToText() + u'=' +
                       text(r.At(i, "TABLE_DESCRIPTION"));
        got.sort();
        EXPECT_EQ(got, (QStringList{"Noted.id=[upper]", "blank.id=[  ]", "noted.id=[注文の表]",
                                    "noted.v=[注文の表]", "plain.id=[]", "seen.id=[]"}));
    }
    TUniMetaData md(C.get());
    md.SetMetaDataKind(QStringLiteral("Tables"));
    md.SetRestriction("TABLE_SCHEMA", Database);
    TRowsSink r;
    md.Open(r);
    QStringList got;
    for (size_t i = 0; i < r.Rows.size(); ++i)
        got << r.At(i, "TABLE_NAME").ToText() + u'=' + text(r.At(i, "DESCRIPTION"));
    got.sort();
    EXPECT_EQ(got, (QStringList{"Noted=[upper]", "blank=[  ]", "noted=[注文の表]", "orphan=[]", "plain=[]",
                                "seen=[]"}));
}

// The loader's own statements quote names the MySQL way, so it works on a session where double
// quotes make strings.
TEST_F(UniMySql, LoaderQuotesNamesWithBackquotes) {
    Exec(*C, "CREATE TABLE `o\"neil``s` (id int, `it's` text, `b` blob)");
    TUniLoader l(C.get());
    l.SetTableName("o\"neil`s");
    l.OnGetColumnData = [](TUniLoader&, int col, int64_t row, TUniValue& v, bool& eof) {
        if (row > 2500) {
            eof = true;
            return;
        }
        if (col == 0)
            v = TUniValue::FromInt(row);
        else if (col == 1)
            v = TUniValue::FromText(QStringLiteral("\\N\t'\"𠮷 %1").arg(row));
        else
            v = TUniValue::FromBytes(QByteArray("\x00\xff", 2));
    };
    l.Load();
    EXPECT_EQ(l.LoadedRows(), 2500);
    const TRowsSink r =
        Fetch(*C, "SELECT COUNT(*) AS n, MAX(`it's`) AS t, MIN(HEX(b)) AS b FROM `o\"neil``s`");
    EXPECT_EQ(r.At(0, "n").Int, 2500);
    EXPECT_EQ(r.At(0, "t").ToText(), QStringLiteral("\\N\t'\"𠮷 999"));
    EXPECT_EQ(r.At(0, "b").ToText(), "00FF");
    EXPECT_FALSE(C->InTransaction()) << "the loader's own transaction is committed";
}

// A server may answer any statement with a request for a local file; the client never reads one.
TEST_F(UniMySql, NoStatementMakesTheClientSendALocalFile) {
    Exec(*C, "CREATE TABLE lf (line text)");
    TUniQuery q(C.get());
    q.SetSQL("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE lf");
    EXPECT_THROW(q.Execute(), EUniError);
    EXPECT_EQ(Fetch(*C, "SELECT COUNT(*) AS n FROM lf").At(0, "n").Int, 0);
}

// Each level behaves as the server's level of that name, seen from a second session: what the
// transaction's reads see of rows the other session commits or holds uncommitted, and whether its
// reads lock the other's inserts out.
TEST_F(UniMySql, IsolationLevelsReachTheServer) {
    auto other = MakeMyConnection(Database);
    other->Connect();
    Exec(*other, "SET SESSION innodb_lock_wait_timeout = 0"); // a lock conflict fails at once
    const struct {
        const char* Name;
        TCRIsolationLevel Level;
        int64_t First;       // after the other session committed a row
        bool InsertBlocked;  // the other's insert after that read
        int64_t Second;      // after it tried to commit one more
        int64_t Uncommitted; // while it holds one more uncommitted
    } cases[] = {
        {"ReadUncommitted", TCRIsolationLevel::ilReadUnCommitted, 1, false, 2, 3},
        {"ReadCommitted", TCRIsolationLevel::ilReadCommitted, 1, false, 2, 2},
        {"RepeatableRead", TCRIsolationLevel::ilRepeatableRead, 1, false, 1, 1},
        {"Serializable", TCRIsolationLevel::ilIsolated, 1, true, 1, 1},
        {"SnapshotTakenAtTheStart", TCRIsolationLevel::ilSnapshot, 0, false, 0, 0},
    };
    auto count = [&] { return Fetch(*C, "SELECT COUNT(*) AS n FROM il").At(0, "n").Int; };
    auto insert = [&] {
        try {
            Exec(*other, "INSERT INTO il VALUES (1)");
            return true;
        } catch (const EUniError& e) {
            EXPECT_EQ(e.ErrorCode(), 1205) << e.Message().toStdString();
            return false;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec(*C, "DROP TABLE IF EXISTS il");
        Exec(*C, "CREATE TABLE il (id int) ENGINE=InnoDB");
        C->StartTransaction(c.Level);
        EXPECT_TRUE(insert());
        EXPECT_EQ(count(), c.First);
        EXPECT_EQ(insert(), !c.InsertBlocked);
        EXPECT_EQ(count(), c.Second);
        other->StartTransaction();
        insert();
        EXPECT_EQ(count(), c.Uncommitted);
        other->Rollback();
        C->Rollback();
        EXPECT_FALSE(C->InTransaction());
    }
}

// The server's warnings reach the connection's info messages.
TEST_F(UniMySql, WarningsBecomeInfoMessages) {
    std::vector<QString> messages;
    C->OnInfoMessage = [&](TUniConnection&, const QString& m) { messages.push_back(m); };
    const TRowsSink r = Fetch(*C, "SELECT CAST('12abc' AS SIGNED) AS v");
    EXPECT_EQ(r.At(0, "v").Int, 12);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("1292")) << messages[0].toStdString();
}

// Every option the provider lists takes effect; a value the driver cannot honour is refused
// with a clear message instead of being passed over.
TEST_F(UniMySql, ConnectionOptionsTakeEffect) {
    struct TCase {
        const char* Name;
        QStringList Options;
        bool Socket;
        const char* Query; // answers the expected text in column v
        const char* Want;  // empty: connecting fails
        const char* Message;
    };
    const TCase cases[] = {
        {"Utf8mb4Always", {"Charset=utf8"}, false, "SELECT @@character_set_client AS v", "utf8mb4", ""},
        {"OtherCharsetRefused", {"Charset=sjis"}, false, "", "", "utf8mb4"},
        {"Compress", {"Compress=True"}, false, "SHOW SESSION STATUS LIKE 'Compression'", "ON", ""},
        {"NoCompress", {"Compress=False"}, false, "SHOW SESSION STATUS LIKE 'Compression'", "OFF", ""},
        {"Tcp",
         {"Protocol=mpTCP"},
         false,
         "SELECT IF(HOST LIKE '127.0.0.1%', 'tcp', HOST) AS v FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()",
         "tcp",
         ""},
        {"Socket",
         {"Protocol=mpSocket"},
         true,
         "SELECT HOST AS v FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()",
         "localhost",
         ""},
        {"SslRequiredButNotOffered", {"Protocol=mpSSL"}, false, "", "", "SSL"},
        {"PipeRefused", {"Protocol=mpPipe"}, false, "", "", "mpPipe"},
        {"Timeout", {"ConnectionTimeout=3"}, false, "SELECT 'ok' AS v", "ok", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto conn = MakeMyConnection(Database);
        if (c.Socket)
            conn->SetServer(TestServerValue("MY", "SOCKET"));
        conn->SetSpecificOptions(c.Options);
        if (!*c.Want) {
            try {
                conn->Connect();
                ADD_FAILURE() << "connected";
            } catch (const EUniError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Message), Qt::CaseInsensitive))
                    << e.Message().toStdString();
            }
            continue;
        }
        conn->Connect();
        const TRowsSink r = Fetch(*conn, QString::fromLatin1(c.Query));
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(r.Rows[0].back().ToText(), c.Want);
    }
}

// A session killed by the server: the statement raises a lost connection, the object is
// disconnected and connects again.
TEST_F(UniMySql, AKilledSessionIsLostAndReconnects) {
    const int64_t id = Fetch(*C, "SELECT CONNECTION_ID() AS id").At(0, "id").Int;
    auto admin = MakeMyConnection();
    admin->Connect();
    Exec(*admin, QStringLiteral("KILL %1").arg(id));
    EXPECT_THROW(Fetch(*C, "SELECT 1 AS v"), EUniConnectionLost);
    EXPECT_FALSE(C->Connected());
    C->Connect();
    EXPECT_EQ(Fetch(*C, "SELECT 2 AS v").At(0, "v").Int, 2);
}

} // namespace
