#include "Platform/Ui/GrayImageList.h"

#include "Platform/Ui/ColorKit.h"

#include <QPainter>

std::unique_ptr<TImageList> MakeGrayImageList(const TImageList& list, QObject* parent) {
    auto gray = std::make_unique<TImageList>(list.Width(), list.Height(), parent);
    // Greyed when first shown: a window shows few of a large list's pictures disabled, and drawing
    // them all would draw every picture of the list at start-up.
    gray->AssignLazy(list.Count(), [source = list.Frozen(), size = list.Size()](int index) {
        const QColor ground = QColor::fromRgb(GrayImageGround);
        QImage image(size, QImage::Format_RGB32);
        image.fill(ground);
        {
            QPainter painter(&image);
            painter.drawImage(0, 0, source(index));
        }
        GrayBitmap(image);
        return MaskedImage(image, GrayColor(ground));
    });
    return gray;
}
