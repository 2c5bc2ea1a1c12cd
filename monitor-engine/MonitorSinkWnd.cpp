/*
 * Turns window messages into calls on the engine's application object. The constructor's timer
 * drives OnTimer, which requests shutdown while the stop mutex exists and otherwise polls the
 * state. WindowProc passes dialer notices and menu commands straight on. The application is held
 * by reference, so it must outlive the window.
 */
#include "monitor-engine/MonitorSinkWnd.h"

#include "monitor-engine/MonitorEngineApp.h"
#include "platform/Format.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
constexpr const char* kRunServicesValue = "VantorixEngine";

}  // namespace

CMonitorSinkWnd::CMonitorSinkWnd(CMonitorEngineApp& app) : m_app(app) {
    // Without a window no timer is started, so neither the mutex check nor the state poll runs.
    if (CreateMessageWindow("SpindrelEngine")) SetTimer(kTimerId, kTimerPeriod);
}

CMonitorSinkWnd::~CMonitorSinkWnd() {
    if (m_hWnd) {
        KillTimer(kTimerId);
        DestroyWindow();
    }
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
            // The high word of wParam can hold a notification code, so only the low 16 bits are
            // compared.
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
        // The message and the registry deletion happen once; the shutdown request below is
        // repeated on every tick while the mutex exists.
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
