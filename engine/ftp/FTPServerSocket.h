// The FTP server's control connection: its replies go to the client through the reply filter.
#pragma once

#include "engine/ftpwire/FtpReplyFilter.h"
#include "engine/services/ProxyServerSocket.h"

class CFTPServerSocket : public CProxyServerSocket {
  public:
    using CProxyServerSocket::CProxyServerSocket;

    void OnConnect(int error) override;
    void OnReceiveData(char* data, int length) override;
    // With SSL to servers the control connection speaks TLS from its first byte.
    bool StartsTlsOnConnect() const override;

    ftp::CReplyFilter& Filter() { return m_filter; }
    // The server agreed to protect the data connections (PROT P): they speak TLS too.
    bool IsDataProtected() const { return m_dataProtected; }

  protected:
    void OnTlsReady(int result) override;

  private:
    // The connect, and with TLS its handshake, ended: the client side goes on or gets 553.
    void TellClient(int error);
    // After a good login over TLS: asks for protected data connections, the answers hidden.
    void ProtectData();

    ftp::CReplyFilter m_filter;
    bool m_dataProtected = false;
    int m_protectAnswers = 0;
};
