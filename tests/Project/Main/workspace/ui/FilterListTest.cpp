// The column filter list over a result the test builds in memory: the filter text and the sort
// list the rows give, how a rebuild carries the user's settings, the narrowing, and the rows'
// own rules (no deleting, a value checks its row, only the listed operators).
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "DBGridFrameSupport.h"
#include "FilterListSupport.h"
#include "Project/Main/foundation/CommonModUnit.h"
#include "Project/Main/workspace/ui/FilterUnit.h"

#include "Platform/Core/Exception.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Drives the filter list frame over a result without rows and checks the filter text, the sort
// list and the state of its rows. Column definitions go through MakeResult into the data set, Open
// hands that to the frame, and the frame makes one row per given column in FieldClt; the tests
// then type and click through TFilterListUser and read the outcome from FilterText, SortFields or
// the cells. Typing needs the rows, so Open comes first, and both texts stay empty until
// SetFilterActive(true). Where a test needs contents the grid would refuse, it writes to FieldClt
// directly.
struct TResultField {
    const char* Name;
    TFieldType Type;
    int Size;
};

// A result with the given fields (and the hidden modified field every result carries).
void MakeResult(TMyClientDataSet& cds, const std::vector<TResultField>& fields) {
    // Closing and clearing first lets a test call this twice with other columns; Add would
    // otherwise append to the definitions of the earlier result.
    cds.Close();
    cds.FieldDefs().Clear();
    for (const TResultField& f : fields)
        cds.FieldDefs().Add(QString::fromUtf8(f.Name), f.Type, f.Size);
    cds.CreateDataSet();
}

// Holds one frame wired to a page and a module. Members are destroyed in reverse order, so the
// frame goes before the page and the data set it was given, and U, which keeps a reference to
// FFrame, has to stay declared after it.
class FilterListMemory : public ::testing::Test {
protected:
    void SetUp() override {
        FPage.Mod = &FMod;
        FFrame.SetParentFormDataSet(&FPage);
        FFrame.resize(700, 300);
    }
    void Open(const std::vector<TResultField>& fields) {
        MakeResult(FMod.Cds, fields);
        FFrame.SetFieldList_AfterOpen(FMod.Cds.Active() ? &FMod.Cds : nullptr);
    }

    TTestDsMod FMod;
    TFilterTestPage FPage;
    TFrameFilterList FFrame;
    TFilterListUser U{FFrame};
};

// ---- the filter text ---------------------------------------------------------------------------

struct TRowSetting {
    const char* Column;
    const char* Operation; // nullptr: left empty
    const char* Value;     // nullptr: left empty
    // Typing a value already checks the row, so true after a value leaves it unchecked, while true
    // without a value leaves it checked.
    bool Check;            // click the check box after typing (toggles it)
};

struct TFilterTextCase {
    const char* Name;
    std::vector<TResultField> Fields;
    std::vector<TRowSetting> Rows;
    const char* Expected;
};

// GoogleTest finds this by its name and argument type and prints the case name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const TFilterTextCase& c, std::ostream* os) {
    *os << c.Name;
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FilterTextCases : public FilterListMemory, public ::testing::WithParamInterface<TFilterTextCase> {};

TEST_P(FilterTextCases, TheCheckedRowsGiveOneConditionEach) {
    const TFilterTextCase& c = GetParam();
    Open(c.Fields);
    for (const TRowSetting& r : c.Rows) {
        const QString col = QString::fromUtf8(r.Column);
        if (r.Operation) {
            ASSERT_TRUE(U.Type(col, QStringLiteral("WhereOperation"), QString::fromUtf8(r.Operation)));
        }
        // A null pointer leaves the cell alone, while an empty string is typed and clears it.
        // AClearedValueUnchecksItsRow relies on that: it types A into NAME, then an empty string,
        // and NAME drops out of the filter.
        if (r.Value) {
            ASSERT_TRUE(U.Type(col, QStringLiteral("WhereValue"), QString::fromUtf8(r.Value)));
        }
        if (r.Check)
            U.Click(col, QStringLiteral("WhereCheck"));
    }
    FFrame.SetFilterActive(true);
    EXPECT_EQ(FFrame.FilterText(), QString::fromUtf8(c.Expected));
    FFrame.SetFilterActive(false);
    EXPECT_EQ(FFrame.FilterText(), QString()) << "with the filter off there is no filter text";
}

