/*
 * Tests a data module that turns the chosen skin into one shared palette, SkinColors, and passes
 * it on to highlighters, editors, card styles, images, widgets and open forms. A test calls
 * Create, usually followed by SetSKin, and compares the palette and the coloured objects with the
 * skin's own colours or with fixed values. Settings, grid font and style file are read while the
 * module is created, so a test has to put them in place before Create. The user style sheet is
 * saved in DataModuleDestroy, so the tests of saving call that themselves and then look at the
 * disk. The fixture puts the shared globals back afterwards.
 */
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Editor/SyntaxMemo.h"
#include "Project/Main/foundation/ui/SqlHighlighterColors.h"

#include "Platform/Ui/ColorKit.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/SkinStyle.h"
#include "Platform/Ui/SkinTargets.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"

#include "tests/support/ProgramFolders.h"

#include "tests/support/QtPrint.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

// Stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup in
// QColor's own namespace. The name has the form #RRGGBB without alpha, so two colours that differ
// in alpha alone print alike.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}

namespace {

// Skin names are compared with their case, as the CaseMatters case below shows, so these have to
// match the registered names exactly.
const QString Light = QStringLiteral("MySkin_Office2013LightGray");
const QString Dark = QStringLiteral("MySkin_DevExpressDarkStyle");
const QString Darkroom = QStringLiteral("MySkin_Darkroom");

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing ASSERT leaves this helper but not the test that called it. The file closes on return,
// so a module created next sees the full content.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test has its own program and configuration folders and leaves the process-wide palette,
// settings and hooks as it found them.
class ComModTest : public ::testing::Test, protected TTestProgramFolders {
protected:
    // Copies the three globals by value before a test can touch them; TearDown writes the copies
    // back.
    void SetUp() override {
        ASSERT_TRUE(FProgram.isValid() && FConfig.isValid());
        FColors = SkinColors;
        FHooks = SettingInfoHooks;
        FGrid = SimpleGridSettei;
    }
    // The order matters: the module is shut down while the settings object and the palette are
    // still there, then the settings are deleted, and the globals are restored last so that
    // nothing the module does on its way out can overwrite them.
    void TearDown() override {
        // Mod is null when the test created no module or has already destroyed and reset it. The
        // check keeps DataModuleDestroy from running a second time.
        if (Mod)
            Mod->DataModuleDestroy();
        Mod.reset();
        // Tests allocate SettingInfo with new and leave it to the fixture. Deleting null is
        // harmless for those that never set it.
        delete SettingInfo;
        SettingInfo = nullptr;
        SkinColors = FColors;
        SettingInfoHooks = FHooks;
        SimpleGridSettei = FGrid;
    }
    // The module is stored in Mod before DataModuleCreate runs, so TearDown can reach it. Calling
    // Create again replaces the old module without DataModuleDestroy, so a test that needs two has
    // to destroy the first itself.
    TComMod& Create() {
        Mod = std::make_unique<TComMod>();
        Mod->DataModuleCreate();
        return *Mod;
    }
    // The place of the style file as long as the program folder exists. When it does not, the file
    // goes to the configuration folder instead.
    QString StyleFile() const { return FProgram.path() + QStringLiteral("/QGStyle.ini"); }

