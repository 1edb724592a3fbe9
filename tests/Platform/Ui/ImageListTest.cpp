/*
 * Tests the image list through its public calls, mostly by painting plain colours in and reading
 * single pixels back. The first tests fix the basic rules: scaling to the list's size, indexes
 * outside the list, colour keys, drawing, disabled pictures and change signals. The later ones use
 * makers that record their calls, to show that a lazy picture is made on first use and then shared
 * by the list, its frozen copies and its icons. Frozen copies and icons are also checked to keep
 * the pictures of the moment they were taken while the list changes underneath.
 */
#include "Platform/Ui/ImageList.h"

#include "Platform/Core/Exception.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The format has an alpha channel, so a transparent fill stays transparent.
QImage solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

// The white ground lets a test tell pixels that were painted from pixels that were left alone.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

TEST(ImageList, ImagesTakeTheListSizeAndIndexesCountFromZero) {
    TImageList list(16, 16);
    EXPECT_EQ(list.Add(solid(16, 16, Qt::red)), 0);
    EXPECT_EQ(list.Add(solid(32, 32, Qt::green)), 1);
    // Doubling 8x4 gives 16x8, which centred in 16x16 covers rows 4 to 11. That is why (8, 8) is
    // blue below while (8, 0) is still transparent.
    EXPECT_EQ(list.Add(solid(8, 4, Qt::blue)), 2);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Image(i).size(), QSize(16, 16)) << "image " << i;
    EXPECT_EQ(list.Image(1).pixelColor(8, 8), QColor(Qt::green));
    // A wide image keeps its aspect: it fills the width, centred on a transparent ground.
    EXPECT_EQ(list.Image(2).pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(list.Image(2).pixelColor(8, 0).alpha(), 0);
}

TEST(ImageList, IndexOutsideTheListNamesNoImage) {
    TImageList list(16, 16);
    list.Add(solid(16, 16, Qt::red));
    // With one image in the list these are just below the range, just past its end and far
    // outside. Reading and drawing tolerate such an index and give nothing, whereas changing the
    // list through it throws.
    for (int index : {-1, 1, 100}) {
        EXPECT_TRUE(list.Image(index).isNull()) << index;
        EXPECT_TRUE(list.Icon(index).isNull()) << index;
        QImage target = canvas(16, 16);
        QPainter p(&target);
        list.Draw(p, 0, 0, index);
        p.end();
        EXPECT_EQ(target.pixelColor(8, 8), QColor(Qt::white)) << index;
        EXPECT_THROW(list.Replace(index, solid(16, 16, Qt::blue)), EArgumentException) << index;
        EXPECT_THROW(list.Delete(index), EArgumentException) << index;
    }
}

TEST(ImageList, NonPositiveSizeIsRefused) {
    EXPECT_THROW(TImageList(0, 16), EArgumentException);
    EXPECT_THROW(TImageList(16, -1), EArgumentException);
}

