// `KV_DSB history` as a user runs it: downloads from the stand-in kept in the archive of the
// data folder, then listed, shown, compared and deleted by the executable.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/download/tests/ProgramRun.h"
#include "outputs/xls/tests/XlsReadBack.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using kv::test::AnimalSpec;
using kv::test::ProgramResult;
using kv::test::RegistryData;
using nlohmann::json;

const std::string Program = KV_BINARY_DIR "/app/KV_DSB";

// Reads in binary mode, so that comparisons are byte for byte. A file that cannot be opened gives
// an empty string, not an error.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Herd 001 of the test producer with these animals, all born the same day.
RegistryData herdOf(const std::vector<AnimalSpec>& animals) {
    RegistryData data;
    data.herd("001", animals);
    return data;
}

// A data folder of its own (through XDG_DATA_HOME), so that the archive is the test's own.
class HistoryCli : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_history_cli");
        // Named after the last part of the executable's folder, so for ".../app" it is
        // KolVarenta/app under the test's home.
        m_dataFolder = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_dataFolder);
    }
    void TearDown() override { fs::remove_all(m_home); }

    void serve(const nlohmann::ordered_json& data) {
        m_standin.reset();
        m_standin = std::make_unique<kv::test::StandinProcess>(data);
        const fs::path ini = m_dataFolder / "KV_DSB.ini";
        fs::remove(ini);
        m_standin->writeIni(ini);
    }
    // Turns the registry data into ordered_json through its text and passes it to the overload
    // above.
    void serve(RegistryData data) { serve(nlohmann::ordered_json::parse(data.doc().dump())); }

    // Unlike download(), it sets no password: the history subcommands are run without any login.
    ProgramResult run(const std::vector<std::string>& args) {
        std::vector<std::string> all{Program};
        all.insert(all.end(), args.begin(), args.end());
        return kv::test::runProgram(
            {.args = std::move(all), .env = kv::test::programEnvironment(m_home), .folder = m_home});
    }

    // A download of the test producer into `json`; the archive keeps it.
    ProgramResult download(const fs::path& jsonFile, const std::string& stateDate = "2026-12-15",
                           const std::string& login = kv::test::Login,
                           const std::string& producer = kv::test::Producer,
                           const std::string& password = kv::test::Password,
                           const std::vector<std::string>& outputs = {}, int exitCode = 0) {
        // The password goes through the environment, not the command line. The one date given
        // serves as both the state date and the welfare date.
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.push_back("KV_DSB_PASSWORD=" + password);
        std::vector<std::string> args{Program,          "download", "--login",        login,
                                      "--producer",     producer,   "--state-date",   stateDate,
                                      "--welfare-date", stateDate,  "--dairy",        "--fattening",
                                      "--suckler",      "--json",   jsonFile.string()};
        // The extra outputs come last, in the caller's order, which is also the order in which
        // their files are expected to be named.
        args.insert(args.end(), outputs.begin(), outputs.end());
        ProgramResult r =
            kv::test::runProgram({.args = std::move(args), .env = std::move(env), .folder = m_home});
        // Checked here so that a failed download is reported where it happens. A test whose
        // download should end early passes the code it expects.
        EXPECT_EQ(r.exitCode, exitCode) << r.err;
        return r;
    }

    // Parsing the whole of standard output also checks that --json prints nothing beside the
    // result. The extra arguments narrow the list, for example to one producer.
    json list(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"history", "list", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out);
    }

    fs::path m_home;
    fs::path m_dataFolder;
    // Null until serve() is called.
    std::unique_ptr<kv::test::StandinProcess> m_standin;
};