    TSkinColorSet FColors;
    TSettingInfoHooks FHooks;
    TSimpleGridSettei FGrid;
    // Tests that check the state left behind call DataModuleDestroy on it and then reset it, in
    // that order.
    std::unique_ptr<TComMod> Mod;
};

// ---- SetSKin ----

struct TSkinCase {
    const char* Name;
    // Passed to SetSKin as it stands, including empty and unknown names.
    const char* Requested;
    const char* Applied; // the controller's skin afterwards ("Native" for the native style)
    bool Dark;           // content luminance class 0
};

// The last three rows end at the default skin: an empty name, a name that is not registered, and a
// registered name in the wrong case. Native is accepted as a name of its own.
const TSkinCase SkinCases[] = {
    {"DefaultSkin", "MySkin_Office2013LightGray", "MySkin_Office2013LightGray", false},
    {"DarkStyle", "MySkin_DevExpressDarkStyle", "MySkin_DevExpressDarkStyle", true},
    {"Darkroom", "MySkin_Darkroom", "MySkin_Darkroom", true},
    {"Native", "Native", "Native", false},
    {"EmptyName", "", "MySkin_Office2013LightGray", false},
    {"UnknownName", "MySkin_Removed", "MySkin_Office2013LightGray", false},
    {"CaseMatters", "myskin_darkroom", "MySkin_Office2013LightGray", false},
};

// ComModTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class SetSkinTest : public ComModTest, public ::testing::WithParamInterface<TSkinCase> {};

// Expected colours are mostly taken from the applied skin itself, so the test checks the mapping
// from skin to palette. Fixed colours appear where the palette does not simply copy the skin.
TEST_P(SetSkinTest, PaletteFollowsTheSkin) {
    const TSkinCase& c = GetParam();
    TComMod& mod = Create();
    mod.SetSKin(QString::fromUtf8(c.Requested));
    // Fetched after SetSKin, because the skin in force may differ from the one requested:
    // MySkin_Removed ends as the light default.
    const TSkin& skin = mod.dxSkinController1->CurrentSkin();
    EXPECT_EQ(skin.Name, QString::fromUtf8(c.Applied));
    EXPECT_EQ(mod.dxSkinController1->NativeStyle(), skin.IsNative());
    EXPECT_EQ(SkinColors.ContentColor, skin.Colors.Content);
    EXPECT_EQ(SkinColors.EditorBackgroundColor, skin.Colors.Editor);
    EXPECT_EQ(mod.GetFormColor(), skin.Colors.Form);
    EXPECT_EQ(mod.DockingManagerColor(), skin.Colors.Form);
    // The default skin has fixed row, search mark and null text colours. It is recognised by the
    // applied name, so the three fallback rows come through here too.
    if (skin.Name == Light) {
        EXPECT_EQ(SkinColors.OddRowColor, QColor("#FEF5E0"));
        EXPECT_EQ(SkinColors.EvenRowColor, QColor("#FEF5E0"));
        EXPECT_EQ(SkinColors.SearchMarkColor, QColor("#FFEA95"));
        EXPECT_EQ(SkinColors.NullTextColor, QColor("#C0C0C0"));
        // The default skin's headers take the header-background colours.
        EXPECT_EQ(SkinColors.HeaderColor, skin.Colors.HeaderBackground);
        EXPECT_EQ(SkinColors.HeaderTextColor, skin.Colors.HeaderBackgroundText);
    } else {
        EXPECT_EQ(SkinColors.HeaderColor, skin.Colors.Header);
        EXPECT_EQ(SkinColors.EvenRowColor, SkinColors.OddRowColor);
        // Outside the default skin, null text is mixed from the row colour and the text colour, so
        // it follows both.
        EXPECT_EQ(SkinColors.NullTextColor,
                  BlendColor(SkinColors.OddRowColor, SkinColors.ContentTextColor, 75));
    }
    // Dark skins need paler changed text and white cell text. Their row colour is the default
    // skin's #FEF5E0 blended with the skin's own odd-row colour.
    if (c.Dark) {
        EXPECT_EQ(SkinColors.ContentLuminance, 0);
        EXPECT_EQ(SkinColors.ModifiedTextColor, QColor("#A0A0FF"));
        EXPECT_EQ(SkinColors.CellTextColor, QColor(Qt::white));
        EXPECT_EQ(SkinColors.OddRowColor, BlendColor(QColor("#FEF5E0"), skin.Colors.ContentOdd, 30));
    } else {
        EXPECT_EQ(SkinColors.ModifiedTextColor, QColor("#0000FF"));
    }
    // Card styles.
    EXPECT_EQ(mod.StyleCardContent->Color, skin.Colors.Content);
    EXPECT_EQ(mod.StyleCardContenOdd->Color, skin.Colors.ContentOdd);
    EXPECT_EQ(mod.StyleCardContenEven->TextColor, SkinColors.ContentTextColor);
    // A skin may lack a row header colour, which shows as an invalid QColor; the caption then
    // falls back to the palette's header colour.
    EXPECT_EQ(mod.StyleCardRowCaption->Color,
              skin.Colors.VGridRowHeader.isValid() ? skin.Colors.VGridRowHeader : SkinColors.HeaderColor);
    // The highlighter takes the editor class, and its plain styles the editor text colour.
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssKeyword).TextColor,
              SqlStyleTextColor(ssKeyword, SkinColors.EditorLuminance));
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssDefault).TextColor, SkinColors.EditorTextColor);
    // The current line has the same background as the rest of the editor, so its background does
    // not set it apart.
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssCurrentLine).BgColor, SkinColors.EditorBackgroundColor);
}

// GoogleTest allows letters, digits and underscores in these names, which a new row's Name has to
// respect.
INSTANTIATE_TEST_SUITE_P(Skins, SetSkinTest, ::testing::ValuesIn(SkinCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// One module goes through three skins in a row, so the highlighter colours of each switch must
// fully replace those of the one before.
TEST_F(ComModTest, DarkSkinsGiveTheirEditorClassesHighlighterColours) {
    TComMod& mod = Create();
    mod.SetSKin(Dark); // editor #3A3A3A: luminance 55, class 1
    EXPECT_EQ(SkinColors.EditorLuminance, 1);
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssKeyword).TextColor, QColor("#77AAFF"));
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssMarkedBlock).BgColor, QColor("#6F6628"));
    mod.SetSKin(Darkroom); // editor #141414: class 0
    EXPECT_EQ(SkinColors.EditorLuminance, 0);
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssSymbol).TextColor, QColor("#FF5555"));
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssNumber).TextColor, QColor("#55BBFF"));
    mod.SetSKin(Light); // white editor: class 4
    EXPECT_EQ(SkinColors.EditorLuminance, 4);
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssComment).TextColor, QColor("#008080"));
}

