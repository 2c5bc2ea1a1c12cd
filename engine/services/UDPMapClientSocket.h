// The client side of a UDP mapping's connection: it has no socket of its own (answers leave through
// the mapping's datagram socket) and stands for the sender in admission and in the client list.
#pragma once

#include <string>

#include "engine/services/ProxyClientSocket.h"

class CHttpHeader;

class CUDPMapClientSocket : public CProxyClientSocket {
  public:
    using CProxyClientSocket::CProxyClientSocket;

    // Admits the sender; false when it was refused.
    void OnConnect(int error) override;
    bool IsOpen() const override { return !IsAborted(); }

    void SetSender(const std::string& address, UINT port);
    bool HasSender() const { return m_hasSender; }
    const std::string& GetSenderAddress() const { return m_address; }
    UINT GetSenderPort() const { return m_port; }

  protected:
    std::string PeerAddressText() override { return m_address; }
    // The protocol and status texts of the sender's active-connection record.
    virtual void NameRecord(CHttpHeader& record) const;

  private:
    bool m_hasSender = false;
    std::string m_address;
    UINT m_port = 0;
};
