// The download against the registry stand-in: which herds get slots, what goes to the logs and
// to the message boxes, where a herd stops, and that fetching details ahead changes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/download/ResultJson.h"
#include "app/download/tests/DownloadFixture.h"
#include "framework/core/AppPaths.h"
#include "registry/RegistryMessages.h"

namespace kv::download::test {
namespace {

// The group thresholds come from the program settings file: an empty data folder gives the
// defaults, whatever the machine running the tests has.
class EmptyDataFolder : public ::testing::Environment {
  public:
    // GoogleTest calls this once before the first test, so the settings are in place by the time a
    // DownloadRun is built. The process id in the folder name keeps two test processes running at
    // the same time from sharing, or removing, each other's folder. The slash is appended because
    // path::string() does not end in one here.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("kv_dl_data_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        Path_DATA = m_dir.string() + "/";
    }
    // Removes the folder with whatever was written into it. remove_all accepts a folder that is
    // already gone, so this also holds when nothing is left to delete.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

  private:
    std::filesystem::path m_dir;
};
// Registered while the program's globals are initialised, which is before RUN_ALL_TESTS starts the
// environments. GoogleTest takes ownership of the object and deletes it, so the pointer kept here
// must not be deleted.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new EmptyDataFolder);

// Builds a fault rule for the details of one animal. The query entry ties it to that animal's
// number, so the details of the others are answered from the registry data as usual.
nlohmann::json detailsFault(const std::string& number, int status, const std::string& body) {
    return {{"method", "GET"},
            {"path", DetailsPath},
            {"query", {{"numerIdentyfikacyjnyZwierzecia", number}}},
            {"status", status},
            {"body", body}};
}

// Builds a fault rule for the animal list of one herd. Tests name herds by their short code, such
// as "001", while requests carry the full number, so the code goes through herdNumber first.
// Erasing "query" from the result makes the rule meet every herd, which a later test relies on.
nlohmann::json animalsFault(const std::string& herdCode, int status, const std::string& body,
                            const std::string& contentType = "application/json") {
    return {{"method", "GET"},
            {"path", AnimalsPath},
            {"query", {{"numerDzialalnosci", RegistryData::herdNumber(herdCode)}}},
            {"status", status},
            {"body", body},
            {"contentType", contentType}};
}

// Numbers run from 1, so cows("PL1", 6) gives PL11 to PL16. The birth month is i % 9 + 1, which
// stays between 1 and 9 (i = 1 gives 02, i = 9 gives 01), so the fixed "0" before it yields a
// valid date for any count. All are born in 2019, far above the 14 months from which details are
// read.
std::vector<AnimalSpec> cows(const std::string& prefix, int count) {
    std::vector<AnimalSpec> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({prefix + std::to_string(i), "2019-0" + std::to_string(i % 9 + 1) + "-10"});
    return out;
}

// An active herd with an empty list is asked for but takes no slot: its only traces are one line
// in the error log and its raw answer. It is not treated as a failure, so there is no message box
// and no warning.
TEST(HerdDownload, SecondActiveHerdWithoutAnimalsGetsNoSlot) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}, {"PL002", "2023-04-01", "XY", "MI", "OP"}}).herd("003", {});
    DownloadRun r(data.doc());

    EXPECT_EQ(r.run(), DownloadOutcome::Completed);

    // The herd with animals takes slot 1, and slot 2 stays untouched although two herds were asked
    // for. A slot is therefore taken by a herd that has rows, not by each position in the herd
    // list.
    EXPECT_EQ(r.download.slotsInUse(), 1);
    EXPECT_EQ(r.tables.slot(1).kod, "001");
    EXPECT_EQ(r.view.slotHerd[1], "001");
    EXPECT_TRUE(r.view.totalListed);
    EXPECT_EQ(r.view.slotHerd[2], "");
    EXPECT_EQ(r.download.errorLog(), std::vector<std::string>{"Brak zwierząt w stadzie: 003"});
    EXPECT_EQ(r.view.errors, r.download.errorLog());
    EXPECT_TRUE(r.view.warnings.empty());
    EXPECT_TRUE(r.view.messages.empty());
    EXPECT_EQ(r.view.resultsReady, 1);
    EXPECT_TRUE(r.download.dataLoaded());
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
              (std::vector<std::string>{"PL001", "PL002"}));
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::STADO), (std::vector<std::string>{"001", "001"}));
    EXPECT_EQ(r.tables.mdRZ(1).recordCount(), 2);
    EXPECT_EQ(r.tables.mdRZ(2).recordCount(), 0);

    // The raw-answer log: the herd list, its array's name, then per herd its answer and array.
    const auto& loaded = r.download.loadedLog();
    // Two entries for the herd list and two for each of the two herds make 2 + 2 * 2 = 6. The
    // empty herd adds its pair too, at positions 4 and 5. The assertion stops the test here
    // because the lines below index up to 5.
    ASSERT_EQ(loaded.size(), 6u);
    EXPECT_NE(loaded[0].find("123456789-003"), std::string::npos);
    EXPECT_EQ(loaded[1], "dzialalnosc");
    EXPECT_NE(loaded[2].find("PL002"), std::string::npos);
    EXPECT_EQ(loaded[3], "listaZwierzeta");
    EXPECT_EQ(loaded[5], "listaZwierzeta");
    EXPECT_EQ(r.view.loaded, loaded);

    // However it ended, the view was told so and the tables are free again.
    EXPECT_FALSE(r.download.busy());
    EXPECT_FALSE(r.view.running);
    EXPECT_FALSE(r.view.tablesInUse);
}

// The last argument of herd() marks it inactive. It does have an animal, so the empty result comes
// from the herd being skipped and not from an empty list.
TEST(HerdDownload, OnlyAnInactiveHerdLeavesTheTotalHiddenAndNothingLoaded) {
    RegistryData data;
    data.herd("002", {{"PL001", "2020-01-01"}}, false);
    DownloadRun r(data.doc());

    EXPECT_EQ(r.run(), DownloadOutcome::Completed);

    EXPECT_FALSE(r.view.totalListed);
    EXPECT_EQ(r.view.resultsReady, 0);
    EXPECT_EQ(r.download.errorLog(), std::vector<std::string>{"Nie aktywne stado: 123456789-002"});
    EXPECT_EQ(r.view.errors, r.download.errorLog());
    EXPECT_FALSE(r.download.dataLoaded());
    EXPECT_EQ(r.download.slotsInUse(), 0);
    // No animal list may be requested at all: the inactive herd is passed over before the request,
    // rather than fetched and then dropped.
    for (const auto& req : r.requests()) EXPECT_NE(req.value("path", ""), AnimalsPath);
}

TEST(HerdDownload, StatusTextsOfOneHerdWithOneAnimal) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}});
    DownloadRun r(data.doc());
    r.run();

    const auto& s = r.view.statuses;
    // The catalogue status divides the list in two: clearing the slots comes before it and the
    // download proper after it. The assertion must come first, because catalogue + 1 would step
    // past the end if the text were missing.
    auto catalogue = std::find(s.begin(), s.end(), "Tworzenie grup technologicznych");
    ASSERT_NE(catalogue, s.end());
    // Clearing is reported once per slot, so the count is tied to HerdSlotCount and follows it if
    // the number of slots changes.
    EXPECT_EQ(std::count(s.begin(), catalogue, "Czyszczenie danych RZ"), core::HerdSlotCount);
    std::vector<std::string> afterClearing(catalogue + 1, s.end());
    // The whole remaining sequence is compared, so an added, missing or reordered status fails.
    // Authorisation comes before the herd list, and the two texts per animal come after the herd's
    // own two.
    EXPECT_EQ(afterClearing,
              (std::vector<std::string>{"Autoryzacja", "Pobieranie listy stad", "Pobieranie danych",
                                        "Rozczytywanie danych", "Pobier. dod. inform.: PL001",
                                        "Rozczytywanie danych: PL001"}));
    EXPECT_EQ(r.view.herdsStarted, std::vector<std::string>{"001"});
    EXPECT_EQ(r.view.herdFullCount, 1);
    EXPECT_EQ(r.view.herdOverruns, 0);
    EXPECT_EQ(r.view.steps.planned, 3);
}

