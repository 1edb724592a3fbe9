/*
 * Drives a card view over a small in-memory table and checks card layout, hit testing, focus,
 * selection, scrolling, inline editing, custom drawing and finding. The fixture chains table,
 * dataset model, data controller and view; a test then sends events or calls setters and reads
 * back rectangles, pixels, hook arguments or the table's values. It starts with twelve rows in
 * grid mode, and tests that group, filter or need more rows call Make again first. A second
 * fixture puts the find panel straight on a controller, with no view between them.
 */
#include "GridModelFixture.h"

#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// IDs count from 1, amounts are 1.5 times the index, names cycle through five texts with NULL at
// indexes 3, 10, 17 and so on. Twelve rows therefore hold gamma at 2 and 7, but delta at 8 alone,
// since index 3 is NULL. The row counts and amounts expected below rest on this pattern.
std::vector<TGridFixtureRow> Rows(int n) {
    static const char16_t* const names[] = {u"alpha", u"beta", u"gamma", u"delta", u"epsilon"};
    std::vector<TGridFixtureRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({i + 1, i % 7 == 3 ? nullptr : names[i % 5], i * 1.5});
    return rows;
}

// A card view over a small live table, 600 x 400 pixels.
struct CardView : ::testing::Test {
    // The order of these members matters: destruction runs backwards, so the view goes first, then
    // the controller, the model and the table.
    TMemTable table;
    TDataSetModel model;
    std::unique_ptr<TGridDataController> controller;
    std::unique_ptr<TGridCardView> view;

