// The thread that dials and hangs up, so that the threads needing the link never wait on a
// command: a connection asks for the link and is answered later; one dial is pending at a time
// and every asker meanwhile joins it. A link this thread dialled is hung up after the idle limit,
// counted from the last traffic or the dial's end; with no such link the thread sleeps. Stop ends
// a running command's process group, never the thread itself.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sync.h"
#include "platform/Thread.h"
#include "platform/link/RasDialer.h"

class CRasDialerThread : public CWinThread {
  public:
    enum class Answer { up, refused, pending };
    using DialDone = std::function<void(bool up)>;
    using EntriesDone = std::function<void(const std::vector<std::string>& names)>;
    using Notice = CRasDialer::Notice;

    CRasDialerThread(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    // Any thread. up or refused at once, or pending: `done` then runs on this thread when the
    // dial ends.
    Answer RequestDial(DialDone done);
    // Waits for the dial; not for threads that serve sockets.
    bool Dial();
    bool IsDialing() const { return m_dialing.load(); }
    // With the cancelling option set, a hang-up asked during a dial abandons the dial first.
    void RequestHangUp(bool all = false);
    void Touch();
    // The link as last seen: up from a good dial (or a link found up) until a hang-up.
    bool IsConnected() const { return m_linkUp.load(); }
    void SetEntry(const DialEntry& entry, int extraTries);
    // 0 turns idle hang-up off.
    void SetIdleLimit(int seconds);
    // Options, all off but the hang-up on exit. Notices run on this thread.
    void SetNotice(Notice notice);
    void SetHangUpOnExit(bool hangUp) { m_hangUpOnExit = hangUp; }
    void SetHangUpCancelsDial(bool cancels) { m_hangUpCancelsDial = cancels; }
    // Looked up on the caller's thread: whether some listed entry's link is up, and the first
    // such entry. They run the status command, which may take seconds.
    bool IsAnyConnected();
    std::string GetActiveConnectionName();
    // While dialling the entry being dialled, else the first entry whose link is up.
    std::string GetConnectionName();
    // The entries that can be dialled, and the current one.
    std::vector<std::string> GetEntryNames();
    // GetEntryNames on a thread of its own, for the list command may take seconds: `done` runs
    // there. An asker while a listing runs gets that listing's answer.
    void ListEntriesLater(EntriesDone done);
    DialEntry GetEntry();
    // The last dial's error text, set before its failure notice; a text of the owner's own.
    std::string LastError();
    void SetLastError(const std::string& text);

    // Abandons a dial in progress, hangs up what this thread dialled (with the hang-up on exit),
    // ends the thread. The thread's owner deletes the object once the exit event is set.
    void Stop();

  private:
    void DoDial();
    void DoHangUp(bool all);
    // On this thread, under the lock.
    void HandNoticeToDialer();
    // Milliseconds until the idle limit of a link we dialled, or INFINITE.
    DWORD IdleWait();

    struct Listing {
        std::mutex mutex;
        std::vector<EntriesDone> waiting;
    };

    std::shared_ptr<IDialBackEnd> m_backEnd;
    // Shared with a listing's thread, which may outlive this object.
    std::shared_ptr<Listing> m_listing = std::make_shared<Listing>();
    std::shared_ptr<ILinkClock> m_clock;
    CRasDialer m_dialer;  // the thread's own; the entry below is what others see
    std::mutex m_mutex;
    DialEntry m_entry;
    int m_extraTries = 0;
    bool m_entryChanged = false;
    Notice m_notice;
    bool m_noticeChanged = false;
    std::vector<DialDone> m_waiters;
    bool m_dialWanted = false;
    int m_hangUpWanted = 0;  // 1: our link, 2: whatever is up
    std::string m_lastError;
    int64_t m_idleLimitMs = 300000;
    std::atomic<int64_t> m_lastActivityMs{0};
    std::atomic<bool> m_dialing{false};
    std::atomic<bool> m_linkUp{false};
    std::atomic<bool> m_stop{false};
    // Set by Stop and by a cancelling hang-up; cleared as each dial ends.
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_hangUpOnExit{true};
    std::atomic<bool> m_hangUpCancelsDial{false};
    CEvent m_wake;
};
