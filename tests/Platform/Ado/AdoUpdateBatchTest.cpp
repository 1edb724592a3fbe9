// Posting a dataset's pending changes (UpdateBatch) over the ODBC drivers of the test servers:
// every statement must change exactly one row, else nothing of the apply is kept and the change
// log stays, whether the apply runs in a transaction of its own or inside the caller's.
#include "AdoTestSupport.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Data/Field.h"

#include <QTemporaryDir>
#include <QUuid>
#include <dlfcn.h>
#include <functional>
#include <memory>

namespace {

// Runs before main and keeps the driver library mapped until the process ends: with RTLD_NODELETE
// a later dlclose by the driver manager does not unload it. The result of dlopen is ignored, so
// the other cases still run where this library is not installed.
const bool mariaDbPinned = [] {
    dlopen("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so", RTLD_NOW | RTLD_NODELETE);
    return true;
}();

// One run of the whole suite. Key picks the data source and the SQL dialect, so two cases may
// share it and differ only in Extra and in what they expect of savepoints.
struct TDriverCase {
    const char* Name;
    const char* Key;   // ORVANTA_TEST_ODBC_<Key>_DSN
    const char* Login; // ORVANTA_TEST_<Login>_USER / _PASSWORD; null: none
    const char* Extra; // more of the ODBC connection string
    // The driver keeps a savepoint the caller takes inside a transaction. PostgreSQL's driver,
    // rolling back single statements with savepoints of its own (its default), discards it.
    bool SavepointsKept;
};

// Found by GoogleTest through the argument's namespace, so a failing parameter is printed by name
// instead of as raw bytes.
void PrintTo(const TDriverCase& c, std::ostream* os) {
    *os << c.Name;
}

// Gives each test its own connection, its own table names and a list of statements that remove
// what it created. Tests open a batch dataset with Open, edit it, call UpdateBatch and then read
// the table with Rows, which runs a fresh query and so shows the database and not the dataset's
// pending changes.
class AdoUpdateBatch : public ::testing::TestWithParam<TDriverCase> {
protected:
    void SetUp() override {
        const TDriverCase& c = GetParam();
        QString why;
        const QString dsn = AdoTestDsn(c.Key, &why);
        if (dsn.isEmpty()) {
            // A missing server is a skip on a developer's machine, but a failure where the servers
            // are required, so that a broken setup cannot pass unnoticed. Both macros return from
            // SetUp, leaving FConn null.
            if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        // Server engines take a data source and a login. The case without a login opens a database
        // file in the test's temporary directory, with the path in braces so that special
        // characters in it do not end the value.
        if (c.Login)
            FText = AdoJoinConnectionString({{"Provider", "MSDASQL"},
                                             {"Data Source", dsn},
                                             {"User ID", AdoTestServerValue(c.Login, "USER")},
                                             {"Password", AdoTestServerValue(c.Login, "PASSWORD")},
                                             {"Extended Properties", QString::fromLatin1(c.Extra)}});
        else
            FText = AdoJoinConnectionString(
                {{"Provider", "MSDASQL"},
                 {"Extended Properties",
                  QStringLiteral("DSN=%1;Database={%2}").arg(dsn, FDir.filePath("t.db"))}});
        FConn = Connect();
        // Ten hex digits of a fresh UUID keep runs on the same server from meeting each other's
        // tables. The letter prefix and lower case make the names usable without quotes.
        const QString s = QUuid::createUuid().toString(QUuid::Id128).left(10).toLower();
        T = QStringLiteral("ub_t_") + s;
        Side = QStringLiteral("ub_s_") + s;
    }
    void TearDown() override {
        // Also covers a skipped or failed SetUp, where there is no connection to tidy through.
        if (!FConn || !FConn->Connected())
            return;
        // A test that stopped early may have left its transaction open. It is ended first, so that
        // the drops do not run inside a transaction that has already failed.
        if (FConn->InTransaction())
            FConn->RollbackTrans();
        // The order of the list matters: an object has to be dropped before the one it depends on.
        // Each statement has its own try, so one failure does not keep the others from running.
        for (const QString& sql : FCleanUp)
            try {
                FConn->Execute(sql);
            } catch (const std::exception&) {
                // Tidying only: a statement whose object is already gone has nothing to drop.
            }
    }
    // Also used by tests that need a second session, since each call opens a separate connection
    // with the same text.
    std::unique_ptr<TADOConnection> Connect() {
        auto c = std::make_unique<TADOConnection>();
        c->SetLoginPrompt(false);
        c->SetConnectionString(FText);
        c->Open();
        return c;
    }
    // The engine of the case (cases of one engine differ in their driver options only).
    bool Is(const char* name) const { return qstrcmp(GetParam().Key, name) == 0; }
    void Exec(const QString& sql) { FConn->Execute(sql); }
    // Creates the table under the name T, so a test can call it once. The drop goes to the front
    // of the list, so whatever is appended afterwards, such as a referenced table or a trigger
    // function, is dropped after it.
    void Table(const QString& columns) {
        Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(T, columns));
        FCleanUp.prepend(QStringLiteral("DROP TABLE %1").arg(T));
    }
    // The table's rows as "a:b:..." texts in the order given (NULL as "-").
    QStringList Rows(const QString& expression, const QString& order, TADOConnection* on = nullptr) {
        // Uses the test's own connection by default and therefore sees uncommitted work of an open
        // transaction. The tests inside a caller's transaction rely on this.
        TADOQuery q(on ? on : FConn.get());
        q.SetSQL(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY %3").arg(expression, T, order));
        q.Open();
        return ColumnTexts(q, "r");
    }
    // Builds the SQL expression for Rows. COALESCE is needed because || with a NULL operand gives
    // NULL for the whole text. For id, name, note the row (1, 'A', NULL) reads "1:A:-".
    QString Concat(const QStringList& parts) const {
        QStringList p;
        for (const QString& x : parts)
            p << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(40)), '-')").arg(x);
        // In MariaDB's default mode || is a logical OR, so the parts are joined with CONCAT_WS.
        // That function leaves out NULL arguments, which would shift the columns, so COALESCE is
        // needed here too.
        if (Is("MY")) {
            p.clear();
            for (const QString& x : parts)
                p << QStringLiteral("COALESCE(CAST(%1 AS CHAR(40)), '-')").arg(x);
            return QStringLiteral("CONCAT_WS(':', %1)").arg(p.join(u','));
        }
        return p.join(QStringLiteral(" || ':' || "));
    }
    std::unique_ptr<TADOQuery> Open(const QString& sql) {
        auto q = std::make_unique<TADOQuery>(FConn.get());
        // With this lock type Post only adds to the change log. Nothing reaches the table until
        // UpdateBatch.
        q->SetLockType(TADOLockType::ltBatchOptimistic);
        q->SetSQL(sql);
        q->Open();
        return q;
    }
    // Edits one field of the row where key equals value and posts it as a pending change. A failed
    // ASSERT returns from this helper only and the test goes on, though it is already marked as
    // failed.
    static void SetName(TADOQuery& q, const char* key, const QVariant& value, const char* field,
                        const QVariant& to) {
        ASSERT_TRUE(q.Locate(QString::fromLatin1(key), value)) << key;
        q.Edit();
        q.FieldByName(QString::fromLatin1(field))->SetValue(to);
        q.Post();
    }
    // A refused apply: the error says why, and nothing of the apply is kept.
    static void ExpectRefused(TADOQuery& q, int changes, const char* why) {
        // Only EADOError is accepted as a refusal. Any other exception leaves the helper and fails
        // the test. The change count is checked after the catch, so it is compared even if the
        // apply wrongly went through.
        try {
            q.UpdateBatch();
            ADD_FAILURE() << "applied";
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(why))) << e.Message().toStdString();
        }
        EXPECT_EQ(q.ChangeCount(), changes);
    }

    // Declared before the connection and therefore destroyed after it, so the database file is
    // closed before its directory is removed.
    QTemporaryDir FDir;
    QString FText, T, Side;
    QStringList FCleanUp;
    std::unique_ptr<TADOConnection> FConn;
};

