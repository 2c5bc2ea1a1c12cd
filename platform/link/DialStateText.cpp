/*
 * Turns a numeric dial state into display words by searching a constant table from the top, with
 * one fixed phrase for a number the table lacks.
 */
#include "platform/link/DialStateText.h"

namespace {

struct StateText {
    int32_t state;
    const char* text;
};
// The numbers have gaps (23 is followed by 4095), so a state is matched by value and cannot serve
// as an index. Words may repeat: 3 and 8192 both read "Connected", so the text does not tell which
// state it came from.
constexpr StateText kStateTexts[] = {
    {0, "Opening port"},
    {1, "Port opened"},
    {2, "Dialing"},
    {3, "Connected"},
    {4, "All devices are connected"},
    {5, "Verifying user name and password"},
    {6, "Authenticate notify"},
    {7, "Authenticate retry"},
    {8, "Authenticate callback"},
    {9, "Authenticate change password"},
    {10, "Authenticate project"},
    {11, "Authenticate link speed"},
    {12, "Authenticate ACK"},
    {13, "Reauthenticate"},
    {14, "Logging onto network"},
    {15, "Prepare for callback"},
    {16, "Wait for modem reset"},
    {17, "Wait for callback"},
    {18, "Projected"},
    {19, "Start authentication"},
    {20, "Callback complete"},
    {21, "Logon to network"},
    {22, "Subentry connected"},
    {23, "Subentry disconnected"},
    {4095, "No dial up phonebook entry has been selected."},
    {4096, "Interactive"},
    {4097, "Retry authentication"},
    {4098, "Callback set by caller"},
    {4099, "Password expired"},
    {8192, "Connected"},
    {8193, "Disconnected"},
};

}  // namespace

std::string DialStateText(int32_t state) {
    for (const StateText& entry : kStateTexts)
        if (entry.state == state) return entry.text;
    return "Unknown dialer state";
}