// The column order matters, as conditions come out in it. The types cover quoted and unquoted
// values; CITY NAME has a blank and AND is a word of the filter text itself, so both need
// brackets.
const std::vector<TResultField> People = {
    {"NAME", TFieldType::ftWideString, 20}, {"AGE", TFieldType::ftInteger, 0},
    {"BORN", TFieldType::ftDate, 0},        {"ACTIVE", TFieldType::ftBoolean, 0},
    {"SCORE", TFieldType::ftFloat, 0},      {"CITY NAME", TFieldType::ftString, 20},
    {"NOTE", TFieldType::ftWideMemo, 0},    {"AND", TFieldType::ftInteger, 0}};

// Conditions follow the column order, not the typing order: NumbersKeepTheirForm fills SCORE
// first, yet AGE <> 7 leads because AGE is the earlier column, and the blanks around 7 are
// dropped. An empty operator stands for =, and a checked row without a value gives = NULL even
// when > was chosen. A value for a number column stays bare only if it reads as a number; 30 OR
// NAME = 'x' does not, so the whole of it becomes one quoted literal with its inner quotes
// doubled. AND begins each condition after the first.
INSTANTIATE_TEST_SUITE_P(
    FilterList, FilterTextCases,
    ::testing::Values(
        TFilterTextCase{"LikeThenNumberUnquoted",
                        People,
                        {{"NAME", "LIKE", "A%", false}, {"AGE", nullptr, "30", false}},
                        "NAME LIKE 'A%'\r\nAND AGE = 30\r\n"},
        TFilterTextCase{"CheckedEmptyValueIsNullWhateverTheOperator",
                        People,
                        {{"AGE", ">", nullptr, true}},
                        "AGE = NULL\r\n"},
        TFilterTextCase{"QuoteInsideAQuotedValueIsDoubled",
                        People,
                        {{"NAME", nullptr, "O'Neil", false}},
                        "NAME = 'O''Neil'\r\n"},
        TFilterTextCase{
            "DatesAreQuoted", People, {{"BORN", ">=", "2024/01/02", false}}, "BORN >= '2024/01/02'\r\n"},
        TFilterTextCase{"NumbersKeepTheirForm",
                        People,
                        {{"SCORE", "<", "-1.5e3", false}, {"AGE", "<>", " 7 ", false}},
                        "AGE <> 7\r\nAND SCORE < -1.5e3\r\n"},
        TFilterTextCase{"BooleansAsWords", People, {{"ACTIVE", nullptr, "true", false}}, "ACTIVE = TRUE\r\n"},
        TFilterTextCase{"AnUnquotedValueCannotAddACondition",
                        People,
                        {{"AGE", nullptr, "30 OR NAME = 'x'", false}},
                        "AGE = '30 OR NAME = ''x'''\r\n"},
        TFilterTextCase{"AMemoValueIsOneLiteralToo",
                        People,
                        {{"NOTE", "LIKE", "%a) OR (1=1", false}},
                        "NOTE LIKE '%a) OR (1=1'\r\n"},
        TFilterTextCase{"ANameThatIsNoPlainNameIsBracketed",
                        People,
                        {{"CITY NAME", nullptr, "東京", false}, {"AND", nullptr, "1", false}},
                        "[CITY NAME] = '東京'\r\nAND [AND] = 1\r\n"},
        TFilterTextCase{
            "AClearedValueUnchecksItsRow",
            People,
            {{"NAME", nullptr, "A", false}, {"NAME", nullptr, "", false}, {"AGE", nullptr, "1", false}},
            "AGE = 1\r\n"},
        TFilterTextCase{"AnUncheckedRowKeepsItsValueOutOfTheFilter",
                        People,
                        {{"NAME", nullptr, "A", true}, {"AGE", nullptr, "1", false}},
                        "AGE = 1\r\n"}),
    [](const ::testing::TestParamInfo<TFilterTextCase>& i) { return std::string(i.param.Name); });

