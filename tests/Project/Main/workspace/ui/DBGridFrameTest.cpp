/*
 * Drives the grid frame the way a user would, through header clicks, clipboard commands, menu
 * actions and view switches, over a small result held in memory. The fixture joins module, page
 * and frame; Open loads rows and takes the frame through its close and open steps, and Dump turns
 * the dataset into one line of text to compare. Dialogs are answered from a script, which has to
 * be queued before the command that shows them. Settings, skin colours and the clipboard are
 * shared by the whole process, so the fixture restores the first two and the tests fill the
 * clipboard before they paste.
 */
#include "Project/Main/workspace/ui/DBGridFrame.h"

#include "DBGridFrameSupport.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/DBGridPaste.h"

#include "Platform/Core/Exception.h"
#include "Platform/Grid/GridLayout.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// One row to load; a null Name or Code is left unset and so becomes NULL.
struct TRow {
    int Id;
    const char16_t* Name;
    const char16_t* Code;
    int Qty;
};

// ID integer, NAME wide string, CODE read-only wide string, QTY integer; the module's client
// dataset adds the hidden modified flag.
void FillResult(TMyClientDataSet& cds, const std::vector<TRow>& rows) {
    // The dataset is closed first because its field list is about to be replaced; Open relies on
    // this to load a second result into the same dataset.
    cds.Close();
    cds.FieldDefs().Clear();
    cds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 20);
    // Read-only applies to the user's edits. The bulk load below still fills CODE, so the tests
    // can see that pastes and cuts leave it alone.
    cds.FieldDefs().Add(QStringLiteral("CODE"), TFieldType::ftWideString, 10).ReadOnly = true;
    cds.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
    cds.CreateDataSet();
    TRowAppender a = cds.BeginAppend(rows.size());
    for (const TRow& r : rows) {
        a.SetInt32(0, r.Id);
        if (r.Name)
            a.SetText(1, QStringView(r.Name));
        if (r.Code)
            a.SetText(2, QStringView(r.Code));
        a.SetInt32(3, r.Qty);
        a.Post();
    }
    a.Finish();
    // Switched on after the load, so that freshly opened rows do not count as modified.
    cds.SetLogChanges(true);
    cds.First();
}

// The module and the page are declared before the frame, so they outlive it. The two saved copies
// are taken before the test body runs and can therefore hold the values from before any change.
struct FrameFixture : ::testing::Test {
    TTestDsMod mod;
    TTestPage page;
    TFrameDBGrid frame;
    TSkinColorSet savedColors = SkinColors;
    TSimpleGridSettei savedGrid = SimpleGridSettei;

    FrameFixture() {
        page.Mod = &mod;
        frame.SetParentFormDataSet(&page);
        frame.resize(720, 360);
    }
    // Closes and detaches the frame while the module and page still exist, then puts the global
    // colours and grid settings back for the next test.
    ~FrameFixture() override {
        frame.BeforeClose();
        frame.AfterClose();
        frame.SetParentFormDataSet(nullptr);
        SkinColors = savedColors;
        SimpleGridSettei = savedGrid;
    }
    // Can be called again to act as a re-run of the query: the frame hears of the close before the
    // dataset is refilled and of the new result afterwards. The default names b, c, a differ in
    // order from the IDs, so sorting by name shows IDs 3, 1, 2 and a paste to the wrong row
    // becomes visible.
    void Open(const std::vector<TRow>& rows = {
                  {1, u"b", u"C1", 10}, {2, u"c", u"C2", 20}, {3, u"a", u"C3", 30}}) {
        frame.BeforeClose();
        FillResult(mod.Cds, rows);
        frame.AfterClose();
        frame.AfterOpen(TSelectMode::smSQL, false);
        frame.show();
        QApplication::processEvents();
    }
    TGridBandedTableView& Speed() { return *frame.cxGTVSpeed; }
    int Col(TGridBandedTableView& v, const char* field) {
        return v.Columns().IndexOfField(QString::fromLatin1(field));
    }
    // The result by ID: "1:b:C1:10|..." with NULL as "-".
    QString Dump() {
        // Keyed by ID so that the text does not depend on the current sort. A multimap keeps rows
        // with equal IDs, in the order the dataset gave them, and a NULL ID goes first under -1.
        std::multimap<int, QString> rows;
        // Walking the rows moves the cursor, so the position is noted here and restored after the
        // loop if it is still valid.
        const TBookmark keep = mod.Cds.GetBookmark();
        for (mod.Cds.First(); !mod.Cds.Eof(); mod.Cds.Next()) {
            QStringList cells;
            // The hidden modified flag is left out, so expected texts hold only the four data
            // fields.
            for (const char* f : {"ID", "NAME", "CODE", "QTY"}) {
                TField* field = mod.Cds.FieldByName(QString::fromLatin1(f));
                cells << (field->IsNull() ? QStringLiteral("-") : field->AsString());
            }
            TField* id = mod.Cds.FieldByName(QStringLiteral("ID"));
            rows.emplace(id->IsNull() ? -1 : id->AsInteger(), cells.join(u':'));
        }
        if (mod.Cds.BookmarkValid(keep))
            mod.Cds.GotoBookmark(keep);
        QStringList out;
        for (const auto& [id, text] : rows)
            out << text;
        return out.join(u'|');
    }
};

