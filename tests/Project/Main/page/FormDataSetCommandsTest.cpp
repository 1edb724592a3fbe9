// The result page's commands and its place in the main window, over real databases: result files
// and their bytes columns, table pages, view modes with the search and filter rows, the exports,
// suspended commands, the status bar copy, field visibility and logical column names.
#include "ResultPageFixture.h"

#include "tests/support/Screenshot.h"

#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/schema/FieldListUnit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace page_test;

// Adds to the shared page fixture a temporary folder, answers for the file choosers and ways to
// prepare files and tables. The tests run once for each provider listed at the end, so their
// expectations have to hold for all of them.
class ResultPageCommands : public ResultPage {
protected:
    // Decodes as UTF-8, which fits the code page that ChooseFilesIn answers with. If the file
    // cannot be opened the test is marked as failed but goes on with an empty text.
    QString ReadText(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll());
    }
    // The export file choosers answer with a file of the test's folder and record the name the
    // page proposed.
    void ChooseFilesIn(const QString& fileName) {
        // The name goes both ways: it arrives as the page's proposal and leaves as the full path
        // to write. Returning true stands for the user's OK. The file name is copied into the
        // handler, so a further call is needed for each new file.
        FPage->OnChooseSaveFile = [this, fileName](QString& name, const QString&, const QString&) {
            FProposed = name;
            name = FDir.filePath(fileName);
            return true;
        };
        FPage->OnChooseExportFile = [this, fileName](QString& name, const QString&, const QString&, int& cp) {
            FProposed = name;
            name = FDir.filePath(fileName);
            // Code page 65001 is UTF-8.
            cp = 65001;
            return true;
        };
    }
    // A saved client result with a bytes column, as the module's file format keeps it.
    QString MakeBytesResultFile() {
        // Row 1 holds the bytes 01 AB and row 2 an empty value, so one file covers both the
        // hexadecimal text and the blank cell.
        TMyClientDataSet t;
        t.FieldDefs().Add(QStringLiteral("id"), TFieldType::ftInteger);
        t.FieldDefs().Add(QStringLiteral("b"), TFieldType::ftVarBytes, 8);
        t.CreateDataSet();
        t.Append();
        t.FieldByName("id")->SetAsInteger(1);
        t.FieldByName("b")->SetAsBytes(QByteArray::fromHex("01ab"));
        t.Post();
        t.Append();
        t.FieldByName("id")->SetAsInteger(2);
        t.FieldByName("b")->SetAsBytes(QByteArray());
        t.Post();
        // The statement travels inside the file as an optional parameter; loading the file puts it
        // back into the editor.
        t.SetOptionalParam(QStringLiteral("MyCommandText"), QStringLiteral("SELECT id, b FROM bytes_t"));
        const QString path = FDir.filePath(QStringLiteral("バイト列.cds"));
        t.SaveToFile(path);
        return path;
    }
    // Makes the table known to the connection's table list.
    int TableIndexOfPageTable() {
        // Two OK answers are queued for messages that reading the schema may show. The Clear
        // afterwards drops what is left, so later checks on dialogs start from nothing.
        for (int i = 0; i < 2; ++i)
            ScriptedDialogs().ExpectMessage(mrOk);
        FConn->RefreshSchemaFromDB();
        ScriptedDialogs().Clear();
        // Compares without regard to case because databases differ in how they store unquoted
        // names. The result is -1 when the table is not listed, so callers check it before using
        // it as an index.
        for (int i = 0; i < int(FConn->DBTableList().size()); ++i)
            if (FConn->DBTableList()[size_t(i)].TableName.compare(QStringLiteral("page_t"),
                                                                  Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // The folder and the files in it are removed together with the fixture.
    QTemporaryDir FDir;
    QString FProposed;
};

TEST_P(ResultPageCommands, AResultFileBecomesAFilePageAndShowsBytesAsHexadecimal) {
    const QString path = MakeBytesResultFile();
    // A limit of one row is set on purpose. The file has two, and both must arrive, which shows
    // that the limit does not apply to files.
    SetLimit(1);
    FPage->LoadFromFile(path);
    Settle();
    EXPECT_EQ(FPage->SelectMode(), TSelectMode::smFile);
    // The caption is the file name without folder and extension.
    EXPECT_EQ(FPage->Caption(), QStringLiteral("バイト列"));
    EXPECT_EQ(FPage->FileName(), path);
    ASSERT_TRUE(Ds().Active());
    ASSERT_EQ(Ds().RecordCount(), 2);
    Ds().First();
    EXPECT_EQ(Ds().FieldByName("b")->DisplayText(), QStringLiteral("0x01AB"));
    Ds().Next();
    EXPECT_EQ(Ds().FieldByName("b")->DisplayText(), QString());
    // The SQL that made the result comes back into the editor; a file page asks for no limit.
    EXPECT_TRUE(FPage->FrSql->Editor1->text().contains(QStringLiteral("SELECT id, b FROM bytes_t")));
    EXPECT_TRUE(ScriptedDialogs().Shown().empty());
    EXPECT_FALSE(FPage->IsImportedData());
    // Command states are brought up to date by this call, so it has to come before Enabled is
    // read.
    FPage->UpdateCommands();
    EXPECT_FALSE(FPage->ActReSelect->Enabled());
}

TEST_P(ResultPageCommands, AResultFileOpensWithoutAConnection) {
    const QString path = MakeBytesResultFile();
    // A data module of its own, separate from FDat, stands for a program that is not connected.
    // The page must still get a dataset module for the file, and its type is then ctAdo.
    TTestDatMod none;
    TFormDataSet file(nullptr, &none, TSelectMode::smFile);
    file.LoadFromFile(path);
    Settle();
    ASSERT_NE(file.DsMod(), nullptr);
    EXPECT_EQ(file.ConnectionType(), TConnectionType::ctAdo);
    TDataSet& d = *file.DsMod()->DataSet();
    ASSERT_TRUE(d.Active());
    EXPECT_EQ(d.RecordCount(), 2);
    d.First();
    EXPECT_EQ(d.FieldByName("b")->DisplayText(), QStringLiteral("0x01AB"));
}

TEST_P(ResultPageCommands, DataSaveWritesAFileThatAnotherPageLoads) {
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    ChooseFilesIn(QStringLiteral("saved.cds"));
    // The caption becomes the proposed file name, here without an extension.
    FPage->SetCaption(QStringLiteral("都市"));
    ASSERT_TRUE(FPage->ActExport->Execute());
    EXPECT_EQ(FProposed, QStringLiteral("都市"));
    // A second, independent page reads the file, so the data must come from disk and not from the
    // first page's memory. Five records with 福岡 at the end show that the rows and their order were
    // kept.
    TFormDataSet other(nullptr, &FDat, TSelectMode::smFile);
    other.LoadFromFile(FDir.filePath(QStringLiteral("saved.cds")));
    Settle();
    TDataSet& d = *other.DsMod()->DataSet();
    ASSERT_TRUE(d.Active());
    EXPECT_EQ(d.RecordCount(), 5);
    d.Last();
    EXPECT_EQ(d.FieldByName("name")->AsString(), QStringLiteral("福岡"));
}

TEST_P(ResultPageCommands, ATablePageShowsItsTableInTheTableTab) {
    const int index = TableIndexOfPageTable();
    ASSERT_GE(index, 0);
    const TTableInfo& entry = FConn->DBTableList()[size_t(index)];
    FPage->SetSchemaName(entry.SchemaName);
    FPage->SetCatalogName(entry.CatalogName);
    FPage->SetDBTableName(entry.TableName);
    // The caption joins table name and index: for index 3 it is "page_t:3". That makes it differ
    // from the bare table name, so the checks below can tell title and export name apart.
    FPage->SetCaption(QStringLiteral("page_t:") + QString::number(index));
    const QString sql = QStringLiteral("SELECT id, name FROM page_t ORDER BY id");
    // The index ties the page to its entry in the connection's table list; the original index, the
    // grid's table name and the fetch settings are all checked against it.
    FPage->OpenDataSet(sql, TSelectMode::smTable, true, index, TCurrentMaxRecordCount::cmrAll);
    Settle();
    ASSERT_TRUE(Ds().Active());
    EXPECT_EQ(FPage->SelectMode(), TSelectMode::smTable);
    EXPECT_EQ(FPage->OriginalDBTableIndex(), index);
    EXPECT_EQ(FPage->CurrentSqlTabCaption(), QStringLiteral("Table"));
    EXPECT_EQ(FPage->FrSql->TableSQL(), sql);
    EXPECT_EQ(FPage->FrSql->Editor1->text(), sql);
    EXPECT_EQ(FPage->FrDBGrid->CuurentDBTableName(), FConn->GetDBTableName(index));
    // The "Table" tab gives the page caption as title and the table name as export name.
    EXPECT_EQ(FPage->StatusText(4), FPage->Caption());
    // The proposal must be the table name plus ".csv", without the index that the caption carries.
    ChooseFilesIn(QStringLiteral("t.csv"));
    FPage->OutputCSVExecute(TCsvType::ctComma);
    EXPECT_EQ(FProposed, FPage->DBTableName() + QStringLiteral(".csv"));
    // The fetch settings are those of the page's table.
    FPage->UpdateCommands();
    ASSERT_TRUE(FPage->ActSyutokuJyouken->Execute());
    EXPECT_EQ(FMain.FetchSettingsIndex, index);
    // The table index is found again by name after the schema was read again.
    FPage->SetCurrentDBTableIndex(-1);
    FPage->DoCloneCursor(true);
    EXPECT_EQ(FPage->CurrentDBTableIndex(), index);
}

TEST_P(ResultPageCommands, TheSideTabCommandsShowTheFieldListOnTheirTab) {
    // A separate table page shows the contrast: the field tab's command is visible there and
    // hidden on the fixture's page.
    TFormDataSet table(nullptr, &FDat, TSelectMode::smTable);
    EXPECT_TRUE(table.ActTabField->Visible());
    EXPECT_FALSE(FPage->ActTabField->Visible());
    EXPECT_FALSE(FPage->ActTabIndex->Visible());
    ASSERT_TRUE(FPage->ActTabFilter->Execute());
    // isHidden tells whether the widget itself was hidden. isVisible would also be false when the
    // page around it is not on screen.
    EXPECT_FALSE(FPage->FrFieldList->isHidden());
    EXPECT_TRUE(FPage->ActTabFilter->Checked());
    EXPECT_FALSE(FPage->ActTabField->Checked());
    // Running the command of the tab that is already shown closes the list again and clears the
    // check mark.
    ASSERT_TRUE(FPage->ActTabFilter->Execute());
    EXPECT_TRUE(FPage->FrFieldList->isHidden());
    EXPECT_FALSE(FPage->ActTabFilter->Checked());
}

struct TRowToggleCase {
    const char* Name;
    bool Filter;     // the filter command, else the search command
    bool FromSyukei; // the aggregate view is shown already
    int Answer;      // to "集計グリッドに切替て良いですか？" (0: not asked)
    bool On;         // the grid's row is on afterwards
};

// Each case starts by choosing its view, because the page keeps the state of the case before. The
// search and filter commands of the page and those of the grid must agree at every step.
TEST_P(ResultPageCommands, SearchAndFilterRowsNeedTheAggregateView) {
    const TRowToggleCase cases[] = {
        {"search, the user declines the switch", false, false, mrNo, false},
        {"search, the user switches", false, false, mrYes, true},
        {"filter in the aggregate view asks nothing", true, true, 0, true},
    };
    Open("SELECT id, name FROM page_t ORDER BY id");
    for (const TRowToggleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDialogs().Clear();
        ASSERT_TRUE((c.FromSyukei ? FPage->ActTabSyukei : FPage->ActTabSpeed)->Execute());
        // An answer is queued just for the cases that should ask. The number of dialogs shown and
        // the empty queue at the end together prove that the question came exactly once or not at
        // all.
        if (c.Answer)
            ScriptedDialogs().ExpectMessage(c.Answer);
        // The page's command is the one run; the grid has its own command for the same row, and
        // its check mark is compared too.
        TAction* own = c.Filter ? FPage->ActFilter : FPage->ActSearch;
        ASSERT_TRUE(own->Execute());
        EXPECT_EQ(int(ScriptedDialogs().Shown().size()), c.Answer ? 1 : 0);
        EXPECT_EQ(own->Checked(), c.On);
        EXPECT_EQ((c.Filter ? FPage->FrDBGrid->ActFilter : FPage->FrDBGrid->ActSearch)->Checked(), c.On);
        if (c.On) {
            EXPECT_EQ(FPage->FrDBGrid->GrvMode(), TGrvMode::gmSyukei);
            EXPECT_TRUE(FPage->ActTabSyukei->Checked());
            // Off again: the grid's row goes.
            ASSERT_TRUE(own->Execute());
            EXPECT_FALSE((c.Filter ? FPage->FrDBGrid->ActFilter : FPage->FrDBGrid->ActSearch)->Checked());
        } else {
            // After a No the view stays as it was and neither command is checked.
            EXPECT_EQ(FPage->FrDBGrid->GrvMode(), TGrvMode::gmSpeed);
        }
        EXPECT_EQ(ScriptedDialogs().Pending(), 0);
    }
    // The standard view has no rows of either kind.
    ASSERT_TRUE(FPage->ActTabSpeed->Execute());
    // Going back to the standard view must leave both commands unchecked, whatever the cases did
    // before.
    EXPECT_FALSE(FPage->ActSearch->Checked());
    EXPECT_FALSE(FPage->ActFilter->Checked());
}

// SecondLine is UTF-8. The line before it in the file holds the column headers.
struct TCsvCase {
    const char* Name;
    TCsvType Kind;
    const char* SecondLine; // the first data row as written
};

// Opens the page once and exports the same rows through three commands, so a difference in the
// output can come just from the kind of export.
TEST_P(ResultPageCommands, TheCsvExportsWriteTheirKindOfSeparatorAndQuote) {
    const TCsvCase cases[] = {
        {"comma, quoted", TCsvType::ctComma, "\"1\",\"東京\""},
        {"comma, unquoted", TCsvType::ctCommaNonQuote, "1,東京"},
        {"tab, unquoted", TCsvType::ctTab, "1\t東京"},
    };
    Open("SELECT id, name FROM page_t ORDER BY id");
    for (const TCsvCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Spaces and commas become underscores: "comma, quoted" gives "comma__quoted.csv". Each
        // case has its own file, so it cannot read the output of an earlier one.
        const QString file = QString::fromLatin1(c.Name).replace(u' ', u'_').replace(u',', u'_') + ".csv";
        ChooseFilesIn(file);
        FPage->UpdateCommands();
        TAction* a = c.Kind == TCsvType::ctComma           ? FPage->ActOutputCSV
                     : c.Kind == TCsvType::ctCommaNonQuote ? FPage->ActOutputCSVNonQuote
                                                           : FPage->ActOutputCSVTab;
        ASSERT_TRUE(a->Execute());
        EXPECT_EQ(FProposed, FPage->CurrentSqlTabCaption() + ".csv");
        // Accepts both kinds of line end. One header and five rows make at least 6 parts, and a
        // line end after the last row adds an empty one, hence the lower bound instead of an exact
        // count.
        const QStringList lines = ReadText(FDir.filePath(file)).split(QRegularExpression("\r?\n"));
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[1], QString::fromUtf8(c.SecondLine));
    }
}

// Compares the proposed name exactly but looks for just one city in the content, because the
// markup around the values differs between the formats. The text has to be readable as UTF-8 in
// all three.
TEST_P(ResultPageCommands, TheGridExportsProposeTheExportNameWithTheirExtension) {
    Open("SELECT id, name FROM page_t ORDER BY id");
    const struct {
        TAction* Action;
        const char* Ext;
    } cases[] = {
        {FPage->ActQGSaveHTML, ".html"}, {FPage->ActQGSaveXML, ".xml"}, {FPage->ActQGSaveText, ".txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        const QString file = QStringLiteral("grid") + c.Ext;
        ChooseFilesIn(file);
        FPage->UpdateCommands();
        ASSERT_TRUE(c.Action->Execute());
        EXPECT_EQ(FProposed, FPage->CurrentSqlTabCaption() + c.Ext);
        EXPECT_TRUE(ReadText(FDir.filePath(file)).contains(QStringLiteral("名古屋")));
    }
}

TEST_P(ResultPageCommands, AWorkbookExportStopsWhenTheOptionsAreCancelled) {
    Open("SELECT id, name FROM page_t ORDER BY id");
    // The main window's double answers the options question with a cancel. The kept workbook must
    // then stay the one from before.
    FMain.ExcelAnswer = false;
    FMain.KeptBook = QStringLiteral("前のブック");
    FPage->UpdateCommands();
    // Execute returns true even though the user cancels: it tells that the command ran, not that a
    // workbook was made.
    ASSERT_TRUE(FPage->ActSGOutputExcel->Execute());
    EXPECT_EQ(FMain.ExcelAsked, 1);
    EXPECT_EQ(FMain.KeptBook, QStringLiteral("前のブック"));
    // Without a main window there are no options to ask: the command is off.
    TFormDataSet alone(nullptr, &FDat, TSelectMode::smSQL);
    alone.UpdateCommands();
    EXPECT_FALSE(alone.ActSGOutputExcel->Enabled());
}

TEST_P(ResultPageCommands, ASuspendedPageRunsNoCommandUntilResumed) {
    Open("SELECT id, name FROM page_t ORDER BY id");
    // Suspending reaches further than the page's own commands: those of the grid and the SQL frame
    // refuse too. Execute then returns false and the view mode stays unchanged.
    FPage->EnableAction(false);
    EXPECT_FALSE(FPage->ActReSelect->Execute());
    EXPECT_FALSE(FPage->ActTabCard->Execute());
    EXPECT_EQ(FPage->FrDBGrid->GrvMode(), TGrvMode::gmSpeed);
    EXPECT_FALSE(FPage->FrDBGrid->ActColWidthAllSame->Execute());
    EXPECT_FALSE(FPage->FrSql->ActNewSql->Execute());
    FPage->EnableAction(true);
    // The same command that was refused above now runs, so the suspension leaves nothing behind.
    EXPECT_TRUE(FPage->ActTabCard->Execute());
    EXPECT_EQ(FPage->FrDBGrid->GrvMode(), TGrvMode::gmCard);
}

// A page copies its status when the main window calls it active or when it floats. In the third
// case the main window says no and the floating state alone is enough.
TEST_P(ResultPageCommands, TheStatusReachesTheMainWindowOnlyFromTheActivePage) {
    const struct {
        const char* Name;
        bool MainSaysActive;
        bool Floating;
        bool Copied;
    } cases[] = {
        {"the active tab", true, false, true},
        {"another tab", false, false, false},
        {"a floating page", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Emptied for each case, otherwise the text left by the first would make the second look
        // as if it had copied its status.
        FMain.Status = {};
        FMain.Active = c.MainSaysActive;
        FPage->SetFloating(c.Floating);
        EXPECT_EQ(FPage->IsActivePage(), c.Copied);
        // Opening writes the status texts anew, so activity and floating must be set beforehand.
        // Five rows give "取得：5 件" in panel 6.
        Open("SELECT id, name FROM page_t ORDER BY id");
        EXPECT_EQ(FMain.Status[6], c.Copied ? QStringLiteral("取得：5 件") : QString());
        EXPECT_EQ(FMain.Status[0], c.Copied ? QStringLiteral("結果ページ接続") : QString());
    }
    FPage->SetFloating(false);
}

TEST_P(ResultPageCommands, FieldVisibilityAndLogicalNames) {
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    FPage->SetFieldVisible("qty", false);
    // A name the dataset does not have is passed over without an error, and the other fields keep
    // their state.
    FPage->SetFieldVisible("no_such_field", false);
    EXPECT_FALSE(Ds().FieldByName("qty")->Visible());
    EXPECT_TRUE(Ds().FieldByName("name")->Visible());
    // Logical names come from the connection's table definitions.
    TDatModTableDef& def = FConn->TableDef();
    // Both definition tables must be open before a row can be appended.
    TCustomConnectionMod::EnsureSchemaTableOpen(def.ExcelTableListClt());
    TCustomConnectionMod::EnsureSchemaTableOpen(def.ExcelFeildListClt());
    TMemTable& fields = def.ExcelFeildListClt();
    // One definition row is added, for the column name of page_t. The field id has no row and must
    // therefore keep its own name as label.
    fields.Append();
    fields.FieldByName("COLUMN_NO")->SetAsInteger(1);
    fields.FieldByName("TABLE_NAME")->SetAsString("page_t");
    fields.FieldByName("COLUMN_NAME")->SetAsString("name");
    fields.FieldByName("JAPANESE_COLUMN_NAME")->SetAsString(QStringLiteral("都市名"));
    fields.Post();
    // Tells the page which table's definitions to use, so it comes before the mode is switched on.
    FPage->SetDBTableName(QStringLiteral("page_t"));
    FPage->SetJapaneseMode(true);
    EXPECT_EQ(Ds().FieldByName("name")->DisplayLabel(), QStringLiteral("都市名"));
    EXPECT_EQ(Ds().FieldByName("id")->DisplayLabel(), QStringLiteral("id"));
    EXPECT_TRUE(FPage->FrDBGrid->cxGTVSpeed->Options().ColumnHeaderHints);
    FPage->SetJapaneseMode(false);
    EXPECT_EQ(Ds().FieldByName("name")->DisplayLabel(), QStringLiteral("name"));
    // Controls disabled while the labels change must be enabled again, or the grid would stop
    // following the dataset.
    EXPECT_FALSE(Ds().ControlsDisabled());
}

// The owner on the stack deletes its three children at the end of the test.
TEST_P(ResultPageCommands, EveryPageOfAnOwnerIsVisitedInOrder) {
    QWidget owner;
    auto* first = new TFormDataSet(&owner, &FDat, TSelectMode::smSQL);
    // A plain widget between the two pages: the visit has to skip it and still keep the order in
    // which the pages were created.
    new QWidget(&owner);
    auto* second = new TFormDataSet(&owner, &FDat, TSelectMode::smSQL);
    std::vector<TFormDataSet*> seen;
    ForEachFormDataSet(&owner, [&](TFormDataSet& p) { seen.push_back(&p); });
    EXPECT_EQ(seen, (std::vector<TFormDataSet*>{first, second}));
}

TEST_P(ResultPageCommands, TheAsyncCommandSwitchesTheModule) {
    Open("SELECT id FROM page_t");
    FPage->UpdateCommands();
    ASSERT_TRUE(FPage->ActAsync->Enabled());
    // The starting mode is read and not assumed, since it may differ between providers. Running
    // the command twice must lead back to it.
    const bool before = FPage->DsMod()->AsyncMode();
    ASSERT_TRUE(FPage->ActAsync->Execute());
    EXPECT_EQ(FPage->DsMod()->AsyncMode(), !before);
    ASSERT_TRUE(FPage->ActAsync->Execute());
    EXPECT_EQ(FPage->DsMod()->AsyncMode(), before);
}

TEST_P(ResultPageCommands, ScreenshotOfATablePageWithRecordViewAndFieldList) {
    // The picture would show the same for each provider, so the others leave the test here.
    if (std::string(GetParam().Name) != "SQLite")
        GTEST_SKIP() << "one picture is enough";
    const int index = TableIndexOfPageTable();
    ASSERT_GE(index, 0);
    // Gets the main window double as well, unlike the other separate pages in these tests, so the
    // picture is taken of a page with its main window.
    TFormDataSet table(nullptr, &FDat, TSelectMode::smTable, &FMain);
    const TTableInfo& entry = FConn->DBTableList()[size_t(index)];
    table.SetSchemaName(entry.SchemaName);
    table.SetCatalogName(entry.CatalogName);
    table.SetDBTableName(entry.TableName);
    table.SetCaption(entry.TableName);
    // The main window loads the columns of the table it makes current.
    FConn->GetScheamaOfTable(entry.TableNo, entry.SchemaName, entry.CatalogName, entry.TableName);
    table.resize(1100, 640);
    table.OpenDataSet(QStringLiteral("SELECT id, name, qty FROM page_t ORDER BY id"), TSelectMode::smTable,
                      true, index, TCurrentMaxRecordCount::cmrAll);
    Settle();
    ASSERT_TRUE(table.DsMod()->DataSet()->Active());
    // Moving to the second record lets the record view show something other than the first row.
    table.DsMod()->DataSet()->SetRecNo(2);
    // Opens the field list beside the grid, which the picture is meant to include.
    ASSERT_TRUE(table.ActTabField->Execute());
    const QString path = SaveScreenshot(&table, QStringLiteral("ResultPageTable"));
    EXPECT_FALSE(path.isEmpty());
}

// Both cases change the same record, so the second also proves that the first left no edit behind.
TEST_P(ResultPageCommands, RevertAndCancelGiveEditsUpAndNothingReachesTheTable) {
    Open("SELECT id, name FROM page_t ORDER BY id");
    const struct {
        const char* Name;
        bool Revert; // else cancel all
    } cases[] = {{"revert the record", true}, {"cancel all", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Record numbers count from 1, and the rows are sorted by id, so this is the row with id 2
        // that the query below reads.
        Ds().SetRecNo(2);
        Ds().Edit();
        Ds().FieldByName("name")->SetAsString(QStringLiteral("堺"));
        Ds().Post();
        FPage->UpdateCommands();
        // The command is enabled when there are posted edits still held back. A module that writes
        // at once has nothing to give up, and the skip ends the whole test, not just this case.
        if (!FPage->ActCancelUpdate->Enabled())
            GTEST_SKIP() << "the module posts edits at once here";
        ASSERT_TRUE((c.Revert ? FPage->ActRevertRecord : FPage->ActCancelUpdate)->Execute());
        // Positions on the record again, because cancelling may move the cursor.
        Ds().SetRecNo(2);
        EXPECT_EQ(Ds().FieldByName("name")->AsString(), QStringLiteral("大阪"));
        // Reads the table directly, so a change that had reached the database would show even if
        // the dataset displayed the old value.
        EXPECT_EQ(Scalar("SELECT name FROM page_t WHERE id = 2"), QStringLiteral("大阪"));
    }
}

TEST_P(ResultPageCommands, AnSqlFileOpensInANewEditorTab) {
    const QString path = FDir.filePath(QStringLiteral("集計.sql"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("SELECT name FROM page_t -- 都市\n").toUtf8());
    // Closing flushes the text to disk before the page opens the same file.
    f.close();
    // The first tab holds work of its own (an empty one would be reused).
    FPage->FrSql->Editor1->SetText(QStringLiteral("SELECT 1"));
    // Counted before opening, so the check holds whatever number of tabs the page starts with.
    const int tabs = int(FPage->FrSql->SqlList().size());
    FPage->SQLFileOpen(path);
    EXPECT_EQ(int(FPage->FrSql->SqlList().size()), tabs + 1);
    // The tab is named after the file without its extension, and the Japanese comment in it must
    // survive the reading as UTF-8.
    EXPECT_EQ(FPage->CurrentSqlTabCaption(), QStringLiteral("集計"));
    EXPECT_TRUE(FPage->FrSql->Editor1->text().contains(QStringLiteral("都市")));
}

TEST_P(ResultPageCommands, AProjectMakesTheModuleOfTheStoredType) {
    TFormDataSet restored(nullptr, &FDat, TSelectMode::smSQL);
    // The type number of the open page stands for the one a project would have stored. The
    // restored page must end up with the same kind of module.
    restored.MakeDstMod(FPage->DsMod()->GetDsModType());
    ASSERT_NE(restored.DsMod(), nullptr);
    EXPECT_EQ(restored.DsMod()->GetDsModType(), FPage->DsMod()->GetDsModType());
    EXPECT_EQ(restored.ConnectionType(), TConnectionType::ctUnidac);
    // Without a connection a table or SQL page gets none.
    TTestDatMod none;
    TFormDataSet empty(nullptr, &none, TSelectMode::smSQL);
    // No connection is present, so no module is made and the type stays ctNon. This differs from a
    // file page, which gets its module even then.
    empty.MakeDstMod(0);
    EXPECT_EQ(empty.DsMod(), nullptr);
    EXPECT_EQ(empty.ConnectionType(), TConnectionType::ctNon);
}

// One open has to reach several parts of the page. Each is checked against the three selected
// fields.
TEST_P(ResultPageCommands, EachOpenReachesTheRecordViewTheFilterListAndTheBar) {
    Open("SELECT id, name, qty FROM page_t ORDER BY id");
    EXPECT_EQ(FPage->FrValueList->TargetDataSet(), &Ds());
    EXPECT_EQ(FPage->FrValueList->ListedFields().size(), 3u);
    // The table has five rows, so a count of 3 shows that this list has one entry per field, not
    // per record.
    EXPECT_EQ(FPage->SideFilterList()->FieldClt.RecordCount(), 3);
    // isVisibleTo asks whether the panel would show if the page did, so the page need not be on
    // screen.
    EXPECT_TRUE(FPage->findChild<QWidget*>(QStringLiteral("PnlValue"))->isVisibleTo(FPage.get()));
    // The filter list's status goes to panel 5 and on to the main window.
    ASSERT_TRUE(FPage->SideFilterList()->OnStatusChange);
    FPage->SideFilterList()->OnStatusChange(nullptr, QStringLiteral("3 レコード"));
    EXPECT_EQ(FPage->StatusText(5), QStringLiteral("3 レコード"));
    EXPECT_EQ(FMain.Status[5], QStringLiteral("3 レコード"));
    // The bar's copy menu runs the grid's own commands.
    EXPECT_TRUE(FPage->PopCopy->actions().contains(FPage->FrDBGrid->ActCopy->Action()));
    EXPECT_TRUE(FPage->PopColWidth->actions().contains(FPage->FrDBGrid->ActColWidthSave->Action()));
    // After a close only the title panel is emptied.
    const QString rows = FPage->StatusText(6);
    FPage->DsMod()->DataSetClose();
    EXPECT_EQ(FPage->StatusText(4), QString());
    EXPECT_EQ(FPage->StatusText(6), rows);
}

// The case name becomes the end of the test name, and the screenshot test compares it with
// "SQLite". Renaming that case would make the picture test skip everywhere.
INSTANTIATE_TEST_SUITE_P(Providers, ResultPageCommands, ::testing::ValuesIn(UnidacTestCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
