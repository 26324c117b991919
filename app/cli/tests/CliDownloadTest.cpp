// `KV_DSB download` as a user runs it: the executable against the stand-in, its settings
// from the data folder the windows use, its exit status, standard error and JSON file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/download/tests/ProgramRun.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"
#include "framework/core/UserInterface.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using kv::test::ProgramResult;
using nlohmann::json;

const std::string SampleLogin = "demo";
const std::string SamplePassword = "demo-haslo";
const std::string SampleProducer = "012345678";

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A data folder of its own (through XDG_DATA_HOME) with the stand-in's address in KV_DSB.ini.
class CliDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_cli");
        // The data folder is named after the executable's folder.
        m_dataFolder = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_dataFolder);
    }
    void TearDown() override { fs::remove_all(m_home); }

    void useStandin(const kv::test::StandinProcess& standin, int parallelRequests = 4) {
        const fs::path ini = m_dataFolder / "KV_DSB.ini";
        fs::remove(ini);
        standin.writeIni(ini);
        kv::IniFile(ini).writeInteger("IRZPLUS", "ParallelRequests", parallelRequests);
    }

    std::vector<std::string> environment(const std::string& password) const {
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.push_back("KV_DSB_PASSWORD=" + password);
        return env;
    }

    ProgramResult run(std::vector<std::string> args, const std::string& password = SamplePassword,
                      const std::string& command = "download") {
        args.insert(args.begin(), {KV_BINARY_DIR "/app/KV_DSB", command});
        return kv::test::runProgram({.args = std::move(args),
                                     .env = environment(password),
                                     .folder = m_home,
                                     .fileSizeLimit = m_fileSizeLimit});
    }

    std::vector<std::string> sampleArgs(const std::string& jsonFile) const {
        return {"--login",    SampleLogin,      "--producer", SampleProducer, "--state-date",
                "2026-12-15", "--welfare-date", "2026-12-15", "--suckler",    "--fattening",
                "--dairy",    "--json",         jsonFile};
    }

    json readJson(const fs::path& file) {
        json doc = json::parse(readFile(file));
        // The day of the download is the only value that depends on when the test runs.
        EXPECT_TRUE(doc["producer"]["DATA2"].is_string());
        doc["producer"]["DATA2"] = "today";
        return doc;
    }

    fs::path m_home;
    fs::path m_dataFolder;
    // The largest file the program may write (RLIMIT_FSIZE), for a run on a "full disk".
    std::optional<rlim_t> m_fileSizeLimit;
};

int sum(const json& rows, const char* field) {
    int total = 0;
    for (const auto& row : rows)
        if (row[field].is_number()) total += row[field].get<int>();
    return total;
}

TEST_F(CliDownload, SampleDataRunsQuietlyAndWritesTheResult) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path out = m_home / "wynik.json";

    const ProgramResult r = run(sampleArgs(out.string()));

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "") << "no terminal, no messages: nothing on standard error";
    const json doc = readJson(out);
    EXPECT_EQ(doc["producer"]["PRODUCENT"], SampleProducer);
    EXPECT_EQ(doc["producer"]["DATA1"], "2026-12-15");
    EXPECT_EQ(doc["producer"]["DATA3"], "2026-12-15");
    ASSERT_GE(doc["slots"].size(), 2u);
    EXPECT_EQ(doc["slots"][0]["slot"], 0);
    EXPECT_EQ(doc["slots"][0]["code"], "000");
    std::size_t herdRows = 0;
    for (const auto& slot : doc["slots"]) {
        EXPECT_EQ(sum(slot["groups"], "Ilosc"), static_cast<int>(slot["readout"].size())) << slot["code"];
        if (slot["slot"] != 0) herdRows += slot["readout"].size();
    }
    EXPECT_EQ(herdRows, doc["slots"][0]["readout"].size());
    EXPECT_TRUE(doc["messages"].empty());
    // The inactive herd, and the one animal of the sample without a date of birth.
    ASSERT_EQ(doc["errors"].size(), 2u);
    EXPECT_EQ(doc["errors"][0].get<std::string>().rfind("Nie aktywne stado: ", 0), 0u);
    EXPECT_EQ(doc["errors"][1], "Zwierzęta bez daty urodzenia (wiek nieznany): 1: PL050001234069");
    // Empty counts stay empty: some group row received nothing.
    bool someEmpty = false;
    for (const auto& row : doc["slots"][0]["groups"]) someEmpty |= row["Ilosc"].is_null();
    EXPECT_TRUE(someEmpty);
}

