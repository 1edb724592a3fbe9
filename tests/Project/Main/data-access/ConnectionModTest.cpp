// The connection module through the tests' SQLite back end: its life and events, options and
// their snapshot, automatic transactions, table names and the Japanese-name conversion.
#include "SqliteConnectionMod.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

namespace {

// A module on a fresh SQLite file, bound to a saved connection of a document of its own.
class ConnectionModFixture : public ::testing::Test, protected TTestProgramFolders {
protected:
    // The module is created but not bound, so a test can look at an unbound module or edit FNode
    // before it calls Bind. The global auto-save flag is kept in FOldAutoSave and switched off for
    // the test; TearDown puts it back, otherwise the change would leak into later tests of the
    // same process.
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("テスト接続"));
        FInfo.SetConnectionName(QStringLiteral("テスト接続"));
        FInfo.SetConnetionNode(FNode);
        FMod = Make();
    }
    void TearDown() override {
        // FMod is null here when a test has already reset it or released it to the module list.
        // BeforeDestruction has to run while the object is still whole, because it closes the
        // session and calls the holder's events.
        if (FMod)
            FMod->BeforeDestruction();
        FMod.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    std::unique_ptr<TSqliteConnectionMod> Make() {
        auto m = std::make_unique<TSqliteConnectionMod>(FDb.filePath(QStringLiteral("t.db")));
        // AfterConstruction is called by hand because the constructor does not do it; it is the
        // counterpart of the BeforeDestruction call in TearDown.
        m->AfterConstruction();
        return m;
    }
    // Connects to a database that has no tables yet: the connect says that no schema came.
    static void OpenEmpty(TSqliteConnectionMod& m) {
        // The answer has to be scripted before Open, since the message comes up during the connect
        // itself.
        ScriptedDialogs().ExpectMessage(mrOk);
        m.Open();
    }
    // Binds the module to FInfo and adds the holder's events to the same Trace the module writes
    // its own steps to, so that one list shows how the two interleave. Options a test wants in
    // force at the connect go into FNode before Open.
    void Bind(TSqliteConnectionMod& m) {
        m.SetConnectionInfo(&FInfo);
        m.OnAfterConnect = [](TCustomConnectionMod& s) {
            static_cast<TSqliteConnectionMod&>(s).Trace << QStringLiteral("OnAfterConnect");
        };
        m.OnAfterDisconnect = [](TCustomConnectionMod& s) {
            auto& t = static_cast<TSqliteConnectionMod&>(s);
            t.Trace << QStringLiteral("OnAfterDisconnect");
            // The schema tables are still open when the holder hears of the disconnect.
            t.Trace << (t.TableSchemaClt().Active() ? QStringLiteral("tables open")
                                                    : QStringLiteral("tables closed"));
        };
    }

    // Members are destroyed in reverse order, so the module goes before the connection info and
    // the document it was bound to, and the temporary folder with the database file goes last.
    // Keep FMod below them.
    QTemporaryDir FDb;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TSqliteConnectionMod> FMod;
    bool FOldAutoSave = false;
};

