/*
 * Keeps track of open windows, their activation order and which window owns which. Registering a
 * form, directly or by giving it an owner, also installs an application-wide event filter that
 * feeds the activation list. Forms are held through guarded pointers, so destroyed ones turn null
 * and are pruned when the lists are next read or changed. Ownership lives in a separate list of
 * links, with one destroyed connection per owner that frees the owned forms.
 */
#include "Platform/Ui/FormRegistry.h"

#include <QApplication>
#include <QEvent>
#include <functional>

namespace {

// Sees every window's activation: one comparison per event of the application.
class TActivationWatch : public QObject {
public:
    TActivationWatch(QObject* app, std::function<void(QWidget*)> onActivate)
        : QObject(app), FOnActivate(std::move(onActivate)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow())
                FOnActivate(w);
        }
        // Returning false lets the event go on to its receiver; the filter just observes.
        return false;
    }

private:
    std::function<void(QWidget*)> FOnActivate;
};

} // namespace

TFormRegistry& TFormRegistry::Instance() {
    static TFormRegistry registry;
    return registry;
}

void TFormRegistry::RegisterForm(QWidget* form) {
    if (!form)
        return;
    // Comes before the duplicate check, so a repeated registration can still install the watch if
    // no application existed at the first one.
    watchActivation();
    for (const QPointer<QWidget>& f : FForms)
        if (f == form)
            return;
    FForms << QPointer<QWidget>(form);
}

void TFormRegistry::UnregisterForm(QWidget* form) {
    // Ownership links are untouched, so an unregistered form is still freed with its owner.
    FForms.removeIf([form](const QPointer<QWidget>& f) { return f.isNull() || f == form; });
}

QList<QWidget*> TFormRegistry::OpenForms() const {
    FForms.removeIf([](const QPointer<QWidget>& f) { return f.isNull(); });
    QList<QWidget*> forms;
    for (const QPointer<QWidget>& f : FForms)
        forms << f.data();
    // Top-level widgets can be asked for only when the application object is a QApplication;
    // otherwise the registered forms are the whole answer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return forms;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
            continue;
        if (!forms.contains(w))
            forms << w;
    }
    return forms;
}

void TFormRegistry::watchActivation() {
    if (FActivationWatch || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    FActivationWatch = new TActivationWatch(qApp, [this](QWidget* w) { activated(w); });
    qApp->installEventFilter(FActivationWatch);
    // Clearing the pointer lets a later registration install a new watch on a new application
    // object.
    QObject::connect(FActivationWatch, &QObject::destroyed, [this] { FActivationWatch = nullptr; });
}

void TFormRegistry::activated(QWidget* window) {
    FActivation.removeIf([window](const QPointer<QWidget>& f) { return f.isNull() || f == window; });
    FActivation.prepend(QPointer<QWidget>(window));
}

QList<QWidget*> TFormRegistry::FormsByActivation() const {
    const QList<QWidget*> open = OpenForms();
    FActivation.removeIf([](const QPointer<QWidget>& f) { return f.isNull(); });
    QList<QWidget*> forms;
    // Activated windows that are not open forms, such as pop-ups, are filtered out here. With open
    // forms A, B, C, where C and then A were activated, the result is A, C, B.
    for (const QPointer<QWidget>& f : FActivation)
        if (open.contains(f.data()))
            forms << f.data();
    for (QWidget* w : open)
        if (!forms.contains(w))
            forms << w;
    return forms;
}

bool TFormRegistry::SetFormOwner(QWidget* form, QWidget* owner) {
    // If B is already owned by A, making B the owner of A is refused, because the walk up from B
    // reaches A.
    if (!form || owner == form || (owner && IsOwnedBy(owner, form)))
        return false;
    RegisterForm(form);
    for (auto it = FOwnerLinks.begin(); it != FOwnerLinks.end(); ++it) {
        if (it->Form != form)
            continue;
        // The owner is copied out first because erasing invalidates the iterator. The watch is
        // dropped after the erase, as that check looks for remaining links to the owner. A form
        // has at most one link, so the loop can stop.
        const QObject* old = it->Owner;
        FOwnerLinks.erase(it);
        dropOwnerWatch(old);
        break;
    }
    if (!owner)
        return true;
    FOwnerLinks.push_back({QPointer<QWidget>(form), owner});
    if (!FOwnerWatch.contains(owner))
        FOwnerWatch.insert(
            owner, QObject::connect(owner, &QObject::destroyed, [this, owner] { ownerDestroyed(owner); }));
    return true;
}

QWidget* TFormRegistry::FormOwner(const QWidget* form) const {
    if (!form)
        return nullptr;
    for (const TOwnerLink& link : FOwnerLinks)
        if (link.Form == form)
            return const_cast<QWidget*>(static_cast<const QWidget*>(link.Owner));
    return nullptr;
}

bool TFormRegistry::IsOwnedBy(const QWidget* form, const QWidget* owner) const {
    if (!form || !owner)
        return false;
    // Cycles are refused when owners are set; the bound only keeps a walk finite should widgets
    // be re-parented into one later.
    const QWidget* f = form;
    for (int steps = 0; steps < 10000; ++steps) {
        // An owner inside a window (a frame) belongs to the window it sits in.
        const QWidget* next = FormOwner(f);
        if (!next && !f->isWindow())
            next = f->parentWidget();
        f = next;
        if (!f)
            return false;
        if (f == owner)
            return true;
    }
    return false;
}

QList<QWidget*> TFormRegistry::OwnedForms(const QWidget* owner) const {
    QList<QWidget*> owned;
    for (QWidget* form : OpenForms())
        if (IsOwnedBy(form, owner))
            owned << form;
    return owned;
}

// Runs while the owner is being destroyed, so its address serves purely as a key and is never
// dereferenced.
void TFormRegistry::ownerDestroyed(const QObject* owner) {
    FOwnerWatch.remove(owner);
    // Forms are collected first and deleted after the loop: deleting one that owns others
    // re-enters this method and erases links, which would invalidate the iterator.
    QList<QPointer<QWidget>> forms;
    for (auto it = FOwnerLinks.begin(); it != FOwnerLinks.end();) {
        if (it->Owner == owner) {
            if (it->Form)
                forms << it->Form;
            it = FOwnerLinks.erase(it);
        } else if (!it->Form) {
            it = FOwnerLinks.erase(it);
        } else {
            ++it;
        }
    }
    // Each freed form frees what it owns in turn; a guard skips one already gone with another.
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
}

void TFormRegistry::dropOwnerWatch(const QObject* owner) {
    // The connection stays while a living form still belongs to this owner; links whose form is
    // gone do not count.
    for (const TOwnerLink& link : FOwnerLinks)
        if (link.Owner == owner && link.Form)
            return;
    auto it = FOwnerWatch.find(owner);
    if (it == FOwnerWatch.end())
        return;
    QObject::disconnect(*it);
    FOwnerWatch.erase(it);
}
