// `KV_DSB change-direction` killed at each step of a run, then run again as a user would: the
// journal in the data folder holds what the dead run learned, the second run sends no document
// twice, and its JSON holds every animal with its document number or its unknown outcome.
// The process kills itself (SIGKILL) at a named step through the test hook KV_DSB_TEST_STOP_AT,
// so the moment of death does not depend on timing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/download/tests/ProgramRun.h"
#include "standin/testsupport/StandinProcess.h"
#include "tests/e2e/FaultFixture.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string number(int n) {
    std::string s = std::to_string(n);
    return "ZTUKU/" + Producer + "/" + std::string(6 - s.size(), '0') + s;
}

// Animal, document number and outcome of each record.
Rows rowsOf(const json& records) {
    Rows out;
    for (const auto& r : records)
        out.push_back({r["NumerIdentyfikacyjny"].get<std::string>(),
                       r["NumerDokumentu"].is_string() ? r["NumerDokumentu"].get<std::string>() : "",
                       r["WYNIK"].get<std::string>()});
    return out;
}

struct KillCase {
    const char* name;
    const char* stopAt;  // KV_DSB_TEST_STOP_AT of the first run
    bool resend;         // the second run is given --resend
    Rows journal;        // what the journal holds after the kill
    std::vector<std::string> firstSent, secondSent;
    int secondExit;
    Rows result;  // the second run's JSON
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

// The closing line of the second run: each animal counts once, with its last record.
std::string summaryOf(const Rows& result) {
    std::map<std::string, std::string> last;
    for (const auto& r : result) last[r[0]] = r[2];
    int unknown = 0, unchanged = 0;
    for (const auto& [animal, outcome] : last) {
        unknown += outcome == "nieznany";
        unchanged += outcome == "bez zmian";
    }
    return "Wysłano zgłoszeń: " + std::to_string(3 - unknown - unchanged) +
           " z 3; wynik nieznany: " + std::to_string(unknown) + "; odrzuconych przez rejestr: 0" +
           (unchanged > 0 ? "; bez zmian: " + std::to_string(unchanged) : "");
}

const std::string A = "PL001", B = "PL002", C = "PL003";
const std::string P = "przyjęty", N = "nieznany", U = "bez zmian";

const KillCase killCases[] = {
    // Its record was journaled, its document never went out: the outcome is still unknown to
    // the program, so it is not sent on its own.
    {"BeforeTheSecondPost",
     "before-post:2",
     false,
     {{A, number(1), P}, {B, "", N}},
     {A},
     {C},
     1,
     {{A, number(1), P}, {B, "", N}, {C, number(2), P}}},
    // The registry stored the second document: the next run finds it in the registry's list
    // before it sends anything, and takes its number.
    {"AfterTheSecondPostWasAnswered",
     "after-post:2",
     false,
     {{A, number(1), P}, {B, "", N}},
     {A, B},
     {C},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    {"AfterTheSecondAnswerWasJournaled",
     "recorded:2",
     false,
     {{A, number(1), P}, {B, number(2), P}},
     {A, B},
     {C},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    // Killed inside the journal write that would announce the second animal: the journal is the
    // one before, whole, and the second animal was never sent.
    {"InsideAJournalWrite",
     "journal-written:3",
     false,
     {{A, number(1), P}},
     {A},
     {B, C},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    {"BeforeTheStatusChecks",
     "before-status",
     false,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}},
     {A, B, C},
     {},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    {"DuringTheStatusChecks",
     "status:2",
     false,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}},
     {A, B, C},
     {},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    {"AfterThePrintout",
     "after-print",
     false,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}},
     {A, B, C},
     {},
     0,
     {{A, number(1), P}, {B, number(2), P}, {C, number(3), P}}},
    // Told to, the second run would send the animals of the journal again and keep both records;
    // but the registry shows them with the new direction already, so nothing goes out for them.
    {"ResentWhenAsked",
     "after-post:2",
     true,
     {{A, number(1), P}, {B, "", N}},
     {A, B},
     {C},
     0,
     {{A, number(1), P}, {B, number(2), P}, {A, "", U}, {B, "", U}, {C, number(3), P}}},
};

