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
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Captions wider than this many full-width characters wrap under a large button's picture.
constexpr int LargeCaptionCharacters = 5;
// How far one press of a scroll arrow (or one wheel notch) moves a row.
constexpr int ScrollStep = 60;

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

// A long caption on two lines, broken where the language allows a line break (between words, or
// between most Japanese characters) so that the wider line is as narrow as it can be.
QString wrapCaption(const QString& text, const QFontMetrics& fm) {
    const int limit = LargeCaptionCharacters * fm.horizontalAdvance(QChar(0x5B57));
    if (text.contains(u'\n') || fm.horizontalAdvance(text) <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int best = -1;
    int bestWidth = std::numeric_limits<int>::max();
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary()) {
        const QString first = text.left(at).trimmed();
        const QString second = text.mid(at).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const int width = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
        if (width < bestWidth) {
            bestWidth = width;
            best = int(at);
        }
    }
    if (best < 0)
        return text;
    return text.left(best).trimmed() + u'\n' + text.mid(best).trimmed();
}

} // namespace

// ---- buttons ----

TRibbonButton::TRibbonButton(bool large, QWidget* parent) : QToolButton(parent), FLarge(large) {
    setAutoRaise(true);
    if (large) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(32, 32));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        // As wide as the column (its widest button), the picture and caption at the left.
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(16, 16));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

QString TRibbonButton::ShownText() const {
    if (!FLarge)
        return text();
    const QString fontKey = font().key() + u'/' + QString::number(logicalDpiY());
    if (FShownOf != text() || FShownFont != fontKey || FShown.isNull()) {
        FShownOf = text();
        FShownFont = fontKey;
        FShown = wrapCaption(text(), fontMetrics());
    }
    return FShown;
}

void TRibbonButton::shownOption(QStyleOptionToolButton* opt) const {
    initStyleOption(opt);
    opt->text = ShownText();
    // Without a picture Qt shows the caption alone, centred; an empty picture of the picture's
    // size keeps it where the pictured buttons have theirs, so a column's captions line up.
    if (opt->icon.isNull() && !opt->text.isEmpty() && opt->arrowType == Qt::NoArrow) {
        QPixmap blank(opt->iconSize);
        blank.fill(Qt::transparent);
        opt->icon = QIcon(blank);
        opt->toolButtonStyle = toolButtonStyle();
    }
}

QSize TRibbonButton::sizeHint() const {
    ensurePolished();
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Everything the measure reads; a change of style (a new skin) clears the measure instead.
    const QString of = QStringList{opt.text,
                                   font().key(),
                                   QString::number(logicalDpiY()),
                                   QString::number(opt.iconSize.width()),
                                   QString::number(opt.iconSize.height()),
                                   QString::number(int(opt.icon.isNull())),
                                   QString::number(int(opt.toolButtonStyle)),
                                   QString::number(int(opt.features)),
                                   QString::number(int(opt.arrowType)),
                                   QString::number(int(popupMode()))}
                           .join(u'\n');
    if (FHintOf != of || !FHint.isValid()) {
        FHint = measure();
        FHintOf = of;
    }
    return FHint;
}

// QToolButton's own measure, taken of the shown (perhaps wrapped) caption.
QSize TRibbonButton::measure() const {
    QStyleOptionToolButton opt;
    shownOption(&opt);
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    int h = 0;
    if (opt.toolButtonStyle != Qt::ToolButtonTextOnly) {
        w = opt.iconSize.width();
        h = opt.iconSize.height();
    }
    if (opt.toolButtonStyle != Qt::ToolButtonIconOnly) {
        QSize textSize = fm.size(Qt::TextShowMnemonic, opt.text);
        textSize.setWidth(textSize.width() + fm.horizontalAdvance(u' ') * 2);
        if (opt.toolButtonStyle == Qt::ToolButtonTextUnderIcon) {
            h += 4 + textSize.height();
            // A drop-down's arrow sits in the bottom right corner, beside the caption's last line.
            if ((opt.features & QStyleOptionToolButton::HasMenu) &&
                popupMode() != QToolButton::MenuButtonPopup)
                textSize.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this);
            w = std::max(w, textSize.width());
        } else if (opt.toolButtonStyle == Qt::ToolButtonTextBesideIcon) {
            w += 4 + textSize.width();
            h = std::max(h, textSize.height());
        } else {
            w = textSize.width();
            h = textSize.height();
        }
    }
    opt.rect.setSize(QSize(w, h));
    if (popupMode() == QToolButton::MenuButtonPopup)
        w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(w, h), this);
}

QSize TRibbonButton::minimumSizeHint() const {
    return sizeHint();
}

void TRibbonButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        FHint = QSize();
        FShown = QString();
    }
    QToolButton::changeEvent(event);
}

void TRibbonButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    shownOption(&opt);
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
}

// ---- a tab's row ----

// One tab's page: the row of buttons lies in a clipping view; when the row is wider than the page
// an arrow at each end shows and the row moves under the view, so every button keeps the width
// its caption needs and stays reachable.
class TRibbonStrip : public QFrame {
public:
    explicit TRibbonStrip(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        setAutoFillBackground(true);
        FView = new QWidget(this);
        FRow = new QWidget(FView);
        FRow->setObjectName(QStringLiteral("RibbonRow"));
        FLayout = new QHBoxLayout(FRow);
        FLayout->setContentsMargins(4, 2, 4, 2);
        FLayout->setSpacing(2);
        FLayout->addStretch(1);
        FRow->installEventFilter(this);
        FLeft = makeArrow(Qt::LeftArrow, QStringLiteral("RibbonScrollLeft"), -ScrollStep);
        FRight = makeArrow(Qt::RightArrow, QStringLiteral("RibbonScrollRight"), ScrollStep);
    }

    QWidget* Row() const { return FRow; }
    QHBoxLayout* Layout() const { return FLayout; }

    // A button of the row scrolls into view when it takes the keyboard focus.
    void Watch(QWidget* widget) { widget->installEventFilter(this); }

    void ScrollBy(int pixels) {
        FOffset += pixels;
        arrange();
    }

    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return FLayout->sizeHint() + QSize(frame, frame);
    }
    // As narrow as the two arrows and a little room between them: the window decides the width.
    QSize minimumSizeHint() const override {
        const int frame = 2 * frameWidth();
        return QSize(3 * arrowWidth() + frame, FLayout->sizeHint().height() + frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FRow && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        } else if (watched != FRow && event->type() == QEvent::FocusIn) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                ensureVisible(widget);
        }
        return QFrame::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        arrange();
    }
    void showEvent(QShowEvent* event) override {
        QFrame::showEvent(event);
        arrange();
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint delta = event->angleDelta();
        const int along = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        if (!FLeft->isVisible() || along == 0) {
            event->ignore();
            return;
        }
        // Touchpads send small parts of a notch: they add up, so slow strokes scroll too.
        FWheelRest += along;
        const int notches = FWheelRest / 120;
        FWheelRest -= notches * 120;
        if (notches != 0)
            ScrollBy(-notches * ScrollStep);
        event->accept();
    }

private:
    int FWheelRest = 0; // wheel turn not yet scrolled, in eighths of a degree
    QToolButton* makeArrow(Qt::ArrowType type, const QString& name, int step) {
        auto* arrow = new QToolButton(this);
        arrow->setObjectName(name);
        arrow->setArrowType(type);
        arrow->setAutoRaise(true);
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->hide();
        connect(arrow, &QToolButton::clicked, this, [this, step] { ScrollBy(step); });
        return arrow;
    }
    int arrowWidth() const {
        return std::max(16, style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this));
    }

    void ensureVisible(QWidget* widget) {
        if (!FLeft->isVisible())
            return;
        const QRect inRow(widget->mapTo(FRow, QPoint(0, 0)), widget->size());
        if (inRow.left() < FOffset)
            FOffset = inRow.left();
        else if (inRow.right() >= FOffset + FView->width())
            FOffset = inRow.right() + 1 - FView->width();
        arrange();
    }

    void arrange() {
        const QRect area = contentsRect();
        const int need = FLayout->sizeHint().width();
        const bool overflow = need > area.width();
        QRect view = area;
        if (overflow) {
            const int arrow = arrowWidth();
            FLeft->setGeometry(area.left(), area.top(), arrow, area.height());
            FRight->setGeometry(area.right() + 1 - arrow, area.top(), arrow, area.height());
            view.adjust(arrow, 0, -arrow, 0);
        }
        FLeft->setVisible(overflow);
        FRight->setVisible(overflow);
        FView->setGeometry(view);
        const int width = std::max(need, view.width());
        FOffset = std::clamp(FOffset, 0, width - view.width());
        FRow->setGeometry(-FOffset, 0, width, view.height());
        FLeft->setEnabled(FOffset > 0);
        FRight->setEnabled(FOffset < width - view.width());
    }

    QWidget* FView; // Clips the row to the space between the arrows.
    QWidget* FRow;  // The buttons' parent; as wide as they need, moved left by FOffset.
    QHBoxLayout* FLayout;
    QToolButton* FLeft;
    QToolButton* FRight;
    int FOffset = 0;
};

