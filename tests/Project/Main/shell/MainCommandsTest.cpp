// The main window's and the frame's commands as a user meets them: no two commands of a window
// share an id or a shortcut, every entry of the ribbon, its drop-downs, the page and editor
// popups and the application menu runs a command the window registered, and the enabled,
// visible and checked states of the empty start window. The whole picture (every command, every
// menu and ribbon entry in order) is written beside the screenshots as main_commands.txt, so a
// change of what the window offers can be compared line by line.
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Backstage.h"
#include "Platform/Ui/Ribbon.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/shell/MdiMainUnit.h"
#include "Project/Main/shell/UnitMain.h"
#include "tests/Project/Main/shell/StartWindowFixture.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTextStream>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Yes(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// A frame with the style module and its empty start window, its commands' states brought up to date.
class MainCommands : public TStartWindowFixture {
protected:
    void SetUp() override {
        // The base fixture creates the frame and the window, so it has to run before either is
        // used.
        TStartWindowFixture::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use FWindow without checking it again.
        ASSERT_TRUE(FWindow);
        FWindow->ActionList1->UpdateActions();
        FWindow->EditActionList->UpdateActions();
        FFrame->ActionList->UpdateActions();
    }

    // The window's own commands: its command list and its editors' list.
    std::vector<TAction*> WindowCommands() const {
        // Works on a copy, so adding the editor commands does not change the window's own list.
        // Frame commands are left out, which means CommandOf() returns null for them.
        std::vector<TAction*> all = FWindow->ActionList1->Actions();
        for (TAction* a : FWindow->EditActionList->Actions())
            all.push_back(a);
        return all;
    }
    // The registered command behind a QAction the window shows; null when none is.
    TAction* CommandOf(QAction* a) const {
        for (TAction* t : WindowCommands())
            if (t->Action() == a)
                return t;
        return nullptr;
    }

    // The menus and buttons that show the window's commands, each with the place it is in.
    QList<QPair<QString, QMenu*>> Menus() const {
        QList<QPair<QString, QMenu*>> out{{QStringLiteral("PopupMenuPage"), FWindow->PopupMenuPage},
                                          {QStringLiteral("PopEditor"), FWindow->PopEditor},
                                          {QStringLiteral("MenuConnect"), FWindow->MenuConnect},
                                          {QStringLiteral("MenuTrans"), FWindow->MenuTrans}};
        // Adds the drop-downs not listed by name above. MenuConnect and MenuTrans are skipped so
        // that they do not appear twice, and MenuWindowList is left out of the result altogether.
        for (QToolButton* b : RibbonButtons())
            if (b->menu() && b->menu() != FWindow->MenuConnect && b->menu() != FWindow->MenuTrans &&
                b->menu() != FWindow->MenuWindowList)
                out.append(
                    {QStringLiteral("ribbon drop-down ") + b->defaultAction()->objectName(), b->menu()});
        return out;
    }
    // Searches the whole tree below the ribbon, quick-access buttons included. Each button
    // returned has a default action, so callers may use it without a null check.
    std::vector<QToolButton*> RibbonButtons() const {
        std::vector<QToolButton*> out;
        for (QToolButton* b : FWindow->Ribbon1->findChildren<QToolButton*>())
            if (b->defaultAction())
                out.push_back(b);
        return out;
    }
    std::vector<QToolButton*> BackstageButtons() const {
        std::vector<QToolButton*> out;
        for (QToolButton* b : FWindow->BackstageView->findChildren<QToolButton*>())
            // The filter boxes' clear buttons are the line edits' own.
            if (b->defaultAction() && !b->defaultAction()->objectName().startsWith(QStringLiteral("_q_")))
                out.push_back(b);
        return out;
    }

