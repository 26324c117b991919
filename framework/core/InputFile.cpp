/*
 * Reads a whole regular file into a string under a size limit, with one readRegular for Windows
 * and one for the other systems. Both check the path by name, open it, check the opened file again
 * and then read until the end, watching the limit at each step. An absent file comes back as
 * nullopt, while other refusals go through fail, which throws InputFileError. The two public
 * readers differ only in what they make of that nullopt.
 */
#include "framework/core/InputFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/core/ErrorText.h"
#include "framework/core/Utf8Path.h"

namespace kv {
namespace {

using Reason = InputFileError::Reason;

// Builds the Polish message and throws, so callers need no return after it. `maxBytes` appears
// only in the TooLarge text; `cause`, when given, is appended in parentheses.
[[noreturn]] void fail(Reason reason, const std::filesystem::path& path, std::uint64_t maxBytes,
                       const std::string& cause = {}) {
    const std::string name = utf8FromPath(path);
    std::string message;
    switch (reason) {
        case Reason::Missing:
            message = "Nie ma pliku " + name;
            break;
        case Reason::NotRegular:
            message = "Plik " + name + " nie jest zwykłym plikiem";
            break;
        case Reason::TooLarge:
            message = "Plik " + name + " jest za duży (więcej niż " + sizeLimitText(maxBytes) + ")";
            break;
        case Reason::Unreadable:
            message = "Nie można odczytać pliku " + name;
            break;
    }
    if (!cause.empty()) message += " (" + cause + ")";
    throw InputFileError(reason, message, name);
}

#ifdef _WIN32

std::string systemMessage(DWORD code) {
    return errorCodeText(std::error_code(static_cast<int>(code), std::system_category()));
}

// ERROR_INVALID_NAME counts as missing too: no file can exist under a name that Windows does not
// accept.
bool isMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

// Closes the handle on every way out of readRegular, including the exceptions thrown by fail.
// Copying is deleted because two owners would close the same handle twice.
class HandleCloser {
  public:
    explicit HandleCloser(HANDLE h) : m_h(h) {}
    ~HandleCloser() {
        if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    HANDLE get() const { return m_h; }

  private:
    HANDLE m_h;
};

// nullopt when there is nothing of that name.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::uint64_t maxBytes) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Fetched at once, since later system calls may overwrite the thread's last error.
        const DWORD code = ::GetLastError();
        if (isMissing(code)) return std::nullopt;
        fail(Reason::Unreadable, path, maxBytes, systemMessage(code));
    }
    // Tested before the open: CreateFileW without backup semantics refuses a folder as access
    // denied, which would be reported as Unreadable.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail(Reason::NotRegular, path, maxBytes);
    // Sharing everything lets other programs write, rename or delete the file meanwhile, which is
    // why the loop below cannot rely on the size taken first.
    HandleCloser h(::CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // The file may have vanished since its attributes were read.
        if (isMissing(code)) return std::nullopt;
        fail(Reason::Unreadable, path, maxBytes, systemMessage(code));
    }
    // Devices ("NUL", "CON") and pipes are not disk files.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) fail(Reason::NotRegular, path, maxBytes);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.get(), &size))
        fail(Reason::Unreadable, path, maxBytes, systemMessage(::GetLastError()));
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) fail(Reason::TooLarge, path, maxBytes);
    // The spare byte lets an unchanged file finish without growing the buffer: 10 bytes get a
    // buffer of 11, the first read brings 10, the next asks for 1 and gets 0.
    std::string bytes(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // It grew while it was read: one byte beyond the limit tells.
            if (total > maxBytes) fail(Reason::TooLarge, path, maxBytes);
            // Capped one byte above the limit: with a limit of 4096, a full buffer of 11 would
            // become 4118 and is cut to 4097. A full buffer of that size has already failed above,
            // so this always grows.
            bytes.resize(std::min<std::uint64_t>(maxBytes + 1, bytes.size() * 2 + 4096));
        }
        DWORD got = 0;
        // ReadFile counts in a DWORD; at most 1 GiB is asked for at a time so that the cast loses
        // nothing, and the loop fetches the rest.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
        if (!::ReadFile(h.get(), bytes.data() + total, want, &got, nullptr))
            fail(Reason::Unreadable, path, maxBytes, systemMessage(::GetLastError()));
        if (got == 0) break;
        total += got;
        if (total > maxBytes) fail(Reason::TooLarge, path, maxBytes);
    }
    // Cuts off the spare zero bytes, so the result has exactly the length that was read.
    bytes.resize(total);
    return bytes;
}

#else

// The counterpart of HandleCloser for descriptors. 0 is a valid descriptor, so only negative
// values are skipped.
class FdCloser {
  public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

// stat follows symbolic links, so a link to a regular file is read and a dangling one counts as
// absent.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::uint64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last is not a folder, so nothing can
        // exist below it.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        fail(Reason::Unreadable, path, maxBytes, errnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) fail(Reason::NotRegular, path, maxBytes);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) fail(Reason::TooLarge, path, maxBytes);
    // Without waiting: a FIFO put there since the look above would block the open for a writer.
    FdCloser fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(Reason::Unreadable, path, maxBytes, errnoText(errno));
    }
    // The path may name another file by now; kind and size are taken again from the descriptor
    // that is actually read.
    if (::fstat(fd.get(), &st) != 0) fail(Reason::Unreadable, path, maxBytes, errnoText(errno));
    if (!S_ISREG(st.st_mode)) fail(Reason::NotRegular, path, maxBytes);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) fail(Reason::TooLarge, path, maxBytes);
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            // It grew while it was read: one byte beyond the limit tells.
            if (total > maxBytes) fail(Reason::TooLarge, path, maxBytes);
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(maxBytes + 1, static_cast<std::uint64_t>(bytes.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + total, bytes.size() - total);
        if (got < 0) {
            // A signal interrupted the call before any byte arrived; `total` is unchanged, so the
            // same read is repeated.
            if (errno == EINTR) continue;
            fail(Reason::Unreadable, path, maxBytes, errnoText(errno));
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        if (total > maxBytes) fail(Reason::TooLarge, path, maxBytes);
    }
    bytes.resize(total);
    return bytes;
}

#endif

}  // namespace

// Only exact multiples of 1048576 are shown in MB, so the text never rounds: 1572864 stays
// "1572864 bajtów".
std::string sizeLimitText(std::uint64_t bytes) {
    constexpr std::uint64_t MB = 1ull << 20;
    if (bytes >= MB && bytes % MB == 0) return std::to_string(bytes / MB) + " MB";
    return std::to_string(bytes) + " bajtów";
}

std::optional<std::string> readInputFileIfPresent(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return readRegular(path, maxBytes);
}

std::string readInputFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    std::optional<std::string> bytes = readRegular(path, maxBytes);
    if (!bytes) fail(Reason::Missing, path, maxBytes);
    // Moves the content out of the optional; returning `*bytes` itself would copy the whole file.
    return std::move(*bytes);
}

}  // namespace kv
