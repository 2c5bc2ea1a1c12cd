/*
 * Keeps one record per client machine, from its first connection through login and activity to
 * removal when idle. Calls that start from a socket or a connection first take a Caller snapshot,
 * then find the record by its key under m_lock. Reports and log lines that arise under the lock
 * are queued on a CDeferredCalls and run after it is released. A worker thread calls
 * RemoveIdleClients and sleeps for the time that it returns. Passwords pass through the login
 * throttle before a login reaches a record.
 */
#include "engine/core/ClientConnectionList.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/core/ClientConnectionListWorkerThread.h"
#include "platform/DeferredCalls.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/LogEvent.h"
#include "shared/records/LogFile.h"
#include "shared/records/ProxiedClient.h"
#include "shared/socketcore/DalvantoSocket.h"
#include "shared/socketcore/LiveSocketList.h"

namespace {

constexpr size_t kMapBuckets = 2311;
constexpr uint32_t IDS_PREFETCH_KEY = 116;
constexpr uint32_t IDS_SCHEDULER_KEY = 117;
constexpr uint32_t IDS_ASSUMED = 335;
constexpr uint32_t IDS_PASSWORD_CHANGE = 336;

// Separates machine addresses from the text keys shared by scheduler and prefetch requests;
// m_addressCount goes up and down by this test alone, so adding and removing must both use it.
bool IsNumericAddress(const std::string& key) {
    uint32_t address;
    return ParseDottedAddress(key, address);
}

template <class Hook, class... Args>
void Call(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

bool IsAlive(CDalvantoSocket* socket) {
    return socket && CASocket::IsSocketAlive(socket);
}

}  // namespace

// What the list needs to know of a connection, read before m_lock is taken. The pointer is not
// owned, and queued calls use it through copies of this struct, so the connection must outlive
// those calls.
struct CClientConnectionList::Caller {
    IProxiedClient* client;
    std::string key;
    std::string address;
    uint32_t number;
};

// Gives nothing for a null or dead socket or one that is no proxied client, which makes the public
// calls built on it do nothing or return false. The overload below takes a connection as it is,
// without a liveness test.
std::optional<CClientConnectionList::Caller> CClientConnectionList::CallerOf(CDalvantoSocket* socket) {
    if (!IsAlive(socket)) return std::nullopt;
    IProxiedClient* client = socket->AsProxiedClient();
    if (!client) return std::nullopt;
    return CallerOf(*client);
}

CClientConnectionList::Caller CClientConnectionList::CallerOf(IProxiedClient& client) {
    std::string address = client.GetClientAddress();
    // Scheduler requests share one record and prefetch requests another, whatever address they
    // come from; a request that is both counts as scheduler. The real address is kept beside the
    // key for audit lines and the login throttle.
    std::string key = client.IsSchedulerRequest()  ? LoadString(IDS_SCHEDULER_KEY)
                      : client.IsPrefetchRequest() ? LoadString(IDS_PREFETCH_KEY)
                                                   : address;
    return Caller{&client, std::move(key), std::move(address), client.GetConnectionNumber()};
}

std::optional<std::string> CClientConnectionList::ServerAddressOf(CDalvantoSocket* server) {
    if (!IsAlive(server)) return std::nullopt;
    return server->GetPeerAddress();
}

CClientConnectionList::CClientConnectionList(int32_t idleTimeoutSeconds, ClientListHooks hooks)
    : m_hooks(std::move(hooks)), m_records(kMapBuckets), m_idleTimeout(idleTimeoutSeconds) {
    m_worker = std::make_unique<CClientConnectionListWorkerThread>([this] { return RemoveIdleClients(); });
    // If the thread cannot start, the list still works but nothing expires by itself; WakeWorker
    // and the destructor therefore test for a missing worker.
    if (!m_worker->CreateThread()) m_worker.reset();
}

CClientConnectionList::~CClientConnectionList() {
    if (!m_worker) return;
    // The worker's callback uses this object, so the destructor waits for the thread to end before
    // any member goes. Holding the event through its own pointer keeps it valid during the wait.
    std::shared_ptr<CEvent> exited = m_worker->GetExitEvent();
    m_worker->Stop();
    exited->Lock();
    m_worker.reset();
}

// The worker may be asleep for a time computed from the old limit, so it is woken to compute a new
// one.
void CClientConnectionList::SetIdleTimeout(int32_t seconds) {
    m_idleTimeout = seconds;
    WakeWorker();
}

void CClientConnectionList::WakeWorker() {
    if (m_worker) m_worker->Wake();
}

// Milliseconds since the epoch, from the host's clock when one is set. RemoveIdleClients and
// IdentifyIfDue call this with m_lock held.
int64_t CClientConnectionList::NowMs() const {
    if (m_hooks.clock) return m_hooks.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Call with m_lock held. The pointer is good only until the lock is released, since another thread
// may then remove the record.
CClientConnection* CClientConnectionList::Find(const std::string& key) const {
    auto it = m_records.find(key);
    return it == m_records.end() ? nullptr : it->second.get();
}

// Credits the time since the last activity to the logged-in user, then restarts it. Touches at
// seconds 100, 130 and 190 report 30 and then 60. A clock that was set back reports nothing. The
// name is copied because the record may be gone when the call runs.
void CClientConnectionList::Touch(CClientConnection& record, CDeferredCalls& after) {
    CTime now = Now();
    int64_t seconds = (now - record.m_lastActivity).GetTotalSeconds();
    if (!record.m_userName.empty() && seconds > 0)
        after.Add([this, user = record.m_userName, seconds] {
            Call(m_hooks.addSecondsOnline, user, static_cast<uint32_t>(seconds));
        });
    record.m_lastActivity = now;
}

void CClientConnectionList::CountConnection(CClientConnection& record, IProxiedClient& client) {
    // The mark lives on the connection, so one that is added again does not raise the machine's
    // count twice.
    if (client.IsCountedByClientList()) return;
    ++record.m_openConnections;
    client.SetCountedByClientList();
}

void CClientConnectionList::Tell(const RecordHook& hook, const CClientConnection& record,
                                 CDeferredCalls& after) {
    if (!hook) return;
    // A copy travels: the watchers' sends take the server's lock, and no hook runs under this one.
    auto copy = std::make_shared<const CClientConnection>(record);
    // The hook is captured by reference, so pass members of m_hooks and not temporaries.
    after.Add([&hook, copy] { hook(*copy); });
}

void CClientConnectionList::TellChanged(const CClientConnection& record, CDeferredCalls& after) {
    // Each connection changes its machine's record: no copy while nobody would hear of it.
    if (!m_hooks.changesHeard || m_hooks.changesHeard()) Tell(m_hooks.clientChanged, record, after);
}

// Audit lines belong to a user, so a connection with no user name leaves none.
void CClientConnectionList::Audit(const std::string& user, const std::string& address, uint32_t number,
                                  uint32_t event, const std::string& text) const {
    if (!user.empty()) Call(m_hooks.audit, user, address, number, event, text);
}

void CClientConnectionList::Audit(const std::string& user, const Caller& caller, uint32_t event,
                                  const std::string& text) const {
    Audit(user, caller.address, caller.number, event, text);
}

void CClientConnectionList::AuditCreated(const std::string& user, const Caller& caller) const {
    // The service's name is made safe for the line only when there is a line to write.
    if (!user.empty())
        Audit(user, caller, kLogCreated, CLogFile::LogSafeText(caller.client->GetServiceName()));
}

// Call with m_lock held; the iterator is dead afterwards. The copy for the watchers is made before
// the erase, and the report that the last client has gone is queued behind it.
void CClientConnectionList::Remove(RecordMap::iterator it, CDeferredCalls& after) {
    Tell(m_hooks.clientRemoved, *it->second, after);
    if (IsNumericAddress(it->first)) m_addressCount = std::max(0, m_addressCount - 1);
    m_records.erase(it);
    if (m_records.empty() && m_hooks.lastClientGone) after.Add(m_hooks.lastClientGone);
}

void CClientConnectionList::AddConnection(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) {
    std::optional<Caller> caller = CallerOf(client);
    if (!caller || !IsAlive(server)) return;
    AddConnection(
        *caller, [server] { return server->GetPeerAddress(); }, setCurrent);
}

// Finds or creates the machine's record, counts the connection, then tells the connection who its
// user is. The lock is dropped in up to two places on the way, and after each the record has to be
// looked up again.
void CClientConnectionList::AddConnection(const Caller& caller,
                                          const std::function<std::string()>& serverAddressOf,
                                          bool setCurrent) {
    // The server's address is read only where it is kept: as the current server, or by a new machine.
    std::string serverAddress = setCurrent ? serverAddressOf() : std::string();
    bool loadTextOnly = false;
    // Declared before the lock and so destroyed after it, which lets the queued calls run with
    // m_lock free. The other methods that queue calls keep the same order.
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(caller.key);
    if (!record) {
        // A new machine: its settings come from the registry, not under the lock.
        lock.Unlock();
        if (!setCurrent) serverAddress = serverAddressOf();
        loadTextOnly = m_hooks.loadTextOnly && m_hooks.loadTextOnly();
        lock.Lock();
        record = Find(caller.key);  // another connection may have added it meanwhile
    }
    if (record) {
        CountConnection(*record, *caller.client);
        Touch(*record, after);
        if (setCurrent) record->m_currentServer = serverAddress;
        // A machine whose open count goes from 0 to 1 is not reported as changed; going from 1 to
        // 2 is.
        if (record->m_openConnections > 1) TellChanged(*record, after);
    } else {
        record = &AddRecord(caller, serverAddress, setCurrent, loadTextOnly, after);
    }
    // The lock may have been released inside, so the old pointer must not be used again. Null
    // means the record was removed meanwhile, and the connection is then told nothing.
    record = IdentifyIfDue(lock, *record, caller, after);
    if (!record) return;
    after.Add([this, c = caller, user = record->m_userName, userText = record->m_userText,
               assumed = record->m_assumed != 0] {
        c.client->SetClientUser(user, userText, assumed);
        AuditCreated(user, c);
        c.client->LogEvent(c.address, c.number, kLogCreated, CLogFile::LogSafeText(user));
    });
}

// Needs m_lock held and the key absent, because emplace would otherwise keep the old record. The
// copy for clientAdded is taken before IdentifyIfDue runs, so it carries no user name yet.
CClientConnection& CClientConnectionList::AddRecord(const Caller& caller, const std::string& serverAddress,
                                                    bool setCurrent, bool loadTextOnly,
                                                    CDeferredCalls& after) {
    auto created = std::make_unique<CClientConnection>();
    created->m_clientAddress = caller.address;
    created->m_serverAddress = serverAddress;
    if (setCurrent) created->m_currentServer = serverAddress;
    created->m_key = caller.key;
    created->m_lastActivity = created->m_firstSeen = Now();
    created->m_schedulerFlag = caller.client->IsSchedulerRequest() ? 1 : 0;
    created->m_prefetchFlag = caller.client->IsPrefetchRequest() ? 1 : 0;
    created->m_loadTextOnly = loadTextOnly ? 1 : 0;
    CountConnection(*created, *caller.client);
    bool wasEmpty = m_records.empty();
    // The map holds pointers, so this reference survives a rehash and ends only with the record's
    // removal.
    CClientConnection& added = *m_records.emplace(caller.key, std::move(created)).first->second;
    if (IsNumericAddress(caller.key)) ++m_addressCount;
    Tell(m_hooks.clientAdded, added, after);
    if (wasEmpty) WakeWorker();  // it sleeps without end while nothing is listed
    return added;
}

// Asks for an assumed user when the machine has none, at most once per interval. Returns the
// record as found under the retaken lock, or null when it has gone.
CClientConnection* CClientConnectionList::IdentifyIfDue(CSingleLock& lock, CClientConnection& record,
                                                        const Caller& caller, CDeferredCalls& after) {
    if (!record.m_userName.empty()) return &record;
    auto nowTick = static_cast<uint32_t>(NowMs());
    // Unsigned subtraction stays right when the 32-bit tick wraps: from 0xFFFFFF00 to 0x00000100
    // is 512 ms. The separate flag marks the first attempt, since any tick value, even 0, can be a
    // real one.
    if (record.m_identified && nowTick - record.m_lastIdentificationTick < kIdentifyIntervalMs)
        return &record;
    // Stamped before the lock is released, so other connections of the same machine do not ask the
    // same question meanwhile.
    record.m_identified = true;
    record.m_lastIdentificationTick = nowTick;
    // The user database is asked without the list's lock (it calls in here under its own).
    lock.Unlock();
    std::string user, userText;
    bool found = m_hooks.assumedUser && m_hooks.assumedUser(caller.address, user, userText);
    lock.Lock();
    CClientConnection* current = Find(caller.key);
    if (!current || !current->m_userName.empty()) return current;  // gone, or logged in meanwhile
    current->m_assumed = found ? 1 : 0;
    current->m_userText = found ? userText : std::string();
    // The name stays empty, so a later connection asks again once the interval has passed.
    if (!found) return current;
    current->m_userName = user;
    if (caller.client->HasService())
        after.Add([this, user, address = caller.address, number = caller.number] {
            Audit(user, address, number, kLogLogin, LoadString(IDS_ASSUMED));
        });
    return current;
}

bool CClientConnectionList::Login(CDalvantoSocket* client, const std::string& user,
                                  const std::string& userText) {
    std::optional<Caller> caller = CallerOf(client);
    return caller && Login(*caller, user, userText);
}

// Puts the user on an existing record, replacing an assumed or earlier one. It returns false when
// the machine has no record, which AuthenticateClient uses as the sign to create one.
bool CClientConnectionList::Login(const Caller& caller, const std::string& user,
                                  const std::string& userText) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(caller.key);
    if (!record) return false;
    std::string previous = record->m_userName;
    record->m_userName = user;
    record->m_userText = userText;
    record->m_assumed = 0;
    record->m_loginTime = Now();
    // The order shapes the audit trail: the previous user's logout comes first, then the new
    // user's login. A machine that had no user also gets the line for its connection, which could
    // not be written under a name when it was opened.
    after.Add([this, c = caller, previous, user, userText] {
        Audit(previous, c, kLogLogout, std::string());
        c.client->SetClientUser(user, userText, false);
        if (previous.empty()) AuditCreated(user, c);
        Audit(user, c, kLogLogin, std::string());
    });
    return true;
}

bool CClientConnectionList::Logout(CDalvantoSocket* client) {
    std::optional<Caller> caller = CallerOf(client);
    return caller && Logout(*caller);
}

bool CClientConnectionList::Logout(IProxiedClient& client) {
    return Logout(CallerOf(client));
}

// Drops the machine's whole record, with its connection count and bypass, and not just the user
// name. The next AddConnection starts it afresh.
bool CClientConnectionList::Logout(const Caller& caller) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = m_records.find(caller.key);
    if (it == m_records.end()) return false;
    // The name is copied and the audit queued before Remove, which destroys the record.
    after.Add(
        [this, c = caller, user = it->second->m_userName] { Audit(user, c, kLogLogout, std::string()); });
    Remove(it, after);
    return true;
}

