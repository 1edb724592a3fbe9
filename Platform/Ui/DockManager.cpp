#include "Platform/Ui/DockManager.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

namespace {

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

const quint32 StateMagic = 0x4F44534D; // "ODSM"

} // namespace

TDockManager::TDockManager(QMainWindow* window) : QObject(window), FWindow(window) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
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
    dock->setObjectName(id);
    dock->setWidget(content);
    dock->installEventFilter(this);
    FWindow->addDockWidget(area, dock);
    FPanes[id] = {dock, area, false, nullptr};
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

void TDockManager::hideTo(const QString& id, Qt::DockWidgetArea area) {
    TPane& pane = FPanes[id];
    QDockWidget* dock = pane.Dock;
    pane.Area = area;
    FWindow->removeDockWidget(dock);
    dock->setFloating(false);
    dock->setFeatures(dock->features() & ~QDockWidget::DockWidgetFloatable);
    dock->hide();
    QToolBar* bar = strip(area);
    auto* button = new QToolButton(bar);
    button->setText(dock->windowTitle());
    button->setObjectName(id);
    bar->addWidget(button);
    bar->show();
    connect(button, &QToolButton::clicked, this, [this, id] { Slide(id); });
    pane.Button = button;
    pane.AutoHide = true;
}

void TDockManager::SetAutoHide(const QString& id, bool on) {
    const auto it = FPanes.find(id);
    if (it == FPanes.end() || !it->second.Dock || it->second.AutoHide == on)
        return;
    TPane& pane = it->second;
    QDockWidget* dock = pane.Dock;
    if (on) {
        const Qt::DockWidgetArea docked = FWindow->dockWidgetArea(dock);
        hideTo(id, docked != Qt::NoDockWidgetArea ? docked : pane.Area);
    } else {
        if (FSlidOut == id)
            slideBack();
        delete pane.Button.data();
        pane.AutoHide = false;
        dock->setFeatures(dock->features() | QDockWidget::DockWidgetFloatable);
        FWindow->addDockWidget(pane.Area, dock);
        dock->show();
        for (auto& [area, bar] : FStrips) {
            bool used = false;
            for (const auto& [other, p] : FPanes)
                used = used || (p.AutoHide && int(p.Area) == area);
            if (bar && !used)
                bar->hide();
        }
    }
}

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
    const int w = qMax(dock->widget() ? dock->widget()->sizeHint().width() : 0, 200);
    const int h = qMax(dock->widget() ? dock->widget()->sizeHint().height() : 0, 150);
    QRect r = central;
    switch (pane.Area) {
    case Qt::RightDockWidgetArea:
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
    FSlidOut = id;
}

void TDockManager::slideBack() {
    if (FSlidOut.isEmpty())
        return;
    const QString id = FSlidOut;
    FSlidOut.clear();
    if (QDockWidget* dock = Pane(id))
        dock->hide();
}

void TDockManager::focusChanged(QWidget* now) {
    if (FSlidOut.isEmpty() || !now)
        return;
    QDockWidget* dock = Pane(FSlidOut);
    QToolButton* button = StripButton(FSlidOut);
    if (dock && (dock->isAncestorOf(now) || now == dock || now == button))
        return;
    slideBack();
}

bool TDockManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* dock = qobject_cast<QDockWidget*>(watched);
        if (dock && OnCloseQuery && !OnCloseQuery(dock->objectName())) {
            event->ignore();
            return true;
        }
        if (dock && dock->objectName() == FSlidOut)
            FSlidOut.clear();
    }
    return QObject::eventFilter(watched, event);
}

QByteArray TDockManager::SaveState() const {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    QStringList hidden;
    for (const auto& [id, pane] : FPanes)
        if (pane.AutoHide)
            hidden << id << QString::number(int(pane.Area));
    s << StateMagic << hidden << FWindow->saveState();
    return out;
}

bool TDockManager::RestoreState(const QByteArray& state) {
    QDataStream s(state);
    quint32 magic = 0;
    QStringList hidden;
    QByteArray layout;
    s >> magic >> hidden >> layout;
    if (s.status() != QDataStream::Ok || magic != StateMagic || hidden.size() % 2)
        return false;
    std::map<QString, Qt::DockWidgetArea> wanted;
    for (int i = 0; i < hidden.size(); i += 2)
        wanted[hidden[i]] = Qt::DockWidgetArea(hidden[i + 1].toInt());
    for (auto& [id, pane] : FPanes)
        if (pane.AutoHide && !wanted.count(id))
            SetAutoHide(id, false);
    const bool ok = FWindow->restoreState(layout);
    for (const auto& [id, area] : wanted) {
        const auto it = FPanes.find(id);
        if (it == FPanes.end() || it->second.AutoHide)
            continue;
        hideTo(id, area);
    }
    return ok;
}
