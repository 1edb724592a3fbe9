#pragma once
// The window list of a main window's menu: one entry per open window, a submenu per result page
// with one entry per SQL tab of the page's editor. Each entry carries a TFormInfo that says what
// choosing it brings to the front.
//
// Contract:
// - Entries are QActions in QMenus. A button entry is the QAction of a TAction of the Owner action
//   list; the TFormInfo is a child of that TAction and its Tag, so the action's OnExecute (which
//   receives the action) finds it with FormInfoOf. A submenu entry is a QMenu made as a child of
//   its parent menu, its TFormInfo a child of the menu; its link is the menu's menuAction().
// - Kinds of window are told by interfaces the windows implement: IWindowMenuMainForm for a main
//   window, IWindowMenuPage for a result page (its caption, its main window, its SQL tabs).
// - AddWindowMenuItem(Owner, Parent, Control, MainForm, OnExecute): a result page gets a submenu
//   captioned with the page's caption, tagged TargetForm = the page, FormMain = the page's main
//   window; any other window a button captioned with its window title, with the image 88 (a main
//   window) or 33 (anything else) of the Owner's images and OnExecute, tagged TargetForm = the
//   window and FormMain = the window itself when it is a main window, else the FormMain of
//   Parent's tag (null when Parent has none). Returns the entry's link. MainForm is the main window
//   whose menu is built; the entries take their main window from the tags as said.
// - AddSqlTabMenuItems(Owner, Link, DataSetForm, MainForm, OnExecute): below the submenu of Link,
//   one button per SQL tab of the page in tab order, captioned with the tab's caption and tagged
//   TargetForm = the page, FormMain = the page's main window (MainForm when the page names
//   none), SQLIndex = the tab's index. A Link without a submenu, or a page that is no
//   IWindowMenuPage, adds nothing.
// - Captions are shown as they stand: a "&" in a window title is not taken as a mnemonic.
// - FreeWindowMenuItem(Item): frees the entries below Item from the last to the first, through
//   submenus, then Item itself: a tagged button with its TAction and tag, a submenu with its tag,
//   a separator or other action the menu owns as it is; an action someone else owns only leaves
//   the menu. Not to be called from the handler of an entry being freed.
// - The tags hold their windows weakly: a window destroyed while its entry exists leaves
//   TargetForm or FormMain null.
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ImageList.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;

// Marker: the window is a main window.
class IWindowMenuMainForm {
public:
    virtual ~IWindowMenuMainForm() = default;
};

// What the window menu reads of a result page.
class IWindowMenuPage {
public:
    virtual ~IWindowMenuPage() = default;
    virtual QString PageCaption() const = 0;
    // The main window the page belongs to (also while it floats in a window of its own).
    virtual QWidget* PageMainForm() const = 0;
    // The captions of the SQL tabs of the page's editor, in tab order.
    virtual QStringList SqlTabCaptions() const = 0;
};

// The tag of one window-menu entry.
class TFormInfo : public QObject {
    Q_OBJECT
public:
    explicit TFormInfo(QObject* parent = nullptr) : QObject(parent) {}

    QPointer<QWidget> FormMain;   // Not owned.
    QPointer<QWidget> TargetForm; // Not owned.
    int SQLIndex = -1;
};

// The image of the Owner's images that marks a main window's entry, and that of other entries.
inline constexpr int WindowMenuMainFormImage = 88;
inline constexpr int WindowMenuFormImage = 33;

QAction* AddWindowMenuItem(TActionList* Owner, QMenu* Parent, QWidget* Control, QWidget* MainForm,
                           const TAction::TNotifyEvent& OnExecute);
void AddSqlTabMenuItems(TActionList* Owner, QAction* Link, QWidget* DataSetForm, QWidget* MainForm,
                        const TAction::TNotifyEvent& OnExecute);
void FreeWindowMenuItem(QAction* Item);

// The tag of an action, of an entry (a button or a submenu's link) or of a submenu; null when it
// has none.
TFormInfo* FormInfoOf(const TAction* action);
TFormInfo* FormInfoOf(const QAction* item);
TFormInfo* FormInfoOf(const QMenu* menu);