TEST_F(HistoryCli, AKeptDownloadIsListedAndShownAsTheDownloadWroteIt) {
    serve(nlohmann::ordered_json::parse(readFile(kv::test::sampleDataFile())));
    const fs::path out = m_home / "wynik.json";
    const std::string producer = "012345678";
    download(out, "2026-12-15", "demo", producer, "demo-haslo");
    // The expected values are taken from the live download's file, so a change in the sample data
    // does not call for new numbers here.
    const json live = json::parse(readFile(out));

    const json kept = list();
    ASSERT_EQ(kept.size(), 1u) << kept.dump();
    const json& entry = kept[0];
    EXPECT_EQ(entry["producer"], producer);
    EXPECT_EQ(entry["name"], live["producer"]["NAZWA"]);
    EXPECT_EQ(entry["stateDate"], "2026-12-15");
    EXPECT_EQ(entry["welfareDate"], "2026-12-15");
    EXPECT_TRUE(entry["downloadedAt"].is_string());
    EXPECT_EQ(entry["practices"], json({"dairy", "fattening", "suckler"}));
    // The download's slots have one entry more than there are herds, so 3 herds would give 4
    // slots. The animal count and the groups of the list are those of entry 0.
    EXPECT_EQ(entry["herds"].get<std::size_t>() + 1, live["slots"].size());
    EXPECT_EQ(entry["animals"].get<std::size_t>(), live["slots"][0]["readout"].size());
    // Has to stop the test when the sizes differ, since the loop below uses one index for both
    // arrays.
    ASSERT_EQ(entry["groups"].size(), live["slots"][0]["groups"].size());
    for (std::size_t i = 0; i < entry["groups"].size(); ++i)
        for (const char* field : {"ID", "GT", "ZakresWieku", "Ilosc", "IloscPom"})
            EXPECT_EQ(entry["groups"][i][field], live["slots"][0]["groups"][i][field]) << i << field;
    // A producer with nothing kept gives an empty array and exit code 0, which list() checks, not
    // an error.
    EXPECT_EQ(list({"--producer", "999999999"}), json::array());
    EXPECT_EQ(list({"--producer", producer}), kept);

    // The id is a number in the JSON but has to be text on a command line.
    const std::string id = std::to_string(entry["id"].get<long long>());
    const ProgramResult shown = run({"history", "show", id, "--json"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both documents
    // whole.
    EXPECT_TRUE(shown.out == readFile(out))
        << "the kept download's JSON is the live download's, byte for byte";

    const ProgramResult text = run({"history", "show", id});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The elements of the braced list must share one type, which is why the plain literal is
    // wrapped in std::string.
    for (const std::string& part : {"Producent: " + producer, std::string("Stan danych na dzień: 2026-12-15"),
                                    "Zwierzęta: " + std::to_string(entry["animals"].get<int>())})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;

    const ProgramResult listed = run({"history", "list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(id + " "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find(producer), std::string::npos) << listed.out;
}

// A download that ended early is kept with its error log and the messages the user saw.
TEST_F(HistoryCli, ADownloadThatEndedEarlyIsShownWithItsMessages) {
    json data = json::parse(readFile(kv::test::sampleDataFile()));
    // Only the first request for animals is answered with 500, which is enough to end the download
    // with exit code 1. The result file is written all the same.
    data["faults"].push_back({{"method", "GET"},
                              {"path", kv::test::AnimalsPath},
                              {"count", 1},
                              {"status", 500},
                              {"body", "awaria"}});
    serve(nlohmann::ordered_json::parse(data.dump()));
    const fs::path out = m_home / "wynik.json";
    download(out, "2026-12-15", "demo", "012345678", "demo-haslo", {}, 1);
    const json live = json::parse(readFile(out));
    // Makes sure there are messages to keep; without them the byte comparison below would say
    // nothing about them.
    ASSERT_FALSE(live["messages"].empty());

    const json kept = list();
    ASSERT_EQ(kept.size(), 1u);
    const ProgramResult shown =
        run({"history", "show", std::to_string(kept[0]["id"].get<long long>()), "--json"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Shows at most the first 2000 characters when the comparison fails.
    EXPECT_TRUE(shown.out == readFile(out)) << shown.out.substr(0, 2000);
}

// Splits at newlines; a newline at the very end adds no empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The files a run names, one per line, among its other lines.
std::vector<fs::path> filesNamed(const std::string& text) {
    // A line counts only if it begins with "/" and the file exists at that moment, so the names
    // have to be collected before the files are deleted.
    std::vector<fs::path> out;
    for (const auto& line : lines(text))
        if (!line.empty() && line[0] == '/' && fs::is_regular_file(line)) out.push_back(line);
    return out;
}

TEST_F(HistoryCli, ShowMakesTheExportsAsTheDownloadMadeThem) {
    serve(nlohmann::ordered_json::parse(readFile(kv::test::sampleDataFile())));
    // Three exports and a herd, so three files are expected from the download and again from the
    // archive.
    const std::vector<std::string> outputs{"--export-csv", "--export-animals", "--export-groups", "--herd",
                                           "000"};
    const fs::path out = m_home / "wynik.json";
    const ProgramResult live = download(out, "2026-12-15", "demo", "012345678", "demo-haslo", outputs);
    const std::vector<fs::path> liveFiles = filesNamed(live.out);
    ASSERT_EQ(liveFiles.size(), 3u) << live.out;
    std::vector<std::string> liveBytes;
    // Each file is read and then deleted, so the files found after the history run can only be
    // ones it made itself.
    for (const auto& file : liveFiles) {
        liveBytes.push_back(readFile(file));
        fs::remove(file);
    }
    const std::string id = std::to_string(list()[0]["id"].get<long long>());

    std::vector<std::string> args{"history", "show", id};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const ProgramResult shown = run(args);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // The output has to begin with this line, since rfind with position 0 looks nowhere else.
    EXPECT_EQ(shown.out.rfind("Pobranie " + id + " z archiwum\n", 0), 0u) << shown.out;
    const std::vector<fs::path> keptFiles = filesNamed(shown.out);
    ASSERT_EQ(keptFiles.size(), 3u) << shown.out;
    // The files are paired by position, so show has to name them in the order the download did.
    for (std::size_t i = 0; i < keptFiles.size(); ++i) {
        // The names end with the time they were made.
        const std::string name = keptFiles[i].filename().string();
        // Compares the names up to the first space, which leaves the time out.
        EXPECT_EQ(name.substr(0, name.find(' ')),
                  liveFiles[i].filename().string().substr(0, liveFiles[i].filename().string().find(' ')));
        // The workbooks carry the time they were written; the CSV nothing but the rows.
        if (keptFiles[i].extension() == ".CSV")
            EXPECT_TRUE(readFile(keptFiles[i]) == liveBytes[i]) << keptFiles[i];
        else
            EXPECT_GT(fs::file_size(keptFiles[i]), 0u) << keptFiles[i];
    }

    // With --json standard output carries the result alone, the files go to standard error.
    args.push_back("--json");
    // Repeats the same show with --json added, so the exports are made once more.
    const ProgramResult asJson = run(args);
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    EXPECT_TRUE(asJson.out == readFile(out));
    // Again three, now read from standard error.
    EXPECT_EQ(filesNamed(asJson.err).size(), 3u) << asJson.err;
}

// PL001 left, PL004 came and PL002's usage direction changed between the two downloads.
TEST_F(HistoryCli, CompareNamesWhatCameLeftAndChangedAndWritesTheWorkbook) {
    // The first state of the registry. PL003 is the same in both states, so the exact sizes
    // checked below also show that it is not reported as a change.
    serve(herdOf({AnimalSpec("PL001", "2020-01-01"), AnimalSpec("PL002", "2020-01-01"),
                  AnimalSpec("PL003", "2020-01-01")}));
    download(m_home / "1.json");
    serve(herdOf({AnimalSpec("PL002", "2020-01-01", "XX", "ML", "MI"), AnimalSpec("PL003", "2020-01-01"),
                  AnimalSpec("PL004", "2020-01-01")}));
    download(m_home / "2.json");
    const json kept = list();
    ASSERT_EQ(kept.size(), 2u);
    // Newest first.
    const std::string later = std::to_string(kept[0]["id"].get<long long>());
    // Both downloads have the same state date, so that date cannot be what puts them in order.
    const std::string earlier = std::to_string(kept[1]["id"].get<long long>());

    const ProgramResult r = run({"history", "compare", earlier, later, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json c = json::parse(r.out);
    EXPECT_FALSE(c["same"].get<bool>());
    // "first" is the earlier download, whose id stands at index 1 of the list.
    EXPECT_EQ(c["first"]["id"], kept[1]["id"]);
    EXPECT_EQ(c["second"]["id"], kept[0]["id"]);
    ASSERT_EQ(c["came"].size(), 1u);
    EXPECT_EQ(c["came"][0]["NumerIdentyfikacyjny"], "PL004");
    ASSERT_EQ(c["left"].size(), 1u);
    EXPECT_EQ(c["left"][0]["NumerIdentyfikacyjny"], "PL001");
    ASSERT_EQ(c["changed"].size(), 1u);
    EXPECT_EQ(c["changed"][0]["after"]["NumerIdentyfikacyjny"], "PL002");
    EXPECT_TRUE(c["changed"][0]["usageChanged"].get<bool>());
    // The changed animals have to show in the groups as well as in the three lists of animals.
    EXPECT_FALSE(c["groups"].empty());

    // Given the other way round, it still reckons forward in time.
    const ProgramResult reversed = run({"history", "compare", later, earlier, "--json"});
    ASSERT_EQ(reversed.exitCode, 0) << reversed.err;
    // The whole results are equal, so "first" and "second" are put back in order of time along
    // with the lists.
    EXPECT_EQ(json::parse(reversed.out), c);

    // Comparing a download with itself is allowed and reports no difference.
    const ProgramResult same = run({"history", "compare", later, later, "--json"});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_TRUE(json::parse(same.out)["same"].get<bool>());

    const ProgramResult text = run({"history", "compare", earlier, later});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* part : {"Przybyłe: 1", "Ubyłe: 1", "Zmiany: 1", "PL004", "PL001", "PL002"})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;

    // The workbook under the name given, or under its own name in the current folder.
    const fs::path named = m_home / "porównanie.xls";
    // Asks for the workbook and the JSON together. The file's path then goes to standard error,
    // which leaves standard output parseable.
    const ProgramResult toFile =
        run({"history", "compare", earlier, later, "--xls", named.string(), "--json"});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    const json book = kv::test::readWorkbook(named);
    ASSERT_FALSE(book.is_null());
    // The sheet of each kind holds its animal.
    for (const auto& [sheet, animal] : std::vector<std::pair<std::string, std::string>>{
             {"Przybyłe", "PL004"}, {"Ubyłe", "PL001"}, {"Zmiany", "PL002"}}) {
        // Stays false when the sheet is missing. The animal is looked for with its quotes in the
        // dumped rows, so only a whole cell value matches, not part of a longer text.
        bool found = false;
        for (const auto& s : book["sheets"])
            if (s["name"] == sheet) found = s["rows"].dump().find("\"" + animal + "\"") != std::string::npos;
        EXPECT_TRUE(found) << sheet << " " << animal;
    }
    EXPECT_NO_THROW(json::parse(toFile.out)) << "standard output carries the JSON alone";
    EXPECT_NE(toFile.err.find(named.string()), std::string::npos) << toFile.err;

    const fs::path folder = m_home / "tutaj";
    fs::create_directories(folder);
    std::vector<std::string> env = kv::test::programEnvironment(m_home);
    // The shell is there to change the current folder first. The paths and ids are passed as $0 to
    // $3, so they need no quoting inside the script, and exec puts the program in the shell's
    // place, which makes the exit code its own.
    const ProgramResult own = kv::test::runProgram(
        {.args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" history compare \"$2\" \"$3\" --xls",
                  folder.string(), Program, earlier, later},
         .env = env,
         .folder = m_home});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    std::vector<fs::path> made;
    for (const auto& file : fs::directory_iterator(folder)) made.push_back(file.path());
    // The folder was created for this run, so its single file is the workbook.
    ASSERT_EQ(made.size(), 1u);
    // Only the start of the name is fixed; the rest is left open.
    EXPECT_EQ(made[0].filename().string().rfind("Porównanie-", 0), 0u) << made[0];
    EXPECT_NE(own.out.find(made[0].filename().string()), std::string::npos) << own.out;
}

TEST_F(HistoryCli, WrongNumbersAndDifferentProducersAreRefused) {
    serve(herdOf({AnimalSpec("PL001", "2020-01-01")}));
    download(m_home / "1.json");
    const std::string id = std::to_string(list()[0]["id"].get<long long>());

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Exit code 1 stands for a well-formed command the archive cannot fulfil, such as an id it
    // does not have, and 2 for arguments that are wrong in themselves.
    const Case cases[] = {
        {{"history", "show", "999"}, 1, "Archiwum nie ma pobrania o numerze 999"},
        {{"history", "compare", id, "999"}, 1, "Archiwum nie ma pobrania o numerze 999"},
        {{"history", "delete", "999", "--yes"}, 1, "Archiwum nie ma pobrania o numerze 999"},
        {{"history", "show", "abc"}, 2, "Niepoprawny numer pobrania"},
        {{"history", "delete", id}, 2, "--yes"},
        {{"history"}, 2, "Brak polecenia"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Refusals are reported on standard error alone, so a script reading standard output gets
        // nothing.
        EXPECT_EQ(r.out, "") << c.args.back();
    }
    // The cases include deleting an unknown id and deleting without --yes; neither may touch the
    // one download kept.
    EXPECT_EQ(list().size(), 1u) << "nothing was deleted";

    // Another producer's download is no earlier state of this one.
    serve(nlohmann::ordered_json::parse(readFile(kv::test::sampleDataFile())));
    download(m_home / "2.json", "2026-12-15", "demo", "012345678", "demo-haslo");
    // The archive now holds downloads of two producers, so the list is narrowed to the second one
    // to find its id.
    const std::string other = std::to_string(list({"--producer", "012345678"})[0]["id"].get<long long>());
    const ProgramResult mixed = run({"history", "compare", id, other, "--xls", (m_home / "p.xls").string()});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_NE(mixed.err.find("tylko pobrania jednego producenta"), std::string::npos) << mixed.err;
    // The refusal has to come before the workbook is written, so no file is left behind.
    EXPECT_FALSE(fs::exists(m_home / "p.xls"));

    const ProgramResult help = run({"history", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("KV_DSB history compare ID1 ID2"), std::string::npos) << help.out;
    const ProgramResult overview = run({"--help"});
    EXPECT_NE(overview.out.find("history"), std::string::npos) << overview.out;
}

TEST_F(HistoryCli, DeleteRemovesOnlyTheDownloadNamed) {
    serve(herdOf({AnimalSpec("PL001", "2020-01-01")}));
    download(m_home / "1.json");
    download(m_home / "2.json");
    const json kept = list();
    ASSERT_EQ(kept.size(), 2u);
    // The list gives the newest first, so this is the older of the two and the newer one has to
    // remain.
    const std::string gone = std::to_string(kept[1]["id"].get<long long>());

    const ProgramResult r = run({"history", "delete", gone, "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Usunięto z archiwum pobranie " + gone), std::string::npos) << r.out;
    const json left = list();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], kept[0]["id"]);
    // A deleted id is treated like one that never existed: show ends with 1.
    EXPECT_EQ(run({"history", "show", gone}).exitCode, 1);

    // Removes the last download too, so that the list below meets an archive that exists but is
    // empty.
    EXPECT_EQ(run({"history", "delete", std::to_string(kept[0]["id"].get<long long>()), "--yes"}).exitCode,
              0);
    const ProgramResult empty = run({"history", "list"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    // The whole output is compared: an empty archive is no error, and this one line stands in
    // place of a table.
    EXPECT_EQ(empty.out, "Archiwum nie ma zapisanych pobrań\n");
}

}  // namespace