// The name is no plain name and needs brackets, and its inner ] is doubled so that it does not end
// the name early: a]b c becomes [a]]b c].
TEST_F(FilterListMemory, ABracketInsideABracketedNameIsDoubled) {
    Open({{"a]b c", TFieldType::ftInteger, 0}});
    ASSERT_TRUE(U.Type(QStringLiteral("a]b c"), QStringLiteral("WhereValue"), QStringLiteral("2")));
    FFrame.SetFilterActive(true);
    EXPECT_EQ(FFrame.FilterText(), QStringLiteral("[a]]b c] = 2\r\n"));
}

TEST_F(FilterListMemory, OnlyTheListedOperatorsAreTaken) {
    Open(People);
    // A refused operator makes setData return false and leaves the cell empty, so nothing of the
    // text reaches the filter. The accepted one is stored in its listed form: like with blanks
    // around it becomes LIKE.
    EXPECT_FALSE(
        U.Type(QStringLiteral("AGE"), QStringLiteral("WhereOperation"), QStringLiteral("= 1 OR AGE >")));
    EXPECT_TRUE(U.Cell(QStringLiteral("AGE"), QStringLiteral("WhereOperation")).toString().isEmpty());
    EXPECT_TRUE(U.Type(QStringLiteral("AGE"), QStringLiteral("WhereOperation"), QStringLiteral(" like ")));
    EXPECT_EQ(U.Cell(QStringLiteral("AGE"), QStringLiteral("WhereOperation")).toString(),
              QStringLiteral("LIKE"));
}

TEST_F(FilterListMemory, AStoredOperatorOutsideTheListIsRefusedWhenTheFilterIsBuilt) {
    Open(People);
    ASSERT_TRUE(U.Type(QStringLiteral("AGE"), QStringLiteral("WhereValue"), QStringLiteral("1")));
    // As a project file from elsewhere could hold it.
    FFrame.FieldClt.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("AGE"));
    FFrame.FieldClt.Edit();
    // Setting the field in the table goes past the check in the grid model, which leaves
    // FilterText as the place where the operator must be caught. It throws rather than return a
    // text with =1 OR in it.
    FFrame.FieldClt.FieldByName(QStringLiteral("WhereOperation"))->SetAsString(QStringLiteral("=1 OR"));
    FFrame.FieldClt.Post();
    FFrame.SetFilterActive(true);
    EXPECT_THROW(FFrame.FilterText(), Exception);
}

// ---- the sort list ----------------------------------------------------------------------------

TEST_F(FilterListMemory, SortPositionsGiveTheSortListInTheirOrder) {
    Open({{"A", TFieldType::ftInteger, 0},
          {"B", TFieldType::ftInteger, 0},
          {"C", TFieldType::ftInteger, 0},
          {"D", TFieldType::ftInteger, 0}});
    // Lower positions sort first, and 0 means the column takes no part: with A at 2, B at 1 and C
    // at 0 the list is B,A.
    ASSERT_TRUE(U.Type(QStringLiteral("A"), QStringLiteral("OrderValue"), 2));
    ASSERT_TRUE(U.Type(QStringLiteral("B"), QStringLiteral("OrderValue"), 1));
    ASSERT_TRUE(U.Type(QStringLiteral("C"), QStringLiteral("OrderValue"), 0));
    FFrame.SetFilterActive(true);
    EXPECT_EQ(FFrame.SortFields(), QStringLiteral("B,A"));
    // Equal positions keep the result's column order.
    ASSERT_TRUE(U.Type(QStringLiteral("D"), QStringLiteral("OrderValue"), 1));
    EXPECT_EQ(FFrame.SortFields(), QStringLiteral("B,D,A"));
    FFrame.SetFilterActive(false);
    EXPECT_EQ(FFrame.SortFields(), QString());
}

// ---- rebuilding -------------------------------------------------------------------------------

