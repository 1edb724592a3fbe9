/*
 * Drives the backstage widgets as a user or a caller would and reads their state back: a gallery
 * of grouped items bound to actions, a stage with exclusive tabs and command buttons, and a
 * selector that pairs items with lists. Gallery items are addressed by the group number AddGroup
 * returned and by their position in that group. Tests that measure widths or ask whether a page is
 * visible show the widget first and let events run, because layout and visibility settle only
 * then. The screenshot tests at the end save a picture and check just that it can be read back.
 */
#include "Platform/Ui/Backstage.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ProgramImages.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(BackstageGallery, ItemsRunTheActionTheyWereBoundTo) {
    TActionList list;
    std::vector<QString> ran;
    // Builds an action whose handler records the name of the action it is handed, so the order of
    // names in ran shows which action each activation reached.
    auto make = [&](const char* name) {
        TAction* a = list.Add(name);
        a->SetCaption("同じ名前"); // captions alike on purpose: binding is not by caption
        a->OnExecute = [&ran](TAction* s) { ran.push_back(s->Name()); };
        return a;
    };
    TAction* first = make("ActFirst");
    TAction* second = make("ActSecond");
    TBackstageGallery gallery;
    const int g = gallery.AddGroup("最近使ったファイル");
    gallery.AddItem(g, first, "同じ名前", "a.sql", "");
    gallery.AddItem(g, second, "同じ名前", "b.sql", "");
    // Activated in the reverse of the order added: item 1 gives ActSecond, then item 0 gives
    // ActFirst. Had the gallery looked actions up by caption, both calls would have reached the
    // same one.
    EXPECT_TRUE(gallery.Activate(g, 1));
    EXPECT_TRUE(gallery.Activate(g, 0));
    EXPECT_EQ(ran, (std::vector<QString>{"ActSecond", "ActFirst"}));
    // The item stays in the gallery after its action is deleted, so position 1 is still valid and
    // gives false instead of an exception.
    delete second;
    EXPECT_FALSE(gallery.Activate(g, 1)) << "an item whose action is gone does nothing";
    first->SetEnabled(false);
    EXPECT_FALSE(gallery.Activate(g, 0)) << "a disabled action does not run";
    // False means a valid item that cannot run; a bad position throws. The group holds items 0 and
    // 1, so 2 is one past the end, and no group 3 was added.
    EXPECT_THROW(gallery.Activate(g, 2), EArgumentException);
    EXPECT_THROW(gallery.Activate(3, 0), EArgumentException);
}

TEST(BackstageGallery, FilterHidesItemsAndEmptyGroups) {
    TActionList list;
    TAction* a = list.Add("ActOpen");
    TBackstageGallery gallery;
    const int files = gallery.AddGroup("ファイル");
    gallery.AddItem(files, a, "社員一覧.sql", "/home/user/社員一覧.sql", "");
    gallery.AddItem(files, a, "Report.SQL", "/tmp/report.sql", "");
    const int folders = gallery.AddGroup("フォルダ");
    gallery.AddItem(folders, a, "作業", "/home/user/作業", "");
    // Visible lists the expected state of the two files, then of the folder. With "/home/user" the
    // first file and the folder match by their paths, while the second file lies under /tmp and is
    // hidden.
    const struct {
        const char* Filter;
        bool Visible[3];
    } cases[] = {
        {"", {true, true, true}},
        {"社員", {true, false, false}},
        {"report", {false, true, false}},    // case does not matter
        {"/home/user", {true, false, true}}, // the description counts
        {"該当なし", {false, false, false}},
    };
    // One gallery goes through all the filters in turn, so SetFilter must also bring items back:
    // "社員" hides the second file and "report" has to show it again.
    for (const auto& c : cases) {
        gallery.SetFilter(QString::fromUtf8(c.Filter));
        EXPECT_EQ(gallery.ItemVisible(files, 0), c.Visible[0]) << c.Filter;
        EXPECT_EQ(gallery.ItemVisible(files, 1), c.Visible[1]) << c.Filter;
        EXPECT_EQ(gallery.ItemVisible(folders, 0), c.Visible[2]) << c.Filter;
    }
}

