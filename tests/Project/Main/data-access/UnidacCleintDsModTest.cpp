// The UniDAC result-set module over real databases (SQLite in process, PostgreSQL on the test
// server): record limits and the prompt's data, automatic transactions, parameters, refresh, SQL
// history, the modified marker, posting, sorting, commands, scripts and result files.
#include "Project/Main/data-access/UnidacCleintDsMod.h"

#include "Platform/Core/Exception.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/data-access/UnidacThread.h"
#include "Project/Main/foundation/XMLSettingType.h"
#include "UniTestSupport.h"
#include "tests/support/ModuleHolder.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/UnidacTestConnection.h"

#include "tests/support/QtPrint.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Drives the result-set module against each database that UnidacTestCases() lists, on a table ds_t
// that SetUp fills with ids 1 to 30 and names n1 to n30. Tests reach the module through Mod() and
// change connection settings through FNode; after FreeModule, Mod() hands out a fresh module on
// the same connection. Outcomes are read back with Scalar, which goes through FDb instead of the
// module's dataset, so a passing check means that the change reached the database. Dialogs are
// answered from a script, so the expected answer has to be queued with ExpectMessage before the
// call that raises the dialog.
class DsModTest : public ::testing::TestWithParam<TUnidacTestCase>, protected TTestProgramFolders {
protected:
    // The old log setting is read before anything can leave SetUp early. GoogleTest runs TearDown
    // even after a skip or a fatal failure in SetUp, and TearDown writes FOldAutoSave back into
    // the shared ApplicationSettei.
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        ApplicationSettei.AutoSqlLogSave = false;
        QString why;
        // The connection starts with its record limiter off, so a test that wants a limit has to
        // switch one on, either on FNode or on the module itself.
        if (!FDb.Start(
                GetParam(), NewSetting(), QStringLiteral("結果接続"),
                [](TXMLConnectionType& node) { node.SetRecordCountLimiter(false); }, why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FConn = FDb.Conn.get();
        FNode = FDb.Node;
        Sql("CREATE TABLE ds_t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40))");
        // QString::arg replaces both %1 marks with the same number, so i = 7 inserts the row (7,
        // 'n7'). Many expected values below rest on this pairing of id and name.
        for (int i = 1; i <= 30; ++i)
            Sql(QStringLiteral("INSERT INTO ds_t (id, name) VALUES (%1, 'n%1')").arg(i));
    }
    // The module works on a connection that FDb owns, so it is freed first. Stopping FDb before it
    // would leave the module and FConn pointing at a connection that is gone.
    void TearDown() override {
        FreeModule();
        FDb.Stop();
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // The schema fetch of a connect may warn that it found no tables; that is no concern here.
    void Connect() {
        // Clearing at the end keeps a warning shown during the connect out of the dialog counts a
        // test makes later, such as Shown().size() being 1.
        ScriptedDialogs().ExpectMessage(mrOk);
        FConn->Open();
        ScriptedDialogs().Clear();
    }
    // Ask for the module anew after FreeModule: a reference taken earlier, to the module or to its
    // DataSet(), dangles from then on.
    TUnidacCleintDsMod& Mod() { return FModule.Get(*FConn); }
    void FreeModule() { FModule.Free(); }
    // A statement on a session of its own, outside the module.
    void Sql(const QString& sql) { FDb.Sql(sql); }
    QString Scalar(const QString& sql) { return FDb.Scalar(sql); }
    // For runs that finish before DataSetOpen returns; in an asynchronous run the dataset would
    // not be active yet at the check. A failed ASSERT leaves this helper but not the calling test,
    // which goes on with its next line.
    void OpenSelect(const QString& sql) {
        Mod().SetSQL(sql);
        Mod().DataSetOpen();
        ASSERT_TRUE(Mod().DataSet() && Mod().DataSet()->Active());
    }
    // Reads the marker of the row the cursor stands on, so moving the cursor between two calls
    // changes which row is asked about.
    bool Modified(TDataSet& ds) { return ds.FieldByName(MyDataSetModifiedFieldName)->AsBoolean(); }

    TUnidacTestConnection FDb;
    TXMLConnectionType FNode;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    // Declared after FDb, and members are destroyed in reverse order, so this holder also goes
    // before the connection it depends on.
    TModuleHolder<TUnidacCleintDsMod> FModule;
    bool FOldAutoSave = false;
};

// The case name becomes part of the test name, where GoogleTest accepts letters, digits and
// underscores and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Providers, DsModTest, ::testing::ValuesIn(UnidacTestCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- limits

TEST_P(DsModTest, RecordLimitsAndThePromptData) {
    // Limiter, Max and Mode are the settings to apply; Rows is the number of rows expected from
    // the 30 in the table, and More tells whether some must be reported as left behind.
    struct TCase {
        const char* Name;
        bool Limiter;
        int64_t Max;
        TCurrentMaxRecordCount Mode;
        int Rows;
        bool More;
    };
    using M = TCurrentMaxRecordCount;
    // A mode with a number of its own replaces Max: cmr10 stops at 10 rows even with the limiter
    // off, and cmr100 over a limit of 5 still brings all 30. A limit of exactly 30 must report no
    // further rows, which catches a check that takes a full fetch as a sign of more.
    const TCase cases[] = {
        {"no mode chosen yet under the limiter", true, 25, M::cmrNon, 25, true},
        {"limit below the rows", true, 25, M::cmrAll, 25, true},
        {"limit above the rows", true, 40, M::cmrAll, 30, false},
        {"limit equal to the rows", true, 30, M::cmrAll, 30, false},
        {"ten rows with the limiter off", false, 25, M::cmr10, 10, true},
        {"a hundred rows over a smaller limit", true, 5, M::cmr100, 30, false},
        {"limiter off fetches all", false, 5, M::cmrAll, 30, false},
    };
    // The page's own limits (set after the connection's were loaded at the first open).
    Mod().SetLoadedPorp(true);
    // All cases run on one module, so each open also has to replace the result and the counts that
    // the case before left behind.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Mod().SetRecordCountLimiter(c.Limiter);
        Mod().SetMaxRecordCount(c.Max);
        Mod().SetCurrentMaxRecordCount(c.Mode);
        OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
        EXPECT_EQ(Mod().FetchedCount(), c.Rows);
        EXPECT_EQ(Mod().DataSet()->RecordCount(), c.Rows);
        EXPECT_EQ(Mod().MoreRowsExist(), c.More);
        // The module answers 21 for the modes tried here and 22 for a result opened with
        // cmrNative, as later tests show.
        EXPECT_EQ(Mod().GetDsModType(), 21);
    }
}

// Switching the limiter off does more than clear a flag: the mode moves from cmrNon to cmrAll and
// the limit of 3 reads as -1, which stands for no limit. The next open then brings all 30 rows.
TEST_P(DsModTest, SwitchingTheLimiterOffFetchesEverythingNextTime) {
    Mod().SetRecordCountLimiter(true);
    Mod().SetMaxRecordCount(3);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrNon);
    EXPECT_EQ(Mod().MaxRecordCount(), 3);
    Mod().SetRecordCountLimiter(false);
    EXPECT_EQ(Mod().CurrentMaxRecordCount(), TCurrentMaxRecordCount::cmrAll);
    EXPECT_EQ(Mod().MaxRecordCount(), -1);
    OpenSelect("SELECT id FROM ds_t");
    EXPECT_EQ(Mod().FetchedCount(), 30);
}

