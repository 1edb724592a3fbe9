/*
 * Follows the program's pictures from the text of their table to the pixels the windows show.
 * ParseImageTable turns text into lists and entries, TProgramImageLists builds one image list per
 * declaration, and RenderProgramPicture draws a single picture for a theme or text colour. The
 * tests use the renderer both as a subject and as the reference that list images are compared
 * with. Those on theme switching change the palette of the whole application, so they run on a
 * fixture that restores it.
 */
#include "Platform/Ui/ProgramImages.h"

#include "Platform/Core/Exception.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/Skin.h"
#include "Platform/Ui/SkinController.h"
#include "tests/support/ImagePixels.h"

#include <QApplication>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// ---- the table's text -----------------------------------------------------------------------

struct BadTableCase {
    // Text is a complete table and Says a piece of the expected message, either the line number or
    // the offending value.
    const char* Name;
    const char* Text;
    const char* Says;
};

void PrintTo(const BadTableCase& c, std::ostream* os) {
    *os << c.Name;
}

class BadImageTable : public ::testing::TestWithParam<BadTableCase> {};

TEST_P(BadImageTable, RaisesNamingTheLine) {
    const BadTableCase& c = GetParam();
    // A plain try block is used because the message has to be read. Another exception type is not
    // caught here and fails the test by itself.
    try {
        ParseImageTable(QString::fromUtf8(c.Text));
        FAIL() << "accepted";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Says))) << e.Message().toStdString();
    }
}

const BadTableCase badTables[] = {
    {"ListWithoutPurpose", "@list\tA\t16\t-\n", "line 1"},
    {"ListSizeNotANumber", "@list\tA\tbig\t-\tx\n", "size \"big\""},
    {"ListSizeZero", "@list\tA\t0\t-\tx\n", "positive"},
    {"ListTwice", "@list\tA\t16\t-\tx\n@list\tA\t16\t-\tx\n", "line 2: list A is declared twice"},
    {"CopyOfUndeclaredList", "@list\tB\t32\tA\tx\n", "A is not declared"},
    {"RowOfUndeclaredList", "# c\n\nZ\t0\tp.svg\tm\n", "line 3: list Z is not declared"},
    {"RowWithoutMeaning", "@list\tA\t16\t-\tx\nA\t0\tp.svg\n", "line 2"},
    {"IndexNotANumber", "@list\tA\t16\t-\tx\nA\tx1\tp.svg\tm\n", "index \"x1\""},
    {"NegativeIndex", "@list\tA\t16\t-\tx\nA\t-1\tp.svg\tm\n", "index \"-1\""},
    {"IndexTwice", "@list\tA\t16\t-\tx\nA\t3\tp.svg\tm\nA\t3\tq.svg\tn\n", "A index 3 is given twice"},
    {"RowOfCopiedList", "@list\tA\t16\t-\tx\n@list\tB\t32\tA\tx\nB\t0\tp.svg\tm\n",
     "takes its pictures from A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadImageTable, ::testing::ValuesIn(badTables),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageTable, CopiedListSharesTheRowsOfItsSource) {
    // The lines end in CR LF, so the last column must lose its carriage return: the meaning has to
    // be exactly "four". List B has no rows of its own and gets those of A, but keeps its own size
    // of 32.
    const TImageTable t = ParseImageTable(QStringLiteral("@list\tA\t16\t-\tsmall\r\n"
                                                         "@list\tB\t32\tA\tlarge\r\n"
                                                         "A\t4\tp.svg\tfour\r\n"));
    ASSERT_EQ(t.Lists.size(), 2u);
    EXPECT_EQ(t.List("B")->Size, 32);
    const auto rows = t.EntriesOf("B");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Index, 4);
    EXPECT_EQ(rows[0].Meaning, "four");
}

// ---- the program's lists --------------------------------------------------------------------

