// A record of class `cls` (T's) carried by an engine notice, or null when the notice holds none of that
// class.
#pragma once

#include <memory>

#include "shared/records/ConfigMessage.h"
#include "shared/records/DVMessage.h"

template <class T>
std::unique_ptr<T> ReadMonitorObject(const CDVMessage& message, const CRuntimeClass* cls) {
    const CRuntimeClass* classes[] = {cls};
    CConfigMessage::Parsed parsed =
        CConfigMessage::ParseObject(message.m_raw, classes, CConfigMessage::Identity::kFromHeader);
    return std::unique_ptr<T>(static_cast<T*>(parsed.record.release()));
}
