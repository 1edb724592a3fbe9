/*
 * Draws one sheet of a workbook as a scrollable, zoomable grid with numbered headers and a tab bar
 * to pick the sheet. TWorkbookView holds the state: workbook, active sheet, merge index, zoom and
 * current cell. TWorkbookGrid reads that state as a friend, paints it and sends mouse presses and
 * zoom steps back. Positions are computed in unscaled units from the scroll bar values, and the
 * zoom is applied when painting or converting a point. A change of sheet goes through ShowSheet,
 * which replaces the merge index together with the sheet number, because both painting and hit
 * testing rely on the two agreeing.
 */
#include "Platform/Ui/WorkbookView.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// ---- the merged areas of the active sheet ------------------------------------------------------

// The sheet's own index answers both questions (which area holds a cell, which areas meet the
// window being painted) in logarithmic time, however many or large the areas are.
struct TWorkbookView::TMergeIndex {
    // No areas when sheet is null; otherwise the sheet's, which must outlive the index.
    explicit TMergeIndex(const TWorksheet* sheet) : Sheet(sheet) {}

    // The first area in the sheet's order that holds the cell.
    const TCellArea* At(int col, int row) const {
        // Negative indexes mean "no cell" in this view (the current cell starts at -1, -1), so
        // they are answered here and never reach the sheet.
        return Sheet && col >= 0 && row >= 0 ? Sheet->MergedAreaAt(col, row) : nullptr;
    }
    // The areas that meet the cells [c0..c1] x [r0..r1], each once, in the sheet's order.
    std::vector<int> Meeting(int c0, int r0, int c1, int r1) const {
        return Sheet ? Sheet->MergedAreasMeeting(c0, r0, c1, r1) : std::vector<int>{};
    }
    // Takes an index that Meeting returned. Sheet is not checked here, which holds because Meeting
    // returns nothing when it is null.
    const TCellArea& Area(int i) const { return Sheet->MergedAreas()[size_t(i)]; }

    // Not owned. SetWorkbook replaces the index before it lets the old workbook go, so this
    // pointer does not outlive its sheet.
    const TWorksheet* Sheet;
};

// ---- the grid ------------------------------------------------------------------------------------

class TWorkbookGrid : public QAbstractScrollArea {
public:
    explicit TWorkbookGrid(TWorkbookView* view) : QAbstractScrollArea(view), FView(view) {
        setObjectName(QStringLiteral("WorkbookGrid"));
        // paintEvent fills the whole viewport itself, so Qt need not clear it first.
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::StrongFocus);
        // Cells and headers are placed from the scroll bar values, so a move in either direction
        // redraws the whole viewport.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    }

    // 250 percent gives 2.5. SetZoom keeps FZoom at MinZoom or above, so the divisions by this
    // value cannot meet zero.
    double Scale() const { return FView->FZoom / 100.0; }
    // Room for eight digits plus 8 units of padding, but at least 64: a digit 9 wide gives 80, a
    // digit 6 wide gives 56 and so 64. The font is not scaled by the zoom, so the width is the
    // same at every zoom.
    int ColumnWidth() const { return std::max(64, fontMetrics().horizontalAdvance(u'0') * 8 + 8); }
    int RowHeight() const { return fontMetrics().height() + 6; }
    int RowHeaderWidth() const {
        // Wide enough for the largest row number the scroll range can bring into view, so the
        // cells do not move sideways while scrolling.
        const qint64 last = qint64(verticalScrollBar()->maximum()) + VisibleRows() + 1;
        // At least three digits, and no more than MaxRows needs. A scroll maximum of 1200 with 30
        // visible rows gives 1231, so four digits; a sheet of ten rows still gets three.
        const int digits =
            std::max(3, int(QString::number(std::min<qint64>(last, TWorkbookView::MaxRows)).size()));
        return fontMetrics().horizontalAdvance(QString(digits, u'9')) + 10;
    }
    int ColumnHeaderHeight() const { return RowHeight(); }
    // The logical size of the viewport.
    QSizeF LogicalSize() const {
        return QSizeF(viewport()->width() / Scale(), viewport()->height() / Scale());
    }
    int VisibleRows() const {
        // Rounds up so that a partly visible row counts: a height of 410 with a header and rows of
        // 20 leaves 390, which is 19.5 rows and so 20. The minimum of 1 covers a viewport smaller
        // than its header.
        return std::max(1, int(std::ceil((LogicalSize().height() - ColumnHeaderHeight()) / RowHeight())));
    }
    int VisibleColumns(int rowHeaderWidth) const {
        return std::max(1, int(std::ceil((LogicalSize().width() - rowHeaderWidth) / ColumnWidth())));
    }
    int TopRow() const { return verticalScrollBar()->value(); }
    int LeftColumn() const { return horizontalScrollBar()->value(); }

