/*
 * Sorts an animal into one main row, and where they apply some sub rows, of a catalogue of age
 * groups, and keeps the numbers per row in the group tables. PreFill_Tables has to run first: it
 * stores the thresholds, clears the counters and appends the catalogue to the group table of each
 * slot. Then decideFor or decide produces a GroupDecision without touching the tables, and
 * classify or readOut counts it and writes its code to the read-out tables. Counts gather in
 * m_pending until flushCounts carries them into the group tables, at once or when the last open
 * CountBatch ends.
 */
#include "app/core/TechGroups.h"

#include <cmath>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utf8Path.h"

namespace kv::core {

namespace {

// Only the bytes a to z change, whatever the locale, so the bytes of a multi-byte UTF-8 letter
// pass through untouched.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool oneOf(const std::string& v, std::initializer_list<std::string_view> set) {
    for (auto s : set)
        if (v == s) return true;
    return false;
}

std::string num(int n) {
    return std::to_string(n);
}
std::string upTo(int n) {
    return "Wiek <= " + num(n);
}
// The lower bound is exclusive and the upper one inclusive: between(3, 5) gives "3 > Wiek <= 5"
// and stands for the ages 4 and 5, which decide tests as lo < age && age <= hi.
std::string between(int lo, int hi) {
    return num(lo) + " > Wiek <= " + num(hi);
}

// The codes the classification compares, taken once per animal.
struct Traits {
    int age = 0;
    bool female = false;
    bool male = false;
    std::string type;
    std::string direction;

    // For type KO the direction settles the matter: KO with MI is meat, KO with ML is dairy, KO
    // with OP is neither. Types MI and ML count whatever their direction, so MI with OP is meat
    // and fattening at once, and the switches and the order of tests in decide settle which block
    // takes it.
    bool meat() const { return type == "MI" || (type == "KO" && direction == "MI"); }
    bool dairy() const { return type == "ML" || (type == "KO" && direction == "ML"); }
    bool fattening() const {
        return oneOf(type, {"ML", "MI", "KO"}) && oneOf(direction, {"OP", "MIOP", "MLOP"});
    }
    // A cow whose type or direction is none the groups know.
    bool unrecognisedCow() const {
        // One unknown code is enough, and an empty one is unknown too: type MI with an empty
        // direction gives true.
        return !oneOf(type, {"KO", "MI", "ML"}) || !oneOf(direction, {"OP", "MI", "MIOP", "ML", "MLOP"});
    }
};

Traits traitsOf(const registry::TZZIInfoClass& a) {
    Traits t;
    t.age = a.wiek;
    // Sex codes compare exactly; type and direction codes without regard to letter case.
    t.female = a.plec.kod == "XX";
    // A code other than XX and XY leaves both flags false, so the animal matches no branch that
    // asks for a sex.
    t.male = a.plec.kod == "XY";
    t.type = upperAscii(a.typUzytkowy.kod);
    t.direction = upperAscii(a.kierunekUzytkownia.kod);
    return t;
}

}  // namespace

const std::array<AgeThresholds::Key, 20>& AgeThresholds::keys() {
    using A = AgeThresholds;
    // The names speak of kilograms, but decide compares the values with the age. Neighbouring
    // bands share their limit (up to 3, then from 3), and because the lower bound is exclusive no
    // age falls between them or into both; a pair set apart in the ini file opens a gap or an
    // overlap. The size 20 is part of the type, so another threshold has to raise it here and in
    // the return type.
    static const std::array<Key, 20> k = {{
        {"DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do", &A::DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do, 3},
        {"DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od",
         &A::DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od, 3},
        {"DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do",
         &A::DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do, 5},
        {"DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od", &A::DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od, 5},
        {"DobrOpasowGrp_Do_150KG_Wiek_Do", &A::DobrOpasowGrp_Do_150KG_Wiek_Do, 3},
        {"DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od", &A::DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od, 3},
        {"DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do", &A::DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do, 4},
        {"DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od", &A::DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od, 4},
        {"DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do", &A::DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do, 10},
        {"DobrOpasowGrp_Ponad_450KG_Wiek_Od", &A::DobrOpasowGrp_Ponad_450KG_Wiek_Od, 10},
        {"BydloOpasoweGrp_Do_150KG_Wiek_Do", &A::BydloOpasoweGrp_Do_150KG_Wiek_Do, 3},
        {"BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od", &A::BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od, 3},
        {"BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do", &A::BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do, 4},
        {"BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od", &A::BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od, 4},
        {"BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do", &A::BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do, 10},
        {"BydloOpasoweGrp_Ponad_450KG_Wiek_Od", &A::BydloOpasoweGrp_Ponad_450KG_Wiek_Od, 10},
        {"CieletaGrp_Do_150KG_Wiek_Do", &A::CieletaGrp_Do_150KG_Wiek_Do, 3},
        {"CieletaGrp_Od_150KG_Do_220KG_Wiek_Od", &A::CieletaGrp_Od_150KG_Do_220KG_Wiek_Od, 3},
        {"CieletaGrp_Od_150KG_Do_220KG_Wiek_Do", &A::CieletaGrp_Od_150KG_Do_220KG_Wiek_Do, 5},
        {"CieletaGrp_Ponad_220KG_Wiek_Od", &A::CieletaGrp_Ponad_220KG_Wiek_Od, 5},
    }};
    return k;
}

