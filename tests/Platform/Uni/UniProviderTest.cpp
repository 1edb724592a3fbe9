// The provider against real databases: posted changes must each hit exactly one row (or nothing
// is written and the change log stays), the server-side record count never runs a statement that
// is not a plain SELECT twice, and rows opened from a worker reach the table's thread in rounds.
#include "Platform/Uni/UniProvider.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Uni/UniDataSet.h"
#include "Platform/Uni/UniScript.h"
#include "UniTestSupport.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

std::vector<std::string> PostingFixtures() {
    std::vector<std::string> names;
    for (const std::string& n : UniDriverFixtureNames())
        if (n == "SQLite" || n == "PostgreSQL" || n == "MySQL" || n == "InterBase")
            names.push_back(n);
    return names;
}

QString Cell(const TUniValue& v) {
    return v.IsNull() ? QStringLiteral("NULL") : v.ToText();
}

// The records of a table with their state, every field as text: equal before and after means
// nothing in the table moved.
QString DumpTable(TMemTable& t) {
    QStringList lines;
    const TBookmark keep = t.GetBookmark();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList cells;
        for (TField* f : t.Fields())
            cells << (f->IsNull() ? QStringLiteral("NULL") : f->AsString());
        lines << QStringLiteral("%1 %2").arg(int(t.UpdateStatus())).arg(cells.join(u'|'));
    }
    if (!keep.IsNull() && t.BookmarkValid(keep))
        t.GotoBookmark(keep);
    return lines.join(u'\n') + QStringLiteral("\nchanges %1").arg(t.ChangeCount());
}

void SetField(TMemTable& t, const QString& keys, const QVariant& values, const QString& field,
              const QVariant& v) {
    ASSERT_TRUE(t.Locate(keys, values)) << keys.toStdString();
    t.Edit();
    t.FieldByName(field)->SetValue(v);
    t.Post();
}

void DeleteRow(TMemTable& t, const QString& keys, const QVariant& values) {
    ASSERT_TRUE(t.Locate(keys, values)) << keys.toStdString();
    t.Delete();
}

void AppendRow(TMemTable& t, const QVariantList& values) {
    t.AppendRecord(values);
}

// One table, the edits made to its rows, what another session does meanwhile, and the outcome.
struct TPostCase {
    const char* Name;
    const char* Create; // CREATE TABLE of table
    const char* Table;  // unquoted, as created
    QStringList Rows;   // rows to insert, each "(v1, v2)"
    TUniUpdateMode Mode;
    std::vector<int> Keys;                // fields the test marks as the key (a unique key of the table)
    bool Trigger;                         // an update trigger that changes two rows of <table>_log
    std::function<void(TMemTable&)> Edit; // the cached changes
    const char* Meanwhile;                // what another session does after the open, or null
    const char* Failure;                  // null: the apply succeeds; else a word of its reason
    int FailIndex;                        // the change that fails
    QStringList After;                    // on success: the table's rows afterwards (sorted)
};

const QVariant Null;

