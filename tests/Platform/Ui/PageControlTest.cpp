/*
 * Exercises TPageControl, a tab control whose pages are addressed by ids that stay valid while
 * their tab indexes shift. The first tests cover adding, closing and outside deletion on a single
 * control; the TwoControls fixture then moves pages between a left and a right control. A drag
 * carries the source control's id and the page's id as MIME data, and the target checks both and
 * asks OnAcceptPage before it takes a page from another control. Drops are sent as hand-made
 * events, so no real drag has to run. Widget deletion may be deferred, so tests call processEvents
 * before they judge whether a widget survived.
 */
#include "Platform/Ui/PageControl.h"

#include "Platform/Ui/ProgramImages.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// processEvents alone can leave deleteLater objects alive when no event loop is running, so
// DeferredDelete events are sent explicitly. Several rounds also catch events that are posted
// while earlier ones are handled.
void processEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Builds the payload of a dragged tab: both ids in decimal with one space between, so control 3
// and page 12 give "3 12". It holds no pointer, which lets tests name controls and pages that do
// not exist.
std::unique_ptr<QMimeData> pageMime(quint64 controlId, quint64 pageId) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(TPageControl::PageMimeType,
                  QByteArray::number(controlId) + ' ' + QByteArray::number(pageId));
    return mime;
}

// Sends a drop of that MIME data on the target's tab bar; returns whether the target took it.
bool drop(TPageControl& target, const QMimeData* mime) {
    // The tab bar's geometry is given in its parent's coordinates, the ones the target's events
    // use. The point is the middle of the bar, which need not lie on a tab.
    const QPointF at(target.tabBar()->geometry().center());
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    // Sent even when the enter was refused, which Qt would not do in a real drag. The page checks
    // that follow in the tests therefore also cover a drop handler that would move a page without
    // asking.
    QDropEvent dropped(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
    return enter.isAccepted() && dropped.isAccepted();
}

TEST(PageControl, PagesAreKnownByIdsThatOutliveNoPage) {
    TPageControl pc;
    const quint64 a = pc.AddPage(new QLabel("A"), "一");
    const quint64 b = pc.AddPage(new QLabel("B"), "二");
    EXPECT_NE(a, b);
    EXPECT_EQ(pc.IndexOf(b), 1);
    // A QPointer turns null when its widget is destroyed, which is how the test can tell deletion
    // from mere removal without touching freed memory.
    QPointer<QWidget> pageA = pc.Page(a);
    ASSERT_TRUE(pageA);
    std::vector<quint64> closed;
    QObject::connect(&pc, &TPageControl::PageClosed, [&](quint64 id) { closed.push_back(id); });
    EXPECT_TRUE(pc.ClosePage(a));
    EXPECT_EQ(pc.Page(a), nullptr);
    EXPECT_EQ(pc.IndexOf(a), -1);
    // Closing the first page shifts the second from index 1 to 0, while its id still finds it.
    EXPECT_EQ(pc.IndexOf(b), 0);
    EXPECT_FALSE(pc.ClosePage(a)) << "a closed page cannot be closed twice";
    EXPECT_EQ(closed, std::vector<quint64>{a});
    // The id stops working as soon as ClosePage returns; the widget itself is only required to be
    // gone after pending deletions have run.
    processEvents();
    EXPECT_TRUE(pageA.isNull()) << "a closed page's widget is deleted";
    const quint64 c = pc.AddPage(new QLabel("C"), "三");
    EXPECT_NE(c, a) << "ids are never reused";
}

TEST(PageControl, PageDeletedFromOutsideIsGoneFromItsId) {
    TPageControl pc;
    const quint64 a = pc.AddPage(new QLabel("A"), "一");
    // Deleting the widget bypasses ClosePage, so the control has to notice the loss itself: lookup
    // gives null, the count drops to 0 and a later close reports false.
    delete pc.Page(a);
    EXPECT_EQ(pc.Page(a), nullptr);
    EXPECT_EQ(pc.PageCount(), 0);
    EXPECT_FALSE(pc.ClosePage(a));
}

TEST(PageControl, CloseButtonAsksTheCloseQuery) {
    TPageControl pc;
    pc.SetCloseButtons(true);
    const quint64 a = pc.AddPage(new QLabel("A"), "一");
    bool allow = false;
    std::vector<quint64> asked;
    pc.OnCloseQuery = [&](quint64 id) {
        asked.push_back(id);
        return allow;
    };
    // Emitting the tab widget's signal stands in for a click on the close button of tab 0.
    emit pc.tabCloseRequested(0);
    EXPECT_NE(pc.Page(a), nullptr) << "a refused close keeps the page";
    allow = true;
    emit pc.tabCloseRequested(0);
    EXPECT_EQ(pc.Page(a), nullptr);
    // One entry per request, the refused and the granted one. A second question during the same
    // close would make this list longer.
    EXPECT_EQ(asked, (std::vector<quint64>{a, a}));
}

// Members are destroyed in reverse order: the image lists go first, and the window, which owns
// both controls, goes last. The controls must therefore bear losing the lists they were given.
struct TwoControls : ::testing::Test {
    QWidget window;
    TPageControl* left = new TPageControl(&window);
    TPageControl* right = new TPageControl(&window);
    TProgramImageLists images;
    quint64 page = 0;
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(left);
        layout->addWidget(right);
        left->SetImages(images.ImLAll);
        right->SetImages(images.ImLAll);
        page = left->AddPage(new QLabel("SQL"), "エディタ", 7);
        right->AddPage(new QLabel("R"), "結果");
        window.resize(400, 300);
        // Showing the window and running its events lets the layout place the controls; without it
        // the tab bars have no useful geometry for drop points.
        window.show();
        processEvents();
    }
};

