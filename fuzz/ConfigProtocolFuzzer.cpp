// Feeds arbitrary bytes to the configuration protocol's frame reader, in pieces the input chooses,
// and every payload to the request and object parsers as the engine's server uses them. Whatever the
// bytes: framing never hands on more than it was given, a record either loads whole or is discarded
// with a fault, and a record that loaded writes an image that loads again into the same identity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FramesInPieces.h"
#include "shared/records/ClientConnection.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/FrameReader.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/IPMask.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/User.h"
#include "shared/records/UserGroup.h"

namespace {

const CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CUser), RUNTIME_CLASS(CUserGroup),
                                         RUNTIME_CLASS(CIPMask), RUNTIME_CLASS(CHttpHeader),
                                         RUNTIME_CLASS(CClientConnection)};

void Payload(std::string_view payload) {
    CConfigMessage::Request request = CConfigMessage::ParseRequest(payload);
    if (request.code == 43) UnscramblePassword("HarborlightPines", request.argument);
    // Adds keep their own identity; every other object request takes the header's.
    auto identity = request.code % 2 ? CConfigMessage::Identity::kOwn : CConfigMessage::Identity::kFromHeader;
    CConfigMessage::Parsed parsed = CConfigMessage::ParseObject(payload, kClasses, identity);
    if (parsed.record && parsed.fault) __builtin_trap();
    if (!parsed.record) return;
    std::string message;
    CConfigMessage::Fault fault;
    if (!CConfigMessage::BuildObject(request.code, '+', *parsed.record, message, fault)) __builtin_trap();
    const CRuntimeClass* const found[] = {parsed.cls};
    CConfigMessage::Parsed again =
        CConfigMessage::ParseObject(message, found, CConfigMessage::Identity::kFromHeader);
    if (!again.record || again.record->GetId() != parsed.record->GetId()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFrameReader reader;
    FeedFramesInPieces(data, size, reader, Payload);
    return 0;
}