void CClientConnectionList::Release(CDalvantoSocket* client) {
    std::optional<Caller> caller = CallerOf(client);
    if (!caller) return;
    // Read before the list's lock: the socket lists' locks are held while sockets are deleted.
    bool noClientSockets = ClientSocketList().GetCount() == 0;
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    auto it = m_records.find(caller->key);
    if (it == m_records.end()) {
        // The connection has no record and no client sockets remain, so whatever is still listed
        // is stale and is cleared at once instead of waiting for the idle limit.
        while (noClientSockets && !m_records.empty())
            Remove(m_records.begin(), after);
        return;
    }
    CClientConnection& record = *it->second;
    after.Add([this, c = std::move(*caller), user = record.m_userName] {
        Audit(user, c, kLogTerminated, std::string());
        c.client->LogEvent(c.address, c.number, kLogTerminated, std::string());
    });
    // A count of 0 does not remove the record: the user stays logged in between connections until
    // the idle limit or a logout. The Touch below restarts the idle time at this close.
    record.m_openConnections = std::max(0, record.m_openConnections - 1);
    Touch(record, after);
}

void CClientConnectionList::NoteServer(CDalvantoSocket* client, CDalvantoSocket* server, bool setCurrent) {
    std::optional<Caller> caller = CallerOf(client);
    if (!caller || !IsAlive(server)) return;
    NoteServer(*caller, server->GetPeerAddress(), setCurrent);
}

