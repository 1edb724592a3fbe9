/*
 * Checks that style sheets survive being written as INI text and read back, and that damaged text
 * is refused as a whole. StyleSheetsToIni writes the sheets and StyleSheetsFromIni adds what it
 * reads to a TStyleRepository, which then finds sheets by caption. Each test uses a repository of
 * its own, so an empty one after an error shows that nothing was added.
 */
#include "Platform/Ui/StyleRepository.h"

#include <gtest/gtest.h>

namespace {

// One style has colours and no font, the other a font and a text colour but no background, so the
// round trip covers values that are left unset as well as set ones.
TStyleSheet sampleSheet() {
    TStyleSheet sheet;
    sheet.Name = QStringLiteral("UserStyleSheet");
    sheet.Caption = QStringLiteral("ユーザー定義");
    sheet.Kind = TStyleSheetKind::skBandedTable;
    TStyle content;
    content.Name = QStringLiteral("Content");
    content.Color = QColor("#FEF5E0");
    content.TextColor = QColor("#000000");
    sheet.Styles[content.Name] = content;
    TStyle header;
    header.Name = QStringLiteral("Header");
    header.TextColor = QColor("#000080");
    QFont font(QStringLiteral("Noto Sans CJK JP"), 11);
    font.setBold(true);
    font.setUnderline(true);
    header.Font = font;
    sheet.Styles[header.Name] = header;
    return sheet;
}

TEST(StyleSheetIniTest, RoundTripKeepsNameCaptionKindAndStyles) {
    const TStyleSheet sheet = sampleSheet();
    const QByteArray text = StyleSheetsToIni({&sheet});
    EXPECT_TRUE(text.contains("Caption=ユーザー定義")) << text.constData();
    EXPECT_TRUE(text.contains("Header.FontStyle=bold underline")) << text.constData();
    TStyleRepository repo;
    StyleSheetsFromIni(text, repo);
    ASSERT_EQ(repo.StyleSheets().size(), 1u);
    const TStyleSheet* back = repo.StyleSheets()[0];
    EXPECT_EQ(back->Name, sheet.Name);
    EXPECT_EQ(back->Caption, sheet.Caption);
    EXPECT_EQ(back->Styles.value("Content"), sheet.Styles.value("Content"));
    const TStyle header = back->Styles.value("Header");
    ASSERT_TRUE(header.Font.has_value());
    EXPECT_EQ(header.Font->family(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(header.Font->pointSize(), 11);
    EXPECT_TRUE(header.Font->bold());
    EXPECT_TRUE(header.Font->underline());
    EXPECT_FALSE(header.Font->italic());
    // A colour that was never set must come back invalid, not as black or another real colour.
    EXPECT_FALSE(header.Color.isValid());
    EXPECT_EQ(repo.StyleSheetByCaption(QStringLiteral("ユーザー定義")), back);
}

// The carriage return must be cut off before a value is read, or Kind would not match Card and the
// text would be refused. Unknown keys are passed over, unlike unknown values, which raise an
// error.
TEST(StyleSheetIniTest, CommentsBlankLinesCrLfAndUnknownKeysAreRead) {
    TStyleRepository repo;
    StyleSheetsFromIni("; c\r\n# c\r\n\r\n[StyleSheet]\r\nName=A\r\nCaption=B\r\nKind=Card\r\n"
                       "Content.Color=#102030\r\nContent.Glow=7\r\nFuture=1\r\n",
                       repo);
    ASSERT_EQ(repo.StyleSheets().size(), 1u);
    EXPECT_EQ(repo.StyleSheets()[0]->Kind, TStyleSheetKind::skCard);
    EXPECT_EQ(repo.StyleSheets()[0]->Styles.value("Content").Color, QColor("#102030"));
}

struct TDamagedCase {
    const char* Name;
    const char* Text;
};

// QColor itself accepts both #FFF and red, so the reader has to check the form of a colour before
// relying on it.
const TDamagedCase DamagedCases[] = {
    {"KeyBeforeSection", "Name=A\n[StyleSheet]\n"},
    {"LineWithoutEquals", "[StyleSheet]\nName A\n"},
    {"UnknownSection", "[Sheet]\nName=A\n"},
    {"UnknownKind", "[StyleSheet]\nKind=Pie\n"},
    {"ShortColour", "[StyleSheet]\nContent.Color=#FFF\n"},
    {"ColourWord", "[StyleSheet]\nContent.Color=red\n"},
    {"BadFontSize", "[StyleSheet]\nContent.FontSize=big\n"},
    {"UnknownFontStyle", "[StyleSheet]\nContent.FontStyle=bold wavy\n"},
    {"NotUtf8", "[StyleSheet]\nCaption=\x83\x86\x81\x5B\n"},
    {"Binary", "\x00\x01\x02\x03"},
};

class DamagedStyleIniTest : public ::testing::TestWithParam<TDamagedCase> {};

TEST_P(DamagedStyleIniTest, RaisesAndAddsNothing) {
    TStyleRepository repo;
    // strlen stops at the first zero byte. For the Binary case it gives 0, and the 4 added
    // restores the length of its data; the other texts begin with a nonzero byte and add 0. A new
    // case that starts with a zero byte must also be four bytes long.
    const QByteArray text(GetParam().Text, int(strlen(GetParam().Text)) + (GetParam().Text[0] ? 0 : 4));
    EXPECT_THROW(StyleSheetsFromIni(text, repo), EConvertError);
    EXPECT_TRUE(repo.StyleSheets().empty());
}

// The first sheet is complete and valid, and the error comes only in the second. Sheets may
// therefore enter the repository only after the whole text has been read.
TEST(StyleSheetIniTest, GoodSheetBeforeTheDamageIsNotAddedEither) {
    TStyleRepository repo;
    EXPECT_THROW(StyleSheetsFromIni("[StyleSheet]\nName=Good\n[StyleSheet]\nContent.Color=#12\n", repo),
                 EConvertError);
    EXPECT_TRUE(repo.StyleSheets().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStyleIniTest, ::testing::ValuesIn(DamagedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StyleRepositoryTest, StylesAndSheetsByNameAndCaption) {
    TStyleRepository repo;
    TStyle* s = repo.AddStyle(QStringLiteral("StyleRowHead"));
    EXPECT_EQ(repo.StyleByName(QStringLiteral("StyleRowHead")), s);
    EXPECT_EQ(repo.StyleByName(QStringLiteral("Other")), nullptr);
    TStyleSheet* sheet = repo.CreateStyleSheet(TStyleSheetKind::skTable);
    // The caption is set after the sheet was created, so the lookup has to use the sheet's present
    // caption.
    sheet->Caption = QStringLiteral("x");
    EXPECT_EQ(repo.StyleSheetByCaption(QStringLiteral("x")), sheet);
    repo.RemoveStyleSheet(sheet);
    EXPECT_EQ(repo.StyleSheetByCaption(QStringLiteral("x")), nullptr);
}

} // namespace
