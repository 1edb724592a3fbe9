// The merged-area index answers what a look through every area would, overlapping areas of a
// damaged file included, in time that does not grow with the areas.
#include "Platform/Workbook/MergedAreaIndex.h"
#include "Platform/Workbook/Workbook.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

int FirstHolding(const std::vector<TCellArea>& areas, int col, int row) {
    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].Contains(col, row))
            return int(i);
    return -1;
}

std::vector<int> AllMeeting(const std::vector<TCellArea>& areas, int c0, int r0, int c1, int r1) {
    std::vector<int> out;
    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].Right >= c0 && areas[i].Left <= c1 && areas[i].Bottom >= r0 && areas[i].Top <= r1)
            out.push_back(int(i));
    return out;
}

TEST(MergedAreaIndex, AnswersAsALookThroughEveryAreaWould) {
    std::mt19937 random(47);
    struct TShape {
        const char* Name;
        int Areas, Span, Size; // areas within Span x Span cells, each up to Size on a side
    };
    const TShape shapes[] = {
        {"apart", 60, 400, 3},       // small areas, mostly apart
        {"overlapping", 80, 40, 12}, // a damaged file: areas over one another
        {"tall and wide", 30, 300, 250},
        {"one", 1, 10, 3},
    };
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        for (int round = 0; round < 20; ++round) {
            std::vector<TCellArea> areas;
            for (int i = 0; i < shape.Areas; ++i) {
                TCellArea a;
                a.Left = int(random() % unsigned(shape.Span));
                a.Top = int(random() % unsigned(shape.Span));
                a.Right = a.Left + int(random() % unsigned(shape.Size));
                a.Bottom = a.Top + int(random() % unsigned(shape.Size));
                areas.push_back(a);
            }
            TMergedAreaIndex index;
            index.Build(areas);
            const int edge = shape.Span + shape.Size + 2;
            for (int probe = 0; probe < 400; ++probe) {
                const int col = int(random() % unsigned(edge)) - 1, row = int(random() % unsigned(edge)) - 1;
                ASSERT_EQ(index.At(col, row), FirstHolding(areas, col, row)) << col << ":" << row;
            }
            for (int probe = 0; probe < 40; ++probe) {
                const int c0 = int(random() % unsigned(edge)), r0 = int(random() % unsigned(edge));
                const int c1 = c0 + int(random() % 60), r1 = r0 + int(random() % 40);
                std::vector<int> got;
                index.Meeting(c0, r0, c1, r1, got);
                ASSERT_EQ(got, AllMeeting(areas, c0, r0, c1, r1))
                    << c0 << ":" << r0 << " " << c1 << ":" << r1;
            }
        }
    }
    // No areas: nothing anywhere.
    TMergedAreaIndex none;
    none.Build({});
    EXPECT_EQ(none.At(0, 0), -1);
    std::vector<int> got;
    none.Meeting(0, 0, 100, 100, got);
    EXPECT_TRUE(got.empty());
}

} // namespace