TEST_F(FilterListMemory, ARebuildKeepsTheSettingsOfColumnsThatStayedByName) {
    Open({{"ID", TFieldType::ftInteger, 0},
          {"NAME", TFieldType::ftWideString, 20},
          {"QTY", TFieldType::ftInteger, 0}});
    ASSERT_TRUE(U.Type(QStringLiteral("ID"), QStringLiteral("WhereValue"), QStringLiteral("3")));
    ASSERT_TRUE(U.Type(QStringLiteral("ID"), QStringLiteral("OrderValue"), 2));
    ASSERT_TRUE(U.Type(QStringLiteral("NAME"), QStringLiteral("WhereValue"), QStringLiteral("x")));
    U.Click(QStringLiteral("NAME"), QStringLiteral("Visible"));
    U.Click(QStringLiteral("QTY"), QStringLiteral("Visible"));
    ASSERT_TRUE(U.Type(QStringLiteral("QTY"), QStringLiteral("OrderValue"), 1));
    FFrame.SetFilterActive(true);
    // The narrowing hides QTY; its settings must come through all the same.
    FFrame.EditField->setText(QStringLiteral("ID"));
    // NAME does not contain ID but stays because its value checked the row; QTY has only a sort
    // position, which does not keep it in view.
    ASSERT_EQ(U.Shown(), (QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}));

    // The same query again with NAME under a new name and the columns in another order.
    Open({{"QTY", TFieldType::ftInteger, 0},
          {"ID", TFieldType::ftInteger, 0},
          {"TITLE", TFieldType::ftWideString, 20}});
    FFrame.EditField->clear();
    EXPECT_EQ(U.Shown(), (QStringList{QStringLiteral("QTY"), QStringLiteral("ID"), QStringLiteral("TITLE")}));
    // Settings are matched by name: ID moved from the first place to the second and keeps its
    // check and value, whereas matching by place would have given them to QTY.
    EXPECT_TRUE(U.Bool(QStringLiteral("ID"), QStringLiteral("WhereCheck")));
    EXPECT_EQ(U.Cell(QStringLiteral("ID"), QStringLiteral("WhereValue")).toString(), QStringLiteral("3"));
    EXPECT_TRUE(U.Bool(QStringLiteral("ID"), QStringLiteral("Visible")));
    EXPECT_FALSE(U.Bool(QStringLiteral("QTY"), QStringLiteral("Visible")));
    EXPECT_EQ(U.Cell(QStringLiteral("QTY"), QStringLiteral("OrderValue")).toInt(), 1);
    // TITLE counts as a new column and starts with the defaults, visible and unchecked, taking
    // nothing from NAME.
    EXPECT_TRUE(U.Bool(QStringLiteral("TITLE"), QStringLiteral("Visible")));
    EXPECT_FALSE(U.Bool(QStringLiteral("TITLE"), QStringLiteral("WhereCheck")));
    EXPECT_TRUE(U.Cell(QStringLiteral("TITLE"), QStringLiteral("WhereValue")).toString().isEmpty());
    EXPECT_EQ(U.Cell(QStringLiteral("QTY"), QStringLiteral("COLUMN_NO")).toInt(), 0);
    EXPECT_TRUE(FFrame.FilterActive()) << "a rebuild over an existing list keeps 有効";
    // The condition on NAME went with its column. QTY at position 1 sorts before ID at 2.
    EXPECT_EQ(FFrame.FilterText(), QStringLiteral("ID = 3\r\n"));
    EXPECT_EQ(FFrame.SortFields(), QStringLiteral("QTY,ID"));
}

TEST_F(FilterListMemory, TheFirstRebuildLeavesTheFilterOff) {
    // Switched on before there is a list; the first build turns it off again, unlike a rebuild
    // over a list that is already there.
    FFrame.SetFilterActive(true);
    Open(People);
    EXPECT_FALSE(FFrame.FilterActive());
}

