#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kv {
class IniFile;
}

namespace kv::dialogs {

// The age limits, in months, of section "WIEK" with the defaults that apply to missing keys.
struct WiekLimit {
    const char* key;
    int def;
};
inline constexpr std::size_t WiekLimitCount = 20;
const std::array<WiekLimit, WiekLimitCount>& wiekLimits();
// Index of `key` in wiekLimits(), or -1.
int wiekLimitIndex(std::string_view key);

// One row of the parameters dialog: a lower and an upper field, each bound to a key, fixed
// (shown disabled and empty, no key) or, for the one row whose upper limit the classification
// does not use, read-only without a key.
struct ParamRow {
    enum Field { Fixed = -1, ReadOnly = -2 };
    const char* text;
    int lower;  // index into wiekLimits() or a Field
    int upper;
    int block;  // 0, 1, 2: the three blocks separated by lines
};
const std::array<ParamRow, 17>& paramRows();

struct ParamValues {
    // The editors hold fractions; what is stored is rounded to an integer.
    std::array<double, WiekLimitCount> limits{};
    std::string csvFolder;
};

// Section and key names of the settings.
inline constexpr const char* SectionWiek = "WIEK";  // AgeThresholds::Section
inline constexpr const char* SectionPaths = "PATHS";
inline constexpr const char* KeyCsv = "CSV";

// The twenty limits (defaults for missing or non-integer keys) and the CSV folder (the export
// folder when the key is missing or empty).
ParamValues ReadParam(const IniFile& ini, const std::string& exportFolder);

// Writes the twenty limits rounded halves to even. The CSV folder is written with a trailing
// "/" when it differs (case-sensitively) from the export folder; when it equals it, the key is
// removed, so the export folder applies again. Throws IoError when the file cannot be written.
void WriteParam(IniFile& ini, const ParamValues& values, const std::string& exportFolder);

// Erases section "WIEK" at once, so every limit reads as its default.
void RestoreDefaultParams(IniFile& ini);

// Rounds to the nearest integer, halves to the even neighbour; saturates at the int range.
int roundHalfEven(double value);

// `folder` with a trailing "/" (an empty text stays empty).
std::string withPathDelimiter(std::string folder);

}  // namespace kv::dialogs
