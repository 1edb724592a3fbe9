#include "Platform/Ui/Ribbon.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ProgramImages.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Lets the queued events and the zero-delay idle timer run; a fixed number of passes, no clock.
void processIdle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

struct RibbonFixture : ::testing::Test {
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list{&ribbon};
    int tab = 0;
    void SetUp() override {
        list.SetImages(images.ImLAll);
        ribbon.SetLargeImages(images.ImLAll2);
        tab = ribbon.AddTab("ホーム");
        ribbon.resize(600, 120);
        ribbon.show();
        processIdle();
    }
    TAction* action(const char* name, const char* caption, int image) {
        TAction* a = list.Add(name);
        a->SetCaption(QString::fromUtf8(caption));
        a->SetImageIndex(image);
        return a;
    }
};

TEST_F(RibbonFixture, IdleUpdateReachesEveryButtonOfTheAction) {
    TAction* commit = action("ActCommit", "コミット", 18);
    bool open = false;
    commit->OnUpdate = [&](TAction* a) {
        a->SetEnabled(open);
        a->SetCaption(open ? "コミット" : "コミット(なし)");
    };
    QToolButton* large = ribbon.AddLargeButton(tab, commit);
    QToolButton* small = ribbon.AddSmallButton(tab, commit);
    QToolButton* quick = ribbon.AddQuickAccess(commit);
    QWidget* focus = new QWidget(&ribbon);
    QTest::mouseClick(focus, Qt::LeftButton); // user input brings an idle moment
    processIdle();
    for (QToolButton* b : {large, small, quick}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->text(), "コミット(なし)");
    }
    open = true;
    QTest::mouseClick(focus, Qt::LeftButton);
    processIdle();
    for (QToolButton* b : {large, small, quick}) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->text(), "コミット");
    }
}

TEST_F(RibbonFixture, CheckButtonMirrorsTheActionAndClickRunsItOnce) {
    TAction* names = action("ActLogical", "論理名", 37);
    names->SetAutoCheck(true);
    int runs = 0;
    names->OnExecute = [&](TAction*) { ++runs; };
    QToolButton* b = ribbon.AddSmallButton(tab, names);
    EXPECT_TRUE(b->isCheckable());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(names->Checked());
    EXPECT_TRUE(b->isChecked());
    names->SetChecked(false);
    EXPECT_FALSE(b->isChecked()) << "the button follows the action";
}

TEST_F(RibbonFixture, LargePictureFollowsTheActionsImageIndex) {
    TAction* a = action("ActConnect", "接続", 0);
    QToolButton* b = ribbon.AddLargeButton(tab, a);
    EXPECT_EQ(b->icon().pixmap(32, 32).toImage(), QPixmap::fromImage(images.ImLAll2->Image(0)).toImage())
        << "the large list's picture, not the small one";
    a->SetImageIndex(1);
    EXPECT_EQ(b->icon().pixmap(32, 32).toImage(), QPixmap::fromImage(images.ImLAll2->Image(1)).toImage());
    ribbon.SetLargeImages(nullptr);
    EXPECT_FALSE(b->icon().isNull()) << "without a large list the small picture stays";
}

TEST_F(RibbonFixture, DropDownAndSplitButtons) {
    QMenu menu;
    menu.addAction("最近のファイル");
    TAction* open = action("ActOpen", "開く", 7);
    int runs = 0;
    open->OnExecute = [&](TAction*) { ++runs; };
    QToolButton* drop = ribbon.AddLargeButton(tab, open, TRibbon::TButtonKind::DropDown, &menu);
    QToolButton* split = ribbon.AddLargeButton(tab, open, TRibbon::TButtonKind::Split, &menu);
    EXPECT_EQ(drop->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(split->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(split->menu(), &menu);
    split->click();
    EXPECT_EQ(runs, 1) << "a split button's face runs the action";
}

TEST_F(RibbonFixture, TabsSwitchTheRowAndBadTabsAreRefused) {
    const int second = ribbon.AddTab("表示");
    QToolButton* b = ribbon.AddSmallButton(second, action("ActView", "表示", 33));
    ribbon.SetActiveTab(tab);
    processIdle();
    EXPECT_FALSE(b->isVisible());
    ribbon.SetActiveTab(second);
    processIdle();
    EXPECT_TRUE(b->isVisible());
    EXPECT_THROW(ribbon.AddSmallButton(5, list.Add()), EArgumentException);
    EXPECT_THROW(ribbon.AddSmallButton(tab, nullptr), EArgumentException);
}

TEST_F(RibbonFixture, ApplicationButtonSignals) {
    QSignalSpy spy(&ribbon, &TRibbon::ApplicationButtonClicked);
    ribbon.SetApplicationCaption("ファイル");
    ribbon.ApplicationButton()->click();
    EXPECT_EQ(spy.count(), 1);
}

struct SkinGalleryFixture : RibbonFixture {
    std::unique_ptr<TSkinController> skin = ShellSkin();
    QToolButton* gallery = nullptr;
    void SetUp() override {
        RibbonFixture::SetUp();
        gallery = ribbon.AddSkinGallery(tab, "スキン");
    }
    void TearDown() override { TSkinRegistry::Instance().Unregister("TestLaterSkin"); }
    // Opens the gallery as the button does, without the button's modal loop.
    QListWidget* open() {
        ribbon.SkinGalleryMenu()->popup(gallery->mapToGlobal(gallery->rect().bottomLeft()));
        processIdle();
        return ribbon.SkinGalleryList();
    }
    QListWidgetItem* item(QListWidget* list, const QString& name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                return list->item(i);
        return nullptr;
    }
    void click(QListWidget* list, const QString& name) {
        QListWidgetItem* it = item(list, name);
        ASSERT_NE(it, nullptr) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(it).center());
        processIdle();
    }
    QStringList selected(QListWidget* list) {
        QStringList out;
        for (QListWidgetItem* it : list->selectedItems())
            out << it->text();
        return out;
    }
};

TEST_F(SkinGalleryFixture, ListsNativeAndTheRegisteredSkinsAndShowsTheCurrentOneWithoutFiring) {
    QSignalSpy changed(&ribbon, &TRibbon::SkinGalleryChanged);
    ribbon.SetGallerySkin("MySkin_Darkroom");
    QListWidget* list = open();
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    EXPECT_EQ(names.value(0), NativeSkinName);
    for (const char* n : {"MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle", "MySkin_Darkroom"})
        EXPECT_TRUE(names.contains(n)) << n;
    EXPECT_EQ(selected(list), QStringList{"MySkin_Darkroom"});
    EXPECT_FALSE(gallery->icon().isNull()) << "the button shows the current skin's swatch";
    ribbon.SetGallerySkin("NoSuchSkin");
    EXPECT_TRUE(selected(list).isEmpty()) << "an unknown current name selects nothing";
    EXPECT_EQ(changed.count(), 0) << "setting the gallery is not a user's choice";
}

TEST_F(SkinGalleryFixture, OnlyAUsersPickOfAnotherSkinFires) {
    QSignalSpy changed(&ribbon, &TRibbon::SkinGalleryChanged);
    ribbon.SetGallerySkin("MySkin_Office2013LightGray");
    QListWidget* list = open();
    click(list, "MySkin_Office2013LightGray");
    EXPECT_EQ(changed.count(), 0) << "the current skin picked again";
    list = open();
    click(list, "MySkin_DevExpressDarkStyle");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), "MySkin_DevExpressDarkStyle");
    EXPECT_EQ(ribbon.GallerySkin(), "MySkin_DevExpressDarkStyle");
    EXPECT_FALSE(ribbon.SkinGalleryMenu()->isVisible()) << "a pick closes the gallery";
    EXPECT_EQ(selected(open()), QStringList{"MySkin_DevExpressDarkStyle"});
}

