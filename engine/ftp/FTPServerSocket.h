// The FTP server's control connection: its replies go to the client through the reply filter.
#pragma once

#include "engine/ftp/FtpReplyFilter.h"
#include "engine/services/ProxyServerSocket.h"

class CFTPServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceiveData(char* data, int length) override;

    ftp::CReplyFilter& Filter() { return m_filter; }

  private:
    ftp::CReplyFilter m_filter;
};
