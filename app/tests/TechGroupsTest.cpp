/*
 * Checks how animals are sorted into numbered group rows by sex, age in months, type codes and the
 * age of a cow's calf. PreFill_Tables must come first: it sets the thresholds and writes the group
 * catalogue that the practice switches ask for. After that decide only picks the rows, classify
 * also marks the animal's rows and counts, and readOut does the adding, marking and counting in
 * one call. A CountBatch holds the counts back until its scope ends. The later tests compare these
 * paths and check that an animal is counted once in the total and once in its herd.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/TechGroups.h"
#include "framework/core/IniFile.h"
#include "registry/RegistryError.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::core {
namespace {

// The reference day for ages in these tests; the expected month counts below are worked out from
// it and change if it moves.
const TDateTime kWelfare = EncodeDate(2023, 5, 15);

using test::RecordingUi;

// Fills just the codes and the age that decide needs. The birth date is left alone, so a test that
// wants a calf's age must set dataUrodzenia: calfAgeFor works from that date, not from wiek.
registry::TZZIInfoClass animal(const std::string& id, const std::string& sex, int age,
                               const std::string& type, const std::string& direction) {
    registry::TZZIInfoClass a;
    a.numerIdentyfikacyjnyZwierzecia = id;
    a.plec.kod = sex;
    a.wiek = age;
    a.typUzytkowy.kod = type;
    a.kierunekUzytkownia.kod = direction;
    return a;
}

PracticeSwitches none() {
    return {};
}
// The switches are filled by position: dairy, fattening, suckler. Reordering the members of
// PracticeSwitches would still compile but would swap what these helpers turn on.
PracticeSwitches dairy() {
    return {true, false, false};
}
PracticeSwitches fattening() {
    return {false, true, false};
}
PracticeSwitches suckler() {
    return {false, false, true};
}

TEST(MyMonthsBetween, AgesAtFifteenthOfMay2023) {
    struct Case {
        int y, m, d, months;
    };
    // The values fit whole months of 30.4375 days plus one, except that two dates with the same
    // day and month get no extra one. From 16 May 2022 it is 364 days, 11 whole months, so 12;
    // from 15 May 2022 it is 365 days and stays 11; from 14 May 2022 it is 366 days, 12 whole
    // months, so 13. Equal dates give 0.
    const std::vector<Case> cases = {
        {2023, 5, 15, 0},  {2023, 5, 14, 1},  {2023, 4, 15, 1},  {2023, 3, 15, 3},  {2022, 5, 16, 12},
        {2022, 5, 15, 11}, {2022, 5, 14, 13}, {2021, 5, 16, 24}, {2021, 5, 15, 23}, {2021, 5, 14, 25},
    };
    for (const Case& c : cases) {
        const TDateTime birth = EncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(MyMonthsBetween(kWelfare, birth), c.months) << c.y << "-" << c.m << "-" << c.d;
        // The order of the two dates must not matter, so the result is never negative.
        EXPECT_EQ(MyMonthsBetween(birth, kWelfare), c.months)
            << "reversed " << c.y << "-" << c.m << "-" << c.d;
    }
    // The time of day counts towards the difference.
    EXPECT_EQ(MyMonthsBetween(kWelfare + 0.75, EncodeDate(2023, 4, 14)), 2);
}

TEST(MyMonthsBetween, MissingBirthDateIsOlderThanEveryBound) {
    // A missing birth date gives a huge age, not an error or 0. The animal therefore lands in the
    // oldest group of its sex instead of among the calves.
    const int age = MyMonthsBetween(kWelfare, NoDate);
    EXPECT_GT(age, 20000);
    ResultTables tables;
    TechGroups g(tables);
    g.PreFill_Tables(none(), AgeThresholds{});
    EXPECT_EQ(g.decide(animal("f", "XX", age, "ML", "ML")).row, grp::Krowy);
    EXPECT_EQ(g.decide(animal("m", "XY", age, "ML", "ML")).row, grp::Buhaje);
}

// One animal with the decision expected for it. A calfAge of 0 means that the cow has no calf. The
// code is "D" for the welfare rows 1, 10 and 17, "X" for the general rows, "MD" for a cow without
// a type code, and empty for row 40, which takes what no step accepts.
struct ClassCase {
    const char* name;
    PracticeSwitches switches;
    std::string sex;
    int age;
    std::string type, direction;
    int calfAge;
    int row;
    std::vector<int> subRows;
    std::string code;
    std::string text;
};

TEST(Classification, StepsWithDefaultThresholds) {
    // Row 1 has "-" in place of an age range, so all suckler cases share this text, whichever
    // sub-row they fall into.
    const std::string kMamki = "Dizevirez krów mamek, -";
    const std::string kKrowy = "Krowy, 24 > Wiek";
    // The blank before the comma is real: the text is the group name, a comma and blank, then the
    // age range, and this group name itself ends in a blank ("Cielęta ").
    const std::string kCieleta = "Cielęta , Wiek <= 6";
    // In these ranges the first number is an exclusive lower bound: "6 > Wiek <= 8" stands for 7
    // and 8 months. The text belongs to row 19 as a whole, so a 5-month MLOP animal gets it too,
    // although 5 lies outside the printed range.
    const std::string kDo300 = "Bydło opasowe do 300 kg, 6 > Wiek <= 8";
    // Welfare steps go before the general ones, and a step whose switch is off is passed over. The
    // 7-month MI/OP bull shows it: row 10 with sub-row 13 when fattening is on, row 1 with sub-row
    // 3 when suckler is on, row 19 with sub-row 22 when all are off. Upper age bounds are
    // inclusive: a heifer of 19 months is in row 32, one of 24 in row 33, and a male moves from
    // row 35 to 36 between 24 and 25.
    const std::vector<ClassCase> cases = {
        // Welfare practice versus general steps.
        {"dairy cow, switches off", none(), "XX", 30, "ML", "ML", 0, 34, {}, "X", kKrowy},
        {"dairy cow, dairy on",
         dairy(),
         "XX",
         30,
         "ML",
         "ML",
         0,
         17,
         {},
         "D",
         "Dizevirez krów mlecznych, 24 > Wiek"},
        {"dairy cow by KO/ML, dairy on",
         dairy(),
         "XX",
         30,
         "KO",
         "ML",
         0,
         17,
         {},
         "D",
         "Dizevirez krów mlecznych, 24 > Wiek"},
        {"codes compare without letter case",
         dairy(),
         "XX",
         30,
         "ml",
         "Ml",
         0,
         17,
         {},
         "D",
         "Dizevirez krów mlecznych, 24 > Wiek"},
        {"meat cow, suckler on", suckler(), "XX", 30, "KO", "MI", 0, 1, {2}, "D", kMamki},
        {"meat cow, switches off", none(), "XX", 30, "KO", "MI", 0, 34, {}, "X", kKrowy},
        {"cow without type", none(), "XX", 30, "", "ML", 0, 34, {34}, "MD", kKrowy},
        {"cow with an unknown direction",
         dairy(),
         "XX",
         30,
         "ML",
         "XX",
         0,
         17,
         {},
         "D",
         "Dizevirez krów mlecznych, 24 > Wiek"},
        {"7-month fattener, fattening on",
         fattening(),
         "XY",
         7,
         "MI",
         "OP",
         0,
         10,
         {13},
         "D",
         "Dizevirez opasów, -"},
        {"7-month fattener, switches off", none(), "XY", 7, "MI", "OP", 0, 19, {22}, "X", kDo300},
        {"7-month fattener, suckler on", suckler(), "XY", 7, "MI", "OP", 0, 1, {3}, "D", kMamki},
        {"fattener above 18 is no welfare fattener",
         fattening(),
         "XY",
         19,
         "ML",
         "OP",
         0,
         35,
         {},
         "X",
         "Byki, 6 > Wiek <= 24"},
        {"14-month fattener, fattening on",
         fattening(),
         "XY",
         14,
         "KO",
         "MIOP",
         0,
         10,
         {15},
         "D",
         "Dizevirez opasów, -"},
        {"10-month fattener, fattening on",
         fattening(),
         "XY",
         10,
         "ML",
         "MLOP",
         0,
         10,
         {14},
         "D",
         "Dizevirez opasów, -"},
        {"14-month fattener, switches off",
         none(),
         "XX",
         14,
         "KO",
         "MIOP",
         0,
         23,
         {25},
         "X",
         "Bydło opasowe ponad 300 kg, 8 > Wiek <= 18"},
        {"9-month fattener, switches off",
         none(),
         "XX",
         9,
         "KO",
         "OP",
         0,
         23,
         {24},
         "X",
         "Bydło opasowe ponad 300 kg, 8 > Wiek <= 18"},
        // Young stock: fattening type enters row 19 before the calves.
        {"5-month MLOP", none(), "XX", 5, "ML", "MLOP", 0, 19, {22}, "X", kDo300},
        {"2-month MLOP", none(), "XY", 2, "ML", "MLOP", 0, 19, {20}, "X", kDo300},
        {"4-month OP", none(), "XY", 4, "ML", "OP", 0, 19, {21}, "X", kDo300},
        {"5-month dairy heifer calf", none(), "XX", 5, "ML", "ML", 0, 26, {28, 30}, "X", kCieleta},
        {"5-month dairy bull calf", none(), "XY", 5, "ML", "ML", 0, 26, {28, 31}, "X", kCieleta},
        {"newborn calf", none(), "XY", 0, "ML", "ML", 0, 26, {27, 31}, "X", kCieleta},
        {"6-month calf without sex", none(), "", 6, "ML", "ML", 0, 26, {29}, "X", kCieleta},
        {"10-month animal without sex", none(), "", 10, "ML", "ML", 0, 40, {}, "", ""},
        {"sex code compares exactly", none(), "xx", 30, "ML", "ML", 0, 40, {}, "", ""},
        {"heifer 6-19", none(), "XX", 19, "ML", "ML", 0, 32, {}, "X", "Jałówki od 6 do 19, 6 > Wiek <= 19"},
        {"heifer 19-24",
         none(),
         "XX",
         24,
         "ML",
         "ML",
         0,
         33,
         {},
         "X",
         "Jałówki od 19 do 24, 19 > Wiek <= 24"},
        {"young bull", none(), "XY", 24, "ML", "ML", 0, 35, {}, "X", "Byki, 6 > Wiek <= 24"},
        {"bull", none(), "XY", 25, "ML", "ML", 0, 36, {}, "X", "Buhaje, 24 > Wiek"},
        // Suckler calves split by age into rows 3 to 6, heifers into 7 and 8.
        {"suckler calf 3", suckler(), "XY", 3, "MI", "MI", 0, 1, {4}, "D", kMamki},
        {"suckler calf 4", suckler(), "XY", 4, "MI", "MI", 0, 1, {5}, "D", kMamki},
        {"suckler calf 5", suckler(), "XX", 5, "MI", "MI", 0, 1, {5}, "D", kMamki},
        {"suckler calf 6", suckler(), "XY", 6, "MI", "MI", 0, 1, {6}, "D", kMamki},
        {"suckler young 8", suckler(), "XX", 8, "MI", "MI", 0, 1, {3}, "D", kMamki},
        {"suckler heifer 9", suckler(), "XX", 9, "MI", "MI", 0, 1, {7}, "D", kMamki},
        {"suckler heifer 20", suckler(), "XX", 20, "KO", "MI", 0, 1, {8}, "D", kMamki},
        {"meat bull is no suckler animal",
         suckler(),
         "XY",
         12,
         "MI",
         "MI",
         0,
         35,
         {},
         "X",
         "Byki, 6 > Wiek <= 24"},
        // Suckler cows with calves (rows 37 to 39).
        {"cow with 2-month calf",
         none(),
         "XX",
         30,
         "KO",
         "OP",
         2,
         37,
         {},
         "X",
         "Krowy mamki z cielętami do 150 kg, M > 24, C <= 2"},
        {"cow with 3-month calf",
         none(),
         "XX",
         30,
         "MI",
         "MIOP",
         3,
         38,
         {},
         "X",
         "Krowy mamki z cielętami 150 kg - 220 kg, M > 24, 2 > C <= 4"},
        {"cow with 6-month calf",
         none(),
         "XX",
         30,
         "KO",
         "MLOP",
         6,
         39,
         {},
         "X",
         "Krowy mamki z cielętami 220 kg - 300 kg, M > 24, 4 > C <= 6"},
        {"cow with 1-month calf",
         none(),
         "XX",
         26,
         "MI",
         "MI",
         1,
         37,
         {},
         "X",
         "Krowy mamki z cielętami do 150 kg, M > 24, C <= 2"},
        {"cow with newborn calf", none(), "XX", 30, "KO", "OP", 0, 34, {}, "X", kKrowy},
        {"cow with 7-month calf", none(), "XX", 30, "KO", "OP", 7, 34, {}, "X", kKrowy},
        {"dairy cow with calf", none(), "XX", 30, "ML", "ML", 2, 34, {}, "X", kKrowy},
        {"unrecognised cow with calf", none(), "XX", 30, "", "OP", 4, 34, {38, 34}, "MD", kKrowy},
        {"suckler cow with calf, suckler on", suckler(), "XX", 30, "MI", "OP", 2, 1, {2}, "D", kMamki},
        {"dairy cow with calf, dairy on",
         dairy(),
         "XX",
         30,
         "KO",
         "ML",
         2,
         17,
         {},
         "D",
         "Dizevirez krów mlecznych, 24 > Wiek"},
    };
    for (const ClassCase& c : cases) {
        // Fresh tables for every case, because the switches decide which rows the catalogue has.
        ResultTables tables;
        TechGroups g(tables);
        g.PreFill_Tables(c.switches, AgeThresholds{});
        // decide takes the calf's age directly, so rows 37 to 39 can be tested without building a
        // herd list.
        const GroupDecision d = g.decide(animal("PL1", c.sex, c.age, c.type, c.direction), c.calfAge);
        EXPECT_EQ(d.row, c.row) << c.name;
        // The vectors are compared in order as well as content: the cow without a type and with a
        // 4-month calf must give 38 first, then 34.
        EXPECT_EQ(d.subRows, c.subRows) << c.name;
        EXPECT_EQ(d.code, c.code) << c.name;
        EXPECT_EQ(d.text, c.text) << c.name;
    }
}

TEST(Classification, OverlappingAndCrossedThresholds) {
    ResultTables tables;
    TechGroups g(tables);
    AgeThresholds t;
    // Sub-row 11 now reaches up to 5 months while sub-row 12 still covers 4, so an animal of 4
    // months matches both. Sub-rows are tested independently; a match in one does not end the
    // search here.
    t.DobrOpasowGrp_Do_150KG_Wiek_Do = 5;
    g.PreFill_Tables(fattening(), t);
    EXPECT_EQ(g.decide(animal("a", "XY", 4, "ML", "OP")).subRows, (std::vector<int>{11, 12}));

    // A lower bound above its upper bound leaves the sub-row without counts.
    t = AgeThresholds{};
    t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Od = 5;
    t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Do = 4;
    g.PreFill_Tables(none(), t);
    // Ages 0 to 6 are the full span of the calf group, so with the bounds 5 and 4 no calf at all
    // can reach sub-row 28.
    for (int age = 0; age <= 6; ++age)
        for (int sub : g.decide(animal("a", "XX", age, "ML", "ML")).subRows) EXPECT_NE(sub, 28) << age;

    // Suckler thresholds set above 8 let S3 take what S2 leaves.
    t = AgeThresholds{};
    // Age 10 is within the raised limit and goes to sub-row 4. Age 7 is within it too, yet still
    // goes to sub-row 3, because the step for animals up to 8 months comes earlier.
    t.DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do = 10;
    g.PreFill_Tables(suckler(), t);
    EXPECT_EQ(g.decide(animal("a", "XY", 10, "MI", "MI")).subRows, (std::vector<int>{4}));
    EXPECT_EQ(g.decide(animal("a", "XY", 7, "MI", "MI")).subRows, (std::vector<int>{3}));
}

TEST(Catalogue, RowsFollowTheSwitches) {
    struct Case {
        PracticeSwitches s;
        std::vector<int> firstIds;
        int count;
    };
    // The general rows 19 to 40 are present in each case, which makes 22. Dairy adds rows 17 and
    // 18 (24), fattening adds 10 to 16 (29), suckler adds 1 to 9 (31), and all three give 22 + 2 +
    // 7 + 9 = 40.
    const std::vector<Case> cases = {
        {none(), {19, 20}, 22},  {dairy(), {17, 18, 19}, 24},      {fattening(), {10, 11}, 29},
        {suckler(), {1, 2}, 31}, {{true, true, true}, {1, 2}, 40},
    };
    for (const Case& c : cases) {
        ResultTables tables;
        TechGroups g(tables);
        g.PreFill_Tables(c.s, AgeThresholds{});
        // The total and every herd slot get the same catalogue, whether or not a herd will use the
        // slot.
        for (int slot = 0; slot < HerdSlotCount; ++slot) {
            const MemTable& gt = tables.mdGT(slot);
            ASSERT_EQ(gt.recordCount(), c.count) << slot;
            EXPECT_TRUE(gt.readOnly());
            for (std::size_t i = 0; i < c.firstIds.size(); ++i)
                EXPECT_EQ(gt.cell(static_cast<int>(i), 0), FieldValue{c.firstIds[i]});
            // Row 40 closes the catalogue in each case, so an animal that no step takes still has
            // a row to be counted in.
            EXPECT_EQ(gt.cell(c.count - 1, 0), FieldValue{40});
        }
        const MemTable& gt = tables.mdGT(5);
        for (int r = 0; r < gt.recordCount(); ++r) {
            // Counts start as null and not as 0, so that a group without animals shows an empty
            // cell.
            EXPECT_TRUE(isNull(gt.cell(r, gt.requireField("Ilosc"))));
            EXPECT_TRUE(isNull(gt.cell(r, gt.requireField("IloscPom"))));
            EXPECT_TRUE(isNull(gt.cell(r, gt.requireField("IndDod"))));
            // The table of slot 5 carries "001" as well, so STADO in a group table does not tell
            // which slot it belongs to.
            EXPECT_EQ(gt.cell(r, gt.requireField("STADO")), FieldValue{std::string("001")});
        }
    }
}

TEST(Catalogue, BuiltTextsWithDefaults) {
    ResultTables tables;
    TechGroups g(tables);
    g.PreFill_Tables({true, true, true}, AgeThresholds{});
    // Neighbouring ranges share a number without overlapping, since the lower bound is exclusive:
    // row 4 ends with 3 and row 5 starts above 3. A range without a lower bound prints the upper
    // one alone.
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "Wiek <= 3"},        {5, "3 > Wiek <= 5"},       {6, "5 > Wiek <= 6"},   {11, "Wiek <= 3"},
        {12, "3 > Wiek <= 4"},   {13, "4 > Wiek <= 8"},      {14, "8 > Wiek <= 10"}, {15, "10 > Wiek <= 18"},
        {20, "Wiek <= 3"},       {21, "3 > Wiek <= 4"},      {22, "4 > Wiek <= 8"},  {24, "8 > Wiek <= 10"},
        {25, "10 > Wiek <= 18"}, {27, "Wiek <= 3"},          {28, "3 > Wiek <= 5"},  {29, "5 > Wiek <= 6"},
        {26, "Wiek <= 6"},       {38, "M > 24, 2 > C <= 4"},
    };
    // Not const, because locate moves the table's current record and asString then reads from that
    // record.
    MemTable& gt = tables.mdGT00();
    for (const auto& [id, text] : expected) {
        ASSERT_TRUE(gt.locate("ID", id)) << id;
        EXPECT_EQ(gt.asString("ZakresWieku"), text) << id;
    }
    ASSERT_TRUE(gt.locate("ID", 26));
    EXPECT_EQ(gt.asString("GT"), "Cielęta ");
    ASSERT_TRUE(gt.locate("ID", 9));
    EXPECT_EQ(gt.asString("GT"), "");
    // builtTexts holds only the texts made from thresholds, in row order: rows 4 to 6 come first,
    // then 11 to 15, which puts row 15 at index 7.
    EXPECT_EQ(g.builtTexts()[7], "10 > Wiek <= 18");
}

// Gives a test its own directory for an ini file and deletes it afterwards.
class ThresholdFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps tests that use this fixture out of each other's
        // directories.
        m_dir = std::filesystem::temp_directory_path() /
                ("kv_wiek_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // Runs after a failed assertion too, so the ini files do not pile up in the temp directory.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(ThresholdFile, ValuesComeFromSectionWiekElseDefaults) {
    const auto path = m_dir / "KV_DSB.ini";
    {
        // The writer lives only in this block and is gone before PreFill_Tables opens the same
        // path.
        IniFile ini(path);
        ini.writeString("WIEK", "DobrOpasowGrp_Do_150KG_Wiek_Do", "7");
        ini.writeString("WIEK", "CieletaGrp_Ponad_220KG_Wiek_Od", "abc");  // no number: default
        ini.writeString("WIEK", "BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do", "12");
        ini.writeString("INNE", "DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do", "9");  // other section
    }
    ResultTables tables;
    TechGroups g(tables);
    g.PreFill_Tables(fattening(), path);
    // Starts from the defaults and changes two values only. The comparison thus also proves that
    // the "abc" entry and the one in section INNE left their thresholds alone.
    AgeThresholds expected;
    expected.DobrOpasowGrp_Do_150KG_Wiek_Do = 7;
    expected.BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do = 12;
    EXPECT_EQ(g.thresholds(), expected);
    // A threshold from the file also shows up in the printed range: row 11 is at index 3 and row
    // 24 at index 11.
    EXPECT_EQ(g.builtTexts()[3], "Wiek <= 7");
    EXPECT_EQ(g.builtTexts()[11], "8 > Wiek <= 12");

    // A missing file gives every default.
    ResultTables other;
    TechGroups g2(other);
    g2.PreFill_Tables(none(), m_dir / "missing.ini");
    EXPECT_EQ(g2.thresholds(), AgeThresholds{});
}

TEST(GrupaIlosc, CountsFromEmptyAndIgnoresMissingRows) {
    ResultTables tables;
    TechGroups g(tables);
    g.PreFill_Tables(none(), AgeThresholds{});
    MemTable& gt = tables.mdGT(4);
    // The first count turns the null cell into 1 and the second makes it 2; IloscPom is counted
    // apart from Ilosc.
    GrupaIlosc_Inc(tables, gt, 34, "Ilosc");
    GrupaIlosc_Inc(tables, gt, 34, "Ilosc");
    GrupaIlosc_Inc(tables, gt, 34, "IloscPom");
    GrupaIlosc_Inc(tables, gt, 1, "Ilosc");  // the suckler rows are not in the table
    EXPECT_TRUE(gt.readOnly());
    ASSERT_TRUE(gt.locate("ID", 34));
    EXPECT_EQ(gt.value("Ilosc"), FieldValue{2});
    EXPECT_EQ(gt.value("IloscPom"), FieldValue{1});
    ASSERT_TRUE(gt.locate("ID", 35));
    EXPECT_TRUE(gt.isNull("Ilosc"));
    // Counting into row 1, which this catalogue lacks, must not append a row.
    EXPECT_EQ(gt.recordCount(), 22);
}

// Sums of Ilosc per group table, as the grids' footers show them.
int sumIlosc(const MemTable& gt) {
    // Cells that are still null hold no int and are skipped; without that check std::get would
    // throw on them.
    int sum = 0;
    const int f = gt.requireField("Ilosc");
    for (int r = 0; r < gt.recordCount(); ++r)
        if (const FieldValue v = gt.cell(r, f); std::holds_alternative<int>(v)) sum += std::get<int>(v);
    return sum;
}

TEST(Classification, EveryAnimalIsCountedOnceIntoTheTotalAndItsHerd) {
    ResultTables tables;
    TechGroups g(tables);
    RecordingUi ui;
    g.PreFill_Tables({true, true, true}, AgeThresholds{});

    // Two herds in slots 1 and 2, a third herd without a slot (total only).
    const std::vector<std::string> sexes = {"XX", "XY", ""};
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"ML", "ML"}, {"MI", "OP"}, {"KO", "MI"}, {"ML", "MLOP"}, {"", ""}, {"KO", "OP"}};
    // Indexed by slot. Entry 0 stays 0, as the herd without a slot has no table of its own.
    std::vector<int> herdRows = {0, 0, 0};
    int n = 0;
    for (int slot : {1, 2, 0}) {
        // The ages sit on the group limits and just beyond them (6 and 7, 19 and 20, 24 and 25),
        // and 25000 plays the animal without a birth date. 13 ages, 3 sexes and 6 kinds make 234
        // animals per herd.
        registry::TZZIInfoList herd;
        for (int age : {0, 3, 5, 6, 7, 9, 15, 19, 20, 24, 25, 40, 25000})
            for (const auto& sex : sexes)
                for (const auto& [type, dir] : kinds)
                    herd.push_back(animal("PL" + std::to_string(++n), sex, age, type, dir));
        // One cow with a calf in the list, so that rows 37 to 39 take part.
        for (registry::TZZIInfoClass& cow : herd)
            if (cow.plec.kod == "XX" && cow.wiek == 40 && cow.typUzytkowy.kod == "KO" &&
                cow.kierunekUzytkownia.kod == "OP") {
                // The first animal of the list becomes the calf. Born on 1 March it is 75 days
                // old, which counts as 3 months and sends the cow to row 38.
                herd.front().numerIdentyfikacyjnyMatki = cow.numerIdentyfikacyjnyZwierzecia;
                herd.front().dataUrodzenia = EncodeDate(2023, 3, 1);
            }
        for (const registry::TZZIInfoClass& a : herd) {
            // The rows are added before classify runs, because classify puts its mark into rows
            // that already exist.
            ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ00(), a, a.wiek, "00" + std::to_string(slot), false, ui));
            if (slot > 0) {
                ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ(slot), a, a.wiek, "00" + std::to_string(slot),
                                            std::nullopt, ui));
                ++herdRows[static_cast<std::size_t>(slot)];
            }
            // The whole herd goes in with the animal, as a cow's calf is looked up in that list.
            const GroupDecision d = g.classify(a, slot, herd, kWelfare);
            EXPECT_EQ(tables.mdRZ00().asString("Rozpatrzono"), d.code);
            EXPECT_EQ(tables.mdRZ00().asString("GdzieRozpatrzono"), d.text);
            if (slot > 0) {
                EXPECT_EQ(tables.mdRZ(slot).asString("Rozpatrzono"), d.code);
            }
            // An animal that no step takes keeps a null mark; asString alone could not tell this
            // from an empty string.
            if (d.row == grp::NieRozliczone) {
                EXPECT_TRUE(tables.mdRZ00().isNull("Rozpatrzono"));
            }
        }
    }
    EXPECT_TRUE(ui.messages.empty());
    // Holds only if an animal adds to Ilosc in exactly one row: 3 herds of 234 make 702 in both
    // tables. Counting sub-rows into this column would break the sum.
    EXPECT_EQ(sumIlosc(tables.mdGT00()), tables.mdRZ00().recordCount());
    EXPECT_EQ(sumIlosc(tables.mdGT(1)), herdRows[1]);
    EXPECT_EQ(sumIlosc(tables.mdGT(2)), herdRows[2]);
    EXPECT_EQ(sumIlosc(tables.mdGT(3)), 0);
    EXPECT_FALSE(tables.mdRZ00().readOnly());
    EXPECT_TRUE(tables.mdRZ(1).readOnly());
    for (int s = 0; s < HerdSlotCount; ++s) EXPECT_TRUE(tables.mdGT(s).readOnly());

    // Rows that took nothing stay empty, not 0.
    MemTable& gt = tables.mdGT(1);
    ASSERT_TRUE(gt.locate("ID", 9));
    EXPECT_TRUE(gt.isNull("Ilosc"));
    ASSERT_TRUE(gt.locate("ID", 38));
    // Just one cow of this herd has a calf. She is KO/OP, which the suckler step leaves alone even
    // though its switch is on.
    EXPECT_EQ(gt.value("Ilosc"), FieldValue{1});
}

// The read-out's own path (rows with their mark in one insert, counts gathered per herd) must
// leave every table as adding the rows, classifying and counting one animal at a time does.
TEST(Classification, ReadOutWithGatheredCountsLeavesTheTablesOfTheStepByStepPath) {
    const std::vector<std::string> sexes = {"XX", "XY", ""};
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"ML", "ML"}, {"MI", "OP"}, {"KO", "MI"}, {"ML", "MLOP"}, {"", ""}, {"KO", "OP"}};
    // The lists are built once and used for both paths and all switch settings, so a difference
    // can only come from the path taken.
    std::vector<std::pair<int, registry::TZZIInfoList>> herds;
    int n = 0;
    for (int slot : {1, 2, 0}) {
        registry::TZZIInfoList herd;
        for (int age : {0, 3, 5, 6, 7, 9, 15, 19, 20, 24, 25, 40, 25000})
            for (const auto& sex : sexes)
                for (const auto& [type, dir] : kinds) {
                    herd.push_back(animal("PL" + std::to_string(++n), sex, age, type, dir));
                    // Goes back the animal's age in months of 30.4375 days and one day more, so an
                    // animal of age 0 is born the day before the welfare date.
                    herd.back().dataUrodzenia = kWelfare - 30.4375 * age - 1;
                }
        herd[1].dataUrodzenia = kWelfare + 3;  // born after the welfare date: counted, not marked
        // The calf is herd[2], of age 0 and born the day before the welfare date. That counts as 1
        // month, not as the 0 that means no calf.
        for (registry::TZZIInfoClass& cow : herd)
            if (cow.plec.kod == "XX" && cow.wiek == 40 && cow.typUzytkowy.kod == "KO" &&
                cow.kierunekUzytkownia.kod == "OP")
                herd[2].numerIdentyfikacyjnyMatki = cow.numerIdentyfikacyjnyZwierzecia;
        herds.emplace_back(slot, std::move(herd));
    }
    for (const PracticeSwitches& switches : {PracticeSwitches{true, true, true}, none(), suckler()}) {
        // Each path has its own tables, so neither can hide a gap in the other.
        ResultTables stepwise, batched;
        TechGroups gs(stepwise), gb(batched);
        RecordingUi ui;
        gs.PreFill_Tables(switches, AgeThresholds{});
        gb.PreFill_Tables(switches, AgeThresholds{});
        for (const auto& [slot, herd] : herds) {
            const std::string kod = "00" + std::to_string(slot);
            for (const registry::TZZIInfoClass& a : herd) {
                ASSERT_TRUE(stepwise.mdRZ_Add(stepwise.mdRZ00(), a, a.wiek, kod, false, ui));
                if (slot > 0) {
                    ASSERT_TRUE(stepwise.mdRZ_Add(stepwise.mdRZ(slot), a, a.wiek, kod, std::nullopt, ui));
                }
                gs.classify(a, slot, herd, kWelfare);
            }
            // Covers one herd. The batch must end before the tables are compared, since the
            // gathered counts are written when it is destroyed; readOut finds it through gb
            // without being handed it.
            TechGroups::CountBatch counting(gb);
            for (const registry::TZZIInfoClass& a : herd)
                ASSERT_TRUE(gb.readOut(a, a.wiek, kod, slot, herd, kWelfare, ui));
        }
        EXPECT_TRUE(ui.messages.empty());
        // A failed ASSERT leaves only this lambda, which keeps the row loop from reading past the
        // shorter table while the other tables are still compared.
        auto same = [](const MemTable& a, const MemTable& b) {
            ASSERT_EQ(a.recordCount(), b.recordCount()) << a.name();
            for (int r = 0; r < a.recordCount(); ++r)
                EXPECT_EQ(a.row(r), b.row(r)) << a.name() << " row " << r;
            // The current record is compared too, because later marks and reads depend on where it
            // stands.
            EXPECT_EQ(a.recNo(), b.recNo()) << a.name();
            EXPECT_EQ(a.readOnly(), b.readOnly()) << a.name();
        };
        // Takes in the slots without a herd, which must come out the same as well.
        for (int s = 0; s < HerdSlotCount; ++s) {
            same(stepwise.mdRZ(s), batched.mdRZ(s));
            same(stepwise.mdGT(s), batched.mdGT(s));
        }
    }
}

TEST(Classification, GatheredCountsAreWrittenWhenTheHerdEndsByAnError) {
    ResultTables tables;
    TechGroups g(tables);
    RecordingUi ui;
    g.PreFill_Tables({}, AgeThresholds{});
    registry::TZZIInfoList herd = {animal("PL1", "XX", 30, "ML", "ML"), animal("PL2", "XY", 2, "ML", "ML"),
                                   animal("PL3", "XX", 30, "ML", "ML")};
    try {
        // Declared inside the try block so that the exception destroys it, and thereby writes the
        // counts, before the handler is entered.
        TechGroups::CountBatch counting(g);
        for (const registry::TZZIInfoClass& a : herd)
            ASSERT_TRUE(g.readOut(a, a.wiek, "001", 1, herd, kWelfare, ui));
        // Counted, not yet written.
        EXPECT_EQ(sumIlosc(tables.mdGT00()), 0);
        throw registry::RegistryError("przerwane");
    } catch (const registry::RegistryError&) {
    }
    // Both the total and the herd table must have all three animals: the two cows in the Krowy row
    // and the 2-month bull in the calf row.
    for (MemTable* gt : {&tables.mdGT00(), &tables.mdGT(1)}) {
        EXPECT_EQ(sumIlosc(*gt), 3) << gt->name();
        ASSERT_TRUE(gt->locate("ID", grp::Krowy));
        EXPECT_EQ(gt->value("Ilosc"), FieldValue{2});
        EXPECT_TRUE(gt->readOnly());
    }
    EXPECT_EQ(tables.mdRZ00().recordCount(), 3);
    EXPECT_EQ(tables.mdRZ(1).recordCount(), 3);
}

TEST(Classification, CalfAgeIsTheAgeOfTheFirstCalfInListOrder) {
    registry::TZZIInfoClass cow = animal("PLCOW", "XX", 40, "KO", "OP");
    registry::TZZIInfoList herd = {cow, animal("PLC1", "XY", 0, "KO", "OP"),
                                   animal("PLC2", "XX", 0, "KO", "OP"), animal("PLX", "XX", 0, "KO", "OP")};
    herd[1].numerIdentyfikacyjnyMatki = "PLCOW";
    herd[1].dataUrodzenia = EncodeDate(2023, 1, 20);  // 4 months at the welfare date
    herd[2].numerIdentyfikacyjnyMatki = "PLCOW";
    // 25 days before the welfare date, so 1 month. The expected 4 below shows that the first calf
    // in the list decides, not the youngest.
    herd[2].dataUrodzenia = EncodeDate(2023, 4, 20);
    EXPECT_EQ(TechGroups::calfAgeFor(cow, herd, kWelfare), 4);
    EXPECT_EQ(TechGroups::calfAgeFor(herd[3], herd, kWelfare), 0);
    // An empty cow number must find no calf. If it were compared like any other, it would match
    // every animal whose mother number is empty.
    registry::TZZIInfoClass nameless = cow;
    nameless.numerIdentyfikacyjnyZwierzecia.clear();
    EXPECT_EQ(TechGroups::calfAgeFor(nameless, herd, kWelfare), 0);

    ResultTables tables;
    TechGroups g(tables);
    RecordingUi ui;
    g.PreFill_Tables(none(), AgeThresholds{});
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ00(), cow, cow.wiek, "001", false, ui));
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ(1), cow, cow.wiek, "001", std::nullopt, ui));
    // The calf of 4 months lies above 2 and up to 4, hence row 38. Row 34 must stay empty, or the
    // cow would be counted twice.
    const GroupDecision d = g.classify(cow, 1, herd, kWelfare);
    EXPECT_EQ(d.row, 38);
    MemTable& gt = tables.mdGT(1);
    ASSERT_TRUE(gt.locate("ID", 38));
    EXPECT_EQ(gt.value("Ilosc"), FieldValue{1});
    ASSERT_TRUE(gt.locate("ID", 34));
    EXPECT_TRUE(gt.isNull("Ilosc"));
    EXPECT_EQ(tables.mdRZ(1).asString("GdzieRozpatrzono"),
              "Krowy mamki z cielętami 150 kg - 220 kg, M > 24, 2 > C <= 4");

    // Another list (the next herd) is searched afresh: here her first calf is 1 month old.
    registry::TZZIInfoList next = herd;
    // The calf born on 20 April now comes first, so the calf age is 1 and the cow moves to row 37.
    std::swap(next[1], next[2]);
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ00(), cow, cow.wiek, "002", false, ui));
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ(2), cow, cow.wiek, "002", std::nullopt, ui));
    EXPECT_EQ(g.classify(cow, 2, next, kWelfare).row, 37);
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ00(), cow, cow.wiek, "002", false, ui));
    ASSERT_TRUE(tables.mdRZ_Add(tables.mdRZ(2), cow, cow.wiek, "002", std::nullopt, ui));
    // With both links to the mother cleared the cow has no calf left and falls back to row 34. The
    // changed list is passed as a copy, so classify meets a new list object and not the one it was
    // given before.
    next[2].numerIdentyfikacyjnyMatki.clear();
    next[1].numerIdentyfikacyjnyMatki.clear();
    EXPECT_EQ(g.classify(cow, 2, registry::TZZIInfoList(next), kWelfare).row, 34);
}

}  // namespace
}  // namespace kv::core
