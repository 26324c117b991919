// What the operating system says about the internet connection: on Windows
// InternetGetConnectedState; elsewhere NetworkManager through Qt's network information when a Qt
// application runs and the backend answers, else whether a default route exists. A registry on a
// loopback address is always reachable.

#include <QCoreApplication>
#include <QNetworkInformation>
#include <fstream>
#include <sstream>

#include "framework/core/Platform.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv {

namespace {

// The host of "scheme://host[:port]" without the port.
std::string hostName(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?", start);
    std::string hostPort = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (hostPort.starts_with("[")) return hostPort.substr(0, hostPort.find(']') + 1);
    return hostPort.substr(0, hostPort.find(':'));
}

bool isLoopback(const std::string& host) {
    return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

#ifndef _WIN32
bool hasDefaultRoute() {
    std::ifstream route("/proc/net/route");
    std::string line;
    std::getline(route, line);  // the column titles
    while (std::getline(route, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        unsigned long flags = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags)) continue;
        if (destination == "00000000" && (flags & 1u) && iface != "lo") return true;
    }
    std::ifstream route6("/proc/net/ipv6_route");
    const std::string zeros(32, '0');
    while (std::getline(route6, line)) {
        std::istringstream fields(line);
        std::string dest, destLen, src, srcLen, next, metric, ref, use, flags, iface;
        if (!(fields >> dest >> destLen >> src >> srcLen >> next >> metric >> ref >> use >> flags >> iface))
            continue;
        if (dest == zeros && destLen == "00" && iface != "lo" && next != zeros) return true;
    }
    return false;
}

// nullopt when there is no Qt application or the backend does not know.
std::optional<bool> networkInformation() {
    if (!QCoreApplication::instance()) return std::nullopt;
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return std::nullopt;
    switch (QNetworkInformation::instance()->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            return std::nullopt;
        default:
            return true;
    }
}
#endif

}  // namespace

bool JestPolaczenieZInternetem(const RegistrySettings& settings) {
    if (isLoopback(hostName(settings.identityUrl)) && isLoopback(hostName(settings.apiUrl))) return true;
#ifdef _WIN32
    return platform::internetGetConnectedState();
#else
    if (auto known = networkInformation()) return *known;
    return hasDefaultRoute();
#endif
}

bool JestPolaczenieZInternetem() {
    return JestPolaczenieZInternetem(RegistrySettings::fromProgramIni());
}

}  // namespace kv
