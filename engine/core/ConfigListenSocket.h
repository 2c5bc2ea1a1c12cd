// The engine's configuration server: listens on the configuration port, admits configuration
// programs, and sends them replies, records and the changes they asked to watch.
//
// The server and its connections live on the engine's main thread. The pushes (records to all or to
// a user's watchers, clients, active requests, status texts) may come from any thread: each walks
// the connections under the server's lock, which also keeps a connection from being deleted while
// a worker queues to it. Nothing waits under the lock: a push only queues its frame with each
// connection, and the main thread sends it. The server's lock is the innermost: collections call in
// while holding their own locks, and the server never calls a collection while it holds its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/ConfigCodeTable.h"
#include "engine/core/ConfigConnection.h"
#include "engine/core/ConfigServerHooks.h"
#include "engine/core/LoginThrottle.h"
#include "platform/Sync.h"
#include "shared/records/ConfigMessage.h"
#include "shared/socketcore/ASocket.h"

class CConfigListenSocket;
class CHttpHeader;
class CWnd;

// One request of an authorised connection.
struct ConfigRequest {
    CConfigListenSocket& server;
    // Null once the connection is gone (a send may run the thread's messages, and a close with them).
    CSocketRef<CConfigConnection> connection;
    int32_t code = 0;
    std::string_view argument;  // after the code and its blanks, up to the first NUL
    std::string_view payload;   // the whole frame

    // To the asking connection only, while it lives: a text (its NUL is added) or a record.
    void Reply(const std::string& message) const;
    void ReplyObject(const CDVObject& record, int32_t code) const;
    // A change its file did not take: "Could not store <what>" is logged as a file error, and the
    // asking program gets it as a code 58 text.
    void SayNotStored(const std::string& what) const;
};

class CConfigListenSocket : public CASocket, public CConfigConnection::Server {
  public:
    // Listens at once; failures are reported and leave the server without a listening socket.
    CConfigListenSocket(std::string bindAddress, int32_t port, ConfigServerHooks hooks);
    // Closes the listening socket and deletes every connection.
    ~CConfigListenSocket() override;

    bool IsListening() const { return m_listening; }
    int32_t GetPort() const { return m_port; }
    CConfigCodeTable& Codes() { return m_codes; }
    const ConfigServerHooks& Hooks() const override { return m_hooks; }
    // The logins of every connection: guessing is slowed per address.
    CLoginThrottle& LoginThrottle() override { return m_loginThrottle; }
    void ReportError(int32_t code, int32_t detail, const std::string& text) const override;

    void OnAccept(int error) override;
    // Out of the list, its watches no longer counted; the caller then owns it (null when it was
    // not listed).
    std::unique_ptr<CConfigConnection> TakeConnection(CConfigConnection* connection) override;
    // The thread the server and its connections live on.
    bool IsOwnerThread() const override;
    // Has the server's thread call the connection's OnQueued.
    void PostQueued(CConfigConnection& connection) override;
    size_t GetConnectionCount() const;
    // Runs the handler of an authorised connection's request.
    void Dispatch(CConfigConnection& connection, const CConfigMessage::Request& request,
                  std::string_view payload) override;

    // A text message (its NUL is added by the caller's message form) to one connection, or to all.
    void SendTo(CConfigConnection* connection, const std::string& payload);
    // A record as an object message to one live connection, or to all. A record whose image cannot
    // be written is reported and not sent.
    void SendObject(CConfigConnection* connection, const CDVObject& record, int32_t code, char operation);
    void BroadcastObject(const CDVObject& record, int32_t code, char operation);
    // "%d %u - %s " to all.
    void SendRemoval(int32_t code, uint32_t id, std::string_view className);
    // To each connection that watches this user (exact name).
    void SendObjectToUser(const std::string& userId, int32_t code, const CDVObject& record);
    // Code 58 with the value and the text to all, when any connection exists.
    void BroadcastStatusText(const std::string& text, uint32_t value);
    // Code 49 to the first connection from this computer; false when there is none.
    bool ActivateWindow();

