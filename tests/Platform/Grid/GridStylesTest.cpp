/*
 * Checks how style sheets and skin palettes decide the colours of a grid. ApplyGridStyleSheet
 * copies the roles of a sheet into a TGridViewStyles, which GridRowColor and GridCellTextColor
 * then consult together with a palette. The tests give each source a colour of its own, so the
 * result shows which source won. The last test looks at the palettes made from the built-in skins
 * and requires enough contrast.
 */
#include "Platform/Grid/GridStyles.h"

#include "Platform/Ui/Skin.h"

#include <gtest/gtest.h>

namespace {

// A colour left out is an invalid QColor, which means that the style does not set it.
TStyle Colored(const QString& name, QColor color, QColor text = {}) {
    TStyle s;
    s.Name = name;
    s.Color = color;
    s.TextColor = text;
    return s;
}

TEST(GridStyles, ASheetSetsItsRolesAndUnsetsTheOthers) {
    TStyleSheet first;
    first.Kind = TStyleSheetKind::skCard;
    first.Styles[GridStyleRole::Header] = Colored("h", Qt::red);
    first.Styles[GridStyleRole::CaptionRow] = Colored("c", Qt::blue, Qt::white);
    // A role the grid does not know must be ignored and not disturb the others.
    first.Styles[QStringLiteral("SomethingElse")] = Colored("x", Qt::green);
    TGridViewStyles styles;
    ApplyGridStyleSheet(&first, styles);
    ASSERT_TRUE(styles.Header);
    EXPECT_EQ(styles.Header->Color, QColor(Qt::red));
    ASSERT_TRUE(styles.CaptionRow);
    EXPECT_EQ(styles.CaptionRow->TextColor, QColor(Qt::white));
    EXPECT_FALSE(styles.Content);

    TStyleSheet second;
    second.Styles[GridStyleRole::Content] = Colored("k", Qt::gray);
    // The same styles object is used again on purpose: Header and CaptionRow come from the first
    // sheet and must be cleared, not merged with the second.
    ApplyGridStyleSheet(&second, styles);
    EXPECT_FALSE(styles.Header);
    EXPECT_FALSE(styles.CaptionRow);
    EXPECT_TRUE(styles.Content);
    // No sheet at all clears what the previous sheet had set.
    ApplyGridStyleSheet(nullptr, styles);
    EXPECT_FALSE(styles.Content);
}

TEST(GridStyles, EveryRoleOfTheVocabularyHasAPlace) {
    TGridViewStyles styles;
    // Role returns the place of a style, which is there even while no style is set. Null means an
    // unknown name.
    for (const QString& role : TGridViewStyles::RoleNames())
        EXPECT_NE(styles.Role(role), nullptr) << role.toStdString();
    // Adding a role means changing this number and giving the role a place in Role.
    EXPECT_EQ(TGridViewStyles::RoleNames().size(), 16);
    EXPECT_EQ(styles.Role(QStringLiteral("Nope")), nullptr);
}

struct RowColorCase {
    const char* Name;
    bool OddStyle, EvenStyle, ContentStyle, PaletteParity;
    // Counted from 0, while parity goes by the row's place on screen: row 0 is the first row and
    // so odd.
    int Row;
    QRgb Expected;
};

class GridRowColors : public ::testing::TestWithParam<RowColorCase> {};

TEST_P(GridRowColors, ParityStyleThenContentStyleThenPalette) {
    const RowColorCase& c = GetParam();
    TGridPalette palette;
    palette.Content = QColor(0x111111);
    if (c.PaletteParity) {
        palette.OddRow = QColor(0x222222);
        palette.EvenRow = QColor(0x333333);
    }
    TGridViewStyles styles;
    if (c.OddStyle)
        styles.ContentOdd = Colored("o", QColor(0x444444));
    if (c.EvenStyle)
        styles.ContentEven = Colored("e", QColor(0x555555));
    if (c.ContentStyle)
        styles.Content = Colored("c", QColor(0x666666));
    // Expected has no alpha, so it goes through QColor, which makes it opaque like the result.
    EXPECT_EQ(GridRowColor(palette, &styles, c.Row).rgb(), QColor(c.Expected).rgb());
}

// Each case takes away the source that won before. With no parity style, row 1 takes the content
// style 0x666666 although the palette has 0x333333 for even rows, so any style beats the palette.
// Row 2 is the third row, hence odd, and gets 0x222222.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridRowColors,
    ::testing::Values(RowColorCase{"FirstRowIsOdd", true, true, true, true, 0, 0x444444},
                      RowColorCase{"SecondRowIsEven", true, true, true, true, 1, 0x555555},
                      RowColorCase{"ContentStyleWithoutParity", false, false, true, true, 1, 0x666666},
                      RowColorCase{"PaletteParity", false, false, false, true, 2, 0x222222},
                      RowColorCase{"PaletteContentLast", false, false, false, false, 3, 0x111111}),
    [](const ::testing::TestParamInfo<RowColorCase>& info) { return std::string(info.param.Name); });

