// Dialling through the administrator's shell commands. They are read at each use, so a change
// takes effect at the next dial without a restart.
#pragma once

#include <functional>

#include "platform/link/DialBackEnd.h"

struct DialCommands {
    std::string dial;  // exit 0: the link is up
    std::string hangUp;
    std::string status;  // exit 0: up; empty: up from a good dial until its hang-up
    std::string list;    // entry names, one a line; empty: the configured name alone
};

class CommandDialBackEnd final : public IDialBackEnd {
  public:
    static constexpr int kDialLimitMs = 120000;
    static constexpr int kOtherLimitMs = 15000;
    static constexpr int kStatusReuseMs = 5000;

    explicit CommandDialBackEnd(std::function<DialCommands()> readCommands)
        : m_readCommands(std::move(readCommands)) {}

    bool CanDial() override { return !m_readCommands().dial.empty(); }
    bool Dial(const DialEntry& entry, const std::atomic<bool>& cancel, std::string& error) override;
    void HangUp(const DialEntry& entry) override;
    LinkState State(const DialEntry& entry) override;
    std::vector<std::string> ListEntries(const DialEntry& entry) override;

    // Limits in milliseconds, for tests that cannot wait two minutes.
    void SetLimits(int dialMs, int otherMs) {
        m_dialLimitMs = dialMs;
        m_otherLimitMs = otherMs;
    }

  private:
    std::function<DialCommands()> m_readCommands;
    int m_dialLimitMs = kDialLimitMs;
    int m_otherLimitMs = kOtherLimitMs;
    // Without a status command: up from a good dial to its hang-up.
    bool m_dialledUp = false;
    // The last status answer and when it was read (steady milliseconds).
    LinkState m_lastState = LinkState::unknown;
    int64_t m_lastStateAt = 0;
    bool m_haveState = false;
};
