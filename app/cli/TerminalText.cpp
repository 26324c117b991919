/*
 * Rewrites text for printing on a terminal and tells whether a stream is one. terminalText walks
 * the bytes: ASCII is decided on the spot, higher bytes go through utf8Sequence, and what is a
 * control character or no valid sequence becomes a visible escape, mostly built by appendHex.
 */
#include "app/cli/TerminalText.h"

#include <unistd.h>

#include <cstdint>

namespace kv::cli {
namespace {

// The highest digit goes out first, padded with zeros to `digits`: 0x1b with 2 gives "1b", 0x9b
// with 4 gives "009b".
void appendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static const char* const hex = "0123456789abcdef";
    out += prefix;
    for (int i = digits - 1; i >= 0; --i) out += hex[(value >> (4 * i)) & 0xF];
}

// The length of the valid UTF-8 sequence at `i` and its code point; 0 when there is none.
std::size_t utf8Sequence(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards lies beyond U+10FFFF, so none of
    // them is taken as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the last code point: E0 80 80 decodes to
    // 0, below 0x800, so it is no sequence.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

}  // namespace

std::string terminalText(std::string_view text, bool keepLayout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c == '\n' || c == '\t') && keepLayout) {
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                appendHex(out, "\\x", c, 2);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t len = utf8Sequence(text, i, cp);
        if (len == 0) {
            appendHex(out, "\\x", c, 2);  // a byte that is no UTF-8
            // Only one byte is skipped, so a valid sequence right after a broken one is still
            // found.
            ++i;
        } else if (cp <= 0x9F) {
            appendHex(out, "\\u", cp, 4);  // C1 controls, CSI among them
            i += len;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

}  // namespace kv::cli
