// Banded and aggregate views in a light and a dark skin, rendered to <build>/screenshots for people
// to judge: Japanese captions and values, frozen bands on both sides, group rows of two levels
// with their footers, the group-by box, the footer and the navigator, in the skin's colours.
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridFindPanel.h"
#include "Platform/Grid/GridStyles.h"
#include "Platform/Ui/Skin.h"
#include "Platform/Ui/SkinStyle.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The order of the Add calls fixes the field numbers 0 to 6 used by the appender below and the
// order of the captions in SetUp. The fields must be defined before CreateDataSet builds the table
// from them.
void FillStaff(TMemTable& t) {
    t.FieldDefs().Add(QStringLiteral("EMPNO"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 20);
    t.FieldDefs().Add(QStringLiteral("DEPT"), TFieldType::ftWideString, 10);
    t.FieldDefs().Add(QStringLiteral("POST"), TFieldType::ftWideString, 10);
    t.FieldDefs().Add(QStringLiteral("HIRED"), TFieldType::ftWideString, 10);
    t.FieldDefs().Add(QStringLiteral("SALARY"), TFieldType::ftInteger);
    t.FieldDefs().Add(QStringLiteral("NOTE"), TFieldType::ftWideString, 20);
    t.CreateDataSet();
    struct TStaff {
        const char16_t *Name, *Dept, *Post, *Hired;
        int Salary;
        const char16_t* Note;
    } rows[] = {
        {u"山田 太郎", u"営業部", u"部長", u"2001/04/01", 620000, u"東京本社"},
        {u"佐藤 花子", u"営業部", u"主任", u"2010/04/01", 410000, nullptr},
        {u"鈴木 一郎", u"営業部", u"主任", u"2012/10/01", 398000, u"大阪支店"},
        {u"高橋 美咲", u"開発部", u"部長", u"2003/04/01", 650000, u"在宅勤務"},
        {u"田中 健", u"開発部", u"担当", u"2019/04/01", 310000, nullptr},
        {u"伊藤 さくら", u"開発部", u"担当", u"2021/04/01", 285000, u"新人研修中"},
        {u"渡辺 直樹", u"開発部", u"主任", u"2014/07/01", 430000, u"東京本社"},
        {u"中村 由美", u"総務部", u"担当", u"2016/04/01", 300000, nullptr},
        {u"小林 誠", u"総務部", u"部長", u"1998/04/01", 600000, u"定年まで三年"},
        {u"加藤 愛", u"総務部", u"担当", u"2020/04/01", 275000, u"育児休業明け"},
    };
    TRowAppender a = t.BeginAppend(std::size(rows));
    // Employee numbers run from 1001 to 1010 in the order of the list, so they show where sorting
    // or grouping has moved a row.
    int no = 1001;
    for (const TStaff& r : rows) {
        a.SetInt32(0, no++);
        a.SetText(1, QStringView(r.Name));
        a.SetText(2, QStringView(r.Dept));
        a.SetText(3, QStringView(r.Post));
        a.SetText(4, QStringView(r.Hired));
        a.SetInt32(5, r.Salary);
        // A row without a note skips field 6 instead of storing empty text, so the pictures also
        // show cells that were given no value.
        if (r.Note)
            a.SetText(6, QStringView(r.Note));
        a.Post();
    }
    // Finish closes the whole append, after each row has been posted on its own.
    a.Finish();
}

// The name ends up both in the test's name and in the picture's file name, so two skins must not
// share one, or the second picture would overwrite the first.
struct TShot {
    const char* Name;
    const char* Skin; // built-in skin resource
};

// Builds a form with the staff table in a banded view, once for each skin. A test then arranges
// the view, shows the form, and calls Save, whose picture it loads again to compare single pixels
// with the skin's colours.
class BandedScreenshot : public ::testing::TestWithParam<TShot> {
protected:
    void SetUp() override {
        FSkin = BuiltInSkin(QString::fromLatin1(GetParam().Skin));
        FillStaff(FTable);
        FModel.SetDataSet(&FTable);
        FForm.setStyle(FStyle = new TSkinStyle(FSkin));
        FForm.setPalette(FSkin.Palette());
        auto* layout = new QVBoxLayout(&FForm);
        layout->setContentsMargins(6, 6, 6, 6);
        // Adding the view to the form's layout makes it a child of the form, which deletes it. No
        // test needs to do so.
        FView = new TGridBandedTableView;
        layout->addWidget(FView);
        // Qt does not pass a style set on a widget down to its children, so the view needs it as
        // well as the form.
        FView->setStyle(FStyle);
        FView->SetGridPalette(GridPaletteFromSkin(FSkin));
        FView->SetController(&FController);
        // Columns are made from the fields, so the table must be filled and the model and
        // controller attached before this line.
        FView->CreateColumnsForFields();
        TGridColumnSet& set = FView->Columns();
        // Captions are paired with columns by position, so they must follow the field order of
        // FillStaff, one for each column.
        const char16_t* captions[] = {u"社員番号", u"氏名", u"部署", u"役職", u"入社日", u"給与", u"備考"};
        for (int i = 0; i < set.ColumnCount(); ++i)
            set.Column(i).Caption = QString::fromUtf16(captions[i]);
        set.Column(Col("SALARY")).Alignment = Qt::AlignRight | Qt::AlignVCenter;
        // The footer summary covers the whole table and the group summary each group. Only the
        // footer's format carries a word before the number, which makes it the wider one and the
        // one measured in the aggregate test.
        set.Column(Col("SALARY")).FooterSummary =
            TGridSummary{TGridSummaryKind::skSum, QStringLiteral("合計 #,##0")};
        set.Column(Col("SALARY")).GroupSummary =
            TGridSummary{TGridSummaryKind::skSum, QStringLiteral("#,##0")};
        set.Column(Col("NAME")).FooterSummary =
            TGridSummary{TGridSummaryKind::skCount, QStringLiteral("0 人")};
        set.Column(Col("NAME")).GroupSummary =
            TGridSummary{TGridSummaryKind::skCount, QStringLiteral("0 人")};
        // The columns are changed through plain references, so one call announces all the changes
        // together.
        set.Changed();
        FForm.setWindowTitle(QStringLiteral("社員一覧"));
    }
    // Detaches the view while it and the controller both still exist, before the members are
    // destroyed.
    void TearDown() override { FView->SetController(nullptr); }
    // Columns are looked up by field name each time, so the tests keep working if moving a column
    // between bands changes its index.
    int Col(const char* field) const { return FView->Columns().IndexOfField(QString::fromLatin1(field)); }

    // The file name joins the test's word and the skin's name, for example grid_banded_light. The
    // path is returned so that the test can read the picture back.
    QString Save(const QString& what) {
        const QString path = SaveScreenshot(
            &FForm, QStringLiteral("grid_%1_%2").arg(what, QString::fromLatin1(GetParam().Name)));
        EXPECT_TRUE(QFile::exists(path));
        return path;
    }
    // The colour a row's cell shows in the picture (a pixel away from text and lines).
    QColor Pixel(const QImage& shot, QPoint viewportPoint) const {
        // The picture shows the whole form, so a point of the viewport is first moved to form
        // coordinates and then scaled to the picture's pixels. With a ratio of 2, form point (10,
        // 5) is read at (20, 10).
        const QPoint at = FView->viewport()->mapTo(&FForm, viewportPoint);
        return QColor(shot.pixel(at * shot.devicePixelRatio()));
    }

    TSkin FSkin;
    TSkinStyle* FStyle = nullptr;
    // The order matters: the controller is built on the model, so the model comes before it.
    // Destruction runs backwards, so the form and its view go first and the table last.
    TMemTable FTable;
    TDataSetModel FModel;
    TGridDataController FController{&FModel};
    QWidget FForm;
    TGridBandedTableView* FView = nullptr;
};

TEST_P(BandedScreenshot, FrozenBandsOnBothSides) {
    // Loaded mode, so the view's own sort orders the rows the arrows say.
    FController.SetGridMode(false);
    TGridColumnSet& set = FView->Columns();
    set.BeginUpdate();
    // Band 0 is already there. Every column except POST is moved out of it below, so POST alone
    // remains and stands in the middle before the work band.
    set.Band(0).Caption = QStringLiteral("基本情報");
    set.Band(0).HeaderAlignment = Qt::AlignCenter;
    const int work =
        set.AddBand(TGridBand{QStringLiteral("勤務情報"), true, TGridFixedKind::fkNone, 1, Qt::AlignCenter});
    const int left =
        set.AddBand(TGridBand{QStringLiteral("社員"), true, TGridFixedKind::fkLeft, 0, Qt::AlignCenter});
    const int right =
        set.AddBand(TGridBand{QStringLiteral("備考欄"), true, TGridFixedKind::fkRight, 0, Qt::AlignCenter});
    // AddBand returned the band numbers used here, and the last argument is the place within the
    // band. The left band therefore reads DEPT, EMPNO, NAME.
    set.MoveColumn(Col("DEPT"), left, 0);
    set.MoveColumn(Col("EMPNO"), left, 1);
    set.MoveColumn(Col("NAME"), left, 2);
    set.MoveColumn(Col("HIRED"), work, 0);
    set.MoveColumn(Col("SALARY"), work, 1);
    set.MoveColumn(Col("NOTE"), right, 0);
    // Sorting by DEPT below brings equal departments together, which gives the merging neighbours
    // to work on.
    set.Column(Col("DEPT")).MergeCells = true;
    set.Changed();
    set.EndUpdate();
    FView->CycleSort(Col("DEPT"), false);
    // SALARY is cycled twice, so it ends one step further on than after the single call in the
    // aggregate test.
    FView->CycleSort(Col("SALARY"), true);
    FView->CycleSort(Col("SALARY"), true);
    TGridViewOptions o = FView->Options();
    o.Footer = true;
    o.Navigator = true;
    o.MultiSelect = true;
    FView->SetOptions(o);
    // Best fit comes before the widening, because it would otherwise replace the widths set here.
    // The extra 70 pixels help the middle outgrow the narrow form, so there is something to
    // scroll.
    FView->ApplyBestFitAll();
    set.Column(Col("POST")).Width += 40;
    set.Column(Col("HIRED")).Width += 30;
    set.Changed();
    FView->SetNavigatorButtonVisible(TGridNavigatorButton::nbSaveBookmark, false);
    FView->SetNavigatorButtonVisible(TGridNavigatorButton::nbGotoBookmark, false);
    FForm.resize(480, 380);
    FForm.show();
    // Focus and selection stay on rows 2 and 3, so row 6 keeps the plain content colour that is
    // read at the end.
    FView->SetFocusedRow(2);
    FView->Selection().Add(2, 3);
    // Scrolled to the end: the frozen sides stay, the middle's last column ends at the right band.
    FView->horizontalScrollBar()->setValue(FView->horizontalScrollBar()->maximum());
    const QString path = Save(QStringLiteral("banded"));
    const QImage shot(path);
    // The right band keeps to the right edge while the middle is scrolled, in the skin's header
    // colour; unselected cells show the skin's content colour.
    const QRect note = FView->ColumnHeaderRect(Col("NOTE"));
    // QRect's right() is the last pixel inside the rectangle, so a band that touches the edge ends
    // at width - 1.
    EXPECT_EQ(note.right(), FView->viewport()->width() - 1);
    EXPECT_EQ(Pixel(shot, QPoint(note.left() + 3, note.top() + 2)), GridPaletteFromSkin(FSkin).Header);
    EXPECT_GT(FView->horizontalScrollBar()->maximum(), 0);
    // Columns that touched would differ by 1 here. The 2 leaves exactly one pixel between the last
    // middle column and the right band.
    EXPECT_EQ(FView->CellRect(0, Col("SALARY")).right() + 2, FView->CellRect(0, Col("NOTE")).left());
    // With the middle scrolled to its end, POST lies wholly outside the visible part, and a hidden
    // cell has an empty rectangle.
    EXPECT_TRUE(FView->CellRect(0, Col("POST")).isEmpty());
    // EMPNO is in the left band, so it is still visible after scrolling. The point lies near the
    // cell's right edge, away from the text.
    const QRect cell = FView->CellRect(6, Col("EMPNO"));
    EXPECT_EQ(Pixel(shot, QPoint(cell.right() - 2, cell.top() + 2)), GridPaletteFromSkin(FSkin).Content);
}

TEST_P(BandedScreenshot, AggregateWithTwoGroupLevels) {
    // Loaded mode here too, since the view itself groups, sorts and sums the rows.
    FController.SetGridMode(false);
    TGridViewOptions o = FView->Options();
    o.GroupByBox = true;
    o.Footer = true;
    o.BandHeaders = false;
    o.GroupFooters = TGridGroupFooters::gfAlwaysVisible;
    FView->SetOptions(o);
    // DEPT is grouped first and POST inside it, so departments are level 0 and posts level 1.
    FView->GroupByColumn(Col("DEPT"), -1);
    FView->GroupByColumn(Col("POST"), -1);
    FView->CycleSort(Col("SALARY"), true);
    FView->ExpandAll();
    // One department closed, to show a collapsed group with its footer.
    FView->SetRowExpanded(FController.RowCount() - 1, false);
    // Searches upwards for the last department. A negative model row marks a row that is no
    // record, and level 0 leaves out the posts. The loop must stop after closing one, because
    // closing a group changes the row count it started from.
    for (int r = FController.RowCount() - 1; r >= 0; --r)
        if (FController.ModelRow(r) < 0 && FController.RowInfo(r).Level == 0) {
            FView->SetRowExpanded(r, false);
            break;
        }
    // Fitting comes after the grouping and the summaries are set, so the widths allow for the
    // summary texts measured at the end.
    FView->ApplyBestFitAll();
    auto* find = new TGridFindPanel;
    find->SetPlaceholderText(QStringLiteral("検索 (例: 「ABC +123」)"));
    FView->SetFindPanel(find);
    FForm.resize(680, 660);
    FForm.show();
    FView->SetFocusedRow(3);
    const QString path = Save(QStringLiteral("aggregate"));
    const QImage shot(path);
    EXPECT_EQ(FController.GroupColumns().size(), 2u);
    // The group-by box stands apart from the rows in a shade of the window's colour.
    const QColor box = Pixel(shot, QPoint(FView->viewport()->width() - 4, 3));
    const QColor window = FView->palette().color(QPalette::Window);
    // Together the two limits ask for a shade that is darker, but by less than 40 steps: with a
    // window lightness of 200 the box must lie between 161 and 199.
    EXPECT_LT(box.lightness(), window.lightness());
    EXPECT_GT(box.lightness(), window.lightness() - 40);
    // The second point is 20 pixels to the right of the NOTE cell, in the empty space beside the
    // rows, so the box is compared with the background and not with a cell.
    EXPECT_NE(box.rgb(), Pixel(shot, FView->CellRect(2, Col("NOTE")).topRight() + QPoint(20, 3)).rgb());
    // Every summary fits its best-fitted column: no elided text.
    const QRect footer = FView->FooterRect(Col("SALARY"));
    EXPECT_GE(footer.width(),
              QFontMetrics(FView->font()).horizontalAdvance(QStringLiteral("合計 4,278,000")));
}

INSTANTIATE_TEST_SUITE_P(Skins, BandedScreenshot,
                         ::testing::Values(TShot{"light", "MYSKIN_OFFICE2013LIGHTGRAY"},
                                           TShot{"dark", "MYSKIN_DEVEXPRESSDARKSTYLE"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
