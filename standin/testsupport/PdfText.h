#pragma once

// Test support: the text of a PDF as poppler's pdftotext reads it. Header only, so that tests
// which never start the stand-in (and do not link registry_testsupport) read PDFs the same way.

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "framework/core/Utf8Path.h"

namespace kv::test {

namespace pdftext_detail {

#ifdef _WIN32
// Under Wine: the Linux name of a Windows file (wine_get_unix_file_name of Wine's kernel32).
inline std::string unixFileName(const std::filesystem::path& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* name = toUnix(path.c_str());
    const std::string out = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}
#endif

// Runs pdftotext -layout from `pdf` into `txt`; true when it ended with status 0.
inline bool runPdftotext(const std::filesystem::path& pdf, const std::filesystem::path& txt) {
    std::string program = "/usr/bin/pdftotext", layout = "-layout";
#ifdef _WIN32
    // The Windows test programs run under Wine. A Linux program started through CreateProcess
    // gives no handle to wait for, so the Linux pdftotext is run by Wine's own spawn, which
    // waits, on the Linux names of the files.
    using Spawn = long(__cdecl*)(char* const*, int);
    const auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    std::string unixPdf = unixFileName(pdf), unixTxt = unixFileName(txt);
    if (!spawn || unixPdf.empty() || unixTxt.empty()) return false;
    char* const argv[] = {program.data(), layout.data(), unixPdf.data(), unixTxt.data(), nullptr};
    return spawn(argv, 1) == 0;
#else
    // Spawned, not through a shell: the file names are never parsed as a command.
    std::string pdfName = pdf.string(), txtName = txt.string();
    char* const argv[] = {program.data(), layout.data(), pdfName.data(), txtName.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace pdftext_detail

// The text of the PDF with its layout kept, so rows stay on one line. When pdftotext cannot
// read it, a marker naming the file: two unreadable files never compare equal, and a check for
// a text the file must not contain fails on the next check for one it must.
inline std::string pdfText(const std::filesystem::path& pdf) {
    static std::atomic<int> counter{0};
    std::error_code ec;
    const std::filesystem::path txt =
        std::filesystem::temp_directory_path(ec) /
#ifdef _WIN32
        ("kv_pdftext_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) + ".txt");
#else
        ("kv_pdftext_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".txt");
#endif
    std::string text = "<pdftotext could not read " + pdf.string() + ">";
    if (!ec && pdftext_detail::runPdftotext(pdf, txt)) {
        std::ifstream in(txt, std::ios::binary);
        if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(txt, ec);
    return text;
}

// A PDF named by its UTF-8 path.
inline std::string pdfText(const std::string& pdf) {
    return pdfText(pathFromUtf8(pdf));
}

}  // namespace kv::test