// Follows one module through connect, schema refresh, disconnect and reconnect. The tables are
// created after the connect, so the module learns of them from RefreshSchemaFromDB and not from
// Open.
TEST_F(ConnectionModFixture, ConnectAndDisconnectRunTheEventsInOrder) {
    EXPECT_EQ(ConnectionModList().IndexOf(FMod.get()), ConnectionModList().Count() - 1);
    Bind(*FMod);
    OpenEmpty(*FMod);
    FMod->Exec(QStringLiteral("CREATE TABLE T1 (ID INTEGER PRIMARY KEY, NAME TEXT)"));
    FMod->Exec(QStringLiteral("CREATE VIEW V1 AS SELECT NAME FROM T1"));
    FMod->RefreshSchemaFromDB();
    // OnAfterConnect stands twice: once for the connect and once for the schema refresh, which
    // calls the holder's event again without a new BeforeConnect or AfterConnect.
    EXPECT_EQ(FMod->Trace,
              QStringList({"BeforeConnect", "AfterConnect", "OnAfterConnect", "OnAfterConnect"}));
    ASSERT_EQ(FMod->DBTableList().size(), 2u);
    EXPECT_EQ(FMod->DBTableList()[0].TableName, "T1");
    // The type name is the table type, two spaces and the qualifier; "main" is SQLite's own name
    // for the database file that was opened.
    EXPECT_EQ(FMod->DBTableList()[0].TableTypeName, "TABLE  main");
    EXPECT_EQ(FMod->DBTableList()[1].TableTypeName, "VIEW  main");
    EXPECT_TRUE(FMod->IsPrimaryKey("T1", "ID"));
    EXPECT_FALSE(FMod->IsPrimaryKey("T1", "NAME"));
    // A table that is not in the schema answers false like a column that is not a key; the
    // question raises no error.
    EXPECT_FALSE(FMod->IsPrimaryKey("T2", "ID"));

    // A user is set here so that the check after Close shows that the disconnect clears it.
    FMod->SetUserID(QStringLiteral("someone"));
    FMod->Trace.clear();
    FMod->Close();
    EXPECT_EQ(FMod->Trace,
              QStringList({"BeforeDisconnect", "AfterDisconnect", "OnAfterDisconnect", "tables open"}));
    // The holder saw the tables open in its event, and here they are closed: the module closes
    // them after OnAfterDisconnect returns. Code in that event may still read the schema, code
    // after Close may not.
    EXPECT_FALSE(FMod->TableSchemaClt().Active());
    EXPECT_FALSE(FMod->FieldSchemaClt().Active());
    EXPECT_FALSE(FMod->IndexSchemaClt().Active());
    EXPECT_TRUE(FMod->UserID().isEmpty());
    // The same question was true before the disconnect. Without the schema tables it answers false
    // instead of failing.
    EXPECT_FALSE(FMod->IsPrimaryKey("T1", "ID"));

    // A reconnect reads the schema from the cache the disconnect wrote and rebuilds the table list.
    FMod->Trace.clear();
    // A plain Open and not OpenEmpty: this time tables are known, so no message comes that would
    // need an answer.
    FMod->Open();
    EXPECT_EQ(FMod->Trace, QStringList({"BeforeConnect", "AfterConnect", "OnAfterConnect"}));
    EXPECT_EQ(FMod->DBTableList().size(), 2u);
    // One fetch came from the first connect and one from the refresh. The reconnect adds none,
    // which shows that it did not read the schema from the database.
    EXPECT_EQ(FMod->SchemaFetches, 2);
}

TEST_F(ConnectionModFixture, DestructionDisconnectsThenTellsTheHolderAndLeavesTheList) {
    Bind(*FMod);
    OpenEmpty(*FMod);
    bool destroyed = false;
    FMod->OnAfterDestroy = [&](TCustomConnectionMod& s) {
        destroyed = true;
        EXPECT_FALSE(s.Connected());
    };
    FMod->Trace.clear();
    // Called directly while the object still exists, so that Trace and the module list can be
    // examined afterwards. By the time OnAfterDestroy runs, the disconnect with its events is over
    // and Connected is already false.
    FMod->BeforeDestruction();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(FMod->Trace,
              QStringList({"BeforeDisconnect", "AfterDisconnect", "OnAfterDisconnect", "tables open"}));
    EXPECT_EQ(ConnectionModList().IndexOf(FMod.get()), -1);
    // Resetting here leaves FMod null, so TearDown does not run BeforeDestruction a second time.
    FMod.reset();
}

TEST_F(ConnectionModFixture, AModuleFreedByTheListClosesItsSession) {
    Bind(*FMod);
    OpenEmpty(*FMod);
    // QPointer turns null by itself when the QObject is destroyed, which proves the deletion
    // without touching freed memory.
    QPointer<QObject> alive(FMod.get());
    // Ownership moves from the fixture to the list. Without the release both would delete the
    // module. After Clear, raw serves as an address to search for and must not be dereferenced.
    TSqliteConnectionMod* raw = FMod.release();
    ASSERT_GE(ConnectionModList().IndexOf(raw), 0);
    ConnectionModList().Clear(); // frees it without BeforeDestruction
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(ConnectionModList().IndexOf(raw), -1);
    // The session it held is closed: another connection may write the file at once.
    TSqliteConnectionMod other(FDb.filePath(QStringLiteral("t.db")));
    other.Open();
    // SQLite grants the exclusive lock while no other connection holds a lock on the file, so a
    // transaction or a read left behind by the freed module would make this statement fail.
    other.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    other.Exec(QStringLiteral("COMMIT"));
}

