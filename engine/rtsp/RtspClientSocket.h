// The player's side of the RTSP proxy: the first request's rtsp:// URL fixes the server; requests
// (and interleaved data) go there unchanged, each request's method and path shown in the record.
// A server that cannot be reached is answered 503 with the request's CSeq.
#pragma once

#include <string>

#include "engine/services/ProxyClientSocket.h"

class CRtspClientSocket : public CProxyClientSocket {
  public:
    static constexpr size_t kMaxFirstRequest = 16384;

    using CProxyClientSocket::CProxyClientSocket;

    void OnConnect(int error) override;
    void OnReceiveData(char* data, int length) override;
    BOOL WantsMoreData() override;

    void OnServerConnected();
    // The first connect failed, or reached this service itself.
    void Unavailable();

  private:
    enum class State { first, connecting, relaying, ending };

    void StartServer();
    void FollowRequest(std::string_view data);

    State m_state = State::first;
    std::string m_first;
    std::string m_cseq;
};
