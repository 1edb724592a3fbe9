/*
 * Creates a small schema in a fresh SQLite file, MariaDB database or PostgreSQL schema, then opens
 * the program's own connection module on it so that pane tests run against real metadata. Start
 * picks the connection parameters for the engine, writes the definition workbook, fills the
 * settings node, makes the tables through a separate short-lived connection and then opens the
 * module. Tests change and read data through Sql and Select on that same open connection, and Stop
 * undoes the global state. The fixture's members hold what Start built, so a test calls Start
 * first and Stop last.
 */
#pragma once
// The fixture of the schema pane tests: a UniDAC connection to SQLite or the PostgreSQL test
// server with a small schema the test makes (a composite key, a unique index, a view, names and
// values holding quotes) and a table-definition workbook that gives Japanese names.
#include "Platform/Data/Field.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniMySqlSupport.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SkinScreenshot.h"
#include "tests/support/TestDatMod.h"

#include <QTemporaryDir>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace SchemaPaneTest {

// MySqlOdbc: the MariaDB test server through its ODBC data source (the ODBC provider).
enum class TEngine { Sqlite, Postgres, MySql, MySqlOdbc };

// A value that matches none of the first three falls through to the last name, so a new engine
// needs its own branch here.
inline const char* EngineName(TEngine e) {
    return e == TEngine::Sqlite     ? "SQLite"
           : e == TEngine::Postgres ? "PostgreSQL"
           : e == TEngine::MySql    ? "MySQL"
                                    : "MySQLOverOdbc";
}

// The MariaDB data source scripts/test-servers registers; empty (with why) when it is not set.
inline QString MyOdbcDsn(QString* why) {
    const QString dsn = QString::fromLocal8Bit(qgetenv("ORVANTA_TEST_ODBC_MY_DSN"));
    // Both variables are needed: the name picks the data source and ODBCSYSINI tells the driver
    // manager where its configuration lies. The message is written when either is missing, and a
    // null why skips it.
    if ((dsn.isEmpty() || qgetenv("ODBCSYSINI").isEmpty()) && why)
        *why = QStringLiteral("ODBC data source for MariaDB not available: ORVANTA_TEST_ODBC_MY_DSN and "
                              "ODBCSYSINI are not set (run the tests through ./test)");
    return qgetenv("ODBCSYSINI").isEmpty() ? QString() : dsn;
}

// Puts each setting on its own line with a closing newline: {"A=1", "B=2"} becomes "A=1\nB=2\n".
inline QString Lines(const QStringList& l) {
    return l.join(u'\n') + u'\n';
}

