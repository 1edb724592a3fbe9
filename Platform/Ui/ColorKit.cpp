/*
 * Converts colours between RGB and the integer HLS scale and derives shades from them. AdjustHLS
 * converts to HLS, shifts the values and converts back; LightenColor and DarkenColor are the same
 * trip with only a luminance delta. BlendColor and GrayColor work on the RGB channels directly,
 * and GrayBitmap applies GrayColor to each pixel. No state is kept between calls.
 */
#include "Platform/Ui/ColorKit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int RGBMAX = 255;
constexpr int UNDEFINED_HUE = HLSMAX * 2 / 3;

int clampHls(int v) {
    return std::clamp(v, 0, HLSMAX);
}

// One channel from the two magic values and a hue, on the 0-240 scale.
int hueToRGB(int n1, int n2, int hue) {
    // One wrap is enough: ColorHLSToRGB passes a hue of 0-239 shifted by at most 80, so the value
    // lies between -80 and 319.
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    // Rising sixth of the circle: with n1 = 0, n2 = 240 and hue 20 the result is (4800 + 20) / 40
    // = 120, half way up.
    if (hue < HLSMAX / 6)
        return n1 + (((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6));
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < HLSMAX * 2 / 3)
        return n1 + (((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6));
    return n1;
}

int toChannel(int v) {
    return std::clamp(v, 0, RGBMAX);
}

} // namespace

THLS ColorRGBToHLS(const QColor& color) {
    const int r = color.red(), g = color.green(), b = color.blue();
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    THLS out;
    out.Luminance = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
    if (cMax == cMin) {
        out.Saturation = 0;
        out.Hue = UNDEFINED_HUE;
        return out;
    }
    const int delta = cMax - cMin;
    if (out.Luminance <= HLSMAX / 2)
        out.Saturation = (delta * HLSMAX + (cMax + cMin) / 2) / (cMax + cMin);
    else
        out.Saturation = (delta * HLSMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
    // Each delta says how far a channel lies below the maximum, scaled to 0-40, one sixth of the
    // hue circle.
    const int rDelta = ((cMax - r) * (HLSMAX / 6) + delta / 2) / delta;
    const int gDelta = ((cMax - g) * (HLSMAX / 6) + delta / 2) / delta;
    const int bDelta = ((cMax - b) * (HLSMAX / 6) + delta / 2) / delta;
    int hue;
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HLSMAX / 3 + rDelta - bDelta;
    else
        hue = 2 * HLSMAX / 3 + gDelta - rDelta;
    // Magenta (255, 0, 255) takes the red branch with bDelta 0 and gDelta 40, so its hue is -40
    // and wraps to 200.
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    out.Hue = hue;
    out.Saturation = clampHls(out.Saturation);
    return out;
}

QColor ColorHLSToRGB(int hue, int luminance, int saturation) {
    luminance = clampHls(luminance);
    saturation = clampHls(saturation);
    if (saturation == 0) {
        const int v = toChannel(luminance * RGBMAX / HLSMAX);
        return QColor(v, v, v);
    }
    // The remainder keeps the sign of a negative hue, hence the second step: -10 becomes 230, and
    // 240 becomes 0.
    hue = ((hue % HLSMAX) + HLSMAX) % HLSMAX;
    int magic2;
    if (luminance <= HLSMAX / 2)
        magic2 = (luminance * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX;
    else
        magic2 = luminance + saturation - (luminance * saturation + HLSMAX / 2) / HLSMAX;
    // magic2 is the highest channel and magic1 the lowest; the luminance is their mean.
    const int magic1 = 2 * luminance - magic2;
    const int r = (hueToRGB(magic1, magic2, hue + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int g = (hueToRGB(magic1, magic2, hue) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int b = (hueToRGB(magic1, magic2, hue - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    return QColor(toChannel(r), toChannel(g), toChannel(b));
}

QColor AdjustHLS(const QColor& color, int hueDelta, int luminanceDelta, int saturationDelta) {
    THLS hls = ColorRGBToHLS(color);
    // A grey has saturation 0, so turning its hue alone leaves it grey.
    hls.Hue = (((hls.Hue + hueDelta) % HLSMAX) + HLSMAX) % HLSMAX;
    hls.Luminance = clampHls(hls.Luminance + luminanceDelta);
    hls.Saturation = clampHls(hls.Saturation + saturationDelta);
    return ColorHLSToRGB(hls);
}

QColor LightenColor(const QColor& color, int steps) {
    return AdjustHLS(color, 0, steps, 0);
}

QColor DarkenColor(const QColor& color, int steps) {
    return AdjustHLS(color, 0, -steps, 0);
}

QColor BlendColor(const QColor& color1, const QColor& color2, double percent) {
    // Round half to even, as the percentages of the callers (20, 30, 75) were tuned with.
    const int p = static_cast<int>(std::nearbyint(percent * 2.55)) & 0xFF;
    // The shift rounds down for negative differences too: with p = 51, blending 255 over 0 gives
    // 50, and 0 over 255 gives 255 - 51 = 204.
    auto channel = [p](int c1, int c2) { return (c2 + (((c1 - c2) * p) >> 8)) & 0xFF; };
    return QColor(channel(color1.red(), color2.red()), channel(color1.green(), color2.green()),
                  channel(color1.blue(), color2.blue()));
}

QColor GrayColor(const QColor& color) {
    const int sum = color.red() + color.green() + color.blue();
    const int level = static_cast<int>(std::lround(sum / 3.0)) / 2 + 96;
    return QColor(level, level, level);
}

void GrayBitmap(QImage& image) {
    if (image.isNull())
        return;
    // The loop reads each line as 32-bit QRgb values, so other formats are converted first,
    // premultiplied ones included.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const QColor gray = GrayColor(QColor::fromRgb(px));
            // GrayColor returns an opaque colour, so the alpha is taken from the source pixel.
            line[x] = qRgba(gray.red(), gray.green(), gray.blue(), qAlpha(px));
        }
    }
}
