/*
 * Builds and fills the in-memory tables of a result: for each slot one table of animals and one of
 * groups, plus a one-row producer table and an empty one. Slot 0 is the total, with extra animal
 * columns and the code "000"; the later slots are handed out one by one to herd codes. Writers
 * here open a WritableScope first, because most of these tables are kept read-only, and then a
 * RecordWrite, which cancels the record if anything throws before post(). Animal rows go through
 * column positions looked up once in the constructor.
 */
#include "app/core/ResultTables.h"

#include <cstdio>
#include <exception>

namespace kv::core {

namespace {

// Pads with a leading zero, so 3 gives "03" and 12 gives "12"; used to number the table names.
std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The size counts characters, and a longer text is cut when it is written, not refused.
FieldDef text(std::string_view name, int size, FieldAlign align = FieldAlign::Default) {
    return FieldDef{std::string(name), FieldType::Text, size, align};
}

// For types other than Text; the size stays 0 because only Text fields use it.
FieldDef typed(std::string_view name, FieldType type) {
    return FieldDef{std::string(name), type, 0};
}

}  // namespace

// Takes what follows the first dash: "123456789-001" gives "001". Without a dash the whole text is
// returned, and a text ending in its only dash gives an empty code.
std::string herdCode(std::string_view numerDzialalnosci) {
    const auto dash = numerDzialalnosci.find('-');
    if (dash == std::string_view::npos) return std::string(numerDzialalnosci);
    return std::string(numerDzialalnosci.substr(dash + 1));
}

// The ten common columns come first in both layouts, so they have the same positions in a herd
// table and in the total; the total adds eleven more after them.
std::vector<FieldDef> readOutFields(bool total) {
    std::vector<FieldDef> f = {
        text(fld::NumerIdentyfikacyjny, 20),
        text(fld::Plec, 10),
        typed(fld::DataUrodzenia, FieldType::Date),
        typed(fld::Wiek, FieldType::Integer),
        text(fld::TypUzytkowy, 20),
        text(fld::KierunekUzytkowania, 20),
        text(fld::GdzieRozpatrzono, 100),
        text(fld::Rozpatrzono, 3, FieldAlign::Center),
        typed(fld::CzyMatka, FieldType::SmallInt),
        text(fld::STADO, 5),
    };
    if (total) {
        f.push_back(typed(fld::ZAZNACZONE, FieldType::Boolean));
        f.push_back(typed(fld::DataPrzybycia, FieldType::Date));
        f.push_back(typed(fld::DataWyrejestrowania, FieldType::Date));
        // These are all text columns, including IloscOznakowan, which holds a count written as
        // decimal digits.
        for (auto name : {fld::Rasa, fld::RodzajDawczyni, fld::RodzajDawcy, fld::NumerDzialalnosci,
                          fld::NumerIdentyfikacyjnyMatki, fld::NumerIdentyfikacyjnyDawczyni,
                          fld::NumerIdentyfikacyjnyDawcy, fld::IloscOznakowan})
            f.push_back(text(name, 20));
    }
    return f;
}

std::vector<FieldDef> groupFields() {
    return {
        typed(fld::ID, FieldType::Integer),
        text(fld::GT, 50),
        text(fld::ZakresWieku, 30),
        typed(fld::Ilosc, FieldType::Integer),
        typed(fld::IloscPom, FieldType::Integer),
        text(fld::IndDod, 100),
        text(fld::STADO, 5),
    };
}

std::vector<FieldDef> producerFields() {
    return {
        text(fld::PRODUCENT, 20),
        typed(fld::DATA1, FieldType::Date),
        typed(fld::DATA2, FieldType::Date),
        typed(fld::DATA3, FieldType::Date),
        text(fld::NAZWA, 50),
    };
}

ResultTables::ResultTables() {
    for (int i = 0; i < HerdSlotCount; ++i) {
        m_rz[i] = std::make_unique<MemTable>("mdRZ" + twoDigits(i), readOutFields(i == 0));
        m_gt[i] = std::make_unique<MemTable>("mdGT" + twoDigits(i), groupFields());
        // Group rows stay in ascending ID order whatever order they are added in.
        m_gt[i]->setKeyField(fld::ID);
        // Only the animal table of slot 0 stays open to direct writes; a write to the others
        // throws TableReadOnlyError unless the flag is lifted first.
        m_rz[i]->setReadOnly(i != 0);
        m_gt[i]->setReadOnly(true);
        // The slots hold plain pointers; the tables belong to m_rz and m_gt, so these must not be
        // replaced without updating the slots.
        m_slots[i].mdRZ = m_rz[i].get();
        m_slots[i].mdGT = m_gt[i].get();
    }
    // These positions hold only while a table keeps its field list; calling setFields on one of
    // these tables later would leave them stale.
    for (int i = 0; i < HerdSlotCount; ++i)
        m_rzColumns[static_cast<std::size_t>(i)] = ReadOutColumns::of(*m_rz[i]);
    m_slots[0].kod = "000";
    m_producent = std::make_unique<MemTable>("mdProducent", producerFields());
    m_producent->setReadOnly(true);
    m_empty = std::make_unique<MemTable>("mdEmpty", readOutFields(false));
    m_empty->setReadOnly(true);
}

MemTable& ResultTables::mdRZ(int s) {
    return *slot(s).mdRZ;
}
MemTable& ResultTables::mdGT(int s) {
    return *slot(s).mdGT;
}
const MemTable& ResultTables::mdRZ(int s) const {
    return *slot(s).mdRZ;
}
const MemTable& ResultTables::mdGT(int s) const {
    return *slot(s).mdGT;
}

// The index is checked here for the four table accessors too, so a bad one ends in TableError
// instead of a read past the array.
TStadaRec& ResultTables::slot(int index) {
    if (index < 0 || index >= HerdSlotCount) throw TableError("Brak slotu stada nr " + std::to_string(index));
    return m_slots[static_cast<std::size_t>(index)];
}

const TStadaRec& ResultTables::slot(int index) const {
    if (index < 0 || index >= HerdSlotCount) throw TableError("Brak slotu stada nr " + std::to_string(index));
    return m_slots[static_cast<std::size_t>(index)];
}

// Sets only the count, which leaves out slot 0; rows and codes stay. After a count of 3, takeSlot
// hands out slot 4.
void ResultTables::setSlotsInUse(int count) {
    if (count < 0 || count > MaxHerdSlots)
        throw TableError("Niepoprawna liczba stad: " + std::to_string(count));
    m_slotsInUse = count;
}

// Returns 0 when no slot is left. That cannot be mistaken for a herd's slot, since the count is
// raised before it is used as the index and the first slot given out is 1.
int ResultTables::takeSlot(const std::string& kod) {
    if (m_slotsInUse >= MaxHerdSlots) return 0;
    ++m_slotsInUse;
    m_slots[static_cast<std::size_t>(m_slotsInUse)].kod = kod;
    return m_slotsInUse;
}

// The number of slots in use and the tables' rows are not touched.
void ResultTables::resetSlotCodes() {
    for (int i = 0; i < HerdSlotCount; ++i) m_slots[static_cast<std::size_t>(i)].kod = i == 0 ? "000" : "";
}

// The values are matched to the struct's members by position, so both orders must agree; two
// swapped lines would still compile and send values to the wrong columns. A column the table lacks
// gets -1, as the last eleven do for a herd table.
ResultTables::ReadOutColumns ResultTables::ReadOutColumns::of(const MemTable& t) {
    return {t.fieldIndex(fld::NumerIdentyfikacyjny),
            t.fieldIndex(fld::Plec),
            t.fieldIndex(fld::DataUrodzenia),
            t.fieldIndex(fld::Wiek),
            t.fieldIndex(fld::TypUzytkowy),
            t.fieldIndex(fld::KierunekUzytkowania),
            t.fieldIndex(fld::GdzieRozpatrzono),
            t.fieldIndex(fld::Rozpatrzono),
            t.fieldIndex(fld::CzyMatka),
            t.fieldIndex(fld::STADO),
            t.fieldIndex(fld::ZAZNACZONE),
            t.fieldIndex(fld::DataPrzybycia),
            t.fieldIndex(fld::DataWyrejestrowania),
            t.fieldIndex(fld::Rasa),
            t.fieldIndex(fld::RodzajDawczyni),
            t.fieldIndex(fld::RodzajDawcy),
            t.fieldIndex(fld::NumerDzialalnosci),
            t.fieldIndex(fld::NumerIdentyfikacyjnyMatki),
            t.fieldIndex(fld::NumerIdentyfikacyjnyDawczyni),
            t.fieldIndex(fld::NumerIdentyfikacyjnyDawcy),
            t.fieldIndex(fld::IloscOznakowan)};
}

// Tables are recognised by address. For one that is not among the slots' animal tables the
// positions are looked up into `scratch`, and the result then refers to it, so `scratch` must live
// as long as the result is used.
const ResultTables::ReadOutColumns& ResultTables::columnsOf(const MemTable& table,
                                                            ReadOutColumns& scratch) const {
    for (int i = 0; i < HerdSlotCount; ++i)
        if (m_rz[static_cast<std::size_t>(i)].get() == &table)
            return m_rzColumns[static_cast<std::size_t>(i)];
    scratch = ReadOutColumns::of(table);
    return scratch;
}

// Adds one animal as a new row and reports success. A standard exception on the way is shown to
// the user and turned into false, so a caller loading many animals can go on with the next.
bool ResultTables::mdRZ_Add(MemTable& table, const registry::TZZIInfoClass& animal, std::optional<int> wiek,
                            const std::string& kod, std::optional<bool> tick, UserInterface& ui,
                            std::string_view code, std::string_view text) {
    try {
        ReadOutColumns scratch{};
        const ReadOutColumns& c = columnsOf(table, scratch);
        // A field the table lacks is an error, named as a lookup by name names it.
        auto at = [&table](int column, std::string_view name) {
            return column >= 0 ? column : table.requireField(name);
        };
        // Must be declared before the RecordWrite: append() throws on a read-only table, and since
        // locals are destroyed in reverse order, an unfinished record is cancelled before this
        // scope ends.
        WritableScope writable(*this, table);
        RecordWrite row(table, RecordWrite::Mode::Append);
        table.setText(at(c.numer, fld::NumerIdentyfikacyjny), animal.numerIdentyfikacyjnyZwierzecia);
        table.setText(at(c.plec, fld::Plec), animal.plec.opis);
        // append() opens an empty buffer, so a field skipped here or below stays null; an unknown
        // age is thus null and not 0.
        if (!isNoDate(animal.dataUrodzenia))
            table.setValue(at(c.dataUrodzenia, fld::DataUrodzenia), animal.dataUrodzenia);
        if (wiek) table.setValue(at(c.wiek, fld::Wiek), *wiek);
        table.setText(at(c.typ, fld::TypUzytkowy), animal.typUzytkowy.opis);
        table.setText(at(c.kierunek, fld::KierunekUzytkowania), animal.kierunekUzytkownia.opis);
        table.setValue(at(c.czyMatka, fld::CzyMatka), animal.czyMatka ? 1 : 0);
        if (!kod.empty()) table.setText(at(c.stado, fld::STADO), kod);
        // Only the total's layout has this column; a tick passed for a herd table makes
        // requireField throw, and the row is not added.
        if (tick) table.setValue(at(c.zaznaczone, fld::ZAZNACZONE), *tick);
        // The text depends on the code: with an empty code it is ignored and both fields stay
        // null.
        if (!code.empty()) {
            table.setText(at(c.rozpatrzono, fld::Rozpatrzono), code);
            table.setText(at(c.gdzie, fld::GdzieRozpatrzono), text);
        }
        // The columns below exist only in the total's layout, so writing them to a herd table
        // would throw.
        if (isTotal(table)) {
            if (!isNoDate(animal.dataPrzybyciaDoDzialalnosci))
                table.setValue(at(c.dataPrzybycia, fld::DataPrzybycia), animal.dataPrzybyciaDoDzialalnosci);
            if (!isNoDate(animal.dataWyrejestrowania))
                table.setValue(at(c.dataWyrejestrowania, fld::DataWyrejestrowania),
                               animal.dataWyrejestrowania);
            table.setText(at(c.rasa, fld::Rasa), animal.kodRasy.kod);
            table.setText(at(c.rodzajDawczyni, fld::RodzajDawczyni), animal.rodzajDawczyni.kod);
            table.setText(at(c.rodzajDawcy, fld::RodzajDawcy), animal.rodzajDawcy.kod);
            table.setText(at(c.numerDzialalnosci, fld::NumerDzialalnosci), animal.numerDzialalnosci);
            table.setText(at(c.matka, fld::NumerIdentyfikacyjnyMatki), animal.numerIdentyfikacyjnyMatki);
            table.setText(at(c.dawczyni, fld::NumerIdentyfikacyjnyDawczyni),
                          animal.numerIdentyfikacyjnyDawczyni);
            table.setText(at(c.dawca, fld::NumerIdentyfikacyjnyDawcy), animal.numerIdentyfikacyjnyDawcy);
            table.setText(at(c.iloscOznakowan, fld::IloscOznakowan),
                          std::to_string(animal.srodkiIdentyfikacji.size()));
        }
        row.post();
        return true;
    } catch (const std::exception&) {
        // The record has already been cancelled by the time the message shows, because both scopes
        // were unwound before the handler runs.
        ui.message("Błąd...", "Błąd wczytania: " + animal.numerIdentyfikacyjnyZwierzecia, MessageIcon::Error);
        return false;
    }
}

// Changes the current record, so the caller has to move to the right row first; on an empty table
// edit() throws. Both fields are overwritten even by empty texts, and exceptions reach the caller,
// unlike in mdRZ_Add.
void ResultTables::Set_Rozpatrono(MemTable& table, std::string_view code, std::string_view text) {
    WritableScope writable(*this, table);
    RecordWrite row(table, RecordWrite::Mode::Edit);
    table.setText(table.requireField(fld::Rozpatrzono), code);
    table.setText(table.requireField(fld::GdzieRozpatrzono), text);
    row.post();
}

// A table without rows but with an append still open is not skipped.
void ResultTables::EmpyTable(MemTable& table) {
    // An empty table is left as it is: clearing it would only make every grid over it start
    // again, which at start-up is twenty-one of each kind.
    if (table.isEmpty() && table.state() == MemTable::State::Browse) return;
    WritableScope writable(*this, table);
    // One clear instead of deleting from the first row on: the same result, without moving
    // every later row once per deleted row.
    table.clear();
}

// Reads the first row without moving the cursor; setProducent keeps no more than one. The result
// is empty when nothing has been stored.
std::string ResultTables::downloadedProducer() const {
    const MemTable& t = *m_producent;
    return t.isEmpty() ? std::string() : MemTable::toText(t.cell(0, t.requireField(fld::PRODUCENT)));
}

// Replaces the single producer row. The old row is removed first, so if a later write throws, the
// table is left empty and the earlier producer is not restored.
void ResultTables::setProducent(const std::string& producent, TDateTime stateDate, TDateTime today,
                                TDateTime welfareDate, const std::string& nazwa) {
    MemTable& t = *m_producent;
    EmpyTable(t);
    WritableScope writable(*this, t);
    RecordWrite row(t, RecordWrite::Mode::Append);
    t.setString(fld::PRODUCENT, producent);
    t.setDate(fld::DATA1, stateDate);
    t.setDate(fld::DATA2, today);
    t.setDate(fld::DATA3, welfareDate);
    t.setString(fld::NAZWA, nazwa);
    row.post();
}

}  // namespace kv::core