// Filled while hidden or while shown, a gallery ends up laid out alike: every group's caption
// spans both columns, and the caption column is as wide as the widest caption, in the font the
// gallery shows, also for items added while it is shown.
TEST(BackstageGallery, FilledHiddenOrShownItSpansItsGroupsAndFitsItsCaptions) {
    TActionList list;
    TAction* a = list.Add("ActOpen");
    struct TLaidOut {
        int CaptionWidth = 0;
        std::vector<bool> Spanned;
    };
    // Adds groups from up to but not including to, one item each. The captions depend only on i,
    // so filling 0 to 4 at once or in several calls gives the same contents; to may be at most 4,
    // the number of captions.
    const auto fill = [&](TBackstageGallery& gallery, int from, int to) {
        const char* captions[] = {"社員一覧.sql", "とても長い名前の受注明細.sql", "a.sql", "作業フォルダ"};
        for (int i = from; i < to; ++i) {
            const int g = gallery.AddGroup(QStringLiteral("グループ%1").arg(i));
            gallery.AddItem(g, a, QString::fromUtf8(captions[i]), "/home/user/説明", "");
        }
    };
    const auto laidOut = [](TBackstageGallery& gallery) {
        // The tree is found by type among the gallery's children. Its top-level items are the
        // groups and its column 0 holds the captions.
        auto* tree = gallery.findChild<QTreeWidget*>();
        TLaidOut out;
        out.CaptionWidth = tree->columnWidth(0);
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            out.Spanned.push_back(tree->topLevelItem(g)->isFirstColumnSpanned());
        return out;
    };
    // A font half as large again makes a width measured in the default font come out too small, so
    // a stale measurement shows up as a difference.
    QFont larger = QApplication::font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);

    TBackstageGallery shown;
    shown.setFont(larger);
    shown.resize(600, 300);
    shown.show();
    fill(shown, 0, 4);
    QCoreApplication::processEvents(); // a shown gallery lays out before it paints again
    const TLaidOut expected = laidOut(shown);
    EXPECT_EQ(expected.Spanned, std::vector<bool>(4, true));
    // The widest caption is the one at index 1. The column may be wider than its text, hence "at
    // least" and not "equal".
    EXPECT_GE(expected.CaptionWidth,
              QFontMetrics(larger).horizontalAdvance(QStringLiteral("とても長い名前の受注明細.sql")));

    TBackstageGallery hidden;
    hidden.resize(600, 300);
    // The groups arrive at three stages: 0 and 1 before the font change, 2 after it but before
    // showing, 3 once shown. The widest caption belongs to group 1, so its width has to be
    // measured anew after setFont.
    fill(hidden, 0, 2);
    hidden.setFont(larger); // the font changes after the items came, before the gallery shows
    fill(hidden, 2, 3);
    hidden.show();
    fill(hidden, 3, 4);
    QCoreApplication::processEvents();
    const TLaidOut got = laidOut(hidden);
    EXPECT_EQ(got.Spanned, expected.Spanned);
    EXPECT_EQ(got.CaptionWidth, expected.CaptionWidth);
}

TEST(Backstage, TabsAreExclusive) {
    TBackstage stage;
    stage.AddTab("最近", new QLabel("1"));
    stage.AddTab("情報", new QLabel("2"));
    EXPECT_EQ(stage.ActiveTab(), 0);
    EXPECT_TRUE(stage.TabButton(0)->isChecked());
    stage.TabButton(1)->click();
    EXPECT_EQ(stage.ActiveTab(), 1);
    EXPECT_FALSE(stage.TabButton(0)->isChecked());
    // A second click on a checkable button would normally uncheck it, which would leave the stage
    // with no checked tab.
    stage.TabButton(1)->click();
    EXPECT_TRUE(stage.TabButton(1)->isChecked()) << "clicking the active tab keeps it";
    stage.SetActiveTab(0);
    EXPECT_TRUE(stage.TabButton(0)->isChecked());
    EXPECT_FALSE(stage.TabButton(1)->isChecked());
}

