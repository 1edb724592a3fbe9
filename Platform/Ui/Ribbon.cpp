#include "Platform/Ui/Ribbon.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/ActionList.h"
#include "Platform/Ui/Skin.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// A skin's colours at a glance: the window across the top, then selection and content.
QIcon skinSwatch(const TSkin& skin, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const TSkinColors& c = skin.Colors;
    const int half = size / 2;
    p.fillRect(0, 0, size, half, c.Window);
    p.fillRect(0, half, half, size - half, c.Highlight);
    p.fillRect(half, half, size - half, size - half, c.Content);
    p.setPen(c.Border.isValid() ? c.Border : QColor(Qt::gray));
    p.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

} // namespace

TRibbon::TRibbon(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 0);
    FApplicationButton = new QToolButton(this);
    FApplicationButton->setObjectName(QStringLiteral("RibbonApplicationButton"));
    FApplicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(FApplicationButton, &QToolButton::clicked, this, &TRibbon::ApplicationButtonClicked);
    top->addWidget(FApplicationButton);
    FQuickAccess = new QHBoxLayout;
    FQuickAccess->setSpacing(0);
    top->addLayout(FQuickAccess);
    FTabs = new QTabBar(this);
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    top->addWidget(FTabs);
    top->addStretch(1);
    outer->addLayout(top);
    FPages = new QStackedWidget(this);
    outer->addWidget(FPages);
    connect(FTabs, &QTabBar::currentChanged, FPages, &QStackedWidget::setCurrentIndex);
}

void TRibbon::SetApplicationCaption(const QString& caption) {
    FApplicationButton->setText(caption);
}

int TRibbon::AddTab(const QString& caption) {
    auto* page = new QFrame(FPages);
    page->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    page->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addStretch(1);
    FPages->addWidget(page);
    return FTabs->addTab(caption);
}

int TRibbon::TabCount() const {
    return FTabs->count();
}
QString TRibbon::TabCaption(int tab) const {
    return FTabs->tabText(tab);
}
int TRibbon::ActiveTab() const {
    return FTabs->currentIndex();
}
void TRibbon::SetActiveTab(int tab) {
    FTabs->setCurrentIndex(tab);
}
void TRibbon::SetTabHeadersVisible(bool visible) {
    FTabs->setVisible(visible);
}

QHBoxLayout* TRibbon::row(int tab) const {
    if (tab < 0 || tab >= FPages->count())
        throw EArgumentException(
            QStringLiteral("ribbon tab %1 does not exist (%2 tabs)").arg(tab).arg(FPages->count()));
    return static_cast<QHBoxLayout*>(FPages->widget(tab)->layout());
}

QToolButton* TRibbon::makeButton(int tab, TAction* action, bool large, TButtonKind kind, QMenu* menu) {
    if (!action)
        throw EArgumentException(QStringLiteral("a ribbon button needs an action"));
    QHBoxLayout* layout = row(tab);
    auto* button = new QToolButton(FPages->widget(tab));
    button->setDefaultAction(action->Action());
    button->setAutoRaise(true);
    button->setObjectName(action->Name());
    if (kind != TButtonKind::Plain) {
        button->setMenu(menu);
        button->setPopupMode(kind == TButtonKind::DropDown ? QToolButton::InstantPopup
                                                           : QToolButton::MenuButtonPopup);
    }
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        FLargeButtons.emplace_back(button, action);
        connect(action->Action(), &QAction::changed, button, [this] { refreshLarge(); });
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
    }
    layout->insertWidget(layout->count() - 1, button);
    if (large)
        refreshLarge();
    return button;
}

QToolButton* TRibbon::AddLargeButton(int tab, TAction* action, TButtonKind kind, QMenu* menu) {
    return makeButton(tab, action, true, kind, menu);
}

QToolButton* TRibbon::AddSmallButton(int tab, TAction* action, TButtonKind kind, QMenu* menu) {
    return makeButton(tab, action, false, kind, menu);
}

void TRibbon::AddSeparator(int tab) {
    QHBoxLayout* layout = row(tab);
    auto* line = new QFrame(FPages->widget(tab));
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    layout->insertWidget(layout->count() - 1, line);
}

QToolButton* TRibbon::AddQuickAccess(TAction* action) {
    if (!action)
        throw EArgumentException(QStringLiteral("a quick-access button needs an action"));
    auto* button = new QToolButton(this);
    button->setDefaultAction(action->Action());
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    FQuickAccess->addWidget(button);
    return button;
}

