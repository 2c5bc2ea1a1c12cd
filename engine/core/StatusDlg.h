// The engine's hidden main window: runs the one-second timer (stop requests through the named
// mutex "KillBrackenfold", tray tip upkeep), takes the tray and host commands, and runs the shutdown
// that is asked for. The engine is headless: what the window would show goes to the host.
#pragma once

#include <functional>
#include <string>

#include "platform/Types.h"
#include "platform/Window.h"

constexpr UINT WM_STATUS_TEXT = 0x536;      // wParam: string id
constexpr UINT WM_TRAY_NOTIFY = 0x537;      // tray icon callback
constexpr UINT WM_READY_TO_HIDE = 0x53A;    // posted by Run
constexpr UINT WM_REPORT_FINISHED = 0x53E;  // wParam: event, lParam: report
constexpr UINT WM_REPORT_STATE = 0x53F;     // wParam: event, lParam: report

constexpr UINT ID_START_CONFIGURATION = 1336;
constexpr UINT ID_SHUT_DOWN = 1337;
constexpr UINT ID_CANCEL_PREFETCH = 1340;
constexpr UINT ID_CANCEL_SCHEDULED = 1341;

class CStatusDlg : public CWnd {
  public:
    // What the window runs in the application.
    struct Owner {
        std::function<void(const std::string& text)> report;  // an error line for the host
        std::function<void()> runReportWork;                  // the work other threads queued
        std::function<void(CStatusDlg* wnd)> destroyed;       // the window is gone
        std::function<void()> updateTrayTip;
        std::function<void()> keepMenuLink;
        std::function<void(UINT id)> command;  // start configuration, cancel prefetch or scheduled
        std::function<void()> shutDown;
    };

    explicit CStatusDlg(Owner owner) : m_owner(std::move(owner)) {}
    ~CStatusDlg() override;

    BOOL Create();
    // Runs the window's loop until it is asked to stop.
    void Run();
    void ShowStatusText(UINT id);
    // Stops the engine; `warn` would ask the user first on a desktop, which a headless engine has not.
    void Shutdown(bool warn);
    // The splash is still up: the first seconds after start.
    bool InSplash() const { return m_visiblePhase; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriod = 1000;
    static constexpr DWORD kSplashTime = 5000;

    void OnTimer();
    void OnCommand(UINT id);

    Owner m_owner;
    DWORD m_created = 0;
    bool m_visiblePhase = true;
    bool m_readyToHide = false;
    bool m_shutdownRequested = false;
};
