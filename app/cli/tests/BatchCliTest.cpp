// `KV_DSB download --all-from-list` as an adviser runs it: three producers of the local list
// against the stand-in, one of them with a wrong password in the list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/download/tests/ProgramRun.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"
#include "framework/core/UserInterface.h"
#include "outputs/xls/tests/XlsReadBack.h"
#include "standin/testsupport/PdfText.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using kv::test::pdfText;
using kv::test::ProgramResult;
using nlohmann::json;

using kv::test::AnimalsPath;

struct Producer {
    std::string name, login, password, listPassword, number;
    kv::core::KntrhMaksima maksima;
};

// Alfa has three fattening animals of 7 months (class 220-300 kg, row 13) against a declared 2,
// and one dairy cow against 5; Beta's list entry carries a wrong password; Gamma declares nothing.
const std::vector<Producer>& producers() {
    static const std::vector<Producer> list{
        {"Alfa", "alfa", "alfa-Tajne1", "alfa-Tajne1", "111111111", {0, 0, 0, 2, 0, 0, 5}},
        {"Beta", "beta", "beta-Tajne2", "beta-Zle22", "222222222", {}},
        {"Gamma", "gamma", "gamma-Tajne3", "gamma-Tajne3", "333333333", {}},
    };
    return list;
}

json pair(const std::string& kod) {
    return {{"kod", kod}, {"opis", "opis " + kod}};
}

json animal(const std::string& number, const std::string& born, const std::string& sex,
            const std::string& type, const std::string& direction, const std::string& herd) {
    return {{"numerIdentyfikacyjnyZwierzecia", number},
            {"dataUrodzenia", born},
            {"dataPrzybyciaDoDzialalnosci", born},
            {"gatunek", pair("BYD")},
            {"plec", pair(sex)},
            {"typUzytkowy", pair(type)},
            {"kierunekUzytkownia", pair(direction)},
            {"kodRasy", pair("HO")},
            {"numerDzialalnosci", herd},
            {"czyMatka", false}};
}

json registryData() {
    json doc;
    doc["accounts"] = json::array();
    doc["faults"] = json::array();
    for (const auto& p : producers()) {
        doc["accounts"].push_back({{"login", p.login}, {"password", p.password}, {"producers", {p.number}}});
        json& prod = doc["producers"][p.number];
        prod["herdListMessage"] = nullptr;
        prod["details"] = json::object();
        const std::string herd = p.number + "-001";
        prod["dzialalnosc"] = json::array({{{"numerProducenta", p.number},
                                            {"numerDzialalnosci", herd},
                                            {"stanDzialalnosci", pair("SDZA")}}});
        json animals = json::array();
        const std::string tag = "PL" + p.number.substr(0, 3);
        if (p.name == "Alfa") {
            for (int i = 1; i <= 3; ++i)
                animals.push_back(
                    animal(tag + "00000" + std::to_string(i), "2026-05-20", "XY", "ML", "OP", herd));
            animals.push_back(animal(tag + "000009", "2020-03-01", "XX", "ML", "ML", herd));
        } else {
            animals.push_back(animal(tag + "000001", "2026-10-01", "XX", "ML", "ML", herd));
            animals.push_back(animal(tag + "000002", "2019-03-01", "XX", "ML", "ML", herd));
        }
        prod["animals"][herd] = animals;
    }
    return doc;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The text as UTF-16LE, as a workbook stores it.
std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A data folder of its own (XDG_DATA_HOME) with the stand-in's address and the producer list.
class BatchCli : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_batch");
        m_data = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_data / "DB");
        m_out = m_home / "wyniki";
    }
    void TearDown() override { fs::remove_all(m_home); }

    void useStandin(const kv::test::StandinProcess& standin) {
        standin.writeIni(m_data / "KV_DSB.ini");
        kv::IniFile(m_data / "KV_DSB.ini").writeInteger("IRZPLUS", "ParallelRequests", 4);
    }

    void writeList(bool withMaxima = true) {
        kv::test::RecordingUi ui;
        kv::dialogs::KntrhList list(m_data / "DB", std::string(kv::kDefaultCryptKey));
        for (const auto& p : producers())
            list.add({p.name, p.login, p.listPassword, p.number,
                      withMaxima ? p.maksima : kv::core::KntrhMaksima{}},
                     ui);
    }

    // Starts the program; `whileRunning` gets its process id before the test waits for its end.
    ProgramResult run(std::vector<std::string> args, std::function<void(pid_t)> whileRunning = {}) {
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        if (!m_password.empty()) env.push_back("KV_DSB_PASSWORD=" + m_password);
        args.insert(args.begin(), {KV_BINARY_DIR "/app/KV_DSB", "download"});
        return kv::test::runProgram({.args = std::move(args),
                                     .env = std::move(env),
                                     .folder = m_home,
                                     .whileRunning = std::move(whileRunning)});
    }

    std::vector<std::string> batchArgs() const {
        return {"--all-from-list", "--out",      m_out.string(), "--state-date", "2026-12-15",
                "--welfare-date",  "2026-12-15", "--fattening",  "--dairy"};
    }

    fs::path summaryFile() const { return m_out / "Zestawienie-2026-12-15.XLS"; }

    fs::path m_home, m_data, m_out;
    std::string m_password;  // KV_DSB_PASSWORD of the next runs
};

