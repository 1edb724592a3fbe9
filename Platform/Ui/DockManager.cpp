/*
 * Keeps the dock panes of a main window by id and adds auto-hiding, tab containers and saved
 * layouts to what QDockWidget offers. An auto-hidden pane leaves the dock layout for a button on a
 * strip at its side; clicking the button slides the pane over the central part until the focus
 * goes elsewhere. FPanes holds the state of each pane, FContainers the panes tabbed together and
 * the active one, and FSlidOut the id of the pane now slid out. Panes must be added before they
 * can be grouped or restored, and the dock's object name is its id throughout.
 */
#include "Platform/Ui/DockManager.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// Gives the tool bar side that matches a dock side; any other value, NoDockWidgetArea included,
// falls to the left.
Qt::ToolBarArea toolBarArea(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::RightDockWidgetArea:
        return Qt::RightToolBarArea;
    case Qt::TopDockWidgetArea:
        return Qt::TopToolBarArea;
    case Qt::BottomDockWidgetArea:
        return Qt::BottomToolBarArea;
    default:
        return Qt::LeftToolBarArea;
    }
}

const quint32 StateMagic = 0x4F44534D;  // "ODSM": auto-hidden panes and the layout
const quint32 StateMagic2 = 0x4F445332; // "ODS2": also the active pane of every container

} // namespace

// A pane's title bar: image, caption, pin (auto-hide) and close. Mouse presses on the image and the
// caption are left to the dock widget, so dragging and double-clicking float and dock the pane.
class TDockTitleBar : public QWidget {
public:
    // The pin's action is passed in, so the title bar needs no knowledge of the manager; close
    // goes straight to the dock, where the manager's event filter sees it.
    TDockTitleBar(QDockWidget* dock, std::function<void()> pin) : QWidget(dock) {
        setObjectName(QStringLiteral("DockTitleBar"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 2, 2, 2);
        layout->setSpacing(4);
        FImage = new QLabel(this);
        FImage->setObjectName(QStringLiteral("DockTitleImage"));
        FImage->setFixedSize(16, 16);
        // The image takes no room in the layout until SetImage gets an icon that is not null.
        FImage->hide();
        layout->addWidget(FImage);
        FCaption = new QLabel(dock->windowTitle(), this);
        FCaption->setObjectName(QStringLiteral("DockTitleCaption"));
        layout->addWidget(FCaption, 1);
        FPin = new QToolButton(this);
        FPin->setObjectName(QStringLiteral("DockTitlePin"));
        FPin->setAutoRaise(true);
        FPin->setText(QStringLiteral("\u2193"));
        FPin->setToolTip(QStringLiteral("自動的に隠す"));
        layout->addWidget(FPin);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("DockTitleClose"));
        close->setAutoRaise(true);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close->setToolTip(QStringLiteral("閉じる"));
        layout->addWidget(close);
        connect(FPin, &QToolButton::clicked, this, std::move(pin));
        connect(close, &QToolButton::clicked, dock, &QDockWidget::close);
        connect(dock, &QDockWidget::windowTitleChanged, FCaption, &QLabel::setText);
    }
    void SetImage(const QIcon& image) {
        FImage->setPixmap(image.isNull() ? QPixmap() : image.pixmap(16, 16));
        FImage->setVisible(!image.isNull());
    }
    bool HasImage() const { return !FImage->isHidden(); }
    // An auto-hidden pane's pin docks it again.
    void SetAutoHidden(bool on) {
        FPin->setText(on ? QStringLiteral("\u2192") : QStringLiteral("\u2193"));
        FPin->setToolTip(on ? QStringLiteral("固定する") : QStringLiteral("自動的に隠す"));
    }

private:
    QLabel* FImage;
    QLabel* FCaption;
    QToolButton* FPin;
};

