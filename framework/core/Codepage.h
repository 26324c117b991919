#pragma once

#include <string>
#include <string_view>

namespace kv {

// Code page 1250 is spoken only at the file boundary (INI files, CSV, the producer list);
// everything inside the program is UTF-8.

// A character that code page 1250 cannot hold becomes "?". Invalid UTF-8 bytes likewise. The
// invisible language tags (U+E0000 ... U+E007F) are left out.
std::string utf8ToCp1250(std::string_view utf8);
// Bytes that code page 1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) become the C1
// control characters U+0081 ... U+0098, which utf8ToCp1250 turns back into those bytes.
std::string cp1250ToUtf8(std::string_view cp1250);

}  // namespace kv