// The node asks for a limit of 5 on purpose. Getting -1 and a limiter that is off shows that
// temporary mode wins over the connection's stored settings.
TEST_P(DsModTest, ATemporaryConnectionHasNoLimit) {
    FConn->SetTemporaryMode(true);
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(5);
    EXPECT_EQ(Mod().MaxRecordCount(), -1);
    EXPECT_FALSE(Mod().RecordCountLimiter());
    EXPECT_FALSE(Mod().QueryRecCountEnable());
}

// One pending edit goes through all three answers in turn. Cancel leaves the dataset open, while
// No and Yes both close it and differ in whether the edit reaches the table first.
TEST_P(DsModTest, ChangingTheLimitOverPendingEditsAsksToApplyDiscardOrKeepThem) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    // Goes to the first row, id 1, whose name the checks below read. The count of exactly 1 also
    // requires that no change was pending before, so the lambda fits only a freshly opened result.
    auto edit = [&](const char* value) {
        ds.First();
        ds.Edit();
        ds.FieldByName("name")->SetAsString(value);
        ds.Post();
        ASSERT_EQ(ds.ChangeCount(), 1);
    };
    edit("changed");
    // Cancel: the result stays open with its edit; the new limit waits for the next open.
    ScriptedDialogs().ExpectMessage(mrCancel);
    Mod().SetMaxRecordCount(10);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains(QStringLiteral("未反映の変更があります。")));
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.ChangeCount(), 1);
    // Switching the limiter raises the same question as a new limit does, and it needs an answer
    // of its own.
    ScriptedDialogs().ExpectMessage(mrCancel);
    Mod().SetRecordCountLimiter(true);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.ChangeCount(), 1);
    // No: the user chose to drop them.
    ScriptedDialogs().ExpectMessage(mrNo);
    Mod().SetMaxRecordCount(20);
    // Closed without applying: the dataset is inactive and the table still holds n1, so "changed"
    // was dropped.
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "n1");
    // Yes: they reach the database before the result closes.
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    edit("applied");
    ScriptedDialogs().ExpectMessage(mrYes);
    Mod().SetMaxRecordCount(30);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "applied");
}

// The limit cuts the fetch to 5 rows while RecordCount still says 30, so that number must come
// from the server's count and not from the rows held. More rows exist because 5 is less than 30.
TEST_P(DsModTest, AServerCountIsTakenForAPlainSelectOnly) {
    FConn->SetQueryRecCount(true);
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(5);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id FROM ds_t");
    EXPECT_EQ(Mod().FetchedCount(), 5);
    EXPECT_EQ(Mod().RecordCount(), 30);
    EXPECT_TRUE(Mod().MoreRowsExist());
    // A statement with a side effect runs once, counted or not.
    Mod().SetSQL("INSERT INTO ds_t (id, name) VALUES (100, 'once') RETURNING id");
    Mod().DataSetOpen();
    // The id is a primary key, so running the INSERT a second time for the sake of a count would
    // fail on the duplicate 100 instead of adding a second row.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE id = 100"), "1");
}

// ---------------------------------------------------------------- transactions

TEST_P(DsModTest, AutomaticTransactionsOfSelectsAndApplies) {
    FNode.SetAutoTransactionMode(QStringLiteral("atAlways"));
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    EXPECT_TRUE(FConn->InTransaction()) << "atAlways starts a transaction for a select";
    // The transaction that atAlways opened lives on the shared connection. It has to end here, or
    // the check that atSaveOnly starts none would find this one still open.
    FConn->RollBack();
    FreeModule();

    FNode.SetAutoTransactionMode(QStringLiteral("atSaveOnly"));
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    EXPECT_FALSE(FConn->InTransaction()) << "atSaveOnly leaves a select alone";
    TDataSet& ds = *Mod().DataSet();
    bool sawTransaction = false;
    // The transaction of an apply starts and commits inside ApplyUpdates, so InTransaction()
    // afterwards cannot show that it existed. The event is the way to see the start.
    FConn->OnTransaction = [&](TCustomConnectionMod&, TTransactionType t) {
        sawTransaction |= t == TTransactionType::ttStart;
    };
    ds.Edit();
    ds.FieldByName("name")->SetAsString("saved");
    ds.Post();
    EXPECT_TRUE(Mod().ApplyUpdates());
    // The handler holds a reference to the local sawTransaction, and the connection outlives this
    // test body, so it is taken off before later transactions can call it.
    FConn->OnTransaction = nullptr;
    EXPECT_TRUE(sawTransaction) << "atSaveOnly starts a transaction for the apply";
    EXPECT_FALSE(FConn->InTransaction()) << "and commits it";
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "saved");
}

