#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace kv {

inline constexpr std::chrono::minutes StaleTemporaryAge{15};

// Reads a whole file as bytes. Throws IoError when it cannot be opened or read.
std::string readWholeFile(const std::filesystem::path& path);

// Who may read a file written atomically.
enum class FileAccess {
    Usual,      // the permissions the target had, or the usual ones for a new file
    OwnerOnly,  // the owner alone (0600), whatever the target had
};

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the
// new content: the bytes go to a temporary file in the same folder ("<target>.XXXXXX"), are
// flushed to the disk, and the temporary is renamed over the target; the folder entry is
// flushed as well. Throws IoError (and leaves no temporary behind) when any step fails. The
// temporaries of `target` that killed writers left and that nobody has written for
// StaleTemporaryAge are deleted first.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access = FileAccess::Usual);

// The same for content written piece by piece: `fill` writes it to the stream of the
// temporary file. An exception from `fill` leaves the target as it was and no temporary.
using AtomicFileFill = std::function<void(std::ostream& out)>;
void writeFileAtomically(const std::filesystem::path& target, const AtomicFileFill& fill,
                         FileAccess access = FileAccess::Usual);

// Copies `from` over `to` with the same guarantee for `to`.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to,
                        FileAccess access = FileAccess::Usual);

// Deletes the temporaries that atomic writes of `target` left when their process died. Only
// while no other process writes `target`, that is under the target's FileLock.
void removeLeftoverTemporaries(const std::filesystem::path& target);

// An exclusive lock on `lockFile` for the object's lifetime, between processes as well as
// threads; waits while another holder has it. The lock file is created (owner only) when
// missing and stays in place. Throws IoError when it cannot be opened or locked.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& lockFile);
    // The same without waiting: nullptr while another holder has the lock.
    static std::unique_ptr<FileLock> tryLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    FileLock(const std::filesystem::path& lockFile, bool wait);
    bool held() const;

#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Called between the steps of every atomic write ("created", "written", "synced", "renamed"),
// so that tests can end the process there and look at what a crash leaves. None by default.
using AtomicWriteStepHook = std::function<void(std::string_view step)>;
void setAtomicWriteStepHook(AtomicWriteStepHook hook);

}  // namespace kv
