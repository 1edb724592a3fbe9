#pragma once
// The open forms of the process, for operations that reach every window (a skin change).
//
// Contract:
// - A form registers itself when it is created (RegisterForm); a form that is destroyed leaves
//   the registry by itself, UnregisterForm is only for a form that stops taking part earlier.
//   Registering twice keeps one entry.
// - OpenForms() lists the registered forms in the order they registered, then every other
//   top-level window of the application (windows and dialogs, hidden ones included: a created
//   form is open until it is destroyed), each once. Menus, tool tips and pop-ups are not forms.
// - Must be used from the main thread.
#include <QList>
#include <QPointer>
#include <QWidget>

class TFormRegistry {
public:
    static TFormRegistry& Instance();

    void RegisterForm(QWidget* form);
    void UnregisterForm(QWidget* form);
    QList<QWidget*> OpenForms() const;

private:
    mutable QList<QPointer<QWidget>> FForms;
};
