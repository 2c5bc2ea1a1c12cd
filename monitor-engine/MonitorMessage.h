// The parts of the connection-monitor protocol that need no connection: the frame cap, who may
// give which command, reading a record out of an object message, and the LAN test's answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shared/records/ConfigMessage.h"

class CMonitorMessage {
  public:
    // Monitor programs send short texts, small records and the LAN test's 10,240 bytes.
    static constexpr int32_t kMaxFrame = 64 * 1024;
    // The answer's header "1007 1 +" with its NUL.
    static constexpr size_t kLanTestMinimum = 9;

    // The Setup switch that must be on for a peer other than loopback to give the command; null
    // when none guards it.
    static const char* RequiredSwitch(int32_t code);
    // Commands only a program on this computer may give.
    static bool IsLoopbackOnly(int32_t code);
    static bool IsLoopbackAddress(std::string_view address);

    // The record of the command's class `cls` (T's) from an object message, with the identity its
    // header names; null when the header names another class or the image does not load.
    template <class T>
    static std::unique_ptr<T> ReadObject(std::string_view payload, const CRuntimeClass* cls) {
        const CRuntimeClass* classes[] = {cls};
        CConfigMessage::Parsed parsed =
            CConfigMessage::ParseObject(payload, classes, CConfigMessage::Identity::kFromHeader);
        return std::unique_ptr<T>(static_cast<T*>(parsed.record.release()));
    }

    // Zeros of the request's length, but never fewer than the header needs, with "1007 1 +" at
    // the start.
    static std::string LanTestAnswer(size_t requestLength);
};
