/*
 * Checks how a grid view bound to an in-memory table is set up, painted, sorted, copied and
 * cleared. Data runs from the table through the dataset model and the data controller to the view,
 * and the grid functions are mostly called directly on that view with hand-built cells and clicks,
 * so few tests need a visible window. A hidden boolean column marks modified rows; its index is
 * found when the view is set up and is then passed to the painting calls. Colours, formats, the
 * clipboard copy and the dialog hook are global state, so tests that change settings put them
 * back.
 */
#include "Project/Main/workspace/ui/GridUnit.h"

#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridDataController.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A result with the hidden modified flag the result-set module adds.
struct GridFixture : ::testing::Test {
    // The order of these members matters: the controller points to the model, and the view is
    // given the controller. Members are destroyed in reverse, so the view goes before the
    // controller, and the table goes last.
    TMemTable table;
    TDataSetModel model;
    TGridDataController controller{&model};
    TGridBandedTableView view;
    // Taken when the fixture is built and written back in its destructor, so a test may change the
    // global palette and formats freely, even if it ends early on a failed ASSERT.
    TSkinColorSet savedColors = SkinColors;
    TFormatSettings savedFormat = FormatSettings();

    ~GridFixture() override {
        SkinColors = savedColors;
        SetFormatSettings(savedFormat);
    }

    // ID integer, NAME wide string, NOTE memo, PRICE float, MyDataSet_Modified boolean (hidden).
    void Make(const std::vector<std::tuple<int, QString, bool>>& rows) {
        table.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        table.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 40);
        table.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideMemo);
        table.FieldDefs().Add(QStringLiteral("PRICE"), TFieldType::ftFloat);
        table.FieldDefs().Add(QString::fromLatin1(GridModifiedFieldName), TFieldType::ftBoolean);
        table.CreateDataSet();
        for (const auto& [id, name, modified] : rows) {
            table.Append();
            table.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
            // A null QString leaves NAME as NULL. NOTE is not filled for any row, so each row has
            // a NULL memo to test with.
            if (!name.isNull())
                table.FieldByName(QStringLiteral("NAME"))->SetAsString(name);
            // Gives values whose display is easy to predict: ID 1 has 1000.5 and ID 2 has 2001,
            // which is long enough to show a thousand separator.
            table.FieldByName(QStringLiteral("PRICE"))->SetAsFloat(id * 1000.5);
            table.FieldByName(QString::fromLatin1(GridModifiedFieldName))->SetAsBoolean(modified);
            table.Post();
        }
        table.First();
        Bind();
    }
    // The order is needed: columns are created from the fields of the model's dataset, and
    // SetGridProperties then works on those columns. Tests that define their own fields call this
    // without Make.
    void Bind() {
        model.SetDataSet(&table);
        view.SetController(&controller);
        view.CreateColumnsForFields();
        view.resize(640, 300);
        // Starts at -1, which is no column, and is filled in by SetGridProperties when it meets
        // the modified flag.
        int modifiedIndex = -1;
        TcxGridControl::SetGridProperties(view, nullptr, true, modifiedIndex);
        ModifiedIndex = modifiedIndex;
    }
    int Col(const QString& field) const { return view.Columns().IndexOfField(field); }
    // Builds by hand the cell description the view would pass when painting, so painting can be
    // tested without a shown window.
    TGridCellInfo Cell(int row, const QString& field, bool selected = false) const {
        TGridCellInfo info;
        info.Row = row;
        // The row counts as the view shows it and is translated to the model's row before data is
        // read.
        info.ModelRow = controller.ModelRow(row);
        info.Column = Col(field);
        // The field's index in the model is looked up separately from the view's column index,
        // because the two need not agree.
        const int mc = model.FieldIndex(field);
        info.IsNull = model.data(model.index(info.ModelRow, mc), GridRole::IsNull).toBool();
        info.DisplayText = model.data(model.index(info.ModelRow, mc), Qt::DisplayRole).toString();
        info.Selected = selected;
        // Rows are counted from one for the stripes: row 0 is the first and so odd, row 1 is even.
        info.Odd = row % 2 == 0;
        info.Rect = QRect(0, 0, 100, 20);
        return info;
    }
    int ModifiedIndex = -1;
};

