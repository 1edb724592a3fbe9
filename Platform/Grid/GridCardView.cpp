/*
 * Shows the rows of a grid data controller as cards that run down a column and then on into the
 * next column to the right, with captions beside values. Column and row changes arrive through
 * ColumnsChanged and ControllerReset, which bring focus and selection back into range and end in
 * Relayout. Relayout drops the cached card places; LayoutCards rebuilds them on demand from
 * FTopRow, and painting, hit testing, scrolling and the editor read that same cache. The
 * horizontal bar counts rows, not pixels, though its steps move by columns of cards. Key and mouse
 * focus changes go through MoveFocus, which commits an open editor before leaving its cell.
 */
#include "Platform/Grid/GridCardView.h"

#include "Platform/Grid/GridDisplayText.h"

#include "Platform/Data/Field.h"
#include "Platform/Grid/GridDataController.h"
#include "Platform/Grid/GridEditors.h"
#include "Platform/Grid/GridFindPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

namespace {

// The text pads are taken off twice, when MeasureCard works out the wrapping width and when
// PaintValue draws, so both must use the same constants or lines would wrap differently on screen
// than measured.
constexpr int TextPadX = 4;
constexpr int TextPadY = 2;
constexpr int CardPad = 1;
// Texts longer than this are measured and painted by their start: a card shows a few lines.
constexpr int MaxShownChars = 4000;

// Measuring and painting both cut through here, so a height is computed from the same text that is
// later drawn.
QString Shown(const QString& text) {
    return text.size() > MaxShownChars ? text.left(MaxShownChars) : text;
}

// Lays a text out in width; answers the lines' total height (at most maxLines lines).
int LayoutText(QTextLayout& layout, int width, bool wrap, int maxLines) {
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    // Stopping at maxLines leaves the rest of the text without lines, so it adds no height and is
    // not drawn; an invalid line means the text ran out earlier.
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    // Line heights are fractional; rounding up keeps the last line's bottom pixels inside the
    // answered height, so 31.2 becomes 32.
    return int(std::ceil(y));
}

} // namespace

TGridCardView::TGridCardView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // paintEvent fills the whole viewport itself, so an automatic background would only be painted
    // over.
    viewport()->setAutoFillBackground(false);
    // Reset runs before OnChanged is set, so it does not call ColumnsChanged while the view is
    // still being built.
    FColumns.Reset();
    FColumns.OnChanged = [this] { ColumnsChanged(); };
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, &TGridCardView::ScrollAction);
    // UpdateScrollBar sets the bar from FTopRow; the comparison keeps a value that already matches
    // from starting another scroll.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != FTopRow)
            SetTopRow(value);
    });
}

TGridCardView::~TGridCardView() {
    // The children go after this destructor has run: none of their signals may reach it.
    FColumns.OnChanged = nullptr;
    for (const auto& c : FControllerConnections)
        disconnect(c);
    if (FFindPanel)
        disconnect(FFindPanel, nullptr, this, nullptr);
    // The editor is deleted here, while the view's members still exist, and after disconnecting,
    // so closing it cannot call HideEditor. A value still being typed is dropped, not committed.
    if (FEditor) {
        disconnect(FEditor, nullptr, this, nullptr);
        delete FEditor.data();
    }
}

// ---- binding ------------------------------------------------------------------------------

void TGridCardView::SetController(TGridDataController* controller) {
    // The edit is dropped rather than committed, since FEditRow and FEditColumn belong to the
    // controller being replaced. This must come before FController changes.
    HideEditor(false);
    for (const auto& c : FControllerConnections)
        disconnect(c);
    FControllerConnections.clear();
    FController = controller;
    if (controller) {
        FControllerConnections.push_back(
            connect(controller, &TGridDataController::RowsReset, this, &TGridCardView::ControllerReset));
        FControllerConnections.push_back(connect(controller, &TGridDataController::RowsAppended, this,
                                                 &TGridCardView::ControllerAppended));
        FControllerConnections.push_back(
            connect(controller, &TGridDataController::RowsChanged, this, [this] { viewport()->update(); }));
        // FController is cleared before ControllerReset runs, so RowCount answers 0 and nothing
        // reads the dying controller. Focus then falls to -1 and the view shows its empty text.
        FControllerConnections.push_back(connect(controller, &QObject::destroyed, this, [this] {
            FController = nullptr;
            ControllerReset();
        }));
        // A model reset can change field positions, and FModelColumns caches those positions, so
        // the columns are matched to fields again.
        if (TDataSetModel* model = controller->Model()) {
            FControllerConnections.push_back(
                connect(model, &QAbstractItemModel::modelReset, this, &TGridCardView::ColumnsChanged));
        }
    }
    if (FFindPanel)
        FFindPanel->SetController(controller);
    // Columns come first: the row reset lays cards out, and their heights depend on which fields
    // the visible columns map to.
    ColumnsChanged();
    ControllerReset();
}

int TGridCardView::RowCount() const {
    return FController ? FController->RowCount() : 0;
}

void TGridCardView::CreateColumnsForFields() {
    TDataSetModel* model = FController ? FController->Model() : nullptr;
    if (!model)
        return;
    FColumns.BeginUpdate();
    for (int i = 0; i < model->columnCount(); ++i) {
        const TField* field = model->FieldAt(i);
        // Hidden fields and fields that already have a column are passed over, so calling this
        // again adds just the missing ones and leaves columns the user has arranged alone.
        if (!field || field->Hidden() || FColumns.IndexOfField(field->FieldName()) >= 0)
            continue;
        TGridColumn c;
        c.FieldName = field->FieldName();
        c.Caption = field->DisplayLabel();
        // A field that is not visible still gets a column, merely switched off, so it can be shown
        // later; a Hidden field gets none.
        c.Visible = field->Visible();
        // The display width counts characters: 10 characters at an average of 7 pixels give 10 * 7
        // + 2 * 4 = 78 pixels. Without a display width the column keeps its default.
        if (field->DisplayWidth() > 0)
            c.Width = field->DisplayWidth() * fontMetrics().averageCharWidth() + 2 * TextPadX;
        c.AutoWidth = c.Width;
        FColumns.AddColumn(c);
    }
    FColumns.EndUpdate();
}

void TGridCardView::SetOptions(const TGridViewOptions& options) {
    FOptions = options;
    // Leaving multi-select may find several rows selected; the selection shrinks to the focused
    // row, which is the state single-select navigation keeps.
    if (!FOptions.MultiSelect && FFocusedRow >= 0) {
        FSelection.Clear();
        FSelection.SelectRow(FFocusedRow);
    }
    Relayout();
}

