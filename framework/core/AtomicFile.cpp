#include "framework/core/AtomicFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include <random>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <vector>

#include "framework/core/ErrorText.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#ifdef _WIN32
#include "framework/core/OwnerOnly.h"
#endif

namespace kv {
namespace {

class FdCloser {
  public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { close(); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return m_fd; }
    int close() {
        int rc = 0;
        if (m_fd >= 0) rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

  private:
    int m_fd;
};

AtomicWriteStepHook& stepHook() {
    static AtomicWriteStepHook hook;
    return hook;
}

void step(std::string_view name) {
    if (stepHook()) stepHook()(name);
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw IoError(what + utf8FromPath(path) + " (" + errnoText(err) + ")", utf8FromPath(path));
}

// Writes the whole buffer, resuming after interruptions; false with errno set on an error.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const auto n = ::write(fd, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A stream buffer straight onto the temporary's descriptor, so the descriptor that is synced is
// the one written. The first error sticks: later writes fail and error() names it.
class FdStreamBuf final : public std::streambuf {
  public:
    explicit FdStreamBuf(int fd) : m_fd(fd) { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
    int error() const { return m_error; }

  protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < static_cast<std::streamsize>(m_buffer.size())) return std::streambuf::xsputn(s, n);
        // Large pieces go out directly rather than through the buffer.
        if (!drain() || !put(s, static_cast<size_t>(n))) return 0;
        return n;
    }
    int sync() override { return drain() ? 0 : -1; }