// An unknown machine is ignored. The server address follows each call, while the current server
// changes only when setCurrent is given.
void CClientConnectionList::NoteServer(const Caller& caller, const std::string& serverAddress,
                                       bool setCurrent) {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(caller.key);
    if (!record) return;
    record->m_serverAddress = serverAddress;
    if (setCurrent) record->m_currentServer = serverAddress;
    Touch(*record, after);
    TellChanged(*record, after);
}

void CClientConnectionList::SetCurrentServer(const std::string& key, const std::string& text) {
    CSingleLock lock(&m_lock, TRUE);
    if (CClientConnection* record = Find(key)) record->m_currentServer = text;
}

std::string CClientConnectionList::GetCurrentServer(const std::string& key) const {
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(key);
    return record ? record->m_currentServer : std::string();
}

bool CClientConnectionList::IsKnown(const std::string& key) const {
    CSingleLock lock(&m_lock, TRUE);
    return Find(key) != nullptr;
}

std::string CClientConnectionList::GetUserName(const std::string& key) const {
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(key);
    return record ? record->m_userName : std::string();
}

// Counts machines listed by address; the scheduler and prefetch records are left out, so this can
// be 0 while the map is not empty.
int32_t CClientConnectionList::GetCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return std::max(0, m_addressCount);
}

