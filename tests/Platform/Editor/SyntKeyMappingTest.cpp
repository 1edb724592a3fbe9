/*
 * Checks the standard key mapping of the editor, first as a table and then at work. The table
 * tests go through the items of TSyntKeyMapping::Standard() for categories, numbers and key
 * strokes, and hold the Scintilla commands against the keys QScintilla sets itself. The fixture
 * then applies the mapping to a TSyntaxMemo and sends it key events. Some keys change the memo's
 * text, caret or zoom; others come out as command numbers through OnCommand.
 */
#include "Platform/Editor/SyntKeyMapping.h"

#include "Platform/Editor/SyntaxMemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMap>
#include <QSet>
#include <QTest>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <gtest/gtest.h>

namespace {

using Sci = QsciScintillaBase;

TEST(SyntKeyMapping, HasTheCommandsOfEveryCategory) {
    const QMap<QString, int> want = {
        {"Navigation, no select", 20},
        {"Navigation, normal select", 20},
        {"Navigation, columnar select", 20},
        {"Bookmarks", 20},
        {"Search & Replace", 20},
        {"Miscellaneous", 17},
        {"Scrolling", 12},
        {"Text folding", 10},
        {"Selection modes", 9},
        {"Standard actions", 8},
        {"Deleting text", 8},
        {"Change case", 8},
        {"Block operations", 6},
        {"Tools", 6},
        {"Inserting text", 4},
        {"Indents and Tabs", 4},
        {"Markers", 4},
        {"Macros", 4},
    };
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    QMap<QString, int> got;
    for (const TSyntKeyCommand& c : m.Items())
        ++got[c.Category];
    EXPECT_EQ(got, want);
    // The counts above add up to 200, so a new command needs both its category's count and this
    // total raised.
    EXPECT_EQ(m.Items().size(), 200);
    const QStringList categories = TSyntKeyMapping::Categories();
    EXPECT_EQ(QSet<QString>(want.keyBegin(), want.keyEnd()),
              QSet<QString>(categories.begin(), categories.end()));
    // The sets above ignore order and duplicates; the size catches a category listed twice.
    EXPECT_EQ(categories.size(), want.size());
}

TEST(SyntKeyMapping, EveryCommandHasItsOwnNumberAndNames) {
    QSet<int> numbers;
    // Held in a variable for the length of the loop: if Items() gives a reference, a temporary
    // mapping in the loop header could be gone before the first pass.
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    for (const TSyntKeyCommand& c : m.Items()) {
        EXPECT_FALSE(numbers.contains(c.Command)) << c.Command;
        numbers << c.Command;
        EXPECT_FALSE(c.Caption.isEmpty()) << c.Command;
        EXPECT_FALSE(c.DisplayName.isEmpty()) << c.Command;
        // A command that stands for a Scintilla message uses the message as its number. The others
        // stay below 1000, clear of Scintilla's messages, which begin at 2000, so one number is
        // enough to tell commands apart.
        if (c.SciMessage != 0)
            EXPECT_EQ(c.Command, c.SciMessage) << c.Caption.toStdString();
        else
            EXPECT_LT(c.Command, 1000) << c.Caption.toStdString();
    }
}

// Remembers which command owns each key stroke, so a clash names both. FindKey gives one command
// per key stroke and could not serve two.
TEST(SyntKeyMapping, NoKeyStrokeIsBoundTwice) {
    QMap<QKeySequence, QString> owner;
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    for (const TSyntKeyCommand& c : m.Items())
        for (const QKeySequence& k : c.KeyStrokes) {
            EXPECT_FALSE(k.isEmpty()) << c.Caption.toStdString();
            EXPECT_FALSE(owner.contains(k))
                << k.toString().toStdString() << " runs both " << owner.value(k).toStdString() << " and "
                << c.Caption.toStdString();
            owner.insert(k, c.Caption);
        }
}

// The Scintilla commands keep the keys QScintilla gives them, and every command QScintilla binds a
// key to is in the mapping.
TEST(SyntKeyMapping, ScintillaCommandsKeepQScintillasDefaultKeys) {
    // No mapping is applied to this memo, so its command set still holds QScintilla's own keys.
    TSyntaxMemo memo;
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    for (QsciCommand* qc : memo.standardCommands()->commands()) {
        QList<QKeySequence> defaults;
        // 0 means no key. The main key comes before the alternate one, and the list comparison
        // below wants KeyStrokes in that same order.
        for (int k : {qc->key(), qc->alternateKey()})
            if (k != 0)
                defaults << QKeySequence(k);
        const TSyntKeyCommand* c = m.FindCommand(static_cast<int>(qc->command()));
        // The mapping may leave out a command, but not one that has a key by default.
        if (!c) {
            EXPECT_TRUE(defaults.isEmpty()) << qc->description().toStdString() << " is missing";
            continue;
        }
        EXPECT_EQ(c->SciMessage, static_cast<int>(qc->command()));
        EXPECT_EQ(c->KeyStrokes, defaults) << qc->description().toStdString();
    }
}

TEST(SyntKeyMapping, FindKeyGivesTheCommandOfAKeyStroke) {
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    // Stops the test on null, as the next line reads through the pointer.
    ASSERT_NE(m.FindKey(QKeySequence("Ctrl+Ins")), nullptr);
    EXPECT_EQ(m.FindKey(QKeySequence("Ctrl+Ins"))->Command, static_cast<int>(Sci::SCI_COPY));
    EXPECT_EQ(m.FindKey(QKeySequence("Ctrl+Alt+Shift+F12")), nullptr);
}

// A memo with the standard mapping and three short lines, with the caret at the start. OnCommand
// notes each command number it is given and returns true.
class SyntKeyMappingApplied : public ::testing::Test {
protected:
    TSyntaxMemo Memo;
    // In the order the keys were pressed.
    QList<int> Commands;
    void SetUp() override {
        TSyntKeyMapping::Standard().Apply(Memo);
        Memo.OnCommand = [this](int command) {
            Commands << command;
            return true;
        };
        Memo.SetText("select a\nfrom t\nwhere x = 1");
    }
};

TEST_F(SyntKeyMappingApplied, NavigationKeysMoveTheCaret) {
    QTest::keyClick(&Memo, Qt::Key_End, Qt::ControlModifier);
    // CaretPos is column and line, both from 0: the last line, "where x = 1", is 11 characters
    // long.
    EXPECT_EQ(Memo.CaretPos(), QPoint(11, 2));
    QTest::keyClick(&Memo, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Memo.CaretPos(), QPoint(0, 0));
    QTest::keyClick(&Memo, Qt::Key_Right, Qt::ControlModifier);
    // Ctrl+Right stops at the start of the next word, behind "select ".
    EXPECT_EQ(Memo.CaretPos(), QPoint(7, 0));
    QTest::keyClick(&Memo, Qt::Key_Down);
    // Just the line is checked: the caret comes from column 7 and "from t" has 6 characters.
    EXPECT_EQ(Memo.CaretPos().y(), 1);
}

TEST_F(SyntKeyMappingApplied, SelectionAndCaseKeysChangeTheText) {
    QTest::keyClick(&Memo, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Memo.SelText(), "select ");
    QTest::keyClick(&Memo, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Memo.Text().startsWith("SELECT a"));
    // Deletes the whole line of the caret with its line break, not just the selected word.
    QTest::keyClick(&Memo, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Memo.Text(), "from t\nwhere x = 1");
}

TEST_F(SyntKeyMappingApplied, ZoomTakesCtrlPlusAlsoWhenShiftTypesThePlus) {
    // Where the plus is typed with Shift, the event carries Shift as well, and Ctrl+Plus has to
    // match all the same.
    QTest::keyClick(&Memo, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Memo.SendScintilla(Sci::SCI_GETZOOM), 1);
    QTest::keyClick(&Memo, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Memo.SendScintilla(Sci::SCI_GETZOOM), 0);
}

TEST_F(SyntKeyMappingApplied, OurCommandsReachTheOwner) {
    QTest::keyClick(&Memo, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&Memo, Qt::Key_F3);
    QTest::keyClick(&Memo, Qt::Key_Space, Qt::ControlModifier);
    const TSyntKeyMapping m = TSyntKeyMapping::Standard();
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(Commands.size(), 3);
    EXPECT_EQ(m.FindCommand(Commands[0])->Caption, "Toggle bookmark 3");
    EXPECT_EQ(m.FindCommand(Commands[1])->Caption, "Find next");
    EXPECT_EQ(m.FindCommand(Commands[2])->Caption, "Show completion list");
    // The keys were used up as commands: neither the 3 nor the space was typed into the text.
    EXPECT_EQ(Memo.Text(), "select a\nfrom t\nwhere x = 1");
}

TEST_F(SyntKeyMappingApplied, QScintillasOtherKeysAreGone) {
    // An empty mapping leaves no command key: Ctrl+L no longer cuts the line, Ctrl+End no longer
    // moves, and QScintilla's command set no longer claims its keys from the window.
    TSyntKeyMapping().Apply(Memo);
    // Ctrl+L types the form feed control character, as a keyboard gives it.
    QKeyEvent ctrlL(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("\x0c"));
    QApplication::sendEvent(&Memo, &ctrlL);
    QTest::keyClick(&Memo, Qt::Key_End, Qt::ControlModifier);
    // The unchanged text rules out two things at once: a line cut by Ctrl+L and a form feed
    // inserted as a character.
    EXPECT_EQ(Memo.Text(), "select a\nfrom t\nwhere x = 1");
    EXPECT_EQ(Memo.CaretPos(), QPoint(0, 0));
    EXPECT_EQ(Memo.standardCommands()->boundTo(QKeyCombination(Qt::CTRL, Qt::Key_L).toCombined()), nullptr);
}

TEST_F(SyntKeyMappingApplied, TypingStillInsertsText) {
    QTest::keyClick(&Memo, Qt::Key_End);
    QTest::keyClicks(&Memo, " b1");
    QTest::keyClick(&Memo, Qt::Key_Return);
    // End goes to the end of the first line, so Return adds its break in front of the one already
    // there and leaves an empty line.
    EXPECT_TRUE(Memo.Text().startsWith("select a b1\n\nfrom")) << Memo.Text().toStdString();
}

} // namespace
