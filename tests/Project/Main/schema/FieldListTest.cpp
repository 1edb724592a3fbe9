#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/IndexFrame.h"

#include <gtest/gtest.h>

TEST(FieldList, ANewListShowsNoTable) {
    TFrameFieldList f;
    EXPECT_EQ(f.TableIndex(), -1);
    EXPECT_EQ(f.FilterTableNo(), -1);
}