// ---- the ribbon ----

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
    auto* strip = new TRibbonStrip(FPages);
    FPages->addWidget(strip);
    FRows.push_back(TRow{strip, strip->Layout(), nullptr});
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

TRibbon::TRow& TRibbon::row(int tab) {
    return const_cast<TRow&>(std::as_const(*this).row(tab));
}

const TRibbon::TRow& TRibbon::row(int tab) const {
    if (tab < 0 || tab >= int(FRows.size()))
        throw EArgumentException(
            QStringLiteral("ribbon tab %1 does not exist (%2 tabs)").arg(tab).arg(FRows.size()));
    return FRows[size_t(tab)];
}

void TRibbon::addToRow(TRow& row, QWidget* widget) {
    row.Column = nullptr;
    row.Layout->insertWidget(row.Layout->count() - 1, widget);
    row.Strip->Watch(widget);
}

void TRibbon::addSmall(TRow& row, QWidget* button) {
    // A column holds three buttons top to bottom; the stretch below keeps a short one at the top.
    if (row.Column) {
        auto* column = static_cast<QVBoxLayout*>(row.Column->layout());
        if (column->count() - 1 < 3) {
            column->insertWidget(column->count() - 1, button);
            row.Strip->Watch(button);
            return;
        }
    }
    auto* holder = new QWidget(row.Strip->Row());
    holder->setObjectName(QStringLiteral("RibbonColumn"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(button);
    column->addStretch(1);
    row.Layout->insertWidget(row.Layout->count() - 1, holder);
    row.Column = holder;
    row.Strip->Watch(button);
}

QToolButton* TRibbon::makeButton(int tab, TAction* action, bool large, TButtonKind kind, QMenu* menu) {
    if (!action)
        throw EArgumentException(QStringLiteral("a ribbon button needs an action"));
    TRow& place = row(tab);
    auto* button = new TRibbonButton(large, place.Strip->Row());
    button->setDefaultAction(action->Action());
    button->setObjectName(action->Name());
    if (kind != TButtonKind::Plain) {
        // A menu that already is the action's own opens through the action; setting it on the
        // button as well makes Qt take the action off the button, which then no longer follows
        // the action's picture and state.
        if (menu != action->Action()->menu<QMenu*>())
            button->setMenu(menu);
        button->setPopupMode(kind == TButtonKind::DropDown ? QToolButton::InstantPopup
                                                           : QToolButton::MenuButtonPopup);
    }
    if (large) {
        FLargeButtons.emplace_back(button, action);
        // A button's picture depends on its own action alone.
        connect(action->Action(), &QAction::changed, button,
                [this, button, action = QPointer<TAction>(action)] { refreshLarge(button, action); });
        addToRow(place, button);
        refreshLarge(button, action);
    } else {
        addSmall(place, button);
    }
    return button;
}

QToolButton* TRibbon::AddLargeButton(int tab, TAction* action, TButtonKind kind, QMenu* menu) {
    return makeButton(tab, action, true, kind, menu);
}

QToolButton* TRibbon::AddSmallButton(int tab, TAction* action, TButtonKind kind, QMenu* menu) {
    return makeButton(tab, action, false, kind, menu);
}

void TRibbon::AddSeparator(int tab) {
    TRow& place = row(tab);
    // As in a menu, a separator with nothing before it, or right after another, separates nothing.
    const int items = place.Layout->count() - 1;
    if (items == 0 ||
        place.Layout->itemAt(items - 1)->widget()->objectName() == QLatin1String("RibbonSeparator"))
        return;
    auto* line = new QFrame(place.Strip->Row());
    line->setObjectName(QStringLiteral("RibbonSeparator"));
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    addToRow(place, line);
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
        FLargeChanged = connect(images, &TImageList::Changed, this, [this] { refreshLarge(); });
    refreshLarge();
}

void TRibbon::refreshLarge() {
    for (auto& [button, action] : FLargeButtons)
        refreshLarge(button, action);
}

void TRibbon::refreshLarge(QToolButton* button, TAction* action) {
    if (!button || !action)
        return;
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

QStringList TRibbon::GallerySkinNames() {
    return QStringList{NativeSkinName} + TSkinRegistry::Instance().Names();
}

QToolButton* TRibbon::AddSkinGallery(int tab, const QString& caption) {
    if (FSkinButton)
        throw EArgumentException(QStringLiteral("the ribbon has a skin gallery already"));
    TRow& place = row(tab);
    FSkinButton = new TRibbonButton(true, place.Strip->Row());
    FSkinButton->setObjectName(QStringLiteral("RibbonSkinGallery"));
    FSkinButton->setText(caption);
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

    addToRow(place, FSkinButton);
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