// ---------------------------------------------------------------- parameters, refresh, history

TEST_P(DsModTest, ParametersAreAskedAndACancelAbortsSilently) {
    int asked = 0;
    // The handler answers the parameter question in place of a dialog: it fills in the value and
    // type, then hands the list back through the sender. The third argument is the cancel flag,
    // and leaving it alone lets the open go on.
    Mod().OnDataSetParam = [&](TCustomDsMod& sender, TParamList& list, bool&) {
        ++asked;
        ASSERT_EQ(list.size(), 1u);
        list[0].Value = 7;
        list[0].FieldType = TFieldType::ftInteger;
        sender.ParamValueToDataSet(list);
    };
    OpenSelect("SELECT id, name FROM ds_t WHERE id = :id");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(Mod().DataSet()->RecordCount(), 1);
    EXPECT_EQ(Mod().DataSet()->FieldByName("name")->AsString(), "n7");

    // Refresh: not asked again, the value kept, two history rows (an empty one and the SQL).
    const int before = Mod().SqlHistoryCds.RecordCount();
    Mod().DataSetRefresh();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(Mod().DataSet()->Active());
    ASSERT_EQ(Mod().DataSet()->RecordCount(), 1);
    EXPECT_EQ(Mod().DataSet()->FieldByName("name")->AsString(), "n7");
    ASSERT_EQ(Mod().SqlHistoryCds.RecordCount(), before + 2);
    // The last row is the SQL and the one before it is the empty text, so a refresh first records
    // the clearing of the statement and then the statement itself.
    Mod().SqlHistoryCds.Last();
    EXPECT_EQ(Mod().SqlHistoryCds.FieldByName("SQL")->AsString(), "SELECT id, name FROM ds_t WHERE id = :id");
    Mod().SqlHistoryCds.Prior();
    EXPECT_EQ(Mod().SqlHistoryCds.FieldByName("SQL")->AsString(), "");

    // A cancelled question surfaces as EAbort, the exception meant to end an operation without a
    // message, hence the check that no dialog was shown. It stops both an open and a command, and
    // the UPDATE must not touch a row.
    Mod().OnDataSetParam = [](TCustomDsMod&, TParamList&, bool& cancel) { cancel = true; };
    Mod().DataSetClose();
    EXPECT_THROW(Mod().DataSetOpen(), EAbort);
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_FALSE(Mod().DataSet()->Active());
    QString sql = "UPDATE ds_t SET name = 'x' WHERE id = :id";
    int64_t rows = -7;
    EXPECT_THROW(Mod().Execute(sql, rows, {}), EAbort);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'x'"), "0");
}

// SetSQL, Execute and SetScript add one row each. The select and the script are never run here, so
// recording happens when a statement is set and not when it is executed.
TEST_P(DsModTest, TheHistoryHoldsEverySqlAndCommand) {
    EXPECT_EQ(Mod().SqlHistoryCds.RecordCount(), 0);
    EXPECT_EQ(Mod().SqlHistoryCds.FieldByName("ExecTime")->DisplayLabel(), QStringLiteral("実行日時"));
    Mod().SetSQL("SELECT 1");
    QString sql = "UPDATE ds_t SET name = name WHERE id = 1";
    Mod().Execute(sql, {});
    Mod().SetScript("SELECT 2");
    ASSERT_EQ(Mod().SqlHistoryCds.RecordCount(), 3);
    QStringList texts;
    for (Mod().SqlHistoryCds.First(); !Mod().SqlHistoryCds.Eof(); Mod().SqlHistoryCds.Next())
        texts << Mod().SqlHistoryCds.FieldByName("SQL")->AsString();
    EXPECT_EQ(texts, QStringList({"SELECT 1", sql, "SELECT 2"}));
}

// ---------------------------------------------------------------- editing and posting

TEST_P(DsModTest, TheModifiedMarkerFollowsTheRowsChanges) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    // The marker is a calculated field that the module adds beside the query's columns, hidden so
    // that it does not show up as data. Its value follows the row's pending change: true after
    // Post, false again after either an apply or a cancel.
    TField* marker = ds.FieldByName(MyDataSetModifiedFieldName);
    EXPECT_TRUE(marker->Calculated());
    EXPECT_TRUE(marker->Hidden());
    EXPECT_FALSE(marker->Visible());
    EXPECT_FALSE(Modified(ds));
    ds.Edit();
    ds.FieldByName("name")->SetAsString("edited");
    ds.Post();
    EXPECT_TRUE(Modified(ds));
    EXPECT_TRUE(Mod().UpdateStatus());
    EXPECT_TRUE(Mod().ApplyUpdatesEnabled());
    ASSERT_TRUE(Mod().ApplyUpdates());
    EXPECT_FALSE(Modified(ds));
    EXPECT_FALSE(Mod().ApplyUpdatesEnabled());
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "edited");
    // A count of 1 catches an update whose WHERE clause matched more rows than the edited one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'edited'"), "1");

    // The second half works on id 2, because row 1 already holds an applied value. CancelUpdates
    // must bring back n2 in the dataset, while the table was never written.
    ds.Next();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("dropped");
    ds.Post();
    EXPECT_TRUE(Modified(ds));
    Mod().CancelUpdates();
    EXPECT_FALSE(Modified(ds));
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n2");
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 2"), "n2");
}

