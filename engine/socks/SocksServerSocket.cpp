#include "engine/socks/SocksServerSocket.h"

#include "engine/services/ProxyConnection.h"
#include "engine/socks/SocksClientSocket.h"

namespace {
CSocksClientSocket* ClientOf(CProxySocket* peer) {
    return dynamic_cast<CSocksClientSocket*>(peer);
}
}  // namespace

void CSocksServerSocket::OnConnect(int error) {
    CProxyServerSocket::OnConnect(error);
    CSocksClientSocket* client = ClientOf(GetPeer());
    if (!client) return;
    // A retry that is still under way answers later.
    if (IsConnected())
        client->OnServerConnected(0);
    else if (IsConnectDone())
        client->OnServerConnected(error != 0 ? error : WSAENOTCONN);
}

void CSocksServerSocket::OnReceive(int error) {
    // Until the client has its reply the server's bytes wait in the kernel.
    CSocksClientSocket* client = ClientOf(GetPeer());
    if (client && client->IsRelaying() && client->IsOpen())
        RelayTo(*client);
    else
        StallReading();
}
