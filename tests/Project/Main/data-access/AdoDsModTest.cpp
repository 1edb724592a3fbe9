// The ADO result-set module made by the ADO connection module over the ODBC data sources of
// scripts/test-servers and a workbook: open, refresh, record limits, sorting, commands, posted
// edits under the exactly-one-row rule, and result files and streams with their change logs.
#include "Project/Main/data-access/AdoDsMod.h"

#include "AdoModTestSupport.h"
#include "Platform/Core/Exception.h"
#include "Platform/Data/Field.h"
#include "Platform/Workbook/WorkbookWriter.h"
#include "Project/Main/data-access/AdoConnectionMod.h"
#include "Project/Main/data-access/TableDefUnit.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// SortText is called on the class itself, so this test needs neither a connection nor the fixture
// below.
TEST(AdoDsModSort, TheSortTextListsTheEntriesWithADirection) {
    using D = TSortDirection;
    // The comparison is exact: ascending entries carry two spaces before ASC and descending ones a
    // single space before DESC. An entry without a direction leaves neither its name nor a comma,
    // so A ascending, B none, C descending gives "A  ASC,C DESC".
    const std::vector<std::pair<TSortList, const char*>> cases = {
        {{}, ""},
        {{{"A", D::sdAsc}}, "A  ASC"},
        {{{"A", D::sdAsc}, {"B", D::sdNon}, {"C", D::sdDsc}}, "A  ASC,C DESC"},
        {{{"B", D::sdNon}}, ""},
        {{{"x y", D::sdDsc}, {"z", D::sdAsc}}, "x y DESC,z  ASC"},
    };
    for (const auto& [list, text] : cases)
        EXPECT_EQ(TAdoDsMod::SortText(list), QString::fromLatin1(text)) << text;
}