// Maps a grid column to its model column. -1 stands for a column out of range as well as one with
// no matching field, and callers test for it before reading data.
int TGridCardView::ModelColumn(int column) const {
    return column >= 0 && column < int(FModelColumns.size()) ? FModelColumns[size_t(column)] : -1;
}

TField* TGridCardView::FieldOf(int column) const {
    const int m = ModelColumn(column);
    return m >= 0 && FController && FController->Model() ? FController->Model()->FieldAt(m) : nullptr;
}

// Rebuilds what is derived from the columns: FModelColumns runs parallel to FColumns, while
// FVisibleColumns holds column indexes in display order. Needs to run after a change of columns,
// controller or model fields, as the painting and key code trust both lists.
void TGridCardView::ColumnsChanged() {
    TDataSetModel* model = FController ? FController->Model() : nullptr;
    FModelColumns.assign(size_t(FColumns.ColumnCount()), -1);
    for (int i = 0; i < FColumns.ColumnCount(); ++i) {
        const QString& field = FColumns.Column(i).FieldName;
        if (model && !field.isEmpty())
            FModelColumns[size_t(i)] = model->FieldIndex(field);
    }
    FVisibleColumns = FColumns.DisplayColumns();
    // FFocusedColumn is an index into FColumns, not a display position. If that column is no
    // longer shown, focus goes to the first shown one, or stays -1 when none is shown.
    if (FFocusedColumn >= 0 &&
        std::find(FVisibleColumns.begin(), FVisibleColumns.end(), FFocusedColumn) == FVisibleColumns.end())
        FFocusedColumn = -1;
    if (FFocusedColumn < 0 && !FVisibleColumns.empty())
        FFocusedColumn = FVisibleColumns.front();
    // The find looks at what the cards show.
    if (FController && FFindPanel) {
        std::vector<int> findColumns;
        for (int c : FVisibleColumns)
            if (ModelColumn(c) >= 0)
                findColumns.push_back(ModelColumn(c));
        FController->SetFindColumns(findColumns);
    }
    Relayout();
}

// Brings row state back in line after the rows were replaced. The editor is closed without
// committing because its row number may now mean another record. No focus callback is sent from
// here.
void TGridCardView::ControllerReset() {
    if (FEditor)
        HideEditor(false);
    const int count = RowCount();
    FSelection.RowsChanged(count);
    // With focus on row 9 and 5 rows left, focus moves to row 4; with no rows it becomes -1, and
    // the next block puts it on row 0 once rows exist.
    if (FFocusedRow >= count)
        FFocusedRow = count - 1;
    if (FFocusedRow < 0 && count > 0) {
        FFocusedRow = 0;
        // Single-select keeps the focused row selected, so the first row is selected with the
        // focus; in multi-select it is only focused.
        if (!FOptions.MultiSelect) {
            FSelection.Clear();
            FSelection.SelectRow(0);
        }
    }
    if (FTopRow >= count)
        FTopRow = std::max(0, count - 1);
    Relayout();
}

void TGridCardView::ControllerAppended() {
    // The first rows in an empty view need a focused row, which ControllerReset supplies. Later
    // appends skip it, so an open editor and the selection survive while more rows arrive.
    if (FFocusedRow < 0 && RowCount() > 0) {
        ControllerReset();
        return;
    }
    Relayout();
}

// Marks the card places stale, which holds even inside an update block; the visible work then
// waits for EndUpdate. The scroll bar is set before the editor is placed, and both get their
// places from the fresh layout.
void TGridCardView::Relayout() {
    FPlacesValid = false;
    if (FUpdateCount > 0)
        return;
    UpdateScrollBar();
    PlaceEditor();
    viewport()->update();
}

void TGridCardView::BeginUpdate() {
    if (FUpdateCount++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TGridCardView::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go negative.
    // Nested pairs lay out once, at the outermost end.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0) {
        viewport()->setUpdatesEnabled(true);
        Relayout();
    }
}

// ---- settings -----------------------------------------------------------------------------

void TGridCardView::SetCardAutoWidth(bool on) {
    FCardAutoWidth = on;
    Relayout();
}

void TGridCardView::SetCardWidth(int width) {
    // The lower limit of 40 also keeps the divisor in ActualCardWidth above zero, even with an
    // indent of 0.
    FCardWidth = std::clamp(width, 40, 4000);
    Relayout();
}

void TGridCardView::SetCardIndent(int indent) {
    FCardIndent = std::clamp(indent, 0, 100);
    Relayout();
}

void TGridCardView::SetCellAutoHeight(bool on) {
    FCellAutoHeight = on;
    Relayout();
}

void TGridCardView::SetCaptionAutoHeight(bool on) {
    FCaptionAutoHeight = on;
    Relayout();
}

void TGridCardView::SetCaptionSeparator(const QString& separator) {
    FCaptionSeparator = separator;
    Relayout();
}

void TGridCardView::SetMaxCellLines(int lines) {
    FMaxCellLines = std::clamp(lines, 1, 1000);
    Relayout();
}

void TGridCardView::SetFixedCaptionWidth(int width) {
    FFixedCaptionWidth = std::max(0, width);
    Relayout();
}

void TGridCardView::SetGridPalette(const TGridPalette& palette) {
    FPalette = palette;
    // Colours do not change sizes, so a repaint is enough here; styles can carry fonts, which is
    // why SetStyles lays out again.
    viewport()->update();
}

void TGridCardView::SetStyles(const TGridViewStyles& styles) {
    FStyles = styles;
    Relayout();
}

// ---- measuring ----------------------------------------------------------------------------

int TGridCardView::ActualCardWidth() const {
    const int available = viewport()->width();
    if (!FCardAutoWidth)
        return FCardWidth;
    // Auto width takes FCardWidth as the minimum to fit and shares out the rest. With 1000 pixels,
    // width 200 and indent 10, n = 990 / 210 = 4, and each card gets (1000 - 50) / 4 = 237. A view
    // narrower than one card still counts one column.
    const int n = std::max(1, (available - FCardIndent) / (FCardWidth + FCardIndent));
    return std::max(40, (available - FCardIndent * (n + 1)) / n);
}

QString TGridCardView::CaptionText(int column) const {
    return FColumns.Column(column).Caption + FCaptionSeparator;
}

