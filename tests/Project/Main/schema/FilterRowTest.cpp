// The filter row the table list and the field list share: the keys of its box (Down opens the
// earlier texts, Return keeps the text among them and goes no further), the change hook, the
// narrowing button. The panes' own tests cover the filtering the hook does.
#include "Project/Main/schema/SchemaPaneCommon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class FilterRow : public ::testing::Test {
protected:
    void SetUp() override {
        FNarrow = new QAction(QStringLiteral("絞込"), &FPane);
        FRow = SchemaPane::MakeFilterRow(&FPane, QStringLiteral("名前で絞り込み"), FNarrow,
                                         [this](const QString& t) { FChanges << t; });
        FPane.setLayout(FRow.Layout);
        FPane.resize(300, 40);
        FPane.show();
        QApplication::processEvents();
    }
    // A key pressed in the box's line edit, as the keyboard delivers it.
    void Press(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(FRow.Edit->lineEdit(), &press);
    }
    // Types a text and presses Return (or the keypad's Enter).
    void Enter(const QString& text, int key = Qt::Key_Return) {
        FRow.Edit->setEditText(text);
        Press(key);
    }
    QStringList Kept() const {
        QStringList out;
        for (int i = 0; i < FRow.Edit->count(); ++i)
            out << FRow.Edit->itemText(i);
        return out;
    }

    QWidget FPane;
    QAction* FNarrow = nullptr;
    SchemaPane::TFilterRow FRow;
    QStringList FChanges;
};

TEST_F(FilterRow, TheRowIsTheBoxWithItsPlaceholderAndTheNarrowingButton) {
    ASSERT_TRUE(FRow.Edit && FRow.Button);
    EXPECT_EQ(FRow.Edit->objectName(), "EditFilter");
    EXPECT_EQ(FRow.Button->objectName(), "SpBtnSibori");
    EXPECT_EQ(FRow.Edit->parentWidget(), &FPane);
    EXPECT_TRUE(FRow.Edit->isEditable());
    EXPECT_EQ(FRow.Edit->lineEdit()->placeholderText(), "名前で絞り込み");
    EXPECT_EQ(FRow.Button->defaultAction(), FNarrow);
    EXPECT_EQ(FRow.Button->text(), "絞込");
    EXPECT_EQ(FRow.Layout->indexOf(FRow.Edit), 0);
    EXPECT_EQ(FRow.Layout->indexOf(FRow.Button), 1);
}

TEST_F(FilterRow, EveryChangeOfTheTextGoesToTheHook) {
    FRow.Edit->setEditText(QStringLiteral("受"));
    FRow.Edit->setEditText(QStringLiteral("受注"));
    FRow.Edit->setEditText(QString());
    EXPECT_EQ(FChanges, (QStringList{"受", "受注", ""}));
}

TEST_F(FilterRow, ReturnKeepsTheTextNewestFirstOnceAndGoesNoFurther) {
    int returns = 0;
    QObject::connect(FRow.Edit->lineEdit(), &QLineEdit::returnPressed, [&] { ++returns; });
    Enter(QStringLiteral("受注"));
    Enter(QStringLiteral("顧客"));
    Enter(QStringLiteral("受注")); // already kept: not twice
    Enter(QStringLiteral("顧客"));
    Enter(QStringLiteral("QTY"));
    Enter(QStringLiteral("qty")); // another case is another text
    Enter(QString());             // nothing to keep
    EXPECT_EQ(Kept(), (QStringList{"qty", "QTY", "顧客", "受注"}));
    EXPECT_EQ(returns, 0) << "the key is the box's";
    // The kept text stays in the box, and keeping it is no change of the filter.
    Enter(QStringLiteral("明細"), Qt::Key_Enter);
    EXPECT_EQ(FRow.Edit->currentText(), "明細");
    EXPECT_EQ(FChanges.count(QStringLiteral("明細")), 1);
    EXPECT_EQ(Kept().first(), "明細");
    EXPECT_EQ(returns, 0);
}

TEST_F(FilterRow, TwentyTextsAreKeptAtTheMost) {
    for (int i = 1; i <= 25; ++i)
        Enter(QStringLiteral("t%1").arg(i));
    const QStringList kept = Kept();
    ASSERT_EQ(kept.size(), 20);
    EXPECT_EQ(kept.first(), "t25");
    EXPECT_EQ(kept.last(), "t6");
}

TEST_F(FilterRow, DownOpensTheEarlierTextsAndOtherKeysType) {
    Enter(QStringLiteral("受注"));
    EXPECT_FALSE(FRow.Edit->view()->isVisible());
    Press(Qt::Key_Down);
    EXPECT_TRUE(FRow.Edit->view()->isVisible());
    FRow.Edit->hidePopup();
    FRow.Edit->setEditText(QString());
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(FRow.Edit->lineEdit(), &typed);
    EXPECT_EQ(FRow.Edit->currentText(), "a");
}

} // namespace
