#pragma once

#include <string>
#include <string_view>

namespace kv {

// Scrambles ("E") or unscrambles ("D") a password with a six-character key used cyclically.
// The password is UTF-8 text; it is scrambled as its code page 1250 bytes. The scrambled form
// is upper-case hexadecimal: two digits of a random start value, then two per character.
std::string Crypt(std::string_view text, char mode, std::string_view key);

// The installation's key: ProgramIni section "KNTRH", key "CryptKey".
std::string CryptKey();

}  // namespace kv