// Changed text on a selected row is chosen by the brightness of the selection text: a pale blue
// beside white text, the full blue beside dark text. Switching from dark to light also shows that
// the pale colour does not stick.
TEST_F(ComModTest, SelectedChangedTextIsPaleOnALightSelectionText) {
    TComMod& mod = Create();
    mod.SetSKin(Dark); // selection text white
    EXPECT_EQ(SkinColors.ModifiedSelectedTextColor, QColor("#CCCCFF"));
    mod.SetSKin(Light); // selection text #262626
    EXPECT_EQ(SkinColors.ModifiedSelectedTextColor, QColor("#0000FF"));
}

TEST_F(ComModTest, SearchMarkOfOtherSkinsTurnsTheBaseColour) {
    TComMod& mod = Create();
    mod.SetSKin(Darkroom);
    // Dark editor: the inactive colour lightened by 10, hue turned by 120, saturation + 30.
    const QColor base = LightenColor(mod.dxSkinController1->CurrentSkin().Colors.Inactive, 10);
    // Hue and saturation are changed in two steps, hue first, and the expected value repeats them
    // in that order.
    EXPECT_EQ(SkinColors.SearchMarkColor, AdjustHLS(AdjustHLS(base, 120, 0, 0), 0, 0, 30));
}

// The fallback to the default skin affects the display alone. The stored name must survive, both
// in the loaded settings and in the file.
TEST_F(ComModTest, UnknownSkinNameLeavesTheSettingAsItWas) {
    writeFile(FProgram.path() + "/OVSettei.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer>"
              "<System><Application><SkinName>MySkin_Removed</SkinName></Application></System></Setting>\n");
    // Has to follow writeFile, since the settings are loaded from that file, and come before
    // Create, which takes the skin name from them. The fixture deletes the object.
    SettingInfo = new TSettingInfo({});
    TComMod& mod = Create();
    EXPECT_EQ(mod.dxSkinController1->SkinName(), Light);
    EXPECT_EQ(SettingInfo->IXMLSetting().System().Application().SkinName(), QStringLiteral("MySkin_Removed"));
    // The file is read again from disk, so a save during creation that replaced the name would be
    // noticed.
    EXPECT_TRUE(readFile(FProgram.path() + "/OVSettei.xml").contains("<SkinName>MySkin_Removed</SkinName>"));
}

// No SetSKin call here: creation by itself has to bring in both the skin and the SQL font from the
// settings.
TEST_F(ComModTest, SkinNameOfTheSettingsIsAppliedAtCreation) {
    writeFile(FProgram.path() + "/OVSettei.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Setting><FileVer>6.0</FileVer>"
              "<System><Application><SkinName>MySkin_Darkroom</SkinName></Application>"
              "<FrSql><Font><Name>IPAGothic</Name><Size>13</Size></Font></FrSql></System></Setting>\n");
    SettingInfo = new TSettingInfo({});
    TComMod& mod = Create();
    EXPECT_EQ(mod.dxSkinController1->SkinName(), Darkroom);
    // LoadSettei handed FrSql/Font to both highlighters.
    EXPECT_EQ(mod.SyntAnalSQL->DefaultFont().family(), QStringLiteral("IPAGothic"));
    // The family is checked on one highlighter and the size on the other, so both need to have
    // received the font.
    EXPECT_EQ(mod.SyntAnalSQLWhite()->DefaultFont().pointSize(), 13);
}

// ---- luminance classes ----

struct TClassCase {
    // Brightness of a background, which is sorted into classes from 0 for the darkest to 4 for the
    // lightest.
    int Luminance;
    int Content;
    int Editor;
};

// The rows sit on both sides of each limit. Content and editor differ only at the dark end: 50 and
// 79 are class 0 for content but already class 1 for an editor. From 80 on they agree, with class
// 2 starting at 100, class 3 at 201 and class 4 at 231.
const TClassCase ClassCases[] = {
    {0, 0, 0},   {49, 0, 0},  {50, 0, 1},  {79, 0, 1},  {80, 1, 1},  {99, 1, 1},
    {100, 2, 2}, {200, 2, 2}, {201, 3, 3}, {230, 3, 3}, {231, 4, 4}, {240, 4, 4},
};

class LuminanceClassTest : public ::testing::TestWithParam<TClassCase> {};

TEST_P(LuminanceClassTest, Boundaries) {
    EXPECT_EQ(ContentLuminanceClass(GetParam().Luminance), GetParam().Content);
    EXPECT_EQ(EditorLuminanceClass(GetParam().Luminance), GetParam().Editor);
}

// Names a case after its luminance, for example L49, so two rows with the same luminance would
// clash.
INSTANTIATE_TEST_SUITE_P(Cases, LuminanceClassTest, ::testing::ValuesIn(ClassCases),
                         [](const auto& info) { return "L" + std::to_string(info.param.Luminance); });

// ---- highlighter definition ----