// ---- the four pastes over a table of cases ---------------------------------------------------

struct PasteCase {
    const char* Name;
    const char* Command; // tab, tabh, csv, csvh, rect, recth
    bool SortByName;
    int RowFrom, RowTo; // view rows selected (rectangle commands)
    // Left empty for the text commands, which append rows and take no selection.
    const char* ColFrom;
    const char* ColTo;
    const char16_t* Clipboard;
    const char16_t* Expected;
};

class PasteCases : public FrameFixture, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteCases, PastesWhereTheUserSawIt) {
    const PasteCase& c = GetParam();
    Open();
    if (c.SortByName) {
        TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "NAME"), false);
        // Confirms that the click really sorted the dataset; without that the sorted cases would
        // prove nothing.
        ASSERT_FALSE(mod.Sorts.empty());
        ASSERT_EQ(mod.Cds.IndexFieldNames(), QStringLiteral("NAME"));
    }
    const QString command = QString::fromLatin1(c.Command);
    // Only the rectangle commands need a target. A single cell marks the top left corner of the
    // block, while a larger selection can be filled by repeating the clipboard.
    if (command.startsWith(QLatin1String("rect"))) {
        frame.SetRectMode(true);
        Speed().SelectCells(c.RowFrom, Col(Speed(), c.ColFrom), c.RowTo, Col(Speed(), c.ColTo));
    }
    QGuiApplication::clipboard()->setText(QString::fromUtf16(c.Clipboard));
    // A trailing h picks the variant that skips the header line.
    if (command == QLatin1String("tab") || command == QLatin1String("tabh"))
        frame.PasteTab(command.endsWith(u'h'));
    else if (command.startsWith(QLatin1String("csv")))
        frame.PasteCsv(command.endsWith(u'h'));
    else
        frame.RectPasteTab(command.endsWith(u'h'));
    EXPECT_EQ(Dump(), QString::fromUtf16(c.Expected));
    // A paste must also leave the dataset usable: no row still being edited or inserted, and the
    // controls switched on again.
    EXPECT_EQ(mod.Cds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(mod.Cds.ControlsDisabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteCases,
    ::testing::Values(PasteCase{"TabSkipsEmptyLinesAndReadOnlyColumns", "tab", false, 0, 0, "", "",
                                u"9\tx\tq\t5\r\n\r\n8", u"1:b:C1:10|2:c:C2:20|3:a:C3:30|8:-:-:-|9:x:-:5"},
                      PasteCase{"TabWithHeaderSkipsTheFirstLine", "tabh", false, 0, 0, "", "",
                                u"ID\tNAME\r\n7\ty", u"1:b:C1:10|2:c:C2:20|3:a:C3:30|7:y:-:-"},
                      PasteCase{"CsvKeepsQuotedSeparators", "csv", false, 0, 0, "", "", u"6,\"p,q\"\r\n",
                                u"1:b:C1:10|2:c:C2:20|3:a:C3:30|6:p,q:-:-"},
                      PasteCase{"CsvWithHeaderSkipsTheFirstRow", "csvh", false, 0, 0, "", "",
                                u"ID,NAME\r\n6,r", u"1:b:C1:10|2:c:C2:20|3:a:C3:30|6:r:-:-"},
                      PasteCase{"BlockLargerThanTheRemainingRowsStopsAtTheLastRow", "rect", false, 1, 1,
                                "NAME", "NAME", u"X\r\nY\r\nZ\r\nW", u"1:b:C1:10|2:X:C2:20|3:Y:C3:30"},
                      PasteCase{"BlockWiderThanTheColumnsDropsTheRest", "rect", false, 0, 0, "QTY", "QTY",
                                u"5\t6\t7", u"1:b:C1:5|2:c:C2:20|3:a:C3:30"},
                      PasteCase{"BlockLeavesReadOnlyColumns", "rect", false, 0, 0, "NAME", "NAME",
                                u"n\tcode\t99", u"1:n:C1:99|2:c:C2:20|3:a:C3:30"},
                      PasteCase{"EmptyTextIsNullAndThousandSeparatorsGo", "rect", false, 0, 0, "NAME", "NAME",
                                u"\t\t1,234", u"1:-:C1:1234|2:c:C2:20|3:a:C3:30"},
                      PasteCase{"HeaderVariantSkipsTheFirstRow", "recth", false, 2, 2, "NAME", "NAME",
                                u"NAME\r\nh", u"1:b:C1:10|2:c:C2:20|3:h:C3:30"},
                      PasteCase{"SortedViewBlockFollowsTheRowsShown", "rect", true, 0, 0, "NAME", "NAME",
                                u"z\r\ny", u"1:y:C1:10|2:c:C2:20|3:z:C3:30"},
                      PasteCase{"SortedViewTilingFollowsTheRowsShown", "rect", true, 0, 1, "NAME", "NAME",
                                u"z\r\ny", u"1:y:C1:10|2:c:C2:20|3:z:C3:30"},
                      PasteCase{"TilingRepeatsTheClipboardRows", "rect", false, 0, 2, "NAME", "NAME",
                                u"m\r\nn", u"1:m:C1:10|2:n:C2:20|3:m:C3:30"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The clipboard index is the target index modulo the block size. Three rows over a block of two
// take clipboard rows 0, 1, 0, and the third column, 6, takes clipboard column 2 modulo 2, which
// is 0.
TEST(RectPastePlan, TilingATwoByTwoBlockOverThreeByThreeRepeatsItsFirstRowAndColumn) {
    TDBGridRectTarget target{{0, 1, 2}, {4, 5, 6}};
    // The identity function stands for a view whose rows are in the same order as the data.
    const TDBGridRectPlan plan = PlanRectPaste(
        target, {4, 5, 6}, 3, [](int r) { return r; }, 2, 2, false);
    ASSERT_EQ(plan.Rows.size(), 3u);
    const int clipRows[] = {0, 1, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(plan.Rows[size_t(k)].ClipRow, clipRows[k]);
        ASSERT_EQ(plan.Rows[size_t(k)].Cells.size(), 3u);
        EXPECT_EQ(plan.Rows[size_t(k)].Cells[2].ClipColumn, 0);
        EXPECT_EQ(plan.Rows[size_t(k)].Cells[2].Column, 6);
    }
}

TEST(PasteText, ACsvRowOfMoreThanAThousandFieldsPastesNothing) {
    QStringList fields;
    for (int i = 0; i < 1000; ++i)
        fields << QString::number(i);
    // Exactly 1000 fields are still accepted.
    EXPECT_EQ(CsvTextRows(fields.join(u','), false).at(0).size(), 1000);
    fields << QStringLiteral("x");
    // The row with 1001 fields comes second, after a good one. Because the call throws, not even
    // the good row is returned, so nothing gets pasted in part.
    EXPECT_ANY_THROW(CsvTextRows(QStringLiteral("a\r\n") + fields.join(u','), false));
}

TEST_F(FrameFixture, FieldValuePasteAppendsTheCopiedRowsByFieldName) {
    Open();
    // Nothing is selected, so the copy takes the focused row, ID 1. Its duplicate has the same ID
    // and follows the original in the dump.
    Speed().SetFocusedRow(0);
    frame.CopyExecute(false);
    frame.PasteFieldValues();
    // The read-only CODE is not written; the modified flag (calculated) is skipped.
    EXPECT_EQ(Dump(), QStringLiteral("1:b:C1:10|1:b:-:10|2:c:C2:20|3:a:C3:30"));
}

// Goes through three cuts: whole rows with the question refused, a rectangle that is cleared
// without a question, and a single focused row with the question confirmed.
TEST_F(FrameFixture, CutInRowModeAsksBeforeDeletingAndRectangleCutClears) {
    Open();
    Speed().SelectAll();
    // The answer is No, yet the clipboard is expected to hold the rows: refusing stops the
    // deletion, not the copy.
    ScriptedDialogs().ExpectMessage(mrNo);
    frame.CutExecute();
    EXPECT_EQ(ScriptedDialogs().Shown().at(0).Text,
              QStringLiteral("選択中のレコードをすべて削除します。\r\nよろしいですか？"));
    EXPECT_EQ(Dump(), QStringLiteral("1:b:C1:10|2:c:C2:20|3:a:C3:30"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("1\tb\tC1\t10\r\n")));
    frame.SetRectMode(true);
    // The rectangle covers NAME and CODE of the first two rows. Both columns are copied, but only
    // NAME becomes NULL, since CODE is read-only.
    Speed().SelectCells(0, Col(Speed(), "NAME"), 1, Col(Speed(), "CODE"));
    frame.CutExecute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\tC1\r\nc\tC2\r\n"));
    EXPECT_EQ(Dump(), QStringLiteral("1:-:C1:10|2:-:C2:20|3:a:C3:30"));
    frame.SetRectMode(false);
    Speed().ClearSelection();
    // With the selection cleared, the cut falls back to the focused row, which is ID 3.
    Speed().SetFocusedRow(2);
    ScriptedDialogs().ExpectMessage(mrYes);
    frame.CutExecute();
    EXPECT_EQ(Dump(), QStringLiteral("1:-:C1:10|2:-:C2:20"));
}

// ---- sorting, painting --------------------------------------------------------------------------

TEST_F(FrameFixture, HeaderSortingHandsTheSortListToTheModuleInGridMode) {
    Open();
    // In this mode the view leaves the row order to the dataset, so a sort has to go through the
    // module.
    ASSERT_TRUE(Speed().Controller()->GridMode());
    // The last argument tells whether Shift is held. A plain click on NAME sorts it ascending; two
    // clicks on QTY with Shift then add it and turn it to descending, while NAME keeps its place
    // in front.
    TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "NAME"), false);
    TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "QTY"), true);
    TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "QTY"), true);
    ASSERT_FALSE(mod.Sorts.empty());
    EXPECT_EQ(mod.Sorts.back(), (TSortList{{QStringLiteral("NAME"), TSortDirection::sdAsc},
                                           {QStringLiteral("QTY"), TSortDirection::sdDsc}}));
    // The row now on top is the one named a, so the sort reached the data and not just the header.
    EXPECT_EQ(Speed().Controller()->Model()->data(Speed().Controller()->Model()->index(0, 1)).toString(),
              QStringLiteral("a"));
    // Without Shift the other columns lose their sort.
    TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "NAME"), false);
    EXPECT_EQ(mod.Sorts.back(), (TSortList{{QStringLiteral("NAME"), TSortDirection::sdDsc}}));
    TcxGridControl::OnColumnHeaderClick(Speed(), Col(Speed(), "NAME"), false);
    // Clicks on one column go from ascending to descending to unsorted, so this one hands over an
    // empty list.
    EXPECT_EQ(mod.Sorts.back(), TSortList{});
}

