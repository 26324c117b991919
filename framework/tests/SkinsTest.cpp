/*
 * Checks the skin colour arithmetic from the bottom up: rounding, conversion between RGB and HSL,
 * lightening and darkening, the skin table, and last the whole start-up selection. The pure
 * functions run mostly over tables of inputs and expected figures. The selection tests share a
 * fixture that points the global Path_DATA at a temporary folder; a test may write COMMON.INI
 * there first, then start() fills the global KColors and hands back a copy. Because this state is
 * global, SetUp sets the program number and folder name again before each test.
 */
#include <gtest/gtest.h>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Skins.h"
#include "framework/tests/TempDir.h"

namespace kv {

// Must stay in namespace kv itself: the test framework finds it by argument-dependent lookup,
// which does not look into the unnamed namespace below. The casts to int print a channel as a
// number even if it is held in a byte.
void PrintTo(const KColor& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << (c.isSystem() ? ", system" : "") << ")";
}

namespace {

using test::TempDir;

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(127.5), 128);
    EXPECT_EQ(RoundHalfEven(128.5), 128);
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    // Just off the half there is no tie, so the nearer number wins whether it is even or odd.
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(2.5001), 3);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
}

struct RangeCase {
    KColor colour;
    HslRange hsl;
};

// Saturation and lightness run to 255, but the hue rows fit a scale of 254: blue's 2/3 gives
// 169.33 and so 169, where 255 would give 170. In the last row lightness is (239 + 222) / 2 =
// 230.5, a tie that goes down to the even 230.
const RangeCase kRanges[] = {
    {kRed, {0, 255, 128}},  // lightness 127.5 rounds to the even 128
    {{0, 255, 0}, {85, 255, 128}},
    {{0, 0, 255}, {169, 255, 128}},
    {kWhite, {0, 0, 255}},
    {kBlack, {0, 0, 0}},
    {{128, 128, 128}, {0, 0, 128}},
    {kOlive, {37, 82, 115}},
    {{222, 239, 229}, {102, 88, 230}},
};

class HslRangeTable : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HslRangeTable, ConvertsToTheWholeNumberScale) {
    EXPECT_EQ(RGBtoHSLRange(GetParam().colour), GetParam().hsl);
}

INSTANTIATE_TEST_SUITE_P(Colours, HslRangeTable, ::testing::ValuesIn(kRanges));

TEST(Hsl, RealConversionOfRed) {
    const HslReal h = RGBtoHSL(kRed);
    EXPECT_DOUBLE_EQ(h.h, 0.0);
    EXPECT_DOUBLE_EQ(h.s, 1.0);
    EXPECT_DOUBLE_EQ(h.l, 0.5);
    EXPECT_EQ(HSLtoRGB(h.h, h.s, h.l), kRed);
    // Magenta: the hue of the blue-maximum branch wraps below 1.
    EXPECT_NEAR(RGBtoHSL({255, 0, 255}).h, 5.0 / 6.0, 1e-12);
    // Red is the maximum here, so the hue is (0 - 128) / 255 / 6, which is negative; one full turn
    // is added to bring it to about 0.916.
    EXPECT_NEAR(RGBtoHSL({255, 0, 128}).h, 1.0 - 128.0 / 255.0 / 6.0, 1e-12);
}

TEST(Hsl, EveryBaseColourSurvivesTheRoundTripWithinOneStep) {
    for (int i = 0; i < kSkinCount; ++i) {
        const auto base = SkinBaseColor(i);
        // An index without a base colour has nothing to convert.
        if (!base) continue;
        const HslRange r = RGBtoHSLRange(*base);
        const KColor back = HSLRangeToRGB(r.h, r.s, r.l);
        // Whole-number HSL has lost some precision, so each channel may come back one step off,
        // but no more.
        EXPECT_LE(std::abs(back.r - base->r), 1) << SkinName(i);
        EXPECT_LE(std::abs(back.g - base->g), 1) << SkinName(i);
        EXPECT_LE(std::abs(back.b - base->b), 1) << SkinName(i);
    }
}

struct AdvancedCase {
    const char* what;
    KColor colour;
    int light;
    bool darken;
    bool saturationUp;
    int saturation;
    KColor expected;
};

