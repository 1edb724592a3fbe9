/*
 * Keeps pages that were taken out of a main window as tabs of a separate window, and hands them
 * back when they or the window are closed. A page comes in through AddFormDataSet or a dragged tab
 * and is registered by Adopt; it leaves through GiveBack or a dragged tab and is unregistered by
 * Release. PageContChange then brings tab pictures, status and enabled pages up to date, or lets
 * the window go when no tab is left. FReleasing marks that the end has begun, so it is not started
 * twice.
 */
#include "Project/Main/shell/FormFloatUnit.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/CommandTable.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/foundation/MessageDialogs.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/page/FormDataSet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Longer paths were never accepted from a drop; such a name is not a file the user meant.
constexpr int MaxDroppedPathLength = 260;

// A table name outranks the mode: a page in SQL mode that has one gets 86, not 7. Pages that fit
// no case get -1.
int TabImageOf(const TFormDataSet& page) {
    const TSelectMode mode = page.SelectMode();
    if (!page.DBTableName().isEmpty() || mode == TSelectMode::smTable)
        return 86;
    if (mode == TSelectMode::smSQL)
        return 7;
    if (mode == TSelectMode::smFile)
        return 31;
    return -1;
}

} // namespace

TFormFloat::TFormFloat(IFormFloatOwner* AOwner, const QString& inCaption, const QRect& inScreenBounds)
    : TCommonForm(AOwner ? AOwner->Window() : nullptr), FMainForm(AOwner) {
    CreateForm();
    // After CreateForm, which sets a title of its own. An invalid rectangle leaves position and
    // size to Qt.
    setWindowTitle(inCaption);
    if (inScreenBounds.isValid())
        setGeometry(inScreenBounds);
}

TFormFloat::~TFormFloat() {
    // Pages still here go with the window (its owner is going). They are freed first, while the
    // window around them is whole, and without the page-change handling reaching a main window
    // that may itself be on its way out.
    FReleasing = true;
    // Must come before the loop: Release, reached through PageMovedOut, would erase from FPages
    // while the loop walks it.
    PageCont->disconnect(this);
    for (auto& [id, page] : FPages) {
        // The callback captures this window, so it is dropped before the page is destroyed. An
        // entry whose page is already gone is null, and deleting null does nothing.
        if (page)
            page->OnClose = nullptr;
        delete page.data();
    }
}

// ---- form definition

