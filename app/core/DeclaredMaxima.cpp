/*
 * Checks the animal counts of the group table against the maxima a producer declared. One rule
 * table ties a catalogue row to its count field, its maximum and its label, and the lookups and
 * the comparison all walk it, so a new limit needs only a new rule. A maximum of 0 or less counts
 * as not declared throughout. The text functions turn a finished check into messages.
 */
#include "app/core/DeclaredMaxima.h"

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"

namespace kv::core {

const std::vector<MaximumRule>& maximumRules() {
    // Built once, on the first call. The labels are views of string literals, so the checks may
    // keep them without copying.
    static const std::vector<MaximumRule> rules{
        {1, fld::Ilosc, &KntrhMaksima::DBRST_KRW_MMK, "Dizevirez krów mamek"},
        {11, fld::IloscPom, &KntrhMaksima::DBRST_PSW_DO_150, "Dizevirez opasów, waga <= 150 kg"},
        {12, fld::IloscPom, &KntrhMaksima::DBRST_PSW_OD_150_DO_220,
         "Dizevirez opasów, 150 kg > waga <= 220 kg"},
        {13, fld::IloscPom, &KntrhMaksima::DBRST_PSW_OD_220_DO_300,
         "Dizevirez opasów, 220 kg > waga <= 300 kg"},
        {14, fld::IloscPom, &KntrhMaksima::DBRST_PSW_OD_300_DO_450,
         "Dizevirez opasów, 300 kg > waga <= 450 kg"},
        {15, fld::IloscPom, &KntrhMaksima::DBRST_PSW_PONAD_450, "Dizevirez opasów, 450 kg > waga"},
        {17, fld::Ilosc, &KntrhMaksima::DBRST_KRW_MLCZNCH, "Dizevirez krów mlecznych"},
    };
    return rules;
}

bool maximaKnown(const KntrhMaksima& m) {
    for (const auto& rule : maximumRules())
        if (m.*rule.maximum > 0) return true;
    return false;
}

std::optional<int> declaredMaximum(const KntrhMaksima& m, int rowId) {
    for (const auto& rule : maximumRules())
        if (rule.id == rowId && m.*rule.maximum > 0) return m.*rule.maximum;
    return std::nullopt;
}

std::vector<MaximumCheck> compareWithMaxima(const MemTable& groups, const KntrhMaksima& m) {
    std::vector<MaximumCheck> out;
    // Without a declared maximum the table is not read, so it need not even have the fields asked
    // for below.
    if (!maximaKnown(m)) return out;
    const int fId = groups.requireField(fld::ID);
    for (int row = 0; row < groups.recordCount(); ++row) {
        const FieldValue idValue = groups.cell(row, fId);
        const int* id = std::get_if<int>(&idValue);
        // A row whose ID is empty or not an integer cannot match a rule and is passed over.
        if (!id) continue;
        for (const auto& rule : maximumRules()) {
            if (rule.id != *id || m.*rule.maximum <= 0) continue;
            const FieldValue countValue = groups.cell(row, groups.requireField(rule.countField));
            const int* count = std::get_if<int>(&countValue);
            // With 37 in IloscPom of row 11 and a maximum of 30, the check holds 37 and 30 and
            // counts as exceeded.
            out.push_back({*id, row, count ? *count : 0, m.*rule.maximum, rule.label});
        }
    }
    return out;
}

std::string exceededText(const MaximumCheck& c) {
    return "Przekroczono zadeklarowaną liczbę: " + std::to_string(c.count) + " > " +
           std::to_string(c.maximum);
}

std::string exceededLogLine(const MaximumCheck& c) {
    return exceededText(c) + " (" + std::string(c.label) + ")";
}

}  // namespace kv::core
