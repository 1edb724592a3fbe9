/*
 * Follows the dock panes of a main window through their states: docked, auto-hidden on a side
 * strip, slid out, floating, closed, tabbed together and restored from saved bytes. The Docking
 * fixture shows a window with two panes on the left, and TabContainer builds on it by giving one
 * pane a picture and tabbing both. The tests address panes by id, let the event queue run after a
 * change, then compare what the manager reports with what the Qt widgets show. The two screenshot
 * tests build windows of their own and save a picture of each.
 */
#include "Platform/Ui/DockManager.h"

#include "Platform/Core/Exception.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Layout changes and focus moves post further events while they are handled, so several passes let
// the follow-up work finish before a test reads visibility or geometry.
void settleDocks() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Members are destroyed in reverse order, so docks goes before window and still has a living main
// window when its destructor runs.
struct Docking : ::testing::Test {
    QMainWindow window;
    QTextEdit* central = new QTextEdit("SELECT 1");
    TDockManager docks{&window};
    QListWidget* tables = new QListWidget;
    void SetUp() override {
        window.setCentralWidget(central);
        tables->addItems({"社員", "部署"});
        docks.AddPane("DPnlSyutoku", "取得設定", tables, Qt::LeftDockWidgetArea);
        docks.AddPane("DPnlTree", "ツリー表示", new QListWidget, Qt::LeftDockWidgetArea);
        window.resize(700, 400);
        // A widget counts as visible only once its window is shown, so without this the isVisible
        // checks in the tests would fail for docked panes too.
        window.show();
        settleDocks();
    }
};

TEST_F(Docking, AutoHideMovesThePaneToTheStripAndBack) {
    QDockWidget* pane = docks.Pane("DPnlSyutoku");
    ASSERT_NE(pane, nullptr);
    // Auto-hiding takes the dock widget out of the main window's layout. That is why its area
    // becomes NoDockWidgetArea while the manager still finds the pane by id.
    docks.SetAutoHide("DPnlSyutoku", true);
    settleDocks();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(window.dockWidgetArea(pane), Qt::NoDockWidgetArea);
    QToolButton* button = docks.StripButton("DPnlSyutoku");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "取得設定");
    EXPECT_TRUE(button->isVisible());

    button->click();
    settleDocks();
    EXPECT_EQ(docks.SlidOut(), "DPnlSyutoku");
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(central->geometry().intersects(pane->geometry())) << "slides over the centre";
    // One pixel of tolerance: with the centre starting at x = 30, a pane whose left edge is at 31
    // still passes.
    EXPECT_LE(pane->geometry().left(), central->geometry().left() + 1) << "against the left side";

    docks.SetAutoHide("DPnlSyutoku", false);
    settleDocks();
    EXPECT_EQ(docks.StripButton("DPnlSyutoku"), nullptr);
    EXPECT_EQ(window.dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(pane->isVisible());
    // An empty id stands for "no pane is slid out"; docking the pane again has to clear it as well
    // as remove the strip button.
    EXPECT_EQ(docks.SlidOut(), "");
}

TEST_F(Docking, SlidPaneGoesBackWhenFocusLeavesIt) {
    docks.SetAutoHide("DPnlSyutoku", true);
    docks.Slide("DPnlSyutoku");
    settleDocks();
    // tables is the content of the slid-out pane, so this focus change stays inside it. The later
    // move to the central editor is the one that leaves the pane.
    tables->setFocus();
    settleDocks();
    EXPECT_EQ(docks.SlidOut(), "DPnlSyutoku") << "focus inside keeps it out";
    central->setFocus();
    settleDocks();
    EXPECT_EQ(docks.SlidOut(), "");
    EXPECT_FALSE(docks.Pane("DPnlSyutoku")->isVisible());
}