TEST(ProgramImages, EveryPictureOfTheTableIsInTheProgramInBothThemes) {
    const TImageTable& table = ProgramImageTable();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(table.Entries.empty());
    for (const TImageEntry& e : table.Entries) {
        const QImage image = RenderProgramPicture(e.Picture, 16);
        ASSERT_FALSE(image.isNull()) << e.List.toStdString() << " " << e.Index << " "
                                     << e.Picture.toStdString();
        // A picture can load and still draw nothing; more than 10 opaque pixels shows that
        // something visible came out.
        EXPECT_GT(OpaquePixels(image), 10) << e.List.toStdString() << " " << e.Index;
        for (const TImageTheme theme : {TImageTheme::Light, TImageTheme::Dark}) {
            const QImage themed = RenderProgramPicture(e.Picture, 16, theme);
            ASSERT_FALSE(themed.isNull()) << e.List.toStdString() << " " << e.Index << " "
                                          << e.Picture.toStdString() << " theme " << int(theme);
            EXPECT_GT(OpaquePixels(themed), 10) << e.List.toStdString() << " " << e.Index;
        }
    }
    // An unknown path gives a null image and no exception, with or without a theme.
    EXPECT_TRUE(RenderProgramPicture("actions/16/no-such-picture.svg", 16).isNull());
    EXPECT_TRUE(RenderProgramPicture("actions/16/no-such-picture.svg", 16, TImageTheme::Dark).isNull());
}

TEST(ProgramImages, EveryListIsBuiltAtItsSize) {
    TProgramImageLists lists;
    // The last list is reached only by name here, the others through members, which ByName must
    // return as the very same objects.
    const struct {
        TImageList* List;
        const char* Name;
        int Size;
    } expected[] = {
        {lists.ImLAll, "ImLAll", 16},
        {lists.ImLAll2, "ImLAll2", 32},
        {lists.ImgPin, "ImgPin", 16},
        {lists.ImgApp, "ImgApp", 16},
        {lists.ImageListSyntEdit, "ImageListSyntEdit", 16},
        {lists.ImLAutoComp, "ImLAutoComp", 16},
        {lists.ImLNumber, "ImLNumber", 16},
        {lists.cxImageList1, "cxImageList1", 16},
        {lists.ImageList1, "ImageList1", 16},
        {lists.ByName(QStringLiteral("ImLDBTree")), "ImLDBTree", 16},
    };
    // Ties the rows to the lists the program declares, so a list added to the table fails here
    // until it has a row.
    EXPECT_EQ(lists.Names().size(), int(std::size(expected)));
    for (const auto& e : expected) {
        ASSERT_NE(e.List, nullptr) << e.Name;
        EXPECT_EQ(lists.ByName(e.Name), e.List) << e.Name;
        EXPECT_EQ(e.List->objectName(), e.Name);
        EXPECT_EQ(e.List->Size(), QSize(e.Size, e.Size)) << e.Name;
        EXPECT_GT(e.List->Count(), 0) << e.Name;
    }
    EXPECT_EQ(lists.ByName("NoSuchList"), nullptr);
    // The large list repeats the small one's pictures, so an index valid in one is valid in the
    // other.
    EXPECT_EQ(lists.ImLAll2->Count(), lists.ImLAll->Count());
}

// The indexes the windows show, by list: each must hold a picture.
struct UsedIndex {
    const char* List;
    int Index;
    const char* Why;
};

