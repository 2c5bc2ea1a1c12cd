/*
 * Accepts local menu clients on one port out of a window of twenty and keeps a connection object
 * for each. Open walks the ports until a bind works; Accept then wires each client's signals,
 * greets it and asks for its items. The last state word is kept here, so it can be sent to all
 * clients on a change and to one that asks. A client's place in m_connections is its index for
 * ItemChosen, so removing one moves the later ones down.
 */
#include "monitor/core/MenuLinkListener.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

#include "monitor/core/VantorixProfile.h"

namespace {

// Port 10720 belongs to the window from 10712 to 10731; any port outside that range is given the
// window from 712.
int32_t WindowStart(int32_t port) {
    constexpr int32_t kHigh = CMenuLinkListener::kFirstPort + CMenuLinkListener::kUnprivilegedShift;
    return port >= kHigh && port < kHigh + CMenuLinkListener::kPortCount ? kHigh
                                                                         : CMenuLinkListener::kFirstPort;
}

}  // namespace

// From 720 the tries run 720 to 731, then 712 to 719. A start outside its window is tried once and
// the walk goes on at the window's first port: 5000, then 712 and up.
int32_t CMenuLinkListener::WalkPorts(int32_t start, const TryBind& tryBind) {
    int32_t port = start;
    int32_t window = WindowStart(start);
    for (int32_t tries = 0; tries < kPortCount; ++tries) {
        BindResult result = tryBind(port);
        if (result == BindResult::kListening) return port;
        if (result == BindResult::kRefused && port < kPrivilegedLimit) {
            // Without the right to low ports none of the window would work: its twin above does.
            port += kUnprivilegedShift;
            window = WindowStart(port);
            // The loop's increment makes this 0, so the upper window gets its full twenty tries.
            tries = -1;
            continue;
        }
        port = port + 1 >= window + kPortCount ? window : port + 1;
    }
    return 0;
}

CMenuLinkListener::CMenuLinkListener(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &CMenuLinkListener::Accept);
}

CMenuLinkListener::~CMenuLinkListener() {
    for (CMenuLinkConnection* connection : m_connections) {
        // Disconnected first, so that no signal can reach Remove and change the vector during this
        // loop.
        connection->disconnect(this);
        delete connection;
    }
}

bool CMenuLinkListener::Open(int32_t startPort) {
    m_server.setMaxPendingConnections(5);
    m_port = WalkPorts(startPort, [this](int32_t port) {
        // Reported as in use so that the walk steps on. Port 0 would let the system pick any port,
        // and one above 65535 would be cut to another number by the cast.
        if (port <= 0 || port > 65535) return BindResult::kInUse;
        if (m_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
            return BindResult::kListening;
        return m_server.serverError() == QAbstractSocket::SocketAccessError ? BindResult::kRefused
                                                                            : BindResult::kInUse;
    });
    vantorix::StoreAppPort(m_port);
    return m_port != 0;
}

void CMenuLinkListener::RequestAllItems() {
    for (CMenuLinkConnection* connection : m_connections)
        connection->RequestItems();
}

void CMenuLinkListener::SetState(int32_t state) {
    m_state = state;
    for (CMenuLinkConnection* connection : m_connections)
        connection->SendState(state);
}

void CMenuLinkListener::ItemChosen(size_t index, int32_t id) {
    // An index past the end is ignored, as the client may have left since the menu was built.
    if (index < m_connections.size()) m_connections[index]->SendItemChosen(id);
}

void CMenuLinkListener::Accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections.size() >= kMaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new CMenuLinkConnection(socket);
        m_connections.push_back(connection);
        connect(connection, &CMenuLinkConnection::stateAsked, this,
                [this, connection] { connection->SendState(m_state); });
        // Sends the state to all clients, not just to the new one.
        connect(connection, &CMenuLinkConnection::firstFlush, this, [this] { SetState(m_state); });
        connect(connection, &CMenuLinkConnection::connectAsked, this, &CMenuLinkListener::connectAsked);
        connect(connection, &CMenuLinkConnection::disconnectAsked, this, &CMenuLinkListener::disconnectAsked);
        connect(connection, &CMenuLinkConnection::closed, this, [this, connection] { Remove(connection); });
        // The name labels the client's submenu; the items fill it at the next opening.
        connection->SendCode(CMenuLinkProtocol::kGreeting);
        connection->RequestItems();
        emit clientsChanged();
    }
}

void CMenuLinkListener::Remove(CMenuLinkConnection* connection) {
    auto found = std::find(m_connections.begin(), m_connections.end(), connection);
    if (found == m_connections.end()) return;
    // Erased before clientsChanged, so its receivers see the shorter list. Deletion waits for the
    // event loop because this runs inside the connection's own signal.
    m_connections.erase(found);
    connection->disconnect(this);
    connection->deleteLater();
    emit clientsChanged();
}
