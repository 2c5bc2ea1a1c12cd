// The server's side of the RTSP proxy: counts the body bytes of the replies for the record.
#pragma once

#include <cstdint>

#include "engine/services/ProxyServerSocket.h"

class CRtspServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceiveData(char* data, int length) override;

  private:
    // A connect that came back to this very service would loop through the engine without end.
    bool ReachedOwnService();

    uint32_t m_blocks = 0;
};