// Sends from the gathered copies and not from the map, since a send may take locks that must not
// be taken under m_lock.
void CClientConnectionList::SendAll(const std::function<void(const CClientConnection& record)>& send) const {
    for (const auto& record : CopiesUnder(
             m_lock, m_records, [](const auto& entry) -> auto& { return entry.second; }))
        send(*record);
}

int32_t CClientConnectionList::GetBannedBypass(CDalvantoSocket* client) {
    std::optional<Caller> caller = CallerOf(client);
    return caller ? GetBannedBypass(*caller) : 0;
}

int32_t CClientConnectionList::GetBannedBypass(IProxiedClient& client) {
    return GetBannedBypass(CallerOf(client));
}

int32_t CClientConnectionList::GetBannedBypass(const Caller& caller) {
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(caller.key);
    if (!record || !record->m_bypass) return 0;
    // Expiry is checked on reading, with no timer: a bypass exactly kBypassSeconds old still
    // holds, and the first read after that clears it.
    if ((Now() - record->m_bypassTime).GetTotalSeconds() <= kBypassSeconds) return record->m_bypass;
    record->m_bypass = 0;
    return 0;
}

void CClientConnectionList::SetBannedBypass(CDalvantoSocket* client, int32_t value) {
    if (std::optional<Caller> caller = CallerOf(client)) SetBannedBypass(*caller, value);
}