// Stop copes with a Start that returned false, because the connection module exists only once the
// server checks have passed. A derived test can therefore call Stop from TearDown whatever Start
// answered.
class TSchemaFixture : public TTestProgramFolders {
public:
    // Connects and reads the schema; false (with why) when the engine's server is missing.
    bool Start(TEngine engine, const QString& kakoi, QString& why) {
        // The engine is stored first because MakeTables reads it. The global log setting is saved
        // before any early return, so Stop puts back the real value even after a failed Start.
        FEngine = engine;
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString param, options;
        if (engine == TEngine::Sqlite) {
            param = Lines({"ProviderName=SQLite", "Database=" + FDir.filePath("schema.db")});
            options = Lines({"ForceCreateDatabase=True"});
        } else if (engine == TEngine::MySql) {
            if (!MyServerConfigured(&why))
                return false;
            // The CREATE statements in MakeTables have no IF NOT EXISTS, so each Start needs a
            // database without these tables.
            FSchema = MyFreshDatabase();
            param = Lines({"ProviderName=MySQL", "Server=" + TestServerValue("MY", "HOST"),
                           "Port=" + TestServerValue("MY", "PORT"), "Database=" + FSchema,
                           "Username=" + TestServerValue("MY", "USER"),
                           "Password=" + TestServerValue("MY", "PASSWORD")});
        } else if (engine == TEngine::MySqlOdbc) {
            const QString dsn = MyOdbcDsn(&why);
            if (!MyServerConfigured(&why) || dsn.isEmpty())
                return false;
            FSchema = MyFreshDatabase();
            // The whole ODBC connection string travels in the Server value. INITSTMT makes the
            // driver run the ANSI_QUOTES statement on connecting, and the braces keep that
            // statement together as one value. This is why only the native MySQL branch sends it
            // by hand after Open.
            param = Lines({"ProviderName=ODBC",
                           "Server=DSN=" + dsn + ";DATABASE=" + FSchema + ";INITSTMT={" + AnsiQuotes() + "}",
                           "Username=" + TestServerValue("MY", "USER"),
                           "Password=" + TestServerValue("MY", "PASSWORD")});
        } else {
            if (!PgServerConfigured(&why))
                return false;
            FSchema = PgFreshSchema();
            param = Lines({"ProviderName=PostgreSQL", "Server=" + TestServerValue("PG", "HOST"),
                           "Port=" + TestServerValue("PG", "PORT"), "Database=" + TestServerValue("PG", "DB"),
                           "Username=" + TestServerValue("PG", "USER"),
                           "Password=" + TestServerValue("PG", "PASSWORD")});
            // Points the connection at the schema in which MakeTables creates its tables; the
            // database itself is the shared one from the server settings.
            options = Lines({"Schema=" + FSchema});
        }
        WriteDefinitions(FDir.filePath("defs.xlsx"));
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("スキーマ画面"));
        FNode.SetConnectionType(QStringLiteral("UniDAC"));
        FNode.SetKakoi(kakoi);
        TUnidacConnectionMod::SetAsyncExec(FNode, false);
        TUnidacConnectionMod::SetConnectionNode(FNode, param);
        TUnidacConnectionMod::SetSpecificOptionsConnectionNode(FNode, options);
        TXMLTableDefType def(FNode.AppendChild(QStringLiteral("TableDef")));
        def.SetTableDefMode(QStringLiteral("tdFileList"));
        def.SetTableDefFileName(FDir.filePath("defs.xlsx"));
        def.SetTableListSheetName(QStringLiteral("テーブル一覧"));
        // Cell positions are column:row counted from 1, while WriteDefinitions counts from 0. The
        // table list starts at "1:3", which is column 0, row 2 there, and the field lists start at
        // "1:5", which is column 0, row 4. Change both sides together.
        def.SetSchemaCell(QStringLiteral("1:3"));
        def.SetTableNameCell(QStringLiteral("2:3"));
        def.SetTableJapaneseNameCell(QStringLiteral("3:3"));
        def.SetTableCommentCell(QStringLiteral("4:3"));
        def.SetFieldNameCell(QStringLiteral("1:5"));
        def.SetFieldJapaneseNameCell(QStringLiteral("2:5"));
        def.SetFieldCommentCell(QStringLiteral("3:5"));
        FInfo.SetConnectionName(QStringLiteral("スキーマ画面"));
        FInfo.SetConnetionNode(FNode);
        // The schema is made before the connection module reads it.
        MakeTables();
        // AfterConstruction is called by hand once the object is complete, and Stop makes the
        // matching BeforeDestruction call before it frees the module.
        FConn = std::make_unique<TUnidacConnectionMod>();
        FConn->AfterConstruction();
        FConn->SetConnectionInfo(&FInfo);
        FConn->SetTemporaryMode(false);
        // An OK answer is queued before Open in case it shows a message, and the script is cleared
        // afterwards so that the answer does not linger into the test's own dialogs.
        ScriptedDialogs().ExpectMessage(mrOk);
        FConn->Open();
        ScriptedDialogs().Clear();
        if (engine == TEngine::MySql)
            Sql(AnsiQuotes());
        // FDat gets a plain pointer while FConn keeps ownership, so anything that reaches the
        // connection through FDat must be gone before Stop.
        FDat.Conn = FConn.get();
        CommonMod = &FCommon;
        return true;
    }
    // The global pointer is cleared first because it points into this fixture, which dies with the
    // test.
    void Stop() {
        CommonMod = nullptr;
        if (FConn) {
            FConn->SetTemporaryMode(true);
            FConn->BeforeDestruction();
            FConn.reset();
        }
        ScriptedDialogs().Clear();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }

    // The tests write names in double quotes, as their saved connection quotes them: their MariaDB
    // sessions read them so (the server's default mode takes them for strings).
    static QString AnsiQuotes() {
        return QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES')");
    }
    void Sql(const QString& sql) {
        TUniQuery q(&FConn->MainConnection);
        // With parameter checking off, a colon inside the SQL text is not taken for the start of a
        // parameter.
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Execute();
    }
    // The rows of a select as "a|b|c" lines (NULL as <null>).
    QStringList Select(const QString& sql) {
        TUniQuery q(&FConn->MainConnection);
        q.SetParamCheck(false);
        q.SetSQL(sql);
        q.Open();
        q.FetchAll();
        // Selecting all columns of the second row of 受注 gives "1|2|O'Brien|50|<null>|<null>". A
        // bar inside a value is not escaped.
        QStringList out;
        TDataSet& d = q.DataSet();
        for (d.First(); !d.Eof(); d.Next()) {
            QStringList cells;
            for (int i = 0; i < d.FieldCount(); ++i)
                cells << (d.Fields()[i]->IsNull() ? QStringLiteral("<null>") : d.Fields()[i]->AsString());
            out << cells.join(u'|');
        }
        return out;
    }
    // Compares names exactly, case included, and returns the position in the connection's table
    // list, or -1 when the name is absent. LoadTable casts its index to size_t, so -1 must not be
    // passed on to it.
    int TableIndex(const QString& name) const {
        const TTableInfoList& l = FConn->DBTableList();
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].TableName == name)
                return int(i);
        return -1;
    }
    // Loads the table's columns and indexes as the main window does before showing it.
    void LoadTable(int index) {
        const TTableInfo& e = FConn->DBTableList()[size_t(index)];
        FConn->GetScheamaOfTable(e.TableNo, e.SchemaName, e.CatalogName, e.TableName);
    }

    TEngine FEngine = TEngine::Sqlite;
    QString FSchema;
    // Declared before FConn and so destroyed after it: the folder holding the SQLite file outlives
    // the connection that has it open.
    QTemporaryDir FDir;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TUnidacConnectionMod> FConn;
    TTestDatMod FDat;
    TCommonMod FCommon;
    bool FOldAutoSave = false;