int TGridCardView::CaptionWidth(int cardWidth) const {
    // A fixed caption width is cut so that the value keeps at least 8 pixels: a 200 pixel card
    // allows 200 - 2 - 8 = 190 at most.
    if (FFixedCaptionWidth > 0)
        return std::max(1, std::min(FFixedCaptionWidth, cardWidth - 2 * CardPad - 8));
    int widest = 0;
    for (int c : FVisibleColumns) {
        const std::optional<TStyle>& style = FColumns.Column(c).HeaderStyle;
        const QFontMetrics fm(style && style->Font ? *style->Font : font());
        // Each caption is measured in its own header font, with the separator included, because
        // that is the text painted.
        widest = std::max(widest, fm.horizontalAdvance(CaptionText(c)));
    }
    // Captions share one width for the whole card and may take at most 45 percent of it, so in a
    // 200 pixel card the limit is 90; longer captions are elided or wrapped.
    return std::min(widest + 2 * TextPadX + 1, cardWidth * 45 / 100);
}

int TGridCardView::TextHeight(const QString& text, int width, bool wrap, int maxLines) const {
    QTextLayout layout(Shown(text), font());
    // Very narrow cards can give a width of zero or less once the pads are off, so the layout is
    // given at least one pixel.
    const int h = LayoutText(layout, std::max(1, width), wrap, wrap ? maxLines : 1);
    // One line is as high as a line without wrapping, whatever the layout rounds to.
    if (layout.lineCount() <= 1)
        return fontMetrics().height();
    return std::max(h, fontMetrics().height());
}

// Gives the text to show and, through isNull, whether it stands for a null, so that painting can
// colour the marker and skip find highlights. An unbound column gives an empty text that does not
// count as null.
QString TGridCardView::ValueText(int row, int column, bool& isNull) const {
    isNull = false;
    const int m = ModelColumn(column);
    if (!FController || m < 0)
        return QString();
    isNull = FController->Data(row, m, GridRole::IsNull).toBool();
    if (isNull)
        return FOptions.NullMarker;
    return GridCellDisplayText(FColumns.Column(column),
                               [&](int role) { return FController->Data(row, m, role); });
}

// Works out a card's height and the items in it, with tops relative to the card; the rectangle
// starts at 0,0 until LayoutFrom moves it. With a 16 pixel font, a line is 20 high, so three plain
// fields start at 1, 21 and 41 and the card is 62 high.
TGridCardView::TCardPlace TGridCardView::MeasureCard(int row, int width) const {
    TCardPlace card;
    card.Row = row;
    const int lineHeight = fontMetrics().height() + 2 * TextPadY;
    // A group row is a single line with no items, so hit testing finds no cell in it and painting
    // skips the item loop.
    if (FController && FController->RowInfo(row).Kind == TGridRowKind::rkGroup) {
        card.Group = true;
        card.Rect = QRect(0, 0, width, lineHeight + 2 * CardPad);
        return card;
    }
    const int captionWidth = CaptionWidth(width);
    // Must equal the inner width PaintValue gets. For a 237 pixel card with a 90 pixel caption,
    // 237 - 90 - 2 - 8 = 137 here, and the painted value is 145 wide less 8 for its pads.
    const int valueWidth = std::max(8, width - captionWidth - 2 * CardPad - 2 * TextPadX);
    int y = CardPad;
    for (int c : FVisibleColumns) {
        TCardItem item;
        item.Column = c;
        item.Top = y;
        int h = lineHeight;
        if (FCaptionAutoHeight)
            h = std::max(h,
                         TextHeight(CaptionText(c), captionWidth - 2 * TextPadX, true, 100) + 2 * TextPadY);
        if (FCellAutoHeight) {
            bool isNull = false;
            const QString text = ValueText(row, c, isNull);
            h = std::max(h, TextHeight(text, valueWidth, true, FMaxCellLines) + 2 * TextPadY);
        }
        item.Height = h;
        y += h;
        card.Items.push_back(item);
    }
    // With no visible columns the card keeps the height of one line, so it can still be seen and
    // clicked.
    if (card.Items.empty())
        y += lineHeight;
    card.Rect = QRect(0, 0, width, y + CardPad);
    return card;
}

// Places cards from row top downwards, then column by column to the right, until the columns run
// past the viewport or maxColumns is reached. The last column may be cut off at the right edge, so
// callers that want whole cards test the right side themselves.
std::vector<TGridCardView::TCardPlace> TGridCardView::LayoutFrom(int top, int maxColumns) const {
    std::vector<TCardPlace> places;
    const int count = RowCount();
    const int width = ActualCardWidth();
    const QSize area = viewport()->size();
    int x = FCardIndent, y = FCardIndent, column = 0;
    for (int row = std::max(0, top); row < count; ++row) {
        TCardPlace card = MeasureCard(row, width);
        const int h = card.Rect.height();
        // The first card of a column is placed even if it is taller than the view, otherwise the
        // loop would never place it. With height 300, indent 10 and cards of 90, tops are 10, 110
        // and 210; the fourth would end at 400 and opens a new column.
        if (y > FCardIndent && y + h > area.height()) {
            // This column of cards is full: the card starts the next one.
            x += width + FCardIndent;
            y = FCardIndent;
            if (++column >= maxColumns || x >= area.width())
                break;
        }
        card.Rect.moveTo(x, y);
        y += h + FCardIndent;
        places.push_back(std::move(card));
    }
    return places;
}

void TGridCardView::LayoutCards() const {
    // The cache is filled from const methods too. Whatever changes FTopRow, the data or the sizes
    // must clear FPlacesValid, or hits and painting would use old positions.
    if (FPlacesValid)
        return;
    FPlaces = LayoutFrom(FTopRow, INT_MAX);
    FPlacesValid = true;
}

// The pointer leads into FPlaces, so it holds only until the next layout. Null means the row is
// not placed on the current screen, which is normal for a row scrolled away.
const TGridCardView::TCardPlace* TGridCardView::PlaceOf(int row) const {
    LayoutCards();
    for (const TCardPlace& p : FPlaces)
        if (p.Row == row)
            return &p;
    return nullptr;
}

int TGridCardView::NextColumnTop(int top) const {
    // Two columns are enough to find where the second begins. Near the end the answer is capped at
    // the last row, so it can equal top; MakeRowVisible takes that as its sign to stop.
    const std::vector<TCardPlace> places = LayoutFrom(top, 2);
    for (const TCardPlace& p : places)
        if (p.Rect.left() > FCardIndent)
            return p.Row;
    // One column only: the card after it.
    return places.empty() ? top : std::min(RowCount() - 1, places.back().Row + 1);
}

