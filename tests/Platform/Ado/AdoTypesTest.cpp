// ADO type codes, isolation levels and schema rowset kinds.
#include "Platform/Ado/AdoTypes.h"

#include <gtest/gtest.h>

namespace {

// The unsigned flag picks a different code for the integer types only: 4 gives adInteger or
// adUnsignedInt. Several SQL codes may share one ADO code, as 9 and 91 both give adDBDate, and
// 9999 stands for a code without a mapping, which falls back to adVariant.
TEST(AdoTypes, OdbcSqlTypesMapToTheAdoCodesOfOleDbsOdbcProvider) {
    struct TCase {
        int Sql;
        bool Unsigned;
        int Ado;
    };
    const TCase cases[] = {
        {1, false, adChar},           {12, false, adVarChar},        {-1, false, adLongVarChar},
        {-8, false, adWChar},         {-9, false, adVarWChar},       {-10, false, adLongVarWChar},
        {2, false, adNumeric},        {3, false, adNumeric},         {4, false, adInteger},
        {4, true, adUnsignedInt},     {5, false, adSmallInt},        {5, true, adUnsignedSmallInt},
        {-6, false, adTinyInt},       {-6, true, adUnsignedTinyInt}, {-5, false, adBigInt},
        {-5, true, adUnsignedBigInt}, {7, false, adSingle},          {6, false, adDouble},
        {8, false, adDouble},         {-7, false, adBoolean},        {91, false, adDBDate},
        {9, false, adDBDate},         {92, false, adDBTime},         {10, false, adDBTime},
        {93, false, adDBTimeStamp},   {11, false, adDBTimeStamp},    {-2, false, adBinary},
        {-3, false, adVarBinary},     {-4, false, adLongVarBinary},  {-11, false, adGUID},
        {9999, false, adVariant},
    };
    // The message carries the SQL code and the flag, since a failed row of the table could not be
    // told apart otherwise.
    for (const auto& c : cases)
        EXPECT_EQ(AdoTypeOfOdbcSqlType(c.Sql, c.Unsigned), c.Ado) << c.Sql << (c.Unsigned ? " unsigned" : "");
}

// The length decides nothing between VARCHAR(40) and VARCHAR(255), but TEXT without one is a long
// type. DATE and DATETIME must stay apart although one name begins with the other. REAL gives
// adDouble here, while SQL code 7 above gives adSingle. An empty declaration gives adVariant.
TEST(AdoTypes, DeclaredTypesMapAsJetReportsThem) {
    const std::pair<const char*, int> cases[] = {
        {"TEXT", adLongVarWChar},    {"VARCHAR(40)", adVarWChar}, {"VARCHAR(255)", adVarWChar},
        {"MEMO", adLongVarWChar},    {"INTEGER", adInteger},      {"BIGINT", adBigInt},
        {"REAL", adDouble},          {"DOUBLE", adDouble},        {"NUMERIC(10,2)", adNumeric},
        {"DATETIME", adDBTimeStamp}, {"DATE", adDBDate},          {"BOOLEAN", adBoolean},
        {"CURRENCY", adCurrency},    {"BLOB", adLongVarBinary},   {"", adVariant},
    };
    for (const auto& [declared, ado] : cases)
        EXPECT_EQ(AdoTypeOfDeclaredType(QString::fromLatin1(declared)), ado) << declared;
}

// The size and both ends of the name list are pinned, so adding or moving a level shows up here.
TEST(AdoTypes, IsolationLevelsKeepTheirNamesAndMapToALevelAtLeastAsStrict) {
    ASSERT_EQ(IsolationLevelNames().size(), 9);
    EXPECT_EQ(IsolationLevelNames().front(), QStringLiteral("ilUnspecified"));
    EXPECT_EQ(IsolationLevelNames().back(), QStringLiteral("ilIsolated"));
    TIsolationLevel l{};
    ASSERT_TRUE(IsolationLevelFromName(QStringLiteral("ilCursorStability"), l));
    EXPECT_EQ(l, TIsolationLevel::ilCursorStability);
    // The lookup is case-sensitive: the same name in lower case is not found.
    EXPECT_FALSE(IsolationLevelFromName(QStringLiteral("ilcursorstability"), l));
    EXPECT_EQ(IsolationLevelOf(TIsolationLevel::ilCursorStability), TCRIsolationLevel::ilReadCommitted);
    EXPECT_EQ(IsolationLevelOf(TIsolationLevel::ilBrowse), TCRIsolationLevel::ilReadUnCommitted);
    EXPECT_EQ(IsolationLevelOf(TIsolationLevel::ilRepeatableRead), TCRIsolationLevel::ilRepeatableRead);
    // Two different ADO levels end in the same connection level, so the mapping cannot be
    // reversed.
    EXPECT_EQ(IsolationLevelOf(TIsolationLevel::ilSerializable), TCRIsolationLevel::ilIsolated);
    EXPECT_EQ(IsolationLevelOf(TIsolationLevel::ilIsolated), TCRIsolationLevel::ilIsolated);
}

TEST(AdoTypes, SchemaKindsAreTheFortyInDeclarationOrder) {
    EXPECT_EQ(SchemaInfoName(TSchemaInfo::siAsserts), QStringLiteral("siAsserts"));
    EXPECT_EQ(SchemaInfoName(TSchemaInfo(SchemaInfoCount - 1)), QStringLiteral("siProviderSpecific"));
    EXPECT_EQ(int(TSchemaInfo::siProviderSpecific), SchemaInfoCount - 1);
    // Every kind goes to its name and back to its own number. If two kinds shared a name, the
    // lookup would give one number for both and the loop would fail for one of them.
    for (int i = 0; i < SchemaInfoCount; ++i) {
        TSchemaInfo k{};
        ASSERT_TRUE(SchemaInfoFromName(SchemaInfoName(TSchemaInfo(i)), k)) << i;
        EXPECT_EQ(int(k), i);
    }
    EXPECT_EQ(SchemaInfoName(TSchemaInfo::siTables), QStringLiteral("siTables"));
    EXPECT_EQ(SchemaInfoName(TSchemaInfo::siPrimaryKeys), QStringLiteral("siPrimaryKeys"));
}

} // namespace
