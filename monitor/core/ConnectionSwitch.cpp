/*
 * Tracks whether the engine was last accepted as reachable and asks a question when the state word
 * disagrees. Tick opens a question, and the matching answer method closes it and usually records
 * the new state, which stops the same question from returning. Choosing to dial postpones that
 * record until DialEnded.
 */
#include "monitor/core/ConnectionSwitch.h"

// Masking leaves 4 or 0, so Tick can compare the values directly.
CConnectionSwitch::CConnectionSwitch(bool enabled, int32_t lastServerState, int64_t startTime)
    : m_enabled(enabled), m_lastServerState(lastServerState & kUnreachable), m_lastPromptTime(startTime) {}

CConnectionSwitch::Prompt CConnectionSwitch::Tick(int32_t stateWord, int64_t now,
                                                  const std::function<std::string()>& engineAddress) {
    if (!m_enabled || Asking()) return Prompt::kNone;
    // Until a state report arrives, questions wait: with a start time of 0, 10000 still returns
    // and 10001 goes on.
    if (!m_stateReceived && now - m_lastPromptTime <= kRetryWaitMs) return Prompt::kNone;
    int32_t unreachable = stateWord & kUnreachable;
    if (unreachable == m_lastServerState) return Prompt::kNone;
    // An engine on this computer goes with it: nothing to switch to.
    std::string address = engineAddress ? engineAddress() : std::string("127.0.0.1");
    if (address == "127.0.0.1" || address == "localhost") return Prompt::kNone;
    if (unreachable) {
        m_offerShared = false;
        m_asking = Prompt::kServerShutDown;
    } else {
        m_asking = Prompt::kServerOnline;
    }
    return m_asking;
}

bool CConnectionSwitch::ShutDownAnswered(int32_t answer, int64_t now) {
    if (m_asking != Prompt::kServerShutDown) return false;
    m_asking = Prompt::kNone;
    switch (answer) {
        case kCancel:
            // Recorded as gone, so the next difference is the engine's return, which leads to the
            // online question.
            m_lastServerState = kUnreachable;
            return false;
        case kDial:
            m_dialling = true;
            return true;
        default:
            // Asked again after the wait while the engine stays away: the last state stays.
            m_lastPromptTime = now;
            m_stateReceived = false;
            return false;
    }
}

void CConnectionSwitch::DialEnded() {
    if (!m_dialling) return;
    m_dialling = false;
    m_lastServerState = kUnreachable;
}

bool CConnectionSwitch::OnlineAnswered(int32_t answer) {
    if (m_asking != Prompt::kServerOnline) return false;
    m_asking = Prompt::kNone;
    // Recorded for every answer; anything but Yes leaves the shared connection on offer.
    m_lastServerState = 0;
    if (answer == kYes) return true;
    m_offerShared = true;
    return false;
}