// ---- editors by field type -------------------------------------------------------------------

struct EditorCase {
    const char* Name;
    TFieldType Type;
    // Whether the global time format shows milliseconds while the editor is chosen. Time,
    // date-time and timestamp fields then get the plain text editor, while a pure date keeps its
    // date editor.
    bool Milliseconds;
    // Decides between the memo and the BLOB editor for memo fields. The Blob and Bytes cases show
    // that binary fields stay with ekBlob even when it is true.
    bool MemoAsText;
    TGridEditorKind Kind;
    bool Ellipsis;
};

class EditorByFieldType : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorByFieldType, ChoosesTheEditorOfTheFieldsType) {
    const EditorCase& c = GetParam();
    // This class does not derive from GridFixture, so the test saves the global format itself and
    // restores it before the checks.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings fs = saved;
    fs.LongTimeFormat = c.Milliseconds ? QStringLiteral("hh:nn:ss.zzz") : QStringLiteral("hh:nn:ss");
    SetFormatSettings(fs);
    TMemTable t;
    // ftBytes gets an explicit size of 8; the other types are created with size 0.
    t.FieldDefs().Add(QStringLiteral("F"), c.Type, c.Type == TFieldType::ftBytes ? 8 : 0);
    t.CreateDataSet();
    t.Open();
    TGridColumn column;
    column.FieldName = QStringLiteral("F");
    // Has to run while the changed time format is in force, since that is what the choice depends
    // on.
    TcxGridControl::SetProperties(column, t.FieldByName(QStringLiteral("F")), c.MemoAsText);
    SetFormatSettings(saved);
    EXPECT_EQ(int(column.Properties.Kind), int(c.Kind));
    EXPECT_EQ(column.Properties.EllipsisButton, c.Ellipsis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorByFieldType,
    ::testing::Values(
        EditorCase{"Time", TFieldType::ftTime, false, true, TGridEditorKind::ekTime, false},
        EditorCase{"TimeMs", TFieldType::ftTime, true, true, TGridEditorKind::ekText, false},
        EditorCase{"Date", TFieldType::ftDate, false, true, TGridEditorKind::ekDate, false},
        EditorCase{"DateMs", TFieldType::ftDate, true, true, TGridEditorKind::ekDate, false},
        EditorCase{"DateTime", TFieldType::ftDateTime, false, true, TGridEditorKind::ekDateTime, false},
        EditorCase{"DateTimeMs", TFieldType::ftDateTime, true, true, TGridEditorKind::ekText, false},
        EditorCase{"TimeStamp", TFieldType::ftTimeStamp, false, true, TGridEditorKind::ekDateTime, false},
        EditorCase{"TimeStampMs", TFieldType::ftTimeStamp, true, true, TGridEditorKind::ekText, false},
        EditorCase{"Integer", TFieldType::ftInteger, false, true, TGridEditorKind::ekCalc, false},
        EditorCase{"Bcd", TFieldType::ftFMTBcd, false, true, TGridEditorKind::ekCalc, false},
        EditorCase{"MemoAsText", TFieldType::ftMemo, false, true, TGridEditorKind::ekMemo, true},
        EditorCase{"MemoAsBlob", TFieldType::ftWideMemo, false, false, TGridEditorKind::ekBlob, true},
        EditorCase{"Blob", TFieldType::ftBlob, false, true, TGridEditorKind::ekBlob, true},
        EditorCase{"Bytes", TFieldType::ftBytes, false, true, TGridEditorKind::ekBlob, true},
        EditorCase{"String", TFieldType::ftWideString, false, true, TGridEditorKind::ekText, false},
        EditorCase{"Boolean", TFieldType::ftBoolean, false, true, TGridEditorKind::ekText, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GridFixture, SetGridPropertiesHidesTheModifiedColumnAndKeepsAKindALayoutSet) {
    // Make is not used here, because the column has to be altered between its creation and
    // SetGridProperties. With two fields the modified flag is column 1.
    table.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideMemo);
    table.FieldDefs().Add(QString::fromLatin1(GridModifiedFieldName), TFieldType::ftBoolean);
    table.CreateDataSet();
    model.SetDataSet(&table);
    view.SetController(&controller);
    view.CreateColumnsForFields();
    // Stands for a kind restored from a saved layout. The field is a memo, so without this
    // SetGridProperties would have a different editor to choose.
    view.Columns().Column(0).Properties.Kind = TGridEditorKind::ekRichText;
    view.Columns().Column(0).Width = 1;
    int modifiedIndex = -1;
    TcxGridControl::SetGridProperties(view, nullptr, true, modifiedIndex);
    EXPECT_EQ(modifiedIndex, 1);
    EXPECT_FALSE(view.Columns().Column(1).Visible);
    // Hidden from the column chooser as well, so the user cannot bring the flag column into view.
    EXPECT_FALSE(view.Columns().Column(1).InChooser);
    EXPECT_EQ(int(view.Columns().Column(0).Properties.Kind), int(TGridEditorKind::ekRichText));
    EXPECT_GT(view.Columns().Column(0).Width, 1); // widened to the caption
}

// ---- NULL marker and modified colours ----------------------------------------------------------

TEST_F(GridFixture, NullCellsShowTheirMarkerByFieldKind) {
    // NAME and NOTE are both NULL in this row, which gives one cell of each marker kind.
    Make({{1, QString(), false}});
    const TGridCellPaint memo =
        TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("NOTE")), true, ModifiedIndex);
    EXPECT_TRUE(memo.Done);
    EXPECT_EQ(memo.Text, QStringLiteral("[NULL]"));
    EXPECT_EQ(memo.TextColor, SkinColors.NullTextColor);
    const TGridCellPaint name =
        TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("NAME")), true, ModifiedIndex);
    EXPECT_EQ(name.Text, QStringLiteral("<null>"));
    // Without the marker a NULL string cell is an empty cell.
    const TGridCellPaint off =
        TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("NAME")), false, ModifiedIndex);
    EXPECT_EQ(off.Text, QString());
    // With the marker switched off, the memo cell is not handled at all and the view paints it,
    // unlike the string cell above, which still gets its empty text.
    EXPECT_FALSE(TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("NOTE")), false, ModifiedIndex).Done);
}