    // Must run whenever the sheet, the zoom or the viewport size changes, since ranges and page
    // steps derive from them. The ranges end at the last used row and column, so that cell can be
    // scrolled to the top left corner; a sheet without cells gets the range 0..0.
    void UpdateScrollBars() {
        const TWorksheet* s = FView->ActiveWorksheet();
        const int lastRow = s ? std::max(0, s->LastRow()) : 0;
        const int lastCol = s ? std::max(0, s->LastColumn()) : 0;
        // Set before RowHeaderWidth is called below, because the header's width depends on this
        // maximum.
        verticalScrollBar()->setRange(0, lastRow);
        horizontalScrollBar()->setRange(0, lastCol);
        verticalScrollBar()->setPageStep(VisibleRows());
        horizontalScrollBar()->setPageStep(VisibleColumns(RowHeaderWidth()));
        viewport()->update();
    }

    // Logical left and top of a cell (may lie left of or above the grid when scrolled past).
    double CellX(int col, int hw) const { return hw + double(col - LeftColumn()) * ColumnWidth(); }
    // With a header and rows of 20 and row 5 at the top, row 7 starts at 20 + 2 * 20 = 60, and row
    // 4 at 0, behind the header.
    double CellY(int row) const { return ColumnHeaderHeight() + double(row - TopRow()) * RowHeight(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        UpdateScrollBars();
    }
    void mousePressEvent(QMouseEvent* e) override {
        FView->GridPressed(e->position().toPoint(), e->button());
        e->accept();
    }
    void wheelEvent(QWheelEvent* e) override {
        // Ctrl with the wheel zooms, as spreadsheet programs do; the wheel alone scrolls.
        if (e->modifiers() & Qt::ControlModifier) {
            // Qt reports 120 for one notch of a common wheel, so 240 gives two steps and -120
            // gives one step down.
            const int steps = e->angleDelta().y() / 120;
            if (steps != 0)
                FView->SetZoom(FView->FZoom + steps * TWorkbookView::ZoomStep);
            // Accepted even when no step results, and the base class is not called, so a wheel
            // turn with Ctrl held does not scroll as well.
            e->accept();
            return;
        }
        QAbstractScrollArea::wheelEvent(e);
    }
    void paintEvent(QPaintEvent*) override;

private:
    void PaintCells(QPainter& p, const TWorksheet& s, int hw, int c0, int r0, int c1, int r1);
    void PaintHeaders(QPainter& p, int hw, int c0, int r0, int c1, int r1);

    // Not owned: the view is this widget's Qt parent and deletes it.
    TWorkbookView* FView;
};

namespace {

Qt::Alignment WorkbookCellAlignment(TCellKind kind) {
    switch (kind) {
    case TCellKind::ckNumber:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TCellKind::ckBoolean:
    case TCellKind::ckError:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// One third base colour and two thirds Mid, so the lines between cells are fainter than the header
// lines, which use Mid unmixed. A base of 255 and a Mid of 160 give (255 + 320) / 3 = 191.
QColor WorkbookGridLineColor(const QPalette& pal) {
    const QColor base = pal.color(QPalette::Base), line = pal.color(QPalette::Mid);
    return QColor((base.red() + line.red() * 2) / 3, (base.green() + line.green() * 2) / 3,
                  (base.blue() + line.blue() * 2) / 3);
}

} // namespace

// Paints in layers: background, grid lines, cells, then headers on top. The background is filled
// before the painter is scaled because its rectangle is in viewport pixels; what follows uses
// logical units.
void TWorkbookGrid::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    p.scale(Scale(), Scale());
    const int hw = RowHeaderWidth(), hh = ColumnHeaderHeight();
    const int c0 = LeftColumn(), r0 = TopRow();
    // c1 and r1 are inclusive, so this takes in one column more than VisibleColumns counts, cut
    // off at the last column the format allows.
    const int c1 = std::min(TWorkbookView::MaxColumns - 1, c0 + VisibleColumns(hw));
    const int r1 = std::min(TWorkbookView::MaxRows - 1, r0 + VisibleRows());
    const QSizeF size = LogicalSize();

    // Grid lines.
    p.setPen(QPen(WorkbookGridLineColor(pal), 0));
    // Runs to c1 + 1 because the left edge of that column is the right edge of column c1.
    for (int c = c0; c <= c1 + 1; ++c)
        p.drawLine(QPointF(CellX(c, hw), hh), QPointF(CellX(c, hw), size.height()));
    for (int r = r0; r <= r1 + 1; ++r)
        p.drawLine(QPointF(hw, CellY(r)), QPointF(size.width(), CellY(r)));

    if (const TWorksheet* s = FView->ActiveWorksheet()) {
        // The clip keeps scrolled or merged cells out of the headers. It has to be undone before
        // PaintHeaders, whose first fills happen before it sets a clip of its own.
        p.save();
        p.setClipRect(QRectF(hw, hh, size.width() - hw, size.height() - hh));
        PaintCells(p, *s, hw, c0, r0, c1, r1);
        p.restore();
    }
    PaintHeaders(p, hw, c0, r0, c1, r1);
}

// Works in two passes: single cells first, then merged areas over them, and the outline of the
// current cell last so that neither pass covers it.
void TWorkbookGrid::PaintCells(QPainter& p, const TWorksheet& s, int hw, int c0, int r0, int c1, int r1) {
    const QPalette& pal = palette();
    const int cw = ColumnWidth(), rh = RowHeight();
    const QFontMetrics fm = fontMetrics();
    const TWorkbookView::TMergeIndex& merges = *FView->FMerges;
    p.setPen(pal.color(QPalette::Text));
    // Cells outside merged areas; a text runs on over the empty cells to its right.
    for (int r = r0; r <= r1 && r <= s.LastRow(); ++r) {
        for (int c = c0; c <= c1 && c <= s.LastColumn(); ++c) {
            const TCellKind kind = s.Kind(c, r);
            if (kind == TCellKind::ckEmpty || merges.At(c, r))
                continue;
            const QString text = s.OwnText(c, r);
            if (text.isEmpty())
                continue;
            QRectF box(CellX(c, hw), CellY(r), cw, rh);
            // Only text may leave its column; a number or another kind that is too wide is cut at
            // the cell's edge.
            if (kind == TCellKind::ckText && fm.horizontalAdvance(text) > cw - 4) {
                int end = c + 1;
                // Stops at the first filled or merged cell, or past the last column painted. A
                // long text in column 2 with columns 3 and 4 empty and 5 filled ends with end = 5,
                // so its box spans three columns.
                while (end <= c1 && s.Kind(end, r) == TCellKind::ckEmpty && !merges.At(end, r))
                    ++end;
                box.setRight(CellX(end, hw));
                // Cover the lines between the cells the text runs over, not those above and below.
                p.fillRect(box.adjusted(1, 1, 0, 0), pal.color(QPalette::Base));
            }
            // The clip is intersected with the one paintEvent set, and restored after each cell;
            // otherwise the clips would narrow one another until nothing was drawn.
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
            p.drawText(box.adjusted(3, 0, -3, 0), int(WorkbookCellAlignment(kind)) | Qt::TextSingleLine,
                       text);
            p.restore();
        }
    }
    // Merged areas, each as one cell.
    for (int i : merges.Meeting(c0, r0, c1, r1)) {
        const TCellArea& a = merges.Area(i);
        // The corners are inclusive, so Left 2 and Right 4 make three columns. The box may start
        // outside the viewport when the area is partly scrolled away.
        const QRectF box(CellX(a.Left, hw), CellY(a.Top), double(a.Right - a.Left + 1) * cw,
                         double(a.Bottom - a.Top + 1) * rh);
        // Erases the grid lines inside the area; the inset keeps those along its left and top
        // edges.
        p.fillRect(box.adjusted(1, 1, 0, 0), pal.color(QPalette::Base));
        const QString text = s.OwnText(a.Left, a.Top);
        if (!text.isEmpty()) {
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
            p.drawText(box.adjusted(3, 0, -3, 0),
                       int(WorkbookCellAlignment(s.Kind(a.Left, a.Top))) | Qt::TextSingleLine, text);
            p.restore();
        }
    }
    // The current cell.
    if (FView->FCurrentCol >= 0 && FView->FCurrentRow >= 0) {
        // CellRect answers in zoomed pixels, but this painter is already scaled, so the values are
        // divided back: at 200 percent an x of 144 becomes 72. For a cell in a merged area it
        // returns the whole area, which is then outlined.
        const QRect r = FView->CellRect(FView->FCurrentCol, FView->FCurrentRow);
        const QRectF box(r.x() / Scale(), r.y() / Scale(), r.width() / Scale(), r.height() / Scale());
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide is centred on its path, so moving the path in by 1 keeps the outline within
        // the cell.
        p.drawRect(box.adjusted(1, 1, -1, -1));
    }
}

// Fills both bands first, covering anything painted there, then draws the labels under one clip
// per band so that none reaches the top left corner. The numbers shown count from 1, the indexes
// from 0.
void TWorkbookGrid::PaintHeaders(QPainter& p, int hw, int c0, int r0, int c1, int r1) {
    const QPalette& pal = palette();
    const int hh = ColumnHeaderHeight();
    const QSizeF size = LogicalSize();
    p.fillRect(QRectF(0, 0, size.width(), hh), pal.color(QPalette::Button));
    p.fillRect(QRectF(0, 0, hw, size.height()), pal.color(QPalette::Button));
    p.setPen(QPen(pal.color(QPalette::Mid), 0));
    p.drawLine(QPointF(0, hh), QPointF(size.width(), hh));
    p.drawLine(QPointF(hw, 0), QPointF(hw, size.height()));
    p.setClipRect(QRectF(hw, 0, size.width() - hw, hh));
    for (int c = c0; c <= c1; ++c) {
        const QRectF box(CellX(c, hw), 0, ColumnWidth(), hh);
        p.setPen(QPen(pal.color(QPalette::Mid), 0));
        p.drawLine(box.topRight(), box.bottomRight());
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(box, Qt::AlignCenter, QString::number(c + 1));
    }
    p.setClipRect(QRectF(0, hh, hw, size.height() - hh));
    for (int r = r0; r <= r1; ++r) {
        const QRectF box(0, CellY(r), hw, RowHeight());
        p.setPen(QPen(pal.color(QPalette::Mid), 0));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(box.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(r + 1));
    }
}

// ---- the view ------------------------------------------------------------------------------------

TWorkbookView::TWorkbookView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WorkbookView"));
    FGrid = new TWorkbookGrid(this);
    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("SheetTabs"));
    FTabs->setShape(QTabBar::RoundedSouth);
    FTabs->setExpanding(false);
    FTabs->setUsesScrollButtons(true);
    FTabs->setDrawBase(false);
    // Tab positions equal sheet indexes. FFillingTabs silences the signals that adding and
    // removing tabs causes, and the second test ignores a tab whose sheet is already shown.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!FFillingTabs && index != FActiveSheet)
            ShowSheet(index);
    });
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->addWidget(FTabs);
    tabs->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(FGrid, 1);
    main->addLayout(tabs);
    // FMerges is never left null, since painting and MergedAreaAt use it without a check; an index
    // without a sheet simply has no areas.
    FMerges = std::make_unique<TMergeIndex>(nullptr);
}

