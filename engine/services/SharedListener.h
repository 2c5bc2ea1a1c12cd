// A stream listener's handle as the connection loops share it: every loop watches it in its own
// epoll set, exclusively (a new client wakes one waiting loop, not all of them), and the loop that
// accepts a client hosts its connection at once. Handing each client over from another thread
// would cost a wake-up of the loop, and that thread would be a serial stage of every connection.
// Only a loop that hosts clearly more than another hands the client over, once: a burst that one
// loop takes is spread over the loops.
//
// The listener opens it once it listens and closes it before it closes its handle; once Close has
// returned no loop accepts for it any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Types.h"
#include "shared/socketcore/ASocket.h"

class CConnectionLoop;
class CProxyConnectionThread;
class CProxyListenSocket;
class CServiceDescriptors;
class IRequestLog;

class CSharedListener : public std::enable_shared_from_this<CSharedListener> {
  public:
    // Null when no loop could start to accept from it.
    static std::shared_ptr<CSharedListener> Open(CProxyListenSocket& owner, SOCKET handle);
    CSharedListener(CProxyListenSocket& owner, SOCKET handle);
    // Not on a loop: waits for an accept under way.
    void Close();
    uint32_t Id() const { return m_id; }

    // On the loop: its epoll set watches the handle for `watcher`; false once closed.
    bool Watch(CConnectionLoop& loop, IFdWatcher& watcher);
    // On the loop: it watches no more; another loop takes up any clients left waiting.
    void Unwatch(CConnectionLoop& loop);
    // On the loop: accepts the waiting clients, each hosted here.
    void Accept(CConnectionLoop& loop);

  private:
    // One accept and its worker: none when no client was taken (`passing`: another may wait;
    // `busy`: another loop is accepting), or with the service's context when it made no worker
    // (the client is then closed). A worker placed on another loop has been handed to it
    // (`handed`).
    struct Taken {
        CProxyConnectionThread* worker = nullptr;
        IRequestLog* failed = nullptr;
        bool passing = false;
        bool busy = false;
        bool handed = false;
    };

    Taken TakeClient(CConnectionLoop& loop);
    // Any thread: a loop that watches the handle (`preferred` when it still does) looks again.
    void Wake(DWORD preferred);

    const uint32_t m_id;
    // The service's, kept: a loop may come to accept after the service has gone.
    const std::shared_ptr<CServiceDescriptors> m_descriptors;
    std::mutex m_lock;
    CProxyListenSocket* m_owner;  // null once closed
    SOCKET m_handle;
    std::vector<std::pair<DWORD, uint64_t>> m_watches;  // (loop thread, watch token)
    // Set while a turn takes a descriptors' share, and while one waits for the reserve to have
    // room: a loop that finds it set leaves the clients to that turn.
    std::atomic<bool> m_awaitingShare{false};
    // Set by a loop that found the lock held while it came to accept: the holder looks again.
    std::atomic<bool> m_missed{false};
};