// Two signals keep the state in step with the user: focus changes anywhere in the application put
// a slid-out pane away, and a click on a dock tab updates the Active pane of its container.
TDockManager::TDockManager(QMainWindow* window) : QObject(window), FWindow(window) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    connect(window, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget* dock) {
        const auto it = FPanes.find(dock->objectName());
        if (it != FPanes.end() && !it->second.Container.isEmpty())
            FContainers[it->second.Container].Active = it->first;
    });
}

TDockManager::~TDockManager() = default;

QDockWidget* TDockManager::AddPane(const QString& id, const QString& caption, QWidget* content,
                                   Qt::DockWidgetArea area) {
    if (id.isEmpty() || FPanes.count(id)) {
        // The pane owns its content, refused or not.
        delete content;
        throw EArgumentException(QStringLiteral("dock pane id \"%1\" is empty or taken").arg(id));
    }
    auto* dock = new QDockWidget(caption, FWindow);
    // The id doubles as object name: the event filter and the tab signal find the pane by it, and
    // QMainWindow needs it to match docks when it restores a layout.
    dock->setObjectName(id);
    dock->setWidget(content);
    dock->setTitleBarWidget(new TDockTitleBar(dock, [this, id] {
        if (QDockWidget* d = Pane(id); d && d->isFloating())
            return; // a floating pane has no side to hide to
        SetAutoHide(id, !AutoHidden(id));
    }));
    // Lets eventFilter decide what a Close event does before the dock handles it.
    dock->installEventFilter(this);
    FWindow->addDockWidget(area, dock);
    FPanes[id] = {.Dock = dock, .Area = area};
    refreshAllowed(id);
    // Remembers the last docked side, so a pane can return there. Moves reported while the pane is
    // auto-hidden and the value NoDockWidgetArea are ignored, since neither names a side the user
    // docked it to.
    connect(dock, &QDockWidget::dockLocationChanged, this, [this, id](Qt::DockWidgetArea a) {
        auto it = FPanes.find(id);
        if (it != FPanes.end() && !it->second.AutoHide && a != Qt::NoDockWidgetArea)
            it->second.Area = a;
    });
    return dock;
}

QDockWidget* TDockManager::Pane(const QString& id) const {
    const auto it = FPanes.find(id);
    return it == FPanes.end() ? nullptr : it->second.Dock.data();
}

bool TDockManager::AutoHidden(const QString& id) const {
    const auto it = FPanes.find(id);
    return it != FPanes.end() && it->second.AutoHide;
}

QToolButton* TDockManager::StripButton(const QString& id) const {
    const auto it = FPanes.find(id);
    return it == FPanes.end() ? nullptr : it->second.Button.data();
}

// Makes the strip of a side on first use; afterwards the same bar is shown and hidden as needed.
// Its object name is built from the side, so saveState can record it.
QToolBar* TDockManager::strip(Qt::DockWidgetArea area) {
    QPointer<QToolBar>& bar = FStrips[int(area)];
    if (!bar) {
        bar = new QToolBar(FWindow);
        bar->setObjectName(QStringLiteral("AutoHide%1").arg(int(area)));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        FWindow->addToolBar(toolBarArea(area), bar);
    }
    return bar;
}

// Takes the pane out of the dock layout and puts a button for it on the strip of the given side.
// The id must be registered and not yet auto-hidden: there is no check here, and a second call
// would add a second button. SetAutoHide and RestoreState test this first.
void TDockManager::hideTo(const QString& id, Qt::DockWidgetArea area) {
    TPane& pane = FPanes[id];
    QDockWidget* dock = pane.Dock;
    pane.Area = area;
    FWindow->removeDockWidget(dock);
    dock->setFloating(false);
    // Without the floatable feature the pane cannot be dragged or double-clicked off while it is
    // slid out; SetAutoHide gives the feature back.
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);
    dock->hide();
    QToolBar* bar = strip(area);
    auto* button = new QToolButton(bar);
    button->setText(dock->windowTitle());
    button->setIcon(pane.Image);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setObjectName(id);
    bar->addWidget(button);
    bar->show();
    connect(button, &QToolButton::clicked, this, [this, id] { Slide(id); });
    pane.Button = button;
    pane.AutoHide = true;
    if (auto* title = dynamic_cast<TDockTitleBar*>(dock->titleBarWidget()))
        title->SetAutoHidden(true);
    // Called for its side effect. AutoHide must be set by now, or inFront could still accept this
    // pane.
    if (!pane.Container.isEmpty())
        ActivePane(pane.Container); // another pane comes to the front
}

