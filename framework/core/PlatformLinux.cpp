#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "framework/core/Platform.h"

namespace kv::platform {

namespace {

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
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

}  // namespace kv::platform