AgeThresholds AgeThresholds::read(const IniFile& ini) {
    AgeThresholds t;
    // The pointer to member picks the field to fill, so another threshold needs its entry in
    // keys() and no line here.
    for (const Key& k : keys()) t.*k.member = ini.readInteger(Section, k.name, k.defaultValue);
    return t;
}

int MyMonthsBetween(TDateTime a, TDateTime b) {
    const int m = static_cast<int>(std::floor(std::fabs(a - b) / 30.4375));
    int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
    DecodeDate(a, ya, ma, da);
    DecodeDate(b, yb, mb, db);
    // A begun month counts as a whole one unless day and month agree. From 15 to 20 January, 5 /
    // 30.4375 rounds down to 0 and the differing day makes it 1; the same date twice gives 0.
    return (ma == mb && da == db) ? m : m + 1;
}

// A missing date on either side gives false, so an animal without a date of birth still goes
// through the normal classification.
bool bornAfter(const registry::TZZIInfoClass& animal, TDateTime day) {
    if (isNoDate(animal.dataUrodzenia) || isNoDate(day)) return false;
    // Whole days are compared: 45000.75 and 45000.25 both round down to 45000, so an animal born
    // on the day itself is not born after it.
    return std::floor(animal.dataUrodzenia) > std::floor(day);
}

// Adds one straight into the table, past the counters that count and flushCounts use. An id
// without a row changes nothing, and the table is then not even made writable.
void GrupaIlosc_Inc(ResultTables& tables, MemTable& groupTable, int rowId, std::string_view fieldName) {
    const int idField = groupTable.requireField(fld::ID);
    const int countField = groupTable.requireField(fieldName);
    const int row = groupTable.find(idField, rowId);
    if (row < 0) return;
    // Declared before the RecordWrite, because C++ destroys locals in reverse order: the record is
    // finished with first, and only then does the table become read-only again.
    WritableScope writable(tables, groupTable);
    groupTable.moveTo(row);
    RecordWrite write(groupTable, RecordWrite::Mode::Edit);
    groupTable.setValue(countField, groupTable.asInteger(countField) + 1);
    write.post();
}

// The three overloads form a chain: this one supplies the program's ini file, the next reads the
// thresholds from it, and the last fills the tables.
void TechGroups::PreFill_Tables(const PracticeSwitches& checkBoxes) {
    PreFill_Tables(checkBoxes, pathFromUtf8(ProgramIni()));
}

void TechGroups::PreFill_Tables(const PracticeSwitches& checkBoxes, const std::filesystem::path& iniFile) {
    const IniFile ini(iniFile);
    PreFill_Tables(checkBoxes, AgeThresholds::read(ini));
}

// Rows are appended and none deleted, so the group tables must be empty beforehand, or each id
// would stand in them twice.
void TechGroups::PreFill_Tables(const PracticeSwitches& checkBoxes, const AgeThresholds& thresholds) {
    ShowKtoryDizevirez(checkBoxes);
    m_thresholds = thresholds;
    // Counts still waiting belong to the previous fill; kept, they would be added to the new rows
    // at the next flush.
    m_pending = {};
    m_calves = CalfIndex{};
    // Has to stand between storing the thresholds, which the texts are made from, and
    // activeCatalogue, which puts the texts into the rows.
    buildTexts();
    const std::vector<CatalogueRow> rows = activeCatalogue();
    for (int s = 0; s < HerdSlotCount; ++s) {
        MemTable& t = m_tables.mdGT(s);
        WritableScope writable(m_tables, t);
        const int fId = t.requireField(fld::ID), fGt = t.requireField(fld::GT),
                  fZakres = t.requireField(fld::ZakresWieku), fStado = t.requireField(fld::STADO);
        for (const CatalogueRow& r : rows) {
            RecordWrite row(t, RecordWrite::Mode::Append);
            t.setValue(fId, r.id);
            t.setText(fGt, r.gt);
            t.setText(fZakres, r.zakresWieku);
            t.setText(fStado, "001");
            row.post();
        }
        t.first();
    }
}

