#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kv::cli {

// Text from outside (registry messages, raw answers, names from the producer list) made safe
// for a terminal: control characters (C0, DEL, C1) and bytes that are no UTF-8 are shown as
// escapes (an escape character as "\x1b", a carriage return as "\r") instead of steering the terminal. Line
// breaks and tabs stay as they are when `keepLayout`, for the program's own multi-line messages. Files get
// the text unchanged; this is only for a stream that is a terminal.
std::string terminalText(std::string_view text, bool keepLayout = false);

// True when `stream` is a terminal.
bool isTerminal(std::FILE* stream);

}  // namespace kv::cli
