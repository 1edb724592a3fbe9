// The workbook view over workbooks the test writes: sheet tabs and the sheet-changed signal, the
// cell under a point with headers, scrolling and zoom, merged areas (also through the block index
// against the worksheet's own lookup), presses, and a large sheet painted without a widget per
// cell. Screenshots are written for people to look at.
#include "Platform/Ui/WorkbookView.h"

#include "Platform/Workbook/WorkbookWriter.h"
#include "tests/support/Growth.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Stress.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <map>
#include <minizip/zip.h>

namespace {

// Showing, resizing and layout post further events, so several passes run before a test reads
// geometry.
void SettleView() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Each test gets its own temporary directory, which is removed with the fixture, so the file names
// need to be unique only within one test.
class WorkbookViewTest : public ::testing::Test {
protected:
    // Two sheets: a list with headings, a merged B2:D3 and numbers; a second sheet of columns.
    QString SmallBook() {
        const QString file = FDir.filePath("small.xlsx");
        TWorkbookWriter w(file);
        const int list = w.AddSheet("テーブル一覧");
        // Cell arguments are column first, then row, both counted from 0: (list, 1, 4) is B5.
        w.WriteText(list, 0, 0, "物理テーブル名");
        w.WriteText(list, 1, 0, "論理テーブル名");
        w.WriteText(list, 0, 4, "m_customer");
        w.WriteText(list, 1, 4, "顧客マスタ");
        w.WriteNumber(list, 2, 4, 1234.5);
        // The area is Left, Top, Right, Bottom with both ends included, so {1, 1, 3, 2} covers
        // columns B to D and rows 2 to 3.
        w.Merge(list, TCellArea{1, 1, 3, 2}, "結合セル");
        const int cols = w.AddSheet("m_customer");
        w.WriteText(cols, 0, 0, "id");
        w.Save();
        return file;
    }
    void Show(TWorkbookView& v) {
        v.resize(640, 400);
        v.show();
        SettleView();
    }
    QTemporaryDir FDir;
};

TEST_F(WorkbookViewTest, SheetsBecomeTabsAndEveryChangeOfTheActiveSheetIsSignalledOnce) {
    TWorkbookView v;
    // The spy is attached before loading so that the signal for the first sheet is counted as
    // well.
    QSignalSpy changed(&v, &TWorkbookView::SheetChanged);
    EXPECT_EQ(v.ActiveSheet(), -1);
    v.LoadFromFile(SmallBook());
    Show(v);
    ASSERT_EQ(v.SheetTabs()->count(), 2);
    EXPECT_EQ(v.SheetTabs()->tabText(0), "テーブル一覧");
    EXPECT_EQ(v.SheetTabs()->tabText(1), "m_customer");
    EXPECT_EQ(v.ActiveSheet(), 0);
    ASSERT_EQ(changed.count(), 1);
    // takeFirst also removes the signal from the spy, so the next count starts again at 0.
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 0);

    QTest::mouseClick(v.SheetTabs(), Qt::LeftButton, {}, v.SheetTabs()->tabRect(1).center());
    EXPECT_EQ(v.ActiveSheet(), 1);
    EXPECT_EQ(v.ActiveSheetName(), "m_customer");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 1);

    v.SetActiveSheet(0);
    EXPECT_EQ(v.SheetTabs()->currentIndex(), 0);
    // This signal is left in the spy on purpose: the count must still be 1 after the two calls
    // below, which change nothing.
    EXPECT_EQ(changed.count(), 1);
    v.SetActiveSheet(0); // already active
    v.SetActiveSheet(7); // no such sheet
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(v.ActiveSheet(), 0);
}

TEST_F(WorkbookViewTest, AFileThatIsNoWorkbookLeavesWhatTheViewShowed) {
    TWorkbookView v;
    v.LoadFromFile(SmallBook());
    const QString bad = FDir.filePath("bad.xlsx");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no workbook");
    f.close();
    // Loading must fail before the old workbook is given up. The checks after it read the sheets
    // and text of the first file.
    EXPECT_THROW(v.LoadFromFile(bad), EWorkbookError);
    EXPECT_EQ(v.SheetCount(), 2);
    EXPECT_EQ(v.CellText(0, 4), "m_customer");
}

