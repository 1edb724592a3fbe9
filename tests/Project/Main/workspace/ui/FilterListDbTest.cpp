// The column filter list and the filter window over real results: an SQLite table, and a select on
// the PostgreSQL test server, opened through the UniDAC connection module and its result-set
// module. Applying filters, sorts and hides what the result shows; the window applies a hand-made
// filter; a double click sends the column name in the connection's quotes to the SQL editor.
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "FilterListSupport.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/workspace/ui/FilterUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SqliteTestConnection.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A key pressed on a widget, as the keyboard delivers it.
void PressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // sendEvent runs the widget's handlers before it returns, so a test can check the effect right
    // after PressKey. It also takes no ownership, which is why both events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

// Shared ground for the SQLite and PostgreSQL fixtures, which add ::testing::Test themselves. The
// calls go in a fixed order: Connect builds connection, module, grid and list, OpenResult fills
// them and may be repeated, and Disconnect takes them apart. The tests then work on the list and
// read the effect back from the module, the grid, the page and the status texts.
class FilterListDb : public TTestProgramFolders {
protected:
    // Connects with the given access parameters and quote pair.
    void Connect(const QString& param, const QString& options, const QString& kakoi) {
        // CommonMod is global. Each test puts its own FCommon there, so the value history starts
        // fresh, and keeps the former pointer for Disconnect to put back.
        FOldCommon = CommonMod;
        CommonMod = &FCommon;
        // The quote pair goes into the connection's settings node. Two characters, as in "[]", are
        // the opening and closing quote; a single one, as the PostgreSQL fixture passes, serves
        // for both ends.
        FDb.Connect(NewSetting(), QStringLiteral("フィルター接続"), param, options,
                    [&](TXMLConnectionType& node) { node.SetKakoi(kakoi); });
        FConn = FDb.Conn.get();
        FMod = static_cast<TCustomDsMod*>(FConn->MakeDatsetMod(&FPageOwner, 0));
        // The page is wired up in steps: the grid gets it once Mod and Conn are set, the list
        // frame after Grid is set too.
        FPage.Mod = FMod;
        FPage.Conn = FConn;
        FGrid = std::make_unique<TFrameDBGrid>();
        FGrid->SetParentFormDataSet(&FPage);
        FPage.Grid = FGrid.get();
        FFrame = std::make_unique<TFrameFilterList>();
        FFrame->SetParentFormDataSet(&FPage);
        // Keeps each status text in order, so FStatus.last() is the record count of the latest
        // apply.
        FFrame->OnStatusChange = [this](QObject*, const QString& text) { FStatus << text; };
        FFrame->resize(760, 320);
    }
    // Takes things apart from the user's side inwards: list, grid, result, module, connection. The
    // list and the grid work on the module's result and the module on the connection, so neither
    // may go before its users.
    void Disconnect() {
        FFrame.reset();
        // gtest runs TearDown even when SetUp skipped the test, so the grid and the module may not
        // have been made yet.
        if (FGrid) {
            FGrid->BeforeClose();
            // The result closes between the grid's BeforeClose and AfterClose, the same bracket
            // that OpenResult uses, so the grid hears of the close on both sides of it.
            if (FMod)
                FMod->DataSetClose();
            FGrid->AfterClose();
            FGrid->SetParentFormDataSet(nullptr);
            FGrid.reset();
        }
        if (FMod) {
            FMod->BeforeDestruction();
            delete FMod;
            FMod = nullptr;
        }
        FDb.Stop();
        FConn = nullptr;
        ScriptedDialogs().Clear();
        CommonMod = FOldCommon;
    }
    // Opens as the page does: the grid and the list follow the new result.
    void OpenResult(const QString& sql) {
        // On the first call no result is open yet and there is nothing to close; a later call has
        // to detach the grid from the old result first.
        if (FMod->DataSet() && FMod->DataSet()->Active()) {
            FGrid->BeforeClose();
            FMod->DataSetClose();
            FGrid->AfterClose();
        }
        // Switches the filter off in the module and in the list, so the new result opens whole.
        // The conditions typed into the rows stay and take effect again at the next apply.
        FMod->SetFiltered(false);
        FFrame->SetFilterActive(false);
        // A failed ASSERT returns from OpenResult alone. Called from SetUp, the recorded failure
        // keeps gtest from running the test body; called from a test body, the lines after the
        // call would still run.
        ASSERT_TRUE(OpenModuleResult(*FMod, sql));
        FGrid->AfterOpen(TSelectMode::smSQL, false);
        FFrame->SetFieldList_AfterOpen(FMod->DataSet());
    }
    // The values of one result column in the order the result shows its rows.
    QStringList Column(const QString& field) {
        // Walks the data set itself and not the grid, so the module's filter and sort both show in
        // the list. The walk leaves the cursor at the end of the result.
        QStringList out;
        TDataSet* ds = FMod->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(field)->AsString();
        return out;
    }
    bool GridColumnVisible(const QString& field) {
        TGridColumnSet& cs = FGrid->cxGTVSpeed->Columns();
        const int c = cs.IndexOfField(field);
        // A field without a grid column gives index -1 and counts as not visible; the first test
        // keeps -1 away from Column(c).
        return c >= 0 && cs.Column(c).Visible;
    }

