#include "standin/testsupport/ConnectProxy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kv::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket NoSocket = INVALID_SOCKET;
void closeSocket(Socket s) {
    closesocket(s);
}
void startSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}
#else
using Socket = int;
constexpr Socket NoSocket = -1;
void closeSocket(Socket s) {
    ::close(s);
}
void startSockets() {}
#endif

Socket toSocket(std::uintptr_t s) {
    return static_cast<Socket>(s);
}

// Whether `s` has something to read within `ms` milliseconds.
bool readable(Socket s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, ms * 1000};
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) > 0;
}

bool sendAll(Socket s, const char* data, std::size_t size) {
    while (size > 0) {
        const auto sent = send(s, data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendText(Socket s, const std::string& text) {
    return sendAll(s, text.data(), text.size());
}

std::string base64(const std::string& text) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) n |= static_cast<unsigned char>(text[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of header `name` (lower case) in a request head; empty when absent.
std::string headerValue(const std::string& head, const std::string& name) {
    const std::string lower = lowered(head);
    const std::size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    std::size_t start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

Socket connectTo(const std::string& target) {
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos) return NoSocket;
    std::string host = target.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0) return NoSocket;
    Socket s = NoSocket;
    for (addrinfo* a = found; a && s == NoSocket; a = a->ai_next) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s != NoSocket && connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            closeSocket(s);
            s = NoSocket;
        }
    }
    freeaddrinfo(found);
    return s;
}

}  // namespace

ConnectProxy::ConnectProxy(Mode mode, std::string userPassword) : m_mode(mode) {
    startSockets();
    if (!userPassword.empty()) m_expectedAuthorization = "Basic " + base64(userPassword);
    const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == NoSocket) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t size = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        closeSocket(s);
        throw std::runtime_error("the test proxy cannot listen on 127.0.0.1");
    }
    m_listener = static_cast<std::uintptr_t>(s);
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
    m_stop = true;
    m_acceptor.join();
    for (std::thread& t : m_connections) t.join();
    closeSocket(toSocket(m_listener));
}

std::string ConnectProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ConnectProxy::targets() const {
    std::lock_guard lock(m_mutex);
    return m_targets;
}

void ConnectProxy::acceptLoop() {
    const Socket listener = toSocket(m_listener);
    while (!m_stop) {
        if (!readable(listener, 50)) continue;
        const Socket client = accept(listener, nullptr, nullptr);
        if (client == NoSocket) continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, client] { serve(static_cast<std::uintptr_t>(client)); });
    }
}

void ConnectProxy::serve(std::uintptr_t handle) {
    const Socket client = toSocket(handle);
    std::string head;
    char buffer[16384];
    while (!m_stop && head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (!readable(client, 50)) continue;
        const auto n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = head.find("\r\n\r\n");
    const std::string line = head.substr(0, head.find("\r\n"));
    if (end == std::string::npos || !line.starts_with("CONNECT ")) {
        sendText(client, "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        closeSocket(client);
        return;
    }
    const std::string target = line.substr(8, line.find(' ', 8) - 8);
    ++m_connects;
    {
        std::lock_guard lock(m_mutex);
        m_targets.push_back(target);
    }
    const std::string refusal = "Content-Length: 0\r\nConnection: close\r\n\r\n";
    if (m_mode == Mode::Refuse) {
        sendText(client, "HTTP/1.1 403 Forbidden\r\n" + refusal);
        closeSocket(client);
        return;
    }
    if (m_mode == Mode::RequireAuth && headerValue(head, "proxy-authorization") != m_expectedAuthorization) {
        sendText(client,
                 "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                 "realm=\"test\"\r\n" +
                     refusal);
        closeSocket(client);
        return;
    }
    const Socket server = connectTo(target);
    if (server == NoSocket) {
        sendText(client, "HTTP/1.1 502 Bad Gateway\r\n" + refusal);
        closeSocket(client);
        return;
    }
    ++m_tunnels;
    bool open = sendText(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
                sendAll(server, head.data() + end + 4, head.size() - end - 4);
    while (open && !m_stop) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(client, &set);
        FD_SET(server, &set);
        timeval wait{0, 50 * 1000};
        const int ready =
            select(static_cast<int>(std::max(client, server)) + 1, &set, nullptr, nullptr, &wait);
        if (ready < 0) break;
        for (auto [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
            if (!open || !FD_ISSET(from, &set)) continue;
            const auto n = recv(from, buffer, sizeof buffer, 0);
            open = n > 0 && sendAll(to, buffer, static_cast<std::size_t>(n));
        }
    }
    closeSocket(server);
    closeSocket(client);
}

}  // namespace kv::test
