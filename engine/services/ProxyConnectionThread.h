// The worker thread of one proxied connection at a time. It takes over the accepted client (or the
// datagrams of one sender), owns the connection and its sockets, and ends it on its idle time-out,
// its end deadline, when both sides are finished, or on request. It sleeps in one kernel wait while
// nothing happens: its one timer is set only for the next deadline that can end the connection.
//
// A thread whose connection ended waits a moment on its listener for the next client, so that a
// burst of short connections does not pay for a new thread each time; unused, it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>

#include "platform/Thread.h"
#include "platform/Types.h"
#include "shared/ASocket.h"

class CProxyConnection;
class CProxyListenSocket;
class CProxyService;

class CProxyConnectionThread : public CWinThread {
  public:
    static constexpr UINT WM_ATTACH_CLIENT = 0x57c;  // a waiting thread takes its next client
    static constexpr UINT WM_CLOSE_CONNECTION = 0x57d;
    static constexpr UINT WM_DATAGRAMS = 0x57f;  // datagrams of the thread's sender are queued
    static constexpr DWORD kKillAfterMs = 60000;
    static constexpr DWORD kReportEveryMs = 5000;
    static constexpr DWORD kWaitForNextClientMs = 2000;

    explicit CProxyConnectionThread(CProxyListenSocket& listener);
    ~CProxyConnectionThread() override;

    // Starts the thread with its first client (or sender); returns once its loop runs. On failure the
    // object is deleted (the client closed) and false returned.
    bool Launch(SOCKET client);
    // A thread waiting on its listener takes its next client (or sender).
    void Reuse(SOCKET client);

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnThreadMessage(const MSG& msg) override;
    // The service's connection object.
    virtual CProxyConnection* CreateConnection();
    // Makes the connection when the thread has none yet.
    CProxyConnection* MakeConnection();

    // Ends the thread's present connection (only the one with this identity, when not 0); a
    // request that arrives after that one ended is dropped.
    void PostCloseConnection(uint32_t connectionId = 0);
    // Queues one datagram of the thread's sender (listener's lock held).
    void QueueDatagram(const char* data, int length, const std::string& address, UINT port);
    // Looks at the connection now: reports it, ends it when its time came or both sides are
    // finished, and sets the timer for the next deadline.
    void CheckConnection();

    CProxyConnection* GetConnection() const { return m_connection; }
    CProxyListenSocket* GetListener() const { return m_listener; }
    CProxyService* GetService() const { return m_service; }
    // The identity of its connection, readable from other threads; 0 while it has none.
    uint32_t GetConnectionId() const { return m_connectionId.load(std::memory_order_acquire); }
    const std::string& GetSender() const { return m_sender; }
    void SetSender(std::string sender) { m_sender = std::move(sender); }

    // Where the thread stands in its listener's list (under the listener's lock).
    std::list<CProxyConnectionThread*>::iterator m_listPosition;
    bool m_listed = false;

  protected:
    // Makes the connection and admits the accepted client.
    virtual void AttachClient(SOCKET handle);
    virtual void OnDatagrams();
    // Closes the connection's sockets and deletes it; the thread then waits for its next client
    // or ends.
    void OnCloseConnection();
    // Sets `ending` and posts the close once.
    void BeginEnding();

  private:
    void TakeClient();
    // The accepted client's share of the descriptors goes back once its session is deleted.
    void ReleaseShare();
    void ArmTimer(DWORD now, DWORD deadline);

    struct Datagram {
        std::string data;
        std::string address;
        UINT port;
    };

    CProxyListenSocket* m_listener;
    CProxyService* m_service;
    CProxyConnection* m_connection = nullptr;
    std::atomic<uint32_t> m_connectionId{0};
    // Names the present connection in close requests; 0 while there is none.
    std::atomic<uint32_t> m_closeSerial{0};
    uint32_t m_lastCloseSerial = 0;
    std::atomic<SOCKET> m_clientHandle{INVALID_SOCKET};
    std::string m_sender;
    std::mutex m_inboxLock;
    std::deque<Datagram> m_inbox;
    bool m_ending = false;
    bool m_holdsShare = false;
    DWORD m_endingBegan = 0;
    DWORD m_lastReport;
    bool m_timerArmed = false;
    DWORD m_timerDeadline = 0;
};