TEST_F(FrameFixture, EditedAndInsertedRowsPaintInTheModifiedColour) {
    // An unusual colour, so that a match cannot come from a default; the fixture restores the old
    // one.
    SkinColors.ModifiedTextColor = QColor(3, 4, 200);
    Open();
    const int modified = frame.ModifiedIndex(TGrvMode::gmSpeed);
    ASSERT_GE(modified, 0);
    // The flag column is there for painting only and must stay hidden from the user.
    EXPECT_FALSE(Speed().Columns().Column(modified).Visible);
    TDataSetModel* model = Speed().Controller()->Model();
    ASSERT_TRUE(
        model->setData(model->index(1, model->FieldIndex(QStringLiteral("NAME"))), QStringLiteral("変更")));
    // The appended row lands at index 3, after the three loaded ones.
    mod.Cds.Append();
    mod.Cds.FieldByName(QStringLiteral("ID"))->SetAsInteger(4);
    mod.Cds.Post();
    // Describes a cell by hand and asks for its paint result, with no need to render anything. It
    // looks at the ID column although the edit was made in NAME, which shows that the whole row
    // takes the colour.
    auto paint = [&](int row) {
        TGridCellInfo info;
        info.Row = row;
        info.ModelRow = Speed().Controller()->ModelRow(row);
        info.Column = Col(Speed(), "ID");
        info.DisplayText = QStringLiteral("x");
        return TcxGridControl::CellPaint(Speed(), info, true, modified);
    };
    EXPECT_FALSE(paint(0).Modified);
    EXPECT_TRUE(paint(1).Modified);
    EXPECT_EQ(paint(1).TextColor, QColor(3, 4, 200));
    EXPECT_TRUE(paint(3).Modified);
    EXPECT_EQ(paint(3).TextColor, QColor(3, 4, 200));
}

