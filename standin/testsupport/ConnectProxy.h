#pragma once

// Test support: an HTTP CONNECT proxy on 127.0.0.1 for one test, in the test's own process.
//
//   kv::test::ConnectProxy proxy;                       // tunnels every CONNECT
//   settings.proxy = proxy.url();                       // "http://127.0.0.1:PORT"
//   ... proxy.tunnels() ...                             // tunnels it opened so far
//
// It answers nothing but CONNECT. With Refuse it answers every CONNECT 403, with RequireAuth
// 407 unless the request carries Basic credentials equal to `userPassword`. Each connection
// ends when either side closes it or the proxy is destroyed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

class ConnectProxy {
  public:
    enum class Mode { Tunnel, Refuse, RequireAuth };

    explicit ConnectProxy(Mode mode = Mode::Tunnel, std::string userPassword = {});
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    int port() const { return m_port; }
    std::string url() const;
    // CONNECTs answered 200 (a tunnel opened) and CONNECTs received at all.
    int tunnels() const { return m_tunnels.load(); }
    int connects() const { return m_connects.load(); }
    // The "host:port" of every CONNECT received.
    std::vector<std::string> targets() const;

  private:
    void acceptLoop();
    void serve(std::uintptr_t client);

    Mode m_mode;
    std::string m_expectedAuthorization;
    std::uintptr_t m_listener = 0;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_tunnels{0}, m_connects{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace kv::test