// A result-set module as the connection module sees it.
class TFakeDsMod : public QObject, public IConnectionDsMod {
public:
    // Counts the break calls, so a module that is reached twice can be told from one that is
    // reached once.
    int Breaks = 0;
    void BreakAsyncExec() override { ++Breaks; }
};

TEST_F(ConnectionModFixture, BreakReachesEveryListedModuleStillAlive) {
    TFakeDsMod kept;
    auto gone = std::make_unique<TFakeDsMod>();
    FMod->AddDsMod(&kept);
    FMod->AddDsMod(gone.get());
    // Adding a module again is ignored. The count stays at two, and kept later receives one break
    // instead of two.
    FMod->AddDsMod(&kept);
    EXPECT_EQ(FMod->DsModCount(), 2);
    // The module is destroyed without being taken off the list first. The count drops from 2 to 1,
    // and BreakExec must not call into the dead object.
    gone.reset();
    EXPECT_EQ(FMod->DsModCount(), 1);
    FMod->BreakExec();
    EXPECT_EQ(kept.Breaks, 1);
}

// A forced cancel takes effect between BeforeConnect and AfterConnect: Trace holds the first step
// alone. It ends in EAbort, with no message shown. The flag stays until it is cleared, after which
// the same module connects normally.
TEST_F(ConnectionModFixture, AConnectWhileForcedToCancelEndsSilently) {
    Bind(*FMod);
    FMod->SetForceCancelConnect(true);
    EXPECT_THROW(FMod->Open(), EAbort);
    EXPECT_FALSE(FMod->Connected());
    EXPECT_EQ(FMod->Trace, QStringList({"BeforeConnect"}));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    FMod->SetForceCancelConnect(false);
    OpenEmpty(*FMod);
    EXPECT_TRUE(FMod->Connected());
}

// The refresh reports the missing connection in an error message and returns without an exception.
// No fetch is counted and the holder hears nothing.
TEST_F(ConnectionModFixture, RefreshingTheSchemaOfAClosedConnectionOnlySaysSo) {
    Bind(*FMod);
    ScriptedDialogs().ExpectMessage(mrOk);
    FMod->RefreshSchemaFromDB();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, "接続されていません。");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_TRUE(FMod->Trace.isEmpty()); // no OnAfterConnect for a connect that did not happen
    EXPECT_EQ(FMod->SchemaFetches, 0);
}

TEST_F(ConnectionModFixture, RefreshingWithoutTableDefinitionsChangesNothing) {
    Bind(*FMod);
    OpenEmpty(*FMod);
    // Drops the steps of the connect, so whatever appears afterwards would come from
    // RefreshTableDef.
    FMod->Trace.clear();
    EXPECT_FALSE(FMod->RefreshTableDef()); // the connection defines no source
    EXPECT_TRUE(FMod->Trace.isEmpty());
}

// Without connection info the options fall back to fixed values, and these need not equal the
// defaults of a bound connection: RecordCountLimiter is false before Bind and true after it.
TEST_F(ConnectionModFixture, OptionsReadOrDefaultAndUnboundValues) {
    EXPECT_EQ(FMod->MaxRecordCount(), 100000);
    EXPECT_FALSE(FMod->RecordCountLimiter());
    EXPECT_TRUE(FMod->CacheUpdateMode());
    EXPECT_TRUE(FMod->AutoCommit());
    EXPECT_EQ(FMod->AutoTransactionMode(), TAutoTransactionMode::atNone);
    // Reading from the unbound module left the document alone. After Bind the same read stores its
    // default in the node, so a getter can change the document.
    EXPECT_FALSE(FNode.HasChild("MaxRecordCount"));
    Bind(*FMod);
    EXPECT_EQ(FMod->MaxRecordCount(), 100000);
    EXPECT_EQ(FNode.ChildText("MaxRecordCount"), "100000"); // the default is written back
    EXPECT_TRUE(FMod->RecordCountLimiter());
    // A mode name that is not known reads as atNone rather than raising an error, so no automatic
    // transaction is started for it.
    FNode.SetAutoTransactionMode(QStringLiteral("atSometimes"));
    EXPECT_EQ(FMod->AutoTransactionMode(), TAutoTransactionMode::atNone);
    EXPECT_FALSE(FMod->IsAutoTransaction());
}