// The fixture's today is 2023-05-15. A state date of 16 May is taken back to it, and a missing
// welfare date is filled with it. The replaced dates must reach everything downstream: the view,
// the producer table and the request to the registry.
TEST(HerdDownload, StateDateInTheFutureAndEmptyWelfareDateBecomeToday) {
    RegistryData data;
    AnimalSpec arrivesTomorrow{"PL002", "2023-01-01"};
    // Arriving on 16 May, this animal would belong to the herd at the entered state date but not
    // at the replaced one. Its absence from the table shows that the replaced date decided.
    arrivesTomorrow.arrived = "2023-05-16";
    data.herd("001", {{"PL001", "2020-01-01"}, arrivesTomorrow});
    DownloadRun r(data.doc());
    DownloadInput in = r.input();
    in.stateDate = day("2023-05-16");
    in.welfareDate = NoDate;

    r.run(in);

    EXPECT_EQ(formatDate(r.download.stateDate()), "2023-05-15");
    EXPECT_EQ(formatDate(r.download.welfareDate()), "2023-05-15");
    EXPECT_EQ(formatDate(r.view.takenStateDate), "2023-05-15");
    EXPECT_EQ(formatDate(r.view.takenWelfareDate), "2023-05-15");
    // The replacement is said in the error log; an empty welfare date is no mistake and is not.
    EXPECT_EQ(r.view.errors,
              std::vector<std::string>{"Stan zwierząt na dzień 2023-05-16 jest datą z przyszłości; "
                                       "przyjęto dzisiejszą datę 2023-05-15"});
    EXPECT_TRUE(r.view.warnings.empty());
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny), std::vector<std::string>{"PL001"});
    const core::MemTable& p = r.tables.mdProducent();
    ASSERT_EQ(p.recordCount(), 1);
    EXPECT_EQ(core::MemTable::toText(p.cell(0, p.requireField(core::fld::DATA1))), "2023-05-15");
    EXPECT_EQ(core::MemTable::toText(p.cell(0, p.requireField(core::fld::DATA3))), "2023-05-15");
    // The loop checks a request only if it finds one. Without this flag the test would also pass
    // when no animal list had been requested.
    bool asked = false;
    for (const auto& req : r.requests())
        if (req.value("path", "") == AnimalsPath) {
            asked = true;
            EXPECT_NE(req.value("query", "").find("stanDanych=2023-05-15"), std::string::npos) << req.dump();
        }
    EXPECT_TRUE(asked);
}

// From 15 May to 15 November 2022 is an earlier span than the one up to the state date, so an age
// of 7 also proves that ages are counted at the welfare date and not at the state date.
TEST(HerdDownload, WelfareDateBeforeTheStateDateIsUsedAsEntered) {
    RegistryData data;
    data.herd("001", {{"PL001", "2022-05-15"}});
    DownloadRun r(data.doc());
    DownloadInput in = r.input();
    in.welfareDate = day("2022-11-15");
    r.run(in);
    EXPECT_EQ(formatDate(r.download.welfareDate()), "2022-11-15");
    // 184 days, not the same day of the same month: a seventh month begun.
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::Wiek), std::vector<std::string>{"7"});
}

// With the welfare date a year and more before the state date, the herd holds animals that
// were not born yet at the welfare date. They get no age and no age group; an animal without
// a date of birth gets no age shown but keeps its group.
TEST(HerdDownload, AnimalsBornAfterTheWelfareDateOrWithoutBirthDateHaveNoAge) {
    // One animal and the texts expected for it in the columns Wiek, Rozpatrzono and
    // GdzieRozpatrzono. An empty text means that the cell stays empty, which is not the same as
    // the "0" expected for a calf born on the day itself.
    struct Case {
        AnimalSpec animal;
        const char* wiek;
        const char* mark;
        const char* where;
    };
    // These two stand outside the list because they are linked: the calf names the cow as its
    // mother. The calf is born on 10 March 2022, after the welfare date of 15 January 2022, so the
    // link must not turn the cow into one counted with a calf.
    AnimalSpec cow{"PL207", "2018-01-01", "XX", "MI", "MI"};
    AnimalSpec calfOfCow{"PL208", "2022-03-10", "XY", "MI", "MI"};
    calfOfCow.mother = "PL207";
    // The order matters: rows are compared by position, and the checks on matka[0] and on readout
    // 0, 2 and 3 below pick their animals by index. PL205, born a year to the day before the
    // welfare date, is expected at 11 months and not 12.
    const std::vector<Case> cases{
        // A month old at the state date; counted at the welfare date it was 16 months old and
        // took "czyMatka" from its details.
        {{"PL201", "2023-04-20", "XX"}, "", "", ""},
        {{"PL202", "2022-01-16", "XY"}, "", "", ""},                       // one day after
        {{"PL203", "2022-01-15", "XY"}, "0", "X", "Cielęta , Wiek <= 6"},  // on the day
        {{"PL204", "", "XX"}, "", "X", "Krowy, 24 > Wiek"},                // no date of birth
        {{"PL205", "2021-01-15", "XX"}, "11", "X", "Jałówki od 6 do 19, 6 > Wiek <= 19"},
        // Her only calf was not born yet: she is no cow with a calf of 2 months.
        {cow, "49", "X", "Krowy, 24 > Wiek"},
        {calfOfCow, "", "", ""},
    };
    RegistryData data;
    std::vector<AnimalSpec> animals;
    for (const auto& c : cases) {
        animals.push_back(c.animal);
        auto details = animalJson(c.animal, RegistryData::herdNumber("001"));
        // Every animal's details say true, so a row that took the flag from them would show "1".
        // PL201 must show "0", because an animal not yet born at the welfare date does not have
        // its details consulted for this.
        details["czyMatka"] = true;
        data.details(c.animal.number, details);
    }
    data.herd("001", animals);
    DownloadRun r(data.doc());
    DownloadInput in = r.input();
    in.welfareDate = day("2022-01-15");
    r.run(in);

    const core::MemTable& rz = r.tables.mdRZ00();
    const auto numbers = column(rz, core::fld::NumerIdentyfikacyjny);
    // The loop below indexes each column with the case number, so a missing row has to end the
    // test here.
    ASSERT_EQ(numbers.size(), cases.size());
    const auto wiek = column(rz, core::fld::Wiek), mark = column(rz, core::fld::Rozpatrzono),
               where = column(rz, core::fld::GdzieRozpatrzono), matka = column(rz, core::fld::CzyMatka);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].animal.number);
        EXPECT_EQ(numbers[i], cases[i].animal.number);
        EXPECT_EQ(wiek[i], cases[i].wiek);
        EXPECT_EQ(mark[i], cases[i].mark);
        EXPECT_EQ(where[i], cases[i].where);
    }
    EXPECT_EQ(matka[0], "0");
    // The herd table shows the same.
    EXPECT_EQ(column(r.tables.mdRZ(1), core::fld::Wiek), wiek);

    // Finds a group's row by its ID and returns the count as text. Text keeps an empty cell apart
    // from a zero, which matters for the group of cows with calves: nothing may have been written
    // there.
    auto ilosc = [&](const core::MemTable& gt, int id) {
        const int row = gt.find(gt.requireField(core::fld::ID), id);
        return core::MemTable::toText(gt.cell(row, gt.requireField(core::fld::Ilosc)));
    };
    // With a single herd the total and slot 1 must agree, so both tables get the same checks. The
    // counts 3 + 1 + 2 + 1 add up to the 7 animals: those without an age are still counted, under
    // NieRozliczone, and the one without a birth date is among the 2 in Krowy.
    for (const core::MemTable* gt : {&r.tables.mdGT00(), &r.tables.mdGT(1)}) {
        EXPECT_EQ(ilosc(*gt, core::grp::NieRozliczone), "3");
        EXPECT_EQ(ilosc(*gt, core::grp::Cieleta), "1");
        EXPECT_EQ(ilosc(*gt, core::grp::Krowy), "2");
        EXPECT_EQ(ilosc(*gt, core::grp::Jalowki_6_19), "1");
        EXPECT_EQ(ilosc(*gt, core::grp::MamkiZCieletami_Do150), "");
        EXPECT_EQ(sumIlosc(*gt), 7);
    }

    // The warning about the earlier welfare date must be the first line, ahead of anything the
    // herds add. The two summaries can be written only once all animals are known, so they are
    // looked for at the end.
    const auto& log = r.download.errorLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(),
              "Uwaga: data „Dizevirez na dzień” (2022-01-15) jest wcześniejsza niż „Stan zwierząt na dzień” "
              "(2023-05-15). Zwierzęta urodzone po 2022-01-15 nie zostaną ujęte w grupach wiekowych.");
    const std::vector<std::string> tail(log.end() - 2, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Zwierzęta urodzone po dniu „Dizevirez na dzień” (2022-01-15), nieujęte w grupach "
                        "wiekowych: 3: PL201, PL202, PL208",
                        "Zwierzęta bez daty urodzenia (wiek nieznany): 1: PL204"}));
    // The earlier welfare date is to be seen while the download runs.
    EXPECT_EQ(r.view.warnings, std::vector<std::string>{log.front()});
    EXPECT_EQ(r.view.errors, log);

    const auto json = nlohmann::json::parse(r.json());
    // The readout keeps the order of the cases, so entry 3 is PL204, entry 0 is PL201 and entry 2
    // is PL203. An unknown age is written as null and an age of nought as the number 0, so a
    // reader of the JSON can tell them apart.
    const auto& readout = json["slots"][0]["readout"];
    EXPECT_TRUE(readout[3]["Wiek"].is_null());
    EXPECT_TRUE(readout[0]["Wiek"].is_null());
    EXPECT_EQ(readout[2]["Wiek"], 0);
    EXPECT_EQ(json["errors"].back(), tail.back());
}

