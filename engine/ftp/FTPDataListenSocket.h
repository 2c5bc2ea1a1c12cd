// The listener of one FTP data connection: it waits for the one peer that is expected (the client
// after a PASV, the server after a PORT), hands it to its data socket and closes. Anyone else who
// connects is closed at once.
#pragma once

#include <string>

#include "engine/services/HeldDescriptors.h"
#include "shared/socketcore/ASocket.h"

class CFTPDataChannel;

class CFTPDataListenSocket : public CASocket {
  public:
    explicit CFTPDataListenSocket(CFTPDataChannel& channel) : m_channel(channel) {}

    // Listens on the dotted address, any port; the port, 0 when it could not.
    UINT Open(const std::string& address);
    void OnAccept(int error) override;

  private:
    CFTPDataChannel& m_channel;
    CHeldDescriptors m_held;
};