TEST_F(WorkbookViewTest, TheCellUnderALogicalPointFollowsHeadersAndScrolling) {
    TWorkbookView v;
    v.LoadFromFile(SmallBook());
    Show(v);
    // Sizes are asked from the view, so the points below hold whatever the font or style makes of
    // them.
    const int hw = v.RowHeaderWidth(), hh = v.ColumnHeaderHeight(), cw = v.ColumnWidth(), rh = v.RowHeight();
    int col = -1, row = -1;
    // The point lies one pixel inside the cell that follows two whole columns and three whole
    // rows, hence column 2, row 3.
    ASSERT_TRUE(v.CellAt(QPoint(hw + 2 * cw + 1, hh + 3 * rh + 1), col, row));
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 3);
    // The first pixel past both headers already belongs to cell (0, 0), and the pixel before it,
    // tested below, still belongs to a header.
    ASSERT_TRUE(v.CellAt(QPoint(hw, hh), col, row));
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(v.CellAt(QPoint(hw - 1, hh + 5), col, row)) << "row header";
    EXPECT_FALSE(v.CellAt(QPoint(hw + 5, hh - 1), col, row)) << "column header";

    v.ScrollTo(1, 2);
    EXPECT_EQ(v.LeftColumn(), 1);
    EXPECT_EQ(v.TopRow(), 2);
    // Scrolling adds to the visible offset: left column 1 plus 2 gives column 3, and top row 2
    // plus 1 gives row 3.
    ASSERT_TRUE(v.CellAt(QPoint(hw + 2 * cw + 1, hh + 1 * rh + 1), col, row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 3);
}

TEST_F(WorkbookViewTest, MergedAreasShowTheirTopLeftTextAndAreDrawnAsOneCell) {
    TWorkbookView v;
    v.LoadFromFile(SmallBook());
    Show(v);
    // (3, 2) is the bottom right corner of the area, which shows that Right and Bottom are
    // included. Column 4 below is the first one outside.
    const TCellArea* a = v.MergedAreaAt(3, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Left, 1);
    EXPECT_EQ(a->Top, 1);
    EXPECT_EQ(a->Right, 3);
    EXPECT_EQ(a->Bottom, 2);
    EXPECT_EQ(v.MergedAreaAt(4, 2), nullptr);
    EXPECT_EQ(v.CellText(3, 2), "結合セル");
    EXPECT_EQ(v.CellText(2, 4), "1234.5");
    // A covered cell answers with the rectangle of the whole area, three columns by two rows, and
    // not with its own share.
    EXPECT_EQ(v.CellRect(3, 2), v.CellRect(1, 1));
    EXPECT_EQ(v.CellRect(1, 1).width(), 3 * v.ColumnWidth());
    EXPECT_EQ(v.CellRect(1, 1).height(), 2 * v.RowHeight());
    SaveScreenshot(&v, "WorkbookView-small");
}

TEST_F(WorkbookViewTest, ZoomScalesWhatIsDrawnAndPressesReportViewportPixels) {
    TWorkbookView v;
    v.LoadFromFile(SmallBook());
    Show(v);
    const QRect at100 = v.CellRect(3, 4);
    v.SetZoom(200);
    EXPECT_EQ(v.Zoom(), 200);
    const QRect at200 = v.CellRect(3, 4);
    // The position doubles exactly only if the headers are scaled along with the cells.
    EXPECT_EQ(at200.topLeft(), at100.topLeft() * 2);
    EXPECT_EQ(at200.size(), at100.size() * 2);

    QSignalSpy pressed(&v, &TWorkbookView::GridMousePressed);
    // The press is given in viewport pixels and the signal repeats them unscaled, while the
    // current cell requires the zoom to be taken out again.
    QTest::mousePress(v.GridViewport(), Qt::LeftButton, {}, at200.center());
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toPoint(), at200.center());
    EXPECT_EQ(v.CurrentColumn(), 3);
    EXPECT_EQ(v.CurrentRow(), 4);
    SaveScreenshot(&v, "WorkbookView-zoom200");

    // Ctrl with the wheel zooms by notches; the wheel alone scrolls.
    const QPoint at = v.GridViewport()->rect().center();
    // Qt reports one wheel notch as an angle of 120. The pixel delta stays empty, so only the
    // angle can drive the view.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, v.GridViewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(v.GridViewport(), &e);
    };
    // Two notches at 10 percent each take 200 to 220, and one notch back gives 210.
    wheel(240, Qt::ControlModifier);
    EXPECT_EQ(v.Zoom(), 220);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(v.Zoom(), 210);
    v.SetZoom(100);
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(v.Zoom(), 100);
    EXPECT_GT(v.TopRow(), 0);

    // Values outside the range are pulled to the nearest limit instead of being refused.
    v.SetZoom(1);
    EXPECT_EQ(v.Zoom(), TWorkbookView::MinZoom);
    v.SetZoom(5000);
    EXPECT_EQ(v.Zoom(), TWorkbookView::MaxZoom);
}

