/*
 * Drives a TPropertyInspector inside a shown dialog and checks what the rows display, what reaches
 * the bound record and which callbacks fire. Each test builds its own TInspectorUnderTest, whose
 * getters and setters read and write one TInspectedRecord. Values are changed through the
 * inspector's calls or with synthetic mouse and key events. settleInspector then lets posted
 * events and deferred deletions run before the record, the row text and the Selected and Changed
 * logs are compared. A test that writes to the record directly has to call Refresh before the rows
 * and read-only rules follow. The last suite saves pictures of the dialog under two skins and puts
 * the application's style and palette back.
 */
#include "Platform/Ui/PropertyInspector.h"

#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/QtPrint.h"
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using TKind = TPropertyInspector::TItemKind;

// Types text as key presses carrying it (QTest's key clicks take ASCII only).
void typeIntoInspector(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // Key_unknown carries no key meaning, so the widget has only the event's text to insert;
        // that is how kanji and other non-ASCII characters get in. sendEvent delivers
        // synchronously, so events on the stack are fine.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// Several rounds, because handling one event can post another or schedule a deletion.
// DeferredDelete is sent explicitly since processEvents alone does not destroy objects released
// with deleteLater while no event loop is running, as in a test body.
void settleInspector() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The record the items are bound to, with a log of what the inspector did to it.
struct TInspectedRecord {
    QString Isolation = "ReadCommitted";
    bool FetchAll = false;
    QString AutoTransaction = "なし";
    bool Limiter = false;
    int MaxCount = 1000;
    QString Quote = "\"";
    QString Sheet = "テーブル一覧";
    QString File = "/tmp/定義書.xlsx";
    int Tests = 0;
    // Raised by each bound setter, so a test can tell one commit from two or none. The edit
    // button's handler writes File without raising it.
    int Sets = 0;
};

// Two categories (one with a sub-category) holding every kind; "取得レコード制限数" is read-only
// while the limiter is off.
struct TInspectorUnderTest {
    // Being declared before Host, the record outlives the dialog and the inspector whose getters
    // read it.
    TInspectedRecord R;
    QDialog Host;
    // Insp and Elsewhere are children of Host, which deletes them.
    TPropertyInspector* Insp = nullptr;
    QLineEdit* Elsewhere = nullptr;
    // Item ids in the order they were reported; -1 stands for no selection.
    std::vector<int> Selected;
    std::vector<int> Changed;
    int Connection = -1, IsolationItem = -1, FetchAllItem = -1, DataSet = -1, Columns = -1;
    int AutoTransactionItem = -1, LimiterItem = -1, MaxCountItem = -1, QuoteItem = -1, SheetItem = -1,
        FileItem = -1, TestItem = -1;

    // The callbacks, getters and setters capture this, so the object has to stay at its address;
    // the QDialog member already rules out copying and moving.
    TInspectorUnderTest() {
        auto* layout = new QVBoxLayout(&Host);
        Insp = new TPropertyInspector(&Host);
        layout->addWidget(Insp);
        Elsewhere = new QLineEdit(&Host);
        layout->addWidget(Elsewhere);
        // Both callbacks are set before the first item is added, so reports made while the
        // inspector is being filled are logged as well.
        Insp->OnItemSelected = [this](int item) { Selected.push_back(item); };
        Insp->OnItemValueChanged = [this](int item) { Changed.push_back(item); };
        Connection = Insp->AddCategory("接続情報");
        IsolationItem = Insp->AddEnumeration(
            Connection, "トランザクション分離レベル",
            {"ReadUncommitted", "ReadCommitted", "RepeatableRead", "Serializable"},
            [this] { return R.Isolation; },
            [this](const QString& v) {
                R.Isolation = v;
                ++R.Sets;
            });
        FetchAllItem = Insp->AddBoolean(
            Connection, "全カラム情報事前取得", [this] { return R.FetchAll; },
            [this](bool v) {
                R.FetchAll = v;
                ++R.Sets;
            });
        TestItem = Insp->AddButton(Connection, "接続テスト", [this] { ++R.Tests; });
        DataSet = Insp->AddCategory("データセット設定");
        AutoTransactionItem = Insp->AddEnumeration(
            DataSet, "オートトランザクション", {"なし", "保存ボタンで開始", "常に開始"},
            [this] { return R.AutoTransaction; },
            [this](const QString& v) {
                R.AutoTransaction = v;
                ++R.Sets;
            });
        LimiterItem = Insp->AddBoolean(
            DataSet, "取得レコード制限", [this] { return R.Limiter; },
            [this](bool v) {
                R.Limiter = v;
                ++R.Sets;
                // The count's read-only rule depends on Limiter and is evaluated by Refresh.
                // Without this call the count row would keep its old lock state after the limiter
                // is switched.
                Insp->Refresh();
            });
        MaxCountItem = Insp->AddInteger(
            DataSet, "取得レコード制限数", [this] { return R.MaxCount; },
            [this](int v) {
                R.MaxCount = v;
                ++R.Sets;
            });
        // Limiter starts false, so the count is read-only in a fresh fixture. A test that wants to
        // edit it sets R.Limiter and calls Refresh first.
        Insp->SetReadOnlyWhen(MaxCountItem, [this] { return !R.Limiter; });
        QuoteItem = Insp->AddText(
            DataSet, "SQL囲い記号", [this] { return R.Quote; },
            [this](const QString& v) {
                R.Quote = v;
                ++R.Sets;
            });
        Columns = Insp->AddCategory("列指定", DataSet);
        SheetItem = Insp->AddText(
            Columns, "テーブル一覧シート名", [this] { return R.Sheet; },
            [this](const QString& v) {
                R.Sheet = v;
                ++R.Sets;
            });
        // The item stays of kind Text: the list only offers entries, and its editor is an editable
        // combo box that takes other text too.
        Insp->SetPickList(SheetItem, {"テーブル一覧", "社員", "部署"});
        FileItem = Insp->AddText(
            Columns, "ファイル名", [this] { return R.File; },
            [this](const QString& v) {
                R.File = v;
                ++R.Sets;
            });
        // Writes the record directly instead of going through the setter, so the row shows the new
        // name only if the inspector reads the item again after the handler.
        Insp->SetEditButton(FileItem, [this] { R.File = "/tmp/選んだ.xlsx"; });
        Host.resize(420, 320);
        Host.show();
        // Focus only moves between widgets as it would for a user while the window is active, and
        // the commit on leaving an editor depends on that. The wait ends after a second at the
        // latest, and its result is not checked.
        Host.activateWindow();
        (void)QTest::qWaitForWindowActive(&Host, 1000);
        settleInspector();
    }

    QTreeWidget* Tree() const { return Insp->Tree(); }
    // Finds the row by caption, not by id, and returns the first match or null. Captions therefore
    // have to be unique across the whole tree, nested rows included.
    QTreeWidgetItem* Row(int item) const {
        for (QTreeWidgetItemIterator i(Tree()); *i; ++i)
            if ((*i)->text(0) == Insp->ItemCaption(item))
                return *i;
        return nullptr;
    }
    // The part of the item's row that lies in the value column, in viewport coordinates, which is
    // what the mouse helpers expect.
    QRect ValueCell(int item) const { return Tree()->visualItemRect(Row(item)).intersected(ValueColumn()); }
    // Runs from the left edge of column 1 to the right edge of the viewport at full height. With a
    // viewport 400 wide and the column starting at 150, it is 250 wide.
    QRect ValueColumn() const {
        const int left = Tree()->columnViewportPosition(1);
        return QRect(left, 0, Tree()->viewport()->width() - left, Tree()->viewport()->height());
    }
    // A user's click in the value cell, away from an edit button.
    void ClickValue(int item) {
        const QRect cell = ValueCell(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.left() + 8, cell.center().y()));
        // Callers look for the editor as soon as this returns, so the work the click posted has to
        // be done by then.
        settleInspector();
    }
    // Returns the first visible widget of type T below the viewport, or null. The visibility test
    // skips an editor that is closed but not yet deleted. The search is recursive, so the line
    // edit inside an editable combo box is found as a QLineEdit too.
    template <class T> T* Editor() const {
        for (T* w : Tree()->viewport()->findChildren<T*>())
            if (w->isVisible())
                return w;
        return nullptr;
    }
    bool EditorOpen() const { return Editor<QLineEdit>() || Editor<QComboBox>() || Editor<QCheckBox>(); }
};

