// The schema fetch, the on-demand loads, the completion lists and the schema cache, through the
// tests' back end over real SQLite and PostgreSQL catalogs.
#include "SchemaTestSupport.h"

#include "Platform/Core/Exception.h"
#include "Platform/Data/DataError.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/SchemaCache.h"
#include "Project/Main/data-access/SchemaTables.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "tests/support/NullRowsPacket.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/Stress.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

namespace {

// Each test body runs once per engine, so its expectations have to hold for both catalogs. Schema
// names are taken from SchemaA() and SchemaB() instead of being written out.
class SchemaFetch : public ::testing::TestWithParam<TSchemaConnectionMod::TEngine>,
                    protected SchemaFixtureBase {
protected:
    // The requirement is checked before Start, so it is settled before anything is set up for
    // PostgreSQL.
    void SetUp() override {
        if (GetParam() == TEngine::Postgres)
            SCHEMA_REQUIRE_PG();
        Start(GetParam());
    }
    void TearDown() override { Stop(); }
    // Has to be called before the fetch. With false, ReadDBInfo brings in the table list only, and
    // GetScheamaOfTable loads the columns of a table when it is asked for.
    void SetAllColumns(bool on) { FNode.SetChildText(QStringLiteral("AllColumnSchema"), XmlBoolToStr(on)); }
    // Gives one string per table in list order, its values joined by a bar, for example
    // "main|customers|TABLE".
    QStringList OwnTables() {
        QStringList out;
        for (const QString& r : Rows(FMod->TableSchemaClt(), {"TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}))
            out << r;
        return out;
    }
};

// GoogleTest appends this to the test name, where only letters, digits and underscores are
// allowed.
std::string EngineName(const ::testing::TestParamInfo<TSchemaConnectionMod::TEngine>& info) {
    return info.param == TSchemaConnectionMod::TEngine::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(SchemaFetch, FetchFillsTablesAndColumnsOfBothSchemasWithoutSystemOnes) {
    // The first argument asks the server even if a cache file exists; with false, a usable cache
    // is read instead. The second is temporary mode, which leaves the cache file alone.
    EXPECT_TRUE(FMod->ReadDBInfo(true, false));
    const QString a = SchemaA(), b = SchemaB();
    // The full list is compared, so a system table or the fixture's remarks table slipping through
    // the filter fails here as well.
    EXPECT_EQ(OwnTables(), (QStringList{a + "|customers|TABLE", a + "|v_orders|VIEW", a + "|受注|TABLE",
                                        b + "|customers|TABLE", b + "|品目|TABLE"}));
    // Table numbers are unique from 0 in fetch order.
    EXPECT_EQ(Rows(FMod->TableSchemaClt(), {"TABLE_NO"}), (QStringList{"0", "1", "2", "3", "4"}));
    // The table remark comes with the column rowset; the column remark keeps its line break.
    EXPECT_EQ(Rows(FMod->TableSchemaClt(), {"TABLE_NAME", "COMMENT", "GotFieldInfo"})[2],
              "受注|受注明細|True");
    TMemTable& f = FMod->FieldSchemaClt();
    // ASSERT, because the reads below take whatever record Locate stops on; after a miss they
    // would test some other row.
    ASSERT_TRUE(f.Locate("TABLE_NAME;COLUMN_NAME", QVariantList{"受注", "商品"}));
    EXPECT_EQ(f.FieldByName("COMMENT")->AsString(), "商品名\r\n改行あり");
    EXPECT_FALSE(f.FieldByName("IS_NULLABLE")->AsBoolean());
    // The two catalogs write a default differently: PostgreSQL may add a cast to the literal. Only
    // the literal itself is looked for.
    EXPECT_TRUE(f.FieldByName("DEFAULT_VALUE")->AsString().contains("なし"));
    EXPECT_EQ(f.FieldByName("TABLE_NO")->AsInteger(), 2);
    // A table of the same name in the other schema keeps its own columns.
    ASSERT_TRUE(f.Locate("TABLE_SCHEMA;TABLE_NAME;COLUMN_NAME", QVariantList{b, "customers", "x"}));
    // The other customers table has number 0. A link made by table name alone would give this
    // column the wrong number.
    EXPECT_EQ(f.FieldByName("TABLE_NO")->AsInteger(), 3);
    EXPECT_FALSE(f.Locate("TABLE_SCHEMA;TABLE_NAME;COLUMN_NAME", QVariantList{a, "customers", "x"}));
    // The field definitions are the schema tables' own.
    EXPECT_TRUE(FMod->TableSchemaClt().FieldByName("TABLE_NO")->Hidden());
    EXPECT_EQ(f.FieldByName("JAPANESE_COLUMN_NAME")->DisplayLabel(), "日本語名");
    EXPECT_EQ(FMod->IndexSchemaClt().FieldByName("IS_PRIMARY")->DisplayLabel(), "ﾌﾟﾗｲﾏﾘ");
    EXPECT_EQ(f.FieldDefs()[f.FieldDefs().IndexOf("COMMENT")].Size, 200);
}

TEST_P(SchemaFetch, IndexesLoadOnDemandWithCompositePrimaryKeyAndUniqueIndex) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    const QString a = SchemaA();
    // With table number -1 the table is found by schema and name. The call further down passes
    // number 0 and no schema, so there the number decides.
    FMod->GetScheamaOfTable(-1, a, QString(), QStringLiteral("受注"));
    TMemTable& ix = FMod->IndexSchemaClt();
    QStringList pk;
    // Keeps the rows of one table in the order they were loaded, which for the composite key is
    // the order of its columns.
    for (const QString& r : Rows(ix, {"TABLE_NAME", "COLUMN_NAME", "IS_PRIMARY", "IS_UNIQUE"}))
        if (r.startsWith("受注|"))
            pk << r;
    EXPECT_EQ(pk, (QStringList{"受注|受注番号|True|True", "受注|行番号|True|True"}));
    TMemTable& f = FMod->FieldSchemaClt();
    ASSERT_TRUE(f.Locate("TABLE_NAME;COLUMN_NAME", QVariantList{"受注", "行番号"}));
    // Loading the indexes also marks the key columns in the column list, which the fetch had
    // filled earlier.
    EXPECT_TRUE(f.FieldByName("IS_PRIMARY")->AsBoolean());
    ASSERT_TRUE(f.Locate("TABLE_NAME;COLUMN_NAME", QVariantList{"受注", "商品"}));
    EXPECT_FALSE(f.FieldByName("IS_PRIMARY")->AsBoolean());
    // Both schemas have a customers table, so the name is not enough; number 0 is the one in the
    // first schema, and the TABLE_SCHEMA check at the end proves it was taken.
    FMod->GetScheamaOfTable(0, QString(), QString(), QStringLiteral("customers"));
    ASSERT_TRUE(ix.Locate("INDEX_NAME", "customers_code"));
    EXPECT_TRUE(ix.FieldByName("IS_UNIQUE")->AsBoolean());
    EXPECT_FALSE(ix.FieldByName("IS_PRIMARY")->AsBoolean());
    EXPECT_EQ(ix.FieldByName("TABLE_SCHEMA")->AsString(), a);
}

// With AllColumnSchema off, the request counters show when the server is asked: no column request
// during the fetch, one column and one index request at the first display, none at the second.
TEST_P(SchemaFetch, WithoutAllColumnsATableLoadsItsColumnsOnceOnFirstDisplay) {
    SetAllColumns(false);
    FMod->ReadDBInfo(true, false);
    EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
    EXPECT_TRUE(FMod->FieldSchemaClt().IsEmpty());
    EXPECT_EQ(FMod->ColumnRequests, 0);
    // Taken after the fetch, so the growth checked below can only come from the columns of the
    // table shown.
    const int before = FMod->AsistList().size();
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("品目"));
    EXPECT_EQ(FMod->ColumnRequests, 1);
    EXPECT_EQ(FMod->IndexRequests, 1);
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{"品目|item_id", "品目|label"}));
    EXPECT_TRUE(FMod->AsistList().contains("label"));
    EXPECT_GT(FMod->AsistList().size(), before);
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("品目"));
    EXPECT_EQ(FMod->ColumnRequests, 1);
    EXPECT_EQ(FMod->IndexRequests, 1);
}

