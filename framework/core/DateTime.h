#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Moments are day numbers counted from 30 December 1899, the time of day being the fraction.
using TDateTime = double;

// Stands for "no date" in registry records and for a date parameter that is not given.
inline constexpr TDateTime NoDate = -700000.0;

inline bool isNoDate(TDateTime d) {
    return d <= NoDate + 0.5;
}

struct DateParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool isValidDate(int year, int month, int day);
// Throws ConversionError for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
std::optional<TDateTime> tryEncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// True for a moment from 0001-01-01 to 9999-12-31 (not for NoDate, infinities or NaN).
bool isCalendarMoment(TDateTime moment);
// A moment that is no calendar moment decodes as all zeros.
DateParts DecodeDateTime(TDateTime moment);
void DecodeDate(TDateTime moment, int& year, int& month, int& day);

// The local calendar day and moment of the machine's clock.
TDateTime Today();
TDateTime Now();

// "yyyy-mm-dd"; an empty text for NoDate and for any other moment outside the calendar.
std::string formatDate(TDateTime d);
// "yyyy-mm-dd hh:nn:ss"; an empty text for NoDate and for any other moment outside the calendar.
std::string formatDateTime(TDateTime d);

// Reads "yyyy-mm-dd", optionally followed by "T" (or a space) and "hh:mm[:ss[.fff...]]",
// with an optional zone suffix ("Z", "+hh:mm") that is ignored. Anything else gives nullopt.
std::optional<TDateTime> parseIsoDate(std::string_view text);

}  // namespace kv
