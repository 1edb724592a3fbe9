// The order of PostgreSQL's schema lists after a whole fetch: the column rows are read unsorted
// from the server and put in order by the client, and the lists must come out in exactly the
// order the server's own sort (schema, table name, column number) gives, over names whose byte
// order differs from a collation's, from case-folded order and from UTF-16's order, schemas that
// are prefixes of one another, a dropped column, a view, a materialised view and a partitioned
// table with its partition; with the connection's Schema option and without it.
#include "Project/Main/data-access/UnidacConnectionMod.h"

#include "Platform/Data/Field.h"
#include "Platform/Uni/UniMonitor.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniSql.h"
#include "Project/Main/data-access/UnidacSchema.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/UnidacTestConnection.h"

#include <QMutex>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QString Quoted(const QString& name) {
    return UniQuoteIdentifier(name);
}

// Upper case before '_' before lower case bytewise, a blank, digits compared as text, an accented
// letter, CJK, a half-width kana (U+FF71) and an emoji (U+1F600: before the kana in UTF-16, after
// it in UTF-8).
const QStringList& OrderNames() {
    static const QStringList names{"alpha", "Alpha", "ALPHA2", "Zeta", "_under", "a b", "a_b", "ab",
                                   "t10",   "t9",    "é",      "e",    "日本",   "ｱ",   "😀",   "z"};
    return names;
}

// The schemas: s and three that begin with it ("_B" < "_b" bytewise, "A" before both).
QStringList OrderSchemas(const QString& s) {
    return {s, s + "_b", s + "_B", s + "A"};
}

void MakeOrderFixture(TUniConnection& c, const QString& s) {
    for (const QString& schema : OrderSchemas(s)) {
        Exec(c, "DROP SCHEMA IF EXISTS " + Quoted(schema) + " CASCADE");
        Exec(c, "CREATE SCHEMA " + Quoted(schema));
    }
    const QString S = Quoted(s);
    for (const QString& name : OrderNames())
        Exec(c, "CREATE TABLE " + S + u'.' + Quoted(name) +
                    " (z int, \"A\" int, gone int, a varchar(3), \"é\" int PRIMARY KEY)");
    Exec(c, "ALTER TABLE " + S + u'.' + Quoted("Zeta") + " DROP COLUMN gone");
    Exec(c, "CREATE VIEW " + S + ".\"vw\" AS SELECT a, z FROM " + S + ".\"alpha\"");
    Exec(c, "CREATE MATERIALIZED VIEW " + S + ".\"Mv\" AS SELECT z FROM " + S + ".\"t9\"");
    Exec(c, "CREATE TABLE " + S + ".\"pt\" (k int NOT NULL, v text) PARTITION BY RANGE (k)");
    Exec(c, "CREATE TABLE " + S + ".\"pt_1\" PARTITION OF " + S + ".\"pt\" FOR VALUES FROM (0) TO (10)");
    for (const QString& schema : OrderSchemas(s).mid(1))
        for (const QString& name :
             {QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("ｱ"), QStringLiteral("😀")})
            Exec(c, "CREATE TABLE " + Quoted(schema) + u'.' + Quoted(name) + " (b int, a int)");
}

struct TDropOrderSchemas {
    QString S;
    ~TDropOrderSchemas() {
        try {
            auto c = MakePgConnection();
            c->Connect();
            for (const QString& schema : OrderSchemas(S))
                Exec(*c, "DROP SCHEMA IF EXISTS " + Quoted(schema) + " CASCADE");
        } catch (const std::exception&) {
        }
    }
};

// "schema|table|column" of the fixture's rows, in the rowset's order (the list numbers its
// columns its own way; the server's numbers gave the order).
QStringList FixtureRows(TDataSet& t, const QString& s, bool withColumns) {
    const QStringList schemas = OrderSchemas(s);
    QStringList rows;
    TField* schema = t.FieldByName(QStringLiteral("TABLE_SCHEMA"));
    TField* table = t.FieldByName(QStringLiteral("TABLE_NAME"));
    TField* column = withColumns ? t.FieldByName(QStringLiteral("COLUMN_NAME")) : nullptr;
    for (t.First(); !t.Eof(); t.Next()) {
        const int k = int(schemas.indexOf(schema->AsString()));
        if (k < 0)
            continue;
        QString row = QStringLiteral("S%1|").arg(k) + table->AsString();
        if (withColumns)
            row += u'|' + column->AsString();
        rows << row;
    }
    return rows;
}

