// The floating page window over real SQLite pages, with a double of the main window that records
// what it is given back. Questions are answered by the scripted dialog double.
#include "Project/Main/shell/FormFloatUnit.h"

#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/PageControl.h"
#include "Platform/Ui/StatusBar.h"
#include "Project/Main/page/FormDataSet.h"
#include "tests/support/CommandDump.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"
#include "tests/support/ScriptedDialogService.h"
#include "tests/support/SqliteTestConnection.h"
#include "tests/support/TestDatMod.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Runs the event loop by hand until follow-up work has drained. Deferred deletes are sent
// explicitly because processEvents alone does not deliver those posted outside a running loop, and
// the tests rely on windows being really gone. Five rounds are used because handling one event can
// post another, for example a deleteLater whose destructor queues a repaint.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A main window as the floating window and its pages see it: docked pages go into its tabs.
class TMainDouble : public IFormFloatOwner, public IFormDataSetMain {
public:
    // Must stay declared before Tabs and Status, whose initialisers take its address as parent.
    // Form owns both widgets, so the raw pointers need no delete of their own.
    QWidget Form;
    TPageControl* Tabs = new TPageControl(&Form);
    TStatusBar* Status = new TStatusBar(&Form, 9);
    // Filled by the fixture's Page(). Entries are compared by address and not dereferenced, so
    // this set decides ownership without touching the page.
    std::set<const TFormDataSet*> Pages;
    std::vector<QString> Docked;       // captions, in the order the pages came back
    std::vector<QString> ActiveAtDock; // the active tab's caption right after each one came back
    // One slot for each of the nine panels Status is built with, so a panel index runs from 0 to
    // 8.
    QString StatusTexts[9];

    TMainDouble() {
        auto* layout = new QVBoxLayout(&Form);
        layout->addWidget(Tabs);
        layout->addWidget(Status);
        Form.resize(600, 400);
        // As the main window: pages of its own only.
        Tabs->OnAcceptPage = [this](TPageControl* source, quint64 id) {
            // A source page that is no TFormDataSet casts to null, which is not in the set, so it
            // is refused as well.
            return Pages.count(qobject_cast<TFormDataSet*>(source->Page(id))) > 0;
        };
    }
    // As the main window, which frees its pages before its widgets.
    ~TMainDouble() {
        // Counts down because deleting a tab's widget removes the tab and shifts the later ones.
        // Doing it in the destructor body matters: the pages hold this object as their main, and
        // here its members and widgets still exist.
        for (int i = Tabs->count() - 1; i >= 0; --i)
            delete Tabs->widget(i);
    }
    QWidget* Window() override { return &Form; }
    // The caption is recorded before the page is touched and the active tab after it is activated,
    // so Docked and ActiveAtDock hold equal entries only if each page really became active on its
    // return. The page's own status bar is hidden because the main window has one.
    void DockToPage(TFormDataSet* page) override {
        Docked.push_back(page->Caption());
        if (page->StatusBar1)
            page->StatusBar1->hide();
        // Activation goes by the id AddPage hands back, so it does not depend on the position at
        // which the tab was placed.
        const quint64 id = Tabs->AddPage(page, page->Caption());
        page->show();
        Tabs->SetActivePage(id);
        ActiveAtDock.push_back(Tabs->tabText(Tabs->currentIndex()));
    }
    TStatusBar* MainStatusBar() override { return Status; }
    bool OwnsPage(const TFormDataSet* page) const override { return Pages.count(page) > 0; }
    bool IsActiveFormDataSet(const TFormDataSet& page) const override {
        return Tabs->currentWidget() == &page;
    }
    // Keeps a copy beside the real panel, which lets a test clear the copies and see which panels
    // are written afterwards.
    void SetMainStatusText(int panel, const QString& text) override {
        StatusTexts[panel] = text;
        Status->SetPanelText(panel, text);
    }
    void ShowFetchSettings(TFormDataSet&, int) override {}
    bool GetExcelOutOption(QString&, bool&) override { return false; }
    void SetCurrentExcelBookName(const QString&) override {}
};