TEST_F(FilterListMemory, TheRowsDescribeTheResultFields) {
    Open({{"CODE", TFieldType::ftFixedChar, 4},
          {"NAME", TFieldType::ftWideString, 20},
          {"QTY", TFieldType::ftInteger, 0},
          {"AT", TFieldType::ftDateTime, 0}});
    EXPECT_EQ(U.Shown().size(), 4) << "the hidden modified field has no row";
    EXPECT_EQ(U.Cell(QStringLiteral("CODE"), QStringLiteral("FieldTypeName")).toString(),
              QStringLiteral("FixedChar(FIX)"));
    EXPECT_TRUE(U.Bool(QStringLiteral("CODE"), QStringLiteral("Is_Fixed")));
    EXPECT_EQ(U.Cell(QStringLiteral("CODE"), QStringLiteral("Size")).toInt(), 4);
    EXPECT_EQ(U.Cell(QStringLiteral("NAME"), QStringLiteral("FieldTypeName")).toString(),
              QStringLiteral("WideString"));
    EXPECT_EQ(U.Cell(QStringLiteral("QTY"), QStringLiteral("FieldTypeName")).toString(),
              QStringLiteral("Integer"));
    // QTY was defined with size 0, which the list stores as NULL and not as the number 0.
    EXPECT_FALSE(U.Cell(QStringLiteral("QTY"), QStringLiteral("Size")).isValid()) << "no size: NULL";
    EXPECT_EQ(U.Cell(QStringLiteral("AT"), QStringLiteral("FieldTypeName")).toString(),
              QStringLiteral("DateTime"));
    EXPECT_TRUE(U.Bool(QStringLiteral("AT"), QStringLiteral("FieldCltNeedQuote")));
    EXPECT_FALSE(U.Bool(QStringLiteral("QTY"), QStringLiteral("FieldCltNeedQuote")));
    // The display role turns the two flags into text, a circle for true and nothing for false,
    // while the edit role used by Bool gives the value itself.
    EXPECT_EQ(U.Cell(QStringLiteral("NAME"), QStringLiteral("Visible"), Qt::DisplayRole).toString(),
              QStringLiteral("○"));
    EXPECT_EQ(U.Cell(QStringLiteral("NAME"), QStringLiteral("WhereCheck"), Qt::DisplayRole).toString(),
              QString());
}

// ---- the rows' own rules ----------------------------------------------------------------------

