/*
 * Checks the entries of the window menu: their order and texts, the tag each one carries, the
 * images, and what is freed with them. The fixture registers two main windows with tool windows
 * and result pages, and buildWindowList turns them into a menu with the functions under test. A
 * tag, read with FormInfoOf, names the target window, its main window and the SQL tab index.
 * Choosing an entry runs the shared handler, which records the sender's tag for the test to
 * compare. The tests find entries by position, so the order in which SetUp creates the windows
 * matters.
 */
#include "Project/Main/foundation/ui/WindowMenu.h"

#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/ProgramImages.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

#include "tests/support/QtPrint.h"
#include <memory>

namespace {

// Stand-ins for the main window and the result page: what the window menu reads of them.
class TMainDouble : public QWidget, public IWindowMenuMainForm {
public:
    // Registers itself with the global form registry, through which buildWindowList later finds
    // the tool windows of this main window.
    explicit TMainDouble(const QString& title) {
        setWindowTitle(title);
        TFormRegistry::Instance().RegisterForm(this);
    }
};

class TPageDouble : public QWidget, public IWindowMenuPage {
public:
    // The main window is both the Qt parent, which frees the page, and the answer of PageMainForm.
    TPageDouble(QWidget* main, const QString& caption, const QStringList& tabs)
        : QWidget(main), FMain(main), FCaption(caption), FTabs(tabs) {}
    QString PageCaption() const override { return FCaption; }
    QWidget* PageMainForm() const override { return FMain; }
    QStringList SqlTabCaptions() const override { return FTabs; }

private:
    QWidget* FMain;
    QString FCaption;
    QStringList FTabs;
};

// Two main windows, each with tool windows it owns and result pages with SQL tabs.
class WindowMenuTest : public ::testing::Test {
protected:
    // The tool windows are registered in this order and listed in reverse, so FTool2 comes above
    // FTool1 in the menu.
    void SetUp() override {
        FActions.SetImages(FImages.ImLAll);
        FTool1 = ownedTool(FMain1.get(), "スキーマ一覧");
        // The "&" in the title is deliberate: in a menu text a single one would mark a shortcut
        // letter, so the entry must show it doubled.
        FTool2 = ownedTool(FMain1.get(), "SQLログ - 本番&検証");
        FOtherTool = ownedTool(FMain2.get(), "バルクインサート");
        FPage1 = new TPageDouble(FMain1.get(), "社員一覧", {"SQL1", "集計"});
        FPage2 = new TPageDouble(FMain1.get(), "部署", {"SQL1"});
        FPage3 = new TPageDouble(FMain2.get(), "売上", {"月次", "年次", "比較"});
        // The handler stores the tag itself, not a copy, so a test has to read FChosen while its
        // menu entries still exist.
        FExecute = [this](TAction* sender) { FChosen << FormInfoOf(sender); };
    }

    // The window gets no Qt parent; the registry alone records who owns it. That is the link
    // OwnedForms follows.
    QWidget* ownedTool(QWidget* owner, const QString& title) {
        auto* w = new QWidget;
        w->setWindowTitle(title);
        TFormRegistry::Instance().SetFormOwner(w, owner);
        return w;
    }

    // The window list of one main window, built as the main window builds it.
    void buildWindowList(QMenu& menu, QWidget* main, const QList<TPageDouble*>& pages) {
        // For FMain1 with both pages the result is: 0 separator, 1 FTool2, 2 FTool1, 3 the titled
        // separator, 4 and 5 the pages. Main windows are left out of the list, and without pages
        // the titled separator is left out as well.
        const QList<QWidget*> forms = TFormRegistry::Instance().OwnedForms(main);
        menu.addSeparator();
        for (qsizetype i = forms.size() - 1; i >= 0; --i)
            if (!dynamic_cast<IWindowMenuMainForm*>(forms[i]))
                AddWindowMenuItem(&FActions, &menu, forms[i], main, FExecute);
        if (pages.isEmpty())
            return;
        menu.addSeparator()->setText("ページリスト");
        for (TPageDouble* page : pages) {
            // A page entry opens a submenu, and its SQL tabs are added below the returned action.
            QAction* link = AddWindowMenuItem(&FActions, &menu, page, main, FExecute);
            AddSqlTabMenuItems(&FActions, link, page, main, FExecute);
        }
    }