    // The client list's pushes, to the connections that watch clients. A change goes only for a
    // record that was announced (added or listed) before.
    void ClientAdded(const CDVObject& record);
    void ClientRemoved(const CDVObject& record);
    void ClientChanged(const CDVObject& record);
    // Code 3 and 4: `list` sends every client (through ClientListed) after the flag is set.
    void WatchClients(CConfigConnection& connection, bool watch);
    void ClientListed(CConfigConnection& connection, const CDVObject& record);

    // Active requests: a proxy connection's thread calls these for its own record (which only that
    // thread touches), under the identity of the proxy connection that the record then carries.
    // Announcing fills the record's empty client and server addresses from the peers given; a
    // program that asks to watch requests later is shown the last state of every active one. A
    // program is told of a request once until its removal.
    void AnnounceRequest(uint32_t connectionId, CHttpHeader& record, const std::string& clientPeer,
                         const std::string& serverPeer);
    void NotifyActiveConnection(uint32_t connectionId, CHttpHeader& record);
    void RemoveActiveConnection(uint32_t connectionId);

    // Code 118: an empty name watches nobody.
    void WatchUser(CConfigConnection& connection, std::string_view userId);

    // The record of an object request, or null (a missing class is ignored; an image that does not
    // load is reported, and the record discarded).
    std::unique_ptr<CDVObject> ParseObject(std::string_view payload,
                                           std::span<const CRuntimeClass* const> classes,
                                           CConfigMessage::Identity identity) const;
    // Cleared between the begin and the end of a user batch.
    bool GetSaveAfterEachChange() const { return m_saveAfterEachChange; }
    void SetSaveAfterEachChange(bool save) { m_saveAfterEachChange = save; }

  private:
    class CQueueWindow;
    using Want = std::function<bool(CConfigConnection&)>;
    // Writes the message into its argument; false when there is nothing to send.
    using Maker = std::function<bool(std::string& message)>;

    void Open();
    // Under the lock (the caller's): queues the frame with every connection that `want` accepts, in
    // order of acceptance.
    void QueueToMatchingLocked(const Want& want, std::string_view frame);
    // To every connection that a side-effect-free `want` accepts. A record's message is made once,
    // and only when one of them was found, between two holds of the lock: a program connected or a
    // worker pushing must not wait while another thread writes a record's image.
    void SendToMatching(const Want& want, const Maker& make);
    // The message is made first; `want` runs under the lock and may note what it let through.
    void SendToMatching(const Want& want, const std::string& payload);
    // Makes the object message; a record whose image cannot be written is reported.
    Maker ObjectMaker(const CDVObject& record, int32_t code, char operation) const;
    static bool WatchesClients(CConfigConnection& connection);
    // Code 1: both request flags, then every active request.
    void WatchRequests(CConfigConnection& connection);
    // Counts the programs watching requests; when the last one stops, the announcements kept for
    // later watchers go too: nobody keeps them current meanwhile.
    void SetWatchesRequests(CConfigConnection& connection, bool watch);
    void SetWatchesClients(CConfigConnection& connection, bool watch);
    void RegisterOwnCodes();
    std::unique_ptr<CConfigConnection> TakeConnectionLocked(CConfigConnection* connection);

    const std::string m_bindAddress;
    const int32_t m_port;
    const ConfigServerHooks m_hooks;
    CLoginThrottle m_loginThrottle;
    const DWORD m_ownerThread;
    // Receives the connections' OnQueued messages on the server's thread.
    std::unique_ptr<CQueueWindow> m_window;
    mutable CCriticalSection m_lock;
    bool m_listening = false;
    std::atomic<bool> m_saveAfterEachChange{true};
    std::vector<std::unique_ptr<CConfigConnection>> m_connections;
    // Identities of the client records announced to the programs.
    std::unordered_set<uint32_t> m_announcedClients;
    // The announcing message (code 1) of every active request, by proxy connection.
    std::unordered_map<uint32_t, std::string> m_activeRequests;
    int32_t m_requestWatchers = 0;
    int32_t m_clientWatchers = 0;
    CConfigCodeTable m_codes;
};