TEST_F(ComModTest, HighlighterWordListsTakeTheKeywordTables) {
    TComMod& mod = Create();
    const QStringList keywords = mod.SyntAnalSQL->Words(TSyntWordRule::wrKeyword);
    // Counting instead of asking contains also catches a word that was entered twice.
    for (const char* w :
         {"select", "from", "merge", "using", "partition", "matched", "siblings", "go", "with"})
        EXPECT_EQ(keywords.count(QString::fromLatin1(w)), 1) << w;
    // Separators and comment marks are no words and must stay out of the keyword list.
    EXPECT_FALSE(keywords.contains(";"));
    EXPECT_FALSE(keywords.contains("/*"));
    // The list holds lower-case words. The mixed-case Coalesce below is still found, so the lookup
    // ignores the case of the text.
    for (const QString& w : keywords)
        EXPECT_EQ(w, w.toLower());
    const QStringList functions = mod.SyntAnalSQL->Words(TSyntWordRule::wrFunction);
    EXPECT_TRUE(functions.contains("row_number"));
    EXPECT_TRUE(functions.contains("substr"));
    EXPECT_EQ(functions.count("decode"), 1);
    const QByteArray word("Coalesce");
    // The lookup takes a pointer and a length, as a piece of a longer line would be passed.
    EXPECT_EQ(mod.SyntAnalSQL->WordStyle(word.constData(), word.size()), ssFunction);
}

// The second highlighter keeps the colours for a light background whatever skin is set. Darkroom
// is chosen because its own keyword colour differs clearly, #7788FF against #000080.
TEST_F(ComModTest, WhiteHighlighterIsTheLightClassKeepingItsPlainStyles) {
    TComMod& mod = Create();
    mod.SetSKin(Darkroom);
    const TSyntAnalyzer* white = mod.SyntAnalSQLWhite();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->Style(ssKeyword).TextColor, QColor("#000080"));
    // An invalid colour means that the plain style sets none of its own, whereas the skin's
    // highlighter is given the editor text colour.
    EXPECT_FALSE(white->Style(ssDefault).TextColor.isValid());
    EXPECT_EQ(white->Words(TSyntWordRule::wrKeyword), mod.SyntAnalSQL->Words(TSyntWordRule::wrKeyword));
    // The skin's own highlighter is the dark class, its plain styles in the editor's text colour.
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssKeyword).TextColor, QColor("#7788FF"));
    EXPECT_EQ(mod.SyntAnalSQL->Style(ssIdentifier).TextColor, SkinColors.EditorTextColor);
}

// Both highlighters must change together, or the same SQL would appear in two fonts.
TEST_F(ComModTest, SetSettingGivesBothHighlightersTheFont) {
    TComMod& mod = Create();
    mod.SetSetting(14, QStringLiteral("Noto Sans Mono CJK JP"));
    for (const TSyntAnalyzer* a : {mod.SyntAnalSQL, mod.SyntAnalSQLWhite()}) {
        EXPECT_EQ(a->DefaultFont().pointSize(), 14);
        EXPECT_EQ(a->DefaultFont().family(), QStringLiteral("Noto Sans Mono CJK JP"));
    }
}

// Pairs a skin with the editor class it should lead to; the class then selects the expected
// colours in the test.
struct TMemoCase {
    const char* Skin;
    int EditorClass;
};

class ApplySkinSyntaxMemoTest : public ComModTest, public ::testing::WithParamInterface<TMemoCase> {};

TEST_P(ApplySkinSyntaxMemoTest, EditorTakesThePaletteAndThePlannerColours) {
    TComMod& mod = Create();
    mod.SetSKin(QString::fromLatin1(GetParam().Skin));
    // ASSERT rather than EXPECT, because the class is used below as an index into the arrays of
    // expected colours.
    ASSERT_EQ(SkinColors.EditorLuminance, GetParam().EditorClass);
    const TSkinColors& skin = mod.dxSkinController1->CurrentSkin().Colors;
    // The memo is local and so goes away before TearDown destroys the module that holds its
    // highlighter.
    TSyntaxMemo memo;
    memo.SetSyntAnalyzer(mod.SyntAnalSQL);
    mod.ApplySkinSyntaxMemo(&memo);
    const int cls = GetParam().EditorClass;
    EXPECT_EQ(memo.BackgroundColor(), SkinColors.EditorBackgroundColor);
    EXPECT_EQ(memo.TextColor(), SkinColors.EditorTextColor);
    EXPECT_EQ(memo.SearchMarkTextColor(), SkinColors.EditorTextColor);
    // Dark editors, classes 0 and 1, use a fixed mark colour in place of the one in the palette.
    EXPECT_EQ(memo.SearchMarkColor(), cls <= 1 ? QColor("#257270") : SkinColors.SearchMarkColor);
    EXPECT_EQ(memo.GutterColor(), skin.SchedulerControl);
    EXPECT_EQ(memo.GutterSeparatorColor(), skin.SchedulerNavigator);
    for (int band = 0; band < memo.GutterBandCount(); ++band)
        EXPECT_EQ(memo.GutterBandColor(band), skin.ClassicTimeRuler);
    const QColor ruler = skin.ClassicTimeRuler;
    // Indexed by editor class. Dark classes lighten the ruler colour (30 and 15), the others
    // darken it (30, 30 and 20), so the light skin with class 4 expects the ruler darkened by 20.
    const QColor gradientEnd[] = {LightenColor(ruler, 30), LightenColor(ruler, 15), DarkenColor(ruler, 30),
                                  DarkenColor(ruler, 30), DarkenColor(ruler, 20)};
    EXPECT_EQ(memo.GutterLastBandGradientEnd(), gradientEnd[cls]);
    EXPECT_EQ(memo.RulerColor(), ruler);
    EXPECT_EQ(memo.RulerTextColor(), skin.TimeRulerText);
    EXPECT_EQ(memo.LineNumberColor(), skin.TimeRulerText);
    const QColor t = skin.TimeRulerText;
    // The same scheme for the text colour: class 0 lightens it by 40, class 1 by 30, and the
    // lighter classes darken it.
    const QColor under[] = {LightenColor(t, 40), LightenColor(t, 30), DarkenColor(t, 30), DarkenColor(t, 40),
                            DarkenColor(t, 40)};
    EXPECT_EQ(memo.LineNumberUnderColor(), under[cls]);
    EXPECT_EQ(memo.UnchangedLineColor(), skin.TimeRuler);
}

