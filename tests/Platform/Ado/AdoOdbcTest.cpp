// The MSDASQL route: ADO connections, commands, datasets and OLE DB schema rowsets over the ODBC
// driver, against SQLite (a fresh file per test) and the PostgreSQL test server.
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"
#include "Platform/Uni/UniMonitor.h"

#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace {

// Runs ADO connections, commands, datasets and schema rowsets over ODBC, against a SQLite file and
// then a PostgreSQL server. The SQLite fixture prepares a connection but leaves opening it to the
// test, since several tests first change the string or attach handlers. The PostgreSQL fixture
// opens the connection itself and makes a schema, which it drops afterwards. Both skip their tests
// when no data source is available. Tests that change data read it back with a separate query on
// the same connection, so they see what reached the table and not what a dataset still holds.
class AdoOdbcSqlite : public testing::Test {
protected:
    QTemporaryDir Dir;
    QString Dsn;
    // Held by pointer so that a test can destroy the connection while a dataset is still using it.
    // Members are destroyed in reverse order, so the connection goes before Dir removes the folder
    // with the database file.
    std::unique_ptr<TADOConnection> Conn;

    void SetUp() override {
        QString why;
        Dsn = AdoTestDsn("SQLITE", &why);
        // After a skip in SetUp, GoogleTest does not run the test body, so no test meets the null
        // Conn.
        if (Dsn.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Conn = std::make_unique<TADOConnection>();
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(ConnectionString());
    }
    // The data source with its file replaced by this test's own, through MSDASQL's Extended
    // Properties (the ODBC string itself).
    QString ConnectionString(const QString& more = QString()) const {
        // The braces keep the path a single value inside the ODBC string. Text passed in more
        // lands inside Extended Properties and belongs to the ODBC string, while text a caller
        // appends to the result becomes an ADO attribute. The three values go into one arg call,
        // so a percent sign in the path is not taken for a placeholder.
        return AdoJoinConnectionString(
            {{"Provider", "MSDASQL"},
             {"Extended Properties",
              QStringLiteral("DSN=%1;Database={%2}%3").arg(Dsn, Dir.filePath("t.db"), more)},
             {"Persist Security Info", "False"}});
    }
    void Exec(const QString& sql) { Conn->Execute(sql); }
};

TEST_F(AdoOdbcSqlite, CommandsReportTheRowsTheyChanged) {
    Conn->Open();
    ASSERT_TRUE(Conn->Connected());
    EXPECT_EQ(Conn->Route(), TAdoRoute::arOdbc);
    Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE)");
    TADOCommand cmd(Conn.get());
    cmd.SetCommandText("INSERT INTO t (id, name, amount) VALUES (:id, :name, :amount)");
    // The parameters are collected from the :names as soon as the text is set, so they can be
    // counted and filled before the first run.
    ASSERT_EQ(cmd.Parameters().Count(), 3);
    for (int i = 1; i <= 3; ++i) {
        cmd.Parameters().ParamByName("id").SetAsInteger(i);
        cmd.Parameters().ParamByName("name").SetAsString(QStringLiteral("名前%1").arg(i));
        cmd.Parameters().ParamByName("amount").SetAsFloat(i * 1.5);
        // One command serves three runs with new values, and each run reports its own single row.
        // The amounts stored are 1.5, 3.0 and 4.5.
        EXPECT_EQ(cmd.Execute(), 1);
    }
    int n = 0;
    // IDs 2 and 3 meet the condition, so the count handed back through n is 2.
    Conn->Execute("UPDATE t SET amount = amount + 1 WHERE id >= 2", n);
    EXPECT_EQ(n, 2);
    TADOQuery q(Conn.get());
    q.SetSQL("DELETE FROM t WHERE id = :id");
    q.ParamByName("id").SetAsInteger(3);
    // ExecSQL returns the count, and RowsAffected still gives the same number afterwards.
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(q.RowsAffected(), 1);
}

