/*
 * Runs a child process to its end with its output redirected into two files, then hands back the
 * exit status and the contents of those files. The start is split off so that a caller can also
 * spawn a process without waiting for it. File size limits are set on the test process itself just
 * before the start, because the child inherits them. The remaining helpers give a run its own home
 * folder and a small, controlled environment.
 */
#include "app/download/tests/ProgramRun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::test {

namespace {

// A file that is missing or cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

pid_t spawnProgram(std::vector<std::string> args, std::vector<std::string> env,
                   const posix_spawn_file_actions_t* actions) {
    // The pointers refer to the by-value parameters, which outlive the call; both arrays must end
    // in a null pointer. posix_spawn does not search PATH, so the first argument has to be a path
    // to the executable.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

ProgramResult runProgram(const ProgramRun& run) {
    const std::filesystem::path outFile = run.folder / "stdout.txt", errFile = run.folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The limit and the ignored SIGXFSZ pass on to the program; the test's own values come back
    // right after the start.
    rlimit savedLimit{};
    ::getrlimit(RLIMIT_FSIZE, &savedLimit);
    void (*savedHandler)(int) = SIG_DFL;
    if (run.fileSizeLimit) {
        rlimit limited = savedLimit;
        // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can
        // raise the soft one again afterwards.
        limited.rlim_cur = *run.fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    const pid_t pid = spawnProgram(run.args, run.env, &actions);
    if (run.fileSizeLimit) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, savedHandler);
    }
    posix_spawn_file_actions_destroy(&actions);
    ProgramResult result;
    if (pid > 0) {
        // The child has not been waited for yet, so its process id stays valid here even if it has
        // already ended.
        if (run.whileRunning) run.whileRunning(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit with status 3 gives 3, and an end by signal 9 gives -9.
        result.exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                          : WIFSIGNALED(status) ? -WTERMSIG(status)
                                                : -1000;
    }
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

std::filesystem::path freshTestHome(const std::string& prefix) {
    // The test name comes from the test now running, so this must be called from inside a test.
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       (prefix + "_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home);
    return home;
}

std::vector<std::string> programEnvironment(const std::filesystem::path& home) {
    std::vector<std::string> env{"XDG_DATA_HOME=" + home.string(), "HOME=" + home.string(),
                                 "PATH=/usr/bin:/bin"};
    // Only variables that are set are passed on; an unset one is left out instead of being passed
    // as empty.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

}  // namespace kv::test