TEST_F(CliDownload, AHerdThatCouldNotBeReadEndsWithStatusOne) {
    json data = json::parse(readFile(kv::test::sampleDataFile()));
    // The first herd's animal list fails; the other herds are read.
    data["faults"].push_back({{"method", "GET"},
                              {"path", kv::test::AnimalsPath},
                              {"count", 1},
                              {"status", 500},
                              {"body", "awaria"}});
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    useStandin(standin);
    const fs::path out = m_home / "wynik.json";

    const ProgramResult r = run(sampleArgs(out.string()));

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Błąd...: Serwer zgłosił błąd: \tawaria\n") << r.err;
    const json doc = readJson(out);
    bool listed = false;
    for (const auto& line : doc["errors"])
        listed |= line.get<std::string>().rfind("Nie wczytano stada: ", 0) == 0;
    EXPECT_TRUE(listed) << doc["errors"].dump();
    EXPECT_FALSE(doc["slots"][0]["readout"].empty());
}

// A run that cannot write its whole result leaves the previous one as it was.
TEST_F(CliDownload, JsonIsReplacedWholeOrNotAtAll) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path out = m_home / "wynik.json";
    std::ofstream(out, std::ios::binary) << R"({"poprzedni":true})";
    m_fileSizeLimit = 2048;
    const ProgramResult r = run(sampleArgs(out.string()));
    m_fileSizeLimit.reset();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Nie można zapisać pliku: " + out.string()), std::string::npos) << r.err;
    EXPECT_EQ(readFile(out), R"({"poprzedni":true})");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_home), fs::directory_iterator()), 4)
        << "wynik.json, the data folder and the two output files; no temporary";

    // Without the limit the result replaces it.
    const ProgramResult whole = run(sampleArgs(out.string()));
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_FALSE(readJson(out)["slots"].empty());
}

// The password and the token must not end up in a core file; and a password file that is no
// password is refused before it is read whole.
TEST_F(CliDownload, NoCoreFileAndNoEndlessPasswordFile) {
    // Should the password be taken after all, the run stays on the loopback stand-in.
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path fifo = m_home / "haslo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args{
        KV_BINARY_DIR "/app/KV_DSB", "download",   "--login", SampleLogin, "--producer", SampleProducer,
        "--password-file",           fifo.string()};
    const fs::path errFile = m_home / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const pid_t pid = kv::test::spawnProgram(args, environment(""), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);

    // Opening the pipe waits until the program opens it to read the password: it is running.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::string limits = readFile("/proc/" + std::to_string(pid) + "/limits");
    const auto line = limits.find("Max core file size");
    ASSERT_NE(line, std::string::npos) << limits;
    std::istringstream fields(limits.substr(line + std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");

    // The program stops reading after a few kilobytes; then the pipe breaks.
    void (*savedHandler)(int) = std::signal(SIGPIPE, SIG_IGN);
    const std::string endless(64 * 1024, 'z');
    while (::write(writer, endless.data(), endless.size()) > 0) {
    }
    ::close(writer);
    std::signal(SIGPIPE, savedHandler);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(
        readFile(errFile).find("Plik z hasłem jest za długi (więcej niż 4096 bajtów): " + fifo.string()),
        std::string::npos)
        << readFile(errFile);
}

// A password with Polish letters in a file saved by any editor logs in.
TEST_F(CliDownload, PasswordFileInAnyEncodingLogsIn) {
    json data = json::parse(readFile(kv::test::sampleDataFile()));
    data["accounts"][0]["password"] = "Źdźbło-ąę1";
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    useStandin(standin);
    const std::string utf16le(
        "\xFF\xFE\x79\x01\x64\x00\x7A\x01\x62\x00\x42\x01\x6F\x00\x2D\x00\x05\x01\x19\x01"
        "\x31\x00\x0D\x00\x0A\x00",
        26);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", "Źdźbło-ąę1\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFŹdźbło-ąę1\r\n"},
        {"UTF-16 LE", utf16le},
        {"Windows-1250", "\x8F\x64\x9F\x62\xB3o-\xB9\xEA\x31\r\n"},
    };
    const fs::path passwordFile = m_home / "haslo.txt";
    for (const auto& c : cases) {
        std::ofstream(passwordFile, std::ios::binary | std::ios::trunc) << c.bytes;
        std::vector<std::string> args = sampleArgs((m_home / "wynik.json").string());
        args.insert(args.end(), {"--password-file", passwordFile.string()});
        const ProgramResult r = run(args, "");
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    }
}

