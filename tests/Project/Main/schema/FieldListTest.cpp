// The field list and the index frame over real SQLite, PostgreSQL and MySQL schemas: the columns
// and logical names of the shown table, the marks and conditions that build the SELECT (which is
// then run on the database), sort positions, the filter box, the indexes and the open commands.
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/IndexFrame.h"
#include "SchemaPaneSupport.h"
#include "tests/support/CommandDump.h"
#include "tests/support/Screenshot.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Ui/ActionList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <optional>

using namespace SchemaPaneTest;

namespace {

// A main window that records what the field list asked of it.
class TRecordingPage : public IFieldListPage {
public:
    // One OpenDataSet call with its arguments in the order they were passed. OpenDataSet fills it
    // by a braced list, so the order of these fields must stay that of the list.
    struct TCall {
        QString SQL;
        TSelectMode Mode;
        bool DoOpen;
        int Index;
        TCurrentMaxRecordCount MaxRec;
    };
    std::vector<TCall> Calls;
    // What PageFieldList answers. The page does not own it; it stays null until a test points it
    // at a list of its own, which must live as long as the page can be asked.
    TFrameFieldList* Own = nullptr;
    void OpenDataSet(const QString& inSQL, TSelectMode inSelectMode, bool inDoOpen, int inIndex,
                     TCurrentMaxRecordCount inMaxRecordCount) override {
        Calls.push_back({inSQL, inSelectMode, inDoOpen, inIndex, inMaxRecordCount});
    }
    TFrameFieldList* PageFieldList() override { return Own; }
};

// Decides which way an open command goes: while Existing is null the lookup finds nothing and the
// field list has to add a page, and once a test sets Existing the same command has to reuse that
// page. Lookups and additions are logged apart, so a test can also prove that neither took place.
class TRecordingMainForm : public IFieldListMainForm {
public:
    // The pages are held by pointer so that their addresses stay good while the vector grows.
    // Selected, Existing and the references the tests take all point at these objects, and none of
    // them owns one.
    std::vector<std::unique_ptr<TRecordingPage>> Pages;
    std::vector<QStringList> Added; // schema, catalog, table of each added page
    std::vector<QStringList> Asked;
    TRecordingPage* Existing = nullptr; // what GetFormDataSets answers
    IFieldListPage* Selected = nullptr;
    int Floated = 0;
    // The question is logged before it is answered, so Asked stays empty only if the field list
    // never got as far as looking for a page.
    IFieldListPage* GetFormDataSets(const QString& s, const QString& c, const QString& t) override {
        Asked.push_back({s, c, t});
        return Existing;
    }
    IFieldListPage* AddTablePage(const QString& s, const QString& c, const QString& t) override {
        Added.push_back({s, c, t});
        Pages.push_back(std::make_unique<TRecordingPage>());
        return Pages.back().get();
    }
    void SelectPage(IFieldListPage* p) override { Selected = p; }
    void FloatFieldList() override { ++Floated; }
};

// Each test runs once per engine of the Engines suite below, against a schema that Start sets up
// anew. The tests share expected texts, so what differs between servers has to be spelled out in
// the test or its case.
class FieldList : public ::testing::TestWithParam<TEngine>, protected TSchemaFixture {
protected:
    // The order matters: the connection must stand before the list is given the module, and the
    // module and main form must be set before DoCloneCursor(true) opens the cursors the helpers
    // below read. The double quote passed to Start is the one around the names in the expected
    // SELECT texts.
    void SetUp() override {
        QString why;
        if (!Start(GetParam(), QStringLiteral("\""), why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        FList = std::make_unique<TFrameFieldList>();
        FList->resize(700, 400);
        FList->SetDatMod(&FDat);
        FList->SetMainForm(&FMain);
        FList->DoCloneCursor(true);
    }
    void TearDown() override {
        // The list goes before the connection because its cursors work on the connection's schema
        // rows. googletest runs TearDown also after a SetUp that ended early, when FList is still
        // null; reset does nothing then.
        FList.reset();
        Stop();
    }
    // The shown rows of the displayed cursor as "field|field" lines.
    QStringList Shown(const QStringList& fields) {
        QStringList out;
        TMemTable& c = FList->SchemaCltClone();
        // The walk moves the very cursor the grid displays, so the current row is remembered here
        // and restored at the end. Without that, a test that calls this in the middle of its steps
        // would go on with the cursor past the last row.
        const TBookmark keep = c.GetBookmark();
        for (c.First(); !c.Eof(); c.Next()) {
            QStringList cells;
            // Null and the empty string are kept apart: a qty row without a value reads
            // "qty|<null>", one with an empty value "qty|". Booleans come out as True and False.
            for (const QString& f : fields)
                cells << (c.FieldByName(f)->IsNull() ? QStringLiteral("<null>")
                                                     : c.FieldByName(f)->AsString());
            out << cells.join(u'|');
        }
        if (c.BookmarkValid(keep))
            c.GotoBookmark(keep);
        return out;
    }
    // LoadTable comes before SetTableIndex so that the columns are there when the list shows the
    // table. A failed ASSERT leaves only this helper, not the calling test, which then goes on
    // with the table shown before.
    void Show(const QString& table) {
        const int i = TableIndex(table);
        ASSERT_GE(i, 0) << table.toStdString();
        LoadTable(i);
        FList->SetTableIndex(i);
    }
    // Sets a mark of one column as an edit of the displayed cursor (the grid's way in).
    void Mark(const QString& column, const QString& field, const QVariant& value) {
        // Posting is what sets off the list's reactions, such as turning the conditions on, so the
        // value has to go through Edit and Post on this cursor and not into the shared rows
        // directly. Locate must succeed first, as Edit works on whatever row is current. The
        // cursor stays on the marked column afterwards.
        TMemTable& c = FList->SchemaCltClone();
        ASSERT_TRUE(c.Locate(QStringLiteral("COLUMN_NAME"), column)) << column.toStdString();
        c.Edit();
        c.FieldByName(field)->SetValue(value);
        c.Post();
    }
    // Declared before FList and so destroyed after it: the list keeps working with this form and
    // must not outlive it.
    TRecordingMainForm FMain;
    std::unique_ptr<TFrameFieldList> FList;
};

// The expected rows stand in the table's own column order, not sorted by name or by key. A column
// without a logical name or comment gives an empty cell; a null would show as "<null>" and fail
// the comparison.
TEST_P(FieldList, TheShownTableGivesItsColumnsWithLogicalNamesInColumnOrder) {
    Show(QStringLiteral("受注"));
    EXPECT_TRUE(FList->UseJapaneseDef());
    EXPECT_EQ(FList->EditTableName->text(), QStringLiteral("受注"));
    EXPECT_EQ(FList->EditJapaneseTableName->text(), QStringLiteral("受注明細"));
    EXPECT_TRUE(FList->EditJapaneseTableName->isVisibleTo(FList.get()));
    EXPECT_EQ(FList->MemoTableComment->toPlainText(), QStringLiteral("受注の明細行"));
    EXPECT_FALSE(FList->ImgTable->pixmap().isNull());
    EXPECT_EQ(
        Shown({"COLUMN_NAME", "JAPANESE_COLUMN_NAME", "IS_PRIMARY", "IS_NULLABLE", "COMMENT"}),
        (QStringList{"受注番号|受注No|True|False|伝票の番号", "行番号||True|False|", "商品|品名|False|False|",
                     "qty|数量|False|True|個数", "say \"hi\"||False|True|", "o'clock||False|True|"}))
        << Shown({"COLUMN_NAME", "JAPANESE_COLUMN_NAME", "IS_PRIMARY", "IS_NULLABLE", "COMMENT"})
               .join("\n")
               .toStdString();
    // The grid shows the same rows.
    auto* model = static_cast<TDataSetModel*>(nullptr);
    ASSERT_NE(FList->GrvField->Controller(), nullptr);
    model = FList->GrvField->Controller()->Model();
    // The addresses are compared, not the contents: the grid must sit on the same cursor that
    // Shown reads and Mark edits. Other tests rely on this when they click in the grid and then
    // check the result with Shown.
    EXPECT_EQ(model->DataSet(), &FList->SchemaCltClone());
    EXPECT_EQ(FList->GrvField->RowCount(), 6);
    const TGridColumnSet& cols = FList->GrvField->Columns();
    EXPECT_TRUE(cols.Column(cols.IndexOfField(QStringLiteral("JAPANESE_COLUMN_NAME"))).Visible);
    EXPECT_EQ(cols.Column(cols.IndexOfField(QStringLiteral("DATA_TYPE_NAME"))).Caption,
              QStringLiteral("データ型"));
    EXPECT_FALSE(cols.Column(cols.IndexOfField(QStringLiteral("IS_FIXEDCHAR"))).Visible);

    // Another table replaces the rows; a free SQL text shows "SQL" and no columns.
    Show(QStringLiteral("customers"));
    EXPECT_EQ(Shown({"COLUMN_NAME", "JAPANESE_COLUMN_NAME"}), (QStringList{"id|顧客ID", "name|顧客名"}));
    // An index of -1 stands for no table, the state of a free SQL text.
    FList->SetTableIndex(-1);
    EXPECT_EQ(FList->EditTableName->text(), QStringLiteral("SQL"));
    EXPECT_EQ(FList->EditJapaneseTableName->text(), QString());
    EXPECT_EQ(FList->GrvField->RowCount(), 0);
}

// One switch has to reach four places: the grid column, the title, the table comment and the
// nested index frame. The list is never shown here, so isVisible would be false in any case;
// isVisibleTo asks whether the widget would appear if the list did.
TEST_P(FieldList, WithoutLogicalNamesTheirColumnAndTitleAreHidden) {
    Show(QStringLiteral("受注"));
    FList->SetUseJapaneseDef(false);
    const TGridColumnSet& cols = FList->GrvField->Columns();
    EXPECT_FALSE(cols.Column(cols.IndexOfField(QStringLiteral("JAPANESE_COLUMN_NAME"))).Visible);
    EXPECT_FALSE(FList->EditJapaneseTableName->isVisibleTo(FList.get()));
    EXPECT_FALSE(FList->MemoTableComment->isVisibleTo(FList.get()));
    EXPECT_FALSE(FList->FrIndex->UseJapaneseDef());
}

// One set of marks, the SELECT it must give and the rows that SELECT must find. The cases are
// filled by position, so a case that sets PgRefuses has to write out std::nullopt for PgRows
// before it; the defaults let the other cases stop at Rows.
struct TMarkCase {
    const char* Name;
    // Marks: column, field, value, in order.
    std::vector<std::tuple<const char*, const char*, QVariant>> Marks;
    // Applied after the marks, because a mark turns the switch on by itself. A case with marks and
    // false here therefore checks that the marks stay without effect once the switch is off.
    bool On; // ActJyoukeinOn
    // The formatted text (lines joined by CR LF); nullptr: not compared.
    const char* Expected;
    // What running the text gives: the rows' first column, or nullopt when the database refuses it.
    std::optional<QStringList> Rows;
    std::optional<QStringList> PgRows = std::nullopt; // PostgreSQL's answer when it differs
    // PostgreSQL must reject the statement as it compares strictly by type: an integer column has
    // no LIKE, and '5 OR 1=1' cannot be read as an integer.
    bool PgRefuses = false;
    std::optional<QStringList> MyRows = std::nullopt; // MySQL's answer when it differs
};

// The expected rows rest on four rows whose 受注番号 is 1, 1, 2 and 3. Only row 2 has a null qty. One
// row of order 1 holds 5 and the other a number over 10 that begins with 5, so LIKE '5%' gives "1"
// twice, while = 5, or > 10 together with 受注番号 = 1, gives it once. Changing the fixture's rows
// means going through these cases again.
const std::vector<TMarkCase>& MarkCases() {
    const QVariant null;
    // In the sorting case 行番号 is marked first but has position 2, and 受注番号 has position 1 and kind
    // 2. The text must give "受注番号" DESC before "行番号", so the position decides and not the order of
    // marking; kind 1 adds no word. The column list ignores positions and follows the table's
    // column order.
    static const std::vector<TMarkCase> cases = {
        {"NoMarksAndConditionsOff",
         {},
         false,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\n",
         QStringList{"1", "1", "2", "3"}},
        {"MarksAreIgnoredWhileConditionsAreOff",
         {{"qty", "WhereValue", "5"}, {"商品", "Visible", true}},
         false,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\n",
         QStringList{"1", "1", "2", "3"}},
        {"NotEqualWithoutValueIsNotNull",
         {{"qty", "WhereOperation", "<>"}, {"qty", "WhereCheck", true}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"qty\" IS NOT NULL\r\n",
         QStringList{"1", "1", "3"}},
        {"EqualWithoutValueIsNull",
         {{"qty", "WhereOperation", "="}, {"qty", "WhereCheck", true}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"qty\" IS NULL\r\n",
         QStringList{"2"}},
        {"NoOperatorWithoutValueIsNull", {{"qty", "WhereCheck", true}}, true, nullptr, QStringList{"2"}},
        {"EqualFiveOnAnIntegerIsBare",
         {{"qty", "WhereOperation", "="}, {"qty", "WhereValue", "5"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"qty\" = 5\r\n",
         QStringList{"1"}},
        {"EqualFiveOnTextIsQuoted",
         {{"o'clock", "WhereValue", "5"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"o'clock\" = '5'\r\n",
         QStringList{"2"}},
        {"LikeOnAnIntegerIsQuoted",
         {{"qty", "WhereOperation", "LIKE"}, {"qty", "WhereValue", "5%"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"qty\" LIKE '5%'\r\n",
         QStringList{"1", "1"},
         std::nullopt,
         true},
        {"AQuoteInAValueIsDoubled",
         {{"商品", "WhereValue", "O'Brien"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"商品\" = 'O''Brien'\r\n",
         QStringList{"1"}},
        {"ATextValueCannotEndItsLiteral",
         {{"商品", "WhereValue", "'; DROP TABLE customers; --"}},
         true,
         nullptr,
         QStringList{"2"}},
        {"ABackslashStaysInsideItsLiteral",
         {{"商品", "WhereValue", "back\\slash"}},
         true,
         nullptr,
         QStringList{"3"}},
        {"ANumericColumnNeverTakesSqlForAValue",
         {{"qty", "WhereValue", "5 OR 1=1"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"qty\" = '5 OR 1=1'\r\n",
         QStringList{},
         std::nullopt,
         true,
         // MySQL reads the literal's leading number; the rest is never SQL.
         QStringList{"1"}},
        {"TwoConditionsAreJoinedWithAnd",
         {{"受注番号", "WhereValue", "1"}, {"qty", "WhereOperation", ">"}, {"qty", "WhereValue", "10"}},
         true,
         "SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"受注番号\" = 1\r\n AND \"qty\" > 10\r\n",
         QStringList{"1"}},
        {"SortPositionsThenColumnOrder",
         {{"行番号", "OrderValue", 2},
          {"行番号", "OrderKind", 1},
          {"受注番号", "OrderValue", 1},
          {"受注番号", "OrderKind", 2},
          {"受注番号", "Visible", true},
          {"行番号", "Visible", true}},
         true,
         "SELECT\r\n     \"受注番号\"\r\n   , \"行番号\"\r\nFROM\r\n     \"受注\"\r\nORDER BY\r\n     \"受注番号\" "
         "DESC\r\n   , \"行番号\"\r\n",
         QStringList{"3", "2", "1", "1"}},
        {"QuotedNamesInTheColumnList",
         {{"o'clock", "Visible", true},
          {"say \"hi\"", "Visible", true},
          {"say \"hi\"", "WhereValue", "a\"b"}},
         true,
         "SELECT\r\n     \"say \"\"hi\"\"\"\r\n   , \"o'clock\"\r\nFROM\r\n     \"受注\"\r\nWHERE\r\n     \"say "
         "\"\"hi\"\"\" = 'a\"b'\r\n",
         QStringList{"a\"b"}},
    };
    return cases;
}

TEST_P(FieldList, MarksBuildTheSelectThatTheDatabaseRuns) {
    for (const TMarkCase& c : MarkCases()) {
        SCOPED_TRACE(c.Name);
        // The marks live in the connection's schema rows and not in the list, so closing the
        // cursors does not remove them. They are closed while those rows are edited underneath and
        // opened again once the rows are clear.
        FList->DoCloneCursor(false);
        // Marks of the previous case are cleared on the shared rows.
        TMemTable& all = FConn->FieldSchemaClt();
        // This goes through the rows of every loaded table, and Clear makes the six fields null
        // rather than false or empty, so each case starts as if no mark had ever been made.
        for (all.First(); !all.Eof(); all.Next()) {
            all.Edit();
            for (const char* f :
                 {"Visible", "WhereCheck", "WhereOperation", "WhereValue", "OrderValue", "OrderKind"})
                all.FieldByName(QString::fromLatin1(f))->Clear();
            all.Post();
        }
        FList->DoCloneCursor(true);
        Show(QStringLiteral("受注"));
        // The same list serves all the cases, so the switch may still be on from the one before.
        // Left on, it would let the check that a mark turns it on pass without the mark doing
        // anything.
        FList->ActJyoukeinOn->SetChecked(false);
        for (const auto& [column, field, value] : c.Marks)
            Mark(QString::fromUtf8(column), QString::fromLatin1(field), value);
        if (!c.Marks.empty()) {
            EXPECT_TRUE(FList->ActJyoukeinOn->Checked()) << "a mark turns the conditions on";
        }
        // Has the last word over what the marks did to the switch, so it must come after them and
        // before the SELECT is built.
        FList->ActJyoukeinOn->SetChecked(c.On);
        const QString sql = FList->MakeSelectSQL();
        if (c.Expected) {
            EXPECT_EQ(sql, QString::fromUtf8(c.Expected));
        }
        const bool refused = GetParam() == TEngine::Postgres && c.PgRefuses;
        // Both outcomes are checked: a statement that should be refused but runs fails inside the
        // try, and one that should run but is refused fails in the handler, which prints the
        // server's message.
        try {
            QStringList rows = Select(sql);
            // Select gives a row as its fields joined by "|"; only the first is compared. Under
            // SELECT * that is 受注番号, otherwise the first column in the list.
            for (QString& r : rows)
                r = r.section(u'|', 0, 0);
            EXPECT_FALSE(refused) << "the database ran " << sql.toStdString();
            // The server's own answer is taken only for that server and only if the case gives
            // one; otherwise Rows counts. For the value "5 OR 1=1" SQLite is held to no rows and
            // MySQL to "1", the row whose qty is 5.
            const std::optional<QStringList>& want = GetParam() == TEngine::Postgres && c.PgRows ? c.PgRows
                                                     : GetParam() == TEngine::MySql && c.MyRows  ? c.MyRows
                                                                                                 : c.Rows;
            // Relies on Rows being set in every case, also in those PostgreSQL refuses, because it
            // is read before the refusal is looked at.
            QStringList expected = *want;
            // Without an ORDER BY the database picks the order.
            if (!sql.contains(QStringLiteral("ORDER BY"))) {
                rows.sort();
                expected.sort();
            }
            if (!refused) {
                EXPECT_EQ(rows, expected) << sql.toStdString();
            }
        } catch (const std::exception& e) {
            EXPECT_TRUE(refused) << e.what() << "\n" << sql.toStdString();
        }
        // Nothing a value held reached the database as a statement of its own.
        EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM customers")), QStringList{"0"});
    }
}

// Two switches are involved: WhereCheck belongs to the column, ActJyoukeinOn to the whole list. A
// value sets both. Posting an empty string clears the column's WhereCheck to false, not to null,
// so no "IS NULL" condition is left behind by an emptied value.
TEST_P(FieldList, AValueTurnsItsConditionOnAndEmptyingItTurnsItOff) {
    Show(QStringLiteral("受注"));
    EXPECT_FALSE(FList->ActJyoukeinOn->Checked());
    Mark(QStringLiteral("qty"), QStringLiteral("WhereValue"), QStringLiteral("7"));
    EXPECT_TRUE(FList->ActJyoukeinOn->Checked());
    EXPECT_EQ(Shown({"COLUMN_NAME", "WhereCheck"}).filter(QStringLiteral("qty")), QStringList{"qty|True"});
    Mark(QStringLiteral("qty"), QStringLiteral("WhereValue"), QString());
    EXPECT_EQ(Shown({"COLUMN_NAME", "WhereCheck"}).filter(QStringLiteral("qty")), QStringList{"qty|False"});
}

TEST_P(FieldList, AllShownOrAllHiddenTouchesOnlyTheShownTable) {
    Show(QStringLiteral("customers"));
    const QStringList before = Shown({"Visible"});
    Show(QStringLiteral("受注"));
    // Brings the commands up to date with the table just shown. Execute answers false for a
    // command that is disabled, which would fail the next line.
    FList->UpdateCommands();
    ASSERT_TRUE(FList->ActAllShow->Execute());
    EXPECT_TRUE(FList->ActJyoukeinOn->Checked());
    EXPECT_EQ(Shown({"Visible"}), QStringList(6, QStringLiteral("True")));
    EXPECT_TRUE(FList->MakeSelectSQL().startsWith(QStringLiteral("SELECT\r\n     \"受注番号\"\r\n")));
    ASSERT_TRUE(FList->ActAllHide->Execute());
    EXPECT_EQ(Shown({"Visible"}), QStringList(6, QStringLiteral("False")));
    // All hidden: the column list falls back to every column.
    EXPECT_TRUE(FList->MakeSelectSQL().startsWith(QStringLiteral("SELECT\r\n     *\r\n")));
    // The columns are marked as shown once more so that customers is compared while 受注 carries
    // True in every row. A command that reached beyond the shown table would then differ from the
    // state noted at the start.
    ASSERT_TRUE(FList->ActAllShow->Execute());
    Show(QStringLiteral("customers"));
    EXPECT_EQ(Shown({"Visible"}), before);
}

TEST_P(FieldList, ConditionValuesAreRememberedPerColumn) {
    Show(QStringLiteral("受注"));
    Mark(QStringLiteral("商品"), QStringLiteral("WhereValue"), QStringLiteral("りんご"));
    // The condition is taken out again before the SELECT is built, so the value has to be
    // remembered although it plays no part in the text.
    Mark(QStringLiteral("商品"), QStringLiteral("WhereCheck"), false);
    FList->MakeSelectSQL();
    const QStringList* h = FCommon.GetWhereHistoryPickList(QStringLiteral("商品"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*h, QStringList{"りんご"});
}

// Each text finds one column by another route. "Q" finds qty, so case does not count; "品" is in
// both the physical name 商品 and its logical name 品名 and still gives one row; "no" is found only in
// 受注No, the logical name of 受注番号. Typing also turns the filter button on by itself.
TEST_P(FieldList, TheFilterBoxNarrowsByPhysicalOrLogicalName) {
    Show(QStringLiteral("受注"));
    FList->EditFilter->setEditText(QStringLiteral("Q"));
    EXPECT_TRUE(FList->ActShibori->Checked());
    EXPECT_EQ(Shown({"COLUMN_NAME"}), QStringList{"qty"});
    FList->EditFilter->setEditText(QStringLiteral("品"));
    EXPECT_EQ(Shown({"COLUMN_NAME"}), QStringList{"商品"});
    FList->EditFilter->setEditText(QStringLiteral("no"));
    EXPECT_EQ(Shown({"COLUMN_NAME"}), QStringList{"受注番号"});
    // Clearing the box turns the filter off and shows every column.
    FList->EditFilter->setEditText(QString());
    EXPECT_FALSE(FList->ActShibori->Checked());
    EXPECT_EQ(Shown({"COLUMN_NAME"}).size(), 6);
    // The filter button on with an empty box shows nothing.
    FList->UpdateCommands();
    ASSERT_TRUE(FList->ActShibori->Execute());
    EXPECT_TRUE(FList->ActShibori->Checked());
    EXPECT_EQ(Shown({"COLUMN_NAME"}), QStringList{});
    // The builder ignores the filter text.
    FList->ActJyoukeinOn->SetChecked(true);
    // The displayed cursor is filtered down to nothing at this point, while the text must still
    // name the table. SchemaCltClone2 is a second cursor, apart from the one that Shown reads.
    FList->SchemaCltClone2().First();
    EXPECT_TRUE(FList->MakeSelectSQL().contains(QStringLiteral("\"受注\"")));
}

TEST_P(FieldList, TheIndexFrameListsTheTablesIndexesAndTheirColumns) {
    Show(QStringLiteral("受注"));
    TFrameIndex& ix = *FList->FrIndex;
    QStringList names;
    for (int i = 0; i < ix.CmbIndex->count(); ++i)
        names << ix.CmbIndex->itemText(i);
    EXPECT_TRUE(names.contains(QStringLiteral("受注_商品"))) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("idx 'q'"))) << names.join(", ").toStdString();
    // The third index is not checked by name, only by number; the names are printed if the count
    // is off.
    EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();
    EXPECT_EQ(ix.CmbIndex->currentIndex(), 0);
    ix.CmbIndex->setCurrentIndex(int(names.indexOf(QStringLiteral("受注_商品"))));
    // Works like Shown but on the index frame's cursor, and leaves it past the last row, as
    // nothing here depends on the current row.
    auto rows = [&](const QStringList& fields) {
        QStringList out;
        TMemTable& c = ix.IndexSchemaCltClone();
        for (c.First(); !c.Eof(); c.Next()) {
            QStringList cells;
            for (const QString& f : fields)
                cells << (c.FieldByName(f)->IsNull() ? QStringLiteral("<null>")
                                                     : c.FieldByName(f)->AsString());
            out << cells.join(u'|');
        }
        return out;
    };
    // The columns stand in the order of the index, 商品 before 行番号, which is the reverse of their
    // order in the table. The logical names have to be found for index columns too.
    EXPECT_EQ(rows({"COLUMN_NAME", "JAPANESE_COLUMN_NAME", "IS_UNIQUE"}),
              (QStringList{"商品|品名|True", "行番号||True"}));
    EXPECT_EQ(ix.GrvIndex->RowCount(), 2);
    // A name with quotes in it is compared as it stands.
    ix.CmbIndex->setCurrentIndex(int(names.indexOf(QStringLiteral("idx 'q'"))));
    EXPECT_EQ(rows({"COLUMN_NAME", "IS_UNIQUE"}), (QStringList{"qty|False"}));
    // Another table: its own indexes only.
    Show(QStringLiteral("customers"));
    EXPECT_EQ(ix.CmbIndex->count(), 1);
    // Closing the cursors has to empty everything that was shown, the nested index frame included,
    // and to reset the table index to -1, so that no command can still refer to the old table.
    FList->DoCloneCursor(false);
    EXPECT_EQ(ix.CmbIndex->count(), 0);
    EXPECT_EQ(ix.GrvIndex->RowCount(), 0);
    EXPECT_EQ(FList->TableIndex(), -1);
    EXPECT_EQ(FList->GrvField->RowCount(), 0);
}

TEST_P(FieldList, OpeningFindsThePageOfTheTableOrAddsOne) {
    Show(QStringLiteral("受注"));
    FList->UpdateCommands();
    ASSERT_TRUE(FList->ActOpenTable->Enabled());
    TFrameFieldList own;
    // Turned on without a mark, so the text stays a plain SELECT * while there is a switch state
    // to hand over to the page's own list further down.
    FList->ActJyoukeinOn->SetChecked(true);
    ASSERT_TRUE(FList->ActOpenTable100->Execute());
    ASSERT_EQ(FMain.Pages.size(), 1u);
    // Schema and catalog names differ between the engines, so the expected ones are read from the
    // connection's table list at the index the field list reports.
    const TTableInfo& shown = FConn->DBTableList()[size_t(FList->TableIndex())];
    EXPECT_EQ(FMain.Added[0], (QStringList{shown.SchemaName, shown.CatalogName, "受注"}));
    TRecordingPage& page = *FMain.Pages[0];
    EXPECT_EQ(FMain.Selected, &page);
    ASSERT_EQ(page.Calls.size(), 1u);
    EXPECT_EQ(page.Calls[0].Mode, TSelectMode::smTable);
    EXPECT_TRUE(page.Calls[0].DoOpen);
    EXPECT_EQ(page.Calls[0].Index, FList->TableIndex());
    EXPECT_EQ(page.Calls[0].MaxRec, TCurrentMaxRecordCount::cmr100);
    EXPECT_EQ(page.Calls[0].SQL, QStringLiteral("SELECT\r\n     *\r\nFROM\r\n     \"受注\"\r\n"));

    // The page that shows the table already is used again; its own list takes the switch.
    page.Own = &own;
    // From here on the lookup succeeds. The number of pages must stay at 1 and the calls must pile
    // up on the same page: the second from opening, the third from showing the SQL, the fourth
    // from Enter.
    FMain.Existing = &page;
    ASSERT_TRUE(FList->ActOpenTable->Execute());
    EXPECT_EQ(FMain.Pages.size(), 1u);
    ASSERT_EQ(page.Calls.size(), 2u);
    EXPECT_EQ(page.Calls[1].MaxRec, TCurrentMaxRecordCount::cmrCurrentAll);
    EXPECT_TRUE(own.ActJyoukeinOn->Checked());
    // "SQL" puts the text into the page without running it.
    ASSERT_TRUE(FList->ActShowSQL->Execute());
    ASSERT_EQ(page.Calls.size(), 3u);
    EXPECT_FALSE(page.Calls[2].DoOpen);
    EXPECT_EQ(page.Calls[2].MaxRec, TCurrentMaxRecordCount::cmrAll);
    // Enter in the grid opens the table.
    FList->GrvField->setFocus();
    QTest::keyClick(FList->GrvField, Qt::Key_Return);
    EXPECT_EQ(page.Calls.size(), 4u);
    // The pin asks the window to float the list.
    FList->BtnPin->click();
    EXPECT_EQ(FMain.Floated, 1);
    // The pin works as a plain button: a click asks for the floating window and must not leave it
    // pressed in.
    EXPECT_FALSE(FList->BtnPin->isChecked());

    // Without a shown table the open commands are off.
    FList->SetTableIndex(-1);
    FList->UpdateCommands();
    EXPECT_FALSE(FList->ActOpenTable->Enabled());
    // Checks the command itself and not only its look: a disabled command must also turn down a
    // direct Execute, since there is no table to build a SELECT for.
    EXPECT_FALSE(FList->ActOpenTable->Execute());
}

TEST_P(FieldList, ClicksOnTheMarkColumnsStoreAtOnce) {
    Show(QStringLiteral("受注"));
    // The list has to be on screen and laid out before cells have a rectangle to click on. The
    // column is then scrolled into view, because CellRect is empty for a cell that is not visible.
    FList->show();
    TGridBandedTableView& g = *FList->GrvField;
    const int visible = g.Columns().IndexOfField(QStringLiteral("Visible"));
    g.MakeColumnVisible(visible);
    const QRect r = g.CellRect(2, visible);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(Shown({"COLUMN_NAME", "Visible"})[2], QStringLiteral("商品|True"));
    // The browse state proves that the click posted its change. A row left in edit would show the
    // new value too, but the SELECT built next could miss it.
    EXPECT_EQ(FList->SchemaCltClone().State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(FList->ActJyoukeinOn->Checked());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(Shown({"COLUMN_NAME", "Visible"})[2], QStringLiteral("商品|False"));
}

TEST_P(FieldList, TheDropDownsOfTheMarksWriteWhatWasChosen) {
    Show(QStringLiteral("受注"));
    FList->show();
    TGridBandedTableView& g = *FList->GrvField;
    // Clicks a cell and returns the combo box the grid opens as its editor. ASSERT cannot be used
    // in a lambda that returns a value, so the checks here only report and each caller has to test
    // for null. findChild takes the first combo box under the viewport, so an earlier editor must
    // be gone before the next call.
    auto open = [&](const char* field, int row) -> QComboBox* {
        const int column = g.Columns().IndexOfField(QString::fromLatin1(field));
        g.MakeColumnVisible(column);
        const QRect r = g.CellRect(row, column);
        EXPECT_FALSE(r.isEmpty());
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        auto* box = g.viewport()->findChild<QComboBox*>();
        EXPECT_NE(box, nullptr) << field;
        return box;
    };
    QComboBox* op = open("WhereOperation", 3);
    ASSERT_NE(op, nullptr);
    const int ne = op->findText(QStringLiteral("<>"));
    ASSERT_GE(ne, 0);
    op->setCurrentIndex(ne);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to stand for picking the entry.
    emit op->activated(ne);
    // An editor closed with deleteLater lives on until the event loop deletes it, and no loop runs
    // in the test. Handling the deferred deletes here keeps the next open from finding the old
    // box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Shown({"COLUMN_NAME", "WhereOperation"})[3], QStringLiteral("qty|<>"));
    QComboBox* kind = open("OrderKind", 3);
    ASSERT_NE(kind, nullptr);
    kind->setCurrentIndex(kind->findText(QStringLiteral("降順")));
    emit kind->activated(kind->currentIndex());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The drop-down shows 降順 but the row stores 2, the kind that the builder writes as DESC.
    EXPECT_EQ(Shown({"COLUMN_NAME", "OrderKind"})[3], QStringLiteral("qty|2"));
    // The remembered values of the column are offered; Escape leaves the value as it was.
    FCommon.AddWhereHistory(QStringLiteral("qty"), QStringLiteral("42"));
    QComboBox* value = open("WhereValue", 3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->count(), 1);
    EXPECT_EQ(value->itemText(0), QStringLiteral("42"));
    value->setEditText(QStringLiteral("9"));
    QTest::keyClick(value, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Shown({"COLUMN_NAME", "WhereValue"})[3], QStringLiteral("qty|<null>"));
    value = open("WhereValue", 3);
    ASSERT_NE(value, nullptr);
    value->setEditText(QStringLiteral("9"));
    QTest::keyClick(value, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Shown({"COLUMN_NAME", "WhereValue", "WhereCheck"})[3], QStringLiteral("qty|9|True"));
    // The operator is still the "<>" chosen at the start of the test, so the text proves that
    // operator and value, entered through separate editors, meet in one condition.
    EXPECT_TRUE(FList->MakeSelectSQL().contains(QStringLiteral("\"qty\" <> 9")));
}

TEST_P(FieldList, TheOpenMenuShowsTheLimiterAndTheCountSwitch) {
    Show(QStringLiteral("受注"));
    FNode.SetRecordCountLimiter(true);
    FNode.SetMaxRecordCount(1000);
    FConn->SetQueryRecCount(true);
    // Stands for opening the menu. The caption and the check mark are brought up to date at this
    // signal, so the settings have to be made before it, and a later change shows only at the next
    // opening.
    emit FList->BsiOpenMenu->aboutToShow();
    EXPECT_EQ(FList->ActOpenTable->Caption(), QStringLiteral("すべて取得 (リミッター:1000件)"));
    EXPECT_TRUE(FList->ActSelectCount->Checked());
    EXPECT_EQ(FList->ActOpenTableNative->Visible(), !FConn->NativeDatasetName().isEmpty());
    FNode.SetRecordCountLimiter(false);
    emit FList->BsiOpenMenu->aboutToShow();
    EXPECT_EQ(FList->ActOpenTable->Caption(), QStringLiteral("すべて取得"));
}

// A condition value is written for the server the SELECT reaches, in the mode its session is in:
// over the native driver and over ODBC, with backslash escapes on and off, each text finds
// exactly the row that holds it and nothing else runs.
struct TLiteralRoute {
    // Becomes part of the test's name, for which googletest takes only ASCII letters, digits and
    // underscores, each name once.
    const char* Name;
    TEngine Engine;
    const char* Mode; // puts the field list's session into the mode; empty: the server's default
};
// Lets googletest print a route by its name in its messages; without it the bytes of the struct
// would be shown.
void PrintTo(const TLiteralRoute& r, std::ostream* os) {
    *os << r.Name;
}

class FieldListLiterals : public ::testing::TestWithParam<TLiteralRoute>, protected TSchemaFixture {
protected:
    void SetUp() override {
        QString why;
        // The MariaDB ODBC driver answers no columns for a filtered catalog call: the module asks
        // to read them without the filter.
        if (GetParam().Engine == TEngine::MySqlOdbc)
            ScriptedDialogs().ExpectMessage(mrYes);
        if (!Start(GetParam().Engine, QStringLiteral("\""), why))
            UNI_SKIP_FOR_MISSING_SERVER(why);
        // The mode has to be set on the session before a SELECT is built, as the same text must be
        // written differently in each mode. An empty string leaves the server's default.
        if (*GetParam().Mode)
            Sql(QString::fromUtf8(GetParam().Mode));
        FList = std::make_unique<TFrameFieldList>();
        FList->SetDatMod(&FDat);
        FList->SetMainForm(&FMain);
        FList->DoCloneCursor(true);
    }
    void TearDown() override {
        FList.reset();
        Stop();
    }
    TRecordingMainForm FMain;
    std::unique_ptr<TFrameFieldList> FList;
};

TEST_P(FieldListLiterals, AValueFindsExactlyItsRowAndNothingElseRuns) {
    // A single backslash shows why the mode counts. Where backslash escapes, '\' would take the
    // closing quote into the literal, so the backslash must be doubled; where it does not, a
    // doubled one looks for two backslashes and finds no row. The other texts mix backslashes,
    // quotes, comment marks and characters outside ASCII.
    const QStringList texts = {
        QStringLiteral("\\' OR 1=1 -- "),
        QStringLiteral("'); DROP TABLE customers; --"),
        QStringLiteral("\\"),
        QStringLiteral("\\\\'"),
        QStringLiteral("c:\\dir\\"),
        QStringLiteral("日本語の'値'\\です"),
    };
    // The rows go in as bound values, so they hold exactly the texts.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TUniQuery q(&FConn->MainConnection);
        q.SetSQL(
            QStringLiteral("INSERT INTO \"受注\" (\"受注番号\", \"行番号\", \"商品\") VALUES (:n, 9, :v)"));
        // The texts get the numbers 100 to 105, clear of the fixture's 1 to 3, so the number a
        // SELECT returns tells which text was found.
        q.ParamByName(QStringLiteral("n")).SetAsInteger(int(100 + i));
        q.ParamByName(QStringLiteral("v")).SetValue(TUniValue::FromText(texts[i]));
        q.ParamByName(QStringLiteral("v")).SetDataType(TUniDataType::dtString);
        q.Execute();
    }
    const int index = TableIndex(QStringLiteral("受注"));
    ASSERT_GE(index, 0);
    if (GetParam().Engine == TEngine::MySqlOdbc)
        ScriptedDialogs().ExpectMessage(mrYes);
    LoadTable(index);
    // Drops an answer that was scripted but not asked for, so that it cannot meet a later dialog.
    ScriptedDialogs().Clear();
    FList->SetTableIndex(index);
    TMemTable& c = FList->SchemaCltClone();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        ASSERT_TRUE(c.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("商品")));
        c.Edit();
        // The value replaces the one of the round before on the same column, so there is a single
        // condition at a time. No operator is set, and a value without one is compared with "=".
        c.FieldByName(QStringLiteral("WhereValue"))->SetValue(texts[i]);
        c.Post();
        const QString sql = FList->MakeSelectSQL();
        QStringList rows;
        ASSERT_NO_THROW(rows = Select(sql)) << sql.toStdString();
        for (QString& r : rows)
            r = r.section(u'|', 0, 0);
        EXPECT_EQ(rows, QStringList{QString::number(100 + i)}) << sql.toStdString();
    }
    EXPECT_EQ(Select(QStringLiteral("SELECT COUNT(*) FROM customers")), QStringList{"0"});
}

// With standard_conforming_strings off, PostgreSQL treats a backslash in an ordinary literal as an
// escape; NO_BACKSLASH_ESCAPES takes that meaning away in MariaDB. It is appended to sql_mode and
// does not replace it, because the names in double quotes need the ANSI_QUOTES mode that is
// already set there.
const TLiteralRoute kLiteralRoutes[] = {
    {"SQLite", TEngine::Sqlite, ""},
    {"PostgreSQL", TEngine::Postgres, ""},
    {"PostgreSQLBackslashEscapes", TEngine::Postgres, "SET standard_conforming_strings = off"},
    {"MariaDB", TEngine::MySql, ""},
    {"MariaDBNoBackslashEscapes", TEngine::MySql,
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
    {"MariaDBOverOdbc", TEngine::MySqlOdbc, ""},
    {"MariaDBOverOdbcNoBackslashEscapes", TEngine::MySqlOdbc,
     "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
};
INSTANTIATE_TEST_SUITE_P(Routes, FieldListLiterals, ::testing::ValuesIn(kLiteralRoutes),
                         [](const auto& info) { return std::string(info.param.Name); });

// An operator the list does not offer (a stored "!=", say) is refused with the filter list's
// message, before any page is touched; an operator of the list in another case is taken.
TEST_P(FieldList, AnOperatorOutsideTheListIsRefused) {
    Show(QStringLiteral("受注"));
    // The row itself takes the operator without complaint; the refusal comes when the SELECT is
    // built.
    Mark(QStringLiteral("qty"), QStringLiteral("WhereOperation"), QStringLiteral("!="));
    Mark(QStringLiteral("qty"), QStringLiteral("WhereValue"), QStringLiteral("50"));
    try {
        FList->MakeSelectSQL();
        ADD_FAILURE() << "the builder took \"!=\"";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("qty の条件 \"!=\" は使えません。"));
    }
    // Opening must build the text before it looks for a page. Asked being empty as well as Added
    // shows that not even the lookup was reached.
    EXPECT_THROW(FList->OpenTableExecute(TCurrentMaxRecordCount::cmrCurrentAll), Exception);
    EXPECT_TRUE(FMain.Added.empty()) << "a page was added for a refused condition";
    EXPECT_TRUE(FMain.Asked.empty());

    // The lower-case entry is accepted and written as the list has it, in capitals. The value 50
    // is quoted although qty is an integer, because LIKE compares text.
    Mark(QStringLiteral("qty"), QStringLiteral("WhereOperation"), QStringLiteral("like"));
    EXPECT_TRUE(FList->MakeSelectSQL().contains(QStringLiteral("\"qty\" LIKE '50'")));
}

// The tool bars and the open drop-down show commands of the field list's own list, each by its
// id; the whole picture, with a table shown, is written beside the screenshots as
// field_list_commands_<engine>.txt.
TEST_P(FieldList, TheToolBarsAndTheOpenMenuRunCommandsOfTheListsOwn) {
    Show(QStringLiteral("受注"));
    // Updates the commands for the table just shown, so that the dump has the state a user would
    // see and not the one from before.
    FList->ActionList1->UpdateActions();
    QSet<QString> ids;
    for (TAction* a : FList->ActionList1->Actions()) {
        // The names must be unique because the loop below finds the command of a placed entry by
        // its name alone.
        EXPECT_FALSE(ids.contains(a->Name())) << a->Name().toStdString();
        ids.insert(a->Name());
    }
    QString dump = DumpCommands(*FList->ActionList1);
    for (QWidget* w : std::initializer_list<QWidget*>{FList->BarTop, FList->BsiOpenMenu, FList->BarBottom}) {
        int entries = 0;
        for (QAction* a : w->actions()) {
            // Separators and entries without an object name carry no command id, so there is
            // nothing to look up for them.
            if (a->isSeparator() || a->objectName().isEmpty())
                continue;
            TAction* command = FList->ActionList1->Find(a->objectName());
            // The entry must be the command's own QAction. A separate action with the same name
            // would pass the lookup but would not follow the command's caption, check mark and
            // enabled state.
            EXPECT_TRUE(command && command->Action() == a) << a->text().toStdString();
            ++entries;
        }
        // Keeps the loop from passing because it skipped everything.
        EXPECT_GE(entries, 2);
        dump += QStringLiteral("placed\n") + DumpPlacements(w);
    }
    // Opening a file for writing does not create its folder, so that is made first. The engine in
    // the file name keeps the runs from overwriting one another.
    QDir().mkpath(ScreenshotFolder());
    QFile file(QDir(ScreenshotFolder())
                   .filePath(QStringLiteral("field_list_commands_%1.txt")
                                 .arg(QString::fromLatin1(EngineName(GetParam())))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(dump.toUtf8());
}

// The ODBC route is left to the literal tests above, whose SetUp scripts the answer its driver
// needs.
INSTANTIATE_TEST_SUITE_P(Engines, FieldList,
                         ::testing::Values(TEngine::Sqlite, TEngine::Postgres, TEngine::MySql),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

} // namespace
