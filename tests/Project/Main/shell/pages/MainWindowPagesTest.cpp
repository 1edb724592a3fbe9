// A main window's result pages offscreen, with the scripted dialogs: reusing a table's page,
// numbering new pages, the tab history through the tabs, closing, renaming, floating and docking
// back, zooming, the tool windows' captions, the export options, the application menu's lists
// (a temporary settings file with saved connections and histories) and screenshots.
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Uni/UniConnection.h"
#include "Project/Main/data-access/CustomConnectionMod.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/page/FormDataSet.h"
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/shell/BackstageLists.h"
#include "Project/Main/shell/ExcelOutOption.h"
#include "Project/Main/shell/FormFloatUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/ui/ValueListUnit.h"
#include "UniTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include "tests/support/QtPrint.h"
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// Drives real main windows from code and reads the result back from their tabs, page list, history
// and backstage lists. There are two fixtures, one with an unconnected window and one connected to
// a small SQLite file. Both point the global SettingInfo at a private settings object before the
// window is built and put the old one back once the window is gone. Dialogs block their caller, so
// the answer is arranged first, either queued in ScriptedDialogs() or given by a zero-delay timer.
// Work that the window posts to itself has to be delivered by hand before the checks that depend
// on it.
class MainWindowPagesTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        // The swap comes before the window is created, because the window reads saved connections
        // and histories through the global pointer, and the tests write to the same object.
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FWindow = new TFormMain(nullptr, false);
        FWindow->AfterConstruction();
        FWindow->resize(1000, 700);
    }
    void TearDown() override {
        // The order matters: the window goes while SettingInfo still points to living settings,
        // and the global is restored before the private settings are freed, so it does not dangle.
        // If the window is already gone, the guarded pointer is null and delete does nothing.
        delete FWindow.data();
        SettingInfo = FOldSetting;
        FSetting.reset();
    }
    void AddSaved(const QString& name) {
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
        node.SetConnectionName(name);
        node.SetConnectionType(QStringLiteral("UniDAC"));
        // One arg() call fills both %1 places. For "TEST" the node gets Server=host-TEST and
        // Database=TEST.db, which the gallery test later expects as description and hint.
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nServer=host-%1\nDatabase=%1.db\n").arg(name));
        // The connection list is reloaded from the XML after each node, so that the new connection
        // is in it when a gallery is filled.
        SettingInfo->GetConnectListFromXML();
    }
    void SetHistory(const QStringList& names) {
        const TXMLConnectHistoryType h = SettingInfo->IXMLSetting().System().Application().ConnectHistory();
        // Removes from the front until nothing is left, so the given names replace the history
        // rather than extend it. They are added in the given order, and blank names are kept
        // because some tests need them.
        while (h.Count() > 0)
            h.Delete(0);
        for (const QString& n : names)
            h.Add(n);
    }
    // Reads the entries of one gallery group from the tree widget inside the gallery. The group is
    // the index of a top-level item and must exist, since neither the tree nor the item is checked
    // for null.
    QStringList Captions(TBackstageGallery* g, int group) {
        QStringList out;
        auto* tree = g->findChild<QTreeWidget*>();
        QTreeWidgetItem* top = tree->topLevelItem(group);
        for (int i = 0; i < top->childCount(); ++i)
            out << top->child(i)->text(0);
        return out;
    }
    // Lists the docked pages from left to right. A floating page has left the tab control and so
    // does not appear here.
    QStringList TabTexts() {
        QStringList out;
        for (int i = 0; i < FWindow->PageCont->count(); ++i)
            out << FWindow->PageCont->tabText(i);
        return out;
    }
    // The action returns no page, so this relies on a new page becoming the active one. Tests that
    // compare pages later keep the pointer returned here.
    TFormDataSet* NewPage() {
        FWindow->ActNewSQLPageExecute();
        return FWindow->ActivePage();
    }

    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    QPointer<TFormMain> FWindow;
};

TEST_F(MainWindowPagesTest, ATablePageIsReusedAndAnUnnamedPageIsAlwaysNew) {
    TFormDataSet* t1 = FWindow->ADDDataSetForm("main", "", "T1", false, TSelectMode::smTable, false);
    TFormDataSet* again = FWindow->ADDDataSetForm("main", "", "T1", false, TSelectMode::smTable, false);
    EXPECT_EQ(again, t1);
    EXPECT_EQ(FWindow->PageCont->count(), 1);
    // The same name in another schema is another table.
    TFormDataSet* other = FWindow->ADDDataSetForm("aux", "", "T1", false, TSelectMode::smTable, false);
    EXPECT_NE(other, t1);
    // An empty name does not match the unnamed page that is already open, so two identical calls
    // have to give two pages.
    TFormDataSet* a = FWindow->ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    TFormDataSet* b = FWindow->ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    EXPECT_NE(a, b);
    // Four tabs: T1 of main, T1 of aux and the two unnamed pages. The repeated call for main's T1
    // added none.
    EXPECT_EQ(FWindow->PageCont->count(), 4);
    // Without a connection every untitled page is a new page.
    EXPECT_EQ(TabTexts(), (QStringList{"NewPage", "NewPage", "NewPage", "NewPage"}));
    EXPECT_EQ(FWindow->GetFormDataSets("main", "", "T1"), t1);
    // The lookup is case-sensitive: "t1" does not find the page opened as "T1".
    EXPECT_EQ(FWindow->GetFormDataSets("main", "", "t1"), nullptr);
}