// ---- kinds, driven with EditItem and with the editor a click opens -----------------------------

enum class TInspectorDrive { EditItem, Editor };

// One edit to try: the item is looked up by Caption, Text is entered by the way Drive names, and
// the row must then display Shown. The strings are UTF-8 and are decoded where they are used.
struct TInspectorKindCase {
    // Becomes part of the test's name, so it must be unique and made of ASCII letters, digits or
    // underscores.
    const char* Name;
    const char* Caption;
    TKind Kind;
    const char* Text;  // what the user enters
    const char* Shown; // what the row shows afterwards
    TInspectorDrive Drive;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TInspectorKindCase& c, std::ostream* os) {
    *os << c.Name;
}

class PropertyInspectorKinds : public testing::TestWithParam<TInspectorKindCase> {};

// Enters text into the open editor the way a user would and presses Enter.
void typeIntoInspectorEditor(TInspectorUnderTest& t, TKind kind, const QString& text) {
    if (kind == TKind::Boolean) {
        QCheckBox* box = t.Editor<QCheckBox>();
        // An ASSERT in a helper leaves only the helper; the calling test goes on to its own
        // checks.
        ASSERT_NE(box, nullptr) << "a click on a Boolean value opens a check box";
        // Space is pressed only if the box differs from the wanted state, since toggling a box
        // that is already right would undo it. For "True" on an unchecked box that is one press;
        // Return then confirms.
        if ((box->isChecked() ? "True" : "False") != text)
            QTest::keyClick(box, Qt::Key_Space);
        QTest::keyClick(box, Qt::Key_Return);
        return;
    }
    // The combo box has to be tried before the plain line edit: an editable combo box contains a
    // QLineEdit, which the lookup further down would find as well.
    if (QComboBox* combo = t.Editor<QComboBox>()) {
        if (!combo->isEditable()) {
            ASSERT_EQ(kind, TKind::Enumeration);
            // Walk the fixed list with the arrow keys to the entry.
            const int target = combo->findText(text);
            // findText returns -1 for a missing entry, and setting that index would clear the
            // choice.
            ASSERT_GE(target, 0);
            // Setting the index emits no activated signal, so the Return that follows stands for
            // the user's confirmation.
            combo->setCurrentIndex(target);
            QTest::keyClick(combo, Qt::Key_Return);
            return;
        }
        // With the old value selected, the first typed character replaces it; otherwise the new
        // text would be added to it.
        combo->lineEdit()->selectAll();
        typeIntoInspector(combo->lineEdit(), text);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        return;
    }
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr) << "a click on the value opens an editor";
    line->selectAll();
    typeIntoInspector(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

TEST_P(PropertyInspectorKinds, AnEditSetsTheValueReReadsItAndReportsIt) {
    const TInspectorKindCase& c = GetParam();
    TInspectorUnderTest t;
    // Unlocks the count for the Integer cases. Writing the record directly leaves Sets at 0, so
    // the expected single setter call below can only come from the edit.
    t.R.Limiter = true;
    t.Insp->Refresh();
    const int item = t.Insp->FindItem(QString::fromUtf8(c.Caption));
    ASSERT_GE(item, 0);
    ASSERT_EQ(t.Insp->ItemKind(item), c.Kind);
    if (c.Drive == TInspectorDrive::EditItem) {
        EXPECT_TRUE(t.Insp->EditItem(item, QString::fromUtf8(c.Text)));
    } else {
        t.ClickValue(item);
        ASSERT_TRUE(t.EditorOpen()) << "one click on the value opens its editor";
        typeIntoInspectorEditor(t, c.Kind, QString::fromUtf8(c.Text));
        settleInspector();
        // The editor must be gone after Enter, not merely have stored its value.
        EXPECT_FALSE(t.EditorOpen()) << "Enter closes the editor";
    }
    EXPECT_EQ(t.Insp->ItemDisplayText(item), QString::fromUtf8(c.Shown));
    EXPECT_EQ(t.R.Sets, 1);
    EXPECT_EQ(t.Changed, std::vector<int>{item});
    // Committing the same value again is no change.
    EXPECT_TRUE(t.Insp->EditItem(item, QString::fromUtf8(c.Shown)));
    // Entering the current value is accepted, as EditItem returns true, but it runs neither the
    // setter nor the change callback. For "-25" entered twice, both counts stay at 1.
    EXPECT_EQ(t.R.Sets, 1);
    EXPECT_EQ(t.Changed.size(), 1u);
}

// Each Text differs from the value the fixture starts with, as the test expects exactly one setter
// call: a case entering "1000" for the count would be no change and would fail. "別シート" is not in
// the pick list, so that case covers free text.
const TInspectorKindCase InspectorKindCases[] = {
    {"BooleanEditItem", "全カラム情報事前取得", TKind::Boolean, "True", "True", TInspectorDrive::EditItem},
    {"BooleanEditor", "全カラム情報事前取得", TKind::Boolean, "True", "True", TInspectorDrive::Editor},
    {"EnumerationEditItem", "オートトランザクション", TKind::Enumeration, "常に開始", "常に開始",
     TInspectorDrive::EditItem},
    {"EnumerationEditor", "オートトランザクション", TKind::Enumeration, "保存ボタンで開始",
     "保存ボタンで開始", TInspectorDrive::Editor},
    {"IntegerEditItem", "取得レコード制限数", TKind::Integer, "-25", "-25", TInspectorDrive::EditItem},
    {"IntegerEditor", "取得レコード制限数", TKind::Integer, "500", "500", TInspectorDrive::Editor},
    {"TextEditItem", "SQL囲い記号", TKind::Text, "[]", "[]", TInspectorDrive::EditItem},
    {"TextEditor", "SQL囲い記号", TKind::Text, "`", "`", TInspectorDrive::Editor},
    {"PickListEditItem", "テーブル一覧シート名", TKind::Text, "部署", "部署", TInspectorDrive::EditItem},
    {"PickListFreeTextEditor", "テーブル一覧シート名", TKind::Text, "別シート", "別シート",
     TInspectorDrive::Editor},
    {"EditButtonTextEditor", "ファイル名", TKind::Text, "/tmp/手入力.xlsx", "/tmp/手入力.xlsx",
     TInspectorDrive::Editor},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PropertyInspectorKinds, testing::ValuesIn(InspectorKindCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PropertyInspector, ItemsKeepTheirKindsCaptionsParentsAndLists) {
    TInspectorUnderTest t;
    // Three categories plus nine items below them; the nested category counts like the others.
    EXPECT_EQ(t.Insp->ItemCount(), 12);
    EXPECT_EQ(t.Insp->ItemKind(t.Connection), TKind::Category);
    EXPECT_EQ(t.Insp->ItemKind(t.TestItem), TKind::Button);
    EXPECT_EQ(t.Insp->ItemParent(t.Columns), t.DataSet);
    EXPECT_EQ(t.Insp->ItemParent(t.Connection), -1);
    EXPECT_EQ(t.Insp->ItemPickList(t.SheetItem), QStringList({"テーブル一覧", "社員", "部署"}));
    EXPECT_EQ(t.Insp->ItemPickList(t.AutoTransactionItem).size(), 3);
    EXPECT_EQ(t.Insp->FindItem("ファイル名", t.Columns), t.FileItem);
    // Given a parent, the search covers only its direct children: the file item lies under 列指定,
    // which itself lies under this category, so it is not found here.
    EXPECT_EQ(t.Insp->FindItem("ファイル名", t.DataSet), -1);
    EXPECT_EQ(t.Insp->FindItem("ない項目"), -1);
    EXPECT_EQ(t.Insp->ItemDisplayText(t.FetchAllItem), "False");
    EXPECT_EQ(t.Insp->ItemDisplayText(t.MaxCountItem), "1000");
    EXPECT_EQ(t.Insp->ItemDisplayText(t.Connection), "");
    // A pick list belongs to text items; giving one to an Integer item throws.
    EXPECT_THROW(t.Insp->SetPickList(t.MaxCountItem, {"1"}), Exception);
    EXPECT_THROW(t.Insp->AddText(
                     t.QuoteItem, "下", [] { return QString(); }, [](const QString&) {}),
                 Exception)
        << "only a category holds items";
    EXPECT_THROW(t.Insp->ItemCaption(99), Exception);
}

TEST(PropertyInspector, CategoriesAreBoldFoldableAndStartExpanded) {
    TInspectorUnderTest t;
    QTreeWidgetItem* category = t.Row(t.DataSet);
    ASSERT_NE(category, nullptr);
    EXPECT_TRUE(category->isExpanded());
    EXPECT_TRUE(category->isFirstColumnSpanned());
    EXPECT_TRUE(t.Row(t.Columns)->isExpanded());
    EXPECT_TRUE(t.Insp->ItemVisible(t.FileItem));
    // Folding the outer category hides its own items and also those of the sub-category, although
    // that one is still expanded itself. The other top-level category is unaffected.
    category->setExpanded(false);
    EXPECT_FALSE(t.Insp->ItemVisible(t.QuoteItem));
    EXPECT_FALSE(t.Insp->ItemVisible(t.FileItem));
    EXPECT_TRUE(t.Insp->ItemVisible(t.IsolationItem));
    EXPECT_TRUE(t.Row(t.Connection)->font(0).bold());
    EXPECT_TRUE(t.Row(t.Columns)->font(0).bold());
    EXPECT_FALSE(t.Row(t.QuoteItem)->font(0).bold());
}

TEST(PropertyInspector, IntegerRefusesTextThatIsNotANumber) {
    TInspectorUnderTest t;
    // The count must be editable here; otherwise its read-only state would refuse the texts before
    // their content mattered.
    t.R.Limiter = true;
    t.Insp->Refresh();
    // Refused are trailing letters, empty text, a sign without digits, a fraction, a number above
    // the int limit of 2147483647, and full-width digits. Each refusal must leave both the record
    // and the row at 1000.
    for (const char* text : {"12a", "", "-", "1.5", "99999999999", "１２"}) {
        EXPECT_FALSE(t.Insp->EditItem(t.MaxCountItem, QString::fromUtf8(text))) << text;
        EXPECT_EQ(t.R.MaxCount, 1000) << text;
        EXPECT_EQ(t.Insp->ItemDisplayText(t.MaxCountItem), "1000") << text;
    }
    EXPECT_FALSE(t.Insp->EditItem(t.AutoTransactionItem, "いつか")) << "a name outside the list";
    EXPECT_FALSE(t.Insp->EditItem(t.FetchAllItem, "はい"));
    // Buttons and categories hold no value, so any text is refused for them.
    EXPECT_FALSE(t.Insp->EditItem(t.TestItem, "x"));
    EXPECT_FALSE(t.Insp->EditItem(t.Connection, "x"));
    // Through the editor: letters never get in; an emptied box keeps the old value.
    t.ClickValue(t.MaxCountItem);
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    line->clear();
    typeIntoInspector(line, "ab");
    EXPECT_EQ(line->text(), "");
    // Return on the emptied box tries to commit an empty text, which is no number, so the old
    // value stays.
    QTest::keyClick(line, Qt::Key_Return);
    settleInspector();
    EXPECT_EQ(t.R.MaxCount, 1000);
    EXPECT_EQ(t.Insp->ItemDisplayText(t.MaxCountItem), "1000");
    // Covers the whole test: none of the refused entries, by call or by editor, reached a setter.
    EXPECT_EQ(t.R.Sets, 0);
    EXPECT_TRUE(t.Changed.empty());
}

TEST(PropertyInspector, ReadOnlyRowsFollowTheirRuleOnRefreshAndRefuseEdits) {
    TInspectorUnderTest t;
    ASSERT_TRUE(t.Insp->ItemReadOnly(t.MaxCountItem)) << "the limiter is off";
    EXPECT_FALSE(t.Insp->EditItem(t.MaxCountItem, "5"));
    EXPECT_EQ(t.R.MaxCount, 1000);
    t.ClickValue(t.MaxCountItem);
    EXPECT_FALSE(t.EditorOpen()) << "a read-only value opens no editor";

    t.R.Limiter = true;
    // The record has changed but the stored read-only state has not; only the Refresh that follows
    // brings the two together.
    EXPECT_TRUE(t.Insp->ItemReadOnly(t.MaxCountItem)) << "the rule is evaluated by Refresh";
    t.Insp->Refresh();
    EXPECT_FALSE(t.Insp->ItemReadOnly(t.MaxCountItem));
    EXPECT_TRUE(t.Insp->EditItem(t.MaxCountItem, "5"));
    EXPECT_EQ(t.R.MaxCount, 5);

    // The limiter's own setter refreshes: switching it off through its editor locks the count again.
    t.ClickValue(t.LimiterItem);
    QCheckBox* box = t.Editor<QCheckBox>();
    ASSERT_NE(box, nullptr);
    // Aims 8 pixels from the left at mid-height, where the check box draws its indicator. Unlike
    // the keyboard route, no Return follows.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    settleInspector();
    EXPECT_FALSE(t.R.Limiter) << "a click on the check box commits at once";
    // Nothing in the test refreshes after the click, so the lock comes from the Refresh inside the
    // limiter's setter.
    EXPECT_TRUE(t.Insp->ItemReadOnly(t.MaxCountItem));

    // Sets the state outright, without a rule: it applies at once and needs no Refresh.
    t.Insp->SetReadOnly(t.QuoteItem, true);
    EXPECT_TRUE(t.Insp->ItemReadOnly(t.QuoteItem));
    EXPECT_FALSE(t.Insp->EditItem(t.QuoteItem, "'"));
    t.Insp->SetReadOnly(t.FileItem, true);
    t.Insp->PressButton(t.FileItem);
    EXPECT_EQ(t.R.File, "/tmp/定義書.xlsx") << "a read-only item's edit button does nothing";
}

// How many pixels of the cell are drawn in exactly that colour.
int inspectorPixelsOf(const QImage& picture, const QRect& cell, const QColor& colour) {
    // The bounds are inclusive because QRect's right and bottom name the last pixel inside. The
    // cell is used directly as image coordinates, so it must be given in pixels of the picture.
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (picture.pixelColor(x, y).rgb() == colour.rgb())
                ++n;
    return n;
}

TEST(PropertyInspector, ReadOnlyRowsAreDrawnInThePalettesDisabledTextColour) {
    TInspectorUnderTest t;
    QPalette palette = t.Tree()->palette();
    // Colours no anti-aliasing makes by chance, so a pixel of either is a pixel of text.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 160, 0));
    // Active and inactive text get the same colour, so the result does not depend on whether the
    // window is active when the picture is taken.
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0, 0, 200));
    palette.setColor(QPalette::Inactive, QPalette::Text, QColor(0, 0, 200));
    t.Tree()->setPalette(palette);
    // Moves the selection to a row that is not examined, as a selected row is drawn with highlight
    // colours.
    t.Insp->SelectItem(t.Connection);
    settleInspector();
    const QImage picture = t.Tree()->viewport()->grab().toImage();
    for (int item : {t.MaxCountItem, t.QuoteItem}) {
        const bool readOnly = item == t.MaxCountItem;
        const QRect row = t.Tree()->visualItemRect(t.Row(item));
        // First the value cell, then the name cell, made by pulling the row's right edge in by the
        // width of the value column. A row ending at x = 399 with a value column 250 wide leaves a
        // name cell ending at 149.
        for (const QRect cell :
             {row.intersected(t.ValueColumn()), row.adjusted(0, 0, -t.ValueColumn().width(), 0)}) {
            const int grey = inspectorPixelsOf(picture, cell, QColor(0, 160, 0));
            const int text = inspectorPixelsOf(picture, cell, QColor(0, 0, 200));
            // Together the two checks demand that each cell shows exactly one of the colours: the
            // disabled one for the count, the normal one for the quote.
            EXPECT_EQ(grey > 0, readOnly) << t.Insp->ItemCaption(item).toStdString();
            EXPECT_EQ(text > 0, !readOnly) << t.Insp->ItemCaption(item).toStdString();
        }
    }
}

