// The main window's ribbon as a user sees it at the widths people open the program at: every
// caption whole (no button narrower or lower than it asks for, none cut by the edge of the
// window), and a screenshot of each width.
#include "Platform/Ui/Ribbon.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/shell/UnitMain.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

void Settle() {
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

class MainRibbon : public ::testing::TestWithParam<int>, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FSkin = ShellSkin();
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FWindow = new TFormMain(nullptr, false);
        FWindow->AfterConstruction();
    }
    void TearDown() override {
        delete FWindow.data();
        Settle();
        SettingInfo = FOldSetting;
        FSetting.reset();
    }
    std::unique_ptr<TSkinController> FSkin;
    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    QPointer<TFormMain> FWindow;
};

TEST_P(MainRibbon, EveryCaptionIsWholeAndInsideTheWindow) {
    const int width = GetParam();
    FWindow->show();
    Settle();
    FWindow->resize(width, 600);
    Settle();
    EXPECT_EQ(FWindow->width(), width) << "nothing in the window asks for more width";
    TRibbon* ribbon = FWindow->Ribbon1;
    ASSERT_TRUE(ribbon);
    // Should another part of the window make it wider than asked, the ribbon fits the width asked.
    const QRect visible = ribbon->rect().intersected(QRect(0, 0, width, ribbon->height()));
    int checked = 0;
    for (auto* b : ribbon->findChildren<TRibbonButton*>()) {
        const std::string name = b->objectName().toStdString() + " \"" + b->text().toStdString() + "\"";
        ASSERT_TRUE(b->isVisibleTo(ribbon)) << name;
        ++checked;
        const QSize hint = b->sizeHint();
        EXPECT_GE(b->width(), hint.width()) << name << " is narrower than its caption";
        EXPECT_GE(b->height(), hint.height()) << name << " is lower than its caption";
        for (const QString& line : b->ShownText().split(u'\n'))
            EXPECT_LT(b->fontMetrics().horizontalAdvance(line), b->width()) << name;
        const QRect inRibbon(b->mapTo(ribbon, QPoint(0, 0)), b->size());
        EXPECT_TRUE(visible.contains(inRibbon)) << name << " is cut off by the window's edge";
    }
    EXPECT_GE(checked, 13) << "every button of the home tab";
    SaveScreenshot(FWindow, QStringLiteral("main_window_ribbon_%1").arg(width));
}

INSTANTIATE_TEST_SUITE_P(Widths, MainRibbon, ::testing::Values(800, 900),
                         [](const auto& info) { return std::to_string(info.param) + "px"; });

} // namespace
