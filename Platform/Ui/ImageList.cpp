#include "Platform/Ui/ImageList.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), FWidth(width), FHeight(height) {
    if (width <= 0 || height <= 0)
        throw EArgumentException(
            QStringLiteral("an image list needs a positive size, not %1 x %2").arg(width).arg(height));
}

QImage MaskedImage(const QImage& image, const QColor& key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = key.rgb() & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == k)
                line[x] = 0;
    }
    return out;
}

QImage TImageList::fitted(const QImage& image) const {
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.size() == Size() || src.isNull()) {
        if (src.isNull()) {
            src = QImage(Size(), QImage::Format_ARGB32_Premultiplied);
            src.fill(Qt::transparent);
        }
        return src;
    }
    QImage out(Size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QImage scaled = src.scaled(Size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((FWidth - scaled.width()) / 2, (FHeight - scaled.height()) / 2, scaled);
    return out;
}

void TImageList::checkIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EArgumentException(
            QStringLiteral("image index %1 is outside the list (%2 images)").arg(index).arg(Count()));
}

const QImage& TImageList::image(int index) const {
    if (!FPending.empty() && FPending[size_t(index)]) {
        FPending[size_t(index)] = false;
        FImages[size_t(index)] = fitted(FMake(index));
    }
    return FImages[size_t(index)];
}

// Before a change that moves or drops entries, so every pending image keeps its own index.
void TImageList::makeAll() {
    for (int i = 0; i < Count(); ++i)
        image(i);
    FPending.clear();
    FMake = nullptr;
}

int TImageList::Add(const QImage& image) {
    if (!FPending.empty())
        FPending.push_back(false);
    FImages.push_back(fitted(image));
    emit Changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& image, const QColor& transparentColor) {
    return Add(MaskedImage(image, transparentColor));
}

int TImageList::AddIcon(const QIcon& icon) {
    return Add(icon.pixmap(Size()).toImage());
}

void TImageList::Replace(int index, const QImage& image) {
    checkIndex(index);
    FImages[size_t(index)] = fitted(image);
    if (!FPending.empty())
        FPending[size_t(index)] = false;
    emit Changed();
}

void TImageList::ReplaceMasked(int index, const QImage& image, const QColor& transparentColor) {
    Replace(index, MaskedImage(image, transparentColor));
}

void TImageList::Delete(int index) {
    checkIndex(index);
    makeAll();
    FImages.erase(FImages.begin() + index);
    emit Changed();
}

void TImageList::Clear() {
    FImages.clear();
    FPending.clear();
    FMake = nullptr;
    emit Changed();
}

void TImageList::Assign(const std::vector<QImage>& images) {
    std::vector<QImage> fittedImages;
    fittedImages.reserve(images.size());
    for (const QImage& image : images)
        fittedImages.push_back(fitted(image));
    FImages.swap(fittedImages);
    FPending.clear();
    FMake = nullptr;
    emit Changed();
}

void TImageList::AssignLazy(int count, std::function<QImage(int)> make) {
    if (count < 0 || !make)
        throw EArgumentException(QStringLiteral("a lazy image list needs a count and a maker"));
    FMake = std::move(make);
    FImages.assign(size_t(count), QImage());
    FPending.assign(size_t(count), true);
    emit Changed();
}

QImage TImageList::Image(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return image(index);
}

QImage TImageList::disabledImage(int index) const {
    if (FDisabledImages) {
        const QImage own = FDisabledImages->Image(index);
        if (!own.isNull())
            return own;
    }
    const QPixmap normal = QPixmap::fromImage(image(index));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = app->palette();
        return app->style()->generatedIconPixmap(QIcon::Disabled, normal, &option).toImage();
    }
    return image(index);
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image(index)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(disabledImage(index)), QIcon::Disabled);
    return icon;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= Count())
        return;
    painter.drawImage(x, y, enabled ? image(index) : disabledImage(index));
}

void TImageList::SetDisabledImages(TImageList* list) {
    FDisabledImages = list;
    emit Changed();
}
