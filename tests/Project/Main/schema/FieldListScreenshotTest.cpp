// The field list of a table with Japanese names, in a light and a dark skin, on its field page and
// on its index page, rendered to <build>/screenshots/fieldlist_<page>_<skin>.png for people to
// judge: the names and marks readable, the key pictures, nothing clipped or overlapping.
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/schema/IndexFrame.h"
#include "SchemaPaneSupport.h"

#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"

#include <QComboBox>
#include <QFileInfo>

using namespace SchemaPaneTest;

namespace {

class FieldListScreenshot : public TSchemaScreenshotTest {};

TEST_P(FieldListScreenshot, TheFieldAndIndexPagesOfATableWithJapaneseNames) {
    const TSkinScope skin(GetParam().Skin);
    TFrameFieldList list;
    list.SetFont();
    list.ApplySkin();
    list.resize(760, 330);
    list.SetDatMod(&FDat);
    list.DoCloneCursor(true);
    const int i = TableIndex(QStringLiteral("受注"));
    ASSERT_GE(i, 0);
    LoadTable(i);
    list.SetTableIndex(i);
    TMemTable& c = list.SchemaCltClone();
    auto mark = [&](const QString& column, const char* field, const QVariant& v) {
        ASSERT_TRUE(c.Locate(QStringLiteral("COLUMN_NAME"), column));
        c.Edit();
        c.FieldByName(QString::fromLatin1(field))->SetValue(v);
        c.Post();
    };
    mark(QStringLiteral("qty"), "WhereOperation", QStringLiteral(">="));
    mark(QStringLiteral("qty"), "WhereValue", QStringLiteral("10"));
    mark(QStringLiteral("商品"), "Visible", true);
    mark(QStringLiteral("受注番号"), "Visible", true);
    mark(QStringLiteral("受注番号"), "OrderValue", 1);
    mark(QStringLiteral("受注番号"), "OrderKind", 2);
    c.First();
    list.GrvField->SetFocusedRow(1);
    list.UpdateCommands();
    const QString field =
        SaveScreenshot(&list, QStringLiteral("fieldlist_fields_%1").arg(QString::fromLatin1(GetParam().Tag)));
    EXPECT_TRUE(QFileInfo::exists(field));
    list.ShowTab(list.TabIndex);
    list.FrIndex->CmbIndex->setCurrentIndex(list.FrIndex->CmbIndex->findText(QStringLiteral("受注_商品")));
    const QString index =
        SaveScreenshot(&list, QStringLiteral("fieldlist_index_%1").arg(QString::fromLatin1(GetParam().Tag)));
    EXPECT_TRUE(QFileInfo::exists(index));
    list.DoCloneCursor(false);
}

INSTANTIATE_TEST_SUITE_P(Skins, FieldListScreenshot,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