// One apply carries an update, a delete and an insert. Row 3 shares the name 'a' with row 1 and
// must stay as it is, which shows that the key picks the row. The transaction opened for the apply
// must be closed again afterwards.
TEST_P(AdoUpdateBatch, KeyedChangesTouchExactlyTheirRows) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), note VARCHAR(20)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', NULL), (2, 'b', 'x'), (3, 'a', 'y')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name, note FROM %1 ORDER BY id").arg(T));
    SetName(*q, "id", 1, "name", QStringLiteral("A"));
    ASSERT_TRUE(q->Locate("id", 2));
    q->Delete();
    q->Append();
    q->FieldByName("id")->SetAsInteger(4);
    q->FieldByName("name")->SetAsString("d");
    q->Post();
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_FALSE(FConn->InTransaction());
    EXPECT_EQ(Rows(Concat({"id", "name", "note"}), "id"), (QStringList{"1:A:-", "3:a:y", "4:d:-"}));
}

TEST_P(AdoUpdateBatch, ACompositeKeyFindsItsOneRow) {
    Table("a INTEGER NOT NULL, b INTEGER NOT NULL, v VARCHAR(10), PRIMARY KEY (a, b)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 1, 'p'), (1, 2, 'p'), (2, 1, 'p')").arg(T));
    auto q = Open(QStringLiteral("SELECT a, b, v FROM %1 ORDER BY a, b").arg(T));
    q->First();
    // Now on row (1, 2). Its a alone would also match (1, 1), and v is the same in all three rows,
    // so the update finds one row only if both key columns are in its condition.
    q->Next();
    q->Edit();
    q->FieldByName("v")->SetAsString("q");
    q->Post();
    q->UpdateBatch();
    EXPECT_EQ(Rows(Concat({"a", "b", "v"}), "a, b"), (QStringList{"1:1:p", "1:2:q", "2:1:p"}));
}

