// The proxy of the environment variables, as curl reads them (setenv: a Linux test).

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "registry/tests/ProxyTestSupport.h"

using kv::test::ConnectProxy;
using kv::test::StandinProcess;

namespace {

const char* const Variables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                 "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

// Each case starts without proxy variables; the test's own come back at its end.
class ProxyEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : Variables) {
            if (const char* value = std::getenv(name)) m_saved[name] = value;
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const char* name : Variables) unsetenv(name);
        for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
    }
    std::map<std::string, std::string> m_saved;
};

TEST_F(ProxyEnvironment, VariablesChooseTheProxyAndNoProxyGoesDirect) {
    StandinProcess standin(kv::test::proxyTestData());
    ConnectProxy proxy;
    const std::string dead = "http://127.0.0.1:" + std::to_string(ConnectProxy().port());
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string setting;
        bool tunnelled;
    };
    const Case cases[] = {
        {"https_proxy", {{"https_proxy", proxy.url()}}, "", true},
        {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}, "", true},
        {"all_proxy", {{"all_proxy", proxy.url()}}, "", true},
        {"no_proxy", {{"https_proxy", dead}, {"no_proxy", "localhost,127.0.0.1"}}, "", false},
        {"NO_PROXY", {{"https_proxy", dead}, {"NO_PROXY", "127.0.0.0/8"}}, "", false},
        {"setting wins", {{"https_proxy", dead}}, proxy.url(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : Variables) unsetenv(name);
        for (const auto& [name, value] : c.variables) setenv(name.c_str(), value.c_str(), 1);
        const int before = proxy.tunnels();
        kv::registry::RegistrySettings settings = kv::test::quickSettings(standin);
        settings.proxy = c.setting;
        const kv::test::DownloadResult result = kv::test::download(settings);
        ASSERT_TRUE(result.ok) << result.messages;
        EXPECT_EQ(result.details, kv::test::ProxyTestAnimals);
        EXPECT_EQ(proxy.tunnels() > before, c.tunnelled);
    }
}

TEST_F(ProxyEnvironment, UnreachableProxyOfTheVariablesIsNamed) {
    StandinProcess standin(kv::test::proxyTestData());
    const int closedPort = ConnectProxy().port();
    setenv("https_proxy", ("http://jan:Tajne123@127.0.0.1:" + std::to_string(closedPort)).c_str(), 1);
    const kv::test::DownloadResult result = kv::test::download(kv::test::quickSettings(standin));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.messages.find("serwerem pośredniczącym (proxy) 127.0.0.1:" + std::to_string(closedPort)),
              std::string::npos)
        << result.messages;
    EXPECT_NE(result.messages.find("zmienne środowiskowe https_proxy"), std::string::npos) << result.messages;
    EXPECT_EQ(result.messages.find("Tajne"), std::string::npos) << result.messages;
}

}  // namespace