std::vector<TPostCase> PostCases() {
    const char* pk = "(id int NOT NULL PRIMARY KEY, v varchar(20))";
    const QStringList three = {"(1, 'a')", "(2, 'b')", "(3, 'c')"};
    const QStringList dups = {"(1, 'd')", "(1, 'd')", "(2, 'e')"};
    const char* nullKey = "(a int NOT NULL, b varchar(10), v varchar(20), UNIQUE (a, b))";
    return {
        {"PrimaryKeyUpdateDeleteInsert",
         pk,
         "p_pk",
         three,
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) {
             SetField(t, "id", 2, "v", "B");
             DeleteRow(t, "id", 3);
             AppendRow(t, {4, "d"});
         },
         nullptr,
         nullptr,
         -1,
         {"1|a", "2|B", "4|d"}},
        {"PrimaryKeyWhereAll",
         pk,
         "p_pkall",
         three,
         TUniUpdateMode::upWhereAll,
         {},
         false,
         [](TMemTable& t) {
             SetField(t, "id", 1, "v", "A");
             DeleteRow(t, "id", 2);
         },
         nullptr,
         nullptr,
         -1,
         {"1|A", "3|c"}},
        {"CompositeKey",
         "(a int NOT NULL, b int NOT NULL, v varchar(20), PRIMARY KEY (a, b))",
         "p_ck",
         {"(1, 1, 'x')", "(1, 2, 'y')", "(2, 1, 'z')"},
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) {
             SetField(t, "a;b", QVariantList{1, 2}, "v", "Y");
             DeleteRow(t, "a;b", QVariantList{2, 1});
         },
         nullptr,
         nullptr,
         -1,
         {"1|1|x", "1|2|Y"}},
        {"NoKeyRefusedUnderKeyOnly",
         "(a int, v varchar(20))",
         "p_nokey",
         dups,
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) { SetField(t, "a", 2, "v", "E"); },
         nullptr,
         "キー列",
         0,
         {}},
        {"DuplicateRowsRefusedUnderWhereAll",
         "(a int, v varchar(20))",
         "p_dup",
         dups,
         TUniUpdateMode::upWhereAll,
         {},
         false,
         [](TMemTable& t) { SetField(t, "a", 1, "v", "D"); },
         nullptr,
         "2 rows",
         0,
         {}},
        {"UniqueRowWithoutKeyUnderWhereAll",
         "(a int, v varchar(20))",
         "p_uniq",
         dups,
         TUniUpdateMode::upWhereAll,
         {},
         false,
         [](TMemTable& t) { SetField(t, "a", 2, "v", "E"); },
         nullptr,
         nullptr,
         -1,
         {"1|d", "1|d", "2|E"}},
        {"NullInKeyColumn",
         nullKey,
         "p_nk",
         {"(1, NULL, 'n')", "(1, 'x', 'm')"},
         TUniUpdateMode::upWhereKeyOnly,
         {0, 1},
         false,
         [](TMemTable& t) {
             SetField(t, "a;b", QVariantList{1, Null}, "v", "N");
             DeleteRow(t, "a;b", QVariantList{1, "x"});
         },
         nullptr,
         nullptr,
         -1,
         {"1|NULL|N"}},
        // A key the table does not enforce (Firebird's unique keys take one NULL per key value).
        {"NullKeyOfTwoRowsRefused",
         "(a int NOT NULL, b varchar(10), v varchar(20))",
         "p_nk2",
         {"(1, NULL, 'n')", "(1, NULL, 'o')", "(2, 'x', 'm')"},
         TUniUpdateMode::upWhereKeyOnly,
         {0, 1},
         false,
         [](TMemTable& t) {
             SetField(t, "a;b", QVariantList{2, "x"}, "v", "M");
             SetField(t, "a;b", QVariantList{1, Null}, "v", "N");
         },
         nullptr,
         "2 rows",
         1,
         {}},
        {"ChangedMeanwhileKeyOnlyWrites",
         pk,
         "p_chk",
         {"(1, 'a')", "(2, 'b')"},
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) { SetField(t, "id", 2, "v", "mine"); },
         "UPDATE p_chk SET v = 'other' WHERE id = 2",
         nullptr,
         -1,
         {"1|a", "2|mine"}},
        // The row already holds the new value: the statement still finds exactly one row (a
        // driver that counted only rows whose values changed would see none).
        {"ChangedMeanwhileToTheSameValue",
         pk,
         "p_same",
         {"(1, 'a')", "(2, 'b')"},
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) { SetField(t, "id", 2, "v", "mine"); },
         "UPDATE p_same SET v = 'mine' WHERE id = 2",
         nullptr,
         -1,
         {"1|a", "2|mine"}},
        {"ChangedMeanwhileWhereAllRefused",
         pk,
         "p_cha",
         {"(1, 'a')", "(2, 'b')"},
         TUniUpdateMode::upWhereAll,
         {},
         false,
         [](TMemTable& t) { SetField(t, "id", 2, "v", "mine"); },
         "UPDATE p_cha SET v = 'other' WHERE id = 2",
         "0 rows",
         0,
         {}},
        {"DeletedMeanwhileRollsBackTheEarlierChanges",
         pk,
         "p_del",
         three,
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) {
             SetField(t, "id", 1, "v", "A");
             DeleteRow(t, "id", 2);
             AppendRow(t, {9, "z"});
         },
         "DELETE FROM p_del WHERE id = 2",
         "0 rows",
         1,
         {}},
        {"TriggerTouchingOtherRowsIsNotCounted",
         pk,
         "p_trg",
         {"(1, 'a')", "(2, 'b')"},
         TUniUpdateMode::upWhereKeyOnly,
         {},
         true,
         [](TMemTable& t) { SetField(t, "id", 1, "v", "A"); },
         nullptr,
         nullptr,
         -1,
         {"1|A", "2|b"}},
        {"DriverErrorNamesTheChange",
         pk,
         "p_err",
         {"(1, 'a')", "(2, 'b')"},
         TUniUpdateMode::upWhereKeyOnly,
         {},
         false,
         [](TMemTable& t) {
             SetField(t, "id", 2, "v", "B");
             AppendRow(t, {1, "again"});
         },
         nullptr,
         "",
         1,
         {}},
    };
}