TEST_F(CliDownload, ParallelRequestsOneAndEightWriteTheSameJson) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    json first;
    for (int parallel : {1, 8}) {
        useStandin(standin, parallel);
        const fs::path out = m_home / ("p" + std::to_string(parallel) + ".json");
        ASSERT_EQ(run(sampleArgs(out.string())).exitCode, 0);
        if (parallel == 1)
            first = readJson(out);
        else
            EXPECT_EQ(readJson(out), first);
    }
}

// Each case: a data folder under tests/data/<case>/ with the stand-in's data ("standin.json"),
// the arguments after the account ("args.txt", one a line) and the expected file
// ("expected.json", with "today" for the day of the download). KV_UPDATE_GOLDEN=1 rewrites the
// expected files from what the program writes now; read the difference before committing it.
class CliGolden : public CliDownload, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliGolden, WritesTheExpectedJson) {
    const fs::path folder = fs::path(KV_SOURCE_DIR) / "app/download/tests/data" / GetParam();
    kv::test::StandinProcess standin(folder / "standin.json");
    useStandin(standin);
    const fs::path out = m_home / "out.json";
    std::vector<std::string> args{"--login", "jan", "--producer", "123456789", "--json", out.string()};
    std::ifstream argFile(folder / "args.txt");
    for (std::string line; std::getline(argFile, line);)
        if (!line.empty()) args.push_back(line);

    const ProgramResult r = run(args, "tajne");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (std::getenv("KV_UPDATE_GOLDEN")) {
        auto doc = nlohmann::ordered_json::parse(readFile(out));
        doc["producer"]["DATA2"] = "today";
        std::ofstream(folder / "expected.json", std::ios::binary) << doc.dump(1) << "\n";
    }
    const json expected = json::parse(readFile(folder / "expected.json"));
    const json actual = readJson(out);
    EXPECT_EQ(actual, expected) << actual.dump(1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliGolden, ::testing::Values("two-herds"));

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(CliDownload, ExportsAndPrintsWriteTheirFilesAndNameThemOnStandardOutput) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path animals = m_home / "zwierzeta.pdf", groups = m_home / "grupy.pdf";
    std::vector<std::string> args = sampleArgs((m_home / "wynik.json").string());
    args.insert(args.end(), {"--export-animals", "--export-groups", "--export-csv", "--herd", "000",
                             "--print-animals", animals.string(), "--print-groups", groups.string()});
    const ProgramResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto written = lines(r.out);
    ASSERT_EQ(written.size(), 5u) << r.out;
    const fs::path exportFolder = m_dataFolder / "EXPORT";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fs::path(written[static_cast<size_t>(i)]).parent_path(), exportFolder);
    EXPECT_EQ(fs::path(written[0]).extension(), ".XLS");
    EXPECT_EQ(fs::path(written[1]).filename().string().rfind("Grupy-012345678 2026-12-15", 0), 0u)
        << written[1];
    EXPECT_EQ(fs::path(written[2]).extension(), ".CSV");
    EXPECT_EQ(written[3], animals.string());
    EXPECT_EQ(written[4], groups.string());
    for (const auto& f : written) EXPECT_GT(fs::file_size(f), 100u) << f;
    // No question reaches the console; only the notices of the written files.
    EXPECT_EQ(r.err.find("Pytanie"), std::string::npos) << r.err;
    // The bundled templates were put into the data folder for the prints.
    EXPECT_TRUE(fs::exists(m_dataFolder / "SZABLONY" / "Rozczytane zwierzęta.fr3"));
}

