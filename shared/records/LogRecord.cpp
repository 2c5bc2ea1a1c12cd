#include "shared/records/LogRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shared/records/LogEvent.h"

namespace {

// One number as "%d" reads it: blanks, a sign, digits (kept within int).
bool ReadNumber(std::string_view& text, int& value) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t first = i;
    int64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        number = std::min<int64_t>(number * 10 + (text[i] - '0'), INT32_MAX);
    if (i == first) return false;
    value = static_cast<int>(negative ? -number : number);
    text.remove_prefix(i);
    return true;
}

// Three numbers separated by single characters, as "%02d/%02d/%04d" and "%02d:%02d:%02d" write them.
bool ParseTriple(std::string_view text, int& a, int& b, int& c) {
    for (int* value : {&a, &b}) {
        if (!ReadNumber(text, *value) || text.empty()) return false;
        text.remove_prefix(1);
    }
    return ReadNumber(text, c);
}

int FullYear(int year) {
    if (year >= 90 && year <= 99) year += 1900;
    if (year >= 0 && year <= 29) year += 2000;
    return std::clamp(year, 1998, 2030);
}

// The local time of a stamp. A file's lines share few days, and the zone's rules are looked up for
// each new day only: on a day of 24 hours every time is its midnight plus the time of day.
CTime LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct Day {
        int year = -1, month = -1, day = -1;
        int64_t midnight = 0;
        bool regular = false;
        std::string zone;
    };
    thread_local Day cached;
    const char* tz = std::getenv("TZ");
    std::string_view zone = tz ? tz : "";
    bool inDay = hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
    if (!inDay) return CTime(year, month, day, hour, minute, second);
    if (cached.year != year || cached.month != month || cached.day != day || cached.zone != zone) {
        int64_t midnight = CTime(year, month, day, 0, 0, 0).GetTime();
        cached = {year,
                  month,
                  day,
                  midnight,
                  CTime(year, month, day + 1, 0, 0, 0).GetTime() - midnight == 86400 &&
                      CTime(midnight).GetHour() == 0,
                  std::string(zone)};
    }
    if (!cached.regular) return CTime(year, month, day, hour, minute, second);
    return CTime(cached.midnight + (hour * 60 + minute) * 60 + second);
}

}  // namespace

void CLogRecord::Parse(std::string_view line) {
    *this = CLogRecord();
    size_t index = 0;
    std::string_view date;
    int month, day, year, hour, minute, second;
    for (size_t start = 0;; ++index) {
        size_t tab = line.find('\t', start);
        std::string_view part = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
        if (index == 0) date = part;
        if (index == 1 && ParseTriple(date, month, day, year) && ParseTriple(part, hour, minute, second))
            m_time = LocalTime(FullYear(year), month, day, hour, minute, second);
        if (index == 2) m_client = part;
        if (index == 3) m_user = part;
        if (index == 4) m_number = static_cast<int32_t>(std::strtoul(std::string(part).c_str(), nullptr, 10));
        if (index == 5) m_event = LogEventCode(part);
        if (index >= 6 && !part.empty() && m_fields.size() < kMaxFields) m_fields.emplace_back(part);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
}

const std::string& CLogRecord::GetField(int index) const {
    static const std::string empty;
    return index >= 0 && index < GetFieldCount() ? m_fields[static_cast<size_t>(index)] : empty;
}