// MaxRecordCount reads the document as it is now, while OptionsSnapshot keeps the values of the
// last connect. With 500 at the connect and 7 written later, the worker sees 500 and the main
// thread 7, until a reconnect takes a new snapshot.
TEST_F(ConnectionModFixture, WorkersReadTheSnapshotTakenAtConnect) {
    FNode.SetMaxRecordCount(500);
    FNode.SetAutoTransactionMode(QStringLiteral("atAlways"));
    Bind(*FMod);
    OpenEmpty(*FMod);
    FNode.SetMaxRecordCount(7); // edited on the main thread after the connect
    TConnectionOptions seen;
    std::thread worker([&] { seen = FMod->OptionsSnapshot(); });
    // The join comes before seen is read, so the two threads do not access it at the same time.
    worker.join();
    EXPECT_EQ(seen.MaxRecordCount, 500);
    EXPECT_EQ(seen.AutoTransactionMode, TAutoTransactionMode::atAlways);
    EXPECT_EQ(FMod->MaxRecordCount(), 7);
    FMod->Close();
    OpenEmpty(*FMod);
    EXPECT_EQ(FMod->OptionsSnapshot().MaxRecordCount, 7);
}

// ---- automatic transactions ----

enum class TRun { Execute, ExecuteCommand, Script, FailingScript, OpenSelect, BulkLoad };

