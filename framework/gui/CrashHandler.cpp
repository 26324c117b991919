// The crash handler of TMyExceptionControl: a fatal signal (Linux) or an unhandled structured
// exception (Windows) writes a report with the call stack to the error log before the program
// ends.

#include "framework/gui/TMyExceptionControl.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <QWindow>
#include <boost/stacktrace.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/core/AppPaths.h"

namespace kv {

#ifndef _WIN32
// --- crash signals ----------------------------------------------------------------------------

namespace {

// Filled by installCrashHandler and the focus hook before any crash, so the handler needs no Qt.
// An empty path means that no report is written.
char g_crashLog[4096] = {0};
char g_activeWindow[256] = "NIL";
// Set once and never cleared, because the process does not survive the handler.
volatile std::sig_atomic_t g_inCrash = 0;

void writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped; an
        // error or 0 gives up on the rest.
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGBUS:
            return "SIGBUS";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "SIGNAL";
    }
}

// The cases here and in signalName match the signals registered in installCrashHandler. One added
// there is reported with the default texts until it gets a case in both.
const char* signalText(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "Naruszenie ochrony pamięci";
        case SIGFPE:
            return "Błąd operacji arytmetycznej (np. dzielenie przez zero)";
        case SIGILL:
            return "Niedozwolona instrukcja procesora";
        case SIGBUS:
            return "Błąd magistrali";
        case SIGABRT:
            return "Program przerwany";
        default:
            return "Sygnał systemowy";
    }
}

// Runs on a dying process: plain C++ and system calls only, no Qt.
void crashHandler(int sig) {
    // Reached when another handled signal arrives during the report, such as an abort() in the
    // reporting code. SIGABRT is 6, so the process leaves at once with 134 and does not start a
    // second report.
    if (g_inCrash) _exit(128 + sig);
    g_inCrash = 1;
    if (g_crashLog[0]) {
        // Append mode keeps the earlier reports in the log.
        const int fd = ::open(g_crashLog, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            char when[32] = {0};
            const std::time_t t = std::time(nullptr);
            std::tm tmv{};
            localtime_r(&t, &tmv);
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
            std::string r = "Error. Date: ";
            // The date fills the first 10 characters of `when` and a blank is at index 10, so the
            // time starts at 11.
            r += std::string(when, 10) + " Time: " + std::string(when + 11) + " \r\n";
            r += std::string(signalName(sig)) + "\r\n" + signalText(sig) + "\r\n\r\n";
            r += std::string("Czas: ") + when + "\r\n";
            r += std::string("Okno: ") + g_activeWindow + "\r\n";
            r += std::string(39, '-') + "\r\n\r\n";
            boost::stacktrace::stacktrace st;
            std::string site;
            std::string stack;
            for (const auto& f : st) {
                const std::string name = f.name();
                // Leaves out unnamed frames and those of the handler, the stack trace library and
                // signal delivery, so that the first frame kept is taken as the place of the
                // crash.
                if (name.empty() || name.find("crashHandler") != std::string::npos ||
                    name.find("boost::stacktrace") != std::string::npos ||
                    name.find("__restore_rt") != std::string::npos ||
                    name.find("killpg") != std::string::npos)
                    continue;
                std::string line = name;
                // The line number is 0 when no source position is known; the name then stands
                // alone.
                if (f.source_line() > 0)
                    line += " (" + f.source_file() + ":" + std::to_string(f.source_line()) + ")";
                if (site.empty())
                    site = "Exception " + std::string(signalName(sig)) + " at " +
                           boost::stacktrace::to_string(f);
                stack += line + "\r\n";
            }
            r += site + "\r\n\r\n" + std::string(39, '-') + "\r\n CallStack:\r\n" + std::string(39, '-') +
                 "\r\n";
            r += stack + "\r\n\r\n";
            // Nothing reaches the file before this point, so a fault while the stack is being read
            // leaves no half-written report.
            writeAll(fd, r);
            ::close(fd);
        }
    }
    // With the default action back, raising the signal again ends the process by that signal, so
    // its parent sees a crash and not a normal exit. The signal is blocked while its handler runs,
    // so it takes effect on return.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

// Call it once the application object exists: without one the handler is still installed, but the
// focus hook is not and the report names the window NIL.
void TMyExceptionControl::installCrashHandler(const QString& logFile) {
    const QByteArray path = QFile::encodeName(logFile);
    // The last byte is never written and stays 0, so a path that is too long is cut but still
    // terminated.
    std::strncpy(g_crashLog, path.constData(), sizeof g_crashLog - 1);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The name is looked up at each focus change because the handler cannot ask Qt for it at
        // the time of the crash.
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
            const QWidget* w = QApplication::activeWindow();
            const QByteArray n = w ? windowName(w).toUtf8() : QByteArray("NIL");
            std::strncpy(g_activeWindow, n.constData(), sizeof g_activeWindow - 1);
        });
    }
    // Its own stack, so that a stack overflow can still be reported.
    static std::vector<char> altStack(1 << 16);
    // The vector is static because the system keeps its address after this function returns. The
    // alternate stack serves only the thread that calls this.
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = crashHandler;
    sigemptyset(&sa.sa_mask);
    // SA_ONSTACK makes the handler use the alternate stack; after an overflow the normal one has
    // no room. SA_RESETHAND restores the default action on entry, so the same signal cannot start
    // the handler twice.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT}) sigaction(sig, &sa, nullptr);
}

