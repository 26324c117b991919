#include <gtest/gtest.h>

#include <cctype>

#include "framework/core/Utf8.h"

namespace kv {
namespace {

// Length and cut count the same characters: a well-formed sequence is one, and so is every byte
// that does not start one (a stray continuation, a lead without its continuations).
struct Counted {
    const char* name;
    std::string text;
    std::size_t length;
    std::size_t cutTo;
    std::string cut;
};

const Counted kCounted[] = {
    {"ascii", "krowa", 5, 3, "kro"},
    {"polish letters of two bytes", "żółw", 4, 2, "żó"},
    {"three and four bytes", "€\xF0\x9F\x90\x84x", 3, 2, "€\xF0\x9F\x90\x84"},
    {"cut longer than the text", "ąb", 2, 10, "ąb"},
    {"cut to nothing", "ąb", 2, 0, ""},
    {"stray continuation byte", "a\x80\x80z", 4, 2, "a\x80"},
    {"lead cut short at the end", "ł\xC5", 2, 1, "ł"},
    {"lead before a plain byte", "\xC5z", 2, 1, "\xC5"},
};

class Utf8Counting : public ::testing::TestWithParam<Counted> {};

TEST_P(Utf8Counting, LengthAndCutAgree) {
    const Counted& c = GetParam();
    EXPECT_EQ(utf8Length(c.text), c.length);
    EXPECT_EQ(utf8Left(c.text, c.cutTo), c.cut);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Counting, ::testing::ValuesIn(kCounted), [](const auto& test) {
    std::string n = test.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A byte limit keeps whole characters only, so a cut text is never longer than the limit.
TEST(Utf8Prefix, KeepsWholeCharactersWithinTheLimit) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string kept;
    };
    const Case cases[] = {
        {"krowa", 3, "kro"},
        {"krowa", 5, "krowa"},
        {"krowa", 9, "krowa"},
        {"żółw", 3, "ż"},
        {"żółw", 4, "żó"},
        {"a€b", 3, "a"},
        {"a€b", 4, "a€"},
        {"\xF0\x9F\x90\x84z", 3, ""},
        {"a\x80\x80z", 2, "a\x80"},
        {"ł\xC5\xC5z", 3, "ł\xC5"},
        {"ąb", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8Prefix(c.text, c.maxBytes), c.kept) << c.text << " within " << c.maxBytes;
    }
}

TEST(Utf8Sequences, OnlyWellFormedOnesHaveACodePoint) {
    struct Case {
        std::string bytes;
        std::size_t length;
        char32_t codePoint;
    } cases[] = {
        {"A", 1, U'A'},
        {"ą", 2, U'ą'},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\x80", 2, InvalidCodePoint},          // overlong NUL
        {"\xE0\x80\xAF", 3, InvalidCodePoint},      // overlong "/"
        {"\xED\xA0\x80", 3, InvalidCodePoint},      // a surrogate
        {"\xF4\x90\x80\x80", 4, InvalidCodePoint},  // beyond U+10FFFF
        {"\xFF", 1, InvalidCodePoint},
        {"\x80", 1, InvalidCodePoint},
    };
    for (const Case& c : cases) {
        const Utf8Sequence s = utf8SequenceAt(c.bytes, 0);
        EXPECT_EQ(s.bytes, c.length) << c.bytes;
        EXPECT_EQ(s.codePoint, c.codePoint) << c.bytes;
    }
}

TEST(Utf8ToUtf16, RoundTripsAndReplacesEachBadByte) {
    const std::string text = "Zażółć €\xF0\x9F\x90\x84";
    const std::u16string u = utf8ToUtf16(text);
    EXPECT_EQ(u, u"Zażółć €\U0001F404");
    EXPECT_EQ(utf16ToUtf8(u), text);
    // An overlong form is two bad bytes, each its own replacement character.
    EXPECT_EQ(utf8ToUtf16("a\xC0\x80z"), u"a\uFFFD\uFFFDz");
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace kv