// One row of the table below. Name goes into the trace, so a failed check tells which case it
// belongs to.
struct TBottomCase {
    const char* Name;
    int WindowHeight;
    bool ShowMainPanel; // at once, or at the page's first open
};

TEST_F(MainWindowPagesTest, ANewPageGivesItsBottomPanelHalfTheWindowLessFifty) {
    const TBottomCase cases[] = {
        {"main panel shown at once", 700, true},
        {"main panel shown later", 700, false},
        {"a taller window", 900, true},
    };
    // The window must be on screen, because the bottom panel is checked for visibility and gets
    // its real height from the layout.
    FWindow->show();
    std::vector<std::pair<QPointer<QWidget>, int>> bottoms;
    for (const TBottomCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow->resize(1000, c.WindowHeight);
        // Delivers the resize before the page is made, since the page works out its panel from the
        // window's height.
        QCoreApplication::processEvents();
        TFormDataSet* page = FWindow->ADDDataSetForm(QString(), QString(), QString(), true,
                                                     TSelectMode::smSQL, c.ShowMainPanel);
        ASSERT_TRUE(page);
        if (!c.ShowMainPanel)
            page->PnlMainShow();
        // Several rounds, because handling one layout event can post the next one.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto* bottom = page->findChild<QWidget*>(QStringLiteral("PnlBottom"));
        ASSERT_TRUE(bottom && bottom->isVisible());
        // At a window height of 700 the panel gets 700 / 2 - 50 = 300, at 900 it gets 400. The
        // window's own height is used here in case it differs from the size asked for.
        EXPECT_EQ(bottom->height(), FWindow->height() / 2 - 50);
        // Kept as a guarded pointer, so a panel deleted in the meantime fails the later check
        // instead of being read.
        bottoms.emplace_back(bottom, bottom->height());
    }
    // A page keeps its bottom panel's height when the window changes its size.
    FWindow->resize(1000, 760);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The panels must still have about 300, 300 and 400. Worked out again for a height of 760 they
    // would all be 330, so a panel that follows the window is noticed.
    for (const auto& [bottom, height] : bottoms) {
        ASSERT_TRUE(bottom);
        EXPECT_EQ(bottom->height(), height);
    }
}

TEST_F(MainWindowPagesTest, NewPagesAreNumberedOnAfterOneIsClosed) {
    NewPage();
    NewPage();
    // Closes the active page, which is Page2, the one just made. Its number is not given out
    // again, so the next pages are Page3 and Page4.
    FWindow->ActDeletePageExecute();
    NewPage();
    NewPage();
    EXPECT_EQ(TabTexts(), (QStringList{"Page1", "Page3", "Page4"}));
    // PageCount is the running number of the last new page and not the number of open tabs: it is
    // 4 while three tabs remain.
    EXPECT_EQ(FWindow->PageCount(), 4);
}

TEST_F(MainWindowPagesTest, BackAndForwardFollowTheTabsAndSkipClosedOnes) {
    TFormDataSet* a = NewPage();
    TFormDataSet* b = NewPage();
    TFormDataSet* c = NewPage();
    // The visits so far are a, b, c. Back goes to b and then to a, and forward returns to b, so
    // moving through the history must not itself be recorded as a new visit.
    FWindow->ActPageBackExecute();
    EXPECT_EQ(FWindow->ActivePage(), b);
    FWindow->ActPageBackExecute();
    EXPECT_EQ(FWindow->ActivePage(), a);
    FWindow->ActPageFowardExecute();
    EXPECT_EQ(FWindow->ActivePage(), b);
    // Activating another tab drops the forward history.
    FWindow->PageCont->setCurrentIndex(0);
    EXPECT_FALSE(FWindow->History().CanForward());
    // Closing c (through its tab) prunes it; back from a goes to b.
    FWindow->PageCont->setCurrentIndex(2);
    ASSERT_EQ(FWindow->ActivePage(), c);
    FWindow->ActDeletePageExecute();
    // With c gone the tabs are a and b, so index 0 is a. Going back from there must reach b
    // without stopping at the closed page.
    FWindow->PageCont->setCurrentIndex(0);
    FWindow->ActPageBackExecute();
    EXPECT_EQ(FWindow->ActivePage(), b);
    // Looks at the whole history and not just the entry reached: an id whose page is closed would
    // have no tab, and its index would be negative.
    for (int i = 0; i < FWindow->History().Count(); ++i)
        EXPECT_GE(FWindow->PageCont->IndexOf(FWindow->History().Item(i)), 0);
}