// One data source to run the suite against. Key and Login go to MakeAdoOdbcSource as they are, and
// Login may be null, as it is for SQLite.
struct TSourceCase {
    const char* Name;
    const char* Key;
    const char* Login;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the struct's bytes.
void PrintTo(const TSourceCase& c, std::ostream* os) {
    *os << c.Name;
}

// Gives each test its own table of three rows, a connected module and the result-set module made
// by it. Tests compare two views: Result reads the rows held by the module, Db reads what the
// table really contains.
class AdoDsModOdbc : public ::testing::TestWithParam<TSourceCase>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // Saved before the source check can skip the test, because TearDown also runs after a skip
        // and writes this value back.
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        // When the source cannot be made, FMod is still null, so TearDown passes over the table
        // and the modules and only restores the setting.
        if (!MakeAdoOdbcSource(GetParam().Key, GetParam().Login, FDir, FSource, why))
            ADO_SKIP(why);
        // The name goes unquoted into each statement. PostgreSQL folds unquoted names to lower
        // case, so a lower-case name reads the same everywhere.
        T = QStringLiteral("ads_") + AdoTestSuffix().toLower();
        FSetting = NewSetting();
        FNode = FSetting.Connection().Add();
        FNode.SetConnectionName(QStringLiteral("ADO結果"));
        FNode.SetConnectionType(QStringLiteral("ADO"));
        TAdoConnectionMod::SetConnectionStringNode(FNode, FSource.ConnectionString);
        FInfo.SetConnectionName(QStringLiteral("ADO結果"));
        FInfo.SetConnetionNode(FNode);
        FMod = std::make_unique<TAdoConnectionMod>();
        FMod->AfterConstruction();
        // Connected before it is bound, so no schema is fetched (the connection module's tests
        // cover that); bound afterwards for the saved options the result-set module reads.
        FMod->MainConnection.SetConnectionString(FSource.ConnectionString);
        FMod->Open();
        FMod->SetConnectionInfo(&FInfo);
        Exec(QStringLiteral(
                 "CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER)")
                 .arg(T));
        // The amounts do not follow the ids: sorted by amount descending the names run a, c, b, so
        // a sort that did nothing would show.
        Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 30), (2, 'b', 10), (3, 'c', 20)").arg(T));
        // static_cast checks nothing at run time, so this holds only while the ADO connection
        // module makes TAdoDsMod objects here.
        FDs = static_cast<TAdoDsMod*>(FMod->MakeDatsetMod(nullptr, 0));
        ASSERT_NE(FDs, nullptr);
        FDs->OnAfterOpen = [this](TCustomDsMod&, TDataSet*) { ++FOpened; };
    }
    // Order matters: the table is dropped while the connection is still open, and the result-set
    // module is told of its end before the connection module that owns it.
    void TearDown() override {
        if (FMod) {
            try {
                if (FMod->Connected()) {
                    // A transaction left open by a failed test is rolled back first; PostgreSQL,
                    // for one, refuses further statements in a transaction that has had an error.
                    if (FMod->InTransaction())
                        FMod->RollBack();
                    Exec(QStringLiteral("DROP TABLE %1").arg(T));
                }
            } catch (const std::exception&) {
                // Tidying only: a test that failed early may have created nothing.
            }
            // FDs is null when SetUp stopped early or when the test has already freed the modules
            // itself.
            if (FDs)
                FDs->BeforeDestruction();
            FMod->BeforeDestruction();
            FMod.reset();
        }
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Runs a statement through the connection module, past the result-set module, so tests can use
    // it to play another session. The local copy gives Execute a modifiable string even when the
    // caller passes a temporary.
    void Exec(const QString& sql) {
        QString s = sql;
        FMod->Execute(s, TParamList());
    }
    // Reads the table through a separate query and returns each row as "id:name", such as "1:a".
    // Pending edits in the result do not appear here, which is how tests tell a cached edit from a
    // written one.
    QStringList Db(const QString& order = QStringLiteral("id")) {
        auto q = FMod->MakeUniDirectDs(QStringLiteral("SELECT id, name FROM %1 ORDER BY %2").arg(T, order));
        q->Open();
        QStringList out;
        for (q->First(); !q->Eof(); q->Next())
            out << q->Fields()[0]->AsString() + u':' + q->Fields()[1]->AsString();
        return out;
    }
    // Expects the open to be synchronous: the callback must have run by the time DataSetOpen
    // returns. A failing ASSERT leaves only this helper, and the calling test carries on after it.
    void OpenAll() {
        FDs->SetSQL(QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(T));
        bool finished = false;
        FDs->DataSetOpen([&finished] { finished = true; });
        ASSERT_TRUE(finished);
        ASSERT_TRUE(FDs->DataSet()->Active());
    }
    // Returns one column of the open result in its current order, pending edits included.
    QStringList Result(const char* field = "name") {
        return ColumnTexts(*FDs->DataSet(), QString::fromLatin1(field));
    }

    // Declared first and so destroyed last, after the members that may still use files in the
    // folder.
    QTemporaryDir FDir;
    TAdoOdbcSource FSource;
    QString T;
    TXMLSettingType FSetting;
    // Tests change options through this after SetUp has handed it to FInfo, and the module must
    // see those changes.
    TXMLConnectionType FNode;
    // The connection module is given this object's address, so it must outlive FMod; being
    // declared earlier ensures that.
    TConnectionInfo FInfo;
    std::unique_ptr<TAdoConnectionMod> FMod;
    TAdoDsMod* FDs = nullptr; // Owned by FMod.
    // Counts OnAfterOpen calls, so a test can tell a real reopening from a result that merely
    // stayed open.
    int FOpened = 0;
    bool FOldAutoSave = false;
};

