#pragma once
// How much of a picture is drawn: tests of image lists use it to tell a drawn picture from an
// empty one.
#include <QColor>
#include <QImage>

inline int OpaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                ++n;
    return n;
}
