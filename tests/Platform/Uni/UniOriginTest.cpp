// Where each result column comes from, as the native drivers of the servers report it: a base
// table only where every row of the column comes from that table, so that an edit is posted to
// the row it was read from and to no other.
#include "UniTestSupport.h"

namespace {

struct TOriginCase {
    const char* Name;
    const char* Sql; // columns id and v
    // The table (or view) the first column is reported from on each engine, compared without
    // regard to case, with whether it is a key column; "" where no origin is reported.
    const char* Firebird;
    bool FirebirdKey;
    const char* Postgres;
    bool PostgresKey;
    const char* MySql;
    bool MySqlKey;
};

const TOriginCase OriginCases[] = {
    {"PlainSelect", "SELECT id, v FROM t2", "t2", true, "t2", true, "t2", true},
    {"UnionAll", "SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2", "", false, "", false, "", false},
    {"UnionOrdered", "SELECT id, v FROM t1 UNION SELECT id, v FROM t2 ORDER BY 1", "", false, "", false, "",
     false},
    {"UnionInADerivedTable", "SELECT * FROM (SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2) d", "",
     false, "", false, "", false},
    {"UnionInACommonTableExpression",
     "WITH c AS (SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2) SELECT id, v FROM c", "", false, "",
     false, "", false},
    // A derived table named as a real table: its rows are t2's, never t1's.
    {"DerivedTableNamedAsAnotherTable", "SELECT t1.id, t1.v FROM (SELECT id, v FROM t2) t1", "t2", true, "t2",
     true, "", false},
    {"CommonTableExpressionNamedAsAnotherTable", "WITH t1 AS (SELECT id, v FROM t2) SELECT id, v FROM t1",
     "t2", true, "t2", true, "", false},
    {"Join", "SELECT t1.id, t2.v FROM t1 JOIN t2 ON t2.id = t1.id", "t1", true, "t1", true, "t1", true},
    {"ViewOverAUnion", "SELECT id, v FROM v_u", "v_u", false, "v_u", false, "", false},
    {"ViewOverOneTable", "SELECT id, v FROM v_p", "v_p", true, "v_p", true, "v_p", true},
    {"ViewOverAViewOverOneTable", "SELECT id, v FROM v_pp", "v_pp", false, "v_pp", true, "v_pp", true},
    {"ViewOverAJoin", "SELECT id, v FROM v_j", "v_j", false, "v_j", false, "v_j", true},
    {"GroupedView", "SELECT id, v FROM v_g", "v_g", false, "v_g", false, "", false},
    {"UnionInAWhereSubquery", "SELECT id, v FROM t2 WHERE id IN (SELECT id FROM t1 UNION SELECT 2 FROM t1)",
     "", false, "t2", true, "t2", true},
    {"Expressions", "SELECT id + 0 AS id, upper(v) AS v FROM t2", "", false, "", false, "", false},
};

class UniOrigin : public ::testing::TestWithParam<const char*> {};

TEST_P(UniOrigin, ABaseTableOnlyWhereTheOriginIsCertain) {
    const std::string engine = GetParam();
    auto f = MakeUniDriverFixture(engine);
    QString skip;
    auto conn = f->Open(skip);
    if (!conn)
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    for (const char* s : {"DROP VIEW v_pp", "DROP VIEW v_u", "DROP VIEW v_p", "DROP VIEW v_j",
                          "DROP VIEW v_g", "DROP TABLE t1", "DROP TABLE t2"})
        try {
            Exec(*conn, QString::fromLatin1(s));
        } catch (const EUniError&) {
            // Tidying only: a view or table of an earlier run may not exist.
        }
    Exec(*conn, "CREATE TABLE t1 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Exec(*conn, "CREATE TABLE t2 (id int NOT NULL PRIMARY KEY, v varchar(10))");
    Exec(*conn, "CREATE VIEW v_u AS SELECT id, v FROM t1 UNION ALL SELECT id, v FROM t2");
    Exec(*conn, "CREATE VIEW v_p AS SELECT id, v FROM t2 WHERE id > 0");
    Exec(*conn, "CREATE VIEW v_pp AS SELECT id, v FROM v_p");
    Exec(*conn, "CREATE VIEW v_j AS SELECT t1.id, t2.v FROM t1 JOIN t2 ON t1.id = t2.id");
    Exec(*conn, "CREATE VIEW v_g AS SELECT id, max(v) AS v FROM t2 GROUP BY id");
    for (const TOriginCase& c : OriginCases) {
        SCOPED_TRACE(c.Name);
        TUniQuery q(conn.get());
        q.SetSQL(QString::fromLatin1(c.Sql));
        q.Prepare();
        ASSERT_EQ(q.Columns().size(), 2u);
        const char* table = engine == "InterBase"    ? c.Firebird
                            : engine == "PostgreSQL" ? c.Postgres
                                                     : c.MySql;
        const bool key = engine == "InterBase"    ? c.FirebirdKey
                         : engine == "PostgreSQL" ? c.PostgresKey
                                                  : c.MySqlKey;
        const TUniColumnInfo& id = q.Columns()[0];
        EXPECT_EQ(id.BaseTable.toLower().toStdString(), std::string(table));
        EXPECT_EQ(id.IsKey, key);
        if (*table) {
            EXPECT_EQ(id.BaseColumn.toLower(), "id");
        } else {
            EXPECT_TRUE(id.BaseColumn.isEmpty());
            EXPECT_TRUE(q.Columns()[1].BaseTable.isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UniOrigin, ::testing::Values("InterBase", "PostgreSQL", "MySQL"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
