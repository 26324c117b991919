#include "framework/core/Crypt.h"

#include <random>

#include "framework/core/AppPaths.h"
#include "framework/core/Codepage.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utils.h"

namespace kv {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned v) {
    out.push_back(kHex[(v >> 4) & 0xF]);
    out.push_back(kHex[v & 0xF]);
}

int randomStart() {
    static std::random_device device;
    return static_cast<int>(std::uniform_int_distribution<unsigned>(0, 255)(device));
}

std::string scramble(const std::string& plain, const std::string& key) {
    int s = randomStart();
    std::string out;
    out.reserve(2 + 2 * plain.size());
    appendHex(out, static_cast<unsigned>(s));
    for (size_t i = 0; i < plain.size(); ++i) {
        const int p = static_cast<unsigned char>(plain[i]);
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        s = ((s + p) % 255) ^ k;
        appendHex(out, static_cast<unsigned>(s));
    }
    return out;
}

std::string unscramble(std::string_view scrambled, const std::string& key) {
    // A damaged pair reads as 0 and a lone last digit is dropped: a broken entry gives a wrong
    // password, never a failure.
    const auto pair = [&](size_t i) { return MyStrToInt("$" + std::string(scrambled.substr(i, 2))); };
    if (scrambled.size() < 2) return {};
    int s = pair(0);
    std::string out;
    for (size_t i = 2, n = 0; i + 1 < scrambled.size(); i += 2, ++n) {
        const int c = pair(i);
        const int d = c ^ static_cast<unsigned char>(key[n % key.size()]);
        int p = s < d ? d - s : d - s + 255;
        // Sums are taken mod 255, so code 255 after a state of 255 comes out as 0. No password
        // holds a NUL, so 0 can only be that character.
        if (p == 0) p = 255;
        out.push_back(static_cast<char>(p));
        s = c;
    }
    return out;
}

}  // namespace

std::string Crypt(std::string_view text, char mode, std::string_view key) {
    std::string rawKey = utf8ToCp1250(key);
    if (rawKey.empty()) rawKey = utf8ToCp1250(kDefaultCryptKey);
    if (mode == 'E' || mode == 'e') return scramble(utf8ToCp1250(text), rawKey);
    if (mode == 'D' || mode == 'd') return cp1250ToUtf8(unscramble(text, rawKey));
    return std::string(text);
}

std::string CryptKey() {
    IniFile ini(ProgramIni());
    std::string key = ini.readString("KNTRH", "CryptKey", kDefaultCryptKey);
    return key.empty() ? std::string(kDefaultCryptKey) : key;
}

}  // namespace kv
