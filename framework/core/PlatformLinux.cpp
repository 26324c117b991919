/*
 * Answers the framework's questions about the system on platforms other than Windows, from
 * environment variables, /proc, the C library and Qt. The functions keep no state of their own,
 * and where a source fails they fall back to another one or to an empty value.
 */
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QNetworkInformation>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "framework/core/Connectivity.h"
#include "framework/core/Platform.h"

namespace kv::platform {

namespace {

// An empty HOME counts as unset; the user database is asked next.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

// Reads to the end of the stream without asking for a size, which /proc files report as 0. A file
// that cannot be opened gives an empty text.
std::string fileText(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// nullopt when there is no Qt application or the backend does not know.
std::optional<bool> networkInformation() {
    if (!QCoreApplication::instance()) return std::nullopt;
    // The instance is null until a backend is loaded; later calls reuse it.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return std::nullopt;
    switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            return std::nullopt;
        // Local and site-only reachability also count as connected.
        default:
            return true;
    }
}

}  // namespace

std::filesystem::path executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("KV_DSB") : p;
}

std::filesystem::path sharedDataRoot() {
    // A relative $XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
    if (const auto home = homeFolder(); !home.empty()) return home / ".local" / "share";
    return {};
}

std::filesystem::path systemTempFolder() {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : tmp;
}

std::optional<ExecutableVersion> executableVersion() {
    // The version is compiled in (Version.h); an ELF file carries no version resource.
    return std::nullopt;
}

std::vector<std::string> executableVersionTexts() {
    return {};
}

std::tm localTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

// SIGKILL cannot be caught; _Exit keeps the promise not to return. 137 is 128 + 9, the shell's
// status for that signal.
void killSelf() {
    std::raise(SIGKILL);
    std::_Exit(137);
}

bool internetConnected() {
    if (auto known = networkInformation()) return *known;
    return hasDefaultRoute(fileText("/proc/net/route"), fileText("/proc/net/ipv6_route"));
}

bool displayAvailable() {
#ifdef __APPLE__
    return true;
#else
    // A variable set to an empty value counts as not set.
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

}  // namespace kv::platform