    // Declared before FDb and so destroyed after it: the folder with the database file outlasts
    // the connection that uses it.
    QTemporaryDir FDir;
    TSqlLogAutoSaveOff FNoLogSave;
    TUnidacTestConnection FDb;
    TUnidacConnectionMod* FConn = nullptr; // FDb's
    QObject FPageOwner;
    TCustomDsMod* FMod = nullptr; // Freed in Disconnect after BeforeDestruction.
    // Plays the page for the grid and the list. Tests read the visibility flags from its Visible
    // map and the names sent to the editor from Inserted.
    TFilterTestPage FPage;
    std::unique_ptr<TFrameDBGrid> FGrid;
    std::unique_ptr<TFrameFilterList> FFrame;
    TCommonMod FCommon;
    TCommonMod* FOldCommon = nullptr;
    // Filled by the frame's OnStatusChange, which captures this fixture. As it is declared after
    // FFrame it is destroyed first, so the frame has to be released in Disconnect before that.
    QStringList FStatus;
};

// Five rows in a fresh file for each test. Two column names need quoting: "city name" for its
// space and "we]ird" because it holds the closing character of the connection's [] pair.
class FilterListSqlite : public ::testing::Test, protected FilterListDb {
protected:
    void SetUp() override {
        QString param, options;
        SqliteTestLines(FDir.filePath(QStringLiteral("f.db")), param, options);
        Connect(param, options, QStringLiteral("[]"));
        FDb.Execute(QStringLiteral(
            "CREATE TABLE members (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), age INTEGER, "
            "\"city name\" VARCHAR(20), \"we]ird\" INTEGER)"));
        // The expected results rest on these rows: age is 30 for ids 1, 3 and 5, 41 for id 2 and
        // NULL for id 4; names starting with A are ids 1, 2 and 5.
        FDb.Execute(QStringLiteral(
            "INSERT INTO members VALUES (1, 'Alice', 30, '東京', 1), (2, 'Adam', 41, '大阪', 2), "
            "(3, 'O''Neil', 30, '名古屋', 3), (4, 'Bob', NULL, '東京', 4), (5, 'Amy', 30, '札幌', 5)"));
        OpenResult(QStringLiteral("SELECT * FROM members ORDER BY id"));
        U = std::make_unique<TFilterListUser>(*FFrame);
    }
    void TearDown() override {
        // The helper was built on *FFrame, so it is released before Disconnect destroys the frame.
        U.reset();
        Disconnect();
    }
    std::unique_ptr<TFilterListUser> U;
};

TEST_F(FilterListSqlite, TheCheckedConditionsFilterTheResultAndTheCountIsReported) {
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereOperation"), QStringLiteral("LIKE")));
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("A%")));
    // No operation is typed for age, and the row then compares with "=". Typing a value is enough
    // to bring a row into the filter; the check box is not clicked here.
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("WhereValue"), QStringLiteral("30")));
    // The action toggles: this first Execute switches the filter on and applies it, the second one
    // below switches it off.
    ASSERT_TRUE(FFrame->ActFlterOn->Execute());
    EXPECT_TRUE(FMod->Filtered());
    // Conditions follow each other one per line, joined by AND, with a line end after the last one
    // as well. Adam matches A% but is 41, so Alice and Amy remain.
    EXPECT_EQ(FMod->Filter(), QStringLiteral("name LIKE 'A%'\r\nAND age = 30\r\n"));
    EXPECT_EQ(Column(QStringLiteral("name")), (QStringList{QStringLiteral("Alice"), QStringLiteral("Amy")}));
    ASSERT_FALSE(FStatus.isEmpty());
    EXPECT_EQ(FStatus.last(), QStringLiteral("2 レコード"));
    // Off again: the whole result.
    ASSERT_TRUE(FFrame->ActFlterOn->Execute());
    EXPECT_FALSE(FMod->Filtered());
    EXPECT_EQ(Column(QStringLiteral("id")).size(), 5);
    EXPECT_EQ(FStatus.last(), QStringLiteral("5 レコード"));
}

