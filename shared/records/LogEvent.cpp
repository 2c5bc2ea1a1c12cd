#include "shared/records/LogEvent.h"

#include "platform/Format.h"

namespace {

struct EventText {
    uint32_t code;
    std::string_view text;
};

constexpr EventText kEvents[] = {
    {kLogFirstEvent, "First Event"},
    {kLogCreated, "Created"},
    {kLogServerConnect, "Server Connect"},
    {kLogRequest, "Request"},
    {kLogTraffic, "Traffic"},
    {kLogTerminated, "Terminated"},
    {kLogBannedAccess, "Banned Access"},
    {kLogBypassBannedSite, "Bypass Banned Site"},
    {kLogLogin, "Login"},
    {kLogLogout, "Logout"},
    {kLogModify, "Modify"},
    {kLogAuthorizationFailure, "Authorization Failure"},
    {kLogServiceStart, "Service Start"},
    {kLogServiceStop, "Service Stop"},
    {kLogServiceError, "Service Error"},
};

}  // namespace

std::string_view LogEventText(uint32_t code) {
    for (const EventText& event : kEvents)
        if (event.code == code) return event.text;
    return {};
}

uint32_t LogEventCode(std::string_view text) {
    for (const EventText& event : kEvents)
        if (EqualsNoCase(event.text, text)) return event.code;
    return 0;
}
