/*
 * Checks the parts of the Excel export that need no running spreadsheet: cleaning of sheet names,
 * column letters, and the error when no program can be started. The link test changes the shared
 * launch options and restores them at its end.
 */
#include "Platform/Spreadsheet/SpreadsheetAutomation.h"
#include "Project/Tools/ExcelExport_New.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// An exporter whose export writes nothing: for the link and the names alone.
class TNoRowsExport : public TCustomExcelExport {
protected:
    void DoExportExecute() override {}
};

struct SheetNameCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    const char16_t* in;
    const char16_t* out;
};

class ExcelSheetName : public ::testing::TestWithParam<SheetNameCase> {};

TEST_P(ExcelSheetName, IsCleanedAndCut) {
    TNoRowsExport e;
    // The setter does the cleaning: in a:b[1] three characters turn into underscores, and forty
    // digits are cut to the first 31.
    e.SetSheetName(QString::fromUtf16(GetParam().in));
    EXPECT_EQ(e.SheetName(), QString::fromUtf16(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExcelSheetName,
    ::testing::Values(SheetNameCase{"Brackets", u"a:b[1]", u"a_b_1_"},
                      SheetNameCase{"SlashStarQuestionBackslash", u"x/y*z?w\\v", u"x_y_z_w_v"},
                      SheetNameCase{"FortyCharacters", u"0123456789012345678901234567890123456789",
                                    u"0123456789012345678901234567890"},
                      SheetNameCase{"Japanese", u"売上[2024]", u"売上_2024_"},
                      SheetNameCase{"Empty", u"", u""}),
    [](const ::testing::TestParamInfo<SheetNameCase>& info) { return std::string(info.param.name); });

TEST(ExcelExportLink, WithoutASpreadsheetApplicationConnectFailsWithTheMessage) {
    TSpreadsheetLaunchOptions& o = SpreadsheetLaunchOptions();
    // A copy, since o refers to the shared options that later tests also use.
    const TSpreadsheetLaunchOptions saved = o;
    o.Program = QStringLiteral("/nonexistent/soffice");
    // The process id keeps the name apart from those of other test processes.
    o.PipeName = QStringLiteral("orvanta-test-none-%1").arg(QCoreApplication::applicationPid());
    {
        TNoRowsExport e;
        EXPECT_TRUE(e.ExcelClassName().isEmpty());
        try {
            e.ExportExecute();
            // Records the failure without leaving the test, so the options are still restored.
            ADD_FAILURE() << "Connect succeeded";
        } catch (const Exception& ex) {
            EXPECT_TRUE(ex.Message().startsWith(TCustomExcelExport::FailureMessage()))
                << ex.Message().toStdString();
            EXPECT_TRUE(ex.Message().contains(QStringLiteral("インストールされていません")))
                << ex.Message().toStdString();
        }
        EXPECT_FALSE(e.ApplicationConnected());
        EXPECT_TRUE(e.CellAddress(1, 1).isEmpty());
    }
    o = saved;
}

TEST(ExcelExportLink, ColumnNames) {
    EXPECT_EQ(ExcelColumnName(1), QStringLiteral("A"));
    EXPECT_EQ(ExcelColumnName(26), QStringLiteral("Z"));
    EXPECT_EQ(ExcelColumnName(27), QStringLiteral("AA"));
    EXPECT_EQ(ExcelColumnName(256), QStringLiteral("IV"));
    // Letters count in base 26 without a zero: X, F, D is 24*676 + 6*26 + 4 = 16384.
    EXPECT_EQ(ExcelColumnName(16384), QStringLiteral("XFD"));
}

} // namespace
