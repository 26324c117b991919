/*
 * Table tests for the small text, number, date, cursor and plural helpers. Most rows sit on a
 * border: characters against bytes, a width limit, input that is no number, a count such as 12 or
 * 22. The cursor tests share one nesting count and one hook across the process, so each has to
 * leave the count at zero and the hook empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/Codepage.h"
#include "framework/core/PolishPlural.h"
#include "framework/core/Utils.h"

namespace kv {
namespace {

struct UpperCase {
    const char* text;
    const char* upper;
};

const UpperCase kUpper[] = {
    {"żółw", "ŻÓŁW"},
    {"zażółć gęślą jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"},
    {"ąćęłńóśźż", "ĄĆĘŁŃÓŚŹŻ"},
    {"kv_dsb.exe", "KV_DSB.EXE"},
    {"ŻÓŁW 123 _-", "ŻÓŁW 123 _-"},
    // Only ASCII and the nine Polish letters change.
    {"äöüéß ĺ ř", "äöüéß ĺ ř"},
    {"", ""},
};

class MyUpperCaseTable : public ::testing::TestWithParam<UpperCase> {};

TEST_P(MyUpperCaseTable, Utf8) {
    EXPECT_EQ(MyUpperCase(GetParam().text), GetParam().upper);
}

// Runs the same table through code page 1250 and back, so every row must use letters which that
// code page has.
TEST_P(MyUpperCaseTable, CodePage1250Bytes) {
    EXPECT_EQ(cp1250ToUtf8(MyUpperCaseCp1250(utf8ToCp1250(GetParam().text))), GetParam().upper);
}

INSTANTIATE_TEST_SUITE_P(Words, MyUpperCaseTable, ::testing::ValuesIn(kUpper));

TEST(MyUpperCase, LeavesBrokenUtf8BytesAlone) {
    EXPECT_EQ(MyUpperCase("a\xFF\xC5"), "A\xFF\xC5");
    // Capitals already in code page 1250 stay, bytes that look like UTF-8 lead bytes too.
    EXPECT_EQ(MyUpperCaseCp1250("\xA5\xC5\x9A"), "\xA5\xC5\x9A");
}

struct AlignCase {
    const char* text;
    // Mode 2 fills on the left, 0 on the right, 6 on both sides with the odd one on the left; 9
    // and -1 fill nothing. Width counts characters, not bytes. The prefix adds fill characters on
    // top of it: "ab" with width 5 and prefix 2 gives "--ab---".
    int mode, width, prefix;
    // Shortens a longer text to the width, keeping its start: "1234" at 3 gives "123". A width of
    // -1 cuts nothing.
    bool cut;
    char fill;
    const char* expected;
};

const AlignCase kAlign[] = {
    {"7", 2, 3, 0, true, '0', "007"},       {"1234", 2, 3, 0, true, '0', "123"},
    {"1234", 2, 3, 0, false, '0', "1234"},  {"1", 2, 3, 0, true, '0', "001"},
    {"ab", 6, 5, 0, false, '*', "**ab*"},   {"ab", 6, 6, 0, false, '*', "**ab**"},
    {"ab", 0, 5, 0, false, '.', "ab..."},   {"ab", 9, 5, 0, false, '.', "ab"},
    {"ab", 0, 5, 2, false, '-', "--ab---"}, {"ab", 0, 300, 2, false, '-', "--ab"},
    {"ab", 0, 249, 2, false, '-', "--ab"},  // 251 is over the limit
    {"ab", -1, 5, 1, false, '-', "-ab"},    {"ab", 0, -1, 1, true, '-', "-ab"},
    {"abcdef", 0, 3, 1, true, '-', "-abc"}, {"łąka", 2, 6, 0, true, ' ', "  łąka"},
    {"źdźbło", 0, 3, 0, true, ' ', "źdź"},  {"", 2, 3, 0, true, '0', "000"},
};

class AlignStrTable : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignStrTable, FillsAndCuts) {
    const AlignCase& c = GetParam();
    EXPECT_EQ(AlignStr(c.text, c.mode, c.width, c.prefix, c.cut, c.fill), c.expected)
        << c.text << " mode " << c.mode << " width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignStrTable, ::testing::ValuesIn(kAlign));

TEST(AlignStr, WidthJustAtTheLimitStillPads) {
    // 250 plus a prefix of 0 is still padded, while 249 plus 2 in the table is not.
    EXPECT_EQ(AlignStr("x", 0, 250, 0, false, '.').size(), 250u);
}

struct IntCase {
    const char* text;
    // 0 also stands for input that is no number or does not fit, such as "12a" or 99999999999, so
    // a caller cannot tell it from a real zero.
    int expected;
};

const IntCase kInts[] = {
    {" 1 234 ", 1234},
    {"1\xC2\xA0"
     "234",
     1234},
    {"12a", 0},
    {"", 0},
    {"   ", 0},
    {"-15", -15},
    {"- 15", -15},
    {"$FF", 255},
    {"$0a", 10},
    {"0x1F", 31},
    {"1.5", 0},
    {"1,5", 0},
    {"99999999999", 0},
    {"\t42\n", 42},
};

class MyStrToIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(MyStrToIntTable, NeverFails) {
    EXPECT_EQ(MyStrToInt(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, MyStrToIntTable, ::testing::ValuesIn(kInts));

TEST(Get_Only_Date, DropsTheTimeOfDay) {
    const TDateTime day = EncodeDate(2024, 6, 1);
    EXPECT_EQ(Get_Only_Date(day + 0.5), day);
    EXPECT_EQ(Get_Only_Date(day + 0.99999), day);
    EXPECT_EQ(Get_Only_Date(day), day);
    // The fraction is dropped towards zero; rounding down would give -2.
    EXPECT_EQ(Get_Only_Date(-1.25), -1.0);
    EXPECT_EQ(Get_Only_Date(NoDate), NoDate);
}

TEST(HourglassCursor, NestedCallsSwitchOnlyAtTheOuterLevel) {
    std::vector<bool> calls;
    SetHourglassCursorHook([&](bool busy) { calls.push_back(busy); });
    MyShowHourglassCursor();
    {
        HourglassCursor inner;
        MyShowHourglassCursor();
        MyHideHourglassCursor();
        // One from the outer show and one from `inner`; the pair in between cancels out.
        EXPECT_EQ(HourglassCursorDepth(), 2);
    }
    // The depth is back to 1 here, so the hook has heard of the first show and nothing since.
    EXPECT_EQ(calls, std::vector<bool>{true});
    MyHideHourglassCursor();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(HourglassCursorDepth(), 0);

    // An unmatched hide must not leave the count below zero, or the next show would do nothing.
    MyHideHourglassCursor();
    MyShowHourglassCursor();
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
    MyHideHourglassCursor();
    // The hook holds a reference to `calls`, which ends with this test, so it must not stay
    // installed.
    SetHourglassCursorHook(nullptr);
}

TEST(HourglassCursor, WorksWithoutAHook) {
    SetHourglassCursorHook(nullptr);
    {
        HourglassCursor c;
        EXPECT_EQ(HourglassCursorDepth(), 1);
    }
    EXPECT_EQ(HourglassCursorDepth(), 0);
}

}  // namespace
}  // namespace kv

// Nominative forms after a count, and the genitive ("dla N ...") with one form past 1.
TEST(PolishCounted, FollowsTheCount) {
    // The singular goes with 1 alone, not 21 or 1001. Endings 2 to 4 take the second form (22,
    // 104), but 12, 14 and 112 take the third.
    struct Case {
        long long n;
        const char* nominative;
        const char* genitive;
    } cases[] = {
        {0, "zwierząt", "zwierząt"},    {1, "zwierzę", "zwierzęcia"},   {2, "zwierzęta", "zwierząt"},
        {4, "zwierzęta", "zwierząt"},   {5, "zwierząt", "zwierząt"},    {11, "zwierząt", "zwierząt"},
        {12, "zwierząt", "zwierząt"},   {14, "zwierząt", "zwierząt"},   {21, "zwierząt", "zwierząt"},
        {22, "zwierzęta", "zwierząt"},  {104, "zwierzęta", "zwierząt"}, {112, "zwierząt", "zwierząt"},
        {1001, "zwierząt", "zwierząt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(kv::polishCounted(c.n, "zwierzę", "zwierzęta", "zwierząt"), c.nominative);
        // The genitive has one form past 1, so the same word is passed for both plural places.
        EXPECT_EQ(kv::polishCounted(c.n, "zwierzęcia", "zwierząt", "zwierząt"), c.genitive);
    }
}