// Without a key the original values are all there is to find a row by, and (1, 'same') fits two.
// The error must name that count, "2 行" (2 rows). The change to row 2 would succeed by itself, yet
// it must not be kept either.
TEST_P(AdoUpdateBatch, IdenticalRowsWithoutKeyAreRefusedAndTheLogStays) {
    Table("a INTEGER, b VARCHAR(5)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'same'), (1, 'same'), (2, 'other')").arg(T));
    auto q = Open(QStringLiteral("SELECT a, b FROM %1 ORDER BY a").arg(T));
    SetName(*q, "a", 2, "b", QStringLiteral("new"));
    q->First();
    q->Edit();
    q->FieldByName("b")->SetAsString("twice");
    q->Post();
    ExpectRefused(*q, 2, "2 行");
    EXPECT_FALSE(FConn->InTransaction());
    EXPECT_EQ(Rows(Concat({"a", "b"}), "a, b"), (QStringList{"1:same", "1:same", "2:other"}));
}

TEST_P(AdoUpdateBatch, ANullOriginalIsFoundWithIsNull) {
    Table("a INTEGER, b VARCHAR(5), c VARCHAR(5)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, NULL, 'x'), (1, 'y', 'x')").arg(T));
    auto q = Open(QStringLiteral("SELECT a, b, c FROM %1 ORDER BY b").arg(T));
    ASSERT_TRUE(q->Locate("c", "x"));
    // Engines differ in whether NULL sorts first or last, so the row is searched for and not taken
    // by position.
    for (q->First(); !q->Eof(); q->Next())
        if (q->FieldByName("b")->IsNull())
            break;
    ASSERT_FALSE(q->Eof());
    q->Edit();
    q->FieldByName("c")->SetAsString("z");
    q->Post();
    // A condition b = NULL is never true and would find no row, while leaving b out would match
    // both rows, as a and c are equal in them. Only IS NULL finds exactly one.
    q->UpdateBatch();
    EXPECT_EQ(Rows(Concat({"a", "b", "c"}), "c"), (QStringList{"1:y:x", "1:-:z"}));
}

