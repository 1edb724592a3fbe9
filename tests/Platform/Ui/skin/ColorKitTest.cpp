/*
 * Checks the colour arithmetic against tables of worked results: blending, graying, conversion to
 * hue, luminance and saturation and back, and steps on that scale. Each table feeds one
 * parameterized test, whose cases take their names from the rows. Expected values are exact
 * because the formulas work in integers, so a change in rounding or shifting shows up as a
 * failure. Only the round trip allows a tolerance, as the coarser scale loses detail.
 */
#include "Platform/Ui/ColorKit.h"

#include <gtest/gtest.h>

namespace {

// QColor::name gives lower-case digits, while the tables use upper case.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb).toUpper();
}

struct TBlendCase {
    const char* Name;
    const char* Color1;
    const char* Color2;
    // At 30 percent, p is 76, so the red of the first dark case is 32 + ((254 - 32) * 76 >> 8) =
    // 32 + 65 = 97, or 61 in hex. At 100 percent p is 255 and not 256, which is why full red ends
    // at FE.
    double Percent;
    const char* Expected;
};

// Expected values worked out by hand from c2 + (((c1 - c2) * p) >> 8), p = round(percent * 2.55).
const TBlendCase BlendCases[] = {
    {"Percent0GivesSecond", "#FEF5E0", "#202020", 0, "#202020"},
    {"Percent100AlmostFirst", "#FF0000", "#000000", 100, "#FE0000"},
    {"RowTowardsDarkContent30", "#FEF5E0", "#202020", 30, "#615F59"},
    {"RowTowardsDarkContent20", "#FEF5E0", "#202020", 20, "#4C4A46"},
    // (0 - 255) * 191 = -48705; an arithmetic shift gives -191 (truncation would give -190).
    {"NegativeDifferenceShiftsArithmetically", "#000000", "#FFFFFF", 75, "#404040"},
    // p = 306 kept to 8 bits is 50.
    {"PercentAboveHundredKeptToEightBits", "#FFFFFF", "#000000", 120, "#313131"},
    {"NullTextOnLightRow", "#FEF5E0", "#000000", 75, "#BDB6A7"},
};

class BlendColorTest : public ::testing::TestWithParam<TBlendCase> {};

TEST_P(BlendColorTest, FollowsTheShiftFormula) {
    const TBlendCase& c = GetParam();
    EXPECT_EQ(hex(BlendColor(QColor(c.Color1), QColor(c.Color2), c.Percent)), QString(c.Expected));
}

// The Name column becomes part of the test name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BlendColorTest, ::testing::ValuesIn(BlendCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TGrayCase {
    const char* Name;
    QRgb Color;
    // Rounding comes before halving: (10, 11, 11) has the mean 10.67, rounded to 11, halved to 5,
    // giving 101. Results run from 96 for black to 223 for white.
    int Level;
};

// round((R + G + B) / 3) div 2 + 96
const TGrayCase GrayCases[] = {
    {"Black", qRgb(0, 0, 0), 96},
    {"White", qRgb(255, 255, 255), 223},
    {"Red", qRgb(255, 0, 0), 138},
    {"ThirdRoundsDown", qRgb(10, 10, 11), 101},
    {"TwoThirdsRoundUp", qRgb(10, 11, 11), 101},
    {"OddAverageHalved", qRgb(12, 12, 13), 102},
    {"MeanThirteen", qRgb(13, 13, 13), 102},
};

class GrayColorTest : public ::testing::TestWithParam<TGrayCase> {};

TEST_P(GrayColorTest, HalvesTheRoundedMeanAboveNinetySix) {
    const TGrayCase& c = GetParam();
    EXPECT_EQ(GrayColor(QColor::fromRgb(c.Color)), QColor(c.Level, c.Level, c.Level));
}

