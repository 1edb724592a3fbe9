// Tables and columns restricted to a catalog and a schema through real ODBC drivers: the
// PostgreSQL driver (a schema in the data source's own database), the MariaDB driver (where a
// database is both the catalog and what a user calls the schema) and the SQLite driver (no
// catalogs at all). A restriction selects exactly the rows of that place: a catalog that names
// another database, or a name in another case, finds nothing, whatever the driver makes of it.
#include "OdbcFixture.h"
#include "Platform/Uni/UniMetaData.h"
#include "Platform/Uni/UniSql.h"

#include <QTemporaryDir>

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
// index, sequence and composite type the driver lists as well.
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
    for (const char* table :
         {"Mixed Case", "every", "kept", "parted", "seen", "every_pkey", "every_ser_seq", "pair"})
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
    Exec(*c, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(q));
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
