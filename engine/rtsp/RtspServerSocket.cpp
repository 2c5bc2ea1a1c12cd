/*
 * Watches the connect to the RTSP server and relays its replies. OnConnect tells the client socket
 * whether the server can be used, refusing one that turns out to be this service. OnReceiveData
 * passes blocks on unchanged while keeping the record's byte count.
 */
#include "engine/rtsp/RtspServerSocket.h"

#include "engine/rtsp/RtspClientSocket.h"
#include "engine/rules/MachineIdentity.h"
#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyService.h"
#include "engine/services/ServiceContext.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/RtspHeader.h"
#include "shared/socketcore/SocketErrors.h"

bool CRtspServerSocket::ReachedOwnService() {
    std::string address;
    UINT port = 0;
    if (!m_service || !GetPeerName(address, port)) return false;
    // Two things must hold: the port is this service's own, and the address stays on this machine
    // or is known as an own service.
    if (static_cast<int32_t>(port) != m_service->Proxy().m_port) return false;
    return CMachineIdentity::StaysOnMachine(address) ||
           m_service->Context().access.IsOwnService(address, port);
}

void CRtspServerSocket::OnConnect(int error) {
    auto* client = m_connection ? static_cast<CRtspClientSocket*>(m_connection->GetClientSocket()) : nullptr;
    if (error == 0 && client && ReachedOwnService()) {
        // Comes before the base class handles the connect, so the player's waiting request does
        // not go back into this service.
        DropHeld();
        CProxyServerSocket::OnConnect(error);
        client->Unavailable();
        Abort(WSAECONNABORTED);
        return;
    }
    CProxyServerSocket::OnConnect(error);
    if (!m_connection || !client) return;
    if (IsConnected())
        client->OnServerConnected();
    else if (IsAborted())
        client->Unavailable();
}

void CRtspServerSocket::OnReceiveData(char* data, int length) {
    if (!m_connection) return;
    CHttpHeader& record = m_connection->GetHeader();
    int32_t body = length;
    if (m_blocks == 0) {
        std::string_view block(data, static_cast<size_t>(length));
        CRtspHeader reply(block);
        record.m_bytesReceived = 0;
        record.m_expectedLength = http::GetContentLength(block);
        int32_t end = http::FindHeaderEnd(block);
        // A first block of 500 bytes with its header ending at 120 adds 380; without a header end
        // it counts whole, as later blocks do.
        if (end >= 0) body = length - end;
    }
    record.m_bytesReceived += body;
    if (record.m_bytesReceived > 0) {
        // The record shows a transfer while it is sent.
        record.m_cacheValues[2] = 0;
        m_connection->UpdateActiveConnection();
        record.m_cacheValues[2] = 1;
    }
    ++m_blocks;
    m_connection->SendToClient(data, length, true);
}
