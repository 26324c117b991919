#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The value of the option at args[i]: its inline value, else the next argument (i moves on to
// it); nullopt, with `error` set, when there is none.
inline std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                              const std::optional<std::string>& inlineValue,
                                              const std::string& option, std::string& error) {
    if (inlineValue) return inlineValue;
    if (i + 1 < args.size()) return args[++i];
    error = "Brak wartości opcji " + option;
    return std::nullopt;
}

}  // namespace kv::cli
