// One open socket handle as its thread's loop watches it: turns epoll readiness into the one-shot
// socket notices that CASocket documents, and re-arms on the calls that re-enable each event.
//
// The watch is EPOLLONESHOT and level-triggered: after every report the kernel disarms it; it is
// armed again (ModifyFdWatch) with the union of the events that are enabled at that moment, so a
// condition that still holds is reported again without a lost-wake-up race. A report that could not
// be turned into any notice (a hang-up while the reader still has an unread FD_READ) leaves the watch
// disarmed until the socket is used again, so nothing spins.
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

    CSocketWatch(std::shared_ptr<CSocketSink> sink, int fd, Role role);
    ~CSocketWatch();
    CSocketWatch(const CSocketWatch&) = delete;
    CSocketWatch& operator=(const CSocketWatch&) = delete;

    // The notice key: the handle below, this watch's generation above.
    WPARAM Key() const { return m_key; }
    const std::shared_ptr<CSocketSink>& Sink() const { return m_sink; }
    long Events() const;
    bool IsDatagram() const;
    // False when the thread's loop would not take the fd (no notice would ever come).
    bool IsRegistered() const;

    // Any thread.
    void Select(long events);
    void SetRole(Role role);
    // A receive happened (a peek too); a hard error is kept for the close notice.
    void ReadDone(int error);
    void WriteBlocked();
    void AcceptDone();
    // After it returns no notice is posted any more; the fd may then be closed.
    void Stop();

    void OnFdReady(uint32_t events) override;

  private:
    uint32_t WantedLocked() const;
    void ArmLocked();
    bool PostLocked(int event, int error);

    const std::shared_ptr<CSocketSink> m_sink;
    const int m_fd;
    const WPARAM m_key;

    mutable std::mutex m_mutex;
    Role m_role;
    long m_events = 0;
    uint64_t m_token = 0;   // 0 until something was first waited for
    uint32_t m_armed = 0;   // what the kernel watches now (0: disarmed)
    bool m_readOn = true;   // FD_READ / FD_CLOSE may be reported
    bool m_writeOn = true;  // FD_WRITE may be reported
    bool m_acceptOn = true;
    bool m_closeDue = true;  // FD_CLOSE not yet reported
    int m_closeError = 0;
    bool m_stopped = false;
};
