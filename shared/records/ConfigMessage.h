// The payloads of the configuration protocol (inside the frames of CFrameReader): requests as a
// decimal code and an argument, the text replies and notices, and object messages, which carry the
// header "%d %u %c %s " (code, identity, '+' or '-', run-time class name) with its NUL and then the
// record's archive image. Every text travels with its terminating NUL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shared/records/DVObject.h"

class CConfigMessage {
  public:
    // Archive messages are cut to this length in error reports.
    static constexpr size_t kMaxFaultText = 1024;

    struct Request {
        int32_t code = 0;           // 0 when the payload does not start with a number
        std::string_view argument;  // after the code and its blanks, up to the first NUL
    };
    static Request ParseRequest(std::string_view payload);

    // "%d %u + %s", "%d %u %c", "%d %u + %s %s", "%d %u" and the removal notice "%d %u - %s ".
    static std::string Reply(int32_t code, uint32_t id, std::string_view text);
    static std::string Signed(int32_t code, uint32_t id, char sign);
    static std::string NameValue(int32_t code, uint32_t id, std::string_view name, std::string_view value);
    static std::string Number(int32_t code, uint32_t number);
    static std::string Removal(int32_t code, uint32_t id, std::string_view className);

    // An archive exception met while an image was written or read.
    struct Fault {
        int32_t cause = 0;
        std::string text;  // at most kMaxFaultText characters
    };

    // The object message for a record with its own identity. False, with `fault` filled and
    // `message` empty, when its image could not be written: a partial image is never sent.
    static bool BuildObject(int32_t code, char operation, const CDVObject& record, std::string& message,
                            Fault& fault);

    enum class Identity {
        kFromHeader,  // the record takes the identity that the header names (0 when none)
        kOwn,         // the record keeps the fresh identity it was made with (a new member)
    };
    struct Parsed {
        std::unique_ptr<CDVObject> record;   // null when no class occurs or the image failed
        const CRuntimeClass* cls = nullptr;  // the class found in the header
        std::optional<Fault> fault;          // set when the image failed to load
    };
    // Takes the first of `classes` whose name, followed by a blank, stands in the header, makes a
    // record of it and loads it from the image behind the header's NUL. A record whose image fails
    // to load is discarded: a half-read record is never used.
    static Parsed ParseObject(std::string_view payload, std::span<const CRuntimeClass* const> classes,
                              Identity identity);
    // The identity that an object header names: the number after the payload's first blank, when
    // that blank stands before the class name at `classAt`; 0 otherwise.
    static uint32_t HeaderIdentity(std::string_view header, size_t classAt);
};