TEST_F(FilterListMemory, RowsCannotBeDeletedOrAdded) {
    Open(People);
    const int rows = FFrame.FieldClt.RecordCount();
    EXPECT_THROW(FFrame.FieldClt.Delete(), EAbort);
    EXPECT_EQ(FFrame.FieldClt.RecordCount(), rows);
    bool handled = false;
    FFrame.GrvFilter->OnNavigatorClick(TGridNavigatorButton::nbDelete, handled);
    EXPECT_TRUE(handled);
    // Reset so that the true left by the delete button cannot pass for an answer to the insert
    // button.
    handled = false;
    FFrame.GrvFilter->OnNavigatorClick(TGridNavigatorButton::nbInsert, handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(FFrame.GrvFilter->Options().Appending);
    EXPECT_EQ(FFrame.FieldClt.RecordCount(), rows);
}

TEST_F(FilterListMemory, TheNamesAndDescriptionsCannotBeEdited) {
    Open(People);
    // Visible and WhereCheck belong here as well: they change by a click or by the list's rules,
    // not by typing into the cell.
    for (const char* field : {"COLUMN_NAME", "FieldTypeName", "Size", "Is_Fixed", "Visible", "WhereCheck"})
        EXPECT_FALSE(U.Type(QStringLiteral("AGE"), QString::fromLatin1(field), QStringLiteral("1"))) << field;
    EXPECT_EQ(U.Cell(QStringLiteral("AGE"), QStringLiteral("COLUMN_NAME")).toString(), QStringLiteral("AGE"));
}

TEST_F(FilterListMemory, NarrowingKeepsMatchingNamesInAnyCaseAndEveryCheckedRow) {
    Open({{"NO", TFieldType::ftInteger, 0},
          {"item_no", TFieldType::ftInteger, 0},
          {"NAME", TFieldType::ftWideString, 20},
          {"QTY", TFieldType::ftInteger, 0},
          {"PRICE", TFieldType::ftInteger, 0}});
    // A logical name with "no" in it.
    FFrame.FieldClt.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("PRICE"));
    FFrame.FieldClt.Edit();
    TField* jp = FFrame.FieldClt.FieldByName(QStringLiteral("JAPANESE_COLUMN_NAME"));
    jp->SetReadOnly(false);
    jp->SetAsString(QStringLiteral("Price (nominal)"));
    FFrame.FieldClt.Post();
    ASSERT_TRUE(U.Type(QStringLiteral("QTY"), QStringLiteral("WhereValue"), QStringLiteral("1")));

    // Setting the text switches the narrowing on by itself. NO and item_no match in any case,
    // PRICE matches through nominal in its logical name, QTY stays because it is checked, and NAME
    // is dropped.
    FFrame.EditField->setText(QStringLiteral("no"));
    EXPECT_TRUE(FFrame.ActSibori->Checked());
    EXPECT_EQ(U.Shown(), (QStringList{QStringLiteral("NO"), QStringLiteral("item_no"), QStringLiteral("QTY"),
                                      QStringLiteral("PRICE")}));
    // "全非表示" reaches only what the narrowing shows.
    FFrame.ActAllHide->Execute();
    FFrame.ActSibori->Execute(); // toggled off by hand: every row again
    EXPECT_EQ(U.Shown().size(), 5);
    EXPECT_FALSE(U.Bool(QStringLiteral("NO"), QStringLiteral("Visible")));
    EXPECT_TRUE(U.Bool(QStringLiteral("NAME"), QStringLiteral("Visible")));
    // The text is still no, so switching the narrowing back on shows the same four rows; clearing
    // the text then switches it off.
    FFrame.ActSibori->Execute();
    EXPECT_EQ(U.Shown().size(), 4);
    FFrame.EditField->clear();
    EXPECT_FALSE(FFrame.ActSibori->Checked());
    EXPECT_EQ(U.Shown().size(), 5);
    FFrame.ActAllShow->Execute();
    EXPECT_TRUE(U.Bool(QStringLiteral("NO"), QStringLiteral("Visible")));
}

TEST_F(FilterListMemory, CommandsFollowTheListAndTheResult) {
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.ActFilteExec->Enabled()) << "no result yet";
    // MakeResult opens the data set without telling the frame, which separates the two conditions:
    // the execute command needs an open result, the others need a built list.
    MakeResult(FMod.Cds, People);
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.ActFlterOn->Enabled());
    EXPECT_FALSE(FFrame.ActCustom->Enabled());
    EXPECT_TRUE(FFrame.ActFilteExec->Enabled()) << "the result is open";
    Open(People);
    EXPECT_TRUE(FFrame.ActFlterOn->Enabled());
    EXPECT_TRUE(FFrame.ActAllShow->Enabled());
    EXPECT_TRUE(FFrame.ActAllHide->Enabled());
    EXPECT_TRUE(FFrame.ActCustom->Enabled());
    FMod.Cds.Close();
    FFrame.UpdateCommands();
    EXPECT_FALSE(FFrame.ActFilteExec->Enabled());
}

TEST_F(FilterListMemory, TheLogicalNameColumnShowsOnlyWithJapaneseDefinitions) {
    const int c = FFrame.GrvFilter->Columns().IndexOfField(QStringLiteral("JAPANESE_COLUMN_NAME"));
    ASSERT_GE(c, 0);
    EXPECT_FALSE(FFrame.GrvFilter->Columns().Column(c).Visible);
    FFrame.SetUseJapaneseDef(true);
    EXPECT_TRUE(FFrame.GrvFilter->Columns().Column(c).Visible);
    FFrame.SetUseJapaneseDef(false);
    EXPECT_FALSE(FFrame.GrvFilter->Columns().Column(c).Visible);
}

