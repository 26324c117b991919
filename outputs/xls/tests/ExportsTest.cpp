/*
 * Exercises the exports of animals, groups and filtered grid rows from filled result tables to the
 * files on disk. The fixture supplies two small herds, fixed dates that make file names
 * predictable, and a recording user interface in place of boxes and desktop. Workbooks are read
 * back through a separate reader and compared by cell kind and value, the CSV byte by byte.
 * Failures are checked by what they leave behind: one message, no question and no file in the
 * folder.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "outputs/xls/Exports.h"
#include "outputs/xls/tests/XlsReadBack.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv {
namespace {

using nlohmann::json;
using test::readFileBytes;
using test::readWorkbook;
using test::TempFolder;

using test::RecordingUi;

// One animal as the tests describe it; addAnimal spreads it over the table's fields. An empty
// `urodzenie` leaves the birth date unset, and `matka` is 1 or 0 so that the sheets can sum it.
struct Animal {
    std::string numer, plec;
    std::optional<TDateTime> urodzenie;
    int wiek;
    std::string typ, kierunek, gdzie, rozp;
    int matka;
};

// Cells as xlrd reports them.
json T(const std::string& s) {
    return {{"k", "text"}, {"v", s}};
}
json N(double v) {
    return {{"k", "number"}, {"v", v}};
}
json B(bool v) {
    return {{"k", "bool"}, {"v", v}};
}
json D(TDateTime v) {
    return {{"k", "date"}, {"v", v}};
}
// A cell that is present in the sheet but has no value, which is how the exports write a missing
// date or count.
json K() {
    return {{"k", "blank"}, {"v", ""}};
}
// A place with no cell at all, as between the totals of a footer. It is a different kind from K,
// so the two cannot stand in for each other in a comparison.
json E() {
    return {{"k", "empty"}, {"v", ""}};
}

// Keeps only the kind and value of each cell, so that other details the reader reports, such as
// "date", do not upset the comparison with T, N and the others.
json rowOf(const json& book, size_t sheet, size_t row) {
    json out = json::array();
    for (const auto& c : book["sheets"][sheet]["rows"][row]) out.push_back({{"k", c["k"]}, {"v", c["v"]}});
    return out;
}

// The names in the order of the sheets, so comparing the list checks the order as well.
std::vector<std::string> sheetNames(const json& book) {
    std::vector<std::string> names;
    for (const auto& s : book["sheets"]) names.push_back(s["name"]);
    return names;
}

// Each test gets a fresh folder, empty tables and an empty message record. The options are
// complete after SetUp; tests that need another folder, producer or time change them in place.
class XlsExports : public testing::Test {
  protected:
    void SetUp() override {
        options.folder = dir.path().string();
        options.producer = "12345678";
        // The welfare date and the time of the export both go into file names. With these values
        // an animal workbook ends in "2023-05-15 2023-06-01 10_11_12.XLS".
        options.welfareDate = EncodeDate(2023, 5, 15);
        options.now = EncodeDate(2023, 6, 1) + EncodeTime(10, 11, 12, 0);
        // Records the path instead of starting an application, so a test can tell whether the file
        // would have been opened.
        options.openFile = [this](const std::string& p) { opened.push_back(p); };
    }

    // Adds the animal to a single table. Slot 0 is the total, the others are herds, so an animal
    // of a herd has to be added twice, to the total and to its herd's slot, as fillTwoHerds does.
    void addAnimal(int slot, const Animal& a, const std::string& kod) {
        core::MemTable& t = tables.mdRZ(slot);
        core::WritableScope w(tables, t);
        t.append();
        t.setString(core::fld::NumerIdentyfikacyjny, a.numer);
        t.setString(core::fld::Plec, a.plec);
        // Without a birth date the field is not touched, and the workbooks then show a blank cell.
        if (a.urodzenie) t.setDate(core::fld::DataUrodzenia, *a.urodzenie);
        t.setInteger(core::fld::Wiek, a.wiek);
        t.setString(core::fld::TypUzytkowy, a.typ);
        t.setString(core::fld::KierunekUzytkowania, a.kierunek);
        t.setString(core::fld::GdzieRozpatrzono, a.gdzie);
        t.setString(core::fld::Rozpatrzono, a.rozp);
        t.setInteger(core::fld::CzyMatka, a.matka);
        t.setString(core::fld::STADO, kod);
        // Only the total gets these fields; the filtered workbook and the CSV, which work from the
        // total, need them.
        if (slot == 0) {
            // The tick follows `matka`, so the filtered workbook gets both a true and a false one
            // from the same herds.
            t.setBoolean(core::fld::ZAZNACZONE, a.matka == 1);
            t.setDate(core::fld::DataPrzybycia, EncodeDate(2020, 1, 2));
            t.setString(core::fld::Rasa, "HO");
            t.setString(core::fld::NumerDzialalnosci, "12345678-" + kod);
            // Makes a value unlike the animal's own number: PL005001 gives "PL00PL005001", which
            // shows in the CSV that the two columns are not mixed up.
            t.setString(core::fld::NumerIdentyfikacyjnyMatki, "PL00" + a.numer);
            t.setString(core::fld::IloscOznakowan, "2");
        }
        t.post();
    }

    // A count passed as nullopt stays unset rather than 0: its cell comes out blank and adds
    // nothing to the sum.
    void addGroup(int slot, int id, const std::string& gt, const std::string& zakres,
                  std::optional<int> ilosc, std::optional<int> pom) {
        core::MemTable& t = tables.mdGT(slot);
        core::WritableScope w(tables, t);
        t.append();
        t.setInteger(core::fld::ID, id);
        t.setString(core::fld::GT, gt);
        t.setString(core::fld::ZakresWieku, zakres);
        if (ilosc) t.setInteger(core::fld::Ilosc, *ilosc);
        if (pom) t.setInteger(core::fld::IloscPom, *pom);
        t.setString(core::fld::STADO, "001");
        t.post();
    }

    // Two herds, "001" with two animals and "002" with one; the total holds all three.
    void fillTwoHerds() {
        const Animal a1{"PL005001", "Samica", EncodeDate(2020, 3, 4), 38, "MI", "ML", "Krowy mleczne",
                        "M",        1};
        const Animal a2{"PL005002", "Samiec", std::nullopt, 7, "OP", "OP", "Cielęta", "C", 0};
        const Animal a3{"PL005003", "Samica", EncodeDate(2019, 12, 31), 40, "MI", "ML", "Krowy mleczne",
                        "M",        1};
        // The order of these calls decides the slots: "001" gets slot 1 and "002" slot 2, the
        // numbers used below.
        tables.takeSlot("001");
        tables.takeSlot("002");
        // The total receives the animals as records 0, 1 and 2. The tests that pass row indices
        // rely on this order.
        addAnimal(0, a1, "001");
        addAnimal(1, a1, "001");
        addAnimal(0, a2, "001");
        addAnimal(1, a2, "001");
        addAnimal(0, a3, "002");
        addAnimal(2, a3, "002");
        // Out of ID order on purpose: the table keeps ID order and so must the sheet.
        addGroup(0, 2, "Krowy", "> 24", 2, 1);
        addGroup(0, 1, "Cielęta", "0 - 6", 1, std::nullopt);
        // Has neither count, so its row ends in two blank cells and shows that a sum passes over
        // them.
        addGroup(0, 3, "Byki", "> 24", std::nullopt, std::nullopt);
        addGroup(1, 1, "Cielęta", "0 - 6", 1, std::nullopt);
        addGroup(1, 2, "Krowy", "> 24", 1, 4);
        addGroup(2, 2, "Krowy", "> 24", 1, std::nullopt);
    }

    // Counts every entry in the folder, so a result of 0 also rules out leftovers of an unfinished
    // write.
    size_t filesInFolder() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++n;
        return n;
    }

    // Declared first and therefore destroyed last, after the members that were used with the
    // folder.
    TempFolder dir;
    core::ResultTables tables;
    xls::ExportOptions options;
    RecordingUi ui;
    std::vector<std::string> opened;
};

const json kAnimalHeader = json::array({T("NumerIdentyfikacyjny"), T("DataUrodzenia"), T("Wiek"),
                                        T("TypUzytkowy"), T("KierunekUzytkowania"), T("Rozpatrzono"),
                                        T("GdzieRozpatrzono"), T("CzyMatka"), T("Płeć")});
const json kGroupHeader =
    json::array({T("Grupa technologiczna"), T("ZakresWieku"), T("Ilosc"), T("Inf. dod.")});

// The parameters follow the sheet's columns, where `rozp` comes before `gdzie`, the reverse of
// their order in Animal. The birth date is passed as a cell because it may be text or blank.
json animalRow(const std::string& numer, json urodzenie, int wiek, const std::string& typ,
               const std::string& kier, const std::string& rozp, const std::string& gdzie, int matka,
               const std::string& plec) {
    return json::array({T(numer), urodzenie, N(wiek), T(typ), T(kier), T(rozp), T(gdzie), N(matka), T(plec)});
}

// The birth date is a text cell in this workbook, while the filtered workbook writes a real date.
const json kA1 = animalRow("PL005001", T("2020-03-04"), 38, "MI", "ML", "M", "Krowy mleczne", 1, "Samica");
const json kA2 = animalRow("PL005002", K(), 7, "OP", "OP", "C", "Cielęta", 0, "Samiec");
const json kA3 = animalRow("PL005003", T("2019-12-31"), 40, "MI", "ML", "M", "Krowy mleczne", 1, "Samica");

// The count stands beside the label and the sum under CzyMatka, the eighth column. For all three
// animals, with `matka` 1, 0 and 1, this is animalFooter(3, 2).
json animalFooter(int count, int sum) {
    return json::array({T("Ilość:"), N(count), E(), E(), E(), E(), E(), N(sum), E()});
}

TEST_F(XlsExports, AnimalWorkbookFollowsTheHerdChoice) {
    fillTwoHerds();
    // The three forms of the choice: "ALL" gives the total and a sheet for each herd, "000" the
    // total alone, and a herd code only that herd's sheet.
    const struct {
        const char* choice;
        std::vector<std::string> sheets;
        std::vector<json> content;  // rows of each sheet
    } cases[] = {
        {"ALL",
         {"Ogółem", "001", "002"},
         {json::array({kAnimalHeader, kA1, kA2, kA3, animalFooter(3, 2)}),
          json::array({kAnimalHeader, kA1, kA2, animalFooter(2, 1)}),
          json::array({kAnimalHeader, kA3, animalFooter(1, 1)})}},
        {"000", {"Ogółem"}, {json::array({kAnimalHeader, kA1, kA2, kA3, animalFooter(3, 2)})}},
        {"002", {"002"}, {json::array({kAnimalHeader, kA3, animalFooter(1, 1)})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Messages are cleared for each choice but questions are not, so the check after the loop
        // finds one question for each of the three rounds.
        ui.messages.clear();
        const auto path = xls::exportAnimalWorkbook(tables, c.choice, options, ui);
        ASSERT_TRUE(path.has_value());
        // The time is fixed, so every round writes to the same name and replaces the workbook of
        // the round before.
        EXPECT_EQ(*path, dir.path().string() + "/Zwierzęta-12345678 2023-05-15 2023-06-01 10_11_12.XLS");
        const json book = readWorkbook(*path);
        ASSERT_FALSE(book.is_null());
        EXPECT_EQ(sheetNames(book), c.sheets);
        EXPECT_TRUE(book["sheets"][0]["selected"]);
        for (size_t s = 0; s < c.content.size(); ++s) {
            // Has to stop the test on a mismatch, as the loop below reads the rows by index.
            ASSERT_EQ(book["sheets"][s]["rows"].size(), c.content[s].size()) << "sheet " << s;
            for (size_t r = 0; r < c.content[s].size(); ++r)
                EXPECT_EQ(rowOf(book, s, r), c.content[s][r]) << "sheet " << s << " row " << r;
        }
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Informacja");
        EXPECT_EQ(ui.messages[0].text, "Zapisano do: " + *path);
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    }
    EXPECT_EQ(ui.questions, std::vector<std::string>(3, "Pytanie|Czy otworzyć stworzony plik?"));
    // The question was put each time but not answered with Yes, so nothing may be opened.
    EXPECT_TRUE(opened.empty());
}

TEST_F(XlsExports, YesOpensTheWrittenFile) {
    fillTwoHerds();
    // The recording interface now answers the question with Yes.
    ui.answer = true;
    const auto path = xls::exportGroupWorkbook(tables, "ALL", options, ui);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(opened, std::vector<std::string>{*path});
}

TEST_F(XlsExports, UnknownHerdCodeWritesNothing) {
    fillTwoHerds();
    // The code is compared as typed: a blank in front makes it another code.
    for (const char* choice : {"003", " 001", ""}) {
        SCOPED_TRACE(choice);
        ui.messages.clear();
        EXPECT_FALSE(xls::exportAnimalWorkbook(tables, choice, options, ui).has_value());
        EXPECT_FALSE(xls::exportGroupWorkbook(tables, choice, options, ui).has_value());
        // One message from each of the two exports.
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text, std::string("Brak stada o kodzie: ") + choice);
        EXPECT_EQ(ui.messages[0].title, "Błąd...");
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    }
    // An unknown code is found out before anything is created, and without a file there is nothing
    // to ask about.
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_TRUE(ui.questions.empty());
}

// An empty selection is not the same as empty tables: the total holds animals, so a workbook is
// written, with the header and a footer counting 0.
TEST_F(XlsExports, NoRowsOfTheGridGiveHeaderAndZeroFooter) {
    fillTwoHerds();
    const auto path = xls::exportFilteredWorkbook(tables, {}, options, ui);
    ASSERT_TRUE(path);
    const json a = readWorkbook(*path);
    ASSERT_FALSE(a.is_null());
    ASSERT_EQ(a["sheets"][0]["rows"].size(), 2u);
    EXPECT_EQ(rowOf(a, 0, 1), json::array({T("Ilość:"), E(), E(), N(0), E(), E(), E(), E(), E(), N(0), E()}));
}

// Before any download, and after "Czyszczenie danych" (read-out tables emptied, herd codes
// gone, the slots in use and the group catalogue left), there is nothing to export.
TEST_F(XlsExports, NothingDownloadedWritesNoFile) {
    // Rebuilds the state after clearing: the slots are taken but have no codes, and the only
    // record is a catalogue group without counts.
    core::ResultTables cleared;
    cleared.takeSlot("001");
    cleared.takeSlot("002");
    cleared.resetSlotCodes();
    {
        core::MemTable& gt = cleared.mdGT(0);
        core::WritableScope w(cleared, gt);
        gt.append();
        gt.setInteger(core::fld::ID, 26);
        gt.setString(core::fld::GT, "Cielęta ");
        // The group must not pass for data: it has an ID and a name, but no count was ever set.
        gt.post();
    }
    using Export = std::function<bool(const core::ResultTables&)>;
    // Brings the exports to one signature that tells whether something was written. The CSV export
    // returns a plain string instead of an optional, so there an empty path stands for nothing
    // written.
    const std::vector<std::pair<const char*, Export>> exports{
        {"animals ALL",
         [&](const core::ResultTables& t) {
             return xls::exportAnimalWorkbook(t, "ALL", options, ui).has_value();
         }},
        {"animals 000",
         [&](const core::ResultTables& t) {
             return xls::exportAnimalWorkbook(t, "000", options, ui).has_value();
         }},
        {"groups ALL",
         [&](const core::ResultTables& t) {
             return xls::exportGroupWorkbook(t, "ALL", options, ui).has_value();
         }},
        {"groups 000",
         [&](const core::ResultTables& t) {
             return xls::exportGroupWorkbook(t, "000", options, ui).has_value();
         }},
        {"filtered",
         [&](const core::ResultTables& t) {
             return xls::exportFilteredWorkbook(t, {}, options, ui).has_value();
         }},
        {"csv",
         [&](const core::ResultTables& t) { return !xls::exportFilteredCsv(t, {}, options, ui).empty(); }},
    };
    // Runs each export on the untouched tables of the fixture and on the cleared ones; the trace
    // names the pair that failed.
    for (const core::ResultTables* t : {&tables, &cleared}) {
        for (const auto& [name, run] : exports) {
            SCOPED_TRACE(std::string(name) + (t == &tables ? " (fresh)" : " (cleared)"));
            ui.messages.clear();
            EXPECT_FALSE(run(*t));
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].title, "Informacja");
            EXPECT_EQ(ui.messages[0].text, "Brak danych do eksportu");
            EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
        }
    }
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_TRUE(ui.questions.empty());
}

// A slot without a herd code has no sheet rather than one under a made-up name.
TEST_F(XlsExports, SlotWithoutHerdCodeGetsNoSheet) {
    fillTwoHerds();
    // The slot and its animals stay; only the code is gone.
    tables.slot(2).kod.clear();
    // Both exports have the same signature, so one loop can call them through a function pointer.
    for (auto run : {xls::exportAnimalWorkbook, xls::exportGroupWorkbook}) {
        const auto path = run(tables, "ALL", options, ui);
        ASSERT_TRUE(path);
        const json book = readWorkbook(*path);
        ASSERT_FALSE(book.is_null());
        EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Ogółem", "001"}));
    }
    ui.messages.clear();
    // An empty choice must not match the slot whose code is empty now. It is reported like any
    // unknown code.
    EXPECT_FALSE(xls::exportAnimalWorkbook(tables, "", options, ui));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Brak stada o kodzie: ");
}

TEST_F(XlsExports, GroupWorkbookSumsIloscAndIsReplacedByALaterExport) {
    fillTwoHerds();
    const auto first = xls::exportGroupWorkbook(tables, "ALL", options, ui);
    ASSERT_TRUE(first.has_value());
    // The group workbook's name has no export time, unlike that of the animals, so a later export
    // for the same producer and welfare date meets the same file.
    EXPECT_EQ(*first, dir.path().string() + "/Grupy-12345678 2023-05-15.XLS");

    // A later export for the same producer and welfare date, at another time, with other counts.
    {
        core::MemTable& t = tables.mdGT(0);
        core::WritableScope w(tables, t);
        // The first record is Cielęta with ID 1, although Krowy was added before it, because the
        // table keeps ID order. Its count goes from 1 to 5.
        t.first();
        t.edit();
        t.setInteger(core::fld::Ilosc, 5);
        t.post();
    }
    // One hour later, as a TDateTime counts in days.
    options.now += 1.0 / 24;
    const auto second = xls::exportGroupWorkbook(tables, "ALL", options, ui);
    // The same path and a single file in the folder together show that the old workbook was
    // replaced.
    ASSERT_EQ(second, first);
    EXPECT_EQ(filesInFolder(), 1u);

    const json book = readWorkbook(*second);
    ASSERT_FALSE(book.is_null());
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Ogółem", "001", "002"}));
    // The sum is 5 + 2 = 7, with the missing count of Byki adding nothing.
    const json expected = json::array({
        kGroupHeader, json::array({T("Cielęta"), T("0 - 6"), N(5), K()}),
        json::array({T("Krowy"), T("> 24"), N(2), N(1)}), json::array({T("Byki"), T("> 24"), K(), K()}),
        json::array({E(), T("Suma:"), N(7), E()}),  // IloscPom is not summed
    });
    ASSERT_EQ(book["sheets"][0]["rows"].size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(rowOf(book, 0, r), expected[r]) << "row " << r;
    // Herd "001" has two groups, so its footer is row 3. The counts 1 + 1 give 2, and the 4 in its
    // last column stays out.
    EXPECT_EQ(rowOf(book, 1, 3), json::array({E(), T("Suma:"), N(2), E()}));
}

TEST_F(XlsExports, FilteredWorkbookTakesTheGridRowsInTheirOrder) {
    fillTwoHerds();
    // The grid shows the third and the first animal, in that order; 7 is a stale index.
    const auto path = xls::exportFilteredWorkbook(tables, {2, 0, 7}, options, ui);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path,
              dir.path().string() + "/Zwierzęta FILTROWANE-12345678 2023-05-15 2023-06-01 10_11_12.XLS");
    const json book = readWorkbook(*path);
    ASSERT_FALSE(book.is_null());
    EXPECT_EQ(sheetNames(book), std::vector<std::string>{"Ogółem"});
    // Index 2 is PL005003 and index 0 is PL005001; index 7 lies past the three records and is
    // skipped. The footer therefore counts 2, and the CzyMatka values 1 + 1 also give 2.
    const json expected = json::array({
        json::array({T("Zaznaczone"), T("Stado"), T("NumerIdentyfikacyjny"), T("DataUrodzenia"), T("Wiek"),
                     T("TypUzytkowy"), T("KierunekUzytkowania"), T("Rozpatrzono"), T("GdzieRozpatrzono"),
                     T("CzyMatka"), T("Płeć")}),
        json::array({B(true), T("002"), T("PL005003"), D(EncodeDate(2019, 12, 31)), N(40), T("MI"), T("ML"),
                     T("M"), T("Krowy mleczne"), N(1), T("Samica")}),
        json::array({B(true), T("001"), T("PL005001"), D(EncodeDate(2020, 3, 4)), N(38), T("MI"), T("ML"),
                     T("M"), T("Krowy mleczne"), N(1), T("Samica")}),
        json::array({T("Ilość:"), E(), E(), N(2), E(), E(), E(), E(), E(), N(2), E()}),
    });
    ASSERT_EQ(book["sheets"][0]["rows"].size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(rowOf(book, 0, r), expected[r]) << "row " << r;
    // rowOf leaves out the "date" key, so the day the reader makes of the cell is checked
    // separately.
    EXPECT_EQ(book["sheets"][0]["rows"][1][3]["date"], "2019-12-31");

    // A blank birth date and a false tick keep their kinds.
    const auto second = xls::exportFilteredWorkbook(tables, {1}, options, ui);
    const json b2 = readWorkbook(*second);
    ASSERT_FALSE(b2.is_null());
    // Index 1 is PL005002, whose `matka` is 0 and whose birth date was never set.
    EXPECT_EQ(rowOf(b2, 0, 1)[0], B(false));
    EXPECT_EQ(rowOf(b2, 0, 1)[3], K());
}

TEST_F(XlsExports, CsvBytes) {
    fillTwoHerds();
    // A quote inside a value is doubled, so that the value cannot end early.
    {
        core::MemTable& t = tables.mdRZ(0);
        // Record 1 is PL005002, which the export below writes first.
        t.moveTo(1);
        t.edit();
        t.setString(core::fld::RodzajDawcy, "a\"b");
        t.post();
    }
    options.producer = "12345678";
    // The rows follow the order of the indices and LP is counted anew, so record 1 gets "1" and
    // record 0 gets "2".
    const std::string path = xls::exportFilteredCsv(tables, {1, 0}, options, ui);
    EXPECT_EQ(path, dir.path().string() + "/Zwierzęta-12345678 2023-05-15 2023-06-01 10_11_12.CSV");
    // Polish letters take one byte each here, not the two of UTF-8. Some literals are split after
    // an escape because a following "e" or "c" would be read as another hex digit. The header is
    // unquoted, every value is quoted, and each line ends in a semicolon and CR LF.
    const std::string expected =
        "LP;NrProducenta;Rasa;P\xB3"
        "e\xE6;NrZwierz\xEA"
        "cia;Grupatechnologiczna;DataUrodzenia;Wiek;TypUzytkowy;"
        "KierunekUzytkowania;CzyMatka;DataPrzybycia;DataWyrejestrowania;RodzajDawczyni;RodzajDawcy;"
        "NumerDzialalnosci;NumerIdentyfikacyjnyMatki;NumerIdentyfikacyjnyDawczyni;NumerIdentyfikacyjnyDawcy;"
        "IloscOznakowan;\r\n"
        "\"1\";\"12345678\";\"HO\";\"Samiec\";\"PL005002\";\"Ciel\xEAta\";\"\";\"7\";\"OP\";\"OP\";\"0\";"
        "\"2020-01-02\";\"\";\"\";\"a\"\"b\";\"12345678-001\";\"PL00PL005002\";\"\";\"\";\"2\";\r\n"
        "\"2\";\"12345678\";\"HO\";\"Samica\";\"PL005001\";\"Krowy "
        "mleczne\";\"2020-03-04\";\"38\";\"MI\";\"ML\";"
        "\"1\";\"2020-01-02\";\"\";\"\";\"\";\"12345678-001\";\"PL00PL005001\";\"\";\"\";\"2\";\r\n";
    EXPECT_EQ(readFileBytes(path), expected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Zapisano do: " + path);
    // Unlike the workbooks, the CSV is only announced; no question about opening it follows.
    EXPECT_TRUE(ui.questions.empty());
    // The time is part of the CSV's name, so the next export gets a file of its own.
    options.now += 1.0 / 24;

    // A grid row whose number occurs twice in the total table is written from the first record
    // with that number.
    {
        const Animal dup{"PL005001", "Samiec", std::nullopt, 1, "OP", "OP", "Cielęta", "C", 0};
        // Becomes record 3 of the total, with the number of record 0 but other data.
        addAnimal(0, dup, "002");
    }
    // The row asked for is the duplicate, yet the line must show the first record: "Samica" and
    // age 38, not "Samiec" and 1. The header is cut off after its line end, two characters long.
    const std::string again = readFileBytes(xls::exportFilteredCsv(tables, {3}, options, ui));
    EXPECT_EQ(again.substr(again.find("\r\n") + 2),
              "\"1\";\"12345678\";\"HO\";\"Samica\";\"PL005001\";\"Krowy mleczne\";\"2020-03-04\";\"38\";"
              "\"MI\";\"ML\";\"1\";\"2020-01-02\";\"\";\"\";\"\";\"12345678-001\";\"PL00PL005001\";\"\";\"\";"
              "\"2\";\r\n");

    // A CSV folder that does not exist is an input/output error.
    options.folder = (dir.path() / "nie-ma").string();
    // The CSV export lets the error out to its caller, whereas the workbook exports turn a failed
    // save into a message.
    EXPECT_THROW(xls::exportFilteredCsv(tables, {0}, options, ui), IoError);
}

TEST_F(XlsExports, ProducerNumberCannotLeaveTheExportFolder) {
    // Letters and digits stay, Polish letters included; separators, dots, blanks, wildcards and
    // the hyphen are dropped. So "12 34:56\78*?" becomes "12345678", and an empty number stays
    // empty.
    const struct {
        const char* typed;
        const char* inName;
    } cases[] = {
        {"12345678", "12345678"},
        {"../../etc/x", "etcx"},
        {"12 34:56\\78*?", "12345678"},
        {"Łódź-01", "Łódź01"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xls::exportFileProducer(c.typed), c.inName) << c.typed;

    fillTwoHerds();
    // Used as a path this would lead out of the folder; reduced by the rule above, only "x" is
    // left.
    options.producer = "../x/..";
    const auto path = xls::exportGroupWorkbook(tables, "000", options, ui);
    ASSERT_TRUE(path.has_value());
    // The parent must be the export folder itself, not merely some folder below it.
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), dir.path());
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(XlsExports, WorkbookThatCannotBeSavedIsReportedNotAnnounced) {
    fillTwoHerds();
    // The folder does not exist, so the save has to fail for each of the three workbooks.
    options.folder = (dir.path() / "nie-ma").string();
    for (int kind = 0; kind < 3; ++kind) {
        ui.messages.clear();
        const auto path = kind == 0   ? xls::exportAnimalWorkbook(tables, "ALL", options, ui)
                          : kind == 1 ? xls::exportGroupWorkbook(tables, "ALL", options, ui)
                                      : xls::exportFilteredWorkbook(tables, {0, 1}, options, ui);
        EXPECT_FALSE(path.has_value());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Błąd...");
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
        // Checks only how the text begins, since the reason after the prefix depends on the
        // failure.
        EXPECT_EQ(ui.messages[0].text.rfind("Nie zapisano pliku: ", 0), 0u) << ui.messages[0].text;
    }
    EXPECT_TRUE(ui.questions.empty());

    // More rows than an XLS sheet holds is refused the same way, before anything is written.
    options.folder = dir.path().string();
    ui.messages.clear();
    // The header and footer count as rows too: 65535 + 2 = 65537 is one more than a sheet holds,
    // while 65534 + 2 = 65536 just fits. Repeating index 0 is enough, as the same record may be
    // written many times.
    EXPECT_FALSE(xls::exportFilteredWorkbook(tables, std::vector<int>(65535, 0), options, ui).has_value());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("Nie zapisano pliku: ", 0), 0u) << ui.messages[0].text;
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_TRUE(xls::exportFilteredWorkbook(tables, std::vector<int>(65534, 0), options, ui).has_value());
}

TEST_F(XlsExports, CsvFolderComesFromTheProgramSettings) {
    // These settings are global to the program, so they are put back at the end for the other
    // tests. The checks in between are EXPECTs, which do not leave the function when they fail.
    const std::string savedData = Path_DATA, savedAlias = AppAlias, savedExport = Path_EXPORT;
    Path_DATA = dir.path().string() + "/";
    AppAlias = "KV_DSB";
    Path_EXPORT = "/eksport/";
    // Without an entry in the settings the general export folder applies.
    EXPECT_EQ(xls::csvExportFolder(), "/eksport/");
    // A folder from the settings comes first, and the slash missing at its end is added.
    IniFile(ProgramIni()).writeString("PATHS", "CSV", "/dane/csv");
    EXPECT_EQ(xls::csvExportFolder(), "/dane/csv/");
    // An empty entry counts as none, so the general folder is back.
    IniFile(ProgramIni()).writeString("PATHS", "CSV", "");
    EXPECT_EQ(xls::csvExportFolder(), "/eksport/");
    Path_DATA = savedData;
    AppAlias = savedAlias;
    Path_EXPORT = savedExport;
}

}  // namespace
}  // namespace kv
