#pragma once
// The window-list menu of a main window, rebuilt from scratch each time it opens.
//
// Contract (FillWindowListMenu):
// - Every entry the menu held is freed first (FreeWindowMenuItem).
// - Then, when the main window owns other forms (directly or through their owners), one separator
//   and an entry per form in the reverse of the open-form order; main windows and the forms for
//   which Skip answers true (the export options dialog, the data-fetch wait window) are left out.
// - Then, when pages is not empty, a separator captioned "ページリスト" and per page a submenu
//   captioned with the page's caption whose entries are the page's SQL tabs.
// - Every entry runs OnExecute with a TFormInfo tag (WindowMenu.h).
#include "Project/Main/foundation/ui/WindowMenu.h"

#include <QList>
#include <QWidget>
#include <functional>

class QMenu;

inline const QString WindowListPageSection = QStringLiteral("ページリスト");

void FillWindowListMenu(TActionList* Owner, QMenu* Menu, QWidget* MainForm, const QList<QWidget*>& Pages,
                        const std::function<bool(QWidget*)>& Skip, const TAction::TNotifyEvent& OnExecute);