TEST_F(FilterListSqlite, QuotedAndBracketedConditionsFindTheirRows) {
    // Each value or name here would break a filter that left it unescaped: an apostrophe in the
    // value, a space in one name and a closing bracket in the other. Row 3 alone meets all three
    // conditions.
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("O'Neil")));
    ASSERT_TRUE(U->Type(QStringLiteral("city name"), QStringLiteral("WhereValue"), QStringLiteral("名古屋")));
    ASSERT_TRUE(U->Type(QStringLiteral("we]ird"), QStringLiteral("WhereOperation"), QStringLiteral(">=")));
    ASSERT_TRUE(U->Type(QStringLiteral("we]ird"), QStringLiteral("WhereValue"), QStringLiteral("3")));
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    EXPECT_EQ(Column(QStringLiteral("id")), (QStringList{QStringLiteral("3")}));
}

TEST_F(FilterListSqlite, AnEmptyCheckedValueFindsTheNullRows) {
    // A row that is checked but has no value asks for NULL, not for an empty text, so it finds
    // Bob, whose age is NULL.
    U->Click(QStringLiteral("age"), QStringLiteral("WhereCheck"));
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    EXPECT_EQ(Column(QStringLiteral("name")), (QStringList{QStringLiteral("Bob")}));
}

TEST_F(FilterListSqlite, ATypedValueStaysOneConditionOfItsColumn) {
    // Spliced as typed, this would be "name = 'x' OR 'a' = 'a'" and show every row.
    ASSERT_TRUE(
        U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("x' OR 'a' = 'a")));
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    EXPECT_EQ(Column(QStringLiteral("id")), QStringList()) << "no row has that name";
    // Emptying the value takes the name condition out again, so the next apply tests the age
    // condition by itself.
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QString()));
    // Unquoted, this would be "age = 30 OR 1 = 1"; as the one value it is, no age reads so.
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("WhereValue"), QStringLiteral("30 OR 1 = 1")));
    FFrame->SetFilterActive(true);
    EXPECT_ANY_THROW(FFrame->ApplyFilter());
    EXPECT_FALSE(FMod->Filtered());
    EXPECT_EQ(U->Cell(QStringLiteral("age"), QStringLiteral("WhereValue")).toString(),
              QStringLiteral("30 OR 1 = 1"))
        << "the row keeps its text for correction";
}

TEST_F(FilterListSqlite, AFilterTheResultCannotReadLeavesItWholeAndTheFilterOff) {
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("WhereValue"), QStringLiteral("thirty")));
    FFrame->SetFilterActive(true);
    // The error reaches the caller, but only after the module's filter and the list's own switch
    // have been set back to off.
    EXPECT_ANY_THROW(FFrame->ApplyFilter());
    EXPECT_FALSE(FMod->Filtered());
    EXPECT_FALSE(FFrame->FilterActive());
    EXPECT_EQ(Column(QStringLiteral("id")).size(), 5);
    EXPECT_EQ(U->Cell(QStringLiteral("age"), QStringLiteral("WhereValue")).toString(),
              QStringLiteral("thirty"));
    // Corrected, it applies.
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("WhereValue"), QStringLiteral("41")));
    // The failed apply switched the list's filter off, so correcting the value is not enough: it
    // has to be switched on again before it applies.
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    EXPECT_EQ(Column(QStringLiteral("name")), (QStringList{QStringLiteral("Adam")}));
}

