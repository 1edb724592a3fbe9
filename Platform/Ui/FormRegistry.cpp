#include "Platform/Ui/FormRegistry.h"

#include <QApplication>

TFormRegistry& TFormRegistry::Instance() {
    static TFormRegistry registry;
    return registry;
}

void TFormRegistry::RegisterForm(QWidget* form) {
    if (!form)
        return;
    for (const QPointer<QWidget>& f : FForms)
        if (f == form)
            return;
    FForms << QPointer<QWidget>(form);
}

void TFormRegistry::UnregisterForm(QWidget* form) {
    FForms.removeIf([form](const QPointer<QWidget>& f) { return f.isNull() || f == form; });
}

QList<QWidget*> TFormRegistry::OpenForms() const {
    FForms.removeIf([](const QPointer<QWidget>& f) { return f.isNull(); });
    QList<QWidget*> forms;
    for (const QPointer<QWidget>& f : FForms)
        forms << f.data();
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
