// The worker of one proxied connection, hosted with many others on a connection loop thread
// (CConnectionLoop). It takes over the accepted client (or the datagrams of one sender), owns the
// connection and its sockets, and ends it on its idle time-out, its end deadline, when both sides
// are finished, or on request; the loop then deletes it. Its one deadline, the next that can end
// the connection, is kept by the loop. Messages to it carry its identity and are dropped once it
// is gone. Everything but the posting calls and GetConnectionId runs on its loop's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "shared/socketcore/ASocket.h"

class CConnectionLoop;
class CProxyConnection;
class CProxyListenSocket;
class CProxyService;

class CProxyConnectionThread {
  public:
    static constexpr UINT WM_CLOSE_CONNECTION = 0x57d;  // lParam: the connection's identity or 0
    static constexpr UINT WM_DATAGRAMS = 0x57f;         // datagrams of the worker's sender are queued
    // A name the connection waits for was resolved ahead (lParam: the connection's identity).
    static constexpr UINT WM_NAME_RESOLVED = 0x578;
    // The name the server side connects to was resolved (lParam: the connection's identity).
    static constexpr UINT WM_SERVER_NAME_RESOLVED = 0x579;
    // A program began watching active requests: the connection's is announced again.
    static constexpr UINT WM_ANNOUNCE_CONNECTION = 0x57b;
    static constexpr DWORD kKillAfterMs = 60000;
    static constexpr DWORD kReportEveryMs = 5000;

    explicit CProxyConnectionThread(CProxyListenSocket& listener);
    virtual ~CProxyConnectionThread();
    CProxyConnectionThread(const CProxyConnectionThread&) = delete;
    CProxyConnectionThread& operator=(const CProxyConnectionThread&) = delete;

    // The accepted client that the worker takes over when it starts (closed if it never does).
    void HoldClient(SOCKET client, const sockaddr_in& peer);
    // Descriptors the worker's session holds beyond an accepted client's (taken from the reserve):
    // given back when the session ends.
    void HoldDescriptors(size_t count) { m_heldDescriptors += count; }
    // Hands the worker to a loop. On failure false, and the object is deleted once the running
    // handler has returned.
    bool Launch();
    // On the loop, once: takes the client.
    void Start(CConnectionLoop& loop);

    // A message of this worker's, from its loop.
    virtual void OnThreadMessage(const MSG& msg);
    // Posts a message to the worker on its loop; false when it cannot arrive.
    bool Post(UINT message, LPARAM argument);
    // A call that posts the message to the worker from any thread, harmless once it is gone.
    std::function<void()> PosterOf(UINT message, LPARAM argument) const;
    // The service's connection object, new; the worker owns it.
    virtual CProxyConnection* CreateConnection();
    // Makes the connection when the worker has none yet.
    CProxyConnection* MakeConnection();

    // Ends the worker's connection (only the one with this identity, when not 0).
    void PostCloseConnection(uint32_t connectionId = 0);
    // Queues one datagram of the worker's sender (listener's lock held).
    void QueueDatagram(const char* data, int length, const std::string& address, UINT port);
    // Looks at the connection now: reports it, ends it when its time came or both sides are
    // finished, and sets the deadline for the next look.
    void CheckConnection();
    // The loop's timer reached the worker's deadline.
    void OnDeadline() { m_timerArmed = false; }

    uint32_t Id() const { return m_id; }
    CProxyConnection* GetConnection() const { return m_connection.get(); }
    CProxyService* GetService() const { return m_service; }
    // The identity of its connection, readable from other threads; 0 while it has none.
    uint32_t GetConnectionId() const { return m_connectionId.load(std::memory_order_acquire); }
    const std::string& GetSender() const { return m_sender; }
    void SetSender(std::string sender) { m_sender = std::move(sender); }
    void SetLoopThreadId(DWORD id) { m_loopThreadId.store(id, std::memory_order_release); }

    // Where the worker stands in its listener's list (under the listener's lock).
    std::list<CProxyConnectionThread*>::iterator m_listPosition;
    bool m_listed = false;
    // The loop's record of its deadline; 0 while none is set.
    uint64_t m_deadlineDue = 0;

  protected:
    // Makes the connection and admits the accepted client.
    virtual void AttachClient(SOCKET handle);
    virtual void OnDatagrams();
    // Closes the connection's sockets and deletes it; the worker then leaves its loop.
    void OnCloseConnection();
    // Sets `ending` and posts the close once.
    void BeginEnding();

  private:
    // The session's descriptors go back to the reserve once it is deleted.
    void ReleaseShare();
    void ArmTimer(DWORD now, DWORD deadline);

    struct Datagram {
        std::string data;
        std::string address;
        UINT port;
    };

    const uint32_t m_id;
    CProxyListenSocket* m_listener;
    CProxyService* m_service;
    CConnectionLoop* m_loop = nullptr;
    std::atomic<DWORD> m_loopThreadId{0};
    std::unique_ptr<CProxyConnection> m_connection;
    std::atomic<uint32_t> m_connectionId{0};
    SOCKET m_clientHandle = INVALID_SOCKET;
    sockaddr_in m_clientPeer{};  // sin_family 0 when the listener did not pass it
    std::string m_sender;
    std::mutex m_inboxLock;
    // A vector: taken whole, and allocating nothing while empty (most workers get no datagram).
    std::vector<Datagram> m_inbox;
    bool m_ending = false;
    size_t m_heldDescriptors = 0;
    bool m_closed = false;
    DWORD m_endingBegan = 0;
    DWORD m_lastReport;
    bool m_timerArmed = false;
    DWORD m_timerDeadline = 0;
};
