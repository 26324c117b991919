#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::core {

class MemTable;

// The seven maximum numbers of animals a producer declared, one per welfare group, as the
// producer list keeps them. 0 means "not declared".
struct KntrhMaksima {
    std::int32_t DBRST_KRW_MMK = 0;
    std::int32_t DBRST_PSW_DO_150 = 0;
    std::int32_t DBRST_PSW_OD_150_DO_220 = 0;
    std::int32_t DBRST_PSW_OD_220_DO_300 = 0;
    std::int32_t DBRST_PSW_OD_300_DO_450 = 0;
    std::int32_t DBRST_PSW_PONAD_450 = 0;
    std::int32_t DBRST_KRW_MLCZNCH = 0;
    bool operator==(const KntrhMaksima&) const = default;
};

// Which count of which group row a maximum limits: the suckler and dairy maxima the animals
// counted into their head rows (Ilosc), the five fattening maxima the weight classes' sub-counts
// (IloscPom).
struct MaximumRule {
    int id;                       // catalogue row
    std::string_view countField;  // "Ilosc" or "IloscPom"
    std::int32_t KntrhMaksima::*maximum;
    std::string_view label;  // how the error log names the group
};
const std::vector<MaximumRule>& maximumRules();

// True when at least one maximum is declared; without any, every output stays as it was.
bool maximaKnown(const KntrhMaksima& maksima);

// The declared maximum of a catalogue row; nullopt for a row no maximum limits or one whose
// maximum is 0.
std::optional<int> declaredMaximum(const KntrhMaksima& maksima, int rowId);

// One group row that has a declared maximum, beside its count.
struct MaximumCheck {
    int id = 0;
    int row = 0;  // record index in the group table
    int count = 0;
    int maximum = 0;
    std::string_view label;
    bool exceeded() const { return count > maximum; }
    // Positive when the count is above the maximum.
    int difference() const { return count - maximum; }
};

// Every row of the group table that a declared maximum limits, in table order. Rows that the
// practice switches left out are not in the table and so not compared; an empty count is 0.
std::vector<MaximumCheck> compareWithMaxima(const MemTable& groups, const KntrhMaksima& maksima);

// "Przekroczono zadeklarowaną liczbę: 37 > 30"
std::string exceededText(const MaximumCheck& check);
// The error-log line of an exceeded row: the text above and the group it concerns.
std::string exceededLogLine(const MaximumCheck& check);

}  // namespace kv::core