// catalogue() takes these texts by position, so the order here is fixed: 0 to 2 for the suckler
// block, 3 to 7 for the fattening block, 8 to 12 for Bydło opasowe and 13 to 15 for Cielęta. The
// limits 6, 8 and 18 written out here are constants in decide and have to change together with it.
void TechGroups::buildTexts() {
    const AgeThresholds& t = m_thresholds;
    m_builtTexts = {
        upTo(t.DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do),
        between(t.DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od,
                t.DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do),
        num(t.DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od) + " > Wiek <= 6",
        upTo(t.DobrOpasowGrp_Do_150KG_Wiek_Do),
        between(t.DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od, t.DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do),
        num(t.DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od) + " > Wiek <= 8",
        "8 > Wiek <= " + num(t.DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do),
        num(t.DobrOpasowGrp_Ponad_450KG_Wiek_Od) + " > Wiek <= 18",
        upTo(t.BydloOpasoweGrp_Do_150KG_Wiek_Do),
        between(t.BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od, t.BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do),
        num(t.BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od) + " > Wiek <= 8",
        "8 > Wiek <= " + num(t.BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do),
        num(t.BydloOpasoweGrp_Ponad_450KG_Wiek_Od) + " > Wiek <= 18",
        upTo(t.CieletaGrp_Do_150KG_Wiek_Do),
        between(t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Od, t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Do),
        num(t.CieletaGrp_Ponad_220KG_Wiek_Od) + " > Wiek <= 6",
    };
}

// The id is what flushCounts searches for, so it must agree with the grp constants that decide
// uses; the position only sets the order in the table. For the main rows, gt and zakresWieku
// joined by ", " give the text that decide writes for the animal, as in "Krowy, 24 > Wiek", so a
// label changed here has to change there as well. Rows 9, 16 and 18 are blank lines that come and
// go with their block.
std::vector<CatalogueRow> TechGroups::catalogue() const {
    using W = CatalogueRow::When;
    const auto& b = m_builtTexts;
    return {
        {1, "Dizevirez krów mamek", "-", W::Suckler},
        {2, "  - mamki", "24 > Wiek", W::Suckler},
        {3, "  - Opasy do 300kg", "6 > Wiek <= 8", W::Suckler},
        {4, "  - Cielęta do 150kg", b[0], W::Suckler},
        {5, "  - Cieleta od 150kg do 220kg", b[1], W::Suckler},
        {6, "  - Cieleta powyżej 220kg", b[2], W::Suckler},
        {7, "  - Jałówki od 6 do 19", "6 > Wiek <= 19", W::Suckler},
        {8, "  - Jałówki od 19 do 24", "19 > Wiek <= 24", W::Suckler},
        {9, "", "", W::Suckler},
        {10, "Dizevirez opasów", "-", W::Fattening},
        {11, "  - waga <= 150 kg", b[3], W::Fattening},
        {12, "  - 150 kg > waga <= 220 kg", b[4], W::Fattening},
        {13, "  - 220 kg > waga <= 300 kg", b[5], W::Fattening},
        {14, "  - 300 kg > waga <= 450 kg", b[6], W::Fattening},
        {15, "  - 450 kg > waga", b[7], W::Fattening},
        {16, "", "", W::Fattening},
        {17, "Dizevirez krów mlecznych", "24 > Wiek", W::Dairy},
        {18, "", "", W::Dairy},
        {19, "Bydło opasowe do 300 kg", "6 > Wiek <= 8", W::Always},
        {20, "  - waga <= 150 kg", b[8], W::Always},
        {21, "  - 150 kg > waga <= 220 kg", b[9], W::Always},
        {22, "  - 220 kg > waga <= 300 kg", b[10], W::Always},
        {23, "Bydło opasowe ponad 300 kg", "8 > Wiek <= 18", W::Always},
        {24, "  - 300 kg > waga <= 450 kg", b[11], W::Always},
        {25, "  - 450 kg > waga", b[12], W::Always},
        {26, "Cielęta ", "Wiek <= 6", W::Always},
        {27, "  - Cielęta do 150kg", b[13], W::Always},
        {28, "  - Cieleta od 150kg do 220kg", b[14], W::Always},
        {29, "  - Cieleta powyżej 220kg", b[15], W::Always},
        {30, "  - Cielęta (samice)", "Wiek <= 6", W::Always},
        {31, "  - Cielęta (samce)", "Wiek <= 6", W::Always},
        {32, "Jałówki od 6 do 19", "6 > Wiek <= 19", W::Always},
        {33, "Jałówki od 19 do 24", "19 > Wiek <= 24", W::Always},
        {34, "Krowy", "24 > Wiek", W::Always},
        {35, "Byki", "6 > Wiek <= 24", W::Always},
        {36, "Buhaje", "24 > Wiek", W::Always},
        {37, "Krowy mamki z cielętami do 150 kg", "M > 24, C <= 2", W::Always},
        {38, "Krowy mamki z cielętami 150 kg - 220 kg", "M > 24, 2 > C <= 4", W::Always},
        {39, "Krowy mamki z cielętami 220 kg - 300 kg", "M > 24, 4 > C <= 6", W::Always},
        {40, "NIE ROZLICZONE", "", W::Always},
    };
}

