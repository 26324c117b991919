#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

TryLockResult tryLockFile(const std::filesystem::path& lockFile, LockedFile& locked, std::string& error) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return TryLockResult::Failed;
    }
    // flock belongs to the open file, so two holders in one process exclude each other too.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return TryLockResult::Busy;
        error = std::strerror(err);
        return TryLockResult::Failed;
    }
    locked.handle = fd;
    return TryLockResult::Locked;
}

void unlockFile(LockedFile& locked) {
    if (locked.handle < 0) return;
    // Closing the file releases the lock.
    ::close(static_cast<int>(locked.handle));
    locked.handle = -1;
}

}  // namespace kv::platform