TEST(PropertyInspector, SelectionIsReportedAndClearReportsNone) {
    TInspectorUnderTest t;
    // Drops whatever was reported while the fixture was built, so the log compared below starts
    // with this test's first selection.
    t.Selected.clear();
    EXPECT_EQ(t.Insp->SelectFirst(), t.IsolationItem) << "the first item that is not a category";
    EXPECT_EQ(t.Insp->Selected(), t.IsolationItem);
    t.Insp->SelectItem(t.FileItem);
    // Clicks near the row's top left corner, so the row is selected through its name and no value
    // editor is aimed at.
    QTest::mouseClick(t.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      t.Tree()->visualItemRect(t.Row(t.QuoteItem)).topLeft() + QPoint(30, 5));
    // Selections made by call and by mouse are reported alike, once each and in order.
    EXPECT_EQ(t.Selected, (std::vector<int>{t.IsolationItem, t.FileItem, t.QuoteItem}));
    t.Insp->Clear();
    EXPECT_EQ(t.Selected.back(), -1);
    // Three selections plus a single -1 from Clear, which must not report twice.
    EXPECT_EQ(t.Selected.size(), 4u);
    EXPECT_EQ(t.Insp->ItemCount(), 0);
    EXPECT_EQ(t.Insp->Selected(), -1);
    EXPECT_EQ(t.Insp->SelectFirst(), -1);
    EXPECT_EQ(t.Tree()->topLevelItemCount(), 0);
    // Ids start again after a clear.
    EXPECT_EQ(t.Insp->AddCategory("新しい"), 0);
}

