/*
 * Exercises the ribbon from both of its sides: actions are created in a list, buttons for them are
 * added to a tab, and the tests click, resize or change an action and read the buttons back. State
 * flows from the action to its buttons, and a click flows from a button to its action. Some of
 * this travels through queued events, so processIdle usually runs between a change and the check
 * of a text or a rectangle. The layout cases compare rectangles with an expected column and place,
 * and the screenshot cases save pictures under a shipped skin.
 */
#include "Platform/Ui/Ribbon.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ProgramImages.h"
#include "tests/Platform/Ui/ShellSkin.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QListWidget>
#include <QMenu>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

// Lets the queued events and the zero-delay idle timer run; a fixed number of passes, no clock.
void processIdle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Members are destroyed in reverse order: the action list goes first, then the ribbon it was built
// on, and the pictures last, so neither of the other two outlives them.
struct RibbonFixture : ::testing::Test {
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list{&ribbon};
    int tab = 0;
    void SetUp() override {
        // The two picture lists go to different owners: the small one to the action list, the
        // large one to the ribbon. A test can therefore take the large one away and still have the
        // small pictures.
        list.SetImages(images.ImLAll);
        ribbon.SetLargeImages(images.ImLAll2);
        tab = ribbon.AddTab("ホーム");
        ribbon.resize(600, 120);
        ribbon.show();
        processIdle();
    }
    // Captions are read as UTF-8. The name given here is also the key by which list.Find returns
    // the action later, so each action of a test gets its own. An image index of -1 stands for no
    // picture.
    TAction* action(const char* name, const char* caption, int image) {
        TAction* a = list.Add(name);
        a->SetCaption(QString::fromUtf8(caption));
        a->SetImageIndex(image);
        return a;
    }
};

TEST_F(RibbonFixture, IdleUpdateReachesEveryButtonOfTheAction) {
    TAction* commit = action("ActCommit", "コミット", 18);
    bool open = false;
    // open is captured by reference, so assigning to the local variable below is enough to change
    // what the next idle update writes into the action. Nothing in the test touches the buttons
    // directly.
    commit->OnUpdate = [&](TAction* a) {
        a->SetEnabled(open);
        a->SetCaption(open ? "コミット" : "コミット(なし)");
    };
    QToolButton* large = ribbon.AddLargeButton(tab, commit);
    QToolButton* small = ribbon.AddSmallButton(tab, commit);
    QToolButton* quick = ribbon.AddQuickAccess(commit);
    // A bare widget takes the clicks, so input arrives without pressing a button and running the
    // action.
    QWidget* focus = new QWidget(&ribbon);
    QTest::mouseClick(focus, Qt::LeftButton); // user input brings an idle moment
    processIdle();
    for (QToolButton* b : {large, small, quick}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->text(), "コミット(なし)");
    }
    open = true;
    QTest::mouseClick(focus, Qt::LeftButton);
    processIdle();
    for (QToolButton* b : {large, small, quick}) {
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->text(), "コミット");
    }
}

TEST_F(RibbonFixture, CheckButtonMirrorsTheActionAndClickRunsItOnce) {
    TAction* names = action("ActLogical", "論理名", 37);
    names->SetAutoCheck(true);
    int runs = 0;
    // The handler only counts. The checked state seen after the click therefore comes from the
    // action's auto check and not from code in this test.
    names->OnExecute = [&](TAction*) { ++runs; };
    QToolButton* b = ribbon.AddSmallButton(tab, names);
    EXPECT_TRUE(b->isCheckable());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(names->Checked());
    EXPECT_TRUE(b->isChecked());
    names->SetChecked(false);
    EXPECT_FALSE(b->isChecked()) << "the button follows the action";
}

TEST_F(RibbonFixture, LargePictureFollowsTheActionsImageIndex) {
    TAction* a = action("ActConnect", "接続", 0);
    QToolButton* b = ribbon.AddLargeButton(tab, a);
    // The pictures are compared as images, pixel by pixel, because two pixmaps holding the same
    // picture are still different objects.
    EXPECT_EQ(b->icon().pixmap(32, 32).toImage(), QPixmap::fromImage(images.ImLAll2->Image(0)).toImage())
        << "the large list's picture, not the small one";
    a->SetImageIndex(1);
    EXPECT_EQ(b->icon().pixmap(32, 32).toImage(), QPixmap::fromImage(images.ImLAll2->Image(1)).toImage());
    // Taking the list away must reach a button that already exists, which then falls back to the
    // small list set in SetUp.
    ribbon.SetLargeImages(nullptr);
    EXPECT_FALSE(b->icon().isNull()) << "without a large list the small picture stays";
}

