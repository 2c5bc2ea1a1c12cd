// An outgoing datagram socket towards one destination, reached the way every server of a service
// is (dial on demand, the name resolved off the loop, the destination checked). Datagrams sent
// before it is connected wait; what the destination sends back is booked and handed to the
// subclass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/services/ProxyServerSocket.h"

class CDatagramServerSocket : public CProxyServerSocket {
  public:
    static constexpr size_t kMaxHeldBytes = 256 * 1024;

    using CProxyServerSocket::CProxyServerSocket;
    ~CDatagramServerSocket() override;

    BOOL IsDatagram() override { return TRUE; }
    // One datagram to the destination. While the link is dialled or the name resolved, the latest
    // kMaxHeldBytes of datagrams wait and go in order once connected.
    int SendDatagram(const char* data, int length);
    void OnReceive(int error) override;
    void Close() override;

  protected:
    // One datagram from the destination, booked already; false stops reading for this notice.
    virtual bool OnDatagram(const char* data, int length) = 0;
    // A read failed (an unreachable port shows so); false stops reading for this notice.
    virtual bool OnReceiveFailed(int error) = 0;
    void SendHeld(const std::string& unit) override {
        SendDatagram(unit.data(), static_cast<int>(unit.size()));
    }
    // On a port that no session ended on lately.
    BOOL OpenSocket() override;

  private:
    // Holds the socket's port out of new ones, as it is about to close.
    void HoldPort();
    // No port was free for the client: one log line, unless the want of ports is known already.
    void ReportNoPort(const std::string& client);

    uint16_t m_localPort = 0;
    std::string m_client;  // whose session the port served
};
