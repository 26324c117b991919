#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

// UTF-8 is the program's text inside; these are the one reading and writing of it.

// The sequence that starts at text[at]: as many bytes as its lead and continuation bytes are
// shaped for (one when they are not shaped like a sequence), and its code point, or
// InvalidCodePoint when it is not well-formed (a stray byte, an overlong form, a surrogate,
// beyond U+10FFFF).
inline constexpr char32_t InvalidCodePoint = 0xFFFFFFFF;
struct Utf8Sequence {
    std::size_t bytes;
    char32_t codePoint;
    bool valid() const { return codePoint != InvalidCodePoint; }
};
Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at);

// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// Characters of a text, each sequence as utf8SequenceAt reads it counting as one.
std::size_t utf8Length(std::string_view text);
// The text cut to at most `chars` characters, never inside one.
std::string utf8Left(std::string_view text, std::size_t chars);
// The longest start of a text within `maxBytes` bytes that ends between characters.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// UTF-8 to UTF-16; each byte of a sequence that is not well-formed becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; a surrogate pair is one character, a lone surrogate is written as it is.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace kv
