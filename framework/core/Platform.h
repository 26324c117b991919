#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the operating system tells the framework: the running executable, the shared
// application-data root, the temporary folder, the executable's version resource, the local
// time, the display and the internet-connection state; and ending the process at once.
// PlatformLinux.cpp and PlatformWin.cpp hold the two sides.
namespace kv::platform {

// The separator of the folder values the framework hands out ("\" on Windows).
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// The running executable.
std::filesystem::path executablePath();

// The system-wide application-data root: Windows "Common AppData" (the ProgramData folder);
// elsewhere $XDG_DATA_HOME, else ~/.local/share. Empty when it cannot be determined.
std::filesystem::path sharedDataRoot();

// The system temporary folder; empty when the system does not say.
std::filesystem::path systemTempFolder();

// The fixed part of the executable's version resource.
struct ExecutableVersion {
    std::array<std::uint16_t, 4> numbers{};  // major, minor, release, build
    bool debug = false, infoInferred = false, patched = false, preRelease = false, privateBuild = false,
         specialBuild = false;
};
// Read from the executable's version resource where the platform has one (Windows); nullopt
// elsewhere or when the executable carries none.
std::optional<ExecutableVersion> executableVersion();

// The texts of the executable's version resource ("CompanyName=Zilk", ...), in the resource's
// first language; empty where there is none.
std::vector<std::string> executableVersionTexts();

// The local calendar time of a moment (thread-safe).
std::tm localTime(std::time_t moment);

// Ends the process at once, as a kill from outside would: no handlers, no flushing.
[[noreturn]] void killSelf();

// Windows can always show windows; elsewhere a display server must be named (a Qt platform,
// X11 or Wayland).
bool displayAvailable();

// What the operating system says about the internet connection: on Windows
// InternetGetConnectedState; elsewhere NetworkManager through Qt's network information when a
// Qt application runs and the backend knows, else whether the kernel has a default route
// (hasDefaultRoute in Connectivity.h).
bool internetConnected();

#ifdef _WIN32
// The program is a window program (no console of its own, so none flashes up when it is
// started from the Start menu). Its command line writes to the console it was started from:
// the standard streams that were not handed over (redirected to a file or a pipe) are opened
// on the parent's console. Whenever a stream is then on a console (its own or one handed over
// by "start /wait" or a batch file) the console takes UTF-8 until the program ends.
void useParentConsole();

// The user's proxy settings, as WinHttpGetIEProxyConfigForCurrentUser gives them (UTF-8).
// `proxy` is a list ("host:port" or "https=host:port;http=..."), `bypass` the hosts that go
// direct ("*.local;10.*;<local>").
struct UserProxySettings {
    bool autoDetect = false;
    std::string autoConfigUrl, proxy, bypass;
};
// nullopt when the settings cannot be read.
std::optional<UserProxySettings> userProxySettings();

// The proxy list and bypass list that automatic detection (WPAD) or the script at
// `autoConfigUrl` of `s` name for `url`. An empty list: `url` goes direct; nullopt: neither
// gave an answer (the static settings apply then). May take seconds: WPAD asks the network.
struct ProxyList {
    std::string proxy, bypass;
};
std::optional<ProxyList> automaticProxyFor(const std::string& url, const UserProxySettings& s);
// The console's code pages as they were before useParentConsole; also run at the exit.
void restoreConsoleCodePages();
#else
// Elsewhere the program has the console it was started from.
inline void useParentConsole() {}
inline void restoreConsoleCodePages() {}
#endif

}  // namespace kv::platform
