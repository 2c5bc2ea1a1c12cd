// The monitor program's texts by id.
#pragma once

#include <cstdint>

namespace monitorstrings {

enum : uint32_t {
    kAbout = 101,
    kConnecting = 102,
    kProperties = 104,
    kClose = 105,
    kStatusUnknown = 106,
    kConnected = 107,
    kNotConnected = 108,
    kUnavailable = 109,
    kConnect = 110,
    kDisconnect = 111,
    kNotAvailable = 114,
    kBps = 115,
    kConnectedTo = 116,
    kConnectingTo = 117,
    kStatus = 118,
    kStatusTitle = 119,
    kNotConnectedTitle = 120,
    kInvalidAddress = 121,
    kStartServer = 122,
    kStopServer = 123,
    kLanTestResults = 124,
    kKbps = 125,
    kMbps = 126,
    kTheInternet = 134,
    kSetwright = 135,
    kFtpTrevallo = 136,
    kTrafficQuestion = 138,
    kUseSharedConnection = 139,
    kNoNotificationArea = 140,
};

// Registers the table once; every function of this library that shows a text calls it.
void Register();

}  // namespace monitorstrings