// Moves a pane between the layout and its strip. An unknown id, a dock that is gone or a state
// that already holds changes nothing, so it may be called freely.
void TDockManager::SetAutoHide(const QString& id, bool on) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock || it->second.AutoHide == on)
        return;
    TPane& pane = it->second;
    QDockWidget* dock = pane.Dock;
    if (on) {
        // The current side wins; the remembered Area serves when the window reports none for the
        // dock.
        const Qt::DockWidgetArea docked = FWindow->dockWidgetArea(dock);
        hideTo(id, docked != Qt::NoDockWidgetArea ? docked : pane.Area);
    } else {
        // FSlidOut has to be cleared before docking, otherwise the next focus change would hide
        // the docked pane.
        if (FSlidOut == id)
            slideBack();
        delete pane.Button.data();
        // Cleared before the pane is docked, because the dockLocationChanged handler skips
        // auto-hidden panes.
        pane.AutoHide = false;
        if (auto* title = dynamic_cast<TDockTitleBar*>(dock->titleBarWidget()))
            title->SetAutoHidden(false);
        dock->setFeatures(dock->features() | QDockWidget::DockWidgetFloatable);
        FWindow->addDockWidget(pane.Area, dock);
        joinContainer(id);
        dock->show();
        // A strip on which no auto-hidden pane remains is hidden but kept for the next use.
        for (auto& [area, bar] : FStrips) {
            bool used = false;
            for (const auto& [other, p] : FPanes)
                used = used || (p.AutoHide && int(p.Area) == area);
            if (bar && !used)
                bar->hide();
        }
    }
}

// Shows an auto-hidden pane over the central widget without docking it. Only one pane is out at a
// time, so the previous one is put away first; a pane that is already out stays as it is.
void TDockManager::Slide(const QString& id) {
    if (!AutoHidden(id) || FSlidOut == id)
        return;
    slideBack();
    TPane& pane = FPanes[id];
    QDockWidget* dock = pane.Dock;
    if (!dock)
        return;
    // Over the central part, against the side of the strip.
    QRect central = FWindow->centralWidget() ? FWindow->centralWidget()->geometry() : FWindow->rect();
    // The content's size hint decides, with at least 200 by 150, and the central area limits the
    // result below.
    const int w = qMax(dock->widget() ? dock->widget()->sizeHint().width() : 0, 200);
    const int h = qMax(dock->widget() ? dock->widget()->sizeHint().height() : 0, 150);
    QRect r = central;
    switch (pane.Area) {
    case Qt::RightDockWidgetArea:
        // QRect::right() is left + width - 1, hence the + 1: with a central area from 0 to 999 and
        // w = 200 the left edge is 800 and the width exactly 200.
        r.setLeft(central.right() - qMin(w, central.width()) + 1);
        break;
    case Qt::TopDockWidgetArea:
        r.setHeight(qMin(h, central.height()));
        break;
    case Qt::BottomDockWidgetArea:
        r.setTop(central.bottom() - qMin(h, central.height()) + 1);
        break;
    default:
        r.setWidth(qMin(w, central.width()));
    }
    // It lies over other widgets, so it paints its whole area.
    dock->setAutoFillBackground(true);
    dock->setGeometry(r);
    dock->show();
    dock->raise();
    // Set last: as long as FSlidOut is empty, focusChanged ignores focus moves that showing the
    // pane may cause.
    FSlidOut = id;
}

