/*
 * Exercises the SQL text layer, which works on strings alone and needs no server. One group
 * follows named parameters from the parser, which swaps them for placeholders and lists their
 * names, into the parameter list that is rebuilt from those names. Another cuts scripts into
 * statements under the rules of each dialect, and also measures how the time grows with the
 * length. The rest covers quoting of names and literals, savepoint statements, and the words that
 * show where a result column may come from. What these share is that quotes and comments must hide
 * their content, in the way the dialect defines them.
 */
#include "Platform/Uni/UniSql.h"
#include "Platform/Uni/UniParams.h"

#include "tests/support/Growth.h"
#include "tests/support/Stress.h"

#include <gtest/gtest.h>

namespace {

// Sql is the user's text and Expected the same text after rewriting; everything that is not a
// named parameter must survive unchanged, blanks and comments included.
struct TParamCase {
    const char* Name;
    TUniSqlDialect Dialect;
    const char* Sql;
    const char* Expected; // with $n placeholders
    // Distinct names in order of first use, in the spelling of that first use. Placeholder $n
    // stands for element n-1.
    QStringList Names;
    const char* Native = ""; // the first placeholder of the database's own syntax
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const TParamCase& c, std::ostream* os) {
    *os << c.Name;
}

// The instantiated suite is called Cases/ParamParse, so the plain TEST(ParamParse, ...) cases
// further down form a separate suite and may do without this fixture.
class ParamParse : public ::testing::TestWithParam<TParamCase> {};

TEST_P(ParamParse, FindsParametersOutsideLiteralsCommentsAndCasts) {
    const auto& c = GetParam();
    // The case text is UTF-8 because some parameter names are not ASCII. The results are compared
    // as std::string, so a failure prints readable text.
    const TUniParsedSql r = ParseUniSql(QString::fromUtf8(c.Sql), c.Dialect, TUniPlaceholderStyle::psDollar);
    EXPECT_EQ(r.Sql.toStdString(), std::string(c.Expected));
    EXPECT_EQ(r.Names, c.Names);
    EXPECT_EQ(r.Native.toStdString(), std::string(c.Native));
}

// Two cases deserve care. In PgDollarMixedWithName, ":a, $1" becomes "$1, $1": the rewritten and
// the user's own placeholder can no longer be told apart in the SQL, and only Native shows that
// one was there. In NamesDifferingOnlyInCaseAreOne, "größe" matches "Größe" but "GRÖSSE" does not,
// as ß is not expanded to SS; the numbers therefore run 1, 2, 1, 3, 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamParse,
    ::testing::Values(
        TParamCase{"Simple",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT * FROM t WHERE a = :a AND b=:b",
                   "SELECT * FROM t WHERE a = $1 AND b=$2",
                   {"a", "b"}},
        TParamCase{"RepeatedNameIsOneParameter",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT :x, :y, :X",
                   "SELECT $1, $2, $1",
                   {"x", "y"}},
        TParamCase{"CastIsNoParameter",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT :v::int, '1'::text",
                   "SELECT $1::int, '1'::text",
                   {"v"}},
        TParamCase{"InsideStringLiteral",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT ':no', 'it''s :no', :yes",
                   "SELECT ':no', 'it''s :no', $1",
                   {"yes"}},
        TParamCase{"InsideEString",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT E'\\' :no', :yes",
                   "SELECT E'\\' :no', $1",
                   {"yes"}},
        TParamCase{"InsideQuotedIdentifier",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT \"a:no\" FROM t WHERE c = :p",
                   "SELECT \"a:no\" FROM t WHERE c = $1",
                   {"p"}},
        TParamCase{"InsideLineComment",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT 1 -- :no\n, :p",
                   "SELECT 1 -- :no\n, $1",
                   {"p"}},
        TParamCase{"InsideNestedBlockComment",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT /* a /* :no */ :no2 */ :p",
                   "SELECT /* a /* :no */ :no2 */ $1",
                   {"p"}},
        TParamCase{"InsideDollarQuote",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT $f$ x := :no; $f$, $$:no$$, :p",
                   "SELECT $f$ x := :no; $f$, $$:no$$, $1",
                   {"p"}},
        TParamCase{"ArraySliceIsNoParameter",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT a[1:2], a[lo:hi] FROM t",
                   "SELECT a[1:2], a[lo:hi] FROM t",
                   {}},
        TParamCase{"JapaneseName",
                   TUniSqlDialect::sdSQLite,
                   "SELECT * FROM t WHERE 名前 = :名前",
                   "SELECT * FROM t WHERE 名前 = $1",
                   {"名前"}},
        TParamCase{"SqliteBracketIdentifier",
                   TUniSqlDialect::sdSQLite,
                   "SELECT [x:y], `a:b` FROM t WHERE z=:z",
                   "SELECT [x:y], `a:b` FROM t WHERE z=$1",
                   {"z"}},
        TParamCase{
            "LoneColonStays", TUniSqlDialect::sdPostgreSQL, "SELECT ': ', 1 : 2", "SELECT ': ', 1 : 2", {}},
        // The database's own placeholders are the user's SQL: left as written and reported.
        TParamCase{"PgDollarNumberIsNative",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT $1, $12",
                   "SELECT $1, $12",
                   {},
                   "$1"},
        TParamCase{"PgDollarMixedWithName",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT :a, $1",
                   "SELECT $1, $1",
                   {"a"},
                   "$1"},
        TParamCase{"PgDollarInsideNamesAndLiteralsIsNotNative",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT a$1, \"$1\", '$1', $$ $1 $$, $t$$1$t$ FROM t",
                   "SELECT a$1, \"$1\", '$1', $$ $1 $$, $t$$1$t$ FROM t",
                   {}},
        TParamCase{"PgQuestionIsAnOperator",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT j ? 'k', j ?| :keys FROM t",
                   "SELECT j ? 'k', j ?| $1 FROM t",
                   {"keys"}},
        TParamCase{
            "SqliteQuestionIsNative", TUniSqlDialect::sdSQLite, "SELECT ?, :a", "SELECT ?, $1", {"a"}, "?"},
        TParamCase{"SqliteNumberedQuestionIsNative",
                   TUniSqlDialect::sdSQLite,
                   "SELECT :a, ?2",
                   "SELECT $1, ?2",
                   {"a"},
                   "?2"},
        TParamCase{"SqliteAtAndDollarNamesAreNative",
                   TUniSqlDialect::sdSQLite,
                   "SELECT @x, $y",
                   "SELECT @x, $y",
                   {},
                   "@x"},
        TParamCase{"SqliteDollarInsideANameIsNotNative",
                   TUniSqlDialect::sdSQLite,
                   "SELECT a$b, [?], '?', \"@x\" FROM t WHERE c = :c",
                   "SELECT a$b, [?], '?', \"@x\" FROM t WHERE c = $1",
                   {"c"}},
        TParamCase{"GenericQuestionIsNative",
                   TUniSqlDialect::sdGeneric,
                   "SELECT ? FROM t WHERE '?' = :v",
                   "SELECT ? FROM t WHERE '?' = $1",
                   {"v"},
                   "?"},
        TParamCase{"NamesDifferingOnlyInCaseAreOne",
                   TUniSqlDialect::sdSQLite,
                   "SELECT :Größe, :GRÖSSE, :größe, :Ab, :aB",
                   "SELECT $1, $2, $1, $3, $3",
                   {"Größe", "GRÖSSE", "Ab"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ParamParse, QuestionStyleMapsEachPlaceholderToItsName) {
    const TUniParsedSql r =
        ParseUniSql("SELECT :a, :b, :a", TUniSqlDialect::sdGeneric, TUniPlaceholderStyle::psQuestion);
    EXPECT_EQ(r.Sql, "SELECT ?, ?, ?");
    // A bare ? carries no number, so Order holds for each placeholder the index of its name. The
    // third ? belongs to a again and gives 0.
    EXPECT_EQ(r.Order, (std::vector<int>{0, 1, 0}));
    const TUniParsedSql n =
        ParseUniSql("SELECT :a, :b, :a", TUniSqlDialect::sdSQLite, TUniPlaceholderStyle::psQuestionNumbered);
    // Numbered placeholders can repeat, so the second :a reuses ?1 instead of taking a third
    // number.
    EXPECT_EQ(n.Sql, "SELECT ?1, ?2, ?1");
}

// Seventy thousand parameters, each used twice: parsing, rebuilding the list and finding each
// parameter by name once per use must each be one pass (this took minutes when every name was
// compared with every other).
TEST(ParamParse, SeventyThousandParametersAreParsedListedAndFoundInOnePass) {
    constexpr int count = 70000;
    QString sql = QStringLiteral("INSERT INTO t VALUES (");
    // Builds ":p0, :p1, ..." with the separator in front of each item but the first.
    for (int i = 0; i < count; ++i)
        sql += QStringLiteral("%1:p%2").arg(i ? QStringLiteral(", ") : QString()).arg(i);
    // The line break ends the SQL comment; without it the whole second list would be comment text
    // and no parameter in it would be found.
    sql += QStringLiteral(") -- again in reverse:\n RETURNING ");
    // The second use comes in reverse order and with a capital P, so each name has to be matched
    // without regard to case and far from where it was first seen.
    for (int i = count - 1; i >= 0; --i)
        sql += QStringLiteral(":P%1%2").arg(i).arg(i ? QStringLiteral(", ") : QString());
    const TUniParsedSql r = ParseUniSql(sql, TUniSqlDialect::sdPostgreSQL, TUniPlaceholderStyle::psDollar);
    // 140000 uses give 70000 names, since each P name is the p name already listed.
    ASSERT_EQ(r.Names.size(), count);
    EXPECT_EQ(r.Names.back(), QStringLiteral("p%1").arg(count - 1));
    // The reversed list starts with the last parameter, p69999, which is number 70000, and runs
    // down to $1.
    EXPECT_TRUE(r.Sql.contains(QStringLiteral("RETURNING $%1, $%2, ").arg(count).arg(count - 1)));
    EXPECT_TRUE(r.Sql.endsWith(QStringLiteral("$3, $2, $1"))) << r.Sql.right(40).toStdString();

    TUniParams params;
    // Rebuild takes the parser's names in their order, so parameter i is the one called p followed
    // by i.
    params.Rebuild(r.Names);
    ASSERT_EQ(params.Count(), count);
    for (int i = 0; i < count; ++i)
        params.ParamByName(QStringLiteral("P%1").arg(i)).SetAsInteger(i);
    // Parsing again keeps every value, and each name still finds its own parameter.
    params.Rebuild(ParseUniSql(sql, TUniSqlDialect::sdPostgreSQL, TUniPlaceholderStyle::psDollar).Names);
    ASSERT_EQ(params.Count(), count);
    // A step of 997 samples 71 parameters across the whole list, from 0 to 69790, which is enough
    // to show a shifted name or value.
    for (int i = 0; i < count; i += 997) {
        SCOPED_TRACE(i);
        EXPECT_EQ(params[i].Name(), QStringLiteral("p%1").arg(i));
        EXPECT_EQ(params.FindParam(QStringLiteral("p%1").arg(i))->Value().Int, i);
    }
    TUniParams copy;
    copy.Assign(params);
    // A lookup by name in the copy shows that Assign leaves the target searchable, not merely
    // filled.
    EXPECT_EQ(copy.ParamByName(QStringLiteral("p%1").arg(count - 1)).Value().Int, count - 1);
    // Names end at p69999, so p70000 is the first one missing; FindParam answers with null for it.
    EXPECT_EQ(copy.FindParam(QStringLiteral("p%1").arg(count)), nullptr);
}

TEST(ParamParse, RebuildKeepsValuesOfNamesThatStayAndDropsTheOthers) {
    TUniParams params;
    params.Rebuild({"a", "b", "c"});
    params.ParamByName("A").SetAsInteger(1);
    params.ParamByName("c").SetAsString("x");
    // The new list keeps a and c in other places, brings in d and leaves out b. Values have to
    // follow the name and not the position.
    params.Rebuild({"C", "d", "a"});
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params[0].Name(), "c") << "a kept parameter keeps its own spelling";
    // The value set on c at index 2 is now found at index 0.
    EXPECT_EQ(params[0].AsString(), "x");
    // A name that was not in the old list starts out null, even though index 1 held b before.
    EXPECT_TRUE(params[1].IsNull());
    EXPECT_EQ(params[2].Value().Int, 1);
    EXPECT_EQ(params.FindParam("b"), nullptr);
    // ParamByName throws where FindParam returns null, so callers that can do without the
    // parameter need the latter.
    EXPECT_THROW(params.ParamByName("b"), EUniError);
    params.Clear();
    // Clear has to forget the names along with the parameters, or the search would still lead to a
    // removed one.
    EXPECT_EQ(params.FindParam("a"), nullptr);
}

// Statements holds the texts expected in order, without terminators and without blanks at either
// end. Comments next to a statement stay part of its text.
struct TSplitCase {
    const char* Name;
    TUniSqlDialect Dialect;
    const char* Script;
    std::vector<const char*> Statements;
};
// Cases print as their names, so test names stay the same from run to run.
void PrintTo(const TSplitCase& c, std::ostream* os) {
    *os << c.Name;
}

class ScriptSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(ScriptSplit, CutsAtStatementEnds) {
    const auto& c = GetParam();
    const auto got = SplitUniScript(QString::fromUtf8(c.Script), c.Dialect);
    std::vector<std::string> texts;
    for (const auto& s : got)
        texts.push_back(s.Text.toStdString());
    // The expected C strings are turned into std::string so that the vectors compare text and not
    // pointers.
    std::vector<std::string> want(c.Statements.begin(), c.Statements.end());
    EXPECT_EQ(texts, want);
}

// In SqliteTriggerEndsOnlyAtItsOwnEnd, the END of the CASE expression is followed by ';' but ends
// no body, because it does not itself follow a ';'. The body closes at an END that starts a new
// inner statement and has only blanks or comments before its ';'. In GenericGoAndSlashLines there
// is no ';' at all: a line holding just GO or / does the cutting and is itself dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSplit,
    ::testing::Values(
        TSplitCase{"PlainStatements",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT 1;\nSELECT 2;\n\n",
                   {"SELECT 1", "SELECT 2"}},
        TSplitCase{
            "LastWithoutSemicolon", TUniSqlDialect::sdSQLite, "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        TSplitCase{"SemicolonInLiteral",
                   TUniSqlDialect::sdPostgreSQL,
                   "INSERT INTO t VALUES ('a;b');SELECT ';'",
                   {"INSERT INTO t VALUES ('a;b')", "SELECT ';'"}},
        TSplitCase{"SemicolonInEString",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT E'x\\';y';SELECT 2",
                   {"SELECT E'x\\';y'", "SELECT 2"}},
        TSplitCase{"SemicolonInComments",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT 1 -- a;b\n;/* c; /* d; */ e; */SELECT 2",
                   {"SELECT 1 -- a;b", "/* c; /* d; */ e; */SELECT 2"}},
        TSplitCase{
            "DollarQuotedBody",
            TUniSqlDialect::sdPostgreSQL,
            "CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE plpgsql;\nSELECT f();",
            {"CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE plpgsql",
             "SELECT f()"}},
        TSplitCase{"EmptyDollarTag",
                   TUniSqlDialect::sdPostgreSQL,
                   "DO $$ BEGIN PERFORM 1; END $$; SELECT 1",
                   {"DO $$ BEGIN PERFORM 1; END $$", "SELECT 1"}},
        TSplitCase{"CommentOnlyPiecesDropped",
                   TUniSqlDialect::sdPostgreSQL,
                   "SELECT 1;\n-- trailing note\n;  ;",
                   {"SELECT 1"}},
        TSplitCase{
            "SqliteTriggerBodyStaysWhole",
            TUniSqlDialect::sdSQLite,
            "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END;\nSELECT 1;",
            {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END", "SELECT 1"}},
        TSplitCase{"SqliteTriggerEndsOnlyAtItsOwnEnd",
                   TUniSqlDialect::sdSQLite,
                   "EXPLAIN CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; "
                   "SELECT 'END;', [END;]; -- END;\n /* END; */ SELECT \"end\"; END /* x */ ; SELECT 1; "
                   "CREATE TRIGGER u AFTER DELETE ON t BEGIN DELETE FROM v;\nend\n;SELECT 2",
                   {"EXPLAIN CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; "
                    "SELECT 'END;', [END;]; -- END;\n /* END; */ SELECT \"end\"; END /* x */",
                    "SELECT 1", "CREATE TRIGGER u AFTER DELETE ON t BEGIN DELETE FROM v;\nend", "SELECT 2"}},
        TSplitCase{"SqliteBracketAndBacktick",
                   TUniSqlDialect::sdSQLite,
                   "SELECT [a;b], `c;d`; SELECT 2",
                   {"SELECT [a;b], `c;d`", "SELECT 2"}},
        TSplitCase{"GenericGoAndSlashLines",
                   TUniSqlDialect::sdGeneric,
                   "SELECT 1\nGO\nSELECT 2\n/\nSELECT 3",
                   {"SELECT 1", "SELECT 2", "SELECT 3"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ScriptSplit, ReportsLineOfEachStatement) {
    // The second statement is preceded by a blank line and two spaces, and the last one spans two
    // lines.
    const auto got = SplitUniScript("SELECT 1;\n\n  SELECT 2;\nSELECT\n3;", TUniSqlDialect::sdPostgreSQL);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Line, 1);
    EXPECT_EQ(got[1].Line, 3);
    EXPECT_EQ(got[2].Line, 4);
}

// A hook can make the splitter go on past a statement's data: what lies between is no SQL (its
// ';' and quotes decide nothing), and offsets and lines of later statements stay those of the
// whole script.
TEST(ScriptSplit, AHookSkipsAStatementsDataAndLinesStayTrue) {
    const QString script = QStringLiteral("COPY t FROM stdin;\n1\t'a;\n2\tb\n\\.\nSELECT 1;\n\nSELECT 2;");
    std::vector<QString> hooked;
    // The hook gets each statement once it is cut and returns the offset in the script at which to
    // go on, or -1 to carry on right after the statement.
    const auto got =
        SplitUniScript(script, TUniSqlDialect::sdPostgreSQL, [&](const TUniScriptStatement& st) -> qsizetype {
            hooked.push_back(st.Text);
            return st.Text.startsWith(QStringLiteral("COPY")) ? script.indexOf(QStringLiteral("SELECT 1"))
                                                              : -1;
        });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Text, "COPY t FROM stdin");
    EXPECT_EQ(got[1].Text, "SELECT 1");
    EXPECT_EQ(got[1].Offset, script.indexOf(QStringLiteral("SELECT 1")));
    EXPECT_EQ(got[1].Line, 5);
    EXPECT_EQ(got[2].Text, "SELECT 2");
    EXPECT_EQ(got[2].Line, 7);
    // The hook ran once for each statement, in script order, and never on the skipped data.
    EXPECT_EQ(hooked, (std::vector<QString>{"COPY t FROM stdin", "SELECT 1", "SELECT 2"}));
}

// Scripts of a hostile shape: one statement of a hundred thousand inner statements, a hundred
// thousand blanks before the first word, long scripts between DELIMITER or SET TERM lines. Each
// is split in time in proportion to its length, as an ordinary dump is.
struct TSplitShape {
    // Each shape is a recipe instead of a text, so that the same script can be made at several
    // sizes. Make and Statements are plain function pointers, which means the lambdas in the table
    // cannot capture anything.
    const char* Name;
    TUniSqlDialect Dialect;
    QString (*Make)(int n);
    // Number of statements the splitter must find in Make(n); it keeps a fast but wrong split from
    // passing the timing test.
    size_t (*Statements)(int n);
};
// Without this GoogleTest would print the raw bytes of the struct, which include function
// addresses that can change between runs.
void PrintTo(const TSplitShape& c, std::ostream* os) {
    *os << c.Name;
}

// Reserving the full length first avoids repeated reallocation, so that building the script adds
// no more than linear time to what is measured.
QString Repeat(const QString& piece, int n) {
    QString s;
    s.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

const TSplitShape kSplitShapes[] = {
    {"SqliteTriggerBody", TUniSqlDialect::sdSQLite,
     [](int n) {
         // The n inserts all belong to the trigger, so the result is the trigger and the final
         // SELECT: two statements for any n.
         return QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN\n") +
                Repeat(QStringLiteral("  INSERT INTO b VALUES (1);\n"), n) +
                QStringLiteral("END;\nSELECT 1;");
     },
     [](int) { return size_t(2); }},
    {"SqliteInserts", TUniSqlDialect::sdSQLite,
     [](int n) { return Repeat(QStringLiteral("INSERT INTO b VALUES (1, 'x;y');\n"), n); },
     [](int n) { return size_t(n); }},
    {"LeadingBlanksGeneric", TUniSqlDialect::sdGeneric,
     [](int n) { return QString(n * 10, u' ') + QStringLiteral("SELECT 1;"); },
     [](int) { return size_t(1); }},
    {"LeadingBlanksSqlServer", TUniSqlDialect::sdSqlServer,
     [](int n) { return QString(n * 10, u' ') + QStringLiteral("SELECT 1\nGO\n"); },
     [](int) { return size_t(1); }},
    {"LeadingBlanksSqlite", TUniSqlDialect::sdSQLite,
     [](int n) { return QString(n * 10, u' ') + QStringLiteral("SELECT 1;"); },
     [](int) { return size_t(1); }},
    {"LeadingBlanksMySql", TUniSqlDialect::sdMySQL,
     [](int n) { return QString(n * 10, u' ') + QStringLiteral("SELECT 1;"); },
     [](int) { return size_t(1); }},
    {"LeadingBlanksFirebird", TUniSqlDialect::sdFirebird,
     [](int n) { return QString(n * 10, u' ') + QStringLiteral("SELECT 1 FROM RDB$DATABASE;"); },
     [](int) { return size_t(1); }},
    {"MySqlDelimiter", TUniSqlDialect::sdMySQL,
     [](int n) {
         // While // is the delimiter, the ';' inside "SELECT 1; SELECT 2//" cuts nothing, so each
         // repeated line is one statement. DELIMITER lines are not statements themselves, which
         // leaves n plus the closing SELECT 3.
         return QStringLiteral("DELIMITER //\n") + Repeat(QStringLiteral("SELECT 1; SELECT 2//\n"), n) +
                QStringLiteral("DELIMITER ;\nSELECT 3;");
     },
     [](int n) { return size_t(n + 1); }},
    {"MySqlProcedureBody", TUniSqlDialect::sdMySQL,
     [](int n) {
         // The ';' after each inner SELECT is ordinary text under the $$ delimiter. Only END$$
         // closes the procedure, and nothing but a DELIMITER line follows.
         return QStringLiteral("DELIMITER $$\nCREATE PROCEDURE p() BEGIN\n") +
                Repeat(QStringLiteral("  SELECT 1;\n"), n) + QStringLiteral("END$$\nDELIMITER ;\n");
     },
     [](int) { return size_t(1); }},
    {"FirebirdSetTerm", TUniSqlDialect::sdFirebird,
     [](int n) {
         // SET TERM names the new terminator first and is itself ended by the old one, hence "^ ;"
         // at the start and "; ^" at the end.
         return QStringLiteral("SET TERM ^ ;\n") +
                Repeat(QStringLiteral("SELECT 1 FROM RDB$DATABASE^\n"), n) +
                QStringLiteral("SET TERM ; ^\nSELECT 2 FROM RDB$DATABASE;");
     },
     [](int n) { return size_t(n + 1); }},
    {"MySqlManyDelimiterLines", TUniSqlDialect::sdMySQL,
     [](int n) { return Repeat(QStringLiteral("DELIMITER //\nSELECT 1//\nDELIMITER ;\nSELECT 2;\n"), n); },
     [](int n) { return size_t(2 * n); }},
    {"MySqlLongDelimiter", TUniSqlDialect::sdMySQL,
     [](int n) {
         // The delimiter is n characters long, and the text holds two runs one character shorter,
         // one of them in a literal. With n = 3 the script reads SELECT '$$' $$x$$$, and only the
         // last run ends the statement. Comparing the whole delimiter anew at each position of
         // such a run would take quadratic time.
         const QString d(n, u'$');
         return QStringLiteral("DELIMITER ") + d + QStringLiteral("\nSELECT '") + QString(n - 1, u'$') +
                QStringLiteral("' ") + QString(n - 1, u'$') + QStringLiteral("x") + d + QStringLiteral("\n");
     },
     [](int) { return size_t(1); }},
    {"FirebirdManySetTerm", TUniSqlDialect::sdFirebird,
     [](int n) {
         // Each round changes the terminator and changes it back, giving two statements. The cost
         // of a change must not depend on how much script lies before or after it.
         return Repeat(
             QStringLiteral(
                 "SET TERM ^ ;\nSELECT 1 FROM RDB$DATABASE^\nSET TERM ; ^\nSELECT 2 FROM RDB$DATABASE;\n"),
             n);
     },
     [](int n) { return size_t(2 * n); }},
    {"FirebirdLongTerm", TUniSqlDialect::sdFirebird,
     [](int n) {
         // The same near miss for SET TERM: with n = 3 the terminator is ###, and the ## after
         // SELECT is too short to end anything.
         const QString t(n, u'#');
         return QStringLiteral("SET TERM ") + t + QStringLiteral(" ;\nSELECT ") + QString(n - 1, u'#') +
                QStringLiteral("x FROM RDB$DATABASE") + t + QStringLiteral("\n");
     },
     [](int) { return size_t(1); }},
    {"FirebirdProcedureBody", TUniSqlDialect::sdFirebird,
     [](int n) {
         // The inserts end in ';', which is no terminator while ^ is in force, so the whole
         // procedure counts as one statement.
         return QStringLiteral("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN\n") +
                Repeat(QStringLiteral("  INSERT INTO T VALUES (1);\n"), n) +
                QStringLiteral("END^\nSET TERM ; ^\n");
     },
     [](int) { return size_t(1); }},
};

class ScriptSplitShapes : public testing::TestWithParam<TSplitShape> {};

TEST_P(ScriptSplitShapes, SplitInTimeInProportionToTheScript) {
    const TSplitShape& c = GetParam();
    // A stress run uses ten times the size; the limit on growth is a ratio and stays the same.
    const int scale = StressRun() ? 10 : 1;
    // The full size once, with what it must give.
    EXPECT_EQ(SplitUniScript(c.Make(10000 * scale), c.Dialect).size(), c.Statements(10000 * scale));
    // The result is the factor by which the time rises when the script becomes four times as long.
    // Linear work gives about 4 and quadratic work about 16, so a ratio tells them apart on a slow
    // or a fast machine alike.
    const double growth = GrowthByFour(
        [&c](int n) {
            // The script is made inside the measured function, so Make has to be linear in n as
            // well, or it would spoil the ratio.
            const QString script = c.Make(n);
            // ASSERT only returns from the lambda and not from the test, and it compiles here
            // because the lambda returns void.
            ASSERT_EQ(SplitUniScript(script, c.Dialect).size(), c.Statements(n));
        },
        2500 * scale);
    EXPECT_LT(growth, LinearGrowthBound) << "x" << growth << " for four times the script";
}

INSTANTIATE_TEST_SUITE_P(Hostile, ScriptSplitShapes, testing::ValuesIn(kSplitShapes),
                         [](const testing::TestParamInfo<TSplitShape>& i) {
                             return std::string(i.param.Name);
                         });

TEST(QuoteIdentifier, DoublesEmbeddedQuotes) {
    // Doubling the quote keeps it part of the name; the single quote in the next check has no
    // meaning inside double quotes and stays as it is.
    EXPECT_EQ(UniQuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(UniQuoteIdentifier("o'neil"), "\"o'neil\"");
}

TEST(QuoteIdentifier, QualifiedNamesNeverLeaveTextOutsideQuotes) {
    // A dot separates parts only if the whole name reads as plain or properly quoted parts, so
    // "a.b"."c""d" stays two parts. If text follows a closing quote, or a quote is never closed,
    // the entire input becomes one identifier with its quotes doubled: s."unclosed turns into
    // "s.""unclosed", where the dot is just a character.
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"t", "\"t\""},
        {"s.t", "\"s\".\"t\""},
        {"\"My Schema\".t", "\"My Schema\".\"t\""},
        {"\"a.b\".\"c\"\"d\"", "\"a.b\".\"c\"\"d\""},
        {"o\"neil", "\"o\"\"neil\""},
        {"\"x\"; DROP TABLE y; --", "\"\"\"x\"\"; DROP TABLE y; --\""},
        {"s.\"unclosed", "\"s.\"\"unclosed\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UniQuoteQualifiedName(QString::fromUtf8(c.name)), QString::fromUtf8(c.sql));
    }
}

TEST(StringLiteral, EachStyleKeepsTheTextInsideOneLiteral) {
    // The style must match how the server reads backslashes. In the standard style a backslash is
    // plain text and only the quote is doubled. Where it escapes, \' has to become \\'', since a
    // single backslash would take the first quote with it and shift the end of the literal. The
    // PostgreSQL style adds the E prefix and doubles backslashes only if the text has one: a'b
    // stays an ordinary literal.
    const struct {
        const char* Name;
        const char* Text;
        TUniLiteralStyle Style;
        const char* Sql;
    } cases[] = {
        {"QuoteDoubledStandard", "O'Brien", TUniLiteralStyle::lsStandard, "'O''Brien'"},
        {"BackslashPlainStandard", "a\\' OR 1=1 -- ", TUniLiteralStyle::lsStandard, "'a\\'' OR 1=1 -- '"},
        {"BackslashDoubledWithEscapes", "\\' OR 1=1 -- ", TUniLiteralStyle::lsBackslashEscapes,
         "'\\\\'' OR 1=1 -- '"},
        {"NoBackslashNoChangeWithEscapes", "日本語'x", TUniLiteralStyle::lsBackslashEscapes, "'日本語''x'"},
        {"PostgresEscapeOnlyWithABackslash", "a'b", TUniLiteralStyle::lsPostgresEscape, "'a''b'"},
        {"PostgresEscapeString", "c:\\dir\\'", TUniLiteralStyle::lsPostgresEscape, "E'c:\\\\dir\\\\'''"},
        {"Empty", "", TUniLiteralStyle::lsBackslashEscapes, "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(UniStringLiteral(QString::fromUtf8(c.Text), c.Style), QString::fromUtf8(c.Sql));
    }
}

TEST(Savepoints, EachStyleHasItsOwnStatements) {
    // The styles differ in more than wording: Transact-SQL has no statement to release a
    // savepoint, and its rollback names the savepoint without TO.
    const struct {
        const char* Name;
        TUniSavepointStyle Style;
        const char *Save, *Release, *Rollback;
    } cases[] = {
        {"Standard", TUniSavepointStyle::ssStandard, "SAVEPOINT sp", "RELEASE SAVEPOINT sp",
         "ROLLBACK TO SAVEPOINT sp"},
        {"NoRelease", TUniSavepointStyle::ssNoRelease, "SAVEPOINT sp", "", "ROLLBACK TO SAVEPOINT sp"},
        {"TransactSql", TUniSavepointStyle::ssTransactSql, "SAVE TRANSACTION sp", "",
         "ROLLBACK TRANSACTION sp"},
        {"None", TUniSavepointStyle::ssNone, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The savepoint name appears in the statements just as it was passed, without quotes.
        const TUniSavepointSql sql = UniSavepointSql(c.Style, QStringLiteral("sp"));
        EXPECT_EQ(sql.Save, QString::fromUtf8(c.Save));
        EXPECT_EQ(sql.Release, QString::fromUtf8(c.Release));
        EXPECT_EQ(sql.Rollback, QString::fromUtf8(c.Rollback));
    }
}

} // namespace

// What decides whether a server's word on a column's table can be taken: set operations and the
// names given to derived tables, seen only where they are SQL, not in literals, names or comments.
TEST(OriginWords, SetOperationsAndDerivedNamesOutsideLiteralsAndComments) {
    // Derived lists names in lower case, whatever the case or quoting in the SQL: both D written
    // in backquotes and "E" are expected folded. They come from an alias after a parenthesised
    // subquery or from a WITH list, where a column list such as c (x, y) may stand before AS.
    const struct {
        const char* Sql;
        bool SetOperation;
        QStringList Derived;
    } cases[] = {
        {"SELECT id FROM t", false, {}},
        {"SELECT id FROM a UNION ALL SELECT id FROM b", true, {}},
        {"select id from a intersect select id from b", true, {}},
        {"SELECT id FROM a Except SELECT id FROM b", true, {}},
        {"SELECT 'x union y' AS \"union\" FROM t -- except\n/* intersect */", false, {}},
        {"SELECT d.id FROM (SELECT id FROM t) d", false, {"d"}},
        {"SELECT D.id FROM (SELECT id FROM t) AS `D`", false, {"d"}},
        {"WITH c AS (SELECT 1) SELECT * FROM c", false, {"c"}},
        {"WITH c (x, y) AS (SELECT 1, 2), \"E\" AS (SELECT 3) SELECT * FROM c, \"E\"", false, {"c", "e"}},
        {"SELECT id FROM t WHERE v = 'a) b'", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        const QString sql = QString::fromLatin1(c.Sql);
        // Both dialects must agree, although they treat backquotes and double quotes differently.
        EXPECT_EQ(UniSqlHasSetOperation(sql, TUniSqlDialect::sdMySQL), c.SetOperation);
        EXPECT_EQ(UniSqlHasSetOperation(sql, TUniSqlDialect::sdFirebird), c.SetOperation);
        // Derived names are checked for MySQL only, as one case quotes its alias with backquotes.
        const QStringList derived = UniSqlDerivedNames(sql, TUniSqlDialect::sdMySQL);
        // Only presence is tested, so further names in the result do not fail a case, with the
        // exception of the table t checked below.
        for (const QString& name : c.Derived)
            EXPECT_TRUE(derived.contains(name)) << name.toStdString();
        // Nothing a real table of the statement is called is taken for a derived name.
        EXPECT_FALSE(derived.contains(QStringLiteral("t")));
    }
}
