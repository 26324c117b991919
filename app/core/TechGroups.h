#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/ResultTables.h"
#include "framework/core/DateTime.h"
#include "registry/RegistryRecords.h"

namespace kv {
class IniFile;
}

namespace kv::core {

// The three animal-welfare practices whose groups a download shows; copies of the main
// window's check boxes edDobrKrow, edDobrOpasow and edDobrKrowMamek.
struct PracticeSwitches {
    bool dobrKrow = false;       // "krów mlecznych": dairy cows
    bool dobrOpasow = false;     // "opasów": fattening cattle
    bool dobrKrowMamek = false;  // "krów mamek": suckler cows
    bool operator==(const PracticeSwitches&) const = default;
};

// The twenty age thresholds (whole months) of section "WIEK" of the program's INI file.
struct AgeThresholds {
    int DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do = 3;
    int DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od = 3;
    int DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do = 5;
    int DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od = 5;
    int DobrOpasowGrp_Do_150KG_Wiek_Do = 3;
    int DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od = 3;
    int DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do = 4;
    int DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od = 4;
    int DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do = 10;
    int DobrOpasowGrp_Ponad_450KG_Wiek_Od = 10;
    int BydloOpasoweGrp_Do_150KG_Wiek_Do = 3;
    int BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od = 3;
    int BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do = 4;
    int BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od = 4;
    int BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do = 10;
    int BydloOpasoweGrp_Ponad_450KG_Wiek_Od = 10;
    int CieletaGrp_Do_150KG_Wiek_Do = 3;
    int CieletaGrp_Od_150KG_Do_220KG_Wiek_Od = 3;
    int CieletaGrp_Od_150KG_Do_220KG_Wiek_Do = 5;
    int CieletaGrp_Ponad_220KG_Wiek_Od = 5;

    bool operator==(const AgeThresholds&) const = default;

    struct Key {
        const char* name;
        int AgeThresholds::*member;
        int defaultValue;
    };
    // The keys in file order, with their members and defaults (for the parameters dialog too).
    static const std::array<Key, 20>& keys();
    static constexpr const char* Section = "WIEK";

