#include "framework/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "framework/core/Errors.h"
#include "framework/core/Platform.h"

namespace kv {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, which keeps yoe within 0
    // to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 0 for March, 31 for
    // April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the count at 1970-01-01: that date has
    // era 4 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The reverse of daysFromCivil, with the same eras and March years.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365, or the last days of a four-year span would
    // fall into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula: day 306 gives month 10, which is January, and the year then goes
    // up by one.
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochShift = -25569;

// Takes exactly `count` digits, with no sign or blank, so "2024-1-5" fails at its month. On
// failure pos and out stay as they were.
bool readDigits(std::string_view s, size_t& pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

}  // namespace

bool isValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

std::optional<TDateTime> tryEncodeDate(int year, int month, int day) {
    if (!isValidDate(year, month, day)) return std::nullopt;
    // Subtracting the negative shift adds 25569, so 1970-01-01 becomes 25569.
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kEpochShift);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (auto d = tryEncodeDate(year, month, day)) return *d;
    // Impossible values reach this text, so the buffer has room for three full-length negative
    // ints.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    throw ConversionError("data", buf);
}

// The fields are not range-checked; 6:00 gives 21600000 / 86400000 = 0.25, and 24 hours would give
// a whole day.
TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

bool isCalendarMoment(TDateTime moment) {
    // 0001-01-01 up to the end of 9999-12-31; NaN fails both comparisons.
    return moment >= -693593.0 && moment < 2958466.0;
}

DateParts DecodeDateTime(TDateTime moment) {
    DateParts p;
    // This must come before the cast below, since converting NaN or a huge double to an integer is
    // undefined.
    if (!isCalendarMoment(moment)) return p;
    // As in the classic day-number model, the fraction counts forwards from midnight even for
    // days before the epoch: -1.25 is 29 December 1899, 06:00.
    const double whole = std::trunc(moment);
    double frac = std::fabs(moment - whole);
    civilFromDays(static_cast<long long>(whole) + kEpochShift, p.year, p.month, p.day);
    long long ms = std::llround(frac * 86400000.0);
    // A fraction such as 0.9999999999 rounds up to a full day; it is held at 23:59:59.999, because
    // the date is already fixed and the hour would read 24.
    if (ms >= 86400000LL) ms = 86399999LL;
    p.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

void DecodeDate(TDateTime moment, int& year, int& month, int& day) {
    const DateParts p = DecodeDateTime(moment);
    year = p.year;
    month = p.month;
    day = p.day;
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = platform::localTime(seconds);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

TDateTime Today() {
    return std::floor(Now());
}

std::string formatDate(TDateTime d) {
    // Outside the calendar the fields decode as zeros, which would print as "0000-00-00".
    if (isNoDate(d) || !isCalendarMoment(d)) return {};
    const DateParts p = DecodeDateTime(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

// Milliseconds are cut off, not rounded.
std::string formatDateTime(TDateTime d) {
    if (isNoDate(d) || !isCalendarMoment(d)) return {};
    const DateParts p = DecodeDateTime(d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

std::optional<TDateTime> parseIsoDate(std::string_view s) {
    size_t pos = 0;
    int y = 0, m = 0, d = 0;
    // Each length test stands before the s[pos++] it guards, so the order of the conditions
    // matters.
    if (!readDigits(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' || !readDigits(s, pos, 2, m) ||
        pos >= s.size() || s[pos++] != '-' || !readDigits(s, pos, 2, d))
        return std::nullopt;
    auto date = tryEncodeDate(y, m, d);
    if (!date) return std::nullopt;
    if (pos == s.size()) return date;
    if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    ++pos;
    int hh = 0, mi = 0, ss = 0, ms = 0;
    if (!readDigits(s, pos, 2, hh) || pos >= s.size() || s[pos++] != ':' || !readDigits(s, pos, 2, mi))
        return std::nullopt;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readDigits(s, pos, 2, ss)) return std::nullopt;
        if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            int digits = 0;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                // Only three digits count, which also keeps ms from overflowing on a long
                // fraction: ".1239" gives 123.
                if (digits < 3) ms = ms * 10 + (s[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0) return std::nullopt;
            // Short fractions are scaled up: ".5" reads as 5 and becomes 500.
            for (int i = digits; i < 3; ++i) ms *= 10;
        }
    }
    if (hh > 23 || mi > 59 || ss > 59) return std::nullopt;
    // A zone suffix is accepted and ignored: the registry writes local times.
    if (pos < s.size()) {
        const std::string_view zone = s.substr(pos);
        const bool utc = zone == "Z";
        const bool offset = (zone[0] == '+' || zone[0] == '-') && zone.size() >= 3 &&
                            zone.find_first_not_of("0123456789:", 1) == std::string_view::npos;
        if (!utc && !offset) return std::nullopt;
    }
    // The clock time is taken as written: "12:30+02:00" gives 12:30.
    return *date + EncodeTime(hh, mi, ss, ms);
}

}  // namespace kv