TEST_F(RibbonFixture, DropDownAndSplitButtons) {
    QMenu menu;
    menu.addAction("最近のファイル");
    TAction* open = action("ActOpen", "開く", 7);
    int runs = 0;
    open->OnExecute = [&](TAction*) { ++runs; };
    QToolButton* drop = ribbon.AddLargeButton(tab, open, TRibbon::TButtonKind::DropDown, &menu);
    QToolButton* split = ribbon.AddLargeButton(tab, open, TRibbon::TButtonKind::Split, &menu);
    EXPECT_EQ(drop->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(split->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(split->menu(), &menu);
    // Only the split button is clicked. Pressing an InstantPopup button opens its menu and waits
    // there until the menu closes, which would hold up the test.
    split->click();
    EXPECT_EQ(runs, 1) << "a split button's face runs the action";
}

TEST_F(RibbonFixture, ADropDownOnTheActionsOwnMenuStillFollowsTheAction) {
    QMenu windows;
    windows.addAction("ウィンドウ1");
    TAction* list1 = action("ActWindowList", "ウィンドウ", 88);
    // setMenu makes this action the menu's own menuAction. The button's menu and its default
    // action then lead to one and the same QAction, so removing the menu's action from the button
    // would remove the default action too.
    list1->Action()->setMenu(&windows);
    QToolButton* button = ribbon.AddSmallButton(tab, list1, TRibbon::TButtonKind::DropDown, &windows);
    EXPECT_EQ(button->defaultAction(), list1->Action());
    // A widget hears of an action's changes only while the action is in its actions() list. The
    // default action could still be set with that link gone, hence this separate check.
    EXPECT_TRUE(button->actions().contains(list1->Action()));
    list1->SetEnabled(false);
    processIdle();
    EXPECT_FALSE(button->isEnabled()) << "the button follows the action's state";
    list1->SetEnabled(true);
    list1->SetCaption(QStringLiteral("窓"));
    processIdle();
    EXPECT_EQ(button->text(), QStringLiteral("窓"));
}

TEST_F(RibbonFixture, TabsSwitchTheRowAndBadTabsAreRefused) {
    const int second = ribbon.AddTab("表示");
    QToolButton* b = ribbon.AddSmallButton(second, action("ActView", "表示", 33));
    // Choosing the first tab explicitly keeps the check independent of which tab is active after
    // the second AddTab.
    ribbon.SetActiveTab(tab);
    processIdle();
    EXPECT_FALSE(b->isVisible());
    ribbon.SetActiveTab(second);
    processIdle();
    EXPECT_TRUE(b->isVisible());
    // Each call has one bad argument and one good one, so the exception can have only one cause:
    // there are two tabs, so 5 names none, and the next line pairs a real tab with a null action.
    EXPECT_THROW(ribbon.AddSmallButton(5, list.Add()), EArgumentException);
    EXPECT_THROW(ribbon.AddSmallButton(tab, nullptr), EArgumentException);
}

TEST_F(RibbonFixture, ApplicationButtonSignals) {
    QSignalSpy spy(&ribbon, &TRibbon::ApplicationButtonClicked);
    ribbon.SetApplicationCaption("ファイル");
    ribbon.ApplicationButton()->click();
    EXPECT_EQ(spy.count(), 1);
}

// ---- layout ----

QRect In(QWidget* w, QWidget* ancestor) {
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// A row written as letters: 's' a small button, 'L' a large one, '|' a separator. Places gives
// every button, in order, its column (a large button is a column of its own; a separator is none)
// and its place from the top of that column.
struct TLayoutCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    const char* Row;
    std::vector<std::pair<int, int>> Places;
};

// GoogleTest finds this overload by the argument's type and prints it for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const TLayoutCase& c, std::ostream* os) {
    *os << c.Name << " (" << c.Row << ")";
}

// Take "ssLs": the two small buttons get (0, 0) and (0, 1), the large one closes that column
// although a third place is free and becomes column 1, and the last small button has to open
// column 2.
const TLayoutCase LayoutCases[] = {
    {"FourSmallMakeAColumnOfThreeAndOneMore", "ssss", {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
    {"SevenSmallMakeThreeThreeAndOne", "sssssss", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}}},
    {"ALargeButtonEndsAColumn", "ssLs", {{0, 0}, {0, 1}, {1, 0}, {2, 0}}},
    {"ASeparatorEndsAColumn", "s|ss", {{0, 0}, {1, 0}, {1, 1}}},
    {"LargeAndSeparatorsAroundColumns", "Lsss|sL", {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {3, 0}}},
};

struct RibbonLayout : RibbonFixture, ::testing::WithParamInterface<TLayoutCase> {};

// Builds the row from its letters while noting the expected column and place of each button, lays
// it out once, then compares every button with every other one. The expectations are relations
// between rectangles and not pixel values, so they hold for any font and style.
TEST_P(RibbonLayout, SmallButtonsStackThreeHighAndLargeOnesStandFullHeight) {
    const TLayoutCase& c = GetParam();
    // Captions of different lengths, so a column's width is its widest caption's.
    const char* const captions[] = {"保存", "論理名表示", "<NULL>を表示", "表", "データ読込"};
    struct TPlaced {
        QToolButton* Button;
        bool Large;
        int Column, Place;
    };
    std::vector<TPlaced> placed;
    std::vector<QFrame*> separators;
    int n = 0;
    for (const char* k = c.Row; *k; ++k) {
        if (*k == '|') {
            ribbon.AddSeparator(tab);
            // The separator lines share one object name, so the newest is picked as the last
            // match.
            separators.push_back(ribbon.findChildren<QFrame*>("RibbonSeparator").back());
            continue;
        }
        // n counts buttons only, because the separator branch leaves the loop body before the
        // increment. In "s|ss" the letters at positions 2 and 3 are buttons 1 and 2, which matches
        // Places, where separators have no entry.
        TAction* a = list.Add(QStringLiteral("Act%1").arg(n));
        a->SetCaption(QString::fromUtf8(captions[n % 5]));
        a->SetImageIndex(n % 3 == 2 ? -1 : 30 + n); // some without a picture
        const bool large = *k == 'L';
        QToolButton* b = large ? ribbon.AddLargeButton(tab, a) : ribbon.AddSmallButton(tab, a);
        // Guards the two lookups below against a row with more buttons than places. The check
        // after the loop catches the opposite, places without a button.
        ASSERT_LT(size_t(n), c.Places.size());
        placed.push_back({b, large, c.Places[size_t(n)].first, c.Places[size_t(n)].second});
        ++n;
    }
    ASSERT_EQ(placed.size(), c.Places.size());
    ribbon.resize(900, 140);
    processIdle();

    // The first button is always at place 0 of column 0, so its top edge serves as the top of the
    // whole row. The bottom is the lowest edge any button reaches, and large buttons must extend
    // to it.
    const int top = In(placed.front().Button, &ribbon).top();
    int bottom = 0;
    for (const TPlaced& p : placed)
        bottom = std::max(bottom, In(p.Button, &ribbon).bottom());
    for (size_t i = 0; i < placed.size(); ++i) {
        const TPlaced& p = placed[i];
        const QRect r = In(p.Button, &ribbon);
        const std::string who = "button " + std::to_string(i) + " " + p.Button->text().toStdString();
        EXPECT_GE(r.width(), p.Button->sizeHint().width()) << who;
        EXPECT_GE(r.height(), p.Button->sizeHint().height()) << who;
        if (p.Large) {
            EXPECT_EQ(p.Button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << who;
            EXPECT_EQ(r.top(), top) << who << " stands full height";
            EXPECT_EQ(r.bottom(), bottom) << who << " stands full height";
        } else {
            EXPECT_EQ(p.Button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << who;
        }
        if (p.Place == 0) {
            EXPECT_EQ(r.top(), top) << who << " starts its column at the top";
        }
        // Each pair is met from both sides, so it is enough to look for the next place and the
        // next column. Columns further apart are covered in a chain: 2 lies right of 1, and 1
        // right of 0. A button compared with itself passes trivially.
        for (size_t j = 0; j < placed.size(); ++j) {
            const TPlaced& q = placed[j];
            const QRect o = In(q.Button, &ribbon);
            const std::string pair = who + " / button " + std::to_string(j);
            if (q.Column == p.Column) {
                EXPECT_EQ(o.left(), r.left()) << pair << ": one column, one left edge";
                EXPECT_EQ(o.width(), r.width()) << pair << ": a column's buttons are as wide as its widest";
                if (q.Place == p.Place + 1) {
                    EXPECT_GT(o.top(), r.bottom()) << pair << ": the next one stacks below";
                }
            } else if (q.Column == p.Column + 1) {
                EXPECT_GT(o.left(), r.right()) << pair << ": the next column starts to the right";
            }
        }
    }
    // A separator lies between the columns it ends and starts.
    for (QFrame* line : separators) {
        const QRect l = In(line, &ribbon);
        int before = 0, after = 0;
        for (const TPlaced& p : placed) {
            const QRect r = In(p.Button, &ribbon);
            // The comparisons add 0 or 1. A button that overlaps the line is counted on neither
            // side, so the sum falls short of the number of buttons. For "s|ss" the counts are 1
            // before and 2 after, which makes 3.
            before += r.right() < l.left();
            after += r.left() > l.right();
        }
        EXPECT_EQ(before + after, int(placed.size())) << "no button overlaps a separator";
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RibbonLayout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RibbonFixture, ASeparatorSeparatesOnlyButtons) {
    ribbon.AddSeparator(tab);
    ribbon.AddSmallButton(tab, action("ActA", "保存", 1));
    ribbon.AddSeparator(tab);
    ribbon.AddSeparator(tab);
    ribbon.AddSmallButton(tab, action("ActB", "開く", 2));
    EXPECT_EQ(ribbon.findChildren<QFrame*>("RibbonSeparator").size(), 1)
        << "one at the start and one right after another separate nothing";
}

// Captions are never cut: a long large caption wraps onto two lines, every button gets at least
// the size its caption asks for, and every line of every caption fits its button.
TEST_F(RibbonFixture, NoCaptionIsCut) {
    QMenu menu;
    struct TCaption {
        const char* Text;
        bool Large;
        int Lines;
    };
    // Among the large captions here, five characters stay on one line and eight already wrap.
    // Small buttons keep one line at any of these lengths.
    const TCaption cases[] = {
        {"接続", true, 1},
        {"新規ページ", true, 1},
        {"トランザクション", true, 2},
        {"トランザクション中", true, 2},
        {"Open recent files", true, 2},
        {"<NULL>を表示", false, 1},
        {"とても長い説明のある小さなボタン", false, 1},
    };
    std::vector<QToolButton*> buttons;
    int n = 0;
    for (const TCaption& c : cases) {
        // The byte array behind constData() is a temporary that lives until the end of this
        // statement, so the pointer is valid throughout the call. Keeping it in a variable first
        // would leave it dangling.
        TAction* a = action(QStringLiteral("Act%1").arg(n).toUtf8().constData(), c.Text, n + 1);
        ++n;
        buttons.push_back(c.Large ? ribbon.AddLargeButton(tab, a, TRibbon::TButtonKind::DropDown, &menu)
                                  : ribbon.AddSmallButton(tab, a, TRibbon::TButtonKind::DropDown, &menu));
    }
    ribbon.resize(1200, 140);
    processIdle();
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The Add methods return the plain QToolButton type, while ShownText belongs to
        // TRibbonButton. The cast gives null for a button of any other class.
        auto* b = qobject_cast<TRibbonButton*>(buttons[i]);
        ASSERT_TRUE(b);
        const std::string who = b->text().toStdString();
        const QStringList lines = b->ShownText().split(u'\n');
        EXPECT_EQ(lines.size(), cases[i].Lines) << who << " shows " << b->ShownText().toStdString();
        // A wrap at a space may replace that space with the line break, while a wrap inside a
        // Japanese word replaces nothing. Spaces are therefore removed on both sides, and what
        // remains must match character for character.
        EXPECT_EQ(lines.join(QString()).remove(u' '), b->text().remove(u' ')) << who << ": nothing dropped";
        EXPECT_GE(b->width(), b->sizeHint().width()) << who;
        EXPECT_GE(b->height(), b->sizeHint().height()) << who;
        const QFontMetrics fm = b->fontMetrics();
        for (const QString& line : lines)
            EXPECT_LT(fm.horizontalAdvance(line), b->width()) << who;
        if (cases[i].Large) {
            // size() without flags honours line breaks, so a caption of two lines counts with the
            // height of both.
            EXPECT_LE(b->iconSize().height() + fm.size(0, b->ShownText()).height(), b->height())
                << who << ": the lines fit under the picture";
        }
        if (cases[i].Lines == 2) {
            EXPECT_LT(b->width(), fm.horizontalAdvance(b->text())) << who << ": the wrap makes it narrower";
        }
    }
    // A caption changed by the action re-wraps.
    TAction* trans = list.Find("Act2");
    trans->SetCaption("接続");
    processIdle();
    EXPECT_EQ(qobject_cast<TRibbonButton*>(buttons[2])->ShownText(), "接続");
}

// Fusion with tool buttons made wider and taller by a fixed amount, or not.
class TPaddedStyle : public QProxyStyle {
public:
    explicit TPaddedStyle(QSize pad)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FPad(pad) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Only tool buttons are padded, and by a constant, so a test can predict the new size
        // exactly instead of just expecting a larger one.
        return type == CT_ToolButton ? base + FPad : base;
    }

private:
    QSize FPad;
};

// A button keeps its measure between the layout's many questions, and measures again when the
// caption, the font or the style changes, so it never keeps the size of what it no longer shows.
TEST_F(RibbonFixture, AKeptSizeFollowsTheCaptionTheFontAndTheStyle) {
    // Both styles draw on Fusion and differ only in the padding. Any difference in size after
    // switching between them is therefore exactly 20 by 10.
    TPaddedStyle plain(QSize(0, 0));
    TPaddedStyle padded(QSize(20, 10));
    for (bool large : {true, false}) {
        TAction* a = action(large ? "ActLarge" : "ActSmall", "接続", 1);
        auto* b = qobject_cast<TRibbonButton*>(large ? ribbon.AddLargeButton(tab, a)
                                                     : ribbon.AddSmallButton(tab, a));
        ASSERT_TRUE(b);
        b->setStyle(&plain);
        processIdle();
        const std::string who = large ? "large" : "small";
        const QSize first = b->sizeHint();
        EXPECT_EQ(b->sizeHint(), first) << who;

        a->SetCaption("接続の設定を開く");
        processIdle();
        EXPECT_GT(b->sizeHint().width(), first.width()) << who << ": a longer caption";
        // Each change in this loop is undone and measured again, so a size that only ever grows,
        // or stays at the last larger value, fails as well.
        a->SetCaption("接続");
        processIdle();
        EXPECT_EQ(b->sizeHint(), first) << who;

        const QFont font = b->font();
        QFont larger = font;
        // pointSizeF() is -1 for a font set in pixels, so the doubling relies on the button's font
        // being given in points.
        larger.setPointSizeF(font.pointSizeF() * 2);
        // setFont and setStyle deliver their change events before they return, so the new size can
        // be asked for at once, with no idle pass in between.
        b->setFont(larger);
        EXPECT_GT(b->sizeHint().width(), first.width()) << who << ": a larger font";
        EXPECT_GT(b->sizeHint().height(), first.height()) << who << ": a larger font";
        b->setFont(font);
        EXPECT_EQ(b->sizeHint(), first) << who;

        b->setStyle(&padded);
        EXPECT_EQ(b->sizeHint(), first + QSize(20, 10)) << who << ": another style";
        b->setStyle(&plain);
        EXPECT_EQ(b->sizeHint(), first) << who;
        // setStyle does not take ownership. The styles live on this function's stack while the
        // buttons belong to the fixture's ribbon, which is destroyed later, so the buttons must
        // let go of them here.
        b->setStyle(nullptr);
    }
}

// A row wider than the ribbon scrolls by its arrows, its wheel and the keyboard focus; the ribbon
// asks its window for little width and no button is squeezed.
TEST_F(RibbonFixture, ARowWiderThanTheRibbonScrollsAndNothingIsSqueezed) {
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < 12; ++i) {
        TAction* a = action(QStringLiteral("Act%1").arg(i).toUtf8().constData(),
                            i % 2 ? "トランザクション" : "論理名表示", i);
        // Buttons 0, 4 and 8 are large and the three after each are small, so the row is six
        // columns. The last button, 11, is at the bottom of the last column.
        buttons.push_back(i % 4 == 0 ? ribbon.AddLargeButton(tab, a) : ribbon.AddSmallButton(tab, a));
    }
    EXPECT_LT(ribbon.minimumSizeHint().width(), 150) << "the ribbon does not force its window wide";
    ribbon.resize(300, 140);
    processIdle();
    auto* left = ribbon.findChild<QToolButton*>("RibbonScrollLeft");
    auto* right = ribbon.findChild<QToolButton*>("RibbonScrollRight");
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(left->isVisible() && right->isVisible());
    // The stretch between the two arrows, in the ribbon's coordinates. It is worked out anew at
    // each call, and a button counts as in view only when its whole rectangle lies inside, so one
    // that is half scrolled out does not.
    const auto view = [&] {
        return QRect(QPoint(In(left, &ribbon).right() + 1, 0), In(right, &ribbon).bottomLeft());
    };
    const auto inView = [&](QToolButton* b) { return view().contains(In(b, &ribbon)); };
    for (QToolButton* b : buttons)
        EXPECT_GE(b->width(), b->sizeHint().width()) << "squeezed: " << b->text().toStdString();
    EXPECT_TRUE(inView(buttons.front()));
    EXPECT_FALSE(inView(buttons.back()));
    EXPECT_FALSE(left->isEnabled()) << "at the start";
    // The limit of 100 clicks ends the loop even if the arrow never becomes disabled; the check
    // after it then fails instead of the test hanging.
    for (int i = 0; i < 100 && right->isEnabled(); ++i)
        right->click();
    EXPECT_FALSE(right->isEnabled()) << "the arrow stops at the end";
    EXPECT_TRUE(inView(buttons.back())) << "the last button is reached";
    EXPECT_FALSE(inView(buttons.front()));
    EXPECT_TRUE(left->isEnabled());

    // The wheel turned towards the start moves back, as the arrow would.
    const int lastLeft = In(buttons.back(), &ribbon).left();
    // The events are sent straight to the widget two levels above the row, so the real mouse
    // pointer does not matter.
    QWidget* strip = ribbon.findChild<QWidget*>("RibbonRow")->parentWidget()->parentWidget();
    // An angle of 120 is one wheel notch. Moving back towards the start shifts the content to the
    // right, so the last button's left edge must grow.
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(strip, &wheel);
    EXPECT_GT(In(buttons.back(), &ribbon).left(), lastLeft);
    // A touchpad's small steps add up to a notch.
    const int afterNotch = In(buttons.back(), &ribbon).left();
    // Each step carries an angle of 30, and the sums run 30, 60, 90, 120, so a full notch is
    // reached only at the fourth. The position is checked after the loop for that reason.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent small(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(0, 10), QPoint(0, 30),
                          Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(strip, &small);
    }
    EXPECT_GT(In(buttons.back(), &ribbon).left(), afterNotch) << "four steps of a quarter notch";

    // A button reached by the keyboard scrolls into view.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(buttons.front(), &focus);
    EXPECT_TRUE(inView(buttons.front()));

    // Wide enough again, the arrows go and the row starts at the start.
    ribbon.resize(2000, 140);
    processIdle();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
    for (QToolButton* b : buttons)
        EXPECT_TRUE(ribbon.rect().contains(In(b, &ribbon))) << b->text().toStdString();
}

