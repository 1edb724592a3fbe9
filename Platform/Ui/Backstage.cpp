/*
 * Builds a filterable gallery of commands and two widgets that pair a column of buttons with
 * stacked pages. A gallery item carries its TAction, and activating the item executes it; adding
 * groups or items just marks the layout as due, and settle() does it once later. In both page
 * widgets a page button's id in its group equals the index of its page, and the checked button and
 * the current page must be changed together.
 */
#include "Platform/Ui/Backstage.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/ImageList.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const int ActionRole = Qt::UserRole + 1;
}

TBackstageGallery::TBackstageGallery(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    FFilter = new QLineEdit(this);
    FFilter->setClearButtonEnabled(true);
    FTree = new QTreeWidget(this);
    FTree->setColumnCount(2);
    FTree->header()->hide();
    FTree->setRootIsDecorated(false);
    FTree->setItemsExpandable(false);
    layout->addWidget(FFilter);
    layout->addWidget(FTree);
    connect(FFilter, &QLineEdit::textChanged, this, &TBackstageGallery::applyFilter);
    connect(FTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* it, int) {
        // Group captions have no parent and are passed over. Both indexes are worked out at the
        // moment of activation, so they fit the tree as it is then.
        if (QTreeWidgetItem* parentItem = it->parent())
            Activate(FTree->indexOfTopLevelItem(parentItem), parentItem->indexOfChild(it));
    });
}

int TBackstageGallery::AddGroup(const QString& caption) {
    auto* group = new QTreeWidgetItem(FTree, {caption});
    QFont f = group->font(0);
    f.setBold(true);
    group->setFont(0, f);
    group->setFlags(Qt::ItemIsEnabled);
    group->setExpanded(true);
    settleLater();
    return FTree->indexOfTopLevelItem(group);
}

void TBackstageGallery::Clear() {
    // Indexes start again at 0 afterwards, and the filter text stays in force for what is added
    // next.
    FTree->clear();
}

int TBackstageGallery::GroupCount() const {
    return FTree->topLevelItemCount();
}

// Also serves as the range check for group numbers: with 2 groups, 0 and 1 pass and 2 throws.
int TBackstageGallery::ItemCount(int group) const {
    if (group < 0 || group >= GroupCount())
        throw EArgumentException(QStringLiteral("gallery group %1 does not exist").arg(group));
    return FTree->topLevelItem(group)->childCount();
}

QTreeWidgetItem* TBackstageGallery::item(int group, int index) const {
    if (index < 0 || index >= ItemCount(group))
        throw EArgumentException(QStringLiteral("gallery item %1 does not exist").arg(index));
    return FTree->topLevelItem(group)->child(index);
}

int TBackstageGallery::AddItem(int group, TAction* action, const QString& caption, const QString& description,
                               const QString& hint, int imageIndex) {
    // Called for its check alone, so a wrong group throws before an item is made.
    ItemCount(group);
    auto* it = new QTreeWidgetItem(FTree->topLevelItem(group), {caption, description});
    it->setToolTip(0, hint);
    it->setToolTip(1, hint);
    // A QPointer in the item: a destroyed action reads back as null.
    it->setData(0, ActionRole, QVariant::fromValue(QPointer<QObject>(action)));
    // An item whose command cannot run now is shown greyed, as a disabled menu entry would be.
    if (action) {
        // Updated first, so Enabled is current. The grey state is taken once here; Execute tests
        // Enabled again when the item is activated.
        action->Update();
        it->setDisabled(!action->Enabled());
    }
    if (FImages && imageIndex >= 0 && imageIndex < FImages->Count())
        it->setIcon(0, FImages->Icon(imageIndex));
    settleLater();
    // The new item must obey the filter already typed, and a group hidden for lack of matches may
    // have to reappear.
    applyFilter();
    return FTree->topLevelItem(group)->indexOfChild(it);
}

// A gallery is laid out once after it was filled: spanning a row lays out the whole tree, and
// fitting the column measures every caption, which a gallery filled item by item did over and
// over. A hidden one (every tab but the shown one, and all of them while the window is made) is
// laid out when it shows, a shown one before it paints again.
void TBackstageGallery::settleLater() {
    if (FSettlePending)
        return;
    FSettlePending = true;
    // A queued call runs after the filling code has returned to the event loop; a hidden gallery
    // queues nothing and leaves the work to showEvent.
    if (isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FSettlePending)
                    settle();
            },
            Qt::QueuedConnection);
}

void TBackstageGallery::settle() {
    FSettlePending = false;
    // A group's caption spans both columns.
    for (int g = 0; g < GroupCount(); ++g) {
        QTreeWidgetItem* group = FTree->topLevelItem(g);
        if (!group->isFirstColumnSpanned())
            group->setFirstColumnSpanned(true);
    }
    // Captions are shown whole; the description takes what is left.
    if (GroupCount() > 0)
        FTree->resizeColumnToContents(0);
}

void TBackstageGallery::showEvent(QShowEvent* event) {
    if (FSettlePending)
        settle();
    QWidget::showEvent(event);
}

bool TBackstageGallery::ItemVisible(int group, int index) const {
    return !item(group, index)->isHidden();
}

