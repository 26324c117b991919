/*
 * Checks the in-memory tables that a read-out fills: a total table in slot 0, herd tables in slots
 * 1 to 20, group tables beside them and a one-row producer table. A test builds its own
 * ResultTables, writes through its methods and reads the cells back, while RecordingUi catches the
 * messages of a failed add. Much of it guards the read-only state: the total animal table stays
 * writable, and the others must be read-only again after a write, even one that failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/ResultTables.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::core {
namespace {

using test::RecordingUi;

// The paired values hold a code and a text that differ, so a test can tell which half reaches a
// cell: Plec takes the text "Samica", Rasa takes the code "HO".
registry::TZZIInfoClass sampleAnimal() {
    registry::TZZIInfoClass a;
    a.numerIdentyfikacyjnyZwierzecia = "PL005123456789";
    a.plec = {"XX", "Samica"};
    a.dataUrodzenia = EncodeDate(2021, 3, 1);
    a.dataPrzybyciaDoDzialalnosci = EncodeDate(2021, 4, 2);
    a.typUzytkowy = {"ML", "Mleczny"};
    a.kierunekUzytkownia = {"ML", "Mleczny"};
    a.kodRasy = {"HO", "Holsztyńsko-fryzyjska"};
    a.rodzajDawczyni = {"DK", "x"};
    a.numerDzialalnosci = "012345678-001";
    a.numerIdentyfikacyjnyMatki = "PL005000000001";
    a.czyMatka = true;
    a.srodkiIdentyfikacji.resize(2);
    return a;
}

TEST(HerdCode, IsTheNumberAfterItsFirstDash) {
    // Only the first dash splits, so "a-b-c" gives "b-c". A number without a dash is its own code,
    // and one that ends in its dash gives an empty code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"012345678-001", "001"}, {"ABC", "ABC"}, {"a-b-c", "b-c"}, {"-", ""}, {"", ""}, {"12-", ""},
    };
    for (const auto& [number, code] : cases) EXPECT_EQ(herdCode(number), code) << number;
}

TEST(ResultTables, TablesHaveTheirFieldsAndStartReadOnlyExceptTheTotal) {
    ResultTables t;
    EXPECT_EQ(t.mdRZ00().name(), "mdRZ00");
    EXPECT_EQ(t.mdRZ(20).name(), "mdRZ20");
    EXPECT_EQ(t.mdGT(7).name(), "mdGT07");
    EXPECT_EQ(t.mdRZ00().fieldCount(), 21);
    EXPECT_EQ(t.mdRZ(1).fieldCount(), 10);
    EXPECT_EQ(t.mdEmpty().fieldCount(), 10);
    EXPECT_EQ(t.mdGT00().fieldCount(), 7);
    EXPECT_EQ(t.mdProducent().fieldCount(), 5);
    EXPECT_FALSE(t.mdRZ(1).hasField("ZAZNACZONE"));
    EXPECT_EQ(t.mdRZ00().field(t.mdRZ00().requireField("Rozpatrzono")).align, FieldAlign::Center);
    EXPECT_EQ(t.mdGT00().keyField(), t.mdGT00().requireField("ID"));

    // The total table has to stay writable because the user ticks animals in its grid; the herd
    // tables have no ZAZNACZONE field to tick.
    EXPECT_FALSE(t.mdRZ00().readOnly());
    for (int s = 1; s < HerdSlotCount; ++s) EXPECT_TRUE(t.mdRZ(s).readOnly()) << s;
    for (int s = 0; s < HerdSlotCount; ++s) EXPECT_TRUE(t.mdGT(s).readOnly()) << s;
    EXPECT_TRUE(t.mdProducent().readOnly());
    EXPECT_TRUE(t.mdEmpty().readOnly());
    EXPECT_EQ(t.slot(0).kod, "000");
    EXPECT_EQ(t.slot(0).mdRZ, &t.mdRZ00());
    // Slots run from 0 (the total) to 20, so 21 is the first index past the end and must throw
    // instead of returning a neighbour.
    EXPECT_THROW(t.slot(21), TableError);
}

TEST(ResultTables, AddFillsTheTotalRowWithEveryFieldAndLeavesItWritable) {
    ResultTables t;
    RecordingUi ui;
    registry::TZZIInfoClass a = sampleAnimal();
    // Overrides the sample's birth date to reach the branch where a missing date becomes a null
    // cell.
    a.dataUrodzenia = NoDate;
    ASSERT_TRUE(t.mdRZ_Add(t.mdRZ00(), a, 24478, "001", false, ui));
    MemTable& rz = t.mdRZ00();
    EXPECT_FALSE(rz.readOnly());
    EXPECT_EQ(rz.recordCount(), 1);
    EXPECT_EQ(rz.asString("NumerIdentyfikacyjny"), "PL005123456789");
    EXPECT_EQ(rz.asString("Plec"), "Samica");
    EXPECT_TRUE(rz.isNull("DataUrodzenia"));  // not the no-date value
    EXPECT_EQ(rz.asInteger("Wiek"), 24478);
    EXPECT_EQ(rz.asString("TypUzytkowy"), "Mleczny");
    // The bool czyMatka is stored as the integer 1, whereas ZAZNACZONE keeps a real bool; a
    // comparison with the wrong FieldValue type would fail.
    EXPECT_EQ(rz.value("CzyMatka"), FieldValue{1});
    EXPECT_EQ(rz.asString("STADO"), "001");
    EXPECT_EQ(rz.value("ZAZNACZONE"), FieldValue{false});
    EXPECT_EQ(rz.asDate("DataPrzybycia"), EncodeDate(2021, 4, 2));
    EXPECT_TRUE(rz.isNull("DataWyrejestrowania"));
    EXPECT_EQ(rz.asString("Rasa"), "HO");
    EXPECT_EQ(rz.asString("RodzajDawczyni"), "DK");
    EXPECT_EQ(rz.asString("RodzajDawcy"), "");
    EXPECT_EQ(rz.asString("NumerDzialalnosci"), "012345678-001");
    EXPECT_EQ(rz.asString("NumerIdentyfikacyjnyMatki"), "PL005000000001");
    EXPECT_EQ(rz.asString("IloscOznakowan"), "2");
    EXPECT_TRUE(rz.isNull("Rozpatrzono"));
    EXPECT_TRUE(ui.messages.empty());

    // The user ticks an animal in the total grid.
    rz.updateCell(0, rz.requireField("ZAZNACZONE"), true);
    EXPECT_EQ(rz.value("ZAZNACZONE"), FieldValue{true});
}

TEST(ResultTables, AddToAHerdTableKeepsItReadOnlyAndFailuresAreReported) {
    ResultTables t;
    RecordingUi ui;
    const registry::TZZIInfoClass a = sampleAnimal();
    MemTable& herd = t.mdRZ(3);
    // std::nullopt means that no tick value is written, which is what a table without ZAZNACZONE
    // needs; the total table gets false instead.
    ASSERT_TRUE(t.mdRZ_Add(herd, a, 26, "", std::nullopt, ui));
    EXPECT_TRUE(herd.readOnly());
    EXPECT_TRUE(herd.isNull("STADO"));  // an empty herd code is not written
    EXPECT_EQ(herd.asDate("DataUrodzenia"), EncodeDate(2021, 3, 1));

    // A herd table has no tick field: the row cannot be written.
    EXPECT_FALSE(t.mdRZ_Add(herd, a, 26, "001", true, ui));
    // The failed add must leave no half-written row: the count is still 1, the table is back in
    // Browse and it is read-only again.
    EXPECT_EQ(herd.recordCount(), 1);
    EXPECT_EQ(herd.state(), MemTable::State::Browse);
    EXPECT_TRUE(herd.readOnly());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Błąd...");
    EXPECT_EQ(ui.messages[0].text, "Błąd wczytania: PL005123456789");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
}

TEST(ResultTables, SetRozpatronoCutsTheTextAndRestoresReadOnly) {
    ResultTables t;
    RecordingUi ui;
    ASSERT_TRUE(t.mdRZ_Add(t.mdRZ(1), sampleAnimal(), 30, "001", std::nullopt, ui));
    // 120 characters overrun the field, so 100 remain; in the same way "MDXX" is cut to the three
    // characters "MDX".
    const std::string longName(120, 'g');
    t.Set_Rozpatrono(t.mdRZ(1), "MDXX", longName);
    EXPECT_EQ(t.mdRZ(1).asString("GdzieRozpatrzono"), std::string(100, 'g'));
    EXPECT_EQ(t.mdRZ(1).asString("Rozpatrzono"), "MDX");
    EXPECT_TRUE(t.mdRZ(1).readOnly());
}

TEST(ResultTables, EmpyTableEmptiesAndLeavesTheReadOnlyStateOfEachKind) {
    // What a grid over the table is told.
    struct Resets : MemTableObserver {
        int count = 0;
        void reset() override { ++count; }
    } resets;
    ResultTables t;
    RecordingUi ui;
    t.mdRZ(1).addObserver(&resets);
    t.EmpyTable(t.mdGT(2));  // an empty table: nothing to do
    t.EmpyTable(t.mdRZ(1));
    EXPECT_TRUE(t.mdGT(2).readOnly());
    EXPECT_EQ(resets.count, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.mdRZ_Add(t.mdRZ00(), sampleAnimal(), 1, "001", false, ui));
        ASSERT_TRUE(t.mdRZ_Add(t.mdRZ(1), sampleAnimal(), 1, "001", std::nullopt, ui));
    }
    t.EmpyTable(t.mdRZ00());
    t.EmpyTable(t.mdRZ(1));
    EXPECT_TRUE(t.mdRZ00().isEmpty());
    EXPECT_TRUE(t.mdRZ(1).isEmpty());
    // Three rows vanish with a single reset, so a grid redraws once and not once per row. The
    // earlier call on the empty table sent none, and neither did the adds.
    EXPECT_EQ(resets.count, 1);
    EXPECT_FALSE(t.mdRZ00().readOnly());
    EXPECT_TRUE(t.mdRZ(1).readOnly());
    t.mdRZ(1).removeObserver(&resets);
}

TEST(ResultTables, SlotsAreTakenInOrderUpToTwenty) {
    ResultTables t;
    // Numbering starts at 1 because slot 0 belongs to the total, which is also why 0 can stand for
    // "no slot left".
    for (int i = 1; i <= MaxHerdSlots; ++i) EXPECT_EQ(t.takeSlot("h" + std::to_string(i)), i);
    EXPECT_EQ(t.takeSlot("h21"), 0);  // no tab left: the herd counts into the total only
    EXPECT_EQ(t.slotsInUse(), 20);
    EXPECT_EQ(t.slot(20).kod, "h20");
    t.resetSlotCodes();
    EXPECT_EQ(t.slot(0).kod, "000");
    EXPECT_EQ(t.slot(20).kod, "");
    // With the count back at 0 the next herd gets slot 1 again.
    t.setSlotsInUse(0);
    EXPECT_EQ(t.takeSlot("001"), 1);
}

TEST(ResultTables, ProducerTableHoldsOneRow) {
    ResultTables t;
    const TDateTime d1 = EncodeDate(2023, 5, 1), d2 = EncodeDate(2023, 5, 15), d3 = EncodeDate(2023, 6, 1);
    t.setProducent("012345678", d1, d2, d3, "Gospodarstwo Rolne");
    // The repeated call must replace the row, not append a second one, so the count below stays 1.
    t.setProducent("012345678", d1, d2, d3, "Gospodarstwo Rolne");
    const MemTable& p = t.mdProducent();
    EXPECT_EQ(p.recordCount(), 1);
    EXPECT_TRUE(p.readOnly());
    EXPECT_EQ(p.cell(0, p.requireField("DATA1")), FieldValue{d1});
    EXPECT_EQ(p.cell(0, p.requireField("DATA3")), FieldValue{d3});
    EXPECT_EQ(MemTable::toText(p.cell(0, p.requireField("NAZWA"))), "Gospodarstwo Rolne");
}

}  // namespace
}  // namespace kv::core
