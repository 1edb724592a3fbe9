/*
 * Empties the menu, then fills it from the form registry's owned windows and after them from the
 * caller's pages. The helpers build and free single entries; the code here decides which forms
 * qualify and where separators stand.
 */
#include "Project/Main/shell/WindowListMenu.h"

#include "Platform/Ui/FormRegistry.h"

#include <QAction>
#include <QMenu>

void FillWindowListMenu(TActionList* Owner, QMenu* Menu, QWidget* MainForm, const QList<QWidget*>& Pages,
                        const std::function<bool(QWidget*)>& Skip, const TAction::TNotifyEvent& OnExecute) {
    const QList<QAction*> old = Menu->actions();
    for (qsizetype i = old.size() - 1; i >= 0; --i)
        FreeWindowMenuItem(old[i]);

    // Collected first, so that the separator appears only when at least one form passes the
    // filter.
    QList<QWidget*> forms;
    const QList<QWidget*> owned = TFormRegistry::Instance().OwnedForms(MainForm);
    for (qsizetype i = owned.size() - 1; i >= 0; --i) {
        QWidget* form = owned[i];
        // Skip may be an empty function, so it is tested before it is called.
        if (form == MainForm || dynamic_cast<IWindowMenuMainForm*>(form) || (Skip && Skip(form)))
            continue;
        forms.append(form);
    }
    if (!forms.isEmpty()) {
        Menu->addSeparator();
        for (QWidget* form : forms)
            AddWindowMenuItem(Owner, Menu, form, MainForm, OnExecute);
    }
    if (Pages.isEmpty())
        return;
    QAction* section = Menu->addSeparator();
    section->setText(WindowListPageSection);
    for (QWidget* page : Pages) {
        QAction* link = AddWindowMenuItem(Owner, Menu, page, MainForm, OnExecute);
        AddSqlTabMenuItems(Owner, link, page, MainForm, OnExecute);
    }
}
