// A main window's result pages offscreen, with the scripted dialogs: reusing a table's page,
// numbering new pages, the tab history through the tabs, closing, renaming, floating and docking
// back, zooming, the tool windows' captions, the export options, the application menu's lists
// (a temporary settings file with saved connections and histories) and screenshots.
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/PageControl.h"
#include "Project/Main/data-access/UnidacConnectionMod.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/shell/BackstageLists.h"
#include "Project/Main/shell/ExcelOutOption.h"
#include "Project/Main/shell/FormFloatUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/page/FormDataSet.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}

namespace {

class MainWindowPagesTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FWindow = new TFormMain(nullptr, false);
        FWindow->AfterConstruction();
        FWindow->resize(1000, 700);
    }
    void TearDown() override {
        delete FWindow.data();
        SettingInfo = FOldSetting;
        FSetting.reset();
    }
    void AddSaved(const QString& name) {
        TXMLConnectionType node = SettingInfo->GetConnectionXMLNode(name, true);
        node.SetConnectionName(name);
        node.SetConnectionType(QStringLiteral("UniDAC"));
        TUnidacConnectionMod::SetConnectionNode(
            node, QStringLiteral("ProviderName=SQLite\nServer=host-%1\nDatabase=%1.db\n").arg(name));
        SettingInfo->GetConnectListFromXML();
    }
    void SetHistory(const QStringList& names) {
        const TXMLConnectHistoryType h = SettingInfo->IXMLSetting().System().Application().ConnectHistory();
        while (h.Count() > 0)
            h.Delete(0);
        for (const QString& n : names)
            h.Add(n);
    }
    QStringList Captions(TBackstageGallery* g, int group) {
        QStringList out;
        auto* tree = g->findChild<QTreeWidget*>();
        QTreeWidgetItem* top = tree->topLevelItem(group);
        for (int i = 0; i < top->childCount(); ++i)
            out << top->child(i)->text(0);
        return out;
    }
    QStringList TabTexts() {
        QStringList out;
        for (int i = 0; i < FWindow->PageCont->count(); ++i)
            out << FWindow->PageCont->tabText(i);
        return out;
    }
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
    TFormDataSet* a = FWindow->ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    TFormDataSet* b = FWindow->ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    EXPECT_NE(a, b);
    EXPECT_EQ(FWindow->PageCont->count(), 4);
    // Without a connection every untitled page is a new page.
    EXPECT_EQ(TabTexts(), (QStringList{"NewPage", "NewPage", "NewPage", "NewPage"}));
    EXPECT_EQ(FWindow->GetFormDataSets("main", "", "T1"), t1);
    EXPECT_EQ(FWindow->GetFormDataSets("main", "", "t1"), nullptr);
}

TEST_F(MainWindowPagesTest, NewPagesAreNumberedOnAfterOneIsClosed) {
    NewPage();
    NewPage();
    FWindow->ActDeletePageExecute();
    NewPage();
    NewPage();
    EXPECT_EQ(TabTexts(), (QStringList{"Page1", "Page3", "Page4"}));
    EXPECT_EQ(FWindow->PageCount(), 4);
}

TEST_F(MainWindowPagesTest, BackAndForwardFollowTheTabsAndSkipClosedOnes) {
    TFormDataSet* a = NewPage();
    TFormDataSet* b = NewPage();
    TFormDataSet* c = NewPage();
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
    FWindow->PageCont->setCurrentIndex(0);
    FWindow->ActPageBackExecute();
    EXPECT_EQ(FWindow->ActivePage(), b);
    for (int i = 0; i < FWindow->History().Count(); ++i)
        EXPECT_GE(FWindow->PageCont->IndexOf(FWindow->History().Item(i)), 0);
}