// Ids are not renumbered when a block is left out. With all switches off, ids 19 to 40 remain and
// id 19 stands in the first row, which is why rows are looked up by id and never by position. The
// switches add 9, 7 and 2 rows, 40 in all.
std::vector<CatalogueRow> TechGroups::activeCatalogue() const {
    std::vector<CatalogueRow> out;
    for (CatalogueRow& r : catalogue()) {
        const bool on = r.when == CatalogueRow::When::Always ||
                        (r.when == CatalogueRow::When::Suckler && m_switches.dobrKrowMamek) ||
                        (r.when == CatalogueRow::When::Fattening && m_switches.dobrOpasow) ||
                        (r.when == CatalogueRow::When::Dairy && m_switches.dobrKrow);
        // catalogue() returned a temporary list that nobody else holds, so its rows can be moved
        // out instead of copied.
        if (on) out.push_back(std::move(r));
    }
    return out;
}

// The first matching block wins, so the order of the blocks is part of the rules. The main row is
// later counted in Ilosc and the sub rows in IloscPom. For example, an XY animal of type MI,
// direction OP and age 12, with the suckler and fattening switches on, matches no S branch, is
// taken by F1 and, as 12 > 10 with the default threshold, gets the sub row Opasy_Ponad450.
GroupDecision TechGroups::decide(const registry::TZZIInfoClass& animal, int calfAge) const {
    const Traits a = traitsOf(animal);
    const AgeThresholds& t = m_thresholds;
    const int age = a.age;
    GroupDecision d;
    auto take = [&d](const char* step, int row, std::string code, std::string text) {
        d.step = step;
        d.row = row;
        d.code = std::move(code);
        d.text = std::move(text);
    };
    auto sub = [&d](bool when, int row) {
        if (when) d.subRows.push_back(row);
    };

    // The branches exclude each other and their order matters: a heifer aged 7 or 8 is taken by
    // S2, so S5 in effect gets the ages 9 to 19. With the default thresholds age 5 fails S3 (5 <=
    // 3) and is taken by S4 (3 < 5 <= 5).
    if (m_switches.dobrKrowMamek && a.meat()) {
        static const std::string text = "Dizevirez krów mamek, -";
        if (a.female && age > 24) {
            take("S1", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Krowy);
        } else if (age > 6 && age <= 8) {
            take("S2", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Opasy);
        } else if (age <= t.DobrKrowMamekGrp_Cieleta_Do_150KG_Wiek_Do) {
            take("S3", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Do150);
        } else if (t.DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Od < age &&
                   age <= t.DobrKrowMamekGrp_Cieleta_Od_150KG_Do_220KG_Wiek_Do) {
            take("S4", grp::Mamki, "D", text);
            sub(true, grp::Mamki_150_220);
        } else if (t.DobrKrowMamekGrp_Cieleta_Ponad_220KG_Wiek_Od < age && age <= 6) {
            take("S4a", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Ponad220);
        } else if (a.female && age > 6 && age <= 19) {
            take("S5", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Jalowki_6_19);
        } else if (a.female && age > 19 && age <= 24) {
            take("S6", grp::Mamki, "D", text);
            sub(true, grp::Mamki_Jalowki_19_24);
        }
        // The step is still empty when no branch fitted, as for a bull aged 12; such an animal
        // goes on to the later blocks.
        if (!d.step.empty()) return d;
    }

    // Animals over 18 pass on to the general groups. Unlike the branches above, the sub row tests
    // are independent of each other, so thresholds that overlap give several sub rows. By default
    // age 9 gives only Opasy_300_450 (8 < 9 <= 10).
    if (m_switches.dobrOpasow && a.fattening() && age <= 18) {
        take("F1", grp::Opasy, "D", "Dizevirez opasów, -");
        sub(age <= t.DobrOpasowGrp_Do_150KG_Wiek_Do, grp::Opasy_Do150);
        sub(t.DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Od < age &&
                age <= t.DobrOpasowGrp_Od_150KG_Do_220KG_Wiek_Do,
            grp::Opasy_150_220);
        sub(t.DobrOpasowGrp_Od_220KG_Do_300KG_Wiek_Od < age && age <= 8, grp::Opasy_220_300);
        sub(8 < age && age <= t.DobrOpasowGrp_Od_300KG_Do_450KG_Wiek_Do, grp::Opasy_300_450);
        sub(age > t.DobrOpasowGrp_Ponad_450KG_Wiek_Od, grp::Opasy_Ponad450);
        return d;
    }

    if (m_switches.dobrKrow && a.female && age > 24 && a.dairy()) {
        take("M1", grp::Mleczne, "D", "Dizevirez krów mlecznych, 24 > Wiek");
        return d;
    }

    // Fattening animals up to 18 get this far only with dobrOpasow off, since F1 takes them
    // otherwise.
    if (a.fattening() && age <= 8) {
        take("G1", grp::BydloDo300, "X", "Bydło opasowe do 300 kg, 6 > Wiek <= 8");
        sub(age <= t.BydloOpasoweGrp_Do_150KG_Wiek_Do, grp::BydloDo300_Do150);
        sub(t.BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Od < age &&
                age <= t.BydloOpasoweGrp_Od_150KG_Do_220KG_Wiek_Do,
            grp::BydloDo300_150_220);
        sub(t.BydloOpasoweGrp_Od_220KG_Do_300KG_Wiek_Od < age && age <= 8, grp::BydloDo300_220_300);
        return d;
    }
    if (a.fattening() && age > 8 && age <= 18) {
        take("G2", grp::BydloPonad300, "X", "Bydło opasowe ponad 300 kg, 8 > Wiek <= 18");
        sub(8 < age && age <= t.BydloOpasoweGrp_Od_300KG_Do_450KG_Wiek_Do, grp::BydloPonad300_300_450);
        sub(age > t.BydloOpasoweGrp_Ponad_450KG_Wiek_Od, grp::BydloPonad300_Ponad450);
        return d;
    }
    // Fattening calves were taken by an earlier block. The weight band and the sex are noted side
    // by side: with the default thresholds a female aged 4 is counted once in Cieleta and has the
    // sub rows Cieleta_150_220 and Cieleta_Samice.
    if (age <= 6) {
        take("G3", grp::Cieleta, "X", "Cielęta , Wiek <= 6");
        sub(age <= t.CieletaGrp_Do_150KG_Wiek_Do, grp::Cieleta_Do150);
        sub(t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Od < age && age <= t.CieletaGrp_Od_150KG_Do_220KG_Wiek_Do,
            grp::Cieleta_150_220);
        sub(t.CieletaGrp_Ponad_220KG_Wiek_Od < age && age <= 6, grp::Cieleta_Ponad220);
        sub(a.female, grp::Cieleta_Samice);
        sub(a.male, grp::Cieleta_Samce);
        return d;
    }
    if (a.female && age > 6 && age <= 19) {
        take("G4", grp::Jalowki_6_19, "X", "Jałówki od 6 do 19, 6 > Wiek <= 19");
        return d;
    }
    if (a.female && age > 19 && age <= 24) {
        take("G5", grp::Jalowki_19_24, "X", "Jałówki od 19 do 24, 19 > Wiek <= 24");
        return d;
    }

    if (a.female && age > 24) {
        // Suckler cows with calves: the row follows the age of the cow's first calf in the list.
        int calfRow = 0;
        // The age 0, which stands for no calf, and ages above 6 match no range; calfRow stays 0
        // and the cow is counted with Krowy.
        if (calfAge >= 1 && calfAge <= 2)
            calfRow = grp::MamkiZCieletami_Do150;
        else if (calfAge >= 3 && calfAge <= 4)
            calfRow = grp::MamkiZCieletami_150_220;
        else if (calfAge >= 5 && calfAge <= 6)
            calfRow = grp::MamkiZCieletami_220_300;
        if (calfRow != 0) {
            if (oneOf(a.type, {"KO", "MI"}) && oneOf(a.direction, {"OP", "MI", "MIOP", "MLOP"})) {
                static const char* const texts[] = {
                    "Krowy mamki z cielętami do 150 kg, M > 24, C <= 2",
                    "Krowy mamki z cielętami 150 kg - 220 kg, M > 24, 2 > C <= 4",
                    "Krowy mamki z cielętami 220 kg - 300 kg, M > 24, 4 > C <= 6",
                };
                // Indexing by the difference needs the three rows to have consecutive ids in this
                // order: 37, 38 and 39 in the catalogue, so row 38 picks the second text.
                take("K", calfRow, "X", texts[calfRow - grp::MamkiZCieletami_Do150]);
                return d;
            }
            // Not counted there; an unrecognised cow is noted in the row and goes on to the cows.
            sub(a.unrecognisedCow(), calfRow);
        }

        take("G6", grp::Krowy, "X", "Krowy, 24 > Wiek");
        // Such a cow is counted in Ilosc and in IloscPom of the same row, and MD replaces the X.
        // With a calf aged 2 she has two sub rows, MamkiZCieletami_Do150 and Krowy.
        if (a.unrecognisedCow()) {
            d.code = "MD";
            sub(true, grp::Krowy);
        }
        return d;
    }
    if (a.male && age > 6 && age <= 24) {
        take("G7", grp::Byki, "X", "Byki, 6 > Wiek <= 24");
        return d;
    }
    if (a.male && age > 24) {
        take("G8", grp::Buhaje, "X", "Buhaje, 24 > Wiek");
        return d;
    }
    // Only animals older than 6 whose sex code is neither XX nor XY are left. The empty code keeps
    // classify from writing anything into the read-out row, but the animal is still counted.
    take("G9", grp::NieRozliczone, "", "");
    return d;
}