    // A missing file or key, or a value that is not a whole number, gives the default.
    static AgeThresholds read(const IniFile& ini);
};

// One row of the group catalogue.
struct CatalogueRow {
    enum class When { Suckler, Fattening, Dairy, Always };
    int id = 0;
    std::string gt;
    std::string zakresWieku;
    When when = When::Always;
};

// Catalogue rows by ID.
namespace grp {
inline constexpr int Mamki = 1, Mamki_Krowy = 2, Mamki_Opasy = 3, Mamki_Do150 = 4, Mamki_150_220 = 5,
                     Mamki_Ponad220 = 6, Mamki_Jalowki_6_19 = 7, Mamki_Jalowki_19_24 = 8;
inline constexpr int Opasy = 10, Opasy_Do150 = 11, Opasy_150_220 = 12, Opasy_220_300 = 13, Opasy_300_450 = 14,
                     Opasy_Ponad450 = 15;
inline constexpr int Mleczne = 17;
inline constexpr int BydloDo300 = 19, BydloDo300_Do150 = 20, BydloDo300_150_220 = 21, BydloDo300_220_300 = 22;
inline constexpr int BydloPonad300 = 23, BydloPonad300_300_450 = 24, BydloPonad300_Ponad450 = 25;
inline constexpr int Cieleta = 26, Cieleta_Do150 = 27, Cieleta_150_220 = 28, Cieleta_Ponad220 = 29,
                     Cieleta_Samice = 30, Cieleta_Samce = 31;
inline constexpr int Jalowki_6_19 = 32, Jalowki_19_24 = 33, Krowy = 34, Byki = 35, Buhaje = 36;
inline constexpr int MamkiZCieletami_Do150 = 37, MamkiZCieletami_150_220 = 38, MamkiZCieletami_220_300 = 39;
inline constexpr int NieRozliczone = 40;
}  // namespace grp

// Where the classification put one animal: the row whose Ilosc grows, the rows whose IloscPom
// grow, and the mark of its read-out rows (empty code and text for row 40).
struct GroupDecision {
    // "S1" ... "S6", "S4a" (suckler calves above the row-6 threshold), "F1", "M1", "G1" ... "G9",
    // "K" for the cows with calves of rows 37 to 39 (tried after G5), and "U" for an animal born
    // after the welfare date.
    std::string step;
    int row = grp::NieRozliczone;
    std::vector<int> subRows;
    std::string code;
    std::string text;
};

// Age in whole months: started months by a mean month of 30.4375 days, except on the exact
// anniversary day (same month and day), which counts the finished months only. Either order.
int MyMonthsBetween(TDateTime a, TDateTime b);

// True when the animal's date of birth is a later day than the given one: at that day the
// animal was not born yet and has no age. An animal without a date of birth is not.
bool bornAfter(const registry::TZZIInfoClass& animal, TDateTime day);

// Adds 1 to the integer field ("Ilosc" or "IloscPom") of the row whose ID is rowId, an empty
// value counting as 0; the table is writable only for the change. No such row: nothing changes.
void GrupaIlosc_Inc(ResultTables& tables, MemTable& groupTable, int rowId, std::string_view fieldName);

// The age at the welfare date of each cow's first calf in a herd's list, for a herd whose
// records are not kept whole: the calves are added in list order as the list is read; those
// born after the welfare date are left out.
class CalfAges {
  public:
    explicit CalfAges(TDateTime welfareDate = NoDate) : m_welfareDate(welfareDate) {}
    void add(const registry::TZZIInfoClass& calf);
    // 0 when the cow has no number or no calf in the list.
    int of(const registry::TZZIInfoClass& cow) const;
    TDateTime welfareDate() const { return m_welfareDate; }

  private:
    TDateTime m_welfareDate;
    std::unordered_map<std::string, TDateTime> m_firstCalf;  // mother -> first calf's birth
};

// The technological groups of a download: the practice switches and thresholds it was built
// with, the catalogue in the 21 group tables, and the classification of each animal.
class TechGroups {
  public:
    explicit TechGroups(ResultTables& tables) : m_tables(tables) {}

    // Copies the check boxes into the practice switches.
    void ShowKtoryDizevirez(const PracticeSwitches& checkBoxes) { m_switches = checkBoxes; }
    const PracticeSwitches& switches() const { return m_switches; }

    // Captures the switches, reads the thresholds from the INI file (ProgramIni() unless given),
    // rebuilds the built range texts and appends the catalogue to each of the 21 group tables,
    // which are expected to be empty.
    void PreFill_Tables(const PracticeSwitches& checkBoxes);
    void PreFill_Tables(const PracticeSwitches& checkBoxes, const std::filesystem::path& iniFile);
    // The same with thresholds given directly (for tests and for callers without a file).
    void PreFill_Tables(const PracticeSwitches& checkBoxes, const AgeThresholds& thresholds);

    const AgeThresholds& thresholds() const { return m_thresholds; }
    // The sixteen range texts built from thresholds, in row order 4, 5, 6, 11 ... 15, 20, 21,
    // 22, 24, 25, 27, 28, 29.
    const std::array<std::string, 16>& builtTexts() const { return m_builtTexts; }
    // All 40 catalogue rows with the current texts, whatever the switches.
    std::vector<CatalogueRow> catalogue() const;
    // The catalogue rows that the current switches write.
    std::vector<CatalogueRow> activeCatalogue() const;

    // The group of one animal whose age is in animal.wiek. calfAge is the age of the cow's
    // first calf in the herd's list (calfAgeFor), 0 when none.
    GroupDecision decide(const registry::TZZIInfoClass& animal, int calfAge = 0) const;

