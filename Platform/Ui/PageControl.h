#pragma once
// TPageControl: a tab widget whose pages are known by a number, never by a pointer kept after the
// page has gone.
//
// Identity: AddPage gives each page a process-wide unique id (never reused). Page(id) returns the
// widget or null once the page is closed, deleted or moved away; IndexOf(id) is -1 then. Callers
// keep ids, not widgets.
//
// Pictures: SetImages names the image list; a page's ImageIndex is its tab's icon (-1: none).
// Icons follow changes of the image list and go when it is destroyed.
//
// Close buttons: with SetCloseButtons(true) every tab has one. A click (or ClosePage(id)) asks
// OnCloseQuery(id) first; when it allows, the page leaves the control, PageClosed(id) is emitted
// and the widget is deleted later (deleteLater), so a handler still on the stack of the page's own
// event is safe.
//
// Moving pages: a tab dragged out of its bar carries the source control's id and the page id (never
// pointers) as MIME type PageMimeType; another control accepts the drop only when its
// OnAcceptPage(source, pageId) allows (no predicate: refuse). MovePage(id, target, index) is the
// same move without a drag; it returns false, leaving everything as it was, when the target
// refuses. A moved page keeps its id, caption and picture; the source emits PageMovedOut(id) and
// the target PageMovedIn(id).
//
// A tab dropped on its own control moves to the tab under the mouse (to the end when there is none)
// and becomes active; no predicate is asked. MoveTab(id, index) does the same without a drag.
//
// StartDrag(id) starts the drag of that page's tab at once, without the press and the travel of
// the mouse: the tab follows the mouse and drops where the next button release happens (this
// control, another that takes it, or nowhere: then nothing changes); Escape cancels. It returns
// when the drag has ended. Every drag, pulled out of the bar or started so, announces itself with
// DragStarted(id, data) just before the platform runs it; the data is what a drop receives.
#include "Platform/Ui/ImageList.h"

#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <map>

class QMimeData;

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    static const char* PageMimeType;
    using TCloseQuery = std::function<bool(quint64 pageId)>;
    using TAcceptPage = std::function<bool(TPageControl* source, quint64 pageId)>;

    explicit TPageControl(QWidget* parent = nullptr);
    ~TPageControl() override;

    quint64 ControlId() const { return FControlId; }
    // The live control of that id, or null.
    static TPageControl* FindControl(quint64 controlId);

    // Takes ownership of page; returns its id.
    quint64 AddPage(QWidget* page, const QString& caption, int imageIndex = -1);
    QWidget* Page(quint64 pageId) const;
    int IndexOf(quint64 pageId) const;
    // 0 when the index is out of range.
    quint64 PageIdAt(int index) const;
    quint64 ActivePageId() const { return PageIdAt(currentIndex()); }
    void SetActivePage(quint64 pageId);
    int PageCount() const { return count(); }

    int ImageIndex(quint64 pageId) const;
    void SetImageIndex(quint64 pageId, int imageIndex);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* images);

    bool CloseButtons() const { return tabsClosable(); }
    void SetCloseButtons(bool on) { setTabsClosable(on); }
    // Returns whether the page was closed.
    bool ClosePage(quint64 pageId);
    // Takes the page out without asking OnCloseQuery and without deleting it: the caller owns the
    // returned widget (no parent, hidden). Null for an id that is not here. PageClosed is emitted.
    QWidget* TakePage(quint64 pageId);

    bool MovePage(quint64 pageId, TPageControl* target, int index = -1);
    // index < 0 or past the last tab: to the end. Returns false for an id that is not here.
    bool MoveTab(quint64 pageId, int index);
    // Returns whether the page was dropped somewhere that took it; false at once for an id that is
    // not here. The control may be gone when it returns (the drop may close its window).
    bool StartDrag(quint64 pageId);

    TCloseQuery OnCloseQuery;
    TAcceptPage OnAcceptPage;

signals:
    void PageClosed(quint64 pageId);
    void PageMovedOut(quint64 pageId);
    void PageMovedIn(quint64 pageId);
    void DragStarted(quint64 pageId, const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TPageTabBar;
    struct TPageInfo {
        QPointer<QWidget> Widget;
        int ImageIndex = -1;
    };
    bool accepts(const QMimeData* mime, TPageControl** source, quint64* pageId) const;
    void refreshIcons();
    Qt::DropAction startDrag(int index);

    quint64 FControlId;
    std::map<quint64, TPageInfo> FPages;
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesChanged;
};
