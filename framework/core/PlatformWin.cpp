#include <windows.h>
// After windows.h:
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "framework/core/Platform.h"
#include "framework/core/Utf8.h"

namespace kv::platform {

namespace {

// Windows' wide strings are UTF-16.
std::string narrow(const std::wstring& w) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

}  // namespace

std::filesystem::path executablePath() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::filesystem::path(L"KV_DSB.exe");
        // A result equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated: 260, 520, 1040 characters.
        if (n < buf.size()) return std::filesystem::path(std::wstring(buf.data(), n));
        buf.resize(buf.size() * 2);
    }
}

std::filesystem::path sharedDataRoot() {
    // "Common AppData" of the machine's shell folders: the ProgramData folder.
    PWSTR folder = nullptr;
    std::filesystem::path root;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder)
        root = std::filesystem::path(folder);
    // The buffer is to be released whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(folder);
    if (root.empty()) {
        wchar_t buf[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf)))
            root = std::filesystem::path(buf);
    }
    return root;
}

std::filesystem::path systemTempFolder() {
    // The system's temporary path read into a buffer of 144 characters; a longer one reads
    // as none.
    wchar_t buf[144] = {};
    const DWORD n = GetTempPathW(144, buf);
    // When the buffer is too small, the call returns the length it needs instead of filling it, so
    // a result of 144 or more leaves no usable path in `buf`.
    if (n == 0 || n >= 144) return {};
    return std::filesystem::path(std::wstring(buf, n));
}

std::optional<ExecutableVersion> executableVersion() {
    const std::wstring exe = executablePath().wstring();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    ExecutableVersion v;
    // Each DWORD packs two numbers, high word first: 0x00020005 gives 2 and 5. They are copied
    // because `info` points into `data`, which ends with this function.
    v.numbers = {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                 LOWORD(info->dwFileVersionLS)};
    // The mask says which flag bits are valid; the others must not be read as set.
    const DWORD flags = info->dwFileFlags & info->dwFileFlagsMask;
    v.debug = flags & VS_FF_DEBUG;
    v.infoInferred = flags & VS_FF_INFOINFERRED;
    v.patched = flags & VS_FF_PATCHED;
    v.preRelease = flags & VS_FF_PRERELEASE;
    v.privateBuild = flags & VS_FF_PRIVATEBUILD;
    v.specialBuild = flags & VS_FF_SPECIALBUILD;
    return v;
}

std::vector<std::string> executableVersionTexts() {
    const std::wstring exe = executablePath().wstring();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
    if (size == 0) return {};
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data())) return {};
    struct Translation {
        WORD language, codePage;
    };
    Translation* t = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &len) ||
        !t || len < sizeof(Translation))
        return {};
    wchar_t block[64];
    // The text block is named by language and code page in four hex digits each: 0x0409 and 0x04b0
    // give "\StringFileInfo\040904b0\". Only the first translation is used.
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", t->language, t->codePage);
    std::vector<std::string> out;
    for (const wchar_t* name :
         {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
          L"OriginalFilename", L"ProductName", L"ProductVersion", L"Comments"}) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                            reinterpret_cast<void**>(&value), &chars) ||
            !value || chars == 0)
            continue;
        // The reported length may include the terminator. wcsnlen stops there, and never reads
        // beyond `chars` when there is none.
        out.push_back(narrow(name) + "=" + narrow(std::wstring(value, wcsnlen(value, chars))));
    }
    return out;
}

namespace {

bool handedOver(DWORD stream) {
    const HANDLE h = GetStdHandle(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool onConsole(DWORD stream) {
    const HANDLE h = GetStdHandle(stream);
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Zero means that nothing was saved, and restoreConsoleCodePages then leaves that code page alone.
UINT g_savedInputCp = 0, g_savedOutputCp = 0;

// The C runtime's stream on the console device, and the process's standard handle with it
// (the password prompt switches the echo through the handle).
void reopen(std::FILE* stream, const char* device, const char* mode, DWORD stdHandle) {
    if (!std::freopen(device, mode, stream)) return;
    std::setvbuf(stream, nullptr, stream == stderr ? _IONBF : _IOLBF, BUFSIZ);
    SetStdHandle(stdHandle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace

void useParentConsole() {
    const bool in = handedOver(STD_INPUT_HANDLE), out = handedOver(STD_OUTPUT_HANDLE),
               err = handedOver(STD_ERROR_HANDLE);
    // Attached even when every stream was handed over: the console's code page can only be set
    // by a process attached to it.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) reopen(stdout, "CONOUT$", "w", STD_OUTPUT_HANDLE);
        if (!err) reopen(stderr, "CONOUT$", "w", STD_ERROR_HANDLE);
        if (!in) reopen(stdin, "CONIN$", "r", STD_INPUT_HANDLE);
    }
    if (!(onConsole(STD_OUTPUT_HANDLE) || onConsole(STD_ERROR_HANDLE) || onConsole(STD_INPUT_HANDLE))) return;
    // A console handed over by "start /wait" or a batch file: its lines are written as they come,
    // as on a console of our own.
    if (out && _isatty(_fileno(stdout))) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (err && _isatty(_fileno(stderr))) std::setvbuf(stderr, nullptr, _IONBF, 0);
    // The program's texts are UTF-8; the console goes back to its code pages at the exit.
    if (g_savedOutputCp == 0) {
        g_savedOutputCp = GetConsoleOutputCP();
        g_savedInputCp = GetConsoleCP();
        std::atexit(restoreConsoleCodePages);
    }
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void restoreConsoleCodePages() {
    if (g_savedOutputCp) SetConsoleOutputCP(g_savedOutputCp);
    if (g_savedInputCp) SetConsoleCP(g_savedInputCp);
}

std::tm localTime(std::time_t moment) {
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

void killSelf() {
    std::_Exit(137);
}

bool displayAvailable() {
    return true;
}

bool internetConnected() {
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace kv::platform
