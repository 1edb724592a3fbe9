#pragma once
// A form's commands declared as one table: each row says what a command is (id, caption, hint,
// picture, shortcut, check group) and what it does (execute, update), and RegisterCommands makes
// the actions once into the form's action list. Menus, tool bars, the ribbon, the backstage and
// the key map then find the commands by id (CommandById, AddCommands), so no form builds an
// action by hand and a placement names a command that the table may not have forgotten.
//
// Contract of RegisterCommands(list, table):
// - Every row becomes one TAction of list, in table order, named by its Id (TAction::Name()), so
//   list.Find(id) and CommandById(list, id) return it. The row's Bind, when given, receives the
//   action as well (the form's member pointer, for code that holds the action directly).
// - Ids are not empty and unique within the list (across earlier tables and hand-made actions
//   of the same list too); a second row of the same id is refused.
// - A shortcut belongs to one command of the list: a row whose non-empty shortcut another action
//   of the list already has is refused. ShortCutContext is applied to the action's QAction.
// - Properties are applied in the order caption, hint, picture, shortcut, group, auto-check,
//   checked, enabled, visible; a checked row of a group unchecks the group's earlier rows as
//   TAction does. Enabled false gives a command that starts disabled (without an Update it stays
//   so); Visible false one that no menu, tool bar or ribbon shows.
// - Execute becomes OnExecute and Update becomes OnUpdate (the action is passed to Update). An
//   empty Execute leaves the action without OnExecute (a caption that heads a sub-menu); an empty
//   Update leaves it without OnUpdate. Both run through TAction, so exceptions are handled as
//   TActionList documents.
// - A refused table raises Exception naming the id and leaves the list as it was: the table is
//   checked whole before the first action is made.
//
// CommandById raises Exception naming the id when the list has no action of that id: a
// placement that names a command nobody registered fails where the window is built, never as
// a silently missing menu item.
//
// Rows are written with designated initializers and name only the fields they set. GCC 12 warns
// (-Wmissing-field-initializers) about the fields left to their defaults, so a file that holds a
// table turns that warning off after its includes.
#include "Platform/Ui/ActionList.h"

#include <QKeySequence>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

class QMenu;
class QWidget;

struct TCommandDef {
    const char* Id = nullptr;
    // Not owned; receives the action when given.
    TAction** Bind = nullptr;
    QString Caption;
    std::function<void()> Execute;
    std::function<void(TAction&)> Update;
    QString Hint;
    int ImageIndex = -1;
    QKeySequence ShortCut;
    Qt::ShortcutContext ShortCutContext = Qt::WindowShortcut;
    int GroupIndex = 0;
    bool AutoCheck = false;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
};

// Makes the table's actions in list; returns them in table order. See the contract above.
std::vector<TAction*> RegisterCommands(TActionList& list, const std::vector<TCommandDef>& table);

// An update rule that only enables or disables the command.
std::function<void(TAction&)> EnabledWhen(std::function<bool()> rule);

// The action of that id; raises Exception when list has none.
TAction& CommandById(const TActionList& list, const QString& id);

// Adds the commands of those ids to widget (a menu, a tool bar or any widget whose actions carry
// shortcuts), in order; the id "-" adds a separator to a menu or tool bar. Raises Exception for
// an unknown id before adding anything.
void AddCommands(QWidget* widget, const TActionList& list, std::initializer_list<const char*> ids);
