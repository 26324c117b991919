// `KV_DSB download` as a user runs it: the executable against the stand-in, its settings
// from the data folder the windows use, its exit status, standard error and JSON file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "IniFile.h"
#include "StandinProcess.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The producer number starts with a zero, which survives only while it is handled as text.
const std::string SampleLogin = "demo";
const std::string SamplePassword = "demo-haslo";
const std::string SampleProducer = "012345678";

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The exit code stays -1 when the program could not be started or was ended by a signal, a value
// no normal exit gives.
struct CliResult {
    int exitCode = -1;
    std::string err;
};

// A data folder of its own (through XDG_DATA_HOME) with the stand-in's address in KV_DSB.ini.
class CliDownload : public ::testing::Test {
  protected:
    // The process id and the test's name keep the folders of tests running side by side apart. The
    // name of a parameterised test holds a slash, as in "WritesTheExpectedJson/0", so its folder
    // is nested and create_directories has to make the levels between.
    void SetUp() override {
        m_home =
            fs::temp_directory_path() / ("kv_cli_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_home);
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

    // Runs the program to its end and returns its exit status and standard error. The environment
    // is built from nothing, so settings and passwords of the shell that started the tests do not
    // reach the program.
    CliResult run(std::vector<std::string> args, const std::string& password = SamplePassword) {
        const fs::path errFile = m_home / "stderr.txt";
        std::vector<std::string> env{"XDG_DATA_HOME=" + m_home.string(), "HOME=" + m_home.string(),
                                     "KV_DSB_PASSWORD=" + password, "PATH=/usr/bin:/bin"};
        args.insert(args.begin(), {KV_BINARY_DIR "/app/KV_DSB", "download"});
        // The pointers lead into the strings of `args` and `env`, so neither vector may change
        // from here until the spawn. Both arrays must end with a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With /dev/null as input the program cannot wait for somebody to type. Standard error
        // goes to a file, hence no terminal and no progress line; O_TRUNC drops what an earlier
        // run in the same test wrote.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        CliResult result;
        // posix_spawn returns 0 on success. Waiting for the end also makes sure that standard
        // error and the JSON file are complete before they are read.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.err = readFile(errFile);
        return result;
    }

    // The dates are fixed, so the result does not move with the day of the test.
    std::vector<std::string> sampleArgs(const std::string& jsonFile) const {
        return {"--login",    SampleLogin,      "--producer", SampleProducer, "--state-date",
                "2026-12-15", "--welfare-date", "2026-12-15", "--suckler",    "--fattening",
                "--dairy",    "--json",         jsonFile};
    }

    // Parses a result and puts "today" in place of the download's day, so that two results can be
    // compared whole. The value must be a string first: a missing or null day fails the test
    // instead of being covered up.
    json readJson(const fs::path& file) {
        json doc = json::parse(readFile(file));
        // The day of the download is the only value that depends on when the test runs.
        EXPECT_TRUE(doc["producer"]["DATA2"].is_string());
        doc["producer"]["DATA2"] = "today";
        return doc;
    }

    fs::path m_home;
    fs::path m_dataFolder;
};

// Adds up one field over the rows and passes over nulls: 3, null and 2 give 5.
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

    const CliResult r = run(sampleArgs(out.string()));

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
        // Each slot's group counts must add up to its number of read-out rows, so an animal left
        // out of the groups, or counted twice, shows here.
        EXPECT_EQ(sum(slot["groups"], "Ilosc"), static_cast<int>(slot["readout"].size())) << slot["code"];
        if (slot["slot"] != 0) herdRows += slot["readout"].size();
    }
    // The total slot holds as many rows as all herd slots together.
    EXPECT_EQ(herdRows, doc["slots"][0]["readout"].size());
    EXPECT_TRUE(doc["messages"].empty());
    ASSERT_EQ(doc["errors"].size(), 1u);
    // rfind with position 0 looks only at the start, so this checks the prefix and leaves the
    // herd's code open.
    EXPECT_EQ(doc["errors"][0].get<std::string>().rfind("Nie aktywne stado: ", 0), 0u);
    // Empty counts stay empty: some group row received nothing.
    bool someEmpty = false;
    for (const auto& row : doc["slots"][0]["groups"]) someEmpty |= row["Ilosc"].is_null();
    EXPECT_TRUE(someEmpty);
}