TEST_F(SkinGalleryFixture, ASkinRegisteredLaterIsOfferedTheNextTimeTheGalleryOpens) {
    TSkin later = *TSkinRegistry::Instance().Find("MySkin_Darkroom");
    later.Name = "TestLaterSkin";
    TSkinRegistry::Instance().Register(later);
    ribbon.SetGallerySkin("TestLaterSkin");
    QListWidget* list = open();
    EXPECT_NE(item(list, "TestLaterSkin"), nullptr);
    EXPECT_EQ(selected(list), QStringList{"TestLaterSkin"});
    EXPECT_THROW(ribbon.AddSkinGallery(tab, "スキン"), EArgumentException) << "one gallery per ribbon";
}

TEST(RibbonScreenshot, SkinGalleryOpen) {
    auto skin = ShellSkin();
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list(&ribbon);
    list.SetImages(images.ImLAll);
    ribbon.SetLargeImages(images.ImLAll2);
    const int home = ribbon.AddTab("ホーム");
    TAction* a = list.Add("ActConnect");
    a->SetCaption("接続");
    a->SetImageIndex(0);
    ribbon.AddLargeButton(home, a);
    ribbon.AddSkinGallery(home, "スキン");
    ribbon.SetGallerySkin("MySkin_Office2013LightGray");
    ribbon.resize(520, 110);
    SaveScreenshot(&ribbon, "RibbonSkinGalleryButton");
    ribbon.SkinGalleryMenu()->popup(QPoint(0, 0));
    processIdle();
    const QString path = SaveScreenshot(ribbon.SkinGalleryMenu(), "RibbonSkinGallery");
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(RibbonScreenshot, HomeTabUnderTheSkin) {
    auto skin = ShellSkin();
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list(&ribbon);
    list.SetImages(images.ImLAll);
    ribbon.SetLargeImages(images.ImLAll2);
    ribbon.SetApplicationCaption("ファイル");
    const int home = ribbon.AddTab("ホーム");
    ribbon.AddTab("表示");
    auto add = [&](const char* name, const char* caption, int image) {
        TAction* a = list.Add(name);
        a->SetCaption(QString::fromUtf8(caption));
        a->SetImageIndex(image);
        return a;
    };
    QMenu menu;
    ribbon.AddLargeButton(home, add("ActConnect", "接続", 0));
    ribbon.AddLargeButton(home, add("ActOpen", "SQLを開く", 7), TRibbon::TButtonKind::Split, &menu);
    ribbon.AddSeparator(home);
    TAction* trans = add("ActTrans", "トランザクション", 20);
    trans->SetEnabled(false);
    ribbon.AddLargeButton(home, trans);
    TAction* logical = add("ActLogical", "論理名表示", 37);
    logical->SetAutoCheck(true);
    logical->SetChecked(true);
    ribbon.AddSmallButton(home, logical);
    ribbon.AddSmallButton(home, add("ActPhysical", "物理名表示", 38));
    ribbon.AddSmallButton(home, add("ActList", "一覧", 33), TRibbon::TButtonKind::DropDown, &menu);
    ribbon.AddQuickAccess(list.Find("ActConnect"));
    ribbon.AddQuickAccess(list.Find("ActOpen"));
    ribbon.resize(720, 110);
    const QString path = SaveScreenshot(&ribbon, "Ribbon");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
