// One configuration program connected to the engine: cuts its frames, runs the login, and hands
// every request of an authorised connection to the server's code table. Lives on the engine's main
// thread; other threads reach it only through the server, under the server's lock.
//
// Nothing ever waits for the program to read. Every frame goes into the connection's own outgoing
// queue, which only the server's thread sends from, as far as the socket takes it; the rest goes
// when the socket has room again. A frame queued from another thread is sent once the server's
// thread is told (one posted message until it has looked). A program that falls more than
// kMaxBehind bytes behind is dropped with a log line: a slow or stopped program must cost neither
// the engine's memory nor the other programs their answers.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shared/records/ConfigMessage.h"
#include "shared/records/FrameReader.h"
#include "shared/socketcore/DalvantoSocket.h"

class CConfigListenSocket;
class CLoginThrottle;
struct ConfigServerHooks;

class CConfigConnection : public CDalvantoSocket {
  public:
    static constexpr size_t kMaxBehind = 4 * 1024 * 1024;

    // What a connection asks of its server.
    class Server {
      public:
        // Out of the server's list; the caller then owns it (null when it was not listed).
        virtual std::unique_ptr<CConfigConnection> TakeConnection(CConfigConnection* connection) = 0;
        // The thread the server and its connections live on.
        virtual bool IsOwnerThread() const = 0;
        // Has the server's thread call the connection's OnQueued.
        virtual void PostQueued(CConfigConnection& connection) = 0;
        virtual void ReportError(int32_t code, int32_t detail, const std::string& text) const = 0;
        virtual const ConfigServerHooks& Hooks() const = 0;
        // The logins of every connection: guessing is slowed per address.
        virtual CLoginThrottle& LoginThrottle() = 0;
        // Runs the handler of an authorised connection's request.
        virtual void Dispatch(CConfigConnection& connection, const CConfigMessage::Request& request,
                              std::string_view payload) = 0;

      protected:
        ~Server() = default;
    };

    explicit CConfigConnection(Server* owner);
    ~CConfigConnection() override;

    // Prefixes the length and queues the frame; nothing once the connection is closing or dropped.
    // On the server's thread the frame goes out at once as far as the socket takes it; another
    // thread must hold the server's lock. Returns the payload's length.
    int SendFrame(std::string_view payload);
    // The server's thread, from its loop, after a SendFrame from elsewhere: sends what was queued,
    // or deletes the connection when it is to be dropped.
    void OnQueued();

    void OnSend(int error) override;
    // Called by the server once the connection is accepted: closes it unless the engine-wide
    // IP-mask list admits the peer.
    void OnConnect(int error) override;
    // Drops the connection.
    void OnClose(int error) override;
    void OnReceiveData(char* data, int length) override;

  private:
    friend class CConfigListenSocket;

    // What this connection asked to be told; guarded by the server's lock.
    struct Watches {
        bool requests = false;  // active requests: changes and removals
        bool announce = false;  // active requests: new ones (paused and resumed)
        bool clients = false;
        std::string user;  // exact name; empty: nobody
        // Identities of the proxy connections whose requests were announced here.
        std::unordered_set<uint32_t> announced;
    };

    enum class Drop { kNo, kBehind, kFailed };

    // False when the connection was dropped meanwhile.
    bool Dispatch(std::string_view payload);
    // Out of the server's list and closed; deleted once the running handler has returned.
    void Discard();
    void Login(int32_t code, std::string_view argument);
    // SendFrame for a frame made already (a push makes it once for all its connections).
    void SendFramed(std::string_view frame);
    // Any thread: appends the frame, or marks the connection to be dropped when it is too far behind.
    void Queue(std::string_view frame);
    // Any thread: has the server's thread call OnQueued, unless it was told already.
    void Wake();
    // The server's thread: takes over what other threads queued and sends until the socket is full.
    // False when the connection is to be dropped.
    bool Flush();

    Server* const m_owner;
    CFrameReader m_reader;
    Watches m_watches;
    bool m_authorised = false;
    std::atomic<bool> m_closing{false};
    bool m_nameReceived = false;
    bool m_passwordReceived = false;
    std::string m_loginName;
    std::string m_password;

    // The outgoing queue. Bytes queued and not yet taken by the socket, counted against kMaxBehind.
    std::atomic<size_t> m_unsent{0};
    std::atomic<Drop> m_drop{Drop::kNo};
    std::atomic<bool> m_wakePending{false};
    std::mutex m_incomingLock;
    std::string m_incoming;  // frames queued since the last flush, guarded by m_incomingLock
    // The server's thread only: blocks being sent, the bytes of the first already sent, and whether
    // the socket is full (until OnSend).
    std::deque<std::string> m_sending;
    size_t m_headSent = 0;
    bool m_socketFull = false;
};