struct SkinGalleryFixture : RibbonFixture {
    // Initialised after the base fixture's members but before SetUp runs, so the built-in skins
    // are registered by the time the gallery is added. The controller is destroyed before the
    // ribbon.
    std::unique_ptr<TSkinController> skin = ShellSkin();
    QToolButton* gallery = nullptr;
    void SetUp() override {
        RibbonFixture::SetUp();
        gallery = ribbon.AddSkinGallery(tab, "スキン");
    }
    // The registry is shared by the whole test program and outlives the fixture, so the extra skin
    // has to be taken out again or later tests would see it in their galleries. This runs after
    // each test here, also after those that never registered it.
    void TearDown() override { TSkinRegistry::Instance().Unregister("TestLaterSkin"); }
    // Opens the gallery as the button does, without the button's modal loop.
    QListWidget* open() {
        ribbon.SkinGalleryMenu()->popup(gallery->mapToGlobal(gallery->rect().bottomLeft()));
        processIdle();
        return ribbon.SkinGalleryList();
    }
    QListWidgetItem* item(QListWidget* list, const QString& name) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name)
                return list->item(i);
        return nullptr;
    }
    // A failed ASSERT leaves only this helper and not the test that called it; it also requires
    // the helper to return void.
    void click(QListWidget* list, const QString& name) {
        QListWidgetItem* it = item(list, name);
        ASSERT_NE(it, nullptr) << name.toStdString();
        // Item rectangles are given in the coordinates of the list's viewport, so the click has to
        // go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(it).center());
        processIdle();
    }
    QStringList selected(QListWidget* list) {
        QStringList out;
        for (QListWidgetItem* it : list->selectedItems())
            out << it->text();
        return out;
    }
};