TEST_F(Docking, CloseHookCanRefuse) {
    bool allow = false;
    QStringList asked;
    // The hook captures by reference, so flipping allow below changes its answer without
    // installing it again. False keeps the pane open, true lets the close go through.
    docks.OnCloseQuery = [&](const QString& id) {
        asked << id;
        return allow;
    };
    QDockWidget* pane = docks.Pane("DPnlTree");
    pane->close();
    EXPECT_TRUE(pane->isVisible());
    allow = true;
    pane->close();
    EXPECT_FALSE(pane->isVisible());
    // Both attempts are recorded, the refused one included: the hook is asked once per close.
    EXPECT_EQ(asked, (QStringList{"DPnlTree", "DPnlTree"}));
}

TEST_F(Docking, StateKeepsAutoHiddenPanesAndTheLayout) {
    // Moves the tree away from the fixture's left side, so finding it on the right after the
    // restore can come only from the saved state.
    window.addDockWidget(Qt::RightDockWidgetArea, docks.Pane("DPnlTree"));
    docks.SetAutoHide("DPnlSyutoku", true);
    settleDocks();
    const QByteArray state = docks.SaveState();

    // Undoes both changes before restoring. Otherwise the checks below would pass even if
    // RestoreState did nothing.
    docks.SetAutoHide("DPnlSyutoku", false);
    window.addDockWidget(Qt::LeftDockWidgetArea, docks.Pane("DPnlTree"));
    settleDocks();
    ASSERT_TRUE(docks.RestoreState(state));
    settleDocks();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));
    EXPECT_NE(docks.StripButton("DPnlSyutoku"), nullptr);
    EXPECT_FALSE(docks.Pane("DPnlSyutoku")->isVisible());
    EXPECT_EQ(window.dockWidgetArea(docks.Pane("DPnlTree")), Qt::RightDockWidgetArea);

    // Bytes that can't be read and an empty array are both reported by false, not by an exception,
    // and the panes stay as the successful restore left them.
    EXPECT_FALSE(docks.RestoreState("garbage"));
    EXPECT_FALSE(docks.RestoreState(QByteArray()));
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku")) << "unreadable state changes nothing";
}

// A taken id and an empty id both throw, while looking up an unknown id is an ordinary miss that
// yields nullptr.
TEST_F(Docking, PaneIdsAreUnique) {
    EXPECT_THROW(docks.AddPane("DPnlTree", "x", new QListWidget, Qt::LeftDockWidgetArea), EArgumentException);
    EXPECT_THROW(docks.AddPane("", "x", new QListWidget, Qt::LeftDockWidgetArea), EArgumentException);
    EXPECT_EQ(docks.Pane("nothing"), nullptr);
}

// A plain one-colour picture. Copies of a QIcon share its cacheKey, which lets the tests recognise
// the same picture after it has passed through the manager.
QIcon swatch(QColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

// The two side panes of a main window, one with a picture and one without, in one tab container.
struct TabContainer : Docking {
    QIcon tablesImage = swatch(Qt::darkGreen);
    // The base SetUp has to run first: the picture and the container both refer to panes by id,
    // and those panes are added there.
    void SetUp() override {
        Docking::SetUp();
        docks.SetPaneImage("DPnlSyutoku", tablesImage);
        ASSERT_TRUE(docks.AddTabContainer("DPCLeft", {"DPnlSyutoku", "DPnlTree"}));
        settleDocks();
    }
    // Finds the label by its object name inside the pane. A missing label and a hidden one both
    // count as no image shown.
    bool titleShowsImage(const QString& id) {
        auto* image = docks.Pane(id)->findChild<QLabel*>("DockTitleImage");
        return image && image->isVisible();
    }
    // Recognises the container's bar by being visible with exactly two tabs, one for each pane of
    // the fixture. With one pane hidden or a third one tabbed in, it would return nullptr.
    QTabBar* containerTabs() {
        for (QTabBar* bar : window.findChildren<QTabBar*>())
            if (bar->isVisible() && bar->count() == 2)
                return bar;
        return nullptr;
    }
};

TEST_F(TabContainer, ShowsTheImageOfItsActivePaneAndNoneWithoutOne) {
    QDockWidget* tables = docks.Pane("DPnlSyutoku");
    QDockWidget* tree = docks.Pane("DPnlTree");
    EXPECT_TRUE(window.tabifiedDockWidgets(tables).contains(tree)) << "one place of the site, two tabs";
    EXPECT_EQ(docks.ContainerOf("DPnlTree"), "DPCLeft");
    // No pane was activated yet, so the first id given to AddTabContainer is the one in front.
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlSyutoku");
    // QIcon has no equality operator, so the cache keys are compared instead.
    EXPECT_EQ(docks.ContainerImage("DPCLeft").cacheKey(), tablesImage.cacheKey());
    EXPECT_TRUE(tables->isVisible());
    EXPECT_TRUE(titleShowsImage("DPnlSyutoku"));

    docks.ActivatePane("DPnlTree");
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlTree");
    EXPECT_TRUE(docks.ContainerImage("DPCLeft").isNull()) << "the tree has no picture: none is shown";
    EXPECT_TRUE(tree->isVisible());
    QTabBar* tabs = containerTabs();
    ASSERT_NE(tabs, nullptr);
    // Compares the caption of the current tab, not its index, so the test doesn't depend on the
    // order in which Qt placed the tabs.
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "ツリー表示") << "the tree's tab is in front";
    EXPECT_FALSE(titleShowsImage("DPnlTree"));
}