INSTANTIATE_TEST_SUITE_P(Cases, GrayColorTest, ::testing::ValuesIn(GrayCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(GrayBitmapTest, EveryPixelTakesItsGrayAndKeepsItsAlpha) {
    // This format does not multiply colours by alpha, so the fully transparent pixel still carries
    // its white and its gray can be checked.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(255, 255, 255, 0));
    GrayBitmap(image);
    EXPECT_EQ(image.pixel(0, 0), qRgba(138, 138, 138, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(223, 223, 223, 0));
}

struct THlsCase {
    const char* Name;
    const char* Color;
    // In the order hue, luminance, saturation. The grays, black and white all expect hue 160 with
    // saturation 0, as they have no hue of their own.
    THLS Hls;
};

// Worked out with the integer formulas of the 0-240 scale.
const THlsCase HlsCases[] = {
    {"Black", "#000000", {160, 0, 0}},     {"White", "#FFFFFF", {160, 240, 0}},
    {"Red", "#FF0000", {0, 120, 240}},     {"Green", "#00FF00", {80, 120, 240}},
    {"Blue", "#0000FF", {160, 120, 240}},  {"MidGray", "#808080", {160, 120, 0}},
    {"DarkGray", "#505050", {160, 75, 0}}, {"WarmRow", "#FEF5E0", {28, 225, 225}},
};

class HlsTest : public ::testing::TestWithParam<THlsCase> {};

TEST_P(HlsTest, RgbToHls) {
    const THlsCase& c = GetParam();
    const THLS got = ColorRGBToHLS(QColor(c.Color));
    EXPECT_EQ(got.Hue, c.Hls.Hue);
    EXPECT_EQ(got.Luminance, c.Hls.Luminance);
    EXPECT_EQ(got.Saturation, c.Hls.Saturation);
}

INSTANTIATE_TEST_SUITE_P(Cases, HlsTest, ::testing::ValuesIn(HlsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HlsRoundTrip, ComesBackWithinThreeStepsPerChannel) {
    int worst = 0;
    QColor worstColor;
    // The steps 15 and 17 divide 255, so red and green reach both ends of their range. Blue stops
    // at 247. Together they give 18 * 16 * 20 = 5760 colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 13) {
                const QColor c(r, g, b);
                const QColor back = ColorHLSToRGB(ColorRGBToHLS(c));
                const int d = std::max(
                    {std::abs(back.red() - r), std::abs(back.green() - g), std::abs(back.blue() - b)});
                // Only the worst colour is kept, so a failure names one colour to look at instead
                // of thousands.
                if (d > worst) {
                    worst = d;
                    worstColor = c;
                }
            }
    EXPECT_LE(worst, 3) << worstColor.name().toStdString();
}

struct TStepCase {
    const char* Name;
    const char* Color;
    int Steps; // positive lightens, negative darkens
    const char* Expected;
};

// Fractions are dropped on the way back to 0-255: white at 240 - 40 = 200 gives 200 * 255 / 240 =
// 212.5, so 212, or D4 in hex.
const TStepCase StepCases[] = {
    // Gray 120 + 13 = 133 -> 133 * 255 / 240 = 141.
    {"LightenGray", "#808080", 13, "#8D8D8D"},
    {"DarkenGray", "#808080", -13, "#717171"},
    {"LightenWhiteStaysWhite", "#FFFFFF", 10, "#FFFFFF"},
    {"DarkenBlackStaysBlack", "#000000", -10, "#000000"},
    {"DarkenWhiteByForty", "#FFFFFF", -40, "#D4D4D4"},
};

class LuminanceStepTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(LuminanceStepTest, MovesTheHlsLuminanceWithinRange) {
    const TStepCase& c = GetParam();
    // The sign picks the function, and DarkenColor receives the count of steps as a positive
    // number.
    const QColor got =
        c.Steps >= 0 ? LightenColor(QColor(c.Color), c.Steps) : DarkenColor(QColor(c.Color), -c.Steps);
    EXPECT_EQ(hex(got), QString(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LuminanceStepTest, ::testing::ValuesIn(StepCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AdjustHlsTest, HueTurnsAroundTheCircle) {
    // A full turn is 240, so 120 is half a turn and takes red, at hue 0, to its opposite, cyan.
    EXPECT_EQ(hex(AdjustHLS(QColor("#FF0000"), 120, 0, 0)), QString("#00FFFF"));
    // 200 + 120 wraps to 80: green.
    EXPECT_EQ(ColorRGBToHLS(AdjustHLS(QColor("#FF00FF"), 120, 0, 0)).Hue, 80);
}

TEST(AdjustHlsTest, LuminanceAndSaturationAreKeptInRange) {
    // Unlike hue, these two stop at the ends instead of wrapping: red's luminance 120 + 500 stays
    // at 240, and its saturation 240 - 500 stays at 0.
    const THLS hls = ColorRGBToHLS(AdjustHLS(QColor("#FF0000"), 0, 500, -500));
    EXPECT_EQ(hls.Luminance, 240);
    EXPECT_EQ(hls.Saturation, 0);
}

} // namespace