TEST_F(MainWindowPagesTest, ClosingTheOtherPagesKeepsTheActiveOneAndClosingAllHidesTheTabs) {
    NewPage();
    TFormDataSet* keep = NewPage();
    NewPage();
    // The page made last is active, so the middle tab has to be selected first to make it the one
    // that survives.
    FWindow->PageCont->setCurrentIndex(1);
    QPointer<TFormDataSet> gone = FWindow->FormDataSetList().front();
    // True spares the active page, false closes every page. The closed pages are already deleted
    // when the call returns, as the guarded pointer is checked without any events being run in
    // between.
    FWindow->ClosePages(true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(FWindow->FormDataSetList(), std::vector<TFormDataSet*>{keep});
    EXPECT_EQ(TabTexts(), QStringList{"Page2"});
    FWindow->ClosePages(false);
    EXPECT_TRUE(FWindow->FormDataSetList().empty());
    EXPECT_TRUE(FWindow->PageCont->isHidden());
    EXPECT_EQ(FWindow->History().Count(), 0);
}

TEST_F(MainWindowPagesTest, MoveStartsDraggingTheActiveTabAndNeedsAPage) {
    // The enabled state is brought up to date by UpdateActions, so it has to run before each look
    // at Enabled, here without a page and again below with three.
    FWindow->ActionList1->UpdateActions();
    EXPECT_FALSE(FWindow->ActPageMove->Enabled()) << "no page to move";
    TFormDataSet* a = NewPage();
    NewPage();
    NewPage();
    FWindow->SelectPage(a);
    std::vector<quint64> dragged;
    QByteArray data;
    // The handler stands in for a real drag: it notes the page id and copies the payload's bytes,
    // from which the drop further down is built.
    QObject::connect(FWindow->PageCont, &TPageControl::DragStarted, [&](quint64 id, const QMimeData* mime) {
        dragged.push_back(id);
        data = mime->data(TPageControl::PageMimeType);
    });
    FWindow->ActionList1->UpdateActions();
    ASSERT_TRUE(FWindow->ActPageMove->Enabled());
    const quint64 active = FWindow->PageCont->ActivePageId();
    EXPECT_TRUE(FWindow->ActPageMove->Execute());
    ASSERT_EQ(dragged, std::vector<quint64>{active});
    // What the drag carries drops as a pulled-out tab does: onto the last tab, the page goes there.
    auto mime = std::make_unique<QMimeData>();
    mime->setData(TPageControl::PageMimeType, data);
    TPageControl* pc = FWindow->PageCont;
    // tabRect is in the tab bar's coordinates, but the events go to the page control around it, so
    // the point is mapped first.
    const QPoint at = pc->tabBar()->mapTo(pc, pc->tabBar()->tabRect(2).center());
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // A drop is preceded by a drag enter in Qt, so the control gets both events in that order and
    // can decide at the first whether it takes the payload.
    QCoreApplication::sendEvent(pc, &enter);
    QDropEvent dropped(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pc, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(pc->PageIdAt(2), active);
    EXPECT_EQ(FWindow->ActivePage(), a);
    // Page1 was dragged from index 0 onto the tab at index 2. The other two move up by one, and
    // the page stays the active one.
    EXPECT_EQ(TabTexts(), (QStringList{"Page2", "Page3", "Page1"}));
}

TEST_F(MainWindowPagesTest, RenameAsksForTheNameAndCancelKeepsIt) {
    TFormDataSet* page = NewPage();
    // The answer has to be queued before the action runs, because the action asks for the name
    // while it executes.
    ScriptedDialogs().ExpectInput({QStringLiteral("売上集計")});
    FWindow->ActPageNameChange->Execute();
    EXPECT_EQ(page->Caption(), QStringLiteral("売上集計"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("売上集計")});
    ASSERT_FALSE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Caption, QStringLiteral("ページ名"));
    // The dialog's values are those it was opened with, so this checks that the old name is
    // offered for editing.
    EXPECT_EQ(ScriptedDialogs().Shown().back().Values, QStringList{"Page1"});
    // False makes the scripted user cancel. The text "x" is handed over all the same and must be
    // ignored.
    ScriptedDialogs().ExpectInput({QStringLiteral("x")}, false);
    FWindow->ActPageNameChange->Execute();
    EXPECT_EQ(page->Caption(), QStringLiteral("売上集計"));
}

TEST_F(MainWindowPagesTest, AFloatedPageComesBackIntoANewTab) {
    FWindow->show();
    NewPage();
    TFormDataSet* page = NewPage();
    TFormFloat* window = FWindow->FloatPage(page);
    ASSERT_NE(window, nullptr);
    QPointer<TFormFloat> watch = window;
    // The floated page has left the tabs, yet the main window still owns it. Code that looks at
    // the tabs alone would miss it.
    EXPECT_EQ(FWindow->PageCont->count(), 1);
    EXPECT_EQ(window->FormDataSet(0), page);
    EXPECT_EQ(window->windowTitle(), FWindow->windowTitle());
    EXPECT_TRUE(FWindow->OwnsPage(page));
    // The floating page is found and brought to the front like a docked one.
    FWindow->SelectPage(page);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(window->GiveBack(0));
    EXPECT_EQ(FWindow->PageCont->count(), 2);
    EXPECT_EQ(FWindow->ActivePage(), page);
    // The emptied floating window is removed by a deferred delete. That event is sent explicitly,
    // as no event loop runs here that would deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // A page of another window is never taken in by a drag.
    TFormMain other(nullptr, false);
    other.AfterConstruction();
    TFormDataSet* foreign = other.ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    // The same page and id are offered to both windows. The one that does not own the page refuses
    // it, the owner accepts it.
    EXPECT_FALSE(FWindow->AcceptsDraggedPage(other.PageCont, other.PageCont->ActivePageId()));
    EXPECT_TRUE(other.AcceptsDraggedPage(other.PageCont, other.PageCont->ActivePageId()));
    EXPECT_TRUE(other.OwnsPage(foreign));
}

TEST_F(MainWindowPagesTest, ZoomingInAndOutComesBackToTheSameSize) {
    NewPage();
    std::vector<std::pair<QPointer<QWidget>, double>> before;
    // Takes the font sizes of the window's direct children. Windows of their own, such as dialogs,
    // are left out.
    for (QWidget* child : FWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            before.emplace_back(child, child->font().pointSizeF());
    ASSERT_FALSE(before.empty());
    FWindow->ActZoomInExecute();
    EXPECT_GT(before.front().first->font().pointSizeF(), before.front().second);
    FWindow->ActZoomOutExecute();
    for (auto& [w, size] : before)
        if (w) {
            // Sizes are floating point, hence the small tolerance. A zoom step that is not undone
            // exactly would let the fonts drift after repeated zooming.
            EXPECT_NEAR(w->font().pointSizeF(), size, 0.01) << w->objectName();
        }
}

TEST_F(MainWindowPagesTest, AToolWindowShowsTheWindowCaptionOnce) {
    FWindow->setWindowTitle(QStringLiteral("SALES"));
    QWidget tool;
    FWindow->ToolWindowCaption(&tool, QStringLiteral("スクリプト"));
    // The second call must not stack the prefix: the title stays "SALES:スクリプト" and does not become
    // "SALES:SALES:スクリプト".
    FWindow->ToolWindowCaption(&tool, QStringLiteral("スクリプト"));
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("SALES:スクリプト"));
    // Update runs first so that Enabled is read after it. The script action counts as unavailable
    // if either of them says no.
    EXPECT_FALSE(FWindow->ActScriptExec->Update() && FWindow->ActScriptExec->Enabled());
}

TEST_F(MainWindowPagesTest, TheExportOptionsShowTheLastBookAndHandBackTheChoice) {
    FWindow->SetCurrentExcelBookName(QStringLiteral("月次.xlsx"));
    QString shownBook;
    // GetExcelOutOption blocks in the dialog's own event loop. The timer is set before the call
    // and fires inside that loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormExcelOutOption*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shownBook = d->EdBookName->text();
        d->EdBookName->setText(QStringLiteral("集計"));
        d->ChBTableName->setChecked(true);
        d->BtnOK->click();
    });
    QString book;
    bool withTable = false;
    EXPECT_TRUE(FWindow->GetExcelOutOption(book, withTable));
    EXPECT_EQ(shownBook, QStringLiteral("月次.xlsx"));
    EXPECT_EQ(book, QStringLiteral("集計"));
    EXPECT_TRUE(withTable);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TFormExcelOutOption*>(QApplication::activeModalWidget()))
            d->BtnCancel->click();
    });
    // Cancelling is reported by the return value, so callers have to check it before they use the
    // two output variables.
    EXPECT_FALSE(FWindow->GetExcelOutOption(book, withTable));
}

