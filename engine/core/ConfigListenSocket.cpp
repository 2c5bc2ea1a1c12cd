/*
 * Accepts configuration programs, runs the handler registered for each request code, and pushes
 * records and notices back to them. A request reaches its handler through Dispatch; the handler
 * answers through ConfigRequest or changes the connection's m_watches flags. Pushes pick their
 * receivers by testing those flags, frame the message once and queue that frame with each match.
 * m_lock guards the connection list, the watch flags and their counts, the announced client
 * identities and the stored request messages. Record images are written before the lock is taken,
 * so a slow record does not hold up other threads.
 */
#include "engine/core/ConfigListenSocket.h"

#include <algorithm>

#include "engine/core/ConfigConnection.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/SafeSave.h"
#include "shared/socketcore/SocketErrors.h"

namespace {

constexpr int kBacklog = 5;
// wParam: the connection's serial, lParam: the connection.
constexpr UINT kQueuedMessage = WM_USER + 1;

// What a desktop engine shows in a message box; a headless one tells the host.
constexpr const char* kNotListeningText =
    "Unable to open configuration listen socket on port %d.\n\nBrackenfold will continue to function, but "
    "will not be able\nto be configured using Brackenfold Trevallo.\n\nAnother copy of Brackenfold may be "
    "running or the\nport number may already be in use.\n\nPlease close any running copy of Brackenfold or "
    "try\nusing a different port number.";

bool Everyone(CConfigConnection&) {
    return true;
}

}  // namespace

// Carries a connection's queued work over to the server's thread. The posted pointer may outlive
// its connection, so it must not be dereferenced before IsSocketAlive has confirmed it together
// with the serial; a message for a connection that is gone is swallowed.
class CConfigListenSocket::CQueueWindow final : public CWnd {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != kQueuedMessage) return DefWindowProc(message, wParam, lParam);
        // Connections are deleted on this thread only: one alive now stays so while it runs.
        auto* connection = reinterpret_cast<CConfigConnection*>(lParam);
        if (CASocket::IsSocketAlive(connection, static_cast<uint64_t>(wParam))) connection->OnQueued();
        return 0;
    }
};

bool CConfigListenSocket::WatchesClients(CConfigConnection& connection) {
    return connection.m_watches.clients;
}

void ConfigRequest::Reply(const std::string& message) const {
    if (CConfigConnection* asking = connection.Get()) asking->SendFrame(message);
}

// The null test matters beyond avoiding a crash: SendObject takes a null connection to mean
// everyone, so without it a reply to a program that has left would go out as a broadcast.
void ConfigRequest::ReplyObject(const CDVObject& record, int32_t replyCode) const {
    if (CConfigConnection* asking = connection.Get()) server.SendObject(asking, record, replyCode, '+');
}

void ConfigRequest::SayNotStored(const std::string& what) const {
    std::string text = "Could not store " + what;
    server.ReportError(static_cast<int32_t>(safesave::kSaveError), 0, text);
    // A stop sign in the program's message box.
    constexpr uint32_t kStopIcon = 0x10;
    Reply(CConfigMessage::Reply(CFG_SHOW_MESSAGE, kStopIcon, text));
}

// The thread that constructs the server becomes its owner thread. The window and the codes are set
// up before Open, because PostQueued posts to that window and Dispatch looks codes up as soon as a
// program is connected.
CConfigListenSocket::CConfigListenSocket(std::string bindAddress, int32_t port, ConfigServerHooks hooks)
    : m_bindAddress(std::move(bindAddress)),
      m_port(port),
      m_hooks(std::move(hooks)),
      m_ownerThread(GetCurrentThreadId()),
      m_window(std::make_unique<CQueueWindow>()) {
    m_window->CreateMessageWindow("Configuration Queue");
    RegisterOwnCodes();
    Open();
}

