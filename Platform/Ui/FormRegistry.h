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
// - Owners: a form may be owned by another form (a tool window by its main window). The owner is
//   kept here and not as a Qt parent, so the owned form stays a top-level window with a taskbar
//   entry of its own. When the owner is destroyed, the forms it owns are freed with it (and theirs
//   with them). A form destroyed first simply leaves. SetFormOwner registers the form; an owner
//   that would make a form own itself, directly or through its owners, is refused (false, nothing
//   changed); a null owner ends the ownership without freeing the form.
// - Activation order: FormsByActivation() lists the open forms with the one activated last first,
//   then those never activated in the order of OpenForms(). Activations are seen from the first
//   registration on, for every top-level window of the application.
// - Must be used from the main thread.
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <vector>

class TFormRegistry {
public:
    static TFormRegistry& Instance();

    void RegisterForm(QWidget* form);
    void UnregisterForm(QWidget* form);
    QList<QWidget*> OpenForms() const;
    QList<QWidget*> FormsByActivation() const;

    bool SetFormOwner(QWidget* form, QWidget* owner);
    // The form's owner, or null.
    QWidget* FormOwner(const QWidget* form) const;
    // Whether owner owns form directly or through the owners of its owners; an owner that is not
    // a window (a frame) counts as owned by the widget it sits in.
    bool IsOwnedBy(const QWidget* form, const QWidget* owner) const;
    // The open forms owner owns, directly or through their owners, in the order of OpenForms().
    QList<QWidget*> OwnedForms(const QWidget* owner) const;

private:
    struct TOwnerLink {
        QPointer<QWidget> Form;
        const QObject* Owner; // Not owned; the link goes when the owner is destroyed.
    };
    void ownerDestroyed(const QObject* owner);
    void dropOwnerWatch(const QObject* owner);

    void watchActivation();
    void activated(QWidget* window);

    mutable QList<QPointer<QWidget>> FForms;
    // Most recently activated first.
    mutable QList<QPointer<QWidget>> FActivation;
    QObject* FActivationWatch = nullptr; // Child of the application; gone with it.
    mutable std::vector<TOwnerLink> FOwnerLinks;
    // One destroyed hook per owner that still owns forms.
    QHash<const QObject*, QMetaObject::Connection> FOwnerWatch;
};