TEST_F(FilterListSqlite, SortPositionsOrderTheResult) {
    // OrderValue is the column's position in the sort, not a direction: age sorts first and name
    // settles ties. NULL comes first, so the order is Bob, then Alice, Amy and O'Neil at 30, then
    // Adam at 41.
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("OrderValue"), 1));
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("OrderValue"), 2));
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    // Turns semicolons into commas, so the check holds for either separator and tests just the
    // fields and their order.
    EXPECT_EQ(FMod->SortFields().replace(u';', u','), QStringLiteral("age,name"));
    EXPECT_EQ(Column(QStringLiteral("name")),
              (QStringList{QStringLiteral("Bob"), QStringLiteral("Alice"), QStringLiteral("Amy"),
                           QStringLiteral("O'Neil"), QStringLiteral("Adam")}));
    // Applying with the filter off also clears the sort, although the positions still stand in the
    // rows.
    FFrame->SetFilterActive(false);
    FFrame->ApplyFilter();
    EXPECT_TRUE(FMod->SortFields().isEmpty());
}

TEST_F(FilterListSqlite, HiddenRowsHideTheirGridColumnsWhileTheFilterIsOn) {
    U->Click(QStringLiteral("age"), QStringLiteral("Visible"));
    U->Click(QStringLiteral("city name"), QStringLiteral("Visible"));
    EXPECT_TRUE(GridColumnVisible(QStringLiteral("age"))) << "not applied before the next apply";
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    EXPECT_FALSE(GridColumnVisible(QStringLiteral("age")));
    EXPECT_FALSE(GridColumnVisible(QStringLiteral("city name")));
    EXPECT_TRUE(GridColumnVisible(QStringLiteral("name")));
    EXPECT_FALSE(FPage.Visible[QStringLiteral("age")]);
    // The field that marks modified rows belongs to the program, not to the user's columns, so it
    // gets no entry in the page's map.
    EXPECT_EQ(FPage.Visible.count(QString::fromLatin1(MyDataSetModifiedFieldName)), 0u);
    // With the filter off every column shows again.
    FFrame->ActFlterOn->Execute();
    EXPECT_TRUE(GridColumnVisible(QStringLiteral("age")));
    EXPECT_TRUE(GridColumnVisible(QStringLiteral("city name")));
}

TEST_F(FilterListSqlite, AppliedValuesAreRememberedForTheirColumn) {
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("Bob")));
    // This action applies the filter without a SetFilterActive(true) before it.
    FFrame->ActFilteExec->Execute();
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("Amy")));
    FFrame->ActFilteExec->Execute();
    const QStringList* list = FCommon.GetWhereHistoryPickList(QStringLiteral("name"));
    ASSERT_NE(list, nullptr);
    // The newest value stands first: Bob was applied before Amy. A column that had no value
    // applied has no list at all, so the lookup gives null rather than an empty list.
    EXPECT_EQ(*list, (QStringList{QStringLiteral("Amy"), QStringLiteral("Bob")}));
    EXPECT_EQ(FCommon.GetWhereHistoryPickList(QStringLiteral("age")), nullptr);
}

TEST_F(FilterListSqlite, EnterInTheListApplies) {
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("Bob")));
    FFrame->SetFilterActive(true);
    FFrame->show();
    // The key goes to the list's view, not to the frame, and has to apply the filter from there;
    // Bob is id 4.
    PressKey(FFrame->GrvFilter, Qt::Key_Return);
    EXPECT_EQ(Column(QStringLiteral("id")), (QStringList{QStringLiteral("4")}));
}

TEST_F(FilterListSqlite, ANewResultCarriesTheSettingsOverByName) {
    ASSERT_TRUE(U->Type(QStringLiteral("age"), QStringLiteral("WhereValue"), QStringLiteral("30")));
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("OrderValue"), 1));
    U->Click(QStringLiteral("city name"), QStringLiteral("Visible"));
    // The name column comes back as title. Settings are matched by result column name, so age and
    // "city name" keep theirs while title starts without the sort position that name had.
    OpenResult(QStringLiteral("SELECT id, name AS title, age, \"city name\" FROM members"));
    EXPECT_EQ(U->Shown(), (QStringList{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("age"),
                                       QStringLiteral("city name")}));
    EXPECT_EQ(U->Cell(QStringLiteral("age"), QStringLiteral("WhereValue")).toString(), QStringLiteral("30"));
    EXPECT_FALSE(U->Bool(QStringLiteral("city name"), QStringLiteral("Visible")));
    EXPECT_TRUE(U->Cell(QStringLiteral("title"), QStringLiteral("OrderValue")).isNull());
    FFrame->SetFilterActive(true);
    FFrame->ApplyFilter();
    // The carried age = 30 finds ids 1, 3 and 5. The new select has no ORDER BY, so the count is
    // checked and not the order.
    EXPECT_EQ(Column(QStringLiteral("id")).size(), 3);
    EXPECT_FALSE(GridColumnVisible(QStringLiteral("city name")));
}

