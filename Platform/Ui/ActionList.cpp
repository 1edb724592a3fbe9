/*
 * Keeps commands whose state is mirrored into QActions and refreshed when the application goes
 * idle. User input wakes the idle hook, which runs UpdateActions; the OnUpdate handlers can call
 * setters that store a value and push it to the QAction. A click or shortcut comes back through
 * triggered() into Execute(). List and actions point at one another, so either destructor must cut
 * the link before the other side uses it again.
 */
#include "Platform/Ui/ActionList.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/Messages.h"
#include "Platform/Ui/ImageList.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>

namespace {

// After user input the commands' states may have changed: it asks for an idle moment, which the
// idle hook coalesces, so a burst of events costs one update pass.
class InputWakesIdle : public QObject {
public:
    using QObject::QObject;

    // Once per application object: the filter is its child and goes with it.
    static void install() {
        // Turns null when the application object dies, so a later one gets its own filter.
        static QPointer<QObject> installed;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || installed)
            return;
        installed = new InputWakesIdle(app);
        app->installEventFilter(installed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::ApplicationActivate:
            WakeIdle();
            break;
        default:
            break;
        }
        // The base returns false: the filter watches, and the event still goes on to its receiver.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// ---- TAction --------------------------------------------------------------------------------

TAction::TAction(TActionList* list, const QString& name) : QObject(list), FList(list) {
    setObjectName(name);
    FAction = new QAction(this);
    FAction->setObjectName(name);
    connect(FAction, &QAction::triggered, this, [this] { triggered(); });
    if (list) {
        list->FActions.push_back(this);
        if (auto* owner = qobject_cast<QWidget*>(list->parent()))
            owner->addAction(FAction);
    }
}

// FList is null when the list is the one being destroyed, as its destructor clears it first.
TAction::~TAction() {
    if (FList)
        FList->remove(this);
}

void TAction::SetCaption(const QString& caption) {
    FCaption = caption;
    FAction->setText(caption);
    // Set explicitly because QAction would otherwise derive it from the text, without the '&' and
    // a trailing "...".
    FAction->setIconText(caption);
}

void TAction::SetHint(const QString& hint) {
    FHint = hint;
    // Just the first bar divides: "a|b|c" gives the tool tip "a" and the status text "b|c".
    const int bar = hint.indexOf(QLatin1Char('|'));
    FAction->setToolTip(bar < 0 ? hint : hint.left(bar));
    FAction->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void TAction::SetShortCut(const QKeySequence& shortCut) {
    FShortCut = shortCut;
    FAction->setShortcut(shortCut);
}

void TAction::SetImageIndex(int index) {
    FImageIndex = index;
    refreshIcon();
}

void TAction::refreshIcon() {
    TImageList* images = FList ? FList->Images() : nullptr;
    FAction->setIcon(images ? images->Icon(FImageIndex) : QIcon());
}

void TAction::refreshCheckable() {
    // Without the block, bringing the QAction in line would emit toggled to its listeners.
    const QSignalBlocker block(FAction);
    FAction->setCheckable(FChecked || FAutoCheck || FGroupIndex > 0);
    FAction->setChecked(FChecked);
}

// Peers are cleared through their field, not through SetChecked. Unchecking touches no peer, so a
// group may have no checked action.
void TAction::SetChecked(bool checked) {
    FChecked = checked;
    if (checked && FGroupIndex > 0 && FList)
        for (TAction* other : FList->FActions)
            if (other != this && other->FGroupIndex == FGroupIndex && other->FChecked) {
                other->FChecked = false;
                other->refreshCheckable();
            }
    refreshCheckable();
}

void TAction::SetAutoCheck(bool autoCheck) {
    FAutoCheck = autoCheck;
    refreshCheckable();
}

void TAction::SetGroupIndex(int groupIndex) {
    FGroupIndex = groupIndex;
    refreshCheckable();
}

void TAction::SetEnabled(bool enabled) {
    FEnabled = enabled;
    FAction->setEnabled(enabled);
}

void TAction::SetVisible(bool visible) {
    FVisible = visible;
    FAction->setVisible(visible);
}

bool TAction::Update() {
    if (!OnUpdate)
        return false;
    const TNotifyEvent handler = OnUpdate; // the handler may replace itself
    handler(this);
    return true;
}

bool TAction::Execute() {
    if (FList && FList->State() == TActionListState::asSuspended)
        return false;
    // The update handler may delete this action; self is tested before a member is read again.
    const QPointer<TAction> self(this);
    Update();
    if (!self || !FEnabled)
        return false;
    // An action outside a group flips at each run; a grouped one goes from unchecked to checked
    // and then stays. This happens before OnExecute, which sees the new state, and also when there
    // is no OnExecute and false is returned.
    if (FAutoCheck && (!FChecked || FGroupIndex == 0))
        SetChecked(!FChecked);
    if (!OnExecute)
        return false;
    // Copied so the callable outlives its own call even when it replaces OnExecute or deletes the
    // action.
    const TNotifyEvent handler = OnExecute;
    handler(this);
    return true;
}

void TAction::triggered() {
    // Qt has already toggled a checkable QAction; Checked is ours to change.
    refreshCheckable();
    try {
        Execute();
    } catch (...) {
        HandleCurrentException();
    }
}

// ---- TActionList ----------------------------------------------------------------------------

TActionList::TActionList(QObject* owner) : QObject(owner) {
    InputWakesIdle::install();
    const QPointer<TActionList> self(this);
    FIdleHandler = AddIdleHandler([self] {
        if (self)
            self->UpdateActions();
    });
}

TActionList::~TActionList() {
    RemoveIdleHandler(FIdleHandler);
    // The actions are children and go with QObject's clean-up; they must not call back into a
    // list that is half destroyed.
    for (TAction* a : FActions)
        a->FList = nullptr;
    FActions.clear();
}

TAction* TActionList::Add(const QString& name) {
    return new TAction(this, name);
}

// Names need not be unique: the earliest added match wins, and an empty name finds the first
// unnamed action.
TAction* TActionList::Find(const QString& name) const {
    for (TAction* a : FActions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

std::vector<TAction*> TActionList::Actions() const {
    return FActions;
}

void TActionList::SetImages(TImageList* images) {
    // Otherwise the previous image list would go on refreshing the icons.
    disconnect(FImagesChanged);
    disconnect(FImagesDestroyed);
    FImages = images;
    if (images) {
        FImagesChanged = connect(images, &TImageList::Changed, this, [this] {
            for (TAction* a : FActions)
                a->refreshIcon();
        });
        // A destroyed image list leaves the actions without icons.
        FImagesDestroyed = connect(images, &QObject::destroyed, this, [this] {
            for (TAction* a : FActions)
                a->FAction->setIcon(QIcon());
        });
    }
    for (TAction* a : FActions)
        a->refreshIcon();
}

void TActionList::UpdateActions() {
    if (FState == TActionListState::asSuspended)
        return;
    // An update may add or free actions: walk a guarded copy.
    std::vector<QPointer<TAction>> actions(FActions.begin(), FActions.end());
    // An action added by a handler waits for the next pass. The loop reads just its own copy, so
    // it survives a handler that deletes the list: the entries left then read null.
    for (const QPointer<TAction>& a : actions) {
        if (!a)
            continue;
        try {
            a->Update();
        } catch (...) {
            HandleCurrentException();
        }
    }
}

void TActionList::remove(TAction* action) {
    FActions.erase(std::remove(FActions.begin(), FActions.end(), action), FActions.end());
}