class FloatingWindow : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FDb.Start(QStringLiteral("浮動接続"));
        FDb.Sql("CREATE TABLE 社員 (id INTEGER PRIMARY KEY, 氏名 TEXT)");
        FDb.Sql("INSERT INTO 社員 VALUES (1, '山田'), (2, '佐藤'), (3, '鈴木')");
        // A borrowed pointer: the connection belongs to FDb, so FDb has to stay started for as
        // long as any page uses FDat.
        FDat.Conn = FDb.Conn.get();
        FMain = std::make_unique<TMainDouble>();
        FMain->Form.show();
    }
    void TearDown() override {
        // The order matters. The floating window goes first, while the main window it reports to
        // still exists, then the main window with its docked pages, then the deferred deletes. The
        // database stops only when no page is left to use it. A window that already closed leaves
        // a null pointer here, and deleting null does nothing.
        delete FFloat.data();
        FMain.reset();
        settle();
        FDb.Stop();
        // The scripted dialogs are shared outside the fixture, so answers and records left over
        // would otherwise reach the next test.
        ScriptedDialogs().Clear();
    }
    // A page of main that has run its select.
    TFormDataSet* Page(TMainDouble& main, const QString& caption, const QString& sql = "SELECT * FROM 社員") {
        // Created without a parent, so the caller has to put it into a window that will own it, or
        // delete it. It is entered in main.Pages before it is returned, since OwnsPage and the tab
        // control's accept check look there.
        auto* page = new TFormDataSet(nullptr, &FDat, TSelectMode::smSQL, &main);
        page->SetCaption(caption);
        main.Pages.insert(page);
        page->OpenDataSet(sql, TSelectMode::smSQL, true, -1, TCurrentMaxRecordCount::cmrNon);
        settle();
        return page;
    }
    // A floating window of FMain holding pages captioned as given, the last one active.
    TFormFloat& Float(const QStringList& captions) {
        // The window frees itself on closing or on losing its last tab. The returned reference is
        // therefore valid only until then, and tests ask FFloat, which turns null, whether the
        // window is gone.
        FFloat = new TFormFloat(FMain.get(), "浮動接続", QRect(100, 100, 640, 420));
        for (const QString& c : captions)
            FFloat->AddFormDataSet(Page(*FMain, c));
        FFloat->show();
        settle();
        return *FFloat;
    }
    QStringList Captions(const TFormFloat& f) {
        QStringList out;
        for (int i = 0; i < f.PageCount(); ++i)
            out << f.FormDataSet(i)->Caption();
        return out;
    }
    // Sends a drop of a page tab on the floating window's tab bar; returns whether it was taken.
    bool DropTab(TPageControl& from, quint64 pageId) {
        QMimeData mime;
        // The payload is text: the source control's id, a space, then the page id, so control 3
        // and page 12 give "3 12".
        mime.setData(TPageControl::PageMimeType,
                     QByteArray::number(from.ControlId()) + ' ' + QByteArray::number(pageId));
        TPageControl* target = FFloat->PageCont;
        // The centre of the first tab, converted from tab bar to page control coordinates because
        // the events are sent to the control. The window needs at least one tab for this.
        const QPointF at(target->tabBar()->mapTo(target, target->tabBar()->tabRect(0).center()));
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Sent even when the enter event was refused, so the drop handler has to make its own
        // decision too. The result is true only if both events were accepted.
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }

    QTemporaryDir FDir; // the files the tests drop
    TSqliteTestConnection FDb;
    TTestDatMod FDat;
    std::unique_ptr<TMainDouble> FMain;
    QPointer<TFormFloat> FFloat;
};

TEST_F(FloatingWindow, APageAddedBecomesTheActiveTabAndShowsItsOwnStatusBar) {
    TFormFloat& f = Float({"社員一覧"});
    EXPECT_EQ(f.windowTitle(), "浮動接続");
    EXPECT_EQ(f.geometry(), QRect(100, 100, 640, 420));
    TFormDataSet* second = Page(*FMain, "部署一覧");
    // Float() has already shown the window, so this covers adding to a visible window, while the
    // first page was added before it was shown.
    f.AddFormDataSet(second);
    settle();
    EXPECT_EQ(Captions(f), (QStringList{"社員一覧", "部署一覧"}));
    EXPECT_EQ(f.ActiveFormDataSet(), second);
    EXPECT_EQ(f.PageCont->tabText(1), "部署一覧");
    EXPECT_TRUE(f.PageCont->isVisible());
    EXPECT_TRUE(second->StatusBar1->isVisible()) << "a floating page shows its own status bar";
    EXPECT_TRUE(second->Floating());
    EXPECT_FALSE(f.StatusBar1->isVisible());
    EXPECT_EQ(f.PageCont->ImageIndex(f.PageCont->PageIdAt(1)), 7) << "an SQL page's tab picture";
    EXPECT_EQ(TFormRegistry::Instance().FormOwner(&f), &FMain->Form);
    EXPECT_EQ(f.parentWidget(), nullptr) << "a window of its own, owned through the registry";
}