TEST_F(GridFixture, ModifiedRowsTakeThePalettesModifiedColours) {
    // Each colour is distinct, so a match below shows which palette entry was used.
    SkinColors.ModifiedTextColor = QColor(1, 2, 250);
    SkinColors.ModifiedSelectedTextColor = QColor(250, 2, 1);
    SkinColors.CellTextColor = QColor(10, 10, 10);
    SkinColors.OddRowColor = QColor(200, 201, 202);
    SkinColors.EvenRowColor = QColor(210, 211, 212);
    Make({{1, QStringLiteral("変更なし"), false}, {2, QStringLiteral("変更"), true}, {3, QString(), true}});
    // The inserted row of a cached result is flagged as the module's field says.
    table.Append();
    table.FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    table.FieldByName(QString::fromLatin1(GridModifiedFieldName))->SetAsBoolean(true);
    table.Post();
    ASSERT_EQ(controller.RowCount(), 4);
    // Covers a string, a number, a NULL string and a NULL memo in flagged rows. In row 2 the
    // modified colour wins over the NULL colour, and a selected cell takes the separate selected
    // variant.
    struct {
        int Row;
        const char* Field;
        bool Selected;
        QColor Expected;
    } cases[] = {
        {0, "NAME", false, QColor(10, 10, 10)}, {1, "NAME", false, QColor(1, 2, 250)},
        {1, "NAME", true, QColor(250, 2, 1)},   {1, "PRICE", false, QColor(1, 2, 250)},
        {2, "NAME", false, QColor(1, 2, 250)},  {2, "NOTE", true, QColor(250, 2, 1)},
        {3, "ID", false, QColor(1, 2, 250)},
    };
    for (const auto& c : cases) {
        const TGridCellPaint p = TcxGridControl::CellPaint(
            view, Cell(c.Row, QString::fromLatin1(c.Field), c.Selected), true, ModifiedIndex);
        EXPECT_TRUE(p.Done) << c.Row << c.Field;
        EXPECT_EQ(p.TextColor, c.Expected) << c.Row << c.Field;
    }
    // An unmodified number is left to the view; string cells take the row parity colours.
    EXPECT_FALSE(TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("PRICE")), true, ModifiedIndex).Done);
    // Row 0 has Odd set and so takes OddRowColor; row 1, though modified, still takes
    // EvenRowColor, because the flag changes the text colour and not the stripe.
    EXPECT_EQ(
        TcxGridControl::CellPaint(view, Cell(0, QStringLiteral("NAME")), true, ModifiedIndex).Background,
        QColor(200, 201, 202));
    EXPECT_EQ(
        TcxGridControl::CellPaint(view, Cell(1, QStringLiteral("NAME")), true, ModifiedIndex).Background,
        QColor(210, 211, 212));
}