class UniPosting : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        F = MakeUniDriverFixture(GetParam());
        QString skip;
        C = F->Open(skip);
        if (!C)
            UNI_SKIP_FOR_MISSING_SERVER(skip);
    }
    QStringList Rows(const QString& sql) {
        QStringList out;
        for (const auto& row : Fetch(*C, sql).Rows) {
            QStringList cells;
            for (const TUniValue& v : row)
                cells << Cell(v);
            out << cells.join(u'|');
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    void MakeTable(const TPostCase& c) {
        Exec(*C, QStringLiteral("CREATE TABLE %1 %2").arg(c.Table, c.Create));
        Exec(*C, F->InsertRows(c.Table, c.Rows));
        if (c.Trigger)
            MakeTrigger(c.Table);
    }
    // An update trigger of table that changes both rows of table_log (n counts its runs).
    void MakeTrigger(const QString& table) {
        const QString log = table + QStringLiteral("_log");
        Exec(*C, QStringLiteral("CREATE TABLE %1 (k int, n int)").arg(log));
        Exec(*C, F->InsertRows(log, {"(1, 0)", "(2, 0)"}));
        const std::string name = GetParam();
        if (name == "SQLite")
            Exec(*C,
                 QStringLiteral("CREATE TRIGGER %1_t AFTER UPDATE ON %1 BEGIN UPDATE %2 SET n = n + 1; END")
                     .arg(table, log));
        else if (name == "PostgreSQL") {
            Exec(*C, QStringLiteral("CREATE FUNCTION %1_f() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN UPDATE %2 SET n = n + 1; RETURN NEW; END $$")
                         .arg(table, log));
            Exec(*C,
                 QStringLiteral("CREATE TRIGGER %1_t AFTER UPDATE ON %1 FOR EACH ROW EXECUTE FUNCTION %1_f()")
                     .arg(table));
        } else if (name == "MySQL")
            Exec(*C,
                 QStringLiteral("CREATE TRIGGER %1_t AFTER UPDATE ON %1 FOR EACH ROW UPDATE %2 SET n = n + 1")
                     .arg(table, log));
        else
            Exec(*C, QStringLiteral(
                         "CREATE TRIGGER %1_t FOR %1 AFTER UPDATE AS BEGIN UPDATE %2 SET n = n + 1; END")
                         .arg(table, log));
    }
    std::shared_ptr<TUniDriverFixture> F;
    std::unique_ptr<TUniConnection> C;
};

// Every case: the rows afterwards are exactly the intended ones, or (when the apply fails) the
// database, the table and its change log are all as they were before the apply.
TEST_P(UniPosting, EveryStatementHitsExactlyOneRow) {
    for (const TPostCase& c : PostCases()) {
        SCOPED_TRACE(c.Name);
        MakeTable(c);
        TUniQuery q(C.get());
        q.SetSQL(QStringLiteral("SELECT * FROM %1").arg(c.Table));
        TUniProvider p(&q);
        p.SetUpdateMode(c.Mode);
        TMemTable t;
        p.Open(t, 0);
        ASSERT_TRUE(t.Active());
        ASSERT_EQ(t.RecordCount(), int(c.Rows.size()));
        for (int k : c.Keys)
            t.FieldDefs()[k].InKey = true;
        c.Edit(t);
        if (c.Meanwhile) {
            QString skip;
            auto other = F->Open(skip);
            ASSERT_TRUE(other);
            Exec(*other, c.Meanwhile);
        }
        const QStringList before = Rows(QStringLiteral("SELECT * FROM %1").arg(c.Table));
        const QString tableBefore = DumpTable(t);
        if (!c.Failure) {
            try {
                p.ApplyUpdates(t);
            } catch (const EUniError& e) {
                ADD_FAILURE() << "the apply failed: " << e.Message().toStdString();
                continue;
            }
            EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1").arg(c.Table)), c.After);
            EXPECT_EQ(t.ChangeCount(), 0);
            EXPECT_FALSE(C->InTransaction());
            if (c.Trigger) {
                // The trigger ran once and changed two rows; the statement's own count was one.
                EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1_log").arg(c.Table)),
                          (QStringList{"1|1", "2|1"}));
            }
            continue;
        }
        try {
            p.ApplyUpdates(t);
            ADD_FAILURE() << "the apply went through";
        } catch (const EUniUpdateError& e) {
            EXPECT_EQ(e.RowIndex(), c.FailIndex) << e.Message().toStdString();
            EXPECT_TRUE(e.Reason().contains(QString::fromUtf8(c.Failure))) << e.Reason().toStdString();
            EXPECT_FALSE(e.Reason().isEmpty());
            EXPECT_TRUE(e.Message().contains(QStringLiteral("%1 番目").arg(c.FailIndex + 1)))
                << e.Message().toStdString();
            EXPECT_TRUE(e.TableName().toUpper().endsWith(QString::fromLatin1(c.Table).toUpper()))
                << e.TableName().toStdString();
        }
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1").arg(c.Table)), before);
        EXPECT_EQ(DumpTable(t), tableBefore);
        EXPECT_FALSE(C->InTransaction());
        // The session is usable afterwards, also where an error spoils a transaction (PostgreSQL).
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.Table)).size(), 1u);
    }
}

