// The engine's dial-up link over the dialer thread: dial and hang-up requests are posted to it and
// return at once; the state poll reads what the thread and the status command say. The idle check
// stays off: the engine hangs up only when told.
#pragma once

#include <memory>

#include "monitor-engine/DialerLink.h"
#include "platform/link/CommandDialBackEnd.h"
#include "platform/link/RasDialerThread.h"

class CRasDialerLink final : public IDialerLink {
  public:
    CRasDialerLink(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock);
    ~CRasDialerLink() override { Stop(); }

    bool HasLibrary() const override { return m_backEnd->CanDial(); }
    bool IsConnected() override;
    bool IsDialing() override { return m_thread && m_thread->IsDialing(); }
    std::string GetConnectionName() override;
    std::vector<std::string> GetEntryNames() override;
    // No entry keeps credentials of its own here.
    bool GetEntryDialParams(const std::string&, CDodEntry&) override { return false; }

    void SetEntry(const CDodEntry& entry, int32_t redials) override;
    void SetIdleTime(int32_t) override {}
    void SetHangUpOnExit(bool hangUp) override;
    std::string GetErrorText() override;
    void SetErrorText(const std::string& text) override;
    void SetNotice(Notice notice) override;

    void Dial() override;
    void HangUp() override;
    void Stop() override;

  private:
    std::shared_ptr<IDialBackEnd> m_backEnd;
    std::unique_ptr<CRasDialerThread> m_thread;
};

// The dial commands of the monitor engine's "DialOnDemand" section; one missing there is read from
// the proxy engine's, so that both dial the same entries.
DialCommands ReadMonitorDialCommands();
