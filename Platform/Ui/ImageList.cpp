/*
 * Keeps a list of pictures fitted to one size and hands them out as images, icons or direct
 * drawing. The pictures live in a TStore that the list shares with the functions from Frozen()
 * and, through them, with icons not yet drawn. Changes to entries go through store(), which first
 * splits off a private copy of a shared store, while Clear, Assign and AssignLazy put a new store
 * in place. Reads go through TStore::Image, which makes a pending picture on first request and
 * keeps it. Pending is either empty or exactly as long as Images.
 */
#include "Platform/Ui/ImageList.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <memory>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), FWidth(width), FHeight(height), FStore(std::make_shared<TStore>()) {
    if (width <= 0 || height <= 0)
        throw EArgumentException(
            QStringLiteral("an image list needs a positive size, not %1 x %2").arg(width).arg(height));
    // The store carries its own copy of the size because it can outlive the list inside a Frozen()
    // function, and pictures made then must still be fitted.
    FStore->Size = Size();
}

// Compares the colour bits alone, so with key FF00FF a half-transparent 80FF00FF pixel is cleared
// too. The work is done in plain ARGB32, since premultiplied pixels hold colours already scaled by
// alpha and would miss the key.
QImage MaskedImage(const QImage& image, const QColor& key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb k = key.rgb() & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        // scanLine detaches the copy from the caller's image, so the argument keeps its pixels
        // even when it was ARGB32 already.
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == k)
                line[x] = 0;
    }
    return out;
}

// Returns an image of exactly the given size. A null image becomes a fully transparent one, so an
// entry that has been fitted is never null.
QImage TImageList::fitImage(const QImage& image, QSize size) {
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.size() == size || src.isNull()) {
        if (src.isNull()) {
            src = QImage(size, QImage::Format_ARGB32_Premultiplied);
            src.fill(Qt::transparent);
        }
        return src;
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QImage scaled = src.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    // Centres the scaled picture: 32 x 16 fitted into 16 x 16 scales to 16 x 8 and is drawn at (0,
    // 4), leaving four transparent rows above and below.
    p.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return out;
}

void TImageList::checkIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EArgumentException(
            QStringLiteral("image index %1 is outside the list (%2 images)").arg(index).arg(Count()));
}

// The index must already be checked by the caller. An empty Pending means every picture is
// present, so it must be tested before Pending is indexed.
const QImage& TImageList::TStore::Image(int index) {
    const auto at = size_t(index);
    if (!Pending.empty() && Pending[at]) {
        // The flag falls before Make runs, so a maker that asks for the same index again gets the
        // still-null entry instead of recursing without end.
        Pending[at] = false;
        Images[at] = fitImage(Make(index), Size);
    }
    return Images[at];
}

// Copying the store copies QImage handles, not pixels, since QImage shares its data. Flags and
// maker are copied too, so both stores can still make what is pending. Every change to an existing
// store has to come through here, or it would show in images frozen earlier.
TImageList::TStore& TImageList::store() {
    if (FStore.use_count() > 1)
        FStore = std::make_shared<TStore>(*FStore);
    return *FStore;
}

// Before a change that moves or drops entries, so every pending image keeps its own index.
void TImageList::makeAll() {
    TStore& s = store();
    for (int i = 0; i < Count(); ++i)
        s.Image(i);
    s.Pending.clear();
    // Nothing is pending any more, so this store lets go of the maker and whatever it captured.
    s.Make = nullptr;
}

int TImageList::Add(const QImage& image) {
    TStore& s = store();
    // Pending must grow with Images while it is in use; the new picture is already there, so its
    // flag is false.
    if (!s.Pending.empty())
        s.Pending.push_back(false);
    s.Images.push_back(fitted(image));
    emit Changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& image, const QColor& transparentColor) {
    // Masks before Add scales: smooth scaling blends the key colour into neighbouring pixels,
    // which would then no longer match it.
    return Add(MaskedImage(image, transparentColor));
}

int TImageList::AddIcon(const QIcon& icon) {
    return Add(icon.pixmap(Size()).toImage());
}

void TImageList::Replace(int index, const QImage& image) {
    checkIndex(index);
    TStore& s = store();
    s.Images[size_t(index)] = fitted(image);
    // Without this a replaced picture that was still pending would be overwritten by the maker on
    // its first use.
    if (!s.Pending.empty())
        s.Pending[size_t(index)] = false;
    emit Changed();
}

void TImageList::ReplaceMasked(int index, const QImage& image, const QColor& transparentColor) {
    Replace(index, MaskedImage(image, transparentColor));
}

void TImageList::Delete(int index) {
    checkIndex(index);
    makeAll();
    // Uses FStore directly because makeAll() has just unshared it and made every picture, so no
    // later entry depends on its old index.
    FStore->Images.erase(FStore->Images.begin() + index);
    emit Changed();
}

void TImageList::Clear() {
    // A fresh store instead of an emptied one, so frozen functions and undrawn icons keep the
    // pictures they were given.
    FStore = std::make_shared<TStore>();
    FStore->Size = Size();
    emit Changed();
}

