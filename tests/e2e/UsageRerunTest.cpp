// `KV_DSB change-direction` run again as a user runs it after a run that did not learn what
// became of a document: the next run looks the documents up before it sends anything, so the
// registry ends with one document per animal. Also two runs of one producer and direction at
// once, and a data folder on a file system that is full.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "app/download/tests/ProgramRun.h"
#include "framework/core/IniFile.h"
#include "standin/testsupport/NginxGateway.h"
#include "standin/testsupport/StandinProcess.h"
#include "tests/e2e/FaultFixture.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string A = "PL001", B = "PL002", C = "PL003";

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

class UsageRerun : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_usage_rerun");
        // The data folder is named after the executable's folder.
        m_data = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_data);
        std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n001;PL002\n001;PL003\n";
    }
    void TearDown() override {
        if (m_mounted) ::umount2(m_data.c_str(), MNT_DETACH);
        fs::remove_all(m_home);
    }

    void start(const json& faults, int callBudgetSeconds = 0) {
        Herds herds;
        herds.herd1 = {A, B, C};
        m_standin = std::make_unique<kv::test::StandinProcess>(
            nlohmann::ordered_json::parse(registryData(herds, faults).dump()));
        m_standin->writeIni(m_data / "KV_DSB.ini");
        if (callBudgetSeconds > 0)
            IniFile(m_data / "KV_DSB.ini")
                .writeString("IRZPLUS", "CallBudgetSeconds", std::to_string(callBudgetSeconds));
    }

    kv::test::ProgramRun command(bool resend = false) const {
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
                                      (m_home / "wynik.json").string(),
                                      "--yes"};
        if (resend) args.push_back("--resend");
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.insert(env.end(), {"KV_DSB_PASSWORD=" + Password, "QT_QPA_PLATFORM=offscreen"});
        return {.args = std::move(args), .env = std::move(env), .folder = m_home};
    }
    kv::test::ProgramResult run(bool resend = false) const { return kv::test::runProgram(command(resend)); }

    // How many documents went out for each animal, over all runs so far.
    std::map<std::string, int> posts() const {
        std::map<std::string, int> out;
        for (const auto& line : m_standin->logLines()) {
            if (line.value("path", "") != ZtukuPath) continue;
            const json body = json::parse(line["body"].get<std::string>());
            ++out[body["zgloszenie"]["pozycje"][0]["numerIdentyfikacyjnyZwierzecia"].get<std::string>()];
        }
        return out;
    }
    json result() const { return json::parse(readFile(m_home / "wynik.json")); }

    fs::path m_home;
    fs::path m_data;
    bool m_mounted = false;
    std::unique_ptr<kv::test::StandinProcess> m_standin;
};

struct UnknownCase {
    const char* name;
    json fault;      // on the document POST
    bool everyPost;  // else on the second animal's only
};

class UnknownThenAgain : public UsageRerun, public ::testing::WithParamInterface<UnknownCase> {};