TEST_P(AdoDsModOdbc, OpensLogsAndRefreshesKeepingTheSort) {
    OpenAll();
    EXPECT_EQ(FOpened, 1);
    EXPECT_EQ(FDs->GetDsModType(), 1);
    EXPECT_FALSE(FDs->IsAsyncMode());
    EXPECT_EQ(Result(), (QStringList{"a", "b", "c"}));
    // The result carries one column more than the statement selects: the module's own mark for
    // modified rows.
    EXPECT_NE(FDs->DataSet()->FindField(QString::fromLatin1(MyDataSetModifiedFieldName)), nullptr);
    EXPECT_GT(FDs->DataSet()->Tag(), 0);
    const QString log = FMod->SqlLog().join(u'\n');
    EXPECT_TRUE(log.contains(FDs->SQL())) << log.toStdString();
    // The statement still says ORDER BY id, so this order comes from the result's own sort: 30,
    // 20, 10 gives a, c, b.
    FDs->SortColumn({{"amount", TSortDirection::sdDsc}});
    EXPECT_EQ(FDs->GetSortFields(), QStringLiteral("amount DESC"));
    EXPECT_EQ(Result(), (QStringList{"a", "c", "b"}));
    // The new row has the highest amount, so after the refresh it must come first. At the end it
    // would mean the sort was lost, and if absent, that nothing was fetched again.
    Exec(QStringLiteral("INSERT INTO %1 VALUES (4, 'd', 40)").arg(T));
    FDs->DataSetRefresh();
    EXPECT_EQ(FOpened, 2);
    EXPECT_EQ(Result(), (QStringList{"d", "a", "c", "b"}));
    // A new statement starts unsorted.
    FDs->SetSQL(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    FDs->DataSetOpen();
    EXPECT_EQ(FDs->GetSortFields(), QString());
    EXPECT_EQ(Result(), (QStringList{"a", "b", "c", "d"}));
}

TEST_P(AdoDsModOdbc, TheRecordLimitCutsTheResult) {
    // These options are written after SetUp has made the module, so its loaded mark is cleared
    // before the open that has to honour them.
    FNode.SetChildText(QStringLiteral("RecordCountLimiter"), QStringLiteral("True"));
    FNode.SetChildText(QStringLiteral("MaxRecordCount"), QStringLiteral("2"));
    FDs->SetLoadedPorp(false);
    // With cmrAll the limit of 2 from the connection's options applies. With cmr10 all three rows
    // arrive, so that choice replaces the configured limit and is not combined with it.
    FDs->SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenAll();
    EXPECT_EQ(FDs->DataSet()->RecordCount(), 2);
    FDs->SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmr10);
    FDs->DataSetOpen();
    EXPECT_EQ(FDs->DataSet()->RecordCount(), 3);
    // Opening again over an edit asks first; Cancel keeps the result and its edit.
    TDataSet& ds = *FDs->DataSet();
    ds.First();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("kept");
    ds.Post();
    // Set before the open that gets cancelled: the count must stay 3 then, and fall to 2 only once
    // an open goes through.
    FDs->SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    // The answer has to be queued before the call that shows the dialog.
    ScriptedDialogs().ExpectMessage(mrCancel);
    // Cancel reaches the caller as EAbort, so code after an open must not assume that the open
    // took place.
    EXPECT_THROW(FDs->DataSetOpen(), EAbort);
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.ChangeCount(), 1);
    // No discards it and opens.
    ScriptedDialogs().ExpectMessage(mrNo);
    FDs->DataSetOpen();
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Result(), (QStringList{"a", "b"})); // the limit of 2 again
}