// The summary's cells by header name, one map per producer row.
std::vector<std::map<std::string, json>> summaryRows(const json& book) {
    std::vector<std::map<std::string, json>> out;
    const json& rows = book["sheets"][0]["rows"];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::map<std::string, json> row;
        for (std::size_t c = 0; c < rows[0].size(); ++c)
            if (rows[r][c]["k"] != "empty" && rows[r][c]["k"] != "blank")
                row[rows[0][c]["v"]] = rows[r][c]["v"];
        out.push_back(row);
    }
    return out;
}

TEST_F(BatchCli, EveryProducerInTurnAWrongPasswordIsAnErrorRowAndTheRunGoesOn) {
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(registryData().dump()));
    useStandin(standin);
    writeList();
    std::vector<std::string> args = batchArgs();
    args.push_back("--export-groups");

    const ProgramResult r = run(args);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(m_out)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"1-111111111.json", "1-Grupy-111111111 2026-12-15.XLS",
                                            "3-333333333.json", "3-Grupy-333333333 2026-12-15.XLS",
                                            "Zestawienie-2026-12-15.XLS"}));

    const json alfa = json::parse(readFile(m_out / "1-111111111.json"));
    EXPECT_EQ(alfa["producer"]["PRODUCENT"], "111111111");
    EXPECT_EQ(alfa["producer"]["NAZWA"], "Alfa");
    EXPECT_EQ(alfa["slots"][0]["readout"].size(), 4u);
    // The exceeded class has its line in the error log.
    EXPECT_NE(
        alfa["errors"].dump().find("Przekroczono zadeklarowaną liczbę: 3 > 2 (Dizevirez opasów, 220 kg > "
                                   "waga <= 300 kg)"),
        std::string::npos)
        << alfa["errors"].dump();

    const json book = kv::test::readWorkbook(summaryFile());
    ASSERT_FALSE(book.is_null());
    EXPECT_EQ(book["sheets"][0]["name"], "Zestawienie");
    const auto rows = summaryRows(book);
    ASSERT_EQ(rows.size(), 3u);
    // In the list's order (by name): Alfa, Beta, Gamma.
    EXPECT_EQ(rows[0].at("ID"), 1.0);
    EXPECT_EQ(rows[0].at("Nazwa"), "Alfa");
    EXPECT_EQ(rows[0].at("Nr producenta"), "111111111");
    EXPECT_EQ(rows[0].at("Wynik"), "OK");
    EXPECT_EQ(rows[0].at("Stada"), 1.0);
    EXPECT_EQ(rows[0].at("Zwierzęta"), 4.0);
    EXPECT_EQ(rows[0].at("10 Dizevirez opasów"), 3.0);
    EXPECT_EQ(rows[0].at("13 220 kg > waga <= 300 kg"), 3.0);
    EXPECT_EQ(rows[0].at("17 Dizevirez krów mlecznych"), 1.0);
    EXPECT_EQ(rows[0].at("Zadekl. Dizevirez opasów, 220 kg > waga <= 300 kg"), 2.0);
    EXPECT_EQ(rows[0].at("Różnica Dizevirez opasów, 220 kg > waga <= 300 kg"), 1.0);
    EXPECT_EQ(rows[0].at("Zadekl. Dizevirez krów mlecznych"), 5.0);
    EXPECT_EQ(rows[0].at("Różnica Dizevirez krów mlecznych"), -4.0);
    EXPECT_EQ(rows[0].count("Zadekl. Dizevirez opasów, waga <= 150 kg"), 0u) << "not declared: blank";

    EXPECT_EQ(rows[1].at("Nazwa"), "Beta");
    EXPECT_EQ(rows[1].at("Wynik"), "Brak autoryzacji (Być może niepoprawny login/hasło)");
    EXPECT_EQ(rows[1].count("Zwierzęta"), 0u);

    EXPECT_EQ(rows[2].at("Nazwa"), "Gamma");
    EXPECT_EQ(rows[2].at("Wynik"), "OK");
    EXPECT_EQ(rows[2].at("Zwierzęta"), 2.0);
    EXPECT_EQ(rows[2].at("17 Dizevirez krów mlecznych"), 1.0);
    EXPECT_EQ(rows[2].at("26 Cielęta"), 1.0);
    EXPECT_EQ(rows[2].count("Zadekl. Dizevirez krów mlecznych"), 0u);

    // The short table on standard output, and the summary's path last.
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(out[0], "ID\tNazwa\tNr producenta\tWynik\tStada\tZwierzęta\tPrzekroczenia");
    EXPECT_EQ(out[1], "1\tAlfa\t111111111\tOK\t1\t4\t13: 3 > 2");
    EXPECT_EQ(out[2], "2\tBeta\t222222222\tBrak autoryzacji (Być może niepoprawny login/hasło)\t\t\t");
    EXPECT_EQ(out[3], "3\tGamma\t333333333\tOK\t1\t2\t");
    EXPECT_EQ(out[4], summaryFile().string());

    // No password of the list in any file written, nor in what the program said.
    for (const auto& p : producers()) {
        for (const std::string& secret : {p.password, p.listPassword}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
            for (const auto& e : fs::directory_iterator(m_out)) {
                const std::string bytes = readFile(e.path());
                EXPECT_EQ(bytes.find(secret), std::string::npos) << e.path() << " " << secret;
                EXPECT_EQ(bytes.find(utf16(secret)), std::string::npos) << e.path() << " " << secret;
            }
        }
    }
}

