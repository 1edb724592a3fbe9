#pragma once
// TBackstage: the application menu a ribbon's application button opens: a column of tabs
// (exclusive: one is active) and command buttons on the left, the active tab's page on the right.
//
// Buttons show a TAction's QAction (caption, picture, enabled state follow the action).
// Galleries (TBackstageGallery) hold groups of items with caption, description, hint and picture;
// every item is bound to its TAction when it is added and runs it when activated, so nothing is
// ever looked up by caption. An item whose action is gone does nothing. The filter box hides the
// items whose caption and description do not contain its text (case-insensitive); groups without
// a visible item hide too. Groups span both columns and the caption column is as wide as the
// widest caption, as soon as the gallery shows.
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class TAction;
class TImageList;

class TBackstageGallery : public QWidget {
    Q_OBJECT
public:
    explicit TBackstageGallery(QWidget* parent = nullptr);

    // Returns the group's index.
    int AddGroup(const QString& caption);
    // Returns the item's index in its group.
    int AddItem(int group, TAction* action, const QString& caption, const QString& description,
                const QString& hint, int imageIndex = -1);
    // Removes every group and item.
    void Clear();
    int GroupCount() const;
    int ItemCount(int group) const;
    bool ItemVisible(int group, int item) const;
    // Runs the item's action; returns whether it ran.
    bool Activate(int group, int item);

    void SetImages(TImageList* images) { FImages = images; }
    QLineEdit* FilterBox() const { return FFilter; }
    void SetFilter(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidgetItem* item(int group, int item) const;
    void applyFilter();
    void settleLater();
    void settle();

    QLineEdit* FFilter;
    QTreeWidget* FTree;
    QPointer<TImageList> FImages;
    bool FSettlePending = false; // groups to span or the caption column to fit, once shown
};

// TBackstageSelector: an exclusive selector: a column of items beside the widget of the checked one.
// Exactly one item is checked once there is one (the first at first); each item's widget is
// visible exactly while its item is checked. SelectedChanged is emitted whenever another item
// becomes checked, by a click or by SetSelected; an index out of range changes nothing.
class TBackstageSelector : public QWidget {
    Q_OBJECT
public:
    explicit TBackstageSelector(QWidget* parent = nullptr);

    // Takes ownership of page; returns the item's index.
    int AddItem(const QString& caption, QWidget* page);
    int ItemCount() const;
    int Selected() const;
    void SetSelected(int item);
    QToolButton* ItemButton(int item) const;
    QWidget* ItemPage(int item) const;

signals:
    void SelectedChanged(int item);

private:
    QVBoxLayout* FColumn;
    QButtonGroup* FItems;
    QStackedWidget* FPages;
};

class TBackstage : public QWidget {
    Q_OBJECT
public:
    explicit TBackstage(QWidget* parent = nullptr);

    // Takes ownership of page; returns the tab's index.
    int AddTab(const QString& caption, QWidget* page);
    QToolButton* AddButton(TAction* action);
    int ActiveTab() const;
    void SetActiveTab(int tab);
    QToolButton* TabButton(int tab) const;

signals:
    // The user's click on a tab, once its page is the one shown.
    void TabClicked(int tab);

private:
    QVBoxLayout* FColumn;
    QButtonGroup* FTabs;
    QStackedWidget* FPages;
};
