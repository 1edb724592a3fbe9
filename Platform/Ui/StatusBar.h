#pragma once
// TStatusBar: a status bar of N text panels, numbered from 0.
//
// Widths: a panel of width >= 0 is that many pixels wide; the last panel always takes the rest
// of the bar. A text longer than its panel is cut with an ellipsis and shown whole as the panel's
// tool tip, so nothing is clipped silently.
//
// SetPanelCount keeps the texts and widths of the panels that remain; new panels are empty and
// 100 pixels wide. Panel indexes outside 0..PanelCount()-1 raise EArgumentException (a mistyped
// index is a program fault, not something to ignore).
//
// Temporary messages (showMessage, the status tips of hovered commands) cover the panels while
// they are shown, as QStatusBar does; the panels' texts are kept.
#include <QStatusBar>
#include <vector>

class TStatusPanel;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr, int panelCount = 1);

    int PanelCount() const { return int(FPanels.size()); }
    void SetPanelCount(int count);

    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    Qt::Alignment PanelAlignment(int index) const;
    void SetPanelAlignment(int index, Qt::Alignment alignment);
    // Whether the panel's text is cut (shown with an ellipsis) at the panel's current width.
    bool PanelElided(int index) const;

    // Empties the texts of panels from..to (both included, clamped to the panels there are).
    void ClearPanels(int from = 0, int to = -1);
    // Copies the texts of the first min(PanelCount(), other's count) panels of other.
    void CopyPanelTexts(const TStatusBar& other);

private:
    TStatusPanel* panel(int index) const;
    void relayout();

    std::vector<TStatusPanel*> FPanels; // Children of this bar.
};
