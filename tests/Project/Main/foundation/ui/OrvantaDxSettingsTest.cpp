/*
 * Checks the registration of the skins listed in OrvantaSkins and the look that OrvantaDxSettings
 * gives the application. Both work on state shared by the whole process, namely the skin registry,
 * the root look and feel, and the application's style and palette, so what one test leaves behind
 * is seen by the next.
 */
#include "Project/Main/foundation/ui/OrvantaDxSettings.h"

#include "Platform/Ui/Skin.h"
#include "Platform/Ui/SkinController.h"
#include "Platform/Ui/SkinStyle.h"
#include "Project/Main/foundation/ui/OrvantaSkin.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(OrvantaSkinTest, RegistersAndUnregistersTheThreeSkinsByName) {
    OrvantaSkinInitialization();
    // The second call is deliberate: after registering twice, a single finalization must still
    // remove every name.
    OrvantaSkinInitialization();
    for (const TOrvantaSkinInfo& info : OrvantaSkins) {
        const TSkin* skin = TSkinRegistry::Instance().Find(QString::fromLatin1(info.Name));
        ASSERT_NE(skin, nullptr) << info.Name;
        EXPECT_EQ(skin->Name, QString::fromLatin1(info.Name));
    }
    OrvantaSkinFinalization();
    for (const TOrvantaSkinInfo& info : OrvantaSkins)
        EXPECT_EQ(TSkinRegistry::Instance().Find(QString::fromLatin1(info.Name)), nullptr) << info.Name;
    // Registers the skins again, because later tests in the same process may look them up.
    OrvantaSkinInitialization();
}

TEST(OrvantaDxSettingsTest, ApplicationStartsFlatInTheDefaultSkin) {
    OrvantaDxSettings();
    const TRootLookAndFeel& root = RootLookAndFeel();
    EXPECT_EQ(root.Kind, TLookAndFeelKind::lfFlat);
    EXPECT_FALSE(root.NativeStyle);
    EXPECT_EQ(root.SkinName, QStringLiteral("MySkin_Office2013LightGray"));
    EXPECT_FALSE(root.TouchMode);
    EXPECT_EQ(root.SkinPaletteName, QStringLiteral("Default"));
    EXPECT_TRUE(root.UseSkinsInPopupMenus);
    EXPECT_TRUE(root.UseSkinForAllForms);
    // The cast gives null if another style is installed, so the test stops before using it.
    auto* style = qobject_cast<TSkinStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Skin().Name, QStringLiteral("MySkin_Office2013LightGray"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), style->Skin().Colors.Window);
    // A controller made afterwards starts from the root settings.
    TSkinController controller;
    EXPECT_EQ(controller.SkinName(), QStringLiteral("MySkin_Office2013LightGray"));
    EXPECT_FALSE(controller.NativeStyle());
}

} // namespace
