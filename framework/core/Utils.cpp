/*
 * Small text, date and cursor helpers. The two upper-case routines share the kPolish table, one
 * matching by code point and the other by code page byte. The hourglass routines share a depth
 * counter and a hook, which is called when the depth leaves 0 and when it returns to 0.
 */
#include "framework/core/Utils.h"

#include <cmath>

#include "framework/core/IniFile.h"
#include "framework/core/Utf8.h"

namespace kv {
namespace {

// Lower-case Polish letters and their capitals: code page 1250 bytes and Unicode code points.
struct PolishLetter {
    unsigned char lowerByte, upperByte;
    char32_t lower, upper;
};
constexpr PolishLetter kPolish[] = {
    {0xB9, 0xA5, U'ą', U'Ą'}, {0xE6, 0xC6, U'ć', U'Ć'}, {0xEA, 0xCA, U'ę', U'Ę'},
    {0xB3, 0xA3, U'ł', U'Ł'}, {0xF1, 0xD1, U'ń', U'Ń'}, {0xF3, 0xD3, U'ó', U'Ó'},
    {0x9C, 0x8C, U'ś', U'Ś'}, {0x9F, 0x8F, U'ź', U'Ź'}, {0xBF, 0xAF, U'ż', U'Ż'},
};

// The static is built on first use, so the hook can be set even while other globals are still
// being initialised.
std::function<void(bool)>& hourglassHook() {
    static std::function<void(bool)> hook;
    return hook;
}
int g_hourglassDepth = 0;

}  // namespace

std::string MyUpperCase(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Sequence seq = utf8SequenceAt(utf8, i);
        const size_t n = seq.bytes;
        if (n == 1) {
            const char c = utf8[i];
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        } else {
            bool mapped = false;
            for (const auto& p : kPolish) {
                // InvalidCodePoint matches no entry, so a malformed sequence of several bytes is
                // copied unchanged below.
                if (p.lower == seq.codePoint) {
                    appendUtf8(out, p.upper);
                    mapped = true;
                    break;
                }
            }
            if (!mapped) out.append(utf8.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string MyUpperCaseCp1250(std::string_view cp1250) {
    std::string out(cp1250);
    for (char& ch : out) {
        // Plain char may be signed; 0xB9 would then be negative and never equal the table's
        // unsigned bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z') {
            ch = static_cast<char>(c - 'a' + 'A');
            continue;
        }
        for (const auto& p : kPolish)
            if (p.lowerByte == c) ch = static_cast<char>(p.upperByte);
    }
    return out;
}

TDateTime Get_Only_Date(TDateTime moment) {
    if (isNoDate(moment)) return NoDate;
    int y, m, d;
    DecodeDate(moment, y, m, d);
    // When the decoded day cannot be encoded again, the fraction of the day is simply cut off.
    if (auto date = tryEncodeDate(y, m, d)) return *date;
    return std::trunc(moment);
}

std::string AlignStr(std::string_view text, int mode, int width, int prefixCount, bool cut, char fillChar) {
    std::string s(static_cast<size_t>(std::max(prefixCount, 0)), fillChar);
    s.append(text);
    if (width == -1) return s;
    // A negative prefixCount puts nothing in front but still lowers the target: width 5 with -2
    // gives 3.
    const int target = width + prefixCount;
    if (target > 250 || mode == -1) return s;
    const size_t want = static_cast<size_t>(std::max(target, 0));
    size_t len = utf8Length(s);
    if (len < want) {
        const size_t surplus = want - len;
        if (mode == 0) {
            s.append(surplus, fillChar);
        } else if (mode == 2) {
            // Text "7" with width 3, no prefix and fill '0' has a surplus of 2 and becomes "007".
            s.insert(0, surplus, fillChar);
        } else if (mode == 6) {
            // One on the left, then one on the right while still short.
            const size_t left = (surplus + 1) / 2;
            // A surplus of 3 puts 2 on the left and 1 on the right.
            s.insert(0, left, fillChar);
            s.append(surplus - left, fillChar);
        }
        len = utf8Length(s);
    }
    if (cut && len > want) s = utf8Left(s, want);
    return s;
}

int MyStrToInt(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        // C2 A0 is the no-break space in UTF-8; both bytes must go, or the number would not parse.
        if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        s.push_back(text[i]);
    }
    int value = 0;
    return parseWholeNumber(s, value) ? value : 0;
}

void MyShowHourglassCursor() {
    // The depth is counted with or without a hook, so shows and hides keep matching.
    if (g_hourglassDepth++ == 0 && hourglassHook()) hourglassHook()(true);
}

void MyHideHourglassCursor() {
    if (g_hourglassDepth == 0) return;
    if (--g_hourglassDepth == 0 && hourglassHook()) hourglassHook()(false);
}

int HourglassCursorDepth() {
    return g_hourglassDepth;
}

void SetHourglassCursorHook(std::function<void(bool)> hook) {
    hourglassHook() = std::move(hook);
}

}  // namespace kv
