#include "standin/testsupport/StandinProcess.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <random>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "framework/core/IniFile.h"

namespace kv::test {

namespace {

#ifdef _WIN32

// Under Wine the stand-in, a Linux program, runs on the Linux side: the broker that
// wine-run.sh starts (standin-broker.py, port and token in KV_STANDIN_BROKER and
// KV_STANDIN_BROKER_TOKEN) starts it for us and stops it when our connection ends. The
// folder lies in the Linux /tmp, which Wine shows as Z:\tmp.

std::string linuxPath(const std::filesystem::path& windowsPath) {
    // "Z:\tmp\kv-standin-12\data.json" becomes "/tmp/kv-standin-12/data.json": the drive is cut
    // off, then the backslashes are turned.
    std::string p = windowsPath.string();
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p.erase(0, 2);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::filesystem::path makeTempFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            "Z:\\tmp\\kv-standin-" + std::to_string(rd()) + std::to_string(rd());
        // create_directory returns false when the folder already exists, and another random name
        // is tried; other errors throw.
        if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

std::string env(const char* name) {
    // A variable that is set but empty counts as not set.
    const char* value = std::getenv(name);
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set: run under wine-run.sh");
    return value;
}

// Connects to the broker and sends the request; returns the connection.
SOCKET askBroker(const nlohmann::json& request) {
    // A static local, so Winsock is started once per process and later calls reuse the result.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(std::stoi(env("KV_STANDIN_BROKER"))));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string line = request.dump() + "\n";
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        send(s, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) {
        closesocket(s);
        throw std::runtime_error("the stand-in broker does not answer");
    }
    return s;
}

// Reads up to and including the first newline (or to the end of the connection).
std::string readLine(SOCKET s) {
    std::string line;
    char c = 0;
    // One byte at a time, so nothing after the newline is taken: stop() reads the broker's next
    // line from the same connection.
    while (recv(s, &c, 1, 0) == 1) {
        line.push_back(c);
        if (c == '\n') break;
    }
    return line;
}

#else

std::filesystem::path makeTempFolder() {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-standin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

#endif

}  // namespace

#ifndef _WIN32
// Runs a program and waits for it without a time limit. args[0] must be a path, since execv does
// not search PATH. A nonzero status, death by a signal and a failed execv (status 127) all end in
// the same exception.
void runTool(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("failed: " + args.front());
}
#endif

StandinProcess::StandinProcess(const std::filesystem::path& dataFile, StandinOptions options)
    : m_options(options), m_folder(makeTempFolder()) {
    std::filesystem::copy_file(dataFile, m_folder / "data.json");
    start(m_folder / "data.json");
}

StandinProcess::StandinProcess(const nlohmann::ordered_json& data, StandinOptions options)
    : m_options(options), m_folder(makeTempFolder()) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // start() uses it.
    std::ofstream(m_folder / "data.json") << data.dump(2);
    start(m_folder / "data.json");
}

std::vector<std::string> StandinProcess::arguments(
    const std::filesystem::path& dataFile,
    const std::function<std::string(const std::filesystem::path&)>& pathText) const {
    // Port 0 leaves the choice to the system; the real port comes back in the line that start()
    // reads.
    std::vector<std::string> args = {"--data", pathText(dataFile), "--port", "0"};
    if (m_options.plainHttp) {
        args.push_back("--plain-http");
    } else {
        args.insert(args.end(), {"--cert", pathText(m_folder / "server.pem"), "--key",
                                 pathText(m_folder / "server.key")});
    }
    if (m_options.log) args.insert(args.end(), {"--log", pathText(logFile())});
    args.insert(args.end(), {"--token-lifetime", std::to_string(m_options.tokenLifetimeSeconds)});
    args.insert(args.end(), {"--latency-ms", std::to_string(m_options.latencyMs)});
    return args;
}

void StandinProcess::start(const std::filesystem::path& dataFile) {
    try {
        const std::string line = launch(dataFile);
        auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("irzplus-standin did not start: " + line);
        m_port = std::stoi(line.substr(colon + 1));
    } catch (...) {
        // start() is called from the constructors, and the destructor does not run when they
        // throw, so the process and the folder are cleaned up here before the exception goes on.
        stop();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        throw;
    }
}

#ifdef _WIN32

std::string StandinProcess::launch(const std::filesystem::path& dataFile) {
    m_broker = askBroker({{"token", env("KV_STANDIN_BROKER_TOKEN")},
                          {"folder", linuxPath(m_folder)},
                          {"makeCert", !m_options.plainHttp},
                          {"args", arguments(dataFile, linuxPath)}});
    return readLine(static_cast<SOCKET>(m_broker));
}

#else

std::string StandinProcess::launch(const std::filesystem::path& dataFile) {
    if (!m_options.plainHttp) runTool({"/bin/sh", KV_MAKE_CERT, m_folder.string()});
    std::vector<std::string> args =
        arguments(dataFile, [](const std::filesystem::path& p) { return p.string(); });
    args.insert(args.begin(), KV_STANDIN_EXE);

    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes on
    // stdout does not inherit the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // The stand-in must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Catches a parent that died between fork and prctl, for which no signal would come.
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        int err = open((m_folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The line may arrive in pieces, and 20 seconds is the limit for all of them together: after
    // 15 seconds poll waits at most 5 more. A timeout, an error or the end of the pipe leaves the
    // loop with whatever has arrived, and start() judges it.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    return line;
}

#endif

StandinProcess::~StandinProcess() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

#ifdef _WIN32

void StandinProcess::stop() {
    if (m_broker == 0) return;
    const auto s = static_cast<SOCKET>(m_broker);
    // The broker stops the stand-in at the end of our sending side and then says so.
    shutdown(s, SD_SEND);
    readLine(s);
    closesocket(s);
    m_broker = 0;
}

// Schannel checks the server's name against DNS names only; the certificate of
// make-cert.sh names localhost too.
std::string StandinProcess::baseUrl() const {
    return std::string(m_options.plainHttp ? "http" : "https") + "://localhost:" + std::to_string(m_port);
}

#else

void StandinProcess::stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

std::string StandinProcess::baseUrl() const {
    return std::string(m_options.plainHttp ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_port);
}

#endif

// With plain HTTP there is no CA to check against, so caFile stays empty and the client is told to
// accept unencrypted loopback addresses instead.
kv::registry::RegistrySettings StandinProcess::settings() const {
    kv::registry::RegistrySettings s;
    s.identityUrl = baseUrl();
    s.apiUrl = baseUrl();
    s.caFile = m_options.plainHttp ? std::string() : caFile().string();
    s.allowPlainLoopback = m_options.plainHttp;
    return s;
}

void StandinProcess::writeIni(const std::filesystem::path& iniFile) const {
    kv::IniFile ini(iniFile);
    ini.writeString("IRZPLUS", "IdentityUrl", baseUrl());
    ini.writeString("IRZPLUS", "ApiUrl", baseUrl());
    ini.writeString("IRZPLUS", "CAFile", m_options.plainHttp ? std::string() : caFile().string());
    // The key is written only for plain HTTP; with TLS the file's own entry, if it has one, is
    // left alone.
    if (m_options.plainHttp) ini.writeString("IRZPLUS", "AllowPlainLoopback", "1");
}

std::vector<nlohmann::json> StandinProcess::logLines() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(logFile());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

void StandinProcess::clearLog() const {
    // The stand-in appends; truncating in place keeps its open file valid.
    std::filesystem::resize_file(logFile(), 0);
}

std::filesystem::path sampleDataFile() {
    // KV_SOURCE_DIR is fixed at build time, so the result does not depend on the working directory
    // of the test.
    return std::filesystem::path(KV_SOURCE_DIR) / "data" / "irzplus-sample.json";
}

}  // namespace kv::test
