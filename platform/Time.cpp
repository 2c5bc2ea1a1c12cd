#include "platform/Time.h"

#include <chrono>
#include <cstdlib>

namespace {

// With TZ unset the C library looks at /etc/localtime again (a stat) on every strftime and mktime;
// naming the default zone file makes it read the zone once. Done while the process loads, before
// any thread could read the environment.
const bool s_zoneNamed = [] {
    if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
    tzset();
    return true;
}();

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    m_time = mktime(&t);
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<int64_t>(time(nullptr)));
}

struct tm CTime::Local() const {
    struct tm t = {};
    time_t tt = static_cast<time_t>(m_time);
    localtime_r(&tt, &t);
    return t;
}

std::string CTime::Format(const char* format) const {
    struct tm t = Local();
    char buffer[256];
    size_t n = strftime(buffer, sizeof buffer, format, &t);
    return std::string(buffer, n);
}

std::string CTime::FormatDateTime(bool seconds) const {
    return Format("%x") + " " + Format(seconds ? "%H:%M:%S" : "%H:%M");
}

DWORD GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<DWORD>(ms.count());
}