TEST_F(BatchCli, IdsPickProducersAndAnUnknownIdIsAnErrorRow) {
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(registryData().dump()));
    useStandin(standin);
    writeList();
    std::vector<std::string> args = batchArgs();
    args.insert(args.end(), {"--ids", "3,7"});

    const ProgramResult r = run(args);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto rows = summaryRows(kv::test::readWorkbook(summaryFile()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Nazwa"), "Gamma");
    EXPECT_EQ(rows[0].at("Wynik"), "OK");
    EXPECT_EQ(rows[1].at("ID"), 7.0);
    EXPECT_EQ(rows[1].at("Wynik"), "Brak kontrahenta o ID 7 na liście kontrahentów");

    // Only Gamma, all of it read: status 0.
    args = batchArgs();
    args.insert(args.end(), {"--ids", "3"});
    EXPECT_EQ(run(args).exitCode, 0);
}

// A password longer than the list's record holds, written by the list and read by the batch.
TEST_F(BatchCli, AFortyCharacterPasswordFromTheListLogsIn) {
    const std::string forty = "Zażółć gęślą jaźń, 40 znaków: ŁÓDŹ 2027!";
    json data = registryData();
    data["accounts"][2]["password"] = forty;
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    useStandin(standin);
    {
        kv::test::RecordingUi ui;
        kv::dialogs::KntrhList list(m_data / "DB", std::string(kv::kDefaultCryptKey));
        const Producer& gamma = producers()[2];
        list.add({gamma.name, gamma.login, forty, gamma.number, {}}, ui);
    }
    const ProgramResult r = run(batchArgs());

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto rows = summaryRows(kv::test::readWorkbook(summaryFile()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Nazwa"), "Gamma");
    EXPECT_EQ(rows[0].at("Wynik"), "OK");
}

// A list that holds no producer, or is cut short, ends with status 1 and says why; of two
// entries with the same ID (which names their files) only the first is downloaded, and an entry
// whose number is not digits only is not downloaded.
TEST_F(BatchCli, EmptyDamagedAndRepeatedListsEndWithStatusOneAndSaySo) {
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(registryData().dump()));
    useStandin(standin);
    const fs::path dat = m_data / "DB" / "KNTRH_V002.DAT";
    // Alfa (ID 1), Beta (ID 2), Gamma (ID 3) as writeList puts them, in this order.
    const auto listBytes = [&] {
        fs::remove(dat);
        writeList();
        return readFile(dat);
    };
    const auto put = [&](const std::string& bytes) {
        std::ofstream(dat, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> downloaded;  // the names of the summary's "OK" rows
        std::string said;                     // on standard error
    } cases[] = {
        {"empty", [&] { put(""); }, {}, "Lista kontrahentów jest pusta: " + dat.string()},
        {"one byte",
         [&] { put("x"); },
         {},
         "W uszkodzonym pliku listy kontrahentów nie ma żadnego pełnego wpisu: " + dat.string()},
        {"cut in the last entry",
         [&] {
             const std::string bytes = listBytes();
             put(bytes.substr(0, bytes.size() - 10));
         },
         {"Alfa"},  // Beta's password in the list is wrong
         "Uszkodzony plik listy kontrahentów: " + dat.string() + " (niepełny ostatni wpis; nie pobrano go)"},
        {"Gamma with Alfa's ID",
         [&] {
             const std::string bytes = listBytes();
             kv::dialogs::KntrhRecord gamma =
                 kv::dialogs::kntrh::decodeRecord(bytes.data() + 2 * kv::dialogs::kntrh::RecordSize);
             gamma.ID = 1;
             const auto encoded = kv::dialogs::kntrh::encodeRecord(gamma);
             put(bytes.substr(0, 2 * kv::dialogs::kntrh::RecordSize) +
                 std::string(encoded.data(), encoded.size()));
         },
         {"Alfa"},
         "Pominięto wpis \"Gamma\" listy kontrahentów: ID 1 ma już wcześniejszy wpis"},
        // Stored before the detail dialog took digits only: the registry would be asked about
        // "3333333" or refuse "PL 3333333".
        {"Gamma's number with letters",
         [&] {
             std::string bytes = listBytes();
             kv::dialogs::KntrhRecord gamma =
                 kv::dialogs::kntrh::decodeRecord(bytes.data() + 2 * kv::dialogs::kntrh::RecordSize);
             gamma.PRODUCENT = "PL 3333333";
             const auto encoded = kv::dialogs::kntrh::encodeRecord(gamma);
             put(bytes.replace(2 * kv::dialogs::kntrh::RecordSize, kv::dialogs::kntrh::RecordSize,
                               encoded.data(), encoded.size()));
         },
         {"Alfa"},
         "Pominięto wpis \"Gamma\" listy kontrahentów: Numer producenta zawiera znaki inne niż cyfry "
         "(\"PL 3333333\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_out);
        c.make();
        const ProgramResult r = run(batchArgs());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        if (c.downloaded.empty()) {
            EXPECT_FALSE(fs::exists(summaryFile()));
            continue;
        }
        std::vector<std::string> ok;
        for (const auto& row : summaryRows(kv::test::readWorkbook(summaryFile())))
            if (row.at("Wynik") == "OK") ok.push_back(row.at("Nazwa"));
        EXPECT_EQ(ok, c.downloaded);
        // Alfa's result is Alfa's: the entry with its ID after it did not overwrite it.
        const json alfa = json::parse(readFile(m_out / "1-111111111.json"));
        EXPECT_EQ(alfa["producer"]["PRODUCENT"], "111111111");
    }
}

TEST_F(BatchCli, WrongArgumentsEndWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases{
        {"--all-from-list"},                                              // no --out
        {"--all-from-list", "--out", "x", "--login", "a"},                // the list gives the login
        {"--all-from-list", "--out", "x", "--from-list", "1"},            // one or all
        {"--all-from-list", "--out", "x", "--json", "w.json"},            // each producer has its own
        {"--all-from-list", "--out", "x", "--ids", "1,,4"},               // not a list of IDs
        {"--all-from-list", "--out", "x", "--ids", "1,1"},                // twice the same
        {"--ids", "1", "--out", "x", "--login", "a", "--producer", "1"},  // --ids without the batch
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("Błąd...: ", 0), 0u) << r.err;
    }
}

TEST_F(BatchCli, CtrlCStopsAfterTheCurrentProducerAndStillWritesTheSummary) {
    json data = registryData();
    // Alfa's animal list is held back, so the interrupt surely comes while Alfa is downloaded.
    data["faults"].push_back({{"method", "GET"},
                              {"path", AnimalsPath},
                              {"query", {{"numerProducenta", "111111111"}}},
                              {"action", "delay"},
                              {"delayMs", 1500}});
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    useStandin(standin);
    writeList();

    const ProgramResult r = run(batchArgs(), [&](pid_t pid) {
        // Waits for the request itself to reach the stand-in, then interrupts.
        for (int i = 0; i < 3000; ++i) {
            bool asked = false;
            for (const auto& line : standin.logLines()) asked |= line["path"] == AnimalsPath;
            if (asked) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
    });

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Informacja: Przerwano: pominięto kontrahentów: 2"), std::string::npos) << r.err;
    const auto rows = summaryRows(kv::test::readWorkbook(summaryFile()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Nazwa"), "Alfa");
    EXPECT_EQ(rows[0].at("Wynik"), "OK");
    EXPECT_EQ(rows[0].at("Zwierzęta"), 4.0);
    // Every producer's outcome on standard error, those left out too.
    EXPECT_NE(r.err.find("ID\tNazwa\tNr producenta\tWynik\n"
                         "1\tAlfa\t111111111\tpobrano\n"
                         "2\tBeta\t222222222\tnie pobrano (przerwano)\n"
                         "3\tGamma\t333333333\tnie pobrano (przerwano)\n"),
              std::string::npos)
        << r.err;
}

// The producer whose class 220-300 kg holds three animals against a declared 2, downloaded
// alone from the list: the export and the print of the total carry the column; with the
// maxima 0 (or typed in by hand) they are what they always were.
TEST_F(BatchCli, ExceededClassIsLoggedAndExportedWithTheDeclaredColumnOnlyWhenDeclared) {
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(registryData().dump()));
    useStandin(standin);
    writeList(true);
    const fs::path exported = m_data / "EXPORT" / "Grupy-111111111 2026-12-15.XLS";
    auto download = [&](std::vector<std::string> who, const std::string& tag,
                        const std::string& password = "") {
        std::vector<std::string> args{"--state-date",
                                      "2026-12-15",
                                      "--welfare-date",
                                      "2026-12-15",
                                      "--fattening",
                                      "--dairy",
                                      "--json",
                                      (m_home / (tag + ".json")).string(),
                                      "--export-groups",
                                      "--print-groups",
                                      (m_home / (tag + ".pdf")).string()};
        args.insert(args.begin(), who.begin(), who.end());
        m_password = password;
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << tag << ": " << r.err;
        fs::copy_file(exported, m_home / (tag + ".XLS"), fs::copy_options::overwrite_existing);
        return json::parse(readFile(m_home / (tag + ".json")));
    };

    const json declared = download({std::string("--from-list"), std::string("1")}, "declared");
    EXPECT_NE(declared["errors"].dump().find("Przekroczono zadeklarowaną liczbę: 3 > 2"), std::string::npos);
    const json book = kv::test::readWorkbook(m_home / "declared.XLS");
    const json& rows = book["sheets"][0]["rows"];
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][4]["v"], "Zadekl.");
    bool row13 = false, row17 = false;
    for (const auto& row : rows) {
        // Row 13 of the fattening practice comes first; row 22 of the general classes reads the same.
        if (!row13 && row[1]["v"] == "4 > Wiek <= 8" && row[0]["v"] == "  - 220 kg > waga <= 300 kg") {
            row13 = true;
            EXPECT_EQ(row[3]["v"], 3.0);
            EXPECT_EQ(row[4]["v"], 2.0);
        }
        if (row[0]["v"] == "Dizevirez krów mlecznych") {
            row17 = true;
            EXPECT_EQ(row[4]["v"], 5.0);
        }
        if (row[0]["v"] == "Krowy") {
            EXPECT_TRUE(row.size() < 5 || row[4]["k"] != "number");
        }
    }
    EXPECT_TRUE(row13 && row17);
    // The maxima are the producer's: the herd's sheet has no such column.
    ASSERT_EQ(book["sheets"].size(), 2u);
    EXPECT_EQ(book["sheets"][1]["name"], "001");
    for (const auto& row : book["sheets"][1]["rows"]) EXPECT_LE(row.size(), 4u);
    EXPECT_NE(pdfText(m_home / "declared.pdf").find("Zadekl."), std::string::npos);

    // The same producer with no maxima in the list, and typed in by hand.
    fs::remove(m_data / "DB" / "KNTRH_V002.DAT");
    writeList(false);
    const json zero = download({std::string("--from-list"), std::string("1")}, "zero");
    const json typed =
        download({"--login", "alfa", "--producer", "111111111", "--name", "Alfa"}, "typed", "alfa-Tajne1");
    EXPECT_EQ(zero["errors"].dump().find("Przekroczono"), std::string::npos);
    EXPECT_EQ(readFile(m_home / "zero.XLS"), readFile(m_home / "typed.XLS"));
    const json zeroBook = kv::test::readWorkbook(m_home / "zero.XLS");
    for (const auto& row : zeroBook["sheets"][0]["rows"]) EXPECT_LE(row.size(), 4u);
    EXPECT_EQ(pdfText(m_home / "zero.pdf"), pdfText(m_home / "typed.pdf"));
    EXPECT_EQ(pdfText(m_home / "zero.pdf").find("Zadekl."), std::string::npos);
    json a = zero, b = typed;
    a["producer"]["DATA2"] = b["producer"]["DATA2"] = nullptr;
    EXPECT_EQ(a, b);
}

}  // namespace
