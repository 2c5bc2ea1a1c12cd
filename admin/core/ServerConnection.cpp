/*
 * Runs one engine's session over a TCP socket, from connect through login to close. Arriving bytes
 * pass through the frame reader, and each complete payload is dispatched by its code: a few codes
 * are handled here, the others go to the document's views, then to the item tree, then out as
 * received. Outgoing text and records meet in WriteFrame, which refuses them unless the state
 * counts as open. Handlers may delete the connection while it dispatches, so the read path watches
 * itself through a QPointer. Steady traffic is read in batches by means of a pause timer.
 */
#include "admin/core/ServerConnection.h"

#include <QPointer>
#include <ctime>

#include "admin/core/AdministrationItems.h"
#include "admin/core/FilteringItems.h"
#include "admin/core/IPMaskList.h"
#include "admin/core/MonitorItems.h"
#include "admin/core/ServersItem.h"
#include "admin/core/TrevalloApp.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/TrevalloStrings.h"
#include "admin/core/UserItems.h"
#include "admin/core/VersionText.h"
#include "platform/Format.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/PasswordScrambler.h"
#include "shared/records/RecordClasses.h"

CServerConnection::CServerConnection(CTrevalloDoc* document, const CServerEntry& server,
                                     const std::string& password, const std::string& programVersion,
                                     QObject* parent)
    : CChannel(parent),
      m_document(document),
      m_server(server),
      m_password(password),
      m_programVersion(programVersion),
      m_socket(new QTcpSocket(this)),
      m_adDatabaseDate(static_cast<int64_t>(std::time(nullptr))) {
    RegisterRecordClasses();
    CIPMaskList::InstallAsRecordMaker();
    // The name must be settled before the address is derived from it. When no address comes back,
    // the name itself is kept, and connectToHost then does its own lookup.
    if (m_server.name.empty()) m_server.name = CTrevalloApp::LocalHostName();
    m_hostAddress = CTrevalloApp::FormatHostAddress(m_server.name);
    if (m_hostAddress.empty()) m_hostAddress = m_server.name;
    BuildItems();
    connect(m_socket, &QTcpSocket::connected, this, &CServerConnection::OnConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &CServerConnection::OnReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &CServerConnection::OnBytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &CServerConnection::OnSocketError);
    m_readPause.setSingleShot(true);
    connect(&m_readPause, &QTimer::timeout, this, &CServerConnection::ResumeReads);
}

