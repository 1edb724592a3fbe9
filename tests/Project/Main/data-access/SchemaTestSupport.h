/*
 * Builds matching small databases on either engine, so that one test body can run against both and
 * compare the same rows. Start makes a module, connects it, fills it with the fixture of its
 * engine and only then binds the connection info; Stop removes what the test left on the server
 * and destroys the module. Both touch the process-wide log setting, which Start saves and Stop
 * puts back, so they belong in pairs. Tests name the schemas through SchemaA and SchemaB, because
 * the real names differ by engine and by test.
 */
#pragma once
// The schema fixture of the schema tests: two schemas, a composite primary key, a unique index, a
// view, remarks and Japanese names, on SQLite (the attached database "other" is the second
// schema) or on the PostgreSQL test cluster (two schemas of the test's own).
#include "SchemaConnectionMod.h"

#include "Platform/Data/Field.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"

#include "tests/support/QtPrint.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// An unset variable and one set to nothing both count as not configured, since the byte array is
// empty in either case.
inline bool PgConfigured() {
    return !qgetenv("ORVANTA_TEST_PG_HOST").isEmpty();
}

// Skips (or fails under ORVANTA_REQUIRE_SERVERS=1) without the PostgreSQL test server.
#define SCHEMA_REQUIRE_PG()                                                                                  \
    do {                                                                                                     \
        if (!PgConfigured()) {                                                                               \
            if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")                                                   \
                FAIL() << "the PostgreSQL test server is not set (ORVANTA_TEST_PG_HOST)";                    \
            GTEST_SKIP() << "the PostgreSQL test server is not set (ORVANTA_TEST_PG_HOST)";                  \
        }                                                                                                    \
    } while (0)

// Callable only while a test runs: outside one, current_test_info() is null and is dereferenced
// here.
inline QString SchemaTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("sc_%1_%2")
                       .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
                       .toLower();
    // Parameterized tests have slashes in their suite and test names, so "Engines/WaitDialog" ends
    // up as "engines_waitdialog".
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    // PostgreSQL cuts identifiers at 63 bytes, which could cut off the "_a" and "_b" that Make
    // appends and turn two schemas into one. A longer name becomes 40 characters plus at most 5
    // digits, 47 with the suffix. The hash covers the full name, so tests that share their first
    // 40 characters still tend to differ.
    if (name.size() > 50)
        name = name.left(40) + QString::number(qHash(name) % 100000);
    return name;
}

// Rows of a schema table as "field=value" texts of the named fields, in the table's order.
inline QStringList Rows(TMemTable& t, const QStringList& fields) {
    QStringList out;
    // The walk below moves the table's own cursor, so the caller's position is kept and put back
    // at the end.
    const TBookmark keep = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList cells;
        for (const QString& f : fields) {
            TField* field = t.FieldByName(f);
            // A NULL gets its own text, so a test can tell it from an empty string.
            cells << (field->IsNull() ? QStringLiteral("<null>") : field->AsString());
        }
        // A row ends up as its bare values in the order of the requested fields, for example
        // "品目|item_id".
        out << cells.join(u'|');
    }
    // The bookmark may point at no row, for instance in an empty table, so it is checked before
    // the jump.
    if (t.BookmarkValid(keep))
        t.GotoBookmark(keep);
    return out;
}

// Not a gtest fixture by itself: a suite inherits it beside the gtest class and calls Start and
// Stop from SetUp and TearDown.
class SchemaFixtureBase : public TTestProgramFolders {
protected:
    using TEngine = TSchemaConnectionMod::TEngine;

