/*
 * Holds the engine connections and steers the login: whether to connect at start, when to ask the
 * administrator, and what follows a refusal or a loss. Open always takes the newest entry of the
 * saved list, so the prompt and the recent servers choose a server by changing that list first.
 * The password travels separately, through the application object. A refused login drops its
 * connection and schedules another Connect, which repeats until a login is accepted or the prompt
 * is cancelled. While the program runs, connections leave through Remove.
 */
#include "admin/core/ServerConnections.h"

#include <QTimer>

#include <algorithm>

#include "admin/core/ServerList.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloSettings.h"
#include "admin/core/VersionText.h"
#include "ui/core/RecentServers.h"

CServerConnections::CServerConnections(CTrevalloApp& app, CTrevalloDoc& document, LoginPrompt prompt,
                                       QObject* parent)
    : QObject(parent), m_app(app), m_document(document), m_prompt(std::move(prompt)) {
    connect(&m_document, &CTrevalloDoc::updated, this, &CServerConnections::OnHint);
}

CServerConnections::~CServerConnections() {
    // A login still awaited is abandoned: its server leaves the list again if this attempt put it there.
    for (auto [connection, added] : m_added) {
        CServerConnection::State state = connection->GetState();
        // Only a login without an answer is undone; one that was accepted keeps its entry in the
        // list.
        if (added && (state == CServerConnection::State::kConnecting ||
                      state == CServerConnection::State::kLoggingIn)) {
            CServerList list = CServerList::Load();
            list.ForgetAdded(connection->ServerName());
        }
    }
    // Listeners hear of the removal while the object is whole. Deletion is immediate here, and
    // disconnecting first keeps signals from the dying connection away from this object.
    for (CServerConnection* connection : m_connections) {
        emit aboutToRemove(connection);
        connection->disconnect(this);
        delete connection;
    }
}

void CServerConnections::Start() {
    ScheduleConnect();
}

// Several calls before the event loop runs give one Connect: the first timer clears m_pending and
// the later ones find it false. The zero delay also lets the current handler finish first.
void CServerConnections::ScheduleConnect() {
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_pending) return;
        m_pending = false;
        Connect();
    });
}

bool CServerConnections::Prompt() {
    m_lastChoiceAdded = false;
    // Without a prompt function the result is false, the same as Cancel.
    return m_prompt && m_prompt(m_lastChoiceAdded);
}

void CServerConnections::Connect() {
    m_lastChoiceAdded = false;
    if (m_startup) {
        // After a refusal the login is asked for whatever the setting says. Otherwise 2 means do
        // not connect, 1 means ask, and any other value uses the newest saved server.
        int32_t choice = m_forceLogin ? 1 : trevallo::WhenStarting();
        // Both flags are used up before the prompt opens, so they hold for one attempt even when
        // it is cancelled.
        m_startup = m_forceLogin = false;
        if (choice == 2) return;
        if (choice == 1) {
            if (!Prompt()) return;
        } else {
            CServerList list = CServerList::Load(m_app.Switches().localHost);
            // Open reads the password from the application, not from the list, so the stored one
            // is handed over here.
            m_app.SetTypedPassword(list.LastPassword());
            // A user ID without a stored password needs the password typed.
            if (list.LastPassword().empty() && !list.LastUserId().empty() && !Prompt()) return;
        }
    }
    Open(m_lastChoiceAdded);
}