TEST_F(MainWindowPagesTest, TheConnectionGalleryFiltersAndShowsAtMostSixRecent) {
    for (const char* n : {"SALES_DB", "old_sales", "TEST", "A", "B", "C", "D", "E"})
        AddSaved(QString::fromLatin1(n));
    // The first six entries are A, a blank, gone, B, C and D. E and TEST come after the limit and
    // do not move up to fill the two gaps.
    SetHistory({"A", "", "gone", "B", "C", "D", "E", "TEST"});
    FWindow->FillConnectionGallery(QString());
    // Six entries counted: two of them blank or deleted, so four shown.
    EXPECT_EQ(Captions(FWindow->RbvgConnectionList, 0), (QStringList{"A", "B", "C", "D"}));
    // The full list runs from the connection saved last to the one saved first.
    EXPECT_EQ(Captions(FWindow->RbvgConnectionList, 1),
              (QStringList{"E", "D", "C", "B", "A", "TEST", "old_sales", "SALES_DB"}));
    FWindow->FillConnectionGallery(QStringLiteral("sal"));
    // The filter finds its text anywhere in the name and ignores case, so "sal" matches both
    // old_sales and SALES_DB. The recent group is empty because no history name contains it.
    EXPECT_EQ(Captions(FWindow->RbvgConnectionList, 1), (QStringList{"old_sales", "SALES_DB"}));
    EXPECT_TRUE(Captions(FWindow->RbvgConnectionList, 0).isEmpty());
    const TBackstageEntry e = ConnectionEntry(*SettingInfo, QStringLiteral("TEST"));
    EXPECT_EQ(e.Description, QStringLiteral("SQLite:   host-TEST"));
    EXPECT_EQ(e.Hint, QStringLiteral("TEST.db"));
}