TEST_F(CliDownload, ParallelRequestsOneAndEightWriteTheSameJson) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    json first;
    for (int parallel : {1, 8}) {
        useStandin(standin, parallel);
        const fs::path out = m_home / ("p" + std::to_string(parallel) + ".json");
        // Stops here on a failure, since there may then be no file to parse.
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

// Runs one case folder and compares the whole document. The comparison uses plain json, for which
// the order of keys in an object does not count, while the order of rows does.
TEST_P(CliGolden, WritesTheExpectedJson) {
    const fs::path folder = fs::path(KV_SOURCE_DIR) / "app/download/tests/data" / GetParam();
    kv::test::StandinProcess standin(folder / "standin.json");
    useStandin(standin);
    const fs::path out = m_home / "out.json";
    std::vector<std::string> args{"--login", "jan", "--producer", "123456789", "--json", out.string()};
    std::ifstream argFile(folder / "args.txt");
    // One argument a line, so a value may contain blanks; empty lines are skipped.
    for (std::string line; std::getline(argFile, line);)
        if (!line.empty()) args.push_back(line);

    const CliResult r = run(args, "tajne");

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The ordered type keeps the program's key order in the rewritten file. The comparison below
    // then reads that new file, so it says nothing about the earlier expectation.
    if (std::getenv("KV_UPDATE_GOLDEN")) {
        auto doc = nlohmann::ordered_json::parse(readFile(out));
        doc["producer"]["DATA2"] = "today";
        std::ofstream(folder / "expected.json", std::ios::binary) << doc.dump(1) << "\n";
    }
    const json expected = json::parse(readFile(folder / "expected.json"));
    const json actual = readJson(out);
    EXPECT_EQ(actual, expected) << actual.dump(1);
}

// A new case folder is run only once its name is listed here.
INSTANTIATE_TEST_SUITE_P(Cases, CliGolden, ::testing::Values("two-herds"));

// Status 2 means the arguments were refused before any download, with the usage text; status 1
// means that the download or the writing of its result failed.
TEST_F(CliDownload, ExitStatusTellsAnEarlyEndFromWrongArguments) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    useStandin(standin);
    const fs::path out = m_home / "wynik.json";
    {
        const CliResult r = run(sampleArgs(out.string()), "zle-haslo");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Bład...: Brak autoryzacji (Być może niepoprawny login/hasło)\n");
        // The result still says what happened.
        const json doc = readJson(out);
        ASSERT_EQ(doc["messages"].size(), 1u);
        EXPECT_EQ(doc["messages"][0]["title"], "Bład...");
        // No herd was read without a sign-in, so the total slot stands alone and is empty.
        EXPECT_EQ(doc["slots"].size(), 1u);
        EXPECT_TRUE(doc["slots"][0]["readout"].empty());
    }
    {
        // The empty producer passes the parser and is refused by the download, hence 1 and no
        // usage text.
        const CliResult r = run({"--login", SampleLogin, "--producer", ""});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Błąd...: Nie podanu mumeru producenta\n");
    }
    {
        const CliResult r =
            run({"--login", SampleLogin, "--producer", SampleProducer, "--state-date", "jutro"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("jutro"), std::string::npos);
        EXPECT_NE(r.err.find("Użycie: KV_DSB download"), std::string::npos);
    }
    {
        // The folder does not exist, so the result cannot be saved, and that alone must make the
        // status 1.
        const CliResult r = run({"--login", SampleLogin, "--producer", SampleProducer, "--json",
                                 (m_home / "no-such-folder" / "x.json").string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Błąd...: Nie można zapisać pliku: "), std::string::npos) << r.err;
    }
}

}  // namespace
