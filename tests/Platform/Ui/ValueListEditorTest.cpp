// The name=value grid: lines in and out, names without regard to case, the user's edits and new
// rows, pick lists in the value editor, bold values and the skin's colours.
#include "Platform/Ui/ValueListEditor.h"

#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Handling one event can post another, which may wait for a later pass. Five passes let such
// chains run out, and the fixed count keeps a widget that keeps posting from holding the test
// forever.
void SettleValueList() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types text into a cell as a person does: the editor opens on a key press, Enter commits.
void TypeIntoCell(TValueListEditor& g, int row, int column, const QString& text) {
    // The key press below goes to the grid, which opens the editor on its current cell, so the
    // cell has to be made current before F2 is sent.
    g.setCurrentCell(row, column);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F2);
    SettleValueList();
    // The open editor is found through the keyboard focus, so the grid must already be shown when
    // this helper is called.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // When the focus sits on the line inside an editable drop-down, the drop-down is that line's
    // parent. Stepping up to it lets the next branch treat both cases alike.
    if (auto* combo = qobject_cast<QComboBox*>(editor->parentWidget()))
        editor = combo;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setEditText(text);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    } else {
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr) << "the cell's editor is a line";
        // Selecting the old text first makes the typed text replace it instead of being added to
        // it.
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }
    SettleValueList();
}

} // namespace

TEST(ValueListEditor, LinesRoundTripAndNamesCompareWithoutCase) {
    TValueListEditor g;
    // A line splits at its first "=": "Url=a=b" is the name Url with the value "a=b". "Flag"
    // becomes a name with an empty value, and "=" a row with neither.
    g.SetStrings({"Schema=public", "Flag", "Url=a=b", "=", "ConnectionTimeout=15"});
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.Strings(), (QStringList{"Schema=public", "Flag=", "Url=a=b", "ConnectionTimeout=15"}))
        << "an empty line stays out of the lines";
    EXPECT_EQ(g.FindRow("schema"), 0);
    // The empty row still counts as a row here: it is row 3, so ConnectionTimeout is found at 4
    // although it is only the fourth line of Strings().
    EXPECT_EQ(g.FindRow("CONNECTIONTIMEOUT"), 4);
    EXPECT_EQ(g.FindRow("Missing"), -1);
    EXPECT_EQ(g.Values("URL"), "a=b");
    // A missing name reads as empty text, just as "Flag" would, so only FindRow with its -1 tells
    // the two apart.
    EXPECT_EQ(g.Values("Missing"), "");

    g.SetValues("SCHEMA", "sales");
    EXPECT_EQ(g.Keys(0), "Schema") << "the row keeps its own spelling";
    EXPECT_EQ(g.Values("Schema"), "sales");
    // An unknown name adds a row at the end, 5 to 6. The empty row 3 is not reused for it.
    g.SetValues("Role", "admin");
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.Strings().last(), "Role=admin");

    g.SetStrings({});
    EXPECT_EQ(g.RowCount(), 0);
    EXPECT_TRUE(g.Strings().isEmpty());
}

TEST(ValueListEditor, UserEditsReachTheHandlerButSettersDoNot) {
    TValueListEditor g;
    g.resize(400, 200);
    g.show();
    g.SetStrings({"Direct=False", "UseUnicode=False"});
    std::vector<std::tuple<int, int, QString>> edits;
    g.OnSetEditText = [&](int row, int column, const QString& text) {
        edits.emplace_back(row, column, text);
        // A mirror written by the handler does not come back to it.
        g.SetValues("UseUnicode", text);
    };
    g.SetValues("Direct", "True");
    EXPECT_TRUE(edits.empty()) << "programmatic writes are not the user's edits";

    // Row 0 holds "True" since the setter above, so typing "False" is a real change. The count of
    // 1 afterwards also proves that the handler's own SetValues did not call it again.
    TypeIntoCell(g, 0, 1, "False");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(std::get<0>(edits[0]), 0);
    EXPECT_EQ(std::get<1>(edits[0]), 1);
    EXPECT_EQ(std::get<2>(edits[0]), "False");
    EXPECT_EQ(g.Values("UseUnicode"), "False");

    TypeIntoCell(g, 1, 0, "UnicodeEnvironment");
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(std::get<1>(edits[1]), 0) << "names are editable";
    EXPECT_EQ(g.Keys(1), "UnicodeEnvironment");
}

