/*
 * Reads whole files and replaces them through a temporary that is renamed over the target. A write
 * runs in a fixed order: create the temporary, set its mode, write, flush, close, rename, flush
 * the folder. A failure up to the rename removes the temporary and rethrows. The step hook is one
 * process-wide function, called between those stages.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "Errors.h"

namespace kv {
namespace {

// Owns one descriptor. Closing resets it to -1, so the explicit, checked close in a write and the
// later destructor never close the same number twice.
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
    throw IoError(what + path.string() + " (" + std::strerror(err) + ")", path.string());
}

void syncFolder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    FdCloser fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Some file systems refuse to sync a folder; the rename itself has happened by then.
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("Nie można otworzyć pliku: ", path, errno);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("Błąd odczytu pliku: ", path, errno);
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path folder = target.parent_path();
    std::string pattern = (target.string() + ".XXXXXX");
    // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FdCloser fd(::mkstemp(name.data()));
    if (fd.get() < 0) fail("Nie można utworzyć pliku tymczasowego dla: ", target, errno);
    const std::filesystem::path temp(name.data());
    try {
        step("created");
        // mkstemp makes the file private; the list keeps the permissions it had, or the usual ones.
        struct stat st {};
        ::fchmod(fd.get(), ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
        size_t written = 0;
        // write may take fewer bytes than asked: if 4096 of 10000 go through, the next turn offers
        // the remaining 5904 from offset 4096. An interrupted call is repeated, and empty content
        // skips the loop.
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("Błąd zapisu pliku: ", temp, errno);
            }
            written += static_cast<size_t>(n);
        }
        step("written");
        // The data must reach the disk before the rename; otherwise a crash could leave the new
        // name pointing at incomplete content.
        if (::fsync(fd.get()) != 0) fail("Błąd zapisu pliku: ", temp, errno);
        // The result is checked because some file systems report a delayed write error only on
        // close.
        if (fd.close() != 0) fail("Błąd zapisu pliku: ", temp, errno);
        step("synced");
        if (::rename(temp.c_str(), target.c_str()) != 0) fail("Nie można zastąpić pliku: ", target, errno);
    } catch (...) {
        // Does nothing if the descriptor is already closed. The removal reports into an ignored
        // code so that it cannot replace the exception being rethrown.
        fd.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw;
    }
    syncFolder(folder);
    step("renamed");
}

void setAtomicWriteStepHook(AtomicWriteStepHook hook) {
    stepHook() = std::move(hook);
}

void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The source is read completely first, so a failed read leaves the destination untouched.
    writeFileAtomically(to, readWholeFile(from));
}

}  // namespace kv