// An .xlsx of one sheet of the given merged areas (and no cells), zipped by hand: the workbook
// writer fills every cell of a merged area, which for many wide areas is far too slow.
void WriteMergesBook(const QString& file, const std::vector<TCellArea>& areas) {
    // Turns a cell counted from 0 into its sheet reference. Column letters have no zero digit, so
    // 1 is taken off before each division. Column 602 gives c = 603: 602 % 26 = 4 is E, then c =
    // 23 and 22 % 26 = 22 is W, so "WE".
    auto ref = [](int col, int row) {
        QByteArray letters;
        for (int c = col + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(char('A' + (c - 1) % 26));
        return letters + QByteArray::number(row + 1);
    };
    QByteArray merges;
    for (const TCellArea& a : areas)
        merges += "<mergeCell ref=\"" + ref(a.Left, a.Top) + ":" + ref(a.Right, a.Bottom) + "\"/>";
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The parts refer to each other: the sheet's r:id "r1" must match the relationship's Id, and
    // its Target, relative to xl, must match the name of the third part.
    const std::vector<std::pair<const char*, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"結合\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"worksheets/s1.xml\"/></Relationships>"},
        {"xl/worksheets/s1.xml",
         "<worksheet " + ns + "><sheetData/><mergeCells>" + merges + "</mergeCells></worksheet>"},
    };
    zipFile z = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    // An entry has to be opened, written and closed before the next one can start, and zipClose
    // then writes the directory that makes the archive readable.
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_BEST_SPEED, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

// Wide merged areas (a row of 600 columns each, in rows of their own) are found cell by cell in
// time that grows with their number, not with its square, as the grid and the table-definition
// reader ask for every cell they show. Under the stress label the sheet holds 100,000 and
// 400,000 of them.
TEST_F(WorkbookViewTest, ManyMergedAreasAreFoundCellByCellInTimeThatGrowsWithThem) {
    const int size = StressRun() ? 100000 : 1000;
    // Views are kept by their number of areas, so each file is written and loaded once. Holding
    // them by pointer keeps a returned reference valid when another view is added.
    std::map<int, std::unique_ptr<TWorkbookView>> views;
    auto view = [&](int n) -> TWorkbookView& {
        if (!views.count(n)) {
            std::vector<TCellArea> areas;
            for (int i = 0; i < n; ++i)
                areas.push_back(TCellArea{3, 2 * i, 602, 2 * i});
            const QString file = FDir.filePath(QStringLiteral("wide%1.xlsx").arg(n));
            WriteMergesBook(file, areas);
            auto v = std::make_unique<TWorkbookView>();
            v->LoadFromFile(file);
            views[n] = std::move(v);
        }
        return *views[n];
    };
    auto ask = [&](int n) {
        TWorkbookView& v = view(n);
        for (int i = 0; i < n; ++i) {
            // Column 300 lies well inside the area from 3 to 602, so a lookup that knows only
            // corners would miss it. The odd rows are free and check that a miss is answered as
            // well.
            const TCellArea* a = v.MergedAreaAt(300, 2 * i);
            ASSERT_NE(a, nullptr) << i;
            ASSERT_EQ(a->Top, 2 * i);
            ASSERT_EQ(v.MergedAreaAt(300, 2 * i + 1), nullptr);
        }
    };
    // Builds the smaller view ahead of the measurement, so asking at this size does not include
    // writing and loading its file.
    view(size);
    EXPECT_LT(GrowthByFour(ask, size), LinearGrowthBound);
}

