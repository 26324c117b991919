#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "framework/core/AppPaths.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"
#include "framework/tests/TempDir.h"

namespace kv {
namespace {

const char* const kKey = "ABCDEF";

TEST(Crypt, CodeTwoFiftyFiveAfterAStateOfTwoFiftyFiveReadsBack) {
    // start 0xFF, "˙" = 255: ((255 + 255) mod 255) xor 'A' = 0x41; it must not come back as NUL.
    EXPECT_EQ(Crypt("FF41", 'D', kKey), "\xCB\x99");
}

TEST(Crypt, HandComputedScrambleReadsBack) {
    // start 0x10, 'a' = 97: ((16 + 97) mod 255) xor 'A' = 113 xor 65 = 0x30
    EXPECT_EQ(Crypt("1030", 'D', kKey), "a");
    // start 0xFF, 'b' = 98: ((255 + 98) mod 255) xor 'A' = 98 xor 65 = 0x23; then
    // 'c' = 99: ((0x23 + 99) mod 255) xor 'B' = 134 xor 66 = 0xC4
    EXPECT_EQ(Crypt("FF23C4", 'D', kKey), "bc");
}

const char* const kPasswords[] = {
    "a",
    "Haslo123",
    "zażółć",
    "ŻÓŁW!@#$%^&*()",
    "~~~~~~~~~~~~~~",    // 14 characters, the most the field holds whole
    "\xCB\x99\xCB\x99",  // "˙˙": code 255, where the sum wraps to the start value
    "ÿ",                 // not in code page 1250, becomes "?"
    "",
};

class CryptRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(CryptRoundTrip, ScrambledFormIsHexOfTheRightLengthAndReadsBack) {
    const std::string plain = GetParam();
    const std::string scrambled = Crypt(plain, 'E', kKey);
    EXPECT_TRUE(std::regex_match(scrambled, std::regex("([0-9A-F]{2})+"))) << scrambled;
    const std::string expected = plain == "ÿ" ? "?" : plain;
    EXPECT_EQ(Crypt(scrambled, 'D', kKey), expected);
}

INSTANTIATE_TEST_SUITE_P(Passwords, CryptRoundTrip, ::testing::ValuesIn(kPasswords));

TEST(Crypt, LengthIsTwoPlusTwoPerCodePageCharacter) {
    EXPECT_EQ(Crypt("", 'E', kKey).size(), 2u);
    EXPECT_EQ(Crypt("abc", 'E', kKey).size(), 8u);
    EXPECT_EQ(Crypt("żółw", 'E', kKey).size(), 10u);  // one byte per letter on disk
}

TEST(Crypt, EveryStartValueRoundTrips) {
    // Decode of every possible start value exercises both branches of the unscrambling rule.
    const std::string plain = "\xCB\x99zaq1 ŁÓDŹ";
    std::set<std::string> starts;
    for (int i = 0; i < 8000 && starts.size() < 256; ++i) {
        const std::string s = Crypt(plain, 'E', kKey);
        starts.insert(s.substr(0, 2));
        ASSERT_EQ(Crypt(s, 'D', kKey), plain) << s;
    }
    EXPECT_EQ(starts.size(), 256u) << "the start value must cover 0..255";
}

TEST(Crypt, SamePasswordScramblesDifferently) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) seen.insert(Crypt("tajne", 'E', kKey));
    EXPECT_GT(seen.size(), 10u);
}

TEST(Crypt, KeyIsUsedCyclicallyAndMatters) {
    const std::string s = Crypt("abcdefghijklmnop", 'E', kKey);
    EXPECT_EQ(Crypt(s, 'D', kKey), "abcdefghijklmnop");
    EXPECT_NE(Crypt(s, 'D', "ZYXWVU"), "abcdefghijklmnop");
}

TEST(Crypt, DamagedScrambledTextGivesSomeTextNoError) {
    for (const char* bad : {"", "1", "10G", "ZZZZZZ", "103", "10 30", "\xC5\x82\xC5\x82"}) {
        EXPECT_NO_THROW(Crypt(bad, 'D', kKey)) << bad;
        EXPECT_EQ(Crypt(bad, 'D', kKey).find('\0'), std::string::npos) << bad;
    }
    EXPECT_EQ(Crypt("10300", 'D', kKey), "a");  // a lone last digit is dropped
}

TEST(Crypt, OtherModeLeavesTheText) {
    EXPECT_EQ(Crypt("abc", 'X', kKey), "abc");
}

TEST(CryptKey, ComesFromTheProgramSettingsWithADefault) {
    test::TempDir dir;
    Path_DATA = (dir.path() / "").string();
    AppAlias = "KV_DSB";
    EXPECT_EQ(CryptKey(), std::string(kDefaultCryptKey));
    EXPECT_EQ(kDefaultCryptKey.size(), 6u);

    IniFile ini(ProgramIni());
    ini.writeString("KNTRH", "CryptKey", "Qw3rtY");
    EXPECT_EQ(CryptKey(), "Qw3rtY");
    ini.writeString("KNTRH", "CryptKey", "");
    EXPECT_EQ(CryptKey(), std::string(kDefaultCryptKey));
    Path_DATA.clear();
}

}  // namespace
}  // namespace kv