// Why appears only in messages. List and Index also form the test's name, so a pair may stand here
// just once.
const UsedIndex usedIndexes[] = {
    {"ImLAll", 0, "connected"},
    {"ImLAll", 1, "not connected"},
    {"ImLAll", 2, "choose a connection"},
    {"ImLAll", 3, "edit the saved connection"},
    {"ImLAll", 4, "connect again"},
    {"ImLAll", 5, "connection information"},
    {"ImLAll", 6, "saved connection"},
    {"ImLAll", 7, "SQL page and recent SQL file"},
    {"ImLAll", 10, "tree node that is not a table"},
    {"ImLAll", 11, "read the schema again"},
    {"ImLAll", 12, "read the table definitions again"},
    {"ImLAll", 13, "write the table definitions"},
    {"ImLAll", 14, "start a transaction"},
    {"ImLAll", 15, "commit"},
    {"ImLAll", 16, "roll back"},
    {"ImLAll", 17, "cancel"},
    {"ImLAll", 18, "transaction open"},
    {"ImLAll", 20, "transaction"},
    {"ImLAll", 31, "file page"},
    {"ImLAll", 33, "result page window entry"},
    {"ImLAll", 37, "logical names on"},
    {"ImLAll", 38, "logical names off"},
    {"ImLAll", 49, "other table kind"},
    {"ImLAll", 58, "synchronous edit"},
    {"ImLAll", 59, "synchronous edit end"},
    {"ImLAll", 86, "table"},
    {"ImLAll", 87, "view"},
    {"ImLAll", 88, "main window entry"},
    {"ImLAll", 123, "run script"},
    {"ImLAll", 149, "run command"},
    {"ImLAll2", 149, "run command, large"},
    {"ImgPin", 0, "pin"},
    {"ImLAutoComp", 0, "table"},
    {"ImLAutoComp", 1, "field"},
    {"ImLAutoComp", 2, "reserved word"},
    {"cxImageList1", 2, "table tab"},
    {"ImageList1", 0, "primary key"},
    {"ImLNumber", 0, "bookmark 0"},
    {"ImLNumber", 9, "bookmark 9"},
};

void PrintTo(const UsedIndex& u, std::ostream* os) {
    *os << u.List << " " << u.Index << " (" << u.Why << ")";
}

class ProgramImageIndex : public ::testing::TestWithParam<UsedIndex> {};

TEST_P(ProgramImageIndex, HoldsAPicture) {
    TProgramImageLists lists;
    const UsedIndex& u = GetParam();
    TImageList* list = lists.ByName(u.List);
    ASSERT_NE(list, nullptr);
    // Ends the test before Image is asked for an index beyond the list.
    ASSERT_LT(u.Index, list->Count());
    EXPECT_GT(OpaquePixels(list->Image(u.Index)), 10) << u.Why;
}

// Joins list and index, giving names such as "ImLAll2_149".
INSTANTIATE_TEST_SUITE_P(Used, ProgramImageIndex, ::testing::ValuesIn(usedIndexes), [](const auto& info) {
    return std::string(info.param.List) + "_" + std::to_string(info.param.Index);
});

TEST(ProgramImages, IndexesTheTableSkipsAreEmpty) {
    TProgramImageLists lists;
    // The first index below the highest that the table names no picture for.
    std::vector<bool> named(size_t(lists.ImLAll->Count()), false);
    // Marks the indexes that have a picture; the range check keeps an entry from writing outside
    // the vector.
    for (const TImageEntry& e : ProgramImageTable().EntriesOf(QStringLiteral("ImLAll")))
        if (e.Index >= 0 && e.Index < int(named.size()))
            named[size_t(e.Index)] = true;
    const auto skipped = std::find(named.begin(), named.end(), false);
    ASSERT_NE(skipped, named.end()) << "the table names every index";
    // The iterator's distance from the start is the index. If the table names 0, 1 and 3, the
    // first false is at 2 and Image(2) must be fully transparent.
    EXPECT_EQ(OpaquePixels(lists.ImLAll->Image(int(skipped - named.begin()))), 0);
}

// Draws the same picture twice and looks for one pixel of each kind. Only fully opaque pixels
// count, since blended edges have colours in between.
TEST(ProgramImages, TextColourReplacesTheThemesDarkGrey) {
    const QImage dark = RenderProgramPicture("actions/16/table.svg", 16);
    const QImage light = RenderProgramPicture("actions/16/table.svg", 16, QColor(Qt::white));
    bool sawDark = false, sawWhite = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor d = dark.pixelColor(x, y), l = light.pixelColor(x, y);
            // The theme's dark grey has red 0x23, well under the limit of 0x40.
            if (d.alpha() == 255 && d.red() < 0x40)
                sawDark = true;
            if (l.alpha() == 255 && l.red() == 255 && l.green() == 255)
                sawWhite = true;
        }
    EXPECT_TRUE(sawDark);
    EXPECT_TRUE(sawWhite);
}