CServerConnection::~CServerConnection() {
    // The items go first: they point back at this connection. Whatever still shows one hears it.
    m_usersAndGroups = nullptr;
    // All items are told first and destroyed only afterwards, so a listener that reacts to one
    // item going still finds the others alive.
    for (const auto& item : m_items)
        item->TellGoing();
    m_items.clear();
    // The handlers are cut before the abort, so nothing the socket emits while closing reaches an
    // object that is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

// The order of these lines is the index GetItem takes and the order in which messages are
// delivered: 0 is the monitor, 7 the administration item.
void CServerConnection::BuildItems() {
    m_items.push_back(std::make_unique<CDVMonitor>(this));
    m_items.push_back(std::make_unique<CDVServers>(this));
    auto usersAndGroups = std::make_unique<CDVUsersAndGroups>(this);
    // The plain pointer is taken before the move empties the unique_ptr. The vector owns the item,
    // so the destructor clears this pointer before the items go.
    m_usersAndGroups = usersAndGroups.get();
    m_items.push_back(std::move(usersAndGroups));
    m_items.push_back(std::make_unique<CDVFiltering>(this));
    m_items.push_back(std::make_unique<CDVPrefetch>(this));
    m_items.push_back(std::make_unique<CDVStorage>(this));
    m_items.push_back(std::make_unique<CDVScheduler>(this));
    m_items.push_back(std::make_unique<CDVAdministration>(this));
}

// Works only from kIdle, so a connection serves for one attempt: after kClosed a new object is
// needed. The state changes before the socket starts, because OnSocketError takes kConnecting as
// the sign of a failed connect.
void CServerConnection::Open() {
    if (m_state != State::kIdle) return;
    SetState(State::kConnecting);
    m_socket->connectToHost(QString::fromStdString(m_hostAddress), static_cast<quint16>(m_server.port));
}

// Aborting drops whatever is still queued for sending. Since closed is not emitted, the caller
// does its own cleanup; a second call does nothing.
void CServerConnection::Disconnect() {
    if (m_state == State::kClosed) return;
    m_closeCause = CloseCause::kDisconnected;
    m_socket->disconnect(this);
    m_socket->abort();
    SetState(State::kClosed);
    emit ended();
}

CDVMachineItem* CServerConnection::GetItem(size_t index) const {
    return index < m_items.size() ? m_items[index].get() : nullptr;
}

namespace {

// Tests the item before its children, and finishes one child's whole branch before it looks at the
// next. The item must not be null.
CDVMachineItem* FindIn(CDVMachineItem* item, int32_t typeCode) {
    if (item->TypeCode() == typeCode) return item;
    for (size_t i = 0; i < item->ChildCount(); ++i)
        if (CDVMachineItem* found = FindIn(item->GetChild(i), typeCode)) return found;
    return nullptr;
}

}  // namespace

CDVMachineItem* CServerConnection::FindItem(int32_t typeCode) const {
    for (const auto& item : m_items)
        if (CDVMachineItem* found = FindIn(item.get(), typeCode)) return found;
    return nullptr;
}

QString CServerConnection::OutcomeText() const {
    switch (m_state) {
        case State::kRefused:
            return QString::fromLatin1(trevallo::kInvalidLogin);
        case State::kVersionMismatch:
            return QString::fromStdString(Format(trevallo::kVersionMismatch,
                                                 trevallo::StripVersionFields(m_engineVersion, 1).c_str(),
                                                 trevallo::StripVersionFields(m_programVersion, 1).c_str()));
        case State::kClosed:
            if (m_closeCause == CloseCause::kConnectFailed)
                return QString::fromLatin1(trevallo::kUnableToConnect);
            // The engine closing and a broken frame share one text. A wanted disconnect falls
            // through to the empty string, meaning there is nothing to show.
            if (m_closeCause != CloseCause::kDisconnected)
                return QString::fromLatin1(trevallo::kConnectionClosed);
            return QString();
        default:
            return QString();
    }
}

// The terminating NUL is part of the payload, so it is framed and counted with the text.
bool CServerConnection::SendText(const std::string& text) {
    std::string payload = text;
    payload += '\0';
    return WriteFrame(payload);
}

// A refused login or a version mismatch still has a live socket, so both count as open. kLoggingIn
// must count too, because the login itself is sent through WriteFrame.
bool CServerConnection::IsOpen() const {
    return m_state == State::kLoggingIn || m_state == State::kLoggedIn || m_state == State::kRefused ||
           m_state == State::kVersionMismatch;
}

// False has two causes: the image could not be built, which is also signalled, or WriteFrame did
// not take the message, which is not.
bool CServerConnection::SendObject(const CDVObject& record, int32_t code) {
    std::string message;
    CConfigMessage::Fault fault;
    if (!CConfigMessage::BuildObject(code, '+', record, message, fault)) {
        emit objectNotSent(QString::fromLatin1(record.GetRuntimeClass()->m_lpszClassName),
                           QString::fromStdString(fault.text));
        return false;
    }
    // The message carries its header's NUL and the image: it goes as it is.
    return WriteFrame(message);
}

bool CServerConnection::WriteFrame(std::string_view payload) {
    if (!IsOpen()) return false;
    std::string frame = CFrameReader::Frame(payload);
    if (m_socket->write(frame.data(), static_cast<qint64>(frame.size())) != static_cast<qint64>(frame.size()))
        return false;
    // The signal is given once, on crossing the limit. The frame that crossed it is already
    // queued, so the result stays true.
    if (!m_sendQueueFull && m_socket->bytesToWrite() > kSendQueueLimit) {
        m_sendQueueFull = true;
        emit sendQueueFull(true);
    }
    return true;
}

void CServerConnection::SetState(State state) {
    // Setting the same state again is silent. Otherwise the member changes before the signal, so
    // handlers that ask GetState see the new state.
    if (m_state == state) return;
    m_state = state;
    emit stateChanged(state);
}

void CServerConnection::Close(CloseCause cause) {
    if (m_state == State::kClosed) return;
    // The cause is stored before the state changes, because OutcomeText needs both to choose its
    // text.
    m_closeCause = cause;
    m_socket->disconnect(this);
    m_socket->abort();
    SetState(State::kClosed);
    // A receiver of closed may delete this object, so ended is emitted only if it survived.
    QPointer<CServerConnection> self(this);
    emit closed(cause, OutcomeText());
    if (self) emit ended();
}

void CServerConnection::OnConnected() {
    // The state has to change first: in kConnecting WriteFrame would refuse all three messages.
    // They go out together, without waiting for the login to be answered.
    SetState(State::kLoggingIn);
    SendText(Format("%d %s", CFG_LOGIN_NAME, m_server.userId.c_str()));
    SendText(Format("%d %s", CFG_LOGIN_PASSWORD, ScramblePassword(kLoginKey, m_password).c_str()));
    SendCode(CFG_GET_AD_DATABASE_DATE);
}

void CServerConnection::OnSocketError(QAbstractSocket::SocketError) {
    // What the engine sent before it closed is still dispatched.
    m_readPause.stop();
    if (m_state != State::kConnecting && m_socket->bytesAvailable() > 0) {
        QPointer<CServerConnection> self(this);
        OnReadyRead();
        if (!self) return;
    }
    // If reading the rest has already closed the connection, for instance over a broken frame,
    // this call returns early and the first cause stands.
    Close(m_state == State::kConnecting ? CloseCause::kConnectFailed : CloseCause::kEngineClosed);
}

void CServerConnection::OnBytesWritten() {
    // The flag clears at half the limit so that it does not flicker around one value: it is set
    // above 1048576 queued bytes and cleared at 524288 or fewer, while 800000 leaves it as it was.
    if (m_sendQueueFull && m_socket->bytesToWrite() <= kSendQueueLimit / 2) {
        m_sendQueueFull = false;
        emit sendQueueFull(false);
    }
}

void CServerConnection::OnReadyRead() {
    // A handler that opens a window of its own may run the event loop: frames that arrive meanwhile
    // stay in the socket and are read by this loop, so each is dispatched once and in order.
    if (m_reading || m_readPause.isActive()) return;
    m_reading = true;
    QPointer<CServerConnection> self(this);
    while (self && m_state != State::kClosed && m_socket->bytesAvailable() > 0) {
        QByteArray bytes = m_socket->readAll();
        CFrameReader::Status status =
            m_reader.Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                          [&](std::string_view payload) {
                              DispatchReply(payload);
                              // False tells the reader to stop, so frames behind one that closed
                              // or deleted the connection are not dispatched.
                              return self && m_state != State::kClosed;
                          });
        if (!self) return;
        if (status == CFrameReader::Status::kBadLength) Close(CloseCause::kBrokenFrame);
    }
    m_reading = false;
    PauseReadsIfSteady();
}