TEST_F(MainWindowPagesTest, RecentListsSkipBlanksAndNameFilesByTheirBaseName) {
    AddSaved(QStringLiteral("SALES_DB"));
    SetHistory({"SALES_DB", "", "gone"});
    const TXMLApplicationType app = SettingInfo->IXMLSetting().System().Application();
    app.SqlHistory().Add(QStringLiteral("/data/月次.集計.sql"));
    app.SqlHistory().Add(QString());
    app.ProjectHistory().Add(QStringLiteral("/p/sales.ovp"));
    FWindow->RefreshBackstage();
    // Unlike the recent group of the connection gallery, this list keeps "gone" although no such
    // connection is saved. Just the blank entry is dropped.
    EXPECT_EQ(Captions(FWindow->RbvgRecentConnectionList, 0), (QStringList{"SALES_DB", "gone"}));
    // Only the last suffix is cut off, so a dot inside the file name survives: 月次.集計.sql becomes
    // 月次.集計.
    EXPECT_EQ(Captions(FWindow->RbvgRecentSqlFileList, 0), QStringList{QStringLiteral("月次.集計")});
    EXPECT_EQ(Captions(FWindow->RbvgRecentProjectList, 0), QStringList{"sales"});
    const QList<TBackstageEntry> files = RecentFileEntries(app.SqlHistory(), QStringLiteral("月次"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].Description, QStringLiteral("/data/月次.集計.sql"));
    EXPECT_EQ(files[0].ImageIndex, RecentFileImage);
}

TEST_F(MainWindowPagesTest, TheRecentTabChoosesItsListWithTheBackstageSelector) {
    const TXMLApplicationType app = SettingInfo->IXMLSetting().System().Application();
    app.SqlHistory().Add(QStringLiteral("/data/月次集計.sql"));
    app.SqlHistory().Add(QStringLiteral("/data/社員一覧.sql"));
    FWindow->show();
    FWindow->ShowAppMenu();
    QCoreApplication::sendPostedEvents(); // the refresh the opening posts, before the user clicks
    auto* selector = FWindow->TabRecent->findChild<TBackstageSelector*>();
    ASSERT_TRUE(selector) << "the recent lists sit in the backstage's selector";
    ASSERT_EQ(selector->ItemCount(), 3);
    // In the order of the selector's buttons, so one index stands for the button, its caption and
    // its list in all the checks below.
    TBackstageGallery* lists[] = {FWindow->RbvgRecentConnectionList, FWindow->RbvgRecentProjectList,
                                  FWindow->RbvgRecentSqlFileList};
    const char* captions[] = {"最近使った接続", "最近使ったプロジェクト", "最近使ったSQLファイル"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(selector->ItemButton(i)->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(selector->ItemPage(i), lists[i]);
    }
    // Checks the whole state at once: the selector is visible, the expected entry is selected, and
    // of the three lists that one alone is visible. The reason is printed with a failure, since
    // the helper is called from several places.
    const auto shows = [&](int expected, const char* why) {
        EXPECT_TRUE(selector->isVisible()) << why;
        EXPECT_EQ(selector->Selected(), expected) << why;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lists[i]->isVisible(), i == expected) << why << ": list " << i;
    };
    FWindow->BackstageView->TabButton(FWindow->BackstageTabRecent)->click();
    shows(0, "the connections at first");
    bool titled = false;
    // The header is found by its text among all labels of the tab, and it must be visible, as a
    // hidden label with the right text would not prove that the page is shown.
    for (QLabel* l : FWindow->TabRecent->findChildren<QLabel*>())
        titled = titled || (l->isVisible() && l->text() == QStringLiteral("最近使ったアイテム"));
    EXPECT_TRUE(titled) << "the header follows a click onto the tab";
    selector->ItemButton(2)->click();
    shows(2, "a click on the SQL files");
    SaveScreenshot(FWindow, QStringLiteral("MainWindowRecentSqlFiles"));
    // Opening the menu again comes back to the connections, unless the projects were chosen.
    FWindow->CloseAppMenu();
    FWindow->ShowAppMenu();
    // Opening the menu posts its refresh. Calling it directly has the lists and the selection
    // ready for the next check.
    FWindow->RefreshBackstage();
    shows(0, "the menu opened again after the SQL files");
    selector->SetSelected(1);
    FWindow->CloseAppMenu();
    FWindow->ShowAppMenu();
    FWindow->RefreshBackstage();
    shows(1, "the menu opened again after the projects");
    FWindow->BackstageView->TabButton(FWindow->BackstageTabConnect)->click();
    EXPECT_FALSE(selector->isVisible()) << "the selector belongs to the recent tab";
    FWindow->BackstageView->TabButton(FWindow->BackstageTabRecent)->click();
    shows(1, "back on the recent tab");
}

