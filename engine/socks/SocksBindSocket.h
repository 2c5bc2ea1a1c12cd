// The listener of one BIND request, on any port of the Internet side's address: the first caller
// becomes the connection's server side, after which the listener goes and later callers are refused.
#pragma once

#include <string>

#include "engine/services/HeldDescriptors.h"
#include "shared/socketcore/DalvantoSocket.h"

class CSocksClientSocket;

class CSocksBindSocket : public CDalvantoSocket {
  public:
    explicit CSocksBindSocket(CSocksClientSocket& owner) : m_owner(&owner) {}

    // Listens on the address (every address when empty).
    bool Open(const std::string& address);
    // The owner is going: the listener closes and tells it nothing more.
    void Forget();
    void OnAccept(int error) override;

  private:
    CSocksClientSocket* m_owner;
    CHeldDescriptors m_held;
};
