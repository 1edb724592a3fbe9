// The editor frame with highlighted SQL, rendered in two skins to
// <build>/screenshots/frame_sql_<skin>.png for people to judge.
#include "Project/Main/workspace/editor/FrameSql.h"

#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Screenshot.h"

#include <QFile>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

// The least a page must answer for the frame to act as connected. Running a statement does
// nothing, so no database is involved.
class TScreenshotPage : public ISqlFramePage {
public:
    bool HasDsMod() const override { return true; }
    bool Connected() const override { return true; }
    TCurrentMaxRecordCount CurrentMaxRecordCount() const override { return TCurrentMaxRecordCount::cmr100; }
    void OpenDataSet(const QString&, TSelectMode, bool, int, TCurrentMaxRecordCount) override {}
    int64_t Execute(const QString&) override { return 0; }
    bool SupportsScript() const override { return true; }
};

class FrameSqlScreenshotTest : public ::testing::TestWithParam<const char*>, protected TTestProgramFolders {
protected:
    // Both are globals that outlive a test. Copies are taken before the skin is switched, and
    // TearDown() puts them back even when a check failed, so later tests start from the same
    // colors and hooks.
    void SetUp() override {
        FColors = SkinColors;
        FHooks = SettingInfoHooks;
    }
    void TearDown() override {
        SkinColors = FColors;
        SettingInfoHooks = FHooks;
    }
    TSkinColorSet FColors;
    TSettingInfoHooks FHooks;
};

TEST_P(FrameSqlScreenshotTest, HighlightedSqlInTabs) {
    TComMod mod;
    ComMod = &mod;
    mod.DataModuleCreate();
    mod.SetSKin(QString::fromLatin1(GetParam()));
    {
        // Declared before the frame, which keeps a pointer to it, so the page is destroyed after
        // the frame.
        TScreenshotPage page;
        TFrameSql frame;
        frame.SetParentFormDataSet(&page);
        frame.NewSQL();
        frame.Editor1->SetText(QStringLiteral("/* 部署ごとの人数と平均給与 */\n"
                                              "SELECT 部署, COUNT(*) AS 人数, AVG(給与) AS 平均\n"
                                              "  FROM 社員 e\n"
                                              " WHERE e.[入社 日] >= :開始 -- 期間の始め\n"
                                              "   AND e.メール <> 'a@b.com'\n"
                                              " GROUP BY 部署\n"
                                              " ORDER BY 人数 DESC;\n"));
        // The first tab already has text here. An empty ordinary tab would be reused, and the
        // count of three below would not be reached.
        frame.NewSQL(QStringLiteral("顧客一覧"));
        frame.Editor1->SetText(QStringLiteral("SELECT * FROM 顧客"));
        frame.SelectTablePage(true);
        frame.Editor1->SetText(QStringLiteral("SELECT * FROM 注文"));
        // Back to the first tab, since the bookmarks, selection and marks below are meant for its
        // text.
        frame.SelectSqlTab(0);
        frame.Editor1->SetBookmark(1, 0);
        frame.Editor1->SetBookmark(2, 5);
        // The length 4 covers two kanji, the space and the alias. The start is searched for, so
        // edits earlier in the text do not shift the selection.
        frame.Editor1->SetSelection(frame.Editor1->Text().indexOf(QStringLiteral("社員 e")), 4);
        frame.Editor1->MarkAll(QStringLiteral("部署"), {});
        frame.ApplySkin();
        frame.resize(760, 360);
        const QString path =
            SaveScreenshot(&frame, QStringLiteral("frame_sql_") + QString::fromLatin1(GetParam()));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(frame.TabCntSql->count(), 3);
    }
    mod.DataModuleDestroy();
    ComMod = nullptr;
}

// The parameter serves as the test name suffix as it is, so it must consist of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Skins, FrameSqlScreenshotTest,
                         ::testing::Values("MySkin_Office2013LightGray", "MySkin_DevExpressDarkStyle"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