TEST_P(AdoDsModOdbc, ParametersAreAskedAndACancelOpensNothing) {
    FDs->SetSQL(QStringLiteral("SELECT name FROM %1 WHERE id >= :low ORDER BY id").arg(T));
    // The handler receives the parameters found in the statement, fills in value and type, and
    // hands them back through ParamValueToDataSet. With low = 2 the rows 2 and 3 remain, which are
    // b and c.
    FDs->OnDataSetParam = [this](TCustomDsMod& sender, TParamList& list, bool&) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ParamName, QStringLiteral("low"));
        list[0].Value = 2;
        list[0].FieldType = TFieldType::ftInteger;
        sender.ParamValueToDataSet(list);
    };
    FDs->DataSetOpen();
    EXPECT_EQ(Result(), (QStringList{"b", "c"}));
    // The log records the parameter values as well as the statement text.
    EXPECT_TRUE(FMod->SqlLog().join(u'\n').contains(QStringLiteral(":low=2")));
    // Closed first, so that the final check on Active speaks about the cancelled open and not
    // about the earlier result.
    FDs->DataSet()->Close();
    FDs->OnDataSetParam = [](TCustomDsMod&, TParamList&, bool& cancel) { cancel = true; };
    bool finished = false;
    FDs->DataSetOpen([&finished] { finished = true; });
    // Cancelling in the parameter handler ends quietly: no exception, and the completion callback
    // is not called. This differs from Cancel in the pending-edits dialog, which raises EAbort.
    EXPECT_FALSE(finished);
    EXPECT_FALSE(FDs->DataSet()->Active());
}

TEST_P(AdoDsModOdbc, CommandsCountTheRowsTheyChangeAndNeverMinusOne) {
    // Starts at a value no statement here can yield, so a count that was never written would be
    // noticed.
    int64_t rows = -5;
    QString sql = QStringLiteral("UPDATE %1 SET amount = amount + 1 WHERE id >= 2").arg(T);
    FDs->Execute(sql, rows, TParamList());
    EXPECT_EQ(rows, 2);
    sql = QStringLiteral("DELETE FROM %1 WHERE id > 100").arg(T);
    FDs->Execute(sql, rows, TParamList());
    EXPECT_EQ(rows, 0);
    // A statement that changes no rows by nature must report 0, although ODBC drivers may answer
    // -1 when they have no count.
    sql = QStringLiteral("CREATE TABLE %1_x (a INTEGER)").arg(T);
    FDs->Execute(sql, rows, TParamList());
    EXPECT_EQ(rows, 0);
    sql = QStringLiteral("DROP TABLE %1_x").arg(T);
    FDs->Execute(sql, rows, TParamList());
    // All four commands enter the history, the two table definitions included.
    EXPECT_EQ(FDs->SqlHistoryCds.RecordCount(), 4);
}

TEST_P(AdoDsModOdbc, CachedEditsPostExactlyTheirRowsOrNothing) {
    OpenAll();
    EXPECT_TRUE(FDs->ApplyUpdatesEnabled());
    TDataSet& ds = *FDs->DataSet();
    ASSERT_TRUE(ds.Locate("id", 1));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("A");
    ds.Post();
    EXPECT_TRUE(FDs->UpdateStatus());
    EXPECT_TRUE(ds.FieldByName(QString::fromLatin1(MyDataSetModifiedFieldName))->AsBoolean());
    ASSERT_TRUE(ds.Locate("id", 3));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("C");
    ds.Post();
    // Posting to the result only caches the edit; both changed names are still the old ones in the
    // table.
    EXPECT_EQ(Db(), (QStringList{"1:a", "2:b", "3:c"}));
    // Another session removes row 3 meanwhile: the apply keeps nothing and says so.
    Exec(QStringLiteral("DELETE FROM %1 WHERE id = 3").arg(T));
    // Two edits are pending, but the update for row 3 now finds 0 rows. That breaks the
    // exactly-one-row rule, and the update of row 1, which would have matched, must be undone with
    // it.
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(FDs->ApplyUpdates());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("0 行")))
        << ScriptedDialogs().Shown()[0].Text.toStdString();
    // Both edits stay pending after the failure, so the user can revert the offending row and
    // apply again.
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(Db(), (QStringList{"1:a", "2:b"}));
    ASSERT_TRUE(ds.Locate("id", 3));
    // Works on the current record, hence the Locate before it. Only row 1's edit is left, and the
    // next apply can succeed.
    FDs->RevertRecord();
    EXPECT_TRUE(FDs->ApplyUpdates());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Db(), (QStringList{"1:A", "2:b"}));
    // Dropped edits never reach the table.
    ASSERT_TRUE(ds.Locate("id", 2));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("never");
    ds.Post();
    FDs->CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Db(), (QStringList{"1:A", "2:b"}));
}