// An update that matches no row counts as a failure, not as a quiet success. ApplyUpdates reports
// it by an error dialog and a false result instead of an exception, and it keeps the change
// pending so that the user's text is not lost.
TEST_P(DsModTest, AFailedApplyIsShownAndReportedAndKeepsTheEdits) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("lost?");
    ds.Post();
    // Another session deletes the row meanwhile: the update finds no row.
    Sql("DELETE FROM ds_t WHERE id = 1");
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(Mod().ApplyUpdates());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_TRUE(Modified(ds));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'lost?'"), "0");
}

// A limit of 5 is set and must have no effect: cmrNative brings all 30 rows, and nothing is left
// to fetch. Editing, marker and apply then behave as they do for a limited result.
TEST_P(DsModTest, ANativeResultHoldsEveryRowAndPostsItsEdits) {
    Mod().SetRecordCountLimiter(true);
    Mod().SetMaxRecordCount(5);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrNative);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    EXPECT_EQ(ds.RecordCount(), 30);
    EXPECT_EQ(Mod().GetDsModType(), 22);
    EXPECT_FALSE(Mod().MoreRowsExist());
    ds.Edit();
    ds.FieldByName("name")->SetAsString("native");
    ds.Post();
    EXPECT_TRUE(Modified(ds));
    ASSERT_TRUE(Mod().ApplyUpdates());
    EXPECT_FALSE(Modified(ds));
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "native");
}

// ---------------------------------------------------------------- sorting

TEST_P(DsModTest, SortingReusesTheClientDatasetsIndexes) {
    // The client dataset builds one index for each distinct order. Two orders make two indexes,
    // and asking for either again must pick the existing one, or the list would grow with each
    // change of sort.
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t");
    auto& cds = Mod().ModuleDsCds;
    const TSortList desc{{"id", TSortDirection::sdDsc}};
    Mod().SortColumn(desc);
    EXPECT_EQ(cds.IndexDefs().Count(), 1);
    cds.First();
    EXPECT_EQ(cds.FieldByName("id")->AsInteger(), 30);
    // Names sort as text, so ascending order starts n1, n10, n11 and the first row is n1.
    const TSortList mixed{{"name", TSortDirection::sdAsc}, {"id", TSortDirection::sdDsc}};
    Mod().SortColumn(mixed);
    EXPECT_EQ(cds.IndexDefs().Count(), 2);
    cds.First();
    EXPECT_EQ(cds.FieldByName("name")->AsString(), "n1");
    Mod().SortColumn(desc);
    Mod().SortColumn(mixed);
    EXPECT_EQ(cds.IndexDefs().Count(), 2) << "the same orders reuse their indexes";
    // SortFields joins the field names with semicolons and leaves the directions out, although the
    // two fields here run in opposite directions.
    EXPECT_EQ(Mod().SortFields(), "name;id");
    // An empty list means unsorted: no index stays selected and the remembered sort is empty too.
    Mod().SortColumn({});
    EXPECT_TRUE(cds.IndexName().isEmpty());
    EXPECT_EQ(Mod().OldSortList(), TSortList{});
}

TEST_P(DsModTest, ANativeResultSortsByIndexFieldNames) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrNative);
    OpenSelect("SELECT id, name FROM ds_t");
    Mod().SortColumn({{"id", TSortDirection::sdDsc}, {"name", TSortDirection::sdAsc}});
    TDataSet& ds = *Mod().DataSet();
    // A native result is sorted by a text of fields and directions instead of by index
    // definitions. The two spaces before ASC belong to the exact text expected.
    EXPECT_EQ(ds.IndexFieldNames(), "id DESC,name  ASC");
    ds.First();
    EXPECT_EQ(ds.FieldByName("id")->AsInteger(), 30);
}

// ---------------------------------------------------------------- commands and scripts

TEST_P(DsModTest, CommandsReportTheRowsTheyChanged) {
    struct TCase {
        const char* Sql;
        int64_t Rows;
    };
    // The cases run in this order on one table and build on each other. The first renames ids 1 to
    // 3, and no later case touches those rows, so the final count of 'u' is 3.
    const TCase cases[] = {
        {"UPDATE ds_t SET name = 'u' WHERE id <= 3", 3},
        {"DELETE FROM ds_t WHERE id = 30", 1},
        {"UPDATE ds_t SET name = 'none' WHERE id < 0", 0},
        // A statement that changes no rows counts none: never -1.
        {"CREATE TABLE ds_other (x INTEGER)", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        QString sql = c.Sql;
        // No statement can report -7, so a value that Execute failed to write would show up in the
        // comparison, even where 0 rows are expected.
        int64_t rows = -7;
        Mod().Execute(sql, rows, {});
        EXPECT_EQ(rows, c.Rows);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'u'"), "3");
}

// A result is kept for each statement, including the UPDATE that returns no rows, so the second
// select is at index 2 and not 1. It reads "s", which shows that the statements ran in order.
TEST_P(DsModTest, AScriptsResultsBelongToTheirStatements) {
    Mod().SetScript("SELECT id FROM ds_t WHERE id <= 2;\nUPDATE ds_t SET name = 's' WHERE id = 3;\n"
                    "SELECT name FROM ds_t WHERE id = 3;\n");
    std::vector<QString> seen;
    Mod().ExecuteScript([&](TScriptResultList& results) {
        for (auto& r : results)
            seen.push_back(r->SQL);
    });
    ASSERT_EQ(seen.size(), 3u);
    auto& results = Mod().ScriptResult();
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0]->DataSet && results[0]->DataSet->Active());
    EXPECT_EQ(results[0]->DataSet->RecordCount(), 2);
    ASSERT_TRUE(results[2]->DataSet && results[2]->DataSet->Active());
    EXPECT_EQ(results[2]->DataSet->Fields()[0]->AsString(), "s");
    // Two selects must not share a dataset, or opening the later one would overwrite the rows of
    // the earlier one.
    EXPECT_NE(results[0]->DataSet.get(), results[2]->DataSet.get());
}

