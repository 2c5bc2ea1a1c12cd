// The socket towards the DNS server for one sender.
#pragma once

#include "engine/services/UDPMapServerSocket.h"

class CDNSServerSocket : public CUDPMapServerSocket {
  public:
    using CUDPMapServerSocket::CUDPMapServerSocket;

    // A sender rarely asks again after its answer: its connection ends after a short quiet time.
    static constexpr int32_t kIdleAfterReplyMs = 2500;

  protected:
    void OnReplyRelayed() override;
};
