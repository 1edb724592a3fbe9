// The OLE DB tables and columns rowsets over the PostgreSQL ODBC data source, restricted to a
// catalog and a schema: exactly the rows of that place, as the UniDAC layer's metadata gives them
// over the same data source.
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"

#include <QUuid>
#include <memory>

namespace {

// Checks that catalog and schema restrictions on a PostgreSQL data source select one exact place.
// The test makes a schema holding one table t with one column n, then goes through a list of cases
// whose placeholders become real names at run time. In a case that finds, both rowsets show just
// that table and column; otherwise both are empty. The schema has to exist before the cases run
// and is dropped after them.
struct TAdoPlaceCase {
    const char* Name;
    const char* Catalog; // "$catalog": the data source's database; "$CATALOG" upper-cased
    const char* Schema;  // "$schema": the test's schema; "$SCHEMA" upper-cased
    bool Finds;
};

TEST(AdoOdbcCatalogFilter, TablesAndColumnsOfExactlyTheNamedPlace) {
    QString why;
    const QString dsn = AdoTestDsn("PG", &why);
    if (dsn.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString(AdoTestConnectionString("PG", dsn));
    conn.Open();
    // Twelve hex digits of a fresh UUID keep runs on a shared server apart. The name has only
    // lower-case letters, digits and underscores, so it can stand unquoted in the SQL.
    const QString schema =
        QStringLiteral("ado_place_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    conn.Execute(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    conn.Execute(QStringLiteral("CREATE TABLE %1.t (n INTEGER)").arg(schema));
    TADODataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText(QStringLiteral("SELECT current_database()"));
    ds.Open();
    const QString catalog = ds.Fields()[0]->AsString();
    ds.Close();
    // Empty text becomes a null variant, which leaves that restriction open. Text that is no
    // placeholder, such as "nowhere", goes through unchanged.
    const auto value = [&](const char* v) -> QVariant {
        const QString s = QString::fromLatin1(v);
        if (s.isEmpty())
            return QVariant();
        if (s == u"$catalog")
            return catalog;
        if (s == u"$CATALOG")
            return catalog.toUpper();
        if (s == u"$schema")
            return schema;
        if (s == u"$SCHEMA")
            return schema.toUpper();
        return s;
    };
    const TAdoPlaceCase cases[] = {
        {"SchemaAlone", "", "$schema", true},
        {"CatalogAndSchema", "$catalog", "$schema", true},
        {"CatalogOfNoDatabase", "nowhere", "$schema", false},
        {"CatalogInAnotherCase", "$CATALOG", "$schema", false},
        {"SchemaInAnotherCase", "", "$SCHEMA", false},
    };
    for (const TAdoPlaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new dataset for each case, so rows of an earlier case cannot pass for the result of
        // this one.
        TADODataSet rows;
        conn.OpenSchema(TSchemaInfo::siTables, {value(c.Catalog), value(c.Schema)}, {}, rows);
        EXPECT_EQ(ColumnTexts(rows, "TABLE_NAME"), c.Finds ? QStringList{"t"} : QStringList());
        if (c.Finds) {
            EXPECT_EQ(ColumnTexts(rows, "TABLE_CATALOG"), QStringList{catalog});
            EXPECT_EQ(ColumnTexts(rows, "TABLE_SCHEMA"), QStringList{schema});
        }
        conn.OpenSchema(TSchemaInfo::siColumns, {value(c.Catalog), value(c.Schema)}, {}, rows);
        EXPECT_EQ(ColumnTexts(rows, "COLUMN_NAME"), c.Finds ? QStringList{"n"} : QStringList());
    }
    conn.Execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
}

} // namespace
