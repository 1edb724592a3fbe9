#include "Platform/Ui/GrayImageList.h"
#include "Platform/Ui/ColorKit.h"

#include <gtest/gtest.h>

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

TEST(GrayImageListTest, EmptyListGivesEmptyList) {
    TImageList list(16, 16);
    EXPECT_EQ(MakeGrayImageList(list)->Count(), 0);
}

} // namespace
