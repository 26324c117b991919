// The calls through an HTTP proxy: how its lists are read, a download through a CONNECT
// tunnel on 127.0.0.1, and what the user is told when the proxy does not let the calls through.

#include "registry/tests/ProxyTestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "framework/core/IniFile.h"

using kv::test::ConnectProxy;
using kv::test::StandinProcess;

namespace {

TEST(ProxyLists, WindowsListGivesTheEntryOfTheScheme) {
    struct Case {
        const char* list;
        const char* scheme;
        const char* proxy;
    };
    const Case cases[] = {
        {"proxy.firma.pl:8080", "https", "http://proxy.firma.pl:8080"},
        {"  proxy.firma.pl:8080 ", "http", "http://proxy.firma.pl:8080"},
        {"http=a:80;https=b:443;ftp=c:21", "https", "http://b:443"},
        {"HTTPS=b:443 http=a:80", "https", "http://b:443"},
        {"http=a:80;ftp=c:21", "https", ""},  // entries per scheme, none for https: direct
        {"socks=s:1080;general:3128", "https", "http://general:3128"},
        {"http://user:pw@proxy:3128", "https", "http://user:pw@proxy:3128"},
        {"", "https", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::registry::proxyFromList(c.list, c.scheme), c.proxy) << c.list;
}

TEST(ProxyLists, WindowsBypassList) {
    struct Case {
        const char* host;
        const char* bypass;
        bool bypassed;
    };
    const Case cases[] = {
        {"irz.arimr.gov.pl", "", false},
        {"irz.arimr.gov.pl", "*.gov.pl", true},
        {"IRZ.arimr.gov.pl", "*.ARIMR.gov.pl", true},
        {"irz.arimr.gov.pl", "*.gov.pl.evil", false},
        {"irz.arimr.gov.pl", "intranet;<local>;10.*", false},
        {"intranet", "intranet.firma.pl;<local>", true},
        {"10.1.2.3", "192.168.*; 10.*", true},
        {"110.1.2.3", "10.*", false},
        {"sso.arimr.gov.pl", "https://sso.arimr.gov.pl:443", true},
        {"localhost", "localhost", true},
        {"[::1]", "::1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::registry::bypassesProxy(c.host, c.bypass), c.bypassed) << c.host << " / " << c.bypass;
}

TEST(ProxyLists, NoProxyListAsCurlReadsIt) {
    struct Case {
        const char* host;
        const char* noProxy;
        bool covered;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "localhost, 127.0.0.1", true},
        {"127.0.0.1", "127.0.0.0/8", true},
        {"127.0.0.1", "10.0.0.0/8", false},
        {"127.0.0.10", "127.0.0.1", false},
        {"irz.arimr.gov.pl", "arimr.gov.pl", true},
        {"irz.arimr.gov.pl", ".arimr.gov.pl", true},
        {"irz.arimr.gov.pl", "mr.gov.pl", false},
        {"irz.arimr.gov.pl", "*", true},
        {"irz.arimr.gov.pl", "", false},
        {"[::1]", "::1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::registry::noProxyCovers(c.host, c.noProxy), c.covered) << c.host << " / " << c.noProxy;
}

TEST(ProxyLists, CredentialsAreNeverShown) {
    const std::string proxy = "http://jan:Tajne%40Haslo@proxy.firma.pl:3128";
    EXPECT_EQ(kv::registry::shownProxy(proxy), "proxy.firma.pl:3128");
    EXPECT_EQ(kv::registry::shownProxy("proxy.firma.pl:3128"), "proxy.firma.pl:3128");
    const std::string text = kv::registry::withoutProxyCredentials(
        "Unsupported proxy syntax in '" + proxy + "'; user jan:Tajne%40Haslo, Tajne@Haslo, Tajne%40Haslo",
        proxy);
    for (const char* secret : {"Tajne", "jan:"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_NE(text.find("proxy.firma.pl:3128"), std::string::npos) << text;
    EXPECT_EQ(kv::registry::withoutProxyCredentials("text", "proxy:1"), "text");
}

TEST(ProxyDownload, EveryCallGoesThroughTheTunnel) {
    StandinProcess standin(kv::test::proxyTestData());
    ConnectProxy proxy;
    // As the program reads its settings file.
    const std::filesystem::path iniFile = standin.folder() / "KV_DSB.ini";
    standin.writeIni(iniFile);
    kv::IniFile(iniFile).writeString("IRZPLUS", "Proxy", proxy.url());
    const kv::test::DownloadResult result =
        kv::test::download(kv::registry::RegistrySettings::fromIni(kv::IniFile(iniFile)));
    ASSERT_TRUE(result.ok) << result.messages;
    EXPECT_EQ(result.details, kv::test::ProxyTestAnimals);
    EXPECT_GE(proxy.tunnels(), 1);
    for (const std::string& target : proxy.targets()) EXPECT_EQ(target, kv::test::hostPort(standin));
    EXPECT_EQ(standin.logLines().size(), 2u + kv::test::ProxyTestAnimals);
}

TEST(ProxyDownload, FailuresOfTheProxyAreNamedAndNotRepeated) {
    StandinProcess standin(kv::test::proxyTestData());
    const int closedPort = ConnectProxy().port();
    struct Case {
        const char* name;
        ConnectProxy::Mode mode;
        std::string credentials;  // in the proxy URL, "user:password@"
        bool ok;
        std::string says;
        int connects;  // at most: one, or two where the proxy is asked how to log in first
    };
    const Case cases[] = {
        {"refused", ConnectProxy::Mode::Refuse, "", false, "odmówił połączenia z serwerem", 1},
        {"needs a login", ConnectProxy::Mode::RequireAuth, "", false, "wymaga logowania (HTTP 407)", 1},
        {"wrong password", ConnectProxy::Mode::RequireAuth, "jan:ZleHaslo123@", false,
         "nie przyjął podanej nazwy użytkownika lub hasła (HTTP 407)", 2},
        {"right password", ConnectProxy::Mode::RequireAuth, "jan:Dobre%26Haslo@", true, "", 2},
        {"unreachable", ConnectProxy::Mode::Tunnel, "jan:ZleHaslo123@", false,
         "Nie można połączyć się z serwerem pośredniczącym (proxy) 127.0.0.1:" + std::to_string(closedPort),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin.clearLog();
        ConnectProxy proxy(c.mode, "jan:Dobre&Haslo");
        const bool unreachable = std::string(c.name) == "unreachable";
        kv::registry::RegistrySettings settings = kv::test::quickSettings(standin);
        settings.proxy = "http://" + c.credentials +
                         "127.0.0.1:" + std::to_string(unreachable ? closedPort : proxy.port());
        const kv::test::DownloadResult result = kv::test::download(settings);
        EXPECT_EQ(result.ok, c.ok) << result.messages;
        if (c.ok) {
            EXPECT_GE(proxy.tunnels(), 1);
            continue;
        }
        EXPECT_NE(result.messages.find(c.says), std::string::npos) << result.messages;
        EXPECT_NE(result.messages.find("\"Proxy\" w sekcji \"IRZPLUS\""), std::string::npos)
            << result.messages;
        for (const char* secret : {"ZleHaslo", "jan:"})
            EXPECT_EQ(result.messages.find(secret), std::string::npos) << result.messages;
        // One refusal is the answer: the sign-in is not sent again and again into it.
        EXPECT_LE(proxy.connects(), c.connects);
        EXPECT_TRUE(standin.logLines().empty());
    }
}

#ifdef _WIN32
// The user's proxy settings as Windows keeps them (the binary value that the Internet options
// write): a static proxy and its bypass list.
void setUserProxy(const std::string& proxy, const std::string& bypass) {
    std::string value(12, '\0');
    auto number = [&](std::uint32_t n) {
        for (int i = 0; i < 4; ++i) value += static_cast<char>((n >> (8 * i)) & 0xFF);
    };
    value[0] = 0x46;                                      // the settings' mark
    value[8] = static_cast<char>(proxy.empty() ? 1 : 3);  // direct, or direct and a proxy
    number(static_cast<std::uint32_t>(proxy.size()));
    value += proxy;
    number(static_cast<std::uint32_t>(bypass.size()));
    value += bypass;
    number(0);  // no script
    value += std::string(32, '\0');
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                              0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ProxyDownload, WindowsUserSettingsChooseTheProxy) {
    StandinProcess standin(kv::test::proxyTestData());
    ConnectProxy proxy;
    const int closedPort = ConnectProxy().port();
    const std::string host = kv::test::hostPort(standin);
    struct Case {
        const char* name;
        std::string system, bypass, setting;
        bool tunnelled;
    };
    const Case cases[] = {
        {"static proxy", "127.0.0.1:" + std::to_string(proxy.port()), "", "", true},
        {"per scheme",
         "http=127.0.0.1:" + std::to_string(closedPort) + ";https=127.0.0.1:" + std::to_string(proxy.port()),
         "*.firma.pl", "", true},
        {"bypassed", "127.0.0.1:" + std::to_string(closedPort), "*.firma.pl;localhost", "", false},
        {"setting wins", "127.0.0.1:" + std::to_string(closedPort), "", proxy.url(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUserProxy(c.system, c.bypass);
        const auto user = kv::platform::userProxySettings();
        ASSERT_TRUE(user);
        EXPECT_EQ(user->proxy, c.system);
        const int before = proxy.tunnels();
        kv::registry::RegistrySettings settings = kv::test::quickSettings(standin);
        settings.proxy = c.setting;
        const kv::test::DownloadResult result = kv::test::download(settings);
        ASSERT_TRUE(result.ok) << result.messages;
        EXPECT_EQ(proxy.tunnels() > before, c.tunnelled);
    }
    setUserProxy("127.0.0.1:" + std::to_string(closedPort), "");
    const kv::test::DownloadResult result = kv::test::download(kv::test::quickSettings(standin));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.messages.find("ustawienia serwera proxy systemu Windows"), std::string::npos)
        << result.messages;
    setUserProxy("", "");
}
#endif

}  // namespace