TEST_F(FilterListMemory, TheValueDropDownOffersTheColumnsRememberedValues) {
    TCommonMod common;
    TCommonMod* old = CommonMod;
    // The drop-down takes its values from the global CommonMod, so the test puts its own there
    // with a known history.
    CommonMod = &common;
    // name and NAME share one history, and the newest value comes first, hence B% before A%.
    common.AddWhereHistory(QStringLiteral("name"), QStringLiteral("A%"));
    common.AddWhereHistory(QStringLiteral("NAME"), QStringLiteral("B%"));
    Open(People);
    FFrame.FieldClt.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("NAME"));
    const TGridColumn& col = FFrame.GrvFilter->Columns().Column(
        FFrame.GrvFilter->Columns().IndexOfField(QStringLiteral("WhereValue")));
    ASSERT_TRUE(col.Properties.OnGetPickList);
    EXPECT_EQ(col.Properties.OnGetPickList(), (QStringList{QStringLiteral("B%"), QStringLiteral("A%")}));
    EXPECT_EQ(col.Properties.DropDownRows, 15);
    // The pick list is asked for the current row each time, so moving to AGE, which has no
    // remembered values, empties it.
    FFrame.FieldClt.Locate(QStringLiteral("COLUMN_NAME"), QStringLiteral("AGE"));
    EXPECT_TRUE(col.Properties.OnGetPickList().isEmpty());
    CommonMod = old;
}

// ---- project files ----------------------------------------------------------------------------

TEST_F(FilterListMemory, TheStoredRowsComeBackExactly) {
    Open(People);
    ASSERT_TRUE(U.Type(QStringLiteral("NAME"), QStringLiteral("WhereOperation"), QStringLiteral("LIKE")));
    ASSERT_TRUE(U.Type(QStringLiteral("NAME"), QStringLiteral("WhereValue"), QStringLiteral("東%")));
    ASSERT_TRUE(U.Type(QStringLiteral("AGE"), QStringLiteral("OrderValue"), 3));
    U.Click(QStringLiteral("BORN"), QStringLiteral("Visible"));
    FFrame.SetFilterActive(true);
    const QString filter = FFrame.FilterText();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(FFrame.SaveToStream(buffer));
    buffer.close();

    // This frame gets no page and no result, so whatever it shows must have come from the stream.
    TFrameFilterList other;
    buffer.open(QIODevice::ReadOnly);
    other.LoadFromStream(buffer);
    other.SetFilterActive(true);
    EXPECT_EQ(other.FilterText(), filter);
    EXPECT_EQ(other.SortFields(), QStringLiteral("AGE"));
    TFilterListUser o(other);
    EXPECT_FALSE(o.Bool(QStringLiteral("BORN"), QStringLiteral("Visible")));
    EXPECT_EQ(o.Cell(QStringLiteral("CITY NAME"), QStringLiteral("FieldTypeName")).toString(),
              QStringLiteral("String"));
    EXPECT_EQ(o.Shown().size(), int(People.size()));
    EXPECT_TRUE(other.FieldCltClone.Active());
    EXPECT_THROW(other.FieldCltClone.Delete(), EAbort) << "a loaded list refuses deletes too";
}

TEST_F(FilterListMemory, AStoredTableThatIsNoFilterListIsRefused) {
    // A well-formed stored table with a foreign column, so the refusal has to come from checking
    // its columns and not from a read error.
    TMemTable alien;
    alien.FieldDefs().Add(QStringLiteral("X"), TFieldType::ftInteger);
    alien.CreateDataSet();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    alien.SaveToStream(buffer);
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(FFrame.LoadFromStream(buffer), Exception);
    EXPECT_FALSE(FFrame.FieldClt.Active());
    Open(People); // the list still works afterwards
    EXPECT_EQ(U.Shown().size(), int(People.size()));
}

TEST_F(FilterListMemory, ClosingTheTablesLeavesAnEmptyClosedList) {
    Open(People);
    FFrame.CloseFieldTables();
    EXPECT_FALSE(FFrame.FieldClt.Active());
    EXPECT_FALSE(FFrame.FieldCltClone.Active());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // With the tables closed there is nothing to store, which SaveToStream reports by returning
    // false instead of throwing.
    EXPECT_FALSE(FFrame.SaveToStream(buffer));
    Open(People);
    EXPECT_EQ(U.Shown().size(), int(People.size()));
}

} // namespace
