// The server side of an HTTP proxy connection, one per request: it cleans the request, decides
// where it goes (a tunnel, a refusal, an upstream proxy or the origin), connects with retries,
// sends the request as HTTP/1.0 and relays the answer. The answer's header is read and edited
// (whether the browser connection stays open); a body that nothing needs to look at then moves
// through the kernel relay. A GET the cache holds is answered from it (after asking the origin
// whether the copy is still current when the policy says so); an answer the cache takes is copied
// piece by piece, each piece offered to the cache before it goes to the browser.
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

    // A cached answer is on its way to the browser; ContinueCachedAnswer sends its next pieces once
    // the browser side has sent what it holds.
    bool IsServingFromCache() const { return m_servingCache; }
    void ContinueCachedAnswer();

  protected:
    void OnEndOfStream() override;

  private:
    CWWWProxyConnection* Connection() const;
    CWWWClientSocket* Client() const;
    CWWWProxy* Record() const;

    // Forgets what an earlier request on this socket left (a cached answer keeps the socket).
    void ResetRequest();
    void CleanRequestHeader(bool passThrough);
    // False when the request was answered here (a page) or refused.
    bool DispatchRequest();
    bool IsOwnProxy(const std::string& address, UINT port) const;
    void ConnectTarget();
    void OnConnectFailed(int error);
    void ReadAnswer();
    // Takes the answer's header from the gathered bytes; false while it is incomplete.
    bool TakeAnswerHeader();
    // An answer header that could be read more than one way: the server side closes and the
    // browser gets the bad-gateway page.
    void RefuseAnswer();
    // Edits the answer header's Connection line and notes status and length for the request's
    // record; the body's length, -1 when it ends with the close.
    int64_t PrepareAnswerHeader(std::string& header, int32_t status);
    // A body piece of the answer the cache takes: offered, then sent.
    void CopyBody();
    // Offers the answer's next piece to the cache; stops offering once it refuses.
    void OfferPiece(std::string data);

    // True when the browser was answered from the cache; false when the request goes to the server
    // (perhaps made conditional). `firstPass`: the revalidation policy still applies.
    bool TryServeFromCache(bool firstPass);
    bool MustRevalidate() const;
    void MakeRevalidationRequest();
    // The origin confirmed the cached copy: true when it was served.
    bool ServeConfirmedCopy();
    void ServeCachedAnswer(std::string first);
    void SendCachedPiece(std::string piece);
    void EndCachedAnswer(bool whole);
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

    // The cache.
    bool m_revalidating = false;  // the request was made conditional on the cached copy's time
    bool m_storing = false;       // the answer's pieces are offered to the cache
    bool m_cacheRefused = false;  // refused as another transfer's or an older answer: not ended
    bool m_offered = false;       // a piece went to the cache: its transfer has an end to report
    bool m_servingCache = false;
    int32_t m_piece = 0;     // the next piece offered to or served from the cache
    CHttpHeader m_response;  // the answer the cache takes, parsed once
};