TEST(Backstage, AClickedTabIsReportedOnceItsPageIsShown) {
    TBackstage stage;
    stage.AddTab("最近", new QLabel("1"));
    stage.AddTab("情報", new QLabel("2"));
    std::vector<std::pair<int, int>> heard; // (tab, active tab at that moment)
    QObject::connect(&stage, &TBackstage::TabClicked,
                     [&](int tab) { heard.emplace_back(tab, stage.ActiveTab()); });
    // The handler reads ActiveTab while the signal is being delivered. A signal sent before the
    // switch would be recorded as (1, 0) instead of (1, 1).
    stage.TabButton(1)->click();
    // This really changes the tab, from 1 back to 0, so the single entry in heard shows that a
    // change made by code stays silent.
    stage.SetActiveTab(0); // not a click
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{1, 1}}));
}

// A backstage in the shell's skin with the program's pictures, and its exit button.
struct TSkinnedStage {
    // Members are destroyed in reverse order: the stage goes first, while the actions, pictures
    // and skin it was set up with still exist. Keep Stage last.
    std::unique_ptr<TSkinController> Skin = ShellSkin();
    TProgramImageLists Images;
    TActionList List;
    TBackstage Stage;
    TSkinnedStage() { List.SetImages(Images.ImLAll); }
    QToolButton* AddExitButton() {
        TAction* exit = List.Add("ActExit");
        exit->SetCaption("終了");
        // An index into ImLAll, the image list the constructor gives to List.
        exit->SetImageIndex(17);
        return Stage.AddButton(exit);
    }
};

// The first column of a button's picture where its caption has ink: the caption starts there.
int FirstInkColumn(QWidget* w, int from) {
    const QImage image = w->grab().toImage();
    // The background is sampled at the right edge, halfway down, so that spot must be free of
    // caption and picture.
    const QColor ground = image.pixelColor(image.width() - 1, image.height() / 2);
    // Scans column by column, so the first hit is the leftmost ink at or after from.
    for (int x = from; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. On a ground of 240, a faint edge pixel of 200 differs
            // by 40 and is skipped, while text of 30 differs by 210 and counts.
            if (std::abs(c.lightness() - ground.lightness()) > 60)
                return x;
        }
    // No ink was found, or from already lies beyond the right edge.
    return -1;
}

// The tab captions start where the command buttons' captions do, after their pictures, rather
// than centred in the column.
TEST(Backstage, TabCaptionsLineUpWithTheCaptionsOfTheButtons) {
    TSkinnedStage kit;
    TBackstage& stage = kit.Stage;
    stage.AddTab("接続", new QLabel("1"));
    stage.AddTab("情報", new QLabel("2")); // not checked: drawn flat, as the button is
    QToolButton* button = kit.AddExitButton();
    stage.resize(640, 300);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    QToolButton* tab = stage.TabButton(1);
    // Columns are counted from each widget's own left edge, so the two results are compared
    // between buttons of equal width.
    ASSERT_EQ(tab->width(), button->width());
    // The button's caption is the ink that follows its picture.
    const int pictureEnd = button->iconSize().width() + 2;
    // The inner call finds the picture's first ink and the outer one resumes past the picture.
    // With a 16 pixel icon whose ink starts at 10, the search goes on from 10 + 18 = 28. If the
    // inner call finds nothing, so does the outer one, and the check below stops the test.
    const int buttonCaption = FirstInkColumn(button, FirstInkColumn(button, 0) + pictureEnd);
    const int tabCaption = FirstInkColumn(tab, 0);
    ASSERT_GE(buttonCaption, 0);
    ASSERT_GE(tabCaption, 0);
    // The two captions begin with different characters, whose blank left margins can differ
    // slightly, so two pixels are allowed.
    EXPECT_LE(std::abs(tabCaption - buttonCaption), 2)
        << "tab caption at " << tabCaption << ", button caption at " << buttonCaption;
}

