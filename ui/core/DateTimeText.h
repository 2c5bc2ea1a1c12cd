// The date and time texts of the scheduler's fields: parsed leniently, checked and written back in
// one form. Two-digit years are 2000-2079 for 00-79 and the 1900s for 80-99; a typed AM or PM counts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace trevallo {

struct DateParts {
    int year, month, day;
};
struct TimeParts {
    int hour, minute, second, hundredths;
};

// Runs of digits in the order month, day, year; empty: `today`. None when not a valid date
// (a year after 1900 and before 2080, February up to the 29th in every year).
std::optional<DateParts> ParseDateText(const std::string& text, DateParts today);
// "%02d/%02d/%04d", cut to `length`; none when not valid.
std::optional<std::string> DateText(const std::string& text, DateParts today, size_t length = 64);

// Runs of digits hour, minute, second, hundredths, and a trailing "AM" or "PM" in any case; empty:
// `now`. The hour comes back on the 24-hour clock.
struct ParsedTime {
    TimeParts time;
    bool twelveHour;
};
std::optional<ParsedTime> ParseTimeText(const std::string& text, TimeParts now);
// The 12-hour form "%02d:%02d AM" when AM or PM was typed, else "%02d:%02d:%02d.%02d"; cut to
// `length`; none when not valid.
std::optional<std::string> TimeText(const std::string& text, TimeParts now, size_t length = 64);

// The formats the date and time fields show, made from the locale's (Qt's format letters): a date
// with four-digit years, so that a typed year is never taken for another century, and a time
// without seconds. Quoted text stays as it is.
std::string WithFourDigitYears(const std::string& format);
std::string WithoutSeconds(const std::string& format);

// The range the date fields accept.
inline constexpr DateParts kFirstDate{1998, 7, 1};
inline constexpr DateParts kLastDate{2037, 12, 31};

}  // namespace trevallo
