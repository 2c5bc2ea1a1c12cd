/*
 * Brings up one dial-up entry and takes it down again, through a back end that does the dialling.
 * After a dial that worked, the link gets a settle time before it is reported up. A flag remembers
 * whether this object dialled the link, and that decides what a plain hang-up may touch.
 */
#include "engine/core/RasDialer.h"

#include <algorithm>

namespace {
// Longest single sleep, so that a cancel is noticed within about this time.
constexpr int64_t kSettleStepMs = 100;
}

CRasDialer::CRasDialer(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock)
    : m_backEnd(std::move(backEnd)), m_clock(std::move(clock)) {}

void CRasDialer::SetEntry(const DialEntry& entry, int extraTries) {
    m_entry = entry;
    m_extraTries = extraTries;
}

void CRasDialer::WaitOutSettle(const std::atomic<bool>& cancel) {
    while (!cancel.load()) {
        int64_t left = kSettleMs - (m_clock->NowMs() - m_connectTimeMs);
        if (left < 0) break;
        // The extra millisecond carries the wait past the limit: with 50 ms left it sleeps 51,
        // then `left` is -1 and the loop ends.
        m_clock->SleepMs(std::min(left + 1, kSettleStepMs));
    }
}

bool CRasDialer::Dial(const std::atomic<bool>& cancel) {
    if (!IsLoaded() || m_entry.name.empty()) return true;
    if (m_settlePending) {
        WaitOutSettle(cancel);
        m_settlePending = false;
    }
    if (IsConnected()) {
        // Up already: dialled by us earlier, or by someone else, which we never hang up.
        m_connected = true;
        return true;
    }
    m_connected = false;
    m_dialledByUs = false;
    std::string error;
    // A dial that succeeds after being cancelled counts as failed, so its link is hung up below.
    if (m_backEnd->Dial(m_entry, cancel, error) && !cancel.load()) {
        m_connected = m_dialledByUs = true;
        m_connectTimeMs = m_clock->NowMs();
        m_settlePending = true;
        WaitOutSettle(cancel);
        m_settlePending = false;
        return true;
    }
    m_errorText = error.empty() ? "Dial failed." : error;
    // What a failed or abandoned dial set up is taken down again.
    m_backEnd->HangUp(m_entry);
    return false;
}

bool CRasDialer::DialWithRetries(const std::atomic<bool>& cancel) {
    // At least one attempt, however few tries are set.
    int attempts = std::max(m_extraTries, 0) + 1;
    bool up = false;
    for (int i = 0; i < attempts && !up && !cancel.load(); ++i)
        up = Dial(cancel);
    return up;
}

void CRasDialer::HangUp(bool all) {
    if (m_dialledByUs || (all && IsConnected())) m_backEnd->HangUp(m_entry);
    m_connected = false;
    m_dialledByUs = false;
}
