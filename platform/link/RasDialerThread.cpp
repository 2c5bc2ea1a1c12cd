/*
 * Other threads leave their wishes as flags and copies under m_mutex and set m_wake; Run collects
 * them in one locked step and then acts without the lock. Only Run and what it calls use m_dialer,
 * so look-ups from outside build a dialer of their own. Askers for a dial queue in m_waiters and
 * are answered together when it ends. The wait in Run doubles as the idle timer of a link dialled
 * here.
 */
#include "platform/link/RasDialerThread.h"

#include <system_error>
#include <thread>

CRasDialerThread::CRasDialerThread(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock)
    : m_backEnd(backEnd), m_clock(clock), m_dialer(backEnd, clock) {
    m_bAutoDelete = FALSE;
    m_lastActivityMs = m_clock->NowMs();
}

CRasDialerThread::Answer CRasDialerThread::RequestDial(DialDone done) {
    Touch();
    {
        std::lock_guard lock(m_mutex);
        // Checked under the lock so that no asker is lost: one that gets past this is in m_waiters
        // before the closing DoDial of Run can take the list.
        if (m_stop.load()) return Answer::refused;
        // Nothing dials here: the link is taken as permanent.
        if (!m_backEnd->CanDial()) return Answer::up;
        m_waiters.push_back(std::move(done));
        m_dialWanted = true;
        // Set at the request, not at the dial's start, so that a hang-up can also cancel a dial
        // still waiting for its turn.
        m_dialing = true;
    }
    m_wake.SetEvent();
    return Answer::pending;
}

// The callback refers to locals of this frame, which hold because the frame waits until the
// callback has run. Calling it on the dialer thread, for instance from a notice, would wait
// forever: that thread has to run the callback.
bool CRasDialerThread::Dial() {
    CEvent done(FALSE, TRUE);
    std::atomic<bool> result{false};
    Answer answer = RequestDial([&](bool up) {
        result = up;
        done.SetEvent();
    });
    if (answer != Answer::pending) return answer == Answer::up;
    done.Lock();
    return result.load();
}

void CRasDialerThread::RequestHangUp(bool all) {
    {
        std::lock_guard lock(m_mutex);
        // The wider wish wins: after 2 (whatever is up), a later 1 (our link) leaves it at 2.
        m_hangUpWanted = std::max(m_hangUpWanted, all ? 2 : 1);
        // Cancels only while a dial is wanted or running. DoDial clears the flag at its end, so
        // one set with no dial about would abort the next.
        if (m_hangUpCancelsDial.load() && m_dialing.load()) m_cancel = true;
    }
    m_wake.SetEvent();
}

// The thread is not woken. It wakes at the old limit, finds time left and sleeps on: with a 300000
// ms limit counted from 0 and a touch at 200000, it wakes at 300001 and waits 200000 more.
void CRasDialerThread::Touch() {
    m_lastActivityMs = m_clock->NowMs();
}

// GetEntry shows the new entry at once, but the dialer takes it over in Run's next round, so a
// dial under way finishes with the old one.
void CRasDialerThread::SetEntry(const DialEntry& entry, int extraTries) {
    {
        std::lock_guard lock(m_mutex);
        m_entry = entry;
        m_extraTries = extraTries;
        m_entryChanged = true;
    }
    m_wake.SetEvent();
}

void CRasDialerThread::SetIdleLimit(int seconds) {
    {
        std::lock_guard lock(m_mutex);
        m_idleLimitMs = static_cast<int64_t>(seconds) * 1000;
    }
    // Woken so that the wait is worked out again; otherwise a shorter limit would apply only after
    // the old wait.
    m_wake.SetEvent();
}

// No wake is needed: Run hands the notice over at the start of a round, before any dial of that
// round.
void CRasDialerThread::SetNotice(Notice notice) {
    std::lock_guard lock(m_mutex);
    m_notice = std::move(notice);
    m_noticeChanged = true;
}

bool CRasDialerThread::IsAnyConnected() {
    // A dialer of its own: the thread's is not to be touched from here.
    CRasDialer lookUp(m_backEnd, m_clock);
    lookUp.SetEntry(GetEntry(), 0);
    return lookUp.FindActiveConnection(true);
}

std::string CRasDialerThread::GetActiveConnectionName() {
    CRasDialer lookUp(m_backEnd, m_clock);
    lookUp.SetEntry(GetEntry(), 0);
    return lookUp.GetActiveConnectionName();
}

std::string CRasDialerThread::GetConnectionName() {
    if (IsDialing()) return GetEntry().name;
    return GetActiveConnectionName();
}

std::vector<std::string> CRasDialerThread::GetEntryNames() {
    return m_backEnd->ListEntries(GetEntry());
}

