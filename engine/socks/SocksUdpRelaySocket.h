// The datagram relay of one UDP association. It listens on the control connection's local address
// and takes datagrams from the control connection's peer only, at the port the request named (or,
// when it named none, the port of the peer's first datagram). Each datagram's data goes to its
// destination through one remote socket per host text and port; every answer goes back to the
// client behind the header the client last wrote for that remote. It lives as long as the control
// connection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/services/HeldDescriptors.h"
#include "shared/socketcore/DalvantoSocket.h"

class CProxyConnection;
class CProxyService;
class CSocksClientSocket;
class CSocksUdpRemoteSocket;

class CSocksUdpRelaySocket : public CDalvantoSocket {
  public:
    // Remote sockets one association may hold, each a descriptor: datagrams to further
    // destinations are dropped.
    static constexpr size_t kMaxRemotes = 256;

    explicit CSocksUdpRelaySocket(CSocksClientSocket& owner);
    ~CSocksUdpRelaySocket() override;

    BOOL IsDatagram() override { return TRUE; }
    // Binds to any port of the local address; the client is the address and port (0: the port of
    // the first datagram from that address).
    bool Open(const std::string& localAddress, const std::string& clientAddress, UINT clientPort);
    // The owner is going: the relay and its remotes close and tell it nothing more.
    void Forget();
    void OnReceive(int error) override;
    // A remote's answer goes to the client behind the header.
    void Answer(const std::string& header, const char* data, int length);
    // Names that remotes waited for have been resolved.
    void OnNamesResolved();
    // A remote that cannot be used goes, once the running handler has returned.
    void Drop(CSocksUdpRemoteSocket& remote);

    CSocksClientSocket* Owner() const { return m_owner; }
    // Null once the owner is going.
    CProxyConnection* Connection() const;
    CProxyService* Service() const;

  private:
    using Destination = std::pair<std::string, uint16_t>;

    bool IsFromClient(const std::string& address, UINT port);
    void OnClientDatagram(std::string_view datagram);

    CSocksClientSocket* m_owner;
    std::string m_clientAddress;
    UINT m_clientPort = 0;
    std::map<Destination, std::unique_ptr<CSocksUdpRemoteSocket>> m_remotes;
    CHeldDescriptors m_held;
};