    // Besides SetUp, tests call this for another row count or for loaded mode, in which the
    // controller groups and filters by itself. It replaces controller and view, so hooks, options
    // and rectangles from before the call no longer apply; call it before setting any of them.
    void Make(int rows, bool loaded = false) {
        MakeGridTable(table, Rows(rows));
        model.SetDataSet(&table);
        controller = std::make_unique<TGridDataController>(&model);
        controller->SetGridMode(!loaded);
        view = std::make_unique<TGridCardView>();
        view->resize(600, 400);
        view->SetController(controller.get());
        view->CreateColumnsForFields();
        // The geometry tests spell out this width and the indent of 3, for instance 3 + 180 + 3
        // for the left edge of the second column of cards.
        view->SetCardWidth(180);
        view->SetCardIndent(3);
        view->show();
    }
    void SetUp() override { Make(12); }
    // Renders synchronously, so the custom draw hooks have run by the time it returns. The image
    // has the viewport's size, which lets CardRect, CellRect and CaptionRect address its pixels
    // directly.
    QImage Paint() {
        QImage image(view->viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        view->viewport()->render(&image);
        return image;
    }
    // Gives the column's index in the set, not its display position, so the result stays right
    // after a column is moved.
    int Column(const char* name) const { return view->Columns().IndexOfName(QString::fromLatin1(name)); }
};

TEST_F(CardView, CardsFlowDownThenIntoTheNextColumn) {
    const QRect first = view->CardRect(0);
    const QRect second = view->CardRect(1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.topLeft(), QPoint(3, 3));
    EXPECT_EQ(first.width(), 180);
    EXPECT_EQ(second.left(), first.left());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the indent. A
    // card 60 pixels high at y = 3 ends at 62, and the next one starts at 66.
    EXPECT_EQ(second.top(), first.bottom() + 1 + 3);
    // The first card that does not fit under the others opens the next column.
    int row = 1;
    while (!view->CardRect(row).isEmpty() && view->CardRect(row).left() == first.left())
        ++row;
    // The loop stopped at the first card with another left edge, or at an empty rectangle when no
    // further card was in view; the assertion rules the latter out.
    const QRect nextColumn = view->CardRect(row);
    ASSERT_FALSE(nextColumn.isEmpty());
    EXPECT_EQ(nextColumn.topLeft(), QPoint(3 + 180 + 3, 3));
    // Shows that the break was forced: put under the last card of the first column, this card
    // would have reached below the viewport.
    EXPECT_GT(view->CardRect(row - 1).bottom() + 3 + nextColumn.height(), view->viewport()->height());
}

TEST_F(CardView, AutoWidthCardsShareTheWholeWidth) {
    view->SetCardAutoWidth(true);
    const int w = view->viewport()->width();
    const QRect first = view->CardRect(0);
    // 180-pixel cards: three fit; they widen to fill the width between the indents.
    const int n = (w - 3) / (180 + 3);
    // Worked through for a viewport 598 pixels wide: (598 - 3) / 183 gives 3 cards, and (598 - 3 *
    // 4) / 3 gives 195 pixels for each.
    EXPECT_EQ(first.width(), (w - 3 * (n + 1)) / n);
    int row = 0;
    int lastLeft = first.left();
    // CardRect is empty for a card out of view, which ends the loop; lastLeft is then the left
    // edge of the rightmost column.
    for (; !view->CardRect(row).isEmpty(); ++row)
        lastLeft = std::max(lastLeft, view->CardRect(row).left());
    // Integer division can lose up to n - 1 pixels. With the 598 pixels from above, the last card
    // ends at 399 + 195 = 594, and the 4 left over are within 3 + 3.
    EXPECT_LE(w - (lastLeft + first.width()), 3 + n); // only the indent and rounding remain
}

TEST_F(CardView, EveryVisibleColumnIsARowOfTheCardInDisplayOrder) {
    // The arguments are column, target band and position in that band, so AMOUNT becomes the first
    // row of the card.
    view->Columns().MoveColumn(Column("AMOUNT"), 0, 0);
    view->Columns().Column(Column("ID")).Visible = false;
    view->Columns().Changed();
    const QRect amount = view->CaptionRect(0, Column("AMOUNT"));
    const QRect name = view->CaptionRect(0, Column("NAME"));
    ASSERT_FALSE(amount.isEmpty());
    ASSERT_FALSE(name.isEmpty());
    EXPECT_LT(amount.top(), name.top());
    EXPECT_TRUE(view->CaptionRect(0, Column("ID")).isEmpty());
}

TEST_F(CardView, AutoHeightWrapsLongValuesAndCaptions) {
    // Edit() opens the dataset's current record, here the first one, which is card 0.
    table.Edit();
    table.FieldByName("NAME")->SetAsString(
        QStringLiteral("とても長い名前が入っているのでカードの幅には収まらない値です"));
    table.Post();
    const int name = Column("NAME");
    const int oneLine = view->CellRect(0, Column("ID")).height();
    // With auto height still off, even the long value gets a single line.
    EXPECT_EQ(view->CellRect(0, name).height(), oneLine);
    view->SetCellAutoHeight(true);
    // Half a line more can't come from padding alone. If one line takes 20 pixels, the cell has to
    // exceed 30, so the text really wrapped.
    EXPECT_GT(view->CellRect(0, name).height(), oneLine * 3 / 2);
    EXPECT_EQ(view->CellRect(1, name).height(), oneLine); // short values keep one line

    view->Columns().Column(name).Caption = QStringLiteral("とても長い見出しの名前列");
    view->Columns().Changed();
    // Measured on card 1, whose value is short, so that growth after the switch can come from the
    // caption alone. On card 0 the wrapped value already makes the row taller.
    const int captionOneLine = view->CaptionRect(1, name).height();
    view->SetCaptionAutoHeight(true);
    EXPECT_GT(view->CaptionRect(1, name).height(), captionOneLine);
}

TEST_F(CardView, CaptionsTakeTheSeparatorAndTheirRowsStyle) {
    TGridViewStyles styles;
    styles.CaptionRow = TStyle{QStringLiteral("caption"), QColor(0x20, 0x40, 0x60), QColor(Qt::white), {}};
    view->SetStyles(styles);
    TStyle key{QStringLiteral("pk"), QColor(0xC0, 0x30, 0x30), QColor(Qt::white), {}};
    view->Columns().Column(Column("ID")).HeaderStyle = key;
    view->Columns().Changed();
    std::map<int, TGridCardRowCaptionInfo> seen;
    view->OnCustomDrawRowCaption = [&](QPainter&, TGridCardRowCaptionInfo& info, bool&) {
        // The hook runs for the cards in view, so this keeps the captions of card 0 and leaves one
        // entry per column.
        if (info.Row == 0)
            seen[info.Column] = info;
    };
    QImage image = Paint();
    ASSERT_EQ(seen.size(), 3u);
    // The separator is a colon until SetCaptionSeparator changes it; it is already part of the
    // text the hook receives.
    EXPECT_EQ(seen[Column("NAME")].Caption, QStringLiteral("NAME:"));
    EXPECT_EQ(seen[Column("NAME")].Style.Color, styles.CaptionRow->Color);
    // A column's own HeaderStyle wins over the caption style set for the whole view.
    EXPECT_EQ(seen[Column("ID")].Style.Color, key.Color);
    QRect idCaption = view->CaptionRect(0, Column("ID"));
    // Sampled two pixels in from the corner, to hit the background instead of the caption's edge.
    EXPECT_EQ(QColor(image.pixel(idCaption.right() - 2, idCaption.bottom() - 2)), key.Color);

    // The hook may repaint a caption itself, or change the style it is painted with.
    view->SetCaptionSeparator(QString());
    // Covers both ways to take part: setting done keeps the view from painting over the green,
    // while a changed info.Style is what the view then paints with. The copy into seen comes
    // first, so it holds the values as the view passed them.
    view->OnCustomDrawRowCaption = [&](QPainter& p, TGridCardRowCaptionInfo& info, bool& done) {
        seen[info.Column] = info;
        if (info.Column == Column("ID")) {
            p.fillRect(info.Rect, Qt::green);
            done = true;
        } else {
            info.Style.Color = Qt::yellow;
        }
    };
    image = Paint();
    EXPECT_EQ(seen[Column("NAME")].Caption, QStringLiteral("NAME"));
    idCaption = view->CaptionRect(0, Column("ID")); // narrower without the separator
    EXPECT_EQ(QColor(image.pixel(idCaption.right() - 2, idCaption.bottom() - 2)), QColor(Qt::green));
    const QRect nameCaption = view->CaptionRect(0, Column("NAME"));
    EXPECT_EQ(QColor(image.pixel(nameCaption.right() - 2, nameCaption.bottom() - 2)), QColor(Qt::yellow));
}

TEST_F(CardView, HitTestTellsCaptionCellCardAndNothing) {
    const int name = Column("NAME");
    const QRect caption = view->CaptionRect(2, name);
    const QRect cell = view->CellRect(2, name);
    // The four probes go from the most specific hit to none: caption, cell, card border, space
    // between cards. Row is set for the first three and is -1 for the last.
    TGridCardHitInfo hit = view->HitTest(caption.center());
    EXPECT_EQ(hit.Kind, TGridCardHitKind::hkCaption);
    EXPECT_EQ(hit.Row, 2);
    EXPECT_EQ(hit.Column, name);
    hit = view->HitTest(cell.center());
    EXPECT_EQ(hit.Kind, TGridCardHitKind::hkCell);
    EXPECT_EQ(hit.Column, name);
    hit = view->HitTest(view->CardRect(2).topLeft()); // the border
    EXPECT_EQ(hit.Kind, TGridCardHitKind::hkCard);
    EXPECT_EQ(hit.Row, 2);
    hit = view->HitTest(QPoint(1, 1)); // the indent
    EXPECT_EQ(hit.Kind, TGridCardHitKind::hkNone);
    EXPECT_EQ(hit.Row, -1);
}

TEST_F(CardView, KeysMoveThroughItemsAndCards) {
    // Forty cards don't fit into the viewport, so End has to scroll. The new view also has to
    // exist before the hooks below are set on it.
    Make(40);
    std::vector<std::pair<int, int>> records, items;
    // Both focus hooks receive the old index first and the new one second.
    view->OnFocusedRecordChanged = [&](int a, int b) { records.push_back({a, b}); };
    view->OnFocusedItemChanged = [&](int a, int b) { items.push_back({a, b}); };
    ASSERT_EQ(view->FocusedRow(), 0);
    ASSERT_EQ(view->FocusedColumn(), Column("ID"));
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(view->FocusedColumn(), Column("NAME"));
    // The two presses go from NAME to AMOUNT, then over the end of card 0 to ID of card 1.
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down); // past the last item: the next card's first
    EXPECT_EQ(view->FocusedRow(), 1);
    EXPECT_EQ(view->FocusedColumn(), Column("ID"));
    QTest::keyClick(view.get(), Qt::Key_Up); // back to the previous card's last item
    EXPECT_EQ(view->FocusedRow(), 0);
    EXPECT_EQ(view->FocusedColumn(), Column("AMOUNT"));
    // Right moves to another card and keeps the column, unlike Down, which goes through the items
    // of a card first.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->FocusedRow(), 1);
    EXPECT_EQ(view->FocusedColumn(), Column("AMOUNT"));
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(view->FocusedRow(), 39);
    EXPECT_FALSE(view->CardRect(39).isEmpty()); // scrolled into view
    EXPECT_GT(view->TopRow(), 0);
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(view->FocusedRow(), 0);
    EXPECT_EQ(view->TopRow(), 0);
    // The first event of each kind is compared: Down inside card 0 changed just the item, and the
    // later step onto card 1 was the first change of record.
    EXPECT_EQ(records.front(), std::make_pair(0, 1));
    EXPECT_EQ(items.front(), std::make_pair(Column("ID"), Column("NAME")));
}

