#include "monitor-engine/MonitorSinkWnd.h"

#include <iterator>

#include "monitor-engine/MonitorEngineApp.h"
#include "platform/Format.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
constexpr const char* kRunServicesValue = "VantorixEngine";

struct StateText {
    int32_t state;
    const char* text;
};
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

CMonitorSinkWnd::CMonitorSinkWnd(CMonitorEngineApp& app) : m_app(app) {
    if (CreateMessageWindow("SpindrelEngine")) SetTimer(kTimerId, kTimerPeriod);
}

CMonitorSinkWnd::~CMonitorSinkWnd() {
    if (m_hWnd) {
        KillTimer(kTimerId);
        DestroyWindow();
    }
}

std::string CMonitorSinkWnd::DialStateText(int32_t state) {
    for (const StateText& entry : kStateTexts)
        if (entry.state == state) return entry.text;
    return "Unknown dialer state";
}

LRESULT CMonitorSinkWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kTimerId) OnTimer();
            return 0;
        case kDialerNotice:
            m_app.OnDialerNotice(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
            return 0;
        case WM_COMMAND:
            switch (wParam & 0xFFFF) {
                case ID_CONNECT:
                    m_app.Connect();
                    break;
                case ID_DISCONNECT:
                    m_app.Disconnect();
                    break;
                case ID_SHUT_DOWN:
                    m_app.RequestShutDown();
                    break;
                default:
                    break;
            }
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CMonitorSinkWnd::OnTimer() {
    if (NamedMutex::Exists(kKillMutex)) {
        if (!m_stopping) {
            m_stopping = true;
            m_app.ShowMessage(Format("Stopping: the named mutex \"%s\" exists in %s.", kKillMutex,
                                     paths::LocksDir().c_str()));
            registry::DeleteValue(Hive::LocalMachine, kRunServicesKey, kRunServicesValue);
        }
        m_app.RequestShutDown();
        return;
    }
    m_app.PollState();
}