TEST_F(TabContainer, AUsersTabClickMakesThatPaneActive) {
    QTabBar* tabs = containerTabs();
    ASSERT_NE(tabs, nullptr);
    // Finds which of the two tabs is the tree's. The other is then 1 - treeTab: 1 when the tree is
    // at 0, and 0 when it is at 1.
    const int treeTab = tabs->tabText(0) == "ツリー表示" ? 0 : 1;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(treeTab).center());
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlTree");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1 - treeTab).center());
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlSyutoku");
}

TEST_F(TabContainer, APaneThatLeavesHandsTheFrontToTheOtherAndComesBackIntoTheContainer) {
    // Hiding the active pane must hand the front to the remaining one. The container's image
    // follows and becomes null, while the picture goes along with the hidden pane to its strip
    // button.
    docks.SetAutoHide("DPnlSyutoku", true);
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlTree");
    EXPECT_TRUE(docks.Pane("DPnlTree")->isVisible());
    EXPECT_TRUE(docks.ContainerImage("DPCLeft").isNull());
    EXPECT_EQ(docks.StripButton("DPnlSyutoku")->icon().cacheKey(), tablesImage.cacheKey());

    docks.ActivatePane("DPnlSyutoku");
    settleDocks();
    EXPECT_EQ(docks.SlidOut(), "DPnlSyutoku") << "an auto-hidden pane is activated by sliding out";

    docks.SetAutoHide("DPnlSyutoku", false);
    settleDocks();
    EXPECT_TRUE(window.tabifiedDockWidgets(docks.Pane("DPnlTree")).contains(docks.Pane("DPnlSyutoku")))
        << "docked again into its container, not beside it";

    // The two panes are closed one after the other: first the front passes to the remaining pane,
    // then the container has no active pane, reported as an empty id with a null image.
    docks.Pane("DPnlTree")->close();
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlSyutoku");
    docks.Pane("DPnlSyutoku")->close();
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "") << "no pane in front";
    EXPECT_TRUE(docks.ContainerImage("DPCLeft").isNull());
    docks.ActivatePane("DPnlTree");
    settleDocks();
    EXPECT_TRUE(docks.Pane("DPnlTree")->isVisible()) << "activating shows a closed pane";
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlTree");
}

TEST_F(TabContainer, BadContainersAreRefused) {
    // A third pane that belongs to no container, so in the calls below the reason for refusal is
    // the id or the other list entry, not this pane.
    docks.AddPane("DPnlField", "フィールドリスト", new QListWidget, Qt::RightDockWidgetArea);
    EXPECT_FALSE(docks.AddTabContainer("DPCLeft", {"DPnlField"})) << "taken id";
    EXPECT_FALSE(docks.AddTabContainer("", {"DPnlField"}));
    EXPECT_FALSE(docks.AddTabContainer("Other", {}));
    EXPECT_FALSE(docks.AddTabContainer("Other", {"DPnlField", "nothing"}));
    EXPECT_FALSE(docks.AddTabContainer("Other", {"DPnlField", "DPnlTree"})) << "already in a container";
    // A refused call leaves nothing behind, even when the first pane in its list was acceptable:
    // there is no container "Other", and DPnlField still belongs to none.
    EXPECT_TRUE(docks.ContainerPanes("Other").isEmpty());
    EXPECT_EQ(docks.ContainerOf("DPnlField"), "");
}

