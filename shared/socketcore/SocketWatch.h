// One open socket handle as its thread's loop watches it: turns epoll readiness into the one-shot
// socket notices that CASocket documents.
//
// The descriptor is registered once, edge-triggered, for everything; what the kernel reported is
// kept here as state, and the one-shot rules are kept by flags in user space, so no system call
// re-arms anything. A read that cannot tell whether it emptied the socket (it filled the caller's
// buffer, or it was a datagram) leaves the readiness at "maybe": the notice it brings is checked
// once against the kernel before it is handed on, and dropped when nothing is left.
//
// A stream whose owner reads on every FD_READ until it would block or meets the end may skip that
// check (FindEndByReading): its notice is handed on unchecked, the end of the stream included,
// and its read tells what was there. Only when the handler did not read is the kernel asked, so
// that a close is still reported to an owner that stopped reading.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/MessageLoop.h"
#include "platform/Types.h"

class CSocketSink;

class CSocketWatch final : public IFdWatcher {
  public:
    enum class Role { Unconnected, Connecting, Connected, Listening, Datagram, Failed };

    // `endByReading`: as FindEndByReading, from the start.
    CSocketWatch(std::shared_ptr<CSocketSink> sink, int fd, Role role, bool endByReading = false);
    ~CSocketWatch();
    CSocketWatch(const CSocketWatch&) = delete;
    CSocketWatch& operator=(const CSocketWatch&) = delete;

    // The notice key: the handle below, this watch's generation above.
    WPARAM Key() const { return m_key; }
    const std::shared_ptr<CSocketSink>& Sink() const { return m_sink; }
    long Events() const;
    bool IsDatagram() const;
    // The peer's clean end has been seen (data may still wait before it).
    bool PeerEnded() const;
    // False when the thread's loop would not take the fd (no notice would ever come).
    bool IsRegistered() const { return m_token != 0; }

    // Any thread.
    void Select(long events);
    void SetRole(Role role);
    // A receive of `asked` bytes gave `result` (-1: failed with `error`); a peek too. A read of
    // nothing only counts as a read.
    void ReadDone(long result, int asked, int error, bool peek);
    // Bytes were read past Receive (splice); `drained` when that stopped at would-block or the end.
    void ReadOutside(bool drained);
    // A notice is about to be posted by hand: its condition must be checked when it is handled.
    void ReadMaybe();
    // The owner reads on each FD_READ of a connected stream: its notices need no check first.
    void FindEndByReading();
    // Taken before a send: WriteBlocked with it knows whether room came back meanwhile.
    uint64_t WriteMark() const;
    void WriteBlocked(uint64_t mark);
    void AcceptDone(bool gotOne);
    // After it returns no notice is posted any more; `closing`: the fd is closed next.
    void Stop(bool closing = false);

    // Owner thread, when an FD_READ or FD_ACCEPT notice is handled: whether it still holds;
    // `unchecked` when it was handed on without asking the kernel (NoticeHandled follows).
    bool TakeNotice(int event, bool& unchecked);
    // After the handler of an unchecked FD_READ: one that did not read leaves the kernel to say
    // whether anything is left, or the close would never be reported.
    void NoticeHandled();

    void OnFdReady(uint32_t events) override;

  private:
    enum class Ready : uint8_t { No, Maybe, Yes };
    // The notice of one report that its thread's loop may handle at once. Only the first: what
    // its handler leaves to run after it (deletions) runs before the report's other notices, as
    // it would had they all been queued.
    struct Due {
        LPARAM notice = 0;
        bool set = false;
    };

    void TakeReportLocked(uint32_t events);
    void UpdateLocked();
    bool PostLocked(int event, int error);
    void ResetReadinessLocked();
    // What is readable once the peer's end has come.
    Ready ReadableAtEndLocked(bool dataKnown) const;

    const std::shared_ptr<CSocketSink> m_sink;
    const int m_fd;
    const WPARAM m_key;
    const uint64_t m_token;  // 0 when the loop would not take the fd

    mutable std::mutex m_mutex;
    Role m_role;
    long m_events = 0;
    // What the kernel reported, as far as the reads and sends since then tell.
    Ready m_readable = Ready::No;
    bool m_writable = false;
    bool m_hungUp = false;
    bool m_hungUpBothWays = false;  // EPOLLHUP: closed (or failed), not only the peer's end
    bool m_errored = false;
    uint64_t m_writeEdges = 0;
    // The one-shot flags: an event may be reported.
    bool m_readOn = true;
    bool m_writeOn = true;
    bool m_acceptOn = true;
    bool m_closeDue = true;  // FD_CLOSE not yet reported
    bool m_readPosted = false;
    bool m_endByReading;
    bool m_unchecked = false;     // the FD_READ being handled was not checked against the kernel
    bool m_readSinceTake = true;  // a read came after the last FD_READ was taken
    int m_closeError = 0;
    bool m_stopped = false;
    Due* m_due = nullptr;  // set while the owner takes a report
};
