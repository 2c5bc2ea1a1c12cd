// The engine's hidden main window: a one-second heartbeat that watches the stop mutex and polls the
// link's state, the dialer's progress notices, and the menu commands that reach it as WM_COMMAND.
// The engine is headless: it shows no menu and asks nothing before it stops.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Window.h"

class CMonitorEngineApp;

class CMonitorSinkWnd : public CWnd {
  public:
    static constexpr UINT kDialerNotice = 1042;  // wParam: connection state, lParam: error
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTimerPeriod = 1000;
    static constexpr const char* kKillMutex = "KillSpindrel";
    // Menu commands.
    static constexpr UINT ID_CONNECT = 1040;
    static constexpr UINT ID_DISCONNECT = 1041;
    static constexpr UINT ID_SHUT_DOWN = 1037;

    explicit CMonitorSinkWnd(CMonitorEngineApp& app);
    ~CMonitorSinkWnd() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnTimer();

    CMonitorEngineApp& m_app;
    bool m_stopping = false;
};
