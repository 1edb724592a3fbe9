#pragma once
// TIconCachingStyle: a style that draws exactly as the style under it, except that a standard icon
// asked for without an option, and the tool bar's extension arrows with one, are made once per
// layout direction and handed out again (every tool bar asks for its extension button's icon,
// which Fusion and the common style read from their image files each time). The native skin runs
// on one of these over the platform's style.
//
// TSkinStyle: the widget style of one skin, Fusion underneath.
//
// Contract:
// - Draws with the skin's palette (standardPalette) and metrics (scroll-bar extent, header
//   margin, frame width); everything else is Fusion's.
// - Header sections are filled with the skin's header colour and text colour. A header view may
//   carry its own colours in the dynamic properties "skinHeaderColor" / "skinHeaderTextColor"
//   (QColor), which win over the skin's (the fixed cells of a drawn grid use them). A table view
//   may carry its grid-line colour in "skinGridColor"; without it the lines take the skin's
//   property-list line colour.
// - The style owns its Fusion base style.
// - Standard icons are cached as TIconCachingStyle does.
#include "Platform/Ui/Skin.h"

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class TIconCachingStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of the base style.
    explicit TIconCachingStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // Keyed by the icon, the layout direction (the option's when one is given) and the icon theme,
    // which are all the base style reads for the icons cached; used on the GUI thread only.
    mutable QHash<QString, QIcon> FStandardIcons;
};

class TSkinStyle : public TIconCachingStyle {
    Q_OBJECT
public:
    explicit TSkinStyle(const TSkin& skin);

    const TSkin& Skin() const { return FSkin; }

    QPalette standardPalette() const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    TSkin FSkin;
};

inline constexpr const char* SkinHeaderColorProperty = "skinHeaderColor";
inline constexpr const char* SkinHeaderTextColorProperty = "skinHeaderTextColor";
inline constexpr const char* SkinGridColorProperty = "skinGridColor";