// The same three statements run twice with opposite answers to the error question. Whether the
// name of id 2 ends as 'b' or as 'n2' tells if the statement after the failing one was reached.
TEST_P(DsModTest, AFailingScriptStatementAsksWhetherToStop) {
    const QString script = "UPDATE ds_t SET name = 'a' WHERE id = 1;\nSELECT * FROM no_such_table;\n"
                           "UPDATE ds_t SET name = 'b' WHERE id = 2;\n";
    Mod().SetScript(script);
    // No: go on with the next statement.
    ScriptedDialogs().ExpectMessage(mrNo);
    bool called = false;
    Mod().ExecuteScript([&](TScriptResultList&) { called = true; });
    EXPECT_TRUE(called);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains("no_such_table"));
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(
        QStringLiteral("以下のステートメントでエラーが発生しました。")));
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 2"), "b");
    // Yes: the script stops with the error.
    Sql("UPDATE ds_t SET name = 'n2' WHERE id = 2");
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrYes);
    called = false;
    // The module still holds the script, so it runs again without SetScript. Id 2 was put back to
    // n2 just before; otherwise the 'b' of the first run would look as if the third statement had
    // run again. The callback is left out when the error is raised.
    EXPECT_THROW(Mod().ExecuteScript([&](TScriptResultList&) { called = true; }), EUniError);
    EXPECT_FALSE(called);
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 2"), "n2");
}

// ---------------------------------------------------------------- result files