// The border case is the equal date, which must not count as earlier. The second date lies after
// the fixture's today, yet it brings no message either, unlike a state date in the future.
TEST(HerdDownload, WelfareDateNotBeforeTheStateDateGivesNoWarning) {
    for (const char* welfare : {"2023-05-15", "2023-06-01"}) {
        RegistryData data;
        data.herd("001", {{"PL001", "2022-05-15"}});
        DownloadRun r(data.doc());
        DownloadInput in = r.input();
        in.welfareDate = day(welfare);
        r.run(in);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty log.
        EXPECT_TRUE(r.download.errorLog().empty()) << welfare << ": " << r.download.errorLog().front();
        EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::Wiek).size(), 1u);
    }
}

// The flag starts as the list gives it, and the details replace it only for a female above 14
// months. PL014 is a month too young and PL020 is male, so neither takes the true from its
// details. PL030 loses the list's true to her details, while PL031, a male, keeps his.
TEST(HerdDownload, OnlyFemalesAbove14MonthsTakeCzyMatkaFromTheirDetails) {
    // At 15 May 2023: born 15 Feb 2022 is 15 months, born 15 Mar 2022 is 14.
    struct Case {
        AnimalSpec animal;
        // What the details answer says. In each case it differs from the value that the animal has
        // in the list, so the expected text shows which of the two was used.
        bool detailsSay;
        const char* expected;
    };
    const std::vector<Case> cases{
        {{"PL015", "2022-02-15", "XX"}, true, "1"},
        {{"PL014", "2022-03-15", "XX"}, true, "0"},
        {{"PL020", "2021-09-15", "XY"}, true, "0"},
        {{"PL030", "2020-11-15", "XX", "ML", "ML", true}, false, "0"},
        {{"PL031", "2020-11-15", "XY", "ML", "ML", true}, false, "1"},
    };
    RegistryData data;
    std::vector<AnimalSpec> animals;
    for (const auto& c : cases) {
        animals.push_back(c.animal);
        auto details = animalJson(c.animal, RegistryData::herdNumber("001"));
        details["czyMatka"] = c.detailsSay;
        data.details(c.animal.number, details);
    }
    data.herd("001", animals);
    DownloadRun r(data.doc());
    r.run();

    const auto numbers = column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny);
    const auto czyMatka = column(r.tables.mdRZ00(), core::fld::CzyMatka);
    ASSERT_EQ(numbers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(numbers[i], cases[i].animal.number);
        EXPECT_EQ(czyMatka[i], cases[i].expected) << cases[i].animal.number;
    }
    // Pins the two ages on either side of the border. If the age calculation shifted by a month,
    // this would fail and explain why the flags above changed.
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::Wiek)[0], "15");
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::Wiek)[1], "14");
}

// The parameter is the number of parallel requests handed to DownloadRun. Each test runs with 1
// and with 8, against the same expectations, so fetching ahead must not show in the results.
class AheadFetching : public ::testing::TestWithParam<int> {};

// PL13 is the third of PL11 to PL16. With 8 requests at once, the details of PL14 to PL16 may
// already be on their way when the error is met, yet they must not appear: the herd keeps exactly
// the animals before the failed one.
TEST_P(AheadFetching, DetailsErrorOnTheThirdAnimalEndsOnlyThatHerd) {
    RegistryData data;
    data.herd("001", cows("PL1", 6)).herd("002", cows("PL2", 2));
    data.fault(detailsFault("PL13", 500, R"({"komunikat":"Awaria"})"));
    DownloadRun r(data.doc(), GetParam());

    EXPECT_EQ(r.run(), DownloadOutcome::Completed);

    EXPECT_EQ(column(r.tables.mdRZ(1), core::fld::NumerIdentyfikacyjny),
              (std::vector<std::string>{"PL11", "PL12"}));
    // The group counts must match the rows that were kept: 2 for the broken herd, 2 for the whole
    // one and 4 in the total. A cut herd thus leaves no counts behind for animals that have no
    // row.
    EXPECT_EQ(sumIlosc(r.tables.mdGT(1)), 2);
    EXPECT_EQ(column(r.tables.mdRZ(2), core::fld::NumerIdentyfikacyjny),
              (std::vector<std::string>{"PL21", "PL22"}));
    EXPECT_EQ(sumIlosc(r.tables.mdGT(2)), 2);
    EXPECT_EQ(r.tables.mdRZ00().recordCount(), 4);
    EXPECT_EQ(sumIlosc(r.tables.mdGT00()), 4);
    EXPECT_EQ(r.view.herdOverruns, 0);
    // One box for the herd, not one for each animal after the failure. The tab inside the text
    // belongs to the expected message.
    EXPECT_EQ(r.view.messageTexts(),
              std::vector<std::string>{"Błąd... Serwer zgłosił błąd: \t{\"komunikat\":\"Awaria\"}"});
    EXPECT_EQ(r.download.slotsInUse(), 2);
}

