#pragma once
// A list of same-sized images addressed by index, the way menus, tool buttons, tabs and tree nodes
// refer to their pictures ("image 17").
//
// - Every image has exactly Width() x Height() pixels: a larger or smaller one is scaled to fit
//   (aspect kept, centred on a transparent ground).
// - AddMasked / ReplaceMasked make every pixel of the given colour transparent; that is how
//   bitmaps painted on a solid ground become icons.
// - An index outside 0 .. Count()-1 (the -1 of "no image" included) names no image: Image() is
//   null, Draw() draws nothing, Icon() is null. Replace and Delete with such an index raise
//   EArgumentException.
// - Draw(..., enabled = false) draws the disabled look: the image at the same index of
//   DisabledImages() when that list is set and holds one, else the style's greyed rendering.
// - Assign replaces the whole list with the given images (fitted as Add fits them) and emits
//   Changed once, so a list drawn again in other colours refreshes its users once.
// - AssignLazy sets Count() images that are made by the given function when one is first asked for
//   (Image, Icon, Draw): a list of many pictures of which a window shows a few costs only those.
// - Frozen() gives the images as the list holds them at that moment, as a function of the index
//   (a null image outside the list as it was); later changes of the list do not reach it. An image
//   still to be made is made when the list or the function first asks for it, once for both. A
//   copy that greys the pictures, say, then costs only the pictures it shows.
// - Changed() is emitted after every change, so widgets that show images of the list refresh.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

class TImageList : public QObject {
    Q_OBJECT
public:
    TImageList(int width, int height, QObject* parent = nullptr);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return {FWidth, FHeight}; }
    int Count() const { return int(FStore->Images.size()); }

    // Each returns the index of the new image.
    int Add(const QImage& image);
    int AddMasked(const QImage& image, const QColor& transparentColor);
    int AddIcon(const QIcon& icon);
    void Replace(int index, const QImage& image);
    void ReplaceMasked(int index, const QImage& image, const QColor& transparentColor);
    void Delete(int index);
    void Clear();
    void Assign(const std::vector<QImage>& images);
    void AssignLazy(int count, std::function<QImage(int)> make);

    QImage Image(int index) const;
    std::function<QImage(int)> Frozen() const;
    // Normal and disabled pixmaps of the image, for actions and buttons, as the list holds them
    // now; they are drawn when the icon is first shown.
    QIcon Icon(int index) const;
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

    // Not owned; cleared when that list is destroyed.
    TImageList* DisabledImages() const { return FDisabledImages; }
    void SetDisabledImages(TImageList* list);

signals:
    void Changed();

private:
    QImage fitted(const QImage& image) const { return fitImage(image, Size()); }
    static QImage fitImage(const QImage& image, QSize size);
    QImage disabledImage(int index) const;
    void checkIndex(int index) const;
    // The images, shared with the functions Frozen() gave out until the list changes (each change
    // first takes a copy of its own when the store is shared), so an image made for one of them is
    // made once for all.
    struct TStore {
        std::vector<QImage> Images;
        // Per index: still to be made by Make. Empty when nothing is pending.
        std::vector<bool> Pending;
        std::function<QImage(int)> Make;
        QSize Size;
        // The image at a valid index, made now when it is still to be made.
        const QImage& Image(int index);
    };
    const QImage& image(int index) const { return FStore->Image(index); }
    TStore& store(); // the store, unshared, for a change
    void makeAll();

    int FWidth;
    int FHeight;
    std::shared_ptr<TStore> FStore;
    QPointer<TImageList> FDisabledImages;
};

// The image with every pixel of colour key (alpha ignored) made fully transparent.
QImage MaskedImage(const QImage& image, const QColor& key);