// Inside the caller's transaction the apply undoes only its own statements (back to a savepoint):
// the caller's earlier work and its transaction stay, and a later rollback of the caller takes a
// successful apply with it.
TEST_P(UniPosting, InsideTheCallersTransactionASavepointIsUndone) {
    Exec(*C, "CREATE TABLE p_sp (id int NOT NULL PRIMARY KEY, v varchar(20))");
    Exec(*C, "CREATE TABLE p_sp_mark (m int)");
    Exec(*C, F->InsertRows("p_sp", {"(1, 'a')", "(2, 'b')"}));
    TUniQuery q(C.get());
    q.SetSQL("SELECT * FROM p_sp");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    int rollbacks = 0;
    C->OnRollback = [&](TUniConnection&) { ++rollbacks; };

    SetField(t, "id", 1, "v", "A");
    AppendRow(t, {2, "duplicate"});
    C->StartTransaction();
    Exec(*C, "INSERT INTO p_sp_mark VALUES (7)");
    EXPECT_THROW(p.ApplyUpdates(t), EUniUpdateError);
    EXPECT_TRUE(C->InTransaction());
    EXPECT_EQ(rollbacks, 0);
    EXPECT_EQ(t.ChangeCount(), 2);
    EXPECT_EQ(Rows("SELECT * FROM p_sp"), (QStringList{"1|a", "2|b"}));
    C->Commit();
    EXPECT_EQ(Rows("SELECT * FROM p_sp_mark"), QStringList{"7"});

    t.CancelUpdates();
    SetField(t, "id", 2, "v", "B");
    C->StartTransaction();
    p.ApplyUpdates(t);
    EXPECT_TRUE(C->InTransaction());
    EXPECT_EQ(Rows("SELECT * FROM p_sp"), (QStringList{"1|a", "2|B"}));
    C->Rollback();
    EXPECT_EQ(rollbacks, 1);
    EXPECT_EQ(Rows("SELECT * FROM p_sp"), (QStringList{"1|a", "2|b"}));

    // An apply of its own that fails rolls back its own transaction, and says so.
    SetField(t, "id", 1, "v", "A1");
    AppendRow(t, {1, "duplicate"});
    EXPECT_THROW(p.ApplyUpdates(t), EUniUpdateError);
    EXPECT_EQ(rollbacks, 2);
    EXPECT_FALSE(C->InTransaction());
    C->OnRollback = nullptr;
}

// Field definitions made by the provider say where each column came from; saved in a packet and
// loaded again, the result can still be posted.
TEST_P(UniPosting, ALoadedPacketStillPosts) {
    Exec(*C, "CREATE TABLE p_pkt (id int NOT NULL PRIMARY KEY, v varchar(20))");
    Exec(*C, F->InsertRows("p_pkt", {"(1, 'a')", "(2, 'b')"}));
    TUniQuery q(C.get());
    q.SetSQL("SELECT id, v, 1 + 1 AS two FROM p_pkt");
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    ASSERT_EQ(t.FieldDefs().Count(), 3);
    EXPECT_EQ(t.FieldDefs()[0].BaseTable.toUpper(), QStringLiteral("P_PKT"));
    EXPECT_EQ(t.FieldDefs()[0].BaseColumn.toUpper(), QStringLiteral("ID"));
    EXPECT_TRUE(t.FieldDefs()[0].InKey);
    EXPECT_FALSE(t.FieldDefs()[1].InKey);
    EXPECT_TRUE(t.FieldDefs()[2].BaseColumn.isEmpty());
    SetField(t, "id", 2, "v", "B");
    TMemTable loaded;
    loaded.LoadFromBytes(t.SaveToBytes());
    EXPECT_EQ(loaded.ChangeCount(), 1);
    UniApplyUpdates(*C, loaded, TUniUpdateMode::upWhereKeyOnly);
    EXPECT_EQ(Rows("SELECT * FROM p_pkt"), (QStringList{"1|a", "2|B"}));
    EXPECT_EQ(loaded.ChangeCount(), 0);
}