int TGridCardView::PreviousColumnTop(int top) const {
    // The cards before top that fill one column, measured backwards.
    const int width = ActualCardWidth();
    const int height = viewport()->height();
    int y = FCardIndent;
    int row = top;
    while (row > 0) {
        const int h = MeasureCard(row - 1, width).Rect.height();
        // At least one card is taken even if it is too tall, so for top above 0 the answer is
        // always smaller than top, and the loops that step back with it come to an end.
        if (y > FCardIndent && y + h > height)
            break;
        y += h + FCardIndent;
        --row;
    }
    return row;
}

// ---- scrolling ----------------------------------------------------------------------------

void TGridCardView::UpdateScrollBar() {
    QScrollBar* bar = horizontalScrollBar();
    const int count = RowCount();
    LayoutCards();
    // Shrinking the range can make the bar change its own value, and without the block
    // valueChanged would call SetTopRow in the middle of a layout.
    const QSignalBlocker block(bar);
    int shown = 0;
    bool allShown = FTopRow == 0;
    // right() is the last pixel inside the card, so in a 1000 pixel view a card ending at pixel
    // 999 counts as whole and one reaching 1000 does not.
    for (const TCardPlace& p : FPlaces)
        if (p.Rect.right() < viewport()->width())
            ++shown;
    // The bar has nothing to scroll only if the view starts at row 0 and every card is whole; from
    // a later top row the earlier cards must stay reachable.
    allShown = allShown && shown >= count;
    bar->setRange(0, allShown ? 0 : std::max(0, count - 1));
    bar->setPageStep(std::max(1, shown));
    bar->setSingleStep(1);
    bar->setValue(FTopRow);
}

void TGridCardView::SetTopRow(int row) {
    row = std::clamp(row, 0, std::max(0, RowCount() - 1));
    if (row == FTopRow)
        return;
    // Scrolling moves the cell away from under the editor, so the typed value is committed and the
    // editor closed before the top row changes.
    HideEditor(true);
    FTopRow = row;
    FPlacesValid = false;
    UpdateScrollBar();
    viewport()->update();
}

void TGridCardView::ScrollAction(int action) {
    // The bar moves by whole columns of cards.
    QScrollBar* bar = horizontalScrollBar();
    int target = FTopRow;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        target = NextColumnTop(FTopRow);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        target = PreviousColumnTop(FTopRow);
        break;
    case QAbstractSlider::SliderPageStepAdd: {
        LayoutCards();
        int last = FTopRow;
        for (const TCardPlace& p : FPlaces)
            if (p.Rect.right() < viewport()->width())
                last = p.Row;
        // Goes to the card after the last whole one, so a card cut off at the right is shown whole
        // next. If no card is whole, it still moves on by one row.
        target = std::max(FTopRow + 1, last + 1);
        break;
    }
    case QAbstractSlider::SliderPageStepSub: {
        LayoutCards();
        int columns = 1;
        // Counts whole columns by their top cards, leaving out the first, which the starting 1
        // covers. Three whole columns give 3, and the view steps back that many.
        for (const TCardPlace& p : FPlaces)
            if (p.Rect.right() < viewport()->width() && p.Rect.top() == FCardIndent &&
                p.Rect.left() > FCardIndent)
                ++columns;
        for (int i = 0; i < columns && target > 0; ++i)
            target = PreviousColumnTop(target);
        break;
    }
    default:
        // Dragging and jumps to either end keep the position the bar chose; valueChanged then
        // scrolls to that row.
        return;
    }
    // Qt sends actionTriggered after moving the slider position but before taking it over as the
    // value, so setting the position here replaces the one-row step, and the following
    // valueChanged calls SetTopRow.
    bar->setSliderPosition(std::clamp(target, bar->minimum(), bar->maximum()));
}

void TGridCardView::MakeRowVisible(int row) {
    if (row < 0 || row >= RowCount())
        return;
    if (row < FTopRow) {
        // Bring it into the first column: go back by columns until it is there.
        int top = FTopRow;
        while (top > row)
            top = PreviousColumnTop(top);
        SetTopRow(top);
        return;
    }
    LayoutCards();
    const int shownEnd = FPlaces.empty() ? FTopRow : FPlaces.back().Row + 1;
    // With 12 cards placed from row 0, shownEnd is 12 and rows from 24 on take this jump, while
    // row 20 is reached by the stepping loop below.
    if (row >= shownEnd + int(FPlaces.size())) {
        // Far ahead (End on a long result): lay the columns out backwards from the row, so it
        // ends the last column that fits, without measuring the cards in between.
        const int width = ActualCardWidth();
        const int fit = std::max(1, (viewport()->width() - FCardIndent) / (width + FCardIndent));
        // row + 1 makes the wanted card the last one of the measured column. Columns counted
        // backwards can break at other cards than those laid out forwards, so the loop below still
        // checks the result.
        int top = PreviousColumnTop(row + 1);
        for (int i = 1; i < fit && top > 0; ++i)
            top = PreviousColumnTop(top);
        SetTopRow(top);
    }
    // Near: move on by columns until the row's card is whole on screen (or starts a column).
    for (int guard = 0; guard < 1000; ++guard) {
        // The place is looked up again in each round because SetTopRow rebuilds FPlaces. A card at
        // the left indent is accepted even if it is wider than the view, since further scrolling
        // could not show more of it.
        const TCardPlace* p = PlaceOf(row);
        if (p && (p->Rect.right() < viewport()->width() || p->Rect.left() == FCardIndent))
            return;
        const int next = NextColumnTop(FTopRow);
        if (next <= FTopRow)
            return;
        SetTopRow(next);
    }
}

void TGridCardView::wheelEvent(QWheelEvent* event) {
    // The vertical wheel is preferred and a sideways wheel used when it gives nothing. One event
    // moves one column, however large its delta.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0)
        return;
    horizontalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                   : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void TGridCardView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The find panel sets the top margin and with it the viewport height, which decides how many
    // cards fit a column, so it is placed before the layout.
    PlaceFindPanel();
    Relayout();
}

// ---- geometry -----------------------------------------------------------------------------

QRect TGridCardView::CardRect(int row) const {
    const TCardPlace* p = PlaceOf(row);
    return p ? p->Rect : QRect();
}

QRect TGridCardView::CaptionRect(int row, int column) const {
    const TCardPlace* p = PlaceOf(row);
    if (!p)
        return {};
    const int cw = CaptionWidth(p->Rect.width());
    for (const TCardItem& item : p->Items)
        if (item.Column == column)
            return QRect(p->Rect.left() + CardPad, p->Rect.top() + item.Top, cw, item.Height);
    return {};
}

