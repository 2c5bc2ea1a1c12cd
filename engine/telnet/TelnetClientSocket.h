// The user's side of the Telnet proxy: a prompt with a small line editor at which the server is
// typed; once the server side is connected, a raw relay both ways.
#pragma once

#include <string>

#include "engine/services/ProxyClientSocket.h"
#include "engine/telnet/TelnetLineEditor.h"

class CTelnetClientSocket : public CProxyClientSocket {
  public:
    using CProxyClientSocket::CProxyClientSocket;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnReceiveData(char* data, int length) override;
    BOOL WantsMoreData() override;

    void OnServerConnected(const std::string& host);
    // Back at the prompt with a fresh server side, so that another host can be typed.
    void ConnectFailed();

  private:
    enum class State { prompt, connecting, relaying, ending };

    void HandleLine(const std::string& line);
    void SendText(const std::string& text);
    std::string Prompt() const;

    State m_state = State::prompt;
    telnet::CLineEditor m_editor;
};
