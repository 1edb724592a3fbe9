/*
 * Checks how a table of command rows becomes actions in a TActionList, and how those actions are
 * then found and placed. RegisterCommands creates one action per row and returns them in row
 * order, CommandById looks one up by its id, and AddCommands puts a sequence of ids on a menu,
 * tool bar or plain widget. Both RegisterCommands and AddCommands are held to an all-or-nothing
 * rule: a bad row or unknown id throws, names the culprit and leaves the target as it was.
 * Refusals are read through RefusalOf, which turns the exception into its message.
 */
#include "Platform/Ui/CommandTable.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ImageList.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

// Command rows name only the fields they set; GCC 12 warns about the others, which keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Runs work and returns the message of the Exception it throws, or an empty string when it returns
// normally. Callers therefore read an empty result as "accepted". Anything thrown that is not an
// Exception passes through to the test.
QString RefusalOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(CommandTable, EveryRowBecomesOneActionNamedByItsIdWithItsProperties) {
    TActionList list;
    TImageList images(16, 16);
    // One icon makes 0 the only valid image index, the one the ActCopy row uses.
    images.AddIcon(QIcon(QPixmap(16, 16)));
    list.SetImages(&images);
    // RegisterCommands fills these through the Bind field of their rows. Rows without Bind are
    // reached through the returned vector or by id.
    TAction* copy = nullptr;
    TAction* fix = nullptr;
    int copies = 0;
    const std::vector<TAction*> made = RegisterCommands(
        list, {
                  {.Id = "ActCopy",
                   .Bind = &copy,
                   .Caption = QStringLiteral("コピー"),
                   .Execute = [&copies] { ++copies; },
                   .Hint = QStringLiteral("短い|長い説明"),
                   .ImageIndex = 0,
                   .ShortCut = QKeySequence(QStringLiteral("Ctrl+C")),
                   .ShortCutContext = Qt::WidgetWithChildrenShortcut},
                  {.Id = "ActHeader", .Caption = QStringLiteral("列幅")},
                  {.Id = "ActFix", .Bind = &fix, .Caption = QStringLiteral("等間隔"), .GroupIndex = 1},
                  {.Id = "ActAuto",
                   .Caption = QStringLiteral("フィールドサイズ"),
                   .GroupIndex = 1,
                   .AutoCheck = true,
                   .Checked = true},
              });
    // The checks below index made[0] to made[3], so a wrong size must end the test here.
    ASSERT_EQ(made.size(), 4u);
    ASSERT_EQ(list.Count(), 4);
    // Compares pointers in order: the returned vector and the list hold the same actions in row
    // order.
    EXPECT_EQ(made, list.Actions());
    EXPECT_EQ(copy, made[0]);
    EXPECT_EQ(fix, made[2]);
    EXPECT_EQ(list.Find(QStringLiteral("ActCopy")), copy);
    EXPECT_EQ(&CommandById(list, QStringLiteral("ActAuto")), made[3]);

    EXPECT_EQ(copy->Caption(), QStringLiteral("コピー"));
    // The hint is split at "|": "短い|長い説明" gives "短い" as the tool tip and "長い説明" as the status tip.
    EXPECT_EQ(copy->Action()->toolTip(), QStringLiteral("短い"));
    EXPECT_EQ(copy->Action()->statusTip(), QStringLiteral("長い説明"));
    EXPECT_EQ(copy->ImageIndex(), 0);
    EXPECT_FALSE(copy->Action()->icon().isNull());
    EXPECT_EQ(copy->Action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(copy->Action()->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // ActHeader sets neither a context nor an image, so it shows the defaults: a window-wide
    // shortcut and index -1 for no image.
    EXPECT_EQ(made[1]->Action()->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(made[1]->ImageIndex(), -1);
    // A row without execute or update leaves the action without handlers.
    EXPECT_FALSE(made[1]->OnExecute);
    EXPECT_FALSE(made[1]->OnUpdate);

    // A command can be started through TAction or through its QAction, and each way must run the
    // handler exactly once. The count goes 1, then 2; a handler run twice by either path would
    // overshoot.
    EXPECT_TRUE(copy->Execute());
    EXPECT_EQ(copies, 1);
    copy->Action()->trigger();
    EXPECT_EQ(copies, 2);

    // ActFix and ActAuto share group 1, and only ActAuto's row asks to start checked. Checking
    // ActFix must then uncheck ActAuto.
    EXPECT_EQ(fix->GroupIndex(), 1);
    EXPECT_FALSE(fix->Checked());
    EXPECT_TRUE(made[3]->Checked());
    EXPECT_TRUE(made[3]->AutoCheck());
    fix->SetChecked(true);
    EXPECT_FALSE(made[3]->Checked()) << "the rows of one group are one choice";
}

TEST(CommandTable, ARowMayStartDisabledOrHidden) {
    TActionList list;
    const std::vector<TAction*> made =
        RegisterCommands(list, {
                                   {.Id = "ActLater", .Caption = QStringLiteral("後で"), .Enabled = false},
                                   {.Id = "ActHidden", .Caption = QStringLiteral("隠し"), .Visible = false},
                                   {.Id = "ActPlain", .Caption = QStringLiteral("普通")},
                               });
    ASSERT_EQ(made.size(), 3u);
    // The state is checked on both the TAction and its QAction, since menus and tool bars show the
    // latter.
    EXPECT_FALSE(made[0]->Enabled());
    EXPECT_FALSE(made[0]->Action()->isEnabled());
    EXPECT_TRUE(made[0]->Visible());
    EXPECT_FALSE(made[0]->Execute()) << "a disabled command without an update stays disabled";
    // Enabled and Visible are independent: a hidden row is still enabled, and the disabled one
    // above is still visible.
    EXPECT_TRUE(made[1]->Enabled());
    EXPECT_FALSE(made[1]->Visible());
    EXPECT_FALSE(made[1]->Action()->isVisible());
    EXPECT_TRUE(made[2]->Enabled());
    EXPECT_TRUE(made[2]->Visible());
}

TEST(CommandTable, UpdateRunsWithTheActionInEveryPass) {
    TActionList list;
    bool enabled = false;
    // Receives one entry each time ActSave's update rule runs, so its size counts the runs of that
    // rule.
    std::vector<TAction*> updated;
    RegisterCommands(list, {
                               {.Id = "ActSave",
                                .Caption = QStringLiteral("保存"),
                                .Update = [&updated](TAction& a) { updated.push_back(&a); }},
                               {.Id = "ActRun",
                                .Caption = QStringLiteral("実行"),
                                .Update = EnabledWhen([&enabled] { return enabled; })},
                           });
    TAction& save = CommandById(list, QStringLiteral("ActSave"));
    TAction& run = CommandById(list, QStringLiteral("ActRun"));
    // One pass runs both rules: ActSave's records its action once, and ActRun's copies the false
    // flag into the enabled state, down to the QAction.
    list.UpdateActions();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0], &save);
    EXPECT_FALSE(run.Enabled());
    EXPECT_FALSE(run.Action()->isEnabled());
    // The condition captured the variable by reference, so the next pass sees the new value
    // without registering anything again.
    enabled = true;
    list.UpdateActions();
    EXPECT_EQ(updated.size(), 2u);
    EXPECT_TRUE(run.Enabled());
    // Updating ActRun alone leaves the count at 2, because ActSave's rule is not run.
    EXPECT_TRUE(run.Update());
    EXPECT_EQ(updated.size(), 2u) << "Update() of one action runs only its own rule";
}

// One table that must be refused, with an optional action that is in the list beforehand.
struct RefusedCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* Name;
    const char* Earlier;           // an action already in the list (may be null)
    // Read only when Earlier is set; null leaves that action without a shortcut.
    const char* EarlierShortCut;   // its shortcut
    std::vector<TCommandDef> Rows; // the table that must be refused
    // The id where there is one to blame, the caption for a row without an id, or the key itself
    // for a clash with an earlier shortcut.
    const char* Named;             // what the message names
};

class CommandTableRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CommandTableRefuses, TheWholeTableAndSaysWhichCommand) {
    const RefusedCase& c = GetParam();
    TActionList list;
    if (c.Earlier) {
        TAction* a = list.Add(QString::fromLatin1(c.Earlier));
        if (c.EarlierShortCut)
            a->SetShortCut(QKeySequence(QString::fromLatin1(c.EarlierShortCut)));
    }
    // Taken after the earlier action was added, so it is 1 in the cases that have one and 0 in the
    // others.
    const int before = list.Count();
    const QString message = RefusalOf([&] { RegisterCommands(list, c.Rows); });
    // The checks after this one need a refusal to have happened, so an accepted table ends the
    // test here.
    ASSERT_FALSE(message.isEmpty()) << "the table was accepted";
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Named))) << message.toStdString();
    // The good rows matter here: for IdOfAnEarlierAction, ActC is fine by itself and only ActB
    // clashes, yet the count must stay 1 and not become 2.
    EXPECT_EQ(list.Count(), before) << "a refused table makes no action";
}

// The cases cover a repeated id, a missing or empty id and a repeated shortcut, with repeats both
// inside the table and against an action already in the list. When two rows of one table share a
// shortcut, the message must name the later one, ActOther.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTableRefuses,
    ::testing::Values(
        RefusedCase{"IdTwiceInOneTable",
                    nullptr,
                    nullptr,
                    {{.Id = "ActA", .Caption = QStringLiteral("一")},
                     {.Id = "ActA", .Caption = QStringLiteral("二")}},
                    "ActA"},
        RefusedCase{"IdOfAnEarlierAction",
                    "ActB",
                    nullptr,
                    {{.Id = "ActC", .Caption = QStringLiteral("一")},
                     {.Id = "ActB", .Caption = QStringLiteral("二")}},
                    "ActB"},
        RefusedCase{"NoId", nullptr, nullptr, {{.Caption = QStringLiteral("名無し")}}, "名無し"},
        RefusedCase{"EmptyId", nullptr, nullptr, {{.Id = "", .Caption = QStringLiteral("空")}}, "空"},
        RefusedCase{"ShortCutTwiceInOneTable",
                    nullptr,
                    nullptr,
                    {{.Id = "ActCopy", .ShortCut = QKeySequence(QStringLiteral("Ctrl+C"))},
                     {.Id = "ActOther", .ShortCut = QKeySequence(QStringLiteral("Ctrl+C"))}},
                    "ActOther"},
        RefusedCase{"ShortCutOfAnEarlierAction",
                    "ActSave",
                    "Ctrl+S",
                    {{.Id = "ActSaveAs", .ShortCut = QKeySequence(QStringLiteral("Ctrl+S"))}},
                    "Ctrl+S"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandTable, AMissingIdIsRefusedByName) {
    TActionList list;
    RegisterCommands(list, {{.Id = "ActOpen", .Caption = QStringLiteral("開く")}});
    const QString message = RefusalOf([&] { CommandById(list, QStringLiteral("ActClose")); });
    EXPECT_TRUE(message.contains(QStringLiteral("ActClose"))) << message.toStdString();

    QMenu menu;
    // ActOpen is known and comes first, yet the menu must stay empty. The ids therefore have to be
    // resolved before the first action is placed.
    const QString placed = RefusalOf([&] { AddCommands(&menu, list, {"ActOpen", "ActClose"}); });
    EXPECT_TRUE(placed.contains(QStringLiteral("ActClose"))) << placed.toStdString();
    EXPECT_TRUE(menu.actions().isEmpty()) << "nothing is placed when one id is unknown";
}

TEST(CommandTable, PlacementsFollowTheIdsWithSeparators) {
    TActionList list;
    RegisterCommands(list, {{.Id = "ActNew", .Caption = QStringLiteral("新規作成")},
                            {.Id = "ActOpen", .Caption = QStringLiteral("開く")},
                            {.Id = "ActClose", .Caption = QStringLiteral("閉じる")}});
    QMenu menu;
    // The order comes from this sequence and not from the table, where ActNew was registered
    // first. "-" stands for a separator, so three commands give four menu entries.
    AddCommands(&menu, list, {"ActOpen", "-", "ActNew", "ActClose"});
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    // The menu holds the command's own QAction, not a copy, so its enabled state, caption and
    // shortcut stay shared with the other places that show it.
    EXPECT_EQ(items[0], CommandById(list, QStringLiteral("ActOpen")).Action());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2], CommandById(list, QStringLiteral("ActNew")).Action());
    EXPECT_EQ(items[3], CommandById(list, QStringLiteral("ActClose")).Action());

    QToolBar bar;
    AddCommands(&bar, list, {"ActNew", "-", "ActClose"});
    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_TRUE(bar.actions()[1]->isSeparator());

    // A plain widget carries the commands' shortcuts; a separator means nothing there.
    QWidget keys;
    // Three entries are given but only two actions arrive, as the "-" is dropped for a plain
    // widget.
    AddCommands(&keys, list, {"ActNew", "-", "ActOpen"});
    EXPECT_EQ(keys.actions().size(), 2);
}

} // namespace
