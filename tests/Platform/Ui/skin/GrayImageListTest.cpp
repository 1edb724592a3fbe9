#include "Platform/Ui/GrayImageList.h"
#include "Platform/Ui/ColorKit.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(GrayImageListTest, SameSizeAndIndexesWithGreyPixelsAndTransparentGround) {
    TImageList list(4, 4);
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::transparent);
    red.setPixel(1, 1, qRgba(255, 0, 0, 255));
    list.Add(red);
    QImage white(4, 4, QImage::Format_ARGB32);
    white.fill(qRgba(255, 255, 255, 255));
    list.Add(white);

    const auto gray = MakeGrayImageList(list);
    ASSERT_EQ(gray->Count(), 2);
    EXPECT_EQ(gray->Size(), list.Size());
    const QImage first = gray->Image(0).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(first.pixel(1, 1), qRgba(138, 138, 138, 255));
    // The transparent parts were drawn on the ground, whose grey is the transparent colour.
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(GrayColor(QColor::fromRgb(GrayImageGround)), QColor(120, 120, 120));
    const QImage second = gray->Image(1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(second.pixel(3, 3), qRgba(223, 223, 223, 255));
}

// The grey copy greys a picture when it is first asked for, from the picture the list held when
// the copy was made: a list drawn again later (in another skin's theme) does not change it.
TEST(GrayImageListTest, GreysEachPictureWhenFirstAskedForFromThePicturesOfItsMoment) {
    std::vector<int> made;
    TImageList list(4, 4);
    list.AssignLazy(3, [&](int i) {
        made.push_back(i);
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(i == 1 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
        return image;
    });
    const auto gray = MakeGrayImageList(list);
    ASSERT_EQ(gray->Count(), 3);
    EXPECT_TRUE(made.empty()) << "nothing is drawn before it is asked for";

    list.AssignLazy(3, [&](int i) {
        made.push_back(10 + i);
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 255, 255));
        return image;
    });
    EXPECT_EQ(gray->Image(1).convertToFormat(QImage::Format_ARGB32).pixel(2, 2), qRgba(223, 223, 223, 255));
    EXPECT_EQ(gray->Image(1).convertToFormat(QImage::Format_ARGB32).pixel(0, 0), qRgba(223, 223, 223, 255));
    EXPECT_EQ(made, std::vector<int>{1});
    EXPECT_EQ(list.Image(1).pixel(2, 2), qRgba(0, 0, 255, 255));
    EXPECT_EQ(gray->Image(1).convertToFormat(QImage::Format_ARGB32).pixel(2, 2), qRgba(223, 223, 223, 255));
    EXPECT_EQ((made), (std::vector<int>{1, 11})) << "each picture is drawn and greyed once";
}

TEST(GrayImageListTest, EmptyListGivesEmptyList) {
    TImageList list(16, 16);
    EXPECT_EQ(MakeGrayImageList(list)->Count(), 0);
}

} // namespace