TEST(BackstageSelector, EachListIsVisibleExactlyWhileItsItemIsChecked) {
    TBackstageSelector selector;
    QSignalSpy changed(&selector, &TBackstageSelector::SelectedChanged);
    const char* items[] = {"最近使った接続", "最近使ったプロジェクト", "最近使ったSQLファイル"};
    for (const char* caption : items)
        selector.AddItem(caption, new TBackstageGallery);
    selector.resize(500, 300);
    selector.show();
    QCoreApplication::processEvents();
    // Goes through all the items, so it catches a second checked button or a second visible list
    // as well as a missing one. A page's isVisible() is true only when its parents are shown too,
    // hence the show() above.
    auto check = [&](int expected, const char* why) {
        EXPECT_EQ(selector.Selected(), expected) << why;
        for (int i = 0; i < selector.ItemCount(); ++i) {
            EXPECT_EQ(selector.ItemButton(i)->isChecked(), i == expected) << why << ": item " << i;
            EXPECT_EQ(selector.ItemPage(i)->isVisible(), i == expected) << why << ": list " << i;
        }
    };
    check(0, "the first item at first");
    QTest::mouseClick(selector.ItemButton(2), Qt::LeftButton);
    check(2, "a click");
    QTest::mouseClick(selector.ItemButton(2), Qt::LeftButton);
    check(2, "a click on the checked item keeps it");
    selector.SetSelected(1);
    check(1, "set");
    selector.SetSelected(7);
    check(1, "out of range");
    // The spy was attached before the first item was added, so the count also proves that the
    // initial selection, the repeated click and the out-of-range index 7 send no signal. Only the
    // click on 2 and the call with 1 do.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toInt(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 1);
}

TEST(BackstageScreenshot, RecentItemsSelector) {
    auto skin = ShellSkin();
    TProgramImageLists images;
    // The skin, images and actions are declared before the selector and so outlive it.
    TActionList list;
    TAction* open = list.Add("ActOpen");
    TBackstageSelector selector;
    auto add = [&](const char* caption, const char* group, std::initializer_list<const char*> names) {
        auto* gallery = new TBackstageGallery;
        gallery->SetImages(images.ImLAll);
        gallery->FilterBox()->setPlaceholderText("検索");
        const int g = gallery->AddGroup(group);
        for (const char* n : names)
            gallery->AddItem(g, open, n, "", "", 7);
        selector.AddItem(caption, gallery);
    };
    add("最近使った接続", "直近の接続", {"サンプル", "本番DB"});
    add("最近使ったプロジェクト", "プロジェクト", {"月次集計.ovp"});
    add("最近使ったSQLファイル", "SQLファイル", {"社員一覧.sql", "売上集計.sql"});
    // The picture therefore shows the third list, with its two SQL files.
    selector.SetSelected(2);
    selector.resize(600, 260);
    const QString path = SaveScreenshot(&selector, "BackstageSelector");
    // QImage is null when the file is missing or cannot be decoded. The look of the picture is not
    // compared with anything.
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(BackstageScreenshot, RecentFilesGallery) {
    TSkinnedStage kit;
    TBackstage& stage = kit.Stage;
    auto* gallery = new TBackstageGallery;
    gallery->SetImages(kit.Images.ImLAll);
    TAction* open = kit.List.Add("ActOpen");
    const int g = gallery->AddGroup("最近使ったSQLファイル");
    gallery->AddItem(g, open, "社員一覧.sql", "/home/user/SQL/社員一覧.sql", "社員の一覧", 7);
    gallery->AddItem(g, open, "売上集計.sql", "/home/user/SQL/売上集計.sql", "月別の売上", 7);
    const int c = gallery->AddGroup("接続");
    // Image 6 here and 7 for the files, both from ImLAll, so the picture shows two different
    // icons.
    gallery->AddItem(c, open, "サンプル", "SQLite: sample.db", "", 6);
    stage.AddTab("最近使ったファイル", gallery);
    stage.AddTab("情報", new QLabel("Orvanta"));
    kit.AddExitButton();
    gallery->FilterBox()->setPlaceholderText("検索");
    stage.resize(640, 300);
    const QString path = SaveScreenshot(&stage, "Backstage");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