    // Enabled, visible and checked are printed as two digits, the command's state and then that of
    // its QAction. "enabled 10" would mean a command that thinks it is enabled while the action
    // the user clicks is not, so a line with unequal digits shows the two out of step.
    static void DumpAction(QTextStream& out, const TAction* a) {
        const QAction* q = a->Action();
        out << "  " << a->Name() << " | " << a->Caption() << " | hint " << a->Hint() << " | image "
            << a->ImageIndex() << " | key " << a->ShortCut().toString(QKeySequence::PortableText) << " ctx "
            << int(q->shortcutContext()) << " | enabled " << Yes(a->Enabled()) << Yes(q->isEnabled())
            << " | visible " << Yes(a->Visible()) << Yes(q->isVisible()) << " | checked " << Yes(a->Checked())
            << Yes(q->isChecked()) << " checkable " << Yes(q->isCheckable()) << " auto "
            << Yes(a->AutoCheck()) << " group " << a->GroupIndex() << " | execute " << Yes(bool(a->OnExecute))
            << " update " << Yes(bool(a->OnUpdate)) << " | menu " << Yes(q->menu() != nullptr) << "\n";
    }
    // A submenu whose action has no id is only a heading: it gets a ">" line and its entries
    // follow two spaces deeper. A submenu whose action has an id is printed as a command and not
    // entered.
    static void DumpMenu(QTextStream& out, const QMenu* menu, const QString& indent) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                out << indent << "-\n";
            else if (a->menu() && a->objectName().isEmpty()) {
                out << indent << "> " << a->text() << "\n";
                DumpMenu(out, a->menu(), indent + QStringLiteral("  "));
            } else
                out << indent << a->objectName() << " | " << a->text() << "\n";
        }
    }

    QString Dump() const {
        QString text;
        // The stream appends straight to the string, so text is complete at the return without a
        // flush.
        QTextStream out(&text);
        out << "window commands\n";
        for (TAction* a : FWindow->ActionList1->Actions())
            DumpAction(out, a);
        out << "editor commands\n";
        for (TAction* a : FWindow->EditActionList->Actions())
            DumpAction(out, a);
        out << "frame commands\n";
        for (TAction* a : FFrame->ActionList->Actions())
            DumpAction(out, a);
        out << "ribbon\n";
        for (QToolButton* b : RibbonButtons()) {
            // The cast gives null for a button of another class, which is how quick-access buttons
            // are told apart from the large and small ribbon buttons.
            auto* rb = qobject_cast<TRibbonButton*>(b);
            out << "  " << b->defaultAction()->objectName() << " | " << b->text() << " | "
                << (rb ? (rb->Large() ? "large" : "small") : "quick") << " | popup " << int(b->popupMode())
                << " | menu " << Yes(b->menu() != nullptr) << "\n";
        }
        for (const auto& [name, menu] : Menus()) {
            out << "menu " << name << "\n";
            DumpMenu(out, menu, QStringLiteral("  "));
        }
        out << "application menu\n";
        for (QToolButton* b : BackstageButtons())
            out << "  " << b->defaultAction()->objectName() << " | " << b->text() << "\n";
        out << "key map\n";
        // Reads the actions attached to the window itself, since those are the ones whose keys
        // work window-wide. A shortcut set on a command but not attached is missing from this
        // section, though it shows under the command lists.
        for (QAction* a : FWindow->actions())
            if (!a->shortcut().isEmpty())
                out << "  " << a->objectName() << " | " << a->shortcut().toString(QKeySequence::PortableText)
                    << "\n";
        return text;
    }
};