    // Members are destroyed in reverse order: the windows go first, then the actions, and last the
    // image lists that the actions were given.
    TProgramImageLists FImages;
    TActionList FActions;
    std::unique_ptr<TMainDouble> FMain1 = std::make_unique<TMainDouble>("オルヴァンタ - 本番DB");
    std::unique_ptr<TMainDouble> FMain2 = std::make_unique<TMainDouble>("オルヴァンタ - 検証DB");
    QWidget* FTool1 = nullptr; // owned by FMain1 (freed with it)
    QWidget* FTool2 = nullptr;
    QWidget* FOtherTool = nullptr; // owned by FMain2
    TPageDouble* FPage1 = nullptr; // children of their main windows
    TPageDouble* FPage2 = nullptr;
    TPageDouble* FPage3 = nullptr;
    TAction::TNotifyEvent FExecute;
    QList<TFormInfo*> FChosen;
};

// One expected or found entry. An SqlIndex of -1 means the entry stands for a whole window and not
// for one of its SQL tabs.
struct TEntry {
    QString Text;
    QWidget* Target;
    QWidget* Main;
    int SqlIndex;
    int Image; // -1: none
};

// Walks each menu once and sorts what it finds into texts, page submenus and plain buttons, then
// compares the three with the table. Tool windows at the top level are expected to have no main
// window in their tag, while SQL tabs name the page's.
TEST_F(WindowMenuTest, EntriesOfEachMainWindowCarryWhatChoosingThemBringsForward) {
    QMenu menu1, menu2;
    buildWindowList(menu1, FMain1.get(), {FPage1, FPage2});
    buildWindowList(menu2, FMain2.get(), {FPage3});

    const struct {
        QMenu* Menu;
        QStringList Texts; // the top level: separators as "-", or their text
        QList<QList<TEntry>> Submenus;
        QList<TEntry> Buttons;
    } cases[] = {
        {&menu1,
         {"-", "SQLログ - 本番&&検証", "スキーマ一覧", "ページリスト", "社員一覧", "部署"},
         {{{"SQL1", FPage1, FMain1.get(), 0, -1}, {"集計", FPage1, FMain1.get(), 1, -1}},
          {{"SQL1", FPage2, FMain1.get(), 0, -1}}},
         {{"SQLログ - 本番&&検証", FTool2, nullptr, -1, WindowMenuFormImage},
          {"スキーマ一覧", FTool1, nullptr, -1, WindowMenuFormImage}}},
        {&menu2,
         {"-", "バルクインサート", "ページリスト", "売上"},
         {{{"月次", FPage3, FMain2.get(), 0, -1},
           {"年次", FPage3, FMain2.get(), 1, -1},
           {"比較", FPage3, FMain2.get(), 2, -1}}},
         {{"バルクインサート", FOtherTool, nullptr, -1, WindowMenuFormImage}}},
    };
    for (const auto& c : cases) {
        QStringList texts;
        QList<TEntry> buttons;
        QList<QList<TEntry>> submenus;
        for (QAction* a : c.Menu->actions()) {
            texts << (a->isSeparator() && a->text().isEmpty() ? QStringLiteral("-") : a->text());
            if (a->isSeparator())
                continue;
            TFormInfo* info = FormInfoOf(a);
            ASSERT_NE(info, nullptr) << a->text().toStdString();
            // An entry with a submenu stands for a page. It carries the page and its main window
            // with index -1, and the tabs below count from 0.
            if (QMenu* sub = a->menu()) {
                EXPECT_TRUE(dynamic_cast<IWindowMenuPage*>(info->TargetForm.data()));
                EXPECT_EQ(info->FormMain,
                          dynamic_cast<IWindowMenuPage*>(info->TargetForm.data())->PageMainForm());
                EXPECT_EQ(info->SQLIndex, -1);
                QList<TEntry> tabs;
                for (QAction* t : sub->actions()) {
                    TFormInfo* tab = FormInfoOf(t);
                    ASSERT_NE(tab, nullptr);
                    tabs << TEntry{t->text(), tab->TargetForm, tab->FormMain, tab->SQLIndex, -1};
                }
                submenus << tabs;
                continue;
            }
            // The menu holds the QAction that belongs to a TAction. Both must answer with the same
            // tag, because the handler gets the TAction as its sender.
            auto* action = qobject_cast<TAction*>(a->parent());
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(FormInfoOf(action), info);
            buttons << TEntry{a->text(), info->TargetForm, info->FormMain, info->SQLIndex,
                              action->ImageIndex()};
            EXPECT_FALSE(a->icon().isNull());
        }
        EXPECT_EQ(texts, c.Texts);
        // An ASSERT inside the lambda leaves just the lambda. A wrong size ends that one
        // comparison before an index runs past the end, and the test goes on.
        auto same = [](const QList<TEntry>& got, const QList<TEntry>& want) {
            ASSERT_EQ(got.size(), want.size());
            for (qsizetype i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].Text, want[i].Text);
                EXPECT_EQ(got[i].Target, want[i].Target) << got[i].Text.toStdString();
                EXPECT_EQ(got[i].Main, want[i].Main) << got[i].Text.toStdString();
                EXPECT_EQ(got[i].SqlIndex, want[i].SqlIndex) << got[i].Text.toStdString();
                // Tab entries are built with -1 on both sides, so there is no image to compare for
                // them.
                if (want[i].Image >= 0) {
                    EXPECT_EQ(got[i].Image, want[i].Image);
                }
            }
        };
        same(buttons, c.Buttons);
        ASSERT_EQ(submenus.size(), c.Submenus.size());
        for (qsizetype i = 0; i < submenus.size(); ++i)
            same(submenus[i], c.Submenus[i]);
    }
    // A tool window entry shows "&" as it stands.
    EXPECT_EQ(menu1.actions()[1]->iconText(), "SQLログ - 本番&&検証");
}

