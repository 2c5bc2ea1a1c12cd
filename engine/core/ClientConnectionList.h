// The engine's client machines: one record per machine that has open proxied connections or logged
// in recently, keyed by its address ("Prefetch" and "Scheduler" for the engine's own requests). The
// proxies find a connection's user here; a worker thread forgets machines idle too long.
//
// Every operation runs under the list's lock. Calls out that reach the user database (audit,
// accounting, assumed users) or the dialer run after the lock is released: the user database calls
// in here while it holds its own lock (renames). Pushes to configuration programs carry copies and
// run after it too, in the order they were queued: a send may run the thread's messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/LoginThrottle.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "shared/records/ClientConnection.h"

class CDalvantoSocket;
class CClientConnectionListWorkerThread;
class CDeferredCalls;
class IProxiedClient;

// What the list asks of the engine; an empty hook does nothing (or finds nothing).
struct ClientListHooks {
    // To the user's audit file when the user's audit covers the event; never called without a user.
    std::function<void(const std::string& user, const std::string& client, uint32_t number, uint32_t event,
                       const std::string& text)>
        audit;
    std::function<void(const std::string& user, uint32_t seconds)> addSecondsOnline;
    // The user whose assume entries claim the client address now, with the user's text.
    std::function<bool(const std::string& address, std::string& user, std::string& text)> assumedUser;
    // Checks the user and password; gives the user's text.
    std::function<bool(const std::string& user, const std::string& password, std::string& text)> authenticate;
    std::function<bool(const std::string& user, const std::string& newPassword)> changePassword;
    // A line for the engine's log: a client machine's logins start being refused.
    std::function<void(const std::string& text)> report;
    // Pushes to the configuration programs that watch clients.
    using RecordHook = std::function<void(const CClientConnection& record)>;
    RecordHook clientAdded, clientRemoved, clientChanged;
    // Whether any program hears of changed records now (each is copied for it); always when empty.
    std::function<bool()> changesHeard;
    // The last machine was removed: the engine may hang up the link.
    std::function<void()> lastClientGone;
    std::function<bool()> loadTextOnly;
    // Milliseconds since 1970; the system clock when empty.
    std::function<int64_t()> clock;
};

class CClientConnectionList {
  public:
    static constexpr int32_t kMinimumIdleSeconds = 5;
    static constexpr int64_t kBypassSeconds = 300;
    static constexpr uint32_t kIdentifyIntervalMs = 60000;

    // Starts the worker thread.
    CClientConnectionList(int32_t idleTimeoutSeconds, ClientListHooks hooks);
    // Stops the worker thread, then deletes every record.
    ~CClientConnectionList();
    CClientConnectionList(const CClientConnectionList&) = delete;
    CClientConnectionList& operator=(const CClientConnectionList&) = delete;

    void SetIdleTimeout(int32_t seconds);
    int32_t GetIdleTimeout() const { return m_idleTimeout; }

