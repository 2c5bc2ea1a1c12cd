// Calendar times as the records keep them (seconds since 1970, 32-bit in images) and the
// 32-bit millisecond tick count that wraps every 49.7 days.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/Types.h"

class CTimeSpan {
  public:
    constexpr CTimeSpan() = default;
    constexpr explicit CTimeSpan(int64_t seconds) : m_span(seconds) {}
    constexpr CTimeSpan(int64_t days, int hours, int minutes, int seconds)
        : m_span(((days * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    constexpr int64_t GetTotalSeconds() const { return m_span; }
    constexpr int64_t GetTotalMinutes() const { return m_span / 60; }
    constexpr int64_t GetTotalHours() const { return m_span / 3600; }
    constexpr int64_t GetDays() const { return m_span / 86400; }
    constexpr int GetHours() const { return static_cast<int>(m_span / 3600 % 24); }
    constexpr int GetMinutes() const { return static_cast<int>(m_span / 60 % 60); }
    constexpr int GetSeconds() const { return static_cast<int>(m_span % 60); }

    constexpr auto operator<=>(const CTimeSpan&) const = default;
    constexpr CTimeSpan operator+(CTimeSpan o) const { return CTimeSpan(m_span + o.m_span); }
    constexpr CTimeSpan operator-(CTimeSpan o) const { return CTimeSpan(m_span - o.m_span); }

  private:
    int64_t m_span = 0;
};

class CTime {
  public:
    constexpr CTime() = default;
    constexpr explicit CTime(int64_t t) : m_time(t) {}
    // Local calendar time; fields as for struct tm but with a real year and month 1-12.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();

    constexpr int64_t GetTime() const { return m_time; }
    int GetYear() const { return Local().tm_year + 1900; }
    int GetMonth() const { return Local().tm_mon + 1; }
    int GetDay() const { return Local().tm_mday; }
    int GetHour() const { return Local().tm_hour; }
    int GetMinute() const { return Local().tm_min; }
    int GetSecond() const { return Local().tm_sec; }
    int GetDayOfWeek() const { return Local().tm_wday + 1; }  // 1 = Sunday

    // strftime of the local time.
    std::string Format(const char* format) const;
    // The short date and the time of day, with seconds when asked: how logs and reports date lines.
    std::string FormatDateTime(bool seconds) const;

    constexpr auto operator<=>(const CTime&) const = default;
    constexpr CTimeSpan operator-(CTime o) const { return CTimeSpan(m_time - o.m_time); }
    constexpr CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTotalSeconds()); }
    constexpr CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTotalSeconds()); }

    struct tm Local() const;

  private:
    int64_t m_time = 0;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like the platform's tick count.
DWORD GetTickCount();
// Tick differences survive the wrap when taken as unsigned 32-bit subtraction.
inline DWORD TicksSince(DWORD start) {
    return GetTickCount() - start;
}
