#include "Platform/Ui/GrayImageList.h"

#include "Platform/Ui/ColorKit.h"

#include <QPainter>

std::unique_ptr<TImageList> MakeGrayImageList(const TImageList& list, QObject* parent) {
    auto gray = std::make_unique<TImageList>(list.Width(), list.Height(), parent);
    const QColor ground = QColor::fromRgb(GrayImageGround);
    const QColor transparent = GrayColor(ground);
    for (int i = 0; i < list.Count(); ++i) {
        QImage image(list.Size(), QImage::Format_RGB32);
        image.fill(ground);
        {
            QPainter painter(&image);
            list.Draw(painter, 0, 0, i);
        }
        GrayBitmap(image);
        gray->AddMasked(image, transparent);
    }
    return gray;
}
