// The main window's SQL log window.
#include "Project/Main/shell/UnitMain.h"
#include "Project/Main/workspace/editor/LogUnit.h"

void TFormMain::ActShowSqlLogExecute() {
    auto* form = qobject_cast<TFormLog*>(FFormLog.data());
    if (!form) {
        // Owned through the form registry by this window, and freed with it (BeforeDestruction).
        form = new TFormLog(this, FDatMod);
        FFormLog = form;
    }
    ToolWindowCaption(form, TFormLog::OwnCaption());
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
    // A window that was already on screen is not shown again, so the snapshot is taken here.
    form->ActRefresh->Execute();
}