// Settings saved by another editor as UTF-8, with or without a byte-order mark: a quoted folder
// with Polish letters and a threshold that is no number. [PATHS] comes first, so that a
// misread first line could cost only that section, never the stand-in's address.
TEST_F(CliDownload, SettingsSavedAsUtf8AreReadAndANumberThatIsNoneIsLogged) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    const fs::path csvFolder = m_home / "Eksport Hodowców";
    fs::create_directories(csvFolder);
    for (const bool bom : {false, true}) {
        SCOPED_TRACE(bom ? "with BOM" : "without BOM");
        useStandin(standin);
        const fs::path ini = m_dataFolder / "KV_DSB.ini";
        const std::string settings = std::string(bom ? "\xEF\xBB\xBF" : "") + "[PATHS]\r\nCSV=\"" +
                                     csvFolder.string() +
                                     "/\"\r\n[WIEK]\r\nCieletaGrp_Do_150KG_Wiek_Do=trzy\r\n" + readFile(ini);
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << settings;
        const fs::path out = m_home / "wynik.json";
        std::vector<std::string> args = sampleArgs(out.string());
        args.insert(args.end(), {"--export-csv", "--herd", "000"});

        const ProgramResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto written = lines(r.out);
        ASSERT_EQ(written.size(), 1u) << r.out;
        EXPECT_TRUE(fs::equivalent(fs::path(written[0]).parent_path(), csvFolder)) << written[0];
        std::string logged;
        const json errors = readJson(out)["errors"];
        for (const auto& line : errors) {
            const std::string text = line.get<std::string>();
            if (text.find("CieletaGrp_Do_150KG_Wiek_Do") != std::string::npos) logged += text;
        }
        EXPECT_NE(logged.find(ini.string()), std::string::npos) << errors.dump();
        EXPECT_NE(logged.find("„trzy”"), std::string::npos) << logged;
        EXPECT_NE(logged.find("przyjęto 3"), std::string::npos) << logged;
    }
}

// Herds without animals leave nothing to export or print: each action says so and no file
// appears, neither in the export folder nor under the name given.
TEST_F(CliDownload, NothingDownloadedNoExportOrPrintWritesAFile) {
    json data = json::parse(readFile(kv::test::sampleDataFile()));
    for (auto& [herd, animals] : data["producers"][SampleProducer]["animals"].items())
        animals = json::array();
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.dump()));
    useStandin(standin);
    const fs::path pdf = m_home / "wydruk.pdf";
    const struct {
        std::vector<std::string> action;
        const char* said;
    } cases[] = {
        {{"--export-animals"}, "Informacja: Brak danych do eksportu"},
        {{"--export-groups"}, "Informacja: Brak danych do eksportu"},
        {{"--export-csv"}, "Informacja: Brak danych do eksportu"},
        {{"--print-animals", pdf.string()}, "Informacja: Brak danych do wydruku"},
        {{"--print-groups", pdf.string()}, "Informacja: Brak danych do wydruku"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action[0]);
        std::vector<std::string> args = sampleArgs((m_home / "wynik.json").string());
        args.insert(args.end(), c.action.begin(), c.action.end());
        const ProgramResult r = run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(pdf));
        const fs::path exportFolder = m_dataFolder / "EXPORT";
        // The program's own subfolders are there from the start; no file may be.
        if (fs::exists(exportFolder))
            for (const auto& e : fs::recursive_directory_iterator(exportFolder))
                if (e.is_regular_file()) ADD_FAILURE() << e.path();
    }
}

