/*
 * Turns the total group table into column captions and counts and writes one workbook row per
 * producer. summaryGroups fixes the columns; summaryCounts applies the same test for blank labels,
 * so both leave out the same separator rows. The writer matches counts and maxima to columns by
 * catalogue ID, not by position, so producers may carry different sets of rows. Anything whose ID
 * has no column is dropped.
 */
#include "outputs/xls/BatchSummary.h"

#include <algorithm>

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"
#include "outputs/xls/XlsWorkbook.h"

namespace kv::xls {
namespace {

constexpr std::string_view kSubRow = "  - ";

std::string textOf(const core::MemTable& t, int row, std::string_view field) {
    const kv::core::FieldValue sValue = t.cell(row, t.requireField(field));
    const auto* s = std::get_if<std::string>(&sValue);
    return s ? *s : std::string();
}

// An empty cell, or one holding another type, counts as 0.
int intOf(const core::MemTable& t, int row, std::string_view field) {
    const kv::core::FieldValue iValue = t.cell(row, t.requireField(field));
    const int* i = std::get_if<int>(&iValue);
    return i ? *i : 0;
}

std::string trimmedLabel(std::string gt) {
    // The marker goes before the spaces are trimmed; trimming first would break the match and
    // leave "- " in front. "  - waga <= 150 kg " becomes "waga <= 150 kg".
    if (gt.rfind(kSubRow, 0) == 0) gt.erase(0, kSubRow.size());
    while (!gt.empty() && gt.back() == ' ') gt.pop_back();
    while (!gt.empty() && gt.front() == ' ') gt.erase(0, 1);
    return gt;
}

// Gives nullptr for a row that no maximum limits.
const core::MaximumRule* ruleOf(int id) {
    for (const auto& rule : core::maximumRules())
        if (rule.id == id) return &rule;
    return nullptr;
}

}  // namespace

std::vector<SummaryGroup> summaryGroups(const core::MemTable& t) {
    std::vector<SummaryGroup> out;
    for (int row = 0; row < t.recordCount(); ++row) {
        const std::string label = trimmedLabel(textOf(t, row, core::fld::GT));
        if (label.empty()) continue;
        const int id = intOf(t, row, core::fld::ID);
        out.push_back({id, std::to_string(id) + " " + label});
    }
    return out;
}

std::vector<std::pair<int, int>> summaryCounts(const core::MemTable& t) {
    std::vector<std::pair<int, int>> out;
    for (int row = 0; row < t.recordCount(); ++row) {
        const std::string gt = textOf(t, row, core::fld::GT);
        if (trimmedLabel(gt).empty()) continue;
        // Tested on the raw text, because trimmedLabel removes the marker that tells a sub-row.
        const bool sub = gt.rfind(kSubRow, 0) == 0;
        out.emplace_back(intOf(t, row, core::fld::ID),
                         intOf(t, row, sub ? core::fld::IloscPom : core::fld::Ilosc));
    }
    return out;
}

std::string summaryFileName(TDateTime welfareDate) {
    return "Zestawienie-" + formatDate(welfareDate) + ".XLS";
}

void writeSummaryWorkbook(const std::filesystem::path& file, const std::vector<SummaryGroup>& groups,
                          const std::vector<SummaryRow>& rows, const std::string& note) {
    XlsWorkbook wb;
    XlsSheet& s = wb.addSheet("Zestawienie");
    int col = 0;
    for (const char* name :
         {"ID", "Nazwa", "Nr producenta", "Wynik", "Stada", "Zwierzęta", "zmiana od poprzedniego pobrania"})
        s.setText(0, col++, name);
    // Seven fixed columns, 0 to 6, come first, so groups start at 7. With three groups, one of
    // them limited, the pair takes columns 10 and 11 and the note goes to 12.
    const int firstGroup = col;
    for (const auto& g : groups) s.setText(0, col++, g.caption);
    // The rows a maximum limits, in catalogue order, each with two columns.
    std::vector<int> limited;
    for (const auto& g : groups)
        if (ruleOf(g.id)) limited.push_back(g.id);
    const int firstLimited = col;
    for (int id : limited) {
        const std::string label(ruleOf(id)->label);
        s.setText(0, col++, "Zadekl. " + label);
        s.setText(0, col++, "Różnica " + label);
    }
    if (!note.empty()) s.setText(0, col, note);

    int out = 1;
    for (const auto& r : rows) {
        s.setNumber(out, 0, r.id);
        s.setText(out, 1, r.nazwa);
        s.setText(out, 2, r.producent);
        s.setText(out, 3, r.outcome);
        // An absent value leaves the cell blank, so "nothing read" stays distinct from 0 herds.
        if (r.herds) s.setNumber(out, 4, *r.herds);
        if (r.animals) s.setNumber(out, 5, *r.animals);
        s.setText(out, 6, r.change);
        for (const auto& [id, count] : r.counts) {
            const auto it = std::find_if(groups.begin(), groups.end(),
                                         [id = id](const SummaryGroup& g) { return g.id == id; });
            if (it != groups.end())
                s.setNumber(out, firstGroup + static_cast<int>(it - groups.begin()), count);
        }
        for (const auto& check : r.checks) {
            const auto it = std::find(limited.begin(), limited.end(), check.id);
            if (it == limited.end()) continue;
            // Two columns per limited row: with firstLimited 10, the second limited row has its
            // maximum in 12 and its difference in 13.
            const int c = firstLimited + 2 * static_cast<int>(it - limited.begin());
            s.setNumber(out, c, check.maximum);
            s.setNumber(out, c + 1, check.difference());
        }
        ++out;
    }
    wb.save(file);
}

}  // namespace kv::xls
