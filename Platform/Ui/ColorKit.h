#pragma once
// Colour arithmetic shared by the skins, the palette of the style module and the image lists.
//
// Contract:
// - HLS values use the integer scale 0-240 for hue, luminance and saturation (HLSMAX 240, RGB
//   channels 0-255). ColorRGBToHLS and ColorHLSToRGB follow the classic integer algorithm of that
//   scale: luminance = trunc(((max + min) * 240 + 255) / 510); a grey has saturation 0 and the
//   undefined hue 160. The 240-step scale is coarser than 255: a round trip comes back within three
//   steps per channel.
// - LightenColor / DarkenColor ("highlight" and "shadow" colours) move the HLS luminance by the
//   given number of steps, kept to 0-240, hue and saturation unchanged. A negative step moves the
//   other way.
// - AdjustHLS moves hue (wrapping round 240), luminance and saturation (each kept to 0-240).
// - BlendColor(c1, c2, percent): per channel c2 + (((c1 - c2) * p) >> 8) with an arithmetic shift,
//   kept to 8 bits, where p = round(percent * 2.55) kept to 8 bits. 100 gives (almost) c1, 0 c2.
// - GrayColor(c): every channel round((R + G + B) / 3) div 2 + 96, so greys stay in 96-223.
// - GrayBitmap(image): every pixel replaced by its GrayColor; alpha is kept.
// Colours carry no alpha here: results are opaque.
#include <QColor>
#include <QImage>

inline constexpr int HLSMAX = 240;

struct THLS {
    int Hue = 0;
    int Luminance = 0;
    int Saturation = 0;
    bool operator==(const THLS&) const = default;
};

THLS ColorRGBToHLS(const QColor& color);
QColor ColorHLSToRGB(int hue, int luminance, int saturation);
inline QColor ColorHLSToRGB(const THLS& hls) {
    return ColorHLSToRGB(hls.Hue, hls.Luminance, hls.Saturation);
}
inline int ColorLuminance(const QColor& color) {
    return ColorRGBToHLS(color).Luminance;
}
// A ground darker than the middle grey: what decides light pictures and text colours on it.
inline bool IsDarkColor(const QColor& color) {
    return color.isValid() && color.lightness() < 128;
}

QColor LightenColor(const QColor& color, int steps);
QColor DarkenColor(const QColor& color, int steps);
QColor AdjustHLS(const QColor& color, int hueDelta, int luminanceDelta, int saturationDelta);

QColor BlendColor(const QColor& color1, const QColor& color2, double percent);
QColor GrayColor(const QColor& color);
void GrayBitmap(QImage& image);
