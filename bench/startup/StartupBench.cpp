// Start-up to the first paint, counted from before the process exists: the clock is read just
// before the program is started, so loading and relocating its shared libraries, the static
// initialisers and everything up to main() are inside the figure.
//
//   bench_startup [--bare] [--runs N]
//
// Starts bench_startup_window (the program's own start into its main window, linked like
// KV_DSB) or, with --bare, bench_startup_bare (an empty QMainWindow, the floor any Qt program
// pays), N times one after the other (default 1). Each run goes to standard error; standard
// output gets the medians:
//
//   main after M ms
//   first paint after N ms
//
// The programs inherit the environment: QT_QPA_PLATFORM, XDG_DATA_HOME and HOME choose the
// display and the data folder as for the program itself.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double mainMs = 0;
    double paintMs = 0;
};

long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The value after "key " on one of the lines, or nothing.
std::optional<long long> reading(const std::string& output, const char* key) {
    const std::string prefix = std::string(key) + ' ';
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        if (output.compare(at, prefix.size(), prefix) == 0)
            return std::strtoll(output.c_str() + at + prefix.size(), nullptr, 10);
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<Run> runOnce(const std::string& program) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    const long long started = monotonicNs();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto mainNs = reading(output, "main");
    const auto paintNs = reading(output, "paint");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !mainNs || !paintNs) {
        std::fprintf(stderr, "%s ended without reporting its first paint\n", program.c_str());
        return std::nullopt;
    }
    return Run{static_cast<double>(*mainNs - started) / 1e6, static_cast<double>(*paintNs - started) / 1e6};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool bare = false;
    int runs = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bare") == 0) {
            bare = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--bare] [--runs N]\n", argv[0]);
            return 2;
        }
    }
    if (runs < 1) runs = 1;
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string program = (here / (bare ? "bench_startup_bare" : "bench_startup_window")).string();

    std::vector<double> mainMs, paintMs;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = runOnce(program);
        if (!run) return 1;
        std::fprintf(stderr, "run %d: main after %.1f ms, first paint after %.1f ms\n", i + 1, run->mainMs,
                     run->paintMs);
        mainMs.push_back(run->mainMs);
        paintMs.push_back(run->paintMs);
    }
    std::printf("main after %.1f ms\nfirst paint after %.1f ms\n", median(mainMs), median(paintMs));
    return 0;
}