CConfigListenSocket::~CConfigListenSocket() {
    // The port is free again at once, not when the process ends.
    Close();
    // Each leaves under the lock and is deleted outside it.
    for (;;) {
        // Declared outside the locked block so that the connection is destroyed after the lock is
        // released, at the end of each pass. Every pass takes the front entry, which is certainly
        // listed, so the list shrinks until the loop ends.
        std::unique_ptr<CConfigConnection> connection;
        {
            CSingleLock lock(&m_lock, TRUE);
            if (m_connections.empty()) break;
            connection = TakeConnectionLocked(m_connections.front().get());
        }
    }
}

// Creates the socket, then listens; m_listening turns true only when both succeed. A failure is
// reported twice: first the failing step with its reason (3 for creating, 2 for listening), then
// the longer text for the user under the same code. Progress is reported with code 0.
void CConfigListenSocket::Open() {
    const char* address = m_bindAddress.empty() ? nullptr : m_bindAddress.c_str();
    int32_t failure = 0;
    int error = 0;
    if (!Create(static_cast<UINT>(m_port), SOCK_STREAM, FD_ALL_EVENTS, address)) {
        failure = 3;
        error = WSAGetLastError();
        ReportError(failure, error,
                    Format("Unable to create listen socket on port %d: %s.", m_port,
                           ListenErrorReason(error, m_port).c_str()));
    } else {
        ReportError(0, 0, Format("Listen socket created on port %d.", m_port));
        if (Listen(kBacklog)) {
            ReportError(0, 0, Format("Listening on port %d.", m_port));
            m_listening = true;
        } else {
            failure = 2;
            // Read before ReportError and Close run, since later socket calls could replace the
            // thread's last error.
            error = WSAGetLastError();
            ReportError(
                failure, error,
                Format("Unable to listen on port %d: %s.", m_port, ListenErrorReason(error, m_port).c_str()));
            Close();
        }
    }
    // The message box's text, followed by the reason and the setting that moves the port.
    if (!m_listening)
        ReportError(failure, error,
                    Format(kNotListeningText, m_port) + "\n\n" + ListenErrorReason(error, m_port) + "." +
                        (m_hooks.portSetting.empty() ? "" : " The port is " + m_hooks.portSetting + "."));
}

// The hook is optional. It may be called on a worker thread, because a push whose record cannot be
// written reports from the thread that is pushing.
void CConfigListenSocket::ReportError(int32_t code, int32_t detail, const std::string& text) const {
    if (m_hooks.reportError) m_hooks.reportError(code, detail, text);
}

void CConfigListenSocket::RegisterOwnCodes() {
    // Turns a change of the watch flags into a handler. The change runs under the lock because
    // pushes on other threads read the same flags, and it is skipped when the asking connection is
    // gone.
    auto watch = [this](void (*change)(CConfigConnection::Watches&)) {
        return [this, change](const ConfigRequest& request) {
            CSingleLock lock(&m_lock, TRUE);
            if (CConfigConnection* connection = request.connection.Get()) change(connection->m_watches);
        };
    };
    // Called without the lock: WatchRequests takes it itself and must have released it before it
    // calls the announceRequests hook.
    m_codes.Register(CFG_WATCH_REQUESTS, [this](const ConfigRequest& request) {
        if (CConfigConnection* connection = request.connection.Get()) WatchRequests(*connection);
    });
    m_codes.Register(CFG_UNWATCH_REQUESTS, [this](const ConfigRequest& request) {
        CSingleLock lock(&m_lock, TRUE);
        if (CConfigConnection* connection = request.connection.Get()) {
            SetWatchesRequests(*connection, false);
            connection->m_watches.announce = false;
        }
    });
    m_codes.Register(CFG_UNWATCH_CLIENTS, [this](const ConfigRequest& request) {
        if (CConfigConnection* connection = request.connection.Get()) WatchClients(*connection, false);
    });
    // Pausing leaves the requests flag and the announced set alone, so changes and removals of
    // requests the program already knows keep coming; only new ones are held back. Resuming does
    // not replay what was announced during the pause.
    m_codes.Register(CFG_RESUME_REQUESTS, watch([](CConfigConnection::Watches& w) { w.announce = true; }));
    m_codes.Register(CFG_PAUSE_REQUESTS, watch([](CConfigConnection::Watches& w) { w.announce = false; }));
}

