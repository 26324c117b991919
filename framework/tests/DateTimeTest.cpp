/*
 * Checks dates kept as a double, where the whole part counts days from 1899-12-30 and the fraction
 * is the time of day. The tests encode calendar dates, decode them again, and format and parse ISO
 * text, with limits at 0001-01-01 and 9999-12-31. Bad input shows up in different ways:
 * tryEncodeDate and parseIsoDate give an empty result, EncodeDate throws, and the formatting
 * functions return empty text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"

namespace kv {
namespace {

struct DayCase {
    int y, m, d;
    double serial;
};

// Serial numbers as every spreadsheet and the registry's other clients count them.
const DayCase kDays[] = {
    {1899, 12, 30, 0},     {1899, 12, 29, -1},   {1900, 1, 1, 2},         {1900, 3, 1, 61},
    {2000, 1, 1, 36526},   {2000, 2, 29, 36585}, {2024, 1, 1, 45292},     {2024, 2, 29, 45351},
    {2024, 12, 31, 45657}, {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
};

class DayNumbers : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayNumbers, EncodeAndDecodeRoundTrip) {
    const DayCase& c = GetParam();
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

INSTANTIATE_TEST_SUITE_P(Calendar, DayNumbers, ::testing::ValuesIn(kDays));

TEST(DateModel, ImpossibleDatesAreRefused) {
    EXPECT_FALSE(tryEncodeDate(2023, 2, 29));
    EXPECT_FALSE(tryEncodeDate(1900, 2, 29));  // no leap year, whatever spreadsheets say
    EXPECT_TRUE(tryEncodeDate(2000, 2, 29));
    EXPECT_FALSE(tryEncodeDate(2024, 4, 31));
    EXPECT_FALSE(tryEncodeDate(2024, 0, 1));
    EXPECT_FALSE(tryEncodeDate(0, 1, 1));
    EXPECT_THROW(EncodeDate(2024, 13, 1), ConversionError);
}

TEST(DateModel, TimeIsTheFractionAndDecodesBack) {
    // 18:45:30.250 is 67530.25 / 86400 of a day, which a double holds inexactly, yet the
    // milliseconds must come back as 250.
    const TDateTime t = EncodeDate(2024, 3, 15) + EncodeTime(18, 45, 30, 250);
    const DateParts p = DecodeDateTime(t);
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.day, 15);
    EXPECT_EQ(p.hour, 18);
    EXPECT_EQ(p.minute, 45);
    EXPECT_EQ(p.second, 30);
    EXPECT_EQ(p.msec, 250);
    EXPECT_EQ(formatDateTime(t), "2024-03-15 18:45:30");
}

TEST(DateModel, LastMillisecondOfADayStaysOnThatDay) {
    // This is less than 0.001 ms short of midnight, so plain rounding to milliseconds would reach
    // 24:00; the result must stay at 23:59:59.
    const DateParts p = DecodeDateTime(EncodeDate(2024, 3, 15) + 0.99999999999);
    EXPECT_EQ(p.day, 15);
    EXPECT_EQ(p.hour, 23);
    EXPECT_EQ(p.second, 59);
}

TEST(DateModel, BeforeTheEpochTheFractionStillCountsFromMidnight) {
    // The whole part -1 is 1899-12-29, and the size of the fraction, 0.25, gives 06:00. Rounding
    // down instead would split the value into -2 and 0.75, which is 18:00 on 28 December.
    const DateParts p = DecodeDateTime(-1.25);
    EXPECT_EQ(p.year, 1899);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.hour, 6);
}

TEST(DateModel, NoDateFormatsAsEmptyText) {
    EXPECT_EQ(formatDate(NoDate), "");
    EXPECT_EQ(formatDateTime(NoDate), "");
    EXPECT_TRUE(isNoDate(NoDate));
    EXPECT_FALSE(isNoDate(EncodeDate(1, 1, 1)));
    EXPECT_EQ(formatDate(EncodeDate(2024, 2, 9) + 0.75), "2024-02-09");
}

TEST(DateModel, MomentsOutsideTheCalendarFormatAsEmptyText) {
    // 2958466 is the day after 9999-12-31 and -693594 the day before 0001-01-01. NaN needs care
    // because it compares false with both limits.
    for (double bad : {1e20, -1e20, 2958466.0, -693594.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(formatDate(bad), "") << bad;
        EXPECT_EQ(formatDateTime(bad), "") << bad;
        EXPECT_EQ(DecodeDateTime(bad).year, 0) << bad;
    }
    // The last day is valid up to its midnight, so a limit of "not above 2958465" would be too
    // strict.
    EXPECT_EQ(formatDate(2958465.999), "9999-12-31");
}

struct ParseCase {
    const char* text;
    double expected;  // -1: the text must be refused
};

const ParseCase kParse[] = {
    {"2024-03-15", 45366.0},
    {"2024-03-15T12:00", 45366.5},
    {"2024-03-15T12:00:00", 45366.5},
    {"2024-03-15 06:00:00", 45366.25},
    {"2024-03-15T18:00:00.000", 45366.75},
    {"2024-03-15T18:00:00Z", 45366.75},
    {"2024-03-15T18:00:00+01:00", 45366.75},
    {"1899-12-30", 0.0},
    {"", -1},
    {"2024-3-15", -1},
    {"24-03-15", -1},
    {"2024/03/15", -1},
    {"2024-02-30", -1},
    {"2024-13-01", -1},
    {"2024-03-15X", -1},
    {"2024-03-15T", -1},
    {"2024-03-15T25:00", -1},
    {"2024-03-15T12:60", -1},
    {"2024-03-15T12:00:00.", -1},
    {"2024-03-15T12:00:00 junk", -1},
    {"abcd-ef-gh", -1},
};

class ParseIsoDate : public ::testing::TestWithParam<ParseCase> {};

// A zone suffix is accepted but does not shift the time: 18:00:00Z and 18:00:00+01:00 both expect
// 45366.75, three quarters of the day.
TEST_P(ParseIsoDate, ReadsOrRefuses) {
    const auto r = parseIsoDate(GetParam().text);
    // Zero is a real result (1899-12-30), so the test is for negative values; a date before that
    // day cannot be listed in this table as readable.
    if (GetParam().expected < 0) {
        EXPECT_FALSE(r) << GetParam().text;
    } else {
        ASSERT_TRUE(r) << GetParam().text;
        EXPECT_DOUBLE_EQ(*r, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseIsoDate, ::testing::ValuesIn(kParse));

TEST(DateModel, FormattedDateParsesBack) {
    // The range starts at 1898-01-29, before day 0. Comparing the optional with a number also
    // fails when the parse gave nothing.
    for (double serial = -700.0; serial < 80000.0; serial += 997.0)
        EXPECT_EQ(parseIsoDate(formatDate(serial)), serial) << serial;
}

TEST(DateModel, MillisecondsAreRead) {
    // The digits after the point are a decimal fraction: .5 is 500 ms, not 5.
    const auto r = parseIsoDate("2024-03-15T00:00:01.5");
    ASSERT_TRUE(r);
    EXPECT_EQ(DecodeDateTime(*r).msec, 500);
    EXPECT_EQ(DecodeDateTime(*r).second, 1);
}

TEST(DateModel, TodayHasNoTime) {
    const TDateTime t = Today();
    EXPECT_EQ(t, static_cast<double>(static_cast<long long>(t)));
    EXPECT_GT(t, EncodeDate(2020, 1, 1));
}

}  // namespace
}  // namespace kv
