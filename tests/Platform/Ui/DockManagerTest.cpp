#include "Platform/Ui/DockManager.h"

#include "Platform/Core/Exception.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void processEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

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
        window.show();
        processEvents();
    }
};

TEST_F(Docking, AutoHideMovesThePaneToTheStripAndBack) {
    QDockWidget* pane = docks.Pane("DPnlSyutoku");
    ASSERT_NE(pane, nullptr);
    docks.SetAutoHide("DPnlSyutoku", true);
    processEvents();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(window.dockWidgetArea(pane), Qt::NoDockWidgetArea);
    QToolButton* button = docks.StripButton("DPnlSyutoku");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "取得設定");
    EXPECT_TRUE(button->isVisible());

    button->click();
    processEvents();
    EXPECT_EQ(docks.SlidOut(), "DPnlSyutoku");
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(central->geometry().intersects(pane->geometry())) << "slides over the centre";
    EXPECT_LE(pane->geometry().left(), central->geometry().left() + 1) << "against the left side";

    docks.SetAutoHide("DPnlSyutoku", false);
    processEvents();
    EXPECT_EQ(docks.StripButton("DPnlSyutoku"), nullptr);
    EXPECT_EQ(window.dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(docks.SlidOut(), "");
}

TEST_F(Docking, SlidPaneGoesBackWhenFocusLeavesIt) {
    docks.SetAutoHide("DPnlSyutoku", true);
    docks.Slide("DPnlSyutoku");
    processEvents();
    tables->setFocus();
    processEvents();
    EXPECT_EQ(docks.SlidOut(), "DPnlSyutoku") << "focus inside keeps it out";
    central->setFocus();
    processEvents();
    EXPECT_EQ(docks.SlidOut(), "");
    EXPECT_FALSE(docks.Pane("DPnlSyutoku")->isVisible());
}

TEST_F(Docking, CloseHookCanRefuse) {
    bool allow = false;
    QStringList asked;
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
    EXPECT_EQ(asked, (QStringList{"DPnlTree", "DPnlTree"}));
}

TEST_F(Docking, StateKeepsAutoHiddenPanesAndTheLayout) {
    window.addDockWidget(Qt::RightDockWidgetArea, docks.Pane("DPnlTree"));
    docks.SetAutoHide("DPnlSyutoku", true);
    processEvents();
    const QByteArray state = docks.SaveState();

    docks.SetAutoHide("DPnlSyutoku", false);
    window.addDockWidget(Qt::LeftDockWidgetArea, docks.Pane("DPnlTree"));
    processEvents();
    ASSERT_TRUE(docks.RestoreState(state));
    processEvents();
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku"));
    EXPECT_NE(docks.StripButton("DPnlSyutoku"), nullptr);
    EXPECT_FALSE(docks.Pane("DPnlSyutoku")->isVisible());
    EXPECT_EQ(window.dockWidgetArea(docks.Pane("DPnlTree")), Qt::RightDockWidgetArea);

    EXPECT_FALSE(docks.RestoreState("garbage"));
    EXPECT_FALSE(docks.RestoreState(QByteArray()));
    EXPECT_TRUE(docks.AutoHidden("DPnlSyutoku")) << "unreadable state changes nothing";
}

TEST_F(Docking, PaneIdsAreUnique) {
    EXPECT_THROW(docks.AddPane("DPnlTree", "x", new QListWidget, Qt::LeftDockWidgetArea), EArgumentException);
    EXPECT_THROW(docks.AddPane("", "x", new QListWidget, Qt::LeftDockWidgetArea), EArgumentException);
    EXPECT_EQ(docks.Pane("nothing"), nullptr);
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
    processEvents();
    docks.SetAutoHide("DPnlSyutoku", true);
    processEvents();
    docks.Slide("DPnlSyutoku");
    const QString path = SaveScreenshot(&window, "Docking");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