void CClientConnectionList::SetBannedBypass(IProxiedClient& client, int32_t value) {
    SetBannedBypass(CallerOf(client), value);
}

// Works only for a listed machine. A value of 0 ends the bypass, as GetBannedBypass treats 0 as
// none.
void CClientConnectionList::SetBannedBypass(const Caller& caller, int32_t value) {
    CSingleLock lock(&m_lock, TRUE);
    CClientConnection* record = Find(caller.key);
    if (!record) return;
    record->m_bypass = value;
    // Its own time: a later login, which also stamps the login time, must not lengthen the bypass.
    record->m_bypassTime = record->m_loginTime = Now();
}

void CClientConnectionList::RenameUser(const std::string& oldName, const std::string& newName) {
    CSingleLock lock(&m_lock, TRUE);
    // Several machines can be logged in as the same user, so the search does not stop at the first
    // match.
    for (auto& [key, record] : m_records)
        if (record->m_userName == oldName) record->m_userName = newName;
}

// Removes the records idle for longer than the limit and returns the milliseconds until the next
// one is due. Open connections do not protect a record; only activity does.
uint32_t CClientConnectionList::RemoveIdleClients() {
    CDeferredCalls after;
    CSingleLock lock(&m_lock, TRUE);
    int64_t nowMs = NowMs();
    int64_t nowSeconds = nowMs / 1000;
    // A timeout that is too small, zero or negative is raised to the minimum.
    int64_t limit = std::max<int64_t>(m_idleTimeout, kMinimumIdleSeconds);
    int64_t next = -1;
    for (auto it = m_records.begin(); it != m_records.end();) {
        int64_t last = it->second->m_lastActivity.GetTime();
        if (nowSeconds - last > limit) {
            // The iterator steps on before Remove erases the old element; erasing leaves the other
            // iterators valid.
            Remove(it++, after);
            continue;
        }
        // Idle time counts in whole seconds: the record goes once `limit + 1` have begun.
        int64_t due = (last + limit + 1) * 1000 - nowMs;
        // With a limit of 300, last activity at second 1000 and the clock at 1200500 ms, this is
        // 1301000 - 1200500 = 100500 ms. At second 1301 the idle time is 301 and the record goes.
        next = next < 0 ? due : std::min(next, due);
        ++it;
    }
    // Nothing is left to expire, so the worker sleeps until AddRecord wakes it for the first new
    // record.
    if (next < 0) return INFINITE;
    // No record can be due later than `limit + 1` seconds from now unless the clock was set back.
    return static_cast<uint32_t>(std::clamp<int64_t>(next, 1, (limit + 1) * 1000));
}