// A plain SELECT is counted on the server with its parameters; a statement that writes is never
// run a second time for a count.
TEST_P(UniPosting, ServerRecordCountRunsOnlyPlainSelectsTwice) {
    Exec(*C, "CREATE TABLE p_rc (n int)");
    Exec(*C, F->InsertRows("p_rc", {"(1)", "(2)", "(3)"}));
    struct TCountCase {
        QString Sql;
        int64_t Count;
    };
    std::vector<TCountCase> cases = {
        {"SELECT * FROM p_rc WHERE n > :m", 2},
        {"SELECT n FROM p_rc WHERE n > :m ORDER BY n -- the last line", 2},
        {"WITH x AS (SELECT n FROM p_rc) SELECT * FROM x WHERE n > :m", 2},
    };
    if (GetParam() != "SQLite")
        cases.push_back({"select * from p_rc where n > :m for update", -1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        TUniQuery q(C.get());
        q.SetQueryRecCount(true);
        q.SetSQL(c.Sql);
        q.ParamByName("m").SetValue(TUniValue::FromInt(1));
        q.Open();
        EXPECT_EQ(q.ServerRecordCount(), c.Count);
        EXPECT_EQ(q.DataSet().RecordCount(), 2);
        q.Close();
    }
    QStringList writers = {"INSERT INTO p_rc VALUES (10) RETURNING n"};
    if (GetParam() == "PostgreSQL")
        writers << "WITH x AS (INSERT INTO p_rc VALUES (11) RETURNING n) SELECT * FROM x";
    int rows = 3;
    for (const QString& sql : writers) {
        SCOPED_TRACE(sql.toStdString());
        TUniQuery q(C.get());
        q.SetQueryRecCount(true);
        q.SetSQL(sql);
        q.Open();
        EXPECT_EQ(q.ServerRecordCount(), -1);
        q.Close();
        ++rows;
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM p_rc"), QStringList{QString::number(rows)});
    }
    // A select that some servers cannot take as a derived table (a repeated column name) still
    // opens; its count is then unknown rather than wrong.
    {
        TUniQuery q(C.get());
        q.SetQueryRecCount(true);
        q.SetSQL("SELECT n, n FROM p_rc WHERE n < 3");
        q.Open();
        EXPECT_EQ(q.DataSet().RecordCount(), 2);
        EXPECT_TRUE(q.ServerRecordCount() == 2 || q.ServerRecordCount() == -1) << q.ServerRecordCount();
    }
    TUniQuery off(C.get());
    off.SetSQL("SELECT * FROM p_rc");
    off.Open();
    EXPECT_EQ(off.ServerRecordCount(), -1);
}

// A column the apply does not write (a joined table's, one chosen twice, an expression) is
// never dropped from a change: the apply refuses, naming the row and the column, and nothing
// moves; the columns it does write go through, and the writable flags say which are which.
TEST_P(UniPosting, AChangeToAColumnItCannotWriteRefusesTheApply) {
    Exec(*C, "CREATE TABLE pw_a (id int NOT NULL PRIMARY KEY, x varchar(20), n int)");
    Exec(*C, "CREATE TABLE pw_b (id int NOT NULL PRIMARY KEY, aid int, y varchar(20))");
    Exec(*C, F->InsertRows("pw_a", {"(1, 'a', 10)", "(2, 'b', 20)"}));
    Exec(*C, F->InsertRows("pw_b", {"(7, 1, 'p')", "(8, 2, 'q')"}));
    const QString join = "SELECT a.id, a.x, b.y FROM pw_a a JOIN pw_b b ON b.aid = a.id";
    struct TCase {
        const char* Name;
        QString Sql;
        std::vector<bool> Writable;
        std::function<void(TMemTable&)> Edit;
        const char* Column; // the column the refusal names
    };
    const std::vector<TCase> cases = {
        {"JoinedTable", join, {true, true, false}, [](TMemTable& t) { SetField(t, "id", 2, "y", "Q"); }, "y"},
        {"JoinedTableBesideAWritableOne",
         join,
         {true, true, false},
         [](TMemTable& t) {
             SetField(t, "id", 1, "x", "A");
             SetField(t, "id", 2, "x", "B");
             SetField(t, "id", 2, "y", "Q");
         },
         "y"},
        {"RepeatedColumn",
         "SELECT id, x, x AS x2 FROM pw_a",
         {true, true, false},
         [](TMemTable& t) { SetField(t, "id", 1, "x2", "A"); },
         "x2"},
        {"Expression",
         "SELECT id, x, n + 1 AS e FROM pw_a",
         {true, true, false},
         [](TMemTable& t) { SetField(t, "id", 1, "e", 99); },
         "e"},
        {"InsertedExpression",
         "SELECT id, x, n + 1 AS e FROM pw_a",
         {true, true, false},
         [](TMemTable& t) {
             AppendRow(t, {3, "c", 5});
         },
         "e"},
    };
    const QStringList rowsA = {"1|a|10", "2|b|20"}, rowsB = {"7|1|p", "8|2|q"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUniQuery q(C.get());
        q.SetSQL(c.Sql);
        TUniProvider p(&q);
        TMemTable t;
        p.Open(t, 0);
        ASSERT_EQ(t.RecordCount(), 2);
        EXPECT_EQ(UniWritableColumns(t.FieldDefs()), c.Writable);
        c.Edit(t);
        const QString tableBefore = DumpTable(t);
        const int changes = t.ChangeCount();
        try {
            p.ApplyUpdates(t);
            ADD_FAILURE() << "the apply went through";
        } catch (const EUniUpdateError& e) {
            const QString m = e.Message().toLower();
            EXPECT_TRUE(m.contains(QStringLiteral("「%1」").arg(QString::fromLatin1(c.Column))))
                << m.toStdString();
            EXPECT_TRUE(m.contains(QStringLiteral("番目"))) << m.toStdString();
        }
        EXPECT_EQ(t.ChangeCount(), changes);
        EXPECT_EQ(DumpTable(t), tableBefore);
        EXPECT_EQ(Rows("SELECT * FROM pw_a ORDER BY id"), rowsA);
        EXPECT_EQ(Rows("SELECT * FROM pw_b ORDER BY id"), rowsB);
        EXPECT_FALSE(C->InTransaction());
    }
    // The base table's own column of the join is written with its key.
    TUniQuery q(C.get());
    q.SetSQL(join);
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 0);
    SetField(t, "id", 2, "x", "B");
    p.ApplyUpdates(t);
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(Rows("SELECT * FROM pw_a ORDER BY id"), (QStringList{"1|a|10", "2|B|20"}));
    EXPECT_EQ(Rows("SELECT * FROM pw_b ORDER BY id"), rowsB);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UniPosting, ::testing::ValuesIn(PostingFixtures()),
                         [](const auto& info) { return info.param; });