// The registry stored every document but its answer was lost or unreadable: the same command
// again sends nothing, and learns each document's number from the registry's list.
TEST_P(UnknownThenAgain, LeavesOneDocumentPerAnimal) {
    json fault = GetParam().fault;
    fault["method"] = "POST";
    fault["path"] = ZtukuPath;
    if (!GetParam().everyPost) fault["bodyContains"] = B;
    // A call budget shorter than the stand-in's delay: the answer is lost, the document stored.
    start(json::array({fault}), 2);

    const kv::test::ProgramResult first = run();
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_NE(first.err.find("wynik nieznany: " + std::string(GetParam().everyPost ? "3" : "1")),
              std::string::npos)
        << first.err;

    const kv::test::ProgramResult second = run();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 1}, {C, 1}}));
    EXPECT_NE(second.err.find("rozstrzygnięto " + std::string(GetParam().everyPost ? "3" : "1")),
              std::string::npos)
        << second.err;
    // Each animal has its own document (B's is the third when its answer came late).
    const json res = result();
    std::map<std::string, std::string> numbers;
    for (const auto& r : res["mdTUKU"]) {
        EXPECT_EQ(r["WYNIK"], "przyjęty") << r.dump();
        numbers[r["NumerIdentyfikacyjny"].get<std::string>()] = r["NumerDokumentu"].get<std::string>();
    }
    ASSERT_EQ(numbers.size(), 3u);
    std::set<std::string> distinct;
    for (const auto& [animal, n] : numbers) distinct.insert(n);
    EXPECT_EQ(distinct, (std::set<std::string>{number(1), number(2), number(3)}));
    EXPECT_NE(second.err.find("Zwierzę " + B + " (Mięsny do opasu, wysłane "), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("przyjęty, dokument " + numbers[B]), std::string::npos) << second.err;
    // Every document is on standard output, with its animal.
    for (const auto& [animal, n] : numbers)
        EXPECT_NE(second.out.find(animal + ";" + n + "\n"), std::string::npos) << second.out;
    // Nothing waits any more: the journal is gone.
    EXPECT_FALSE(fs::exists(m_data / ("Dziennik_ZTUKU_" + Producer + "_MIOP.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnknownThenAgain,
    ::testing::Values(
        UnknownCase{"EmptyBody", {{"status", 200}, {"body", ""}, {"handled", true}}, true},
        UnknownCase{"Null", {{"status", 200}, {"body", "null"}, {"handled", true}}, true},
        UnknownCase{"Array", {{"status", 200}, {"body", "[]"}, {"handled", true}}, true},
        UnknownCase{"ErrorStatus", {{"status", 500}, {"body", "awaria"}, {"handled", true}}, false},
        UnknownCase{"AnswerPastTheCallBudget", {{"action", "delay"}, {"delayMs", 4000}}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A document the registry never stored is not found: it goes again only when the user says so.
// Behind a production gateway that stops waiting for the registry before the registry has
// answered (504): the registry stores the document all the same, and the next run learns its
// number instead of sending it again.
TEST_F(UsageRerun, GatewayTimeOutIsResolvedByTheNextRun) {
    if (!kv::test::NginxGateway::available()) GTEST_SKIP() << "nginx is not installed";
    Herds herds;
    herds.herd1 = {A, B, C};
    const json slowB = {
        {"method", "POST"}, {"path", ZtukuPath}, {"bodyContains", B}, {"action", "delay"}, {"delayMs", 2500}};
    m_standin = std::make_unique<kv::test::StandinProcess>(
        nlohmann::ordered_json::parse(registryData(herds, json::array({slowB})).dump()),
        kv::test::StandinOptions{.plainHttp = true});
    kv::test::NginxGateway gateway(*m_standin, {.tls = true, .readTimeoutSeconds = 1});
    gateway.writeIni(m_data / "KV_DSB.ini");

    const kv::test::ProgramResult first = run();
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_NE(first.err.find("wynik nieznany: 1"), std::string::npos) << first.err;
    const auto lines = gateway.accessLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const json& l) {
        return l.value("method", "") == "POST" && l.value("status", 0) == 504;
    }));

    const kv::test::ProgramResult second = run();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 1}, {C, 1}}));
    EXPECT_NE(second.err.find("rozstrzygnięto 1"), std::string::npos) << second.err;
    const json res = result();
    std::string numberOfB;
    for (const auto& r : res["mdTUKU"])
        if (r["NumerIdentyfikacyjny"] == B) numberOfB = r["NumerDokumentu"].get<std::string>();
    ASSERT_FALSE(numberOfB.empty()) << res.dump();
    EXPECT_NE(second.err.find("przyjęty, dokument " + numberOfB), std::string::npos) << second.err;
}

TEST_F(UsageRerun, DocumentNotInTheRegistryIsSentAgainOnlyWhenTold) {
    start(json::array({{{"method", "POST"},
                        {"path", ZtukuPath},
                        {"bodyContains", B},
                        {"count", 1},
                        {"status", 200},
                        {"body", ""}}}));
    EXPECT_EQ(run().exitCode, 1);

    const kv::test::ProgramResult second = run();
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_NE(second.err.find("nadal nieznane: 1"), std::string::npos) << second.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 1}, {C, 1}}));

    const kv::test::ProgramResult third = run(true);
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 2}, {C, 1}}));
    // The first send of B is looked for no more: nothing is left to learn, nothing waits.
    EXPECT_FALSE(fs::exists(m_data / ("Dziennik_ZTUKU_" + Producer + "_MIOP.json")));
    const kv::test::ProgramResult fourth = run();
    EXPECT_EQ(fourth.exitCode, 0) << fourth.err;
    EXPECT_EQ(fourth.err.find("Wyniki nieznane"), std::string::npos) << fourth.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 2}, {C, 1}}));
}

// Accepted documents of a run that ended normally are not sent again by the next one.
TEST_F(UsageRerun, AcceptedDocumentsAreRememberedAfterTheRunEnded) {
    start(json::array());
    ASSERT_EQ(run().exitCode, 0);
    ASSERT_FALSE(fs::exists(m_data / ("Dziennik_ZTUKU_" + Producer + "_MIOP.json")));
    const json record = json::parse(readFile(m_data / ("Wyslane_ZTUKU_" + Producer + ".json")));
    ASSERT_EQ(record["documents"].size(), 3u);
    EXPECT_EQ(record["documents"][1]["animal"], B);
    EXPECT_EQ(record["documents"][1]["number"], number(2));
    EXPECT_EQ(record["documents"][1]["outcome"], "przyjęty");

    // The journal is gone; the record keeps the animals from being sent twice.
    std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n001;PL002\n";
    const kv::test::ProgramResult again = run();
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 1}, {C, 1}}));
    EXPECT_NE(again.err.find("pominięto już wysłanych: 2"), std::string::npos) << again.err;
    EXPECT_EQ(again.exitCode, 0) << again.err;
}

