// The result-set module's own rules, over a small back end of the test's (a memory table the
// module fills itself) on the SQLite connection module of the tests: the record-limit rule,
// pending edits before a close, the automatic transaction of an apply and what ApplyUpdates
// answers, the asynchronous-mode questions, and the dataset classes' modified marker.
#include "Project/Main/data-access/CustomDsMod.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "SqliteConnectionMod.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The SQLite connection module that may claim asynchronous support.
class TAsyncSqliteConnectionMod : public TSqliteConnectionMod {
public:
    using TSqliteConnectionMod::TSqliteConnectionMod;
    // Answers both questions, whether asynchronous runs are supported and whether they are on, so
    // a test switches the two together.
    bool Async = false;
    bool AsyncModeSupport() override { return Async; }
    bool GetAsyncMode() override { return Async; }
};

// A back end whose open fills its table with RowsOnServer rows, at most the open's limit.
class TMemDsMod : public TCustomDsMod {
public:
    // Table is a member and does not exist yet while the base constructor runs, so the base gets
    // its dataset in the constructor body.
    TMemDsMod(TCustomConnectionMod* conn) : TCustomDsMod(nullptr, conn) { FModuleDs = &Table; }
    TMyClientDataSet Table;
    QString Sql;
    int RowsOnServer = 30;
    // Runs in place of writing to a server. A test can make it write through the connection,
    // throw, or both.
    std::function<void()> Apply;
    QStringList Calls;

    // Lets the tests ask for the limit directly, without opening the table.
    int64_t LimitOfOpen(bool& unchanged) { return FetchLimitOfOpen(unchanged); }

    QString GetSQL() override { return Sql; }
    void SetSQL(const QString& v) override {
        Sql = v;
        TCustomDsMod::SetSQL(v);
    }
    QString GetSortFields() override { return Table.IndexFieldNames(); }
    bool GetConnectionConnected() override { return true; }
    void SetModuleConnection(TDataSet*) override {}
    void SetSortFields(const QString& v) override { Table.SetIndexFieldNames(v); }
    void DoApplyUpdates() override {
        Calls << "apply";
        // When Apply throws, the merge below is not reached and the change log keeps the edit.
        // This is how a failed apply leaves the user's changes pending.
        if (Apply)
            Apply();
        Table.MergeChangeLog();
    }
    void DataSetOpen(std::function<void()> inFinished = {}) override {
        // The base goes first: it asks about pending edits and can abort by exception, and the
        // table must still be untouched then. It is also where the automatic transaction for a
        // select begins.
        TCustomDsMod::DataSetOpen(inFinished);
        bool unchanged = false;
        const int64_t limit = FetchLimitOfOpen(unchanged);
        Table.Close();
        Table.FieldDefs().Clear();
        Table.FieldDefs().Add("id", TFieldType::ftInteger);
        Table.FieldDefs().Add("name", TFieldType::ftWideString, 20);
        Table.CreateDataSet();
        // A negative limit means no limit. With 30 rows on the server a limit of 25 loads rows 1
        // to 25, and -1 loads all 30.
        for (int i = 1; i <= RowsOnServer && (limit < 0 || i <= limit); ++i)
            Table.AppendRecord({i, QStringLiteral("n%1").arg(i)});
        // Appended rows count as changes until they are merged. Without this a fresh open would
        // already look edited and the next one would ask about it.
        Table.MergeChangeLog();
        Table.First();
        Calls << "open";
    }
    void DoExecute_Sync(int64_t& rows) override {
        Calls << "sync";
        rows = 1;
    }
    // Only records that the asynchronous path was chosen; nothing runs in the background, which
    // fits the executing questions below answering false.
    void DoExecute_ASync() override { Calls << "async"; }
    bool AsyncExecuting() override { return false; }
    bool AsyncSelectExecuting() override { return false; }
    bool AsyncCommandExecuting() override { return false; }
    bool ApplyUpdatesEnabled() override { return Table.ChangeCount() > 0; }
    bool DataSetExecuteEnabled() override { return true; }
    void SortColumn(const TSortList&) override {}
    using TCustomDsMod::GetParamListByDs;
    TParamList GetParamListByDs(TDataSet*, const QString&) override { return {}; }
    TParamList GetParamListByCom(const QString&) override { return {}; }
    bool UpdateStatus() override { return Table.UpdateStatus() != TUpdateStatus::usUnmodified; }
    QString GetLoadDefaultFileExt() override { return ".x"; }
    QString GetLoadFileFilter() override { return "*"; }
    QString GetSaveDefaultFileExt() override { return ".x"; }
    QString GetSaveFileFilter() override { return "*"; }
    void OnConnect() override {}
    void AsyncSelectExecuteCancel(bool) override {}
    void AsyncCommandExecuteCancel(bool) override {}
    void LoadFromFile(const QString&) override {}
    void SaveToFile(const QString&) override {}
    void LoadFromStream(QIODevice&, int) override {}
    void SaveToStream(QIODevice&) override {}
    using TCustomDsMod::ParamValueToDataSet;
    void ParamValueToDataSet(TDataSet*, const TParamList&) override {}
    void ParamValueToCommand(const TParamList&) override {}
    void CancelUpdates() override { Table.CancelUpdates(); }
    void RevertRecord() override { Table.RevertRecord(); }
};

class CustomDsModTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("基底接続"));
        FNode.SetRecordCountLimiter(true);
        // Below the 30 rows the back end offers, so the limit really cuts an open short.
        FNode.SetMaxRecordCount(25);
        FInfo.SetConnectionName(QStringLiteral("基底接続"));
        FInfo.SetConnetionNode(FNode);
        FConn = std::make_unique<TAsyncSqliteConnectionMod>(FDb.filePath("base.db"));
        FConn->AfterConstruction();
        FConn->SetConnectionInfo(&FInfo);
        ScriptedDialogs().ExpectMessage(mrOk); // the connect finds no tables
        FConn->Open();
        // Forgets the message of the connect, so a test that counts shown messages starts from
        // zero.
        ScriptedDialogs().Clear();
        FConn->Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    }
    // The module works on the connection, so it is shut down and freed first.
    void TearDown() override {
        if (FMod) {
            FMod->BeforeDestruction();
            FMod.reset();
        }
        FConn->BeforeDestruction();
        FConn.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Creates the module at its first use, so a test can prepare the connection before the module
    // exists.
    TMemDsMod& Mod() {
        if (!FMod) {
            FMod = std::make_unique<TMemDsMod>(FConn.get());
            FMod->AfterConstruction();
        }
        return *FMod;
    }
    // Leaves the table open with one posted edit in row 1. It opens the table first, so edits
    // still pending from before would bring up the question. A failing ASSERT in here ends this
    // helper but not the calling test.
    void EditFirstRow() {
        Mod().SetSQL("SELECT");
        Mod().DataSetOpen();
        Mod().Table.Edit();
        Mod().Table.FieldByName("name")->SetAsString("edited");
        Mod().Table.Post();
        ASSERT_EQ(Mod().Table.ChangeCount(), 1);
    }

    QTemporaryDir FDb;
    TXMLSettingType FSetting;
    TXMLConnectionType FNode;
    TConnectionInfo FInfo;
    std::unique_ptr<TAsyncSqliteConnectionMod> FConn;
    std::unique_ptr<TMemDsMod> FMod;
    bool FOldAutoSave = false;
};

