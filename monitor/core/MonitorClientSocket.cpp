/*
 * Carries messages to and from the engine over one TCP connection that is opened in the
 * constructor. SendText and SendObject end in WriteFrame, which hands the framed bytes to Qt and
 * notes where the frame ends; bytesWritten later crosses those ends off. Arriving bytes pass
 * through Receive, which emits one signal per message. Fail is the shared way out for socket
 * errors, a closed connection and bad framing.
 */
#include "monitor/core/MonitorClientSocket.h"

#include <QHostAddress>
#include <QPointer>

#include "shared/records/ConfigMessage.h"
#include "shared/records/MonitorCodes.h"

CMonitorClientSocket::CMonitorClientSocket(const std::string& address, uint16_t port, QObject* parent)
    : CChannel(parent), m_socket(new QTcpSocket(this)) {
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_connected = true;
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        // A slot of received may delete this object or make it fail, so both are checked before
        // each further read.
        QPointer<CMonitorClientSocket> alive(this);
        while (alive && !m_failed && m_socket->bytesAvailable() > 0) {
            QByteArray bytes = m_socket->readAll();
            Receive(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        }
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
        m_bytesTaken += bytes;
        // Frames of 10 and 20 bytes end at 10 and 30: once 15 bytes are taken the first is
        // dropped, while the second waits for the total to reach 30.
        while (!m_frameEnds.empty() && m_frameEnds.front() <= m_bytesTaken)
            m_frameEnds.pop_front();
        emit framesTaken();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { Fail(); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { Fail(); });
    m_socket->connectToHost(QString::fromStdString(address), port);
}

CMonitorClientSocket::~CMonitorClientSocket() {
    // Must come before the abort, which can emit disconnected and would run Fail, with its
    // signals, on an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool CMonitorClientSocket::SendText(const std::string& text) {
    // The extra byte is the NUL that c_str() ends with: "abc" makes a payload of four bytes.
    return WriteFrame(std::string_view(text.c_str(), text.size() + 1));
}

bool CMonitorClientSocket::SendObject(const CDVObject& record, int32_t code) {
    return SendObject(record, code, '+');
}

bool CMonitorClientSocket::SendObject(const CDVObject& record, int32_t code, char sign) {
    std::string message;
    CConfigMessage::Fault fault;
    // A record that cannot be built gives false with nothing written, and the connection stays
    // open.
    if (!CConfigMessage::BuildObject(code, sign, record, message, fault)) return false;
    return WriteFrame(message);
}

bool CMonitorClientSocket::RequestDialOption(bool isNumber, const std::string& key) {
    return RequestSetting(MON_CMD_GET_DOD_VALUE, isNumber, key);
}

bool CMonitorClientSocket::SetDialOptionInt(const std::string& key, int32_t value) {
    return SetSettingInt(MON_CMD_SET_DOD_VALUE, key, value);
}

bool CMonitorClientSocket::RequestConfigOption(bool isNumber, const std::string& key) {
    return RequestSetting(MON_CMD_GET_SETUP_VALUE, isNumber, key);
}

bool CMonitorClientSocket::SetConfigOptionInt(const std::string& key, int32_t value) {
    return SetSettingInt(MON_CMD_SET_SETUP_VALUE, key, value);
}

bool CMonitorClientSocket::SetConfigOptionString(const std::string& key, const std::string& text) {
    return SetSettingText(MON_CMD_SET_SETUP_VALUE, key, text);
}

bool CMonitorClientSocket::WriteFrame(std::string_view payload) {
    if (m_failed) return false;
    std::string frame = CFrameReader::Frame(payload);
    // Written while connecting, Qt keeps the bytes and sends them once connected.
    if (m_socket->write(frame.data(), static_cast<qint64>(frame.size())) != static_cast<qint64>(frame.size()))
        return false;
    // Ends are running totals rather than lengths, so they compare directly with m_bytesTaken.
    m_bytesQueued += static_cast<qint64>(frame.size());
    m_frameEnds.push_back(m_bytesQueued);
    return true;
}

void CMonitorClientSocket::Receive(std::string_view bytes) {
    QPointer<CMonitorClientSocket> alive(this);
    CFrameReader::Status status = m_reader.Feed(bytes, [&](std::string_view payload) {
        emit received(CDVMessage(payload));
        return !alive.isNull() && !m_failed;
    });
    if (alive && status == CFrameReader::Status::kBadLength) Fail();
}

void CMonitorClientSocket::Fail() {
    if (m_failed) return;
    // Set before the abort, which can emit disconnected and so enter Fail again; the check above
    // then keeps failed and ended from going out twice.
    m_failed = true;
    m_connected = false;
    m_socket->abort();
    QPointer<CMonitorClientSocket> alive(this);
    emit failed();
    // A slot of failed may have deleted this object.
    if (alive) emit ended();
}
