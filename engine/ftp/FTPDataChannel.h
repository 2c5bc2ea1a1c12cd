// The data connection of one PORT or PASV: a socket towards the client, one towards the server
// and the listener by which one of them is reached. A fresh channel serves each PORT or PASV; it
// closes its sockets once both ends have finished, or both when either fails.
#pragma once

#include <memory>
#include <string>

#include "engine/ftp/FTPDataListenSocket.h"
#include "engine/ftp/FTPDataSocket.h"

class CProxyConnection;
class CProxyService;

class CFTPDataChannel {
  public:
    CFTPDataChannel(CProxyService& service, CProxyConnection& connection);
    ~CFTPDataChannel();
    CFTPDataChannel(const CFTPDataChannel&) = delete;
    CFTPDataChannel& operator=(const CFTPDataChannel&) = delete;

    // After a PASV: the server's end connects to the server's data port, the client's end waits
    // on a listener on `listenAddress` for a connection from `clientAddress`. The listener's port;
    // 0 when either could not start.
    UINT OpenPassive(const std::string& serverAddress, UINT serverPort, const std::string& listenAddress,
                     const std::string& clientAddress);
    // After a PORT: the client's end connects to the client's data port, the server's end waits on
    // a listener on `listenAddress` for a connection from `serverAddress`. The listener's port; 0
    // when the connect could not start (`error` has why) or the listener could not open.
    UINT OpenActive(const std::string& clientAddress, UINT clientPort, const std::string& listenAddress,
                    const std::string& serverAddress, int& error);

    // The end towards the server speaks TLS like the control connection `control` does, once the
    // server agreed to protect the data.
    void ProtectLike(CFTPServerSocket& control) { m_server->ProtectLike(control); }
    CFTPDataSocket* PeerOf(const CFTPDataSocket* socket) const;
    void OnAccept(CFTPDataListenSocket& listener);
    // One end failed: the other goes too.
    void OnSideAborted();
    // Closes everything once both ends have finished.
    void CheckDone();

  private:
    UINT Listen(const std::string& address, CFTPDataSocket& taker, const std::string& expected);
    void CloseAll();

    std::unique_ptr<CFTPDataSocket> m_client;
    std::unique_ptr<CFTPDataSocket> m_server;
    std::unique_ptr<CFTPDataListenSocket> m_listener;
    CFTPDataSocket* m_taker = nullptr;
    std::string m_expectedPeer;
};
