// The listening socket of a service, on the engine's main thread. It accepts each pending connection
// and hands it to a new worker on a connection loop, which makes it a socket of that loop, so that
// every notice of the connection's sockets arrives there. A datagram listener hands each datagram, with its
// sender, to OnDatagram.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Sync.h"
#include "shared/DalvantoSocket.h"

class CProxyService;
class CProxyConnectionThread;

class CProxyListenSocket : public CDalvantoSocket {
    DECLARE_DYNAMIC(CProxyListenSocket)
  public:
    // Creates, binds and (stream) listens, reporting each step to the host; `messageBox` would also
    // show a failure to a person at the desktop, which a headless engine has not.
    CProxyListenSocket(CProxyService& service, const std::string& address, UINT port, bool datagram,
                       bool messageBox);
    // Closes the socket, then ends every worker of the service and waits until all are gone.
    ~CProxyListenSocket() override;

    bool IsListening() const { return m_listening; }
    CProxyService& Service() const { return m_service; }
    UINT Port() const { return m_port; }
    const std::string& BindAddress() const { return m_bindAddress; }
    BOOL IsDatagram() override { return m_datagram; }

    void OnAccept(int error) override;
    void OnReceive(int error) override;
    virtual void OnSchedulerRestart() {}
    virtual void OnSchedulerStop() {}
    // Asks the worker of the connection with this identity to close it.
    void CloseConnectionOf(uint32_t connectionId);
    // Empty here; the UDP mapping takes its datagrams.
    virtual int OnDatagram(const char* data, int length, const std::string& address, UINT port) { return 0; }
    // On the sender's worker: one datagram that OnDatagram queued for it.
    virtual void TakeDatagram(CProxyConnectionThread& thread, const char* data, int length,
                              const std::string& address, UINT port) {}

    // A new worker of the service, hosted on a loop and on the list; null while the engine stops or
    // when no worker could be hosted. With a sender, datagrams from it are found with FindConnection;
    // with a client (and its peer, when accept gave it), the worker takes it over (and it is closed
    // when there is no worker).
    CProxyConnectionThread* CreateConnectionThread(const std::string& sender = std::string(),
                                                   SOCKET client = INVALID_SOCKET,
                                                   const sockaddr_in* peer = nullptr);
    CProxyConnectionThread* FindConnection(const std::string& address, UINT port);
    static std::string SenderKey(const std::string& address, UINT port);
    // The worker's list membership (and its sender's entry) ends.
    void RemoveThread(CProxyConnectionThread* thread);
    void ForgetSender(CProxyConnectionThread* thread);
    // Guards the worker list; a worker uses the listener only while it is on the list.
    CCriticalSection& Lock() { return m_lock; }
    size_t GetThreadCount();

  private:
    void ReportFailure(int32_t code, uint32_t stringId) const;

    CProxyService& m_service;
    UINT m_port;
    std::string m_bindAddress;
    bool m_datagram;
    bool m_listening = false;
    CCriticalSection m_lock;
    std::list<CProxyConnectionThread*> m_threads;
    bool m_ending = false;
    CEvent m_threadsGone{FALSE, TRUE};  // set once the ending listener's list is empty
    std::unordered_map<std::string, CProxyConnectionThread*> m_senders;
};