// ---- light and dark pictures ------------------------------------------------------------------

struct GroundCase {
    const char* Name;
    QColor Ground;
    TImageTheme Theme;
};

void PrintTo(const GroundCase& c, std::ostream* os) {
    *os << c.Name;
}

class ImageThemeOfGround : public ::testing::TestWithParam<GroundCase> {};

TEST_P(ImageThemeOfGround, DarkGroundsTakeTheDarkTheme) {
    EXPECT_EQ(ImageThemeFor(GetParam().Ground), GetParam().Theme);
}

// The border lies between 0x7E, which is dark, and 0x80, which is still light. The deep blue row
// shows that a colour counts by lightness, and an invalid colour falls back to Light.
const GroundCase grounds[] = {
    {"White", QColor(Qt::white), TImageTheme::Light},
    {"LightGraySkinWindow", QColor(0xF0, 0xF0, 0xF0), TImageTheme::Light},
    {"MiddleGray", QColor(0x80, 0x80, 0x80), TImageTheme::Light},
    {"JustBelowTheMiddle", QColor(0x7E, 0x7E, 0x7E), TImageTheme::Dark},
    {"DarkStyleSkinWindow", QColor(0x33, 0x33, 0x33), TImageTheme::Dark},
    {"DarkroomSkinWindow", QColor(0x1E, 0x1E, 0x1E), TImageTheme::Dark},
    {"DeepBlue", QColor(0x10, 0x20, 0x60), TImageTheme::Dark},
    {"NoColour", QColor(), TImageTheme::Light},
};

INSTANTIATE_TEST_SUITE_P(Grounds, ImageThemeOfGround, ::testing::ValuesIn(grounds),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every skin the program ships, by the lightness of its window colour.
TEST(ImageTheme, TheShippedSkinsSayWhetherTheyAreDark) {
    const struct {
        const char* Resource;
        TImageTheme Theme;
    } skins[] = {{"MYSKIN_OFFICE2013LIGHTGRAY", TImageTheme::Light},
                 {"MYSKIN_DEVEXPRESSDARKSTYLE", TImageTheme::Dark},
                 {"MYSKIN_DARKROOM", TImageTheme::Dark}};
    // A skin added to the program fails here until a row states its theme.
    EXPECT_EQ(BuiltInSkinResourceNames().size(), int(std::size(skins)));
    for (const auto& s : skins)
        EXPECT_EQ(ImageThemeFor(BuiltInSkin(QString::fromLatin1(s.Resource)).Colors.Window), s.Theme)
            << s.Resource;
}

TEST(ImageTheme, TheDarkPictureIsBreezeDarksAndLight) {
    const QImage light = RenderProgramPicture("actions/16/table.svg", 16, TImageTheme::Light);
    const QImage dark = RenderProgramPicture("actions/16/table.svg", 16, TImageTheme::Dark);
    // Without a theme argument the renderer draws the light version.
    EXPECT_EQ(light, RenderProgramPicture("actions/16/table.svg", 16));
    EXPECT_NE(light, dark);
    // The light theme draws in its dark grey, Breeze Dark in its light grey (#eff0f1).
    bool sawLight = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor d = dark.pixelColor(x, y);
            if (d.alpha() == 255 && d.red() > 0xE0 && d.green() > 0xE0)
                sawLight = true;
            // No opaque pixel may be darker than lightness 0x40. The light theme's #232629 has
            // (0x23 + 0x29) / 2 = 38, below the limit of 64, so any of it left in the dark picture
            // fails.
            EXPECT_FALSE(d.alpha() == 255 && d.lightness() < 0x40) << x << "," << y;
        }
    EXPECT_TRUE(sawLight);
}

