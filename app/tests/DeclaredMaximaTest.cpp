#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"

namespace kv::core {
namespace {

// A total group table with every practice on, counted as a download would count it.
class Counted : public ::testing::Test {
  protected:
    Counted() { groups.PreFill_Tables(PracticeSwitches{true, true, true}, AgeThresholds{}); }
    void add(int rowId, std::string_view field, int times) {
        for (int i = 0; i < times; ++i) GrupaIlosc_Inc(tables, tables.mdGT00(), rowId, field);
    }
    ResultTables tables;
    TechGroups groups{tables};
};

TEST_F(Counted, EachMaximumIsComparedWithTheCountItLimits) {
    // Suckler and dairy maxima limit the head rows' Ilosc, the fattening ones the weight
    // classes' IloscPom; the other count of each row must not be taken.
    add(1, fld::Ilosc, 4);
    add(1, fld::IloscPom, 9);
    add(10, fld::Ilosc, 40);
    add(13, fld::IloscPom, 37);
    add(13, fld::Ilosc, 1);
    add(17, fld::Ilosc, 12);
    add(15, fld::IloscPom, 2);
    KntrhMaksima m;
    m.DBRST_KRW_MMK = 4;
    m.DBRST_PSW_OD_220_DO_300 = 30;
    m.DBRST_PSW_PONAD_450 = 5;
    m.DBRST_KRW_MLCZNCH = 11;

    struct Expected {
        int id, count, maximum;
        bool exceeded;
    };
    const std::vector<Expected> expected{
        {1, 4, 4, false}, {13, 37, 30, true}, {15, 2, 5, false}, {17, 12, 11, true}};
    const auto checks = compareWithMaxima(tables.mdGT00(), m);
    ASSERT_EQ(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(checks[i].id, expected[i].id);
        EXPECT_EQ(checks[i].count, expected[i].count);
        EXPECT_EQ(checks[i].maximum, expected[i].maximum);
        EXPECT_EQ(checks[i].exceeded(), expected[i].exceeded);
        EXPECT_EQ(tables.mdGT00().cell(checks[i].row, tables.mdGT00().requireField(fld::ID)),
                  FieldValue(expected[i].id));
    }
    EXPECT_EQ(exceededText(checks[1]), "Przekroczono zadeklarowaną liczbę: 37 > 30");
    EXPECT_EQ(checks[1].difference(), 7);
    EXPECT_EQ(exceededLogLine(checks[1]),
              "Przekroczono zadeklarowaną liczbę: 37 > 30 (Dizevirez opasów, 220 kg > waga <= 300 kg)");
}

TEST_F(Counted, UndeclaredMaximaAndEmptyCounts) {
    // No maximum: nothing is compared, whatever the counts.
    add(13, fld::IloscPom, 37);
    EXPECT_FALSE(maximaKnown({}));
    EXPECT_TRUE(compareWithMaxima(tables.mdGT00(), {}).empty());
    // A declared maximum beside a row that counted nothing compares 0.
    KntrhMaksima m;
    m.DBRST_PSW_DO_150 = 3;
    const auto checks = compareWithMaxima(tables.mdGT00(), m);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].id, 11);
    EXPECT_EQ(checks[0].count, 0);
    EXPECT_FALSE(checks[0].exceeded());
    EXPECT_EQ(declaredMaximum(m, 11), 3);
    EXPECT_EQ(declaredMaximum(m, 12), std::nullopt);
    EXPECT_EQ(declaredMaximum(m, 20), std::nullopt);  // the general class of the same weight
}

TEST(DeclaredMaxima, RowsOfAPracticeSwitchedOffAreNotCompared) {
    ResultTables tables;
    TechGroups groups(tables);
    groups.PreFill_Tables(PracticeSwitches{false, true, false}, AgeThresholds{});  // fattening only
    GrupaIlosc_Inc(tables, tables.mdGT00(), 13, fld::IloscPom);
    KntrhMaksima m{1, 1, 1, 1, 1, 1, 1};
    std::vector<int> ids;
    for (const auto& c : compareWithMaxima(tables.mdGT00(), m)) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{11, 12, 13, 14, 15}));
}

}  // namespace
}  // namespace kv::core