TEST_F(MainCommands, NoTwoCommandsShareAnIdOrAShortcut) {
    // Ids are counted first and judged after the loop, so one that is registered three times is
    // reported once, with its count.
    QMap<QString, int> ids;
    QMap<QString, QString> keys;
    for (TAction* a : WindowCommands()) {
        EXPECT_FALSE(a->Name().isEmpty()) << "a command without id: " << a->Caption().toStdString();
        ++ids[a->Name()];
        if (a->ShortCut().isEmpty())
            continue;
        // The portable text form makes equal key sequences compare equal, and it reads the same on
        // each platform, for example "Ctrl+Shift+S".
        const QString key = a->ShortCut().toString(QKeySequence::PortableText);
        EXPECT_FALSE(keys.contains(key))
            << key.toStdString() << " belongs to " << keys.value(key).toStdString() << " and "
            << a->Name().toStdString();
        keys.insert(key, a->Name());
    }
    // The count runs over both lists, so a 2 means either twice in one list or once in each.
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << "the id " << it.key().toStdString() << " is registered more than once";
    // Every key of the window belongs to one of its registered commands.
    QMap<QString, QString> windowKeys;
    for (QAction* a : FWindow->actions()) {
        if (a->shortcut().isEmpty())
            continue;
        const QString key = a->shortcut().toString(QKeySequence::PortableText);
        EXPECT_TRUE(CommandOf(a)) << key.toStdString() << " runs no registered command";
        EXPECT_FALSE(windowKeys.contains(key)) << key.toStdString() << " is on two actions of the window";
        windowKeys.insert(key, a->objectName());
    }
    // Looking up a missing key yields an empty string, so these two also fail if the shortcut is
    // not attached to the window at all.
    EXPECT_EQ(windowKeys.value(QStringLiteral("Ctrl+Shift+S")), QStringLiteral("ActDataSetSave"));
    EXPECT_EQ(windowKeys.value(QStringLiteral("Ctrl+F")), QStringLiteral("ActSyntSearchFind"));
    // The frame's commands are unique among themselves.
    QSet<QString> frameIds;
    // Checked apart from the window's ids because the two sets may overlap: ActShowHelp, for one,
    // exists in both the window and the frame.
    for (TAction* a : FFrame->ActionList->Actions()) {
        EXPECT_FALSE(frameIds.contains(a->Name())) << a->Name().toStdString();
        frameIds.insert(a->Name());
    }
}

TEST_F(MainCommands, EveryEntryRunsARegisteredCommand) {
    int entries = 0;
    for (QToolButton* b : RibbonButtons()) {
        // This button has a default action, so RibbonButtons() returns it, but it is exempt from
        // the rule that a registered command stands behind it.
        if (b == FWindow->Ribbon1->SkinGalleryButton())
            continue;
        TAction* a = CommandOf(b->defaultAction());
        ASSERT_TRUE(a) << "ribbon button \"" << b->text().toStdString() << "\"";
        // CommandOf() also searches the editor commands. Finding the same object in ActionList1
        // shows that ribbon buttons run the window's own commands.
        EXPECT_EQ(FWindow->ActionList1->Find(a->Name()), a) << a->Name().toStdString();
        ++entries;
    }
    EXPECT_GE(entries, 14) << "every button of the home tab and the quick-access bar";
    // A std::function, because the lambda has to call itself for submenus, which a lambda held in
    // an auto variable could not do by name. It follows the same rule as DumpMenu(): an entry with
    // a submenu but no id is a heading, so its children are checked in its place.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& where) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (a->menu() && a->objectName().isEmpty()) {
                walk(a->menu(), where);
                continue;
            }
            EXPECT_TRUE(CommandOf(a)) << where.toStdString() << ": \"" << a->text().toStdString() << "\"";
            ++entries;
        }
    };
    for (const auto& [name, menu] : Menus()) {
        // Stops the test on a null menu, because the next lines use it.
        ASSERT_TRUE(menu) << name.toStdString();
        EXPECT_FALSE(menu->actions().isEmpty()) << name.toStdString();
        walk(menu, name);
    }
    const std::vector<QToolButton*> backstage = BackstageButtons();
    // Counted as a lower limit, so further buttons may be added, while an empty or half-built
    // application menu still fails instead of passing the loop below with nothing to check.
    EXPECT_GE(backstage.size(), 11u) << "six connection commands and five buttons";
    for (QToolButton* b : backstage)
        EXPECT_TRUE(CommandOf(b->defaultAction()))
            << "application menu button \"" << b->text().toStdString() << "\"";

    // The whole picture, for comparing what the window offers before and after a change.
    QFile file(QDir(ScreenshotFolder()).filePath(QStringLiteral("main_commands.txt")));
    // The folder may not exist on a first run, and opening a file does not create it. Failed
    // EXPECT checks above do not end the test, so the dump is still written when an entry has no
    // command, which helps to find it.
    QDir().mkpath(ScreenshotFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Dump().toUtf8());
    EXPECT_TRUE(
        QFile::exists(SaveScreenshot(FWindow->PopEditor, QStringLiteral("main_commands_editor_popup"))));
}

