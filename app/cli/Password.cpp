/*
 * Finds the password in the first source that applies: a named file or pipe, a named environment
 * variable, KV_DSB_PASSWORD, and last standard input. A named source that fails ends the search
 * with an error instead of falling through to the next one. File content is limited in size,
 * decoded and cut to its first line, while environment values are returned whole. The platform
 * blocks supply the terminal test and a guard that switches the echo off while the password is
 * typed; reading from a pipe exists outside Windows alone.
 */
#include "app/cli/Password.h"

#include "framework/core/InputFile.h"
#include "framework/core/TextDecode.h"
#include "framework/core/Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kv::cli {
namespace {

// Without a line feed find() gives npos and the whole text is taken. One trailing carriage return
// goes, so "abc\r\nnote" gives "abc"; spaces stay, as they may belong to the password.
std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32

bool stdinIsTerminal() {
    return ::_isatty(::_fileno(stdin)) != 0;
}

// Restores the console's echo however the prompt ends.
class EchoOff {
  public:
    EchoOff() : m_in(::GetStdHandle(STD_INPUT_HANDLE)) {
        // If the mode cannot be read or set, m_active stays false and the destructor leaves the
        // console alone, so it never writes back a mode that was not saved.
        if (!::GetConsoleMode(m_in, &m_saved)) return;
        m_active = ::SetConsoleMode(m_in, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff() {
        if (m_active) ::SetConsoleMode(m_in, m_saved);
    }
    // A copy would restore the mode a second time, perhaps after someone else had changed it.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    HANDLE m_in;
    DWORD m_saved = 0;
    bool m_active = false;
};

#else

bool stdinIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

// Restores the terminal's echo however the prompt ends.
class EchoOff {
  public:
    explicit EchoOff(int fd) : m_fd(fd) {
        // On failure m_saved holds no real settings; m_active then stays false and keeps the
        // destructor from applying them.
        if (::tcgetattr(m_fd, &m_saved) != 0) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(m_fd, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active) ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

// A named pipe or one of the shell's "<(...)": a password handed over without a file on disk.
bool isPipe(const std::string& file) {
    // stat follows symbolic links, which lets a shell's /dev/fd path count as the pipe behind it.
    // A path that cannot be examined gives false and is left to the ordinary file reading to
    // report.
    struct stat st {};
    return ::stat(pathFromUtf8(file).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// At most PasswordFileMax + 1 bytes from the pipe. Its writer has a minute to come; without one
// the program would wait for ever.
std::optional<std::string> readPipe(const std::string& file, std::string& error) {
    // Without O_NONBLOCK the open itself would block until a writer opens the pipe, and the time
    // limit below would never start.
    const int fd = ::open(pathFromUtf8(file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Nie można odczytać pliku z hasłem: " + file;
        return std::nullopt;
    }
    // Closes the descriptor on every return below, the error ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    pollfd ready{fd, POLLIN, 0};
    int n = 0;
    // A signal can interrupt poll; the wait then starts again with the full 60000 ms.
    while ((n = ::poll(&ready, 1, PasswordPipeWaitSeconds * 1000)) < 0 && errno == EINTR) {
    }
    if (n == 0) {
        error = "Nikt nie pisze do potoku z hasłem (czekano " + std::to_string(PasswordPipeWaitSeconds) +
                " s): " + file;
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte over the limit is enough to tell 4096 bytes, which are accepted, from a longer
    // text, which readPassword refuses.
    std::string text(PasswordFileMax + 1, '\0');
    std::size_t total = 0;
    // A pipe may deliver its text in pieces, so reading goes on until the writers have closed it
    // (0) or the buffer is full. The descriptor is blocking again by now, so read waits for a slow
    // writer instead of failing.
    while (total < text.size()) {
        const ssize_t got = ::read(fd, text.data() + total, text.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "Nie można odczytać pliku z hasłem: " + file;
            return std::nullopt;
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    text.resize(total);
    return text;
}

#endif

std::string tooLong(const std::string& file) {
    return "Plik z hasłem jest za długi (więcej niż " + std::to_string(PasswordFileMax) + " bajtów): " + file;
}

}  // namespace

std::optional<std::string> readPassword(const PasswordSource& source, std::string& error) {
    if (!source.file.empty()) {
        std::optional<std::string> text;
#ifndef _WIN32
        // Pipes are taken out first because readInputFile has a refusal for what is not a regular
        // file.
        if (isPipe(source.file)) {
            text = readPipe(source.file, error);
            if (!text) return std::nullopt;
        }
#endif
        if (!text) {
            try {
                text = readInputFile(pathFromUtf8(source.file), PasswordFileMax);
            } catch (const InputFileError& e) {
                if (e.reason() == InputFileError::Reason::TooLarge)
                    error = tooLong(source.file);
                else if (e.reason() == InputFileError::Reason::NotRegular)
                    error = e.what();
                else
                    error = "Nie można odczytać pliku z hasłem: " + source.file;
                return std::nullopt;
            }
        }
        // Catches the pipe's extra byte; the limit passed to readInputFile reports a long file
        // through the exception above.
        if (text->size() > PasswordFileMax) {
            error = tooLong(source.file);
            return std::nullopt;
        }
        // Saved by any editor: read as the settings files are.
        return firstLine(decodeText(*text).utf8);
    }
    if (!source.envName.empty()) {
        const char* value = std::getenv(source.envName.c_str());
        if (value == nullptr) {
            error = "Brak zmiennej środowiska z hasłem: " + source.envName;
            return std::nullopt;
        }
        // A variable that is set but empty gives an empty password, not an error; just an unset
        // one is refused.
        return std::string(value);
    }
    if (const char* value = std::getenv("KV_DSB_PASSWORD")) return std::string(value);

    std::string line;
    if (stdinIsTerminal()) {
        // The prompt goes to standard error, so redirected results stay free of it.
        std::fputs("Hasło: ", stderr);
        std::fflush(stderr);
        {
#ifdef _WIN32
            EchoOff quiet;
#else
            EchoOff quiet(STDIN_FILENO);
#endif
            // The inner block ends right after this line, so the echo is back before anything else
            // happens. The Enter key was not echoed either, hence the line break written next.
            std::getline(std::cin, line);
        }
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    // Input that ended before any character is an error. A last line without a line feed is
    // accepted, and so is a bare Enter, which gives an empty password.
    if (!std::cin && line.empty()) {
        error = "Nie podano hasła";
        return std::nullopt;
    }
    return firstLine(line);
}

}  // namespace kv::cli
