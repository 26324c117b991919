// The user's proxy settings through WinHTTP, apart from PlatformWin.cpp: winhttp.h and
// wininet.h cannot be included together.
#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include "framework/core/Platform.h"
#include "framework/core/Utf8.h"

namespace kv::platform {

namespace {

// Windows' wide strings are UTF-16.
std::string narrow(const std::wstring& w) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// The strings WinHTTP hands over are the caller's to free.
std::string takeGlobal(LPWSTR text) {
    if (!text) return {};
    std::string s = narrow(std::wstring(text));
    GlobalFree(text);
    return s;
}

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

}  // namespace

std::optional<UserProxySettings> userProxySettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    UserProxySettings s;
    s.autoDetect = config.fAutoDetect != FALSE;
    s.autoConfigUrl = takeGlobal(config.lpszAutoConfigUrl);
    s.proxy = takeGlobal(config.lpszProxy);
    s.bypass = takeGlobal(config.lpszProxyBypass);
    return s;
}

std::optional<ProxyList> automaticProxyFor(const std::string& url, const UserProxySettings& s) {
    if (!s.autoDetect && s.autoConfigUrl.empty()) return std::nullopt;
    HINTERNET session = WinHttpOpen(L"KV_DSB", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return std::nullopt;
    // A network without WPAD or with a script server that is away costs the user seconds,
    // not minutes.
    WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
    const std::wstring script = widen(s.autoConfigUrl);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!script.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = script.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    const std::wstring target = widen(url);
    WINHTTP_PROXY_INFO info{};
    std::optional<ProxyList> found;
    if (WinHttpGetProxyForUrl(session, target.c_str(), &options, &info)) {
        ProxyList list;
        list.proxy = takeGlobal(info.lpszProxy);
        list.bypass = takeGlobal(info.lpszProxyBypass);
        if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) list.proxy.clear();
        found = list;
    }
    WinHttpCloseHandle(session);
    return found;
}

}  // namespace kv::platform