// Returns whether OnExecute ran; an item without an action, or whose action is gone, gives false,
// while wrong indexes throw.
bool TBackstageGallery::Activate(int group, int index) {
    auto* action = qobject_cast<TAction*>(item(group, index)->data(0, ActionRole).value<QPointer<QObject>>());
    return action && action->Execute();
}

void TBackstageGallery::SetFilter(const QString& text) {
    FFilter->setText(text);
}

// Matches caption or description, ignoring case and outer spaces: " PDF " finds "Save as pdf".
// Group captions are not searched.
void TBackstageGallery::applyFilter() {
    const QString text = FFilter->text().trimmed();
    for (int g = 0; g < GroupCount(); ++g) {
        QTreeWidgetItem* group = FTree->topLevelItem(g);
        bool any = false;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* it = group->child(i);
            const bool show = text.isEmpty() || it->text(0).contains(text, Qt::CaseInsensitive) ||
                              it->text(1).contains(text, Qt::CaseInsensitive);
            it->setHidden(!show);
            any = any || show;
        }
        // A group that has no items yet stays visible; one with items but no match is hidden.
        group->setHidden(!any && group->childCount() > 0);
    }
}

TBackstage::TBackstage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    FColumn = new QVBoxLayout;
    // The stretch stays last and pushes the buttons to the top; that is why they are inserted at
    // count() - 1.
    FColumn->addStretch(1);
    layout->addLayout(FColumn);
    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);
    FTabs = new QButtonGroup(this);
    FTabs->setExclusive(true);
    // idClicked comes from clicks, not from setChecked, so SetActiveTab emits no TabClicked; a
    // click on the tab already open does.
    connect(FTabs, &QButtonGroup::idClicked, this, [this](int tab) {
        FPages->setCurrentIndex(tab);
        emit TabClicked(tab);
    });
}

int TBackstage::AddTab(const QString& caption, QWidget* page) {
    const int index = FPages->addWidget(page);
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A blank picture of the buttons' picture size puts the tab's caption where the command
    // buttons below it start theirs; a caption alone would be centred in the column.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Sized in device pixels: a 16x16 icon size at ratio 1.5 makes 24x24, and the ratio set on the
    // pixmap brings it back to 16x16 in the layout.
    QPixmap blank(button->iconSize() * button->devicePixelRatioF());
    blank.setDevicePixelRatio(button->devicePixelRatioF());
    blank.fill(Qt::transparent);
    button->setIcon(QIcon(blank));
    FTabs->addButton(button, index);
    FColumn->insertWidget(FColumn->count() - 1, button);
    // The stack shows its first page by itself, so the first button must be checked to match.
    if (index == 0)
        button->setChecked(true);
    return index;
}

// The button is not put into FTabs, so pressing it leaves the checked tab alone. Caption, icon and
// enabled state follow the QAction.
QToolButton* TBackstage::AddButton(TAction* action) {
    if (!action)
        throw EArgumentException(QStringLiteral("a backstage button needs an action"));
    auto* button = new QToolButton(this);
    button->setDefaultAction(action->Action());
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FColumn->insertWidget(FColumn->count() - 1, button);
    return button;
}

int TBackstage::ActiveTab() const {
    return FPages->currentIndex();
}

// Button and page are both set here because setChecked does not raise idClicked. An index without
// a button changes nothing.
void TBackstage::SetActiveTab(int tab) {
    if (QAbstractButton* b = FTabs->button(tab)) {
        b->setChecked(true);
        FPages->setCurrentIndex(tab);
    }
}

QToolButton* TBackstage::TabButton(int tab) const {
    return qobject_cast<QToolButton*>(FTabs->button(tab));
}

TBackstageSelector::TBackstageSelector(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FColumn = new QVBoxLayout;
    FColumn->addStretch(1);
    layout->addLayout(FColumn);
    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);
    FItems = new QButtonGroup(this);
    FItems->setExclusive(true);
    connect(FItems, &QButtonGroup::idClicked, this, &TBackstageSelector::SetSelected);
}

int TBackstageSelector::AddItem(const QString& caption, QWidget* page) {
    const int index = FPages->addWidget(page);
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FItems->addButton(button, index);
    FColumn->insertWidget(FColumn->count() - 1, button);
    if (index == 0)
        button->setChecked(true);
    return index;
}

int TBackstageSelector::ItemCount() const {
    return FPages->count();
}

int TBackstageSelector::Selected() const {
    return FPages->currentIndex();
}

// The signal is sent on a real change of page, and last, so a listener reads the new Selected().
// Choosing the current item again, or an unknown one, is silent.
void TBackstageSelector::SetSelected(int item) {
    QAbstractButton* b = FItems->button(item);
    if (!b)
        return;
    b->setChecked(true);
    if (FPages->currentIndex() == item)
        return;
    FPages->setCurrentIndex(item);
    emit SelectedChanged(item);
}

QToolButton* TBackstageSelector::ItemButton(int item) const {
    return qobject_cast<QToolButton*>(FItems->button(item));
}

// Null when there is no page of that index.
QWidget* TBackstageSelector::ItemPage(int item) const {
    return FPages->widget(item);
}
