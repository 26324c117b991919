#pragma once

// Test support: runs a program, KV_DSB as a user starts it, as a child process and collects its
// exit status and what it wrote (POSIX only: posix_spawn).
//
//   kv::test::ProgramRun run;
//   run.args = {KV_BINARY_DIR "/app/KV_DSB", "download", ...};
//   run.env = kv::test::programEnvironment(home);
//   run.folder = home;
//   const kv::test::ProgramResult r = kv::test::runProgram(run);   // r.exitCode, r.out, r.err

#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {

struct ProgramRun {
    std::vector<std::string> args{};  // the executable first
    std::vector<std::string> env{};   // the whole environment of the program
    std::filesystem::path folder{};   // where its stdout.txt and stderr.txt are written
    // The largest file the program may write (RLIMIT_FSIZE, with SIGXFSZ ignored, so that a write
    // past it fails with EFBIG), for a run on a "full disk".
    std::optional<rlim_t> fileSizeLimit{};
    // Called with the program's process id before the wait for its end.
    std::function<void(pid_t)> whileRunning{};
};

struct ProgramResult {
    int exitCode = -1000;  // the exit status; -N when signal N ended it; -1000: it did not start
    std::string out;       // standard output
    std::string err;       // standard error
};

// Starts the program with standard input from /dev/null and waits for its end.
ProgramResult runProgram(const ProgramRun& run);

// Starts the program with these file actions (nullptr: the test's own standard streams) and
// returns its process id, or -1 when it could not be started; the caller waits for it.
pid_t spawnProgram(std::vector<std::string> args, std::vector<std::string> env,
                   const posix_spawn_file_actions_t* actions);

// A home of the running test's own below the temporary folder, PREFIX_PID_TEST, emptied (not
// created).
std::filesystem::path freshTestHome(const std::string& prefix);

// The environment of a run with a home of its own: XDG_DATA_HOME and HOME at `home` (the data
// folder lies below it), a plain PATH, and this process's sanitizer settings (leak suppressions
// among them).
std::vector<std::string> programEnvironment(const std::filesystem::path& home);

}  // namespace kv::test