TEST_F(MainWindowPagesTest, ClosingTheOtherPagesKeepsTheActiveOneAndClosingAllHidesTheTabs) {
    NewPage();
    TFormDataSet* keep = NewPage();
    NewPage();
    FWindow->PageCont->setCurrentIndex(1);
    QPointer<TFormDataSet> gone = FWindow->FormDataSetList().front();
    FWindow->ClosePages(true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(FWindow->FormDataSetList(), std::vector<TFormDataSet*>{keep});
    EXPECT_EQ(TabTexts(), QStringList{"Page2"});
    FWindow->ClosePages(false);
    EXPECT_TRUE(FWindow->FormDataSetList().empty());
    EXPECT_TRUE(FWindow->PageCont->isHidden());
    EXPECT_EQ(FWindow->History().Count(), 0);
}

TEST_F(MainWindowPagesTest, RenameAsksForTheNameAndCancelKeepsIt) {
    TFormDataSet* page = NewPage();
    ScriptedDialogs().ExpectInput({QStringLiteral("売上集計")});
    FWindow->ActPageNameChange->Execute();
    EXPECT_EQ(page->Caption(), QStringLiteral("売上集計"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("売上集計")});
    ASSERT_FALSE(ScriptedDialogs().Shown().empty());
    EXPECT_EQ(ScriptedDialogs().Shown().back().Caption, QStringLiteral("ページ名"));
    EXPECT_EQ(ScriptedDialogs().Shown().back().Values, QStringList{"Page1"});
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // A page of another window is never taken in by a drag.
    TFormMain other(nullptr, false);
    other.AfterConstruction();
    TFormDataSet* foreign = other.ADDDataSetForm("", "", "", true, TSelectMode::smSQL, true);
    EXPECT_FALSE(FWindow->AcceptsDraggedPage(other.PageCont, other.PageCont->ActivePageId()));
    EXPECT_TRUE(other.AcceptsDraggedPage(other.PageCont, other.PageCont->ActivePageId()));
    EXPECT_TRUE(other.OwnsPage(foreign));
}

TEST_F(MainWindowPagesTest, ZoomingInAndOutComesBackToTheSameSize) {
    NewPage();
    std::vector<std::pair<QPointer<QWidget>, double>> before;
    for (QWidget* child : FWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            before.emplace_back(child, child->font().pointSizeF());
    ASSERT_FALSE(before.empty());
    FWindow->ActZoomInExecute();
    EXPECT_GT(before.front().first->font().pointSizeF(), before.front().second);
    FWindow->ActZoomOutExecute();
    for (auto& [w, size] : before)
        if (w)
            EXPECT_NEAR(w->font().pointSizeF(), size, 0.01) << w->objectName();
}

TEST_F(MainWindowPagesTest, AToolWindowShowsTheWindowCaptionOnce) {
    FWindow->setWindowTitle(QStringLiteral("SALES"));
    QWidget tool;
    FWindow->ToolWindowCaption(&tool, QStringLiteral("スクリプト"));
    FWindow->ToolWindowCaption(&tool, QStringLiteral("スクリプト"));
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("SALES:スクリプト"));
    EXPECT_FALSE(FWindow->ActScriptExec->Update() && FWindow->ActScriptExec->Enabled());
}

TEST_F(MainWindowPagesTest, TheExportOptionsShowTheLastBookAndHandBackTheChoice) {
    FWindow->SetCurrentExcelBookName(QStringLiteral("月次.xlsx"));
    QString shownBook;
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
    EXPECT_FALSE(FWindow->GetExcelOutOption(book, withTable));
}

TEST_F(MainWindowPagesTest, TheConnectionGalleryFiltersAndShowsAtMostSixRecent) {
    for (const char* n : {"SALES_DB", "old_sales", "TEST", "A", "B", "C", "D", "E"})
        AddSaved(QString::fromLatin1(n));
    SetHistory({"A", "", "gone", "B", "C", "D", "E", "TEST"});
    FWindow->FillConnectionGallery(QString());
    // Six entries counted: two of them blank or deleted, so four shown.
    EXPECT_EQ(Captions(FWindow->RbvgConnectionList, 0), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(Captions(FWindow->RbvgConnectionList, 1),
              (QStringList{"E", "D", "C", "B", "A", "TEST", "old_sales", "SALES_DB"}));
    FWindow->FillConnectionGallery(QStringLiteral("sal"));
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
    EXPECT_EQ(Captions(FWindow->RbvgRecentConnectionList, 0), (QStringList{"SALES_DB", "gone"}));
    EXPECT_EQ(Captions(FWindow->RbvgRecentSqlFileList, 0), QStringList{QStringLiteral("月次.集計")});
    EXPECT_EQ(Captions(FWindow->RbvgRecentProjectList, 0), QStringList{"sales"});
    const QList<TBackstageEntry> files = RecentFileEntries(app.SqlHistory(), QStringLiteral("月次"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].Description, QStringLiteral("/data/月次.集計.sql"));
    EXPECT_EQ(files[0].ImageIndex, RecentFileImage);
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
    EXPECT_TRUE(FWindow->AppMenuVisible());
    SaveScreenshot(FWindow, QStringLiteral("MainWindowAppMenu"));
    FWindow->CloseAppMenu();
    EXPECT_FALSE(FWindow->AppMenuVisible());
}

} // namespace