class UsageKill : public ::testing::TestWithParam<KillCase> {
  protected:
    void SetUp() override {
        m_home = fs::temp_directory_path() / ("kv_usage_kill_" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        // The data folder is named after the executable's folder.
        m_data = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_data);
        std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n001;PL002\n001;PL003\n";
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs the command; the exit status, or -signal when a signal ended it.
    int run(const std::string& stopAt, bool resend) {
        std::vector<std::string> args{KV_BINARY_DIR "/app/KV_DSB",
                                      "change-direction",
                                      "--login",
                                      Login,
                                      "--producer",
                                      Producer,
                                      "--direction",
                                      "MIOP",
                                      "--animals",
                                      (m_home / "zwierzeta.txt").string(),
                                      "--json",
                                      jsonFile().string(),
                                      "--pdf",
                                      (m_home / "potwierdzenie.pdf").string(),
                                      "--yes"};
        if (resend) args.push_back("--resend");
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.insert(env.end(), {"KV_DSB_PASSWORD=" + Password, "QT_QPA_PLATFORM=offscreen"});
        if (!stopAt.empty()) env.push_back("KV_DSB_TEST_STOP_AT=" + stopAt);
        const kv::test::ProgramResult result =
            kv::test::runProgram({.args = std::move(args), .env = std::move(env), .folder = m_home});
        m_stderr = result.err;
        return result.exitCode;
    }

    fs::path jsonFile() const { return m_home / "wynik.json"; }
    fs::path journal() const { return m_data / ("Dziennik_ZTUKU_" + Producer + "_MIOP.json"); }

    std::vector<std::string> submitted(const kv::test::StandinProcess& standin) const {
        std::vector<std::string> out;
        for (const auto& line : standin.logLines()) {
            if (line.value("path", "") != ZtukuPath) continue;
            const json body = json::parse(line["body"].get<std::string>());
            out.push_back(body["zgloszenie"]["pozycje"][0]["numerIdentyfikacyjnyZwierzecia"]);
        }
        return out;
    }

    fs::path m_home;
    fs::path m_data;
    std::string m_stderr;
};

TEST_P(UsageKill, TheNextRunTakesOverAndSendsNothingTwice) {
    const KillCase& c = GetParam();
    Herds herds;
    herds.herd1 = {A, B, C};
    kv::test::StandinProcess standin(
        nlohmann::ordered_json::parse(registryData(herds, json::array()).dump()));
    standin.writeIni(m_data / "KV_DSB.ini");

    ASSERT_EQ(run(c.stopAt, false), -SIGKILL) << m_stderr;
    EXPECT_EQ(submitted(standin), c.firstSent);
    ASSERT_TRUE(fs::exists(journal()));
    EXPECT_EQ(rowsOf(json::parse(readFile(journal()))["entries"]), c.journal);

    standin.clearLog();
    fs::remove(jsonFile());
    EXPECT_EQ(run("", c.resend), c.secondExit) << m_stderr;

    EXPECT_EQ(submitted(standin), c.secondSent);
    const json result = json::parse(readFile(jsonFile()));
    EXPECT_EQ(result["outcome"], "completed");
    EXPECT_EQ(rowsOf(result["mdTUKU"]), c.result);
    // Every numbered document of the result is asked about, those of the dead run too.
    for (const auto& record : result["mdTUKU"]) {
        if (record["NumerDokumentu"].is_string()) {
            EXPECT_EQ(record["ST_KOD"], 7) << record.dump();
        }
    }
    EXPECT_NE(m_stderr.find("nie została zakończona"), std::string::npos) << m_stderr;
    EXPECT_NE(m_stderr.find(summaryOf(c.result)), std::string::npos) << m_stderr;
    EXPECT_TRUE(fs::exists(m_home / "potwierdzenie.pdf"));
    // A run that ended normally leaves no journal for an unrelated later one, unless a document
    // of unknown outcome waits in it for a run that learns what became of it.
    bool unknownLeft = false;
    for (const auto& r : c.result) unknownLeft = unknownLeft || r[2] == N;
    EXPECT_EQ(fs::exists(journal()), unknownLeft);
    for (const auto& entry : fs::directory_iterator(m_data))
        EXPECT_EQ(entry.path().filename().string().find(".json."), std::string::npos)
            << "a temporary file of the journal was left: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Steps, UsageKill, ::testing::ValuesIn(killCases),
                         [](const ::testing::TestParamInfo<KillCase>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace kv::e2e