QStringList ServerRows(const QString& sql, const QString& s, bool withColumns) {
    auto c = MakePgConnection();
    c->Connect();
    TUniQuery q(c.get());
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.Open();
    q.FetchAll();
    return FixtureRows(q.DataSet(), s, withColumns);
}

void ExpectSameRows(const QStringList& actual, const QStringList& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < std::min(actual.size(), expected.size()); ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "row " << i << "\n  actual:   " << actual[i].toStdString()
                          << "\n  expected: " << expected[i].toStdString();
            return;
        }
}

} // namespace

TEST(PgCatalogColumnOrder, AWholeFetchListsEveryColumnInTheServersOrder) {
    UNI_REQUIRE_PG();
    TTestProgramFolders folders;
    TSqlLogAutoSaveOff noLog;
    const QString s = PgFreshSchema();
    const TDropOrderSchemas drop{s};
    {
        auto c = MakePgConnection();
        c->Connect();
        MakeOrderFixture(*c, s);
    }
    // What the server's own sort gives: the statements as they were, sorted there.
    const QStringList tableOrder = ServerRows(UnidacTableListSql(TProviderType::ptPostgreSQL), s, false);
    const QStringList columnOrder =
        ServerRows(UnidacColumnListSql(TProviderType::ptPostgreSQL, false, false, true, true), s, true);
    ASSERT_GT(columnOrder.size(), 100);
    // The emoji sorts after the kana, as UTF-8 bytes do and UTF-16 units do not.
    ASSERT_LT(tableOrder.indexOf("S0|ｱ"), tableOrder.indexOf("S0|😀"));
    // Servers before 12 sort names by the database's collation, and other encodings by other
    // bytes: those sort the rows themselves.
    bool clientSorts = false;
    {
        auto c = MakePgConnection();
        c->Connect();
        TUniQuery q(c.get());
        q.SetParamCheck(false);
        q.SetSQL(QStringLiteral("SELECT current_setting('server_encoding') = 'UTF8'"
                                " AND current_setting('server_version_num')::int >= 120000"));
        q.Open();
        q.FetchAll();
        clientSorts = q.DataSet().Fields()[0]->AsBoolean();
    }

    for (const bool bySchemaOption : {false, true}) {
        SCOPED_TRACE(bySchemaOption ? "Schema option" : "every schema");
        QMutex lock;
        QStringList columnStatements;
        TUniSQLMonitor monitor;
        monitor.OnSQL = [&](const TUniMonitorEvent& e) {
            if (e.Text.contains(QLatin1String("pg_catalog.pg_attribute")) &&
                !e.Text.contains(QLatin1String(":TableName"))) {
                QMutexLocker hold(&lock);
                columnStatements << e.Text;
            }
        };
        monitor.SetActive(true);
        TUnidacTestConnection t;
        const QString param = UnidacTestLines(
            {"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
             "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
             "Username=" + TestServerValue("PG", "USER"), "Password=" + TestServerValue("PG", "PASSWORD")});
        // A connection of its own per case: the second must not find the first one's cache.
        t.Connect(NewSetting(), bySchemaOption ? QStringLiteral("並び_スキーマ") : QStringLiteral("並び"),
                  param, bySchemaOption ? UnidacTestLines({"Schema=" + s}) : QString(),
                  [](TXMLConnectionType& node) { node.SetAllColumnSchema(true); });
        monitor.SetActive(false);
        TUnidacConnectionMod& mod = *t.Conn;
        // The server was asked for the rows unsorted, where the client can sort them.
        ASSERT_FALSE(columnStatements.isEmpty());
        for (const QString& sql : columnStatements)
            EXPECT_EQ(sql.contains(QLatin1String("ORDER BY")), !clientSorts) << sql.toStdString();

        const QStringList expectedTables =
            bySchemaOption ? tableOrder.filter(QRegularExpression(QStringLiteral("^S0\\|"))) : tableOrder;
        const QStringList expectedColumns =
            bySchemaOption ? columnOrder.filter(QRegularExpression(QStringLiteral("^S0\\|"))) : columnOrder;
        ExpectSameRows(FixtureRows(mod.TableSchemaClt(), s, false), expectedTables);
        ExpectSameRows(FixtureRows(mod.FieldSchemaClt(), s, true), expectedColumns);
        // Each column row carries its table's number, and the numbers rise along the list.
        TMemTable& fields = mod.FieldSchemaClt();
        int last = -1;
        for (fields.First(); !fields.Eof(); fields.Next()) {
            const int no = fields.FieldByName(QStringLiteral("TABLE_NO"))->AsInteger();
            EXPECT_GE(no, last);
            last = no;
        }
    }
}