// The editor is laid over this rectangle, so it has to match the value rectangle in PaintCard: for
// a 237 pixel card with a 90 pixel caption both start 91 pixels in and are 145 wide. It is empty
// when the row is not placed or the column not shown.
QRect TGridCardView::CellRect(int row, int column) const {
    const TCardPlace* p = PlaceOf(row);
    if (!p)
        return {};
    const int cw = CaptionWidth(p->Rect.width());
    for (const TCardItem& item : p->Items)
        if (item.Column == column)
            return QRect(p->Rect.left() + CardPad + cw, p->Rect.top() + item.Top,
                         p->Rect.width() - cw - 2 * CardPad, item.Height);
    return {};
}

TGridCardHitInfo TGridCardView::HitTest(const QPoint& pos) const {
    TGridCardHitInfo hit;
    LayoutCards();
    for (const TCardPlace& p : FPlaces) {
        if (!p.Rect.contains(pos))
            continue;
        // A hit inside the card but on no item, such as a group card or the card's edge, stays
        // hkCard without a column being set. The gaps between cards give no hit.
        hit.Kind = TGridCardHitKind::hkCard;
        hit.Row = p.Row;
        const int cw = CaptionWidth(p.Rect.width());
        for (const TCardItem& item : p.Items) {
            const int top = p.Rect.top() + item.Top;
            if (pos.y() >= top && pos.y() < top + item.Height) {
                hit.Column = item.Column;
                hit.Kind = pos.x() < p.Rect.left() + CardPad + cw ? TGridCardHitKind::hkCaption
                                                                  : TGridCardHitKind::hkCell;
                break;
            }
        }
        break;
    }
    return hit;
}

// ---- painting -----------------------------------------------------------------------------

TStyle TGridCardView::CaptionStyle(int column) const {
    TStyle style;
    const QPalette& wp = palette();
    style.Color = FPalette.Header.isValid() ? FPalette.Header : wp.color(QPalette::Button);
    style.TextColor = FPalette.HeaderText.isValid() ? FPalette.HeaderText : wp.color(QPalette::ButtonText);
    auto over = [&style](const std::optional<TStyle>& s) {
        if (!s)
            return;
        if (s->Color.isValid())
            style.Color = s->Color;
        if (s->TextColor.isValid())
            style.TextColor = s->TextColor;
        if (s->Font)
            style.Font = s->Font;
        style.Name = s->Name;
    };
    over(FStyles.CaptionRow);
    over(FColumns.Column(column).HeaderStyle);
    return style;
}

void TGridCardView::PaintValue(QPainter& p, const QRect& rect, const QString& text, const QColor& textColor,
                               bool highlight) const {
    const QRect inner = rect.adjusted(TextPadX, TextPadY, -TextPadX, -TextPadY);
    // Without auto height a value has one line, so the text is cut at its first line break to keep
    // later lines out of it.
    QTextLayout layout(Shown(FCellAutoHeight ? text : text.section(QLatin1Char('\n'), 0, 0)), p.font());
    LayoutText(layout, inner.width(), FCellAutoHeight, FCellAutoHeight ? FMaxCellLines : 1);
    QList<QTextLayout::FormatRange> formats;
    if (highlight && FController) {
        const QColor back =
            StyleColor(FStyles.IncSearch,
                       FPalette.FindHighlight.isValid() ? FPalette.FindHighlight : QColor(0xFF, 0xEA, 0x95));
        const QColor fore = StyleTextColor(FStyles.IncSearch, FPalette.FindHighlightText.isValid()
                                                                  ? FPalette.FindHighlightText
                                                                  : QColor(Qt::black));
        // Matches are searched in the layout's own text, which may be shortened, so their
        // positions fit the lines being drawn.
        for (const auto& [start, length] : FController->FindHighlights(layout.text())) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setBackground(back);
            range.format.setForeground(fore);
            formats << range;
        }
    }
    p.setPen(textColor);
    p.save();
    // A word or line too large for the cell would otherwise run into the next card or the border.
    p.setClipRect(inner);
    layout.draw(&p, inner.topLeft(), formats);
    p.restore();
}