TEST_F(SkinGalleryFixture, ListsNativeAndTheRegisteredSkinsAndShowsTheCurrentOneWithoutFiring) {
    QSignalSpy changed(&ribbon, &TRibbon::SkinGalleryChanged);
    ribbon.SetGallerySkin("MySkin_Darkroom");
    QListWidget* list = open();
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // value(0) gives an empty string when the list is empty, so a gallery without entries fails
    // this check instead of stopping the program.
    EXPECT_EQ(names.value(0), NativeSkinName);
    for (const char* n : {"MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle", "MySkin_Darkroom"})
        EXPECT_TRUE(names.contains(n)) << n;
    EXPECT_EQ(selected(list), QStringList{"MySkin_Darkroom"});
    EXPECT_FALSE(gallery->icon().isNull()) << "the button shows the current skin's swatch";
    // The gallery is still open from above, so its selection has to follow the call directly and
    // not just at the next opening.
    ribbon.SetGallerySkin("NoSuchSkin");
    EXPECT_TRUE(selected(list).isEmpty()) << "an unknown current name selects nothing";
    EXPECT_EQ(changed.count(), 0) << "setting the gallery is not a user's choice";
}

TEST_F(SkinGalleryFixture, OnlyAUsersPickOfAnotherSkinFires) {
    QSignalSpy changed(&ribbon, &TRibbon::SkinGalleryChanged);
    ribbon.SetGallerySkin("MySkin_Office2013LightGray");
    QListWidget* list = open();
    click(list, "MySkin_Office2013LightGray");
    EXPECT_EQ(changed.count(), 0) << "the current skin picked again";
    list = open();
    click(list, "MySkin_DevExpressDarkStyle");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), "MySkin_DevExpressDarkStyle");
    EXPECT_EQ(ribbon.GallerySkin(), "MySkin_DevExpressDarkStyle");
    EXPECT_FALSE(ribbon.SkinGalleryMenu()->isVisible()) << "a pick closes the gallery";
    // No SetGallerySkin call follows the pick, so the selection shown on reopening comes from the
    // pick itself.
    EXPECT_EQ(selected(open()), QStringList{"MySkin_DevExpressDarkStyle"});
}