TEST_P(AheadFetching, TwentyFirstHerdCountsIntoTheTotalOnly) {
    RegistryData data;
    for (int h = 1; h <= 21; ++h) {
        // Pads the code to three characters: 9 gives "009", 10 gives "010" and 21 gives "021".
        const std::string code = (h < 10 ? "00" : "0") + std::to_string(h);
        data.herd(code, {{"PL" + code, "2020-01-01"}});
    }
    DownloadRun r(data.doc(), GetParam());
    r.run();

    // Slots 1 to 20 go to the herds in list order. The 21st finds none free: its animal is still
    // read and counted, so the total has 21 rows, and the error log says that the herd has no tab.
    EXPECT_EQ(r.download.slotsInUse(), 20);
    for (int slot = 1; slot <= 20; ++slot) {
        EXPECT_EQ(r.tables.mdRZ(slot).recordCount(), 1);
        EXPECT_EQ(sumIlosc(r.tables.mdGT(slot)), 1);
    }
    EXPECT_EQ(r.tables.slot(20).kod, "020");
    EXPECT_EQ(r.view.slotHerd[20], "020");
    EXPECT_EQ(r.tables.mdRZ00().recordCount(), 21);
    EXPECT_EQ(sumIlosc(r.tables.mdGT00()), 21);
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::STADO).back(), "021");
    EXPECT_EQ(r.download.errorLog(), std::vector<std::string>{"Stado poza zakładkami (limit 20 stad): 021"});
}

INSTANTIATE_TEST_SUITE_P(ParallelRequests, AheadFetching, ::testing::Values(1, 8));

// Two herds of animals of every age from 0 to 40 months, with sexes, types and directions
// spread over the combinations the groups tell apart, some cows with calves, one animal
// without a birth date, and an inactive herd.
struct MixedProducer {
    RegistryData data;
    // Kept beside the data so that a test can choose an animal, by position or by its properties,
    // and then attach a fault to its number.
    std::vector<AnimalSpec> herd1, herd2;
};

// Nothing here is random, so two calls give the same producer, and results of separate runs can be
// compared. It makes 41 ages times 4 = 164 animals, of which 55 go to the second herd and 109 to
// the first; six calves and one animal without a birth date are then added to the first.
MixedProducer mixedProducer() {
    MixedProducer p;
    const char* sexes[] = {"XX", "XY", ""};
    const char* types[] = {"ML", "MI", "KO", ""};
    const char* directions[] = {"ML", "MI", "OP", "MIOP", "MLOP", ""};
    int n = 0;
    for (int age = 0; age <= 40; ++age)
        for (int k = 0; k < 4; ++k) {
            // One number from 0 to 71 stands for a combination of 3 sexes, 4 types and 6
            // directions (3 * 4 * 6 = 72). Age 1 with k = 2 gives 11 + 38 = 49: sex 49 / 24 = 2,
            // type 49 / 6 % 4 = 0, direction 49 % 6 = 1. The factors 11 and 19 spread the
            // combinations over the ages.
            const int c = (age * 11 + k * 19) % 72;
            // Zero and negative values stand for months of earlier years, which the next two steps
            // turn into a year and a month. Age 5 gives 0 and so December 2022; age 16 gives -11
            // and so January 2022; age 17 gives -12 and so December 2021.
            const int month = 5 - age;  // months before May 2023
            const int y = 2023 + (month <= 0 ? (month / 12) - 1 : 0);
            // In C++ the remainder of a negative number is negative or zero, so 12 is added before
            // the second remainder. For month = 0 this runs -1, 11, 11 and then 12.
            const int m = ((month - 1) % 12 + 12) % 12 + 1;
            char born[32];
            // The day stays between 1 and 15, so it is valid in every month, and an animal of age
            // 0 is never born after 15 May 2023.
            std::snprintf(born, sizeof born, "%04d-%02d-%02d", y, m, 1 + n % 15);
            // Numbers run from PL1000 to PL1163 in order of age, youngest first. Every fifth
            // animal carries the last flag, independently of its age and sex. Every third goes to
            // the second herd, so both herds hold the full range of ages.
            AnimalSpec a{"PL" + std::to_string(1000 + n),
                         born,
                         sexes[c / 24],
                         types[(c / 6) % 4],
                         directions[c % 6],
                         n % 5 == 0};
            (n % 3 == 0 ? p.herd2 : p.herd1).push_back(a);
            ++n;
        }
    // Calves of some cows, so that the cows with calves are counted too.
    for (int i = 0; i < 6; ++i) {
        AnimalSpec calf{"PL9" + std::to_string(i), i % 2 ? "2023-03-20" : "2022-12-01", "XY", "MI", "OP"};
        // The list grows by one with each calf, so the steps of 7 come out as 6: from 109 animals
        // the mothers are at 108, 102, 96, 90, 84 and 78. None of these is a calf added before,
        // and all lie in the older part of the list, at 29 months or more.
        calf.mother = p.herd1[p.herd1.size() - 1 - static_cast<std::size_t>(i) * 7].number;
        p.herd1.push_back(calf);
    }
    p.herd1.push_back({"PL0", ""});  // no birth date
    // The inactive herd takes no slot, so a complete download of this producer uses two.
    p.data.herd("001", p.herd1).herd("002", p.herd2).herd("004", {}, false);
    return p;
}

// The switches change which groups animals fall into, but not that each row is counted in exactly
// one. The sum of the group counts must therefore equal the number of rows both with the default
// switches and with all three set.
TEST(HerdDownload, EveryClassifiedRowIsCountedOnceInEachGroupTable) {
    for (const core::PracticeSwitches sw :
         {core::PracticeSwitches{}, core::PracticeSwitches{true, true, true}}) {
        DownloadRun r(mixedProducer().data.doc());
        DownloadInput in = r.input();
        in.switches = sw;
        r.run(in);
        ASSERT_EQ(r.download.slotsInUse(), 2);
        // The producer has 164 + 6 + 1 = 171 animals. Without a lower bound the equalities below
        // would also hold for empty tables.
        EXPECT_GT(r.tables.mdRZ00().recordCount(), 150);
        // Starts at 0 to include the total as well as the two herds.
        for (int slot = 0; slot <= 2; ++slot)
            EXPECT_EQ(sumIlosc(r.tables.mdGT(slot)), r.tables.mdRZ(slot).recordCount()) << "slot " << slot;
        EXPECT_EQ(r.tables.mdRZ(1).recordCount() + r.tables.mdRZ(2).recordCount(),
                  r.tables.mdRZ00().recordCount());
    }
}

