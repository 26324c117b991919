#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/MemTable.h"
#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"
#include "registry/RegistryRecords.h"

namespace kv::core {

// Slot 0 is the total ("Ogółem"); slots 1 to 20 take the herds that delivered animals.
inline constexpr int HerdSlotCount = 21;
inline constexpr int MaxHerdSlots = HerdSlotCount - 1;

// Ties one herd to its tab, its tables and its grids. The windows map slot n to the tab
// tsStadoNN and the grids gridRZNN / gridTGNN; the core keeps the tables.
struct TStadaRec {
    std::string kod;           // herd code; "000" for slot 0, empty for an unused slot
    MemTable* mdRZ = nullptr;  // read-out table
    MemTable* mdGT = nullptr;  // group table
};

// The herd code: the herd number with everything up to and including its first "-" removed,
// or the whole number when it has none ("12345678-001" -> "001").
std::string herdCode(std::string_view numerDzialalnosci);

// Names of the result tables' fields, so that callers never spell them twice.
namespace fld {
inline constexpr std::string_view NumerIdentyfikacyjny = "NumerIdentyfikacyjny";
inline constexpr std::string_view Plec = "Plec";
inline constexpr std::string_view DataUrodzenia = "DataUrodzenia";
inline constexpr std::string_view Wiek = "Wiek";
inline constexpr std::string_view TypUzytkowy = "TypUzytkowy";
inline constexpr std::string_view KierunekUzytkowania = "KierunekUzytkowania";
inline constexpr std::string_view GdzieRozpatrzono = "GdzieRozpatrzono";
inline constexpr std::string_view Rozpatrzono = "Rozpatrzono";
inline constexpr std::string_view CzyMatka = "CzyMatka";
inline constexpr std::string_view STADO = "STADO";
inline constexpr std::string_view ZAZNACZONE = "ZAZNACZONE";
inline constexpr std::string_view DataPrzybycia = "DataPrzybycia";
inline constexpr std::string_view DataWyrejestrowania = "DataWyrejestrowania";
inline constexpr std::string_view Rasa = "Rasa";
inline constexpr std::string_view RodzajDawczyni = "RodzajDawczyni";
inline constexpr std::string_view RodzajDawcy = "RodzajDawcy";
inline constexpr std::string_view NumerDzialalnosci = "NumerDzialalnosci";
inline constexpr std::string_view NumerIdentyfikacyjnyMatki = "NumerIdentyfikacyjnyMatki";
inline constexpr std::string_view NumerIdentyfikacyjnyDawczyni = "NumerIdentyfikacyjnyDawczyni";
inline constexpr std::string_view NumerIdentyfikacyjnyDawcy = "NumerIdentyfikacyjnyDawcy";
inline constexpr std::string_view IloscOznakowan = "IloscOznakowan";

inline constexpr std::string_view ID = "ID";
inline constexpr std::string_view GT = "GT";
inline constexpr std::string_view ZakresWieku = "ZakresWieku";
inline constexpr std::string_view Ilosc = "Ilosc";
inline constexpr std::string_view IloscPom = "IloscPom";
inline constexpr std::string_view IndDod = "IndDod";

inline constexpr std::string_view PRODUCENT = "PRODUCENT";
inline constexpr std::string_view DATA1 = "DATA1";
inline constexpr std::string_view DATA2 = "DATA2";
inline constexpr std::string_view DATA3 = "DATA3";
inline constexpr std::string_view NAZWA = "NAZWA";
}  // namespace fld

// Field lists of the tables (the total read-out table has all 21, a herd's the first 10).
std::vector<FieldDef> readOutFields(bool total);
std::vector<FieldDef> groupFields();
std::vector<FieldDef> producerFields();

// Everything a download leaves behind: the read-out and group tables of the total and of the
// twenty herd slots, the producer table for report headers and the empty table for reports.
// Owned by the main window (or the command line) and shared by the download, the exports,
// the reports and the grids. Herd tables and group tables are read-only between changes;
// the total read-out table stays writable so that the user can tick ZAZNACZONE.
class ResultTables {
  public:
    ResultTables();
    ResultTables(const ResultTables&) = delete;
    ResultTables& operator=(const ResultTables&) = delete;

