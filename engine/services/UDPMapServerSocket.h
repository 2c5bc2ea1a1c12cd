// The outgoing datagram socket of one UDP mapping sender, connected to the remote host; what the
// remote host answers goes back to the sender through the mapping's datagram socket.
#pragma once

#include <string>

#include "engine/services/ProxyServerSocket.h"

class CProxyListenSocket;

class CUDPMapServerSocket : public CProxyServerSocket {
  public:
    static constexpr size_t kMaxHeldBytes = 256 * 1024;

    using CProxyServerSocket::CProxyServerSocket;

    BOOL IsDatagram() override { return TRUE; }
    // Opens the socket and connects it to the remote host; false with the error when that failed.
    bool Open(const std::string& host, UINT port, CProxyListenSocket& listener,
              const std::string& clientAddress, UINT clientPort);
    bool IsOpened() const { return m_listener != nullptr; }
    // One datagram to the remote host. While the link is dialled or the name resolved, the latest
    // kMaxHeldBytes of datagrams wait and go in order once connected.
    int SendDatagram(const char* data, int length);
    void OnReceive(int error) override;

  protected:
    // After each datagram of the remote host went back to the sender.
    virtual void OnReplyRelayed() {}
    void SendHeld(const std::string& unit) override {
        SendDatagram(unit.data(), static_cast<int>(unit.size()));
    }

  private:
    CProxyListenSocket* m_listener = nullptr;
    std::string m_clientAddress;
    UINT m_clientPort = 0;
};