QString SeriesSql(int n) {
    return QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %1) "
                          "SELECT n, 'row ' || n AS label FROM s")
        .arg(n);
}

class UniProviderSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        C = MakeSqliteConnection(Dir.filePath("p.db"));
        C->Connect();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TUniConnection> C;
};

// The query's own events, in order, for its own table and for the provider's; the hook after the
// fields were made sees the new fields and no row yet.
TEST_F(UniProviderSqlite, QueryEventsAndPackets) {
    TUniQuery q(C.get());
    q.SetSQL(SeriesSql(30));
    q.SetTag(7);
    EXPECT_EQ(q.Tag(), 7);
    QStringList events;
    q.BeforeOpen = [&](TUniQuery& x) { events << QStringLiteral("before %1").arg(x.Active()); };
    q.AfterOpen = [&](TUniQuery& x) { events << QStringLiteral("after %1").arg(x.Columns().size()); };
    q.OnFetchComplete = [&](TUniQuery& x) { events << QStringLiteral("complete %1").arg(x.FetchedCount()); };
    q.OnAfterCreateFields = [&](TUniQuery&, TMemTable& t) {
        events << QStringLiteral("fields %1 rows %2").arg(t.FieldCount()).arg(t.RecordCount());
        if (!t.FindField("calc"))
            t.AddCalculatedField("calc", TFieldType::ftInteger);
    };
    q.Open();
    EXPECT_EQ(events, (QStringList{"before 0", "fields 2 rows 0", "after 2", "complete 30"}));
    EXPECT_TRUE(q.DataSet().FindField("calc"));

    events.clear();
    TUniProvider p(&q);
    TMemTable t;
    int tableOpened = 0;
    t.AfterOpen = [&](TDataSet&) { ++tableOpened; };
    p.Open(t, 10);
    EXPECT_EQ(events, (QStringList{"before 0", "fields 2 rows 0", "after 2"}));
    EXPECT_EQ(tableOpened, 1);
    EXPECT_EQ(t.RecordCount(), 10);
    EXPECT_TRUE(t.FindField("calc"));
    EXPECT_TRUE(p.MoreRows());
    EXPECT_EQ(p.GetNextPacket(t, 10), 10);
    EXPECT_EQ(t.RecordCount(), 20);
    EXPECT_TRUE(p.MoreRows());
    EXPECT_EQ(p.GetNextPacket(t, 0), 10);
    EXPECT_EQ(events.last(), QStringLiteral("complete 30"));
    EXPECT_FALSE(p.MoreRows());
    EXPECT_EQ(p.GetNextPacket(t, 10), 0);
    EXPECT_EQ(t.RecordCount(), 30);
    // The query's own limit is its own: the packet size did not change it.
    EXPECT_EQ(q.FetchLimit(), 0);

    // A result without rows still opens the table.
    q.SetSQL("SELECT 1 AS n WHERE 1 = 0");
    TMemTable empty;
    bool emptyOpened = false;
    empty.AfterOpen = [&](TDataSet&) { emptyOpened = true; };
    p.Open(empty, 10);
    EXPECT_TRUE(emptyOpened);
    EXPECT_TRUE(empty.Active());
    EXPECT_EQ(empty.RecordCount(), 0);
}

// A script result takes the rows of its query and keeps them while the query runs on.
TEST_F(UniProviderSqlite, TakeDataSetHandsTheRowsOver) {
    TUniQuery q(C.get());
    q.SetSQL(SeriesSql(5));
    q.Open();
    std::unique_ptr<TMemTable> taken = q.TakeDataSet();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->Active());
    EXPECT_EQ(taken->RecordCount(), 5);
    EXPECT_FALSE(q.DataSet().Active());
    q.SetSQL(SeriesSql(3));
    q.Open();
    EXPECT_EQ(q.DataSet().RecordCount(), 3);
    EXPECT_EQ(taken->RecordCount(), 5);
    taken->Last();
    EXPECT_EQ(taken->FieldByName("n")->AsInteger(), 5);
}

// Runs the worker's steps on the test's own thread, one at a time, as the owner's event loop runs
// what a worker hands it.
struct TOwnerThread {
    std::mutex M;
    std::condition_variable Cv;
    const std::function<void()>* Task = nullptr;
    bool Done = false;
    TUniMarshal Marshal() {
        return [this](const std::function<void()>& fn) {
            std::unique_lock<std::mutex> l(M);
            Task = &fn;
            Cv.notify_all();
            Cv.wait(l, [&] { return Task == nullptr; });
        };
    }
    // Until the worker is done: each step it hands over runs here, then afterStep.
    void Serve(const std::function<void()>& afterStep) {
        std::unique_lock<std::mutex> l(M);
        for (;;) {
            Cv.wait(l, [&] { return Task != nullptr || Done; });
            if (!Task)
                return;
            const std::function<void()>* fn = Task;
            l.unlock();
            (*fn)();
            afterStep();
            l.lock();
            Task = nullptr;
            Cv.notify_all();
        }
    }
    void Finish() {
        std::lock_guard<std::mutex> l(M);
        Done = true;
        Cv.notify_all();
    }
};

