/*
 * Hands the program's English texts, each paired with its id, to the string table in one call.
 * Register may be called repeatedly; the table goes in the first time.
 */
#include "monitor/core/MonitorStrings.h"

#include <mutex>

#include "platform/StringTable.h"

namespace monitorstrings {

void Register() {
    static std::once_flag once;
    // Later calls do nothing, and a call from another thread during the first one waits until the
    // table is registered.
    std::call_once(once, [] {
        // Static, so the entries last until exit and do not depend on this call's stack. In menu
        // texts the & marks the next letter as the shortcut: "C&onnect" answers to o. The %s and
        // %d places are filled by whoever uses the text, so their number, type and order must stay
        // in step with that code.
        static const StringTableEntry kTable[] = {
            {kAbout, "&About..."},
            {kConnecting, "Connecting"},
            {kProperties, "&Properties..."},
            {kClose, "&Close"},
            {kStatusUnknown, "Status Unknown"},
            {kConnected, "Vantorix is connected to the Internet"},
            {kNotConnected, "Vantorix is not connected to the Internet"},
            {kUnavailable, "The Vantorix Server is unavailable"},
            {kConnect, "C&onnect"},
            {kDisconnect, "&Disconnect"},
            {kNotAvailable, "N/A"},
            {kBps, "bps"},
            {kConnectedTo, "Connected to %s"},
            {kConnectingTo, "Connecting to %s"},
            {kStatus, "&Status..."},
            {kStatusTitle, "Vantorix Status"},
            {kNotConnectedTitle, "Not Connected to the Internet"},
            {kInvalidAddress, "Invalid IP address.  Please enter a valid IP address."},
            {kStartServer, "Start Ser&ver"},
            {kStopServer, "S&top Server"},
            {kLanTestResults, "%s Bytes (%s KB/sec)"},
            {kKbps, "Kbps"},
            {kMbps, "Mbps"},
            {kTheInternet, "the Internet"},
            {kSetwright, "Setwright..."},
            {kFtpTrevallo, "FTP Trevallo..."},
            {kTrafficQuestion,
             "There has been Internet activity in the past %d seconds.\n\nThis command disconnects you and "
             "all "
             "others sharing\nthis Internet connection.\n\nAre you sure you want to disconnect from the "
             "Internet?"},
            {kUseSharedConnection, "Use Shared Connection"},
            {kNoNotificationArea,
             "This desktop has no notification area: Vantorix keeps running and shows its icon as soon as "
             "one "
             "appears."},
        };
        RegisterStrings(kTable);
    });
}

}  // namespace monitorstrings
