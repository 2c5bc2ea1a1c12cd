// The datagram socket of a UDP mapping. Each sender (address and port) gets a connection of its own
// on a thread of its own, with its own outgoing socket to the remote host; answers go back to that
// sender from this socket.
#pragma once

#include "engine/services/ProxyListenSocket.h"

class CUDPMapListenSocket : public CProxyListenSocket {
  public:
    CUDPMapListenSocket(CProxyService& service, const std::string& address, UINT port)
        : CProxyListenSocket(service, address, port, true, false) {}

    // Main thread: queues the datagram for its sender's thread, starting one for a new sender
    // when it may.
    int OnDatagram(const char* data, int length, const std::string& address, UINT port,
                   bool mayStart) override;
    // The sender's thread: admits the sender once, opens the outgoing socket once, and sends.
    void TakeDatagram(CProxyConnectionThread& thread, const char* data, int length,
                      const std::string& address, UINT port) override;
};
