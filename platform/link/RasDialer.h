// One dial-on-demand entry and its link: dials with retries and the settle time, finds a link
// that is already up, hangs up only what it dialled unless told to hang up whatever is up. Used
// on the dialer thread only, but for the look-ups of the links that are up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/link/DialBackEnd.h"
#include "platform/link/LinkClock.h"

class CRasDialer {
  public:
    static constexpr int64_t kSettleMs = 5000;
    // The notices' connection states: a dial starts, and the link is up.
    static constexpr int32_t kDialing = 2;
    static constexpr int32_t kConnected = 0x2000;
    // A dial's progress: (kDialing, 0) as it starts, (kConnected, 0) when up, (kDialing, the
    // command's status) when it failed.
    using Notice = std::function<void(int32_t state, int32_t error)>;

    CRasDialer(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock);

    void SetEntry(const DialEntry& entry, int extraTries);
    const DialEntry& Entry() const { return m_entry; }
    void SetNotice(Notice notice) { m_notice = std::move(notice); }
    // Whether anything can dial here.
    bool IsLoaded() { return m_backEnd->CanDial(); }
    // The entry's link is up, whoever dialled it.
    bool IsConnected() { return IsLoaded() && m_backEnd->State(m_entry) == LinkState::up; }
    // With `any`, whether some listed entry's link is up; else whether the entry's own is.
    bool FindActiveConnection(bool any);
    // The first listed entry whose link is up; empty when none.
    std::string GetActiveConnectionName();
    // One attempt: true when the link is up (or when nothing can dial: the link is then taken as
    // permanent). Abandoned when `cancel` turns true.
    bool Dial(const std::atomic<bool>& cancel);
    // The first attempt and the extra tries, until one succeeds.
    bool DialWithRetries(const std::atomic<bool>& cancel);
    // Hangs up what this dialer dialled; with `all` and nothing dialled, every listed entry that
    // is up.
    void HangUp(bool all);
    std::vector<std::string> GetEntryNames() { return m_backEnd->ListEntries(m_entry); }

    bool DialledByUs() const { return m_dialledByUs; }
    const std::string& ErrorText() const { return m_errorText; }

  private:
    void WaitOutSettle(const std::atomic<bool>& cancel);
    void Notify(int32_t state, int32_t error) {
        if (m_notice) m_notice(state, error);
    }
    // The listed entries whose links are up, stopping at the first with `firstOnly`.
    std::vector<std::string> EntriesUp(bool firstOnly);
    DialEntry Listed(const std::string& name) const;

    std::shared_ptr<IDialBackEnd> m_backEnd;
    std::shared_ptr<ILinkClock> m_clock;
    DialEntry m_entry;
    Notice m_notice;
    int m_extraTries = 0;
    bool m_connected = false;
    bool m_dialledByUs = false;
    bool m_settlePending = false;
    int64_t m_connectTimeMs = 0;
    std::string m_errorText;
};