TEST(ImageList, MaskedAddMakesOnlyTheKeyColourTransparent) {
    QImage image = solid(4, 4, QColor(0xFF, 0x00, 0xFF));
    image.setPixelColor(1, 1, QColor(0x10, 0x20, 0x30));
    image.setPixelColor(2, 2, QColor(0xFF, 0x00, 0xFE)); // one step off the key stays
    TImageList list(4, 4);
    list.AddMasked(image, QColor(0xFF, 0x00, 0xFF));
    const QImage got = list.Image(0);
    EXPECT_EQ(got.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(got.pixelColor(3, 3).alpha(), 0);
    EXPECT_EQ(got.pixelColor(1, 1), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(got.pixelColor(2, 2), QColor(0xFF, 0x00, 0xFE));

    // The same source is masked with another key, so the pixel at (1, 1) vanishes and the old key
    // colour comes back opaque. The new picture replaces the old one completely; no transparency
    // is carried over.
    list.ReplaceMasked(0, image, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(list.Image(0).pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(list.Image(0).pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
}

TEST(ImageList, DrawPutsTheImageAtThePoint) {
    TImageList list(4, 4);
    list.Add(solid(4, 4, Qt::red));
    QImage target = canvas(10, 10);
    QPainter p(&target);
    list.Draw(p, 5, 5, 0);
    p.end();
    // A 4x4 image drawn at (5, 5) covers 5 to 8 in both directions, so 4 and 9 are the nearest
    // diagonal pixels that must stay white.
    EXPECT_EQ(target.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(9, 9), QColor(Qt::white));
}

TEST(ImageList, DisabledDrawingTakesTheDisabledListsImage) {
    TImageList list(4, 4);
    list.Add(solid(4, 4, Qt::red));
    list.Add(solid(4, 4, Qt::green));
    auto gray = std::make_unique<TImageList>(4, 4);
    gray->Add(solid(4, 4, Qt::gray)); // only index 0 has a disabled picture
    list.SetDisabledImages(gray.get());

    QImage target = canvas(4, 4);
    QPainter p(&target);
    list.Draw(p, 0, 0, 0, false);
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::gray));
    // This paints over the gray left by the first draw, so the check against gray below also
    // proves that something was painted for index 1.
    list.Draw(p, 0, 0, 1, false);
    p.end();
    // Without its own disabled picture the style greys the normal one: no longer pure green.
    EXPECT_NE(target.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_NE(target.pixelColor(1, 1), QColor(Qt::gray));

    // The list does not own its disabled list. Once that is destroyed the list must forget it and
    // answer null, not keep a dangling pointer.
    gray.reset();
    EXPECT_EQ(list.DisabledImages(), nullptr);
}

TEST(ImageList, IconCarriesTheNormalAndDisabledPictures) {
    TImageList list(4, 4);
    list.Add(solid(4, 4, Qt::red));
    TImageList gray(4, 4);
    gray.Add(solid(4, 4, Qt::gray));
    list.SetDisabledImages(&gray);
    const QIcon icon = list.Icon(0);
    EXPECT_EQ(icon.pixmap(QSize(4, 4), QIcon::Normal).toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(QSize(4, 4), QIcon::Disabled).toImage().pixelColor(1, 1), QColor(Qt::gray));
}

TEST(ImageList, EveryChangeIsAnnounced) {
    TImageList list(4, 4);
    QSignalSpy spy(&list, &TImageList::Changed);
    list.Add(solid(4, 4, Qt::red));
    list.AddMasked(solid(4, 4, Qt::red), Qt::red);
    list.Replace(0, solid(4, 4, Qt::blue));
    // Index 1 exists only because of the two adds before it, so the order of these calls matters.
    // Five calls must give exactly five signals.
    list.Delete(1);
    list.Clear();
    EXPECT_EQ(spy.count(), 5);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, DeleteShiftsTheLaterImagesDown) {
    TImageList list(4, 4);
    list.Add(solid(4, 4, Qt::red));
    list.Add(solid(4, 4, Qt::green));
    list.Add(solid(4, 4, Qt::blue));
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Image(1).pixelColor(0, 0), QColor(Qt::blue));
}

// A lazy list makes each image once, when it is first asked for, and nothing it is not asked for;
// every change keeps each image at its own index.
TEST(ImageList, LazyImagesAreMadeOnceWhenFirstAskedFor) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    std::vector<int> made;
    TImageList list(4, 4);
    QSignalSpy changed(&list, &TImageList::Changed);
    // The maker captures the vector by reference and runs long after this call, so the vector is
    // declared before the list and outlives it. Its 8x8 result also shows that lazy images are
    // brought to the list's size.
    list.AssignLazy(4, [&](int i) {
        made.push_back(i);
        return solid(8, 8, colours[i]);
    });
    EXPECT_EQ(list.Count(), 4);
    // Four images are assigned, yet the change is announced once for the whole set.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(made.empty());

    EXPECT_EQ(list.Image(2).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(list.Image(2).size(), QSize(4, 4));
    QImage target = canvas(4, 4);
    {
        QPainter p(&target);
        list.Draw(p, 0, 0, 2);
    }
    EXPECT_FALSE(list.Icon(2).isNull());
    // Image was asked twice, then Draw and Icon, all for index 2, and the maker ran a single time.
    EXPECT_EQ(made, std::vector<int>{2});
    EXPECT_TRUE(list.Image(7).isNull());

    // Index 0 had not been made yet. Replacing it drops the pending work, so the maker is still
    // never called for 0.
    list.Replace(0, solid(4, 4, Qt::black));
    EXPECT_EQ(list.Image(0).pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(made, std::vector<int>{2});

    // The list goes from black, green, blue, yellow to black, blue, yellow. Yellow is still unmade
    // and now stands at index 2, but its maker must still be called with its first number, 3, to
    // pick the right colour.
    list.Delete(1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Image(1).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(list.Image(2).pixelColor(1, 1), QColor(Qt::yellow));
    EXPECT_EQ(list.Add(solid(4, 4, Qt::white)), 3);
    EXPECT_EQ(list.Image(3).pixelColor(1, 1), QColor(Qt::white));

    // A new lazy set replaces the old one, and a plain Assign after it keeps nothing pending.
    made.clear();
    list.AssignLazy(2, [&](int i) {
        made.push_back(i);
        return solid(4, 4, i ? Qt::cyan : Qt::magenta);
    });
    EXPECT_EQ(list.Image(1).pixelColor(1, 1), QColor(Qt::cyan));
    // Index 0 of the lazy set was never asked for and is dropped here, so the recorded calls below
    // hold only 1.
    list.Assign({solid(4, 4, Qt::gray)});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Image(0).pixelColor(1, 1), QColor(Qt::gray));
    EXPECT_EQ(made, std::vector<int>{1});
}

} // namespace

namespace {

// A frozen copy keeps the images as they were when it was taken, and an image still to be made is
// made once, whether the list or the copy asks for it first.
TEST(ImageList, FrozenCopyKeepsTheImagesOfItsMomentAndSharesWhatIsMade) {
    std::vector<int> made;
    TImageList list(4, 4);
    list.AssignLazy(3, [&](int i) {
        made.push_back(i);
        return solid(4, 4, i == 0 ? Qt::red : i == 1 ? Qt::green : Qt::blue);
    });
    // The copy is a callable that takes an index and returns the image. Taking it makes nothing.
    const auto frozen = list.Frozen();
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(frozen(1).pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(list.Image(1).pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(list.Image(0).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(frozen(0).pixelColor(1, 1), QColor(Qt::red));
    // The copy asked first for 1 and the list first for 0, which gives this order. The second
    // request for each, from the other side, adds no call.
    EXPECT_EQ(made, (std::vector<int>{1, 0})) << "each made once, for the list and the copy alike";
    EXPECT_TRUE(frozen(3).isNull());
    EXPECT_TRUE(frozen(-1).isNull());

    // Changes of every kind leave the copy as it was.
    list.Replace(0, solid(4, 4, Qt::black));
    list.Delete(1);
    list.Add(solid(4, 4, Qt::white));
    EXPECT_EQ(list.Image(0).pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(list.Image(1).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(frozen(0).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(frozen(1).pixelColor(1, 1), QColor(Qt::green));
    // The list has moved blue to index 1 by now, but the copy goes on counting as it did when
    // taken and still finds it at 2.
    EXPECT_EQ(frozen(2).pixelColor(1, 1), QColor(Qt::blue));
    // The list now drops its whole former set, so the copy can answer below only if it keeps its
    // images alive by itself.
    list.AssignLazy(1, [](int) { return solid(4, 4, Qt::cyan); });
    list.Clear();
    EXPECT_EQ(frozen(2).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(frozen(0).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(std::count(made.begin(), made.end(), 0), 1) << "made once for the list and the copy";
    EXPECT_EQ(std::count(made.begin(), made.end(), 1), 1) << "made once for the list and the copy";
}

// The disabled look of a list without disabled pictures of its own: the style's greying.
QPixmap styleDisabled(const QImage& image) {
    QStyleOption option;
    // The style takes the colours for greying from the option's palette, so the application's own
    // palette is put in for the comparison.
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option);
}

// A list's icon draws its pictures when first shown, and then answers every question as the plain
// icon of the two pictures does: same pixmaps at every size and mode, same painting.
TEST(ImageList, IconIsDrawnWhenShownAndLooksAsThePlainIconOfItsPictures) {
    int made = 0;
    TImageList list(16, 16);
    // The off-centre rectangle and the diagonal on a transparent ground make a shifted, mirrored
    // or badly scaled picture differ from the expected one. The fill colour tells the two indexes
    // apart.
    list.AssignLazy(2, [&](int i) {
        ++made;
        QImage image = solid(16, 16, Qt::transparent);
        QPainter p(&image);
        p.fillRect(2, 3, 9, 11, i ? QColor(Qt::darkGreen) : QColor(30, 90, 200));
        p.setPen(Qt::red);
        p.drawLine(0, 15, 15, 0);
        return image;
    });
    TImageList disabled(16, 16);
    disabled.Add(solid(16, 16, Qt::gray)); // only index 0 has a disabled picture of its own

    // Of the four combinations only index 0 with the disabled list set takes the gray picture; the
    // other three fall back to the style's greying.
    for (bool ownDisabled : {false, true}) {
        list.SetDisabledImages(ownDisabled ? &disabled : nullptr);
        for (int index : {0, 1}) {
            // The count restarts for each icon. In the second round the list already holds the
            // pictures and the maker is not called at all, which is why the check below allows
            // fewer than one.
            made = 0;
            const QIcon icon = list.Icon(index);
            EXPECT_FALSE(icon.isNull());
            QIcon plain;
            plain.addPixmap(QPixmap::fromImage(list.Image(index)), QIcon::Normal);
            plain.addPixmap(ownDisabled && index == 0 ? QPixmap::fromImage(disabled.Image(0))
                                                      : styleDisabled(list.Image(index)),
                            QIcon::Disabled);
            const auto where = [&](int size, int mode) {
                return ::testing::Message() << "own disabled " << ownDisabled << ", index " << index
                                            << ", size " << size << ", mode " << mode;
            };
            // This covers the pictures' own size, two smaller ones that need scaling down, and a
            // larger one.
            for (int size : {16, 8, 12, 32}) {
                for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    EXPECT_EQ(icon.actualSize(QSize(size, size), mode),
                              plain.actualSize(QSize(size, size), mode))
                        << where(size, mode);
                    EXPECT_EQ(icon.pixmap(size, mode).toImage(), plain.pixmap(size, mode).toImage())
                        << where(size, mode);
                    QImage drawn = canvas(40, 40);
                    QImage expected = canvas(40, 40);
                    {
                        // The inner block ends both painters before the images are compared. The
                        // target is two pixels taller than wide, so the centring is tested too;
                        // the largest reaches 35 across and 38 down and still fits the canvas.
                        QPainter p(&drawn);
                        icon.paint(&p, QRect(3, 4, size, size + 2), Qt::AlignCenter, mode);
                        QPainter q(&expected);
                        plain.paint(&q, QRect(3, 4, size, size + 2), Qt::AlignCenter, mode);
                    }
                    EXPECT_EQ(drawn, expected) << where(size, mode);
                }
            }
            EXPECT_EQ(icon.availableSizes(QIcon::Normal), plain.availableSizes(QIcon::Normal));
            EXPECT_EQ(icon.availableSizes(QIcon::Disabled), plain.availableSizes(QIcon::Disabled));
            EXPECT_LE(made, 1) << "the picture is made once, when first shown";
        }
    }

    // Made and never shown: nothing is drawn. Shown after the list changed: the pictures of the
    // moment it was made.
    TImageList fresh(16, 16);
    int freshMade = 0;
    fresh.AssignLazy(1, [&](int) {
        ++freshMade;
        return solid(16, 16, Qt::red);
    });
    const QIcon early = fresh.Icon(0);
    EXPECT_EQ(freshMade, 0);
    fresh.Replace(0, solid(16, 16, Qt::blue));
    // The icon was taken before the replacement, so it runs the old maker now and shows red,
    // although the list already holds blue.
    EXPECT_EQ(early.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(fresh.Icon(0).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // The single call came from the early icon. The second icon uses the replaced picture, which
    // needs no maker.
    EXPECT_EQ(freshMade, 1);
    // A copy of the icon that gains a picture keeps the others.
    QIcon copy = early;
    // QIcon shares its data between copies until one is changed, so adding here must split the
    // copy off together with its 16 px picture.
    copy.addPixmap(QPixmap::fromImage(solid(32, 32, Qt::green)));
    EXPECT_EQ(copy.pixmap(32).toImage().pixelColor(16, 16), QColor(Qt::green));
    EXPECT_EQ(copy.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // The early icon did not gain the green picture: asked for 32 it still gives its own 16 px
    // one, as icons are not scaled up.
    EXPECT_EQ(early.pixmap(32).size(), QSize(16, 16));
}

} // namespace