TEST_F(AdoOdbcSqlite, ADatasetHoldsTheRowsWithFieldsNamedByTheColumns) {
    Conn->Open();
    Exec("CREATE TABLE t (id INTEGER, name VARCHAR(40))");
    Exec("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    TADODataSet ds(Conn.get());
    ds.SetCommandText("SELECT id, name FROM t WHERE id >= :low ORDER BY id");
    ds.ParamByName("low").SetAsInteger(2);
    ds.Open();
    ASSERT_TRUE(ds.Active());
    ASSERT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Fields()[0]->FieldName(), QStringLiteral("id"));
    EXPECT_EQ(ColumnTexts(ds, "name"), (QStringList{"b", "c"}));
    // A parameter value that looks like SQL stays a value.
    ds.Close();
    // Spliced into the statement, this text would match all three rows. Bound as a value it is
    // text that cannot be read as a number, and SQLite sorts integers below text, so no id is
    // greater or equal and no row comes back.
    ds.ParamByName("low").SetAsString("0 OR 1=1");
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    // MaxRecords limits the rows fetched.
    ds.Close();
    // A lower bound of 0 matches all three rows, so the count of 2 can come only from the limit.
    ds.ParamByName("low").SetAsInteger(0);
    ds.SetMaxRecords(2);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(AdoOdbcSqlite, ATableOpensByNameAndAWeirdNameStaysOneName) {
    Conn->Open();
    // The doubled quote is SQL's way to write one quote inside a quoted name, so the table's real
    // name is: odd " name.
    Exec("CREATE TABLE \"odd \"\" name\" (x INTEGER)");
    Exec("INSERT INTO \"odd \"\" name\" VALUES (7)");
    TADOTable t(Conn.get());
    // The name is given plain, with its single quote and its spaces. Quoting it for the statement
    // is left to the table component, which must double the quote again.
    t.SetTableName("odd \" name");
    t.SetTableDirect(true);
    t.Open();
    EXPECT_EQ(ColumnTexts(t, "x"), QStringList{"7"});
}

TEST_F(AdoOdbcSqlite, ADatasetKeepsItsRowsWhenItsConnectionIsDestroyed) {
    Conn->Open();
    Exec("CREATE TABLE t (x INTEGER)");
    Exec("INSERT INTO t VALUES (1), (2)");
    TADOQuery q(Conn.get());
    q.SetSQL("SELECT x FROM t ORDER BY x");
    q.Open();
    // Destroying the connection must detach the dataset and not leave it with a dangling pointer:
    // Connection() becomes null while the rows already fetched stay readable. Opening again then
    // fails because there is nothing to open through.
    Conn.reset();
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_EQ(ColumnTexts(q, "x"), (QStringList{"1", "2"}));
    q.Close();
    EXPECT_THROW(q.Open(), EADOError);
}

TEST_F(AdoOdbcSqlite, PendingChangesGoToTheBaseTableInOneBatch) {
    Conn->Open();
    Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), note VARCHAR(20))");
    Exec("INSERT INTO t VALUES (1, 'a', NULL), (2, 'b', 'x'), (3, 'c', 'y')");
    TADOQuery q(Conn.get());
    q.SetLockType(TADOLockType::ltBatchOptimistic);
    // calc is computed and has no column in the table, so the statements that write the changes
    // back must leave it out.
    q.SetSQL("SELECT id, name, note, id * 10 AS calc FROM t ORDER BY id");
    q.Open();
    ASSERT_TRUE(q.Locate("id", 1));
    q.Edit();
    q.FieldByName("name")->SetAsString("A");
    q.Post();
    ASSERT_TRUE(q.Locate("id", 2));
    q.Delete();
    q.Append();
    q.FieldByName("id")->SetAsInteger(4);
    q.FieldByName("name")->SetAsString("d");
    q.Post();
    // Up to here the update, the delete and the insert exist only in the dataset. This call sends
    // the three together, and after a success no change is left pending.
    q.UpdateBatch();
    EXPECT_EQ(q.ChangeCount(), 0);
    TADOQuery check(Conn.get());
    // Each row is folded into one text for comparison. Joining with NULL gives NULL in SQL, so
    // coalesce turns an empty note into a dash; without it rows 1 and 4 would vanish into NULL.
    check.SetSQL("SELECT id || ':' || name || ':' || coalesce(note, '-') AS r FROM t ORDER BY id");
    check.Open();
    EXPECT_EQ(ColumnTexts(check, "r"), (QStringList{"1:A:-", "3:c:y", "4:d:-"}));
}