TEST_F(SkinGalleryFixture, ASkinRegisteredLaterIsOfferedTheNextTimeTheGalleryOpens) {
    // A copy of a registered skin with another name. The original stays as it is, and Find must
    // succeed here, which relies on the fixture having registered the built-in skins.
    TSkin later = *TSkinRegistry::Instance().Find("MySkin_Darkroom");
    later.Name = "TestLaterSkin";
    // The gallery already exists since SetUp, so a list filled just once at that time would miss
    // this skin.
    TSkinRegistry::Instance().Register(later);
    ribbon.SetGallerySkin("TestLaterSkin");
    QListWidget* list = open();
    EXPECT_NE(item(list, "TestLaterSkin"), nullptr);
    EXPECT_EQ(selected(list), QStringList{"TestLaterSkin"});
    EXPECT_THROW(ribbon.AddSkinGallery(tab, "スキン"), EArgumentException) << "one gallery per ribbon";
}

TEST(RibbonScreenshot, SkinGalleryOpen) {
    // Declared first, so the skin is set before the ribbon is built and the controller outlives
    // the ribbon.
    auto skin = ShellSkin();
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list(&ribbon);
    list.SetImages(images.ImLAll);
    ribbon.SetLargeImages(images.ImLAll2);
    const int home = ribbon.AddTab("ホーム");
    TAction* a = list.Add("ActConnect");
    a->SetCaption("接続");
    a->SetImageIndex(0);
    ribbon.AddLargeButton(home, a);
    ribbon.AddSkinGallery(home, "スキン");
    ribbon.SetGallerySkin("MySkin_Office2013LightGray");
    ribbon.resize(520, 110);
    SaveScreenshot(&ribbon, "RibbonSkinGalleryButton");
    ribbon.SkinGalleryMenu()->popup(QPoint(0, 0));
    processIdle();
    const QString path = SaveScreenshot(ribbon.SkinGalleryMenu(), "RibbonSkinGallery");
    // The file is read back from disk, so a null image means that the picture was not written or
    // cannot be loaded.
    EXPECT_FALSE(QImage(path).isNull());
}