TEST_F(CustomDsModTest, TheConnectionsLimitsAndTheRecordLimitRule) {
    EXPECT_EQ(Mod().MaxRecordCount(), 25);
    EXPECT_TRUE(Mod().RecordCountLimiter());
    EXPECT_TRUE(Mod().QueryRecCountEnable() == FConn->SupportRecordCount());
    struct TCase {
        const char* Name;
        bool Limiter;
        TCurrentMaxRecordCount Mode;
        int64_t Limit;
        bool Unchanged;
    };
    using M = TCurrentMaxRecordCount;
    // A mode with a number sets the limit by itself: cmr100 gives 100 although the maximum is 25,
    // and cmr10 gives 10 even with the limiter off. cmrAll follows the limiter, 25 with it and -1,
    // no limit, without it. cmrNon reports the limit as unchanged.
    const TCase cases[] = {
        {"all under the limiter", true, M::cmrAll, 25, false},
        {"ten under the limiter", true, M::cmr10, 10, false},
        {"a hundred under the limiter", true, M::cmr100, 100, false},
        {"no mode keeps the limit as it was", true, M::cmrNon, 25, true},
        {"ten with the limiter off", false, M::cmr10, 10, false},
        {"all with the limiter off", false, M::cmrAll, -1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rounds share one module, so each sets the limiter, the maximum and the mode anew and
        // inherits nothing from the round before.
        Mod().SetRecordCountLimiter(c.Limiter);
        Mod().SetMaxRecordCount(25);
        Mod().SetCurrentMaxRecordCount(c.Mode);
        bool unchanged = false;
        EXPECT_EQ(Mod().LimitOfOpen(unchanged), c.Limit);
        EXPECT_EQ(unchanged, c.Unchanged);
    }
}

// Each way of losing edits is tried twice, first answered Cancel and then No. After Cancel the
// table must be open with its edit; after No the change goes through and the edit is gone.
TEST_F(CustomDsModTest, PendingEditsAreNeverDroppedWithoutAsking) {
    struct TCase {
        const char* Name;
        std::function<void(TMemDsMod&)> Change;
    };
    const TCase cases[] = {
        {"a new limit", [](TMemDsMod& m) { m.SetMaxRecordCount(10); }},
        {"the limiter switched off", [](TMemDsMod& m) { m.SetRecordCountLimiter(false); }},
        {"a refresh", [](TMemDsMod& m) { m.DataSetRefresh(); }},
        {"a new open",
         [](TMemDsMod& m) {
             // Of the four changes the open is the one expected to end in an exception on Cancel.
             // The others simply return, so their callers learn of the refusal from the unchanged
             // state.
             try {
                 m.DataSetOpen();
             } catch (const EAbort&) {
                 // The question is answered Cancel, which aborts the open silently.
             }
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EditFirstRow();
        ScriptedDialogs().Clear();
        ScriptedDialogs().ExpectMessage(mrCancel);
        c.Change(Mod());
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtConfirmation);
        EXPECT_TRUE(Mod().Table.Active());
        EXPECT_EQ(Mod().Table.ChangeCount(), 1) << "Cancel keeps the edit";
        ScriptedDialogs().ExpectMessage(mrNo);
        c.Change(Mod());
        EXPECT_EQ(Mod().Table.ChangeCount(), 0) << "No lets it go";
        ScriptedDialogs().Clear();
    }
    // Nothing pending: nothing asked.
    Mod().DataSetOpen();
    // With no edit pending a new limit closes the table at once, since the rows it holds were
    // fetched under the old one.
    Mod().SetMaxRecordCount(7);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_FALSE(Mod().Table.Active());
}

// An abort and an error both make ApplyUpdates answer false, but the error alone shows a message.
// In each round the back end writes one row before it fails, so the row count tells whether a
// rollback took place.
TEST_F(CustomDsModTest, ApplyUpdatesAnswersWhetherTheChangesReachedTheDatabase) {
    struct TCase {
        const char* Name;
        const char* Mode;
        int Outcome; // 0 success, 1 abort, 2 error
        bool Answer;
        bool Shown;
        int RowsAfter;
    };
    // Without a transaction the row written before the failure stays, so RowsAfter is 1 even for
    // an abort or an error. Under atSaveOnly the apply starts its own transaction and rolls it
    // back on failure, which leaves 0.
    const TCase cases[] = {
        {"success without a transaction", "atNone", 0, true, false, 1},
        {"abort without a transaction", "atNone", 1, false, false, 1},
        {"error without a transaction", "atNone", 2, false, true, 1},
        {"success in its own transaction", "atSaveOnly", 0, true, false, 1},
        {"abort rolls its transaction back", "atSaveOnly", 1, false, false, 0},
        {"error rolls its transaction back", "atSaveOnly", 2, false, true, 0},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FConn->Exec("DELETE FROM t");
        // Written to the node while the connection is open: the apply follows the current setting
        // without a reconnect.
        FNode.SetAutoTransactionMode(QString::fromLatin1(c.Mode));
        EditFirstRow();
        ++id;
        Mod().Apply = [&, c] {
            // What a back end wrote before it failed.
            FConn->Exec(QStringLiteral("INSERT INTO t VALUES (%1, 'x')").arg(id));
            if (c.Outcome == 1)
                throw EAbort();
            if (c.Outcome == 2)
                throw Exception(QStringLiteral("書き込めません"));
        };
        if (c.Shown)
            ScriptedDialogs().ExpectMessage(mrOk);
        EXPECT_EQ(Mod().ApplyUpdates(), c.Answer);
        EXPECT_EQ(ScriptedDialogs().Shown().size(), c.Shown ? 1u : 0u);
        if (c.Shown) {
            EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("書き込めません")));
        }
        // The apply ends the transaction it started on success as well as on failure, unlike a
        // single statement under the same mode, which leaves it open.
        EXPECT_FALSE(FConn->InTransaction());
        EXPECT_EQ(FConn->Count("t"), c.RowsAfter);
        EXPECT_EQ(Mod().IsSelect(), false);
        EXPECT_EQ(Mod().Table.ChangeCount(), c.Answer ? 0 : 1) << "a failed apply keeps the edit";
        // Drops the edit that a failed round kept. Otherwise the open in the next EditFirstRow
        // would ask about it.
        Mod().CancelUpdates();
        ScriptedDialogs().Clear();
    }
}

// In temporary mode the caller gets the exception itself, where a normal connection shows the
// message and answers false. Such callers need their own handler.
TEST_F(CustomDsModTest, ATemporaryConnectionReRaisesApplyErrors) {
    FConn->SetTemporaryMode(true);
    EditFirstRow();
    Mod().Apply = [] { throw Exception(QStringLiteral("失敗")); };
    EXPECT_THROW(Mod().ApplyUpdates(), Exception);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
}

