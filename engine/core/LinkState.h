// The Internet link as the engine sees it: online when the dialer's link, the satellite link or a
// default route is up; before connecting out it dials on demand (or asks the satellite control),
// and it hangs up when asked or when the last client has gone.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/link/RasDialerThread.h"
#include "platform/link/SatelliteControl.h"
#include "platform/link/SnmpMibReader.h"

class CLinkState {
  public:
    using Answer = CRasDialerThread::Answer;

    CLinkState(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock,
               std::unique_ptr<ISatelliteControl> satellite, std::unique_ptr<CSnmpMibReader> snmp);
    // Abandons a dial and hangs up what was dialled.
    ~CLinkState();
    CLinkState(const CLinkState&) = delete;
    CLinkState& operator=(const CLinkState&) = delete;

    // The dial-on-demand settings; DialTries counts every attempt.
    void Configure(const DialEntry& entry, int dialTries, int idleSeconds, bool autoDial);

    // Online; `address`, when given, gets the Internet side's address (empty when not known).
    bool IsConnected(std::string* address = nullptr);
    // Before a connection out: up, refused, or pending (`done` then runs on the dialer thread).
    Answer RequestConnection(CRasDialerThread::DialDone done);
    // Waits for the link; for threads that serve no sockets.
    bool EnsureConnection();
    // Traffic on the link (while AutoDial is on): the idle time starts again.
    void Touch();
    // Hangs up the dialled link and the satellite link.
    void HangUp(bool all = false);
    // A dial is pending or the satellite link is not idle.
    bool RefusesShutDown();

    CRasDialerThread* Dialer() const { return m_dialer.get(); }
    CSnmpMibReader& Snmp() { return *m_snmp; }
    ISatelliteControl& Satellite() { return *m_satellite; }

  private:
    std::unique_ptr<ISatelliteControl> m_satellite;
    std::unique_ptr<CSnmpMibReader> m_snmp;
    std::unique_ptr<CRasDialerThread> m_dialer;
    std::atomic<bool> m_autoDial{false};
};