void TFormFloat::CreateForm() {
    setObjectName("FormFloat");
    setWindowTitle("FormFloat");
    // Closing frees the window, so nobody may keep using a plain pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    // The window takes the floated page's bounds, even below what the page's toolbars would ask.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageCont = new TPageControl(this);
    PageCont->setObjectName("PageCont");
    // Stays hidden until AddFormDataSet has put in the first page.
    PageCont->hide();
    if (ComMod)
        PageCont->SetImages(ComMod->ImLAll);
    // A page is accepted only from a tab control of the same main window.
    PageCont->OnAcceptPage = [this](TPageControl* source, quint64 pageId) {
        auto* page = qobject_cast<TFormDataSet*>(source->Page(pageId));
        return page && FMainForm && FMainForm->OwnsPage(page);
    };
    connect(PageCont, &QTabWidget::currentChanged, this, [this] { PageContChange(); });
    connect(PageCont, &TPageControl::PageMovedIn, this, [this](quint64 id) {
        Adopt(id);
        PageContChange();
    });
    // When the last tab is dragged away, PageContChange finds none left and the window goes too.
    connect(PageCont, &TPageControl::PageMovedOut, this, [this](quint64 id) {
        Release(id);
        PageContChange();
    });
    PageCont->tabBar()->installEventFilter(this);
    layout->addWidget(PageCont, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->hide();
    layout->addWidget(StatusBar1);

    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    // These two commands act on the current page and need this window to be the active one. The
    // other two below look only at the number of tabs.
    const auto onPage = EnabledWhen([this] { return IsActiveForm() && ActiveFormDataSet(); });
    RegisterCommands(*ActionList1, {
                                       {.Id = "ActDeletePage",
                                        .Bind = &ActDeletePage,
                                        .Caption = QStringLiteral("このページを閉じる"),
                                        .Execute = [this] { ActDeletePageExecute(); },
                                        .Update = onPage},
                                       {.Id = "ActPageNameChange",
                                        .Bind = &ActPageNameChange,
                                        .Caption = QStringLiteral("名前変更"),
                                        .Execute = [this] { ActPageNameChangeExecute(); },
                                        .Update = onPage},
                                       {.Id = "ActDeleteOtherPage",
                                        .Bind = &ActDeleteOtherPage,
                                        .Caption = QStringLiteral("すべての残りのページを閉じる"),
                                        .Execute = [this] { ActDeleteOtherPageExecute(); },
                                        .Update = EnabledWhen([this] { return PageCont->count() > 1; })},
                                       {.Id = "ActDeleteAllPage",
                                        .Bind = &ActDeleteAllPage,
                                        .Caption = QStringLiteral("すべてのページを閉じる"),
                                        .Execute = [this] { ActDeleteAllPageExecute(); },
                                        .Update = EnabledWhen([this] { return PageCont->count() > 0; })},
                                   });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    AddCommands(PopupMenu1, *ActionList1,
                {"ActDeletePage", "ActPageNameChange", "-", "ActDeleteOtherPage", "ActDeleteAllPage"});
    // The states are worked out just before the menu shows, so they fit the tab that the right
    // click has just made current.
    connect(PopupMenu1, &QMenu::aboutToShow, ActionList1, &TActionList::UpdateActions);
}

// ---- pages

int TFormFloat::PageCount() const {
    return PageCont->count();
}

// Null for an index out of range, including -1, and for a widget that is not such a page. GiveBack
// depends on this for its check.
TFormDataSet* TFormFloat::FormDataSet(int index) const {
    return qobject_cast<TFormDataSet*>(PageCont->widget(index));
}

TFormDataSet* TFormFloat::ActiveFormDataSet() const {
    return qobject_cast<TFormDataSet*>(PageCont->currentWidget());
}

void TFormFloat::AddFormDataSet(TFormDataSet* inFormDataSet) {
    if (!inFormDataSet)
        return;
    const quint64 id = PageCont->AddPage(inFormDataSet, inFormDataSet->Caption());
    // Registered before the page is activated, so it already counts as floating and its close
    // request leads here when the window reacts to it.
    Adopt(id);
    if (inFormDataSet->StatusBar1)
        inFormDataSet->StatusBar1->show();
    inFormDataSet->show();
    PageCont->SetActivePage(id);
    // Called directly because currentChanged stays silent when the new page is already the current
    // one, as with the first tab.
    PageContChange();
    PageCont->show();
}

bool TFormFloat::GiveBack(int index) {
    auto* page = FormDataSet(index);
    // Without a main window there is nowhere to go: the page stays (and goes with the window).
    if (!page || !FMainForm)
        return false;
    // The id is read while the index is still valid; taking the page out shifts the tabs behind
    // it.
    const quint64 id = PageCont->PageIdAt(index);
    // Unregistered first, so the page reaches the main window no longer floating and without a
    // callback into this window. Taking out the last page can lead to ReleaseWhenEmpty, but that
    // only schedules the deletion, so FMainForm can still be used below.
    Release(id);
    PageCont->TakePage(id);
    FMainForm->DockToPage(page);
    return true;
}

void TFormFloat::Adopt(quint64 pageId) {
    auto* page = qobject_cast<TFormDataSet*>(PageCont->Page(pageId));
    if (!page)
        return;
    FPages[pageId] = page;
    page->SetFloating(true);
    // The page's own close gives it back. Queued: the request comes from a button inside the page,
    // which is still handling its click.
    page->OnClose = [this, pageId](TFormDataSet&) {
        // The tab index is looked up when the queued call runs, because tabs may have moved by
        // then. With this window as the context, Qt drops the call if the window is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this, pageId] { GiveBack(PageCont->IndexOf(pageId)); }, Qt::QueuedConnection);
    };
}

// An unknown id is ignored, so a second call for the same page does no harm. An entry whose page
// has been destroyed is still removed.
void TFormFloat::Release(quint64 pageId) {
    const auto it = FPages.find(pageId);
    if (it == FPages.end())
        return;
    if (TFormDataSet* page = it->second) {
        page->SetFloating(false);
        page->OnClose = nullptr;
    }
    FPages.erase(it);
}

void TFormFloat::SetInfo() {
    if (TFormDataSet* page = ActiveFormDataSet())
        page->CopyToMainStatus();
}

void TFormFloat::ApplySkin() {}

void TFormFloat::UpdateTabImages() {
    for (int i = 0; i < PageCont->count(); ++i)
        if (TFormDataSet* page = FormDataSet(i))
            PageCont->SetImageIndex(PageCont->PageIdAt(i), TabImageOf(*page));
}

void TFormFloat::PageContChange() {
    // Tested first: without tabs there is nothing to refresh, and the window is no longer needed.
    if (PageCont->count() == 0) {
        ReleaseWhenEmpty();
        return;
    }
    UpdateTabImages();
    SetInfo();
    TFormDataSet* active = ActiveFormDataSet();
    // Exactly the current page has its actions enabled, so pages side by side in one window do not
    // compete for the same commands.
    for (int i = 0; i < PageCont->count(); ++i)
        if (TFormDataSet* page = FormDataSet(i))
            page->EnableAction(page == active);
}

// Can run inside a signal of PageCont, a child of this window, so the window is hidden at once but
// deleted only from the event loop. The flag keeps later page changes from starting it again.
void TFormFloat::ReleaseWhenEmpty() {
    if (FReleasing)
        return;
    FReleasing = true;
    PageCont->hide();
    hide();
    deleteLater();
}

bool TFormFloat::IsActiveForm() const {
    return isActiveWindow();
}

// ---- commands

void TFormFloat::ActDeletePageExecute() {
    GiveBack(PageCont->currentIndex());
    // Giving back the last page may already have started the end of the window; then there is no
    // status left to show.
    if (PageCont->count() > 0)
        SetInfo();
}

void TFormFloat::ActDeleteOtherPageExecute() {
    // Remembered before the loop, since removing tabs can change the current index. Going from the
    // end keeps the remaining indexes valid: with tabs A, B, C, D and B active, D, C and A leave
    // in that order.
    TFormDataSet* active = ActiveFormDataSet();
    for (int i = PageCont->count() - 1; i >= 0; --i)
        if (FormDataSet(i) != active)
            GiveBack(i);
    SetInfo();
}

void TFormFloat::ActDeleteAllPageExecute() {
    for (int i = PageCont->count() - 1; i >= 0; --i)
        GiveBack(i);
    PageCont->hide();
    SetInfo();
}

void TFormFloat::ActPageNameChangeExecute() {
    TFormDataSet* page = ActiveFormDataSet();
    if (!page)
        return;
    const int index = PageCont->currentIndex();
    // The box starts with the present tab text and returns the new name in the same variable;
    // cancelling changes nothing.
    QString name = PageCont->tabText(index);
    if (!MyInputQuery("ページ名", "名前を入力してください。", name))
        return;
    // The name lives in two places, the page and its tab. AddFormDataSet takes the tab text from
    // the page's caption, so both have to change together.
    page->SetCaption(name);
    PageCont->setTabText(index, name);
}

void TFormFloat::FilesDropped(const QStringList& inFiles) {
    if (PageCont->count() == 0)
        return;
    for (const QString& file : inFiles) {
        // A path of 260 characters is still opened, one of 261 is passed over without a message.
        if (file.size() > MaxDroppedPathLength)
            continue;
        // Asked again for each file, so if opening one makes another page current, the next file
        // goes there.
        TFormDataSet* page = ActiveFormDataSet();
        if (!page)
            return;
        // One file that cannot be read is reported; the others still open.
        try {
            page->SQLFileOpen(file);
        } catch (const Exception& e) {
            ShowExceptionMessage(e);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
}

// ---- window events

void TFormFloat::closeEvent(QCloseEvent* event) {
    // No exception may leave a Qt event handler. A failure is reported and the window closes all
    // the same; pages that could not be handed back are freed by the destructor.
    try {
        for (int i = PageCont->count() - 1; i >= 0; --i)
            GiveBack(i);
    } catch (...) {
        HandleCurrentException();
    }
    event->accept();
    TCommonForm::closeEvent(event);
}

void TFormFloat::dragEnterEvent(QDragEnterEvent* event) {
    // Without accepting here, Qt would not deliver the drop at all.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        TCommonForm::dragEnterEvent(event);
}

void TFormFloat::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        TCommonForm::dropEvent(event);
        return;
    }
    QStringList files;
    // Web links and other addresses that are not local files are left out; the remaining paths
    // keep the order of the drop.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    FilesDropped(files);
}

bool TFormFloat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PageCont->tabBar()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            const int index = PageCont->tabBar()->tabAt(e->position().toPoint());
            // The page commands work on the current tab, so the right button makes the tab under
            // the mouse current on the press, before the release opens the menu. The press itself
            // is passed on.
            if (e->button() == Qt::RightButton && index >= 0 && index != PageCont->currentIndex())
                PageCont->setCurrentIndex(index);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::RightButton) {
                FMouseClickPageIndex = PageCont->tabBar()->tabAt(e->position().toPoint());
                PopupMenu1->popup(e->globalPosition().toPoint());
                // Consumed, so the tab bar does not handle the same release again.
                return true;
            }
        }
    }
    return TCommonForm::eventFilter(watched, event);
}