TEST_P(DsModTest, ResultFilesSaveAndLoadWithTheirSql) {
    QTemporaryDir dir;
    const QString sql = "SELECT id, name FROM ds_t WHERE id <= 4 ORDER BY id";
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect(sql);
    struct TCase {
        const char* File;
        bool Xml;
    };
    // The extension picks the format regardless of case, so "r.XmL" is written as XML. Names with
    // another ending, such as "r.dat", get the same non-XML form as ".cds".
    const TCase cases[] = {{"r.cds", false}, {"r.xml", true}, {"r.XmL", true}, {"r.dat", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const QString path = dir.filePath(c.File);
        Mod().SaveToFile(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The first bytes are enough to tell the two forms apart, since the XML form begins with
        // "<".
        const QByteArray head = f.read(5);
        EXPECT_EQ(head.startsWith("<"), c.Xml) << head.toStdString();
    }
    // A ".cds" file gives back the rows and the SQL.
    FreeModule();
    Mod().LoadFromFile(dir.filePath("r.cds"));
    EXPECT_EQ(Mod().GetDsModType(), 21);
    EXPECT_EQ(Mod().SQL(), sql);
    EXPECT_EQ(Mod().DataSet()->RecordCount(), 4);
    EXPECT_FALSE(Mod().Loading());
    // An ".xml" file loads as a native result without SQL.
    Mod().LoadFromFile(dir.filePath("r.XmL"));
    // This load goes into the module that held the ".cds" result, without freeing it first, so the
    // kind has to change from 21 to 22 in place and the old SQL has to go.
    EXPECT_EQ(Mod().GetDsModType(), 22);
    EXPECT_TRUE(Mod().SQL().isEmpty());
    EXPECT_EQ(Mod().DataSet()->RecordCount(), 4);
    EXPECT_EQ(Mod().DataSet()->FieldByName("name")->AsString(), "n1");

    // Streams carry the kind.
    FreeModule();
    OpenSelect(sql);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Mod().SaveToStream(buffer);
    // The caller passes the kind back to LoadFromStream, so it has to be noted before the module
    // that knows it is freed.
    const int kind = Mod().GetDsModType();
    FreeModule();
    // Writing left the buffer's position at its end, and a load from there would find nothing to
    // read.
    buffer.seek(0);
    Mod().LoadFromStream(buffer, kind);
    EXPECT_EQ(Mod().SQL(), sql);
    EXPECT_EQ(Mod().DataSet()->RecordCount(), 4);
}

// ---------------------------------------------------------------- asynchronous runs

TEST_P(DsModTest, AnAsynchronousOpenFillsTheResultAndCallsBack) {
    // The limit of 20 is below the table's 30 rows, so progress must end at 20 of 20 and more rows
    // must be reported, as in a synchronous open.
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(20);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    Mod().SetSQL("SELECT id, name FROM ds_t ORDER BY id");
    int afterOpen = 0, complete = 0;
    int64_t progress = 0, maxProgress = 0;
    Mod().OnAfterOpen = [&](TCustomDsMod&, TDataSet*) { ++afterOpen; };
    Mod().OnFetchComplete = [&](TCustomDsMod&, TDataSet*) { ++complete; };
    // Progress may repeat a value but must not go back, because each report is compared with the
    // one before.
    Mod().OnFetchProgress = [&](TCustomDsMod&, TDataSet*, int64_t p, int64_t m) {
        EXPECT_GE(p, progress);
        progress = p;
        maxProgress = m;
    };
    QEventLoop loop;
    bool finished = false;
    Mod().DataSetOpen([&] {
        finished = true;
        loop.quit();
    });
    // The callback may have run before DataSetOpen returned. QEventLoop::quit() has no effect on a
    // loop that is not running yet, so entering the loop after that would wait forever. The other
    // asynchronous tests use the same guard.
    if (!finished)
        loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(complete, 1) << "the fetch completes once";
    EXPECT_EQ(progress, 20);
    EXPECT_EQ(maxProgress, 20);
    ASSERT_TRUE(Mod().DataSet()->Active());
    EXPECT_EQ(Mod().FetchedCount(), 20);
    EXPECT_TRUE(Mod().MoreRowsExist());
    EXPECT_FALSE(Mod().AsyncDataOpening());
    EXPECT_EQ(Mod().DataSource()->DataSet(), Mod().DataSet());
}

} // namespace

namespace {

// Runs the main thread's events until the module's asynchronous run has ended.
void WaitForAsyncEnd(TUnidacCleintDsMod& mod) {
    // WaitForMoreEvents sleeps until an event arrives, so this waits without spinning. Running the
    // events is needed as well, because a run hands its questions and results over to the main
    // thread.
    while (mod.AsyncExecuting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST_P(DsModTest, AsynchronousCommandsAndScriptsRunOnTheSecondSession) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    // A command: the runner tells the real count once it has committed.
    ScriptedDialogs().ExpectMessage(mrOk);
    QString sql = "UPDATE ds_t SET name = 'async' WHERE id <= 4";
    int64_t rows = -7;
    // Execute returns before the command has finished, so rows is not checked here; the count is
    // read from the dialog text instead, which names 4 rows for ids 1 to 4.
    Mod().Execute(sql, rows, {});
    WaitForAsyncEnd(Mod());
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("4件処理されました。"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'async'"), "4");
    ScriptedDialogs().Clear();

    // A script: one result per statement, handed over when the run ends.
    Mod().SetScript("SELECT id FROM ds_t WHERE id <= 3;\nSELECT name FROM ds_t WHERE id = 1;\n");
    QEventLoop loop;
    size_t seen = 0;
    bool called = false;
    Mod().ExecuteScript([&](TScriptResultList& results) {
        called = true;
        seen = results.size();
        loop.quit();
    });
    if (!called)
        loop.exec();
    ASSERT_EQ(seen, 2u);
    auto& results = Mod().ScriptResult();
    ASSERT_TRUE(results[0]->DataSet && results[0]->DataSet->Active());
    EXPECT_EQ(results[0]->DataSet->RecordCount(), 3);
    ASSERT_TRUE(results[1]->DataSet && results[1]->DataSet->Active());
    // Row 1 reads "async" because the command above had already been committed when the script ran
    // its select.
    EXPECT_EQ(results[1]->DataSet->Fields()[0]->AsString(), "async");
}

// An asynchronous open has no caller left to catch an exception, so the error arrives as a single
// dialog. The callback must still come, or whoever waits for the end of the run would wait
// forever.
TEST_P(DsModTest, AFailedAsynchronousOpenIsShownOnceAndStillCallsBack) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    Mod().SetSQL("SELECT * FROM no_such_table");
    ScriptedDialogs().ExpectMessage(mrOk);
    QEventLoop loop;
    bool finished = false;
    Mod().DataSetOpen([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_FALSE(Mod().AsyncDataOpening());
    EXPECT_FALSE(Mod().DataSet()->Active());
    // The module works on afterwards, synchronously too.
    TUnidacConnectionMod::SetAsyncExec(FNode, false);
    OpenSelect("SELECT id FROM ds_t");
    EXPECT_EQ(Mod().FetchedCount(), 30);
}

// With the cache off, Post itself writes to the database: the new name is there without
// ApplyUpdates, and no change stays pending.
TEST_P(DsModTest, WithoutCachedUpdatesEveryPostIsAppliedAtOnce) {
    FNode.SetCacheUpdate(false);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("now");
    ds.Post();
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), "now");
    EXPECT_EQ(ds.ChangeCount(), 0);
    // A post the database refuses is shown and the change stays for the user.
    Sql("DELETE FROM ds_t WHERE id = 2");
    // The dataset still shows id 2 although its row was just deleted in the table, so the post
    // below finds nothing to update and fails.
    ds.Next();
    ScriptedDialogs().ExpectMessage(mrOk);
    ds.Edit();
    ds.FieldByName("name")->SetAsString("gone");
    ds.Post();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

// The query has no ORDER BY, so id 30 in first place after the refresh comes from the module
// applying its sort again to the new rows.
TEST_P(DsModTest, ARefreshKeepsTheSortAndAReconnectedModuleRunsAgain) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t");
    Mod().SortColumn({{"id", TSortDirection::sdDsc}});
    Mod().DataSetRefresh();
    ASSERT_TRUE(Mod().DataSet()->Active());
    Mod().DataSet()->First();
    EXPECT_EQ(Mod().DataSet()->FieldByName("id")->AsInteger(), 30);

    // The module is told before the connection closes, so that it lets go of its open dataset, and
    // told again once the connection is back. The script afterwards shows that it can run
    // statements on the reopened connection.
    Mod().OffConnect();
    EXPECT_FALSE(Mod().DataSet()->Active());
    FConn->Close();
    Connect();
    Mod().OnConnect();
    Mod().SetScript("UPDATE ds_t SET name = 'again' WHERE id = 5;\n");
    // An empty callback is allowed when the caller does not need the results.
    Mod().ExecuteScript({});
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 5"), "again");
}

} // namespace

namespace {

// The command changes id 9 while an edit of id 1 is pending. Execute must not borrow the dataset
// of the open result: that stays active, keeps its one change and remains attached to the data
// source.
TEST_P(DsModTest, ACommandBesideAResultLeavesItsEditsAlone) {
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t ORDER BY id");
    TDataSet& ds = *Mod().DataSet();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("pending");
    ds.Post();
    QString sql = "UPDATE ds_t SET name = 'other' WHERE id = 9";
    int64_t rows = 0;
    Mod().Execute(sql, rows, {});
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(Mod().DataSource()->DataSet(), &ds);
}

// Asynchronous work runs on a second session, which is outside a transaction opened on this
// connection. That is why the module asks before running a select here.
TEST_P(DsModTest, AsynchronousModeAsksInsideATransactionAndBeforeANativeFetch) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    Mod().SetSQL("SELECT id FROM ds_t");
    // Inside a transaction, Yes runs the select synchronously in it.
    FConn->StartTransaction();
    ScriptedDialogs().ExpectMessage(mrYes);
    Mod().DataSetOpen();
    EXPECT_FALSE(Mod().AsyncExecuting());
    ASSERT_TRUE(Mod().DataSet()->Active());
    EXPECT_EQ(Mod().FetchedCount(), 30);
    // The transaction has to end before the next part, so that the question asked there is the one
    // about native fetching and not this one again.
    FConn->RollBack();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(
        ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("トランザクション内で実行しますか？")));
    ScriptedDialogs().Clear();
    // A native fetch cannot be cancelled: Cancel opens nothing and keeps the result shown.
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrNative);
    ScriptedDialogs().ExpectMessage(mrCancel);
    Mod().DataSetOpen();
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("Native取得は同期実行のため")));
    // Still 21 after Cancel: the earlier result was kept although the mode had already been set to
    // cmrNative. OK then opens the native result synchronously and the kind becomes 22.
    EXPECT_EQ(Mod().GetDsModType(), 21);
    ScriptedDialogs().Clear();
    ScriptedDialogs().ExpectMessage(mrOk);
    Mod().DataSetOpen();
    EXPECT_EQ(Mod().GetDsModType(), 22);
    EXPECT_EQ(Mod().DataSet()->RecordCount(), 30);
}