// Without support, switching the mode on shows an error and leaves it off. With support, a run
// outside a transaction goes the asynchronous way unasked. Inside one the user is asked: Yes runs
// the statement synchronously, No keeps it asynchronous.
TEST_F(CustomDsModTest, AsynchronousRunsNeedSupportAndAskInsideATransaction) {
    ScriptedDialogs().ExpectMessage(mrOk);
    Mod().SetAsyncMode(true);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("非同期接続はサポートしていません。"));
    EXPECT_FALSE(Mod().AsyncMode());
    ScriptedDialogs().Clear();

    FConn->Async = true;
    QString sql = "UPDATE t SET name = name";
    int64_t rows = 0;
    Mod().Execute(sql, rows, {});
    FConn->StartTransaction();
    ScriptedDialogs().ExpectMessage(mrYes);
    Mod().Execute(sql, rows, {});
    ScriptedDialogs().ExpectMessage(mrNo);
    Mod().Execute(sql, rows, {});
    FConn->RollBack();
    EXPECT_EQ(Mod().Calls, QStringList({"async", "sync", "async"}));
    // Three runs but two questions, because the first one happened before the transaction was
    // started.
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("トランザクション中です。")));
}

TEST_F(CustomDsModTest, ATransactionStartsForASelectOnlyUnderAtAlways) {
    for (const char* mode : {"atNone", "atSaveOnly", "atAlways"}) {
        SCOPED_TRACE(mode);
        FNode.SetAutoTransactionMode(QString::fromLatin1(mode));
        Mod().SetSQL("SELECT");
        Mod().DataSetOpen();
        EXPECT_EQ(FConn->InTransaction(), QLatin1String(mode) == QLatin1String("atAlways"));
        // Ends the transaction the open left behind, so that the next round and TearDown find
        // none.
        if (FConn->InTransaction())
            FConn->RollBack();
    }
}

// The marker is a hidden calculated field that the dataset adds itself; the test defines just id.
// Its value follows the change log, so merging clears it without any write to the field.
TEST(MyClientDataSet, TheModifiedMarkerFollowsEachRowsStatus) {
    TMyClientDataSet ds;
    ds.FieldDefs().Add("id", TFieldType::ftInteger);
    ds.CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        ds.AppendRecord({i});
    // Makes the three rows the unmodified starting state; as fresh appends they would all be
    // marked.
    ds.MergeChangeLog();
    TField* marker = ds.FieldByName(MyDataSetModifiedFieldName);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->Calculated());
    EXPECT_TRUE(marker->Hidden());
    EXPECT_EQ(marker->DataType(), TFieldType::ftBoolean);
    ds.First();
    ds.Edit();
    ds.Fields()[0]->SetAsInteger(10);
    ds.Post();
    ds.Append();
    ds.Fields()[0]->SetAsInteger(4);
    ds.Post();
    std::vector<bool> marks;
    for (int i = 0; i < ds.RecordCount(); ++i)
        marks.push_back(marker->ValueAt(ds.RowIdAt(i)).toBool());
    // Row 1 was edited and row 4 appended, and both count as modified. Rows 2 and 3 were not
    // touched after the merge.
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false, true}));
    ds.MergeChangeLog();
    for (int i = 0; i < ds.RecordCount(); ++i)
        EXPECT_FALSE(marker->ValueAt(ds.RowIdAt(i)).toBool());
    // Survives a reload of the rows.
    ds.LoadFromBytes(ds.SaveToBytes());
    // Compares the pointer, not just the name: the reload keeps the same field object, so code
    // that holds on to the marker can go on using it.
    EXPECT_EQ(ds.FindField(MyDataSetModifiedFieldName), marker);
}

// The exact count makes any type added to or removed from the set show up here. ftUnknown is
// allowed although it names no concrete type, while blobs, memos, nested datasets and variants are
// refused.
TEST(ParamFieldTypes, HoldTheScalarTypesOnly) {
    EXPECT_EQ(ParamFieldTypes().size(), 21u);
    for (TFieldType t :
         {TFieldType::ftUnknown, TFieldType::ftString, TFieldType::ftLargeint, TFieldType::ftFMTBcd,
          TFieldType::ftTimeStamp, TFieldType::ftExtended, TFieldType::ftShortint})
        EXPECT_TRUE(IsParamFieldType(t)) << FieldTypeMemberName(t);
    for (TFieldType t : {TFieldType::ftBlob, TFieldType::ftMemo, TFieldType::ftWideMemo,
                         TFieldType::ftGraphic, TFieldType::ftDataSet, TFieldType::ftVariant})
        EXPECT_FALSE(IsParamFieldType(t)) << FieldTypeMemberName(t);
}

} // namespace
