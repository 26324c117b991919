#include "standin/testsupport/NginxGateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "framework/core/IniFile.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::test {

namespace {

constexpr const char* Nginx = "/usr/sbin/nginx";

// A port nobody listens on now; nginx may still lose it to another process before it binds.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // sin_port is still 0 here, so bind lets the kernel choose the port and getsockname reads the
    // choice back.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        throw std::runtime_error("cannot pick a free port");
    }
    close(s);
    return ntohs(a.sin_port);
}

// Tells only that something listens on the port: the connection is closed at once and no request
// is sent, so the upstream is not tested.
bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

}  // namespace

bool NginxGateway::available() {
    return access(Nginx, X_OK) == 0;
}

NginxGateway::NginxGateway(const StandinProcess& upstream, GatewayOptions options)
    : m_options(options), m_upstreamPort(upstream.port()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-nginx-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    m_folder = pattern;
    if (m_options.tls) runTool({"/bin/sh", KV_MAKE_CERT, m_folder.string()});
    // Each attempt takes a new port and rewrites nginx.conf; the folder and the certificates are
    // shared by all five.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (launch()) return;
    // The destructor does not run when a constructor throws, so the folder is removed here.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    throw std::runtime_error("nginx did not start");
}

NginxGateway::~NginxGateway() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

bool NginxGateway::launch() {
    m_port = freePort();
    const std::string f = m_folder.string() + "/";
    std::string listen = "listen 127.0.0.1:" + std::to_string(m_port);
    if (m_options.tls) listen += " ssl";
    // http2 without tls has no effect: the listen line stays plain.
    if (m_options.tls && m_options.http2) listen += " http2";
    std::ofstream conf(m_folder / "nginx.conf");
    // As root, nginx would switch its workers to an unprivileged user, who cannot enter the folder
    // because mkdtemp creates it with mode 0700; "user root" keeps them able to use the temporary
    // paths below.
    conf << "worker_processes 1;\n"
         << (geteuid() == 0 ? "user root;\n" : "") << "error_log " << f << "error.log warn;\n"
         << "pid " << f << "nginx.pid;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n"
         << "  log_format gw escape=json '{\"method\":\"$request_method\",\"uri\":\"$request_uri\","
            "\"status\":$status,\"bytes\":$bytes_sent,\"encoding\":\"$sent_http_content_encoding\","
            "\"protocol\":\"$server_protocol\"}';\n"
         << "  access_log " << f << "access.log gw;\n"
         << "  client_body_temp_path " << f << "client_body;\n"
         << "  proxy_temp_path " << f << "proxy;\n"
         << "  fastcgi_temp_path " << f << "fastcgi;\n"
         << "  uwsgi_temp_path " << f << "uwsgi;\n"
         << "  scgi_temp_path " << f << "scgi;\n"
         << "  keepalive_requests " << m_options.keepaliveRequests << ";\n"
         << "  keepalive_timeout 5s;\n"
         << "  upstream registry { server 127.0.0.1:" << m_upstreamPort << "; keepalive 32; }\n";
    // The zone is keyed by $server_port, which is the same for every request here, so all clients
    // draw on one common rate.
    if (m_options.rateLimit > 0)
        conf << "  limit_req_zone $server_port zone=api:1m rate=" << m_options.rateLimit << "r/s;\n"
             << "  limit_req_status 429;\n";
    conf << "  server {\n    " << listen << ";\n";
    if (m_options.tls)
        conf << "    ssl_certificate " << f << "server.pem;\n    ssl_certificate_key " << f
             << "server.key;\n";
    if (m_options.gzip)
        conf << "    gzip on;\n    gzip_types application/json;\n    gzip_proxied any;\n    gzip_min_length "
                "256;\n";
    // The upstream's own compression is left to the gateway, as a gateway in front of an
    // application server does it.
    std::string proxy =
        "      proxy_pass http://registry;\n      proxy_http_version 1.1;\n"
        "      proxy_set_header Connection \"\";\n      proxy_set_header Accept-Encoding \"\";\n";
    // nginx applies this limit between two successive reads from the upstream, not to the whole
    // answer. With 0 its default stays in force.
    if (m_options.readTimeoutSeconds > 0)
        proxy += "      proxy_read_timeout " + std::to_string(m_options.readTimeoutSeconds) + "s;\n";
    conf << "    location / {\n" << proxy << "    }\n";
    // The longer prefix wins, so only paths under /api/ are rate limited; a token request under
    // /auth/ falls to "location /" and is not counted.
    conf << "    location /api/ {\n"
         << (m_options.rateLimit > 0 ? "      limit_req zone=api;\n" : "") << proxy << "    }\n  }\n}\n";
    // Flushes the configuration to disk before the child reads it.
    conf.close();

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // nginx must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl; a changed parent id shows
        // that it died before.
        if (getppid() != parent) _exit(1);
        // Appending keeps the messages of earlier attempts, which share this file.
        const int out = open((m_folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const std::string prefix = m_folder.string();
        const std::string confFile = (m_folder / "nginx.conf").string();
        // "daemon off" keeps the nginx master as our direct child, so that m_pid stays the process
        // to wait for and to signal.
        execl(Nginx, Nginx, "-p", prefix.c_str(), "-c", confFile.c_str(), "-g",
              "daemon off; master_process on;", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // Most likely the port was taken meanwhile: another one is tried.
            m_pid = -1;
            return false;
        }
        if (accepts(m_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void NginxGateway::stop() {
    // Also keeps kill from getting -1, which would signal every process this user may signal.
    if (m_pid <= 0) return;
    // A fast shutdown: the master ends its worker and then itself.
    kill(m_pid, SIGTERM);
    int status = 0;
    // Waits up to 5 seconds (250 times 20 ms). If the child was reaped in this loop, the next
    // waitpid returns -1, not 0, and SIGKILL is skipped.
    for (int i = 0; i < 250 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::string NginxGateway::baseUrl() const {
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

kv::registry::RegistrySettings NginxGateway::settings() const {
    kv::registry::RegistrySettings s;
    s.identityUrl = baseUrl();
    s.apiUrl = baseUrl();
    s.caFile = m_options.tls ? (m_folder / "ca.pem").string() : std::string();
    s.allowPlainLoopback = !m_options.tls;
    return s;
}

void NginxGateway::writeIni(const std::filesystem::path& iniFile) const {
    kv::IniFile ini(iniFile);
    const kv::registry::RegistrySettings s = settings();
    ini.writeString("IRZPLUS", "IdentityUrl", s.identityUrl);
    ini.writeString("IRZPLUS", "ApiUrl", s.apiUrl);
    ini.writeString("IRZPLUS", "CAFile", s.caFile);
    if (!m_options.tls) ini.writeString("IRZPLUS", "AllowPlainLoopback", "1");
}

// A line that does not parse, such as one still being written, is skipped, and a missing log gives
// an empty list. nginx logs a request when it ends, so its line can appear shortly after the
// client has the answer.
std::vector<nlohmann::json> NginxGateway::accessLines() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(m_folder / "access.log");
    std::string line;
    while (std::getline(in, line))
        if (auto j = nlohmann::json::parse(line, nullptr, false); !j.is_discarded())
            lines.push_back(std::move(j));
    return lines;
}

}  // namespace kv::test