TEST(PropertyInspector, StoreEditorCommitsTheOpenEditor) {
    TInspectorUnderTest t;
    t.ClickValue(t.QuoteItem);
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    typeIntoInspector(line, "[");
    t.Insp->StoreEditor();
    settleInspector();
    EXPECT_EQ(t.R.Quote, "[");
    EXPECT_EQ(t.Changed, std::vector<int>{t.QuoteItem});
    EXPECT_FALSE(t.EditorOpen());
    t.Insp->StoreEditor(); // nothing open: nothing happens
    // A second call with no editor open must not report the item again.
    EXPECT_EQ(t.Changed.size(), 1u);
}

TEST(PropertyInspector, LeavingTheEditorCommitsAndEscCancelsWithoutClosingTheDialog) {
    TInspectorUnderTest t;
    t.ClickValue(t.QuoteItem);
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    // Focus has to be inside the editor first, or moving it to the other field would not count as
    // leaving.
    line->setFocus();
    line->selectAll();
    typeIntoInspector(line, "'");
    t.Elsewhere->setFocus(Qt::MouseFocusReason);
    settleInspector();
    EXPECT_EQ(t.R.Quote, "'") << "focus leaving the editor commits";
    EXPECT_FALSE(t.EditorOpen());

    t.ClickValue(t.SheetItem);
    QComboBox* combo = t.Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable()) << "a pick list keeps free text";
    combo->lineEdit()->selectAll();
    typeIntoInspector(combo->lineEdit(), "捨てる");
    // A QDialog closes when an Escape key press reaches it, so the inspector's editor has to use
    // up the key itself while discarding the typed text.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
    settleInspector();
    EXPECT_EQ(t.R.Sheet, "テーブル一覧");
    EXPECT_FALSE(t.EditorOpen());
    EXPECT_TRUE(t.Host.isVisible()) << "Esc in the editor leaves the dialog open";
    EXPECT_EQ(t.Host.result(), 0);
    // Choosing from the pick list commits the choice.
    t.ClickValue(t.SheetItem);
    combo = t.Editor<QComboBox>();
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, the signal Qt sends when a user picks an entry, so
    // it is emitted by hand. Index 1 is the second entry of the pick list, 社員.
    emit combo->activated(1);
    settleInspector();
    EXPECT_EQ(t.R.Sheet, "社員");
}