void TDockManager::slideBack() {
    if (FSlidOut.isEmpty())
        return;
    const QString id = FSlidOut;
    // Cleared before hiding, because hide() can move the focus and so call focusChanged, which
    // then finds nothing to do.
    FSlidOut.clear();
    if (QDockWidget* dock = Pane(id))
        dock->hide();
}

void TDockManager::focusChanged(QWidget* now) {
    // A null widget means the application lost the focus altogether; the pane then stays out.
    if (FSlidOut.isEmpty() || !now)
        return;
    QDockWidget* dock = Pane(FSlidOut);
    QToolButton* button = StripButton(FSlidOut);
    // Focus inside the pane, on it or on its strip button does not put it away.
    if (dock && (dock->isAncestorOf(now) || now == dock || now == button))
        return;
    slideBack();
}

// Handles Close events of the docks in a fixed order: an auto-hidden pane only slides back, one
// with CloseAutoHides goes to its strip, and for the rest OnCloseQuery may refuse. Returning true
// keeps the event from the dock, and ignore() tells the sender that nothing was closed. Other
// events pass through.
bool TDockManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* dock = qobject_cast<QDockWidget*>(watched);
        const QString id = dock ? dock->objectName() : QString();
        const auto it = FPanes.find(id);
        if (it != FPanes.end() && it->second.AutoHide) {
            // The pane stays on its strip; closing only puts it away.
            if (FSlidOut == id)
                slideBack();
            event->ignore();
            return true;
        }
        if (it != FPanes.end() && it->second.CloseAutoHides) {
            event->ignore();
            if (dock->isFloating())
                dock->setFloating(false);
            SetAutoHide(id, true);
            return true;
        }
        // Without a handler the pane simply closes.
        if (dock && OnCloseQuery && !OnCloseQuery(dock->objectName())) {
            event->ignore();
            return true;
        }
        if (dock && dock->objectName() == FSlidOut)
            FSlidOut.clear();
    }
    return QObject::eventFilter(watched, event);
}

// Writes the magic, the auto-hidden panes, the window's own layout and the active panes, in the
// order RestoreState reads them. The hidden list alternates id and side, so two hidden panes give
// four strings.
QByteArray TDockManager::SaveState() const {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    QStringList hidden;
    for (const auto& [id, pane] : FPanes)
        if (pane.AutoHide)
            hidden << id << QString::number(int(pane.Area));
    QStringList active;
    for (const auto& [container, c] : FContainers) {
        // Asking ActivePane instead of reading Active replaces a pane that has left its container
        // by one still docked.
        const QString front = ActivePane(container);
        if (!front.isEmpty())
            active << front;
    }
    s << StateMagic2 << hidden << FWindow->saveState() << active;
    return out;
}

// Applies a state from SaveState. Everything is read into locals and checked first, so a refused
// state returns false with the panes untouched. Otherwise the result is that of the window's
// restoreState, and the auto-hidden and active panes are applied whichever it is.
bool TDockManager::RestoreState(const QByteArray& state) {
    QDataStream s(state);
    quint32 magic = 0;
    QStringList hidden;
    QByteArray layout;
    QStringList active;
    s >> magic >> hidden >> layout;
    // States with the older magic end after the layout, so there is no list of active panes to
    // read.
    if (magic == StateMagic2)
        s >> active;
    if (s.status() != QDataStream::Ok || (magic != StateMagic && magic != StateMagic2) || hidden.size() % 2)
        return false;
    std::map<QString, Qt::DockWidgetArea> wanted;
    for (int i = 0; i < hidden.size(); i += 2)
        wanted[hidden[i]] = Qt::DockWidgetArea(hidden[i + 1].toInt());
    // Panes that the state does not list as hidden go back to the layout first, so that
    // restoreState finds them docked.
    for (auto& [id, pane] : FPanes)
        if (pane.AutoHide && !wanted.count(id))
            SetAutoHide(id, false);
    const bool ok = FWindow->restoreState(layout);
    for (const auto& [id, area] : wanted) {
        const auto it = FPanes.find(id);
        // Ids that are no longer registered are skipped, as are panes already on a strip.
        if (it == FPanes.end() || it->second.AutoHide)
            continue;
        hideTo(id, area);
    }
    // Done last, since hideTo may bring other panes to the front. Auto-hidden panes are left out,
    // because ActivatePane would slide them out.
    for (const QString& id : active)
        if (inFront(id) || (Pane(id) && !AutoHidden(id)))
            ActivatePane(id);
    return ok;
}