private:
    // Works over a connection of its own that is closed before the module opens, so the module
    // meets a finished schema.
    void MakeTables() {
        std::unique_ptr<TUniConnection> c;
        if (FEngine == TEngine::Sqlite)
            c = MakeSqliteConnection(FDir.filePath("schema.db"));
        else if (FEngine == TEngine::MySql || FEngine == TEngine::MySqlOdbc)
            c = MakeMyConnection(FSchema);
        else
            c = MakePgConnection(FSchema);
        c->Connect();
        // The names below stand in double quotes, which MariaDB reads as strings by default. The
        // ODBC engine needs this too, because its tables are made over the native connection,
        // where INITSTMT plays no part.
        if (FEngine == TEngine::MySql || FEngine == TEngine::MySqlOdbc) {
            TUniQuery q(c.get());
            q.SetParamCheck(false);
            q.SetSQL(AnsiQuotes());
            q.Execute();
        }
        // The product column is part of an index, and MySQL does not index a TEXT column without a
        // prefix length, hence the bounded type for the servers.
        const QString text =
            FEngine == TEngine::Sqlite ? QStringLiteral("TEXT") : QStringLiteral("varchar(40)");
        // MySQL reads a backslash in a literal as an escape: the stored value is back\slash
        // everywhere.
        const QString backslash = FEngine == TEngine::MySql || FEngine == TEngine::MySqlOdbc
                                      ? QStringLiteral("back\\\\slash")
                                      : QStringLiteral("back\\slash");
        // The order counts: tables come before the indexes, view and rows that use them. Doubled
        // quotes stand for one, so the fifth column is named say "hi" and the third product is the
        // plain text '; DROP TABLE customers; -- with its leading quote. Table customers stays
        // empty.
        const QStringList sql = {
            QStringLiteral(
                "CREATE TABLE \"受注\" (\"受注番号\" INTEGER NOT NULL, \"行番号\" INTEGER NOT NULL,"
                " \"商品\" %1 NOT NULL DEFAULT 'なし', qty INTEGER, \"say \"\"hi\"\"\" %1,"
                " \"o'clock\" %1, PRIMARY KEY (\"受注番号\", \"行番号\"))")
                .arg(text),
            QStringLiteral("CREATE UNIQUE INDEX \"受注_商品\" ON \"受注\" (\"商品\", \"行番号\")"),
            QStringLiteral("CREATE INDEX \"idx 'q'\" ON \"受注\" (qty)"),
            QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name %1)").arg(text),
            QStringLiteral("CREATE VIEW v_orders AS SELECT \"受注番号\", \"商品\" FROM \"受注\""),
            QStringLiteral("INSERT INTO \"受注\" VALUES (1, 1, 'りんご', 5, 'a\"b', 'x')"),
            QStringLiteral("INSERT INTO \"受注\" VALUES (1, 2, 'O''Brien', 50, NULL, NULL)"),
            QStringLiteral("INSERT INTO \"受注\" VALUES (2, 1, '''; DROP TABLE customers; --', NULL, NULL, "
                           "'5')"),
            QStringLiteral("INSERT INTO \"受注\" VALUES (3, 1, '%1', 7, NULL, NULL)").arg(backslash),
        };
        for (const QString& s : sql) {
            TUniQuery q(c.get());
            q.SetParamCheck(false);
            q.SetSQL(s);
            q.Execute();
        }
        c->Disconnect();
    }
    // The view v_orders and the column 行番号 are left out on purpose of the data below, so tests
    // also meet names without a logical name or remark.
    static void WriteDefinitions(const QString& file) {
        TWorkbookWriter w(file);
        const int list = w.AddSheet(QStringLiteral("テーブル一覧"));
        const char* tables[][4] = {{"", "受注", "受注明細", "受注の明細行"}, {"", "customers", "顧客", ""}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                w.WriteText(list, c, 2 + r, QString::fromUtf8(tables[r][c]));
        // Adds one sheet named after the table, with the field name, logical name and remark in
        // the first three columns.
        auto columns = [&](const QString& sheet, std::vector<std::array<const char*, 3>> rows) {
            const int s = w.AddSheet(sheet);
            for (size_t r = 0; r < rows.size(); ++r)
                for (int c = 0; c < 3; ++c)
                    w.WriteText(s, c, 4 + int(r), QString::fromUtf8(rows[r][size_t(c)]));
        };
        columns(QStringLiteral("受注"),
                {{"受注番号", "受注No", "伝票の番号"}, {"商品", "品名", ""}, {"qty", "数量", "個数"}});
        columns(QStringLiteral("customers"), {{"id", "顧客ID", ""}, {"name", "顧客名", ""}});
        w.Save();
    }
};

// A screenshot test of a pane over the SQLite schema, one case a skin (TSkinScope in the test).
class TSchemaScreenshotTest : public ::testing::TestWithParam<TScreenshotSkin>, protected TSchemaFixture {
protected:
    // SQLite needs no server and Start returns false only for a missing one, so a false here is a
    // failure and not a reason to skip.
    void SetUp() override {
        QString why;
        ASSERT_TRUE(Start(TEngine::Sqlite, QStringLiteral("\""), why)) << why.toStdString();
    }
    void TearDown() override { Stop(); }
};

} // namespace SchemaPaneTest
