/*
 * Fetches the registry password from the first source that applies: the given file, the named
 * variable, KV_DSB_PASSWORD, then standard input. A file or variable that was named but fails ends
 * the search with an error instead of falling through to the next source. EchoOff, in a Windows
 * and a POSIX form, hides the typing for the scope in which the line is read. The prompt goes to
 * stderr, so standard output carries none of it.
 */
#include "app/cli/Password.h"

#include "framework/core/Utf8Path.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace kv::cli {
namespace {

// Without a line break find gives npos and the whole text is taken. CRLF files lose the "\r" as
// well: "abc\r\nx" gives "abc".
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
        // When the input is no console its mode cannot be read; m_active stays false and the
        // destructor restores nothing.
        if (!::GetConsoleMode(m_in, &m_saved)) return;
        m_active = ::SetConsoleMode(m_in, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~EchoOff() {
        if (m_active) ::SetConsoleMode(m_in, m_saved);
    }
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

#endif

}  // namespace

std::optional<std::string> readPassword(const PasswordSource& source, std::string& error) {
    if (!source.file.empty()) {
        std::ifstream in(pathFromUtf8(source.file), std::ios::binary);
        if (!in) {
            error = "Nie można odczytać pliku z hasłem: " + source.file;
            return std::nullopt;
        }
        // One byte beyond the limit tells a longer file; /dev/zero or a large file given by
        // mistake is refused instead of read whole.
        std::string text(PasswordFileMax + 1, '\0');
        // A file shorter than the buffer sets eofbit and failbit, which is the normal case; only
        // bad() means a read error, and gcount() gives the real length.
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        if (in.bad()) {
            error = "Nie można odczytać pliku z hasłem: " + source.file;
            return std::nullopt;
        }
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() > PasswordFileMax) {
            error = "Plik z hasłem jest za długi (więcej niż " + std::to_string(PasswordFileMax) +
                    " bajtów): " + source.file;
            return std::nullopt;
        }
        return firstLine(text);
    }
    if (!source.envName.empty()) {
        const char* value = std::getenv(source.envName.c_str());
        // A variable that is set but empty gives an empty password; only an unset one is an error.
        if (value == nullptr) {
            error = "Brak zmiennej środowiska z hasłem: " + source.envName;
            return std::nullopt;
        }
        return std::string(value);
    }
    if (const char* value = std::getenv("KV_DSB_PASSWORD")) return std::string(value);

    std::string line;
    if (stdinIsTerminal()) {
        std::fputs("Hasło: ", stderr);
        std::fflush(stderr);
        {
#ifdef _WIN32
            EchoOff quiet;
#else
            EchoOff quiet(STDIN_FILENO);
#endif
            std::getline(std::cin, line);
        }
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    // End of input with nothing read is the error. A bare Enter leaves the stream good and gives
    // an empty password, and a last line without a break is still accepted.
    if (!std::cin && line.empty()) {
        error = "Nie podano hasła";
        return std::nullopt;
    }
    return firstLine(line);
}

}  // namespace kv::cli
