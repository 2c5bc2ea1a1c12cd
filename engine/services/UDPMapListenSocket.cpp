#include "engine/services/UDPMapListenSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/services/ProxyConnectionThread.h"
#include "engine/services/ProxyService.h"
#include "engine/services/UDPMapClientSocket.h"
#include "engine/services/UDPMapServerSocket.h"
#include "shared/records/MapProxy.h"
#include "shared/socketcore/SocketErrors.h"

int CUDPMapListenSocket::OnDatagram(const char* data, int length, const std::string& address, UINT port) {
    CSingleLock lock(&Lock(), TRUE);
    CProxyConnectionThread* thread = FindConnection(address, port);
    if (!thread) {
        lock.Unlock();
        if (!CreateConnectionThread(address, port)) return 0;
        lock.Lock();
        // Found again under the lock: a thread on the list is alive while the lock is held.
        thread = FindConnection(address, port);
        if (!thread) return 0;
    }
    thread->QueueDatagram(data, length, address, port);
    return length;
}

void CUDPMapListenSocket::TakeDatagram(CProxyConnectionThread& thread, const char* data, int length,
                                       const std::string& address, UINT port) {
    auto& map = static_cast<CMapProxy&>(Service().Proxy());
    CProxyConnection* connection = thread.MakeConnection();
    connection->m_noClientExpected = 1;
    // From here on the thread looks after the connection, whatever becomes of this datagram.
    connection->m_attaching = 0;
    auto* client = dynamic_cast<CUDPMapClientSocket*>(connection->GetClientSocket());
    auto* server = dynamic_cast<CUDPMapServerSocket*>(connection->GetServerSocket());
    if (!client || !server || map.m_remoteHost.empty() || client->IsAborted() || server->IsAborted()) return;
    // Admitted first: a refused sender's datagrams go nowhere, and the bytes reach the right user.
    if (!client->HasSender()) {
        client->SetSender(address, port);
        client->OnConnect(0);
        if (client->IsAborted()) return;
    }
    connection->AddBytesFromClient(static_cast<uint32_t>(length));
    if (!server->IsOpened() &&
        !server->Open(map.m_remoteHost, static_cast<UINT>(map.m_remotePort), *this, address, port)) {
        int error = WSAGetLastError();
        server->Abort(error ? error : WSAEHOSTUNREACH);
        return;
    }
    connection->m_serverConnected = 1;
    server->SendFromSender(data, length);
}
