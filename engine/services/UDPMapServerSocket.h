// The outgoing datagram socket of one UDP mapping sender, connected to the remote host; what the
// remote host answers goes back to the sender through the mapping's datagram socket.
#pragma once

#include <string>
#include <string_view>

#include "engine/services/DatagramServerSocket.h"

class CProxyListenSocket;

class CUDPMapServerSocket : public CDatagramServerSocket {
  public:
    using CDatagramServerSocket::CDatagramServerSocket;

    // Opens the socket and connects it to the remote host; false with the error when that failed.
    bool Open(const std::string& host, UINT port, CProxyListenSocket& listener,
              const std::string& clientAddress, UINT clientPort);
    bool IsOpened() const { return m_listener != nullptr; }
    // One datagram of the sender towards the remote host, unless the service keeps it back.
    void SendFromSender(const char* data, int length);

  protected:
    // Once the socket is connected (the sender's first datagram goes next).
    virtual void OnOpened() {}
    // After each datagram of the remote host went back to the sender.
    virtual void OnReplyRelayed() {}
    // Whether a datagram of the sender goes on to the remote host, and one of the remote host back
    // to the sender: every one, here.
    virtual bool PassesToServer(std::string_view datagram) { return true; }
    virtual bool PassesToSender(std::string_view datagram) { return true; }
    bool OnDatagram(const char* data, int length) override;
    // The remote host's port unreachable comes back here: the sender's connection ends.
    bool OnReceiveFailed(int error) override;

  private:
    CProxyListenSocket* m_listener = nullptr;
    std::string m_clientAddress;
    UINT m_clientPort = 0;
    bool m_answered = false;
};