TEST_F(TabContainer, StateKeepsTheActivePaneOfTheContainer) {
    docks.ActivatePane("DPnlTree");
    settleDocks();
    const QByteArray state = docks.SaveState();
    // Brings the other pane to the front, so the restore has something to change back.
    docks.ActivatePane("DPnlSyutoku");
    settleDocks();
    ASSERT_TRUE(docks.RestoreState(state));
    settleDocks();
    EXPECT_EQ(docks.ActivePane("DPCLeft"), "DPnlTree");
    QTabBar* tabs = containerTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "ツリー表示");

    // A state saved before containers were kept still reads.
    QByteArray older;
    QDataStream out(&older, QIODevice::WriteOnly);
    // The order of the writes is the format: the leading number as quint32, then a flat list of id
    // and side in turn ("DPnlTree", "1" for the left side), then the window's own layout. No
    // container data follows.
    out << quint32(0x4F44534D) << QStringList{"DPnlTree", QString::number(int(Qt::LeftDockWidgetArea))}
        << window.saveState();
    ASSERT_TRUE(docks.RestoreState(older));
    // The tree was docked until now, so it is the id in the older list that makes it auto-hidden.
    EXPECT_TRUE(docks.AutoHidden("DPnlTree"));
}

TEST_F(Docking, FloatsAPaneAtTheGivenScreenRectangle) {
    // Starts from the strip, so floating has to end the auto-hide first.
    docks.SetAutoHide("DPnlTree", true);
    // Screen coordinates, offset from the window's corner: a window at (100, 100) gives a
    // rectangle at (220, 180). A floating pane is a window itself, so its geometry can be compared
    // directly.
    const QRect at(window.geometry().topLeft() + QPoint(120, 80), QSize(260, 180));
    docks.FloatPane("DPnlTree", at);
    settleDocks();
    QDockWidget* pane = docks.Pane("DPnlTree");
    EXPECT_FALSE(docks.AutoHidden("DPnlTree")) << "an auto-hidden pane leaves its strip to float";
    EXPECT_TRUE(pane->isFloating());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->geometry(), at);
}

TEST_F(Docking, CloseTurnsIntoAutoHideWhereAsked) {
    QStringList asked;
    docks.OnCloseQuery = [&](const QString& id) {
        asked << id;
        return true;
    };
    docks.SetCloseAutoHides("DPnlSyutoku", true);
    EXPECT_TRUE(docks.CloseAutoHides("DPnlSyutoku"));
    // With the option set, a close is turned into hiding on the strip. The same is then tried from
    // the slid-out and the floating state, since a pane can be closed from each of them.
    docks.Pane("DPnlSyutoku")->close();
    settleDocks();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));
    EXPECT_NE(docks.StripButton("DPnlSyutoku"), nullptr);

    docks.Slide("DPnlSyutoku");
    settleDocks();
    docks.Pane("DPnlSyutoku")->close();
    settleDocks();
    EXPECT_EQ(docks.SlidOut(), "") << "closing the slid-out pane puts it back on the strip";
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));

    docks.FloatPane("DPnlSyutoku", QRect(50, 50, 200, 150));
    docks.Pane("DPnlSyutoku")->close();
    settleDocks();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku")) << "a floating pane's close hides it to its side too";
    EXPECT_FALSE(docks.Pane("DPnlSyutoku")->isFloating());

    docks.Pane("DPnlTree")->close();
    EXPECT_FALSE(docks.AutoHidden("DPnlTree")) << "a pane nobody asked for closes";
    EXPECT_FALSE(docks.Pane("DPnlTree")->isVisible());
    // The three closes of DPnlSyutoku became auto-hides and left no entry; the tree's close is the
    // one recorded.
    EXPECT_EQ(asked, QStringList{"DPnlTree"}) << "the close hook is asked only for a real close";
}