TEST(PropertyInspector, ButtonsRunTheirHandlersAndTheEditButtonReReadsTheItem) {
    TInspectorUnderTest t;
    const QRect test = t.ValueCell(t.TestItem);
    QTest::mouseClick(t.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, test.center());
    settleInspector();
    EXPECT_EQ(t.R.Tests, 1) << "a click on a button item's value cell";
    EXPECT_FALSE(t.EditorOpen());

    // The "..." square at the right of the value cell runs the edit button without an editor.
    const QRect file = t.ValueCell(t.FileItem);
    // Three pixels inside the right edge hits the edit button's square, whereas ClickValue aims at
    // the left end of the cell and opens the editor.
    QTest::mouseClick(t.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(file.right() - 3, file.center().y()));
    settleInspector();
    EXPECT_EQ(t.R.File, "/tmp/選んだ.xlsx");
    EXPECT_EQ(t.Insp->ItemDisplayText(t.FileItem), "/tmp/選んだ.xlsx");
    // The change is reported although the setter never ran: the handler wrote the record itself.
    EXPECT_EQ(t.Changed, std::vector<int>{t.FileItem});

    // The open editor has the button too; pressing it stores what was typed first.
    t.R.File = "/tmp/a.xlsx";
    // Puts a different name in the row, so finding the chosen name again below proves that the
    // second press ran the handler.
    t.Insp->Refresh();
    t.ClickValue(t.FileItem);
    QToolButton* dots = t.Editor<QToolButton>();
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->text(), "...");
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    typeIntoInspector(line, "/tmp/b.xlsx");
    int setsBefore = t.R.Sets;
    QTest::mouseClick(dots, Qt::LeftButton);
    settleInspector();
    EXPECT_EQ(t.R.Sets, setsBefore + 1) << "the typed name was stored";
    // Shows the order: the typed name goes through the setter first and the handler overwrites it.
    // The other way round, /tmp/b.xlsx would be left in the record.
    EXPECT_EQ(t.R.File, "/tmp/選んだ.xlsx");
    EXPECT_EQ(t.Insp->ItemDisplayText(t.FileItem), "/tmp/選んだ.xlsx");
}

