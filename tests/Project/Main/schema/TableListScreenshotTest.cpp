// The table list of a schema with Japanese names and remarks, in a light and a dark skin, rendered
// to <build>/screenshots/tablelist_<skin>.png for people to judge: groups, pictures and names
// readable, the columns not clipped.
#include "Project/Main/schema/TableListUnit.h"
#include "SchemaPaneSupport.h"

#include <QFileInfo>
#include <QTreeWidget>

using namespace SchemaPaneTest;

namespace {

class TableListScreenshot : public TSchemaScreenshotTest {};

TEST_P(TableListScreenshot, GroupsWithJapaneseNamesAndRemarks) {
    const TSkinScope skin(GetParam().Skin);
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
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
