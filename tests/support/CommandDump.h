#pragma once
// A form's commands and their placements as text, one line each, for comparing what a form
// offers before and after a change of how it is built: every command of an action list with its
// id, caption, hint, picture, shortcut and its enabled, visible and checked states, and every
// entry of a menu or tool bar in order (separators as "-", sub-menus indented).
#include "Platform/Ui/ActionList.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QTextStream>
#include <QWidget>

inline QString DumpCommands(const TActionList& list) {
    QString text;
    QTextStream out(&text);
    const auto yes = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    for (TAction* a : list.Actions()) {
        const QAction* q = a->Action();
        out << a->Name() << " | " << a->Caption() << " | hint " << a->Hint() << " | image " << a->ImageIndex()
            << " | key " << a->ShortCut().toString(QKeySequence::PortableText) << " ctx "
            << int(q->shortcutContext()) << " | enabled " << yes(a->Enabled()) << yes(q->isEnabled())
            << " | visible " << yes(a->Visible()) << yes(q->isVisible()) << " | checked " << yes(a->Checked())
            << yes(q->isChecked()) << " checkable " << yes(q->isCheckable()) << " auto "
            << yes(a->AutoCheck()) << " group " << a->GroupIndex() << " | execute " << yes(bool(a->OnExecute))
            << " update " << yes(bool(a->OnUpdate)) << " | menu " << yes(q->menu() != nullptr) << "\n";
    }
    return text;
}

// The actions a widget shows (a menu's or a tool bar's entries), sub-menus followed.
inline QString DumpPlacements(const QWidget* widget, const QString& indent = QString()) {
    QString text;
    for (QAction* a : widget->actions()) {
        if (a->isSeparator())
            text += indent + QStringLiteral("-\n");
        else if (a->menu() && a->objectName().isEmpty())
            text += indent + QStringLiteral("> ") + a->text() + QLatin1Char('\n') +
                    DumpPlacements(a->menu(), indent + QStringLiteral("  "));
        else
            text += indent + a->objectName() + QStringLiteral(" | ") + a->text() + QLatin1Char('\n');
    }
    return text;
}