// Works in memory only. The total in slot 0 gets each decision, and a herd slot gets it in
// addition; an animal without a herd slot passes 0 and is counted once.
void TechGroups::count(const GroupDecision& d, int slot) {
    auto add = [&d](PendingCounts& p) {
        auto bump = [&p](std::array<int, grp::NieRozliczone + 1>& counts, int row) {
            // A row outside the catalogue is in no table: nothing to count, as for a missing row.
            if (row < 0 || row > grp::NieRozliczone) return;
            ++counts[static_cast<std::size_t>(row)];
            p.last = row;
            p.any = true;
        };
        // The main row goes first, so that last ends up as the last sub row, if there is one;
        // flushCounts places the cursor by it.
        bump(p.ilosc, d.row);
        for (int r : d.subRows) bump(p.iloscPom, r);
    };
    add(m_pending[0]);
    if (slot > 0) add(m_pending[static_cast<std::size_t>(slot)]);
}

void TechGroups::flushCounts() {
    for (int slot = 0; slot < HerdSlotCount; ++slot) {
        PendingCounts& p = m_pending[static_cast<std::size_t>(slot)];
        if (!p.any) continue;
        const PendingCounts counts = p;
        // Cleared before the table is touched, so that an error on the way cannot lead to the same
        // counts being added again by the next flush.
        p = PendingCounts{};
        MemTable& t = m_tables.mdGT(slot);
        const int fId = t.requireField(fld::ID), fIlosc = t.requireField(fld::Ilosc),
                  fPom = t.requireField(fld::IloscPom);
        WritableScope writable(m_tables, t);
        int lastRow = -1;
        for (int id = 0; id <= grp::NieRozliczone; ++id) {
            const int n = counts.ilosc[static_cast<std::size_t>(id)],
                      pom = counts.iloscPom[static_cast<std::size_t>(id)];
            if (n == 0 && pom == 0) continue;
            const int row = t.find(fId, id);
            if (row < 0) continue;  // a row the switches left out counts nothing
            t.moveTo(row);
            RecordWrite write(t, RecordWrite::Mode::Edit);
            // Added to what the table holds, because a slot can be flushed many times between two
            // fills.
            if (n) t.setValue(fIlosc, t.asInteger(fIlosc) + n);
            if (pom) t.setValue(fPom, t.asInteger(fPom) + pom);
            write.post();
            if (id == counts.last) lastRow = row;
        }
        // The cursor where counting one by one would have left it.
        if (lastRow >= 0) t.moveTo(lastRow);
    }
}

