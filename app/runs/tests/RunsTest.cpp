// The runs as the faces ask for them, in this process against the stand-in: no program is
// started and no window opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/download/tests/RecordingView.h"
#include "app/runs/BatchRun.h"
#include "app/runs/ProducerRun.h"
#include "app/session/HerdSession.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/UserInterface.h"
#include "outputs/xls/tests/XlsReadBack.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using namespace kv::runs;

// Stops the batch once `after` producers are done, as "Przerwij" or Ctrl-C do.
class StoppingObserver final : public BatchObserver {
  public:
    explicit StoppingObserver(std::size_t after) : m_after(after) {}
    download::DownloadView& view() override { return m_view; }
    void producerDone(std::size_t, std::size_t, const xls::SummaryRow&) override { ++m_done; }
    bool stopRequested() override { return m_done >= m_after; }

  private:
    download::test::RecordingView m_view;
    std::size_t m_after;
    std::size_t m_done = 0;
};

// Asks for a stop while producer `during` (from 0) downloads, as "Przerwij" pressed then.
class StopPressedDuring final : public BatchObserver {
  public:
    explicit StopPressedDuring(std::size_t during) : m_during(during) {}
    download::DownloadView& view() override { return m_view; }
    void producerStarted(std::size_t index, std::size_t, const BatchProducer&) override {
        m_started = index + 1;
    }
    bool stopRequested() override { return m_started > m_during; }

  private:
    download::test::RecordingView m_view;
    std::size_t m_during;
    std::size_t m_started = 0;
};

// Raises the registry's cancel flag when producer `at` (from 0) starts, as "Przerwij" in the
// window does while a call is waited for.
class CancelledAt final : public BatchObserver {
  public:
    explicit CancelledAt(std::size_t at) : m_at(at) {}
    download::DownloadView& view() override { return m_view; }
    void prepareRegistry(registry::TdmIRZ_PLUS& registry) override { registry.setCancelFlag(&m_cancel); }
    void producerStarted(std::size_t index, std::size_t, const BatchProducer&) override {
        if (index == m_at) m_cancel = true;
    }

  private:
    download::test::RecordingView m_view;
    std::size_t m_at;
    std::atomic<bool> m_cancel{false};
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's folders of this test and the stand-in with the sample producer (demo,
// demo-haslo, 012345678) in its settings.
class Runs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_root = fs::temp_directory_path() / ("kv_runs_" + std::to_string(std::random_device{}()));
        fs::create_directories(s_root / "exe");
        PathEnvironment env;
        env.dataRoot = s_root / "data";
        env.tempRoot = s_root / "tmp";
        fs::create_directories(env.tempRoot);
        GetPaths(s_root / "exe" / "KV_DSB", env);
        RequireDataFolder();
        s_standin = new test::StandinProcess(test::sampleDataFile());
        s_standin->writeIni(ProgramIni());
    }
    static void TearDownTestSuite() {
        delete s_standin;
        s_standin = nullptr;
        fs::remove_all(s_root);
    }
    void SetUp() override {
        m_out = s_root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_out);
        fs::create_directories(m_out);
    }

    static download::DownloadInput input(const std::string& password) {
        download::DownloadInput in;
        in.login = "demo";
        in.password = password;
        in.producer = "012345678";
        in.stateDate = in.welfareDate = in.today = EncodeDate(2026, 12, 15);
        in.switches = {true, true, true};
        return in;
    }

    // A batch over a new producer list of these entries, on the suite's day with every practice
    // ticked, writing into the test's folder.
    BatchRequest batchOf(const std::vector<dialogs::KntrhDane>& entries) const {
        kv::test::RecordingUi silent;
        dialogs::KntrhList list = dialogs::KntrhList::fromSettings();
        fs::remove(list.datPath());
        for (const auto& entry : entries) list.add(entry, silent);
        BatchRequest request;
        request.producers = batchProducers(list, {}, silent);
        request.stateDate = request.welfareDate = request.today = EncodeDate(2026, 12, 15);
        request.switches = {true, true, true};
        request.folder = m_out;
        return request;
    }

    static fs::path s_root;
    static test::StandinProcess* s_standin;
    fs::path m_out;
};

fs::path Runs::s_root;
test::StandinProcess* Runs::s_standin = nullptr;

