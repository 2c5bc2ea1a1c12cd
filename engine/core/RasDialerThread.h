// The thread that dials and hangs up, so that the threads needing the link never wait on a
// command: a connection asks for the link and is answered later; one dial is pending at a time
// and every asker meanwhile joins it. A link this thread dialled is hung up after the idle limit,
// counted from the last traffic or the dial's end; with no such link the thread sleeps.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/RasDialer.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

class CRasDialerThread : public CWinThread {
  public:
    enum class Answer { up, refused, pending };
    using DialDone = std::function<void(bool up)>;
    using EntriesDone = std::function<void(const std::vector<std::string>& names)>;

    CRasDialerThread(std::shared_ptr<IDialBackEnd> backEnd, std::shared_ptr<ILinkClock> clock);

    BOOL InitInstance() override { return TRUE; }
    int Run() override;

    // Any thread. up or refused at once, or pending: `done` then runs on this thread when the
    // dial ends.
    Answer RequestDial(DialDone done);
    // Waits for the dial; not for threads that serve sockets.
    bool Dial();
    bool IsDialing() const { return m_dialing.load(); }
    void RequestHangUp(bool all = false);
    void Touch();
    // The link as last seen: up from a good dial (or a link found up) until a hang-up.
    bool IsConnected() const { return m_linkUp.load(); }
    void SetEntry(const DialEntry& entry, int extraTries);
    // 0 turns idle hang-up off.
    void SetIdleLimit(int seconds);
    // The entries that can be dialled, and the current one.
    std::vector<std::string> GetEntryNames();
    // GetEntryNames on a thread of its own, for the list command may take seconds: `done` runs
    // there. An asker while a listing runs gets that listing's answer.
    void ListEntriesLater(EntriesDone done);
    DialEntry GetEntry();
    std::string LastError();

    // Abandons a dial in progress, hangs up what this thread dialled, ends the thread. The
    // thread's owner deletes the object once the exit event is set.
    void Stop();

  private:
    void DoDial();
    void DoHangUp(bool all);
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
    std::vector<DialDone> m_waiters;
    bool m_dialWanted = false;
    int m_hangUpWanted = 0;  // 1: our link, 2: whatever is up
    std::string m_lastError;
    int64_t m_idleLimitMs = 300000;
    std::atomic<int64_t> m_lastActivityMs{0};
    std::atomic<bool> m_dialing{false};
    std::atomic<bool> m_linkUp{false};
    std::atomic<bool> m_stop{false};
    CEvent m_wake;
};