TEST_P(DsModTest, AModuleFreedWhileItsSelectRunsLetsGoSafely) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    // The select joins the table with itself four times without a condition, which makes 30 x 30 x
    // 30 x 30 = 810,000 rows, so the run can hardly be over when the module is freed right after
    // starting it.
    Mod().SetSQL("SELECT a.id FROM ds_t a, ds_t b, ds_t c, ds_t d");
    bool finished = false;
    Mod().DataSetOpen([&] { finished = true; });
    FreeModule();
    EXPECT_FALSE(finished) << "a page that is gone is never called back";
    // Freed by its owner alone (a page's children go with it), in the middle of a run.
    Mod().SetSQL("SELECT a.id FROM ds_t a, ds_t b, ds_t c, ds_t d");
    Mod().DataSetOpen([&] { finished = true; });
    // Drop is the other way to lose the module, and the running select must cope with it just as
    // with Free. The callback writes to a local of this test, so calling it for a module that is
    // gone could hit dead memory in a real page.
    FModule.Drop();
    EXPECT_FALSE(finished);
    // The connection goes on serving.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t"), "30");
}

} // namespace

namespace {

// The module that applies the edit has not run a select itself. What it needs to write to ds_t
// comes from the loaded file, and the final count of 1 shows that the update was narrowed to the
// located row.
TEST_P(DsModTest, ALoadedResultPostsItsEditsToItsTable) {
    QTemporaryDir dir;
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    OpenSelect("SELECT id, name FROM ds_t WHERE id <= 3 ORDER BY id");
    Mod().SaveToFile(dir.filePath("saved.cds"));
    FreeModule();
    Mod().LoadFromFile(dir.filePath("saved.cds"));
    TDataSet& ds = *Mod().DataSet();
    ds.Locate("id", 2);
    ds.Edit();
    ds.FieldByName("name")->SetAsString("from file");
    ds.Post();
    ASSERT_TRUE(Mod().ApplyUpdates());
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 2"), "from file");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ds_t WHERE name = 'from file'"), "1");
}

// A synchronous open that fails throws to its caller, unlike the asynchronous one, which shows a
// dialog. The connection's log must name the failing statement, and the module must not stay in
// its opening state.
TEST_P(DsModTest, AFailedOpenIsLoggedAndRaised) {
    Mod().SetSQL("SELECT * FROM no_such_table");
    EXPECT_THROW(Mod().DataSetOpen(), EUniError);
    EXPECT_FALSE(Mod().DataSet()->Active());
    EXPECT_FALSE(Mod().AsyncDataOpening());
    const QString log = FConn->SqlLog().join(u'\n');
    EXPECT_TRUE(log.contains("no_such_table")) << log;
    // The module opens the next statement as usual.
    OpenSelect("SELECT id FROM ds_t WHERE id = 1");
    EXPECT_EQ(Mod().FetchedCount(), 1);
}

} // namespace

namespace {

// The script runs away from the main thread, but its question has to be answered there, so the
// event loop must be running for the script to get past the failing statement. That statement
// still takes a place in the results, which makes 3.
TEST_P(DsModTest, AnAsynchronousScriptAsksAboutAFailingStatementOnTheMainThread) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    Mod().SetScript("UPDATE ds_t SET name = 'a1' WHERE id = 1;\nSELECT * FROM no_such_table;\n"
                    "UPDATE ds_t SET name = 'a2' WHERE id = 2;\n");
    // No: the script goes on with the next statement.
    ScriptedDialogs().ExpectMessage(mrNo);
    QEventLoop loop;
    bool called = false;
    Mod().ExecuteScript([&](TScriptResultList&) {
        called = true;
        loop.quit();
    });
    if (!called)
        loop.exec();
    ASSERT_GE(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.contains("no_such_table"));
    EXPECT_EQ(Mod().ScriptResult().size(), 3u);
    EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 2"), "a2");
}

} // namespace

