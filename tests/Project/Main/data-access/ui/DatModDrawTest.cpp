// The owner-draw of a table name without the skin: colours, the separator and where the names go.
#include "Project/Main/data-access/ui/DatModDraw.h"

#include "Project/Main/data-access/DatMod.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

struct TDrawCase {
    const char* Name;
    bool Focused;
    bool UseTableDef;
};

class TableListDraw : public ::testing::TestWithParam<TDrawCase> {};

// The columns of the image whose every pixel has the colour (text ink never fills a column).
std::vector<int> ColumnsOf(const QImage& img, QRgb colour) {
    std::vector<int> cols;
    for (int x = 0; x < img.width(); ++x) {
        bool all = true;
        for (int y = 0; y < img.height() && all; ++y)
            all = img.pixel(x, y) == colour;
        if (all)
            cols.push_back(x);
    }
    return cols;
}

TEST_P(TableListDraw, FillsTheItemDrawsTheSeparatorAndPlacesTheName) {
    const TDrawCase& c = GetParam();
    TDatMod holder;
    holder.SetMaxDbNameWidth(60);
    QImage img(200, 18, QImage::Format_RGB32);
    img.fill(Qt::red);
    {
        QPainter p(&img);
        DoCmbBoxTableListDrawItem(holder, QStringLiteral("T_ORDER"), p, QRect(10, 0, 180, 18),
                                  c.Focused ? QStyle::State_HasFocus : QStyle::State_None, c.UseTableDef,
                                  false);
    }
    const QRgb back = c.Focused ? qRgb(0, 0, 128) : qRgb(255, 255, 255);
    EXPECT_EQ(img.pixel(5, 9), qRgb(255, 0, 0)) << "painted outside the item";
    EXPECT_EQ(img.pixel(189, 17), back);
    EXPECT_EQ(img.pixel(10, 0), back);
    const std::vector<int> silver = ColumnsOf(img, qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(silver, c.UseTableDef ? std::vector<int>{10 + 60 + 4} : std::vector<int>{});
    // The name's ink starts just right of the item's left edge.
    bool ink = false;
    for (int x = 11; x < 40 && !ink; ++x)
        for (int y = 0; y < 18 && !ink; ++y)
            ink = img.pixel(x, y) != back;
    EXPECT_TRUE(ink);
}

const TDrawCase DrawCases[] = {
    {"Plain", false, false},
    {"Focused", true, false},
    {"WithTableDef", false, true},
    {"FocusedWithTableDef", true, true},
};

INSTANTIATE_TEST_SUITE_P(Items, TableListDraw, ::testing::ValuesIn(DrawCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
