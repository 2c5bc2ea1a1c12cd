// A scripted dial back end for tests: each dial takes the next scripted answer (the last one
// repeats), may hold until released, and every call is counted.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/link/DialBackEnd.h"

// Plays a dialler whose link state, script and counters sit under one mutex, so a test thread can
// steer and inspect a dial that runs on another thread. Dial takes its answer from the queue,
// announces itself through the condition variable and may then wait. For a held dial a test calls
// Hold before the dial starts, WaitDialing to know it is inside, and Release to let it finish. A
// successful dial, HangUp and SetUp write the same flag that State reads.
class FakeDialBackEnd final : public IDialBackEnd {
  public:
    struct Counts {
        int dials = 0;
        int hangUps = 0;
    };

    bool CanDial() override {
        std::lock_guard lock(m_mutex);
        return m_canDial;
    }
    bool Dial(const DialEntry& entry, const std::atomic<bool>& cancel, DialFailure& failure) override {
        std::unique_lock lock(m_mutex);
        ++m_counts.dials;
        m_lastEntry = entry;
        // The answer is taken before the wait, so a Script call during a held dial affects later
        // dials only. An empty script means success; {false, true} gives one failure, then success
        // from there on.
        bool ok = m_answers.empty() ? true : m_answers.front();
        if (m_answers.size() > 1) m_answers.pop_front();
        m_dialing = true;
        m_changed.notify_all();
        // The wait gives up the mutex, so Release and State can run meanwhile. Setting `cancel`
        // notifies nobody, hence the look every 10 ms.
        while (m_hold && !cancel.load())
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        m_dialing = false;
        // Cancelling overrides a scripted success, held or not. A failed dial leaves m_up as it
        // was.
        if (cancel.load()) ok = false;
        if (ok)
            m_up = true;
        else
            failure = {"scripted failure", 1};
        return ok;
    }
    void HangUp(const DialEntry&) override {
        std::lock_guard lock(m_mutex);
        ++m_counts.hangUps;
        m_up = false;
    }
    LinkState State(const DialEntry&) override {
        std::lock_guard lock(m_mutex);
        return m_up ? LinkState::up : LinkState::down;
    }
    std::vector<std::string> ListEntries(const DialEntry& entry) override { return {entry.name}; }

    // Scripting.
    void SetCanDial(bool can) {
        std::lock_guard lock(m_mutex);
        m_canDial = can;
    }
    void Script(std::deque<bool> answers) {
        std::lock_guard lock(m_mutex);
        m_answers = std::move(answers);
    }
    // The link came up elsewhere (or went down).
    void SetUp(bool up) {
        std::lock_guard lock(m_mutex);
        m_up = up;
    }
    // Dials wait inside Dial until Release.
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    // Waits until a dial is inside Dial.
    void WaitDialing() {
        std::unique_lock lock(m_mutex);
        // Needs Hold first: an unheld dial sets and clears m_dialing without giving up the mutex,
        // so this wait would not see it.
        m_changed.wait(lock, [this] { return m_dialing; });
    }
    Counts GetCounts() {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    DialEntry LastEntry() {
        std::lock_guard lock(m_mutex);
        return m_lastEntry;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<bool> m_answers;
    Counts m_counts;
    DialEntry m_lastEntry;
    bool m_canDial = true;
    bool m_up = false;
    bool m_hold = false;
    bool m_dialing = false;
};