// The connection is listed before Accept, so the list owns it from the start and a failed accept
// has only to take it out again. Afterwards a program is let in if remote configuration is allowed
// or its address is local; a hook that is not set counts as no, so with neither set every program
// is refused.
void CConfigListenSocket::OnAccept(int) {
    auto* connection = new CConfigConnection(this);
    {
        CSingleLock lock(&m_lock, TRUE);
        m_connections.emplace_back(connection);
    }
    if (!Accept(*connection)) {
        TakeConnection(connection);  // deleted here
        return;
    }
    std::string address = connection->GetPeerAddress();
    bool remote = m_hooks.allowRemoteConfig && m_hooks.allowRemoteConfig();
    bool local = m_hooks.isLocalAddress && m_hooks.isLocalAddress(address);
    if (remote || local) {
        connection->OnConnect(0);
    } else {
        connection->OnClose(WSAECONNREFUSED);
    }
}

std::unique_ptr<CConfigConnection> CConfigListenSocket::TakeConnection(CConfigConnection* connection) {
    CSingleLock lock(&m_lock, TRUE);
    return TakeConnectionLocked(connection);
}

// The caller must hold the lock. Watches are given up while the connection is still intact, so the
// counts stay right and the last watcher's departure is told to the hooks. The pointer is moved
// out before the erase, which would otherwise delete the connection.
std::unique_ptr<CConfigConnection> CConfigListenSocket::TakeConnectionLocked(CConfigConnection* connection) {
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&](const auto& listed) { return listed.get() == connection; });
    if (it == m_connections.end()) return nullptr;
    // No other thread reaches it from here on.
    connection->m_closing = true;
    SetWatchesRequests(*connection, false);
    SetWatchesClients(*connection, false);
    std::unique_ptr<CConfigConnection> taken = std::move(*it);
    m_connections.erase(it);
    return taken;
}

bool CConfigListenSocket::IsOwnerThread() const {
    return GetCurrentThreadId() == m_ownerThread;
}

// The serial travels with the pointer so that the window can recognise a message that outlived its
// connection, even if a new connection was allocated at the same address.
void CConfigListenSocket::PostQueued(CConfigConnection& connection) {
    ::PostMessage(m_window->GetSafeHwnd(), kQueuedMessage, static_cast<WPARAM>(connection.GetSerial()),
                  reinterpret_cast<LPARAM>(&connection));
}

// The caller must hold the lock. Setting the flag to the value it already has returns early, which
// keeps a program that asks twice from being counted twice.
void CConfigListenSocket::SetWatchesRequests(CConfigConnection& connection, bool watch) {
    if (connection.m_watches.requests == watch) return;
    connection.m_watches.requests = watch;
    // A program that stops watching forgets its rows: a later watch is told of them anew.
    if (!watch) connection.m_watches.announced.clear();
    m_requestWatchers += watch ? 1 : -1;
    if (m_requestWatchers == 0) m_activeRequests.clear();
    // Fires only at the edges. With a first watcher the count goes 0 to 1 and the hook gets true;
    // a second makes it 2 and nothing is told; as they leave, 2 to 1 is silent and 1 to 0 tells
    // false.
    if (m_requestWatchers == (watch ? 1 : 0) && m_hooks.requestsWatched) m_hooks.requestsWatched(watch);
}

void CConfigListenSocket::SetWatchesClients(CConfigConnection& connection, bool watch) {
    if (connection.m_watches.clients == watch) return;
    connection.m_watches.clients = watch;
    m_clientWatchers += watch ? 1 : -1;
    if (m_clientWatchers == (watch ? 1 : 0) && m_hooks.clientsWatched) m_hooks.clientsWatched(watch);
}

