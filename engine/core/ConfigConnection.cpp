/*
 * Carries one configuration program's traffic in both directions. Received bytes are cut into
 * payloads, and Dispatch gives the two login codes to Login and passes other requests to the
 * server only once the login has passed. Outgoing frames are appended by Queue under a lock and
 * written by Flush on the server's thread; Wake, OnQueued and OnSend set Flush going again. A
 * connection marked to be dropped, refused or closed ends in Discard, which takes it out of the
 * server's list before closing it.
 */
#include "engine/core/ConfigConnection.h"

#include <utility>

#include "engine/core/ConfigServerHooks.h"
#include "engine/core/EngineSettings.h"
#include "engine/core/LoginThrottle.h"
#include "platform/Format.h"
#include "platform/MessageLoop.h"
#include "shared/records/ConfigCodes.h"
#include "shared/records/ConfigMessage.h"
#include "shared/records/PasswordScrambler.h"

CConfigConnection::CConfigConnection(Server* owner) : m_owner(owner) {}

// Its server took it out of the list first; the server may be gone by now.
CConfigConnection::~CConfigConnection() = default;

void CConfigConnection::Discard() {
    if (m_closing) return;
    // From here on no other thread reaches the connection; what it still has queued goes with it.
    std::unique_ptr<CConfigConnection> self = m_owner->TakeConnection(this);
    Close();
    // Freed once the handler that dropped it has returned: calls still on the stack finish first.
    DeleteAfterHandler(self.release());
}

int CConfigConnection::SendFrame(std::string_view payload) {
    SendFramed(CFrameReader::Frame(payload));
    return static_cast<int>(payload.size());
}

void CConfigConnection::SendFramed(std::string_view frame) {
    if (m_closing) return;
    Queue(frame);
    // A failed flush does not discard here, since the caller may still be using the connection;
    // the posted OnQueued does it later.
    if (!m_owner->IsOwnerThread() || !Flush()) Wake();
}

void CConfigConnection::Queue(std::string_view frame) {
    std::lock_guard lock(m_incomingLock);
    if (m_drop != Drop::kNo) return;
    // m_unsent covers both m_incoming and m_sending. The limit is 4194304 bytes: with 4194000
    // unsent, a frame of 304 bytes still fits, and one of 305 marks the connection to be dropped.
    if (m_unsent + frame.size() > kMaxBehind) {
        m_drop = Drop::kBehind;
        // Swapping with a temporary gives the buffer's memory back at once; clear() could keep it
        // allocated.
        std::string().swap(m_incoming);
        return;
    }
    m_unsent += frame.size();
    m_incoming += frame;
}

void CConfigConnection::Wake() {
    // Only the caller that turns the flag from false to true posts, so a burst of frames costs one
    // message.
    if (!m_wakePending.exchange(true)) m_owner->PostQueued(*this);
}

bool CConfigConnection::Flush() {
    {
        std::lock_guard lock(m_incomingLock);
        // The whole batch moves over under the lock, and the sending happens outside it, so other
        // threads can go on queueing during SendRaw.
        if (!m_incoming.empty()) m_sending.push_back(std::exchange(m_incoming, std::string()));
    }
    bool sent = false;
    while (m_drop == Drop::kNo && !m_socketFull && !m_sending.empty()) {
        const std::string& head = m_sending.front();
        // If the first block has 1000 bytes and the socket takes 600, m_headSent becomes 600 and
        // the next flush sends the remaining 400 from there.
        int left = static_cast<int>(head.size() - m_headSent);
        int count = SendRaw(head.data() + m_headSent, left, 0);
        if (count < 0) {
            // Would block: the socket tells (OnSend) when it has room again.
            if (GetLastError() == WSAEWOULDBLOCK)
                m_socketFull = true;
            else
                m_drop = Drop::kFailed;
            break;
        }
        sent = true;
        m_unsent -= static_cast<size_t>(count);
        if (count < left) {
            // A short send is followed by OnSend as a refused one is.
            m_headSent += static_cast<size_t>(count);
            m_socketFull = true;
            break;
        }
        m_sending.pop_front();
        m_headSent = 0;
    }
    if (sent) Touch();
    return m_drop == Drop::kNo;
}

void CConfigConnection::OnQueued() {
    // Cleared before the flush takes the queue over: a frame queued after that is told again.
    m_wakePending = false;
    if (Flush()) return;
    // Only falling behind is logged here; a connection whose send failed is discarded without a
    // line.
    if (m_drop == Drop::kBehind)
        m_owner->ReportError(0, 0,
                             Format("Configuration connection from %s closed: more than %d MiB not read.",
                                    GetPeerAddress().c_str(), static_cast<int>(kMaxBehind >> 20)));
    Discard();
}

void CConfigConnection::OnSend(int) {
    m_socketFull = false;
    if (!Flush()) Wake();
}

void CConfigConnection::OnConnect(int) {
    const auto& admits = m_owner->Hooks().admits;
    // Without an admits hook every peer is let in.
    if (!admits || admits(GetPeerAddress())) return;
    OnClose(WSAECONNREFUSED);
}

void CConfigConnection::OnClose(int) {
    Discard();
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
    CConfigMessage::Request request = CConfigMessage::ParseRequest(payload);
    // Login codes are taken before the authorisation check, so a connection already authorised can
    // log in again.
    if (request.code == CFG_LOGIN_NAME || request.code == CFG_LOGIN_PASSWORD) {
        Login(request.code, request.argument);
    } else if (m_authorised) {
        m_owner->Dispatch(*this, request, payload);
    }
    return !m_closing;
}

void CConfigConnection::Login(int32_t code, std::string_view argument) {
    if (code == CFG_LOGIN_NAME) {
        m_loginName = argument;
        m_nameReceived = true;
    } else {
        m_password = UnscramblePassword(CEngineSettings::kLoginPasswordKey, argument);
        m_passwordReceived = true;
    }
    // Name and password come as separate requests in either order; nothing is checked until both
    // are there.
    if (!m_nameReceived || !m_passwordReceived) return;
    std::string address = GetPeerAddress();
    CLoginThrottle::Outcome outcome = m_owner->LoginThrottle().Try(address, m_loginName, [this] {
        std::string userId, password;
        if (m_owner->Hooks().login) m_owner->Hooks().login(userId, password);
        return (userId.empty() && password.empty()) || (m_loginName == userId && m_password == password);
    });
    if (outcome.startedRefusing)
        m_owner->ReportError(0, 0,
                             Format("Configuration logins from %s refused for a while: %d failed.",
                                    address.c_str(), outcome.startedRefusing));
    // A failed or refused repeat login also takes away an authorisation gained earlier.
    m_authorised = outcome.passed;
    // The next attempt must send both parts again.
    m_nameReceived = false;
    m_passwordReceived = false;
    // The text is the result, the version and five zeros: with version V, a passed login gives "1
    // V+00000".
    SendFrame(CConfigMessage::Reply(
        CFG_LOGIN_REPLY, 1,
        Format("%d %s+%d%d%d%d%d", m_authorised ? 1 : 0, m_owner->Hooks().version.c_str(), 0, 0, 0, 0, 0)));
}