TEST_F(Docking, ASiteOpenToEveryPaneTakesPanesAddedBeforeAndAfter) {
    docks.SetAllowedAreas("DPnlTree", Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_FALSE(docks.AllowedAreas("DPnlTree").testFlag(Qt::BottomDockWidgetArea));
    // Opens the bottom side for the panes that exist now and for the one added next. It is kept
    // apart from a pane's own allowed areas, which SetAllowedAreas may still narrow afterwards.
    docks.SetSiteAcceptsAll(Qt::BottomDockWidgetArea, true);
    docks.AddPane("DPnlField", "フィールドリスト", new QListWidget, Qt::RightDockWidgetArea);
    docks.SetAllowedAreas("DPnlField", Qt::RightDockWidgetArea);
    for (const char* id : {"DPnlTree", "DPnlSyutoku", "DPnlField"})
        EXPECT_TRUE(docks.AllowedAreas(id).testFlag(Qt::BottomDockWidgetArea)) << id;
    // An open site adds just its own side: the left stays closed to a pane allowed on the right
    // only.
    EXPECT_FALSE(docks.AllowedAreas("DPnlField").testFlag(Qt::LeftDockWidgetArea));
    // Closing the site again takes the bottom side away, as DPnlField's own setting doesn't
    // include it.
    docks.SetSiteAcceptsAll(Qt::BottomDockWidgetArea, false);
    EXPECT_FALSE(docks.AllowedAreas("DPnlField").testFlag(Qt::BottomDockWidgetArea));
}

TEST(DockingScreenshot, TabContainerWithTheActivePanesImage) {
    // Held in a local declared first, so it outlives the window and the manager until the test
    // ends.
    auto skin = ShellSkin();
    QMainWindow window;
    window.setCentralWidget(new QTextEdit("SELECT 社員番号, 氏名 FROM 社員"));
    TDockManager docks(&window);
    auto* tables = new QListWidget;
    tables->addItems({"社員", "部署", "給与履歴"});
    docks.AddPane("DPnlSyutoku", "取得設定", tables, Qt::LeftDockWidgetArea);
    auto* tree = new QListWidget;
    tree->addItems({"テーブル", "ビュー", "インデックス"});
    docks.AddPane("DPnlTree", "ツリー表示", tree, Qt::LeftDockWidgetArea);
    docks.SetPaneImage("DPnlSyutoku", swatch(QColor("#2b79d7")));
    docks.AddTabContainer("DPCLeft", {"DPnlSyutoku", "DPnlTree"});
    // Sits at the bottom outside the container, so the picture shows a plain pane beside the
    // tabbed ones.
    docks.AddPane("DPnlField", "フィールドリスト", new QListWidget, Qt::BottomDockWidgetArea);
    window.resize(700, 360);
    window.show();
    settleDocks();
    const QString path = SaveScreenshot(&window, "DockingTabContainer");
    // QImage is null when the file can't be loaded, so this checks that a readable picture was
    // written, not how it looks.
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(DockingScreenshot, AutoHiddenPaneSlidOut) {
    auto skin = ShellSkin();
    QMainWindow window;
    window.setCentralWidget(new QTextEdit("SELECT 社員番号, 氏名 FROM 社員"));
    TDockManager docks(&window);
    auto* tables = new QListWidget;
    tables->addItems({"社員", "部署", "給与履歴"});
    docks.AddPane("DPnlSyutoku", "取得設定", tables, Qt::LeftDockWidgetArea);
    auto* tree = new QListWidget;
    tree->addItems({"テーブル", "ビュー", "インデックス"});
    docks.AddPane("DPnlTree", "ツリー表示", tree, Qt::RightDockWidgetArea);
    window.resize(700, 320);
    window.show();
    settleDocks();
    // Hidden only after the window was shown and laid out, then slid out, so the picture shows the
    // pane lying over the centre.
    docks.SetAutoHide("DPnlSyutoku", true);
    settleDocks();
    docks.Slide("DPnlSyutoku");
    const QString path = SaveScreenshot(&window, "Docking");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