TEST_F(GridFixture, DrawCellPaintsTheModifiedColour) {
    SkinColors.ModifiedTextColor = QColor(0, 0, 255);
    // Both stripes are white, so the expected background does not depend on the row's parity.
    SkinColors.OddRowColor = SkinColors.EvenRowColor = QColor(255, 255, 255);
    Make({{1, QStringLiteral("■■■■"), true}});
    QImage image(100, 20, QImage::Format_RGB32);
    // Starts black, so a white pixel afterwards proves that the cell's background was painted.
    image.fill(Qt::black);
    QPainter p(&image);
    QFont f = p.font();
    // The solid squares at this size have inner areas of pure text colour, which an exact colour
    // comparison can count; thin glyphs would be mostly blended edge pixels.
    f.setPixelSize(16);
    p.setFont(f);
    bool done = false;
    TcxGridControl::DrawCell(view, p, Cell(0, QStringLiteral("NAME")), true, ModifiedIndex, done);
    // Painting has to be finished before the image is read.
    p.end();
    EXPECT_TRUE(done);
    int blue = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            blue += image.pixelColor(x, y) == QColor(0, 0, 255);
    // A low threshold, so that the test does not depend on the exact glyph size of the installed
    // font.
    EXPECT_GT(blue, 20);
    // The far corner lies beyond the text, so it shows the bare background.
    EXPECT_EQ(image.pixelColor(99, 19), QColor(255, 255, 255));
}

// ---- header sorting ---------------------------------------------------------------------------

TEST_F(GridFixture, HeaderClicksCycleTheSortAndShiftKeepsTheOthers) {
    Make({{1, QStringLiteral("a"), false}});
    const int id = Col(QStringLiteral("ID")), name = Col(QStringLiteral("NAME"));
    // Looks the column up on each call, so it reads the state after the latest click.
    auto order = [&](int c) { return view.Columns().Column(c).SortOrder; };
    TcxGridControl::OnColumnHeaderClick(view, id, false);
    EXPECT_EQ(order(id), TGridSortOrder::soAscending);
    TcxGridControl::OnColumnHeaderClick(view, id, false);
    EXPECT_EQ(order(id), TGridSortOrder::soDescending);
    TcxGridControl::OnColumnHeaderClick(view, id, false);
    EXPECT_EQ(order(id), TGridSortOrder::soNone);
    // ID is sorted again first, so that the plain click on NAME has something to clear.
    TcxGridControl::OnColumnHeaderClick(view, id, false);
    TcxGridControl::OnColumnHeaderClick(view, name, false);
    EXPECT_EQ(order(id), TGridSortOrder::soNone);
    EXPECT_EQ(order(name), TGridSortOrder::soAscending);
    // With Shift, NAME keeps its order and ID joins behind it. The sort order is therefore NAME,
    // ID, by time of clicking and not by position in the view.
    TcxGridControl::OnColumnHeaderClick(view, id, true);
    EXPECT_EQ(order(name), TGridSortOrder::soAscending);
    EXPECT_EQ(order(id), TGridSortOrder::soAscending);
    EXPECT_EQ(view.Columns().SortedColumns(), (std::vector<int>{name, id}));
}