TEST_F(AdoOdbcSqlite, AChangeThatWouldTouchTwoRowsKeepsNothing) {
    Conn->Open();
    // The table has no primary key, so a row can be found again only by its values, and (1,
    // 'same') fits two rows.
    Exec("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
    Exec("INSERT INTO t VALUES (1, 'same'), (1, 'same'), (2, 'other')");
    TADOQuery q(Conn.get());
    q.SetSQL("SELECT a, b FROM t ORDER BY a");
    q.Open();
    // The change to (2, 'other') fits exactly one row and would succeed by itself. It is here to
    // show that the failure of the other change keeps this one out of the table too.
    q.Last();
    q.Edit();
    q.FieldByName("b")->SetAsString("new");
    q.Post();
    q.First();
    q.Edit();
    q.FieldByName("b")->SetAsString("twice");
    q.Post();
    EXPECT_THROW(q.UpdateBatch(), EADOError);
    // After the failure both changes are still pending in the dataset, so the caller loses no
    // edits, and no transaction is left open on the connection.
    EXPECT_EQ(q.ChangeCount(), 2);
    EXPECT_FALSE(Conn->InTransaction());
    TADOQuery check(Conn.get());
    check.SetSQL("SELECT b FROM t ORDER BY a, b");
    check.Open();
    EXPECT_EQ(ColumnTexts(check, "b"), (QStringList{"same", "same", "other"}));
}

TEST_F(AdoOdbcSqlite, TransactionsCommitAndRollBack) {
    Conn->Open();
    Exec("CREATE TABLE t (x INTEGER)");
    Conn->SetIsolationLevel(TIsolationLevel::ilCursorStability);
    // BeginTrans answers the nesting level, which is 1 for an outermost transaction.
    EXPECT_EQ(Conn->BeginTrans(), 1);
    EXPECT_TRUE(Conn->InTransaction());
    Exec("INSERT INTO t VALUES (1)");
    Conn->RollbackTrans();
    EXPECT_FALSE(Conn->InTransaction());
    Conn->BeginTrans();
    Exec("INSERT INTO t VALUES (2)");
    Conn->CommitTrans();
    TADOQuery q(Conn.get());
    q.SetSQL("SELECT x FROM t");
    q.Open();
    // The row with 1 went with the rollback and the row with 2 was committed, so one row remains.
    EXPECT_EQ(ColumnTexts(q, "x"), QStringList{"2"});
}

TEST_F(AdoOdbcSqlite, ExecuteEventsSeeChangeAndCancelStatements) {
    Conn->Open();
    Exec("CREATE TABLE t (x INTEGER)");
    QStringList seen;
    // The handlers are attached after the CREATE TABLE, so that statement does not appear in the
    // list. The text is logged before it is changed, which is why the list shows the statement as
    // the caller gave it.
    Conn->OnWillExecute = [&](TADOConnection&, QString& text, TCursorType&, TADOLockType&, TCommandType&,
                              TEventStatus& status, TCustomADODataSet* rs) {
        seen << QStringLiteral("will:%1:%2").arg(text, rs ? "rs" : "cmd");
        if (text.contains("cancel me"))
            status = TEventStatus::esCancel;
        // The text comes by reference, and what the handler leaves in it is what runs. The caller
        // asks for 1 and the table receives 5.
        if (text == "INSERT INTO t VALUES (1)")
            text = "INSERT INTO t VALUES (5)";
    };
    Conn->OnExecuteComplete = [&](TADOConnection&, int affected, const TADOError* error, TEventStatus&,
                                  const QString&, TCustomADODataSet*) {
        seen << (error ? QStringLiteral("error") : QStringLiteral("done:%1").arg(affected));
    };
    Exec("INSERT INTO t VALUES (1)");
    // A cancelled statement raises EAbort and gets no completion entry, whereas the failing one
    // after it does report completion, with its error set.
    EXPECT_THROW(Exec("INSERT INTO t VALUES (2) -- cancel me"), EAbort);
    EXPECT_THROW(Exec("INSERT INTO missing VALUES (3)"), Exception);
    TADOQuery q(Conn.get());
    q.SetSQL("SELECT x FROM t");
    q.Open();
    EXPECT_EQ(ColumnTexts(q, "x"), QStringList{"5"});
    // Each entry that begins with will is followed by done or error, except the cancelled one. The
    // last pair comes from the query: rs shows that a dataset was passed, and done:1 counts its
    // single row.
    EXPECT_EQ(seen, (QStringList{"will:INSERT INTO t VALUES (1):cmd", "done:1",
                                 "will:INSERT INTO t VALUES (2) -- cancel me:cmd",
                                 "will:INSERT INTO missing VALUES (3):cmd", "error",
                                 "will:SELECT x FROM t:rs", "done:1"}));
}

TEST_F(AdoOdbcSqlite, TheLoginIsAskedPresetFromTheStringAndCanCancel) {
    Conn->Close();
    // Appended after the joined string, these are ADO attributes and not part of the ODBC string.
    // The login handler must receive them as its starting values.
    Conn->SetConnectionString(ConnectionString() + ";User ID=alice;Password=s3cret");
    Conn->SetLoginPrompt(true);
    QString askedUser, askedPassword;
    Conn->OnLogin = [&](TADOConnection&, QString& user, QString& password) {
        askedUser = user;
        askedPassword = password;
        // Abort raises EAbort out of the handler, and it has to reach the caller of Open
        // unchanged. The two values are copied first because nothing after this call runs.
        Abort();
    };
    EXPECT_THROW(Conn->Open(), EAbort);
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(askedUser, QStringLiteral("alice"));
    EXPECT_EQ(askedPassword, QStringLiteral("s3cret"));

    // Without a handler the registered default login answers; false cancels silently.
    Conn->OnLogin = nullptr;
    int asked = 0;
    SetADODefaultLoginHook(
        [&](const QString&, QString&, QString&) {
            ++asked;
            return false;
        },
        true);
    EXPECT_THROW(Conn->Open(), EAbort);
    EXPECT_EQ(asked, 1);
    // The hook is registered outside the connection and holds a reference to the local counter, so
    // it has to be removed before the test returns.
    SetADODefaultLoginHook({}, true);
    Conn->SetLoginPrompt(false);
    // With the prompt off, the same string opens without asking a handler or a hook.
    Conn->Open();
    EXPECT_TRUE(Conn->Connected());
}

TEST_F(AdoOdbcSqlite, WillConnectMayCancelTheConnect) {
    // A connect cancelled from this event raises EADOError, unlike a cancelled login or a
    // cancelled statement, which raise EAbort.
    Conn->OnWillConnect = [](TADOConnection&, QString&, QString&, QString&, TConnectOption&,
                             TEventStatus& status) { status = TEventStatus::esCancel; };
    EXPECT_THROW(Conn->Open(), EADOError);
    EXPECT_FALSE(Conn->Connected());
}

TEST_F(AdoOdbcSqlite, NoMonitorLineCarriesAPasswordOfTheString) {
    // One password sits inside the ODBC string and the other is an ADO attribute, so masking has
    // to cover both levels.
    Conn->SetConnectionString(ConnectionString(";SSLPassword=topsecret1") + ";Password=topsecret2");
    QStringList lines;
    TUniSQLMonitor monitor;
    monitor.OnSQL = [&](const TUniMonitorEvent& e) { lines << e.Text + u'\n' + e.Params; };
    // The monitor is switched on before the open, because the connect itself is the step most
    // likely to show the connection string.
    monitor.SetActive(true);
    Conn->Open();
    Exec("CREATE TABLE t (x INTEGER)");
    Conn->Close();
    monitor.SetActive(false);
    // Without this check an empty list would let the loop below pass without having looked at a
    // single line.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains("topsecret1")) << l.toStdString();
        EXPECT_FALSE(l.contains("topsecret2")) << l.toStdString();
    }
    // The common beginning of both passwords is searched for, so one check covers the two.
    EXPECT_FALSE(Conn->MaskedConnectionString().contains("topsecret"));
}