void TRibbon::SetLargeImages(TImageList* images) {
    disconnect(FLargeChanged);
    FLargeImages = images;
    if (images)
        FLargeChanged = connect(images, &TImageList::Changed, this, &TRibbon::refreshLarge);
    refreshLarge();
}

void TRibbon::refreshLarge() {
    for (auto& [button, action] : FLargeButtons) {
        if (!button || !action)
            continue;
        const int index = action->ImageIndex();
        // The button's own icon overrides the default action's; an empty one falls back to it.
        QIcon icon;
        if (FLargeImages && index >= 0 && index < FLargeImages->Count())
            icon = FLargeImages->Icon(index);
        else
            icon = action->Action()->icon();
        if (button->icon().cacheKey() != icon.cacheKey())
            button->setIcon(icon);
    }
}

QStringList TRibbon::GallerySkinNames() {
    return QStringList{NativeSkinName} + TSkinRegistry::Instance().Names();
}

QToolButton* TRibbon::AddSkinGallery(int tab, const QString& caption) {
    if (FSkinButton)
        throw EArgumentException(QStringLiteral("the ribbon has a skin gallery already"));
    QHBoxLayout* layout = row(tab);
    FSkinButton = new QToolButton(FPages->widget(tab));
    FSkinButton->setObjectName(QStringLiteral("RibbonSkinGallery"));
    FSkinButton->setText(caption);
    FSkinButton->setAutoRaise(true);
    FSkinButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FSkinButton->setIconSize(QSize(32, 32));
    FSkinButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    FSkinButton->setPopupMode(QToolButton::InstantPopup);

    FSkinMenu = new QMenu(this);
    FSkinMenu->setObjectName(QStringLiteral("RibbonSkinGalleryMenu"));
    FSkinList = new QListWidget;
    FSkinList->setObjectName(QStringLiteral("RibbonSkinGalleryList"));
    FSkinList->setViewMode(QListView::IconMode);
    FSkinList->setIconSize(QSize(32, 32));
    FSkinList->setGridSize(QSize(220, 64));
    FSkinList->setResizeMode(QListView::Adjust);
    FSkinList->setMovement(QListView::Static);
    FSkinList->setWordWrap(true);
    FSkinList->setSelectionMode(QAbstractItemView::SingleSelection);
    FSkinList->setMinimumSize(470, 150);
    auto* holder = new QWidgetAction(FSkinMenu);
    holder->setDefaultWidget(FSkinList);
    FSkinMenu->addAction(holder);
    FSkinButton->setMenu(FSkinMenu);
    connect(FSkinMenu, &QMenu::aboutToShow, this, &TRibbon::fillSkinGallery);
    // Clicked, not the selection's change: filling the list selects the current skin, and only the
    // user's own pick may fire.
    connect(FSkinList, &QListWidget::itemClicked, this, &TRibbon::skinPicked);
    connect(FSkinList, &QListWidget::itemActivated, this, &TRibbon::skinPicked);

    layout->insertWidget(layout->count() - 1, FSkinButton);
    fillSkinGallery();
    return FSkinButton;
}

void TRibbon::fillSkinGallery() {
    if (!FSkinList)
        return;
    const QSignalBlocker block(FSkinList);
    FSkinList->clear();
    const TSkinRegistry& registry = TSkinRegistry::Instance();
    for (const QString& name : GallerySkinNames()) {
        const TSkin* skin = registry.Find(name);
        if (!skin)
            continue;
        auto* item = new QListWidgetItem(skinSwatch(*skin, 32), name, FSkinList);
        item->setData(Qt::UserRole, name);
        item->setToolTip(name);
    }
    showGallerySkin();
}

void TRibbon::showGallerySkin() {
    if (!FSkinList)
        return;
    const QSignalBlocker block(FSkinList);
    FSkinList->clearSelection();
    FSkinList->setCurrentItem(nullptr);
    QIcon icon;
    for (int i = 0; i < FSkinList->count(); ++i) {
        QListWidgetItem* item = FSkinList->item(i);
        if (item->data(Qt::UserRole).toString() == FGallerySkin) {
            FSkinList->setCurrentItem(item);
            item->setSelected(true);
            icon = item->icon();
        }
    }
    FSkinButton->setIcon(icon);
    FSkinButton->setToolTip(FGallerySkin);
}

void TRibbon::SetGallerySkin(const QString& name) {
    FGallerySkin = name;
    showGallerySkin();
}

void TRibbon::skinPicked(QListWidgetItem* item) {
    if (!item)
        return;
    const QString name = item->data(Qt::UserRole).toString();
    FSkinMenu->close();
    if (name == FGallerySkin)
        return;
    SetGallerySkin(name);
    emit SkinGalleryChanged(name);
}
