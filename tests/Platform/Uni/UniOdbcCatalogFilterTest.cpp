// Tables and columns restricted to a catalog and a schema through real ODBC drivers: the
// PostgreSQL driver (a schema in the data source's own database), the MariaDB driver (where a
// database is both the catalog and what a user calls the schema) and the SQLite driver (no
// catalogs at all). A restriction selects exactly the rows of that place: a catalog that names
// another database, or a name in another case, finds nothing, whatever the driver makes of it.
#include "OdbcFixture.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniSql.h"

#include <QTemporaryDir>

#include <algorithm>
#include <tuple>

namespace {

struct TPlaceCase {
    const char* Name;
    // "$catalog" and "$schema" stand for the place of the test's table, "$CATALOG" and "$SCHEMA"
    // for the same upper-cased; anything else is used as it stands.
    const char* Catalog;
    const char* Schema;
    bool Finds;
};

// Where the test's table t (n) lies, and how the driver reports that place on its rows.
struct TOdbcPlace {
    QString Catalog, Schema;       // as a user names them
    QString RowCatalog, RowSchema; // as the rows carry them
};

QString PlaceValue(const char* v, const TOdbcPlace& p) {
    const QString s = QString::fromLatin1(v);
    if (s == u"$catalog")
        return p.Catalog;
    if (s == u"$schema")
        return p.Schema;
    if (s == u"$CATALOG")
        return p.Catalog.toUpper();
    if (s == u"$SCHEMA")
        return p.Schema.toUpper();
    return s;
}

// "catalog|schema|table[|column]" of each row of kind under the case's restrictions.
QStringList PlaceRows(TUniConnection& c, const char* kind, const TPlaceCase& pc, const TOdbcPlace& p) {
    TUniMetaData md(&c);
    md.SetMetaDataKind(QString::fromLatin1(kind));
    md.SetRestriction(QStringLiteral("TABLE_CATALOG"), PlaceValue(pc.Catalog, p));
    md.SetRestriction(QStringLiteral("TABLE_SCHEMA"), PlaceValue(pc.Schema, p));
    TRowsSink r;
    md.Open(r);
    const bool columns = qstrcmp(kind, "Columns") == 0;
    QStringList out;
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        QStringList parts{r.At(i, "TABLE_CATALOG").ToText(), r.At(i, "TABLE_SCHEMA").ToText(),
                          r.At(i, "TABLE_NAME").ToText()};
        if (columns)
            parts << r.At(i, "COLUMN_NAME").ToText();
        out << parts.join(u'|');
    }
    return out;
}

void CheckPlaces(TUniConnection& c, const TOdbcPlace& p, const std::vector<TPlaceCase>& cases) {
    const QString table = QStringList{p.RowCatalog, p.RowSchema, QStringLiteral("t")}.join(u'|');
    for (const TPlaceCase& pc : cases) {
        SCOPED_TRACE(pc.Name);
        for (const char* kind : {"Tables", "Columns"}) {
            SCOPED_TRACE(kind);
            const QStringList rows = PlaceRows(c, kind, pc, p);
            const QString want = qstrcmp(kind, "Tables") == 0 ? table : table + QStringLiteral("|n");
            if (!pc.Finds) {
                EXPECT_EQ(rows, QStringList()) << "a place that is not the table's";
                continue;
            }
            EXPECT_TRUE(rows.contains(want)) << rows.join(u'\n').left(2000).toStdString();
            // Nothing from another place: every row is of the catalog, and of the schema when one
            // is named.
            const QString prefix = p.RowCatalog + u'|' + (*pc.Schema ? p.RowSchema + u'|' : QString());
            for (const QString& row : rows)
                EXPECT_TRUE(row.startsWith(prefix)) << row.toStdString();
        }
    }
}