TEST_F(FloatingWindow, OnlyTheActivePageHasItsActionsAndItsStatusReachesTheMainWindow) {
    TFormFloat& f = Float({"一", "二"});
    // A page without any action list would also count as suspended. The opposite answers for the
    // same two pages after the tab switch rule that out.
    auto suspended = [](TFormDataSet* page) {
        for (TActionList* list : page->findChildren<TActionList*>())
            if (list->State() != TActionListState::asSuspended)
                return false;
        return true;
    };
    EXPECT_TRUE(suspended(f.FormDataSet(0)));
    EXPECT_FALSE(suspended(f.FormDataSet(1)));
    // Wipes what was written while the window was being built, so the texts checked below can only
    // come from the tab switch.
    for (QString& t : FMain->StatusTexts)
        t.clear();
    f.PageCont->setCurrentIndex(0);
    settle();
    EXPECT_FALSE(suspended(f.FormDataSet(0)));
    EXPECT_TRUE(suspended(f.FormDataSet(1)));
    EXPECT_EQ(FMain->StatusTexts[0], "浮動接続") << "the active page copied its panels";
    EXPECT_EQ(FMain->StatusTexts[6], f.FormDataSet(0)->StatusText(6));
    // Without this, the comparison above would also pass with two empty strings.
    EXPECT_FALSE(FMain->StatusTexts[6].isEmpty());
}

TEST_F(FloatingWindow, ClosingTheWindowGivesEveryPageBackLastFirstEachBecomingActive) {
    TFormFloat& f = Float({"一", "二", "三"});
    // Taken before closing, because f is no longer usable afterwards. As guarded pointers they
    // show whether each page outlived the window.
    QPointer<TFormDataSet> pages[] = {f.FormDataSet(0), f.FormDataSet(1), f.FormDataSet(2)};
    EXPECT_TRUE(f.close()) << "a floating window may always close";
    settle();
    EXPECT_EQ(FMain->Docked, (std::vector<QString>{"三", "二", "一"}));
    EXPECT_EQ(FMain->ActiveAtDock, (std::vector<QString>{"三", "二", "一"}));
    EXPECT_TRUE(FFloat.isNull()) << "the window is freed";
    for (auto& p : pages) {
        ASSERT_FALSE(p.isNull()) << "a page given back lives on in the main window";
        EXPECT_FALSE(p->Floating());
        EXPECT_GE(FMain->Tabs->indexOf(p), 0);
    }
}

TEST_F(FloatingWindow, ClosingTheOnlyPageGivesItBackAndTheWindowGoes) {
    TFormFloat& f = Float({"社員一覧"});
    f.activateWindow();
    settle();
    // Both branches have to lead to the same end state, so the checks below hold with or without
    // window activation.
    if (f.isActiveWindow())
        EXPECT_TRUE(f.ActDeletePage->Execute());
    else
        f.ActDeletePageExecute(); // the platform gives no activation: run the handler itself
    settle();
    EXPECT_EQ(FMain->Docked, std::vector<QString>{"社員一覧"});
    EXPECT_TRUE(FFloat.isNull());
}

TEST_F(FloatingWindow, ThePagesOwnCloseGivesItBack) {
    TFormFloat& f = Float({"一", "二"});
    // Page 0 is not the active one here, since Float() leaves the last page active. The page that
    // was closed must be given back, not the one in front.
    f.FormDataSet(0)->Close();
    settle();
    EXPECT_EQ(FMain->Docked, std::vector<QString>{"一"});
    EXPECT_EQ(Captions(f), QStringList{"二"});
}

TEST_F(FloatingWindow, ClosingTheOtherPagesKeepsTheActiveOneAndClosingAllEmptiesTheWindow) {
    TFormFloat& f = Float({"一", "二", "三", "四"});
    f.PageCont->setCurrentIndex(1);
    settle();
    // Brings the Enabled states up to date by hand, so that the checks do not depend on when the
    // application would refresh them.
    f.ActionList1->UpdateActions();
    EXPECT_TRUE(f.ActDeleteOtherPage->Enabled());
    EXPECT_TRUE(f.ActDeleteOtherPage->Execute());
    settle();
    // Of the indexes 0 to 3, index 1 is kept and the rest leave from the end: 3, 2, then 0.
    EXPECT_EQ(FMain->Docked, (std::vector<QString>{"四", "三", "一"}));
    EXPECT_EQ(Captions(f), QStringList{"二"});
    f.ActionList1->UpdateActions();
    EXPECT_FALSE(f.ActDeleteOtherPage->Enabled()) << "one tab: no other page";
    EXPECT_TRUE(f.ActDeleteAllPage->Enabled());
    EXPECT_TRUE(f.ActDeleteAllPage->Execute());
    settle();
    EXPECT_EQ(FMain->Docked.back(), "二");
    EXPECT_TRUE(FFloat.isNull()) << "the window goes with its last tab";
}

