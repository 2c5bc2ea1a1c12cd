// Whether this computer should go on using the shared connection when the engine on the sharing
// computer disappears or comes back: decides when "Server Shut Down" and "Server Online" are asked
// and what their answers leave behind. Free of windows and clocks: the program passes the state
// word, the time and the answers, and shows the questions itself. One question at a time: none is
// asked while an answer (or the dial that followed one) is still to come.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CConnectionSwitch {
  public:
    static constexpr int64_t kRetryWaitMs = 10000;
    static constexpr int32_t kUnreachable = 4;

    enum class Prompt { kNone, kServerShutDown, kServerOnline };
    // The buttons of "Server Shut Down"; anything else (the window closed) reads as kClosed.
    enum ShutDownAnswer : int32_t { kClosed = 0, kCancel = 1, kDial = 2, kRetry = 3 };
    // The buttons of "Server Online".
    enum OnlineAnswer : int32_t { kOnlineClosed = 0, kYes = 1, kNo = 2 };

    // `lastServerState`: as stored, bit 4 already taken as 0. `startTime` counts as the last Retry.
    CConnectionSwitch(bool enabled, int32_t lastServerState, int64_t startTime);

    bool Enabled() const { return m_enabled; }
    // The engine reported its state.
    void StateReceived() { m_stateReceived = true; }
    // One tick: the question to ask now. `engineAddress` (the profile's own value, "127.0.0.1" when
    // unset) is read only when the state calls for a question.
    Prompt Tick(int32_t stateWord, int64_t now, const std::function<std::string()>& engineAddress);

    // Dial, to be followed by DialEnded once "Select Dial-Up" closes.
    bool ShutDownAnswered(int32_t answer, int64_t now);
    void DialEnded();
    // True when the shared connection should be taken now (Yes).
    bool OnlineAnswered(int32_t answer);

    bool Asking() const { return m_asking != Prompt::kNone || m_dialling; }
    bool OfferSharedConnection() const { return m_offerShared; }
    // The shared connection was taken.
    void SharedConnectionTaken() { m_offerShared = false; }
    int32_t LastServerState() const { return m_lastServerState; }

  private:
    bool m_enabled;
    int32_t m_lastServerState;
    int64_t m_lastPromptTime;
    bool m_stateReceived = false;
    bool m_offerShared = false;
    Prompt m_asking = Prompt::kNone;
    bool m_dialling = false;
};