// A wrong password is still audited under the name given, but is not written to the connection's
// own log.
bool CClientConnectionList::LoginClient(CDalvantoSocket* client, CDalvantoSocket* server,
                                        const std::string& user, const std::string& password, bool* tooMany) {
    return AuthenticateClient(client, server, user, password, false, tooMany);
}

bool CClientConnectionList::LoginClient(IProxiedClient& client, const std::optional<std::string>& server,
                                        const std::string& user, const std::string& password, bool* tooMany) {
    return AuthenticateClient(CallerOf(client), server, user, password, false, tooMany);
}

bool CClientConnectionList::AuthenticateClient(CDalvantoSocket* client, CDalvantoSocket* server,
                                               const std::string& user, const std::string& password,
                                               bool logFailure, bool* tooMany) {
    std::optional<Caller> caller = CallerOf(client);
    return caller &&
           AuthenticateClient(*caller, ServerAddressOf(server), user, password, logFailure, tooMany);
}

// Checks the password through the throttle without holding m_lock, then logs the machine in. On a
// failure it tells the caller whether the throttle refused the attempt.
bool CClientConnectionList::AuthenticateClient(const Caller& caller, const std::optional<std::string>& server,
                                               const std::string& user, const std::string& password,
                                               bool logFailure, bool* tooMany) {
    std::string userText;
    // With no authenticate hook the check fails. When it succeeds it also fills userText, which
    // the login below needs.
    CLoginThrottle::Outcome outcome = PasswordTry(
        caller, user, [&] { return m_hooks.authenticate && m_hooks.authenticate(user, password, userText); });
    if (outcome.passed) {
        // The machine may have no record yet, or may have lost it to the idle limit. A known
        // server address is enough to create one, and the login is then repeated; without one no
        // record is made, yet the correct password still returns true.
        if (!Login(caller, user, userText)) {
            if (server)
                AddConnection(
                    caller, [&server] { return *server; }, false);
            Login(caller, user, userText);
        }
        if (server) NoteServer(caller, *server, false);
        return true;
    }
    // Written only on failure; after a success the caller's variable keeps its old value.
    if (tooMany) *tooMany = outcome.waitSeconds > 0;
    // Refusals unchecked are not written one by one: their start was.
    if (outcome.waitSeconds > 0) return false;
    std::string text = CLogFile::LogSafeText(user);
    Audit(user, caller, kLogAuthorizationFailure, text);
    if (logFailure) caller.client->LogEvent(caller.address, caller.number, kLogAuthorizationFailure, text);
    return false;
}

