#pragma once

#include <optional>
#include <string>

namespace kv::cli {

// "--option=value" written as one argument: cuts `option` down to "--option" and gives the
// value; nullopt (and `option` unchanged) for an argument without "=".
inline std::optional<std::string> takeInlineValue(std::string& option) {
    const auto eq = option.find('=');
    if (option.rfind("--", 0) != 0 || eq == std::string::npos) return std::nullopt;
    std::string value = option.substr(eq + 1);
    option.resize(eq);
    return value;
}

}  // namespace kv::cli
