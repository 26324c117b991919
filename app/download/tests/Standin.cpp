/*
 * Starts a local HTTPS server as a child process for a test and stops it again. The constructor
 * writes the data document to a fresh folder, spawns the program with its output sent to a file
 * there, and polls that file until the line naming the port arrives; url() is built from that
 * port. The certificates are made once and shared by the instances in the process, and caFile()
 * points a client at the matching authority. The destructor ends the child first and deletes the
 * folder after.
 */
#include "Standin.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kv::download::test {
namespace {

// One certificate set for the whole test program: making one costs a few hundred ms.
const std::filesystem::path& certificates() {
    // The lambda runs on the first call only. If it throws, the static stays uninitialised and the
    // next call tries again.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kv_dl_certs_" + std::to_string(::getpid()));
        const std::string cmd =
            std::string("sh '") + KV_SOURCE_DIR + "/standin/make-cert.sh' '" + d.string() + "'";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-cert.sh failed");
        return d;
    }();
    return dir;
}

}  // namespace

Standin::Standin(const nlohmann::json& data, int latencyMs) {
    // Process id plus counter give each instance its own folder, even when several live at once.
    static int counter = 0;
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_dl_standin_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder / "data.json") << data.dump(2);

    // Its standard output goes to a file, so that nothing it prints later can block or kill it.
    const auto outFile = m_folder / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string exe = std::string(KV_BINARY_DIR) + "/standin/irzplus-standin";
    std::vector<std::string> args{exe,
                                  "--data",
                                  (m_folder / "data.json").string(),
                                  "--port",
                                  "0",
                                  "--cert",
                                  (certificates() / "server.pem").string(),
                                  "--key",
                                  (certificates() / "server.key").string(),
                                  "--log",
                                  (m_folder / "requests.log").string(),
                                  "--latency-ms",
                                  std::to_string(latencyMs)};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, and pid is meaningful only when it
    // is 0.
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + exe);
    m_pid = pid;
    std::string line;
    // Up to 1000 rounds with a 10 ms sleep, so about ten seconds before giving up.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(outFile);
        // Hitting end of file means the newline isn't there yet. Such a half-written line is
        // dropped and read again, otherwise a port 45123 could be taken for 451.
        if (std::getline(in, line) && !in.eof()) break;
        line.clear();
        // A child that has already exited is reaped here, and the empty line then makes the check
        // below throw without waiting out the remaining rounds.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        ::usleep(10000);
    }
    // The last colon is the one before the port; a URL in the line has an earlier one after its
    // scheme.
    const auto colon = line.rfind(':');
    if (line.rfind("listening on", 0) != 0 || colon == std::string::npos)
        throw std::runtime_error("stand-in said: " + line);
    m_port = std::stoi(line.substr(colon + 1));
}

Standin::~Standin() {
    // kill() with -1 would signal every process the user may signal, hence the guard.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // The overload with an error code keeps a failed delete from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string Standin::url() const {
    return "https://127.0.0.1:" + std::to_string(m_port);
}

std::string Standin::caFile() const {
    return (certificates() / "ca.pem").string();
}

}  // namespace kv::download::test