// What a producer's run makes, as the command line asks for it and as the batch does (nothing of
// a producer that got no further than its login, no export of one without animals).
TEST_F(Runs, TheOutputPlanIsMadeInOrderAndTheBatchMakesNothingOfARefusedLogin) {
    struct Case {
        const char* name;
        const char* password;
        bool onlyWhatWasRead;
        bool ok;
        std::vector<std::string> written;  // file names, in order
    };
    const std::vector<Case> cases{
        {"read", "demo-haslo", false, true, {"wynik.json", "Grupy-012345678 2026-12-15.XLS", "wynik2.json"}},
        {"read, batch",
         "demo-haslo",
         true,
         true,
         {"wynik.json", "Grupy-012345678 2026-12-15.XLS", "wynik2.json"}},
        {"refused", "zle-haslo", false, false, {"wynik.json", "wynik2.json"}},
        {"refused, batch", "zle-haslo", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        ProducerRequest request;
        request.input = input(c.password);
        OutputPlan& plan = request.outputs;
        plan.outputs = {{OutputKind::Json, (m_out / "wynik.json").string()},
                        {OutputKind::GroupWorkbook, {}},
                        {OutputKind::Json, (m_out / "wynik2.json").string()}};
        plan.folder = m_out.string();
        plan.onlyWhatWasRead = c.onlyWhatWasRead;
        std::vector<std::string> written;
        plan.written = [&](const std::string& path) {
            written.push_back(fs::path(path).filename().string());
        };
        download::test::RecordingView face;
        runs::RecordingView view(face);
        session::HerdSession session;
        const ProducerResult result = runProducer(session, request, view);

        EXPECT_EQ(result.ok(), c.ok);
        std::vector<std::string> files;
        for (const auto& name : c.written)
            if (fs::exists(m_out / name)) files.push_back(name);
        EXPECT_EQ(files, c.written);
        for (const auto& e : fs::directory_iterator(m_out))
            EXPECT_NE(std::find(c.written.begin(), c.written.end(), e.path().filename().string()),
                      c.written.end())
                << e.path();
        if (c.written.empty()) continue;
        const auto first = nlohmann::json::parse(readFile(m_out / "wynik.json"));
        const auto second = nlohmann::json::parse(readFile(m_out / "wynik2.json"));
        if (c.ok) {
            // Only the exports and prints are told as written (the command line lists them).
            EXPECT_EQ(written, (std::vector<std::string>{"Grupy-012345678 2026-12-15.XLS"}));
            EXPECT_GT(first["slots"][0]["readout"].size(), 0u);
            // The export's notice came between the two results: only the second lists it.
            EXPECT_EQ(second["messages"].size(), first["messages"].size() + 1) << second["messages"].dump();
        } else {
            EXPECT_EQ(first["messages"][0]["text"], "Brak autoryzacji (Być może niepoprawny login/hasło)");
        }
    }
}

// Each producer's outcome is kept, also of those a stop left out; the stopped run's summary says
// so in its header row, and a later run never replaces an earlier summary of the day.
TEST_F(Runs, BatchOutcomesOfAStoppedRunAndNoSummaryReplaced) {
    BatchRequest request = batchOf({
        {"Alfa", "demo", "demo-haslo", "012345678", {}},
        {"Beta", "demo", "zle-haslo", "012345678", {}},
        {"Gamma", "demo", "demo-haslo", "012345678", {}},
    });

    StoppingObserver stopAfterTwo(2);
    const BatchResult stopped = runBatch(request, stopAfterTwo);
    EXPECT_FALSE(stopped.allSucceeded);
    EXPECT_EQ(stopped.notDone, 1u);
    EXPECT_EQ(outcomeTable(stopped),
              (std::vector<std::vector<std::string>>{
                  {"ID", "Nazwa", "Nr producenta", "Wynik"},
                  {"1", "Alfa", "012345678", "pobrano"},
                  {"2", "Beta", "012345678", "błąd: Brak autoryzacji (Być może niepoprawny login/hasło)"},
                  {"3", "Gamma", "012345678", "nie pobrano (przerwano)"}}));
    const fs::path first = m_out / "Zestawienie-2026-12-15.XLS";
    ASSERT_EQ(stopped.summary, first);
    const nlohmann::json book = kv::test::readWorkbook(first);
    ASSERT_FALSE(book.is_null());
    const auto& header = book["sheets"][0]["rows"][0];
    EXPECT_EQ(header.back()["v"], "przerwano: nie pobrano kontrahentów: 1") << header.dump();
    EXPECT_EQ(book["sheets"][0]["rows"].size(), 3u) << "a row per producer done";
    const std::string firstBytes = readFile(first);

    // A run of one producer, and then a whole one: neither takes the earlier file's name.
    BatchRequest one = request;
    one.producers.resize(1);
    StoppingObserver never(99);
    const BatchResult single = runBatch(one, never);
    EXPECT_TRUE(single.allSucceeded);
    EXPECT_EQ(single.summary, m_out / "Zestawienie-2026-12-15 (2).XLS");
    const BatchResult whole = runBatch(request, never);
    EXPECT_EQ(whole.summary, m_out / "Zestawienie-2026-12-15 (3).XLS");
    EXPECT_EQ(readFile(first), firstBytes);
    const nlohmann::json complete = kv::test::readWorkbook(whole.summary);
    EXPECT_EQ(complete["sheets"][0]["rows"][0].back()["v"], "Różnica Dizevirez krów mlecznych")
        << "a complete run's header row has no note";
    EXPECT_EQ(outcomeTable(whole)[3][3], "pobrano");
}

// The producers of a batch share the run's connections and nothing else: each request carries
// its own producer's token; a dropped connection, a download that ended with requests in flight
// and a refused login stay with their producer; a token that runs out mid-download is renewed
// with that producer's own credentials.
TEST_F(Runs, BatchProducersShareTheConnectionsAndNothingElse) {
    const std::string other = "987654321";
    test::RegistryData data;
    std::vector<test::AnimalSpec> herd;
    for (int i = 0; i < 12; ++i) herd.emplace_back("PL00500000" + std::to_string(1000 + i), "2020-01-01");
    data.herd("001", herd);
    std::string twin = data.doc()["producers"][test::Producer].dump();
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{test::Producer, other}, {"PL005", "PL009"}})
        for (auto at = twin.find(from); at != std::string::npos; at = twin.find(from, at + to.size()))
            twin.replace(at, from.size(), to);
    nlohmann::json doc = data.doc();
    doc["producers"][other] = nlohmann::json::parse(twin);
    doc["accounts"].push_back({{"login", "anna.nowak"}, {"password", "haslo-anny"}, {"producers", {other}}});
    doc["faults"] = nlohmann::json::array({{{"path", test::DetailsPath},
                                            {"query", {{"numerProducenta", test::Producer}}},
                                            {"action", "drop"},
                                            {"count", 1},
                                            {"after", 3}},
                                           {{"path", test::DetailsPath},
                                            {"query", {{"numerProducenta", test::Producer}}},
                                            {"status", 400},
                                            {"body", "{\"komunikat\":\"Błąd rejestru\"}"},
                                            {"count", 1},
                                            {"after", 5}},
                                           {{"path", test::DetailsPath},
                                            {"query", {{"numerProducenta", other}}},
                                            {"action", "expire"},
                                            {"count", 1},
                                            {"after", 2}}});
    test::StandinProcess standin(nlohmann::ordered_json::parse(doc.dump()));
    standin.writeIni(ProgramIni());

    BatchRequest request = batchOf({
        {"1 Jan", test::Login, test::Password, test::Producer, {}},
        {"2 Anna", "anna.nowak", "zle-haslo", other, {}},
        {"3 Anna", "anna.nowak", "haslo-anny", other, {}},
        {"4 Jan", test::Login, test::Password, test::Producer, {}},
    });
    StoppingObserver never(99);
    const BatchResult result = runBatch(request, never);
    s_standin->writeIni(ProgramIni());

    const auto table = outcomeTable(result);
    ASSERT_EQ(table.size(), 5u);
    // Jan's first download ends at the registry's refusal, its other requests left in flight.
    EXPECT_EQ(table[1][3].rfind("błąd: Serwer zgłosił błąd", 0), 0u) << table[1][3];
    EXPECT_EQ(table[2][3], "błąd: Brak autoryzacji (Być może niepoprawny login/hasło)");
    EXPECT_EQ(table[3][3], "pobrano");
    EXPECT_EQ(table[4][3], "pobrano");
    for (const auto& [file, own, foreign] :
         {std::tuple<std::string, std::string, std::string>{"3-" + other, "PL009", "PL005"},
          {"4-" + test::Producer, "PL005", "PL009"}}) {
        SCOPED_TRACE(file);
        const std::string text = readFile(m_out / (file + ".json"));
        EXPECT_NE(text.find(own + "000001011"), std::string::npos);
        EXPECT_EQ(text.find(foreign), std::string::npos);
    }

    // Whose requests went over which connection, and whose credentials each sign-in sent.
    std::map<std::string, std::set<int>> ports;
    std::vector<std::string> signIns;
    for (const auto& line : standin.logLines()) {
        const std::string body = line.value("body", "");
        if (line["path"] == test::TokenPath) {
            signIns.push_back(body.find("username=anna.nowak") != std::string::npos ? "anna" : "jan");
            continue;
        }
        const std::string where = line.value("query", "") + body;
        ports[where.find(other) != std::string::npos ? other : test::Producer].insert(
            line["remotePort"].get<int>());
    }
    std::vector<int> both;
    std::set_intersection(ports[test::Producer].begin(), ports[test::Producer].end(), ports[other].begin(),
                          ports[other].end(), std::back_inserter(both));
    EXPECT_FALSE(both.empty()) << "the producers' requests went over connections of their own";
    // Anna's refused login, her own and the renewal of her expired token; the next producer's
    // sign-in may go beside hers, so only the counts are fixed.
    EXPECT_GE(std::count(signIns.begin(), signIns.end(), "anna"), 3)
        << "the renewal asked with another login";
    EXPECT_GE(std::count(signIns.begin(), signIns.end(), "jan"), 2);
}

