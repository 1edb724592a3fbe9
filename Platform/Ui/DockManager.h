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
// Title bars: every pane has ours: its image (SetPaneImage; none by default), its caption, a pin
// button that auto-hides it and a close button; dragging and double-clicking the caption float and
// dock it as Qt's own title bar does.
//
// Tab containers: AddTabContainer puts panes of one site into one place of it as tabs (Qt's
// tabified docks). The container shows its active pane: that pane's caption and image in the title
// bar, no image when the active pane has none. ActivatePane brings a pane to the front: shown,
// its tab raised, or slid out when it is auto-hidden. A pane docked again after auto-hide goes back
// into its container when another of its panes is docked there.
//
// Floating: FloatPane(id, rect) makes the pane a window of its own at that screen rectangle.
//
// Closing: a pane for which SetCloseAutoHides(id, true) was asked is auto-hidden by a close instead
// of closing (OnCloseQuery is not asked then); an auto-hidden pane's close slides it back.
//
// Sites: a pane may be docked in the areas SetAllowedAreas gives it (all by default) and in every
// site that SetSiteAcceptsAll opened to every pane, present and added later.
//
// State: SaveState() gives the window's dock layout and the auto-hidden pane ids; RestoreState
// brings both back (ids unknown to this window are skipped). Returns false for data it cannot read.
#include <QByteArray>
#include <QDockWidget>
#include <QIcon>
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

    void SetPaneImage(const QString& id, const QIcon& image);
    QIcon PaneImage(const QString& id) const;

    // Refuses (false, nothing changed) an empty or taken container id, fewer than one pane, or an
    // unknown pane or one already in a container. The panes join the site of the first; the first
    // becomes active.
    bool AddTabContainer(const QString& containerId, const QStringList& paneIds);
    QStringList ContainerPanes(const QString& containerId) const;
    // The container of the pane, or empty.
    QString ContainerOf(const QString& id) const;
    // The pane in front of the container: the last one activated while it is docked and shown,
    // else the first of its panes that is; empty when none is.
    QString ActivePane(const QString& containerId) const;
    // The image the container shows: that of its active pane; null when that pane has none or no
    // pane is in front.
    QIcon ContainerImage(const QString& containerId) const;
    void ActivatePane(const QString& id);

    void FloatPane(const QString& id, const QRect& screenRect);

    bool CloseAutoHides(const QString& id) const;
    void SetCloseAutoHides(const QString& id, bool on);

    void SetAllowedAreas(const QString& id, Qt::DockWidgetAreas areas);
    // What the pane may dock in now: its own areas and the sites open to every pane.
    Qt::DockWidgetAreas AllowedAreas(const QString& id) const;
    void SetSiteAcceptsAll(Qt::DockWidgetArea area, bool on);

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
        QPointer<QToolButton> Button{};
        QIcon Image{};
        QString Container{};
        bool CloseAutoHides = false;
        Qt::DockWidgetAreas Allowed = Qt::AllDockWidgetAreas;
    };
    struct TContainer {
        QStringList Panes;
        QString Active;
    };
    bool inFront(const QString& id) const;
    void refreshAllowed(const QString& id);
    void joinContainer(const QString& id);
    QToolBar* strip(Qt::DockWidgetArea area);
    void hideTo(const QString& id, Qt::DockWidgetArea area);
    void slideBack();
    void focusChanged(QWidget* now);

    QMainWindow* FWindow;
    std::map<QString, TPane> FPanes;
    std::map<int, QPointer<QToolBar>> FStrips;
    QString FSlidOut;
    // The active pane is brought up to date when it is asked for.
    mutable std::map<QString, TContainer> FContainers;
    Qt::DockWidgetAreas FOpenSites = Qt::NoDockWidgetArea;
};