TEST(HerdDownload, ParallelRequestsOneAndEightGiveTheSameResult) {
    MixedProducer p = mixedProducer();
    RegistryData& data = p.data;
    // An error envelope half-way through the first herd, a refusal for a cow of the second.
    data.fault(detailsFault(p.herd1[40].number, 404, ""));
    // Dates written as year, month, day sort as text in the order of time, so plain string
    // comparison is enough. A female born in 2020 is well above 14 months, so her details are read
    // and the refusal in them is met.
    auto cow = std::find_if(p.herd2.begin(), p.herd2.end(), [](const AnimalSpec& a) {
        return a.sex == "XX" && a.born < "2021-01-01" && a.born > "2020-01-01";
    });
    ASSERT_NE(cow, p.herd2.end());
    data.details(cow->number, {{"komunikat", "Zwierzę zablokowane"}});
    std::string one, eight;
    for (int parallel : {1, 8}) {
        DownloadRun r(data.doc(), parallel);
        DownloadInput in = r.input();
        in.switches.dobrKrowMamek = in.switches.dobrOpasow = true;
        r.run(in);
        // One message for each of the two prepared failures. This makes sure both were met in each
        // run, so the equal results below are not those of undisturbed downloads.
        ASSERT_EQ(r.view.messages.size(), 2u) << r.json();
        EXPECT_EQ(r.tables.mdRZ(1).recordCount(), 40);
        // The messages name the server, whose port differs between the two runs.
        std::string result = r.json();
        const std::string host = kv::registry::hostOf(r.standin.baseUrl());
        // The search goes on from the place just replaced. That is enough, because the inserted
        // word does not contain the server's name.
        for (auto at = result.find(host); at != std::string::npos; at = result.find(host, at))
            result.replace(at, host.size(), "HOST");
        (parallel == 1 ? one : eight) = result;
    }
    // Compares the complete JSON text, so a difference in row order, in a count or in the order of
    // log lines is enough to fail.
    EXPECT_EQ(one, eight);
}

TEST(HerdDownload, AnswersThatAreNoJsonObjectAreShownCutAndTheDownloadGoesOn) {
    // The page is 6 + 300 + 7 = 313 bytes long, and the message shows the first 200 of them: the
    // opening tag and 194 of the x's.
    const std::string page = "<html>" + std::string(300, 'x') + "</html>";
    const std::string shown = "Błąd... Serwer zwrócił niepoprawną odpowiedź: " + page.substr(0, 200);
    {
        RegistryData data;
        data.herd("001", {{"PL001", "2020-01-01"}});
        data.fault({{"method", "POST"},
                    {"path", HerdsPath},
                    {"status", 200},
                    {"body", page},
                    {"contentType", "text/html"}});
        DownloadRun r(data.doc());
        // Without a herd list there is nothing to go on with, so this ends the whole download,
        // whereas the same kind of answer for one herd ends that herd alone. The raw log still
        // gets the page uncut, and no array name follows it.
        EXPECT_EQ(r.run(), DownloadOutcome::HerdListInvalid);
        EXPECT_EQ(r.view.messageTexts(), std::vector<std::string>{shown});
        EXPECT_EQ(r.download.loadedLog(), std::vector<std::string>{page});
        EXPECT_FALSE(r.view.running);
    }
    {
        RegistryData data;
        data.herd("001", {{"PL001", "2020-01-01"}}).herd("002", {{"PL002", "2020-01-01"}});
        // Valid JSON, but an array at the top. Parsing it is not enough: the answer has to be an
        // object.
        data.fault(animalsFault("001", 200, "[1, 2]"));
        DownloadRun r(data.doc());
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        EXPECT_EQ(r.view.messageTexts(),
                  std::vector<std::string>{"Błąd... Serwer zwrócił niepoprawną odpowiedź: [1, 2]"});
        EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
                  std::vector<std::string>{"PL002"});
        // The failed herd takes no slot, so the next one moves up to slot 1.
        EXPECT_EQ(r.tables.slot(1).kod, "002");
    }
    {
        // Details are read only for a female above 14 months; for her they must be an object.
        RegistryData data;
        // PL001 is male, so the nonsense in his details goes unnoticed and he is kept. PL002 is
        // the first female, and her details end the herd. PL003 has good details but comes after
        // her, so she is not in the table.
        data.herd("001", {{"PL001", "2020-01-01", "XY"}, {"PL002", "2020-01-01"}, {"PL003", "2020-01-01"}});
        data.fault(detailsFault("PL001", 200, "nonsense"));
        data.fault(detailsFault("PL002", 200, "nonsense"));
        DownloadRun r(data.doc());
        r.run();
        EXPECT_EQ(r.view.messageTexts(),
                  std::vector<std::string>{"Błąd... Serwer zwrócił niepoprawną odpowiedź: nonsense"});
        EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
                  std::vector<std::string>{"PL001"});
    }
}

TEST(HerdDownload, AListThatCannotBeUnpackedEndsItsHerdOnly) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}}).herd("002", {{"PL002", "2020-01-01"}});
    nlohmann::json f = animalsFault("001", 200, "to nie jest gzip", "application/octet-stream");
    // The header announces gzip while the body is plain text, so unpacking fails before any JSON
    // is read. The failure gets a text of its own, and the next herd is still read.
    f["contentEncoding"] = "gzip";
    data.fault(f);
    DownloadRun r(data.doc());
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    EXPECT_EQ(r.view.messageTexts(),
              std::vector<std::string>{"Błąd... Odpowiedź serwera rejestru jest niepoprawna: jej spakowanej "
                                       "treści (Content-Encoding: gzip) nie można odczytać"});
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny), std::vector<std::string>{"PL002"});
    EXPECT_EQ(r.tables.slot(1).kod, "002");
}

// The error text shown is the envelope from its fifth character on: the marker's closing tab
// and the body of the failed answer.
TEST(HerdDownload, RefusalsAndErrorEnvelopesEndTheirHerdOnly) {
    RegistryData data;
    AnimalSpec cow{"PL201", "2019-01-01"};
    // Each herd stands for one ending: 001 is refused by its list, 002 fails with a status, 003 is
    // refused at its second animal, and 005 is read whole.
    data.herd("001", {{"PL101", "2020-01-01"}})
        .herd("002", {{"PL102", "2020-01-01"}})
        .herd("003", {{"PL103", "2020-01-01"}, cow, {"PL203", "2019-01-01"}})
        .herd("005", {{"PL105", "2020-01-01"}});
    // The answer has both a message and a list. The message decides: the herd is refused even
    // though the array is there.
    data.fault(animalsFault("001", 200, R"({"komunikat":"Brak uprawnień","listaZwierzeta":[]})"));
    data.fault(animalsFault("002", 500, "Serwis niedostępny", "text/plain"));
    data.details("PL201", {{"komunikat", "Zwierzę zablokowane"}});
    DownloadRun r(data.doc());

    EXPECT_EQ(r.run(), DownloadOutcome::Completed);

    EXPECT_EQ(r.view.messageTexts(),
              (std::vector<std::string>{"Błąd... Serwer zwrócił komunikat: Brak uprawnień",
                                        "Błąd... Serwer zgłosił błąd: \tSerwis niedostępny",
                                        "Błąd... Serwer zwrócił komunikat: Zwierzę zablokowane"}));
    // Only the herd whose animal list carried a message counts as refused. The server error of 002
    // and the refusal of a single animal in 003 are told in the boxes but not listed here.
    EXPECT_EQ(r.view.herdsRefused, std::vector<std::string>{"001"});
    EXPECT_EQ(r.view.resultsReady, 1);
    // PL103 was read before the refused cow and stays; PL203 comes after her and is missing. That
    // one animal is enough for herd 003 to take slot 1.
    EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
              (std::vector<std::string>{"PL103", "PL105"}));
    EXPECT_EQ(r.tables.slot(1).kod, "003");
    EXPECT_EQ(r.tables.slot(2).kod, "005");
    // Every herd not read whole has its line in "Błąd", so the download says it is incomplete.
    const std::vector<std::string> unread{"Nie wczytano stada: 001", "Nie wczytano stada: 002",
                                          "Nie wczytano wszystkich zwierząt stada 003: wczytano 1 z 3"};
    EXPECT_EQ(r.download.errorLog(), unread);
    EXPECT_EQ(r.view.errors, unread);
    // Counts herds, not animals: 001 and 002 were not read at all, and 003 counts as one although
    // two of its animals are missing.
    EXPECT_EQ(r.download.unreadCount(), 3);
}