TEST_F(MainWindowPagesTest, TheWindowListNamesOwnedWindowsAndEachPageWithItsSqlTabs) {
    TFormDataSet* a = NewPage();
    NewPage();
    FWindow->RenameActivePage(QStringLiteral("集計"));
    // The widget has no parent. Being registered with the main window as its owner is what puts it
    // into the list, and the test deletes it itself at the end.
    auto* tool = new QWidget;
    tool->setWindowTitle(QStringLiteral("SQLログ"));
    TFormRegistry::Instance().SetFormOwner(tool, FWindow);
    QString book;
    bool withTable = false;
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TFormExcelOutOption*>(QApplication::activeModalWidget()))
            d->BtnCancel->click();
    });
    FWindow->GetExcelOutOption(book, withTable); // makes the export options dialog, which is left out
    for (int round = 0; round < 2; ++round) {    // rebuilt from scratch each time it opens
        FWindow->ActWindowListPopup();
        QStringList texts;
        for (QAction* e : FWindow->MenuWindowList->actions())
            texts << (e->isSeparator() ? QStringLiteral("|") + e->text() : e->text());
        EXPECT_EQ(texts, (QStringList{"|", "SQLログ", "|ページリスト", "Page1", "集計"}));
    }
    // Index 3 is Page1, after the first separator, the tool window and the separator that heads
    // the page list.
    QAction* pageEntry = FWindow->MenuWindowList->actions().at(3);
    ASSERT_NE(pageEntry->menu(), nullptr);
    ASSERT_EQ(pageEntry->menu()->actions().size(), 1);
    EXPECT_EQ(pageEntry->menu()->actions().at(0)->text(), a->FrSql->TabCntSql->tabText(0));
    // Choosing the SQL tab entry brings its page to the front.
    pageEntry->menu()->actions().at(0)->trigger();
    // The second page was active until now, so this shows that the entry really switched pages.
    EXPECT_EQ(FWindow->ActivePage(), a);
    delete tool;
}

TEST_F(MainWindowPagesTest, ShowNullAndAlwaysEditReachEveryPageAndTheNextOne) {
    TFormDataSet* a = NewPage();
    ASSERT_TRUE(FWindow->ActShowNull->Checked());
    EXPECT_TRUE(a->FrDBGrid->ShowNull());
    FWindow->ActShowNull->Execute();
    EXPECT_FALSE(FWindow->ActShowNull->Checked());
    EXPECT_FALSE(a->FrDBGrid->ShowNull());
    ASSERT_NE(a->FrValueList, nullptr);
    EXPECT_FALSE(a->FrValueList->ShowNull());
    // This page is made while the option is off and has to start with it off, not with the
    // default.
    TFormDataSet* b = NewPage();
    EXPECT_FALSE(b->FrValueList->ShowNull());
    FWindow->ActShowNull->Execute();
    EXPECT_TRUE(a->FrDBGrid->ShowNull());
    EXPECT_TRUE(b->FrValueList->ShowNull());
    // This setting is a global that the fixture does not replace, so its value is remembered here
    // and put back at the end for the tests that follow.
    const bool sync = SimpleGridSettei.SelectSync;
    FWindow->ActEditEnterSync->Execute();
    EXPECT_EQ(SimpleGridSettei.SelectSync, !sync);
    EXPECT_EQ(FWindow->ActEditEnterSync->Checked(), !sync);
    SimpleGridSettei.SelectSync = sync;
}

TEST_F(MainWindowPagesTest, Screenshots) {
    AddSaved(QStringLiteral("SALES_DB"));
    AddSaved(QStringLiteral("old_sales"));
    SetHistory({"SALES_DB"});
    FWindow->show();
    NewPage();
    NewPage();
    SaveScreenshot(FWindow, QStringLiteral("MainWindowTwoPages"));
    FWindow->ShowAppMenu();
    FWindow->RefreshBackstage();
    // Apart from the two pictures, the test checks just that the menu opens and closes.
    EXPECT_TRUE(FWindow->AppMenuVisible());
    SaveScreenshot(FWindow, QStringLiteral("MainWindowAppMenu"));
    FWindow->CloseAppMenu();
    EXPECT_FALSE(FWindow->AppMenuVisible());
}

} // namespace

