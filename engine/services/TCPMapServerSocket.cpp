#include "engine/services/TCPMapServerSocket.h"

void CTCPMapServerSocket::OnReceive(int error) {
    CProxySocket* client = GetPeer();
    if (client && client->IsOpen())
        RelayTo(*client);
    else
        StallReading();
}
