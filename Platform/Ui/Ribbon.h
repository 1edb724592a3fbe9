#pragma once
// TRibbon: the command strip of a main window: an application button, a quick-access bar, tabs,
// and under the active tab one row of buttons.
//
// Commands: every button shows a TAction's QAction (setDefaultAction), so its caption, small
// picture, tool tip, enabled and checked state are the action's and change when the action list's
// idle update changes them; no button keeps a copy.
//
// Large buttons show the picture of the action's ImageIndex from the ribbon's LargeImages (falling
// back to the action's small picture when that list is not set or lacks the index) with the
// caption below; the picture follows changes of the action and of the list.
//
// Kinds: a plain button runs the action; a check button is a plain button whose action auto-checks
// or is in a group (the QAction is then checkable, Qt draws it pressed while checked); a drop-down
// button opens its menu and runs nothing; a split button runs the action from its face and opens
// the menu from its arrow. Menus are owned by the caller.
//
// The application button emits ApplicationButtonClicked (the main window opens its backstage).
// SetTabHeadersVisible(false) hides the tab headers and leaves the active tab's buttons.
//
// Skin gallery (AddSkinGallery, one per ribbon): a large drop-down button whose gallery lists
// "Native" and every skin of the skin registry, read again each time it opens (skins registered
// later appear), each item with a swatch of the skin's colours. The current skin is the selected
// item and its swatch the button's picture; a current name the registry does not know selects
// nothing. A user's pick of another skin makes it current and emits SkinGalleryChanged(name);
// picking the current one, and SetGallerySkin, change nothing that fires.
#include "Platform/Ui/ImageList.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TAction;

class TRibbon : public QWidget {
    Q_OBJECT
public:
    enum class TButtonKind { Plain, DropDown, Split };

    explicit TRibbon(QWidget* parent = nullptr);

    QToolButton* ApplicationButton() const { return FApplicationButton; }
    void SetApplicationCaption(const QString& caption);

    // Returns the tab's index.
    int AddTab(const QString& caption);
    int TabCount() const;
    QString TabCaption(int tab) const;
    int ActiveTab() const;
    void SetActiveTab(int tab);
    void SetTabHeadersVisible(bool visible);

    QToolButton* AddLargeButton(int tab, TAction* action, TButtonKind kind = TButtonKind::Plain,
                                QMenu* menu = nullptr);
    QToolButton* AddSmallButton(int tab, TAction* action, TButtonKind kind = TButtonKind::Plain,
                                QMenu* menu = nullptr);
    void AddSeparator(int tab);
    QToolButton* AddQuickAccess(TAction* action);

    // Returns the gallery's button; a second call raises EArgumentException.
    QToolButton* AddSkinGallery(int tab, const QString& caption);
    QToolButton* SkinGalleryButton() const { return FSkinButton; }
    // The gallery's pop-up and its item list (owned by the ribbon); null before AddSkinGallery.
    QMenu* SkinGalleryMenu() const { return FSkinMenu; }
    QListWidget* SkinGalleryList() const { return FSkinList; }
    QString GallerySkin() const { return FGallerySkin; }
    void SetGallerySkin(const QString& name);
    // The names the gallery offers: "Native", then the registry's names in its order.
    static QStringList GallerySkinNames();

    // Not owned; cleared when destroyed.
    TImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TImageList* images);

signals:
    void ApplicationButtonClicked();
    void SkinGalleryChanged(const QString& name);

private:
    QToolButton* makeButton(int tab, TAction* action, bool large, TButtonKind kind, QMenu* menu);
    QHBoxLayout* row(int tab) const;
    void refreshLarge();
    void fillSkinGallery();
    void skinPicked(QListWidgetItem* item);
    void showGallerySkin();

    QToolButton* FApplicationButton;
    QHBoxLayout* FQuickAccess;
    QTabBar* FTabs;
    QStackedWidget* FPages;
    QPointer<TImageList> FLargeImages;
    QMetaObject::Connection FLargeChanged;
    std::vector<std::pair<QPointer<QToolButton>, QPointer<TAction>>> FLargeButtons;
    QToolButton* FSkinButton = nullptr; // Child of a tab's row.
    QMenu* FSkinMenu = nullptr;         // Child of this ribbon.
    QListWidget* FSkinList = nullptr;   // Owned by the menu's widget action.
    QString FGallerySkin;
};
