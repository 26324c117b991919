#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A few of the system's named colours. A colour may stand for one of them until it is resolved
// to RGB; the windows may install a resolver that asks the running palette.
enum class SystemColor : std::uint8_t {
    None,  // a plain RGB colour
    Window,
    WindowText,
    ButtonFace,
    ButtonText,
    Highlight,
    HighlightText,
    GrayText,
};

// A 24-bit RGB colour, or a named system colour (then r, g, b are meaningless until resolved).
struct KColor {
    std::uint8_t r = 0, g = 0, b = 0;
    SystemColor system = SystemColor::None;

    constexpr KColor() = default;
    constexpr KColor(int red, int green, int blue)
        : r(static_cast<std::uint8_t>(red)),
          g(static_cast<std::uint8_t>(green)),
          b(static_cast<std::uint8_t>(blue)) {}
    static constexpr KColor fromSystem(SystemColor s) {
        KColor c;
        c.system = s;
        return c;
    }
    constexpr bool isSystem() const { return system != SystemColor::None; }
    friend constexpr bool operator==(const KColor&, const KColor&) = default;
};

inline constexpr KColor kWhite{255, 255, 255};
inline constexpr KColor kBlack{0, 0, 0};
inline constexpr KColor kRed{255, 0, 0};
inline constexpr KColor kOlive{152, 143, 78};
inline constexpr KColor kFocusedColor{255, 255, 221};

// Turns a system colour into RGB; a plain colour comes back unchanged. Without a resolver the
// classic desktop defaults are used.
KColor ResolveColor(KColor c);
void SetSystemColorResolver(std::function<KColor(SystemColor)> resolver);

// The named skins, index 0 to 45; SkinName gives "" outside that range.
inline constexpr int kSkinCount = 46;
std::string_view SkinName(int index);
// The base colour of a skin; none for index 3 and for indexes outside the table.
std::optional<KColor> SkinBaseColor(int index);

// The four editor states that a colour set covers.
struct EditorStateColors {
    KColor normal, focused, disabled, hot;
    friend bool operator==(const EditorStateColors&, const EditorStateColors&) = default;
};

// Everything the windows need to paint the skin; process-wide in KColors, fixed after start-up.
struct SkinColors {
    int skinProgramNumber = 12;
    int skinIndex = 16;
    std::string skinName = "Office2007Green";

    KColor baseColor{222, 239, 229};
    KColor formColor{222, 239, 229};
    KColor focusedColor = kFocusedColor;
    KColor hotColor{235, 245, 239};
    KColor checkBoxColor = kWhite;
    KColor editButtonColor{222, 239, 229};
    // None when "DisabledTextColor" asks to keep the toolkit's own disabled text colour.
    std::optional<KColor> disabledTextColor = KColor{128, 128, 128};

    // Mandatory-field marking: error and warning, and the plain look of a field.
    EditorStateColors errorColors{{255, 151, 151}, {255, 221, 221}, kRed, {255, 133, 133}};
    EditorStateColors warningColors{{211, 206, 169}, {235, 232, 215}, kOlive, {205, 199, 157}};
    EditorStateColors normalColors{kWhite, kFocusedColor, kWhite, {235, 245, 239}};

    std::string fontName = "Tahoma";
    std::uint8_t fontSize = 8;
};

extern SkinColors KColors;

// --- HSL ----------------------------------------------------------------------------------------

struct HslReal {
    double h = 0, s = 0, l = 0;  // 0..1, hue below 1
};
// Whole numbers: hue 0..254, saturation and lightness 0..255.
struct HslRange {
    int h = 0, s = 0, l = 0;
    friend bool operator==(const HslRange&, const HslRange&) = default;
};

// Rounds to the nearest whole number, halves to the even neighbour (127.5 -> 128, 128.5 -> 128).
double RoundHalfEven(double x);

HslReal RGBtoHSL(KColor colour);
KColor HSLtoRGB(double hue, double saturation, double lightness);
// One channel of HSLtoRGB, 0..255; t1 and t2 are the two helper values of the conversion.
int HueToColourValue(double t1, double t2, double x);
HslRange RGBtoHSLRange(KColor colour);
KColor HSLRangeToRGB(int hue, int saturation, int lightness);

// Lighter (or darker) by lightSteps and more (or less) saturated by saturationSteps on the whole
// number scale. With both step counts 0 the colour comes back as given, a system colour unresolved.
KColor CalcAdvancedColor(KColor colour, int lightSteps, bool darken, bool saturationUp = false,
                         int saturationSteps = 0);

// --- Start-up selection (reads and writes COMMON.INI in Path_DATA) ---------------------------------

// The program number whose skin settings apply: 12 for this program, and for the generic number 1
// when the program folder is named "Didazazov Ozevo"; 4 otherwise.
int SkinProgramNumber(int programNumber, std::string_view programFolderName);
// MainVerYear and DefaultSkinIndex for a skin program number.
void SetLastRunedAPPMainVer(int skinProgramNumber);
void SetDefaultSkin(int skinProgramNumber);

// Chooses the skin: sets MainVerYear and DefaultSkinIndex, writes "LastRunedAPPMainVer" (a file that
// cannot be written is passed over), reads "Skin_For_ProgramNumer_<n>". Index 3 becomes 18; an index
// without a base colour (outside 0..45) falls back to the default skin. Returns the skin index.
int SetSkinFromIni();
// Base colour, form colour, focused colour, "DisabledTextColor" and the editor-button colour.
void SetBaseKColors();
// The error, warning and normal sets, the hot colour, and "KAppFontSize".
void SetKColors();

}  // namespace kv