    // Sockets that are not alive are ignored; a client socket must implement IProxiedClient.
    void AddConnection(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent);
    // True when the machine was known.
    bool Login(CDalvantoSocket* client, const std::string& user, const std::string& userText);
    bool Logout(CDalvantoSocket* client);
    void Release(CDalvantoSocket* client);
    void NoteServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent);
    void SetCurrentServer(const std::string& key, const std::string& text);
    std::string GetCurrentServer(const std::string& key) const;
    bool IsKnown(const std::string& key) const;
    // The user logged in at the machine; empty when none or the machine is unknown.
    std::string GetUserName(const std::string& key) const;
    // Machines listed by address (not the engine's own requests).
    int32_t GetCount() const;
    // Copies of every record, handed over after the lock.
    void SendAll(const std::function<void(const CClientConnection& record)>& send) const;
    // The bypass value of a grant no more than 300 s old; an older grant is cleared.
    int32_t GetBannedBypass(CDalvantoSocket* client);
    int32_t GetBannedBypass(IProxiedClient& client);
    void SetBannedBypass(CDalvantoSocket* client, int32_t value);
    void RenameUser(const std::string& oldName, const std::string& newName);

    // The engine's client operations.
    // Checks the password, logs the machine in (adding it first when unknown) and notes the server.
    bool LoginClient(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                     const std::string& password, bool* tooMany = nullptr);
    // The same for a connection known by its client side; `server` is the address of its server
    // side, none when it has none (nothing is added or noted then).
    bool LoginClient(IProxiedClient& client, const std::optional<std::string>& server,
                     const std::string& user, const std::string& password, bool* tooMany = nullptr);
    bool Logout(IProxiedClient& client);
    void SetBannedBypass(IProxiedClient& client, int32_t value);
    // The same for protocol logins; a failure also goes to the service's log with `logFailure`.
    // `tooMany` is set when the try was refused unchecked, after too many failures (PasswordTry).
    bool AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                            const std::string& password, bool logFailure, bool* tooMany = nullptr);
    // Every password a client machine gives goes through here: `check` runs unless the machine has
    // failed too often lately (CLoginThrottle); the start of its refusals goes to the engine's log.
    CLoginThrottle::Outcome PasswordTry(CDalvantoSocket* client, const std::string& user,
                                        const std::function<bool()>& check);
    CLoginThrottle::Outcome PasswordTry(IProxiedClient& client, const std::string& user,
                                        const std::function<bool()>& check);
    bool ChangeClientPassword(CDalvantoSocket* client, CDalvantoSocket* server, const std::string& user,
                              const std::string& oldPassword, const std::string& newPassword);
    bool ChangeClientPassword(IProxiedClient& client, const std::optional<std::string>& server,
                              const std::string& user, const std::string& oldPassword,
                              const std::string& newPassword);

    // Makes the worker look at the list now (after the clock moved).
    void WakeWorker();

  private:
    using RecordMap = std::unordered_map<std::string, std::unique_ptr<CClientConnection>>;
    // What a call needs of its client socket, taken while the socket is surely alive.
    struct Caller;
    static std::optional<Caller> CallerOf(CDalvantoSocket* socket);
    static Caller CallerOf(IProxiedClient& client);
    // The server side's address, none when it is gone.
    static std::optional<std::string> ServerAddressOf(CDalvantoSocket* server);
    // The operations above, for a caller already taken. AddConnection reads the server's address
    // only where it is kept.
    void AddConnection(const Caller& caller, const std::function<std::string()>& serverAddress,
                       bool setCurrent);
    bool Login(const Caller& caller, const std::string& user, const std::string& userText);
    bool Logout(const Caller& caller);
    void NoteServer(const Caller& caller, const std::string& serverAddress, bool setCurrent);
    int32_t GetBannedBypass(const Caller& caller);
    void SetBannedBypass(const Caller& caller, int32_t value);
    bool AuthenticateClient(const Caller& caller, const std::optional<std::string>& server,
                            const std::string& user, const std::string& password, bool logFailure,
                            bool* tooMany);
    bool ChangeClientPassword(const Caller& caller, const std::optional<std::string>& server,
                              const std::string& user, const std::string& oldPassword,
                              const std::string& newPassword);
    CLoginThrottle::Outcome PasswordTry(const Caller& caller, const std::string& user,
                                        const std::function<bool()>& check);

    // Removes the machines idle too long; the milliseconds until the next one may be, INFINITE
    // when the list is empty.
    uint32_t RemoveIdleClients();

    int64_t NowMs() const;
    CTime Now() const { return CTime(NowMs() / 1000); }
    CClientConnection* Find(const std::string& key) const;
    // Books the idle seconds to a logged-in user and stamps the activity.
    void Touch(CClientConnection& record, CDeferredCalls& after);
    void CountConnection(CClientConnection& record, IProxiedClient& client);
    CClientConnection& AddRecord(const Caller& caller, const std::string& serverAddress, bool setCurrent,
                                 bool loadTextOnly, CDeferredCalls& after);
    void Remove(RecordMap::iterator it, CDeferredCalls& after);
    // Queues the hook's call with a copy of the record, for after the lock.
    using RecordHook = ClientListHooks::RecordHook;
    void Tell(const RecordHook& hook, const CClientConnection& record, CDeferredCalls& after);
    void TellChanged(const CClientConnection& record, CDeferredCalls& after);
    // Takes the user whose assume entries claim a machine without a user, at most once a minute.
    // Called under the lock, which it lets go while the user database is asked; the machine's
    // record then, null when it has gone meanwhile.
    CClientConnection* IdentifyIfDue(CSingleLock& lock, CClientConnection& record, const Caller& caller,
                                     CDeferredCalls& after);
    void Audit(const std::string& user, const std::string& address, uint32_t number, uint32_t event,
               const std::string& text) const;
    void Audit(const std::string& user, const Caller& caller, uint32_t event, const std::string& text) const;
    // The connection's creation, with its service's name.
    void AuditCreated(const std::string& user, const Caller& caller) const;

    ClientListHooks m_hooks;
    CLoginThrottle m_throttle;
    mutable CCriticalSection m_lock;
    RecordMap m_records;
    int32_t m_addressCount = 0;
    std::atomic<int32_t> m_idleTimeout;
    std::unique_ptr<CClientConnectionListWorkerThread> m_worker;
};