TEST_P(AdoDsModOdbc, ACommandBesideAResultWithPendingEditsAsksFirst) {
    // Each case is one answer to the question, with the state the table must be in afterwards.
    struct TCase {
        const char* Name;
        int Answer;
        const char* Name1; // row 1's name afterwards
        bool Ran;          // the command went ahead
    };
    const TCase cases[] = {
        {"apply", mrYes, "A", true},
        {"discard", mrNo, "a", true},
        {"cancel", mrCancel, "a", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts both rows back to their starting values, because the apply case leaves the name "A"
        // and both commands that run raise the amount of row 2 to 11.
        Exec(QStringLiteral("UPDATE %1 SET name = 'a', amount = 30 WHERE id = 1").arg(T));
        Exec(QStringLiteral("UPDATE %1 SET amount = 10 WHERE id = 2").arg(T));
        // Empties the list of shown dialogs, so the count of exactly one below holds for each case
        // separately.
        ScriptedDialogs().Clear();
        OpenAll();
        TDataSet& ds = *FDs->DataSet();
        ASSERT_TRUE(ds.Locate("id", 1));
        ds.Edit();
        ds.FieldByName("name")->SetAsString("A");
        ds.Post();
        ScriptedDialogs().ExpectMessage(c.Answer);
        QString sql = QStringLiteral("UPDATE %1 SET amount = amount + 1 WHERE id = 2").arg(T);
        int64_t rows = 0;
        bool aborted = false;
        try {
            // The pending edit is settled before the command runs: applied on Yes, dropped on No.
            // On Cancel the command is given up with EAbort.
            FDs->Execute(sql, rows, TParamList());
        } catch (const EAbort&) {
            aborted = true;
        }
        ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
        EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("未反映の変更があります。")));
        EXPECT_EQ(aborted, !c.Ran);
        EXPECT_EQ(Db()[0], QStringLiteral("1:") + QString::fromUtf8(c.Name1));
        auto q = FMod->MakeUniDirectDs(QStringLiteral("SELECT amount FROM %1 WHERE id = 2").arg(T));
        q->Open();
        // The amount shows whether the command ran: 10 + 1 = 11 if it did, 10 if it was cancelled.
        EXPECT_EQ(q->Fields()[0]->AsInteger(), c.Ran ? 11 : 10);
        if (!c.Ran) {
            EXPECT_TRUE(ds.Active());
            EXPECT_EQ(ds.ChangeCount(), 1);
            // Cancel kept both the result and its edit, so the edit is dropped here to leave no
            // pending change behind.
            FDs->CancelUpdates();
        }
    }
}