// The herds that were not read at all: the answer of the animal list says nothing usable.
TEST(HerdDownload, AnAnimalListWithoutUsableAnswerCountsAsUnread) {
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    // Four ways for a list to be of no use, all with the same outcome: one line, one herd unread,
    // and the second herd loaded. The kind of failure affects the box, not the accounting.
    const Case cases[] = {
        {"server error", 500, "awaria"},
        {"empty answer", 200, ""},
        {"no JSON object", 200, "[]"},
        {"refusal", 200, R"({"komunikat":"Brak uprawnień"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryData data;
        data.herd("001", {{"PL101", "2020-01-01"}}).herd("002", {{"PL102", "2020-01-01"}});
        data.fault(animalsFault("001", c.status, c.body));
        DownloadRun r(data.doc());
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        EXPECT_EQ(r.download.unreadCount(), 1);
        EXPECT_EQ(r.download.errorLog(), std::vector<std::string>{"Nie wczytano stada: 001"});
        EXPECT_EQ(r.view.errors, r.download.errorLog());
        EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
                  std::vector<std::string>{"PL102"});
    }
    // A whole download leaves nothing unread.
    RegistryData data;
    data.herd("001", {{"PL101", "2020-01-01"}});
    DownloadRun r(data.doc());
    r.run();
    EXPECT_EQ(r.download.unreadCount(), 0);
}

// The four blocks stop at successive points, and what is left in the tables shows how far each one
// got.
TEST(HerdDownload, EndsEarlyWithoutProducerTokenOrHerdList) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}});
    {
        DownloadRun r(data.doc());
        // Loads data first, so that the refused run has something it could destroy. The missing
        // producer must be noticed before anything is cleared.
        r.run();
        DownloadInput in = r.input();
        in.producer.clear();
        EXPECT_EQ(r.run(in), DownloadOutcome::NoProducer);
        EXPECT_EQ(r.view.messageTexts(), std::vector<std::string>{"Błąd... Nie podanu mumeru producenta"});
        EXPECT_EQ(r.tables.mdRZ00().recordCount(), 1) << "nothing is cleared";
        EXPECT_TRUE(r.download.dataLoaded());
    }
    {
        DownloadRun r(data.doc());
        DownloadInput in = r.input();
        in.password = "wrong";
        EXPECT_EQ(r.run(in), DownloadOutcome::NoToken);
        EXPECT_EQ(r.view.messageTexts(),
                  std::vector<std::string>{"Bład... Brak autoryzacji (Być może niepoprawny login/hasło)"});
        // The producer's row is already written when authorisation fails, while the animals' table
        // is empty. So clearing and storing the input come before the request for a token.
        EXPECT_EQ(r.tables.mdProducent().recordCount(), 1);
        EXPECT_EQ(r.tables.mdRZ00().recordCount(), 0);
        EXPECT_FALSE(r.view.totalListed);
    }
    {
        RegistryData refused = data;
        refused.herdListMessage("Producent zawieszony");
        DownloadRun r(refused.doc());
        EXPECT_EQ(r.run(), DownloadOutcome::HerdListRefused);
        EXPECT_EQ(r.view.messageTexts(),
                  std::vector<std::string>{"Błąd... Serwer zwrócił komunikat: Producent zawieszony"});
        // Just the answer itself: the array's name is logged only when the list is used.
        EXPECT_EQ(r.download.loadedLog().size(), 1u);
    }
    {
        RegistryData failing = data;
        failing.fault({{"method", "POST"}, {"path", HerdsPath}, {"status", 500}, {"body", "awaria"}});
        DownloadRun r(failing.doc());
        // Changes one field in a copy of the current settings and sets the whole back. With no
        // reconnections the failing request is not repeated, so the test does not wait.
        r.registry.setSettings([&] {
            registry::RegistrySettings s = r.registry.settings();
            s.post.reconnections = 0;
            return s;
        }());
        // A failing herd list leaves as an exception instead of an outcome. The checks after it
        // matter most here: the busy mark and the view's state must be released on this way out
        // too, or no further download could start.
        EXPECT_THROW(r.run(), registry::RegistryError);
        EXPECT_FALSE(r.download.busy());
        EXPECT_FALSE(r.view.running);
        EXPECT_FALSE(r.view.tablesInUse);
        EXPECT_EQ(r.tables.mdRZ00().recordCount(), 0);
        EXPECT_EQ(r.download.errorLog(), std::vector<std::string>{"Nie wczytano listy stad"});
        EXPECT_EQ(r.view.errors, r.download.errorLog());
        // No herd is known at this point, so the unread list itself counts as one.
        EXPECT_EQ(r.download.unreadCount(), 1);
    }
}

// The question depends on data being loaded: after two runs there is exactly one question, so the
// first run asked none. The answer no must leave tables, logs and tabs exactly as they were.
TEST(HerdDownload, ASecondDownloadAsksFirstAndNoKeepsEverything) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}}).herd("002", {}).herd("009", {}, false);
    DownloadRun r(data.doc());
    r.run();
    // Herd 002 is empty and 009 inactive, so the first run leaves lines in the error log. The
    // snapshot therefore covers more than the tables.
    const std::string before = r.json();
    const auto errorsBefore = r.view.errors;

    r.view.answer = false;
    EXPECT_EQ(r.run(), DownloadOutcome::Declined);
    EXPECT_EQ(r.view.questions,
              std::vector<std::string>{"Pytanie: Są wczytane dane. Będą one usunięte. Czy kontynuować?"});
    EXPECT_EQ(r.json(), before);
    EXPECT_EQ(r.view.errors, errorsBefore);
    EXPECT_EQ(r.view.slotHerd[1], "001");

    r.view.answer = true;
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    EXPECT_EQ(r.json(), before) << "the same registry gives the same tables, not doubled ones";
}

TEST(HerdDownload, ClearingEmptiesTablesLogsAndTabsAndRebuildsTheCatalogue) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}}).herd("002", {});
    DownloadRun r(data.doc());
    DownloadInput in = r.input();
    // The run uses a switch that ClearData is then called without, so the catalogue checked below
    // has to be built anew from the switches passed in.
    in.switches.dobrKrow = true;
    r.run(in);

    r.download.ClearData(core::PracticeSwitches{});

    EXPECT_FALSE(r.download.dataLoaded());
    EXPECT_TRUE(r.download.errorLog().empty());
    EXPECT_TRUE(r.view.errors.empty());
    EXPECT_TRUE(r.view.loaded.empty());
    EXPECT_FALSE(r.view.running);
    EXPECT_FALSE(r.view.totalListed);
    // All slots are checked, including those the run never used. The group tables are not empty
    // afterwards: they hold the 22 catalogue rows with no counts. Slot 0 keeps its code "000",
    // while the others lose theirs.
    for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
        EXPECT_EQ(r.view.slotHerd[slot], "");
        EXPECT_EQ(r.tables.mdRZ(slot).recordCount(), 0);
        EXPECT_EQ(r.tables.mdGT(slot).recordCount(), 22) << "rows 19 to 40";
        EXPECT_EQ(sumIlosc(r.tables.mdGT(slot)), 0);
        EXPECT_EQ(r.tables.slot(slot).kod, slot == 0 ? "000" : "");
    }
    // Clearing leaves a herd's table closed to editing and the total open.
    EXPECT_TRUE(r.tables.mdRZ(1).readOnly());
    EXPECT_FALSE(r.tables.mdRZ00().readOnly());
}