// When a back end answers a one-table request with all indexes, each table has to be marked as
// having them. Otherwise the second table shown would ask again, and its indexes would be loaded
// twice.
TEST_P(SchemaFetch, AnIndexRowsetOfAllTablesMarksEveryTable) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    FMod->IndexAllTables = true;
    FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
    for (const QString& r : Rows(FMod->TableSchemaClt(), {"GotIndexInfo"}))
        EXPECT_EQ(r, "True");
    FMod->GetScheamaOfTable(-1, SchemaB(), QString(), QStringLiteral("品目"));
    EXPECT_EQ(FMod->IndexRequests, 1);
}

TEST_P(SchemaFetch, StopDuringTheColumnImportRestoresTheTableOrders) {
    // The tables are created and given unusual sort orders beforehand, so that an order the import
    // sets for its own work can be told from the one it has to put back.
    FMod->TableSchemaClt().CreateDataSet();
    FMod->TableSchemaClt().SetIndexFieldNames("TABLE_TYPE;TABLE_NAME");
    FMod->FieldSchemaClt().CreateDataSet();
    FMod->FieldSchemaClt().SetIndexFieldNames("COLUMN_NAME");
    int columnRows = 0;
    // Table rows pass uncounted. The stop is asked for at the third column row, when the table
    // list is complete and the column import is under way.
    FMod->OnRow = [&](TDataSet&, bool isTable) {
        if (!isTable && ++columnRows == 3)
            FMod->SetStopGetSchemaFromDB(true);
    };
    EXPECT_FALSE(FMod->GetSchemaFromDB(QString(), QString(), QString(), true, false));
    EXPECT_EQ(FMod->TableSchemaClt().IndexFieldNames(), "TABLE_TYPE;TABLE_NAME");
    EXPECT_EQ(FMod->FieldSchemaClt().IndexFieldNames(), "COLUMN_NAME");
    // What came before the stop stays.
    EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
}

TEST_P(SchemaFetch, CacheRoundTripReadsTheSchemaWithoutAskingTheServer) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    // Ticks a condition before saving; the cache must come back without it.
    FMod->FieldSchemaClt().First();
    FMod->FieldSchemaClt().Edit();
    FMod->FieldSchemaClt().FieldByName("WhereCheck")->SetAsBoolean(true);
    FMod->FieldSchemaClt().Post();
    // The type map and the query builder text are not part of any schema table, so the round trip
    // has to carry them separately.
    FMod->DataTypeMap().insert("VARCHAR2", TFieldType::ftWideString);
    FMod->SetQueryBuilderMetadata("メタデータ");
    ASSERT_TRUE(FMod->SaveSchema());
    const QString file = FMod->GetSchemaFileName();
    EXPECT_TRUE(QFileInfo(file).isFile());
    const QStringList tables = OwnTables(),
                      fields = Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME", "COMMENT"});
    const QStringList words = FMod->AsistList();
    // Emptied so that what is compared after the second read can only have come from the file.
    FMod->AsistList().clear();
    FMod->AsistDisplay().clear();
    FMod->DataTypeMap().clear();
    // An unchanged counter is the proof that the schema was read from the cache and not fetched
    // again.
    const int requests = FMod->TableRequests;
    EXPECT_TRUE(FMod->ReadDBInfo(false, false));
    EXPECT_EQ(FMod->TableRequests, requests);
    EXPECT_EQ(OwnTables(), tables);
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME", "COMMENT"}), fields);
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"WhereCheck"}).count("True"), 0);
    EXPECT_EQ(FMod->AsistList(), words);
    // The words and their display lines are matched by index, so the two lists must have the same
    // length.
    EXPECT_EQ(FMod->AsistDisplay().size(), words.size());
    EXPECT_EQ(FMod->DataTypeMap().value("VARCHAR2"), TFieldType::ftWideString);
    EXPECT_EQ(FMod->QueryBuilderMetadata(), "メタデータ");
    EXPECT_TRUE(FMod->TableSchemaClt().FieldByName("TABLE_NO")->Hidden());
    TStreamBackup c;
    c.SetFileName(file);
    c.LoadExecue();
    EXPECT_EQ(c.GetValue("FILE_VERSION"), "3.00");
}

// With no table rows to start from, the import makes a table each time the column rows move on to
// a new one. Five tables must get the numbers 0 to 4, including the two named customers, which
// differ only in schema.
TEST_P(SchemaFetch, AnEmptyTableListIsMadeFromTheColumnRowsetEachTableWithItsOwnNumber) {
    FMod->EmptyTableList = true;
    EXPECT_TRUE(FMod->ReadDBInfo(true, false));
    const QString a = SchemaA(), b = SchemaB();
    EXPECT_EQ(Rows(FMod->TableSchemaClt(), {"TABLE_NO", "TABLE_SCHEMA", "TABLE_NAME", "GotFieldInfo"}),
              (QStringList{"0|" + a + "|customers|True", "1|" + a + "|v_orders|True", "2|" + a + "|受注|True",
                           "3|" + b + "|customers|True", "4|" + b + "|品目|True"}));
    TMemTable& f = FMod->FieldSchemaClt();
    ASSERT_TRUE(f.Locate("TABLE_SCHEMA;TABLE_NAME;COLUMN_NAME", QVariantList{b, "品目", "label"}));
    // The column rows must carry the number given to the table made for them, 4 for the last one.
    EXPECT_EQ(f.FieldByName("TABLE_NO")->AsInteger(), 4);
}

TEST_P(SchemaFetch, TickedConditionsSurviveAProjectButNotTheCacheFile) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    TMemTable& f = FMod->FieldSchemaClt();
    f.First();
    f.Edit();
    f.FieldByName("WhereCheck")->SetAsBoolean(true);
    f.Post();
    // Saving into a container given by the caller is how a project stores the schema; without an
    // argument SaveSchema writes the cache file.
    TStreamBackup project;
    ASSERT_TRUE(FMod->SaveSchema(&project));
    // A connection without table definitions stores none.
    EXPECT_FALSE(project.ExistData("ExcelTableListClt"));
    EXPECT_FALSE(project.ExistData("ExcelFeildListClt"));
    QByteArray image;
    {
        // Written out to bytes and loaded into a second container, so the test reads what a stored
        // project would hold and not the objects still in memory.
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        project.SaveToStream(buffer);
    }
    TStreamBackup loaded;
    loaded.LoadFromBytes(image);
    // FMod is given the address of a local container. It has to be taken back before the test
    // ends, because TearDown runs after the container is gone.
    FMod->SetSavedSchema(&loaded);
    const int requests = FMod->TableRequests;
    EXPECT_TRUE(FMod->ReadDBInfo(false, false));
    FMod->SetSavedSchema(nullptr);
    EXPECT_EQ(FMod->TableRequests, requests);
    // The same tick is dropped by the cache file; here it must come back, exactly once.
    EXPECT_EQ(Rows(f, {"WhereCheck"}).count("True"), 1);
}

// Every row of the three schema tables as it was loaded: nothing waits in a change log.
void ExpectNoPendingChanges(TCustomConnectionMod& m) {
    for (TMemTable* t : {&m.TableSchemaClt(), &m.FieldSchemaClt(), &m.IndexSchemaClt()}) {
        // A table that no fetch has opened yet has no rows to check.
        if (!t->Active())
            continue;
        EXPECT_EQ(t->ChangeCount(), 0);
        EXPECT_FALSE(t->LogChanges());
        // UpdateStatus speaks for the current record only, hence the walk. It leaves the cursor at
        // the end, so a caller that goes on to edit must first move to a row.
        for (t->First(); !t->Eof(); t->Next())
            EXPECT_EQ(t->UpdateStatus(), TUpdateStatus::usUnmodified);
    }
}

