// The FTP client's control connection: greets it as an FTP server, reads the login that names the
// real server and may carry the proxy's own credentials, connects there, and from then on hands the
// client's commands on, rewriting PORT so that the data connection runs through the proxy.
#pragma once

#include <memory>
#include <string>

#include "engine/ftp/FTPDataChannel.h"
#include "engine/ftpwire/FtpCommands.h"
#include "engine/services/ProxyClientSocket.h"

class CFTPProxy;

class CFTPClientSocket : public CProxyClientSocket {
  public:
    using CProxyClientSocket::CProxyClientSocket;
    ~CFTPClientSocket() override;

    void OnConnect(int error) override;
    void OnReceiveData(char* data, int length) override;
    BOOL WantsMoreData() override;
    void OnNameResolved() override;

    // What goes to the server as soon as it is connected.
    std::string TakeForServer() { return std::move(m_forServer); }
    // The server side's connect ended (error 0: well).
    void OnServerConnect(int error);
    // The answer to a PASV named the server's data port: the reply line that names the proxy's.
    std::string OnPassiveReply(const ftp::HostPort& server);

  private:
    enum class State { login, connecting, connected, ending };

    CFTPProxy& Proxy() const;
    void HandleLines();
    void HandleLine(std::string line);
    void LoginLine(const std::string& line);
    void UserLine(const std::string& line);
    void PassLine(const std::string& line);
    void CommandLine(const std::string& line);
    void PortLine(const std::string& line);
    // The checks of the proxy's own credentials; a failure is answered whether or not a reply was
    // asked for, so that no client is left waiting.
    bool CheckUser(const std::string& user, bool reply);
    bool CheckPassword(const std::string& password, bool reply);
    void RefuseLogin();
    // The server's greeting waits for the answer to the USER line that goes to it.
    void MergeGreeting();
    // Connects to the named server (resolving it off the loop first); `pending` goes to it once it
    // is connected.
    void OpenServer(std::string pending);
    void ConnectServer();
    void FailServer(int error);
    void Answer(const std::string& text);
    void SendToServer(const std::string& line);
    // Answers, then ends the client's sending and the connection.
    void EndWith(const char* answer);
    CFTPDataChannel& NewDataChannel();

    State m_state = State::login;
    std::string m_input;
    std::string m_serverHost;
    int m_serverPort = ftp::kDefaultPort;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    bool m_loggedIn = false;
    bool m_userAccepted = false;
    bool m_passwordMatched = false;
    bool m_statusShown = false;
    bool m_mergeGreeting = false;
    std::string m_forServer;
    std::unique_ptr<CFTPDataChannel> m_data;
};