// The next producer's token is asked for beside the current download, its herd list and first
// animal list only once that one sends nothing but its last herd's details, and not when a stop
// came first: a producer a stop leaves out gets no request beyond its login.
TEST_F(Runs, AStopLeavesTheNextProducerAtItsLogin) {
    BatchRequest request = batchOf({
        {"Alfa", "demo", "demo-haslo", "012345678", {}},
        {"Beta", "demo", "demo-haslo", "012345678", {}},
        {"Gamma", "demo", "demo-haslo", "012345678", {}},
    });

    struct Case {
        const char* name;
        std::size_t stopDuring;          // producers started before the stop; 99: none
        std::size_t signIns, herdLists;  // the animal lists: those of as many producers
    };
    std::size_t listsOfOne = 0;
    for (const Case& c : {Case{"stopped during the first", 0, 2, 1},
                          Case{"stopped during the second", 1, 3, 2}, Case{"not stopped", 99, 3, 3}}) {
        SCOPED_TRACE(c.name);
        s_standin->clearLog();
        StopPressedDuring observer(c.stopDuring);
        const BatchResult result = runBatch(request, observer);
        std::size_t signIns = 0, herdLists = 0, animalLists = 0;
        for (const auto& line : s_standin->logLines()) {
            signIns += line["path"] == test::TokenPath;
            herdLists += line["path"] == test::HerdsPath;
            animalLists += line["path"] == test::AnimalsPath;
        }
        EXPECT_EQ(signIns, c.signIns);
        EXPECT_EQ(herdLists, c.herdLists);
        // What was asked for ahead was taken, not asked for again.
        if (listsOfOne == 0) listsOfOne = animalLists;
        EXPECT_EQ(animalLists, c.herdLists * listsOfOne);
        EXPECT_EQ(result.notDone, c.stopDuring == 99 ? 0u : 2u - c.stopDuring);
    }
}

