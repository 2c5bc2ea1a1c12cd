// The sender of DNS questions: admitted like a mapping's sender, recorded as a DNS client.
#pragma once

#include "engine/services/UDPMapClientSocket.h"

class CDNSClientSocket : public CUDPMapClientSocket {
  public:
    using CUDPMapClientSocket::CUDPMapClientSocket;

  protected:
    void NameRecord(CHttpHeader& record) const override;
};
