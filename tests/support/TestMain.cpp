#include "tests/support/ScriptedDialogService.h"

#include <gtest/gtest.h>

#ifdef ORVANTA_GUI_TESTS
#include "Platform/Ui/Fonts.h"

#include <QApplication>
using TTestApplication = QApplication;
#else
// GUI-free code must run without a window system: its tests get no QApplication, so a unit that
// needs one fails here instead of only in the program.
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef ORVANTA_GUI_TESTS
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TTestApplication app(argc, argv);
#ifdef ORVANTA_GUI_TESTS
    // Widgets are drawn as the program draws them, so screenshots show real Japanese text.
    ApplyJapaneseApplicationFont();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    InstallScriptedDialogs();
    return RUN_ALL_TESTS();
}
