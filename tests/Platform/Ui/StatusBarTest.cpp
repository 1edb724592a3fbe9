/*
 * Tests the status bar through its panel calls and through the frames it lays out. Texts, widths
 * and the panel count are set by index and read back the same way, while the real widths come from
 * the visible child frames that panels() collects. Layout happens in queued events, so a test that
 * measures shows the bar and calls settleBar first. The last case saves a picture of nine panels
 * under a shipped skin.
 */
#include "Platform/Ui/StatusBar.h"

#include "Platform/Core/Exception.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMainWindow>
#include <QTextEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

void settleBar() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The panels of the bar as laid out, left to right.
std::vector<QFrame*> panels(TStatusBar& bar) {
    std::vector<QFrame*> all;
    for (QFrame* f : bar.findChildren<QFrame*>())
        if (f->isVisible() && f->parentWidget() == &bar)
            all.push_back(f);
    std::sort(all.begin(), all.end(), [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
    return all;
}

TEST(StatusBar, FixedWidthsAndTheLastPanelTakesTheRest) {
    TStatusBar bar(nullptr, 4);
    const int widths[] = {140, 100, 90};
    for (int i = 0; i < 3; ++i)
        bar.SetPanelWidth(i, widths[i]);
    bar.resize(700, 30);
    bar.show();
    settleBar();
    const auto laid = panels(bar);
    ASSERT_EQ(laid.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(laid[size_t(i)]->width(), widths[i]) << "panel " << i;
    // The three fixed panels take 330 of the 700 pixels. With 60 allowed as slack, more than 310
    // must be left for the last panel.
    EXPECT_GT(laid[3]->width(), 700 - 140 - 100 - 90 - 60) << "the last panel fills the bar";
    EXPECT_LE(laid[3]->geometry().right(), bar.width());
}

// A width set while the bar is shown changes that panel alone; the last panel's width says
// nothing, as it takes the rest.
TEST(StatusBar, AWidthChangedLaterMovesOnlyThatPanel) {
    TStatusBar bar(nullptr, 4);
    for (int i = 0; i < 3; ++i)
        bar.SetPanelWidth(i, 100);
    bar.resize(700, 30);
    bar.show();
    settleBar();
    bar.SetPanelWidth(1, 160);
    // The value is stored and can be read back, but it has no effect on the layout until another
    // panel follows this one.
    bar.SetPanelWidth(3, 50);
    settleBar();
    const auto laid = panels(bar);
    ASSERT_EQ(laid.size(), 4u);
    EXPECT_EQ(laid[0]->width(), 100);
    EXPECT_EQ(laid[1]->width(), 160);
    EXPECT_EQ(laid[2]->width(), 100);
    EXPECT_GT(laid[3]->width(), 700 - 360 - 60) << "the last panel still fills the bar";
    EXPECT_EQ(bar.PanelWidth(3), 50);
    // A panel that stops being the last keeps the width it was given.
    bar.SetPanelCount(5);
    settleBar();
    const auto more = panels(bar);
    ASSERT_EQ(more.size(), 5u);
    EXPECT_EQ(more[3]->width(), 50);
}

TEST(StatusBar, CountChangeKeepsTheRemainingPanels) {
    TStatusBar bar(nullptr, 3);
    bar.SetPanelText(0, "接続");
    bar.SetPanelWidth(0, 140);
    bar.SetPanelText(2, "スキーマ");
    bar.SetPanelCount(9);
    EXPECT_EQ(bar.PanelText(0), "接続");
    EXPECT_EQ(bar.PanelWidth(0), 140);
    EXPECT_EQ(bar.PanelText(2), "スキーマ");
    EXPECT_EQ(bar.PanelText(8), "");
    bar.SetPanelCount(2);
    EXPECT_EQ(bar.PanelCount(), 2);
    EXPECT_EQ(bar.PanelText(0), "接続");
    bar.show();
    settleBar();
    EXPECT_EQ(panels(bar).size(), 2u) << "removed panels leave the bar";
}

TEST(StatusBar, IndexesOutsideTheBarAreRefused) {
    TStatusBar bar(nullptr, 2);
    // The valid indexes are 0 and 1, so -1 lies just below the range and 2 just above it.
    for (int bad : {-1, 2, 100}) {
        EXPECT_THROW(bar.SetPanelText(bad, "x"), EArgumentException) << bad;
        EXPECT_THROW(bar.PanelText(bad), EArgumentException) << bad;
        EXPECT_THROW(bar.SetPanelWidth(bad, 10), EArgumentException) << bad;
    }
    EXPECT_THROW(bar.SetPanelCount(-1), EArgumentException);
}

TEST(StatusBar, ClearAndCopyRanges) {
    TStatusBar bar(nullptr, 9);
    for (int i = 0; i < 9; ++i)
        bar.SetPanelText(i, QString::number(i));
    // Both ends are included: panels 2 to 8 are emptied, and 8 is the last of the nine.
    bar.ClearPanels(2, 8);
    EXPECT_EQ(bar.PanelText(1), "1");
    for (int i = 2; i < 9; ++i)
        EXPECT_EQ(bar.PanelText(i), "") << i;
    // The end of a range may lie past the last panel, unlike a single index, which is refused.
    bar.ClearPanels(5, 50);
    TStatusBar page(nullptr, 4);
    page.SetPanelText(3, "ページ");
    // Four panels are copied into nine, so only 0 to 3 are overwritten.
    bar.CopyPanelTexts(page);
    EXPECT_EQ(bar.PanelText(0), "") << "the page's empty panel is copied too";
    EXPECT_EQ(bar.PanelText(3), "ページ");
    EXPECT_NO_THROW(page.CopyPanelTexts(bar)) << "a shorter bar takes what fits";
}

TEST(StatusBar, LongTextIsCutAndShownWholeAsToolTip) {
    TStatusBar bar(nullptr, 2);
    bar.SetPanelWidth(0, 60);
    bar.resize(400, 30);
    bar.show();
    // Laid out before any text is set, so panel 0 already has its 60 pixels when the texts are cut
    // to fit.
    settleBar();
    bar.SetPanelText(0, "短い");
    EXPECT_FALSE(bar.PanelElided(0));
    EXPECT_TRUE(panels(bar)[0]->toolTip().isEmpty());
    const QString longText = "とても長い接続名のデータベース";
    bar.SetPanelText(0, longText);
    EXPECT_TRUE(bar.PanelElided(0));
    EXPECT_EQ(panels(bar)[0]->toolTip(), longText);
}

TEST(StatusBar, TemporaryMessageKeepsThePanelTexts) {
    TStatusBar bar(nullptr, 2);
    bar.SetPanelText(0, "接続");
    bar.show();
    // QStatusBar hides its normal widgets while a temporary message is shown. Both panels must be
    // visible again after it is cleared.
    bar.showMessage("ヒント");
    bar.clearMessage();
    settleBar();
    EXPECT_EQ(bar.PanelText(0), "接続");
    EXPECT_EQ(panels(bar).size(), 2u);
}

TEST(StatusBarScreenshot, NinePanelsUnderTheSkin) {
    auto skin = ShellSkin();
    QMainWindow window;
    window.setCentralWidget(new QTextEdit("SELECT 社員番号, 氏名 FROM 社員"));
    // Created with new because setStatusBar hands the bar over to the window, which deletes it.
    auto* bar = new TStatusBar(&window, 9);
    window.setStatusBar(bar);
    // Eight widths for nine panels: the last one takes the rest and needs none.
    const int widths[] = {140, 100, 90, 90, 120, 60, 60, 60};
    for (int i = 0; i < 8; ++i)
        bar->SetPanelWidth(i, widths[i]);
    const char* texts[] = {"サンプル", "管理者",   "main",
                           "public",   "1,024 行", "編集",
                           "挿入",     "UTF-8",    "とても長い最後のパネルの文字列"};
    for (int i = 0; i < 9; ++i)
        bar->SetPanelText(i, QString::fromUtf8(texts[i]));
    window.resize(900, 160);
    const QString path = SaveScreenshot(&window, "StatusBar");
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
