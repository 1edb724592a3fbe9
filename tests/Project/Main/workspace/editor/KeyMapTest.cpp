// The key map window: one row per command of the mapping with its strokes, and the narrowing by
// a text.
#include "Project/Main/workspace/editor/KeyMapUnit.h"

#include "Platform/Data/Field.h"
#include "Platform/Editor/SyntKeyMapping.h"
#include "Platform/Grid/DataSetModel.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The rows the table shows now, as "NAME|KEY".
QStringList KeyMapRows(TFormKeyMap& f) {
    // Walks the data set and not the grid. Rows hidden by the narrowing are skipped by First and
    // Next, so the list is what the user would see. The walk leaves the data set at its end.
    QStringList l;
    TMemTable& t = f.ClientDataSet1;
    for (t.First(); !t.Eof(); t.Next())
        l << t.FieldByName(QStringLiteral("NAME"))->AsString() + u'|' +
                 t.FieldByName(QStringLiteral("KEY"))->AsString();
    return l;
}

TSyntKeyMapping SmallMapping() {
    // Four commands, each for a different case: two strokes, no stroke, one stroke, and a name
    // with "ctrl" in small letters. The first name is also contained in the second.
    TSyntKeyMapping m;
    m.Add({1001,
           0,
           {QKeySequence(QStringLiteral("Ctrl+Z")), QKeySequence(QStringLiteral("Alt+Backspace"))},
           QStringLiteral("Undo"),
           QStringLiteral("Standard actions"),
           QStringLiteral("元に戻す")});
    m.Add({1002,
           0,
           {},
           QStringLiteral("Reset zoom"),
           QStringLiteral("Miscellaneous"),
           QStringLiteral("表示倍率を元に戻す")});
    m.Add({1003,
           0,
           {QKeySequence(QStringLiteral("Shift+Tab"))},
           QStringLiteral("De-indent"),
           QStringLiteral("Indents and Tabs"),
           QStringLiteral("インデント解除")});
    m.Add({1004,
           0,
           {QKeySequence(QStringLiteral("Ctrl+Shift+U"))},
           QStringLiteral("Upper"),
           QStringLiteral("Change case"),
           QStringLiteral("大文字 ctrl に変換")});
    return m;
}

TEST(KeyMapTest, EveryCommandIsARowWithItsStrokesJoinedByComma) {
    const TSyntKeyMapping m = SmallMapping();
    TFormKeyMap f;
    // The window gets the mapping's address, so the mapping is declared first and outlives the
    // window.
    f.SetKeyMapping(&m);
    f.FillTable();
    // Strokes are joined by a comma without a space, and a command without strokes keeps its row
    // with an empty key.
    EXPECT_EQ(KeyMapRows(f), (QStringList{"元に戻す|Ctrl+Z,Alt+Backspace", "表示倍率を元に戻す|",
                                          "インデント解除|Shift+Tab", "大文字 ctrl に変換|Ctrl+Shift+U"}));
    EXPECT_EQ(f.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("項目"));
    EXPECT_EQ(f.Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("KEY"));
}

TEST(KeyMapTest, TheStandardMappingIsListedWholeInItsOrder) {
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    TFormKeyMap f;
    f.SetKeyMapping(&m);
    f.FillTable();
    const QStringList rows = KeyMapRows(f);
    // Has to hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(rows.size(), m.Items().size());
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], m.Items()[i].DisplayName + u'|' + TFormKeyMap::KeyText(m.Items()[i]));
}

TEST(KeyMapTest, TypingNarrowsByNameOrKeyWithExactCase) {
    const TSyntKeyMapping m = SmallMapping();
    TFormKeyMap f;
    f.SetKeyMapping(&m);
    f.FillTable();
    // Entering text is enough to switch the narrowing on; the toggle is not clicked.
    f.EditField->setText(QStringLiteral("Ctrl"));
    EXPECT_TRUE(f.ActSibori->Checked());
    // "ctrl" in a name does not match "Ctrl".
    EXPECT_EQ(KeyMapRows(f),
              (QStringList{"元に戻す|Ctrl+Z,Alt+Backspace", "大文字 ctrl に変換|Ctrl+Shift+U"}));
    // Found by the name alone, since the text occurs in no stroke. The one before, "Ctrl", was
    // found by strokes.
    f.EditField->setText(QStringLiteral("インデント"));
    EXPECT_EQ(KeyMapRows(f), (QStringList{"インデント解除|Shift+Tab"}));
    // Emptying the field releases the toggle as well, so all four rows come back.
    f.EditField->clear();
    EXPECT_FALSE(f.ActSibori->Checked());
    EXPECT_EQ(KeyMapRows(f).size(), 4);
}

TEST(KeyMapTest, TheToggleWithAnEmptyTextHidesEveryRow) {
    const TSyntKeyMapping m = SmallMapping();
    TFormKeyMap f;
    f.SetKeyMapping(&m);
    f.FillTable();
    // Switched on by hand with no text, the filter matches nothing. This differs from clearing the
    // field, which switches the filter off.
    f.BtnSibori->click();
    EXPECT_TRUE(f.ActSibori->Checked());
    EXPECT_TRUE(KeyMapRows(f).isEmpty());
    f.BtnSibori->click();
    EXPECT_FALSE(f.ActSibori->Checked());
    EXPECT_EQ(KeyMapRows(f).size(), 4);
}

// ShowKeyMap and Instance create the window when there is none and otherwise return the same one,
// while Existing only reports it and gives null when there is none.
TEST(KeyMapTest, OneWindowForTheApplicationAndANewOneAfterItWent) {
    TFormKeyMap* first = TFormKeyMap::ShowKeyMap();
    ASSERT_TRUE(first);
    EXPECT_EQ(TFormKeyMap::Instance(), first);
    EXPECT_TRUE(first->isVisible());
    first->showMinimized();
    // Asking again for a minimized window must restore it and not make a second one.
    EXPECT_EQ(TFormKeyMap::ShowKeyMap(), first);
    EXPECT_FALSE(first->isMinimized());
    // The caller may delete the window directly, so its end has to clear the shared pointer. If it
    // did not, the next Instance would return a dead object.
    delete first;
    EXPECT_EQ(TFormKeyMap::Existing(), nullptr);
    TFormKeyMap* second = TFormKeyMap::Instance();
    EXPECT_TRUE(second);
    delete second;
}

class KeyMapScreenshotTest : public ::testing::TestWithParam<const char*>, protected TTestProgramFolders {};

TEST_P(KeyMapScreenshotTest, TheStandardKeys) {
    TComMod mod;
    // The window reads the program's mapping through this global, so it must be set before the
    // window is made and cleared only after the window is gone.
    ComMod = &mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam()));
    {
        TFormKeyMap f;
        const QString path =
            SaveScreenshot(&f, QStringLiteral("form_key_map_") + QString::fromLatin1(GetParam()));
        EXPECT_TRUE(QFile::exists(path));
        // Neither SetKeyMapping nor FillTable is called in this test: the window has filled itself
        // from the common module's mapping by now.
        EXPECT_EQ(f.ClientDataSet1.RecordCount(), mod.SyntKeyMapping1.Items().size());
    }
    mod.DataModuleDestroy();
    ComMod = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Skins, KeyMapScreenshotTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