// One row of the transaction rules: the connection's settings, the kind of run, the transaction
// events it must cause and whether a transaction remains open afterwards.
struct TTxCase {
    const char* Name;
    TAutoTransactionMode Mode;
    TRun Run;
    bool Temporary;
    QStringList Events; // OnTransaction, in order
    bool LeftOpen;
    // Stands last with a default, so a row names it just where the setting is switched off.
    bool AutoCommit = true;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name;
// otherwise a failure would show the raw bytes of the struct. It has to stay in the namespace of
// TTxCase.
void PrintTo(const TTxCase& c, std::ostream* os) {
    *os << c.Name;
}

class AutoTransaction : public ConnectionModFixture, public ::testing::WithParamInterface<TTxCase> {};

// Sets the options before the connect, performs one kind of run and compares the events and the
// final state with the row.
TEST_P(AutoTransaction, StartsCommitsOrLeavesOpenAsTheRulesSay) {
    const TTxCase& c = GetParam();
    FNode.SetAutoTransactionMode(AutoTransactionModeToStr(c.Mode));
    FNode.SetAutoCommit(c.AutoCommit);
    Bind(*FMod);
    FMod->SetTemporaryMode(c.Temporary);
    OpenEmpty(*FMod);
    // The table is created before OnTransaction is attached, so the recorded events belong to the
    // run alone.
    FMod->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    QStringList events;
    FMod->OnTransaction = [&](TCustomConnectionMod&, TTransactionType t) {
        events << (t == TTransactionType::ttStart    ? "start"
                   : t == TTransactionType::ttCommit ? "commit"
                                                     : "rollback");
    };
    QString sql = QStringLiteral("INSERT INTO T VALUES (1)");
    switch (c.Run) {
    case TRun::Execute:
        FMod->Execute(sql, {});
        break;
    case TRun::ExecuteCommand:
        FMod->ExecuteCommand();
        break;
    case TRun::Script: // as the script runner surrounds its statements
        FMod->CheckStartAutoTransaction();
        FMod->Execute(sql, {});
        FMod->CheckCommitAutoTransaction();
        break;
    case TRun::FailingScript:
        FMod->CheckStartAutoTransaction();
        try {
            QString bad = QStringLiteral("INSERT INTO Missing VALUES (1)");
            FMod->Execute(bad, {});
            // ADD_FAILURE records the failure without throwing, so an insert that wrongly succeeds
            // is reported and does not enter the handler below.
            ADD_FAILURE() << "the statement should fail";
        } catch (const Exception&) {
            // The rollback is asked for while the exception is being handled, the place where a
            // runner learns that a statement failed. With AutoCommit off the same call leaves the
            // transaction open.
            FMod->CheckRollBackAutoTransaction();
        }
        break;
    case TRun::OpenSelect:
        FMod->CheckStartSelectTransaction();
        break;
    case TRun::BulkLoad:
        // An empty data event is enough here, because the row checks the transaction around the
        // load and no loaded data.
        FMod->LoaderExecute(QStringLiteral("T"), QStringList{QStringLiteral("A")}, QStringList{},
                            TLoaderGetDataEvent{});
        break;
    }
    EXPECT_EQ(events, c.Events);
    EXPECT_EQ(FMod->InTransaction(), c.LeftOpen);
    // The mark for an automatic transaction must not outlive the transaction. If it did, a later
    // commit check could end a transaction that the user has started.
    EXPECT_FALSE(FMod->AutoTransactionStarted() && !FMod->InTransaction());
}

// These lists have to be defined above TxCases. Objects of one source file are initialized in the
// order of their definition, and the table copies them while it is being built.
const QStringList none;
const QStringList start{"start"};
const QStringList started_committed{"start", "commit"};
const QStringList started_rolled_back{"start", "rollback"};
using enum TAutoTransactionMode;

// atSaveOnly covers statements and scripts, atAlways also selects and bulk loads. A single
// statement leaves its transaction open, while a script ends its own unless AutoCommit is off. A
// script shows one start and not two, because the Execute inside finds the transaction already
// open. Temporary mode suppresses every start in the table except that of a select under atAlways.
const TTxCase TxCases[] = {
    {"None_Execute", atNone, TRun::Execute, false, none, false},
    {"None_Script", atNone, TRun::Script, false, none, false},
    {"None_OpenSelect", atNone, TRun::OpenSelect, false, none, false},
    {"None_BulkLoad", atNone, TRun::BulkLoad, false, none, false},
    {"SaveOnly_Execute", atSaveOnly, TRun::Execute, false, start, true},
    {"SaveOnly_ExecuteCommand", atSaveOnly, TRun::ExecuteCommand, false, start, true},
    {"SaveOnly_Script", atSaveOnly, TRun::Script, false, started_committed, false},
    {"SaveOnly_FailingScript", atSaveOnly, TRun::FailingScript, false, started_rolled_back, false},
    {"SaveOnly_OpenSelect", atSaveOnly, TRun::OpenSelect, false, none, false},
    {"SaveOnly_BulkLoad", atSaveOnly, TRun::BulkLoad, false, none, false},
    {"SaveOnly_Execute_Temporary", atSaveOnly, TRun::Execute, true, none, false},
    {"SaveOnly_Script_Temporary", atSaveOnly, TRun::Script, true, none, false},
    {"Always_Execute", atAlways, TRun::Execute, false, start, true},
    {"Always_Script", atAlways, TRun::Script, false, started_committed, false},
    {"Always_Script_NoAutoCommit", atAlways, TRun::Script, false, start, true, false},
    {"Always_FailingScript_NoAutoCommit", atAlways, TRun::FailingScript, false, start, true, false},
    {"Always_OpenSelect", atAlways, TRun::OpenSelect, false, start, true},
    {"Always_BulkLoad", atAlways, TRun::BulkLoad, false, start, true},
    {"Always_Execute_Temporary", atAlways, TRun::Execute, true, none, false},
    {"Always_ExecuteCommand_Temporary", atAlways, TRun::ExecuteCommand, true, none, false},
    {"Always_Script_Temporary", atAlways, TRun::Script, true, none, false},
    {"Always_FailingScript_Temporary", atAlways, TRun::FailingScript, true, none, false},
    {"Always_OpenSelect_Temporary", atAlways, TRun::OpenSelect, true, start, true},
    {"Always_BulkLoad_Temporary", atAlways, TRun::BulkLoad, true, none, false},
};

// The case name becomes part of the test name. GoogleTest requires these names to be unique and
// made of letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, AutoTransaction, ::testing::ValuesIn(TxCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ConnectionModFixture, AStatementInsideAnOpenTransactionStartsNoOther) {
    FNode.SetAutoTransactionMode(QStringLiteral("atAlways"));
    Bind(*FMod);
    OpenEmpty(*FMod);
    FMod->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // Started by hand before the handler is attached, so starts counts further transactions alone;
    // each comparison adds 0 or 1.
    FMod->StartTransaction();
    int starts = 0;
    FMod->OnTransaction = [&](TCustomConnectionMod&, TTransactionType t) {
        starts += t == TTransactionType::ttStart;
    };
    FMod->CheckStartAutoTransaction();
    QString sql = QStringLiteral("INSERT INTO T VALUES (1)");
    FMod->Execute(sql, {});
    FMod->CheckCommitAutoTransaction(); // the user's transaction is the user's to end
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(FMod->InTransaction());
    // Rolling back leaves no row, which proves that the insert ran inside the user's transaction
    // and that the commit check before it had committed nothing.
    FMod->RollBack();
    EXPECT_EQ(FMod->Count(QStringLiteral("T")), 0);
}

