/*
 * Lets one running program claim a local socket name and later starts signal it. Claim first tries
 * to connect as a client and becomes the server only when that fails. Requests then arrive through
 * the event loop and end in activateRequested.
 */
#include "ui/core/SingleInstance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/Paths.h"

namespace {

constexpr int kHandOverMs = 1000;
constexpr char kActivate[] = "activate\n";

}  // namespace

CSingleInstance::CSingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

CSingleInstance::~CSingleInstance() = default;

QString CSingleInstance::SocketName() const {
    QByteArray root = QByteArray::fromStdString(paths::Root());
    // Sixteen hex digits of the folder's hash keep the name short and free of path separators.
    QByteArray hash = QCryptographicHash::hash(root, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("%1-%2-%3").arg(m_name).arg(getuid()).arg(QString::fromLatin1(hash));
}

bool CSingleInstance::Claim() {
    QString name = SocketName();
    QLocalSocket other;
    other.connectToServer(name);
    if (other.waitForConnected(kHandOverMs)) {
        other.write(kActivate);
        // The write is only buffered, so it is waited for before disconnecting.
        other.waitForBytesWritten(kHandOverMs);
        other.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left by a program that died is taken over.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Access options take effect only when set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) return true;  // run alone all the same: no hand-over then
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be pending by the time this runs, so the queue is drained.
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("activate")) emit activateRequested();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    return true;
}