TEST_P(SchemaFetch, LoadedSchemaRowsAreNeverPendingChanges) {
    // Columns and indexes then come through GetScheamaOfTable, so the on-demand path is checked
    // here and the cache path at the end.
    SetAllColumns(false);
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
    ASSERT_FALSE(FMod->FieldSchemaClt().IsEmpty());
    ASSERT_FALSE(FMod->IndexSchemaClt().IsEmpty());
    ExpectNoPendingChanges(*FMod);
    // The field list's ticks change the rows directly.
    FMod->FieldSchemaClt().First();
    // After this edit and post the change count must still be zero, as no change log is kept for
    // these tables.
    FMod->FieldSchemaClt().Edit();
    FMod->FieldSchemaClt().FieldByName("Visible")->SetAsBoolean(true);
    FMod->FieldSchemaClt().Post();
    ExpectNoPendingChanges(*FMod);
    // And so do rows read back from the cache.
    ASSERT_TRUE(FMod->SaveSchema());
    ASSERT_TRUE(FMod->ReadDBInfo(false, false));
    ASSERT_FALSE(FMod->FieldSchemaClt().IsEmpty());
    ExpectNoPendingChanges(*FMod);
}

// How a fetch is broken off: a stop seen between rows (the wait dialog's cancel), or a back-end
// request that fails part-way through its rows.
enum class TBreak { StopInTables, StopInColumns, FailInColumns };

// How selects what BreakNextFetch does; TablesStay selects which outcome is expected, because a
// fetch broken off in the table list keeps nothing, while one broken off in the columns keeps its
// tables.
struct TBreakCase {
    const char* Name;
    TBreak How;
    bool TablesStay; // the table list was read to its end
};

// A fixture of its own, so these cases get their own instantiation further down while using the
// helpers of SchemaFetch.
class SchemaFetchBroken : public SchemaFetch {
protected:
    void BreakNextFetch(TBreak how) {
        int rows = 0;
        // rows is captured by value and the lambda is mutable, so the count lives on inside the
        // stored function after this method has returned. A reference would dangle.
        FMod->OnRow = [this, how, rows](TDataSet&, bool isTable) mutable {
            // StopInTables counts table rows, the other two count column rows. The first test
            // short-circuits, so rows of the other kind don't advance the count, and the break
            // comes at the third row of the right kind only.
            if (isTable != (how == TBreak::StopInTables) || ++rows != 3)
                return;
            // Thrown out of IsSystemSchema, so the import sees an error in the middle of its rows,
            // as from a lost connection.
            if (how == TBreak::FailInColumns)
                throw EDatabaseError("接続が切れました");
            FMod->SetStopGetSchemaFromDB(true);
        };
    }
    // Gives an empty array when the file cannot be opened, so a cache that has disappeared shows
    // up as a difference.
    QByteArray FileBytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

const TBreakCase kBreakCases[] = {
    {"StopInTables", TBreak::StopInTables, false},
    {"StopInColumns", TBreak::StopInColumns, true},
    {"FailInColumns", TBreak::FailInColumns, true},
};

TEST_P(SchemaFetchBroken, ABrokenFetchIsNeverCachedAndItsTablesLoadTheirColumnsOnce) {
    for (const TBreakCase& c : kBreakCases) {
        SCOPED_TRACE(c.Name);
        const QString file = FMod->GetSchemaFileName();
        // The case before this one ends with a whole cache on disk. Without the removal
        // ReadDBInfo(false, ...) would read it and the break would never happen.
        QFile::remove(file);
        BreakNextFetch(c.How);
        // The answer must be queued before the call that shows the message. When the tables are
        // kept no message is expected, and the Pending check below confirms that a queued one was
        // used.
        if (!c.TablesStay)
            ScriptedDialogs().ExpectMessage(mrOk); // "スキーマの取得に失敗しました。"
        FMod->ReadDBInfo(false, false);
        FMod->OnRow = nullptr;
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
        EXPECT_FALSE(QFileInfo::exists(file));
        // This state is what holds back the later save: SaveSchema still returns true, but it
        // writes no file.
        EXPECT_FALSE(FMod->SchemaCacheable());
        // Nor at the disconnect's save.
        EXPECT_TRUE(FMod->SaveSchema());
        EXPECT_FALSE(QFileInfo::exists(file));
        // Two column rows had already passed the hook in the column cases. None of them may stay,
        // or the load on first display would add them a second time.
        EXPECT_TRUE(FMod->FieldSchemaClt().IsEmpty());
        EXPECT_TRUE(FMod->IndexSchemaClt().IsEmpty());
        ExpectNoPendingChanges(*FMod);
        if (c.TablesStay) {
            EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
            // Both flags are null, not false: the tables count as never loaded, which is what
            // makes GetScheamaOfTable fetch their columns.
            for (const QString& r : Rows(FMod->TableSchemaClt(), {"GotFieldInfo", "GotIndexInfo"}))
                EXPECT_EQ(r, "<null>|<null>");
            // The tables are offered; each one's columns come with its first display, once.
            EXPECT_TRUE(FMod->AsistList().contains("customers"));
            FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
            EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}),
                      (QStringList{"受注|受注番号", "受注|行番号", "受注|商品"}));
            EXPECT_TRUE(FMod->AsistList().contains("商品"));
        } else {
            EXPECT_TRUE(FMod->TableSchemaClt().IsEmpty());
        }
        // The next connect asks the server, and a whole fetch is cached.
        const int requests = FMod->TableRequests;
        // OnRow is off by now, so this fetch runs to its end. It must clear the broken state and
        // write the file removed at the start of the case.
        EXPECT_TRUE(FMod->ReadDBInfo(false, false));
        EXPECT_EQ(FMod->TableRequests, requests + 1);
        EXPECT_TRUE(FMod->SchemaCacheable());
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
        EXPECT_TRUE(FMod->AsistList().contains("label"));
        // A refresh that breaks off keeps the cache that was there.
        const QByteArray before = FileBytes(file);
        // Now a valid cache exists. Breaking a forced refresh must leave it byte for byte as it
        // was, even after SaveSchema is called.
        BreakNextFetch(c.How);
        if (!c.TablesStay)
            ScriptedDialogs().ExpectMessage(mrOk);
        FMod->ReadDBInfo(true, false);
        FMod->OnRow = nullptr;
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
        FMod->SaveSchema();
        EXPECT_EQ(FileBytes(file), before);
        const int again = FMod->TableRequests;
        // Reads the older, complete cache, so the table counter stands still and the rows of the
        // broken refresh are replaced.
        EXPECT_TRUE(FMod->ReadDBInfo(false, false));
        EXPECT_EQ(FMod->TableRequests, again);
        // One match and not merely some: a second one would mean that rows were loaded on top of
        // others.
        EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}).count("受注|商品"), 1);
        // Reading the cache back, a table whose columns came already loaded asks for nothing more.
        const int columns = FMod->ColumnRequests;
        FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QStringLiteral("受注"));
        EXPECT_EQ(FMod->ColumnRequests, columns);
        EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}).count("受注|商品"), 1);
    }
}

TEST_P(SchemaFetch, OnDemandLoadsFromARowsetOfEveryTableTakeEachTableOnce) {
    SetAllColumns(false);
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    // The back end now returns all columns for a one-table request. The load has to pick out the
    // table asked for, by schema as well as name, since customers exists twice.
    FMod->ColumnsOfAllTables = true;
    // The first table is asked for again at the end. Its columns are already there, so the
    // expected list has six rows, three for each table.
    for (const char* table : {"受注", "customers", "受注"})
        FMod->GetScheamaOfTable(-1, SchemaA(), QString(), QString::fromUtf8(table));
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{SchemaA() + "|受注|受注番号", SchemaA() + "|受注|行番号", SchemaA() + "|受注|商品",
                           SchemaA() + "|customers|id", SchemaA() + "|customers|code",
                           SchemaA() + "|customers|name"}));
}