// With one page the last action is its submenu, where index 1 is 集計. Index 1 of the menu itself is
// FTool2, just below the separator. The handler must run once for each trigger, in the order they
// were made.
TEST_F(WindowMenuTest, ChoosingAnEntryRunsTheHandlerWithItsTag) {
    QMenu menu;
    buildWindowList(menu, FMain1.get(), {FPage1});
    QAction* pageLink = menu.actions().last();
    ASSERT_NE(pageLink->menu(), nullptr);
    pageLink->menu()->actions()[1]->trigger();
    menu.actions()[1]->trigger();
    ASSERT_EQ(FChosen.size(), 2);
    ASSERT_NE(FChosen[0], nullptr);
    EXPECT_EQ(FChosen[0]->TargetForm, FPage1);
    EXPECT_EQ(FChosen[0]->SQLIndex, 1);
    ASSERT_NE(FChosen[1], nullptr);
    EXPECT_EQ(FChosen[1]->TargetForm, FTool2);
}

TEST_F(WindowMenuTest, MainWindowsGetTheirOwnImageAndAreTheirOwnMainWindow) {
    QMenu menu;
    for (QWidget* main : {static_cast<QWidget*>(FMain1.get()), static_cast<QWidget*>(FMain2.get())}) {
        // FMain1 is passed as the main window both times. For the entry of FMain2 the tag must
        // still name FMain2, so the argument gives way when the target is itself a main window.
        QAction* entry = AddWindowMenuItem(&FActions, &menu, main, FMain1.get(), FExecute);
        ASSERT_NE(FormInfoOf(entry), nullptr);
        EXPECT_EQ(FormInfoOf(entry)->FormMain, main);
        EXPECT_EQ(FormInfoOf(entry)->TargetForm, main);
        EXPECT_EQ(qobject_cast<TAction*>(entry->parent())->ImageIndex(), WindowMenuMainFormImage);
        EXPECT_EQ(entry->text(), main->windowTitle());
    }
}