TEST_F(AdoOdbcSqlite, AFailedConnectNamesNoPassword) {
    // This replaces the string from SetUp with a data source name that does not exist, so the open
    // fails while two passwords are in play: one as an attribute, one inside the quoted extended
    // properties.
    Conn->SetConnectionString(QStringLiteral(
        "Provider=MSDASQL;Data Source=no_such_dsn_here;Password=hunter2;Extended Properties='SSLPwd=hunter3'"));
    try {
        Conn->Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().contains("hunter2")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("hunter3")) << e.Message().toStdString();
    }
    EXPECT_FALSE(Conn->Connected());
}

TEST_F(AdoOdbcSqlite, SchemaRowsetsCarryTheOleDbColumnsAndAdoTypes) {
    Conn->Open();
    // The two-column key gives the primary key rowset an order to report, and the mix of NOT NULL
    // and nullable columns gives IS_NULLABLE both values.
    Exec("CREATE TABLE orders (shop INTEGER NOT NULL, num INTEGER NOT NULL, code VARCHAR(12), "
         "note TEXT, PRIMARY KEY (shop, num))");
    Exec("CREATE INDEX orders_code ON orders (code)");
    // An underscore in an SQL pattern stands for any one character. If the restriction a_b were
    // used as a pattern it would match axb as well, and column y would appear beside x.
    Exec("CREATE TABLE a_b (x INTEGER)");
    Exec("CREATE TABLE axb (y INTEGER)");
    TADODataSet ds;
    Conn->OpenSchema(TSchemaInfo::siTables, {}, {}, ds);
    for (const char* col : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE", "DESCRIPTION"})
        EXPECT_NE(ds.FindField(col), nullptr) << col;
    EXPECT_TRUE(ColumnTexts(ds, "TABLE_NAME").contains("orders"));

    Conn->OpenSchema(TSchemaInfo::siColumns, {QVariant(), QVariant(), "orders"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), (QStringList{"shop", "num", "code", "note"}));
    EXPECT_EQ(ColumnTexts(ds, "ORDINAL_POSITION"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(ColumnTexts(ds, "IS_NULLABLE"), (QStringList{"False", "False", "True", "True"}));
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", "shop"));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adInteger));
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", "code"));
    const int codeType = ds.FieldByName("DATA_TYPE")->AsInteger();
    // The driver may describe the text as narrow or wide, so both types are accepted. The length
    // is the declared 12 in either case.
    EXPECT_TRUE(codeType == adVarChar || codeType == adVarWChar) << codeType;
    EXPECT_EQ(ds.FieldByName("CHARACTER_MAXIMUM_LENGTH")->AsInteger(), 12);

    // A restriction is a name, never a pattern and never SQL.
    Conn->OpenSchema(TSchemaInfo::siColumns, {QVariant(), QVariant(), "a_b"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), QStringList{"x"});
    Conn->OpenSchema(TSchemaInfo::siTables, {QVariant(), QVariant(), "x' OR '1'='1"}, {}, ds);
    EXPECT_EQ(ds.RecordCount(), 0);

    Conn->OpenSchema(TSchemaInfo::siPrimaryKeys, {QVariant(), QVariant(), "orders"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), (QStringList{"shop", "num"}));
    EXPECT_EQ(ColumnTexts(ds, "ORDINAL"), (QStringList{"1", "2"}));

    // Indexes: restrictions (catalog, schema, index, type, table).
    Conn->OpenSchema(TSchemaInfo::siIndexes, {QVariant(), QVariant(), "orders_code", QVariant(), "orders"},
                     {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), QStringList{"code"});
    EXPECT_EQ(ColumnTexts(ds, "PRIMARY_KEY"), QStringList{"False"});
    EXPECT_EQ(ColumnTexts(ds, "UNIQUE"), QStringList{"False"});
}

TEST_F(AdoOdbcSqlite, AKindTheProviderDoesNotAnswerIsRefusedByName) {
    Conn->Open();
    TADODataSet ds;
    try {
        Conn->OpenSchema(TSchemaInfo::siAsserts, {}, {}, ds);
        FAIL() << "opened";
    } catch (const EADOError& e) {
        // The message has to carry the name of the kind asked for, so that the caller can tell
        // which request was refused.
        EXPECT_TRUE(e.Message().contains("siAsserts")) << e.Message().toStdString();
    }
}

// PostgreSQL through its ODBC driver, in a schema of the test's own.
class AdoOdbcPostgres : public testing::Test {
protected:
    std::unique_ptr<TADOConnection> Conn;
    QString Schema;

    void SetUp() override {
        QString why;
        const QString dsn = AdoTestDsn("PG", &why);
        if (dsn.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // A random part keeps runs that share the server apart. The name is made of lower-case
        // letters, digits and an underscore, so it needs no quotes in the statements below.
        Schema = QStringLiteral("ado_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        Conn = std::make_unique<TADOConnection>();
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(AdoTestConnectionString("PG", dsn));
        Conn->Open();
        Conn->Execute(QStringLiteral("CREATE SCHEMA %1").arg(Schema));
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when Conn is still null, and after a failed
        // open, when there is nothing to drop. CASCADE removes the tables, views and functions a
        // test made in the schema.
        if (Conn && Conn->Connected())
            Conn->Execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Schema));
    }
};

TEST_F(AdoOdbcPostgres, SchemaRowsetsComeFromTheCatalogFunctions) {
    const QString s = Schema;
    Conn->Execute(
        QStringLiteral(
            "CREATE TABLE %1.shop (id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL, code CHAR(5))")
            .arg(s));
    // The columns are chosen for the types checked below, such as a numeric with precision and
    // scale and a timestamp. The reference to shop supplies the only foreign key.
    Conn->Execute(QStringLiteral(
                      "CREATE TABLE %1.item (id INTEGER PRIMARY KEY, shop_id INTEGER REFERENCES %1.shop(id), "
                      "price NUMERIC(10,2), made TIMESTAMP, flag BOOLEAN)")
                      .arg(s));
    Conn->Execute(QStringLiteral("CREATE VIEW %1.cheap AS SELECT id FROM %1.item WHERE price < 10").arg(s));
    Conn->Execute(
        QStringLiteral("CREATE FUNCTION %1.twice(a INTEGER) RETURNS INTEGER AS 'SELECT a * 2' LANGUAGE sql")
            .arg(s));

    TADODataSet ds;
    Conn->OpenSchema(TSchemaInfo::siTables, {QVariant(), s}, {}, ds);
    // Sorted by name, the three rows have a fixed order, and the types compared next follow it:
    // cheap is the view, item and shop are tables.
    ds.SetIndexFieldNames("TABLE_NAME");
    EXPECT_EQ(ColumnTexts(ds, "TABLE_NAME"), (QStringList{"cheap", "item", "shop"}));
    EXPECT_EQ(ColumnTexts(ds, "TABLE_TYPE"), (QStringList{"VIEW", "TABLE", "TABLE"}));
    EXPECT_EQ(ColumnTexts(ds, "TABLE_SCHEMA"), (QStringList{s, s, s}));

    // The fourth position of the tables rowset restricts the type, which leaves the one view.
    Conn->OpenSchema(TSchemaInfo::siTables, {QVariant(), s, QVariant(), "VIEW"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "TABLE_NAME"), QStringList{"cheap"});
    Conn->OpenSchema(TSchemaInfo::siViews, {QVariant(), s}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "TABLE_NAME"), QStringList{"cheap"});

    Conn->OpenSchema(TSchemaInfo::siColumns, {QVariant(), s, "item"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), (QStringList{"id", "shop_id", "price", "made", "flag"}));
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", "price"));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adNumeric));
    EXPECT_EQ(ds.FieldByName("NUMERIC_PRECISION")->AsInteger(), 10);
    EXPECT_EQ(ds.FieldByName("NUMERIC_SCALE")->AsInteger(), 2);
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", "made"));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adDBTimeStamp));
    ASSERT_TRUE(ds.Locate("COLUMN_NAME", "id"));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adInteger));
    EXPECT_FALSE(ds.FieldByName("IS_NULLABLE")->AsBoolean());
    // In the columns rowset the fourth position is a column name, so exactly one row is expected.
    Conn->OpenSchema(TSchemaInfo::siColumns, {QVariant(), s, "shop", "name"}, {}, ds);
    ASSERT_EQ(ds.RecordCount(), 1);
    const int nameType = ds.FieldByName("DATA_TYPE")->AsInteger();
    EXPECT_TRUE(nameType == adVarWChar || nameType == adVarChar) << nameType;
    EXPECT_EQ(ds.FieldByName("CHARACTER_MAXIMUM_LENGTH")->AsInteger(), 30);
    // Fixed length only for fixed-length types.
    EXPECT_EQ(ds.FieldByName("COLUMN_FLAGS")->AsInteger() & 0x10, 0);
    Conn->OpenSchema(TSchemaInfo::siColumns, {QVariant(), s, "shop", "code"}, {}, ds);
    ASSERT_EQ(ds.RecordCount(), 1);
    const int codeType = ds.FieldByName("DATA_TYPE")->AsInteger();
    EXPECT_TRUE(codeType == adWChar || codeType == adChar) << codeType;
    EXPECT_EQ(ds.FieldByName("CHARACTER_MAXIMUM_LENGTH")->AsInteger(), 5);
    // CHAR(5) is the opposite case to VARCHAR(30) above: here the fixed-length bit must be set.
    EXPECT_NE(ds.FieldByName("COLUMN_FLAGS")->AsInteger() & 0x10, 0);

    Conn->OpenSchema(TSchemaInfo::siPrimaryKeys, {QVariant(), s, "item"}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), QStringList{"id"});
    // The table position comes fifth for indexes. No index was created on item by hand, so the
    // single row is the one PostgreSQL makes for the primary key, which is also unique.
    Conn->OpenSchema(TSchemaInfo::siIndexes, {QVariant(), s, QVariant(), QVariant(), "item"}, {}, ds);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(ds.FieldByName("PRIMARY_KEY")->AsBoolean());
    EXPECT_TRUE(ds.FieldByName("UNIQUE")->AsBoolean());

    // Positions five and six are the schema and name of the referencing table. The open positions
    // before them leave the referenced table free, and the row found must name it as shop.
    Conn->OpenSchema(TSchemaInfo::siForeignKeys, {QVariant(), QVariant(), QVariant(), QVariant(), s, "item"},
                     {}, ds);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("PK_TABLE_NAME")->AsString(), QStringLiteral("shop"));
    EXPECT_EQ(ds.FieldByName("PK_COLUMN_NAME")->AsString(), QStringLiteral("id"));
    EXPECT_EQ(ds.FieldByName("FK_COLUMN_NAME")->AsString(), QStringLiteral("shop_id"));

    // Both constraint rowsets take the table's schema and name in the fifth and sixth position, as
    // the foreign keys do. item has one primary and one foreign key, hence two constraints here
    // and the columns id and shop_id below.
    Conn->OpenSchema(TSchemaInfo::siTableConstraints,
                     {QVariant(), QVariant(), QVariant(), QVariant(), s, "item"}, {}, ds);
    ds.SetIndexFieldNames("CONSTRAINT_TYPE");
    EXPECT_EQ(ColumnTexts(ds, "CONSTRAINT_TYPE"), (QStringList{"FOREIGN KEY", "PRIMARY KEY"}));
    Conn->OpenSchema(TSchemaInfo::siKeyColumnUsage,
                     {QVariant(), QVariant(), QVariant(), QVariant(), s, "item"}, {}, ds);
    ds.SetIndexFieldNames("COLUMN_NAME");
    EXPECT_EQ(ColumnTexts(ds, "COLUMN_NAME"), (QStringList{"id", "shop_id"}));

    Conn->OpenSchema(TSchemaInfo::siProcedures, {QVariant(), s}, {}, ds);
    EXPECT_EQ(ColumnTexts(ds, "PROCEDURE_NAME"), QStringList{"twice"});
    Conn->OpenSchema(TSchemaInfo::siProcedureParameters, {QVariant(), s, "twice"}, {}, ds);
    // In OLE DB a parameter type of 1 means input. Looking for it finds the argument a even if the
    // rowset also has a row for the return value.
    ASSERT_TRUE(ds.Locate("PARAMETER_TYPE", 1));
    EXPECT_EQ(ds.FieldByName("DATA_TYPE")->AsInteger(), int(adInteger));

    // The restriction here is a type code and not a name. Several server types can share one code,
    // so the test only asks that int4 is among them.
    Conn->OpenSchema(TSchemaInfo::siProviderTypes, {int(adInteger)}, {}, ds);
    ASSERT_GE(ds.RecordCount(), 1);
    EXPECT_TRUE(ColumnTexts(ds, "TYPE_NAME").contains("int4"))
        << ColumnTexts(ds, "TYPE_NAME").join(',').toStdString();

    Conn->OpenSchema(TSchemaInfo::siSchemata, {}, {}, ds);
    EXPECT_TRUE(ColumnTexts(ds, "SCHEMA_NAME").contains(s));
}