TEST_F(CliDownload, UnknownHerdCodeWritesNothingAndEndsEarly) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    std::vector<std::string> args = sampleArgs((m_home / "wynik.json").string());
    args.insert(args.end(), {"--export-animals", "--herd", "777"});
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Brak stada o kodzie: 777"), std::string::npos) << r.err;
}

TEST_F(CliDownload, ProducerListGivesTheLoginAndNeverShowsThePassword) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    fs::create_directories(m_dataFolder / "DB");
    kv::test::RecordingUi ui;
    kv::dialogs::KntrhList list(m_dataFolder / "DB", std::string(kv::kDefaultCryptKey));
    const auto id = list.add({"Gospodarstwo Łąka", SampleLogin, SamplePassword, SampleProducer, {}}, ui);

    const ProgramResult listed = run({}, "", "producers");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(lines(listed.out), (std::vector<std::string>{
                                     "ID\tNazwa\tLogin\tNr producenta",
                                     std::to_string(id) + "\tGospodarstwo Łąka\tdemo\t" + SampleProducer}));
    EXPECT_EQ(listed.out.find(SamplePassword), std::string::npos);

    const fs::path out = m_home / "wynik.json";
    // No password in the environment: it comes from the list.
    const ProgramResult r = run({"--from-list", std::to_string(id), "--json", out.string()}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = readJson(out);
    EXPECT_EQ(doc["producer"]["PRODUCENT"], SampleProducer);
    EXPECT_EQ(doc["producer"]["NAZWA"], "Gospodarstwo Łąka");
    EXPECT_FALSE(doc["slots"][0]["readout"].empty());

    const ProgramResult missing = run({"--from-list", "99"}, "");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Błąd...: Brak kontrahenta o ID 99 na liście kontrahentów\n");
    const ProgramResult both = run({"--from-list", "1", "--login", SampleLogin}, "");
    EXPECT_EQ(both.exitCode, 2);
}