TEST_P(AdoUpdateBatch, ARowAnotherSessionChangedUndoesTheWholeApply) {
    Table("a INTEGER, b VARCHAR(5)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(T));
    auto q = Open(QStringLiteral("SELECT a, b FROM %1 ORDER BY a").arg(T));
    SetName(*q, "a", 1, "b", QStringLiteral("A"));
    SetName(*q, "a", 2, "b", QStringLiteral("B"));
    auto other = Connect();
    // Changes the row behind the dataset's back. Its original (2, 'b') no longer exists, so the
    // second update touches "0 行" (0 rows), and the first one, good by itself, is undone with it:
    // row 1 reads 'a' again and row 2 keeps the other session's 'o'.
    other->Execute(QStringLiteral("UPDATE %1 SET b = 'o' WHERE a = 2").arg(T));
    other->Close();
    ExpectRefused(*q, 2, "0 行");
    EXPECT_EQ(Rows(Concat({"a", "b"}), "a"), (QStringList{"1:a", "2:o"}));
}

TEST_P(AdoUpdateBatch, ARowDeletedMeanwhileIsRefused) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    SetName(*q, "id", 1, "name", QStringLiteral("A"));
    SetName(*q, "id", 2, "name", QStringLiteral("B"));
    // Here the key is right but the row is gone. An update that matches nothing is no SQL error,
    // so only the check of the row count can notice it.
    Exec(QStringLiteral("DELETE FROM %1 WHERE id = 2").arg(T));
    ExpectRefused(*q, 2, "0 行");
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:a"}));
}

// The trigger has no WHERE and updates both rows of the side table, so one changed row causes two
// more changes. The apply must count only the row of its own statement, or it would refuse a
// correct update.
TEST_P(AdoUpdateBatch, ATriggerThatTouchesAnotherRowDoesNotCount) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)");
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, hits INTEGER)").arg(Side));
    FCleanUp.prepend(QStringLiteral("DROP TABLE %1").arg(Side));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 0), (2, 0)").arg(Side));
    if (Is("SQLITE")) {
        Exec(
            QStringLiteral("CREATE TRIGGER %1_tr AFTER UPDATE ON %1 BEGIN UPDATE %2 SET hits = hits + 1; END")
                .arg(T, Side));
    } else if (Is("PG")) {
        Exec(
            QStringLiteral("CREATE FUNCTION %1_f() RETURNS trigger AS $$BEGIN UPDATE %2 SET hits = hits + 1; "
                           "RETURN NEW; END$$ LANGUAGE plpgsql")
                .arg(T, Side));
        // Appended, so it runs after the table is dropped: the table's trigger depends on the
        // function and would block the drop.
        FCleanUp << QStringLiteral("DROP FUNCTION %1_f()").arg(T);
        Exec(QStringLiteral("CREATE TRIGGER %1_tr AFTER UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION %1_f()")
                 .arg(T));
    } else {
        Exec(QStringLiteral(
                 "CREATE TRIGGER %1_tr AFTER UPDATE ON %1 FOR EACH ROW UPDATE %2 SET hits = hits + 1")
                 .arg(T, Side));
    }
    // Inserted after the trigger exists, but the trigger fires on UPDATE only, so hits is still 0
    // before the apply.
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    SetName(*q, "id", 1, "name", QStringLiteral("A"));
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:A", "2:b"}));
    TADOQuery side(FConn.get());
    side.SetSQL(QStringLiteral("SELECT hits FROM %1 ORDER BY id").arg(Side));
    side.Open();
    // One hit in each row proves that the trigger ran, and that the update was sent exactly once.
    EXPECT_EQ(ColumnTexts(side, "hits"), (QStringList{"1", "1"}));
}

TEST_P(AdoUpdateBatch, ARetryAfterAFailureInsertsEachRowOnce) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    q->Append();
    q->FieldByName("id")->SetAsInteger(10);
    q->FieldByName("name")->SetAsString("new");
    q->Post();
    q->Append();
    q->FieldByName("id")->SetAsInteger(1); // taken
    q->FieldByName("name")->SetAsString("dup");
    q->Post();
    // Row 10 is fine and the second insert breaks the primary key. The error comes from the
    // database, so the wider Exception is expected. Both inserts must stay in the log and neither
    // in the table.
    EXPECT_THROW(q->UpdateBatch(), Exception);
    EXPECT_EQ(q->ChangeCount(), 2);
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:a"}));
    // Corrects the pending insert, found by name, to a free id. Had row 10 survived the first
    // attempt, the second apply would now fail on its key.
    SetName(*q, "name", QStringLiteral("dup"), "id", 11);
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:a", "10:new", "11:dup"}));
}