TEST_F(WorkbookViewTest, TheMergeIndexFindsTheFirstAreaHoldingACellAsALookThroughThemWould) {
    const QString file = FDir.filePath("merges.xlsx");
    {
        // The writer lives in a block of its own, so it is saved and gone before the view opens
        // the file.
        TWorkbookWriter w(file);
        const int s = w.AddSheet("結合");
        // Small areas across block edges, a tall one, a wide one and one over many blocks.
        for (int i = 0; i < 60; ++i)
            w.Merge(s, TCellArea{(i % 6) * 5 + 29, (i / 6) * 3 + 30, (i % 6) * 5 + 31, (i / 6) * 3 + 31},
                    QString::number(i));
        w.Merge(s, TCellArea{0, 100, 0, 900}, "縦");
        w.Merge(s, TCellArea{2, 95, 300, 95}, "横");
        w.Merge(s, TCellArea{40, 1000, 200, 1400}, "大");
        w.Save();
    }
    TWorkbookView v;
    v.LoadFromFile(file);
    // This refers to the worksheet the view itself holds, which makes it meaningful to compare the
    // addresses of areas below.
    const TWorksheet& s = *v.ActiveWorksheet();
    int found = 0;
    auto check = [&](int col, int row) {
        const TCellArea* mine = v.MergedAreaAt(col, row);
        // The plain search in list order is the reference: the first area that contains the cell
        // wins, and the index has to agree.
        const TCellArea* sheets = nullptr;
        for (const TCellArea& a : s.MergedAreas())
            if (a.Contains(col, row)) {
                sheets = &a;
                break;
            }
        // Both must find an area or both must find none. Only then are the pointers compared,
        // which also requires the view to hand out the sheet's own area and not a copy.
        ASSERT_EQ(mine == nullptr, sheets == nullptr) << col << ":" << row;
        if (mine) {
            ++found;
            EXPECT_EQ(mine, sheets) << col << ":" << row;
            EXPECT_EQ(v.CellText(col, row), s.Text(col, row));
        }
    };
    // The small areas cover columns 29 to 56 and rows 30 to 58, so this range takes in all of them
    // with a margin of free cells around.
    for (int row = 25; row < 70; ++row)
        for (int col = 25; col < 65; ++col)
            check(col, row);
    // Rows and columns are picked on the edges of the large areas and just past them: row 900 is
    // the last of the tall one and 901 is free.
    for (int row : {94, 95, 96, 99, 100, 500, 900, 901, 999, 1000, 1200, 1400, 1401})
        for (int col : {0, 1, 2, 39, 40, 41, 150, 200, 201, 300, 301})
            check(col, row);
    // Guards against a pass in which neither lookup finds anything. The 60 small areas alone give
    // 60 * 6 = 360 hits.
    EXPECT_GT(found, 200);
}

TEST_F(WorkbookViewTest, ALargeSheetIsPaintedFromTheModelWithoutAWidgetPerCell) {
    const QString file = FDir.filePath("large.xlsx");
    const int rows = 6000, cols = 8;
    {
        TWorkbookWriter w(file);
        const int s = w.AddSheet("大きいシート");
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                w.WriteNumber(s, c, r, r * 100 + c);
        w.Save();
    }
    TWorkbookView v;
    v.LoadFromFile(file);
    Show(v);
    // Counted after showing, as the base for the last check. The sheet has 48,000 cells, so a
    // widget for each would far exceed the limit of 40.
    const int widgets = int(v.findChildren<QWidget*>().size());
    EXPECT_LT(widgets, 40);
    v.ScrollTo(0, rows - 1);
    EXPECT_EQ(v.TopRow(), rows - 1) << "the scroll range reaches the last row";
    SaveScreenshot(&v, "WorkbookView-large-end");
    int col = -1, row = -1;
    ASSERT_TRUE(v.CellAt(QPoint(v.RowHeaderWidth() + 1, v.ColumnHeaderHeight() + 1), col, row));
    EXPECT_EQ(row, rows - 1);
    // Each cell was written as row * 100 + column, which differs from cell to cell, so the text
    // proves that the right one was read: 599900 here.
    EXPECT_EQ(v.CellText(col, row), QString::number((rows - 1) * 100));
    EXPECT_EQ(int(v.findChildren<QWidget*>().size()), widgets);
}

TEST_F(WorkbookViewTest, ClearShowsNothing) {
    TWorkbookView v;
    v.LoadFromFile(SmallBook());
    // The spy is attached after loading, so the single signal counted comes from Clear, with -1
    // for no sheet.
    QSignalSpy changed(&v, &TWorkbookView::SheetChanged);
    v.Clear();
    EXPECT_EQ(v.SheetCount(), 0);
    EXPECT_EQ(v.ActiveSheet(), -1);
    EXPECT_EQ(v.ActiveWorksheet(), nullptr);
    EXPECT_EQ(v.SheetTabs()->count(), 0);
    // Asking for a cell while no sheet is active gives empty text.
    EXPECT_EQ(v.CellText(0, 4), "");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), -1);
}

} // namespace
