/*
 * Checks the two name lookups for field types against each other and then the normaliser for
 * decimal text. Names are read in both directions, so a table entry out of step with the
 * enumeration shows as a failed round trip. Decimal spellings are run from a table in which a null
 * result marks text that must be refused.
 */
#include "Platform/Data/FieldTypes.h"
#include "Platform/Data/DataConvert.h"

#include <gtest/gtest.h>

TEST(FieldTypes, NameTablesRoundTrip) {
    // The cast relies on the enumeration running from 0 to FieldTypeCount - 1 without gaps.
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
    // An unknown plain name falls back to ftUnknown, while an unknown member name yields an empty
    // optional.
    EXPECT_EQ(FieldTypeFromName(u"NoSuchType"), TFieldType::ftUnknown);
    EXPECT_FALSE(FieldTypeFromMemberName(u"ftNothing").has_value());
    EXPECT_EQ(FieldTypeMemberName(TFieldType::ftSingle), QStringLiteral("ftSingle"));
}

TEST(DecimalText, NormalisesEverySpellingTheSameWay) {
    struct Case {
        const char* text;
        const char* normal; // nullptr: not a decimal
    };
    const Case cases[] = {
        {"12.50", "12.50"}, {"-12.50", "-12.50"},   {"+7", "7"},
        {"007", "7"},       {"000", "0"},           {"-0", "0"},
        {"-0.00", "-0.00"}, {".5", "0.5"},          {"-.5", "-0.5"},
        {"12.", "12"},      {"0012.340", "12.340"}, {" 12.5 ", "12.5"},
        {"1e3", "1000"},    {"-2.5E-1", "-0.25"},   {"", nullptr},
        {".", nullptr},     {"-", nullptr},         {"1.2.3", nullptr},
        {"12a", nullptr},   {"١٢", nullptr},        {"+-1", nullptr},
        {"1 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString normal;
        const bool ok = DataConvert::TryNormaliseDecimal(QString::fromUtf8(c.text), normal);
        // Compares acceptance first, because normal is only meaningful on success and c.normal may
        // be null.
        ASSERT_EQ(ok, c.normal != nullptr);
        if (ok) {
            EXPECT_EQ(normal.toStdString(), c.normal);
        }
    }
}
