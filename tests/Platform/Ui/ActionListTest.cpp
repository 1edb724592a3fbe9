/*
 * Exercises commands that live in an action list and drive a QAction each. Input or a call to
 * WakeIdle asks for an update, which runs the update handlers once when the event loop becomes
 * idle; executing a command runs its update handler first and then obeys the resulting enabled
 * state. Errors take two routes: those met in the event loop or in a triggered QAction go to the
 * application's exception handler, those of a direct Execute go to the caller. The other tests
 * cover check marks and groups, the properties passed on to Qt, lifetimes and suspension.
 */
#include "Platform/Ui/ActionList.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the queued events and the zero-delay idle timer run; a fixed number of passes, no clock.
void processIdle() {
    // Work done in one pass can post events or start timers for the next, so a single pass would
    // not be enough.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Collects the messages that would be shown to the user. The exception handler is shared by the
// whole application and captures this object, so the destructor must take it out again, or the
// next error would write to a dead vector. For the same reason the guard must stay where it was
// built.
struct HandlerGuard {
    std::vector<QString> Shown;
    HandlerGuard() {
        SetApplicationExceptionHandler([this](const Exception& e) { Shown.push_back(e.Message()); });
    }
    ~HandlerGuard() { SetApplicationExceptionHandler({}); }
};

// An action list with one action that counts its updates, drained of earlier idle work.
struct CountingList {
    TActionList List;
    // Initialized from List, so it has to be declared after it: members are built in the order of
    // declaration.
    TAction* Action = List.Add("ActCount");
    int Updates = 0;
    CountingList() {
        // Idle work left by earlier tests or by adding the action is run off before the counter is
        // attached, so Updates starts at a true zero.
        processIdle();
        Action->OnUpdate = [this](TAction*) { ++Updates; };
    }
};

// ---- updates at the idle moment -------------------------------------------------------------

TEST(ActionUpdates, RunOncePerIdleMomentHoweverManyWakes) {
    // Five wakes and five key presses before the loop runs lead to one update, not ten. The later
    // steps show that idling alone brings no more, and that WakeIdle brings one without any input.
    CountingList c;
    QWidget target;
    for (int i = 0; i < 5; ++i) {
        WakeIdle();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(&target, &key);
    }
    EXPECT_EQ(c.Updates, 0) << "updates wait for the idle moment";
    processIdle();
    EXPECT_EQ(c.Updates, 1);
    processIdle();
    EXPECT_EQ(c.Updates, 1) << "no input, no further update";
    WakeIdle();
    processIdle();
    EXPECT_EQ(c.Updates, 2);
}

struct InputCase {
    const char* Name;
    // A function and not a ready event, because the table is built before main, when no
    // QApplication exists yet, and each run needs an event of its own.
    std::function<std::unique_ptr<QEvent>()> Make;
};

// gtest finds this by argument-dependent lookup and prints the case name; otherwise it would dump
// the raw bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.Name;
}

class InputBringsAnUpdate : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputBringsAnUpdate, AtTheNextIdleMoment) {
    CountingList c;
    // The widget has no tie to the action list: input to any widget of the application must count.
    // It is never shown, since sendEvent delivers directly.
    QWidget target;
    std::unique_ptr<QEvent> e = GetParam().Make();
    // sendEvent does not take ownership, so the unique_ptr goes on holding the event and frees it.
    QCoreApplication::sendEvent(&target, e.get());
    processIdle();
    EXPECT_EQ(c.Updates, 1);
}

const InputCase inputCases[] = {
    {"KeyPress",
     [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); }},
    {"MouseButtonPress",
     [] {
         return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1),
                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
     }},
    {"MouseButtonRelease",
     [] {
         // The second button argument is the state after the event, so a release of the only
         // button passes NoButton, where the press above passes LeftButton twice.
         return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1),
                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
     }},
    {"Wheel",
     [] {
         // An angle of 120 is one notch of an ordinary wheel: Qt counts eighths of a degree, and a
         // notch is 15 degrees.
         return std::make_unique<QWheelEvent>(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120),
                                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
     }},
    {"FocusIn", [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn); }},
    {"WindowActivate", [] { return std::make_unique<QEvent>(QEvent::WindowActivate); }},
};