TEST_F(FrameFixture, ShowNullSwitchesTheMarkerOfEveryView) {
    // One row with NULL in NAME and CODE is enough to have something to mark.
    Open({{1, nullptr, nullptr, 1}});
    EXPECT_EQ(Speed().Options().NullMarker, QStringLiteral("<null>"));
    frame.SetShowNull(false);
    EXPECT_EQ(Speed().Options().NullMarker, QString());
    // The switch must reach the aggregate view too, though it is not the active one.
    EXPECT_EQ(frame.cxGTVSyukei->Options().NullMarker, QString());
    TGridCellInfo info;
    info.Row = 0;
    info.ModelRow = 0;
    info.Column = Col(Speed(), "NAME");
    info.IsNull = true;
    // The -1 says there is no modified column, so only the handling of NULL decides the text.
    EXPECT_EQ(TcxGridControl::CellPaint(Speed(), info, frame.ShowNull(), -1).Text, QString());
}

// ---- widths -----------------------------------------------------------------------------------

TEST_F(FrameFixture, WidthModesFixDefineAndAuto) {
    Open();
    // The widths found on opening are kept to check that auto mode brings them back after the
    // other modes.
    std::vector<int> autoWidths;
    for (int i = 0; i < Speed().Columns().ColumnCount(); ++i)
        autoWidths.push_back(Speed().Columns().Column(i).AutoWidth);
    SimpleGridSettei.FixColWidth = 20;
    frame.SetColWidthMode(TColWidthMode::cmFix);
    // A fixed width of 20 means the room for twenty digits 8 in the view's font, so it is computed
    // here and not written as a pixel count.
    const int w = QFontMetrics(Speed().font()).horizontalAdvance(QString(20, u'8'));
    for (int i = 0; i < Speed().Columns().ColumnCount(); ++i)
        EXPECT_EQ(Speed().Columns().Column(i).Width, w);
    // A narrow window caps every column to its client width less the scroll bar.
    frame.resize(120, 200);
    QApplication::processEvents();
    // The mode is set again so that the widths are worked out against the narrower window.
    frame.SetColWidthMode(TColWidthMode::cmFix);
    const int cap =
        Speed().viewport()->width() - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Which of the two is smaller depends on the font and the style, so the test takes the
    // minimum.
    EXPECT_EQ(Speed().Columns().Column(0).Width, std::min(w, cap));
    EXPECT_TRUE(frame.ActColWidthFix->Checked());

    // Commas, blanks and quotes may be mixed; the text reads as 120, 80 and 200, given to the
    // columns in order.
    SimpleGridSettei.DefineColWidthArray = QStringLiteral("120, 80 \"200\"");
    frame.SetColWidthMode(TColWidthMode::cmDefine);
    EXPECT_EQ(Speed().Columns().Column(0).Width, 120);
    EXPECT_EQ(Speed().Columns().Column(1).Width, 80);
    EXPECT_EQ(Speed().Columns().Column(2).Width, 200);
    frame.SetColWidthMode(TColWidthMode::cmAuto);
    for (int i = 0; i < Speed().Columns().ColumnCount(); ++i)
        EXPECT_EQ(Speed().Columns().Column(i).Width, autoWidths[size_t(i)]);
    // 12x is not a number. The error must reach the caller instead of the entry being skipped.
    SimpleGridSettei.DefineColWidthArray = QStringLiteral("120,12x");
    EXPECT_THROW(frame.SetColWidthMode(TColWidthMode::cmDefine), EConvertError);
}