void CServerConnections::Open(bool addedToList) {
    // The list is loaded anew because the prompt may have just changed its last entry.
    CServerList list = CServerList::Load(m_app.Switches().localHost);
    CServerEntry server;
    server.name = list.LastName();
    server.port = list.LastPort();
    server.userId = list.LastUserId();
    if (server.name.empty()) server.name = m_app.DefaultServerName();
    // One connection per engine: logging in again replaces it.
    for (CServerConnection* c : std::vector<CServerConnection*>(m_connections)) {
        if (c->ServerName() == server.name && c->Port() == server.port) Close(c);
    }

    auto* connection =
        new CServerConnection(&m_document, server, m_app.TypedPassword(), trevallo::ProgramVersion(), this);
    m_connections.push_back(connection);
    m_added.emplace_back(connection, addedToList);
    connect(connection, &CServerConnection::loginFinished, this,
            [this, connection](CServerConnection::State state) { OnLoginFinished(connection, state); });
    connect(connection, &CServerConnection::closed, this,
            [this, connection](CServerConnection::CloseCause, const QString& text) {
                Remove(connection);
                if (!text.isEmpty()) emit connectionLost(text);
            });
    connect(connection, &CServerConnection::activateWindow, this, &CServerConnections::activateWindow);
    connect(connection, &CServerConnection::engineMessage, this,
            [this, connection](const QString& text, uint32_t style) {
                emit engineMessage(connection, text, style);
            });
    // Listeners get the connection before it starts, so they can attach to its signals and miss no
    // state change.
    emit opened(connection);
    connection->Open();
}

void CServerConnections::OnLoginFinished(CServerConnection* connection, CServerConnection::State state) {
    if (state != CServerConnection::State::kLoggedIn) {
        // Refused, or the versions differ: say so and ask for the login again.
        QString text = connection->OutcomeText();
        Close(connection);
        m_startup = m_forceLogin = true;
        // The refusal is announced before the next attempt is scheduled, so a box that waits in
        // its handler is done before the prompt appears.
        emit loginRefused(text, state == CServerConnection::State::kVersionMismatch);
        ScheduleConnect();
        return;
    }
    CRecentServers recent = CRecentServers::Load();
    recent.Add(connection->ServerName());
    emit recentServersChanged();
    emit loggedIn(connection);
    emit connectionsChanged();
}

void CServerConnections::Close(CServerConnection* connection) {
    connection->Disconnect();
    // Disconnect does not emit closed, so the removal that signal would bring is done here.
    Remove(connection);
}

void CServerConnections::Remove(CServerConnection* connection) {
    auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    // A connection already removed is ignored, so aboutToRemove is not repeated for it. The
    // iterator is used again after that signal, so its listeners must not change the list of
    // connections.
    if (found == m_connections.end()) return;
    emit aboutToRemove(connection);
    m_connections.erase(found);
    std::erase_if(m_added, [connection](const auto& entry) { return entry.first == connection; });
    if (m_current == connection) SetCurrent(nullptr);
    // The connection may be the sender of the signal being handled.
    connection->disconnect(this);
    connection->deleteLater();
    emit connectionsChanged();
}

bool CServerConnections::ConnectToRecentServer(const std::string& name) {
    CServerList list = CServerList::Load();
    // Moving the entry to the end makes it the one Open picks. It was saved before, hence false
    // for added.
    if (!list.MoveToEnd(name)) return false;
    m_app.SetTypedPassword(list.LastPassword());
    Open(false);
    return true;
}

void CServerConnections::SetCurrent(CServerConnection* connection) {
    if (connection == m_current) return;
    m_current = connection;
    m_document.SetTitle(connection ? QString::fromStdString(connection->ServerName()) : QString());
    emit currentChanged(connection);
}

void CServerConnections::OnHint(int32_t hint, const CUpdateHint&) {
    if (hint == HINT_DISCONNECT) {
        CServerConnection* connection = m_current;
        // With no node selected, a sole connection is the obvious one to close; with two or more
        // nothing happens.
        if (!connection && m_connections.size() == 1) connection = m_connections.front();
        if (connection) Close(connection);
    } else if (hint == HINT_CONNECT) {
        if (Prompt()) Open(m_lastChoiceAdded);
    }
}

bool CServerConnections::IsConnected() const {
    return std::any_of(m_connections.begin(), m_connections.end(), [](const CServerConnection* c) {
        return c->GetState() == CServerConnection::State::kLoggedIn;
    });
}

// True as soon as one connection has no answer to its login yet, even if others are logged in;
// false for an empty list.
bool CServerConnections::IsFilling() const {
    return std::any_of(m_connections.begin(), m_connections.end(), [](const CServerConnection* c) {
        return c->GetState() == CServerConnection::State::kConnecting ||
               c->GetState() == CServerConnection::State::kLoggingIn;
    });
}
