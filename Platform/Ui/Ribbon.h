#pragma once
// TRibbon: the command strip of a main window: an application button, a quick-access bar, tabs,
// and under the active tab that tab's buttons.
//
// Layout: large buttons stand full height with the caption below the picture; a long caption
// (wider than five full-width characters) wraps onto two lines at the line break that balances
// them best, so it is never cut. Consecutive small buttons stack three high in a column, top to
// bottom, then a new column starts; a large button, the skin gallery or a separator ends the
// column (a separator at the start of a row or right after another is dropped, as a menu drops
// it). Small buttons show the picture with the caption to its right, left-aligned, every
// button of a column as wide as the widest. No button is ever drawn narrower than its caption:
// when a tab's buttons are wider than the ribbon, the row scrolls, by the arrows that appear at
// its ends (held down they repeat, as a tab bar's do) or by the mouse wheel, and the ribbon asks
// its window for no more width than the arrows need. The arrows are the tool buttons named
// "RibbonScrollLeft" and "RibbonScrollRight" of the tab's page.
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
#include <QToolButton>
#include <QWidget>
#include <vector>

class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QStyleOptionToolButton;
class QTabBar;
class TAction;
class TRibbonStrip;

// The ribbon's buttons (what AddLargeButton and AddSmallButton return). A large one shows its
// caption as ShownText: the action's caption, wrapped onto two lines when it is long.
class TRibbonButton : public QToolButton {
    Q_OBJECT
public:
    TRibbonButton(bool large, QWidget* parent);
    bool Large() const { return FLarge; }
    QString ShownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The style's options with the shown caption.
    void shownOption(QStyleOptionToolButton* opt) const;
    QSize measure() const;
    bool FLarge;
    // The layout asks for the size many times over and every paint wants the shown caption, while
    // both change only with what they are measured from: the last measure is kept with what it was
    // taken of (caption, font, picture size and kind, menu), and taken again when any of it
    // differs or the style changes.
    mutable QString FShownOf;
    mutable QString FShownFont;
    mutable QString FShown;
    mutable QString FHintOf;
    mutable QSize FHint;
};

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
    struct TRow {
        TRibbonStrip* Strip;
        QHBoxLayout* Layout;
        QPointer<QWidget> Column; // The column small buttons go on filling; null when none is open.
    };
    QToolButton* makeButton(int tab, TAction* action, bool large, TButtonKind kind, QMenu* menu);
    TRow& row(int tab);
    const TRow& row(int tab) const;
    // Puts a large button, separator or gallery at the row's end; it ends the open column.
    void addToRow(TRow& row, QWidget* widget);
    void addSmall(TRow& row, QWidget* button);
    void refreshLarge();
    void refreshLarge(QToolButton* button, TAction* action);
    void fillSkinGallery();
    void skinPicked(QListWidgetItem* item);
    void showGallerySkin();

    QToolButton* FApplicationButton;
    QHBoxLayout* FQuickAccess;
    QTabBar* FTabs;
    QStackedWidget* FPages;
    std::vector<TRow> FRows; // One per tab, in the tabs' order.
    QPointer<TImageList> FLargeImages;
    QMetaObject::Connection FLargeChanged;
    std::vector<std::pair<QPointer<QToolButton>, QPointer<TAction>>> FLargeButtons;
    QToolButton* FSkinButton = nullptr; // Child of a tab's row.
    QMenu* FSkinMenu = nullptr;         // Child of this ribbon.
    QListWidget* FSkinList = nullptr;   // Owned by the menu's widget action.
    QString FGallerySkin;
};
