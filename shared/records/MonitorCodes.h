// The codes of the connection-monitor protocol: commands from monitor programs, then the answers
// and notices the engine sends.
#pragma once

#include <cstdint>

enum MonitorCode : int32_t {
    MON_CMD_LIST_PHONEBOOK = 14,
    MON_CMD_GET_DOD_ENTRY = 15,
    MON_CMD_SET_DOD_ENTRY = 16,
    MON_CMD_GET_DOD_VALUE = 17,
    MON_CMD_SET_DOD_VALUE = 18,
    MON_CMD_GET_SETUP_VALUE = 34,
    MON_CMD_SET_SETUP_VALUE = 35,
    MON_CMD_LIST_IP_RANGES = 44,
    MON_CMD_ADD_IP_RANGE = 45,
    MON_CMD_MODIFY_IP_RANGE = 46,
    MON_CMD_DELETE_IP_RANGE = 47,
    MON_CMD_GET_STATE = 1001,
    MON_CMD_CONNECT = 1002,
    MON_CMD_DISCONNECT = 1003,
    MON_CMD_GET_PERFORMANCE = 1004,
    MON_CMD_GET_CONNECTION_NAME = 1005,
    MON_CMD_SHUT_DOWN = 1006,
    MON_CMD_GET_ICS_CONFIG = 1008,
    MON_CMD_LAN_TEST = 2009,
    MON_CMD_SET_ICS_CONFIG = 2012,
    MON_CMD_GET_INFORMATION = 2013,

    MON_REP_SETUP_VALUE = 6,
    MON_EVT_MESSAGE_BOX = 58,
    MON_REP_DOD_VALUE = 21,
    MON_REP_PHONEBOOK_ENTRY = 22,
    MON_REP_DOD_ENTRY = 24,
    MON_EVT_IP_RANGE = 39,
    MON_EVT_IP_RANGE_CHANGED = 40,
    MON_EVT_IP_RANGE_DELETED = 41,
    MON_REP_LAN_TEST = 1007,
    MON_EVT_STATE = 2001,
    MON_EVT_ALLOW_CONFIG_DIALER = 2002,
    MON_EVT_ALLOW_CONFIG_ICS = 2003,
    MON_EVT_DIALER_STATE = 2004,
    MON_EVT_PERFORMANCE = 2005,
    MON_EVT_CONNECTION_NAME = 2006,
    MON_EVT_ALLOW_REMOTE_CONFIG = 2007,
    MON_EVT_ALLOW_LAN_TEST = 2008,
    MON_EVT_ALLOW_ADVANCED = 2010,
    MON_EVT_ICS_AVAILABLE = 2011,
    MON_EVT_ICS_CONFIG = 2012,
    MON_EVT_INFORMATION = 2013,
    MON_EVT_SATELLITE_AVAILABLE = 2014,
    MON_EVT_ALLOW_REMOTE_DISCONNECT = 2015,
};

// Bits of the state word of the Internet link.
enum MonitorState : int32_t {
    kStateReachable = 1,
    kStateNotReachable = 2,
    // Set by monitor programs themselves: the engine cannot be reached.
    kStateEngineUnreachable = 4,
    kStateDialling = 8,
    kStateOwnLink = 16,
};