// Defined here because the unique_ptr member needs the complete TMergeIndex, which the header only
// declares. FMerges is declared after FBook and so is destroyed before it.
TWorkbookView::~TWorkbookView() = default;

void TWorkbookView::LoadFromFile(const QString& fileName) {
    auto book = std::make_unique<TWorkbook>();
    book->LoadFromFile(fileName);
    SetWorkbook(std::move(book));
}

// Takes ownership of book, which may be null to show nothing. SheetChanged(-1) is emitted only
// when a sheet was shown before, so clearing an empty view stays silent.
void TWorkbookView::SetWorkbook(std::unique_ptr<TWorkbook> book) {
    const bool hadSheet = FActiveSheet >= 0;
    FFillingTabs = true;
    while (FTabs->count() > 0)
        FTabs->removeTab(FTabs->count() - 1);
    // The index refers to the old sheet's areas: it goes before the workbook does.
    FMerges = std::make_unique<TMergeIndex>(nullptr);
    FActiveSheet = -1;
    FBook = std::move(book);
    const QColor hiddenColor = palette().color(QPalette::Disabled, QPalette::WindowText);
    for (int i = 0; i < SheetCount(); ++i) {
        const int tab = FTabs->addTab(FBook->Sheet(i).Name());
        // A hidden sheet still gets its tab, in the disabled text colour, which keeps tab and
        // sheet indexes equal.
        if (FBook->Sheet(i).Hidden())
            FTabs->setTabTextColor(tab, hiddenColor);
    }
    if (SheetCount() > 0)
        FTabs->setCurrentIndex(0);
    FFillingTabs = false;
    if (SheetCount() > 0) {
        // Called directly because the tab signals were ignored while filling, and tab 0 is already
        // current by now.
        ShowSheet(0);
    } else {
        FCurrentCol = FCurrentRow = -1;
        FGrid->UpdateScrollBars();
        if (hadSheet)
            emit SheetChanged(-1);
    }
}