// These skins cover classes 4, 1 and 0, so the expected values for classes 2 and 3 are not
// reached.
INSTANTIATE_TEST_SUITE_P(Skins, ApplySkinSyntaxMemoTest,
                         ::testing::Values(TMemoCase{"MySkin_Office2013LightGray", 4},
                                           TMemoCase{"MySkin_DevExpressDarkStyle", 1},
                                           TMemoCase{"MySkin_Darkroom", 0}),
                         [](const auto& info) { return std::string(info.param.Skin); });

TEST_F(ComModTest, KeyMappingIsTheEditorsStandardSet) {
    TComMod& mod = Create();
    EXPECT_EQ(mod.SyntKeyMapping1.Items().size(), 200);
}

TEST_F(ComModTest, LocalizerIsActiveInJapaneseWhileTheModuleLives) {
    TComMod& mod = Create();
    EXPECT_TRUE(mod.cxLocalizer->Active());
    EXPECT_EQ(mod.cxLocalizer->Locale(), 1041);
    // Shutdown is called by hand because the module object must still exist when the localizer is
    // asked. The reset afterwards keeps TearDown from shutting it down again.
    Mod->DataModuleDestroy();
    EXPECT_FALSE(mod.cxLocalizer->Active());
    Mod.reset();
}

// ---- style file ----

TStyleSheet* makeUserSheet(TComMod& mod) {
    // Starts from the default sheet, changes one style and registers the result as the user sheet.
    // The module keeps this very pointer, which the lookup by caption later returns, so callers do
    // not delete it.
    TStyleSheet* sheet = mod.GetDefaultStyleSheet();
    TStyle content;
    content.Name = QStringLiteral("Content");
    content.Color = QColor("#E0FFE0");
    // The map key and the style's own name have to agree, since styles are looked up by key.
    sheet->Styles[content.Name] = content;
    mod.SetUserStyleSheet(sheet);
    return sheet;
}

// Runs a full round trip: save in the first module's shutdown, then load in a second module that
// shares nothing with it but the folder.
TEST_F(ComModTest, UserStyleSheetIsSavedAtDestroyAndLoadedAtCreate) {
    TComMod& mod = Create();
    EXPECT_EQ(mod.UserStyleSheet(), nullptr);
    TStyleSheet* sheet = makeUserSheet(mod);
    EXPECT_EQ(sheet->Name, QStringLiteral("UserStyleSheet"));
    EXPECT_EQ(sheet->Caption, QStringLiteral("ユーザー定義"));
    // The lookup goes by the caption, not by the internal name UserStyleSheet.
    EXPECT_EQ(mod.GetStyleSheet(QStringLiteral("ユーザー定義")), sheet);
    Mod->DataModuleDestroy();
    Mod.reset();
    ASSERT_TRUE(QFile::exists(StyleFile()));
    // Compares raw bytes, so the caption has to be written unescaped and in the encoding of this
    // source text.
    EXPECT_TRUE(readFile(StyleFile()).contains("Caption=ユーザー定義"));

    TComMod& again = Create();
    // Stops here if nothing was loaded, because the next line dereferences the sheet.
    ASSERT_NE(again.UserStyleSheet(), nullptr);
    EXPECT_EQ(again.UserStyleSheet()->Styles.value("Content").Color, QColor("#E0FFE0"));
    EXPECT_EQ(again.GetStyleSheet(QStringLiteral("ユーザー定義")), again.UserStyleSheet());
}

// Without a user sheet, shutdown must not leave even an empty style file behind.
TEST_F(ComModTest, NoUserStyleSheetWritesNoFile) {
    Create();
    Mod->DataModuleDestroy();
    Mod.reset();
    EXPECT_FALSE(QFile::exists(StyleFile()));
}

