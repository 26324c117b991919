#pragma once

// Two downloads of one producer side by side: the animals that came, that left, that changed
// group or usage, and the total's group counts with their differences.

#include <optional>
#include <string>
#include <vector>

namespace kv::core {
class ResultTables;
}

namespace kv::archive {

// An animal of the total read-out table as the comparison names it.
struct ComparedAnimal {
    std::string numer;      // NumerIdentyfikacyjny
    std::string stado;      // STADO
    std::string grupa;      // GdzieRozpatrzono: the group counted into ("Krowy, 24 > Wiek")
    std::string grupaOpis;  // Rozpatrzono: the classification's mark ("X", "MD")
    std::string typ;        // TypUzytkowy
    std::string kierunek;   // KierunekUzytkowania
};

// An animal in both downloads whose group, usage type or usage direction differs.
struct AnimalChange {
    ComparedAnimal before;
    ComparedAnimal after;
    bool groupChanged() const { return before.grupa != after.grupa; }
    bool usageChanged() const { return before.typ != after.typ || before.kierunek != after.kierunek; }
};

// One row of the total's group table in either download, matched by "ID", separators left
// out. The counts are the batch summary's: a sub-row ("  - ...") its "IloscPom", any other row
// its "Ilosc", so that they read as the summary and the declared maxima do.
struct GroupDifference {
    int id = 0;
    std::string gt;  // as the later download's table holds it ("  - " included)
    std::string zakres;
    std::optional<int> before;  // nullopt: no such row or no count
    std::optional<int> after;
    int difference() const { return after.value_or(0) - before.value_or(0); }
};

struct Comparison {
    std::vector<ComparedAnimal> came;     // in the second only, in its table order
    std::vector<ComparedAnimal> left;     // in the first only, in its table order
    std::vector<AnimalChange> changed;    // in the second's table order
    std::vector<GroupDifference> groups;  // the second's group order, then rows only the first has
    bool same() const;                    // nothing came, left or changed and no count differs
};

// `first` is the earlier download.
Comparison compare(const core::ResultTables& first, const core::ResultTables& second);

// The batch summary's "zmiana od poprzedniego pobrania": "+3 −2, zmiana grupy: 1, zmiana
// kierunku: 0" or "bez zmian".
std::string changeText(const Comparison& comparison);

}  // namespace kv::archive
