// The database tree over a schema with Japanese names, a table opened and its panel on the column
// page and on the index page, in a light and a dark skin, rendered to
// <build>/screenshots/dbtree_<page>_<skin>.png for people to judge: the tree's levels, the grids
// in the skin's colours, the check marks, nothing clipped.
#include "Project/Main/schema/DBTreeViewUnit.h"
#include "SchemaPaneSupport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QTreeWidget>

using namespace SchemaPaneTest;

namespace {

class DBTreeScreenshot : public TSchemaScreenshotTest {};

TEST_P(DBTreeScreenshot, ATableWithJapaneseNamesOpenOnBothPages) {
    const TSkinScope skin(GetParam().Skin);
    TFormDBTreeView tree;
    tree.resize(420, 640);
    tree.SetDatMod(&FDat);
    tree.ClearTree();
    QTreeWidgetItem* top = tree.VTree->topLevelItem(0);
    tree.ExpandNode(top);
    top->setExpanded(true);
    QTreeWidgetItem* table = nullptr;
    for (QTreeWidgetItemIterator it(tree.VTree); *it && !table; ++it)
        if ((*it)->text(0) == QStringLiteral("受注"))
            table = *it;
    ASSERT_TRUE(table);
    for (QTreeWidgetItem* p = table; p; p = p->parent())
        p->setExpanded(true);
    tree.VTree->setCurrentItem(table);
    const QString tag = QString::fromLatin1(GetParam().Tag);
    EXPECT_TRUE(QFileInfo::exists(SaveScreenshot(&tree, QStringLiteral("dbtree_fields_") + tag)));
    tree.PageControl->setCurrentIndex(1);
    tree.CmbIndex->setCurrentIndex(tree.CmbIndex->findText(QStringLiteral("受注_商品")));
    EXPECT_TRUE(QFileInfo::exists(SaveScreenshot(&tree, QStringLiteral("dbtree_index_") + tag)));
}

INSTANTIATE_TEST_SUITE_P(Skins, DBTreeScreenshot, ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin),
                         TScreenshotTagName());

} // namespace
