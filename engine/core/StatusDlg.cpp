/*
 * Keeps a message window's loop running and turns what arrives there into calls on m_owner. Create
 * makes the window and starts the timer, and Run then handles messages until the loop returns.
 * Shutdown works in two stages through m_shutdownRequested: the first call posts WM_QUIT, and a
 * later one calls m_owner.shutDown. The timer, the shutdown command and the end of the session all
 * lead there.
 */
#include "engine/core/StatusDlg.h"

#include <cstdlib>
#include <exception>
#include <string>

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
    // Done here because m_owner and this class's WindowProc still exist: WM_DESTROY has to reach
    // them to stop the timer and report the window gone.
    if (m_hWnd) DestroyWindow();
}

BOOL CStatusDlg::Create() {
    if (!CreateMessageWindow(LoadString(IDS_APP_NAME))) return FALSE;
    m_created = GetTickCount();
    SetTimer(kTimerId, kTimerPeriod);
    return TRUE;
}

void CStatusDlg::Run() {
    // Posted rather than set directly, so the flag turns true once the loop handles messages; if
    // posting fails, the window is hidden at once.
    if (!PostMessage(WM_READY_TO_HIDE)) ShowWindow(SW_HIDE);
    // A handler's exception must not end the engine: report it and take up the loop again.
    for (;;) {
        try {
            RunModalLoop(MLF_SHOWONIDLE);
            return;
        } catch (const std::exception& e) {
            m_owner.report(std::string("unexpected error in the main window: ") + e.what());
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
            m_owner.runReportWork();
            return 0;
        case WM_COMMAND:
            OnCommand(static_cast<UINT>(wParam & 0xFFFF));
            return 0;
        case WM_ENDSESSION:
            Shutdown(false);
            return 0;
        case WM_DESTROY:
            KillTimer(kTimerId);
            m_owner.destroyed(this);
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CStatusDlg::OnTimer() {
    if (NamedMutex::Exists(kKillMutex)) {
        // The host only sees its loop end: say what ended it.
        if (!m_shutdownRequested)
            m_owner.report(Format("Stopping: the named mutex \"%s\" exists in %s.", kKillMutex,
                                  paths::LocksDir().c_str()));
        Shutdown(false);
        return;
    }
    if (m_visiblePhase) {
        // Both must hold: the loop has begun, and more than 5000 ms have passed since Create.
        // Until then the tray tip is not updated.
        if (m_readyToHide && TicksSince(m_created) > kSplashTime) {
            ShowWindow(SW_HIDE);
            m_visiblePhase = false;
        }
    } else {
        m_owner.updateTrayTip();
    }
    m_owner.keepMenuLink();
}

void CStatusDlg::OnCommand(UINT id) {
    switch (id) {
        case ID_SHUT_DOWN:
            // A headless engine has no one to ask for a password or a confirmation.
            Shutdown(true);
            break;
        case ID_START_CONFIGURATION:
        case ID_CANCEL_PREFETCH:
        case ID_CANCEL_SCHEDULED:
            m_owner.command(id);
            break;
        default:
            break;
    }
}

void CStatusDlg::Shutdown(bool) {
    if (m_shutdownRequested) {
        m_owner.shutDown();
    } else if (!PostMessage(WM_QUIT)) {
        // Without the posted message the loop cannot be told to end, so the process exits here
        // with code 0.
        std::exit(0);
    }
    m_shutdownRequested = true;
}