TEST_F(ComModTest, ResetThenDestroyLeavesNoStyleFile) {
    // Written before Create, so the module starts with a user sheet that the reset can remove.
    writeFile(StyleFile(), "[StyleSheet]\nName=UserStyleSheet\nCaption=ユーザー定義\nKind=BandedTable\n");
    TComMod& mod = Create();
    ASSERT_NE(mod.UserStyleSheet(), nullptr);
    mod.ResetStyleSheets();
    EXPECT_EQ(mod.UserStyleSheet(), nullptr);
    EXPECT_FALSE(QFile::exists(StyleFile()));
    // The file is already gone after the reset. Shutdown normally saves, so this second check
    // makes sure it does not bring the file back.
    Mod->DataModuleDestroy();
    Mod.reset();
    EXPECT_FALSE(QFile::exists(StyleFile()));
}

// The caption is the right one, but #XYZ is no colour. Creation has to carry on without a user
// sheet instead of failing.
TEST_F(ComModTest, DamagedStyleFileIsIgnored) {
    writeFile(StyleFile(), "[StyleSheet]\nCaption=ユーザー定義\nContent.Color=#XYZ\n");
    TComMod& mod = Create();
    EXPECT_EQ(mod.UserStyleSheet(), nullptr);
}

// A sheet counts as the user's by its caption, so a readable file with another caption gives none.
TEST_F(ComModTest, FileWithoutTheUserCaptionGivesNoUserSheet) {
    writeFile(StyleFile(), "[StyleSheet]\nCaption=Other\n");
    EXPECT_EQ(Create().UserStyleSheet(), nullptr);
}

TEST_F(ComModTest, StyleFileGoesBesideTheUserSettingsWhenTheProgramFolderIsNotThere) {
    // Points the program folder at a path that was never created, and does so before the first
    // call that works out the style file path.
    qputenv("ORVANTA_PROGRAM_DIR", QFile::encodeName(FProgram.path() + "/missing"));
    EXPECT_EQ(TComMod::StyleFilePath(), FConfig.path() + QStringLiteral("/Orvanta/QGStyle.ini"));
    TComMod& mod = Create();
    makeUserSheet(mod);
    // Saves directly, without waiting for the module's shutdown.
    mod.SaveStyleSheets();
    EXPECT_TRUE(QFile::exists(FConfig.path() + QStringLiteral("/Orvanta/QGStyle.ini")));
}

// ---- components ----

TEST_F(ComModTest, SortDirectionLookupHoldsAscendingAndDescending) {
    TComMod& mod = Create();
    ASSERT_EQ(mod.SyouKouMd.RecordCount(), 2);
    // Moves to the first record explicitly, so the test does not depend on where creation left the
    // cursor.
    mod.SyouKouMd.First();
    EXPECT_EQ(mod.SyouKouMd.FieldByName("VALUE")->AsInteger(), 1);
    EXPECT_EQ(mod.SyouKouMd.FieldByName("NAME")->AsString(), QStringLiteral("昇順"));
    mod.SyouKouMd.Next();
    EXPECT_EQ(mod.SyouKouMd.FieldByName("VALUE")->AsInteger(), 2);
    EXPECT_EQ(mod.SyouKouMd.FieldByName("NAME")->AsString(), QStringLiteral("降順"));
    // The data source refers to the module's own table by address, not to a copy.
    EXPECT_EQ(mod.SyouKouSrc.DataSet(), &mod.SyouKouMd);
}

TEST_F(ComModTest, WhereOperatorsDropDownTenRows) {
    TComMod& mod = Create();
    QComboBox box;
    // Copies the stored entries and drop-down length to an ordinary combo box, which is where the
    // test can inspect them.
    mod.cxComboBoxWhereOperation.ApplyTo(&box);
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    EXPECT_EQ(items, QStringList({"=", "<>", ">", "<", ">=", "<=", "LIKE"}));
    // The limit is 10 although there are seven operators, so the whole list shows without
    // scrolling.
    EXPECT_EQ(box.maxVisibleItems(), 10);
}

TEST_F(ComModTest, PrimaryKeyHeadersTakeTheGridFontInBold) {
    // Set before Create, because the header font is built from the grid settings at that time. The
    // fixture restores the global.
    SimpleGridSettei.Font.Name = QStringLiteral("IPAGothic");
    SimpleGridSettei.Font.Size = 11;
    TComMod& mod = Create();
    // The font is optional in a style, so its presence is asserted before the checks that
    // dereference it.
    ASSERT_TRUE(mod.StyleColHeadPrimaryKey->Font.has_value());
    EXPECT_EQ(mod.StyleColHeadPrimaryKey->Font->family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(mod.StyleColHeadPrimaryKey->Font->pointSize(), 11);
    EXPECT_TRUE(mod.StyleColHeadPrimaryKey->Font->bold());
}

TEST_F(ComModTest, DisabledImagesAreTheGreyCopyOfImLAll) {
    TComMod& mod = Create();
    ASSERT_NE(mod.ImLAllDisabled(), nullptr);
    // Equal counts keep the two lists parallel, so one index finds both an image and its grey
    // version.
    EXPECT_EQ(mod.ImLAllDisabled()->Count(), mod.ImLAll->Count());
    EXPECT_EQ(mod.ImLAll->DisabledImages(), mod.ImLAllDisabled());
    EXPECT_EQ(mod.StyleCardRowCaption_Def->Color, QColor("#E0E8F5"));
    EXPECT_EQ(mod.StyleCardRowCaption_Def->TextColor, QColor(Qt::black));
}

// Looks at nearly opaque pixels, alpha above 200, because half-transparent edges would blur the
// result. Returns -1 if the image has none.
int brightestOpaqueLightness(const QImage& image) {
    int best = -1;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 200)
                best = std::max(best, QColor(argb.pixel(x, y)).lightness());
    return best;
}

