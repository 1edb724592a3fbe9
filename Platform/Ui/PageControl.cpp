/*
 * Runs a tab widget whose pages are addressed by id and can be closed, taken out, reordered or
 * moved to another control. FPages maps ids to widgets and picture numbers, while an id stored as
 * a property on each widget leads back from a tab position. A drag carries ids as text; the
 * receiving control resolves them through the process-wide control map, then calls MoveTab on
 * itself or MovePage on the source. Signals about a page leaving or arriving come after the tabs
 * and maps are updated.
 */
#include "Platform/Ui/PageControl.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>

const char* TPageControl::PageMimeType = "application/x-orvanta-page";

namespace {

// Control and page ids come from one counter that starts at 1, which leaves 0 free to mean no
// page.
quint64 nextId() {
    static quint64 last = 0;
    return ++last;
}

std::map<quint64, QPointer<TPageControl>>& controls() {
    static std::map<quint64, QPointer<TPageControl>> all;
    return all;
}

} // namespace

// Starts a page drag once the mouse has travelled the platform's drag distance from a tab.
class TPageTabBar : public QTabBar {
public:
    explicit TPageTabBar(TPageControl* control) : QTabBar(control), FControl(control) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Stays -1 for other buttons and for a press beside the tabs, which rules out a drag until
        // the next press.
        FPressIndex = event->button() == Qt::LeftButton ? tabAt(event->pos()) : -1;
        FPressPos = event->pos();
        QTabBar::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Distance alone is not enough: the mouse must also have left the bar. Movement inside it
        // goes on to QTabBar.
        if (FPressIndex >= 0 && (event->buttons() & Qt::LeftButton) &&
            (event->pos() - FPressPos).manhattanLength() >= QApplication::startDragDistance() &&
            !rect().contains(event->pos())) {
            const int index = FPressIndex;
            // Cleared before the drag, which runs its own event loop and may destroy this bar with
            // its control. For the same reason no member is touched after startDrag returns.
            FPressIndex = -1;
            FControl->startDrag(index);
            return;
        }
        QTabBar::mouseMoveEvent(event);
    }

private:
    TPageControl* FControl;
    int FPressIndex = -1;
    QPoint FPressPos;
};

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent), FControlId(nextId()) {
    // Qt requires the tab bar to be set before any tab is added.
    setTabBar(new TPageTabBar(this));
    setAcceptDrops(true);
    controls()[FControlId] = this;
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) { ClosePage(PageIdAt(index)); });
}

TPageControl::~TPageControl() {
    controls().erase(FControlId);
}

TPageControl* TPageControl::FindControl(quint64 controlId) {
    const auto it = controls().find(controlId);
    return it == controls().end() ? nullptr : it->second.data();
}

quint64 TPageControl::AddPage(QWidget* page, const QString& caption, int imageIndex) {
    const quint64 id = nextId();
    // The property and the map entry are set before addTab, because the first tab added becomes
    // current and a currentChanged handler may ask for its id.
    page->setProperty("orvantaPageId", id);
    FPages[id] = {page, imageIndex};
    addTab(page, caption);
    refreshIcons();
    return id;
}

// A page counts as present when its id is known, its widget is alive and it still has a tab here.
// The QPointer turns null when the widget is deleted elsewhere.
QWidget* TPageControl::Page(quint64 pageId) const {
    const auto it = FPages.find(pageId);
    if (it == FPages.end() || !it->second.Widget || indexOf(it->second.Widget) < 0)
        return nullptr;
    return it->second.Widget;
}

int TPageControl::IndexOf(quint64 pageId) const {
    QWidget* page = Page(pageId);
    return page ? indexOf(page) : -1;
}

quint64 TPageControl::PageIdAt(int index) const {
    QWidget* page = widget(index);
    if (!page)
        return 0;
    // A widget added through plain addTab has no such property, which reads as 0. The map check
    // also rejects ids that do not belong to this control.
    const quint64 id = page->property("orvantaPageId").toULongLong();
    return FPages.count(id) ? id : 0;
}

void TPageControl::SetActivePage(quint64 pageId) {
    const int index = IndexOf(pageId);
    if (index >= 0)
        setCurrentIndex(index);
}

int TPageControl::ImageIndex(quint64 pageId) const {
    const auto it = FPages.find(pageId);
    return it == FPages.end() ? -1 : it->second.ImageIndex;
}

void TPageControl::SetImageIndex(quint64 pageId, int imageIndex) {
    const auto it = FPages.find(pageId);
    if (it == FPages.end())
        return;
    it->second.ImageIndex = imageIndex;
    refreshIcons();
}

void TPageControl::SetImages(TImageList* images) {
    // Otherwise changes of the previous list would go on refreshing this control.
    disconnect(FImagesChanged);
    FImages = images;
    if (images)
        FImagesChanged = connect(images, &TImageList::Changed, this, &TPageControl::refreshIcons);
    refreshIcons();
}

void TPageControl::refreshIcons() {
    for (int i = 0; i < count(); ++i) {
        const int image = ImageIndex(PageIdAt(i));
        // A number outside the list gives an empty icon but stays stored, so the picture appears
        // once the list has grown far enough.
        const bool has = FImages && image >= 0 && image < FImages->Count();
        setTabIcon(i, has ? FImages->Icon(image) : QIcon());
    }
    if (FImages)
        setIconSize(FImages->Size());
}