TEST_F(FrameFixture, SavingColumnWidthsReportsAFailure) {
    Open();
    Speed().Columns().Column(Col(Speed(), "CODE")).Visible = false;
    // The column was changed directly, so the view has to be told.
    Speed().Columns().Changed();
    TSettingInfo* saved = SettingInfo;
    // Without a settings object the save cannot succeed. The pointer is put back straight after
    // the call, before an assertion could leave the test early.
    SettingInfo = nullptr;
    ScriptedDialogs().ExpectMessage(mrOk);
    EXPECT_FALSE(frame.SaveColWidth());
    SettingInfo = saved;
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].DlgType, TMsgDlgType::mtError);
    // One width fewer: the hidden column is not listed.
    EXPECT_EQ(frame.DefineColWidthArray().size(), 3u);
}

// ---- layouts ----------------------------------------------------------------------------------

TEST_F(FrameFixture, LayoutSavedForOneResultComesBackForTheNext) {
    // Switching before Open makes the aggregate view the one that gets bound to the result.
    frame.SetGrvMode(TGrvMode::gmSyukei);
    Open();
    TGridBandedTableView& v = *frame.cxGTVSyukei;
    ASSERT_EQ(frame.ActiveCxGridView(), &v);
    // Four changes make up the layout: a width, a hidden column, a new band and a column moved
    // into it. The value 222 serves as the mark that is looked for after each restore.
    v.Columns().Column(Col(v, "NAME")).Width = 222;
    v.Columns().Column(Col(v, "QTY")).Visible = false;
    v.Columns().Changed();
    const int band = v.AddBand(QStringLiteral("明細"));
    v.Columns().MoveColumn(Col(v, "NAME"), band, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(frame.DefaultViewInfoFileName());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("SQL1.ini"));
    frame.SaveViewInfo(path);
    // The same layout is also kept as bytes, so that both ways of restoring it can be tried
    // separately.
    const QByteArray bytes = frame.SaveViewToBytes(TGrvMode::gmSyukei);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(frame.SaveViewToBytes(TGrvMode::gmCard).isEmpty()); // only bound views

    Open({{5, u"次", u"C5", 50}}); // the next result rebuilds the view
    // Shows that the new result really reset the view; otherwise the checks after loading would
    // pass without any load.
    EXPECT_NE(v.Columns().Column(Col(v, "NAME")).Width, 222);
    EXPECT_TRUE(v.Columns().Column(Col(v, "QTY")).Visible);
    frame.OpenViewInfo(path);
    EXPECT_EQ(v.Columns().Column(Col(v, "NAME")).Width, 222);
    EXPECT_FALSE(v.Columns().Column(Col(v, "QTY")).Visible);
    EXPECT_GE(v.Columns().IndexOfBandCaption(QStringLiteral("明細")), 0);

    // Another re-run wipes the layout that came from the file, so the next width check depends on
    // the bytes alone.
    Open();
    frame.LoadViewFromBytes(TGrvMode::gmSyukei, bytes);
    EXPECT_EQ(v.Columns().Column(Col(v, "NAME")).Width, 222);

    // Kept with "固定", a view keeps its bands and widths across a re-run.
    frame.SetcxGridFixSyukei(true);
    // Nothing is loaded after this re-run, so the width and the band must have survived it by
    // themselves.
    Open();
    EXPECT_EQ(v.Columns().Column(Col(v, "NAME")).Width, 222);
    EXPECT_GE(v.Columns().IndexOfBandCaption(QStringLiteral("明細")), 0);
}

