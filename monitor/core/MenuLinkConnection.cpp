/*
 * Handles one client's side of the menu link: bytes from the socket go through the protocol's
 * framing to Dispatch, which updates the name and item lists or emits a request signal. Outgoing
 * messages all pass through Send. Any socket error, disconnect or bad framing ends in Close, which
 * signals once. A slot may delete the object while input is handled, so the read path checks for
 * that after each payload.
 */
#include "monitor/core/MenuLinkConnection.h"

#include <QPointer>

CMenuLinkConnection::CMenuLinkConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket) {
    if (!m_socket) return;
    // As a child the socket is deleted together with this object.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        QPointer<CMenuLinkConnection> alive(this);
        while (alive && !m_closed && m_socket->bytesAvailable() > 0) {
            QByteArray bytes = m_socket->readAll();
            Receive(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        }
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        // Waits until the write buffer is empty, and signals only the first time.
        if (m_flushed || m_socket->bytesToWrite() > 0) return;
        m_flushed = true;
        emit firstFlush();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &CMenuLinkConnection::Close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { Close(); });
}

CMenuLinkConnection::~CMenuLinkConnection() {
    // The child socket is deleted after this body has run; its signals must not reach members that
    // are already gone.
    if (m_socket) m_socket->disconnect(this);
}

void CMenuLinkConnection::RequestItems() {
    m_gathering.clear();
    SendCode(CMenuLinkProtocol::kItems);
}

void CMenuLinkConnection::SendItemChosen(int32_t id) {
    Send(CMenuLinkProtocol::ItemChosen(id));
}

void CMenuLinkConnection::SendState(int32_t state) {
    Send(CMenuLinkProtocol::State(state));
}

void CMenuLinkConnection::SendCode(int32_t code) {
    Send(CMenuLinkProtocol::Code(code));
}

void CMenuLinkConnection::Receive(std::string_view bytes) {
    QPointer<CMenuLinkConnection> alive(this);
    bool framed = m_protocol.FeedPayloads(bytes, [&](std::string_view payload) {
        Dispatch(payload);
        return !alive.isNull() && !m_closed;
    });
    // `alive` is tested first, since m_closed must not be touched once a slot has deleted this
    // object.
    if (alive && !framed) Close();
}

void CMenuLinkConnection::Dispatch(std::string_view payload) {
    switch (CMenuLinkProtocol::Parse(payload).code) {
        case CMenuLinkProtocol::kGreeting:
            m_name = CMenuLinkProtocol::TextAfterCode(payload);
            break;
        case CMenuLinkProtocol::kItem:
            AddItem(payload);
            break;
        case CMenuLinkProtocol::kItems:
            m_gathering.clear();
            break;
        case CMenuLinkProtocol::kEndOfItems:
            m_items = std::move(m_gathering);
            // A moved-from vector has no promised content, so it is emptied before the next list.
            m_gathering.clear();
            m_itemsComplete = true;
            break;
        case CMenuLinkProtocol::kState:
            emit stateAsked();
            break;
        case CMenuLinkProtocol::kConnect:
            emit connectAsked();
            break;
        case CMenuLinkProtocol::kDisconnect:
            emit disconnectAsked();
            break;
        default:
            break;
    }
}

// Ids 0 to 29 are kept and 30 or more dropped, because a larger id would fall into the next
// client's commands. A negative id becomes a separator, which also counts towards the 64 entries.
void CMenuLinkConnection::AddItem(std::string_view payload) {
    MenuLinkItem item = CMenuLinkProtocol::ParseItem(payload);
    if (item.id > kMaxItemId || m_gathering.size() >= kMaxItems) return;
    if (item.id < 0) {
        m_gathering.push_back(CPopupMenuItem{});
        return;
    }
    m_gathering.push_back(
        {item.id, 0, static_cast<int32_t>(item.flags & kAllowedFlags), std::move(item.text)});
}

void CMenuLinkConnection::Send(const std::string& frame) {
    if (!m_socket || m_closed) return;
    m_socket->write(frame.data(), static_cast<qint64>(frame.size()));
}

void CMenuLinkConnection::Close() {
    if (m_closed) return;
    // Set before abort, which can emit disconnected and so call Close again.
    m_closed = true;
    if (m_socket) m_socket->abort();
    emit closed();
}