bool TPageControl::ClosePage(quint64 pageId) {
    QWidget* page = Page(pageId);
    // An unset OnCloseQuery allows closing, whereas an unset OnAcceptPage refuses a move.
    if (!page || (OnCloseQuery && !OnCloseQuery(pageId)))
        return false;
    removeTab(indexOf(page));
    FPages.erase(pageId);
    page->hide();
    // removeTab leaves the widget alive. Without a parent it no longer depends on this control,
    // which may be destroyed before the deferred deletion runs.
    page->setParent(nullptr);
    page->deleteLater();
    emit PageClosed(pageId);
    return true;
}

// The id ends here: adding the widget again with AddPage gives it a new one.
QWidget* TPageControl::TakePage(quint64 pageId) {
    QWidget* page = Page(pageId);
    if (!page)
        return nullptr;
    removeTab(indexOf(page));
    FPages.erase(pageId);
    page->hide();
    page->setParent(nullptr);
    emit PageClosed(pageId);
    return page;
}

bool TPageControl::MovePage(quint64 pageId, TPageControl* target, int index) {
    QWidget* page = Page(pageId);
    if (!page || !target || target == this || !target->OnAcceptPage || !target->OnAcceptPage(this, pageId))
        return false;
    const int from = indexOf(page);
    // Caption, tooltip and picture number are read first, because removing the tab and the map
    // entry loses them.
    const QString caption = tabText(from);
    const QString tip = tabToolTip(from);
    const int image = ImageIndex(pageId);
    removeTab(from);
    FPages.erase(pageId);
    // Registered before the tab is inserted, so handlers that run during insertTab can already
    // find the page by id.
    target->FPages[pageId] = {page, image};
    const int at = target->insertTab(index < 0 ? target->count() : index, page, caption);
    target->setTabToolTip(at, tip);
    // The page keeps its picture number, but it is now looked up in the target's image list.
    target->refreshIcons();
    target->setCurrentIndex(at);
    emit PageMovedOut(pageId);
    emit target->PageMovedIn(pageId);
    return true;
}

bool TPageControl::MoveTab(quint64 pageId, int index) {
    const int from = IndexOf(pageId);
    if (from < 0)
        return false;
    // With four tabs, -1 and 4 both become 3, the last position. The page is made current even
    // when it does not move.
    const int to = index < 0 || index >= count() ? count() - 1 : index;
    if (to != from)
        tabBar()->moveTab(from, to);
    setCurrentIndex(to);
    return true;
}

bool TPageControl::StartDrag(quint64 pageId) {
    const int index = IndexOf(pageId);
    return index >= 0 && startDrag(index) != Qt::IgnoreAction;
}

Qt::DropAction TPageControl::startDrag(int index) {
    const quint64 pageId = PageIdAt(index);
    if (!pageId)
        return Qt::IgnoreAction;
    auto* mime = new QMimeData;
    // The two ids are written as decimal text with a space between, so page 12 of control 7
    // travels as "7 12".
    mime->setData(PageMimeType, QByteArray::number(FControlId) + ' ' + QByteArray::number(pageId));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(tabBar()->grab(tabBar()->tabRect(index)));
    emit DragStarted(pageId, mime);
    // The drop runs inside exec and may end this control's window: nothing of this is touched
    // after it.
    return drag->exec(Qt::MoveAction);
}

// Asked on enter, on every move and on the drop, and MovePage asks OnAcceptPage once more, so that
// predicate should be quick and free of side effects. The output values are set only when the
// result is true.
bool TPageControl::accepts(const QMimeData* mime, TPageControl** source, quint64* pageId) const {
    if (!mime || !mime->hasFormat(PageMimeType))
        return false;
    const QList<QByteArray> parts = mime->data(PageMimeType).split(' ');
    if (parts.size() != 2)
        return false;
    // Text that is not a number reads as 0, which no control or page has, so it is refused here.
    TPageControl* from = FindControl(parts[0].toULongLong());
    const quint64 id = parts[1].toULongLong();
    if (!from || !from->Page(id))
        return false;
    // A tab of this control only changes its place.
    if (from != this && (!OnAcceptPage || !OnAcceptPage(from, id)))
        return false;
    *source = from;
    *pageId = id;
    return true;
}

void TPageControl::dragEnterEvent(QDragEnterEvent* event) {
    TPageControl* source = nullptr;
    quint64 id = 0;
    if (accepts(event->mimeData(), &source, &id))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPageControl::dragMoveEvent(QDragMoveEvent* event) {
    TPageControl* source = nullptr;
    quint64 id = 0;
    if (accepts(event->mimeData(), &source, &id))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TPageControl::dropEvent(QDropEvent* event) {
    TPageControl* source = nullptr;
    quint64 id = 0;
    if (!accepts(event->mimeData(), &source, &id)) {
        event->ignore();
        return;
    }
    // The drop position is relative to the whole control and must be mapped to the bar. A drop on
    // the page area hits no tab, giving -1 and so the end.
    const QPoint at = tabBar()->mapFrom(this, event->position().toPoint());
    const int index = tabBar()->tabAt(at);
    if (source == this ? MoveTab(id, index) : source->MovePage(id, this, index))
        event->acceptProposedAction();
    else
        event->ignore();
}