// A dock's effective sides are its own Allowed sides plus the sides opened for all: left only,
// with the bottom open, gives left and bottom. Keeping the two apart lets a site be closed again
// without losing the pane's own setting.
void TDockManager::refreshAllowed(const QString& id) {
    const auto it = FPanes.find(id);
    if (it != FPanes.end() && it->second.Dock)
        it->second.Dock->setAllowedAreas(it->second.Allowed | FOpenSites);
}

void TDockManager::SetAllowedAreas(const QString& id, Qt::DockWidgetAreas areas) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end())
        return;
    it->second.Allowed = areas;
    refreshAllowed(id);
}

// Reports the effective sides, so sites opened by SetSiteAcceptsAll are included.
Qt::DockWidgetAreas TDockManager::AllowedAreas(const QString& id) const {
    const QDockWidget* dock = Pane(id);
    return dock ? dock->allowedAreas() : Qt::NoDockWidgetArea;
}

void TDockManager::SetSiteAcceptsAll(Qt::DockWidgetArea area, bool on) {
    FOpenSites.setFlag(area, on);
    for (const auto& [id, pane] : FPanes)
        refreshAllowed(id);
}

void TDockManager::SetPaneImage(const QString& id, const QIcon& image) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock)
        return;
    // Kept as well as shown, because hideTo needs it for a strip button made later.
    it->second.Image = image;
    it->second.Dock->setWindowIcon(image);
    if (auto* bar = dynamic_cast<TDockTitleBar*>(it->second.Dock->titleBarWidget()))
        bar->SetImage(image);
    if (it->second.Button)
        it->second.Button->setIcon(image);
}

QIcon TDockManager::PaneImage(const QString& id) const {
    const auto it = FPanes.find(id);
    return it == FPanes.end() ? QIcon() : it->second.Image;
}

// Groups registered panes as tabs. The whole list is checked before anything changes: an unknown
// pane, one already in a container or an id given twice refuses the call with false.
bool TDockManager::AddTabContainer(const QString& containerId, const QStringList& paneIds) {
    if (containerId.isEmpty() || FContainers.count(containerId) || paneIds.isEmpty())
        return false;
    for (const QString& id : paneIds) {
        const auto it = FPanes.find(id);
        if (it == FPanes.end() || !it->second.Dock || !it->second.Container.isEmpty() ||
            paneIds.count(id) > 1)
            return false;
    }
    TContainer& c = FContainers[containerId];
    c.Panes = paneIds;
    c.Active = paneIds.first();
    for (const QString& id : paneIds)
        FPanes[id].Container = containerId;
    TPane& first = FPanes[paneIds.first()];
    for (const QString& id : paneIds.mid(1)) {
        TPane& pane = FPanes[id];
        // The others follow the first pane's side. Those now auto-hidden are tabbed later, when
        // SetAutoHide docks them again.
        pane.Area = first.Area;
        if (!pane.AutoHide)
            joinContainer(id);
    }
    ActivatePane(paneIds.first());
    return true;
}

// Tabs the pane onto the first other pane of its container that is docked, and takes over that
// pane's side. If none is docked, the pane stays where it is and later ones join it.
void TDockManager::joinContainer(const QString& id) {
    TPane& pane = FPanes[id];
    if (pane.Container.isEmpty())
        return;
    for (const QString& other : FContainers[pane.Container].Panes) {
        if (other == id)
            continue;
        const TPane& o = FPanes[other];
        if (!o.Dock || o.AutoHide || o.Dock->isFloating() ||
            FWindow->dockWidgetArea(o.Dock) == Qt::NoDockWidgetArea)
            continue;
        pane.Area = FWindow->dockWidgetArea(o.Dock);
        if (pane.Dock->isFloating())
            pane.Dock->setFloating(false);
        FWindow->tabifyDockWidget(o.Dock, pane.Dock);
        return;
    }
}

