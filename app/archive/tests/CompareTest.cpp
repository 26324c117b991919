/*
 * Compares pairs of small tables built by hand, so that each difference archive::compare() must
 * find is known beforehand. The Animal and Group lists go into a Download, which writes them into
 * the total tables, and two such objects are given to compare(). The results are then checked as
 * lists of numbers, as group counts side by side and as the short text of changeText(). Besides
 * the ordinary changes, the cases cover repeated numbers, downloads without animals and a large
 * one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/archive/Compare.h"
#include "app/core/ResultTables.h"

namespace kv {
namespace {

using archive::compare;
using archive::ComparedAnimal;
using archive::Comparison;
using archive::GroupDifference;

// The tests fill this by position, so the order of the fields is part of each list below: number,
// herd, group, type, direction.
struct Animal {
    std::string numer, stado, grupa, typ, kierunek;
};

struct Group {
    int id;
    std::string gt;
    // An absent value leaves the cell null, which the comparison keeps apart from a count of 0.
    std::optional<int> ilosc, iloscPom;
};

// One download as the tables hold it: the total read-out table and the total group table.
class Download {
  public:
    // Writes each row between append and post, as the program's tables expect. The tables of the
    // single herds stay empty, since only the totals are filled here.
    Download(const std::vector<Animal>& animals, const std::vector<Group>& groups) {
        core::MemTable& rz = tables.mdRZ00();
        for (const Animal& a : animals) {
            rz.append();
            rz.setString(core::fld::NumerIdentyfikacyjny, a.numer);
            rz.setString(core::fld::STADO, a.stado);
            rz.setString(core::fld::GdzieRozpatrzono, a.grupa);
            // Gives the group a description that can be told apart: "MD" for group 34 and "X" for
            // the others.
            rz.setString(core::fld::Rozpatrzono, a.grupa == "34" ? "MD" : "X");
            rz.setString(core::fld::TypUzytkowy, a.typ);
            rz.setString(core::fld::KierunekUzytkowania, a.kierunek);
            rz.post();
        }
        core::MemTable& gt = tables.mdGT00();
        // The group table is opened for writing only within this scope; the animal table above is
        // filled without one.
        core::WritableScope writable(tables, gt);
        for (const Group& g : groups) {
            gt.append();
            gt.setInteger(core::fld::ID, g.id);
            gt.setString(core::fld::GT, g.gt);
            gt.setString(core::fld::ZakresWieku, "zakres " + std::to_string(g.id));
            if (g.ilosc) gt.setInteger(core::fld::Ilosc, *g.ilosc);
            if (g.iloscPom) gt.setInteger(core::fld::IloscPom, *g.iloscPom);
            gt.post();
        }
    }
    core::ResultTables tables;
};

std::vector<std::string> numbers(const std::vector<ComparedAnimal>& animals) {
    std::vector<std::string> out;
    for (const auto& a : animals) out.push_back(a.numer);
    return out;
}

// A group row reduced to what the tests check. The defaulted comparison lets whole vectors be
// compared, and PrintTo below makes a failure readable by showing a missing count as "-".
struct Count {
    int id;
    std::optional<int> before, after;
    int difference;
    bool operator==(const Count&) const = default;
};

void PrintTo(const Count& c, std::ostream* os) {
    *os << "{" << c.id << ", " << (c.before ? std::to_string(*c.before) : "-") << ", "
        << (c.after ? std::to_string(*c.after) : "-") << ", " << c.difference << "}";
}

std::vector<Count> counts(const std::vector<GroupDifference>& groups) {
    std::vector<Count> out;
    // The difference is taken from the method and not worked out here, so its treatment of missing
    // counts is tested too.
    for (const auto& g : groups) out.push_back({g.id, g.before, g.after, g.difference()});
    return out;
}

// One animal in, one out, one moved to another group, one whose usage direction changed; the
// fattening practice was ticked only for the first download.
TEST(Compare, AnimalsInOutMovedAndGroupCountsSideBySide) {
    // PL003 leaves, PL002 goes from group 26 to 35, PL004 changes its direction from ML to MI, and
    // PL001 stays as it is.
    const Download first(
        {
            {"PL001", "001", "34", "MI", "ML"},
            {"PL002", "001", "26", "OP", "OP"},
            {"PL003", "002", "32", "MI", "ML"},
            {"PL004", "002", "34", "MI", "ML"},
        },
        {
            {10, "Dizevirez opasów", 3, std::nullopt},
            {11, "  - waga <= 150 kg", 9, 2},
            {16, "", std::nullopt, std::nullopt},
            {26, "Cielęta ", 1, std::nullopt},
            {34, "Krowy", 2, std::nullopt},
            {35, "Byki", std::nullopt, std::nullopt},
        });
    // The animals are listed in another order than in the first download, so they can only be
    // matched by number and not by position. PL005 is new.
    const Download second(
        {
            {"PL005", "001", "26", "OP", "OP"},
            {"PL004", "002", "34", "MI", "MI"},
            {"PL002", "001", "35", "OP", "OP"},
            {"PL001", "001", "34", "MI", "ML"},
        },
        {
            {26, "Cielęta ", 1, std::nullopt},
            {34, "Krowy", 2, std::nullopt},
            {35, "Byki", 1, std::nullopt},
            {40, "NIE ROZLICZONE", std::nullopt, std::nullopt},
        });

    const Comparison c = compare(first.tables, second.tables);

    EXPECT_EQ(numbers(c.came), std::vector<std::string>{"PL005"});
    EXPECT_EQ(numbers(c.left), std::vector<std::string>{"PL003"});
    ASSERT_EQ(c.left.size(), 1u);
    EXPECT_EQ(c.left[0].stado, "002");
    EXPECT_EQ(c.left[0].grupa, "32");
    // Group 32 was written with the description "X", so an animal that left is described from the
    // earlier tables.
    EXPECT_EQ(c.left[0].grupaOpis, "X");

    ASSERT_EQ(c.changed.size(), 2u);  // in the second download's order
    EXPECT_EQ(c.changed[0].after.numer, "PL004");
    // Group and usage are judged separately: PL004 changed only its direction, PL002 only its
    // group.
    EXPECT_FALSE(c.changed[0].groupChanged());
    EXPECT_TRUE(c.changed[0].usageChanged());
    EXPECT_EQ(c.changed[0].before.kierunek, "ML");
    EXPECT_EQ(c.changed[0].after.kierunek, "MI");
    EXPECT_EQ(c.changed[1].after.numer, "PL002");
    EXPECT_TRUE(c.changed[1].groupChanged());
    EXPECT_FALSE(c.changed[1].usageChanged());
    EXPECT_EQ(c.changed[1].before.grupa, "26");
    EXPECT_EQ(c.changed[1].after.grupa, "35");

    // The later download's rows first, then those only the earlier one had; a sub-row counts its
    // IloscPom; the separator is no group.
    const std::vector<Count> expected{
        {26, 1, 1, 0},
        {34, 2, 2, 0},
        {35, std::nullopt, 1, 1},
        {40, std::nullopt, std::nullopt, 0},
        {10, 3, std::nullopt, -3},
        {11, 2, std::nullopt, -2},
    };
    // Row 11 has 9 in Ilosc and 2 in IloscPom and is compared by the 2. A missing count works as 0
    // in the difference, so 3 against none gives -3, none against 1 gives 1, and none on both
    // sides gives 0. Row 16, with its empty name, does not appear.
    EXPECT_EQ(counts(c.groups), expected);
    EXPECT_EQ(c.groups[0].gt, "Cielęta ");
    EXPECT_EQ(c.groups[5].gt, "  - waga <= 150 kg");
    EXPECT_EQ(c.groups[5].zakres, "zakres 11");

    EXPECT_FALSE(c.same());
    // The number of animals that left carries the typographic minus U+2212 and not a hyphen, so a
    // plain "-" in the expectation would not match.
    EXPECT_EQ(archive::changeText(c), "+1 \u22121, zmiana grupy: 1, zmiana kierunku: 1");
}

TEST(Compare, ChangeText) {
    const std::vector<Group> groups{{34, "Krowy", 2, std::nullopt}};
    const Download a({{"PL1", "001", "34", "MI", "ML"}, {"PL2", "001", "34", "MI", "ML"}}, groups);
    // PL2 changes both its group and its direction, so one animal counts once in each of the two
    // numbers.
    const Download moved({{"PL1", "001", "34", "MI", "ML"}, {"PL2", "001", "35", "MI", "OP"}}, groups);
    // The animals are the same and only the count of a group differs. The text then shows zeros
    // throughout instead of "bez zmian", which is reserved for downloads that agree in their
    // groups as well.
    const Download recounted({{"PL1", "001", "34", "MI", "ML"}, {"PL2", "001", "34", "MI", "ML"}},
                             {{34, "Krowy", 3, std::nullopt}});
    // No animals at all, used on either side to see that everything left or everything came.
    const Download emptied({}, groups);
    // Holds references, so the downloads above have to outlive the loop.
    struct Case {
        const char* name;
        const Download& first;
        const Download& second;
        std::string text;
    };
    for (const Case& k : {
             Case{"nothing changed", a, a, "bez zmian"},
             Case{"group and direction of one animal", a, moved,
                  "+0 \u22120, zmiana grupy: 1, zmiana kierunku: 1"},
             Case{"only a count differs", a, recounted, "+0 \u22120, zmiana grupy: 0, zmiana kierunku: 0"},
             Case{"every animal left", a, emptied, "+0 \u22122, zmiana grupy: 0, zmiana kierunku: 0"},
             Case{"every animal came", emptied, a, "+2 \u22120, zmiana grupy: 0, zmiana kierunku: 0"},
         }) {
        EXPECT_EQ(archive::changeText(compare(k.first.tables, k.second.tables)), k.text) << k.name;
    }
}

// An animal that was in two herds is listed twice in the total: each listing is matched once.
TEST(Compare, RepeatedNumberMatchedOccurrenceByOccurrence) {
    // PL7 stands here twice, first in herd 001 and then in herd 002, with another animal between
    // the two.
    const Download first({{"PL7", "001", "34", "MI", "ML"},
                          {"PL8", "001", "34", "MI", "ML"},
                          {"PL7", "002", "35", "MI", "ML"}},
                         {});
    const Download once({{"PL7", "001", "34", "MI", "ML"}, {"PL8", "001", "34", "MI", "ML"}}, {});
    const Download thrice({{"PL7", "001", "34", "MI", "ML"},
                           {"PL7", "002", "35", "MI", "ML"},
                           {"PL8", "001", "34", "MI", "ML"},
                           {"PL7", "003", "34", "MI", "ML"}},
                          {});

    const Comparison gone = compare(first.tables, once.tables);
    EXPECT_TRUE(gone.came.empty());
    EXPECT_TRUE(gone.changed.empty());
    ASSERT_EQ(gone.left.size(), 1u);
    // The one PL7 of the later download is matched with the first listing, which leaves the
    // second, in herd 002, as the one that went.
    EXPECT_EQ(gone.left[0].stado, "002");

    const Comparison more = compare(first.tables, thrice.tables);
    EXPECT_TRUE(more.left.empty());
    // The listings of herds 001 and 002 find their counterparts in order. Matching both with the
    // same row would report a change of group that did not happen.
    EXPECT_TRUE(more.changed.empty());
    ASSERT_EQ(more.came.size(), 1u);
    // The third listing has no counterpart left, so it counts as an animal that came.
    EXPECT_EQ(more.came[0].stado, "003");
}

// A download of the size an adviser meets: every difference found, none invented.
TEST(Compare, TenThousandAnimals) {
    std::vector<Animal> before, after;
    // The numbers run from PL100000 to PL109999; those that come later start at PL900000, so the
    // two ranges cannot meet.
    for (int i = 0; i < 10000; ++i)
        before.push_back({"PL" + std::to_string(100000 + i), "001", "34", "MI", "ML"});
    // 300 left at the front, 200 came at the back, every 97th moved to another group.
    for (int i = 300; i < 10000; ++i) {
        Animal a = before[static_cast<std::size_t>(i)];
        // Between 300 and 9999 the multiples of 97 run from 388 to 9991, which makes 100 animals
        // that move.
        if (i % 97 == 0) a.grupa = "35";
        after.push_back(a);
    }
    for (int i = 0; i < 200; ++i)
        after.push_back({"PL" + std::to_string(900000 + i), "002", "26", "OP", "OP"});
    const Download first(before, {}), second(after, {});

    const Comparison c = compare(first.tables, second.tables);
    EXPECT_EQ(c.left.size(), 300u);
    EXPECT_EQ(c.came.size(), 200u);
    int moved = 0;
    // Counts with the same condition as the loop that built the data, so the expected number
    // follows if the range or the step is changed.
    for (int i = 300; i < 10000; ++i) moved += i % 97 == 0;
    EXPECT_EQ(c.changed.size(), static_cast<std::size_t>(moved));
    // Animals that left are listed in the order of the earlier download and those that came in the
    // order of the later one, so the first and the last number are known.
    EXPECT_EQ(c.left.front().numer, "PL100000");
    EXPECT_EQ(c.came.back().numer, "PL900199");
}

}  // namespace
}  // namespace kv
