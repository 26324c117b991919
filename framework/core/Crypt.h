#pragma once

#include <string>
#include <string_view>

namespace kv {

// Scrambles ("E") or unscrambles ("D") a password with a six-character key used cyclically.
// The password is UTF-8 text; it is scrambled as its code page 1250 bytes. The scrambled form
// is upper-case hexadecimal: two digits of a random start value, then two per character.
// Any other mode returns the text unchanged. An empty key stands for the default key.
// Unscrambling damaged text gives a wrong password, never an error.
std::string Crypt(std::string_view text, char mode, std::string_view key);

// The key an installation uses while its ProgramIni sets no "KNTRH" "CryptKey".
inline constexpr std::string_view kDefaultCryptKey = "Kv7mQz";

// The installation's key: ProgramIni section "KNTRH", key "CryptKey" (an empty value reads
// as the default).
std::string CryptKey();

}  // namespace kv
