#include "framework/core/Codepage.h"

#include <array>
#include <cstdint>

#include "framework/core/Utf8.h"

namespace kv {
namespace {

// Code page 1250, bytes 0x80 to 0xFF. The five bytes the code page leaves undefined (0x81, 0x83,
// 0x88, 0x90, 0x98) carry the C1 control of the same number, as Windows reads them, so that any
// file's bytes survive a read and a write.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The way back, for every code point below U+2200 (the highest one the code page holds is
// U+2122): the byte, or 0 where the code page has none.
struct ReverseTable {
    std::array<unsigned char, 0x2200> byte{};
    constexpr ReverseTable() {
        for (unsigned b = 0; b < 0x80; ++b) byte[b] = static_cast<unsigned char>(b);
        for (unsigned i = 0; i < kHigh.size(); ++i) byte[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};
constexpr ReverseTable kReverse;

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

std::string utf8ToCp1250(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // What cannot be converted is skipped by the length its bytes are shaped for, so an
        // invalid sequence gives one "?" and a stray byte one "?" of its own.
        const Utf8Sequence seq = utf8SequenceAt(utf8, i);
        const char32_t c = seq.codePoint;
        const unsigned char b = seq.valid() && c < kReverse.byte.size() ? kReverse.byte[c] : 0;
        // The language tags U+E0000 ... U+E007F are invisible and are left out, as the C
        // library's converter always did, rather than turned into "?".
        if (!(c >= 0xE0000 && c <= 0xE007F)) out.push_back(b ? static_cast<char>(b) : '?');
        i += seq.bytes;
    }
    return out;
}

std::string cp1250ToUtf8(std::string_view cp1250) {
    if (isAscii(cp1250)) return std::string(cp1250);
    std::string out;
    out.reserve(cp1250.size() + cp1250.size() / 2);
    for (unsigned char c : cp1250) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            appendUtf8(out, kHigh[c - 0x80]);
    }
    return out;
}

}  // namespace kv