size_t CConfigListenSocket::GetConnectionCount() const {
    CSingleLock lock(&m_lock, TRUE);
    return m_connections.size();
}

// A code without a handler is ignored without an answer. The request's argument and payload are
// views, so a handler that needs them after it returns must copy them.
void CConfigListenSocket::Dispatch(CConfigConnection& connection, const CConfigMessage::Request& request,
                                   std::string_view payload) {
    const CConfigCodeTable::Handler* handler = m_codes.Find(request.code);
    if (!handler) return;
    (*handler)(ConfigRequest{*this, &connection, request.code, request.argument, payload});
}

// Expects a frame that is already complete, hence SendFramed and not SendFrame. The caller's hold
// on the lock keeps the listed connections alive during the walk.
void CConfigListenSocket::QueueToMatchingLocked(const Want& want, std::string_view frame) {
    for (const auto& connection : m_connections)
        if (want(*connection)) connection->SendFramed(frame);
}

// Works in three steps: note the matching connections under the lock, make the message without it,
// then queue under the lock again. A connection that joins between the two holds does not get the
// message, and one that left is skipped.
void CConfigListenSocket::SendToMatching(const Want& want, const Maker& make) {
    std::vector<std::pair<CConfigConnection*, uint64_t>> targets;
    {
        CSingleLock lock(&m_lock, TRUE);
        for (const auto& connection : m_connections)
            if (want(*connection)) targets.emplace_back(connection.get(), connection->GetSerial());
    }
    if (targets.empty()) return;
    std::string message;
    if (!make(message)) return;
    std::string frame = CFrameReader::Frame(message);
    CSingleLock lock(&m_lock, TRUE);
    // The list is searched by address first, because reading the serial of a deleted connection
    // would be invalid. The serial then rejects a new connection that was given the old one's
    // address.
    for (const auto& [connection, serial] : targets) {
        // Only a connection still in the list may be touched: one leaving has left it first.
        if (std::any_of(m_connections.begin(), m_connections.end(),
                        [&](const auto& listed) { return listed.get() == connection; }) &&
            connection->GetSerial() == serial)
            connection->SendFramed(frame);
    }
}

void CConfigListenSocket::SendToMatching(const Want& want, const std::string& payload) {
    std::string frame = CFrameReader::Frame(payload);
    CSingleLock lock(&m_lock, TRUE);
    QueueToMatchingLocked(want, frame);
}

// The returned maker holds a reference to the record, so it must be run while the record lives;
// the callers here run it before they return.
CConfigListenSocket::Maker CConfigListenSocket::ObjectMaker(const CDVObject& record, int32_t code,
                                                            char operation) const {
    return [this, &record, code, operation](std::string& message) {
        CConfigMessage::Fault fault;
        if (CConfigMessage::BuildObject(code, operation, record, message, fault)) return true;
        ReportError(1, fault.cause, fault.text);
        return false;
    };
}

void CConfigListenSocket::SendTo(CConfigConnection* connection, const std::string& payload) {
    if (!connection) {
        SendToMatching(Everyone, payload);
    } else if (IsSocketAlive(connection)) {
        connection->SendFrame(payload);
    }
}

// A null connection means all of them. For a single one, liveness is tested first, so no image is
// written for a program that has gone.
void CConfigListenSocket::SendObject(CConfigConnection* connection, const CDVObject& record, int32_t code,
                                     char operation) {
    if (!connection) {
        SendToMatching(Everyone, ObjectMaker(record, code, operation));
        return;
    }
    std::string message;
    if (IsSocketAlive(connection) && ObjectMaker(record, code, operation)(message))
        connection->SendFrame(message);
}

void CConfigListenSocket::BroadcastObject(const CDVObject& record, int32_t code, char operation) {
    SendObject(nullptr, record, code, operation);
}

void CConfigListenSocket::SendRemoval(int32_t code, uint32_t id, std::string_view className) {
    SendToMatching(Everyone, CConfigMessage::Removal(code, id, className));
}

