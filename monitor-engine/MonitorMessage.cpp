/*
 * Holds the rules for who may give which monitor command and builds the LAN test's answer, all
 * without state or a connection.
 */
#include "monitor-engine/MonitorMessage.h"

#include <algorithm>
#include <cstring>

#include "platform/Format.h"
#include "shared/records/MonitorCodes.h"

// Null means no switch guards the command, so a new command that needs one has to be added here or
// Handle lets it through.
const char* CMonitorMessage::RequiredSwitch(int32_t code) {
    switch (code) {
        case MON_CMD_GET_SETUP_VALUE:
        case MON_CMD_SET_SETUP_VALUE:
        case MON_CMD_LIST_IP_RANGES:
        case MON_CMD_ADD_IP_RANGE:
        case MON_CMD_MODIFY_IP_RANGE:
        case MON_CMD_DELETE_IP_RANGE:
            return "AllowRemoteConfig";
        case MON_CMD_LIST_PHONEBOOK:
        case MON_CMD_GET_DOD_ENTRY:
        case MON_CMD_SET_DOD_ENTRY:
        case MON_CMD_GET_DOD_VALUE:
        case MON_CMD_SET_DOD_VALUE:
            return "AllowConfigDialer";
        case MON_CMD_GET_ICS_CONFIG:
        case MON_CMD_SET_ICS_CONFIG:
            return "AllowConfigICS";
        case MON_CMD_LAN_TEST:
            return "AllowLanTest";
        case MON_CMD_DISCONNECT:
            return "AllowRemoteDisconnect";
        default:
            return nullptr;
    }
}

bool CMonitorMessage::IsLoopbackOnly(int32_t code) {
    return code == MON_CMD_SHUT_DOWN;
}

bool CMonitorMessage::IsLoopbackAddress(std::string_view address) {
    return address.starts_with("127.");
}

std::string CMonitorMessage::LanTestAnswer(size_t requestLength) {
    // A 3-byte request gets 9 bytes, a 10,240-byte one gets 10,240. The minimum keeps the copy
    // below inside the buffer.
    std::string answer(std::max(requestLength, kLanTestMinimum), '\0');
    std::string header = Format("%d %u +", static_cast<int>(MON_REP_LAN_TEST), 1u);
    std::memcpy(answer.data(), header.data(), header.size());
    return answer;
}
