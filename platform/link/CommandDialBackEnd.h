// Dialling through the administrator's shell commands. They are read at each use, so a change
// takes effect at the next dial without a restart.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/link/DialBackEnd.h"

struct DialCommands {
    // The value names of the four commands, in the order of the fields below.
    static constexpr const char* kNames[] = {"DialCommand", "HangUpCommand", "StatusCommand", "ListCommand"};

    std::string dial;  // exit 0: the link is up
    std::string hangUp;
    std::string status;  // exit 0: up; empty: up from a good dial until its hang-up
    std::string list;    // entry names, one a line; empty: the configured name alone

    // The four commands from `value`, which gives the text stored under a name.
    static DialCommands Read(const std::function<std::string(const char* name)>& value);
    // Whether a value name is one of the commands (the registry ignores case). They run as the
    // engine's user: only the machine's administrator sets them.
    static bool IsCommandName(std::string_view name);
};

class CommandDialBackEnd final : public IDialBackEnd {
  public:
    static constexpr int kDialLimitMs = 120000;
    static constexpr int kOtherLimitMs = 15000;
    // A status or list answer is reused this long: the monitor engine asks every second.
    static constexpr int kStatusReuseMs = 5000;

    explicit CommandDialBackEnd(std::function<DialCommands()> readCommands)
        : m_readCommands(std::move(readCommands)) {}

    bool CanDial() override { return !m_readCommands().dial.empty(); }
    bool Dial(const DialEntry& entry, const std::atomic<bool>& cancel, DialFailure& failure) override;
    void HangUp(const DialEntry& entry) override;
    // Any thread: the answers are kept under a lock.
    LinkState State(const DialEntry& entry) override;
    std::vector<std::string> ListEntries(const DialEntry& entry) override;

    // Limits in milliseconds, for tests that cannot wait two minutes.
    void SetLimits(int dialMs, int otherMs) {
        m_dialLimitMs = dialMs;
        m_otherLimitMs = otherMs;
    }

  private:
    struct StateAnswer {
        LinkState state = LinkState::unknown;
        int64_t at = 0;  // steady milliseconds
    };
    void Forget(const DialEntry& entry, bool dialledUp);

    std::function<DialCommands()> m_readCommands;
    int m_dialLimitMs = kDialLimitMs;
    int m_otherLimitMs = kOtherLimitMs;
    std::mutex m_mutex;
    // Without a status command: the entry up from a good dial to its hang-up.
    std::string m_dialledUpEntry;
    bool m_dialledUp = false;
    // The last status answer of each entry, and the last list.
    std::map<std::string, StateAnswer> m_states;
    std::vector<std::string> m_listed;
    int64_t m_listedAt = 0;
    bool m_haveList = false;
};
