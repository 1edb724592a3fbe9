// Text becomes a number under the same format settings as a number becomes text: with "," as
// the decimal separator a float shows "1,5" and "1,5" is read back, for every numeric field kind.
#include "Platform/Core/Exception.h"
#include "Platform/Core/FormatSettings.h"
#include "Platform/Data/DataConvert.h"
#include "Platform/Data/MemTable.h"
#include "tests/Platform/Data/DataTestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Sets the separators for one test and puts the old settings back.
class SeparatorScope {
public:
    SeparatorScope(QChar decimal, QChar thousand) : FSaved(FormatSettings()) {
        TFormatSettings s = FSaved;
        s.DecimalSeparator = decimal;
        s.ThousandSeparator = thousand;
        SetFormatSettings(s);
    }
    ~SeparatorScope() { SetFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

const TFieldType NumericTypes[] = {TFieldType::ftFloat,  TFieldType::ftCurrency, TFieldType::ftBCD,
                                   TFieldType::ftFMTBcd, TFieldType::ftSingle,   TFieldType::ftExtended};

class NumericText : public ::testing::TestWithParam<TFieldType> {
protected:
    void SetUp() override {
        FTable.FieldDefs().Add("N", GetParam(), 4);
        FTable.FieldDefs().Add("T", TFieldType::ftWideString, 20);
        FTable.CreateDataSet();
        FTable.Append();
    }
    TField& N() { return *FTable.FieldByName("N"); }
    TField& T() { return *FTable.FieldByName("T"); }
    TMemTable FTable;
};

TEST_P(NumericText, CommaSettingsReadWhatTheyShow) {
    SeparatorScope comma(QLatin1Char(','), QLatin1Char(' '));
    N().SetAsString(QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(N().AsFloat(), 1.5);
    EXPECT_EQ(N().AsString(), QStringLiteral("1,5"));
    // What AsString gives is read back to the same value.
    N().SetAsString(QStringLiteral("-0,25"));
    QString shown = N().AsString();
    EXPECT_EQ(shown, QStringLiteral("-0,25"));
    N().SetAsString(shown);
    EXPECT_DOUBLE_EQ(N().AsFloat(), -0.25);
    FTable.Post();
    EXPECT_DOUBLE_EQ(N().AsFloat(), -0.25);
    EXPECT_EQ(N().AsString(), QStringLiteral("-0,25"));
    // The point cannot be a thousands separator here, so "1.5" still means one and a half, and
    // the value interface keeps its point form.
    FTable.Edit();
    N().SetAsString(QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(N().AsFloat(), 1.5);
    N().SetValue(QStringLiteral("2.75"));
    EXPECT_DOUBLE_EQ(N().AsFloat(), 2.75);
    N().SetValue(QStringLiteral("3,25"));
    EXPECT_DOUBLE_EQ(N().AsFloat(), 3.25);
    // Text fields read as numbers the same way.
    T().SetAsString(QStringLiteral("4,5"));
    EXPECT_DOUBLE_EQ(T().AsFloat(), 4.5);
    // Both separators at once is no number.
    EXPECT_THROW(N().SetAsString(QStringLiteral("1.234,5")), EConvertError);
    FTable.Post();
}

TEST_P(NumericText, PointIsRefusedWhereItGroupsThousands) {
    SeparatorScope german(QLatin1Char(','), QLatin1Char('.'));
    N().SetAsString(QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(N().AsFloat(), 1.5);
    // "1.500" is fifteen hundred to whoever typed it: refused rather than read as 1.5.
    EXPECT_THROW(N().SetAsString(QStringLiteral("1.500")), EConvertError);
    EXPECT_DOUBLE_EQ(N().AsFloat(), 1.5);
    // Values (not typed text) keep the point form: a posted decimal stays readable.
    N().SetValue(QStringLiteral("2.5"));
    FTable.Post();
    EXPECT_DOUBLE_EQ(N().AsFloat(), 2.5);
    EXPECT_EQ(N().AsString(), QStringLiteral("2,5"));
}

TEST_P(NumericText, PointSettingsAreUnchanged) {
    SeparatorScope point(QLatin1Char('.'), QLatin1Char(','));
    N().SetAsString(QStringLiteral("1.5"));
    EXPECT_EQ(N().AsString(), QStringLiteral("1.5"));
    EXPECT_THROW(N().SetAsString(QStringLiteral("1,5")), EConvertError);
    FTable.Post();
    EXPECT_DOUBLE_EQ(N().AsFloat(), 1.5);
}

// A calculated number is filtered through its text, which follows the settings.
TEST_P(NumericText, FilterOnACalculatedNumber) {
    SeparatorScope comma(QLatin1Char(','), QLatin1Char(' '));
    TMemTable t;
    TField* calc = t.AddCalculatedField("C", GetParam());
    calc->SetOnCalcRow([](const TDataSet& ds, TRowId row) {
        return QVariant(ds.FieldByName("ID")->ValueAt(row).toInt() + 0.5);
    });
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.CreateDataSet();
    for (int i = 0; i < 3; ++i)
        t.AppendRecord({i});
    t.SetFilter(QStringLiteral("C = 1.5"));
    t.SetFiltered(true);
    t.First();
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(Types, NumericText, ::testing::ValuesIn(NumericTypes),
                         [](const auto& info) { return FieldTypeName(info.param).toStdString(); });

} // namespace