    void Start(TEngine engine, const QString& connectionName = QStringLiteral("スキーマ接続")) {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        // Switched off before the module exists, so it is already off when the connection info is
        // bound.
        ApplicationSettei.AutoSqlLogSave = false;
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(connectionName);
        FInfo.SetConnectionName(connectionName);
        FInfo.SetConnetionNode(FNode);
        FMod = Make(engine);
        FMod->Conn.Connect();
        if (engine == TEngine::Sqlite)
            MakeSqliteFixture(*FMod);
        else
            MakePgFixture(*FMod);
        FMod->SetConnectionInfo(&FInfo);
    }
    void Stop() {
        // gtest runs TearDown even when SetUp skipped before Start, and then there is no module.
        if (FMod) {
            // Schemas on the server outlive the connection, so they are dropped while it is still
            // open. The SQLite files go with the temporary folder.
            if (FMod->Engine == TEngine::Postgres && FMod->Conn.Connected()) {
                for (const QString& s : FMod->Schemas)
                    FMod->Exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(s));
            }
            FMod->SetTemporaryMode(true); // no cache written by the test's own disconnect
            FMod->BeforeDestruction();
        }
        FMod.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Returns a module that is set up but not connected. A second call in the same test gives a
    // module over the same database file or the same two schemas, because the names depend only on
    // the folder and the running test.
    std::unique_ptr<TSchemaConnectionMod> Make(TEngine engine) {
        auto m = std::make_unique<TSchemaConnectionMod>(FDb.filePath(QStringLiteral("main.db")));
        m->Engine = engine;
        if (engine == TEngine::Postgres) {
            m->Conn.SetProviderName(QStringLiteral("PostgreSQL"));
            m->Conn.SetSpecificOptions({});
            m->Conn.SetServer(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_HOST")));
            // A missing or non-numeric port gives 0.
            m->Conn.SetPort(qgetenv("ORVANTA_TEST_PG_PORT").toInt());
            m->Conn.SetUsername(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_USER")));
            m->Conn.SetPassword(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_PASSWORD")));
            m->Conn.SetDatabase(QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_PG_DB")));
            const QString base = SchemaTestName();
            m->Schemas = {base + QStringLiteral("_a"), base + QStringLiteral("_b")};
        }
        m->AfterConstruction();
        return m;
    }
    void MakeSqliteFixture(TSchemaConnectionMod& m) {
        // An attachment belongs to the connection and not to the file, so each new connection
        // needs it again before "other" can be named.
        m.Exec(QStringLiteral("ATTACH DATABASE '%1' AS other").arg(FDb.filePath(QStringLiteral("other.db"))));
        // These statements can run again over existing files: IF NOT EXISTS keeps the objects, and
        // emptying _comments first keeps the remarks from doubling. SQLite has no COMMENT ON, so
        // remarks are rows of that table, with a NULL col for the remark of the table itself.
        for (
            const char* sql : {
                "CREATE TABLE IF NOT EXISTS _comments (tbl TEXT, col TEXT, comment TEXT)",
                "CREATE TABLE IF NOT EXISTS \"受注\" (\"受注番号\" INTEGER, \"行番号\" INTEGER,"
                " \"商品\" TEXT NOT NULL DEFAULT 'なし', PRIMARY KEY (\"受注番号\", \"行番号\"))",
                "CREATE TABLE IF NOT EXISTS customers (id INTEGER PRIMARY KEY AUTOINCREMENT, code VARCHAR(10),"
                " name TEXT)",
                "CREATE UNIQUE INDEX IF NOT EXISTS customers_code ON customers (code)",
                "CREATE VIEW IF NOT EXISTS v_orders AS SELECT \"受注番号\", \"商品\" FROM \"受注\"",
                "DELETE FROM _comments",
                "INSERT INTO _comments VALUES ('受注', NULL, '受注明細'), ('受注', '商品', '商品名\r\n改行あり')",
                "CREATE TABLE IF NOT EXISTS other.\"品目\" (item_id INTEGER PRIMARY KEY, label TEXT)",
                "CREATE TABLE IF NOT EXISTS other.customers (x INTEGER)",
            })
            m.Exec(QString::fromUtf8(sql));
    }
    void MakePgFixture(TSchemaConnectionMod& m) {
        const QString a = m.Schemas[0], b = m.Schemas[1];
        for (const QString& s : m.Schemas) {
            // A run that broke off before Stop leaves its schemas behind, and CREATE SCHEMA would
            // then fail.
            m.Exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(s));
            m.Exec(QStringLiteral("CREATE SCHEMA \"%1\"").arg(s));
        }
        // The order matters: the index, the view and the remarks refer to tables created earlier
        // in the list.
        for (const QString& sql : {
                 QStringLiteral(
                     "CREATE TABLE \"%1\".\"受注\" (\"受注番号\" integer, \"行番号\" integer,"
                     " \"商品\" varchar(20) NOT NULL DEFAULT 'なし', PRIMARY KEY (\"受注番号\", \"行番号\"))")
                     .arg(a),
                 QStringLiteral(
                     "CREATE TABLE \"%1\".customers (id integer PRIMARY KEY, code varchar(10), name text)")
                     .arg(a),
                 QStringLiteral("CREATE UNIQUE INDEX customers_code ON \"%1\".customers (code)").arg(a),
                 QStringLiteral(
                     "CREATE VIEW \"%1\".v_orders AS SELECT \"受注番号\", \"商品\" FROM \"%1\".\"受注\"")
                     .arg(a),
                 QStringLiteral("COMMENT ON TABLE \"%1\".\"受注\" IS '受注明細'").arg(a),
                 QStringLiteral("COMMENT ON COLUMN \"%1\".\"受注\".\"商品\" IS E'商品名\\r\\n改行あり'")
                     .arg(a),
                 QStringLiteral("CREATE TABLE \"%1\".\"品目\" (item_id integer PRIMARY KEY, label text)")
                     .arg(b),
                 QStringLiteral("CREATE TABLE \"%1\".customers (x integer)").arg(b),
             })
            m.Exec(sql);
    }
    // The two schema names as the fixture's rows show them.
    QString SchemaA() const {
        return FMod->Engine == TEngine::Sqlite ? QStringLiteral("main") : FMod->Schemas[0];
    }
    QString SchemaB() const {
        return FMod->Engine == TEngine::Sqlite ? QStringLiteral("other") : FMod->Schemas[1];
    }

    // Declared before FMod, so the folder is still there when the module is destroyed, even if
    // Stop did not run.
    QTemporaryDir FDb;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TSchemaConnectionMod> FMod;
    bool FOldAutoSave = false;
};