TEST_F(FilterListSqlite, ADoubleClickOnANameSendsItInTheConnectionsQuotes) {
    const int nameColumn = FFrame->GrvFilter->Columns().IndexOfField(QStringLiteral("COLUMN_NAME"));
    // The closing bracket inside the name is doubled, so we]ird becomes [we]]ird] and still reads
    // as one name. A name that needs no quotes, such as age, gets them too.
    FFrame->GrvFilter->OnCellDblClick(U->ViewRow(QStringLiteral("we]ird")), nameColumn);
    FFrame->GrvFilter->OnCellDblClick(U->ViewRow(QStringLiteral("age")), nameColumn);
    // Other cells send nothing.
    FFrame->GrvFilter->OnCellDblClick(
        U->ViewRow(QStringLiteral("age")),
        FFrame->GrvFilter->Columns().IndexOfField(QStringLiteral("WhereValue")));
    EXPECT_EQ(FPage.Inserted, (QStringList{QStringLiteral("[we]]ird]"), QStringLiteral("[age]")}));
}

TEST_F(FilterListSqlite, AnIndexTheTableListDoesNotHoldNamesNoTable) {
    // Lies past the end of the table list whatever its size, even when it is empty. Such an index
    // is stored as -1, and the table name is then empty.
    const int outside = int(FConn->DBTableList().size()) + 3;
    FFrame->SetCuurentDBTableIndex(outside);
    EXPECT_EQ(FFrame->CuurentDBTableIndex(), -1);
    EXPECT_TRUE(FFrame->CuurentDBTableName().isEmpty());
    FFrame->SetCuurentDBTableIndex(-1);
    EXPECT_TRUE(FFrame->CuurentDBTableName().isEmpty());
}

// ---- the filter window -----------------------------------------------------------------------

TEST_F(FilterListSqlite, TheWindowShowsTheListsFilterAndAppliesAHandEditedOne) {
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereOperation"), QStringLiteral("LIKE")));
    ASSERT_TRUE(U->Type(QStringLiteral("name"), QStringLiteral("WhereValue"), QStringLiteral("A%")));
    FFrame->SetFilterActive(true);
    ASSERT_TRUE(FFrame->ActCustom->Execute());
    TFormFilter* w = FFrame->FormFilter();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("SQL1: フィルター"));
    EXPECT_EQ(w->FromMode(), TFromMode::fmFilter);
    // The same text as the module's filter, but with the memo's plain line feed in place of the
    // carriage return and line feed pair.
    EXPECT_EQ(w->Text(), QStringLiteral("name LIKE 'A%'\n"));
    FFrame->ActCustom->Execute();
    EXPECT_EQ(FFrame->FormFilter(), w) << "made once";

    // An OR across two columns, which the list's AND-joined rows don't express. Alice, Adam and
    // Amy match by name and Bob by his NULL age, shown in id order; O'Neil matches neither.
    w->SetText(QStringLiteral("name LIKE 'A%' OR age IS NULL"));
    w->ActFilterExecute();
    EXPECT_TRUE(FMod->Filtered());
    EXPECT_EQ(Column(QStringLiteral("name")), (QStringList{QStringLiteral("Alice"), QStringLiteral("Adam"),
                                                           QStringLiteral("Bob"), QStringLiteral("Amy")}));

    // Ctrl+Enter in the memo applies too.
    w->SetText(QStringLiteral("age > 35"));
    PressKey(w->Memo1, Qt::Key_Return, Qt::ControlModifier);
    // Adam's 41 passes; Bob's NULL age does not count as greater than 35.
    EXPECT_EQ(Column(QStringLiteral("name")), (QStringList{QStringLiteral("Adam")}));
    EXPECT_EQ(w->Text(), QStringLiteral("age > 35")) << "Ctrl+Enter adds no line";
}

