// The download through Debian's nginx as the production gateway, in front of the stand-in: an
// outage of the registry behind it, a rejecting rate limit, compression, HTTP/2 and a sign-in
// whose connection drops. Whatever the gateway does, a download it lets through in the end is
// complete and equal to one without it.

#include <gtest/gtest.h>

#include <chrono>

#include "app/download/ResultJson.h"
#include "app/download/tests/DownloadFixture.h"
#include "registry/RegistryMessages.h"
#include "standin/testsupport/NginxGateway.h"

namespace kv::download::test {
namespace {

using kv::test::GatewayOptions;
using kv::test::NginxGateway;
using kv::test::StandinProcess;
using Clock = std::chrono::steady_clock;

// Two herds of `perHerd` animals, born a month apart, cows and calves mixed.
RegistryData producer(int perHerd) {
    RegistryData data;
    for (const char* herd : {"001", "002"}) {
        std::vector<AnimalSpec> animals;
        for (int i = 0; i < perHerd; ++i) {
            const int year = 2015 + i % 8, month = 1 + i % 12;
            char born[16];
            std::snprintf(born, sizeof born, "%04d-%02d-01", year, month);
            animals.push_back(
                {"PL" + std::string(herd) + std::to_string(1000 + i), born, i % 3 ? "XX" : "XY"});
        }
        data.herd(herd, animals);
    }
    return data;
}

struct GatewayRun {
    GatewayRun(const nlohmann::json& data, GatewayOptions options, int parallelRequests = 4)
        : standin(nlohmann::ordered_json::parse(data.dump()), {.plainHttp = true}),
          gateway(standin, options),
          registry([&] {
              registry::RegistrySettings s = gateway.settings();
              s.parallelRequests = parallelRequests;
              return s;
          }()),
          download(tables, groups, registry, view) {}

    DownloadOutcome run() {
        DownloadInput in;
        in.login = Login;
        in.password = Password;
        in.producer = Producer;
        in.name = "Gospodarstwo Testowe";
        in.today = in.stateDate = in.welfareDate = day("2023-05-15");
        const auto start = Clock::now();
        const DownloadOutcome outcome = download.run(in);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return outcome;
    }
    // The tables and what the user was told, the gateway's address left out.
    std::string result() const {
        std::string text = resultJson(tables, download, view.messages).dump(1);
        const std::string host = kv::registry::hostOf(gateway.baseUrl());
        for (auto at = text.find(host); at != std::string::npos; at = text.find(host, at))
            text.replace(at, host.size(), "HOST");
        return text;
    }
    long long bytes() const {
        long long n = 0;
        for (const auto& l : gateway.accessLines()) n += l["bytes"].get<long long>();
        return n;
    }
    // The figures of a run, for bench/README.md (in the test's XML output), never checked.
    void record(const std::string& name) const {
        ::testing::Test::RecordProperty(name + "_seconds", std::to_string(seconds));
        ::testing::Test::RecordProperty(name + "_bytes", std::to_string(bytes()));
    }
    int answered(int status) const {
        int n = 0;
        for (const auto& l : gateway.accessLines()) n += l["status"] == status;
        return n;
    }

    StandinProcess standin;
    NginxGateway gateway;
    registry::TdmIRZ_PLUS registry;
    core::ResultTables tables;
    core::TechGroups groups{tables};
    RecordingView view;
    HerdDownload download;
    double seconds = 0;
};

class Gateway : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!NginxGateway::available()) GTEST_SKIP() << "nginx is not installed (tools/deps.sh)";
    }
};

// The download without any fault, for comparison.
std::string plainResult(RegistryData& data, GatewayOptions options = {}) {
    GatewayRun r(data.doc(), options);
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    r.record(options.tls ? "https1_cap" : "plain");
    EXPECT_EQ(r.download.unreadCount(), 0);
    return r.result();
}

