/*
 * Opens a listener on a port the system picks and passes accept events without an error, together
 * with the listener itself, to the channel.
 */
#include "engine/ftp/FTPDataListenSocket.h"

#include "engine/ftp/FTPDataChannel.h"

UINT CFTPDataListenSocket::Open(const std::string& address) {
    // The accepted socket takes the events selected here.
    if (!m_held.TakeOne() || !Create(0, SOCK_STREAM, FD_ALL_EVENTS, address.c_str()) || !Listen(5)) return 0;
    std::string bound;
    UINT port = 0;
    return GetSockName(bound, port) ? port : 0;
}

void CFTPDataListenSocket::OnAccept(int error) {
    if (error == 0) m_channel.OnAccept(*this);
}