TEST(RibbonScreenshot, HomeTabUnderTheSkin) {
    auto skin = ShellSkin();
    TProgramImageLists images;
    TRibbon ribbon;
    TActionList list(&ribbon);
    list.SetImages(images.ImLAll);
    ribbon.SetLargeImages(images.ImLAll2);
    ribbon.SetApplicationCaption("ファイル");
    const int home = ribbon.AddTab("ホーム");
    ribbon.AddTab("表示");
    auto add = [&](const char* name, const char* caption, int image) {
        TAction* a = list.Add(name);
        a->SetCaption(QString::fromUtf8(caption));
        a->SetImageIndex(image);
        return a;
    };
    QMenu menu;
    ribbon.AddLargeButton(home, add("ActConnect", "接続", 0));
    ribbon.AddLargeButton(home, add("ActOpen", "SQLを開く", 7), TRibbon::TButtonKind::Split, &menu);
    ribbon.AddSeparator(home);
    // A disabled, a checked and a picture-less button are mixed into the row, so that one
    // screenshot shows these states side by side.
    TAction* trans = add("ActTrans", "トランザクション", 20);
    trans->SetEnabled(false);
    ribbon.AddLargeButton(home, trans);
    TAction* logical = add("ActLogical", "論理名表示", 37);
    logical->SetAutoCheck(true);
    logical->SetChecked(true);
    ribbon.AddSmallButton(home, logical);
    ribbon.AddSmallButton(home, add("ActPhysical", "物理名表示", 38));
    ribbon.AddSmallButton(home, add("ActList", "一覧", 33), TRibbon::TButtonKind::DropDown, &menu);
    ribbon.AddSmallButton(home, add("ActShowNull", "<NULL>を表示", -1));
    ribbon.AddSeparator(home);
    ribbon.AddLargeButton(home, add("ActNewPage", "新規ページ", 7));
    ribbon.AddSmallButton(home, add("ActImport", "データ読込", 31));
    ribbon.AddSmallButton(home, add("ActSave", "保存", -1));
    ribbon.AddSkinGallery(home, "スキン");
    ribbon.SetGallerySkin("MySkin_Office2013LightGray");
    // Find returns the same actions that already have buttons in the row, so each of them is now
    // shown by two buttons.
    ribbon.AddQuickAccess(list.Find("ActConnect"));
    ribbon.AddQuickAccess(list.Find("ActOpen"));
    // The preferred size is asked for only now, as anything added afterwards would not be counted
    // in it.
    ribbon.resize(ribbon.sizeHint().width(), ribbon.sizeHint().height());
    const QString path = SaveScreenshot(&ribbon, "Ribbon");
    EXPECT_FALSE(QImage(path).isNull());
    // Too narrow for its row: the arrows at the ends, scrolled part of the way.
    ribbon.resize(360, ribbon.height());
    processIdle();
    int arrows = 0;
    // Both tabs have an arrow of this name, and findChild could return the hidden one. The search
    // therefore takes them all, clicks the visible one and checks that there was exactly one.
    for (QToolButton* arrow : ribbon.findChildren<QToolButton*>("RibbonScrollRight")) {
        if (arrow->isVisible()) { // the home tab's, not the hidden view tab's
            arrow->click();
            ++arrows;
        }
    }
    EXPECT_EQ(arrows, 1);
    const QString narrow = SaveScreenshot(&ribbon, "RibbonNarrow");
    EXPECT_FALSE(QImage(narrow).isNull());
}

} // namespace