// ---- table names ----

class TableNames : public ConnectionModFixture {
protected:
    // Writes rows straight into the schema table and rebuilds the table list from them, so names
    // can be tested with catalogs and schemas of free choice and without a connect. The order of a
    // row is catalog, schema, type, name; tables are numbered from 0 in the order given.
    void Fill(const std::vector<std::array<const char*, 4>>& rows) {
        TMemTable& t = FMod->TableSchemaClt();
        TCustomConnectionMod::EnsureSchemaTableOpen(t);
        int no = 0;
        for (const auto& r : rows)
            t.AppendRecord({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), no++,
                            QString::fromUtf8(r[3]), QString(), QString(), QVariant(), QVariant()});
        FMod->MakeDBTableList();
    }
};

// The schema comes first, then a colon and the catalog: "dbo:master". With one part empty the
// colon goes too, and with both empty the two separating spaces go as well, leaving "TABLE".
TEST_F(TableNames, QualifiersShowSchemaAndCatalogWithEmptyPartsLeftOut) {
    Bind(*FMod);
    // catalog, schema, type, name
    Fill({{"master", "dbo", "TABLE", "T1"},
          {"", "dbo", "VIEW", "V1"},
          {"cat", "", "TABLE", "T2"},
          {"", "", "TABLE", "T3"}});
    ASSERT_EQ(FMod->DBTableList().size(), 4u);
    EXPECT_EQ(FMod->DBTableList()[0].TableTypeName, "TABLE  dbo:master");
    EXPECT_EQ(FMod->DBTableList()[1].TableTypeName, "VIEW  dbo");
    EXPECT_EQ(FMod->DBTableList()[2].TableTypeName, "TABLE  cat");
    EXPECT_EQ(FMod->DBTableList()[3].TableTypeName, "TABLE");
    EXPECT_EQ(FMod->DBTableList()[2].TableNo, 2);
}

// The arguments are schema, catalog and name, and an empty one matches anything. The bare "T" fits
// rows 0 and 1, and the first wins. Schema s2 and catalog c1 both exist but not in one row, so the
// answer is -1. The comparison is case-sensitive.
TEST_F(TableNames, LookupMatchesSchemaAndCatalogOnlyWhenGiven) {
    Bind(*FMod);
    Fill({{"c1", "s1", "TABLE", "T"}, {"c2", "s2", "TABLE", "T"}, {"c2", "s1", "TABLE", "U"}});
    EXPECT_EQ(FMod->GetTableIndex("", "", "T"), 0);
    EXPECT_EQ(FMod->GetTableIndex("", "c2", "T"), 1);
    EXPECT_EQ(FMod->GetTableIndex("s2", "", "T"), 1);
    EXPECT_EQ(FMod->GetTableIndex("s2", "c1", "T"), -1);
    EXPECT_EQ(FMod->GetTableIndex("", "", "t"), -1);
}

struct TQuoteCase {
    const char* Name;
    // Two characters give the opening and the closing quote; a single one serves for both ends.
    const char* Kakoi;
    bool WithSchema, WithCatalog;
    QString Expected;
};

void PrintTo(const TQuoteCase& c, std::ostream* os) {
    *os << c.Name;
}

class TableNameQuoting : public TableNames, public ::testing::WithParamInterface<TQuoteCase> {};

// The quote characters are written after SetUp has tied FInfo to the node, so FInfo is refreshed
// before the module is bound.
TEST_P(TableNameQuoting, SchemaBeforeCatalogAndEmbeddedQuotesDoubled) {
    const TQuoteCase& c = GetParam();
    FNode.SetKakoi(QString::fromUtf8(c.Kakoi));
    FInfo.RefeshNodeInfo();
    Bind(*FMod);
    Fill({{"master", "dbo", "TABLE", "T1"}, {"ca]t", "s\"c", "TABLE", "Na]me\"x"}});
    // The first letter of the case name picks the table: names that begin with Q use row 1, whose
    // parts contain quote characters, the others use row 0. A new case has to be named
    // accordingly.
    EXPECT_EQ(FMod->GetDBTableNameWithSchemaCatalog(c.Name[0] == 'Q' ? 1 : 0, c.WithSchema, c.WithCatalog),
              c.Expected);
}

