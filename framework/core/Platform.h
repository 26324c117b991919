#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the operating system tells the framework: the running executable, the shared
// application-data root, the temporary folder, the executable's version resource and the
// internet-connection state. PlatformLinux.cpp and PlatformWin.cpp hold the two sides.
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

#ifdef _WIN32
// InternetGetConnectedState of the Windows internet library.
bool internetGetConnectedState();

// The program is a window program (no console of its own, so none flashes up when it is
// started from the Start menu). Its command line writes to the console it was started from:
// the standard streams that were not handed over (redirected to a file or a pipe) are opened
// on the parent's console. Whenever a stream is then on a console (its own or one handed over
// by "start /wait" or a batch file) the console takes UTF-8 until the program ends.
void useParentConsole();
// The console's code pages as they were before useParentConsole; also run at the exit.
void restoreConsoleCodePages();
#endif

}  // namespace kv::platform