TEST_F(ComModTest, PinIsRedrawnInTheLayoutTextColour) {
    TComMod& mod = Create();
    mod.SetSKin(Dark); // layout text #F0F0F0
    // The limits leave room around the exact colours: #F0F0F0 has lightness 240, well above 200,
    // and #444444 has 68, well below 120.
    EXPECT_GT(brightestOpaqueLightness(mod.ImgPin->Image(0)), 200);
    mod.SetSKin(Light); // layout text #444444
    EXPECT_LT(brightestOpaqueLightness(mod.ImgPin->Image(0)), 120);
    // The corner stays transparent, so redrawing recolours the pin's shape and does not fill the
    // whole image.
    EXPECT_EQ(qAlpha(mod.ImgPin->Image(0).pixel(0, 0)), 0);
}

// ---- forms ----

class TCountingForm : public QWidget, public ISkinForm {
public:
    // Notes the palette as it is at the moment of the call. That lets the test tell whether the
    // palette was updated before the forms were told.
    void ApplySkin() override {
        ++Calls;
        SeenContent = SkinColors.ContentColor;
    }
    int Calls = 0;
    QColor SeenContent;
};

// The interface works as a mark here: the form adds nothing, and being derived from it is enough
// to keep the default skin.
class TFixedForm : public QWidget, public INonSkinForm {};

TEST_F(ComModTest, EveryOpenSkinFormIsToldAfterThePaletteChanged) {
    TComMod& mod = Create();
    TCountingForm top;
    QWidget holder;
    auto* embedded = new TCountingForm;
    // The parent takes ownership, so holder deletes the embedded form at the end of the test.
    embedded->setParent(&holder);
    // The embedded form has a parent and is therefore no top-level window, so it is registered by
    // hand, while top is not.
    TFormRegistry::Instance().RegisterForm(embedded);
    mod.SetSKin(Dark);
    // Exactly one call is expected. Both forms were made after Create, so the skin applied at
    // creation does not count, and a form must not be reached by two routes.
    EXPECT_EQ(top.Calls, 1);
    EXPECT_EQ(embedded->Calls, 1);
    EXPECT_EQ(top.SeenContent, mod.dxSkinController1->CurrentSkin().Colors.Content);
}

TEST_F(ComModTest, NonSkinFormsKeepTheDefaultSkinAndFindDialogsThePlatformStyle) {
    TComMod& mod = Create();
    TFixedForm fixed;
    QWidget find;
    // The dialog is recognised by its object name, not by its class, so a plain QWidget can play
    // its part.
    find.setObjectName(QStringLiteral("TFindTextDlg"));
    QWidget plain;
    mod.SetSKin(Darkroom);
    EXPECT_EQ(TSkinController::FormSkinName(&fixed), Light);
    EXPECT_EQ(fixed.palette().color(QPalette::Window), TSkinRegistry::Instance().Find(Light)->Colors.Window);
    EXPECT_EQ(TSkinController::FormSkinName(&find), QStringLiteral("Native"));
    // The cast gives null when the style is not a TSkinStyle, which is how the test sees that the
    // dialog does not draw with a skin.
    EXPECT_EQ(qobject_cast<TSkinStyle*>(find.style()), nullptr);
    EXPECT_EQ(TSkinController::FormSkinName(&plain), Darkroom);

    // With the platform style chosen, the fixed form still draws in the default skin's style.
    mod.SetSKin(QStringLiteral("Native"));
    // The form has to carry a skin style of its own now, because the application style is no
    // longer one.
    auto* style = qobject_cast<TSkinStyle*>(fixed.style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->Skin().Name, Light);
    EXPECT_EQ(qobject_cast<TSkinStyle*>(QApplication::style()), nullptr);
}

// ---- colouring widgets ----

TEST_F(ComModTest, DrawGridTakesContentColoursAndHeaderColourForFixedCells) {
    TComMod& mod = Create();
    mod.SetSKin(Dark);
    QTableWidget grid(3, 2);
    mod.ApplySkinDrawGrid(&grid);
    EXPECT_EQ(grid.palette().color(QPalette::Base), SkinColors.ContentColor);
    EXPECT_EQ(grid.palette().color(QPalette::Text), SkinColors.ContentTextColor);
    // The horizontal header receives its colour through a dynamic property, while the vertical
    // header is checked through its palette.
    EXPECT_EQ(grid.horizontalHeader()->property(SkinHeaderColorProperty).value<QColor>(),
              SkinColors.VGridHeaderColor);
    EXPECT_EQ(grid.verticalHeader()->palette().color(QPalette::Button), SkinColors.VGridHeaderColor);
}