TEST_F(FloatingWindow, RenamingAskesForTheNameAndTheTabAndPageTakeIt) {
    TFormFloat& f = Float({"社員一覧"});
    // The answer has to be queued before the handler runs, because the dialog is answered from the
    // script during the call.
    ScriptedDialogs().ExpectInput({"新しい名前"});
    f.ActPageNameChangeExecute();
    ASSERT_EQ(ScriptedDialogs().Shown().size(), 1u);
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Caption, "ページ名");
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Prompts, QStringList{"名前を入力してください。"});
    // The input starts out with the present caption, so the user edits the old name.
    EXPECT_EQ(ScriptedDialogs().Shown()[0].Values, QStringList{"社員一覧"});
    EXPECT_EQ(f.PageCont->tabText(0), "新しい名前");
    EXPECT_EQ(f.ActiveFormDataSet()->Caption(), "新しい名前");
    // The false makes the dialog end as cancelled although it carries a text, which proves that
    // the text is ignored.
    ScriptedDialogs().ExpectInput({"取消"}, false);
    f.ActPageNameChangeExecute();
    EXPECT_EQ(f.PageCont->tabText(0), "新しい名前") << "cancel keeps the name";
}

TEST_F(FloatingWindow, APageOfAnotherMainWindowCannotBeDropped) {
    TFormFloat& f = Float({"一"});
    TMainDouble other;
    TFormDataSet* foreign = Page(other, "他の窓");
    other.DockToPage(foreign);
    EXPECT_FALSE(DropTab(*other.Tabs, other.Tabs->PageIdAt(0)));
    EXPECT_EQ(Captions(f), QStringList{"一"});
    EXPECT_EQ(other.Tabs->PageCount(), 1);

    TFormDataSet* own = Page(*FMain, "自分の窓");
    FMain->DockToPage(own);
    // Uses the same route and payload form as the refused drop above, so the refusal there came
    // from who owns the page and not from a malformed event.
    ASSERT_TRUE(DropTab(*FMain->Tabs, FMain->Tabs->PageIdAt(0)));
    settle();
    EXPECT_EQ(Captions(f), (QStringList{"自分の窓", "一"})) << "placed on the tab under the mouse";
    EXPECT_EQ(f.ActiveFormDataSet(), own);
    EXPECT_TRUE(own->Floating());
    EXPECT_EQ(FMain->Tabs->PageCount(), 0);
    own->Close();
    settle();
    EXPECT_EQ(FMain->Docked.back(), "自分の窓") << "a dropped-in page gives itself back like the others";
    // The page is still docked in other. Deleting it takes its tab away, so the destructor of
    // other finds nothing left to free.
    delete foreign;
}

TEST_F(FloatingWindow, APageDraggedToTheMainWindowLeavesAndTheEmptyWindowGoes) {
    TFormFloat& f = Float({"一"});
    TFormDataSet* page = f.FormDataSet(0);
    // The page object itself moves to the other control, so the pointer taken above stays usable
    // after the floating window is gone.
    ASSERT_TRUE(f.PageCont->MovePage(f.PageCont->PageIdAt(0), FMain->Tabs));
    settle();
    EXPECT_FALSE(page->Floating());
    EXPECT_FALSE(page->OnClose) << "no longer this window's to give back";
    EXPECT_TRUE(FFloat.isNull());
}

