// The server side of an HTTP proxy connection, one per request: it cleans the request, decides
// where it goes (a tunnel, a refusal, an upstream proxy or the origin), connects with retries,
// sends the request as HTTP/1.0 and relays the answer. The answer's header is read and edited
// (whether the browser connection stays open); a body that nothing needs to look at then moves
// through the kernel relay. A GET the cache holds is answered from it (after asking the origin
// whether the copy is still current when the policy says so); an answer the cache takes is copied
// piece by piece, each piece offered to the cache before it goes to the browser.
//
// The request moves through the stages of RequestStage, only ever by MoveTo; what happens before
// the connect and once the answer's header is complete are the ordered steps of RequestSteps.
#pragma once

#include <cstdint>
#include <string>

#include "engine/http/RequestStep.h"
#include "engine/http/WWWRequest.h"
#include "engine/services/ProxyServerSocket.h"
#include "shared/records/HttpHeader.h"

class CWWWProxyConnection;
class CWWWClientSocket;
class CWWWProxy;
struct HttpServiceContext;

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
    bool IsRawRelay() const { return m_stage == RequestStage::tunnel || m_req.IsUpstreamTunnel(); }
    // Connected, with the request sent: the browser's further bytes may follow.
    bool IsRequestSent() const;
    bool IsPrefetchRequest() const { return m_req.prefetch; }
    const CHttpHeader& Request() const { return m_req.header; }
    const std::string& TargetHost() const { return m_req.host; }
    UINT TargetPort() const { return m_req.port; }

    // A cached answer is on its way to the browser; ContinueCachedAnswer sends its next pieces once
    // the browser side has sent what it holds.
    bool IsServingFromCache() const { return m_stage == RequestStage::servingCache; }
    void ContinueCachedAnswer();

    // What the steps work with.
    WWWRequest& State() { return m_req; }
    // The one place a request changes stage. Leaving the running stages reports the transfer's end
    // to the cache; `finished` counts as whole when the answer's header went and its body is done.
    void MoveTo(RequestStage next);
    CWWWProxyConnection* Connection() const;
    CWWWClientSocket* Client() const;
    CWWWProxy* Record() const;
    // The engine as the service's context; a server socket always belongs to a service.
    const HttpServiceContext& Http() const;
    // Removes the lines that must not reach the server (not in pass-through) and the proxy's
    // private ones, and parses the request.
    void CleanRequestHeader(bool passThrough);
    // Runs the steps that decide where the request goes; false when the request was answered here
    // (a page) or refused.
    bool DispatchRequest();
    // One of this machine's own HTTP proxies: a request there would come back here.
    bool IsOwnProxy(const std::string& address, UINT port) const;
    void ConnectTarget();
    // True when the browser was answered from the cache; false when the request goes to the server
    // (perhaps made conditional). `firstPass`: the revalidation policy still applies.
    bool TryServeFromCache(bool firstPass);
    // The origin confirmed the cached copy: true when it was served.
    bool ServeConfirmedCopy();
    // Edits the answer header's Connection line and notes status and length for the request's
    // record; the body's length, -1 when it ends with the close.
    int64_t PrepareAnswerHeader(std::string& header, int32_t status);
    // Offers the answer's next piece to the cache; stops offering once it refuses.
    void OfferPiece(std::string data);
    void FinishAnswer(bool keepOpen);
    // The request ends with a page of the proxy's own, or with an error reported and its page.
    void AnswerWithPage(int32_t status, const std::string& text);
    void AnswerWithError(const std::string& text, int32_t error, int32_t status = 503);

  protected:
    void OnEndOfStream() override;

  private:
    // Runs the steps in order until one answers or waits.
    StepResult RunSteps(RequestStepList steps);
    // Forgets what an earlier request on this socket left (a cached answer keeps the socket).
    void ResetRequest();
    void OnConnectFailed(int error);
    void SendRequest();
    // A direct CONNECT: the browser learns that its tunnel stands.
    void OpenTunnel();
    void ReadAnswer();
    // Takes the answer's header from the gathered bytes; false while it is incomplete.
    bool TakeAnswerHeader();
    // Bytes that are no answer header we can read: relayed as they stand, ending with the close.
    void RelayUnreadableAnswer();
    // An answer header that could be read more than one way: the server side closes and the
    // browser gets the bad-gateway page.
    void RefuseAnswer();
    // A body piece of the answer the cache takes: offered, then sent.
    void CopyBody();
    bool MustRevalidate() const;
    void MakeRevalidationRequest();
    void AnswerCurrentCopy();
    void ServeCachedAnswer(std::string first);
    void SendCachedPiece(std::string piece);
    void EndCachedAnswer(bool whole);
    // The cache learns that the request ended; `whole`: its answer came to its end.
    void EndRequest(bool whole);

    RequestStage m_stage = RequestStage::idle;
    WWWRequest m_req;
};
