/*
 * Feeds fixed text to the functions that pick the host out of a URL, recognise the machine's own
 * address and look for a default route, so the results do not depend on the network where the
 * tests run. The loopback cases go through urlHostPort first, and its result is handed to
 * isLoopbackHost. Routes are given as text in the kernel's table layout, one string per IP
 * version, put together for each case from the line constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/core/Connectivity.h"

namespace kv {
namespace {

TEST(Connectivity, LoopbackHosts) {
    struct Case {
        std::string url;
        bool loopback;
    } cases[] = {
        {"https://127.0.0.1:5000", true},
        {"https://127.9.8.7", true},
        {"http://LOCALHOST:8080/api", true},
        {"https://[::1]:5001", true},
        {"https://[::1]", true},
        {"https://[0:0:0:0:0:0:0:1]:443/x", true},
        {"https://[0000::0001]", true},
        {"https://127.0.0.1.example.org:5000", false},  // a name that only starts like one
        {"https://127.example.org", false},
        {"https://128.0.0.1", false},
        {"https://127.0.0.256", false},
        {"https://127.0.0", false},
        {"https://[::2]:5000", false},
        {"https://[::1]x", false},
        {"https://[1::1]", false},
        {"https://[::1:0]", false},
        {"https://localhost.example.org", false},
        {"https://irz.arimr.gov.pl", false},
    };
    // The host arrives with its port and brackets still attached. An IPv4 host needs four numbers
    // up to 255 with 127 first; an IPv6 one may be written short or in full.
    for (const Case& c : cases) EXPECT_EQ(isLoopbackHost(urlHostPort(c.url)), c.loopback) << c.url;
}

TEST(Connectivity, UrlHostPort) {
    EXPECT_EQ(urlHostPort("https://sso.arimr.gov.pl/auth/realms?x=1"), "sso.arimr.gov.pl");
    EXPECT_EQ(urlHostPort("https://[::1]:5001/api"), "[::1]:5001");
    // Text without a scheme is taken as host and port already.
    EXPECT_EQ(urlHostPort("127.0.0.1:80"), "127.0.0.1:80");
}

// Lines as the kernel writes them; the IPv4 table has column titles, the IPv6 one has none.
const char* const kV4Titles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// A default route has destination and mask both zero. Flags 0003 combine up (1) and gateway (2).
const char* const kV4Default = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
const char* const kV4Subnet = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
// The same line with flags 0002: the up bit is missing, so it must not count.
const char* const kV4DefaultDown = "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
const char* const kV4DefaultOnLo = "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
const std::string kZeros(32, '0');
const std::string kV6Default =
    kZeros + " 00 " + kZeros +
    " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n";
// The next-hop field is all zeros, but the route is up (flag 1) and still counts.
const std::string kV6DefaultNoGateway =
    kZeros + " 00 " + kZeros + " 00 " + kZeros + " 00000400 00000001 00000000 00000001      wg0\n";
// The destination is that of a default route, but flags 00200200 lack the up bit and contain the
// reject bit 0x200, so it leads nowhere.
const std::string kV6Reject =
    kZeros + " 00 " + kZeros + " 00 " + kZeros + " ffffffff 00000001 00000000 00200200       lo\n";
// The prefix length is hexadecimal: 40 means 64 bits, so this line covers the local link and not
// all destinations.
const std::string kV6Link = "fe800000000000000000000000000000 40 " + kZeros + " 00 " + kZeros +
                            " 00000100 00000001 00000000 00000001     eth0\n";

TEST(Connectivity, DefaultRoutes) {
    struct Case {
        const char* name;
        std::string v4, v6;
        bool route;
    } cases[] = {
        {"IPv4 default route", std::string(kV4Titles) + kV4Subnet + kV4Default, kV6Reject, true},
        {"IPv4 subnet only", std::string(kV4Titles) + kV4Subnet, kV6Reject + kV6Link, false},
        {"IPv4 default route that is down", std::string(kV4Titles) + kV4DefaultDown, "", false},
        {"IPv4 default route on the loopback device", std::string(kV4Titles) + kV4DefaultOnLo, "", false},
        {"IPv6 only, through a gateway", kV4Titles, kV6Link + kV6Default, true},
        {"IPv6 only, a device without gateway", kV4Titles, kV6DefaultNoGateway, true},
        {"IPv6 reject route only", kV4Titles, kV6Reject, false},
        {"tables missing", "", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasDefaultRoute(c.v4, c.v6), c.route) << c.name;
}

}  // namespace
}  // namespace kv