TEST_P(SchemaFetch, AnOnDemandLoadReplacesRowsATableAlreadyHas) {
    SetAllColumns(false);
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    TMemTable& tables = FMod->TableSchemaClt();
    ASSERT_TRUE(tables.Locate("TABLE_SCHEMA;TABLE_NAME", QVariantList{SchemaA(), "受注"}));
    // The hand-made row below needs the real table number, since column rows are tied to their
    // table by it.
    const int no = tables.FieldByName("TABLE_NO")->AsInteger();
    // A load that broke off after one row (as an older cache may hold): the table still counts
    // as not loaded.
    FMod->FieldSchemaClt().AppendRecord({no, 1, QString(), SchemaA(), "受注", QString(), "受注番号"});
    // GotFieldInfo was not set for this table, so it is loaded in full. The single row must be
    // replaced, which leaves three columns and not four.
    FMod->GetScheamaOfTable(no, SchemaA(), QString(), QStringLiteral("受注"));
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{"受注|受注番号", "受注|行番号", "受注|商品"}));
}

// The lookups one load keeps for the next stay true to the lists: after the schema was read anew
// (the lists emptied and filled again, to the same number of rows) and after a table's columns
// were dropped and loaded again, each table shown gets its own columns under its own number, once.
TEST_P(SchemaFetch, LoadsAfterTheListsWereReadAgainFindTheTableShown) {
    SetAllColumns(false);
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    TMemTable& tables = FMod->TableSchemaClt();
    // Finds the number afresh each time, because a new fetch may number the tables differently.
    // EXPECT is used because a failing ASSERT returns nothing, which a lambda with a result cannot
    // do. The call leaves the cursor on the row found.
    auto numberOf = [&](const char* table) {
        EXPECT_TRUE(
            tables.Locate("TABLE_SCHEMA;TABLE_NAME", QVariantList{SchemaA(), QString::fromUtf8(table)}));
        return tables.FieldByName("TABLE_NO")->AsInteger();
    };
    FMod->GetScheamaOfTable(numberOf("受注"), SchemaA(), QString(), QStringLiteral("受注"));
    // The count is compared after the second fetch to make sure that the lists changed while their
    // size did not: a lookup that watches only the number of rows would miss it.
    const int count = tables.RecordCount();
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    ASSERT_EQ(tables.RecordCount(), count);
    ASSERT_TRUE(FMod->FieldSchemaClt().IsEmpty());
    // Loaded in another order than before the refetch, so a remembered position or number from the
    // first load would lead to the wrong table.
    for (const char* table : {"customers", "受注"})
        FMod->GetScheamaOfTable(numberOf(table), SchemaA(), QString(), QString::fromUtf8(table));
    const QString customers = QString::number(numberOf("customers")),
                  orders = QString::number(numberOf("受注"));
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NO", "TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{customers + "|customers|id", customers + "|customers|code",
                           customers + "|customers|name", orders + "|受注|受注番号", orders + "|受注|行番号",
                           orders + "|受注|商品"}));
    // A table whose load broke off is loaded again in place of what it had.
    ASSERT_TRUE(tables.Locate("TABLE_NO", QVariantList{customers.toInt()}));
    // Clearing the flag makes the table count as not loaded while its rows are still in the list.
    tables.Edit();
    tables.FieldByName("GotFieldInfo")->Clear();
    tables.Post();
    FMod->GetScheamaOfTable(customers.toInt(), SchemaA(), QString(), QStringLiteral("customers"));
    // The old customers rows are gone and the new ones stand at the end, after the rows of the
    // other table. Rows left over would appear twice.
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(), {"TABLE_NO", "TABLE_NAME", "COLUMN_NAME"}),
              (QStringList{orders + "|受注|受注番号", orders + "|受注|行番号", orders + "|受注|商品",
                           customers + "|customers|id", customers + "|customers|code",
                           customers + "|customers|name"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaFetch,
                         ::testing::Values(TSchemaConnectionMod::TEngine::Sqlite,
                                           TSchemaConnectionMod::TEngine::Postgres),
                         EngineName);
// The cases of the derived fixture are registered apart from those of SchemaFetch; instantiating
// the base does not run them.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaFetchBroken,
                         ::testing::Values(TSchemaConnectionMod::TEngine::Sqlite,
                                           TSchemaConnectionMod::TEngine::Postgres),
                         EngineName);

// ---- the cache file: damaged, another path, unsafe names, temporary mode ----

class SchemaCacheFile : public ::testing::Test, protected SchemaFixtureBase {
protected:
    void SetUp() override { Start(TEngine::Sqlite); }
    void TearDown() override { Stop(); }
    // A forced fetch writes the cache as a side effect, replacing any file already there. The path
    // depends on the connection name and the program folder at the time of the call, so tests
    // change those first.
    QString WriteCache() {
        EXPECT_TRUE(FMod->ReadDBInfo(true, false));
        EXPECT_TRUE(QFileInfo(FMod->GetSchemaFileName()).isFile());
        return FMod->GetSchemaFileName();
    }
    // A container like the cache with one entry replaced.
    void Rewrite(const QString& file, const QString& entry, const QByteArray& content,
                 const QString& version = "3.00", const QString& path = QString()) {
        // The old container is read completely before the new one is saved, because both use the
        // same file name.
        TStreamBackup in;
        in.SetFileName(file);
        in.LoadExecue();
        TStreamBackup out;
        out.SetFileName(file);
        out.SetCheckOverWrite(false);
        out.SetValue("FILE_VERSION", version);
        // Without a path argument the recorded one is kept, so that the file is not refused for
        // its path when a test means to damage something else.
        out.SetValue("SOURCE_PATH", path.isEmpty() ? in.GetValue("SOURCE_PATH") : path);
        // Only the entries named here are copied. An entry added to the cache later has to be
        // added here too, or each rewritten file would lack it.
        for (const char* name : {"FieldSchemaClt", "IndexSchemaClt", "TableSchemaClt", "AsistList",
                                 "AsistDisplay", "DataTypeMap", "QueryBuilderMetadata"}) {
            QByteArray bytes;
            if (QString::fromLatin1(name) == entry)
                bytes = content;
            else
                in.GetStream(name, bytes);
            out.AddStream(name, bytes);
        }
        out.SaveExecue();
    }
};

struct TDamageCase {
    const char* Name;
    const char* Entry;
    QByteArray Content;
    const char* Version;
};

TEST_F(SchemaCacheFile, AnUnreadableCacheIsDeletedAndTheSchemaFetchedAgain) {
    // A well-formed table with a single integer column: the bytes load without error, and only the
    // comparison of structures can refuse them.
    TMemTable other;
    other.FieldDefs().Add("A", TFieldType::ftInteger);
    other.CreateDataSet();
    other.AppendRecord({1});
    // The truncated entry states its length of 6 because its last byte is zero; without the length
    // QByteArray would stop there and hold 5 bytes. The last case has a harmless entry, so its
    // version alone is what gets it refused.
    const TDamageCase cases[] = {
        {"garbage column entry", "FieldSchemaClt", QByteArray("not a data packet"), "3.00"},
        {"truncated table entry", "TableSchemaClt", QByteArray("\x96\x19\xe0\xbd\x01\x00", 6), "3.00"},
        {"table entry of another structure", "TableSchemaClt", other.SaveToBytes(), "3.00"},
        {"older version", "AsistList", QByteArray("x\r\n"), "2.00"},
    };
    // Each case starts from a newly written cache, so the damage of one does not carry over to the
    // next.
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = WriteCache();
        Rewrite(file, c.Entry, c.Content, c.Version);
        // One more table request shows that the file was refused. The checks after it show that
        // the new fetch also replaced the file with a complete one.
        const int requests = FMod->TableRequests;
        EXPECT_TRUE(FMod->ReadDBInfo(false, false));
        EXPECT_EQ(FMod->TableRequests, requests + 1) << "fetched again";
        EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
        EXPECT_TRUE(SameFieldStructure(FMod->TableSchemaClt(), FMod->TableSchemaClt()));
        // Rewritten whole by the new fetch.
        TStreamBackup check;
        check.SetFileName(file);
        check.LoadExecue();
        EXPECT_EQ(check.GetValue("FILE_VERSION"), "3.00");
    }
}