void CConfigListenSocket::SendObjectToUser(const std::string& userId, int32_t code, const CDVObject& record) {
    // Connections that watch nobody have an empty name, so an empty userId would match every one
    // of them.
    if (userId.empty()) return;
    SendToMatching([&](CConfigConnection& c) { return c.m_watches.user == userId; },
                   ObjectMaker(record, code, '+'));
}

void CConfigListenSocket::BroadcastStatusText(const std::string& text, uint32_t value) {
    SendToMatching(Everyone, CConfigMessage::Reply(CFG_SHOW_MESSAGE, value, text));
}

bool CConfigListenSocket::ActivateWindow() {
    bool found = false;
    // Has a side effect: once one local connection is accepted, found makes it refuse the rest. It
    // therefore goes to the overload that takes a finished payload, where it runs once per
    // connection under a single hold of the lock.
    auto firstLocal = [&](CConfigConnection& c) {
        if (found || !m_hooks.isLocalAddress || !m_hooks.isLocalAddress(c.GetPeerAddress())) return false;
        return found = true;
    };
    SendToMatching(firstLocal, CConfigMessage::Signed(CFG_ACTIVATE_WINDOW, 1, '+'));
    return found;
}

// The client pushes come in turn, under the client list's lock.
void CConfigListenSocket::ClientAdded(const CDVObject& record) {
    {
        CSingleLock lock(&m_lock, TRUE);
        m_announcedClients.insert(record.GetId());
    }
    SendToMatching(WatchesClients, ObjectMaker(record, CFG_CLIENT_ADDED, '+'));
}

void CConfigListenSocket::ClientRemoved(const CDVObject& record) {
    {
        CSingleLock lock(&m_lock, TRUE);
        m_announcedClients.erase(record.GetId());
    }
    SendToMatching(WatchesClients, ObjectMaker(record, CFG_CLIENT_REMOVED, '-'));
}

// The identity is checked under the lock, which is then released so that the record's image is
// written without it.
void CConfigListenSocket::ClientChanged(const CDVObject& record) {
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_announcedClients.contains(record.GetId())) return;
    }
    SendToMatching(WatchesClients, ObjectMaker(record, CFG_CLIENT_CHANGED, '+'));
}

// Marks the connection and replays the stored messages in one hold of the lock, so no request can
// be added or removed between the two. Each replayed identity goes into the announced set, which
// lets later changes through and stops a second announcement.
void CConfigListenSocket::WatchRequests(CConfigConnection& connection) {
    bool first;
    {
        CSingleLock lock(&m_lock, TRUE);
        // Must be read before SetWatchesRequests raises the count. Only the first watcher finds
        // nothing stored and needs the hook to have the requests announced again.
        first = m_requestWatchers == 0;
        SetWatchesRequests(connection, true);
        connection.m_watches.announce = true;
        for (const auto& [id, message] : m_activeRequests) {
            connection.m_watches.announced.insert(id);
            connection.SendFrame(message);
        }
    }
    // The proxy connections announce themselves on their own threads.
    if (first && connection.m_watches.requests && m_hooks.announceRequests) m_hooks.announceRequests();
}

void CConfigListenSocket::AnnounceRequest(uint32_t connectionId, CHttpHeader& record,
                                          const std::string& clientPeer, const std::string& serverPeer) {
    if (record.m_clientAddress.empty()) record.m_clientAddress = clientPeer;
    if (record.m_serverAddress.empty()) record.m_serverAddress = serverPeer;
    record.m_connectionId = connectionId;
    std::string message;
    if (!ObjectMaker(record, CFG_REQUEST_ADDED, '+')(message)) return;
    // Framed before the message is moved into m_activeRequests below; the stored copy is unframed
    // because WatchRequests sends it through SendFrame.
    std::string frame = CFrameReader::Frame(message);
    CSingleLock lock(&m_lock, TRUE);
    // Announced as the last watcher left: its removal will not come, so nothing is kept.
    if (m_requestWatchers == 0) return;
    m_activeRequests[connectionId] = std::move(message);
    QueueToMatchingLocked(
        [&](CConfigConnection& c) {
            if (!c.m_watches.requests || !c.m_watches.announce) return false;
            // insert reports true only for a new identity, so a request announced again, as
            // happens when the first watcher arrives, does not reach a program that already has
            // it. A paused program is turned away before the insert, so the request stays unknown
            // to it and its changes are not sent either.
            return c.m_watches.announced.insert(connectionId).second;
        },
        frame);
}

