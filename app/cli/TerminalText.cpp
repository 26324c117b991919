/*
 * Rewrites text byte by byte for display on a terminal, turning controls and broken UTF-8 into
 * visible escapes, and tells whether a stream is a terminal at all.
 */
#include "app/cli/TerminalText.h"

#include <unistd.h>

#include <cstdint>

#include "framework/core/Utf8.h"

namespace kv::cli {
namespace {

void appendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
    static const char* const hex = "0123456789abcdef";
    out += prefix;
    // Highest digit first: 0x1b with two digits gives 1, then b.
    for (int i = digits - 1; i >= 0; --i) out += hex[(value >> (4 * i)) & 0xF];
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
        const Utf8Sequence seq = utf8SequenceAt(text, i);
        if (!seq.valid()) {
            // Only one byte is skipped, so reading resumes at the very next one: C3 41 becomes
            // "\xc3A" and the letter is kept.
            appendHex(out, "\\x", c, 2);  // a byte that is no UTF-8
            ++i;
        } else if (seq.codePoint <= 0x9F) {
            appendHex(out, "\\u", seq.codePoint, 4);  // C1 controls, CSI among them
            i += seq.bytes;
        } else {
            out.append(text, i, seq.bytes);
            i += seq.bytes;
        }
    }
    return out;
}

bool isTerminal(std::FILE* stream) {
    // A pipe or a redirected file gives false.
    return ::isatty(::fileno(stream)) != 0;
}

}  // namespace kv::cli
