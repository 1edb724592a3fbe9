/*
 * Drives one group of three items through program calls and mouse clicks in turn, with a signal
 * spy checking after each step that a real change is signalled once and a repeat is not.
 */
#include "Platform/Ui/RadioGroup.h"

#include "tests/support/QtPrint.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(RadioGroup, TheIndexFollowsClicksAndTheProgramAndEachChangeIsSignalledOnce) {
    TRadioGroup g(QStringLiteral("形式"));
    g.SetItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    EXPECT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Items(), QStringList({"一", "二", "三"}));
    EXPECT_EQ(g.ItemIndex(), -1);
    QSignalSpy changed(&g, &TRadioGroup::ItemIndexChanged);

    g.SetItemIndex(1);
    EXPECT_EQ(g.ItemIndex(), 1);
    EXPECT_TRUE(g.Button(1)->isChecked());
    ASSERT_EQ(changed.count(), 1);
    // takeFirst also empties the spy, so the next count starts from zero again.
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 1);
    g.SetItemIndex(1);
    EXPECT_EQ(changed.count(), 0);

    g.show();
    QTest::mouseClick(g.Button(2), Qt::LeftButton);
    EXPECT_EQ(g.ItemIndex(), 2);
    EXPECT_FALSE(g.Button(1)->isChecked());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 2);
    QTest::mouseClick(g.Button(2), Qt::LeftButton); // the chosen one again
    EXPECT_EQ(changed.count(), 0);

    // Index 9 is past the last item, 2, so the group falls back to -1, and the signal carries -1
    // rather than 9.
    g.SetItemIndex(9);
    EXPECT_EQ(g.ItemIndex(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(g.Button(i)->isChecked()) << i;
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), -1);
    EXPECT_EQ(g.Button(3), nullptr);
}