void TWorkbookView::Clear() {
    SetWorkbook(nullptr);
}

int TWorkbookView::SheetCount() const {
    return FBook ? FBook->SheetCount() : 0;
}

void TWorkbookView::SetActiveSheet(int index) {
    if (index < 0 || index >= SheetCount() || index == FActiveSheet)
        return;
    FTabs->setCurrentIndex(index); // shows the sheet through the tab's signal
    // Covers the case where the tab was current already, so the bar sent no signal.
    if (FActiveSheet != index)
        ShowSheet(index);
}

QString TWorkbookView::ActiveSheetName() const {
    const TWorksheet* s = ActiveWorksheet();
    return s ? s->Name() : QString();
}

const TWorksheet* TWorkbookView::ActiveWorksheet() const {
    return FBook && FActiveSheet >= 0 && FActiveSheet < FBook->SheetCount() ? &FBook->Sheet(FActiveSheet)
                                                                            : nullptr;
}

// FActiveSheet is set first because ActiveWorksheet reads it. The signal comes last, so a listener
// finds the new sheet, its merged areas, no current cell and the scroll position at the origin.
void TWorkbookView::ShowSheet(int index) {
    FActiveSheet = index;
    const TWorksheet* s = ActiveWorksheet();
    FMerges = std::make_unique<TMergeIndex>(s);
    FCurrentCol = FCurrentRow = -1;
    FGrid->UpdateScrollBars();
    FGrid->verticalScrollBar()->setValue(0);
    FGrid->horizontalScrollBar()->setValue(0);
    emit SheetChanged(index);
}