void CServerConnection::PauseReadsIfSteady() {
    // A watched busy engine sends its notices a few at a time: reading each batch as it comes woke
    // the program thousands of times a second. While they keep coming, they wait in the kernel for
    // a while and are read in one go; a lone reply is read at once.
    bool steady = m_lastRead.isValid() && m_lastRead.elapsed() < kReadPauseMs;
    // The time is taken at each read, whether or not a pause follows. With 50 ms as the limit, a
    // read 20 ms after the last one starts a pause, and one after 80 ms does not.
    m_lastRead.start();
    if (!steady || m_state == State::kClosed) return;
    // A full read buffer turns the socket's read notices off (the byte kept is read on resuming).
    m_socket->setReadBufferSize(1);
    m_readPause.start(kReadPauseMs);
}

void CServerConnection::ResumeReads() {
    // Zero means an unlimited buffer to Qt, which lets the socket take in everything that waited
    // in the kernel.
    m_socket->setReadBufferSize(0);
    // What waited is read by the next notice; the byte already buffered now, without a new pause.
    m_lastRead.invalidate();
    if (m_socket->bytesAvailable() > 0) OnReadyRead();
}

void CServerConnection::DispatchReply(std::string_view payload) {
    CDVMessage message(payload);
    switch (message.m_code) {
        case CFG_LOGIN_REPLY:
            OnLoginReply(message);
            break;
        case CFG_ACTIVATE_WINDOW:
            emit activateWindow();
            break;
        case CFG_SHOW_MESSAGE:
            // Messages that come while a box is open are dropped, not queued, until
            // EngineMessageClosed is called.
            if (m_engineMessageOpen) break;
            m_engineMessageOpen = true;
            emit engineMessage(QString::fromStdString(message.m_text), message.Identity());
            break;
        case CFG_AD_DATABASE_DATE:
            m_adDatabaseDate = message.Identity();
            break;
        default: {
            QPointer<CServerConnection> self(this);
            if (m_document) {
                // The hint points at a message on this stack frame, so a view must not keep the
                // pointer after its update returns.
                CUpdateHint data;
                data.message = &message;
                data.connection = this;
                m_document->UpdateAllViews(HINT_ENGINE_MESSAGE, data);
            }
            if (!self) return;
            for (size_t i = 0; i < m_items.size() && self; ++i)
                m_items[i]->Deliver(message);
            if (self) emit received(message);
            break;
        }
    }
}

void CServerConnection::OnLoginReply(const CDVMessage& message) {
    // Only the first answer counts; a later one cannot change the outcome.
    if (m_state != State::kLoggingIn) return;
    // "<result> <version>+..."
    const std::string& text = message.m_text;
    size_t pos = 0;
    // With "1 5.20+x" the digits end at 1, the blank is skipped, and the rest "5.20+x" is cut at
    // the plus to "5.20". Without a plus the whole rest is the version. Without leading digits the
    // result is 0, which means refused.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    int result = pos ? std::atoi(text.substr(0, pos).c_str()) : 0;
    if (pos < text.size()) ++pos;  // the blank behind the result
    std::string rest = text.substr(std::min(pos, text.size()));
    m_engineVersion = rest.substr(0, rest.find('+'));
    m_versionMatch = trevallo::VersionsMatch(m_engineVersion, m_programVersion);
    // A refusal outranks a version mismatch. Both version members are set by now, so OutcomeText
    // is complete for whoever hears the signals.
    State outcome = result == 0      ? State::kRefused
                    : m_versionMatch ? State::kLoggedIn
                                     : State::kVersionMismatch;
    SetState(outcome);
    emit loginFinished(outcome);
}