void TGridCardView::PaintCard(QPainter& p, const TCardPlace& card) const {
    const QPalette& wp = palette();
    const bool focusedCard = card.Row == FFocusedRow;
    const bool selected = FSelection.IsSelected(card.Row);
    // Focus inside the open editor counts as focus in the view, so the selection does not turn to
    // its inactive colours while a value is edited.
    const bool active = hasFocus() || (FEditor && FEditor->isAncestorOf(QApplication::focusWidget()));
    const QColor content =
        StyleColor(FStyles.Content, FPalette.Content.isValid() ? FPalette.Content : wp.color(QPalette::Base));
    const QColor border = StyleColor(
        FStyles.CardBorder, FPalette.GridLine.isValid() ? FPalette.GridLine : wp.color(QPalette::Mid));
    const std::optional<TStyle>& selStyle = active ? FStyles.Selection : FStyles.Inactive;
    const QColor selColor = StyleColor(
        selStyle, active ? (FPalette.Selection.isValid() ? FPalette.Selection : wp.color(QPalette::Highlight))
                         : (FPalette.Inactive.isValid() ? FPalette.Inactive : wp.color(QPalette::Midlight)));
    const QColor selText = StyleTextColor(
        selStyle, active
                      ? (FPalette.SelectionText.isValid() ? FPalette.SelectionText
                                                          : wp.color(QPalette::HighlightedText))
                      : (FPalette.InactiveText.isValid() ? FPalette.InactiveText : wp.color(QPalette::Text)));
    // A light selection colour would hardly show as a frame on a light card.
    const QColor frame = selColor.lightness() > 170 ? selColor.darker(150) : selColor;
    p.fillRect(card.Rect, content);

    if (card.Group) {
        const TGridRowInfo info = FController->RowInfo(card.Row);
        p.fillRect(card.Rect, FPalette.Group.isValid() ? FPalette.Group : wp.color(QPalette::Button));
        p.setPen(FPalette.GroupText.isValid() ? FPalette.GroupText : wp.color(QPalette::ButtonText));
        p.drawText(card.Rect.adjusted(TextPadX, 0, -TextPadX, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1 (%2)").arg(info.GroupText).arg(info.DataRowCount));
    }

    const int cw = CaptionWidth(card.Rect.width());
    // The update status is read once per card through the first visible column and applies to all
    // its values. If that column has no field, the card counts as unmodified.
    const bool modified = FController && !card.Group && [&] {
        if (FVisibleColumns.empty() || ModelColumn(FVisibleColumns.front()) < 0)
            return false;
        const int status =
            FController->Data(card.Row, ModelColumn(FVisibleColumns.front()), GridRole::UpdateStatus).toInt();
        return status != 0;
    }();
    const bool highlight = FController && !FController->FindText().isEmpty();
    for (const TCardItem& item : card.Items) {
        const int c = item.Column;
        const QRect captionRect(card.Rect.left() + CardPad, card.Rect.top() + item.Top, cw, item.Height);
        const QRect valueRect(captionRect.right() + 1, captionRect.top(),
                              card.Rect.right() - CardPad - captionRect.right(), item.Height);
        const bool focusedItem = focusedCard && c == FFocusedColumn;

        // Caption.
        TGridCardRowCaptionInfo ci;
        ci.Rect = captionRect;
        ci.Row = card.Row;
        ci.Column = c;
        ci.Caption = CaptionText(c);
        ci.Focused = focusedItem;
        ci.Style = CaptionStyle(c);
        bool done = false;
        if (OnCustomDrawRowCaption)
            OnCustomDrawRowCaption(p, ci, done);
        // A handler that sets done has drawn the caption itself; the value, lines and border still
        // follow. The save and restore keep the header font and pen from leaking into the value.
        if (!done) {
            p.save();
            p.fillRect(captionRect, ci.Style.Color);
            if (ci.Style.Font)
                p.setFont(*ci.Style.Font);
            p.setPen(ci.Style.TextColor);
            const QRect inner = captionRect.adjusted(TextPadX, TextPadY, -TextPadX, -TextPadY);
            if (FCaptionAutoHeight) {
                p.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, ci.Caption);
            } else {
                p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
                           p.fontMetrics().elidedText(ci.Caption, Qt::ElideRight, inner.width()));
            }
            p.restore();
        }

        // Value.
        TGridCardCellInfo cell;
        cell.Rect = valueRect;
        cell.Row = card.Row;
        cell.Column = c;
        cell.ModelRow = FController ? FController->ModelRow(card.Row) : -1;
        const int m = ModelColumn(c);
        cell.Value = FController && m >= 0 ? FController->Data(card.Row, m, Qt::EditRole) : QVariant();
        cell.DisplayText = ValueText(card.Row, c, cell.IsNull);
        cell.Selected = selected;
        cell.Focused = focusedItem;
        done = false;
        if (OnCustomDrawCell)
            OnCustomDrawCell(p, cell, done);
        if (done)
            continue;
        // In single-select only the focused value is filled and the card is marked by its frame;
        // in multi-select the values of every selected card are filled.
        const bool paintSelected = focusedItem || (selected && FOptions.MultiSelect);
        QColor text = GridCellTextColor(FPalette, &FStyles, cell.IsNull, modified, paintSelected);
        if (paintSelected) {
            p.fillRect(valueRect, selColor);
            // Null and modified values keep their own colours even on the selection fill, so those
            // marks stay readable in a selected card.
            if (!cell.IsNull && !modified)
                text = selText;
        } else if (!FPalette.ContentText.isValid() &&
                   !(FStyles.Content && FStyles.Content->TextColor.isValid()) && !cell.IsNull && !modified) {
            text = wp.color(QPalette::Text);
        }
        if (cell.IsNull && !FPalette.NullText.isValid())
            text = wp.color(QPalette::PlaceholderText);
        PaintValue(p, valueRect, cell.DisplayText, text, highlight && !cell.IsNull);
    }

    // Lines between the rows and the border; the focused card's border in the selection colour.
    p.setPen(border);
    // Starts at the second item, because the first item's top lies against the card's border.
    for (size_t i = 1; i < card.Items.size(); ++i) {
        const int y = card.Rect.top() + card.Items[i].Top;
        p.drawLine(card.Rect.left() + CardPad, y, card.Rect.right() - CardPad, y);
    }
    if (!card.Group)
        p.drawLine(card.Rect.left() + CardPad + cw, card.Rect.top() + CardPad,
                   card.Rect.left() + CardPad + cw, card.Rect.bottom() - CardPad);
    if (focusedCard || selected) {
        QPen pen(frame, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // A pen two pixels wide is centred on its path, so the path is moved in by one pixel to
        // keep the frame within the card's rectangle and off its neighbours.
        p.drawRect(QRectF(card.Rect).adjusted(1, 1, -1, -1));
    } else {
        // With a one-pixel pen drawRect covers one pixel more than the given size, so a 237 pixel
        // card is drawn with 236.
        p.drawRect(card.Rect.adjusted(0, 0, -1, -1));
    }
}

void TGridCardView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& wp = palette();
    p.fillRect(viewport()->rect(), FPalette.Group.isValid() ? FPalette.Group : wp.color(QPalette::Window));
    LayoutCards();
    if (FPlaces.empty() && RowCount() == 0) {
        p.setPen(FPalette.NullText.isValid() ? FPalette.NullText : wp.color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("表示するデータがありません"));
        return;
    }
    for (const TCardPlace& card : FPlaces)
        PaintCard(p, card);
}

void TGridCardView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TGridCardView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- focus and selection ------------------------------------------------------------------

void TGridCardView::SetFocusedRow(int row) {
    MoveFocus(row, FFocusedColumn, Qt::NoModifier);
}

void TGridCardView::SetFocusedColumn(int column) {
    MoveFocus(FFocusedRow, column, Qt::NoModifier);
}

bool TGridCardView::IsSelected(int row) const {
    return FSelection.IsSelected(row);
}

std::vector<int> TGridCardView::SelectedRows() const {
    return FSelection.Rows();
}

void TGridCardView::SelectAll() {
    if (!FOptions.MultiSelect)
        return;
    FSelection.SelectAll(RowCount());
    viewport()->update();
}

void TGridCardView::ClearSelection() {
    FSelection.Clear();
    viewport()->update();
}