// The warning log's lines while an object of this kind lives.
class TWarningLog {
public:
    TWarningLog() {
        Lines().clear();
        // Qt takes a plain function here, so the lambda cannot capture anything and has to reach
        // the lines through the static Lines(). The former handler is kept for the destructor.
        // While this one is installed, messages are not passed on to it.
        FPrevious =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Other kinds of message are dropped, so debug output does not change the number
                // of lines the tests compare.
                if (type == QtWarningMsg)
                    Lines() << text;
            });
    }
    // Puts back the handler found at construction. Objects of this class have to end in the
    // reverse order of their making.
    ~TWarningLog() { qInstallMessageHandler(FPrevious); }
    // One list shared by all objects of the class and emptied by each constructor, so it shows
    // what was logged since the latest one was made.
    static QStringList& Lines() {
        static QStringList lines;
        return lines;
    }

private:
    QtMessageHandler FPrevious;
};

// A damaged cache file is only a lost cache: it is discarded with a line in the log and the
// schema comes from the server, as when there is no cache, with no message in the user's way.
TEST_F(SchemaCacheFile, AContainerThatCannotBeOpenedIsDiscardedAndTheSchemaFetched) {
    const QString file = WriteCache();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("BackupStreams but nothing more");
    f.close();
    // Created only after the cache was written and damaged, so the single line expected below
    // belongs to the read that discards the file.
    TWarningLog log;
    const int requests = FMod->TableRequests;
    EXPECT_TRUE(FMod->ReadDBInfo(false, false));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(FMod->TableRequests, requests + 1);
    EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines()[0].contains(file)) << log.Lines()[0].toStdString();
    TStreamBackup check; // written anew by the fetch
    check.SetFileName(file);
    check.LoadExecue();
    EXPECT_EQ(check.GetValue("FILE_VERSION"), "3.00");
}

// Tables of more rows than any schema has, or entries that inflate past the bound, are refused
// while reading: the cache is discarded with a line in the log and the schema fetched.
TEST_F(SchemaCacheFile, AnOversizedCacheIsDiscardedWhileReadingAndTheSchemaFetched) {
    const QString file = WriteCache();
    {
        // The shape holds: rows of the table's structure load as rows.
        TMemTable probe;
        // Shows first that such a packet is readable at a normal size. Otherwise the refusals
        // below could come from a malformed packet instead of its row count.
        probe.LoadFromBytes(NullRowsPacket(FMod->TableSchemaClt(), 3));
        EXPECT_EQ(probe.RecordCount(), 3);
    }
    // Content is a function, so each large packet is built when its case runs and not all of them
    // together.
    struct TCase {
        const char* Name;
        const char* Entry;
        std::function<QByteArray()> Content;
    };
    // One row more than allowed is the smallest count that must be refused.
    std::vector<TCase> cases = {
        {"tables past the row bound", "TableSchemaClt",
         [&] { return NullRowsPacket(FMod->TableSchemaClt(), MaxSchemaCacheRows + 1); }},
        {"columns past the row bound", "FieldSchemaClt",
         [&] { return NullRowsPacket(FMod->FieldSchemaClt(), MaxSchemaCacheRows + 1); }},
    };
    // The two heaviest cases run only in a stress run, because they build millions of rows or an
    // entry larger than the bound in memory.
    if (StressRun()) {
        cases.push_back({"ten million tables", "TableSchemaClt",
                         [&] { return NullRowsPacket(FMod->TableSchemaClt(), 10'000'000); }});
        cases.push_back({"an entry inflating past the bound", "TableSchemaClt",
                         [] { return QByteArray(qsizetype(MaxSchemaCacheEntryBytes) + 1, '\0'); }});
    }
    // One WriteCache before the loop is enough: every case ends with a fetch that writes a
    // complete cache, which the next Rewrite takes as its source.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rewrite(file, c.Entry, c.Content());
        // 4 << 20 is 4,194,304 bytes. The file has to stay below that, so its size on disk gives
        // no hint and the bounds must act while the entries are unpacked.
        EXPECT_LT(QFileInfo(file).size(), 4 << 20) << "a small file";
        TWarningLog log;
        const int requests = FMod->TableRequests;
        EXPECT_TRUE(FMod->ReadDBInfo(false, false));
        EXPECT_EQ(FMod->TableRequests, requests + 1) << "fetched again";
        EXPECT_EQ(FMod->TableSchemaClt().RecordCount(), 5);
        EXPECT_TRUE(ScriptedDialogs().Shown().empty());
        ASSERT_EQ(log.Lines().size(), 1);
        EXPECT_TRUE(log.Lines()[0].contains(file)) << log.Lines()[0].toStdString();
        TStreamBackup check;
        check.SetFileName(file);
        check.LoadExecue();
        EXPECT_EQ(check.GetValue("FILE_VERSION"), "3.00");
    }
}

// Completion lists of more lines than a schema's lists can hold (millions of empty lines from a
// few kilobytes) are left out, as missing ones are: the tables of the cache still offer theirs.
TEST_F(SchemaCacheFile, CompletionListsOfMillionsOfLinesAreLeftOut) {
    const QString file = WriteCache();
    // Both row tables at their bound could give 2 * MaxSchemaCacheRows names, and this is one line
    // more.
    const QByteArray lines(qsizetype(2 * MaxSchemaCacheRows + 1), '\n');
    // The second call reads the file the first one wrote, so both replaced entries end up in it.
    Rewrite(file, "AsistList", lines);
    Rewrite(file, "AsistDisplay", lines);
    const int requests = FMod->TableRequests;
    EXPECT_TRUE(FMod->ReadDBInfo(false, false));
    EXPECT_EQ(FMod->TableRequests, requests) << "read from the cache";
    EXPECT_GT(FMod->AsistList().size(), 0);
    // The lists are built again from the few tables in the cache, so they are short but not empty.
    // Taking over the damaged entry would give millions of lines.
    EXPECT_LT(FMod->AsistList().size(), 1000);
    EXPECT_EQ(FMod->AsistList().size(), FMod->AsistDisplay().size());
}

TEST_F(SchemaCacheFile, ACacheMadeForAnotherPathIsNotRead) {
    const QString file = WriteCache();
    // The version and the other entries stay valid, so only the recorded path can make the cache
    // unfit.
    Rewrite(file, "AsistList", QByteArray("x\r\n"), "3.00", "/elsewhere/book1.xlsx");
    const int requests = FMod->TableRequests;
    FMod->ReadDBInfo(false, false);
    // The return value of ReadDBInfo doesn't tell a cache read from a fetch; the counter does.
    EXPECT_EQ(FMod->TableRequests, requests + 1);
    TStreamBackup check;
    check.SetFileName(file);
    check.LoadExecue();
    EXPECT_EQ(check.GetValue("SOURCE_PATH"), SchemaCacheSourcePath(*FMod));
}

TEST_F(SchemaCacheFile, TwoWorkbooksOfTheSameNameInDifferentFoldersDoNotShareACache) {
    // Only the folders are made. The workbooks need not exist, since it is their paths that tell
    // the two caches apart.
    QDir(FDb.path()).mkpath("a");
    QDir(FDb.path()).mkpath("b");
    FInfo.SetConnectionName("book1.xlsx");
    FMod->SetDataFileName(FDb.filePath("a/book1.xlsx"));
    WriteCache();
    // The connection name stays the same, so the file name alone could lead to the first
    // workbook's cache. The fetch counted below shows it was not used.
    FMod->SetDataFileName(FDb.filePath("b/book1.xlsx"));
    const int requests = FMod->TableRequests;
    FMod->ReadDBInfo(false, false);
    EXPECT_EQ(FMod->TableRequests, requests + 1);
}

