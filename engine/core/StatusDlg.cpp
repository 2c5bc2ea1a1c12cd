#include "engine/core/StatusDlg.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "engine/core/EngineApp.h"
#include "engine/rules/EngineStrings.h"
#include "platform/Format.h"
#include "platform/NamedMutex.h"
#include "platform/Paths.h"
#include "platform/StringTable.h"
#include "platform/Time.h"

namespace {
constexpr const char* kKillMutex = "KillBrackenfold";
}  // namespace

CStatusDlg::~CStatusDlg() {
    if (m_hWnd) DestroyWindow();
}

BOOL CStatusDlg::Create() {
    if (!CreateMessageWindow(LoadString(IDS_APP_NAME))) return FALSE;
    m_created = GetTickCount();
    SetTimer(kTimerId, kTimerPeriod);
    return TRUE;
}

void CStatusDlg::Run() {
    if (!PostMessage(WM_READY_TO_HIDE)) ShowWindow(SW_HIDE);
    // A handler's exception must not end the engine: report it and take up the loop again.
    for (;;) {
        try {
            RunModalLoop(MLF_SHOWONIDLE);
            return;
        } catch (const std::exception& e) {
            EngineApp().ReportError(0, 0, std::string("unexpected error in the main window: ") + e.what());
        }
    }
}

void CStatusDlg::ShowStatusText(UINT) {
    // Nothing to draw: the application hands the same text to the host.
}

LRESULT CStatusDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kTimerId) OnTimer();
            return 0;
        case WM_STATUS_TEXT:
            ShowStatusText(static_cast<UINT>(wParam));
            return 0;
        case WM_READY_TO_HIDE:
            m_readyToHide = true;
            return 0;
        case WM_REPORT_FINISHED:
            EngineApp().RunReportWork();
            return 0;
        case WM_COMMAND:
            OnCommand(static_cast<UINT>(wParam & 0xFFFF));
            return 0;
        case WM_ENDSESSION:
            Shutdown(false);
            return 0;
        case WM_DESTROY:
            KillTimer(kTimerId);
            EngineApp().ForgetMainWnd(this);
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CStatusDlg::OnTimer() {
    if (NamedMutex::Exists(kKillMutex)) {
        // The host only sees its loop end: say what ended it.
        if (!m_shutdownRequested)
            EngineApp().ReportError(0, 0,
                                    Format("Stopping: the named mutex \"%s\" exists in %s.", kKillMutex,
                                           paths::LocksDir().c_str()));
        Shutdown(false);
        return;
    }
    if (m_visiblePhase) {
        if (m_readyToHide && TicksSince(m_created) > kSplashTime) {
            ShowWindow(SW_HIDE);
            m_visiblePhase = false;
        }
    } else {
        EngineApp().UpdateTrayTip();
    }
    EngineApp().KeepMenuLink();
}

void CStatusDlg::OnCommand(UINT id) {
    switch (id) {
        case ID_SHUT_DOWN:
            // A headless engine has no one to ask for a password or a confirmation.
            Shutdown(true);
            break;
        case ID_START_CONFIGURATION:
            EngineApp().StartConfigurationProgram();
            break;
        case ID_CANCEL_PREFETCH:
            EngineApp().CancelPrefetchRequests();
            break;
        case ID_CANCEL_SCHEDULED:
            EngineApp().CancelScheduledRequests();
            break;
        default:
            break;
    }
}

void CStatusDlg::Shutdown(bool) {
    if (m_shutdownRequested) {
        EngineApp().ShutDown();
    } else if (!PostMessage(WM_QUIT)) {
        std::exit(0);
    }
    m_shutdownRequested = true;
}
