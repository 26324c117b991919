/*
 * Compares two downloads by the total read-out table and the total group table, both in slot 0.
 * compare() pairs the animals by number, sorting them into came, left and changed, then hands the
 * group tables to compareGroups(), which pairs rows by ID. The column structs look up field
 * positions once per table, since the two tables need not have the same columns. changeText()
 * turns the finished Comparison into one line of text. Both downloads are only read, and the
 * result holds its own copies of the texts.
 */
#include "app/archive/Compare.h"

#include <string_view>
#include <unordered_map>

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"

namespace kv::archive {
namespace {

using core::MemTable;
namespace fld = core::fld;

constexpr std::string_view kSubRow = "  - ";

// Where the compared fields are in a read-out table; -1 where it has none.
struct AnimalColumns {
    // Only the animal number is required; any other position may be -1, which textAt() reads as
    // empty text.
    int numer, stado, grupa, grupaOpis, typ, kierunek;
    explicit AnimalColumns(const MemTable& t)
        : numer(t.requireField(fld::NumerIdentyfikacyjny)),
          stado(t.fieldIndex(fld::STADO)),
          grupa(t.fieldIndex(fld::GdzieRozpatrzono)),
          grupaOpis(t.fieldIndex(fld::Rozpatrzono)),
          typ(t.fieldIndex(fld::TypUzytkowy)),
          kierunek(t.fieldIndex(fld::KierunekUzytkowania)) {}
};

// A column missing from both tables therefore compares as equal, and one missing from a single
// table differs only where the other has text.
std::string_view textAt(const MemTable& t, int row, int field) {
    return field < 0 ? std::string_view() : t.cellText(row, field);
}

ComparedAnimal animalAt(const MemTable& t, const AnimalColumns& c, int row) {
    return {std::string(textAt(t, row, c.numer)), std::string(textAt(t, row, c.stado)),
            std::string(textAt(t, row, c.grupa)), std::string(textAt(t, row, c.grupaOpis)),
            std::string(textAt(t, row, c.typ)),   std::string(textAt(t, row, c.kierunek))};
}

bool sameField(const MemTable& a, int rowA, int fieldA, const MemTable& b, int rowB, int fieldB) {
    return textAt(a, rowA, fieldA) == textAt(b, rowB, fieldB);
}

// The batch summary's count of a group row: a sub-row counts its IloscPom, any other row its Ilosc.
struct GroupColumns {
    int id, gt, zakres, ilosc, iloscPom;
    explicit GroupColumns(const MemTable& t)
        : id(t.requireField(fld::ID)),
          gt(t.requireField(fld::GT)),
          zakres(t.fieldIndex(fld::ZakresWieku)),
          ilosc(t.requireField(fld::Ilosc)),
          iloscPom(t.requireField(fld::IloscPom)) {}
};

// True for an empty text as well as for a line of dashes: "-----" is a separator, "  - abc" is not
// because of its letters.
bool separator(std::string_view gt) {
    return gt.find_first_not_of(" -") == std::string_view::npos;
}

// Gives nullopt when the cell holds no int, which keeps "no count" apart from a count of 0.
std::optional<int> countAt(const MemTable& t, const GroupColumns& c, int row) {
    const bool sub = textAt(t, row, c.gt).substr(0, kSubRow.size()) == kSubRow;
    const core::FieldValue v = t.cell(row, sub ? c.iloscPom : c.ilosc);
    if (const int* i = std::get_if<int>(&v)) return *i;
    return std::nullopt;
}

// Rows without an int ID all get 0 and so share one key when rows are paired.
int idAt(const MemTable& t, const GroupColumns& c, int row) {
    const core::FieldValue v = t.cell(row, c.id);
    const int* i = std::get_if<int>(&v);
    return i ? *i : 0;
}

std::vector<GroupDifference> compareGroups(const MemTable& a, const MemTable& b) {
    const GroupColumns ca(a), cb(b);
    // emplace keeps the first row of a repeated ID; later ones stay unused and come out in the
    // last loop with only a count before.
    std::unordered_map<int, int> rowOfA;
    for (int row = 0; row < a.recordCount(); ++row)
        if (!separator(textAt(a, row, ca.gt))) rowOfA.emplace(idAt(a, ca, row), row);

    std::vector<GroupDifference> out;
    std::vector<bool> usedA(static_cast<std::size_t>(a.recordCount()), false);
    for (int row = 0; row < b.recordCount(); ++row) {
        // Separators carry no count and must be skipped on both sides, or they would be listed as
        // groups.
        if (separator(textAt(b, row, cb.gt))) continue;
        GroupDifference d;
        d.id = idAt(b, cb, row);
        d.gt = std::string(textAt(b, row, cb.gt));
        d.zakres = std::string(textAt(b, row, cb.zakres));
        d.after = countAt(b, cb, row);
        // Each row of the first table is paired at most once, so a second row with the same ID in
        // the second table gets no count before.
        if (const auto it = rowOfA.find(d.id);
            it != rowOfA.end() && !usedA[static_cast<std::size_t>(it->second)]) {
            usedA[static_cast<std::size_t>(it->second)] = true;
            d.before = countAt(a, ca, it->second);
        }
        out.push_back(std::move(d));
    }
    // Groups found only in the first table follow after those of the second, with no count after.
    for (int row = 0; row < a.recordCount(); ++row) {
        if (usedA[static_cast<std::size_t>(row)] || separator(textAt(a, row, ca.gt))) continue;
        GroupDifference d;
        d.id = idAt(a, ca, row);
        d.gt = std::string(textAt(a, row, ca.gt));
        d.zakres = std::string(textAt(a, row, ca.zakres));
        d.before = countAt(a, ca, row);
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

bool Comparison::same() const {
    if (!came.empty() || !left.empty() || !changed.empty()) return false;
    for (const auto& g : groups)
        if (g.difference() != 0) return false;
    return true;
}

Comparison compare(const core::ResultTables& first, const core::ResultTables& second) {
    const MemTable& a = first.mdRZ(0);
    const MemTable& b = second.mdRZ(0);
    const AnimalColumns ca(a), cb(b);
    const int countA = a.recordCount(), countB = b.recordCount();

    // An animal listed twice in one download (it was in two herds) is matched occurrence by
    // occurrence: its first row in one download with its first row in the other, and so on.
    // The keys view the first table's text store, which stays put while it is only read.
    struct Occurrences {
        int next;  // the first row of the first download not yet matched; -1 when none is left
    };
    std::unordered_map<std::string_view, Occurrences> byNumber;
    byNumber.reserve(static_cast<std::size_t>(countA));
    // Links rows with the same number. With one number in rows 2, 5 and 9, next is 2, nextSame[2]
    // is 5, nextSame[5] is 9 and nextSame[9] is -1. If the second download lists it twice, rows 2
    // and 5 are matched and row 9 ends in left.
    std::vector<int> nextSame(static_cast<std::size_t>(countA), -1);
    for (int row = 0; row < countA; ++row) {
        const std::string_view numer = textAt(a, row, ca.numer);
        const auto [it, fresh] = byNumber.try_emplace(numer, Occurrences{row});
        if (fresh) continue;
        // Rare: walk to the chain's end once per repeated number.
        int tail = it->second.next;
        while (nextSame[static_cast<std::size_t>(tail)] >= 0) tail = nextSame[static_cast<std::size_t>(tail)];
        nextSame[static_cast<std::size_t>(tail)] = row;
    }

    Comparison out;
    std::vector<bool> matched(static_cast<std::size_t>(countA), false);
    for (int row = 0; row < countB; ++row) {
        const auto it = byNumber.find(textAt(b, row, cb.numer));
        // Also reached when the number is known but its chain is used up: the extra occurrence
        // counts as having come.
        if (it == byNumber.end() || it->second.next < 0) {
            out.came.push_back(animalAt(b, cb, row));
            continue;
        }
        const int rowA = it->second.next;
        it->second.next = nextSame[static_cast<std::size_t>(rowA)];
        // Marked before the fields are compared, so that an unchanged animal is not reported as
        // left.
        matched[static_cast<std::size_t>(rowA)] = true;
        // A different herd or group description alone does not make an animal changed.
        if (sameField(a, rowA, ca.grupa, b, row, cb.grupa) && sameField(a, rowA, ca.typ, b, row, cb.typ) &&
            sameField(a, rowA, ca.kierunek, b, row, cb.kierunek))
            continue;
        out.changed.push_back({animalAt(a, ca, rowA), animalAt(b, cb, row)});
    }
    for (int row = 0; row < countA; ++row)
        if (!matched[static_cast<std::size_t>(row)]) out.left.push_back(animalAt(a, ca, row));

    out.groups = compareGroups(first.mdGT(0), second.mdGT(0));
    return out;
}

std::string changeText(const Comparison& comparison) {
    // Equal animals are not enough here, as same() also looks at the group counts; if only those
    // differ, the line below shows zeros throughout.
    if (comparison.same()) return "bez zmian";
    int groupChanges = 0, usageChanges = 0;
    for (const auto& c : comparison.changed) {
        // The two tests are independent, so one animal can add to both counts.
        if (c.groupChanged()) ++groupChanges;
        if (c.usageChanged()) ++usageChanges;
    }
    // U+2212 MINUS SIGN, as a column of signed numbers prints it.
    return "+" + std::to_string(comparison.came.size()) + " \u2212" + std::to_string(comparison.left.size()) +
           ", zmiana grupy: " + std::to_string(groupChanges) +
           ", zmiana kierunku: " + std::to_string(usageChanges);
}

}  // namespace kv::archive