void TGridCardView::MoveFocus(int row, int column, Qt::KeyboardModifiers modifiers) {
    const int count = RowCount();
    if (count == 0)
        return;
    row = std::clamp(row, 0, count - 1);
    // A column that is not shown, including -1, leaves the focused column as it is, so callers can
    // pass a column they are not sure of.
    if (std::find(FVisibleColumns.begin(), FVisibleColumns.end(), column) == FVisibleColumns.end())
        column = FFocusedColumn;
    const int prevRow = FFocusedRow, prevColumn = FFocusedColumn;
    if (row != prevRow || column != prevColumn)
        HideEditor(true);
    FFocusedRow = row;
    FFocusedColumn = column;
    // Shift selects from the anchor to the row, using the previous focus as anchor if there is
    // none: from row 3 to row 6 the anchor is 3. Ctrl moves focus and anchor but leaves the
    // selection alone. Without either, or in single-select, the row replaces the selection.
    if (FOptions.MultiSelect && (modifiers & Qt::ShiftModifier)) {
        if (FSelection.Anchor() < 0)
            FSelection.SetAnchor(prevRow >= 0 ? prevRow : row);
        FSelection.ShiftTo(row);
    } else if (FOptions.MultiSelect && (modifiers & Qt::ControlModifier)) {
        FSelection.SetAnchor(row);
    } else {
        FSelection.Clear();
        FSelection.SelectRow(row);
        FSelection.SetAnchor(row);
    }
    MakeRowVisible(row);
    viewport()->update();
    // The callbacks come last, so a handler sees the new focus, selection and scroll position. The
    // previous row can be -1 when nothing was focused.
    if (row != prevRow && OnFocusedRecordChanged)
        OnFocusedRecordChanged(prevRow, row);
    if (column != prevColumn && OnFocusedItemChanged)
        OnFocusedItemChanged(prevColumn, column);
}

// ---- keys and mouse -----------------------------------------------------------------------

void TGridCardView::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    if (OnKeyDown)
        OnKeyDown(event, handled);
    if (handled)
        return;
    const int count = RowCount();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const auto at = std::find(FVisibleColumns.begin(), FVisibleColumns.end(), FFocusedColumn);
    // item is a position in the display order, unlike FFocusedColumn; -1 means that no shown
    // column has the focus.
    const int item = at == FVisibleColumns.end() ? -1 : int(at - FVisibleColumns.begin());
    const int items = int(FVisibleColumns.size());
    // Turns a display position into a column index and clamps it, so column(0) and column(items -
    // 1) work on any non-empty list. With no columns it gives -1, which MoveFocus ignores.
    auto column = [&](int i) {
        return items > 0 ? FVisibleColumns[size_t(std::clamp(i, 0, items - 1))] : -1;
    };
    switch (event->key()) {
    case Qt::Key_Up:
        if (item > 0)
            MoveFocus(FFocusedRow, column(item - 1), mods);
        else if (FFocusedRow > 0)
            MoveFocus(FFocusedRow - 1, column(items - 1), mods);
        return;
    case Qt::Key_Down:
        if (item >= 0 && item < items - 1)
            MoveFocus(FFocusedRow, column(item + 1), mods);
        else if (FFocusedRow < count - 1)
            MoveFocus(FFocusedRow + 1, column(0), mods);
        return;
    case Qt::Key_Left:
        // Left and Right move by a card and keep the field. MoveFocus clamps the row, so they need
        // no check at the first or last card.
        MoveFocus(FFocusedRow - 1, FFocusedColumn, mods);
        return;
    case Qt::Key_Right:
        MoveFocus(FFocusedRow + 1, FFocusedColumn, mods);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        LayoutCards();
        const int page = std::max(1, int(FPlaces.size()));
        MoveFocus(FFocusedRow + (event->key() == Qt::Key_PageDown ? page : -page), FFocusedColumn, mods);
        return;
    }
    case Qt::Key_Home:
        MoveFocus(0, FFocusedColumn, mods);
        return;
    case Qt::Key_End:
        MoveFocus(count - 1, FFocusedColumn, mods);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Without TabCycles the key goes on to the base class. With it, Tab walks through the
        // fields and cards and is swallowed at both ends. Qt::NoModifier is passed so that
        // Shift+Tab does not extend the selection.
        if (!FOptions.TabCycles)
            break;
        const bool back = event->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        if (!back && item < items - 1)
            MoveFocus(FFocusedRow, column(item + 1), Qt::NoModifier);
        else if (!back && FFocusedRow < count - 1)
            MoveFocus(FFocusedRow + 1, column(0), Qt::NoModifier);
        else if (back && item > 0)
            MoveFocus(FFocusedRow, column(item - 1), Qt::NoModifier);
        else if (back && FFocusedRow > 0)
            MoveFocus(FFocusedRow - 1, column(items - 1), Qt::NoModifier);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        ShowEditor();
        return;
    case Qt::Key_Space:
        if (FOptions.MultiSelect && (mods & Qt::ControlModifier) && FFocusedRow >= 0) {
            FSelection.ToggleRow(FFocusedRow);
            viewport()->update();
            return;
        }
        break;
    case Qt::Key_A:
        if (mods & Qt::ControlModifier) {
            SelectAll();
            return;
        }
        break;
    default:
        break;
    }
    // Typing a printable character opens the editor, and the key is sent on to the editor's input
    // so that the first character is not lost. If no editor opens, for example on a read-only
    // field, the base class gets the key. A plain space comes this way too.
    if (FOptions.ImmediateEditor && !event->text().isEmpty() && event->text()[0].isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        ShowEditor();
        if (FEditor && FEditor->focusProxy()) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
            QCoreApplication::sendEvent(FEditor->focusProxy(), &copy);
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TGridCardView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const TGridCardHitInfo hit = HitTest(event->position().toPoint());
    bool handled = false;
    if (OnMouseDown)
        OnMouseDown(event, hit, handled);
    // Cleared before the early return, so a release after a handled press, or a press beside the
    // cards, is not taken as a click.
    FPressRow = FPressColumn = -1;
    if (handled || hit.Row < 0)
        return;
    // Must be read before MoveFocus below, which would make the pressed item the focused one and
    // so let a first click open the editor.
    FPressWasFocused = hit.Row == FFocusedRow && hit.Column == FFocusedColumn && hit.Column >= 0;
    FPressRow = hit.Row;
    FPressColumn = hit.Column;
    Qt::KeyboardModifiers mods = event->modifiers();
    if (event->button() == Qt::RightButton && FSelection.IsSelected(hit.Row))
        return; // a context menu over the selection keeps it
    const int column = hit.Column >= 0 ? hit.Column : FFocusedColumn;
    if (FOptions.MultiSelect && (mods & Qt::ControlModifier)) {
        // MoveFocus with Ctrl leaves the selection as it was, and the toggle then flips just the
        // clicked row.
        MoveFocus(hit.Row, column, Qt::ControlModifier);
        FSelection.ToggleRow(hit.Row);
        viewport()->update();
    } else {
        MoveFocus(hit.Row, column, mods & Qt::ShiftModifier);
    }
}

void TGridCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || FPressRow < 0)
        return;
    const TGridCardHitInfo hit = HitTest(event->position().toPoint());
    // Press and release must hit the same item to count as a click; dragging to another one does
    // nothing.
    if (hit.Row != FPressRow || hit.Column != FPressColumn)
        return;
    if (hit.Kind == TGridCardHitKind::hkCell || hit.Kind == TGridCardHitKind::hkCaption) {
        if (OnCellClick)
            OnCellClick(hit.Row, hit.Column);
        // A click on the item that already had the focus opens its editor; one that only moved
        // the focus does not.
        if (hit.Kind == TGridCardHitKind::hkCell && FPressWasFocused &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            ShowEditor();
    }
}

void TGridCardView::mouseDoubleClickEvent(QMouseEvent* event) {
    const TGridCardHitInfo hit = HitTest(event->position().toPoint());
    if (hit.Kind != TGridCardHitKind::hkCell && hit.Kind != TGridCardHitKind::hkCaption)
        return;
    if (OnCellDblClick)
        OnCellDblClick(hit.Row, hit.Column);
    if (hit.Kind == TGridCardHitKind::hkCell)
        ShowEditor();
}

void TGridCardView::contextMenuEvent(QContextMenuEvent* event) {
    if (OnContextPopup)
        OnContextPopup(HitTest(event->pos()), event->globalPos());
}

// ---- editing ------------------------------------------------------------------------------

void TGridCardView::ShowEditor() {
    // While an editor is open further calls do nothing, so keys, clicks and double clicks can call
    // this without checking.
    if (FEditor || !FOptions.Editing || !FController || FFocusedRow < 0 || FFocusedColumn < 0)
        return;
    if (FController->RowInfo(FFocusedRow).Kind != TGridRowKind::rkData)
        return;
    TField* field = FieldOf(FFocusedColumn);
    const int m = ModelColumn(FFocusedColumn);
    if (!field || m < 0 || field->ReadOnly() || field->Calculated())
        return;
    // Has to run before FEditor is set: scrolling goes through SetTopRow, which would commit and
    // close the new editor at once.
    MakeRowVisible(FFocusedRow);
    TGridInplaceEditor* editor = CreateGridEditor(FColumns.Column(FFocusedColumn), field, viewport());
    editor->SetColumnIndex(FFocusedColumn);
    editor->SetValue(GridEditorStartValue(*editor, field,
                                          FController->Model()->RowIdAt(FController->ModelRow(FFocusedRow)),
                                          FController->Data(FFocusedRow, m, Qt::EditRole)));
    FEditor = editor;
    // The edited cell is kept apart from the focus, so a commit still writes to the cell the
    // editor was opened on.
    FEditRow = FFocusedRow;
    FEditColumn = FFocusedColumn;
    connect(editor, &TGridInplaceEditor::Commit, this, &TGridCardView::EditorCommitted);
    connect(editor, &TGridInplaceEditor::Cancel, this, [this] { HideEditor(false); });
    PlaceEditor();
    editor->show();
    editor->setFocus();
}

void TGridCardView::PlaceEditor() {
    if (!FEditor)
        return;
    const QRect r = CellRect(FEditRow, FEditColumn);
    if (r.isEmpty()) {
        FEditor->hide();
        return;
    }
    const int h = std::max(r.height(), FEditor->sizeHint().height());
    // The editor may grow past a low cell to what it asks for, but not beyond 28 pixels: a 20
    // pixel cell and a hint of 32 give 28. A 60 pixel cell gives an editor of 60.
    FEditor->setGeometry(QRect(r.left(), r.top(), r.width(), std::min(h, std::max(r.height(), 28))));
}

void TGridCardView::EditorCommitted() {
    HideEditor(true);
}

void TGridCardView::HideEditor(bool commit) {
    if (!FEditor)
        return;
    TGridInplaceEditor* editor = FEditor;
    // Cleared before anything else happens: setData can lead back here through ControllerReset,
    // and hiding the editor may make it send another signal. Such a nested call finds no editor
    // and returns.
    FEditor = nullptr;
    // An editor opened and closed without a change writes nothing, so the record is not touched.
    if (commit && editor->Modified() && FController && FController->Model()) {
        const int modelRow = FController->ModelRow(FEditRow);
        const int m = ModelColumn(FEditColumn);
        if (modelRow >= 0 && m >= 0) {
            TDataSetModel* model = FController->Model();
            model->setData(model->index(modelRow, m), editor->Value(), Qt::EditRole);
        }
    }
    // Read before hide(), which takes the focus away from the editor. Focus returns to the view
    // only if the editor had it, so a click into another widget is not undone.
    const bool hadFocus = editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus();
    editor->hide();
    // This can run inside the editor's own Commit or Cancel signal, so the editor must outlive the
    // call and is deleted later by the event loop.
    editor->deleteLater();
    if (hadFocus)
        setFocus();
    viewport()->update();
}

// ---- find panel ---------------------------------------------------------------------------

void TGridCardView::SetFindPanel(TGridFindPanel* panel) {
    if (FFindPanel == panel)
        return;
    if (FFindPanel)
        disconnect(FFindPanel, nullptr, this, nullptr);
    FFindPanel = panel;
    if (panel) {
        panel->setParent(this);
        panel->SetController(FController);
        connect(panel, &TGridFindPanel::FindApplied, this, [this] { Relayout(); });
        connect(panel, &TGridFindPanel::CloseRequested, this, [this] {
            PlaceFindPanel();
            setFocus();
        });
        // The pointer is cleared before PlaceFindPanel, which then works out the margin for a view
        // without a panel.
        connect(panel, &QObject::destroyed, this, [this] {
            FFindPanel = nullptr;
            PlaceFindPanel();
        });
        panel->show();
    }
    // ColumnsChanged passes the find columns to the controller only while a panel is set, so it
    // has to run again once the new one is in place.
    ColumnsChanged();
    PlaceFindPanel();
}

void TGridCardView::ShowFindPanel(bool show) {
    if (!FFindPanel)
        return;
    FFindPanel->setVisible(show);
    PlaceFindPanel();
    if (show)
        FFindPanel->Edit()->setFocus();
}

void TGridCardView::PlaceFindPanel() {
    // The answer of PlaceAtTop becomes the viewport's top margin, so the cards start below the
    // panel. It is also called with no panel, after the panel was destroyed or removed.
    setViewportMargins(0, TGridFindPanel::PlaceAtTop(FFindPanel, contentsRect()), 0, 0);
}
