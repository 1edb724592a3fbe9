/*
 * Builds, reads and frees the entries of a window menu, each tagged with a TFormInfo naming the
 * window it stands for. AddWindowMenuItem makes a button or, for a result page, a submenu, whose
 * link then goes to AddSqlTabMenuItems for the tab buttons. Tags are children of the TAction or
 * QMenu they describe, so deleting that object frees them too. FormInfoOf and FreeWindowMenuItem
 * both rely on this parentage.
 */
#include "Project/Main/foundation/ui/WindowMenu.h"

#include <QAction>
#include <QMenu>

namespace {

// Window titles are names, not menu texts: a "&" stays a "&".
QString MenuText(const QString& caption) {
    // Qt shows "&&" as one "&", so "R&D" is passed as "R&&D" and appears as "R&D".
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Looks at direct children only: submenus are children of their parent menu, and a deep search
// could return the tag of one of them.
TFormInfo* DirectFormInfo(const QObject* object) {
    return object ? object->findChild<TFormInfo*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// A button tagged with info, its action in Owner.
QAction* AddTaggedButton(TActionList* Owner, QMenu* Parent, TFormInfo* info, const QString& caption,
                         int imageIndex, const TAction::TNotifyEvent& OnExecute) {
    auto* action = new TAction(Owner);
    info->setParent(action);
    // The tag holds the address of the child just attached; FormInfoOf accepts it only when both
    // agree.
    action->SetTag(reinterpret_cast<qintptr>(info));
    action->SetCaption(MenuText(caption));
    if (imageIndex >= 0)
        action->SetImageIndex(imageIndex);
    action->OnExecute = OnExecute;
    // The menu shows the QAction without owning it, which is why freeing the entry means deleting
    // the TAction.
    Parent->addAction(action->Action());
    return action->Action();
}

} // namespace

TFormInfo* FormInfoOf(const TAction* action) {
    if (!action)
        return nullptr;
    // The tag is only trusted when it is the action's own TFormInfo.
    TFormInfo* info = DirectFormInfo(action);
    return info && reinterpret_cast<qintptr>(info) == action->Tag() ? info : nullptr;
}

TFormInfo* FormInfoOf(const QMenu* menu) {
    return DirectFormInfo(menu);
}

TFormInfo* FormInfoOf(const QAction* item) {
    if (!item)
        return nullptr;
    // A submenu's link has its tag on the menu, a button on the TAction that is its parent. For a
    // separator the cast gives null, and so does the lookup.
    if (const QMenu* menu = item->menu())
        return FormInfoOf(menu);
    return FormInfoOf(qobject_cast<const TAction*>(item->parent()));
}

QAction* AddWindowMenuItem(TActionList* Owner, QMenu* Parent, QWidget* Control, QWidget* MainForm,
                           const TAction::TNotifyEvent& OnExecute) {
    Q_UNUSED(MainForm);
    if (!Parent || !Control)
        return nullptr;
    // Has no parent yet; one of the two branches below hands it to the submenu or to the TAction.
    auto* info = new TFormInfo;
    info->TargetForm = Control;
    const bool isMain = dynamic_cast<IWindowMenuMainForm*>(Control) != nullptr;
    if (isMain) {
        info->FormMain = Control;
    } else if (const TFormInfo* parentInfo = FormInfoOf(Parent)) {
        info->FormMain = parentInfo->FormMain;
    }
    if (auto* page = dynamic_cast<IWindowMenuPage*>(Control)) {
        // Replaces the value worked out above, even with null: a page's own main window counts,
        // not that of the parent menu.
        info->FormMain = page->PageMainForm();
        QMenu* sub = Parent->addMenu(MenuText(page->PageCaption()));
        info->setParent(sub);
        return sub->menuAction();
    }
    return AddTaggedButton(Owner, Parent, info, Control->windowTitle(),
                           isMain ? WindowMenuMainFormImage : WindowMenuFormImage, OnExecute);
}

void AddSqlTabMenuItems(TActionList* Owner, QAction* Link, QWidget* DataSetForm, QWidget* MainForm,
                        const TAction::TNotifyEvent& OnExecute) {
    QMenu* sub = Link ? Link->menu() : nullptr;
    auto* page = dynamic_cast<IWindowMenuPage*>(DataSetForm);
    if (!sub || !page)
        return;
    // The tabs of a page that names no main window are assigned to the MainForm given.
    QWidget* pageMain = page->PageMainForm() ? page->PageMainForm() : MainForm;
    const QStringList tabs = page->SqlTabCaptions();
    for (int i = 0; i < tabs.size(); ++i) {
        auto* info = new TFormInfo;
        info->TargetForm = DataSetForm;
        info->FormMain = pageMain;
        // Three tabs get 0, 1 and 2; entries for whole windows keep the default -1.
        info->SQLIndex = i;
        AddTaggedButton(Owner, sub, info, tabs[i], -1, OnExecute);
    }
}

void FreeWindowMenuItem(QAction* Item) {
    if (!Item)
        return;
    if (QMenu* sub = Item->menu()) {
        // Works on a copy of the list, because each freed entry drops out of the menu's own list.
        const QList<QAction*> entries = sub->actions();
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            FreeWindowMenuItem(entries[i]);
        // The link belongs to the menu and goes with it, so Item must not be used after the
        // delete.
        if (Item == sub->menuAction()) {
            // The menu takes its tag and its link with it.
            delete sub;
            return;
        }
    }
    // Only a TAction with a valid tag is deleted here; an untagged one falls through and is merely
    // taken out of the menus.
    if (auto* action = qobject_cast<TAction*>(Item->parent()); action && FormInfoOf(action)) {
        delete action;
        return;
    }
    // Actions the menu made itself, such as separators, have the menu as parent and can be deleted
    // directly.
    if (qobject_cast<QMenu*>(Item->parent())) {
        delete Item;
        return;
    }
    // An action someone else owns only leaves the menus that show it.
    for (QObject* shown : Item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(shown))
            menu->removeAction(Item);
}