TEST_F(AdoOdbcPostgres, TheServersNoticesReachInfoMessage) {
    QStringList notices;
    Conn->OnInfoMessage = [&](TADOConnection&, const TADOError& e, TEventStatus&) {
        notices << e.Description;
    };
    // A notice is not an error: Execute returns normally, and the text arrives through the event
    // alone.
    Conn->Execute(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'hello from the server'; END $$"));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_TRUE(notices.join(u'|').contains(QStringLiteral("hello from the server")))
        << notices.join(u'|').toStdString();
}

TEST_F(AdoOdbcPostgres, AStoredProcedureIsCalledWithItsParametersInOrder) {
    // Each argument takes its own decimal place: 1, 2 and 3 give 100 + 20 + 3 = 123. Swapping the
    // first two would give 213, so a wrong order shows in the result.
    Conn->Execute(
        QStringLiteral("CREATE FUNCTION %1.add3(a INTEGER, b INTEGER, c INTEGER) RETURNS INTEGER AS "
                       "'SELECT a * 100 + b * 10 + c' LANGUAGE sql")
            .arg(Schema));
    TADODataSet ds(Conn.get());
    ds.SetCommandType(TCommandType::cmdStoredProc);
    ds.SetCommandText(Schema + QStringLiteral(".add3"));
    // The command text is only a name with no markers to collect parameters from, so they are
    // listed here, in the order the function declares them.
    ds.Parameters().Rebuild({"a", "b", "c"});
    ds.ParamByName("a").SetAsInteger(1);
    ds.ParamByName("b").SetAsInteger(2);
    ds.ParamByName("c").SetAsInteger(3);
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.Fields()[0]->AsInteger(), 123);
}