TEST_P(AdoUpdateBatch, InsideTheCallersTransactionAFailureUndoesOnlyThisApply) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    // From here the transaction belongs to the caller, so UpdateBatch may neither commit it nor
    // roll it back as a whole. Row 5 stands for work that a failed apply must not destroy.
    FConn->BeginTrans();
    // The caller's own work in its transaction.
    Exec(QStringLiteral("INSERT INTO %1 VALUES (5, 'mine')").arg(T));
    q->Append();
    q->FieldByName("id")->SetAsInteger(10);
    q->FieldByName("name")->SetAsString("new");
    q->Post();
    SetName(*q, "id", 1, "name", QStringLiteral("A"));
    SetName(*q, "id", 2, "name", QStringLiteral("B"));
    Exec(QStringLiteral("DELETE FROM %1 WHERE id = 2").arg(T)); // the last change finds no row
    // Three changes are pending: insert 10, update 1 and update 2, the last without a row. With a
    // savepoint the first two are undone and all three stay in the log. The caller's insert of row
    // 5 and delete of row 2 came before the apply and remain.
    if (GetParam().SavepointsKept) {
        ExpectRefused(*q, 3, "0 行");
        EXPECT_TRUE(FConn->InTransaction());
        EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:a", "5:mine"}));
    } else {
        // What went through cannot be undone here: it leaves the log and the user is told.
        ExpectRefused(*q, 1, "トランザクションをロールバックしてください");
        EXPECT_TRUE(FConn->InTransaction());
        EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:A", "5:mine", "10:new"}));
    }
    // Corrected and applied again in the same transaction: each change lands once.
    ASSERT_TRUE(q->Locate("id", 2));
    // Drops the change that can never find its row. The next apply then sends the two remaining
    // changes, or nothing where they had already gone through, so both kinds of driver end with
    // the same rows.
    q->RevertRecord();
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_TRUE(FConn->InTransaction());
    FConn->CommitTrans();
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:A", "5:mine", "10:new"}));
}

TEST_P(AdoUpdateBatch, InsideTheCallersTransactionASuccessfulApplyStaysInIt) {
    Table("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)");
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T));
    auto q = Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    FConn->BeginTrans();
    SetName(*q, "id", 1, "name", QStringLiteral("A"));
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_TRUE(FConn->InTransaction());
    // The apply emptied the log but did not commit. The caller's rollback still takes the update
    // back, so row 1 reads 'a'.
    FConn->RollbackTrans();
    EXPECT_EQ(Rows(Concat({"id", "name"}), "id"), (QStringList{"1:a"}));
}

TEST_P(AdoUpdateBatch, ACommitThatFailsKeepsTheLog) {
    if (!QString::fromLatin1(GetParam().Name).startsWith(QLatin1String("PostgreSQL")))
        GTEST_SKIP() << "a constraint checked at commit is PostgreSQL's here";
    // Created before T, which refers to it, and dropped after T by the appended statement below.
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY)").arg(Side));
    Table(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, parent INTEGER REFERENCES %1 (id) "
                         "DEFERRABLE INITIALLY DEFERRED")
              .arg(Side));
    FCleanUp << QStringLiteral("DROP TABLE %1").arg(Side);
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(Side));
    auto q = Open(QStringLiteral("SELECT id, parent FROM %1 ORDER BY id").arg(T));
    q->Append();
    q->FieldByName("id")->SetAsInteger(1);
    q->FieldByName("parent")->SetAsInteger(99); // no such parent: refused only at the commit
    q->Post();
    // The deferred constraint lets the INSERT itself succeed with one row, and the failure comes
    // only from the commit. The log may therefore be cleared only once the commit has gone
    // through, or the new row would be lost.
    EXPECT_THROW(q->UpdateBatch(), Exception);
    EXPECT_EQ(q->ChangeCount(), 1);
    EXPECT_FALSE(FConn->InTransaction());
    EXPECT_TRUE(Rows(QStringLiteral("id"), "id").isEmpty());
    // The appended row is still the current one, so it can be corrected in place. Parent 1 exists,
    // and the same pending insert now commits.
    q->Edit();
    q->FieldByName("parent")->SetAsInteger(1);
    q->Post();
    q->UpdateBatch();
    EXPECT_EQ(Rows(Concat({"id", "parent"}), "id"), (QStringList{"1:1"}));
}