namespace {

// The window connected to a small SQLite database through a saved connection.
class ConnectedMainWindowTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldAutoSave = ApplicationSettei.AutoSqlLogSave;
        // Another global the private settings do not cover. It is switched off before the window
        // exists and restored in TearDown.
        ApplicationSettei.AutoSqlLogSave = false;
        const QString file = FData.filePath(QStringLiteral("sample.db"));
        {
            // The block ends the connection that fills the database before the window opens the
            // same file through its own.
            std::unique_ptr<TUniConnection> conn = MakeSqliteConnection(file);
            conn->Connect();
            Exec(*conn,
                 QStringLiteral("CREATE TABLE 部署 (部署コード INTEGER PRIMARY KEY, 部署名 VARCHAR(40))"));
            Exec(*conn, QStringLiteral("CREATE TABLE 社員 (社員番号 INTEGER PRIMARY KEY, 氏名 VARCHAR(40))"));
            // 部署 gets two rows, the record count a later test expects. 社員 stays empty, as it is
            // needed merely as a second table.
            Exec(*conn, QStringLiteral("INSERT INTO 部署 VALUES (1, '営業'), (2, '開発')"));
        }
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(QStringLiteral("SALES"), true);
        node.SetConnectionName(QStringLiteral("SALES"));
        node.SetConnectionType(QStringLiteral("UniDAC"));
        TUnidacConnectionMod::SetAsyncExec(node, false);
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nDatabase=%1\nUsername=u\nPassword=p\n").arg(file));
        // The node must be complete and the list reloaded before DoConnectExecute, which is given
        // nothing but the name SALES to find the connection.
        SettingInfo->GetConnectListFromXML();
        FWindow = new TFormMain(nullptr, false);
        FWindow->AfterConstruction();
        FWindow->DoConnectExecute(TConnectionMode::cmDB, QStringLiteral("SALES"), QString(), QString(), 0,
                                  true, false);
        FWindow->setWindowTitle(QStringLiteral("SALES"));
    }
    void TearDown() override {
        delete FWindow.data();
        SettingInfo = FOldSetting;
        FSetting.reset();
        // Comes last, so that closing the window still happens with the automatic log saving off.
        ApplicationSettei.AutoSqlLogSave = FOldAutoSave;
    }
    // Gives the table's position in the connection's DBTableList, with schema and catalog left
    // empty. Check the result before indexing the list with it.
    int TableIndex(const QString& name) {
        return FWindow->ConnectionMod()->GetTableIndex(QString(), QString(), name);
    }

    QTemporaryDir FData;
    bool FOldAutoSave = false;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    QPointer<TFormMain> FWindow;
};

