#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "framework/core/DateTime.h"

namespace kv::core {
class MemTable;
}

namespace kv::xls {

// A catalogue row of the total group table as the summary heads it.
struct SummaryGroup {
    int id = 0;
    std::string caption;  // "13 220 kg > waga <= 300 kg"
};

// One producer of a batch download.
struct SummaryRow {
    std::int32_t id = 0;
    std::string nazwa;
    std::string producent;
    std::string outcome;       // "OK" or the first error text
    std::optional<int> herds;  // empty when nothing was read
    std::optional<int> animals;
    std::vector<std::pair<int, int>> counts;  // catalogue ID -> count, for the rows of the total
    std::vector<core::MaximumCheck> checks;   // the rows a declared maximum limits
    // What changed since the producer's previous kept download (archive::changeText); empty
    // when there is none.
    std::string change{};
};

// The catalogue rows of a total group table, separators left out.
std::vector<SummaryGroup> summaryGroups(const core::MemTable& groups);
// The count of each catalogue row: a sub-row ("  - ...") counts its "Inf. dod." (IloscPom),
// any other row the animals counted into it (Ilosc); an empty count is 0.
std::vector<std::pair<int, int>> summaryCounts(const core::MemTable& groups);

// "Zestawienie-" and the welfare date as the exports write it, ".XLS".
std::string summaryFileName(TDateTime welfareDate);

// The summary workbook: one sheet "Zestawienie", a header row and one row per producer with
// ID, name, producer number, outcome, herds, animals, "zmiana od poprzedniego pobrania" (blank
// for a producer without an earlier kept download), the count of every catalogue row and, for
// each row a maximum can limit, the maximum ("Zadekl. ...") and the count less the maximum
// ("Różnica ..."), blank where none was declared. A `note` (a stopped run says so) closes the
// header row. Throws IoError or KvError when it cannot be written; an earlier file of the name
// then stays.
void writeSummaryWorkbook(const std::filesystem::path& file, const std::vector<SummaryGroup>& groups,
                          const std::vector<SummaryRow>& rows, const std::string& note = {});

}  // namespace kv::xls
