/*
 * Moves the age limits and the CSV folder of the parameters dialog between the settings and the
 * dialog's fields. wiekLimits() takes its keys and defaults from core::AgeThresholds, and its
 * order is the shared index: ParamValues::limits and the bounds in paramRows() both refer to it.
 * ReadParam fills the values, WriteParam rounds and stores them, and RestoreDefaultParams drops
 * the stored limits so that the next ReadParam yields the defaults.
 */
#include "dialogs/core/Parametry.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "app/core/TechGroups.h"
#include "framework/core/IniFile.h"

namespace kv::dialogs {

// The keys and defaults are the classification's own, so the dialog shows what a download uses.
static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(core::AgeThresholds::keys())>> ==
              WiekLimitCount);

const std::array<WiekLimit, WiekLimitCount>& wiekLimits() {
    // Built on the first call and kept for the program's life, so references handed out stay
    // valid.
    static const std::array<WiekLimit, WiekLimitCount> limits = [] {
        std::array<WiekLimit, WiekLimitCount> a{};
        const auto& keys = core::AgeThresholds::keys();
        for (std::size_t i = 0; i < WiekLimitCount; ++i) a[i] = {keys[i].name, keys[i].defaultValue};
        return a;
    }();
    return limits;
}

int wiekLimitIndex(std::string_view key) {
    const auto& limits = wiekLimits();
    for (std::size_t i = 0; i < limits.size(); ++i)
        if (key == limits[i].key) return static_cast<int>(i);
    return -1;
}

namespace {
// An unknown key gives -1, which is also ParamRow::Fixed: a misspelt name in the table below
// compiles and turns its field into a fixed one.
int at(const char* key) {
    return wiekLimitIndex(key);
}
}  // namespace

const std::array<ParamRow, 17>& paramRows() {
    constexpr int F = ParamRow::Fixed;
    // The named fields bind each of the twenty limits once: ten in block 0, four in block 1, six
    // in block 2.
    static const std::array<ParamRow, 17> rows = {{
        {"Bydlo opasowe waga  <= 150 kg", F, at("BydloOpasoweGrp_Do_150KG_Wiek_Do"), 0},
        {"Bydlo opasowe 150 kg > waga <= 220 kg", at("BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od"),
         at("BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do"), 0},
        {"Bydlo opasowe 220 kg > waga <= 300 kg", at("BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od"), F, 0},
        {"Bydlo opasowe 300 kg > waga <= 450 kg", F, at("BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do"), 0},
        {"Bydlo opasowe 450 kg > waga", at("BydloOpasoweGrp_Ponad_450KG_Wiek_Od"), F, 0},
        {"Cielęta do 150kg", F, at("CieletaGrp_Do_150KG_Wiek_Do"), 0},
        {"Cieleta od 150kg do 220kg", at("CieletaGrp_Od_150KG_Do_220KG_Wiek_Od"),
         at("CieletaGrp_Od_150KG_Do_220KG_Wiek_Do"), 0},
        {"Cieleta powyżej 220kg", at("CieletaGrp_Ponad_220KG_Wiek_Od"), F, 0},
        {"Dizevirez krów mamek - Cielęta do 150kg", F, at("DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do"), 1},
        {"Dizevirez krów mamek - Cieleta od 150kg do 220kg",
         at("DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od"),
         at("DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do"), 1},
        {"Dizevirez krów mamek - Cieleta powyżej 220kg", at("DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od"),
         F, 1},
        // The classification takes these animals by a fixed bound, so no key holds this limit.
        {"Dizevirez krów mamek - Opasy do 300kg", F, ParamRow::ReadOnly, 1},
        {"Dizevirez opasów: waga  <= 150 kg", F, at("DobrOpasowGrp_Do_150KG_Wiek_Do"), 2},
        {"Dizevirez opasów 150 kg > waga <= 220 kg", at("DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od"),
         at("DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do"), 2},
        {"Dizevirez opasów 220 kg > waga <= 300 kg", at("DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od"), F, 2},
        {"Dizevirez opasów 300 kg > waga <= 450 kg", F, at("DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do"), 2},
        {"Dizevirez opasów 450 kg > waga", at("DobrOpasowGrp_Ponad_450KG_Wiek_Od"), F, 2},
    }};
    return rows;
}

std::string withPathDelimiter(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

int roundHalfEven(double value) {
    // NaN compares false with both bounds below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) return 0;
    // Saturating first keeps the final cast defined; 2147483646.7 passes and still rounds to
    // 2147483647, which fits.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    // nearbyint follows the current rounding mode, which a library could have changed.
    const int saved = std::fegetround();
    // 2.5 becomes 2 and 3.5 becomes 4; the caller's mode is put back afterwards.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int>(rounded);
}

ParamValues ReadParam(const IniFile& ini, const std::string& exportFolder) {
    ParamValues values;
    const auto& limits = wiekLimits();
    for (std::size_t i = 0; i < limits.size(); ++i)
        values.limits[i] = ini.readInteger(SectionWiek, limits[i].key, limits[i].def);
    values.csvFolder = ini.readString(SectionPaths, KeyCsv, "");
    if (values.csvFolder.empty()) values.csvFolder = exportFolder;
    return values;
}

// Limits equal to their defaults are written too, so they stay in the file until
// RestoreDefaultParams erases the section.
void WriteParam(IniFile& ini, const ParamValues& values, const std::string& exportFolder) {
    const auto& limits = wiekLimits();
    for (std::size_t i = 0; i < limits.size(); ++i)
        ini.writeInteger(SectionWiek, limits[i].key, roundHalfEven(values.limits[i]));
    // Both folders get the delimiter before the comparison, so "/out" equals "/out/" and the key
    // is removed. An empty folder differs from a non-empty export folder and is stored empty,
    // which ReadParam turns into the export folder again.
    const std::string csv = withPathDelimiter(values.csvFolder);
    if (csv != withPathDelimiter(exportFolder))
        ini.writeString(SectionPaths, KeyCsv, csv);
    else if (ini.valueExists(SectionPaths, KeyCsv))
        ini.deleteKey(SectionPaths, KeyCsv);
}

void RestoreDefaultParams(IniFile& ini) {
    // The CSV key is in another section and stays.
    ini.eraseSection(SectionWiek);
}

}  // namespace kv::dialogs
