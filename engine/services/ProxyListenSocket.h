// The listening socket of a service, made on the engine's main thread. A stream listener's clients
// are accepted by the connection loops (CSharedListener): the loop that accepts one makes a new
// worker of the service that it hosts at once, so every notice of the connection's sockets arrives
// there. A datagram listener hands each datagram, with its sender, to OnDatagram on this thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/services/DatagramSessions.h"
#include "platform/Sync.h"
#include "shared/socketcore/DalvantoSocket.h"

class CProxyService;
class CProxyConnectionThread;
class CSharedListener;

class CProxyListenSocket : public CDalvantoSocket {
    DECLARE_DYNAMIC(CProxyListenSocket)
  public:
    // Creates, binds and (stream) listens, reporting each step to the host; `messageBox` would also
    // show a failure to a person at the desktop, which a headless engine has not.
    CProxyListenSocket(CProxyService& service, const std::string& address, UINT port, bool datagram,
                       bool messageBox);
    // Stops the loops' accepting and closes the socket, then ends every worker of the service and
    // waits until all are gone.
    ~CProxyListenSocket() override;

    bool IsListening() const { return m_listening; }
    CProxyService& Service() const { return m_service; }
    UINT Port() const { return m_port; }
    const std::string& BindAddress() const { return m_bindAddress; }
    BOOL IsDatagram() override { return m_datagram; }

    void OnReceive(int error) override;
    virtual void OnSchedulerRestart() {}
    virtual void OnSchedulerStop() {}
    // Asks the worker of the connection with this identity to close it.
    void CloseConnectionOf(uint32_t connectionId);
    // Posts the message to every worker of the service, unless the engine stops.
    void PostToEveryWorker(UINT message, LPARAM argument);
    // Empty here; the UDP mapping takes its datagrams.
    virtual int OnDatagram(const char* data, int length, const std::string& address, UINT port) { return 0; }
    // On the sender's worker: one datagram that OnDatagram queued for it.
    virtual void TakeDatagram(CProxyConnectionThread& thread, const char* data, int length,
                              const std::string& address, UINT port) {}

    // A new worker of the service for a sender's datagrams (found with FindConnection), hosted on
    // a loop and on the list, holding the descriptor of its outgoing socket; null while the engine
    // stops, when no worker could be hosted, when no port for its outgoing socket was free lately,
    // or when the sender's address or the service is at its bound of sessions and none of them
    // waits for an answer (else the oldest waiting ends).
    CProxyConnectionThread* CreateConnectionThread(const std::string& address, UINT port);
    // The sender's session had its first answer: a flood of new senders no longer ends it.
    void NoteAnswered(CProxyConnectionThread* thread);
    // On the loop that accepted the client: a new worker holding it (and the client's descriptors'
    // share), on the list, for that loop to host; null (the client closed) while the engine stops
    // or when the service made no worker.
    CProxyConnectionThread* CreateAcceptedThread(SOCKET client, const sockaddr_in& peer, DWORD loopThreadId);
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
    // Listens, and the connection loops accept; false (reported) when either fails.
    bool ListenOnLoops();
    // A new worker of the service, on the list; null while the engine stops or when none was made.
    CProxyConnectionThread* ListNewThread(const std::string& sender, DWORD loopThreadId);
    // Makes room for a session of the sender's address (listener's lock held): the session that
    // makes room is closed; false when there is none.
    bool MakeSessionRoom(const std::string& address);
    // The worker is no longer found by its sender (listener's lock held).
    void ForgetSenderLocked(CProxyConnectionThread* thread);

    CProxyService& m_service;
    UINT m_port;
    std::string m_bindAddress;
    bool m_datagram;
    bool m_listening = false;
    std::shared_ptr<CSharedListener> m_shared;  // a stream listener's accepting
    CCriticalSection m_lock;
    std::list<CProxyConnectionThread*> m_threads;
    bool m_ending = false;
    CEvent m_threadsGone{FALSE, TRUE};  // set once the ending listener's list is empty
    std::unordered_map<std::string, CProxyConnectionThread*> m_senders;
    CDatagramSessions m_sessions;
};