// The main window in a tag comes from the menu the entry is put into. Below the entry of FPage3 it
// is FMain2; directly in the untagged menu it stays null, although a main window was passed.
TEST_F(WindowMenuTest, AWindowBelowATaggedSubmenuTakesTheSubmenusMainWindow) {
    QMenu menu;
    QAction* link = AddWindowMenuItem(&FActions, &menu, FPage3, FMain2.get(), FExecute);
    QAction* entry = AddWindowMenuItem(&FActions, link->menu(), FOtherTool, FMain2.get(), FExecute);
    EXPECT_EQ(FormInfoOf(entry)->FormMain, FMain2.get());
    QAction* untagged = AddWindowMenuItem(&FActions, &menu, FTool1, FMain1.get(), FExecute);
    EXPECT_EQ(FormInfoOf(untagged)->FormMain, nullptr);
}

TEST_F(WindowMenuTest, FreeingTheEntriesFreesTheirTagsAndActions) {
    QMenu menu;
    // Lives on the stack without a parent, so deleting it together with the menu's own entries
    // would be an error.
    QAction foreign(QStringLiteral("よそのコマンド"), nullptr);
    menu.addAction(&foreign);
    buildWindowList(menu, FMain1.get(), {FPage1, FPage2});
    // QPointer turns null when its object is destroyed, which lets the test look at the entries,
    // tags and tabs after they were freed.
    QList<QPointer<QObject>> made;
    for (QAction* a : menu.actions()) {
        made << QPointer<QObject>(a);
        if (TFormInfo* info = FormInfoOf(a))
            made << QPointer<QObject>(info);
        if (QMenu* sub = a->menu())
            for (QAction* t : sub->actions())
                made << QPointer<QObject>(t) << QPointer<QObject>(FormInfoOf(t));
    }
    // Makes sure there were actions to free; otherwise the count of 0 below would prove nothing.
    ASSERT_GT(FActions.Count(), 0);
    // A copy of the list, since freeing an entry changes the menu's own list during the loop.
    const QList<QAction*> entries = menu.actions();
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        FreeWindowMenuItem(entries[i]);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_EQ(FActions.Count(), 0);
    for (const QPointer<QObject>& o : made)
        if (o != &foreign) {
            EXPECT_TRUE(o.isNull());
        }
    // The action another object owns only left the menu.
    EXPECT_EQ(foreign.text(), "よそのコマンド");
}

TEST_F(WindowMenuTest, TagsLetGoOfAWindowThatCloses) {
    QMenu menu;
    QAction* entry = AddWindowMenuItem(&FActions, &menu, FTool1, FMain1.get(), FExecute);
    // The window is freed while its entry stays in the menu. The tag must remain and its target
    // turn null, so that choosing the entry later does not reach a dead window.
    delete FTool1;
    FTool1 = nullptr;
    ASSERT_NE(FormInfoOf(entry), nullptr);
    EXPECT_TRUE(FormInfoOf(entry)->TargetForm.isNull());
}

TEST_F(WindowMenuTest, Screenshot) {
    QMenu menu;
    buildWindowList(menu, FMain1.get(), {FPage1, FPage2});
    // Index 4 is the first page, after the separator, two tool windows and the titled separator.
    // Its submenu gets a picture of its own.
    QMenu* pages = menu.actions()[4]->menu();
    ASSERT_NE(pages, nullptr);
    const QString path = SaveScreenshot(&menu, QStringLiteral("window_menu"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(SaveScreenshot(pages, QStringLiteral("window_menu_page"))));
}

} // namespace
