/*
 * Checks how thousand separators get into number text, first through the free function and then
 * through a column's own setting.
 */
#include "Platform/Grid/GridDisplayText.h"

#include <gtest/gtest.h>

namespace {

TEST(GridDisplayText, ThousandSeparatorsGoIntoTheIntegerPartOnly) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"0", "0"},
        {"123", "123"},
        {"1234", "1,234"},
        {"-1234567", "-1,234,567"},
        {"+1234.5678", "+1,234.5678"},
        {"  1234  ", "  1,234  "},
        {"1234567E+1234", "1,234,567E+1234"},
        {"1.5e10", "1.5e10"},
        {"123456.", "123,456."},
        {"", ""},
        {"NaN", "NaN"},
    };
    // Grouping works on the text alone: sign, padding, fraction and exponent pass through, so
    // 1234567E+1234 keeps its exponent ungrouped and NaN comes back as it was.
    for (const auto& c : cases)
        EXPECT_EQ(GridThousandSeparated(QString::fromLatin1(c.In), u',', u'.'), QString::fromLatin1(c.Out))
            << c.In;
}

TEST(GridDisplayText, AColumnGroupsOnlyWhenItAsks) {
    TGridColumn column;
    EXPECT_EQ(GridColumnDisplayText(column, QStringLiteral("12345")), QStringLiteral("12345"));
    column.Properties.ThousandSeparator = true;
    EXPECT_EQ(GridColumnDisplayText(column, QStringLiteral("12345")), QStringLiteral("12,345"));
}

} // namespace