// Only the closing character is doubled inside a name. Under brackets ca]t becomes [ca]]t] while
// s"c keeps its quote; under double quotes s"c becomes "s""c" and the bracket in Na]me"x stays
// single.
const TQuoteCase QuoteCases[] = {
    {"Both", "[]", true, true, QStringLiteral("[dbo].[master].[T1]")},
    {"Neither", "[]", false, false, QStringLiteral("[T1]")},
    {"CatalogOnly", "[]", false, true, QStringLiteral("[master].[T1]")},
    {"QuotedBrackets", "[]", true, true, QStringLiteral("[s\"c].[ca]]t].[Na]]me\"x]")},
    {"QuotedDoubleQuotes", "\"", true, false, QStringLiteral("\"s\"\"c\".\"Na]me\"\"x\"")},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableNameQuoting, ::testing::ValuesIn(QuoteCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TableNames, TableNamesAreQuotedAndOutOfRangeIndexesGiveEmptyNames) {
    FNode.SetKakoi(QStringLiteral("[]"));
    FInfo.RefeshNodeInfo();
    Bind(*FMod);
    Fill({{"", "", "TABLE", "T1"}, {"", "", "TABLE", "a]b"}});
    EXPECT_EQ(FMod->GetDBTableName(0), "[T1]");
    EXPECT_EQ(FMod->GetDBTableName(1), "[a]]b]");
    // Two rows make 0 and 1 the valid indexes. An index past the end or below zero gives an empty
    // name and no exception.
    EXPECT_EQ(FMod->GetDBTableName(2), "");
    EXPECT_EQ(FMod->GetDBTableName(-1), "");
    EXPECT_EQ(FMod->GetDBTableNameWithSchemaCatalog(5, true, true), "");
}

TEST_F(ConnectionModFixture, FieldTypeOfANameWithQuotesComesFromEveryTableThatHasIt) {
    Bind(*FMod);
    OpenEmpty(*FMod);
    // The column is named it's "x"; SQL doubles the inner double quotes. The name holds both kinds
    // of quote, so a lookup that puts it into an expression without escaping would break on one of
    // them.
    FMod->Exec(QStringLiteral("CREATE TABLE A (\"it's \"\"x\"\"\" INTEGER, B TEXT)"));
    FMod->Exec(QStringLiteral("CREATE TABLE C (\"it's \"\"x\"\"\" INTEGER, B INTEGER)"));
    FMod->RefreshSchemaFromDB();
    EXPECT_EQ(FMod->GetFieldType(QStringLiteral("it's \"x\"")), TFieldType::ftInteger);
    EXPECT_EQ(FMod->GetFieldType(QStringLiteral("B")), TFieldType::ftUnknown); // the tables disagree
    EXPECT_EQ(FMod->GetFieldType(QStringLiteral("none")), TFieldType::ftUnknown);
    // The lookup must leave no filter on the shared field table. Two tables with two columns each
    // make four rows, and all of them have to be visible again.
    EXPECT_FALSE(FMod->FieldSchemaClt().Filtered());
    EXPECT_EQ(FMod->FieldSchemaClt().RecordCount(), 4);
}

TEST_F(ConnectionModFixture, ParameterInfoAndHistory) {
    // The two names differ in case alone, so finding the string parameter shows that the
    // comparison is exact.
    TParamList list{{"a", TFieldType::ftInteger, 1, 0}, {"A", TFieldType::ftString, "x", 0}};
    ASSERT_NE(TCustomConnectionMod::GetParamInfo(list, "A"), nullptr);
    EXPECT_EQ(TCustomConnectionMod::GetParamInfo(list, "A")->FieldType, TFieldType::ftString);
    EXPECT_EQ(TCustomConnectionMod::GetParamInfo(list, "b"), nullptr);

    TCommonMod common;
    TCommonMod* old = CommonMod;
    CommonMod = &common;
    FMod->AddParamHistory("p", "1");
    FMod->AddParamHistory("p", "1");
    FMod->AddParamHistory("p", "2");
    // The global is restored before the assertions, because a failing ASSERT returns from the test
    // at once and would leave CommonMod pointing at a destroyed local object.
    CommonMod = old;
    ASSERT_NE(common.GetParamPickList("p"), nullptr);
    // The newest value comes first and a repeated one is kept once: adding 1, 1 and 2 gives 2, 1.
    EXPECT_EQ(*common.GetParamPickList("p"), QStringList({"2", "1"}));
}

TEST_F(ConnectionModFixture, IsolationLevelLivesUnderTheAccessLayersElement) {
    FMod->SetIsolationLevelNode(FNode, QStringLiteral("ilSnapshot"));
    EXPECT_EQ(FNode.FindChild("UniDAC").ChildText("IsolationLevel"), "ilSnapshot");
    EXPECT_EQ(FMod->GetIsolationLevelNodeStr(FNode), "ilSnapshot");
    // A second connection without the setting reads as an empty string, in contrast to
    // MaxRecordCount, whose read stores a default.
    TXMLConnectionType other = FSetting.Connection().Add();
    EXPECT_EQ(FMod->GetIsolationLevelNodeStr(other), "");
    EXPECT_FALSE(other.HasChild("UniDAC")); // reading creates nothing
}

// ---- Japanese names ----

class JapaneseNames : public ConnectionModFixture {
protected:
    void SetUp() override {
        // The base SetUp creates FMod, so it has to run before the table definitions are filled.
        ConnectionModFixture::SetUp();
        TDatModTableDef& def = FMod->TableDef();
        TMemTable& t = def.ExcelTableListClt();
        TMemTable& f = def.ExcelFeildListClt();
        if (!t.Active())
            t.CreateDataSet();
        if (!f.Active())
            f.CreateDataSet();
        t.AppendRecord({0, "", "T1", "社員", ""});
        t.AppendRecord({1, "", "T2", "部署", ""});
        // COL1 exists in both tables under different Japanese names, so its translation depends on
        // the table in front of it. COL2 belongs to T2 alone and can be found without a known
        // table.
        f.AppendRecord({0, "T1", "社員", "COL1", "氏名", ""});
        f.AppendRecord({1, "T2", "部署", "COL1", "部署名", ""});
        f.AppendRecord({2, "T2", "部署", "COL2", "所在地", ""});
        def.SetJapaneseModeEnabled(true);
    }
    QString Jp(const QString& text, bool toJp = true) {
        QString t = text;
        return FMod->ConvertDbNameJapanese(t, toJp);
    }
};

// Each part is translated on its own and brackets are kept. In x.COL2 the unknown x stays and the
// last part is found as a column; in x.T2 it is found as a table. The last check goes the other
// way, where the table again decides which COL1 is meant.
TEST_F(JapaneseNames, ConvertsQualifiedNamesPartByPart) {
    EXPECT_EQ(Jp("[T1].COL1"), "[社員].氏名");
    EXPECT_EQ(Jp("T2.COL1"), "部署.部署名");
    EXPECT_EQ(Jp("x.COL2"), "x.所在地");
    EXPECT_EQ(Jp("x.T2"), "x.部署");
    EXPECT_EQ(Jp("dbo.T2.COL2"), "dbo.部署.所在地");
    EXPECT_EQ(Jp("T1"), "社員");
    EXPECT_EQ(Jp("[COL2]"), "[所在地]");
    EXPECT_EQ(Jp("[X]"), "[X]");
    EXPECT_EQ(Jp(""), "");
    EXPECT_EQ(Jp("t1"), "t1"); // exact comparison
    EXPECT_EQ(Jp("部署.部署名", false), "T2.COL1");
}

// Three parts are the most that are taken apart. T2.COL2 would translate on its own, but behind
// srv.dbo the whole text comes back unchanged.
TEST_F(JapaneseNames, FourOrMorePartsStayWhole) {
    EXPECT_EQ(Jp("srv.dbo.T2.COL2"), "srv.dbo.T2.COL2");
    EXPECT_EQ(Jp("a.b.c.d.e"), "a.b.c.d.e");
}

TEST_F(JapaneseNames, NothingChangesOutsideJapaneseMode) {
    // The definitions stay loaded, so the unchanged name is due to the mode and not to missing
    // rows.
    FMod->TableDef().SetJapaneseModeEnabled(false);
    EXPECT_EQ(Jp("T1"), "T1");
}

} // namespace
