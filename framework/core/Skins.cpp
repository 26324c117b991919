/*
 * Maps skin numbers to names and base colours, converts between RGB and HSL, and fills the shared
 * palette KColors. SetSkinFromIni settles the skin index, SetBaseKColors turns it into the base
 * colours, and SetKColors derives the remaining ones from those, so they must run in that order.
 * The globals MainVerYear and DefaultSkinIndex are set on the way, before COMMON.INI is written
 * and read.
 */
#include "framework/core/Skins.h"

#include <algorithm>
#include <cmath>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"

namespace kv {

SkinColors KColors;

namespace {

// The position is the skin number kept in COMMON.INI and used by the cases of SkinBaseColor, so
// reordering the names or inserting one in the middle would change what saved settings mean.
constexpr std::array<std::string_view, kSkinCount> kSkinNames = {
    "Blue",
    "Black",
    "Silver",
    "UserSkin",
    "Caramel",
    "Coffee",
    "DarkSide",
    "GlassOceans",
    "iMaginary",
    "Lilian",
    "LiquidSky",
    "LondonLiquidSky",
    "McSkin",
    "MoneyTwins",
    "Office2007Black",
    "Office2007Blue",
    "Office2007Green",
    "Office2007Pink",
    "Office2007Silver",
    "Pumpkin",
    "Springtime",
    "Stardust",
    "Summer2008",
    "Valentine",
    "Xmas2008Blue",
    "Darkroom",
    "Foggy",
    "Seven",
    "Sharp",
    "Office2010Black",
    "Office2010Blue",
    "Office2010Silver",
    "Blueprint",
    "DevExpressDarkStyle",
    "DevExpressStyle",
    "HighContrast",
    "Metropolis",
    "MetropolisDark",
    "Office2013DarkGray",
    "Office2013LightGray",
    "Office2013White",
    "SevenClassic",
    "SharpPlus",
    "TheAsphaltWorld",
    "VS2010",
    "Whiteprint",
};

// A static inside a function is built on first use, so a resolver can be installed even while
// other globals are still being initialised.
std::function<KColor(SystemColor)>& systemColorResolver() {
    static std::function<KColor(SystemColor)> resolver;
    return resolver;
}

KColor defaultSystemColor(SystemColor s) {
    switch (s) {
        case SystemColor::None:
            break;
        case SystemColor::Window:
            return kWhite;
        case SystemColor::WindowText:
            return kBlack;
        case SystemColor::ButtonFace:
            return {240, 240, 240};
        case SystemColor::ButtonText:
            return kBlack;
        case SystemColor::Highlight:
            return {0, 120, 215};
        case SystemColor::HighlightText:
            return kWhite;
        case SystemColor::GrayText:
            return {109, 109, 109};
    }
    return kBlack;
}

// Limits the value as well as rounding it: 255.4 gives 255 and -3 gives 0.
int toByte(double v) {
    return static_cast<int>(std::clamp(RoundHalfEven(v), 0.0, 255.0));
}

// The position of "Office2007Silver" in kSkinNames.
constexpr int kSkinSilver2007 = 18;

}  // namespace

// Turns a system colour into plain RGB, through the installed resolver or else the fixed table.
// The system mark is cleared afterwards, so the result is plain even if the resolver returns a
// marked colour.
KColor ResolveColor(KColor c) {
    if (!c.isSystem()) return c;
    KColor out = systemColorResolver() ? systemColorResolver()(c.system) : defaultSystemColor(c.system);
    out.system = SystemColor::None;
    return out;
}

// Passing an empty function brings back the fixed table.
void SetSystemColorResolver(std::function<KColor(SystemColor)> resolver) {
    systemColorResolver() = std::move(resolver);
}

std::string_view SkinName(int index) {
    if (index < 0 || index >= kSkinCount) return {};
    return kSkinNames[static_cast<size_t>(index)];
}

// nullopt for 3 ("UserSkin") and for numbers outside 0 to 45. SetSkinFromIni relies on this as its
// test for a usable skin.
std::optional<KColor> SkinBaseColor(int index) {
    switch (index) {
        case 0:
        case 15:
        case 24:
        case 27:
        case 30:
            return KColor{227, 239, 255};
        case 1:
            return KColor{230, 230, 230};
        case 2:
        case 14:
        case 18:
        case 29:
        case 31:
            return KColor{240, 241, 242};
        case 4:
            return KColor{247, 245, 241};
        case 5:
            return KColor{251, 248, 240};
        case 6:
        case 19:
            return KColor{133, 133, 133};
        case 7:
        case 10:
            return KColor{241, 251, 255};
        case 8:
            return KColor{250, 250, 250};
        case 9:
            return KColor{249, 249, 251};
        case 11:
            return KColor{243, 245, 247};
        case 12:
            return KColor{232, 232, 232};
        case 13:
            return KColor{227, 241, 254};
        case 16:
            return KColor{222, 239, 229};
        case 17:
            return KColor{238, 222, 226};
        case 20:
            return KColor{224, 250, 207};
        case 21:
            return KColor{239, 242, 248};
        case 22:
            return KColor{248, 239, 216};
        case 23:
            return KColor{255, 234, 234};
        case 25:
            return KColor{80, 80, 80};
        case 26:
            return KColor{229, 230, 236};
        case 28:
            return KColor{190, 192, 207};
        case 32:
            return KColor{86, 119, 176};
        default:
            break;
    }
    if (index >= 33 && index <= 45) return KColor{240, 241, 242};
    return std::nullopt;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The conversions
// below depend on this for their exact bytes.
double RoundHalfEven(double x) {
    const double f = std::floor(x);
    const double diff = x - f;
    if (diff < 0.5) return f;
    if (diff > 0.5) return f + 1.0;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Gives hue, saturation and lightness as fractions from 0 to 1; system colours are resolved first.
HslReal RGBtoHSL(KColor colour) {
    const KColor c = ResolveColor(colour);
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    HslReal out;
    out.l = (mx + mn) / 2.0;
    // Greys have no hue, and going on would divide by zero; hue and saturation keep their initial
    // values.
    if (mx == mn) return out;
    const double d = mx - mn;
    out.s = out.l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    double h;
    // Comparing doubles for equality is sound here, as `mx` is a copy of one of the three. The hue
    // is counted in sixths of the circle: blue gives 4, hence 0.667 after the division.
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2.0;
    else
        h = (r - g) / d + 4.0;
    h /= 6.0;
    // Colours between magenta and red come out negative: (255, 0, 255) gives -1/6, which becomes
    // 5/6.
    if (h < 0) h += 1.0;
    out.h = h;
    return out;
}

// One channel of HSLtoRGB: `t1` is the highest level, `t2` the lowest, and `x` the hue shifted by
// a third for red and blue. A single wrap is enough for hues from 0 to 1.
int HueToColourValue(double t1, double t2, double x) {
    if (x < 0) x += 1.0;
    if (x > 1) x -= 1.0;
    double v;
    if (6.0 * x < 1.0)
        v = t2 + (t1 - t2) * 6.0 * x;
    else if (2.0 * x < 1.0)
        v = t1;
    else if (3.0 * x < 2.0)
        v = t2 + (t1 - t2) * (2.0 / 3.0 - x) * 6.0;
    else
        v = t2;
    return toByte(v * 255.0);
}

KColor HSLtoRGB(double hue, double saturation, double lightness) {
    if (saturation == 0) {
        const int v = toByte(lightness * 255.0);
        return {v, v, v};
    }
    // For hue 2/3, saturation 1 and lightness 0.5, `t1` is 1 and `t2` is 0, which gives (0, 0,
    // 255).
    const double t1 =
        lightness <= 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
    const double t2 = 2.0 * lightness - t1;
    return {HueToColourValue(t1, t2, hue + 1.0 / 3.0), HueToColourValue(t1, t2, hue),
            HueToColourValue(t1, t2, hue - 1.0 / 3.0)};
}

// Hue is scaled to 254 but the other two to 255; HSLRangeToRGB must divide by the same numbers.
HslRange RGBtoHSLRange(KColor colour) {
    const HslReal hsl = RGBtoHSL(colour);
    return {static_cast<int>(RoundHalfEven(254.0 * hsl.h)), static_cast<int>(RoundHalfEven(255.0 * hsl.s)),
            static_cast<int>(RoundHalfEven(255.0 * hsl.l))};
}

KColor HSLRangeToRGB(int hue, int saturation, int lightness) {
    return HSLtoRGB(hue / 254.0, saturation / 255.0, lightness / 255.0);
}

// Shifts lightness and saturation in steps of 1/255, stopping at 0 and 255. Lightening (255, 0, 0)
// by 75 takes lightness from 128 to 203 and gives (255, 151, 151).
KColor CalcAdvancedColor(KColor colour, int lightSteps, bool darken, bool saturationUp, int saturationSteps) {
    // Returned untouched: a system colour stays one, and no rounding from the conversion creeps
    // in.
    if (lightSteps == 0 && saturationSteps == 0) return colour;
    HslRange hsl = RGBtoHSLRange(ResolveColor(colour));
    if (lightSteps != 0) hsl.l = darken ? std::max(hsl.l - lightSteps, 0) : std::min(hsl.l + lightSteps, 255);
    if (saturationSteps != 0)
        hsl.s = std::clamp(saturationUp ? hsl.s + saturationSteps : hsl.s - saturationSteps, 0, 255);
    return HSLRangeToRGB(hsl.h, hsl.s, hsl.l);
}

// The result is 12 or 4 and nothing else; it selects the year, the default skin and the INI key.
int SkinProgramNumber(int programNumber, std::string_view programFolderName) {
    if (programNumber == 12) return 12;
    if (programFolderName == "Didazazov Ozevo") return 12;
    return 4;
}

void SetLastRunedAPPMainVer(int skinProgramNumber) {
    MainVerYear = skinProgramNumber == 12 ? 2024 : 2017;
}

void SetDefaultSkin(int skinProgramNumber) {
    DefaultSkinIndex = skinProgramNumber == 12 ? 16 : kSkinSilver2007;
}

// The year must be set before it is written, and the default skin before it serves as the fallback
// for reading.
int SetSkinFromIni() {
    const int skinProgram = SkinProgramNumber(ProgramNumber, ProgramFolderName);
    SetLastRunedAPPMainVer(skinProgram);
    SetDefaultSkin(skinProgram);

    // Without a data folder there is no COMMON.INI to read or write (never one in the working folder).
    IniFile common(Path_DATA.empty() ? std::string() : CommonIniPath());
    if (MainVerYear != 0 && !Path_DATA.empty()) {
        try {
            common.writeInteger("PARAM", "LastRunedAPPMainVer", MainVerYear);
        } catch (const KvError&) {
            // A read-only or missing data folder only costs the note for the next version.
        }
    }
    // The key ends in 12 or 4, so the two program kinds keep separate skins. Its odd spelling is
    // part of the file format; changing it would lose saved choices.
    int index =
        common.readInteger("PARAM", "Skin_For_ProgramNumer_" + std::to_string(skinProgram), DefaultSkinIndex);
    // Must come before the next check: SkinBaseColor has no colour for 3, so that check would
    // choose DefaultSkinIndex, which is 16 for program 12, instead of 18.
    if (index == 3) index = kSkinSilver2007;
    if (!SkinBaseColor(index)) index = DefaultSkinIndex;

    // Only the choice is stored here; the colours still belong to the previous state until
    // SetBaseKColors runs.
    KColors.skinProgramNumber = skinProgram;
    KColors.skinIndex = index;
    KColors.skinName = std::string(SkinName(index));
    return index;
}

namespace {

std::optional<KColor> disabledTextFromSetting(int setting) {
    switch (setting) {
        case 0:
            return KColor{0, 0, 255};
        case 1:
            return kBlack;
        case 2:
            return KColor{128, 128, 128};
        default:
            return std::nullopt;
    }
}

// Out-of-range sizes become 8 rather than being cut to a byte, where 300 would turn into 44. Zero
// is let through.
std::uint8_t fontSizeFromSetting(int setting) {
    if (setting < 0 || setting > 255) return 8;
    return static_cast<std::uint8_t>(setting);
}

void setBase(SkinColors& c, int skinIndex, int disabledTextSetting) {
    c.skinIndex = skinIndex;
    c.skinName = std::string(SkinName(skinIndex));
    // The fallback covers an index that did not pass through SetSkinFromIni.
    c.baseColor = SkinBaseColor(skinIndex).value_or(KColor{240, 241, 242});
    c.formColor = c.baseColor;
    c.focusedColor = kFocusedColor;
    c.checkBoxColor = kWhite;
    c.disabledTextColor = disabledTextFromSetting(disabledTextSetting);
    c.editButtonColor = c.baseColor;
}

// Needs baseColor and focusedColor from setBase. The second and fourth shades start from the
// already lightened one, not from the pure colour.
void setDerived(SkinColors& c, int fontSize) {
    const KColor errorNormal = CalcAdvancedColor(kRed, 75, false);
    c.errorColors = {errorNormal, CalcAdvancedColor(errorNormal, 35, false), kRed,
                     CalcAdvancedColor(errorNormal, 9, true)};
    const KColor warningNormal = CalcAdvancedColor(kOlive, 75, false);
    c.warningColors = {warningNormal, CalcAdvancedColor(warningNormal, 35, false), kOlive,
                       CalcAdvancedColor(warningNormal, 9, true)};
    c.hotColor = CalcAdvancedColor(c.baseColor, 10, false);
    c.normalColors = {kWhite, c.focusedColor, kWhite, c.hotColor};
    c.fontName = "Tahoma";
    c.fontSize = fontSizeFromSetting(fontSize);
}

}  // namespace

// Uses the index left in KColors by SetSkinFromIni. Without a setting the disabled text is the
// grey (128, 128, 128).
void SetBaseKColors() {
    IniFile common(Path_DATA.empty() ? std::string() : CommonIniPath());
    setBase(KColors, KColors.skinIndex, common.readInteger("PARAM", "DisabledTextColor", 2));
}

void SetKColors() {
    IniFile common(Path_DATA.empty() ? std::string() : CommonIniPath());
    setDerived(KColors, common.readInteger("PARAM", "KAppFontSize", 8));
}

}  // namespace kv