// The states of the empty start window: what a user can click before connecting.
TEST_F(MainCommands, TheStartWindowEnablesWhatNeedsNoConnection) {
    // The three flags are independent: ActAllSave is enabled but hidden, ActDisConnect is visible
    // but disabled, and ActShowNull is the one row that starts checked.
    const struct {
        const char* Id;
        bool Enabled;
        bool Visible;
        bool Checked;
    } cases[] = {
        {"ActConnect", true, true, false},       {"ActSelectConnect", true, true, false},
        {"ActDisConnect", false, true, false},   {"ActOutPutTableDef", false, false, false},
        {"ActBeginTrans", false, true, false},   {"ActNewSQLPage", true, true, false},
        {"ActDeletePage", false, true, false},   {"ActDataImprot", false, true, false},
        {"ActDataSetSave", false, true, false},  {"ActPageBack", false, true, false},
        {"ActQueryBuilder", false, true, false}, {"ActShowVeiwDefForm", false, false, false},
        {"ActShowNull", true, true, true},       {"ActAlwaysShowEdit", true, true, false},
        {"ActStyleEdit", false, true, false},    {"ActOpenProject", true, true, false},
        {"ActSettei", true, true, false},        {"ActShowHelp", true, true, false},
        {"ActShowKeyMap", true, true, false},    {"ActAllSave", true, false, false},
        {"ActConnectDB", true, true, false},     {"ActConnectNon", true, true, false},
        {"ActToolWindows", true, true, false},   {"ActViewMenu", true, true, false},
        {"ActWindowList", true, true, false},    {"ActExit", true, true, false},
    };
    for (const auto& c : cases) {
        TAction* a = FWindow->ActionList1->Find(QString::fromLatin1(c.Id));
        // Ends the test when an id is unknown, naming it, since the checks below would otherwise
        // use a null command.
        ASSERT_TRUE(a) << c.Id;
        EXPECT_EQ(a->Enabled(), c.Enabled) << c.Id;
        EXPECT_EQ(a->Visible(), c.Visible) << c.Id;
        EXPECT_EQ(a->Checked(), c.Checked) << c.Id;
    }
    // Looked up in the frame's list, not the window's. These have to stay disabled while the start
    // window has no connection.
    for (const char* id : {"ActCompare", "ActDBCopy", "ActDBCompare", "ActCsvEditor", "ActObjectView",
                           "ActActiveDirectoryList", "ActShowCodeCreate"}) {
        TAction* a = FFrame->ActionList->Find(QString::fromLatin1(id));
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->Enabled()) << id;
    }
    // The counterpart to the loop above: frame commands that have to work from the start, so a
    // frame that simply disabled everything would fail here.
    for (const char* id : {"ActDatasetSettei", "ActAbout", "ActShowHelp", "ActTerminate"}) {
        TAction* a = FFrame->ActionList->Find(QString::fromLatin1(id));
        ASSERT_TRUE(a) << id;
        EXPECT_TRUE(a->Enabled()) << id;
    }
    // The editor commands depend on an editor having the focus. The start window has none, so
    // undoing the refresh in SetUp() or enabling them by default would show up here.
    for (const char* id :
         {"ActEditRedo", "ActEditIndent", "ActToggleBookmark1", "ActGotoBookmark5", "ActRangeAdd"}) {
        TAction* a = FWindow->EditActionList->Find(QString::fromLatin1(id));
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->Enabled()) << id << " without a focused editor";
    }
}

} // namespace
