// Feeds arbitrary bytes to the monitor protocol's frame reader, in pieces the input chooses, and
// every payload to the command and object parsers as the monitor server uses them. Whatever the
// bytes: framing never hands on more than it was given nor a frame above the monitor's cap, a
// record either loads whole or not at all and writes an image that loads again, the LAN test's
// answer is never shorter than its header, and texts bound for the sharing block fit its fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FramesInPieces.h"
#include "monitor-engine/MonitorMessage.h"
#include "monitor-engine/SharingControl.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/DodEntry.h"
#include "shared/records/FrameReader.h"
#include "shared/records/IcsConf.h"
#include "shared/records/IpRange.h"
#include "shared/records/MonitorCodes.h"

namespace {

template <class T>
void RoundTrip(std::string_view payload, const CRuntimeClass* cls) {
    std::unique_ptr<T> record = CMonitorMessage::ReadObject<T>(payload, cls);
    if (!record) return;
    std::string message;
    CConfigMessage::Fault fault;
    if (!CConfigMessage::BuildObject(MON_EVT_IP_RANGE, '+', *record, message, fault)) __builtin_trap();
    std::unique_ptr<T> again = CMonitorMessage::ReadObject<T>(message, cls);
    if (!again || again->GetId() != record->GetId()) __builtin_trap();
    if constexpr (std::is_same_v<T, CIcsConf>) {
        IcsBlock block = IcsBlockOf(*record);
        if (block.externalAdapter.size() >= IcsBlock::kTextSize ||
            block.internalAdapter.size() >= IcsBlock::kTextSize)
            __builtin_trap();
    }
}

void Payload(std::string_view payload) {
    if (payload.size() > static_cast<size_t>(CMonitorMessage::kMaxFrame)) __builtin_trap();
    CConfigMessage::Request request = CConfigMessage::ParseRequest(payload);
    CMonitorMessage::RequiredSwitch(request.code);
    switch (request.code) {
        case MON_CMD_SET_DOD_ENTRY:
            RoundTrip<CDodEntry>(payload, RUNTIME_CLASS(CDodEntry));
            break;
        case MON_CMD_ADD_IP_RANGE:
        case MON_CMD_MODIFY_IP_RANGE:
        case MON_CMD_DELETE_IP_RANGE:
            RoundTrip<CIpRange>(payload, RUNTIME_CLASS(CIpRange));
            break;
        case MON_CMD_SET_ICS_CONFIG:
            RoundTrip<CIcsConf>(payload, RUNTIME_CLASS(CIcsConf));
            break;
        case MON_CMD_LAN_TEST: {
            std::string answer = CMonitorMessage::LanTestAnswer(payload.size());
            if (answer.size() != std::max(payload.size(), CMonitorMessage::kLanTestMinimum)) __builtin_trap();
            break;
        }
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFrameReader reader(CMonitorMessage::kMaxFrame);
    FeedFramesInPieces(data, size, reader, Payload);
    return 0;
}