TEST_F(UsageRerun, SecondProcessForTheSameProducerAndDirectionExitsAtOnce) {
    start(json::array({{{"method", "POST"}, {"path", ZtukuPath}, {"action", "delay"}, {"delayMs", 3000}}}));
    std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n";
    kv::test::ProgramResult other;
    kv::test::ProgramRun first = command();
    first.whileRunning = [&](pid_t) {
        // The record of the document is written before it goes out, under the run's lock.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(m_data / ("Wyslane_ZTUKU_" + Producer + ".json")) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kv::test::ProgramRun second = command();
        second.folder = m_home / "second";
        fs::create_directories(second.folder);
        other = kv::test::runProgram(second);
    };
    const kv::test::ProgramResult r = kv::test::runProgram(first);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(other.exitCode, 2) << other.err;
    EXPECT_NE(other.err.find("jest już wykonywana w innym oknie lub programie"), std::string::npos)
        << other.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}}));
}

// The data folder on a small tmpfs, full before the run starts or once the first document is
// at the registry (it waits there a moment), before its answer is recorded.
struct FullCase {
    const char* name;
    bool whileTheFirstDocumentIsOut;
    int sent;  // documents that went out before the run stopped
};

class FullDisk : public UsageRerun, public ::testing::WithParamInterface<FullCase> {
  protected:
    // Mounts the tmpfs over the data folder, with the settings file in it.
    bool mount() {
        const std::string ini = readFile(m_data / "KV_DSB.ini");
        if (::geteuid() != 0 || ::mount("tmpfs", m_data.c_str(), "tmpfs", 0, "size=256k") != 0) return false;
        m_mounted = true;
        std::ofstream(m_data / "KV_DSB.ini", std::ios::binary) << ini;
        return true;
    }
    // Fills what is left of it.
    void fill() {
        fs::create_directories(m_data / "fill");
        const std::string page(4096, 'x');
        for (int i = 0; i < 256; ++i) {
            const fs::path piece = m_data / "fill" / std::to_string(i);
            std::ofstream out(piece, std::ios::binary);
            out << page;
            out.close();
            if (!out || fs::file_size(piece) != page.size()) break;
        }
    }
};

TEST_P(FullDisk, NoDocumentGoesOutWithoutItsRecord) {
    start(json::array(
        {{{"method", "POST"}, {"path", ZtukuPath}, {"count", 1}, {"action", "delay"}, {"delayMs", 1000}}}));
    if (!mount()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";

    kv::test::ProgramRun program = command();
    if (GetParam().whileTheFirstDocumentIsOut)
        program.whileRunning = [&](pid_t) {
            // The stand-in logs a request as it comes in, before its delay.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (posts().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            fill();
        };
    else
        fill();
    const kv::test::ProgramResult r = kv::test::runProgram(program);

    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Nie można zapisać dziennika zmiany kierunku użytkowania ("), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("): nie wysłano dalszych zgłoszeń"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Przed błędem wysłano " + std::to_string(GetParam().sent) + " z 3"),
              std::string::npos)
        << r.err;
    int total = 0;
    for (const auto& [animal, n] : posts()) total += n;
    EXPECT_EQ(total, GetParam().sent);
    if (GetParam().sent > 0) {
        // The number the registry gave is told at once and kept in the result.
        EXPECT_NE(r.err.find(number(1)), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(A + ";" + number(1)), std::string::npos) << r.out;
        const json res = result();
        EXPECT_EQ(res["mdTUKU"][0]["NumerDokumentu"], number(1));
    }

    // With room again, the same command learns what became of the first document and sends
    // each of the others once.
    fs::remove_all(m_data / "fill");
    const kv::test::ProgramResult again = run();
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(posts(), (std::map<std::string, int>{{A, 1}, {B, 1}, {C, 1}}));
    if (GetParam().sent > 0) {
        EXPECT_NE(again.err.find("przyjęty, dokument " + number(1)), std::string::npos) << again.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Space, FullDisk,
                         ::testing::Values(FullCase{"BeforeTheRun", false, 0},
                                           FullCase{"WhileTheFirstDocumentIsOut", true, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kv::e2e
