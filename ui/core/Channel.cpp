/*
 * Formats bare codes and named settings as text and passes each to SendText, whose result is
 * returned.
 */
#include "ui/core/Channel.h"

#include "platform/Format.h"

bool CChannel::SendCode(int32_t code) {
    return SendText(Format("%d", code));
}

bool CChannel::RequestSetting(int32_t code, bool integer, const std::string& name) {
    return SendText(Format("%d %d%s", code, integer ? 1 : 0, name.c_str()));
}

// Code 5, name "Port" and value 80 go out as "5 Port 180".
bool CChannel::SetSettingInt(int32_t code, const std::string& name, int32_t value) {
    return SendText(Format("%d %s %d%d", code, name.c_str(), 1, value));
}

bool CChannel::SetSettingText(int32_t code, const std::string& name, const std::string& value) {
    return SendText(Format("%d %s %d%s", code, name.c_str(), 0, value.c_str()));
}