// A cancel while the next producer's token, asked for ahead, is still awaited ends the wait at
// once, and the producer after it, whose token is under way too, is left at that.
TEST_F(Runs, ACancelEndsTheWaitForATokenAskedAhead) {
    nlohmann::ordered_json data;
    std::ifstream(test::sampleDataFile()) >> data;
    data["accounts"].push_back({{"login", "beta"}, {"password", "haslo-bety"}, {"producers", {"012345678"}}});
    data["faults"] = nlohmann::ordered_json::array({{{"path", test::TokenPath},
                                                     {"bodyContains", "username=beta"},
                                                     {"action", "delay"},
                                                     {"delayMs", 30000}}});
    test::StandinProcess standin(data);
    standin.writeIni(ProgramIni());
    BatchRequest request = batchOf({
        {"Alfa", "demo", "demo-haslo", "012345678", {}},
        {"Beta", "beta", "haslo-bety", "012345678", {}},
        {"Gamma", "demo", "demo-haslo", "012345678", {}},
    });

    CancelledAt observer(1);
    const auto started = std::chrono::steady_clock::now();
    const BatchResult result = runBatch(request, observer);
    const auto took = std::chrono::steady_clock::now() - started;
    s_standin->writeIni(ProgramIni());

    EXPECT_LT(took, std::chrono::seconds(15)) << "the run waited for the delayed token";
    EXPECT_EQ(outcomeTable(result), (std::vector<std::vector<std::string>>{
                                        {"ID", "Nazwa", "Nr producenta", "Wynik"},
                                        {"1", "Alfa", "012345678", "pobrano"},
                                        {"2", "Beta", "012345678", "błąd: Przerwano przez użytkownika"},
                                        {"3", "Gamma", "012345678", "nie pobrano (przerwano)"}}));
    EXPECT_FALSE(fs::exists(m_out / "3-012345678.json"));
}

}  // namespace
