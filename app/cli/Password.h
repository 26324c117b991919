#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kv::cli {

// Where the download takes the registry password from; never from the command line itself,
// where every user of the machine could read it.
struct PasswordSource {
    std::string file;     // --password-file
    std::string envName;  // --password-env
};

// The most --password-file reads; a longer file is refused.
inline constexpr std::size_t PasswordFileMax = 4096;

// How long a pipe given as --password-file may keep the program waiting for its writer.
inline constexpr int PasswordPipeWaitSeconds = 60;

// The password from the file (its first line; at most PasswordFileMax bytes in all; a regular file
// or a pipe, nothing else; in UTF-8 or UTF-16 with a byte-order mark, UTF-8, or code page 1250,
// as decodeText reads it), the named environment
// variable, or KV_DSB_PASSWORD, else asked for on the terminal without echo. An empty optional with `error`
// set when the given source cannot be read.
std::optional<std::string> readPassword(const PasswordSource& source, std::string& error);

}  // namespace kv::cli
