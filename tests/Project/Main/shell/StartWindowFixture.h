/*
 * Gives a test one running frame and, in FWindow, the window that frame starts with. SetUp points
 * the globals SettingInfo and ComMod at objects the fixture owns before it constructs the frame.
 * TearDown goes the other way: the frame and its deferred deletes first, then the module, then the
 * settings. FWindow is a QPointer and turns null when a test closes the window.
 */
#pragma once
// A frame with the style module and its empty start window, for tests of what that window offers.
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "tests/support/ProgramFolders.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

// Posted events and deferred deletes, until the window has settled.
inline void SettleStartWindow() {
    // Handling one event may post another or schedule a further delete, so one pass is not enough;
    // four rounds keep the wait bounded.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

class TStartWindowFixture : public ::testing::Test, protected TTestProgramFolders {
protected:
    void SetUp() override {
        FOldSetting = SettingInfo;
        FSetting = std::make_unique<TSettingInfo>(QStringList());
        SettingInfo = FSetting.get();
        FCom = std::make_unique<TComMod>();
        ComMod = FCom.get();
        FCom->DataModuleCreate();
        FFrame = std::make_unique<TFormMdiMain>();
        FFrame->SetMainFormFactory(MakeFormMain);
        FFrame->OnCloseFrame = [] {};
        SettleStartWindow();
        for (IMainForm* f : FFrame->MainForms())
            if (auto* m = dynamic_cast<TFormMain*>(f))
                FWindow = m;
    }
    void TearDown() override {
        FFrame.reset();
        SettleStartWindow();
        FCom->DataModuleDestroy();
        ComMod = nullptr;
        FCom.reset();
        SettingInfo = FOldSetting;
        FSetting.reset();
    }

    TSettingInfo* FOldSetting = nullptr;
    std::unique_ptr<TSettingInfo> FSetting;
    std::unique_ptr<TComMod> FCom;
    std::unique_ptr<TFormMdiMain> FFrame;
    QPointer<TFormMain> FWindow;
};