TEST_P(AdoDsModOdbc, WithoutCachedUpdatesAPostIsWrittenAtOnce) {
    // Set before the open; with the cache off, ApplyUpdates is not offered and each edit goes to
    // the table by itself.
    FNode.SetChildText(QStringLiteral("CacheUpdate"), QStringLiteral("False"));
    OpenAll();
    EXPECT_FALSE(FDs->ApplyUpdatesEnabled());
    TDataSet& ds = *FDs->DataSet();
    ASSERT_TRUE(ds.Locate("id", 2));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("B");
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Db(), (QStringList{"1:a", "2:B", "3:c"}));
    ASSERT_TRUE(ds.Locate("id", 1));
    // Delete needs no Post after it, so it too must reach the table at once.
    ds.Delete();
    EXPECT_EQ(Db(), (QStringList{"2:B", "3:c"}));
    // A post that would touch no row stays marked in the result, and the user is told.
    Exec(QStringLiteral("DELETE FROM %1 WHERE id = 3").arg(T));
    ASSERT_TRUE(ds.Locate("id", 3));
    ScriptedDialogs().ExpectMessage(mrOk);
    ds.Edit();
    ds.FieldByName("name")->SetAsString("gone");
    ds.Post();
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    // The row is gone from the table, so the edit could not be written. It stays as a pending
    // change, and the post itself does not throw.
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_P(AdoDsModOdbc, ResultFilesRoundTripWithTheirPendingEdits) {
    OpenAll();
    TDataSet& ds = *FDs->DataSet();
    ASSERT_TRUE(ds.Locate("id", 2));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("edited");
    ds.Post();
    struct TCase {
        const char* File;
        bool Xml;
    };
    // The extension alone picks the format, whatever its letter case: xml gives XML text, and any
    // other extension tried here gives something that does not begin like markup.
    for (const TCase& c : {TCase{"result.xml", true}, TCase{"RESULT.XML", true}, TCase{"result.adt", false},
                           TCase{"result.txt", false}}) {
        SCOPED_TRACE(c.File);
        const QString path = FDir.filePath(QString::fromLatin1(c.File));
        FDs->SaveToFile(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(64).trimmed();
        EXPECT_EQ(head.startsWith("<?xml") || head.startsWith("<"), c.Xml) << head.toStdString();
    }
    const int before = FOpened;
    FDs->LoadFromFile(FDir.filePath(QStringLiteral("result.adt")));
    // Loading a file counts as opening a result, so the after-open event fires for it too.
    EXPECT_EQ(FOpened, before + 1);
    TDataSet& loaded = *FDs->DataSet();
    ASSERT_TRUE(loaded.Active());
    EXPECT_EQ(Result(), (QStringList{"a", "edited", "c"}));
    EXPECT_EQ(loaded.ChangeCount(), 1);
    ASSERT_TRUE(loaded.Locate("id", 2));
    EXPECT_TRUE(FDs->UpdateStatus());
    // The file keeps the original value beside the edited one, so after loading the row still
    // counts as changed from "b".
    EXPECT_EQ(loaded.FieldByName("name")->OldValue().toString(), QStringLiteral("b"));
    FDs->LoadFromFile(FDir.filePath(QStringLiteral("result.xml")));
    EXPECT_EQ(Result(), (QStringList{"a", "edited", "c"}));
    EXPECT_EQ(FDs->DataSet()->ChangeCount(), 1);
    // A loaded result knows where its columns came from: its edit posts to exactly its row.
    EXPECT_TRUE(FDs->ApplyUpdates());
    EXPECT_EQ(FDs->DataSet()->ChangeCount(), 0);
    EXPECT_EQ(Db(), (QStringList{"1:a", "2:edited", "3:c"}));
}

TEST_P(AdoDsModOdbc, AStreamRestoresTheRowsAndLeavesNoTemporaryFile) {
    OpenAll();
    TDataSet& ds = *FDs->DataSet();
    ASSERT_TRUE(ds.Locate("id", 3));
    // Stays a pending change, so the stream has to carry a deletion that is no longer visible
    // among the rows.
    ds.Delete();
    const QStringList filter{QStringLiteral("orvanta_result_*")};
    // Listed beforehand and compared afterwards, so files left by earlier runs do not matter; only
    // a file added or removed in between makes a difference.
    const QStringList tempBefore = QDir::temp().entryList(filter, QDir::Files);
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    FDs->SaveToStream(buffer);
    EXPECT_GT(buffer.size(), 0);
    FDs->DataSetClose();
    // Writing left the position at the end of the buffer, and loading has to start from the
    // beginning.
    buffer.seek(0);
    FDs->LoadFromStream(buffer, 1);
    ASSERT_TRUE(FDs->DataSet()->Active());
    EXPECT_EQ(Result(), (QStringList{"a", "b"}));
    // Two rows are visible and one change is pending: the deletion survived the round trip and
    // could still be applied.
    EXPECT_EQ(FDs->DataSet()->ChangeCount(), 1);
    EXPECT_EQ(QDir::temp().entryList(filter, QDir::Files), tempBefore);
    // A stream that is no result says so, and leaves no file behind either.
    QBuffer junk;
    junk.setData("not a result");
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    // The failure path matters separately, since the exception must not skip the removal of a
    // temporary file.
    EXPECT_THROW(FDs->LoadFromStream(junk, 1), std::exception);
    EXPECT_EQ(QDir::temp().entryList(filter, QDir::Files), tempBefore);
}

TEST_P(AdoDsModOdbc, AConnectionModuleFreedWithAnOpenResultTellsNoPage) {
    OpenAll();
    int told = 0;
    FDs->OnBeforeClose = [&told](TCustomDsMod&, TDataSet*) { ++told; };
    FDs->OnAfterClose = [&told](TCustomDsMod&, TDataSet*) { ++told; };
    // Dropped here because TearDown finds FMod null in this test and will not do it.
    Exec(QStringLiteral("DROP TABLE %1").arg(T));
    // Freed as an owner frees it at exit, without BeforeDestruction: the result-set module it
    // owns goes with it, before its connection closes.
    FDs = nullptr;
    // FDs was cleared beforehand since its object ends with this call, and TearDown would
    // otherwise use a dangling pointer.
    FMod.reset();
    EXPECT_EQ(told, 0);
}

// Columns the batch cannot write (a joined table's, one chosen twice, an expression) come
// read-only with the result; the base table's own columns stay writable and post.
TEST_P(AdoDsModOdbc, ColumnsItCannotWriteAreReadOnly) {
    const QString side = T + QStringLiteral("_g");
    Exec(QStringLiteral("CREATE TABLE %1 (code INTEGER NOT NULL PRIMARY KEY, label VARCHAR(20))").arg(side));
    // A shared_ptr runs its deleter even when it holds null, which unique_ptr does not. It serves
    // as a scope guard: the side table is dropped when an ASSERT leaves the test early too, and
    // before TearDown closes the connection.
    const std::shared_ptr<void> drop(nullptr, [this, side](void*) {
        try {
            Exec(QStringLiteral("DROP TABLE %1").arg(side));
        } catch (const std::exception&) {
            // Tidying only: the table may not have been made.
        }
    });
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'one'), (2, 'two')").arg(side));
    // The side table has codes 1 and 2 only, so the join yields two of the three base rows.
    FDs->SetSQL(QStringLiteral("SELECT t.id, t.name, g.label, t.name AS name2, t.amount * 2 AS twice "
                               "FROM %1 t JOIN %2 g ON g.code = t.id ORDER BY t.id")
                    .arg(T, side));
    bool finished = false;
    FDs->DataSetOpen([&finished] { finished = true; });
    ASSERT_TRUE(finished);
    TDataSet& ds = *FDs->DataSet();
    ASSERT_EQ(ds.RecordCount(), 2);
    QStringList readOnly;
    // Columns are tested in this fixed order, so the expected list must name them in the same
    // order.
    for (const char* f : {"id", "name", "label", "name2", "twice"})
        if (ds.FieldByName(QString::fromLatin1(f))->ReadOnly())
            readOnly << QString::fromLatin1(f);
    EXPECT_EQ(readOnly, (QStringList{"label", "name2", "twice"}));
    ASSERT_TRUE(ds.Locate("id", 2));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("B");
    ds.Post();
    EXPECT_TRUE(FDs->ApplyUpdates());
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Only the base table's name column was written, and only for row 2; row 3, outside the join,
    // is untouched.
    EXPECT_EQ(Db(), (QStringList{"1:a", "2:B", "3:c"}));
}