// Opaque pixels of the light theme's text colour (#232629).
int themeGreyPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by one, which allows for rounding while drawing.
            if (c.alpha() == 255 && qAbs(c.red() - 0x23) <= 1 && qAbs(c.green() - 0x26) <= 1 &&
                qAbs(c.blue() - 0x29) <= 1)
                ++n;
        }
    return n;
}

// On a dark ground the light theme's dark grey is all but invisible: a picture drawn mostly in it
// keeps none of it on Dark (a coloured picture may have a few dark details of its own).
TEST(ImageTheme, NoMonochromePictureStaysDarkGreyOnDark) {
    for (const TImageEntry& e : ProgramImageTable().Entries) {
        const QImage light = RenderProgramPicture(e.Picture, 16, TImageTheme::Light);
        // Skips pictures in which the grey covers less than a third of the opaque pixels. With 30
        // opaque pixels, 9 grey ones give 27 and are skipped, while 10 give 30 and are checked.
        if (themeGreyPixels(light) * 3 < OpaquePixels(light))
            continue;
        EXPECT_EQ(themeGreyPixels(RenderProgramPicture(e.Picture, 16, TImageTheme::Dark)), 0)
            << e.List.toStdString() << " " << e.Index << " " << e.Picture.toStdString();
    }
}

TEST(ImageTheme, BadgesAndOwnColouredDrawingsLookTheSameInBothThemes) {
    // Neither of these is drawn in the theme's text colour, so the two renderings must match pixel
    // for pixel.
    for (const char* picture : {"number:3", "ours:key.svg"}) {
        const QImage light = RenderProgramPicture(picture, 16, TImageTheme::Light);
        EXPECT_GT(OpaquePixels(light), 10) << picture;
        EXPECT_EQ(light, RenderProgramPicture(picture, 16, TImageTheme::Dark)) << picture;
    }
}

// Sets the application palette for a test and puts the one before back.
class ApplicationPalette : public ::testing::Test {
protected:
    // Keeps the palette found at the start; TearDown sets it back even after a failed assertion,
    // so later tests do not inherit a dark window colour.
    void SetUp() override { FOld = QApplication::palette(); }
    void TearDown() override { QApplication::setPalette(FOld); }
    // Changes the window colour alone and leaves the palette's other colours as they are. Setting
    // the palette on the application is also what notifies the image lists.
    static void SetWindowColour(const QColor& c) {
        QPalette p = QApplication::palette();
        p.setColor(QPalette::Window, c);
        QApplication::setPalette(p);
    }
    QPalette FOld;
};

TEST_F(ApplicationPalette, TheListsFollowTheThemeOfTheApplicationsWindowColour) {
    // Sets a known light ground before the lists are made, because they take their first theme
    // from the current palette.
    SetWindowColour(QColor(0xF0, 0xF0, 0xF0));
    TProgramImageLists lists;
    EXPECT_EQ(lists.Theme(), TImageTheme::Light);
    const QImage light = lists.ImLAll->Image(86);
    const QImage lightLarge = lists.ImLAll2->Image(86);
    const QImage key = lists.ImageList1->Image(0);
    const QImage badge = lists.ImLNumber->Image(3);
    EXPECT_EQ(light, RenderProgramPicture("actions/16/table.svg", 16, TImageTheme::Light));
    const int count = lists.ImLAll->Count();

    // The spy adds up over the whole test: 1 after the switch to dark, still 1 after a second dark
    // colour, 2 after the return to white.
    QSignalSpy changed(lists.ImLAll, &TImageList::Changed);
    SetWindowColour(QColor(0x33, 0x33, 0x33));
    // No events are processed in between, so the lists must have switched by the time the palette
    // call returns.
    EXPECT_EQ(lists.Theme(), TImageTheme::Dark);
    EXPECT_EQ(changed.count(), 1) << "one refresh for the whole list";
    EXPECT_EQ(lists.ImLAll->Count(), count);
    EXPECT_NE(lists.ImLAll->Image(86), light);
    EXPECT_EQ(lists.ImLAll->Image(86), RenderProgramPicture("actions/16/table.svg", 16, TImageTheme::Dark));
    // The copied list is redrawn at its own 32 pixels, not scaled up from the 16-pixel picture.
    EXPECT_EQ(lists.ImLAll2->Image(86), RenderProgramPicture("actions/16/table.svg", 32, TImageTheme::Dark));
    // The key and the number badge look alike in both themes, so the refresh must leave their
    // pixels as they were.
    EXPECT_EQ(lists.ImageList1->Image(0), key);
    EXPECT_EQ(lists.ImLNumber->Image(3), badge);

    // Another dark palette changes nothing.
    SetWindowColour(QColor(0x1E, 0x1E, 0x1E));
    EXPECT_EQ(changed.count(), 1);

    SetWindowColour(QColor(Qt::white));
    EXPECT_EQ(lists.Theme(), TImageTheme::Light);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(lists.ImLAll->Image(86), light);
    EXPECT_EQ(lists.ImLAll2->Image(86), lightLarge);
}