namespace {

TEST_P(DsModTest, ASecondOpenWhileTheFirstRunsIsRefused) {
    TUnidacConnectionMod::SetAsyncExec(FNode, true);
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(20);
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrAll);
    Mod().SetSQL("SELECT id, name FROM ds_t ORDER BY id");
    QEventLoop loop;
    int finished = 0;
    Mod().DataSetOpen([&] {
        ++finished;
        loop.quit();
    });
    // Asked again before the first run has ended: refused with a message, and nothing happens to
    // the table being filled.
    Mod().SetSQL("SELECT id FROM ds_t WHERE id = 1");
    // The refusal can be tested only while the first run is still going, so this is a precondition
    // of the rest.
    ASSERT_TRUE(Mod().AsyncSelectExecuting());
    ScriptedDialogs().ExpectMessage(mrOk);
    Mod().DataSetOpen([&] { ++finished; });
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_TRUE(ScriptedDialogs().Shown()[0].Text.startsWith(QStringLiteral("セレクトを実行中です。")));
    if (finished == 0)
        loop.exec();
    // The callback may come before the run has fully ended, so the checks wait for the end as
    // well.
    WaitForAsyncEnd(Mod());
    // The refused open does not call its callback, so the count is 1 and not 2. Likewise, 20 rows
    // and 3 fields belong to the first select; the second would have given one row and two fields.
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(Mod().DataSet()->Active());
    EXPECT_EQ(Mod().FetchedCount(), 20);
    EXPECT_EQ(Mod().DataSet()->FieldCount(), 3); // id, name and the modified marker
}

// Goes round twice: open, save, load, save, load. The second save starts from a result that came
// from a file and was not fetched by this module, and its 2 rows must survive that too.
TEST_P(DsModTest, ALoadedNativeResultIsSavedAgain) {
    QTemporaryDir dir;
    Mod().SetCurrentMaxRecordCount(TCurrentMaxRecordCount::cmrNative);
    OpenSelect("SELECT id, name FROM ds_t WHERE id <= 2 ORDER BY id");
    Mod().SaveToFile(dir.filePath("native.xml"));
    FreeModule();
    Mod().LoadFromFile(dir.filePath("native.xml"));
    ASSERT_EQ(Mod().GetDsModType(), 22);
    // Saving what was loaded writes a file (nothing is skipped silently).
    Mod().SaveToFile(dir.filePath("again.xml"));
    FreeModule();
    Mod().LoadFromFile(dir.filePath("again.xml"));
    EXPECT_EQ(Mod().DataSet()->RecordCount(), 2);
}

} // namespace

namespace {

// Columns a posted change cannot write (a joined table's, one chosen twice, an expression) come
// read-only from every way a result opens: the client dataset synchronously and asynchronously,
// the native result and a loaded result file. The base table's own columns stay writable and
// their edits reach the table.
TEST_P(DsModTest, ColumnsItCannotWriteAreReadOnlyOnEveryOpen) {
    // The joined table has a single row, so the query returns just id 1. Of its five columns,
    // label belongs to the other table, name2 repeats name and twice is computed, which leaves id
    // and name writable.
    Sql("CREATE TABLE ds_g (code INTEGER NOT NULL PRIMARY KEY, label VARCHAR(20))");
    Sql("INSERT INTO ds_g VALUES (1, 'one')");
    const QString sql = "SELECT t.id, t.name, g.label, t.name AS name2, t.id * 2 AS twice "
                        "FROM ds_t t JOIN ds_g g ON g.code = t.id ORDER BY t.id";
    enum class TWay { Sync, Async, Native, LoadedFile };
    const std::pair<const char*, TWay> ways[] = {{"Sync", TWay::Sync},
                                                 {"Async", TWay::Async},
                                                 {"Native", TWay::Native},
                                                 {"LoadedFile", TWay::LoadedFile}};
    QTemporaryDir dir;
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        // Each way starts with a new module, so the read-only flags cannot be left over from the
        // pass before.
        FreeModule();
        TUnidacConnectionMod::SetAsyncExec(FNode, way == TWay::Async);
        Mod().SetCurrentMaxRecordCount(way == TWay::Native ? TCurrentMaxRecordCount::cmrNative
                                                           : TCurrentMaxRecordCount::cmrAll);
        if (way == TWay::Async) {
            Mod().SetSQL(sql);
            QEventLoop loop;
            bool finished = false;
            Mod().DataSetOpen([&] {
                finished = true;
                loop.quit();
            });
            if (!finished)
                loop.exec();
            ASSERT_TRUE(Mod().DataSet() && Mod().DataSet()->Active());
        } else {
            OpenSelect(sql);
        }
        // The loaded file starts as an ordinary synchronous result, is saved and then read by a
        // new module, so the read-only flags must come out right without opening the query there.
        if (way == TWay::LoadedFile) {
            Mod().SaveToFile(dir.filePath("join.cds"));
            FreeModule();
            Mod().LoadFromFile(dir.filePath("join.cds"));
        }
        TDataSet& ds = *Mod().DataSet();
        ASSERT_EQ(ds.RecordCount(), 1);
        QStringList readOnly;
        for (const char* f : {"id", "name", "label", "name2", "twice"})
            if (ds.FieldByName(QString::fromLatin1(f))->ReadOnly())
                readOnly << QString::fromLatin1(f);
        EXPECT_EQ(readOnly, (QStringList{"label", "name2", "twice"}));
        ds.Edit();
        // The name of the way serves as the new value. It differs in each pass, so finding it in
        // the table proves that this pass wrote it, and not an earlier one.
        ds.FieldByName("name")->SetAsString(QString::fromLatin1(name));
        ds.Post();
        ASSERT_TRUE(Mod().ApplyUpdates());
        EXPECT_EQ(ds.ChangeCount(), 0);
        EXPECT_EQ(Scalar("SELECT name FROM ds_t WHERE id = 1"), QString::fromLatin1(name));
        // Applying the edit of a joined row must leave the other table as it was.
        EXPECT_EQ(Scalar("SELECT label FROM ds_g WHERE code = 1"), "one");
    }
}

} // namespace