INSTANTIATE_TEST_SUITE_P(Odbc, AdoDsModOdbc,
                         ::testing::Values(TSourceCase{"SQLite", "SQLITE", nullptr},
                                           TSourceCase{"PostgreSQL", "PG", "PG"},
                                           TSourceCase{"MariaDB", "MY", "MY"}),
                         [](const ::testing::TestParamInfo<TSourceCase>& i) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits or underscores, since they become part of the test names.
                             return std::string(i.param.Name);
                         });

// ---- a workbook ----

class AdoDsModWorkbook : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        const QString path = FDir.filePath(QStringLiteral("book.xlsx"));
        TWorkbookWriter w(path);
        const int s = w.AddSheet(QStringLiteral("表"));
        // The arguments after the sheet are column, then row, both counted from zero: row 0 holds
        // the two headings that become field names.
        w.WriteText(s, 0, 0, QStringLiteral("ID"));
        w.WriteText(s, 1, 0, QStringLiteral("名前"));
        // Writes the rows in descending order, with ID 3 and 名3 first, so that an ascending sort
        // visibly turns them round.
        for (int r = 1; r <= 3; ++r) {
            w.WriteNumber(s, 0, r, 4 - r);
            w.WriteText(s, 1, r, QStringLiteral("名%1").arg(4 - r));
        }
        // The file must be complete on disk before the connection below opens it.
        w.Save();
        FInfo.SetConnectionMode(TConnectionMode::cmExcel);
        FInfo.SetConnectionName(QStringLiteral("book.xlsx"));
        FMod = std::make_unique<TAdoConnectionMod>();
        FMod->AfterConstruction();
        FMod->SetConnectionInfo(&FInfo);
        FMod->MainConnection.SetConnectionString(MakeExcelConnectionString(path));
        FMod->Open();
        FDs = static_cast<TAdoDsMod*>(FMod->MakeDatsetMod(nullptr, 0));
    }
    // There is no table to drop here; the result-set module still goes before the connection
    // module that owns it.
    void TearDown() override {
        if (FDs)
            FDs->BeforeDestruction();
        if (FMod)
            FMod->BeforeDestruction();
        FMod.reset();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    QTemporaryDir FDir;
    TConnectionInfo FInfo;
    std::unique_ptr<TAdoConnectionMod> FMod;
    TAdoDsMod* FDs = nullptr;
    bool FOldAutoSave = false;
};