// Lets other password checks share the same throttle as logins. For a dead or unsuitable socket
// the check is not run.
CLoginThrottle::Outcome CClientConnectionList::PasswordTry(CDalvantoSocket* client, const std::string& user,
                                                           const std::function<bool()>& check) {
    std::optional<Caller> caller = CallerOf(client);
    return caller ? PasswordTry(*caller, user, check) : CLoginThrottle::Outcome{};
}

CLoginThrottle::Outcome CClientConnectionList::PasswordTry(IProxiedClient& client, const std::string& user,
                                                           const std::function<bool()>& check) {
    return PasswordTry(CallerOf(client), user, check);
}

CLoginThrottle::Outcome CClientConnectionList::PasswordTry(const Caller& caller, const std::string& user,
                                                           const std::function<bool()>& check) {
    // Attempts are counted by real address and not by record key, so scheduler or prefetch
    // requests from different machines are not lumped together.
    CLoginThrottle::Outcome outcome = m_throttle.Try(caller.address, user, check);
    if (outcome.startedRefusing)
        Call(m_hooks.report, Format("Logins from %s refused for a while: %d failed.", caller.address.c_str(),
                                    outcome.startedRefusing));
    return outcome;
}

bool CClientConnectionList::ChangeClientPassword(CDalvantoSocket* client, CDalvantoSocket* server,
                                                 const std::string& user, const std::string& oldPassword,
                                                 const std::string& newPassword) {
    std::optional<Caller> caller = CallerOf(client);
    return caller && ChangeClientPassword(*caller, ServerAddressOf(server), user, oldPassword, newPassword);
}

bool CClientConnectionList::ChangeClientPassword(IProxiedClient& client,
                                                 const std::optional<std::string>& server,
                                                 const std::string& user, const std::string& oldPassword,
                                                 const std::string& newPassword) {
    return ChangeClientPassword(CallerOf(client), server, user, oldPassword, newPassword);
}

// Proving the old password is a full login: the machine stays logged in as this user even if the
// change itself is then refused. It also counts toward the throttle, though the caller is not told
// when that was the reason. The audit line is written only once the new password has been
// accepted.
bool CClientConnectionList::ChangeClientPassword(const Caller& caller,
                                                 const std::optional<std::string>& server,
                                                 const std::string& user, const std::string& oldPassword,
                                                 const std::string& newPassword) {
    if (!AuthenticateClient(caller, server, user, oldPassword, false, nullptr)) return false;
    if (!m_hooks.changePassword || !m_hooks.changePassword(user, newPassword)) return false;
    Audit(user, caller, kLogModify, LoadString(IDS_PASSWORD_CHANGE));
    return true;
}
