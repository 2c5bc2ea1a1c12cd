/*
 * Drives one configured entry through the back end's state query, dial and hang-up, timing the
 * link with the injected clock. A dial first looks whether the link is up, and only a dial that
 * succeeds here marks the link as this object's own. That mark decides what a later hang-up takes
 * down. SetEntry has to come first, since without an entry name a dial does nothing.
 */
#include "platform/link/RasDialer.h"

#include <algorithm>

namespace {
constexpr int64_t kSettleStepMs = 100;
}

CRasDialer::CRasDialer(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock)
    : m_backEnd(std::move(backEnd)), m_clock(std::move(clock)) {}

void CRasDialer::SetEntry(const DialEntry& entry, int extraTries) {
    m_entry = entry;
    m_extraTries = extraTries;
}

DialEntry CRasDialer::Listed(const std::string& name) const {
    // Credentials are known for the configured entry only.
    if (name == m_entry.name) return m_entry;
    DialEntry listed;
    listed.name = name;
    return listed;
}

std::vector<std::string> CRasDialer::EntriesUp(bool firstOnly) {
    std::vector<std::string> up;
    if (!IsLoaded()) return up;
    for (const std::string& name : m_backEnd->ListEntries(m_entry)) {
        if (m_backEnd->State(Listed(name)) != LinkState::up) continue;
        up.push_back(name);
        if (firstOnly) break;
    }
    return up;
}

bool CRasDialer::FindActiveConnection(bool any) {
    return any ? !EntriesUp(true).empty() : IsConnected();
}

std::string CRasDialer::GetActiveConnectionName() {
    std::vector<std::string> up = EntriesUp(true);
    return up.empty() ? std::string() : up.front();
}

// Sleeps until more than kSettleMs has passed since m_connectTimeMs, in slices of at most 100 ms
// so that a cancel is noticed soon. With 4960 ms gone, left is 40, the sleep is 41 ms, and the
// next round sees -1 and ends.
void CRasDialer::WaitOutSettle(const std::atomic<bool>& cancel) {
    while (!cancel.load()) {
        int64_t left = kSettleMs - (m_clock->NowMs() - m_connectTimeMs);
        if (left < 0) break;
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
    DialFailure failure;
    Notify(kDialing, 0);
    // A dial that succeeds while cancel turns true counts as failed, so the link it brought up is
    // hung up below.
    if (m_backEnd->Dial(m_entry, cancel, failure) && !cancel.load()) {
        m_connected = m_dialledByUs = true;
        m_connectTimeMs = m_clock->NowMs();
        Notify(kConnected, 0);
        m_settlePending = true;
        // A cancel during this wait only shortens it; the dial still returns true.
        WaitOutSettle(cancel);
        m_settlePending = false;
        return true;
    }
    m_errorText = failure.text.empty() ? "Dial failed." : failure.text;
    // The error text is set before this notice because its reader may ask for it. A failure
    // without a code is told as 1, since error 0 means no failure.
    Notify(kDialing, failure.code != 0 ? failure.code : 1);
    // What a failed or abandoned dial set up is taken down again.
    m_backEnd->HangUp(m_entry);
    return false;
}

bool CRasDialer::DialWithRetries(const std::atomic<bool>& cancel) {
    // At least one attempt, however few tries are set.
    int attempts = std::max(m_extraTries, 0) + 1;
    bool up = false;
    // With 2 extra tries this makes up to 3 attempts, one straight after the other. If cancel is
    // already set it makes none and returns false.
    for (int i = 0; i < attempts && !up && !cancel.load(); ++i)
        up = Dial(cancel);
    return up;
}

void CRasDialer::HangUp(bool all) {
    // Our own link takes precedence over `all`: when we dialled, only that entry is hung up, and
    // links of others stay.
    if (m_dialledByUs) {
        m_backEnd->HangUp(m_entry);
    } else if (all) {
        for (const std::string& name : EntriesUp(false))
            m_backEnd->HangUp(Listed(name));
    }
    m_connected = false;
    m_dialledByUs = false;
}
