#include "Platform/Ui/ProgramImages.h"

#include "Platform/Core/Exception.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

int opaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                ++n;
    return n;
}

// ---- the table's text -----------------------------------------------------------------------

struct BadTableCase {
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

TEST(ProgramImages, EveryPictureOfTheTableIsInTheProgram) {
    const TImageTable& table = ProgramImageTable();
    ASSERT_FALSE(table.Entries.empty());
    for (const TImageEntry& e : table.Entries) {
        const QImage image = RenderProgramPicture(e.Picture, 16);
        ASSERT_FALSE(image.isNull()) << e.List.toStdString() << " " << e.Index << " "
                                     << e.Picture.toStdString();
        EXPECT_GT(opaquePixels(image), 10) << e.List.toStdString() << " " << e.Index;
    }
    EXPECT_TRUE(RenderProgramPicture("actions/16/no-such-picture.svg", 16).isNull());
}

TEST(ProgramImages, EveryListIsBuiltAtItsSize) {
    TProgramImageLists lists;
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
    EXPECT_EQ(lists.Names().size(), int(std::size(expected)));
    for (const auto& e : expected) {
        ASSERT_NE(e.List, nullptr) << e.Name;
        EXPECT_EQ(lists.ByName(e.Name), e.List) << e.Name;
        EXPECT_EQ(e.List->objectName(), e.Name);
        EXPECT_EQ(e.List->Size(), QSize(e.Size, e.Size)) << e.Name;
        EXPECT_GT(e.List->Count(), 0) << e.Name;
    }
    EXPECT_EQ(lists.ByName("NoSuchList"), nullptr);
    EXPECT_EQ(lists.ImLAll2->Count(), lists.ImLAll->Count());
}

// The indexes the windows show, by list: each must hold a picture.
struct UsedIndex {
    const char* List;
    int Index;
    const char* Why;
};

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
    ASSERT_LT(u.Index, list->Count());
    EXPECT_GT(opaquePixels(list->Image(u.Index)), 10) << u.Why;
}

INSTANTIATE_TEST_SUITE_P(Used, ProgramImageIndex, ::testing::ValuesIn(usedIndexes), [](const auto& info) {
    return std::string(info.param.List) + "_" + std::to_string(info.param.Index);
});

TEST(ProgramImages, IndexesTheTableSkipsAreEmpty) {
    TProgramImageLists lists;
    // The first index below the highest that the table names no picture for.
    std::vector<bool> named(size_t(lists.ImLAll->Count()), false);
    for (const TImageEntry& e : ProgramImageTable().EntriesOf(QStringLiteral("ImLAll")))
        if (e.Index >= 0 && e.Index < int(named.size()))
            named[size_t(e.Index)] = true;
    const auto skipped = std::find(named.begin(), named.end(), false);
    ASSERT_NE(skipped, named.end()) << "the table names every index";
    EXPECT_EQ(opaquePixels(lists.ImLAll->Image(int(skipped - named.begin()))), 0);
}

TEST(ProgramImages, TextColourReplacesTheThemesDarkGrey) {
    const QImage dark = RenderProgramPicture("actions/16/table.svg", 16);
    const QImage light = RenderProgramPicture("actions/16/table.svg", 16, QColor(Qt::white));
    bool sawDark = false, sawWhite = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QColor d = dark.pixelColor(x, y), l = light.pixelColor(x, y);
            if (d.alpha() == 255 && d.red() < 0x40)
                sawDark = true;
            if (l.alpha() == 255 && l.red() == 255 && l.green() == 255)
                sawWhite = true;
        }
    EXPECT_TRUE(sawDark);
    EXPECT_TRUE(sawWhite);
}

} // namespace