    // Classifies one animal whose rows were just added: counts it into mdGT00 and the slot's
    // group table and marks the current rows of mdRZ00 and the slot's read-out table. Slot 0
    // stands for an animal of a herd without a slot, counted into the total only.
    GroupDecision classify(const registry::TZZIInfoClass& animal, int slot, int calfAge = 0);
    // The same, finding the calf age in the herd's downloaded animal list. An animal born after
    // the welfare date is counted into no age group, only into row 40 (step "U", no mark).
    GroupDecision classify(const registry::TZZIInfoClass& animal, int slot,
                           const registry::TZZIInfoList& herdAnimals, TDateTime welfareDate);

    // Adds the animal's read-out rows, to mdRZ00 (not ticked) and to the slot's table (slot 0:
    // none), each with the mark of its group written in the same insert, and counts it as
    // classify does. False, with nothing counted and no mark left, when a row could not be
    // added (mdRZ_Add has told the user).
    bool readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge, const std::string& kod,
                 int slot, const registry::TZZIInfoList& herdAnimals, TDateTime welfareDate,
                 UserInterface& ui);

    // The same with the calves of the herd gathered as its list was read (their welfare date).
    bool readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge, const std::string& kod,
                 int slot, const CalfAges& calves, UserInterface& ui);

    // While one exists, the counts of classified animals are gathered and written to the group
    // tables once, when the last one ends (also by an exception); without one each animal's
    // counts are written at once.
    class CountBatch {
      public:
        explicit CountBatch(TechGroups& groups) : m_groups(groups) { ++m_groups.m_batches; }
        ~CountBatch();
        CountBatch(const CountBatch&) = delete;
        CountBatch& operator=(const CountBatch&) = delete;

      private:
        TechGroups& m_groups;
    };
    // Writes the gathered counts into the group tables.
    void flushCounts();

    // Age at the welfare date of the first animal in the list whose mother is this cow, leaving
    // out calves born after that date; 0 when there is none (or the cow has no number).
    static int calfAgeFor(const registry::TZZIInfoClass& cow, const registry::TZZIInfoList& herdAnimals,
                          TDateTime welfareDate);

  private:
    void buildTexts();
    // Counts a decided animal and marks its rows.
    GroupDecision classify(const GroupDecision& d, int slot);
    GroupDecision decideFor(const registry::TZZIInfoClass& animal, const registry::TZZIInfoList& herdAnimals,
                            TDateTime welfareDate);
    GroupDecision decideFor(const registry::TZZIInfoClass& animal, const CalfAges& calves) const;
    bool readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge, const std::string& kod,
                 int slot, const GroupDecision& d, UserInterface& ui);
    // Adds the decision to the gathered counts of the total and of the slot.
    void count(const GroupDecision& d, int slot);
    void countsDone();
    int cachedCalfAge(const registry::TZZIInfoClass& cow, const registry::TZZIInfoList& herdAnimals,
                      TDateTime welfareDate);

    // Mother number -> index of her first calf in the herd list being classified, so that a
    // large herd is not searched once per cow. Rebuilt whenever another list comes in.
    struct CalfIndex {
        const registry::TZZIInfoClass* data = nullptr;
        std::size_t size = 0;
        TDateTime welfareDate = NoDate;
        std::string firstId, lastId;
        std::unordered_map<std::string, std::size_t> firstCalf;
    };

    ResultTables& m_tables;
    PracticeSwitches m_switches;
    AgeThresholds m_thresholds;
    std::array<std::string, 16> m_builtTexts;
    CalfIndex m_calves;

    // Counts not yet written, per slot and catalogue row ID; `last` is the row written last
    // when they were written one by one, where the table's cursor is left.
    struct PendingCounts {
        std::array<int, grp::NieRozliczone + 1> ilosc{};
        std::array<int, grp::NieRozliczone + 1> iloscPom{};
        int last = 0;
        bool any = false;
    };
    std::array<PendingCounts, HerdSlotCount> m_pending{};
    int m_batches = 0;
};

}  // namespace kv::core
