// The mail program's side of the POP3 proxy: greets it as a POP3 server, reads its commands until
// a USER line names the server, connects there, hands the USER line on with the name alone, then
// relays.
#pragma once

#include <string>

#include "engine/mail/Pop3UserLine.h"
#include "engine/services/ProxyClientSocket.h"

class CPOP3ClientSocket : public CProxyClientSocket {
  public:
    using CProxyClientSocket::CProxyClientSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnReceiveData(char* data, int length) override;
    BOOL WantsMoreData() override;

    // The server side's connect ended well.
    void OnServerConnected();

  private:
    enum class State { commands, connecting, relaying, ending };

    void HandleLine(const std::string& line);
    void StartServer(const std::string& line);
    // Answers, then ends the client's sending and the connection.
    void EndWith(const char* answer);
    void Answer(const std::string& text);

    State m_state = State::commands;
    pop3::CLineGatherer m_line;
};