void CRasDialerThread::ListEntriesLater(EntriesDone done) {
    std::shared_ptr<Listing> listing = m_listing;
    {
        std::lock_guard lock(listing->mutex);
        listing->waiting.push_back(std::move(done));
        // Whoever finds the list empty starts the listing; later askers only join it.
        if (listing->waiting.size() > 1) return;
    }
    auto answer = [listing](const std::vector<std::string>& names) {
        std::vector<EntriesDone> waiting;
        {
            std::lock_guard lock(listing->mutex);
            // Emptied under the lock, so the next asker starts a fresh listing. The callbacks run
            // after the lock is released and may therefore ask again.
            waiting.swap(listing->waiting);
        }
        for (EntriesDone& asker : waiting)
            asker(names);
    };
    try {
        std::thread([answer, backEnd = m_backEnd, entry = GetEntry()] {
            answer(backEnd->ListEntries(entry));
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the askers get an empty list, here on the caller's thread. Left in the
        // list, they would make each later asker wait for a listing that does not run.
        answer({});
    }
}

DialEntry CRasDialerThread::GetEntry() {
    std::lock_guard lock(m_mutex);
    return m_entry;
}

std::string CRasDialerThread::LastError() {
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void CRasDialerThread::SetLastError(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_lastError = text;
}

// Runs with m_mutex held, which covers the copy of m_notice. The function it installs runs later,
// during a dial, and must be called without the lock, because SetLastError takes it.
void CRasDialerThread::HandNoticeToDialer() {
    // A failure's text is in place before its notice is told: the notice's reader asks for it.
    m_dialer.SetNotice([this, notice = m_notice](int32_t state, int32_t error) {
        if (error != 0) SetLastError(m_dialer.ErrorText());
        if (notice) notice(state, error);
    });
}

void CRasDialerThread::Stop() {
    m_stop = true;
    m_cancel = true;
    m_wake.SetEvent();
}

DWORD CRasDialerThread::IdleWait() {
    std::lock_guard lock(m_mutex);
    if (!m_dialer.DialledByUs() || m_idleLimitMs <= 0) return INFINITE;
    int64_t left = m_lastActivityMs.load() + m_idleLimitMs - m_clock->NowMs();
    // 0 tells Run that the limit has passed. At exactly the limit left is 0 and the wait 1 ms, so
    // the link goes down only after more than the limit.
    return left < 0 ? 0 : static_cast<DWORD>(left + 1);
}

void CRasDialerThread::DoDial() {
    bool up = m_dialer.DialWithRetries(m_cancel);
    // Idle time counts from the dial's end.
    Touch();
    // A dial also reports success when nothing can dial, which must not show as a link of ours.
    m_linkUp = up && m_dialer.IsLoaded();
    std::vector<DialDone> waiters;
    {
        std::lock_guard lock(m_mutex);
        if (!up) m_lastError = m_dialer.ErrorText();
        // Askers who joined during the dial are taken too and share its result. They are called
        // outside the lock, so that they can request another dial.
        waiters.swap(m_waiters);
        m_dialWanted = false;
        m_dialing = false;
        // A hang-up's cancel ends with its dial, but once a stop is set the flag stays true.
        m_cancel = m_stop.load();
    }
    for (DialDone& done : waiters)
        done(up);
}

void CRasDialerThread::DoHangUp(bool all) {
    m_dialer.HangUp(all);
    m_linkUp = false;
}

int CRasDialerThread::Run() {
    int hangUp = 0;
    for (;;) {
        m_wake.Lock(IdleWait());
        bool dial, stop = m_stop.load();
        {
            std::lock_guard lock(m_mutex);
            if (m_entryChanged) m_dialer.SetEntry(m_entry, m_extraTries);
            if (m_noticeChanged) HandNoticeToDialer();
            m_entryChanged = m_noticeChanged = false;
            dial = m_dialWanted;
            // Taken before stop is acted on, so the closing part can still carry it out. A hang-up
            // asked during a dial stays in m_hangUpWanted for the next round.
            hangUp = m_hangUpWanted;
            m_hangUpWanted = 0;
        }
        if (stop) break;
        if (dial) DoDial();
        if (hangUp) DoHangUp(hangUp == 2);
        DWORD idle = IdleWait();
        if (idle == 0) DoHangUp(false);
    }
    // Askers still waiting are refused; a hang-up asked for still runs, and a link we dialled goes
    // down with us when so set.
    {
        std::lock_guard lock(m_mutex);
        m_dialWanted = false;
    }
    // With m_cancel set by Stop no attempt is made; the call just answers the waiters with false
    // and clears m_dialing.
    DoDial();
    if (hangUp) DoHangUp(hangUp == 2);
    if (m_hangUpOnExit.load()) DoHangUp(false);
    return ExitInstance();
}
