// The database tree over a schema with Japanese names, a table opened and its panel on the column
// page and on the index page, in a light and a dark skin, rendered to
// <build>/screenshots/dbtree_<page>_<skin>.png for people to judge: the tree's levels, the grids
// in the skin's colours, the check marks, nothing clipped.
#include "Project/Main/schema/DBTreeViewUnit.h"
#include "SchemaPaneSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <vector>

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

// The node pictures of every open level, as the tree shows them.
std::vector<QImage> NodePictures(TFormDBTreeView& tree) {
    std::vector<QImage> pictures;
    for (QTreeWidgetItemIterator it(tree.VTree); *it; ++it)
        pictures.push_back((*it)->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
    return pictures;
}

void OpenFirstLevels(TFormDBTreeView& tree) {
    tree.ClearTree();
    QTreeWidgetItem* top = tree.VTree->topLevelItem(0);
    tree.ExpandNode(top);
    for (int i = 0; i < top->childCount(); ++i)
        tree.ExpandNode(top->child(i));
}

// A change of skin draws the node pictures again in the new skin's colours: the tree then looks
// as one made in that skin does, not as the skin it was made in.
TEST_F(DBTreeScreenshot, TheNodePicturesFollowAChangeOfSkin) {
    std::vector<QImage> light, dark, changed;
    {
        const TSkinScope skin(LightScreenshotSkin.Skin);
        TFormDBTreeView tree;
        tree.SetDatMod(&FDat);
        OpenFirstLevels(tree);
        light = NodePictures(tree);
        const TSkinScope darkSkin(DarkScreenshotSkin.Skin);
        // The main window applies the skin to its panes; the application's new palette reaches
        // the tree's widgets through events.
        tree.ApplySkin();
        QCoreApplication::processEvents();
        changed = NodePictures(tree);
    }
    {
        const TSkinScope skin(DarkScreenshotSkin.Skin);
        TFormDBTreeView tree;
        tree.SetDatMod(&FDat);
        OpenFirstLevels(tree);
        dark = NodePictures(tree);
    }
    ASSERT_GT(light.size(), 2u);
    ASSERT_EQ(dark.size(), light.size());
    EXPECT_NE(light, dark) << "the two skins draw the pictures alike, so the test shows nothing";
    for (size_t i = 0; i < dark.size(); ++i)
        EXPECT_TRUE(changed[i] == dark[i])
            << "node " << i << " keeps "
            << (changed[i] == light[i] ? "the first skin's picture" : "a picture of neither skin");
}

INSTANTIATE_TEST_SUITE_P(Skins, DBTreeScreenshot, ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin),
                         TScreenshotTagName());

} // namespace
