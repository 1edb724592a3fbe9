#include "Platform/Ui/SkinStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QWidget>

namespace {

QColor propertyColor(const QWidget* widget, const char* name, const QColor& fallback) {
    if (widget) {
        const QVariant v = widget->property(name);
        if (v.isValid() && v.value<QColor>().isValid())
            return v.value<QColor>();
    }
    return fallback;
}

} // namespace

TSkinStyle::TSkinStyle(const TSkin& skin)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FSkin(skin) {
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
    if (hint == SH_Table_GridLineColor) {
        const QColor fallback =
            FSkin.Colors.VGridLine.isValid() ? FSkin.Colors.VGridLine : FSkin.Colors.Border;
        return static_cast<int>(propertyColor(widget, SkinGridColorProperty, fallback).rgba());
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == CE_HeaderSection) {
        const QColor fill = propertyColor(widget, SkinHeaderColorProperty, FSkin.Colors.Header);
        painter->save();
        painter->fillRect(option->rect, fill);
        painter->setPen(FSkin.Colors.VGridLine.isValid() ? FSkin.Colors.VGridLine : FSkin.Colors.Border);
        const QRect r = option->rect;
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
        return;
    }
    if (element == CE_HeaderLabel) {
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            QStyleOptionHeader copy(*header);
            const QColor text = propertyColor(widget, SkinHeaderTextColorProperty, FSkin.Colors.HeaderText);
            copy.palette.setColor(QPalette::ButtonText, text);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QIcon TSkinStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                               const QWidget* widget) const {
    if (option)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const QString key = QString::number(int(standardIcon)) + u'\n' +
                        QString::number(int(QGuiApplication::layoutDirection())) + u'\n' + QIcon::themeName();
    auto it = FStandardIcons.constFind(key);
    if (it == FStandardIcons.constEnd())
        it = FStandardIcons.insert(key, QProxyStyle::standardIcon(standardIcon, nullptr, widget));
    return *it;
}
