/*
 * Puts a chosen skin on the application and on its forms. A setter on the controller runs through
 * Changed to Apply, which restyles the application first and then visits the open forms; the event
 * filter sends windows that open later down the same ApplyToForm path. Two dynamic properties on a
 * form hold the state between visits: the skin it was last given, and whether it carries a style
 * of its own. The root settings must be filled before a controller is constructed, because the
 * constructor copies them and applies nothing.
 */
#include "Platform/Ui/SkinController.h"

#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/SkinStyle.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>
#include <QWidget>

namespace {

constexpr const char* FormSkinProperty = "skinFormSkinName";
// Set while a form carries a style and palette of its own instead of the application's.
constexpr const char* FormOwnSkinProperty = "skinFormOwnSkin";

// Styles given to single forms, one per skin name, owned by the application object.
std::map<QString, QPointer<QStyle>>& formStyles() {
    // A QPointer turns null when its style is destroyed, so StyleFor can tell a dead entry from a
    // live one and make the style again.
    static std::map<QString, QPointer<QStyle>> styles;
    return styles;
}

// The new style has no owner yet. QApplication::setStyle takes it over in applyAppSkin, and
// StyleFor parents it to the application object.
QStyle* makeStyle(const TSkin& skin) {
    if (skin.IsNative()) {
        QStyle* native = QStyleFactory::create(TSkinRegistry::NativeStyleName());
        return new TIconCachingStyle(native ? native : QStyleFactory::create(QStringLiteral("Fusion")));
    }
    return new TSkinStyle(skin);
}

const TSkin& skinOrNative(const QString& name) {
    const TSkin* skin = TSkinRegistry::Instance().Find(name);
    return skin ? *skin : *TSkinRegistry::Instance().Find(QString::fromLatin1(NativeSkinName));
}

void applyAppSkin(const TSkin& skin) {
    // Capture the platform's style before our first one replaces it.
    TSkinRegistry::NativeStyleName();
    // The palette is set after the style, so the skin's colours are the last ones applied.
    QApplication::setStyle(makeStyle(skin));
    QApplication::setPalette(skin.Palette());
}

// Qt does not pass a widget's style on to its children, so the whole subtree is visited. A null
// style returns a widget to the application's style; setStyle takes no ownership.
void setStyleTree(QWidget* form, QStyle* style) {
    form->setStyle(style);
    for (QWidget* child : form->findChildren<QWidget*>())
        child->setStyle(style);
}

} // namespace

TRootLookAndFeel& RootLookAndFeel() {
    static TRootLookAndFeel root;
    return root;
}

void ApplyRootLookAndFeel() {
    const TRootLookAndFeel& root = RootLookAndFeel();
    applyAppSkin(root.NativeStyle ? skinOrNative(QString::fromLatin1(NativeSkinName))
                                  : skinOrNative(root.SkinName));
}

TSkinController::TSkinController(QObject* parent) : QObject(parent) {
    const TRootLookAndFeel& root = RootLookAndFeel();
    FSkinName = root.SkinName;
    FNativeStyle = root.NativeStyle;
    FKind = root.Kind;
    qApp->installEventFilter(this);
}

TSkinController::~TSkinController() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void TSkinController::BeginUpdate() {
    ++FUpdateCount;
}

void TSkinController::EndUpdate() {
    // An unmatched call is ignored and the count stays at zero. With two nested BeginUpdate calls
    // and a change inside, the first EndUpdate goes from 2 to 1 and does nothing, the second
    // reaches 0 and applies once.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending)
        Apply();
}

void TSkinController::SetSkinName(const QString& name) {
    FSkinName = name;
    Changed();
}

void TSkinController::SetNativeStyle(bool native) {
    FNativeStyle = native;
    Changed();
}

void TSkinController::Changed() {
    if (FUpdateCount > 0)
        FPending = true;
    else
        Apply();
}

const TSkin& TSkinController::CurrentSkin() const {
    return FNativeStyle ? skinOrNative(QString::fromLatin1(NativeSkinName)) : skinOrNative(FSkinName);
}

// A form not visited yet gives an empty string, as does a null form.
QString TSkinController::FormSkinName(const QWidget* form) {
    return form ? form->property(FormSkinProperty).toString() : QString();
}

QStyle* TSkinController::StyleFor(const QString& skinName) {
    // This is a reference into the map, so the assignment below fills the slot itself.
    QPointer<QStyle>& style = formStyles()[skinName];
    if (!style) {
        style = makeStyle(skinOrNative(skinName));
        style->setParent(qApp);
    }
    return style;
}

void TSkinController::Apply() {
    FPending = false;
    applyAppSkin(CurrentSkin());
    for (QWidget* form : TFormRegistry::Instance().OpenForms())
        ApplyToForm(form);
}

void TSkinController::ApplyToForm(QWidget* form) {
    if (!form)
        return;
    // The name comes from the resolved skin, so OnSkinForm is handed the native skin's name when
    // the chosen name is not registered.
    const QString chosen = CurrentSkin().Name;
    QString name = OnSkinForm ? OnSkinForm(form, chosen) : chosen;
    if (name.isEmpty())
        name = QString::fromLatin1(NativeSkinName);
    const TSkin& skin = skinOrNative(name);
    // Resolved names are compared. With "A" chosen and the answer "B", both registered, the form
    // gets B's style and the flag; if a later answer is "A", the flag is found set and the form's
    // own style and palette are taken off again.
    if (skin.Name == chosen) {
        // Follows the application: drop what an earlier, different choice gave it.
        if (form->property(FormOwnSkinProperty).toBool()) {
            setStyleTree(form, nullptr);
            form->setPalette(QPalette());
            form->setProperty(FormOwnSkinProperty, false);
        }
    } else {
        setStyleTree(form, StyleFor(skin.Name));
        form->setPalette(skin.Palette());
        form->setProperty(FormOwnSkinProperty, true);
    }
    // Besides recording the skin, this marks the form as visited: the event filter skips windows
    // on which the property is valid.
    form->setProperty(FormSkinProperty, skin.Name);
}

bool TSkinController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A window made after the last skin change meets the skin when it is first shown.
        if (w->isWindow() && !w->property(FormSkinProperty).isValid()) {
            ApplyToForm(w);
        } else if (!w->isWindow()) {
            // A widget added later to a form with a skin of its own takes that form's style.
            QWidget* form = w->window();
            // The style comparison keeps a widget that is hidden and shown again from being
            // restyled each time.
            if (form->property(FormOwnSkinProperty).toBool() && w->style() != form->style())
                w->setStyle(form->style());
        }
    }
    return QObject::eventFilter(watched, event);
}