TEST_F(AdoDsModWorkbook, ASheetOpensSortsAndRefusesToBeWritten) {
    // The Excel drivers address a worksheet as a table by its name followed by a dollar sign, in
    // brackets.
    FDs->SetSQL(QStringLiteral("SELECT * FROM [表$]"));
    FDs->DataSetOpen();
    TDataSet& ds = *FDs->DataSet();
    ASSERT_TRUE(ds.Active());
    FDs->SortColumn({{"ID", TSortDirection::sdAsc}});
    EXPECT_EQ(ColumnTexts(ds, QStringLiteral("名前")), (QStringList{"名1", "名2", "名3"}));
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("名前"))->SetAsString("x");
    ds.Post();
    ScriptedDialogs().ExpectMessage(mrOk);
    // The edit itself was accepted into the cache; the refusal comes only on applying. The message
    // names the workbook, and the edit stays pending.
    EXPECT_FALSE(FDs->ApplyUpdates());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("book.xlsx")));
    EXPECT_EQ(ds.ChangeCount(), 1);
    // A command closes the result: the edit that cannot be written goes only when the user says.
    ScriptedDialogs().ExpectMessage(mrNo);
    // Starts at -1 so that the 0 must have been written: a SELECT run as a command changes no
    // rows.
    int64_t rows = -1;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM [表$]");
    FDs->Execute(sql, rows, TParamList());
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 2u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[1].Text.startsWith(QStringLiteral("未反映の変更があります。")));
}

} // namespace