TEST_F(SchemaCacheFile, ConnectionNamesNeverLeaveTheCacheFolder) {
    // Covers parent folders with both kinds of slash, a bare parent name, a subfolder, a control
    // character and an absolute path.
    for (const char* name : {"../x", "..\\x", "a/b", "..", "tab\tname", "/abs/path"}) {
        SCOPED_TRACE(name);
        FInfo.SetConnectionName(QString::fromUtf8(name));
        const QString file = FMod->GetSchemaFileName();
        // Compares the folder of the resulting path, which would differ if any part of the name
        // still acted as a folder.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(FProgram.path()).absoluteFilePath());
        EXPECT_TRUE(file.endsWith(".sc4"));
        // Actually writing the file shows that the name is also one the file system accepts.
        WriteCache();
        EXPECT_TRUE(QFileInfo(file).isFile());
        EXPECT_FALSE(QFileInfo(FProgram.path() + "/../x.sc4").exists());
    }
    // A damaged cache of such a name is deleted inside the folder, not outside it.
    QFile outside(FProgram.path() + "/../x.sc4");
    // Takes up the first name of the loop again, whose cache file was written there.
    FInfo.SetConnectionName("../x");
    const QString file = FMod->GetSchemaFileName();
    // Version 2.00 makes the next read refuse the file and delete it, which is the step that could
    // hit the wrong path.
    Rewrite(file, "AsistList", QByteArray(), "2.00");
    // A file is put exactly where the name would lead if it were used unchanged, so a deletion
    // outside the folder would be noticed.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("keep");
    outside.close();
    FMod->ReadDBInfo(false, false);
    EXPECT_TRUE(outside.exists());
    // It lies beside the program folder and not in it, so the test has to remove it itself.
    outside.remove();
}

TEST_F(SchemaCacheFile, TheCacheGoesToTheUserFolderWhenTheProgramFolderCannotTakeIt) {
    // A program folder that cannot be written to (here: not a folder at all, which holds for
    // root too) sends the cache beside the per-user settings.
    const QString notAFolder = FDb.filePath("program-file");
    // Opening and closing creates an empty ordinary file, so no file can be created below that
    // path.
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Has to be in place before GetSchemaFileName, which picks the folder. It must also stay until
    // WriteCache has finished, because that asks for the path again.
    TScopedEnv program("ORVANTA_PROGRAM_DIR", QFile::encodeName(notAFolder));
    const QString file = FMod->GetSchemaFileName();
    EXPECT_TRUE(file.startsWith(FConfig.path())) << file.toStdString();
    WriteCache();
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(SchemaCacheFile, ACacheWithoutCompletionListsStillOffersItsTables) {
    const QString file = WriteCache();
    // Both entries stay in the container but are empty, while the tables are intact.
    Rewrite(file, "AsistList", QByteArray());
    Rewrite(file, "AsistDisplay", QByteArray());
    // The lists in memory still hold the words of the fetch. Without clearing them the checks
    // below could pass on leftovers.
    FMod->AsistList().clear();
    FMod->AsistDisplay().clear();
    const int requests = FMod->TableRequests;
    ASSERT_TRUE(FMod->ReadDBInfo(false, false));
    EXPECT_EQ(FMod->TableRequests, requests);
    EXPECT_TRUE(FMod->AsistList().contains(QStringLiteral("customers")));
    // A reserved word is looked for as well, to show that the whole list was built anew and not
    // just the table names.
    EXPECT_TRUE(FMod->AsistList().contains(QStringLiteral("SELECT")));
    EXPECT_EQ(FMod->AsistList().size(), FMod->AsistDisplay().size());
}

TEST_F(SchemaCacheFile, TemporaryModeReadsWritesAndDeletesNoCache) {
    const QString file = WriteCache();
    // Outside temporary mode this version would get the file deleted and written again. If the
    // bytes stay the same, none of that happened.
    Rewrite(file, "AsistList", QByteArray(), "2.00");
    // The lambda is called on the spot, so its file object is closed again before the schema is
    // read.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    FMod->ReadDBInfo(false, true);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// ---- table definitions ----

void WriteDefinitions(const QString& file) {
    TWorkbookWriter w(file);
    // The writer counts positions from 0, while the settings in UseDefinitions count from 1: the
    // schema written at 0, 2 is read through "1:3", and the table name at 1, 2 through "2:3".
    const int list = w.AddSheet("テーブル一覧");
    w.WriteText(list, 0, 2, "main");
    w.WriteText(list, 1, 2, "customers");
    w.WriteText(list, 2, 2, "顧客");
    w.WriteText(list, 3, 2, "得意先");
    // The sheet carries the name of the table whose columns it describes. Its column name at 0, 4
    // is the "1:5" of the settings.
    const int cols = w.AddSheet("customers");
    w.WriteText(cols, 0, 4, "code");
    w.WriteText(cols, 1, 4, "顧客コード");
    w.WriteText(cols, 2, 4, "");
    w.Save();
}

// The connection takes its table definitions from a workbook of one table list and one column
// sheet written here.
void UseDefinitions(TXMLConnectionType& node, TConnectionInfo& info, const QTemporaryDir& dir) {
    WriteDefinitions(dir.filePath("defs.xlsx"));
    // The element refers to the node's own content, so the settings written through it are part of
    // node when it is handed over below.
    const TXmlElement def = node.ChildNode("TableDef");
    for (const auto& [k, v] :
         std::vector<std::pair<QString, QString>>{{"TableDefMode", "tdFileList"},
                                                  {"TableDefFileName", dir.filePath("defs.xlsx")},
                                                  {"TableListSheetName", "テーブル一覧"},
                                                  {"SchemaCell", "1:3"},
                                                  {"TableNameCell", "2:3"},
                                                  {"TableJapaneseNameCell", "3:3"},
                                                  {"TableCommentCell", "4:3"},
                                                  {"FieldNameCell", "1:5"},
                                                  {"FieldJapaneseNameCell", "2:5"},
                                                  {"FieldCommentCell", "3:5"}})
        def.SetChildText(k, v);
    // Comes last, so that info receives the node with all settings filled in.
    info.SetConnetionNode(node);
}

TEST_F(SchemaCacheFile, ApplyingDefinitionsReportsFailureWhenItShowedAnError) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    UseDefinitions(FNode, FInfo, FDb);
    TScriptedDialogService& dialogs = ScriptedDialogs();
    ASSERT_TRUE(FMod->ApplyTableDefToSchema());
    // Locate has to succeed, as both names are then read from that row. The table's Japanese name
    // is expected in the column rows too, not only in the table list.
    ASSERT_TRUE(FMod->FieldSchemaClt().Locate("TABLE_SCHEMA;TABLE_NAME;COLUMN_NAME",
                                              QVariantList{"main", "customers", "code"}));
    EXPECT_EQ(FMod->FieldSchemaClt().FieldByName("JAPANESE_COLUMN_NAME")->AsString(), "顧客コード");
    EXPECT_EQ(FMod->FieldSchemaClt().FieldByName("JAPANESE_TABLE_NAME")->AsString(), "顧客");
    EXPECT_TRUE(dialogs.Shown().empty());
    // A write that fails is shown and not reported as success, so no cache takes the half-applied
    // names.
    FMod->FieldSchemaClt().BeforePost = [](TDataSet&) { throw Exception("書き込めません"); };
    // Queued only after the successful run was found to show nothing, so this one message belongs
    // to the failing write.
    dialogs.ExpectMessage(mrOk);
    EXPECT_FALSE(FMod->ApplyTableDefToSchema());
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    // The handler would go on throwing at every later post to the column list.
    FMod->FieldSchemaClt().BeforePost = nullptr;
}

TEST_F(SchemaCacheFile, RefreshedDefinitionsReachTheCompletionLists) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    UseDefinitions(FNode, FInfo, FDb);
    // With both lists empty, a table name found afterwards can only have been put there by
    // RefreshTableDef.
    FMod->AsistList().clear();
    FMod->AsistDisplay().clear();
    ASSERT_TRUE(FMod->RefreshTableDef());
    EXPECT_TRUE(FMod->AsistList().contains(QStringLiteral("customers")))
        << FMod->AsistList().join(u' ').toStdString();
    EXPECT_EQ(FMod->AsistList().size(), FMod->AsistDisplay().size());
}