void TImageList::Assign(const std::vector<QImage>& images) {
    // All images are fitted before the store is exchanged, so the old list stays in place until
    // the new one is complete.
    std::vector<QImage> fittedImages;
    fittedImages.reserve(images.size());
    for (const QImage& image : images)
        fittedImages.push_back(fitted(image));
    FStore = std::make_shared<TStore>();
    FStore->Size = Size();
    FStore->Images.swap(fittedImages);
    emit Changed();
}

// The maker runs later, possibly after the list has gone, because frozen functions and icons share
// its store. Whatever it captures must stay valid that long. Its results are fitted like added
// images, and a null result becomes a transparent picture.
void TImageList::AssignLazy(int count, std::function<QImage(int)> make) {
    if (count < 0 || !make)
        throw EArgumentException(QStringLiteral("a lazy image list needs a count and a maker"));
    FStore = std::make_shared<TStore>();
    FStore->Size = Size();
    FStore->Make = std::move(make);
    FStore->Images.assign(size_t(count), QImage());
    FStore->Pending.assign(size_t(count), true);
    emit Changed();
}

QImage TImageList::Image(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return image(index);
}

std::function<QImage(int)> TImageList::Frozen() const {
    // Capturing the pointer raises the use count, which is what makes the next change copy the
    // store. The range is tested against the captured store, not against Count(), which may differ
    // by then.
    return [store = FStore](int index) {
        if (index < 0 || index >= int(store->Images.size()))
            return QImage();
        return store->Image(index);
    };
}

namespace {

// The disabled look a list without a disabled list of its own takes: the style's greying.
QImage styleDisabledImage(const QImage& normal) {
    // Without a QApplication there is no widget style to ask, and the picture is returned as it
    // is.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = app->palette();
        return app->style()
            ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(normal), &option)
            .toImage();
    }
    return normal;
}

// The icon of one image: the normal and the disabled picture, drawn when the icon is first shown.
// A window makes an icon for each of its many commands while it shows few of them. Until then
// only the frozen images are held; once drawn, everything is asked of the plain two-picture icon
// Qt would have made, so the icon looks and scales as that one does.
class TImageListIconEngine final : public QIconEngine {
public:
    TImageListIconEngine(std::function<QImage()> normal, std::function<QImage()> disabled, QSize size)
        : FNormal(std::move(normal)), FDisabled(std::move(disabled)), FSize(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, icon().pixmap(rect.size(), ratio, mode, state));
    }
    // As the two-picture icon answers it: the picture's size, made smaller to fit.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Answered from the stored size, without drawing the pictures: 32 x 16 asked to fit 16 x
        // 16 gives 16 x 8, while a larger request gives 32 x 16.
        QSize actual = FSize;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        if (!(scale > 1.0))
            return icon().pixmap(size, 1.0, mode, state);
        // The requested size is in device pixels, while QIcon::pixmap takes a logical size and a
        // ratio: 32 x 32 at scale 2 is asked for as 16 x 16 with ratio 2.
        return icon().pixmap(size / scale, scale, mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        icon().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("TImageListIconEngine"); }
    QIconEngine* clone() const override {
        auto* copy = new TImageListIconEngine(FNormal, FDisabled, FSize);
        // A copy of a drawn engine shares its pictures; a copy of an undrawn one has the functions
        // and draws for itself when needed.
        copy->FIcon = FIcon;
        copy->FMade = FMade;
        return copy;
    }

private:
    QIcon& icon() {
        if (!FMade) {
            FMade = true;
            FIcon.addPixmap(QPixmap::fromImage(FNormal()), QIcon::Normal);
            FIcon.addPixmap(QPixmap::fromImage(FDisabled()), QIcon::Disabled);
            // Dropping the functions releases their share of the stores, so a drawn icon no longer
            // forces the lists to copy on the next change.
            FNormal = nullptr;
            FDisabled = nullptr;
        }
        return FIcon;
    }

    std::function<QImage()> FNormal;
    std::function<QImage()> FDisabled;
    QSize FSize;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

// The other list returns a null image for an index it lacks, so with three disabled images index 5
// falls back to the style's greying.
QImage TImageList::disabledImage(int index) const {
    if (FDisabledImages) {
        const QImage own = FDisabledImages->Image(index);
        if (!own.isNull())
            return own;
    }
    return styleDisabledImage(image(index));
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    const std::function<QImage(int)> normal = Frozen();
    // Both lists are frozen now, so later changes to either, or to which list is set, do not reach
    // this icon. An empty function stands for no disabled list.
    const std::function<QImage(int)> disabled = FDisabledImages ? FDisabledImages->Frozen() : nullptr;
    return QIcon(new TImageListIconEngine([normal, index] { return normal(index); },
                                          [normal, disabled, index] {
                                              if (disabled) {
                                                  const QImage own = disabled(index);
                                                  if (!own.isNull())
                                                      return own;
                                              }
                                              return styleDisabledImage(normal(index));
                                          },
                                          Size()));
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
