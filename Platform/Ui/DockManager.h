#pragma once
// TDockManager: the hideable panes of a main window, with an auto-hide side strip (Qt's docking has
// none, so it is built here on QDockWidget).
//
// Panes: AddPane makes a QDockWidget named by the pane's id (ids are what saved states hold, so
// they must be unique and stable) docked in an area; panes are found by id, never kept by pointer.
// AddPane owns content from the call on (a refused id deletes it and raises EArgumentException).
// OnCloseQuery(id) is asked when the user closes a pane; refusing keeps it open.
//
// Auto-hide: SetAutoHide(id, true) takes the pane out of its dock area and puts a button with its
// caption on the strip of that side (a tool bar named "AutoHide" + area). Clicking the button (or
// Slide(id)) shows the pane over the window's central part beside the strip; it slides back
// (hides) when the focus moves to a widget outside it or Slide is called for another pane.
// SetAutoHide(id, false) docks it again in its area.
//
// State: SaveState() gives the window's dock layout and the auto-hidden pane ids; RestoreState
// brings both back (ids unknown to this window are skipped). Returns false for data it cannot read.
#include <QByteArray>
#include <QDockWidget>
#include <QPointer>
#include <functional>
#include <map>

class QMainWindow;
class QToolBar;
class QToolButton;

class TDockManager : public QObject {
    Q_OBJECT
public:
    using TCloseQuery = std::function<bool(const QString& id)>;

    explicit TDockManager(QMainWindow* window);
    ~TDockManager() override;

    QDockWidget* AddPane(const QString& id, const QString& caption, QWidget* content,
                         Qt::DockWidgetArea area);
    // Null when there is no such pane (any more).
    QDockWidget* Pane(const QString& id) const;

    bool AutoHidden(const QString& id) const;
    void SetAutoHide(const QString& id, bool on);
    // Shows an auto-hidden pane over the window; others slide back.
    void Slide(const QString& id);
    // The auto-hidden pane shown now, or empty.
    QString SlidOut() const { return FSlidOut; }
    // The strip button of an auto-hidden pane, or null.
    QToolButton* StripButton(const QString& id) const;

    QByteArray SaveState() const;
    bool RestoreState(const QByteArray& state);

    TCloseQuery OnCloseQuery;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPane {
        QPointer<QDockWidget> Dock;
        Qt::DockWidgetArea Area = Qt::LeftDockWidgetArea;
        bool AutoHide = false;
        QPointer<QToolButton> Button;
    };
    QToolBar* strip(Qt::DockWidgetArea area);
    void hideTo(const QString& id, Qt::DockWidgetArea area);
    void slideBack();
    void focusChanged(QWidget* now);

    QMainWindow* FWindow;
    std::map<QString, TPane> FPanes;
    std::map<int, QPointer<QToolBar>> FStrips;
    QString FSlidOut;
};
