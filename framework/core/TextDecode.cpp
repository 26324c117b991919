#include "framework/core/TextDecode.h"

#include "framework/core/Codepage.h"
#include "framework/core/Utf8.h"

namespace kv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = utf8SequenceAt(s, i);
        if (!seq.valid()) return false;
        i += seq.bytes;
    }
    return true;
}

std::string repairedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Sequence seq = utf8SequenceAt(s, i);
        if (seq.valid())
            out.append(s.substr(i, seq.bytes));
        else
            appendUtf8(out, 0xFFFD);
        i += seq.bytes;
    }
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    if (bytes.size() % 2 != 0) appendUtf8(out, 0xFFFD);
    return out;
}

std::string toUtf16(std::string_view utf8, bool bigEndian) {
    const std::u16string units = utf8ToUtf16(utf8);
    std::string out;
    out.reserve(2 * units.size() + 2);
    out.append(bigEndian ? kUtf16BeBom : kUtf16LeBom);
    for (char16_t u : units) {
        const auto hi = static_cast<char>((u >> 8) & 0xFF);
        const auto lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

}  // namespace

DecodedText decodeText(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom))
        return {repairedUtf8(bytes.substr(kUtf8Bom.size())), TextEncoding::Utf8Bom};
    if (bytes.starts_with(kUtf16LeBom)) return {fromUtf16(bytes.substr(2), false), TextEncoding::Utf16Le};
    if (bytes.starts_with(kUtf16BeBom)) return {fromUtf16(bytes.substr(2), true), TextEncoding::Utf16Be};
    if (!isAscii(bytes) && isValidUtf8(bytes)) return {std::string(bytes), TextEncoding::Utf8};
    return {cp1250ToUtf8(bytes), TextEncoding::Cp1250};
}

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Cp1250:
            return utf8ToCp1250(utf8);
        case TextEncoding::Utf8:
            return repairedUtf8(utf8);
        case TextEncoding::Utf8Bom:
            return std::string(kUtf8Bom) + repairedUtf8(utf8);
        case TextEncoding::Utf16Le:
            return toUtf16(utf8, false);
        case TextEncoding::Utf16Be:
            return toUtf16(utf8, true);
    }
    return utf8ToCp1250(utf8);
}

bool fitsCp1250(std::string_view utf8) {
    return isValidUtf8(utf8) && cp1250ToUtf8(utf8ToCp1250(utf8)) == utf8;
}

}  // namespace kv
