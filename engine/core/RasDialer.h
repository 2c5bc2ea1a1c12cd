// One dial-on-demand entry and its link: dials with retries and the settle time, finds a link
// that is already up, hangs up only what it dialled unless told to hang up whatever is up. Used
// on the dialer thread only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/link/DialBackEnd.h"
#include "platform/link/LinkClock.h"

class CRasDialer {
  public:
    static constexpr int64_t kSettleMs = 5000;

    CRasDialer(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock);

    void SetEntry(const DialEntry& entry, int extraTries);
    const DialEntry& Entry() const { return m_entry; }
    // Whether anything can dial here.
    bool IsLoaded() { return m_backEnd->CanDial(); }
    // The entry's link is up, whoever dialled it.
    bool IsConnected() { return IsLoaded() && m_backEnd->State(m_entry) == LinkState::up; }
    // One attempt: true when the link is up (or when nothing can dial: the link is then taken as
    // permanent). Abandoned when `cancel` turns true.
    bool Dial(const std::atomic<bool>& cancel);
    // The first attempt and the extra tries, until one succeeds.
    bool DialWithRetries(const std::atomic<bool>& cancel);
    // Hangs up what this dialer dialled; with `all`, also a link of the entry that is up anyway.
    void HangUp(bool all);
    std::vector<std::string> GetEntryNames() { return m_backEnd->ListEntries(m_entry); }

    bool DialledByUs() const { return m_dialledByUs; }
    const std::string& ErrorText() const { return m_errorText; }

  private:
    void WaitOutSettle(const std::atomic<bool>& cancel);

    std::shared_ptr<IDialBackEnd> m_backEnd;
    std::shared_ptr<ILinkClock> m_clock;
    DialEntry m_entry;
    int m_extraTries = 0;
    bool m_connected = false;
    bool m_dialledByUs = false;
    bool m_settlePending = false;
    int64_t m_connectTimeMs = 0;
    std::string m_errorText;
};
