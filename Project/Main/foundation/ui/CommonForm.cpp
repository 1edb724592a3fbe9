#include "Project/Main/foundation/ui/CommonForm.h"

#include "Platform/Ui/FormRegistry.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolBar>

TCommonForm::TCommonForm(QWidget* AOwner) : QDialog(nullptr, Qt::Window) {
    // A dialog window type would make the window manager treat the form as transient for the
    // application and leave it out of the taskbar; a plain window keeps an entry of its own.
    setWindowFlags(Qt::Window);
    TFormRegistry& registry = TFormRegistry::Instance();
    registry.RegisterForm(this);
    if (AOwner)
        registry.SetFormOwner(this, AOwner);
    // The skin controller gives the form its skin when it is first shown, once the derived form
    // is complete and can say which skin it takes. The glass frame of other platforms has no
    // counterpart here: the window manager draws the frame.
}

TCommonForm::~TCommonForm() = default;

QWidget* TCommonForm::Owner() const {
    return TFormRegistry::Instance().FormOwner(this);
}

void TCommonForm::LockToolBars() {
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->toggleViewAction()->setEnabled(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

void TCommonForm::showEvent(QShowEvent* event) {
    if (!FShown) {
        FShown = true;
        LockToolBars();
    }
    QDialog::showEvent(event);
}

void TCommonForm::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel) && !FCancelOnEscape) {
        // Not the dialog's reject: a tool window does not vanish under a stray Esc.
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}