#else
// --- crash handler (Windows) ------------------------------------------------------------------

namespace {

wchar_t g_crashLog[4096] = {0};
char g_activeWindow[256] = "NIL";
// A LONG for InterlockedExchange: of two threads failing at once, the one that reads 0 writes the
// report.
volatile LONG g_inCrash = 0;

// The default also covers code 0, which crashFilter passes when it gets no exception record.
const char* exceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "EXCEPTION_ACCESS_VIOLATION";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "EXCEPTION_INT_DIVIDE_BY_ZERO";
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "EXCEPTION_ILLEGAL_INSTRUCTION";
        case EXCEPTION_STACK_OVERFLOW:
            return "EXCEPTION_STACK_OVERFLOW";
        case EXCEPTION_IN_PAGE_ERROR:
            return "EXCEPTION_IN_PAGE_ERROR";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "EXCEPTION_DATATYPE_MISALIGNMENT";
        default:
            return "EXCEPTION";
    }
}

const char* exceptionText(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "Naruszenie ochrony pamięci";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
            return "Błąd operacji arytmetycznej (np. dzielenie przez zero)";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "Niedozwolona instrukcja procesora";
        case EXCEPTION_STACK_OVERFLOW:
            return "Przepełnienie stosu";
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "Błąd magistrali";
        default:
            return "Wyjątek systemowy";
    }
}

// The same report as the crash signals give on Linux, appended to the crash log.
void writeCrashReport(const char* name, const char* text, const void* address) {
    if (!g_crashLog[0]) return;
    // Append access puts each write at the end of the file, and the share mode lets others read
    // the log meanwhile.
    const HANDLE h = CreateFileW(g_crashLog, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME t;
    GetLocalTime(&t);
    char date[16], time[16], addr[32];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    std::snprintf(addr, sizeof addr, "0x%p", address);
    std::string r = std::string("Error. Date: ") + date + " Time: " + time + " \r\n";
    r += std::string(name) + "\r\n" + text + "\r\n\r\n";
    r += std::string("Czas: ") + date + " " + time + "\r\n";
    r += std::string("Okno: ") + g_activeWindow + "\r\n";
    r += std::string(39, '-') + "\r\n\r\n";
    // The place comes from the caller's address, not from the first frame as on Linux;
    // abortHandler has none and passes null.
    r += std::string("Exception ") + name + " at " + addr + "\r\n\r\n";
    r += std::string(39, '-') + "\r\n CallStack:\r\n" + std::string(39, '-') + "\r\n";
    boost::stacktrace::stacktrace st;
    for (const auto& f : st) {
        std::string line = f.name();
        if (line.find("writeCrashReport") != std::string::npos ||
            line.find("crashFilter") != std::string::npos)
            continue;
        // Frames without a name are kept here in the library's own text form, whereas the Linux
        // report drops them.
        if (line.empty()) line = boost::stacktrace::to_string(f);
        r += line + "\r\n";
    }
    r += "\r\n\r\n";
    DWORD written = 0;
    WriteFile(h, r.data(), static_cast<DWORD>(r.size()), &written, nullptr);
    CloseHandle(h);
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* info) {
    // The exchange returns the old value, so a second exception during the report is left to the
    // system's own handling.
    if (InterlockedExchange(&g_inCrash, 1) != 0) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : nullptr;
    const DWORD code = rec ? rec->ExceptionCode : 0;
    writeCrashReport(exceptionName(code), exceptionText(code), rec ? rec->ExceptionAddress : nullptr);
    // The process ends with the exception's code, as a crashed one does, but without the
    // system's crash dialog or debugger: the report is written already.
    TerminateProcess(GetCurrentProcess(), code ? static_cast<UINT>(code) : 3u);
    // Not reached in practice, since TerminateProcess on the own process does not return; the
    // signature needs a value.
    return EXCEPTION_EXECUTE_HANDLER;
}

void abortHandler(int) {
    // abort() raises a signal and not a structured exception, so crashFilter would not see it. The
    // shared flag keeps an abort during a crash report from adding a second one.
    if (InterlockedExchange(&g_inCrash, 1) == 0) writeCrashReport("SIGABRT", "Program przerwany", nullptr);
    // The exit code the C runtime gives an aborted program.
    TerminateProcess(GetCurrentProcess(), 3u);
}

}  // namespace

void TMyExceptionControl::installCrashHandler(const QString& logFile) {
    const std::wstring path = QDir::toNativeSeparators(logFile).toStdWString();
    // The limit counts characters, not bytes: sizeof alone would be twice the buffer's length with
    // 2-byte wchar_t. The last element stays 0 as terminator.
    wcsncpy(g_crashLog, path.c_str(), sizeof g_crashLog / sizeof g_crashLog[0] - 1);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow*) {
            const QWidget* w = QApplication::activeWindow();
            const QByteArray n = w ? windowName(w).toUtf8() : QByteArray("NIL");
            std::strncpy(g_activeWindow, n.constData(), sizeof g_activeWindow - 1);
        });
    }
    // Room on the stack for the report after a stack overflow.
    ULONG guarantee = 64 * 1024;
    // Holds for the calling thread only. Without this reserve crashFilter would have next to no
    // stack left after an overflow.
    SetThreadStackGuarantee(&guarantee);
    SetUnhandledExceptionFilter(crashFilter);
    std::signal(SIGABRT, abortHandler);
}

#endif

}  // namespace kv
