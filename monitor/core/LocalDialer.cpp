/*
 * Drives a dialer thread for this computer and carries its reports back to the object's own
 * thread. Settings go to the profile first and are read back from there to make the entry the
 * thread dials with. The thread's callbacks hold a shared mailbox instead of the object, and Post
 * turns each report into a queued call that emits a signal. Start must succeed before a dial can
 * be placed; the destructor stops the thread before it empties the mailbox.
 */
#include "monitor/core/LocalDialer.h"

#include <QMetaObject>
#include <mutex>

#include "monitor/core/VantorixProfile.h"
#include "platform/link/RasDialerThread.h"
#include "shared/records/PasswordScrambler.h"

namespace {

// Held while a call is queued and taken first when it runs. Qt's queue has a lock of its own, but
// one the race checker cannot see; this one shows that what the queuing thread wrote is seen.
std::mutex g_handOver;

}  // namespace

CLocalDialer::CLocalDialer(std::shared_ptr<ILinkClock> clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {
    m_mailbox->receiver = this;
}

CLocalDialer::~CLocalDialer() {
    // The thread must end before g_handOver is taken: a notice waiting for that lock in Post would
    // keep the thread from finishing, and Stop would wait for it without end.
    Stop();
    // Calls still queued are dropped with the object.
    std::lock_guard lock(g_handOver);
    m_mailbox->receiver = nullptr;
}

template <class Call>
void CLocalDialer::Post(const std::shared_ptr<Mailbox>& mailbox, Call call) {
    // Held over the test and the queuing, so the destructor cannot clear the receiver between
    // them.
    std::lock_guard lock(g_handOver);
    if (CLocalDialer* receiver = mailbox->receiver)
        QMetaObject::invokeMethod(
            receiver,
            [receiver, call = std::move(call)] {
                { std::lock_guard taken(g_handOver); }
                call(*receiver);
            },
            Qt::QueuedConnection);
}

DialCommands CLocalDialer::ReadCommands() {
    return DialCommands::Read([](const char* name) { return vantorix::GetText(kSection, name, ""); });
}

bool CLocalDialer::Start() {
    if (m_thread) return true;
    auto thread =
        std::make_unique<CRasDialerThread>(std::make_shared<CommandDialBackEnd>(ReadCommands), m_clock);
    // This computer's own link is never hung up for idleness.
    thread->SetIdleLimit(0);
    thread->SetHangUpCancelsDial(true);
    thread->SetEntry({}, kFirstRetries);
    // The notice may keep this bare pointer because Stop waits for the thread's end before it
    // frees the object.
    CRasDialerThread* raw = thread.get();
    thread->SetNotice([mailbox = m_mailbox, raw](int32_t state, int32_t error) {
        // The failure's text is the thread's before its notice is told.
        QString text = error != 0 ? QString::fromStdString(raw->LastError()) : QString();
        Post(mailbox,
             [state, error, text](CLocalDialer& dialer) { emit dialer.progress(state, error, text); });
    });
    // m_thread is set only after the thread runs, so a failed start leaves the object as not
    // started and Start can be called again.
    if (!thread->CreateThread()) return false;
    m_thread = std::move(thread);
    return true;
}

void CLocalDialer::Stop() {
    if (!m_thread) return;
    // The exit event is fetched before the stop request and waited on before the reset; freeing
    // the dialer earlier would take it from under its running thread. The caller blocks until the
    // thread is done.
    std::shared_ptr<CEvent> exited = m_thread->GetExitEvent();
    m_thread->Stop();
    exited->Lock();
    m_thread.reset();
}

bool CLocalDialer::CanDial() const {
    return !ReadCommands().dial.empty();
}

void CLocalDialer::SetEntryName(const std::string& name) {
    vantorix::SetText(kSection, "Name", name);
    HandEntryOn();
}

void CLocalDialer::SetUserId(const std::string& userId) {
    vantorix::SetText(kSection, "UserID", userId);
    HandEntryOn();
}

void CLocalDialer::SetPassword(const std::string& password) {
    // The profile holds the scrambled form only; Password() reverses it with the same key.
    vantorix::SetText(kSection, "Password", ScramblePassword(kPasswordKey, password));
    HandEntryOn();
}

std::string CLocalDialer::EntryName() const {
    return vantorix::GetText(kSection, "Name", "");
}

std::string CLocalDialer::UserId() const {
    return vantorix::GetText(kSection, "UserID", "");
}

std::string CLocalDialer::Password() const {
    return UnscramblePassword(kPasswordKey, vantorix::GetText(kSection, "Password", ""));
}

// Reads all three values back from the profile, so each setter must store its value before calling
// this. Without a thread the value just stays in the profile. The thread counts retries after the
// first attempt: 3 tries are handed on as 2.
void CLocalDialer::HandEntryOn() {
    if (!m_thread) return;
    DialEntry entry;
    entry.name = EntryName();
    entry.userId = UserId();
    entry.password = Password();
    m_thread->SetEntry(entry, kDialTries - 1);
}

void CLocalDialer::ListEntries() {
    // Without a thread the empty list is signalled at once, inside this call; otherwise the signal
    // comes later through Post.
    if (!m_thread) {
        emit entriesListed({});
        return;
    }
    m_thread->ListEntriesLater([mailbox = m_mailbox](const std::vector<std::string>& names) {
        QStringList listed;
        for (const std::string& name : names)
            listed.push_back(QString::fromStdString(name));
        Post(mailbox, [listed](CLocalDialer& dialer) { emit dialer.entriesListed(listed); });
    });
}

bool CLocalDialer::Dial() {
    if (!m_thread || m_thread->GetEntry().name.empty()) return false;
    auto answer = m_thread->RequestDial([mailbox = m_mailbox](bool up) {
        Post(mailbox, [up](CLocalDialer& dialer) { emit dialer.dialEnded(up); });
    });
    // Up at once: no dial command, so the link is taken as there; nothing was called.
    return answer == CRasDialerThread::Answer::pending;
}

// Does nothing to a link that is already up; HangUpIfConnected covers both cases.
void CLocalDialer::CancelDial() {
    if (m_thread && m_thread->IsDialing()) m_thread->RequestHangUp(false);
}

void CLocalDialer::HangUpIfConnected() {
    if (m_thread && (m_thread->IsConnected() || m_thread->IsDialing())) m_thread->RequestHangUp(false);
}

bool CLocalDialer::IsDialing() const {
    return m_thread && m_thread->IsDialing();
}

bool CLocalDialer::IsConnected() const {
    return m_thread && m_thread->IsConnected();
}
