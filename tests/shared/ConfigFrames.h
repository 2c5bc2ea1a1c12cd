// What the tests' protocol clients build and read in frames: object requests, the records that
// object messages carry, and the text part of a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shared/records/ConfigMessage.h"

struct CConfigFrames {
    // An object request: the header names the identity the program holds (0 for a new record).
    static std::string ObjectRequest(int32_t code, uint32_t id, CDVObject& record) {
        uint32_t own = record.GetId();
        record.SetId(id);
        std::string message;
        CConfigMessage::Fault fault;
        CConfigMessage::BuildObject(code, '+', record, message, fault);
        record.SetId(own);
        return message;
    }
    // The record an object message carries, with the header's identity; null when none loads.
    template <class T>
    static std::unique_ptr<T> Record(const std::optional<std::string>& frame, const CRuntimeClass* cls) {
        const CRuntimeClass* const classes[] = {cls};
        if (!frame) return nullptr;
        auto parsed = CConfigMessage::ParseObject(*frame, classes, CConfigMessage::Identity::kFromHeader);
        return std::unique_ptr<T>(static_cast<T*>(parsed.record.release()));
    }
    // The text part of a frame.
    static std::string TextOf(const std::optional<std::string>& frame) {
        return frame ? std::string(frame->c_str()) : std::string("(nothing)");
    }
};