TEST_F(AdoOdbcPostgres, ATransactionRunsAtTheIsolationLevelAsked) {
    // Five ADO levels map onto three of the server's: cursor stability and read committed are the
    // same level, and so are serializable and isolated.
    const std::pair<TIsolationLevel, const char*> cases[] = {
        {TIsolationLevel::ilCursorStability, "read committed"},
        {TIsolationLevel::ilReadCommitted, "read committed"},
        {TIsolationLevel::ilRepeatableRead, "repeatable read"},
        {TIsolationLevel::ilSerializable, "serializable"},
        {TIsolationLevel::ilIsolated, "serializable"},
    };
    for (const auto& [level, name] : cases) {
        // The level is set before BeginTrans so that it applies to the transaction about to start.
        // SHOW then runs inside that transaction and reports the level the server really uses.
        Conn->SetIsolationLevel(level);
        Conn->BeginTrans();
        TADOQuery q(Conn.get());
        q.SetSQL(QStringLiteral("SHOW transaction_isolation"));
        q.Open();
        EXPECT_EQ(q.Fields()[0]->AsString(), QString::fromLatin1(name))
            << IsolationLevelName(level).toStdString();
        // The query is closed and the transaction rolled back before the next round, so each level
        // is tried in a new transaction.
        q.Close();
        Conn->RollbackTrans();
    }
}

} // namespace