TEST_F(FloatingWindow, DroppedFilesOpenInTheActivePageOneByOne) {
    TFormFloat& f = Float({"一", "二"});
    const QString good = FDir.filePath("社員.sql");
    {
        // The inner scope closes the file, which puts its content on disk before the drop reads
        // it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("SELECT 氏名 FROM 社員;\n").toUtf8());
    }
    const QString missing = FDir.filePath("ない.sql");
    // A name of 304 characters that is not created either. Only one dialog is expected in the
    // whole test, so this entry must be passed over without a message of its own.
    const QString tooLong = FDir.filePath(QString(300, u'a') + ".sql");
    TFormDataSet* active = f.ActiveFormDataSet();
    ScriptedDialogs().ExpectMessage(mrOk); // the missing file's error
    QMimeData mime;
    // The readable file comes last, so it opens only if neither of the two before it ends the
    // loop.
    mime.setUrls({QUrl::fromLocalFile(missing), QUrl::fromLocalFile(tooLong), QUrl::fromLocalFile(good)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &dropped);
    settle();
    EXPECT_EQ(ScriptedDialogs().Pending(), 0) << "the missing file was reported";
    EXPECT_EQ(active->FrSql->Editor1->Text(), "SELECT 氏名 FROM 社員;\n") << "the next file still opened";
    // The page's own select is "SELECT * FROM 社員", which lacks this column name, so finding it
    // would mean that the file was opened here too.
    EXPECT_FALSE(f.FormDataSet(0)->FrSql->Editor1->Text().contains("氏名"))
        << "only the active page opens files";

    // Has no pages, hence no active one. The dialog count below stays at the one message from the
    // drop, so no error is shown either.
    TFormFloat empty(FMain.get(), "空", QRect());
    empty.FilesDropped({good}); // nothing to open them in: nothing happens
    EXPECT_EQ(ScriptedDialogs().Shown().size(), 1u);
}

TEST_F(FloatingWindow, ARightClickOnATabActivatesItAndOpensThePopupThere) {
    TFormFloat& f = Float({"一", "二"});
    QTabBar* tabs = f.PageCont->tabBar();
    EXPECT_EQ(f.FMouseClickPageIndex, -1);
    // Float() leaves tab 1 active, so a right click on tab 0 has to cause a visible switch.
    const QPoint first = tabs->tabRect(0).center();
    QTest::mousePress(tabs, Qt::RightButton, {}, first);
    EXPECT_EQ(f.PageCont->currentIndex(), 0) << "right button down activates the tab";
    QTest::mouseRelease(tabs, Qt::RightButton, {}, first);
    settle();
    EXPECT_EQ(f.FMouseClickPageIndex, 0);
    EXPECT_TRUE(f.PopupMenu1->isVisible());
    QStringList items;
    for (QAction* a : f.PopupMenu1->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"このページを閉じる", "名前変更", "すべての残りのページを閉じる",
                                  "すべてのページを閉じる"}));
    // An open popup would stay on screen into the teardown and the following tests.
    f.PopupMenu1->close();
}

TEST_F(FloatingWindow, TheMainWindowTakesItsFloatingWindowsWithIt) {
    Float({"一"});
    // Frees the main form, which owns the floating window through the form registry although it is
    // not its Qt parent. TearDown then meets two null pointers and has nothing left to delete.
    FMain.reset();
    settle();
    EXPECT_TRUE(FFloat.isNull());
}

TEST_F(FloatingWindow, Screenshot) {
    TFormFloat& f = Float({"社員一覧", "部署一覧"});
    f.PageCont->setCurrentIndex(0);
    f.resize(760, 480);
    settle();
    const QString path = SaveScreenshot(&f, "FormFloat");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace

namespace {

// The page popup runs the window's own commands, each once by its id; the whole picture is
// written beside the screenshots as float_commands.txt.
TEST_F(FloatingWindow, EveryPopupEntryRunsACommandOfTheWindow) {
    TFormFloat& f = Float({"一", "二"});
    f.ActionList1->UpdateActions();
    QSet<QString> ids;
    for (TAction* a : f.ActionList1->Actions()) {
        EXPECT_FALSE(ids.contains(a->Name())) << a->Name().toStdString();
        ids.insert(a->Name());
    }
    EXPECT_EQ(ids.size(), 4);
    int entries = 0;
    for (QAction* a : f.PopupMenu1->actions()) {
        if (a->isSeparator())
            continue;
        // The popup entry's object name is the command id. Comparing the QAction pointers as well
        // makes sure that the entry is the command's own action and not a look-alike with the same
        // id.
        TAction* command = f.ActionList1->Find(a->objectName());
        EXPECT_TRUE(command && command->Action() == a) << a->text().toStdString();
        ++entries;
    }
    // Together with the four distinct ids above, this ties the number of popup entries to the
    // number of commands.
    EXPECT_EQ(entries, 4);
    QDir().mkpath(ScreenshotFolder());
    QFile file(QDir(ScreenshotFolder()).filePath(QStringLiteral("float_commands.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        (DumpCommands(*f.ActionList1) + QStringLiteral("popup\n") + DumpPlacements(f.PopupMenu1)).toUtf8());
}

} // namespace