// Records the colours it is given and draws nothing, so the test can compare them one by one.
class TFakeInspector : public QTreeView, public IPropertyListColors {
public:
    void SetPropertyListColors(const TPropertyListColors& c) override { Got = c; }
    TPropertyListColors Got;
};

// A widget that implements the colour interface receives the colours as one set; a plain tree view
// gets them through its palette instead.
TEST_F(ComModTest, InspectorColoursGoThroughItsInterfaceOrThePalette) {
    TComMod& mod = Create();
    mod.SetSKin(Dark);
    TFakeInspector inspector;
    mod.SetJvInspectorColor(&inspector);
    EXPECT_EQ(inspector.Got.Category, SkinColors.VGridHeaderColor);
    EXPECT_EQ(inspector.Got.CategoryText, SkinColors.VGridHeaderTextColor);
    EXPECT_EQ(inspector.Got.Divider, SkinColors.VGridLineColor);
    EXPECT_EQ(inspector.Got.Inactive, SkinColors.InactiveColor);
    EXPECT_EQ(inspector.Got.ValueText, SkinColors.ContentTextColor);

    QTreeView plain;
    mod.SetJvInspectorColor(&plain);
    EXPECT_EQ(plain.palette().color(QPalette::Base), SkinColors.ContentColor);
    // The active and inactive colour groups differ, so the selection changes colour when the
    // window loses focus.
    EXPECT_EQ(plain.palette().color(QPalette::Active, QPalette::Highlight), SkinColors.SelectionColor);
    EXPECT_EQ(plain.palette().color(QPalette::Inactive, QPalette::Highlight), SkinColors.InactiveColor);
    EXPECT_EQ(plain.palette().color(QPalette::Inactive, QPalette::HighlightedText),
              SkinColors.InactiveTextColor);
}

// Differs from the draw grid in its sources: the cells use the editor colours instead of the
// content colours, and the fixed cells use HeaderColor instead of VGridHeaderColor.
TEST_F(ComModTest, ValueListEditorTakesEditorColoursAndHeaderFixedCells) {
    TComMod& mod = Create();
    mod.SetSKin(Darkroom);
    QTableWidget list(2, 2);
    mod.SetValueListEditorColor(&list);
    EXPECT_EQ(list.palette().color(QPalette::Base), SkinColors.EditorBackgroundColor);
    EXPECT_EQ(list.palette().color(QPalette::Text), SkinColors.EditorTextColor);
    EXPECT_EQ(list.horizontalHeader()->property(SkinHeaderColorProperty).value<QColor>(),
              SkinColors.HeaderColor);
}

TEST_F(ComModTest, TwoColumnItemFillsWithSelectionWhenFocusedAndDrawsTheSeparator) {
    TComMod& mod = Create();
    mod.SetSKin(Dark);
    QImage image(200, 20, QImage::Format_ARGB32);
    // Magenta marks pixels that were never painted, so a gap in the fill would make a comparison
    // fail.
    image.fill(Qt::magenta);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        mod.DrawTwoColumnItem(QStringLiteral("社員"), QStringLiteral("EMP"), 60, p, QRect(0, 0, 200, 20),
                              QStyle::State_Selected | QStyle::State_HasFocus, true);
    }
    // The bottom right pixel of the 200 by 20 image, far from both texts, shows the background
    // fill.
    EXPECT_EQ(QColor(image.pixel(199, 19)), SkinColors.SelectionColor);
    // The separator stands at x = 64, four pixels past the first column's width of 60. The
    // neighbour at 63 still has the fill colour, so the line does not spread to the left.
    EXPECT_EQ(QColor(image.pixel(64, 10)), SkinColors.SelectionTextColor);
    EXPECT_EQ(QColor(image.pixel(63, 10)), SkinColors.SelectionColor);

    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        // With no state, an empty second text and false as the last argument, the item is filled
        // with the content colour and x = 64 shows no line.
        mod.DrawTwoColumnItem(QStringLiteral("社員"), QString(), 60, p, QRect(0, 0, 200, 20),
                              QStyle::State_None, false);
    }
    const TSkinColors& skin = mod.dxSkinController1->CurrentSkin().Colors;
    EXPECT_EQ(QColor(image.pixel(199, 19)), skin.Content);
    EXPECT_EQ(QColor(image.pixel(64, 10)), skin.Content);
}

// Needs no module and no fixture: the starting palette comes from a plain function that combines
// system colours with fixed values.
TEST(InitialSkinColorsTest, TakesTheSystemColoursAndTheTableValues) {
    const TSkinColorSet s = InitialSkinColors();
    // Content starts from the system's button colour and the editor from its base colour, so these
    // two follow the platform while the values below are fixed.
    EXPECT_EQ(s.ContentColor, QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(s.EditorBackgroundColor, QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(s.OddRowColor, QColor("#FFF7EE"));
    EXPECT_EQ(s.ModifiedTextColor, QColor("#0000FF"));
    EXPECT_EQ(s.VGridBandLineColor, QColor("#C0C0C0"));
    // Both classes start at the middle value 2, until a skin sets its own.
    EXPECT_EQ(s.ContentLuminance, 2);
    EXPECT_EQ(s.EditorLuminance, 2);
}

} // namespace