    // Slot 0 ... 20; throws TableError outside that range.
    MemTable& mdRZ(int slot);
    MemTable& mdGT(int slot);
    const MemTable& mdRZ(int slot) const;
    const MemTable& mdGT(int slot) const;
    MemTable& mdRZ00() { return mdRZ(0); }
    MemTable& mdGT00() { return mdGT(0); }
    MemTable& mdProducent() { return *m_producent; }
    MemTable& mdEmpty() { return *m_empty; }
    const MemTable& mdProducent() const { return *m_producent; }
    const MemTable& mdEmpty() const { return *m_empty; }

    TStadaRec& slot(int index);
    const TStadaRec& slot(int index) const;
    std::array<TStadaRec, HerdSlotCount>& slots() { return m_slots; }

    // Herd slots in use (0 ... 20): exports and prints iterate slots 1 to this number.
    int slotsInUse() const { return m_slotsInUse; }
    void setSlotsInUse(int count);
    // Takes the next slot for a herd that delivered animals and stores its code; returns the
    // slot number, or 0 when all twenty are taken (the herd then counts into the total only).
    int takeSlot(const std::string& kod);
    // Slot codes back to "000" and empty (the slots in use are left alone; a download resets them).
    void resetSlotCodes();

    bool isTotal(const MemTable& table) const { return &table == m_rz[0].get(); }

    // Appends one read-out row for the animal; tick is false for the total table and none for a
    // herd table. On failure the row is cancelled, the table keeps its rows and its read-only
    // state, "Błąd wczytania: " and the number are shown (title "Błąd...") and false returned.
    // Without an age (no date of birth, or born after the welfare date) Wiek stays empty. A
    // non-empty code is written with its text into Rozpatrzono and GdzieRozpatrzono of the same
    // row, as Set_Rozpatrono would write them afterwards.
    bool mdRZ_Add(MemTable& table, const registry::TZZIInfoClass& animal, std::optional<int> wiek,
                  const std::string& kod, std::optional<bool> tick, UserInterface& ui,
                  std::string_view code = {}, std::string_view text = {});
    // Writes Rozpatrzono and GdzieRozpatrzono of the table's current row.
    void Set_Rozpatrono(MemTable& table, std::string_view code, std::string_view text);
    // Deletes every row; the table is read-only afterwards (unless it is mdRZ00), also when
    // deleting fails, in which case the error goes on to the caller.
    void EmpyTable(MemTable& table);

    // The producer of the downloaded data (mdProducent), empty before any download. Exports and
    // prints name this one: the login fields may already hold the next producer.
    std::string downloadedProducer() const;

    // Empties mdProducent and writes its one row.
    void setProducent(const std::string& producent, TDateTime stateDate, TDateTime today,
                      TDateTime welfareDate, const std::string& nazwa);

    // Read-only again after a change, except the total read-out table.
    void restoreReadOnly(MemTable& table) { table.setReadOnly(!isTotal(table)); }

  private:
    // Where the read-out fields are in a table (-1 where it has none), found once per table.
    struct ReadOutColumns {
        int numer, plec, dataUrodzenia, wiek, typ, kierunek, gdzie, rozpatrzono, czyMatka, stado, zaznaczone,
            dataPrzybycia, dataWyrejestrowania, rasa, rodzajDawczyni, rodzajDawcy, numerDzialalnosci, matka,
            dawczyni, dawca, iloscOznakowan;
        static ReadOutColumns of(const MemTable& table);
    };
    const ReadOutColumns& columnsOf(const MemTable& table, ReadOutColumns& scratch) const;

    std::array<std::unique_ptr<MemTable>, HerdSlotCount> m_rz;
    std::array<ReadOutColumns, HerdSlotCount> m_rzColumns{};
    std::array<std::unique_ptr<MemTable>, HerdSlotCount> m_gt;
    std::unique_ptr<MemTable> m_producent;
    std::unique_ptr<MemTable> m_empty;
    std::array<TStadaRec, HerdSlotCount> m_slots;
    int m_slotsInUse = 0;
};

// Makes a table writable for the scope of one change and read-only again afterwards (unless it
// is the total read-out table), on every way out.
class WritableScope {
  public:
    WritableScope(ResultTables& tables, MemTable& table) : m_tables(tables), m_table(table) {
        m_table.setReadOnly(false);
    }
    ~WritableScope() { m_tables.restoreReadOnly(m_table); }
    WritableScope(const WritableScope&) = delete;
    WritableScope& operator=(const WritableScope&) = delete;

  private:
    ResultTables& m_tables;
    MemTable& m_table;
};

}  // namespace kv::core