TEST(PropertyInspector, ASetterMayRebuildTheItemsWhileItsEditorCommits) {
    TInspectorUnderTest t;
    int rebuilt = 0;
    // A lambda cannot name itself, so build receives itself as an argument and the setter keeps a
    // copy to call. That call clears the inspector, the item being edited included, in the middle
    // of the item's own commit.
    const auto build = [&](const auto& self) -> void {
        t.Insp->Clear();
        const int c = t.Insp->AddCategory("接続情報");
        t.Insp->AddText(
            c, "SQL囲い記号", [&] { return t.R.Quote; },
            [&, self](const QString& v) {
                t.R.Quote = v;
                ++rebuilt;
                self(self);
            });
    };
    // Replaces the fixture's items, so the ids stored in t no longer apply and the new item is
    // looked up by caption.
    build(build);
    const int quote = t.Insp->FindItem("SQL囲い記号");
    t.ClickValue(quote);
    QLineEdit* line = t.Editor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    line->selectAll();
    typeIntoInspector(line, "[");
    QTest::keyClick(line, Qt::Key_Return);
    settleInspector();
    // Exactly one commit: closing the editor after the rebuild must not store the text a second
    // time.
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(t.R.Quote, "[");
    EXPECT_EQ(t.Insp->ItemCount(), 2);
    EXPECT_EQ(t.Insp->ItemDisplayText(t.Insp->FindItem("SQL囲い記号")), "[");
    EXPECT_FALSE(t.EditorOpen());
}