INSTANTIATE_TEST_SUITE_P(Events, InputBringsAnUpdate, ::testing::ValuesIn(inputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ActionUpdates, FreedListIsNoLongerUpdated) {
    int updates = 0;
    {
        // The list dies before the wake, so it must have withdrawn from the idle updates by then;
        // otherwise the wake would reach freed memory.
        TActionList list;
        list.Add("ActGone")->OnUpdate = [&](TAction*) { ++updates; };
    }
    WakeIdle();
    processIdle();
    EXPECT_EQ(updates, 0);
}

TEST(ActionUpdates, FailingUpdateIsShownAndTheOthersStillRun) {
    HandlerGuard guard;
    TActionList list;
    processIdle();
    bool secondRan = false;
    // The failing action is added first, so the second can run only if the error is caught for
    // each action and not around the whole loop.
    list.Add("ActBad")->OnUpdate = [](TAction*) { throw Exception("更新の失敗"); };
    list.Add("ActGood")->OnUpdate = [&](TAction*) { secondRan = true; };
    WakeIdle();
    EXPECT_NO_THROW(processIdle());
    // Exactly one entry: the ten passes of processIdle do not repeat a failed update without new
    // input.
    EXPECT_EQ(guard.Shown, std::vector<QString>{"更新の失敗"});
    EXPECT_TRUE(secondRan);
}

// ---- execute --------------------------------------------------------------------------------

struct ExecuteCase {
    const char* Name;
    bool InitiallyEnabled;
    int UpdateSets; // -1: no update handler, else the Enabled it sets
    // Both the expected return value of Execute and whether the execute handler is called.
    bool Runs;
};

void PrintTo(const ExecuteCase& c, std::ostream* os) {
    *os << c.Name;
}

class ActionExecute : public ::testing::TestWithParam<ExecuteCase> {};

// The enabled state is read after the update handler, not before. In UpdateEnables the action
// starts disabled, the handler enables it, and the order is "update", "execute" with a result of
// true. In UpdateDisables only "update" is recorded and the result is false.
TEST_P(ActionExecute, RunsTheUpdateFirstAndHonoursEnabled) {
    const ExecuteCase& c = GetParam();
    TActionList list;
    TAction* a = list.Add("ActRun");
    a->SetEnabled(c.InitiallyEnabled);
    std::vector<std::string> order;
    if (c.UpdateSets >= 0)
        a->OnUpdate = [&](TAction* sender) {
            order.push_back("update");
            sender->SetEnabled(c.UpdateSets == 1);
        };
    a->OnExecute = [&](TAction* sender) {
        EXPECT_EQ(sender, a);
        order.push_back("execute");
    };
    EXPECT_EQ(a->Execute(), c.Runs);
    std::vector<std::string> expected;
    if (c.UpdateSets >= 0)
        expected.push_back("update");
    if (c.Runs)
        expected.push_back("execute");
    EXPECT_EQ(order, expected);
}

const ExecuteCase executeCases[] = {
    {"EnabledWithoutUpdate", true, -1, true},
    {"DisabledWithoutUpdate", false, -1, false},
    {"UpdateEnables", false, 1, true},
    {"UpdateDisables", true, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActionExecute, ::testing::ValuesIn(executeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The action is enabled, yet the result is false: it tells whether a handler ran, not whether it
// was allowed to.
TEST(ActionExecute, WithoutHandlerReportsNothingRan) {
    TActionList list;
    EXPECT_FALSE(list.Add("ActEmpty")->Execute());
}

// trigger() calls the handler through a Qt signal, and Qt does not support exceptions passing
// through its signal and slot code. The error must therefore be caught on the way and handed to
// the application's handler.
TEST(ActionExecute, TriggeredErrorIsShownAndStaysOnThisSideOfTheEventLoop) {
    HandlerGuard guard;
    TActionList list;
    TAction* a = list.Add("ActFail");
    a->OnExecute = [](TAction*) { throw Exception("実行の失敗"); };
    EXPECT_NO_THROW(a->Action()->trigger());
    EXPECT_EQ(guard.Shown, std::vector<QString>{"実行の失敗"});
}

// When the update fails, the enabled state cannot be relied on, so the command is left out and
// only the update's message is shown.
TEST(ActionExecute, TriggeredUpdateErrorIsShownAndTheCommandDoesNotRun) {
    HandlerGuard guard;
    TActionList list;
    TAction* a = list.Add("ActFail");
    bool ran = false;
    a->OnUpdate = [](TAction*) { throw Exception("更新の失敗"); };
    a->OnExecute = [&](TAction*) { ran = true; };
    EXPECT_NO_THROW(a->Action()->trigger());
    EXPECT_EQ(guard.Shown, std::vector<QString>{"更新の失敗"});
    EXPECT_FALSE(ran);
}

TEST(ActionExecute, TriggeredAbortIsSilent) {
    HandlerGuard guard;
    TActionList list;
    TAction* a = list.Add("ActAbort");
    a->OnExecute = [](TAction*) { Abort(); };
    EXPECT_NO_THROW(a->Action()->trigger());
    EXPECT_TRUE(guard.Shown.empty());
}

// Without Qt code in between, the exception may travel on, and the caller decides what to do with
// it. No HandlerGuard is needed here.
TEST(ActionExecute, DirectCallLeavesTheErrorToTheCaller) {
    TActionList list;
    TAction* a = list.Add("ActFail");
    a->OnExecute = [](TAction*) { throw Exception("呼び出し元へ"); };
    EXPECT_THROW(a->Execute(), Exception);
}

TEST(ActionExecute, HandlerMayFreeItsOwnAction) {
    TActionList list;
    TAction* a = list.Add("ActSelfFree");
    // The action dies while its own handler is still running, so after the call the code that
    // triggered it must not touch the action again. The lambda captures nothing and uses nothing
    // after the delete.
    a->OnExecute = [](TAction* sender) { delete sender; };
    EXPECT_NO_THROW(a->Action()->trigger());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Find("ActSelfFree"), nullptr);
}

// ---- checked and groups ---------------------------------------------------------------------

struct GroupFixture {
    TActionList List;
    // The order of these lines is the order of the digits in state(): A1, A2, A3, B, Free.
    TAction* A1 = List.Add("A1");
    TAction* A2 = List.Add("A2");
    TAction* A3 = List.Add("A3");
    TAction* B = List.Add("B");
    TAction* Free = List.Add("Free");
    // Puts the three A actions in group 1 and B in group 2, while Free stays outside any group. B
    // and Free start checked to show that changes in group 1 do not reach them.
    GroupFixture() {
        for (TAction* a : {A1, A2, A3})
            a->SetGroupIndex(1);
        B->SetGroupIndex(2);
        B->SetChecked(true);
        Free->SetChecked(true);
    }
    // Gives one digit for each action, 1 for checked, and on the way verifies that the QAction
    // agrees with the action, so every call is also a check of the two staying in step.
    std::string state() const {
        std::string s;
        for (TAction* a : List.Actions()) {
            s += a->Checked() ? '1' : '0';
            EXPECT_EQ(a->Action()->isChecked(), a->Checked()) << a->Name().toStdString();
        }
        return s;
    }
};

TEST(ActionChecked, CheckingOneOfAGroupUnchecksTheRestOfThatGroupOnly) {
    GroupFixture g;
    EXPECT_EQ(g.state(), "00011");
    g.A1->SetChecked(true);
    EXPECT_EQ(g.state(), "10011");
    g.A2->SetChecked(true);
    EXPECT_EQ(g.state(), "01011");
    // Unchecking does not pick another member: a group may have none checked, so "01011" goes to
    // "00011".
    g.A2->SetChecked(false);
    EXPECT_EQ(g.state(), "00011");
    EXPECT_TRUE(g.A1->Action()->isCheckable()) << "a group member shows a check mark";
    EXPECT_FALSE(g.List.Add("Plain")->Action()->isCheckable());
}

// After is the state expected once the action has been triggered one time; Group 0 means no group.
struct AutoCheckCase {
    const char* Name;
    int Group;
    bool Before;
    bool After;
};

void PrintTo(const AutoCheckCase& c, std::ostream* os) {
    *os << c.Name;
}

class ActionAutoCheck : public ::testing::TestWithParam<AutoCheckCase> {};

// Outside a group a trigger flips the state; inside one it only ever checks, so a member that is
// already on stays on, as with radio buttons.
TEST_P(ActionAutoCheck, TriggerTogglesOnceOrChecksAGroupMember) {
    const AutoCheckCase& c = GetParam();
    TActionList list;
    TAction* a = list.Add("ActToggle");
    a->SetAutoCheck(true);
    a->SetGroupIndex(c.Group);
    a->SetChecked(c.Before);
    // Starts as the opposite of the expected value, so the last check also fails if the handler is
    // never called.
    bool seenInHandler = !c.After;
    a->OnExecute = [&](TAction* sender) { seenInHandler = sender->Checked(); };
    a->Action()->trigger();
    EXPECT_EQ(a->Checked(), c.After);
    EXPECT_EQ(a->Action()->isChecked(), c.After);
    EXPECT_EQ(seenInHandler, c.After) << "the handler sees the new state";
}

const AutoCheckCase autoCheckCases[] = {
    {"PlainOff", 0, false, true},
    {"PlainOn", 0, true, false},
    {"GroupOff", 3, false, true},
    {"GroupOnStaysOn", 3, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActionAutoCheck, ::testing::ValuesIn(autoCheckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ActionChecked, TriggerWithoutAutoCheckLeavesCheckedToTheHandler) {
    TActionList list;
    TAction* a = list.Add("ActJapanese");
    // A checked action has a checkable QAction even though AutoCheck is off, so Qt's own toggle
    // has to be undone on each trigger; the empty handler makes sure nothing else sets the state.
    a->SetChecked(true);
    a->OnExecute = [](TAction*) {};
    a->Action()->trigger(); // Qt would toggle a checkable QAction by itself
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(a->Action()->isChecked());
}

// ---- properties -----------------------------------------------------------------------------

TEST(ActionProperties, ReachTheQAction) {
    QWidget owner;
    TActionList list(&owner);
    TAction* a = list.Add("ActSelectCount");
    a->SetCaption("件数取得(&C)");
    // The part before the bar becomes the tool tip and the part after it the status tip. A hint
    // without a bar, as set further down, serves as both.
    a->SetHint("件数取得|件数取得のSQLを実行します。");
    a->SetShortCut(QKeySequence("Ctrl+F9"));
    a->SetEnabled(false);
    a->SetVisible(false);
    a->SetTag(42);
    QAction* q = a->Action();
    EXPECT_EQ(q->text(), "件数取得(&C)");
    EXPECT_EQ(q->toolTip(), "件数取得");
    EXPECT_EQ(q->statusTip(), "件数取得のSQLを実行します。");
    EXPECT_EQ(q->shortcut(), QKeySequence("Ctrl+F9"));
    EXPECT_FALSE(q->isEnabled());
    EXPECT_FALSE(q->isVisible());
    EXPECT_EQ(a->Tag(), 42);
    EXPECT_EQ(q->objectName(), "ActSelectCount");
    EXPECT_TRUE(owner.actions().contains(q)) << "shortcuts work in the owner's window";
    a->SetHint("ひとつ");
    EXPECT_EQ(q->toolTip(), "ひとつ");
    EXPECT_EQ(q->statusTip(), "ひとつ");
    EXPECT_EQ(list.Find("ActSelectCount"), a);
    EXPECT_EQ(list.Find("ActNone"), nullptr);
}

TEST(ActionProperties, ShortcutInTheOwnersWindowExecutes) {
    QWidget owner;
    TActionList list(&owner);
    TAction* a = list.Add("ActExecSql");
    a->SetShortCut(QKeySequence("Ctrl+F9"));
    int runs = 0;
    a->OnExecute = [&](TAction*) { ++runs; };
    owner.show();
    // Qt matches a window shortcut only in the active window, so the owner is activated by hand
    // and the assertion stops the test early where that does not work.
    QApplication::setActiveWindow(&owner);
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    QTest::keyClick(&owner, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    a->SetEnabled(false);
    QTest::keyClick(&owner, Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(runs, 1) << "a disabled command does not run";
}

// Renders the icon at 4 by 4 and reads one inner pixel, which is enough because the test pictures
// are filled with a single colour.
QColor iconColour(const QAction* q) {
    return q->icon().pixmap(QSize(4, 4)).toImage().pixelColor(1, 1);
}

TEST(ActionProperties, ImageIndexShowsThePictureAndFollowsTheImageList) {
    TActionList list;
    auto images = std::make_unique<TImageList>(4, 4);
    QImage red(4, 4, QImage::Format_ARGB32), blue(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    images->Add(red);
    images->Add(red);
    TAction* a = list.Add("ActConnect");
    a->SetImageIndex(1);
    EXPECT_TRUE(a->Action()->icon().isNull()) << "no image list yet";
    list.SetImages(images.get());
    EXPECT_EQ(iconColour(a->Action()), QColor(Qt::red));
    // Only the image list is touched here, so it has to notify the action list for the icon to
    // change.
    images->Replace(1, blue);
    EXPECT_EQ(iconColour(a->Action()), QColor(Qt::blue)) << "a redrawn picture reaches the action";
    a->SetImageIndex(-1);
    EXPECT_TRUE(a->Action()->icon().isNull());
    a->SetImageIndex(7);
    EXPECT_TRUE(a->Action()->icon().isNull()) << "an index past the list shows nothing";
    // Back to a valid index, so that the empty icon below comes from the image list being gone and
    // not from the index 7.
    a->SetImageIndex(0);
    // The action list does not own the images: it has to notice their destruction, clear the icons
    // and forget the pointer.
    images.reset();
    EXPECT_TRUE(a->Action()->icon().isNull());
    EXPECT_EQ(list.Images(), nullptr);
}

// The list hands out plain pointers but drops an action that is deleted from outside, so later
// walks over Actions() do not meet a dead one.
TEST(ActionProperties, FreedActionLeavesTheList) {
    TActionList list;
    TAction* a = list.Add("A");
    list.Add("B");
    delete a;
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Actions().front()->Name(), "B");
}

} // namespace

// While suspended, all three routes are closed: UpdateActions, a direct Execute and a trigger
// through Qt. Execute reports this by returning false.
TEST(ActionListState, ASuspendedListNeitherUpdatesNorExecutes) {
    TActionList list;
    TAction* a = list.Add(QStringLiteral("A"));
    int updates = 0, runs = 0;
    a->OnUpdate = [&](TAction*) { ++updates; };
    a->OnExecute = [&](TAction*) { ++runs; };
    list.SetState(TActionListState::asSuspended);
    list.UpdateActions();
    EXPECT_FALSE(a->Execute());
    a->Action()->trigger();
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(runs, 0);
    list.SetState(TActionListState::asNormal);
    list.UpdateActions();
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(runs, 1);
    // One update comes from UpdateActions and one from Execute, which runs the update handler
    // before the command. The event loop is not run in this test, so no idle update adds to the
    // count.
    EXPECT_EQ(updates, 2);
}
