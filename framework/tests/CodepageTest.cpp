#include <gtest/gtest.h>

#include "Codepage.h"

namespace kv {
namespace {

struct CodepageCase {
    const char* utf8;
    const char* cp1250;
};

// The Polish letters and a few neighbours whose code page positions differ from Latin-1.
const CodepageCase kLetters[] = {
    {"ąćęłńóśźż", "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"},
    {"ĄĆĘŁŃÓŚŹŻ", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
    {"Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1"},
    {"€ – „cudzysłów”", "\x80 \x96 \x84\x63udzys\xB3\xF3w\x94"},
    {"plain ASCII 123", "plain ASCII 123"},
    {"", ""},
};

class CodepageRoundTrip : public ::testing::TestWithParam<CodepageCase> {};

TEST_P(CodepageRoundTrip, ConvertsBothWays) {
    EXPECT_EQ(utf8ToCp1250(GetParam().utf8), GetParam().cp1250);
    EXPECT_EQ(cp1250ToUtf8(GetParam().cp1250), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Letters, CodepageRoundTrip, ::testing::ValuesIn(kLetters));

TEST(Codepage, CharacterOutsideTheCodePageBecomesQuestionMark) {
    EXPECT_EQ(utf8ToCp1250("a\xF0\x9F\x90\x84z"), "a?z");  // a cow emoji
    EXPECT_EQ(utf8ToCp1250("日本"), "??");
}

TEST(Codepage, InvalidUtf8IsReplacedNotDropped) {
    EXPECT_EQ(utf8ToCp1250("a\xFFz"), "a?z");
    EXPECT_EQ(utf8ToCp1250("ł\xC5"), "\xB3?");  // a sequence cut at the end
}

TEST(Codepage, EveryByteSurvivesAReadAndAWrite) {
    // The five undefined bytes read as the C1 controls of the same number, as on Windows.
    EXPECT_EQ(cp1250ToUtf8("a\x81z"), "a\xC2\x81z");
    EXPECT_EQ(cp1250ToUtf8("\x98"), "\xC2\x98");
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(utf8ToCp1250(cp1250ToUtf8(all)), all);
    // Other C1 controls have no place in the code page.
    EXPECT_EQ(utf8ToCp1250("\xC2\x85"), "?");
}

TEST(Codepage, LongTextCrossesTheConversionBuffer) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) utf8 += "żółw ";
    const std::string cp = utf8ToCp1250(utf8);
    EXPECT_EQ(cp.size(), 5000u * 5u);
    EXPECT_EQ(cp1250ToUtf8(cp), utf8);
}

}  // namespace
}  // namespace kv