// A herd of thousands of animals answers with megabytes; the log shows the start of each answer
// and a mebibyte in all, and says where it cut. What is read is not touched by the cut.
TEST(HerdDownload, TheRawAnswerLogKeepsTheStartOfEachAnswerAndAMebibyteInAll) {
    // Chosen to pass both limits. The remarks alone make 15 * 4500 = 67500 bytes per herd, above
    // the 65536 kept of one answer, and 18 * 65536 = 1179648 is above the 1048576 kept in all.
    // Fewer herds or animals would leave one of the cuts untested.
    constexpr int Herds = 18, PerHerd = 15;
    RegistryData data;
    for (int h = 1; h <= Herds; ++h) {
        const std::string code = (h < 10 ? "00" : "0") + std::to_string(h);
        data.herd(code, cows("PL" + code + "-", PerHerd));
    }
    // Edits the registry's document directly, after the herds were added and before the run is
    // created from it.
    for (auto& [number, list] : data.doc()["producers"][Producer]["animals"].items())
        for (auto& a : list) a["uwagi"] = std::string(4500, 'u');  // about 70 KB per herd
    DownloadRun r(data.doc(), 8);
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    EXPECT_EQ(r.tables.mdRZ00().recordCount(), Herds * PerHerd);

    const auto& loaded = r.download.loadedLog();
    EXPECT_EQ(r.view.loaded, loaded);
    ASSERT_GE(loaded.size(), 4u);
    EXPECT_EQ(loaded[1], "dzialalnosc");
    const std::string cutNote = "\n[odpowiedź skrócona: pokazano 65536 z ";
    // With a start position of 0, rfind can match only at the very beginning, so this checks the
    // first character without searching the text.
    EXPECT_EQ(loaded[2].rfind('{', 0), 0u);
    EXPECT_NE(loaded[2].find(cutNote), std::string::npos);
    // The note begins right after the 65536 bytes that are kept, so its position proves both the
    // length of the cut and that nothing was inserted before it.
    EXPECT_EQ(loaded[2].find(cutNote), 65536u);
    EXPECT_EQ(loaded[3], "listaZwierzeta");
    std::size_t bytes = 0;
    for (const auto& entry : loaded) bytes += entry.size();
    // The extra 4096 bytes leave room for the array names and the notes, which come on top of the
    // answers.
    EXPECT_LT(bytes, 1024u * 1024u + 4096u);
    // Without the overall limit there would be 2 + 2 * 18 = 38 entries. Fewer means that later
    // answers were left out entirely and not merely shortened.
    EXPECT_LT(loaded.size(), static_cast<std::size_t>(2 + 2 * Herds));
    const std::string endNote = "\n[dalsze odpowiedzi pominięte: dziennik pokazuje najwyżej 1 MB]";
    // Keeps the subtraction in the next line from wrapping round if the last entry is shorter than
    // the note.
    ASSERT_GE(loaded.back().size(), endNote.size());
    EXPECT_EQ(loaded.back().substr(loaded.back().size() - endNote.size()), endNote);
}

// The --json writer hands out the document in pieces; together they are the document's dump,
// with the library's escapes and replaced bytes, empty arrays included.
TEST(ResultJson, WrittenPieceByPieceIsTheWholeDocumentByteForByte) {
    RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}, {"PL002", "2023-04-01", "XY", "MI", "OP"}})
        .herd("002", {{"PL003", ""}})
        .herd("003", {});
    DownloadRun r(data.doc());
    r.run();
    // The total is used because it is open to editing. The text holds a quote, a backslash, a
    // newline, a tab, a control character, Polish letters and two bytes that are not valid UTF-8,
    // so each kind of escaping and replacement is met once.
    core::MemTable& total = r.tables.mdRZ00();
    total.updateCell(0, total.requireField(core::fld::GdzieRozpatrzono),
                     std::string("a\"b\\c\nd\te\x01 ąż \xff\xfe koniec"));
    r.tables.setSlotsInUse(r.tables.slotsInUse() + 1);  // a slot without rows
    for (const auto& messages : {r.view.messages, std::vector<RecordedMessage>{}}) {
        std::string streamed;
        std::size_t pieces = 0;
        // Each piece is copied at once, since a string_view does not own its text and the writer
        // may reuse the buffer behind it.
        writeResultJson(r.tables, r.download, messages, [&](std::string_view piece) {
            streamed += piece;
            ++pieces;
        });
        // The replace handler is needed for the two invalid bytes: with the library's default one,
        // dump would throw. The streamed text also ends in a newline, which dump does not add.
        EXPECT_EQ(streamed, resultJson(r.tables, r.download, messages)
                                    .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                                "\n");
        // A writer that built the whole text and handed it out in one go would pass the comparison
        // but fail here.
        EXPECT_GT(pieces, 10u);
    }
}

}  // namespace
}  // namespace kv::download::test