TEST(GridStyles, CellTextColours) {
    TGridPalette p;
    p.ContentText = QColor(0x010101);
    p.NullText = QColor(0x020202);
    p.ModifiedText = QColor(0x030303);
    p.ModifiedSelectedText = QColor(0x040404);
    p.SelectionText = QColor(0x050505);
    EXPECT_EQ(GridCellTextColor(p, nullptr, false, false, false), p.ContentText);
    // The three flags are NULL, modified and selected. NULL wins even when all of them are set.
    EXPECT_EQ(GridCellTextColor(p, nullptr, true, true, true), p.NullText);
    EXPECT_EQ(GridCellTextColor(p, nullptr, false, true, false), p.ModifiedText);
    // A cell both modified and selected has a colour of its own, neither the modified nor the
    // selection one.
    EXPECT_EQ(GridCellTextColor(p, nullptr, false, true, true), p.ModifiedSelectedText);
    EXPECT_EQ(GridCellTextColor(p, nullptr, false, false, true), p.SelectionText);
    TGridViewStyles styles;
    // The background is left invalid, so this style sets only the text colour.
    styles.Content = Colored("c", QColor(), QColor(0x060606));
    EXPECT_EQ(GridCellTextColor(p, &styles, false, false, false), QColor(0x060606));
    // A sheet's text colour of changed rows wins over the palette's, while the row is not selected.
    styles.Modified = Colored("m", QColor(), QColor(0x070707));
    EXPECT_EQ(GridCellTextColor(p, &styles, false, true, false), QColor(0x070707));
    // On a selected row the palette colour returns, since the sheet's colour was chosen for an
    // unselected background.
    EXPECT_EQ(GridCellTextColor(p, &styles, false, true, true), p.ModifiedSelectedText);
    // The NULL marker keeps its palette colour even against a style for modified rows.
    EXPECT_EQ(GridCellTextColor(p, &styles, true, true, false), p.NullText);
    TStyleSheet sheet;
    sheet.Styles[GridStyleRole::Modified] = Colored("m", QColor(), Qt::magenta);
    TGridViewStyles fromSheet;
    ApplyGridStyleSheet(&sheet, fromSheet);
    ASSERT_TRUE(fromSheet.Modified);
    EXPECT_EQ(fromSheet.Modified->TextColor, QColor(Qt::magenta));
}

// In every shipped skin the NULL marker, changed values and find hits stay readable on the
// content background.
TEST(GridStyles, SkinPalettesKeepTextReadable) {
    for (const QString& resource : BuiltInSkinResourceNames()) {
        const TSkin skin = BuiltInSkin(resource);
        const TGridPalette p = GridPaletteFromSkin(skin);
        // The absolute difference in lightness, from 0 to 255, works for light and dark skins
        // alike.
        auto contrast = [](const QColor& a, const QColor& b) {
            return std::abs(a.lightness() - b.lightness());
        };
        EXPECT_GT(contrast(p.NullText, p.Content), 30) << resource.toStdString();
        // The marker must be readable but fainter than real text, so that it is not mistaken for a
        // value.
        EXPECT_LT(contrast(p.NullText, p.Content), contrast(p.ContentText, p.Content))
            << resource.toStdString();
        EXPECT_GT(contrast(p.ModifiedText, p.Content), 60) << resource.toStdString();
        EXPECT_GT(contrast(p.FindHighlightText, p.FindHighlight), 100) << resource.toStdString();
        // GridRowColor can fall back on these two when no style applies, so each skin has to
        // provide them.
        EXPECT_TRUE(p.OddRow.isValid() && p.EvenRow.isValid()) << resource.toStdString();
    }
}

} // namespace
