/*
 * Builds a status bar from a row of panels in which the last one takes the leftover width. The
 * panel list and the bar's layout keep the same order, and access by index goes through panel(),
 * which checks the range. Setters store a value in the panel and call its refresh, which updates
 * the tooltip and repaints; the bar is laid out again only when the panel count is set.
 */
#include "Platform/Ui/StatusBar.h"

#include "Platform/Core/Exception.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

// One panel: its text drawn in one line, cut with an ellipsis when it does not fit.
class TStatusPanel : public QFrame {
public:
    explicit TStatusPanel(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // This comes after setFrameStyle because sizeHint includes the frame width.
        setMinimumHeight(sizeHint().height());
    }

    QString Text;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;

    // Measuring and painting share this rectangle, so the tooltip appears exactly when the text is
    // cut. A contents width of 96 leaves 90 for the text: an advance of 90 fits, 91 is elided.
    QRect textRect() const { return contentsRect().adjusted(3, 0, -3, 0); }
    bool elided() const {
        return fontMetrics().horizontalAdvance(Text) > textRect().width() && !Text.isEmpty();
    }
    void refresh() {
        setToolTip(elided() ? Text : QString());
        update();
    }
    QSize sizeHint() const override { return {Width, fontMetrics().height() + 2 * frameWidth() + 6}; }
    // The zero width lets the last panel shrink below its preferred width.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter p(this);
        const QRect r = textRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(Alignment), fontMetrics().elidedText(Text, Qt::ElideRight, r.width()));
    }
    // A new width can change whether the text fits, so the tooltip is decided again.
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        setToolTip(elided() ? Text : QString());
    }
};

TStatusBar::TStatusBar(QWidget* parent, int panelCount) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    SetPanelCount(panelCount);
}

void TStatusBar::SetPanelCount(int count) {
    if (count < 0)
        throw EArgumentException(QStringLiteral("a status bar cannot have %1 panels").arg(count));
    // Panels go from the end, so the remaining ones keep their index, text and width. Going from 5
    // to 3 deletes panels 4 and 3.
    while (PanelCount() > count) {
        TStatusPanel* last = FPanels.back();
        FPanels.pop_back();
        removeWidget(last);
        delete last;
    }
    while (PanelCount() < count) {
        auto* p = new TStatusPanel(this);
        FPanels.push_back(p);
        addWidget(p);
        p->show();
    }
    // A different panel may be last now, and the last one is sized differently.
    relayout();
}

TStatusPanel* TStatusBar::panel(int index) const {
    if (index < 0 || index >= PanelCount())
        throw EArgumentException(
            QStringLiteral("status panel %1 is outside the bar (%2 panels)").arg(index).arg(PanelCount()));
    return FPanels[size_t(index)];
}

void TStatusBar::relayout() {
    for (int i = 0; i < PanelCount(); ++i) {
        TStatusPanel* p = FPanels[size_t(i)];
        const bool last = i == PanelCount() - 1;
        // QStatusBar::removeWidget hides the widget without deleting it, hence the show() below.
        // Putting it back at the same index keeps the order: taking panel 1 out of 0, 1, 2 leaves
        // 0, 2, and inserting at 1 restores the row.
        removeWidget(p);
        p->setSizePolicy(last ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Preferred);
        if (!last)
            p->setFixedWidth(p->Width);
        else {
            // setFixedWidth sets both the minimum and the maximum. A panel that becomes last after
            // the count shrinks still has those limits, and they must be lifted before it can
            // stretch.
            p->setMinimumWidth(0);
            p->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        insertWidget(i, p, last ? 1 : 0);
        p->show();
        p->refresh();
    }
}

QString TStatusBar::PanelText(int index) const {
    return panel(index)->Text;
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    TStatusPanel* p = panel(index);
    // The texts are copied over whole several times a second while rows arrive: only a panel
    // whose text changed is measured and painted again.
    if (p->Text == text)
        return;
    p->Text = text;
    p->refresh();
}

int TStatusBar::PanelWidth(int index) const {
    return panel(index)->Width;
}

void TStatusBar::SetPanelWidth(int index, int width) {
    TStatusPanel* p = panel(index);
    // A negative width becomes 0. The last panel's width is stored too and takes effect if panels
    // are added after it.
    p->Width = qMax(0, width);
    // Only this panel's width changes: laying the whole bar out again for each of a window's nine
    // widths took the bar apart and together eighty times while the window was made. The last
    // panel takes the rest whatever its width says.
    if (index < PanelCount() - 1)
        p->setFixedWidth(p->Width);
    p->refresh();
}

Qt::Alignment TStatusBar::PanelAlignment(int index) const {
    return panel(index)->Alignment;
}

void TStatusBar::SetPanelAlignment(int index, Qt::Alignment alignment) {
    TStatusPanel* p = panel(index);
    p->Alignment = alignment;
    p->refresh();
}

bool TStatusBar::PanelElided(int index) const {
    return panel(index)->elided();
}

void TStatusBar::ClearPanels(int from, int to) {
    // An end outside the bar means the last panel. With 5 panels, ClearPanels(2, -1) clears 2 to
    // 4; on an empty bar the end becomes -1 and the loop does not run.
    if (to < 0 || to >= PanelCount())
        to = PanelCount() - 1;
    for (int i = qMax(0, from); i <= to; ++i)
        SetPanelText(i, QString());
}

// Panels beyond the shorter bar keep their text, and widths and alignments are not copied.
void TStatusBar::CopyPanelTexts(const TStatusBar& other) {
    const int n = qMin(PanelCount(), other.PanelCount());
    for (int i = 0; i < n; ++i)
        SetPanelText(i, other.PanelText(i));
}