// A change to a column the batch does not write (a joined table's, one chosen twice, an
// expression) refuses the apply with the row and the column named; nothing is written and the
// log stays. The base table's own columns still go through.
TEST_P(AdoUpdateBatch, AChangeToAColumnItCannotWriteRefusesTheApply) {
    Table("id INTEGER NOT NULL PRIMARY KEY, x VARCHAR(20), n INTEGER");
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, aid INTEGER, y VARCHAR(20))")
             .arg(Side));
    FCleanUp << QStringLiteral("DROP TABLE %1").arg(Side);
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 10), (2, 'b', 20)").arg(T));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (7, 1, 'p'), (8, 2, 'q')").arg(Side));
    const QString join =
        QStringLiteral("SELECT a.id, a.x, b.y FROM %1 a JOIN %2 b ON b.aid = a.id ORDER BY a.id")
            .arg(T, Side);
    struct TCase {
        const char* Name;
        QString Sql;
        const char* Field;
        QVariant Value;
    };
    // In each query the third column is the one that cannot be written and the one that is
    // changed, so one expected list of writable columns serves all cases. For x and x2 the first
    // occurrence is writable and the repeated one is not.
    const std::vector<TCase> cases = {
        {"JoinedTable", join, "y", QStringLiteral("Q")},
        {"RepeatedColumn", QStringLiteral("SELECT id, x, x AS x2 FROM %1 ORDER BY id").arg(T), "x2",
         QStringLiteral("A")},
        {"Expression", QStringLiteral("SELECT id, x, n + 1 AS e FROM %1 ORDER BY id").arg(T), "e", 99},
    };
    const QStringList before = {"1:a:10", "2:b:20"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto q = Open(c.Sql);
        const std::vector<bool> writable = q->WritableColumns();
        EXPECT_EQ(writable, (std::vector<bool>{true, true, false}));
        SetName(*q, "id", 2, c.Field, c.Value);
        try {
            q->UpdateBatch();
            ADD_FAILURE() << "applied";
        } catch (const EADOError& e) {
            // The message has to name the column, the position of the change ("1 番目", the first)
            // and the key of the row. Column names are compared without regard to case.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("列「%1」").arg(QString::fromLatin1(c.Field)),
                                             Qt::CaseInsensitive))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("1 番目"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("id = 2"), Qt::CaseInsensitive))
                << e.Message().toStdString();
        }
        EXPECT_EQ(q->ChangeCount(), 1);
        EXPECT_FALSE(FConn->InTransaction());
        EXPECT_EQ(Rows(Concat({"id", "x", "n"}), "id"), before);
    }
    // The same join is accepted when the change is to x, which belongs to the base table, so a
    // column that cannot be written does not make the whole query read-only.
    auto q = Open(join);
    SetName(*q, "id", 2, "x", QStringLiteral("B"));
    q->UpdateBatch();
    EXPECT_EQ(q->ChangeCount(), 0);
    EXPECT_EQ(Rows(Concat({"id", "x", "n"}), "id"), (QStringList{"1:a:10", "2:B:20"}));
}

// PostgreSQL runs twice with different driver options, so both outcomes of a failure inside the
// caller's transaction are tested on one server. The names become part of the test names and must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Odbc, AdoUpdateBatch,
    ::testing::Values(TDriverCase{"SQLite", "SQLITE", nullptr, "", true},
                      TDriverCase{"PostgreSQL", "PG", "PG", "", false},
                      TDriverCase{"PostgreSQLWholeTransactionRollback", "PG", "PG", "Protocol=7.4-0", true},
                      TDriverCase{"MariaDB", "MY", "MY", "", true}),
    [](const ::testing::TestParamInfo<TDriverCase>& i) { return std::string(i.param.Name); });

} // namespace