// Light is a step on the 0 to 255 lightness scale, taken off when darken is set. Red has lightness
// 128; 75 more gives 203, and at full saturation the lower channels become 2 * 203 - 255 = 151.
// The focused and hot rows start from that result, not from red: 203 + 35 = 238 gives 221, and 203
// - 9 = 194 gives 133. Sums past either end are held at 0 or 255, as the last four rows show.
const AdvancedCase kAdvanced[] = {
    {"error normal", kRed, 75, false, false, 0, {255, 151, 151}},
    {"error focused", {255, 151, 151}, 35, false, false, 0, {255, 221, 221}},
    {"error hot", {255, 151, 151}, 9, true, false, 0, {255, 133, 133}},
    {"warning normal", kOlive, 75, false, false, 0, {211, 206, 169}},
    {"warning focused", {211, 206, 169}, 35, false, false, 0, {235, 232, 215}},
    {"warning hot", {211, 206, 169}, 9, true, false, 0, {205, 199, 157}},
    {"hot of skin 16", {222, 239, 229}, 10, false, false, 0, {235, 245, 239}},
    {"white held at the top", kWhite, 10, false, false, 0, kWhite},
    {"black held at the bottom", kBlack, 10, true, false, 0, kBlack},
    {"grey loses all saturation", {128, 64, 64}, 0, false, false, 255, {96, 96, 96}},
    {"saturation held at 255", {128, 64, 64}, 0, false, true, 255, {192, 0, 0}},
};

class AdvancedColour : public ::testing::TestWithParam<AdvancedCase> {};

TEST_P(AdvancedColour, MatchesTheFigures) {
    const AdvancedCase& c = GetParam();
    EXPECT_EQ(CalcAdvancedColor(c.colour, c.light, c.darken, c.saturationUp, c.saturation), c.expected)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Figures, AdvancedColour, ::testing::ValuesIn(kAdvanced));

TEST(CalcAdvancedColor, NoStepsLeavesASystemColourUnresolved) {
    const KColor sys = KColor::fromSystem(SystemColor::ButtonFace);
    // With both steps zero the colour comes back as it went in, still a system colour, even though
    // saturationUp is set. A real step needs RGB figures, so the result below is a plain colour.
    EXPECT_EQ(CalcAdvancedColor(sys, 0, false, true, 0), sys);
    const KColor lighter = CalcAdvancedColor(sys, 10, false);
    EXPECT_FALSE(lighter.isSystem());
}

TEST(CalcAdvancedColor, SystemColourIsResolvedThroughTheInstalledResolver) {
    SetSystemColorResolver([](SystemColor) { return kRed; });
    EXPECT_EQ(CalcAdvancedColor(KColor::fromSystem(SystemColor::Window), 75, false), KColor(255, 151, 151));
    // The resolver is global, so it must be taken out again or later tests would see red for every
    // system colour. Without one, Window resolves to white.
    SetSystemColorResolver(nullptr);
    EXPECT_EQ(ResolveColor(KColor::fromSystem(SystemColor::Window)), kWhite);
}

TEST(SkinTable, NamesAndBaseColours) {
    EXPECT_EQ(SkinName(0), "Blue");
    EXPECT_EQ(SkinName(16), "Office2007Green");
    EXPECT_EQ(SkinName(18), "Office2007Silver");
    EXPECT_EQ(SkinName(45), "Whiteprint");
    EXPECT_EQ(SkinName(46), "");
    EXPECT_EQ(SkinName(-1), "");
    // Index 3 lies inside the table but has no base colour, while 46 lies past the last name. Both
    // give an empty optional, so callers must test it before use.
    EXPECT_FALSE(SkinBaseColor(3));
    EXPECT_FALSE(SkinBaseColor(46));
    EXPECT_EQ(SkinBaseColor(32), KColor(86, 119, 176));
    EXPECT_EQ(SkinBaseColor(37), KColor(240, 241, 242));
    for (int i = 0; i < kSkinCount; ++i) {
        if (i != 3) {
            EXPECT_TRUE(SkinBaseColor(i)) << i;
        }
    }
}