// Makes two messages from the same record: the change for programs that know the request, and a
// fresh announcement that replaces the stored one, so that a later watcher sees the latest state.
// If the announcement cannot be made, the previous one is kept.
void CConfigListenSocket::NotifyActiveConnection(uint32_t connectionId, CHttpHeader& record) {
    {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_activeRequests.contains(connectionId)) return;
    }
    record.m_connectionId = connectionId;
    std::string announcing, change;
    bool announcingMade = ObjectMaker(record, CFG_REQUEST_ADDED, '+')(announcing);
    bool changeMade = ObjectMaker(record, CFG_REQUEST_CHANGED, '+')(change);
    std::string frame = CFrameReader::Frame(change);
    CSingleLock lock(&m_lock, TRUE);
    // Looked up again because the lock was released while the messages were made; the request may
    // have been removed, or the last watcher may have left and cleared the map.
    auto it = m_activeRequests.find(connectionId);
    if (it == m_activeRequests.end()) return;
    if (announcingMade) it->second = std::move(announcing);
    if (!changeMade) return;
    QueueToMatchingLocked(
        [&](CConfigConnection& c) {
            return c.m_watches.requests && c.m_watches.announced.contains(connectionId);
        },
        frame);
}

void CConfigListenSocket::RemoveActiveConnection(uint32_t connectionId) {
    CSingleLock lock(&m_lock, TRUE);
    if (m_activeRequests.erase(connectionId) == 0) return;
    // Takes m_lock a second time on this thread, so the lock must stay re-entrant. Holding it
    // across both steps keeps a new watcher from being shown the request after its entry is erased
    // but before the removal is queued.
    SendToMatching(
        [&](CConfigConnection& c) {
            // The erase comes first so that the identity is forgotten in any case, and its result
            // limits the notice to programs that were told of the request. The announce flag is
            // not asked, so a paused program still learns of the removal.
            return c.m_watches.announced.erase(connectionId) > 0 && c.m_watches.requests;
        },
        CConfigMessage::Signed(CFG_REQUEST_REMOVED, connectionId, '-'));
}

void CConfigListenSocket::WatchClients(CConfigConnection& connection, bool watch) {
    CSingleLock lock(&m_lock, TRUE);
    SetWatchesClients(connection, watch);
}

// Listing a client to one program marks its identity as announced for the whole server, so its
// later changes go to every program that watches clients.
void CConfigListenSocket::ClientListed(CConfigConnection& connection, const CDVObject& record) {
    {
        CSingleLock lock(&m_lock, TRUE);
        m_announcedClients.insert(record.GetId());
    }
    SendObject(&connection, record, CFG_CLIENT_ADDED, '+');
}

void CConfigListenSocket::WatchUser(CConfigConnection& connection, std::string_view userId) {
    CSingleLock lock(&m_lock, TRUE);
    connection.m_watches.user = userId;
}

// A null result does not tell why: only a fault is reported, while a request that names none of
// the given classes yields null silently.
std::unique_ptr<CDVObject> CConfigListenSocket::ParseObject(std::string_view payload,
                                                            std::span<const CRuntimeClass* const> classes,
                                                            CConfigMessage::Identity identity) const {
    CConfigMessage::Parsed parsed = CConfigMessage::ParseObject(payload, classes, identity);
    if (parsed.fault) ReportError(1, parsed.fault->cause, parsed.fault->text);
    return std::move(parsed.record);
}
