#include "shared/records/LogRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shared/records/LogEvent.h"

namespace {

// Three numbers separated by single characters, as "%02d/%02d/%04d" and "%02d:%02d:%02d" write them.
bool ParseTriple(const std::string& text, int& a, int& b, int& c) {
    return std::sscanf(text.c_str(), "%d%*c%d%*c%d", &a, &b, &c) == 3;
}

int FullYear(int year) {
    if (year >= 90 && year <= 99) year += 1900;
    if (year >= 0 && year <= 29) year += 2000;
    return std::clamp(year, 1998, 2030);
}

}  // namespace

void CLogRecord::Parse(std::string_view line) {
    *this = CLogRecord();
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t tab = line.find('\t', start);
        parts.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    int month, day, year, hour, minute, second;
    if (parts.size() > 1 && ParseTriple(parts[0], month, day, year) &&
        ParseTriple(parts[1], hour, minute, second))
        m_time = CTime(FullYear(year), month, day, hour, minute, second);
    if (parts.size() > 2) m_client = parts[2];
    if (parts.size() > 3) m_user = parts[3];
    if (parts.size() > 4) m_number = static_cast<int32_t>(std::strtoul(parts[4].c_str(), nullptr, 10));
    if (parts.size() > 5) m_event = LogEventCode(parts[5]);
    for (size_t i = 6; i < parts.size() && m_fields.size() < kMaxFields; ++i)
        if (!parts[i].empty()) m_fields.push_back(parts[i]);
}

const std::string& CLogRecord::GetField(int index) const {
    static const std::string empty;
    return index >= 0 && index < GetFieldCount() ? m_fields[static_cast<size_t>(index)] : empty;
}
