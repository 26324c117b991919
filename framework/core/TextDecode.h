#pragma once

#include <string>
#include <string_view>

namespace kv {

// How a text file that a user may have saved with any editor is stored on disk.
enum class TextEncoding {
    Cp1250,   // no byte-order mark and not UTF-8 (or plain ASCII): the family's own files
    Utf8,     // no byte-order mark, valid UTF-8 with at least one non-ASCII character
    Utf8Bom,  // EF BB BF
    Utf16Le,  // FF FE
    Utf16Be,  // FE FF
};

struct DecodedText {
    std::string utf8;  // without the byte-order mark
    TextEncoding encoding = TextEncoding::Cp1250;
};

// The one reading of settings and password files: a byte-order mark names the encoding; a
// file without one is UTF-8 when it is valid UTF-8 and not plain ASCII, otherwise code page
// 1250. Sequences that are not well-formed in a file marked as UTF-8 or UTF-16 (and a last odd
// byte of UTF-16) become U+FFFD.
DecodedText decodeText(std::string_view bytes);

// The bytes of `utf8` in `encoding`, with the byte-order mark that encoding has.
std::string encodeText(std::string_view utf8, TextEncoding encoding);

// True when every character of `utf8` has a byte in code page 1250, so utf8ToCp1250 loses
// nothing.
bool fitsCp1250(std::string_view utf8);

}  // namespace kv
