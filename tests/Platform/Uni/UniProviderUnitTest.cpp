// What needs no database: which statements the record count may run twice, and the field type of
// each parameter type.
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniQuery.h"

#include <gtest/gtest.h>

namespace {

// Name goes through the generator at the foot of the table into the test's name, so it has to be
// unique here and made of letters, digits and underscores, as GoogleTest demands.
struct TCountableCase {
    const char* Name;
    const char* Sql;
    TUniSqlDialect Dialect;
    bool Countable;
};

// A true verdict takes more than a leading SELECT or WITH. Running a statement again must change
// nothing, so nextval, GEN_ID and pg_advisory_lock are refused although they sit in plain selects,
// and so are locking clauses and SELECT INTO. Keywords count only as whole words outside quotes
// and comments: update_time passes while FOR UPDATE fails, and REPLACE( as a string function
// passes.
const TCountableCase CountableCases[] = {
    {"PlainSelect", "SELECT * FROM t WHERE a = :a", TUniSqlDialect::sdPostgreSQL, true},
    {"LowerCaseWithTrailingSemicolon", "select a from t;", TUniSqlDialect::sdSQLite, true},
    {"WithSelect", "WITH x AS (SELECT a FROM t) SELECT * FROM x", TUniSqlDialect::sdPostgreSQL, true},
    {"KeywordsInLiteralsAndComments", "SELECT 'insert into', \"update\" -- delete\nFROM t /* for update */",
     TUniSqlDialect::sdPostgreSQL, true},
    {"BackquotedNameOfAKeyword", "SELECT `delete` FROM t", TUniSqlDialect::sdMySQL, true},
    {"ColumnNamedLikeAKeyword", "SELECT update_time, into_x FROM t", TUniSqlDialect::sdPostgreSQL, true},
    {"InsertReturning", "INSERT INTO t VALUES (1) RETURNING a", TUniSqlDialect::sdPostgreSQL, false},
    {"DataModifyingCte", "WITH x AS (DELETE FROM t RETURNING a) SELECT * FROM x",
     TUniSqlDialect::sdPostgreSQL, false},
    {"InsertInCteOfMySql", "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", TUniSqlDialect::sdMySQL,
     false},
    {"SelectInto", "SELECT * INTO t2 FROM t", TUniSqlDialect::sdPostgreSQL, false},
    {"SelectIntoVariable", "SELECT a INTO @v FROM t", TUniSqlDialect::sdMySQL, false},
    {"ForUpdate", "SELECT * FROM t FOR UPDATE", TUniSqlDialect::sdPostgreSQL, false},
    {"LockInShareMode", "SELECT * FROM t LOCK IN SHARE MODE", TUniSqlDialect::sdMySQL, false},
    {"TwoStatements", "SELECT 1; DELETE FROM t", TUniSqlDialect::sdSQLite, false},
    {"Update", "UPDATE t SET a = 1", TUniSqlDialect::sdSQLite, false},
    {"ExecuteProcedure", "EXECUTE PROCEDURE p", TUniSqlDialect::sdFirebird, false},
    {"ExecuteBlock", "EXECUTE BLOCK RETURNS (n int) AS BEGIN n = 1; SUSPEND; END", TUniSqlDialect::sdFirebird,
     false},
    {"StringFunctionReplace", "SELECT REPLACE(a, 'x', 'y') FROM t", TUniSqlDialect::sdMySQL, true},
    {"SequenceFunction", "SELECT nextval('s')", TUniSqlDialect::sdPostgreSQL, false},
    {"FirebirdGenerator", "SELECT GEN_ID(g, 1) FROM RDB$DATABASE", TUniSqlDialect::sdFirebird, false},
    {"NextValueFor", "SELECT NEXT VALUE FOR g FROM RDB$DATABASE", TUniSqlDialect::sdFirebird, false},
    {"AdvisoryLock", "SELECT pg_advisory_lock(1)", TUniSqlDialect::sdPostgreSQL, false},
    {"WithLock", "SELECT * FROM t WITH LOCK", TUniSqlDialect::sdFirebird, false},
    {"LockingHint", "SELECT * FROM t WITH (UPDLOCK)", TUniSqlDialect::sdSqlServer, false},
    {"Values", "VALUES (1)", TUniSqlDialect::sdPostgreSQL, false},
    {"Empty", "  ", TUniSqlDialect::sdPostgreSQL, false},
};

class Countable : public ::testing::TestWithParam<TCountableCase> {};

TEST_P(Countable, OnlyPlainSelectsAreCounted) {
    const TCountableCase& c = GetParam();
    EXPECT_EQ(TUniQuery::IsCountableSelect(QString::fromUtf8(c.Sql), c.Dialect), c.Countable) << c.Sql;
}

INSTANTIATE_TEST_SUITE_P(Statements, Countable, ::testing::ValuesIn(CountableCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UniParameterTypes, EveryTypeHasTheFieldTypeThatMapsBackToIt) {
    // Casting the counter back to the enum needs the enumerators from dtBoolean to dtGuid to be
    // contiguous. A type added outside that range is not checked here.
    for (int i = int(TUniDataType::dtBoolean); i <= int(TUniDataType::dtGuid); ++i) {
        const auto t = TUniDataType(i);
        SCOPED_TRACE(UniDataTypeName(t));
        const TFieldType f = FieldTypeOfUniDataType(t);
        EXPECT_NE(f, TFieldType::ftUnknown);
        // The way back makes the mapping one to one: if two parameter types shared a field type,
        // the reverse lookup could return only one of them, and the other would fail here.
        EXPECT_EQ(UniDataTypeOfField(f), t);
    }
    // dtUnknown is kept out of the loop because it is the one type expected to give ftUnknown,
    // which the loop forbids.
    EXPECT_EQ(FieldTypeOfUniDataType(TUniDataType::dtUnknown), TFieldType::ftUnknown);
}

} // namespace