// Opened on a worker, the rows reach the table on the owner's thread in rounds of at most 1,000,
// so the first rows are there while the rest are still being read.
TEST_F(UniProviderSqlite, MarshalledOpenDeliversRoundsOnTheOwnersThread) {
    TUniQuery q(C.get());
    q.SetSQL(SeriesSql(3500));
    TUniProvider p(&q);
    TMemTable t;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id openedOn, fieldsOn;
    t.AfterOpen = [&](TDataSet&) { openedOn = std::this_thread::get_id(); };
    q.OnAfterCreateFields = [&](TUniQuery&, TMemTable&) { fieldsOn = std::this_thread::get_id(); };
    std::thread::id queryOn;
    q.BeforeOpen = [&](TUniQuery&) { queryOn = std::this_thread::get_id(); };
    TOwnerThread loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            p.Open(t, 0, loop.Marshal());
        } catch (...) {
            failure = std::current_exception();
        }
        loop.Finish();
    });
    std::vector<int> counts;
    loop.Serve([&] { counts.push_back(t.Active() ? t.RecordCount() : -1); });
    worker.join();
    ASSERT_FALSE(failure);
    EXPECT_EQ(openedOn, owner);
    EXPECT_EQ(fieldsOn, owner);
    EXPECT_NE(queryOn, owner);
    EXPECT_EQ(t.RecordCount(), 3500);
    // The first round is small, so the first rows show at once; the others are large (the owner's
    // thread is asked a few times a second, not once per thousand rows).
    int rounds = 0, previous = 0, first = 0;
    for (int n : counts) {
        if (n > previous) {
            if (++rounds == 1)
                first = n;
        }
        EXPECT_GE(n, previous);
        previous = std::max(previous, n);
    }
    EXPECT_GE(rounds, 2);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 1000);
    t.Last();
    EXPECT_EQ(t.FieldByName("n")->AsInteger(), 3500);
}

// Text handed over from a worker arrives exactly as read: multibyte, empty, NULL and values longer
// than the blocks the pending rows' text is kept in, over enough rows to fill several blocks.
TEST_F(UniProviderSqlite, MarshalledTextArrivesExactly) {
    Exec(*C, QStringLiteral("CREATE TABLE texts (id INTEGER PRIMARY KEY, body TEXT)"));
    const int rows = 3000;
    auto bodyOf = [](int i) -> QString {
        if (i % 7 == 0)
            return QString();
        if (i % 11 == 0)
            return QStringLiteral("");
        if (i == 2424)
            return QString(300 * 1024, u'長');
        return QStringLiteral("本文 %1 ").arg(i).repeated(1 + i % 40);
    };
    {
        TUniQuery ins(C.get());
        C->StartTransaction();
        ins.SetSQL(QStringLiteral("INSERT INTO texts VALUES (:id, :body)"));
        for (int i = 1; i <= rows; ++i) {
            ins.ParamByName("id").SetValue(TUniValue::FromInt(i));
            const QString b = bodyOf(i);
            ins.ParamByName("body").SetValue(i % 7 == 0 ? TUniValue() : TUniValue::FromText(b));
            ins.Execute();
        }
        C->Commit();
    }
    TUniQuery q(C.get());
    q.SetSQL(QStringLiteral("SELECT id, body FROM texts ORDER BY id"));
    TUniProvider p(&q);
    TMemTable t;
    TOwnerThread loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            p.Open(t, 0, loop.Marshal());
        } catch (...) {
            failure = std::current_exception();
        }
        loop.Finish();
    });
    loop.Serve([] {});
    worker.join();
    ASSERT_FALSE(failure);
    ASSERT_EQ(t.RecordCount(), rows);
    int i = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        ++i;
        TField* body = t.FieldByName("body");
        ASSERT_EQ(t.FieldByName("id")->AsInteger(), i);
        if (i % 7 == 0) {
            ASSERT_TRUE(body->IsNull()) << "row " << i;
            continue;
        }
        ASSERT_FALSE(body->IsNull()) << "row " << i;
        ASSERT_EQ(body->AsString(), bodyOf(i)) << "row " << i;
    }
}