// Start-up selection against a COMMON.INI in a temporary data folder.
class SkinSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        // Joining with an empty name leaves a separator at the end of the folder.
        Path_DATA = (dir.path() / "").string();
        ProgramNumber = 12;
        ProgramFolderName = "KV_DSB";
    }
    void TearDown() override { Path_DATA.clear(); }

    // Runs the start-up steps in their order and returns KColors by value, so a result kept by a
    // test does not change when start() runs again.
    SkinColors start() {
        SetSkinFromIni();
        SetBaseKColors();
        SetKColors();
        return KColors;
    }
    // Builds a new IniFile on each call, so no test holds on to one across start().
    IniFile common() { return IniFile(CommonIniPath()); }

    TempDir dir;
};

TEST_F(SkinSelection, WithoutCommonIniThisProgramTakesOffice2007Green) {
    const SkinColors c = start();
    EXPECT_EQ(c.skinIndex, 16);
    EXPECT_EQ(c.skinName, "Office2007Green");
    EXPECT_EQ(c.formColor, KColor(222, 239, 229));
    EXPECT_EQ(c.baseColor, KColor(222, 239, 229));
    EXPECT_EQ(c.editButtonColor, KColor(222, 239, 229));
    // The base colour made 10 steps lighter, the same figures as the "hot of skin 16" row of
    // kAdvanced.
    EXPECT_EQ(c.hotColor, KColor(235, 245, 239));
    EXPECT_EQ(c.focusedColor, KColor(255, 255, 221));
    EXPECT_EQ(c.checkBoxColor, kWhite);
    EXPECT_EQ(c.disabledTextColor, KColor(128, 128, 128));
    EXPECT_EQ(c.fontName, "Tahoma");
    EXPECT_EQ(c.fontSize, 8);
    // The default passed is 0, so reading 2024 proves that start() itself stored the year in
    // COMMON.INI.
    EXPECT_EQ(common().readInteger("PARAM", "LastRunedAPPMainVer", 0), 2024);
    EXPECT_EQ(MainVerYear, 2024);
}

TEST_F(SkinSelection, ColourSetsForFieldMarking) {
    const SkinColors c = start();
    // The first error colour is red lightened by 75; the second and fourth are derived from that
    // first one, 35 lighter and 9 darker. The warning set takes the same steps from olive, so a
    // change to the first colour moves the other two as well.
    EXPECT_EQ(c.errorColors,
              (EditorStateColors{{255, 151, 151}, {255, 221, 221}, {255, 0, 0}, {255, 133, 133}}));
    EXPECT_EQ(c.warningColors,
              (EditorStateColors{{211, 206, 169}, {235, 232, 215}, {152, 143, 78}, {205, 199, 157}}));
    EXPECT_EQ(c.normalColors, (EditorStateColors{kWhite, {255, 255, 221}, kWhite, {235, 245, 239}}));
}

TEST_F(SkinSelection, IndexThreeBecomesOffice2007Silver) {
    // The number at the end of the key is the program number that SetUp chose. Index 3 is the one
    // without a base colour, so it has to be replaced before colours can be derived.
    common().writeInteger("PARAM", "Skin_For_ProgramNumer_12", 3);
    const SkinColors c = start();
    EXPECT_EQ(c.skinIndex, 18);
    EXPECT_EQ(c.skinName, "Office2007Silver");
    EXPECT_EQ(c.formColor, KColor(240, 241, 242));
}

TEST_F(SkinSelection, StoredSkinIsTakenAndItsColoursDerived) {
    common().writeInteger("PARAM", "Skin_For_ProgramNumer_12", 32);
    const SkinColors c = start();
    EXPECT_EQ(c.skinName, "Blueprint");
    EXPECT_EQ(c.formColor, KColor(86, 119, 176));
    EXPECT_EQ(c.hotColor, CalcAdvancedColor({86, 119, 176}, 10, false));
    EXPECT_EQ(c.normalColors.hot, c.hotColor);
}