// While a batch is open the group tables lag behind the decisions; their numbers are complete only
// after its end.
void TechGroups::countsDone() {
    if (m_batches == 0) flushCounts();
}

// Batches can nest: only the one that brings the counter to 0 writes the counts. The exception is
// held back because a destructor is noexcept by default, and letting it out would end the program.
TechGroups::CountBatch::~CountBatch() {
    if (--m_groups.m_batches > 0) return;
    try {
        m_groups.flushCounts();
    } catch (const std::exception&) {
        // Integer counts into writable rows do not fail; the error that ended the batch matters.
    }
}

GroupDecision TechGroups::classify(const registry::TZZIInfoClass& animal, int slot, int calfAge) {
    return classify(decide(animal, calfAge), slot);
}

// Set_Rozpatrono writes into the current row, so the cursors of the total and of the herd's table
// must stand on this animal's rows when this is called. With an empty code both rows keep what
// they have.
GroupDecision TechGroups::classify(const GroupDecision& d, int slot) {
    count(d, slot);
    countsDone();
    if (!d.code.empty()) {
        m_tables.Set_Rozpatrono(m_tables.mdRZ00(), d.code, d.text);
        if (slot > 0) m_tables.Set_Rozpatrono(m_tables.mdRZ(slot), d.code, d.text);
    }
    return d;
}