TEST(UniOdbcCatalogFilter, PostgreSqlDriverFindsExactlyTheSchemaOfItsOwnDatabase) {
    QString skip;
    if (!OdbcDsnConfigured("PG", "PostgreSQL", &skip))
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    auto c = MakeOdbcConnection(QStringLiteral("DSN=") + OdbcTestDsn("PG"), TestServerValue("PG", "USER"),
                                TestServerValue("PG", "PASSWORD"));
    c->Connect();
    TOdbcPlace p;
    p.Schema = p.RowSchema = TestSchemaName();
    const QString q = UniQuoteIdentifier(p.Schema);
    Exec(*c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(q));
    Exec(*c, QStringLiteral("CREATE SCHEMA %1").arg(q));
    Exec(*c, QStringLiteral("CREATE TABLE %1.t (n int)").arg(q));
    p.Catalog = p.RowCatalog =
        Fetch(*c, QStringLiteral("SELECT current_database()")).Rows.at(0).at(0).ToText();
    CheckPlaces(*c, p,
                {
                    {"SchemaAlone", "", "$schema", true},
                    {"CatalogAndSchema", "$catalog", "$schema", true},
                    {"CatalogAlone", "$catalog", "", true},
                    {"CatalogOfNoDatabase", "nowhere", "$schema", false},
                    {"CatalogInAnotherCase", "$CATALOG", "$schema", false},
                    {"SchemaInAnotherCase", "", "$SCHEMA", false},
                });
    Exec(*c, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(q));
}

// Every column of a schema, read at once, is what the driver says of it when asked for its table
// alone: the read of a whole schema (or database) comes from the server's catalogs, that of one
// table from the driver's SQLColumns, and the two agree cell for cell on columns of every common
// type, a domain, defaults, comments, a dropped column, views, a partitioned table, and the
// index, sequence and composite type the driver lists as well. The rows come in the kind's order:
// tables by name whatever its case, then as written, and each table's columns by position.
TEST(UniOdbcCatalogFilter, PostgreSqlDriverReadsASchemasColumnsAsItReadsEachTables) {
    QString skip;
    if (!OdbcDsnConfigured("PG", "PostgreSQL", &skip))
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    auto c = MakeOdbcConnection(QStringLiteral("DSN=") + OdbcTestDsn("PG"), TestServerValue("PG", "USER"),
                                TestServerValue("PG", "PASSWORD"));
    c->Connect();
    const QString schema = TestSchemaName();
    const QString q = UniQuoteIdentifier(schema);
    Exec(*c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(q));
    Exec(*c, QStringLiteral("CREATE SCHEMA %1").arg(q));
    for (const QString& sql : {
             QStringLiteral("CREATE DOMAIN %1.code AS varchar(10) NOT NULL"),
             QStringLiteral("CREATE TABLE %1.every (i2 smallint, i4 integer NOT NULL DEFAULT 7, i8 bigint,"
                            " n numeric(12,3), nn numeric, r4 real, r8 double precision, b boolean,"
                            " c3 char(3), vc varchar(40), v varchar, t text DEFAULT 'x', d date, tm time,"
                            " ts timestamp, tz timestamptz, iv interval, by bytea, u uuid, j json, jb jsonb,"
                            " ar integer[], cd %1.code, gone int, ser serial PRIMARY KEY)"),
             QStringLiteral("ALTER TABLE %1.every DROP COLUMN gone"),
             QStringLiteral("COMMENT ON COLUMN %1.every.vc IS '名前の列'"),
             QStringLiteral("CREATE TABLE %1.\"Mixed Case\" (\"Id\" int, x varchar(5))"),
             QStringLiteral("CREATE VIEW %1.seen AS SELECT i4, vc, n FROM %1.every"),
             QStringLiteral("CREATE MATERIALIZED VIEW %1.kept AS SELECT i8, t FROM %1.every"),
             QStringLiteral("CREATE TABLE %1.parted (k int, v text) PARTITION BY RANGE (k)"),
             QStringLiteral("CREATE TYPE %1.pair AS (a int, b text)"),
             // Names whose order differs from the server's byte order, and a table whose columns
             // were added after a drop.
             QStringLiteral("CREATE TABLE %1.\"B_upper\" (z int, a int)"),
             QStringLiteral("CREATE TABLE %1.a_lower (y int, gone int, x int DEFAULT 3)"),
             QStringLiteral("ALTER TABLE %1.a_lower DROP COLUMN gone"),
             QStringLiteral("ALTER TABLE %1.a_lower ADD COLUMN w text DEFAULT 'w'"),
             QStringLiteral("COMMENT ON COLUMN %1.a_lower.w IS 'added'"),
         })
        Exec(*c, sql.arg(q));
    const auto read = [&](const QString& schemaFilter, const QString& table) {
        TUniMetaData md(c.get());
        md.SetMetaDataKind(QStringLiteral("Columns"));
        md.SetRestriction(QStringLiteral("TABLE_SCHEMA"), schemaFilter);
        md.SetRestriction(QStringLiteral("TABLE_NAME"), table);
        TRowsSink r;
        md.Open(r);
        QStringList rows;
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            if (r.At(i, "TABLE_SCHEMA").ToText() != schema)
                continue;
            QStringList cells;
            for (const TUniValue& v : r.Rows[i])
                cells << (v.IsNull() ? QStringLiteral("<null>") : v.ToText());
            rows << cells.join(u'|');
        }
        return rows;
    };
    QStringList each;
    for (const char* table : {"Mixed Case", "every", "kept", "parted", "seen", "every_pkey", "every_ser_seq",
                              "pair", "B_upper", "a_lower"})
        each << read(schema, QString::fromUtf8(table));
    ASSERT_GT(each.size(), 30);
    each.sort(); // the kind orders the tables as the driver compares names; the rows are what counts
    for (const QString& filter : {schema, QString()}) {
        QStringList all = read(filter, QString());
        all.sort();
        QStringList onlyAll, onlyEach;
        for (const QString& row : all)
            if (!each.contains(row))
                onlyAll << row;
        for (const QString& row : each)
            if (!all.contains(row))
                onlyEach << row;
        EXPECT_EQ(onlyAll, QStringList()) << filter.toStdString();
        EXPECT_EQ(onlyEach, QStringList()) << filter.toStdString();
    }
    {
        TUniMetaData md(c.get());
        md.SetMetaDataKind(QStringLiteral("Columns"));
        md.SetRestriction(QStringLiteral("TABLE_SCHEMA"), schema);
        TRowsSink r;
        md.Open(r);
        QStringList order, expected;
        std::vector<std::tuple<QString, QString, int64_t>> keys;
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            const QString table = r.At(i, "TABLE_NAME").ToText();
            const int64_t position = r.At(i, "POSITION").ToText().toLongLong();
            order << table + u'#' + QString::number(position);
            keys.emplace_back(table.toCaseFolded(), table, position);
        }
        std::stable_sort(keys.begin(), keys.end());
        for (const auto& [folded, table, position] : keys)
            expected << table + u'#' + QString::number(position);
        EXPECT_EQ(order, expected);
        EXPECT_LT(order.indexOf(QStringLiteral("a_lower#1")), order.indexOf(QStringLiteral("B_upper#1")));
        EXPECT_TRUE(order.contains(QStringLiteral("a_lower#3")))
            << "numbered without the dropped column's gap";
        EXPECT_FALSE(order.contains(QStringLiteral("a_lower#4")));
    }
    Exec(*c, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(q));
}