  private:
    bool drain() {
        const bool ok = put(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return ok;
    }
    bool put(const char* data, size_t size) {
        if (m_error == 0 && !writeAll(m_fd, data, size)) m_error = errno ? errno : EIO;
        return m_error == 0;
    }

    int m_fd;
    int m_error = 0;
    std::array<char, 64 * 1024> m_buffer{};
};

#ifdef _WIN32

// The temporary file beside the target, created exclusively; its path in `temp`. An owner-only
// file has its rights from the start; any other takes those of its folder.
int createTemp(const std::filesystem::path& target, std::filesystem::path& temp, FileAccess access) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target;
        // Six digits, like mkstemp's six letters, so that removeLeftoverTemporaries knows it.
        temp += "." + std::to_string(1000000 + rd() % 1000000).substr(1);
        const int fd =
            access == FileAccess::OwnerOnly
                ? platform::createOwnerOnlyFile(temp)
                : ::_wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool syncFile(int fd) {
    return ::_commit(fd) == 0;
}

// Replaces the target in one step, written through to the disk.
bool replaceFile(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    switch (::GetLastError()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            errno = EBUSY;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EACCES;
    }
    return false;
}

// MOVEFILE_WRITE_THROUGH has flushed the folder entry already.
void syncFolder(const std::filesystem::path&) {}

// Who may read the new file. A new file takes the access rights of its folder.
void setAccess(int, const std::filesystem::path&, const std::filesystem::path&, FileAccess) {}

#else

int createTemp(const std::filesystem::path& target, std::filesystem::path& temp, FileAccess) {
    std::string pattern = (target.string() + ".XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    temp = name.data();
    return fd;
}

bool syncFile(int fd) {
    return ::fsync(fd) == 0;
}

// Who may read the new file. mkstemp makes it private; otherwise it keeps the permissions the
// target had, or gets the usual ones.
void setAccess(int fd, const std::filesystem::path& temp, const std::filesystem::path& target,
               FileAccess access) {
    struct stat st {};
    const mode_t mode = access == FileAccess::OwnerOnly    ? 0600
                        : ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777)
                                                           : 0644;
    if (::fchmod(fd, mode) != 0) fail("Nie można ustawić uprawnień pliku: ", temp, errno);
}

bool replaceFile(const std::filesystem::path& temp, const std::filesystem::path& target) {
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

void syncFolder(const std::filesystem::path& folder) {
    FdCloser fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems refuse to sync a folder; the rename itself has happened by then.
    if (fd.get() >= 0) ::fsync(fd.get());
}

#endif

// The temporaries of `target` (mkstemp's names: the target's name, a dot and six letters or
// digits) last written more than `age` ago.
void removeTemporariesOlderThan(const std::filesystem::path& target, std::chrono::seconds age) {
    const std::string prefix = utf8FromPath(target.filename()) + ".";
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code ec;
    std::filesystem::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        bool generated = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            generated &= std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        std::error_code ignored;
        if (!generated || !it->is_regular_file(ignored)) continue;
        if (age.count() > 0) {
            const auto written = std::filesystem::last_write_time(it->path(), ignored);
            if (ignored || now - written < age) continue;
        }
        std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Nie można otworzyć pliku: ", path, errno);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("Błąd odczytu pliku: ", path, errno);
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& target, const AtomicFileFill& fill, FileAccess access) {
    const std::filesystem::path folder = target.parent_path();
    // What writers killed half-way left. A live writer's temporary is younger than this: it is
    // being written.
    removeTemporariesOlderThan(target, StaleTemporaryAge);
    std::filesystem::path temp;
    FdCloser fd(createTemp(target, temp, access));
    if (fd.get() < 0) fail("Nie można utworzyć pliku tymczasowego dla: ", target, errno);
    try {
        step("created");
        setAccess(fd.get(), temp, target, access);
        FdStreamBuf buffer(fd.get());
        std::ostream out(&buffer);
        fill(out);
        out.flush();
        if (buffer.error() != 0) fail("Błąd zapisu pliku: ", temp, buffer.error());
        if (!out) fail("Błąd zapisu pliku: ", temp, EIO);
        step("written");
        if (!syncFile(fd.get())) fail("Błąd zapisu pliku: ", temp, errno);
        if (fd.close() != 0) fail("Błąd zapisu pliku: ", temp, errno);
        step("synced");
        if (!replaceFile(temp, target)) fail("Nie można zastąpić pliku: ", target, errno);
    } catch (...) {
        fd.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
    syncFolder(folder);
    step("renamed");
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
    writeFileAtomically(
        target,
        [bytes](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); },
        access);
}

void setAtomicWriteStepHook(AtomicWriteStepHook hook) {
    stepHook() = std::move(hook);
}

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        FileAccess access) {
    writeFileAtomically(to, readWholeFile(from), access);
}

void removeLeftoverTemporaries(const std::filesystem::path& target) {
    removeTemporariesOlderThan(target, std::chrono::seconds(0));
}

#ifdef _WIN32

FileLock::FileLock(const std::filesystem::path& lockFile, bool wait) {
    HANDLE h = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw IoError("Nie można otworzyć pliku blokady: " + utf8FromPath(lockFile), utf8FromPath(lockFile));
    OVERLAPPED whole{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!::LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(h);
        if (!wait && (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)) return;
        throw IoError("Nie można zablokować pliku: " + utf8FromPath(lockFile) + " (kod błędu " +
                          std::to_string(err) + ")",
                      utf8FromPath(lockFile));
    }
    m_handle = h;
}

bool FileLock::held() const {
    return m_handle != nullptr;
}

FileLock::~FileLock() {
    if (!held()) return;
    OVERLAPPED whole{};
    ::UnlockFileEx(static_cast<HANDLE>(m_handle), 0, MAXDWORD, MAXDWORD, &whole);
    ::CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

FileLock::FileLock(const std::filesystem::path& lockFile, bool wait) {
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) fail("Nie można otworzyć pliku blokady: ", lockFile, errno);
    // flock belongs to the open file, so threads with their own FileLock exclude each other too.
    while (::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(m_fd);
        m_fd = -1;
        if (!wait && err == EWOULDBLOCK) return;
        fail("Nie można zablokować pliku: ", lockFile, err);
    }
}

bool FileLock::held() const {
    return m_fd >= 0;
}

FileLock::~FileLock() {
    // Closing the file releases the lock.
    if (held()) ::close(m_fd);
}

#endif

FileLock::FileLock(const std::filesystem::path& lockFile) : FileLock(lockFile, true) {}

std::unique_ptr<FileLock> FileLock::tryLock(const std::filesystem::path& lockFile) {
    std::unique_ptr<FileLock> lock(new FileLock(lockFile, false));
    if (!lock->held()) return nullptr;
    return lock;
}

}  // namespace kv