GroupDecision TechGroups::decideFor(const registry::TZZIInfoClass& animal,
                                    const registry::TZZIInfoList& herdAnimals, TDateTime welfareDate) {
    // Decided ahead of the age rules: an animal born after the welfare date goes to NieRozliczone
    // with no code and no sub rows.
    if (bornAfter(animal, welfareDate)) {
        GroupDecision d;
        d.step = "U";
        d.row = grp::NieRozliczone;
        return d;
    }
    int calfAge = 0;
    // The same condition as the cow branch in decide, the only place that uses the calf's age, so
    // other animals skip the lookup.
    if (animal.plec.kod == "XX" && animal.wiek > 24)
        calfAge = cachedCalfAge(animal, herdAnimals, welfareDate);
    return decide(animal, calfAge);
}

GroupDecision TechGroups::classify(const registry::TZZIInfoClass& animal, int slot,
                                   const registry::TZZIInfoList& herdAnimals, TDateTime welfareDate) {
    return classify(decideFor(animal, herdAnimals, welfareDate), slot);
}

bool TechGroups::readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge,
                         const std::string& kod, int slot, const registry::TZZIInfoList& herdAnimals,
                         TDateTime welfareDate, UserInterface& ui) {
    return readOut(animal, shownAge, kod, slot, decideFor(animal, herdAnimals, welfareDate), ui);
}

bool TechGroups::readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge,
                         const std::string& kod, int slot, const CalfAges& calves, UserInterface& ui) {
    return readOut(animal, shownAge, kod, slot, decideFor(animal, calves), ui);
}

// The counterpart of the list version for calves collected beforehand. It is const and leaves
// m_calves alone; both versions must keep the same rules, or the result would depend on which way
// an animal was read.
GroupDecision TechGroups::decideFor(const registry::TZZIInfoClass& animal, const CalfAges& calves) const {
    if (bornAfter(animal, calves.welfareDate())) {
        GroupDecision d;
        d.step = "U";
        d.row = grp::NieRozliczone;
        return d;
    }
    const int calfAge = animal.plec.kod == "XX" && animal.wiek > 24 ? calves.of(animal) : 0;
    return decide(animal, calfAge);
}

// The first calf is the first one added, not the oldest, so the order of the calls decides.
void CalfAges::add(const registry::TZZIInfoClass& calf) {
    // A cow without a number is asked for no calf, so a calf without a mother's is not kept.
    if (calf.numerIdentyfikacyjnyMatki.empty() || bornAfter(calf, m_welfareDate)) return;
    // The first calf of a mother is kept.
    m_firstCalf.try_emplace(calf.numerIdentyfikacyjnyMatki, calf.dataUrodzenia);
}

