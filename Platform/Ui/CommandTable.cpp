/*
 * Turns rows of command definitions into actions of a TActionList and places those actions on
 * widgets by id. RegisterCommands first checks ids and shortcuts against the list and the rows
 * before, then makes the actions in a second pass that sets mostly what differs from the defaults.
 * AddCommands resolves ids through CommandById, so the commands must be registered before a menu
 * or tool bar is filled.
 */
#include "Platform/Ui/CommandTable.h"

#include "Platform/Core/Exception.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QWidget>

namespace {

// A null id becomes an empty string, which RegisterCommands refuses.
QString IdText(const char* id) {
    return id ? QString::fromLatin1(id) : QString();
}

} // namespace

std::vector<TAction*> RegisterCommands(TActionList& list, const std::vector<TCommandDef>& table) {
    // Checked whole first, so a refused table leaves the list untouched.
    QSet<QString> ids;
    QSet<QKeySequence> keys;
    // Starting from the actions already in the list makes a clash with an earlier table count like
    // one inside this table.
    for (TAction* a : list.Actions()) {
        ids.insert(a->Name());
        if (!a->ShortCut().isEmpty())
            keys.insert(a->ShortCut());
    }
    for (const TCommandDef& def : table) {
        const QString id = IdText(def.Id);
        if (id.isEmpty())
            throw Exception(
                QStringLiteral("A command of the table has no id (caption \"%1\").").arg(def.Caption));
        if (ids.contains(id))
            throw Exception(QStringLiteral("The command id \"%1\" is registered twice.").arg(id));
        ids.insert(id);
        if (!def.ShortCut.isEmpty()) {
            if (keys.contains(def.ShortCut))
                throw Exception(
                    QStringLiteral("The shortcut %1 of the command \"%2\" already belongs to another "
                                   "command.")
                        .arg(def.ShortCut.toString(QKeySequence::PortableText), id));
            keys.insert(def.ShortCut);
        }
    }

    std::vector<TAction*> made;
    made.reserve(table.size());
    for (const TCommandDef& def : table) {
        TAction* a = list.Add(IdText(def.Id));
        a->SetCaption(def.Caption);
        if (!def.Hint.isEmpty())
            a->SetHint(def.Hint);
        if (def.ImageIndex != -1)
            a->SetImageIndex(def.ImageIndex);
        if (!def.ShortCut.isEmpty())
            a->SetShortCut(def.ShortCut);
        if (def.ShortCutContext != Qt::WindowShortcut)
            a->Action()->setShortcutContext(def.ShortCutContext);
        if (def.GroupIndex != 0)
            a->SetGroupIndex(def.GroupIndex);
        if (def.AutoCheck)
            a->SetAutoCheck(true);
        // Set after the group index, so that the check already takes effect within its group.
        if (def.Checked)
            a->SetChecked(true);
        if (!def.Enabled)
            a->SetEnabled(false);
        if (!def.Visible)
            a->SetVisible(false);
        // The lambda holds its own copy of the function, so the table may be destroyed once
        // registration is done.
        if (def.Execute)
            a->OnExecute = [execute = def.Execute](TAction*) { execute(); };
        if (def.Update)
            a->OnUpdate = [update = def.Update](TAction* sender) { update(*sender); };
        if (def.Bind)
            *def.Bind = a;
        made.push_back(a);
    }
    return made;
}

std::function<void(TAction&)> EnabledWhen(std::function<bool()> rule) {
    // The rule is evaluated anew at each update, not when the table is built.
    return [rule = std::move(rule)](TAction& a) { a.SetEnabled(rule()); };
}

TAction& CommandById(const TActionList& list, const QString& id) {
    if (TAction* a = list.Find(id))
        return *a;
    throw Exception(QStringLiteral("No command of the id \"%1\" is registered.").arg(id));
}

void AddCommands(QWidget* widget, const TActionList& list, std::initializer_list<const char*> ids) {
    const QString separator = QStringLiteral("-");
    std::vector<QAction*> actions;
    for (const char* id : ids) {
        const QString name = IdText(id);
        // A null entry stands for a separator. All ids are resolved before the widget is touched,
        // because CommandById may throw half way through.
        actions.push_back(name == separator ? nullptr : CommandById(list, name).Action());
    }
    for (QAction* a : actions) {
        if (a) {
            widget->addAction(a);
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            menu->addSeparator();
        } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            bar->addSeparator();
        }
    }
}