TEST_F(Gateway, AnOutageOfTheRegistryIsRiddenOut) {
    RegistryData data = producer(60);
    const std::string expected = plainResult(data);
    // Mid-download the upstream drops every request for 5 s; the gateway answers 502 meanwhile.
    data.fault({{"action", "drop"}, {"after", 50}, {"forMs", 5000}});
    GatewayRun r(data.doc(), {});
    std::vector<std::string> statuses;
    r.registry.setRetryNotice([&](const std::string& text) { statuses.push_back(text); });
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    EXPECT_EQ(r.download.unreadCount(), 0);
    EXPECT_EQ(r.result(), expected);
    r.record("outage");
    EXPECT_GT(r.answered(502), 0);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), "Rejestr IRZplus chwilowo niedostępny — ponawianie (1)…");
    // The connections are held back while it lasts: a few probes a second, not a flood.
    EXPECT_LT(r.answered(502), 60);
}

TEST_F(Gateway, ARejectingRateLimitStillGivesTheWholeDownload) {
    RegistryData data = producer(20);
    const std::string expected = plainResult(data);
    // One request at a time is rejected as well as eight at once.
    for (int parallel : {1, 8}) {
        SCOPED_TRACE(parallel);
        GatewayRun r(data.doc(), {.rateLimit = 10}, parallel);
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        EXPECT_EQ(r.download.unreadCount(), 0);
        EXPECT_EQ(r.result(), expected);
        r.record("ratelimit_" + std::to_string(parallel));
        EXPECT_GT(r.answered(429), 0);
        // 43 API requests at 10 a second: about 4 s; what is checked is that the rejections do
        // not dominate (most of the requests sent are let through).
        const int accepted = static_cast<int>(r.gateway.accessLines().size()) - r.answered(429);
        EXPECT_LT(r.answered(429), 3 * accepted);
    }
}

TEST_F(Gateway, CompressedAnswersAreReadAndBombsRefused) {
    RegistryData data = producer(60);
    const std::string expected = plainResult(data);
    {
        GatewayRun r(data.doc(), {.gzip = true});
        EXPECT_EQ(r.run(), DownloadOutcome::Completed);
        EXPECT_EQ(r.result(), expected);
        r.record("gzip");
        int gzipped = 0;
        for (const auto& l : r.gateway.accessLines()) gzipped += l["encoding"] == "gzip";
        EXPECT_GT(gzipped, 0);
    }
    // 8 MB of blanks in an animal's details: some kilobytes compressed, past the limit of 1 MB
    // once decoded.
    data.fault({{"path", DetailsPath},
                {"query", {{"numerIdentyfikacyjnyZwierzecia", "PL0011001"}}},
                {"status", 200},
                {"body", std::string(8192, ' ')},
                {"repeat", 1024}});
    GatewayRun r(data.doc(), {.gzip = true});
    registry::RegistrySettings s = r.gateway.settings();
    s.maxAnswerBytes = std::size_t(1) << 20;
    r.registry.setSettings(s);
    EXPECT_THROW(r.run(), registry::RegistryError);
    EXPECT_LT(r.gateway.accessLines().back()["bytes"].get<int>(), 1 << 20);
    bool refused = false;
    for (const auto& line : r.download.errorLog()) refused |= line.find("Nie wczytano") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(Gateway, HttpTwoWithACapOnRequestsPerConnection) {
    RegistryData data = producer(60);
    // HTTP/1.1 with the same cap, for comparison.
    const std::string expected = plainResult(data, {.tls = true, .keepaliveRequests = 50});
    GatewayRun r(data.doc(), {.tls = true, .http2 = true, .keepaliveRequests = 50});
    EXPECT_EQ(r.run(), DownloadOutcome::Completed);
    r.record("http2_cap");
    EXPECT_EQ(r.result(), expected);
    EXPECT_EQ(r.gateway.accessLines().back()["protocol"], "HTTP/2.0");
}

TEST_F(Gateway, ADroppedSignInIsTriedThreeTimesAtMost) {
    RegistryData data = producer(1);
    data.fault({{"path", kv::test::TokenPath}, {"action", "drop"}});
    GatewayRun r(data.doc(), {});
    EXPECT_EQ(r.run(), DownloadOutcome::NoToken);
    int posts = 0;
    for (const auto& l : r.standin.logLines()) posts += l["method"] == "POST";
    ::testing::Test::RecordProperty("signin_posts", posts);
    EXPECT_GE(posts, 1);
    EXPECT_LE(posts, 3);
    ASSERT_EQ(r.view.messages.size(), 1u);
    EXPECT_NE(r.view.messages[0].text.find("HTTP 502"), std::string::npos) << r.view.messages[0].text;
}

}  // namespace
}  // namespace kv::download::test