// Gives 0 for a cow without a number or without a calf, which decide takes as no calf.
int CalfAges::of(const registry::TZZIInfoClass& cow) const {
    if (cow.numerIdentyfikacyjnyZwierzecia.empty()) return 0;
    const auto it = m_firstCalf.find(cow.numerIdentyfikacyjnyZwierzecia);
    return it == m_firstCalf.end() ? 0 : MyMonthsBetween(m_welfareDate, it->second);
}

// The code and text go in with the new row, so classify is not needed afterwards. The total's row
// is written before the herd's, and a failure of either returns false with nothing counted.
bool TechGroups::readOut(const registry::TZZIInfoClass& animal, std::optional<int> shownAge,
                         const std::string& kod, int slot, const GroupDecision& d, UserInterface& ui) {
    MemTable& total = m_tables.mdRZ00();
    if (!m_tables.mdRZ_Add(total, animal, shownAge, kod, false, ui, d.code, d.text)) return false;
    if (slot != 0 &&
        !m_tables.mdRZ_Add(m_tables.mdRZ(slot), animal, shownAge, kod, std::nullopt, ui, d.code, d.text)) {
        // The total's row stays, unclassified, as it was before the herd's row was tried.
        if (!d.code.empty()) {
            // No WritableScope is needed here, because the total read-out table stays writable.
            // The edit relies on the cursor still standing on the row just appended.
            RecordWrite row(total, RecordWrite::Mode::Edit);
            total.setValue(total.requireField(fld::Rozpatrzono), FieldValue{});
            total.setValue(total.requireField(fld::GdzieRozpatrzono), FieldValue{});
            row.post();
        }
        return false;
    }
    // Counted only once both rows are in.
    count(d, slot);
    countsDone();
    return true;
}

// Builds an index from mother to first calf once per herd list, so that each further cow costs one
// lookup instead of a pass through the list. The check for an empty list must come first, since
// front() and back() need at least one animal.
int TechGroups::cachedCalfAge(const registry::TZZIInfoClass& cow, const registry::TZZIInfoList& herdAnimals,
                              TDateTime welfareDate) {
    if (cow.numerIdentyfikacyjnyZwierzecia.empty() || herdAnimals.empty()) return 0;
    CalfIndex& c = m_calves;
    // The address and size alone could match a new list that was given the same memory, so the ids
    // of the first and last animal are compared too. The welfare date belongs to the key because
    // it decides which calves are left out.
    const bool same = c.data == herdAnimals.data() && c.size == herdAnimals.size() &&
                      c.welfareDate == welfareDate &&
                      c.firstId == herdAnimals.front().numerIdentyfikacyjnyZwierzecia &&
                      c.lastId == herdAnimals.back().numerIdentyfikacyjnyZwierzecia;
    if (!same) {
        c.data = herdAnimals.data();
        c.size = herdAnimals.size();
        c.welfareDate = welfareDate;
        c.firstId = herdAnimals.front().numerIdentyfikacyjnyZwierzecia;
        c.lastId = herdAnimals.back().numerIdentyfikacyjnyZwierzecia;
        c.firstCalf.clear();
        for (std::size_t i = 0; i < herdAnimals.size(); ++i)
            if (!bornAfter(herdAnimals[i], welfareDate))
                c.firstCalf.emplace(herdAnimals[i].numerIdentyfikacyjnyMatki, i);  // keeps the first
    }
    const auto it = c.firstCalf.find(cow.numerIdentyfikacyjnyZwierzecia);
    if (it == c.firstCalf.end()) return 0;
    // The index holds positions, not pointers, and they are valid here because the list was just
    // matched with the one they were made from.
    return MyMonthsBetween(welfareDate, herdAnimals[it->second].dataUrodzenia);
}

// Searches the list directly, without the cache, by the same rules as cachedCalfAge: the first
// calf in list order that was not born after the welfare date, and 0 when there is none. It takes
// a full pass for a cow without a calf.
int TechGroups::calfAgeFor(const registry::TZZIInfoClass& cow, const registry::TZZIInfoList& herdAnimals,
                           TDateTime welfareDate) {
    if (cow.numerIdentyfikacyjnyZwierzecia.empty()) return 0;
    for (const registry::TZZIInfoClass& a : herdAnimals)
        if (a.numerIdentyfikacyjnyMatki == cow.numerIdentyfikacyjnyZwierzecia && !bornAfter(a, welfareDate))
            return MyMonthsBetween(welfareDate, a.dataUrodzenia);
    return 0;
}

}  // namespace kv::core