TEST(ValueListEditor, DownOnTheLastRowAddsALineToTypeInto) {
    TValueListEditor g;
    g.resize(400, 200);
    g.show();
    g.SetStrings({"Charset=UTF8"});
    g.setCurrentCell(0, 0);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Down);
    SettleValueList();
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.currentRow(), 1);
    // The current row is now the empty last one, and Down there adds nothing, so the count stays
    // at 2.
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.RowCount(), 2) << "one empty row at a time";
    EXPECT_EQ(g.Strings(), QStringList{"Charset=UTF8"}) << "the empty row is no line";
    TypeIntoCell(g, 1, 0, "Role");
    TypeIntoCell(g, 1, 1, "admin");
    EXPECT_EQ(g.Strings(), (QStringList{"Charset=UTF8", "Role=admin"}));
}

TEST(ValueListEditor, PickListOffersTheRowsValuesAndBoldFollowsTheHook) {
    TValueListEditor g;
    g.resize(400, 200);
    g.show();
    g.SetStrings({"Protocol=mpDefault", "Role="});
    QStringList asked;
    // An empty list means that the row has no pick list, which is the answer "Role" gets.
    g.OnGetPickList = [&](int, const QString& name) {
        asked << name;
        return name == u"Protocol" ? QStringList{"mpDefault", "mpTCP", "mpSocket"} : QStringList{};
    };
    g.OnDrawBold = [&](int row) { return g.Keys(row) == u"Protocol" && g.ValueAt(row) != u"mpDefault"; };

    g.setCurrentCell(0, 1);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F2);
    SettleValueList();
    auto* combo = g.findChild<QComboBox*>("ValueListPickList");
    ASSERT_NE(combo, nullptr) << "the value of a row with a pick list is edited in a drop-down";
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"mpDefault", "mpTCP", "mpSocket"}));
    EXPECT_EQ(combo->currentText(), "mpDefault");
    // Choosing an item changes only the drop-down. The cell takes "mpTCP" when Return commits the
    // editor.
    combo->setCurrentIndex(1);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    SettleValueList();
    EXPECT_EQ(g.Values("Protocol"), "mpTCP");
    EXPECT_TRUE(asked.contains("Protocol"));

    EXPECT_TRUE(g.ValueBold(0));
    EXPECT_FALSE(g.ValueBold(1));
    QStyleOptionViewItem option;
    option.initFrom(&g);
    const QModelIndex boldIndex = g.model()->index(0, 1);
    // Asking the delegate directly gives the editor for row 1 without opening it in the grid. The
    // editor then belongs to the test, which deletes it.
    QWidget* editor = g.itemDelegate()->createEditor(g.viewport(), option, g.model()->index(1, 1));
    EXPECT_EQ(qobject_cast<QComboBox*>(editor), nullptr) << "no pick list: free text";
    delete editor;
    // Back at the default value the row is no longer bold, so the hook's answer has to follow the
    // current value and not the one from the earlier call.
    g.SetValues("Protocol", "mpDefault");
    EXPECT_FALSE(g.ValueBold(0));
    (void)boldIndex;
}

TEST(ValueListEditor, SkinColoursReachCellsAndHeader) {
    TValueListEditor g;
    g.resize(360, 160);
    g.SetStrings({"Schema=public", "ConnectionTimeout=30", "Compress=False"});
    g.OnDrawBold = [](int row) { return row == 1; };
    TValueListColors c;
    c.Fixed = QColor(0x33, 0x33, 0x33);
    c.Text = QColor(0xEE, 0xEE, 0xEE);
    c.Background = QColor(0x20, 0x20, 0x20);
    g.SetValueListColors(c);
    EXPECT_EQ(g.palette().color(QPalette::Base), c.Background);
    EXPECT_EQ(g.palette().color(QPalette::Text), c.Text);
    // The header is a widget with a palette of its own, so its colour is checked apart from the
    // grid's.
    EXPECT_EQ(g.horizontalHeader()->palette().color(QPalette::Button), c.Fixed);
    SaveScreenshot(&g, "ValueListEditor_dark");
}
