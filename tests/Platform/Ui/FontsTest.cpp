/*
 * Checks how Japanese font families are picked and applied to the application. The choice itself
 * is tested with made-up family lists, so those cases don't depend on the machine; the other tests
 * need the real Noto CJK fonts installed.
 */
#include "Platform/Ui/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

struct ChooseCase {
    const char* Name;
    QStringList Preferred, Installed, Japanese, Expected;
};

// Found by GoogleTest through argument lookup, so failures show the case's name instead of raw
// bytes.
void PrintTo(const ChooseCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChooseJapanese : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(ChooseJapanese, PreferredFirstThenOtherJapaneseFamilies) {
    const ChooseCase& c = GetParam();
    EXPECT_EQ(ChooseJapaneseFamilies(c.Preferred, c.Installed, c.Japanese), c.Expected);
}

// In OtherJapaneseFollow, A is preferred and comes first, then J2 and J1 in the order of the
// Japanese list, not the installed one; Latin is dropped. A name matched without case keeps the
// preferred spelling.
const ChooseCase chooseCases[] = {
    {"PreferredInItsOwnOrder", {"A", "B"}, {"B", "A", "C"}, {"A", "B"}, {"A", "B"}},
    {"MissingPreferredSkipped", {"A", "B"}, {"B", "Latin"}, {"B"}, {"B"}},
    {"OtherJapaneseFollow", {"A"}, {"A", "J1", "J2", "Latin"}, {"J2", "J1", "A"}, {"A", "J2", "J1"}},
    {"JapaneseButNotInstalledLeftOut", {}, {"Latin"}, {"Ghost"}, {}},
    {"NamesMatchWithoutCase", {"noto sans cjk jp"}, {"Noto Sans CJK JP"}, {}, {"noto sans cjk jp"}},
    {"NoneInstalled", {"A"}, {"Latin"}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChooseJapanese, ::testing::ValuesIn(chooseCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class ApplicationFont : public ::testing::Test {
protected:
    // The application font is global, so it is saved and put back for the tests that follow.
    void SetUp() override { FSaved = QApplication::font(); }
    void TearDown() override { QApplication::setFont(FSaved); }
    QFont FSaved;
};

TEST_F(ApplicationFont, JapaneseTextIsDrawnWithOneCjkFamily) {
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(ApplyJapaneseApplicationFont()) << "install fonts-noto-cjk (scripts/install-deps)";
    const QFont font = QApplication::font();
    EXPECT_EQ(font.families().value(0), "Noto Sans CJK JP");
    EXPECT_EQ(QFontInfo(font).family(), "Noto Sans CJK JP") << "the family is really there";
    EXPECT_EQ(font.pointSizeF(), QFont(QStringLiteral("DejaVu Sans")).pointSizeF()) << "the size stays";
    const QFontMetrics metrics(font);
    // The literal's closing zero is part of the range, hence the check for a non-zero character.
    for (const char32_t c : U"日本語のテキスト、カタカナ、ｶﾅ。SELECT 1;")
        if (c) {
            EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << unsigned(c);
        }
}

TEST(JapaneseFamilies, FixedPitchFamilyForEditors) {
    const QStringList fixed = JapaneseFixedFontFamilies();
    ASSERT_FALSE(fixed.isEmpty());
    EXPECT_EQ(fixed.first(), "Noto Sans Mono CJK JP");
    EXPECT_FALSE(JapaneseFontFamilies().isEmpty());
}

} // namespace