TEST_F(TwoControls, DropIsRefusedWithoutOrAgainstThePredicate) {
    auto mime = pageMime(left->ControlId(), page);
    EXPECT_FALSE(drop(*right, mime.get())) << "no predicate: refuse";
    // The predicate may be asked on enter and again on drop, so the test requires at least one
    // question and does not fix their number.
    std::vector<quint64> offered;
    right->OnAcceptPage = [&](TPageControl* source, quint64 id) {
        EXPECT_EQ(source, left);
        offered.push_back(id);
        return false;
    };
    EXPECT_FALSE(drop(*right, mime.get()));
    EXPECT_FALSE(offered.empty());
    EXPECT_NE(left->Page(page), nullptr);
    EXPECT_EQ(right->PageCount(), 1);
}

TEST_F(TwoControls, AcceptedDropMovesThePageWithItsIdCaptionAndPicture) {
    right->OnAcceptPage = [](TPageControl*, quint64) { return true; };
    // Comparing this pointer with the page found on the right proves that the same widget moved,
    // not a copy made from it.
    QPointer<QWidget> widget = left->Page(page);
    auto mime = pageMime(left->ControlId(), page);
    ASSERT_TRUE(drop(*right, mime.get()));
    EXPECT_EQ(left->Page(page), nullptr);
    ASSERT_EQ(right->Page(page), widget.data());
    const int at = right->IndexOf(page);
    EXPECT_EQ(right->tabText(at), "エディタ");
    EXPECT_EQ(right->ImageIndex(page), 7);
    EXPECT_FALSE(right->tabIcon(at).isNull());
    EXPECT_EQ(right->ActivePageId(), page);
    // Runs pending deletions, so a widget that the move had wrongly queued for deletion would
    // vanish before the next check.
    processEvents();
    EXPECT_FALSE(widget.isNull()) << "a moved page is not deleted";
}

TEST_F(TwoControls, DropOfAStaleOrForeignPageIsRefused) {
    // The predicate accepts whatever it is offered, so each refusal below must come from the check
    // of the ids themselves.
    right->OnAcceptPage = [](TPageControl*, quint64) { return true; };
    const quint64 leftId = left->ControlId();
    const struct {
        const char* Name;
        quint64 Control;
        quint64 Page;
    } cases[] = {
        {"closed page", leftId, page},
        {"unknown control", leftId + 1000, page},
        {"another control's id with this control's page", leftId, right->PageIdAt(0)},
    };
    // Closed after the rows were filled, so they carry an id that was valid when the drag could
    // have begun and is stale at the drop.
    left->ClosePage(page);
    for (const auto& c : cases) {
        auto mime = pageMime(c.Control, c.Page);
        EXPECT_FALSE(drop(*right, mime.get())) << c.Name;
    }
    {
        auto bad = std::make_unique<QMimeData>();
        // Has no space and no digits, so it cannot be split into a control id and a page id.
        bad->setData(TPageControl::PageMimeType, "garbage");
        EXPECT_FALSE(drop(*right, bad.get())) << "malformed data";
    }
    EXPECT_EQ(right->PageCount(), 1);
}