TEST_F(CardView, SelectionWithCtrlAndShift) {
    // Options() is copied here, so a change has no effect on the view until SetOptions hands it
    // back.
    TGridViewOptions options = view->Options();
    options.MultiSelect = true;
    view->SetOptions(options);
    // Looks the cell up at each click instead of keeping a rectangle, since an earlier click may
    // have scrolled the view.
    auto click = [&](int row, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods,
                          view->CellRect(row, Column("NAME")).center());
    };
    click(1, Qt::NoModifier);
    // The plain click on 1 is the anchor, and Shift selects from there through 3. Ctrl then
    // toggles single rows: 2 leaves the selection, 5 joins it.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{1, 2, 3}));
    click(2, Qt::ControlModifier);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{1, 3}));
    click(5, Qt::ControlModifier);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{1, 3, 5}));
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->Selection().Count(), 12);
    click(4, Qt::NoModifier);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{4}));

    options.MultiSelect = false;
    view->SetOptions(options);
    // Without MultiSelect the Ctrl modifier is ignored, and the click replaces the selection as a
    // plain one does.
    click(6, Qt::ControlModifier);
    EXPECT_EQ(view->SelectedRows(), (std::vector<int>{6}));
}

TEST_F(CardView, ScrollingMovesByColumnsOfCards) {
    Make(40);
    QScrollBar* bar = view->horizontalScrollBar();
    // The bar counts rows, not pixels or columns of cards, so its maximum is the index of the last
    // of the 40 rows.
    EXPECT_EQ(bar->maximum(), 39);
    int secondColumn = 0;
    // Counts the cards in the first column, which is also the index of the card opening the second
    // one.
    while (view->CardRect(secondColumn).left() == 3)
        ++secondColumn;
    // A single step goes over a whole column of cards. If five cards fit below each other, the top
    // row goes from 0 to 5 and back to 0.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->TopRow(), secondColumn);
    EXPECT_EQ(view->CardRect(secondColumn).topLeft(), QPoint(3, 3));
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view->TopRow(), 0);
}