namespace kv::download::test {
namespace {

// A gateway's page or an empty error body is told in the words for its status, with the page's
// title at most; a registry's JSON keeps its own text; whatever is shown is cut alike.
TEST(HerdDownload, ErrorAnswersAreShownInFewWords) {
    const std::string page =
        "<html><head><title>500 Internal Server Error</title></head><body><center>nginx</center>" +
        std::string(5000, ' ') + "</body></html>";
    // 3 << 20 is 3145728, so the message is about 3 MB of valid JSON in one string. It is shown as
    // the registry's own text, but it has to be cut like any other.
    const std::string huge = "{\"komunikat\":\"" + std::string(3 << 20, 'x') + "\"}";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string starts;  // of the one message
        std::string detail;  // part of it
    } cases[] = {
        {"gateway page", 500, page, "Błąd... " + kv::registry::registryStatusText(500),
         "HTTP 500 Internal Server Error, strona: 500 Internal Server Error"},
        {"empty", 404, "", "Błąd... " + kv::registry::registryStatusText(404), "HTTP 404 Not Found"},
        {"megabytes of JSON", 500, huge, "Błąd... Serwer zgłosił błąd: \t{\"komunikat\":\"xxx", "xxx…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryData data;
        data.herd("001", {{"PL101", "2020-01-01"}}).herd("002", {{"PL102", "2020-01-01"}});
        // The content type follows from the first character, so a page is sent as HTML and
        // everything else, the empty body included, as JSON.
        data.fault(animalsFault("001", c.status, c.body,
                                c.body.starts_with("<") ? "text/html" : "application/json"));
        DownloadRun r(data.doc());
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        ASSERT_EQ(r.view.messageTexts().size(), 1u);
        const std::string shown = r.view.messageTexts()[0];
        EXPECT_TRUE(shown.starts_with(c.starts)) << shown;
        EXPECT_NE(shown.find(c.detail), std::string::npos) << shown;
        EXPECT_EQ(shown.find("<html"), std::string::npos) << shown;
        // Two separate bounds: the box stays short, and the result file does not carry the 3 MB
        // body along in its messages or logs either.
        EXPECT_LT(shown.size(), 1000u);
        EXPECT_LT(r.json().size(), 200000u);
        EXPECT_EQ(column(r.tables.mdRZ00(), core::fld::NumerIdentyfikacyjny),
                  std::vector<std::string>{"PL102"});
    }
}

// A registry that fails every herd's animal list (after the client's repeats) shows one box
// for the download, not one per herd; every herd not read has its line in the error log, and a
// failure told in other words than the shown one has a line of its own.
TEST(HerdDownload, ARegistryFailingEveryHerdShowsOneBox) {
    const std::string page = "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
    struct Case {
        const char* name;
        std::vector<nlohmann::json> faults;   // by herd; a fault without a herd meets all
        std::vector<std::string> otherLines;  // the error log's lines beyond the herds'
    };
    // Starts from a fault for one herd and drops the query, so that the path alone decides and
    // each herd's list is met by it.
    auto allHerds = [](int status, const std::string& body, const std::string& type) {
        nlohmann::json f = animalsFault("001", status, body, type);
        f.erase("query");
        return f;
    };
    // In the first four cases all herds fail alike, so the box tells it once and the log has just
    // the three herd lines. In the last one herd 001 gives the box and 003 repeats its text, while
    // 002 failed differently and adds a line: 3 + 1 = 4.
    const Case cases[] = {
        {"gateway page", {allHerds(500, page, "text/html")}, {}},
        {"empty error", {allHerds(500, "", "application/json")}, {}},
        {"error envelope", {allHerds(500, R"({"komunikat":"Awaria"})", "application/json")}, {}},
        {"page with 200", {allHerds(200, page, "text/html")}, {}},
        {"two kinds",
         {animalsFault("001", 500, R"({"komunikat":"Awaria"})"), animalsFault("002", 500, "", "text/plain"),
          animalsFault("003", 500, R"({"komunikat":"Awaria"})")},
         {kv::registry::registryStatusText(500)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryData data;
        data.herd("001", {{"PL101", "2020-01-01"}})
            .herd("002", {{"PL102", "2020-01-01"}})
            .herd("003", {{"PL103", "2020-01-01"}});
        for (const auto& f : c.faults) data.fault(f);
        DownloadRun r(data.doc());
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        ASSERT_EQ(r.view.messageTexts().size(), 1u);
        EXPECT_EQ(r.download.unreadCount(), 3);
        const std::vector<std::string>& log = r.download.errorLog();
        for (const char* herd : {"001", "002", "003"})
            EXPECT_NE(std::find(log.begin(), log.end(), std::string("Nie wczytano stada: ") + herd),
                      log.end())
                << herd;
        // The exact size matters beside the searches: it rules out repeated lines and a line for a
        // failure already shown in the box.
        ASSERT_EQ(log.size(), 3 + c.otherLines.size());
        // Compared by beginning only, because details of the answer may follow the status text on
        // the same line.
        for (const std::string& line : c.otherLines)
            EXPECT_NE(std::find_if(log.begin(), log.end(),
                                   [&](const std::string& l) { return l.starts_with(line); }),
                      log.end())
                << line;
        EXPECT_TRUE(r.tables.mdRZ00().recordCount() == 0);
    }
}

// A download that ends early, with the registry out of reach or away for a whole call, names
// every herd it did not read: the one it ended at, and the ones it never got to in one line.
TEST(HerdDownload, ADownloadEndedEarlyAccountsForEveryHerd) {
    const nlohmann::json faults[] = {
        {{"action", "drop"}},
        {{"status", 503}, {"body", ""}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.dump());
        RegistryData data;
        for (const char* herd : {"001", "002", "003", "004", "005"})
            data.herd(herd, {{std::string("PL") + herd, "2020-01-01"}});
        // The two faults differ only in what goes wrong; method, path and herd are filled in here.
        // Herd 002 is hit, so one herd has been read before the end and three are still to come.
        nlohmann::json f = fault;
        f["method"] = "GET";
        f["path"] = AnimalsPath;
        f["query"] = {{"numerDzialalnosci", RegistryData::herdNumber("002")}};
        data.fault(f);
        DownloadRun r(data.doc());
        registry::RegistrySettings s = r.standin.settings();
        // Short limits, so that the client gives up on the herd within seconds. This has to be set
        // before run().
        s.get = {std::chrono::milliseconds(400), 3};
        s.callBudget = std::chrono::seconds(2);
        r.registry.setSettings(s);
        // Unlike a status 500, which ends one herd, these failures end the whole download with an
        // exception. The error log must be complete all the same.
        EXPECT_THROW(r.run(), registry::RegistryError);
        EXPECT_EQ(r.download.errorLog(),
                  (std::vector<std::string>{
                      "Nie wczytano stada: 002",
                      "Nie wczytano stad, do których pobieranie nie doszło (3): 003, 004, 005"}));
        // Herd 002 and the three never reached make 4. Herd 001 was read whole and does not count.
        EXPECT_EQ(r.download.unreadCount(), 4);
        // No box per herd: the one error goes to the exception handler.
        EXPECT_TRUE(r.view.messageTexts().empty());
    }
}

// A registry that is away for a moment or asks for a pause (503, 502, 429 with Retry-After)
// costs time, not herds: the download is the one it would have been.
TEST(HerdDownload, TransientStatusesCostTimeNotHerds) {
    auto normalised = [](DownloadRun& r) {
        std::string text = r.json();
        const std::string host = kv::registry::hostOf(r.standin.baseUrl());
        for (auto at = text.find(host); at != std::string::npos; at = text.find(host, at))
            text.replace(at, host.size(), "HOST");
        return text;
    };
    MixedProducer p = mixedProducer();
    std::string expected;
    {
        DownloadRun r(p.data.doc());
        ASSERT_EQ(r.run(), DownloadOutcome::Completed);
        expected = normalised(r);
    }
    // Each of these faults passes by itself, the first two after a time and the last after a
    // number of answers. None names a path, so whichever request comes then is met.
    const nlohmann::json faults[] = {
        {{"status", 503}, {"body", ""}, {"after", 30}, {"forMs", 1500}},
        {{"status", 502},
         {"body", "<html><title>502 Bad Gateway</title></html>"},
         {"contentType", "text/html"},
         {"after", 30},
         {"forMs", 1500}},
        {{"status", 429}, {"retryAfter", "1"}, {"after", 30}, {"count", 3}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.dump());
        // A fresh producer for each round, so that the faults do not add up. The generator gives
        // the same animals each time, which is why the result can be held against the undisturbed
        // run.
        MixedProducer q = mixedProducer();
        q.data.fault(fault);
        DownloadRun r(q.data.doc(), 8);
        std::vector<std::string> statuses;
        r.registry.setRetryNotice([&](const std::string& text) { statuses.push_back(text); });
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        EXPECT_EQ(r.download.unreadCount(), 0);
        EXPECT_EQ(normalised(r), expected);
        // Proves that a request really failed and was repeated. Without it the test would also
        // pass if the fault had never been met.
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Rejestr IRZplus chwilowo niedostępny — ponawianie (1)…");
    }
}

}  // namespace
}  // namespace kv::download::test