TEST_F(ConnectedMainWindowTest, ATablePageIsCaptionedWithItsTableAndNamedWithItsIndex) {
    ASSERT_TRUE(FWindow->Connected());
    const int index = TableIndex(QStringLiteral("部署"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(FWindow->MakeFormDataSetName(index), QStringLiteral("部署:%1").arg(index));
    // Schema and catalog are passed on as the table list has them, so the page is matched to its
    // table and can be found again by the second call.
    const TTableInfo& info = FWindow->ConnectionMod()->DBTableList()[index];
    TFormDataSet* page = FWindow->ADDDataSetForm(info.SchemaName, info.CatalogName, info.TableName, true,
                                                 TSelectMode::smTable, true);
    EXPECT_EQ(page->Caption(), QStringLiteral("部署"));
    // Table pages carry image 86, while the SQL page made at the end of this test carries image 7.
    EXPECT_EQ(FWindow->PageCont->ImageIndex(FWindow->PageCont->ActivePageId()), 86);
    EXPECT_EQ(FWindow->ADDDataSetForm(info.SchemaName, info.CatalogName, info.TableName, true,
                                      TSelectMode::smTable, true),
              page);
    // A title given wins over the table's name.
    TFormDataSet* titled = FWindow->ADDDataSetForm(QString(), QString(), QStringLiteral("社員"), false,
                                                   TSelectMode::smTable, false, QStringLiteral("一覧"));
    EXPECT_EQ(titled->Caption(), QStringLiteral("一覧"));
    FWindow->ActNewSQLPageExecute();
    EXPECT_EQ(FWindow->PageCont->ImageIndex(FWindow->PageCont->ActivePageId()), 7);
}

TEST_F(ConnectedMainWindowTest, SwitchingTabsMakesThePageTableCurrentWhenTheSettingAsks) {
    SettingInfo->IXMLSetting().System().Other().SetTabTableSync(true);
    const int staff = TableIndex(QStringLiteral("社員"));
    const int dept = TableIndex(QStringLiteral("部署"));
    // Copies, not references, so both stay valid even if the connection's list changes while pages
    // are opened.
    const TTableInfo s = FWindow->ConnectionMod()->DBTableList()[staff];
    const TTableInfo d = FWindow->ConnectionMod()->DBTableList()[dept];
    FWindow->ADDDataSetForm(s.SchemaName, s.CatalogName, s.TableName, false, TSelectMode::smTable, false);
    FWindow->ADDDataSetForm(d.SchemaName, d.CatalogName, d.TableName, false, TSelectMode::smTable, false);
    FWindow->PageCont->setCurrentIndex(0);
    // The side list follows the tab in the idle work and not in the tab change itself. No event
    // loop is idle here, so it is called directly.
    FWindow->IdleWork();
    EXPECT_EQ(FWindow->FrFieldList->TableIndex(), staff);
    FWindow->PageCont->setCurrentIndex(1);
    FWindow->IdleWork();
    EXPECT_EQ(FWindow->FrFieldList->TableIndex(), dept);
    // Without the setting the side lists stay where they are.
    SettingInfo->IXMLSetting().System().Other().SetTabTableSync(false);
    FWindow->PageCont->setCurrentIndex(0);
    FWindow->IdleWork();
    // The active tab is now the 社員 page, but the field list still shows 部署.
    EXPECT_EQ(FWindow->FrFieldList->TableIndex(), dept);
}

TEST_F(ConnectedMainWindowTest, ClosingAPageLeavesTheConnectionAndTheOtherPagesWorking) {
    FWindow->ActNewSQLPageExecute();
    QPointer<TFormDataSet> first = FWindow->ActivePage();
    FWindow->ActNewSQLPageExecute();
    TFormDataSet* second = FWindow->ActivePage();
    first->OpenDataSet(QStringLiteral("SELECT * FROM 部署"), TSelectMode::smSQL, true, -1,
                       TCurrentMaxRecordCount::cmrAll);
    // Delivers what opening the query posted, so the first page is closed after its data has
    // arrived.
    QCoreApplication::sendPostedEvents();
    FWindow->PageCont->setCurrentIndex(0);
    FWindow->ActDeletePageExecute();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(FWindow->FormDataSetList(), std::vector<TFormDataSet*>{second});
    EXPECT_TRUE(FWindow->Connected());
    // Runs the same query on the connection both pages share. It would fail if closing the first
    // page had taken the connection or its data module along.
    second->OpenDataSet(QStringLiteral("SELECT * FROM 部署"), TSelectMode::smSQL, true, -1,
                        TCurrentMaxRecordCount::cmrAll);
    // One round may post work for the next, so several are run before the records are counted.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
    ASSERT_NE(second->DsMod(), nullptr);
    EXPECT_EQ(second->DsMod()->GetRecordCount(), 2);
}

TEST_F(ConnectedMainWindowTest, SavingAProjectProposesTheConnectionNameAndAsksAboutTheData) {
    FWindow->ActionList1->UpdateActions();
    EXPECT_TRUE(FWindow->ActSaveProject->Enabled()) << "the project unit saves a connected window";
    QString proposed, savedTo;
    bool savedData = false;
    // The save and the file chooser are replaced by handlers that note their arguments, so no
    // project file is written.
    FWindow->OnSaveProject = [&](TFormMain&, const QString& file, bool withData) {
        savedTo = file;
        savedData = withData;
    };
    // The first argument goes both ways: it comes in as the proposed name and leaves as the chosen
    // path. The return value tells whether a file was chosen.
    FWindow->OnChooseFile = [&](QString& io, const QString&, const QString&, const QString& ext, bool save) {
        EXPECT_TRUE(save);
        EXPECT_EQ(ext, QStringLiteral("ovp"));
        proposed = io;
        io = QStringLiteral("/tmp/売上.ovp");
        return true;
    };
    // Queued for the question whether to save the data as well. The yes has to arrive in the save
    // handler as withData.
    ScriptedDialogs().ExpectMessage(mrYes);
    EXPECT_TRUE(FWindow->ActSaveProject->Execute());
    EXPECT_EQ(proposed, QStringLiteral("SALES.ovp"));
    EXPECT_EQ(savedTo, QStringLiteral("/tmp/売上.ovp"));
    EXPECT_TRUE(savedData);
    EXPECT_EQ(ScriptedDialogs().Shown().back().Text, QStringLiteral("データも保存しますか？"));
    // A cancelled chooser ends the command without a question.
    FWindow->OnChooseFile = [](QString&, const QString&, const QString&, const QString&, bool) {
        return false;
    };
    // No answer is queued for the second run. An equal number of shown dialogs proves that the
    // question was not asked.
    const size_t shown = ScriptedDialogs().Shown().size();
    FWindow->ActSaveProject->Execute();
    EXPECT_EQ(ScriptedDialogs().Shown().size(), shown);
}

TEST_F(ConnectedMainWindowTest, ARecentSqlFileOpensInANewPageAndClosesTheMenu) {
    const QString file = FData.filePath(QStringLiteral("部署一覧.sql"));
    {
        // The file object lives in its own block, so the text is written out and the file closed
        // before the window reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SELECT * FROM 部署\n");
    }
    SettingInfo->IXMLSetting().System().Application().SqlHistory().Add(file);
    FWindow->ShowAppMenu();
    FWindow->RefreshBackstage();
    ASSERT_TRUE(FWindow->AppMenuVisible());
    ASSERT_EQ(FWindow->RbvgRecentSqlFileList->ItemCount(0), 1);
    // Activates the first entry of the first group, as a user's choice would. The list was filled
    // by the refresh above, after the file had been added to the history.
    EXPECT_TRUE(FWindow->RbvgRecentSqlFileList->Activate(0, 0));
    EXPECT_FALSE(FWindow->AppMenuVisible());
    // The window had no page before, so the single page is the one made for this file.
    ASSERT_EQ(FWindow->FormDataSetList().size(), 1u);
    TFormDataSet* page = FWindow->FormDataSetList().front();
    EXPECT_EQ(page->SelectMode(), TSelectMode::smSQL);
    bool found = false;
    // The tab is searched for by the file's base name among all SQL tabs, so the test does not
    // depend on its position or on anything added to the text.
    for (int i = 0; i < page->FrSql->TabCntSql->count(); ++i)
        found = found || page->FrSql->TabCntSql->tabText(i).contains(QStringLiteral("部署一覧"));
    EXPECT_TRUE(found);
}

TEST_F(ConnectedMainWindowTest, TheToolGroupNamesTheConnectionWhileConnected) {
    FWindow->RefreshBackstage();
    auto* tree = FWindow->RbvgToolList->findChild<QTreeWidget*>();
    // The group caption contains the connection's name, so it is built anew by the refresh rather
    // than being fixed text.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("アクティブ接続     [SALES]"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 8);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("データベース関連"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("その他の機能"));
}

} // namespace