TEST(PropertyInspector, RowsAreTheFontHeightPlusFourInThePlainWidgetFont) {
    TInspectorUnderTest t;
    const auto expectRows = [&](const char* when) {
        // Measured anew on each call, so the expected height follows the tree's current font. A
        // font height of 16 asks for rows of 20 pixels, for categories, buttons and values alike.
        const QFontMetrics fm(t.Tree()->font());
        for (int item : {t.Connection, t.IsolationItem, t.FetchAllItem, t.TestItem, t.FileItem})
            EXPECT_EQ(t.Tree()->visualItemRect(t.Row(item)).height(), fm.height() + 4)
                << when << ": " << t.Insp->ItemCaption(item).toStdString();
    };
    expectRows("application font");
    QFont big = t.Insp->font();
    // The larger size must reach the tree, while bold and italic, set as well, must be dropped.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    big.setItalic(true);
    t.Insp->setFont(big);
    settleInspector();
    EXPECT_EQ(t.Tree()->font().pointSize(), big.pointSize());
    EXPECT_FALSE(t.Tree()->font().bold()) << "names and values take the font without its style";
    EXPECT_FALSE(t.Tree()->font().italic());
    expectRows("larger font");
}

TEST(PropertyInspector, SpaceTogglesABooleanAndF2OpensTheEditor) {
    TInspectorUnderTest t;
    t.Insp->SelectItem(t.FetchAllItem);
    t.Tree()->setFocus();
    QTest::keyClick(t.Tree(), Qt::Key_Space);
    // The toggle is stored during the key press itself: the record is checked without settling
    // events and without an editor or Return.
    EXPECT_TRUE(t.R.FetchAll);
    t.Insp->SelectItem(t.QuoteItem);
    QTest::keyClick(t.Tree(), Qt::Key_F2);
    settleInspector();
    EXPECT_NE(t.Editor<QLineEdit>(), nullptr);
}