TEST_F(TwoControls, AnOwnTabDroppedOnItsControlMovesThereWithoutAskingThePredicate) {
    int asked = 0;
    // The comma expression counts the call and then refuses. A control that consulted it for its
    // own tabs would fail both the move and the final count of 0.
    left->OnAcceptPage = [&](TPageControl*, quint64) { return ++asked, false; };
    const quint64 second = left->AddPage(new QLabel("2"), "二");
    const quint64 third = left->AddPage(new QLabel("3"), "三");
    processEvents();
    // On the first tab: the third page goes there.
    auto mime = pageMime(left->ControlId(), third);
    // The helper drop() aims at the middle of the bar, but here the first tab must be hit: its
    // centre is mapped from the bar's coordinates to the control's, which the events use.
    const QPointF at(left->tabBar()->mapTo(left, left->tabBar()->tabRect(0).center()));
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(left, &enter);
    QDropEvent dropped(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(left, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    // The order was page, second, third. Dropping the third on the first tab gives third, page,
    // second; moving page to -1 below then gives third, second, page.
    EXPECT_EQ(left->PageIdAt(0), third);
    EXPECT_EQ(left->PageIdAt(1), page);
    EXPECT_EQ(left->ActivePageId(), third);
    // Off the tabs: to the end.
    ASSERT_TRUE(left->MoveTab(page, -1));
    EXPECT_EQ(left->PageIdAt(2), page);
    EXPECT_EQ(left->PageIdAt(1), second);
    EXPECT_EQ(left->ActivePageId(), page);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(left->MoveTab(right->PageIdAt(0), 0)) << "not a page of this control";
    EXPECT_EQ(left->PageCount(), 3);
}

TEST_F(TwoControls, ControlDestroyedBeforeTheDropIsNotTouched) {
    right->OnAcceptPage = [](TPageControl*, quint64) { return true; };
    auto mime = pageMime(left->ControlId(), page);
    // The MIME data outlives the control it names. Since it holds only an id, the target has to
    // find that control anew, and the search must come back empty rather than reach freed memory.
    delete left;
    left = nullptr;
    EXPECT_FALSE(drop(*right, mime.get()));
}

// What a drag carried, kept after the drag's own data has gone with it.
struct TDragCapture {
    std::vector<quint64> Pages;
    std::unique_ptr<QMimeData> Data;
    // The connected lambda keeps this object's address, so the capture must outlive the control's
    // signals or be disconnected before it goes out of scope.
    void Watch(TPageControl* control) {
        QObject::connect(control, &TPageControl::DragStarted, [this](quint64 id, const QMimeData* mime) {
            Pages.push_back(id);
            Data = std::make_unique<QMimeData>();
            // The signal's data is owned by the drag, so each format is copied into data of our
            // own that can still be dropped after StartDrag has returned.
            for (const QString& format : mime->formats())
                Data->setData(format, mime->data(format));
        });
    }
};

TEST_F(TwoControls, AStartedDragCarriesThePageAndLeavesItWhereItWasWithoutADrop) {
    TDragCapture drag;
    drag.Watch(left);
    const quint64 second = left->AddPage(new QLabel("2"), "二");
    // Makes a page other than the dragged one active, so that a drag which wrongly switched pages
    // would be seen.
    left->SetActivePage(second);
    EXPECT_FALSE(left->StartDrag(right->PageIdAt(0))) << "not a page of this control";
    EXPECT_FALSE(left->StartDrag(0));
    EXPECT_TRUE(drag.Pages.empty());
    // Without a platform that runs drags the drag ends at once, as one dropped nowhere would.
    EXPECT_FALSE(left->StartDrag(page));
    ASSERT_EQ(drag.Pages, std::vector<quint64>{page});
    EXPECT_EQ(left->PageIdAt(0), page);
    EXPECT_EQ(left->ActivePageId(), second) << "a drag that was not dropped changes nothing";
    EXPECT_EQ(right->PageCount(), 1);
    processEvents();
    EXPECT_NE(left->Page(page), nullptr);
}

struct TStartedDropCase {
    const char* Name;
    bool OntoOtherControl;
    bool Accept; // the other control's predicate
    bool Moves;  // the page leaves the left control
};

TEST_F(TwoControls, AStartedDragDropsAsAPulledOutTabDoes) {
    const TStartedDropCase cases[] = {
        {"onto a control that refuses", true, false, false},
        {"onto a control that takes it", true, true, true},
        {"onto its own control", false, false, false},
    };
    for (const TStartedDropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The accepting case has moved the page to the right control, so the next round needs a
        // new one, with a new id.
        if (!left->Page(page))
            page = left->AddPage(new QLabel("SQL"), "エディタ", 7);
        // Puts another tab in front of the page: round one goes from page, x to x, page. A drop on
        // the first tab then changes the order visibly.
        left->AddPage(new QLabel("x"), "後");
        left->MoveTab(page, -1);
        right->OnAcceptPage = [&c](TPageControl*, quint64) { return c.Accept; };
        TDragCapture drag;
        drag.Watch(left);
        left->StartDrag(page);
        ASSERT_TRUE(drag.Data);
        if (c.OntoOtherControl) {
            EXPECT_EQ(drop(*right, drag.Data.get()), c.Accept);
        } else {
            // Released over the first tab: the page takes its place.
            const QPointF at(left->tabBar()->mapTo(left, left->tabBar()->tabRect(0).center()));
            QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, drag.Data.get(), Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(left, &enter);
            QDropEvent dropped(at, Qt::MoveAction, drag.Data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(left, &dropped);
            EXPECT_TRUE(dropped.isAccepted());
            EXPECT_EQ(left->PageIdAt(0), page);
        }
        EXPECT_EQ(left->Page(page) == nullptr, c.Moves);
        EXPECT_EQ(right->Page(page) != nullptr, c.Moves);
        // Cuts all DragStarted connections of the left control, because the lambda points to this
        // round's capture, which is about to be destroyed.
        QObject::disconnect(left, &TPageControl::DragStarted, nullptr, nullptr);
    }
}

TEST_F(TwoControls, ATabPulledOutOfItsBarStartsTheSameDrag) {
    TDragCapture drag;
    drag.Watch(left);
    QTabBar* bar = left->tabBar();
    const QPoint start = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    // The pointer lies 40 pixels below the bar with the left button held. NoButton is right for
    // the changed button, since a move presses or releases nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(start.x(), bar->height() + 40),
                     bar->mapToGlobal(QPointF(start.x(), bar->height() + 40)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(drag.Pages, std::vector<quint64>{page});
    ASSERT_TRUE(drag.Data);
    right->OnAcceptPage = [](TPageControl*, quint64) { return true; };
    // The captured data is dropped like that of StartDrag, which shows that pulling a tab carries
    // a payload another control can take.
    EXPECT_TRUE(drop(*right, drag.Data.get()));
    EXPECT_EQ(right->Page(page) != nullptr, true);
}

TEST_F(TwoControls, IconsFollowTheImageList) {
    EXPECT_FALSE(left->tabIcon(0).isNull());
    // Index -1 means no picture, so the tab's icon goes away; setting 7 again brings it back
    // before the list is emptied.
    left->SetImageIndex(page, -1);
    EXPECT_TRUE(left->tabIcon(0).isNull());
    left->SetImageIndex(page, 7);
    // Clears the list without telling the control, which must learn of the change from the list
    // itself.
    images.ImLAll->Clear();
    EXPECT_TRUE(left->tabIcon(0).isNull()) << "a picture gone from the list leaves the tab";
}

TEST(PageControlScreenshot, TabsWithIconsAndCloseButtons) {
    auto skin = ShellSkin();
    TProgramImageLists images;
    TPageControl pc;
    pc.SetImages(images.ImLAll);
    pc.SetCloseButtons(true);
    pc.AddPage(new QLabel("SELECT * FROM 社員 WHERE 部署 = '営業'"), "SQLエディタ 1", 7);
    pc.AddPage(new QLabel("結果"), "テーブル: 社員", 33);
    pc.AddPage(new QLabel("履歴"), "実行履歴", 6);
    pc.resize(520, 160);
    const QString path = SaveScreenshot(&pc, "PageControl");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