// On a terminal a name from the list cannot steer it; into a file it goes as it is stored.
TEST_F(CliDownload, ProducersOnATerminalShowControlCharactersEscaped) {
    fs::create_directories(m_dataFolder / "DB");
    kv::test::RecordingUi ui;
    kv::dialogs::KntrhList list(m_dataFolder / "DB", std::string(kv::kDefaultCryptKey));
    list.add({"Ferma\x1b]0;x\x07\x1b[2J", SampleLogin, SamplePassword, SampleProducer, {}}, ui);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addclose(&actions, master);
    const pid_t pid =
        kv::test::spawnProgram({KV_BINARY_DIR "/app/KV_DSB", "producers"}, environment(""), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // What the program wrote waits in the terminal; once it is read, a read would block.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    EXPECT_NE(shown.find("Ferma\\x1b]0;x\\x07\\x1b[2J\t" + SampleLogin), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;

    const ProgramResult toFile = run({}, "", "producers");
    EXPECT_NE(toFile.out.find("Ferma\x1b]0;x\x07\x1b[2J\t" + SampleLogin), std::string::npos);
}

TEST_F(CliDownload, ExitStatusTellsAnEarlyEndFromWrongArguments) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path out = m_home / "wynik.json";
    {
        const ProgramResult r = run(sampleArgs(out.string()), "zle-haslo");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Bład...: Brak autoryzacji (Być może niepoprawny login/hasło)\n");
        // The result still says what happened.
        const json doc = readJson(out);
        ASSERT_EQ(doc["messages"].size(), 1u);
        EXPECT_EQ(doc["messages"][0]["title"], "Bład...");
        EXPECT_EQ(doc["slots"].size(), 1u);
        EXPECT_TRUE(doc["slots"][0]["readout"].empty());
    }
    {
        const ProgramResult r = run({"--login", SampleLogin, "--producer", ""});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Błąd...: Nie podanu mumeru producenta\n");
    }
    {
        const ProgramResult r =
            run({"--login", SampleLogin, "--producer", SampleProducer, "--state-date", "jutro"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("jutro"), std::string::npos);
        EXPECT_NE(r.err.find("Użycie: KV_DSB download"), std::string::npos);
    }
    {
        const ProgramResult r = run({"--login", SampleLogin, "--producer", SampleProducer, "--json",
                                     (m_home / "no-such-folder" / "x.json").string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Błąd...: Nie można zapisać pliku: "), std::string::npos) << r.err;
    }
}

// "--json -" is standard output, for a pipe into another program: the result alone is there,
// the paths of the other files written go to standard error, and no file "-" appears.
TEST_F(CliDownload, JsonDashIsStandardOutputAndTheRestGoesToStandardError) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    std::vector<std::string> args = sampleArgs("-");
    args.push_back("--export-csv");

    const ProgramResult r = run(args);

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out.substr(0, 200);
    EXPECT_EQ(doc["producer"]["PRODUCENT"], SampleProducer);
    const auto said = lines(r.err);
    // The export's notice, then its path as standard output would have had it.
    ASSERT_EQ(said.size(), 2u) << r.err;
    EXPECT_EQ(said[0], "Informacja: Zapisano do: " + said[1]);
    EXPECT_EQ(fs::path(said[1]).extension(), ".CSV");
    EXPECT_TRUE(fs::exists(said[1]));
    EXPECT_FALSE(fs::exists(m_home / "-"));
    EXPECT_FALSE(fs::exists("-"));
}

// What the program says before it does anything: its version, that it has no display to open
// a window on (not Qt's abort), that its data folder cannot be made (not an empty list, not a
// download with default settings, that is the real registry's address).
TEST_F(CliDownload, VersionNoDisplayAndNoDataFolderAreSaidPlainly) {
    const std::string noDisplay = "Brak ekranu: uruchom KV_DSB z poleceniem (KV_DSB --help)";
    const std::string noFolder = "Nie można utworzyć folderu danych programu " +
                                 (m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename()).string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;  // besides the test's own
        bool folderBlocked;
        int exitCode;
        std::string out;  // the start of standard output
        std::string err;  // in standard error
    } cases[] = {
        {"--version", {"--version"}, {}, false, 0, "KV_DSB 1.", ""},
        {"-V", {"-V"}, {}, false, 0, "KV_DSB 1.", ""},
        {"no display", {}, {}, false, 2, "", noDisplay},
        // A local display of that number does not exist: Qt cannot open it.
        {"display that cannot be opened", {}, {"DISPLAY=:4711"}, false, 2, "", noDisplay},
        {"producers without a data folder", {"producers"}, {}, true, 1, "", noFolder},
        {"download without a data folder",
         {"download", "--login", SampleLogin, "--producer", SampleProducer},
         {},
         true,
         1,
         "",
         noFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home / "KolVarenta");
        // A file where the brand folder should be: the data folder cannot be created below it.
        if (c.folderBlocked)
            std::ofstream(m_home / "KolVarenta") << "x";
        else
            fs::create_directories(m_dataFolder);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), KV_BINARY_DIR "/app/KV_DSB");
        std::vector<std::string> env = environment(SamplePassword);
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProgramResult r = kv::test::runProgram({.args = args, .env = env, .folder = m_home});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.out.empty())
            EXPECT_EQ(r.out, "");
        else
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    }
}

}  // namespace