QStringList TDockManager::ContainerPanes(const QString& containerId) const {
    const auto it = FContainers.find(containerId);
    return it == FContainers.end() ? QStringList() : it->second.Panes;
}

QString TDockManager::ContainerOf(const QString& id) const {
    const auto it = FPanes.find(id);
    return it == FPanes.end() ? QString() : it->second.Container;
}

// True for a docked pane that has not been hidden or closed; it does not tell whether its tab is
// the top one. isHidden() is used because isVisible() would also be false while the main window is
// not shown.
bool TDockManager::inFront(const QString& id) const {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock || it->second.AutoHide)
        return false;
    const QDockWidget* dock = it->second.Dock;
    return !dock->isFloating() && !dock->isHidden() &&
           FWindow->dockWidgetArea(it->second.Dock) != Qt::NoDockWidgetArea;
}

// Returns the container's active pane, or an empty string when none is docked. Although const, it
// can change what is shown: with panes A, B, C and A active, floating A makes the next call record
// and raise B. hideTo and FloatPane rely on this.
QString TDockManager::ActivePane(const QString& containerId) const {
    const auto it = FContainers.find(containerId);
    if (it == FContainers.end())
        return {};
    if (inFront(it->second.Active))
        return it->second.Active;
    // The active pane left (auto-hidden, floated, closed): the first that is still there takes its
    // place, and is raised so what is shown and what is reported agree.
    for (const QString& id : it->second.Panes)
        if (inFront(id)) {
            it->second.Active = id;
            FPanes.at(id).Dock->raise();
            return id;
        }
    return {};
}

QIcon TDockManager::ContainerImage(const QString& containerId) const {
    const QString front = ActivePane(containerId);
    return front.isEmpty() ? QIcon() : PaneImage(front);
}

// Brings a pane to the user in whatever state it is: auto-hidden ones slide out, closed ones are
// shown again, docked ones are raised.
void TDockManager::ActivatePane(const QString& id) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock)
        return;
    if (it->second.AutoHide) {
        Slide(id);
        return;
    }
    QDockWidget* dock = it->second.Dock;
    if (dock->isHidden()) {
        // A dock outside the layout has no place to appear in, so it is put back on its remembered
        // side before show().
        if (FWindow->dockWidgetArea(dock) == Qt::NoDockWidgetArea && !dock->isFloating())
            FWindow->addDockWidget(it->second.Area, dock);
        dock->show();
    }
    dock->raise();
    // A floating pane is raised too but does not become the active one of its container.
    if (!it->second.Container.isEmpty() && inFront(id))
        FContainers[it->second.Container].Active = id;
}

void TDockManager::FloatPane(const QString& id, const QRect& screenRect) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock)
        return;
    // Leaving auto-hide first removes the strip button and restores the floatable feature that
    // hideTo took away.
    if (it->second.AutoHide)
        SetAutoHide(id, false);
    QDockWidget* dock = it->second.Dock;
    dock->setFloating(true);
    // Set after floating, when the dock is a window of its own and its geometry is in screen
    // coordinates.
    dock->setGeometry(screenRect);
    dock->show();
    dock->raise();
    if (!it->second.Container.isEmpty())
        ActivePane(it->second.Container);
}

bool TDockManager::CloseAutoHides(const QString& id) const {
    const auto it = FPanes.find(id);
    return it != FPanes.end() && it->second.CloseAutoHides;
}

// Only stores the flag; eventFilter reads it at the next Close event. An unknown id is ignored.
void TDockManager::SetCloseAutoHides(const QString& id, bool on) {
    const auto it = FPanes.find(id);
    if (it != FPanes.end())
        it->second.CloseAutoHides = on;
}
