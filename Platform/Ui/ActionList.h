#pragma once
// Commands with execute and update handlers, shared by the menus, tool buttons and shortcuts that
// show them (each TAction has one QAction, which widgets add).
//
// Updates: every action list runs its actions' OnUpdate at the application's idle moment (the
// coalesced idle hook of Platform/Core). An idle moment follows user input (keys, mouse buttons,
// wheel, focus and window activation) and any WakeIdle(); however many events came in between,
// each action is updated once per idle moment. UpdateActions() runs the pass at once.
//
// Execute(): runs Update() first; when the action is then enabled, applies AutoCheck (toggles
// Checked; an action of a group, GroupIndex > 0, only becomes checked) and runs OnExecute.
// Returns whether OnExecute ran. An exception from a handler reaches the caller of Execute() or
// Update(); when the action is triggered through its QAction (menu, button, shortcut) or updated in
// the idle pass, it goes to HandleCurrentException (the application shows it) and never crosses
// the Qt event loop.
//
// Checked: setting it on an action with GroupIndex > 0 unchecks the other actions of the same list
// and group. The QAction is checkable while the action is checked, auto-checks or is in a group;
// its checked state always mirrors Checked (Qt's own toggle on trigger is undone, so a click never
// toggles twice).
//
// State: a suspended list neither updates nor executes its actions (Execute() returns false);
// the page that owns it suspends it while another page is active.
//
// Hint: "short|long": the part before '|' is the tool tip, the part after it the status-bar text;
// without '|' both are the whole hint.
// ImageIndex: the picture of that index in the list's Images (-1: none); icons follow changes of
// the image list.
// QPointer<TImageList> needs the whole class.
#include "Platform/Ui/ImageList.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class TActionList;

enum class TActionListState { asNormal, asSuspended };

class TAction : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TAction* sender)>;

    // Owned by list (a child of it).
    TAction(TActionList* list, const QString& name = {});
    ~TAction() override;

    TActionList* ActionList() const { return FList; }
    // Owned by this action.
    QAction* Action() const { return FAction; }

    QString Name() const { return objectName(); }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    QKeySequence ShortCut() const { return FShortCut; }
    void SetShortCut(const QKeySequence& shortCut);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool autoCheck);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int groupIndex);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr tag) { FTag = tag; }

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    bool Execute();
    // Runs OnUpdate; returns whether there is one.
    bool Update();

private:
    friend class TActionList;
    void triggered();
    void refreshIcon();
    void refreshCheckable();

    TActionList* FList;
    QAction* FAction; // Owned.
    QString FCaption;
    QString FHint;
    QKeySequence FShortCut;
    int FImageIndex = -1;
    bool FChecked = false;
    bool FAutoCheck = false;
    int FGroupIndex = 0;
    bool FEnabled = true;
    bool FVisible = true;
    qintptr FTag = 0;
};

class TActionList : public QObject {
    Q_OBJECT
public:
    // When owner is a widget, the actions' QActions are added to it, so their shortcuts work in
    // its window.
    explicit TActionList(QObject* owner = nullptr);
    ~TActionList() override;

    TAction* Add(const QString& name = {});
    // The action of that name, or null.
    TAction* Find(const QString& name) const;
    std::vector<TAction*> Actions() const;
    int Count() const { return int(FActions.size()); }

    // Not owned; cleared when the image list is destroyed.
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* images);

    // One update pass: every action's OnUpdate, an exception of one going to the application's
    // handler without stopping the others.
    void UpdateActions();

    TActionListState State() const { return FState; }
    void SetState(TActionListState state) { FState = state; }

private:
    friend class TAction;
    void remove(TAction* action);

    std::vector<TAction*> FActions; // Children of this list.
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesChanged;
    QMetaObject::Connection FImagesDestroyed;
    int FIdleHandler = 0;
    TActionListState FState = TActionListState::asNormal;
};
