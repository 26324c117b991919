#pragma once

#include <string>
#include <string_view>

namespace kv {

// The host of "scheme://host[:port][/path]" with its port: "127.0.0.1:5000", "[::1]:5000".
std::string urlHostPort(std::string_view url);

// A loopback host, with or without a port: "localhost", an IPv4 address 127.x.x.x written as
// four numbers, or the IPv6 address ::1 in brackets (in any of its spellings).
// "127.0.0.1.example.org" is a name, not a loopback address.
bool isLoopbackHost(std::string_view hostPort);

// Whether the kernel's route tables (the text of /proc/net/route and /proc/net/ipv6_route) hold
// a default route that is up, is no reject route and does not go through the loopback device,
// for IPv4 or IPv6.
bool hasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

// What the operating system says about the internet connection: on Windows
// InternetGetConnectedState; elsewhere NetworkManager through Qt's network information when a
// Qt application runs and the backend knows (a local network counts, as it does for
// InternetGetConnectedState), else whether a default route exists.
bool systemHasInternetConnection();

}  // namespace kv
