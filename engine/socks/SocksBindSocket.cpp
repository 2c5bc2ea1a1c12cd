/*
 * Listens on a port the system picks and reports inbound calls to the owner. Forget clears the
 * owner before closing, so an accept notice that still arrives is dropped.
 */
#include "engine/socks/SocksBindSocket.h"

#include "engine/socks/SocksClientSocket.h"
#include "shared/socketcore/SocketHooks.h"

bool CSocksBindSocket::Open(const std::string& address) {
    return m_held.TakeOne() &&
           Create(0, SOCK_STREAM, FD_ALL_EVENTS, address.empty() ? nullptr : address.c_str()) && Listen();
}

void CSocksBindSocket::Forget() {
    m_owner = nullptr;
    Close();
}

void CSocksBindSocket::OnAccept(int error) {
    if (error != 0 || !m_owner || AreSocketsStopping()) return;
    m_owner->OnInbound(*this);
}
