#pragma once
// Connections for the database tests: a fresh SQLite file per test, and a PostgreSQL session on
// the test cluster inside a schema of the test's own (so tests may run in parallel).
#include "Platform/Uni/UniConnection.h"
#include "Platform/Uni/UniQuery.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Text in failure messages as text, not as the bytes of its characters.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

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
// A schema name of the running test (lower case, safe as an identifier).
QString TestSchemaName();

std::unique_ptr<TUniConnection> MakeSqliteConnection(const QString& file);

// Runs a statement on c.
void Exec(TUniConnection& c, const QString& sql);
// Opens sql on c and answers all rows.
TRowsSink Fetch(TUniConnection& c, const QString& sql);

// The drivers the conformance suite runs over.
struct TUniDriverFixture {
    virtual ~TUniDriverFixture() = default;
    virtual const char* Name() const = 0;
    // Null with a reason in skip when the database is not available.
    virtual std::unique_ptr<TUniConnection> Open(QString& skip) = 0;
    // The schema that unqualified names of the test land in ("main" on SQLite).
    virtual QString SchemaName() const = 0;
};
// "SQLite" or "PostgreSQL".
std::shared_ptr<TUniDriverFixture> MakeUniDriverFixture(const std::string& name);