TEST_F(SkinSelection, SkinIndexWithoutATableRowFallsBackToTheDefault) {
    // Takes the first index past the table, a negative one and one far outside. Each write
    // replaces the last value, and start() must pick it up in the same process.
    for (int bad : {46, -1, 1000}) {
        common().writeInteger("PARAM", "Skin_For_ProgramNumer_12", bad);
        EXPECT_EQ(start().skinIndex, 16) << bad;
    }
    // Text that is no number ends at the default skin too.
    common().writeString("PARAM", "Skin_For_ProgramNumer_12", "zielony");
    EXPECT_EQ(start().skinIndex, 16);
}

TEST_F(SkinSelection, OtherProgramsSkinKeyIsIgnored) {
    // Skin 0 is a valid choice, so reading the wrong program's key would show up as 0 instead of
    // 16.
    common().writeInteger("PARAM", "Skin_For_ProgramNumer_4", 0);
    EXPECT_EQ(start().skinIndex, 16);
}

// An empty colour means that the setting selects none, which differs from selecting black.
struct DisabledCase {
    int setting;
    std::optional<KColor> colour;
};

// SkinSelection is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class DisabledTextColor : public SkinSelection, public ::testing::WithParamInterface<DisabledCase> {};

TEST_P(DisabledTextColor, FromCommonIni) {
    common().writeInteger("PARAM", "DisabledTextColor", GetParam().setting);
    EXPECT_EQ(start().disabledTextColor, GetParam().colour);
}

// Setting 2 gives the same grey as a COMMON.INI without the key. Numbers outside 0 to 2 leave the
// colour empty and do not fall back to that grey.
INSTANTIATE_TEST_SUITE_P(Settings, DisabledTextColor,
                         ::testing::Values(DisabledCase{0, KColor{0, 0, 255}}, DisabledCase{1, kBlack},
                                           DisabledCase{2, KColor{128, 128, 128}},
                                           DisabledCase{7, std::nullopt}, DisabledCase{-1, std::nullopt}));

TEST_F(SkinSelection, FontSizeFromCommonIniKeptInOneByte) {
    common().writeInteger("PARAM", "KAppFontSize", 11);
    EXPECT_EQ(start().fontSize, 11);
    // 300 does not fit in a byte. The size returns to the default 8; it is neither wrapped to 300
    // - 256 = 44 nor held at 255.
    common().writeInteger("PARAM", "KAppFontSize", 300);
    EXPECT_EQ(start().fontSize, 8);
}

TEST_F(SkinSelection, GenericProgramFollowsItsFolderName) {
    // Under program number 1 the folder name decides whose skin settings apply: this one counts as
    // program 12, the name further down as program 4 with its own default skin and year.
    ProgramNumber = 1;
    ProgramFolderName = "Didazazov Ozevo";
    EXPECT_EQ(start().skinIndex, 16);
    EXPECT_EQ(KColors.skinProgramNumber, 12);

    ProgramFolderName = "Inny";
    const SkinColors c = start();
    EXPECT_EQ(c.skinProgramNumber, 4);
    EXPECT_EQ(c.skinIndex, 18);
    EXPECT_EQ(MainVerYear, 2017);
    EXPECT_EQ(common().readInteger("PARAM", "LastRunedAPPMainVer", 0), 2017);
}

TEST_F(SkinSelection, UnwritableCommonIniIsNotReported) {
    // The test does not create this folder, so there is no COMMON.INI to read and no place to
    // store the year. Start-up must go on with the default skin all the same.
    Path_DATA = (dir.path() / "missing" / "").string();
    EXPECT_NO_THROW(start());
    EXPECT_EQ(KColors.skinIndex, 16);
}

TEST_F(SkinSelection, RepeatedSelectionGivesTheSameResult) {
    common().writeInteger("PARAM", "Skin_For_ProgramNumer_12", 22);
    const SkinColors first = start();
    // KColors still holds the first result here. Colours must be derived from the base colour
    // again, or the hot colour would grow lighter with every run.
    const SkinColors second = start();
    EXPECT_EQ(first.skinIndex, second.skinIndex);
    EXPECT_EQ(first.hotColor, second.hotColor);
    EXPECT_EQ(first.formColor, second.formColor);
}

}  // namespace
}  // namespace kv