void TWorkbookView::SetZoom(int percent) {
    // Lets callers pass any step: Ctrl with the wheel down at 15 asks for 5 and gets 10. At a
    // limit the value stays equal and nothing is repainted.
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == FZoom)
        return;
    FZoom = percent;
    // More or fewer rows fit now, so the page steps change. The scroll position counts cells, so
    // the top left cell stays in place.
    FGrid->UpdateScrollBars();
}

int TWorkbookView::ColumnWidth() const {
    return FGrid->ColumnWidth();
}
int TWorkbookView::RowHeight() const {
    return FGrid->RowHeight();
}
int TWorkbookView::RowHeaderWidth() const {
    return FGrid->RowHeaderWidth();
}
int TWorkbookView::ColumnHeaderHeight() const {
    return FGrid->ColumnHeaderHeight();
}
int TWorkbookView::TopRow() const {
    return FGrid->TopRow();
}
int TWorkbookView::LeftColumn() const {
    return FGrid->LeftColumn();
}

void TWorkbookView::ScrollTo(int col, int row) {
    // The scroll bars limit the values: with column 9 as the last used one, a request for column
    // 50 stops at 9.
    FGrid->horizontalScrollBar()->setValue(col);
    FGrid->verticalScrollBar()->setValue(row);
}

QWidget* TWorkbookView::GridViewport() const {
    return FGrid->viewport();
}

