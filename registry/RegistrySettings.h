#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kv {
class IniFile;
}

namespace kv::registry {

// How one kind of call is sent: the longest the transfer may stay idle (connecting, sending
// or waiting for the answer), and how many times a call that timed out or lost its
// connection is repeated before the failure is raised.
struct TransferPolicy {
    std::chrono::milliseconds idleTimeout;
    int reconnections;
};

// Where the registry is and how it is reached. Read from ProgramIni section "IRZPLUS";
// the transfer policies are fixed per kind of call and only tests shorten them.
struct RegistrySettings {
    std::string identityUrl = "https://sso.arimr.gov.pl";  // scheme, host and port, no "/" at the end
    std::string apiUrl = "https://irz.arimr.gov.pl";
    std::string caFile;  // an extra CA certificate file; the system store is always used
    std::string clientId = "aplikacja-irzplus";
    // The HTTP proxy of every call ("host:port" or "http://user:password@host:port"); it wins
    // over the system's proxy settings. Empty: Windows' settings of the user, elsewhere the
    // variables https_proxy and no_proxy.
    std::string proxy;
    int parallelRequests = 8;  // requests under way at once; 1: one request at a time

    // False sends every request on a new connection (for comparisons only).
    bool reuseConnections = true;

    // An answer larger than this is refused; the transfer stops as soon as it is known.
    std::size_t maxAnswerBytes = std::size_t(256) << 20;
    // The longest one call may take, its reconnections and every answer included.
    std::chrono::milliseconds callBudget = std::chrono::seconds(60);
    // Plain http:// to a loopback address (the stand-in's plain mode); any other http:// is
    // refused.
    bool allowPlainLoopback = false;

    TransferPolicy token{std::chrono::seconds(150), 100};
    TransferPolicy get{std::chrono::seconds(150), 100};
    TransferPolicy post{std::chrono::seconds(450), 300};

    // Section "IRZPLUS": "IdentityUrl", "ApiUrl", "CAFile", "ClientId", "Proxy",
    // "ParallelRequests", "MaxAnswerMB", "CallBudgetSeconds", "AllowPlainLoopback".
    static RegistrySettings fromIni(const IniFile& ini);
    // The same from the program settings file kv::ProgramIni().
    static RegistrySettings fromProgramIni();
};

}  // namespace kv::registry
