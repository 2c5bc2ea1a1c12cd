// The events of the log and audit files: their codes and the texts the lines carry.
#pragma once

#include <cstdint>
#include <string_view>

enum LogEvent : uint32_t {
    kLogFirstEvent = 1,
    kLogCreated = 2,
    kLogServerConnect = 3,
    kLogRequest = 4,
    kLogTraffic = 6,
    kLogTerminated = 7,
    kLogBannedAccess = 8,
    kLogBypassBannedSite = 9,
    kLogLogin = 20,
    kLogLogout = 21,
    kLogModify = 22,
    kLogAuthorizationFailure = 23,
    kLogServiceStart = 24,
    kLogServiceStop = 25,
    kLogServiceError = 26,
};

// The line text of a code; empty for a code without one.
std::string_view LogEventText(uint32_t code);
// The code of a line text, ignoring case; 0 for a text without one.
uint32_t LogEventCode(std::string_view text);
