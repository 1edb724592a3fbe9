#include "Platform/Data/FieldTypes.h"

#include <gtest/gtest.h>

TEST(FieldTypes, NameTablesRoundTrip) {
    for (int i = 0; i < FieldTypeCount; ++i) {
        auto t = TFieldType(i);
        SCOPED_TRACE(FieldTypeMemberName(t).toStdString());
        EXPECT_EQ(FieldTypeFromMemberName(FieldTypeMemberName(t)), t);
        EXPECT_TRUE(FieldTypeMemberName(t).startsWith(QLatin1String("ft")));
    }
    EXPECT_EQ(FieldTypeName(TFieldType::ftTimeStamp), QStringLiteral("SQLTimeStamp"));
    EXPECT_EQ(FieldTypeName(TFieldType::ftFMTBcd), QStringLiteral("FMTBcdField"));
    EXPECT_EQ(FieldTypeName(TFieldType::ftLargeint), QStringLiteral("LargeInt"));
    EXPECT_EQ(FieldTypeName(TFieldType::ftWideString), QStringLiteral("WideString"));
    EXPECT_EQ(FieldTypeFromName(u"SQLTimeStamp"), TFieldType::ftTimeStamp);
    EXPECT_EQ(FieldTypeFromName(u"NoSuchType"), TFieldType::ftUnknown);
    EXPECT_FALSE(FieldTypeFromMemberName(u"ftNothing").has_value());
    EXPECT_EQ(FieldTypeMemberName(TFieldType::ftSingle), QStringLiteral("ftSingle"));
}
