// String literals a session writes for its own server: against every test server, natively and
// through ODBC, in each mode the server can read a backslash in, a text that tries to end its
// literal finds exactly its own row and nothing else runs.
#include "OdbcFixture.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"

#include <gtest/gtest.h>

namespace {

struct TLiteralCase {
    const char* Name;
    const char* Fixture;
    const char* Mode; // the statement that puts the session into the mode; empty: the server's default
};
void PrintTo(const TLiteralCase& c, std::ostream* os) {
    *os << c.Name;
}

const QStringList& InjectionTexts() {
    static const QStringList texts = {
        QStringLiteral("\\' OR 1=1 -- "),
        QStringLiteral("'; DROP TABLE lit_t; --"),
        QStringLiteral("back\\slash"),
        QStringLiteral("\\"),
        QStringLiteral("\\\\"),
        QStringLiteral("\\'"),
        QStringLiteral("O'Brien"),
        QStringLiteral("''"),
        QStringLiteral("a\\nb\\0c"),
        QStringLiteral("50\\% off_\\_"),
        QStringLiteral("日本語の値'です\\"),
        QStringLiteral("x:y ?"),
    };
    return texts;
}

class UniLiterals : public ::testing::TestWithParam<TLiteralCase> {
protected:
    void SetUp() override {
        F = MakeUniDriverFixture(GetParam().Fixture);
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
        if (*GetParam().Mode)
            Exec(*C, QString::fromUtf8(GetParam().Mode));
    }
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C;
};

TEST_P(UniLiterals, ATextFindsExactlyItsOwnRowAndNothingElseRuns) {
    Exec(*C, QStringLiteral("CREATE TABLE lit_t (id int, v varchar(100))"));
    const QStringList& texts = InjectionTexts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TUniQuery q(C.get());
        q.SetSQL(QStringLiteral("INSERT INTO lit_t (id, v) VALUES (:id, :v)"));
        q.ParamByName(QStringLiteral("id")).SetAsInteger(int(i));
        q.ParamByName(QStringLiteral("v")).SetValue(TUniValue::FromText(texts[i]));
        q.ParamByName(QStringLiteral("v")).SetDataType(TUniDataType::dtString);
        q.Execute();
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const QString literal = C->StringLiteral(texts[i]);
        const QString sql = QStringLiteral("SELECT id FROM lit_t WHERE v = %1 ORDER BY id").arg(literal);
        TUniQuery q(C.get());
        q.SetParamCheck(false);
        q.SetSQL(sql);
        TRowsSink rows;
        ASSERT_NO_THROW(q.Open(rows)) << sql.toStdString();
        ASSERT_EQ(rows.Rows.size(), 1u) << sql.toStdString();
        EXPECT_EQ(rows.At(0, "id").ToText(), QString::number(i)) << sql.toStdString();
    }
    EXPECT_EQ(Fetch(*C, QStringLiteral("SELECT COUNT(*) AS n FROM lit_t")).At(0, "n").ToText(),
              QString::number(texts.size()));
}

const TLiteralCase kCases[] = {
    {"SQLite", "SQLite", ""},
    {"PostgreSQL", "PostgreSQL", ""},
    {"PostgreSQLBackslashEscapes", "PostgreSQL", "SET standard_conforming_strings = off"},
    {"MariaDB", "MySQL", ""},
    {"MariaDBNoBackslashEscapes", "MySQL",
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
    {"OdbcSQLite", "ODBC_SQLite", ""},
    {"OdbcPostgreSQL", "ODBC_PostgreSQL", ""},
    {"OdbcPostgreSQLBackslashEscapes", "ODBC_PostgreSQL", "SET standard_conforming_strings = off"},
    {"OdbcMariaDB", "ODBC_MariaDB", ""},
    {"OdbcMariaDBNoBackslashEscapes", "ODBC_MariaDB",
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
};
INSTANTIATE_TEST_SUITE_P(Servers, UniLiterals, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Each test server's sessions, natively and through ODBC, know their server's savepoints, and
// the statements of that form run there: going back to one keeps the transaction and the work
// before it.
class UniSavepointRoutes : public ::testing::TestWithParam<const char*> {};

TEST_P(UniSavepointRoutes, TheSessionKnowsItsServersSavepoints) {
    auto f = MakeUniDriverFixture(GetParam());
    QString skip;
    auto c = f->Open(skip);
    if (!c)
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    EXPECT_EQ(c->SavepointStyle(), TUniSavepointStyle::ssStandard);
    // PostgreSQL's ODBC driver wraps each statement in a savepoint of its own and so discards
    // one the caller took (the ADO batch apply goes around that); the form itself is the server's.
    if (std::string(GetParam()) == "ODBC_PostgreSQL")
        return;
    const TUniSavepointSql sp = UniSavepointSql(c->SavepointStyle(), QStringLiteral("probe_sp"));
    Exec(*c, QStringLiteral("CREATE TABLE sp_t (id int)"));
    c->StartTransaction();
    Exec(*c, QStringLiteral("INSERT INTO sp_t VALUES (1)"));
    Exec(*c, sp.Save);
    Exec(*c, QStringLiteral("INSERT INTO sp_t VALUES (2)"));
    Exec(*c, sp.Rollback);
    Exec(*c, sp.Release);
    EXPECT_TRUE(c->InTransaction());
    c->Commit();
    EXPECT_EQ(Fetch(*c, QStringLiteral("SELECT COUNT(*) AS n FROM sp_t")).At(0, "n").ToText(),
              QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Servers, UniSavepointRoutes,
                         ::testing::Values("SQLite", "PostgreSQL", "MySQL", "InterBase", "ODBC_SQLite",
                                           "ODBC_PostgreSQL", "ODBC_MariaDB"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
