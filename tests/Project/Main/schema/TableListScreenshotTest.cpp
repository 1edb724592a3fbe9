// The table list of a schema with Japanese names and remarks, in a light and a dark skin, rendered
// to <build>/screenshots/tablelist_<skin>.png for people to judge: groups, pictures and names
// readable, the columns not clipped.
#include "Project/Main/schema/TableListUnit.h"
#include "SchemaPaneSupport.h"

#include "Project/Main/foundation/ui/ComModUnit.h"
#include "tests/support/Screenshot.h"

#include <QFileInfo>
#include <QTreeWidget>

using namespace SchemaPaneTest;

namespace {

struct TShotCase {
    const char* Skin;
    const char* Tag;
};

class TableListScreenshot : public ::testing::TestWithParam<TShotCase>, protected TSchemaFixture {
protected:
    void SetUp() override {
        FColors = SkinColors;
        QString why;
        ASSERT_TRUE(Start(TEngine::Sqlite, QStringLiteral("\""), why)) << why.toStdString();
    }
    void TearDown() override {
        Stop();
        SkinColors = FColors;
        ComMod = nullptr;
    }
    TSkinColorSet FColors;
};

TEST_P(TableListScreenshot, GroupsWithJapaneseNamesAndRemarks) {
    TComMod com;
    ComMod = &com;
    com.SetSKin(QString::fromLatin1(GetParam().Skin));
    TFrameTableList list;
    list.SetFont();
    list.ApplySkin();
    list.resize(420, 220);
    list.SetDatMod(&FDat);
    list.SetUseJapaneseDef(true);
    list.SetList();
    list.SetSelectedTableIndex(TableIndex(QStringLiteral("受注")));
    const QString path =
        SaveScreenshot(&list, QStringLiteral("tablelist_%1").arg(QString::fromLatin1(GetParam().Tag)));
    EXPECT_TRUE(QFileInfo::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Skins, TableListScreenshot,
                         ::testing::Values(TShotCase{"MySkin_Office2013LightGray", "light"},
                                           TShotCase{"MySkin_DevExpressDarkStyle", "dark"}),
                         [](const auto& info) { return std::string(info.param.Tag); });

} // namespace
