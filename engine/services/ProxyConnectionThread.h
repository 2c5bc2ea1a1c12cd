// The worker thread of one proxied connection. It accepts the client (or takes the datagrams of one
// sender), owns the connection and its sockets, and ends it on its idle time-out, its end deadline,
// when both sides are finished, or on request. It sleeps in one kernel wait while nothing happens:
// its one timer is set only for the next deadline that can end the connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Sync.h"
#include "platform/Thread.h"
#include "platform/Types.h"

class CProxyConnection;
class CProxyListenSocket;
class CProxyService;

class CProxyConnectionThread : public CWinThread {
  public:
    static constexpr UINT WM_CONNECTION_QUIT = 0x57b;
    static constexpr UINT WM_ATTACH_SOCKET = 0x57c;  // wParam: -1 accepts the listener's pending client
    static constexpr UINT WM_CLOSE_CONNECTION = 0x57d;
    static constexpr UINT WM_DELETE_CONNECTION = 0x57e;
    static constexpr UINT WM_DATAGRAMS = 0x57f;  // datagrams of the thread's sender are queued
    static constexpr DWORD kKillAfterMs = 60000;
    static constexpr DWORD kReportEveryMs = 5000;

    explicit CProxyConnectionThread(CProxyListenSocket& listener);
    ~CProxyConnectionThread() override;

    // Joins the listener's list and starts the thread; returns once its loop runs. On failure the
    // object is deleted and false returned.
    bool Launch();

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnThreadMessage(const MSG& msg) override;
    // The service's connection object.
    virtual CProxyConnection* CreateConnection();

    // Main thread: hands the pending client over and waits, keeping its messages flowing, until the
    // worker took it, the listener is gone or the engine stops. True when the worker took it.
    BOOL PostAttachAndWait(WPARAM wParam, LPARAM lParam);
    void PostCloseConnection();
    void PostDeleteConnection();
    // Queues one datagram of the thread's sender (listener's lock held).
    void QueueDatagram(const char* data, int length, const std::string& address, UINT port);
    // Another thread: ends the thread and waits for its end.
    void Stop();

    CProxyConnection* GetConnection() const { return m_connection; }
    CProxyListenSocket* GetListener() const { return m_listener; }
    CProxyService* GetService() const { return m_service; }
    const std::string& GetSender() const { return m_sender; }
    void SetSender(std::string sender) { m_sender = std::move(sender); }
    // Where the thread stands in its listener's list (under the listener's lock).
    std::list<CProxyConnectionThread*>::iterator m_listPosition;
    bool m_listed = false;
    // The identity of its connection, readable from other threads; 0 before it has one.
    uint32_t GetConnectionId() const { return m_connectionId.load(std::memory_order_acquire); }
    // Makes the connection when the thread has none yet.
    CProxyConnection* MakeConnection();

    // Looks at the connection now: reports it, ends it when its time came or both sides are
    // finished, and sets the timer for the next deadline.
    void CheckConnection();

  protected:
    virtual void OnAttachSocket(WPARAM wParam);
    virtual void OnDatagrams();
    void OnCloseConnection();
    void OnDeleteConnection();
    // Sets `ending` and posts the close once.
    void BeginEnding();

  private:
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
    int m_dispatchDepth = 0;
    std::shared_ptr<CEvent> m_attached = std::make_shared<CEvent>(FALSE, TRUE);
    std::string m_sender;
    std::mutex m_inboxLock;
    std::deque<Datagram> m_inbox;
    bool m_ending = false;
    DWORD m_endingBegan = 0;
    DWORD m_lastReport;
    bool m_timerArmed = false;
    DWORD m_timerDeadline = 0;
};