// A tab name of the user's own becomes the file name. SQL12 and Table do not count as such and
// fall back to the page caption, SQL1. For a page opened from a file, the file name is used with
// its extension kept, giving 結果.cds.ini.
TEST_F(FrameFixture, TheLayoutFileIsNamedAfterTheSqlTabOrThePage) {
    page.Tab = QStringLiteral("売上集計");
    EXPECT_EQ(frame.DefaultViewInfoFileName(), QStringLiteral("売上集計.ini"));
    page.Tab = QStringLiteral("SQL12");
    EXPECT_EQ(frame.DefaultViewInfoFileName(), QStringLiteral("SQL1.ini"));
    page.Tab = QStringLiteral("Table");
    EXPECT_EQ(frame.DefaultViewInfoFileName(), QStringLiteral("SQL1.ini"));
    page.Mode = TSelectMode::smFile;
    page.File = QStringLiteral("/tmp/結果.cds");
    EXPECT_EQ(frame.DefaultViewInfoFileName(), QStringLiteral("結果.cds.ini"));
}

// ---- exports, views, commands -----------------------------------------------------------------

TEST_F(FrameFixture, TextExportQuotesEveryValueAndDoublesQuotesInside) {
    Open({{1, u"say \"hi\"", u"C,1", 10}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // 65001 is the Windows code page number for UTF-8.
    frame.ExportQGridToText(path, true, 65001);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A byte order mark is accepted but not required, so it is removed before the comparison.
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Numbers are quoted like texts, a quote inside a value is doubled, and each line ends with CR
    // LF. The hidden modified flag does not appear among the columns.
    EXPECT_EQ(
        QString::fromUtf8(bytes),
        QStringLiteral("\"ID\",\"NAME\",\"CODE\",\"QTY\"\r\n\"1\",\"say \"\"hi\"\"\",\"C,1\",\"10\"\r\n"));
}

TEST_F(FrameFixture, ViewSwitchBindsTheNewViewAndCommandsFollowIt) {
    Open();
    // Brings the command states up to date before they are read. In the standard view, saving a
    // layout and searching are not offered.
    frame.UpdateCommands();
    EXPECT_FALSE(frame.FileSaveViewInfo->Visible());
    EXPECT_FALSE(frame.ActSearch->Visible());
    // No UpdateCommands follows here or after SetRectMode below, so the commands must already
    // match the new state when those calls return.
    frame.SetGrvMode(TGrvMode::gmCard);
    EXPECT_EQ(frame.ActiveCxGridView(), frame.cxGTVCard);
    EXPECT_TRUE(frame.cxGTVCard->isVisible());
    EXPECT_FALSE(frame.cxGTVSpeed->isVisible());
    // The view switched to after opening must be bound fully, including its modified flag.
    EXPECT_GE(frame.ModifiedIndex(TGrvMode::gmCard), 0);
    EXPECT_FALSE(frame.ActBandShow->Visible());
    EXPECT_FALSE(frame.ActRectSelect->Visible());
    frame.SetGrvMode(TGrvMode::gmSyukei);
    EXPECT_TRUE(frame.FileSaveViewInfo->Visible());
    EXPECT_TRUE(frame.FileSaveViewInfo->Enabled());
    // Numeric columns of the aggregate view carry sums.
    EXPECT_EQ(frame.cxGTVSyukei->Columns().Column(Col(*frame.cxGTVSyukei, "QTY")).FooterSummary.Kind,
              TGridSummaryKind::skSum);
    // The row and rectangle versions of copy replace each other, so only one is offered at a time.
    frame.SetRectMode(true);
    EXPECT_FALSE(frame.ActCopy->Visible());
    EXPECT_TRUE(frame.ActRectCopy->Visible());
}

TEST_F(FrameFixture, BandCommandsAskAndRefuseAsTheUserIsTold) {
    Open();
    // The caption has to be queued before the command runs, because the dialog takes its answer
    // from the script.
    ScriptedDialogs().ExpectInput({QStringLiteral("基本")});
    frame.ActBandShow->Execute();
    frame.UpdateCommands(); // the idle pass
    frame.ActBandAdd->Execute();
    const int band = Speed().Columns().IndexOfBandCaption(QStringLiteral("基本"));
    ASSERT_GE(band, 0);
    // The same caption again: the input is accepted, but a message then refuses the band, which
    // needs a second scripted answer.
    ScriptedDialogs().ExpectInput({QStringLiteral("基本")});
    ScriptedDialogs().ExpectMessage(mrOk);
    frame.ActBandAdd->Execute();
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("Band with this caption already exists"));
    // Stands for a click on a band header; the delete command takes the band to remove from this
    // hit information.
    TGridHitInfo hit;
    hit.Kind = TGridHitKind::hkBandHeader;
    hit.Band = band;
    frame.SetHitVeiwInfo(hit);
    frame.UpdateCommands();
    frame.ActBandDelete->Execute();
    // One band remaining also proves that the refused duplicate was not added.
    EXPECT_EQ(Speed().Columns().BandCount(), 1);
    // Band 0 is now the last one, so deleting it must end in a message.
    hit.Band = 0;
    frame.SetHitVeiwInfo(hit);
    frame.UpdateCommands();
    ScriptedDialogs().ExpectMessage(mrOk);
    frame.ActBandDelete->Execute();
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("最後のバンドは削除できません。"));
}