TEST_F(GridFixture, SortingChangedHandsTheSortedColumnsAsASortList) {
    Make({{1, QStringLiteral("a"), false}});
    TSortList list;
    TcxGridControl::OnColumnHeaderClick(view, Col(QStringLiteral("NAME")), false);
    TcxGridControl::OnColumnHeaderClick(view, Col(QStringLiteral("ID")), true);
    // The second Shift click turns ID from ascending to descending and leaves it in second place.
    TcxGridControl::OnColumnHeaderClick(view, Col(QStringLiteral("ID")), true);
    ASSERT_TRUE(TcxGridControl::GrvDataControllerSortingChanged(view, list));
    EXPECT_EQ(list, (TSortList{{QStringLiteral("NAME"), TSortDirection::sdAsc},
                               {QStringLiteral("ID"), TSortDirection::sdDsc}}));
    // A column without a field cannot sort: said once the list is stored.
    TGridColumn loose;
    loose.Name = QStringLiteral("LOOSE");
    loose.SortOrder = TGridSortOrder::soAscending;
    // Any index behind the two sorted columns will do, so the loose column comes last in the sort.
    loose.SortIndex = 5;
    view.Columns().AddColumn(loose);
    // The answer must be scripted before the call, because the message comes up inside it.
    ScriptedDialogs().ExpectMessage(mrOk);
    // An empty list is used so that the result differs from what it held and is stored again. The
    // loose column is left out, which gives two entries, not three.
    TSortList fresh;
    ASSERT_TRUE(TcxGridControl::GrvDataControllerSortingChanged(view, fresh));
    EXPECT_EQ(fresh.size(), 2u);
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Text, QStringLiteral("ソートできないフィールドがあります。"));
    table.Close();
    // Filled beforehand to show that with a closed dataset the list is neither replaced nor
    // emptied.
    TSortList untouched{{QStringLiteral("X"), TSortDirection::sdAsc}};
    EXPECT_FALSE(TcxGridControl::GrvDataControllerSortingChanged(view, untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

// ---- copy and clear ---------------------------------------------------------------------------

TEST_F(GridFixture, CopyOfACellRectangleWithAndWithoutCaptions) {
    Make({{1, QStringLiteral("一郎"), false}, {2, QString(), true}, {3, QStringLiteral("三郎"), false}});
    view.Columns().Column(Col(QStringLiteral("NAME"))).Caption = QStringLiteral("氏名");
    TGridViewOptions o = view.Options();
    // Both switches are turned on so that a rectangle of cells can be selected instead of whole
    // rows.
    o.CellMultiSelect = true;
    o.MultiSelect = true;
    view.SetOptions(o);
    // The corners are given from right to left. The copy still comes out in column order, ID
    // before NAME.
    view.SelectCells(0, Col(QStringLiteral("NAME")), 1, Col(QStringLiteral("ID")));
    GridSelectionCopy(view, &table, false);
    // A NULL first cell starts its line with the TAB.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\t一郎\r\n2\t\r\n"));
    // Next to the text, the copy leaves the raw values in globals. These indexes say which columns
    // were selected, while the row data below covers the unselected columns too.
    EXPECT_EQ(ClipColumnIndexes, (std::vector<int>{Col(QStringLiteral("ID")), Col(QStringLiteral("NAME"))}));
    ASSERT_EQ(ClipRowData.size(), 2u);
    // A row's values are addressed by view column index, and a NULL is kept as an invalid
    // QVariant, so it stays distinct from an empty text.
    EXPECT_FALSE(ClipRowData[1][size_t(Col(QStringLiteral("NAME")))].isValid());
    EXPECT_EQ(ClipRowData[1][size_t(ModifiedIndex)].toBool(), true); // every column is kept
    EXPECT_EQ(ClipFieldNames.at(ModifiedIndex), QString::fromLatin1(GridModifiedFieldName));
    // The heading uses the column's caption, so NAME appears as 氏名, while ID shows its field name.
    GridSelectionCopy(view, &table, true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ID\t氏名\r\n1\t一郎\r\n2\t\r\n"));
}

TEST_F(GridFixture, RowCopyTakesTheVisibleColumnsAndTheFocusedRowWhenNoneIsSelected) {
    // Needed only while Make binds the columns. It is switched off before the copy, and the 2,001
    // below shows that the format was fixed when the columns were set up.
    ShowThousandSeparator = true;
    Make({{1, QStringLiteral("a\tb"), false}, {2, QStringLiteral("x"), false}});
    ShowThousandSeparator = false;
    // Focus without a selection: the copy falls back to this one row, with PRICE 2 * 1000.5 =
    // 2001.
    view.SetFocusedRow(1);
    GridSelectionCopy(view, &table, true);
    // Texts go as the cells show them: unquoted, thousand separators included; the modified
    // column is hidden and never copied as text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("ID\tNAME\tNOTE\tPRICE\r\n2\tx\t\t2,001\r\n"));
    // Empty indexes mark a copy of whole rows, as opposed to a rectangle of cells.
    EXPECT_TRUE(ClipColumnIndexes.empty());
    table.Close();
    table.Open();
    table.First();
    // Delete leaves the cursor on a remaining record, so repeating it until the table is empty
    // needs no Next.
    while (!table.IsEmpty())
        table.Delete();
    GridSelectionCopy(view, &table, false);
    // Even without rows one line is written: four visible columns give three TABs and a line end.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\t\t\t\r\n"));
}

TEST_F(GridFixture, ClearLeavesReadOnlyAndAutoIncrementFieldsAndFollowsMovingRows) {
    table.FieldDefs().Add(QStringLiteral("SEQ"), TFieldType::ftAutoInc);
    table.FieldDefs().Add(QStringLiteral("CODE"), TFieldType::ftWideString, 10).ReadOnly = true;
    table.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 10);
    table.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        // The appender writes by field position and here fills the auto-increment and the
        // read-only field as well, so the rows start with known values.
        TRowAppender a = table.BeginAppend(1);
        a.SetInt32(0, i + 1);
        a.SetText(1, QStringLiteral("C%1").arg(i));
        a.SetText(2, QStringLiteral("N%1").arg(i));
        a.Post();
        a.Finish();
    }
    // Sorted by NAME: clearing it moves each row to the top as it is posted.
    table.SetIndexFieldNames(QStringLiteral("NAME"));
    Bind();
    TGridViewOptions o = view.Options();
    o.CellMultiSelect = o.MultiSelect = true;
    view.SetOptions(o);
    // Selects all three columns of the rows with SEQ 2 and 3, so the protected fields are inside
    // the selection and must be skipped by the clear itself.
    view.SelectCells(1, Col(QStringLiteral("SEQ")), 2, Col(QStringLiteral("NAME")));
    // Row positions are no stable key during the clear. Once the row N2 is emptied it sorts to the
    // top, and N0 then stands at position 1, where N1 was. The first row must nevertheless keep
    // its name.
    GridSelectionClear(view, &table);
    std::map<int, std::pair<QString, bool>> bySeq;
    // Collected by SEQ, because the order of the rows has changed. Finding the keys 2 and 3 again
    // also shows that SEQ was not cleared.
    for (table.First(); !table.Eof(); table.Next())
        bySeq[table.FieldByName(QStringLiteral("SEQ"))->AsInteger()] = {
            table.FieldByName(QStringLiteral("CODE"))->AsString(),
            table.FieldByName(QStringLiteral("NAME"))->IsNull()};
    EXPECT_EQ(bySeq[1], (std::pair<QString, bool>{QStringLiteral("C0"), false}));
    EXPECT_EQ(bySeq[2], (std::pair<QString, bool>{QStringLiteral("C1"), true}));
    EXPECT_EQ(bySeq[3], (std::pair<QString, bool>{QStringLiteral("C2"), true}));
}

// ---- BLOB kinds and GUIDs ---------------------------------------------------------------------

TEST(GridGuid, TextRoundTripsTheMemoryLayout) {
    // The first three groups are stored with their low byte first: 33 22 11 00 reads as 00112233,
    // 55 44 as 4455 and 77 66 as 6677. The last eight bytes stand in reading order.
    const QByteArray bytes = QByteArray::fromHex("33221100554477668899aabbccddeeff");
    EXPECT_EQ(GuidBytesToText(bytes), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    // Lower-case digits are accepted on the way in; the text going out is upper case.
    EXPECT_EQ(GuidTextToBytes(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}")), bytes);
    // Anything but 16 bytes cannot be a GUID; 15 bytes give an empty text and no exception.
    EXPECT_EQ(GuidBytesToText(bytes.left(15)), QString());
    // Among the bad texts are one without braces, one with the non-hex digit G, and one of the
    // right length whose first dash is a place too early, so checking the length alone would not
    // do.
    for (const char* bad : {"00112233-4455-6677-8899-AABBCCDDEEFF", "{00112233-4455-6677-8899-AABBCCDDEEFG}",
                            "{0011223-34455-6677-8899-AABBCCDDEEFF}", ""})
        EXPECT_THROW(GuidTextToBytes(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(GridGuid, TheGuidEditorWritesOnlyAChangedText) {
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("G"), TFieldType::ftVarBytes, 16);
    t.CreateDataSet();
    t.Open();
    TField* g = t.FieldByName(QStringLiteral("G"));
    t.Append();
    g->SetAsBytes(QByteArray(15, 'x')); // a length the GUID form cannot show
    t.Post();
    t.Append();
    t.Post(); // NULL
    TGridColumn column;
    column.FieldName = QStringLiteral("G");
    // Given the field as well as the column, the call also changes how the field turns its bytes
    // into text and back, which the rest of the test uses without a view.
    TcxGridControl::SetBlobProperties(column, g, TBolbType::btGuid, false);
    EXPECT_EQ(int(column.Properties.Kind), int(TGridEditorKind::ekText));
    EXPECT_TRUE(column.Properties.AlwaysShowButtons);
    t.First();
    EXPECT_EQ(g->Text(), QString());
    t.Edit();
    // The 15 bytes are shown as an empty text, so writing that same text back is no change. Taking
    // it as a clear would destroy a value the user could not even see.
    g->SetText(QString()); // the editor closed on the empty text it showed
    t.Post();
    EXPECT_EQ(g->AsBytes(), QByteArray(15, 'x'));
    t.Edit();
    g->SetText(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    t.Post();
    EXPECT_EQ(g->AsBytes(), QByteArray::fromHex("33221100554477668899aabbccddeeff"));
    EXPECT_EQ(g->DisplayText(), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    t.Edit();
    EXPECT_THROW(g->SetText(QStringLiteral("nonsense")), EConvertError);
    // The failed conversion leaves the record in edit mode; Cancel ends that before the next case.
    t.Cancel();
    t.Edit();
    // The same empty text as before, but the field now shows a GUID, so this is a change and sets
    // NULL.
    g->SetText(QString()); // a real GUID cleared on purpose
    t.Post();
    EXPECT_TRUE(g->IsNull());
}

TEST(GridBlobKinds, EditorKindsMapToBlobTypesAndBack) {
    struct {
        TBolbType Type;
        TGridEditorKind Kind;
        // What the kind maps back to. A GUID column uses the plain text editor, which says nothing
        // about GUIDs, so that way back ends in btNone.
        TBolbType Back;
    } cases[] = {{TBolbType::btMemo, TGridEditorKind::ekMemo, TBolbType::btMemo},
                 {TBolbType::btRich, TGridEditorKind::ekRichText, TBolbType::btRich},
                 {TBolbType::btImage, TGridEditorKind::ekImage, TBolbType::btImage},
                 {TBolbType::btGuid, TGridEditorKind::ekText, TBolbType::btNone}};
    for (const auto& c : cases) {
        TGridColumn column;
        column.Properties.Kind = TGridEditorKind::ekBlob;
        // No field is passed, so this checks the mapping on the column alone.
        TcxGridControl::SetBlobProperties(column, nullptr, c.Type, false);
        EXPECT_EQ(int(column.Properties.Kind), int(c.Kind));
        EXPECT_EQ(TcxGridControl::PropertiesClassToBolbType(column.Properties.Kind), c.Back);
    }
    TGridColumn kept;
    kept.Properties.Kind = TGridEditorKind::ekMemo;
    // With btNone the last argument decides: true keeps the kind the column has, false resets it
    // to ekDefault.
    TcxGridControl::SetBlobProperties(kept, nullptr, TBolbType::btNone, true);
    EXPECT_EQ(int(kept.Properties.Kind), int(TGridEditorKind::ekMemo));
    TcxGridControl::SetBlobProperties(kept, nullptr, TBolbType::btNone, false);
    EXPECT_EQ(int(kept.Properties.Kind), int(TGridEditorKind::ekDefault));
    EXPECT_EQ(TcxGridControl::PropertiesClassToBolbType(TGridEditorKind::ekDefault), TBolbType::btNone);
}

TEST_F(GridFixture, TheKindChoserPostsItsChoiceToTheViewsOwner) {
    QWidget frame;
    view.setParent(&frame);
    Make({{1, QStringLiteral("a"), false}});
    view.SetFocusedRow(0);
    view.SetFocusedColumn(Col(QStringLiteral("NOTE")));
    // Plays the form that owns the grid: the choice arrives as a posted event at the view's
    // parent, and the filter passes it on to the handler that applies it.
    struct Owner : QObject {
        QObject* Frame;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (o == Frame && e->type() == QEvent::Type(WM_SETBLOBPROPERTIES)) {
                TcxGridControl::OnBlobPropertiesMessage(static_cast<TMessage&>(*e), Frame);
                return true;
            }
            return false;
        }
    } owner;
    owner.Frame = &frame;
    frame.installEventFilter(&owner);
    // The order counts, because a kind once set stays. The three combinations that must change
    // nothing run first, and btRich with OK comes last.
    for (TBolbType answer : {TBolbType::btNone, TBolbType::btRich}) {
        for (bool ok : {false, true}) {
            // Replaces the selection dialog. The kind is filled in even when the answer is a
            // cancel, so the return value has to be respected and not just the kind.
            TcxGridControl::SelectEditorKind = [&](QWidget*, TBolbType& kind) {
                kind = answer;
                return ok;
            };
            TcxGridControl::EditorKindButtonClick(&view);
            // The click merely posts the event, so it must be delivered here before the column is
            // checked.
            QCoreApplication::sendPostedEvents();
            const bool changed = ok && answer != TBolbType::btNone;
            EXPECT_EQ(view.Columns().Column(Col(QStringLiteral("NOTE"))).Properties.Kind ==
                          TGridEditorKind::ekRichText,
                      changed);
        }
    }
    // The hook is global and its lambda refers to locals of this test, so it must not outlive
    // them.
    TcxGridControl::SelectEditorKind = nullptr;
    // The view is a member of the fixture. Left as a child of the frame, it would be deleted with
    // the frame and then destroyed a second time.
    view.setParent(nullptr);
}

} // namespace

namespace {

TEST(GridGuid, TheCellEditorShowsTheGuidTextAndAnUntouchedEditorWritesNothing) {
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("G"), TFieldType::ftVarBytes, 16);
    t.CreateDataSet();
    t.Open();
    TField* g = t.FieldByName(QStringLiteral("G"));
    t.Append();
    g->SetAsBytes(QByteArray::fromHex("33221100554477668899aabbccddeeff"));
    t.Post();
    t.Append();
    // A value the GUID form cannot show; its editor opens empty, which must not be taken for a
    // cleared value.
    g->SetAsBytes(QByteArray(15, 'x'));
    t.Post();
    // Empties the change log after the two inserts, so a count of 0 at the end means that the
    // editors wrote nothing.
    t.MergeChangeLog();
    TDataSetModel model;
    model.SetDataSet(&t);
    TGridDataController controller(&model);
    TGridBandedTableView view;
    view.SetController(&controller);
    view.CreateColumnsForFields();
    TcxGridControl::SetBlobProperties(&view, 0, TBolbType::btGuid, false);
    view.resize(400, 200);
    // The view is shown and its events are processed first, so that a real editor widget can open
    // in the cell.
    view.show();
    QApplication::processEvents();
    for (int row : {0, 1}) {
        view.SetFocusedRow(row);
        view.SetFocusedColumn(0);
        ASSERT_TRUE(view.ShowEditor());
        ASSERT_NE(view.ActiveEditor(), nullptr);
        EXPECT_EQ(view.ActiveEditor()->Value().toString(),
                  row == 0 ? QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}") : QString());
        // Closed without typing, so the text the editor holds is exactly the text it was given.
        view.HideEditor(true);
    }
    EXPECT_EQ(t.ChangeCount(), 0);
    // The field reads the current record, so the cursor has to go to the 15-byte row before its
    // bytes are compared.
    t.Last();
    EXPECT_EQ(g->AsBytes(), QByteArray(15, 'x'));
}

} // namespace