// A table's constraints restricted to one type are exactly that type's, through the PostgreSQL
// and the MariaDB drivers: the calls for the other types are left out, and nothing of the type
// asked for goes with them.
TEST(UniOdbcCatalogFilter, ConstraintsOfOneTypeAreExactlyThatTypesOnEveryServer) {
    struct TServer {
        const char* Key;
        const char* Label;
    };
    int tried = 0;
    for (const TServer& server : {TServer{"PG", "PostgreSQL"}, TServer{"MY", "MariaDB"}}) {
        SCOPED_TRACE(server.Label);
        QString skip;
        if (!OdbcDsnConfigured(server.Key, server.Label, &skip) ||
            !TestServerConfigured(server.Key, server.Label, &skip))
            continue;
        ++tried;
        auto c =
            MakeOdbcConnection(QStringLiteral("DSN=") + OdbcTestDsn(server.Key),
                               TestServerValue(server.Key, "USER"), TestServerValue(server.Key, "PASSWORD"));
        c->Connect();
        const bool pg = qstrcmp(server.Key, "PG") == 0;
        // PostgreSQL: a schema of the test's own; MariaDB: the data source's database, where the
        // database is what the restriction calls the schema.
        const QString place = pg ? TestSchemaName() : TestServerValue("MY", "DB");
        const QString prefix = pg ? UniQuoteIdentifier(place) + u'.' : QString();
        const QString parent = QStringLiteral("con_parent"), child = QStringLiteral("con_child");
        if (pg) {
            Exec(*c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(UniQuoteIdentifier(place)));
            Exec(*c, QStringLiteral("CREATE SCHEMA %1").arg(UniQuoteIdentifier(place)));
        } else {
            Exec(*c, QStringLiteral("DROP TABLE IF EXISTS %1, %2").arg(child, parent));
        }
        Exec(*c, QStringLiteral("CREATE TABLE %1%2 (id int NOT NULL PRIMARY KEY)").arg(prefix, parent));
        Exec(*c,
             QStringLiteral("CREATE TABLE %1%2 (id int NOT NULL, p int, code varchar(10), PRIMARY KEY (id),"
                            " CONSTRAINT con_child_code UNIQUE (code),"
                            " CONSTRAINT con_child_p FOREIGN KEY (p) REFERENCES %1%3 (id))")
                 .arg(prefix, child, parent));
        struct TCase {
            const char* Type;
            QStringList Want; // CONSTRAINT_TYPE of each row
        };
        const TCase cases[] = {
            {"", {"FOREIGN KEY", "PRIMARY KEY", "UNIQUE"}},
            {"PRIMARY KEY", {"PRIMARY KEY"}},
            {"FOREIGN KEY", {"FOREIGN KEY"}},
            {"UNIQUE", {"UNIQUE"}},
        };
        for (const TCase& k : cases) {
            SCOPED_TRACE(k.Type);
            TUniMetaData md(c.get());
            md.SetMetaDataKind(QStringLiteral("Constraints"));
            md.SetRestriction(QStringLiteral("TABLE_SCHEMA"), place);
            md.SetRestriction(QStringLiteral("TABLE_NAME"), child);
            md.SetRestriction(QStringLiteral("CONSTRAINT_TYPE"), QString::fromLatin1(k.Type));
            TRowsSink r;
            md.Open(r);
            QStringList types;
            for (size_t i = 0; i < r.Rows.size(); ++i) {
                EXPECT_EQ(r.At(i, "TABLE_NAME").ToText(), child);
                types << r.At(i, "CONSTRAINT_TYPE").ToText();
            }
            types.sort();
            EXPECT_EQ(types, k.Want);
        }
        if (pg)
            Exec(*c, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(UniQuoteIdentifier(place)));
        else
            Exec(*c, QStringLiteral("DROP TABLE %1, %2").arg(child, parent));
    }
    if (tried == 0)
        UNI_SKIP_FOR_MISSING_SERVER(
            QStringLiteral("neither the PostgreSQL nor the MariaDB data source is set"));
}