TEST_F(CardView, AClickOnTheFocusedItemOpensItsEditorAndItsCommitReachesTheRow) {
    const int name = Column("NAME");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(2, name).center());
    EXPECT_EQ(view->FocusedRow(), 2);
    EXPECT_EQ(view->Editor(), nullptr); // that click only moved the focus
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(2, name).center());
    ASSERT_NE(view->Editor(), nullptr);
    EXPECT_EQ(view->Editor()->Kind(), TGridEditorKind::ekText);
    // The editor lies exactly over the cell, both measured from the viewport's corner.
    EXPECT_EQ(view->Editor()->geometry().topLeft(), view->CellRect(2, name).topLeft());
    auto* edit = view->Editor()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("changed"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Lets any work queued by the commit run before the result is checked.
    QApplication::processEvents();
    EXPECT_EQ(view->Editor(), nullptr);
    // Read from the table by row id, not through the view, to show that the value went through the
    // model into the dataset.
    EXPECT_EQ(table.FieldByName("NAME")->AsStringAt(table.RowIdAt(2)), QStringLiteral("changed"));
}

TEST_F(CardView, CancelledAndUntouchedEditsWriteNothing) {
    const int amount = Column("AMOUNT");
    view->SetFocusedRow(3);
    view->SetFocusedColumn(amount);
    view->ShowEditor();
    ASSERT_NE(view->Editor(), nullptr);
    // A numeric field gets the calculator editor, a text field the plain one of the previous test.
    EXPECT_EQ(view->Editor()->Kind(), TGridEditorKind::ekCalc);
    auto* edit = view->Editor()->findChild<QLineEdit*>();
    QTest::keyClicks(edit, QStringLiteral("99"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(view->Editor(), nullptr);
    // Row 3 keeps 3 * 1.5 = 4.5; Escape dropped the typed digits.
    EXPECT_DOUBLE_EQ(table.FieldByName("AMOUNT")->ValueAt(table.RowIdAt(3)).toDouble(), 4.5);

    view->ShowEditor();
    ASSERT_NE(view->Editor(), nullptr);
    view->HideEditor(true); // committed without a change
    // Committing an unchanged value must not mark the record as modified, or merely opening an
    // editor would leave an update to be written.
    EXPECT_EQ(table.UpdateStatusOf(table.RowIdAt(3)), TUpdateStatus::usUnmodified);
}

TEST_F(CardView, ANumberThatDoesNotReadIsReportedAndChangesNothing) {
    QStringList errors;
    // The hook is on the model: the failed conversion is reported from there and not by the
    // editor.
    model.OnError = [&](const QString& m) { errors << m; };
    view->SetFocusedRow(2);
    view->SetFocusedColumn(Column("AMOUNT"));
    view->ShowEditor();
    ASSERT_NE(view->Editor(), nullptr);
    auto* edit = view->Editor()->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12abc"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(view->Editor(), nullptr);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_DOUBLE_EQ(table.FieldByName("AMOUNT")->ValueAt(table.RowIdAt(2)).toDouble(), 3.0);
    // The dataset has to be back in browse state, for a rejected value must not leave the record
    // open for editing.
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
}

TEST_F(CardView, GroupRowsShowAsCaptionCardsAndOpenNoEditor) {
    // Grouping needs the loaded mode, so the fixture's grid mode controller is replaced.
    Make(12, true);
    controller->SetGroupColumns({model.FieldIndex(QStringLiteral("NAME"))});
    ASSERT_EQ(controller->RowInfo(0).Kind, TGridRowKind::rkGroup);
    const QRect group = view->CardRect(0);
    ASSERT_FALSE(group.isEmpty());
    // A group card holds just its caption line, so it stays far lower than a data card with its
    // three rows.
    EXPECT_LT(group.height(), 40);
    EXPECT_EQ(view->HitTest(group.center()).Kind, TGridCardHitKind::hkCard);
    view->SetFocusedRow(0);
    view->ShowEditor();
    EXPECT_EQ(view->Editor(), nullptr);
    controller->ExpandAll();
    // Groups start collapsed and row 1 was another group; after ExpandAll it is the first record
    // inside group 0.
    ASSERT_EQ(controller->RowInfo(1).Kind, TGridRowKind::rkData);
    EXPECT_GT(view->CardRect(1).height(), group.height() * 2);
    Paint();
}

TEST_F(CardView, ReadOnlyFieldsAndAViewWithoutEditingOpenNoEditor) {
    // Two independent locks are tried: the field's read-only flag, then the view's Editing option.
    // The focus moves to NAME in between, so that the second check doesn't pass because of the
    // first lock.
    table.FieldByName("ID")->SetReadOnly(true);
    view->SetFocusedColumn(Column("ID"));
    view->ShowEditor();
    EXPECT_EQ(view->Editor(), nullptr);
    view->SetFocusedColumn(Column("NAME"));
    TGridViewOptions options = view->Options();
    options.Editing = false;
    view->SetOptions(options);
    view->ShowEditor();
    EXPECT_EQ(view->Editor(), nullptr);
}

TEST_F(CardView, NullValuesShowTheMarker) {
    std::map<int, TGridCardCellInfo> cells;
    view->OnCustomDrawCell = [&](QPainter&, const TGridCardCellInfo& cell, bool&) {
        if (cell.Column == Column("NAME"))
            cells[cell.Row] = cell;
    };
    Paint();
    // Checked before the lookups below, because operator[] on a map would quietly insert an empty
    // entry for a missing row.
    ASSERT_TRUE(cells.count(3));
    EXPECT_TRUE(cells[3].IsNull);
    EXPECT_EQ(cells[3].DisplayText, QStringLiteral("<null>"));
    // The marker is display text alone. A hook can still tell NULL from a stored text of the same
    // wording by IsNull and the invalid Value.
    EXPECT_FALSE(cells[3].Value.isValid());
    EXPECT_FALSE(cells[2].IsNull);
    EXPECT_EQ(cells[2].DisplayText, QStringLiteral("gamma"));
}

TEST_F(CardView, InsideAnUpdateNothingIsPainted) {
    view->BeginUpdate();
    // The calls nest and are counted: the first EndUpdate leaves one open, so painting stays off
    // until the second. The width set in between is kept and shows in the layout afterwards.
    view->BeginUpdate();
    EXPECT_FALSE(view->viewport()->updatesEnabled());
    view->SetCardWidth(100);
    view->EndUpdate();
    EXPECT_FALSE(view->viewport()->updatesEnabled());
    view->EndUpdate();
    EXPECT_TRUE(view->viewport()->updatesEnabled());
    EXPECT_EQ(view->CardRect(0).width(), 100);
}

TEST_F(CardView, TheFindPanelFiltersOverTheShownColumnsAndHighlights) {
    Make(12, true);
    auto* panel = new TGridFindPanel;
    view->SetFindPanel(panel);
    // SetFindPanel makes the view the panel's parent, so the view deletes it and the raw pointer
    // needs no delete here.
    EXPECT_EQ(panel->parentWidget(), view.get());
    EXPECT_GT(view->viewport()->geometry().top(), panel->geometry().top());

    panel->SetFilter(true);
    panel->SetText(QStringLiteral("gamma"));
    EXPECT_EQ(controller->RowCount(), 2); // the third and the eighth row
    // "1.5" is in AMOUNT of the second row; a hidden column is not searched.
    panel->SetText(QStringLiteral("1.5"));
    EXPECT_EQ(controller->RowCount(), 1);
    view->Columns().Column(Column("AMOUNT")).Visible = false;
    view->Columns().Changed();
    panel->SetText(QStringLiteral("1.5"));
    // AMOUNT was the one column containing this text, so hiding it leaves no row. It is shown
    // again before the next part.
    EXPECT_EQ(controller->RowCount(), 0);
    view->Columns().Column(Column("AMOUNT")).Visible = true;
    view->Columns().Changed();

    // Searching keeps every card and paints the hits.
    panel->SetFilter(false);
    panel->SetText(QStringLiteral("gam"));
    EXPECT_EQ(controller->RowCount(), 12);
    TGridPalette palette;
    // A strong magenta that ordinary text and cell painting are not expected to produce, so one
    // matching pixel proves a highlight.
    palette.FindHighlight = QColor(0xFF, 0x00, 0xFF);
    view->SetGridPalette(palette);
    const QImage image = Paint();
    auto hasHighlight = [&](const QRect& r) {
        // The <= is needed because right() and bottom() of a QRect are still inside it.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(image.pixel(x, y)) == palette.FindHighlight)
                    return true;
        return false;
    };
    // The third card holds gamma, which contains the text; the second holds beta, which does not.
    EXPECT_TRUE(hasHighlight(view->CellRect(2, Column("NAME"))));
    EXPECT_FALSE(hasHighlight(view->CellRect(1, Column("NAME"))));
}

TEST_F(CardView, TheEndOfALongResultIsShownWithoutMeasuringTheCardsBefore) {
    // The table is refilled while the view is attached, so the scroll range has to follow the
    // model's change without a new Make.
    std::vector<TGridFixtureRow> rows(200000, TGridFixtureRow{1, u"x", 1.0});
    MakeGridTable(table, rows);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 199999);
    view->SetFocusedRow(199999);
    EXPECT_FALSE(view->CardRect(199999).isEmpty());
    // The top card must be close to the focused one: the view goes to the end directly and doesn't
    // stay near the start.
    EXPECT_GT(view->TopRow(), 199000);
}

// ---- the find panel on its own

struct FindPanel : ::testing::Test {
    TMemTable table;
    TDataSetModel model;
    // Takes the model's address, so it has to be declared after the model; the panel comes last
    // and is destroyed before the controller it is connected to.
    TGridDataController controller{&model};
    TGridFindPanel panel;
    void SetUp() override {
        MakeGridTable(table, Rows(10));
        model.SetDataSet(&table);
        controller.SetGridMode(false);
        panel.SetController(&controller);
        panel.SetPlaceholderText(QStringLiteral("「ABC +123」"));
    }
};

TEST_F(FindPanel, TypingWaitsForThePauseAndEnterAppliesAtOnce) {
    // Typed keys just start the waiting time, so the controller still has no find text and all ten
    // rows. Return ends the wait and applies the text.
    QTest::keyClicks(panel.Edit(), QStringLiteral("beta"));
    EXPECT_TRUE(panel.Pending());
    EXPECT_EQ(controller.FindText(), QString());
    EXPECT_EQ(controller.RowCount(), 10);
    QTest::keyClick(panel.Edit(), Qt::Key_Return);
    EXPECT_FALSE(panel.Pending());
    EXPECT_EQ(controller.FindText(), QStringLiteral("beta"));
    // Beta stands at indexes 1 and 6 of the ten rows.
    EXPECT_EQ(controller.RowCount(), 2);
    EXPECT_EQ(panel.PlaceholderText(), QStringLiteral("「ABC +123」"));
}

TEST_F(FindPanel, EscapeClearsThenCloses) {
    int closed = 0;
    QObject::connect(&panel, &TGridFindPanel::CloseRequested, [&] { ++closed; });
    // A widget counts as hidden until it is shown, so without this the last check would pass even
    // if Escape closed nothing.
    panel.show();
    panel.SetText(QStringLiteral("alpha"));
    EXPECT_EQ(controller.RowCount(), 2);
    // The first Escape empties the text and brings the rows back; with nothing left to clear, the
    // second asks for closing and hides the panel.
    QTest::keyClick(panel.Edit(), Qt::Key_Escape);
    EXPECT_EQ(panel.Text(), QString());
    EXPECT_EQ(controller.RowCount(), 10);
    EXPECT_EQ(closed, 0);
    QTest::keyClick(panel.Edit(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(panel.isHidden());
}

TEST_F(FindPanel, SwitchingToSearchKeepsTheRowsAndTheMatches) {
    panel.SetText(QStringLiteral("delta"));
    // The panel filters by default, so the one delta row remains; index 3 would have been the
    // other but is NULL.
    EXPECT_EQ(controller.RowCount(), 1);
    panel.SetFilter(false);
    EXPECT_EQ(controller.RowCount(), 10);
    // IsMatch takes a view row. With no filter and no sorting this is the table's row, so delta is
    // at 8.
    EXPECT_TRUE(controller.IsMatch(8));
    EXPECT_FALSE(controller.IsMatch(0));
}

} // namespace
