/*
 * Reads the player's requests and moves through four states. In first, bytes are gathered until a
 * header is complete and StartServer opens the server side; in connecting, reading pauses; in
 * relaying, blocks pass on as they come. The server socket reports back through OnServerConnected
 * or Unavailable, and the latter leads to ending, where input is dropped.
 */
#include "engine/rtsp/RtspClientSocket.h"

#include <utility>

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyServerSocket.h"
#include "engine/services/ProxyService.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/ProxyStrings.h"
#include "shared/records/RtspHeader.h"
#include "shared/socketcore/SocketErrors.h"

void CRtspClientSocket::OnConnect(int error) {
    if (!Admit(error, TRUE)) return;
    OpenRecord("rtsp://", LoadProxyString(IDS_CONNECTING), LoadProxyString(IDS_UNKNOWN_DESTINATION));
}

BOOL CRtspClientSocket::WantsMoreData() {
    // While the server side connects, the player's further requests wait in the kernel.
    return WantsMoreDataUnless(m_state == State::connecting);
}

void CRtspClientSocket::OnReceiveData(char* data, int length) {
    std::string_view block(data, static_cast<size_t>(length));
    switch (m_state) {
        case State::first:
            m_first.append(block);
            // The header's end is tested before the size, so a header completed by the block that
            // passes the limit is still accepted.
            if (http::FindHeaderEnd(m_first) >= 0) {
                StartServer();
            } else if (m_first.size() > kMaxFirstRequest) {
                m_state = State::ending;
                Abort(WSAECONNABORTED);
            }
            return;
        case State::connecting:
        case State::relaying:
            FollowRequest(block);
            if (m_connection) m_connection->SendToServer(data, length);
            return;
        case State::ending:
            return;
    }
}

void CRtspClientSocket::FollowRequest(std::string_view data) {
    // Interleaved data ('$') and the rest of a request carry no request line.
    if (!m_connection || data.empty() || data.front() == '$') return;
    CRtspHeader request(data);
    // A block that does not parse as a request leaves the record showing the previous one.
    if (request.m_method.empty() || !request.m_pathPresent) return;
    CHttpHeader& record = m_connection->GetHeader();
    record.m_method = request.m_method;
    record.m_path = request.m_path;
    m_connection->UpdateActiveConnection();
}

void CRtspClientSocket::StartServer() {
    CRtspHeader request(m_first);
    // Kept for Unavailable, which echoes it even after m_first has been emptied.
    m_cseq = request.m_cseq;
    CProxyServerSocket* server = m_connection ? m_connection->GetServerSocket() : nullptr;
    if (!server) return;
    CHttpHeader& record = m_connection->GetHeader();
    record.m_host = {1, Format("%s:%d", request.m_host.value.c_str(), request.m_port)};
    m_connection->UpdateActiveConnection();
    // Set before Connect because OnServerConnected does nothing in any other state.
    m_state = State::connecting;
    if (!request.m_host.present || request.m_host.value.empty() ||
        !server->Connect(request.m_host.value.c_str(), static_cast<UINT>(request.m_port))) {
        Unavailable();
        return;
    }
    record.m_method = request.m_method;
    record.m_path = request.m_path;
    m_connection->UpdateActiveConnection();
    // Goes out once the connect is done, ahead of what follows it.
    std::string first = std::exchange(m_first, std::string());
    // The gathered bytes go out whole, including whatever followed the header in the same block.
    m_connection->SendToServer(first.data(), static_cast<int>(first.size()));
    // A connect that is already complete is taken up here; a second report does nothing, as the
    // state has moved on.
    if (server->IsConnected()) OnServerConnected();
}

void CRtspClientSocket::OnServerConnected() {
    if (m_state != State::connecting) return;
    m_state = State::relaying;
    ResumeReading();
}

void CRtspClientSocket::Unavailable() {
    // Once replies are being relayed, a 503 would land in the middle of the server's stream; in
    // ending, the player has been answered or cut off already.
    if (m_state == State::ending || m_state == State::relaying) return;
    m_state = State::ending;
    std::string reply = Format("RTSP/1.0 %d %s\r\nCSeq: %s\r\n\r\n", 503,
                               LoadProxyString(IDS_SERVICE_UNAVAILABLE).c_str(), m_cseq.c_str());
    Send(reply.data(), static_cast<int>(reply.size()));
    LogError(IDS_UNABLE_TO_CONNECT);
    ShutDownSendWhenDrained();
    if (m_connection) m_connection->SetEndDeadline();
}
