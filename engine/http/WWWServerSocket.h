// The server side of an HTTP proxy connection, one per request: it cleans the request, decides
// where it goes (a tunnel, a refusal, an upstream proxy or the origin), connects with retries,
// sends the request as HTTP/1.0 and relays the answer. The answer's header is read and edited
// (whether the browser connection stays open); a body that nothing needs to look at then moves
// through the kernel relay.
#pragma once

#include <cstdint>
#include <string>

#include "engine/services/ProxyServerSocket.h"
#include "shared/HttpHeader.h"

class CWWWProxyConnection;
class CWWWClientSocket;
class CWWWProxy;

class CWWWServerSocket : public CProxyServerSocket {
  public:
    // Connection retries after a refusal or an unreachable host.
    static constexpr int kConnectRetries = 3;
    // An answer header larger than this is relayed as it stands, ending with the close.
    static constexpr size_t kMaxAnswerHeaderBytes = 64 * 1024;

    using CProxyServerSocket::CProxyServerSocket;
    // The request ends with the socket.
    ~CWWWServerSocket() override;

    // Runs one request: its header text and the first bytes of its body.
    void StartRequest(std::string header, std::string body);

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnBytesReceived(int count) override;
    void BookSent(int count) override;
    // Prefetches by the scheduler dial; the browser's own requests only when the service uses the
    // link and dialing is not kept for the scheduler.
    bool NeedsDial() const override;

    // Raw bytes both ways until either side closes (a tunnel).
    bool IsRawRelay() const { return m_rawRelay; }
    // Connected, with the request sent: the browser's further bytes may follow.
    bool IsRequestSent() const { return m_requestSent && IsOpen(); }
    bool IsPrefetchRequest() const { return m_prefetch; }
    const CHttpHeader& Request() const { return m_request; }
    const std::string& TargetHost() const { return m_host; }
    UINT TargetPort() const { return m_port; }

  protected:
    void OnEndOfStream() override;

  private:
    CWWWProxyConnection* Connection() const;
    CWWWClientSocket* Client() const;
    CWWWProxy* Record() const;

    void CleanRequestHeader(bool passThrough);
    // False when the request was answered here (a page) or refused.
    bool DispatchRequest();
    bool IsOwnProxy(const std::string& address, UINT port) const;
    void ConnectTarget();
    void OnConnectFailed(int error);
    void ReadAnswer();
    // Takes the answer's header from the gathered bytes; false while it is incomplete.
    bool TakeAnswerHeader();
    void FinishAnswer(bool keepOpen);
    // The cache learns that the request ended.
    void EndRequest();

    // The request.
    std::string m_text;  // as it goes to the server
    std::string m_body;  // the body's first bytes
    CHttpHeader m_request;
    std::string m_host;  // the target: origin or upstream proxy
    UINT m_port = 80;
    std::string m_requestedHost;  // the host the browser asked for
    std::string m_url;
    bool m_passThrough = false;
    bool m_post = false;
    bool m_connect = false;
    bool m_directConnect = false;
    bool m_toUpstream = false;
    bool m_resolved = false;
    bool m_prefetch = false;
    bool m_browserKeepAlive = false;
    bool m_rawRelay = false;
    bool m_running = false;
    bool m_requestSent = false;
    int m_retries = 0;

    // The answer.
    std::string m_answer;  // gathered until its header is complete
    bool m_headerDone = false;
    bool m_bodyRelay = false;
    bool m_keepAlive = false;
    bool m_finished = false;
    int64_t m_bodyLeft = -1;  // -1: ends with the close
};
