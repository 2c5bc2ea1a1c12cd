#include "engine/ftpwire/FtpList.h"

#include <array>
#include <charconv>
#include <vector>

#include "platform/Format.h"

namespace ftp {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

struct Word {
    std::string_view text;
    size_t end = 0;  // where it ends in the line
};

std::vector<Word> SplitWords(std::string_view line, size_t most) {
    std::vector<Word> words;
    size_t at = 0;
    while (words.size() < most) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) break;
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        words.push_back({line.substr(at, end - at), end});
        at = end;
    }
    return words;
}

std::optional<int64_t> NumberOf(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

int MonthOf(std::string_view text) {
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (EqualsNoCase(text, kMonths[i])) return static_cast<int>(i) + 1;
    return 0;
}

// "HH:MM" into the time.
bool ReadClock(std::string_view text, ListTime& time) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    std::optional<int64_t> hour = NumberOf(text.substr(0, colon));
    std::optional<int64_t> minute = NumberOf(text.substr(colon + 1, 2));
    if (!hour || !minute || *hour > 23 || *minute > 59) return false;
    time.hour = static_cast<int>(*hour);
    time.minute = static_cast<int>(*minute);
    return true;
}

// The name is what follows the word before it and one blank.
std::string NameAfter(std::string_view line, const Word& before) {
    return before.end + 1 < line.size() ? std::string(line.substr(before.end + 1)) : std::string();
}

bool IsModeText(std::string_view text) {
    return text.size() >= 10 && std::string_view("-dlbcps").find(text[0]) != std::string_view::npos &&
           text.substr(1, 9).find_first_not_of("rwxsStTl-") == std::string_view::npos;
}

// "drwxr-xr-x 2 owner group 4096 Jan  1 12:34 name"; the group (or owner and group) may be missing.
std::optional<ListEntry> ParseUnixLine(std::string_view line) {
    std::vector<Word> words = SplitWords(line, 9);
    if (words.size() < 6 || !IsModeText(words[0].text)) return std::nullopt;
    // The date is a month name with a day and a clock or year behind it, the size just before it.
    for (size_t m = 2; m + 2 < words.size(); ++m) {
        int month = MonthOf(words[m].text);
        std::optional<int64_t> day = NumberOf(words[m + 1].text);
        std::optional<int64_t> size = NumberOf(words[m - 1].text);
        if (!month || !day || *day < 1 || *day > 31 || !size) continue;
        ListEntry entry;
        entry.time.month = month;
        entry.time.day = static_cast<int>(*day);
        std::string_view last = words[m + 2].text;
        if (std::optional<int64_t> year = NumberOf(last); year && *year >= 1900 && *year <= 9999)
            entry.time.year = static_cast<int>(*year);
        else if (!ReadClock(last, entry.time))
            continue;
        // The rest of the line, however many blanks it holds, is the name.
        std::vector<Word> all = SplitWords(line, m + 3);
        entry.name = NameAfter(line, all[m + 2]);
        entry.size = *size;
        entry.permissions = std::string(words[0].text);
        entry.isFolder = words[0].text[0] == 'd';
        entry.isLink = words[0].text[0] == 'l';
        // owner and group between the link count and the size
        if (m >= 4) entry.user = std::string(words[2].text);
        if (m >= 5) entry.group = std::string(words[3].text);
        if (entry.isLink)
            if (size_t arrow = entry.name.find(" -> "); arrow != std::string::npos) entry.name.resize(arrow);
        return entry;
    }
    return std::nullopt;
}

// "01-31-20  02:30PM       <DIR>          name" or "... 1234 name"; the year in two or four digits.
std::optional<ListEntry> ParseDosLine(std::string_view line) {
    std::vector<Word> words = SplitWords(line, 4);
    if (words.size() < 4) return std::nullopt;
    std::string_view date = words[0].text;
    if (date.size() != 8 && date.size() != 10) return std::nullopt;
    if (date[2] != '-' || date[5] != '-') return std::nullopt;
    std::optional<int64_t> month = NumberOf(date.substr(0, 2));
    std::optional<int64_t> day = NumberOf(date.substr(3, 2));
    std::optional<int64_t> year = NumberOf(date.substr(6));
    if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    ListEntry entry;
    entry.time.month = static_cast<int>(*month);
    entry.time.day = static_cast<int>(*day);
    entry.time.year = static_cast<int>(date.size() == 8 ? (*year < 70 ? 2000 + *year : 1900 + *year) : *year);
    std::string_view clock = words[1].text;
    bool pm = clock.size() > 2 && EqualsNoCase(clock.substr(clock.size() - 2), "PM");
    bool am = clock.size() > 2 && EqualsNoCase(clock.substr(clock.size() - 2), "AM");
    if (!ReadClock(am || pm ? clock.substr(0, clock.size() - 2) : clock, entry.time)) return std::nullopt;
    if ((am || pm) && entry.time.hour > 12) return std::nullopt;
    if (pm && entry.time.hour < 12) entry.time.hour += 12;
    if (am && entry.time.hour == 12) entry.time.hour = 0;
    if (words[2].text == "<DIR>") {
        entry.isFolder = true;
    } else {
        std::optional<int64_t> size = NumberOf(words[2].text);
        if (!size) return std::nullopt;
        entry.size = *size;
    }
    // The name starts at the first non-blank after the size or <DIR>.
    size_t start = line.find_first_not_of(' ', words[2].end);
    if (start == std::string_view::npos) return std::nullopt;
    entry.name = std::string(line.substr(start));
    return entry;
}

}  // namespace

std::optional<ListEntry> ParseListLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::optional<ListEntry> entry = ParseUnixLine(line);
    if (!entry) entry = ParseDosLine(line);
    if (!entry || entry->name.empty() || entry->name == "." || entry->name == "..") return std::nullopt;
    // A name is one path element: a slash or a control byte in it could reach elsewhere.
    for (char c : entry->name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    return entry;
}

}  // namespace ftp
