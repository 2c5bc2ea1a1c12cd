#include "engine/core/ConfigConnection.h"

#include "engine/core/ConfigListenSocket.h"
#include "engine/core/EngineSettings.h"
#include "platform/Format.h"
#include "shared/ConfigCodes.h"
#include "shared/ConfigMessage.h"
#include "shared/PasswordScrambler.h"

CConfigConnection::CConfigConnection(CConfigListenSocket* owner) : m_owner(owner) {}

CConfigConnection::~CConfigConnection() {
    m_closing = true;
    Close();
    // A worker may be inside a send to this connection, waiting (with the server's lock held) for
    // the queue to drain: what is left is dropped and the waiter let go before the lock is taken.
    ClearSendQueue();
    DrainedEvent().SetEvent();
    m_owner->RemoveConnection(this);
}

int CConfigConnection::SendFrame(std::string_view payload) {
    int length = static_cast<int>(payload.size());
    if (m_closing) return length;
    std::string frame = CFrameReader::Frame(payload);
    int sentNow;
    bool gone;
    return SendData(&sentNow, &gone, frame.data(), static_cast<int>(frame.size()));
}

void CConfigConnection::OnSend(int) {
    FlushSendQueue();
}

void CConfigConnection::OnConnect(int) {
    const auto& admits = m_owner->Hooks().admits;
    if (!admits || admits(GetPeerAddress())) return;
    OnClose(WSAECONNREFUSED);
}

void CConfigConnection::OnClose(int) {
    // Notices that the destructor's flush lets in find the connection closing already.
    if (m_closing) return;
    delete this;
}

void CConfigConnection::OnReceiveData(char* data, int length) {
    if (m_closing) return;
    CFrameReader::Status status =
        m_reader.Feed(std::string_view(data, static_cast<size_t>(length)),
                      [this](std::string_view payload) { return Dispatch(payload); });
    if (status != CFrameReader::Status::kBadLength) return;
    // Nothing behind a bad length can be framed again: this peer goes, the others are served on.
    m_owner->ReportError(0, 0,
                         Format("Configuration connection from %s closed: frame length %d.",
                                GetPeerAddress().c_str(), m_reader.BadLength()));
    OnClose(WSAEMSGSIZE);
}

bool CConfigConnection::Dispatch(std::string_view payload) {
    CSocketRef<CConfigConnection> self(this);
    CConfigMessage::Request request = CConfigMessage::ParseRequest(payload);
    if (request.code == CFG_LOGIN_NAME || request.code == CFG_LOGIN_PASSWORD) {
        Login(request.code, request.argument);
    } else if (m_authorised) {
        m_owner->Dispatch(*this, request, payload);
    }
    return self.Get() != nullptr && !m_closing;
}

void CConfigConnection::Login(int32_t code, std::string_view argument) {
    if (code == CFG_LOGIN_NAME) {
        m_loginName = argument;
        m_nameReceived = true;
    } else {
        m_password = UnscramblePassword(CEngineSettings::kLoginPasswordKey, argument);
        m_passwordReceived = true;
    }
    if (!m_nameReceived || !m_passwordReceived) return;
    std::string userId, password;
    if (m_owner->Hooks().login) m_owner->Hooks().login(userId, password);
    m_authorised = (userId.empty() && password.empty()) || (m_loginName == userId && m_password == password);
    m_nameReceived = false;
    m_passwordReceived = false;
    SendFrame(CConfigMessage::Reply(
        CFG_LOGIN_REPLY, 1,
        Format("%d %s+%d%d%d%d%d", m_authorised ? 1 : 0, m_owner->Hooks().version.c_str(), 0, 0, 0, 0, 0)));
}
