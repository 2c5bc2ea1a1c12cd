/*
 * Turns loosely typed dates and times into checked parts and writes them back in a fixed form, and
 * adapts locale format strings for display. Parsing works on the digit runs alone, so whatever
 * stands between the numbers serves as a separator. DateText and TimeText call their parser first
 * and pass its refusal on as an empty result. The two format functions share ForEachRun, which
 * finds the letter runs while they copy the text between them.
 */
#include "ui/core/DateTimeText.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace trevallo {

namespace {

// Anything that is not a digit ends a run, a minus sign included, so "7-4-05" gives 7, 4, 5. A run
// of more than six digits becomes -1, which keeps std::stoi from overflowing and fails the
// callers' range checks.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        // A run too long for any field is no valid number.
        numbers.push_back(i - start > 6 ? -1 : std::stoi(text.substr(start, i - start)));
    }
    return numbers;
}

bool Blank(const std::string& text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Cut(std::string text, size_t length) {
    if (text.size() > length) text.resize(length);
    return text;
}

// The trailing "AM" or "PM", any case: 'A', 'P' or 0.
char Meridiem(const std::string& text) {
    size_t end = text.find_last_not_of(" \t");
    if (end == std::string::npos || end < 1) return 0;
    char m = static_cast<char>(std::toupper(static_cast<unsigned char>(text[end])));
    char ap = static_cast<char>(std::toupper(static_cast<unsigned char>(text[end - 1])));
    if (m != 'M' || (ap != 'A' && ap != 'P')) return 0;
    return ap;
}

}  // namespace

std::optional<DateParts> ParseDateText(const std::string& text, DateParts today) {
    if (Blank(text)) return today;
    std::vector<int> n = Numbers(text);
    if (n.size() < 3) return std::nullopt;
    // The text's order is month, day, year, while DateParts starts with the year: "7/4/05" becomes
    // {5, 7, 4} and then year 2005. Numbers past the third are ignored.
    DateParts date{n[2], n[0], n[1]};
    // The lower bound keeps the -1 of an overlong run from turning into 1999.
    if (date.year >= 0 && date.year < 100) date.year += date.year < 80 ? 2000 : 1900;
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
    bool thirty = date.month == 4 || date.month == 6 || date.month == 9 || date.month == 11;
    if ((thirty && date.day > 30) || (date.month == 2 && date.day > 29)) return std::nullopt;
    if (date.year <= 1900 || date.year >= 2080) return std::nullopt;
    return date;
}

std::optional<std::string> DateText(const std::string& text, DateParts today, size_t length) {
    std::optional<DateParts> date = ParseDateText(text, today);
    if (!date) return std::nullopt;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date->month, date->day, date->year);
    return Cut(buffer, length);
}

std::optional<ParsedTime> ParseTimeText(const std::string& text, TimeParts now) {
    if (Blank(text)) return ParsedTime{now, false};
    char meridiem = Meridiem(text);
    std::vector<int> n = Numbers(text);
    if (n.empty()) return std::nullopt;
    // Missing fields become zero and numbers past the fourth are dropped, so "9 pm" is read as
    // 9:00:00.00.
    n.resize(4, 0);
    TimeParts time{n[0], n[1], n[2], n[3]};
    if (meridiem) {
        if (time.hour < 1 || time.hour > 12) {
            // "00:15 am" is a quarter past midnight; "13:00 pm" is no time at all.
            if (!(time.hour == 0 && meridiem == 'A')) return std::nullopt;
        }
        // Twelve is the exception on both sides: 12 pm stays 12 and 12 am becomes 0, while 9 pm
        // becomes 21.
        if (meridiem == 'P' && time.hour < 12) time.hour += 12;
        if (meridiem == 'A' && time.hour == 12) time.hour = 0;
    }
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59 || time.hundredths < 0 || time.hundredths > 99)
        return std::nullopt;
    return ParsedTime{time, meridiem != 0};
}

std::optional<std::string> TimeText(const std::string& text, TimeParts now, size_t length) {
    std::optional<ParsedTime> parsed = ParseTimeText(text, now);
    if (!parsed) return std::nullopt;
    const TimeParts& t = parsed->time;
    char buffer[32];
    // This form drops seconds and hundredths. Blank input reports no twelveHour, so the current
    // time is written in the 24-hour form.
    if (parsed->twelveHour) {
        // Hours 0 and 12 both show as 12, and 15 shows as 03.
        int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
        std::snprintf(buffer, sizeof buffer, "%02d:%02d %s", hour, t.minute, t.hour >= 12 ? "PM" : "AM");
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    }
    return Cut(buffer, length);
}

namespace {

// Calls `run(letter, count, at)` for each run of one format letter outside quotes; `at` is where
// the run begins.
template <typename Run>
void ForEachRun(const std::string& format, Run run) {
    // Each quote flips the state, so a doubled quote leaves it as it was.
    bool quoted = false;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (!quoted && std::isalpha(static_cast<unsigned char>(c))) {
            while (end < format.size() && format[end] == c)
                ++end;
            run(c, end - i, i);
        }
        i = end;
    }
}

}  // namespace

std::string WithFourDigitYears(const std::string& format) {
    std::string shown;
    size_t copied = 0;
    ForEachRun(format, [&](char letter, size_t count, size_t at) {
        // Only a run of exactly two is widened: "M/d/yy" becomes "M/d/yyyy", and a format that
        // already has "yyyy" is left alone.
        if (letter != 'y' || count != 2) return;
        shown += format.substr(copied, at - copied) + "yyyy";
        copied = at + count;
    });
    return shown + format.substr(copied);
}

std::string WithoutSeconds(const std::string& format) {
    std::string shown;
    size_t copied = 0;
    ForEachRun(format, [&](char letter, size_t count, size_t at) {
        if (letter != 's' && letter != 'z') return;
        // The separator before the seconds goes with them.
        size_t from = at;
        // Stopping at `copied` keeps text that was already handled from being copied again. In
        // "HH:mm:ss.zzz" the first cut leaves "HH:mm", and the second removes ".zzz" without
        // reaching back further. A space or quote also stops the walk, so "h:mm:ss AP" becomes
        // "h:mm AP".
        while (from > copied && !std::isalpha(static_cast<unsigned char>(format[from - 1])) &&
               format[from - 1] != ' ' && format[from - 1] != '\'')
            --from;
        shown += format.substr(copied, from - copied);
        copied = at + count;
    });
    return shown + format.substr(copied);
}

}  // namespace trevallo
