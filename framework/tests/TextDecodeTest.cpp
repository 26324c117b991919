/*
 * Checks how decodeText picks an encoding from raw bytes and what it does with damage, then that
 * encodeText writes what decodeText reads back. Without a byte order mark a single bad sequence
 * makes the whole text code page 1250; after a mark the encoding stands and the bad part becomes
 * U+FFFD.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "framework/core/TextDecode.h"

namespace kv {
namespace {

struct DecodeCase {
    const char* name;
    // A std::string because UTF-16 rows hold zero bytes. Those rows pass their length, such as 7
    // for FF FE 41 00 7C 01 42; a bare literal would end at the first zero.
    std::string bytes;
    std::string utf8;
    TextEncoding encoding;
};

// The borders of the rules: what decides UTF-8 against code page 1250, and damaged files.
const DecodeCase kDecodes[] = {
    {"empty", "", "", TextEncoding::Cp1250},
    {"ASCII", "abc\r\n", "abc\r\n", TextEncoding::Cp1250},
    {"valid UTF-8", "\xC5\xBC\xC3\xB3\xC5\x82w", "żółw", TextEncoding::Utf8},
    {"code page 1250 that is no UTF-8", "\xBF\xF3\xB3w", "żółw", TextEncoding::Cp1250},
    {"UTF-8 broken at the end", "\xC5\xBC\xC5", "ĹĽĹ", TextEncoding::Cp1250},
    {"BOM only", "\xEF\xBB\xBF", "", TextEncoding::Utf8Bom},
    {"BOM and a stray byte",
     "\xEF\xBB\xBF"
     "a\xFFz",
     "a\xEF\xBF\xBDz", TextEncoding::Utf8Bom},
    {"UTF-16 LE, odd last byte", std::string("\xFF\xFE\x41\x00\x7C\x01\x42", 7), "Aż\xEF\xBF\xBD",
     TextEncoding::Utf16Le},
    {"UTF-16 BE, lone surrogate", std::string("\xFE\xFF\xD8\x00\x00\x41", 6),
     "\xEF\xBF\xBD"
     "A",
     TextEncoding::Utf16Be},
    {"UTF-16 LE, pair", std::string("\xFF\xFE\x3D\xD8\x04\xDC", 6), "\xF0\x9F\x90\x84",
     TextEncoding::Utf16Le},
};

class Decodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decodes, ReadAsTheRulesSay) {
    const DecodedText text = decodeText(GetParam().bytes);
    EXPECT_EQ(text.utf8, GetParam().utf8);
    EXPECT_EQ(text.encoding, GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(Files, Decodes, ::testing::ValuesIn(kDecodes),
                         [](const ::testing::TestParamInfo<DecodeCase>& param) {
                             std::string n = param.param.name;
                             // GoogleTest takes letters, digits and underscores in a test name, so
                             // "UTF-16 LE, pair" becomes "UTF_16_LE__pair". Names must still
                             // differ after this.
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(EncodeText, EveryEncodingReadsBackAsWritten) {
    const std::string text = "Núñez, Żółw 🐄\r\n";
    for (TextEncoding e : {TextEncoding::Utf8Bom, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        const DecodedText back = decodeText(encodeText(text, e));
        EXPECT_EQ(back.utf8, text);
        EXPECT_EQ(back.encoding, e);
    }
    // Compares the text alone: without a mark the encoding is inferred, and pure ASCII would come
    // back as Cp1250.
    EXPECT_EQ(decodeText(encodeText(text, TextEncoding::Utf8)).utf8, text);
    EXPECT_FALSE(fitsCp1250(text));
    EXPECT_TRUE(fitsCp1250("Żółw €"));
}

}  // namespace
}  // namespace kv