// ---- pictures ----------------------------------------------------------------------------------

// The skin's style and palette for one picture; the next test gets the look it had before.
class PropertyInspectorScreenshot : public testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        // The style is changed only if the test replaced it, and it goes before the palette
        // because setting a style can change the palette too.
        if (QApplication::style()->name() != FStyleName)
            QApplication::setStyle(FStyleName);
        QApplication::setPalette(FPalette);
    }
    // These initialisers run when the fixture is constructed, before the test body applies a skin,
    // and GoogleTest constructs a new fixture for each test.
    QString FStyleName = QApplication::style()->name();
    QPalette FPalette = QApplication::palette();
};

TEST_P(PropertyInspectorScreenshot, TwoCategoriesWithEveryKind) {
    // The skin is applied before the widgets are built, so they are created under its style and
    // palette.
    auto skin = ShellSkin(GetParam());
    TInspectorUnderTest t;
    t.Insp->SelectItem(t.QuoteItem);
    t.Host.resize(440, 360);
    settleInspector();
    // The skin name decides the file name: a name containing "Dark" gives PropertyInspector-dark,
    // any other PropertyInspector-light, and the second picture adds "-editing".
    const QString name = QStringLiteral("PropertyInspector-%1")
                             .arg(QString::fromLatin1(GetParam()).contains("Dark") ? "dark" : "light");
    const QString path = SaveScreenshot(&t.Host, name);
    // Loading the file back proves that a readable picture was written; its look is not compared.
    EXPECT_FALSE(QImage(path).isNull());
    t.ClickValue(t.AutoTransactionItem);
    const QString editing = SaveScreenshot(&t.Host, name + "-editing");
    EXPECT_FALSE(QImage(editing).isNull());
}

INSTANTIATE_TEST_SUITE_P(Skins, PropertyInspectorScreenshot,
                         testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) {
                             // The two skins must map to different names, as GoogleTest requires
                             // unique ones: one contains "Dark", the other does not.
                             return std::string(QString::fromLatin1(info.param).contains("Dark") ? "Dark"
                                                                                                 : "Light");
                         });

} // namespace
