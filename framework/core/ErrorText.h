#pragma once

#include <string>
#include <system_error>

namespace kv {

// The texts of the common error conditions of files in Polish, for messages that name a file:
// strerror and std::error_code::message() give the C runtime's English ones ("Permission
// denied"), or the system's language on Windows. A condition without its own text keeps the
// runtime's, with its number.
std::string errnoText(int err);
// The same for a code of the generic or the system category (errno values on Linux, the
// system's error codes on Windows).
std::string errorCodeText(const std::error_code& ec);

}  // namespace kv