TEST_F(ApplicationPalette, ListsMadeOnADarkGroundStartDark) {
    // The palette is dark before the lists exist, so no change reaches them and the constructor
    // alone has to pick the theme.
    SetWindowColour(QColor(0x33, 0x33, 0x33));
    TProgramImageLists lists;
    EXPECT_EQ(lists.Theme(), TImageTheme::Dark);
    EXPECT_EQ(lists.ImLAll->Image(0),
              RenderProgramPicture("actions/16/network-connect.svg", 16, TImageTheme::Dark));
}

TEST_F(ApplicationPalette, ListsOfAGivenTextColourKeepIt) {
    SetWindowColour(QColor(0xF0, 0xF0, 0xF0));
    // A text colour given at construction takes the place of the theme, so the later dark window
    // colour must not redraw the pictures.
    TProgramImageLists lists(nullptr, QColor(Qt::white));
    const QImage white = lists.ImLAll->Image(86);
    EXPECT_EQ(white, RenderProgramPicture("actions/16/table.svg", 16, QColor(Qt::white)));
    SetWindowColour(QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(lists.ImLAll->Image(86), white);
}

TEST_F(ApplicationPalette, ASkinChangeSwitchesThePictures) {
    // The controller picks skins by name, so the built-in ones are registered first.
    for (const QString& resource : BuiltInSkinResourceNames()) {
        TSkin skin = BuiltInSkin(resource);
        TSkinRegistry::Instance().Register(skin);
    }
    TSkinController controller;
    // Starts from the light skin before the lists are made, which gives the later switches a known
    // state to return to.
    controller.SetSkinName(QStringLiteral("MySkin_Office2013LightGray"));
    TProgramImageLists lists;
    const QImage light = lists.ImLAll->Image(7);
    EXPECT_EQ(light, RenderProgramPicture("mimetypes/16/text-x-sql.svg", 16, TImageTheme::Light));
    // The second round goes from one dark skin to another, where the pictures have to stay dark.
    for (const char* dark : {"MySkin_DevExpressDarkStyle", "MySkin_Darkroom"}) {
        controller.SetSkinName(QString::fromLatin1(dark));
        EXPECT_EQ(lists.Theme(), TImageTheme::Dark) << dark;
        EXPECT_EQ(lists.ImLAll->Image(30),
                  RenderProgramPicture("actions/16/tools.svg", 16, TImageTheme::Dark))
            << dark;
    }
    controller.SetSkinName(QStringLiteral("MySkin_Office2013LightGray"));
    EXPECT_EQ(lists.Theme(), TImageTheme::Light);
    // Going back to the light skin must restore exactly the first picture, with nothing left of
    // the dark rendering.
    EXPECT_EQ(lists.ImLAll->Image(7), light);
}

} // namespace
