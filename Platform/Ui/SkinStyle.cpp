/*
 * Draws widgets in one skin's colours and metrics on top of Fusion, and keeps standard icons so
 * that they are not made again. The overrides answer for the parts a skin describes and pass the
 * rest to the base style through QProxyStyle. For header and grid colours a dynamic property on
 * the widget is asked first, then the skin.
 */
#include "Platform/Ui/SkinStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QWidget>

namespace {

// The fallback is used for a null widget, an unset property and a value that does not convert to a
// valid colour.
QColor propertyColor(const QWidget* widget, const char* name, const QColor& fallback) {
    if (widget) {
        const QVariant v = widget->property(name);
        if (v.isValid() && v.value<QColor>().isValid())
            return v.value<QColor>();
    }
    return fallback;
}

} // namespace

TIconCachingStyle::TIconCachingStyle(QStyle* base) : QProxyStyle(base) {}

// The style keeps its own copy of the skin, so it does not depend on the registry entry staying in
// place.
TSkinStyle::TSkinStyle(const TSkin& skin)
    : TIconCachingStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FSkin(skin) {
    setObjectName(skin.Name);
}

QPalette TSkinStyle::standardPalette() const {
    return FSkin.Palette();
}

int TSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return FSkin.Metrics.ScrollBarExtent;
    case PM_HeaderMargin:
        return FSkin.Metrics.HeaderMargin;
    case PM_DefaultFrameWidth:
        return FSkin.Metrics.DefaultFrameWidth;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int TSkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    // A style hint is an int, so the colour travels as its 32 ARGB bits. Opaque red, 0xFFFF0000,
    // becomes -65536, and the bits survive when the view turns it back into a colour.
    if (hint == SH_Table_GridLineColor) {
        const QColor fallback =
            FSkin.Colors.VGridLine.isValid() ? FSkin.Colors.VGridLine : FSkin.Colors.Border;
        return static_cast<int>(propertyColor(widget, SkinGridColorProperty, fallback).rgba());
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // The section is painted completely here and the base style is not called, so no Fusion
    // gradient or bevel covers the fill.
    if (element == CE_HeaderSection) {
        const QColor fill = propertyColor(widget, SkinHeaderColorProperty, FSkin.Colors.Header);
        painter->save();
        painter->fillRect(option->rect, fill);
        painter->setPen(FSkin.Colors.VGridLine.isValid() ? FSkin.Colors.VGridLine : FSkin.Colors.Border);
        const QRect r = option->rect;
        // Only the bottom and right edges are drawn, so neighbouring sections share a single line
        // instead of showing two side by side.
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
        return;
    }
    if (element == CE_HeaderLabel) {
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            // The option is const, so the text colour goes into a copy. The base style draws the
            // label with the ButtonText role.
            QStyleOptionHeader copy(*header);
            const QColor text = propertyColor(widget, SkinHeaderTextColorProperty, FSkin.Colors.HeaderText);
            copy.palette.setColor(QPalette::ButtonText, text);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QIcon TIconCachingStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                      const QWidget* widget) const {
    // With an option the base style may read any of it; of the icons asked for with one, only the
    // tool bar's extension arrows are asked for often (every tool bar makes its button), and those
    // read nothing of the option but its direction.
    const bool extension = standardIcon == SP_ToolBarHorizontalExtensionButton ||
                           standardIcon == SP_ToolBarVerticalExtensionButton;
    if (option && !extension)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const Qt::LayoutDirection direction = option ? option->direction : QGuiApplication::layoutDirection();
    // The line breaks keep the parts from running together: icon 3, left to right (0), no option
    // and theme "x" give 3, 0, - and x on separate lines. Having the theme name in the key means a
    // theme change leads to new entries, while the old ones stay in the hash.
    const QString key = QString::number(int(standardIcon)) + u'\n' + QString::number(int(direction)) + u'\n' +
                        (option ? u'o' : u'-') + u'\n' + QIcon::themeName();
    auto it = FStandardIcons.constFind(key);
    // The base style is asked only on a miss; the icon is then stored and returned from the hash.
    if (it == FStandardIcons.constEnd())
        it = FStandardIcons.insert(key, QProxyStyle::standardIcon(standardIcon, option, widget));
    return *it;
}