// Here the lists are left filled. Words already offered must get new display lines in place,
// because merely skipping known words would leave the lines without the Japanese names.
TEST_F(SchemaCacheFile, RefreshedDefinitionsRebuildTheCompletionLinesOfWordsAlreadyOffered) {
    ASSERT_TRUE(FMod->ReadDBInfo(true, false));
    ASSERT_TRUE(FMod->AsistList().contains(QStringLiteral("customers")));
    UseDefinitions(FNode, FInfo, FDb);
    ASSERT_TRUE(FMod->RefreshTableDef());
    // The display line of a word is found under the same index, so both lists have to be rebuilt
    // in step.
    const int at = FMod->AsistList().indexOf(QStringLiteral("customers"));
    ASSERT_GE(at, 0);
    // A table's line is made with 0 and true, a column's with 1 and false, followed by the
    // Japanese name and the remark.
    EXPECT_EQ(FMod->AsistDisplay().value(at), CompletionDisplayLine(0, "customers", true, "顧客", "得意先"));
    const int code = FMod->AsistList().indexOf(QStringLiteral("code"));
    ASSERT_GE(code, 0);
    EXPECT_TRUE(FMod->AsistDisplay().value(code).contains(QStringLiteral("顧客コード")));
    EXPECT_EQ(FMod->AsistList().size(), FMod->AsistDisplay().size());
    // A refresh that added the word again would leave the old line reachable under the first
    // index.
    EXPECT_EQ(FMod->AsistList().count(QStringLiteral("customers")), 1);
    // The cache written by the refresh carries the new lines.
    TStreamBackup c;
    c.SetFileName(FMod->GetSchemaFileName());
    c.LoadExecue();
    QByteArray display;
    c.GetStream("AsistDisplay", display);
    EXPECT_TRUE(QString::fromUtf8(display).contains(QStringLiteral("顧客")));
}

TEST_F(SchemaCacheFile, DefinitionsThatFailPartWayLeaveNeitherRowsNorCache) {
    const QString file = WriteCache();
    // Reads the file anew at each call, so the state before and after the refresh can be compared.
    const auto bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    // Copies of the rows, the column names and the display lines are taken before the definitions
    // are set, as the state that a failed refresh must return to.
    const QStringList tables = Rows(FMod->TableSchemaClt(), {"TABLE_NAME", "JAPANESE_TABLE_NAME", "COMMENT"});
    const QStringList fields = Rows(
        FMod->FieldSchemaClt(), {"TABLE_NAME", "COLUMN_NAME", "JAPANESE_TABLE_NAME", "JAPANESE_COLUMN_NAME"});
    const QStringList display = FMod->AsistDisplay();
    UseDefinitions(FNode, FInfo, FDb);
    // The column rows take a few names, then a write fails.
    int posts = 0;
    // Counts the writes to the column list: three go through and the fourth throws. By then some
    // rows have their new names, so there is something to undo. posts is captured by reference and
    // outlives the handler, which is removed after the call.
    FMod->FieldSchemaClt().BeforePost = [&](TDataSet&) {
        if (++posts == 4)
            throw Exception("書き込めません");
    };
    ScriptedDialogs().ExpectMessage(mrOk);
    // False together with one message is the outcome wanted; the comparisons below then check
    // rows, completion lines and file in turn.
    EXPECT_FALSE(FMod->RefreshTableDef());
    FMod->FieldSchemaClt().BeforePost = nullptr;
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(Rows(FMod->TableSchemaClt(), {"TABLE_NAME", "JAPANESE_TABLE_NAME", "COMMENT"}), tables);
    EXPECT_EQ(Rows(FMod->FieldSchemaClt(),
                   {"TABLE_NAME", "COLUMN_NAME", "JAPANESE_TABLE_NAME", "JAPANESE_COLUMN_NAME"}),
              fields);
    EXPECT_EQ(FMod->AsistDisplay(), display);
    EXPECT_EQ(bytes(), before);
    // The disconnect's save writes no Japanese name either.
    ASSERT_TRUE(FMod->SaveSchema());
    TStreamBackup c;
    c.SetFileName(file);
    c.LoadExecue();
    QByteArray tableEntry;
    c.GetStream("TableSchemaClt", tableEntry);
    // Loading the entry into a separate table checks what was really written, independently of the
    // rows FMod holds.
    TMemTable saved;
    saved.LoadFromBytes(tableEntry);
    // Rows shows a null value as "<null>", so a name that was never set may appear either way.
    for (const QString& r : Rows(saved, {"JAPANESE_TABLE_NAME"}))
        EXPECT_TRUE(r.isEmpty() || r == "<null>") << r.toStdString();
}

// ---- completion lists ----

struct TCountCase {
    const char* Name;
    // MaxCount limits table and column names together; reserved words and statement templates come
    // on top.
    int Tables, Columns, MaxCount;
    int Expected; // table and column entries
};

class CompletionCount : public ::testing::TestWithParam<TCountCase>, protected SchemaFixtureBase {
protected:
    void SetUp() override {
        Start(TEngine::Sqlite);
        // No fetch takes place: the tables are opened empty and filled by hand, which gives exact
        // counts.
        FMod->TableSchemaClt().CreateDataSet();
        FMod->FieldSchemaClt().CreateDataSet();
        const TCountCase& c = GetParam();
        for (int i = 0; i < c.Tables; ++i)
            FMod->TableSchemaClt().AppendRecord(
                {QString(), "main", "TABLE", i, QStringLiteral("t%1").arg(i)});
        // The columns all belong to table number 0, t0. Their names begin with c and those of the
        // tables with t, which is how the test recognises both.
        for (int i = 0; i < c.Columns; ++i)
            FMod->FieldSchemaClt().AppendRecord(
                {0, i, QString(), "main", "t0", QString(), QStringLiteral("c%1").arg(i)});
    }
    void TearDown() override { Stop(); }
};

TEST_P(CompletionCount, AtMostMaxCountPlusOneTableAndColumnEntries) {
    const TCountCase& c = GetParam();
    QStringList list, display;
    // With neither a table nor a schema named, the call builds the complete lists.
    FMod->SetSyntComple(list, display, c.MaxCount, QString(), QString(), false);
    int names = 0;
    // Counts only the generated names such as t0 or c12, because the reserved words would blur the
    // limit.
    for (const QString& w : list)
        names += QRegularExpression("^[tc][0-9]+$").match(w).hasMatch() ? 1 : 0;
    // The limit lets one more name in before it cuts off: 5 tables and 20 columns with a limit of
    // 10 give 11.
    EXPECT_EQ(names, c.Expected);
    EXPECT_EQ(list.size(), display.size());
    EXPECT_TRUE(list.contains("SELECT * FROM"));
    EXPECT_EQ(list.count("SELECT"), 1) << "reserved words are offered once";
}