TEST(UniOdbcCatalogFilter, MariaDbDriverFindsExactlyTheDatabaseNamedAsCatalogOrSchema) {
    QString skip;
    if (!OdbcDsnConfigured("MY", "MariaDB", &skip))
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    auto c = MakeOdbcConnection(QStringLiteral("DSN=") + OdbcTestDsn("MY"), TestServerValue("MY", "USER"),
                                TestServerValue("MY", "PASSWORD"));
    c->Connect();
    TOdbcPlace p;
    // The database is the place: the rows carry it as their catalog and no schema.
    p.Catalog = p.Schema = p.RowCatalog = TestSchemaName();
    Exec(*c, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(p.Catalog));
    Exec(*c, QStringLiteral("CREATE DATABASE `%1`").arg(p.Catalog));
    Exec(*c, QStringLiteral("CREATE TABLE `%1`.t (n int)").arg(p.Catalog));
    // The server tells database names apart by case, so a name in another case is another
    // database.
    ASSERT_EQ(Fetch(*c, QStringLiteral("SELECT @@lower_case_table_names")).Rows.at(0).at(0).ToText(),
              QStringLiteral("0"));
    CheckPlaces(*c, p,
                {
                    {"SchemaAlone", "", "$schema", true},
                    {"CatalogAlone", "$catalog", "", true},
                    {"CatalogAndSchema", "$catalog", "$schema", true},
                    {"CatalogOfNoDatabase", "nowhere", "", false},
                    {"CatalogInAnotherCase", "$CATALOG", "", false},
                    {"SchemaInAnotherCase", "", "$SCHEMA", false},
                });
    Exec(*c, QStringLiteral("DROP DATABASE `%1`").arg(p.Catalog));
}

TEST(UniOdbcCatalogFilter, SqliteDriverHasNoCatalogToFindTablesIn) {
    QString skip;
    if (!OdbcDsnConfigured("SQLITE", "SQLite", &skip))
        UNI_SKIP_FOR_MISSING_SERVER(skip);
    QTemporaryDir dir;
    auto c = MakeOdbcConnection(
        QStringLiteral("DSN=%1;Database={%2}").arg(OdbcTestDsn("SQLITE"), dir.filePath("t.db")), QString(),
        QString());
    c->Connect();
    Exec(*c, QStringLiteral("CREATE TABLE t (n int)"));
    TOdbcPlace p; // no catalog, no schema
    CheckPlaces(*c, p,
                {
                    {"NoRestriction", "", "", true},
                    {"ACatalog", "main", "", false},
                    {"ASchema", "", "main", false},
                });
}

} // namespace
