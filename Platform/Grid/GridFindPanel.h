#pragma once
// TGridFindPanel: the find strip a grid view shows above its rows: a line edit for the find text
// (FindPanelQuery syntax), a clear and a close button.
//
// Contract:
// - Typed text reaches the controller (TGridDataController::SetFind with the panel's filter flag)
//   after a short pause (DebounceMs, 300 ms unless set), so a long result is not searched once per
//   keystroke; Enter and the clear button apply at once. ApplyNow applies whatever is pending.
// - Escape clears a non-empty text, and on an empty one closes the panel like the close button:
//   the find is cleared, the panel hides and CloseRequested is emitted.
// - SetFilter switches between filtering (rows that do not match are hidden) and searching
//   (every row stays, matches are highlighted); a current find is re-applied in the new way.
// - The controller is not owned; the panel forgets it when it is destroyed.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QToolButton;
class TGridDataController;

class TGridFindPanel : public QWidget {
    Q_OBJECT
public:
    explicit TGridFindPanel(QWidget* parent = nullptr);

    void SetController(TGridDataController* controller);
    TGridDataController* Controller() const { return FController; }

    void SetPlaceholderText(const QString& text);
    QString PlaceholderText() const;
    QString Text() const;
    // Sets the text and applies it at once.
    void SetText(const QString& text);
    void SetFilter(bool filter);
    bool Filter() const { return FFilter; }
    void SetDebounceMs(int ms);
    int DebounceMs() const;
    // Typed text is waiting for the pause to end.
    bool Pending() const { return FTimer.isActive(); }
    void ApplyNow();
    void Close();
    QLineEdit* Edit() const { return FEdit; }
    // Lays a shown panel along the top of a view's contents rectangle; the height it takes there
    // (0 for a hidden panel or none), which the view keeps free of its viewport.
    static int PlaceAtTop(TGridFindPanel* panel, const QRect& contents);

signals:
    void FindApplied(const QString& text);
    void CloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    QPointer<TGridDataController> FController; // Not owned.
    QLineEdit* FEdit;
    QToolButton* FClear;
    QToolButton* FClose;
    QTimer FTimer;
    bool FFilter = true;
};