// Expected is the smaller of Tables + Columns and MaxCount + 1. Ten names with a limit of 10 all
// fit, eleven still fit, and 25 are cut to 11. With a limit of 0 one name remains. The final
// lambda uses Name as the test's suffix.
INSTANTIATE_TEST_SUITE_P(Boundaries, CompletionCount,
                         ::testing::Values(TCountCase{"FewerThanMax", 2, 2, 10, 4},
                                           TCountCase{"ExactlyMax", 5, 5, 10, 10},
                                           TCountCase{"OneOverMax", 5, 6, 10, 11},
                                           TCountCase{"ColumnsCutAfterMaxPlusOne", 5, 20, 10, 11},
                                           TCountCase{"TablesAloneExceed", 20, 5, 10, 11},
                                           TCountCase{"TablesReachMaxPlusOne", 11, 5, 10, 11},
                                           TCountCase{"ZeroMax", 3, 3, 0, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SchemaCacheFile, ANameBothTableAndColumnIsOfferedOnceAndRemarksStayOnOneLine) {
    FMod->TableSchemaClt().CreateDataSet();
    FMod->FieldSchemaClt().CreateDataSet();
    // Values go in by field position, so the order here has to follow the table's field list; the
    // last one is the remark with its line break.
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 0, "Code", QString(), "a\r\nb"});
    FMod->FieldSchemaClt().AppendRecord({0, 0, QString(), "main", "Code", QString(), "CODE"});
    FMod->TableDef().SetJapaneseModeEnabled(true);
    QStringList list, display;
    FMod->SetSyntComple(list, display, 20000, QString(), QString(), false);
    // Table Code and column CODE differ only in case and count as one word, so the
    // case-insensitive search must find a single entry.
    EXPECT_EQ(list.filter(QRegularExpression("^code$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
    // The table's entry comes first and wins over the column's. Carriage return and line feed each
    // become one space, so the remark shows two.
    EXPECT_EQ(display[0], CompletionDisplayLine(0, "Code", true, QString(), "a  b"));
    EXPECT_FALSE(display[0].contains(u'\n'));
    FMod->TableDef().SetJapaneseModeEnabled(false);
}

// A table shown adds to the words already offered only those of its columns not yet there, each
// once, whatever their case; the other tables' columns wait for their own display.
TEST_F(SchemaCacheFile, ATableShownAddsOnlyItsColumnsNotYetOffered) {
    FMod->TableSchemaClt().CreateDataSet();
    FMod->FieldSchemaClt().CreateDataSet();
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 0, "Code"});
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 1, "t0"});
    QStringList list, display;
    // Builds the starting lists while no column exists yet: the two tables and the reserved words.
    FMod->SetSyntComple(list, display, 20000, QString(), QString(), true);
    const QStringList before = list;
    ASSERT_TRUE(before.contains("Code"));
    ASSERT_TRUE(before.contains("SELECT"));
    // Of these five, CODE matches a table, select a reserved word and Amount the amount before it,
    // so just amount and note are new.
    int no = 0;
    for (const char* column : {"CODE", "amount", "select", "Amount", "note"})
        FMod->FieldSchemaClt().AppendRecord({1, no++, QString(), "main", "t0", QString(), column});
    FMod->FieldSchemaClt().AppendRecord({0, 0, QString(), "main", "Code", QString(), "other_col"});
    FMod->SetSyntComple(list, display, 20000, "t0", QString(), false);
    // The words already there must keep their places, because only the part after them may grow.
    EXPECT_EQ(list.mid(0, before.size()), before);
    EXPECT_EQ(list.mid(before.size()), (QStringList{"amount", "note"}));
    ASSERT_EQ(display.size(), list.size());
    EXPECT_EQ(display.last(), CompletionDisplayLine(1, "note", false, QString(), QString()));
}

// A wide table (more columns than are compared one by one) leaves out the same words.
TEST_F(SchemaCacheFile, AWideTableShownAddsOnlyItsColumnsNotYetOffered) {
    FMod->TableSchemaClt().CreateDataSet();
    FMod->FieldSchemaClt().CreateDataSet();
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 0, "Code"});
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 1, "wide"});
    QStringList list, display;
    FMod->SetSyntComple(list, display, 20000, QString(), QString(), true);
    const QStringList before = list;
    QStringList expected;
    // Forty distinct columns, w0 to w39, all of them new, so they must be appended in this order.
    for (int i = 0; i < 40; ++i) {
        const QString column = QStringLiteral("w%1").arg(i);
        FMod->FieldSchemaClt().AppendRecord({1, i, QString(), "main", "wide", QString(), column});
        expected << column;
    }
    // CODE repeats a table, Select a reserved word and W3 one of the table's own columns in
    // another case. Only extra is left to follow w39.
    for (const char* column : {"CODE", "Select", "W3", "extra"})
        FMod->FieldSchemaClt().AppendRecord({1, 40, QString(), "main", "wide", QString(), column});
    expected << "extra";
    FMod->SetSyntComple(list, display, 20000, "wide", QString(), false);
    EXPECT_EQ(list.mid(0, before.size()), before);
    EXPECT_EQ(list.mid(before.size()), expected);
    EXPECT_EQ(display.size(), list.size());
}

// The columns of a table shown are offered by column number whatever order their rows came in
// (one without a number first, rows of one number as they came), the same as a full rebuild of
// the lists orders them; a table of the same name in another schema offers its columns too.
TEST_F(SchemaCacheFile, ATableShownOffersItsColumnsByColumnNumber) {
    FMod->TableSchemaClt().CreateDataSet();
    FMod->FieldSchemaClt().CreateDataSet();
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 0, "t0"});
    FMod->TableSchemaClt().AppendRecord({QString(), "aux", "TABLE", 1, "t0"});
    FMod->TableSchemaClt().AppendRecord({QString(), "main", "TABLE", 2, "t1"});
    // No is a QVariant so that a row can come without a column number.
    struct TRow {
        int TableNo;
        QVariant No;
        const char* Schema;
        const char* Table;
        const char* Column;
    };
    // Sorted by number, the two t0 tables give unnumbered, then c0 and aux0 (both 0), aux1 and c1
    // (both 1), c2, and C0 with 3. C0 repeats c0 and is left out; other belongs to t1.
    for (const TRow& r : std::vector<TRow>{{0, 2, "main", "t0", "c2"},
                                           {2, 0, "main", "t1", "other"},
                                           {0, 0, "main", "t0", "c0"},
                                           {1, QVariant(), "aux", "t0", "unnumbered"},
                                           {1, 1, "aux", "t0", "aux1"},
                                           {0, 1, "main", "t0", "c1"},
                                           {1, 0, "aux", "t0", "aux0"},
                                           {0, 3, "main", "t0", "C0"}})
        FMod->FieldSchemaClt().AppendRecord(
            {r.TableNo, r.No, QString(), r.Schema, r.Table, QString(), r.Column});
    QStringList list, display;
    // The schema is left empty, so the columns of t0 in main and in aux are both taken.
    FMod->SetSyntComple(list, display, 20000, "t0", QString(), false);
    EXPECT_EQ(list, (QStringList{"unnumbered", "c0", "aux0", "aux1", "c1", "c2"}));
    ASSERT_EQ(display.size(), list.size());
    EXPECT_EQ(display[1], CompletionDisplayLine(1, "c0", false, QString(), QString()));
    // The same columns in a full rebuild come in the same order among themselves.
    QStringList all, allDisplay;
    FMod->SetSyntComple(all, allDisplay, 20000, QString(), QString(), false);
    QStringList ofT0;
    // Picks the words of the first list out of the full one in the order they have there, leaving
    // out reserved words, tables and the columns of t1.
    for (const QString& w : all)
        if (list.contains(w))
            ofT0 << w;
    EXPECT_EQ(ofT0, list);
}

TEST(DataTypeMapLines, SaveAndLoadByMemberName) {
    QHash<QString, TFieldType> map{{"VARCHAR2", TFieldType::ftWideString}, {"NUMBER", TFieldType::ftFMTBcd}};
    const QStringList lines = DataTypeMapToLines(map);
    // The type is stored under its member name, not its number, so a stored map doesn't depend on
    // the order of the enum.
    EXPECT_TRUE(lines.contains("VARCHAR2=ftWideString"));
    // The entry present beforehand must be gone afterwards: loading replaces the map and does not
    // add to it.
    QHash<QString, TFieldType> back{{"OLD", TFieldType::ftString}};
    // A line with an unknown type name and one without a key are passed over, while the valid
    // lines around them still load.
    DataTypeMapFromLines(lines + QStringList{"BAD=ftNoSuchType", "=ftString"}, back);
    EXPECT_EQ(back, map);
}

} // namespace
