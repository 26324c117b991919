/*
 * Works out from text alone whether a URL's host is the local machine and whether routing tables
 * offer a way out. The host and port cut from a URL are in the form the loopback test takes; that
 * test sends bracketed hosts to the IPv6 parser and others to a name comparison and the dotted
 * IPv4 parser. Text that does not parse counts as not loopback, and unreadable route lines are
 * skipped. The last function uses none of this and passes on the platform layer's answer.
 */
#include "framework/core/Connectivity.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

#include "framework/core/Platform.h"

namespace kv {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, so a byte above 0x7F must pass through unsigned
    // char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isLoopbackIpv4(std::string_view host) {
    int parts = 0;
    unsigned first = 0;
    std::size_t pos = 0;
    // `<=` gives a trailing dot one more, empty part, which is refused: "127.0.0.1." fails, and so
    // does an empty host. Short forms such as "127.1" parse but fail the count of four.
    while (pos <= host.size()) {
        std::size_t dot = host.find('.', pos);
        if (dot == std::string_view::npos) dot = host.size();
        unsigned value = 0;
        auto [end, error] = std::from_chars(host.data() + pos, host.data() + dot, value);
        if (error != std::errc() || end != host.data() + dot || dot == pos || value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        pos = dot + 1;
    }
    return parts == 4 && first == 127;
}

// The eight 16-bit groups of an IPv6 address in hexadecimal groups with at most one "::".
std::optional<std::vector<unsigned>> ipv6Groups(std::string_view text) {
    auto groupsOf = [](std::string_view part) -> std::optional<std::vector<unsigned>> {
        std::vector<unsigned> out;
        if (part.empty()) return out;
        std::size_t pos = 0;
        while (pos <= part.size()) {
            std::size_t colon = part.find(':', pos);
            if (colon == std::string_view::npos) colon = part.size();
            unsigned value = 0;
            auto [end, error] = std::from_chars(part.data() + pos, part.data() + colon, value, 16);
            // The four-digit limit keeps each value within 16 bits. An empty group is refused too,
            // which catches a second "::" in the tail.
            if (error != std::errc() || end != part.data() + colon || colon == pos || colon - pos > 4)
                return std::nullopt;
            out.push_back(value);
            pos = colon + 1;
        }
        return out;
    };
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        auto all = groupsOf(text);
        if (!all || all->size() != 8) return std::nullopt;
        return all;
    }
    auto head = groupsOf(text.substr(0, gap));
    auto tail = groupsOf(text.substr(gap + 2));
    // At most seven written groups, so "::" stands for at least one zero group.
    if (!head || !tail || head->size() + tail->size() > 7) return std::nullopt;
    std::vector<unsigned> all = *head;
    // Zeros fill the gap up to where the tail starts: for "1::2:3" the head {1} grows to six
    // groups, then 2 and 3 make eight.
    all.resize(8 - tail->size(), 0);
    all.insert(all.end(), tail->begin(), tail->end());
    return all;
}

constexpr unsigned long RouteUp = 0x0001;      // RTF_UP
constexpr unsigned long RouteReject = 0x0200;  // RTF_REJECT

}  // namespace

std::string urlHostPort(std::string_view url) {
    std::size_t start = url.find("://");
    // Without a scheme the host is taken to start at the first character.
    start = start == std::string_view::npos ? 0 : start + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    return std::string(
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool isLoopbackHost(std::string_view hostPort) {
    if (hostPort.starts_with("[")) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        const auto groups = ipv6Groups(hostPort.substr(1, close - 1));
        return groups && *groups == std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0, 1};
    }
    // The port is dropped unchecked. An IPv6 address without brackets is cut at its first colon,
    // so a bare "::1" gives an empty host and false.
    const std::string host = lower(hostPort.substr(0, hostPort.find(':')));
    return host == "localhost" || isLoopbackIpv4(host);
}

bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    std::istringstream v4{std::string(ipv4Routes)};
    std::string line;
    std::getline(v4, line);  // the column titles
    while (std::getline(v4, line)) {
        // Iface Destination Gateway Flags ...
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        unsigned long flags = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags)) continue;
        // Flags 0003 pass; 0201 is up but rejecting, so it does not count. Loopback routes never
        // lead outside.
        if (destination == "00000000" && (flags & RouteUp) && !(flags & RouteReject) && iface != "lo")
            return true;
    }
    // Destination, its prefix length, source, its prefix length, next hop, metric, reference
    // count, use count, flags, device; no column titles.
    std::istringstream v6{std::string(ipv6Routes)};
    const std::string zeros(32, '0');
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string dest, destLen, src, srcLen, next, metric, ref, use, iface;
        unsigned long flags = 0;
        if (!(fields >> dest >> destLen >> src >> srcLen >> next >> metric >> ref >> use >> std::hex >>
              flags >> iface))
            continue;
        // The prefix length matters as well: an all-zero destination with length "80" (128 in
        // hexadecimal) is a single address, not the default route.
        if (dest == zeros && destLen == "00" && (flags & RouteUp) && !(flags & RouteReject) && iface != "lo")
            return true;
    }
    return false;
}

bool systemHasInternetConnection() {
    return platform::internetConnected();
}

}  // namespace kv