TEST_F(FrameFixture, FixedColumnsToggleALeftBandUpToTheClickedColumn) {
    Open();
    TGridHitInfo hit;
    // The command works up to the clicked column, so a hit on NAME moves ID and NAME together into
    // the left band.
    hit.Kind = TGridHitKind::hkColumnHeader;
    hit.Column = Col(Speed(), "NAME");
    frame.SetHitVeiwInfo(hit);
    frame.ActQGFixColLeft->Execute();
    const int left = Speed().Columns().FirstBandOfKind(TGridFixedKind::fkLeft);
    ASSERT_GE(left, 0);
    EXPECT_EQ(Speed().Columns().BandColumns(left),
              (std::vector<int>{Col(Speed(), "ID"), Col(Speed(), "NAME")}));
    frame.UpdateCommands();
    EXPECT_TRUE(frame.ActQGFixColLeft->Checked());
    // The second run undoes the first, and the check mark has to follow.
    frame.ActQGFixColLeft->Execute();
    frame.UpdateCommands();
    EXPECT_FALSE(frame.ActQGFixColLeft->Checked());
}

} // namespace

namespace {

// The first argument of SetGridFilter shows the panel, and the second chooses filtering over
// searching. While the panel is on, the custom cell painting is detached from the views, and it
// must return when the panel goes off.
TEST_F(FrameFixture, FindPanelOnAndOffSwitchesTheCustomPaintingOfTheLoadedViews) {
    frame.SetGrvMode(TGrvMode::gmSyukei);
    Open();
    EXPECT_TRUE(bool(frame.cxGTVSyukei->OnCustomDrawCell));
    frame.SetGridFilter(true, true);
    EXPECT_TRUE(frame.FindPanelSyukei->isVisibleTo(frame.cxGTVSyukei));
    EXPECT_TRUE(frame.FindPanelSyukei->Filter());
    EXPECT_TRUE(frame.ActFilter->Checked());
    EXPECT_FALSE(frame.ActSearch->Checked());
    EXPECT_FALSE(bool(frame.cxGTVSyukei->OnCustomDrawCell));
    // The card view loses its handler too, though the panel was checked on the aggregate view.
    EXPECT_FALSE(bool(frame.cxGTVCard->OnCustomDrawCell));
    frame.FindPanelSyukei->SetText(QStringLiteral("a"));
    // Only the row named a contains the text, so one of the three rows remains.
    EXPECT_EQ(frame.cxGTVSyukei->Controller()->RowCount(), 1);
    frame.SetGridFilter(true, false);
    EXPECT_TRUE(frame.ActSearch->Checked());
    EXPECT_FALSE(frame.ActFilter->Checked());
    frame.SetGridFilter(false, false);
    EXPECT_FALSE(frame.FindPanelSyukei->isVisibleTo(frame.cxGTVSyukei));
    EXPECT_TRUE(bool(frame.cxGTVSyukei->OnCustomDrawCell));
    // Closing the panel must also drop its filter, or the view would stay at one row.
    EXPECT_EQ(frame.cxGTVSyukei->Controller()->RowCount(), 3);
}

// The action receives the number of selected rows, a running index and the dataset placed on the
// row in question.
TEST_F(FrameFixture, SelectionActionVisitsEachSelectedRowOrTheCurrentOne) {
    Open();
    std::vector<std::tuple<int, int, int>> visits;
    auto record = [&](int count, int index, TDataSet* ds) {
        visits.emplace_back(count, index, ds->FieldByName(QStringLiteral("ID"))->AsInteger());
    };
    Speed().SetFocusedRow(1);
    frame.GridSelectionAction(record);
    // Without a selection the count is 0 and the action still runs once, on the focused row, here
    // ID 2.
    EXPECT_EQ(visits, (std::vector<std::tuple<int, int, int>>{{0, 0, 2}}));
    visits.clear();
    Speed().Selection().SelectRow(0);
    Speed().Selection().SelectRow(2);
    frame.GridSelectionAction(record);
    // With rows 0 and 2 selected the focused row 1 is passed over: the visits are index 0 on ID 1
    // and index 1 on ID 3, both with a count of 2.
    EXPECT_EQ(visits, (std::vector<std::tuple<int, int, int>>{{2, 0, 1}, {2, 1, 3}}));
}

TEST_F(FrameFixture, TheEditorKindMessageChangesTheFocusedColumnOfTheFramesView) {
    Open();
    Speed().SetFocusedColumn(Col(Speed(), "NAME"));
    // The message carries the view's address and the editor kind. It is only queued here and takes
    // effect when the posted events are sent.
    PostMessage(&frame, WM_SETBLOBPROPERTIES, reinterpret_cast<qintptr>(frame.cxGTVSpeed),
                qintptr(TBolbType::btMemo));
    QCoreApplication::sendPostedEvents(&frame);
    EXPECT_EQ(int(Speed().Columns().Column(Col(Speed(), "NAME")).Properties.Kind),
              int(TGridEditorKind::ekMemo));
    // A view that is not the frame's is ignored.
    TGridBandedTableView stranger;
    PostMessage(&frame, WM_SETBLOBPROPERTIES, reinterpret_cast<qintptr>(&stranger),
                qintptr(TBolbType::btRich));
    // Delivered while the foreign view still exists; the test asks no more than that this passes
    // quietly.
    QCoreApplication::sendPostedEvents(&frame);
}

TEST_F(FrameFixture, UnbindingAViewAndBindingItAgain) {
    frame.SetGrvMode(TGrvMode::gmSyukei);
    Open();
    frame.UpdateCommands();
    ASSERT_TRUE(frame.ActOffBind->Visible());
    // One command does both, and its caption names what the next run will do: 接続 while the view is
    // unbound, 切断 while it is bound.
    frame.ActOffBind->Execute();
    EXPECT_EQ(frame.ActOffBind->Caption(), QStringLiteral("接続"));
    // Unbinding empties the view but leaves the dataset open, which is why the second run brings
    // all three rows back.
    EXPECT_EQ(frame.cxGTVSyukei->Controller()->RowCount(), 0);
    frame.ActOffBind->Execute();
    EXPECT_EQ(frame.ActOffBind->Caption(), QStringLiteral("切断"));
    EXPECT_EQ(frame.cxGTVSyukei->Controller()->RowCount(), 3);
}

TEST_F(FrameFixture, HtmlAndXmlExportsEscapeTheirTexts) {
    Open({{1, u"<a&b>", u"C1", 10}});
    QTemporaryDir dir;
    // Both formats go through the same checks: the escaped text must be present and the raw one
    // absent.
    for (bool html : {true, false}) {
        const QString path = dir.filePath(html ? QStringLiteral("o.html") : QStringLiteral("o.xml"));
        if (html)
            frame.ExportQGridToHTML(path, true);
        else
            frame.ExportQGridToXML(path, true);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;a&amp;b&gt;"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("<a&b>")));
    }
    // A name ending in XLS is refused with an exception, while xlsx is written.
    EXPECT_THROW(frame.ExportQGridToExcel(dir.filePath(QStringLiteral("o.XLS")), true), Exception);
    frame.ExportQGridToExcel(dir.filePath(QStringLiteral("o.xlsx")), true);
    // Only checks that something was written; the workbook's content is not looked at.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("o.xlsx"))).size(), 0);
}

} // namespace