bool TWorkbookView::CellAt(const QPoint& logicalPos, int& col, int& row) const {
    // Set first, so a false result leaves -1 in both.
    col = row = -1;
    const int hw = RowHeaderWidth(), hh = ColumnHeaderHeight();
    if (logicalPos.x() < hw || logicalPos.y() < hh)
        return false;
    // With a row header 40 wide, columns 72 wide and column 0 leftmost, x = 130 gives 90 / 72 = 1.
    // Cells past the last used one also count, up to the format's limits.
    const qint64 c = LeftColumn() + qint64(logicalPos.x() - hw) / ColumnWidth();
    const qint64 r = TopRow() + qint64(logicalPos.y() - hh) / RowHeight();
    if (c >= MaxColumns || r >= MaxRows)
        return false;
    col = int(c);
    row = int(r);
    return true;
}

const TCellArea* TWorkbookView::MergedAreaAt(int col, int row) const {
    return FMerges->At(col, row);
}

QString TWorkbookView::CellText(int col, int row) const {
    const TWorksheet* s = ActiveWorksheet();
    if (!s || col < 0 || row < 0)
        return QString();
    if (const TCellArea* a = MergedAreaAt(col, row))
        return s->OwnText(a->Left, a->Top);
    return s->OwnText(col, row);
}

QRect TWorkbookView::CellRect(int col, int row) const {
    // Starts as an area of one cell, so single and merged cells share the computation below.
    TCellArea a{col, row, col, row};
    if (const TCellArea* m = MergedAreaAt(col, row))
        a = *m;
    const int hw = RowHeaderWidth();
    const double z = FGrid->Scale();
    const QRectF logical(FGrid->CellX(a.Left, hw), FGrid->CellY(a.Top),
                         double(a.Right - a.Left + 1) * ColumnWidth(),
                         double(a.Bottom - a.Top + 1) * RowHeight());
    // Rounded to whole pixels after scaling. A cell that is scrolled away still gets a rectangle,
    // possibly with negative coordinates.
    return QRectF(logical.x() * z, logical.y() * z, logical.width() * z, logical.height() * z).toRect();
}

void TWorkbookView::GridPressed(const QPoint& pos, Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        // Viewport pixels to logical units: at 200 percent the point (300, 90) becomes (150, 45).
        const QPoint logical(pos.x() * 100 / FZoom, pos.y() * 100 / FZoom);
        int col = -1, row = -1;
        if (ActiveWorksheet() && CellAt(logical, col, row)) {
            // In a merged area this stores the cell under the pointer, not the area's top left
            // one.
            FCurrentCol = col;
            FCurrentRow = row;
            FGrid->viewport()->update();
        }
    }
    // Sent for every button and also over headers or empty space, after the current cell is
    // updated, so a listener already reads the new one.
    emit GridMousePressed(pos, button);
}
