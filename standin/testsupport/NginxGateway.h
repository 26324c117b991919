#pragma once

// Test support (Linux only): Debian's nginx on 127.0.0.1 as the production gateway in front of
// a stand-in started with plainHttp (the upstream).
//
//   kv::test::StandinProcess standin(data, {.plainHttp = true});
//   kv::test::NginxGateway gateway(standin, {.rateLimit = 10});
//   kv::registry::TdmIRZ_PLUS dm(gateway.settings());                 // or gateway.writeIni(...)
//   ... gateway.accessLines() ...                           // what the gateway answered
//
// nginx runs as a non-daemon child with its configuration, pid file, logs and temporary
// folders in a temporary folder of its own, on a free port (picked by binding port 0, tried
// again when nginx loses it to another process), and is stopped when the object goes.

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "registry/RegistrySettings.h"

namespace kv::test {

class StandinProcess;

struct GatewayOptions {
    bool tls = false;              // HTTPS with a certificate of its own test CA
    bool http2 = false;            // with tls: HTTP/2 offered through ALPN
    int keepaliveRequests = 1000;  // requests per client connection (keepalive_requests)
    int rateLimit = 0;             // > 0: API requests a second beyond which it answers 429 (no burst)
    bool gzip = false;             // compresses JSON answers of 256 bytes and more
    int readTimeoutSeconds = 0;    // > 0: an upstream answer slower than this gets 504
};

class NginxGateway {
  public:
    NginxGateway(const StandinProcess& upstream, GatewayOptions options = {});
    ~NginxGateway();
    NginxGateway(const NginxGateway&) = delete;
    NginxGateway& operator=(const NginxGateway&) = delete;

    // Whether nginx can be run here at all (tests skip without it).
    static bool available();

    int port() const { return m_port; }
    std::string baseUrl() const;
    // Client settings aimed at the gateway (identity server and API host alike).
    kv::registry::RegistrySettings settings() const;
    void writeIni(const std::filesystem::path& iniFile) const;

    // One object per answered request: "method", "uri", "status", "bytes" (sent, headers
    // included), "encoding" (the Content-Encoding sent), "protocol".
    std::vector<nlohmann::json> accessLines() const;

  private:
    bool launch();
    void stop();

    GatewayOptions m_options;
    int m_upstreamPort = 0;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace kv::test
