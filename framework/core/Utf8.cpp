#include "framework/core/Utf8.h"

namespace kv {

// text[at] is read unchecked, so `at` must be below text.size().
Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, lead};
    std::size_t n = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        n = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4;
        cp = lead & 0x07;
    }
    // A stray continuation byte, a lead from 0xF8 up or a sequence cut off by the end counts as
    // one byte, so reading resumes at the next.
    if (n == 0 || at + n > text.size()) return {1, InvalidCodePoint};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) return {1, InvalidCodePoint};
        // Each continuation byte adds six bits: C4 85 starts with 4, then 4 << 6 | 5 = 0x105 (ą).
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lower bounds catch overlong forms: C0 80 decodes to 0, below 0x80.
    const bool wellFormed = n == 2   ? cp >= 0x80
                            : n == 3 ? cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)
                                     : cp >= 0x10000 && cp <= 0x10FFFF;
    return {n, wellFormed ? cp : InvalidCodePoint};
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8SequenceAt(text, i).bytes) ++count;
    return count;
}

std::string utf8Left(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < chars && i < text.size(); ++n) i += utf8SequenceAt(text, i).bytes;
    return std::string(text.substr(0, i));
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t i = 0;
    while (true) {
        const std::size_t next = i + utf8SequenceAt(text, i).bytes;
        if (next > maxBytes) break;
        i = next;
    }
    return text.substr(0, i);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Sequence seq = utf8SequenceAt(utf8, i);
        if (!seq.valid()) {
            out.push_back(u'\uFFFD');
            // One byte is skipped even if seq.bytes is 2, so C0 80 gives two U+FFFD.
            ++i;
            continue;
        }
        char32_t cp = seq.codePoint;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper bits 0x3D give 0xD83D, the lower ten 0x200 give
            // 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += seq.bytes;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A surrogate without its partner falls through and becomes three bytes, which
        // utf8SequenceAt reports as InvalidCodePoint.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace kv