TEST_F(FilterListSqlite, AHandFilterTheResultCannotReadLeavesItWholeAndTheTextInTheMemo) {
    FFrame->ActCustom->Execute();
    TFormFilter* w = FFrame->FormFilter();
    ASSERT_NE(w, nullptr);
    w->SetText(QStringLiteral("age = 30"));
    // The list's filter is not switched on in this test: the window applies its text by itself.
    // Three rows first prove that a working filter is in place before the unreadable one replaces
    // it.
    w->ActFilterExecute();
    ASSERT_EQ(Column(QStringLiteral("id")).size(), 3);
    w->SetText(QStringLiteral("age = = 30"));
    EXPECT_ANY_THROW(w->ActFilterExecute());
    EXPECT_FALSE(FMod->Filtered());
    // The result goes back to all five rows, not to the three of the last filter that worked,
    // while the memo keeps the text for correction.
    EXPECT_EQ(Column(QStringLiteral("id")).size(), 5);
    EXPECT_EQ(w->Text(), QStringLiteral("age = = 30"));
}

// A filter pasted from a generated list: a hundred thousand terms filter, and nesting past what
// the filter reads is reported to the user with its position while the result stays whole.
TEST_F(FilterListSqlite, APastedFilterOfAnySizeFiltersOrIsReportedNeverEndingTheProgram) {
    FFrame->ActCustom->Execute();
    TFormFilter* w = FFrame->FormFilter();
    ASSERT_NE(w, nullptr);
    QString list;
    // The terms run from id = 3 to id = 100002, so of the table's ids 1 to 5 just 3, 4 and 5
    // match. The text has to be read and evaluated whole without depth growing with the number of
    // terms.
    for (int i = 0; i < 100000; ++i)
        list += (i ? QStringLiteral("\nOR id = %1") : QStringLiteral("id = %1")).arg(i + 3);
    w->SetText(list);
    PressKey(w->Memo1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(FMod->Filtered());
    EXPECT_EQ(Column(QStringLiteral("id")), (QStringList{"3", "4", "5"}));

    // The application's handler is where the program shows such an error.
    QStringList reported;
    // An error raised while a key is handled goes to this handler and not back through PressKey,
    // so the test collects it here in place of EXPECT_ANY_THROW.
    SetApplicationExceptionHandler([&reported](const Exception& e) { reported << e.Message(); });
    // The first 12000 characters are all opening parentheses, so the reported position 257 shows
    // that reading stopped on nesting depth, long before the condition itself.
    w->SetText(QString(12000, u'(') + QStringLiteral("id = 1") + QString(12000, u')'));
    PressKey(w->Memo1, Qt::Key_Return, Qt::ControlModifier);
    // The handler refers to a local variable, so it is taken off before the ASSERT below, which
    // could leave the test early.
    SetApplicationExceptionHandler({});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("position 257"))) << reported[0].toStdString();
    EXPECT_FALSE(FMod->Filtered());
    EXPECT_EQ(Column(QStringLiteral("id")).size(), 5);
}

TEST_F(FilterListSqlite, TheWindowGoesWithTheList) {
    FFrame->ActCustom->Execute();
    // QPointer turns null when its object is destroyed, which makes it possible to check that the
    // window is gone without touching freed memory.
    QPointer<TFormFilter> w = FFrame->FormFilter();
    ASSERT_TRUE(w);
    // Destroying the list must take its window along. The reset in Disconnect then finds FFrame
    // already empty and does nothing.
    FFrame.reset();
    EXPECT_FALSE(w);
}

// ---- PostgreSQL ------------------------------------------------------------------------------

class FilterListPostgres : public ::testing::Test, protected FilterListDb {
protected:
    void SetUp() override {
        // Without a host the tests are skipped, or fail where ORVANTA_REQUIRE_SERVERS is exactly
        // "1", so a run that needs the servers can't pass by skipping. Both ways leave SetUp
        // before anything is connected.
        if (qgetenv("ORVANTA_TEST_PG_HOST").isEmpty()) {
            if (qgetenv("ORVANTA_REQUIRE_SERVERS") == "1")
                FAIL() << "the PostgreSQL test server is not set (ORVANTA_TEST_PG_HOST)";
            GTEST_SKIP() << "the PostgreSQL test server is not set (ORVANTA_TEST_PG_HOST)";
        }
        auto env = [](const char* name) { return QString::fromLocal8Bit(qgetenv(name)); };
        Connect(
            UnidacTestLines({"ProviderName=PostgreSQL", "Server=" + env("ORVANTA_TEST_PG_HOST"),
                             "Port=" + env("ORVANTA_TEST_PG_PORT"), "Database=" + env("ORVANTA_TEST_PG_DB"),
                             "Username=" + env("ORVANTA_TEST_PG_USER"),
                             "Password=" + env("ORVANTA_TEST_PG_PASSWORD")}),
            QString(), QStringLiteral("\""));
        // A VALUES list needs no table on the server. The casts in the first row set the column
        // types for the other rows, and the second column's name is amount "x", its inner quotes
        // doubled in the SQL.
        OpenResult(QStringLiteral(
            "SELECT * FROM (VALUES (1, 1.25::numeric(10,2), 'Alice'::text, TIMESTAMP '2024-01-02 03:04:05', true, "
            "'A'::char(3)), (2, 2.50, 'Bob', TIMESTAMP '2023-12-31 23:59:59', false, 'B'), "
            "(3, NULL, 'O''Neil', NULL, true, 'C')) AS t(id, \"amount \"\"x\"\"\", name, born, ok, code) ORDER BY id"));
        U = std::make_unique<TFilterListUser>(*FFrame);
    }
    void TearDown() override {
        U.reset();
        Disconnect();
    }
    std::unique_ptr<TFilterListUser> U;
};