// Every kind of value waits for its round in a compact cell and must come out of it as the direct
// open stores it: integers, reals, booleans, exact dates, decimals, bytes, text, NULLs, and the
// values of a column without a type, each in its own class, over several rounds.
TEST_F(UniProviderSqlite, MarshalledValuesOfEveryKindArriveAsTheDirectOpenStoresThem) {
    Exec(*C,
         QStringLiteral("CREATE TABLE kinds (id INTEGER PRIMARY KEY, n INT, r REAL, b BOOLEAN, d DATETIME, "
                        "day DATE, amount NUMERIC(12,2), blob BLOB, body TEXT, loose)"));
    Exec(
        *C,
        QStringLiteral(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 6000) "
            "INSERT INTO kinds SELECT i, CASE WHEN i % 13 = 0 THEN NULL ELSE i * 7 - 30000 END, i * 0.125, "
            "i % 2, CASE WHEN i % 17 = 0 THEN 'not a date' ELSE datetime(1700000000 + i * 3600, 'unixepoch') END, "
            "date(1700000000 + i * 86400, 'unixepoch'), round(i * 1.01, 2), CASE WHEN i % 5 = 0 THEN "
            "randomblob(i % 40) ELSE NULL END, 'テキスト ' || i, CASE i % 4 WHEN 0 THEN i WHEN 1 THEN i * 0.5 "
            "WHEN 2 THEN 'text ' || i ELSE x'00ff' END FROM c"));
    const QString sql = QStringLiteral("SELECT * FROM kinds ORDER BY id");
    TUniQuery direct(C.get());
    direct.SetSQL(sql);
    direct.Open();
    TMemTable& expected = direct.DataSet();

    TUniQuery q(C.get());
    q.SetSQL(sql);
    TUniProvider p(&q);
    TMemTable t;
    TOwnerThread loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            p.Open(t, 0, loop.Marshal());
        } catch (...) {
            failure = std::current_exception();
        }
        loop.Finish();
    });
    loop.Serve([] {});
    worker.join();
    ASSERT_FALSE(failure);
    ASSERT_EQ(t.RecordCount(), 6000);
    ASSERT_EQ(t.FieldCount(), expected.FieldCount());
    for (int f = 0; f < t.FieldCount(); ++f)
        EXPECT_EQ(t.Fields()[f]->DataType(), expected.Fields()[f]->DataType()) << f;
    for (t.First(), expected.First(); !t.Eof(); t.Next(), expected.Next())
        for (int f = 0; f < t.FieldCount(); ++f) {
            const QVariant got = t.Fields()[f]->RawData(), want = expected.Fields()[f]->RawData();
            ASSERT_EQ(got.typeId(), want.typeId()) << "row " << t.RecNo() << " field " << f;
            ASSERT_EQ(got, want) << "row " << t.RecNo() << " field " << f;
        }
}

// A table opened directly may get its later packets from a worker: the rows kept for a round own
// their text (the driver's buffers have moved on by the time the round is handed over).
TEST_F(UniProviderSqlite, LaterPacketsFromAWorkerKeepTheirText) {
    TUniQuery q(C.get());
    q.SetSQL(SeriesSql(300));
    TUniProvider p(&q);
    TMemTable t;
    p.Open(t, 2);
    ASSERT_EQ(t.RecordCount(), 2);
    TOwnerThread loop;
    int64_t got = 0;
    std::thread worker([&] {
        got = p.GetNextPacket(t, 0, loop.Marshal());
        loop.Finish();
    });
    loop.Serve([] {});
    worker.join();
    EXPECT_EQ(got, 298);
    ASSERT_EQ(t.RecordCount(), 300);
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        ++n;
        ASSERT_EQ(t.FieldByName("label")->AsString(), QStringLiteral("row %1").arg(n));
    }
}

// A script's selects each leave their rows to a result of their own.
TEST_F(UniProviderSqlite, ScriptResultsOwnTheirRows) {
    TUniScript script(C.get());
    script.SetSQL(SeriesSql(2) + QStringLiteral(";\n") + SeriesSql(4) + QStringLiteral(";"));
    TUniQuery q(C.get());
    std::vector<std::unique_ptr<TMemTable>> results;
    script.BeforeExecute = [&](TUniScript&, const TUniScriptStatement&, TUniQuery*& target) { target = &q; };
    script.AfterExecute = [&](TUniScript&, const TUniScriptStatement&, int64_t) {
        results.push_back(q.TakeDataSet());
    };
    script.Execute();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]->RecordCount(), 2);
    EXPECT_EQ(results[1]->RecordCount(), 4);
}

// Once the owner says the table is gone, no later step touches it and the fetch ends quietly.
TEST_F(UniProviderSqlite, AGoneTableIsNeverTouchedAgain) {
    TUniQuery q(C.get());
    q.SetSQL(SeriesSql(5000));
    TUniProvider p(&q);
    TMemTable t;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    TOwnerThread loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            p.Open(t, 0, loop.Marshal(), alive);
        } catch (...) {
            failure = std::current_exception();
        }
        loop.Finish();
    });
    int atGone = -1;
    bool changedAfter = false;
    loop.Serve([&] {
        const int n = t.Active() ? t.RecordCount() : 0;
        if (atGone >= 0) {
            changedAfter = changedAfter || n != atGone;
            return;
        }
        if (n > 0) {
            atGone = n;
            alive->store(false);
        }
    });
    worker.join();
    ASSERT_FALSE(failure);
    ASSERT_GT(atGone, 0);
    EXPECT_FALSE(changedAfter);
    EXPECT_EQ(t.RecordCount(), atGone);
    EXPECT_LT(atGone, 5000);
    EXPECT_FALSE(q.Active());
    EXPECT_FALSE(p.MoreRows());
}

} // namespace
