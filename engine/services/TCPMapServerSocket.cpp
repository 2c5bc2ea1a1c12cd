#include "engine/services/TCPMapServerSocket.h"

void CTCPMapServerSocket::OnReceive(int error) {
    RelayToPeer();
}