TEST_F(FilterListPostgres, ConditionsOnTheServersTypesFindTheirRows) {
    const QString amount = QStringLiteral("amount \"x\"");
    EXPECT_FALSE(U->Bool(amount, QStringLiteral("FieldCltNeedQuote"))) << "a decimal is a number";
    EXPECT_TRUE(U->Bool(QStringLiteral("born"), QStringLiteral("FieldCltNeedQuote")));
    // The char(3) column has a fixed length, which its type name shows by the (FIX) ending.
    EXPECT_TRUE(U->Cell(QStringLiteral("code"), QStringLiteral("FieldTypeName"))
                    .toString()
                    .endsWith(QStringLiteral("(FIX)")));
    // One condition and the ids it should find. A null Operation leaves the operation cell empty,
    // which compares with "=".
    struct TCase {
        const char* Column;
        const char* Operation;
        const char* Value;
        QStringList Ids;
    };
    // LIKE minds the case here: %o% finds Bob but not O'Neil with its capital O. Row 3 has NULL in
    // amount and born, so comparisons on those columns leave it out, and the date written with
    // slashes still splits 2024-01-02 from 2023-12-31.
    const TCase cases[] = {
        {"amount \"x\"", ">", "2", {QStringLiteral("2")}},
        {"amount \"x\"", "<=", "1.25", {QStringLiteral("1")}},
        {"born", ">=", "2024/01/01", {QStringLiteral("1")}},
        {"ok", nullptr, "TRUE", {QStringLiteral("1"), QStringLiteral("3")}},
        {"name", nullptr, "O'Neil", {QStringLiteral("3")}},
        {"name", "LIKE", "%o%", {QStringLiteral("2")}},
        {"id", "<>", "2", {QStringLiteral("1"), QStringLiteral("3")}},
    };
    for (const TCase& c : cases) {
        const QString col = QString::fromUtf8(c.Column);
        ASSERT_TRUE(U->Type(col, QStringLiteral("WhereOperation"),
                            c.Operation ? QString::fromUtf8(c.Operation) : QString()));
        ASSERT_TRUE(U->Type(col, QStringLiteral("WhereValue"), QString::fromUtf8(c.Value)));
        FFrame->SetFilterActive(true);
        FFrame->ApplyFilter();
        EXPECT_EQ(Column(QStringLiteral("id")), c.Ids)
            << c.Column << " " << c.Value << ": " << FMod->Filter().toStdString();
        // Empties the value so that this condition leaves the filter; otherwise the next case
        // would be joined to it by AND.
        ASSERT_TRUE(U->Type(col, QStringLiteral("WhereValue"), QString()));
    }
}

TEST_F(FilterListPostgres, ADoubleClickSendsTheNameInDoubleQuotesWithInnerQuotesDoubled) {
    const int nameColumn = FFrame->GrvFilter->Columns().IndexOfField(QStringLiteral("COLUMN_NAME"));
    // One quote character serves both ends, so each inner one is doubled: amount "x" is sent as
    // "amount ""x""", where the last of the three closing quotes ends the name.
    FFrame->GrvFilter->OnCellDblClick(U->ViewRow(QStringLiteral("amount \"x\"")), nameColumn);
    EXPECT_EQ(FPage.Inserted, (QStringList{QStringLiteral("\"amount \"\"x\"\"\"")}));
}

} // namespace
